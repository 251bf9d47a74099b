#pragma once
// A page manager of its own over a file system of either kind, with a wrapper
// that records every transfer and can make operations fail, and helpers that
// put and get whole files through the file system beside the cache.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "platform/File.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/support/TempDir.h"

namespace pmtest {

// The size of a tile of either file system, the page manager's cache unit.
constexpr int32_t kTile = 8192;

// One transfer of the file system: its position and byte count.
struct Transfer {
  int64_t Position;
  int32_t Count;
  bool operator==(const Transfer&) const = default;
};

// Records reads and writes (and the fault wrapper's failures on top).
class RecordingFileSystem : public fstest::FaultInjectingFileSystem {
public:
  using FaultInjectingFileSystem::FaultInjectingFileSystem;
  std::vector<Transfer> Reads;
  std::vector<Transfer> Writes;

  int32_t Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) override {
    Reads.push_back({position, count});
    return FaultInjectingFileSystem::Read(handle, buffer, position, count);
  }
  int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) override {
    Writes.push_back({position, count});
    return FaultInjectingFileSystem::Write(handle, buffer, position, count);
  }
};

// How a test makes a file system: a fresh one in the folder, or a second view
// of the same files (as another process would see them).
struct FileSystemKind {
  const char* Name;
  std::function<std::unique_ptr<ThvFileSystem>(const nvxtest::TempDir& dir)> Make;
};

std::vector<FileSystemKind> FileSystemKinds();
inline void PrintTo(const FileSystemKind& kind, std::ostream* os) { *os << kind.Name; }

// Bytes of a recognisable pattern: byte i of a file is Pattern(seed, i).
inline uint8_t Pattern(uint8_t seed, int64_t i) { return static_cast<uint8_t>(seed + i * 7 + (i >> 8)); }
std::vector<uint8_t> PatternBytes(uint8_t seed, size_t count);

// Writes a whole file through a file system, and reads it back.
void PutFile(ThvFileSystem& fs, const std::string& name, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> GetFile(ThvFileSystem& fs, const std::string& name);

// The message of the ENvxPageManager that F raises, or "" when it raises none.
template <typename F>
std::string PageManagerError(F&& f) {
  try {
    f();
  } catch (const ENvxPageManager& e) {
    return e.what();
  }
  return "";
}

// A manager of its own with a 1 MB budget, over a recording file system of the kind.
class PageManTest : public ::testing::TestWithParam<FileSystemKind> {
protected:
  PageManTest() : base(GetParam().Make(dir)), fs(*base) { manager.IncCacheLimit(1024); }

  // A client on a file, with a page size (0: the storage's) and a client id.
  std::unique_ptr<TNvxClientStorage> Client(const std::u16string& name, int32_t pageSize = 0, int32_t clientId = 1) {
    auto client = std::make_unique<TNvxClientStorage>(&manager, clientId, &fs);
    client->FileName = name;
    client->SetPageSize(pageSize);
    return client;
  }
  std::unique_ptr<TNvxClientStorage> Opened(const std::u16string& name, int32_t pageSize = 0, int32_t clientId = 1) {
    auto client = Client(name, pageSize, clientId);
    client->Open(false, false);
    return client;
  }

  nvxtest::TempDir dir;
  std::unique_ptr<ThvFileSystem> base;
  RecordingFileSystem fs;
  TNvxPageManager manager;
};

} // namespace pmtest
