// A transaction batches the keys of its indexes that check none at
// insertion (TNvxIndexFile::StartBatch), more of them once it passes the
// cache budget: the batched index answers walks, searches, key counts and
// deletions as an index that took every key at once, inside the transaction
// and after it; a rollback leaves it as it was; a batch that cannot go into
// its tree fails the operation that applied it and loses no key.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "storage/NvxRelationKeyRules.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_index_batch_test {

using namespace tabletest;

constexpr int16_t kNr = 1, kOrt = 2, kName = 3;
constexpr int32_t kBudgetKB = 256;
constexpr int32_t kRows = 6000;

// Places repeat (equal parts) and come in no order.
std::string OrtOf(int32_t i) { return "Ort " + std::to_string((i * 7919) % 613); }
std::string NameOf(int32_t i) { return "Name " + std::to_string((i * 104729) % 9973); }

class TableIndexBatchTest : public TableTest {
protected:
  TableIndexBatchTest() : disk_(os_) {
    os_.SetRoot(dir.Path().string());
    S().Services().SetDatabaseFileSystem(&disk_);
    S().Services().SetDirectoryFileSystem(&disk_);
    std::iota(order_.begin(), order_.end(), 1);
    std::shuffle(order_.begin(), order_.end(), std::mt19937(4711));
  }
  ~TableIndexBatchTest() override { EndSession(); }

  TNvxTable& NewTable(const std::string& name) {
    TNvxTable& t = S().CreateTable(name, 5, {{"Nr", ctLongInt}, {"Ort", ctString, 30}, {"Name", ctString, 20}});
    EXPECT_TRUE(t.CreateIndex("NachNr", "Nr", {}, 0, true).Ok()) << S().Services().GetErrorText();
    EXPECT_TRUE(t.CreateIndex("NachOrt", "Ort, Name", {}, 0, false).Ok()) << S().Services().GetErrorText();
    return t;
  }
  static TNvxResult Append(TNvxTable& t, int32_t i) {
    Bytes r = NewRecord(t);
    if (const TNvxResult init = t.InitNewRecord(r.data()); init.Failed()) return init;
    t.SetIntegerField(r.data(), kNr, false, i);
    t.SetStringField(r.data(), kOrt, false, OrtOf(i));
    t.SetStringField(r.data(), kName, false, NameOf(i));
    return t.AppendRecord(r.data(), {}).Status();
  }
  // Rows First to Last of the shuffled order.
  void AppendRows(TNvxTable& t, int32_t First, int32_t Last) {
    for (int32_t n = First; n <= Last; ++n)
      ASSERT_EQ(Append(t, order_[size_t(n - 1)]), TNvxResult::Success()) << t.Services().GetErrorText();
  }
  static uint8_t OrtSlot(TNvxTable& t) { return static_cast<uint8_t>(t.IndexSlotByName("NachOrt")); }
  static TNvxIndexFile& OrtIndex(TNvxTable& t) { return *t.GetIndex(OrtSlot(t)); }

