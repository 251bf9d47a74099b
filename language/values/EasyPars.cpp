/*
 * Splits declaration texts into tokens and turns parameter lists into fixed-size records.
 * TEasyParser works with two lookaheads, the character in Ch and the token in Token: SetInput
 * supplies the text, Start loads both, and ParseParameterList then advances them through
 * NextToken. Type names are resolved through Context, and a syntax error leaves as an EParser
 * exception with the current position. The free functions at the end work without the parser; they
 * check or build identifiers and read constants, with ScanDeclToken classifying a literal and
 * LiteralToValue converting it by that class.
 */
#include "language/values/EasyPars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"

namespace {

struct TKeyword {
  std::string_view Name;
  uint8_t Token;
};

// Several spellings may share a token, as PROCEDURE and PROZEDUR do. FailExpected names the first
// row with the wanted token, so the order decides which spelling a message shows.
constexpr TKeyword kKeywords[] = {
    {"PROCEDURE", kEasyTokProcedure}, {"PROZEDUR", kEasyTokProcedure}, {"VARDEF", kEasyTokVarDef},
    {"USES", kEasyTokUses},           {"VAR", kEasyTokVar},             {"ENDPROC", kEasyTokEndProc},
    {"ENDPROZ", kEasyTokEndProc},     {"DLLPROC", kEasyTokDllProc},     {"LIBRARY", kEasyTokLibrary},
    {"CONST", kEasyTokConst},         {"INCLUDE", kEasyTokInclude},
};

struct TOperator {
  std::string_view Text;
  uint8_t Token;
};

// Two-character operators are tried before the one-character ones.
constexpr TOperator kTwoCharOperators[] = {{"<=", kEasyTokLessEqual},
                                           {">=", kEasyTokGreaterEqual},
                                           {"<>", kEasyTokNotEqual},
                                           {":=", kEasyTokAssign},
                                           {"\r\n", kEasyTokLineBreak}};

// "." is missing because NextToken handles it itself. A lone carriage return or line feed has no
// row either, so only the pair "\r\n" is accepted.
constexpr TOperator kOneCharOperators[] = {
    {";", kEasyTokSemicolon},    {",", kEasyTokComma},   {"(", kEasyTokOpenParen}, {")", kEasyTokCloseParen},
    {"=", kEasyTokEqual},        {":", kEasyTokColon},   {"<", kEasyTokLess},      {">", kEasyTokGreater},
    {"#", kEasyTokHash},         {"-", kEasyTokMinus},   {"+", kEasyTokPlus},      {"*", kEasyTokStar},
    {"/", kEasyTokSlash},        {"\\", kEasyTokBackslash}, {"[", kEasyTokOpenBracket}, {"]", kEasyTokCloseBracket},
    {"_", kEasyTokUnderscore},   {"!", kEasyTokBang},    {"?", kEasyTokQuestion},
};

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

void AppendShort(std::string& Text, char Ch) {
  // Characters beyond the limit are dropped without an error; the token is still consumed to its
  // end.
  if (Text.size() < kShortStringMax) Text.push_back(Ch);
}

bool SameName(std::string_view A, std::string_view B) { return NvxCompareShort(A, B) == 0; }

// The number at the start of Text, "." as its decimal point; false when Text
// is not one number as a whole.
bool ParseDecimal(std::string_view Text, double& Value) {
  if (Text.empty()) return false;
  // from_chars ignores the locale and stops at the first character that does not fit. On "1.2.3"
  // it stops after "1.2", so the end test refuses the text.
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return error == std::errc() && end == Text.data() + Text.size();
}

} // namespace

// ---- EParser

EParser::EParser(int32_t Code, std::string Argument, int32_t Line, int32_t Column, std::string LineText)
    : platform::Exception(std::move(Argument)), Code(Code), Line(Line), Column(Column),
      LineText(std::move(LineText)) {}

// ---- TEasyContext

TEasyContext::TEasyContext()
    : classes_{{"Real", 2},   {"Number", 2},   {"Integer", 1}, {"Time", 4},
               {"Date", 5},   {"DateTime", 6}, {"String", 3},  {"Object", 7}} {}

void TEasyContext::AddClass(std::string_view Name, int16_t ValueType) {
  // The first entry for a name stays: adding "Integer" again does not change the built-in type.
  // TypeOf uses 0 for an unknown name, so 0 is no usable ValueType.
  if (TypeOf(Name) == 0) classes_.push_back({std::string(Name.substr(0, kShortStringMax)), ValueType, 0});
}

