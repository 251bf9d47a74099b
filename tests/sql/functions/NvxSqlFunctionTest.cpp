// The SQL functions bound to a real context: row functions, CAST, CASE, the
// native built-ins called from SQL, and the aggregates over groups of rows.

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/functions/NvxSqlUserAggregate.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;

// Expected time stamps are built from the foundation helpers rather than through an SQL text, so a
// fault in MAKEDATETIMEX or EXTRACT cannot hide in the expected value.
TNvxVariant Stamp(int32_t Y, int32_t M, int32_t D, int32_t H, int32_t N, int32_t S, int32_t Ms) {
  TNvxVariant value;
  value.SetTimeStamp(NvxMakeTimeStamp(NvxPackDate(Y, M, D), NvxEncodeTimeMs(H, N, S, Ms)));
  return value;
}

// A date variant holds a day number, so the packed date takes one more conversion here; Stamp
// hands the packed form on directly.
TNvxVariant DateOf(int32_t Y, int32_t M, int32_t D) {
  TNvxVariant value;
  value.SetDate(NvxDateToDayNumber(NvxPackDate(Y, M, D)));
  return value;
}

class FunctionTest : public SqlSession {
protected:
  // The base fixture is set up first because AddRow works on the session it prepares.
  void SetUp() override {
    SqlSession::SetUp();
    // The keys are column numbers. The notations read this row by column name: N is 7, S is "abc",
    // D is 31.12.2007 and TS is 29.2.2008 13:45:30.250. Changing a value here changes expectations
    // throughout the FunctionTest cases.
    AddRow(kWerte, {{1, Int(7)},
                    {2, Real(2.5)},
                    {3, Text(u"abc")},
                    {5, DateOf(2007, 12, 31)},
                    {7, Stamp(2008, 2, 29, 13, 45, 30, 250)},
                    {8, Int(3)}});
  }
  // Results are compared in their Shown form. A mismatch is reported with its notation, and the
  // remaining cases still run.
  void ExpectValues(const std::vector<std::pair<std::string, TNvxVariant>>& Cases) {
    for (const auto& [notation, expected] : Cases) {
      SCOPED_TRACE(notation);
      EXPECT_EQ(Shown(Eval(notation)), Shown(expected));
    }
  }
};

// Text positions count from 1. A start of 0 with length 2 covers positions 0 and 1, of which only
// 1 exists, so "abc" gives "a"; a start beyond the end gives the empty text, not NULL. LIKEPREFIX
// returns what stands before the first unescaped wildcard: in "ab!%c%d" the "!" makes the first
// "%" literal, so the prefix is "ab%c".
TEST_F(FunctionTest, RowFunctionsComputeTheirValues) {
  // 29.2.2008 was a Friday, hence weekday 5 when Monday is 1. CEILING leaves an integer an
  // integer, but gives a real for a real. INT cuts towards zero, so -2.7 becomes -2 and not -3.
  // LOG of 0 or of a negative number is NULL, not an error.
  ExpectValues({
      {"(UPPER \"aBcä\")", Text(u"ABCÄ")},
      {"(LOWER S)", Text(u"abc")},
      {"(SUBSTRING \"abcdef\" 3 2)", Text(u"cd")},
      {"(SUBSTRING \"abc\" 2)", Text(u"bc")},
      {"(SUBSTRING \"abc\" 5)", Text(u"")},
      {"(SUBSTRING \"abc\" 0 2)", Text(u"a")},
      {"(TRIM both \"x\" \"xxaxx\")", Text(u"a")},
      {"(TRIM both \" \" \"  a  \")", Text(u"a")},
      {"(TRIM leading \"x\" \"xxaxx\")", Text(u"axx")},
      {"(TRIM trailing \"x\" \"xxaxx\")", Text(u"xxa")},
      {"(CHAR_LENGTH \"Wörter\")", Int(6)},
      {"(LEN S)", Int(3)},
      {"(EXTRACT year TS)", Int(2008)},
      {"(EXTRACT month TS)", Int(2)},
      {"(EXTRACT day TS)", Int(29)},
      {"(EXTRACT weekday TS)", Int(5)},
      {"(EXTRACT weekdayname TS)", Text(u"Freitag")},
      {"(EXTRACT hour TS)", Int(13)},
      {"(EXTRACT minute TS)", Int(45)},
      {"(EXTRACT second TS)", Int(30)},
      {"(EXTRACT millisecond TS)", Int(250)},
      {"(EXTRACT week TS)", Int(9)},
      {"(EXTRACT year D)", Int(2007)},
      {"(CEILING 2.1)", Real(3.0)},
      {"(CEILING (neg 2.1))", Real(-2.0)},
      {"(FLOOR 2.9)", Real(2.0)},
      {"(CEILING N)", Int(7)},
      {"(LOG 0)", Null()},
      {"(LOG (neg 1))", Null()},
      {"(LOG 1)", Real(0.0)},
      {"(EXP 0)", Real(1.0)},
      {"(SQRT 16)", Real(4.0)},
      {"(INT (neg 2.7))", Int(-2)},
      {"(FRAC 2.25)", Real(0.25)},
      {"(MAKEDATEX 2008 2 29)", DateOf(2008, 2, 29)},
      {"(MAKEDATETIMEX 2008 2 29 13 45 30 250)", Stamp(2008, 2, 29, 13, 45, 30, 250)},
      {"(UPPER null)", Null()},
      {"(SUBSTRING S null)", Null()},
      {"(LIKEPREFIX \"ab!%c%d\" \"!\")", Text(u"ab%c")},
  });
}

