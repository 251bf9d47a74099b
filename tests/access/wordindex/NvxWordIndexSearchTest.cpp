// Searches of a word index: the grammar, its errors and wildcards over a small
// fixture, and a real corpus against an oracle of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "access/wordindex/NvxWordIndexSearch.h"
#include "foundation/NvxCodePage.h"
#include "tests/access/WordIndexTestSupport.h"

namespace {
namespace word_index_search_test {

using wordindextest::MemoryWordIndex;
using wordindextest::Record;
using Records = std::vector<int32_t>;

// Result is the number of hits or an error code such as kFtTextLeftOver; Found holds the hit
// records in rising order, counted from 1.
struct Outcome {
  int32_t Result = 0;
  Records Found;
};

// Runs one search and turns the bit array into record numbers: bit r - 1 stands for record r.
// Options comes by value, so filling it in here leaves the caller's copy as it was.
Outcome Search(MemoryWordIndex& Index, std::u16string_view Text, TNvxWordSearchOptions Options = {}) {
  // An empty ExtraChars is replaced, so a test cannot use this helper to search without extra
  // characters.
  if (Options.ExtraChars.empty()) Options.ExtraChars = u"_0123456789";
  TNvxBitArray bits(Index.RecordCount(), false);
  Outcome outcome;
  outcome.Result = NvxSearchWordIndex(Index, Text, bits, Options);
  for (int32_t r = 1; r <= Index.RecordCount(); ++r)
    if (bits.Contains(r - 1)) outcome.Found.push_back(r);
  return outcome;
}

// Ten short records whose order matters: the expected lists below name them by position, counted
// from 1. The number beside each text is its category, a bit value that the mask of a search is
// tested against.
class WordIndexSearch : public ::testing::Test {
protected:
  MemoryWordIndex index{{
      {u"Kaiser Wilhelm rot", 1},   // 1
      {u"Kaiserin rot grün", 4},    // 2
      {u"König grün blau", 2},      // 3
      {u"Rathaus rot blau", 4},     // 4
      {u"a-b Haus Hausboot", 1},    // 5
      {u"a b c", 8},                // 6
      {u"a d", 8},                  // 7
      {u"c d", 8},                  // 8
      {u"Müller", 0},               // 9
      {u"Muller", 0},               // 10
  }};
};

TEST_F(WordIndexSearch, WordsPrefixesWildcardsAndOperators) {
  // In "(rot+grün),-blau" rot gives 1, 2, 4 and grün adds 3; taking away blau (3, 4) leaves 1 and
  // 2. A missing operand matches nothing, so "rot," is empty while "rot+" keeps the records of
  // rot. Comma and plus bind alike, from left to right. A minus is an operator only where it
  // cannot belong to a word, hence the different results of "a -b" and "a-b".
  const struct {
    std::u16string Text;
    Records Found;
  } cases[] = {
      {u"kaiser", {1}},
      {u"KAISER*", {1, 2}},
      {u"kais?r", {1}},
      {u"*haus", {4, 5}},
      {u"haus*", {5}},
      {u"(rot+grün),-blau", {1, 2}},
      {u"rot,", {}},
      {u"rot+", {1, 2, 4}},
      {u"a,b+c", {6, 8}},     // (a and b) or c
      {u"a+b,c", {6, 7}},     // a or (b and c)
      {u"a -b", {7}},
      {u"a,-b", {7}},
      {u"a - b", {7}},
      {u"a-b", {5}},          // one word
      {u"-b", {}},            // the word "-b"
      {u"  a ,\td  ", {7}},
      {u"müller", {9}},       // accents count
      {u"MÜLLER+muller", {9, 10}},
      {u"", {}},
      {u"(((a)))", {6, 7}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Search(index, c.Text);
    EXPECT_EQ(outcome.Found, c.Found) << NvxUtf16ToUtf8(c.Text);
    // For a valid text the return value has to equal the number of bits set.
    EXPECT_EQ(outcome.Result, static_cast<int32_t>(c.Found.size())) << NvxUtf16ToUtf8(c.Text);
  }
}

TEST_F(WordIndexSearch, OtherOperatorCharacters) {
  // The three characters stand, in this order, for and, or, and without. In "a&b|c!d" the left
  // side gives record 6; c is in 6 and 8, d in 7 and 8, so the right side gives 6 as well.
  TNvxWordSearchOptions options;
  options.Operators = u"&|!";
  EXPECT_EQ(Search(index, u"a&b|c!d", options).Found, (Records{6})); // (a and b) or (c without d)
  EXPECT_EQ(Search(index, u"a&!b", options).Found, (Records{7}));
  // With these operators the comma has no meaning, so the search stops after "a" and reports the
  // rest.
  EXPECT_EQ(Search(index, u"a,b", options).Result, kFtTextLeftOver);
  options.Operators = u"&|"; // not three characters: the defaults
  EXPECT_EQ(Search(index, u"a,b", options).Found, (Records{6}));
}

TEST_F(WordIndexSearch, SyntaxErrorsClearTheResult) {
  // Each text starts with a part that could be searched and breaks later. In "(rot+(blau)" the
  // inner parenthesis is closed and the outer one is not.
  const struct {
    std::u16string Text;
    int32_t Result;
  } cases[] = {
      {u"rot)", kFtTextLeftOver},
      {u"(rot", kFtMissingParenthesis},
      {u"(rot+(blau)", kFtMissingParenthesis},
      {u"rot blau", kFtTextLeftOver},
      {u"rot,#", kFtTextLeftOver},
      {u"rot\u0416", kFtTextLeftOver},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Search(index, c.Text);
    EXPECT_EQ(outcome.Result, c.Result) << NvxUtf16ToUtf8(c.Text);
    // "rot" alone would hit three records, so an empty list shows that no partial result stays
    // behind after an error.
    EXPECT_TRUE(outcome.Found.empty()) << NvxUtf16ToUtf8(c.Text);
  }
}

TEST_F(WordIndexSearch, NestingIsCappedAndBlanksAreSkippedOverTheWholeText) {
  // Builds Depth opening parentheses, the word "a" and as many closing ones, so only the depth can
  // make the search fail.
  const auto nested = [](int32_t Depth) {
    return std::u16string(static_cast<size_t>(Depth), u'(') + u"a" + std::u16string(static_cast<size_t>(Depth), u')');
  };
  EXPECT_EQ(Search(index, nested(kFtMaxNesting)).Found, (Records{6, 7}));
  EXPECT_EQ(Search(index, nested(kFtMaxNesting + 1)).Result, kFtNestedTooDeeply);
  // No parenthesis is closed here, yet the depth is what gets reported: the limit has to stop the
  // search before the end of the text is reached.
  EXPECT_EQ(Search(index, std::u16string(100000, u'(')).Result, kFtNestedTooDeeply);

  // Grows from 3 characters by 10 at a time to 603, and two more blanks follow. The expected
  // records are those of rot (1, 2, 4) together with those of blau (3, 4).
  std::u16string longText = u"rot";
  while (longText.size() < 600) longText += u" + blau   ";
  longText += u"  ";
  EXPECT_EQ(Search(index, longText).Found, (Records{1, 2, 3, 4}));
}

TEST_F(WordIndexSearch, CategoryMaskAndLinksBeyondTheTable) {
  TNvxWordSearchOptions options;
  // The mask is a sum of category bits, 2 + 4. Record 1 also holds "rot" but has category 1, so it
  // drops out.
  options.CategoryMask = 6; // categories 2 and 4 pass, 1 and 8 do not
  EXPECT_EQ(Search(index, u"rot", options).Found, (Records{2, 4}));
  // Records run from 1 to 10, so 11 and 0 lie just outside at either end. Such links must be
  // passed over without disturbing the real hits.
  index.AddStrayLink(index.WordNoOf("rot"), 11);
  index.AddStrayLink(index.WordNoOf("rot"), 0);
  EXPECT_EQ(Search(index, u"rot").Found, (Records{1, 2, 4}));
}

// ---------------------------------------------------------------------------
// A real corpus: the paragraphs of the licence texts that Debian ships, split
// by a tokenizer of the test's own (ASCII texts only), against the index.

std::vector<std::string> LicenceParagraphs() {
  // Gives an empty list if the folder cannot be opened, which makes the corpus test skip instead
  // of fail.
  std::vector<std::string> paragraphs;
  const std::string folder = "/usr/share/common-licenses";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return paragraphs;
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  closedir(dir);
  // readdir promises no order; sorting keeps the record numbers the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::ifstream file(folder + "/" + name);
    std::string line, paragraph;
    // Ends a paragraph. One with a byte of 128 or more is dropped whole, because the oracle tells
    // letters by std::isalnum and knows no accents.
    const auto flush = [&] {
      const bool ascii = std::all_of(paragraph.begin(), paragraph.end(), [](char c) { return uint8_t(c) < 128; });
      if (!paragraph.empty() && ascii) paragraphs.push_back(paragraph);
      paragraph.clear();
    };
    while (std::getline(file, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos)
        flush();
      else
        paragraph += line + "\n";
    }
    // A file need not end with a blank line, so its last paragraph is still open here.
    flush();
  }
  return paragraphs;
}

std::string Upper(std::string Text) {
  // std::toupper is undefined for negative values, hence the step through unsigned char.
  for (char& c : Text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Text;
}

// Cuts Text at each character that is no letter, digit, "-", "@" or "_", and keeps the words in
// upper case, so spellings that differ only in case fall together. "GNU's (c)" gives GNU, S and C.
std::set<std::string> OracleWords(const std::string& Text) {
  std::set<std::string> words;
  std::string word;
  // The added blank ends a word that reaches to the end of the text.
  for (const char c : Text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '@' || c == '_') {
      word.push_back(c);
    } else if (!word.empty()) {
      words.insert(Upper(word));
      word.clear();
    }
  }
  return words;
}

TEST(WordIndexCorpus, SearchesEqualAnOracleOverLicenceTexts) {
  const std::vector<std::string> paragraphs = LicenceParagraphs();
  // A handful of paragraphs would prove little, so a small corpus skips the test too.
  if (paragraphs.size() < 100) GTEST_SKIP() << "no licence texts on this machine";
  std::vector<Record> records;
  std::vector<std::set<std::string>> oracle;
  for (const std::string& p : paragraphs) {
    // Records and oracle grow in step: oracle[i] describes record i + 1.
    records.push_back({NvxUtf8ToUtf16(p), 0});
    oracle.push_back(OracleWords(p));
  }
  MemoryWordIndex index(records);

  using Predicate = std::function<bool(const std::set<std::string>&)>;
  // The word is put in upper case once and kept by value, as the returned predicate outlives the
  // argument.
  const auto has = [](std::string Word) -> Predicate {
    return [w = Upper(Word)](const std::set<std::string>& Words) { return Words.count(w) > 0; };
  };
  const auto starts = [](std::string Prefix) -> Predicate {
    return [p = Upper(Prefix)](const std::set<std::string>& Words) {
      // In a sorted set the first word not less than the prefix is the only one that needs a look:
      // if it does not start with the prefix, no word does. With LIBRARY and LICENSE in the set,
      // "LICEN" lands on LICENSE.
      const auto it = Words.lower_bound(p);
      return it != Words.end() && it->compare(0, p.size(), p) == 0;
    };
  };
  const struct {
    std::u16string Text;
    Predicate Expected;
  } cases[] = {
      {u"license", has("license")},
      {u"WARRANTY", has("warranty")},
      {u"gnu", has("gnu")},
      {u"licen*", starts("licen")},
      {u"modif*", starts("modif")},
      {u"software,warranty", [&](const auto& w) { return has("software")(w) && has("warranty")(w); }},
      {u"copyright+patent", [&](const auto& w) { return has("copyright")(w) || has("patent")(w); }},
      {u"software,-gnu", [&](const auto& w) { return has("software")(w) && !has("gnu")(w); }},
      {u"(licen* + distribut*) , -(gnu+free)",
       [&](const auto& w) {
         return (starts("licen")(w) || starts("distribut")(w)) && !(has("gnu")(w) || has("free")(w));
       }},
      {u"source,code+object,code",
       [&](const auto& w) { return (has("source")(w) && has("code")(w)) || (has("object")(w) && has("code")(w)); }},
  };
  for (const auto& c : cases) {
    Records expected;
    for (size_t i = 0; i < oracle.size(); ++i)
      if (c.Expected(oracle[i])) expected.push_back(static_cast<int32_t>(i + 1));
    const Outcome outcome = Search(index, c.Text);
    // Without this, a word missing from the corpus would let two empty lists pass as equal.
    EXPECT_FALSE(expected.empty()) << NvxUtf16ToUtf8(c.Text);
    EXPECT_EQ(outcome.Found, expected) << NvxUtf16ToUtf8(c.Text);
  }
  // The same question in other operator characters must find the same records, so changing the
  // characters may not change how the terms are grouped.
  TNvxWordSearchOptions bitwise;
  bitwise.Operators = u"&|!";
  EXPECT_EQ(Search(index, u"source&code|object&code", bitwise).Found,
            Search(index, u"source,code+object,code").Found);
}

} // namespace word_index_search_test
} // namespace
