// Runs a fuzz entry over saved inputs where libFuzzer is not at hand: every
// file named on the command line, and every file in a folder named there, goes
// to LLVMFuzzerTestOneInput once, in name order. Arguments that start with "-"
// are libFuzzer's options and are passed over, so that both builds take the
// same command. Fails when a path cannot be read or no input was found.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The files a path stands for: itself, or the regular files of a folder.
bool CollectInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_directory(path, error)) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
      if (entry.is_regular_file(error)) files.push_back(entry.path());
    if (error) return false;
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return true;
  }
  if (!fs::is_regular_file(path, error)) return false;
  inputs.push_back(path);
  return true;
}

bool RunInput(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    if (!CollectInputs(argv[i], inputs)) {
      std::fprintf(stderr, "cannot read the inputs in %s\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s <input file or folder>...: no inputs given\n", argv[0]);
    return 1;
  }
  for (const fs::path& input : inputs) {
    if (!RunInput(input)) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
  }
  std::printf("%zu inputs run\n", inputs.size());
  return 0;
}
