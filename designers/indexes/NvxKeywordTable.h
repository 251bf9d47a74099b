#pragma once
// A keyword table: the words of a keyword index ("Stichwort", as long as the
// longest word kept), how often each occurs ("Häufigkeit") and its number
// ("Laufende_Nummer", an auto-number ordered by the word). The full-text
// wizard makes one for its keyword index, the index definition for a
// full-text index's new dictionary.

#include <cstdint>
#include <memory>
#include <string>

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

// Creates the table Name in Beside's database at Beside's level; the
// component, closed. Raises the data set's error when it cannot be made.
std::unique_ptr<nvx::dataset::TNvxTable> NvxCreateKeywordTable(const nvx::dataset::TNvxTable& Beside,
                                                              const std::string& Name, int32_t KeywordLength,
                                                              bool Unicode);

} // namespace designers
