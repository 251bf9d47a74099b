// TNvxLinkPathPlan: the link-path walk behind the execution-plan seam.

#include "access/linkpath/NvxLinkPathPlan.h"

TNvxLinkPathPlan::TNvxLinkPathPlan(TNvxLocalSession& Session) : walk_(Session) {}

TNvxLinkPathPlan::~TNvxLinkPathPlan() = default;

void TNvxLinkPathPlan::Build(TNvxAdlModel& LinkModel, TNvxDbContext& /*Context*/, const TNvxRltnSet& Slots) {
  // The caller's context is left alone: the walk makes one of its own and adds its own accessors
  // there.
  walk_.Build(LinkModel, Slots);
}

std::unique_ptr<INvxQueryExecutionPlan> NvxCreateLinkPathPlan(TNvxLocalSession& Session) {
  return std::make_unique<TNvxLinkPathPlan>(Session);
}

std::unique_ptr<INvxQueryExecutionPlan> NvxCreateLinkFilterPlan(TNvxLocalSession& Session) {
  // Asked anew on each call, so the choice follows the engine registration at that moment.
  if (NvxSqlEngineRegistered()) return NvxCreateExecutionPlan(Session);
  return NvxCreateLinkPathPlan(Session);
}
