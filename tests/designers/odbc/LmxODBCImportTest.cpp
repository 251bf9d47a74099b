// The ODBC import over a real data source: a sqlite3 database made by the
// test, reached through the driver manager with data-source files of the
// test's own (ODBCSYSINI/ODBCINI). Rows land in an engine table by column
// name; the password shows up in no output and no error text.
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
#include "tests/api/TableDefinitions.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using designers::EOdbcImport;
using designers::TLmxODBCImport;

namespace {

constexpr const char* kOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
constexpr const char* kOdbcPassword = "Geheim-4711-xyz";
constexpr const char* kOdbcUser = "anna.import";

// An environment variable set for the object's life, the old value back afterwards.
class OdbcScopedEnv {
public:
  OdbcScopedEnv(const char* Name, const std::string& Value) : name_(Name) {
    if (const char* old = std::getenv(Name)) old_ = old;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~OdbcScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  OdbcScopedEnv(const OdbcScopedEnv&) = delete;
  OdbcScopedEnv& operator=(const OdbcScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

class LmxODBCImportTest : public ::testing::Test {
protected:
  LmxODBCImportTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~LmxODBCImportTest() override {
    table.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // The data-source files serve the whole suite: the driver manager's
  // configuration library caches what it parsed while it stays loaded, and
  // it stays loaded here (left to load and unload with every look-up, it
  // loses what it parsed each time, which the leak checker reports).
  static void SetUpTestSuite() {
    if (configuration_ == nullptr) configuration_ = ::dlopen("libodbcinst.so.2", RTLD_LAZY);
    suiteDir_ = new nvxtest::TempDir;
    nvxtest::WriteText(suiteDir_->File("odbcinst.ini"),
                       std::string("[NvxSQLite3]\nDescription=SQLite3\nDriver=") + kOdbcDriver + "\n");
    nvxtest::WriteText(suiteDir_->File("odbc.ini"),
                       "[NvxQuelle]\nDriver=NvxSQLite3\nDatabase=" + suiteDir_->File("quelle.db") + "\n");
    sysIni_ = new OdbcScopedEnv("ODBCSYSINI", suiteDir_->Path().string());
    userIni_ = new OdbcScopedEnv("ODBCINI", suiteDir_->File("odbc.ini"));
  }
  static void TearDownTestSuite() {
    delete userIni_;
    delete sysIni_;
    delete suiteDir_;
    // The configuration library stays to the process's end with what it holds.
  }

  void SetUp() override {
    MakeSourceDatabase();
    MakeEngineTable();
  }
  void TearDown() override { std::filesystem::remove(SourceFile()); }

  static std::string SourceFile() { return suiteDir_->File("quelle.db"); }

  // The sqlite3 database, made anew for every case.
  void MakeSourceDatabase() {
    const std::string file = SourceFile();
    std::filesystem::remove(file);
    int error = 0;
    std::optional<platform::TChildProcess> sqlite = platform::TChildProcess::Spawn(
        "sqlite3",
        {file, "CREATE TABLE kunden (name TEXT, menge INTEGER, extra TEXT);"
               "INSERT INTO kunden VALUES ('Müller', 3, 'a');"
               "INSERT INTO kunden VALUES ('Schulz', NULL, 'b');"
               "INSERT INTO kunden VALUES ('O''Brien', 12, 'c');"
               "INSERT INTO kunden VALUES (NULL, 7, 'd');"},
        error);
    ASSERT_TRUE(sqlite) << error;
    ASSERT_EQ(sqlite->Wait(), 0);
  }

  void MakeEngineTable() {
    const int16_t session = NvxCreateSession("");
    ASSERT_GT(session, 0);
    uint8_t settings[690];
    ASSERT_EQ(NvxGetDefaultSessionSettings(session, settings), 0);
    const std::string privateDir = dir.File("private");
    std::fill(settings + 257, settings + 257 + 128, 0);
    std::copy(privateDir.begin(), privateDir.end(), settings + 257);
    ASSERT_EQ(NvxSetSessionSettings(session, settings), 0);
    const std::string location = dir.File("db");
    ASSERT_EQ(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, location.c_str(), 1, 1, u""), 0);
    ASSERT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0);
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 30),
                      apitest::ColumnSpec("Menge", ctLongInt), apitest::ColumnSpec("Notiz", ctString, 20)};
    for (TNvxColumnInfoRec& column : kunden.Columns) column.Attributes = 0x28; // may be NULL
    ASSERT_EQ(kunden.Create(session), 0);
    ASSERT_EQ(NvxDeleteSession(session), 0);
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Ziel");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Ziel");
    table->SetTableName("Kunden");
    table->Open();
  }

