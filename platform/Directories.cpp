/*
 * Resolves a folder's path, makes the POSIX call and turns its errno into a Windows error number
 * for FailWithError. The functions ending in At skip the resolving: they work from an open folder
 * descriptor and a name already looked up. Both ways of removing a folder meet in RemoveEntry.
 */
#include "platform/Directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/RootedFolder.h"
#include "platform/UniqueFd.h"

namespace platform {
bool DirectoryExists(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0 || !resolved.Exists) return false;
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return stat(resolved.Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (resolved.Exists) return FailWithError(ERROR_ALREADY_EXISTS);
  // The name may appear after ResolvePath looked, so EEXIST from mkdir must give the same error as
  // the check above.
  if (mkdir(resolved.Path.c_str(), 0777) != 0)
    return FailWithError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
  return true;
}

bool CreateDirectoryAt(const EntryBeneath& entry) {
  if (entry.Exists) return FailWithError(ERROR_ALREADY_EXISTS);
  if (mkdirat(entry.Folder.Get(), entry.Name.c_str(), 0777) != 0)
    return FailWithError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
  return true;
}

namespace {

// Removes the empty folder Name of the folder (AT_FDCWD for a path).
bool RemoveEntry(int folder, const char* name) {
  struct stat st;
  // The entry itself is examined, not what it links to: a symbolic link to a folder fails with
  // ERROR_DIRECTORY and stays in place.
  if (fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    return FailWithError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  if (!S_ISDIR(st.st_mode)) return FailWithError(ERROR_DIRECTORY);
  // POSIX lets a system report a folder that still has entries as either ENOTEMPTY or EEXIST, so
  // both mean ERROR_DIR_NOT_EMPTY.
  if (unlinkat(folder, name, AT_REMOVEDIR) != 0)
    return FailWithError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
  return true;
}

} // namespace

bool RemoveDirectory(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (!resolved.Exists) return FailWithError(ERROR_FILE_NOT_FOUND);
  return RemoveEntry(AT_FDCWD, resolved.Path.c_str());
}

bool RemoveDirectoryAt(const EntryBeneath& entry) {
  if (!entry.Exists) return FailWithError(ERROR_FILE_NOT_FOUND);
  return RemoveEntry(entry.Folder.Get(), entry.Name.c_str());
}

bool SyncDirectory(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path.empty() ? std::string_view(".") : path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (!resolved.Exists) return FailWithError(ERROR_PATH_NOT_FOUND);
  int fd;
  // O_DIRECTORY makes the open fail with ENOTDIR when the path is a file, which becomes
  // ERROR_DIRECTORY below. A signal may interrupt the open, hence the retry.
  do fd = ::open(resolved.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return FailWithError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
  const UniqueFd folder(fd);
  int result;
  do result = ::fsync(folder.Get());
  while (result != 0 && errno == EINTR);
  // File systems that cannot sync a folder (EINVAL) keep their entries without it.
  if (result != 0 && errno != EINVAL) return FailWithError(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool SyncParentDirectory(std::string_view path) {
  const std::string normal = NormalizePath(path);
  const std::string_view folder = ExtractFilePath(normal);
  // A bare name has no folder part, so its parent is the current folder.
  return SyncDirectory(folder.empty() ? std::string_view(".") : folder);
}

} // namespace platform
