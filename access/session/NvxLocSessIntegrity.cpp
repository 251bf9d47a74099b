// Referential integrity: the foreign keys of the session's engine tables. A
// child record must find its parent's key; a parent whose key changes or that
// is deleted either must have no children (no action) or hands the change on
// to them (cascade). The tables call the rules through the hooks installed
// when they are opened.
//
// A foreign key's columns are the first parts of its child index and of its
// parent index (the tables found both when the child opened), so keys are
// compared as ranges over those parts: an index with more parts still serves.

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationKeyRules.h"

using nvx::engine::TNvxTable;

namespace {

// The columns of the first Parts parts of an index; false when the index is
// not open or its first parts are not that many plain columns.
bool KeyColumns(TNvxRelation& Relation, uint8_t Index, size_t Parts, std::vector<int16_t>& Columns) {
  Columns.clear();
  if (Parts == 0 || !Relation.EnsureIndexOpen(Index)) return false;
  const std::span<const uint8_t> desc = Relation.GetIndex(Index)->Description();
  for (size_t i = 1; i <= Parts; ++i) {
    const TNvxIndexPart raw = NvxIndexDescPart(desc, static_cast<int32_t>(i));
    const TNvxKeyPart part = TNvxKeyPart::Of(raw);
    if (raw.Column == 0 || part.Kind != TNvxKeyPart::TKind::Column) return false;
    Columns.push_back(static_cast<int16_t>(part.Number));
  }
  return true;
}

std::vector<TNvxVariant> ValuesOf(TNvxRelation& Relation, const std::vector<int16_t>& Columns, const uint8_t* Record) {
  std::vector<TNvxVariant> values(Columns.size());
  for (size_t i = 0; i < Columns.size(); ++i) Relation.GetFieldAsVariant(Record, Columns[i], values[i]);
  return values;
}

// The keys of an index whose first parts hold Values: from the lowest to
// the highest key that begins with them.
struct TKeyRange {
  std::vector<uint8_t> Low;
  std::vector<uint8_t> High;
};

TNvxResult RangeOf(TNvxRelation& Relation, uint8_t Index, const std::vector<TNvxVariant>& Values, TKeyRange& Range) {
  const auto parts = static_cast<int16_t>(Values.size());
  Range.Low.assign(static_cast<size_t>(Relation.GetIndex(Index)->KeyLength()), 0);
  if (const TNvxResult built = Relation.BuildKeyFromValues(Index, Values, Range.Low.data(), 0); built.Failed())
    return built;
  Range.High = Range.Low;
  if (const TNvxResult low = Relation.BuildRangeKey(Index, Range.Low.data(), false, parts); low.Failed()) return low;
  if (const TNvxResult high = Relation.BuildRangeKey(Index, Range.High.data(), true, parts); high.Failed())
    return high;
  // Record numbers start at 1; a bound of record number 0 would mean none.
  NvxSetKeyRecordNo(Range.Low.data(), 1);
  NvxSetKeyRecordNo(Range.High.data(), INT32_MAX);
  return TNvxResult::Success();
}

} // namespace

// One rule that a parent's change sets off.
struct TNvxLocalSession::TRule {
  TNvxRltnIdx ChildSlot = 0;
  TNvxRelation* Child = nullptr;
  const TNvxForeignKeyDef* Key = nullptr;
  TNvxRelation* Parent = nullptr;
  std::vector<int16_t> ChildColumns;
  std::vector<int16_t> ParentColumns;
  bool Update = false;
  uint8_t Action = kNvxActionNone;
};

// ---------------------------------------------------------------------------
// The hooks

