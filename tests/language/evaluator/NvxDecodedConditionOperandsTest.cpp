// Conditions whose operands name formula variables: the decoded form hands
// such an operand to Execute while it decides the rest itself. Decided by
// the walker alone and with the decoded form, twice each (the first run
// inserts the skip markers), a condition must give the same flag, error,
// error text and level pair, errors raised inside a formula included.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "foundation/NvxCodePage.h"
#include "tests/language/FormulaTestSupport.h"

namespace {

class DecodedConditionOperands : public nvxtest::FormulaTest {
protected:
  struct TDecision {
    bool Flag = false;
    int16_t Error = 0;
    uint16_t Levels = 0;
    std::string ErrorText;
    bool operator==(const TDecision&) const = default;
  };

  // Two runs of one copy of the condition's code, each way.
  std::array<TDecision, 2> Decide(const std::string& Code, bool DecodedForm) {
    evaluator->SetPreDecoded(DecodedForm);
    std::string code = Code;
    std::array<TDecision, 2> runs{};
    for (TDecision& run : runs) {
      evaluator->ErrorText.clear();
      run.Flag = Holds(code, TNvxCoreSolver::kModeRun, &run.Error, &run.Levels);
      if (run.Error != 0) run.ErrorText = NvxUtf16ToUtf8(evaluator->ErrorText);
    }
    evaluator->SetPreDecoded(true);
    return runs;
  }
};

TEST_F(DecodedConditionOperands, DecideAsTheReferenceWalker) {
  const struct {
    const char16_t* Condition;
    bool Holds;
    bool Fails;
  } cases[] = {
      {u"f > 20", true, false},
      {u"f = 25 and i > 0", true, false},
      {u"i div 100000 <> g div 100000", true, false},
      {u"g mod 100000 = i", true, false},
      {u"not (f < i)", true, false},
      {u"i > 0 or f = 1", true, false},
      {u"f + 1 < i", false, false},
      {u"z > 1", false, true},       // the formula divides by zero
      {u"i = 7 and z = 1", false, true},
      {u"i = 0 and z = 1", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition));
    const std::string code = Compiled(c.Condition);
    const std::array<TDecision, 2> walker = Decide(code, false);
    const std::array<TDecision, 2> decoded = Decide(code, true);
    for (size_t run = 0; run < walker.size(); ++run) {
      EXPECT_EQ(decoded[run].Flag, walker[run].Flag) << "run " << run;
      EXPECT_EQ(decoded[run].Error, walker[run].Error) << "run " << run;
      EXPECT_EQ(decoded[run].Levels, walker[run].Levels) << "run " << run;
      EXPECT_EQ(decoded[run].ErrorText, walker[run].ErrorText) << "run " << run;
    }
    EXPECT_EQ(walker[1].Flag, c.Holds);
    EXPECT_EQ(walker[1].Error > 0, c.Fails);
  }
}

} // namespace
