#pragma once
// Helpers of the container tests: the raw bytes of a container file, patches
// of them, and a view set up so that nothing waits for real. Files inside go in
// and out through FileSystemTestSupport.h.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvCompoundFile.h"
#include "tests/foundation/FileSystemTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvxtest {

// The tile size, short for the layout arithmetic of the tests.
constexpr int32_t T = kCompoundTileSize;

inline int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset) {
  int32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

inline void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
  std::memcpy(bytes.data() + offset, &value, 4);
}

// Chain entry of a tile in a container whose chain table lies in tile 0 only.
inline int32_t ChainEntryAt(const std::vector<uint8_t>& bytes, int32_t tile) {
  return IntAt(bytes, kCompoundChainStart + 4 * static_cast<size_t>(tile));
}

// Offset of root entry i (the root's first tile is tile 1).
inline size_t RootEntryOffset(int32_t index) {
  return static_cast<size_t>(kCompoundTileSize) + static_cast<size_t>(index) * kCompoundEntrySize;
}

// Settings under which nothing waits: no lock thread, one retry, no sleep.
inline ThvCompoundFileSettings QuietSettings(int32_t retries = 1) {
  ThvCompoundFileSettings settings;
  settings.LockRetry = {.Attempts = retries + 1, .WaitMinMs = 0, .WaitSpreadMs = 0, .Sleep = [](uint32_t) {}};
  settings.LockThreadIntervalMs = 0;
  return settings;
}

inline std::unique_ptr<ThvCompoundFileIntf> MakeView(const std::string& path,
                                                     ThvCompoundFileSettings settings = QuietSettings()) {
  auto view = std::make_unique<ThvCompoundFileIntf>();
  view->SetFileName(path);
  view->SetSettings(std::move(settings));
  return view;
}

// A new container in a temporary folder, open through one view.
class CompoundFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    path = dir.File("db.nvxd");
    view = MakeView(path);
    view->CreateContainer();
    view->Open();
  }

  ThvCompoundFileImpl& Impl() { return *view->GetImpl(); }
  // Closes the view and returns the file's bytes.
  std::vector<uint8_t> CloseAndRead() {
    view->Close();
    return ReadAllBytes(path);
  }

  TempDir dir;
  std::string path;
  std::unique_ptr<ThvCompoundFileIntf> view;
};

} // namespace nvxtest
