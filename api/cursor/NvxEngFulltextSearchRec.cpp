/*
 * Packs a full-text search record into its fixed-size byte block and unpacks it again. WriteTo and
 * ReadFrom go through the same offset and width constants, so a field added or moved in one has to
 * follow in the other, or a record won't come back as it was written.
 */
#include "api/cursor/NvxEngFulltextSearchRec.h"

#include <algorithm>

#include "api/frame/NvxEngFields.h"
#include "foundation/hvMemory.h"

using nvx::api::GetWideNameList;
using nvx::api::GetWideText;
using nvx::api::PutWideNameList;
using nvx::api::PutWideText;

void TNvxFulltextSearchRec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  // Clears what the caller's buffer held before, so that bytes not written below are zero.
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutWideText(Bytes.subspan(kKeywordColumnOffset, kKeywordColumnField), KeywordColumn);
  PutWideNameList(Bytes.subspan(kTablesOffset, kTablesField), Tables);
  PutWideText(Bytes.subspan(kSearchTextOffset, kSearchTextField), SearchText);
  PutWideText(Bytes.subspan(kWordCharsOffset, kWordCharsField), WordChars);
  PutWideText(Bytes.subspan(kFurtherOffset, kFurtherField), Further);
  // The last two bytes of the block: 1634 + 2 = 1636, which is kSize.
  ThvMemory::WriteWord(Bytes.data(), static_cast<int32_t>(kValueOffset), static_cast<uint16_t>(Value));
}

TNvxFulltextSearchRec TNvxFulltextSearchRec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxFulltextSearchRec record;
  record.KeywordColumn = GetWideText(Bytes.subspan(kKeywordColumnOffset, kKeywordColumnField));
  record.Tables = GetWideNameList(Bytes.subspan(kTablesOffset, kTablesField));
  record.SearchText = GetWideText(Bytes.subspan(kSearchTextOffset, kSearchTextField));
  record.WordChars = GetWideText(Bytes.subspan(kWordCharsOffset, kWordCharsField));
  record.Further = GetWideText(Bytes.subspan(kFurtherOffset, kFurtherField));
  // The word is read unsigned, and the cast restores the sign: 0xFFFF becomes -1.
  record.Value = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), static_cast<int32_t>(kValueOffset)));
  return record;
}
