// A table on a disk that fails underneath it: a journal entry that cannot be
// written stops its change before anything changed, a rollback that cannot
// read its journal leaves the journal for the next opener, and a rename that
// fails half-way gives every file its old name back.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/access/TableTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/FileContent.h"

namespace {
namespace table_fault_test {

using namespace tabletest;
using fstest::FsCall;

namespace fs = std::filesystem;

constexpr int16_t kNr = 2, kText = 3;

class TableFaultTest : public TableTest {
protected:
  TableFaultTest() {
    os_.SetRoot(dir.Path().string());
    S().Services().SetDatabaseFileSystem(&disk_);
    S().Services().SetDirectoryFileSystem(&disk_);
  }
  // The tables close before the disk under them goes.
  ~TableFaultTest() override { EndSession(); }

  TNvxTable& Items() {
    TNvxTable& t = S().CreateTable("Posten.dat", 5, {{"Id", ctRecordId, 1}, {"Nr", ctLongInt}, {"Text", ctMemo}});
    EXPECT_TRUE(t.CreateIndex("NachNr", "Nr", {}, 0, false).Ok()) << S().Services().GetErrorText();
    for (int32_t n = 1; n <= 6; ++n) {
      Bytes r = NewRecord(t);
      EXPECT_EQ(t.InitNewRecord(r.data()), TNvxResult::Success());
      t.SetIntegerField(r.data(), kNr, false, n * 10);
      EXPECT_TRUE(t.AppendRecord(r.data(), MemoValue(kText, "Posten " + std::to_string(n))).Ok());
    }
    EXPECT_EQ(t.Flush(false), TNvxResult::Success());
    return t;
  }
  TNvxResult Modify(TNvxTable& t, int32_t n, int32_t nr, const std::string& memo) {
    Bytes old = NewRecord(t);
    EXPECT_EQ(t.ReadRecord(n, old.data()), TNvxResult::Success());
    Bytes r = old;
    t.SetIntegerField(r.data(), kNr, false, nr);
    return t.ModifyRecord(r.data(), old.data(), n, MemoValue(kText, memo));
  }
  TNvxNumberResult Append(TNvxTable& t, int32_t nr) {
    Bytes r = NewRecord(t);
    // The auto-number moves only once a journal can give it back.
    if (const TNvxResult initialised = t.InitNewRecord(r.data()); initialised.Failed())
      return TNvxNumberResult::From(initialised);
    t.SetIntegerField(r.data(), kNr, false, nr);
    return t.AppendRecord(r.data(), MemoValue(kText, "neu"));
  }
  // Every record as "Id/Nr/memo", then the index order of Nr.
  std::vector<std::string> Contents(TNvxTable& t) {
    std::vector<std::string> rows;
    Bytes r = NewRecord(t);
    for (int32_t n = 1; n <= t.GetRecordCount(); ++n) {
      EXPECT_EQ(t.ReadRecord(n, r.data()), TNvxResult::Success());
      int32_t id = 0, nr = 0;
      std::string memo;
      (void)t.GetIntegerField(r.data(), 1, id);
      (void)t.GetIntegerField(r.data(), kNr, nr);
      EXPECT_EQ(t.GetMemoText(r.data(), kText, false, -1, memo), TNvxResult::Success());
      rows.push_back(std::to_string(id) + "/" + std::to_string(nr) + "/" + memo);
    }
    const auto slot = static_cast<uint8_t>(t.IndexSlotByName("NachNr"));
    std::vector<uint8_t> key(static_cast<size_t>(t.GetIndex(slot)->KeyLength()));
    std::string order = "order";
    for (TNvxKeyResult step = t.IndexFirst(slot, key.data()); step.IsFound(); step = t.IndexNext(slot, key.data()))
      order += " " + std::to_string(ThvMemory::ReadInteger(key.data(), 0));
    rows.push_back(order);
    return rows;
  }
  // The bytes of the table's files and its journal (the lock and change
  // files live on the session's own file system).
  std::map<std::string, Bytes> TableFileBytes() {
    std::map<std::string, Bytes> bytes;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".net" && extension != ".mov") bytes[entry.path().filename().string()] = nvxtest::ReadAllBytes(entry.path().string());
    }
    return bytes;
  }
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.insert(entry.path().filename().string());
    return names;
  }

  ThvOSFileSystem os_;
  fstest::FaultInjectingFileSystem disk_{os_};
};

