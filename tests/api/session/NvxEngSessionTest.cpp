// Sessions and databases through the engine interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngHandles.h"
#include "api/session/NvxEngSessionSettings.h"
#include "foundation/NvxCodePage.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/statement/NvxEngStatement.h"
#include "storage/NvxLocks.h"
#include "tests/support/FileContent.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ApiTest;

// Each case runs with a local session and with a remote one against the
// test server.
class EngineSession : public ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  void SetUp() override {
    PlaceSessions(GetParam());
    SkipWhereOnlyLocalHolds({
        {"FailuresOfCreatingAndOpeningGiveTheirCodes", "the server takes bare database names below its root only"},
        {"LastErrorGivesTheNumberAndText", "the server takes bare database names below its root only"},
        {"ARemoteLocationAndAFullSessionListAreRefused", "it makes its sessions itself, locally"},
    });
  }
};

TEST_P(EngineSession, DirectoryAndSingleFileDatabasesOpenWithTheirType) {
  const int16_t folder = OpenDirectoryDatabase();
  const int16_t single = OpenSingleFileDatabase();
  EXPECT_EQ(NvxGetDatabaseType(folder), 0);
  EXPECT_EQ(NvxGetDatabaseType(single), 1);
  int16_t hasCatalogue = -1, kind = -1;
  EXPECT_EQ(NvxGetDatabaseInfo(single, &hasCatalogue, &kind), 0);
  EXPECT_EQ(hasCatalogue, 1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(NvxCloseDatabase(single), 0);
  EXPECT_EQ(NvxGetDatabaseType(single), -105) << "a closed database answers as a bad handle";
  EXPECT_EQ(NvxDeleteSession(single), 0);
  EXPECT_EQ(NvxDeleteSession(single), -105) << "a second delete is harmless";
}

TEST_P(EngineSession, FailuresOfCreatingAndOpeningGiveTheirCodes) {
  const int16_t session = NewSession();
  const std::string missing = dir.File("missing/db");
  EXPECT_EQ(NvxOpenDatabase(session, missing.c_str(), u"", u"", 4096, 0), -58);
  const std::string inAFile = dir.File("plain/db");
  std::filesystem::create_directories(dir.File("plain"));
  std::ofstream(dir.File("plain/db.nvxd")) << "x";
  EXPECT_EQ(NvxCreateDatabase(session, 1, inAFile.c_str(), 1, 1, u""), -54) << "the container's name exists";
  const std::string single = dir.File("one.nvxd");
  EXPECT_EQ(NvxCreateDatabase(session, 1, single.c_str(), 0, 1, u""), 0);
  EXPECT_EQ(NvxCreateDatabase(session, 1, single.c_str(), 0, 1, u""), -54) << "the file exists";
  EXPECT_EQ(NvxOpenDatabase(session, single.c_str(), u"", u"", 4096, 0), 0);
  const std::string other = dir.File("other.nvxd");
  EXPECT_EQ(NvxCreateDatabase(session, 1, other.c_str(), 0, 1, u""), -54) << "the session's database is open";
  EXPECT_FALSE(std::filesystem::exists(other));
}

TEST_P(EngineSession, ARemoteLocationAndAFullSessionListAreRefused) {
  EXPECT_EQ(NvxCreateSession("db@server"), -106);
  std::vector<int16_t> sessions;
  for (int16_t session = NvxCreateSession(""); session > 0; session = NvxCreateSession("")) {
    sessions.push_back(session);
    ASSERT_LE(sessions.size(), 100u);
  }
  EXPECT_EQ(sessions.size(), 100u);
  EXPECT_EQ(NvxCreateSession(""), -53);
  EXPECT_EQ(NvxDeleteSession(sessions[4]), 0);
  EXPECT_EQ(NvxCreateSession(""), sessions[4]) << "the freed handle is the one taken next";
}

TEST_P(EngineSession, SettingsBlockHasItsOffsetsAndReachesTheSession) {
  const int16_t session = NewSession();
  uint8_t block[TNvxSessionSettings::kSize];
  ASSERT_EQ(NvxGetDefaultSessionSettings(session, block), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(block), "AUTO");
  EXPECT_STREQ(reinterpret_cast<const char*>(block + 392), "Undefined");
  EXPECT_EQ(block[433], 0);
  TNvxSessionSettings settings = TNvxSessionSettings::ReadFrom(block);
  EXPECT_GE(settings.ConnectionNumber, 0);
  settings.ConnectionNumber = 4711;
  settings.ConnectionName = std::string(60, 'n');
  settings.WriteTo(block);
  EXPECT_EQ(block[392 + 40], 0) << "a name longer than 40 characters is cut";
  ASSERT_EQ(NvxSetSessionSettings(session, block), 0);
  const TNvxServices& services = LocalSessionBehind(session)->Services();
  EXPECT_EQ(services.SessionId, 4711u);
  EXPECT_EQ(services.SessionName(), std::string(40, 'n'));
  EXPECT_EQ(NvxGetDefaultSessionSettings(session, nullptr), -5);
}

// A database with a catalogue opens the tables it lists when it opens: an
// application that opens its tables after opening the database (its second
// run, or the same run after closing it) gets those tables' handles.
TEST_P(EngineSession, OpeningAListedTableAgainHandsBackItsHandle) {
  const int16_t session = OpenDirectoryDatabase();
  apitest::TTableDefinition kunden;
  kunden.Spec.Name = "Kunden";
  kunden.Columns = {apitest::ColumnSpec("Name", ctString, 20)};
  ASSERT_EQ(kunden.Create(session), 0) << LastError(session);
  const int16_t opened = NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0);
  ASSERT_GT(opened, 0) << LastError(session);
  EXPECT_EQ(NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0), opened) << "opened twice in one run";
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(NvxCloseDatabase(session), 0);
    const std::string location = Remote() ? "db@." : dir.File("db");
    ASSERT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0) << LastError(session);
    const int16_t again = NvxOpenTable(session, u"kunden", u"", 0x0F, 0, 0);
    EXPECT_GT(again, 0) << "run " << run << ": " << LastError(session);
    EXPECT_EQ(again, NvxFindTable(session, u"Kunden"));
    const int16_t cursor = NvxCursorOpen(again, "Wieder");
    EXPECT_GT(cursor, 0) << LastError(session);
    EXPECT_EQ(NvxCursorClose(cursor), 0);
  }
}

