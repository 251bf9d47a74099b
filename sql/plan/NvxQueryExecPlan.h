#pragma once
// TNvxQueryExecutionPlan: the combined rows of several slots of one session.
// A row of the plan is the set of current records of the accessors of its
// evaluation context (TNvxDbContext); the plan stores no values.
//
// Building: SetContext, then AddRelation / AddLinkJoin / AddConditionJoin
// (each join takes the last two entries of the build list) and Open; or
// Build from the session's table-link model; or BuildForSlot. Then,
// optionally, SetSlotIndex / SetSlotRange and a restriction, and First
// followed by Next until it answers false. First may be called again for a
// new run; it forgets everything of the previous one.
//
// Restriction: the query's WHERE condition (SetWhere) or compiled native
// condition code (Restriction). A row failing the WHERE sets the skip hint
// to the deepest leaf among the slots the failure read, so that the nested
// loops move on there; no skip is made for native code, for a condition that
// ran a non-deterministic function, or in a plan with a right or full join.
//
// Failures: building and opening raise ENvxEngine; a run that meets an error
// (an accessor that cannot read, a condition that cannot be evaluated) ends
// with Next false and LastResult holding the error, which the session's
// services recorded. Exhaustion leaves LastResult at success.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/plan/NvxQueryExecNode.h"
#include "storage/NvxResult.h"
#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxAdlModel;
class TNvxDbContext;
class TNvxLocalSession;

class TNvxQueryExecutionPlan {
public:
  explicit TNvxQueryExecutionPlan(TNvxLocalSession& Session);
  ~TNvxQueryExecutionPlan();
  TNvxQueryExecutionPlan(const TNvxQueryExecutionPlan&) = delete;
  TNvxQueryExecutionPlan& operator=(const TNvxQueryExecutionPlan&) = delete;

  TNvxLocalSession& Session() const noexcept { return session_; }
  TNvxDbContext* Context() const noexcept { return context_; }

  // ---- building

  // The context whose accessors the plan moves (not owned); frees the tree.
  void SetContext(TNvxDbContext& Context);
  // Appends a leaf for the context's accessor of Slot (ENvxEngine 58 when
  // the context has none).
  void AddRelation(TNvxRltnIdx Slot);
  // Joins the last two entries (outer the one before last) along a link of
  // the model: ChildDesc the key description on the child's side (an index
  // of the child that begins with it is read, a temporary one made when none
  // does), ParentColumns the columns on the parent's side. Either entry may
  // hold the parent. Both slots 0: a join without link. Other slots: error 52.
  void AddLinkJoin(TNvxJoinKind Kind, TNvxRltnIdx ChildSlot, std::span<const uint8_t> ParentColumns,
                   std::span<const uint8_t> ChildDesc, TNvxRltnIdx ParentSlot);
  // Joins the last two entries with Kind and an ON condition (not owned, bound
  // by the caller; none: every pair).
  void AddConditionJoin(TNvxJoinKind Kind, TNvxSearchCondition* On);
  // The one entry of the build list becomes the root; its indexes are
  // opened, its leaves numbered and the context's order set to theirs.
  void Open();
  // The plan of the link model over Slots and their ancestors in Context,
  // with the links of the slots in OptionalSlots as left joins and the
  // others as inner joins; slots outside the tree are cross-joined.
  void Build(TNvxAdlModel& LinkModel, TNvxDbContext& Context, const TNvxRltnSet& Slots,
             const TNvxRltnSet& OptionalSlots = {});
  // The plan of one slot.
  void BuildForSlot(TNvxDbContext& Context, TNvxRltnIdx Slot);

  // ---- before a run

  // The slot delivers only that record (a detail loop's master).
  void SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo);
  // The slot reads Index within bounds computed at each First (entries as
  // TNvxQueryExecNode::SetRangeExpressions).
  void SetSlotRange(TNvxRltnIdx Slot, uint8_t Index, std::vector<std::unique_ptr<TNvxExpression>> Bounds);
  // The query's WHERE condition, bound by its owner (not owned); none.
  void SetWhere(TNvxSearchCondition* Where) noexcept { where_ = Where; }
  // Compiled native condition code tested per row; empty: none.
  std::string Restriction;

  // ---- running

  void First();
  // The next row that passes the restriction; false at the end or after an error.
  bool Next();
  // Ends the run: the accessors get back the access paths and ranges they
  // had before First (done when Next answers false, and when the plan goes).
  void Finish();
  // Success, or the error that ended the run.
  TNvxResult LastResult() const noexcept { return lastResult_; }
  // Rows the root delivered in this run, before the restriction.
  int32_t RowCount() const noexcept { return rowCount_; }

  // ---- the plan's slots

  TNvxAccessor* AccessorOfSlot(TNvxRltnIdx Slot);
  // The plan's slots in leaf order.
  const std::vector<TNvxRltnIdx>& Slots() const noexcept { return slots_; }
  int32_t SlotCount() const noexcept { return static_cast<int32_t>(slots_.size()); }
  TNvxRltnIdx SlotAt(int32_t Position) const { return slots_.at(static_cast<size_t>(Position)); }
  // The leaf number of Slot; -1 when the plan has no such slot.
  int32_t NodeNumberOfSlot(TNvxRltnIdx Slot) const;
  void Describe(std::string& Text) const;
  TNvxQueryExecNode* Root() const noexcept { return root_.get(); }

  // ---- for the nodes

  // A node met an error: the run ends with it.
  void RecordError(TNvxResult Error) noexcept;
  // The leaf number above which leaves skip; kNvxNoSkip for none.
  int32_t SkipHint() const noexcept { return skip_; }
  void EndSkipHint() noexcept { skip_ = kNvxNoSkip; }

private:
  void AddLinkedRelations(TNvxRltnIdx Slot, TNvxRltnSet& Remaining, const TNvxAdlModel& LinkModel,
                          const TNvxRltnSet& OptionalSlots);
  std::unique_ptr<TNvxQueryExecNode> TakeLast();
  bool PassesRestriction();
  int32_t DeepestLeafRead(const TNvxRltnSet& Read) const;

  TNvxLocalSession& session_;
  TNvxDbContext* context_ = nullptr;
  std::vector<std::unique_ptr<TNvxQueryExecNode>> building_;
  std::unique_ptr<TNvxQueryExecNode> root_;
  std::vector<TNvxRltnIdx> slots_;
  TNvxSearchCondition* where_ = nullptr;
  bool skips_ = true; // no right or full join
  int32_t skip_ = kNvxNoSkip;
  int32_t rowCount_ = 0;
  TNvxResult lastResult_ = TNvxResult::Success();
};
