#pragma once
// Calculated columns and checks written in SQL (kind 1 of the relation
// layer's registry, storage/NvxRelationCalculations.h), which level-5 tables
// take for texts without a leading "@".
//
// A calculation's text is one value expression, a condition's one search
// condition; either is parsed when it is prepared for a slot (the base makes
// that slot the context's primary one) and bound in that context:
// calculations with prefix comparison of texts ending in "*", conditions
// with exact, case-regarding comparisons. Both run as table texts (native
// functions called from them may have no side effects outside the tables),
// which is the promise their registration makes. Failures raise ENvxEngine
// (syntax errors with their code and the text); a condition that failed to
// compile stays uncompiled, and testing it is error 7 with its text.

#include <memory>
#include <string_view>

#include "access/session/NvxLocSess.h"
#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSearchCondition.h"

class TNvxSqlCalculation final : public TNvxContextCalculation {
public:
  using TNvxContextCalculation::TNvxContextCalculation;
  ~TNvxSqlCalculation() override;

  bool IsSql() const override { return true; }
  void Unprepare() override { expression_.reset(); PreparedSlot = 0; }
  void Evaluate(TNvxRltnIdx Slot, const uint8_t* Record, TNvxVariant& Value) override;
  void PrepareInContext(TNvxDbContext& Context) override;
  void EvaluateInContext(TNvxDbContext& Context, TNvxVariant& Value) override;
  bool Compiled() const noexcept { return expression_ != nullptr; }

private:
  std::unique_ptr<TNvxExpression> expression_;
  TNvxRltnIdx recordImageSlot_ = 0; // while a record image is evaluated
};

class TNvxSqlCondition final : public TNvxContextCondition {
public:
  using TNvxContextCondition::TNvxContextCondition;
  // A copy carries its own copy of the compiled condition, when there is one.
  TNvxSqlCondition(const TNvxSqlCondition& Source);
  ~TNvxSqlCondition() override;

  bool IsSql() const override { return true; }
  std::unique_ptr<TNvxCondition> Clone() const override;
  void Unprepare() override { condition_.reset(); PreparedSlot = 0; }
  void PrepareInContext(TNvxDbContext& Context) override;
  bool TestInContext(TNvxDbContext& Context) override;
  bool TestRecord(TNvxRltnIdx Slot, const uint8_t* Record) override;
  bool Compiled() const noexcept { return condition_ != nullptr; }

private:
  std::unique_ptr<TNvxSearchCondition> condition_;
  TNvxRltnIdx recordImageSlot_ = 0;
};

std::unique_ptr<TNvxCalculation> NvxCreateSqlCalculation(TNvxServices& Services, std::u16string_view Text);
std::unique_ptr<TNvxCondition> NvxCreateSqlCondition(TNvxServices& Services, std::u16string_view Text);

// Registers both factories as kind 1; the program calls it with the SQL
// engine's start, before the first session.
void NvxStartSqlCalculations();
void NvxStopSqlCalculations() noexcept;
