// Entities, HTML to text and the Latin letters of the word index.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "access/wordindex/NvxWordIndexHtml.h"
#include "foundation/NvxCodePage.h"
#include "tests/support/TempDir.h"

namespace {
namespace word_index_html_test {

// The decoder's character as a code point (named entities are code page 1252).
int32_t CodePointOf(const std::string& Name) { return FtDecodeHtmlEntityW(Name); }

TEST(WordIndexHtml, DecodesEntityNamesAsHtml4DoesExceptForTheListedDifferences) {
  // Where the decoder knowingly departs from HTML 4: the families hold only
  // the letters listed here and give the bare letter for the others, and a
  // no-break space is a blank (it separates words).
  const std::map<std::string, int32_t> differences = {
      {"nbsp", ' '},   {"euml", 'e'},   {"Euml", 'E'},   {"iuml", 'i'},   {"Iuml", 'I'},
      {"yuml", 'y'},   {"Yuml", 'Y'},   {"atilde", 'a'}, {"Atilde", 'A'}, {"otilde", 'o'},
      {"Otilde", 'O'}, {"yacute", 'y'}, {"Yacute", 'Y'}, {"oelig", 'o'},  {"OElig", 'O'},
  };
  std::ifstream file(nvxtest::TestDataPath("html_entities_reference.txt"));
  ASSERT_TRUE(file) << "missing html_entities_reference.txt";
  std::string line;
  int32_t compared = 0;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, code;
    fields >> name >> code;
    SCOPED_TRACE(name);
    if (const auto diff = differences.find(name); diff != differences.end()) {
      EXPECT_EQ(CodePointOf(name), diff->second);
    } else if (code == "-") {
      // No HTML 4 name: the family's rule gives the bare letter ("cslash" aside).
      EXPECT_EQ(CodePointOf(name), name == "cslash" ? 0xA2 : name[0]);
    } else {
      EXPECT_EQ(CodePointOf(name), std::stoi(code));
      ++compared;
    }
  }
  EXPECT_GT(compared, 40); // the file was read, not skipped
}

TEST(WordIndexHtml, DecodesCaseBlindNumbersAndUnknownNames) {
  const struct {
    const char* Name;
    int32_t Code;
  } cases[] = {
      {"Auml", 196}, {"AUML", 196},  {"auml", 228},   {"quot", 34},  {"QUOT", 34},   {"euml", 'e'},
      {"aring", 229}, {"cslash", 162}, {"trade", 153}, {"#252", 252}, {"#8364", 8364}, {"#", 63},
      {"#x41", 63},   {"#99999999999", 63}, {"xyz", 63}, {"", 63},    {"Szlig", 223},  {"1uml", 63},
  };
  for (const auto& c : cases) EXPECT_EQ(FtDecodeHtmlEntity(c.Name), c.Code) << c.Name;
}

TEST(WordIndexHtml, HtmlToTextDropsTagsDecodesEntitiesAndKeepsUnknownOnes) {
  const struct {
    std::u16string In;
    std::u16string Out;
  } cases[] = {
      {u"a &lt; b &xyz; c", u"a < b &xyz; c"},
      {u"R&amp;D", u"R&D"},
      {u"& stays", u"& stays"},
      {u"M&#252;ller", u"Müller"},
      {u"<b>Hallo</b> M&uuml;ller", u"Hallo Müller"},
      {u"a <unclosed tag", u"a "},
      {u"x &amp", u"x &"},
      {u"&#8364; and &#8482;", u"€ and ™"},
      {u"&#1046; \u0416", u"? ?"}, // not in code page 1252
      {u"end &", u"end &"},
  };
  for (const auto& c : cases) {
    std::u16string text = c.In;
    FtHtmlToText(text);
    EXPECT_EQ(NvxUtf16ToUtf8(text), NvxUtf16ToUtf8(c.Out)) << NvxUtf16ToUtf8(c.In);
  }
}

TEST(WordIndexHtml, LatinLettersAreTheListedCodes) {
  std::string letters;
  for (int ch = 0; ch < 256; ++ch)
    if (FtIsLatinLetter(static_cast<uint8_t>(ch))) letters.push_back(static_cast<char>(ch));
  std::string expected;
  for (int ch = 'A'; ch <= 'Z'; ++ch) expected.push_back(static_cast<char>(ch));
  for (int ch = 'a'; ch <= 'z'; ++ch) expected.push_back(static_cast<char>(ch));
  for (const int ch : {138, 140, 154, 156, 159, 181}) expected.push_back(static_cast<char>(ch));
  for (int ch = 192; ch <= 255; ++ch)
    if (ch != 215 && ch != 247) expected.push_back(static_cast<char>(ch));
  std::sort(expected.begin(), expected.end(), [](char a, char b) { return uint8_t(a) < uint8_t(b); });
  EXPECT_EQ(letters, expected);
}

} // namespace word_index_html_test
} // namespace
