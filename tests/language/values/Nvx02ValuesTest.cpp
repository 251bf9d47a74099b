/*
 * Checks type mapping, conversion and arithmetic of variant values, mainly by tables. A row gives
 * operands, the expected return code, the expected value and the error text; a loop runs it
 * through a solver and compares with Same(). The one-letter helpers build the operands so that a
 * row fits on one line. Return code 0 means success, and negative codes name the failure.
 * Conversions run a second time with source and destination being the same variant, because
 * callers may convert in place.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/NvxDate.h"
#include "language/values/Nvx02Values.h"
#include "tests/language/LanguageTestSupport.h"

namespace {

using nvxtest::ValueSolver;

TNvxVariant I(int64_t V) {
  TNvxVariant v;
  v.SetInteger(V);
  return v;
}
TNvxVariant R(double V) {
  TNvxVariant v;
  v.SetReal(V);
  return v;
}
TNvxVariant S(std::u16string V) {
  TNvxVariant v;
  v.SetString(std::move(V));
  return v;
}
// Takes minutes since midnight, while the variant stores ticks: Minutes(90) is 01:30.
TNvxVariant Minutes(int64_t M) {
  TNvxVariant v;
  v.SetTime(M * kNvxTicksPerMinute);
  return v;
}
TNvxVariant D(int64_t Day) {
  TNvxVariant v;
  v.SetDate(Day);
  return v;
}
// Takes a day number and the milliseconds of that day. The day number is turned into a packed date
// first, since the time stamp is built from that form.
TNvxVariant DT(int32_t Day, int32_t Ms) {
  TNvxVariant v;
  v.SetTimeStamp(NvxMakeTimeStamp(NvxDayNumberToDate(Day), Ms));
  return v;
}
TNvxVariant N() {
  TNvxVariant v;
  v.SetNull();
  return v;
}
TNvxVariant Obj(uint16_t Kind, int32_t Handle) {
  TNvxVariant v;
  v.SetObject(Kind, Handle);
  return v;
}
TNvxVariant Bytes() {
  TNvxVariant v;
  const uint8_t b[] = {1, 2};
  v.SetBytes(b, 2);
  return v;
}

::testing::AssertionResult Same(const TNvxVariant& A, const TNvxVariant& B) {
  // W is compared just for time stamps and objects. For other kinds it carries no part of the
  // value, and a difference there must not fail a row.
  const bool usesW = A.Kind() == kNvxVarTimeStamp || NvxIsObjectType(A.Kind());
  if (A.Kind() == B.Kind() && A.V() == B.V() && (!usesW || A.W() == B.W()) && A.Text() == B.Text() &&
      std::equal(A.Bytes().begin(), A.Bytes().end(), B.Bytes().begin(), B.Bytes().end()))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "kind " << A.Kind() << " v " << A.V() << " w " << A.W() << " vs kind "
                                       << B.Kind() << " v " << B.V() << " w " << B.W();
}

// 1 February 2000 as a day number, the reference day of both tables. Day and month differ, so a
// swapped order in date texts would be noticed.
const int32_t kDay2000 = NvxDateToDayNumber(NvxPackDate(2000, 2, 1));
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class ValuesTest : public nvxtest::LanguageTest {};

// Several column types share one easy type, so the way back has to pick one: 2, 4 and 20 all map
// to type 1, but type 1 maps to 20.
TEST_F(ValuesTest, TypeMapsAndNames) {
  EXPECT_EQ(ColumnTypeToEasyType(-1), 255);
  const uint16_t expected[22] = {3, 3, 1, 2, 1, 1, 5, 3, 1, 1, 1, 11, 0, 4, 1, 0, 1, 6, 3, 3, 1, 3};
  for (int16_t column = 0; column < 22; ++column) EXPECT_EQ(ColumnTypeToEasyType(column), expected[column]);
  const int16_t columns[11] = {-1, 20, 3, 18, 13, 6, 17, -1, -1, -1, -1};
  for (uint16_t type = 0; type < 11; ++type) EXPECT_EQ(EasyTypeToColumnType(type), columns[type]);
  EXPECT_EQ(EasyTypeToColumnType(254), -1);
  EXPECT_EQ(EasyTypeToColumnType(1000), -1);
  EXPECT_EQ(ClassIdToEasyType(32), 7);
  EXPECT_EQ(ClassIdToEasyType(0), 0);
  EXPECT_EQ(ClassIdToEasyType(1003), 1003);
  // An id that is neither 0, 32 nor in the registered range breaks the precondition and throws
  // instead of returning an error value.
  EXPECT_THROW(ClassIdToEasyType(7), EhvPreconditionFailed);
  EXPECT_EQ(EasyTypeToClassId(7), 32);
  EXPECT_EQ(EasyTypeToClassId(254), 0);
  EXPECT_EQ(EasyTypeToClassId(255), 0);
  EXPECT_EQ(EasyTypeToClassId(1001), 1001);
  EXPECT_EQ(EasyTypeName(6), u"DateTime");
  EXPECT_EQ(EasyTypeName(255), u"Nothing");
  EXPECT_EQ(EasyTypeName(10), u"<Unknown type>");
  EXPECT_EQ(EasyTypeName(1000), u"<Unknown type>");
  EXPECT_EQ(EasyTypeFromName("number"), 2);
  EXPECT_EQ(EasyTypeFromName("DATETIME"), 6);
  // Type 10 can be found by name but has no name of its own, as the check of EasyTypeName(10)
  // shows.
  EXPECT_EQ(EasyTypeFromName("bit"), 10);
  EXPECT_EQ(EasyTypeFromName("Currency"), 0);
}

struct ConvertCase {
  const char* label;
  TNvxVariant source;
  // Decides what null becomes. When true it stays null; when false it turns into the target's
  // default, such as 0 or an empty text.
  bool keepNothing;
  uint16_t target;
  int16_t result;
  TNvxVariant expected;
  // Compared just for failing rows.
  std::u16string errorText;
};

// Code -44 means the pair of types or the value does not fit, and its text reads "Source->Target".
// Code -43 is an integer overflow with an empty text. Texts that do not parse give -137 for a
// date, -140 for a time and -158 for a time stamp, with the input as error text.
TEST_F(ValuesTest, ConversionTable) {
  // Times accept minutes 0 to 1439, and 3652425 is the last valid day. A real converts to a date
  // only when whole, but a time stamp keeps the fraction: 0.9 * 86400000 = 77760000 ms. Halves
  // round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
  const ConvertCase cases[] = {
      {"1439 min", I(1439), true, 4, 0, Minutes(1439), u""},
      {"1440 min", I(1440), true, 4, -44, N(), u"Integer->Time"},
      {"-1 day", I(-1), true, 5, -44, N(), u"Integer->Date"},
      {"last day", I(3652425), true, 5, 0, D(3652425), u""},
      {"beyond the last stamp", I(3652426), true, 6, -44, N(), u"Integer->DateTime"},
      {"int to stamp", I(kDay2000), true, 6, 0, DT(kDay2000, 0), u""},
      {"int to real", I(5), true, 2, 0, R(5), u""},
      {"int to text", I(-12), true, 3, 0, S(u"-12"), u""},
      {"int to ole", I(5), true, 8, -44, N(), u"Integer->OleObject"},
      {"real day", R(3652425.0), true, 5, 0, D(3652425), u""},
      {"real day .4", R(3652425.4), true, 5, -44, N(), u"Real->Date"},
      {"real stamp .9", R(3652425.9), true, 6, 0, DT(3652425, 77760000), u""},
      {"2.5 even", R(2.5), true, 1, 0, I(2), u""},
      {"3.5 even", R(3.5), true, 1, 0, I(4), u""},
      {"-2.5 even", R(-2.5), true, 1, 0, I(-2), u""},
      {"huge real", R(1e19), true, 1, -43, N(), u""},
      {"lowest real", R(-9.3e18), true, 1, -43, N(), u""},
      {"NaN", R(std::nan("")), true, 1, -43, N(), u""},
      {"real text", R(1.5), true, 3, 0, S(u"1.5"), u""},
      {"real minutes", R(720.0), true, 4, 0, Minutes(720), u""},
      {"NaN minutes", R(std::nan("")), true, 4, -44, N(), u"Real->Time"},
      {"empty text", S(u""), false, 1, 0, N(), u""},
      {"null lax", N(), false, 1, 0, I(0), u""},
      {"null kept", N(), true, 1, 0, N(), u""},
      {"null lax text", N(), false, 3, 0, S(u""), u""},
      {"bad date", S(u"abc"), true, 5, -137, N(), u"abc"},
      {"bad time", S(u"xx"), true, 4, -140, N(), u"xx"},
      {"bad stamp", S(u"1.13.2000"), true, 6, -158, N(), u"1.13.2000"},
      {"text int", S(u"42"), true, 1, 0, I(42), u""},
      {"text not int", S(u"4x"), true, 1, -44, N(), u"String->Integer"},
      {"text real", S(u"2.5"), true, 2, 0, R(2.5), u""},
      {"text date", S(u"1.2.2000"), true, 5, 0, D(kDay2000), u""},
      {"text object", S(u"abc"), true, 7, -44, N(), u"String->Object"},
      {"time int", Minutes(90), true, 1, 0, I(90), u""},
      {"time real", Minutes(90), true, 2, 0, R(90), u""},
      {"time text", Minutes(90), true, 3, 0, S(u"01:30:00.000"), u""},
      {"time date", Minutes(90), true, 5, -44, N(), u"Time->Date"},
      {"time stamp", Minutes(90), true, 6, 0, DT(0, 5400000), u""},
      {"date text", D(kDay2000), true, 3, 0, S(u"01.02.2000"), u""},
      {"date stamp", D(kDay2000), true, 6, 0, DT(kDay2000, 0), u""},
      {"date time", D(kDay2000), true, 4, -44, N(), u"Date->Time"},
      {"stamp int", DT(kDay2000, 43200000), true, 1, 0, I(kDay2000), u""},
      {"stamp real", DT(kDay2000, 43200000), true, 2, 0, R(kDay2000 + 0.5), u""},
      {"stamp time", DT(kDay2000, 60000), true, 4, 0, Minutes(1), u""},
      {"stamp date", DT(kDay2000, 60000), true, 5, 0, D(kDay2000), u""},
      {"object text", Obj(7, 5), true, 3, 0, S(u"Object#5"), u""},
      {"object int", Obj(1002, 5), true, 1, 0, I(5), u""},
      {"bytes stay", Bytes(), true, 1, 0, Bytes(), u""},
  };
  ValueSolver solver;
  for (const ConvertCase& c : cases) {
    // The solver is shared by all rows, so a known text is set first; otherwise a message left by
    // an earlier row could satisfy the comparison.
    solver.ErrorText = u"before";
    TNvxVariant dest;
    EXPECT_EQ(solver.ConvertValue(dest, c.source, c.keepNothing, c.target), c.result) << c.label;
    EXPECT_TRUE(Same(dest, c.expected)) << c.label;
    if (c.result != 0) {
      EXPECT_EQ(solver.ErrorText, c.errorText) << c.label;
    }
    // With source and destination the same variant, the conversion must finish reading before it
    // writes. The outcome has to match the run above, null on failure included.
    TNvxVariant inPlace = c.source;
    EXPECT_EQ(solver.ConvertValue(inPlace, inPlace, c.keepNothing, c.target), c.result) << c.label;
    EXPECT_TRUE(Same(inPlace, c.expected)) << c.label << " in place";
  }
}

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod };

struct ArithmeticCase {
  const char* label;
  Op op;
  TNvxVariant left;
  TNvxVariant right;
  bool strict;
  int16_t result;
  TNvxVariant expected;
  // The default is the text the loop sets beforehand, so a row that names none demands that the
  // operation leaves ErrorText alone.
  std::u16string errorText = u"unchanged";
};

// Adding and subtracting change Left in place, while the other operations write to a separate
// result. Copying Left to Out, also after a failure, lets the loop check one variable for both
// styles.
int16_t Apply(ValueSolver& Solver, Op Operation, TNvxVariant& Left, const TNvxVariant& Right, TNvxVariant& Out) {
  switch (Operation) {
  case Op::Add: {
    const int16_t r = Solver.AddValues(Left, Right);
    Out = Left;
    return r;
  }
  case Op::Sub: {
    const int16_t r = Solver.SubtractValues(Left, Right);
    Out = Left;
    return r;
  }
  case Op::Mul: return Solver.MultiplyValues(Left, Right, Out);
  case Op::Div: return Solver.DivideValues(Left, Right, Out);
  case Op::IntDiv: return Solver.IntDivideValues(Left, Right, Out);
  case Op::Mod: return Solver.ModuloValues(Left, Right, Out);
  }
  // The switch covers the listed operations; this return just gives the function a value on the
  // remaining path.
  return 0;
}

// Time arithmetic wraps within a day: 1439 + 2 = 1441 gives minute 1, and 1 - 4322 = -4321 gives
// 1439. A failed add or subtract must leave the left operand as it was. A null operand makes the
// result null without an error.
TEST_F(ValuesTest, ArithmeticTableWithOverflowGiving43) {
  // DIV and MOD round real operands to integers first: 7.9 DIV 2 is 8 DIV 2 = 4, and 0.3 becomes
  // 0, hence -178. Strict typing refuses reals with -44, but a zero divisor is reported before
  // that. Quotients are cut towards zero, so -7 DIV 2 is -3 with remainder -1. The lowest integer
  // DIV -1 overflows, while MOD -1 must give 0. Stamp minus stamp yields days as a real, whereas
  // integer minus stamp yields milliseconds: one day is 86400000.
  const ArithmeticCase cases[] = {
      {"23:59 + 2", Op::Add, Minutes(1439), I(2), false, 0, Minutes(1)},
      {"00:01 - 2", Op::Sub, Minutes(1), I(2), false, 0, Minutes(1439)},
      {"time - 3 days", Op::Sub, Minutes(1), R(3 * 1440 + 2.0), false, 0, Minutes(1439)},
      {"max + 1", Op::Add, I(kMax), I(1), false, -43, I(kMax), u""},
      {"min - 1", Op::Sub, I(kMin), I(1), false, -43, I(kMin), u""},
      {"max * 2", Op::Mul, I(kMax), I(2), false, -43, TNvxVariant()},
      {"min * -1", Op::Mul, I(kMin), I(-1), false, -43, TNvxVariant()},
      {"3 * 4", Op::Mul, I(3), I(4), false, 0, I(12)},
      {"1.5 * 2", Op::Mul, R(1.5), I(2), false, 0, R(3.0)},
      {"text * 2", Op::Mul, S(u"a"), I(2), false, -44, TNvxVariant()},
      {"1e308 * 10", Op::Mul, R(1e308), R(10), false, -43, TNvxVariant()},
      {"1 / 2", Op::Div, I(1), I(2), false, 0, R(0.5)},
      {"7 / 0", Op::Div, I(7), I(0), false, -178, TNvxVariant()},
      {"7 / 0.0", Op::Div, I(7), R(0.0), false, -178, TNvxVariant()},
      {"huge quotient", Op::Div, R(1e308), R(1e-10), false, -43, TNvxVariant()},
      {"7 DIV 2", Op::IntDiv, I(7), I(2), false, 0, I(3)},
      {"-7 DIV 2", Op::IntDiv, I(-7), I(2), false, 0, I(-3)},
      {"-7 MOD 2", Op::Mod, I(-7), I(2), false, 0, I(-1)},
      {"7 DIV 0", Op::IntDiv, I(7), I(0), false, -178, TNvxVariant()},
      {"7.9 DIV 2 strict", Op::IntDiv, R(7.9), I(2), true, -44, TNvxVariant()},
      {"7.9 DIV 2", Op::IntDiv, R(7.9), I(2), false, 0, I(4)},
      {"7.5 DIV 0 strict", Op::IntDiv, R(7.5), I(0), true, -178, TNvxVariant()},
      {"min DIV -1", Op::IntDiv, I(kMin), I(-1), false, -43, TNvxVariant()},
      {"min MOD -1", Op::Mod, I(kMin), I(-1), false, 0, I(0)},
      {"7 DIV 0.3", Op::IntDiv, I(7), R(0.3), false, -178, TNvxVariant()},
      {"7 DIV 2.0 strict", Op::IntDiv, I(7), R(2.0), true, -44, TNvxVariant()},
      {"7 MOD 2.6", Op::Mod, I(7), R(2.6), false, 0, I(1)},
      {"7.2 MOD 2.6", Op::Mod, R(7.2), R(2.6), false, 0, I(1)},
      {"text DIV 2", Op::IntDiv, S(u"7"), I(2), false, -44, TNvxVariant()},
      {"a + b", Op::Add, S(u"a"), S(u"b"), false, 0, S(u"ab")},
      {"text + int", Op::Add, S(u"a"), I(1), false, -44, S(u"a"), u"Integer->String"},
      {"text - text", Op::Sub, S(u"a"), S(u"a"), false, -44, S(u"a"), u"String->String"},
      {"date - date", Op::Sub, D(10), D(3), false, 0, I(7)},
      {"date + 1.5", Op::Add, D(kDay2000), R(1.5), false, 0, D(kDay2000 + 2)},
      {"date + 1.5 past the calendar", Op::Add, D(3'652'424), R(1.5), false, -137, D(3'652'424), u"3652426"},
      {"stamp - stamp", Op::Sub, DT(kDay2000, 43200000), DT(kDay2000 - 1, 0), false, 0, R(1.5)},
      {"stamp - date", Op::Sub, DT(kDay2000, 43200000), D(kDay2000), false, 0, R(0.5)},
      {"stamp + 1", Op::Add, DT(kDay2000, 1000), I(1), false, 0, DT(kDay2000 + 1, 1000)},
      {"stamp - 0.5", Op::Sub, DT(kDay2000, 0), R(0.5), false, 0, DT(kDay2000 - 1, 43200000)},
      {"stamp + huge", Op::Add, DT(kDay2000, 0), R(1e300), false, -43, DT(kDay2000, 0), u""},
      {"int + stamp", Op::Add, I(1), DT(kDay2000, 0), false, 0, DT(kDay2000 + 1, 0)},
      {"int - stamp", Op::Sub, I(kDay2000 + 1), DT(kDay2000, 0), false, 0, I(86400000)},
      {"int + time", Op::Add, I(10), Minutes(90), false, 0, I(100)},
      {"real + time", Op::Add, R(0.5), Minutes(90), false, 0, R(90.5)},
      {"time - time", Op::Sub, Minutes(90), Minutes(30), false, 0, R(60)},
      {"int + null", Op::Add, I(1), N(), false, 0, N()},
      {"null * int", Op::Mul, N(), I(2), false, 0, N()},
      {"object + 1", Op::Add, Obj(7, 1), I(1), false, -44, Obj(7, 1), u"Integer->Object"},
      {"bytes + 1", Op::Add, Bytes(), I(1), false, 0, Bytes()},
      {"1e308 + 1e308", Op::Add, R(1e308), R(1e308), false, -43, R(1e308), u""},
  };
  for (const ArithmeticCase& c : cases) {
    // A fresh solver for each row keeps strict typing and error text from carrying over.
    ValueSolver solver;
    solver.SetStrictTyping(c.strict);
    solver.ErrorText = u"unchanged";
    // The rows are constant and adding works in place, so the left operand is copied first.
    TNvxVariant left = c.left;
    TNvxVariant out;
    EXPECT_EQ(Apply(solver, c.op, left, c.right, out), c.result) << c.label;
    // Checked for failing rows too: multiplication and the divisions must then leave the result
    // variant untouched.
    EXPECT_TRUE(Same(out, c.expected)) << c.label;
    EXPECT_EQ(solver.ErrorText, c.errorText) << c.label;
  }
}

// The setter returns the previous setting, so a caller can switch strict typing for a while and
// restore it afterwards. A new solver starts with it off.
TEST_F(ValuesTest, StrictTypingFlagReturnsTheFormerSetting) {
  ValueSolver solver;
  EXPECT_FALSE(solver.SetStrictTyping(true));
  EXPECT_TRUE(solver.SetStrictTyping(false));
  EXPECT_FALSE(solver.StrictTyping());
}

} // namespace
