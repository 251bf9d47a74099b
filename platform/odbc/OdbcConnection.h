#pragma once
// TOdbcConnection: a connection to an ODBC data source by its name, with a
// user name and a password handed to the driver manager as arguments of
// their own (SQLConnect). The name is only ever a name: a text holding
// ";DRIVER=..." names no data source and opens nothing else. User name and
// password serve the one connect and are kept nowhere; an error text of the
// connect has them cut out.
//
// The catalog (GetTableNames, GetFieldNames) lists what the data source
// holds; TOdbcDataSet reads statements over the connection. Data sets
// registered with the connection close when it disconnects.

#include <string>
#include <vector>

#include "platform/dataset/CustomConnection.h"
#include "platform/odbc/OdbcHandle.h"

namespace platform::odbc {

class TOdbcConnection : public platform::dataset::TCustomConnection {
public:
  TOdbcConnection() = default;
  ~TOdbcConnection() override;

  // Closes an open connection, then opens DataSource; raises EOdbcError with
  // the driver manager's text when that fails (the connection stays closed).
  void Connect(const std::string& DataSource, const std::string& UserName, const std::string& Password);
  // The name of the data source connected last.
  const std::string& DataSource() const noexcept { return dataSource_; }

  // The names of the data source's tables and views; SystemTables adds its
  // system tables.
  void GetTableNames(std::vector<std::string>& Names, bool SystemTables = false) const;
  // The column names of Table, in their order.
  void GetFieldNames(const std::string& Table, std::vector<std::string>& Names) const;

  // A new statement handle on the open connection.
  TOdbcHandle NewStatement() const;

protected:
  void DoConnect() override;
  void DoDisconnect() override;
  bool GetConnected() const override { return static_cast<bool>(connection_); }

private:
  void EnsureEnvironment();
  void CheckConnected() const;

  TOdbcHandle environment_;
  TOdbcHandle connection_;
  std::string dataSource_;
  // Set only while Connect runs.
  const std::string* userName_ = nullptr;
  const std::string* password_ = nullptr;
};

} // namespace platform::odbc
