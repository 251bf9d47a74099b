/*
 * Reads environment variables, and reads or changes the current directory, which all threads of
 * the process share.
 */
#include "platform/Environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/LastError.h"
#include "platform/PathResolve.h"

namespace platform {

std::string EnvironmentVariable(std::string_view name) {
  const std::string key(name);
  // No variable can have an empty name or one with '=', so these count as not set.
  if (key.empty() || key.find('=') != std::string::npos) return {};
  const char* value = std::getenv(key.c_str());
  return value != nullptr ? std::string(value) : std::string();
}

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return std::string(buffer.data());
    // ERANGE only means that the path did not fit: the buffer grows from 4096 to 8192 bytes and so
    // on. Other errors end the loop.
    if (errno != ERANGE) {
      SetLastErrorFromErrno(errno);
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentDirectory(std::string_view path) {
  const ResolvedPath resolved = ResolvePath(path);
  if (resolved.Error != 0) return FailWithError(resolved.Error);
  if (::chdir(resolved.Path.c_str()) != 0) return FailWithError(ErrorFromErrno(errno));
  return true;
}

} // namespace platform
