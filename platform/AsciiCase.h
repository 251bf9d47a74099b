#pragma once
// Case rules of the letters A to Z only, for names whose other characters
// compare as they are (settings keys, method names, entry names).

#include <string_view>

namespace platform {

inline constexpr char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// True when both texts are equal but for the case of the letters A to Z.
inline constexpr bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

} // namespace platform
