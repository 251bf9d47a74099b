#include "access/table/NvxPendingKeys.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvMemory.h"

namespace {

int32_t RecordNoOf(std::span<const uint8_t> Key) { return ThvMemory::ReadInteger(Key.data(), 0); }

} // namespace

void TNvxPendingKeys::Add(uint8_t Slot, std::span<const uint8_t> Key, int32_t NewRecordNo) {
  std::vector<std::unique_ptr<uint8_t[]>>& blocks = pending_.KeyBlocks;
  const size_t blockBytes = std::max(kKeyBlockBytes, Key.size());
  if (blocks.empty() || pending_.LastBlockUsed + Key.size() > blockBytes) {
    blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(blockBytes));
    pending_.LastBlockUsed = 0;
  }
  if (pending_.List.empty()) pending_.List.reserve(kFirstListCapacity);
  uint8_t* key = blocks.back().get() + pending_.LastBlockUsed;
  std::memcpy(key, Key.data(), Key.size());
  pending_.LastBlockUsed += Key.size();
  pending_.List.push_back({key, static_cast<uint32_t>(Key.size()), NewRecordNo, Slot});
}

void TNvxPendingKeys::Remove(uint8_t Slot, std::span<const uint8_t> Key) {
  const int32_t recordNo = RecordNoOf(Key);
  if (const auto moved = moves_.find(Place(Slot, recordNo)); moved != moves_.end()) {
    // The record came here by a move still pending: its entry lies where it
    // was and goes from there.
    pending_.List[moved->second].NewRecordNo = 0;
    moves_.erase(moved);
    return;
  }
  Add(Slot, Key, 0);
}

void TNvxPendingKeys::Move(uint8_t Slot, std::span<const uint8_t> Key, int32_t To) {
  if (const auto moved = moves_.find(Place(Slot, RecordNoOf(Key))); moved != moves_.end()) {
    const size_t change = moved->second;
    pending_.List[change].NewRecordNo = To;
    moves_.erase(moved);
    moves_[Place(Slot, To)] = change;
    return;
  }
  moves_[Place(Slot, To)] = pending_.List.size();
  Add(Slot, Key, To);
}

TNvxPendingKeys::TChanges TNvxPendingKeys::Take() {
  TChanges taken = std::move(pending_);
  Clear();
  // Grouped by a count of each group (removals, then moves; by slot), each
  // keeping the order its changes came in; the table puts a group's keys in
  // its index's order.
  const auto groupOf = [](const TChange& Change) { return (Change.NewRecordNo == 0 ? 0u : 256u) + Change.Slot; };
  std::vector<size_t> starts(513, 0);
  for (const TChange& change : taken.List) ++starts[groupOf(change) + 1];
  for (size_t group = 1; group < starts.size(); ++group) starts[group] += starts[group - 1];
  std::vector<TChange> grouped(taken.List.size());
  for (const TChange& change : taken.List) grouped[starts[groupOf(change)]++] = change;
  taken.List.swap(grouped);
  return taken;
}

void TNvxPendingKeys::Clear() noexcept {
  pending_.List.clear();
  pending_.KeyBlocks.clear();
  pending_.LastBlockUsed = 0;
  moves_.clear();
}
