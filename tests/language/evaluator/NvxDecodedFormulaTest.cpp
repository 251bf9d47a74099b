// Formula variables read by the decoded form (their definition's decoded
// form kept beside the formula) against the reference walker (the store's
// ExecuteGuarded on every read): the same value, error, error text, error
// position and level, for formulas that read fields, fail, read formulas,
// read themselves and are redefined between reads.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxCodePage.h"
#include "tests/language/DecodedRunSupport.h"
#include "tests/language/FormulaTestSupport.h"

namespace {

class DecodedFormulas : public nvxtest::FormulaTest {
protected:
  void SetUp() override {
    FormulaTest::SetUp();
    DefineFormula("h", u"f + g");
    DefineFormula("s", u"s + 1");
    DefineFormula("t", u"Name + 'x'");
  }

  nvxtest::DecodedOutcome RunFromStart(const std::string& Code, bool Decoded) {
    SetI(7);
    evaluator->ErrorText.clear();
    const nvxtest::DecodedRun run = nvxtest::RunOneWay(*evaluator, Code, Decoded);
    nvxtest::DecodedOutcome outcome;
    outcome.Error = run.Error;
    outcome.Position = run.Position;
    outcome.Level = run.Level;
    outcome.Value = nvxtest::ShowValue(run.Value);
    if (run.Error != 0) outcome.ErrorText = NvxUtf16ToUtf8(evaluator->ErrorText);
    TNvxVariant i;
    int16_t level = 0;
    store->GetValue(i_, TNvxCoreSolver::kModeRun, level, i);
    outcome.Variables = nvxtest::ShowValue(i);
    return outcome;
  }

  // Both ways, twice each (the second read finds the kept form): the walker's error.
  int16_t ExpectBothWaysAlike(std::u16string_view Text) {
    SCOPED_TRACE(NvxUtf16ToUtf8(Text));
    const std::string code = Compiled(Text);
    const nvxtest::DecodedOutcome reference = RunFromStart(code, false);
    for (int run = 0; run < 2; ++run) nvxtest::ExpectSameOutcome(RunFromStart(code, true), reference);
    return reference.Error;
  }
};

TEST_F(DecodedFormulas, ReadAsTheReferenceWalker) {
  const struct {
    const char16_t* Text;
    bool Fails;
  } cases[] = {
      {u"f + 1", false},              // reads a field
      {u"g div 100000 + f", false},   // a field and a variable
      {u"i := g mod 100000 + i", false},
      {u"h - f", false},              // a formula reading formulas
      {u"t + Name", false},
      {u"Length(t) + g", false},
      {u"z + 1", true},               // divides by zero inside the formula
      {u"1 + (i := 5) + z", true},    // after an assignment
      {u"s", true},                   // reads itself
      {u"f + s", true},
      {u"f + 'x'", true},             // a kind the walker refuses, after the read
  };
  for (const auto& c : cases) EXPECT_EQ(ExpectBothWaysAlike(c.Text) != 0, c.Fails) << NvxUtf16ToUtf8(c.Text);
}

TEST_F(DecodedFormulas, ARedefinitionBetweenReadsIsSeen) {
  const std::string code = Compiled(u"f + g");
  const nvxtest::DecodedOutcome before = RunFromStart(code, true);
  DefineFormula("f", u"Preis * 3");
  const nvxtest::DecodedOutcome after = RunFromStart(code, true);
  nvxtest::ExpectSameOutcome(after, RunFromStart(code, false));
  EXPECT_NE(after.Value, before.Value);
  DefineFormula("f", u"i div 0");
  EXPECT_NE(ExpectBothWaysAlike(u"f + g"), 0);
}

} // namespace
