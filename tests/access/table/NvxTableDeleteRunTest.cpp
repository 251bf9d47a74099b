// Runs of deletions: inside a transaction a run leaves the index changes of
// its deletions pending and makes them at its end in key order. Whatever the
// order of the deletions (records moved into gaps, moved again, deleted after
// a move), the indexes name every record once with its own key when the run
// ends, when an index is asked for meanwhile, and after a rollback.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <set>
#include <tuple>

#include "access/table/NvxPendingKeys.h"
#include "foundation/hvMemory.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_delete_run_test {

using namespace tabletest;

// ---- the pending changes alone

std::vector<uint8_t> Key(int32_t RecordNo, uint8_t Part) {
  std::vector<uint8_t> key(6, Part);
  ThvMemory::WriteInteger(key.data(), 0, RecordNo);
  return key;
}

std::string Described(const TNvxPendingKeys::TChanges& Changes) {
  std::string text;
  for (const auto& group : Changes.Groups)
    for (size_t i = 0; i < group.size(); ++i) {
      const auto c = group[i];
      const std::span<const uint8_t> key = Changes.Key(c);
      text += std::to_string(c.Slot) + ":" + std::to_string(ThvMemory::ReadInteger(key.data(), 0)) + "/" +
              std::to_string(key[4]) + "->" + std::to_string(c.NewRecordNo) + " ";
    }
  return text;
}

TEST(PendingKeysTest, ARecordMovedTwiceKeepsOneChangeAndADeletedOneGoesFromWhereItLies) {
  TNvxPendingKeys pending;
  pending.Move(1, Key(200, 7), 198); // the last record into gap 198
  pending.Move(1, Key(198, 7), 10);  // and on into gap 10
  pending.Move(1, Key(150, 9), 20);
  pending.Remove(1, Key(20, 9));     // the record moved into 20 goes
  pending.Remove(1, Key(5, 3));
  EXPECT_EQ(Described(pending.Take()), "1:150/9->0 1:5/3->0 1:200/7->10 ");
  EXPECT_TRUE(pending.Empty());
}

TEST(PendingKeysTest, TakeGivesRemovalsFirstThenEachSlotInTheOrderTheChangesCame) {
  TNvxPendingKeys pending;
  pending.Move(2, Key(90, 1), 4);
  pending.Move(1, Key(80, 5), 3);
  pending.Remove(2, Key(7, 9));
  pending.Move(1, Key(70, 2), 2);
  pending.Remove(1, Key(8, 4));
  pending.Remove(1, Key(6, 4));
  EXPECT_EQ(Described(pending.Take()), "1:8/4->0 1:6/4->0 2:7/9->0 1:80/5->3 1:70/2->2 2:90/1->4 ");
}

TEST(PendingKeysTest, ThePlacesOfTheMovesAreForgottenWithTheChanges) {
  TNvxPendingKeys pending;
  pending.Move(1, Key(50, 1), 3);
  (void)pending.Take();
  pending.Remove(1, Key(3, 1)); // a new run: record 3's entry is in the index now
  EXPECT_EQ(Described(pending.Take()), "1:3/1->0 ");
}

