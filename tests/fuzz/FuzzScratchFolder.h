#pragma once
// A private folder for fuzz entries whose parsers read files: made once per
// process, removed with what is in it when the process ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace nvxfuzz {

class TScratchFolder {
public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nvxfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  // Writes Bytes as the file Name of the folder and gives its path.
  std::string Write(const std::string& Name, std::string_view Bytes) const {
    const std::string path = path_ + "/" + Name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    return path;
  }
  void Remove(const std::string& Name) const {
    std::error_code ignored;
    std::filesystem::remove(path_ + "/" + Name, ignored);
  }

private:
  std::string path_;
};

inline const TScratchFolder& ScratchFolder() {
  static const TScratchFolder folder;
  return folder;
}

} // namespace nvxfuzz
