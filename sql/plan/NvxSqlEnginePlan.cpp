#include "sql/plan/NvxSqlEnginePlan.h"

std::unique_ptr<INvxQueryExecutionPlan> NvxCreateSqlEnginePlan(TNvxLocalSession& Session) {
  return std::make_unique<TNvxSqlEnginePlan>(Session);
}
