// Value expressions bound to a real two-table context: the evaluation table
// (values and types of arithmetic, literals, columns, NULL), and the errors
// binding and evaluation raise.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "sql/expression/NvxSqlErrors.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;

// Builds expression trees from a prefix notation, binds them to a context of two tables with one
// known row each, evaluates them and compares the outcome in printed form. Two tables of cases
// cover values with their types and errors with their texts. The remaining tests look at the slots
// an evaluation reads, decimal separators, variables and names resolved from outside. Binding
// comes before evaluation throughout, since it resolves the names and settles the types.
TNvxVariant Date(int32_t Year, int32_t Month, int32_t Day) {
  TNvxVariant value;
  value.SetDate(NvxDateToDayNumber(NvxPackDate(Year, Month, Day)));
  return value;
}

class ExpressionTest : public SqlSession {
protected:
  void SetUp() override {
    SqlSession::SetUp();
    // The row every case reads: N 7, F 2.5, S "abc", W "Wörter", D 31.12.2007,
    // E Gruen, B true, H 10^12; T, TS NULL.
    row_ = AddRow(kWerte, {{1, Int(7)},
                           {2, Real(2.5)},
                           {3, Text(u"abc")},
                           {4, Text(u"Wörter")},
                           {5, Date(2007, 12, 31)},
                           {8, Int(2)},
                           {9, Int(1)},
                           {10, Int(1'000'000'000'000)}});
    // Gives N the value 3 here against 7 in Werte, so a mix-up of the tables shows in the sums:
    // Werte.N + Zweite.N is 10, and a plain N + 1 has to be 8, not 4.
    AddRow(kZweite, {{1, Int(3)}});
  }
  int32_t row_ = 0;
};

struct TValueCase {
  std::string Notation;
  TNvxVariant Expected;
  // Left at kNvxSqlUntyped, the case checks the value alone.
  int16_t Type = kNvxSqlUntyped; // the bound type, when the case checks it
};

TEST_F(ExpressionTest, TheEvaluationTableGivesValuesAndTypes) {
  // Several cases pin the grouping from the left: (- 10 3 2) is 7 - 2 = 5, not 10 - 1 = 9, and 12
  // / 3 * 2 is 8, not 2. The slash gives a float even for two integers, while div and mod stay
  // whole. Dates count in days: from 31.12.2007 to noon on 02.01.2008 is 2.5. NULL makes the
  // result NULL, yet the expression keeps a type, as T + 1 stays ctTime.
  const TValueCase cases[] = {
      {"(- 10 3 2)", Int(5), ctHugeInt},
      {"(expr 10 - 3 + 2)", Int(9), ctHugeInt},
      {"(* 2 3)", Int(6), ctHugeInt},
      {"(* 2 1.5)", Real(3.0), ctFloat},
      {"(/ 7 2)", Real(3.5), ctFloat},
      {"(term 12 / 3 * 2)", Real(8.0), ctFloat},
      {"(div 7 2)", Int(3), ctHugeInt},
      {"(mod 7 2)", Int(1), ctHugeInt},
      {"(+ \"ab\" \"cd\")", Text(u"abcd"), ctWideString},
      {"(+ (lit 1 \"ab\") (lit 1 \"cd\"))", Text(u"abcd"), ctString},
      {"(+ (date \"31.12.2007\") 1)", Date(2008, 1, 1), ctDate},
      {"(- (date \"02.01.2008\") (date \"31.12.2007\"))", Int(2), ctLongInt},
      {"(- (ts \"02.01.2008_12:00\") (date \"31.12.2007\"))", Real(2.5), ctFloat},
      {"(neg 5)", Int(-5), ctHugeInt},
      {"(neg (paren (- 2 5)))", Int(3), ctHugeInt},
      {"(+ N 1)", Int(8), ctHugeInt},
      {"(* F 2)", Real(5.0), ctFloat},
      {"(+ N F)", Real(9.5), ctFloat},
      {"(+ Werte.N Zweite.N)", Int(10), ctHugeInt},
      {"S", Text(u"abc"), ctString},
      {"W", Text(u"Wörter"), ctWideString},
      {"D", Date(2007, 12, 31), ctDate},
      {"E", Int(2), ctEnum},
      {"H", Int(1'000'000'000'000), ctHugeInt},
      {"T", Null(), ctTime},
      {"(+ T 1)", Null(), ctTime},
      {"(+ 1 null)", Null(), ctHugeInt},
      {"(neg null)", Null(), kNvxSqlNullType},
      {"true", Int(1), ctBoolean},
      {"(lit 5 \"nein\")", Int(0), ctBoolean},
      {"(lit 21 \"{abc}\")", Text(u"{ABC}"), ctGuid},
  };
  for (const TValueCase& c : cases) {
    // Adds the notation to any failure in this round, as all cases share the same lines.
    SCOPED_TRACE(c.Notation);
    auto expression = TreeBuilder(&variables).Value(c.Notation);
    expression->Bind(Binding());
    TNvxVariant value;
    expression->Evaluate(value);
    // Both sides go through Shown, so a failure prints readable values. The bound type is checked
    // separately below.
    EXPECT_EQ(Shown(value), Shown(c.Expected));
    if (c.Type != kNvxSqlUntyped) {
      EXPECT_EQ(expression->ColumnType(), c.Type);
    }
  }
}

