/*
 * Checks the parser for parameter declarations, the tokenizer beneath it and the helpers for
 * identifiers and literals. Each parse follows the same order: SetInput, then Start to read the
 * first token, then ParseParameterList, which fills an array of records and leaves the token it
 * stopped at. Errors arrive as EParser exceptions with a code, the offending text and a place in
 * the source. ParseList turns them into plain values, so the tests can compare good and bad input
 * alike.
 */
#include "language/values/EasyPars.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <random>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"

namespace {

// The token after the list stays 0 when the parse throws, because it is taken only after
// ParseParameterList returns.
struct ParseOutcome {
  std::vector<TEasyParamRecord> params;
  std::optional<EParser> error;
  uint8_t tokenAfter = 0;
};

// Only EParser is caught, so another exception type reaches the test, which the random test relies
// on. The records are copied out after the catch, so those stored before an error can be seen as
// well.
ParseOutcome ParseList(std::string_view Text) {
  ParseOutcome outcome;
  TEasyParser parser;
  parser.SetInput(Text);
  TDynArray params(4, sizeof(TEasyParamRecord));
  try {
    parser.Start();
    parser.ParseParameterList(params);
    outcome.tokenAfter = parser.Token;
  } catch (const EParser& e) {
    outcome.error = e;
  }
  for (int32_t i = 0; i < params.Count(); ++i) {
    TEasyParamRecord record;
    params.GetItem(i, &record);
    outcome.params.push_back(record);
  }
  return outcome;
}

TEST(DeclarationParser, ParsesParameterGroups) {
  // Names joined by commas share the type behind the colon, and type names match in any letter
  // case.
  ParseOutcome two = ParseList("a, b: integer");
  ASSERT_FALSE(two.error) << two.error->what();
  ASSERT_EQ(two.params.size(), 2u);
  EXPECT_EQ(two.params[0].NameText(), "a");
  EXPECT_EQ(two.params[1].NameText(), "b");
  EXPECT_EQ(two.params[1].ValueType, 1);
  EXPECT_EQ(two.params[1].ByReference, 0);
  EXPECT_EQ(two.tokenAfter, kEasyTokEnd);

  // VAR holds for its own group only, so s is passed by reference and n is not.
  ParseOutcome mixed = ParseList("VAR s: String; n: Number[3, 4]");
  ASSERT_FALSE(mixed.error) << mixed.error->what();
  ASSERT_EQ(mixed.params.size(), 2u);
  EXPECT_EQ(mixed.params[0].ByReference, 1);
  EXPECT_EQ(mixed.params[0].ValueType, 3);
  EXPECT_EQ(mixed.params[1].ByReference, 0);
  EXPECT_EQ(mixed.params[1].ValueType, 2);
  EXPECT_EQ(mixed.params[1].BoundCount, 2);
  EXPECT_EQ(mixed.params[1].Bounds[0], 3);
  EXPECT_EQ(mixed.params[1].Bounds[1], 4);

  // Empty brackets still count as one dimension, with -1 as its bound.
  ParseOutcome open = ParseList("var Stars: Integer[]");
  ASSERT_FALSE(open.error);
  EXPECT_EQ(open.params[0].BoundCount, 1);
  EXPECT_EQ(open.params[0].Bounds[0], -1);
  EXPECT_EQ(open.params[0].ByReference, 1);

  ParseOutcome ten = ParseList("m: Real[1,2,3,4,5,6,7,8,9,10]");
  ASSERT_FALSE(ten.error);
  EXPECT_EQ(ten.params[0].BoundCount, 10);
  EXPECT_EQ(ten.params[0].Bounds[9], 10);

  // A long name is cut to 40 characters without an error.
  ParseOutcome longName = ParseList(std::string(50, 'x') + ": Date");
  ASSERT_FALSE(longName.error);
  EXPECT_EQ(longName.params[0].NameText(), std::string(40, 'x'));
  EXPECT_EQ(longName.params[0].ValueType, 5);

  // A token that cannot continue the list ends it without an error and stays current for the
  // caller, here the closing parenthesis.
  ParseOutcome rest = ParseList("a: Time) x");
  ASSERT_FALSE(rest.error);
  EXPECT_EQ(rest.tokenAfter, kEasyTokCloseParen);
}

TEST(DeclarationParser, RefusesBadListsWithTheirCodes) {
  struct Case {
    std::string text;
    int32_t code;
    std::string argument;
  };
  // The message is only the text of the offending token, and it is empty at the end of the input.
  // Code 50 marks an unknown type name, 45 a character that starts no token, and 102 a token in
  // the wrong place. A semicolon must be followed by another group, and neither a comment nor the
  // end of the text counts as one. A bound that is too large and an eleventh bound are also
  // refused with 102.
  const Case cases[] = {
      {"a: Currency", 50, "Currency"},
      {"a Integer", 102, "Integer"},
      {"a: Integer;", 102, ""},
      {"a: Integer; .. comment", 102, ".. comment"},
      {"m: Real[1,2,3,4,5,6,7,8,9,10,11]", 102, "11"},
      {"m: Real[1,x]", 102, "x"},
      {"m: Real[1", 102, ""},
      {"a, : Integer", 102, ":"},
      {"a: 'open", 102, "'open"},
      {"a: Integer % b", 45, "%"},
      {"var var: Integer", 102, "var"},
      {"a, procedure: Integer", 102, "procedure"},
      {"a: Real[99999999999]", 102, "99999999999"},
  };
  for (const Case& c : cases) {
    ParseOutcome outcome = ParseList(c.text);
    ASSERT_TRUE(outcome.error) << c.text;
    EXPECT_EQ(outcome.error->Code, c.code) << c.text;
    EXPECT_EQ(std::string(outcome.error->what()), c.argument) << c.text;
  }
}

TEST(DeclarationParser, TracksLinesAndColumns) {
  ParseOutcome outcome = ParseList("a: Integer;\r\n\tb: Bogus");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->Code, 102); // the line break is a token of its own
  ParseOutcome second = ParseList("a:\tBogus");
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->Code, 50);
  EXPECT_EQ(second.error->Line, 0);
  // The tab appears as two spaces in the reported line. Lines count from 0, and the column lies at
  // the end of the refused word: counted from 1 in the raw text, Bogus fills 4 to 8.
  EXPECT_EQ(second.error->LineText, "a:  Bogus");
  EXPECT_EQ(second.error->Column, 8);
}

