/*
 * Sends bytes straight to the descriptor, after flushing stdout so that output buffered earlier
 * keeps its place.
 */
#include "language/files/NvxStandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/LastError.h"

uint32_t NvxWriteStandardOutput(std::string_view Bytes) {
  if (std::fflush(stdout) != 0) return platform::ErrorFromErrno(errno);
  while (!Bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, Bytes.data(), Bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return platform::ErrorFromErrno(errno);
    }
    // write may take fewer bytes than asked; the loop sends the rest.
    Bytes.remove_prefix(static_cast<size_t>(written));
  }
  return platform::ERROR_SUCCESS;
}
