// Replays saved inputs where libFuzzer is not at hand, for all entries in one
// program: `nvx_fuzz_replay <entry> <input file or folder>...`. Every file
// named, and every file in a folder named, goes to the entry once, in name
// order. Arguments that start with "-" are libFuzzer's options and are passed
// over, so that both builds take the same inputs. Fails when the entry is
// unknown, a path cannot be read or no input was found.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tests/fuzz/FuzzEntries.h"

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

const nvxfuzz::TFuzzEntry* FindEntry(std::string_view name) {
  for (const nvxfuzz::TFuzzEntry& entry : nvxfuzz::kFuzzEntries)
    if (entry.Name == name) return &entry;
  return nullptr;
}

bool RunInput(const nvxfuzz::TFuzzEntry& entry, const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  entry.Run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

} // namespace

int main(int argc, char** argv) {
  const nvxfuzz::TFuzzEntry* entry = argc > 1 ? FindEntry(argv[1]) : nullptr;
  if (entry == nullptr) {
    std::fprintf(stderr, "usage: %s <entry> <input file or folder>...; the entries:", argv[0]);
    for (const nvxfuzz::TFuzzEntry& known : nvxfuzz::kFuzzEntries)
      std::fprintf(stderr, " %.*s", static_cast<int>(known.Name.size()), known.Name.data());
    std::fprintf(stderr, "\n");
    return 1;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    if (argv[i][0] == '-') continue;
    if (!CollectInputs(argv[i], inputs)) {
      std::fprintf(stderr, "cannot read the inputs in %s\n", argv[i]);
      return 1;
    }
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "usage: %s <entry> <input file or folder>...: no inputs given\n", argv[0]);
    return 1;
  }
  for (const fs::path& input : inputs) {
    if (!RunInput(*entry, input)) {
      std::fprintf(stderr, "cannot read %s\n", input.c_str());
      return 1;
    }
  }
  std::printf("%zu inputs run\n", inputs.size());
  return 0;
}
