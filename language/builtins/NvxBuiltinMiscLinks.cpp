// Group 207 members on link tables: MarkRel carries marks across a link
// table, RelIndex rewrites one of its two link indexes.

#include <unordered_set>

#include "access/accessor/NvxAccessor.h"
#include "access/table/NvxTable.h"
#include "access/wordindex/NvxWordIndexTables.h"
#include "foundation/NvxBookmarks.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltinMisc.h"
#include "language/builtins/NvxBuiltinTables.h"
#include "language/evaluator/NvxCoreSolver.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationColumns.h"
#include "storage/NvxRelationValueRules.h"

using nvx::engine::TNvxTable;

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;

enum : int64_t { kMarkNew = 0, kMarkCommon = 1, kUnmark = 2 };

// The accessor of a slot argument in the current context, or error 58.
TNvxAccessor* SlotAccessor(TNvxMiscCall& Call, int64_t Slot) { return TNvxTableCall(Call, 0, Slot).RequireAccessor(); }

// The link index of a link table seen from one side: index 1 when that side
// is column 1's target (the other side then column 2's), else index 2; a
// table on neither side has none (false). Its
// keys hold the side's auto-number, the other side's record position (part
// type 25) and perhaps a 16-bit category.
struct TLinkSide {
  uint8_t IndexSlot = kNvxNoIndexSlot;
  TNvxRltnIdx OtherSlot = 0;
};

bool FindLinkSide(TNvxRelation& Links, TNvxRltnIdx Side, TLinkSide& Found) {
  const TNvxAdlColumnDef* first = Links.GetAdlColumnDef(1);
  const TNvxAdlColumnDef* second = Links.GetAdlColumnDef(2);
  if (first == nullptr || second == nullptr || (first->TargetSlot != Side && second->TargetSlot != Side)) return false;
  const bool fromFirst = first->TargetSlot == Side;
  Found.OtherSlot = static_cast<TNvxRltnIdx>(fromFirst ? second->TargetSlot : first->TargetSlot);
  const int16_t slot = Links.IndexSlotOfNumber(fromFirst ? 1 : 2);
  if (slot >= 0 && slot < kNvxNoIndexSlot) Found.IndexSlot = static_cast<uint8_t>(slot);
  return true;
}

