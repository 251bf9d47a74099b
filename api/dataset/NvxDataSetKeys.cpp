// TNvxDataSet: key editing. In the key state fields show and take one of
// three key buffers (a key to search for, the start and the end of a range,
// as the table component uses them); Post and Cancel end the state.

#include "api/dataset/NvxDataSet.h"
#include "platform/Format.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TDataEvent;
using platform::dataset::TDataSetState;

void TNvxDataSet::SetKeyMode(int32_t Index, bool Clear) {
  if (Index < 0 || Index >= kKeyBufferCount)
    platform::dataset::DatabaseError(platform::StrFormat(platform::dataset::msg::kListIndexError, Index), this);
  CheckBrowseMode();
  keyIndex_ = Index;
  // The buffer being edited is the one emptied: a range's end is no search key.
  if (Clear) InitRecordBuffer(keyBuffers_[keyIndex_].get());
  SetState(TDataSetState::dsSetKey);
  DataEvent(TDataEvent::deDataSetChange);
}

uint8_t* TNvxDataSet::KeyRecord(int32_t Index) const noexcept {
  return Index >= 0 && Index < kKeyBufferCount ? keyBuffers_[Index].get() : nullptr;
}

void TNvxDataSet::EndKeyMode() {
  DataEvent(TDataEvent::deCheckBrowseMode);
  SetState(TDataSetState::dsBrowse);
  DataEvent(TDataEvent::deDataSetChange);
}

void TNvxDataSet::Post() {
  TDataSet::Post();
  if (State() == TDataSetState::dsSetKey) EndKeyMode();
}

void TNvxDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == TDataSetState::dsSetKey) EndKeyMode();
}

void TNvxDataSet::PSReset() {
  Open();
  First();
}

} // namespace nvx::dataset
