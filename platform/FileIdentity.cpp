/*
 * Identifies files by device and inode and compares an open descriptor with what a name reaches
 * now. The getters report failure through the last error, while the two checks return the error
 * code itself. A result describes only the moment of the calls, since the name may change right
 * after.
 */
#include "platform/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/LastError.h"

namespace platform {

FileId FileIdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool GetFileId(int fd, FileId& id) {
  struct stat st;
  if (fstat(fd, &st) != 0) return FailWithError(ErrorFromErrno(errno));
  id = FileIdOf(st);
  return true;
}

bool GetPathFileId(const char* path, FileId& id) {
  struct stat st;
  if (stat(path, &st) != 0) return FailWithError(ErrorFromErrno(errno));
  id = FileIdOf(st);
  return true;
}

namespace {

uint32_t CheckNamed(int fd, int folder, const char* name, int flags) {
  struct stat opened, named;
  if (fstat(fd, &opened) != 0) return ErrorFromErrno(errno);
  if (fstatat(folder, name, &named, flags) != 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno);
  if (FileIdOf(opened) != FileIdOf(named)) return ERROR_SHARING_VIOLATION;
  return 0;
}

} // namespace

// Flags of 0 follow a link, so a link leading to the opened file still counts as that file.
uint32_t CheckStillAtPath(int fd, const char* path) { return CheckNamed(fd, AT_FDCWD, path, 0); }

uint32_t CheckStillAt(int fd, int folder, const char* name) {
  return CheckNamed(fd, folder, name, AT_SYMLINK_NOFOLLOW);
}

} // namespace platform
