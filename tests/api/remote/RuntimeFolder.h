#pragma once
// The user's runtime folder moved into the test's own folder for one test, so
// that the local server socket ("NorvexServer" in it) is the test's alone.

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "api/remote/NvxRemoteEndpoint.h"
#include "tests/support/TempDir.h"

namespace remotetest {

class RuntimeFolder {
public:
  explicit RuntimeFolder(const nvxtest::TempDir& Dir) {
    if (const char* saved = std::getenv("XDG_RUNTIME_DIR")) saved_ = saved;
    const std::string folder = Dir.File("run");
    ::mkdir(folder.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~RuntimeFolder() {
    if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;

  // Where the local server listens.
  static std::string ServerSocket() { return NvxLocalPipePath(kNvxServerPipeName); }

private:
  std::optional<std::string> saved_;
};

} // namespace remotetest
