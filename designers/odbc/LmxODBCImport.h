#pragma once
// Appends the rows of an ODBC data source to an open engine table: connect
// (a data-source name with user and password, or a connection string),
// open a table or a query, then append every row, each column of the result
// into the destination field of the same name (compared case-blind; result
// columns without such a field are left out, read-only fields too).
//
// The user name and password are used for the connection only: they are
// kept nowhere, written to no log, and cut out of every error text.
// Failures raise EOdbcImport with the driver's diagnostics.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Exception.h"

namespace platform::dataset {
class TDataSet;
}

namespace designers {

class EOdbcImport : public platform::Exception {
public:
  using Exception::Exception;
};

class TLmxODBCImport {
public:
  TLmxODBCImport();
  ~TLmxODBCImport();
  TLmxODBCImport(const TLmxODBCImport&) = delete;
  TLmxODBCImport& operator=(const TLmxODBCImport&) = delete;

  // The open data set the rows go to (not owned).
  void SetDestination(platform::dataset::TDataSet* DataSet) noexcept { destination_ = DataSet; }
  // Closes a previous connection and opens DataSource: a data-source name,
  // or a connection string (a text holding "="), to which a user name and
  // password given here are added as their own attributes.
  void Connect(const std::string& DataSource, const std::string& UserName, const std::string& Password);
  // Closes a previous result and runs Sql; a bare name (no blank) reads
  // that table whole.
  void OpenQuery(const std::string& Sql);
  // Appends every row of the result: the number of rows appended.
  int32_t Execute();

private:
  struct THandles;
  std::unique_ptr<THandles> handles_;
  platform::dataset::TDataSet* destination_ = nullptr;
};

} // namespace designers
