#pragma once
// Whether an open descriptor is still the file that a path names. A file opened
// by name may be deleted or renamed by another process before the opener has
// marked it as open; the opener then holds a file that the name no longer
// reaches and must let it go.

#include <cstdint>

namespace platform {

// 0 when the path names the descriptor's file; ERROR_FILE_NOT_FOUND when the
// name is gone; ERROR_SHARING_VIOLATION when it names another file now.
uint32_t CheckStillAtPath(int fd, const char* path);

} // namespace platform
