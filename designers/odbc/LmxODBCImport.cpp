#include "designers/odbc/LmxODBCImport.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

namespace designers {

namespace {

constexpr size_t kOdbcMaxValueBytes = size_t{16} << 20; // one value at most
constexpr SQLSMALLINT kOdbcMaxColumns = 1024;

// Replaces every occurrence of Secret in Text (secrets shorter than 3
// characters would cut ordinary words, and such are not secrets anyway).
void OdbcScrub(std::string& Text, const std::string& Secret) {
  if (Secret.size() < 3) return;
  for (size_t at = Text.find(Secret); at != std::string::npos; at = Text.find(Secret, at + 3))
    Text.replace(at, Secret.size(), "***");
}

// The diagnostics of a handle as one text.
std::string OdbcDiagnostics(SQLSMALLINT Type, SQLHANDLE Handle) {
  std::string text;
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(Type, Handle, record, state, &native, message, sizeof message, &length)))
      break;
    if (!text.empty()) text += "; ";
    text += reinterpret_cast<const char*>(state);
    text += " ";
    text += reinterpret_cast<const char*>(message);
  }
  return text.empty() ? std::string("unbekannter Fehler") : text;
}

[[noreturn]] void OdbcFail(const std::string& What, SQLSMALLINT Type, SQLHANDLE Handle,
                           const std::vector<std::string>& Secrets = {}) {
  std::string message = What + ": " + OdbcDiagnostics(Type, Handle);
  for (const std::string& secret : Secrets) OdbcScrub(message, secret);
  throw EOdbcImport(message);
}

// A connection-string attribute value in braces ("}" doubled), so that it
// cannot end the attribute early.
std::string OdbcBraced(const std::string& Value) {
  std::string result = "{";
  for (const char ch : Value) {
    result += ch;
    if (ch == '}') result += '}';
  }
  return result + "}";
}

std::string OdbcStatementText(const std::string& Sql) {
  const bool bareName = !Sql.empty() && Sql.find_first_of(" \t\r\n") == std::string::npos;
  if (!bareName) return Sql;
  std::string quoted = "\"";
  for (const char ch : Sql) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  return "SELECT * FROM " + quoted + "\"";
}

// A column's value as UTF-16; nothing for NULL.
std::optional<std::u16string> OdbcReadValue(SQLHSTMT Statement, SQLUSMALLINT Column) {
  std::u16string value;
  std::vector<SQLWCHAR> chunk(4096);
  for (;;) {
    SQLLEN indicator = 0;
    const SQLRETURN rc =
        SQLGetData(Statement, Column, SQL_C_WCHAR, chunk.data(), SQLLEN(chunk.size() * sizeof(SQLWCHAR)), &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) OdbcFail("Wert der Spalte " + std::to_string(Column), SQL_HANDLE_STMT, Statement);
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    const size_t room = chunk.size() - 1;
    const size_t got = indicator == SQL_NO_TOTAL || size_t(indicator) / sizeof(SQLWCHAR) > room
                           ? room
                           : size_t(indicator) / sizeof(SQLWCHAR);
    for (size_t i = 0; i < got; ++i) value += static_cast<char16_t>(chunk[i]);
    if (value.size() * sizeof(char16_t) > kOdbcMaxValueBytes)
      throw EOdbcImport("Wert der Spalte " + std::to_string(Column) + " ist zu groß");
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

} // namespace

struct TLmxODBCImport::THandles {
  SQLHENV Environment = SQL_NULL_HENV;
  SQLHDBC Connection = SQL_NULL_HDBC;
  SQLHSTMT Statement = SQL_NULL_HSTMT;
  bool Connected = false;

  THandles() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Environment)))
      throw EOdbcImport("ODBC-Umgebung kann nicht angelegt werden");
    SQLSetEnvAttr(Environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  ~THandles() {
    CloseStatement();
    CloseConnection();
    SQLFreeHandle(SQL_HANDLE_ENV, Environment);
  }
  THandles(const THandles&) = delete;
  THandles& operator=(const THandles&) = delete;

  void CloseStatement() {
    if (Statement == SQL_NULL_HSTMT) return;
    SQLFreeHandle(SQL_HANDLE_STMT, Statement);
    Statement = SQL_NULL_HSTMT;
  }
  void CloseConnection() {
    if (Connection == SQL_NULL_HDBC) return;
    if (Connected) SQLDisconnect(Connection);
    SQLFreeHandle(SQL_HANDLE_DBC, Connection);
    Connection = SQL_NULL_HDBC;
    Connected = false;
  }
};

