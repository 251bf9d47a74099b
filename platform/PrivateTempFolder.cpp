/*
 * Finds or makes a folder that only the current user can enter, trying the runtime folder, then a
 * fixed name in the temporary folder, then a new random name. A candidate that fails its checks
 * comes back empty, which sends MakePrivateTempFolder on to the next one.
 */
#include "platform/PrivateTempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/Folders.h"
#include "platform/PathResolve.h"

namespace platform {
namespace {

constexpr mode_t kPrivateMode = 0700;

// The folder at Path, made when missing and narrowed to 0700 when the user
// owns it; empty when it is not the user's own.
std::string OwnFolder(const std::string& Path) {
  (void)::mkdir(Path.c_str(), kPrivateMode);
  struct stat st;
  // The result of mkdir is not used, so a folder found and one just made pass the same checks
  // here. Ownership is settled before chmod touches the mode.
  if (::lstat(Path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(Path.c_str(), kPrivateMode) != 0) return {};
  return Path;
}

std::string FreshFolder() {
  std::string pattern = JoinPath(TempFolder(), "norvex-XXXXXX");
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) return {};
  return std::string(buffer.data());
}

} // namespace

bool IsPrivateFolder(const std::string& Path) {
  struct stat st;
  return ::lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string MakePrivateTempFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(RuntimeFolder())) {
    if (std::string folder = OwnFolder(JoinPath(RuntimeFolder(), "norvex")); !folder.empty()) return folder;
  }
  if (std::string folder = OwnFolder(JoinPath(TempFolder(), "norvex-" + std::to_string(::geteuid())));
      !folder.empty())
    return folder;
  return FreshFolder();
}

} // namespace platform