TEST(PendingKeysTest, ManyDeletionsInAnyOrderLeaveOneChangePerEntryAsTheIndexHoldsIt) {
  // Deletions as a table makes them (the deleted record's key, then the last
  // record's, each under its number now) at random places, and from the
  // highest place down: more record numbers and changes than one block of
  // the pending changes or of their index by record number holds.
  for (const bool descending : {false, true}) {
    constexpr int32_t kRecords = 9000;
    std::mt19937 random(descending ? 3 : 4);
    std::vector<int32_t> at(kRecords); // place - 1 -> the record's first number, which its entries hold
    std::iota(at.begin(), at.end(), 1);
    const auto key = [](int32_t RecordNo, int32_t First, uint8_t Slot) {
      std::vector<uint8_t> k(9);
      ThvMemory::WriteInteger(k.data(), 0, RecordNo);
      ThvMemory::WriteInteger(k.data(), 4, First);
      k[8] = Slot;
      return k;
    };
    TNvxPendingKeys pending;
    std::vector<int32_t> deleted;
    for (int32_t place = kRecords; static_cast<int32_t>(at.size()) > kRecords / 4;) {
      const auto count = static_cast<int32_t>(at.size());
      place = descending ? std::min(place, count) - static_cast<int32_t>(random() % 3)
                         : 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(count));
      place = std::max(place, 1);
      for (const uint8_t slot : {uint8_t{4}, uint8_t{1}}) {
        pending.Remove(slot, key(place, at[static_cast<size_t>(place - 1)], slot));
        if (place < count) pending.Move(slot, key(count, at.back(), slot), place);
      }
      deleted.push_back(at[static_cast<size_t>(place - 1)]);
      at[static_cast<size_t>(place - 1)] = at.back();
      at.pop_back();
    }
    // Expected: each deleted record's entries go from under its first number;
    // each record elsewhere now has its entries renamed.
    std::multiset<std::tuple<bool, uint8_t, int32_t, int32_t>> expected, met; // (move, slot, first, new number)
    for (const uint8_t slot : {uint8_t{1}, uint8_t{4}}) {
      for (const int32_t first : deleted) expected.emplace(false, slot, first, 0);
      for (size_t p = 0; p < at.size(); ++p)
        if (at[p] != static_cast<int32_t>(p + 1)) expected.emplace(true, slot, at[p], static_cast<int32_t>(p + 1));
    }
    ASSERT_EQ(pending.Count(), expected.size());
    const TNvxPendingKeys::TChanges changes = pending.Take();
    std::vector<std::pair<bool, uint8_t>> groups;
    for (const auto& group : changes.Groups) {
      groups.emplace_back(!group.Removal(), group.Slot());
      for (size_t i = 0; i < group.size(); ++i) {
        const auto c = group[i];
        const int32_t first = ThvMemory::ReadInteger(c.Key, 4);
        ASSERT_EQ(ThvMemory::ReadInteger(c.Key, 0), first) << "the key as the index holds it";
        ASSERT_EQ(c.Key[8], c.Slot);
        ASSERT_EQ(group.Removal(), c.NewRecordNo == 0);
        met.emplace(!group.Removal(), c.Slot, first, c.NewRecordNo);
      }
    }
    EXPECT_EQ(groups, (std::vector<std::pair<bool, uint8_t>>{{false, 1}, {false, 4}, {true, 1}, {true, 4}}));
    EXPECT_TRUE(met == expected) << "descending " << descending << ": " << met.size() << " met, " << expected.size()
                                 << " expected";
    EXPECT_TRUE(pending.Empty());
  }
}

// ---- the table

constexpr int16_t kNr = 1, kName = 2, kText = 3;
constexpr int32_t kRecords = 200;