void TNvxLocalSession::InstallIntegrityHooks(TNvxRelation& Relation) {
  // An engine error raised below a rule is the rule's failure, not the writer's exception.
  const auto guarded = [this](auto&& Rule) {
    try {
      return Rule();
    } catch (const ENvxEngine& e) {
      const auto code = static_cast<int16_t>(e.Code() < 0 ? -e.Code() : e.Code());
      return services_->Fail(code, NvxWideToAnsi(e.Description()));
    } catch (const std::exception& e) {
      return services_->Fail(NvxErr::UnknownError, e.what());
    }
  };
  Relation.ForeignKeyHook = [this, guarded](TNvxRelation& Child, const TNvxForeignKeyDef& Key,
                                            const uint8_t* Record) {
    return guarded([&] { return CheckParentExists(Child, Key, Record); });
  };
  Relation.UpdateIntegrityHook = [this, guarded](TNvxRelation& Parent, const uint8_t* NewRecord, bool Before,
                                                 const uint8_t* OldRecord) {
    return guarded([&] { return ApplyUpdateRules(Parent, NewRecord, Before, OldRecord); });
  };
  Relation.DeleteIntegrityHook = [this, guarded](TNvxRelation& Parent, bool Before, const uint8_t* Record) {
    return guarded([&] { return ApplyDeleteRules(Parent, Before, Record); });
  };
}

// ---------------------------------------------------------------------------
// The child's side

TNvxResult TNvxLocalSession::CheckParentExists(TNvxRelation& Child, const TNvxForeignKeyDef& Key,
                                               const uint8_t* Record) {
  const size_t parts = Key.ChildFields().size();
  std::vector<int16_t> childColumns;
  if (!KeyColumns(Child, Key.ChildIndex(), parts, childColumns))
    return services_->Fail(NvxErr::IndexNotPresent, NvxWideToAnsi(Key.GetChildFieldNames()));
  // The parent is looked for by its name: the slot the child noted when it
  // opened may have been emptied, or given to another table, since.
  const TNvxRltnIdx parentSlot = SlotByName(Key.ParentTableName());
  TNvxRelation* parent = RelationBySlot(parentSlot);
  if (parent == nullptr || !parent->IsOpen())
    return services_->Fail(NvxErr::ParentTableNotOpened, Key.ParentTableName());
  int16_t parentIndex = Key.ParentIndex();
  if (parentSlot != Key.ParentSlot()) parentIndex = parent->FindIndexForFields(NvxWideToAnsi(Key.GetParentFieldNames()), false);
  std::vector<int16_t> parentColumns;
  if (parentIndex < 0 || !KeyColumns(*parent, static_cast<uint8_t>(parentIndex), parts, parentColumns))
    return services_->Fail(NvxErr::IndexNotPresent,
                  Key.ParentTableName() + "." + NvxWideToAnsi(Key.GetParentFieldNames()));

  const auto index = static_cast<uint8_t>(parentIndex);
  TKeyRange range;
  if (const TNvxResult built = RangeOf(*parent, index, ValuesOf(Child, childColumns, Record), range); built.Failed())
    return built;
  const TNvxRelationLock lock(*parent, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  std::vector<uint8_t> found = range.Low;
  const int16_t step = parent->GetIndex(index)->FindNearest(found.data());
  if (step < 0) return TNvxResult::FromRaw(step);
  if (step == 0 && !parent->KeyOutsideRange(index, range.Low.data(), found.data(), range.High.data()))
    return TNvxResult::Success();
  return services_->Fail(NvxErr::NoParentRow, Key.Name());
}

// ---------------------------------------------------------------------------
// The parent's side

bool TNvxLocalSession::HasChildTables(TNvxRelation& Parent) {
  const auto parentSlot = static_cast<TNvxRltnIdx>(Parent.RelationNumber());
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxTable* child = EngineTableBySlot(slot);
    if (child == nullptr || !child->IsOpen()) continue;
    for (int32_t i = 0; i < child->GetForeignKeyCount(); ++i)
      if (SlotByName(child->GetForeignKey(i)->ParentTableName()) == parentSlot) return true;
  }
  return false;
}

TNvxResult TNvxLocalSession::ApplyUpdateRules(TNvxRelation& Parent, const uint8_t* NewRecord, bool Before,
                                              const uint8_t* OldRecord) {
  return ApplyRules(Parent, true, Before, OldRecord, NewRecord);
}

TNvxResult TNvxLocalSession::ApplyDeleteRules(TNvxRelation& Parent, bool Before, const uint8_t* Record) {
  return ApplyRules(Parent, false, Before, Record, Record);
}

