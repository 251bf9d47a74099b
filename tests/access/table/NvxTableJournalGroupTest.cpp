// A transaction over two tables (a transfer between accounts and its ledger
// row) stopped at any moment: by a power loss at every write and sync of its
// commit, by a failing write or sync, or by SIGKILL of the writer. After
// recovery both tables hold the transfer or neither does, every time, in a
// folder database and in a single-file one; no committed transfer is lost.
// NVX_SOAK_ROUNDS raises the number of kill rounds (the soak run).

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "foundation/hvCompoundFile.h"
#include "storage/NvxCommitRecord.h"
#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"
#include "tests/access/TransferBankSetup.h"
#include "tests/access/TransferWorkload.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace table_journal_group_test {

using namespace tabletest;
using fstest::FsCall;

// How large each transaction is, and the cache budget it runs under: one
// transfer in a roomy cache, or a batch that spills its pages.
struct Workload {
  int32_t Batch = 1;
  int32_t BudgetKB = 8192;
};
constexpr Workload kSpilling{6, 16};


// Both tables hold the same transfers, at least the Committed runs' and at
// most one run more (the one whose commit was under way), whole runs only,
// and are sound.
void ExpectWholeTransfers(Session& session, int32_t committed, int32_t batch = 1) {
  TNvxTable& accounts = session.NewTable(kAccountTable);
  TNvxTable& ledger = session.NewTable(kLedgerTable);
  session.Open(accounts);
  session.Open(ledger);
  const Bank bank = TransferBank(accounts, ledger).Read();
  EXPECT_TRUE(bank.LedgerInOrder);
  EXPECT_GE(bank.LedgerRows, committed * batch) << "a committed transfer is lost";
  EXPECT_LE(bank.LedgerRows, (committed + 1) * batch);
  EXPECT_EQ(bank.LedgerRows % batch, 0) << "a part of a transaction stays";
  EXPECT_EQ(bank.Balances, BalancesAfter(bank.LedgerRows)) << "the accounts hold another number of transfers than "
                                                              "the ledger's "
                                                           << bank.LedgerRows;
  ExpectSound(session, accounts);
  ExpectSound(session, ledger);
}

bool NoJournalLeft(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".tra") return false;
  return true;
}

bool NoCommitRecordLeft(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == kNvxCommitRecordExtension || entry.path().extension() == ".tra") return false;
  return true;
}

class TableJournalGroupTest : public TableTest, public ::testing::WithParamInterface<Place> {
protected:
  void PowerLossAtEveryChange(Workload work, int32_t runs, int32_t minLossPoints);
  void KilledAtRandomMoments(Workload work, int32_t rounds);
  void FailingCallInTheCommit(FsCall call, Workload work = {});
  // Creates the bank's tables in a session of its own, ended when it returns.
  void CreateBankIn(const std::string& root, Database& db, ThvFileSystem& disk) {
    Session creator(root, tables_, 2, 200);
    db.Attach(creator, disk);
    CreateBank(creator);
  }
};

// ---------------------------------------------------------------------------
// Power loss at every write and sync

struct Loss {
  int32_t TornSectors;
  double UnsyncedSurvival;
};

// Runs transfers and loses the power at the first, second, ... change of the
// disk; after each loss the database must hold whole runs only.
void TableJournalGroupTest::PowerLossAtEveryChange(Workload work, int32_t runs, int32_t minLossPoints) {
  const Place place = GetParam();
  constexpr Loss kKinds[] = {{0, 0}, {1, 0.5}, {3, 1.0}, {0, 0.25}};
  int32_t lossPoints = 0;
  for (int64_t change = 1;; ++change) {
    const Loss kind = kKinds[change % std::size(kKinds)];
    SCOPED_TRACE("power lost at change " + std::to_string(change));
    nvxtest::TempDir folder;
    const std::string root = folder.Path().string();
    ThvOSFileSystem os;
    os.SetRoot(root);
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    machine.UnsyncedSurvival = kind.UnsyncedSurvival;
    machine.Seed = static_cast<uint32_t>(change);
    int32_t committed = 0;
    {
      const BootManager boot(true, work.BudgetKB);
      Database db(machine, root, place.InContainer, true);
      CreateBankIn(root, db, machine);
      if (HasFatalFailure()) return;
      Session writer(root, tables_, 3, 300);
      db.Attach(writer, machine);
      TransferBank bank = OpenBank(writer, work.Batch);
      machine.PowerLossAt(machine.Changes() + change, kind.TornSectors);
      for (int32_t k = 0; k < runs && !machine.IsDown(); ++k) {
        if (bank.Run(k, [] {}).Failed()) break;
        if (!machine.IsDown()) ++committed;
      }
      if (!machine.IsDown()) {
        ASSERT_EQ(committed, runs) << writer.Services().GetErrorText();
        // The run that no loss stopped spilled as often as the others did.
        if (work.Batch > 1) {
          EXPECT_GT(bank.Spills(), 0);
        }
        break; // every change of the run has had its loss
      }
    }
    ++lossPoints;
    machine.Restart();
    const BootManager boot(true, work.BudgetKB);
    Database db(machine, root, place.InContainer, true);
    Session reader(root, tables_, 4, 400);
    db.Attach(reader, machine);
    ExpectWholeTransfers(reader, committed, work.Batch);
    if (HasFailure()) return;
  }
  EXPECT_GT(lossPoints, minLossPoints);
  RecordProperty("LossPoints", lossPoints);
}

