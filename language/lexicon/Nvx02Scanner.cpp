/*
 * Cuts a source text into tokens for the compilers, and skips bracketed stretches without
 * tokenizing them. Begin stores the text; each ScanToken call then starts at Position, leaves the
 * kind, text and start of one token in the scanner's fields and moves Position behind it.
 * Positions count from 1, hence the "Position - 1" subscripts. Scanner errors come back negated
 * with their argument in ErrorText, while SkipBalanced and SkipBalancedW return the positive code
 * and touch no scanner.
 */
#include "language/lexicon/Nvx02Scanner.h"

#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "language/lexicon/NvxResWords.h"

namespace {

struct TWordOperator {
  std::string_view Word; // code page 1252
  uint8_t Kind;
};

// Compared in this order with the engine's case-blind collation.
constexpr TWordOperator kWordOperators[] = {
    {"wie", kTokLike},       {"like", kTokLike},          {"von", kTokFrom},         {"from", kTokFrom},
    {"bis", kTokLessEqual},  {"upto", kTokLessEqual},     {"in", kTokIn},            {"hat", kTokContains},
    {"enth\xE4lt", kTokContains}, {"has", kTokContains},  {"\xE4hnlich", kTokSimilar}, {"similar", kTokSimilar},
    {"and", kTokAnd},        {"und", kTokAnd},            {"or", kTokOr},            {"oder", kTokOr},
    {"not", kTokNot},        {"nicht", kTokNot},
};
// The length of "enthält", "ähnlich" and "similar". ScanWord looks up nothing longer, so a longer
// word added to the table also needs a larger value here.
constexpr size_t kLongestWordOperator = 7;

// The kind of these tokens is the character's own code, which makes "," 44 (kTokAnd), "\" 92
// (kTokOr) and "~" 126 (kTokNot). "." and ":" are absent because their meaning depends on the next
// character.
constexpr std::u16string_view kSingleCharTokens = u"!)*+,-/;\\]_}~";

bool IsBlankOrBreak(char16_t Ch) { return Ch == u' ' || Ch == u'\t' || Ch == u'\r' || Ch == u'\n'; }

bool IsAsciiDigit(char16_t Ch) { return Ch >= u'0' && Ch <= u'9'; }

// A-Z in either case, or a capital Ä, Ö, Ü.
bool StartsIdentifier(char16_t Ch) {
  const char16_t upper = Ch >= u'a' && Ch <= u'z' ? static_cast<char16_t>(Ch - 32) : Ch;
  return (upper >= u'A' && upper <= u'Z') || Ch == u'\u00C4' || Ch == u'\u00D6' || Ch == u'\u00DC';
}

// Keeps a stack of the closers still due and stops once none is left. In "(a[1])" it pushes ")"
// and "]", pops both and returns 0 with Pos at 7. On failure Pos stays on the character that
// failed, or behind the text if that ran out.
template <class Char>
int16_t SkipBalancedT(std::basic_string_view<Char> Text, int32_t& Pos, std::u16string& ErrorText, bool* TooDeep) {
  if (TooDeep != nullptr) *TooDeep = false;
  // The blank is never popped, so back() always has an element, and a size of 1 means that no
  // closer is due.
  std::vector<Char> closers{Char(' ')}; // the bottom
  const auto size = static_cast<int32_t>(Text.size());
  const auto fail = [&](Char expected) {
    ErrorText.assign(1, static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(expected)));
    return NvxErr::IncompleteExpression;
  };
  const auto push = [&](Char closer) {
    closers.push_back(closer);
    // The bottom entry is not counted: 100 open brackets pass and the 101st fails.
    return static_cast<int32_t>(closers.size()) - 1 <= kMaxBalancedDepth;
  };
  while (Pos >= 1 && Pos <= size) {
    const Char ch = Text[Pos - 1];
    if (ch == Char('\'') || ch == Char('"')) {
      const size_t close = Text.find(ch, size_t(Pos));
      if (close == std::basic_string_view<Char>::npos) return fail(ch);
      // Pos now stands on the closing quote, and the step at the end of the loop passes it.
      // Brackets between the quotes are therefore not counted.
      Pos = static_cast<int32_t>(close) + 1;
    } else if (ch == Char('(') || ch == Char('[') || ch == Char('{')) {
      const Char closer = ch == Char('(') ? Char(')') : ch == Char('[') ? Char(']') : Char('}');
      if (!push(closer)) {
        if (TooDeep != nullptr) *TooDeep = true;
        return fail(closer);
      }
    } else if (ch == Char(')') || ch == Char(']') || ch == Char('}')) {
      if (closers.size() == 1 || closers.back() != ch) return fail(closers.back());
      closers.pop_back();
    } else if (ch == Char('^')) {
      // The character after "^" belongs to it, so the bracket in "^(" opens nothing.
      ++Pos;
    }
    ++Pos;
    if (closers.size() == 1) return 0;
  }
  return fail(closers.back());
}

} // namespace

