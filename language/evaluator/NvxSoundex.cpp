#include "language/evaluator/NvxSoundex.h"

namespace {

// The plain letter A-Z of a character, 0 for none.
char16_t PlainLetter(char16_t C) {
  if (C >= u'a' && C <= u'z') return static_cast<char16_t>(C - 32);
  if (C >= u'A' && C <= u'Z') return C;
  switch (C) {
    case u'Ä':
    case u'ä': return u'A';
    case u'Ö':
    case u'ö': return u'O';
    case u'Ü':
    case u'ü': return u'U';
    case u'ß': return u'S';
    default: return 0;
  }
}

// The digit of a letter; '0' for the vowels and Y, '-' for H and W.
char16_t Digit(char16_t Letter) {
  constexpr std::u16string_view kDigits = u"0123012-02245501262301-202"; // A .. Z
  return kDigits[Letter - u'A'];
}

} // namespace

std::u16string NvxSoundex(std::u16string_view Text) {
  std::u16string code;
  char16_t previous = 0;
  for (char16_t c : Text) {
    const char16_t letter = PlainLetter(c);
    if (letter == 0) continue;
    const char16_t digit = Digit(letter);
    if (code.empty()) {
      code.push_back(letter);
      previous = digit;
      continue;
    }
    if (digit == u'-') continue; // H and W keep the digit before them
    if (digit != u'0' && digit != previous) code.push_back(digit);
    previous = digit;
    if (code.size() == 4) break;
  }
  if (!code.empty()) code.resize(4, u'0');
  return code;
}

bool NvxSoundsSimilar(std::u16string_view Left, std::u16string_view Right) {
  const std::u16string code = NvxSoundex(Left);
  return !code.empty() && code == NvxSoundex(Right);
}
