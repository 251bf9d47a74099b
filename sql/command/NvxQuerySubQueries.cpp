// Sub-query predicates (EXISTS, IN, comparisons with ALL, ANY and SOME) of
// a select block's WHERE, ON and HAVING: each query runs as a sub-command of
// its own, whose result the predicate reads (NvxCommand.h). A correlated one
// runs again whenever the outer row's values it reads change; the others
// run once before the outer query.

#include "sql/command/NvxCommandList.h"
#include "sql/command/NvxQuery.h"
#include "sql/statement/NvxSqlSelectExpression.h"
#include "sql/statement/NvxSqlSubQuery.h"

namespace {

void CollectJoinConditions(TNvxSqlTableReference& Reference, std::vector<TNvxSqlSubQueryComparison*>& Found) {
  if (!Reference.IsJoin()) return;
  CollectJoinConditions(*Reference.Left(), Found);
  CollectJoinConditions(*Reference.Right(), Found);
  if (Reference.JoinCondition() != nullptr) TNvxCommand::CollectSubQueryPredicates(*Reference.JoinCondition(), Found);
}

} // namespace

int32_t TNvxQuery::SplitConditionQueries(TNvxSqlSelectExpression& Select) {
  std::vector<TNvxSqlSubQueryComparison*> found;
  if (Select.Where() != nullptr) CollectSubQueryPredicates(*Select.Where(), found);
  for (int32_t i = 0; i < Select.FromList().Count(); ++i)
    CollectJoinConditions(Select.FromList().Item(i), found);
  if (Select.Having() != nullptr) CollectSubQueryPredicates(*Select.Having(), found);
  SplitPredicates(found);
  return SubCommands() != nullptr ? SubCommands()->SplitQueries() : 0;
}
