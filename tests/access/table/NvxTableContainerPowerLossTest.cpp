// A single-file database after a power loss in the middle of a transaction
// over two tables: the next boot of the same process opens both tables (their
// journals are found and undone) and holds whole transfers only. The boot that
// lost its power closes its container on a dead disk; nothing of that
// container may stand in the way of the next one.

#include <gtest/gtest.h>

#include <string>

#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"
#include "tests/access/TransferBankSetup.h"
#include "tests/access/TransferWorkload.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace table_container_power_loss_test {

using namespace tabletest;

constexpr int32_t kRuns = 3;

// How large each transaction is, and the cache budget it runs under: one
// transfer in a roomy cache, or a batch that spills its pages.
struct TransferLoad {
  const char* Name;
  int32_t Batch;
  int32_t BudgetKB;
};
constexpr TransferLoad kLoads[] = {{"OneTransfer", 1, 8192}, {"SpillingBatch", 6, 16}};

class TableContainerPowerLossTest : public TableTest, public ::testing::WithParamInterface<TransferLoad> {};

// The power goes at the n-th write or sync of the transfers, for every n; each
// time the next boot must open the tables and find whole transfers.
TEST_P(TableContainerPowerLossTest, TheBootAfterAPowerLossInATransactionOpensTheTablesWithWholeTransfers) {
  const TransferLoad work = GetParam();
  int32_t lossPoints = 0;
  for (int64_t change = 1;; ++change) {
    SCOPED_TRACE("power lost at change " + std::to_string(change));
    nvxtest::TempDir folder;
    const std::string root = folder.Path().string();
    ThvOSFileSystem os;
    os.SetRoot(root);
    fstest::FaultInjectingFileSystem machine(os);
    machine.SyncsReachTheDisk = false;
    machine.UnsyncedSurvival = change % 2 == 0 ? 0.5 : 0.0;
    machine.Seed = static_cast<uint32_t>(change);
    int32_t committed = 0;
    {
      const BootManager boot(true, work.BudgetKB);
      Database db(machine, root, true, true);
      {
        Session creator(root, tables_, 2, 200);
        db.Attach(creator, machine);
        CreateBank(creator);
        if (HasFatalFailure()) return;
      }
      Session writer(root, tables_, 3, 300);
      db.Attach(writer, machine);
      TransferBank bank = OpenBank(writer, work.Batch);
      machine.PowerLossAt(machine.Changes() + change);
      try {
        for (int32_t k = 0; k < kRuns && !machine.IsDown(); ++k) {
          if (bank.Run(k, [] {}).Failed()) break;
          if (!machine.IsDown()) ++committed;
        }
      } catch (const std::exception& e) {
        // A container call on the dead disk raises instead of failing.
        ASSERT_TRUE(machine.IsDown()) << e.what();
      }
      if (!machine.IsDown()) {
        ASSERT_EQ(committed, kRuns) << writer.Services().GetErrorText();
        break; // every change of the runs has had its loss
      }
    }
    ++lossPoints;
    machine.Restart();
    const BootManager boot(true, work.BudgetKB);
    Database db(machine, root, true, true);
    Session reader(root, tables_, 4, 400);
    db.Attach(reader, machine);
    TNvxTable& accounts = reader.NewTable(kAccountTable);
    TNvxTable& ledger = reader.NewTable(kLedgerTable);
    accounts.SetFlags(kNvxOpenRights);
    ledger.SetFlags(kNvxOpenRights);
    ASSERT_EQ(accounts.Open(false), TNvxResult::Success()) << reader.Services().GetErrorText();
    ASSERT_EQ(ledger.Open(false), TNvxResult::Success()) << reader.Services().GetErrorText();
    const Bank read = TransferBank(accounts, ledger).Read();
    EXPECT_GE(read.LedgerRows, committed * work.Batch) << "a committed transfer is lost";
    EXPECT_LE(read.LedgerRows, (committed + 1) * work.Batch);
    EXPECT_EQ(read.LedgerRows % work.Batch, 0) << "a part of a transaction stays";
    EXPECT_EQ(read.Balances, BalancesAfter(read.LedgerRows));
    if (HasFailure()) return;
  }
  EXPECT_GT(lossPoints, 10);
}

INSTANTIATE_TEST_SUITE_P(Loads, TableContainerPowerLossTest, ::testing::ValuesIn(kLoads),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace table_container_power_loss_test
} // namespace
