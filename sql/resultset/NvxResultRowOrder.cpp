/*
 * Collects rows as fixed-size entries, a sort key followed by record numbers, and hands the
 * numbers back in key order. Add builds each entry in one shared buffer and passes it to the heap
 * or the sorter, depending on the limit. TakeInto drains the same store, so it comes once, after
 * the last Add.
 */
#include "sql/resultset/NvxResultRowOrder.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxErrors.h"
#include "storage/NvxServices.h"
#include "foundation/NvxSort.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelation.h"

// A limit of zero or less means all rows. Only then is the sorter opened, and the destructor
// closes it under the same test.
TNvxResultRowOrder::TNvxResultRowOrder(TNvxRelation& Keys, std::span<const uint8_t> Desc, size_t Width,
                                       int32_t Limit, TNvxSorter& Sorter)
    : keys_(Keys),
      desc_(Desc),
      width_(Width),
      limit_(Limit > 0 ? static_cast<size_t>(Limit) : 0),
      sorter_(Sorter),
      keyLength_(static_cast<size_t>(NvxIndexKeyLength(Desc))),
      entrySize_(keyLength_ + Width * sizeof(int32_t)),
      entry_(entrySize_) {
  if (limit_ == 0) sorter_.BeginSort();
}

TNvxResultRowOrder::~TNvxResultRowOrder() {
  if (limit_ == 0) sorter_.EndSort();
}

TNvxResult TNvxResultRowOrder::Add(const uint8_t* Record, std::span<const int32_t> RecordNos) {
  ++rows_;
  // The rising row count goes into the key as its record number, so equal keys still differ by
  // arrival.
  if (const TNvxResult keyed = keys_.BuildKey(Record, desc_, entry_.data(), rows_); keyed.Failed()) return keyed;
  std::memcpy(entry_.data() + keyLength_, RecordNos.data(), width_ * sizeof(int32_t));
  if (limit_ > 0) {
    AddToHeap();
    return TNvxResult::Success();
  }
  sorter_.Add(entry_.data(), static_cast<uint16_t>(entrySize_));
  if (sorter_.EofFlag()) return keys_.Services().Fail(NvxErr::OutOfMemory, {});
  return TNvxResult::Success();
}

bool TNvxResultRowOrder::OrdersBefore(const uint8_t* A, const uint8_t* B) const {
  uint8_t distinct = 0;
  return keys_.CompareKeys(A, B, distinct, desc_);
}

// The heap orders indexes, not entries, so entries stay in place while it is rearranged.
void TNvxResultRowOrder::AddToHeap() {
  const auto before = [this](uint32_t A, uint32_t B) { return OrdersBefore(EntryAt(A), EntryAt(B)); };
  if (heap_.size() < limit_) {
    const auto index = static_cast<uint32_t>(heap_.size());
    entries_.insert(entries_.end(), entry_.begin(), entry_.end());
    heap_.push_back(index);
    std::push_heap(heap_.begin(), heap_.end(), before);
    return;
  }
  // Full: the new row replaces the last kept one when it orders before it.
  if (!OrdersBefore(entry_.data(), EntryAt(heap_.front()))) return;
  // pop_heap moves the last-ordered index to the back; its entry is overwritten and the index
  // pushed again, so entries_ stays at limit_ entries.
  std::pop_heap(heap_.begin(), heap_.end(), before);
  std::memcpy(EntryAt(heap_.back()), entry_.data(), entrySize_);
  std::push_heap(heap_.begin(), heap_.end(), before);
}

void TNvxResultRowOrder::TakeInto(std::vector<int32_t>& Rows) {
  const auto take = [&](const uint8_t* Entry) {
    const size_t at = Rows.size();
    Rows.resize(at + width_);
    std::memcpy(Rows.data() + at, Entry + keyLength_, width_ * sizeof(int32_t));
  };
  if (limit_ > 0) {
    // Sorting ends the heap order that AddToHeap relies on.
    std::sort_heap(heap_.begin(), heap_.end(),
                   [this](uint32_t A, uint32_t B) { return OrdersBefore(EntryAt(A), EntryAt(B)); });
    for (const uint32_t index : heap_) take(EntryAt(index));
    return;
  }
  sorter_.Sort([this](const uint8_t* A, const uint8_t* B, bool&, void*) { return OrdersBefore(A, B); });
  while (!sorter_.Eof()) {
    if (sorter_.Next(entry_.data()) == 0) break;
    take(entry_.data());
  }
}
