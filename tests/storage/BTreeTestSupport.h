#pragma once
// Shared by the B-tree and index-file tests: trees on the operating system's
// files in a temporary folder, test keys (a record number, then value bytes)
// with their comparison, and raw reads of the file's bytes.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBTree.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace btreetest {

// A test key: int32 record number, then the value: a 32-bit number written
// big-endian (so that bytes order as numbers) and padding derived from it.
// Keys order by value bytes, then by record number; equal values clear the
// state byte, as an index's key comparison does for equal key parts.
inline std::string MakeKey(int32_t KeyLength, int32_t RecordNo, uint32_t Value) {
  std::string key(static_cast<size_t>(KeyLength), '\0');
  std::memcpy(key.data(), &RecordNo, 4);
  for (int32_t i = 4; i < KeyLength; ++i) {
    const int32_t shift = 24 - 8 * (i - 4);
    key[static_cast<size_t>(i)] = static_cast<char>(shift >= 0 ? Value >> shift : (Value * 31 + i) & 0x7F);
  }
  return key;
}

inline int32_t RecordOf(const uint8_t* Key) {
  int32_t r;
  std::memcpy(&r, Key, 4);
  return r;
}

inline bool KeyLess(int32_t KeyLength, const uint8_t* A, const uint8_t* B, uint8_t& State) {
  const int c = std::memcmp(A + 4, B + 4, static_cast<size_t>(KeyLength - 4));
  if (c != 0) return c < 0;
  State = 0;
  return RecordOf(A) < RecordOf(B);
}

// The tree's comparison; Data points at the key length.
inline bool CompareKeys(void* Data, const uint8_t* A, const uint8_t* B, uint8_t& State, void*) {
  return KeyLess(*static_cast<int32_t*>(Data), A, B, State);
}

// The same order for std containers of key strings.
struct ModelLess {
  int32_t KeyLength;
  bool operator()(const std::string& A, const std::string& B) const {
    uint8_t state = 1;
    return KeyLess(KeyLength, reinterpret_cast<const uint8_t*>(A.data()),
                   reinterpret_cast<const uint8_t*>(B.data()), state);
  }
};

inline const uint8_t* Bytes(const std::string& Key) { return reinterpret_cast<const uint8_t*>(Key.data()); }
inline uint8_t* Bytes(std::string& Key) { return reinterpret_cast<uint8_t*>(Key.data()); }

using nvxtest::ReadAllBytes;
using nvxtest::WriteAllBytes;

inline int32_t ReadInt32(const std::vector<uint8_t>& Bytes, size_t Offset) {
  int32_t v;
  std::memcpy(&v, Bytes.data() + Offset, 4);
  return v;
}

inline int32_t ReadInt16(const std::vector<uint8_t>& Bytes, size_t Offset) {
  int16_t v;
  std::memcpy(&v, Bytes.data() + Offset, 2);
  return v;
}

inline void WriteInt32(std::vector<uint8_t>& Bytes, size_t Offset, int32_t Value) {
  std::memcpy(Bytes.data() + Offset, &Value, 4);
}

inline void WriteInt16(std::vector<uint8_t>& Bytes, size_t Offset, int32_t Value) {
  const int16_t v = static_cast<int16_t>(Value);
  std::memcpy(Bytes.data() + Offset, &v, 2);
}

// A folder of its own, the operating system's file system below it, and trees
// on files in it.
class TreeFiles {
public:
  TreeFiles() { fs_.SetRoot(dir_.Path().string()); }

  ThvFileSystem& FileSystem() { return fs_; }
  std::string Path(const std::string& Name) const { return dir_.File(Name); }

  // A client storage on this folder's file system, or on another one over it
  // (a fault-injecting one).
  std::unique_ptr<TNvxClientStorage> NewStorage(ThvFileSystem* FileSystem = nullptr) {
    return std::make_unique<TNvxClientStorage>(GetPageManager(), 1, FileSystem ? FileSystem : &fs_);
  }

  // A tree of the level with the test comparison for keys of KeyLength bytes.
  std::unique_ptr<TNvxBTree> NewTree(int16_t Level, int32_t& KeyLength, ThvFileSystem* FileSystem = nullptr) {
    auto tree = std::make_unique<TNvxBTree>(NewStorage(FileSystem));
    tree->SetLevel(Level);
    tree->SetCompare(nullptr, CompareKeys, &KeyLength);
    return tree;
  }

private:
  nvxtest::TempDir dir_;
  ThvOSFileSystem fs_;
};

} // namespace btreetest
