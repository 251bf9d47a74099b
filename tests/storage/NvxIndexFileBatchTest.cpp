// An index file's batch that cannot go into its tree (a leaf that cannot be
// read, memory that runs out) loses no key and hides none: the close keeps
// the index open, a walk past the index file's wrappers fails rather than
// meet the tree without the keys, and the keys go in once the fault is gone.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "storage/NvxIndexFile.h"
#include "tests/foundation/FaultInjectingFileSystem.h"
#include "tests/storage/BTreeTestSupport.h"

namespace index_file_batch_test {
namespace {

using btreetest::Bytes;
using btreetest::MakeKey;

constexpr uint8_t kFloat = 3;
constexpr int32_t kKeyLength = 12;
constexpr int32_t kStored = 4000, kBatched = 60;
constexpr int16_t kErrorWritingIndex = 90;

// An index of 4000 keys on the disk, nothing of it cached, that batches 60
// more keys, all above the stored ones: they go to the rightmost leaves,
// which only the disk holds.
class IndexFileBatch : public ::testing::Test {
protected:
  IndexFileBatch() : disk_(files_.FileSystem()) {
    index_ = std::make_unique<TNvxIndexFile>(files_.NewStorage(&disk_));
    index_->SetName(u"ByValue");
    index_->SetFileName(u"T!ByValue.ind");
    index_->SetCallbacks([](bool) -> int16_t { return 0; }, [](bool) {},
                         [this](int16_t Number, std::u16string_view) { errors_.push_back(Number); });
    index_->SetCompare(&Compare, this);
    TNvxIndexDesc desc{};
    NvxSetIndexDescPart(desc, 1, {1, 8, kFloat});
    EXPECT_EQ(index_->SetDescription(desc), 0);
    EXPECT_EQ(index_->CreateFile(256), 0);
    for (int32_t r = 1; r <= kStored; ++r) EXPECT_EQ(index_->InsertKey(Key(r)), 0);
    EXPECT_EQ(index_->Flush(), 0);
    EXPECT_EQ(index_->Refresh(), 0);
    index_->StartBatch(size_t{1} << 20);
    for (int32_t r = kStored + 1; r <= kStored + kBatched; ++r) EXPECT_EQ(index_->InsertKey(Key(r)), 0);
    EXPECT_EQ(index_->BatchedKeys(), kBatched);
  }

  static std::string KeyOf(int32_t RecordNo) { return MakeKey(kKeyLength, RecordNo, uint32_t(RecordNo) * 16); }
  const uint8_t* Key(int32_t RecordNo) {
    keys_.push_back(KeyOf(RecordNo));
    return Bytes(keys_.back());
  }
  static bool Compare(void* Data, const uint8_t* A, const uint8_t* B, uint8_t& State, void*) {
    if (static_cast<IndexFileBatch*>(Data)->outOfMemory_) throw std::bad_alloc();
    return btreetest::KeyLess(kKeyLength, A, B, State);
  }
  void FailReads() { disk_.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23}; }
  void HealDisk() { disk_.ReadFault.reset(); }
  // The record numbers in the index's order.
  std::vector<int32_t> Walk() {
    std::vector<int32_t> records;
    std::string key(kKeyLength, '\0');
    for (int16_t step = index_->First(Bytes(key)); step == 0; step = index_->Next(Bytes(key)))
      records.push_back(btreetest::RecordOf(Bytes(key)));
    return records;
  }
  static std::vector<int32_t> AllRecords() {
    std::vector<int32_t> records;
    for (int32_t r = 1; r <= kStored + kBatched; ++r) records.push_back(r);
    return records;
  }

  btreetest::TreeFiles files_;
  fstest::FaultInjectingFileSystem disk_;
  std::unique_ptr<TNvxIndexFile> index_;
  std::vector<int16_t> errors_;
  std::vector<std::string> keys_;
  bool outOfMemory_ = false;
};

TEST_F(IndexFileBatch, ACloseWhoseBatchCannotGoInKeepsTheIndexOpenWithItsKeys) {
  FailReads();
  EXPECT_LT(index_->CloseFile(), 0);
  EXPECT_TRUE(index_->IsOpen());
  EXPECT_GT(index_->BatchedKeys(), 0);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.front(), kErrorWritingIndex);

