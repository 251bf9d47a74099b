#include "foundation/hvCompoundFileMoves.h"

#include <algorithm>

#include "platform/Invariant.h"

void ThvCompoundTileMoves::Moved(int32_t Old, int32_t New, bool CopyPending) {
  // A tile moves once in a transaction: the tile that took its place was
  // taken in it and is saved, not moved, when overwritten.
  NVX_INVARIANT(!Pending.contains(Old));
  Replaced.push_back(Old);
  if (CopyPending) Pending[New] = Old;
}

int32_t ThvCompoundTileMoves::SourceOf(int32_t Tile) const {
  if (Pending.empty()) return Tile;
  const auto found = Pending.find(Tile);
  return found == Pending.end() ? Tile : found->second;
}

bool ThvCompoundTileMoves::PendingIn(int32_t First, int32_t Count) const {
  if (Pending.empty()) return false;
  for (int32_t tile = First; tile < First + Count; ++tile)
    if (Pending.contains(tile)) return true;
  return false;
}

std::vector<std::pair<int32_t, int32_t>> ThvCompoundTileMoves::TakePending() {
  std::vector<std::pair<int32_t, int32_t>> pending(Pending.begin(), Pending.end());
  std::sort(pending.begin(), pending.end());
  Pending.clear();
  return pending;
}

std::vector<int32_t> ThvCompoundTileMoves::TakeReplaced() {
  std::vector<int32_t> replaced = std::move(Replaced);
  Replaced.clear();
  return replaced;
}

void ThvCompoundTileMoves::Clear() noexcept {
  Pending.clear();
  Replaced.clear();
}
