// Deletions and replacements of keys in the tree's order that look each key
// up from the leaf the change before left (DeleteNear, ReplaceNear): the same
// answers and the same file as the searching Delete and Replace through leaf
// merges, rotations and a shrinking root, also with other calls in between.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/storage/BTreeTestSupport.h"

namespace btreetest {
namespace {

constexpr int32_t kKeys = 6000;

std::string KeyOf(int32_t KeyLength, int32_t V) { return MakeKey(KeyLength, V, static_cast<uint32_t>(V) * 3); }

// Two trees of the same keys 1 .. kKeys inserted shuffled.
struct TwinTrees {
  TreeFiles files;
  int32_t keyLength = 60;
  std::unique_ptr<TNvxBTree> plain, near;
  explicit TwinTrees(int16_t Level) {
    plain = files.NewTree(Level, keyLength);
    near = files.NewTree(Level, keyLength);
    EXPECT_EQ(plain->CreateFile(u"plain.ind", 4096, keyLength), 0);
    EXPECT_EQ(near->CreateFile(u"near.ind", 4096, keyLength), 0);
    std::vector<int32_t> values(kKeys);
    for (int32_t i = 0; i < kKeys; ++i) values[static_cast<size_t>(i)] = i + 1;
    std::shuffle(values.begin(), values.end(), std::mt19937(11));
    for (const int32_t v : values) {
      EXPECT_EQ(plain->Insert(Bytes(KeyOf(keyLength, v))), kNvxBTreeOk);
      EXPECT_EQ(near->Insert(Bytes(KeyOf(keyLength, v))), kNvxBTreeOk);
    }
  }
  void ExpectSameFiles() {
    ASSERT_EQ(plain->CloseFile(), 0);
    ASSERT_EQ(near->CloseFile(), 0);
    EXPECT_EQ(ReadAllBytes(files.Path("near.ind")), ReadAllBytes(files.Path("plain.ind")));
  }
};

struct DeleteCase {
  const char* Name;
  int16_t Level;
  int32_t Every; // every Every-th value stays; the rest goes in ascending order
  bool EveryGoes = false; // the other way round: every Every-th value goes
  bool Goes(int32_t V) const { return (V % Every == 0) == EveryGoes; }
};

class NvxBTreeDeleteNear : public testing::TestWithParam<DeleteCase> {};

TEST_P(NvxBTreeDeleteNear, DeletingInOrderWritesTheSameFileAsSearchingDeletions) {
  const DeleteCase& c = GetParam();
  TwinTrees trees(c.Level);
  const int32_t height = trees.near->GetHeight();
  ASSERT_GE(height, 3);
  int32_t deleted = 0;
  for (int32_t v = 1; v <= kKeys + 5; ++v) {
    if (!c.Goes(v)) continue;
    // Values past the last and an absent key inside a leaf answer 1 alike.
    const std::string key = v % 500 == 1 ? MakeKey(trees.keyLength, v + 7, static_cast<uint32_t>(v) * 3)
                                         : KeyOf(trees.keyLength, v);
    const int16_t searched = trees.plain->Delete(Bytes(key));
    ASSERT_EQ(trees.near->DeleteNear(Bytes(key)), searched) << v;
    if (searched == kNvxBTreeOk) ++deleted;
  }
  if (!c.EveryGoes) EXPECT_LT(trees.near->GetHeight(), height) << "the deletions must shrink the root";
  // Most keys were found in the leaf of the key before; after a merge, a
  // rotation or at the end of a leaf the look-up starts below the root (when
  // every key goes, the leftmost leaf, kept by its merges, holds the next).
  EXPECT_GT(trees.near->LookupsNearPlace(), deleted / 2);
  if (c.Every <= kKeys) EXPECT_GT(trees.near->LookupsBelowRoot(), 0);
  int32_t count, repeats;
  ASSERT_EQ(trees.near->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(count, kKeys - deleted);
  EXPECT_EQ(repeats, 0);
  trees.ExpectSameFiles();
}

INSTANTIATE_TEST_SUITE_P(Deletions, NvxBTreeDeleteNear,
                         testing::Values(DeleteCase{"mostKeys", 5, 10}, DeleteCase{"everyKey", 5, kKeys + 100},
                                         DeleteCase{"halfTheKeys", 5, 2}, DeleteCase{"mostKeys", 3, 10},
                                         DeleteCase{"oneKeyInTen", 5, 10, true},
                                         DeleteCase{"oneKeyInThree", 3, 3, true}),
                         [](const auto& info) {
                           return std::string(info.param.Name) + "_level" + std::to_string(info.param.Level);
                         });

TEST(NvxBTreeDeleteNear, OtherCallsBetweenTheDeletionsSendTheLookUpToSearch) {
  TwinTrees trees(5);
  const int32_t length = trees.keyLength;
  std::string walked(static_cast<size_t>(length), '\0');
  for (int32_t v = 1000; v < 2400; ++v) {
    const std::string key = KeyOf(length, v);
    ASSERT_EQ(trees.near->DeleteNear(Bytes(key)), trees.plain->Delete(Bytes(key))) << v;
    switch (v % 7) {
    case 0: // insertions that split the leaf ahead of the next deletion
      for (int32_t r = 1; r <= 40; ++r) {
        const std::string added = MakeKey(length, kKeys + v * 100 + r, static_cast<uint32_t>(v + 1) * 3);
        ASSERT_EQ(trees.near->Insert(Bytes(added)), kNvxBTreeOk);
        ASSERT_EQ(trees.plain->Insert(Bytes(added)), kNvxBTreeOk);
      }
      break;
    case 1: // a walk elsewhere, through the path's pages
      walked = KeyOf(length, 5000);
      ASSERT_EQ(trees.near->SeekKey(Bytes(walked)), kNvxBTreeOk);
      ASSERT_EQ(trees.near->Next(Bytes(walked)), kNvxBTreeOk);
      break;
    case 2: // a searching deletion far away
      ASSERT_EQ(trees.near->Delete(Bytes(KeyOf(length, 6000 - v))), kNvxBTreeOk);
      ASSERT_EQ(trees.plain->Delete(Bytes(KeyOf(length, 6000 - v))), kNvxBTreeOk);
      break;
    default:
      break;
    }
  }
  int32_t count, repeats;
  ASSERT_EQ(trees.near->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(repeats, 0);
  trees.ExpectSameFiles();
}

TEST(NvxBTreeDeleteNear, ReplacingInOrderWritesTheSameFileAsSearchingReplacements) {
  TwinTrees trees(5);
  const int32_t length = trees.keyLength;
  int32_t moved = 0;
  for (int32_t v = 1; v <= kKeys; v += 3) {
    // The same value under another record number stays in place; a value
    // beyond the next key's does not (then nothing changes).
    const std::string key = KeyOf(length, v);
    const std::string newKey =
        v % 2 == 0 ? MakeKey(length, -v, static_cast<uint32_t>(v) * 3) : MakeKey(length, v, static_cast<uint32_t>(v) * 3 + 4);
    const int16_t searched = trees.plain->Replace(Bytes(key), Bytes(newKey));
    ASSERT_EQ(trees.near->ReplaceNear(Bytes(key), Bytes(newKey)), searched) << v;
    if (searched == kNvxBTreeOk) ++moved;
  }
  EXPECT_GT(moved, 0);
  EXPECT_GT(trees.near->LookupsNearPlace(), moved / 2);
  // A replacement's path serves no insertion: it still searches and is refused
  // beside an equal key.
  const std::string stored = MakeKey(length, -4, 12);
  EXPECT_EQ(trees.near->Insert(Bytes(stored)), kNvxBTreeNoKey);
  EXPECT_EQ(trees.plain->Insert(Bytes(stored)), kNvxBTreeNoKey);
  trees.ExpectSameFiles();
}

} // namespace
} // namespace btreetest
