/*
 * Runs folder, deletion, attribute and age calls against real entries in a temporary folder and
 * checks the Windows error code after failures. The steps of the first test build on each other:
 * the folder is created, filled, emptied and removed in that order. Paths vary in case and
 * separator but must reach the same entry.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/Directories.h"
#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/LastError.h"
#include "tests/support/TempDir.h"

using namespace platform;

TEST(Directories, CreateAndRemoveWithWindowsErrors) {
  nvxtest::TempDir dir;
  const std::string sub = dir.File("Sub");
  EXPECT_TRUE(CreateDirectory(sub));
  EXPECT_TRUE(DirectoryExists(dir.File("SUB")));
  EXPECT_FALSE(CreateDirectory(dir.File("sub")));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Here the parent folder is absent, which gives a different code from a missing last component.
  EXPECT_FALSE(CreateDirectory(dir.File("missing/x")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  std::ofstream(dir.File("Sub/t.dat")) << "x";
  EXPECT_FALSE(DirectoryExists(dir.File("sub/t.dat")));
  EXPECT_FALSE(RemoveDirectory(sub));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectory(dir.File("sub/t.dat")));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(DeleteFile(sub));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(DeleteFile(dir.File("SUB\\T.DAT")));
  EXPECT_TRUE(RemoveDirectory(dir.File("sub")));
  EXPECT_FALSE(RemoveDirectory(sub));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFile(dir.File("t.dat")));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileOps, AttributesAndAge) {
  // The expected age is a local time, so the zone is fixed first; tzset makes the C library take
  // up the changed variable.
  setenv("TZ", "UTC", 1);
  tzset();
  nvxtest::TempDir dir;
  std::ofstream(dir.File("t.dat")) << "x";
  std::ofstream(dir.File("ro.dat")) << "x";
  chmod(dir.File("ro.dat").c_str(), 0444);
  const struct timespec times[2] = {{1709214330, 0}, {1709214330, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("t.dat").c_str(), times, 0), 0);

  EXPECT_EQ(GetFileAttributes(dir.File("T.DAT")), faArchive);
  EXPECT_EQ(GetFileAttributes(dir.File("ro.dat")), faArchive | faReadOnly);
  EXPECT_EQ(GetFileAttributes(dir.Path().string()), faDirectory);
  EXPECT_EQ(GetFileAttributes(dir.File("missing")), kInvalidFileAttributes);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The time set above is 2024-02-29 13:45:30 UTC. In the DOS format the upper half 0x585D holds
  // year 44 after 1980, month 2, day 29; the lower half 0x6DAF holds 13, 45 and 15 two-second
  // units.
  EXPECT_EQ(FileAge(dir.File("t.dat")), 0x585D6DAF);
  EXPECT_EQ(FileAge(dir.Path().string()), -1) << "a folder has no file age";
  EXPECT_EQ(FileAge(dir.File("missing")), -1);
}
