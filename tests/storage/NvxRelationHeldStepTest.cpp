// Index steps under a walk's held read lock (IndexStepHeld): they hand out
// the keys of a walk that locks each step, in both directions, and a step
// whose index cannot be read is that failure, reported as error 91, with the
// key left where it was, so that the walk goes on once the index reads again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/NvxErrors.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationKeyRules.h"
#include "tests/storage/NvxRelationTableSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {

using nvxtest::FileRelation;
using nvxtest::TableColumn;

constexpr TNvxRltnIdx kHeldTableSlot = 1;
constexpr int32_t kRecords = 2000;

// A table whose files go through a file system that can fail reads, with an
// index over a column that orders the records apart from their numbers.
class HeldStepTest : public nvxtest::RelationTest {
protected:
  HeldStepTest() {
    os.SetRoot(dir.Path().string());
    manager.IncCacheLimit(4096);
    table = std::make_unique<FileRelation>(*services, manager, faulty, "Umsatz.dat", 5);
    table->CreateFile({TableColumn("Nr", ctRecordId, 1), TableColumn("Betrag", ctLongInt)}, {});
    table->SetRelationNumber(kHeldTableSlot);
    table->SetFlags(kNvxOpenRights);
    relationTables.Install(kHeldTableSlot, *table);
    NvxRelationList().SetItem(TRelationList::GlobalNumber(1, kHeldTableSlot), table.get());
    table->OpenOrFail();
    for (int32_t i = 0; i < kRecords; ++i) {
      std::vector<uint8_t> record = table->NewRecord();
      EXPECT_EQ(table->InitNewRecord(record.data()), TNvxResult::Success());
      table->SetIntegerField(record.data(), 2, false, (i * 7919) % kRecords);
      table->Append(record);
    }
    EXPECT_TRUE(table->CreateIndexFromText("Betrag", "Betrag", {}, 0, false).Ok());
    const TNvxResult found = table->FindIndex("Betrag");
    EXPECT_TRUE(found.Ok());
    index = static_cast<uint8_t>(found.Value());
  }
  ~HeldStepTest() override {
    faulty.ReadFault.reset();
    NvxRelationList().Clear(TRelationList::GlobalNumber(1, kHeldTableSlot));
    (void)table->Close();
  }

  std::vector<uint8_t> FirstKey(bool Forward) {
    std::vector<uint8_t> key(static_cast<size_t>(table->GetIndex(index)->KeyLength()));
    const TNvxKeyResult first = Forward ? table->IndexFirst(index, key.data()) : table->IndexLast(index, key.data());
    EXPECT_TRUE(first.IsFound());
    return key;
  }
  // The record numbers from the first (last) key on, each step locking for itself.
  std::vector<int32_t> LockedWalk(bool Forward) {
    std::vector<uint8_t> key = FirstKey(Forward);
    std::vector<int32_t> records{NvxKeyRecordNo(key.data())};
    while ((Forward ? table->IndexNext(index, key.data()) : table->IndexPrior(index, key.data())).IsFound())
      records.push_back(NvxKeyRecordNo(key.data()));
    return records;
  }

  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem faulty{os};
  TNvxPageManager manager;
  std::unique_ptr<FileRelation> table;
  uint8_t index = 0;
};

TEST_F(HeldStepTest, HeldStepsHandOutTheKeysOfLockedStepsBothWays) {
  for (const bool forward : {true, false}) {
    const std::vector<int32_t> expected = LockedWalk(forward);
    ASSERT_EQ(expected.size(), size_t(kRecords));
    const TNvxRelationLock lock(*table, TNvxRelationLock::TKind::Read);
    ASSERT_TRUE(lock.Held());
    std::vector<uint8_t> key = FirstKey(forward);
    std::vector<int32_t> walked{NvxKeyRecordNo(key.data())};
    TNvxKeyResult step = TNvxKeyResult::Found();
    while ((step = table->IndexStepHeld(index, key.data(), forward, lock)).IsFound())
      walked.push_back(NvxKeyRecordNo(key.data()));
    EXPECT_TRUE(step.IsNoKey()) << "the walk ends at the last key";
    EXPECT_EQ(walked, expected) << (forward ? "forward" : "backward");
  }
}

TEST_F(HeldStepTest, AStepThatCannotReadIsError91AndTheWalkGoesOnFromItsKeyOnceTheIndexReads) {
  const std::vector<int32_t> expected = LockedWalk(true);
  const TNvxRelationLock lock(*table, TNvxRelationLock::TKind::Read);
  ASSERT_TRUE(lock.Held());
  std::vector<uint8_t> key = FirstKey(true);
  std::vector<int32_t> walked{NvxKeyRecordNo(key.data())};
  // The cache forgets the index's pages: the next page a step needs is read.
  ASSERT_EQ(table->GetIndex(index)->Refresh(), 0);
  faulty.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23};
  services->SetError(0, "");
  TNvxKeyResult step = TNvxKeyResult::Found();
  while ((step = table->IndexStepHeld(index, key.data(), true, lock)).IsFound())
    walked.push_back(NvxKeyRecordNo(key.data()));
  ASSERT_TRUE(step.Failed()) << "a failed read is never the end of the keys";
  EXPECT_EQ(services->ErrorCode(), -NvxErr::ErrorReadingIndex);
  EXPECT_EQ(NvxKeyRecordNo(key.data()), walked.back()) << "the key stays on the last record reached";

  faulty.ReadFault.reset();
  while ((step = table->IndexStepHeld(index, key.data(), true, lock)).IsFound())
    walked.push_back(NvxKeyRecordNo(key.data()));
  EXPECT_TRUE(step.IsNoKey());
  EXPECT_EQ(walked, expected) << "no key is skipped or handed out twice";
}

} // namespace
