#pragma once
// Test support: an ODBC data source over a sqlite3 database in a temporary
// folder, reached through the SQLite driver of the system with data-source
// files of the test's own (ODBCSYSINI, ODBCINI). Install it in a suite's
// SetUpTestSuite and remove it in TearDownTestSuite: the driver manager's
// configuration library keeps what it parsed while it stays loaded, so the
// files are made once and serve every suite of the process (the folder goes
// at its end); Remove deletes the database only.

#include <string>

namespace nvxtest {

class TOdbcTestSource {
public:
  static constexpr const char* kDataSource = "NvxQuelle";
  static constexpr const char* kDriverName = "NvxSQLite3";
  static constexpr const char* kDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

  static void Install();
  static void Remove();
  // The sqlite3 database behind kDataSource, and another file in the same folder.
  static std::string DatabaseFile();
  static std::string File(const std::string& Name);
  // Deletes the database and makes it anew from Sql (through the sqlite3 shell).
  static void MakeDatabase(const std::string& Sql);
  // The statements of a "kunden" table: an auto-number, umlauts, a quote
  // and a ";" in values, a NULL, a float and a large integer.
  static std::string KundenSql();
};

} // namespace nvxtest
