#include "foundation/NvxString.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCollateOrder.h"

namespace {

using ByteTable = std::array<uint8_t, 256>;

// ---------------------------------------------------------------------------
// Base letters: an accented letter of 128..255 becomes its plain letter of the
// same case; every other character stays.

constexpr ByteTable MakeBaseLetters() {
  ByteTable t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  struct Row {
    uint8_t from, to;
    char base;
  };
  constexpr Row rows[] = {
      {138, 138, 'S'}, {140, 140, 'O'}, {154, 154, 's'}, {156, 156, 'o'}, {159, 159, 'Y'}, {192, 198, 'A'},
      {199, 199, 'C'}, {200, 203, 'E'}, {204, 207, 'I'}, {208, 208, 'D'}, {209, 209, 'N'}, {210, 214, 'O'},
      {216, 216, 'O'}, {217, 220, 'U'}, {221, 221, 'Y'}, {223, 223, 's'}, {224, 230, 'a'}, {231, 231, 'c'},
      {232, 235, 'e'}, {236, 239, 'i'}, {240, 240, 'd'}, {241, 241, 'n'}, {242, 246, 'o'}, {248, 248, 'o'},
      {249, 252, 'u'}, {253, 253, 'y'}, {255, 255, 'y'},
  };
  for (const Row& r : rows)
    for (int i = r.from; i <= r.to; ++i) t[i] = static_cast<uint8_t>(r.base);
  return t;
}

constexpr ByteTable kBaseLetter = MakeBaseLetters();

constexpr bool IsLowerAsciiLetter(unsigned c) { return c >= 'a' && c <= 'z'; }

// ---------------------------------------------------------------------------
// Collation keys (see the header). Each unit is held as one number,
// primary value * 2 + accent mark, so that two units with different primary
// values order like those values, and equal primaries differ only in bit 0.
// Key tables cover the characters below 256, per case mode; DEL has the top
// primary of its width (255 / 65535); wide characters from 256 on are their own
// primary without accent. When the sharp s counts as "ss" its entry is marked
// kTwoUnits instead: it needs the slower walk.

constexpr unsigned kSharpS = 0xDF;
constexpr unsigned kDel = 0x7F;
constexpr uint32_t kTwoUnits = kNvxCollateTwoUnits;

using KeyTable = TNvxCollateKeys;

constexpr KeyTable MakeKeys(TNvxCollateFlags flags, uint32_t delPrimary) {
  const bool caseSensitive = NvxHasAny(flags, TNvxCollateFlags::CaseSensitive);
  KeyTable t{};
  for (unsigned c = 0; c < 256; ++c) {
    uint32_t primary = c;
    if (c == '^')
      primary = ' ';
    else if (c >= 128)
      primary = kBaseLetter[c];
    if (!caseSensitive && IsLowerAsciiLetter(primary)) primary -= 32;
    t[c] = primary << 1 | (c >= 128 ? 1u : 0u);
  }
  t[kDel] = delPrimary << 1;
  if (!NvxHasAny(flags, TNvxCollateFlags::SharpSAsS)) t[kSharpS] = kTwoUnits;
  return t;
}

// Indexed by the flags that shape keys: CaseSensitive and SharpSAsS.
constexpr TNvxCollateFlags kCase = TNvxCollateFlags::CaseSensitive;
constexpr TNvxCollateFlags kSharpSOne = TNvxCollateFlags::SharpSAsS;
constexpr KeyTable kKeys8[] = {MakeKeys(TNvxCollateFlags::None, 0xFF), MakeKeys(kCase, 0xFF), {}, {},
                               MakeKeys(kSharpSOne, 0xFF), MakeKeys(kCase | kSharpSOne, 0xFF)};
constexpr KeyTable kKeys16[] = {MakeKeys(TNvxCollateFlags::None, 0xFFFF), MakeKeys(kCase, 0xFFFF), {}, {},
                                MakeKeys(kSharpSOne, 0xFFFF), MakeKeys(kCase | kSharpSOne, 0xFFFF)};

inline uint32_t Key(const KeyTable& keys, char c) { return keys[static_cast<uint8_t>(c)]; }
inline uint32_t Key(const KeyTable& keys, char16_t c) { return c < 256 ? keys[c] : uint32_t{c} << 1; }

// Length of the common leading part of two buffers, eight bytes at a time:
// the first unit that differs in a word is read off the lowest set bit of the
// words' difference (the highest on a big-endian machine), and a tail shorter
// than a word is compared as the word that ends the buffers.
template <typename Ch>
size_t CommonPrefix(const Ch* a, const Ch* b, size_t n) {
  constexpr size_t step = sizeof(uint64_t) / sizeof(Ch);
  const auto word = [](const Ch* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  const auto firstDifferent = [](uint64_t difference) {
    const int bit = std::endian::native == std::endian::little ? std::countr_zero(difference)
                                                               : std::countl_zero(difference);
    return static_cast<size_t>(bit) / (8 * sizeof(Ch));
  };
  size_t i = 0;
  for (; i + step <= n; i += step)
    if (const uint64_t difference = word(a + i) ^ word(b + i); difference != 0) return i + firstDifferent(difference);
  if (i == n) return n;
  if (n >= step) {
    // The units before i agree already: the first difference lies after them.
    const size_t last = n - step;
    const uint64_t difference = word(a + last) ^ word(b + last);
    return difference == 0 ? n : last + firstDifferent(difference);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The state of comparing two key sequences unit by unit: the primary values
// decide at the first difference; until then accentOrder keeps the first unit
// where only one side is accented (1: A's, -1: B's).
struct KeyWalk {
  int accentOrder = 0;

  // Compares the keys of one unit of each side; true when the primaries differ.
  bool Differs(uint32_t ka, uint32_t kb, int& order) {
    if ((ka ^ kb) > 1) {
      order = ka < kb ? -1 : 1;
      return true;
    }
    if (accentOrder == 0 && ka != kb) accentOrder = (ka & 1) ? 1 : -1;
    return false;
  }
};

// One side's units when a sharp s counts as "ss": the sharp s gives two units,
// between which the side is "pending" and stays on it.
template <typename Ch>
struct SharpSReader {
  const Ch* text;
  size_t pos;
  bool pending = false;

  uint32_t Next(const KeyTable& keys, uint32_t sharpSKey) {
    const uint32_t key = Key(keys, text[pos]);
    if (key == kTwoUnits) {
      if (pending) ++pos;
      pending = !pending;
      return sharpSKey;
    }
    ++pos;
    return key;
  }
};

template <typename Ch>
int CollateCompare(const Ch* a, const Ch* b, int32_t lengthA, int32_t lengthB, TNvxCollateFlags flags,
                   const KeyTable (&tables)[6]) noexcept {
  size_t la = lengthA > 0 ? static_cast<size_t>(lengthA) : 0;
  size_t lb = lengthB > 0 ? static_cast<size_t>(lengthB) : 0;
  bool prefix = false;
  if (NvxHasAny(flags, TNvxCollateFlags::Prefix) && lb > 0 && b[lb - 1] == Ch('*')) {
    --lb;
    prefix = true;
  }
  // How the walk ends when a side is used up: A first sorts first; B first sorts
  // A after, unless B is a prefix (A is then cut to B's length); both together
  // leave the order to the accents.
  const auto ending = [&](size_t ia, size_t ib, int accentOrder) {
    if (ia < la) return prefix ? accentOrder : 1;
    if (ib < lb) return -1;
    return accentOrder;
  };

  // Raw characters that agree give the same units: skip them unmapped.
  const size_t common = std::min(la, lb);
  size_t ia = CommonPrefix(a, b, common);
  size_t ib = ia;
  if (ia == common) return ending(ia, ib, 0);

  const KeyTable& keys =
      tables[static_cast<uint8_t>(flags & (TNvxCollateFlags::CaseSensitive | TNvxCollateFlags::SharpSAsS))];
  KeyWalk walk;
  int order = 0;

  // Both sides on character boundaries: one unit per character.
  while (ia < la && ib < lb) {
    const Ch ca = a[ia], cb = b[ib];
    if (ca != cb) {
      const uint32_t ka = Key(keys, ca), kb = Key(keys, cb);
      if ((ka | kb) & kTwoUnits) break;
      if (walk.Differs(ka, kb, order)) return order;
    }
    ++ia;
    ++ib;
  }
  if (ia == la || ib == lb) return ending(ia, ib, walk.accentOrder);

  // A sharp s read as "ss" against another character: the sides may now stand
  // between the two units of a sharp s.
  const uint32_t sharpSKey = (NvxHasAny(flags, TNvxCollateFlags::CaseSensitive) ? uint32_t{'s'} : uint32_t{'S'}) << 1;
  SharpSReader<Ch> ra{a, ia}, rb{b, ib};
  while (ra.pos < la && rb.pos < lb) {
    if (!ra.pending && !rb.pending && a[ra.pos] == b[rb.pos]) {
      ++ra.pos;
      ++rb.pos;
      continue;
    }
    const uint32_t ka = ra.Next(keys, sharpSKey);
    const uint32_t kb = rb.Next(keys, sharpSKey);
    if (walk.Differs(ka, kb, order)) return order;
  }
  return ending(ra.pos, rb.pos, walk.accentOrder);
}

// ---------------------------------------------------------------------------
// Case

constexpr ByteTable MakeUpper() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) {
    int u = c;
    if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254)) u = c - 32;
    if (c == 255) u = 159;
    t[c] = static_cast<uint8_t>(u);
  }
  return t;
}

