// TNvxAdlModel: the links, the slots' keys and their texts. The rebuild of
// the tree is in NvxLocSessLinkModelRebuild.cpp.

#include "access/session/NvxLocSessLinkModel.h"

#include <algorithm>

#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxCoder.h"
#include "storage/NvxIndexFile.h"

namespace {

// One side of a link text: "$table[columns]" before or after the "=". -1
// without "=", -2 when the side has no "[". A "]" ends the columns.
int16_t SplitLinkSide(int32_t Side, std::u16string_view Text, std::u16string& Table, std::u16string& Columns) {
  // With "$A[x]=$B[y]" and Side 1 the side is "$A[x]", cut to "$A[x" at the "]", which gives the
  // table "A" and the columns "x". Table and Columns are set only when the result is 0.
  const size_t equals = Text.find(u'=');
  if (equals == std::u16string_view::npos) return -1;
  std::u16string_view side = Side == 1 ? Text.substr(0, equals) : Text.substr(equals + 1);
  while (!side.empty() && side.front() == u' ') side.remove_prefix(1);
  // Without a "]" find gives npos and substr keeps the whole side, so the closing bracket may be
  // missing.
  side = side.substr(0, side.find(u']'));
  const size_t bracket = side.find(u'[');
  if (bracket == std::u16string_view::npos) return -2;
  std::u16string_view table = side.substr(0, bracket);
  if (!table.empty() && table.front() == u'$') table.remove_prefix(1);
  Table = table;
  Columns = side.substr(bracket + 1);
  return 0;
}

// Part I present on either side, both column words 0 ending the key.
bool KeysAgree(const TNvxShortIndexFieldList& A, const TNvxShortIndexFieldList& B) {
  // Keys of different length do not agree: if one ends at part 2 while the other still has a
  // column there, the result is false.
  for (int32_t part = 1; part <= static_cast<int32_t>(kNvxShortIndexFieldCount); ++part) {
    const TNvxIndexPart a = NvxIndexDescPart(A, part);
    const TNvxIndexPart b = NvxIndexDescPart(B, part);
    if (a.Column == 0 && b.Column == 0) return true;
    if (a.Column == 0 || b.Column == 0) return false;
    // Asked in both directions, so a pair that is compatible only one way is refused.
    if (!NvxColumnTypesCompatible(a.Type, b.Type) || !NvxColumnTypesCompatible(b.Type, a.Type)) return false;
  }
  return true;
}

} // namespace

std::u16string NvxLinkText(std::string_view First, std::string_view FirstColumns, std::string_view Second,
                           std::string_view SecondColumns) {
  std::string text;
  // The 7 counts the punctuation: "$", "[", "]=$", "[" and "]".
  text.reserve(First.size() + FirstColumns.size() + Second.size() + SecondColumns.size() + 7);
  text.append("$").append(First).append("[").append(FirstColumns).append("]=$");
  text.append(Second).append("[").append(SecondColumns).append("]");
  return NvxAnsiToWide(text);
}

TNvxAdlModel::TNvxAdlModel(TNvxLocalSession& Session) : session_(Session) { links_.reserve(kMaxLinks); }

TNvxRelation* TNvxAdlModel::RelationOf(TNvxRltnIdx Slot) const noexcept { return session_.RelationBySlot(Slot); }

int16_t TNvxAdlModel::Fail(int16_t Code, std::string_view Argument) const {
  return session_.Services().Fail(Code, Argument).Raw();
}

TNvxAdlModel::TSlotInfo TNvxAdlModel::Info(TNvxRltnIdx Slot) const noexcept {
  // slotInfo_ starts out empty, so a slot without an entry is answered as unlinked with parent 0
  // instead of being read out of range.
  if (Slot < 0 || static_cast<size_t>(Slot) >= slotInfo_.size()) return {};
  return slotInfo_[static_cast<size_t>(Slot)];
}

