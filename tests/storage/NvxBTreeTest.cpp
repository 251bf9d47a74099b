// The B-tree on real files: the split that the file layout shows, navigation at
// the ends, emptying, free-page reuse, capacity, write and read failures, and a
// long random run checked against a std::multiset.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/storage/BTreeTestSupport.h"

namespace btreetest {
namespace {

// Inserts keys with values 1..Count (record number = value) in a shuffled order.
void InsertShuffled(TNvxBTree& tree, int32_t KeyLength, int32_t Count, uint32_t Seed) {
  std::vector<int32_t> values(static_cast<size_t>(Count));
  for (int32_t i = 0; i < Count; ++i) values[static_cast<size_t>(i)] = i + 1;
  std::shuffle(values.begin(), values.end(), std::mt19937(Seed));
  for (int32_t v : values) ASSERT_EQ(tree.Insert(Bytes(MakeKey(KeyLength, v, uint32_t(v)))), kNvxBTreeOk) << v;
}

TEST(NvxBTree, SplittingTheFullRootShowsInTheFileBytes) {
  TreeFiles files;
  int32_t keyLength = 60;
  auto tree = files.NewTree(5, keyLength);
  const int32_t pageSize = TNvxBTree::ChoosePageSize(5, keyLength, 0);
  ASSERT_EQ(pageSize, 4096);
  ASSERT_EQ(tree->CreateFile(u"split.ind", pageSize, keyLength), 0);
  EXPECT_EQ(tree->MinEntries(), 31);
  EXPECT_EQ(tree->MaxEntries(), 62);
  InsertShuffled(*tree, keyLength, 62, 1);
  EXPECT_EQ(tree->GetHeight(), 1);
  ASSERT_EQ(tree->Insert(Bytes(MakeKey(keyLength, 63, 63))), kNvxBTreeOk);
  EXPECT_EQ(tree->GetHeight(), 2);
  ASSERT_EQ(tree->CloseFile(), 0);

  const std::vector<uint8_t> file = ReadAllBytes(files.Path("split.ind"));
  ASSERT_GE(file.size(), 4u * 4096);
  EXPECT_EQ(ReadInt32(file, 0), 0x00E537AF);
  EXPECT_EQ(ReadInt16(file, 4), 5);     // level
  EXPECT_EQ(ReadInt32(file, 6), 4096);  // page size
  EXPECT_EQ(ReadInt16(file, 10), 60);   // key length
  EXPECT_EQ(ReadInt16(file, 12), 64);   // entry size
  EXPECT_EQ(ReadInt16(file, 14), 2);    // height
  EXPECT_EQ(ReadInt32(file, 16), 3);    // page count
  EXPECT_EQ(ReadInt16(file, 20), 31);   // minimum entries
  EXPECT_EQ(ReadInt16(file, 22), 62);   // maximum entries
  EXPECT_EQ(ReadInt32(file, 24), 0);    // no free page
  // Page 1, the root: the copied left half (page 3) left of the median, the
  // right half (page 2) right of it.
  EXPECT_EQ(ReadInt32(file, 4096 + 0), 3);
  EXPECT_EQ(ReadInt16(file, 4096 + 4), 1);
  EXPECT_EQ(ReadInt32(file, 4096 + 6), 2);
  EXPECT_EQ(ReadInt32(file, 4096 + 10), 32); // the median's record number
  for (size_t page : {2u, 3u}) {
    EXPECT_EQ(ReadInt32(file, page * 4096), 0) << page;   // leaves
    EXPECT_EQ(ReadInt16(file, page * 4096 + 4), 31) << page;
  }
  EXPECT_EQ(ReadInt32(file, 3 * 4096 + 6 + 4), 1);  // left half starts with key 1
  EXPECT_EQ(ReadInt32(file, 2 * 4096 + 6 + 4), 33); // right half with key 33
}

TEST(NvxBTree, DuplicatesAndAbsentKeysAnswerOne) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->CreateFile(u"dup.ind", 4096, keyLength), 0);
  std::string key = MakeKey(keyLength, 7, 70);
  EXPECT_EQ(tree->Delete(Bytes(key)), kNvxBTreeNoKey); // empty tree
  EXPECT_EQ(tree->Insert(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(tree->Insert(Bytes(key)), kNvxBTreeNoKey);
  int32_t count, repeats;
  ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(tree->Delete(Bytes(MakeKey(keyLength, 8, 70))), kNvxBTreeNoKey);
  EXPECT_EQ(tree->Delete(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(tree->Delete(Bytes(key)), kNvxBTreeNoKey);
  EXPECT_EQ(tree->ErrorState(), 0);
}

TEST(NvxBTree, NavigationStopsAtBothEnds) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->CreateFile(u"ends.ind", 256, keyLength), 0);
  std::string key(12, '\0');
  EXPECT_EQ(tree->First(Bytes(key)), kNvxBTreeNoKey); // height 0
  EXPECT_EQ(tree->SeekKey(Bytes(key)), kNvxBTreeNoKey);
  InsertShuffled(*tree, keyLength, 300, 2); // several levels of 14-entry pages
  EXPECT_GE(tree->GetHeight(), 3);

  ASSERT_EQ(tree->Last(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(RecordOf(Bytes(key)), 300);
  EXPECT_EQ(tree->Next(Bytes(key)), kNvxBTreeNoKey);
  ASSERT_EQ(tree->First(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(RecordOf(Bytes(key)), 1);
  EXPECT_EQ(tree->Prior(Bytes(key)), kNvxBTreeNoKey);

  // A key that is not stored: Next and Prior refuse it, the After/Before forms go on.
  std::string absent = MakeKey(keyLength, 0, 150); // before value 150 (record 150)
  EXPECT_EQ(tree->Next(Bytes(absent)), kNvxBTreeNoKey);
  ASSERT_EQ(tree->NextAfter(Bytes(absent)), kNvxBTreeOk);
  EXPECT_EQ(RecordOf(Bytes(absent)), 150);
  absent = MakeKey(keyLength, 0, 150);
  ASSERT_EQ(tree->PriorBefore(Bytes(absent)), kNvxBTreeOk);
  EXPECT_EQ(RecordOf(Bytes(absent)), 149);
  absent = MakeKey(keyLength, 0, 150);
  ASSERT_EQ(tree->SeekKey(Bytes(absent)), kNvxBTreeOk);
  EXPECT_EQ(RecordOf(Bytes(absent)), 150);
  absent = MakeKey(keyLength, 0, 301);
  EXPECT_EQ(tree->SeekKey(Bytes(absent)), kNvxBTreeNoKey);
}

TEST(NvxBTree, DeletingEveryKeyLeavesAnEmptyRootAndClearCutsTheFile) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->CreateFile(u"empty.ind", 256, keyLength), 0);
  InsertShuffled(*tree, keyLength, 500, 3);
  std::vector<int32_t> order(500);
  for (int32_t i = 0; i < 500; ++i) order[size_t(i)] = i + 1;
  std::shuffle(order.begin(), order.end(), std::mt19937(4));
  for (int32_t v : order) ASSERT_EQ(tree->Delete(Bytes(MakeKey(keyLength, v, uint32_t(v)))), kNvxBTreeOk) << v;
  EXPECT_EQ(tree->GetHeight(), 1);
  std::string key(12, '\0');
  EXPECT_EQ(tree->First(Bytes(key)), kNvxBTreeNoKey);
  EXPECT_EQ(tree->Last(Bytes(key)), kNvxBTreeNoKey);
  EXPECT_EQ(tree->ErrorState(), 0);

  ASSERT_EQ(tree->Clear(), kNvxBTreeOk);
  EXPECT_EQ(tree->GetHeight(), 0);
  EXPECT_EQ(tree->GetPageCount(), 0);
  ASSERT_EQ(tree->Flush(), 0);
  EXPECT_LE(tree->FileSize(), 8192); // one page, in whole cache tiles
  ASSERT_EQ(tree->Insert(Bytes(MakeKey(keyLength, 1, 1))), kNvxBTreeOk);
  EXPECT_EQ(tree->GetPageCount(), 1);
}

TEST(NvxBTree, FreedPagesAreReusedBeforeTheFileGrows) {
  for (int16_t level : {int16_t(3), int16_t(5)}) {
    SCOPED_TRACE(level);
    TreeFiles files;
    int32_t keyLength = 12;
    auto tree = files.NewTree(level, keyLength);
    ASSERT_EQ(tree->CreateFile(u"reuse.ind", 256, keyLength), 0);
    InsertShuffled(*tree, keyLength, 2000, 5);
    const int32_t peak = tree->GetPageCount();
    std::vector<int32_t> order(1900);
    for (int32_t i = 0; i < 1900; ++i) order[size_t(i)] = i + 1;
    std::shuffle(order.begin(), order.end(), std::mt19937(level));
    for (int32_t v : order) ASSERT_EQ(tree->Delete(Bytes(MakeKey(keyLength, v, uint32_t(v)))), 0);
    EXPECT_EQ(tree->GetPageCount(), peak); // freed pages stay in the file, on the free list
    std::shuffle(order.begin(), order.end(), std::mt19937(level + 1));
    for (int32_t v : order) {
      ASSERT_EQ(tree->Insert(Bytes(MakeKey(keyLength, v, uint32_t(v)))), 0);
      if (v == order[500]) {
        EXPECT_EQ(tree->GetPageCount(), peak); // the first 500 fit in freed pages
      }
    }
    EXPECT_LE(tree->GetPageCount(), peak + peak / 10);
    int32_t count, repeats;
    ASSERT_EQ(tree->CountKeys(count, repeats), 0);
    EXPECT_EQ(count, 2000);
    EXPECT_EQ(repeats, 0);
  }
}

// Before a full page splits, a sibling with room takes some of its entries,
// and the halves of a split share with the full pages beside them: random
// insertions leave pages well over two-thirds full, ascending and descending
// ones nearly full (plain halving gives about 70 % and 50 %).
TEST(NvxBTree, InsertionsKeepPagesFull) {
  enum Order { kRandom, kAscending, kDescending };
  struct Case {
    Order order;
    double minFill;
  } const cases[] = {{kRandom, 0.8}, {kAscending, 0.95}, {kDescending, 0.95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    TreeFiles files;
    int32_t keyLength = 12;
    auto tree = files.NewTree(5, keyLength);
    ASSERT_EQ(tree->CreateFile(u"fill.ind", 1024, keyLength), 0);
    constexpr int32_t kKeys = 20000;
    if (c.order == kRandom) {
      InsertShuffled(*tree, keyLength, kKeys, 31);
    } else {
      for (int32_t i = 1; i <= kKeys; ++i) {
        const uint32_t v = uint32_t(c.order == kAscending ? i : kKeys + 1 - i);
        ASSERT_EQ(tree->Insert(Bytes(MakeKey(keyLength, int32_t(v), v))), kNvxBTreeOk);
      }
    }
    const double fill = double(kKeys) / (double(tree->GetPageCount()) * tree->MaxEntries());
    EXPECT_GE(fill, c.minFill);
    int32_t count, repeats;
    ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
    EXPECT_EQ(count, kKeys);
    EXPECT_EQ(repeats, 0);
  }
}

TEST(NvxBTree, LevelTwoNeverReusesFreedPages) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = files.NewTree(2, keyLength);
  ASSERT_EQ(tree->CreateFile(u"l2.ind", 256, keyLength), 0);
  InsertShuffled(*tree, keyLength, 500, 6);
  const int32_t peak = tree->GetPageCount();
  for (int32_t v = 1; v <= 450; ++v) ASSERT_EQ(tree->Delete(Bytes(MakeKey(keyLength, v, uint32_t(v)))), 0);
  for (int32_t v = 1; v <= 450; ++v) ASSERT_EQ(tree->Insert(Bytes(MakeKey(keyLength, v, uint32_t(v)))), 0);
  EXPECT_GT(tree->GetPageCount(), peak);
}

TEST(NvxBTree, OpeningChecksLevelAndHeader) {
  TreeFiles files;
  int32_t keyLength = 12;
  {
    auto tree = files.NewTree(5, keyLength);
    ASSERT_EQ(tree->CreateFile(u"lvl.ind", 4096, keyLength), 0);
    InsertShuffled(*tree, keyLength, 100, 7);
    ASSERT_EQ(tree->CloseFile(), 0);
  }
  for (int16_t level : {int16_t(4), int16_t(3), int16_t(1)}) {
    auto tree = files.NewTree(level, keyLength);
    EXPECT_EQ(tree->OpenFile(u"lvl.ind", true, false), -kNvxBTreeReadFailed) << level;
    EXPECT_FALSE(tree->IsOpen());
  }
  auto missing = files.NewTree(5, keyLength);
  EXPECT_EQ(missing->OpenFile(u"none.ind", true, false), -kNvxBTreeReadFailed);

  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->OpenFile(u"lvl.ind", false, false), 0);
  EXPECT_EQ(tree->KeyLength(), 12);
  EXPECT_EQ(tree->PageSize(), 4096);
  int32_t count, repeats;
  ASSERT_EQ(tree->CountKeys(count, repeats), 0);
  EXPECT_EQ(count, 100);
}

TEST(NvxBTree, CreateRefusesUnusableDefinitions) {
  TreeFiles files;
  int32_t keyLength = 16000;
  auto tree = files.NewTree(3, keyLength);
  EXPECT_EQ(tree->CreateFile(u"big.ind", TNvxBTree::ChoosePageSize(3, keyLength, 0), keyLength),
            -kNvxBTreeBadDefinition);
  EXPECT_EQ(tree->ErrorState(), kNvxBTreeBadDefinition);
  EXPECT_FALSE(tree->IsOpen());
}

TEST(NvxBTree, ReadOnlyTreesRefuseChanges) {
  TreeFiles files;
  int32_t keyLength = 12;
  {
    auto tree = files.NewTree(5, keyLength);
    ASSERT_EQ(tree->CreateFile(u"ro.ind", 4096, keyLength), 0);
    InsertShuffled(*tree, keyLength, 10, 8);
  } // the destructor closes and writes
  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->OpenFile(u"ro.ind", true, false), 0);
  EXPECT_EQ(tree->Insert(Bytes(MakeKey(keyLength, 11, 11))), kNvxBTreeFailed);
  EXPECT_EQ(tree->ErrorState(), kNvxBTreeWriteFailed);
  EXPECT_EQ(tree->Delete(Bytes(MakeKey(keyLength, 1, 1))), kNvxBTreeFailed);
  std::string key = MakeKey(keyLength, 5, 5);
  EXPECT_EQ(tree->SeekKey(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(tree->Flush(), 0);
}

TEST(NvxBTree, FailedWritesAreReportedNeverTakenForSuccess) {
  TreeFiles files;
  fstest::FaultInjectingFileSystem faulty(files.FileSystem());
  int32_t keyLength = 12;
  auto tree = files.NewTree(5, keyLength, &faulty);
  ASSERT_EQ(tree->CreateFile(u"wf.ind", 4096, keyLength), 0);
  InsertShuffled(*tree, keyLength, 50, 9);
  faulty.WriteFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 112};
  EXPECT_EQ(tree->Flush(), -kNvxBTreeWriteFailed);
  EXPECT_EQ(tree->ErrorState(), kNvxBTreeWriteFailed);
  EXPECT_EQ(tree->CloseFile(), -kNvxBTreeWriteFailed);
  EXPECT_FALSE(tree->IsOpen());
}

TEST(NvxBTree, FailedReadsAreReportedAsReadFailures) {
  TreeFiles files;
  int32_t keyLength = 12;
  {
    auto tree = files.NewTree(5, keyLength);
    ASSERT_EQ(tree->CreateFile(u"rf.ind", 256, keyLength), 0);
    InsertShuffled(*tree, keyLength, 200, 10);
  }
  fstest::FaultInjectingFileSystem faulty(files.FileSystem());
  auto reading = files.NewTree(5, keyLength, &faulty);
  TNvxBTree& tree = *reading;
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23};
  EXPECT_EQ(tree.OpenFile(u"rf.ind", false, false), -kNvxBTreeReadFailed);
  faulty.ReadFault.reset();
  ASSERT_EQ(tree.OpenFile(u"rf.ind", false, false), 0);
  ASSERT_EQ(tree.Refresh(), 0);
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23};
  std::string key = MakeKey(keyLength, 100, 100);
  EXPECT_EQ(tree.SeekKey(Bytes(key)), kNvxBTreeFailed);
  EXPECT_EQ(tree.ErrorState(), kNvxBTreeReadFailed);
  faulty.ReadFault.reset();
  EXPECT_EQ(tree.SeekKey(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(tree.ErrorState(), 0);
}

// Level 3 trees end at 32,766 pages. Pages of two entries reach that soon.
TEST(NvxBTree, AFullTreeRefusesTheKeyAndStaysWhole) {
  TreeFiles files;
  int32_t keyLength = 120;
  auto tree = files.NewTree(3, keyLength);
  ASSERT_EQ(tree->CreateFile(u"full.ind", 256, keyLength), 0);
  ASSERT_EQ(tree->MaxEntries(), 2);
  int32_t inserted = 0;
  int16_t result = kNvxBTreeOk;
  while (result == kNvxBTreeOk && inserted < 200000) {
    result = tree->Insert(Bytes(MakeKey(keyLength, inserted + 1, uint32_t(inserted + 1))));
    if (result == kNvxBTreeOk) ++inserted;
  }
  ASSERT_EQ(result, kNvxBTreeFailed);
  EXPECT_EQ(tree->ErrorState(), kNvxBTreeFull);
  EXPECT_LE(tree->GetPageCount(), TNvxBTreeFormat::kMaxPageCountNarrow);
  int32_t count, repeats;
  ASSERT_EQ(tree->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(count, inserted);
  EXPECT_EQ(repeats, 0);
  // Room comes back with deletions.
  ASSERT_EQ(tree->Delete(Bytes(MakeKey(keyLength, 1, 1))), kNvxBTreeOk);
  ASSERT_EQ(tree->Delete(Bytes(MakeKey(keyLength, 2, 2))), kNvxBTreeOk);
  EXPECT_EQ(tree->Insert(Bytes(MakeKey(keyLength, 1, 1))), kNvxBTreeOk);
}

// Above 1000 pages the rank is estimated from the key's place in the root
// page alone: it starts at 1, never falls as the key grows, and stays within
// one root subtree's share of the keys plus a quarter of them (the pages'
// fill) of the exact rank.
TEST(NvxBTree, RankIsEstimatedFromTheRootAbove1000Pages) {
  TreeFiles files;
  int32_t keyLength = 12;
  constexpr int32_t kKeys = 12000;
  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->CreateFile(u"rank.ind", 256, keyLength), 0);
  InsertShuffled(*tree, keyLength, kKeys, 11);
  ASSERT_GT(tree->GetPageCount(), 1000);
  ASSERT_EQ(tree->Flush(), 0);
  const int32_t rootCount = ReadInt16(ReadAllBytes(files.Path("rank.ind")), 256 + 4);
  ASSERT_GT(rootCount, 0);
  const int32_t slack = kKeys / (rootCount + 1) + kKeys / 4;
  EXPECT_EQ(tree->KeyRank(Bytes(MakeKey(keyLength, 1, 1))), 1);
  int32_t previous = 1;
  for (int32_t v = 1; v <= kKeys; v += 97) {
    const int32_t rank = tree->KeyRank(Bytes(MakeKey(keyLength, v, uint32_t(v)))); // exactly v
    EXPECT_GE(rank, previous) << v;
    EXPECT_LE(std::abs(rank - v), slack) << v;
    previous = rank;
  }
}

// Two trees on one file share its cached pages (as two sessions do): the
// writer fills it with random keys, kept in a model too, and the reader opens it.
struct SharedTree {
  TreeFiles files;
  int32_t keyLength = 12;
  std::set<std::string, ModelLess> model{ModelLess{keyLength}};
  std::mt19937 random;
  std::uniform_int_distribution<uint32_t> value{1, 3000};
  std::unique_ptr<TNvxBTree> writer = files.NewTree(5, keyLength);
  std::unique_ptr<TNvxBTree> reader = files.NewTree(5, keyLength);

  explicit SharedTree(uint32_t Seed) : random(Seed) {
    EXPECT_EQ(writer->CreateFile(u"shared.ind", 256, keyLength), 0);
    for (int i = 0; i < 1500; ++i) {
      const std::string key = MakeKey(keyLength, 1, value(random));
      if (model.insert(key).second) {
        EXPECT_EQ(writer->Insert(Bytes(key)), kNvxBTreeOk);
      }
    }
    EXPECT_EQ(writer->Flush(), 0);
    EXPECT_EQ(reader->OpenFile(u"shared.ind", false, false), 0);
  }
  // The writer inserts or deletes a key: at odd steps anywhere, at even ones
  // up to 4 values from the reader's key At, on the side of Direction (+1, -1).
  void ChangeNear(const std::string& At, int Step, int Direction) {
    const uint32_t here = uint32_t(Bytes(At)[4]) << 24 | uint32_t(Bytes(At)[5]) << 16 |
                          uint32_t(Bytes(At)[6]) << 8 | Bytes(At)[7];
    const uint32_t drawn = value(random);
    const std::string key = MakeKey(keyLength, 1, Step % 2 ? drawn : here + uint32_t(Direction) * (drawn % 5));
    if (model.count(key)) {
      ASSERT_EQ(writer->Delete(Bytes(key)), kNvxBTreeOk);
      model.erase(key);
    } else {
      ASSERT_EQ(writer->Insert(Bytes(key)), kNvxBTreeOk);
      model.insert(key);
    }
  }
};

// A walk in one tree follows what the other changes under it, step by step.
TEST(NvxBTree, AWalkFollowsChangesMadeThroughAnotherTree) {
  SharedTree t(12);
  std::string at(size_t(t.keyLength), '\0');
  ASSERT_EQ(t.reader->First(Bytes(at)), kNvxBTreeOk);
  for (int step = 0; step < 20000; ++step) {
    ASSERT_NO_FATAL_FAILURE(t.ChangeNear(at, step, +1));
    const auto want = t.model.upper_bound(at);
    const bool stored = t.model.count(at) > 0;
    const int16_t r = stored ? t.reader->Next(Bytes(at)) : t.reader->NextAfter(Bytes(at));
    if (want == t.model.end()) {
      ASSERT_EQ(r, kNvxBTreeNoKey) << step;
      ASSERT_EQ(t.reader->First(Bytes(at)), kNvxBTreeOk);
    } else {
      ASSERT_EQ(r, kNvxBTreeOk) << step;
      ASSERT_EQ(at, *want) << step;
    }
  }
  int32_t count, repeats;
  ASSERT_EQ(t.reader->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(size_t(count), t.model.size());
}

// The reader keeps its inner pages pinned; when the writer's unflushed
// changes are dropped, those pages no longer hold the file's bytes and the
// reader's next seeks read the file again instead of the dropped changes.
TEST(NvxBTree, PinnedInnerPagesDroppedByADiscardAreReadAgain) {
  SharedTree t(5);
  const auto seekEach = [&](const std::set<std::string, ModelLess>& keys) {
    for (const std::string& key : keys) {
      std::string found = key;
      ASSERT_EQ(t.reader->SeekKey(Bytes(found)), kNvxBTreeOk);
      ASSERT_EQ(found, key);
    }
  };
  ASSERT_GE(t.reader->GetHeight(), 3) << "inner pages below the root";
  ASSERT_NO_FATAL_FAILURE(seekEach(t.model)); // pins every inner page
  const std::set<std::string, ModelLess> flushed = t.model;
  // Enough new keys to split leaves and change the inner pages the reader holds.
  std::set<std::string, ModelLess> added{ModelLess{t.keyLength}};
  for (uint32_t v = 3001; v < 4500; v += 2) {
    const std::string key = MakeKey(t.keyLength, 2, v % 3000 + 1);
    if (t.model.insert(key).second) {
      ASSERT_EQ(t.writer->Insert(Bytes(key)), kNvxBTreeOk);
      added.insert(key);
    }
  }
  ASSERT_NO_FATAL_FAILURE(seekEach(added)); // the reader sees the shared pages
  ASSERT_EQ(t.writer->DiscardChanges(), 0);
  ASSERT_NO_FATAL_FAILURE(seekEach(flushed));
  for (const std::string& key : added) {
    std::string found = key;
    const int16_t r = t.reader->SeekKey(Bytes(found));
    EXPECT_TRUE(r == kNvxBTreeNoKey || (r == kNvxBTreeOk && found != key)) << "a dropped key was found";
  }
  int32_t count, repeats;
  ASSERT_EQ(t.reader->CountKeys(count, repeats), kNvxBTreeOk);
  EXPECT_EQ(size_t(count), flushed.size());
}

// A walk goes on from the key it handed out, however other calls between its
// steps moved the tree's search path (seeks, ranks, counts): both ways, over
// every leaf end of a tree of four levels.
TEST(NvxBTree, AWalkKeepsItsPlaceAcrossOtherCallsBetweenSteps) {
  TreeFiles files;
  int32_t keyLength = 12;
  auto tree = files.NewTree(5, keyLength);
  ASSERT_EQ(tree->CreateFile(u"walk.ind", 256, keyLength), 0);
  constexpr int32_t kKeys = 3000;
  InsertShuffled(*tree, keyLength, kKeys, 21);
  ASSERT_GE(tree->GetHeight(), 4);
  std::mt19937 random(22);
  std::uniform_int_distribution<uint32_t> value(1, kKeys);
  // Between steps: nothing, a seek, a rank or a count, at random.
  auto interfere = [&] {
    std::string other = MakeKey(keyLength, int32_t(value(random)), value(random));
    switch (random() % 4) {
      case 1: tree->SeekKey(Bytes(other)); break;
      case 2: tree->KeyRank(Bytes(other)); break;
      case 3: {
        int32_t count, repeats;
        tree->CountKeys(count, repeats);
        break;
      }
      default: break;
    }
  };
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    std::string key(size_t(keyLength), '\0');
    ASSERT_EQ(forward ? tree->First(Bytes(key)) : tree->Last(Bytes(key)), kNvxBTreeOk);
    for (int32_t i = 1; i <= kKeys; ++i) {
      const uint32_t want = forward ? uint32_t(i) : uint32_t(kKeys + 1 - i);
      ASSERT_EQ(key, MakeKey(keyLength, int32_t(want), want)) << i;
      interfere();
      const int16_t r = forward ? tree->Next(Bytes(key)) : tree->Prior(Bytes(key));
      ASSERT_EQ(r, i == kKeys ? kNvxBTreeNoKey : kNvxBTreeOk) << i;
    }
  }
}

// The backward twin of the walk above: the reader steps to smaller keys.
TEST(NvxBTree, ABackwardWalkFollowsChangesMadeThroughAnotherTree) {
  SharedTree t(13);
  std::string at(size_t(t.keyLength), '\0');
  ASSERT_EQ(t.reader->Last(Bytes(at)), kNvxBTreeOk);
  for (int step = 0; step < 20000; ++step) {
    ASSERT_NO_FATAL_FAILURE(t.ChangeNear(at, step, -1));
    const auto lower = t.model.lower_bound(at);
    const bool stored = t.model.count(at) > 0;
    const int16_t r = stored ? t.reader->Prior(Bytes(at)) : t.reader->PriorBefore(Bytes(at));
    if (lower == t.model.begin()) {
      ASSERT_EQ(r, kNvxBTreeNoKey) << step;
      ASSERT_EQ(t.reader->Last(Bytes(at)), kNvxBTreeOk);
    } else {
      ASSERT_EQ(r, kNvxBTreeOk) << step;
      ASSERT_EQ(at, *std::prev(lower)) << step;
    }
  }
}

// ---- byte-ordered keys

// A tree told to order its keys as bytes (no callback) keeps memcmp's order:
// keys from a few byte values, bytes with the high bit set ordering after
// those without, and keys longer than eight bytes with their first eight from
// two values only, so that most share them with others and differ only past
// them. Checked on a walk, duplicates, seeks of absent keys, and after reopening.
TEST(NvxBTreeByteOrder, KeysOrderAsMemcmpAtEveryLength) {
  const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  const uint8_t kPrefixBytes[] = {0x7F, 0x80};
  for (const int32_t keyLength : {1, 3, 8, 9, 40}) {
    SCOPED_TRACE(keyLength);
    TreeFiles files;
    auto tree = std::make_unique<TNvxBTree>(files.NewStorage());
    tree->SetByteOrder();
    ASSERT_EQ(tree->CreateFile(u"bytes.ind", 256, keyLength), 0);
    std::mt19937 random(static_cast<uint32_t>(keyLength));
    const auto randomKey = [&] {
      std::string key(size_t(keyLength), '\0');
      for (int32_t i = 0; i < keyLength; ++i)
        key[size_t(i)] = char(keyLength > 8 && i < 8 ? kPrefixBytes[random() % 2] : kBytes[random() % std::size(kBytes)]);
      return key;
    };
    std::set<std::string> model; // std::string compares as memcmp does
    for (int i = 0; i < 3000; ++i) {
      const std::string key = randomKey();
      ASSERT_EQ(tree->Insert(Bytes(key)), model.insert(key).second ? kNvxBTreeOk : kNvxBTreeNoKey);
    }
    const auto checkOrder = [&] {
      std::string key(size_t(keyLength), '\0');
      int16_t r = tree->First(Bytes(key));
      for (const std::string& want : model) {
        ASSERT_EQ(r, kNvxBTreeOk);
        ASSERT_EQ(key, want);
        r = tree->Next(Bytes(key));
      }
      EXPECT_EQ(r, kNvxBTreeNoKey);
      for (int probe = 0; probe < 200; ++probe) {
        const std::string k = randomKey();
        const auto lower = model.lower_bound(k);
        std::string got = k;
        const int16_t result = tree->SeekKey(Bytes(got));
        if (lower == model.end()) {
          EXPECT_EQ(result, kNvxBTreeNoKey);
        } else {
          ASSERT_EQ(result, kNvxBTreeOk);
          EXPECT_EQ(got, *lower);
        }
      }
    };
    checkOrder();
    ASSERT_EQ(tree->CloseFile(), 0);
    ASSERT_EQ(tree->OpenFile(u"bytes.ind", false, false), 0);
    checkOrder();
  }
}

// ---- keys ordered by two integers

// The general order of such keys, as an owner's comparison callback states
// it: the signed 32-bit integer at offset 4, then the one at offset 0; the
// bytes after them take no part.
bool PairCallbackLess(void*, const uint8_t* A, const uint8_t* B, uint8_t&, void*) {
  int32_t a[2], b[2];
  std::memcpy(a, A, 8);
  std::memcpy(b, B, 8);
  return a[1] != b[1] ? a[1] < b[1] : a[0] < b[0];
}

// Integers drawn mostly from a narrow range around 0 (so that keys tie on
// one or both), with the extremes of the type among them.
int32_t DrawInteger(std::mt19937& Random) {
  static constexpr int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX, 255, 256, 65536};
  if (Random() % 4 == 0) return kEdges[Random() % std::size(kEdges)];
  return static_cast<int32_t>(Random() % 64) - 32;
}

std::string PairKey(int32_t KeyLength, int32_t Minor, int32_t Major, uint8_t Rest) {
  std::string key(static_cast<size_t>(KeyLength), static_cast<char>(Rest));
  std::memcpy(key.data(), &Minor, 4);
  std::memcpy(key.data() + 4, &Major, 4);
  return key;
}

// The inline order against the callback on random keys: the comparison
// itself, and two trees fed the same keys (ties refused alike) writing the
// same file at both layouts.
TEST(NvxBTreeIntegerPairOrder, OrdersAsTheGeneralComparisonOnRandomKeys) {
  constexpr int32_t kKeyLength = 10;
  std::mt19937 random(40);
  for (int i = 0; i < 200'000; ++i) {
    const std::string a = PairKey(kKeyLength, DrawInteger(random), DrawInteger(random), uint8_t(random()));
    const std::string b = PairKey(kKeyLength, DrawInteger(random), DrawInteger(random), uint8_t(random()));
    uint8_t state = 1;
    ASSERT_EQ(NvxIntegerPairLess(Bytes(a), Bytes(b), 4, 0), PairCallbackLess(nullptr, Bytes(a), Bytes(b), state, nullptr))
        << i;
  }
  for (const int16_t level : {3, 5}) {
    SCOPED_TRACE(level);
    TreeFiles files;
    auto general = std::make_unique<TNvxBTree>(files.NewStorage());
    auto inline_ = std::make_unique<TNvxBTree>(files.NewStorage());
    for (TNvxBTree* tree : {general.get(), inline_.get()}) tree->SetLevel(level);
    general->SetCompare(nullptr, PairCallbackLess, nullptr);
    ASSERT_TRUE(inline_->SetIntegerPairOrder(4, 0));
    ASSERT_EQ(general->CreateFile(u"general.ind", 512, kKeyLength), 0);
    ASSERT_EQ(inline_->CreateFile(u"inline.ind", 512, kKeyLength), 0);
    for (int i = 0; i < 20'000; ++i) {
      const std::string key = PairKey(kKeyLength, DrawInteger(random), DrawInteger(random), uint8_t(random()));
      ASSERT_EQ(inline_->Insert(Bytes(key)), general->Insert(Bytes(key))) << i;
      if (i % 5 == 0) {
        const std::string gone = PairKey(kKeyLength, DrawInteger(random), DrawInteger(random), 0);
        ASSERT_EQ(inline_->Delete(Bytes(gone)), general->Delete(Bytes(gone))) << i;
      }
    }
    EXPECT_GE(inline_->GetHeight(), 3);
    ASSERT_EQ(general->CloseFile(), 0);
    ASSERT_EQ(inline_->CloseFile(), 0);
    EXPECT_EQ(ReadAllBytes(files.Path("inline.ind")), ReadAllBytes(files.Path("general.ind")));
  }
}

// Integers that do not lie within the key are refused, never read past it.
TEST(NvxBTreeIntegerPairOrder, IntegersOutsideTheKeyAreRefused) {
  TreeFiles files;
  int32_t keyLength = 6;
  auto shortKeys = files.NewTree(5, keyLength);
  ASSERT_EQ(shortKeys->CreateFile(u"short.ind", 512, keyLength), 0);
  EXPECT_FALSE(shortKeys->SetIntegerPairOrder(4, 0)); // open: nothing changes
  EXPECT_TRUE(shortKeys->SetIntegerPairOrder(2, 0));
  EXPECT_FALSE(shortKeys->SetIntegerPairOrder(-1, 0));
  ASSERT_EQ(shortKeys->CloseFile(), 0);

  auto tree = std::make_unique<TNvxBTree>(files.NewStorage());
  ASSERT_TRUE(tree->SetIntegerPairOrder(4, 0));
  EXPECT_EQ(tree->CreateFile(u"new.ind", 512, 7), -kNvxBTreeBadDefinition);
  EXPECT_EQ(tree->OpenFile(u"short.ind", false, false), -kNvxBTreeReadFailed);
  EXPECT_FALSE(tree->IsOpen());
  ASSERT_EQ(tree->CreateFile(u"new.ind", 512, 8), 0);
  EXPECT_EQ(tree->Insert(Bytes(PairKey(8, 1, 2, 0))), kNvxBTreeOk);
}

// ---- the model run

struct ModelCase {
  int32_t level;
  int32_t keyLength;
  int32_t pageSize;
};

class NvxBTreeModel : public testing::TestWithParam<ModelCase> {};

std::string ModelCaseName(const testing::TestParamInfo<ModelCase>& info) {
  return "Level" + std::to_string(info.param.level) + "Key" + std::to_string(info.param.keyLength) + "Page" +
         std::to_string(info.param.pageSize);
}

using Model = std::multiset<std::string, ModelLess>;

void ExpectKey(int16_t Result, const std::string& Got, Model::const_iterator Want, const Model& M,
               const char* What) {
  if (Want == M.end()) {
    EXPECT_EQ(Result, kNvxBTreeNoKey) << What;
  } else {
    ASSERT_EQ(Result, kNvxBTreeOk) << What;
    EXPECT_EQ(Got, *Want) << What;
  }
}

// Walks both ways, counts, and probes Seek / Next / Prior / rank at random keys.
void CheckAgainstModel(TNvxBTree& tree, const Model& model, int32_t keyLength, std::mt19937& random) {
  int32_t count, repeats;
  ASSERT_EQ(tree.CountKeys(count, repeats), kNvxBTreeOk);
  ASSERT_EQ(size_t(count), model.size());
  EXPECT_EQ(repeats, 0);

  std::string key(size_t(keyLength), '\0');
  int16_t r = tree.First(Bytes(key));
  for (const std::string& want : model) {
    ASSERT_EQ(r, kNvxBTreeOk);
    ASSERT_EQ(key, want);
    r = tree.Next(Bytes(key));
  }
  EXPECT_EQ(r, kNvxBTreeNoKey);
  r = tree.Last(Bytes(key));
  for (auto it = model.rbegin(); it != model.rend(); ++it) {
    ASSERT_EQ(r, kNvxBTreeOk);
    ASSERT_EQ(key, *it);
    r = tree.Prior(Bytes(key));
  }
  EXPECT_EQ(r, kNvxBTreeNoKey);

  const bool exactRank = tree.GetPageCount() <= 1000;
  std::uniform_int_distribution<uint32_t> value(0, 20001);
  for (int probe = 0; probe < 40; ++probe) {
    const std::string k = MakeKey(keyLength, probe % 3 == 0 ? 0 : 25, value(random));
    const auto lower = model.lower_bound(k);
    const auto upper = model.upper_bound(k);
    std::string got = k;
    ExpectKey(tree.SeekKey(Bytes(got)), got, lower, model, "SeekKey");
    got = k;
    ExpectKey(tree.NextAfter(Bytes(got)), got, upper, model, "NextAfter");
    got = k;
    ExpectKey(tree.PriorBefore(Bytes(got)), got, lower == model.begin() ? model.end() : std::prev(lower), model,
              "PriorBefore");
    if (lower != model.end()) {
      got = *lower;
      ExpectKey(tree.Next(Bytes(got)), got, std::next(lower), model, "Next");
      got = *lower;
      ExpectKey(tree.Prior(Bytes(got)), got, lower == model.begin() ? model.end() : std::prev(lower), model,
                "Prior");
    }
    if (exactRank) {
      EXPECT_EQ(tree.KeyRank(Bytes(k)), std::distance(model.begin(), lower) + 1);
    }
  }
}

TEST_P(NvxBTreeModel, RandomInsertsAndDeletesAgreeWithAMultiset) {
  const ModelCase c = GetParam();
  TreeFiles files;
  int32_t keyLength = c.keyLength;
  auto tree = files.NewTree(int16_t(c.level), keyLength);
  ASSERT_EQ(tree->CreateFile(u"model.ind", c.pageSize, keyLength), 0);
  Model model(ModelLess{keyLength});
  std::mt19937 random(uint32_t(c.level * 1000 + c.keyLength));
  std::uniform_int_distribution<uint32_t> value(1, 20000);
  std::uniform_int_distribution<int32_t> record(1, 40);
  std::uniform_int_distribution<int32_t> percent(0, 99);
  constexpr int kOperations = 100'000;
  int32_t peakPages = 0;
  for (int op = 1; op <= kOperations; ++op) {
    // Grow for the first 60 % of the run, then shrink.
    const bool insert = percent(random) < (op < kOperations * 6 / 10 ? 65 : 35);
    std::string key = MakeKey(keyLength, record(random), value(random));
    if (insert) {
      // The state byte tells whether the insertion met a key with the same
      // value: it must whenever one is stored (both neighbours are compared).
      std::string lowest = key;
      const int32_t minRecord = INT_MIN;
      std::memcpy(lowest.data(), &minRecord, 4);
      const auto first = model.lower_bound(lowest);
      const bool valueStored =
          first != model.end() && std::memcmp(first->data() + 4, key.data() + 4, size_t(keyLength - 4)) == 0;
      tree->SetStateByte(1);
      const int16_t result = tree->Insert(Bytes(key));
      const bool present = model.count(key) > 0;
      ASSERT_EQ(result, present ? kNvxBTreeNoKey : kNvxBTreeOk) << "insert at " << op;
      ASSERT_EQ(tree->GetStateByte(), valueStored ? 0 : 1) << "equal parts not met at " << op;
      if (!present) model.insert(key);
    } else {
      // Half the deletions hit a stored key.
      if (!model.empty() && percent(random) < 50) {
        auto it = model.lower_bound(key);
        if (it == model.end()) it = model.begin();
        key = *it;
      }
      const bool present = model.count(key) > 0;
      ASSERT_EQ(tree->Delete(Bytes(key)), present ? kNvxBTreeOk : kNvxBTreeNoKey) << "delete at " << op;
      if (present) model.erase(model.find(key));
    }
    ASSERT_EQ(tree->ErrorState(), 0) << op;
    if (op % 25'000 == 0 || op == 2'000) {
      SCOPED_TRACE(op);
      CheckAgainstModel(*tree, model, keyLength, random);
      peakPages = std::max(peakPages, tree->GetPageCount());
    }
  }
  // The file survives closing and opening.
  ASSERT_EQ(tree->CloseFile(), 0);
  ASSERT_EQ(tree->OpenFile(u"model.ind", false, false), 0);
  CheckAgainstModel(*tree, model, keyLength, random);
  EXPECT_LE(tree->GetPageCount(), peakPages); // the shrinking half only freed pages
}

// A record that moves keeps its parts under another record number. Among
// few values (many equal parts) the new key often belongs elsewhere among
// its equals: then Replace changes nothing and a delete and an insert move
// it; otherwise it writes the entry in place and the order stays whole.
TEST_P(NvxBTreeModel, MovedRecordNumbersReplaceInPlaceOnlyWhereTheOrderAllows) {
  const ModelCase c = GetParam();
  TreeFiles files;
  int32_t keyLength = c.keyLength;
  auto tree = files.NewTree(int16_t(c.level), keyLength);
  ASSERT_EQ(tree->CreateFile(u"moves.ind", c.pageSize, keyLength), 0);
  Model model(ModelLess{keyLength});
  std::mt19937 random(uint32_t(c.level * 7 + c.keyLength));
  std::uniform_int_distribution<uint32_t> value(1, 60);
  constexpr int32_t kRecords = 3000;
  std::vector<int32_t> free; // record numbers no key carries
  for (int32_t r = 1; r <= kRecords; ++r) {
    const std::string key = MakeKey(keyLength, r, value(random));
    ASSERT_EQ(tree->Insert(Bytes(key)), kNvxBTreeOk);
    model.insert(key);
    free.push_back(kRecords + r);
  }
  std::string absent = MakeKey(keyLength, 2 * kRecords + 1, 1);
  EXPECT_EQ(tree->Replace(Bytes(absent), Bytes(absent)), kNvxBTreeNoKey);

  int inPlace = 0, elsewhere = 0;
  for (int move = 1; move <= 4000; ++move) {
    auto it = model.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(random));
    const std::string from = *it;
    const size_t pick = std::uniform_int_distribution<size_t>(0, free.size() - 1)(random);
    std::string to = from;
    std::memcpy(to.data(), &free[pick], 4);
    free[pick] = RecordOf(Bytes(from));
    const int16_t replaced = tree->Replace(Bytes(from), Bytes(to));
    ASSERT_TRUE(replaced == kNvxBTreeOk || replaced == kNvxBTreeOtherPlace) << replaced << " at " << move;
    if (replaced == kNvxBTreeOk) {
      ++inPlace;
    } else {
      ++elsewhere;
      ASSERT_EQ(tree->Delete(Bytes(from)), kNvxBTreeOk) << "the old key stays when the new one goes elsewhere";
      ASSERT_EQ(tree->Insert(Bytes(to)), kNvxBTreeOk);
    }
    model.erase(model.find(from));
    model.insert(to);
    if (move % 1000 == 0) {
      SCOPED_TRACE(move);
      CheckAgainstModel(*tree, model, keyLength, random);
    }
  }
  EXPECT_GT(inPlace, 0);
  EXPECT_GT(elsewhere, 0);
  ASSERT_EQ(tree->CloseFile(), 0);
  ASSERT_EQ(tree->OpenFile(u"moves.ind", false, false), 0);
  CheckAgainstModel(*tree, model, keyLength, random);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndKeys, NvxBTreeModel,
                         testing::Values(ModelCase{5, 12, 256}, ModelCase{5, 120, 1024}, ModelCase{3, 12, 256},
                                         ModelCase{3, 120, 1024}, ModelCase{5, 12, 4096}),
                         ModelCaseName);

} // namespace
} // namespace btreetest