TEST_F(FunctionTest, CastConvertsCutsAndRefusesWhatCannotConvert) {
  // A length shortens the text without an error, and 2.5 loses its fraction. For BOOLEAN a nonzero
  // number counts as 1, so N with its 7 gives 1. NULL stays NULL.
  ExpectValues({
      {"(CAST \"abcdef\" VARCHAR 3)", Text(u"abc")},
      {"(CAST 42 VARCHAR 10)", Text(u"42")},
      {"(CAST \"42\" INTEGER)", Int(42)},
      {"(CAST 2.5 INTEGER)", Int(2)},
      {"(CAST 7 DOUBLE)", Real(7.0)},
      {"(CAST N BOOLEAN)", Int(1)},
      {"(CAST 0 BOOLEAN)", Int(0)},
      {"(CAST \"31.12.2007\" DATE)", DateOf(2007, 12, 31)},
      {"(CAST null INTEGER)", Null()},
  });
  std::u16string text;
  // The error argument names the source and target type, joined by "->".
  EXPECT_EQ(ErrorOf([&] { Eval("(CAST S LONGVARCHAR)"); }, &text), NvxErr::TypeMismatch);
  EXPECT_EQ(NvxUtf16ToUtf8(text), "string->Memo");
  for (const char* refused : {"(CAST S AUTOINC)", "(CAST S LONGVARBINARY)", "(CAST S LONGVARWCHAR)"})
    EXPECT_EQ(ErrorOf([&] { Eval(refused); }), NvxErr::TypeMismatch) << refused;
  // A value that does not convert is an error, never a wrong value.
  EXPECT_EQ(ErrorOf([&] { Eval("(CAST \"abc\" INTEGER)"); }), NvxErr::TypeMismatch);
  // A text shaped like a date but with month 13 gets the date error, not the type mismatch that
  // "abc" gets as an INTEGER.
  EXPECT_EQ(ErrorOf([&] { Eval("(CAST \"32.13.2007\" DATE)"); }), NvxErr::InvalidDate);
  EXPECT_EQ(ErrorOf([&] { Eval("(CAST D TIME)"); }), NvxErr::TypeMismatch);
}