class TableDeleteRunTest : public TableTest {
protected:
  TNvxTable& Customers() {
    TNvxTable& t = S().CreateTable("Kunden.dat", 5, {{"Nr", ctLongInt}, {"Name", ctString, 12}, {"Text", ctMemo}});
    t.Timing.DeleteRunSortDivisor = 0; // runs sort their changes whatever the cache
    EXPECT_TRUE(t.CreateIndex("NachNr", "Nr", {}, 0, true).Ok()) << S().Services().GetErrorText();
    EXPECT_TRUE(t.CreateIndex("NachName", "Name", {}, 0, false).Ok()) << S().Services().GetErrorText();
    for (int32_t n = 1; n <= records; ++n) {
      Bytes r = NewRecord(t);
      const int32_t nr = (n * 37) % 100'003; // distinct, not in record order
      t.SetIntegerField(r.data(), kNr, false, nr);
      t.SetStringField(r.data(), kName, false, "Name " + std::to_string(nr % 13)); // repeated names
      EXPECT_TRUE(t.AppendRecord(r.data(), MemoValue(kText, "Memo " + std::to_string(nr))).Ok());
      model.push_back(nr);
    }
    EXPECT_EQ(t.Flush(false), TNvxResult::Success());
    return t;
  }
  void Begin() { S().Services().SetTransactionState(TNvxTransactionState::Running); }
  TNvxResult End(TNvxTable& t, bool Commit) {
    S().Services().SetTransactionState(TNvxTransactionState::Idle);
    return Commit ? t.CommitTransaction() : t.RollbackTransaction();
  }
  void Delete(TNvxTable& t, int32_t RecordNo) {
    ASSERT_EQ(t.DeleteRecord(nullptr, RecordNo), TNvxResult::Success()) << S().Services().GetErrorText();
    model[static_cast<size_t>(RecordNo - 1)] = model.back();
    model.pop_back();
  }
  int32_t NrOf(TNvxTable& t, int32_t RecordNo) {
    Bytes r = NewRecord(t);
    EXPECT_EQ(t.ReadRecord(RecordNo, r.data()), TNvxResult::Success());
    int32_t nr = 0;
    (void)t.GetIntegerField(r.data(), kNr, nr);
    return nr;
  }
  // The record numbers in the order of an index.
  std::vector<int32_t> Walk(TNvxTable& t, const char* Index) {
    const auto slot = static_cast<uint8_t>(t.IndexSlotByName(Index));
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(slot)->KeyLength()));
    std::vector<int32_t> records;
    for (TNvxKeyResult step = t.IndexFirst(slot, key.data()); step.IsFound(); step = t.IndexNext(slot, key.data()))
      records.push_back(ThvMemory::ReadInteger(key.data(), 0));
    return records;
  }
  // Both indexes name each record once, in the order of its own values, and
  // the records hold what the model says.
  void ExpectInStep(TNvxTable& t) {
    ASSERT_EQ(t.GetRecordCount(), static_cast<int32_t>(model.size()));
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) ASSERT_EQ(NrOf(t, n), model[static_cast<size_t>(n - 1)]) << n;
    std::vector<int32_t> all(model.size());
    std::iota(all.begin(), all.end(), 1);
    std::vector<int32_t> byNr = Walk(t, "NachNr"), byName = Walk(t, "NachName");
    std::vector<int32_t> nrs;
    for (const int32_t r : byNr) nrs.push_back(model.at(static_cast<size_t>(r - 1)));
    EXPECT_TRUE(std::is_sorted(nrs.begin(), nrs.end()));
    std::vector<std::pair<int32_t, int32_t>> names; // (name, record)
    for (const int32_t r : byName) names.emplace_back(model.at(static_cast<size_t>(r - 1)) % 13, r);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](auto A, auto B) {
      return std::to_string(A.first) < std::to_string(B.first); // "Name 10" before "Name 2"
    }));
    std::sort(byNr.begin(), byNr.end());
    std::sort(byName.begin(), byName.end());
    EXPECT_EQ(byNr, all);
    EXPECT_EQ(byName, all);
  }
  // Record 200 moves into 198 and, once 199 is gone, on into 10; 197 moves
  // into 100 and is deleted there, 196 taking its place; the last ones go.
  void DeleteTheMix(TNvxTable& t) {
    for (const int32_t r : {198, 199, 10, 100, 100, 1, 194}) Delete(t, r);
  }

  std::vector<int32_t> model; // Nr of each record, by record number
  // The table's files as they stand now, as a crash would leave them.
  void CopyFilesTo(const nvxtest::TempDir& Copy) const {
    for (const auto& file : std::filesystem::directory_iterator(dir.Path()))
      std::filesystem::copy(file.path(), Copy.Path() / file.path().filename());
  }

  int32_t records = kRecords;
};

TEST_F(TableDeleteRunTest, ARunInATransactionLeavesTheIndexesInStepAtItsEnd) {
  TNvxTable& t = Customers();
  Begin();
  t.BeginDeleteRun();
  DeleteTheMix(t);
  for (int32_t r = t.GetRecordCount(); r >= 1; r -= 7) Delete(t, r);
  ASSERT_EQ(t.EndDeleteRun(), TNvxResult::Success()) << S().Services().GetErrorText();
  ExpectInStep(t);
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  ExpectInStep(t);
  ExpectSound(S(), t);
}

