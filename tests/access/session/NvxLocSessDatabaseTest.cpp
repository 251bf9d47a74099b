// Databases of the local session: creating and opening directory and
// single-file databases, their system tables and marker file, and names that
// would leave the database.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/NvxErrors.h"
#include "foundation/hvCompoundFile.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/FileContent.h"

namespace {
namespace loc_sess_database_test {

using namespace sessiontest;
namespace fs = std::filesystem;

// Each test works in a folder of its own and drives a session through create, open and close, then
// checks results, slots and the files on disk. A database is created closed and has to be opened
// before tables can be added. Closing and reopening is how the tests tell what was stored on disk
// from what the session merely remembered. One parameterized test runs the same steps over a
// folder and over a container, while the others cover one rule each, mostly by result number.
constexpr std::string_view kMarkerText = "Norvex database control file for directory-based database";

class DatabaseTest : public SessionTest {
protected:
  // Creates a table and opens it as a user table, so that the system tables list it.
  void CreateAndList(TNvxLocalSession& Session, const std::string& Name) {
    // An ASSERT that fails here returns from this helper only, so the calling test carries on with
    // its next line.
    ASSERT_EQ(Session.CreateTable(NewTable(Name)), TNvxResult::Success()) << Session.Services().GetErrorText();
    const TNvxResult slot = Session.OpenUserTable(Name, {}, false, kNvxOpenRights);
    ASSERT_TRUE(slot.Ok()) << Session.Services().GetErrorText();
  }
};

struct DatabaseKind {
  // Becomes the suffix of the generated test name, so it must be unique and made of letters,
  // digits or underscores.
  const char* Name;
  uint8_t Kind;
  // Given without an extension. The container's "sub/Laden" also lies in a folder that the test
  // does not create itself.
  const char* Location; // inside the test's folder
};

class DatabaseKinds : public DatabaseTest, public ::testing::WithParamInterface<DatabaseKind> {};

TEST_P(DatabaseKinds, TablesListedInTheSystemTablesOpenAgainWithTheDatabase) {
  const DatabaseKind& kind = GetParam();
  TNvxLocalSession& session = S();
  const std::string location = dir.File(kind.Location);
  ASSERT_EQ(session.CreateDatabase(kind.Kind, location, {}, temDefault, true), TNvxResult::Success());
  EXPECT_FALSE(session.IsOpen()) << "CreateDatabase leaves the database closed";

  // A container is opened under the name it received on disk, "sub/Laden.nvxd" for "sub/Laden"; a
  // directory database keeps its location unchanged.
  const std::string opened = kind.Kind == TNvxLocalSession::kSingleFileDatabase ? location + ".nvxd" : location;
  Open(session, opened);
  EXPECT_EQ(session.IsSingleFileDatabase(), kind.Kind == TNvxLocalSession::kSingleFileDatabase);
  ASSERT_TRUE(session.HasSystemTables());
  // The system tables take slots 1 and 2, which is why user tables are expected above 2 further
  // down.
  EXPECT_EQ(session.RelationBySlot(1)->Name(), "sys_UserTables");
  EXPECT_EQ(session.RelationBySlot(2)->Name(), "sys_UserColumns");
  CreateAndList(session, "Kunden");
  CreateAndList(session, "Artikel");
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());

