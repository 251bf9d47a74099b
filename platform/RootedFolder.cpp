#include "platform/RootedFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "platform/FileNameMatch.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/UniqueDir.h"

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
  UniqueDir dir(fdopendir(fd));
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
bool PartBelow(const std::string& path, std::string_view folder, std::string& rest) {
  if (folder.empty()) return false;
  if (path == folder) {
    rest.clear();
    return true;
  }
  const std::string prefix = folder == "/" ? std::string(folder) : std::string(folder) + "/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  rest = path.substr(prefix.size());
  return true;
}

// One walk from the rooted folder to the folder that holds a name's last
// component. Every component but the last is a folder to enter, opened from
// the one before; a link's target goes in front of the rest, so the last
// component is always the name's own.
class FolderWalk {
public:
  FolderWalk(int Root, std::string_view RealPath, std::string_view GivenPath, const std::vector<std::string>& Parts)
      : root_(Root), rootPaths_{RealPath, GivenPath}, pending_(Parts.begin(), Parts.end()) {}

  // Enters the folders up to the last component; false with the last error set.
  bool ToLastFolder() {
    while (pending_.size() > 1) {
      std::string part = std::move(pending_.front());
      pending_.pop_front();
      if (!Step(part)) return false;
    }
    return true;
  }

  int Current() const { return chain_.empty() ? root_ : chain_.back().Get(); }
  std::string& LastName() { return pending_.front(); }
  // The folder reached, as a descriptor of its own.
  UniqueFd TakeFolder() {
    if (!chain_.empty()) return std::move(chain_.back());
    return UniqueFd(::fcntl(root_, F_DUPFD_CLOEXEC, 0));
  }

private:
  bool Step(std::string& part) {
    if (part == ".") return true;
    if (part == "..") {
      if (chain_.empty()) return FailWithError(ERROR_CANT_RESOLVE_FILENAME); // a link's target climbs out
      chain_.pop_back();
      return true;
    }
    int fd = OpenFolderAt(Current(), part);
    int error = fd < 0 ? errno : 0;
    if (error == ENOENT && FindCaseBlindAt(Current(), part, part)) {
      fd = OpenFolderAt(Current(), part);
      error = fd < 0 ? errno : 0;
    }
    if (fd >= 0) {
      chain_.emplace_back(fd);
      return true;
    }
    struct stat st;
    if ((error == ELOOP || error == ENOTDIR) && ::fstatat(Current(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      return FollowLink(part);
    return FailWithError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(error));
  }

  // A link on the way: taken only while its target stays below the root.
  bool FollowLink(const std::string& part) {
    std::string target;
    if (++hops_ > kMaxLinkHops || !ReadLinkAt(Current(), part, target))
      return FailWithError(ERROR_CANT_RESOLVE_FILENAME);
    if (!IsPathSeparator(target.front())) {
      PutInFront(pending_, target);
      return true;
    }
    const std::string normal = NormalizePath(target);
    std::string rest;
    for (const std::string_view rootPath : rootPaths_) {
      if (!PartBelow(normal, rootPath, rest)) continue;
      chain_.clear();
      PutInFront(pending_, rest);
      return true;
    }
    return FailWithError(ERROR_CANT_RESOLVE_FILENAME);
  }

  int root_;
  std::array<std::string_view, 2> rootPaths_; // the root's real place and the path it was opened by
  std::deque<std::string> pending_;
  std::vector<UniqueFd> chain_; // the folders entered below the root
  int hops_ = 0;
};

} // namespace

// An open folder and the paths that name it: its real place and the absolute
// path it was opened by (an absolute link target below either lies below it).
struct RootedFolder::TOpened {
  UniqueFd Folder;
  std::string RealPath;
  std::string GivenPath;
};

RootedFolder::RootedFolder() = default;
RootedFolder::~RootedFolder() = default;

std::shared_ptr<const RootedFolder::TOpened> RootedFolder::Opened() const {
  const std::lock_guard guard(lock_);
  return opened_;
}

bool RootedFolder::IsOpen() const { return Opened() != nullptr; }

std::string RootedFolder::RealPath() const {
  const auto opened = Opened();
  return opened != nullptr ? opened->RealPath : std::string();
}

bool RootedFolder::Open(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (!resolved.Exists) return FailWithError(ERROR_PATH_NOT_FOUND);
  std::unique_ptr<char, decltype(&free)> real(::realpath(resolved.Path.c_str(), nullptr), &free);
  if (!real) return FailWithError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
  const int fd = OpenFolderAt(AT_FDCWD, real.get());
  if (fd < 0) return FailWithError(errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
  auto opened = std::make_shared<TOpened>();
  opened->Folder = UniqueFd(fd);
  opened->RealPath = real.get();
  opened->GivenPath = NormalizePath(ExpandFileName(resolved.Path));
  const std::lock_guard guard(lock_);
  opened_ = std::move(opened);
  return true;
}

bool RootedFolder::WasRemoved() const {
  const auto opened = Opened();
  struct stat st;
  return opened != nullptr && ::fstat(opened->Folder.Get(), &st) == 0 && st.st_nlink == 0;
}

bool RootedFolder::Locate(std::string_view name, EntryBeneath& entry) const {
  const auto opened = Opened();
  if (opened == nullptr) return FailWithError(ERROR_INVALID_HANDLE);
  if (name.empty() || name.find('\0') != std::string_view::npos || IsPathSeparator(name.front()) ||
      IsForeignPath(name))
    return FailWithError(ERROR_INVALID_NAME);
  const std::vector<std::string> parts = Components(NormalizePath(name));
  if (parts.empty() || parts.front() == ".." || parts.front() == ".") return FailWithError(ERROR_INVALID_NAME);

  FolderWalk walk(opened->Folder.Get(), opened->RealPath, opened->GivenPath, parts);
  if (!walk.ToLastFolder()) return false;
  std::string& last = walk.LastName();
  struct stat st;
  bool exists = ::fstatat(walk.Current(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) {
    if (errno != ENOENT) return FailWithError(ErrorFromErrno(errno));
    exists = FindCaseBlindAt(walk.Current(), last, last);
  }
  entry.Name = std::move(last);
  entry.Folder = walk.TakeFolder();
  if (!entry.Folder.Valid()) return FailWithError(ErrorFromErrno(errno));
  entry.Exists = exists;
  SetLastError(ERROR_SUCCESS);
  return true;
}

} // namespace platform
