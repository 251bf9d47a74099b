// A condition decided in its decoded form runs an operand that reads a
// formula itself only when the formula's definition has no effects (the
// walker may decide the whole condition again); that answer is kept with the
// condition by the formulas' definition generations. A formula defined anew
// between decisions of one condition is decided as the walker decides it:
// its new value, a definition reading another formula, one calling a
// procedure, and an error inside it.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxCodePage.h"
#include "tests/runtime/ModuleTestSupport.h"

namespace {

class ConditionFormulaCheck : public moduletest::ModuleTest {
protected:
  int32_t Number(std::string_view Name) {
    for (int32_t slot = 1; slot <= Store().Top(); ++slot)
      if (const TNvxVariable* variable = Store().GetSlot(slot); variable != nullptr && variable->Name == Name)
        return slot;
    ADD_FAILURE() << Name;
    return 0;
  }
  std::string Code(std::u16string_view Text) {
    std::string code;
    TNvxRltnSet used{};
    EXPECT_EQ(TNvxCoreCoder::Of(S().Coder())->CompileInSession(0, jobtest::kKunden, Text, used, code), 0)
        << NvxWideToAnsi(Text);
    return code;
  }
  struct TDecision {
    bool Holds = false;
    int16_t Error = 0;
    uint16_t Levels = 0;
    bool operator==(const TDecision&) const = default;
  };
  TDecision Decide(std::string& Condition, bool DecodedForm) {
    TNvxCoreSolver& solver = *TNvxCoreSolver::Of(S().Solver());
    solver.SetPreDecoded(DecodedForm);
    TDecision decision;
    decision.Holds = solver.EvaluateCondition(0, Condition, decision.Levels, decision.Error, TNvxCoreSolver::kModeRun);
    solver.SetPreDecoded(true);
    return decision;
  }
};

TEST_F(ConditionFormulaCheck, AFormulaDefinedAnewIsDecidedAsTheWalkerDecidesIt) {
  ASSERT_EQ(RunModule("vardef k, i, j: Integer\ni := 7\nprocedure Zaehle: Integer\nk := k + 1\nreturn k\nendproc\n"
                      "def f = i * 2\ndef z = i div j\ndef g = i + 1\n"),
            0);
  TNvxCoreCoder& coder = *TNvxCoreCoder::Of(S().Coder());
  ASSERT_EQ(coder.BeginScan(jobtest::kKunden, 1, u"f div 2 > 6 and i > 0"), 0);
  ASSERT_EQ(coder.CodeCondition(), 0);
  std::string condition = coder.Code;
  const auto f = static_cast<int16_t>(Number("f"));
  const struct {
    const char16_t* Definition;
    bool Holds;
    bool Fails;
  } cases[] = {
      {u"i * 2", true, false},     {u"i - 7", false, false},  {u"g * 2", true, false}, // reads a formula
      {u"Zaehle() + 20", true, false},                         // calls a procedure
      {u"z", false, true},         {u"i * 2", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxWideToAnsi(c.Definition));
    ASSERT_EQ(Store().DefineVariable(f, Code(c.Definition)), 0);
    // Twice each way: the walker's first run marks the condition, the
    // decoded form then keeps its answer for the formula.
    for (int run = 0; run < 2; ++run) {
      std::string walked = condition;
      const TDecision walker = Decide(walked, false);
      const TDecision decoded = Decide(condition, true);
      EXPECT_EQ(decoded, walker) << "run " << run;
      EXPECT_EQ(walker.Holds, c.Holds);
      EXPECT_EQ(walker.Error > 0, c.Fails);
    }
  }
}

} // namespace
