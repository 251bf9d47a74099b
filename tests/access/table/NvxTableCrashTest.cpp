// A writer that commits transactions, stopped at any moment: killed with
// SIGKILL in another process, or by a power loss of the machine (also one
// that flushes batches outside a transaction). The next
// session that opens the table finds it holding exactly the transactions
// that were committed (the one whose commit was under way may have made it
// or not, whole either way), undoes and removes the journal the writer left,
// and the consistency check finds nothing.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>

#include "tests/access/TableTestSupport.h"
#include "tests/access/TableWorkload.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace table_crash_test {

using namespace tabletest;

constexpr char kChanged = 'o';
constexpr char kCommitted = 'c';

// Expects the table to hold a committed state: transaction Committed's, or
// the next one's (whose commit may have reached the disk before the stop).
void ExpectCommittedState(TNvxTable& table, const std::vector<std::vector<Entry>>& states, int32_t committed) {
  const std::vector<Entry> rows = Workload::Read(table);
  const auto at = static_cast<size_t>(committed);
  const bool asCommitted = rows == states[at];
  const bool withNext = at + 1 < states.size() && rows == states[at + 1];
  EXPECT_TRUE(asCommitted || withNext) << "committed " << committed << ", records " << rows.size() << " (expected "
                                       << states[at].size() << ")";
}

class TableCrashTest : public TableTest {
protected:
  void CreateEntries(Session& session) {
    TNvxTable& t = session.NewTable(kEntryTable);
    session.Create(t, 5, {{"Id", ctRecordId, 1}, {"Betrag", ctLongInt}, {"Notiz", ctMemo}});
    session.Open(t);
    ASSERT_TRUE(t.CreateIndex("Betrag", "Betrag", {}, 0, false).Ok());
    ASSERT_EQ(t.Close(), TNvxResult::Success());
  }
  // The entry table made and opened in Session.
  TNvxTable& CreateAndOpenEntries(Session& session) {
    CreateEntries(session);
    TNvxTable& table = session.NewTable(kEntryTable);
    session.Open(table);
    return table;
  }
};

// ---------------------------------------------------------------------------
// Killed

