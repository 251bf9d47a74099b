#pragma once
// The dictionary of a full-text index: one record per distinct keyword in an
// ordinary table whose column 1 holds the keyword (a string or a WideString
// column) and whose auto-number is the keyword number. The table must have an
// index whose first part is column 1; lookups and pattern scans go through it.
// Several full-text indexes may share one dictionary.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/NvxRelation.h"

inline constexpr std::string_view kFtNeedsKeywordIndex =
    "Full-text index needs index on keyword column in dictionary table";

class TNvxFTDictionary {
public:
  using TVisitKeyword = std::function<bool(std::u16string_view Keyword, int32_t KeywordNo)>;

  // Raises an Exception with kFtNeedsKeywordIndex when the table has no index
  // on column 1. The relation stays the caller's.
  explicit TNvxFTDictionary(TNvxRelation& Table);

  TNvxRelation& Table() const noexcept { return table_; }
  // Column 1 is a WideString column.
  bool WideKeywords() const noexcept { return wide_; }
  // The characters column 1 holds.
  int32_t MaxKeywordLength() const noexcept { return maxLength_; }
  uint8_t KeywordIndexSlot() const noexcept { return slot_; }

  // The number of the keyword equal to Word (cut to the column's length)
  // up to case (FtCompareKeywords); 0 when there is none.
  int32_t Find(std::u16string_view Word);
  // Appends a keyword record: its number, or 0 when it could not be added.
  int32_t Add(std::u16string_view Word);
  // The keywords in index order from the first that does not sort below
  // From, while Visit returns true.
  void VisitFrom(std::u16string_view From, const TVisitKeyword& Visit);

private:
  // A key of the keyword index for Word and record number RecordNo.
  bool MakeKey(std::u16string_view Word, int32_t RecordNo, std::vector<uint8_t>& Key);
  // The keyword and number of the record a key names.
  bool ReadKeyword(const std::vector<uint8_t>& Key, std::u16string& Keyword, int32_t& KeywordNo);

  TNvxRelation& table_;
  uint8_t slot_ = 0;
  bool wide_ = false;
  int32_t maxLength_ = 0;
  std::vector<uint8_t> record_;
};