TEST_F(FunctionTest, CaseTakesTheFirstConditionThatHolds) {
  // With N = 7 the second case skips "eins" and takes "viel", since 7 > 5. No match and no else
  // gives NULL. A comparison with NULL does not hold, so the else branch is taken.
  ExpectValues({
      {"(case (when (= N 7) \"sieben\") (else \"andere\"))", Text(u"sieben")},
      {"(case (when (= N 1) \"eins\") (when (> N 5) \"viel\") (else \"andere\"))", Text(u"viel")},
      {"(case (when (= N 1) \"eins\"))", Null()},
      {"(case (when (= N null) 1) (else 2))", Int(2)},
      {"(neg (case (when (= 1 1) 5)))", Int(-5)},
      {"(case (when (= 1 2) null) (else 3))", Int(3)},
  });
  std::u16string text;
  // The condition 1 = 1 selects "a", yet the else branch is still checked: its integer does not
  // fit the text type set by the first branch, and the error names that conversion.
  EXPECT_EQ(ErrorOf([&] { Eval("(case (when (= 1 1) \"a\") (else 2))"); }, &text), NvxErr::TypeMismatch);
  EXPECT_EQ(NvxUtf16ToUtf8(text), "HugeInt->WideString");
}

TEST_F(FunctionTest, DomainErrorsGiveNullOtherFailuresRaise) {
  // Unlike LOG, which gives NULL outside its domain, SQRT of -1 raises, and so does EXP when its
  // result is too large for a double.
  EXPECT_EQ(ErrorOf([&] { Eval("(SQRT (neg 1))"); }), NvxErr::ValueOutsideAllowedRange);
  EXPECT_EQ(ErrorOf([&] { Eval("(EXP 100000)"); }), NvxErr::ValueOutsideAllowedRange);
  EXPECT_EQ(ErrorOf([&] { Eval("(LOG S)"); }), NvxErr::TypeMismatch);
  EXPECT_EQ(ErrorOf([&] { Eval("(CEILING S)"); }), NvxErr::TypeMismatch);
  // 2007 is no leap year, so the day is refused; the same call with 2008 succeeds in
  // RowFunctionsComputeTheirValues.
  EXPECT_EQ(ErrorOf([&] { Eval("(MAKEDATEX 2007 2 29)"); }), NvxErr::InvalidDate);
  EXPECT_EQ(ErrorOf([&] { Eval("(MAKETIMEX 24 0 0 0)"); }), NvxErr::InvalidTime);
  EXPECT_EQ(ErrorOf([&] { Eval("(SUBSTRING S 1 (neg 1))"); }), NvxErr::ValueOutsideAdmittedRange);
  // A tree built by hand may hold too few or too many arguments: refused at Bind.
  EXPECT_EQ(ErrorOf([&] { Eval("(MAX)"); }), NvxErr::IncompleteExpression);
  // Too few arguments and too many have different codes: a missing one leaves the expression
  // incomplete, a surplus one is text in the wrong place.
  EXPECT_EQ(ErrorOf([&] { Eval("(SUBSTRING S)"); }), NvxErr::IncompleteExpression);
  EXPECT_EQ(ErrorOf([&] { Eval("(UPPER S S)"); }), NvxErr::TextNotAllowedHere);
}