TEST_F(ExpressionTest, AColumnReadAddsItsSlotToWhatTheEvaluationRead) {
  auto expression = Value("(+ Werte.N Zweite.N 1)");
  expression->Bind(Binding());
  TNvxVariant value;
  TNvxSqlReads reads;
  expression->Evaluate(value, reads);
  EXPECT_TRUE(RltnSetContains(reads.Slots, kWerte));
  EXPECT_TRUE(RltnSetContains(reads.Slots, kZweite));
  EXPECT_FALSE(reads.Volatile);
  // A slot on no record reads NULL, and still counts as read.
  Show(kZweite, 0);
  // Without this the slots of the first evaluation would still be in the set, and the last check
  // would pass whatever the second one read.
  reads.Clear();
  expression->Evaluate(value, reads);
  // 7 + NULL + 1: one NULL operand makes the whole sum NULL.
  EXPECT_TRUE(value.IsNull());
  EXPECT_TRUE(RltnSetContains(reads.Slots, kZweite));
}

struct TErrorCase {
  std::string Notation;
  int16_t Code;
  // Detail text of the error. Left empty, it is not compared, and the case checks the code alone.
  std::u16string Text;
};

TEST_F(ExpressionTest, BindingAndEvaluationRaiseTheListedErrors) {
  // A type mismatch names the type that was found and then the one it should become. Mixing a
  // number and a string gives "HugeInt->string" whichever of them stands first. Errors in a
  // literal or a name quote it as written.
  const TErrorCase cases[] = {
      {"(- (lit 1 \"a\") (lit 1 \"b\"))", NvxErr::OperatorDoesNotFitOperand, u"- & string"},
      {"(+ (lit 1 \"a\") 1)", NvxErr::TypeMismatch, u"HugeInt->string"},
      {"(+ 1 (lit 1 \"a\"))", NvxErr::TypeMismatch, u"HugeInt->string"},
      {"(+ (date \"01.01.2000\") (time \"12:00\"))", NvxErr::TypeMismatch, u"Date->Time"},
      {"(lit 3 \"abc\")", NvxErr::InvalidNumber, u"abc"},
      {"(lit 20 \"1.5\")", NvxErr::InvalidNumber, u"1.5"},
      {"(lit 5 \"vielleicht\")", NvxErr::TypeMismatch, u"\"vielleicht\"->Boolean"},
      {"(date \"32.13.2007\")", NvxErr::InvalidDate, u"32.13.2007"},
      {"(time \"25:99\")", NvxErr::InvalidTime, u"25:99"},
      {"(ts \"x\")", NvxErr::InvalidTimeStamp, u"x"},
      {"(lit 8 \"Lila\")", NvxErr::UnknownIdentifier, u"Lila"},
      {"Nosuch", NvxErr::UnknownIdentifier, u"Nosuch"},
      {"Werte.Nosuch", NvxErr::UnknownIdentifier, u"Werte.Nosuch"},
      {":unset", NvxErr::ExpressionHasNoValue, u":unset"},
      {"(/ 1 0)", NvxErr::DivisionByZero, u""},
      {"(div N 0)", NvxErr::DivisionByZero, u""},
      {"(* S 2)", NvxErr::TypeMismatch, u""},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Notation);
    std::u16string text;
    // Eval binds and evaluates in one go, so a case does not tell which of the two steps raised
    // the error.
    EXPECT_EQ(ErrorOf([&] { Eval(c.Notation); }, &text), c.Code);
    if (!c.Text.empty()) {
      EXPECT_EQ(NvxUtf16ToUtf8(text), NvxUtf16ToUtf8(c.Text));
    }
  }
}

