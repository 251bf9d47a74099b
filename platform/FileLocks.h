#pragma once
// Byte-range locks on a file descriptor, as open-file-description locks: a lock
// belongs to the open file (the handle), not to the process. So two handles of
// one process conflict as handles of two processes do, closing one handle never
// drops the locks of another, and a handle's locks go with it when it closes
// (also when its process dies). Classic process-wide locks that other programs
// take conflict with these in both directions.
//
// Nothing here waits or retries: a range held elsewhere is reported at once, and
// the caller decides whether to try again. Lengths must be positive (a zero
// length would mean "to the end of all offsets" to the system). Results are 0 or
// the errno value; EAGAIN means the range is held by another handle.

#include <cstdint>

namespace platform {

enum class LockKind { Shared, Exclusive };

// Takes a lock on the bytes offset .. offset + length - 1 without waiting. A
// shared lock needs a descriptor open for reading, an exclusive one a descriptor
// open for writing. A lock of the same handle on the range is replaced.
int SetRangeLock(int fd, LockKind kind, int64_t offset, int64_t length);

// Releases whatever this handle holds on the range.
int ReleaseRangeLock(int fd, int64_t offset, int64_t length);

// Sets `held` when a lock of another handle, of this process or another, would
// keep this handle from taking a lock of the kind on the range. The handle's own
// locks are never reported.
int TestRangeLock(int fd, LockKind kind, int64_t offset, int64_t length, bool& held);

} // namespace platform
