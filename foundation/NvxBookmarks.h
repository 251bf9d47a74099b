#pragma once
// The engine's growable list of record numbers: a cursor's and an accessor's
// marked records, a selection, a query's key set, the language's record lists.
//
// Slots hold record numbers (1 and up) or 0 for a deleted entry. Deleting
// marks the slot instead of moving the others, so that slot positions held by
// a cursor stay valid until Pack; Top is lowered past trailing deleted slots.
// Numbers are stored as given, duplicates included (Toggle keeps a number at
// most once).
//
// Capacity starts at 1024 slots whatever is asked first, then doubles.
//
// Finding a number scans the slots until lookups have scanned a few dozen
// times the list's length; the list then keeps an index of where each number
// stands (kept up by Add, Delete, Remove, Toggle, SetItem and RecordMoved,
// dropped by every other change of the slots), so that a walk that looks up
// or renumbers entry after entry stays linear.

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"

class TNvxBitArray;

class TNvxBookmarkList : public TObject {
public:
  explicit TNvxBookmarkList(int32_t Capacity);
  ~TNvxBookmarkList() override;
  TNvxBookmarkList(const TNvxBookmarkList&) = delete;
  TNvxBookmarkList& operator=(const TNvxBookmarkList&) = delete;

  // Entries not deleted; slots in use (deleted ones included); slots allocated.
  int32_t LiveCount() const noexcept { return liveCount_; }
  int32_t Top() const noexcept { return top_; }
  int32_t Capacity() const noexcept { return capacity_; }

  // Nothing when Capacity >= N; a list without slots gets 1024 whatever N is;
  // otherwise Capacity becomes N, the slots kept. Out of memory raises
  // platform::EOutOfMemory and leaves the list as it was.
  void SetCapacity(int32_t N);
  // Doubles the capacity (1024 for a list without slots).
  void Grow();

  // ---- adding and removing

  void Add(int32_t RecNo) {
    // A list without an index and with room takes it in place (a filter adds every match).
    if (top_ < capacity_ && !index_) [[likely]] {
      items_[top_++] = RecNo;
      ++liveCount_;
      return;
    }
    AddGrowingOrIndexed(RecNo);
  }
  // Stores RecNo at Index (0..Top), moving the slots from Index up by one. An
  // Index outside 0..Top raises platform::EListError and changes nothing.
  void Insert(int32_t Index, int32_t RecNo);
  // Deletes the entry at Index when 0 <= Index < Top and the slot holds a
  // record number; otherwise nothing.
  void Delete(int32_t Index) noexcept;
  void Remove(int32_t RecNo) noexcept;
  // Deletes RecNo when present, appends it otherwise.
  void Toggle(int32_t RecNo);
  // Empties the list; the capacity stays.
  void Clear() noexcept {
    DropIndex();
    liveCount_ = top_ = 0;
  }
  // Drops every slot that holds 0 or less, keeping the others in order.
  void Pack() noexcept;
  // Follows a deletion in the table: record Deleted is gone and record Moved
  // took its number (Moved 0 or Deleted: no record moved). Every entry of
  // Deleted is deleted, then every entry of Moved holds Deleted.
  void RecordMoved(int32_t Deleted, int32_t Moved);
  // Deletes every entry of a number from 1 to MaxRecNo but its first, so
  // that a deletion of the marked records meets each record once.
  void DropRepeats(int32_t MaxRecNo);

  // ---- finding

  // The first slot holding RecNo; -1 when absent or RecNo <= 0.
  int32_t IndexOf(int32_t RecNo) const noexcept;
  // RecNo's 0-based position among the entries of 1 or more, in slot order; -1 when absent.
  int32_t RankOf(int32_t RecNo) const noexcept;
  // The first or last slot that is not 0; -1 when none.
  int32_t FirstIndex() const noexcept;
  int32_t LastIndex() const noexcept;
  // The next or previous slot that is not 0; -1 when none or when Index lies
  // outside 0..Top-1.
  int32_t NextIndex(int32_t Index) const noexcept;
  int32_t PriorIndex(int32_t Index) const noexcept;

  // ---- raw slots (Index within 0..Top-1, else platform::EListError)

  int32_t Items(int32_t Index) const {
    CheckSlot(Index);
    return items_[Index];
  }
  // Stores a raw value; LiveCount and Top stay as they are.
  void SetItem(int32_t Index, int32_t Value);

  // ---- whole lists

  // Clear, then Add every entry of Other holding 1 or more, in slot order.
  void Assign(const TNvxBookmarkList& Other);
  // Clear, then Add(i + 1) for every set bit i below Bits' BitCount.
  void AssignBits(const TNvxBitArray& Bits);
  // Sorts slots 0..Top-1 ascending (deleted slots first) in O(n log n) on any
  // input; LiveCount and Top stay.
  void Sort() noexcept;
  // Copies every entry of 1 or more, in slot order, to the front of Buffer and
  // returns their number. A Buffer too small for them fails its precondition
  // (EhvPreconditionFailed) before anything is written.
  int32_t CopyLiveTo(std::span<int32_t> Buffer) const;

private:
  using Slots = std::unique_ptr<int32_t[], ThvMemoryDeleter>;
  class TSlotIndex;

  void CheckSlot(int32_t Index) const {
    if (static_cast<uint32_t>(Index) >= static_cast<uint32_t>(top_)) [[unlikely]]
      throw platform::EListError(Index);
  }
  void Reallocate(int32_t NewCapacity);
  // The index once lookups have earned it (scannedSinceDrop_); nullptr while
  // scanning is cheaper.
  TSlotIndex* Index() const noexcept;
  // Every change of the slots but those that keep the index up drops it.
  void DropIndex() const noexcept;
  // Slot's entry changes from Old to New: the index follows (or goes).
  void IndexSlot(int32_t Slot, int32_t Old, int32_t New) const noexcept;
  void TrimTop() noexcept;
  void AddGrowingOrIndexed(int32_t RecNo);

  int32_t liveCount_ = 0;
  int32_t top_ = 0;
  int32_t capacity_ = 0;
  Slots items_;
  mutable std::unique_ptr<TSlotIndex> index_;
  mutable int64_t scannedSinceDrop_ = 0;
};
