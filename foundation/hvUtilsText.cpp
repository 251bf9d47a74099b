// Routines of hvUtils for texts: numbers, tokens, wide zero-terminated strings
// and length-prefixed strings on streams.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/Format.h"

// ---------------------------------------------------------------------------
// Numbers and small texts

int32_t hvHexToInt(std::string_view text) {
  // The digits gather in an unsigned value, and the cast at the end reads its bits as a signed
  // number: "1F" gives 31 and "FFFFFFFF" gives -1. An empty text skips the loop and gives 0, while
  // a sign, a blank or a "0x" prefix is refused.
  uint32_t value = 0;
  for (const char ch : text) {
    uint32_t digit;
    if (ch >= '0' && ch <= '9')
      digit = static_cast<uint32_t>(ch - '0');
    else if (ch >= 'a' && ch <= 'f')
      digit = static_cast<uint32_t>(ch - 'a' + 10);
    else if (ch >= 'A' && ch <= 'F')
      digit = static_cast<uint32_t>(ch - 'A' + 10);
    else
      throw platform::EConvertError(
          platform::StrFormat("'%s' is not a valid hexadecimal number", NvxAnsiToUtf8(text).c_str()));
    value = (value << 4) | digit; // digits above the eighth shift out, as 32-bit arithmetic gives
  }
  return static_cast<int32_t>(value);
}

// The value is printed with 15 decimals, cut to a fixed number of characters and freed of trailing
// zeros. 1234.5 is first "1234.500000000000000", then "1234.500000000000" and at last "1234.5".
std::string hvFloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Formatting without the C library keeps "." whatever locale the process runs in.
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
  if (error != std::errc()) return "NAN"; // cannot happen: 309 digits and 15 decimals fit
  std::string text(buffer, end);

  // Sixteen digits and the point make 17 characters, and a minus sign adds one. The cut drops the
  // digits behind it without rounding.
  const size_t keep = text[0] == '-' ? 18 : 17;
  const size_t dot = text.find('.');
  if (dot >= keep) return text.substr(0, dot); // 10^16 and more: every integer digit, no decimals
  // The point stands before the cut here, so the loop that takes off zeros stops at it at the
  // latest: 100 shrinks to "100." and then to "100".
  text.resize(std::min(keep, text.size()));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0"; // a negative value that rounds to zero
  return text;
}

namespace {

// The number in text when the whole text is one: blanks, an optional sign,
// digits with an optional "." (at least one digit), an optional exponent, blanks.
bool ParseFloat(std::string_view text, long double& value) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // The number is rebuilt in the form std::from_chars reads, which accepts neither leading blanks
  // nor a leading "+".
  std::string number;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  size_t digits = 0;
  for (; i < n && NvxIsDigit(text[i]); ++i, ++digits) number += text[i];
  if (i < n && text[i] == '.') {
    number += '.';
    for (++i; i < n && NvxIsDigit(text[i]); ++i, ++digits) number += text[i];
  }
  // Refuses an empty text, a lone sign and a lone "."; "5." and ".5" have a digit and pass.
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    number += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) number += text[i++];
    // An exponent needs a digit of its own, so "1e" and "1e+" are no numbers.
    if (i >= n || !NvxIsDigit(text[i])) return false;
    for (; i < n && NvxIsDigit(text[i]); ++i) number += text[i];
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  const char* first = number.data();
  const char* last = first + number.size();
  const auto [stop, error] = std::from_chars(first, last, value);
  // A value outside the range of long double comes back from std::from_chars as an error, and so
  // counts as no number.
  return error == std::errc() && stop == last;
}

} // namespace

long double hvStrToFloat(std::string_view text) {
  long double value = 0;
  if (!ParseFloat(text, value))
    throw platform::EConvertError(
        platform::StrFormat("%s is not a valid floating point number", NvxAnsiToUtf8(text).c_str()));
  return value;
}

// The position counts from 1, which leaves 0 for "not found": the last "a" of "banana" gives 6.
int32_t hvLastCharPos(char ch, std::string_view text) noexcept {
  const size_t found = text.rfind(ch);
  return found == std::string_view::npos ? 0 : static_cast<int32_t>(found + 1);
}

std::u16string hvRandomWord(int32_t minLen, int32_t maxLen) {
  // Each thread seeds a generator of its own at its first call, so threads share no generator
  // state.
  thread_local std::minstd_rand generator{std::random_device{}()};
  minLen = std::max(minLen, 0);
  // The length lies between minLen and maxLen, both included: 3 and 5 draw an extra of 0 to 2.
  // When maxLen is not above minLen, the word has exactly minLen letters.
  const int32_t extra = maxLen > minLen ? std::uniform_int_distribution<int32_t>(0, maxLen - minLen)(generator) : 0;
  std::u16string word(static_cast<size_t>(minLen + extra), u'a');
  std::uniform_int_distribution<int> letter(0, 25);
  for (char16_t& ch : word) ch = static_cast<char16_t>(u'a' + letter(generator));
  return word;
}

