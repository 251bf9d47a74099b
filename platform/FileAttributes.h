#pragma once
// The platform's file attribute bits, as searches and attribute queries report
// them. Of the Windows attributes only these have a meaning here: the directory
// bit, read-only (a file without any write permission) and archive (set for
// every file that is not a directory). Hidden, system and volume are never set.

#include <cstdint>

namespace platform {

inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faVolumeID = 0x08;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;
inline constexpr uint32_t faAnyFile = 0x3F;
inline constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// The attribute bits of a file with the given st_mode.
uint32_t AttributesFromMode(uint32_t mode);

} // namespace platform
