/*
 * Takes a text through three steps: Scan cuts it into tokens, a parser turns these into fields or
 * into a postfix list of comparisons and joiners, and the code functions write and read the bytes.
 * The parsers know columns only by name while the code holds slots and column numbers, so a caller
 * must look the names up between ParseCondition and AppendComparison. RunCondition then walks the
 * code with a stack, gets column values through the caller's reader and compares them with the
 * stored literals. Writers and readers must agree byte for byte, with numbers stored low byte
 * first.
 */
#include "tests/support/FakeLanguageCode.h"

#include <algorithm>
#include <bit>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace nvxtest::fake {
namespace {

// ---------------------------------------------------------------------------
// Scanner

enum class TokenKind { End, Ident, Number, Text, Op, Comma, Minus, Plus, Colon, Other };

struct Token {
  TokenKind Kind = TokenKind::End;
  std::u16string Text;
};

// Besides ASCII letters and the underscore this takes the accented letters of Latin-1; 0xD7 and
// 0xF7 are left out because they are the multiplication and division signs.
bool IsLetter(char16_t ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || (ch >= 0xC0 && ch <= 0xFF && ch != 0xD7 && ch != 0xF7);
}
bool IsDigit(char16_t ch) { return ch >= '0' && ch <= '9'; }

std::vector<Token> Scan(std::u16string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t ch = text[i];
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n') {
      ++i;
    } else if (IsLetter(ch)) {
      size_t end = i + 1;
      while (end < text.size() && (IsLetter(text[end]) || IsDigit(text[end]))) ++end;
      tokens.push_back({TokenKind::Ident, std::u16string(text.substr(i, end - i))});
      i = end;
    } else if (IsDigit(ch)) {
      // Digits and points are taken together without counting the points, so "1.2.3" becomes one
      // Number token; the parsers refuse it later.
      size_t end = i + 1;
      while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
      tokens.push_back({TokenKind::Number, std::u16string(text.substr(i, end - i))});
      i = end;
    } else if (ch == '\'' || ch == '"') {
      std::u16string literal;
      size_t end = i + 1;
      for (;;) {
        // This result has no End token. The parsers still stay inside it, because both need a name
        // first and give up at this single Other token.
        if (end >= text.size()) return {{TokenKind::Other, u"unterminated text"}};
        if (text[end] == ch) {
          // A doubled quote adds one quote and the text goes on: 'it''s' gives it's. The other
          // kind of quote needs no doubling.
          if (end + 1 < text.size() && text[end + 1] == ch) {
            literal += ch;
            end += 2;
            continue;
          }
          break;
        }
        literal += text[end++];
      }
      tokens.push_back({TokenKind::Text, literal});
      i = end + 1;
    } else if (ch == '<' || ch == '>' || ch == '=') {
      size_t length = 1;
      // Only "<>", "<=" and ">=" are joined; "=<" gives two Op tokens and so fails in the parser.
      if (i + 1 < text.size() && ((ch == '<' && (text[i + 1] == '>' || text[i + 1] == '=')) ||
                                  (ch == '>' && text[i + 1] == '=')))
        length = 2;
      tokens.push_back({TokenKind::Op, std::u16string(text.substr(i, length))});
      i += length;
    } else {
      // The minus stays a token of its own because its meaning depends on the place: descending
      // order before a field name, a negative number after an operator.
      const TokenKind kind = ch == ',' ? TokenKind::Comma
                             : ch == '-' ? TokenKind::Minus
                             : ch == '+' ? TokenKind::Plus
                             : ch == ':' ? TokenKind::Colon
                                         : TokenKind::Other;
      tokens.push_back({kind, std::u16string(1, ch)});
      ++i;
    }
  }
  // The closing End token lets the parsers look at the next token without checking the size.
  tokens.push_back({TokenKind::End, {}});
  return tokens;
}