int16_t TEasyContext::TypeOf(std::string_view Name) const {
  for (const TEasyClass& entry : classes_) {
    if (SameName(entry.Name, Name)) return entry.ValueType;
  }
  return 0;
}

// ---- TEasyParser: characters

void TEasyParser::SetInput(std::string_view Input) {
  // This only rewinds. Ch and Token still hold their old contents until Start is called.
  input_ = Input;
  next_ = 0;
  atEnd_ = false;
}

bool TEasyParser::ReadChar() {
  // Ch becomes 0 at the end, but loops test atEnd_, because a zero character could also stand in
  // the text itself.
  if (next_ >= input_.size()) {
    Ch = 0;
    atEnd_ = true;
    return false;
  }
  Ch = input_[next_++];
  // The carriage return alone begins a new line, and the line feed after it changes nothing, so
  // "\r\n" counts once.
  if (Ch == '\r') {
    LineText.clear();
    ++Line;
    Column = 0;
    return true;
  }
  if (Ch == '\n') return true;
  if (Ch == '\t') {
    // A tab is shown as two blanks in LineText but adds only one to Column.
    LineText.append("  ");
  } else {
    LineText.push_back(Ch);
  }
  ++Column;
  return true;
}

// RawText also holds the blanks that NextToken skipped before the token, while TokenText holds the
// token alone.
void TEasyParser::TakeChar() {
  AppendShort(TokenText, Ch);
  AppendShort(RawText, Ch);
  ReadChar();
}

// The position is reset before the first ReadChar, which already counts the character it loads.
void TEasyParser::Start() {
  Line = 0;
  Column = 0;
  LineText.clear();
  ReadChar();
  NextToken();
}

// ---- TEasyParser: tokens

bool TEasyParser::NextToken() {
  // The result is false only for a comment; the end of the text is an ordinary token and gives
  // true.
  RawText.clear();
  TokenText.clear();
  Number = 0;
  while (!atEnd_ && (Ch == ' ' || Ch == '\t')) {
    AppendShort(RawText, Ch);
    ReadChar();
  }
  if (atEnd_) {
    Token = kEasyTokEnd;
    return true;
  }
  if (IsEasyLetter(Ch) || Ch == '$') {
    ReadIdentifier();
  } else if (IsDigit(Ch)) {
    ReadNumber();
  } else if (Ch == '\'' || Ch == '"') {
    ReadQuoted();
  } else if (Ch == '.') {
    // One dot must be taken before the second can be seen. "a.b" gives a dot token, whereas ".."
    // opens a comment that runs to the end of the line.
    TakeChar();
    if (!atEnd_ && Ch == '.') {
      ReadComment();
      return false;
    }
    Token = kEasyTokDot;
  } else {
    ReadOperator();
  }
  return true;
}

void TEasyParser::ReadIdentifier() {
  // The first character is taken untested because NextToken has checked it, and "$" would fail
  // IsEasyIdentChar. As "-" is an identifier character, "a-b" is one identifier and not a
  // subtraction.
  do {
    TakeChar();
  } while (!atEnd_ && IsEasyIdentChar(Ch));
  Token = kEasyTokIdentifier;
  for (const TKeyword& keyword : kKeywords) {
    if (SameName(TokenText, keyword.Name)) {
      Token = keyword.Token;
      return;
    }
  }
}

void TEasyParser::ReadNumber() {
  while (!atEnd_ && (IsDigit(Ch) || Ch == '.')) TakeChar();
  // The run takes every digit and dot, so "1.2.3" arrives here whole and is refused instead of
  // being split.
  if (!ParseDecimal(TokenText, Number)) Fail(NvxErr::EndprocExpected, TokenText);
  Token = kEasyTokNumber;
}

// TokenText keeps both quotes, unlike the string tokens of ScanDeclToken. The other kind of quote
// may stand inside the text.
void TEasyParser::ReadQuoted() {
  const char quote = Ch;
  TakeChar();
  while (!atEnd_ && Ch != quote) TakeChar();
  if (atEnd_) Fail(NvxErr::EndprocExpected, TokenText);
  TakeChar();
  Token = kEasyTokString;
}

void TEasyParser::ReadComment() {
  while (!atEnd_ && Ch != '\r') TakeChar();
  Token = kEasyTokComment;
}

