#pragma once
// Reading a whole file into memory when the file comes from a script or a
// user: only a regular file is read (a device such as /dev/zero never ends, a
// named pipe may never answer), and never more than the caller's bound.
// Opening does not wait on a pipe. Paths are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class BoundedRead {
  Ok,
  CannotOpen, // missing, not readable (GetLastError tells why)
  NotRegular, // a folder, device, pipe or socket
  TooLarge,   // more than the bound
  ReadFailed,
};

// Bytes receives the file's content when the result is Ok, else nothing.
BoundedRead ReadRegularFile(std::string_view Path, int64_t MaxBytes, std::string& Bytes);

} // namespace platform
