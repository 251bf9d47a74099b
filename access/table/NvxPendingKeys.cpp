/*
 * Collects index changes slot by slot and hands them over in one go. Remove and Move reach the
 * slot's list through Group and append the key there. An index from a record's current number to
 * its pending move lets a later change of that record amend the move instead of adding a second
 * one. Take moves the lists out, resets the rest, sorts the lists and squeezes out moves whose
 * record was deleted. A list holds keys of one length; a key of another length only sets a flag
 * that the taker must check.
 */
#include "access/table/NvxPendingKeys.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvMemory.h"

namespace {

int32_t RecordNoOf(std::span<const uint8_t> Key) { return ThvMemory::ReadInteger(Key.data(), 0); }

} // namespace

TNvxPendingKeys::TChange TNvxPendingKeys::TChangeList::operator[](size_t At) const noexcept {
  // A block holds 4096 numbers: change 5000 lies in block 1 at place 904.
  const int32_t newRecordNo =
      removal_ ? 0 : numberBlocks_[At >> kNumberBlockBits][At & ((size_t{1} << kNumberBlockBits) - 1)];
  return {KeyAt(At), static_cast<uint32_t>(length_), newRecordNo, slot_};
}

uint8_t* TNvxPendingKeys::TChangeList::Add(size_t Length, int32_t NewRecordNo) {
  if (size_ == 0 && keyBlocks_.empty()) {
    length_ = Length;
    // Keys of 20 bytes go 3276 to a block; a key longer than a block's 65536 bytes gets a block of
    // its own.
    keysPerBlock_ = std::max<size_t>(1, kKeyBlockBytes / std::max<size_t>(1, Length));
  }
  if (Length != length_) {
    mismatched_ = true;
    return nullptr;
  }
  if (size_ / keysPerBlock_ == keyBlocks_.size())
    keyBlocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(keysPerBlock_ * length_));
  if (!removal_) {
    if ((size_ >> kNumberBlockBits) == numberBlocks_.size())
      numberBlocks_.push_back(std::make_unique_for_overwrite<int32_t[]>(size_t{1} << kNumberBlockBits));
    numberBlocks_[size_ >> kNumberBlockBits][size_ & ((size_t{1} << kNumberBlockBits) - 1)] = NewRecordNo;
  }
  return KeyAt(size_++);
}

int32_t& TNvxPendingKeys::TChangeList::NewRecordNo(size_t At) noexcept {
  return numberBlocks_[At >> kNumberBlockBits][At & ((size_t{1} << kNumberBlockBits) - 1)];
}

void TNvxPendingKeys::TChangeList::DropDropped() noexcept {
  if (removal_) return;
  size_t kept = 0;
  for (size_t at = 0; at < size_; ++at) {
    const int32_t to = NewRecordNo(at);
    if (to == 0) continue;
    // Kept changes slide down over the dropped ones in their old order; a change already in its
    // place is not copied.
    if (kept != at) {
      std::memcpy(KeyAt(kept), KeyAt(at), length_);
      NewRecordNo(kept) = to;
    }
    ++kept;
  }
  size_ = kept;
}

uint32_t TNvxPendingKeys::TMoveIndex::Get(int32_t RecordNo) const noexcept {
  if (RecordNo < 1) return 0;
  const size_t chunk = static_cast<size_t>(RecordNo) >> kChunkBits;
  if (chunk >= chunks_.size() || chunks_[chunk] == nullptr) return 0;
  return chunks_[chunk][static_cast<size_t>(RecordNo) & ((size_t{1} << kChunkBits) - 1)];
}

void TNvxPendingKeys::TMoveIndex::Set(int32_t RecordNo, uint32_t Value) {
  if (RecordNo < 1) return; // never a gap's number
  const size_t chunk = static_cast<size_t>(RecordNo) >> kChunkBits;
  if (chunk >= chunks_.size()) {
    if (Value == 0) return;
    chunks_.resize(chunk + 1);
  }
  if (chunks_[chunk] == nullptr) {
    if (Value == 0) return;
    // This form of make_unique zeroes the chunk, and Get relies on it: 0 means no move. Record
    // 2500 lies in chunk 2 at place 452.
    chunks_[chunk] = std::make_unique<uint32_t[]>(size_t{1} << kChunkBits);
  }
  chunks_[chunk][static_cast<size_t>(RecordNo) & ((size_t{1} << kChunkBits) - 1)] = Value;
}