int16_t TNvxScanner::Begin(int32_t StartPosition, std::u16string_view Text) {
  Source.assign(Text);
  Position = StartPosition;
  return ScanToken();
}

int16_t TNvxScanner::Fail(int16_t Error, std::u16string Argument) {
  ErrorText = std::move(Argument);
  return static_cast<int16_t>(-Error);
}

// Whatever character stands at Pos is taken as the delimiter, so Pos must lie inside Text. The six
// characters 'a''b' give a'b and leave Pos at 7. Without a closing delimiter Pos ends behind the
// text, and the next ScanToken on that source reports kTokEnd.
int16_t TNvxScanner::ScanQuotedText(std::u16string_view Text, int32_t& Pos, std::u16string& Result) {
  Result.clear();
  const int32_t open = Pos;
  const char16_t delimiter = Text[size_t(Pos - 1)];
  const auto size = static_cast<int32_t>(Text.size());
  ++Pos;
  while (Pos <= size) {
    const char16_t ch = Text[size_t(Pos - 1)];
    ++Pos;
    if (ch != delimiter) {
      Result.push_back(ch);
    } else if (Pos <= size && Text[size_t(Pos - 1)] == delimiter) {
      Result.push_back(ch); // a doubled delimiter is one of its own
      ++Pos;
    } else {
      return 0;
    }
  }
  return Fail(NvxErr::IncompleteExpression, std::u16string(Text.substr(size_t(open - 1))));
}

// Reads the whole identifier before comparing, so "index" is not taken for "in". TokenText keeps
// the source spelling even when the word turns out to be an operator.
void TNvxScanner::ScanWord() {
  const int32_t start = Position;
  const auto size = static_cast<int32_t>(Source.size());
  while (Position <= size && NvxIsIdentCharW(Source[size_t(Position - 1)])) ++Position;
  TokenText = Source.substr(size_t(start - 1), size_t(Position - start));
  TokenKind = kTokIdentifier;
  if (TokenText.size() > kLongestWordOperator) return;
  // The operator table is in code page 1252, so the word has to be converted before the
  // comparison.
  const std::string word = NvxWideToAnsi(TokenText);
  for (const TWordOperator& entry : kWordOperators) {
    if (NvxCompareShort(word, entry.Word) == 0) {
      TokenKind = entry.Kind;
      return;
    }
  }
}

