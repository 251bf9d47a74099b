// TNvxQueryExecutionPlan::Build: the plan of the session's table-link model.

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "sql/plan/NvxQueryExecPlan.h"

void TNvxQueryExecutionPlan::Build(TNvxAdlModel& LinkModel, TNvxDbContext& Context, const TNvxRltnSet& Slots,
                                   const TNvxRltnSet& OptionalSlots) {
  // The slots still to be placed. AddLinkedRelations and the loop below take each slot out as they
  // add it, so none becomes a leaf twice.
  TNvxRltnSet remaining{};
  NvxAddLinkPath(LinkModel, Slots, remaining);
  SetContext(Context);
  // The root is always part of the plan; the linked slots hang below it depth first.
  if (const TNvxRltnIdx root = LinkModel.PrimarySlot(); root > 0) {
    RltnSetInclude(remaining, root);
    AddLinkedRelations(root, remaining, LinkModel, OptionalSlots);
  }
  // Slots outside the tree join every row.
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(remaining, slot)) continue;
    RltnSetExclude(remaining, slot);
    AddRelation(slot);
    // The very first entry has nothing to join. Each later one is joined at once, which leaves the
    // single entry that Open demands.
    if (building_.size() > 1) AddConditionJoin(TNvxJoinKind::Cross, nullptr);
  }
  Open();
}

// Each call leaves one entry more on the build list. If slot 1 has children 2 and 3, and 2 has
// child 4, then 4 is joined to 2, that pair to 1, and 3 to the result. A child's subtree must be
// complete before its join, because AddLinkJoin takes the last two entries.
void TNvxQueryExecutionPlan::AddLinkedRelations(TNvxRltnIdx Slot, TNvxRltnSet& Remaining,
                                                const TNvxAdlModel& LinkModel, const TNvxRltnSet& OptionalSlots) {
  AddRelation(Slot);
  RltnSetExclude(Remaining, Slot);
  for (TNvxRltnIdx child = kNvxFirstSlot; child <= kNvxLastSlot; ++child) {
    if (!RltnSetContains(Remaining, child) || LinkModel.LinkParent(child) != Slot) continue;
    AddLinkedRelations(child, Remaining, LinkModel, OptionalSlots);
    TNvxShortIndexFieldList parentColumns{}, childDesc{};
    LinkModel.GetParentKey(child, parentColumns);
    LinkModel.GetOwnKey(child, childDesc);
    const TNvxJoinKind kind = RltnSetContains(OptionalSlots, child) ? TNvxJoinKind::Left : TNvxJoinKind::Inner;
    AddLinkJoin(kind, child, parentColumns, childDesc, Slot);
  }
}
