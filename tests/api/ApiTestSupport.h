#pragma once
// The engine interface started for one test, in a temporary folder of its
// own, with a fresh page cache. Helpers make a session and a directory or
// single-file database through the interface only.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngHandles.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxPageMan.h"
#include "tests/support/TempDir.h"

namespace apitest {

class ApiTest : public ::testing::Test {
protected:
  ApiTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~ApiTest() override {
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // A new local session whose private folder lies in the test's folder.
  int16_t NewSession() {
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
    const int16_t session = NewSession();
    const std::string location = dir.File(Name);
    EXPECT_EQ(NvxCreateDatabase(session, kNvxDirectoryDatabase, location.c_str(), 1, 1, u""), 0) << LastError(session);
    EXPECT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0) << LastError(session);
    return session;
  }
  // A session with a new single-file database open.
  int16_t OpenSingleFileDatabase(const std::string& Name = "one.nvxd") {
    const int16_t session = NewSession();
    const std::string location = dir.File(Name);
    EXPECT_EQ(NvxCreateDatabase(session, kNvxSingleFileDatabase, location.c_str(), 1, 1, u""), 0)
        << LastError(session);
    EXPECT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0) << LastError(session);
    return session;
  }
  static std::string LastError(int16_t Session) {
    int16_t number = 0;
    char text[512] = {};
    (void)NvxGetLastError(Session, &number, text, sizeof text - 1);
    return std::to_string(number) + " " + text;
  }

  nvxtest::TempDir dir;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

} // namespace apitest
