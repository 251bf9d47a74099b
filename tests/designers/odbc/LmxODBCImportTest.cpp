// The ODBC import over a real data source: a sqlite3 database made by the
// test, reached through the driver manager with data-source files of the
// test's own (ODBCSYSINI/ODBCINI). Rows land in an engine table by column
// position; the password shows up in no output and no error text.
#include <QString>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "designers/odbc/LmxODBCImport.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/Process.h"
#include "platform/dataset/Field.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/designers/batchmove/OdbcTestSource.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using designers::EOdbcImport;
using designers::TLmxODBCImport;

namespace {

constexpr const char* kOdbcDriver = nvxtest::TOdbcTestSource::kDriver;
// User and password are unusual strings on purpose: the tests search messages and output for them,
// and a common word could turn up there by chance.
constexpr const char* kOdbcPassword = "Geheim-4711-xyz";
constexpr const char* kOdbcUser = "anna.import";

class LmxODBCImportTest : public ::testing::Test {
protected:
  // A page manager of its own is put in place before the engine starts, and the previous one is
  // kept for the destructor. The check is an EXPECT because gtest's fatal assertions cannot be
  // used in a constructor.
  LmxODBCImportTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Takes down in reverse order: the table before the database it names, both before the engine
  // stops, and the earlier page manager comes back when the engine is done with this one.
  ~LmxODBCImportTest() override {
    table.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // The data-source files are installed once for the whole suite, while the source database and
  // the engine table are made for each case.
  static void SetUpTestSuite() { nvxtest::TOdbcTestSource::Install(); }
  static void TearDownTestSuite() { nvxtest::TOdbcTestSource::Remove(); }

  void SetUp() override {
    MakeSourceDatabase();
    MakeEngineTable();
  }
  // Deletes the source so that the next case's CREATE TABLE does not meet the old table. A file
  // that is already gone is no error for remove.
  void TearDown() override { std::filesystem::remove(SourceFile()); }

  static std::string SourceFile() { return nvxtest::TOdbcTestSource::DatabaseFile(); }

  // The sqlite3 database, made anew for every case.
  void MakeSourceDatabase() {
    // The rows cover the awkward values: an umlaut, a NULL number, a quote (doubled for SQL) and a
    // NULL name. Inserted into a new table they get the rowids 1 to 4, on which the queries below
    // build.
    nvxtest::TOdbcTestSource::MakeDatabase("CREATE TABLE kunden (name TEXT, menge INTEGER, extra TEXT);"
                                           "INSERT INTO kunden VALUES ('Müller', 3, 'a');"
                                           "INSERT INTO kunden VALUES ('Schulz', NULL, 'b');"
                                           "INSERT INTO kunden VALUES ('O''Brien', 12, 'c');"
                                           "INSERT INTO kunden VALUES (NULL, 7, 'd');");
  }

  void MakeEngineTable() {
    const std::string privateDir = dir.File("private");
    const std::string location = dir.File("db");
    // A failed assertion inside the lambda merely leaves the lambda. This wrapper makes it end the
    // setup here as well, before a table is opened that was not created.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir, [&](int16_t session) {
      apitest::TTableDefinition kunden;
      kunden.Spec.Name = "Kunden";
      kunden.Spec.Level = 5;
      kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30),
                        apitest::ColumnSpec("Menge", ctLongInt), apitest::ColumnSpec("Notiz", ctString, 20)};
      for (TNvxColumnInfoRec& column : kunden.Columns) column.Attributes = 0x28; // may be NULL
      ASSERT_EQ(kunden.Create(session), 0);
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Ziel");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    // The table finds its database by the name "Ziel", not by a pointer, so the database must be
    // set up under that name before Open and outlive the table.
    table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Ziel");
    table->SetTableName("Kunden");
    table->Open();
  }

