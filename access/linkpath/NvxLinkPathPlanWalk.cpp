// TNvxLinkPathWalk: nested loops over the slots of a link path.

#include "access/linkpath/NvxLinkPathPlanWalk.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "storage/NvxIndexFile.h"

namespace {

constexpr std::string_view kPlanAccessorName = "LinkPath";

// The first Parts parts of a key description, the others cleared.
TNvxShortIndexFieldList LeadingParts(const TNvxShortIndexFieldList& Key, int32_t Parts) {
  TNvxShortIndexFieldList leading{};
  std::copy_n(Key.begin(), static_cast<size_t>(Parts) * kNvxIndexFieldRecSize, leading.begin());
  return leading;
}

int32_t PartColumn(std::span<const uint8_t> Key, int32_t Part) {
  // The mask leaves the column number alone, so parts that differ only in their other bits count
  // as the same column.
  return NvxIndexDescPart(Key, Part).Column & kNvxIndexColumnMask;
}

// Every one of the first Parts parts names a column of the relation.
bool PlainColumns(const TNvxRelation& Relation, const TNvxShortIndexFieldList& Key, int32_t Parts) {
  // An expression has no plain column to copy a parent value into, so such a key makes the node
  // unusable.
  if (NvxIndexDescIsExpression(Key)) return false;
  for (int32_t part = 1; part <= Parts; ++part) {
    const int32_t column = PartColumn(Key, part);
    if (column < 1 || column > Relation.ColumnCount()) return false;
  }
  return true;
}

// The index's first Parts parts are on the columns of Key's.
bool IndexLeadsWith(TNvxRelation& Relation, int16_t Index, const TNvxShortIndexFieldList& Key, int32_t Parts) {
  // The sign and no-slot tests come before the cast to uint8_t, and the index is opened before its
  // description is read.
  if (Index < 0 || Index == kNvxNoIndexSlot || !Relation.EnsureIndexOpen(static_cast<uint8_t>(Index))) return false;
  const TNvxIndexDesc& desc = Relation.GetIndex(static_cast<uint8_t>(Index))->Description();
  if (NvxIndexDescIsExpression(desc)) return false;
  for (int32_t part = 1; part <= Parts; ++part)
    if (PartColumn(desc, part) != PartColumn(Key, part)) return false;
  return true;
}

} // namespace

// One loop level of the walk. The nodes lie in nodes_ behind unique_ptr, so Parent stays valid
// while the vector grows; a parent stands before its children.
struct TNvxLinkPathWalk::TNode {
  TNvxRltnIdx Slot = 0;
  TNode* Parent = nullptr;
  std::unique_ptr<TNvxAccessor> Accessor;
  // Below a parent: the node's key parts that must equal the parent's.
  TNvxShortIndexFieldList OwnKey{};
  TNvxShortIndexFieldList ParentKey{};
  int32_t Parts = 0;
  // When false, Start finds no record for the node, and so the walk yields no row.
  bool Usable = true;
  // The link index walked with a key range; -1: every record is compared.
  int16_t Index = -1;
  // Unset leaves the loop free. Build makes new nodes and so drops every tie; SetSlotIndex has to
  // come after it.
  std::optional<int32_t> Tied;
  // A record of the node's relation holding the parent's key values, and
  // the keys built from it.
  std::vector<uint8_t> Probe;
  // Both bounds have the full key length of the link index and stay empty without one, while
  // ProbeKey and RecordKey have the length of OwnKey.
  std::vector<uint8_t> Low;
  std::vector<uint8_t> High;
  std::vector<uint8_t> ProbeKey;
  std::vector<uint8_t> RecordKey;
};

TNvxLinkPathWalk::TNvxLinkPathWalk(TNvxLocalSession& Session) : session_(Session) {}

// The context only borrows the accessors that the nodes own, so it has to go first.
TNvxLinkPathWalk::~TNvxLinkPathWalk() { context_.reset(); }

