// A durable flush of a table in a single-file database: its data, index and
// memo files reach the container in one commit, and a flush whose commit
// fails leaves the changes in the cache and the files as the last commit
// left them.

#include <gtest/gtest.h>

#include <string>

#include "access/table/NvxTableJournalGroup.h"
#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_joint_flush_test {

using namespace tabletest;

constexpr int16_t kNr = 1;
constexpr int16_t kText = 2;

// One boot of a container database on a file system that fails like a machine.
class TableJointFlushTest : public TableTest {
protected:
  TableJointFlushTest() : machine(os) {
    os.SetRoot(dir.Path().string());
    machine.SyncsReachTheDisk = false;
  }

  // A table with a key and a memo column, or with neither.
  TNvxTable& MakeTable(Session& session, const std::string& name, bool withPartners) {
    TNvxTable& table = session.NewTable(name);
    if (withPartners)
      session.Create(table, 5, {{"Nr", ctLongInt}, {"Text", ctMemo}});
    else
      session.Create(table, 5, {{"Nr", ctLongInt}});
    session.Open(table);
    if (withPartners) {
      EXPECT_TRUE(table.CreateIndex("Nr", "Nr", {}, 0, true).Ok()) << session.Services().GetErrorText();
    }
    return table;
  }

  // Kunden.dat with its records 1 to 3, flushed.
  TNvxTable& TableWithThreeRecords(Session& session) {
    TNvxTable& table = MakeTable(session, "Kunden.dat", true);
    for (int32_t nr = 1; nr <= 3; ++nr) EXPECT_TRUE(Append(table, nr, true));
    EXPECT_EQ(table.Flush(false), TNvxResult::Success());
    return table;
  }

  // Appends a record (its write lock ends with a durable flush); false
  // when that failed.
  static bool Append(TNvxTable& table, int32_t nr, bool withMemo) {
    Bytes r = NewRecord(table);
    EXPECT_EQ(table.InitNewRecord(r.data()), TNvxResult::Success());
    table.SetIntegerField(r.data(), kNr, false, nr);
    return table
        .AppendRecord(r.data(), withMemo ? MemoValue(kText, "Notiz " + std::to_string(nr)) : TNvxBlobDataList{})
        .Ok();
  }

  // Gives record no the number nr and a memo of its own; false when that failed.
  static bool Modify(TNvxTable& table, int32_t no, int32_t nr) {
    Bytes old = NewRecord(table);
    if (table.ReadRecord(no, old.data()).Failed()) return false;
    Bytes r = old;
    table.SetIntegerField(r.data(), kNr, false, nr);
    return table.ModifyRecord(r.data(), old.data(), no, MemoValue(kText, "Neu " + std::to_string(nr))).Ok();
  }

  // The table holds its records 1 to 3 as they were appended, and is sound.
  void ExpectBefore(Session& session, TNvxTable& table) {
    ASSERT_EQ(table.GetRecordCount(), 3);
    for (int32_t no = 1; no <= 3; ++no) {
      Bytes r = NewRecord(table);
      ASSERT_EQ(table.ReadRecord(no, r.data()), TNvxResult::Success());
      int32_t nr = 0;
      table.GetIntegerField(r.data(), kNr, nr);
      EXPECT_EQ(nr, no);
      std::string text;
      ASSERT_EQ(table.GetMemoText(r.data(), kText, false, -1, text), TNvxResult::Success());
      EXPECT_EQ(text, "Notiz " + std::to_string(no));
    }
    ExpectSound(session, table);
  }

  // The container file's syncs that appending a record costs.
  int64_t SyncsOfAppend(TNvxTable& table, int32_t nr, bool withMemo) {
    const int64_t before = machine.Calls(fstest::FsCall::Flush);
    EXPECT_TRUE(Append(table, nr, withMemo));
    return machine.Calls(fstest::FsCall::Flush) - before;
  }

  // The database booted over the machine with one session attached.
  struct TBooted {
    TBooted(fstest::FaultInjectingFileSystem& Machine, const std::string& Root, nvxtest::FakeRelationTables& Tables,
            int32_t SessionNo = 2)
        : db(Machine, Root, true, true), session(Root, Tables, SessionNo, SessionNo * 100) {
      db.Attach(session, Machine);
    }
    const BootManager boot{true};
    Database db;
    Session session;
  };

