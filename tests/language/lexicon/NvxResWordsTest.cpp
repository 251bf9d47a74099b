/*
 * Checks the table of reserved words: its order, its lookups by name and by code, its group sizes,
 * and the signatures and descriptions of its functions. Rows are numbered from 1, and a group with
 * a number inside it forms the code of a word, which several spellings may share. Much is checked
 * against the table itself, so a new or changed row has to keep the order and the counts asserted
 * here.
 */
#include "language/lexicon/NvxResWords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace {

std::string Ansi(std::u16string_view Text) { return NvxWideToAnsi(Text); }

// A plain, case-sensitive search, so the tests that use it do not depend on the lookup under test.
// It returns -1 for an unknown name.
int32_t IndexOf(std::string_view Name) {
  for (int32_t i = 1; i <= ResWordCount(); ++i) {
    if (ResWordAt(i).Name == Name) return i;
  }
  return -1;
}

TEST(ResWordTable, IsOrderedByTheEngineCollationAndEveryRowIsFound) {
  ASSERT_EQ(ResWordCount(), 297);
  for (int32_t i = 2; i <= ResWordCount(); ++i) {
    // Strictly less also rules out two neighbours that compare equal, so one name cannot stand in
    // two rows.
    EXPECT_LT(NvxCompareShort(ResWordAt(i - 1).Name, ResWordAt(i).Name), 0)
        << ResWordAt(i - 1).Name << " / " << ResWordAt(i).Name;
  }
  for (int32_t i = 1; i <= ResWordCount(); ++i) {
    const TNvxResWord& row = ResWordAt(i);
    // Each row is looked up as stored and in upper case, and both must return the same group and
    // number.
    for (std::string name : {std::string(row.Name), [&] {
                               std::string upper(row.Name);
                               NvxUpperCaseInPlace(upper);
                               return upper;
                             }()}) {
      uint8_t group = 0;
      uint8_t number = 0;
      ASSERT_TRUE(LookupResWord(name, group, number)) << name;
      EXPECT_EQ(group, row.Group) << name;
      EXPECT_EQ(number, row.FunctionNumber) << name;
    }
  }
}

TEST(ResWordTable, GroupsHoldTheirRowCounts) {
  // The counts add up to 297, the size of the table, so a row in a group not listed here would
  // break the total.
  const std::map<uint8_t, int32_t> counts = {{0, 54},   {200, 25}, {201, 32}, {202, 17}, {203, 72},
                                             {204, 9},  {206, 5},  {207, 68}, {209, 2},  {227, 13}};
  int32_t total = 0;
  for (const auto& [group, count] : counts) {
    EXPECT_EQ(ResWordGroupCount(group), count) << int(group);
    total += count;
  }
  EXPECT_EQ(total, ResWordCount());
  // The 9 is a start value that the call must overwrite. Group 209 has two rows, so asking for the
  // third gives an empty row and language 0.
  uint16_t language = 9;
  EXPECT_EQ(ResWordOfGroup(209, 1, language).Name, "Bold");
  EXPECT_EQ(language, kResWordEnglish);
  EXPECT_TRUE(ResWordOfGroup(209, 3, language).Name.empty());
  EXPECT_EQ(language, 0);
  TNvxResWords copy;
  LoadResWords(copy);
  EXPECT_EQ(copy.size(), 297u);
}

TEST(ResWordTable, LooksUpWordsCaseBlindAndUmlauts) {
  struct Case {
    std::u16string name;
    uint8_t group;
    uint8_t number;
  };
  // Different words may share a code, as Upper and GROSS both give 201 and 3. The group 0 numbers
  // 44 and 136 are also the token kinds the scanner test expects for Und and Ähnlich.
  const Case cases[] = {{u"UND", 0, 44},      {u"und", 0, 44},      {u"Und", 0, 44},    {u"Upper", 201, 3},
                        {u"GROSS", 201, 3},   {u"Größer", 0, 133},  {u"ähnlich", 0, 136}, {u"länge", 201, 5},
                        {u"Mean", 227, 10},   {u"FullTextRank", 203, 188}};
  for (const Case& c : cases) {
    uint8_t group = 0;
    uint8_t number = 0;
    ASSERT_TRUE(LookupResWord(Ansi(c.name), group, number)) << Ansi(c.name);
    EXPECT_EQ(group, c.group);
    EXPECT_EQ(number, c.number);
  }
  uint8_t group = 0;
  uint8_t number = 0;
  EXPECT_FALSE(LookupResWord("Undefined", group, number));
  EXPECT_FALSE(LookupResWord("", group, number));
  EXPECT_FALSE(LookupResWord(std::string(300, 'A'), group, number));
}

