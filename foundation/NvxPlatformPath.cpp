/*
 * Converts paths between code page 1252 and UTF-8. Text from outside is converted only if it
 * passes a strict UTF-8 check and survives the round trip through code page 1252; otherwise its
 * bytes come back unchanged.
 */
#include "foundation/NvxPlatformPath.h"

#include <algorithm>
#include <cstdint>

#include "foundation/NvxCodePage.h"

namespace {

// True for well-formed UTF-8 (no overlong forms, surrogates or code points
// above U+10FFFF).
bool IsWellFormedUtf8(std::string_view text) noexcept {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    uint32_t point = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is malformed; testing here keeps the loop below
    // inside the view.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    // The smallest code point that needs this length: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    const uint32_t least = length == 3 ? 0x800u : length == 4 ? 0x10000u : 0x80u;
    if (point < least || point > 0x10FFFFu || (point >= 0xD800u && point <= 0xDFFFu)) return false;
    i += length;
  }
  return true;
}

} // namespace

std::string NvxPlatformPath(std::string_view EnginePath) { return NvxAnsiToUtf8(EnginePath); }

std::string NvxEnginePath(std::string_view GivenPath) {
  const bool ascii = std::all_of(GivenPath.begin(), GivenPath.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII reads the same in both encodings.
  if (ascii || !IsWellFormedUtf8(GivenPath)) return std::string(GivenPath);
  std::string engine = NvxUtf8ToAnsi(GivenPath);
  if (NvxAnsiToUtf8(engine) != GivenPath) return std::string(GivenPath); // beyond code page 1252
  return engine;
}