  // The Nr of the records in the order of NachOrt, walked forward and back.
  static std::vector<int32_t> Walk(TNvxTable& t, bool Forward = true) {
    std::vector<uint8_t> key(static_cast<size_t>(OrtIndex(t).KeyLength()));
    Bytes r = NewRecord(t);
    std::vector<int32_t> nrs;
    const uint8_t slot = OrtSlot(t);
    for (TNvxKeyResult step = Forward ? t.IndexFirst(slot, key.data()) : t.IndexLast(slot, key.data());
         step.IsFound(); step = Forward ? t.IndexNext(slot, key.data()) : t.IndexPrior(slot, key.data())) {
      EXPECT_EQ(t.ReadRecord(NvxKeyRecordNo(key.data()), r.data()), TNvxResult::Success());
      int32_t nr = 0;
      (void)t.GetIntegerField(r.data(), kNr, nr);
      nrs.push_back(nr);
    }
    if (!Forward) std::reverse(nrs.begin(), nrs.end());
    return nrs;
  }
  // The Nr of the first record whose Ort and Name are those of row I.
  static int32_t Search(TNvxTable& t, int32_t I) {
    TNvxIndexFile& index = OrtIndex(t);
    Bytes r = NewRecord(t);
    (void)t.InitNewRecord(r.data());
    t.SetStringField(r.data(), kOrt, false, OrtOf(I));
    t.SetStringField(r.data(), kName, false, NameOf(I));
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()));
    if (t.BuildIndexKey(index, r.data(), key.data(), 0).Failed() || index.FindNearest(key.data()) != 0) return -1;
    EXPECT_EQ(t.ReadRecord(NvxKeyRecordNo(key.data()), r.data()), TNvxResult::Success());
    int32_t nr = 0;
    (void)t.GetIntegerField(r.data(), kNr, nr);
    return nr;
  }
  static void SetBudget(int32_t KB) {
    TNvxPageManager& cache = *GetPageManager();
    const auto now = static_cast<int32_t>(cache.CacheLimit() / 1024);
    if (KB < now) cache.DecCacheLimit(now - KB);
    else cache.IncCacheLimit(KB - now);
  }
  static TNvxResult EndTransaction(TNvxTable& t, bool Commit) {
    t.Services().SetTransactionState(TNvxTransactionState::Idle);
    return Commit ? t.CommitTransaction() : t.RollbackTransaction();
  }

  ThvOSFileSystem os_;
  fstest::FaultInjectingFileSystem disk_;
  std::vector<int32_t> order_ = std::vector<int32_t>(kRows);
};

// The reference: the same rows appended and deleted without a transaction
// in a cache that holds them all.
TEST_F(TableIndexBatchTest, ABatchedIndexAnswersAsOneThatTookEveryKeyAtOnce) {
  constexpr int32_t kAdded = 200;
  const std::vector<int32_t> deletions{kRows + kAdded, 5, 4000, 1};
  TNvxTable& reference = NewTable("Ref.dat");
  AppendRows(reference, 1, kRows);
  for (int32_t n = 1; n <= kAdded; ++n) ASSERT_EQ(Append(reference, kRows + n), TNvxResult::Success());
  for (const int32_t n : deletions) ASSERT_EQ(reference.DeleteRecord(nullptr, n), TNvxResult::Success());
  ASSERT_EQ(reference.Flush(false), TNvxResult::Success());
  const std::vector<int32_t> expected = Walk(reference);
  ASSERT_EQ(expected.size(), size_t(kRows + kAdded - 4));

  SetBudget(kBudgetKB);
  TNvxTable& t = NewTable("Last.dat");
  const int64_t budget = GetPageManager()->CacheLimit();
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows / 2);
  ASSERT_GT(t.SpillCount(), 0);
  ASSERT_TRUE(OrtIndex(t).IsBatching());
  EXPECT_FALSE(t.GetIndex(static_cast<uint8_t>(t.IndexSlotByName("NachNr")))->IsBatching()) << "unique";
  EXPECT_LT(GetPageManager()->CacheLimit(), budget) << "the batch's memory counts as cache";
  ASSERT_GT(OrtIndex(t).BatchedKeys(), 0);
  // A read between insertions meets every key so far.
  EXPECT_EQ(Walk(t).size(), size_t(kRows / 2));
  EXPECT_EQ(OrtIndex(t).BatchedKeys(), 0);
  AppendRows(t, kRows / 2 + 1, kRows);
  ASSERT_GT(OrtIndex(t).BatchedKeys(), 0);
  EXPECT_EQ(OrtIndex(t).GetKeyCount(), kRows);
  for (int32_t n = 1; n <= kAdded; ++n) ASSERT_EQ(Append(t, kRows + n), TNvxResult::Success());
  ASSERT_GT(OrtIndex(t).BatchedKeys(), 0);
  // Deletions move the last record into the gap: keys in the batch and in the tree change.
  for (const int32_t n : deletions)
    ASSERT_EQ(t.DeleteRecord(nullptr, n), TNvxResult::Success()) << t.Services().GetErrorText();
  for (const int32_t row : {2, 17, 2999, kRows / 2, kRows + kAdded - 1})
    EXPECT_EQ(Search(t, row), Search(reference, row)) << "row " << row;
  EXPECT_EQ(OrtIndex(t).GetDistinctFlag(), OrtIndex(reference).GetDistinctFlag());
  EXPECT_EQ(Walk(t), expected);
  EXPECT_EQ(Walk(t, false), expected);
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  EXPECT_FALSE(OrtIndex(t).IsBatching()) << "the commit ends the batching";
  EXPECT_EQ(GetPageManager()->CacheLimit(), budget);
  EXPECT_EQ(OrtIndex(t).GetKeyCount(), kRows + kAdded - 4);
  EXPECT_EQ(Walk(t), expected);
  ExpectSound(S(), t);
}

