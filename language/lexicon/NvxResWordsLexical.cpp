// The lexical routines, value literals, link texts and identifier renaming of
// the reserved-word unit.

#include <algorithm>
#include <limits>

#include "foundation/NvxShortString.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"

namespace {


template <class Char>
bool IsBlank(Char ch) {
  return ch == ' ' || ch == '\t';
}

bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

bool IsIdentChar(char ch) { return NvxIsIdentChar(ch); }
bool IsIdentChar(char16_t ch) { return NvxIsIdentCharW(ch); }

// The characters at Pos that Accept takes; Pos ends after them.
template <class Char, class Accept>
std::basic_string<Char> ReadWhile(std::basic_string_view<Char> Text, int32_t& Pos, Accept accept) {
  // Pos is 1-based, so the character at Pos is Text[Pos - 1] and the run read is Pos - start
  // characters long.
  const int32_t start = Pos;
  // A start one past the end is allowed and gives an empty run, as when an opening quote is the
  // last character. Anything further out would make substr throw.
  if (start < 1 || start > static_cast<int32_t>(Text.size()) + 1) return {};
  while (Pos <= static_cast<int32_t>(Text.size()) && accept(Text[Pos - 1])) ++Pos;
  return std::basic_string<Char>(Text.substr(start - 1, Pos - start));
}

template <class Char>
void DropTrailingNonIdent(std::basic_string<Char>& Word) {
  while (!Word.empty() && !IsIdentChar(Word.back())) Word.pop_back();
}

// Stops at the end of the text and leaves a Pos below 1 as it is, so callers still have to test
// Pos before they index.
template <class Char>
void SkipBlanksT(std::basic_string_view<Char> Text, int32_t& Pos) {
  while (Pos >= 1 && Pos <= static_cast<int32_t>(Text.size()) && IsBlank(Text[Pos - 1])) ++Pos;
}

// Blanks, then identifier characters and Extra (and "." when WithDot).
template <class Char>
std::basic_string<Char> ReadIdentRun(std::basic_string_view<Char> Text, int32_t& Pos, Char Extra, bool WithDot) {
  std::basic_string<Char> word = ReadWhile(Text, Pos, [&](Char ch) {
    // Extra is compared only when it is not 0; otherwise a zero character in the text would count
    // as part of the name.
    return IsIdentChar(ch) || (Extra != 0 && ch == Extra) || (WithDot && ch == '.');
  });
  // The dropped characters stay consumed: Pos is not moved back, unlike the final "." in
  // ScanNumberW.
  DropTrailingNonIdent(word);
  return word;
}

// ReadName's rule: a quoted name up to its closing quote (left unread), or an
// identifier run with "." and Extra.
template <class Char>
std::basic_string<Char> ReadNameT(std::basic_string_view<Char> Text, int32_t& Pos, Char Extra) {
  SkipBlanksT(Text, Pos);
  if (Pos < 1 || Pos > static_cast<int32_t>(Text.size())) return {};
  const Char quote = Text[Pos - 1];
  if (quote == '\'' || quote == '"') {
    // The run starts behind the opening quote and ends on the matching one. The caller must step
    // over that closing quote, or the next read takes it for an opening one. Without a closing
    // quote the rest of the text is the name.
    ++Pos;
    return ReadWhile(Text, Pos, [quote](Char ch) { return ch != quote; });
  }
  return ReadIdentRun(Text, Pos, Extra, true);
}

// Applied to a finished run, so Pos is already behind the whole word even when its text is cut.
std::string CutShort(std::string Text) {
  if (Text.size() > kShortStringMax) Text.resize(kShortStringMax);
  return Text;
}

// "/" is taken as well as "\", so paths with either separator are read as one word.
template <class Char>
bool IsPathChar(Char ch) {
  return IsIdentChar(ch) || ch == ':' || ch == '\\' || ch == '/' || ch == '.';
}

struct TLiteralShape {
  int32_t Underscores = 0;
  int32_t Dots = 0;
  int32_t Colons = 0;
};

// Counts the separators in one pass; ParseValueLiteral chooses the type from these counts before
// it parses anything.
TLiteralShape ShapeOf(std::u16string_view Text) {
  TLiteralShape shape;
  for (char16_t ch : Text) {
    shape.Underscores += ch == u'_';
    shape.Dots += ch == u'.';
    shape.Colons += ch == u':';
  }
  return shape;
}

} // namespace

