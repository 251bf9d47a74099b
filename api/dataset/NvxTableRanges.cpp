// TNvxTable: key ranges. The engine has no range of its own for a cursor, so
// a range is the marked records of the keys between the range's first and
// last key, found by two key searches and a walk in the index's order, and
// the cursor shows only them.
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

namespace {

constexpr int16_t kAfter = 2;
constexpr int16_t kEqual = 1;

} // namespace

std::vector<int32_t> TNvxTable::RecordsInRange() {
  const int16_t cursor = CursorHandle();
  const char* index = indexName_.c_str();
  uint8_t endIsEqual = 0;
  // The first record whose key is at least the last key; 0 when none.
  const int32_t bound = NvxCursorSearchRecordKey(cursor, index, keyBuffers_[2].get(), GetRecordSize(), &endIsEqual);
  CheckResult(bound, msg::kSettingRange);
  uint8_t startIsEqual = 0;
  int32_t record = NvxCursorSearchRecordKey(cursor, index, keyBuffers_[1].get(), GetRecordSize(), &startIsEqual);
  CheckResult(record, msg::kSettingRange);
  std::vector<int32_t> records;
  while (record > 0) {
    if (bound > 0) {
      // Past the range: after the bound's key when it equals the last key,
      // at or after it when it is greater.
      const int16_t order = NvxCursorCompareRecords(cursor, index, record, bound);
      CheckResult(order, msg::kSettingRange);
      if (endIsEqual != 0 ? order == kAfter : order >= kEqual) break;
    }
    records.push_back(record);
    if (NvxCursorMove(cursor, 1) < 0) break;
    record = NvxCursorGetRecordNumber(cursor);
  }
  return records;
}

void TNvxTable::ApplyRange() {
  CheckActive();
  CheckBrowseMode();
  if (indexName_.empty()) platform::dataset::DatabaseError(msg::kRangeNeedsIndex, this);
  // A detail's view is its master link's marks; a range would replace them.
  if (masterSource_ != nullptr) platform::dataset::DatabaseError(msg::kRangeOnDetail, this);
  if (rangeApplied_) CancelRange();
  const int16_t cursor = CursorHandle();
  const std::vector<int32_t> records = RecordsInRange();
  CheckResult(NvxCursorClearMarks(cursor), msg::kSettingRange);
  if (!records.empty())
    CheckResult(NvxCursorAddMarks(cursor, records.data(), static_cast<int32_t>(records.size())), msg::kSettingRange);
  CheckResult(NvxCursorSetMarkedOnly(cursor, 1), msg::kSettingRange);
  rangeApplied_ = true;
  First();
}

void TNvxTable::CancelRange() {
  CheckActive();
  CheckBrowseMode();
  if (!rangeApplied_) return;
  rangeApplied_ = false;
  CheckResult(NvxCursorSetMarkedOnly(CursorHandle(), 0), msg::kSettingRange);
  ApplyIndexName();
  First();
}

} // namespace nvx::dataset
