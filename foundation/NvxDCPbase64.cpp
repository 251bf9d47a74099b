/*
 * Converts bytes to Base64 text and back, three bytes to four characters. The buffer routines do
 * the work on space the caller provides; the string versions size a result and call them.
 */
#include "foundation/NvxDCPbase64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of every byte: its place in the alphabet, 0 for anything else.
constexpr std::array<uint8_t, 256> MakeDecodeTable() {
  std::array<uint8_t, 256> table{};
  // Entries not set here stay 0, "=" among them, so padding adds no bits when a group is put
  // together.
  for (uint8_t i = 0; i < 64; ++i) table[static_cast<uint8_t>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

} // namespace

size_t NvxBase64Encode(const void* Input, void* Output, size_t Size) {
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<char*>(Output);
  size_t o = 0;
  size_t i = 0;
  for (; i + 3 <= Size; i += 3) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  const size_t rest = Size - i;
  // One or two bytes are left, filled up with zero bits: the single byte "M" (0x4D) gives "TQ==".
  if (rest > 0) {
    const uint32_t v = (uint32_t{in[i]} << 16) | (rest == 2 ? uint32_t{in[i + 1]} << 8 : 0);
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return o;
}

std::string NvxBase64EncodeStr(std::string_view Text) {
  std::string result((Text.size() + 2) / 3 * 4, '\0');
  NvxBase64Encode(Text.data(), result.data(), Text.size());
  return result;
}

size_t NvxBase64Decode(const void* Input, void* Output, size_t Size) {
  const auto* in = static_cast<const uint8_t*>(Input);
  auto* out = static_cast<uint8_t*>(Output);
  size_t o = 0;
  // One to three characters left over at the end are ignored.
  for (size_t g = 0; g + 4 <= Size; g += 4) {
    const uint32_t v = (uint32_t{kDecode[in[g]]} << 18) | (uint32_t{kDecode[in[g + 1]]} << 12) |
                       (uint32_t{kDecode[in[g + 2]]} << 6) | kDecode[in[g + 3]];
    out[o++] = static_cast<uint8_t>(v >> 16);
    // Padding shortens only its own group; decoding goes on with the next one.
    if (in[g + 2] == '=') continue;
    out[o++] = static_cast<uint8_t>(v >> 8);
    if (in[g + 3] == '=') continue;
    out[o++] = static_cast<uint8_t>(v);
  }
  return o;
}

std::string NvxBase64DecodeStr(std::string_view Text) {
  std::string result(Text.size() / 4 * 3, '\0');
  // The first size is the upper bound; padding makes the real length shorter.
  result.resize(NvxBase64Decode(Text.data(), result.data(), Text.size()));
  return result;
}