TEST_F(TableDeleteRunTest, AnIndexAskedForDuringARunHoldsTheDeletionsSoFar) {
  TNvxTable& t = Customers();
  Begin();
  t.BeginDeleteRun();
  DeleteTheMix(t);
  ExpectInStep(t);
  Delete(t, 3); // the run goes on after the index was asked for
  Delete(t, t.GetRecordCount());
  ASSERT_EQ(t.EndDeleteRun(), TNvxResult::Success());
  ExpectInStep(t);
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  ExpectSound(S(), t);
}

// Changes made for an index asked for during the run fail (the key of a
// deleted record is gone already): the indexes are rebuilt from the records,
// and the run's end reports the failure.
TEST_F(TableDeleteRunTest, AFailureOfTheChangesMadeForAnIndexRequestIsToldAtTheRunsEnd) {
  TNvxTable& t = Customers();
  const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachNr"));
  TNvxIndexFile* index = t.GetIndex(slot);
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
  ASSERT_TRUE(t.IndexFirst(slot, key.data()).IsFound());
  Begin();
  t.BeginDeleteRun();
  Delete(t, ThvMemory::ReadInteger(key.data(), 0)); // the removal of its key waits
  ASSERT_EQ(index->DeleteKey(key.data()), 0);
  (void)t.GetIndex(slot);
  EXPECT_EQ(t.EndDeleteRun().ErrorNumber(), NvxErr::CannotDeleteFromIndex);
  ExpectInStep(t);
  EXPECT_EQ(t.EndDeleteRun(), TNvxResult::Success()) << "told once";
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  ExpectSound(S(), t);
}