// The other side's record positions linked to the record with auto-number Id
// whose category shares a bit with Mask (every one for Mask 0). Positions
// outside the other side's records (a link to nothing) are left out.
template <class TVisit>
void ForEachLinked(TNvxRelation& Links, uint8_t IndexSlot, int32_t Id, uint16_t Mask, int32_t OtherCount,
                   TVisit Visit) {
  TNvxIndexFile& index = *Links.GetIndex(IndexSlot);
  const TNvxLinkKeyLayout layout(index);
  if (!layout.Fits()) return;
  const TNvxRelationLock lock(Links, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return;
  std::vector<uint8_t> key(static_cast<size_t>(layout.Length), 0);
  ThvMemory::WriteInteger(key.data(), layout.WordAt, Id);
  for (int16_t step = index.FindNearest(key.data());
       step == kNvxBTreeOk && ThvMemory::ReadInteger(key.data(), layout.WordAt) == Id; step = index.Next(key.data())) {
    const auto category =
        layout.CategoryAt >= 0 ? static_cast<uint16_t>(ThvMemory::ReadWord(key.data(), layout.CategoryAt)) : uint16_t{0};
    if (Mask != 0 && (Mask & category) == 0) continue;
    const int32_t position = ThvMemory::ReadInteger(key.data(), layout.RecordAt);
    if (position >= 1 && position <= OtherCount) Visit(position);
  }
}

// Mode 0 marks the linked records not marked yet; 1 keeps only the marked
// ones that are linked; 2 unmarks the linked ones. The count of records
// marked (0 for 2 and for other modes, which change nothing).
int32_t CarryMarks(TNvxRelation& Links, uint8_t IndexSlot, int32_t Id, int64_t Mode, uint16_t Mask,
                   TNvxAccessor& Other) {
  if (Mode != kMarkNew && Mode != kMarkCommon && Mode != kUnmark) return 0;
  TNvxBookmarkList& marks = Other.Marks();
  const std::unordered_set<int32_t> before = NvxMarkSet(marks);
  if (Mode == kMarkCommon) marks.Clear();
  std::unordered_set<int32_t> marked = Mode == kMarkNew ? before : std::unordered_set<int32_t>{};
  int32_t count = 0;
  ForEachLinked(Links, IndexSlot, Id, Mask, Other.Relation().GetRecordCount(), [&](int32_t Position) {
    if (Mode == kUnmark) {
      if (before.count(Position) != 0) marks.Remove(Position);
    } else if ((Mode == kMarkNew || before.count(Position) != 0) && marked.insert(Position).second) {
      marks.Add(Position);
      ++count;
    }
  });
  return count;
}

// 47 MarkRel (Table, RelTable, Mode, Mask): marks, in the table on the other
// side of the link table, the records linked to Table's current record.
void MarkRel(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t table = 0, links = 0, mode = 0, mask = 0;
  if (!Call.Integer(kOpen, table) || !Call.Integer(kNext, links) || !Call.Integer(kNext, mode, false) ||
      !Call.Integer(kNext, mask, false) || !Call.Close())
    return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  TNvxAccessor* source = SlotAccessor(Call, table);
  TNvxAccessor* linkAccessor = source != nullptr ? SlotAccessor(Call, links) : nullptr;
  if (linkAccessor == nullptr) return;
  TNvxRelation& linkTable = linkAccessor->Relation();
  TLinkSide side;
  if (!linkTable.IsRelationTable || !FindLinkSide(linkTable, static_cast<TNvxRltnIdx>(table), side))
    return Call.Fail(NvxErr::InvalidTableNameOrNumber, TNvxTableCall(Call, 0, links).SlotText());
  TNvxAccessor* other = SlotAccessor(Call, side.OtherSlot);
  if (other == nullptr || side.IndexSlot == kNvxNoIndexSlot || !linkTable.EnsureIndexOpen(side.IndexSlot)) return;
  if (NvxIndexDescPart(linkTable.GetIndex(side.IndexSlot)->Description(), 2).Type != kNvxLinkedRecordType) return;
  if (source->RecordNo() < 1) return;
  const int32_t id = source->GetAutoIncValue();
  if (id == INT32_MIN) return;
  Value.SetInteger(CarryMarks(linkTable, side.IndexSlot, id, mode, static_cast<uint16_t>(mask), *other));
}

// 48 RelIndex (RelTable, IndexNo, WithThirdPart): rewrites index 1 or 2 of
// the link table; the engine's result.
void RelIndex(TNvxMiscCall& Call, TNvxVariant& Value) {
  int64_t links = 0, number = 0, third = 0;
  if (!Call.Integer(kOpen, links) || !Call.Integer(kNext, number) || !Call.Integer(kNext, third, false) ||
      !Call.Close())
    return;
  Value.SetInteger(0);
  if (!Call.MayAct()) return;
  TNvxTableCall linkCall(Call, 0, links);
  TNvxRelation* relation = linkCall.RequireRelation();
  if (relation == nullptr) return;
  TNvxTable* table = relation->EngineTable();
  if (table == nullptr) return Call.Fail(NvxErr::InvalidTableNameOrNumber, linkCall.SlotText());
  const int16_t slot = number >= 1 && number <= 2 ? table->IndexSlotOfNumber(static_cast<int16_t>(number)) : -1;
  const auto indexSlot = slot >= 0 && slot < kNvxNoIndexSlot ? static_cast<uint8_t>(slot) : kNvxNoIndexSlot;
  Value.SetInteger(table->ResetIndexDefinition(indexSlot, third != 0).Raw());
}

constexpr TNvxMiscEntry kLinkMembers[] = {{47, MarkRel}, {48, RelIndex}};

} // namespace

std::span<const TNvxMiscEntry> NvxMiscLinkMembers() { return kLinkMembers; }