const TNvxAdlModel::TLink* TNvxAdlModel::LinkAt(int32_t Position) const noexcept {
  if (Position < 1 || Position > LinkCount()) return nullptr;
  return &links_[static_cast<size_t>(Position - 1)];
}

// ---------------------------------------------------------------------------
// Adding and dropping links

int16_t TNvxAdlModel::ParseSide(int32_t Side, std::u16string_view Text, TNvxRltnIdx& Slot,
                                TNvxShortIndexFieldList& Key) const {
  std::u16string table;
  std::u16string columns;
  const int16_t parsed = SplitLinkSide(Side, Text, table, columns);
  if (parsed == -1) return Fail(NvxErr::EqualsMissing, NvxWideToAnsi(Text));
  if (parsed < 0) {
    // The parser's own result; the syntax error is recorded for the message.
    Fail(NvxErr::SyntaxError, NvxWideToAnsi(Text));
    return parsed;
  }
  const std::string tableName = NvxWideToAnsi(table);
  // An empty name becomes slot 0 without a lookup and fails in the next test, as an unknown table
  // does.
  Slot = tableName.empty() ? 0 : session_.SlotByName(tableName);
  if (Slot <= 0 || session_.RelationBySlot(Slot) == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber, tableName);
  TNvxCoder* coder = session_.Coder();
  if (coder == nullptr) return Fail(NvxErr::InvalidTableNameOrNumber, tableName);
  // KeysAgree takes a column word of 0 as the end of a key, so nothing from an earlier use of Key
  // may remain behind the compiled parts.
  ClearShortIndexFields(Key);
  // The column names are compiled against the table in Slot, which is why the slot must be
  // resolved and hold a relation first.
  return coder->CompileShortIndexKey(NvxWideToAnsi(columns), Slot, Key);
}

int16_t TNvxAdlModel::AddLink(std::u16string_view Text, bool ValidateOnly) {
  // The link list is full: no room for one more.
  if (LinkCount() >= kMaxLinks) return Fail(NvxErr::OutOfMemory, {});
  TLink link;
  // Both sides are parsed into a local link and compared before links_ is touched, so a text that
  // is refused here changes nothing.
  if (const int16_t side1 = ParseSide(1, Text, link.Slot1, link.Key1); side1 < 0) return side1;
  if (const int16_t side2 = ParseSide(2, Text, link.Slot2, link.Key2); side2 < 0) return side2;
  if (!KeysAgree(link.Key1, link.Key2)) return Fail(NvxErr::IncompatibleFieldPair, NvxWideToAnsi(Text));
  if (ValidateOnly) return 0;
  links_.push_back(link);
  return Rebuild();
}

int16_t TNvxAdlModel::AddUserLink(std::u16string_view Text) {
  const int32_t before = LinkCount();
  const int16_t result = AddLink(Text, false);
  // The growth of the list decides, not the result: AddLink appends before it rebuilds, so an
  // error alone does not tell whether the link is in the list.
  if (LinkCount() > before) ++userLinkCount_;
  return result;
}

// Works on the list only; the callers see to the rebuild. Returns whether any link was dropped.
template <typename Predicate>
bool TNvxAdlModel::DropLinks(Predicate Drop) {
  // User links are the tail of the list. With 5 links and 2 of them user links firstUser is 3, so
  // dropping the entries 1 and 4 lowers the user count by one, to 1.
  const size_t firstUser = links_.size() - std::min<size_t>(userLinkCount_, links_.size());
  std::vector<TLink> kept;
  // The swap below hands this buffer to links_, so it is given the old capacity and the room
  // reserved by the constructor is not lost.
  kept.reserve(links_.capacity());
  size_t droppedUser = 0;
  for (size_t i = 0; i < links_.size(); ++i) {
    if (!Drop(links_[i])) {
      kept.push_back(links_[i]);
    } else if (i >= firstUser) {
      ++droppedUser;
    }
  }
  if (kept.size() == links_.size()) return false;
  links_.swap(kept);
  userLinkCount_ = static_cast<uint16_t>(std::min<size_t>(userLinkCount_ - droppedUser, links_.size()));
  return true;
}