// The writer of the kill test: commits transaction after transaction of its
// workload, telling the test of every change and every commit.
int Writer(nvxtest::ChildChannel& channel, const std::string& root, nvxtest::FakeRelationTables& tables,
           uint32_t seed) {
  // The test's page manager (and its cache) is the parent's; this process
  // starts with one of its own.
  for (const char digit : std::to_string(getpid())) channel.Send(digit);
  channel.Send('p');
  (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
  GetPageManager()->SetSyncOnFlush(false); // a killed process loses nothing the system holds
  Session session(root, tables, 2, 200);
  TNvxTable& table = session.NewTable(kEntryTable);
  table.SetFlags(kNvxOpenRights);
  if (table.Open(false).Failed()) return 2;
  Workload workload(seed);
  for (;;) {
    const auto changes = workload.NextTransaction(table.GetRecordCount());
    if (Workload::Commit(table, changes, [&] { channel.Send(kChanged); }).Failed()) return 3;
    channel.Send(kCommitted);
  }
}

TEST_F(TableCrashTest, AWriterKilledAtRandomMomentsLosesNoCommitAndLeavesNoHalfOfOne) {
  constexpr int32_t kTrials = 120;
  std::mt19937 random(4711);
  int32_t journalsLeft = 0;
  GetPageManager()->SetSyncOnFlush(false);
  for (int32_t trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    nvxtest::TempDir folder;
    const std::string root = folder.Path().string();
    const uint32_t seed = 100 + static_cast<uint32_t>(trial);
    {
      Session creator(root, tables_, 3, 300);
      CreateEntries(creator);
    }
    int32_t committed = 0;
    {
      nvxtest::ForkedChild writer([&](nvxtest::ChildChannel& channel) { return Writer(channel, root, tables_, seed); });
      ASSERT_TRUE(writer.Started());
      std::string pid;
      for (char c = writer.Receive(); c != 'p' && c != 0; c = writer.Receive()) pid += c;
      ASSERT_FALSE(pid.empty());
      // Killed after a random number of its messages: in the middle of a
      // change, between changes, or while a commit writes its files.
      const int32_t messages = 1 + static_cast<int32_t>(random() % 40);
      for (int32_t m = 0; m < messages; ++m) {
        const char message = writer.Receive();
        ASSERT_NE(message, 0) << "the writer ended early";
        if (message == kCommitted) ++committed;
      }
      kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
      for (char message = writer.Receive(); message != 0; message = writer.Receive())
        if (message == kCommitted) ++committed;
      writer.Wait();
    }
    if (std::filesystem::exists(folder.Path() / "Kasse.tra")) ++journalsLeft;
    const auto states = CommittedStates(seed, committed + 1);
    Session reader(root, tables_, 4, 400);
    TNvxTable& table = reader.NewTable(kEntryTable);
    reader.Open(table);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Kasse.tra")) << "the journal stays after the open";
    ExpectCommittedState(table, states, committed);
    ExpectSound(reader, table);
    if (HasFailure()) return;
  }
  EXPECT_GT(journalsLeft, kTrials / 3) << "most kills should fall inside a transaction";
}

// ---------------------------------------------------------------------------
// Power loss

// Where the power fails and how much of what was not synced survives.
struct Loss {
  int64_t Change;
  int32_t TornSectors;
  double UnsyncedSurvival;
};
constexpr Loss kLossKinds[] = {{0, 0, 0}, {0, 1, 0.5}, {0, 3, 1.0}, {0, 0, 0.25}};

// A fresh folder on a machine whose power fails at a change, in the way of
// the change's loss kind.
class PoweredFolder {
public:
  explicit PoweredFolder(int64_t Change) : kind_(kLossKinds[Change % std::size(kLossKinds)]), machine(os_) {
    os_.SetRoot(folder_.Path().string());
    machine.SyncsReachTheDisk = false;
    machine.UnsyncedSurvival = kind_.UnsyncedSurvival;
    machine.Seed = static_cast<uint32_t>(Change);
  }
  // A session whose databases' files go through the machine.
  std::unique_ptr<Session> NewSession(nvxtest::FakeRelationTables& Tables, uint16_t Handle, TNvxRltnIdx FirstSlot) {
    auto session = std::make_unique<Session>(folder_.Path().string(), Tables, Handle, FirstSlot);
    session->Services().SetDatabaseFileSystem(&machine);
    session->Services().SetDirectoryFileSystem(&machine);
    return session;
  }
  // The power fails at the Change-th change from now.
  void LoseAt(int64_t Change) { machine.PowerLossAt(machine.Changes() + Change, kind_.TornSectors); }

private:
  Loss kind_;
  nvxtest::TempDir folder_;
  ThvOSFileSystem os_;

public:
  fstest::FaultInjectingFileSystem machine;
};

TEST_F(TableCrashTest, APowerLossAtAnyWriteLosesNoCommitAndLeavesNoHalfOfOne) {
  constexpr int32_t kTransactions = 6;
  constexpr uint32_t kSeed = 99;
  const auto states = CommittedStates(kSeed, kTransactions + 1);
  int32_t lossPoints = 0, recovered = 0;
  for (int64_t change = 1;; ++change) {
    SCOPED_TRACE("power lost at change " + std::to_string(change));
    PoweredFolder folder(change);
    fstest::FaultInjectingFileSystem& machine = folder.machine;
    int32_t committed = 0;
    {
      const auto writer = folder.NewSession(tables_, 2, 200);
      TNvxTable& table = CreateAndOpenEntries(*writer);
      folder.LoseAt(change);
      Workload workload(kSeed);
      for (int32_t k = 0; k < kTransactions && !machine.IsDown(); ++k) {
        if (Workload::Commit(table, workload.NextTransaction(table.GetRecordCount()), [] {}).Failed()) break;
        if (!machine.IsDown()) ++committed;
      }
      if (!machine.IsDown()) {
        ASSERT_EQ(committed, kTransactions) << writer->Services().GetErrorText();
        break; // every change of the run has had its loss
      }
    }
    ++lossPoints;
    machine.Restart();

    const auto readerSession = folder.NewSession(tables_, 3, 300);
    Session& reader = *readerSession;
    TNvxTable& table = reader.NewTable(kEntryTable);
    reader.Open(table);
    if (Workload::Read(table) != states[static_cast<size_t>(committed)]) ++recovered;
    ExpectCommittedState(table, states, committed);
    ExpectSound(reader, table);
    if (HasFailure()) return;
  }
  EXPECT_GT(lossPoints, 100);
  RecordProperty("LossPoints", lossPoints);
  RecordProperty("CommitsThatMadeItBeforeTheLoss", recovered);
}

// Outside a transaction: batches of changes, each ended by a flush, with
// the power failing at every change to the disk in turn. The table opens
// with every batch whose flush returned and perhaps some of the next one's
// changes, each whole (a change outside a transaction flushes at its end),
// and the consistency check finds nothing: each index counts the records.
TEST_F(TableCrashTest, APowerLossOutsideATransactionKeepsEveryFlushedBatch) {
  constexpr int32_t kBatches = 3;
  Workload workload(77);
  // The table after each change, and the change that ends each batch.
  std::vector<std::vector<Entry>> states(1);
  std::vector<std::vector<Workload::Change>> batches;
  std::vector<size_t> batchEnds = {0};
  int32_t nextId = 1;
  for (int32_t k = 0; k < kBatches; ++k) {
    batches.push_back(workload.NextTransaction(static_cast<int32_t>(states.back().size())));
    for (const Workload::Change& change : batches.back()) {
      std::vector<Entry> rows = states.back();
      Workload::Apply(rows, nextId, {change});
      states.push_back(std::move(rows));
    }
    batchEnds.push_back(states.size() - 1);
  }
  int32_t lossPoints = 0;
  for (int64_t change = 1;; ++change) {
    SCOPED_TRACE("power lost at change " + std::to_string(change));
    PoweredFolder folder(change);
    fstest::FaultInjectingFileSystem& machine = folder.machine;
    int32_t flushed = 0;
    {
      const auto writer = folder.NewSession(tables_, 2, 200);
      TNvxTable& table = CreateAndOpenEntries(*writer);
      folder.LoseAt(change);
      for (const auto& batch : batches) {
        if (Workload::Apply(table, batch, [] {}).Failed() || table.Flush(false).Failed() || machine.IsDown()) break;
        ++flushed;
      }
      if (!machine.IsDown()) break; // every change of the run has had its loss
    }
    ++lossPoints;
    machine.Restart();

    const auto readerSession = folder.NewSession(tables_, 3, 300);
    Session& reader = *readerSession;
    TNvxTable& table = reader.NewTable(kEntryTable);
    reader.Open(table);
    const std::vector<Entry> rows = Workload::Read(table);
    const auto first = states.begin() + static_cast<std::ptrdiff_t>(batchEnds[static_cast<size_t>(flushed)]);
    const auto last = states.begin() + static_cast<std::ptrdiff_t>(batchEnds[std::min<size_t>(flushed + 1, kBatches)]);
    EXPECT_NE(std::find(first, last + 1, rows), last + 1)
        << "flushed " << flushed << " batches, records " << rows.size();
    ExpectSound(reader, table);
    if (HasFailure()) return;
  }
  EXPECT_GT(lossPoints, 20);
  RecordProperty("LossPoints", lossPoints);
}

} // namespace table_crash_test
} // namespace