TEST_F(TableFaultTest, AChangeWhoseJournalEntryCannotBeWrittenFailsAndChangesNothing) {
  TNvxTable& t = Items();
  const std::vector<std::string> before = Contents(t);
  ASSERT_EQ(t.WriteLock(), TNvxResult::Success());

  // No journal can be started.
  disk_.Inject({FsCall::Write, 0, -1});
  EXPECT_TRUE(Modify(t, 2, 99, "geaendert").Failed());
  EXPECT_TRUE(Append(t, 5).Failed());
  EXPECT_TRUE(t.DeleteRecord(nullptr, 2).Failed());
  disk_.ClearFaults();
  EXPECT_EQ(Contents(t), before);

  // A journal runs, and nothing can be written any more: the entries wait
  // in memory, so the changes stand in the cache; the flush that would write
  // them fails at the journal, before any page, and leaves every file as it was.
  ASSERT_EQ(Modify(t, 1, 11, "erster"), TNvxResult::Success());
  const std::map<std::string, Bytes> files = TableFileBytes();
  disk_.Inject({FsCall::Write, 0, -1});
  EXPECT_EQ(Modify(t, 2, 99, "geaendert"), TNvxResult::Success());
  EXPECT_EQ(t.DeleteRecord(nullptr, 3), TNvxResult::Success());
  EXPECT_TRUE(Append(t, 5).Ok());
  const std::vector<std::string> changed = Contents(t);
  EXPECT_TRUE(t.Flush(false).Failed());
  EXPECT_EQ(TableFileBytes(), files) << "no byte of any file changed";
  disk_.ClearFaults();
  ASSERT_EQ(t.Flush(false), TNvxResult::Success());
  EXPECT_EQ(Contents(t), changed);
  ASSERT_EQ(t.WriteUnlock(), TNvxResult::Success());
  ExpectSound(S(), t);

  ASSERT_EQ(t.Close(), TNvxResult::Success());
  S().Open(t);
  EXPECT_EQ(Contents(t), changed);
}

// Each change of a record meets a disk that fails at its n-th read, write or
// resize, once or from then on, with a cache so small that its pages come and
// go through the disk: the change either stands whole or reports its failure
// and leaves every record, memo and key as it was.
TEST_F(TableFaultTest, ARecordChangeOnAFailingDiskStandsWholeOrNotAtAll) {
  TNvxTable& t = Items();
  GetPageManager()->DecCacheLimit(static_cast<int32_t>(GetPageManager()->CacheLimit() / 1024) - 16);
  const std::string memo(700, 'x'); // three memo blocks
  int32_t failed = 0;
  struct Failing {
    FsCall Call;
    int32_t Times;
  };
  for (const Failing failing : {Failing{FsCall::Read, 1}, Failing{FsCall::Write, 1}, Failing{FsCall::SetSize, 1},
                                Failing{FsCall::Read, -1}, Failing{FsCall::Write, -1}, Failing{FsCall::SetSize, -1}}) {
    for (int32_t after = 0; after < 8; ++after) {
      for (int32_t kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE("call " + std::to_string(static_cast<int>(failing.Call)) + " failing after " +
                     std::to_string(after) + (failing.Times == 1 ? " once" : " from then on") + ", change " +
                     std::to_string(kind));
        ASSERT_EQ(t.Flush(false), TNvxResult::Success());
        (void)t.InvalidateBuffers();
        const std::vector<std::string> before = Contents(t);
        const int32_t count = t.GetRecordCount();
        disk_.Inject({failing.Call, after, failing.Times});
        TNvxResult result;
        if (kind == 0) result = Append(t, 1000 + after).Status();
        else if (kind == 1) result = Modify(t, 1 + after % count, 2000 + after, memo);
        else result = t.DeleteRecord(nullptr, 1 + after % count);
        disk_.ClearFaults();
        if (result.Failed()) {
          ++failed;
          EXPECT_EQ(Contents(t), before);
        }
        ExpectSound(S(), t);
        if (HasFailure()) return;
        if (t.GetRecordCount() < 4) {
          ASSERT_TRUE(Append(t, 1).Ok());
          ASSERT_TRUE(Append(t, 2).Ok());
        }
      }
    }
  }
  EXPECT_GE(failed, 5) << "the faults met the changes";
}

