// Names beneath a folder opened once: found from its descriptor alone, never
// outside it, and a folder swapped for a link after a name was checked leads
// nowhere.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Directories.h"
#include "platform/File.h"
#include "platform/FileOps.h"
#include "platform/LastError.h"
#include "platform/RootedFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

std::string Contents(const fs::path& Path) {
  std::ifstream in(Path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The folder "db" beside "outside" (holding "victim.dat"), with a folder
// "Sub", links to it (absolute and relative), links out (absolute,
// relative, through ".."), a loop and a dangling link.
class RootedFolderTest : public ::testing::Test {
protected:
  nvxtest::TempDir dir;
  fs::path db = dir.Path() / "db";
  fs::path outside = dir.Path() / "outside";
  RootedFolder root;

  void SetUp() override {
    fs::create_directories(db / "Sub");
    fs::create_directories(outside);
    std::ofstream(outside / "victim.dat") << "keep me";
    std::ofstream(db / "Sub" / "t.dat") << "inside";
    fs::create_directory_symlink(db / "Sub", db / "absin");
    fs::create_directory_symlink("Sub", db / "relin");
    fs::create_directory_symlink(outside, db / "absout");
    fs::create_directory_symlink("../outside", db / "relout");
    fs::create_directory_symlink("../../outside", db / "Sub" / "deepout");
    fs::create_directory_symlink("loop", db / "loop");
    fs::create_directory_symlink("nowhere", db / "dangling");
    ASSERT_TRUE(root.Open(db.string()));
  }

  // Moves Sub aside and puts a link to the outside folder in its place.
  void SwapSubForLinkOut() {
    fs::rename(db / "Sub", db / "aside");
    fs::create_directory_symlink(outside, db / "Sub");
  }
};

TEST_F(RootedFolderTest, NamesBelowTheFolderAreFound) {
  struct TCase {
    const char* Name;
    const char* Folder; // the real folder of the entry, below db
    const char* Entry;
    bool Exists;
  };
  const TCase cases[] = {
      {"Sub/t.dat", "Sub", "t.dat", true},    {"sub\\T.DAT", "Sub", "t.dat", true},
      {"./Sub//t.dat", "Sub", "t.dat", true}, {"absin/t.dat", "Sub", "t.dat", true},
      {"relin/new.dat", "Sub", "new.dat", false}, {"x/../new.dat", "", "new.dat", false},
      {"absout", "", "absout", true}, // the last component is the link itself
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EntryBeneath entry;
    ASSERT_TRUE(root.Locate(c.Name, entry)) << GetLastError();
    EXPECT_EQ(entry.Name, c.Entry);
    EXPECT_EQ(entry.Exists, c.Exists);
    EXPECT_EQ(fs::read_symlink("/proc/self/fd/" + std::to_string(entry.Folder.Get())),
              fs::canonical(db / c.Folder));
  }
}

TEST_F(RootedFolderTest, NamesThatLeaveTheFolderAreRefused) {
  struct TCase {
    std::string Name;
    uint32_t Error;
  };
  const std::vector<TCase> cases = {
      {"", ERROR_INVALID_NAME},
      {"..", ERROR_INVALID_NAME},
      {"../outside/victim.dat", ERROR_INVALID_NAME},
      {"Sub/../../outside/victim.dat", ERROR_INVALID_NAME},
      {(outside / "victim.dat").string(), ERROR_INVALID_NAME},
      {"C:\\victim.dat", ERROR_INVALID_NAME},
      {std::string("a\0b", 3), ERROR_INVALID_NAME},
      {"absout/victim.dat", ERROR_CANT_RESOLVE_FILENAME},
      {"relout/victim.dat", ERROR_CANT_RESOLVE_FILENAME},
      {"Sub/deepout/victim.dat", ERROR_CANT_RESOLVE_FILENAME},
      {"loop/x", ERROR_CANT_RESOLVE_FILENAME},
      {"dangling/x", ERROR_PATH_NOT_FOUND},
      {"missing/x", ERROR_PATH_NOT_FOUND},
      {"Sub/t.dat/x", ERROR_PATH_NOT_FOUND},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EntryBeneath entry;
    EXPECT_FALSE(root.Locate(c.Name, entry));
    EXPECT_EQ(GetLastError(), c.Error);
  }
}

TEST_F(RootedFolderTest, ALinkAsTheEntryIsNeverOpened) {
  fs::create_symlink(outside / "victim.dat", db / "victim.dat");
  EntryBeneath entry;
  ASSERT_TRUE(root.Locate("victim.dat", entry));
  EXPECT_FALSE(File::OpenAt(entry, fmOpenReadWrite | fmShareDenyNone).IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_FALSE(File::CreateAt(entry).IsOpen());
  // Deleting it deletes the link, not what it names.
  EXPECT_TRUE(DeleteFileAt(entry));
  EXPECT_FALSE(fs::is_symlink(db / "victim.dat"));
  EXPECT_EQ(Contents(outside / "victim.dat"), "keep me");
}

TEST_F(RootedFolderTest, AFolderSwappedForALinkAfterTheCheckLeadsNowhere) {
  // The name was found (and checked) while Sub was a folder of the database.
  EntryBeneath checked;
  ASSERT_TRUE(root.Locate("Sub/victim.dat", checked));
  SwapSubForLinkOut();

  // An entry found before the swap stays in the folder it was found in.
  File created = File::CreateAt(checked);
  ASSERT_TRUE(created.IsOpen());
  EXPECT_TRUE(fs::exists(db / "aside" / "victim.dat"));
  EXPECT_EQ(Contents(outside / "victim.dat"), "keep me");

  // A name found after the swap meets the link and goes no further.
  EntryBeneath entry;
  EXPECT_FALSE(root.Locate("Sub/victim.dat", entry));
  EXPECT_EQ(GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
  EXPECT_FALSE(root.Locate("Sub/new", entry));
  EXPECT_EQ(Contents(outside / "victim.dat"), "keep me");
  EXPECT_FALSE(fs::exists(outside / "new"));
}

TEST_F(RootedFolderTest, FileOperationsActOnTheEntry) {
  EntryBeneath made, from, to, folder;
  ASSERT_TRUE(root.Locate("Sub/made.dat", made));
  File file = File::CreateAt(made);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Write("abc", 3, 0), 3);
  // Open elsewhere: neither renamed nor deleted.
  ASSERT_TRUE(root.Locate("Sub/made.dat", from));
  ASSERT_TRUE(root.Locate("relin/moved.dat", to));
  EXPECT_FALSE(RenameFileAt(from, to, "moved.dat"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  file.Close();
  ASSERT_TRUE(root.Locate("Sub/made.dat", from));
  EXPECT_TRUE(RenameFileAt(from, to, "moved.dat"));
  EXPECT_EQ(Contents(db / "Sub" / "moved.dat"), "abc");
  // Never over an existing file; a change of case alone is a rename.
  ASSERT_TRUE(root.Locate("Sub/moved.dat", from));
  ASSERT_TRUE(root.Locate("Sub/t.dat", to));
  EXPECT_FALSE(RenameFileAt(from, to, "t.dat"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(root.Locate("Sub/MOVED.DAT", to));
  EXPECT_TRUE(RenameFileAt(from, to, "Sub/MOVED.DAT"));
  EXPECT_TRUE(fs::exists(db / "Sub" / "MOVED.DAT"));
  ASSERT_TRUE(root.Locate("Sub/moved.dat", from));
  EXPECT_TRUE(DeleteFileAt(from));
  EXPECT_FALSE(fs::exists(db / "Sub" / "MOVED.DAT"));
  // Folders below the root.
  ASSERT_TRUE(root.Locate("Sub/Neu", folder));
  EXPECT_TRUE(CreateDirectoryAt(folder));
  ASSERT_TRUE(root.Locate("Sub/neu", folder));
  EXPECT_FALSE(CreateDirectoryAt(folder));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(RemoveDirectoryAt(folder));
  EXPECT_FALSE(fs::exists(db / "Sub" / "Neu"));
}

TEST(RootedFolder, OpensOnlyAFolder) {
  nvxtest::TempDir dir;
  std::ofstream(dir.File("file")) << "x";
  RootedFolder root;
  EXPECT_FALSE(root.Open(dir.File("file")));
  EXPECT_FALSE(root.IsOpen());
  EXPECT_FALSE(root.Open(dir.File("missing")));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  // A link to a folder opens the folder it names, once.
  std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "link");
  ASSERT_TRUE(root.Open(dir.File("link")));
  EXPECT_EQ(root.RealPath(), std::filesystem::canonical(dir.Path()).string());
}

} // namespace
