// A table of a data file, an index and a memo file written through the page
// cache, and a machine whose power fails at every write of its flushes: the
// next open succeeds, every flush that returned is there, whatever else is
// there is whole, and an index the crash left behind the records is rebuilt.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/TableHarness.h"
#include "tests/support/TempDir.h"

namespace {

using tabletest::ExpectedRow;
using tabletest::THarnessError;
using tabletest::TRow;
using tabletest::TTableHarness;

// Records appended between two flushes.
const std::vector<int32_t> kBatches = {3, 9, 1, 6};

// How the power loss treats what was not synced: the write it cuts may leave
// whole sectors (torn), and unsynced sectors may reach the disk all the same.
struct LossKind {
  const char* Name;
  int32_t TornSectors;
  double UnsyncedSurvival;
};
constexpr LossKind kLossKinds[] = {
    {"unsynced lost", 0, 0},          {"torn by a sector", 1, 0}, {"torn by five sectors", 5, 0},
    {"a third survives", 0, 0.3},     {"two thirds survive, torn", 2, 0.66},
    {"everything survives", 0, 1.0},
};

// The operating system's folder under a file system that fails like a machine.
struct Machine {
  Machine() : faulty(os) { os.SetRoot(dir.Path().string()); }
  std::unique_ptr<TNvxPageManager> NewManager() {
    auto manager = std::make_unique<TNvxPageManager>();
    manager->IncCacheLimit(8192);
    return manager;
  }
  nvxtest::TempDir dir;
  tabletest::TModelledDiskFileSystem os;
  fstest::FaultInjectingFileSystem faulty;
};

// Checks a table after a crash: at least Durable records, every record whole
// and as appended, and the index walking them all in its order. Then a record
// appended gets a number above every other (a crash left no counter behind;
// a gap is allowed).
void ExpectWholeTable(TTableHarness& table, int32_t durable) {
  const std::vector<TRow> rows = table.Rows();
  EXPECT_GE(int32_t(rows.size()), durable) << "a flush that returned is missing";
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], ExpectedRow(int32_t(i + 1))) << "record " << i + 1;
  std::vector<int32_t> expected(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) expected[i] = int32_t(i + 1);
  std::sort(expected.begin(), expected.end(), [](int32_t a, int32_t b) {
    const int32_t na = ExpectedRow(a).Number, nb = ExpectedRow(b).Number;
    return na != nb ? na < nb : a < b;
  });
  EXPECT_EQ(table.IndexOrder(), expected);
  const int32_t next = int32_t(rows.size()) + 1;
  table.Append(next);
  table.Flush();
  TRow added = table.Rows().back();
  EXPECT_GE(added.Id, next) << "a record number was given twice";
  added.Id = next;
  EXPECT_EQ(added, ExpectedRow(next));
}

// Runs the batches; the power fails at change Loss (counted from the first
// batch on). Returns the records whose flush returned, or -1 when the power
// never failed.
int32_t RunUntilPowerLoss(Machine& m, int16_t level, int64_t loss, const LossKind& kind) {
  auto manager = m.NewManager();
  TTableHarness table(*manager, m.faulty, level);
  table.Create();
  table.Flush();
  m.faulty.PowerLossAt(m.faulty.Changes() + loss, kind.TornSectors);
  int32_t appended = 0, durable = 0;
  try {
    for (const int32_t batch : kBatches) {
      for (int32_t i = 0; i < batch; ++i) table.Append(++appended);
      table.Flush();
      durable = appended;
    }
  } catch (const THarnessError&) {
    table.Abandon();
    return durable;
  }
  table.Close();
  return m.faulty.IsDown() ? durable : -1;
}

class TableCrashTest : public ::testing::TestWithParam<int16_t> {};

TEST_P(TableCrashTest, APowerLossAtAnyWriteOfAFlushLeavesATableThatOpensWhole) {
  const int16_t level = GetParam();
  int32_t crashPoints = 0, rebuilt = 0;
  for (const LossKind& kind : kLossKinds) {
    for (int64_t loss = 1;; ++loss) {
      SCOPED_TRACE(std::string(kind.Name) + ", change " + std::to_string(loss));
      Machine m;
      m.faulty.UnsyncedSurvival = kind.UnsyncedSurvival;
      m.faulty.Seed = uint32_t(loss);
      const int32_t durable = RunUntilPowerLoss(m, level, loss, kind);
      if (durable < 0) break; // every change of the run has had its loss
      ++crashPoints;
      m.faulty.Restart();
      auto manager = m.NewManager();
      TTableHarness table(*manager, m.faulty, level);
      try {
        rebuilt += table.Open().IndexRebuilt ? 1 : 0;
        ExpectWholeTable(table, durable);
        table.Close();
      } catch (const THarnessError& e) {
        ADD_FAILURE() << e.what();
      }
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(crashPoints, 300);
  EXPECT_GT(rebuilt, 0) << "some crash left the index behind the records";
  RecordProperty("CrashPoints", crashPoints);
}

INSTANTIATE_TEST_SUITE_P(Levels, TableCrashTest, ::testing::Values(int16_t{4}, int16_t{5}),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

} // namespace
