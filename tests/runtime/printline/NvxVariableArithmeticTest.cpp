// One operation on variables (a print item such as "G_alt mod 100000", the
// value of "!B = B + Sum(Menge)") is computed without the evaluator and
// gives what the evaluator gives: the value and its kind, and where it
// cannot (an overflow, a division by zero, Nothing, a text) it hands the
// code back, so the evaluator reports its own error.

#include "runtime/printline/NvxVariableArithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

class VariableArithmetic : public jobtest::JobTest {
protected:
  VariableArithmetic() {
    int16_t error = 0;
    Store().SelectUnit(Store().AddUnit("test.job", "test.job", error, kUnitJob, "", ""));
    a_ = Store().DeclareVariable("A", false, kNvxVarInteger);
    b_ = Store().DeclareVariable("B", false, kNvxVarInteger);
  }

  // The code of Text with A and B holding Left and Right.
  std::string CodeOf(std::u16string_view Text, const TNvxVariant& Left, const TNvxVariant& Right) {
    EXPECT_EQ(Store().SetValue(static_cast<uint16_t>(a_), Left), 0);
    EXPECT_EQ(Store().SetValue(static_cast<uint16_t>(b_), Right), 0);
    std::string code;
    TNvxRltnSet used{};
    EXPECT_EQ(Coder().CompileInSession(0, jobtest::kKunden, Text, used, code), 0);
    return code;
  }

  int32_t a_ = 0;
  int32_t b_ = 0;
};

TEST_F(VariableArithmetic, GivesTheEvaluatorsValueOrHandsBack) {
  using nvxtest::IntValue;
  using nvxtest::NullValue;
  using nvxtest::RealValue;
  using nvxtest::TextValue;
  const struct {
    const char16_t* Text;
    TNvxVariant Left, Right;
    bool Computed; // false: handed back to the evaluator
  } cases[] = {
      {u"A + B", IntValue(7), IntValue(5), true},
      {u"A - B", IntValue(0), IntValue(0), true},
      {u"A mod B", IntValue(-7), IntValue(3), true},
      {u"A div B", IntValue(7), IntValue(-2), true},
      {u"A mod 100000", IntValue(1'200'345), {}, true},
      {u"A div 100000", IntValue(1'200'345), {}, true},
      {u"100000 - A", IntValue(kMax), {}, true},
      {u"A * B", IntValue(-3), IntValue(0), true},
      {u"A / B", IntValue(7), IntValue(2), true},        // a Real
      {u"A mod B", IntValue(kMin), IntValue(-1), true},  // no remainder
      {u"A + B", RealValue(0.1), RealValue(0.2), true},
      {u"A + B", RealValue(2.5), IntValue(-3), true},
      {u"A - B", IntValue(kMax), RealValue(0.5), true},
      {u"A div B", RealValue(-2.5), IntValue(1), true},  // rounded half to even
      {u"A mod B", RealValue(7.5), RealValue(2.0), true},
      {u"A * 2", RealValue(-0.0), {}, true},
      {u"A + B", IntValue(kMax), IntValue(1), false},    // overflow
      {u"A - B", IntValue(kMin), IntValue(1), false},
      {u"A * B", IntValue(3'037'000'500), IntValue(3'037'000'500), false},
      {u"A div B", IntValue(kMin), IntValue(-1), false},
      {u"A div B", IntValue(5), IntValue(0), false},     // division by zero
      {u"A mod B", IntValue(5), IntValue(0), false},
      {u"A / B", RealValue(7.5), IntValue(0), false},
      {u"A * B", RealValue(1e308), IntValue(10), false},
      {u"A + B", NullValue(), IntValue(1), false},       // Nothing
      {u"A + B", IntValue(1), NullValue(), false},
      {u"A + B", TextValue(u"a"), IntValue(1), false},   // a text
      {u"A + B", TextValue(u"a"), TextValue(u"b"), false},
  };
  for (const auto& c : cases) {
    const std::string name = NvxWideToAnsi(c.Text);
    std::string code = CodeOf(c.Text, c.Left, c.Right.IsEmpty() ? IntValue(0) : c.Right);
    int32_t end = 0;
    const auto arithmetic = TNvxVariableArithmetic::Read(code, 1, end);
    ASSERT_TRUE(arithmetic.has_value()) << name;
    EXPECT_EQ(end, static_cast<int32_t>(code.size()) + 1) << name;
    TNvxVariant computed;
    EXPECT_EQ(arithmetic->Compute(Solver(), Store(), computed), c.Computed) << name;
    TNvxVariant expected;
    const int16_t error = Solver().Evaluate(0, code, expected);
    if (!c.Computed) {
      EXPECT_TRUE(error != 0 || (expected.Kind() != kNvxVarInteger && expected.Kind() != kNvxVarReal)) << name;
      continue;
    }
    ASSERT_EQ(error, 0) << name;
    ASSERT_EQ(computed.Kind(), expected.Kind()) << name;
    if (expected.Kind() == kNvxVarInteger)
      EXPECT_EQ(computed.Integer(), expected.Integer()) << name;
    else
      EXPECT_EQ(std::bit_cast<uint64_t>(computed.Real()), std::bit_cast<uint64_t>(expected.Real())) << name;
  }
}

