/*
 * Opens and closes one ODBC connection and lists the tables and columns behind it. Connect lends
 * the login to DoConnect through two pointers and runs the base class's Open; DoConnect makes the
 * environment on first use and then connects. A set connection_ is what counts as connected, and
 * NewStatement checks it before the catalog calls get a statement.
 */
#include "platform/odbc/OdbcConnection.h"

#include <sqlext.h>

#include "platform/odbc/OdbcError.h"

namespace platform::odbc {

namespace {

constexpr size_t kOdbcMaxCatalogRows = 100000;
constexpr SQLLEN kOdbcNameBytes = 1024;

SQLCHAR* OdbcText(const std::string& Text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(Text.c_str())); }

// The text column Column of every row of a catalog result, into Names.
void OdbcCollectColumn(SQLHSTMT Statement, SQLUSMALLINT Column, std::vector<std::string>& Names) {
  // Names is appended to, not cleared, and a null value adds nothing. At the row limit the loop
  // ends without an error, keeping what was read.
  for (size_t rows = 0; rows < kOdbcMaxCatalogRows; ++rows) {
    const SQLRETURN rc = SQLFetch(Statement);
    if (rc == SQL_NO_DATA) return;
    if (!SQL_SUCCEEDED(rc)) OdbcRaise("ODBC-Katalog", SQL_HANDLE_STMT, Statement);
    SQLCHAR name[kOdbcNameBytes] = {};
    SQLLEN indicator = 0;
    if (!SQL_SUCCEEDED(SQLGetData(Statement, Column, SQL_C_CHAR, name, sizeof name, &indicator)))
      OdbcRaise("ODBC-Katalog", SQL_HANDLE_STMT, Statement);
    if (indicator != SQL_NULL_DATA) Names.emplace_back(reinterpret_cast<const char*>(name));
  }
}

} // namespace

TOdbcConnection::~TOdbcConnection() {
  MarkDestroying();
  // Has to run in this destructor: once the base destructor is reached, a virtual call no longer
  // finds this class's DoDisconnect.
  Close();
}

void TOdbcConnection::EnsureEnvironment() {
  if (environment_) return;
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle)))
    throw EOdbcError("Die ODBC-Umgebung kann nicht angelegt werden");
  environment_ = TOdbcHandle(SQL_HANDLE_ENV, handle);
  // Must come before a connection handle is allocated; the driver manager refuses one from an
  // environment that has declared no version.
  SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
}

void TOdbcConnection::Connect(const std::string& DataSource, const std::string& UserName,
                              const std::string& Password) {
  Close();
  dataSource_ = DataSource;
  // Borrowed from the caller for this one Open. Both ways out reset the pointers, since the
  // strings may be gone once Connect has returned.
  userName_ = &UserName;
  password_ = &Password;
  try {
    Open();
  } catch (...) {
    userName_ = password_ = nullptr;
    throw;
  }
  userName_ = password_ = nullptr;
}

void TOdbcConnection::DoConnect() {
  EnsureEnvironment();
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment_.Get(), &handle)))
    OdbcRaise("ODBC-Verbindung", SQL_HANDLE_ENV, environment_.Get());
  // Owns the handle from here on, so a failed connect frees it on the throw and connection_ stays
  // empty.
  TOdbcHandle connection(SQL_HANDLE_DBC, handle);
  static const std::string kOdbcNone;
  const std::string& user = userName_ != nullptr ? *userName_ : kOdbcNone;
  const std::string& password = password_ != nullptr ? *password_ : kOdbcNone;
  const SQLRETURN rc = SQLConnect(handle, OdbcText(dataSource_), SQL_NTS, OdbcText(user), SQL_NTS,
                                  OdbcText(password), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) {
    std::string message = "Verbindung zur ODBC-Datenquelle fehlgeschlagen: " + OdbcDiagnostics(SQL_HANDLE_DBC, handle);
    // The password goes first: with user "app" and password "app7", cutting the user name first
    // would break up the password and leave its "7" in the message.
    OdbcScrub(message, password);
    OdbcScrub(message, user);
    throw EOdbcError(message);
  }
  connection_ = std::move(connection);
}

void TOdbcConnection::DoDisconnect() {
  if (!connection_) return;
  // The data sets close first (SendConnectEvent ran before this), so no
  // statement is left on the connection.
  SQLDisconnect(connection_.Get());
  // Only after SQLDisconnect: ODBC does not free a connection handle that is still connected.
  connection_.Reset();
}

void TOdbcConnection::CheckConnected() const {
  if (!connection_) throw EOdbcError("Keine Verbindung zu einer ODBC-Datenquelle");
}

TOdbcHandle TOdbcConnection::NewStatement() const {
  CheckConnected();
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_.Get(), &handle)))
    OdbcRaise("ODBC-Anweisung", SQL_HANDLE_DBC, connection_.Get());
  return TOdbcHandle(SQL_HANDLE_STMT, handle);
}

void TOdbcConnection::GetTableNames(std::vector<std::string>& Names, bool SystemTables) const {
  TOdbcHandle statement = NewStatement();
  static const std::string kOdbcTypes = "TABLE,VIEW";
  static const std::string kOdbcTypesWithSystem = "TABLE,VIEW,SYSTEM TABLE";
  const std::string& types = SystemTables ? kOdbcTypesWithSystem : kOdbcTypes;
  if (!SQL_SUCCEEDED(SQLTables(statement.Get(), nullptr, 0, nullptr, 0, nullptr, 0, OdbcText(types), SQL_NTS)))
    OdbcRaise("Tabellen der ODBC-Datenquelle", SQL_HANDLE_STMT, statement.Get());
  OdbcCollectColumn(statement.Get(), 3, Names); // TABLE_NAME
}

void TOdbcConnection::GetFieldNames(const std::string& Table, std::vector<std::string>& Names) const {
  // The local handle frees the statement on return as well as on a raise, so it does not outlast
  // the listing.
  TOdbcHandle statement = NewStatement();
  if (!SQL_SUCCEEDED(SQLColumns(statement.Get(), nullptr, 0, nullptr, 0, OdbcText(Table), SQL_NTS, nullptr, 0)))
    OdbcRaise("Spalten der Tabelle " + Table, SQL_HANDLE_STMT, statement.Get());
  OdbcCollectColumn(statement.Get(), 4, Names); // COLUMN_NAME
}

} // namespace platform::odbc
