/*
 * Exercises the path functions in two stages. The first tests compare only text: normalizing,
 * splitting, joining and expanding names that may use either separator. The later ones build files
 * in a temporary folder and go through ResolvePath, File::Open and File::Create, to show that a
 * name in another case finds the entry on disk. Failed opens report through GetLastError, which is
 * read straight after the call that failed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/File.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

using nvxtest::WriteText;

// Sizes the buffer from Size() and fills it with one read at offset 0. A short read would leave
// NUL bytes at the end, so the comparison in the caller would fail.
std::string ReadAll(File& file) {
  std::string text(static_cast<size_t>(file.Size()), '\0');
  file.Read(text.data(), static_cast<int64_t>(text.size()), 0);
  return text;
}

} // namespace

// A ".." removes the name before it. In "a\b\..\..\..\c" the first two remove b and a, and the
// third has nothing left to remove and stays, giving "../c". At the root a surplus ".." is dropped
// instead. A relative path that cancels out becomes ".", but an empty one stays empty.
TEST(PathResolve, NormalizesSeparatorsDotsAndDotDots) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"SUB\\Table.DAT", "SUB/Table.DAT"},
      {"\\db\\.\\sub\\..\\t.dat", "/db/t.dat"},
      {"/db//sub///", "/db/sub"},
      {"a\\b\\..\\..\\..\\c", "../c"},
      {"\\..\\x.dat", "/x.dat"},
      {".\\t.dat", "t.dat"},
      {"a/..", "."},
      {"/", "/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

// The folder part keeps its last separator as written, so folder plus name gives the path back
// unchanged.
TEST(PathResolve, SplitsAndJoinsFolderAndName) {
  struct Case {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"/db/sub/t.dat", "/db/sub/", "t.dat"},
      {"db\\t.dat", "db\\", "t.dat"},
      {"t.dat", "", "t.dat"},
      {"/db/", "/db/", ""},
      {"/", "/", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFilePath(c.path), c.folder) << c.path;
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
  }
  // A '/' is added only when the folder is not empty and does not already end in either separator.
  EXPECT_EQ(JoinPath("/db", "t.dat"), "/db/t.dat");
  EXPECT_EQ(JoinPath("/db/", "t.dat"), "/db/t.dat");
  EXPECT_EQ(JoinPath("db\\", "t.dat"), "db\\t.dat");
  EXPECT_EQ(JoinPath("", "t.dat"), "t.dat");
  EXPECT_TRUE(HasDriveLetter("C:\\db"));
  EXPECT_TRUE(HasDriveLetter("z:"));
  EXPECT_FALSE(HasDriveLetter("1:"));
  EXPECT_FALSE(HasDriveLetter("C"));
}

TEST(PathResolve, ExpandsAgainstTheCurrentFolder) {
  // With a null buffer getcwd allocates the result, so it is copied into a string and then freed.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string here = NormalizePath(cwd);
  free(cwd);
  const std::string parent = here.substr(0, here.rfind('/'));
  EXPECT_EQ(ExpandFileName("x\\y.dat"), here + "/x/y.dat");
  EXPECT_EQ(ExpandFileName("..\\y.dat"), (parent.empty() ? "" : parent) + "/y.dat");
  // The trailing separator survives here, while NormalizePath drops it.
  EXPECT_EQ(ExpandFileName("\\db\\sub\\"), "/db/sub/");
  // A drive path counts as absolute: its separators change, but the current folder is not put in
  // front.
  EXPECT_EQ(ExpandFileName("C:\\db\\x"), "C:/db/x");
}

TEST(PathResolve, DifferentlyCasedNameOpensTheExistingFile) {
  nvxtest::TempDir dir;
  ASSERT_EQ(mkdir(dir.File("sub").c_str(), 0777), 0);
  WriteText(dir.File("sub/table.dat"), "rows");
  const std::string root = dir.Path().string();

  const ResolvedPath resolved = ResolvePath(root + "\\SUB\\Table.DAT");
  EXPECT_EQ(resolved.Error, 0u);
  EXPECT_TRUE(resolved.Exists);
  EXPECT_EQ(resolved.Path, root + "/sub/table.dat");

  // No folder x exists, so "x\.." has to cancel out without being looked up on disk.
  File file = File::Open(root + "\\SUB\\.\\x\\..\\Table.DAT", fmOpenRead | fmShareDenyNone);
  ASSERT_TRUE(file.IsOpen()) << GetLastError();
  EXPECT_EQ(ReadAll(file), "rows");
}

TEST(PathResolve, CreateThroughAnotherCaseReplacesTheExistingFile) {
  nvxtest::TempDir dir;
  WriteText(dir.File("table.dat"), "old contents");
  File file = File::Create(dir.Path().string() + "/TABLE.DAT");
  ASSERT_TRUE(file.IsOpen()) << GetLastError();
  EXPECT_EQ(file.Size(), 0);
  file.Close();
  // access() asks for exactly this spelling, so -1 shows that Create reused table.dat.
  EXPECT_EQ(access(dir.File("TABLE.DAT").c_str(), F_OK), -1) << "no second file of the same name";
}

TEST(PathResolve, ExactNameWinsOverOtherCases) {
  nvxtest::TempDir dir;
  WriteText(dir.File("a.dat"), "lower");
  WriteText(dir.File("A.DAT"), "upper");
  const std::string root = dir.Path().string();
  EXPECT_EQ(ResolvePath(root + "/A.DAT").Path, root + "/A.DAT");
  EXPECT_EQ(ResolvePath(root + "/a.dat").Path, root + "/a.dat");
  // Neither file is spelled "A.dat", and both match when case is ignored. 'A' sorts before 'a' in
  // bytes, so A.DAT is chosen.
  EXPECT_EQ(ResolvePath(root + "/A.dat").Path, root + "/A.DAT") << "the smallest in byte order";
}

TEST(PathResolve, MissingNamesAndFolders) {
  nvxtest::TempDir dir;
  WriteText(dir.File("file.dat"), "x");
  const std::string root = dir.Path().string();
  // A missing last name gives "file not found". A missing folder before it, or a file standing in
  // a folder's place, gives "path not found".
  struct Case {
    std::string path;
    uint32_t openError;
  } cases[] = {
      {root + "/missing.dat", ERROR_FILE_NOT_FOUND},
      {root + "/nofolder/x.dat", ERROR_PATH_NOT_FOUND},
      {root + "/file.dat/x.dat", ERROR_PATH_NOT_FOUND},
      {"C:\\db\\x.dat", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\x.dat", ERROR_PATH_NOT_FOUND},
      {"", ERROR_PATH_NOT_FOUND},
      {std::string("a\0b", 3), ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    File file = File::Open(c.path, fmOpenRead);
    EXPECT_FALSE(file.IsOpen()) << c.path;
    EXPECT_EQ(GetLastError(), c.openError) << c.path;
  }
  // For ResolvePath an absent last name is no error: Exists tells it apart, not Error.
  const ResolvedPath missing = ResolvePath(root + "/Missing.DAT");
  EXPECT_EQ(missing.Error, 0u);
  EXPECT_FALSE(missing.Exists);
  EXPECT_EQ(missing.Path, root + "/Missing.DAT") << "a missing last name stays as written";
}
