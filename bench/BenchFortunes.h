#pragma once
// The German fortune texts (Debian's fortunes-de) as a corpus of real prose
// for the full-text benchmarks: the texts of a folder and their words.

#include <cstddef>
#include <string>
#include <vector>

namespace nvxbench {

// The folder of the texts: $NVX_FORTUNES_DIR, else Debian's place for them.
std::string FortunesFolder();

// The fortunes of a folder (UTF-8): every regular file but the ".dat"
// indexes, split at lines holding only "%"; empty pieces dropped. None when
// the folder is missing.
std::vector<std::string> ReadFortunes(const std::string& Folder);

// The words of the texts (letters only, umlauts included, MinLength to
// MaxLength bytes), each once, by falling frequency.
std::vector<std::string> FortuneVocabulary(const std::vector<std::string>& Fortunes, size_t MinLength,
                                           size_t MaxLength);

} // namespace nvxbench
