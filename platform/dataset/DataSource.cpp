/*
 * Passes a data set's events to the attached links and keeps its own copy of the state. DataEvent
 * is the entry: a state event goes to UpdateState, any other goes first to the links and then, for
 * some events, to the source's own handler. While the copied state is dsInactive, only state
 * changes get through, which is how a disabled source falls silent. Attaching and detaching links
 * also updates the count of browse-checking links and has the data set adjust its buffers.
 */
#include "platform/dataset/DataSource.h"

#include <algorithm>

#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

TDataSource::~TDataSource() {
  // Must come first: RemoveLink then skips UpdateBufferCount while the links are detached one by
  // one. The loop relies on SetDataSource(nullptr) taking the link off the list.
  MarkDestroying();
  while (TDataLink* link = links_.Last()) link->SetDataSource(nullptr);
  if (dataSet_ != nullptr) dataSet_->RemoveDataSource(*this);
}

void TDataSource::SetDataSet(TDataSet* DataSet) {
  if (DataSet == dataSet_) return;
  if (DataSet != nullptr && IsLinkedTo(DataSet)) DatabaseError(msg::kCircularDataLink, this);
  if (dataSet_ != nullptr) dataSet_->RemoveDataSource(*this);
  dataSet_ = DataSet;
  if (dataSet_ != nullptr) dataSet_->AddDataSource(*this);
  UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* DataSet) const {
  // A chain of masters longer than this is a loop already.
  for (int32_t depth = 0; DataSet != nullptr && depth < 1000; ++depth) {
    const TDataSource* master = DataSet->GetDataSource();
    if (master == nullptr) return false;
    if (master == this) return true;
    DataSet = master->DataSet();
  }
  // A null DataSet means the chain of masters ended without meeting this source. Anything else
  // means the depth limit was reached, which counts as linked.
  return DataSet != nullptr;
}

void TDataSource::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  UpdateState();
}

void TDataSource::Edit() {
  // Tests the source's own state, so a disabled source, being dsInactive, does not start an edit.
  if (autoEdit_ && state_ == TDataSetState::dsBrowse && dataSet_ != nullptr) dataSet_->Edit();
}

int32_t TDataSource::MaxBufferCount() const noexcept {
  int32_t count = 0;
  links_.ForEach([&](const TDataLink& Link) { count = std::max(count, Link.BufferCount()); });
  return count;
}

void TDataSource::UpdateState() {
  const TDataSetState state =
      enabled_ && dataSet_ != nullptr ? dataSet_->State() : TDataSetState::dsInactive;
  // Handlers and links hear only real changes, and state_ is stored before they are told, so
  // State() already gives the new value.
  if (state == state_) return;
  state_ = state;
  NotifyLinks(TDataEvent::deUpdateState, {});
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent Event, const TDataEventInfo& Info) {
  if (Event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == TDataSetState::dsInactive) return;
  NotifyLinks(Event, Info);
  switch (Event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, Event == TDataEvent::deFieldChange ? Info.Field : nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::NotifyLinks(TDataEvent Event, const TDataEventInfo& Info) {
  links_.ForEach([&](TDataLink& Link) { Link.DataEvent(Event, Info); });
}

void TDataSource::AddLink(TDataLink& Link) {
  links_.Add(Link);
  if (Link.ChecksWhileBrowsing()) ++browseCheckLinks_;
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink& Link) noexcept {
  links_.Remove(Link);
  // The link must give the same answer here as it gave in AddLink, or browseCheckLinks_ no longer
  // matches the links.
  if (Link.ChecksWhileBrowsing()) --browseCheckLinks_;
  if (dataSet_ != nullptr && !IsDestroying()) {
    try {
      dataSet_->UpdateBufferCount();
    } catch (...) {
      // Shrinking reads nothing; a failed refill leaves fewer records buffered.
    }
  }
}

} // namespace platform::dataset
