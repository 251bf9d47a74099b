/*
 * Follows a data set through its data source and turns the source's events into the virtual
 * notifications. DataEvent is the entry point: it refreshes the active and editing flags,
 * repositions the window over the ring and then calls the matching hook. The window is just
 * firstRecord_ and bufferCount_; records stay in the data set, so indexes are shifted by
 * firstRecord_ on the way in and out.
 */
#include "platform/dataset/DataLink.h"

#include <algorithm>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

TDataLink::~TDataLink() {
  if (dataSource_ != nullptr) dataSource_->RemoveLink(*this);
}

TDataSet* TDataLink::DataSet() const noexcept { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetDataSource(TDataSource* Source) {
  if (Source == dataSource_) return;
  if (dataSourceFixed_) DatabaseError(msg::kDataSourceFixed);
  if (dataSource_ != nullptr) dataSource_->RemoveLink(*this);
  // The old source is left before the pointer changes and the new one is joined after the window
  // is reset; UpdateState comes last because it reads the new source's state.
  dataSource_ = Source;
  firstRecord_ = 0;
  if (dataSource_ != nullptr) dataSource_->AddLink(*this);
  UpdateState();
}

void TDataLink::SetReadOnly(bool Value) {
  if (Value == readOnly_) return;
  readOnly_ = Value;
  UpdateState();
}

void TDataLink::SetBufferCount(int32_t Count) {
  Count = std::max(Count, 1);
  if (Count == bufferCount_) return;
  bufferCount_ = Count;
  if (TDataSet* dataSet = DataSet(); dataSet != nullptr) {
    dataSet->UpdateBufferCount();
    if (active_) UpdateRange();
  }
}

int32_t TDataLink::RecordCount() const noexcept {
  const TDataSet* dataSet = DataSet();
  if (!active_ || dataSet == nullptr) return 0;
  // With 10 records in the ring, a window of 5 starting at 7 has 3 filled.
  return std::clamp(dataSet->BufferedCount() - firstRecord_, 0, bufferCount_);
}

int32_t TDataLink::ActiveRecord() const noexcept {
  const TDataSet* dataSet = DataSet();
  if (!active_ || dataSet == nullptr) return 0;
  return dataSet->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int32_t Index) noexcept {
  if (TDataSet* dataSet = DataSet(); active_ && dataSet != nullptr) dataSet->SetActiveRecordIndex(Index + firstRecord_);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
  // The flag is not set here: it follows the data set's state event, so the result stays false if
  // editing did not start.
  return editing_;
}

void TDataLink::UpdateRecord() {
  if (updating_) return;
  // The flag also makes DataEvent hold back RecordChanged, so a control writing its value is not
  // refreshed halfway through. It must be reset on an exception too, or later updates would be
  // skipped.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataSetScrolled(int32_t) { DataSetChanged(); }

void TDataLink::RecordChanged(TField*) {}

void TDataLink::FocusControl(TField**) {}

bool TDataLink::EditingAllowed() const {
  return !readOnly_ && dataSource_ != nullptr && IsEditMode(dataSource_->State());
}

void TDataLink::SetEditing(bool Value) {
  if (Value == editing_) return;
  editing_ = Value;
  EditingChanged();
}

void TDataLink::SetActive(bool Value) {
  if (Value == active_) return;
  active_ = Value;
  // The window is placed before ActiveChanged, so a handler already finds the right records.
  if (active_) UpdateRange();
  ActiveChanged();
}

void TDataLink::UpdateState() {
  // Activity comes first, since editing depends on it.
  SetActive(dataSource_ != nullptr && dataSource_->State() != TDataSetState::dsInactive);
  SetEditing(active_ && EditingAllowed());
}

// The window moves as little as it must: it keeps the active record inside
// and, where the ring holds enough records, stays filled.
void TDataLink::UpdateRange() noexcept {
  const TDataSet* dataSet = DataSet();
  if (dataSet == nullptr) return;
  const int32_t active = dataSet->ActiveRecord();
  // For a window of 5, active record 7 and 10 records, low is 3 and high is 5: a start of 0
  // becomes 3, a start of 6 becomes 5. With 3 records and active record 2 both bounds are 0.
  const int32_t low = std::max(active - bufferCount_ + 1, 0);
  const int32_t high = std::max(std::min(active, dataSet->BufferedCount() - bufferCount_), low);
  firstRecord_ = std::clamp(firstRecord_, low, high);
}

void TDataLink::DataEvent(TDataEvent Event, const TDataEventInfo& Info) {
  switch (Event) {
    case TDataEvent::deUpdateState:
      UpdateState();
      break;
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!updating_ && active_) RecordChanged(Info.Field);
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deLayoutChange:
      if (!active_) break;
      UpdateRange();
      if (Event == TDataEvent::deDataSetChange)
        DataSetChanged();
      else
        LayoutChanged();
      break;
    case TDataEvent::deDataSetScroll: {
      if (!active_) break;
      // The ring moved by Info.Distance buffers; the window's old first record is there now.
      const int32_t oldFirst = firstRecord_ - Info.Distance;
      // If the window started at 3 and the ring moved by 1, its old first record is now at 2. With
      // the active record at 7 and a window of 5 the start returns to 3, so the link reports a
      // move of 1.
      firstRecord_ = oldFirst;
      UpdateRange();
      const int32_t moved = firstRecord_ - oldFirst;
      DataSetScrolled(moved);
      break;
    }
    case TDataEvent::deUpdateRecord:
      if (active_) UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      if (active_ && (checksWhileBrowsing_ || dataSource_->State() != TDataSetState::dsBrowse)) CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      if (active_ && Info.FocusField != nullptr) FocusControl(Info.FocusField);
      break;
    case TDataEvent::dePropertyChange:
      break;
  }
  // Editing follows the data set's state.
  if (Event == TDataEvent::deUpdateState || Event == TDataEvent::deDataSetChange) SetEditing(active_ && EditingAllowed());
}

} // namespace platform::dataset