TEST_P(EngineSession, TableListIsMeasuredWithMaximumZero) {
  const int16_t session = OpenDirectoryDatabase();
  TNvxLocalSession& local = *LocalSessionBehind(session);
  for (const char* name : {"Orte", "Kunden, alt"}) {
    TNvxNewTable table;
    table.Name = name;
    table.Specs = {NvxColumnSpec("Name", ctString, 20)};
    ASSERT_TRUE(local.CreateTable(table).Ok()) << LastError(session);
    const std::u16string wide = NvxAnsiToWide(name);
    ASSERT_GT(NvxOpenTable(session, wide.c_str(), u"", 0x0F, 0, 0), 0) << LastError(session);
  }
  char sentinel[4] = {'s', 's', 's', 's'};
  const int32_t length = NvxGetTableList(session, sentinel, 0);
  EXPECT_GT(length, 0);
  EXPECT_EQ(sentinel[0], 's') << "nothing is written for maximum 0";
  std::vector<char> list(static_cast<size_t>(length) + 1);
  EXPECT_EQ(NvxGetTableList(session, list.data(), length), length);
  EXPECT_EQ(std::string(list.data()), "Orte;\"Kunden; alt\"");
  char cut[4];
  EXPECT_EQ(NvxGetTableList(session, cut, 3), length) << "the full length also when cut";
  EXPECT_STREQ(cut, "Ort");
}

