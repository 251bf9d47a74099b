#include "bench/BenchSqlite.h"

#include <stdexcept>

namespace nvxbench {

namespace {

bool ConfigureSingleThread() {
  return sqlite3_config(SQLITE_CONFIG_SINGLETHREAD) == SQLITE_OK && sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& Path) {
  // SQLite takes its configuration only before it starts. A benchmark that ran
  // earlier in this process (or in the parent of this child) may have started
  // it: with all its connections closed, a shutdown lets it be configured anew.
  if (!ConfigureSingleThread() && (sqlite3_shutdown() != SQLITE_OK || !ConfigureSingleThread()))
    throw std::runtime_error("SQLite cannot be put into single-thread mode: a connection is still open in this process");
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  db_.reset(db); // a handle comes back even when the open failed
  if (opened != SQLITE_OK) throw std::runtime_error("sqlite3_open_v2 failed");
}

void SqliteDatabase::Exec(const std::string& Sql) {
  if (sqlite3_exec(db_.get(), Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db_.get()));
}

SqliteDatabase::Statement::Statement(SqliteDatabase& Database, const char* Sql) {
  if (sqlite3_prepare_v2(Database.Get(), Sql, -1, &statement_, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(Database.Get()));
}

} // namespace nvxbench
