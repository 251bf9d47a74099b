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
  RootedFolder() = default;
  RootedFolder(RootedFolder&&) noexcept = default;
  RootedFolder& operator=(RootedFolder&&) noexcept = default;

  // Opens the folder at its real place (the links of the path followed this
  // once). False with the last error set; the object is then not open.
  bool Open(std::string_view path);
  bool IsOpen() const noexcept { return folder_.Valid(); }
  int Descriptor() const noexcept { return folder_.Get(); }
  // The folder's real place when it was opened, without a trailing '/'.
  const std::string& RealPath() const noexcept { return realPath_; }

  // The entry that a relative name names beneath the folder. False with the
  // last error set: ERROR_INVALID_NAME for an empty name, a NUL or one that
  // climbs out ("..", an absolute path); ERROR_CANT_RESOLVE_FILENAME for a
  // link on the way that leads out (or links nested too deep);
  // ERROR_PATH_NOT_FOUND for a folder on the way that is missing or no folder.
  bool Locate(std::string_view name, EntryBeneath& entry) const;

private:
  UniqueFd folder_;
  // Its real place and the absolute path it was opened by: an absolute link
  // target below either lies below the folder.
  std::string realPath_;
  std::string givenPath_;
};

} // namespace platform
