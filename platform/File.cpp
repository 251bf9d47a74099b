#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileIdentity.h"
#include "platform/FileLocks.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/ShareMode.h"

namespace platform {
namespace {

// Largest transfer asked of the system at once (it transfers at most about 2 GB).
constexpr int64_t kMaxChunk = int64_t{1} << 30;

int64_t FailCount(uint32_t code) {
  SetLastError(code);
  return -1;
}

// Calls f until it is not interrupted by a signal; its result (negative on failure, errno set).
template <typename F>
auto Uninterrupted(F f) {
  decltype(f()) result;
  do result = f();
  while (result < 0 && errno == EINTR);
  return result;
}

int OpenRetrying(const char* path, int flags) {
  return Uninterrupted([&] { return ::open(path, flags, 0666); });
}

// Moves up to count bytes by chunks with step(offset, chunk) until all are moved
// or step reports the end (0). Returns the bytes moved, or -1 on failure.
template <typename Step>
int64_t TransferAll(int64_t count, uint32_t errorAtEnd, Step step) {
  int64_t done = 0;
  while (done < count) {
    const auto chunk = static_cast<size_t>(std::min(count - done, kMaxChunk));
    const ssize_t n = Uninterrupted([&] { return step(done, chunk); });
    if (n < 0) return FailCount(ErrorFromErrno(errno));
    if (n == 0) {
      if (errorAtEnd != ERROR_SUCCESS) return FailCount(errorAtEnd);
      break;
    }
    done += n;
  }
  return done;
}

// A lock range must end below the share-mode area.
bool ValidLockRange(int64_t offset, int64_t length) {
  return offset >= 0 && length >= 0 && offset <= kShareLockBase - length;
}

// The checks that Read and Write share; ERROR_SUCCESS when the request may go on.
uint32_t CheckTransfer(bool open, bool allowed, const void* buffer, int64_t count, int64_t position) {
  if (!open) return ERROR_INVALID_HANDLE;
  if (!allowed) return ERROR_ACCESS_DENIED;
  if (count < 0 || (count > 0 && buffer == nullptr)) return ERROR_INVALID_PARAMETER;
  if (position < 0) return ERROR_NEGATIVE_SEEK;
  return ERROR_SUCCESS;
}

bool MayRetryReadOnly(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

} // namespace

int64_t DescriptorSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FailCount(ErrorFromErrno(errno));
  return st.st_size;
}

bool SetDescriptorEnd(int fd, int64_t size) {
  if (size < 0) return FailWithError(ERROR_NEGATIVE_SEEK);
  if (Uninterrupted([&] { return ftruncate(fd, size); }) != 0 || lseek(fd, size, SEEK_SET) != size)
    return FailWithError(ErrorFromErrno(errno));
  return true;
}

File File::Open(std::string_view path, uint32_t mode) {
  const uint32_t access = mode & 0x03;
  const uint32_t share = mode & 0xF0;
  if (access > fmOpenReadWrite || share > fmShareDenyNone || (mode & ~(0xF3u | fmNoFollow)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return {};
  }
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) {
    SetLastError(resolved.Error);
    return {};
  }
  if (!resolved.Exists) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return {};
  }
  return OpenResolved(resolved.Path.c_str(), access, share, false, (mode & fmNoFollow) != 0);
}

File File::Create(std::string_view path, uint32_t flags) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) {
    SetLastError(resolved.Error);
    return {};
  }
  return OpenResolved(resolved.Path.c_str(), fmOpenReadWrite, fmShareExclusive, true, (flags & fmNoFollow) != 0);
}

File File::OpenResolved(const char* path, uint32_t access, uint32_t share, bool create, bool noFollow) {
  File file;
  file.canRead_ = access != fmOpenWrite;
  file.canWrite_ = access != fmOpenRead;
  file.lockExclusive_ = true;

  // The descriptor is opened for reading and writing whatever the access, so
  // that every handle can take exclusive locks as on Windows; the access of the
  // handle is enforced here. A file that may only be read is opened read-only.
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
  int fd = OpenRetrying(path, O_RDWR | common | (create ? O_CREAT : 0));
  if (fd < 0 && !create && !file.canWrite_ && MayRetryReadOnly(errno)) {
    fd = OpenRetrying(path, O_RDONLY | common);
    file.lockExclusive_ = false;
  }
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return {};
  }
  file.fd_ = UniqueFd(fd);

  struct stat st;
  if (fstat(fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return {};
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
  }

  ShareRequest request;
  request.read = file.canRead_;
  request.write = file.canWrite_;
  request.shareRead = share == fmShareDenyWrite || share == fmShareDenyNone;
  request.shareWrite = share == fmShareDenyRead || share == fmShareDenyNone;
  if (!AcquireShareMarks(fd, request)) return {};

  // Deleted or renamed between our open and our marks: not the file asked for.
  if (const uint32_t moved = CheckStillAtPath(fd, path)) {
    SetLastError(moved);
    return {};
  }

  // Only now, holding the file alone, may an existing file be cut.
  if (create && Uninterrupted([fd] { return ftruncate(fd, 0); }) != 0) {
    SetLastErrorFromErrno(errno);
    return {};
  }
  SetLastError(ERROR_SUCCESS);
  return file;
}

