#include "platform/RootedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "platform/FileNameMatch.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"

namespace platform {
namespace {

// Links followed on the way to one entry before the name counts as a loop
// (the system's own limit).
constexpr int kMaxLinkHops = 40;

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsPathSeparator(path[i])) ++i;
    const size_t start = i;
    while (i < path.size() && !IsPathSeparator(path[i])) ++i;
    if (i > start) parts.emplace_back(path.substr(start, i - start));
  }
  return parts;
}

void PutInFront(std::deque<std::string>& pending, std::string_view path) {
  const std::vector<std::string> parts = Components(path);
  pending.insert(pending.begin(), parts.begin(), parts.end());
}

int OpenFolderAt(int folder, const std::string& name) {
  int fd;
  do fd = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The entry of the folder equal to the name without regard to case (the
// smallest in byte order when several are); false when none is.
bool FindCaseBlindAt(int folder, std::string_view name, std::string& found) {
  const int fd = OpenFolderAt(folder, ".");
  if (fd < 0) return false;
  std::unique_ptr<DIR, decltype(&closedir)> dir(fdopendir(fd), &closedir);
  if (!dir) {
    ::close(fd);
    return false;
  }
  bool any = false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == ".." || !SameFileName(entryName, name)) continue;
    if (!any || entryName < found) found = entryName;
    any = true;
  }
  return any;
}

// The target of the link Name in Folder; false when it cannot be read.
bool ReadLinkAt(int folder, const std::string& name, std::string& target) {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return false;
  buffer.resize(static_cast<size_t>(length));
  target = std::move(buffer);
  return true;
}

// The part of an absolute, normalized path below the folder; false when the
// path does not lie in the folder (the folder itself gives an empty rest).
bool PartBelow(const std::string& path, const std::string& folder, std::string& rest) {
  if (folder.empty()) return false;
  if (path == folder) {
    rest.clear();
    return true;
  }
  const std::string prefix = folder == "/" ? folder : folder + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  rest = path.substr(prefix.size());
  return true;
}

} // namespace

bool RootedFolder::Open(std::string_view path) {
  folder_.Reset();
  realPath_.clear();
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (!resolved.Exists) return FailWithError(ERROR_PATH_NOT_FOUND);
  std::unique_ptr<char, decltype(&free)> real(::realpath(resolved.Path.c_str(), nullptr), &free);
  if (!real) return FailWithError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  const int fd = OpenFolderAt(AT_FDCWD, real.get());
  if (fd < 0) return FailWithError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
  folder_ = UniqueFd(fd);
  realPath_ = real.get();
  givenPath_ = NormalizePath(ExpandFileName(resolved.Path));
  return true;
}

bool RootedFolder::LinkTargetBelow(const std::string& target, std::string& rest) const {
  const std::string normal = NormalizePath(target);
  return PartBelow(normal, realPath_, rest) || PartBelow(normal, givenPath_, rest);
}

bool RootedFolder::Locate(std::string_view name, EntryBeneath& entry) const {
  if (!IsOpen()) return FailWithError(ERROR_INVALID_HANDLE);
  if (name.empty() || name.find('\0') != std::string_view::npos || IsPathSeparator(name.front()) ||
      IsForeignPath(name))
    return FailWithError(ERROR_INVALID_NAME);
  const std::string normal = NormalizePath(name);
  const std::vector<std::string> parts = Components(normal);
  if (parts.empty() || parts.front() == ".." || parts.front() == ".") return FailWithError(ERROR_INVALID_NAME);

  std::deque<std::string> pending(parts.begin(), parts.end());
  std::vector<UniqueFd> chain; // the folders entered below this one
  const auto current = [&] { return chain.empty() ? folder_.Get() : chain.back().Get(); };
  int hops = 0;
  // Every component but the last is a folder to enter; a link's target goes in
  // front of the rest, so the last is always the name's own.
  while (pending.size() > 1) {
    std::string part = std::move(pending.front());
    pending.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      if (chain.empty()) return FailWithError(ERROR_CANT_RESOLVE_FILENAME); // a link's target climbs out
      chain.pop_back();
      continue;
    }
    int fd = OpenFolderAt(current(), part);
    int error = fd < 0 ? errno : 0;
    if (error == ENOENT && FindCaseBlindAt(current(), part, part)) {
      fd = OpenFolderAt(current(), part);
      error = fd < 0 ? errno : 0;
    }
    if (fd >= 0) {
      chain.emplace_back(fd);
      continue;
    }
    struct stat st;
    if ((error != ELOOP && error != ENOTDIR) || ::fstatat(current(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
      return FailWithError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error));
    // A link on the way: taken only while its target stays below this folder.
    std::string target;
    if (++hops > kMaxLinkHops || !ReadLinkAt(current(), part, target))
      return FailWithError(ERROR_CANT_RESOLVE_FILENAME);
    if (IsPathSeparator(target.front())) {
      std::string rest;
      if (!LinkTargetBelow(target, rest)) return FailWithError(ERROR_CANT_RESOLVE_FILENAME);
      chain.clear();
      PutInFront(pending, rest);
    } else {
      PutInFront(pending, target);
    }
  }

  std::string last = std::move(pending.front());
  struct stat st;
  bool exists = ::fstatat(current(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) {
    if (errno != ENOENT) return FailWithError(ErrorFromErrno(errno));
    exists = FindCaseBlindAt(current(), last, last);
  }
  if (chain.empty()) {
    const int copy = ::fcntl(folder_.Get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return FailWithError(ErrorFromErrno(errno));
    entry.Folder = UniqueFd(copy);
  } else {
    entry.Folder = std::move(chain.back());
  }
  entry.Name = std::move(last);
  entry.Exists = exists;
  SetLastError(ERROR_SUCCESS);
  return true;
}

} // namespace platform