namespace {

// Every member of Slots and its ancestors, parent before child, then by slot.
std::vector<TNvxRltnIdx> PathSlots(const TNvxAdlModel& LinkModel, const TNvxRltnSet& Slots) {
  const auto depthOf = [&LinkModel](TNvxRltnIdx Slot) {
    int32_t depth = 0;
    // The bound on depth ends the count even if the parent links form a ring.
    for (TNvxRltnIdx up = LinkModel.LinkParent(Slot); up > 0 && depth < kNvxLastSlot; up = LinkModel.LinkParent(up))
      ++depth;
    return depth;
  };
  std::vector<std::pair<int32_t, TNvxRltnIdx>> order;
  TNvxRltnSet taken{};
  for (TNvxRltnIdx member = kNvxFirstSlot; member <= kNvxLastSlot; ++member) {
    if (!RltnSetContains(Slots, member)) continue;
    // The climb stops at a slot already taken, because its ancestors were taken along with it.
    // This also keeps a shared ancestor from appearing twice.
    for (TNvxRltnIdx slot = member; slot > 0 && !RltnSetContains(taken, slot); slot = LinkModel.LinkParent(slot)) {
      RltnSetInclude(taken, slot);
      order.emplace_back(depthOf(slot), slot);
    }
  }
  // Sorting by depth puts parents first. If slot 2 hangs from 3 and 3 from 1, Slots {2} collects
  // (2,2), (1,3), (0,1) and gives 1, 3, 2.
  std::sort(order.begin(), order.end());
  std::vector<TNvxRltnIdx> slots;
  slots.reserve(order.size());
  for (const auto& entry : order) slots.push_back(entry.second);
  return slots;
}

} // namespace

void TNvxLinkPathWalk::Build(TNvxAdlModel& LinkModel, const TNvxRltnSet& Slots) {
  // The context lets go of the accessors before they go.
  context_ = std::make_unique<TNvxDbContext>(session_, 0);
  nodes_.clear();
  for (const TNvxRltnIdx slot : PathSlots(LinkModel, Slots)) {
    std::unique_ptr<TNode> node = MakeNode(LinkModel, slot);
    if (!node) {
      // A slot that closed since the tree was built: no rows at all.
      context_ = std::make_unique<TNvxDbContext>(session_, 0);
      nodes_.clear();
      return;
    }
    context_->AddBorrowedAccessor(*node->Accessor);
    nodes_.push_back(std::move(node));
  }
}

std::unique_ptr<TNvxLinkPathWalk::TNode> TNvxLinkPathWalk::MakeNode(const TNvxAdlModel& LinkModel, TNvxRltnIdx Slot) {
  TNvxRelation* relation = session_.RelationBySlot(Slot);
  if (relation == nullptr) return nullptr;
  auto node = std::make_unique<TNode>();
  node->Slot = Slot;
  node->Accessor = std::make_unique<TNvxAccessor>(session_.Handle(), Slot, kPlanAccessorName);
  const TNvxRltnIdx parentSlot = LinkModel.LinkParent(Slot);
  // Build calls this parent before child, so a parent on the path is already in nodes_. A node
  // that finds none is a root and needs no keys.
  for (const auto& other : nodes_)
    if (other->Slot == parentSlot) node->Parent = other.get();
  if (node->Parent == nullptr) return node;

  LinkModel.GetOwnKey(Slot, node->OwnKey);
  LinkModel.GetParentKey(Slot, node->ParentKey);
  // The shorter key decides: with three own parts and two parent parts, Parts is 2 and OwnKey is
  // cut to 2, so the probe and record keys cover just the linked parts.
  node->Parts = std::min(NvxIndexPartCount(node->OwnKey), NvxIndexPartCount(node->ParentKey));
  node->OwnKey = LeadingParts(node->OwnKey, node->Parts);
  node->Usable = node->Parts > 0 && PlainColumns(*relation, node->OwnKey, node->Parts) &&
                 PlainColumns(node->Parent->Accessor->Relation(), node->ParentKey, node->Parts);
  node->Probe.assign(static_cast<size_t>(relation->GetRecordSize()), 0);
  const auto keyLength = static_cast<size_t>(NvxIndexKeyLength(node->OwnKey));
  node->ProbeKey.assign(keyLength, 0);
  node->RecordKey.assign(keyLength, 0);
  const int16_t index = LinkModel.LinkIndexOf(Slot);
  // Index is set only when the index starts with the linked columns and the accessor takes it as
  // its path. Otherwise it stays -1 and Accept compares each record through Matches.
  if (IndexLeadsWith(*relation, index, node->OwnKey, node->Parts) &&
      node->Accessor->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(index)).Ok()) {
    node->Index = index;
    const auto rangeLength = static_cast<size_t>(relation->GetIndex(static_cast<uint8_t>(index))->KeyLength());
    node->Low.assign(rangeLength, 0);
    node->High.assign(rangeLength, 0);
  }
  return node;
}

