/*
 * Checks the small reading routines behind the lexicon: numbers, names, paths, text tokens, typed
 * literals, link texts and identifier replacement, and also the result codes for folder
 * operations. The readers take a 1-based position by reference and move it forward, so many checks
 * compare both the text returned and where the position stops. The folder test works on a real
 * temporary directory and runs its steps in a fixed order, each relying on the state left by the
 * one before.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/NvxResWords.h"
#include "platform/LastError.h"
#include "tests/support/TempDir.h"

namespace {

TEST(LexicalRoutines, SmallNumbersStopAddingFrom6500AndIntegersHoldAtTheLimit) {
  struct Case {
    std::string text;
    uint16_t value;
    int32_t endPos;
  };
  // A digit is added only while the value is below 6500, yet later digits are still consumed. For
  // 649999 the value 6499 takes one more digit to become 64999, and the last 9 is skipped with the
  // position at 7. The limit keeps the result within uint16_t, as 6499 * 10 + 9 is the largest
  // possible.
  const Case cases[] = {{"99999", 9999, 6}, {"649999", 64999, 7}, {"12a", 12, 3}, {"x", 0, 1}, {"", 0, 1}};
  for (const Case& c : cases) {
    int32_t pos = 1;
    EXPECT_EQ(ReadSmallNumber(c.text, pos), c.value) << c.text;
    EXPECT_EQ(pos, c.endPos) << c.text;
  }
  int32_t pos = 1;
  EXPECT_EQ(ReadIntegerA("2147483647", pos), 2147483647);
  pos = 1;
  // All twenty digits are consumed although the value stays at the int32_t maximum, so the
  // position lands on the x.
  EXPECT_EQ(ReadIntegerA("99999999999999999999x", pos), 2147483647);
  EXPECT_EQ(pos, 21);
}

TEST(LexicalRoutines, NamesIdentifiersAndPaths) {
  int32_t pos = 1;
  // The given delimiter is consumed too: the dot is at 11 and the position moves to 12.
  EXPECT_EQ(ReadNameA("  Kunde-Nr. rest", pos, '.'), "Kunde-Nr");
  EXPECT_EQ(pos, 12);
  pos = 1;
  EXPECT_EQ(ReadName(" 'Mein Feld' x", pos, 0), "Mein Feld");
  EXPECT_EQ(pos, 12); // on the closing quote
  pos = 1;
  // A dot between two parts stays in the name, a trailing one does not.
  EXPECT_EQ(ReadName("Tab.Feld.", pos, 0), "Tab.Feld");
  pos = 3;
  EXPECT_EQ(ReadNameW(u"  Straße)", pos, 0), u"Straße");
  EXPECT_EQ(pos, 9);
  pos = 1;
  // ReadIdentW does not skip the leading blank and returns nothing, while ReadIdentifierW below
  // steps over it.
  EXPECT_EQ(ReadIdentW(u" abc", pos, 0), u"");
  pos = 1;
  EXPECT_EQ(ReadIdentifierW(u" abc+1", pos, 0), u"abc");
  EXPECT_EQ(pos, 5);
  pos = 1;
  EXPECT_EQ(ReadPathWord(" c:\\daten\\kunden.dat,", pos), "c:\\daten\\kunden.dat");
  pos = 1;
  EXPECT_EQ(ReadPathWordW(u"a/b.txt x", pos), u"a/b.txt");
  // A position beyond the end yields an empty name.
  pos = 40;
  EXPECT_EQ(ReadNameW(u"short", pos, 0), u"");
}

TEST(LexicalRoutines, NumberTokensGiveBackAFinalDot) {
  int32_t pos = 1;
  EXPECT_EQ(ScanNumberW(u"1.2.2000_12:30 x", pos), u"1.2.2000_12:30");
  pos = 1;
  EXPECT_EQ(ScanNumberW(u"3.name", pos), u"3");
  EXPECT_EQ(pos, 2);
}

TEST(LexicalRoutines, TextTokens) {
  struct Case {
    std::u16string text;
    int32_t kind;
    std::u16string token;
    int32_t endPos;
  };
  // A quoted token stops on its closing quote, not behind it: the quote of 'ab c' is at 6 and so
  // is the position, so a caller has to step over it before reading on. Blanks alone give the kind
  // for other text with an empty token.
  const Case cases[] = {
      {u"  $Kunden", kTextTokenSign, u"$", 4}, {u"'ab c' x", kTextTokenQuoted, u"ab c", 6},
      {u"Name1+", kTextTokenWord, u"Name1", 6}, {u"12.5:3_x", kTextTokenNumber, u"12.5:3_", 8},
      {u"#", kTextTokenOther, u"#", 2},          {u"   ", kTextTokenOther, u"", 4},
  };
  for (const Case& c : cases) {
    int32_t pos = 1;
    std::u16string token;
    EXPECT_EQ(ScanTextToken(c.text, pos, token), c.kind);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(pos, c.endPos);
  }
}

TEST(LexicalRoutines, PlainIdentifiers) {
  EXPECT_TRUE(IsPlainIdentifier("Kunde_Nr-2"));
  EXPECT_TRUE(IsPlainIdentifier("\xE4rger")); // a small umlaut may begin it
  EXPECT_TRUE(IsPlainIdentifier(std::string(40, 'a')));
  EXPECT_FALSE(IsPlainIdentifier(std::string(41, 'a')));
  EXPECT_FALSE(IsPlainIdentifier(""));
  EXPECT_FALSE(IsPlainIdentifier("1a"));
  EXPECT_FALSE(IsPlainIdentifier("a b"));
}

TEST(ValueLiterals, KindsBySeparators) {
  TNvxVariant value;
  // The separators decide the kind: a colon makes a time, two dots a date in day.month.year order,
  // an underscore joins both, and a single dot makes a real. 12:30 is 12 * 60 + 30 = 750 minutes.
  ASSERT_EQ(ParseValueLiteral(u"12:30", value), 0);
  EXPECT_EQ(value.Kind(), kNvxVarTime);
  EXPECT_EQ(value.Ticks(), 750 * kNvxTicksPerMinute);
  ASSERT_EQ(ParseValueLiteral(u"1.2.2000", value), 0);
  EXPECT_EQ(value.Kind(), kNvxVarDate);
  EXPECT_EQ(value.DayNumber(), NvxDateToDayNumber(NvxPackDate(2000, 2, 1)));
  ASSERT_EQ(ParseValueLiteral(u"1.2.2000_8:00", value), 0);
  EXPECT_EQ(value.Kind(), kNvxVarTimeStamp);
  EXPECT_EQ(value.TimeStamp(), NvxMakeTimeStamp(NvxPackDate(2000, 2, 1), 8 * 3600 * 1000));
  // The magnitude does not fit a positive int64_t, so the sign has to count while the digits are
  // converted.
  ASSERT_EQ(ParseValueLiteral(u"-9223372036854775808", value), 0);
  EXPECT_EQ(value.Kind(), kNvxVarInteger);
  EXPECT_EQ(value.Integer(), INT64_MIN);
  ASSERT_EQ(ParseValueLiteral(u"2.5", value), 0);
  EXPECT_EQ(value.Kind(), kNvxVarReal);
  EXPECT_EQ(value.Real(), 2.5);
  EXPECT_EQ(ParseValueLiteral(u"1.2.3.4", value), -NvxErr::IncompleteExpression);
  EXPECT_EQ(ParseValueLiteral(u"12abc", value), -NvxErr::InvalidNumber);
  EXPECT_EQ(ParseValueLiteral(u"31.2.2000", value), -NvxErr::InvalidTimeStamp);
  EXPECT_EQ(ParseValueLiteral(u"25:99", value), -NvxErr::InvalidTimeStamp);
}

TEST(ValueLiterals, NumberLiteralsSayWholeOrFraction) {
  double real = 0;
  int64_t integer = 0;
  // The return value tells which output to read: 1 means integer, 0 means real, a negative value
  // is an error. A time becomes a fraction of a day, so 12:00 gives 0.5.
  EXPECT_EQ(ParseNumberLiteral(u"42", real, integer), 1);
  EXPECT_EQ(integer, 42);
  EXPECT_EQ(ParseNumberLiteral(u"1.1.2000", real, integer), 1);
  EXPECT_EQ(integer, NvxDateToDayNumber(NvxPackDate(2000, 1, 1)));
  EXPECT_EQ(ParseNumberLiteral(u"0.25", real, integer), 0);
  EXPECT_EQ(real, 0.25);
  EXPECT_EQ(ParseNumberLiteral(u"12:00", real, integer), 0);
  EXPECT_DOUBLE_EQ(real, 0.5);
  EXPECT_EQ(ParseNumberLiteral(u"x", real, integer), -NvxErr::InvalidNumber);
}

TEST(LinkTexts, FormatAndParseBothSides) {
  const std::u16string text = FormatLinkText({u"$Orders", u"CustNo"}, {u"Customer", u"No"});
  EXPECT_EQ(text, u" $Orders[CustNo]= Customer[No]");
  TNvxLinkSide side;
  ASSERT_EQ(ParseLinkText(1, text, side), 0);
  EXPECT_EQ(side.Table, u"Orders");
  EXPECT_EQ(side.Column, u"CustNo");
  ASSERT_EQ(ParseLinkText(2, u" Orders[CustNo]= $Customer[No]", side), 0);
  EXPECT_EQ(side.Table, u"Customer");
  EXPECT_EQ(side.Column, u"No");
  // The failure code follows the side asked for: -1 for the first, -2 for the second.
  EXPECT_EQ(ParseLinkText(1, u" Orders[CustNo] Customer[No]", side), -1);
  EXPECT_EQ(ParseLinkText(2, u" Orders[CustNo]= Customer", side), -2);
  EXPECT_EQ(ParseLinkText(2, u"=", side), -2);
}

TEST(ReplaceIdentifier, RenamesWholeWordsAndCopiesEverythingElseFaithfully) {
  struct Case {
    std::u16string text;
    std::u16string expected;
  };
  // Matching is case-sensitive and covers whole words, and a hyphen belongs to the word, so Name-1
  // stays. In 3Name the digit is scanned as a number of its own, which leaves Name to be replaced.
  // An unclosed quote protects the rest of the text.
  const Case cases[] = {
      {u"Name", u"Kunde"},
      {u"  Name +\t'Name' + Name2 + \"it's Name\"", u"  Kunde +\t'Name' + Name2 + \"it's Name\""},
      {u"Upper(Name), -Datum", u"Upper(Kunde), -Datum"},
      {u"name + Name-1 + 3Name", u"name + Name-1 + 3Kunde"},
      {u"'unterminated Name", u"'unterminated Name"},
      {u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplaceIdentifier(c.text, u"Name", u"Kunde"), c.expected);
}

} // namespace

namespace {

TEST(DirectoryFunctions, ResultCodesOfRealFolders) {
  nvxtest::TempDir dir;
  const std::string folder = dir.File("made");
  EXPECT_EQ(MakeDirResult(folder), 0);
  EXPECT_EQ(MakeDirResult(folder), 1);
  EXPECT_EQ(MakeDirResult(dir.File("missing/child")), 2);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // folder removal is tried and refused.
  std::ofstream(folder + "/inside.txt") << "x";
  EXPECT_EQ(RemDirResult(folder), 1);
  std::remove((folder + "/inside.txt").c_str());
  EXPECT_EQ(RemDirResult(folder), 0);
  EXPECT_EQ(RemDirResult(folder), 2);
  // These mappings take an error code directly, so no directory change or denied access has to be
  // provoked.
  EXPECT_EQ(ChDirResultOf(platform::ERROR_PATH_NOT_FOUND), 1);
  EXPECT_EQ(ChDirResultOf(platform::ERROR_ACCESS_DENIED), 2);
  EXPECT_EQ(ChDirResultOf(platform::ERROR_INVALID_NAME), 3);
  EXPECT_EQ(MakeDirResultOf(platform::ERROR_ACCESS_DENIED), 3);
  EXPECT_EQ(RemDirResultOf(platform::ERROR_ACCESS_DENIED), 3);
  EXPECT_EQ(RemDirResultOf(platform::ERROR_DIRECTORY), 4);
}

} // namespace
