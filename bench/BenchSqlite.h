#pragma once
// SQLite as a peer of the comparisons: a database opened in single-thread mode
// (the mode can be set once per process, before SQLite is used: each peer runs
// in a child process of its own), statements run or prepared on it. Every
// failure raises std::runtime_error with SQLite's message.

#include <sqlite3.h>

#include <memory>
#include <string>

namespace nvxbench {

class SqliteDatabase {
public:
  // Opens or creates the database file Path.
  explicit SqliteDatabase(const std::string& Path);
  sqlite3* Get() const { return db_.get(); }
  // Runs SQL that gives no rows.
  void Exec(const std::string& Sql);

  // A prepared statement, finalized when it goes.
  class Statement {
  public:
    Statement(SqliteDatabase& Database, const char* Sql);
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Get() const { return statement_; }

  private:
    sqlite3_stmt* statement_ = nullptr;
  };

private:
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db_{nullptr, sqlite3_close};
};

} // namespace nvxbench
