// TSqlParser's scanner: tokens, their positions and the errors raised at them.

#include "sql/lexer/NvxSqlParser.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxMessages.h"

namespace {

using T = TNvxSqlToken;

bool IsBlank(char16_t Ch) noexcept { return Ch == u' ' || Ch == u'\t' || Ch == u'\n' || Ch == u'\r'; }
bool IsDigit(char16_t Ch) noexcept { return Ch >= u'0' && Ch <= u'9'; }
// Deliberately wide: "12:30" or "1.2.3" is scanned as one number token, and its form is not
// checked here.
bool IsNumberChar(char16_t Ch) noexcept { return IsDigit(Ch) || Ch == u'_' || Ch == u'.' || Ch == u':'; }
bool IsLetter(char16_t Ch) noexcept {
  return (Ch >= u'a' && Ch <= u'z') || (Ch >= u'A' && Ch <= u'Z') || Ch == 228 || Ch == 246 || Ch == 252 ||
         Ch == 196 || Ch == 214 || Ch == 220;
}
// "-" belongs to names, so "a-b" is one word; a subtraction of two names needs a blank before the
// minus, as in "a -b".
bool IsNameChar(char16_t Ch) noexcept { return IsLetter(Ch) || Ch == 223 || IsDigit(Ch) || Ch == u'-' || Ch == u'_'; }

// The keyword id of a word as written; false for a word that is none (every
// word with a character outside ASCII).
bool KeywordOf(std::u16string_view Word, TNvxSqlToken& Token) {
  std::string upper;
  upper.reserve(Word.size());
  for (const char16_t ch : Word) {
    // Must come before the cast to char, which would cut a wider character down to its low byte
    // and could turn it into a letter of a keyword.
    if (ch > 127) return false;
    const char c = static_cast<char>(ch);
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
  }
  return NvxSqlKeywordOf(upper, Token);
}

std::string UnexpectedMessage(const std::string& Expected, int32_t Row, int32_t Column, const std::string& Found) {
  return "\"" + NvxAnsiToUtf8(Expected) + "\" expected at row " + std::to_string(Row) + ", column " +
         std::to_string(Column) + ".\r\n\"" + NvxAnsiToUtf8(Found) + "\" found";
}

} // namespace

// Expected is copied into the base because the body still needs it for the message. Found is moved
// into found_, so the message has to read the member, not the parameter.
ENvxSqlUnexpectedToken::ENvxSqlUnexpectedToken(std::string Expected, std::string Found, int32_t Row, int32_t Column,
                                               std::string LineText)
    : ESqlParser(NvxErr::Expected, Expected, Row, Column, std::move(LineText)), found_(std::move(Found)) {
  SetMessage(UnexpectedMessage(Expected, Row, Column, found_));
}

// ---------------------------------------------------------------------------
// Starting and the saved state

void TSqlParser::Start(TNvxLocalSession& ForSession) {
  Session = &ForSession;
  // Set before Start(), which already scans the first token and may need the separator. The cast
  // to unsigned char keeps a separator above 127 from being sign-extended.
  DecimalSeparator = static_cast<unsigned char>(ForSession.DecimalSeparator());
  Start();
}

void TSqlParser::Start() {
  Position = 1;
  // NextToken leaves TokenText alone at the end of the text, so without this an empty statement
  // would show the last token of an earlier run.
  TokenText.clear();
  NextToken();
}

// There is one slot: a second SaveState overwrites the first. RestoreState copies from it, so the
// same state can be restored again.
void TSqlParser::SaveState() { saved_ = {Position, Token, TokenText, TokenStart}; }

void TSqlParser::RestoreState() {
  Position = saved_.Position;
  Token = saved_.Token;
  TokenText = saved_.TokenText;
  TokenStart = saved_.TokenStart;
}

// ---------------------------------------------------------------------------
// Characters and lines

char16_t TSqlParser::At(int32_t Index) const noexcept {
  // Any index outside the text reads as u'\0', which lets the scanners look ahead without a bounds
  // check. Loops over blanks, digits or name characters stop there by themselves; loops that run
  // until some character is found must test the size too.
  return Index >= 1 && Index <= static_cast<int32_t>(Text.size()) ? Text[static_cast<size_t>(Index - 1)] : u'\0';
}

bool TSqlParser::AtLineEnd(int32_t Index) const noexcept {
  const char16_t ch = At(Index);
  return ch == u'\r' || ch == u'\n';
}

int32_t TSqlParser::AfterLineEnd(int32_t Index) const noexcept {
  // Index must stand on a line end. In "A\r\nB" index 2 leads to 4, so that CR LF counts as one
  // line in RowAt and ColumnAt.
  return At(Index) == u'\r' && At(Index + 1) == u'\n' ? Index + 2 : Index + 1;
}

int32_t TSqlParser::RowAt(int32_t Index) const noexcept {
  int32_t row = 1;
  for (int32_t i = 1; i < Index && i <= static_cast<int32_t>(Text.size());) {
    if (AtLineEnd(i)) {
      ++row;
      i = AfterLineEnd(i);
    } else {
      ++i;
    }
  }
  return row;
}