  // After the machine's restart: the database booted again and Kunden.dat
  // open in a new session.
  struct TRestarted : TBooted {
    TRestarted(fstest::FaultInjectingFileSystem& Machine, const std::string& Root,
               nvxtest::FakeRelationTables& Tables)
        : TBooted(Machine, Root, Tables, 3), table(&session.NewTable("Kunden.dat")) {
      session.Open(*table);
    }
    TNvxTable* table;
  };

  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem machine;
};

// The table with index and memo file costs the syncs of one with its data
// file alone: one commit for its files (and the journal's own before it).
TEST_F(TableJointFlushTest, ADurableFlushOfATableIsOneContainerCommit) {
  TBooted booted(machine, dir.Path().string(), tables_);
  Session& session = booted.session;
  TNvxTable& partners = MakeTable(session, "Kunden.dat", true);
  TNvxTable& alone = MakeTable(session, "Zahlen.dat", false);
  ASSERT_FALSE(HasFailure());
  for (int32_t nr = 1; nr <= 3; ++nr) {
    const int64_t aloneSyncs = SyncsOfAppend(alone, nr, false);
    const int64_t partnerSyncs = SyncsOfAppend(partners, nr, true);
    EXPECT_GT(aloneSyncs, 0);
    EXPECT_EQ(partnerSyncs, aloneSyncs) << "record " << nr;
  }
}

// A transaction's commit in a container is one commit of it, the end of
// its journal included (the rollback file's sync, the container's, the
// cleared header's), and it stands: after a power loss right behind it the
// table holds the transaction's records and no journal is left to undo them.
TEST_F(TableJointFlushTest, ATransactionsCommitIsOneContainerCommitWithItsJournalsEnd) {
  const std::string root = dir.Path().string();
  {
    TBooted booted(machine, root, tables_);
    Session& session = booted.session;
    TNvxTable& table = MakeTable(session, "Kunden.dat", true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Append(table, 1, true));
    session.Services().SetTransactionState(TNvxTransactionState::Running);
    for (int32_t nr = 2; nr <= 4; ++nr) ASSERT_TRUE(Append(table, nr, true));
    session.Services().SetTransactionState(TNvxTransactionState::Idle);
    ASSERT_TRUE(table.JournalFileSystem().FileExists(table.JournalName()));
    const int64_t before = machine.Calls(fstest::FsCall::Flush);
    nvx::engine::NvxEndTransaction({&table}, true, [&](TNvxResult step) { EXPECT_TRUE(step.Ok()); });
    EXPECT_EQ(machine.Calls(fstest::FsCall::Flush) - before, 3);
    EXPECT_FALSE(table.JournalFileSystem().FileExists(table.JournalName()));
    machine.PowerLoss();
  }
  machine.Restart();
  TRestarted restarted(machine, root, tables_);
  ASSERT_FALSE(HasFailure());
  TNvxTable& table = *restarted.table;
  EXPECT_EQ(table.GetRecordCount(), 4);
  EXPECT_FALSE(table.JournalFileSystem().FileExists(table.JournalName()));
  ExpectSound(restarted.session, table);
}

