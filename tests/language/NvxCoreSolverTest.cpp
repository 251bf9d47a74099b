// The evaluator's expressions against a small database of real table files:
// values and operators in the run and the check pass, deferred values,
// variables, array elements, the error state and the nesting limit.

#include "tests/language/SolverTestSupport.h"

namespace {

using nvxtest::Bytes;
using nvxtest::Word;

class ExpressionTest : public nvxtest::EvaluatorTest {
protected:
  void SetUp() override { MakeTables(); }
};

TEST_F(ExpressionTest, Smoke) {
  const auto r = Eval(u"1 + 2 * 3");
  EXPECT_EQ(r.Error, 0);
  EXPECT_EQ(r.Value.Kind(), kEasyTypeInteger);
  EXPECT_EQ(r.Value.Integer(), 7);
}

} // namespace