  HealDisk();
  ASSERT_EQ(index_->CloseFile(), 0);
  ASSERT_EQ(index_->OpenFile(), 0);
  EXPECT_EQ(index_->GetKeyCount(), kStored + kBatched);
  EXPECT_EQ(Walk(), AllRecords());
}

// The tree's own walks (the held steps of a walk under its lock) meet every
// key or fail: the caller learns of the failure as error 90.
TEST_F(IndexFileBatch, TheTreeRefusesWalksWhileItsBatchCannotGoIn) {
  std::string first(kKeyLength, '\0');
  ASSERT_EQ(index_->StoredTree().First(Bytes(first)), kNvxBTreeOk); // the left edge in the cache
  FailReads();
  TNvxBTree& tree = index_->Tree();
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.back(), kErrorWritingIndex);
  std::string key(kKeyLength, '\0');
  EXPECT_EQ(tree.First(Bytes(key)), kNvxBTreeFailed) << "a walk without the batched keys";
  EXPECT_EQ(tree.Next(Bytes(first)), kNvxBTreeFailed);
  EXPECT_EQ(tree.KeyRank(Bytes(first)), 0);
  EXPECT_GT(index_->BatchedKeys(), 0);

  HealDisk();
  EXPECT_EQ(index_->Tree().First(Bytes(key)), kNvxBTreeOk);
  EXPECT_EQ(index_->BatchedKeys(), 0);
  EXPECT_EQ(index_->GetKeyCount(), kStored + kBatched);
  EXPECT_EQ(Walk(), AllRecords());
}

// The close paths are noexcept: an apply that runs out of memory fails as
// a failed read does, its keys kept.
TEST_F(IndexFileBatch, AnApplyOutOfMemoryFailsAndKeepsItsKeys) {
  outOfMemory_ = true;
  EXPECT_LT(index_->ApplyBatch(), 0);
  EXPECT_EQ(index_->BatchedKeys(), kBatched);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.back(), kErrorWritingIndex);
  EXPECT_LT(index_->CloseFile(), 0);
  EXPECT_TRUE(index_->IsOpen());

  outOfMemory_ = false;
  EXPECT_EQ(index_->GetKeyCount(), kStored + kBatched);
  EXPECT_EQ(Walk(), AllRecords());
}

// A batch started again grows (a transaction's spill enlarges the batch it
// began before): its keys stay, its larger size counts against the budget,
// and a smaller size changes nothing.
TEST_F(IndexFileBatch, ABatchStartedAgainGrowsAndKeepsItsKeys) {
  // The fixture's batch began without a budget: it holds none of it.
  constexpr int32_t kBudgetKB = 16 * 1024;
  TNvxPageManager& cache = *index_->StoredTree().Storage().Manager();
  ASSERT_EQ(cache.CacheLimit(), 0);
  cache.IncCacheLimit(kBudgetKB);
  const int64_t limit = cache.CacheLimit();
  index_->StartBatch(size_t{3} << 20);
  EXPECT_EQ(cache.CacheLimit(), limit - (int64_t{3} << 20));
  index_->StartBatch(size_t{1} << 20);
  EXPECT_EQ(cache.CacheLimit(), limit - (int64_t{3} << 20)) << "never shrinks";
  EXPECT_EQ(index_->BatchedKeys(), kBatched);
  EXPECT_EQ(index_->Flush(), 0);
  EXPECT_FALSE(index_->IsBatching());
  EXPECT_EQ(cache.CacheLimit(), limit) << "the batch's budget given back";
  cache.DecCacheLimit(kBudgetKB);
  EXPECT_EQ(Walk(), AllRecords());
}

TEST_F(IndexFileBatch, AnIndexDestroyedOutOfMemoryEndsNoProcess) {
  outOfMemory_ = true;
  index_.reset();
  SUCCEED();
}

} // namespace
} // namespace index_file_batch_test
