#pragma once
// Owner of an open folder stream (opendir, fdopendir): closes it when the
// owner goes.

#include <dirent.h>

#include <memory>

namespace platform {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

using UniqueDir = std::unique_ptr<DIR, DirCloser>;

} // namespace platform
