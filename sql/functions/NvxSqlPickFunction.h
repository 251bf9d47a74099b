#pragma once
// PICK(a FROM c): an aggregate whose value is that of a in the last row of
// the group where c holds (NULL when c holds in none).

#include <memory>

#include "sql/expression/NvxSearchCondition.h"
#include "sql/functions/NvxSqlStdFunction.h"

class TSqlPickFunction final : public TSqlStdFunction {
public:
  TSqlPickFunction();
  ~TSqlPickFunction() override;

  void SetCondition(std::unique_ptr<TNvxSearchCondition> Condition);
  TNvxSearchCondition* Condition() const noexcept { return condition_.get(); }

  void Bind(const TNvxSqlBinding& Binding) override;
  void AccumulateAggregate(TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string ToNativeText() const override;
  std::unique_ptr<TNvxFunction> Clone() const override;
  bool SameAs(const TNvxFunction& Other) const override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;
  void CollectSlots(TNvxRltnSet& Slots) const override;
  void ReplaceQualifier(std::string_view Old, std::string_view New) override;

private:
  TSqlPickFunction(const TSqlPickFunction& Source);

  std::unique_ptr<TNvxSearchCondition> condition_;
};
