/*
 * Runs a query plan behind the engine's interface, keeping an exception from building as a result
 * that stops First.
 */
#include "sql/plan/NvxSqlEnginePlan.h"

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxCommon.h"

void TNvxSqlEnginePlan::Build(TNvxAdlModel& LinkModel, TNvxDbContext& Context, const TNvxRltnSet& Slots) {
  built_ = TNvxResult::Success();
  try {
    plan_.Build(LinkModel, Context, Slots);
  } catch (const ENvxEngine& e) {
    built_ = plan_.Session().Services().Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
}

// Already fetches the first row, so a caller handles that row before calling Next.
bool TNvxSqlEnginePlan::First() {
  if (built_.Failed()) return false;
  plan_.First();
  return plan_.Next();
}

std::unique_ptr<INvxQueryExecutionPlan> NvxCreateSqlEnginePlan(TNvxLocalSession& Session) {
  return std::make_unique<TNvxSqlEnginePlan>(Session);
}
