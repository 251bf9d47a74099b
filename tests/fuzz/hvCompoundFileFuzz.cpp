// Fuzz entry for the single-file container: the input is taken as a container
// file and worked as the engine would (tests/foundation/hvCompoundFileExercise.h).
// The container's own errors are the expected outcome; a crash, a hang, a leak
// or a sanitizer report is the fault looked for.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/foundation/hvCompoundFileExercise.h"
#include "tests/support/TempDir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const nvxtest::TempDir folder; // removed when the process ends normally
  const std::string path = folder.File("fuzz.nvxd");
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ThvCompoundFileSettings settings;
  settings.LockRetry = {.Attempts = 1, .WaitMinMs = 0, .WaitSpreadMs = 0, .Sleep = [](uint32_t) {}};
  settings.LockThreadIntervalMs = 0;
  settings.SyncOnDowngrade = false;
  nvxtest::ExerciseContainer(path, settings);
  std::filesystem::remove(path);
  return 0;
}