// ---------------------------------------------------------------------------
// Tokens

namespace {

// A character outside the three pairs closes itself, which lets a quote serve as both ends. 0
// stands for "no bracket" and stays 0.
template <class CharT>
CharT ClosingOf(CharT bracket) noexcept {
  switch (bracket) {
  case CharT('('): return CharT(')');
  case CharT('['): return CharT(']');
  case CharT('{'): return CharT('}');
  default: return bracket;
  }
}

template <class CharT>
bool IsBlank(CharT ch) noexcept {
  return ch == CharT(9) || ch == CharT(10) || ch == CharT(13) || ch == CharT(32);
}

// pos counts from 1 and is the scan's whole state: the caller starts at 1 and hands back what the
// last call left. "a,,b" yields "a", an empty token and "b". A separator at the very end yields no
// further token, because pos is then beyond the text.
template <class CharT>
bool NextToken(std::basic_string_view<CharT> text, CharT separator, CharT bracket, std::basic_string<CharT>& token,
               int32_t& pos) {
  const auto len = static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max() - 1));
  if (pos > len) {
    token.clear();
    return false;
  }
  pos = std::max(pos, 1);
  const auto at = [&](int32_t p) { return text[static_cast<size_t>(p - 1)]; };

  while (pos <= len && IsBlank(at(pos))) ++pos;
  // The blanks are skipped before a separator is looked for, so with a blank as the separator a
  // run of blanks counts as one.
  CharT closing = 0;
  bool inside = false;
  // The bracket has its meaning as the first character of a token; further on, the opening one is
  // plain text.
  if (pos <= len && bracket != CharT(0) && at(pos) == bracket) {
    closing = ClosingOf(bracket);
    inside = true;
    ++pos;
  }
  const int32_t start = pos;
  // Each closing character switches between inside and outside. With a quote as bracket, a doubled
  // one switches twice, so 'a'',b' stays one token and keeps both inner quotes.
  for (; pos <= len; ++pos) {
    const CharT ch = at(pos);
    if (closing != CharT(0) && ch == closing)
      inside = !inside;
    else if (!inside && ch == separator)
      break;
  }
  // In "(a,b),c" the scan stops at the comma at 6 with start 2. last goes from 5 to 4 when the ")"
  // is dropped, the token is "a,b", and pos becomes 7. Blanks go first, so that a bracket followed
  // by blanks is still found; blanks within the bracket stay.
  int32_t last = pos - 1;
  while (last >= start && IsBlank(at(last))) --last;
  if (last >= start && closing != CharT(0) && at(last) == closing) --last;
  // Just blanks, or an opening bracket that ends the text, were left. That is no token, and token
  // keeps its earlier content.
  if (start > len) return false;
  token.assign(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(std::max(last - start + 1, 0))));
  ++pos; // past the separator
  return true;
}

} // namespace

bool hvNextTokenW(std::u16string_view text, char16_t separator, char16_t bracket, std::u16string& token,
                  int32_t& pos) {
  return NextToken(text, separator, bracket, token, pos);
}

// Code page 1252 gives every byte exactly one UTF-16 unit and back, and the
// blanks and brackets keep their values, so scanning the bytes yields the same
// tokens as scanning the converted text, without converting it for each token.
bool hvNextToken(std::string_view text, char separator, char bracket, std::string& token, int32_t& pos) {
  return NextToken(text, separator, bracket, token, pos);
}

bool hvNextTokenShort(std::string_view text, char separator, char bracket, std::string& token, int32_t& pos,
                      int32_t maxLen) {
  const bool found = hvNextToken(text, separator, bracket, token, pos);
  // A maxLen outside 0 to 255 is brought to the nearer end. pos is already past the whole token,
  // so the part cut off does not turn up in the next call.
  const auto limit = static_cast<size_t>(std::clamp(maxLen, 0, 255));
  if (token.size() > limit) token.resize(limit);
  return found;
}

void hvSplitToList(std::u16string_view text, char16_t separator, char16_t bracket, std::vector<std::string>& list) {
  // The tokens are added behind what the list already holds.
  int32_t pos = 1;
  std::u16string token;
  while (hvNextTokenW(text, separator, bracket, token, pos)) list.push_back(NvxWideToAnsi(token));
}