int64_t File::Read(void* buffer, int64_t count, int64_t position) {
  if (const uint32_t error = CheckTransfer(IsOpen(), canRead_, buffer, count, position)) return FailCount(error);
  auto* bytes = static_cast<char*>(buffer);
  return TransferAll(count, ERROR_SUCCESS, [&](int64_t done, size_t chunk) {
    return pread(fd_.Get(), bytes + done, chunk, position + done); // 0 at the end of the file
  });
}

int64_t File::Write(const void* buffer, int64_t count, int64_t position) {
  if (const uint32_t error = CheckTransfer(IsOpen(), canWrite_, buffer, count, position)) return FailCount(error);
  const auto* bytes = static_cast<const char*>(buffer);
  return TransferAll(count, ERROR_DISK_FULL, [&](int64_t done, size_t chunk) {
    return pwrite(fd_.Get(), bytes + done, chunk, position + done);
  });
}

bool File::IsRegularFile() const {
  struct stat st;
  return IsOpen() && fstat(fd_.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t File::Size() const {
  if (!IsOpen()) return FailCount(ERROR_INVALID_HANDLE);
  return DescriptorSize(fd_.Get());
}

bool File::SetEnd(int64_t size) {
  if (!IsOpen()) return FailWithError(ERROR_INVALID_HANDLE);
  if (!canWrite_) return FailWithError(ERROR_ACCESS_DENIED);
  if (size < 0) return FailWithError(ERROR_NEGATIVE_SEEK);
  return Uninterrupted([&] { return ftruncate(fd_.Get(), size); }) == 0 || FailWithError(ErrorFromErrno(errno));
}

bool File::Flush() {
  if (!IsOpen()) return FailWithError(ERROR_INVALID_HANDLE);
  return Uninterrupted([&] { return fdatasync(fd_.Get()); }) == 0 || FailWithError(ErrorFromErrno(errno));
}

bool File::TryLockRegion(int64_t offset, int64_t length) {
  if (!IsOpen()) return FailWithError(ERROR_INVALID_HANDLE);
  if (!ValidLockRange(offset, length)) return FailWithError(ERROR_INVALID_PARAMETER);
  if (length == 0) return true;
  for (const Range& held : locks_)
    if (offset < held.offset + held.length && held.offset < offset + length)
      return FailWithError(ERROR_LOCK_VIOLATION);
  const int error =
      SetRangeLock(fd_.Get(), lockExclusive_ ? LockKind::Exclusive : LockKind::Shared, offset, length);
  if (error != 0) return FailWithError(error == EAGAIN ? ERROR_LOCK_VIOLATION : ErrorFromErrno(error));
  locks_.push_back({offset, length});
  return true;
}

bool File::UnlockRegion(int64_t offset, int64_t length) {
  if (!IsOpen()) return FailWithError(ERROR_INVALID_HANDLE);
  if (length == 0 && offset >= 0) return true;
  const auto it = std::find_if(locks_.begin(), locks_.end(),
                               [&](const Range& r) { return r.offset == offset && r.length == length; });
  if (it == locks_.end()) return FailWithError(ERROR_NOT_LOCKED);
  if (const int error = ReleaseRangeLock(fd_.Get(), offset, length)) return FailWithError(ErrorFromErrno(error));
  locks_.erase(it);
  return true;
}

bool File::IsRegionLocked(int64_t offset, int64_t length) const {
  if (!IsOpen()) return FailWithError(ERROR_INVALID_HANDLE);
  if (!ValidLockRange(offset, length)) return FailWithError(ERROR_INVALID_PARAMETER);
  if (length == 0) return false;
  bool held = false;
  if (const int error = TestRangeLock(fd_.Get(), LockKind::Exclusive, offset, length, held))
    return FailWithError(ErrorFromErrno(error));
  return held;
}

void File::Close() noexcept {
  fd_.Reset();
  locks_.clear();
}

} // namespace platform
