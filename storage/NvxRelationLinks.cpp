// Link and relation columns as field access reaches them: a display text into
// the auto-number of the linked record, and partner texts into relation-table
// rows. Looking a display text up needs the display index of the linked table
// and its key builder; until the relation has them, a text that has to be
// looked up is refused with error 84 (no display index), never stored as a
// wrong link.

#include "foundation/NvxCodePage.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace {

constexpr int16_t kErrTableNotFound = 88;  // "Tabelle "%s" nicht gefunden"
constexpr int16_t kErrNoDisplayIndex = 84; // "Kein ID-Index festgelegt"

} // namespace

TNvxNumberResult TNvxRelation::LinkIdOfText(int16_t Column, std::u16string_view Text) {
  const auto* link = dynamic_cast<const TNvxAdlColumnDef*>(GetColumnDef(Column));
  if (Text.empty() || link == nullptr || link->TargetSlot == 0) return TNvxNumberResult::Value(0);
  TNvxRelation* target =
      NvxRelationList().GetRelation(static_cast<int16_t>(Services().Handle()), static_cast<int16_t>(link->TargetSlot));
  if (target == nullptr || !target->IsOpen()) {
    SetError(kErrTableNotFound, link->TargetName);
    return TNvxNumberResult::Error(kErrTableNotFound);
  }
  SetError(kErrNoDisplayIndex, target->Name());
  return TNvxNumberResult::Error(kErrNoDisplayIndex);
}

TNvxResult TNvxRelation::SetRelationFromText(int16_t Column, std::u16string_view Text) {
  const auto* relation = dynamic_cast<const TNvxAdlColumnDef*>(GetColumnDef(Column));
  if (Text.empty() || relation == nullptr || relation->TargetSlot == 0 || relation->PartnerSlot == 0)
    return TNvxResult::Success();
  SetError(kErrNoDisplayIndex, relation->TargetName);
  return TNvxResult::Error(kErrNoDisplayIndex);
}