// A transaction batches from its first append, before any spill, with up to
// a sixteenth of the budget, at most 4 MB (the keys' order is for the
// processor's caches then), taken as the keys come; outside a transaction no
// key waits.
TEST_F(TableIndexBatchTest, ATransactionBatchesBeforeItsFirstSpill) {
  constexpr int32_t kLargeBudgetKB = 64 * 1024;
  SetBudget(kLargeBudgetKB);
  const int64_t budget = GetPageManager()->CacheLimit();
  TNvxTable& reference = NewTable("Ref.dat");
  AppendRows(reference, 1, 500);
  EXPECT_FALSE(OrtIndex(reference).IsBatching()) << "no transaction";

  TNvxTable& t = NewTable("Last.dat");
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, 500);
  EXPECT_EQ(t.SpillCount(), 0);
  ASSERT_TRUE(OrtIndex(t).IsBatching());
  EXPECT_FALSE(t.GetIndex(static_cast<uint8_t>(t.IndexSlotByName("NachNr")))->IsBatching()) << "unique";
  EXPECT_GT(OrtIndex(t).BatchedKeys(), 0);
  EXPECT_LT(GetPageManager()->CacheLimit(), budget) << "the batch's keys count against the budget";
  EXPECT_GT(GetPageManager()->CacheLimit(), budget - (int64_t{1} << 20)) << "500 keys take far less than 4 MB";
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  EXPECT_FALSE(OrtIndex(t).IsBatching());
  EXPECT_EQ(GetPageManager()->CacheLimit(), budget);
  EXPECT_EQ(OrtIndex(t).GetKeyCount(), 500);
  EXPECT_EQ(Walk(t), Walk(reference));
  ExpectSound(S(), t);
}

// A small transaction costs the cache nothing: its first append keeps the
// clean pages that other work left cached (a budget taken for keys that
// never come would push them out, to be read again).
TEST_F(TableIndexBatchTest, AOneRowTransactionKeepsTheCachedPages) {
  constexpr int32_t kBudgetKB = 512;
  SetBudget(kBudgetKB);
  TNvxPageManager& cache = *GetPageManager();
  TNvxTable& read = NewTable("Gelesen.dat");
  AppendRows(read, 1, kRows);
  ASSERT_EQ(read.Flush(false), TNvxResult::Success());
  TNvxTable& t = NewTable("Klein.dat");
  AppendRows(t, 1, 1);
  ASSERT_EQ(t.Flush(false), TNvxResult::Success());
  (void)Walk(read); // the cache full of clean pages
  const int64_t cached = cache.CacheSize();
  ASSERT_GE(cached, int64_t{kBudgetKB} * 1024 * 7 / 8);

  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 2, 2);
  EXPECT_GE(cache.CacheSize(), cached - int64_t{16} * 1024) << "clean pages pushed out by one appended row";
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  EXPECT_EQ(cache.CacheLimit(), int64_t{kBudgetKB} * 1024);
}