TNvxAccessor* TNvxLinkPathWalk::AccessorOf(TNvxRltnIdx Slot) {
  for (const auto& node : nodes_)
    if (node->Slot == Slot) return node->Accessor.get();
  return nullptr;
}

void TNvxLinkPathWalk::SetSlotIndex(TNvxRltnIdx Slot, int32_t RecordNo) {
  // Only notes the number and moves no accessor; Start and Accept read it later. A slot outside
  // the walk is ignored.
  for (const auto& node : nodes_)
    if (node->Slot == Slot) node->Tied = RecordNo;
}

int32_t TNvxLinkPathWalk::RelationCount() const { return context_ != nullptr ? context_->Count() : 0; }

int32_t TNvxLinkPathWalk::RecordNoOf(TNvxRltnIdx Slot) {
  const TNvxAccessor* accessor = AccessorOf(Slot);
  return accessor != nullptr ? accessor->RecordNo() : -1;
}

bool TNvxLinkPathWalk::First() { return !nodes_.empty() && Settle(0, true); }

// Stepping the last node first makes it change fastest. The test for empty nodes also keeps size()
// - 1 from wrapping.
bool TNvxLinkPathWalk::Next() { return !nodes_.empty() && Settle(nodes_.size() - 1, false); }

// Backtracks without recursion: a node that finds a record hands on to a fresh start of the next,
// one that finds none makes the node before it step. With root records 1 and 2 and a child record
// 7 under 2 only, First starts the root on 1, fails on the child, steps the root to 2, starts the
// child on 7 and returns the row (2, 7).
bool TNvxLinkPathWalk::Settle(size_t I, bool Fresh) {
  while (I < nodes_.size()) {
    TNode& node = *nodes_[I];
    if (Fresh ? Start(node) : Step(node)) {
      ++I;
      Fresh = true;
    } else if (I == 0) {
      return false;
    } else {
      --I;
      Fresh = false;
    }
  }
  return true;
}