constexpr ByteTable MakeLower() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) {
    int l = c;
    if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222)) l = c + 32;
    if (c == 159) l = 255;
    t[c] = static_cast<uint8_t>(l);
  }
  return t;
}

constexpr ByteTable kUpper = MakeUpper();
constexpr ByteTable kLower = MakeLower();

// Classes are decided on the upper-cased character.
constexpr bool IsGermanCapitalOrSharpS(unsigned u) { return u == 196 || u == 214 || u == 220 || u == 223; }
constexpr bool IsLetterUpper(unsigned u) { return (u >= 'A' && u <= 'Z') || IsGermanCapitalOrSharpS(u); }
constexpr bool IsIdentUpper(unsigned u) {
  return u == '-' || (u >= '0' && u <= '9') || (u >= 64 && u <= 90) || u == '_' || IsGermanCapitalOrSharpS(u);
}

// ---------------------------------------------------------------------------
// OEM <-> ANSI: every character of both code pages to its counterpart, then
// the exceptions of the engine's own tables.

struct Exception8 {
  uint8_t from, to;
};

constexpr Exception8 kOemToAnsiExceptions[] = {
    {0x0F, 0xA4}, {0x14, 0xB6}, {0x15, 0xA7}, {0xB0, 0xA6}, {0xB1, 0xA6}, {0xB2, 0xA6}, {0xB3, 0xA6},
    {0xB4, 0xA6}, {0xB9, 0xA6}, {0xBA, 0xA6}, {0xBB, 0x2B}, {0xBC, 0x2B}, {0xBF, 0x2B}, {0xC0, 0x2B},
    {0xC1, 0x2D}, {0xC2, 0x2D}, {0xC3, 0x2B}, {0xC4, 0x2D}, {0xC5, 0x2B}, {0xC8, 0x2B}, {0xC9, 0x2B},
    {0xCA, 0x2D}, {0xCB, 0x2D}, {0xCC, 0xA6}, {0xCD, 0x2D}, {0xCE, 0x2B}, {0xD5, 0x69}, {0xD9, 0x2B},
    {0xDA, 0x2B}, {0xDB, 0xA6}, {0xDC, 0x5F}, {0xDF, 0xAF}, {0xF2, 0x3D}, {0xFE, 0xA6}, {0xFF, 0xFF},
};

