/*
 * Answers a session's table questions from the relation list; slot lookups, name searches and the
 * set of open slots all pass through RelationBySlot, so a slot that is out of range, empty or
 * closed counts as no table.
 */
#include "language/compiler/NvxParseContext.h"

#include "foundation/NvxString.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

TNvxRltnIdx TNvxRelationListContext::SlotByName(std::string_view Name) {
  if (Name.empty()) return 0;
  if (services_.SlotByNameHook) {
    const TNvxRltnIdx slot = services_.SlotByNameHook(Name);
    // The hook's answer is final: if its slot holds no open relation the result is 0, and the
    // search below is not tried.
    return RelationBySlot(slot) != nullptr ? slot : TNvxRltnIdx{0};
  }
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RelationBySlot(slot);
    if (relation != nullptr && NvxCompareShort(relation->Name(), Name) == 0) return slot;
  }
  return 0;
}

TNvxRelation* TNvxRelationListContext::RelationBySlot(TNvxRltnIdx Slot) {
  if (Slot < kNvxFirstSlot || Slot > kNvxLastSlot) return nullptr;
  TNvxRelation* relation = NvxRelationList().GetRelation(static_cast<int16_t>(services_.Handle()), Slot);
  return relation != nullptr && relation->IsOpen() ? relation : nullptr;
}

TNvxRltnSet TNvxRelationListContext::OpenSlots() {
  TNvxRltnSet slots;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot)
    if (RelationBySlot(slot) != nullptr) RltnSetInclude(slots, slot);
  return slots;
}