TNvxPendingKeys::TChangeList& TNvxPendingKeys::Group(uint8_t Slot, bool Removal) {
  uint16_t& at = groupOf_[Removal ? 0 : 1][Slot];
  if (at == 0) {
    // Growing groups_ can move the lists, so a reference from an earlier call may dangle after
    // this one. The key blocks themselves stay where they are.
    groups_.emplace_back(Slot, Removal);
    at = static_cast<uint16_t>(groups_.size());
  }
  return groups_[at - 1u];
}

void TNvxPendingKeys::Remove(uint8_t Slot, std::span<const uint8_t> Key) {
  const int32_t recordNo = RecordNoOf(Key);
  if (Slot < moves_.size())
    if (const uint32_t moved = moves_[Slot].Get(recordNo); moved != 0) {
      // The record came here by a move still pending: its entry lies where
      // it was and goes from there.
      TChangeList& moves = Group(Slot, false);
      // Copied now, and the move list is looked up again below, because Group for the removals may
      // add a list and invalidate this reference. The count stays: a removal replaces the move.
      const size_t length = moves.length_;
      moves.NewRecordNo(moved - 1) = 0;
      moves_[Slot].Set(recordNo, 0);
      TChangeList& removals = Group(Slot, true);
      if (uint8_t* key = removals.Add(length, 0)) std::memcpy(key, Group(Slot, false).KeyAt(moved - 1), length);
      return;
    }
  if (uint8_t* key = Group(Slot, true).Add(Key.size(), 0)) std::memcpy(key, Key.data(), Key.size());
  ++count_;
}

void TNvxPendingKeys::Move(uint8_t Slot, std::span<const uint8_t> Key, int32_t To) {
  if (Slot >= moves_.size()) moves_.resize(size_t{Slot} + 1);
  TMoveIndex& moves = moves_[Slot];
  TChangeList& group = Group(Slot, false);
  const int32_t from = RecordNoOf(Key);
  // If record 10 moved to 4 and 4 now moves to 2, the stored key still names 10, the new number
  // becomes 2, and the change is found under 2 instead of 4.
  if (const uint32_t moved = moves.Get(from); moved != 0) {
    group.NewRecordNo(moved - 1) = To;
    moves.Set(from, 0);
    moves.Set(To, moved);
    return;
  }
  ++count_;
  uint8_t* key = group.Add(Key.size(), To);
  if (key == nullptr) return; // the run's end rebuilds the indexes
  std::memcpy(key, Key.data(), Key.size());
  // The size after Add is the change's place plus 1, which keeps 0 free for none.
  moves.Set(To, static_cast<uint32_t>(group.size()));
}

TNvxPendingKeys::TChanges TNvxPendingKeys::Take() {
  TChanges taken;
  taken.Groups = std::move(groups_);
  Clear();
  // The removals first, then the moves; each kind by slot.
  std::sort(taken.Groups.begin(), taken.Groups.end(), [](const TChangeList& A, const TChangeList& B) {
    return A.Removal() != B.Removal() ? A.Removal() : A.Slot() < B.Slot();
  });
  for (TChangeList& group : taken.Groups) group.DropDropped();
  // An emptied list with the mismatch flag is kept, or the taker would not learn that a change was
  // lost.
  std::erase_if(taken.Groups, [](const TChangeList& Group) { return Group.empty() && !Group.Mismatched(); });
  return taken;
}

void TNvxPendingKeys::Clear() noexcept {
  // The places refer to groups_, so both must be reset together; a stale place would index a list
  // that is gone.
  for (auto& kind : groupOf_) kind.fill(0);
  groups_.clear();
  moves_.clear();
  count_ = 0;
}
