#pragma once
// TNvxLinkPathPlan: the execution plan of a cursor's link filter when no SQL
// engine is registered: the rows hanging from a master record along the
// table-link model, walked by TNvxLinkPathWalk (NvxLinkPathPlanWalk.h).
// NvxCreateLinkFilterPlan gives the registered engine's plan when there is
// one, this plan otherwise. See doc/design/linkmodel.md.
//
// The walk lives in a unit of its own so that code using record accessors
// can drive it without this header.

#include <memory>

#include "access/linkpath/NvxLinkPathPlanWalk.h"
#include "storage/NvxSqlEngine.h"

class TNvxLinkPathPlan final : public INvxQueryExecutionPlan {
public:
  explicit TNvxLinkPathPlan(TNvxLocalSession& Session);
  ~TNvxLinkPathPlan() override;

  // Context is the caller's; the plan moves only accessors of its own.
  void Build(TNvxAdlModel& LinkModel, TNvxDbContext& Context, const TNvxRltnSet& Slots) override;
  TNvxAccessor* AccessorOf(TNvxRltnIdx Slot) override { return walk_.AccessorOf(Slot); }
  void SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo) override { walk_.SetSlotIndex(Slot, RecordNo); }
  bool First() override { return walk_.First(); }
  bool Next() override { return walk_.Next(); }
  int32_t RelationCount() const override { return walk_.RelationCount(); }
  TNvxLinkPathWalk& Walk() noexcept { return walk_; }

private:
  TNvxLinkPathWalk walk_;
};

// The link-path plan for the session.
std::unique_ptr<INvxQueryExecutionPlan> NvxCreateLinkPathPlan(TNvxLocalSession& Session);
// The registered SQL engine's plan when one is registered, the link-path plan otherwise.
std::unique_ptr<INvxQueryExecutionPlan> NvxCreateLinkFilterPlan(TNvxLocalSession& Session);