TLmxODBCImport::TLmxODBCImport() : handles_(std::make_unique<THandles>()) {}

TLmxODBCImport::~TLmxODBCImport() = default;

void TLmxODBCImport::Connect(const std::string& DataSource, const std::string& UserName,
                             const std::string& Password) {
  handles_->CloseStatement();
  handles_->CloseConnection();
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, handles_->Environment, &handles_->Connection)))
    OdbcFail("ODBC-Verbindung", SQL_HANDLE_ENV, handles_->Environment);
  SQLHDBC connection = handles_->Connection;
  SQLRETURN rc = SQL_ERROR;
  if (DataSource.find('=') != std::string::npos) {
    std::string text = DataSource;
    if (!UserName.empty()) text += ";UID=" + OdbcBraced(UserName);
    if (!Password.empty()) text += ";PWD=" + OdbcBraced(Password);
    rc = SQLDriverConnect(connection, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQLSMALLINT(text.size()),
                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The text held the password: its bytes do not outlive the call.
    std::fill(text.begin(), text.end(), '\0');
  } else {
    rc = SQLConnect(connection, reinterpret_cast<SQLCHAR*>(const_cast<char*>(DataSource.c_str())), SQL_NTS,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(UserName.c_str())), SQL_NTS,
                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(Password.c_str())), SQL_NTS);
  }
  if (!SQL_SUCCEEDED(rc))
    OdbcFail("Verbindung zur ODBC-Datenquelle fehlgeschlagen", SQL_HANDLE_DBC, connection, {Password, UserName});
  handles_->Connected = true;
}

void TLmxODBCImport::OpenQuery(const std::string& Sql) {
  handles_->CloseStatement();
  if (!handles_->Connected) throw EOdbcImport("Keine Verbindung zu einer ODBC-Datenquelle");
  if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, handles_->Connection, &handles_->Statement)))
    OdbcFail("ODBC-Abfrage", SQL_HANDLE_DBC, handles_->Connection);
  std::string text = OdbcStatementText(Sql);
  if (!SQL_SUCCEEDED(SQLExecDirect(handles_->Statement, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)))
    OdbcFail("ODBC-Abfrage fehlgeschlagen", SQL_HANDLE_STMT, handles_->Statement);
}

int32_t TLmxODBCImport::Execute() {
  if (destination_ == nullptr || !destination_->Active())
    throw EOdbcImport("Die Zieltabelle des ODBC-Imports ist nicht geöffnet");
  SQLHSTMT statement = handles_->Statement;
  if (statement == SQL_NULL_HSTMT) throw EOdbcImport("Keine ODBC-Abfrage geöffnet");
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &columns)))
    OdbcFail("ODBC-Abfrage", SQL_HANDLE_STMT, statement);
  if (columns > kOdbcMaxColumns) throw EOdbcImport("Zu viele Spalten im Ergebnis der ODBC-Abfrage");
  // Result column (1-based) to destination field.
  std::vector<std::pair<SQLUSMALLINT, platform::dataset::TField*>> mapping;
  for (SQLSMALLINT column = 1; column <= columns; ++column) {
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLColAttribute(statement, SQLUSMALLINT(column), SQL_DESC_NAME, name, sizeof name, &length,
                                       nullptr)))
      OdbcFail("Spaltenname", SQL_HANDLE_STMT, statement);
    platform::dataset::TField* field = destination_->FindField(reinterpret_cast<const char*>(name));
    if (field != nullptr && !field->ReadOnly()) mapping.emplace_back(SQLUSMALLINT(column), field);
  }
  int32_t appended = 0;
  for (;;) {
    const SQLRETURN rc = SQLFetch(statement);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) OdbcFail("ODBC-Datensatz", SQL_HANDLE_STMT, statement);
    destination_->Append();
    try {
      for (const auto& [column, field] : mapping) {
        const std::optional<std::u16string> value = OdbcReadValue(statement, column);
        if (value)
          field->SetAsWideString(*value);
        else
          field->Clear();
      }
      destination_->Post();
    } catch (...) {
      destination_->Cancel();
      throw;
    }
    ++appended;
  }
  return appended;
}

} // namespace designers