// ---- blanks and numbers

void SkipBlanks(std::string_view Text, int32_t& Pos) { SkipBlanksT(Text, Pos); }

void SkipBlanksW(std::u16string_view Text, int32_t& Pos) { SkipBlanksT(Text, Pos); }

uint16_t ReadSmallNumber(std::string_view Text, int32_t& Pos) {
  uint16_t value = 0;
  while (Pos >= 1 && Pos <= static_cast<int32_t>(Text.size()) && IsDigit(static_cast<unsigned char>(Text[Pos - 1]))) {
    // The test keeps the sum inside 16 bits: the largest value still extended is 6499, which gives
    // at most 64999. "70000" stops at 7000, with Pos behind all five digits.
    if (value < 6500) value = static_cast<uint16_t>(value * 10 + (Text[Pos - 1] - '0'));
    ++Pos;
  }
  return value;
}

int32_t ReadIntegerA(std::string_view Text, int32_t& Pos) {
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  while (Pos >= 1 && Pos <= static_cast<int32_t>(Text.size()) && IsDigit(static_cast<unsigned char>(Text[Pos - 1]))) {
    // The sum is built in 64 bits and clamped after every digit, so it cannot overflow however
    // long the run is. "3000000000" reaches 300000000 and is then held at 2147483647.
    value = std::min(kMax, value * 10 + (Text[Pos - 1] - '0'));
    ++Pos;
  }
  return static_cast<int32_t>(value);
}

// ---- names

std::string ReadNameA(std::string_view Text, int32_t& Pos, char Extra) {
  SkipBlanksT(Text, Pos);
  if (Pos < 1) return {};
  return CutShort(ReadIdentRun(Text, Pos, Extra, false));
}

std::string ReadName(std::string_view Text, int32_t& Pos, char Extra) { return CutShort(ReadNameT(Text, Pos, Extra)); }

std::string ReadNameText(std::string_view Text, int32_t& Pos, char Extra) { return ReadNameT(Text, Pos, Extra); }

std::u16string ReadNameW(std::u16string_view Text, int32_t& Pos, char16_t Extra) { return ReadNameT(Text, Pos, Extra); }

std::u16string ReadIdentW(std::u16string_view Text, int32_t& Pos, char16_t Extra) {
  if (Pos < 1) return {};
  return ReadIdentRun(Text, Pos, Extra, false);
}

std::u16string ReadIdentifierW(std::u16string_view Text, int32_t& Pos, char16_t Extra) {
  SkipBlanksT(Text, Pos);
  return ReadIdentW(Text, Pos, Extra);
}

std::string ReadPathWord(std::string_view Text, int32_t& Pos) {
  SkipBlanksT(Text, Pos);
  if (Pos < 1) return {};
  return CutShort(ReadWhile(Text, Pos, [](char ch) { return IsPathChar(ch); }));
}

std::u16string ReadPathWordW(std::u16string_view Text, int32_t& Pos) {
  SkipBlanksT(Text, Pos);
  if (Pos < 1) return {};
  return ReadWhile(Text, Pos, [](char16_t ch) { return IsPathChar(ch); });
}

// Only the set of characters is checked, not their order, so "1:2_3" passes as one run; whether it
// is a valid value is left to the literal parsers.
std::u16string ScanNumberW(std::u16string_view Text, int32_t& Pos) {
  if (Pos < 1) return {};
  std::u16string number =
      ReadWhile(Text, Pos, [](char16_t ch) { return IsDigit(ch) || ch == u'.' || ch == u':' || ch == u'_'; });
  // Giving back one final "." lets a sentence end after a number: "12." yields "12" and leaves Pos
  // on the dot, which ScanTextToken then reports as a sign.
  if (!number.empty() && number.back() == u'.') {
    number.pop_back();
    --Pos;
  }
  return number;
}

