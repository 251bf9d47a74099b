/*
 * Writes 120 rows drawn from a seeded generator to two places, the engine through a data set and
 * an in-memory SQLite database, so that the records a filter shows can be compared with those a
 * WHERE returns. SetUp makes the dictionary and customer tables in one engine session, ends it,
 * then fills both sides row by row through the database component. Engine record numbers and
 * SQLite's Nr must agree, since Walk and Numbers, or WalkSet and NumberSet where order does not
 * matter, are compared by them.
 */
#pragma once
// A customer table for the data sets' filter and search tests, filled through
// the table component from a fixed seed, and the same rows in SQLite, whose
// WHERE is the oracle: Nr (record id), Name, Preis (float, may be NULL),
// Menge (integer, may be NULL), Notiz (words of a small list, searched by a
// full-text index over the dictionary Woerter), and an index on Name.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/table/NvxEngTable.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace datasettest {

// Names whose quotes, operators and braces must reach the engine as text.
inline const std::vector<std::string> kCustomerNames = {
    "Abel", "Meier", "Meierei", "O'Brien", "x' or Name <> '", "Abel' OR '1' = '1", "(Abel)] or [",
    "{Name}", "10%", "1_0", "50", "Zander",
};
inline const std::vector<std::string> kNoteWords = {"rot", "blau", "gruen", "gelb", "haus", "baum"};

// An empty optional stands for NULL on both sides: neither fill assigns a value for it.
struct TCustomerRow {
  std::string Name;
  std::optional<double> Preis;
  std::optional<int32_t> Menge;
  std::string Notiz;
};

// An in-memory SQLite database that answers record numbers.
class TSqliteOracle {
public:
  TSqliteOracle() { EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  ~TSqliteOracle() { sqlite3_close(db_); }
  TSqliteOracle(const TSqliteOracle&) = delete;
  TSqliteOracle& operator=(const TSqliteOracle&) = delete;

  void Execute(const std::string& Sql) {
    char* error = nullptr;
    // The message stays null on success, so it is replaced before streaming; sqlite3_free accepts
    // null.
    EXPECT_EQ(sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << Sql;
    sqlite3_free(error);
  }
  void Insert(int32_t Nr, const TCustomerRow& Row) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO Kunden VALUES (?,?,?,?,?)", -1, &statement, nullptr), SQLITE_OK);
    sqlite3_bind_int(statement, 1, Nr);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the statement does not depend on the row's
    // lifetime.
    sqlite3_bind_text(statement, 2, Row.Name.c_str(), -1, SQLITE_TRANSIENT);
    // A parameter that is never bound is NULL in SQLite, which is how a missing Preis or Menge is
    // stored.
    if (Row.Preis) sqlite3_bind_double(statement, 3, *Row.Preis);
    if (Row.Menge) sqlite3_bind_int(statement, 4, *Row.Menge);
    sqlite3_bind_text(statement, 5, Row.Notiz.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
  }
  // The first column of every row of Sql.
  std::vector<int32_t> Numbers(const std::string& Sql) {
    std::vector<int32_t> numbers;
    sqlite3_stmt* statement = nullptr;
    // If Sql does not compile, the statement stays null: the test fails here, the loop is skipped
    // and the result is empty.
    EXPECT_EQ(sqlite3_prepare_v2(db_, Sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << Sql;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) numbers.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return numbers;
  }
  // Drops order and duplicates; use Numbers where a test is about either.
  std::set<int32_t> NumberSet(const std::string& Sql) {
    const std::vector<int32_t> numbers = Numbers(Sql);
    return {numbers.begin(), numbers.end()};
  }

private:
  sqlite3* db_ = nullptr;
};

class DataSetFilterFixture : public apitest::ApiTest {
protected:
  static constexpr uint32_t kSeed = 20261214;
  // At least 12 rows are needed for each entry of kCustomerNames to occur.
  static constexpr int32_t kRows = 120;

  void SetUp() override {
    const int16_t session = OpenDirectoryDatabase("db");
    apitest::TTableDefinition words;
    words.Spec.Name = "Woerter";
    words.Columns = {apitest::ColumnSpec("Wort", ctString, 40), apitest::ColumnSpec("Id", ctRecordId, 1)};
    ASSERT_EQ(words.Create(session), 0) << LastError(session);
    const int16_t dictionary = NvxOpenTable(session, u"Woerter", u"", 0x0F, 0, 0);
    ASSERT_EQ(NvxTableCreateIndex(dictionary, "NachWort", "Wort", 0, 0, nullptr), 0) << LastError(session);

    apitest::TTableDefinition customers;
    customers.Spec.Name = "Kunden";
    customers.Spec.Level = 5;
    customers.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 40),
                         apitest::ColumnSpec("Preis", ctFloat), apitest::ColumnSpec("Menge", ctLongInt),
                         apitest::ColumnSpec("Notiz", ctString, 80)};
    for (TNvxColumnInfoRec& column : customers.Columns) column.Attributes = 0x28; // may be NULL, null-flag byte
    ASSERT_EQ(customers.Create(session), 0) << LastError(session);
    const int16_t table = NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0);
    ASSERT_EQ(NvxTableCreateIndex(table, "Name", "Name", 0, 0, nullptr), 0) << LastError(session);
    // The index names Woerter as its dictionary, which is why that table is made first.
    ASSERT_EQ(NvxTableCreateFulltextIndex(table, "Volltext", "Notiz", "Woerter", nullptr), 0) << LastError(session);
    ASSERT_EQ(NvxDeleteSession(session), 0);
    database_.SetDatabaseName("Db");
    database_.SetLocation(dir.File("db"));
    database_.SetPrivateDir(dir.File("private"));

    // SQLite's LIKE ignores the case of ASCII letters by default; with this setting 'abel%' no
    // longer matches Abel.
    oracle_.Execute("PRAGMA case_sensitive_like = ON");
    oracle_.Execute("CREATE TABLE Kunden (Nr INTEGER PRIMARY KEY, Name TEXT, Preis REAL, Menge INTEGER, Notiz TEXT)");
    // The dictionary of the full-text index is open in the session while Kunden changes.
    auto dictionaryTable = Table("Woerter");
    dictionaryTable->Open();
    std::mt19937 random(kSeed);
    auto filler = Table();
    filler->Open();
    for (int32_t nr = 1; nr <= kRows; ++nr) {
      const TCustomerRow row = RandomRow(random, nr);
      filler->Append();
      filler->FieldByName("Name").SetAsString(row.Name);
      if (row.Preis) filler->FieldByName("Preis").SetAsFloat(*row.Preis);
      if (row.Menge) filler->FieldByName("Menge").SetAsInteger(*row.Menge);
      filler->FieldByName("Notiz").SetAsString(row.Notiz);
      filler->Post();
      // Stops the fill at the first record whose engine number differs from the Nr given to
      // SQLite, as comparisons by number would then mean nothing.
      ASSERT_EQ(filler->GetRecordNumber(), nr);
      oracle_.Insert(nr, row);
    }
  }

