// Reading font definitions.

#include "runtime/jobsyntax/NvxJobFontDefinition.h"

#include <algorithm>

#include "foundation/NvxString.h"

namespace {

std::string_view TrimLeft(std::string_view Text) {
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  return Text;
}

std::string_view TrimRight(std::string_view Text) {
  while (!Text.empty() && Text.back() == ' ') Text.remove_suffix(1);
  return Text;
}

// Cuts silently after 40 bytes; callers trim first, so outer blanks don't use up the limit.
std::string Name(std::string_view Text) { return std::string(Text.substr(0, kNvxFontNameMax)); }

// Reads the leading digits and ignores what follows: "14pt" gives 14, while "", "-5" and "0" give
// the default.
int16_t SizeOf(std::string_view Text) {
  Text = TrimLeft(Text);
  int32_t size = 0;
  size_t digits = 0;
  while (digits < Text.size() && Text[digits] >= '0' && Text[digits] <= '9') {
    // Capped at each digit, so the product stays within int32 (at most 327679) and the result fits
    // int16 however many digits follow.
    size = std::min(size * 10 + (Text[digits] - '0'), 32767);
    ++digits;
  }
  return digits == 0 || size == 0 ? kNvxDefaultFontSize : static_cast<int16_t>(size);
}

} // namespace

bool NvxParseFontDefinition(std::string_view Text, TNvxFontDefinition& Font) {
  const size_t equals = Text.find('=');
  if (equals == std::string_view::npos) return false;
  // Clears what an earlier definition left in Font; without a "=" Font stays untouched.
  Font = TNvxFontDefinition{};
  Font.Alias = Name(TrimRight(TrimLeft(Text.substr(0, equals))));
  const std::string_view rest = TrimLeft(Text.substr(equals + 1));
  const size_t faceEnd = rest.find(',');
  // Without a "," faceEnd is npos and substr takes the whole rest.
  Font.Face = Name(TrimRight(rest.substr(0, faceEnd)));
  if (faceEnd == std::string_view::npos) return true;
  const std::string_view sizeAndStyles = rest.substr(faceEnd + 1);
  const size_t sizeEnd = sizeAndStyles.find(',');
  Font.Size = SizeOf(sizeAndStyles.substr(0, sizeEnd));
  if (sizeEnd == std::string_view::npos) return true;
  // Letters may stand in any order; others, blanks and further commas are skipped.
  for (const char letter : sizeAndStyles.substr(sizeEnd + 1)) {
    switch (NvxUpCase(letter)) {
    case 'B':
    case 'F':
      Font.Bold = true;
      break;
    case 'I':
    case 'K':
      Font.Italic = true;
      break;
    case 'U':
      Font.Underline = true;
      break;
    default:
      break;
    }
  }
  return true;
}