// Only the token is converted to upper case, so a and b must be given in upper case.
bool IsWord(const Token& token, std::u16string_view a, std::u16string_view b) {
  if (token.Kind != TokenKind::Ident) return false;
  std::u16string upper = token.Text;
  NvxUpperCaseInPlaceW(upper);
  return upper == a || upper == b;
}

// Reads "-Name:10, Ort" as Name, descending, length 10, then Ort with length 0. Without Decorated
// a sign fails the test for a name and a colon fails the test for a comma. An empty text or a
// trailing comma gives nothing, since a name must follow.
std::optional<std::vector<Field>> ParseFieldTokens(const std::vector<Token>& tokens, bool Decorated) {
  std::vector<Field> fields;
  size_t i = 0;
  for (;;) {
    Field field;
    if (Decorated && (tokens[i].Kind == TokenKind::Minus || tokens[i].Kind == TokenKind::Plus))
      field.Descending = tokens[i++].Kind == TokenKind::Minus;
    if (tokens[i].Kind != TokenKind::Ident) return std::nullopt;
    field.Name = tokens[i++].Text;
    if (Decorated && tokens[i].Kind == TokenKind::Colon) {
      // Looking one token past the colon stays in range because End comes after it at the latest.
      // A length with a point is refused here, as stoi would silently stop at the point.
      if (tokens[i + 1].Kind != TokenKind::Number || tokens[i + 1].Text.find(u'.') != std::u16string::npos)
        return std::nullopt;
      field.Length = std::stoi(NvxUtf16ToUtf8(tokens[i + 1].Text));
      i += 2;
    }
    fields.push_back(field);
    if (tokens[i].Kind == TokenKind::End) return fields;
    if (tokens[i++].Kind != TokenKind::Comma) return std::nullopt;
  }
}

std::optional<CompareOp> OpOf(std::u16string_view text) {
  if (text == u"=") return kEqual;
  if (text == u"<>") return kNotEqual;
  if (text == u"<") return kLess;
  if (text == u"<=") return kLessEqual;
  if (text == u">") return kGreater;
  if (text == u">=") return kGreaterEqual;
  return std::nullopt;
}

// Recursive descent with one method per binding level. Operands are stored before their joiner, so
// "a = 1 or b = 2 and c = 3" gives a, b, c, 'a', 'o': the "and" joins b and c first, then the "or"
// adds a.
class ConditionParser {
public:
  explicit ConditionParser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  std::optional<std::vector<ConditionItem>> Parse() {
    // Tokens left over after a complete condition make the whole text invalid, as in "a = 1 b".
    if (!ParseOr() || tokens_[pos_].Kind != TokenKind::End) return std::nullopt;
    return items_;
  }

private:
  bool ParseOr() {
    if (!ParseAnd()) return false;
    while (IsWord(tokens_[pos_], u"OR", u"ODER")) {
      ++pos_;
      if (!ParseAnd()) return false;
      items_.push_back({'o', {}});
    }
    return true;
  }

  bool ParseAnd() {
    if (!ParseComparison()) return false;
    while (IsWord(tokens_[pos_], u"AND", u"UND")) {
      ++pos_;
      if (!ParseComparison()) return false;
      items_.push_back({'a', {}});
    }
    return true;
  }

  bool ParseComparison() {
    Comparison compare;
    if (tokens_[pos_].Kind != TokenKind::Ident) return false;
    compare.Column = tokens_[pos_++].Text;
    if (tokens_[pos_].Kind != TokenKind::Op) return false;
    // OpOf knows each operator that Scan can build, so the result is used without a test.
    compare.Op = *OpOf(tokens_[pos_++].Text);
    bool negative = false;
    if (tokens_[pos_].Kind == TokenKind::Minus) {
      negative = true;
      ++pos_;
    }
    // If the text ends after the operator, this takes the End token and moves past it; the false
    // below then stops the parse before another token is read.
    const Token& literal = tokens_[pos_++];
    if (literal.Kind == TokenKind::Text && !negative) {
      compare.Literal.SetString(literal.Text);
    } else if (literal.Kind == TokenKind::Number) {
      // The sign is converted together with the digits, so the smallest 64-bit integer can be
      // read; its positive counterpart would not fit.
      const std::string digits = (negative ? "-" : "") + NvxUtf16ToUtf8(literal.Text);
      if (std::count(digits.begin(), digits.end(), '.') > 1) return false;
      if (digits.find('.') == std::string::npos)
        compare.Literal.SetInteger(std::stoll(digits));
      else
        compare.Literal.SetReal(std::stod(digits));
    } else {
      return false;
    }
    items_.push_back({0, std::move(compare)});
    return true;
  }

