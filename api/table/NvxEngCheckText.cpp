#include "api/table/NvxEngCheckText.h"

namespace {

constexpr int16_t kBracketLevel = 5;

} // namespace

std::u16string NvxConvertCheckText(std::u16string_view Text, int16_t FromLevel, int16_t ToLevel) {
  const bool toBrackets = FromLevel < kBracketLevel && ToLevel >= kBracketLevel;
  const bool toBraces = FromLevel >= kBracketLevel && ToLevel < kBracketLevel;
  std::u16string converted(Text);
  if (!toBrackets && !toBraces) return converted;
  const char16_t open = toBrackets ? u'{' : u'[';
  const char16_t close = toBrackets ? u'}' : u']';
  char16_t quote = 0; // the quote of the literal being read, 0 outside one
  for (char16_t& ch : converted) {
    if (quote != 0) {
      // A doubled quote closes and reopens at once, which leaves it inside.
      if (ch == quote) quote = 0;
      continue;
    }
    if (ch == u'\'' || ch == u'"') quote = ch;
    else if (ch == open) ch = toBrackets ? u'[' : u'{';
    else if (ch == close) ch = toBrackets ? u']' : u'}';
  }
  return converted;
}