TEST(DeclarationParser, TokenizesOperatorsKeywordsAndComments) {
  TEasyParser parser;
  const std::string text = "PROZEDUR x := <> <= >= # y.. rest\r\n'q' 1.5 endproz";
  parser.SetInput(text);
  parser.Start();
  // Start has already read the first token, so both lists begin with it before the loop calls
  // NextToken.
  std::vector<uint8_t> tokens{parser.Token};
  std::vector<std::string> texts{parser.TokenText};
  while (parser.Token != kEasyTokEnd) {
    parser.NextToken();
    tokens.push_back(parser.Token);
    texts.push_back(parser.TokenText);
  }
  const std::vector<uint8_t> expected = {kEasyTokProcedure,  kEasyTokIdentifier, kEasyTokAssign,
                                         kEasyTokNotEqual,   kEasyTokLessEqual,  kEasyTokGreaterEqual,
                                         kEasyTokHash,       kEasyTokIdentifier, kEasyTokComment,
                                         kEasyTokLineBreak,  kEasyTokString,     kEasyTokNumber,
                                         kEasyTokEndProc,    kEasyTokEnd};
  EXPECT_EQ(tokens, expected);
  // Comments and line breaks are tokens here and not skipped, and a string keeps its quotes,
  // unlike the result of ScanDeclToken below.
  EXPECT_EQ(texts[8], ".. rest");
  EXPECT_EQ(texts[10], "'q'");
  EXPECT_EQ(parser.Line, 1);
}

TEST(DeclarationParser, ClassNamesAddedToTheContextAreTypes) {
  TEasyParser parser;
  parser.Context.AddClass("Kunde", 1004);
  // This later entry does not override the built-in type, so n below still gets 1 and not 1005.
  parser.Context.AddClass("integer", 1005); // known names keep their meaning
  parser.SetInput("k: KUNDE; n: Integer");
  TDynArray params(2, sizeof(TEasyParamRecord));
  parser.Start();
  parser.ParseParameterList(params);
  TEasyParamRecord record;
  params.GetItem(0, &record);
  EXPECT_EQ(record.ValueType, 1004);
  params.GetItem(1, &record);
  EXPECT_EQ(record.ValueType, 1);
}

TEST(EasyIdentifiers, LettersIdentifiersAndRepair) {
  EXPECT_TRUE(IsEasyIdentifier(NvxWideToAnsi(u"Größe")));
  EXPECT_TRUE(IsEasyIdentifier(NvxWideToAnsi(u"ärger")));
  EXPECT_TRUE(IsEasyIdentifier(std::string(40, 'a')));
  EXPECT_FALSE(IsEasyIdentifier(std::string(41, 'a')));
  EXPECT_FALSE(IsEasyIdentifier("1a"));
  EXPECT_FALSE(IsEasyIdentifier(""));
  EXPECT_FALSE(IsEasyIdentifier(NvxWideToAnsi(u"é")));
  // The repair replaces each character that does not fit with an underscore and keeps the length.
  // A 45-character text therefore stays above the limit of 40, and an empty text stays empty.
  EXPECT_EQ(MakeEasyIdentifier("1a b"), "_a_b");
  EXPECT_EQ(MakeEasyIdentifier(""), "");
  EXPECT_EQ(MakeEasyIdentifier(std::string(45, '#')), std::string(45, '_'));
}

