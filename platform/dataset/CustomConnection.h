#pragma once
// TCustomConnection: the base of connection components (a database). It is
// Connected or not, runs its Before/After Connect and Disconnect events
// around the descendant's DoConnect and DoDisconnect, and keeps the data
// sets registered with it (each with an optional handler that hears of
// every connect and disconnect). A registered data set that goes is dropped.
// A concrete connection disconnects in its own destructor.

#include <functional>
#include <vector>

#include "platform/Component.h"

namespace platform::dataset {

class TDataSet;
class TCustomConnection;

using TConnectionNotifyEvent = std::function<void(TCustomConnection&)>;
using TConnectChangeEvent = std::function<void(bool Connecting)>;

class TCustomConnection : public platform::Component {
public:
  TCustomConnection() = default;
  ~TCustomConnection() override;

  bool Connected() const { return GetConnected(); }
  // While loading, remembered until Loaded.
  void SetConnected(bool Value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  int32_t DataSetCount() const noexcept { return static_cast<int32_t>(clients_.size()); }
  TDataSet* DataSets(int32_t Index) const;
  virtual void RegisterClient(TDataSet& DataSet, TConnectChangeEvent Event = {});
  virtual void UnRegisterClient(TDataSet& DataSet);

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const { return false; }
  // Tells the registered data sets' handlers.
  void SendConnectEvent(bool Connecting);
  void Loaded() override;
  void Notification(platform::Component& Other, Operation Op) override;

private:
  struct Client {
    TDataSet* DataSet;
    TConnectChangeEvent Event;
  };
  std::vector<Client> clients_;
  bool streamedConnected_ = false;
};

} // namespace platform::dataset