void TEasyParser::ReadOperator() {
  // TakeChar moves Ch on to the second character, so the first must be kept for both table
  // searches.
  const char first = Ch;
  TakeChar();
  if (!atEnd_) {
    for (const TOperator& op : kTwoCharOperators) {
      if (op.Text[0] == first && op.Text[1] == Ch) {
        TakeChar();
        Token = op.Token;
        return;
      }
    }
  }
  for (const TOperator& op : kOneCharOperators) {
    if (op.Text[0] == first) {
      Token = op.Token;
      return;
    }
  }
  Fail(NvxErr::TextNotAllowedHere, std::string(1, first));
}

// ---- TEasyParser: parameter lists

void TEasyParser::Fail(int32_t Code, std::string Argument) const {
  // Always throws, which is why callers go on without a return. The position is that of the
  // lookahead character, which has already been read.
  throw EParser(Code, std::move(Argument), Line, Column, LineText);
}

void TEasyParser::FailExpected(uint8_t TokenKind) const {
  for (const TKeyword& keyword : kKeywords) {
    if (keyword.Token == TokenKind) Fail(NvxErr::Expected, std::string(keyword.Name));
  }
  Fail(NvxErr::EndprocExpected, TokenText);
}

void TEasyParser::Expect(uint8_t TokenKind) const {
  if (Token != TokenKind) FailExpected(TokenKind);
}

// Entered with Token on "[" and left with Token on "]", which the caller skips. "[3,4]" gives
// BoundCount 2 with the bounds 3 and 4; "[]" gives one bound of -1, marking that no size was
// stated.
void TEasyParser::ReadBounds(TEasyParamRecord& Group) {
  NextToken();
  if (Token == kEasyTokCloseBracket) {
    Group.BoundCount = 1;
    Group.Bounds[0] = -1;
    return;
  }
  while (Token != kEasyTokCloseBracket) {
    // This also ends the loop on an unclosed list, as the end token is not a number.
    Expect(kEasyTokNumber);
    // The record holds ten bounds: an eleventh is refused, not cut.
    if (Group.BoundCount == kEasyMaxBounds) Fail(NvxErr::EndprocExpected, TokenText);
    const double bound = std::nearbyint(Number);
    // The range is tested before the cast, because converting a double that does not fit into
    // int32_t is undefined.
    if (!(bound >= 0 && bound <= INT32_MAX)) Fail(NvxErr::EndprocExpected, TokenText);
    Group.Bounds[Group.BoundCount++] = static_cast<int32_t>(bound);
    NextToken();
    if (Token == kEasyTokComma) NextToken();
  }
}

void TEasyParser::ParseParameterList(TDynArray& Params) {
  // Add receives a plain pointer to a TEasyParamRecord, so the array's item size has to match the
  // record.
  hvPrecondition(Params.ItemSize() == static_cast<int32_t>(sizeof(TEasyParamRecord)),
                 "ParseParameterList needs 88-byte items");
  for (;;) {
    // A fresh record for each group keeps VAR and the bounds from carrying over into the next one.
    TEasyParamRecord group;
    if (Token == kEasyTokVar) {
      group.ByReference = 1;
      NextToken();
    }
    if (Token != kEasyTokIdentifier) Fail(NvxErr::EndprocExpected, TokenText);
    // The names are copied because the next NextToken clears TokenText, and their type is known
    // only after the colon.
    std::vector<std::string> names{TokenText};
    NextToken();
    while (Token == kEasyTokComma) {
      NextToken();
      Expect(kEasyTokIdentifier);
      names.push_back(TokenText);
      NextToken();
    }
    Expect(kEasyTokColon);
    NextToken();
    Expect(kEasyTokIdentifier);
    group.ValueType = Context.TypeOf(TokenText);
    if (group.ValueType == 0) Fail(NvxErr::UnknownIdentifier, TokenText);
    NextToken();
    if (Token == kEasyTokOpenBracket) {
      ReadBounds(group);
      NextToken();
    }
    // Each name gets its own copy of the group: "VAR a,b: Integer[3]" adds two records, both by
    // reference, of type 1 and with the bound 3.
    for (const std::string& name : names) {
      TEasyParamRecord record = group;
      record.NameLength = static_cast<uint8_t>(std::min(name.size(), kEasyMaxParamName));
      std::memcpy(record.Name, name.data(), record.NameLength);
      Params.Add(&record);
    }
    // Any token other than ";" ends the list and is left for the caller. After a ";" another group
    // must follow. Records already added remain in Params if a later group fails.
    if (Token != kEasyTokSemicolon) return;
    if (!NextToken()) Fail(NvxErr::EndprocExpected, TokenText);
  }
}

// ---- identifier rules