  Open(session, opened);
  std::vector<std::string> names;
  session.ListTables(names);
  // Creation order, not alphabetical order: "Kunden" precedes "Artikel". The system tables do not
  // appear in the list.
  EXPECT_EQ(names, (std::vector<std::string>{"Kunden", "Artikel"}));
  EXPECT_GT(session.SlotByName("Kunden"), 2) << "a listed table opens with its database";
  EXPECT_GT(session.SlotByName("Artikel"), 2);
  EXPECT_TRUE(session.TableFileExists("Kunden"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DatabaseKinds,
                         ::testing::Values(DatabaseKind{"Folder", TNvxLocalSession::kDirectoryDatabase, "Laden"},
                                           DatabaseKind{"Container", TNvxLocalSession::kSingleFileDatabase,
                                                        "sub/Laden"}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(DatabaseTest, AContainerGetsItsExtensionAndIsNeverCreatedTwice) {
  TNvxLocalSession& session = S();
  const std::string location = dir.File("Lager");
  ASSERT_EQ(session.CreateDatabase(1, location, {}, temDefault, false), TNvxResult::Success());
  EXPECT_TRUE(ThvCompoundFileIntf::IsContainerFile(location + ".nvxd"));
  // The same base name leads to the existing "Lager.nvxd", so the second creation is refused.
  EXPECT_EQ(session.CreateDatabase(1, location, {}, temDefault, false), TNvxResult::Error(54));
  // A location that already ends in ".nvxd" must meet the same file, not create "Lager.nvxd.nvxd".
  EXPECT_EQ(session.CreateDatabase(1, location + ".nvxd", {}, temDefault, true), TNvxResult::Error(54));
  Open(session, location + ".nvxd");
  // "Zweite" is a name not used before, so only the open database can be the reason. This misuse
  // throws instead of returning an error result.
  EXPECT_THROW((void)session.CreateDatabase(1, dir.File("Zweite"), {}, temDefault, false), platform::Exception)
      << "not while a database is open";
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());
  // A directory database over a folder that exists leaves its files alone.
  fs::create_directories(dir.File("Bestand"));
  nvxtest::WriteText(dir.File("Bestand/notiz.txt"), "bleibt");
  // Unlike a container, a folder that already exists is no obstacle to creation.
  ASSERT_EQ(session.CreateDatabase(0, dir.File("Bestand"), {}, temDefault, true), TNvxResult::Success());
  EXPECT_EQ(nvxtest::ReadText(dir.File("Bestand/notiz.txt")), "bleibt");
}

TEST_F(DatabaseTest, ADirectoryDatabaseWritesItsMarkerOnceAndNeverChangesOne) {
  TNvxLocalSession& session = S();
  fs::create_directories(dir.File("Shop.2024"));
  // The folder was made without CreateDatabase, so it is the opening that writes the marker.
  Open(session, dir.File("Shop.2024"));
  // The marker's name is the folder's name with its last extension replaced: "Shop.2024" gives
  // "Shop.nvxd".
  const std::string marker = dir.File("Shop.2024/Shop.nvxd");
  EXPECT_EQ(nvxtest::ReadText(marker), kMarkerText);
  // Exactly the text's 57 characters, with no line end or terminating zero behind them.
  EXPECT_EQ(nvxtest::ReadText(marker).size(), 57u);
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());

  nvxtest::WriteText(marker, "anders");
  Open(session, dir.File("Shop.2024"));
  EXPECT_EQ(nvxtest::ReadText(marker), "anders");
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());

  // Naming the marker, or any file that is no container, opens its folder.
  Open(session, marker);
  // The marker holds "anders" by now and still ends in ".nvxd": neither the extension nor the text
  // makes it a container.
  EXPECT_FALSE(session.IsSingleFileDatabase());
  EXPECT_EQ(session.DatabaseFolder(), dir.File("Shop.2024") + "/");
}

TEST_F(DatabaseTest, ALocationThatIsNeitherAContainerNorAFolderIsRefused) {
  TNvxLocalSession& session = S();
  session.SetLocation(dir.File("fehlt/nirgends"));
  EXPECT_EQ(session.OpenDatabase(), TNvxResult::Error(37));
  EXPECT_FALSE(session.IsOpen());
  // A file with the container's magic but nothing behind it.
  nvxtest::WriteAllBytes(dir.File("kaputt.nvxd"), {0x81, 0x75, 0xE4, 0x39, 0, 0});
  // The folder around this file exists, so falling back to it would succeed. The magic has to keep
  // the file a container, and a broken one fails.
  session.SetLocation(dir.File("kaputt.nvxd"));
  EXPECT_EQ(session.OpenDatabase(), TNvxResult::Error(37));
  EXPECT_FALSE(session.IsOpen());
}

TEST_F(DatabaseTest, TwoSessionsOfOneProcessShareOneContainerView) {
  const std::string location = dir.File("Gemeinsam.nvxd");
  TNvxLocalSession& first = S();
  ASSERT_EQ(first.CreateDatabase(1, location, {}, temDefault, true), TNvxResult::Success());
  TNvxLocalSession& second = NewSession();
  Open(first, location);
  Open(second, location);
  // Without this check two null pointers would pass the comparison below.
  ASSERT_NE(first.Services().DatabaseFS(), nullptr);
  EXPECT_EQ(first.Services().DatabaseFS(), second.Services().DatabaseFS());
  ASSERT_EQ(first.CloseDatabase(), TNvxResult::Success());
  // The view stays with the session that still uses it.
  std::vector<std::string> names;
  second.ListTables(names);
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.HasSystemTables());
}

TEST_F(DatabaseTest, ATableNameThatLeavesTheDatabaseIsRefused) {
  TNvxLocalSession& session = S();
  fs::create_directories(dir.File("db/unter"));
  fs::create_directories(dir.File("draussen"));
  Open(session, dir.File("db"));
  // A relative step up, an absolute path, a path that enters "unter" and then climbs two levels,
  // and a Windows drive path. The target folder "draussen" exists, so a missing folder cannot
  // cause the refusal.
  const std::vector<std::string> outside = {"../draussen/Kunden", dir.File("draussen/Kunden"),
                                            "unter/../../draussen/Kunden", "C:\\Kunden"};
  for (const std::string& name : outside) {
    SCOPED_TRACE(name);
    EXPECT_EQ(session.CreateTable(NewTable(name)), TNvxResult::Error(26));
    EXPECT_EQ(session.OpenTable(name, {}, false, false, true, kNvxOpenRights), TNvxResult::Error(26));
  }
  // The refusal has to come before any file is written.
  EXPECT_TRUE(fs::is_empty(dir.File("draussen")));
  // Inside the database a folder is fine, also when named from outside.
  ASSERT_EQ(session.CreateTable(NewTable("unter/Kunden")), TNvxResult::Success()) << session.Services().GetErrorText();
  const TNvxResult slot = session.OpenTable(dir.File("db/unter/Kunden.dat"), {}, false, false, true, kNvxOpenRights);
  ASSERT_TRUE(slot.Ok()) << session.Services().GetErrorText();
  // The full path with ".dat" and the relative name lead to one slot, so a table is known by its
  // place inside the database.
  EXPECT_EQ(session.SlotByName("unter/Kunden"), slot.Value());
}

TEST_F(DatabaseTest, AMovedDatabaseStillOpensItsListedTables) {
  TNvxLocalSession& session = S();
  ASSERT_EQ(session.CreateDatabase(0, dir.File("alt"), {}, temDefault, true), TNvxResult::Success());
  Open(session, dir.File("alt"));
  CreateAndList(session, "Kunden");
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());
  // Renamed while the database is closed, so that no open file stands in the way.
  fs::rename(dir.File("alt"), dir.File("neu"));

