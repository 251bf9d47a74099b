#pragma once
// A new directory database for a test fixture: Dir/"db", made by a session of
// its own whose private folder is Dir/"private". The session opens it (a 4 MB
// cache) for the tables the fixture defines and ends before the fixture opens
// its data sets.
//
//   ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir, [](int16_t Session) {
//     ASSERT_EQ(definition.Create(Session), 0);
//   }));

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "api/frame/NvxEngine.h"
#include "tests/support/TempDir.h"

namespace apitest {

inline std::string FolderDatabaseLocation(const nvxtest::TempDir& Dir) { return Dir.File("db"); }
inline std::string FolderDatabasePrivateDir(const nvxtest::TempDir& Dir) { return Dir.File("private"); }

// Without Define the database is made and not opened.
inline void MakeFolderDatabase(const nvxtest::TempDir& Dir,
                               const std::function<void(int16_t Session)>& Define = nullptr) {
  const int16_t session = NvxCreateSession("");
  ASSERT_GT(session, 0);
  struct SessionEnd {
    int16_t Session;
    ~SessionEnd() { EXPECT_EQ(NvxDeleteSession(Session), 0); }
  } end{session};
  NvxSessionSettings settings{};
  ASSERT_EQ(NvxGetDefaultSessionSettings(session, reinterpret_cast<uint8_t*>(&settings)), 0);
  const std::string privateDir = FolderDatabasePrivateDir(Dir);
  ASSERT_LT(privateDir.size(), sizeof settings.private_dir);
  std::fill(std::begin(settings.private_dir), std::end(settings.private_dir), '\0');
  std::copy(privateDir.begin(), privateDir.end(), settings.private_dir);
  ASSERT_EQ(NvxSetSessionSettings(session, reinterpret_cast<const uint8_t*>(&settings)), 0);
  const std::string location = FolderDatabaseLocation(Dir);
  ASSERT_EQ(NvxCreateDatabase(session, NVX_DIRECTORY_DATABASE, location.c_str(), 1, 1, u""), 0);
  if (Define) {
    ASSERT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0);
    Define(session);
  }
}

} // namespace apitest