TEST_P(EngineSession, LastErrorGivesTheNumberAndText) {
  const int16_t session = NewSession();
  const std::string missing = dir.File("missing/db");
  ASSERT_EQ(NvxOpenDatabase(session, missing.c_str(), u"", u"", 4096, 0), -58);
  int16_t number = 0;
  char text[8];
  EXPECT_EQ(NvxGetLastError(session, &number, text, 7), 0);
  EXPECT_EQ(number, 37);
  EXPECT_EQ(std::strlen(text), 7u) << "the message is cut at the maximum";
}

INSTANTIATE_TEST_SUITE_P(Sessions, EngineSession,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

TEST(ScrambleText, TwiceGivesTheTextBack) {
  // A byte 0xFF would scramble to the terminator and cut the text: it stays.
  for (const std::string original :
       {"", "a", "Passwort;4711", "\x80\xfe Umlaut \xe4", "\xff", "a\xff" "b", "\xff\xff x \xff"}) {
    std::vector<char> text(original.begin(), original.end());
    text.push_back('\0');
    NvxScrambleText(text.data());
    EXPECT_EQ(std::string(text.data()).size(), original.size()) << "not cut";
    if (!original.empty() && original.find_first_not_of('\xff') != std::string::npos) {
      EXPECT_NE(std::string(text.data()), original);
    }
    NvxScrambleText(text.data());
    EXPECT_EQ(std::string(text.data()), original);
  }
  NvxScrambleText(nullptr);
  // Texts without 0xFF scramble as before (the stored form of passwords).
  char stored[] = "ab";
  NvxScrambleText(stored);
  EXPECT_EQ(std::string(stored), std::string({static_cast<char>(~'b'), static_cast<char>(~'a')}));
}

} // namespace

namespace {

class EngineTableLinks : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    TNvxLocalSession& local = *NvxEngLocalSession(session_);
    for (const char* name : {"Orte", "Kunden", "Lieferanten"}) {
      TNvxNewTable table;
      table.Name = name;
      table.Specs = {NvxColumnSpec("Name", ctString, 20), NvxColumnSpec("Ort", ctString, 20)};
      ASSERT_TRUE(local.CreateTable(table).Ok()) << LastError(session_);
      const std::u16string wide = NvxAnsiToWide(name);
      ASSERT_GT(NvxOpenTable(session_, wide.c_str(), u"", 0x0F, 0, 0), 0) << LastError(session_);
    }
  }
  std::u16string Links() {
    char16_t buffer[512];
    const int32_t length = NvxGetTableLinks(session_, buffer, 511);
    EXPECT_EQ(length, static_cast<int32_t>(std::u16string(buffer).size()));
    return buffer;
  }
  int16_t session_ = 0;
};

TEST_F(EngineTableLinks, SetTableLinksAppliesAllLinesOrNone) {
  const std::u16string first = u"$Kunden[Ort]=$Orte[Name]";
  const std::u16string second = u"$Lieferanten[Ort]=$Orte[Name]";
  ASSERT_EQ(NvxSetTableLinks(session_, (first + u"\r" + second).c_str()), 0) << LastError(session_);
  const std::u16string both = Links();
  EXPECT_EQ(both.find(u'\r') != std::u16string::npos, true) << "two lines";
  EXPECT_EQ(NvxSetTableLinks(session_, (first + u"\r$Kunden[Ort]\r" + second).c_str()), -50);
  EXPECT_EQ(Links(), both) << "a bad line leaves the links as they were";
  EXPECT_EQ(NvxSetTableLinks(session_, u""), 0);
  EXPECT_EQ(Links(), u"");
  char16_t cut[4];
  ASSERT_EQ(NvxSetTableLinks(session_, first.c_str()), 0);
  EXPECT_EQ(NvxGetTableLinks(session_, cut, 3), static_cast<int32_t>(Links().size()));
  EXPECT_EQ(std::u16string(cut), Links().substr(0, 3));
}

} // namespace

