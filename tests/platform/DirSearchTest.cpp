/*
 * Tests file searches whose patterns and names match without regard to case, as on Windows, on a
 * folder filled anew for each test. A search starts with FindFirst, goes on with FindNext while
 * the result is 0 and ends with FindClose; any other result is an error code saying why it
 * stopped. The attribute argument adds folders to the files found rather than restricting the
 * search to them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <vector>

#include "platform/DirSearch.h"
#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/LastError.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

class DirSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Each file contains its own name, so its size is the length of that name; the folder Sub.dat
    // matches *.dat by name but not by attribute.
    for (const char* name : {"Table.DAT", "index.Dat", "memo.mmo", "noext", "other.data", ".lock.dat"})
      std::ofstream(dir.File(name)) << name;
    mkdir(dir.File("Sub.dat").c_str(), 0777);
  }

  // The names a search lists, in its order.
  std::vector<std::string> List(const std::string& pattern, uint32_t attr) {
    std::vector<std::string> names;
    SearchRec rec;
    // The backslash is deliberate, as searches must accept it as a separator. An error and a plain
    // end both stop the loop, so a failed search gives an empty list.
    for (uint32_t r = FindFirst(dir.Path().string() + "\\" + pattern, attr, rec); r == 0; r = FindNext(rec))
      names.push_back(rec.Name);
    FindClose(rec);
    return names;
  }

  using Names = std::vector<std::string>;
  nvxtest::TempDir dir;
};

} // namespace

TEST_F(DirSearchTest, ListsExactlyTheMatchingNamesWithoutRegardToCase) {
  // other.data stays out, since the pattern must match the whole extension, and a leading dot does
  // not hide a file. Results come sorted without regard to case.
  EXPECT_EQ(List("*.dat", 0), (Names{".lock.dat", "index.Dat", "Table.DAT"}));
  EXPECT_EQ(List("*.DAT", faDirectory), (Names{".lock.dat", "index.Dat", "Sub.dat", "Table.DAT"}));
  // *.* also matches names without a dot, while *. matches only those.
  EXPECT_EQ(List("*.*", 0), (Names{".lock.dat", "index.Dat", "memo.mmo", "noext", "other.data", "Table.DAT"}));
  EXPECT_EQ(List("*.", 0), (Names{"noext"}));
  EXPECT_EQ(List("t?ble.d?t", 0), (Names{"Table.DAT"}));
  EXPECT_EQ(List("TABLE.dat", 0), (Names{"Table.DAT"})) << "one name is looked up case-blind";
  EXPECT_EQ(List("*", faDirectory), (Names{".", "..", ".lock.dat", "index.Dat", "memo.mmo", "noext", "other.data",
                                           "Sub.dat", "Table.DAT"}));
}

TEST_F(DirSearchTest, DescribesEachEntry) {
  setenv("TZ", "UTC", 1);
  tzset();
  // The zone is set to UTC first because file dates are in local time. The expected 0x585D6DAF
  // then packs 2024 - 1980 = 44, month 2, day 29, 13:45 and 30 / 2 = 15.
  const struct timespec times[2] = {{1709214330, 0}, {1709214330, 0}}; // 2024-02-29 13:45:30 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File("Table.DAT").c_str(), times, 0), 0);
  SearchRec rec;
  ASSERT_EQ(FindFirst(dir.File("table.dat"), 0, rec), 0u);
  EXPECT_EQ(rec.Name, "Table.DAT");
  EXPECT_EQ(rec.Size, 9);
  EXPECT_EQ(rec.Attr, faArchive);
  EXPECT_EQ(rec.Time, 0x585D6DAFu);
  // ExcludeAttr holds the special attributes that the search did not ask for, here all four
  // because attr was 0.
  EXPECT_EQ(rec.ExcludeAttr, faHidden | faSysFile | faVolumeID | faDirectory);
  EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);

  ASSERT_EQ(FindFirst(dir.File("sub.DAT"), faDirectory, rec), 0u);
  EXPECT_EQ(rec.Attr, faDirectory);
  EXPECT_EQ(rec.Size, 0);
}

// Three outcomes are kept apart: the folder is missing, no name matches, or names match but their
// attributes rule them out.
TEST_F(DirSearchTest, ReportsWhyNothingWasFound) {
  SearchRec rec;
  EXPECT_EQ(FindFirst(dir.File("missing/*.dat"), 0, rec), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirst(dir.File("*.xyz"), 0, rec), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirst(dir.File("sub.*"), 0, rec), ERROR_NO_MORE_FILES) << "only a folder matches";
  EXPECT_EQ(FindFirst(dir.File("sub.dat"), 0, rec), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindNext(rec), ERROR_NO_MORE_FILES);
}

// The lookup ignores case as a search does, and a missing parent folder simply gives false.
TEST_F(DirSearchTest, FileExistsOnlyForFiles) {
  EXPECT_TRUE(FileExists(dir.File("TABLE.dat")));
  EXPECT_FALSE(FileExists(dir.File("Sub.dat"))) << "a folder is no file";
  EXPECT_FALSE(FileExists(dir.File("missing.dat")));
  EXPECT_FALSE(FileExists(dir.File("missing/x.dat")));
}