constexpr Exception8 kAnsiToOemExceptions[] = {
    {0x80, 0x5F}, {0x81, 0x5F}, {0x82, 0x27}, {0x84, 0x22}, {0x85, 0x2E}, {0x86, 0xC5}, {0x87, 0xCE},
    {0x88, 0x5E}, {0x89, 0x25}, {0x8A, 0x53}, {0x8B, 0x3C}, {0x8C, 0x4F}, {0x8D, 0x5F}, {0x8E, 0x5A},
    {0x8F, 0x5F}, {0x90, 0x5F}, {0x91, 0x27}, {0x92, 0x27}, {0x93, 0x22}, {0x94, 0x22}, {0x95, 0x07},
    {0x96, 0x2D}, {0x97, 0x2D}, {0x98, 0x7E}, {0x99, 0x54}, {0x9A, 0x73}, {0x9B, 0x3E}, {0x9C, 0x6F},
    {0x9D, 0x5F}, {0x9E, 0x7A}, {0x9F, 0x59}, {0xFF, 0xFF},
};

template <size_t N>
ByteTable BuildConversion(TNvxCodePage from, TNvxCodePage to, const Exception8 (&exceptions)[N]) {
  ByteTable t{};
  for (unsigned b = 0; b < 256; ++b) {
    const int counterpart = NvxUtf16ToCodePageChar(NvxCodePageToUtf16Char(static_cast<uint8_t>(b), from), to);
    // Every character without a counterpart is among the exceptions.
    t[b] = counterpart >= 0 ? static_cast<uint8_t>(counterpart) : static_cast<uint8_t>(kCodePageReplacement);
  }
  for (const Exception8& e : exceptions) t[e.from] = e.to;
  return t;
}

