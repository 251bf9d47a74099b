#include "platform/FileOps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/Directories.h"
#include "platform/File.h"
#include "platform/FileAttributes.h"
#include "platform/FileDate.h"
#include "platform/FileIdentity.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/RootedFolder.h"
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
bool MarkForRemoval(int folder, const std::string& name, UniqueFd& guard) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return true;
    return FailWithError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  }
  guard = UniqueFd(fd);
  if (!AcquireRemovalMark(fd)) return false;
  const uint32_t moved = folder == AT_FDCWD ? CheckStillAtPath(fd, name.c_str()) : CheckStillAt(fd, folder, name.c_str());
  if (moved != 0) return FailWithError(moved);
  return true;
}

// Deletes the entry Name of the folder, as DeleteFile describes; St is its status.
bool DeleteEntry(int folder, const std::string& name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return FailWithError(ERROR_ACCESS_DENIED);
  UniqueFd guard; // keeps the removal mark until the name is gone
  if (S_ISREG(st.st_mode) && !MarkForRemoval(folder, name, guard)) return false;
  if (::unlinkat(folder, name.c_str(), 0) != 0) return FailWithError(ErrorFromErrno(errno));
  return true;
}

// Renames without ever replacing an existing entry; 0 or an errno value.
// A name in a folder (AT_FDCWD for a path).
struct FolderEntry {
  int Folder;
  const char* Name;
};

// Renames without ever replacing an existing entry; 0 or an errno value.
int MoveNoReplace(FolderEntry from, FolderEntry to, bool isDirectory) {
  if (renameat2(from.Folder, from.Name, to.Folder, to.Name, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // The file system cannot refuse the replacement itself: a hard link refuses an
  // existing name just as atomically.
  if (!isDirectory) {
    if (linkat(from.Folder, from.Name, to.Folder, to.Name, 0) == 0) {
      unlinkat(from.Folder, from.Name, 0);
      return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return errno;
  }
  struct stat st;
  if (fstatat(to.Folder, to.Name, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return renameat(from.Folder, from.Name, to.Folder, to.Name) == 0 ? 0 : errno;
}

// Moves the entry From (of status FromStat) to To once the caller knows To is free.
bool MoveEntry(int fromFolder, const std::string& from, const struct stat& fromStat, int toFolder,
               const std::string& to) {
  UniqueFd guard; // keeps the removal mark until the old name is gone
  if (S_ISREG(fromStat.st_mode) && !MarkForRemoval(fromFolder, from, guard)) return false;
  const int error = MoveNoReplace({fromFolder, from.c_str()}, {toFolder, to.c_str()}, S_ISDIR(fromStat.st_mode));
  if (error == EEXIST || error == ENOTEMPTY) return FailWithError(ERROR_ALREADY_EXISTS);
  if (error != 0) return FailWithError(ErrorFromErrno(error));
  return true;
}

// The status of an existing entry of a rooted folder, not following a link.
bool StatusOfEntry(const EntryBeneath& entry, struct stat& st) {
  if (!entry.Exists) return FailWithError(ERROR_FILE_NOT_FOUND);
  if (fstatat(entry.Folder.Get(), entry.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return FailWithError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
  return true;
}

// A temporary file that is removed unless Keep is called.
class TempFileGuard {
public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Keep() { path_.clear(); }

private:
  std::string path_;
};

bool CopyContents(File& from, File& to) {
  std::vector<char> buffer(1 << 16);
  for (int64_t position = 0;;) {
    const int64_t n = from.Read(buffer.data(), static_cast<int64_t>(buffer.size()), position);
    if (n <= 0) return n == 0;
    if (to.Write(buffer.data(), n, position) != n) return false;
    position += n;
  }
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
  return DeleteEntry(AT_FDCWD, resolved.Path, st);
}

bool DeleteFileAt(const EntryBeneath& entry) {
  struct stat st;
  return StatusOfEntry(entry, st) && DeleteEntry(entry.Folder.Get(), entry.Name, st);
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
  return MoveEntry(AT_FDCWD, from.Path, fromStat, AT_FDCWD, target);
}

bool RenameFileAt(const EntryBeneath& from, const EntryBeneath& to, std::string_view newName) {
  struct stat fromStat;
  if (!StatusOfEntry(from, fromStat)) return false;
  std::string target = to.Name;
  if (to.Exists) {
    struct stat toStat;
    const bool sameEntry = fstatat(to.Folder.Get(), to.Name.c_str(), &toStat, AT_SYMLINK_NOFOLLOW) == 0 &&
                           FileIdOf(toStat) == FileIdOf(fromStat);
    if (!sameEntry) return FailWithError(ERROR_ALREADY_EXISTS);
    // The same entry under another spelling: only the case of the name changes.
    target = ExtractFileName(NormalizePath(newName));
    if (target == from.Name) return true;
  }
  return MoveEntry(from.Folder.Get(), from.Name, fromStat, to.Folder.Get(), target);
}

bool CopyFile(std::string_view source, std::string_view target) {
  File from = File::Open(source, fmOpenRead | fmShareDenyWrite);
  if (!from.IsOpen()) return false;
  struct stat info;
  if (::fstat(from.Descriptor(), &info) != 0) return FailWithError(ErrorFromErrno(errno));
  const ResolvedPath to = ResolvePath(target);
  if (to.Error != 0) return FailWithError(to.Error);
  // A target that another handle holds open is not replaced behind its back.
  if (to.Exists && !File::Open(to.Path, fmOpenWrite | fmShareExclusive).IsOpen()) return false;
  std::string temp = JoinPath(ExtractFilePath(to.Path), ".nvxcopy-XXXXXX");
  if (!UniqueFd(::mkostemp(temp.data(), O_CLOEXEC)).Valid()) return FailWithError(ErrorFromErrno(errno));
  TempFileGuard guard(temp);
  File out = File::Open(temp, fmOpenWrite | fmShareExclusive);
  if (!out.IsOpen() || !CopyContents(from, out)) return false;
  if (::fchmod(out.Descriptor(), info.st_mode & 07777) != 0) return FailWithError(ErrorFromErrno(errno));
  // On the device before it replaces the target, so a crash leaves the old or the new file.
  if (!out.Flush()) return false;
  if (::rename(temp.c_str(), to.Path.c_str()) != 0) return FailWithError(ErrorFromErrno(errno));
  guard.Keep();
  if (!SyncParentDirectory(to.Path)) return false;
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool SetFileReadOnly(std::string_view path, bool readOnly) {
  ResolvedPath resolved;
  struct stat st;
  if (!ResolveExisting(path, resolved, st, true)) return false;
  mode_t mode = st.st_mode & 07777;
  if (readOnly)
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else
    mode |= S_IWUSR;
  if (::chmod(resolved.Path.c_str(), mode) != 0) return FailWithError(ErrorFromErrno(errno));
  return true;
}

} // namespace platform