// A separator or quote of 0 is left out. "a" and "b" with ";" and "'" give 'a';'b'; quotes inside
// a text are copied as they are, not doubled.
std::u16string hvJoinList(const std::vector<std::string>& list, char16_t separator, char16_t quote) {
  std::u16string result;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && separator != 0) result += separator;
    if (quote != 0) result += quote;
    result += NvxAnsiToWide(list[i]);
    if (quote != 0) result += quote;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Wide zero-terminated strings

size_t hvWStrLen(const char16_t* p) noexcept {
  // Null counts as an empty text, so hvWStrCopy can take a null source and just writes the closing
  // zero.
  if (p == nullptr) return 0;
  return std::char_traits<char16_t>::length(p);
}

const char16_t* hvWStrEnd(const char16_t* p) noexcept {
  if (p == nullptr) return nullptr;
  return p + hvWStrLen(p);
}

// dest needs room for the source and its closing zero, and the two must not overlap.
char16_t* hvWStrCopy(char16_t* dest, const char16_t* source) noexcept {
  const size_t n = hvWStrLen(source);
  if (n > 0) std::char_traits<char16_t>::copy(dest, source, n);
  dest[n] = 0;
  return dest;
}

// At most maxLen units of source are looked at, so a source that long needs no closing zero. dest
// needs maxLen + 1 units, since the zero comes on top.
char16_t* hvWStrLCopy(char16_t* dest, const char16_t* source, size_t maxLen) noexcept {
  size_t n = 0;
  if (source != nullptr)
    while (n < maxLen && source[n] != 0) ++n;
  if (n > 0) std::char_traits<char16_t>::copy(dest, source, n);
  dest[n] = 0;
  return dest;
}

// The length comes from the view, so a zero inside the text is copied like any other unit. Here
// too dest needs maxLen + 1 units when the source is that long.
char16_t* hvWStrPLCopy(char16_t* dest, std::u16string_view source, size_t maxLen) noexcept {
  const size_t n = std::min(maxLen, source.size());
  if (n > 0) std::char_traits<char16_t>::copy(dest, source.data(), n);
  dest[n] = 0;
  return dest;
}

std::u16string hvWStrPas(const char16_t* p) { return p == nullptr ? std::u16string() : std::u16string(p); }

void hvWStrToShortString(std::string& dest, const char16_t* source, int32_t maxLen) {
  // The limit counts units of the source and lies between 0 and 255. A null source leaves n at 0
  // and gives an empty dest.
  const auto limit = static_cast<size_t>(std::clamp(maxLen, 0, 255));
  size_t n = 0;
  if (source != nullptr)
    while (n < limit && source[n] != 0) ++n;
  dest = NvxWideToAnsi(std::u16string_view(source, n)); // never longer than its source
}

// ---------------------------------------------------------------------------
// Length-prefixed strings on streams