namespace {
namespace engine_session_lock_wait {

// Sessions made through the interface wait for a lock another session holds,
// NVX_DEFAULT_LOCK_TIMEOUT_MS unless their options say otherwise: a second
// session's open of the database (which opens the catalogue and the tables it
// lists) or of a table waits until the first gives the table's lock up, and
// fails at once with error 104 only when told to try once.

// How the first session holds a write lock, and what gives it up.
enum class THold { Transaction, IdleAfterAWrite };
struct TCase {
  const char* Name;
  THold Hold;
  // The database keeps a catalogue: its open opens Kunden (else the second
  // session's NvxOpenTable does).
  bool Catalogue;
  // The table whose lock the second session waits for: Kunden, or the
  // catalogue's table of tables that creating Kunden left write-locked.
  const char* Locked;
};

const TCase kLockWaitCases[] = {
    {"a transaction, Kunden opened with the database", THold::Transaction, true, "Kunden"},
    {"an idle lock, Kunden opened with the database", THold::IdleAfterAWrite, true, "Kunden"},
    {"a transaction, Kunden opened by NvxOpenTable", THold::Transaction, false, "Kunden"},
    {"an idle lock, Kunden opened by NvxOpenTable", THold::IdleAfterAWrite, false, "Kunden"},
    {"the catalogue's idle lock, the database opened", THold::IdleAfterAWrite, true, "sys_UserTables"},
};

class EngineSessionLockWait : public apitest::ApiTest {
protected:
  // The first session: a folder database "db" with the table Kunden open and
  // one row inserted, holding the case's table's write lock.
  void HoldTheTable(const TCase& Case) {
    holder_ = NewSession();
    const std::string location = dir.File("db");
    ASSERT_EQ(NvxCreateDatabase(holder_, kNvxDirectoryDatabase, location.c_str(), Case.Catalogue ? 1 : 0, 1, u""),
              0);
    ASSERT_EQ(NvxOpenDatabase(holder_, location.c_str(), u"", u"", 4096, 0), 0) << LastError(holder_);
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Columns = {apitest::ColumnSpec("Name", ctString, 20)};
    ASSERT_EQ(kunden.Create(holder_), 0) << LastError(holder_);
    table_ = NvxOpenTable(holder_, u"Kunden", u"", 0x0F, 0, 0);
    ASSERT_GT(table_, 0) << LastError(holder_);
    cursor_ = NvxCursorOpen(table_, "Halter");
    ASSERT_GT(cursor_, 0) << LastError(holder_);
    // What creating the table left idle in the catalogue is given up first,
    // unless the case waits for it.
    if (std::string_view(Case.Locked) == "Kunden") {
      ASSERT_TRUE(WalkUntil([&] { return WriteLockedTables().empty(); }));
    }
    if (Case.Hold == THold::Transaction) Statements(u"TransOn(");
    std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursor_)));
    const auto size = static_cast<int32_t>(record.size());
    ASSERT_EQ(NvxCursorInsert(cursor_), 0) << LastError(holder_);
    ASSERT_EQ(NvxCursorReadRecord(cursor_, record.data(), size), 0);
    ASSERT_EQ(NvxCursorSetRecord(cursor_, record.data(), size), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(holder_);
    // The fixture's unlock period (an hour) keeps an idle lock until a walk.
    const std::vector<std::string> locked = WriteLockedTables();
    ASSERT_NE(std::find(locked.begin(), locked.end(), Case.Locked), locked.end());
  }
  // Gives the locks up the way the case holds them.
  void ReleaseTheTable(const TCase& Case) {
    if (Case.Hold == THold::Transaction) Statements(u"TransOff(");
    (void)WalkUntil([&] { return WriteLockedTables().empty(); });
  }
  // The first session's unlock thread walks until Done: a walk gives up a
  // lock unused for the table's idle time. False when that never comes.
  bool WalkUntil(const std::function<bool()>& Done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      NvxEngLocalSession(holder_)->UnlockThread()->WalkNow();
    }
    return true;
  }

  // The second session's open of the database and of Kunden (which the
  // database's open opened already when its catalogue lists it): 0 or the
  // failing function's result.
  int16_t OpenAsSecond(int16_t Session) {
    const std::string location = dir.File("db");
    if (const int16_t opened = NvxOpenDatabase(Session, location.c_str(), u"", u"", 4096, 0); opened != 0)
      return opened;
    const int16_t table = NvxOpenTable(Session, u"Kunden", u"", 0x0F, 0, 0);
    return table > 0 ? int16_t{0} : table;
  }

  // The header of Table's lock file in the database folder.
  TNvxLockFileHeader HeldLock(const std::string& Table) const {
    const std::vector<uint8_t> bytes = nvxtest::ReadAllBytes(dir.File("db/" + Table + ".net"));
    uint8_t header[kNvxLockHeaderSize] = {};
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), kNvxLockHeaderSize), header);
    return TNvxLockFileHeader::Decode(header);
  }
  // The tables of the database whose lock files show a write lock, by name.
  std::vector<std::string> WriteLockedTables() const {
    std::vector<std::string> locked;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("db")))
      if (entry.path().extension() == ".net" && HeldLock(entry.path().stem().string()).LockState < 0)
        locked.push_back(entry.path().stem().string());
    return locked;
  }
  // Until Table's lock file counts a waiting session; false when none comes
  // or the second session is done.
  bool AwaitAWaiter(const std::string& Table, const std::atomic<bool>& SecondDone) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (HeldLock(Table).WaitingCount < 1) {
      if (SecondDone || std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  int16_t holder_ = 0, table_ = 0, cursor_ = 0;

private:
  void Statements(std::u16string Text) {
    Text += NvxAnsiToWide(std::to_string(table_ % 256)) + u")";
    std::array<uint8_t, 1024> code{};
    ASSERT_EQ(NvxExecuteStatements(holder_, 0, &cursor_, 1, code.data(), Text.c_str(),
                                   static_cast<int32_t>(code.size())),
              0)
        << LastError(holder_);
  }
};

TEST_F(EngineSessionLockWait, ANewSessionWaitsForLocksUntilItsOptionsSayOtherwise) {
  const int16_t session = NewSession();
  TNvxServices& services = NvxEngLocalSession(session)->Services();
  EXPECT_EQ(services.LockingTimeout, NVX_DEFAULT_LOCK_TIMEOUT_MS);
  for (const int32_t timeout : {0, 1500}) {
    ASSERT_EQ(NvxSetSessionOptions(session, 0, 0, timeout), 0);
    EXPECT_EQ(services.LockingTimeout, timeout);
  }
}

TEST_F(EngineSessionLockWait, ASecondSessionsOpenWaitsForTheFirstsLockAndThenSucceeds) {
  for (const TCase& c : kLockWaitCases) {
    SCOPED_TRACE(c.Name);
    HoldTheTable(c);
    if (HasFatalFailure()) return;

    // Told to try once, the second session is refused at once.
    const int16_t once = NewSession();
    ASSERT_EQ(NvxSetSessionOptions(once, 0, 0, 0), 0);
    EXPECT_LT(OpenAsSecond(once), 0);
    int16_t number = 0;
    char text[256] = {};
    EXPECT_EQ(NvxGetLastError(once, &number, text, sizeof text - 1), 0);
    EXPECT_EQ(number, 104) << text;
    EXPECT_STREQ(text, "Tabelle ist von einer anderen Sitzung gesperrt");

    // With the default it waits until the first session gives the lock up.
    const int16_t waiting = NewSession();
    int16_t opened = 1;
    std::atomic<bool> done = false;
    std::thread second([&] {
      opened = OpenAsSecond(waiting);
      done = true;
    });
    const bool waited = AwaitAWaiter(c.Locked, done);
    ReleaseTheTable(c);
    second.join();
    ASSERT_TRUE(waited) << "the second session did not wait";
    ASSERT_EQ(opened, 0) << LastError(waiting);
    const int16_t table = NvxOpenTable(waiting, u"Kunden", u"", 0x0F, 0, 0);
    EXPECT_EQ(NvxTableGetRecordCount(table), 1) << "the first session's row";

    for (const int16_t session : {once, waiting, holder_}) EXPECT_EQ(NvxDeleteSession(session), 0);
    std::filesystem::remove_all(dir.File("db"));
  }
}

} // namespace engine_session_lock_wait
} // namespace
