/*
 * Tests File as an owner of one open handle: reads and writes at explicit offsets, resizing,
 * access rights, sharing between handles and region locks. Transfers return the byte count or -1,
 * and the reason for a failure is then taken from GetLastError. One test needs a second process,
 * which holds a file open and locked while the parent tries to open and lock it too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/LastError.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

using namespace platform;

TEST(File, PositionedReadsAndWrites) {
  nvxtest::TempDir dir;
  File file = File::Create(dir.File("data.dat"));
  ASSERT_TRUE(file.IsOpen()) << GetLastError();
  EXPECT_EQ(file.Write("abcdef", 6, 0), 6);
  EXPECT_EQ(file.Write("XY", 2, 10), 2) << "writing past the end grows the file";
  EXPECT_EQ(file.Size(), 12);

  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4, 2), 4);
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(file.Read(buffer, 10, 6), 6) << "a short read only at the end";
  // Offsets 6 to 9 were never written and read as zeros. The explicit length is needed because a
  // plain C string would end at the first zero.
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0\0\0XY", 6));
  EXPECT_EQ(file.Read(buffer, 10, 12), 0);
  EXPECT_EQ(file.Read(buffer, 10, 1000), 0) << "past the end reads nothing";
  EXPECT_TRUE(file.Flush());
}

TEST(File, LargeTransferRoundTrips) {
  nvxtest::TempDir dir;
  File file = File::Create(dir.File("big.dat"));
  ASSERT_TRUE(file.IsOpen());
  std::vector<unsigned char> out(3 * 1024 * 1024 + 17);
  // Since 31 is odd, the pattern runs through all 256 byte values before it repeats, so data
  // displaced by fewer than 256 bytes fails the comparison.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<unsigned char>(i * 31 + 7);
  ASSERT_EQ(file.Write(out.data(), static_cast<int64_t>(out.size()), 5), static_cast<int64_t>(out.size()));
  std::vector<unsigned char> in(out.size());
  ASSERT_EQ(file.Read(in.data(), static_cast<int64_t>(in.size()), 5), static_cast<int64_t>(in.size()));
  EXPECT_EQ(in, out);
}

TEST(File, SetEndCutsAndGrows) {
  nvxtest::TempDir dir;
  File file = File::Create(dir.File("t.dat"));
  ASSERT_TRUE(file.IsOpen());
  file.Write("0123456789", 10, 0);
  EXPECT_TRUE(file.SetEnd(4));
  EXPECT_EQ(file.Size(), 4);
  EXPECT_TRUE(file.SetEnd(8));
  char buffer[8];
  ASSERT_EQ(file.Read(buffer, 8, 0), 8);
  // Cutting to 4 discards the later digits, so growing back to 8 yields zeros instead of "4567".
  EXPECT_EQ(std::string(buffer, 8), std::string("0123\0\0\0\0", 8));
  EXPECT_FALSE(file.SetEnd(-1));
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
}

TEST(File, AccessOfTheHandleIsEnforced) {
  nvxtest::TempDir dir;
  // The temporary File is destroyed at the end of this statement. A created file is not shared, so
  // keeping it open would make the opens below fail.
  File::Create(dir.File("t.dat")).Write("abc", 3, 0);
  File reader = File::Open(dir.File("t.dat"), fmOpenRead | fmShareDenyNone);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.Write("x", 1, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(reader.SetEnd(0));
  File writer = File::Open(dir.File("t.dat"), fmOpenWrite | fmShareDenyNone);
  ASSERT_TRUE(writer.IsOpen());
  char c;
  EXPECT_EQ(writer.Read(&c, 1, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(writer.Write("X", 1, 0), 1);
}

// A file without write permission opens for reading only; its handles still
// take share marks and locks. The child drops to an unprivileged user, since
// permissions do not bind the superuser.
TEST(File, ReadOnlyFileStillSharesAndLocks) {
  // Differs from the child's failure codes 2, 3 and 4, so the parent can skip the test instead of
  // failing it.
  constexpr int kCannotDropPrivileges = 10;
  nvxtest::TempDir dir;
  const std::string path = dir.File("ro.dat");
  File::Create(path).Write("abc", 3, 0);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  // The unprivileged child must be able to pass through the temporary folder to reach the file.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  // Dropping privileges cannot be undone here, so it happens in a child process. The child sends
  // 'r' once it holds the file and the lock, then blocks in Receive so that both stay held during
  // the parent's checks.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    // The group must go first: after setuid the process would no longer have the right to change
    // it.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return kCannotDropPrivileges;
    if (File::Open(path, fmOpenReadWrite | fmShareDenyNone).IsOpen() || GetLastError() != ERROR_ACCESS_DENIED)
      return 2;
    File reader = File::Open(path, fmOpenRead | fmShareDenyWrite);
    char buffer[3];
    if (!reader.IsOpen() || reader.Read(buffer, 3, 0) != 3) return 3;
    if (!reader.TryLockRegion(0, 1)) return 4;
    channel.Send('r');
    channel.Receive();
    return 0;
  });
  if (child.Receive() != 'r') {
    const int code = child.Wait();
    if (code == kCannotDropPrivileges) GTEST_SKIP() << "cannot become an unprivileged user";
    FAIL() << "the child failed with " << code;
  }
  EXPECT_FALSE(File::Open(path, fmOpenReadWrite | fmShareDenyNone).IsOpen()) << "the reader denies writing";
  // The child got access denied for this same mode while nobody held the file; with the reader
  // open, the sharing conflict must be the reported reason.
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  File other = File::Open(path, fmOpenRead | fmShareDenyNone);
  ASSERT_TRUE(other.IsOpen());
  EXPECT_TRUE(other.IsRegionLocked(0, 1));
  // Without root, this process is bound by the same read-only permission as the child, whose lock
  // is a shared one, so nothing is asserted about a second lock.
  if (geteuid() == 0) {
    EXPECT_FALSE(other.TryLockRegion(0, 1)) << "the reader's shared lock keeps exclusive locks out";
  }
  EXPECT_EQ(child.Wait(), 0);
}

TEST(File, BadRequestsFailWithTheirErrors) {
  nvxtest::TempDir dir;
  File::Create(dir.File("t.dat"));
  ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0777), 0);
  struct Case {
    std::string path;
    uint32_t mode;
    uint32_t error;
  } cases[] = {
      {dir.File("folder"), fmOpenRead | fmShareDenyNone, ERROR_ACCESS_DENIED},
      {dir.File("t.dat"), 0x03, ERROR_INVALID_PARAMETER},
      {dir.File("t.dat"), 0x50, ERROR_INVALID_PARAMETER},
      {dir.File("missing.dat"), fmOpenRead, ERROR_FILE_NOT_FOUND},
  };
  // The two raw modes name an existing file, so their error comes from the mode and not from the
  // path.
  for (const Case& c : cases) {
    EXPECT_FALSE(File::Open(c.path, c.mode).IsOpen()) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path << " " << c.mode;
  }
  EXPECT_FALSE(File::Create(dir.File("nofolder/x.dat")).IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(File::Create(dir.File("folder")).IsOpen());
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  File file = File::Open(dir.File("t.dat"), fmOpenReadWrite | fmShareDenyNone);
  char c;
  EXPECT_EQ(file.Read(&c, 1, -1), -1);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  // A default-constructed File holds no handle; its calls must report failure through -1.
  File closed;
  EXPECT_EQ(closed.Read(&c, 1, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(closed.Size(), -1);
}

TEST(File, MovingTransfersTheHandleAndClosingReleasesIt) {
  nvxtest::TempDir dir;
  File first = File::Create(dir.File("t.dat"));
  ASSERT_TRUE(first.IsOpen());
  File moved = std::move(first);
  // The moved-from object is read on purpose: it must have given up the handle, or two objects
  // would own and close the same one.
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  EXPECT_FALSE(File::Open(dir.File("t.dat"), fmOpenRead | fmShareDenyNone).IsOpen()) << "created without sharing";
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  {
    // The inner scope ends the life of the last owner, whose destructor has to release the handle.
    File gone = std::move(moved);
  }
  // An exclusive open succeeds only if no other handle to the file is left, which proves the
  // release.
  EXPECT_TRUE(File::Open(dir.File("t.dat"), fmOpenReadWrite | fmShareExclusive).IsOpen());
}
