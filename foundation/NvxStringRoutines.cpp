// Text, number and file-name routines of NvxString.h.


#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxFormatInteger.h"
#include "foundation/NvxFormatNumber.h"
#include "foundation/NvxPlatformPath.h"
#include "foundation/NvxShortString.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"
#include "platform/File.h"
#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/Format.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"

namespace {

// Text positions in the int32_t interfaces here count from 1, so that 0 can mean "not found".
// Adding 1 to the 0-based index keeps the two apart: a hit on the first character gives 1.
int32_t Pos32(size_t zeroBased) { return static_cast<int32_t>(zeroBased + 1); }

// 0-based start index of a 1-based position From (below 1 counts as 1).
size_t StartIndex(int32_t from) { return from > 1 ? static_cast<size_t>(from) - 1 : 0; }

// ---------------------------------------------------------------------------
// Wildcards

// Iterative match with backtracking to the last AnyString only: an earlier
// AnyString never needs to take more text once a later one has been reached,
// so the work is bounded by text length times pattern length. At the end of the
// text the result is final: the pattern stretch after the last AnyString takes
// exactly one character per step, so starting it later cannot leave an
// acceptable rest.
//
// text(i) and pattern(i) give UTF-16 units; fold(u) the unit compared (the
// upper-case form when case is ignored).
template <typename TextAt, typename PatternAt, typename Fold>
bool MatchWildcard(size_t n, TextAt text, size_t m, PatternAt pattern, size_t t, size_t p,
                   const TNvxWildcardOptions& o, Fold fold) {
  // An empty pattern accepts whatever text it is given, without a look at the start positions.
  if (m == 0) return true;
  constexpr size_t kNone = static_cast<size_t>(-1);
  // These two hold the one point to go back to: the pattern index of the last AnyString and the
  // text index from which the pattern after it was last tried. With "*" as AnyString, "*ab" on
  // "abab" first matches "ab" at 0, has text left over, fails at 1 and succeeds at 2.
  size_t starPattern = kNone, starText = 0;
  for (;;) {
    // At the end of the text, the pattern must be used up or have just a single AnyString left,
    // which may stand for nothing. Since t may start beyond the text, this check has to come
    // before text(t) is read.
    if (t >= n) return p >= m || (p == m - 1 && o.AnyString != 0 && pattern(p) == o.AnyString);
    // Stays false when the pattern is used up but text remains, so that this case also goes back
    // to the last AnyString.
    bool matched = false;
    size_t nextPattern = p + 1;
    if (p < m) {
      const char16_t pc = pattern(p);
      // The escape is tested before the wildcards, so an escaped AnyString or AnyChar is compared
      // as a plain character. It uses two pattern units for one text unit. An Escape, AnyString or
      // AnyChar of 0 switches that function off, and an escape at the very end of the pattern
      // matches nothing.
      if (o.Escape != 0 && pc == o.Escape) {
        matched = p + 1 < m && fold(pattern(p + 1)) == fold(text(t));
        nextPattern = p + 2;
      } else if (o.AnyString != 0 && pc == o.AnyString) {
        // An AnyString at the end of the pattern takes whatever text is left, so the scan can stop
        // here.
        if (p == m - 1) return true;
        // The AnyString first takes no text: only p moves on, and t stays for the next pattern
        // unit. A newer AnyString replaces the older point of return.
        starPattern = p;
        starText = t;
        ++p;
        continue;
      } else if (o.AnyChar != 0 && pc == o.AnyChar) {
        matched = true;
      } else {
        matched = fold(pc) == fold(text(t));
      }
    }
    if (matched) {
      p = nextPattern;
      ++t;
      continue;
    }
    // Let the last AnyString take one more character (never past the text's last one).
    if (starPattern == kNone || ++starText >= n) return false;
    // Restart the pattern stretch behind the AnyString one text unit later than the last time.
    t = starText;
    p = starPattern + 1;
  }
}

using WideTable = std::array<char16_t, 256>;

// Upper case of the units below 256 (NvxUpCaseW), for folding without calls.
const WideTable& UpperBelow256() {
  // Built once on first use; the language makes this initialisation of a local static thread-safe.
  // Later calls only hand out the finished table.
  static const WideTable table = [] {
    WideTable t{};
    for (unsigned c = 0; c < 256; ++c) t[c] = NvxUpCaseW(static_cast<char16_t>(c));
    return t;
  }();
  return table;
}

// UTF-16 of each code page 1252 byte.
const WideTable& AnsiToWide() {
  // Indexed by the unsigned byte value, so callers must convert a char to uint8_t first; a
  // negative char would otherwise index far outside the table.
  static const WideTable table = [] {
    WideTable t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = NvxCodePageToUtf16Char(static_cast<uint8_t>(b), TNvxCodePage::Ansi1252);
    return t;
  }();
  return table;
}

// ---------------------------------------------------------------------------
// Counted wide strings: the count word and the units are read and written as
// ThvMemory reads and writes record buffers (little-endian, unaligned).

constexpr int32_t kCountBytes = 2;

// Unit i, counted from 0, lies behind the two-byte count: unit 0 at byte 2, unit 3 at byte 8. The
// index is not checked against the count, so the caller has to stay below it.
char16_t CountedUnit(const uint8_t* counted, size_t i) {
  return ThvMemory::ReadWord(counted, kCountBytes + 2 * static_cast<int32_t>(i));
}

// The count word has 16 bits and the cast drops anything above them. Callers therefore pass a
// count that is limited to 65535 or was read from another count word.
void StoreCount(uint8_t* counted, size_t count) { ThvMemory::WriteWord(counted, 0, static_cast<uint16_t>(count)); }

// Copies Count UTF-16 units (the ranges may overlap); nothing for none.
void CopyUnits(const void* from, int32_t fromOffset, void* to, int32_t toOffset, size_t count) {
  // Skipping the call for zero units lets callers pass a null pointer for an empty text. The
  // largest count, 65535 units, makes 131070 bytes and fits the int32_t size.
  if (count > 0) ThvMemory::CopyBytes(from, fromOffset, static_cast<int32_t>(2 * count), to, toOffset);
}

// The units that may be stored: at most N, at most what the text has and at most 65535, the
// highest value of the count word. A negative N gives 0.
size_t ClampCount(size_t length, int32_t n) {
  size_t count = std::min<size_t>(length, 65535);
  return n < 0 ? 0 : std::min(count, static_cast<size_t>(n));
}

// ---------------------------------------------------------------------------
// Number texts (locale-independent)

// Room for any fixed-point text of a double with Decimals decimals.
constexpr size_t FixedRoom(int32_t decimals) { return static_cast<size_t>(330 + decimals); }

// The fixed-point text of FixedChars for a value that, scaled by 10^decimals
// (0 to 19), stays below 2^63 and whose binary point lies at most 120 bits
// to the left: the value's exact digits rounded ties to even, as
// std::to_chars rounds them, worked out in 128-bit integers instead of its
// general algorithm. False, with nothing written, for any other value.
bool ScaledFixedChars(double value, int32_t decimals, char* out, size_t& length) noexcept {
  static constexpr uint64_t kPowers[] = {1ull,
                                         10ull,
                                         100ull,
                                         1000ull,
                                         10000ull,
                                         100000ull,
                                         1000000ull,
                                         10000000ull,
                                         100000000ull,
                                         1000000000ull,
                                         10000000000ull,
                                         100000000000ull,
                                         1000000000000ull,
                                         10000000000000ull,
                                         100000000000000ull,
                                         1000000000000000ull,
                                         10000000000000000ull,
                                         100000000000000000ull,
                                         1000000000000000000ull,
                                         10000000000000000000ull};
  // Powers of ten up to 10^19 fit into 64 bits, so more decimals are left to the general routine.
  if (decimals < 0 || decimals >= static_cast<int32_t>(std::size(kPowers))) return false;
  uint64_t bits = 0;
  // The bits of the double are taken apart directly: 1 sign bit, 11 exponent bits, 52 mantissa
  // bits. memcpy is the way to read them without breaking the aliasing rules.
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const auto biased = static_cast<int32_t>((bits >> 52) & 0x7FF);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  // value = mantissa * 2^-shift
  int32_t shift = 0;
  // The exponent field with all bits set marks infinity and NaN, which have no digits.
  if (biased == 0x7FF) return false;
  // A zero exponent field means zero or a subnormal. Zero goes on with mantissa 0 and shift 0, and
  // keeps its sign, so -0.0 gives "-0".
  if (biased == 0) {
    if (mantissa != 0) return false; // subnormal
  } else {
    // Normal numbers have a leading 1 bit that is not stored. The exponent bias 1023 plus the 52
    // mantissa bits gives 1075: for 1.0 the field is 1023, so shift is 52 and the mantissa is
    // 2^52.
    mantissa |= uint64_t{1} << 52;
    shift = 1075 - biased;
  }
  // A negative shift means a value of 2^53 or more, and a shift above 120 a very small one. Within
  // these limits the shifts below stay inside 128 bits.
  if (shift < 0 || shift > 120) return false;
  __extension__ typedef unsigned __int128 TWide;
  const uint64_t power = kPowers[decimals];
  const TWide scaled = TWide{mantissa} * power; // below 2^117
  TWide rounded = scaled >> shift;
  if (shift > 0) {
    // The bits shifted out decide the rounding, and an exact half goes to the even neighbour. With
    // 2 decimals, 0.125 scales to 12.5 and stays 12, giving "0.12"; 0.375 scales to 37.5 and
    // becomes 38, giving "0.38".
    const TWide rest = scaled - (rounded << shift);
    const TWide half = TWide{1} << (shift - 1);
    if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
  }
  // The split below works in 64 bits, so larger results are refused. Nothing has been written to
  // out yet, which leaves the caller free to use its general way.
  if (rounded >= (TWide{1} << 63)) return false;
  const auto whole = static_cast<uint64_t>(rounded) / power;
  uint64_t part = static_cast<uint64_t>(rounded) % power;
  char* at = out;
  if (negative) *at++ = '-';
  // A whole part below 2^63 has at most 19 digits, so 20 bytes are enough and the result needs no
  // error check.
  at = std::to_chars(at, at + 20, whole).ptr;
  if (decimals > 0) {
    *at = '.';
    // The decimals are written from the last to the first, which fills in leading zeros: part 5
    // with 3 decimals gives "005". at[0] is the point, so the digits occupy at[1] to at[decimals].
    for (int32_t digit = decimals; digit > 0; --digit, part /= 10) at[digit] = static_cast<char>('0' + part % 10);
    at += decimals + 1;
  }
  length = static_cast<size_t>(at - out);
  return true;
}

// Fixed-point text with the given decimals (0 to 1100) into Out, which has
// FixedRoom(decimals) bytes; "NAN", "INF", "-INF" for the rest. Returns its length.
size_t FixedChars(double value, int32_t decimals, char* out) noexcept {
  if (!std::isfinite(value)) {
    const std::string_view special = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    std::memcpy(out, special.data(), special.size());
    return special.size();
  }
  // The quick integer way comes first and std::to_chars takes the values it refuses. Both round
  // the exact value with ties to even, so the text does not depend on which one was used.
  if (size_t length = 0; ScaledFixedChars(value, decimals, out, length)) return length;
  // The error code is not looked at because FixedRoom covers the longest result: a sign, 309
  // digits, the point and the decimals.
  const auto r = std::to_chars(out, out + FixedRoom(decimals), value, std::chars_format::fixed, decimals);
  return static_cast<size_t>(r.ptr - out);
}

// Takes the full room for the worst case first, then cuts the string to the length actually
// written.
std::string FixedText(double value, int32_t decimals) {
  decimals = std::clamp(decimals, 0, 1100); // past any digit a double has
  std::string text(FixedRoom(decimals), '\0');
  text.resize(FixedChars(value, decimals, text.data()));
  return text;
}

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A double from a text already checked to be [-] digits [. digits] [e [sign] digits].
bool ParseCheckedFloat(std::string_view text, double& value, int64_t decimalExponent) {
  // std::from_chars leaves value alone when the number is out of range and does not say in which
  // direction. The caller's rough exponent settles it: 1e400 comes with 401 and fails as overflow,
  // 1e-400 comes with -399 and becomes a zero with the sign of the text.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return true;
  if (r.ec != std::errc::result_out_of_range) return false;
  if (decimalExponent >= 0) return false; // overflow
  value = text.front() == '-' ? -0.0 : 0.0; // underflow
  return true;
}

// ---------------------------------------------------------------------------
// Files

std::string PlatformPath(std::string_view enginePath) { return NvxPlatformPath(enginePath); }


// 0-based index of the first character of the file name: behind the last slash, backslash or drive
// colon, or 0 when there is none. "C:\dir\a.txt" gives 7.
size_t DirEnd(std::string_view path) {
  const size_t i = path.find_last_of("\\/:");
  return i == std::string_view::npos ? 0 : i + 1;
}

// An empty directory stays empty, so that a name appended to it does not turn into a path from the
// root. The added separator follows the style of the text: "a\b" gets a backslash, while "dir" and
// paths with a slash in them get a slash.
std::string WithSeparator(std::string_view dir) {
  std::string result(dir);
  if (result.empty() || result.back() == '/' || result.back() == '\\') return result;
  const bool backslashesOnly = result.find('\\') != std::string::npos && result.find('/') == std::string::npos;
  result += backslashesOnly ? '\\' : '/';
  return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Wildcards and literals

bool NvxMatchWildcardStep(std::u16string_view Text, int32_t TextPos, std::u16string_view Pattern,
                          int32_t PatternPos, const TNvxWildcardOptions& Options) {
  const auto text = [&](size_t i) { return Text[i]; };
  const auto pattern = [&](size_t i) { return Pattern[i]; };
  // Both positions count from 1 and are turned into 0-based indexes. A text position behind the
  // end is allowed and is treated as the end of the text.
  const size_t t = StartIndex(TextPos), p = StartIndex(PatternPos);
  if (Options.CaseSensitive)
    return MatchWildcard(Text.size(), text, Pattern.size(), pattern, t, p, Options, [](char16_t c) { return c; });
  // Without case, units below 256 are folded through the table; units from 256 up are compared as
  // they are.
  const WideTable& upper = UpperBelow256();
  return MatchWildcard(Text.size(), text, Pattern.size(), pattern, t, p, Options,
                       [&upper](char16_t c) { return c < 256 ? upper[c] : c; });
}

bool NvxMatchWildcardW(std::u16string_view Text, std::u16string_view Pattern, bool CaseSensitive, char16_t Escape,
                       char16_t AnyString, char16_t AnyChar) {
  return NvxMatchWildcardStep(Text, 1, Pattern, 1, TNvxWildcardOptions{CaseSensitive, Escape, AnyString, AnyChar});
}

// Both byte strings are read through the table as UTF-16 units, one per byte, so the matcher
// shared with the wide routines works on them without converted copies.
bool NvxMatchWildcard(std::string_view Text, std::string_view Pattern) {
  const WideTable& wide = AnsiToWide();
  const WideTable& upper = UpperBelow256();
  const auto text = [&](size_t i) { return wide[static_cast<uint8_t>(Text[i])]; };
  const auto pattern = [&](size_t i) { return wide[static_cast<uint8_t>(Pattern[i])]; };
  return MatchWildcard(Text.size(), text, Pattern.size(), pattern, 0, 0, TNvxWildcardOptions{},
                       [&upper](char16_t c) { return c < 256 ? upper[c] : c; });
}

// Writes the text as quoted pieces joined by "+", each piece quoted with the kind of quote it does
// not contain. For a'b"c the first piece ends before the double quote, and the result is
// "a'b"+'"c'. An empty text gives two single quotes.
std::u16string NvxQuoteLiteralW(std::u16string_view Text) {
  if (Text.empty()) return u"''";
  std::u16string result;
  // A piece without any quote in it has kind 0 and is put in single quotes.
  const auto closePiece = [&](std::u16string_view piece, char16_t kind) {
    const char16_t quote = kind == u'\'' ? u'"' : u'\'';
    if (!result.empty()) result += u'+';
    result += quote;
    result += piece;
    result += quote;
  };
  size_t start = 0;
  char16_t kind = 0; // the quote character the current piece holds, 0 for none yet
  for (size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c != u'\'' && c != u'"') continue;
    if (kind == 0) {
      kind = c;
    } else if (c != kind) {
      // The other kind of quote ends the piece just before it and becomes the first character of
      // the next one. No character is lost or doubled.
      closePiece(Text.substr(start, i - start), kind);
      start = i;
      kind = c;
    }
  }
  closePiece(Text.substr(start), kind);
  return result;
}

// ---------------------------------------------------------------------------
// Printable width and filling

int32_t NvxCountPrintable(std::string_view Text) noexcept {
  return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), NvxIsPrintable));
}

