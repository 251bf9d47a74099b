#pragma once
// An open file: a descriptor that closes with the object, positioned reads and
// writes, size and end of file, and byte-range locks per handle. It keeps the
// Windows rules that processes sharing tables rely on:
// - Open takes the open-mode bits (access and sharing, below); a handle whose
//   access or sharing conflicts with another open handle of the file, in this
//   process or another, fails with ERROR_SHARING_VIOLATION (platform/ShareMode.h).
// - Create refuses a file that another handle holds open (ERROR_SHARING_VIOLATION)
//   and then leaves it untouched; it truncates only once it holds the file alone.
// - Locks belong to the handle: a second handle of the same process conflicts.
//   Within one handle the Windows rules hold too: locking a range that overlaps
//   one the handle already holds fails, and an unlock must name exactly a range
//   the handle holds (else ERROR_NOT_LOCKED).
// Paths are UTF-8, resolved by platform/PathResolve.h ('\' or '/', case-blind
// when the name does not exist as written). Failures are reported by result, with
// the Windows error number in GetLastError (platform/LastError.h); nothing here
// waits or retries.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace platform {

// Open-mode bits: the access in the low two bits, the sharing in bits 4 to 6.
inline constexpr uint32_t fmOpenRead = 0x00;
inline constexpr uint32_t fmOpenWrite = 0x01;
inline constexpr uint32_t fmOpenReadWrite = 0x02;
inline constexpr uint32_t fmShareCompat = 0x00; // as fmShareExclusive
inline constexpr uint32_t fmShareExclusive = 0x10;
inline constexpr uint32_t fmShareDenyWrite = 0x20;
inline constexpr uint32_t fmShareDenyRead = 0x30;
inline constexpr uint32_t fmShareDenyNone = 0x40;
// Refuses a path whose last component is a symbolic link (ERROR_CANT_RESOLVE_FILENAME):
// the database's files are opened with it, so a planted link cannot redirect them.
inline constexpr uint32_t fmNoFollow = 0x1000;

// The size of the file of a descriptor, or -1 with the last error set.
int64_t DescriptorSize(int fd);
// Sets the end of the file of a descriptor (cut, or grown with zeros) and
// moves its file position there; false with the last error set.
bool SetDescriptorEnd(int fd, int64_t size);

class File {
public:
  File() noexcept = default;
  File(File&&) noexcept = default;
  File& operator=(File&&) noexcept = default;

  // Opens an existing file with the open-mode bits. On failure the result is not
  // open and the last error tells why: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
  // ERROR_ACCESS_DENIED (also for a folder, and for a file that may be written
  // but not read), ERROR_SHARING_VIOLATION, ERROR_INVALID_PARAMETER (bad mode
  // bits), ...
  static File Open(std::string_view path, uint32_t mode);
  // Creates the file, or truncates an existing one, open for reading and writing
  // without sharing. A missing folder gives ERROR_PATH_NOT_FOUND. Flags may
  // hold fmNoFollow.
  static File Create(std::string_view path, uint32_t flags = 0);

  bool IsOpen() const noexcept { return fd_.Valid(); }
  int Descriptor() const noexcept { return fd_.Get(); }
  bool CanRead() const noexcept { return canRead_; }
  bool CanWrite() const noexcept { return canWrite_; }

  // Reads up to count bytes at position. Returns the bytes read, fewer only at
  // the end of the file (0 at or past it), or -1 on failure.
  int64_t Read(void* buffer, int64_t count, int64_t position);
  // Writes count bytes at position, growing the file as needed. Returns count,
  // or -1 on failure (ERROR_DISK_FULL, ERROR_ACCESS_DENIED without write access, ...).
  int64_t Write(const void* buffer, int64_t count, int64_t position);
  // The size in bytes, or -1 on failure.
  int64_t Size() const;
  // True for a regular file (not a device, pipe or socket); a size and an end
  // of file mean something only then.
  bool IsRegularFile() const;
  // Sets the end of the file, cutting or growing it (new bytes are zero).
  bool SetEnd(int64_t size);
  // Writes the file's data through to the device.
  bool Flush();

  // Locks the bytes offset .. offset + length - 1 for this handle, without
  // waiting. False with ERROR_LOCK_VIOLATION when another handle (of any process)
  // holds any of them, or when this handle already holds an overlapping range.
  // A zero length succeeds and locks nothing. Ranges must end below
  // kShareLockBase (ERROR_INVALID_PARAMETER). On a file that could only be opened
  // for reading (no write permission) the lock is shared: it keeps other handles
  // from locking exclusively but not from locking shared.
  bool TryLockRegion(int64_t offset, int64_t length);
  // Releases a range that this handle locked, named exactly as it was locked.
  bool UnlockRegion(int64_t offset, int64_t length);
  // True when another handle, of this process or another, holds a lock on any
  // byte of the range; the locks of this handle are not seen. Where a failed
  // read of a locked range told a Windows caller that the range is held
  // elsewhere, this answers the same question. False on failure, with the last
  // error set.
  bool IsRegionLocked(int64_t offset, int64_t length) const;

  // Closes the descriptor, dropping the handle's locks and share marks.
  void Close() noexcept;

private:
  struct Range {
    int64_t offset;
    int64_t length;
  };

  static File OpenResolved(const char* path, uint32_t access, uint32_t share, bool create, bool noFollow);

  UniqueFd fd_;
  bool canRead_ = false;
  bool canWrite_ = false;
  bool lockExclusive_ = false; // the descriptor allows exclusive locks
  std::vector<Range> locks_;   // ranges this handle holds
};

} // namespace platform
