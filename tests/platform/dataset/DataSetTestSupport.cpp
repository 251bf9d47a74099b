#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {

TEventRecorder::TEventRecorder(ds::TDataSet& DataSet) : Link(log_) {
  auto hook = [this](ds::TDataSetNotifyEvent& Event, const char* Name) {
    Event = [this, Name](ds::TDataSet&) { log_.push_back(Name); };
  };
  hook(DataSet.BeforeOpen, "BeforeOpen");
  hook(DataSet.AfterOpen, "AfterOpen");
  hook(DataSet.BeforeClose, "BeforeClose");
  hook(DataSet.AfterClose, "AfterClose");
  hook(DataSet.BeforeInsert, "BeforeInsert");
  hook(DataSet.AfterInsert, "AfterInsert");
  hook(DataSet.BeforeEdit, "BeforeEdit");
  hook(DataSet.AfterEdit, "AfterEdit");
  hook(DataSet.BeforePost, "BeforePost");
  hook(DataSet.AfterPost, "AfterPost");
  hook(DataSet.BeforeCancel, "BeforeCancel");
  hook(DataSet.AfterCancel, "AfterCancel");
  hook(DataSet.BeforeDelete, "BeforeDelete");
  hook(DataSet.AfterDelete, "AfterDelete");
  hook(DataSet.BeforeScroll, "BeforeScroll");
  hook(DataSet.AfterScroll, "AfterScroll");
  hook(DataSet.BeforeRefresh, "BeforeRefresh");
  hook(DataSet.AfterRefresh, "AfterRefresh");
  hook(DataSet.OnNewRecord, "OnNewRecord");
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
  return "?";
}

} // namespace nvxtest