TEST_P(TableJournalGroupTest, APowerLossAtAnyWriteOrSyncLeavesBothTablesWithTheTransferOrNeither) {
  PowerLossAtEveryChange(Workload{}, 3, 20);
}

TEST_P(TableJournalGroupTest, APowerLossWhileATransactionSpillsLeavesWholeTransactionsOnly) {
  PowerLossAtEveryChange(kSpilling, 2, 60);
}

// ---------------------------------------------------------------------------
// A failing write or sync

// Makes one call of the kind Call fail in a transfer and its commit: the
// first, then the second, ... until the transfer makes no more. Afterwards
// the session and a new one see the transfer in both tables or in neither,
// and a new one opens both tables.
void TableJournalGroupTest::FailingCallInTheCommit(FsCall call, Workload work) {
  const Place place = GetParam();
  for (int32_t after = 0;; ++after) {
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(call)) + " fails after " + std::to_string(after));
    nvxtest::TempDir folder;
    const std::string root = folder.Path().string();
    ThvOSFileSystem os;
    os.SetRoot(root);
    fstest::FaultInjectingFileSystem disk(os);
    disk.SyncsReachTheDisk = false;
    const BootManager boot(true, work.BudgetKB);
    Database db(disk, root, place.InContainer, true);
    bool failed = false, fired = false;
    CreateBankIn(root, db, disk);
    if (HasFatalFailure()) return;
    {
      Session writer(root, tables_, 3, 300);
      db.Attach(writer, disk);
      TransferBank bank = OpenBank(writer, work.Batch);
      ASSERT_EQ(bank.Run(0, [] {}), TNvxResult::Success());
      const int64_t before = disk.Calls(call);
      disk.Inject({.Call = call, .After = after, .Times = 1});
      failed = bank.Run(1, [] {}).Failed();
      disk.ClearFaults();
      // A failure names the file it met.
      if (failed) EXPECT_EQ(writer.Services().GetErrorText().find("\"\""), std::string::npos)
          << writer.Services().GetErrorText();
      fired = disk.Calls(call) > before + after;
      // What the session sees at once: both or neither (a failure after
      // the commit point, a folder that cannot be synced, keeps both).
      const Bank now = bank.Read();
      EXPECT_EQ(now.LedgerRows, failed ? now.LedgerRows : 2 * work.Batch);
      EXPECT_GE(now.LedgerRows, work.Batch);
      EXPECT_EQ(now.LedgerRows % work.Batch, 0);
      EXPECT_EQ(now.Balances, BalancesAfter(now.LedgerRows));
    }
    Session reader(root, tables_, 4, 400);
    db.Attach(reader, disk);
    ExpectWholeTransfers(reader, failed ? 1 : 2, work.Batch);
    if (HasFailure()) return;
    if (!fired) { // past the transfer's last call of this kind
      RecordProperty("FailurePoints", after);
      return;
    }
  }
}

TEST_P(TableJournalGroupTest, AWriteThatFailsInTheCommitLeavesTheTransferInBothTablesOrNeither) {
  FailingCallInTheCommit(FsCall::Write);
}

TEST_P(TableJournalGroupTest, ASyncThatFailsInTheCommitLeavesTheTransferInBothTablesOrNeither) {
  FailingCallInTheCommit(FsCall::Flush);
}

TEST_P(TableJournalGroupTest, AFolderSyncThatFailsInTheCommitLeavesTheTransferInBothTablesOrNeither) {
  FailingCallInTheCommit(FsCall::SyncDirectory);
}

