#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "tests/support/IconvReference.h"
#include "tests/support/TempDir.h"

namespace {

// One byte decoded by the C library's converter, or nothing where it has no mapping.
std::optional<char16_t> IconvDecode(const char* charset, uint8_t byte) {
  const std::optional<std::string> utf16 = nvxtest::IconvConvert(charset, "UTF-16LE", std::string(1, char(byte)));
  if (!utf16 || utf16->size() != 2) return std::nullopt;
  return static_cast<char16_t>(static_cast<uint8_t>((*utf16)[0]) | (static_cast<uint8_t>((*utf16)[1]) << 8));
}

} // namespace

TEST(NvxCodePage, EveryByteAgreesWithTheCLibraryConverter) {
  struct Page {
    TNvxCodePage page;
    const char* charset;
  } pages[] = {{TNvxCodePage::Ansi1252, "CP1252"}, {TNvxCodePage::Oem850, "CP850"}};
  for (const Page& p : pages) {
    for (int b = 0; b < 256; ++b) {
      const char16_t ours = NvxCodePageToUtf16Char(static_cast<uint8_t>(b), p.page);
      const std::optional<char16_t> reference = IconvDecode(p.charset, static_cast<uint8_t>(b));
      if (reference) {
        EXPECT_EQ(ours, *reference) << p.charset << " byte " << b;
      } else {
        // Bytes the code page leaves undefined keep their own number as a C1 control.
        EXPECT_EQ(ours, static_cast<char16_t>(b)) << p.charset << " byte " << b;
      }
      EXPECT_EQ(NvxUtf16ToCodePageChar(ours, p.page), b) << p.charset << " byte " << b;
    }
  }
}

TEST(NvxCodePage, SingleByteTextSurvivesUtf16AndUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (TNvxCodePage page : {TNvxCodePage::Ansi1252, TNvxCodePage::Oem850}) {
    EXPECT_EQ(NvxUtf16ToCodePage(NvxCodePageToUtf16(all, page), page), all);
    EXPECT_EQ(NvxUtf8ToCodePage(NvxCodePageToUtf8(all, page), page), all);
  }
}

TEST(NvxCodePage, UnmappableCharactersBecomeQuestionMarks) {
  // Euro and oe ligature exist in 1252 only; a box-drawing line in 850 only.
  EXPECT_EQ(NvxWideToAnsi(u"\u20AC\u0153"), "\x80\x9C");
  EXPECT_EQ(NvxUtf16ToCodePage(u"\u20AC\u0153", TNvxCodePage::Oem850), "??");
  EXPECT_EQ(NvxWideToAnsi(u"\u2500"), "?");
  EXPECT_EQ(NvxUtf16ToCodePage(u"\u2500", TNvxCodePage::Oem850), "\xC4");
  // A character outside the basic plane is one character, so one "?".
  EXPECT_EQ(NvxWideToAnsi(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(NvxUtf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");
}

TEST(NvxCodePage, Utf8RoundTripAndMalformedInput) {
  const std::u16string text = u"Stra\u00DFe \u20AC \U0001F600";
  EXPECT_EQ(NvxUtf8ToUtf16(NvxUtf16ToUtf8(text)), text);
  EXPECT_EQ(NvxUtf16ToUtf8(u"\u00E4"), "\xC3\xA4");

  struct Case {
    const char* input;
    std::u16string expected;
  } malformed[] = {
      {"\xC3", u"\uFFFD"},                 // truncated sequence
      {"a\x80z", u"a\uFFFDz"},             // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},       // overlong encoding
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : malformed) EXPECT_EQ(NvxUtf8ToUtf16(c.input), c.expected) << c.input;

  // Unpaired surrogates in UTF-16 become U+FFFD in UTF-8.
  const char16_t lone[] = {u'x', char16_t(0xD800), u'y', 0};
  EXPECT_EQ(NvxUtf16ToUtf8(lone), "x\xEF\xBF\xBDy");
}

namespace {

// Hex numbers separated by blanks: bytes or UTF-16 units.
template <typename Unit>
std::basic_string<Unit> ParseHex(const std::string& text) {
  std::basic_string<Unit> units;
  std::istringstream in(text);
  unsigned value;
  while (in >> std::hex >> value) units += static_cast<Unit>(value);
  return units;
}

uint64_t Fnv1a(uint64_t hash, uint8_t byte) { return (hash ^ byte) * 0x100000001B3u; }

// The hash the reference file gives for every sequence of Length bytes of the
// alphabet that starts with First, in alphabet order (see the generator).
uint64_t HashOfGroup(const std::string& alphabet, char First, int Length) {
  uint64_t hash = 0xCBF29CE484222325u;
  std::string input(size_t(Length), First);
  std::vector<size_t> digits(size_t(Length - 1), 0);
  for (;;) {
    for (size_t i = 0; i < digits.size(); ++i) input[i + 1] = alphabet[digits[i]];
    const std::u16string units = NvxUtf8ToUtf16(input);
    hash = Fnv1a(Fnv1a(hash, uint8_t(units.size())), uint8_t(units.size() >> 8));
    for (char16_t u : units) hash = Fnv1a(Fnv1a(hash, uint8_t(u)), uint8_t(u >> 8));
    size_t d = digits.size();
    while (d > 0 && ++digits[d - 1] == alphabet.size()) digits[--d] = 0;
    if (d == 0) return hash;
  }
}

} // namespace

// Every sequence of up to four bytes from an alphabet of bytes at the edges of
// the UTF-8 ranges, and random longer ones, decode as Python's decoder decodes
// them (tests/data/utf8_replacement_reference.py): one U+FFFD per maximal
// ill-formed subsequence.
TEST(NvxCodePage, MalformedUtf8AgreesWithTheReferenceDecoder) {
  std::ifstream file(nvxtest::TestDataPath("utf8_replacement_reference.txt"));
  ASSERT_TRUE(file) << "missing utf8_replacement_reference.txt";
  std::string line, alphabet;
  int sequences = 0, groups = 0;
  while (std::getline(file, line)) {
    if (line.rfind("alphabet ", 0) == 0) {
      alphabet = ParseHex<char>(line.substr(9));
    } else if (line.rfind("hash ", 0) == 0) {
      std::istringstream in(line.substr(5));
      int length;
      unsigned first;
      uint64_t expected;
      in >> length >> std::hex >> first >> expected;
      EXPECT_EQ(HashOfGroup(alphabet, char(first), length), expected) << line;
      ++groups;
    } else {
      const size_t tab = line.find('\t');
      ASSERT_NE(tab, std::string::npos) << line;
      const std::string input = ParseHex<char>(line.substr(0, tab));
      EXPECT_EQ(NvxUtf8ToUtf16(input), ParseHex<char16_t>(line.substr(tab + 1))) << line;
      ++sequences;
    }
  }
  EXPECT_GT(sequences, 2000);
  EXPECT_EQ(groups, 2 * int(alphabet.size()));
}

TEST(NvxCodePage, MalformedUtf8BecomesOneQuestionMarkPerReplacement) {
  // Each U+FFFD of the decoder is one character the code page cannot hold.
  EXPECT_EQ(NvxUtf8ToAnsi("a\xE1\x80z\xF0\x80\x80\xC3\xA4"), "a?z???\xE4");
}