// A transaction's commit whose journal cannot end (another handle keeps the
// journal from being deleted, so the end fails after cutting the journal)
// fails, and nothing of it may become durable: neither with the rollback that
// follows nor with a commit of the container after it. After a power loss the
// table holds the record of before the transaction.
TEST_F(TableJointFlushTest, ACommitWhoseJournalCannotEndLeavesNothingOfTheTransaction) {
  const std::string root = dir.Path().string();
  {
    TBooted booted(machine, root, tables_);
    Session& session = booted.session;
    TNvxTable& table = MakeTable(session, "Kunden.dat", true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(Append(table, 1, true));
    session.Services().SetTransactionState(TNvxTransactionState::Running);
    for (int32_t nr = 2; nr <= 4; ++nr) ASSERT_TRUE(Append(table, nr, true));
    session.Services().SetTransactionState(TNvxTransactionState::Idle);
    ThvFileSystem& fs = table.JournalFileSystem();
    const ThvFileHandle holder =
        fs.OpenFile(table.JournalName(), platform::fmOpenRead | platform::fmShareDenyNone);
    ASSERT_GE(holder, 0);
    bool failed = false;
    nvx::engine::NvxEndTransaction({&table}, true, [&](TNvxResult step) { failed = failed || step.Failed(); });
    EXPECT_TRUE(failed);
    fs.CloseFile(holder);
    // Whatever commits the container next.
    ASSERT_NE(fs.AsContainer(), nullptr);
    fs.AsContainer()->ReleaseIdleLock();
    (void)fs.SyncDirectory("");
    machine.PowerLoss();
  }
  machine.Restart();
  TRestarted restarted(machine, root, tables_);
  ASSERT_FALSE(HasFailure());
  TNvxTable& table = *restarted.table;
  EXPECT_EQ(table.GetRecordCount(), 1);
  ExpectSound(restarted.session, table);
}

// A write of the container failing from the n-th on, for every n, while
// a record is appended and flushed: the flush fails, the changes stay in the
// cache, and after a power loss the table opens with its three records of
// before.
TEST_F(TableJointFlushTest, AFailedFlushLeavesTheChangesCachedAndTheTableAsBefore) {
  const std::string root = dir.Path().string();
  int32_t failures = 0, cachedFailures = 0;
  for (int32_t n = 0;; ++n) {
    SCOPED_TRACE("writes before the failure: " + std::to_string(n));
    std::filesystem::remove(root + "/Bank.nvxd");
    bool failed = false;
    {
      TBooted booted(machine, root, tables_);
      Session& session = booted.session;
      TNvxTable& table = TableWithThreeRecords(session);
      ASSERT_FALSE(HasFailure());
      machine.Inject({.Call = fstest::FsCall::Write, .After = n, .Times = -1, .Error = platform::ERROR_IO_DEVICE});
      failed = !Append(table, 4, true) || table.Flush(false).Failed();
      if (failed) {
        // A record that was appended and not flushed stays in the cache.
        if (table.GetRecordCount() == 4) {
          EXPECT_GT(GetPageManager()->ModifiedBytes(), 0);
          ++cachedFailures;
        }
        machine.PowerLoss();
      }
      machine.ClearFaults();
    }
    if (!failed) break;
    ++failures;
    machine.Restart();
    TRestarted restarted(machine, root, tables_);
    ASSERT_FALSE(HasFailure());
    ExpectBefore(restarted.session, *restarted.table);
    if (HasFailure() || n > 200) return;
  }
  EXPECT_GT(failures, 2);
  EXPECT_GT(cachedFailures, 0);
}

// A write of the container failing once at the n-th write of a durable flush
// inside a transaction, for every n: the container rolls its write
// transaction back, with the journal entries the flush wrote into it. The
// transaction goes on as a caller that was told of the failure may go on:
// another change, another flush, and whatever commits the container next.
// The transaction then ends by a power loss, or by its rollback: either way
// the table holds its three records of before it, none changed; nothing the
// transaction changed is left undone behind entries that were lost.
TEST_F(TableJointFlushTest, ChangesAfterAContainerRollbackThatTookJournalEntriesAreUndoneAllTheSame) {
  const std::string root = dir.Path().string();
  for (const bool powerLoss : {true, false}) {
    int32_t failures = 0;
    for (int32_t n = 0;; ++n) {
      SCOPED_TRACE(std::string(powerLoss ? "power loss" : "rollback") + ", writes before the failure: " +
                   std::to_string(n));
      std::filesystem::remove(root + "/Bank.nvxd");
      bool failed = false;
      {
        TBooted booted(machine, root, tables_);
        Session& session = booted.session;
        TNvxTable& table = TableWithThreeRecords(session);
        ASSERT_FALSE(HasFailure());
        session.Services().SetTransactionState(TNvxTransactionState::Running);
        // The journal's first entries reach the container's last commit.
        ASSERT_TRUE(Append(table, 4, true));
        ASSERT_EQ(table.FlushTransaction(), TNvxResult::Success());
        ASSERT_TRUE(Modify(table, 1, 10));
        machine.Inject({.Call = fstest::FsCall::Write, .After = n, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
        failed = table.Flush(false).Failed();
        machine.ClearFaults();
        if (failed) {
          ++failures;
          // The first change after the failure reports it; the next one is
          // made, or refused.
          if (!Modify(table, 2, 20)) (void)Modify(table, 2, 20);
          (void)table.Flush(false);
          ThvFileSystem& fs = table.JournalFileSystem();
          ASSERT_NE(fs.AsContainer(), nullptr);
          (void)fs.SyncDirectory("");
        }
        if (failed && powerLoss) {
          machine.PowerLoss();
        } else {
          nvx::engine::NvxEndTransaction({&table}, false, [](TNvxResult) {});
          session.Services().SetTransactionState(TNvxTransactionState::Idle);
          if (failed) ExpectBefore(session, table);
        }
      }
      if (!failed) break;
      if (powerLoss) {
        machine.Restart();
        TRestarted restarted(machine, root, tables_);
        ASSERT_FALSE(HasFailure());
        ExpectBefore(restarted.session, *restarted.table);
      }
      if (HasFailure() || n > 200) return;
    }
    EXPECT_GT(failures, 2);
  }
}

// Outside a transaction, under one write lock: the journal's entries reach the
// container once 256 KB of them wait, and a commit carries the first of them;
// then a rollback of the container's write transaction (another writer's
// flush abandoned) takes those written since. The lock's changes end with its
// flush, and the power fails at each write or sync of it in turn: the table
// holds the lock's changes whole or none of them, never those behind the
// lost entries alone.
TEST_F(TableJointFlushTest, AWriteLockWhoseJournalEntriesWereRolledBackStandsWholeOrNotAtAll) {
  const std::string root = dir.Path().string();
  const auto memo = [](int32_t nr) { return std::string(150 * 1024, static_cast<char>('a' + nr)); };
  int32_t lossPoints = 0;
  for (int64_t change = 1;; ++change) {
    SCOPED_TRACE("power lost at change " + std::to_string(change));
    std::filesystem::remove(root + "/Bank.nvxd");
    bool appended = false;
    {
      TBooted booted(machine, root, tables_);
      Session& session = booted.session;
      TNvxTable& table = MakeTable(session, "Kunden.dat", true);
      ASSERT_FALSE(HasFailure());
      for (int32_t nr = 1; nr <= 4; ++nr) {
        Bytes r = NewRecord(table);
        ASSERT_EQ(table.InitNewRecord(r.data()), TNvxResult::Success());
        table.SetIntegerField(r.data(), kNr, false, nr);
        ASSERT_TRUE(table.AppendRecord(r.data(), MemoValue(kText, memo(nr))).Ok());
      }
      ThvFileSystem& fs = table.JournalFileSystem();
      ASSERT_NE(fs.AsContainer(), nullptr);
      ASSERT_EQ(table.WriteLock(), TNvxResult::Success());
      // Each change journals its record's memo of 150 KB: two of them reach the file.
      ASSERT_TRUE(Modify(table, 1, 10));
      ASSERT_TRUE(Modify(table, 2, 20));
      ASSERT_TRUE(fs.SyncDirectory("")); // whatever commits the container
      ASSERT_TRUE(Modify(table, 3, 30));
      ASSERT_TRUE(Modify(table, 4, 40));
      {
        const auto hold = fs.HoldWriteTransaction();
        ASSERT_NE(hold, nullptr);
        hold->Abandon();
      }
      appended = Append(table, 5, true);
      machine.PowerLossAt(machine.Changes() + change);
      TNvxResult unlocked;
      try {
        unlocked = table.WriteUnlock();
      } catch (const std::exception& e) {
        ASSERT_TRUE(machine.IsDown()) << e.what();
      }
      if (!machine.IsDown()) {
        EXPECT_EQ(unlocked, TNvxResult::Success()) << "the lock's flush went through";
        EXPECT_FALSE(table.HasJournal());
        break;
      }
    }
    ++lossPoints;
    machine.Restart();
    TRestarted restarted(machine, root, tables_);
    ASSERT_FALSE(HasFailure());
    TNvxTable& table = *restarted.table;
    const int32_t count = table.GetRecordCount();
    int32_t changed = 0;
    for (int32_t no = 1; no <= 4; ++no) {
      Bytes r = NewRecord(table);
      ASSERT_EQ(table.ReadRecord(no, r.data()), TNvxResult::Success());
      int32_t nr = 0;
      table.GetIntegerField(r.data(), kNr, nr);
      std::string text;
      ASSERT_EQ(table.GetMemoText(r.data(), kText, false, -1, text), TNvxResult::Success());
      if (nr == no * 10 && text == "Neu " + std::to_string(nr)) ++changed;
      else EXPECT_TRUE(nr == no && text == memo(no)) << "record " << no;
    }
    if (changed == 0) EXPECT_EQ(count, 4) << "none of the lock's changes";
    else EXPECT_TRUE(changed == 4 && count == (appended ? 5 : 4)) << changed << " of 4 changed, " << count << " records";
    ExpectSound(restarted.session, table);
    if (HasFailure()) return;
  }
  EXPECT_GT(lossPoints, 2);
}

} // namespace table_joint_flush_test
} // namespace