// However many indexes batch, their batches share one quarter of the budget:
// the cache keeps the rest and the transaction goes on spilling.
TEST_F(TableIndexBatchTest, ManyBatchingIndexesShareOneQuarterOfTheBudget) {
  SetBudget(kBudgetKB);
  TNvxTable& t = NewTable("Viele.dat");
  for (const auto& [name, parts] : {std::pair{"NachName", "Name"}, {"NachNameOrt", "Name, Ort"},
                                     {"NachOrtNr", "Ort, Nr"}, {"NachNameNr", "Name, Nr"}})
    ASSERT_TRUE(t.CreateIndex(name, parts, {}, 0, false).Ok()) << S().Services().GetErrorText();
  const int64_t budget = GetPageManager()->CacheLimit();
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows / 2);
  ASSERT_TRUE(OrtIndex(t).IsBatching());
  const int64_t spills = t.SpillCount();
  EXPECT_GE(GetPageManager()->CacheLimit(), budget - budget / 4 - 5 * 1024) << "five batches, one share";
  AppendRows(t, kRows / 2 + 1, kRows);
  EXPECT_GT(t.SpillCount(), spills) << "the transaction still spills";
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  EXPECT_EQ(GetPageManager()->CacheLimit(), budget);
  ExpectSound(S(), t);
}

TEST_F(TableIndexBatchTest, ARollbackDropsTheBatchAndLeavesTheIndexAsItWas) {
  SetBudget(kBudgetKB);
  TNvxTable& t = NewTable("Last.dat");
  AppendRows(t, 1, 500);
  ASSERT_EQ(t.Flush(false), TNvxResult::Success());
  const std::vector<int32_t> before = Walk(t);

  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 501, kRows);
  ASSERT_GT(OrtIndex(t).BatchedKeys(), 0);
  ASSERT_EQ(t.DeleteRecord(nullptr, 3), TNvxResult::Success()) << t.Services().GetErrorText();
  ASSERT_EQ(Append(t, kRows + 1), TNvxResult::Success()) << t.Services().GetErrorText();
  ASSERT_EQ(EndTransaction(t, false), TNvxResult::Success()) << t.Services().GetErrorText();

  EXPECT_EQ(t.GetRecordCount(), 500);
  EXPECT_FALSE(OrtIndex(t).IsBatching());
  EXPECT_EQ(GetPageManager()->CacheLimit(), kBudgetKB * 1024);
  EXPECT_EQ(OrtIndex(t).GetKeyCount(), 500);
  EXPECT_EQ(Walk(t), before);
  ExpectSound(S(), t);
}

// The batch is in no file: the journal undoes the records, and the opener
// rebuilds the index from them.
TEST_F(TableIndexBatchTest, ATableClosedInTheTransactionOpensAsItWasBefore) {
  SetBudget(kBudgetKB);
  {
    TNvxTable& t = NewTable("Last.dat");
    AppendRows(t, 1, 500);
    ASSERT_EQ(t.Flush(false), TNvxResult::Success());
    t.Services().SetTransactionState(TNvxTransactionState::Running);
    AppendRows(t, 501, kRows);
    ASSERT_GT(OrtIndex(t).BatchedKeys(), 0);
    EndSession();
  }
  TNvxTable& reference = NewTable("Ref.dat");
  AppendRows(reference, 1, 500);
  TNvxTable& t = S().NewTable("Last.dat");
  S().Open(t);
  EXPECT_EQ(t.GetRecordCount(), 500);
  EXPECT_EQ(OrtIndex(t).GetKeyCount(), 500);
  EXPECT_EQ(Walk(t), Walk(reference));
  ExpectSound(S(), t);
}

