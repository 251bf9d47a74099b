#pragma once
// TDataLink: how a control (or a detail data set) follows a data set through
// a data source. A link sees a window of BufferCount consecutive records of
// the data set's ring: RecordCount of them are filled, ActiveRecord is the
// data set's active record within it. The data set's ring is as large as the
// largest window of all its links, and each link's window moves only as far
// as it must to keep the active record inside (a grid scrolls by one row when
// the cursor leaves its last row).
//
// Descendants react to the virtual notifications: ActiveChanged (the data set
// opened or closed, or the link got another source), EditingChanged,
// DataSetChanged (the records changed; the default calls RecordChanged(nullptr)),
// DataSetScrolled(Distance) (the window moved by Distance records; the
// default calls DataSetChanged), RecordChanged(Field), LayoutChanged,
// UpdateData (write the pending value into the record), CheckBrowseMode
// (finish what the control edits; while the data set browses, only links
// made to check then hear it) and FocusControl.

#include <cstdint>

#include "platform/dataset/DataSetTypes.h"

namespace platform::dataset {

class TDataSource;

class TDataLink {
public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const noexcept { return dataSource_; }
  // Raises when DataSourceFixed is set.
  void SetDataSource(TDataSource* Source);
  bool DataSourceFixed() const noexcept { return dataSourceFixed_; }
  void SetDataSourceFixed(bool Value) noexcept { dataSourceFixed_ = Value; }
  TDataSet* DataSet() const noexcept;

  bool Active() const noexcept { return active_; }
  // The data set edits (or inserts, or edits a key) and the link is not read-only.
  bool Editing() const noexcept { return editing_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value);

  int32_t BufferCount() const noexcept { return bufferCount_; }
  // A count below 1 counts as 1; the data set's ring follows.
  void SetBufferCount(int32_t Count);
  int32_t RecordCount() const noexcept;
  int32_t ActiveRecord() const noexcept;
  // Makes the Index-th record of the window the data set's active one for a
  // moment (a grid reading its rows); put the old value back afterwards.
  void SetActiveRecord(int32_t Index) noexcept;
  // The index in the data set's ring of the window's first record.
  int32_t FirstRecord() const noexcept { return firstRecord_; }

  // Whether the link hears the browse check while its data set browses; at
  // other times every link hears it. Controls edit only while the data set
  // does, so only master links (whose detail may edit) ask for it.
  bool ChecksWhileBrowsing() const noexcept { return checksWhileBrowsing_; }

  // Asks the data source to put the data set into editing; whether the link edits now.
  bool Edit();
  // Has the link write its pending value (UpdateData), not re-entrantly.
  void UpdateRecord();

protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t Distance);
  virtual void RecordChanged(TField* Field);
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  // Field is the field to focus; a link that takes the focus sets it to none.
  virtual void FocusControl(TField** Field);

  // Set by links that must finish something while the data set browses.
  explicit TDataLink(bool ChecksWhileBrowsing) : checksWhileBrowsing_(ChecksWhileBrowsing) {}

  // Editing as this link sees it (descendants narrow it, a field link to its field).
  void SetEditing(bool Value);
  virtual bool EditingAllowed() const;
  void UpdateState();

private:
  friend class TDataSource;
  void DataEvent(TDataEvent Event, const TDataEventInfo& Info);
  void SetActive(bool Value);
  void UpdateRange() noexcept;

  TDataSource* dataSource_ = nullptr;
  int32_t bufferCount_ = 1;
  int32_t firstRecord_ = 0;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  bool dataSourceFixed_ = false;
  bool checksWhileBrowsing_ = false;
};

} // namespace platform::dataset