TEST(DeclarationTokens, ScanDeclTokenKinds) {
  struct Case {
    std::string text;
    uint8_t kind;
    std::string token;
  };
  // The separators choose among the numeric kinds: one dot gives 21, a colon 22, two dots 23.
  // Three dots fit none of them and give kind 0, though the text is still returned, while an
  // unknown character gives 0 with an empty token.
  const Case cases[] = {{"12.3.2024", 23, "12.3.2024"}, {"10:30", 22, "10:30"}, {"1.2.3.4", 0, "1.2.3.4"},
                        {"  3.25", 21, "3.25"},        {"'a b'", 29, "a b"},   {"Name1 x", 8, "Name1"},
                        {";", 6, ";"},                 {"=", 14, "="},         {":", 5, ":"},
                        {"", 0, ""},                   {"%", 0, ""}};
  for (const Case& c : cases) {
    int32_t pos = 1;
    std::string token;
    EXPECT_EQ(ScanDeclToken(c.text, pos, token, 255), c.kind) << c.text;
    EXPECT_EQ(token, c.token) << c.text;
  }
  int32_t pos = 1;
  std::string token;
  // The last argument limits the length of the token text, not its kind: three of the six letters
  // come back, still as kind 8.
  EXPECT_EQ(ScanDeclToken("abcdef", pos, token, 3), 8);
  EXPECT_EQ(token, "abc");
}

TEST(DeclarationTokens, LiteralValuesIgnoreTheProcessLocale) {
  // A comma locale where the machine has one; the results must not change.
  struct CommaLocale {
    // Where this locale is not installed, setlocale changes nothing and the checks run under the
    // current one. The destructor sets C again however the test ends, so later tests do not
    // inherit a decimal comma.
    CommaLocale() { std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, "C"); }
  } commaLocale;
  EXPECT_EQ(LiteralToValue("3.25", kEasyTokNumber), 3.25);
  TEasyParser parser;
  parser.SetInput("a: Real[2.6]");
  TDynArray params(1, sizeof(TEasyParamRecord));
  parser.Start();
  parser.ParseParameterList(params);
  TEasyParamRecord record;
  params.GetItem(0, &record);
  // A fractional bound is rounded to a whole number, so 2.6 becomes 3.
  EXPECT_EQ(record.Bounds[0], 3);
  // A time counts in minutes: 10 * 60 + 30 = 630.
  EXPECT_EQ(LiteralToValue("10:30", kEasyTokTime), 630);
  EXPECT_EQ(LiteralToValue("1.1.2000", kEasyTokDate), NvxDateToDayNumber(NvxPackDate(2000, 1, 1)));
  // An impossible date gives 0 and does not throw, whereas a malformed number or a token that is
  // no literal throws EConvertError.
  EXPECT_EQ(LiteralToValue("31.2.2000", kEasyTokDate), 0);
  EXPECT_THROW(LiteralToValue("x", kEasyTokIdentifier), platform::EConvertError);
  EXPECT_THROW(LiteralToValue("1.2.3", kEasyTokNumber), platform::EConvertError);
}

} // namespace

namespace {

// Random declaration texts (fixed seed) parse or raise EParser with one of its codes.
TEST(DeclarationParser, SurvivesRandomTexts) {
  std::mt19937 random(4141);
  const std::vector<std::string> pieces = {"a",  "VAR ", ": ", "Integer", "Real", ";", ",", "[", "]", "3",
                                           "1.5", "'", "..", "\r\n", "%", " ", "procedure", "$x", "<=", "("};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    // Up to eleven pieces are joined, and an empty text can occur too. Whole words and brackets
    // get deeper into the grammar than random characters would.
    for (int i = random() % 12; i > 0; --i) text += pieces[random() % pieces.size()];
    ParseOutcome outcome;
    ASSERT_NO_THROW(outcome = ParseList(text)) << text; // only EParser, which ParseList catches
    if (outcome.error) {
      const int32_t code = outcome.error->Code;
      EXPECT_TRUE(code == 102 || code == 56 || code == 50 || code == 45) << code << " " << text;
    }
  }
}

} // namespace
