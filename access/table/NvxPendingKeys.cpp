#include "access/table/NvxPendingKeys.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvMemory.h"

namespace {

int32_t RecordNoOf(std::span<const uint8_t> Key) { return ThvMemory::ReadInteger(Key.data(), 0); }

} // namespace

void TNvxPendingKeys::TChangeList::push_back(const TChange& Change) {
  if ((size_ >> kBlockBits) == blocks_.size())
    blocks_.push_back(std::make_unique_for_overwrite<TChange[]>(kBlockMask + 1));
  (*this)[size_++] = Change;
}

void TNvxPendingKeys::TChangeList::DropDropped() noexcept {
  size_t kept = 0;
  for (size_t at = 0; at < size_; ++at)
    if ((*this)[at].Key != nullptr) (*this)[kept++] = (*this)[at];
  size_ = kept;
  blocks_.resize((size_ + kBlockMask) >> kBlockBits);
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
    chunks_[chunk] = std::make_unique<uint32_t[]>(size_t{1} << kChunkBits);
  }
  chunks_[chunk][static_cast<size_t>(RecordNo) & ((size_t{1} << kChunkBits) - 1)] = Value;
}

TNvxPendingKeys::TChangeList& TNvxPendingKeys::Group(uint8_t Slot, bool Removal) {
  uint16_t& at = groupOf_[Removal ? 0 : 1][Slot];
  if (at == 0) {
    groups_.push_back(TGroup{Slot, Removal, {}});
    at = static_cast<uint16_t>(groups_.size());
  }
  return groups_[at - 1u].Changes;
}

const uint8_t* TNvxPendingKeys::StoreKey(std::span<const uint8_t> Key) {
  const size_t blockBytes = std::max(kKeyBlockBytes, Key.size());
  if (keyBlocks_.empty() || lastBlockUsed_ + Key.size() > blockBytes) {
    keyBlocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(blockBytes));
    lastBlockUsed_ = 0;
  }
  uint8_t* key = keyBlocks_.back().get() + lastBlockUsed_;
  std::memcpy(key, Key.data(), Key.size());
  lastBlockUsed_ += Key.size();
  return key;
}

void TNvxPendingKeys::Remove(uint8_t Slot, std::span<const uint8_t> Key) {
  const int32_t recordNo = RecordNoOf(Key);
  if (Slot < moves_.size())
    if (const uint32_t moved = moves_[Slot].Get(recordNo); moved != 0) {
      // The record came here by a move still pending: its entry lies where
      // it was and goes from there.
      TChange& change = Group(Slot, false)[moved - 1];
      const TChange removal{change.Key, change.Length, 0, Slot};
      change.Key = nullptr;
      moves_[Slot].Set(recordNo, 0);
      Group(Slot, true).push_back(removal);
      return;
    }
  Group(Slot, true).push_back({StoreKey(Key), static_cast<uint32_t>(Key.size()), 0, Slot});
  ++count_;
}

void TNvxPendingKeys::Move(uint8_t Slot, std::span<const uint8_t> Key, int32_t To) {
  if (Slot >= moves_.size()) moves_.resize(size_t{Slot} + 1);
  TMoveIndex& moves = moves_[Slot];
  TChangeList& group = Group(Slot, false);
  const int32_t from = RecordNoOf(Key);
  if (const uint32_t moved = moves.Get(from); moved != 0) {
    group[moved - 1].NewRecordNo = To;
    moves.Set(from, 0);
    moves.Set(To, moved);
    return;
  }
  group.push_back({StoreKey(Key), static_cast<uint32_t>(Key.size()), To, Slot});
  moves.Set(To, static_cast<uint32_t>(group.size()));
  ++count_;
}

TNvxPendingKeys::TChanges TNvxPendingKeys::Take() {
  TChanges taken;
  taken.KeyBlocks = std::move(keyBlocks_);
  taken.Groups = std::move(groups_);
  Clear();
  // The removals first, then the moves; each kind by slot.
  std::sort(taken.Groups.begin(), taken.Groups.end(), [](const TGroup& A, const TGroup& B) {
    return A.Removal != B.Removal ? A.Removal : A.Slot < B.Slot;
  });
  for (TGroup& group : taken.Groups)
    if (!group.Removal) group.Changes.DropDropped();
  std::erase_if(taken.Groups, [](const TGroup& Group) { return Group.Changes.empty(); });
  return taken;
}

void TNvxPendingKeys::Clear() noexcept {
  keyBlocks_.clear();
  lastBlockUsed_ = 0;
  for (auto& kind : groupOf_) kind.fill(0);
  groups_.clear();
  moves_.clear();
  count_ = 0;
}