const ByteTable& OemToAnsiTable() {
  static const ByteTable table =
      BuildConversion(TNvxCodePage::Oem850, TNvxCodePage::Ansi1252, kOemToAnsiExceptions);
  return table;
}

const ByteTable& AnsiToOemTable() {
  static const ByteTable table =
      BuildConversion(TNvxCodePage::Ansi1252, TNvxCodePage::Oem850, kAnsiToOemExceptions);
  return table;
}

char Convert(const ByteTable& table, char ch) { return static_cast<char>(table[static_cast<uint8_t>(ch)]); }

void ConvertInPlace(const ByteTable& table, std::string& text) {
  for (char& c : text) c = Convert(table, c);
}

void ConvertInPlaceW(const ByteTable& table, std::u16string& text) {
  for (char16_t& c : text)
    if (c < 256) c = table[c];
}

// ---------------------------------------------------------------------------
// HTML entity names

using NameTable = std::array<const char*, 256>;

constexpr NameTable MakeEntityNames() {
  NameTable t{};
  struct Entry {
    uint8_t code;
    const char* name;
  };
  constexpr Entry entries[] = {
      {34, "quot"},     {38, "amp"},     {60, "lt"},      {62, "gt"},      {162, "cslash"}, {169, "copy"},
      {192, "Agrave"},  {193, "Aacute"}, {194, "Acirc"},  {196, "Auml"},   {197, "Aring"},  {198, "AElig"},
      {200, "Egrave"},  {201, "Eacute"}, {202, "Ecirc"},  {204, "Igrave"}, {205, "Iacute"}, {206, "Icirc"},
      {209, "Ntilde"},  {210, "Ograve"}, {211, "Oacute"}, {212, "Ocirc"},  {214, "Ouml"},   {216, "Oslash"},
      {217, "Ugrave"},  {218, "Uacute"}, {219, "Ucirc"},  {220, "Uuml"},   {223, "szlig"},  {224, "agrave"},
      {225, "aacute"},  {226, "acirc"},  {228, "auml"},   {229, "aring"},  {230, "aelig"},  {232, "egrave"},
      {233, "eacute"},  {234, "ecirc"},  {236, "igrave"}, {237, "iacute"}, {238, "icirc"},  {241, "ntilde"},
      {242, "ograve"},  {243, "oacute"}, {244, "ocirc"},  {246, "ouml"},   {248, "oslash"}, {249, "ugrave"},
      {250, "uacute"},  {251, "ucirc"},  {252, "uuml"},
  };
  for (const Entry& e : entries) t[e.code] = e.name;
  return t;
}

constexpr NameTable kEntityNames = MakeEntityNames();

} // namespace

// ---------------------------------------------------------------------------
// Collation

int NvxCollateCompare(const char* A, const char* B, int32_t LengthA, int32_t LengthB,
                      TNvxCollateFlags Flags) noexcept {
  return CollateCompare(A, B, LengthA, LengthB, Flags, kKeys8);
}

int NvxCollateCompareW(const char16_t* A, const char16_t* B, int32_t LengthA, int32_t LengthB,
                       TNvxCollateFlags Flags) noexcept {
  return CollateCompare(A, B, LengthA, LengthB, Flags, kKeys16);
}

