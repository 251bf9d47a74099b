/*
 * Turns hex text into bytes and back, and makes repeatable filler bytes, so that tests can state
 * byte strings as text.
 */
#pragma once
// Hex texts and byte strings for the cipher tests.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace crypttest {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(std::string_view hex) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit");
  };
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    // Stepping back one and then on by two skips just the space; at index 0 the unsigned index
    // wraps and comes back to 1.
    if (hex[i] == ' ') { --i; continue; }
    out.push_back(static_cast<uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  }
  return out;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes Pattern(size_t size, uint32_t seed = 1) {
  Bytes out(size);
  uint32_t x = seed;
  for (auto& b : out) {
    // The state wraps modulo 2^32 and gives its bits 16 to 23, so seed 1 starts with 0xC6 every
    // time.
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

} // namespace crypttest
