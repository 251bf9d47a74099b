/*
 * Turns an access and sharing request into two sets of reserved bytes, those the handle marks and
 * those that forbid it, and settles the request through range locks on the file. Both acquire
 * functions go through MarkAndTest, which locks the first set, tests the second and undoes
 * everything on failure. The state lives in the file's locks alone.
 */
#include "platform/ShareMode.h"

#include <cerrno>

#include "platform/FileLocks.h"
#include "platform/LastError.h"

namespace platform {
namespace {

// Bit i stands for the reserved byte kShareLockBase + i.
using ByteSet = unsigned;

constexpr ByteSet Bit(int64_t byte) { return 1u << (byte - kShareLockBase); }

// Calls f(offset, length) for each run of consecutive bytes in the set.
template <typename F>
int ForEachRun(ByteSet set, F f) {
  for (int64_t i = 0; i < kShareAreaLength;) {
    if (!(set & (1u << i))) {
      ++i;
      continue;
    }
    int64_t end = i;
    while (end < kShareAreaLength && (set & (1u << end))) ++end;
    if (const int error = f(kShareLockBase + i, end - i)) return error;
    i = end;
  }
  return 0;
}

int TakeMarks(int fd, ByteSet marks) {
  return ForEachRun(marks, [fd](int64_t offset, int64_t length) {
    return SetRangeLock(fd, LockKind::Shared, offset, length);
  });
}

// 0 when no other handle holds any byte of the set; EAGAIN when one does.
int TestOthers(int fd, ByteSet bytes) {
  // Marks are shared locks, which only an exclusive request would collide with, so that is the
  // kind tested; nothing is locked here.
  return ForEachRun(bytes, [fd](int64_t offset, int64_t length) {
    bool held = false;
    const int error = TestRangeLock(fd, LockKind::Exclusive, offset, length, held);
    return error ? error : (held ? EAGAIN : 0);
  });
}

// A handle that reads and denies reading has bytes 1 and 3 in both sets, so the test must not
// count the handle's own locks. On failure the whole area is released, including marks from an
// earlier call on this handle.
bool MarkAndTest(int fd, ByteSet marks, ByteSet forbidding) {
  int error = TakeMarks(fd, marks);
  if (error == 0) error = TestOthers(fd, forbidding);
  if (error == 0) return true;
  ReleaseShareMarks(fd);
  SetLastError(error == EAGAIN ? ERROR_SHARING_VIOLATION : ErrorFromErrno(error));
  return false;
}

} // namespace

bool AcquireShareMarks(int fd, const ShareRequest& request) {
  ByteSet marks = Bit(kShareByteOpen);
  ByteSet forbidding = Bit(kShareByteRemoving);
  if (request.read) {
    marks |= Bit(kShareByteRead);
    forbidding |= Bit(kShareByteDenyRead);
  }
  if (request.write) {
    marks |= Bit(kShareByteWrite);
    forbidding |= Bit(kShareByteDenyWrite);
  }
  if (!request.shareRead) {
    marks |= Bit(kShareByteDenyRead);
    forbidding |= Bit(kShareByteRead);
  }
  if (!request.shareWrite) {
    marks |= Bit(kShareByteDenyWrite);
    forbidding |= Bit(kShareByteWrite);
  }
  return MarkAndTest(fd, marks, forbidding);
}

bool AcquireRemovalMark(int fd) { return MarkAndTest(fd, Bit(kShareByteRemoving), Bit(kShareByteOpen)); }

void ReleaseShareMarks(int fd) { ReleaseRangeLock(fd, kShareLockBase, kShareAreaLength); }

} // namespace platform