TNvxResult TNvxLocalSession::ApplyRules(TNvxRelation& Parent, bool Update, bool Before, const uint8_t* OldRecord,
                                        const uint8_t* NewRecord) {
  const auto parentSlot = static_cast<TNvxRltnIdx>(Parent.RelationNumber());
  if (RelationBySlot(parentSlot) != &Parent) return TNvxResult::Success();
  // No action is checked before the change, cascade applied after it.
  const uint8_t action = Before ? kNvxActionNone : kNvxActionCascade;
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    // Engine tables only: an alias shows its base's foreign keys once more.
    TNvxTable* child = EngineTableBySlot(slot);
    if (child == nullptr || !child->IsOpen()) continue;
    for (int32_t i = 0; i < child->GetForeignKeyCount(); ++i) {
      const TNvxForeignKeyDef& key = *child->GetForeignKey(i);
      if ((Update ? key.UpdateAction() : key.DeleteAction()) != action) continue;
      if (SlotByName(key.ParentTableName()) != parentSlot) continue;
      TRule rule{slot, child, &key, &Parent, {}, {}, Update, action};
      const size_t parts = key.ChildFields().size();
      int16_t parentIndex = key.ParentIndex();
      if (parentSlot != key.ParentSlot())
        parentIndex = Parent.FindIndexForFields(NvxWideToAnsi(key.GetParentFieldNames()), false);
      if (!KeyColumns(*child, key.ChildIndex(), parts, rule.ChildColumns) || parentIndex < 0 ||
          !KeyColumns(Parent, static_cast<uint8_t>(parentIndex), parts, rule.ParentColumns))
        return services_->Fail(NvxErr::IndexNotPresent, key.Name());
      if (Update) {
        // Only a change of the referenced key concerns the children.
        TKeyRange before, after;
        const auto index = static_cast<uint8_t>(parentIndex);
        if (const TNvxResult built = RangeOf(Parent, index, ValuesOf(Parent, rule.ParentColumns, OldRecord), before);
            built.Failed())
          return built;
        if (const TNvxResult built = RangeOf(Parent, index, ValuesOf(Parent, rule.ParentColumns, NewRecord), after);
            built.Failed())
          return built;
        uint8_t distinct = 1;
        (void)Parent.CompareKeysOf(*Parent.GetIndex(index), before.Low.data(), after.Low.data(), distinct);
        if (distinct == 0) continue;
      }
      if (const TNvxResult applied = ApplyRule(rule, OldRecord, NewRecord); applied.Failed()) return applied;
    }
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::ApplyRule(const TRule& Rule, const uint8_t* OldRecord, const uint8_t* NewRecord) {
  const TNvxForeignKeyDef& key = *Rule.Key;
  TKeyRange range;
  if (const TNvxResult built =
          RangeOf(*Rule.Child, key.ChildIndex(), ValuesOf(*Rule.Parent, Rule.ParentColumns, OldRecord), range);
      built.Failed())
    return built;
  const auto walkKeyRange = NvxRegisteredAccessHooks().WalkKeyRange;
  if (walkKeyRange == nullptr) return services_->Fail(NvxErr::UnknownError, "no record accessor registered");
  const std::vector<TNvxVariant> newValues = ValuesOf(*Rule.Parent, Rule.ParentColumns, NewRecord);
  TNvxKeyRangeWalk walk;
  walk.Slot = Rule.ChildSlot;
  walk.AccessorName = Rule.Update ? kUpdateIntegrityAccessor : kDeleteIntegrityAccessor;
  walk.RuleName = key.Name();
  walk.Index = key.ChildIndex();
  walk.Low = range.Low;
  walk.High = range.High;
  walk.Action = Rule.Action == kNvxActionNone ? TNvxKeyRangeWalk::TAction::Probe
                : Rule.Update                 ? TNvxKeyRangeWalk::TAction::Update
                                              : TNvxKeyRangeWalk::TAction::Delete;
  walk.Columns = Rule.ChildColumns;
  walk.Values = newValues;
  return walkKeyRange(*this, walk);
}
