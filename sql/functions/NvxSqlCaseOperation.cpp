/*
 * Holds a CASE as two parallel lists, where result i belongs to condition i and one surplus result
 * is the ELSE. Adding children raises the node's depth, Bind checks the list lengths and settles
 * the column type, and Evaluate then tries the conditions in order. In a grouped query the
 * aggregates inside the children are reset and fed row by row before Evaluate reads their values.
 * The text output relies on the same pairing by index.
 */
#include "sql/functions/NvxSqlCaseOperation.h"

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "language/values/Nvx02Solver.h"
#include "language/values/Nvx02Values.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlTypes.h"

namespace {

// Calls Function of every function node of a condition (the aggregates of
// CASE conditions).
class TFunctionVisitor final : public TNvxSyntaxNodeVisitor {
public:
  explicit TFunctionVisitor(std::function<void(TNvxFunction&)> Function) : function_(std::move(Function)) {}
  void Visit(TNvxFunction& Node) override {
    if (Node.IsAggregate()) function_(Node);
  }

private:
  std::function<void(TNvxFunction&)> function_;
};

} // namespace

TNvxSqlCaseOperation::TNvxSqlCaseOperation() = default;
TNvxSqlCaseOperation::~TNvxSqlCaseOperation() = default;

// The children are owned through unique_ptr, so a copy clones each one; the order is kept because
// it carries the pairing.
TNvxSqlCaseOperation::TNvxSqlCaseOperation(const TNvxSqlCaseOperation& Source) : TNvxFactor(Source) {
  for (const auto& condition : Source.conditions_) conditions_.push_back(condition->Clone());
  for (const auto& result : Source.results_) results_.push_back(result->Clone());
}

std::unique_ptr<TNvxFactor> TNvxSqlCaseOperation::Clone() const {
  return std::unique_ptr<TNvxFactor>(new TNvxSqlCaseOperation(*this));
}

// The depth ends one above the deepest child: children of depth 2 and 4 raise a smaller depth to
// 5, and a later child of depth 1 leaves it there.
void TNvxSqlCaseOperation::RaiseDepth(int32_t ChildDepth) { SetDepth(std::max(Depth(), ChildDepth + 1)); }

void TNvxSqlCaseOperation::AddCondition(std::unique_ptr<TNvxSearchCondition> Condition) {
  RaiseDepth(Condition->Depth());
  conditions_.push_back(std::move(Condition));
}

void TNvxSqlCaseOperation::AddResult(std::unique_ptr<TNvxExpression> Result) {
  RaiseDepth(Result->Depth());
  results_.push_back(std::move(Result));
}

bool TNvxSqlCaseOperation::IsAggregate() const {
  return std::any_of(results_.begin(), results_.end(), [](const auto& Result) { return Result->IsAggregate(); });
}

void TNvxSqlCaseOperation::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const auto& result : results_) result->CollectQualifiers(Qualifiers);
}

void TNvxSqlCaseOperation::CollectSlots(TNvxRltnSet& Slots) const {
  for (const auto& condition : conditions_) condition->CollectSlots(Slots);
  for (const auto& result : results_) result->CollectSlots(Slots);
}

void TNvxSqlCaseOperation::Bind(const TNvxSqlBinding& Binding) {
  // Two conditions admit two or three results; no condition at all is refused even with an ELSE.
  if (results_.size() < conditions_.size() || results_.size() > conditions_.size() + 1 || conditions_.empty())
    NvxRaiseSqlError(NvxErr::IncompleteExpression);
  for (auto& condition : conditions_) condition->WalkNodes(Binding);
  for (auto& result : results_) result->Bind(Binding);
  TNvxSolverBase& solver = NvxSqlEvaluator(Binding.Context.Session());
  // The type of the first result that has one; NULL results fit any.
  int16_t type = kNvxSqlUntyped;
  for (const auto& result : results_) {
    const int16_t resultType = result->ColumnType();
    if (resultType == kNvxSqlUntyped || resultType == kNvxSqlNullType) continue;
    if (type == kNvxSqlUntyped) {
      type = resultType;
      continue;
    }
    // The test runs one way, from the later type to the first one, so swapping two results can
    // change both the type and whether Bind succeeds.
    if (!solver.IsAssignable(NvxSqlValueType(type), NvxSqlValueType(resultType), true))
      NvxRaiseSqlError(NvxErr::TypeMismatch, NvxSqlTypeName(resultType) + u"->" + NvxSqlTypeName(type));
  }
  // With nothing but NULL or untyped results, the first one's type is taken as it is.
  if (type == kNvxSqlUntyped && !results_.empty()) type = results_.front()->ColumnType();
  SetColumnType(type);
}