const TNvxCollateKeys& NvxCollateKeys(TNvxCollateFlags Flags) noexcept {
  return kKeys8[static_cast<uint8_t>(Flags & (TNvxCollateFlags::CaseSensitive | TNvxCollateFlags::SharpSAsS))];
}

namespace {
int32_t Len(size_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }
} // namespace

int NvxCompareShortCase(std::string_view A, std::string_view B) noexcept {
  return NvxCollateCompare(A.data(), B.data(), Len(A.size()), Len(B.size()), TNvxCollateFlags::CaseSensitive);
}

int NvxCompareShort(std::string_view A, std::string_view B) noexcept {
  return NvxCollateCompare(A.data(), B.data(), Len(A.size()), Len(B.size()), TNvxCollateFlags::None);
}

int NvxCompareStr(std::string_view A, std::string_view B) noexcept {
  return NvxCollateCompare(A.data(), B.data(), Len(A.size()), Len(B.size()), TNvxCollateFlags::None);
}

int NvxCompareStrW(std::u16string_view A, std::u16string_view B) noexcept {
  return NvxCollateCompareW(A.data(), B.data(), Len(A.size()), Len(B.size()), TNvxCollateFlags::None);
}

int NvxCompareOemShort(std::string_view A, std::string_view B) {
  const ByteTable& table = OemToAnsiTable();
  if (A.size() > 255 || B.size() > 255) { // not short texts: compare heap copies
    std::string ansiA(A), ansiB(B);
    ConvertInPlace(table, ansiA);
    ConvertInPlace(table, ansiB);
    return NvxCompareShort(ansiA, ansiB);
  }
  char ansiA[255], ansiB[255];
  for (size_t i = 0; i < A.size(); ++i) ansiA[i] = Convert(table, A[i]);
  for (size_t i = 0; i < B.size(); ++i) ansiB[i] = Convert(table, B[i]);
  return NvxCompareShort(std::string_view(ansiA, A.size()), std::string_view(ansiB, B.size()));
}

// ---------------------------------------------------------------------------
// Case

char NvxUpCase(char Ch) noexcept { return static_cast<char>(kUpper[static_cast<uint8_t>(Ch)]); }

char16_t NvxUpCaseW(char16_t Ch) noexcept { return Ch < 256 ? kUpper[Ch] : Ch; }

char16_t NvxLowCaseW(char16_t Ch) noexcept { return Ch < 256 ? kLower[Ch] : Ch; }

void NvxUpperCaseInPlaceShort(std::string& Text) noexcept { NvxUpperCaseInPlace(Text); }

void NvxUpperCaseInPlace(std::string& Text) noexcept {
  for (char& c : Text) c = NvxUpCase(c);
}

bool NvxSameText(std::string_view A, std::string_view B) noexcept {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (NvxUpCase(A[i]) != NvxUpCase(B[i])) return false;
  return true;
}

void NvxUpperCaseInPlaceW(std::u16string& Text) noexcept {
  for (char16_t& c : Text) c = NvxUpCaseW(c);
}

void NvxLowerCaseInPlaceW(std::u16string& Text) noexcept {
  for (char16_t& c : Text) c = NvxLowCaseW(c);
}

namespace {

char16_t CaseThroughCodePage(char16_t Ch, const ByteTable& Table) noexcept {
  // ASCII is its own code in the code page: no look-up of the character.
  if (Ch < 0x80) return NvxCodePageToUtf16Char(Table[Ch], TNvxCodePage::Ansi1252);
  const int byte = NvxUtf16ToCodePageChar(Ch, TNvxCodePage::Ansi1252);
  return byte < 0 ? Ch : NvxCodePageToUtf16Char(Table[static_cast<uint8_t>(byte)], TNvxCodePage::Ansi1252);
}

} // namespace

void NvxUpperCaseCodePageW(std::u16string& Text) noexcept {
  for (char16_t& c : Text) c = CaseThroughCodePage(c, kUpper);
}

void NvxLowerCaseCodePageW(std::u16string& Text) noexcept {
  for (char16_t& c : Text) c = CaseThroughCodePage(c, kLower);
}

// ---------------------------------------------------------------------------
// Character classes

bool NvxIsPrintable(char Ch) noexcept { return static_cast<uint8_t>(Ch) > 31; }

