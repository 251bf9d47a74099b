#pragma once
// The tile writes a container holds back until its commit (or until they are
// many): tiles whose new bytes are known, and fresh tiles that a file gained
// and that must read as zeros until the commit clears them. They go to the
// container file sorted by tile, neighbouring tiles in one write of at most
// kCompoundRunTiles tiles. Until then every read of such a tile is
// answered from here, so that no reader sees the bytes the tile held before.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The most neighbouring tiles that go to or come from the container file in
// one write or read.
inline constexpr int32_t kCompoundRunTiles = 32;

class ThvCompoundTileWrites {
public:
  // Writes Count tiles from First on, their bytes at Data; false on failure.
  using TWriter = std::function<bool(int32_t First, int32_t Count, const uint8_t* Data)>;

  explicit ThvCompoundTileWrites(int32_t TileSize) : TileSize(TileSize) {}

  // Holds Data (TileSize bytes, copied) as the tile's new bytes.
  void Put(int32_t Tile, const uint8_t* Data);
  // The tile is new to a file: it reads as zeros until written.
  void MarkFresh(int32_t Tile);
  // The tile went to the free chain: nothing of it needs writing.
  void Drop(int32_t Tile);
  // Forgets every held tile (at the end of a transaction).
  void Clear() noexcept;

  bool Empty() const noexcept { return Held.empty(); }
  size_t Count() const noexcept { return Held.size(); }
  // True when a tile of First..First + Count - 1 is held.
  bool HoldsAny(int32_t First, int32_t Count) const;
  // Copies a held tile's bytes (zeros for a fresh one) to Data: false when the
  // tile is not held.
  bool ReadInto(int32_t Tile, uint8_t* Data) const;
  // The fresh tiles below tile End.
  std::vector<int32_t> FreshBelow(int32_t End) const;

  // Writes every tile with new bytes, and the fresh tiles below tile
  // FreshEnd (the end of the container file: past it they read as zeros once
  // the file grows), through Writer in runs of neighbouring tiles, and
  // forgets them. Stops at the first failed write and returns false: what was
  // not written stays held.
  bool Write(int32_t FreshEnd, const TWriter& Writer);

private:
  static constexpr int32_t kNoSlot = -1; // a fresh tile (zeros)
  using THeld = std::map<int32_t, int32_t>; // tile -> slot

  // The tile memory: slots of TileSize bytes in blocks of kCompoundRunTiles,
  // kept across transactions (no more than were held at once: the container
  // writes them early at 256, so about 2 MB). Put takes the lowest free slot,
  // so that tiles put in the order of their numbers (a file written on) lie
  // one after another and a run of them goes to the file without a copy.
  uint8_t* SlotBytes(int32_t Slot) const noexcept;
  int32_t TakeSlot();
  void FreeSlot(int32_t Slot);
  // Forgets Held's entries from First up to Last, freeing their slots.
  THeld::iterator Forget(THeld::iterator First, THeld::iterator Last);

  int32_t TileSize;
  THeld Held;
  std::vector<std::unique_ptr<uint8_t[]>> Blocks;
  std::vector<int32_t> FreeSlots; // a min-heap
  std::vector<uint8_t> Run;       // the bytes of one run whose slots do not follow each other
  std::vector<uint8_t> Zeros;     // one tile of zeros
};
