#pragma once
// TDataSource: the joint between one data set and the data links of the
// controls (and detail data sets) that show it. It passes the data set's
// events on to its links, offers them the data set's state (dsInactive while
// it is disabled or has no data set) and its own three events, and puts the
// data set into editing on a link's request when AutoEdit is on.

#include <functional>
#include <vector>

#include "platform/Component.h"
#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/ListenerList.h"

namespace platform::dataset {

class TDataLink;
class TDataSource;

using TDataChangeEvent = std::function<void(TDataSource&, TField* Field)>;
using TDataSourceNotifyEvent = std::function<void(TDataSource&)>;

class TDataSource : public platform::Component {
public:
  TDataSource() = default;
  ~TDataSource() override;

  TDataSet* DataSet() const noexcept { return dataSet_; }
  // Raises "Zirkuläre Datenverknüpfung ist nicht erlaubt" when DataSet is
  // (through its masters) a detail of this source.
  void SetDataSet(TDataSet* DataSet);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool Value);
  bool AutoEdit() const noexcept { return autoEdit_; }
  void SetAutoEdit(bool Value) noexcept { autoEdit_ = Value; }
  TDataSetState State() const noexcept { return state_; }
  // Puts the data set into editing when AutoEdit is on and it browses.
  void Edit();
  // True when DataSet is, through its chain of masters, a detail of this source.
  bool IsLinkedTo(const TDataSet* DataSet) const;

  // The largest BufferCount of the links (0 without links).
  int32_t MaxBufferCount() const noexcept;
  // Some link hears the browse check while the data set browses.
  bool ChecksWhileBrowsing() const noexcept { return browseCheckLinks_ > 0; }

  TDataSourceNotifyEvent OnStateChange;
  // After the links heard of a change: the field that changed, or none for a record or scroll.
  TDataChangeEvent OnDataChange;
  // After the links wrote their pending values (deUpdateRecord).
  TDataSourceNotifyEvent OnUpdateData;

private:
  friend class TDataSet;
  friend class TDataLink;

  void DataEvent(TDataEvent Event, const TDataEventInfo& Info);
  void NotifyLinks(TDataEvent Event, const TDataEventInfo& Info);
  void UpdateState();
  void AddLink(TDataLink& Link);
  void RemoveLink(TDataLink& Link) noexcept;

  TDataSet* dataSet_ = nullptr;
  TListenerList<TDataLink> links_;
  int32_t browseCheckLinks_ = 0;
  TDataSetState state_ = TDataSetState::dsInactive;
  bool enabled_ = true;
  bool autoEdit_ = true;
};

} // namespace platform::dataset
