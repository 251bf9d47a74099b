/*
 * Writes names and text literals as SQL text. A name stays bare only if ReadsAsColumn accepts its
 * characters and finds no clash with the SQL vocabulary or the engine's reserved words; otherwise
 * it is quoted. The parts of a dotted column name are decided separately.
 */
#include "sql/expression/NvxSqlNames.h"

#include "foundation/NvxCodePage.h"
#include "language/lexicon/NvxResWords.h"
#include "sql/lexer/NvxSqlVocabulary.h"

namespace {

bool IsAsciiLetter(char16_t Ch) noexcept { return (Ch >= u'a' && Ch <= u'z') || (Ch >= u'A' && Ch <= u'Z'); }

// The scanner's word characters (sql/lexer/NvxSqlParser.cpp).
bool IsWordStart(char16_t Ch) noexcept {
  return IsAsciiLetter(Ch) || Ch == 228 || Ch == 246 || Ch == 252 || Ch == 196 || Ch == 214 || Ch == 220;
}
bool IsWordChar(char16_t Ch) noexcept {
  return IsWordStart(Ch) || Ch == 223 || (Ch >= u'0' && Ch <= u'9') || Ch == u'-' || Ch == u'_';
}

// Expects ASCII, because wider characters would be cut to one byte; ReadsAsColumn checks that
// first. Clearing bit 0x20 turns "a" (0x61) into "A" (0x41).
std::string Upper(std::u16string_view Word) {
  std::string upper;
  for (const char16_t ch : Word) upper.push_back(IsAsciiLetter(ch) ? static_cast<char>(ch & ~0x20) : static_cast<char>(ch));
  return upper;
}

bool ReadsAsColumn(std::u16string_view Name) {
  if (Name.empty() || !IsWordStart(Name[0])) return false;
  for (const char16_t ch : Name)
    if (!IsWordChar(ch)) return false;
  bool ascii = true;
  for (const char16_t ch : Name) ascii = ascii && ch < 128;
  if (ascii) {
    const std::string upper = Upper(Name);
    TNvxSqlToken token{};
    if (NvxSqlKeywordOf(upper, token)) return false;
    const uint8_t type = SqlTypeOfName(upper);
    if (type == NvxSqlType::Time || type == NvxSqlType::Date || type == NvxSqlType::TimeStamp) return false;
    if (SqlFunctionOfName(upper) != 0) return false;
  }
  // This lookup runs for non-ASCII names too. A reserved word of another kind than function does
  // not force quotes.
  uint8_t group = 0;
  uint8_t number = 0;
  const std::string ansi = NvxWideToAnsi(Name);
  if (LookupResWord(ansi, group, number)) {
    const int32_t index = FindResWord(group, number);
    if (index > 0 && ResWordKind(index) == kResWordKindFunction) return false;
  }
  return true;
}

} // namespace

// The name a"b becomes "a""b", and an empty name becomes a pair of quotes.
std::u16string NvxSqlNameText(std::u16string_view Name) {
  if (ReadsAsColumn(Name)) return std::u16string(Name);
  std::u16string out = u"\"";
  for (const char16_t ch : Name) {
    out.push_back(ch);
    if (ch == u'"') out.push_back(u'"');
  }
  out.push_back(u'"');
  return out;
}

std::u16string NvxSqlColumnNameText(std::u16string_view Name) {
  const size_t dot = Name.find(u'.');
  if (dot == std::u16string_view::npos) return NvxSqlNameText(Name);
  // Further dots stay in the second part and force quotes there, as a dot is no word character:
  // a.b.c gives a."b.c" if a itself can stay bare.
  return NvxSqlNameText(Name.substr(0, dot)) + u"." + NvxSqlNameText(Name.substr(dot + 1));
}

// The text it's becomes 'it''s'; an empty text gives two single quotes.
std::u16string NvxSqlTextLiteral(std::u16string_view Text) {
  std::u16string out = u"'";
  for (const char16_t ch : Text) {
    out.push_back(ch);
    if (ch == u'\'') out.push_back(u'\'');
  }
  out.push_back(u'\'');
  return out;
}
