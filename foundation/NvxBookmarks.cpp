/*
 * Keeps record numbers in a flat array of slots, where a deleted entry is a 0 left in place, and
 * can speed up lookups with an index that chains the slots of each number. IndexOf and RecordMoved
 * count the slots they scan; when the sum is large enough, Index builds the index and both use it.
 * Delete, SetItem and appending report a change through IndexSlot before they write the slot,
 * while Insert, Pack, Sort and Clear drop the index. It is only an aid: if memory for it runs out,
 * the list goes back to scanning.
 */
#include "foundation/NvxBookmarks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>
#include <vector>

#include "foundation/NvxBitArray.h"

namespace {

constexpr int32_t kFirstCapacity = 1024;
constexpr int32_t kMaxCapacity = std::numeric_limits<int32_t>::max();
// An index costs about as much as a hundred scans of the list to build: it is
// built once lookups have scanned this many times the list's length, and
// never for a list shorter than kIndexedTop.
constexpr int64_t kScansBeforeIndex = 32;
constexpr int32_t kIndexedTop = 64;
constexpr int32_t kNoSlot = -1;

} // namespace

// Where each record number stands: the slots of one number chained in
// ascending order, both ways, with the chain's ends kept per number.
class TNvxBookmarkList::TSlotIndex {
public:
  TSlotIndex(const int32_t* Items, int32_t Top) : next_(static_cast<size_t>(Top)), prior_(static_cast<size_t>(Top)) {
    chains_.reserve(static_cast<size_t>(Top));
    // Slots come in ascending order, so each Link appends behind its chain's Last without a walk.
    for (int32_t slot = 0; slot < Top; ++slot)
      if (Items[slot] >= 1) Link(slot, Items[slot]);
  }

  int32_t First(int32_t RecNo) const noexcept {
    const auto found = chains_.find(RecNo);
    return found == chains_.end() ? kNoSlot : found->second.First;
  }
  int32_t Next(int32_t Slot) const noexcept { return next_[static_cast<size_t>(Slot)]; }

  // Slot now holds RecNo (1 or more).
  void Link(int32_t Slot, int32_t RecNo) {
    // Slots appended after the index was built lie past the end of both vectors.
    if (static_cast<size_t>(Slot) >= next_.size()) {
      next_.resize(static_cast<size_t>(Slot) + 1);
      prior_.resize(static_cast<size_t>(Slot) + 1);
    }
    const auto [at, added] = chains_.try_emplace(RecNo, TChain{Slot, Slot});
    TChain& chain = at->second;
    // The slot goes after Before (kNoSlot: first of the chain).
    int32_t before = kNoSlot;
    // Slot must not be in the chain yet. In a chain 2, 5, 9, slot 12 goes behind Last at once,
    // slot 7 walks from 2 to 5, and slot 1 matches neither test and becomes the first. The walk
    // cannot run off the end, because Slot lies below Last there.
    if (!added && Slot > chain.Last) {
      before = chain.Last;
    } else if (!added && Slot > chain.First) {
      before = chain.First;
      while (next_[static_cast<size_t>(before)] < Slot) before = next_[static_cast<size_t>(before)];
    }
    // Read before the Joins overwrite the link. A slot put in front of an existing chain is
    // followed by the old First.
    const int32_t after = before != kNoSlot ? next_[static_cast<size_t>(before)] : added ? kNoSlot : chain.First;
    Join(before, Slot);
    Join(Slot, after);
    if (before == kNoSlot) chain.First = Slot;
    if (after == kNoSlot) chain.Last = Slot;
  }

  // Slot no longer holds RecNo.
  void Unlink(int32_t Slot, int32_t RecNo) noexcept {
    const auto found = chains_.find(RecNo);
    if (found == chains_.end()) return;
    TChain& chain = found->second;
    // Slot must stand in RecNo's chain; its neighbours are taken without a check.
    const int32_t before = prior_[static_cast<size_t>(Slot)];
    const int32_t after = next_[static_cast<size_t>(Slot)];
    if (before == kNoSlot) chain.First = after;
    if (after == kNoSlot) chain.Last = before;
    Join(before, after);
    // Removing the only slot leaves First at kNoSlot. The number then goes from the map, so that a
    // later Link starts a fresh chain.
    if (chain.First == kNoSlot) chains_.erase(found);
  }

