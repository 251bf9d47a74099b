#pragma once
// Texts in the fixed fields of the interface's records: NUL-terminated,
// 8-bit (code page 1252) or wide (UTF-16, little-endian).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nvx::api {
// Text cut to Field.size() - 1 bytes and NUL-terminated in Field.
void PutText(std::span<uint8_t> Field, std::string_view Text);
// Up to the first NUL, or the whole field.
std::string GetText(std::span<const uint8_t> Field);
// The same for wide texts: Field holds Field.size() / 2 UTF-16 units.
void PutWideText(std::span<uint8_t> Field, std::u16string_view Text);
std::u16string GetWideText(std::span<const uint8_t> Field);
// A list of wide names in one field: each NUL-terminated, an empty name (or
// the field's end) closing it. Names that do not fit whole are left out.
void PutWideNameList(std::span<uint8_t> Field, const std::vector<std::u16string>& Names);
std::vector<std::u16string> GetWideNameList(std::span<const uint8_t> Field);
} // namespace nvx::api
