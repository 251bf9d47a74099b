#pragma once
// Shared fixtures of the data-set framework tests: a table of numbered rows,
// and a recorder of what a data set, its data source and a data link go
// through, as short texts in the order it happened.

#include <memory>
#include <string>
#include <vector>

#include "platform/dataset/DataLink.h"
#include "platform/dataset/DataSource.h"
#include "tests/platform/dataset/MemoryDataSet.h"

namespace nvxtest {

inline TNvxVariant VarInt(int64_t Value) {
  TNvxVariant v;
  v.SetInteger(Value);
  return v;
}

inline TNvxVariant VarText(const std::string& Ascii) {
  TNvxVariant v;
  v.SetString(std::u16string(Ascii.begin(), Ascii.end()));
  return v;
}

inline TNvxVariant VarNull() {
  TNvxVariant v;
  v.SetNull();
  return v;
}

// Columns No (integer), Name (string of 20) and City (string of 20); row i
// (from 1) holds No = i, Name = "Name<i>", City = "City<i mod 3>".
inline std::unique_ptr<TMemoryTable> MakeNumberedTable(int32_t Rows) {
  auto table = std::make_unique<TMemoryTable>(std::vector<TMemoryColumn>{
      {"No", ds::TFieldType::ftInteger}, {"Name", ds::TFieldType::ftString, 20}, {"City", ds::TFieldType::ftString, 20}});
  for (int32_t i = 1; i <= Rows; ++i)
    table->AppendValues({VarInt(i), VarText("Name" + std::to_string(i)), VarText("City" + std::to_string(i % 3))});
  return table;
}

// A data link that writes down what it hears.
class TRecordingLink : public ds::TDataLink {
public:
  explicit TRecordingLink(std::vector<std::string>& Log) : log_(&Log) {}

protected:
  void ActiveChanged() override { log_->push_back(Active() ? "Link.Active" : "Link.Inactive"); }
  void EditingChanged() override { log_->push_back(Editing() ? "Link.Editing" : "Link.NotEditing"); }
  void DataSetChanged() override { log_->push_back("Link.DataSetChanged"); }
  void DataSetScrolled(int32_t Distance) override { log_->push_back("Link.Scrolled(" + std::to_string(Distance) + ")"); }
  void RecordChanged(ds::TField* Field) override {
    log_->push_back(Field != nullptr ? "Link.RecordChanged(" + Field->FieldName() + ")" : "Link.RecordChanged");
  }
  void UpdateData() override { log_->push_back("Link.UpdateData"); }

private:
  std::vector<std::string>* log_;
};

// Hooks every before/after event of a data set, attaches a data source with
// a recording link, and logs all of it in one list.
class TEventRecorder {
public:
  explicit TEventRecorder(ds::TDataSet& DataSet);
  ~TEventRecorder();
  TEventRecorder(const TEventRecorder&) = delete;
  TEventRecorder& operator=(const TEventRecorder&) = delete;

  // What happened since the last call.
  std::vector<std::string> Take();

private:
  ds::TDataSet* dataSet_;
  std::vector<std::string> log_;

public:
  ds::TDataSource Source;
  TRecordingLink Link;
};

const char* StateName(ds::TDataSetState State);

} // namespace nvxtest
