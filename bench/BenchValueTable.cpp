/*
 * Builds the same three-column table in the engine and in SQLite and folds what is read back from
 * either into a ValueChecksum. Rows are generated once as ValueRow values, so both sides can store
 * identical data. On the engine side a cursor's column places must be fetched first, since writing
 * and reading a record buffer both go through them; the SQLite side binds and reads by column
 * position.
 */
#include "bench/BenchValueTable.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxRelationColumns.h"

namespace nvxbench {

int32_t RecordCountFrom(const char* Variable) {
  const char* text = std::getenv(Variable);
  // atoi gives 0 for text that does not start with a number, so an unset variable, "abc" and "-5"
  // all end in the default of a million.
  const int32_t count = text != nullptr ? std::atoi(text) : 0;
  return count > 0 ? count : 1'000'000;
}

void Check(bool Ok, const std::string& What) {
  if (!Ok) throw std::runtime_error(What);
}

std::vector<ValueRow> ShuffledValueRows(int32_t Count, std::mt19937& Random) {
  std::vector<int32_t> numbers(static_cast<size_t>(Count));
  std::iota(numbers.begin(), numbers.end(), 1);
  std::shuffle(numbers.begin(), numbers.end(), Random);
  std::vector<ValueRow> rows;
  rows.reserve(numbers.size());
  // The shuffle has already drawn from Random, so the order of these steps decides the amounts a
  // given seed yields. Amounts run from 0.00 to 999.99: a remainder of 12345 becomes 123.45.
  for (const int32_t n : numbers)
    rows.push_back({n, "Name " + std::to_string(n), static_cast<double>(Random() % 100'000) / 100.0});
  return rows;
}

int16_t CreateValueTable(int16_t Session, int32_t Capacity) {
  TNvxTableSpec spec;
  spec.Name = "Werte";
  spec.Capacity = Capacity;
  std::vector<TNvxColumnInfoRec> columns(3);
  columns[0].Name = "Nr", columns[0].Type = ctLongInt;
  columns[1].Name = "Name", columns[1].Type = ctString, columns[1].Size = 20;
  columns[2].Name = "Betrag", columns[2].Type = ctFloat;
  std::array<uint8_t, TNvxTableSpec::kSize> specBlock{};
  spec.WriteTo(specBlock);
  // The column records lie back to back in one buffer, column i starting at i * kSize, and the
  // count of 3 passed below must match them.
  std::vector<uint8_t> columnBlocks(columns.size() * TNvxColumnInfoRec::kSize);
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i].WriteTo(std::span<uint8_t, TNvxColumnInfoRec::kSize>(columnBlocks.data() + i * TNvxColumnInfoRec::kSize,
                                                                      TNvxColumnInfoRec::kSize));
  Check(NvxCreateTable(Session, specBlock.data(), u"", 3, columnBlocks.data(), 0, nullptr, 0, nullptr, 0, nullptr) == 0,
        "table");
  const int16_t table = NvxOpenTable(Session, u"Werte", u"", 0x0F, 0, 0);
  Check(table > 0, "open table");
  return table;
}

ValuePlaces ValuePlacesOf(int16_t Cursor) {
  // Columns are numbered from 1, so entry 0 stays value-initialised and the kValue constants index
  // the array directly.
  ValuePlaces places{};
  const int16_t level = NvxCursorGetTableLevel(Cursor);
  for (int16_t column = kValueNr; column <= kValueBetrag; ++column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    Check(NvxCursorGetColumnInfo(Cursor, column, block.data()) == 0, "column");
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    places[static_cast<size_t>(column)] = TNvxFieldPlace{info.Offset, info.FieldSize, level, (info.Attributes & 0x08) != 0};
  }
  return places;
}

void WriteValueRow(uint8_t* Record, const ValuePlaces& Places, const ValueRow& Row) {
  NvxWriteIntegerField(Record, Places[kValueNr], false, Row.Nr);
  NvxWriteStringField(Record, Places[kValueName], false, Row.Name);
  NvxWriteFloatField(Record, Places[kValueBetrag], false, Row.Betrag);
}

void AddValueRecord(const uint8_t* Record, const ValuePlaces& Places, std::string& Name, ValueChecksum& Sum) {
  int32_t nr = 0;
  double betrag = 0;
  NvxReadIntegerField(Record, Places[kValueNr], nr);
  NvxReadStringField(Record, Places[kValueName], Name);
  NvxReadFloatField(Record, Places[kValueBetrag], betrag);
  // Number, name length and amount are summed: 7, "Name 7" and 1.50 add 7 + 6 + 1.5 = 14.5.
  Sum.Add(nr, Name, betrag);
}

void CreateSqliteValueTable(SqliteDatabase& Database) {
  Database.Exec("CREATE TABLE t(nr INTEGER, name TEXT, betrag REAL)");
}

void InsertSqliteValueRows(SqliteDatabase& Database, std::span<const ValueRow> Rows) {
  const SqliteDatabase::Statement insert(Database, "INSERT INTO t VALUES (?, ?, ?)");
  for (const ValueRow& row : Rows) {
    sqlite3_bind_int(insert.Get(), 1, row.Nr);
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and -1 lets it find the length
    // from the terminating zero.
    sqlite3_bind_text(insert.Get(), 2, row.Name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(insert.Get(), 3, row.Betrag);
    Check(sqlite3_step(insert.Get()) == SQLITE_DONE, "insert");
    // A stepped statement must be reset before new values can be bound to it for the next row.
    sqlite3_reset(insert.Get());
  }
}

void AddSqliteValueRow(sqlite3_stmt* Row, ValueChecksum& Sum) {
  // Result columns count from 0, while bound parameters count from 1. A NULL name comes back as a
  // null pointer and is added as an empty text.
  const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(Row, 1));
  Sum.Add(sqlite3_column_int(Row, 0), name != nullptr ? name : "", sqlite3_column_double(Row, 2));
}

} // namespace nvxbench
