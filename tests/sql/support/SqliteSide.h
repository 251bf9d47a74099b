#pragma once
// sqlite3 in memory as the oracle of the differential tests: statements run
// and rows printed as the engine's side prints them (numbers by their value,
// NULL as "NULL", texts as they are, columns joined by "|").

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace sqltest {

using TRowTexts = std::vector<std::string>;

// A number as both sides print it.
inline std::string NumberText(double Value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", Value);
  return text;
}

class SqliteSide {
public:
  SqliteSide() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    Exec("PRAGMA case_sensitive_like = ON");
  }
  ~SqliteSide() { sqlite3_close(db_); }
  SqliteSide(const SqliteSide&) = delete;
  SqliteSide& operator=(const SqliteSide&) = delete;

  void Exec(const std::string& Sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(Sql + ": " + text);
    }
  }
  // The rows a statement changed.
  int Changes() const { return sqlite3_changes(db_); }
  TRowTexts Query(const std::string& Sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(Sql + ": " + sqlite3_errmsg(db_));
    TRowTexts rows;
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        if (column > 0) row += "|";
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_NULL: row += "NULL"; break;
          case SQLITE_INTEGER:
          case SQLITE_FLOAT: row += NumberText(sqlite3_column_double(statement, column)); break;
          default: row += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        }
      }
      rows.push_back(row);
    }
    const std::string error = stepped == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
    if (!error.empty()) throw std::runtime_error(Sql + ": " + error);
    return rows;
  }

private:
  sqlite3* db_ = nullptr;
};

} // namespace sqltest