// Remembers where the last line before Index began. In "AB\nCD" index 5 has its line start at 4,
// which gives column 5 - 4 + 1 = 2.
int32_t TSqlParser::ColumnAt(int32_t Index) const noexcept {
  int32_t lineStart = 1;
  for (int32_t i = 1; i < Index && i <= static_cast<int32_t>(Text.size());) {
    if (AtLineEnd(i)) {
      i = AfterLineEnd(i);
      lineStart = i;
    } else {
      ++i;
    }
  }
  return Index - lineStart + 1;
}

std::string TSqlParser::LineTextAt(int32_t Index) const {
  // Turns the column back into the line's first index; end stops one past its last character. An
  // Index just behind the text, as at EndOfStatement, still works and gives the last line.
  const int32_t start = Index - ColumnAt(Index) + 1;
  int32_t end = start;
  while (end <= static_cast<int32_t>(Text.size()) && !AtLineEnd(end)) ++end;
  return NvxWideToAnsi(std::u16string_view(Text).substr(static_cast<size_t>(start - 1), static_cast<size_t>(end - start)));
}

// ---------------------------------------------------------------------------
// Errors

void TSqlParser::RaiseSqlError(int16_t Code, int32_t Row, int32_t Column, std::string LineText, std::string Argument) {
  throw ESqlParser(static_cast<uint16_t>(Code), std::move(Argument), Row, Column, std::move(LineText));
}

void TSqlParser::NotAllowedAt(int32_t Index, std::u16string_view Argument) const {
  RaiseSqlError(NvxErr::TextNotAllowedHere, RowAt(Index), ColumnAt(Index), LineTextAt(Index), NvxWideToAnsi(Argument));
}

void TSqlParser::ErrorExpected(TNvxSqlToken Expected) const {
  // At the end of the text TokenText still holds the token before, so the message then names that
  // one as found.
  throw ENvxSqlUnexpectedToken(SqlTokenText(Expected), NvxWideToAnsi(TokenText), TokenRow(), TokenColumn(),
                               TokenLineText());
}

void TSqlParser::ErrorSyntax() const {
  RaiseSqlError(NvxErr::SyntaxError, TokenRow(), TokenColumn(), TokenLineText(), NvxWideToAnsi(TokenText));
}

void TSqlParser::ErrorUnknownWord(std::u16string_view Word) const {
  RaiseSqlError(NvxErr::UnknownIdentifier, TokenRow(), TokenColumn(), TokenLineText(), NvxWideToAnsi(Word));
}

void TSqlParser::CheckToken(TNvxSqlToken Expected) const {
  if (Token != Expected) ErrorExpected(Expected);
}

void TSqlParser::Expect(TNvxSqlToken Expected) {
  CheckToken(Expected);
  NextToken();
}

void TSqlParser::CheckName() const {
  // A bare word that is a keyword has its own token and fails here; to serve as a name it must be
  // written as "x", [x], $x or 'x'.
  if (Token != T::Identifier && Token != T::Name && Token != T::String) ErrorExpected(T::Name);
}

// ---------------------------------------------------------------------------
// The scanner

void TSqlParser::Single(TNvxSqlToken Kind, int32_t Length) {
  Token = Kind;
  TokenText = Text.substr(static_cast<size_t>(Position - 1), static_cast<size_t>(Length));
  Position += Length;
}

void TSqlParser::SkipBlanksAndComments() {
  for (;;) {
    while (IsBlank(At(Position))) ++Position;
    const char16_t ch = At(Position);
    const char16_t next = At(Position + 1);
    // Both comment forms stop in front of the line end, which the next round skips as a blank.
    if ((ch == u'-' && next == u'-') || (ch == u'/' && next == u'/')) {
      while (Position <= static_cast<int32_t>(Text.size()) && !AtLineEnd(Position)) ++Position;
      continue;
    }
    if (ch == u'/' && next == u'*') {
      const size_t close = Text.find(u"*/", static_cast<size_t>(Position + 1));
      if (close == std::u16string::npos) NotAllowedAt(Position, u"/*");
      Position = static_cast<int32_t>(close) + 3;
      continue;
    }
    return;
  }
}

