// Damaged tree files: a bad header refuses to open; bad child pointers, loops,
// oversized counts and broken free lists give the damaged state; random byte
// flips never crash or hang. Each case writes bad bytes into a closed file.

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/storage/BTreeTestSupport.h"

namespace btreetest {
namespace {

constexpr int32_t kKeyLength = 12;
constexpr int32_t kPageSize = 256; // 14 entries a page: several levels from few keys
constexpr size_t kEntry = 16;

size_t PageAt(int32_t Page) { return size_t(Page) * kPageSize; }
size_t ChildAt(int32_t Page, int32_t I) { return PageAt(Page) + (I == 0 ? 0 : 6 + size_t(I - 1) * kEntry); }

class NvxBTreeDamage : public testing::Test {
protected:
  // A tree of 600 keys (height 3) with a free list, written and closed.
  void SetUp() override {
    int32_t keyLength = kKeyLength;
    auto tree = files_.NewTree(5, keyLength);
    ASSERT_EQ(tree->CreateFile(u"good.ind", kPageSize, kKeyLength), 0);
    std::vector<int32_t> values(700);
    for (int32_t i = 0; i < 700; ++i) values[size_t(i)] = i + 1;
    std::shuffle(values.begin(), values.end(), std::mt19937(1));
    for (int32_t v : values) ASSERT_EQ(tree->Insert(Bytes(MakeKey(kKeyLength, v, uint32_t(v)))), 0);
    for (int32_t v = 1; v <= 100; ++v) ASSERT_EQ(tree->Delete(Bytes(MakeKey(kKeyLength, v * 7, uint32_t(v * 7)))), 0);
    ASSERT_EQ(tree->GetHeight(), 3);
    ASSERT_EQ(tree->CloseFile(), 0);
    good_ = ReadAllBytes(files_.Path("good.ind"));
    ASSERT_NE(ReadInt32(good_, 24), 0); // a free list exists
  }

  std::unique_ptr<TNvxBTree> OpenDamaged(const std::vector<uint8_t>& Bytes, int16_t& OpenResult) {
    WriteAllBytes(files_.Path("bad.ind"), Bytes);
    auto tree = files_.NewTree(5, keyLength_);
    OpenResult = tree->OpenFile(u"bad.ind", false, false);
    return tree;
  }

  // Runs every kind of operation a bounded number of times; every result must
  // be a valid one and every failure a known error state. Returns whether
  // damage was reported.
  bool Exercise(TNvxBTree& tree, uint32_t Seed) {
    bool damaged = false;
    auto note = [&](int16_t result) {
      EXPECT_TRUE(result == kNvxBTreeOk || result == kNvxBTreeNoKey || result == kNvxBTreeFailed) << result;
      if (result == kNvxBTreeFailed) {
        EXPECT_TRUE(tree.ErrorState() == kNvxBTreeDamaged || tree.ErrorState() == kNvxBTreeReadFailed ||
                    tree.ErrorState() == kNvxBTreeFull)
            << tree.ErrorState();
        damaged = damaged || tree.ErrorState() == kNvxBTreeDamaged;
      }
    };
    int32_t count, repeats;
    note(tree.CountKeys(count, repeats));
    std::string key(kKeyLength, '\0');
    int16_t r = tree.First(Bytes(key));
    note(r);
    for (int steps = 0; r == kNvxBTreeOk && steps < 100; ++steps) note(r = tree.Next(Bytes(key)));
    note(r = tree.Last(Bytes(key)));
    for (int steps = 0; r == kNvxBTreeOk && steps < 100; ++steps) note(r = tree.Prior(Bytes(key)));
    std::mt19937 random(Seed);
    std::uniform_int_distribution<int32_t> value(1, 800);
    for (int i = 0; i < 30; ++i) {
      const int32_t v = value(random);
      key = MakeKey(kKeyLength, v, uint32_t(v));
      note(tree.SeekKey(Bytes(key)));
      key = MakeKey(kKeyLength, v, uint32_t(v));
      note(tree.NextAfter(Bytes(key)));
      EXPECT_GE(tree.KeyRank(Bytes(MakeKey(kKeyLength, v, uint32_t(v)))), 0);
      if (tree.ErrorState() == kNvxBTreeDamaged) damaged = true;
      note(tree.Insert(Bytes(MakeKey(kKeyLength, v + 1000, uint32_t(v + 1000)))));
      note(tree.Delete(Bytes(MakeKey(kKeyLength, v, uint32_t(v)))));
    }
    return damaged;
  }