TEST_F(TableIndexBatchTest, ABatchThatCannotGoInFailsItsCallerAndKeepsItsKeys) {
  SetBudget(kBudgetKB);
  TNvxTable& t = NewTable("Last.dat");
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows);
  const int32_t batched = OrtIndex(t).BatchedKeys();
  ASSERT_GT(batched, 0);

  // The leaves the batch goes to are on the disk only: their reads fail.
  disk_.Inject({fstest::FsCall::Read, 0, -1});
  std::vector<uint8_t> key(static_cast<size_t>(OrtIndex(t).KeyLength()));
  const TNvxKeyResult first = t.IndexFirst(OrtSlot(t), key.data());
  disk_.ClearFaults();
  EXPECT_FALSE(first.IsFound());
  EXPECT_TRUE(first.Failed());
  EXPECT_NE(t.Services().ErrorCode(), 0);
  EXPECT_GT(OrtIndex(t).BatchedKeys(), 0) << "the keys that did not go in wait";
  EXPECT_LE(OrtIndex(t).BatchedKeys(), batched);

  // With the disk back, nothing is missing.
  EXPECT_EQ(Walk(t).size(), size_t(kRows));
  EXPECT_EQ(OrtIndex(t).GetKeyCount(), kRows);
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  ExpectSound(S(), t);
}

// While batched keys cannot go in, the index is not corrupt, its keys wait:
// the check fails with error 90 instead of a "corrupt" row, and the index
// answers no key count.
TEST_F(TableIndexBatchTest, TheCheckOfAnIndexWhoseBatchCannotGoInFailsRatherThanCallItCorrupt) {
  SetBudget(kBudgetKB);
  TNvxTable& report = S().ReportTable();
  TNvxTable& t = NewTable("Last.dat");
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows);
  // The index on the disk alone, and new keys in the batch that go all over
  // the tree: its leaves cannot be read.
  ASSERT_EQ(OrtIndex(t).Refresh(), 0);
  OrtIndex(t).StartBatch(size_t{64} << 10);
  for (int32_t n = 1; n <= 20; ++n) ASSERT_EQ(Append(t, kRows + n), TNvxResult::Success());
  ASSERT_EQ(OrtIndex(t).BatchedKeys(), 20);

  disk_.Inject({fstest::FsCall::Read, 0, -1});
  const TNvxResult checked = t.VerifyIndexes(report);
  const int32_t counted = OrtIndex(t).GetKeyCount();
  disk_.ClearFaults();
  EXPECT_EQ(checked.ErrorNumber(), NvxErr::ErrorWritingIndex);
  EXPECT_LT(counted, 0);
  Bytes row = NewRecord(report);
  for (int32_t n = 1; n <= report.GetRecordCount(); ++n) {
    ASSERT_EQ(report.ReadRecord(n, row.data()), TNvxResult::Success());
    std::string message;
    (void)report.GetStringField(row.data(), 5, message);
    std::string object;
    (void)report.GetStringField(row.data(), 3, object);
    EXPECT_NE(message, "Index ist corrupt") << object;
  }

  EXPECT_EQ(Walk(t).size(), size_t(kRows + 20));
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  ExpectSound(S(), t);
}

// The failure names the index whose batch cannot go in, not one checked after it.
TEST_F(TableIndexBatchTest, TheChecksFailureNamesTheIndexWhoseBatchCannotGoIn) {
  SetBudget(kBudgetKB);
  TNvxTable& report = S().ReportTable();
  TNvxTable& t = NewTable("Last.dat");
  ASSERT_TRUE(t.CreateIndex("NachName", "Name", {}, 0, false).Ok()) << S().Services().GetErrorText();
  ASSERT_LT(OrtSlot(t), t.IndexSlotByName("NachName"));
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows);
  ASSERT_EQ(OrtIndex(t).Refresh(), 0);
  OrtIndex(t).StartBatch(size_t{64} << 10);
  for (int32_t n = 1; n <= 20; ++n) ASSERT_EQ(Append(t, kRows + n), TNvxResult::Success());

  disk_.Inject({fstest::FsCall::Read, 0, -1});
  const TNvxResult checked = t.VerifyIndexes(report);
  const std::string text = t.Services().ErrorArg(); // the name the message goes with
  disk_.ClearFaults();
  EXPECT_EQ(checked.ErrorNumber(), NvxErr::ErrorWritingIndex);
  EXPECT_NE(text.find("NachOrt"), std::string::npos) << text;
  EXPECT_EQ(text.find("NachName"), std::string::npos) << text;
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  ExpectSound(S(), t);
}