void TNvxSqlCaseOperation::Evaluate(TNvxVariant& Result, TNvxSqlReads& Reads) {
  Result.SetNull();
  size_t chosen = conditions_.size(); // the ELSE, when there is one
  for (size_t i = 0; i < conditions_.size(); ++i)
    if (conditions_[i]->Evaluate(Reads) == TNvxTruth::True) {
      chosen = i;
      break;
    }
  // Without an ELSE, two conditions that both fail leave chosen at 2 with two results, so the NULL
  // set at the start stays; with three results, index 2 is the ELSE.
  if (chosen < results_.size()) results_[chosen]->Evaluate(Result, Reads);
  ApplySign(Result);
}

std::u16string TNvxSqlCaseOperation::ToSqlText() const {
  std::u16string text = SignText() + u"CASE";
  for (size_t i = 0; i < conditions_.size(); ++i)
    text += u" WHEN " + conditions_[i]->ToSqlText() + u" THEN " + results_[i]->ToSqlText();
  if (HasElse()) text += u" ELSE " + results_.back()->ToSqlText();
  return text + u" END";
}

// Each further WHEN nests in the last argument of the one before: two conditions with an ELSE give
// Choice(Sel(c1), r1, Choice(Sel(c2), r2, e)), hence one closing bracket per condition.
std::u16string TNvxSqlCaseOperation::ToNativeText() const {
  std::u16string text = SignText();
  for (size_t i = 0; i < conditions_.size(); ++i)
    text += u"Choice(Sel(" + conditions_[i]->ToNativeText() + u"), " + results_[i]->ToNativeText() + u", ";
  text += HasElse() ? results_.back()->ToNativeText() : u"NULL";
  text.append(conditions_.size(), u')');
  return text;
}

void TNvxSqlCaseOperation::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(static_cast<TNvxFactor&>(*this));
  for (auto& condition : conditions_) condition->Accept(Visitor);
  for (auto& result : results_) result->Accept(Visitor);
}

void TNvxSqlCaseOperation::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (auto& condition : conditions_) condition->ReplaceQualifier(Old, New);
  for (auto& result : results_) result->ReplaceQualifier(Old, New);
}

void TNvxSqlCaseOperation::MakeOuterReferences() {
  for (auto& result : results_) result->MakeOuterReferences();
}

int32_t TNvxSqlCaseOperation::TextLength() const {
  int32_t longest = 0;
  for (const auto& result : results_) {
    const TNvxFactor* single = result->SingleFactor();
    // A literal NULL is skipped before the length test, which could otherwise make the whole
    // length 0.
    if (single != nullptr && single->IsLiteral() && single->ColumnType() == kNvxSqlNullType) continue;
    const int32_t length = result->TextLength();
    // One result of unknown length makes the whole unknown: 10, NULL and 25 give 25, but 10, 0 and
    // 25 give 0.
    if (length <= 0) return 0;
    longest = std::max(longest, length);
  }
  return longest;
}

void TNvxSqlCaseOperation::ResetAggregates() {
  TFunctionVisitor reset([](TNvxFunction& Function) { Function.ResetAggregate(); });
  for (auto& condition : conditions_) condition->Accept(reset);
  for (auto& result : results_) result->ResetAggregates();
}

// No branch is chosen here: the aggregates in all conditions and results take the row, whether or
// not their own branch would hold for it.
void TNvxSqlCaseOperation::AccumulateAggregates(TNvxSqlReads& Reads) {
  TFunctionVisitor accumulate([&Reads](TNvxFunction& Function) { Function.AccumulateAggregate(Reads); });
  for (auto& condition : conditions_) condition->Accept(accumulate);
  for (auto& result : results_) result->AccumulateAggregates(Reads);
}
