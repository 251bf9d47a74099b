// A recovering open stopped at every change it makes to a file, again and
// again in a row. A writer leaves the table with the journal of a transaction
// whose pages reached the files (the machine stops after the transaction's
// flush); the next open undoes it, and that open stops at its n-th change of a
// file (a kill: what was written stays; or a power loss: what was not synced
// goes), then the open after it stops at its n-th change too, and so on. The
// open after the last stop brings the table back with exactly the committed
// transactions, sound indexes (the user index's description survives) and a
// sound memo file, in a folder database and in a single-file one.
//
// CI runs every cut point with a stop of the kill kind and of the power-loss
// kind by turns, and three stops in a row at every third point; NVX_FULL_SWEEP=1
// runs three stops in a row at every point.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"
#include "tests/access/TableWorkload.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_recovery_crash_test {

using namespace tabletest;
namespace fs = std::filesystem;

constexpr uint32_t kSeed = 2024;
constexpr int32_t kCommitted = 4;
constexpr int32_t kStopsInARow = 3;

class RecoveryCrashTest : public TableTest, public ::testing::WithParamInterface<Place> {
protected:
  // The table after kCommitted transactions and the changes of one more,
  // flushed with its journal, when the machine stopped: in Leftover.
  void MakeLeftover(const std::string& Leftover) {
    ThvOSFileSystem os;
    os.SetRoot(Leftover);
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    Database database(machine, Leftover, GetParam().InContainer, true);
    Session writer(Leftover, tables_, 2, 200);
    database.Attach(writer, machine);
    TNvxTable& t = writer.NewTable(kEntryTable);
    writer.Create(t, 5, {{"Id", ctRecordId, 1}, {"Betrag", ctLongInt}, {"Notiz", ctMemo}});
    writer.Open(t);
    ASSERT_TRUE(t.CreateIndex("Betrag", "Betrag", {}, 0, false).Ok()) << writer.Services().GetErrorText();
    Workload workload(kSeed);
    for (int32_t k = 0; k < kCommitted; ++k)
      ASSERT_EQ(Workload::Commit(t, workload.NextTransaction(t.GetRecordCount()), [] {}), TNvxResult::Success());
    writer.Services().SetTransactionState(TNvxTransactionState::Running);
    for (int32_t k = 0; k < 3; ++k)
      ASSERT_EQ(Workload::Apply(t, workload.NextTransaction(t.GetRecordCount()), [] {}), TNvxResult::Success())
          << writer.Services().GetErrorText();
    ASSERT_EQ(t.FlushTransaction(), TNvxResult::Success());
    machine.PowerLoss();
  }

  // One open of the table on Machine in Root, stopped at its Cut-th change
  // (none: 0). True when the stop came (the open was not over before it).
  bool StoppedOpen(fstest::FaultInjectingFileSystem& Machine, const std::string& Root, int64_t Cut, bool Kill) {
    Database database(Machine, Root, GetParam().InContainer, true);
    Session session(Root, tables_, 3, 300);
    database.Attach(session, Machine);
    TNvxTable& t = session.NewTable(kEntryTable);
    Machine.UnsyncedSurvival = Kill ? 1.0 : 0.0;
    Machine.PowerLossAt(Machine.Changes() + Cut);
    t.SetFlags(kNvxOpenRights);
    (void)t.Open(false);
    const bool stopped = Machine.IsDown();
    if (!stopped) Machine.PowerLoss(); // the loss never comes inside this open
    return stopped;
  }
};

TEST_P(RecoveryCrashTest, ARecoveringOpenStoppedAtAnyChangeAgainAndAgainLeavesTheCommittedTable) {
  const bool fullSweep = std::getenv("NVX_FULL_SWEEP") != nullptr;
  const auto expected = CommittedStates(kSeed, kCommitted + 1)[kCommitted];
  nvxtest::TempDir leftover;
  MakeLeftover(leftover.Path().string());
  if (HasFatalFailure()) return;

  int32_t cuts = 0, stops = 0;
  for (int64_t cut = 1;; ++cut) {
    SCOPED_TRACE("stopped at change " + std::to_string(cut));
    nvxtest::TempDir copy;
    const std::string root = copy.Path().string();
    fs::copy(leftover.Path(), copy.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ThvOSFileSystem os;
    os.SetRoot(root);
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    machine.Seed = static_cast<uint32_t>(cut);
    const int32_t rounds = fullSweep || cut % 3 == 0 ? kStopsInARow : 1;
    bool past = false;
    for (int32_t round = 0; round < rounds; ++round) {
      const bool stopped = StoppedOpen(machine, root, cut, (cut + round) % 2 == 0);
      machine.Restart();
      if (!stopped) {
        past = round == 0; // the first open made fewer changes: every cut point is done
        break;
      }
      ++stops;
    }
    if (past) break;
    ++cuts;

    Database database(machine, root, GetParam().InContainer, true);
    Session reader(root, tables_, 4, 400);
    database.Attach(reader, machine);
    TNvxTable& t = reader.NewTable(kEntryTable);
    t.SetFlags(kNvxOpenRights);
    ASSERT_EQ(t.Open(false), TNvxResult::Success()) << reader.Services().GetErrorText();
    EXPECT_EQ(Workload::Read(t), expected);
    ExpectSound(reader, t);
    if (HasFailure()) return;
  }
  EXPECT_GT(cuts, 10); // the sweep reached into the recovery
  RecordProperty("CutPoints", cuts);
  RecordProperty("Stops", stops);
}

INSTANTIATE_TEST_SUITE_P(Places, RecoveryCrashTest, ::testing::Values(Place{"Folder", false}, Place{"SingleFile", true}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace table_recovery_crash_test
} // namespace