// Counts UTF-16 units from 32 up, so a character made of a surrogate pair counts as two.
int32_t NvxCountPrintableW(std::u16string_view Text) noexcept {
  return static_cast<int32_t>(std::count_if(Text.begin(), Text.end(), [](char16_t c) { return c > 31; }));
}

// Takes characters off the end until at most N printable ones remain, and returns how many there
// are. Non-printable characters are removed on the way but do not lower the count; those directly
// behind the last kept printable one stay. A negative N empties the text and returns 0.
int32_t NvxCutToPrintableWidth(std::string& Text, int32_t N) {
  int32_t count = NvxCountPrintable(Text);
  while (count > N && !Text.empty()) {
    if (NvxIsPrintable(Text.back())) --count;
    Text.pop_back();
  }
  return count;
}

namespace {

// Fill characters to add so that N printable characters show, within 255 characters.
size_t ShortPadCount(const std::string& text, int32_t printable, int32_t n, char fill) {
  // Room left up to the short-string limit. The size is compared first because the unsigned
  // subtraction would wrap for a longer text.
  const size_t room = text.size() < kShortStringMax ? kShortStringMax - text.size() : 0;
  if (!NvxIsPrintable(fill)) return printable < n ? room : 0; // never shows: stops at the limit
  return printable < n ? std::min(room, static_cast<size_t>(n - printable)) : 0;
}

} // namespace

