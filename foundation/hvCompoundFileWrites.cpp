#include "foundation/hvCompoundFileWrites.h"

#include <cstring>

ThvCompoundTileWrites::TTileBytes ThvCompoundTileWrites::TakeBytes() {
  if (Spare.empty()) return std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(TileSize));
  TTileBytes bytes = std::move(Spare.back());
  Spare.pop_back();
  return bytes;
}

ThvCompoundTileWrites::THeld::iterator ThvCompoundTileWrites::Forget(THeld::iterator First, THeld::iterator Last) {
  for (auto it = First; it != Last; ++it)
    if (it->second) Spare.push_back(std::move(it->second));
  return Held.erase(First, Last);
}

void ThvCompoundTileWrites::Put(int32_t Tile, const uint8_t* Data) {
  TTileBytes& bytes = Held[Tile];
  if (!bytes) bytes = TakeBytes();
  std::memcpy(bytes.get(), Data, static_cast<size_t>(TileSize));
}

void ThvCompoundTileWrites::MarkFresh(int32_t Tile) {
  TTileBytes& bytes = Held[Tile];
  if (bytes) Spare.push_back(std::move(bytes));
}

void ThvCompoundTileWrites::Drop(int32_t Tile) {
  const auto it = Held.find(Tile);
  if (it != Held.end()) Forget(it, std::next(it));
}

void ThvCompoundTileWrites::Clear() noexcept {
  for (auto& [tile, bytes] : Held)
    if (bytes && Spare.size() < Spare.capacity()) Spare.push_back(std::move(bytes));
  Held.clear();
}

bool ThvCompoundTileWrites::HoldsAny(int32_t First, int32_t Count) const {
  const auto it = Held.lower_bound(First);
  return it != Held.end() && it->first < First + Count;
}

bool ThvCompoundTileWrites::ReadInto(int32_t Tile, uint8_t* Data) const {
  const auto it = Held.find(Tile);
  if (it == Held.end()) return false;
  if (it->second)
    std::memcpy(Data, it->second.get(), static_cast<size_t>(TileSize));
  else
    std::memset(Data, 0, static_cast<size_t>(TileSize));
  return true;
}

std::vector<int32_t> ThvCompoundTileWrites::FreshBelow(int32_t End) const {
  std::vector<int32_t> tiles;
  for (auto it = Held.begin(); it != Held.end() && it->first < End; ++it)
    if (!it->second) tiles.push_back(it->first);
  return tiles;
}

bool ThvCompoundTileWrites::Write(int32_t FreshEnd, const TWriter& Writer) {
  const auto tileSize = static_cast<size_t>(TileSize);
  if (Zeros.empty()) Zeros.resize(tileSize, 0);
  const auto written = [FreshEnd](const auto& entry) { return entry.second || entry.first < FreshEnd; };
  auto it = Held.begin();
  while (it != Held.end()) {
    if (!written(*it)) {
      ++it;
      continue;
    }
    // The run: neighbouring tiles to write from it on, up to the limit.
    auto last = it;
    int32_t count = 1;
    for (auto next = std::next(it); next != Held.end() && next->first == last->first + 1 && written(*next) &&
                                    count < kCompoundRunTiles;
         ++next, ++count)
      last = next;
    const uint8_t* data;
    if (count == 1) {
      data = it->second ? it->second.get() : Zeros.data();
    } else {
      Run.resize(static_cast<size_t>(count) * tileSize);
      size_t offset = 0;
      for (auto tile = it;; ++tile, offset += tileSize) {
        std::memcpy(Run.data() + offset, tile->second ? tile->second.get() : Zeros.data(), tileSize);
        if (tile == last) break;
      }
      data = Run.data();
    }
    if (!Writer(it->first, count, data)) return false;
    it = Forget(it, std::next(last));
  }
  return true;
}