  // Held by reference, so the token list must outlive the parser; ParseCondition keeps it in a
  // local variable for that reason.
  const std::vector<Token>& tokens_;
  size_t pos_ = 0;
  std::vector<ConditionItem> items_;
};

} // namespace

std::optional<std::vector<Field>> ParseFieldList(std::u16string_view Text, bool Decorated) {
  return ParseFieldTokens(Scan(Text), Decorated);
}

std::optional<std::vector<ConditionItem>> ParseCondition(std::u16string_view Text) {
  const std::vector<Token> tokens = Scan(Text);
  return ConditionParser(tokens).Parse();
}

// ---------------------------------------------------------------------------
// Code

uint16_t ReadU16(std::string_view code, size_t at) {
  // The casts to uint8_t stop a signed char from spreading its sign bit into the high byte. Bytes
  // 0x2C, 0x01 give 300.
  return static_cast<uint16_t>(static_cast<uint8_t>(code[at]) | (static_cast<uint8_t>(code[at + 1]) << 8));
}

namespace {

void AppendU16(std::string& code, uint16_t value) {
  code += static_cast<char>(value & 0xFF);
  code += static_cast<char>(value >> 8);
}

// A literal: its kind byte, then a text's 16-bit length and units, or a number's 8 bytes.
void AppendLiteral(std::string& code, const TNvxVariant& literal) {
  code += static_cast<char>(literal.Kind());
  if (literal.Kind() == kNvxVarString) {
    AppendU16(code, static_cast<uint16_t>(literal.Text().size()));
    for (char16_t unit : literal.Text()) AppendU16(code, unit);
  } else {
    // For a real these must be the bits of the double, since ReadLiteral turns them back with
    // bit_cast.
    const uint64_t bits = static_cast<uint64_t>(literal.V());
    for (int i = 0; i < 8; ++i) code += static_cast<char>((bits >> (8 * i)) & 0xFF);
  }
}

// Reads a literal written by AppendLiteral at `at`; moves `at` past it.
TNvxVariant ReadLiteral(std::string_view code, size_t& at) {
  TNvxVariant value;
  const uint8_t kind = static_cast<uint8_t>(code[at++]);
  if (kind == kNvxVarString) {
    const uint16_t length = ReadU16(code, at);
    at += 2;
    std::u16string text;
    for (uint16_t i = 0; i < length; ++i, at += 2) text += static_cast<char16_t>(ReadU16(code, at));
    value.SetString(std::move(text));
    return value;
  }
  uint64_t bits = 0;
  // Each byte is widened to 64 bits before the shift, which goes up to 56 and would not fit an
  // int.
  for (int i = 0; i < 8; ++i) bits |= uint64_t{static_cast<uint8_t>(code[at + i])} << (8 * i);
  at += 8;
  if (kind == kNvxVarInteger)
    value.SetInteger(static_cast<int64_t>(bits));
  else
    value.SetReal(std::bit_cast<double>(bits));
  return value;
}

} // namespace

// Writes one item of four bytes and no separator; a list of several columns needs kItemSeparator
// between the calls.
void AppendFieldItem(std::string& code, TNvxRltnIdx slot, int16_t column) {
  code += static_cast<char>(kFieldItem);
  code += static_cast<char>(slot);
  AppendU16(code, static_cast<uint16_t>(column));
}

bool IsSingleFieldItem(std::string_view code) {
  // The length settles that there is just one item: two items with their separator take nine
  // bytes.
  return code.size() == 4 && static_cast<uint8_t>(code[0]) == kFieldItem;
}

