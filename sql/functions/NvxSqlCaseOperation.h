#pragma once
// CASE WHEN c1 THEN r1 [WHEN c2 THEN r2 ...] [ELSE e] END: a factor whose
// value is the result of the first condition that holds, else the ELSE
// result, else NULL. Its type is that of the first typed result; every
// other result must be assignable to it (error 44 at Bind). Aggregates in its
// conditions and results take part in grouping like any other.

#include <memory>
#include <vector>

#include "sql/expression/NvxExpression.h"
#include "sql/expression/NvxSearchCondition.h"

class TNvxSqlCaseOperation final : public TNvxFactor {
public:
  TNvxSqlCaseOperation();
  ~TNvxSqlCaseOperation() override;

  void AddCondition(std::unique_ptr<TNvxSearchCondition> Condition);
  void AddResult(std::unique_ptr<TNvxExpression> Result);
  int32_t ConditionCount() const noexcept { return static_cast<int32_t>(conditions_.size()); }
  TNvxSearchCondition& Condition(int32_t Index) const { return *conditions_[static_cast<size_t>(Index)]; }
  TNvxExpression& Result(int32_t Index) const { return *results_[static_cast<size_t>(Index)]; }
  // A result more than there are conditions is the ELSE.
  bool HasElse() const noexcept { return results_.size() > conditions_.size(); }

  bool IsAggregate() const override;
  bool IsConstant() const override { return false; }
  bool IsCase() const override { return true; }
  void CollectQualifiers(std::set<std::string>& Qualifiers) const override;
  void CollectSlots(TNvxRltnSet& Slots) const override;
  void CollectFunctionColumns(std::vector<std::u16string>&, bool) const override {}
  void Bind(const TNvxSqlBinding& Binding) override;
  void Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFactor> Clone() const override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;
  bool SameAs(const TNvxFactor&) const override { return false; }
  void ReplaceQualifier(std::string_view Old, std::string_view New) override;
  void MakeOuterReferences() override;
  void ResetAggregates() override;
  void AccumulateAggregates(TNvxSqlReads& Reads) override;
  // The longest result's (a NULL result counts no characters).
  int32_t TextLength() const override;

private:
  TNvxSqlCaseOperation(const TNvxSqlCaseOperation& Source);
  void RaiseDepth(int32_t ChildDepth);

  std::vector<std::unique_ptr<TNvxSearchCondition>> conditions_;
  std::vector<std::unique_ptr<TNvxExpression>> results_;
};