namespace {

// Large texts move in pieces, so that a damaged count cannot make a reader
// allocate more than the stream really holds, and no piece is too long for a
// stream's 32-bit byte count.
constexpr size_t kChunkUnits = 32768;

// Units are stored little-endian, as the host holds them.
static_assert(std::endian::native == std::endian::little, "wide texts are written by plain copies");

void WriteU16(platform::Stream& stream, uint16_t value) {
  // The low byte goes first: 0x1234 is stored as 34 12. ReadU16 puts the bytes together in the
  // same order.
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  stream.WriteBuffer(bytes, 2);
}

uint16_t ReadU16(platform::Stream& stream) {
  uint8_t bytes[2];
  stream.ReadBuffer(bytes, 2);
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void WriteI32(platform::Stream& stream, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                            static_cast<uint8_t>(u >> 24)};
  stream.WriteBuffer(bytes, 4);
}

int32_t ReadI32(platform::Stream& stream) {
  uint8_t bytes[4];
  stream.ReadBuffer(bytes, 4);
  // The bytes are widened to 32 unsigned bits before the shift, because a byte shifted by 24 as an
  // int could reach the sign bit.
  return static_cast<int32_t>(uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                              (uint32_t{bytes[3]} << 24));
}

void WriteUnits(platform::Stream& stream, std::u16string_view text) {
  // 70000 units go out as pieces of 32768, 32768 and 4464; an empty text writes nothing.
  for (size_t done = 0; done < text.size(); done += kChunkUnits) {
    const size_t n = std::min(kChunkUnits, text.size() - done);
    stream.WriteBuffer(text.data() + done, static_cast<int32_t>(n * 2));
  }
}

std::u16string ReadUnits(platform::Stream& stream, size_t count) {
  std::u16string text;
  while (text.size() < count) {
    const size_t done = text.size();
    const size_t n = std::min(kChunkUnits, count - done);
    text.resize(done + n);
    stream.ReadBuffer(text.data() + done, static_cast<int32_t>(n * 2));
  }
  return text;
}

// The callers have checked that the size fits int32_t, which the cast relies on.
void WriteBytes(platform::Stream& stream, std::string_view text) {
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

// The writers call this before they write the count, so a refused text leaves no part of itself on
// the stream.
[[noreturn]] void RaiseTooLong(size_t length, const char* unit, size_t limit) {
  throw platform::EWriteError(
      platform::StrFormat("Text of %zu %s is too long for the stream (at most %zu)", length, unit, limit));
}

void CheckFieldLength(int32_t fieldLength) {
  // The count before the field has 16 bits, which sets the upper bound. A negative length would
  // turn into a huge size in the casts that follow.
  hvPrecondition(fieldLength >= 0 && fieldLength <= 0xFFFF, "Invalid length of a fixed text field");
}

} // namespace

void hvStreamWriteAnsiStr16(platform::Stream& stream, std::string_view text) {
  if (text.size() > 0xFFFF) RaiseTooLong(text.size(), "bytes", 0xFFFF);
  WriteU16(stream, static_cast<uint16_t>(text.size()));
  WriteBytes(stream, text);
}

std::string hvStreamReadAnsiStr16(platform::Stream& stream) {
  // A 16-bit count means 65535 bytes at most, so the text is allocated in one go instead of in
  // pieces.
  std::string text(ReadU16(stream), '\0');
  if (!text.empty()) stream.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
  return text;
}

void hvStreamWriteAnsiStr32(platform::Stream& stream, std::string_view text) {
  constexpr size_t limit = std::numeric_limits<int32_t>::max();
  if (text.size() > limit) RaiseTooLong(text.size(), "bytes", limit);
  WriteI32(stream, static_cast<int32_t>(text.size()));
  WriteBytes(stream, text);
}

void hvStreamWriteWideStr16(platform::Stream& stream, std::u16string_view text) {
  if (text.size() > 0xFFFF) RaiseTooLong(text.size(), "characters", 0xFFFF);
  WriteU16(stream, static_cast<uint16_t>(text.size()));
  WriteUnits(stream, text);
}

std::u16string hvStreamReadWideStr16(platform::Stream& stream) { return ReadUnits(stream, ReadU16(stream)); }

void hvStreamWriteWideStr32(platform::Stream& stream, std::u16string_view text) {
  // The count is in UTF-16 units, not bytes. A text near the limit has about twice as many bytes
  // as an int32_t can count, which WriteUnits avoids by writing in pieces.
  constexpr size_t limit = std::numeric_limits<int32_t>::max();
  if (text.size() > limit) RaiseTooLong(text.size(), "characters", limit);
  WriteI32(stream, static_cast<int32_t>(text.size()));
  WriteUnits(stream, text);
}

std::u16string hvStreamReadWideStr32(platform::Stream& stream) {
  const int32_t count = ReadI32(stream);
  // A count of zero or below gives an empty text, and nothing more is read.
  return count <= 0 ? std::u16string() : ReadUnits(stream, static_cast<size_t>(count));
}

// The field takes 2 + 2 * fieldLength bytes whatever the text is. "ab" in a field of 5 is the
// count 2, two characters and three zeros, 12 bytes in all.
void hvStreamWriteWideStrFixed(platform::Stream& stream, std::u16string_view text, int32_t fieldLength) {
  CheckFieldLength(fieldLength);
  const auto field = static_cast<size_t>(fieldLength);
  if (text.size() > field) RaiseTooLong(text.size(), "characters", field);
  WriteU16(stream, static_cast<uint16_t>(text.size()));
  WriteUnits(stream, text);
  WriteUnits(stream, std::u16string(field - text.size(), u'\0'));
}

std::u16string hvStreamReadWideStrFixed(platform::Stream& stream, int32_t fieldLength) {
  CheckFieldLength(fieldLength);
  const uint16_t count = ReadU16(stream);
  // This must come before the reads: with a larger count, fieldLength - count would be negative
  // and become a huge size for the padding.
  if (count > fieldLength)
    throw platform::EReadError(platform::StrFormat(
        "Damaged text field: %u characters in a field of %d", static_cast<unsigned>(count), fieldLength));
  std::u16string text = ReadUnits(stream, count);
  ReadUnits(stream, static_cast<size_t>(fieldLength - count)); // the padding, read so that a short stream fails
  return text;
}
