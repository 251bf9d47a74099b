#pragma once
// The word index in a session's tables: the word table (column 1 the word, the
// auto-number the word number, the ID-display index on the word) and up to ten
// link tables, each with an index whose keys begin with the word number and
// go on with the indexed record's position and the category (the key form
// that ResetIndexDefinition gives a relation table's second index).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "access/wordindex/NvxWordIndexSearch.h"
#include "storage/NvxRelation.h"

class TNvxIndexFile;

// The word table's columns: the word, and the word's count (when the table has
// a third column and this one is a small integer).
inline constexpr int16_t kFtWordColumn = 1;
inline constexpr int16_t kFtCountColumn = 2;

// Where a link key of a link table's word index holds its values: the running
// number at 0, the word number, the indexed record's position and, with a
// third part, the category.
struct TNvxLinkKeyLayout {
  int32_t Length = 0;
  int32_t WordAt = 4;
  int32_t RecordAt = 0;
  int32_t CategoryAt = -1; // none

  explicit TNvxLinkKeyLayout(const TNvxIndexFile& Index);
  // The key holds a 32-bit word number and record position (and a 16-bit
  // category): an index of another form is no word index.
  bool Fits() const noexcept {
    return RecordAt >= WordAt + 4 && Length >= RecordAt + 4 && (CategoryAt < 0 || Length >= CategoryAt + 2);
  }
};

// Whether the word table's ID-display index holds the whole word (column 1)
// followed by the word number (its RecordId), so that its keys alone give
// both and a build in key mode writes no word records.
bool FtWordIndexHoldsId(TNvxRelation& WordTable);

// The characters the word table's word column holds. Words are cut to it
// where they are stored and where they are looked up, as the record codec
// stores them, so that a word longer than the column is kept under the key a
// search for it builds.
size_t FtWordCapacity(TNvxRelation& WordTable);

// A word and its number from a key of the ID-display index of such a word
// table; false when the key does not give them.
bool FtWordOfKey(TNvxRelation& WordTable, const uint8_t* Key, std::string& Word, int32_t& WordNo);

// Searches a word index for records of the table in slot Table of the session
// Handle: the number of matches, or -201 (the word table has no auto-number),
// -202 (a link relation number names no open relation table), or a syntax
// error of the search text. Result gets the table's record count of bits.
// Operators: three characters (AND, OR, NOT), else "," "+" "-".
int32_t NvxFulltextSearch(int16_t Handle, TNvxRltnIdx Table, TNvxRltnIdx WordTable, std::u16string_view SearchText,
                          TNvxBitArray& Result, uint16_t CategoryMask, const std::array<int16_t, 10>& LinkRelations,
                          std::u16string_view Operators, std::u16string_view ExtraChars);

// The words and links of a word index as the search reads them.
class TNvxTableWordSource final : public TNvxWordIndexSource {
public:
  TNvxTableWordSource(TNvxRelation& Table, TNvxRelation& WordTable, std::vector<TNvxRelation*> LinkTables);

  int32_t RecordCount() override { return table_.GetRecordCount(); }
  size_t WordCapacity() override { return FtWordCapacity(wordTable_); }
  void VisitWordsFrom(std::string_view Prefix, const TVisitWord& Visit) override;
  void MarkLinkedRecords(int32_t WordNo, uint16_t CategoryMask, TNvxBitArray& Result) override;

private:
  void MarkFrom(TNvxRelation& LinkTable, int32_t WordNo, uint16_t CategoryMask, TNvxBitArray& Result);

  TNvxRelation& table_;
  TNvxRelation& wordTable_;
  std::vector<TNvxRelation*> linkTables_;
  bool wordsInKeys_; // the words are read from the keys alone
};