// User links sit at the end, so popping from the back removes the newest first and leaves the
// other links alone. A negative Keep counts as 0, and the tree is rebuilt only if a link went.
void TNvxAdlModel::TruncateUserLinks(int32_t Keep) {
  bool dropped = false;
  while (userLinkCount_ > std::max(Keep, 0) && !links_.empty()) {
    links_.pop_back();
    --userLinkCount_;
    dropped = true;
  }
  if (dropped) Rebuild();
}

void TNvxAdlModel::ClearLinks() {
  const bool any = !links_.empty();
  links_.clear();
  userLinkCount_ = 0;
  if (any) Rebuild();
}

void TNvxAdlModel::RestoreLinks(TLinkList Saved) {
  links_ = std::move(Saved.Links);
  // Read after the move, so links_.size() is the restored count. The clamp keeps the user count
  // from exceeding the list.
  userLinkCount_ = static_cast<uint16_t>(std::min<size_t>(Saved.UserLinkCount, links_.size()));
  Rebuild();
}

void TNvxAdlModel::RemoveSlotLinks(TNvxRltnIdx Slot) {
  DropLinks([Slot](const TLink& Link) { return Link.Slot1 == Slot || Link.Slot2 == Slot; });
  // Rebuilds even when no link was dropped, because the slot may also hang in the tree through
  // Link columns, which have no entry in links_.
  Rebuild();
}

// Dropping a link shifts the positions of those behind it, so the Index of slots reached by a link
// may be out of date until the next rebuild.
void TNvxAdlModel::DropStaleLinks() {
  DropLinks([this](const TLink& Link) {
    return RelationOf(Link.Slot1) == nullptr || RelationOf(Link.Slot2) == nullptr;
  });
}

// ---------------------------------------------------------------------------
// The tree's answers

int16_t TNvxAdlModel::SetPrimarySlot(TNvxRltnIdx Slot) {
  primarySlot_ = Slot;
  return Rebuild();
}

int16_t TNvxAdlModel::SetModelSlots(const TNvxRltnSet& Slots) {
  modelSlots_ = Slots;
  return Rebuild();
}

void TNvxAdlModel::GetOwnKey(TNvxRltnIdx Slot, TNvxShortIndexFieldList& Key) const {
  SideKeys(Slot, &Key, nullptr);
}

void TNvxAdlModel::GetParentKey(TNvxRltnIdx Slot, TNvxShortIndexFieldList& Key) const {
  SideKeys(Slot, nullptr, &Key);
}

// Each kind finds its index differently: by the link's key description, by the slot's own Link
// column, or by the record id that the parent's Link column refers to.
int16_t TNvxAdlModel::LinkIndexOf(TNvxRltnIdx Slot) const {
  const TSlotInfo info = Info(Slot);
  TNvxRelation* relation = RelationOf(Slot);
  if (relation == nullptr || info.Kind == kUnlinked) return -1;
  switch (info.Kind) {
    case kByLink: {
      TNvxShortIndexFieldList key{};
      GetOwnKey(Slot, key);
      // FindIndexForDesc may give other negative values; all of them become -1.
      return std::max<int16_t>(relation->FindIndexForDesc(key, false, false), -1);
    }
    case kByOwnColumn: {
      const uint8_t index = LinkIndexSlotOf(*relation, info.Index);
      // The "no index" slot is a uint8_t value that would pass for a valid index number, so it is
      // turned into -1.
      return index == kNvxNoIndexSlot ? int16_t{-1} : int16_t{index};
    }
    default: {
      const uint8_t index = relation->RecordIdIndexSlot();
      return index == kNvxNoIndexSlot ? int16_t{-1} : int16_t{index};
    }
  }
}

