// Deep nesting is an error, never a crash: a tree refuses a child that would
// nest deeper than the limit (error 60), every tree up to the limit binds,
// evaluates, renders and frees, and the scanner reads any number of brackets.

#include <gtest/gtest.h>

#include "sql/lexer/NvxSqlParser.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;

constexpr int32_t kBrackets = 100'000;

// "(((...(1)...)))" as a tree: each level a bracketed expression around the last.
std::unique_ptr<TNvxExpression> Nested(int32_t Levels) {
  auto expression = std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateLiteral(u"1", ctHugeInt));
  for (int32_t i = 0; i < Levels; ++i) {
    auto factor = std::make_unique<TNvxSimpleFactor>();
    factor->SetExpression(std::move(expression));
    expression = std::make_unique<TNvxExpression>(std::move(factor));
  }
  return expression;
}

class SqlDepthTest : public SqlSession {};

TEST_F(SqlDepthTest, AHundredThousandBracketsAreErrorSixty) {
  int32_t built = 0;
  const int16_t error = ErrorOf([&] {
    auto expression = TNvxSimpleFactor::CreateLiteral(u"1", ctHugeInt);
    std::unique_ptr<TNvxExpression> inner = std::make_unique<TNvxExpression>(std::move(expression));
    for (; built < kBrackets; ++built) {
      auto factor = std::make_unique<TNvxSimpleFactor>();
      factor->SetExpression(std::move(inner));
      inner = std::make_unique<TNvxExpression>(std::move(factor));
    }
  });
  EXPECT_EQ(error, NvxErr::ExpressionTooLongOrDeep);
  EXPECT_LT(built, kNvxSqlMaxDepth);

  const int16_t conditionError = ErrorOf([&] {
    auto condition = Condition("(= 1 1)");
    for (int32_t i = 0; i < kBrackets; ++i) {
      auto factor = std::make_unique<TNvxBooleanFactor>();
      factor->SetSubCondition(std::move(condition));
      condition = std::make_unique<TNvxSearchCondition>(std::move(factor));
    }
  });
  EXPECT_EQ(conditionError, NvxErr::ExpressionTooLongOrDeep);
}

TEST_F(SqlDepthTest, TheDeepestTreeAllowedBindsEvaluatesRendersAndFrees) {
  // Each bracket level nests a factor, a term and an expression.
  auto expression = Nested(kNvxSqlMaxDepth / 3 - 1);
  expression->Bind(Binding());
  TNvxVariant value;
  expression->Evaluate(value);
  EXPECT_EQ(value.Integer(), 1);
  EXPECT_EQ(expression->ToSqlText().size(), expression->ToNativeText().size());
  auto copy = expression->Clone();
  EXPECT_TRUE(copy->SameAs(*expression));
}

TEST(SqlScannerDepthTest, TheScannerReadsAnyNumberOfBrackets) {
  TSqlParser parser;
  parser.Text = std::u16string(kBrackets, u'(') + u"1" + std::u16string(kBrackets, u')');
  parser.Start();
  int32_t tokens = 0;
  for (; parser.Token != TNvxSqlToken::EndOfStatement; parser.NextToken()) ++tokens;
  EXPECT_EQ(tokens, 2 * kBrackets + 1);
}

} // namespace