// Another database's share of the budget that came before the batch and
// goes while it batches (the batch's share is more than this one's budget)
// leaves the budget as it would be without the batch.
TEST_F(TableIndexBatchTest, TheBudgetChangedWhileBatchingIsWhatItWouldBeWithout) {
  constexpr int32_t kOwnKB = 64, kOtherKB = 448;
  SetBudget(kOwnKB);
  TNvxPageManager& cache = *GetPageManager();
  cache.IncCacheLimit(kOtherKB);
  TNvxTable& t = NewTable("Last.dat");
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows);
  ASSERT_TRUE(OrtIndex(t).IsBatching());
  cache.DecCacheLimit(kOtherKB);
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  EXPECT_EQ(cache.CacheLimit(), kOwnKB * 1024);
  ExpectSound(S(), t);
}

// A walk under its own lock steps the tree directly (IndexStepHeld): a batch
// that cannot go in fails the step with error 90, and the walk never goes on
// through a tree that misses the batched keys.
TEST_F(TableIndexBatchTest, AHeldStepFailsWhileTheBatchCannotGoIn) {
  SetBudget(kBudgetKB);
  TNvxTable& t = NewTable("Last.dat");
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows);
  const uint8_t slot = OrtSlot(t);
  // The index on the disk alone, then its first leaf in the cache, and new
  // keys in the batch that go all over the tree.
  ASSERT_EQ(OrtIndex(t).Refresh(), 0);
  std::vector<uint8_t> key(static_cast<size_t>(OrtIndex(t).KeyLength()));
  ASSERT_TRUE(t.IndexFirst(slot, key.data()).IsFound());
  OrtIndex(t).StartBatch(size_t{64} << 10);
  for (int32_t n = 1; n <= 20; ++n) ASSERT_EQ(Append(t, kRows + n), TNvxResult::Success());
  ASSERT_EQ(OrtIndex(t).BatchedKeys(), 20);

  {
    const TNvxRelationLock walk(t, TNvxRelationLock::TKind::Read);
    disk_.Inject({fstest::FsCall::Read, 0, -1});
    const TNvxKeyResult step = t.IndexStepHeld(slot, key.data(), true, walk);
    disk_.ClearFaults();
    EXPECT_TRUE(step.Failed()) << "a step through a tree without the batched keys";
    EXPECT_EQ(t.Services().ErrorCode(), -NvxErr::ErrorWritingIndex);
  }
  EXPECT_EQ(Walk(t).size(), size_t(kRows + 20));
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  ExpectSound(S(), t);
}

// Renaming closes the index: batched keys that cannot go in keep it open
// under its name, and none is lost.
TEST_F(TableIndexBatchTest, ARenameWhoseBatchCannotGoInKeepsTheIndexAndItsKeys) {
  SetBudget(kBudgetKB);
  TNvxTable& t = NewTable("Last.dat");
  t.Services().SetTransactionState(TNvxTransactionState::Running);
  AppendRows(t, 1, kRows);
  ASSERT_GT(OrtIndex(t).BatchedKeys(), 0);
  const uint8_t slot = OrtSlot(t);

  disk_.Inject({fstest::FsCall::Read, 0, -1});
  const TNvxResult renamed = t.RenameIndex(slot, "NachOrt2");
  disk_.ClearFaults();
  EXPECT_TRUE(renamed.Failed());
  EXPECT_EQ(t.IndexSlotByName("NachOrt"), slot);
  EXPECT_TRUE(OrtIndex(t).IsOpen());

  EXPECT_EQ(OrtIndex(t).GetKeyCount(), kRows);
  EXPECT_EQ(Walk(t).size(), size_t(kRows));
  ASSERT_EQ(EndTransaction(t, true), TNvxResult::Success()) << t.Services().GetErrorText();
  ExpectSound(S(), t);
}

} // namespace table_index_batch_test
} // namespace