TEST_F(TableFaultTest, ARollbackThatFailsKeepsItsJournalForTheNextOpener) {
  TNvxTable& t = Items();
  const std::vector<std::string> before = Contents(t);
  S().Services().SetTransactionState(TNvxTransactionState::Running);
  ASSERT_EQ(Modify(t, 2, 99, "geaendert"), TNvxResult::Success());
  ASSERT_EQ(t.DeleteRecord(nullptr, 1), TNvxResult::Success());
  ASSERT_TRUE(Append(t, 7).Ok());
  ASSERT_EQ(t.Flush(false), TNvxResult::Success()) << "the transaction's pages reach the files";
  S().Services().SetTransactionState(TNvxTransactionState::Idle);

  disk_.Inject({FsCall::Read, 0, -1});
  EXPECT_TRUE(t.RollbackTransaction().Failed());
  disk_.ClearFaults();
  EXPECT_TRUE(fs::exists(dir.Path() / "Posten.tra")) << "the journal is the only way back";
  while (t.WriteLockCount() > 0) (void)t.WriteUnlock();
  (void)t.Close();

  TNvxTable& again = S().NewTable("Posten.dat");
  S().Open(again);
  EXPECT_FALSE(fs::exists(dir.Path() / "Posten.tra"));
  EXPECT_EQ(Contents(again), before);
  ExpectSound(S(), again);
}

TEST_F(TableFaultTest, ACommitThatCannotBeMadeDurableUndoesTheTransaction) {
  TNvxTable& t = Items();
  const std::vector<std::string> before = Contents(t);
  S().Services().SetTransactionState(TNvxTransactionState::Running);
  ASSERT_EQ(Modify(t, 2, 99, "geaendert"), TNvxResult::Success());
  ASSERT_TRUE(Append(t, 7).Ok());
  S().Services().SetTransactionState(TNvxTransactionState::Idle);

  disk_.Inject({FsCall::Write, 0, 1});
  EXPECT_TRUE(t.CommitTransaction().Failed());
  disk_.ClearFaults();
  EXPECT_EQ(t.JournalState(), TNvxJournalState::None);
  EXPECT_FALSE(fs::exists(dir.Path() / "Posten.tra"));
  while (t.WriteLockCount() > 0) (void)t.WriteUnlock();
  EXPECT_EQ(Contents(t), before);
  ExpectSound(S(), t);
}

TEST_F(TableFaultTest, ARenameThatFailsHalfWayGivesEveryFileItsOldName) {
  TNvxTable& t = Items();
  ASSERT_EQ(t.Flush(false), TNvxResult::Success());
  const std::vector<std::string> before = Contents(t);
  const std::set<std::string> files = Files();
  disk_.Inject({FsCall::Rename, 2, 1});
  EXPECT_TRUE(t.RenameTable("Waren").Failed());
  EXPECT_GE(disk_.Calls(FsCall::Rename), 3) << "two names had changed when the third rename failed";
  EXPECT_EQ(Files(), files);
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.Name(), "Posten");
  EXPECT_EQ(Contents(t), before);
  ExpectSound(S(), t);
}

} // namespace table_fault_test
} // namespace