std::optional<int> CompareValues(const TNvxVariant& a, const TNvxVariant& b) {
  const auto isNumber = [](const TNvxVariant& v) { return v.Kind() == kNvxVarInteger || v.Kind() == kNvxVarReal; };
  if (isNumber(a) && isNumber(b)) {
    // Two integers are compared as integers, so large values that differ only in the last digit
    // stay different; a mixed pair goes through floating point.
    if (a.Kind() == kNvxVarInteger && b.Kind() == kNvxVarInteger)
      return a.Integer() < b.Integer() ? -1 : a.Integer() > b.Integer() ? 1 : 0;
    const long double x = a.ToFloat();
    const long double y = b.ToFloat();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (a.Kind() == kNvxVarString && b.Kind() == kNvxVarString)
    return NvxCollateCompareW(a.Text().data(), b.Text().data(), static_cast<int32_t>(a.Text().size()),
                              static_cast<int32_t>(b.Text().size()), TNvxCollateFlags::None);
  return std::nullopt;
}

bool Holds(CompareOp op, int order) {
  switch (op) {
  case kEqual: return order == 0;
  case kNotEqual: return order != 0;
  case kLess: return order < 0;
  case kLessEqual: return order <= 0;
  case kGreater: return order > 0;
  case kGreaterEqual: return order >= 0;
  }
  return false;
}

void AppendComparison(std::string& code, const CodedComparison& compare) {
  // The leading 'c' tells RunCondition that a comparison follows. RunCondition consumes it, so
  // ReadComparison starts at the slot byte and finds the column at offset 1, the operator at 3 and
  // the literal at 4.
  code += 'c';
  code += static_cast<char>(compare.Slot);
  AppendU16(code, static_cast<uint16_t>(compare.Column));
  code += static_cast<char>(compare.Op);
  AppendLiteral(code, compare.Literal);
}

CodedComparison ReadComparison(std::string_view code, size_t& at) {
  CodedComparison compare;
  compare.Slot = static_cast<uint8_t>(code[at]);
  compare.Column = static_cast<int16_t>(ReadU16(code, at + 1));
  compare.Op = static_cast<CompareOp>(code[at + 3]);
  at += 4;
  compare.Literal = ReadLiteral(code, at);
  return compare;
}

// Code must begin with the marker, which is skipped without being compared. With comparisons
// false, true, true and joiners 'a', 'o', the stack goes from F T T to F T and then to T. There is
// no short cut: each comparison is read, so a missing record is an error even where the result is
// already settled.
std::optional<bool> RunCondition(std::string_view Code, const ColumnReader& Read, int16_t& Error,
                                 std::string& Mismatch) {
  Error = 0;
  std::vector<bool> stack;
  for (size_t at = kConditionMarker.size(); at < Code.size();) {
    const char item = Code[at++];
    if (item == 'a' || item == 'o') {
      // A joiner needs two results on the stack; the right one is removed and the left one is
      // replaced by the outcome.
      const bool right = stack.back();
      stack.pop_back();
      stack.back() = item == 'a' ? (stack.back() && right) : (stack.back() || right);
      continue;
    }
    const CodedComparison compare = ReadComparison(Code, at);
    TNvxVariant value;
    if (!Read(compare.Slot, compare.Column, value)) {
      Error = 19;
      return std::nullopt;
    }
    bool holds = false;
    // Null makes every operator false, so "column <> 5" does not hold for a null column either.
    if (!value.IsNull()) {
      const std::optional<int> order = CompareValues(value, compare.Literal);
      if (!order) {
        Mismatch = value.ToString() + " / " + compare.Literal.ToString();
        Error = 44;
        return std::nullopt;
      }
      holds = Holds(compare.Op, *order);
    }
    stack.push_back(holds);
  }
  // A marker with nothing after it leaves the stack empty and gives false with Error 0.
  return stack.size() == 1 && stack.back();
}

} // namespace nvxtest::fake
