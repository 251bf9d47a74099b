// Referential integrity: the foreign keys of the session's engine tables. A
// child record must find its parent's key; a parent whose key changes or that
// is deleted either must have no children (no action) or hands the change on
// to them (cascade). The tables call the rules through the hooks installed
// when they are opened. Before a change, the whole change is checked down
// every cascade, so that a refusal comes before any record changed; a rule
// applies only when no other parent record still holds the old key.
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

// The record numbers of the keys of Range in Index, at most Limit of them.
TNvxResult RecordsInRange(TNvxRelation& Relation, uint8_t Index, const TKeyRange& Range, size_t Limit,
                          std::vector<int32_t>& Records) {
  Records.clear();
  const TNvxRelationLock lock(Relation, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return lock.Result();
  TNvxIndexFile& index = *Relation.GetIndex(Index);
  std::vector<uint8_t> key = Range.Low;
  for (int16_t step = index.FindNearest(key.data()); Records.size() < Limit; step = index.Next(key.data())) {
    if (step < 0) return TNvxResult::FromRaw(step);
    if (step != 0 || Relation.KeyOutsideRange(Index, Range.Low.data(), key.data(), Range.High.data())) break;
    Records.push_back(NvxKeyRecordNo(key.data()));
  }
  return TNvxResult::Success();
}

} // namespace

