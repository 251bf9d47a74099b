#pragma once
// The execution plan behind the relation layer's seam (storage/NvxSqlEngine.h):
// what the cursor's link filter and the language's record loops over linked
// tables run on. The plan moves the accessors of the context Build is given.

#include <memory>

#include "sql/plan/NvxQueryExecPlan.h"
#include "storage/NvxSqlEngine.h"

class TNvxSqlEnginePlan final : public INvxQueryExecutionPlan {
public:
  explicit TNvxSqlEnginePlan(TNvxLocalSession& Session) : plan_(Session) {}

  // A plan that cannot be built (an index that cannot be made, a slot the
  // context has no accessor for) records its error and delivers no row.
  void Build(TNvxAdlModel& LinkModel, TNvxDbContext& Context, const TNvxRltnSet& Slots) override;
  TNvxAccessor* AccessorOf(TNvxRltnIdx Slot) override { return plan_.AccessorOfSlot(Slot); }
  void SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo) override { plan_.SetSlotIndex(Slot, RecordNo); }
  bool First() override;
  bool Next() override { return built_.Ok() && plan_.Next(); }
  int32_t RelationCount() const override { return plan_.SlotCount(); }
  TNvxResult LastResult() const override { return built_.Failed() ? built_ : plan_.LastResult(); }
  TNvxQueryExecutionPlan& Plan() noexcept { return plan_; }

private:
  TNvxQueryExecutionPlan plan_;
  TNvxResult built_ = TNvxResult::Success();
};

// The plan factory the seam takes.
std::unique_ptr<INvxQueryExecutionPlan> NvxCreateSqlEnginePlan(TNvxLocalSession& Session);