TEST_P(TableJournalGroupTest, ADeleteThatFailsInTheCommitLeavesTheTransferInBothTablesOrNeither) {
  FailingCallInTheCommit(FsCall::Delete);
}

TEST_P(TableJournalGroupTest, AWriteOrSyncThatFailsWhileATransactionSpillsLeavesWholeTransactionsOnly) {
  for (const FsCall call : {FsCall::Write, FsCall::Flush}) {
    FailingCallInTheCommit(call, kSpilling);
    if (HasFailure()) return;
  }
}

// ---------------------------------------------------------------------------
// Syncing switched off

TEST_F(TableJournalGroupTest, WithSyncingOffATransferSyncsNothing) {
  const std::string root = dir.Path().string();
  ThvOSFileSystem os;
  os.SetRoot(root);
  fstest::FaultInjectingFileSystem disk(os);
  const BootManager boot(false);
  {
    Session creator(root, tables_, 2, 200);
    CreateBank(creator);
  }
  Session session(root, tables_, 3, 300);
  session.Services().SetDatabaseFileSystem(&disk);
  session.Services().SetDirectoryFileSystem(&disk);
  TransferBank bank = OpenBank(session);
  const int64_t flushes = disk.Calls(FsCall::Flush), folderSyncs = disk.Calls(FsCall::SyncDirectory);
  for (int32_t k = 0; k < 3; ++k) ASSERT_EQ(bank.Run(k, [] {}), TNvxResult::Success());
  EXPECT_EQ(disk.Calls(FsCall::Flush), flushes) << "no fdatasync";
  EXPECT_EQ(disk.Calls(FsCall::SyncDirectory), folderSyncs) << "no fsync of a folder";
  EXPECT_EQ(bank.Read().LedgerRows, 3);
}

// ---------------------------------------------------------------------------
// Spills within a transaction

// A spill makes the journal durable before its pages reach the files; the
// files themselves wait for the commit's sync (a power loss meanwhile is
// undone from the journal, above). Each spill costs one sync, not one per
// file. In a container a spill commits nothing: journal and pages stay in the
// container's write transaction, which the commit makes durable whole; what
// syncs remain (the new journal's entry, the rollback file before a tile of
// the last commit is overwritten) do not come with every spill.
TEST_P(TableJournalGroupTest, ASpillWithinATransactionSyncsTheJournalAloneAndInAContainerCommitsNothing) {
  const Place place = GetParam();
  const std::string root = dir.Path().string();
  ThvOSFileSystem os;
  os.SetRoot(root);
  fstest::FaultInjectingFileSystem disk(os);
  disk.SyncsReachTheDisk = false;
  const BootManager boot(true, kSpilling.BudgetKB);
  Database db(disk, root, place.InContainer, true);
  {
    Session creator(root, tables_, 2, 200);
    db.Attach(creator, disk);
    CreateBank(creator);
    if (HasFatalFailure()) return;
  }
  Session session(root, tables_, 3, 300);
  db.Attach(session, disk);
  constexpr int32_t kBatch = 40;
  TransferBank bank = OpenBank(session, kBatch);
  const int32_t spillsBefore = bank.Spills();
  const int64_t syncsBefore = disk.Calls(FsCall::Flush);
  int32_t spills = 0;
  int64_t syncs = 0;
  ASSERT_EQ(bank.Run(0,
                     [&] {
                       spills = bank.Spills() - spillsBefore;
                       syncs = disk.Calls(FsCall::Flush) - syncsBefore;
                     }),
            TNvxResult::Success())
      << session.Services().GetErrorText();
  ASSERT_GT(spills, 1);
  if (place.InContainer) EXPECT_LT(syncs * 10, spills) << "spills within a transaction commit the container";
  else EXPECT_LE(syncs, spills) << "a spill within a transaction syncs the table's files";
  EXPECT_GT(disk.Calls(FsCall::Flush), syncsBefore + syncs) << "the commit syncs";
  const Bank after = bank.Read();
  EXPECT_EQ(after.LedgerRows, kBatch);
  EXPECT_TRUE(after.LedgerInOrder);
  EXPECT_EQ(after.Balances, BalancesAfter(kBatch));
}

// ---------------------------------------------------------------------------
// Killed

constexpr char kStep = 'o';
constexpr char kCommitted = 'c';

