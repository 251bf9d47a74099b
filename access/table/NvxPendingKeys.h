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
// The changes and their keys lie in blocks that never move, and the moves are
// found by their record numbers in chunks made as the numbers are met: a run
// touches little more memory than its keys take (fresh memory costs a fault a
// page) and copies nothing as it grows.
//
// Usage:
//   pending.Move(slot, keyOfLastAtCount, recordNo);  // after the deletion stands
//   pending.Remove(slot, keyOfDeletedAtRecordNo);
//   for (const auto& group : pending.Take().Groups) ...  // removals first, then moves
//     group.Slot(), group.Removal(), group[i].Key, group[i].NewRecordNo

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TNvxPendingKeys {
public:
  struct TChange {
    const uint8_t* Key = nullptr; // the entry's key as the index holds it
    uint32_t Length = 0;
    int32_t NewRecordNo = 0; // 0: the entry goes
    uint8_t Slot = 0;
  };
  // The changes of one slot of one kind, in the order they came: their keys
  // side by side in blocks that never move and, for moves, the new numbers
  // (a change costs its key and four bytes).
  class TChangeList {
  public:
    TChangeList(uint8_t Slot, bool Removal) : slot_(Slot), removal_(Removal) {}
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    TChange operator[](size_t At) const noexcept;
    uint8_t Slot() const noexcept { return slot_; }
    bool Removal() const noexcept { return removal_; }
    // A key of another length than the first came (it is not kept).
    bool Mismatched() const noexcept { return mismatched_; }

  private:
    friend class TNvxPendingKeys;
    static constexpr size_t kKeyBlockBytes = 64 * 1024;
    static constexpr size_t kNumberBlockBits = 12;
    // A change's place for its key; null (the change not kept) for a key of
    // another length.
    uint8_t* Add(size_t Length, int32_t NewRecordNo);
    int32_t& NewRecordNo(size_t At) noexcept;
    // Drops the moves without a new number (their record was deleted).
    void DropDropped() noexcept;
    uint8_t* KeyAt(size_t At) const noexcept { return keyBlocks_[At / keysPerBlock_].get() + At % keysPerBlock_ * length_; }

    uint8_t slot_;
    bool removal_;
    bool mismatched_ = false;
    size_t length_ = 0, keysPerBlock_ = 0, size_ = 0;
    std::vector<std::unique_ptr<uint8_t[]>> keyBlocks_;
    std::vector<std::unique_ptr<int32_t[]>> numberBlocks_; // moves only
  };
  struct TChanges {
    std::vector<TChangeList> Groups; // the removals, then the moves, each kind by slot
    static std::span<const uint8_t> Key(const TChange& Change) { return {Change.Key, Change.Length}; }
  };

  // The entry Key of Slot goes.
  void Remove(uint8_t Slot, std::span<const uint8_t> Key);
  // The entry Key of Slot names record To from now on.
  void Move(uint8_t Slot, std::span<const uint8_t> Key, int32_t To);
  bool Empty() const noexcept { return count_ == 0; }
  size_t Count() const noexcept { return count_; }
  // The changes, removals first, each by slot, within a slot in the order
  // they came (a moved record's removal when it was deleted); nothing stays
  // pending.
  TChanges Take();
  void Clear() noexcept;

private:
  // Record number -> change + 1 among a slot's moves (0: none), in chunks.
  class TMoveIndex {
  public:
    uint32_t Get(int32_t RecordNo) const noexcept;
    void Set(int32_t RecordNo, uint32_t Value);

  private:
    static constexpr size_t kChunkBits = 10;
    std::vector<std::unique_ptr<uint32_t[]>> chunks_;
  };
  // The group of Slot's changes of a kind, made when first met.
  TChangeList& Group(uint8_t Slot, bool Removal);

  // Per kind (0 removals, 1 moves) and slot: the group's place in groups_ + 1.
  std::array<std::array<uint16_t, 256>, 2> groupOf_{};
  std::vector<TChangeList> groups_;
  std::vector<TMoveIndex> moves_; // by slot
  size_t count_ = 0;
};