// The first character after the blanks decides the class. A number must begin with a digit, so
// ".5" comes out as the sign "." followed by the number "5".
int32_t ScanTextToken(std::u16string_view Text, int32_t& Pos, std::u16string& Token) {
  Token.clear();
  SkipBlanksT(Text, Pos);
  if (Pos < 1 || Pos > static_cast<int32_t>(Text.size())) return kTextTokenOther;
  const char16_t ch = Text[Pos - 1];
  if (std::u16string_view(u"!$+,-.:;?").find(ch) != std::u16string_view::npos) {
    Token.assign(1, ch);
    ++Pos;
    return kTextTokenSign;
  }
  if (ch == u'\'' || ch == u'"') {
    // Token gets the text without its quotes, and Pos stays on the closing one. A caller that
    // loops over tokens has to advance Pos by one after this class.
    ++Pos;
    Token = ReadWhile(Text, Pos, [ch](char16_t c) { return c != ch; });
    return kTextTokenQuoted;
  }
  if (NvxIsLetterW(ch)) {
    Token = ReadWhile(Text, Pos, [](char16_t c) { return IsIdentChar(c); });
    return kTextTokenWord;
  }
  if (IsDigit(ch)) {
    Token = ScanNumberW(Text, Pos);
    return kTextTokenNumber;
  }
  // At the end of the text the same class is returned with an empty Token, so an empty Token tells
  // the end from a consumed character.
  Token.assign(1, ch);
  ++Pos;
  return kTextTokenOther;
}

bool IsPlainIdentifier(std::string_view Text) {
  if (Text.empty() || Text.size() > 40) return false;
  // The hexadecimal values are the code page 1252 bytes of Ä, Ö, Ü, ß, ä, ö and ü. Taking the byte
  // as unsigned matters, since a signed char would be negative there and never match.
  const auto isLetter = [](unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == 0xC4 || ch == 0xD6 || ch == 0xDC ||
           ch == 0xDF || ch == 0xE4 || ch == 0xF6 || ch == 0xFC;
  };
  if (!isLetter(static_cast<unsigned char>(Text[0]))) return false;
  return std::all_of(Text.begin() + 1, Text.end(), [&](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return isLetter(c) || IsDigit(c) || c == '-' || c == '_';
  });
}

// ---- literals

int16_t ParseValueLiteral(std::u16string_view Text, TNvxVariant& Value) {
  const TLiteralShape shape = ShapeOf(Text);
  const std::string ansi = NvxWideToAnsi(Text);
  TNvxTimeStampRec stamp;
  // The order of the tests settles mixed forms. A time stamp such as "1.2.2020_10:30" also has
  // dots and a colon, so "_" must be looked at before the time branch. Value is written only on
  // success.
  if (shape.Underscores > 0 || shape.Dots == 2) {
    if (NvxStrToTimeStamp(ansi, stamp) != 0) return -NvxErr::InvalidTimeStamp;
    if (shape.Underscores > 0) {
      Value.SetTimeStamp(stamp);
    } else {
      // A date goes through the time stamp parser too, and only its date part is kept, as a day
      // number.
      Value.SetDate(NvxDateToDayNumber(stamp.Date));
    }
    return 0;
  }
  if (shape.Colons > 0) {
    int32_t milliseconds = 0;
    if (NvxStrToTimeMs(ansi, milliseconds) != 0) return -NvxErr::InvalidTimeStamp;
    Value.SetTime(NvxMsToTicks(milliseconds));
    return 0;
  }
  if (shape.Dots > 2) return -NvxErr::IncompleteExpression;
  int64_t integer = 0;
  // The integer is tried first so that "12" keeps its whole-number type; "3.5" is refused there
  // and becomes a Real.
  if (NvxValInt64W(Text, integer) == 0) {
    Value.SetInteger(integer);
    return 0;
  }
  double real = 0;
  if (NvxValFloatW(Text, real) == 0) {
    Value.SetReal(real);
    return 0;
  }
  return -NvxErr::InvalidNumber;
}