bool IsEasyLetter(char Ch) {
  // Folding to upper case first keeps the list short; 196, 214, 220 and 223 are Ä, Ö, Ü and ß in
  // code page 1252.
  const auto upper = static_cast<unsigned char>(NvxUpCase(Ch));
  return (upper >= 'A' && upper <= 'Z') || upper == 196 || upper == 214 || upper == 220 || upper == 223;
}

bool IsEasyIdentChar(char Ch) { return IsEasyLetter(Ch) || IsDigit(Ch) || Ch == '-' || Ch == '_'; }

bool IsEasyIdentifier(std::string_view Name) {
  if (Name.empty() || Name.size() > kEasyMaxParamName || !IsEasyLetter(Name[0])) return false;
  return std::all_of(Name.begin() + 1, Name.end(), IsEasyIdentChar);
}

// Replaces characters one for one, so the length stays the same and "a b.c" becomes "a_b_c".
// Different names can end up equal, as "a b" and "a.b" do.
std::string MakeEasyIdentifier(std::string_view Name) {
  std::string result(Name);
  for (size_t i = 0; i < result.size(); ++i) {
    if (i == 0 ? !IsEasyLetter(result[i]) : !IsEasyIdentChar(result[i])) result[i] = '_';
  }
  return result;
}

// ---- constant tokens

uint8_t ScanDeclToken(std::string_view Text, int32_t& Pos, std::string& Token, size_t MaxLength) {
  Token.clear();
  const auto size = static_cast<int32_t>(Text.size());
  while (Pos >= 1 && Pos <= size && (Text[Pos - 1] == ' ' || Text[Pos - 1] == '\t')) ++Pos;
  // 0 is returned both at the end and for a character that starts no token; in the second case Pos
  // has moved on.
  if (Pos < 1 || Pos > size) return 0;
  const char ch = Text[Pos - 1];
  const auto take = [&](auto accept) {
    const int32_t start = Pos;
    while (Pos <= size && accept(Text[Pos - 1])) ++Pos;
    Token = std::string(Text.substr(start - 1, Pos - start));
  };
  uint8_t kind = 0;
  switch (ch) {
  case ':': kind = kEasyTokColon; break;
  case ';': kind = kEasyTokSemicolon; break;
  case '=': kind = kEasyTokEqual; break;
  default: break;
  }
  if (kind != 0) {
    Token.assign(1, ch);
    ++Pos;
  } else if (IsEasyLetter(ch)) {
    take(IsEasyIdentChar);
    kind = kEasyTokIdentifier;
  } else if (IsDigit(ch)) {
    // Dots and colons are collected first and judged afterwards: "10:30" is a time, "1.5" a number
    // and "24.12.2020" a date. Three or more dots without a colon leave the kind at 0, though
    // Token holds the text.
    take([](char c) { return IsDigit(c) || c == '.' || c == ':'; });
    const auto dots = std::count(Token.begin(), Token.end(), '.');
    if (Token.find(':') != std::string::npos) {
      kind = kEasyTokTime;
    } else if (dots <= 1) {
      kind = kEasyTokNumber;
    } else if (dots == 2) {
      kind = kEasyTokDate;
    }
  } else if (ch == '\'' || ch == '"') {
    ++Pos;
    take([ch](char c) { return c != ch; });
    // An unclosed text runs to the end, where there is no quote to step over.
    if (Pos <= size) ++Pos; // the closing quote
    kind = kEasyTokString;
  } else {
    ++Pos;
  }
  // The cut comes last, so the kind is always decided on the full text.
  if (Token.size() > MaxLength) Token.resize(MaxLength);
  return kind;
}

// The unit of the result depends on Kind: the number itself, minutes for a time, a day number for
// a date. Strings and other kinds throw.
double LiteralToValue(std::string_view Token, uint8_t Kind) {
  switch (Kind) {
  case kEasyTokNumber: {
    double value = 0;
    if (!ParseDecimal(Token, value)) throw platform::EConvertError("'" + std::string(Token) + "' is not a valid floating point value");
    return value;
  }
  case kEasyTokTime: {
    int16_t minutes = 0;
    NvxStrToMinutes(Token, minutes);
    return minutes;
  }
  case kEasyTokDate: {
    int32_t date = 0;
    // An unreadable date gives 0 and no exception, unlike an unreadable number.
    if (NvxStrToDate(Token, date) != 0) return 0;
    return NvxDateToDayNumber(date);
  }
  default:
    throw platform::EConvertError("Unknown token");
  }
}