TEST_F(FunctionTest, NativeBuiltInsTakeDefaultsConvertAndNameTables) {
  // Str takes its decimal sign from the session services, which is why 3.14159 is expected as
  // "3,14" below.
  S().Services().DecimalSeparator = ',';
  ExpectValues({
      {"(native LeftStr \"abcdef\" 2)", Text(u"ab")},
      {"(native Jahr D)", Int(2007)},
      {"(native Länge S)", Int(3)},
      {"(native Str E)", Text(u"Blau")},
  });
  // Only the digits are searched for, so the test does not fix how Str fills the width of 10.
  const std::u16string text = Eval("(native Str 3.14159 10 2)").Text();
  EXPECT_NE(text.find(u"3,14"), std::u16string::npos) << NvxUtf16ToUtf8(text);
  // Missing trailing arguments are the empty values of their types.
  EXPECT_EQ(Shown(Eval("(native FillStr \"ab\")")), Shown(Eval("(native FillStr \"ab\" \"\" 0)")));
  std::u16string unknown;
  EXPECT_EQ(ErrorOf([&] { Eval("(native CurrentRecordId \"Nosuch\")"); }, &unknown), NvxErr::UnknownIdentifier);
  EXPECT_EQ(NvxUtf16ToUtf8(unknown), "Nosuch");
  // The tree is kept instead of evaluated, to show that after Bind the table argument prints as a
  // bare name without quotes.
  auto named = Value("(native CurrentRecordId \"Werte\")");
  named->Bind(Binding());
  EXPECT_EQ(NvxUtf16ToUtf8(named->ToSqlText()), "CurrentRecordId(Werte)");
  // A text that names no number cannot become the integer a parameter wants.
  EXPECT_EQ(ErrorOf([&] { Eval("(native LeftStr S S)"); }), NvxErr::TypeMismatch);
}

TEST_F(FunctionTest, TheClockAndRandomAreNeverConstant) {
  for (const char* notation : {"(native Random 10)", "(native NewGuid)", "(native Today)", "(native Now)",
                               "CURRENT_DATE", "(CURRENT_TIMESTAMP)"}) {
    std::string text = notation;
    // Notations without brackets get them here, so CURRENT_DATE is read as "(CURRENT_DATE)".
    auto expression = text.front() == '(' ? Value(text) : Value("(" + text + ")");
    expression->Bind(Binding());
    EXPECT_FALSE(expression->IsConstant()) << notation;
    TNvxVariant value;
    // A fresh reads object for each notation keeps a Volatile flag set by one from passing the
    // check for the next.
    TNvxSqlReads reads;
    expression->Evaluate(value, reads);
    EXPECT_TRUE(reads.Volatile) << notation;
  }
  // The counterpart: a native call whose arguments are constants is itself constant.
  auto fixed = Value("(native LeftStr \"abc\" 1)");
  EXPECT_TRUE(fixed->IsConstant());
}

TEST_F(FunctionTest, AUserAggregateIsRefusedAtBind) {
  // The tree is put together by hand. Ownership moves inwards to outwards: the factor takes the
  // aggregate, then the expression takes the factor.
  auto factor = std::make_unique<TNvxSimpleFactor>();
  factor->SetFunction(std::make_unique<TSqlUserAggregate>(ctFloat, 1001, u"Median"));
  TNvxExpression expression(std::move(factor));
  std::u16string text;
  EXPECT_EQ(ErrorOf([&] { expression.Bind(Binding()); }, &text), NvxErr::FeatureNotSupported);
  EXPECT_EQ(NvxUtf16ToUtf8(text), "Median");
}

// ---------------------------------------------------------------------------
// Aggregates

class AggregateTest : public SqlSession {
protected:
  // One group: the rows of Werte with these N and S values (NULL where absent).
  void Rows(const std::vector<std::pair<std::optional<int64_t>, std::optional<std::u16string>>>& Values) {
    // An absent optional leaves its column out of the row. Record numbers are kept in insertion
    // order, which is what FIRST, LAST and PICK depend on.
    for (const auto& [n, s] : Values) {
      std::map<int16_t, TNvxVariant> row;
      if (n) row[1] = Int(*n);
      if (s) row[3] = Text(*s);
      records_.push_back(AddRow(kWerte, row));
    }
  }
  // The value of the notation over the group.
  TNvxVariant Over(std::string_view Notation) {
    auto expression = TreeBuilder(&variables).Value(Notation);
    // The order matters: Bind resolves the columns, the reset starts an empty group, each row is
    // accumulated, and only then is the value read. With no rows, Evaluate follows the reset
    // directly, which is how the empty group is tested.
    expression->Bind(Binding());
    expression->ResetAggregates();
    for (const int32_t record : records_) {
      // The record must be made current before accumulating, since column references read the
      // current row of the table.
      Show(kWerte, record);
      TNvxSqlReads reads;
      expression->AccumulateAggregates(reads);
    }
    TNvxVariant value;
    expression->Evaluate(value);
    return value;
  }
  // Googletest builds a new fixture object for each test, so the group starts empty every time.
  std::vector<int32_t> records_;
};

