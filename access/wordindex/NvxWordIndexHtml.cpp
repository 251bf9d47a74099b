/*
 * Decodes HTML entities, strips tags from text and classifies Latin letters, all in terms of code
 * page 1252. Decoding tries decimal numbers, then the accented-letter families, then a short table
 * of names, and falls back to 63. The wide variant turns that code into a UTF-16 unit. The text
 * conversion uses both: the plain decoder to tell unknown entities, the wide one for the
 * character.
 */
#include "access/wordindex/NvxWordIndexHtml.h"

#include <array>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace {

constexpr int32_t kHighestCodePoint = 0x10FFFF;

bool IsAsciiLetter(char Ch) noexcept { return (Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z'); }
bool IsAsciiDigit(char Ch) noexcept { return Ch >= '0' && Ch <= '9'; }

bool EndsWithNoCase(std::string_view Text, std::string_view Suffix) noexcept {
  if (Text.size() < Suffix.size()) return false;
  return NvxCompareShort(Text.substr(Text.size() - Suffix.size()), Suffix) == 0;
}

// One accented-letter family: its suffix, how many letters stand before it, and
// the characters of the letters it knows ("Ab" etc.: letter, code).
struct TEntityFamily {
  std::string_view Suffix;
  std::string_view Letters; // the letters the family knows, in the order of Codes
  // Families with fewer than ten letters leave zeros at the end, which are never reached because
  // the index comes from Letters.
  std::array<uint8_t, 10> Codes;
};

constexpr std::array<TEntityFamily, 7> kFamilies{{
    {"uml", "AOUaou", {196, 214, 220, 228, 246, 252}},
    // Both cases of "aring": HTML's lower-case name reads back as å, the
    // character that the encoder writes it for.
    {"ring", "Aa", {197, 229}},
    {"slash", "Ooc", {216, 248, 162}},
    {"tilde", "Nn", {209, 241}},
    {"acute", "AEIOUaeiou", {193, 201, 205, 211, 218, 225, 233, 237, 243, 250}},
    {"grave", "AEIOUaeiou", {192, 200, 204, 210, 217, 224, 232, 236, 242, 249}},
    {"circ", "AEIOUaeiou", {194, 202, 206, 212, 219, 226, 234, 238, 244, 251}},
}};

struct TNamedEntity {
  std::string_view Name;
  uint8_t Code;
};

constexpr std::array<TNamedEntity, 8> kNamed{{
    {"copy", 169}, {"amp", 38}, {"quot", 34}, {"lt", 60}, {"gt", 62}, {"reg", 174}, {"trade", 153}, {"nbsp", 32},
}};

int32_t DecodeNumber(std::string_view Digits) noexcept {
  int32_t value = 0;
  for (const char ch : Digits) {
    value = value * 10 + (ch - '0');
    // Tested after each digit, so a step starts from at most 1114111 and reaches at most 11141119,
    // which cannot overflow.
    if (value > kHighestCodePoint) return kFtUnknownEntity;
  }
  return value;
}

int32_t DecodeFamily(std::string_view Name, bool& Matched) noexcept {
  Matched = false;
  for (const TEntityFamily& family : kFamilies) {
    // Exactly one letter may precede the suffix. The suffix is compared without case, but the case
    // of that letter picks the character: "AUML" gives 196, "aUML" 228.
    if (Name.size() != family.Suffix.size() + 1 || !IsAsciiLetter(Name[0]) || !EndsWithNoCase(Name, family.Suffix))
      continue;
    Matched = true;
    const size_t at = family.Letters.find(Name[0]);
    // A letter outside the family still counts as matched: "Xuml" decodes to a plain X and not to
    // the unknown entity.
    return at == std::string_view::npos ? static_cast<uint8_t>(Name[0]) : family.Codes[at];
  }
  // Two letters and "lig".
  if (Name.size() == 5 && IsAsciiLetter(Name[0]) && IsAsciiLetter(Name[1]) && EndsWithNoCase(Name, "lig")) {
    Matched = true;
    // The case of the first letter decides, so "Aelig" gives 198. "OElig" fits neither pair and
    // falls through to its first letter, O.
    if (Name[1] == 'E' || Name[1] == 'e') {
      if (Name[0] == 'A') return 198;
      if (Name[0] == 'a') return 230;
    }
    if ((Name[0] == 's' || Name[0] == 'S') && (Name[1] == 'z' || Name[1] == 'Z')) return 223;
    return static_cast<uint8_t>(Name[0]);
  }
  return 0;
}

void AppendThroughCodePage(std::u16string& Out, char16_t Ch) {
  // The UTF-16 unit itself is kept; the code page only decides whether it may stay.
  Out.push_back(NvxUtf16ToCodePageChar(Ch, TNvxCodePage::Ansi1252) < 0 ? u'?' : Ch);
}

} // namespace

int32_t FtDecodeHtmlEntity(std::string_view Name) {
  if (Name.size() > 1 && Name[0] == '#') {
    const std::string_view digits = Name.substr(1);
    bool allDigits = true;
    for (const char ch : digits) allDigits = allDigits && IsAsciiDigit(ch);
    // A "#" name with other characters, such as "#x41", goes on to the lookups below and ends up
    // unknown.
    if (allDigits) return DecodeNumber(digits);
  }
  bool matched = false;
  const int32_t family = DecodeFamily(Name, matched);
  if (matched) return family;
  for (const TNamedEntity& named : kNamed)
    if (NvxCompareShort(Name, named.Name) == 0) return named.Code;
  return kFtUnknownEntity;
}

char16_t FtDecodeHtmlEntityW(std::string_view Name) {
  const int32_t code = FtDecodeHtmlEntity(Name);
  // Numbers are code points: 0 and those above 65535, which one unit cannot hold, give "?".
  if (!Name.empty() && Name[0] == '#') return code > 0 && code <= 0xFFFF ? static_cast<char16_t>(code) : u'?';
  // Named codes are code page positions, so the 153 of "trade" becomes U+2122 here.
  return NvxCodePageToUtf16Char(static_cast<uint8_t>(code), TNvxCodePage::Ansi1252);
}

void FtHtmlToText(std::u16string& Text) {
  std::u16string out;
  out.reserve(Text.size());
  const size_t n = Text.size();
  size_t i = 0;
  while (i < n) {
    const char16_t ch = Text[i];
    if (ch == u'<') {
      const size_t close = Text.find(u'>', i + 1);
      // A tag without its ">" swallows the rest of the text.
      i = close == std::u16string::npos ? n : close + 1;
      continue;
    }
    if (ch == u'&' && i + 1 < n && Text[i + 1] != u' ') {
      const size_t semicolon = Text.find(u';', i + 1);
      // Without a ";" the name runs to the end of the text, and no ";" is added when it is written
      // back.
      const size_t end = semicolon == std::u16string::npos ? n : semicolon;
      const std::u16string_view name(Text.data() + i + 1, end - i - 1);
      const std::string ansiName = NvxWideToAnsi(name);
      if (FtDecodeHtmlEntity(ansiName) == kFtUnknownEntity) {
        out.push_back(u'&');
        for (const char16_t c : name) AppendThroughCodePage(out, c);
        if (semicolon != std::u16string::npos) out.push_back(u';');
      } else {
        // The decoded character goes to the output and is not scanned again, so "&lt;b&gt;" yields
        // the text "<b>" and is not dropped as a tag.
        AppendThroughCodePage(out, FtDecodeHtmlEntityW(ansiName));
      }
      i = semicolon == std::u16string::npos ? n : semicolon + 1;
      continue;
    }
    AppendThroughCodePage(out, ch);
    ++i;
  }
  Text = std::move(out);
}

bool FtIsLatinLetter(uint8_t Ch) noexcept {
  if ((Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z')) return true;
  switch (Ch) {
  case 138: case 140: case 154: case 156: case 159: case 181: return true;
  default: break;
  }
  // The gaps at 215 and 247 are the multiplication and division signs of code page 1252.
  return (Ch >= 192 && Ch <= 214) || (Ch >= 216 && Ch <= 246) || Ch >= 248;
}
