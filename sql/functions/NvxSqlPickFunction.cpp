/*
 * Extends the standard aggregates with a condition that is owned, bound, cloned and walked along
 * with the argument. SetCondition must have been called before Bind. AccumulateAggregate then
 * takes the rows one at a time, and the inherited Evaluate hands out the accumulator.
 */
#include "sql/functions/NvxSqlPickFunction.h"

#include "sql/expression/NvxSqlErrors.h"
#include "sql/lexer/NvxSqlVocabulary.h"

TSqlPickFunction::TSqlPickFunction() : TSqlStdFunction(NvxSqlFn::Pick) {}
TSqlPickFunction::~TSqlPickFunction() = default;

TSqlPickFunction::TSqlPickFunction(const TSqlPickFunction& Source)
    : TSqlStdFunction(Source), condition_(Source.condition_ ? Source.condition_->Clone() : nullptr) {}

std::unique_ptr<TNvxFunction> TSqlPickFunction::Clone() const {
  return std::unique_ptr<TNvxFunction>(new TSqlPickFunction(*this));
}

void TSqlPickFunction::SetCondition(std::unique_ptr<TNvxSearchCondition> Condition) {
  RaiseDepth(Condition->Depth());
  condition_ = std::move(Condition);
}

// No two nodes count as equal, not even a node and its clone.
bool TSqlPickFunction::SameAs(const TNvxFunction&) const { return false; }

void TSqlPickFunction::Bind(const TNvxSqlBinding& Binding) {
  if (!condition_ || ArgumentCount() != 1) NvxRaiseSqlError(NvxErr::IncompleteExpression);
  TSqlStdFunction::Bind(Binding);
  condition_->WalkNodes(Binding);
}

void TSqlPickFunction::AccumulateAggregate(TNvxSqlReads& Reads) {
  // An empty accumulator means a group nobody reset; the reset makes it NULL, which stays the
  // result when no row matches.
  if (Accumulator().IsEmpty()) ResetAggregate();
  if (condition_->Evaluate(Reads) != TNvxTruth::True) return;
  // Writes straight into the accumulator, so a later match replaces an earlier one even when its
  // argument is NULL, whereas TSqlStdFunction leaves out rows with a NULL argument.
  Argument(0).Evaluate(Accumulator(), Reads);
}

std::u16string TSqlPickFunction::ToSqlText() const {
  return u"PICK(" + Argument(0).ToSqlText() + u" FROM " + condition_->ToSqlText() + u")";
}

std::u16string TSqlPickFunction::ToNativeText() const {
  return u"PICK(" + Argument(0).ToNativeText() + u", " + condition_->ToNativeText() + u")";
}

void TSqlPickFunction::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  TSqlStdFunction::Accept(Visitor);
  if (condition_) condition_->Accept(Visitor);
}

void TSqlPickFunction::CollectSlots(TNvxRltnSet& Slots) const {
  TSqlStdFunction::CollectSlots(Slots);
  if (condition_) condition_->CollectSlots(Slots);
}

void TSqlPickFunction::ReplaceQualifier(std::string_view Old, std::string_view New) {
  TSqlStdFunction::ReplaceQualifier(Old, New);
  if (condition_) condition_->ReplaceQualifier(Old, New);
}
