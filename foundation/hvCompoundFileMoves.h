#pragma once
// The tiles of files that a write transaction moved instead of overwriting
// them (doc/formats/container.md, "Moved tiles"). A tile of a file that held
// data when the transaction began is not overwritten: the file's chain takes
// a tile that needs no saving in its place, and the old tile stays as it was
// until the commit puts it on the free chain. So the rollback file saves no
// file tile, only the chain table and folder tiles that the moves change.
//
// A moved tile whose new bytes are not known yet (announced ahead of the
// writes) reads from its old tile until it is written whole; the commit
// copies what is left.

#include <cstdint>
#include <unordered_map>
#include <vector>

class ThvCompoundTileMoves {
public:
  // Tile New took Old's place in a chain; with CopyPending, New reads as Old
  // until New is written whole. Old is no tile that took another's place.
  void Moved(int32_t Old, int32_t New, bool CopyPending);
  // Tile's bytes are known in full now (or no longer matter).
  void Written(int32_t Tile) {
    if (!Pending.empty()) Pending.erase(Tile);
  }
  // The tile whose bytes Tile holds until it is written: Tile itself, or the
  // old tile it replaced.
  int32_t SourceOf(int32_t Tile) const;
  // True when a tile of First..First + Count - 1 still reads from another.
  bool PendingIn(int32_t First, int32_t Count) const;
  // The moves still pending (new tile, old tile), sorted by new tile; none
  // stays pending.
  std::vector<std::pair<int32_t, int32_t>> TakePending();
  // The tiles replaced so far; none stays listed.
  std::vector<int32_t> TakeReplaced();
  bool Empty() const noexcept { return Replaced.empty() && Pending.empty(); }
  // Forgets everything (a transaction ends or is rolled back).
  void Clear() noexcept;

private:
  std::unordered_map<int32_t, int32_t> Pending; // new tile -> old tile
  std::vector<int32_t> Replaced;
};