// One rule that a parent's change sets off.
struct TNvxLocalSession::TRule {
  TNvxRltnIdx ChildSlot = 0;
  TNvxRelation* Child = nullptr;
  const TNvxForeignKeyDef* Key = nullptr;
  TNvxRelation* Parent = nullptr;
  uint8_t ParentIndex = 0;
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
  // Asked at every deletion and change of a record: only the installed slots
  // are visited, and a table without foreign keys is passed over at once.
  const auto parentSlot = static_cast<TNvxRltnIdx>(Parent.RelationNumber());
  for (size_t slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    if (slots_[slot] == nullptr) continue;
    TNvxTable* child = slots_[slot]->EngineTable();
    if (child == nullptr || child->GetForeignKeyCount() == 0 || !child->IsOpen()) continue;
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

TNvxResult TNvxLocalSession::RulesOf(TNvxRelation& Parent, bool Update, std::vector<TRule>& Rules) {
  Rules.clear();
  const auto parentSlot = static_cast<TNvxRltnIdx>(Parent.RelationNumber());
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    // Engine tables only: an alias shows its base's foreign keys once more.
    TNvxTable* child = EngineTableBySlot(slot);
    if (child == nullptr || !child->IsOpen()) continue;
    for (int32_t i = 0; i < child->GetForeignKeyCount(); ++i) {
      const TNvxForeignKeyDef& key = *child->GetForeignKey(i);
      if (SlotByName(key.ParentTableName()) != parentSlot) continue;
      const uint8_t action = Update ? key.UpdateAction() : key.DeleteAction();
      TRule rule{slot, child, &key, &Parent, 0, {}, {}, Update, action};
      const size_t parts = key.ChildFields().size();
      int16_t parentIndex = key.ParentIndex();
      if (parentSlot != key.ParentSlot())
        parentIndex = Parent.FindIndexForFields(NvxWideToAnsi(key.GetParentFieldNames()), false);
      if (!KeyColumns(*child, key.ChildIndex(), parts, rule.ChildColumns) || parentIndex < 0 ||
          !KeyColumns(Parent, static_cast<uint8_t>(parentIndex), parts, rule.ParentColumns))
        return services_->Fail(NvxErr::IndexNotPresent, key.Name());
      rule.ParentIndex = static_cast<uint8_t>(parentIndex);
      Rules.push_back(std::move(rule));
    }
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::ConcernsChildren(const TRule& Rule, const uint8_t* OldRecord, const uint8_t* NewRecord,
                                              bool Stored, bool& Concerned) {
  Concerned = false;
  TNvxRelation& parent = *Rule.Parent;
  TKeyRange before;
  if (const TNvxResult built = RangeOf(parent, Rule.ParentIndex, ValuesOf(parent, Rule.ParentColumns, OldRecord), before);
      built.Failed())
    return built;
  if (Rule.Update) {
    // Only a change of the referenced key concerns the children.
    TKeyRange after;
    if (const TNvxResult built =
            RangeOf(parent, Rule.ParentIndex, ValuesOf(parent, Rule.ParentColumns, NewRecord), after);
        built.Failed())
      return built;
    uint8_t distinct = 1;
    (void)parent.CompareKeysOf(*parent.GetIndex(Rule.ParentIndex), before.Low.data(), after.Low.data(), distinct);
    if (distinct == 0) return TNvxResult::Success();
  }
  // A key that another parent record still holds keeps its children.
  const size_t holders = Stored ? 2 : 1;
  std::vector<int32_t> found;
  if (const TNvxResult walked = RecordsInRange(parent, Rule.ParentIndex, before, holders, found); walked.Failed())
    return walked;
  Concerned = found.size() < holders;
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::ApplyRules(TNvxRelation& Parent, bool Update, bool Before, const uint8_t* OldRecord,
                                        const uint8_t* NewRecord) {
  const auto parentSlot = static_cast<TNvxRltnIdx>(Parent.RelationNumber());
  if (RelationBySlot(parentSlot) != &Parent) return TNvxResult::Success();
  // Before the change the whole of it is checked, so that a step a rule
  // refuses is found before anything changed; after it the cascades run.
  if (Before) {
    TVisitedRecords visited;
    return CheckRules(Parent, Update, OldRecord, NewRecord, visited);
  }
  std::vector<TRule> rules;
  if (const TNvxResult found = RulesOf(Parent, Update, rules); found.Failed()) return found;
  for (const TRule& rule : rules) {
    if (rule.Action != kNvxActionCascade) continue;
    bool concerned = false;
    if (const TNvxResult asked = ConcernsChildren(rule, OldRecord, NewRecord, false, concerned); asked.Failed())
      return asked;
    if (!concerned) continue;
    if (const TNvxResult applied = ApplyRule(rule, OldRecord, NewRecord); applied.Failed()) return applied;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::CheckRules(TNvxRelation& Parent, bool Update, const uint8_t* OldRecord,
                                        const uint8_t* NewRecord, TVisitedRecords& Visited) {
  std::vector<TRule> rules;
  if (const TNvxResult found = RulesOf(Parent, Update, rules); found.Failed()) return found;
  for (const TRule& rule : rules) {
    if (rule.Action != kNvxActionNone && rule.Action != kNvxActionCascade) continue;
    bool concerned = false;
    if (const TNvxResult asked = ConcernsChildren(rule, OldRecord, NewRecord, true, concerned); asked.Failed())
      return asked;
    if (!concerned) continue;
    const TNvxResult checked = rule.Action == kNvxActionNone ? ApplyRule(rule, OldRecord, NewRecord)
                                                             : CheckCascade(rule, OldRecord, NewRecord, Visited);
    if (checked.Failed()) return checked;
  }
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::CheckCascade(const TRule& Rule, const uint8_t* OldRecord, const uint8_t* NewRecord,
                                          TVisitedRecords& Visited) {
  TNvxRelation& child = *Rule.Child;
  TKeyRange range;
  if (const TNvxResult built =
          RangeOf(child, Rule.Key->ChildIndex(), ValuesOf(*Rule.Parent, Rule.ParentColumns, OldRecord), range);
      built.Failed())
    return built;
  std::vector<int32_t> children;
  if (const TNvxResult walked = RecordsInRange(child, Rule.Key->ChildIndex(), range, SIZE_MAX, children);
      walked.Failed())
    return walked;
  const std::vector<TNvxVariant> newValues = ValuesOf(*Rule.Parent, Rule.ParentColumns, NewRecord);
  std::vector<uint8_t> before(static_cast<size_t>(child.GetRecordSize()));
  for (const int32_t recordNo : children) {
    // A record met twice (a cycle of cascades) is checked once.
    if (!Visited.emplace(&child, recordNo).second) continue;
    if (const TNvxResult read = child.ReadRecord(recordNo, before.data()); read.Failed()) return read;
    std::vector<uint8_t> after = before;
    if (Rule.Update)
      for (size_t i = 0; i < Rule.ChildColumns.size(); ++i)
        if (const TNvxResult set = child.SetFieldFromVariant(after.data(), Rule.ChildColumns[i], newValues[i]);
            set.Failed())
          return set;
    if (const TNvxResult checked = CheckRules(child, Rule.Update, before.data(), after.data(), Visited);
        checked.Failed())
      return checked;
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
