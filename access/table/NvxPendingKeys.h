#pragma once
// The index changes that a run of deletions leaves for later: per index slot,
// the entries to remove and the entries whose record number changes (the
// table's last record moved into a gap). Taken at the run's end, they come in
// groups (the removals, then the moves, of each slot), which the table puts
// in each index's order, so that each index page is met once for the whole
// run instead of once per deletion.
//
// An entry's key carries its record number in bytes 0 to 3; a change always
// names the entry as the index holds it now. A record that moves twice (into
// a gap, later on to another) keeps one change; a moved record that is
// deleted later has its entry removed where it still lies.
//
// Usage:
//   pending.Move(slot, keyOfLastAtCount, recordNo);  // after the deletion stands
//   pending.Remove(slot, keyOfDeletedAtRecordNo);
//   for (const auto& change : pending.Take()) ...    // removals first, then moves

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

class TNvxPendingKeys {
public:
  struct TChange {
    const uint8_t* Key = nullptr; // the entry's key as the index holds it
    uint32_t Length = 0;
    int32_t NewRecordNo = 0; // 0: the entry goes
    uint8_t Slot = 0;
  };
  // Changes with the bytes of their keys, in blocks that never move (a
  // growing buffer would copy them, and touch fresh pages, again and again).
  struct TChanges {
    std::vector<TChange> List;
    std::vector<std::unique_ptr<uint8_t[]>> KeyBlocks;
    size_t LastBlockUsed = 0;
    static std::span<const uint8_t> Key(const TChange& Change) { return {Change.Key, Change.Length}; }
  };

  // The entry Key of Slot goes.
  void Remove(uint8_t Slot, std::span<const uint8_t> Key);
  // The entry Key of Slot names record To from now on.
  void Move(uint8_t Slot, std::span<const uint8_t> Key, int32_t To);
  bool Empty() const noexcept { return pending_.List.empty(); }
  size_t Count() const noexcept { return pending_.List.size(); }
  // The changes, removals first, each by slot, within a slot in the order
  // they came; nothing stays pending.
  TChanges Take();
  void Clear() noexcept;

private:
  static uint64_t Place(uint8_t Slot, int32_t RecordNo) noexcept {
    return (uint64_t{Slot} << 32) | static_cast<uint32_t>(RecordNo);
  }
  void Add(uint8_t Slot, std::span<const uint8_t> Key, int32_t NewRecordNo);
  static constexpr size_t kKeyBlockBytes = 256 * 1024;
  static constexpr size_t kFirstListCapacity = 16 * 1024;

  TChanges pending_;
  std::unordered_map<uint64_t, size_t> moves_; // Place(slot, new record number) -> change
};
