#include "foundation/hvCompoundFileWrites.h"

#include <cstring>

void ThvCompoundTileWrites::Put(int32_t Tile, const uint8_t* Data) {
  std::unique_ptr<uint8_t[]>& bytes = Held[Tile];
  if (!bytes) bytes = std::make_unique<uint8_t[]>(static_cast<size_t>(TileSize));
  std::memcpy(bytes.get(), Data, static_cast<size_t>(TileSize));
}

void ThvCompoundTileWrites::MarkFresh(int32_t Tile) { Held[Tile].reset(); }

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
    it = Held.erase(it, std::next(last));
  }
  return true;
}