TEST_F(AggregateTest, AnEmptyGroupHasCountZeroAndNullOtherwise) {
  EXPECT_EQ(Shown(Over("(COUNT *)")), Shown(Int(0)));
  EXPECT_EQ(Shown(Over("(COUNT N)")), Shown(Int(0)));
  for (const char* notation : {"(SUM N)", "(AVG N)", "(MAX N)", "(MIN N)", "(FIRST N)", "(LAST N)", "(MAXN N 1)",
                               "(PICK N (= 1 1))"})
    EXPECT_TRUE(Over(notation).IsNull()) << notation;
}

TEST_F(AggregateTest, AggregatesSkipNullsAndCountRows) {
  // N holds 5, NULL, 3, 9, 1: four values with sum 18 and average 18 / 4 = 4.5. COUNT * still
  // counts five rows.
  Rows({{5, u"B"}, {std::nullopt, u"a"}, {3, std::nullopt}, {9, u"x"}, {1, u"x"}});
  // The rank of MAXN and MINN counts from the extreme value as 0. In descending order 9, 5, 3, 1,
  // rank 1 is 5, rank 2 is 3 and rank 4 lies past the end, giving NULL. PICK takes the last row
  // whose condition holds: S is "x" for N = 9 and then N = 1, so the result is 1.
  const std::pair<const char*, TNvxVariant> cases[] = {
      {"(COUNT *)", Int(5)},
      {"(COUNT N)", Int(4)},
      {"(SUM N)", Int(18)},
      {"(AVG N)", Real(4.5)},
      {"(MAX N)", Int(9)},
      {"(MIN N)", Int(1)},
      {"(MIN S)", Text(u"a")},
      {"(MAX S)", Text(u"x")},
      {"(FIRST N)", Int(5)},
      {"(LAST S)", Text(u"x")},
      {"(FIRST S)", Text(u"B")},
      {"(MAXN N 1)", Int(5)},
      {"(MAXN N 2)", Int(3)},
      {"(MINN N 2)", Int(5)},
      {"(MAXN N 4)", Null()},
      {"(PICK N (= S \"x\"))", Int(1)},
      {"(PICK S (> N 4))", Text(u"x")},
      {"(+ (SUM N) (COUNT *))", Int(23)},
      {"(UPPER (MIN S))", Text(u"A")},
      {"(case (when (> (COUNT *) 4) (SUM N)) (else 0))", Int(18)},
  };
  for (const auto& [notation, expected] : cases) EXPECT_EQ(Shown(Over(notation)), Shown(expected)) << notation;
}

TEST_F(AggregateTest, MinAndMaxOfTextsIgnoreCase) {
  // By character code "B" (66) sorts before "a" (97), so a binary comparison would swap both
  // results.
  Rows({{1, u"B"}, {2, u"a"}});
  EXPECT_EQ(Shown(Over("(MIN S)")), Shown(Text(u"a")));
  EXPECT_EQ(Shown(Over("(MAX S)")), Shown(Text(u"B")));
  EXPECT_EQ(Shown(Over("(AVG N)")), Shown(Real(1.5)));
}

TEST_F(AggregateTest, TheRankOfMaxnIsAPositiveConstant) {
  Rows({{1, u"a"}});
  // A column as rank is refused as a type mismatch, while the constant 0 has the right type but
  // lies outside the range.
  EXPECT_EQ(ErrorOf([&] { Over("(MAXN N N)"); }), NvxErr::TypeMismatch);
  EXPECT_EQ(ErrorOf([&] { Over("(MINN N 0)"); }), NvxErr::ValueOutsideAdmittedRange);
}

} // namespace
