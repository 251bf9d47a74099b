#pragma once
// TNvxResultRowOrder: the rows of a sorted result gathered while its plan
// runs. Each row comes with the record buffer of the result built from it;
// its sort key is built at once, while the plan's accessors still stand on
// the row, so that no record is read a second time.
//
// With a row limit only the best Limit rows are kept, in a bounded heap (a
// top-k selection: memory and work grow with the limit, not with the rows);
// without one every row goes to the session's sorter. Either way the order is
// that of a stable sort: rows with equal keys keep the order the plan gave.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/NvxResult.h"

class TNvxRelation;
class TNvxSorter;

class TNvxResultRowOrder {
public:
  // Keys: the relation whose columns the order names (BuildKey, CompareKeys);
  // Desc its key description; Width the record numbers per row; Limit the
  // most rows to keep, 0 for all.
  TNvxResultRowOrder(TNvxRelation& Keys, std::span<const uint8_t> Desc, size_t Width, int32_t Limit,
                     TNvxSorter& Sorter);
  ~TNvxResultRowOrder();
  TNvxResultRowOrder(const TNvxResultRowOrder&) = delete;
  TNvxResultRowOrder& operator=(const TNvxResultRowOrder&) = delete;

  // Adds a row: Record is the result's record built from it, RecordNos its
  // Width record numbers. Fails when the key cannot be built, and with error
  // 99 when the sorter's memory runs out.
  TNvxResult Add(const uint8_t* Record, std::span<const int32_t> RecordNos);
  // Appends the kept rows' record numbers to Rows in order.
  void TakeInto(std::vector<int32_t>& Rows);

private:
  // Entry: the key (the row's ordinal in place of a record number), then the record numbers.
  uint8_t* EntryAt(size_t Index) noexcept { return entries_.data() + Index * entrySize_; }
  bool OrdersBefore(const uint8_t* A, const uint8_t* B) const;
  void AddToHeap();

  TNvxRelation& keys_;
  std::span<const uint8_t> desc_;
  size_t width_;
  size_t limit_;
  TNvxSorter& sorter_;
  size_t keyLength_;
  size_t entrySize_;
  int32_t rows_ = 0;
  std::vector<uint8_t> entry_;    // the entry being added
  std::vector<uint8_t> entries_;  // with a limit: the kept entries
  std::vector<uint32_t> heap_;    // with a limit: entry indexes, the last in order on top
};
