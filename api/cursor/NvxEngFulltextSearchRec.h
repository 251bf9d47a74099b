#pragma once
// The full-text search record of NvxCursorFulltextSearchEx; 1636 bytes, all
// texts UTF-16 and NUL-terminated. It travels to a server as one block; a
// local cursor reads only the keyword column and the search text.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct TNvxFulltextSearchRec {
  static constexpr size_t kSize = 1636;
  static constexpr size_t kKeywordColumnOffset = 0;
  static constexpr size_t kKeywordColumnField = 90;
  static constexpr size_t kTablesOffset = 90;
  static constexpr size_t kTablesField = 512;
  static constexpr size_t kSearchTextOffset = 602;
  static constexpr size_t kSearchTextField = 512;
  static constexpr size_t kWordCharsOffset = 1114;
  static constexpr size_t kWordCharsField = 512;
  static constexpr size_t kFurtherOffset = 1626;
  static constexpr size_t kFurtherField = 8;
  static constexpr size_t kValueOffset = 1634;

  // The index name, or below level 4 the keyword (relation) column.
  std::u16string KeywordColumn;
  // Names, each NUL-terminated in the block, an empty name ending the list.
  std::vector<std::u16string> Tables;
  std::u16string SearchText;
  // Characters that count as word characters besides letters.
  std::u16string WordChars;
  std::u16string Further;
  int16_t Value = 0;

  void WriteTo(std::span<uint8_t, kSize> Bytes) const;
  static TNvxFulltextSearchRec ReadFrom(std::span<const uint8_t, kSize> Bytes);
};
