#pragma once
// The engine interface started for one test, in a temporary folder of its
// own, with a fresh page cache. Helpers make a session and a directory or
// single-file database through the interface only.
//
// A fixture may place its sessions behind the test server instead
// (PlaceSessions(TSessionPlace::Remote) before the first session): the
// helpers then start tests/support's RemoteTestServer over the test's folder
// and make remote sessions, so that the same test body runs its interface
// calls over the remote protocol.

#include <gtest/gtest.h>

#include <memory>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngHandles.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxPageMan.h"
#include "tests/api/remote/RuntimeFolder.h"
#include "tests/support/RemoteTestServer.h"
#include "tests/support/TempDir.h"

namespace apitest {

// Where a test's sessions live.
enum class TSessionPlace { Local, Remote };

inline const char* PlaceName(TSessionPlace Place) { return Place == TSessionPlace::Local ? "Local" : "Remote"; }

// A case of a fixture run in both places that cannot hold remotely, and why.
// The session's last engine error as "number text", for failure messages.
inline std::string LastEngineError(int16_t Session) {
  int16_t number = 0;
  char text[512] = {};
  (void)NvxGetLastError(Session, &number, text, sizeof text - 1);
  return std::to_string(number) + " " + text;
}

struct TLocalOnlyCase {
  std::string_view Test;
  std::string_view Reason;
};

class ApiTest : public ::testing::Test {
protected:
  ApiTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~ApiTest() override {
    // The server's sessions end before the interface stops under them.
    server_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // Sessions made from now on are local or remote (behind a server over the
  // test's folder, whose sessions keep their private folder there too).
  void PlaceSessions(TSessionPlace Place) {
    if (Place == TSessionPlace::Local || server_ != nullptr) return;
    runtime_.emplace(dir);
    server_ = std::make_unique<nvxtest::RemoteTestServer>(dir.Path().string(),
                                                       remotetest::RuntimeFolder::ServerSocket());
  }
  bool Remote() const noexcept { return server_ != nullptr; }
  // Skips the running case when it is remote and one of Cases.
  void SkipWhereOnlyLocalHolds(std::initializer_list<TLocalOnlyCase> Cases) {
    if (!Remote()) return;
    const std::string_view name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (const TLocalOnlyCase& c : Cases)
      if (name.substr(0, name.find('/')) == c.Test) GTEST_SKIP() << c.Reason;
  }

  // The engine relation behind a table handle, for fixtures that fill a
  // table directly: the local one, or the one the server's session holds for
  // a remote handle (the server runs in this process, and the client is
  // idle while the fixture writes).
  TNvxRelation* TableRelation(int16_t Table) {
    if (!Remote()) return NvxEngTableRelation(Table);
    const TNvxRemoteSession* remote = NvxRemoteSessionOf(NvxTableSessionOf(Table));
    return remote == nullptr ? nullptr
                             : NvxEngTableRelation(NvxServerTableNumber(remote->ConnectionNumber(), Table));
  }

  // The local session behind a session handle: itself, or the server's
  // session of a remote one (its handle is the connection number), for
  // fixtures that prepare or inspect it directly.
  TNvxLocalSession* LocalSessionBehind(int16_t Session) {
    if (!Remote()) return NvxEngLocalSession(Session);
    const TNvxRemoteSession* remote = NvxRemoteSessionOf(Session);
    return remote == nullptr ? nullptr : NvxEngLocalSession(remote->ConnectionNumber());
  }

  // A new session whose private folder lies in the test's folder.
  int16_t NewSession() {
    if (Remote()) {
      const int16_t session = NvxCreateSession("db@.");
      EXPECT_GT(session, 0);
      return session;
    }
    const int16_t session = NvxCreateSession("");
    EXPECT_GT(session, 0);
    // The unlock thread walks only when asked, as in the engine's own
    // fixtures: its walk and a table open in a single-file database can
    // block each other (the engine's limit of today).
    if (TNvxLocalSession* local = NvxEngLocalSession(session)) local->UnlockOptions.PeriodMs = 3600 * 1000;
    uint8_t settings[690];
    EXPECT_EQ(NvxGetDefaultSessionSettings(session, settings), 0);
    const std::string priv = dir.File("private");
    std::fill(settings + 257, settings + 257 + 128, 0);
    std::copy(priv.begin(), priv.end(), settings + 257);
    EXPECT_EQ(NvxSetSessionSettings(session, settings), 0);
    return session;
  }
  // A session with a new directory database (with catalogue) open.
  int16_t OpenDirectoryDatabase(const std::string& Name = "db") {
    return OpenNewDatabase(kNvxDirectoryDatabase, Name);
  }
  // A session with a new single-file database open.
  int16_t OpenSingleFileDatabase(const std::string& Name = "one.nvxd") {
    return OpenNewDatabase(kNvxSingleFileDatabase, Name);
  }
  static std::string LastError(int16_t Session) { return LastEngineError(Session); }

  nvxtest::TempDir dir;

private:
  // A new database of Kind in the test's folder, open in a new session; the
  // server names it by its bare name.
  int16_t OpenNewDatabase(int16_t Kind, const std::string& Name) {
    const int16_t session = NewSession();
    const std::string created = Remote() ? Name : dir.File(Name);
    const std::string opened = Remote() ? Name + "@." : created;
    EXPECT_EQ(NvxCreateDatabase(session, Kind, created.c_str(), 1, 1, u""), 0) << LastError(session);
    EXPECT_EQ(NvxOpenDatabase(session, opened.c_str(), u"", u"", 4096, 0), 0) << LastError(session);
    return session;
  }

  std::unique_ptr<TNvxPageManager> savedManager_;
  std::optional<remotetest::RuntimeFolder> runtime_;
  std::unique_ptr<nvxtest::RemoteTestServer> server_;
};

} // namespace apitest
