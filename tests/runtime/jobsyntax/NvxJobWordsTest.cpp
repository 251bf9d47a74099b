// The statement-word table: its order (which the binary search relies on)
// and every word of the job syntax with the kind it selects, in any case.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/NvxString.h"
#include "runtime/jobsyntax/NvxJobWords.h"

namespace {

// The words and kinds as the job syntax defines them, written out apart
// from the product's table (code page 1252).
struct WordKind {
  // A word in lower case with its kind as a plain number, so that a changed constant in NvxJobKind
  // shows up as a difference here.
  const char* Word;
  uint8_t Kind;
};
// Several words may share one kind. A word added to the product's table needs a row here as well,
// or the count check fails.
const WordKind kDefinedWords[] = {
    {"aggregates", 1},  {"append", 2},      {"bis", 4},          {"until", 4},        {"class", 5},
    {"const", 6},       {"data", 7},        {"daten", 7},        {"def", 8},          {"dllproc", 9},
    {"andernfalls", 11}, {"elsif", 11},     {"include", 12},     {"end", 13},         {"ende", 13},
    {"endproc", 14},    {"endproz", 14},    {"endsub", 15},      {"epilog", 16},      {"epilogue", 16},
    {"replace", 17},    {"except", 18},     {"exit", 19},        {"falls", 20},       {"if", 20},
    {"filter", 21},     {"finally", 22},    {"for", 23},         {"footer", 24},      {"fuss", 24},
    {"fu\xDF", 24},     {"group", 25},      {"gruppe", 25},      {"header", 26},      {"kopf", 26},
    {"letter", 27},     {"serienbrief", 27}, {"next", 28},       {"module", 29},      {"prim\xE4rdatei", 30},
    {"prim\xE4rtabelle", 30}, {"primtableis", 30}, {"prolog", 31}, {"prologue", 31},  {"procedure", 32},
    {"prozedur", 32},   {"relation", 33},   {"report", 34},      {"return", 35},      {"selection", 36},
    {"selektion", 36},  {"solange", 37},    {"while", 37},       {"else", 38},        {"sonst", 38},
    {"do", 39},         {"solve", 39},      {"sub", 41},         {"subreport", 41},   {"try", 42},
    {"uses", 43},       {"let", 44},        {"var", 44},         {"dim", 45},         {"vardef", 45},
    {"repeat", 46},     {"wiederhole", 46}, {"setaccess", 48},   {"zugriff", 48},     {"font", 49},
    {"setfont", 50},    {"groupheader", 51}, {"gruppenkopf", 51}, {"groupfooter", 52}, {"gruppenfuss", 52},
    {"gruppenfu\xDF", 52}, {"sortby", 53},
};

std::string Upper(std::string Word) {
  NvxUpperCaseInPlace(Word);
  return Word;
}

std::string Capitalised(std::string Word) {
  // Needs a word that is not empty, which holds for the whole table above.
  Word[0] = NvxUpCase(Word[0]);
  return Word;
}

TEST(JobWordsTest, TheTableHoldsTheDefinedWordsInCollationOrder) {
  // Equal counts, together with every defined word being found below, keep the two tables in step.
  // A word present in one table alone breaks one of the two checks.
  ASSERT_EQ(std::size(kDefinedWords), kNvxJobWordCount);
  // The set compares bytes, not collation, so "fuss" and "fu\xDF" stay two entries.
  std::set<std::string> stored;
  for (size_t i = 0; i < kNvxJobWords.size(); ++i) {
    const TNvxJobWord& entry = kNvxJobWords[i];
    EXPECT_LE(entry.Word.size(), kNvxJobWordMaxLength) << entry.Word;
    if (i > 0) {
      // The order is checked with the collation compare, not by byte values, since the words hold
      // characters of code page 1252. Neighbours that compare equal are allowed.
      EXPECT_LE(NvxCompareShort(kNvxJobWords[i - 1].Word, entry.Word), 0) << "out of order at " << entry.Word;
    }
    stored.insert(std::string(entry.Word));
  }
  for (const WordKind& defined : kDefinedWords) EXPECT_TRUE(stored.count(defined.Word)) << defined.Word;
}

TEST(JobWordsTest, EveryWordSelectsItsKindInAnyCase) {
  // Each word is looked up in three spellings, for example "bis", "BIS" and "Bis". Upper and
  // Capitalised use the product's own case functions, so letters outside ASCII follow its rules.
  for (const WordKind& defined : kDefinedWords) {
    for (const std::string& spelling : {std::string(defined.Word), Upper(defined.Word), Capitalised(defined.Word)})
      EXPECT_EQ(NvxLookupJobWord(spelling), defined.Kind) << spelling;
  }
}

TEST(JobWordsTest, KindsWithoutAWordAndUnknownWordsGiveNoWord) {
  std::set<uint8_t> kinds;
  // Collects the distinct kinds of the table; the synonyms of one kind, such as "bis" and "until",
  // fall together.
  for (const TNvxJobWord& entry : kNvxJobWords) kinds.insert(entry.Kind);
  for (const uint8_t wordless : {3, 10, 40, 47}) EXPECT_FALSE(kinds.count(wordless)) << int(wordless);
  EXPECT_EQ(kinds.size(), 49u); // 1..53 without the four
  // Near misses must not match: "fus" is only the start of a word, "ifx" has a word as its start,
  // and "primaerdatei" writes out the umlaut. "PL" is a setting name, and the line classifier
  // relies on NoWord for it to hand on the whole settings line.
  for (const char* unknown : {"", "a", "endif", "zzz", "PL", "ifx", "fus", "primaerdatei"})
    EXPECT_EQ(NvxLookupJobWord(unknown), NvxJobKind::NoWord) << unknown;
}

} // namespace
