#pragma once
// TNvxBufferCache: values that belong to record buffers but do not fit in
// them (memo and blob bytes, the partners of relation fields). A buffer
// names its entry by index (-1: none); an entry holds one slot per field of
// its kind. Entries are reused once released, so a walk through a table
// keeps as many entries as the ring has buffers that were asked.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nvx::dataset {

template <class TSlot>
class TNvxBufferCache {
public:
  static constexpr int32_t kNone = -1;

  // A new entry of Slots empty slots.
  int32_t Acquire(size_t Slots) {
    int32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<int32_t>(entries_.size());
      entries_.emplace_back();
    }
    entries_[static_cast<size_t>(index)].resize(Slots == 0 ? 1 : Slots); // an empty entry counts as free
    return index;
  }
  // Empties the entry and keeps it for reuse; kNone does nothing.
  void Release(int32_t Index) {
    if (!Holds(Index)) return;
    std::vector<TSlot>& entry = entries_[static_cast<size_t>(Index)];
    if (entry.empty()) return; // released already
    entry.clear();
    free_.push_back(Index);
  }
  bool Holds(int32_t Index) const noexcept {
    return Index >= 0 && static_cast<size_t>(Index) < entries_.size() &&
           !entries_[static_cast<size_t>(Index)].empty();
  }
  // The slot of a held entry; the entry grows to hold it.
  TSlot& Slot(int32_t Index, size_t Position) {
    std::vector<TSlot>& entry = entries_[static_cast<size_t>(Index)];
    if (Position >= entry.size()) entry.resize(Position + 1);
    return entry[Position];
  }
  const TSlot* FindSlot(int32_t Index, size_t Position) const {
    if (!Holds(Index)) return nullptr;
    const std::vector<TSlot>& entry = entries_[static_cast<size_t>(Index)];
    return Position < entry.size() ? &entry[Position] : nullptr;
  }
  void Clear() {
    entries_.clear();
    free_.clear();
  }

private:
  std::vector<std::vector<TSlot>> entries_;
  std::vector<int32_t> free_;
};

} // namespace nvx::dataset