  // The rows as "Name|Menge|Notiz" ("-" for null), read by a fresh data set.
  std::vector<std::string> StoredRows() const {
    nvx::dataset::TNvxTable reader;
    reader.SetDatabaseName("Ziel");
    reader.SetTableName("Kunden");
    reader.Open();
    std::vector<std::string> rows;
    for (reader.First(); !reader.Eof(); reader.Next()) {
      std::string row;
      for (const char* column : {"Name", "Menge", "Notiz"}) {
        const platform::dataset::TField& field = reader.FieldByName(column);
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
  static inline void* configuration_ = nullptr;
  static inline nvxtest::TempDir* suiteDir_ = nullptr;
  static inline OdbcScopedEnv* sysIni_ = nullptr;
  static inline OdbcScopedEnv* userIni_ = nullptr;
};

TEST_F(LmxODBCImportTest, EveryRowArrivesByColumnName) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int32_t appended = -1;
  {
    TLmxODBCImport import;
    import.SetDestination(table.get());
    import.Connect("NvxQuelle", kOdbcUser, kOdbcPassword);
    import.OpenQuery("kunden");
    appended = import.Execute();
  }
  const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_EQ(appended, 4);
  // Names are matched case-blind; "extra" has no field and Notiz no column.
  // Texts keep their umlauts (the engine holds code page 1252).
  std::vector<std::string> rows = StoredRows();
  for (std::string& row : rows) row = QString::fromStdU16String(NvxAnsiToWide(row)).toStdString();
  EXPECT_EQ(rows, (std::vector<std::string>{"Müller|3|-", "Schulz|-|-", "O'Brien|12|-", "-|7|-"}));
  EXPECT_EQ(output.find(kOdbcPassword), std::string::npos);
  EXPECT_EQ(output.find(kOdbcUser), std::string::npos);
}

TEST_F(LmxODBCImportTest, AQueryAndAConnectionStringAppendTheirRows) {
  TLmxODBCImport import;
  import.SetDestination(table.get());
  import.Connect("Driver=NvxSQLite3;Database=" + SourceFile(), kOdbcUser, kOdbcPassword);
  import.OpenQuery("SELECT extra AS Notiz, menge AS MENGE FROM kunden WHERE menge > 5 ORDER BY menge");
  EXPECT_EQ(import.Execute(), 2);
  // A second query on the same connection, with an empty result.
  import.OpenQuery("SELECT name FROM kunden WHERE 0");
  EXPECT_EQ(import.Execute(), 0);
  EXPECT_EQ(StoredRows(), (std::vector<std::string>{"-|7|d", "-|12|c"}));
}

TEST_F(LmxODBCImportTest, FailuresRaiseWithoutTheCredentials) {
  struct Case {
    std::string DataSource;
    std::string Query;
  };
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
      ADD_FAILURE() << "no error for " << c.DataSource << " " << c.Query;
    } catch (const EOdbcImport& e) {
      const std::string text = e.what();
      EXPECT_FALSE(text.empty());
      EXPECT_EQ(text.find(kOdbcPassword), std::string::npos) << text;
      EXPECT_EQ(text.find(kOdbcUser), std::string::npos) << text;
    }
  }
  EXPECT_TRUE(StoredRows().empty());
}

TEST_F(LmxODBCImportTest, NothingMovesWithoutAnOpenDestination) {
  TLmxODBCImport import;
  import.Connect("NvxQuelle", "", "");
  import.OpenQuery("kunden");
  EXPECT_THROW(import.Execute(), EOdbcImport);
  table->Close();
  import.SetDestination(table.get());
  EXPECT_THROW(import.Execute(), EOdbcImport);
  TLmxODBCImport unconnected;
  EXPECT_THROW(unconnected.OpenQuery("kunden"), EOdbcImport);
}

} // namespace
