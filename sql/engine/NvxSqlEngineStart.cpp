/*
 * Puts the SQL condition parser, the plan factory and the calculations in place at start and
 * removes them in reverse order at stop.
 */
#include "sql/engine/NvxSqlEngineStart.h"

#include "sql/calculation/NvxSqlCalculation.h"
#include "sql/parser/NvxSqlConditionParser.h"
#include "sql/plan/NvxSqlEnginePlan.h"
#include "storage/NvxSqlEngine.h"

void NvxStartSqlEngine() {
  NvxRegisterSqlEngine({NvxCreateSqlConditionParser, NvxCreateSqlEnginePlan});
  NvxStartSqlCalculations();
}

void NvxStopSqlEngine() noexcept {
  NvxStopSqlCalculations();
  NvxUnregisterSqlEngine();
}