  // No slot holds RecNo any more.
  void Forget(int32_t RecNo) noexcept { chains_.erase(RecNo); }

  // The slots of From hold To now.
  void Rename(int32_t From, int32_t To) {
    const auto found = chains_.find(From);
    if (found == chains_.end()) return;
    // A copy, since the erase invalidates found.
    const TChain moved = found->second;
    chains_.erase(found);
    // A number without slots takes the chain over whole: the links join slots and do not depend on
    // the number.
    const auto [at, added] = chains_.try_emplace(To, moved);
    if (added) return;
    // Both numbers had slots: From's join To's one by one, in order.
    for (int32_t slot = moved.First, after = kNoSlot; slot != kNoSlot; slot = after) {
      // Read first, because Link overwrites this slot's links.
      after = next_[static_cast<size_t>(slot)];
      Link(slot, To);
    }
  }

private:
  // The lowest and the highest slot that hold the number.
  struct TChain {
    int32_t First;
    int32_t Last;
  };

  // Either side may be kNoSlot; the other then records that the chain ends there.
  void Join(int32_t Before, int32_t After) noexcept {
    if (Before != kNoSlot) next_[static_cast<size_t>(Before)] = After;
    if (After != kNoSlot) prior_[static_cast<size_t>(After)] = Before;
  }

  std::unordered_map<int32_t, TChain> chains_;
  // Both are indexed by slot. Entries of slots in no chain are stale, and Link sets them anew.
  std::vector<int32_t> next_;
  std::vector<int32_t> prior_;
};

// For 0 or less nothing is allocated, as capacity_ is 0 already; the first Add then grows the
// list.
TNvxBookmarkList::TNvxBookmarkList(int32_t Capacity) { SetCapacity(Capacity); }

// Defined here because deleting index_ needs the complete TSlotIndex.
TNvxBookmarkList::~TNvxBookmarkList() = default;

// ---- the index

TNvxBookmarkList::TSlotIndex* TNvxBookmarkList::Index() const noexcept {
  // A list of 100 slots gets its index after 3200 scanned slots. The current Top counts, so the
  // threshold rises while the list grows.
  if (!index_ && top_ >= kIndexedTop && scannedSinceDrop_ >= kScansBeforeIndex * top_) {
    try {
      index_ = std::make_unique<TSlotIndex>(items_.get(), top_);
    } catch (const std::bad_alloc&) {
      scannedSinceDrop_ = 0; // scanning goes on; tried again after as many scans
    }
  }
  return index_.get();
}

void TNvxBookmarkList::DropIndex() const noexcept {
  index_.reset();
  scannedSinceDrop_ = 0;
}

void TNvxBookmarkList::IndexSlot(int32_t Slot, int32_t Old, int32_t New) const noexcept {
  if (!index_ || Old == New) return;
  // Old must be the number the slot is chained under. Values below 1 are in no chain, so a change
  // from 0 to 7 only links and one from 7 to 0 only unlinks.
  if (Old >= 1) index_->Unlink(Slot, Old);
  try {
    if (New >= 1) index_->Link(Slot, New);
  } catch (const std::bad_alloc&) {
    // The slot would be missing from its chain and lookups would pass over it, so the whole index
    // goes.
    DropIndex();
  }
}

// Only trailing slots go: 5 0 7 0 0 becomes 5 0 7, with Top 3. The index needs no update, since
// slots below 1 are in no chain.
void TNvxBookmarkList::TrimTop() noexcept {
  while (top_ > 0 && items_[top_ - 1] < 1) --top_;
}

// ---- capacity

void TNvxBookmarkList::SetCapacity(int32_t N) {
  if (capacity_ >= N) return;
  Reallocate(capacity_ == 0 ? kFirstCapacity : N);
}

void TNvxBookmarkList::Grow() {
  if (capacity_ == 0) {
    SetCapacity(kFirstCapacity);
    return;
  }
  if (capacity_ == kMaxCapacity) throw platform::EOutOfMemory();
  // From 2^30 slots on doubling would overflow, so the capacity jumps to the maximum.
  SetCapacity(capacity_ > kMaxCapacity / 2 ? kMaxCapacity : 2 * capacity_);
}

void TNvxBookmarkList::Reallocate(int32_t NewCapacity) {
  ThvMemory::Realloc(items_, static_cast<size_t>(NewCapacity) * sizeof(int32_t)); // keeps the block on failure
  capacity_ = NewCapacity;
}

