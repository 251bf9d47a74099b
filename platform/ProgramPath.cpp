/*
 * Derives each location from the link /proc/self/exe, which is read afresh on every call.
 * ProgramFile feeds ProgramFolder, which feeds the other two, and an empty result is passed along
 * instead of becoming a path such as "/lib".
 */
#include "platform/ProgramPath.h"

#include <unistd.h>

#include <vector>

#include "platform/PathResolve.h"

namespace platform {

std::string ProgramFile() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long target silently, so a completely filled buffer may be incomplete; the
    // size doubles, 4096 to 8192, until room is left over.
    if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string file = ProgramFile();
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::string ProgramLibraryFolder() {
  const std::string folder = ProgramFolder();
  return folder.empty() ? std::string() : JoinPath(folder, "lib");
}

std::string ProgramRelativePath(std::string_view Path) {
  if (!Path.empty() && IsPathSeparator(Path.front())) return std::string(Path);
  const std::string folder = ProgramFolder();
  return folder.empty() ? std::string() : JoinPath(folder, Path);
}

} // namespace platform
