#pragma once
// A scratch folder for a benchmark's files, removed with everything in it at
// the end of the benchmark. A folder that cannot be made ends the benchmark
// (std::runtime_error) before any file is written elsewhere.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace nvxbench {

class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nvxbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    folder_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Folder() const { return folder_; }

private:
  std::string folder_;
};

} // namespace nvxbench