// N counts printable characters, not bytes, so a text with control characters may end up longer
// than N. A text that is too wide is cut first and then needs no filling.
void NvxPadRightShort(std::string& Text, int32_t N, char Fill) {
  const int32_t printable = NvxCutToPrintableWidth(Text, N);
  Text.append(ShortPadCount(Text, printable, N, Fill), Fill);
}

void NvxPadLeftShort(std::string& Text, int32_t N, char Fill) {
  // Here too the cut is made at the right end; only the filling goes to the left.
  const int32_t printable = NvxCutToPrintableWidth(Text, N);
  Text.insert(0, ShortPadCount(Text, printable, N, Fill), Fill);
}

namespace {

// A single resize does both jobs: it cuts a longer text at the end and fills a shorter one. A
// negative width counts as 0 and empties the text.
template <typename S, typename C>
void PadRight(S& text, int32_t n, C fill) {
  const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
  text.resize(width, fill);
}

// Fills in front, but cuts a longer text at its end, so "12345" with width 3 becomes "123" and not
// "345".
template <typename S, typename C>
void PadLeft(S& text, int32_t n, C fill) {
  const size_t width = n > 0 ? static_cast<size_t>(n) : 0;
  if (text.size() > width)
    text.resize(width);
  else
    text.insert(0, width - text.size(), fill);
}

} // namespace

