#include "platform/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileAttributes.h"
#include "platform/FileDate.h"
#include "platform/FileIdentity.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/ShareMode.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

// Resolves a path that must name an existing entry and fills its status.
bool ResolveExisting(std::string_view path, ResolvedPath& resolved, struct stat& st, bool followLinks) {
  resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (!resolved.Exists) return FailWithError(ERROR_FILE_NOT_FOUND);
  const int result = followLinks ? stat(resolved.Path.c_str(), &st) : lstat(resolved.Path.c_str(), &st);
  if (result != 0) return FailWithError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  return true;
}

// Opens a regular file and marks it as being removed, so that no handle can
// open it until the descriptor closes. Leaves `guard` empty when the file may
// not be read and so cannot be checked.
bool MarkForRemoval(const std::string& path, UniqueFd& guard) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return true;
    return FailWithError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  }
  guard = UniqueFd(fd);
  if (!AcquireRemovalMark(fd)) return false;
  if (const uint32_t moved = CheckStillAtPath(fd, path.c_str())) return FailWithError(moved);
  return true;
}

// Renames without ever replacing an existing entry; 0 or an errno value.
int MoveNoReplace(const std::string& from, const std::string& to, bool isDirectory) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // The file system cannot refuse the replacement itself: a hard link refuses an
  // existing name just as atomically.
  if (!isDirectory) {
    if (link(from.c_str(), to.c_str()) == 0) {
      unlink(from.c_str());
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  }
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool FileExists(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0 || !resolved.Exists) return false;
  struct stat st;
  return stat(resolved.Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

uint32_t GetFileAttributes(std::string_view path) {
  ResolvedPath resolved;
  struct stat st;
  if (!ResolveExisting(path, resolved, st, true)) return kInvalidFileAttributes;
  return AttributesFromMode(st.st_mode);
}

int32_t FileAge(std::string_view path) {
  ResolvedPath resolved;
  struct stat st;
  if (!ResolveExisting(path, resolved, st, true) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int32_t>(FileDateFromUnixTime(st.st_mtim.tv_sec));
}

bool DeleteFile(std::string_view path) {
  ResolvedPath resolved;
  struct stat st;
  if (!ResolveExisting(path, resolved, st, false)) return false;
  if (S_ISDIR(st.st_mode)) return FailWithError(ERROR_ACCESS_DENIED);
  UniqueFd guard; // keeps the removal mark until the name is gone
  if (S_ISREG(st.st_mode) && !MarkForRemoval(resolved.Path, guard)) return false;
  if (unlink(resolved.Path.c_str()) != 0) return FailWithError(ErrorFromErrno(errno));
  return true;
}

bool RenameFile(std::string_view oldPath, std::string_view newPath) {
  ResolvedPath from;
  struct stat fromStat;
  if (!ResolveExisting(oldPath, from, fromStat, false)) return false;
  const ResolvedPath to = ResolvePath(newPath);
  if (to.Error != 0) return FailWithError(to.Error);

  std::string target = to.Path;
  if (to.Exists) {
    struct stat toStat;
    const bool sameEntry = lstat(to.Path.c_str(), &toStat) == 0 && FileIdOf(toStat) == FileIdOf(fromStat);
    if (!sameEntry) return FailWithError(ERROR_ALREADY_EXISTS);
    // The same entry under another spelling: only the case of the name changes.
    target = JoinPath(ExtractFilePath(to.Path), ExtractFileName(NormalizePath(newPath)));
    if (target == from.Path) return true;
  }

  UniqueFd guard; // keeps the removal mark until the old name is gone
  if (S_ISREG(fromStat.st_mode) && !MarkForRemoval(from.Path, guard)) return false;
  const int error = MoveNoReplace(from.Path, target, S_ISDIR(fromStat.st_mode));
  if (error == EEXIST || error == ENOTEMPTY) return FailWithError(ERROR_ALREADY_EXISTS);
  if (error != 0) return FailWithError(ErrorFromErrno(error));
  return true;
}

} // namespace platform