TEST_F(VariableArithmetic, ReadsOnlyOneOperationOnVariables) {
  const struct {
    const char16_t* Text;
    bool Read;
    int32_t Behind; // bytes left behind the operation
  } cases[] = {
      {u"A mod B", true, 0},
      {u"A + B * 2", true, 3},   // what follows is the caller's to refuse
      {u"2 * 3", false, 0},      // constants alone
      {u"A", false, 0},
      {u"-A + B", false, 0},     // a sign
      {u"(A + B)", false, 0},
      {u"A + Length('x')", false, 0},
      {u"A := B + 1", false, 0},
      {u"'x' + A", false, 0},
  };
  for (const auto& c : cases) {
    const std::string code = CodeOf(c.Text, nvxtest::IntValue(1), nvxtest::IntValue(2));
    int32_t end = 0;
    const auto arithmetic = TNvxVariableArithmetic::Read(code, 1, end);
    EXPECT_EQ(arithmetic.has_value(), c.Read) << NvxWideToAnsi(c.Text);
    if (arithmetic.has_value()) {
      EXPECT_EQ(static_cast<int32_t>(code.size()) + 1 - end, c.Behind);
    }
  }
}

// In a job: items and assignments that are one operation print and store
// what the same operation in brackets (which the evaluator walks) gives, in
// every number format, and fail with the evaluator's error.
class VariableArithmeticJob : public jobtest::JobTest {};

TEST_F(VariableArithmeticJob, ItemsAndAssignmentsGiveTheEvaluatorsValues) {
  const struct {
    const char* Values;     // the declarations of A and B
    const char* Operation;
    const char* Format;
    const char* Printed;
  } cases[] = {
      {"!A = -7\n!B = 3\n", "A mod B", " :4", "  -1"},
      {"!A = 1200345\n!B = 0\n", "A mod 100000", " :6", "   345"},
      {"!A = 1200345\n!B = 0\n", "A div 100000", " :3", " 12"},
      {"!A = 0\n!B = 0\n", "A + B", ":5:2", " 0,00"},
      {"!A = 9223372036854775000\n!B = 807\n", "A + B", "", "9223372036854775807"},
      {"!A = 9223372036854775000\n!B = 807\n", "A + B", ":30:1F", "   9.223.372.036.854.775.807,0"},
      {"!A = 2.675\n!B = 0\n", "A + B", ":6:2", "  2,67"}, // the double below 2.675
      {"!A = 2.5\n!B = 0.125\n", "A - B", ":8:2", "    2,38"},
      {"!A = -0.004\n!B = 1\n", "A * B", ":6:2", " -0,00"},
      {"!A = -1234567.891\n!B = 2\n", "A * B", ":15:2F", "  -2.469.135,78"},
      {"!A = 7\n!B = 2\n", "A / B", ":4:1", " 3,5"},
  };
  for (const auto& c : cases) {
    const std::string op = c.Operation, format = c.Format;
    const std::string job = std::string(c.Values) + "!S = " + op + "\n!W = (" + op + ")\n$(" + op + format + ")|$(S" +
                            format + ")|$(W" + format + ")\n";
    const std::string printed = c.Printed;
    EXPECT_EQ(RunJob(job), printed + "|" + printed + "|" + printed + "\r\n") << op << format;
  }
}

TEST_F(VariableArithmeticJob, FailuresAreTheEvaluatorsErrors) {
  const struct {
    const char* Values;
    const char* Operation;
  } cases[] = {
      {"!A = 9223372036854775807\n!B = 1\n", "A + B"},
      {"!A = 5\n!B = 0\n", "A div B"},
      {"!A = 5\n!B = 0\n", "A mod B"},
      {"!A = 1.5\n!B = 0\n", "A / B"},
      {"!A = \"x\"\n!B = 1\n", "A + B"},
  };
  for (const auto& c : cases) {
    const std::string values = c.Values, op = c.Operation;
    for (const std::string& use : {"!S = " + op + "\n", "$(" + op + ")\n"}) {
      const std::string typed = values + use;
      const std::string walked = values + (use[0] == '!' ? "!S = (" + op + ")\n" : "$((" + op + ") + 0)\n");
      // Both fail alike: the run's result is minus the evaluator's error.
      int16_t walkedResult = 0;
      {
        TNvxJobRunner runner(S(), jobtest::kKunden);
        ASSERT_EQ(runner.Compile(walked, dir.File("job.txt")), 0) << walked;
        walkedResult = runner.Run(dir.File("walked.txt"), 1);
      }
      EXPECT_LT(walkedResult, 0) << walked;
      (void)RunJob(typed, walkedResult);
    }
  }
}

} // namespace
