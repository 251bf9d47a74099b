#pragma once
// Share modes of open files, kept where every process sees them: as shared
// byte-range locks (platform/FileLocks.h) on a reserved area of the file far
// past any data. Every process that opens, deletes or renames the files of this
// system must use the same offsets; doc/formats/share-mode-locks.md describes
// them.
//
// Reserved area: kShareLockBase = 2^62 and the five bytes after it. A handle
// holds a shared lock on each byte that describes it:
//   base + 0  the file is open through this handle (every handle)
//   base + 1  the handle reads           base + 2  the handle writes
//   base + 3  the handle denies reading  base + 4  the handle denies writing
//   base + 5  the handle is deleting or renaming the file (held briefly)
// A new handle conflicts when another handle holds a byte that forbids it:
// reading is forbidden by byte 3, writing by byte 4, denying reading by byte 1,
// denying writing by byte 2, and any open by byte 5; deleting or renaming is
// forbidden by byte 0.
//
// Race-free without waiting: a handle first takes its own bytes and only then
// tests the bytes that forbid it. Of two handles that conflict, the later one
// always sees the earlier; when both come at the same moment, both may see each
// other and both fail with ERROR_SHARING_VIOLATION, never both succeed. Callers
// retry sharing violations by their own policy.

#include <cstdint>

namespace platform {

inline constexpr int64_t kShareLockBase = int64_t{1} << 62;
inline constexpr int64_t kShareByteOpen = kShareLockBase + 0;
inline constexpr int64_t kShareByteRead = kShareLockBase + 1;
inline constexpr int64_t kShareByteWrite = kShareLockBase + 2;
inline constexpr int64_t kShareByteDenyRead = kShareLockBase + 3;
inline constexpr int64_t kShareByteDenyWrite = kShareLockBase + 4;
inline constexpr int64_t kShareByteRemoving = kShareLockBase + 5;
inline constexpr int64_t kShareAreaLength = 6;

struct ShareRequest {
  bool read = false;
  bool write = false;
  bool shareRead = false;
  bool shareWrite = false;
};

// Marks the handle as holding its file open with the access and sharing of the
// request. False when another handle's marks forbid it (last error
// ERROR_SHARING_VIOLATION) or the marks cannot be taken; the handle then holds no
// marks. The marks go when the handle closes.
bool AcquireShareMarks(int fd, const ShareRequest& request);

// Marks the handle as deleting or renaming its file. False with
// ERROR_SHARING_VIOLATION when any other handle holds the file open.
bool AcquireRemovalMark(int fd);

// Drops every mark of the handle.
void ReleaseShareMarks(int fd);

} // namespace platform
