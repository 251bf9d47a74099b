/*
 * Keeps pending tile writes in a map ordered by tile number, each entry naming a slot of pooled
 * memory or kNoSlot for a tile of zeros. Put and MarkFresh fill the map, ReadInto answers reads
 * from it, and Write walks it in order, hands runs of neighbours to the callback and forgets each
 * run once it was written. Slots move between Held and the heap FreeSlots and must never be in
 * both, or two tiles would share the same bytes.
 */
#include "foundation/hvCompoundFileWrites.h"

#include <algorithm>
#include <cstring>
#include <functional>

uint8_t* ThvCompoundTileWrites::SlotBytes(int32_t Slot) const noexcept {
  const auto tileSize = static_cast<size_t>(TileSize);
  // Slot 37 is the sixth tile of block 1: 37 / 32 = 1 and 37 % 32 = 5. Blocks holds pointers, so
  // its growth moves no tile bytes.
  return Blocks[static_cast<size_t>(Slot / kCompoundRunTiles)].get() +
         static_cast<size_t>(Slot % kCompoundRunTiles) * tileSize;
}

int32_t ThvCompoundTileWrites::TakeSlot() {
  if (FreeSlots.empty()) {
    // Not cleared: Put fills a slot whole.
    Blocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kCompoundRunTiles) *
                                                                static_cast<size_t>(TileSize)));
    const auto first = static_cast<int32_t>(Blocks.size() - 1) * kCompoundRunTiles;
    // Room for every slot is made here so that FreeSlot never allocates; Clear is noexcept and
    // relies on that.
    FreeSlots.reserve(Blocks.size() * kCompoundRunTiles);
    for (int32_t slot = first; slot < first + kCompoundRunTiles; ++slot) FreeSlot(slot);
  }
  // With std::greater the smallest slot number is at the heap's front; pop_heap moves it to the
  // back, where it can be taken off.
  std::pop_heap(FreeSlots.begin(), FreeSlots.end(), std::greater<>());
  const int32_t slot = FreeSlots.back();
  FreeSlots.pop_back();
  return slot;
}

void ThvCompoundTileWrites::FreeSlot(int32_t Slot) {
  // Within the reserve: every slot of every block fits.
  FreeSlots.push_back(Slot);
  std::push_heap(FreeSlots.begin(), FreeSlots.end(), std::greater<>());
}

ThvCompoundTileWrites::THeld::iterator ThvCompoundTileWrites::Forget(THeld::iterator First, THeld::iterator Last) {
  for (auto it = First; it != Last; ++it)
    if (it->second != kNoSlot) FreeSlot(it->second);
  return Held.erase(First, Last);
}

void ThvCompoundTileWrites::Put(int32_t Tile, const uint8_t* Data) {
  const auto [it, added] = Held.try_emplace(Tile, kNoSlot);
  if (it->second == kNoSlot) {
    try {
      it->second = TakeSlot();
    } catch (...) {
      // An entry left behind with kNoSlot would read as zeros instead of the container's bytes. A
      // tile that was fresh before the call stays fresh.
      if (added) Held.erase(it);
      throw;
    }
  }
  std::memcpy(SlotBytes(it->second), Data, static_cast<size_t>(TileSize));
}

void ThvCompoundTileWrites::MarkFresh(int32_t Tile) {
  int32_t& slot = Held.try_emplace(Tile, kNoSlot).first->second;
  if (slot != kNoSlot) FreeSlot(slot);
  slot = kNoSlot;
}

void ThvCompoundTileWrites::Drop(int32_t Tile) {
  const auto it = Held.find(Tile);
  if (it != Held.end()) Forget(it, std::next(it));
}

void ThvCompoundTileWrites::Clear() noexcept { Forget(Held.begin(), Held.end()); }

bool ThvCompoundTileWrites::HoldsAny(int32_t First, int32_t Count) const {
  // For First 10 and Count 4 this finds the lowest held tile from 10 on; the range holds one when
  // that tile is below 14.
  const auto it = Held.lower_bound(First);
  return it != Held.end() && it->first < First + Count;
}

bool ThvCompoundTileWrites::ReadInto(int32_t Tile, uint8_t* Data) const {
  const auto it = Held.find(Tile);
  if (it == Held.end()) return false;
  if (it->second != kNoSlot)
    std::memcpy(Data, SlotBytes(it->second), static_cast<size_t>(TileSize));
  else
    std::memset(Data, 0, static_cast<size_t>(TileSize));
  return true;
}

std::vector<int32_t> ThvCompoundTileWrites::FreshBelow(int32_t End) const {
  std::vector<int32_t> tiles;
  for (auto it = Held.begin(); it != Held.end() && it->first < End; ++it)
    if (it->second == kNoSlot) tiles.push_back(it->first);
  return tiles;
}

bool ThvCompoundTileWrites::Write(int32_t FreshEnd, const TWriter& Writer) {
  const auto tileSize = static_cast<size_t>(TileSize);
  if (Zeros.empty()) Zeros.resize(tileSize, 0);
  // With FreshEnd 100 a fresh tile 99 is written and a fresh tile 100 is skipped and stays held; a
  // tile with bytes is written wherever it lies.
  const auto written = [FreshEnd](const auto& entry) { return entry.second != kNoSlot || entry.first < FreshEnd; };
  const auto bytesOf = [this](int32_t slot) { return slot != kNoSlot ? SlotBytes(slot) : Zeros.data(); };
  auto it = Held.begin();
  while (it != Held.end()) {
    if (!written(*it)) {
      ++it;
      continue;
    }
    // The run: neighbouring tiles to write from it on, up to the limit; it
    // needs no copy while their slots follow each other in one block.
    auto last = it;
    int32_t count = 1;
    bool adjacent = it->second != kNoSlot;
    for (auto next = std::next(it); next != Held.end() && next->first == last->first + 1 && written(*next) &&
                                    count < kCompoundRunTiles;
         ++next, ++count) {
      // Slots 31 and 32 have neighbouring numbers but lie in blocks 0 and 1, so a slot divisible
      // by 32 ends the adjacency. A fresh tile ends it too, as no slot is followed by kNoSlot.
      adjacent = adjacent && next->second == last->second + 1 && next->second % kCompoundRunTiles != 0;
      last = next;
    }
    const uint8_t* data;
    if (count == 1 || adjacent) {
      data = bytesOf(it->second);
    } else {
      Run.resize(static_cast<size_t>(count) * tileSize);
      size_t offset = 0;
      for (auto tile = it;; ++tile, offset += tileSize) {
        std::memcpy(Run.data() + offset, bytesOf(tile->second), tileSize);
        if (tile == last) break;
      }
      data = Run.data();
    }
    if (!Writer(it->first, count, data)) return false;
    // Only now may the slots be reused: Writer may have been reading straight from them.
    it = Forget(it, std::next(last));
  }
  return true;
}