int16_t TNvxAdlModel::KeyText(TNvxRltnIdx Slot, TNvxRltnIdx Parent, bool Own, std::string& Text) const {
  Text.clear();
  // The root and unlinked slots have parent 0, so the test for Parent <= 0 keeps them from
  // matching a caller that passes 0.
  if (Parent <= 0 || LinkParent(Slot) != Parent) return 0;
  TNvxRelation* relation = RelationOf(Slot);
  const int16_t index = LinkIndexOf(Slot);
  // The order of the tests matters: the relation must exist before it is asked, and a negative
  // index must be caught before the cast, which would turn -1 into 255.
  if (relation == nullptr || index < 0 || !relation->EnsureIndexOpen(static_cast<uint8_t>(index))) {
    std::string name = relation != nullptr ? relation->Name() : std::string();
    return Fail(NvxErr::IndexDamaged, name);
  }
  TNvxShortIndexFieldList key{};
  // The columns of a key description belong to the table on that side, so the parent's key must be
  // formatted by the parent's relation.
  TNvxRelation* described = Own ? relation : RelationOf(Parent);
  if (Own) {
    GetOwnKey(Slot, key);
  } else {
    GetParentKey(Slot, key);
  }
  if (described == nullptr) return 0;
  described->FormatIndexDesc(key, true, Text, 1, false);
  return 1;
}

int16_t TNvxAdlModel::GetOwnKeyText(TNvxRltnIdx Slot, TNvxRltnIdx Parent, std::string& Text) const {
  return KeyText(Slot, Parent, true, Text);
}

int16_t TNvxAdlModel::GetParentKeyText(TNvxRltnIdx Slot, TNvxRltnIdx Parent, std::string& Text) const {
  return KeyText(Slot, Parent, false, Text);
}

std::u16string TNvxAdlModel::GetLinkText(int32_t Position) const {
  const TLink* link = LinkAt(Position);
  if (link == nullptr) return {};
  TNvxRelation* first = RelationOf(link->Slot1);
  TNvxRelation* second = RelationOf(link->Slot2);
  // A link may outlast the relation in one of its slots until stale links are dropped; it then has
  // no text.
  if (first == nullptr || second == nullptr) return {};
  std::string firstColumns;
  std::string secondColumns;
  // An expression key's length follows from its expression: written with it,
  // the text would not be taken again.
  const auto lengthMode = [](const TNvxShortIndexFieldList& Key) -> int16_t {
    return NvxIndexDescIsExpression(Key) ? 0 : 1;
  };
  first->FormatIndexDesc(link->Key1, true, firstColumns, lengthMode(link->Key1), false);
  second->FormatIndexDesc(link->Key2, true, secondColumns, lengthMode(link->Key2), false);
  return NvxLinkText(first->Name(), firstColumns, second->Name(), secondColumns);
}

// If slot 3 hangs from 2 and 2 from the root 1, the Set {3} gives {2, 3}: slot 3 is included, then
// slot 2, and at slot 1 the parent is 0 and the walk stops before including it.
void NvxAddLinkPath(const TNvxAdlModel& Model, const TNvxRltnSet& Set, TNvxRltnSet& Out) {
  Out = Set;
  for (TNvxRltnIdx member = kNvxFirstSlot; member <= kNvxLastSlot; ++member) {
    if (!RltnSetContains(Set, member)) continue;
    // Each step leaves a slot for its parent, so a path has at most one step per slot.
    TNvxRltnIdx slot = member;
    // The bound also ends the walk should the parents ever form a circle.
    for (int32_t steps = 0; steps < kNvxLastSlot; ++steps) {
      const TNvxRltnIdx parent = Model.LinkParent(slot);
      if (parent == 0) break;
      RltnSetInclude(Out, slot);
      slot = parent;
    }
  }
}
