/*
 * Turns bytes into characters by indexing a 128-entry table for the upper half of a code page, and
 * characters into bytes through reverse tables built from the same data, so the two directions
 * agree. UTF-8 and UTF-16 are decoded one code point per call, each call moving the caller's
 * position on by at least one unit, which is what ends the loops of the whole-text functions.
 * NvxUtf16ToCodePage is the exception and walks the units itself. Malformed input comes out of the
 * decoders as U+FFFD, which neither code page holds, so in single-byte text it ends as "?".
 */
#include "foundation/NvxCodePage.h"

#include <array>

namespace {

// UTF-16 of the bytes 0x80 to 0xFF.
constexpr char16_t kHigh1252[128] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152,
    0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
    0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0,
    0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4,
    0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Indexed by byte minus 0x80: byte 0x82 is entry 2, U+00E9. BuildReverse inverts the table, so
// entries must be distinct and not below 0x80; a repeated one would keep only its last byte, and a
// smaller one would overwrite an ASCII mapping.
constexpr char16_t kHigh850[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,
};

const char16_t* HighHalf(TNvxCodePage page) { return page == TNvxCodePage::Oem850 ? kHigh850 : kHigh1252; }

// UTF-16 unit -> byte, for all 65536 units; 0 for a unit other than U+0000
// means the code page has no such character.
using ReverseTable = std::array<uint8_t, 0x10000>;

ReverseTable BuildReverse(TNvxCodePage page) {
  // The braces zero the table, and Lookup relies on that to recognise a unit that has no byte.
  ReverseTable table{};
  for (unsigned b = 0; b < 0x80; ++b) table[b] = static_cast<uint8_t>(b);
  const char16_t* high = HighHalf(page);
  // U+00E9 gets byte 0xE9 from the 1252 table but 0x82 from the 850 table, where it is entry 2.
  for (unsigned i = 0; i < 128; ++i) table[high[i]] = static_cast<uint8_t>(0x80 + i);
  return table;
}

// The byte for c, or -1.
int Lookup(const ReverseTable& table, char32_t c) {
  // Code points from U+10000 up can arrive from NextUtf8 and would index past the end of the
  // table.
  if (c >= 0x10000) return -1;
  const uint8_t b = table[c];
  // Byte 0 is a real result only for U+0000; for other characters it is the filler left by
  // BuildReverse.
  return (b != 0 || c == 0) ? b : -1;
}

// Both tables, 64 KB each, are built on the first call, whichever page it asks for, and are only
// read afterwards. The language makes the initialisation of local statics run once even when
// threads arrive together.
const ReverseTable& Reverse(TNvxCodePage page) {
  static const ReverseTable ansi = BuildReverse(TNvxCodePage::Ansi1252);
  static const ReverseTable oem = BuildReverse(TNvxCodePage::Oem850);
  return page == TNvxCodePage::Oem850 ? oem : ansi;
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Expects a code point that is no surrogate, since it does not check; the tables and NextUtf16
// supply none. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, giving E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // Leaves a 20-bit offset, ten bits for each surrogate. U+1F600 becomes 0xF600, whose upper
    // part 0x3D gives D83D and lower part 0x200 gives DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// The bytes that may follow a lead byte as its first continuation byte; later
// continuation bytes are always 80..BF. These ranges leave out overlong forms,
// surrogates and code points above U+10FFFF.
struct Utf8Lead {
  int Extra; // continuation bytes, 0 for a byte that cannot start a character
  uint8_t Low, High;
};

// The test for 0xED must come before the range E1..EF that contains it, or encoded surrogates
// would be accepted. Stray continuation bytes, C0, C1 and F5..FF fall through to the last line and
// cannot start a character.
constexpr Utf8Lead LeadOf(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

// Decodes one code point at text[pos], advancing pos. Malformed input gives one
// U+FFFD per maximal ill-formed subsequence, as Unicode recommends: a lead byte
// with the continuation bytes that could still have begun a character is one
// replacement, and decoding goes on at the first byte that broke the sequence.
char32_t NextUtf8(std::string_view text, size_t& pos) {
  // Needs pos < text.size(). The lead byte is consumed before any test, so even a bad one moves
  // the caller forward.
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  const Utf8Lead form = LeadOf(lead);
  if (form.Extra == 0) return kUnicodeReplacement;
  // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes.
  char32_t c = lead & (0x3F >> form.Extra);
  uint8_t low = form.Low, high = form.High;
  for (int i = 0; i < form.Extra; ++i) {
    if (pos >= text.size()) return kUnicodeReplacement;
    const auto next = static_cast<uint8_t>(text[pos]);
    // Returns without consuming the offending byte, so the next call starts on it. E2 82 41 gives
    // one U+FFFD and then "A"; ED A0 80 gives three, because A0 is above the 9F allowed after ED
    // and neither A0 nor 80 can start a character.
    if (next < low || next > high) return kUnicodeReplacement;
    c = (c << 6) | (next & 0x3F);
    ++pos;
    // Only the first continuation byte has a narrowed range.
    low = 0x80, high = 0xBF;
  }
  return c;
}

// Decodes one code point at text[pos], advancing pos; an unpaired surrogate gives U+FFFD.
char32_t NextUtf16(std::u16string_view text, size_t& pos) {
  const char32_t c = text[pos++];
  // pos already stands on the second unit here, and it is consumed only when it completes the
  // pair; otherwise it is decoded by itself in the next call. D83D DE00 gives 0x10000 + 0xF400 +
  // 0x200 = U+1F600.
  if (IsHighSurrogate(c) && pos < text.size() && IsLowSurrogate(text[pos]))
    return 0x10000 + ((c - 0xD800) << 10) + (text[pos++] - 0xDC00);
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return kUnicodeReplacement;
  return c;
}

} // namespace

char16_t NvxCodePageToUtf16Char(uint8_t ch, TNvxCodePage page) noexcept {
  return ch < 0x80 ? ch : HighHalf(page)[ch - 0x80];
}

// Half of a surrogate pair gives -1, as neither table contains surrogates.
int NvxUtf16ToCodePageChar(char16_t ch, TNvxCodePage page) noexcept { return Lookup(Reverse(page), ch); }

std::u16string NvxCodePageToUtf16(std::string_view text, TNvxCodePage page) {
  // Each byte becomes exactly one unit, so the final length is known beforehand.
  std::u16string out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = NvxCodePageToUtf16Char(static_cast<uint8_t>(text[i]), page);
  return out;
}

std::string NvxUtf16ToCodePage(std::u16string_view text, TNvxCodePage page) {
  const ReverseTable& reverse = Reverse(page);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // c still holds the high surrogate, for which Lookup finds nothing, so the pair yields its
    // single "?" while the low half is skipped.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i; // one character, one "?"
    const int mapped = Lookup(reverse, c);
    out += mapped >= 0 ? static_cast<char>(mapped) : kCodePageReplacement;
  }
  return out;
}

std::string NvxCodePageToUtf8(std::string_view text, TNvxCodePage page) {
  std::string out;
  // Only a starting size: a byte from 0x80 up grows to two or three bytes of UTF-8.
  out.reserve(text.size());
  for (char ch : text) AppendUtf8(out, NvxCodePageToUtf16Char(static_cast<uint8_t>(ch), page));
  return out;
}

std::string NvxUtf8ToCodePage(std::string_view text, TNvxCodePage page) {
  const ReverseTable& reverse = Reverse(page);
  std::string out;
  // Enough for the whole result, since each decoded character takes at least one input byte and
  // gives one output byte.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = NextUtf8(text, pos);
    const int mapped = Lookup(reverse, c);
    out += mapped >= 0 ? static_cast<char>(mapped) : kCodePageReplacement;
  }
  return out;
}

std::string NvxUtf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, NextUtf16(text, pos));
  return out;
}

std::u16string NvxUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Also an upper bound: a four-byte sequence gives two units, and shorter or malformed ones give
  // one.
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf16(out, NextUtf8(text, pos));
  return out;
}