  Open(session, dir.File("neu"));
  const TNvxRltnIdx slot = session.SlotByName("Kunden");
  ASSERT_GT(slot, 0);
  // The path must follow the new folder; a stored absolute path would still point to
  // "alt/Kunden.dat".
  EXPECT_EQ(session.EngineTableBySlot(slot)->FileName, dir.File("neu/Kunden.dat"));
}

TEST_F(DatabaseTest, AnErrorStaysWithTheDatabaseThatRaisedIt) {
  TNvxLocalSession& session = S();
  ASSERT_EQ(session.CreateDatabase(0, dir.File("A"), {}, temDefault, true), TNvxResult::Success());
  fs::create_directories(dir.File("B"));
  // A lock file of another version beside A's system table: refused, not started anew.
  std::string otherVersion(40, '\0');
  // The count of 6 is needed because the literal contains a zero byte: read as a C string it would
  // end after 5 bytes and shrink the content from 40 to 39.
  otherVersion.replace(0, 6, "\x55\xCF\x4B\x83\x09\x00", 6);
  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // the database is opened.
  std::ofstream(dir.File("A/sys_UserTables.net"), std::ios::binary) << otherVersion;
  session.SetLocation(dir.File("A"));
  ASSERT_EQ(session.OpenDatabase(), TNvxResult::Error(NvxErr::InvalidLockFile));
  // Shows that the text names A's table at first, which gives the last check its meaning.
  EXPECT_NE(session.Services().GetErrorText().find("sys_UserTables"), std::string::npos);

  Open(session, dir.File("B"));
  // A successful open must clear the error left by A.
  EXPECT_EQ(session.Services().ErrorCode(), 0) << session.Services().GetErrorText();
  ASSERT_EQ(session.CloseDatabase(), TNvxResult::Success());
  session.SetLocation(dir.File("C"));
  // "C" was never created, so this failure brings its own error, whose text must not mention A's
  // table.
  EXPECT_TRUE(session.OpenDatabase().Failed());
  EXPECT_EQ(session.Services().GetErrorText().find("sys_UserTables"), std::string::npos)
      << session.Services().GetErrorText();
}

} // namespace loc_sess_database_test
} // namespace