int Writer(nvxtest::ChildChannel& channel, const std::string& root, bool inContainer, Workload work,
           nvxtest::FakeRelationTables& tables) {
  for (const char digit : std::to_string(getpid())) channel.Send(digit);
  channel.Send('p');
  // The test's page manager is the parent's; this process starts with its own.
  (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
  GetPageManager()->IncCacheLimit(work.BudgetKB);
  GetPageManager()->SetSyncOnFlush(false); // a killed process loses nothing the system holds
  ThvOSFileSystem os;
  os.SetRoot(root);
  Database db(os, root, inContainer, false);
  Session session(root, tables, 2, 200);
  db.Attach(session, os);
  TNvxTable& accounts = session.NewTable(kAccountTable);
  TNvxTable& ledger = session.NewTable(kLedgerTable);
  for (TNvxTable* table : {&accounts, &ledger}) {
    table->SetFlags(kNvxOpenRights);
    if (table->Open(false).Failed()) return 2;
  }
  TransferBank bank(accounts, ledger, work.Batch);
  for (int32_t k = 0;; ++k) {
    if (bank.Run(k, [&] { channel.Send(kStep); }).Failed()) return 3;
    channel.Send(kCommitted);
  }
}

int32_t KillRounds() {
  if (const char* soak = std::getenv("NVX_SOAK_ROUNDS")) return std::max(1, std::atoi(soak));
  return 200;
}

// Kills a writer of transfers at random moments; after each kill the
// database must hold whole runs only, and every committed one.
void TableJournalGroupTest::KilledAtRandomMoments(Workload work, int32_t rounds) {
  const Place place = GetParam();
  // The messages of a run: three changes per transfer and the commit.
  const int32_t runMessages = 3 * work.Batch + 1;
  std::mt19937 random(place.InContainer ? 4712 : 4711);
  int32_t halfLeft = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    nvxtest::TempDir folder;
    const std::string root = folder.Path().string();
    {
      const BootManager boot(false);
      ThvOSFileSystem os;
      os.SetRoot(root);
      Database db(os, root, place.InContainer, false);
      Session creator(root, tables_, 3, 300);
      db.Attach(creator, os);
      CreateBank(creator);
      if (HasFatalFailure()) return;
    }
    int32_t committed = 0;
    {
      nvxtest::ForkedChild writer(
          [&](nvxtest::ChildChannel& channel) { return Writer(channel, root, place.InContainer, work, tables_); });
      ASSERT_TRUE(writer.Started());
      std::string pid;
      for (char c = writer.Receive(); c != 'p' && c != 0; c = writer.Receive()) pid += c;
      ASSERT_FALSE(pid.empty());
      // Killed after a random number of its messages: inside a transfer, or
      // while its commit writes the record, the journals and the files.
      const int32_t messages = 1 + static_cast<int32_t>(random() % (6 * runMessages));
      for (int32_t m = 0; m < messages; ++m) {
        const char message = writer.Receive();
        ASSERT_NE(message, 0) << "the writer ended early";
        if (message == kCommitted) ++committed;
      }
      const uint32_t spin = random() % 200000;
      for (uint32_t i = 0; i < spin; ++i) asm volatile("" ::: "memory"); // a random moment, without sleeping
      kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
      for (char message = writer.Receive(); message != 0; message = writer.Receive())
        if (message == kCommitted) ++committed;
      writer.Wait();
    }
    if (!place.InContainer && !NoCommitRecordLeft(folder.Path())) ++halfLeft;
    const BootManager boot(false);
    ThvOSFileSystem os;
    os.SetRoot(root);
    Database db(os, root, place.InContainer, false);
    Session reader(root, tables_, 4, 400);
    db.Attach(reader, os);
    ExpectWholeTransfers(reader, committed, work.Batch);
    // A record that no journal names yet (killed while it was written) may
    // stay: no process can tell it from a commit still under way.
    if (!place.InContainer) {
      EXPECT_TRUE(NoJournalLeft(folder.Path())) << "a journal stays";
    }
    if (HasFailure()) return;
  }
  RecordProperty("KilledWithJournalsLeft", halfLeft);
}

TEST_P(TableJournalGroupTest, AWriterKilledAtRandomMomentsLeavesBothTablesWithTheTransferOrNeither) {
  KilledAtRandomMoments(Workload{}, KillRounds());
}

TEST_P(TableJournalGroupTest, AWriterKilledWhileItsTransactionsSpillLeavesWholeTransactionsOnly) {
  KilledAtRandomMoments(kSpilling, std::max(1, KillRounds() / 4));
}

INSTANTIATE_TEST_SUITE_P(Places, TableJournalGroupTest,
                         ::testing::Values(Place{"Folder", false}, Place{"Container", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace table_journal_group_test
} // namespace