  // The sequence of draws is part of the data: an added, removed or reordered pick changes the
  // rows that follow.
  static TCustomerRow RandomRow(std::mt19937& Random, int32_t Nr) {
    // The standard fixes mt19937's output but not that of its distributions, so the plain
    // remainder gives the same rows with every standard library.
    auto pick = [&Random](size_t Count) { return static_cast<size_t>(Random() % Count); };
    TCustomerRow row;
    // Records 1 to 12 take the names in list order without a draw, so record 4 is O'Brien; later
    // ones draw a name and repeat them.
    row.Name = Nr <= static_cast<int32_t>(kCustomerNames.size()) ? kCustomerNames[static_cast<size_t>(Nr - 1)]
                                                                   : kCustomerNames[pick(kCustomerNames.size())];
    // About one row in five has no Preis. The others run from (0 - 4) / 4 = -1 to (16 - 4) / 4 = 3
    // in quarters, which a double holds exactly, so equality means the same on both sides.
    if (pick(5) != 0) row.Preis = static_cast<double>(static_cast<int32_t>(pick(17)) - 4) / 4;
    // Values run from -2 to 4, so negative numbers and zero occur beside NULL.
    if (pick(5) != 0) row.Menge = static_cast<int32_t>(pick(7)) - 2;
    const size_t words = 1 + pick(3);
    // One to three words joined by single blanks; a word may come twice, as in "rot rot".
    for (size_t i = 0; i < words; ++i) row.Notiz += (i > 0 ? " " : "") + kNoteWords[pick(kNoteWords.size())];
    return row;
  }

  // The table comes back closed and owned by the caller, who may set a filter or index before
  // opening it.
  std::unique_ptr<nvx::dataset::TNvxTable> Table(const char* Name = "Kunden") {
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(Name);
    return table;
  }

  // The engine record numbers the data set shows, from its first record on.
  static std::vector<int32_t> Walk(nvx::dataset::TNvxDataSet& DataSet) {
    std::vector<int32_t> numbers;
    // Moves the data set's own position: it starts at the first record wherever the set stood and
    // leaves it at the end.
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) numbers.push_back(DataSet.GetRecordNumber());
    return numbers;
  }
  static std::set<int32_t> WalkSet(nvx::dataset::TNvxDataSet& DataSet) {
    const std::vector<int32_t> numbers = Walk(DataSet);
    return {numbers.begin(), numbers.end()};
  }

  nvx::dataset::TNvxDatabase database_;
  TSqliteOracle oracle_;
};

} // namespace datasettest