  // One walk from the first (Forward) or last key by Step over a tree of
  // Count keys: no key comes round again, a step that fails leaves the key as
  // it was, and the walk ends within Count steps. The keys handed out and the
  // result that ended it.
  struct TWalk {
    std::set<std::string> Seen;
    int16_t Result = kNvxBTreeOk;
  };
  static TWalk WalkOnce(TNvxBTree& Tree, bool Forward, int16_t (TNvxBTree::*Step)(uint8_t*), int32_t Count) {
    TWalk walk;
    std::string key(kKeyLength, '\0');
    walk.Result = Forward ? Tree.First(Bytes(key)) : Tree.Last(Bytes(key));
    int32_t steps = 0;
    for (; walk.Result == kNvxBTreeOk && steps <= Count; ++steps) {
      EXPECT_TRUE(walk.Seen.insert(key).second) << "a key came round again";
      const std::string before = key;
      walk.Result = (Tree.*Step)(Bytes(key));
      if (walk.Result != kNvxBTreeOk) {
        EXPECT_EQ(key, before);
      }
    }
    EXPECT_LE(steps, Count);
    return walk;
  }

  TreeFiles files_;
  int32_t keyLength_ = kKeyLength;
  std::vector<uint8_t> good_;
};

TEST_F(NvxBTreeDamage, BadHeadersRefuseToOpen) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"magic", [](auto& b) { b[0] ^= 1; }},
      {"level", [](auto& b) { WriteInt16(b, 4, 4); }},
      {"page size not a power of two", [](auto& b) { WriteInt32(b, 6, 300); }},
      {"page size beyond the file", [](auto& b) { WriteInt32(b, 6, 1 << 20); }},
      {"key length", [](auto& b) { WriteInt16(b, 10, 13); }},
      {"entry size", [](auto& b) { WriteInt16(b, 12, 17); }},
      {"maximum entries", [](auto& b) { WriteInt16(b, 22, 200); }},
      {"height above the path", [](auto& b) { WriteInt16(b, 14, 31); }},
      {"negative height", [](auto& b) { WriteInt16(b, 14, -1); }},
      {"page count beyond the file", [](auto& b) { WriteInt32(b, 16, ReadInt32(b, 16) + 100); }},
      {"page count below the height", [](auto& b) { WriteInt32(b, 16, 2); }},
      {"free head beyond the pages", [](auto& b) { WriteInt32(b, 24, ReadInt32(b, 16) + 1); }},
      {"free head on the root", [](auto& b) { WriteInt32(b, 24, 1); }},
      {"file cut short", [](auto& b) { b.resize(b.size() / 2); }},
      {"empty file", [](auto& b) { b.clear(); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good_;
    c.damage(bytes);
    int16_t opened;
    auto tree = OpenDamaged(bytes, opened);
    EXPECT_EQ(opened, -kNvxBTreeReadFailed) << c.what;
    EXPECT_FALSE(tree->IsOpen()) << c.what;
  }
}

TEST_F(NvxBTreeDamage, BadPagesGiveTheDamagedState) {
  const int32_t pages = ReadInt32(good_, 16);
  const int32_t level2 = ReadInt32(good_, ChildAt(1, 0)); // the root's leftmost child
  const int32_t level3 = ReadInt32(good_, ChildAt(level2, 0));
  const int32_t freeHead = ReadInt32(good_, 24);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  const Case cases[] = {
      {"child pointing at the header", [&](auto& b) { WriteInt32(b, ChildAt(1, 0), 0); }},
      {"child pointing at the root", [&](auto& b) { WriteInt32(b, ChildAt(1, 1), 1); }},
      {"child beyond the page count", [&](auto& b) { WriteInt32(b, ChildAt(1, 1), pages + 5); }},
      {"negative child", [&](auto& b) { WriteInt32(b, ChildAt(level2, 1), -3); }},
      {"loop to the parent", [&](auto& b) { WriteInt32(b, ChildAt(level2, 0), level2); }},
      {"inner page pointing at a free page", [&](auto& b) { WriteInt32(b, ChildAt(level2, 0), freeHead); }},
      {"leaf pointing down", [&](auto& b) { WriteInt32(b, ChildAt(level3, 0), level2); }},
      {"leaf where an inner page belongs", [&](auto& b) { WriteInt32(b, ChildAt(1, 0), level3); }},
      {"count beyond the maximum", [&](auto& b) { WriteInt16(b, PageAt(1) + 4, 15); }},
      {"negative count", [&](auto& b) { WriteInt16(b, PageAt(level3) + 4, -1); }},
      {"huge count", [&](auto& b) { WriteInt16(b, PageAt(level2) + 4, 32767); }},
      {"free head on a tree page", [&](auto& b) { WriteInt32(b, 24, level3); }},
      {"free list looping on itself", [&](auto& b) { WriteInt32(b, PageAt(freeHead), -freeHead); }},
      {"free list pointing at the root", [&](auto& b) { WriteInt32(b, PageAt(freeHead), -1); }},
      {"height one below the pages", [&](auto& b) { WriteInt16(b, 14, 2); }},
      {"height one above the pages", [&](auto& b) { WriteInt16(b, 14, 4); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good_;
    c.damage(bytes);
    int16_t opened;
    auto tree = OpenDamaged(bytes, opened);
    ASSERT_EQ(opened, 0) << c.what;
    // Free-list damage shows when pages are taken: insert until a split needs one.
    bool damaged = Exercise(*tree, 7);
    for (int32_t v = 2000; !damaged && v < 3000; ++v)
      damaged = tree->Insert(Bytes(MakeKey(kKeyLength, v, uint32_t(v)))) == kNvxBTreeFailed &&
                tree->ErrorState() == kNvxBTreeDamaged;
    EXPECT_TRUE(damaged) << c.what;
  }
}

TEST_F(NvxBTreeDamage, RandomByteFlipsNeverCrashOrHang) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<size_t> position(0, good_.size() - 1);
  std::uniform_int_distribution<int> flips(1, 6), bit(0, 7);
  int opened = 0, damaged = 0;
  for (int round = 0; round < 250; ++round) {
    std::vector<uint8_t> bytes = good_;
    for (int i = flips(random); i > 0; --i) bytes[position(random)] ^= uint8_t(1 << bit(random));
    int16_t result;
    auto tree = OpenDamaged(bytes, result);
    ASSERT_TRUE(result == 0 || result == -kNvxBTreeReadFailed) << result;
    if (result != 0) continue;
    ++opened;
    if (Exercise(*tree, uint32_t(round))) ++damaged;
    tree->CloseFile();
  }
  EXPECT_GT(opened, 100);
  EXPECT_GT(damaged, 10);
}

} // namespace

// A separator moved out of its place: raised above the keys of the subtree
// right of it, the key after it is smaller, and from that subtree's last key
// the search leads back to it; lowered below the keys left of it, the same
// happens walking backwards. A walk that goes on from wherever its key lies
// (NextAfter, PriorBefore) would go round forever: it ends with the damaged
// state. Every walk ends within the number of keys, never hands out a key
// twice, and stays on its last key when it stops.
TEST_F(NvxBTreeDamage, WalksOverKeysOutOfOrderEnd) {
  auto valueAt = [&](int32_t I) {
    const size_t at = ChildAt(1, I) + 4 + 4; // the child, then the record number
    return uint32_t(good_[at]) << 24 | uint32_t(good_[at + 1]) << 16 | uint32_t(good_[at + 2]) << 8 | good_[at + 3];
  };
  ASSERT_GE(ReadInt16(good_, PageAt(1) + 4), 2);
  using Step = int16_t (TNvxBTree::*)(uint8_t*);
  struct Case {
    const char* what;
    int32_t separator;
    std::string key;
    bool forward;
    Step step;
    bool reportsDamage; // else it may also end as at the last key
  };
  const std::string raised = MakeKey(kKeyLength, 100000, valueAt(2) - 1);
  const std::string lowered = MakeKey(kKeyLength, 0, valueAt(1) + 1);
  const Case cases[] = {
      {"raised, NextAfter", 1, raised, true, &TNvxBTree::NextAfter, true},
      {"raised, Next", 1, raised, true, &TNvxBTree::Next, false},
      {"lowered, PriorBefore", 2, lowered, false, &TNvxBTree::PriorBefore, true},
      {"lowered, Prior", 2, lowered, false, &TNvxBTree::Prior, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good_;
    std::copy(c.key.begin(), c.key.end(), bytes.begin() + std::ptrdiff_t(ChildAt(1, c.separator) + 4));
    int16_t opened;
    auto tree = OpenDamaged(bytes, opened);
    ASSERT_EQ(opened, 0);
    int32_t count, repeats;
    ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
    ASSERT_GT(repeats, 0); // the keys are out of order
    const int16_t result = WalkOnce(*tree, c.forward, c.step, count).Result;
    if (c.reportsDamage || result == kNvxBTreeFailed) {
      EXPECT_EQ(result, kNvxBTreeFailed);
      EXPECT_EQ(tree->ErrorState(), kNvxBTreeDamaged);
    } else {
      EXPECT_EQ(result, kNvxBTreeNoKey);
    }
  }
}

// A leaf with damaged keys, walked under the owner's comparison. A step to
// the entry beside its key compares bytes only there (the owner's comparison
// would cost as much as the rest of the step): a key repeated beside itself
// is reported, never handed out twice; keys swapped inside the leaf are
// handed out as they lie, and the walk still ends, each key once.
TEST_F(NvxBTreeDamage, StepsInsideALeafEndAndNeverRepeatAKey) {
  const int32_t leaf = ReadInt32(good_, ChildAt(ReadInt32(good_, ChildAt(1, 0)), 1));
  ASSERT_EQ(ReadInt32(good_, ChildAt(leaf, 0)), 0);
  ASSERT_GE(ReadInt16(good_, PageAt(leaf) + 4), 3);
  auto keyAt = [&](int32_t I) {
    const auto at = good_.begin() + std::ptrdiff_t(ChildAt(leaf, I) + 4);
    return std::vector<uint8_t>(at, at + kKeyLength);
  };
  auto putKey = [&](std::vector<uint8_t>& Bytes, int32_t I, const std::vector<uint8_t>& Key) {
    std::copy(Key.begin(), Key.end(), Bytes.begin() + std::ptrdiff_t(ChildAt(leaf, I) + 4));
  };
  struct Case {
    const char* what;
    bool swapped; // else entry 2 repeats entry 1
    bool forward;
  };
  const Case cases[] = {
      {"a key repeated, forwards", false, true},
      {"a key repeated, backwards", false, false},
      {"two keys swapped, forwards", true, true},
      {"two keys swapped, backwards", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good_;
    putKey(bytes, 2, keyAt(1));
    if (c.swapped) putKey(bytes, 1, keyAt(2));
    int16_t opened;
    auto tree = OpenDamaged(bytes, opened);
    ASSERT_EQ(opened, 0);
    int32_t count, repeats;
    ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
    const TWalk walk = WalkOnce(*tree, c.forward, c.forward ? &TNvxBTree::Next : &TNvxBTree::Prior, count);
    const int16_t result = walk.Result;
    if (c.swapped) {
      EXPECT_EQ(result, kNvxBTreeNoKey);
      EXPECT_EQ(int32_t(walk.Seen.size()), count);
    } else {
      EXPECT_EQ(result, kNvxBTreeFailed);
      EXPECT_EQ(tree->ErrorState(), kNvxBTreeDamaged);
    }
  }
}

namespace {

// A byte-ordered tree (no callback) with bytes flipped in its pages: a seek
// never hands out a key before the one it was given; it ends on an equal key
// without comparing it twice, so what reports keys out of order is the search
// itself or the step's check of a key not found. Otherwise it answers no key
// or the damaged state.
TEST(NvxBTreeByteOrderDamage, SeeksNeverHandOutAKeyBeforeTheirs) {
  constexpr int32_t kPage = 256, kKey = 12;
  TreeFiles files;
  std::vector<std::string> keys;
  for (int32_t v = 1; v <= 700; ++v) keys.push_back(MakeKey(kKey, v * 13 % 701, uint32_t(v)));
  {
    auto tree = std::make_unique<TNvxBTree>(files.NewStorage());
    tree->SetByteOrder();
    ASSERT_EQ(tree->CreateFile(u"good.ind", kPage, kKey), 0);
    for (const std::string& key : keys) ASSERT_EQ(tree->Insert(Bytes(key)), kNvxBTreeOk);
    ASSERT_EQ(tree->CloseFile(), 0);
  }
  const std::vector<uint8_t> good = ReadAllBytes(files.Path("good.ind"));
  std::mt19937 random(55);
  std::uniform_int_distribution<size_t> position(kPage, good.size() - 1); // tree pages only
  std::uniform_int_distribution<int> bit(0, 7);
  int opened = 0, damaged = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = good;
    for (int i = 1 + round % 4; i > 0; --i) bytes[position(random)] ^= uint8_t(1 << bit(random));
    WriteAllBytes(files.Path("bad.ind"), bytes);
    auto tree = std::make_unique<TNvxBTree>(files.NewStorage());
    tree->SetByteOrder();
    if (tree->OpenFile(u"bad.ind", false, false) != 0) continue;
    ++opened;
    for (int i = 0; i < 60; ++i) {
      std::string sought = keys[random() % keys.size()];
      if (i % 2 == 1) sought[size_t(kKey - 1)] ^= 1; // mostly absent
      std::string key = sought;
      const int16_t result = tree->SeekKey(Bytes(key));
      if (result == kNvxBTreeOk) {
        EXPECT_GE(std::memcmp(key.data(), sought.data(), kKey), 0) << round;
      } else if (result == kNvxBTreeFailed) {
        EXPECT_EQ(tree->ErrorState(), kNvxBTreeDamaged) << round;
        EXPECT_EQ(key, sought) << round;
        ++damaged;
      } else {
        EXPECT_EQ(result, kNvxBTreeNoKey) << round;
      }
    }
    tree->CloseFile();
  }
  EXPECT_GT(opened, 150);
  EXPECT_GT(damaged, 0);
}


// Under an inline order a step inside a leaf is held to the order itself:
// two keys swapped in a leaf are reported when the walk reaches them.
TEST(NvxBTreeByteOrderDamage, WalksReportKeysSwappedInALeaf) {
  constexpr int32_t kPage = 256, kKey = 12;
  constexpr size_t kEntryBytes = kKey + 4;
  TreeFiles files;
  {
    auto tree = std::make_unique<TNvxBTree>(files.NewStorage());
    tree->SetByteOrder();
    ASSERT_EQ(tree->CreateFile(u"good.ind", kPage, kKey), 0);
    for (int32_t v = 1; v <= 300; ++v) ASSERT_EQ(tree->Insert(Bytes(MakeKey(kKey, v * 13 % 301, uint32_t(v)))), 0);
    ASSERT_EQ(tree->CloseFile(), 0);
  }
  std::vector<uint8_t> bytes = ReadAllBytes(files.Path("good.ind"));
  // Down the leftmost children to the first leaf; its entries 1 and 2 swap.
  size_t leaf = kPage;
  for (int32_t child; (child = ReadInt32(bytes, leaf)) != 0;) leaf = size_t(child) * kPage;
  ASSERT_GE(ReadInt16(bytes, leaf + 4), 2);
  std::swap_ranges(bytes.begin() + std::ptrdiff_t(leaf + 6 + 4), bytes.begin() + std::ptrdiff_t(leaf + 6 + 4 + kKey),
                   bytes.begin() + std::ptrdiff_t(leaf + 6 + kEntryBytes + 4));
  WriteAllBytes(files.Path("bad.ind"), bytes);
  auto tree = std::make_unique<TNvxBTree>(files.NewStorage());
  tree->SetByteOrder();
  ASSERT_EQ(tree->OpenFile(u"bad.ind", false, false), 0);
  std::string key(kKey, '\0');
  ASSERT_EQ(tree->First(Bytes(key)), kNvxBTreeOk);
  const std::string first = key;
  EXPECT_EQ(tree->Next(Bytes(key)), kNvxBTreeFailed);
  EXPECT_EQ(tree->ErrorState(), kNvxBTreeDamaged);
  EXPECT_EQ(key, first);
}

} // namespace
} // namespace btreetest
