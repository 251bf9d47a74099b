#pragma once
// Rows of integer columns written and read straight through a relation, so
// that a test sees what its hooks and transactions did to the table.

#include <cstdint>
#include <utility>
#include <vector>

#include "storage/NvxRelation.h"

namespace introws {

using Values = std::vector<std::pair<int16_t, int32_t>>; // column, value
using Row = std::vector<int32_t>;

inline std::vector<uint8_t> NewRecord(TNvxRelation& Table) {
  return std::vector<uint8_t>(static_cast<size_t>(Table.GetRecordSize()));
}

inline TNvxNumberResult Append(TNvxRelation& Table, const Values& Set) {
  std::vector<uint8_t> record = NewRecord(Table);
  if (const TNvxResult initialised = Table.InitNewRecord(record.data()); initialised.Failed())
    return TNvxNumberResult::From(initialised);
  for (const auto& [column, value] : Set) Table.SetIntegerField(record.data(), column, false, value);
  return Table.AppendRecord(record.data(), {});
}

// The number of the first record whose Column holds Value; 0 when none.
inline int32_t Find(TNvxRelation& Table, int16_t Column, int32_t Value) {
  std::vector<uint8_t> record = NewRecord(Table);
  for (int32_t n = 1; n <= Table.GetRecordCount(); ++n) {
    int32_t stored = 0;
    if (Table.ReadRecord(n, record.data()).Ok() && Table.GetIntegerField(record.data(), Column, stored) &&
        stored == Value)
      return n;
  }
  return 0;
}

inline TNvxResult Modify(TNvxRelation& Table, int32_t RecordNo, const Values& Set) {
  std::vector<uint8_t> old = NewRecord(Table);
  if (const TNvxResult read = Table.ReadRecord(RecordNo, old.data()); read.Failed()) return read;
  std::vector<uint8_t> changed = old;
  for (const auto& [column, value] : Set) Table.SetIntegerField(changed.data(), column, false, value);
  return Table.ModifyRecord(changed.data(), old.data(), RecordNo, {});
}

// Every record's Columns, in record order.
inline std::vector<Row> Rows(TNvxRelation& Table, const std::vector<int16_t>& Columns) {
  std::vector<Row> rows;
  std::vector<uint8_t> record = NewRecord(Table);
  for (int32_t n = 1; n <= Table.GetRecordCount(); ++n) {
    if (Table.ReadRecord(n, record.data()).Failed()) break;
    Row row;
    for (const int16_t column : Columns) {
      int32_t value = 0;
      (void)Table.GetIntegerField(record.data(), column, value);
      row.push_back(value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

} // namespace introws
