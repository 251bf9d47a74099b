/*
 * Logs what a data set, its data source and a data link report, as texts in one list. The
 * constructor puts a handler into each listed event slot and attaches the source and the recording
 * link; these append to log_, and Take hands the list over and empties it. The destructor clears
 * the same slots, so the data set must outlive the recorder.
 */
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {

namespace {

// Every before/after event of a data set, with its name.
template <class Visit>
void ForEachEvent(ds::TDataSet& D, Visit&& Each) {
  // Passes a reference to the slot, so one list serves both setting and clearing; an event missing
  // here would be neither logged nor cleared.
  Each(D.BeforeOpen, "BeforeOpen");
  Each(D.AfterOpen, "AfterOpen");
  Each(D.BeforeClose, "BeforeClose");
  Each(D.AfterClose, "AfterClose");
  Each(D.BeforeInsert, "BeforeInsert");
  Each(D.AfterInsert, "AfterInsert");
  Each(D.BeforeEdit, "BeforeEdit");
  Each(D.AfterEdit, "AfterEdit");
  Each(D.BeforePost, "BeforePost");
  Each(D.AfterPost, "AfterPost");
  Each(D.BeforeCancel, "BeforeCancel");
  Each(D.AfterCancel, "AfterCancel");
  Each(D.BeforeDelete, "BeforeDelete");
  Each(D.AfterDelete, "AfterDelete");
  Each(D.BeforeScroll, "BeforeScroll");
  Each(D.AfterScroll, "AfterScroll");
  Each(D.BeforeRefresh, "BeforeRefresh");
  Each(D.AfterRefresh, "AfterRefresh");
  Each(D.OnNewRecord, "OnNewRecord");
}

} // namespace

TEventRecorder::~TEventRecorder() {
  // The handlers hold this, so they must not stay behind in the data set.
  ForEachEvent(*dataSet_, [](ds::TDataSetNotifyEvent& Event, const char*) { Event = nullptr; });
}

TEventRecorder::TEventRecorder(ds::TDataSet& DataSet) : dataSet_(&DataSet), Link(log_) {
  ForEachEvent(DataSet, [this](ds::TDataSetNotifyEvent& Event, const char* Name) {
    // Name can be kept as a pointer because ForEachEvent passes string literals.
    Event = [this, Name](ds::TDataSet&) { log_.push_back(Name); };
  });
  Source.OnStateChange = [this](ds::TDataSource& S) { log_.push_back(std::string("State:") + StateName(S.State())); };
  Source.SetDataSet(&DataSet);
  Link.SetDataSource(&Source);
}

std::vector<std::string> TEventRecorder::Take() {
  std::vector<std::string> taken;
  taken.swap(log_);
  return taken;
}

const char* StateName(ds::TDataSetState State) {
  switch (State) {
    case ds::TDataSetState::dsInactive: return "Inactive";
    case ds::TDataSetState::dsBrowse: return "Browse";
    case ds::TDataSetState::dsEdit: return "Edit";
    case ds::TDataSetState::dsInsert: return "Insert";
    case ds::TDataSetState::dsSetKey: return "SetKey";
    case ds::TDataSetState::dsCalcFields: return "CalcFields";
    case ds::TDataSetState::dsFilter: return "Filter";
    case ds::TDataSetState::dsNewValue: return "NewValue";
    case ds::TDataSetState::dsBlockRead: return "BlockRead";
    case ds::TDataSetState::dsInternalCalc: return "InternalCalc";
  }
  // Reached for a value outside the listed states.
  return "?";
}

} // namespace nvxtest
