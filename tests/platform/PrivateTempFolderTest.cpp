/*
 * Checks that MakePrivateTempFolder returns a private folder directly below $TMPDIR, whatever
 * already stands under the usual name. The fixture points the environment at a temporary folder
 * before the test and restores it afterwards. The test then runs a table of cases, each of which
 * first prepares the usual name in its own way.
 */
#include "platform/PrivateTempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The temporary folder of the test as $TMPDIR, without a runtime folder.
class PrivateTempFolder : public ::testing::Test {
protected:
  nvxtest::TempDir temp;
  std::string oldTmp, oldRuntime;

  void SetUp() override {
    if (const char* v = std::getenv("TMPDIR")) oldTmp = v;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = v;
    setenv("TMPDIR", temp.Path().c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    // An empty oldTmp means there is no value to restore. TMPDIR is then removed, as it would
    // otherwise go on naming the test's folder.
    oldTmp.empty() ? unsetenv("TMPDIR") : setenv("TMPDIR", oldTmp.c_str(), 1);
    if (!oldRuntime.empty()) setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
  }

  // The name ends in the effective user id, as in "norvex-1000".
  fs::path Usual() const { return temp.Path() / ("norvex-" + std::to_string(::geteuid())); }
};

// One starting situation. usualTaken tells whether the usual name is the one returned; if not, a
// different name beside it is expected.
struct Prepared {
  const char* what;
  std::function<void(const fs::path& Usual, const fs::path& Elsewhere)> prepare;
  bool usualTaken;
};

} // namespace

TEST_F(PrivateTempFolder, IsAFolderOfTheUsersOwnNeverTheSharedOne) {
  const Prepared cases[] = {
      {"nothing there yet", [](const fs::path&, const fs::path&) {}, true},
      {"a folder open to all",
       [](const fs::path& Usual, const fs::path&) {
         fs::create_directory(Usual);
         ::chmod(Usual.c_str(), 0777);
       },
       true},
      {"a link to another folder",
       [](const fs::path& Usual, const fs::path& Elsewhere) { fs::create_directory_symlink(Elsewhere, Usual); },
       false},
      {"a file", [](const fs::path& Usual, const fs::path&) { std::ofstream(Usual.string()) << "x"; }, false},
  };
  for (const Prepared& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all deletes a link itself and does not follow it, so "elsewhere" survives the link
    // case.
    fs::remove_all(Usual());
    const fs::path elsewhere = temp.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0777);
    c.prepare(Usual(), elsewhere);

    const std::string folder = platform::MakePrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(fs::path(folder), temp.Path());
    EXPECT_EQ(fs::path(folder).parent_path(), temp.Path());
    EXPECT_TRUE(platform::IsPrivateFolder(folder));
    EXPECT_EQ(fs::path(folder) == Usual(), c.usualTaken) << folder;
    // A change of mode made through the link would have taken these bits from "elsewhere".
    EXPECT_EQ(fs::status(elsewhere).permissions() & fs::perms::others_all, fs::perms::others_all)
        << "a link's target is left as it was";
    // A folder under another name is not covered by the clean-up at the top of the loop.
    if (!c.usualTaken) fs::remove_all(folder);
  }
}