int16_t TNvxScanner::ScanToken() {
  const auto size = static_cast<int32_t>(Source.size());
  if (Position < 1) Position = 1;
  while (Position <= size && IsBlankOrBreak(Source[size_t(Position - 1)])) ++Position;
  // Set after the blanks are skipped, so it marks the token itself and, for a text or a name, its
  // opening character.
  TokenStart = Position;
  TokenText.clear();
  if (Position > size) {
    TokenKind = kTokEnd;
    return 0;
  }
  const char16_t ch = Source[size_t(Position - 1)];
  // As a 0-based subscript, Position is the character after ch. At the end of the source a zero
  // stands in, which matches none of the two-character operators.
  const char16_t next = Position < size ? Source[size_t(Position)] : u'\0';
  const auto single = [&](uint8_t Kind) {
    TokenKind = Kind;
    TokenText.assign(1, ch);
    ++Position;
    return int16_t{0};
  };
  const auto twoChars = [&](uint8_t Kind) {
    TokenKind = Kind;
    TokenText = Source.substr(size_t(Position - 1), 2);
    Position += 2;
    return int16_t{0};
  };
  if (kSingleCharTokens.find(ch) != std::u16string_view::npos) return single(static_cast<uint8_t>(ch));
  switch (ch) {
  case u'\'':
  case u'"': {
    std::u16string text;
    if (int16_t e = ScanQuotedText(Source, Position, text)) return e;
    TokenKind = kTokText;
    TokenText = std::move(text);
    return 0;
  }
  case u'#': return single(kTokNotEqual);
  case u'&': return single(kTokAnd);
  case u'(': return single(40);
  case u'=': return single(kTokEqual);
  case u'?': return single(kTokLike);
  case u'@': return single(72);
  case u'[': return single(91);
  case u'|': return single(kTokContains);
  case u'$': {
    ++Position;
    SkipBlanksW(Source, Position);
    TokenText = ReadIdentW(Source, Position, 0);
    TokenKind = kTokName;
    return 0;
  }
  case u'.':
    if (next == u'.') { // the rest of the source is a comment
      // Moving behind the end makes later calls report kTokEnd too.
      Position = size + 1;
      TokenKind = kTokEnd;
      return 0;
    }
    return single(46);
  case u':': return next == u'=' ? twoChars(kTokAssign) : single(58);
  case u'<':
    if (next == u'=') return twoChars(kTokLessEqual);
    return next == u'>' ? twoChars(kTokNotEqual) : single(kTokLess);
  case u'>':
    if (next == u'=') return twoChars(kTokGreaterEqual);
    return next == u'<' ? twoChars(kTokNotEqual) : single(kTokGreater);
  case u'^':
    if (Position >= size) return Fail(NvxErr::TextNotAllowedHere, u"^");
    TokenKind = kTokText;
    // Keeps the low five bits, which gives the control character: "^M" is 77 & 31 = 13, a carriage
    // return, and "^m" gives the same.
    TokenText.assign(1, static_cast<char16_t>(next & 31));
    Position += 2;
    return 0;
  case u'{': {
    // The first "}" ends the name, so braces do not nest. For "{ab}" at position 1, close is 3,
    // the text is "ab" and Position becomes 5.
    const size_t close = Source.find(u'}', size_t(Position));
    if (close == std::u16string::npos) return Fail(NvxErr::TextNotAllowedHere, u"<end of file>");
    TokenText = Source.substr(size_t(Position), close - size_t(Position));
    TokenKind = kTokName;
    Position = static_cast<int32_t>(close) + 2;
    return 0;
  }
  default: break;
  }
  // A sign is never part of the number, since "+" and "-" have already been returned as tokens of
  // their own.
  if (IsAsciiDigit(ch)) {
    TokenText = ScanNumberW(Source, Position);
    TokenKind = kTokNumber;
    return 0;
  }
  if (StartsIdentifier(ch)) {
    ScanWord();
    return 0;
  }
  // Position stays on the rejected character, so another call fails on it again.
  return Fail(NvxErr::TextNotAllowedHere, std::u16string(1, ch));
}

int16_t SkipBalanced(std::string_view Text, int32_t& Pos, std::u16string& ErrorText, bool* TooDeep) {
  return SkipBalancedT(Text, Pos, ErrorText, TooDeep);
}

int16_t SkipBalancedW(std::u16string_view Text, int32_t& Pos, std::u16string& ErrorText, bool* TooDeep) {
  return SkipBalancedT(Text, Pos, ErrorText, TooDeep);
}

// Clears the results of an earlier run first, so one coder can compile several texts. An error in
// the first token is already returned here.
int16_t TNvxCoderBase::BeginScan(TNvxRltnIdx Slot, int32_t StartPosition, std::u16string_view Source) {
  Code.clear();
  RltnSetClear(Relations);
  DefaultSlot = Slot;
  return Scanner.Begin(StartPosition, Source);
}