// Most records of a larger table go: the changes of each index are put in
// its order by a walk over its keys, and their removal merges leaves and
// shrinks the trees.
TEST_F(TableDeleteRunTest, ARunThatEmptiesMostOfTheTableShrinksTheIndexesAndKeepsThemInStep) {
  records = 3000;
  TNvxTable& t = Customers();
  const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachName"));
  const int32_t height = t.GetIndex(slot)->StoredTree().GetHeight();
  ASSERT_GE(height, 2);
  Begin();
  t.BeginDeleteRun();
  for (int32_t r = t.GetRecordCount(); r >= 1; --r)
    if (r % 40 != 3) Delete(t, r);
  ASSERT_EQ(t.EndDeleteRun(), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_LT(t.GetIndex(slot)->StoredTree().GetHeight(), height);
  ExpectInStep(t);
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  ExpectSound(S(), t);
}

// A key that the pass cannot find (removed behind the run's back) stops it
// half-way, after the other keys of its index went and before those of the
// other index: the indexes are rebuilt from the records, and the run's end
// reports the failure.
TEST_F(TableDeleteRunTest, APassThatFailsHalfWayLeavesTheTableWhole) {
  records = 1000;
  TNvxTable& t = Customers();
  const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachNr"));
  ASSERT_LT(slot, t.IndexSlotByName("NachName"));
  TNvxIndexFile* index = t.GetIndex(slot);
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
  ASSERT_TRUE(t.IndexFirst(slot, key.data()).IsFound());
  for (int32_t i = 0; i < 400; ++i) ASSERT_TRUE(t.IndexNext(slot, key.data()).IsFound());
  Begin();
  t.BeginDeleteRun();
  Delete(t, ThvMemory::ReadInteger(key.data(), 0)); // the removal of its key waits
  for (int32_t r = t.GetRecordCount(); r >= 1; r -= 3) Delete(t, r);
  ASSERT_EQ(index->DeleteKey(key.data()), 0);
  EXPECT_EQ(t.EndDeleteRun().ErrorNumber(), NvxErr::CannotDeleteFromIndex);
  ExpectInStep(t);
  ASSERT_EQ(End(t, true), TNvxResult::Success());
  ExpectInStep(t);
  ExpectSound(S(), t);
}

// The same pass on a disk where the first index cannot be made anew: the
// index after it is rebuilt all the same, and the one that could not be
// stays marked damaged rather than holding the keys of deleted records.
class TableDeleteRunFaultTest : public TableDeleteRunTest {
protected:
  TableDeleteRunFaultTest() {
    os_.SetRoot(dir.Path().string());
    S().Services().SetDatabaseFileSystem(&disk_);
    S().Services().SetDirectoryFileSystem(&disk_);
  }
  ~TableDeleteRunFaultTest() override { EndSession(); }

  ThvOSFileSystem os_;
  fstest::FaultInjectingFileSystem disk_{os_};
};

TEST_F(TableDeleteRunFaultTest, AnIndexThatCannotBeRebuiltLeavesTheOthersRebuiltAndIsMarkedDamaged) {
  records = 1000;
  TNvxTable& t = Customers();
  const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachNr"));
  ASSERT_LT(slot, t.IndexSlotByName("NachName"));
  TNvxIndexFile* index = t.GetIndex(slot);
  std::vector<uint8_t> key(static_cast<size_t>(index->KeyLength()));
  ASSERT_TRUE(t.IndexFirst(slot, key.data()).IsFound());
  const std::vector<int32_t> before = model;
  Begin();
  t.BeginDeleteRun();
  Delete(t, ThvMemory::ReadInteger(key.data(), 0)); // the removal of its key waits
  for (int32_t r = t.GetRecordCount(); r >= 1; r -= 3) Delete(t, r);
  ASSERT_EQ(index->DeleteKey(key.data()), 0);
  const int64_t opened = disk_.Calls(fstest::FsCall::Open);
  disk_.Inject({fstest::FsCall::Open, 0, 1}); // NachNr's file, opened anew for its rebuild
  EXPECT_EQ(t.EndDeleteRun().ErrorNumber(), NvxErr::CannotDeleteFromIndex);
  EXPECT_GT(disk_.Calls(fstest::FsCall::Open), opened);
  EXPECT_EQ(S().Services().ErrorArg(), "NachNr") << "the failure told, not the rebuild's";
  disk_.ClearFaults();
  EXPECT_TRUE(index->IsDamaged());
  std::vector<int32_t> byName = Walk(t, "NachName"), all(model.size());
  std::sort(byName.begin(), byName.end());
  std::iota(all.begin(), all.end(), 1);
  EXPECT_EQ(byName, all);
  // The rollback cannot undo through the damaged index and says so; the
  // journal undone from the disk gives the table back with both indexes whole.
  EXPECT_TRUE(End(t, false).Failed());
  model = before;
  ExpectInStep(t);
  ExpectSound(S(), t);
}

// The run's end takes the write lock only while changes wait, and only a
// flush that failed refuses it to a session that writes (its transaction
// keeps the lock). Such a flush made the waiting changes first: the next
// deletion fails with the flush's failure, the run's end has nothing to make,
// and the commit leaves the indexes in step.
TEST_F(TableDeleteRunFaultTest, AFlushThatFailsDuringARunLeavesNothingWaitingForItsEnd) {
  TNvxTable& t = Customers();
  Begin();
  t.BeginDeleteRun();
  DeleteTheMix(t);
  disk_.Inject({fstest::FsCall::Write, 0, -1});
  EXPECT_TRUE(t.Flush(false).Failed());
  disk_.ClearFaults();
  EXPECT_EQ(t.DeleteRecord(nullptr, 5).ErrorNumber(), NvxErr::ErrorWritingFile);
  EXPECT_EQ(t.EndDeleteRun(), TNvxResult::Success()) << S().Services().GetErrorText();
  ExpectInStep(t);
  ASSERT_EQ(End(t, true), TNvxResult::Success()) << S().Services().GetErrorText();
  ExpectInStep(t);
  ExpectSound(S(), t);
}

// A commit while the run is open on a cache too small for the run's index
// changes: the changes spill while the commit makes them. The files as they
// stand when the journal has gone (copied at the next change, as a crash
// there would leave them) hold every change of the run, in step with the
// records.
TEST_F(TableDeleteRunFaultTest, ACommitWhoseKeyChangesSpillEndsTheJournalOnlyWithAllOfThemMade) {
  records = 3000;
  TNvxTable& t = Customers();
  TNvxPageManager& cache = *GetPageManager();
  cache.DecCacheLimit(static_cast<int32_t>(cache.CacheLimit() / 1024) - 64);
  const auto journalThere = [&] {
    for (const auto& file : std::filesystem::directory_iterator(dir.Path()))
      if (file.path().extension() == ".tra" || file.path().extension() == ".TRA") return true;
    return false;
  };
  Begin();
  t.BeginDeleteRun();
  for (int32_t r = t.GetRecordCount(); r >= 1; --r)
    if (r % 3 != 0) Delete(t, r);
  ASSERT_TRUE(journalThere());
  const nvxtest::TempDir copy;
  bool copied = false;
  disk_.BeforeChange = [&](int64_t) {
    if (copied || journalThere()) return;
    copied = true;
    CopyFilesTo(copy);
  };
  ASSERT_EQ(End(t, true), TNvxResult::Success()) << S().Services().GetErrorText();
  disk_.BeforeChange = nullptr;
  {
    SCOPED_TRACE("the table after the commit");
    ExpectInStep(t);
  }
  if (!copied) CopyFilesTo(copy);
  Session after(copy.Path().string(), tables_, 2, 200);
  TNvxTable& seen = after.NewTable("Kunden.dat");
  after.Open(seen);
  // The indexes name no record past the last.
  for (const char* index : {"NachNr", "NachName"})
    for (const int32_t r : Walk(seen, index)) ASSERT_LE(r, seen.GetRecordCount()) << index;
  ExpectInStep(seen);
  EXPECT_EQ(t.EndDeleteRun(), TNvxResult::Success());
}

TEST_F(TableDeleteRunTest, ARollbackAfterARunGivesTheTableBack) {
  TNvxTable& t = Customers();
  const std::vector<int32_t> before = model, byNr = Walk(t, "NachNr"), byName = Walk(t, "NachName");
  Begin();
  t.BeginDeleteRun();
  DeleteTheMix(t);
  ASSERT_EQ(t.EndDeleteRun(), TNvxResult::Success());
  ASSERT_EQ(End(t, false), TNvxResult::Success()) << S().Services().GetErrorText();
  model = before;
  ExpectInStep(t);
  EXPECT_EQ(Walk(t, "NachNr"), byNr);
  EXPECT_EQ(Walk(t, "NachName"), byName);
  ExpectSound(S(), t);
}

// A commit while the run is open (a progress callback that commits, a run
// whose end could not take the write lock) writes the indexes with the run's
// changes made: the files the commit leaves (copied, as a crash would leave
// them) are in step.
TEST_F(TableDeleteRunTest, ACommitWhileTheRunIsOpenWritesTheIndexesInStep) {
  TNvxTable& t = Customers();
  Begin();
  t.BeginDeleteRun();
  DeleteTheMix(t);
  ASSERT_EQ(End(t, true), TNvxResult::Success()) << S().Services().GetErrorText();
  const nvxtest::TempDir copy;
  CopyFilesTo(copy);
  Session after(copy.Path().string(), tables_, 2, 200);
  TNvxTable& seen = after.NewTable("Kunden.dat");
  after.Open(seen);
  ExpectInStep(seen);
  ExpectSound(after, seen);
  EXPECT_EQ(t.EndDeleteRun(), TNvxResult::Success());
}

TEST_F(TableDeleteRunTest, OutsideATransactionARunKeepsTheIndexesInStepAtEveryDeletion) {
  TNvxTable& t = Customers();
  t.BeginDeleteRun();
  Delete(t, 100);
  Delete(t, 150);
  ExpectInStep(t);
  ASSERT_EQ(t.EndDeleteRun(), TNvxResult::Success());
  ExpectSound(S(), t);
}

} // namespace table_delete_run_test
} // namespace
