#pragma once
// Helpers of the memo and blob file tests: a folder with its own file system
// and page cache, files made and opened as the engine table makes them, and
// the raw bytes of a closed file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxCrypt.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBlobFile.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvxtest {

class BlockFileTest : public ::testing::Test {
protected:
  BlockFileTest() : manager(std::make_unique<TNvxPageManager>()) {
    fileSystem.SetRoot(dir.Path().string());
    manager->IncCacheLimit(4096);
    manager->SetSyncOnFlush(false);
  }

  // A client storage of session 1 on a file of the folder.
  std::unique_ptr<TNvxClientStorage> Client(const std::string& name, ThvFileSystem* fs = nullptr) {
    auto client = std::make_unique<TNvxClientStorage>(manager.get(), 1, fs != nullptr ? fs : &fileSystem);
    client->FileName = NvxAnsiToWide(name);
    return client;
  }

  // A memo file, created and opened for writing.
  std::unique_ptr<TNvxMemoFile> NewMemo(const std::string& name = "t.mmo", int16_t level = 5,
                                        TNvxEncryption* encryption = nullptr) {
    auto file = std::make_unique<TNvxMemoFile>(Client(name));
    file->SetLevel(level);
    file->SetEncryption(encryption != nullptr ? encryption : &plain);
    EXPECT_EQ(file->CreateFile(), 0);
    EXPECT_EQ(file->Open(false, false), 0);
    return file;
  }

  // A blob file of the block size, created and opened for writing.
  std::unique_ptr<TNvxBlobFile> NewBlob(int32_t blockSize = 512, const std::string& name = "t.blb",
                                        TNvxEncryption* encryption = nullptr) {
    auto file = std::make_unique<TNvxBlobFile>(Client(name));
    file->SetBlockSize(blockSize);
    file->SetEncryption(encryption != nullptr ? encryption : &plain);
    EXPECT_EQ(file->CreateFile(), 0);
    EXPECT_EQ(file->Open(false, false), 0);
    return file;
  }

  // An existing file, opened (the result in openResult).
  template <typename File>
  std::unique_ptr<File> OpenFile(const std::string& name, TNvxEncryption* encryption = nullptr,
                                 int16_t* openResult = nullptr, ThvFileSystem* fs = nullptr) {
    auto file = std::make_unique<File>(Client(name, fs));
    file->SetEncryption(encryption != nullptr ? encryption : &plain);
    const int16_t result = file->Open(false, false);
    if (openResult != nullptr)
      *openResult = result;
    else
      EXPECT_EQ(result, 0);
    return file;
  }

  std::string PathOf(const std::string& name) const { return dir.File(name); }

  Bytes ReadRaw(const std::string& name) const { return ReadAllBytes(PathOf(name)); }
  void WriteRaw(const std::string& name, const Bytes& bytes) const { WriteAllBytes(PathOf(name), bytes); }

  // Block n of a closed file's bytes (as stored: encrypted unless plain).
  static Bytes RawBlock(const Bytes& file, int32_t blockSize, int32_t n) {
    const auto from = file.begin() + static_cast<ptrdiff_t>(n) * blockSize;
    return Bytes(from, from + blockSize);
  }

  TempDir dir;
  ThvOSFileSystem fileSystem;
  std::unique_ptr<TNvxPageManager> manager;
  TNvxNoEncryption plain;
};

// A text of n characters that shows where it was cut.
inline std::string Text(size_t n) {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

} // namespace nvxtest
