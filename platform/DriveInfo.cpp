/*
 * Maps drive numbers onto a file system with a single root: type and free space both follow from
 * whether DriveRoot gives a folder.
 */
#include "platform/DriveInfo.h"

#include <sys/statvfs.h>

namespace platform {

namespace {
constexpr int32_t kDriveC = 2;
constexpr int32_t kDriveCount = 26;
} // namespace

std::string DriveRoot(int32_t Drive) { return Drive == kDriveC ? std::string("/") : std::string(); }

int32_t DriveType(int32_t Drive) {
  if (Drive < 0 || Drive >= kDriveCount) return 0;
  return DriveRoot(Drive).empty() ? kDriveNoRoot : kDriveFixed;
}

int64_t DiskFree(int32_t Disk) {
  // Disk numbers run one above drive numbers: Disk 3 becomes drive 2, the root.
  const std::string folder = Disk == 0 ? std::string(".") : DriveRoot(Disk - 1);
  if (folder.empty()) return -1;
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

} // namespace platform
