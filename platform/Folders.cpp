/*
 * Resolves each folder in the same two steps, first an environment variable and then a fixed
 * fallback, asking the environment anew at each call and caching nothing.
 */
#include "platform/Folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// The size test keeps the root itself: "/home/u//" becomes "/home/u", while "///" stops at "/".
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable's value when it is an absolute path, else empty.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return WithoutTrailingSeparators(value);
}

// The root already ends in a separator, so a home of "/" gives "/.config" and not "//.config".
std::string UnderHome(const char* relative) {
  std::string home = HomeFolder();
  if (home != "/") home += '/';
  return home + relative;
}

} // namespace

std::string HomeFolder() {
  std::string home = AbsoluteFromEnvironment("HOME");
  if (!home.empty()) return home;
  // sysconf gives -1 when the system names no limit; 16384 bytes then serve.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  // A user without an entry gives result 0 with found left null, so both are tested. pw_dir points
  // into buffer and is copied into the returned string before buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return WithoutTrailingSeparators(found->pw_dir);
  return "/";
}

std::string AppDataFolder() {
  std::string folder = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
  return folder.empty() ? UnderHome(".config") : folder;
}

std::string PrivateFolder() {
  std::string folder = AbsoluteFromEnvironment("XDG_DATA_HOME");
  return folder.empty() ? UnderHome(".local/share") : folder;
}

std::string TempFolder() {
  std::string folder = AbsoluteFromEnvironment("TMPDIR");
  return folder.empty() ? "/tmp" : folder;
}

std::string RuntimeFolder() {
  std::string folder = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
  return folder.empty() ? TempFolder() : folder;
}

} // namespace platform
