#pragma once
// A folder opened once as a descriptor, and names beneath it reached from
// that descriptor alone. A name is walked component by component with
// openat and O_NOFOLLOW from the folder before it, so no component is looked
// up again by path after the walk: a folder on the way that is swapped for a
// symbolic link meanwhile is met as a link, not followed. A link on the way
// is taken only when its target lies beneath the folder too (an absolute
// target inside the folder, or a relative one whose ".." never climbs past
// it), and its target is walked the same way. The last component is never
// followed: the operations on it (File::OpenAt, File::CreateAt,
// DeleteFileAt, RenameFileAt, ...) act on the entry itself, and an open of a
// link fails (ERROR_CANT_RESOLVE_FILENAME).
//
// Names are read as platform/PathResolve.h reads them: '\' or '/' between
// components, "." and ".." taken lexically first, and a component that does
// not exist as written found without regard to case.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

// An entry beneath a rooted folder: the open folder that holds it and its
// name there (as found, or as written when it does not exist).
struct EntryBeneath {
  UniqueFd Folder;
  std::string Name;
  bool Exists = false;
};

class RootedFolder {
public:
  RootedFolder();
  ~RootedFolder();
  RootedFolder(const RootedFolder&) = delete;
  RootedFolder& operator=(const RootedFolder&) = delete;

  // Opens the folder at its real place (the links of the path followed this
  // once). False with the last error set. Opening again replaces the folder
  // only once the new one is open; entries located meanwhile keep theirs.
  // Safe while other threads locate names.
  bool Open(std::string_view path);
  bool IsOpen() const;
  // The folder's real place when it was opened, without a trailing '/'.
  std::string RealPath() const;
  // True when the folder opened has been deleted since (its path may name a
  // new folder now).
  bool WasRemoved() const;

  // The entry that a relative name names beneath the folder. False with the
  // last error set: ERROR_INVALID_NAME for an empty name, a NUL or one that
  // climbs out ("..", an absolute path); ERROR_CANT_RESOLVE_FILENAME for a
  // link on the way that leads out (or links nested too deep);
  // ERROR_PATH_NOT_FOUND for a folder on the way that is missing or no folder.
  bool Locate(std::string_view name, EntryBeneath& entry) const;

private:
  struct TOpened;
  std::shared_ptr<const TOpened> Opened() const;

  mutable std::mutex lock_; // guards opened_ itself, not what it points to
  std::shared_ptr<const TOpened> opened_;
};

} // namespace platform
