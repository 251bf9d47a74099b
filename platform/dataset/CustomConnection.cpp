/*
 * Switches a connection on and off and tells the registered data sets about it. SetConnected does
 * nothing when the state already matches; otherwise it wraps the descendant's DoConnect or
 * DoDisconnect in the events and the client handlers. The client list holds plain pointers, which
 * Notification removes when a data set goes.
 */
#include "platform/dataset/CustomConnection.h"

#include <algorithm>

#include "platform/Format.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

TCustomConnection::~TCustomConnection() { MarkDestroying(); }

void TCustomConnection::SetConnected(bool Value) {
  if (IsLoading()) {
    streamedConnected_ = Value;
    return;
  }
  if (Value == GetConnected()) return;
  if (Value) {
    if (BeforeConnect) BeforeConnect(*this);
    // Clients hear of a connect after it is made, but of a disconnect before it happens, so their
    // handlers run while the connection still exists. An exception from DoConnect skips the
    // remaining steps.
    DoConnect();
    SendConnectEvent(true);
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    SendConnectEvent(false);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::Loaded() {
  if (streamedConnected_) {
    // Cleared first, so a failing connect is not repeated by a later Loaded.
    streamedConnected_ = false;
    SetConnected(true);
  }
}

TDataSet* TCustomConnection::DataSets(int32_t Index) const {
  if (Index < 0 || Index >= DataSetCount()) DatabaseError(platform::StrFormat(msg::kListIndexError, Index), this);
  return clients_[static_cast<size_t>(Index)].DataSet;
}

void TCustomConnection::RegisterClient(TDataSet& DataSet, TConnectChangeEvent Event) {
  for (const Client& client : clients_)
    if (client.DataSet == &DataSet) return;
  clients_.push_back({&DataSet, std::move(Event)});
  FreeNotification(DataSet);
}

void TCustomConnection::UnRegisterClient(TDataSet& DataSet) {
  const auto it = std::find_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.DataSet == &DataSet; });
  if (it == clients_.end()) return;
  clients_.erase(it);
  RemoveFreeNotification(DataSet);
}

void TCustomConnection::SendConnectEvent(bool Connecting) {
  // A handler may register or unregister: walk a copy.
  const std::vector<Client> clients = clients_;
  for (const Client& client : clients)
    if (client.Event) client.Event(Connecting);
}

void TCustomConnection::Notification(platform::Component& Other, Operation Op) {
  if (Op != Operation::Remove) return;
  clients_.erase(std::remove_if(clients_.begin(), clients_.end(), [&](const Client& c) { return c.DataSet == &Other; }),
                 clients_.end());
}

} // namespace platform::dataset