bool NvxIsDigit(char Ch) noexcept { return Ch >= '0' && Ch <= '9'; }

bool NvxIsLetter(char Ch) noexcept { return IsLetterUpper(static_cast<uint8_t>(NvxUpCase(Ch))); }

bool NvxIsLetterW(char16_t Ch) noexcept { return IsLetterUpper(NvxUpCaseW(Ch)); }

bool NvxIsIdentChar(char Ch) noexcept { return IsIdentUpper(static_cast<uint8_t>(NvxUpCase(Ch))); }

bool NvxIsIdentCharW(char16_t Ch) noexcept { return IsIdentUpper(NvxUpCaseW(Ch)); }

bool NvxCharInShortSet(char Ch, std::string_view Set) noexcept {
  return Set.substr(0, 20).find(Ch) != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// OEM and ANSI

char NvxOemToAnsiChar(char Ch) noexcept { return Convert(OemToAnsiTable(), Ch); }

char NvxAnsiToOemChar(char Ch) noexcept { return Convert(AnsiToOemTable(), Ch); }

void NvxOemToAnsiShort(std::string& Text) noexcept { ConvertInPlace(OemToAnsiTable(), Text); }

void NvxAnsiToOemShort(std::string& Text) noexcept { ConvertInPlace(AnsiToOemTable(), Text); }

void NvxOemToAnsi(std::string& Text) noexcept { ConvertInPlace(OemToAnsiTable(), Text); }

void NvxAnsiToOem(std::string& Text) noexcept { ConvertInPlace(AnsiToOemTable(), Text); }

void NvxOemToAnsiPChar(char* Text) noexcept {
  if (Text == nullptr) return;
  const ByteTable& table = OemToAnsiTable();
  for (; *Text != 0; ++Text) *Text = Convert(table, *Text);
}

void NvxOemToAnsiW(std::u16string& Text) noexcept { ConvertInPlaceW(OemToAnsiTable(), Text); }

void NvxAnsiToOemW(std::u16string& Text) noexcept { ConvertInPlaceW(AnsiToOemTable(), Text); }

// ---------------------------------------------------------------------------
// Transliteration and HTML

std::string NvxTransliterateChar(char Ch) {
  switch (static_cast<uint8_t>(Ch)) {
  case 196:
  case 228:
    return "AE";
  case 214:
  case 246:
    return "OE";
  case 220:
  case 252:
    return "UE";
  case 223:
    return "SS";
  case '-':
    return {};
  default:
    return std::string(1, Ch);
  }
}

void NvxTransliterate(std::string& Text) {
  constexpr size_t kMax = 10;
  std::string result;
  for (char c : Text) {
    result += NvxTransliterateChar(c);
    if (result.size() >= kMax) break;
  }
  if (result.size() > kMax) result.resize(kMax);
  Text = std::move(result);
}

std::string NvxCharToHtmlEntity(char Ch) {
  const uint8_t code = static_cast<uint8_t>(Ch);
  if (const char* name = kEntityNames[code]) return std::string("&") + name + ";";
  if (code >= 128) return "&#" + std::to_string(code) + ";";
  return std::string(1, Ch);
}

std::u16string NvxCharToHtmlEntityW(char16_t Ch) {
  if (Ch >= 256 || (Ch < 128 && kEntityNames[Ch] == nullptr)) return std::u16string(1, Ch);
  const std::string entity = NvxCharToHtmlEntity(static_cast<char>(Ch)); // plain ASCII
  return std::u16string(entity.begin(), entity.end());
}

int NvxHtmlEncodeExceptW(std::u16string& Text, std::u16string_view Keep) {
  std::u16string result;
  result.reserve(Text.size());
  for (char16_t c : Text) {
    if (Keep.find(c) != std::u16string_view::npos)
      result += c;
    else
      result += NvxCharToHtmlEntityW(c);
  }
  Text = std::move(result);
  return 0;
}

int NvxHtmlEncodeExcept(std::string& Text, std::string_view Keep) {
  std::u16string wide = NvxAnsiToWide(Text);
  NvxHtmlEncodeExceptW(wide, NvxAnsiToWide(Keep));
  Text = NvxWideToAnsi(wide);
  return 0;
}