// ---- adding and removing

void TNvxBookmarkList::AddGrowingOrIndexed(int32_t RecNo) {
  // Growing comes first because it can throw, and nothing has changed by then.
  if (top_ == capacity_) Grow();
  IndexSlot(top_, 0, RecNo);
  items_[top_++] = RecNo;
  ++liveCount_;
}

void TNvxBookmarkList::Insert(int32_t Index, int32_t RecNo) {
  if (Index < 0 || Index > top_) throw platform::EListError(Index);
  if (top_ == capacity_) Grow();
  // All slots from Index up change position, so their links would no longer fit.
  DropIndex();
  int32_t* at = items_.get() + Index;
  std::memmove(at + 1, at, static_cast<size_t>(top_ - Index) * sizeof(int32_t));
  items_[Index] = RecNo;
  ++top_;
  ++liveCount_;
}

void TNvxBookmarkList::Delete(int32_t Index) noexcept {
  if (Index < 0 || Index >= top_ || items_[Index] < 1) return;
  IndexSlot(Index, items_[Index], 0);
  items_[Index] = 0;
  --liveCount_;
  TrimTop();
}

void TNvxBookmarkList::SetItem(int32_t Index, int32_t Value) {
  CheckSlot(Index);
  IndexSlot(Index, items_[Index], Value);
  items_[Index] = Value;
}

void TNvxBookmarkList::Remove(int32_t RecNo) noexcept {
  if (const int32_t index = IndexOf(RecNo); index >= 0) Delete(index);
}

void TNvxBookmarkList::Toggle(int32_t RecNo) {
  if (const int32_t index = IndexOf(RecNo); index >= 0)
    Delete(index);
  else
    Add(RecNo);
}

void TNvxBookmarkList::Pack() noexcept {
  if (top_ == liveCount_) return;
  DropIndex();
  int32_t* begin = items_.get();
  top_ = static_cast<int32_t>(std::remove_if(begin, begin + top_, [](int32_t v) { return v < 1; }) - begin);
}

void TNvxBookmarkList::DropRepeats(int32_t MaxRecNo) {
  // One element more than MaxRecNo, so that a record number serves directly as the index.
  std::vector<bool> seen(static_cast<size_t>(std::max(MaxRecNo, 0)) + 1);
  // Delete moves no slot, so the walk can go on; it may lower top_, which the condition reads
  // afresh. With MaxRecNo 9, the slots 4 7 4 become 4 7.
  for (int32_t slot = 0; slot < top_; ++slot) {
    const int32_t record = items_[slot];
    if (record < 1 || record > MaxRecNo) continue;
    if (seen[static_cast<size_t>(record)])
      Delete(slot);
    else
      seen[static_cast<size_t>(record)] = true;
  }
}

void TNvxBookmarkList::RecordMoved(int32_t Deleted, int32_t Moved) {
  if (Deleted < 1) return;
  // With Deleted 3 and Moved 8, the slots 3 8 3 8 become 0 3 0 3 and two live entries remain.
  const bool renumbers = Moved >= 1 && Moved != Deleted;
  if (TSlotIndex* index = Index(); index != nullptr) {
    for (int32_t slot = index->First(Deleted); slot != kNoSlot; slot = index->Next(slot)) {
      items_[slot] = 0;
      --liveCount_;
    }
    // With Deleted gone from the index, Rename can hand over Moved's chain whole instead of
    // merging slot by slot.
    index->Forget(Deleted);
    if (renumbers) {
      // The slots are rewritten before the index, so if Rename fails the list is already right and
      // only the index is lost.
      for (int32_t slot = index->First(Moved); slot != kNoSlot; slot = index->Next(slot)) items_[slot] = Deleted;
      try {
        index->Rename(Moved, Deleted);
      } catch (const std::bad_alloc&) {
        DropIndex();
      }
    }
  } else {
    // Each slot is tested once, so an entry just renumbered to Deleted is not deleted in turn.
    for (int32_t slot = 0; slot < top_; ++slot) {
      if (items_[slot] == Deleted) {
        items_[slot] = 0;
        --liveCount_;
      } else if (renumbers && items_[slot] == Moved) {
        items_[slot] = Deleted;
      }
    }
    // The pass counts like a lookup, so that repeated renumbering earns an index too.
    scannedSinceDrop_ += top_;
  }
  TrimTop();
}

