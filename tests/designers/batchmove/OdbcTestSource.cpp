/*
 * Provides a SQLite database as an ODBC data source for the tests. Install writes the driver and
 * data-source files into a temporary directory and points the driver manager there through the
 * environment, so it has to run before the first connection. MakeDatabase then builds the database
 * file with the sqlite3 program, and Remove deletes that file alone, leaving the configuration for
 * the next suite. They all share one state object that lives until the process ends.
 */
#include "tests/designers/batchmove/OdbcTestSource.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/Process.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvxtest {

namespace {

// An environment variable set for the object's life, the old value back afterwards.
class TOdbcSourceEnv {
public:
  TOdbcSourceEnv(const char* Name, const std::string& Value) : name_(Name) {
    // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
    if (const char* old = std::getenv(Name)) old_ = old;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TOdbcSourceEnv() {
    // A variable that was not set before is removed again, which is not the same as setting it to
    // an empty text.
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // A copy would restore the variable a second time, and at the wrong moment.
  TOdbcSourceEnv(const TOdbcSourceEnv&) = delete;
  TOdbcSourceEnv& operator=(const TOdbcSourceEnv&) = delete;

private:
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

// Members are destroyed in reverse order: the variables get their old values back before the
// directory they point to is removed.
struct TOdbcSourceState {
  TempDir Dir;
  std::unique_ptr<TOdbcSourceEnv> SysIni;
  std::unique_ptr<TOdbcSourceEnv> UserIni;
};

// Made at the first install and kept to the end of the process: the driver
// manager keeps the data-source files it read, so every suite of the
// process sees the same ones.
TOdbcSourceState& OdbcSourceState() {
  static TOdbcSourceState state;
  return state;
}

} // namespace

void TOdbcTestSource::Install() {
  // Loaded once and left loaded (see the header).
  static void* configuration = ::dlopen("libodbcinst.so.2", RTLD_LAZY);
  (void)configuration;
  TOdbcSourceState* state = &OdbcSourceState();
  // SysIni also serves as the mark that the installation is done, so further suites leave the
  // files and variables alone.
  if (state->SysIni) return;
  WriteText(state->Dir.File("odbcinst.ini"),
            std::string("[") + kDriverName + "]\nDescription=SQLite3\nDriver=" + kDriver + "\n");
  WriteText(state->Dir.File("odbc.ini"), std::string("[") + kDataSource + "]\nDriver=" + kDriverName +
                                             "\nDatabase=" + state->Dir.File("quelle.db") + "\n");
  // ODBCSYSINI names a directory, in which unixODBC looks for odbcinst.ini, while ODBCINI names
  // the data-source file itself.
  state->SysIni = std::make_unique<TOdbcSourceEnv>("ODBCSYSINI", state->Dir.Path().string());
  state->UserIni = std::make_unique<TOdbcSourceEnv>("ODBCINI", state->Dir.File("odbc.ini"));
}

// A file that is not there is no error for remove, so this also works if no database was made.
void TOdbcTestSource::Remove() { std::filesystem::remove(DatabaseFile()); }

std::string TOdbcTestSource::File(const std::string& Name) { return OdbcSourceState().Dir.File(Name); }

std::string TOdbcTestSource::DatabaseFile() { return File("quelle.db"); }

void TOdbcTestSource::MakeDatabase(const std::string& Sql) {
  const std::string file = DatabaseFile();
  // The script creates its tables, which would fail on a database that has them already.
  std::filesystem::remove(file);
  int error = 0;
  std::optional<platform::TChildProcess> sqlite = platform::TChildProcess::Spawn("sqlite3", {file, Sql}, error);
  ASSERT_TRUE(sqlite) << error;
  ASSERT_EQ(sqlite->Wait(), 0);
}

// AUTOINCREMENT numbers the rows 1 to 3 and makes SQLite add its table sqlite_sequence, which the
// catalog tests expect. Tests also count on the nulls, the umlauts and the number beyond 32 bits,
// so changing a row changes their results.
std::string TOdbcTestSource::KundenSql() {
  return "CREATE TABLE Kunden (Nr INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Ort TEXT, Umsatz REAL, "
         "Punkte INTEGER);"
         "INSERT INTO Kunden (Name, Ort, Umsatz, Punkte) VALUES ('Müller', 'Köln', 12.5, 3);"
         "INSERT INTO Kunden (Name, Ort, Umsatz, Punkte) VALUES ('O''Brien \"Jr\"', 'Straße; Nord', NULL, 5000000000);"
         "INSERT INTO Kunden (Name, Ort, Umsatz, Punkte) VALUES (NULL, 'Übach', -1.25, NULL);"
         "CREATE TABLE KUNDEN_2 (ID INTEGER, WERT TEXT);";
}

} // namespace nvxtest
