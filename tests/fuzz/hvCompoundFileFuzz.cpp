// libFuzzer entry for the single-file container: the input is taken as a
// container file and worked as the engine would. It is not part of the CMake
// build; build and run it with clang from the source root:
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/hvCompoundFileFuzz.cpp foundation/*.cpp platform/*.cpp \
//     -o build/hvCompoundFileFuzz
//   build/hvCompoundFileFuzz -max_len=40000 -timeout=10 corpus/
//
// A seed corpus: any container the tests leave behind, or a new one written
// with ThvCompoundFileImpl::CreateContainerFile.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/foundation/hvCompoundFileExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/nvx-container-fuzz-" + std::to_string(getpid()) + ".nvxd";
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ThvCompoundFileSettings settings;
  settings.LockRetry = {.Attempts = 1, .WaitMinMs = 0, .WaitSpreadMs = 0, .Sleep = [](uint32_t) {}};
  settings.LockThreadIntervalMs = 0;
  settings.SyncOnDowngrade = false;
  nvxtest::ExerciseContainer(path, settings);
  return 0;
}
