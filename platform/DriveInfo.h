#pragma once
// Drive letters on a machine that has none: programs number drives 0..25
// (A..Z) and, for free space, 0 the current folder and 1..26 A..Z.
//
// The mapping: drive C (2; 3 for free space) is the root folder "/", a fixed
// drive; every other letter has no root. Free space is that of the file
// system holding the folder, as an unprivileged process may use it.

#include <cstdint>
#include <string>

namespace platform {

// Drive types: 0 unknown, 1 no root, 2 removable, 3 fixed, 4 remote, 5 CD-ROM, 6 RAM disk.
inline constexpr int32_t kDriveNoRoot = 1;
inline constexpr int32_t kDriveFixed = 3;

// The folder a drive letter (0 A .. 25 Z) stands for; empty for none.
std::string DriveRoot(int32_t Drive);
// The type of a drive letter (0 A .. 25 Z); 0 outside that range.
int32_t DriveType(int32_t Drive);
// Free bytes on Disk (0 the current folder, 1 A, 2 B, 3 C ...); -1 for a
// disk with no root or one that cannot be asked.
int64_t DiskFree(int32_t Disk);

} // namespace platform
