// Databases in folders whose names hold umlauts, "ß", "€", accents and
// blanks, their location given in code page 1252 or in UTF-8: created,
// given a table and a record, opened again, and moved into such a folder and
// opened there; folder and single-file databases. The file system holds the
// names in UTF-8, once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

namespace fs = std::filesystem;

struct TPathCase {
  const char* Folder; // UTF-8, below the test's folder
  bool GivenInUtf8;   // else in code page 1252
  bool SingleFile;
};

std::string CaseName(const ::testing::TestParamInfo<TPathCase>& Info) {
  return "case" + std::to_string(Info.index) + (Info.param.SingleFile ? "_single" : "_folder") +
         (Info.param.GivenInUtf8 ? "_utf8" : "_cp1252");
}

class EngineDatabasePath : public apitest::ApiTest, public ::testing::WithParamInterface<TPathCase> {
protected:
  // The database's name in a folder (UTF-8 for the file system).
  std::string DatabaseName() const { return GetParam().SingleFile ? "daten.nvxd" : "daten"; }
  fs::path OnDisk(const std::string& Utf8Folder) const {
    return fs::path(dir.Path()) / fs::path(Utf8Folder) / DatabaseName();
  }
  // The location as the caller gives it.
  std::string Given(const std::string& Utf8Folder) const {
    const std::string utf8 = (OnDisk(Utf8Folder)).string();
    return GetParam().GivenInUtf8 ? utf8 : NvxUtf8ToAnsi(utf8);
  }

  int16_t Create(const std::string& Utf8Folder) {
    fs::create_directories(fs::path(dir.Path()) / fs::path(Utf8Folder));
    const int16_t session = NewSession();
    const int16_t kind = GetParam().SingleFile ? kNvxSingleFileDatabase : kNvxDirectoryDatabase;
    EXPECT_EQ(NvxCreateDatabase(session, kind, Given(Utf8Folder).c_str(), 1, 1, u""), 0) << LastError(session);
    return session;
  }
  // Opens the database and its table in a new session; the table's handle.
  int16_t OpenTable(const std::string& Utf8Folder, int16_t& Session) {
    Session = NewSession();
    EXPECT_EQ(NvxOpenDatabase(Session, Given(Utf8Folder).c_str(), u"", u"", 4096, 0), 0) << LastError(Session);
    const int16_t table = NvxOpenTable(Session, u"Kunden", u"", 0x0F, 0, 0);
    EXPECT_GT(table, 0) << LastError(Session);
    return table;
  }
  // Opens the database and creates its table with one record.
  void AddTable(int16_t Session, const std::string& Utf8Folder) {
    ASSERT_EQ(NvxOpenDatabase(Session, Given(Utf8Folder).c_str(), u"", u"", 4096, 0), 0) << LastError(Session);
    apitest::TTableDefinition definition;
    definition.Spec.Name = "Kunden";
    definition.Columns = {apitest::ColumnSpec("Nr", ctLongInt), apitest::ColumnSpec("Name", ctString, 30)};
    ASSERT_EQ(definition.Create(Session), 0) << LastError(Session);
    const int16_t table = NvxOpenTable(Session, u"Kunden", u"", 0x0F, 0, 0);
    ASSERT_GT(table, 0) << LastError(Session);
    const int16_t cursor = NvxCursorOpen(table, "Kunden");
    ASSERT_GT(cursor, 0);
    ASSERT_EQ(NvxCursorInsert(cursor), 0) << LastError(Session);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0) << LastError(Session);
  }
  // Every entry below the test's folder but the private folder, as UTF-8.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path())) {
      const std::string name = fs::relative(entry.path(), dir.Path()).string();
      if (!name.starts_with("private")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(EngineDatabasePath, ADatabaseIsMadeOpenedAndMovedInTheFolder) {
  const std::string folder = GetParam().Folder;
  // Made there, with a table and a record; nothing but the database's own
  // files appears beside it.
  int16_t session = Create(folder);
  ASSERT_NO_FATAL_FAILURE(AddTable(session, folder));
  EXPECT_EQ(NvxDeleteSession(session), 0);
  EXPECT_TRUE(fs::exists(OnDisk(folder)));
  for (const std::string& entry : Entries())
    EXPECT_TRUE(fs::path(folder).string().starts_with(entry) || entry.starts_with(fs::path(folder).string()))
        << "an entry outside the database's folder: " << entry;

  int16_t table = OpenTable(folder, session);
  EXPECT_EQ(NvxTableGetRecordCount(table), 1);
  EXPECT_EQ(NvxDeleteSession(session), 0);

  // Moved into the folder from another one, it opens there.
  const std::string moved = folder + "/verschoben ä";
  fs::create_directories(fs::path(dir.Path()) / fs::path(moved));
  fs::rename(OnDisk(folder), OnDisk(moved));
  table = OpenTable(moved, session);
  EXPECT_EQ(NvxTableGetRecordCount(table), 1);
  EXPECT_EQ(NvxDeleteSession(session), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, EngineDatabasePath,
                         ::testing::Values(TPathCase{"Müller Daten", true, false},
                                           TPathCase{"Müller Daten", false, false},
                                           TPathCase{"Straße/Büro", true, true},
                                           TPathCase{"Straße/Büro", false, true},
                                           TPathCase{"Preis in €", true, false},
                                           TPathCase{"Preis in €", false, true},
                                           TPathCase{"café et thé", false, false},
                                           TPathCase{"café et thé", true, true},
                                           TPathCase{"ÄÖÜ äöü", false, false}),
                         CaseName);

} // namespace
