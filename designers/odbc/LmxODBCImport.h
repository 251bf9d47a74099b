#pragma once
// Appends the result of an SQL statement on an ODBC data source to an open
// engine data set, by position: column i of the destination takes column i
// of the result; destination columns beyond the result's stay empty, result
// columns beyond the destination's are left out, and an auto-number column
// takes the result's value at its position too. It joins an ODBC
// connection, a query on it and a batch move (append, RecalcAutoInc off,
// link fields as numbers).
//
// Connect hands the data-source name, the user name and the password to the
// driver manager as arguments of their own: a name is only a name, never a
// connection string. User name and password are kept nowhere and never
// reach a log or an error text. Failures raise: EOdbcImport with the
// driver's text for the connection and the query, the batch move's
// EDatabaseError for the move.

#include <cstdint>
#include <string>

#include "api/external/NvxBatchMove.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcDataSet.h"
#include "platform/odbc/OdbcError.h"

namespace nvx::dataset {
class TNvxDataSet;
}

namespace designers {

using EOdbcImport = platform::odbc::EOdbcError;

class TLmxODBCImport {
public:
  TLmxODBCImport();
  ~TLmxODBCImport();
  TLmxODBCImport(const TLmxODBCImport&) = delete;
  TLmxODBCImport& operator=(const TLmxODBCImport&) = delete;

  // The open data set the rows go to (not owned).
  void SetDestination(nvx::dataset::TNvxDataSet* DataSet) noexcept { destination_ = DataSet; }
  // Closes a previous connection, then connects to the data source named
  // DataSource.
  void Connect(const std::string& DataSource, const std::string& UserName, const std::string& Password);
  // Closes a previous result and runs Sql; a bare name (no blank) reads
  // that table whole.
  void OpenQuery(const std::string& Sql);
  // Appends every row of the result: the number of rows appended.
  int32_t Execute();

private:
  platform::odbc::TOdbcConnection connection_;
  platform::odbc::TOdbcDataSet query_;
  nvx::external::TNvxBatchMove batchMove_;
  nvx::dataset::TNvxDataSet* destination_ = nullptr;
};

} // namespace designers
