// Loops of the decoded form allocate nothing per step: a counting allocator
// (tests/support/CountingAllocator.h) sees the same number of allocations
// for a loop of 1,000 and of 100,000 steps of integer arithmetic, and a text
// built by 100,000 appends grows its storage a bounded number of times.

#include <string>

#include "tests/language/SolverTestSupport.h"
#include "tests/support/CountingAllocator.h"

namespace {

class DecodedAllocationTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(nvxtest::allocationsCounted) << "the allocation count needs the sanitizer's hooks";
    Declare("i", kEasyTypeInteger);
    s_ = static_cast<uint16_t>(Declare("s", kEasyTypeInteger));
    t_ = static_cast<uint16_t>(Declare("t", kEasyTypeString));
    Declare("r", kEasyTypeReal);
  }

  // The allocations of one run of the compiled code (compiled, and decoded
  // by a first run, beforehand).
  int64_t AllocationsOf(std::string Code) {
    TNvxVariant value;
    evaluator->SetActionsAllowed(true);
    EXPECT_EQ(evaluator->Evaluate(0, Code, value), 0);
    nvxtest::allocations = 0;
    nvxtest::counting = true;
    EXPECT_EQ(evaluator->Evaluate(0, Code, value), 0);
    nvxtest::counting = false;
    evaluator->SetActionsAllowed(false);
    return nvxtest::allocations.load();
  }

  uint16_t s_ = 0, t_ = 0;
};

// Integer and real arithmetic, and calls of pure built-ins on a short text (held in place):
// the same allocations for a thousand steps as for a hundred thousand.
TEST_F(DecodedAllocationTest, LoopsAllocateNothingPerStep) {
  store->SetValue(t_, nvxtest::Text("abc"));
  for (const std::u16string body : {u"s := s + i * 3 mod 7", u"s := s + Length(Upper(t))", u"s := s + Pos('b', t)",
                                    u"r := r * 0.5 + i / 4, s := s - (i - 1) div 2 + i",
                                    u"s := s + Choice(i mod 3 + 1, 1, 2, i) + Length(t[2, 2])"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(body));
    store->SetValue(s_, nvxtest::Int(0));
    const int64_t short_ = AllocationsOf(Compiled(u"NLoop(i, 999, " + body + u")"));
    const int64_t long_ = AllocationsOf(Compiled(u"NLoop(i, 99999, " + body + u")"));
    EXPECT_EQ(long_, short_);
    TNvxVariant sum;
    int16_t level = 0;
    store->GetValue(s_, TNvxCoreSolver::kModeRun, level, sum);
    EXPECT_GT(sum.Integer(), 0);
  }
}

TEST_F(DecodedAllocationTest, AppendingToATextGrowsItsStorageOnlyNowAndThen) {
  store->SetValue(t_, nvxtest::Text(""));
  const int64_t appends = AllocationsOf(Compiled(u"NLoop(i, 99999, t := t + 'x')"));
  EXPECT_LT(appends, 64) << "amortised growth, not a copy per step";
  TNvxVariant text;
  int16_t level = 0;
  store->GetValue(t_, TNvxCoreSolver::kModeRun, level, text);
  EXPECT_EQ(text.Text().size(), size_t{200000}); // both runs appended
}

} // namespace
