/*
 * Runs the file system that works on real files through names, searches, handles, region locks,
 * share modes and folders, with Windows names and error codes on top of a POSIX disk. Most tests
 * root it in a fresh folder, prepare files there with plain system calls and look at the result
 * the same way, so that a mistake in the tested code cannot hide itself. Where a rule concerns
 * another process, a forked child holds the file open: it sends one letter once it has tried the
 * open, then waits while the parent makes its checks.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/hvFileSystem.h"
#include "platform/Exception.h"
#include "platform/FileAttributes.h"
#include "platform/LastError.h"
#include "tests/foundation/FileSystemTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

// Denies nothing to others, so several handles to one file can live side by side; the lock tests
// and the two-thread test need that.
constexpr uint32_t kSharedReadWrite = fmOpenReadWrite | fmShareDenyNone;

using nvxtest::ReadText;
using nvxtest::WriteText;

// Asks the system directly, with the name exactly as spelled, so it can tell whether a second file
// or folder was made under another case.
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A file system rooted in a fresh folder "db" of a temporary folder.
class OSFileSystemTest : public ::testing::Test {
protected:
  // The root lies one level below the temporary folder, which leaves room for files beside it that
  // tests reach with "..\\".
  void SetUp() override {
    root = dir.File("db");
    mkdir(root.c_str(), 0777);
    fs.SetRoot(root);
  }

  std::string InRoot(const std::string& name) const { return root + "/" + name; }

  // The whole content of a file read through the file system, or "<error>".
  std::string ReadThrough(const std::string& name) { return nvxtest::GetFile(fs, name); }

  // The names a search lists, in its order.
  std::vector<std::string> List(const std::string& pattern, uint32_t attr) {
    // The search record is closed after the loop in each case, also when the first find has
    // already failed.
    std::vector<std::string> names;
    ThvFindFileRec rec;
    for (bool found = fs.FindFirst(pattern, attr, rec); found; found = fs.FindNext(rec)) names.push_back(rec.Name);
    fs.FindClose(rec);
    return names;
  }

  nvxtest::TempDir dir;
  std::string root;
  ThvOSFileSystem fs;
};

using Names = std::vector<std::string>;

} // namespace

// ---------------------------------------------------------------------------
// Names

TEST(OSFileSystemPaths, ResolvesNamesAgainstTheRoot) {
  // Backslashes become slashes and dot parts are folded. Going up stops at the top, so /a/b with
  // three steps up gives /x. A drive or a leading backslash sets the root aside, and with an empty
  // root the name comes back untouched, backslashes included.
  struct Case {
    const char* root;
    const char* name;
    const char* resolved;
  };
  const Case cases[] = {
      {"/db", "..\\x.dat", "/x.dat"},
      {"/db", ".\\t.dat", "/db/t.dat"},
      {"/db", "sub\\t.dat", "/db/sub/t.dat"},
      {"/db\\", "t.dat", "/db/t.dat"},
      {"/a/b", "..\\..\\..\\x", "/x"},
      {"/db", "D:\\y.dat", "D:/y.dat"},
      {"/db", "\\abs\\y.dat", "/abs/y.dat"},
      {"/db", "", "/db/"},
      {"", "sub\\t.dat", "sub\\t.dat"},
  };
  for (const Case& c : cases) {
    ThvOSFileSystem fs;
    fs.SetRoot(c.root);
    EXPECT_EQ(fs.ResolvePath(c.name), c.resolved) << c.root << " + " << c.name;
    // The root is reported as it was set: "/db\\" keeps its trailing backslash here although the
    // resolved path does not show it.
    EXPECT_EQ(fs.GetRootPath(), c.root);
  }
}

TEST_F(OSFileSystemTest, OpensFilesByBackslashNamesDotsAndAnyCase) {
  WriteText(dir.File("x.dat"), "beside the root");
  WriteText(InRoot("t.dat"), "in the root");
  mkdir(InRoot("sub").c_str(), 0777);
  WriteText(InRoot("sub/table.dat"), "in sub");

  EXPECT_EQ(ReadThrough("..\\x.dat"), "beside the root");
  EXPECT_EQ(ReadThrough(".\\t.dat"), "in the root");
  EXPECT_EQ(ReadThrough("SUB\\Table.DAT"), "in sub") << "a name in another case opens the existing file";
  // Going down and up again ends in the root, and the last part is still matched without regard to
  // case.
  EXPECT_EQ(ReadThrough("sub\\..\\T.DAT"), "in the root");
  EXPECT_EQ(ReadThrough("sub\\.\\table.dat"), "in sub");
  EXPECT_EQ(ReadThrough(InRoot("SUB/TABLE.DAT")), "in sub") << "absolute names as given";
  EXPECT_EQ(ReadThrough("nothing.dat"), "<error>");
  // The two errors tell callers apart what is missing: here the folder exists and the file does
  // not, while below the folder itself is missing.
  EXPECT_EQ(fs.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadThrough("nowhere\\t.dat"), "<error>");
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);

  // Creating in a folder named in another case uses that folder, and does not
  // make a second file beside one that differs only in case.
  const ThvFileHandle created = fs.CreateFile("Sub\\TABLE.dat");
  ASSERT_GE(created, 0);
  fs.CloseFile(created);
  EXPECT_EQ(ReadText(InRoot("sub/table.dat")), "") << "the existing file was created anew";
  EXPECT_FALSE(Exists(InRoot("Sub")));

  ThvOSFileSystem other;
  // The folder on disk is named "db"; only the spelling given to this second file system differs.
  other.SetRoot(dir.File("DB"));
  EXPECT_TRUE(other.FileExists("T.dat")) << "the root itself is found without regard to case";
}

TEST_F(OSFileSystemTest, NamesBelowTheRootNeverLeadOutThroughALink) {
  mkdir(dir.File("outside").c_str(), 0777);
  mkdir(InRoot("sub").c_str(), 0777);
  WriteText(dir.File("outside/t.dat"), "outside");
  WriteText(InRoot("sub/t.dat"), "in sub");
  // Two links in the root: "out" leads to a folder beside the root, "in" has a relative target,
  // which counts from the folder the link lies in and so stays inside.
  std::filesystem::create_directory_symlink(dir.File("outside"), InRoot("out"));
  std::filesystem::create_directory_symlink("sub", InRoot("in"));
  // A link that stays inside is a folder of the root; one that leads out is no way.
  EXPECT_EQ(ReadThrough("in\\t.dat"), "in sub");
  // The same way out is tried as a name relative to the root and as a full path that begins with
  // the root; both have to be refused.
  for (const std::string& name : std::vector<std::string>{"out\\t.dat", InRoot("out/t.dat")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadThrough(name), "<error>");
    EXPECT_EQ(fs.GetLastError(), ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_LT(fs.CreateFile(name), 0);
    EXPECT_FALSE(fs.DeleteFile(name));
    // A rename is tried with the link in the source and in the target, since either one could
    // carry a file across the border.
    EXPECT_FALSE(fs.RenameFile(name, "moved.dat"));
    EXPECT_FALSE(fs.RenameFile("sub\\t.dat", name));
    EXPECT_FALSE(fs.CreateDirectory(name));
  }
  // Reading past the tested file system shows that none of the refused calls had an effect
  // outside.
  EXPECT_EQ(ReadText(dir.File("outside/t.dat")), "outside");
  // Names outside the root keep their path; a move between the two is refused.
  EXPECT_EQ(ReadThrough("..\\outside\\t.dat"), "outside");
  EXPECT_FALSE(fs.RenameFile("..\\outside\\t.dat", "moved.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(ReadText(dir.File("outside/t.dat")), "outside");
}

TEST_F(OSFileSystemTest, ARootRemovedAndMadeAgainIsTheNewFolder) {
  // This first create makes the file system use the old folder. If it held on to that folder, the
  // create after the removal would not end up in the new one.
  fs.CloseFile(fs.CreateFile("t.dat"));
  std::filesystem::remove_all(root);
  mkdir(root.c_str(), 0777);
  const ThvFileHandle handle = fs.CreateFile("t.dat");
  ASSERT_GE(handle, 0) << fs.GetLastError();
  fs.CloseFile(handle);
  EXPECT_TRUE(Exists(InRoot("t.dat")));
}

TEST_F(OSFileSystemTest, NamesCrossTheBoundaryInCodePage1252) {
  // A hex escape runs on for as long as hex digits follow. It ends here because "l" is none; a
  // name with a letter from a to f after the escape would have to be split.
  const ThvFileHandle handle = fs.CreateFile("M\xFCller.dat"); // "Müller.dat" in code page 1252
  ASSERT_GE(handle, 0);
  fs.CloseFile(handle);
  EXPECT_TRUE(Exists(InRoot("M\xC3\xBCller.dat"))) << "the file carries its name in UTF-8";
  // The search gives the name back in code page 1252, not in the UTF-8 form it has on disk.
  EXPECT_EQ(List("m*.DAT", 0), (Names{"M\xFCller.dat"}));
  // Byte DC is the capital of FC in code page 1252, so matching by ASCII letters alone would miss
  // this file.
  EXPECT_TRUE(fs.FileExists("M\xDCLLER.DAT")) << "case-blind beyond ASCII";
}

TEST_F(OSFileSystemTest, ExpandFileNameWorksAgainstTheCurrentFolderNotTheRoot) {
  char cwd[4096];
  // The expected path is built from the process's own folder, as the fixture's root must play no
  // part in the answer.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(fs.ExpandFileName("a\\b.dat"), std::string(cwd) + "/a/b.dat");
  EXPECT_EQ(fs.ExpandFileName("\\x\\..\\y.dat"), "/y.dat");
}

// ---------------------------------------------------------------------------
// Directory search

TEST_F(OSFileSystemTest, SearchListsExactlyTheMatchingFilesWithoutRegardToCase) {
  // Each file holds its own name, which gives the size check below its number. "e.datx" is there
  // to show that a pattern has to match up to the end of the name.
  for (const char* name : {"a.dat", "B.DAT", "c.Dat", "d.txt", "e.datx"}) WriteText(InRoot(name), name);
  // A folder whose name matches the pattern: it may be listed only when faDirectory is asked for,
  // and the file in it not at all, since a search stays in one folder.
  mkdir(InRoot("f.dat").c_str(), 0777);
  WriteText(InRoot("f.dat/inner.dat"), "not in the root");

  // The expected order disregards case: by byte value B.DAT would come before a.dat.
  EXPECT_EQ(List("*.dat", 0), (Names{"a.dat", "B.DAT", "c.Dat"}));
  EXPECT_EQ(List("*.DAT", faDirectory), (Names{"a.dat", "B.DAT", "c.Dat", "f.dat"}));
  EXPECT_EQ(List("?.txt", 0), (Names{"d.txt"}));
  // The folder part of a pattern is found without regard to case too, and the names listed come
  // without it.
  EXPECT_EQ(List("F.DAT\\*.dat", 0), (Names{"inner.dat"}));
  EXPECT_EQ(List("*.mmo", 0), Names{});

  ThvFindFileRec rec;
  ASSERT_TRUE(fs.FindFirst("b.dat", 0, rec));
  EXPECT_EQ(rec.Name, "B.DAT");
  // The length of "B.DAT", the file's content.
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Attr & faDirectory, 0u);
  EXPECT_NE(rec.Time, 0u);
  EXPECT_FALSE(fs.FindNext(rec));
  fs.FindClose(rec);
  EXPECT_FALSE(fs.FindFirst("nowhere\\*.dat", 0, rec));
  EXPECT_EQ(fs.GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(OSFileSystemTest, FileExistsIsFalseForAFolderAndAMissingFile) {
  WriteText(InRoot("t.dat"), "x");
  mkdir(InRoot("sub.dat").c_str(), 0777);
  EXPECT_TRUE(fs.FileExists("t.dat"));
  EXPECT_TRUE(fs.FileExists("T.DAT"));
  EXPECT_FALSE(fs.FileExists("sub.dat")) << "a folder";
  EXPECT_FALSE(fs.FileExists("SUB.DAT"));
  EXPECT_FALSE(fs.FileExists("missing.dat"));
  // An empty name resolves to the root, which is a folder.
  EXPECT_FALSE(fs.FileExists(""));
}

// ---------------------------------------------------------------------------
// Files by handle

TEST_F(OSFileSystemTest, ReadsAndWritesAtPositions) {
  const ThvFileHandle handle = fs.CreateFile("t.dat");
  ASSERT_GE(handle, 0);
  EXPECT_EQ(fs.Write(handle, "0123456789", 0, 10), 10);
  // Bytes 10 and 11 are never written; they read as zeros, and the size becomes 12 + 2 = 14.
  EXPECT_EQ(fs.Write(handle, "AB", 12, 2), 2) << "writing past the end grows the file";
  EXPECT_EQ(fs.GetFileSize(handle), 14);

  char buffer[16] = {};
  EXPECT_EQ(fs.Read(handle, buffer, 8, 6), 6);
  // The length is given because the expected text contains zero bytes, at which a plain literal
  // would end.
  EXPECT_EQ(std::string(buffer, 6), std::string("89\0\0AB", 6));
  // The file ends at 14, so from position 10 only 4 bytes are left. A short read is no error,
  // which the next line checks.
  EXPECT_EQ(fs.Read(handle, buffer, 10, 10), 4) << "fewer at the end";
  EXPECT_EQ(fs.GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(fs.Read(handle, buffer, 100, 1), 0) << "nothing past the end";
  // A negative position gives 0 bytes and an error, whereas a bad handle or one without the right
  // to write gives -1. Callers that look for -1 alone do not notice this case.
  EXPECT_EQ(fs.Read(handle, buffer, -1, 1), 0) << "a position that cannot be reached";
  EXPECT_EQ(fs.GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(fs.Write(handle, "x", -1, 1), 0);
  EXPECT_FALSE(fs.IsEof(handle, 13));
  EXPECT_TRUE(fs.IsEof(handle, 14));
  fs.CloseFile(handle);

  const ThvFileHandle reader = fs.OpenFile("t.dat", fmOpenRead | fmShareDenyNone);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(fs.Write(reader, "x", 0, 1), -1) << "a handle opened for reading";
  EXPECT_EQ(fs.GetLastError(), ERROR_ACCESS_DENIED);
  fs.CloseFile(reader);
}

TEST_F(OSFileSystemTest, SetFileSizeOnlyCuts) {
  const ThvFileHandle handle = fs.CreateFile("t.dat");
  ASSERT_GE(handle, 0);
  ASSERT_EQ(fs.Write(handle, "0123456789", 0, 10), 10);
  // Growing is left to writes: a size above the current one is passed over without an error.
  fs.SetFileSize(handle, 100);
  EXPECT_EQ(fs.GetFileSize(handle), 10) << "a larger size changes nothing";
  fs.SetFileSize(handle, 4);
  EXPECT_EQ(fs.GetFileSize(handle), 4);
  fs.CloseFile(handle);

  const ThvFileHandle reader = fs.OpenFile("t.dat", fmOpenRead | fmShareDenyNone);
  // Caught by hand because both the text and the error code are compared; the ADD_FAILURE reports
  // a call that does not throw.
  try {
    fs.SetFileSize(reader, 1);
    ADD_FAILURE() << "a read-only handle cannot cut";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "Cannot set end of of file");
    EXPECT_EQ(e.ErrorCode(), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(fs.GetFileSize(reader), 4);
  fs.CloseFile(reader);
}

TEST_F(OSFileSystemTest, ClosedAndUnknownHandlesAreRefused) {
  WriteText(InRoot("a.dat"), "aaaa");
  WriteText(InRoot("b.dat"), "bbbb");
  const ThvFileHandle a = fs.OpenFile("a.dat", kSharedReadWrite);
  ASSERT_GE(a, 0);
  fs.CloseFile(a);
  // Opened right after the first handle was closed, when a scheme that reuses numbers would hand
  // out the same one. Then a stale handle would reach this file.
  const ThvFileHandle b = fs.OpenFile("b.dat", kSharedReadWrite);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b) << "a closed handle's number is not given out again";

  char byte = 0;
  // A handle that was closed, the constant for no handle, and a number that was not given out.
  for (const ThvFileHandle bad : {a, kInvalidFileHandle, b + 1000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(fs.Read(bad, &byte, 0, 1), -1);
    EXPECT_EQ(fs.GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(fs.Write(bad, "x", 0, 1), -1);
    EXPECT_EQ(fs.LockRegion(bad, true, 0, 1), -1);
    EXPECT_EQ(fs.UnlockRegion(bad, true, 0, 1), -1);
    EXPECT_FALSE(fs.IsRegionLocked(bad, 0, 1));
    EXPECT_THROW(fs.GetFileSize(bad), Exception);
    EXPECT_THROW(fs.SetFileSize(bad, 0), Exception);
    // Closing returns nothing, so the last error is the only sign that the handle was refused.
    fs.CloseFile(bad);
    EXPECT_EQ(fs.GetLastError(), ERROR_INVALID_HANDLE);
  }
  // The loop has already shown that this call throws for a; here only the text matters, whose 6 is
  // the value of ERROR_INVALID_HANDLE.
  try {
    fs.GetFileSize(a);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Windows cannot determine file size (6).");
  }
  EXPECT_EQ(ReadText(InRoot("b.dat")), "bbbb") << "no write reached the open file";

  ThvOSFileSystem other;
  other.SetRoot(root);
  EXPECT_EQ(other.Read(b, &byte, 0, 1), -1) << "a handle belongs to the file system that made it";
  EXPECT_EQ(fs.Read(b, &byte, 0, 1), 1);
  fs.CloseFile(b);
}

TEST_F(OSFileSystemTest, FilesStillOpenCloseWithTheFileSystem) {
  {
    // Its handle is deliberately not closed. The first delete fails because of it, and the second
    // succeeds only if the end of the scope has closed the file.
    ThvOSFileSystem scoped;
    scoped.SetRoot(root);
    ASSERT_GE(scoped.CreateFile("t.dat"), 0);
    EXPECT_FALSE(fs.DeleteFile("t.dat")) << "held open";
  }
  EXPECT_TRUE(fs.DeleteFile("t.dat"));
}

TEST_F(OSFileSystemTest, HandlesServeTwoThreadsAtOnce) {
  // The session's unlock thread releases locks while its own thread opens and
  // closes other files of the same file system.
  WriteText(InRoot("t.net"), "0123456789");
  WriteText(InRoot("u.dat"), "u");
  const ThvFileHandle shared = fs.OpenFile("t.net", kSharedReadWrite);
  ASSERT_GE(shared, 0);
  // Opens and closes keep changing the set of handles while the loop below looks up the shared
  // one. The thread uses no test macro and no shared variable besides fs.
  std::thread opener([&] {
    for (int i = 0; i < 500; ++i) fs.CloseFile(fs.OpenFile("u.dat", kSharedReadWrite));
  });
  int failures = 0;
  for (int i = 0; i < 500; ++i) {
    char buffer[10];
    // The whole condition adds at most 1 for each round. The count belongs to this thread alone,
    // so it needs no protection.
    failures += fs.Read(shared, buffer, 0, 10) != 10 || std::string(buffer, 10) != "0123456789";
    failures += fs.LockRegion(shared, true, 0, 4) != 1;
    failures += fs.UnlockRegion(shared, true, 0, 4) != 1;
  }
  // Has to come before the end of the test, since the thread works on the fixture's fs by
  // reference.
  opener.join();
  EXPECT_EQ(failures, 0);
  fs.CloseFile(shared);
}

// ---------------------------------------------------------------------------
// Region locks

TEST_F(OSFileSystemTest, RegionLocksOfTwoHandlesExcludeEachOther) {
  WriteText(InRoot("t.net"), std::string(64, 'x'));
  const ThvFileHandle a = fs.OpenFile("t.net", kSharedReadWrite);
  // Spelled in another case on purpose: locks belong to the file, not to the name it was opened
  // by.
  const ThvFileHandle b = fs.OpenFile("T.NET", kSharedReadWrite);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);

  EXPECT_EQ(fs.LockRegion(a, false, 0, 1), 1) << "bytes 0 up to 1: byte 0 only";
  // The answers differ: 1 is granted, 0 is a conflict with a lock already held, and -1, further
  // down, is a call that makes no sense.
  EXPECT_EQ(fs.LockRegion(b, true, 0, 1), 0);
  EXPECT_EQ(fs.GetLastError(), ERROR_LOCK_VIOLATION);
  // The end is exclusive, so this range covers bytes 1 to 3 and touches a's byte 0 without
  // overlapping it.
  EXPECT_EQ(fs.LockRegion(b, true, 1, 4), 1);
  EXPECT_TRUE(fs.IsRegionLocked(b, 0, 1));
  EXPECT_FALSE(fs.IsRegionLocked(a, 0, 1)) << "own locks are not seen";
  // Asks about bytes 3 to 9; byte 3, the last of b's range, is enough for a yes.
  EXPECT_TRUE(fs.IsRegionLocked(a, 3, 10));
  EXPECT_EQ(fs.LockRegion(a, true, 0, 1), 0) << "no second lock of a range a handle holds";

  EXPECT_EQ(fs.UnlockRegion(a, false, 0, 2), 0) << "unlocks name the range as locked";
  EXPECT_EQ(fs.GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(fs.UnlockRegion(a, false, 0, 1), 1);
  // Works now because the exact unlock freed byte 0; the wrong range before it had released
  // nothing.
  EXPECT_EQ(fs.LockRegion(b, true, 0, 1), 1);
  EXPECT_EQ(fs.LockRegion(a, true, 5, 4), -1) << "an end before the start";
  EXPECT_EQ(fs.GetLastError(), ERROR_INVALID_PARAMETER);
  // Starts at 24 GiB in a file of 64 bytes, so a lock need not lie within the content. The 64-bit
  // type is needed before the shift, which would overflow an int.
  EXPECT_EQ(fs.LockRegion(a, true, int64_t{6} << 32, (int64_t{6} << 32) + 1), 1) << "ranges beyond 4 GB";

  // At this point b holds byte 0 and bytes 1 to 3. The query that follows covers both ranges, so
  // one lock left behind would show.
  fs.CloseFile(b);
  EXPECT_FALSE(fs.IsRegionLocked(a, 0, 5)) << "locks go with their handle";
  fs.CloseFile(a);
}

// ---------------------------------------------------------------------------
// Share modes and names of open files, with another process

TEST_F(OSFileSystemTest, FileOpenInAnotherProcessCannotBeCreatedDeletedOrRenamed) {
  WriteText(InRoot("t.net"), "session slots");
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    // The child makes a file system of its own, so the conflict has to be found between processes
    // and not in one object's tables.
    ThvOSFileSystem childFs;
    childFs.SetRoot(root);
    const ThvFileHandle handle = childFs.OpenFile("T.net", kSharedReadWrite); // shares everything
    channel.Send(handle >= 0 ? 'o' : 'n');
    channel.Receive();
    return 0;
  });
  // Waiting for the letter makes sure that the file is open before the checks begin; without it
  // they could run too early and pass or fail by chance.
  ASSERT_EQ(child.Receive(), 'o');

  // The child's handle shares everything, yet creating anew, deleting and renaming are refused:
  // they need a file that nobody has open.
  EXPECT_LT(fs.CreateFile("t.net"), 0);
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(fs.DeleteFile("t.net"));
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(fs.RenameFile("t.net", "u.net"));
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ReadText(InRoot("t.net")), "session slots") << "the file stays as it was";
  EXPECT_FALSE(Exists(InRoot("u.net")));

  const ThvFileHandle exclusive = fs.OpenFile("t.net", fmOpenReadWrite | fmShareExclusive);
  EXPECT_LT(exclusive, 0) << "an exclusive open conflicts with the other process's handle";
  EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  const ThvFileHandle shared = fs.OpenFile("t.net", kSharedReadWrite);
  EXPECT_GE(shared, 0) << "sharing handles live together";
  fs.CloseFile(shared);

  // Lets the child run to its end, where its file system goes and closes the handle. The same
  // rename and delete succeed after that.
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_TRUE(fs.RenameFile("t.net", "u.net"));
  EXPECT_TRUE(fs.DeleteFile("u.net"));
}

TEST_F(OSFileSystemTest, ExclusiveOpenInAnotherProcessKeepsEveryOpenOut) {
  WriteText(InRoot("t.tra"), "journal");
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    ThvOSFileSystem childFs;
    childFs.SetRoot(root);
    const ThvFileHandle handle = childFs.OpenFile("t.tra", fmOpenReadWrite | fmShareExclusive);
    channel.Send(handle >= 0 ? 'o' : 'n');
    channel.Receive();
    return 0;
  });
  ASSERT_EQ(child.Receive(), 'o');
  // Even a reader that denies nothing is kept out, because the refusal comes from the mode of the
  // handle that is already open.
  for (uint32_t mode : {fmOpenRead | fmShareDenyNone, kSharedReadWrite, fmOpenReadWrite | fmShareExclusive}) {
    EXPECT_LT(fs.OpenFile("t.tra", mode), 0) << std::hex << mode;
    EXPECT_EQ(fs.GetLastError(), ERROR_SHARING_VIOLATION);
  }
  EXPECT_EQ(child.Wait(), 0);
  const ThvFileHandle handle = fs.OpenFile("t.tra", fmOpenReadWrite | fmShareExclusive);
  EXPECT_GE(handle, 0) << "free once the other process has gone";
  fs.CloseFile(handle);
}

TEST_F(OSFileSystemTest, RenameNeverReplacesAnExistingFile) {
  WriteText(InRoot("a.dat"), "a");
  WriteText(InRoot("b.dat"), "b");
  EXPECT_FALSE(fs.RenameFile("a.dat", "b.dat"));
  EXPECT_EQ(fs.GetLastError(), ERROR_ALREADY_EXISTS);
  // On a disk that tells case apart, "B.DAT" would be a free name, so the check has to look for
  // names that differ in case only.
  EXPECT_FALSE(fs.RenameFile("a.dat", "B.DAT")) << "nor one that differs only in case";
  EXPECT_EQ(ReadText(InRoot("a.dat")), "a");
  EXPECT_EQ(ReadText(InRoot("b.dat")), "b");

  mkdir(InRoot("sub").c_str(), 0777);
  // Source and target folder are both spelled in another case; the file arrives in the existing
  // "sub".
  EXPECT_TRUE(fs.RenameFile("A.DAT", "SUB\\c.dat")) << "moves across folders";
  EXPECT_EQ(ReadText(InRoot("sub/c.dat")), "a");
}

// ---------------------------------------------------------------------------
// Folders

TEST_F(OSFileSystemTest, CreatesAndRemovesFolders) {
  EXPECT_TRUE(fs.CreateDirectory("sub"));
  EXPECT_FALSE(fs.CreateDirectory("SUB")) << "exists already";
  EXPECT_EQ(fs.GetLastError(), ERROR_ALREADY_EXISTS);
  // Fails because the parent "a" does not exist, and the check below shows that it was not made
  // along the way.
  EXPECT_FALSE(fs.CreateDirectory("a\\b")) << "one level only";
  EXPECT_TRUE(fs.ForceDirectories("a\\b")) << "creates nothing and answers true";
  EXPECT_FALSE(Exists(InRoot("a")));

  WriteText(InRoot("sub/t.dat"), "x");
  EXPECT_FALSE(fs.RemoveDirectory("sub"));
  EXPECT_EQ(fs.GetLastError(), ERROR_DIR_NOT_EMPTY);
  // Once its only file is gone the folder is empty, and the removal that was just refused goes
  // through.
  EXPECT_TRUE(fs.DeleteFile("Sub\\T.dat"));
  EXPECT_TRUE(fs.RemoveDirectory("Sub"));
  EXPECT_FALSE(Exists(InRoot("sub")));
}

TEST(OSFileSystemBasics, ReportsItsTilesAndLastError) {
  ThvOSFileSystem fs;
  EXPECT_EQ(fs.GetTileSize(), 8192);
  fs.SetTileSize(4096);
  EXPECT_EQ(fs.GetTileSize(), 8192) << "the tile size is fixed";
  // Set through the object and read back from the platform as well: the value is kept for the
  // thread, not in the file system.
  fs.SetLastError(ERROR_LOCK_VIOLATION);
  EXPECT_EQ(fs.GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_EQ(platform::GetLastError(), ERROR_LOCK_VIOLATION) << "the thread's last error";
  // Opening and closing without a root is allowed and leaves the root empty.
  fs.Open();
  fs.Close();
  EXPECT_EQ(fs.GetRootPath(), "");
}
