// TNvxAdlModel::Rebuild: places every open slot in the tree below the primary
// slot, first through the links, then through the primary's Relation and
// Link columns and those of every table reached, then backwards through Link
// columns that point into the tree, and finally through the links again
// (aliases are reached by links only).

#include <vector>

#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "storage/NvxDataFile.h"

class TNvxAdlModel::TBuild {
public:
  explicit TBuild(TNvxAdlModel& Model) : model_(Model), session_(Model.session_) {}

  int16_t Run();

private:
  bool Done() const noexcept { return RltnSetIsEmpty(pending_); }
  bool IsPending(int32_t Slot) const noexcept { return Slot > 0 && RltnSetContains(pending_, Slot); }
  bool IsAlias(TNvxRltnIdx Slot) const noexcept { return session_.AliasBaseSlot(Slot) != 0; }
  // An alias that is not the primary: reached by links only after the columns.
  // An alias primary (the master side of a self-link) links at once.
  bool IsOtherAlias(TNvxRltnIdx Slot) const noexcept {
    return Slot != model_.primarySlot_ && RltnSetContains(aliases_, Slot);
  }
  void Reach(TNvxRltnIdx Slot, TNvxRltnIdx Parent, uint8_t Kind, int16_t Index);
  void ApplyLinks(bool SkipAliases);
  // Tries Child below Parent through the link at Position; false when Child
  // is not pending or Parent not yet reached.
  bool TryLink(TNvxRltnIdx Child, TNvxRltnIdx Parent, const TNvxShortIndexFieldList& ChildKey, int16_t Position);
  void FollowColumns(TNvxRltnIdx Slot);
  void FollowRelationColumns(TNvxRltnIdx Slot);
  void FollowLinkColumns(TNvxRltnIdx Slot);
  void BackLinks(bool AnyReached);
  bool BackLink(TNvxRltnIdx Slot, bool AnyReached);
  void CloseModelSlots();

  TNvxAdlModel& model_;
  TNvxLocalSession& session_;
  TNvxRltnSet pending_{};
  TNvxRltnSet aliases_{};
  int32_t openCount_ = 0;
};

int16_t TNvxAdlModel::Rebuild() { return TBuild(*this).Run(); }

int16_t TNvxAdlModel::TBuild::Run() {
  const TNvxRltnIdx primary = model_.primarySlot_;
  TNvxRltnSet open{};
  session_.GetOpenSlots(open);
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    if (!RltnSetContains(open, slot) || session_.RelationBySlot(slot) == nullptr) continue;
    ++openCount_;
    if (IsAlias(slot)) {
      RltnSetInclude(aliases_, slot);
    } else if (slot != primary) {
      RltnSetInclude(pending_, slot);
    }
  }
  model_.slotInfo_.assign(static_cast<size_t>(session_.HighestSlot()) + 1, TSlotInfo{});
  RltnSetClear(model_.reached_);
  if (primary > 0) RltnSetInclude(model_.reached_, primary);
  for (TLink& link : model_.links_) link.Pending = 1;

  ApplyLinks(true);
  if (primary <= 0 || session_.RelationBySlot(primary) == nullptr || IsAlias(primary)) return 0;
  if (session_.RelationBySlot(primary)->IsRelationTable) {
    FollowLinkColumns(primary);
    FollowRelationColumns(primary);
  } else {
    FollowRelationColumns(primary);
    FollowLinkColumns(primary);
  }
  RltnSetAdd(pending_, aliases_);
  ApplyLinks(false);
  BackLinks(false);
  BackLinks(true);
  ApplyLinks(false);
  CloseModelSlots();
  return 0;
}

void TNvxAdlModel::TBuild::Reach(TNvxRltnIdx Slot, TNvxRltnIdx Parent, uint8_t Kind, int16_t Index) {
  if (Slot <= 0 || static_cast<size_t>(Slot) >= model_.slotInfo_.size()) return;
  model_.slotInfo_[static_cast<size_t>(Slot)] = {Parent, Kind, Index};
  RltnSetExclude(pending_, Slot);
  RltnSetInclude(model_.reached_, Slot);
}

// ---------------------------------------------------------------------------
// Links

void TNvxAdlModel::TBuild::ApplyLinks(bool SkipAliases) {
  for (int32_t pass = 0; pass < openCount_ && !Done(); ++pass) {
    bool consumed = false;
    for (int32_t position = model_.LinkCount(); position >= 1 && !Done(); --position) {
      TLink& link = model_.links_[static_cast<size_t>(position - 1)];
      if (link.Pending == 0) continue;
      if (SkipAliases && (IsOtherAlias(link.Slot1) || IsOtherAlias(link.Slot2))) continue;
      const auto index = static_cast<int16_t>(position);
      if (TryLink(link.Slot1, link.Slot2, link.Key1, index) || TryLink(link.Slot2, link.Slot1, link.Key2, index)) {
        link.Pending = 0;
        consumed = true;
      }
    }
    if (!consumed) break;
  }
}