void TSqlParser::NextToken() {
  SkipBlanksAndComments();
  // Taken after the blanks and before any scanning, so that errors raised for this token point at
  // its first character.
  TokenStart = Position;
  if (Position > static_cast<int32_t>(Text.size())) {
    Token = T::EndOfStatement;
    return;
  }
  const char16_t ch = At(Position);
  const char16_t next = At(Position + 1);
  switch (ch) {
    case u'(': return Single(T::LeftBracket, 1);
    case u')': return Single(T::RightBracket, 1);
    case u'*': return Single(T::Asterisk, 1);
    case u'+': return Single(T::Plus, 1);
    case u',': return Single(T::Comma, 1);
    case u'.': return Single(T::Dot, 1);
    case u';': return Single(T::Semicolon, 1);
    case u'=': return Single(T::Equal, 1);
    case u'-': return Single(T::Minus, 1);
    case u'/': return Single(T::Divide, 1);
    case u'!': return next == u'=' ? Single(T::NotEqual, 2) : Single(T::Exclamation, 1);
    case u'>': return next == u'=' ? Single(T::GreaterEqual, 2) : Single(T::Greater, 1);
    case u'<': {
      // "<=", and "<>" as "!="; "<=>" is no operator of ours (a syntax error,
      // not a silent "<>").
      if (next == u'>') return Single(T::NotEqual, 2);
      if (next != u'=') return Single(T::Less, 1);
      if (At(Position + 2) == u'>')
        RaiseSqlError(NvxErr::SyntaxError, RowAt(Position), ColumnAt(Position), LineTextAt(Position), "<=>");
      return Single(T::LessEqual, 2);
    }
    case u'|':
      // String concatenation is "||", read as "+"; a lone "|" is no token.
      if (next != u'|') NotAllowedAt(Position, u"|");
      return Single(T::Plus, 2);
    case u'\'': return ScanQuoted(u'\'', T::String);
    case u'"': return ScanQuoted(u'"', T::Name);
    case u'[': return ScanBracketedName();
    case u'$': return ScanNameAfterDollar();
    case u':':
      if (!PositionalParams) return ScanVariable();
      break;
    case u'?':
      if (PositionalParams) {
        ++ParamCount;
        Token = T::Parameter;
        TokenText = u"Param" + NvxAnsiToWide(std::to_string(ParamCount));
        ++Position;
        return;
      }
      break;
    default:
      // A number has to begin with a digit: ".5" is read as Dot and the number "5".
      if (IsDigit(ch)) return ScanNumber();
      if (IsLetter(ch)) return ScanWord();
      break;
  }
  NotAllowedAt(Position, std::u16string(1, ch));
}

void TSqlParser::ScanNumber() {
  const int32_t start = Position;
  while (IsNumberChar(At(Position)) || (LocaleDecimals && At(Position) == DecimalSeparator)) ++Position;
  // The exponent belongs to the token, sign included: "1.5E-3" is one number. TokenText keeps the
  // number as written.
  if (At(Position) == u'E' || At(Position) == u'e') {
    ++Position;
    if (At(Position) == u'+' || At(Position) == u'-') ++Position;
    while (IsDigit(At(Position))) ++Position;
  }
  Token = T::Number;
  TokenText = Text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Position - start));
}

void TSqlParser::ScanWord() {
  const int32_t start = Position;
  ++Position;
  while (IsNameChar(At(Position))) ++Position;
  TokenText = Text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Position - start));
  // The lookup ignores case, but TokenText keeps the word as the user wrote it, for keywords too.
  if (!KeywordOf(TokenText, Token)) Token = T::Identifier;
}

// Position moves only once the closing quote is found. 'it''s' gives the text it's, and '' an
// empty text; line ends inside are kept.
void TSqlParser::ScanQuoted(char16_t Quote, TNvxSqlToken Kind) {
  const int32_t opening = Position;
  std::u16string text;
  for (int32_t i = Position + 1;; ++i) {
    // Needed to end the loop, since At would go on giving u'\0' behind the text. The error points
    // at the opening quote.
    if (i > static_cast<int32_t>(Text.size())) NotAllowedAt(opening, std::u16string(1, Quote));
    const char16_t ch = At(i);
    if (ch != Quote) {
      text.push_back(ch);
      continue;
    }
    if (At(i + 1) == Quote) { // doubled: one quote of the text
      text.push_back(Quote);
      ++i;
      continue;
    }
    Position = i + 1;
    break;
  }
  Token = Kind;
  TokenText = std::move(text);
}

void TSqlParser::ScanBracketedName() {
  const int32_t opening = Position;
  std::u16string text;
  for (int32_t i = Position + 1;; ++i) {
    if (i > static_cast<int32_t>(Text.size())) NotAllowedAt(opening, u"[");
    const char16_t ch = At(i);
    // The first "]" closes the name; there is no doubled form for it. "[a[[b]" gives a[b.
    if (ch == u']') {
      Position = i + 1;
      break;
    }
    if (ch == u'[' && At(i + 1) == u'[') ++i; // "[[" stands for one "["
    text.push_back(ch);
  }
  Token = T::Name;
  TokenText = std::move(text);
}

void TSqlParser::ScanNameAfterDollar() {
  // Steps over the "$", which stays out of TokenText while TokenStart still points at it. No
  // keyword lookup follows, so "$select" is a name.
  const int32_t start = ++Position;
  while (IsNameChar(At(Position))) ++Position;
  Token = T::Name;
  TokenText = Text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Position - start));
}

void TSqlParser::ScanVariable() {
  const char16_t first = At(Position + 1);
  // A letter must follow the colon at once. The error is placed at the colon but names the
  // character after it, or ":" when the text ends there.
  if (!IsLetter(first)) NotAllowedAt(Position, first == u'\0' ? std::u16string(u":") : std::u16string(1, first));
  const int32_t start = ++Position;
  // Steps over the letter just checked. ":abc" gives a Parameter with the text "abc".
  ++Position;
  while (IsNameChar(At(Position))) ++Position;
  Token = T::Parameter;
  TokenText = Text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(Position - start));
}
