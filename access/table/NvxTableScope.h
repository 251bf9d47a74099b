#pragma once
// The engine table's critical section held for one scope (internal to the
// table's units).

#include "access/table/NvxTable.h"

namespace nvx::engine {

class TNvxTable::TEnteredTable {
public:
  explicit TEnteredTable(TNvxTable& Table) : table_(Table) { table_.EnterTable(); }
  ~TEnteredTable() { table_.LeaveTable(); }
  TEnteredTable(const TEnteredTable&) = delete;
  TEnteredTable& operator=(const TEnteredTable&) = delete;

private:
  TNvxTable& table_;
};

} // namespace nvx::engine
