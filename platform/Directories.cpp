#include "platform/Directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/LastError.h"
#include "platform/PathResolve.h"

namespace platform {
bool DirectoryExists(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0 || !resolved.Exists) return false;
  struct stat st;
  return stat(resolved.Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectory(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (resolved.Exists) return FailWithError(ERROR_ALREADY_EXISTS);
  if (mkdir(resolved.Path.c_str(), 0777) != 0)
    return FailWithError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
  return true;
}

bool RemoveDirectory(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (!resolved.Exists) return FailWithError(ERROR_FILE_NOT_FOUND);
  struct stat st;
  if (lstat(resolved.Path.c_str(), &st) != 0)
    return FailWithError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  if (!S_ISDIR(st.st_mode)) return FailWithError(ERROR_DIRECTORY);
  if (rmdir(resolved.Path.c_str()) != 0)
    return FailWithError(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : ErrorFromErrno(errno));
  return true;
}

} // namespace platform
