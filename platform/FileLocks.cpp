/*
 * Wraps the open-file-description lock commands of fcntl. Each public function checks the range,
 * describes it in a struct flock and passes that to Control, which returns 0 or an errno value. No
 * state is kept here; the system holds the locks.
 */
#include "platform/FileLocks.h"

#include <fcntl.h>

#include <cerrno>

namespace platform {
namespace {

struct flock Describe(short type, int64_t offset, int64_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = length;
  lock.l_pid = 0; // required by open-file-description locks
  return lock;
}

short TypeOf(LockKind kind) { return kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK; }

int Control(int fd, int command, struct flock& lock) {
  // Only a call interrupted by a signal is repeated; a conflict returns at once because
  // F_OFD_SETLK does not wait.
  while (fcntl(fd, command, &lock) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// Compares by subtraction because offset + length could overflow.
bool ValidRange(int64_t offset, int64_t length) { return offset >= 0 && length > 0 && offset <= INT64_MAX - length; }

} // namespace

int SetRangeLock(int fd, LockKind kind, int64_t offset, int64_t length) {
  if (!ValidRange(offset, length)) return EINVAL;
  struct flock lock = Describe(TypeOf(kind), offset, length);
  const int error = Control(fd, F_OFD_SETLK, lock);
  return error == EACCES ? EAGAIN : error; // both mean "held elsewhere"
}

int ReleaseRangeLock(int fd, int64_t offset, int64_t length) {
  if (!ValidRange(offset, length)) return EINVAL;
  struct flock lock = Describe(F_UNLCK, offset, length);
  return Control(fd, F_OFD_SETLK, lock);
}

int TestRangeLock(int fd, LockKind kind, int64_t offset, int64_t length, bool& held) {
  held = false;
  if (!ValidRange(offset, length)) return EINVAL;
  struct flock lock = Describe(TypeOf(kind), offset, length);
  const int error = Control(fd, F_OFD_GETLK, lock);
  // The system overwrites the request: l_type becomes F_UNLCK when the lock could be taken,
  // otherwise the struct describes a conflicting lock.
  if (error == 0) held = lock.l_type != F_UNLCK;
  return error;
}

} // namespace platform
