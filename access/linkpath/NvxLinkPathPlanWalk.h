#pragma once
// TNvxLinkPathWalk: the walk behind the link-path plan (NvxLinkPathPlan.h),
// usable without the SQL engine's seam. The rows of the slots on a path of
// the table-link model (access/session/NvxLocSessLinkModel.h), walked as nested
// loops from the root down. Each slot has an accessor of the walk's own; a
// slot below another visits only the records whose own key equals the
// parent's key of the parent's current record: on the slot's link index with
// the key range of those values, or by comparing every record where the slot
// has no such index. A row is one combination of records, one per slot;
// First and Next visit them parent before child, the last slot changing
// fastest. With two slots below one parent every pair of their records is a
// row. An empty (null) key on the parent's side links to no record.

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/NvxServicesSlots.h"

class TNvxAccessor;
class TNvxAdlModel;
class TNvxDbContext;
class TNvxLocalSession;

class TNvxLinkPathWalk {
public:
  explicit TNvxLinkPathWalk(TNvxLocalSession& Session);
  ~TNvxLinkPathWalk();
  TNvxLinkPathWalk(const TNvxLinkPathWalk&) = delete;
  TNvxLinkPathWalk& operator=(const TNvxLinkPathWalk&) = delete;

  // Every member of Slots and each slot on its LinkParent chain up to the
  // root, in the tree's order (parent before child, then by slot). A slot
  // that holds no relation leaves the walk without rows.
  void Build(TNvxAdlModel& LinkModel, const TNvxRltnSet& Slots);
  TNvxAccessor* AccessorOf(TNvxRltnIdx Slot);
  // The record the slot's accessor stands on; -1 for a slot outside the walk.
  int32_t RecordNoOf(TNvxRltnIdx Slot);
  // The walk visits only record RecordNo of Slot (none for a number below 1).
  // The root's accessor is not moved when it stands on that record already.
  void SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo);
  bool First();
  bool Next();
  int32_t RelationCount() const;
  // The walk's accessors, the root's first.
  TNvxDbContext& Context() const noexcept { return *context_; }

private:
  struct TNode;

  // The slot's node below its parent among the nodes made so far; none
  // when the slot holds no relation.
  std::unique_ptr<TNode> MakeNode(const TNvxAdlModel& LinkModel, TNvxRltnIdx Slot);
  // Moves node I and the nodes after it onto their next combination; Fresh
  // starts node I anew, else node I steps on.
  bool Settle(size_t I, bool Fresh);
  bool Start(TNode& Node);
  bool Step(TNode& Node);
  // Skips records that are not the tied one or whose key is not the parent's.
  bool Accept(TNode& Node, bool Found);
  bool Matches(TNode& Node);
  // Fills the node's probe record with the parent's key values: false when
  // a value is null or does not fit.
  bool LoadParentValues(TNode& Node);

  TNvxLocalSession& session_;
  std::vector<std::unique_ptr<TNode>> nodes_;
  std::unique_ptr<TNvxDbContext> context_;
};
