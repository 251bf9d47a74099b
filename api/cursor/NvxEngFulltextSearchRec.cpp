#include "api/cursor/NvxEngFulltextSearchRec.h"

#include <algorithm>

#include "api/frame/NvxEngFields.h"
#include "foundation/hvMemory.h"

using nvx::api::GetWideText;
using nvx::api::PutWideText;

namespace {

// The list of names: each NUL-terminated, an empty one (or the field's end)
// closing it. Names that do not fit whole are left out.
void PutNameList(std::span<uint8_t> Field, const std::vector<std::u16string>& Names) {
  size_t at = 0;
  for (const std::u16string& name : Names) {
    const size_t bytes = 2 * (name.size() + 1);
    if (name.empty() || at + bytes + 2 > Field.size()) break;
    PutWideText(Field.subspan(at, bytes), name);
    at += bytes;
  }
}

std::vector<std::u16string> GetNameList(std::span<const uint8_t> Field) {
  std::vector<std::u16string> names;
  size_t at = 0;
  while (at + 2 <= Field.size()) {
    std::u16string name = GetWideText(Field.subspan(at));
    if (name.empty()) break;
    at += 2 * (name.size() + 1);
    names.push_back(std::move(name));
  }
  return names;
}

} // namespace

void TNvxFulltextSearchRec::WriteTo(std::span<uint8_t, kSize> Bytes) const {
  std::fill(Bytes.begin(), Bytes.end(), uint8_t{0});
  PutWideText(Bytes.subspan(kKeywordColumnOffset, kKeywordColumnField), KeywordColumn);
  PutNameList(Bytes.subspan(kTablesOffset, kTablesField), Tables);
  PutWideText(Bytes.subspan(kSearchTextOffset, kSearchTextField), SearchText);
  PutWideText(Bytes.subspan(kWordCharsOffset, kWordCharsField), WordChars);
  PutWideText(Bytes.subspan(kFurtherOffset, kFurtherField), Further);
  ThvMemory::WriteWord(Bytes.data(), static_cast<int32_t>(kValueOffset), static_cast<uint16_t>(Value));
}

TNvxFulltextSearchRec TNvxFulltextSearchRec::ReadFrom(std::span<const uint8_t, kSize> Bytes) {
  TNvxFulltextSearchRec record;
  record.KeywordColumn = GetWideText(Bytes.subspan(kKeywordColumnOffset, kKeywordColumnField));
  record.Tables = GetNameList(Bytes.subspan(kTablesOffset, kTablesField));
  record.SearchText = GetWideText(Bytes.subspan(kSearchTextOffset, kSearchTextField));
  record.WordChars = GetWideText(Bytes.subspan(kWordCharsOffset, kWordCharsField));
  record.Further = GetWideText(Bytes.subspan(kFurtherOffset, kFurtherField));
  record.Value = static_cast<int16_t>(ThvMemory::ReadWord(Bytes.data(), static_cast<int32_t>(kValueOffset)));
  return record;
}
