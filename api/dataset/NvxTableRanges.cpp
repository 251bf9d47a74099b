// TNvxTable: key ranges. The engine has no range of its own for a cursor, so
// a range is the marked records of the keys between the range's first and
// last key, found by two key searches and a walk in the index's order, and
// the cursor shows only them. A detail's view is already its link's marked
// records: its range keeps those of them whose key lies in the range, and
// is narrowed again whenever the link follows a new master record.
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxCursorCloser.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

namespace {

constexpr int16_t kAfter = 2;
constexpr int16_t kEqual = 1;

} // namespace

TNvxTable::TRangeBounds TNvxTable::FindRangeBounds(int16_t Cursor) {
  const char* index = indexName_.c_str();
  TRangeBounds bounds;
  uint8_t endIsEqual = 0;
  bounds.Bound = NvxCursorSearchRecordKey(Cursor, index, KeyRecord(2), GetRecordSize(), &endIsEqual);
  CheckResult(bounds.Bound, msg::kSettingRange);
  bounds.EndIsEqual = endIsEqual != 0;
  uint8_t startIsEqual = 0;
  bounds.Start = NvxCursorSearchRecordKey(Cursor, index, KeyRecord(1), GetRecordSize(), &startIsEqual);
  CheckResult(bounds.Start, msg::kSettingRange);
  return bounds;
}

bool TNvxTable::BeforeRangeEnd(int16_t Cursor, int32_t Record, const TRangeBounds& Bounds) {
  if (Bounds.Bound <= 0) return true;
  // Past the range: after the bound's key when it equals the last key, at or
  // after it when it is greater.
  const int16_t order = NvxCursorCompareRecords(Cursor, indexName_.c_str(), Record, Bounds.Bound);
  CheckResult(order, msg::kSettingRange);
  return Bounds.EndIsEqual ? order != kAfter : order < kEqual;
}

std::vector<int32_t> TNvxTable::RecordsInRange() {
  const int16_t cursor = CursorHandle();
  const TRangeBounds bounds = FindRangeBounds(cursor);
  std::vector<int32_t> records;
  for (int32_t record = bounds.Start; record > 0 && BeforeRangeEnd(cursor, record, bounds);) {
    records.push_back(record);
    if (NvxCursorMove(cursor, 1) < 0) break;
    record = NvxCursorGetRecordNumber(cursor);
  }
  return records;
}

std::vector<int32_t> TNvxTable::LinkedRecordsInRange() {
  // The records the link shows, in its order.
  const int16_t cursor = CursorHandle();
  std::vector<int32_t> shown;
  for (int16_t step = NvxCursorFirst(cursor); step >= 0; step = NvxCursorMove(cursor, 1))
    shown.push_back(NvxCursorGetRecordNumber(cursor));
  // The keys are searched over the whole table, not the detail's view.
  const int16_t whole = NvxCursorOpen(tableHandle_, "Range_Temp");
  CheckResult(whole, msg::kSettingRange);
  const TNvxCursorCloser closer(whole);
  const TRangeBounds bounds = FindRangeBounds(whole);
  std::vector<int32_t> records;
  if (bounds.Start <= 0) return records;
  for (const int32_t record : shown) {
    const int16_t fromStart = NvxCursorCompareRecords(whole, indexName_.c_str(), record, bounds.Start);
    CheckResult(fromStart, msg::kSettingRange);
    if (fromStart >= kEqual && BeforeRangeEnd(whole, record, bounds)) records.push_back(record);
  }
  return records;
}

void TNvxTable::ShowOnlyMarked(const std::vector<int32_t>& Records) {
  const int16_t cursor = CursorHandle();
  CheckResult(NvxCursorClearMarks(cursor), msg::kSettingRange);
  if (!Records.empty())
    CheckResult(NvxCursorAddMarks(cursor, Records.data(), static_cast<int32_t>(Records.size())), msg::kSettingRange);
}

void TNvxTable::NarrowLinkToRange() {
  ShowOnlyMarked(LinkedRecordsInRange());
  CheckResult(NvxCursorSetIndex(CursorHandle(), "Markierung", 1), msg::kSettingRange);
}

void TNvxTable::ApplyRange() {
  CheckActive();
  CheckBrowseMode();
  if (indexName_.empty()) platform::dataset::DatabaseError(msg::kRangeNeedsIndex, this);
  if (rangeApplied_) CancelRange();
  if (masterSource_ != nullptr && masterSource_->DataSet() != nullptr && masterSource_->DataSet()->Active()) {
    NarrowLinkToRange();
  } else {
    ShowOnlyMarked(RecordsInRange());
    CheckResult(SwitchMarkedOnly(true), msg::kSettingRange);
  }
  rangeApplied_ = true;
  First();
}

void TNvxTable::CancelRange() {
  CheckActive();
  CheckBrowseMode();
  if (!rangeApplied_) return;
  rangeApplied_ = false;
  if (masterSource_ != nullptr && masterSource_->DataSet() != nullptr && masterSource_->DataSet()->Active()) {
    LinkToMaster(); // the link's whole view again
  } else {
    CheckResult(SwitchMarkedOnly(false), msg::kSettingRange);
    ApplyIndexName();
  }
  First();
}

} // namespace nvx::dataset