bool TNvxAdlModel::TBuild::TryLink(TNvxRltnIdx Child, TNvxRltnIdx Parent, const TNvxShortIndexFieldList& ChildKey,
                                   int16_t Position) {
  if (!IsPending(Child) || !RltnSetContains(model_.reached_, Parent)) return false;
  // Without an index on its side the child cannot be looked up: the link is
  // used up and the child stays where it is.
  if (session_.RelationBySlot(Child)->FindIndexForDesc(ChildKey, false, false) >= 0)
    Reach(Child, Parent, kByLink, Position);
  return true;
}

// ---------------------------------------------------------------------------
// Relation and Link columns, downwards

void TNvxAdlModel::TBuild::FollowColumns(TNvxRltnIdx Slot) {
  FollowRelationColumns(Slot);
  FollowLinkColumns(Slot);
}

void TNvxAdlModel::TBuild::FollowRelationColumns(TNvxRltnIdx Slot) {
  TNvxRelation* relation = session_.RelationBySlot(Slot);
  if (relation == nullptr || Done()) return;
  std::vector<TNvxRltnIdx> partners;
  for (int16_t column = 1; column <= relation->ColumnCount() && !Done(); ++column) {
    const TNvxAdlColumnDef* def = relation->GetAdlColumnDef(column);
    if (def == nullptr || def->ColumnType != ctRelation) continue;
    const auto pairs = static_cast<TNvxRltnIdx>(def->TargetSlot);
    const TNvxRltnIdx partner = def->PartnerSlot;
    if (pairs == partner || !IsPending(pairs) || !IsPending(partner)) continue;
    Reach(pairs, Slot, kByOwnColumn, 1);
    Reach(partner, pairs, kByParentColumn, 2);
    partners.push_back(partner);
  }
  for (auto partner = partners.rbegin(); partner != partners.rend() && !Done(); ++partner) FollowColumns(*partner);
}

void TNvxAdlModel::TBuild::FollowLinkColumns(TNvxRltnIdx Slot) {
  TNvxRelation* relation = session_.RelationBySlot(Slot);
  if (relation == nullptr || Done()) return;
  std::vector<TNvxRltnIdx> targets;
  for (int16_t column = 1; column <= relation->ColumnCount() && !Done(); ++column) {
    const TNvxAdlColumnDef* def = relation->GetAdlColumnDef(column);
    if (def == nullptr || def->ColumnType != ctLink) continue;
    const auto target = static_cast<TNvxRltnIdx>(def->TargetSlot);
    if (!IsPending(target)) continue;
    Reach(target, Slot, kByParentColumn, column);
    targets.push_back(target);
  }
  for (auto target = targets.rbegin(); target != targets.rend() && !Done(); ++target) FollowColumns(*target);
}

// ---------------------------------------------------------------------------
// Link columns, backwards

void TNvxAdlModel::TBuild::BackLinks(bool AnyReached) {
  bool reachedSome = true;
  while (reachedSome && !Done()) {
    reachedSome = false;
    for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot && !Done(); ++slot) {
      if (IsPending(slot) && !IsAlias(slot) && BackLink(slot, AnyReached)) reachedSome = true;
    }
  }
}

// Hangs Slot below the table one of its indexed Link columns points to. A
// column with flag 0x40 is not followed backwards.
bool TNvxAdlModel::TBuild::BackLink(TNvxRltnIdx Slot, bool AnyReached) {
  TNvxRelation& relation = *session_.RelationBySlot(Slot);
  for (int16_t column = 1; column <= relation.ColumnCount(); ++column) {
    const TNvxAdlColumnDef* def = relation.GetAdlColumnDef(column);
    if (def == nullptr || def->ColumnType != ctLink || (def->Flags & kNvxColOldBit3) != 0) continue;
    const auto target = static_cast<TNvxRltnIdx>(def->TargetSlot);
    const bool intoTree = target == model_.primarySlot_ || (AnyReached && RltnSetContains(model_.reached_, target));
    if (target <= 0 || !intoTree || def->LinkIndexSlot >= 128) continue;
    Reach(Slot, target, kByOwnColumn, column);
    FollowColumns(Slot);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

void TNvxAdlModel::TBuild::CloseModelSlots() {
  bool added = true;
  while (added) {
    added = false;
    for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
      if (!RltnSetContains(model_.modelSlots_, slot)) continue;
      const TNvxRltnIdx parent = model_.LinkParent(slot);
      if (parent > 0 && !RltnSetContains(model_.modelSlots_, parent)) {
        RltnSetInclude(model_.modelSlots_, parent);
        added = true;
      }
    }
  }
}