TEST(ResWordTable, CodesMapBackToTheFirstRow) {
  // The words und and and share code 44; the table order puts and first, so that name comes back.
  // An unknown code gives an empty name, or -1 from FindResWord.
  EXPECT_EQ(ResWordNameOfCode(0, 44), "and");
  EXPECT_EQ(ResWordNameOfCode(202, 10), "Chr");
  EXPECT_EQ(ResWordNameOfCode(202, 200), "");
  EXPECT_EQ(FindResWord(209, 9), -1);
  EXPECT_EQ(ResWordAt(FindResWord(207, 30)).Name, "Str");
}

TEST(ResWordTable, SignaturesAndArgumentCounts) {
  struct Case {
    std::string_view name;
    std::string signature;
    int32_t paramCount;
    int32_t argCount;
  };
  // The parameter count follows the names in the signature, with an ellipsis counting as one:
  // Choice has Select and the dots, which makes 2. The argument count can be lower, as for Str
  // with six parameters and a count of 1. The literals break after \xFC because a hex escape takes
  // in every hex digit that follows, and the next letter is a c.
  const Case cases[] = {
      {"Alles", "*Weder Parameter noch R\xFC" "ckgabewert*", 0, 0},
      {"Chr", "(Code: Integer): string", 1, 1},
      {"Abs", "(Value: Real): Real", 1, 1},
      {"Str",
       "(Value: Real; Width, Precision: Integer; ThousandSeparator, FillChar, DecimalChar: String): String", 6, 1},
      {"IntervalBound", "(TimeStamp: DateTime; Interval, Bound: Integer; Offset: DateTime): DateTime", 4, 2},
      {"DateTimeStr", "(Value: DateTime; Precision: Integer): string", 2, 1},
      {"Choice", "(Select: Integer; ...): Variant", 2, 2},
      {"NLoop", "(Variable, UpperBound: Integer; Expression1, Expression2, ...): Integer", 5, 5},
      {"Print", "(Output format): Integer", 1, 1},
      {"Default", "*Weder Parameter noch R\xFC" "ckgabewert*", 0, 0},
      {"HexStr", "(Value, Digits: Integer): String", 2, 1},
      {"TimeStr", "(Value: DateTime; Precision: Integer): String", 2, 1},
      {"Today", ": Date", 0, 0},
  };
  for (const Case& c : cases) {
    const int32_t index = IndexOf(c.name);
    ASSERT_GT(index, 0) << c.name;
    EXPECT_EQ(ResWordSignature(index), c.signature) << c.name;
    EXPECT_EQ(ResWordParamCount(index), c.paramCount) << c.name;
    EXPECT_EQ(ResWordArgCount(index), c.argCount) << c.name;
  }
  const TNvxResWord& choice = ResWordAt(IndexOf("Choice"));
  EXPECT_EQ(choice.Kind, kResWordKindFunction);
  EXPECT_EQ(ResWordKind(IndexOf("XWert")), kResWordKindCommand);
  EXPECT_EQ(ResWordDescription(IndexOf("Choice")),
            Ansi(u"Berechnet einen von mehreren Ausdrücken entsprechend des Wertes eines weiteren Ausdrucks."));
  EXPECT_EQ(ResWordAt(IndexOf("und")).Language, kResWordGerman);
  EXPECT_EQ(ResWordAt(IndexOf("and")).Language, kResWordEnglish);
}

TEST(ResWordTable, ColumnTypeNames) {
  // Valid types run from -1 to 21; a number outside that range gives an empty name instead of an
  // error.
  EXPECT_EQ(ColumnTypeName(-1), "NULL");
  EXPECT_EQ(ColumnTypeName(0), "Char");
  EXPECT_EQ(ColumnTypeName(14), "<Direct>");
  EXPECT_EQ(ColumnTypeName(21), "Guid");
  EXPECT_EQ(ColumnTypeName(22), "");
  EXPECT_EQ(ColumnTypeName(-2), "");
}

} // namespace
