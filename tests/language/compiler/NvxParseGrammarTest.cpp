// The grammar compiler's byte code, against a small database of real table
// files: operators and markers, comparisons, lists and ranges, constants,
// names of every kind, constructs, and the statistic functions.

#include "tests/language/ParseTestSupport.h"

namespace {

using nvxtest::CodeBytes;
using nvxtest::FieldCode;
using nvxtest::Var;
using nvxtest::Word;

class GrammarTest : public nvxtest::CompilerTest {
protected:
  void SetUp() override { MakeDatabase(); }
};

// The code of a condition with its skip markers: Marker(x) is 252 and the length of x, then x.
std::string Marker(const std::string& RightOperand) {
  // The length counts x alone, without the marker's own bytes. For c, a variable whose code takes
  // three bytes, the word after 252 holds 3.
  return CodeBytes({252}) + Word(static_cast<int>(RightOperand.size())) + RightOperand;
}

TEST_F(GrammarTest, AndAndOrCarryTheLengthOfTheirRightOperand) {
  const int32_t a = Declare("a", kEasyTypeInteger);
  const int32_t b = Declare("b", kEasyTypeInteger);
  const int32_t c = Declare("c", kEasyTypeInteger);
  const std::string right = Var(b) + CodeBytes({133, 68, 2});
  EXPECT_EQ(Condition(u"a < 1, b > 2 \\ c"),
            Var(a) + CodeBytes({128, 68, 1, 44}) + Marker(right) + CodeBytes({92}) + Marker(Var(c)));
  // and, und, & and the comma are one operator; or, oder and \ another.
  EXPECT_EQ(Condition(u"a und b & c"), Condition(u"a, b and c"));
  EXPECT_EQ(Condition(u"a oder b"), Condition(u"a \\ b"));
  // A marker covers a right operand that holds markers of its own.
  const std::string inner = CodeBytes({40}) + Var(b) + CodeBytes({92}) + Marker(Var(c)) + CodeBytes({41});
  EXPECT_EQ(Condition(u"a and (b or c)"), Var(a) + CodeBytes({44}) + Marker(inner));
}

TEST_F(GrammarTest, ComparisonsRangesAndLists) {
  const int32_t x = Declare("x", kEasyTypeInteger);
  const std::string preis = FieldCode(kKunden, 6);
  // 127 stands before the lower bound and 129 before the upper one; 129 is also the code that x <=
  // 1 gets in the table below.
  EXPECT_EQ(Condition(u"Preis from 10 upto 20"), preis + CodeBytes({127, 68, 10, 129, 68, 20}));
  EXPECT_EQ(Condition(u"Preis von 10 bis 20"), Condition(u"Preis from 10 upto 20"));
  // The 8, in four bytes with the low byte first, is the length of the elements' code: three
  // constants of two bytes and two separators. Unlike the comma between conditions, the 44 between
  // elements has no skip marker behind it.
  EXPECT_EQ(Condition(u"x in [1, 2, 3]"),
            Var(x) + CodeBytes({138, 224, 8, 0, 0, 0, 68, 1, 44, 68, 2, 44, 68, 3}));
  const struct {
    std::u16string Text;
    int Operator;
  } comparisons[] = {{u"x < 1", 128}, {u"x <= 1", 129}, {u"x = 1", 130}, {u"x <> 1", 131}, {u"x >< 1", 131},
                     {u"x # 1", 131}, {u"x >= 1", 132}, {u"x > 1", 133}, {u"x | 1", 134}, {u"x hat 1", 134},
                     {u"x ? 1", 135}, {u"x wie 1", 135}, {u"x \u00C4hnlich 1", 136}, {u"x ist 1", 130},
                     {u"x Kleiner 1", 128}};
  for (const auto& c : comparisons)
    EXPECT_EQ(Condition(c.Text), Var(x) + CodeBytes({c.Operator, 68, 1})) << NvxUtf16ToUtf8(c.Text);
}

TEST_F(GrammarTest, ConstantsTakeTheirShortestForm) {
  // The first byte tells the form: 68 has one value byte, 67 two and 66 eight, low byte first. So
  // 255 still fits 68, while 256 becomes 67, 0, 1. A minus sign stays an operator, 45, ahead of
  // the constant. A text is 65, a two-byte character count and two bytes per character; the
  // doubled quote in 'it''s' counts once, which gives 4.
  const struct {
    std::u16string Text;
    std::string Code;
  } cases[] = {
      {u"255", CodeBytes({68, 255})},
      {u"256", CodeBytes({67, 0, 1})},
      {u"65536", CodeBytes({66, 0, 0, 1, 0, 0, 0, 0, 0})},
      {u"-1", CodeBytes({45, 68, 1})},
      {u"'ab'", CodeBytes({65, 2, 0, 97, 0, 98, 0})},
      {u"'it''s'", CodeBytes({65, 4, 0, 'i', 0, 't', 0, '\'', 0, 's', 0})},
      {u"Ja", CodeBytes({68, 1})},
      {u"false", CodeBytes({68, 0})},
      {u"NULL", CodeBytes({63})},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(coder->BeginScan(kKunden, 1, c.Text), 0);
    EXPECT_EQ(coder->CodeExpression(), 0) << NvxUtf16ToUtf8(c.Text);
    EXPECT_EQ(coder->Code, c.Code) << NvxUtf16ToUtf8(c.Text);
  }
}

TEST_F(GrammarTest, ABracketedConditionGoesOnAsTheLeftOperand) {
  const int32_t a = Declare("a", kEasyTypeInteger);
  // The bracket's code stays as it is from 40 to 41, and the product and the comparison are
  // appended behind it in source order, with no marker.
  EXPECT_EQ(Condition(u"(a + 1) * 2 > 3"), CodeBytes({40}) + Var(a) + CodeBytes({43, 68, 1, 41, 42, 68, 2, 133, 68, 3}));
  EXPECT_EQ(Condition(u"not (a > 1)"), CodeBytes({126, 40}) + Var(a) + CodeBytes({133, 68, 1, 41}));
  EXPECT_EQ(Condition(u"a Div 2 Mod 3 = 0"), Var(a) + CodeBytes({154, 68, 2, 153, 68, 3, 130, 68, 0}));
}

TEST_F(GrammarTest, FieldsTablesAndLinkPaths) {
  EXPECT_EQ(Condition(u"Name"), FieldCode(kKunden, 2));
  EXPECT_EQ(Condition(u"Auftraege.Betrag"), FieldCode(kAuftraege, 3));
  EXPECT_EQ(Condition(u"$Auftraege.Betrag"), FieldCode(kAuftraege, 3));
  EXPECT_EQ(Condition(u"{Auftraege}.Betrag"), FieldCode(kAuftraege, 3));
  EXPECT_EQ(Condition(u"Orte"), CodeBytes({69, kOrte}));
  // Orders.Customer.Name over one Link column: 254, one hop, two entries.
  EXPECT_EQ(Condition(u"Auftraege.Kunde.Name"),
            CodeBytes({254, 1, kAuftraege, 2, 0, kKunden, 2, 0}));
  // The count after 254 is the number of hops, one less than the entries. Each entry is a slot and
  // a two-byte column: column 2 of Auftraege leads to Kunden, column 4 of Kunden to Orte, and
  // column 3 of Orte is the field that is read.
  EXPECT_EQ(Condition(u"Kunde.Ort.Plz", kAuftraege), CodeBytes({254, 2, kAuftraege, 2, 0, kKunden, 4, 0, kOrte, 3, 0}));
  // These checks read the sets left by the compile just above, so no other Condition may come
  // between. The table where the path starts is in Relations; those reached over links are kept
  // apart in LinkRelations.
  EXPECT_TRUE(RltnSetContains(coder->Relations, kAuftraege));
  EXPECT_FALSE(RltnSetContains(coder->Relations, kOrte));
  EXPECT_TRUE(RltnSetContains(coder->LinkRelations, kKunden));
  EXPECT_TRUE(RltnSetContains(coder->LinkRelations, kOrte));
}

TEST_F(GrammarTest, ProceduresAssignmentsAndConversions) {
  int16_t error = 0;
  ASSERT_NE(store->AddProcedure("P", error), nullptr);
  const int32_t p = store->FindProcedure("P");
  EXPECT_EQ(Condition(u"P(1, 2)"), CodeBytes({223}) + Word(p) + CodeBytes({40, 68, 1, 44, 68, 2, 41}));
  EXPECT_EQ(Condition(u"P()"), CodeBytes({223}) + Word(p) + CodeBytes({40, 41}));
  const int32_t name = Declare("Nam", kEasyTypeInteger);
  EXPECT_EQ(Condition(u"Nam := 5"), Var(name) + CodeBytes({253, 68, 5}));
  ASSERT_EQ(coder->BeginScan(kKunden, 1, u"Nam := Nam + 1"), 0);
  EXPECT_EQ(coder->CodeAssignment(), 0);
  EXPECT_EQ(coder->Code, Var(name) + CodeBytes({253}) + Var(name) + CodeBytes({43, 68, 1}));
  // A comparison is a valid condition but no assignment: CodeAssignment insists on := and reports
  // the missing sign as the error argument. The coder returns its errors as negative numbers.
  ASSERT_EQ(coder->BeginScan(kKunden, 1, u"Nam = 1"), 0);
  EXPECT_EQ(coder->CodeAssignment(), -56);
  EXPECT_EQ(services->ErrorArg(), ":=");
}

TEST_F(GrammarTest, ArraysAndSubstrings) {
  TNvxArrayBounds bounds;
  const int32_t upper[] = {3, 4};
  ASSERT_EQ(TNvxArrayBounds::Make(upper, kEasyTypeInteger, bounds), 0);
  const int32_t matrix = store->DeclareArray("M", false, bounds, kEasyTypeInteger);
  ASSERT_GT(matrix, 0);
  EXPECT_EQ(Condition(u"M[1, 2]"), CodeBytes({251}) + Word(matrix) + CodeBytes({2, 91, 68, 1, 44, 68, 2, 93}));
  EXPECT_EQ(Condition(u"Name[2, 3]"), FieldCode(kKunden, 2) + CodeBytes({91, 68, 2, 44, 68, 3, 93}));
}

TEST_F(GrammarTest, ChoiceGetsItsOffsetTableAndNoBrackets) {
  const int32_t k = Declare("k", kEasyTypeInteger);
  const std::string code = Condition(u"Choice(k, 'a', 'bc')");
  // The selector takes three bytes and its comma one, so choice 1 starts at 1 + 4 = 5. Its text
  // takes five bytes and the next comma one, which puts choice 2 at 11; its seven bytes end the 17
  // bytes of the arguments. The leading 3 is the number of entries.
  const std::string arguments = Var(k) + CodeBytes({44, 65, 1, 0, 'a', 0, 44, 65, 2, 0, 'b', 0, 'c', 0});
  // Entries: 1 + the offset of choice 1 and 2 from the selector's first byte, then the length.
  EXPECT_EQ(code, CodeBytes({213, 3, 0, 5, 0, 11, 0, 17, 0}) + arguments);
  int32_t pos = 1;
  TNvxChoiceTable table;
  ASSERT_EQ(ReadChoiceTable(code, pos, table), 0);
  EXPECT_EQ(table.ChoiceStart(0), table.ChoiceStart(2)) << "a selector outside 1..2 takes the last choice";
  EXPECT_EQ(table.ChoiceStart(3), table.ChoiceStart(2));
  // Positions in the table count from 1, hence the - 1 for the string index. The function byte,
  // the count and three entries take nine bytes, so choice 1 starts at 14, choice 2 at 20, and End
  // is 27, one past the 26 bytes of code.
  EXPECT_EQ(code[size_t(table.ChoiceStart(1) - 1)], char(65));
  EXPECT_EQ(table.End(), static_cast<int32_t>(code.size()) + 1);
}

TEST_F(GrammarTest, RecordLoopsHoldTheirSlotsAndLength) {
  const std::string code = Condition(u"CountRecs(Betrag > 100)", kAuftraege);
  const std::string argument = FieldCode(kAuftraege, 3) + CodeBytes({133, 68, 100});
  std::string set(32, '\0');
  // The set has 32 bytes with one bit per slot. Setting the bit in byte 0 works as long as
  // kAuftraege is below 8.
  set[0] = static_cast<char>(1 << kAuftraege);
  EXPECT_EQ(code, CodeBytes({219}) + set + CodeBytes({static_cast<int>(argument.size())}) + argument);
}

TEST_F(GrammarTest, BuiltInFunctionsAndTheirGroups) {
  uint8_t group = 0;
  uint8_t number = 0;
  ASSERT_TRUE(LookupResWord("Abs", group, number));
  EXPECT_EQ(Condition(u"Abs(-2)"), CodeBytes({group, number, 40, 45, 68, 2, 41}));
  EXPECT_EQ(Condition(u"Default"), CodeBytes({223, 0, 0}));
  EXPECT_EQ(Condition(u"Alles"), CodeBytes({211}));
}

TEST_F(GrammarTest, AStatisticFunctionIsOneVariablePerArgumentAndLevel) {
  const std::string sum = Condition(u"Sum(Betrag) + Sum(Betrag)", kAuftraege);
  ASSERT_EQ(sum.size(), 7u);
  EXPECT_EQ(sum.substr(0, 3), sum.substr(4, 3)) << "one variable for both uses";
  const std::string leveled = Condition(u"Sum[1](Betrag)", kAuftraege);
  EXPECT_NE(leveled, sum.substr(0, 3));
  // The number follows the variable's first byte, low byte first. The casts to uint8_t come before
  // widening, since a char of 128 or more may be negative and would set the higher bits.
  const int32_t number = static_cast<uint8_t>(sum[1]) | (static_cast<uint8_t>(sum[2]) << 8);
  ASSERT_TRUE(store->IsStatisticFunction(number));
  const TNvxVariable& variable = *store->GetVariable(number);
  EXPECT_EQ(variable.Name, CodeBytes({227, 4, 0}) + FieldCode(kAuftraege, 3));
  EXPECT_EQ(variable.ValueType, kEasyTypeReal) << "Sum keeps a Float column's type";
  EXPECT_TRUE(RltnSetContains(store->GetDependencies(number), kAuftraege));
  // Count gives Integer; Avg of a text is refused.
  const std::string count = Condition(u"Count(Name)", kAuftraege);
  EXPECT_EQ(store->GetVariable(static_cast<uint8_t>(count[1]))->ValueType, kEasyTypeInteger);
  std::string code;
  EXPECT_EQ(Condition(u"Avg(Name)", code, kAuftraege), -139);
  // A field's type comes from its column; anything else from the check pass.
  for (const auto& run : solver->Runs) EXPECT_EQ(run.Mode, 0);
}

TEST_F(GrammarTest, StatisticResultTypes) {
  // Result holds either a value type or a negative error. Avg turns Integer into Real, Count gives
  // Integer even for a text, and the function numbers 0 and 13 give kEasyTypeAny rather than an
  // error.
  const struct {
    uint8_t Function;
    uint16_t Argument;
    int32_t Result;
  } cases[] = {{kStatSum, kEasyTypeInteger, kEasyTypeInteger}, {kStatZSum, kEasyTypeReal, kEasyTypeReal},
               {kStatSum, kEasyTypeDate, -139},                 {kStatCount, kEasyTypeString, kEasyTypeInteger},
               {kStatZCount, kEasyTypeAny, -139},               {kStatAvg, kEasyTypeInteger, kEasyTypeReal},
               {kStatAvg, kEasyTypeString, -139},               {kStatMax, kEasyTypeDateTime, kEasyTypeDateTime},
               {kStatFirst, kEasyTypeTime, kEasyTypeTime},      {kStatMinN, kEasyTypeString, -139},
               {0, kEasyTypeString, kEasyTypeAny},              {13, kEasyTypeInteger, kEasyTypeAny}};
  for (const auto& c : cases)
    EXPECT_EQ(StatisticResultType(c.Function, c.Argument), c.Result)
        << int(c.Function) << " of " << c.Argument;
}

TEST_F(GrammarTest, MembersOfObjectsAndAutomationObjects) {
  TMemberAttributesList members(2);
  members[0].Name = "Size";
  members[0].IsProperty = 1;
  members[0].Signature = {{"", kEasyTypeInteger, 0, 0}};
  members[1].Name = "Grow";
  members[1].Signature = {{"", kEasyTypeInteger, 0, 0}, {"By", kEasyTypeInteger, 0, 0}};
  // The first entry of a signature is the result and the parameters follow, so Grow takes one
  // argument. The class must be registered before b is declared, because the number returned here
  // is the variable's type.
  const uint16_t box = RegisterEasyObjectClass(
      std::make_unique<nvxtest::PlainObjectClass>("Box", std::move(members), ""));
  const int32_t b = Declare("b", box);
  EXPECT_EQ(Condition(u"b.Size + b.Grow(2)"),
            Var(b) + CodeBytes({46, 182, 1, 0, 43}) + Var(b) + CodeBytes({46, 183, 2, 0, 40, 68, 2, 41}));
  const int32_t ole = Declare("o", kEasyTypeOleObject);
  EXPECT_EQ(Condition(u"o.Open(1)"), Var(ole) + CodeBytes({46, 184, 4, 0, 'O', 0, 'p', 0, 'e', 0, 'n', 0, 40, 68, 1, 41}));
  std::string code;
  EXPECT_EQ(Condition(u"b.Nothing", code), -50);
}

} // namespace