TEST_F(ExpressionTest, LiteralsFallBackToTheSessionsDecimalSeparatorOnlyWhenAsked) {
  // Set before the first check on purpose: even with a comma in the session, "2,5" stays an
  // invalid number until LocaleLiterals is passed.
  S().Services().DecimalSeparator = ',';
  EXPECT_EQ(ErrorOf([&] { Eval("(lit 3 \"2,5\")"); }), NvxErr::InvalidNumber);
  EXPECT_EQ(Shown(Eval("(lit 3 \"2,5\")", NvxSqlBind::LocaleLiterals)), Shown(Real(2.5)));
  // The point is still accepted with LocaleLiterals, so the session's separator is an addition and
  // not a replacement.
  EXPECT_EQ(Shown(Eval("(lit 3 \"2.5\")", NvxSqlBind::LocaleLiterals)), Shown(Real(2.5)));
}

TEST_F(ExpressionTest, VariablesTakeTheirValueAndTheTypeOfTheColumnTheyMeet) {
  auto condition = TreeBuilder(&variables).Condition("(= D :day)");
  // Walking the nodes with a binding binds the whole condition. The variable gets the column
  // definition of D here, as the other side of the comparison.
  condition->WalkNodes(Binding());
  // Written as :day and found as DAY, so the lookup ignores case.
  TNvxSqlVariable* day = variables.Find("DAY");
  // ASSERT, because the next lines dereference the pointer.
  ASSERT_NE(day, nullptr);
  ASSERT_NE(day->ColumnDef(), nullptr);
  EXPECT_EQ(day->ColumnDef()->ColumnType, ctDate);
  // The value is set after binding, and IsTrue reads it anew at each call, so a changed value
  // needs no second binding.
  day->Value = Date(2007, 12, 31);
  EXPECT_TRUE(condition->IsTrue());
  day->Value = Date(2008, 1, 1);
  EXPECT_FALSE(condition->IsTrue());
  // Without a variable list a variable cannot be bound.
  EXPECT_EQ(ErrorOf([&] {
              auto orphan = Value(":x");
              orphan->Bind(Binding());
            }),
            NvxErr::UnknownIdentifier);
}

TEST_F(ExpressionTest, AnOuterReferenceIsResolvedThroughTheResolver) {
  TNvxSqlVariable outer("Outer.N", nullptr);
  outer.Value = Int(41);
  // Returning false leaves a name unresolved. On true, Variable has to point to a variable that
  // outlives the expression's evaluation, here the local one above.
  const TNvxSqlResolver resolver = [&](TNvxSqlCommand*, TNvxSimpleFactor&, std::string_view Name,
                                       TNvxSqlVariable*& Variable) {
    if (Name != "Outer.N") return false;
    Variable = &outer;
    return true;
  };
  auto expression = Value("(+ Outer.N 1)");
  // The binding takes the resolver by address, so it is a named local and not a temporary.
  expression->Bind({Context(), 0, &resolver, nullptr});
  TNvxVariant value;
  expression->Evaluate(value);
  // 41 from the outer variable plus 1.
  EXPECT_EQ(Shown(value), Shown(Int(42)));
  EXPECT_EQ(NvxUtf16ToUtf8(expression->ToSqlText()), "Outer.N + 1");
  // The same expression that has just been written as SQL text has no native form once it holds an
  // outer reference, and asking for one raises an error.
  EXPECT_EQ(ErrorOf([&] { (void)expression->ToNativeText(); }), NvxErr::FeatureNotSupported);
}

} // namespace
