// TNvxAdlModel: the key descriptions on both sides of a slot's link.

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "storage/NvxIndexFile.h"

namespace {

// The first ten parts of the description of an open index; false when the
// index cannot be opened.
bool IndexKey(TNvxRelation& Relation, uint8_t Index, TNvxShortIndexFieldList& Key) {
  if (Index == kNvxNoIndexSlot || !Relation.EnsureIndexOpen(Index)) return false;
  const TNvxIndexDesc& desc = Relation.GetIndex(Index)->Description();
  std::copy_n(desc.begin(), Key.size(), Key.begin());
  return true;
}

// A one-part key on a column of the relation: its number, size and type.
void ColumnKey(const TNvxRelation& Relation, int16_t Column, TNvxShortIndexFieldList& Key) {
  ClearShortIndexFields(Key);
  const TNvxColumnDef* def = Relation.GetColumnDef(Column);
  if (def == nullptr) return;
  NvxSetIndexDescPart(Key, 1, {Column, static_cast<int16_t>(def->Size), static_cast<uint8_t>(def->ColumnType)});
}

// The key of the record-ID index; the auto-number column alone when that
// index cannot be opened.
void RecordIdKey(TNvxRelation& Relation, TNvxShortIndexFieldList& Key) {
  ClearShortIndexFields(Key);
  if (IndexKey(Relation, Relation.RecordIdIndexSlot(), Key)) return;
  if (Relation.HasRecordIdColumn())
    NvxSetIndexDescPart(Key, 1, {Relation.RecordIdColumn(), 4, static_cast<uint8_t>(ctRecordId)});
}

} // namespace

uint8_t TNvxAdlModel::LinkIndexSlotOf(TNvxRelation& Relation, int16_t Column) {
  const TNvxAdlColumnDef* def = Relation.GetAdlColumnDef(Column);
  return def != nullptr ? def->LinkIndexSlot : kNvxNoIndexSlot;
}

void TNvxAdlModel::SideKeys(TNvxRltnIdx Slot, TNvxShortIndexFieldList* Own, TNvxShortIndexFieldList* Parent) const {
  TNvxShortIndexFieldList own{};
  TNvxShortIndexFieldList parent{};
  const TSlotInfo info = Info(Slot);
  TNvxRelation* relation = RelationOf(Slot);
  TNvxRelation* parentRelation = RelationOf(info.Parent);
  if (relation != nullptr && parentRelation != nullptr) {
    switch (info.Kind) {
      case kByLink:
        if (const TLink* link = LinkAt(info.Index)) {
          const bool first = link->Slot1 == Slot;
          own = first ? link->Key1 : link->Key2;
          parent = first ? link->Key2 : link->Key1;
        }
        break;
      case kByOwnColumn:
        if (!IndexKey(*relation, LinkIndexSlotOf(*relation, info.Index), own)) ColumnKey(*relation, info.Index, own);
        RecordIdKey(*parentRelation, parent);
        break;
      case kByParentColumn:
        RecordIdKey(*relation, own);
        ColumnKey(*parentRelation, info.Index, parent);
        break;
      default:
        break;
    }
  }
  if (Own != nullptr) *Own = own;
  if (Parent != nullptr) *Parent = parent;
}
