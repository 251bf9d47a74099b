/*
 * Converts GUIDs to and from braced text with fixed character positions. Reading checks the length
 * and punctuation first, then takes each field with ReadHex and hands over the result only when
 * all have been read.
 */
#include "platform/GuidText.h"

#include "platform/Exception.h"
#include "platform/Format.h"

namespace platform {

namespace {

int HexDigit(char C) noexcept {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Reads Digits hex digits at Text[Pos]; false when one is missing.
bool ReadHex(std::string_view Text, size_t Pos, int Digits, uint32_t& Value) noexcept {
  Value = 0;
  for (int i = 0; i < Digits; ++i) {
    const int d = HexDigit(Text[Pos + static_cast<size_t>(i)]);
    if (d < 0) return false;
    Value = (Value << 4) | static_cast<uint32_t>(d);
  }
  return true;
}

} // namespace

// D1, D2 and D3 are printed as numbers, highest digit first, so the stored bytes 78 56 34 12 of D1
// read 12345678; the bytes of D4 appear in stored order.
std::string GuidToString(const Guid& Value) {
  return StrFormat("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", Value.D1, Value.D2, Value.D3, Value.D4[0],
                   Value.D4[1], Value.D4[2], Value.D4[3], Value.D4[4], Value.D4[5], Value.D4[6], Value.D4[7]);
}

bool TryStringToGuid(std::string_view Text, Guid& Value) noexcept {
  // The length test must come first: it makes front, back and the fixed indexes valid, also for an
  // empty text, and keeps every ReadHex below within the text.
  if (Text.size() != static_cast<size_t>(kGuidTextLength) || Text.front() != '{' || Text.back() != '}' ||
      Text[9] != '-' || Text[14] != '-' || Text[19] != '-' || Text[24] != '-')
    return false;
  // Fields gather in a local so that a bad digit near the end leaves the caller's Value untouched.
  Guid result{};
  uint32_t part = 0;
  if (!ReadHex(Text, 1, 8, part)) return false;
  result.D1 = part;
  if (!ReadHex(Text, 10, 4, part)) return false;
  result.D2 = static_cast<uint16_t>(part);
  if (!ReadHex(Text, 15, 4, part)) return false;
  result.D3 = static_cast<uint16_t>(part);
  // Two bytes before the last dash, six after it.
  static constexpr size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(Text, kBytePos[i], 2, part)) return false;
    result.D4[i] = static_cast<uint8_t>(part);
  }
  Value = result;
  return true;
}

Guid StringToGuid(std::string_view Text) {
  Guid value{};
  // The length goes along as the precision because a string_view need not end in a null character.
  if (!TryStringToGuid(Text, value))
    throw EConvertError(StrFormat("'%.*s' is not a valid GUID value", static_cast<int>(Text.size()), Text.data()));
  return value;
}

} // namespace platform