// ---- finding

int32_t TNvxBookmarkList::IndexOf(int32_t RecNo) const noexcept {
  if (RecNo <= 0) return -1;
  // kNoSlot is -1, so an absent number gives the same result as the scan.
  if (const TSlotIndex* index = Index(); index != nullptr) return index->First(RecNo);
  const int32_t* begin = items_.get();
  const int32_t* found = std::find(begin, begin + top_, RecNo);
  // Counts the slots looked at: a hit in slot 4 adds 5.
  scannedSinceDrop_ += found - begin + 1;
  return found == begin + top_ ? -1 : static_cast<int32_t>(found - begin);
}

// In 5 0 7 the rank of 7 is 1, while IndexOf gives 2. This walk neither uses the index nor counts
// towards building it.
int32_t TNvxBookmarkList::RankOf(int32_t RecNo) const noexcept {
  int32_t rank = 0;
  for (int32_t i = 0; i < top_; ++i) {
    const int32_t v = items_[i];
    if (v < 1) continue;
    if (v == RecNo) return rank;
    ++rank;
  }
  return -1;
}

// Tests for 0 only, so a negative raw value counts as an entry here, though RankOf and CopyLiveTo
// pass over it.
int32_t TNvxBookmarkList::FirstIndex() const noexcept {
  for (int32_t i = 0; i < top_; ++i)
    if (items_[i] != 0) return i;
  return -1;
}

int32_t TNvxBookmarkList::LastIndex() const noexcept {
  for (int32_t i = top_ - 1; i >= 0; --i)
    if (items_[i] != 0) return i;
  return -1;
}

int32_t TNvxBookmarkList::NextIndex(int32_t Index) const noexcept {
  if (Index < 0 || Index >= top_) return -1;
  for (int32_t i = Index + 1; i < top_; ++i)
    if (items_[i] != 0) return i;
  return -1;
}

int32_t TNvxBookmarkList::PriorIndex(int32_t Index) const noexcept {
  if (Index < 0 || Index >= top_) return -1;
  for (int32_t i = Index - 1; i >= 0; --i)
    if (items_[i] != 0) return i;
  return -1;
}

// ---- whole lists

void TNvxBookmarkList::Assign(const TNvxBookmarkList& Other) {
  // Clear would empty the source as well, so a list assigned to itself is packed in place.
  if (&Other == this) {
    // The live entries of this list, in order, and nothing else.
    Pack();
    liveCount_ = top_;
    return;
  }
  Clear();
  for (int32_t i = 0; i < Other.top_; ++i)
    if (Other.items_[i] >= 1) Add(Other.items_[i]);
}

void TNvxBookmarkList::AssignBits(const TNvxBitArray& Bits) {
  Clear();
  const uint8_t* data = Bits.Data();
  const int32_t bitCount = Bits.BitCount();
  for (int32_t byte = 0; byte < Bits.ByteCount(); ++byte) {
    // Skips eight clear bits at once. A byte 1 of 0x05 has bits 8 and 10 set and adds records 9
    // and 11; the bitCount test leaves out spare bits of the last byte.
    if (data[byte] == 0) continue;
    for (int32_t bit = byte * 8; bit < byte * 8 + 8 && bit < bitCount; ++bit)
      if (Bits.Contains(bit)) Add(bit + 1);
  }
}

void TNvxBookmarkList::Sort() noexcept {
  // Sorting moves entries between slots, which makes the chains useless: 7 0 5 becomes 0 5 7.
  DropIndex();
  std::sort(items_.get(), items_.get() + top_);
}

int32_t TNvxBookmarkList::CopyLiveTo(std::span<int32_t> Buffer) const {
  // Counted from the slots, because SetItem does not keep liveCount_ up and the check must hold
  // for the number of entries copy_if will write.
  const int32_t live = static_cast<int32_t>(
      std::count_if(items_.get(), items_.get() + top_, [](int32_t v) { return v >= 1; }));
  hvPrecondition(static_cast<size_t>(live) <= Buffer.size(), "Buffer too small for the record numbers of a list");
  std::copy_if(items_.get(), items_.get() + top_, Buffer.begin(), [](int32_t v) { return v >= 1; });
  return live;
}
