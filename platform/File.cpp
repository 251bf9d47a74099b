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

bool Fail(uint32_t code) {
  SetLastError(code);
  return false;
}

int64_t FailCount(uint32_t code) {
  SetLastError(code);
  return -1;
}

int OpenRetrying(const char* path, int flags) {
  int fd;
  do fd = ::open(path, flags, 0666);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool MayRetryReadOnly(int error) { return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY; }

} // namespace

File File::Open(std::string_view path, uint32_t mode) {
  const uint32_t access = mode & 0x03;
  const uint32_t share = mode & 0xF0;
  if (access > fmOpenReadWrite || share > fmShareDenyNone) {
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
  return OpenResolved(resolved.Path.c_str(), access, share, false);
}

File File::Create(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) {
    SetLastError(resolved.Error);
    return {};
  }
  return OpenResolved(resolved.Path.c_str(), fmOpenReadWrite, fmShareExclusive, true);
}

File File::OpenResolved(const char* path, uint32_t access, uint32_t share, bool create) {
  File file;
  file.canRead_ = access != fmOpenWrite;
  file.canWrite_ = access != fmOpenRead;
  file.lockExclusive_ = true;

  // The descriptor is opened for reading and writing whatever the access, so
  // that every handle can take exclusive locks as on Windows; the access of the
  // handle is enforced here. A file that may only be read is opened read-only.
  const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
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
  if (create) {
    int result;
    do result = ftruncate(fd, 0);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
      SetLastErrorFromErrno(errno);
      return {};
    }
  }
  SetLastError(ERROR_SUCCESS);
  return file;
}

int64_t File::Read(void* buffer, int64_t count, int64_t position) {
  if (!IsOpen()) return FailCount(ERROR_INVALID_HANDLE);
  if (!canRead_) return FailCount(ERROR_ACCESS_DENIED);
  if (count < 0 || (count > 0 && buffer == nullptr)) return FailCount(ERROR_INVALID_PARAMETER);
  if (position < 0) return FailCount(ERROR_NEGATIVE_SEEK);
  auto* bytes = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const auto chunk = static_cast<size_t>(std::min(count - done, kMaxChunk));
    const ssize_t n = pread(fd_.Get(), bytes + done, chunk, position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailCount(ErrorFromErrno(errno));
    }
    if (n == 0) break; // end of file
    done += n;
  }
  return done;
}

int64_t File::Write(const void* buffer, int64_t count, int64_t position) {
  if (!IsOpen()) return FailCount(ERROR_INVALID_HANDLE);
  if (!canWrite_) return FailCount(ERROR_ACCESS_DENIED);
  if (count < 0 || (count > 0 && buffer == nullptr)) return FailCount(ERROR_INVALID_PARAMETER);
  if (position < 0) return FailCount(ERROR_NEGATIVE_SEEK);
  const auto* bytes = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const auto chunk = static_cast<size_t>(std::min(count - done, kMaxChunk));
    const ssize_t n = pwrite(fd_.Get(), bytes + done, chunk, position + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailCount(ErrorFromErrno(errno));
    }
    if (n == 0) return FailCount(ERROR_DISK_FULL);
    done += n;
  }
  return done;
}

int64_t File::Size() const {
  if (!IsOpen()) return FailCount(ERROR_INVALID_HANDLE);
  struct stat st;
  if (fstat(fd_.Get(), &st) != 0) return FailCount(ErrorFromErrno(errno));
  return st.st_size;
}

bool File::SetEnd(int64_t size) {
  if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  if (!canWrite_) return Fail(ERROR_ACCESS_DENIED);
  if (size < 0) return Fail(ERROR_NEGATIVE_SEEK);
  int result;
  do result = ftruncate(fd_.Get(), size);
  while (result != 0 && errno == EINTR);
  return result == 0 || Fail(ErrorFromErrno(errno));
}

bool File::Flush() {
  if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  int result;
  do result = fdatasync(fd_.Get());
  while (result != 0 && errno == EINTR);
  return result == 0 || Fail(ErrorFromErrno(errno));
}

bool File::TryLockRegion(int64_t offset, int64_t length) {
  if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  if (offset < 0 || length < 0 || offset > kShareLockBase - length) return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return true;
  for (const Range& held : locks_)
    if (offset < held.offset + held.length && held.offset < offset + length) return Fail(ERROR_LOCK_VIOLATION);
  const int error =
      SetRangeLock(fd_.Get(), lockExclusive_ ? LockKind::Exclusive : LockKind::Shared, offset, length);
  if (error != 0) return Fail(error == EAGAIN ? ERROR_LOCK_VIOLATION : ErrorFromErrno(error));
  locks_.push_back({offset, length});
  return true;
}

bool File::UnlockRegion(int64_t offset, int64_t length) {
  if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  if (length == 0 && offset >= 0) return true;
  const auto it = std::find_if(locks_.begin(), locks_.end(),
                               [&](const Range& r) { return r.offset == offset && r.length == length; });
  if (it == locks_.end()) return Fail(ERROR_NOT_LOCKED);
  if (const int error = ReleaseRangeLock(fd_.Get(), offset, length)) return Fail(ErrorFromErrno(error));
  locks_.erase(it);
  return true;
}

bool File::IsRegionLocked(int64_t offset, int64_t length) const {
  if (!IsOpen()) return Fail(ERROR_INVALID_HANDLE);
  if (offset < 0 || length < 0 || offset > kShareLockBase - length) return Fail(ERROR_INVALID_PARAMETER);
  if (length == 0) return false;
  bool held = false;
  if (const int error = TestRangeLock(fd_.Get(), LockKind::Exclusive, offset, length, held))
    return Fail(ErrorFromErrno(error));
  return held;
}

void File::Close() noexcept {
  fd_.Reset();
  locks_.clear();
}

} // namespace platform
