/*
 * Converts between strings and fixed byte fields, cutting what is too long on writing and stopping
 * at a NUL or the field's end on reading. The name list functions are built on the wide text pair
 * and step by each name's length plus its NUL.
 */
#include "api/frame/NvxEngFields.h"

#include <algorithm>

#include "foundation/hvMemory.h"

namespace nvx::api {

// Field must hold at least one byte, since the size is unsigned and subtracting 1 from 0 wraps.
// Bytes behind the NUL keep their old content.
void PutText(std::span<uint8_t> Field, std::string_view Text) {
  const size_t count = std::min(Text.size(), Field.size() - 1);
  std::copy_n(Text.begin(), count, Field.begin());
  Field[count] = 0;
}

std::string GetText(std::span<const uint8_t> Field) {
  return std::string(Field.begin(), std::find(Field.begin(), Field.end(), uint8_t{0}));
}

void PutWideText(std::span<uint8_t> Field, std::u16string_view Text) {
  const size_t chars = Field.size() / 2;
  const size_t count = std::min(Text.size(), chars - 1);
  for (size_t i = 0; i <= count; ++i)
    ThvMemory::WriteWord(Field.data(), static_cast<int32_t>(2 * i), i < count ? Text[i] : u'\0');
}

std::u16string GetWideText(std::span<const uint8_t> Field) {
  std::u16string text;
  for (size_t i = 0; i + 1 < Field.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(ThvMemory::ReadWord(Field.data(), static_cast<int32_t>(i)));
    if (unit == u'\0') break;
    text += unit;
  }
  return text;
}

void PutWideNameList(std::span<uint8_t> Field, const std::vector<std::u16string>& Names) {
  std::fill(Field.begin(), Field.end(), uint8_t{0});
  size_t at = 0;
  for (const std::u16string& name : Names) {
    const size_t bytes = 2 * (name.size() + 1);
    // The extra 2 bytes reserve the closing empty name, already zeroed by the fill. In 12 bytes,
    // "AB" takes 6 and "C" takes 4, and the last 2 close the list.
    if (name.empty() || at + bytes + 2 > Field.size()) break;
    PutWideText(Field.subspan(at, bytes), name);
    at += bytes;
  }
}

std::vector<std::u16string> GetWideNameList(std::span<const uint8_t> Field) {
  std::vector<std::u16string> names;
  size_t at = 0;
  while (at + 2 <= Field.size()) {
    std::u16string name = GetWideText(Field.subspan(at));
    if (name.empty()) break;
    // A last name without a NUL moves the position past the field's end, which stops the loop.
    at += 2 * (name.size() + 1);
    names.push_back(std::move(name));
  }
  return names;
}

} // namespace nvx::api
