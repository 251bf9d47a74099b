#pragma once
// TNvxAdlModel: the tree of linked tables of one session. One slot is the
// primary (the root); every other open table hangs from the table above it
// in one of three ways:
//   Kind 1  through a link record (a key on each side, added as a link text
//           "$A[x]=$B[y]"); Index is the link's position;
//   Kind 2  through its own Link column Index, which points to the parent;
//   Kind 3  through the parent's Link column Index, which points to it.
// A Relation column reaches its relation table with Kind 2 (Index 1) and the
// partner through it with Kind 3 (Index 2). Rebuild recomputes the tree from
// the links and the link columns after every change; the model answers each
// slot's parent, the index it is reached on and the key descriptions on both
// sides. Its shape and the plan that walks it: doc/design/linkmodel.md.
//
// Results: 16-bit, 0 or a negative engine error recorded in the session's
// services first. A failed AddLink leaves the model as it was.
// Threads: the session's thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/NvxServicesSlots.h"

class TNvxLocalSession;
class TNvxRelation;

class TNvxAdlModel {
public:
  static constexpr int32_t kMaxLinks = 254;

  // How a slot is reached.
  static constexpr uint8_t kUnlinked = 0;
  static constexpr uint8_t kByLink = 1;
  static constexpr uint8_t kByOwnColumn = 2;
  static constexpr uint8_t kByParentColumn = 3;

  // Two keys that must agree part for part: Key1 of Slot1's relation, Key2 of Slot2's.
  struct TLink {
    uint8_t Pending = 0; // 1 while a rebuild has not yet used the link
    TNvxRltnIdx Slot1 = 0;
    TNvxRltnIdx Slot2 = 0;
    TNvxShortIndexFieldList Key1{};
    TNvxShortIndexFieldList Key2{};
  };

  struct TSlotInfo {
    TNvxRltnIdx Parent = 0;
    uint8_t Kind = kUnlinked;
    int16_t Index = 0;
    friend bool operator==(const TSlotInfo&, const TSlotInfo&) = default;
  };

  explicit TNvxAdlModel(TNvxLocalSession& Session);
  TNvxAdlModel(const TNvxAdlModel&) = delete;
  TNvxAdlModel& operator=(const TNvxAdlModel&) = delete;

  // ==== links

  // Parses and checks a link text "$T[columns]=$U[columns]" against the open
  // tables; unless ValidateOnly, appends it and rebuilds. -99 when 254 links
  // exist, -54 without "=", -58 for a table that is not open, -146 when the
  // two keys do not agree part for part, the compiler's error otherwise.
  int16_t AddLink(std::u16string_view Text, bool ValidateOnly);
  // AddLink that counts the link as a user link (the most recent ones).
  int16_t AddUserLink(std::u16string_view Text);
  // Drops the most recent user links until Keep of them are left; rebuilds.
  void TruncateUserLinks(int32_t Keep);
  // Drops every link; rebuilds.
  void ClearLinks();
  // The links as they stand, with how many of them are user links.
  struct TLinkList {
    std::vector<TLink> Links;
    uint16_t UserLinkCount = 0;
  };
  TLinkList SavedLinks() const { return {links_, userLinkCount_}; }
  // Puts saved links back as they were (no parsing); rebuilds.
  void RestoreLinks(TLinkList Saved);
  // Drops every link that touches Slot (the others keep their order); rebuilds.
  void RemoveSlotLinks(TNvxRltnIdx Slot);
  // Drops every link one of whose slots no longer holds a relation; no rebuild.
  void DropStaleLinks();

  int32_t LinkCount() const noexcept { return static_cast<int32_t>(links_.size()); }
  uint16_t GetUserLinkCount() const noexcept { return userLinkCount_; }
  // The link at a 1-based position; none outside 1..LinkCount.
  const TLink* LinkAt(int32_t Position) const noexcept;
  // "$T[columns]=$U[columns]" of the link at Position, as AddLink takes it;
  // empty outside 1..LinkCount.
  std::u16string GetLinkText(int32_t Position) const;

  // ==== the tree

  TNvxRltnIdx PrimarySlot() const noexcept { return primarySlot_; }
  const TNvxRltnSet& ModelSlots() const noexcept { return modelSlots_; }
  const TNvxRltnSet& ReachedSlots() const noexcept { return reached_; }
  int16_t SetPrimarySlot(TNvxRltnIdx Slot);
  // After the rebuild ModelSlots also holds every ancestor of its members.
  int16_t SetModelSlots(const TNvxRltnSet& Slots);
  int16_t Rebuild();

  // The parent slot; 0 for the root and for unlinked slots.
  TNvxRltnIdx LinkParent(TNvxRltnIdx Slot) const noexcept { return Info(Slot).Parent; }
  TSlotInfo SlotInfo(TNvxRltnIdx Slot) const noexcept { return Info(Slot); }
  // The key description on the slot's side and on its parent's side (50 zero
  // bytes for an unlinked slot).
  void GetOwnKey(TNvxRltnIdx Slot, TNvxShortIndexFieldList& Key) const;
  void GetParentKey(TNvxRltnIdx Slot, TNvxShortIndexFieldList& Key) const;
  // The index of the slot's relation its own key is looked up on; -1 when none.
  int16_t LinkIndexOf(TNvxRltnIdx Slot) const;
  // The key descriptions as column names of the slot's relation, or of the
  // parent's: 1 with Text, 0 when Parent is not the slot's parent, -95 when
  // the slot's link index cannot be opened.
  int16_t GetOwnKeyText(TNvxRltnIdx Slot, TNvxRltnIdx Parent, std::string& Text) const;
  int16_t GetParentKeyText(TNvxRltnIdx Slot, TNvxRltnIdx Parent, std::string& Text) const;

private:
  class TBuild;

  TSlotInfo Info(TNvxRltnIdx Slot) const noexcept;
  TNvxRelation* RelationOf(TNvxRltnIdx Slot) const noexcept;
  int16_t Fail(int16_t Code, std::string_view Argument) const;
  int16_t ParseSide(int32_t Side, std::u16string_view Text, TNvxRltnIdx& Slot, TNvxShortIndexFieldList& Key) const;
  // Drops the links Drop says; the user links among them leave the user count.
  template <typename Predicate>
  bool DropLinks(Predicate Drop);
  // The slot's own key and its parent's key (either may be none).
  void SideKeys(TNvxRltnIdx Slot, TNvxShortIndexFieldList* Own, TNvxShortIndexFieldList* Parent) const;
  // The index of a Link column's own side; 255 when none.
  static uint8_t LinkIndexSlotOf(TNvxRelation& Relation, int16_t Column);
  int16_t KeyText(TNvxRltnIdx Slot, TNvxRltnIdx Parent, bool Own, std::string& Text) const;

  TNvxLocalSession& session_;
  TNvxRltnIdx primarySlot_ = 0;
  TNvxRltnSet modelSlots_{};
  std::vector<TLink> links_;
  uint16_t userLinkCount_ = 0;
  std::vector<TSlotInfo> slotInfo_; // entry s: slot s
  TNvxRltnSet reached_{};
};

// The link text of two sides: "$First[FirstColumns]=$Second[SecondColumns]".
std::u16string NvxLinkText(std::string_view First, std::string_view FirstColumns, std::string_view Second,
                           std::string_view SecondColumns);

// Out := Set plus, for each member, the slots on its path towards the root:
// the member itself when it has a parent, then that parent when it has one,
// and so on; the root of a path is added only when it is a member.
void NvxAddLinkPath(const TNvxAdlModel& Model, const TNvxRltnSet& Set, TNvxRltnSet& Out);