void NvxPadRight(std::string& Text, int32_t N, char Fill) { PadRight(Text, N, Fill); }
void NvxPadRightW(std::u16string& Text, int32_t N, char16_t Fill) { PadRight(Text, N, Fill); }
void NvxPadLeft(std::string& Text, int32_t N, char Fill) { PadLeft(Text, N, Fill); }
void NvxPadLeftW(std::u16string& Text, int32_t N, char16_t Fill) { PadLeft(Text, N, Fill); }

// The blanks go behind the number: 42 with width 5 gives "42" and three blanks. A number wider
// than Width is kept whole, and Width is limited to the short-string length.
std::string NvxIntToStrWidth(int16_t Value, int32_t Width) {
  std::string text = std::to_string(Value);
  const size_t width = static_cast<size_t>(std::clamp<int32_t>(Width, 0, kShortStringMax));
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// ---------------------------------------------------------------------------
// Searching and counting

namespace {

// Searches from the 1-based position on, including that position. In "a.b.c" a search for the
// point from 3 gives 4. A start behind the end gives 0, as does a character that is not there.
template <typename SV, typename C>
int32_t CharPosFrom(C ch, SV text, int32_t from) {
  const size_t start = StartIndex(from);
  if (start >= text.size()) return 0;
  const size_t i = text.find(ch, start);
  return i == SV::npos ? 0 : Pos32(i);
}

} // namespace

int32_t NvxCharPosFrom(char Ch, std::string_view Text, int32_t From) noexcept {
  return CharPosFrom(Ch, Text, From);
}

int32_t NvxCharPosFromW(char16_t Ch, std::u16string_view Text, int32_t From) noexcept {
  return CharPosFrom(Ch, Text, From);
}

// Gives the position one behind the text when the character is missing, so the part in front of
// the result is then the whole text: "abc" without a hit gives 4. This also holds when From itself
// lies further back than that.
int32_t NvxCharPosOrEnd(char Ch, std::string_view Text, int32_t From) noexcept {
  const int32_t pos = CharPosFrom(Ch, Text, From);
  return pos != 0 ? pos : Pos32(Text.size());
}

int32_t NvxCharPosOrEndW(char16_t Ch, std::u16string_view Text, int32_t From) noexcept {
  const int32_t pos = CharPosFrom(Ch, Text, From);
  return pos != 0 ? pos : Pos32(Text.size());
}

int32_t NvxDotPosFrom(std::string_view Text, int32_t From) noexcept { return NvxCharPosFrom('.', Text, From); }

int32_t NvxPosEx(std::string_view Sub, std::string_view Text, int32_t Offset) noexcept {
  const size_t start = StartIndex(Offset);
  // An empty Sub is sorted out here because find would report it as found at the start position.
  if (Sub.empty() || start >= Text.size()) return 0;
  const size_t i = Text.find(Sub, start);
  return i == std::string_view::npos ? 0 : Pos32(i);
}

int32_t NvxCountChar(char Ch, std::string_view Text) noexcept {
  return static_cast<int32_t>(std::count(Text.begin(), Text.end(), Ch));
}

// ---------------------------------------------------------------------------
// Changing texts

namespace {

template <typename S, typename C>
void TrimLeading(S& text, C ch) {
  // A text made up of Ch alone has no first other character; npos then stands for removing
  // everything.
  const size_t first = text.find_first_not_of(ch);
  text.erase(0, first == S::npos ? text.size() : first);
}

template <typename S, typename C>
void TrimTrailing(S& text, C ch) {
  // npos means that nothing but Ch is there, or that the text is empty, and the result is empty in
  // both cases.
  const size_t last = text.find_last_not_of(ch);
  text.resize(last == S::npos ? 0 : last + 1);
}

// Exchanges the parts before and after the first caret: "ab^cde" becomes "cde^ab". Later carets
// belong to the second part, so "a^b^c" becomes "b^c^a". A text without a caret stays as it is.
// The length does not change, which NvxSwapCaretPartsCounted relies on.
template <typename S>
void SwapCaretParts(S& text) {
  const size_t caret = text.find(typename S::value_type('^'));
  if (caret == S::npos) return;
  S swapped = text.substr(caret + 1);
  swapped += typename S::value_type('^');
  swapped.append(text, 0, caret);
  text = std::move(swapped);
}

} // namespace

void NvxTrimLeadingShort(std::string& Text, char Ch) { TrimLeading(Text, Ch); }
void NvxTrimLeadingW(std::u16string& Text, char16_t Ch) { TrimLeading(Text, Ch); }
void NvxTrimTrailingShort(std::string& Text, char Ch) { TrimTrailing(Text, Ch); }
void NvxTrimTrailing(std::string& Text, char Ch) { TrimTrailing(Text, Ch); }
void NvxTrimTrailingW(std::u16string& Text, char16_t Ch) { TrimTrailing(Text, Ch); }

void NvxReplaceCharShort(std::string& Text, char Old, char New) noexcept { NvxReplaceChar(Text, Old, New); }
void NvxReplaceChar(std::string& Text, char Old, char New) noexcept {
  std::replace(Text.begin(), Text.end(), Old, New);
}
void NvxReplaceCharW(std::u16string& Text, char16_t Old, char16_t New) noexcept {
  std::replace(Text.begin(), Text.end(), Old, New);
}

void NvxReplaceAllW(std::u16string& Text, std::u16string_view Old, std::u16string_view New) {
  // An empty Old would be found again at the same place each time, and the loop below would not
  // end.
  if (Old.empty()) return;
  size_t found = Text.find(Old);
  if (found == std::u16string::npos) return;
  // The result grows in a separate string and the search runs on the unchanged text. Inserted text
  // is therefore not searched again, so replacing "a" by "aa" ends normally. Hits do not overlap:
  // "aaa" with "aa" replaced by "b" gives "ba".
  std::u16string result;
  size_t from = 0;
  for (; found != std::u16string::npos; found = Text.find(Old, from)) {
    result.append(Text, from, found - from);
    result += New;
    from = found + Old.size();
  }
  result.append(Text, from);
  Text = std::move(result);
}

// The limit applies after the exchange, so what gets lost is the end of the former first part:
// "ab^cde" with MaxLen 4 gives "cde^".
void NvxSwapCaretPartsShort(std::string& Text, int32_t MaxLen) {
  SwapCaretParts(Text);
  const size_t limit = static_cast<size_t>(std::clamp<int32_t>(MaxLen, 0, kShortStringMax));
  if (Text.size() > limit) Text.resize(limit);
}

void NvxSwapCaretParts(std::string& Text) { SwapCaretParts(Text); }
void NvxSwapCaretPartsW(std::u16string& Text) { SwapCaretParts(Text); }

void NvxSwapCaretPartsCounted(uint8_t* Counted) {
  if (Counted == nullptr) return;
  std::u16string text = NvxCountedToWide(Counted);
  SwapCaretParts(text); // same length
  // Only the units go back into the buffer; the count word in front of them is still right.
  CopyUnits(text.data(), 0, Counted, kCountBytes, text.size());
}

// From and To are 1-based and both included: 2 to 4 of "abcdef" gives "bcd". To is limited to the
// text and the result to the short-string length. An empty or reversed range gives a pointer to an
// empty string, not a null pointer.
PNvxShortStr NvxNewSubStr(std::string_view Text, int32_t From, int32_t To) {
  const size_t first = StartIndex(From);
  const size_t last = To < 1 ? 0 : std::min(static_cast<size_t>(To), Text.size()); // 1-based, inclusive
  auto result = std::make_unique<std::string>();
  if (first < last) *result = Text.substr(first, std::min(last - first, kShortStringMax));
  return result;
}

void NvxNewStr(std::string_view Text, PNvxShortStr& Result) {
  // The new string is complete before the assignment frees the old one, so Text may point into the
  // string that Result held.
  Result = std::make_unique<std::string>(Text.substr(0, kShortStringMax));
}

void NvxDisposeStr(PNvxShortStr& Str) noexcept { Str.reset(); }

// ---------------------------------------------------------------------------
// Counted wide strings

uint16_t NvxCountedLength(const uint8_t* Counted) noexcept { return Counted ? ThvMemory::ReadWord(Counted, 0) : 0; }

// A null pointer counts as length 0 and gives an empty string.
std::u16string NvxCountedToWide(const uint8_t* Counted) {
  const size_t count = NvxCountedLength(Counted);
  std::u16string text(count, u'\0');
  CopyUnits(Counted, kCountBytes, text.data(), 0, count);
  return text;
}

// Buffer needs two bytes plus two for each unit stored. The count is written before the units are
// read, so Text must not lie in the first two bytes of Buffer.
uint8_t* NvxWideToCounted(uint8_t* Buffer, std::u16string_view Text, int32_t N) noexcept {
  const size_t count = ClampCount(Text.size(), N);
  StoreCount(Buffer, count);
  CopyUnits(Text.data(), 0, Buffer, kCountBytes, count);
  return Buffer;
}

void NvxCountedCopy(uint8_t* Dest, const uint8_t* Src) noexcept {
  const size_t count = NvxCountedLength(Src);
  // The units are moved before the count is stored. With overlapping buffers, writing the count
  // first could destroy units of Src that are still to be copied. A null Src makes Dest an empty
  // string.
  CopyUnits(Src, kCountBytes, Dest, kCountBytes, count);
  StoreCount(Dest, count);
}

void NvxCountedLCopy(uint8_t* Dest, const uint8_t* Src, int32_t N) noexcept {
  const size_t count = ClampCount(NvxCountedLength(Src), N);
  CopyUnits(Src, kCountBytes, Dest, kCountBytes, count);
  StoreCount(Dest, count);
}

// Copies up to the terminating zero, but looks at no more than N units, so a text that fills N
// units needs no terminator. A null Text stores an empty string.
void NvxPWideCharToCounted(uint8_t* Dest, const char16_t* Text, int32_t N) noexcept {
  const size_t limit = ClampCount(65535, N);
  size_t count = 0;
  if (Text != nullptr)
    while (count < limit && Text[count] != 0) ++count;
  StoreCount(Dest, count);
  CopyUnits(Text, 0, Dest, kCountBytes, count);
}

// N does not include the terminator: Dest must have room for N + 1 units, and the closing zero is
// written even when nothing is copied.
void NvxCountedToPWideChar(char16_t* Dest, const uint8_t* Src, int32_t N) noexcept {
  const size_t count = ClampCount(NvxCountedLength(Src), N);
  CopyUnits(Src, kCountBytes, Dest, 0, count);
  Dest[count] = 0;
}

// Compares the units exactly, with no case folding, and returns the 1-based position, or 0 for
// none or for a null pointer.
int32_t NvxCountedCharPos(char16_t Ch, const uint8_t* Counted) noexcept {
  const size_t count = NvxCountedLength(Counted);
  for (size_t i = 0; i < count; ++i)
    if (CountedUnit(Counted, i) == Ch) return Pos32(i);
  return 0;
}

// ---------------------------------------------------------------------------
// Numbers

int32_t NvxValInt64W(std::u16string_view Text, int64_t& Value) noexcept {
  // Returns 0 for success and -1 for failure, and sets Value only on success. One sign and then
  // digits are accepted; blanks, an empty text or a sign alone fail.
  size_t i = 0;
  const bool negative = !Text.empty() && Text[0] == u'-';
  if (!Text.empty() && (Text[0] == u'-' || Text[0] == u'+')) i = 1;
  if (i == Text.size()) return -1;
  // Accumulate negatively: the range of int64 reaches one further below zero.
  int64_t value = 0;
  for (; i < Text.size(); ++i) {
    if (!IsAsciiDigit(Text[i])) return -1;
    const int digit = Text[i] - u'0';
    // Checks before the multiplication that value * 10 - digit stays in range, since signed
    // overflow is undefined. After 922337203685477580 a digit 8 still passes and gives the lowest
    // int64_t, while a 9 fails.
    if (value < (INT64_MIN + digit) / 10) return -1;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest int64_t has no positive counterpart, so 9223372036854775808 without a minus sign
    // is out of range.
    if (value == INT64_MIN) return -1;
    value = -value;
  }
  Value = value;
  return 0;
}

int32_t NvxValFloatW(std::u16string_view Text, double& Value) noexcept {
  // Check the syntax and gather the ASCII text (without a "+"; a digit string
  // "from_chars" takes) and the rough decimal exponent for over/underflow.
  char buffer[512];
  // Each unit of the text adds at most one character to the buffer, so this length check covers
  // all the writes below.
  if (Text.empty() || Text.size() >= sizeof buffer) return -1;
  size_t n = 0, i = 0;
  if (Text[0] == u'-' || Text[0] == u'+') {
    if (Text[0] == u'-') buffer[n++] = '-';
    i = 1;
  }
  // "123.4" gives 3 and "0.001" gives -2. The value only has to tell very large from very small,
  // as it is used when the conversion reports a number out of range.
  int64_t leadingExponent = 0; // position of the first significant digit relative to the point
  bool significant = false;
  size_t mantissaDigits = 0;
  for (; i < Text.size() && IsAsciiDigit(Text[i]); ++i, ++mantissaDigits) {
    if (Text[i] != u'0') significant = true;
    if (significant) ++leadingExponent;
    buffer[n++] = static_cast<char>(Text[i]);
  }
  if (i < Text.size() && Text[i] == u'.') {
    buffer[n++] = '.';
    for (++i; i < Text.size() && IsAsciiDigit(Text[i]); ++i, ++mantissaDigits) {
      // Each zero between the point and the first other digit moves the number one decimal place
      // down.
      if (!significant) {
        if (Text[i] != u'0') significant = true;
        else --leadingExponent;
      }
      buffer[n++] = static_cast<char>(Text[i]);
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" pass, "." alone does
  // not.
  if (mantissaDigits == 0) return -1;
  int64_t exponent = 0;
  if (i < Text.size() && (Text[i] == u'e' || Text[i] == u'E')) {
    buffer[n++] = 'e';
    ++i;
    bool negativeExponent = false;
    if (i < Text.size() && (Text[i] == u'-' || Text[i] == u'+')) {
      negativeExponent = Text[i] == u'-';
      if (negativeExponent) buffer[n++] = '-';
      ++i;
    }
    if (i == Text.size()) return -1;
    for (; i < Text.size() && IsAsciiDigit(Text[i]); ++i) {
      // The counted exponent stops growing once it has reached 100000, so a long row of digits
      // cannot overflow it. The buffer still receives each digit.
      if (exponent < 100000) exponent = exponent * 10 + (Text[i] - u'0');
      buffer[n++] = static_cast<char>(Text[i]);
    }
    if (negativeExponent) exponent = -exponent;
  }
  // Characters left over, such as a trailing blank or a second point, make the whole text invalid.
  if (i != Text.size()) return -1;
  double value;
  if (!ParseCheckedFloat(std::string_view(buffer, n), value, leadingExponent + exponent)) return -1;
  Value = value;
  return 0;
}

std::string NvxFloatToStrDec(double Value, int32_t Decimals) {
  if (Decimals < 0) return hvFloatToStr(Value);
  return FixedText(Value, Decimals);
}

// MaxLen does not include the closing zero, so Buffer needs MaxLen + 1 bytes. The text has 15
// decimals and is cut off, not rounded, to fit: 2.5 with MaxLen 4 gives "2.50".
void NvxFloatToPChar(double Value, char* Buffer, int32_t MaxLen) noexcept {
  if (Buffer == nullptr) return;
  char text[FixedRoom(15)];
  const size_t length = std::min(FixedChars(Value, 15, text), static_cast<size_t>(std::max(MaxLen, 0)));
  std::memcpy(Buffer, text, length);
  Buffer[length] = 0;
}

namespace {

// The fixed-point text (".": the point) of Length bytes in Buffer with
// DecimalSep for its point and ThousandsSep (0: none) before every three of
// the digits in front of it, in place: its new length. Buffer has room for
// the separators.
size_t Separated(char* Buffer, size_t Length, char ThousandsSep, char DecimalSep) noexcept {
  const std::string_view text(Buffer, Length);
  // The point is located before separators are put in, so ThousandsSep may itself be a point.
  // Without a point, all of the text counts as standing in front of it.
  const size_t found = text.find('.');
  const size_t point = found != std::string_view::npos ? found : Length;
  if (found != std::string_view::npos && DecimalSep != 0) Buffer[point] = DecimalSep;
  if (ThousandsSep == 0) return Length;
  size_t first = point; // the digits before the point, a sign or a word ("INF") not among them
  while (first > 0 && Buffer[first - 1] >= '0' && Buffer[first - 1] <= '9') --first;
  // The -1 avoids a separator in front of the first digit: 3 digits need none, 4 need one and 7
  // need two. Words such as "INF" have no digits here and get none.
  const size_t separators = point > first ? (point - first - 1) / 3 : 0;
  if (separators == 0) return Length;
  // From the back: the part behind the point, then the digits in groups of three.
  std::memmove(Buffer + point + separators, Buffer + point, Length - point);
  size_t to = point + separators;
  // Going backwards is what allows working in place: to stays at or behind from until the last
  // separator is in, so no digit is overwritten before it has been moved. A separator is set only
  // when another digit follows to its left.
  for (size_t from = point, digits = 0; from > first;) {
    if (digits == 3) {
      Buffer[--to] = ThousandsSep;
      digits = 0;
    }
    Buffer[--to] = Buffer[--from];
    ++digits;
  }
  return Length + separators;
}

// Text with Fill in front up to Width (at most 80).
std::string Filled(std::string_view Text, int32_t Width, char Fill) {
  // Width only adds characters; a text that is already longer is returned whole.
  const auto width = static_cast<size_t>(std::clamp(Width, 0, 80));
  std::string filled(width > Text.size() ? width - Text.size() : 0, Fill);
  filled += Text;
  return filled;
}

} // namespace

// Buffer must have kNvxFormattedNumberRoom bytes. No closing zero is written, so the returned
// length is the only mark of the end.
size_t NvxFormatFloatInto(char* Buffer, int32_t Decimals, char ThousandsSep, char DecimalSep, double Value) noexcept {
  // Checks the worst case at compile time: the longest text with 11 decimals plus one separator
  // for every three digits. Raising the limit of decimals below means changing this line too.
  static_assert(FixedRoom(11) + 330 / 3 < kNvxFormattedNumberRoom);
  Decimals = std::clamp(Decimals, 0, 11);
  return Separated(Buffer, FixedChars(Value, Decimals, Buffer), ThousandsSep, DecimalSep);
}

size_t NvxFormatIntegerInto(char* Buffer, int32_t Decimals, char ThousandsSep, char DecimalSep,
                            int64_t Value) noexcept {
  // The digits come straight from the integer, so large values lose nothing through a double; the
  // decimals are plain zeros. 1234567 with 2 decimals, "." for thousands and "," for the point
  // gives "1.234.567,00".
  Decimals = std::clamp(Decimals, 0, 11);
  char* end = std::to_chars(Buffer, Buffer + 24, Value).ptr;
  if (Decimals > 0) {
    *end++ = '.';
    end = std::fill_n(end, Decimals, '0');
  }
  return Separated(Buffer, static_cast<size_t>(end - Buffer), ThousandsSep, DecimalSep);
}

std::string NvxFormatFloat(int32_t Width, int32_t Decimals, char ThousandsSep, char DecimalSep, char Fill,
                           double Value) {
  char text[kNvxFormattedNumberRoom];
  return Filled(std::string_view(text, NvxFormatFloatInto(text, Decimals, ThousandsSep, DecimalSep, Value)), Width,
                Fill);
}

std::string NvxFormatInteger(int32_t Width, int32_t Decimals, char ThousandsSep, char DecimalSep, char Fill,
                             int64_t Value) {
  char text[kNvxFormattedNumberRoom];
  return Filled(std::string_view(text, NvxFormatIntegerInto(text, Decimals, ThousandsSep, DecimalSep, Value)), Width,
                Fill);
}

// Whole numbers are written without a point. Others get about 15 digits, counting those before the
// point, so that the inexact tail of the binary value does not show.
std::string NvxFloatToShortStr(double Value) {
  if (!std::isfinite(Value)) return FixedText(Value, 0);
  std::string text;
  if (Value == std::trunc(Value)) {
    text = FixedText(Value == 0 ? 0.0 : Value, 0); // no "-0"
  } else {
    // This first text only serves to count the digits in front of the point. It is taken after
    // rounding to 11 decimals and has a point in it, so the find below succeeds. For 3.14159 the
    // count is 1, which leaves 14 decimals.
    const std::string first = FixedText(Value, 11);
    const size_t digitsBefore = first.find('.') - (first[0] == '-' ? 1 : 0);
    text = FixedText(Value, digitsBefore >= 15 ? 0 : static_cast<int32_t>(15 - digitsBefore));
    if (text.find('.') != std::string::npos) text.erase(text.find_last_not_of('0') + 1);
  }
  if (text.size() > kShortStringMax) { // beyond 10^255: the shortest exact form with an exponent
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::scientific);
    text.assign(buffer, r.ptr);
  }
  return text;
}

void NvxRoundToDecimals(double& Value, int32_t Decimals) {
  Decimals = std::max(Decimals, 0);
  std::string text = NvxFloatToShortStr(Value);
  const size_t point = text.find('.');
  // A value that shows no more decimals than wanted is left exactly as it was.
  if (point == std::string::npos || text.size() - point - 1 <= static_cast<size_t>(Decimals)) return;
  const size_t drop = point + 1 + static_cast<size_t>(Decimals); // the first digit to drop
  // The decision is made on the decimal digit and not on the binary value. 2.675 is stored
  // slightly below that number and would round to 2.67; here its text becomes "2.676", which
  // safely rounds to 2.68. Digits up to 4 stay and round down.
  if (text[drop] > '4') text[drop] = '6';
  text.resize(drop + 1);
  double cut;
  if (std::from_chars(text.data(), text.data() + text.size(), cut).ec != std::errc()) return;
  const std::string rounded = FixedText(cut, Decimals);
  double result;
  if (std::from_chars(rounded.data(), rounded.data() + rounded.size(), result).ec == std::errc()) Value = result;
}

int32_t NvxRoundClamped(double Value) noexcept {
  // NaN is caught first, because both comparisons below would be false for it and the cast would
  // be undefined.
  if (std::isnan(Value)) return 0;
  // Follows the current rounding mode, by default ties to even: 2.5 gives 2 and 3.5 gives 4.
  const double rounded = std::nearbyint(Value);
  if (rounded >= 2147483647.0) return 2147483647;
  // The limits are symmetric, so the lowest int32_t is not returned. Limiting must come before the
  // cast, which is undefined for values out of range.
  if (rounded <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(rounded);
}

// One hundredth of the total, but at least 1: 250 gives 2, while 50, zero and negative totals give
// 1.
int32_t NvxProgressStep(int32_t Total) noexcept { return std::max(Total / 100, 1); }

std::string NvxSpellDigits(int64_t Value) {
  // The words are bytes of code page 1252. The hex escape ends at the "n" because that is not a
  // hex digit; a letter from a to f there would be read as part of it.
  static constexpr const char* kWords[10] = {"null", "eins", "zwei",   "drei", "vier",
                                             "f\xFCnf", "sechs", "sieben", "acht", "neun"};
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose positive value does
  // not fit the signed type. The sign is not spelled: -12 gives "eins*zwei".
  const uint64_t magnitude = Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
  const std::string digits = std::to_string(magnitude);
  std::string text;
  for (char d : digits) {
    if (!text.empty()) text += '*';
    text += kWords[d - '0'];
  }
  return text;
}

std::string NvxRandomStr(int32_t N) { return NvxWideToAnsi(hvRandomWord(N, N)); }

// ---------------------------------------------------------------------------
// Files and file names

ENvxFileNameError::ENvxFileNameError(uint32_t errorCode, const std::string& message) : EInOutError(errorCode) {
  SetMessage(message);
}

int32_t NvxCopyFile(std::string_view Source, std::string_view Target) {
  constexpr int32_t kFailed = 101;
  return platform::CopyFile(PlatformPath(Source), PlatformPath(Target)) ? 0 : kFailed;
}

uint32_t NvxEraseFile(std::string_view Name) {
  // The error code is asked for only after a failed delete.
  return platform::DeleteFile(PlatformPath(Name)) ? platform::ERROR_SUCCESS : platform::GetLastError();
}

// Only the read-only bit of Attributes is applied, and it is cleared when absent; the other bits
// are ignored.
int32_t NvxSetFileRecAttr(std::string_view Name, uint32_t Attributes) {
  return platform::SetFileReadOnly(PlatformPath(Name), (Attributes & platform::faReadOnly) != 0) ? 0 : -3;
}

int32_t NvxMediaTypeOfFile(std::string_view Name) {
  std::string dir, base, ext;
  NvxSplitPathShort(Name, dir, base, ext);
  // The table holds upper-case extensions with their dot, so the extension is brought to that form
  // before the comparison. Anything not listed, including a name without an extension, gives 0.
  NvxUpperCaseInPlace(ext);
  struct Kind {
    const char* ext;
    int32_t kind;
  };
  static constexpr Kind kinds[] = {{".BMP", 1}, {".DIB", 1}, {".PCX", 2}, {".WAV", 3}, {".WMF", 4},
                                   {".EMF", 4}, {".GIF", 5}, {".JPG", 6}, {".JPEG", 6}};
  for (const Kind& k : kinds)
    if (ext == k.ext) return k.kind;
  return 0;
}

bool NvxIsRegularFile(std::string_view Name) { return platform::FileExists(PlatformPath(Name)); }

std::string NvxExpandFileNameShort(std::string_view Name) {
  if (Name.empty()) return {};
  const std::string full = platform::ExpandFileName(PlatformPath(Name));
  const std::string result = NvxUtf8ToAnsi(full);
  // Converting back and comparing shows whether a character was lost on the way to code page 1252.
  // Without this, a changed name could quietly refer to another file.
  if (NvxAnsiToUtf8(result) != full)
    throw ENvxFileNameError(platform::ERROR_INVALID_NAME,
                            "The file name cannot be written in code page 1252: " + full);
  // The length is checked on the converted text, where each character takes one byte, and not on
  // the UTF-8 form.
  if (result.size() > kShortStringMax)
    throw ENvxFileNameError(platform::ERROR_FILENAME_EXCED_RANGE,
                            platform::StrFormat("The file name is too long (%zu bytes, at most 255): %s",
                                                result.size(), full.c_str()));
  return result;
}

// Dir keeps its final separator and Ext its dot, so the three parts joined give Path again:
// "C:\a\b.tar.gz" is split into "C:\a\", "b.tar" and ".gz". Path must not point into one of the
// output strings, as it is still read after Dir has been set.
void NvxSplitPathShort(std::string_view Path, std::string& Dir, std::string& Name, std::string& Ext) {
  const size_t dirEnd = DirEnd(Path);
  const std::string_view file = Path.substr(dirEnd);
  const std::string_view ext = NvxExtractExtShort(file);
  Dir = Path.substr(0, dirEnd);
  Name = file.substr(0, file.size() - ext.size());
  Ext = ext;
}

// Only a dot behind the last separator counts, so "a.b\c" has no extension. The result is a view
// into Path and is valid only as long as that text is.
std::string_view NvxExtractExtShort(std::string_view Path) noexcept {
  const std::string_view file = Path.substr(DirEnd(Path));
  const size_t dot = file.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : file.substr(dot);
}

std::string NvxExtractBaseNameShort(std::string_view Path) {
  std::string dir, name, ext;
  NvxSplitPathShort(Path, dir, name, ext);
  return name;
}

// Drops the directory and the last extension of FileName. Ext is added as given and must bring its
// own dot: "out", "in/a.txt" and ".bmp" give "out/a.bmp".
std::string NvxReplaceDirAndExt(std::string_view Dir, std::string_view FileName, std::string_view Ext) {
  std::string path = WithSeparator(Dir);
  path += NvxExtractBaseNameShort(FileName);
  path += Ext;
  return path;
}

// Unlike NvxReplaceDirAndExt, this leaves Name as it is, so "a.txt" with ".bak" ends in
// "a.txt.bak".
std::string NvxJoinFileName(std::string_view Dir, std::string_view Name, std::string_view Ext) {
  std::string path = WithSeparator(Dir);
  path += Name;
  path += Ext;
  return path;
}
