#pragma once
// TNvxResultValueOrder: the rows of a result sorted by the values of its
// order columns, for an order that names a long text (LONGVARCHAR,
// LONGVARWCHAR), which no key holds whole. Each row's values are read from
// the record buffer the result built from it, long texts from their chains.
// NULL orders before every value; texts compare under the session's
// collation, other values by their value. The sort is stable: rows with
// equal values keep the order the plan gave.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxResult.h"

class TNvxRelation;
class TNvxSolverBase;

class TNvxResultValueOrder {
public:
  // Rows: the relation whose columns the order names; Columns its order
  // columns (bit 15: descending); Width the record numbers per row; Limit
  // the most rows to keep, 0 for all.
  TNvxResultValueOrder(TNvxRelation& Rows, std::vector<int16_t> Columns, size_t Width, int32_t Limit,
                       TNvxSolverBase& Solver);

  // Whether an order over these columns of Rows needs the values.
  static bool NeedsValues(TNvxRelation& Rows, std::span<const int16_t> Columns);

  // Adds a row: Record is the result's record built from it, RecordNos its
  // Width record numbers. Fails when a long text cannot be read.
  TNvxResult Add(const uint8_t* Record, std::span<const int32_t> RecordNos);
  // Appends the kept rows' record numbers to Rows in order; a comparison
  // that fails (values of kinds that do not compare) is its error.
  TNvxResult TakeInto(std::vector<int32_t>& Rows);

private:
  struct TEntry {
    std::vector<TNvxVariant> Values;
    std::vector<int32_t> RecordNos;
  };
  // -1, 0 or 1; raises the comparison's error.
  int Compare(const TEntry& A, const TEntry& B) const;

  TNvxRelation& rows_;
  std::vector<int16_t> columns_;
  size_t width_;
  int32_t limit_;
  TNvxSolverBase& solver_;
  std::vector<TEntry> entries_;
};