bool TNvxLinkPathWalk::Start(TNode& Node) {
  TNvxAccessor& accessor = *Node.Accessor;
  if (Node.Parent == nullptr && Node.Tied) {
    // The master's record: kept as it stands when the accessor is on it already.
    const int32_t tied = *Node.Tied;
    // A number below 1 gives no row, and a successful move counts only if the accessor then stands
    // on exactly that record.
    return tied >= 1 && accessor.GoToRecord(tied).Ok() && accessor.RecordNo() == tied;
  }
  if (Node.Parent != nullptr) {
    if (!Node.Usable || !LoadParentValues(Node)) return false;
    TNvxRelation& relation = accessor.Relation();
    if (relation.BuildKey(Node.Probe.data(), Node.OwnKey, Node.ProbeKey.data(), 1).Failed()) return false;
    if (Node.Index >= 0) {
      const auto index = static_cast<uint8_t>(Node.Index);
      const std::span<const uint8_t> desc = relation.GetIndex(index)->Description();
      const auto parts = static_cast<int16_t>(Node.Parts);
      // Both bounds hold the same parent values; record numbers 1 and INT32_MAX open the range to
      // every record with them. The count of parts is passed on because the index may have more
      // parts than the link uses.
      if (relation.BuildKey(Node.Probe.data(), desc, Node.Low.data(), 1).Failed() ||
          relation.BuildKey(Node.Probe.data(), desc, Node.High.data(), INT32_MAX).Failed() ||
          relation.BuildRangeKey(index, Node.Low.data(), false, parts).Failed() ||
          relation.BuildRangeKey(index, Node.High.data(), true, parts).Failed())
        return false;
      // Set anew on each start, since the parent may have moved to another record, and before
      // First so that it applies to it.
      accessor.SetKeyRange(Node.Low.data(), Node.High.data());
    }
  }
  return Accept(Node, accessor.First().Ok());
}

bool TNvxLinkPathWalk::Step(TNode& Node) {
  // A tied root has a single record, so stepping it fails and Settle ends the walk.
  if (Node.Parent == nullptr && Node.Tied) return false;
  return Accept(Node, Node.Accessor->Next().Ok());
}

bool TNvxLinkPathWalk::Accept(TNode& Node, bool Found) {
  TNvxAccessor& accessor = *Node.Accessor;
  while (Found) {
    const bool tiedFits = !Node.Tied || accessor.RecordNo() == *Node.Tied;
    // An index range already holds only records with the parent's key, so Matches is needed only
    // without one. A tie below the root acts as a filter here: other records are passed over until
    // the tied one comes up.
    if (tiedFits && (Node.Parent == nullptr || Node.Index >= 0 || Matches(Node))) return true;
    Found = accessor.Next().Ok();
  }
  return false;
}

bool TNvxLinkPathWalk::Matches(TNode& Node) {
  TNvxAccessor& accessor = *Node.Accessor;
  TNvxRelation& relation = accessor.Relation();
  if (relation.BuildKey(accessor.RecordBuffer(), Node.OwnKey, Node.RecordKey.data(), accessor.RecordNo()).Failed())
    return false;
  // Starts at 1 so that only a 0 set by CompareKeys counts as a match. The returned result is
  // dropped because only equality matters here.
  uint8_t distinct = 1;
  (void)relation.CompareKeys(Node.ProbeKey.data(), Node.RecordKey.data(), distinct, Node.OwnKey);
  return distinct == 0;
}

bool TNvxLinkPathWalk::LoadParentValues(TNode& Node) {
  TNvxAccessor& parent = *Node.Parent->Accessor;
  TNvxRelation& parentRelation = parent.Relation();
  TNvxRelation& relation = Node.Accessor->Relation();
  const uint8_t* parentRecord = parent.RecordBuffer();
  // The probe is reused for each parent record, so values from the one before must not remain.
  std::fill(Node.Probe.begin(), Node.Probe.end(), uint8_t{0});
  for (int32_t part = 1; part <= Node.Parts; ++part) {
    TNvxVariant value;
    parentRelation.GetFieldAsVariant(parentRecord, static_cast<int16_t>(PartColumn(Node.ParentKey, part)), value);
    // An empty key on the parent's side links to nothing.
    if (value.IsNull() || value.IsEmpty()) return false;
    // Part numbers pair the columns, not their positions: if part 1 is column 2 in the parent key
    // and column 5 in the own key, the value of 2 goes into 5. A value that cannot be stored
    // leaves the node without records for this parent.
    if (relation.SetFieldFromVariant(Node.Probe.data(), static_cast<int16_t>(PartColumn(Node.OwnKey, part)), value)
            .Failed())
      return false;
  }
  return true;
}
