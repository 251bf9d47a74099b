#pragma once
// TSqlStdFunction: the SQL engine's built-in functions, one class with a
// function code per built-in (the codes of sql/lexer/NvxSqlVocabulary.h):
// the aggregates MAX, MIN, MAXN, MINN, FIRST, LAST, AVG, SUM, COUNT and PICK,
// and the row functions (numbers, texts, EXTRACT, SUBSTRING, TRIM, the
// MAKE...X constructors, the clock, the LIKE bounds).
//
// An aggregate is driven per group: ResetAggregate, AccumulateAggregate once
// per row (a row whose argument is NULL is skipped), then Evaluate delivers
// the group's value. Any other function computes its value from its
// arguments; a NULL argument gives NULL.
//
// MAXN(a, n) and MINN(a, n) give the largest (smallest) value outside the n
// largest (smallest), as the language's statistics do; n is a positive
// integer constant. FIRST and LAST give the first and last non-NULL value in
// row order. CEILING, FLOOR, LOG and EXP give NULL for arguments outside their
// domain; every other failure raises its error.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/expression/NvxExpression.h"

class TSqlStdFunction : public TNvxFunction {
public:
  explicit TSqlStdFunction(uint8_t Code);
  ~TSqlStdFunction() override;

  uint8_t Code() const noexcept { return code_; }
  // Codes whose node aggregates: 1 to 8, 10 and 11.
  static bool IsAggregateCode(uint8_t Code) noexcept;

  bool IsDeterministic() const override;
  bool IsAggregate() const override { return IsAggregateCode(code_); }
  void Bind(const TNvxSqlBinding& Binding) override;
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFunction> Clone() const override;
  bool SameAs(const TNvxFunction& Other) const override;
  void ResetAggregate() override;
  void AccumulateAggregate(TNvxSqlReads& Reads) override;
  // The text functions' (UPPER, LOWER, SUBSTRING, TRIM, MAX, MIN ...):
  // their text argument's.
  int32_t TextLength() const override;

  // The fixed characters a LIKE pattern begins with: escape characters
  // dropped, up to the first "%" or "_" that is not escaped.
  static std::u16string LikePrefix(std::u16string_view Pattern, char16_t Escape);
  // That prefix followed by the highest text of 255 characters: the upper
  // bound of every text the pattern can match.
  static std::u16string LikeUpperBound(std::u16string_view Pattern, char16_t Escape);

protected:
  TSqlStdFunction(const TSqlStdFunction& Source);
  // The value a row adds to an aggregate (PICK decides whether it counts).
  virtual void TakeRowValue(const TNvxVariant& Value, TNvxSqlReads& Reads);
  TNvxVariant& Accumulator() noexcept { return accumulator_; }

private:
  void BindResultType();
  void EvaluateAggregate(TNvxVariant& Result);
  void EvaluateRow(TNvxVariant& Result, TNvxSqlReads& Reads);
  void Rank(const TNvxVariant& Value);
  // -1, 0, 1: the order of two values of a group (texts without regard to case).
  int Order(const TNvxVariant& A, const TNvxVariant& B);

  uint8_t code_;
  TNvxVariant accumulator_;
  int64_t count_ = 0;
  bool seen_ = false;
  // MAXN and MINN: n, and the n + 1 largest (smallest) values so far, in order.
  int64_t rank_ = 0;
  std::vector<TNvxVariant> ranked_;
};
