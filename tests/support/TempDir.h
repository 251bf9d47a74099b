#pragma once
// A fresh temporary folder for one test, removed with everything in it when the
// object goes out of scope.

#include <filesystem>
#include <string>

namespace nvxtest {

class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Path of a name inside the folder, as a string with "/" separators.
  std::string File(const std::string& name) const;

private:
  std::filesystem::path path_;
};

// Path of a file under tests/data.
std::string TestDataPath(const std::string& name);

} // namespace nvxtest
