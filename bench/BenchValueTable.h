#pragma once
// The table the engine-interface benches share: "Werte" with Nr (LongInt),
// Name (a string of 20) and Betrag (Float), its rows in shuffled order, the
// checksum every side folds its reads into, and SQLite's twin table t.

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSqlite.h"
#include "storage/NvxFieldCodec.h"

namespace nvxbench {

inline constexpr int16_t kValueNr = 1, kValueName = 2, kValueBetrag = 3;

// The row count from the environment variable Variable, else a million.
int32_t RecordCountFrom(const char* Variable);

// Raises std::runtime_error naming What unless Ok.
void Check(bool Ok, const std::string& What);

struct ValueRow {
  int32_t Nr;
  std::string Name;
  double Betrag;
};

// Rows numbered 1 to Count in shuffled order with random amounts, drawn from
// Random (which the caller may go on drawing from).
std::vector<ValueRow> ShuffledValueRows(int32_t Count, std::mt19937& Random);

// What a side read, folded into one number all sides must agree on.
struct ValueChecksum {
  double Sum = 0;
  void Add(int32_t Nr, std::string_view Name, double Betrag) { Sum += Nr + static_cast<double>(Name.size()) + Betrag; }
};

using ValuePlaces = std::array<TNvxFieldPlace, 4>;

// Creates "Werte" through the engine interface in the session's open
// database and opens it with full rights: the table handle.
int16_t CreateValueTable(int16_t Session, int32_t Capacity);
// Where each column of a cursor over "Werte" lies in its record buffer.
ValuePlaces ValuePlacesOf(int16_t Cursor);
void WriteValueRow(uint8_t* Record, const ValuePlaces& Places, const ValueRow& Row);
// Reads one record buffer into Sum; Name is the caller's scratch text.
void AddValueRecord(const uint8_t* Record, const ValuePlaces& Places, std::string& Name, ValueChecksum& Sum);

// SQLite's twin: t(nr INTEGER, name TEXT, betrag REAL), and rows into it
// through one prepared statement (the caller decides the transaction).
void CreateSqliteValueTable(SqliteDatabase& Database);
void InsertSqliteValueRows(SqliteDatabase& Database, std::span<const ValueRow> Rows);
// Folds the current row of a statement selecting nr, name, betrag into Sum.
void AddSqliteValueRow(sqlite3_stmt* Row, ValueChecksum& Sum);

} // namespace nvxbench