// Only one of the two results is written, and the return value tells which: 1 for IntValue, 0 for
// RealValue. On an error neither is touched.
int16_t ParseNumberLiteral(std::u16string_view Text, double& RealValue, int64_t& IntValue) {
  TNvxVariant value;
  const int16_t error = ParseValueLiteral(Text, value);
  if (error != 0) return error;
  switch (value.Kind()) {
  case kNvxVarInteger:
  case kNvxVarDate:
    IntValue = value.Integer();
    return 1;
  case kNvxVarTime:
    // A time is first turned into a time stamp, so that times and time stamps share one conversion
    // to days.
    RealValue = NvxTimeStampToDouble(NvxTicksToTimeStamp(value.Ticks()));
    return 0;
  case kNvxVarTimeStamp:
    RealValue = NvxTimeStampToDouble(value.TimeStamp());
    return 0;
  // ParseValueLiteral sets five kinds, so after the four cases above only a Real is left.
  default:
    RealValue = value.Real();
    return 0;
  }
}

// ---- links

std::u16string FormatLinkText(const TNvxLinkSide& First, const TNvxLinkSide& Second) {
  // The leading blank and the blank after "=" belong to the format: ParseLinkText skips them by
  // position, not by looking for them.
  std::u16string text = u" ";
  text.append(First.Table).append(u"[").append(First.Column).append(u"]= ");
  text.append(Second.Table).append(u"[").append(Second.Column).append(u"]");
  return text;
}

int32_t ParseLinkText(int32_t Side, std::u16string_view Text, TNvxLinkSide& Result) {
  const size_t equals = Text.find(u'=');
  if (equals == std::u16string_view::npos) return -1;
  // Each side starts behind its blank. In " A[x]= B[y]" the "=" is at index 5, so side 1 starts at
  // 1 and side 2 at 7. Any Side other than 1 means the second.
  const size_t start = Side == 1 ? 1 : equals + 2;
  std::u16string_view side = start < Text.size() ? Text.substr(start) : std::u16string_view();
  // Cutting at the first "]" leaves "A[x", which the "[" then splits into table and column. Result
  // is filled only when both parts are found.
  side = side.substr(0, side.find(u']'));
  const size_t bracket = side.find(u'[');
  if (bracket == std::u16string_view::npos) return -2;
  std::u16string_view table = side.substr(0, bracket);
  if (!table.empty() && table.front() == u'$') table.remove_prefix(1);
  Result.Table = std::u16string(table);
  Result.Column = std::u16string(side.substr(bracket + 1));
  return 0;
}

// ---- renaming

std::u16string ReplaceIdentifier(std::u16string_view Text, std::u16string_view Name,
                                 std::u16string_view Replacement) {
  std::u16string result;
  result.reserve(Text.size());
  int32_t pos = 1;
  const auto size = static_cast<int32_t>(Text.size());
  while (pos <= size) {
    const char16_t ch = Text[pos - 1];
    const int32_t start = pos;
    if (ch == u'\'' || ch == u'"') {
      // A quoted text goes over whole, its closing quote included.
      const size_t close = Text.find(ch, pos);
      pos = close == std::u16string_view::npos ? size + 1 : static_cast<int32_t>(close) + 2;
    } else if (NvxIsLetterW(ch)) {
      const std::u16string word = ReadWhile(Text, pos, [](char16_t c) { return IsIdentChar(c); });
      result.append(word == Name ? Replacement : std::u16string_view(word));
      // The word or its replacement is already in the result; falling through would append the
      // original word a second time.
      continue;
    } else if (IsDigit(ch)) {
      // Called only to move pos over the number; the text itself is copied below from start.
      ScanNumberW(Text, pos);
    } else {
      ++pos;
    }
    result.append(Text.substr(start - 1, pos - start));
  }
  return result;
}
