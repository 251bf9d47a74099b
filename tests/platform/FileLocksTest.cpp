/*
 * Tests byte-range locks on files between handles of one process and between processes. A handle
 * locks and unlocks regions without waiting, can ask whether someone else holds a region, and
 * leaves the reason for a refusal in GetLastError. The cross-process tests run a child and step
 * through a fixed exchange of single letters, so that each side acts only when the other has
 * reached a known state.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/File.h"
#include "platform/LastError.h"
#include "platform/ShareMode.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TempDir.h"

using namespace platform;

namespace {

// Sharing denies nothing, so several handles can open the same file and the region locks alone
// decide who is refused.
constexpr uint32_t kShared = fmOpenReadWrite | fmShareDenyNone;

// The file has 16 bytes, yet later tests lock bytes 55 and 81: a range need not exist in the file
// to be locked.
std::string MakeFile(const nvxtest::TempDir& dir, const char* name) {
  const std::string path = dir.File(name);
  File file = File::Create(path);
  file.Write("0123456789abcdef", 16, 0);
  return path;
}

// A classic process-wide lock, as another program takes it: 0 or errno.
int ClassicLock(int fd, short type, off_t offset, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  // F_SETLK fails at once on a conflict instead of waiting, so a refused lock cannot hang the
  // test.
  return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

} // namespace

TEST(FileLocks, TwoHandlesOfOneProcessExcludeEachOther) {
  nvxtest::TempDir dir;
  const std::string path = MakeFile(dir, "t.net");
  File a = File::Open(path, kShared);
  File b = File::Open(path, kShared);
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());

  // Offset 0 with length 4 covers bytes 0 to 3, so byte 3 is refused to b and byte 4 is free.
  ASSERT_TRUE(a.TryLockRegion(0, 4));
  EXPECT_FALSE(b.TryLockRegion(3, 1));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  EXPECT_TRUE(b.IsRegionLocked(0, 1)) << "the other handle's lock is seen";
  EXPECT_FALSE(a.IsRegionLocked(0, 1)) << "a handle does not see its own locks";
  EXPECT_TRUE(b.TryLockRegion(4, 1)) << "the byte after the range is free";

  // Process-wide fcntl locks are dropped when the process closes any descriptor of the file. Here
  // a's lock must outlast the closing of c.
  File c = File::Open(path, kShared);
  c.Close(); // closing a third handle keeps the others' locks
  EXPECT_FALSE(b.TryLockRegion(0, 1));
  a.Close();
  EXPECT_TRUE(b.TryLockRegion(0, 1)) << "the locks go with their handle";
}

TEST(FileLocks, WindowsRulesWithinOneHandle) {
  nvxtest::TempDir dir;
  File file = File::Open(MakeFile(dir, "t.net"), kShared);
  ASSERT_TRUE(file.TryLockRegion(10, 5));
  EXPECT_FALSE(file.TryLockRegion(12, 1)) << "a handle may not lock a range it holds again";
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  // An unlock must repeat the offset and length of the lock: (10, 1) does not release part of (10,
  // 5), and the range stays locked.
  EXPECT_FALSE(file.UnlockRegion(10, 1)) << "unlocks name the range as it was locked";
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_TRUE(file.UnlockRegion(10, 5));
  EXPECT_FALSE(file.UnlockRegion(10, 5));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);

  EXPECT_TRUE(file.TryLockRegion(0, 0)) << "a zero length locks nothing";
  // The range takes the last byte below the reserved area and the first byte in it; touching the
  // area with one byte is enough to be refused.
  EXPECT_FALSE(file.TryLockRegion(kShareLockBase - 1, 2)) << "the share-mode area is reserved";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(file.TryLockRegion(-1, 1));
  EXPECT_TRUE(file.TryLockRegion(int64_t{5} << 32, 1)) << "ranges beyond 4 GB";
}

TEST(FileLocks, LockExcludesAnotherProcessAndTheOtherWayRound) {
  nvxtest::TempDir dir;
  const std::string path = MakeFile(dir, "t.net");
  // The child uses nothing of ours: classic locks on its own descriptor.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    // The return values 1 to 4 tell which step failed, and the parent expects 0 from Wait at the
    // end.
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return 1;
    if (channel.Receive() != 'a') return 2;
    const int refused = ClassicLock(fd, F_WRLCK, 2, 1);
    // POSIX allows either code for a lock held by someone else, so both count as blocked.
    const bool blocked = refused == EAGAIN || refused == EACCES;
    const bool tookOwn = ClassicLock(fd, F_WRLCK, 55, 1) == 0;
    channel.Send(blocked && tookOwn ? 'y' : 'n');
    if (channel.Receive() != 'b') return 3;
    ClassicLock(fd, F_UNLCK, 55, 1);
    channel.Send('r');
    if (channel.Receive() != 'c') return 4;
    channel.Send(ClassicLock(fd, F_WRLCK, 0, 4) == 0 ? 'y' : 'n');
    return 0;
  });
  ASSERT_TRUE(child.Started());

  // The file is opened after the child has started, so the child holds no inherited copy of this
  // handle's descriptor.
  File file = File::Open(path, kShared);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.TryLockRegion(0, 4));
  child.Send('a');
  ASSERT_EQ(child.Receive(), 'y') << "our lock must keep the other process out";

  EXPECT_TRUE(file.IsRegionLocked(55, 1)) << "the other process's lock is seen";
  EXPECT_FALSE(file.IsRegionLocked(54, 1));
  // Bytes 50 to 59 include the child's byte 55, and one byte in conflict refuses the whole range.
  EXPECT_FALSE(file.TryLockRegion(50, 10));
  EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
  child.Send('b');
  // Waiting for the 'r' guarantees that the child has released byte 55 before the parent looks
  // again.
  ASSERT_EQ(child.Receive(), 'r');
  EXPECT_FALSE(file.IsRegionLocked(55, 1));
  EXPECT_TRUE(file.TryLockRegion(55, 1));

  EXPECT_TRUE(file.UnlockRegion(0, 4));
  child.Send('c');
  EXPECT_EQ(child.Receive(), 'y') << "released ranges are free for the other process";
  EXPECT_EQ(child.Wait(), 0);
}

TEST(FileLocks, LocksVanishWithTheirProcess) {
  nvxtest::TempDir dir;
  const std::string path = MakeFile(dir, "t.net");
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    File file = File::Open(path, kShared);
    if (!file.TryLockRegion(81, 1)) return 1;
    channel.Send('l');
    channel.Receive();
    // _exit runs no destructors, so the lock is released by the system when the process ends and
    // not by the File object.
    _exit(0); // ends without closing, as a crashed process would
  });
  File file = File::Open(path, kShared);
  // The letter arrives only after the child holds byte 81, so the check below cannot run too
  // early. After Wait the child is gone and the byte must be free.
  ASSERT_EQ(child.Receive(), 'l');
  EXPECT_TRUE(file.IsRegionLocked(81, 1));
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_FALSE(file.IsRegionLocked(81, 1));
  EXPECT_TRUE(file.TryLockRegion(81, 1));
}
