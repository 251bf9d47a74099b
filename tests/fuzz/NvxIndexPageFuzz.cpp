// Fuzz entry for index pages: the input is taken as a B-tree index file (the
// first byte chooses the level: 5 for wide pages, 3 or 1 for the older forms),
// opened, walked both ways, searched, changed and counted as an index would
// be. The tree's own failure states are the expected outcome; a crash, a
// hang, a read outside a page or a sanitizer report is the fault looked for.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxBTree.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kSteps = 200;

// Keys order by their bytes after the record number, then by the record number.
bool CompareKeys(void* Data, const uint8_t* A, const uint8_t* B, uint8_t& State, void*) {
  const auto length = static_cast<size_t>(*static_cast<int32_t*>(Data));
  const int order = length > 4 ? std::memcmp(A + 4, B + 4, length - 4) : 0;
  if (order != 0) return order < 0;
  State = 0;
  return std::memcmp(A, B, 4) < 0;
}

void Exercise(TNvxBTree& Tree, const uint8_t* Seed, size_t SeedSize) {
  std::vector<uint8_t> key(static_cast<size_t>(Tree.KeyLength()), 0);
  int16_t step = Tree.First(key.data());
  for (int i = 0; i < kSteps && step == kNvxBTreeOk; ++i) step = Tree.Next(key.data());
  step = Tree.Last(key.data());
  for (int i = 0; i < kSteps && step == kNvxBTreeOk; ++i) step = Tree.Prior(key.data());
  int32_t count = 0, repeats = 0;
  (void)Tree.CountKeys(count, repeats);
  // Keys made of the input's first bytes: searched, ranked, inserted and deleted.
  for (size_t at = 0; at < 4 && at < SeedSize; ++at) {
    for (size_t i = 0; i < key.size(); ++i) key[i] = Seed[(at + i) % SeedSize];
    std::vector<uint8_t> probe = key;
    (void)Tree.SeekKey(probe.data());
    probe = key;
    (void)Tree.NextAfter(probe.data());
    probe = key;
    (void)Tree.PriorBefore(probe.data());
    (void)Tree.KeyRank(key.data());
    (void)Tree.Insert(key.data());
    (void)Tree.Delete(key.data());
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  static const nvxtest::TempDir folder; // removed when the process ends normally
  if (FILE* out = std::fopen(folder.File("fuzz.ind").c_str(), "wb")) {
    std::fwrite(Data + 1, 1, Size - 1, out);
    std::fclose(out);
  }
  static const int16_t kLevels[] = {5, 3, 1};
  ThvOSFileSystem files;
  files.SetRoot(folder.Path().string());
  int32_t keyLength = 0;
  TNvxBTree tree(std::make_unique<TNvxClientStorage>(GetPageManager(), 1, &files));
  tree.SetLevel(kLevels[Data[0] % 3]);
  tree.SetCompare(nullptr, CompareKeys, &keyLength);
  if (tree.OpenFile(u"fuzz.ind", false, true) == 0) {
    keyLength = tree.KeyLength();
    Exercise(tree, Data + 1, Size - 1);
    (void)tree.CloseFile(false);
  }
  return 0;
}
