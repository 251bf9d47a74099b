// Sub-query predicates (EXISTS, IN, comparisons with ALL, ANY and SOME): each
// query runs as a sub-command of its own, whose result the predicate reads.
// A correlated one runs again whenever the outer row's values it reads
// change; the others run once before the outer query.

#include "sql/command/NvxCommandList.h"
#include "sql/command/NvxQuery.h"
#include "sql/resultset/NvxResultSet.h"
#include "sql/statement/NvxSqlQuery.h"
#include "sql/statement/NvxSqlSelectExpression.h"
#include "sql/statement/NvxSqlSubQuery.h"

namespace {

// The sub-query predicates of a condition in walk order; those inside
// sub-queries belong to them.
class TPredicateCollector final : public TNvxSyntaxNodeVisitor {
public:
  void Visit(TNvxBooleanFactor& Factor) override {
    if (auto* predicate = dynamic_cast<TNvxSqlSubQueryComparison*>(&Factor)) Found.push_back(predicate);
  }
  bool EntersSubQueries() const override { return false; }
  std::vector<TNvxSqlSubQueryComparison*> Found;
};

void CollectJoinConditions(TNvxSqlTableReference& Reference, TPredicateCollector& Collector) {
  if (!Reference.IsJoin()) return;
  CollectJoinConditions(*Reference.Left(), Collector);
  CollectJoinConditions(*Reference.Right(), Collector);
  if (Reference.JoinCondition() != nullptr) Reference.JoinCondition()->Accept(Collector);
}

} // namespace

int32_t TNvxQuery::SplitConditionQueries(TNvxSqlSelectExpression& Select) {
  TPredicateCollector collector;
  if (Select.Where() != nullptr) Select.Where()->Accept(collector);
  for (int32_t i = 0; i < Select.FromList().Count(); ++i) CollectJoinConditions(Select.FromList().Item(i), collector);
  if (Select.Having() != nullptr) Select.Having()->Accept(collector);
  for (TNvxSqlSubQueryComparison* predicate : collector.Found) {
    std::unique_ptr<TNvxSqlQuery> query = predicate->TakeQuery();
    if (!query) continue;
    predicates_.emplace_back(predicate, AddSubQuery(std::move(query)));
  }
  return SubCommands() != nullptr ? SubCommands()->SplitQueries() : 0;
}

void TNvxQuery::UseSubResults() {
  for (const auto& [predicate, index] : predicates_) predicate->SetRelation(OperandResult(index));
}
