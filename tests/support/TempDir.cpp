/*
 * Creates a uniquely named folder, hands out paths inside it and deletes it on destruction; test
 * data is found through an environment variable or a relative default.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace nvxtest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nvxtest-XXXXXX").string();
  // Replaces the X's in pattern itself, which then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return (path_ / name).string(); }

std::string TestDataPath(const std::string& name) {
  const char* root = std::getenv("NVX_TEST_DATA");
  return std::string(root ? root : "tests/data") + "/" + name;
}

} // namespace nvxtest