  // The rows as "Name|Menge|Notiz" ("-" for null; "Nr|" in front WithNumber),
  // read by a fresh data set.
  std::vector<std::string> StoredRows(bool WithNumber = false) const {
    // A data set of its own reads what has been stored, not what the import's destination may
    // still hold in its buffer.
    nvx::dataset::TNvxTable reader;
    reader.SetDatabaseName("Ziel");
    reader.SetTableName("Kunden");
    reader.Open();
    std::vector<std::string> rows;
    for (reader.First(); !reader.Eof(); reader.Next()) {
      std::string row;
      std::vector<const char*> columns = {"Name", "Menge", "Notiz"};
      if (WithNumber) columns.insert(columns.begin(), "Nr");
      for (const char* column : columns) {
        const platform::dataset::TField& field = reader.FieldByName(column);
        // Null is written as "-", which keeps it apart from an empty string. The first row of the
        // first query reads "101|Müller|3|-".
        row += (row.empty() ? "" : "|") + (field.IsNull() ? std::string("-") : field.GetAsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  nvxtest::TempDir dir;
  std::unique_ptr<nvx::dataset::TNvxTable> table;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
};

TEST_F(LmxODBCImportTest, ColumnsArriveByPosition) {
  struct Case {
    std::string Query;
    std::vector<std::string> Rows; // "Nr|Name|Menge|Notiz" of the table afterwards
  };
  // The second query shows that names do not count: extra lands in Name and name in Notiz. Its
  // fifth and sixth columns have no counterpart in the four-column table. The condition menge > 5
  // keeps rowids 3 and 4, giving 203 and 204; the row with NULL does not satisfy it.
  const std::vector<Case> cases = {
      // Fewer columns than the table: the first ones filled, the rest empty;
      // the auto-number column takes the result's value at its place.
      {"SELECT rowid + 100, name, menge FROM kunden ORDER BY rowid",
       {"101|Müller|3|-", "102|Schulz|-|-", "103|O'Brien|12|-", "104|-|7|-"}},
      // More columns: the surplus is left out.
      {"SELECT rowid + 200, extra, menge, name, 'zuviel', 99 FROM kunden WHERE menge > 5 ORDER BY rowid",
       {"203|c|12|O'Brien", "204|d|7|-"}},
      // An empty result appends nothing and raises nothing.
      {"SELECT rowid, name FROM kunden WHERE 0", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Query);
    // The cases share one table, so it is emptied first; otherwise rows of the previous query
    // would be in the comparison.
    table->EmptyTable();
    TLmxODBCImport import;
    import.SetDestination(table.get());
    import.Connect("NvxQuelle", kOdbcUser, kOdbcPassword);
    import.OpenQuery(c.Query);
    // Execute returns the number of rows appended, 0 for an empty result.
    EXPECT_EQ(import.Execute(), int32_t(c.Rows.size()));
    std::vector<std::string> rows = StoredRows(true);
    // The engine's strings are in its ANSI code page, the literals above in UTF-8. Without the
    // conversion "Müller" would differ although it was stored correctly.
    for (std::string& row : rows) row = QString::fromStdU16String(NvxAnsiToWide(row)).toStdString();
    EXPECT_EQ(rows, c.Rows);
  }
}

TEST_F(LmxODBCImportTest, ASecondConnectClosesTheFirst) {
  TLmxODBCImport import;
  import.SetDestination(table.get());
  import.Connect("NvxQuelle", "", "");
  import.OpenQuery("kunden");
  // The old connection is given up even though the new one fails, so a failed Connect leaves the
  // object unconnected and not on the previous source.
  EXPECT_THROW(import.Connect("KeineSolcheQuelle", "", ""), EOdbcImport);
  // The first connection and its result are gone with it.
  EXPECT_THROW(import.Execute(), EOdbcImport);
  EXPECT_THROW(import.OpenQuery("kunden"), EOdbcImport);
  import.Connect("NvxQuelle", "", "");
  import.OpenQuery("SELECT rowid, name FROM kunden");
  // After the failure the same object can connect again, and the four source rows arrive.
  EXPECT_EQ(import.Execute(), 4);
}

TEST_F(LmxODBCImportTest, ADataSourceNameIsOnlyAName) {
  // Handed over as a connection string, this would load the driver on
  // another database file, which the driver would create.
  const std::string elsewhere = dir.File("anderswo.db");
  // Capturing starts before the import exists, so that text printed while connecting is searched
  // too and not just the exception's message.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string message;
  {
    // The inner scope destroys the import before the captured output is read, so anything printed
    // on disconnecting is included.
    TLmxODBCImport import;
    import.SetDestination(table.get());
    try {
      import.Connect("NvxQuelle;DRIVER=" + std::string(kOdbcDriver) + ";Database=" + elsewhere, kOdbcUser,
                     kOdbcPassword);
    } catch (const EOdbcImport& e) {
      message = e.what();
    }
  }
  const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  // The driver manager's tag in the message shows that it refused the name itself. If nothing was
  // thrown, the message is empty and this check fails.
  EXPECT_NE(message.find("[Driver Manager]"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
  for (const std::string& text : {message, output}) {
    EXPECT_EQ(text.find(kOdbcPassword), std::string::npos) << text;
    EXPECT_EQ(text.find(kOdbcUser), std::string::npos) << text;
  }
}

TEST_F(LmxODBCImportTest, FailuresRaiseWithoutTheCredentials) {
  struct Case {
    std::string DataSource;
    std::string Query;
  };
  // Two failures concern the data source and one the query on a working connection. The second
  // source contains the password in its own text, so a message that repeats the data source name
  // would give it away.
  for (const Case& c : std::vector<Case>{
           {"KeineSolcheQuelle", ""},
           {"Driver=/nicht/da/" + std::string(kOdbcPassword) + ".so", ""},
           {"NvxQuelle", "SELECT * FROM fehlt"},
       }) {
    TLmxODBCImport import;
    import.SetDestination(table.get());
    try {
      import.Connect(c.DataSource, kOdbcUser, kOdbcPassword);
      import.OpenQuery(c.Query);
      import.Execute();
      // Reached when none of the three calls threw. The failure is non-fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error for " << c.DataSource << " " << c.Query;
    } catch (const EOdbcImport& e) {
      const std::string text = e.what();
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find(kOdbcPassword), std::string::npos) << text;
      EXPECT_EQ(text.find(kOdbcUser), std::string::npos) << text;
    }
  }
  // Read once after the loop: none of the failed attempts may have left a row in the destination.
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(LmxODBCImportTest, NothingMovesWithoutAnOpenDestination) {
  TLmxODBCImport import;
  import.Connect("NvxQuelle", "", "");
  import.OpenQuery("kunden");
  // The result is open but no destination was set, so Execute has to raise before it moves a row.
  EXPECT_THROW(import.Execute(), EOdbcImport);
  table->Close();
  import.SetDestination(table.get());
  // A destination that is set but closed counts as none; Execute raises and does not open the
  // table itself.
  EXPECT_THROW(import.Execute(), EOdbcImport);
  TLmxODBCImport unconnected;
  EXPECT_THROW(unconnected.OpenQuery("kunden"), EOdbcImport);
}

} // namespace
