// A table of a data file, an index and a memo file written through the page
// cache, and a machine whose power fails at every write of its flushes: the
// next open succeeds, every flush that returned is there, whatever else is
// there is whole, and an index the crash left behind the records is rebuilt.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "tests/support/CrashMachine.h"
#include "tests/support/TableHarness.h"

namespace {

using tabletest::ExpectWholeTable;
using tabletest::THarnessError;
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
    {"unsynced lost, torn by a sector", 1, 0}, {"two thirds survive, torn", 2, 0.66},
    {"unsynced lost", 0, 0},                   {"torn by five sectors", 5, 0},
    {"a third survives", 0, 0.3},              {"everything survives", 0, 1.0},
};

// Where a table's files live: the operating system's folder, or a container
// in it; either way under a file system that fails like a machine.
struct Place {
  const char* Name;
  bool InContainer;
  int16_t Level;
  size_t LossKinds; // the first of kLossKinds to try (a container's commits make many more changes)
};
inline void PrintTo(const Place& place, std::ostream* os) { *os << place.Name; }

using Machine = fstest::CrashMachine;

// Runs the batches; the power fails at change Loss (counted from the first
// batch on). Returns the records whose flush returned, or -1 when the power
// never failed.
int32_t RunUntilPowerLoss(Machine& m, int16_t level, int64_t loss, const LossKind& kind) {
  ThvFileSystem& fs = m.Boot();
  int32_t appended = 0, durable = 0;
  {
    auto manager = Machine::NewManager();
    TTableHarness table(*manager, fs, level);
    table.Create();
    table.Flush();
    m.faulty.PowerLossAt(m.faulty.Changes() + loss, kind.TornSectors);
    try {
      for (const int32_t batch : kBatches) {
        for (int32_t i = 0; i < batch; ++i) table.Append(++appended);
        table.Flush();
        durable = appended;
      }
      table.Close();
    } catch (const THarnessError&) {
      table.Abandon();
    }
  }
  const bool lost = m.faulty.IsDown();
  m.Halt();
  return lost ? durable : -1;
}

class TableCrashTest : public ::testing::TestWithParam<Place> {};

TEST_P(TableCrashTest, APowerLossAtAnyWriteOfAFlushLeavesATableThatOpensWhole) {
  const Place place = GetParam();
  int32_t crashPoints = 0, rebuilt = 0;
  for (size_t k = 0; k < place.LossKinds; ++k) {
    const LossKind& kind = kLossKinds[k];
    for (int64_t loss = 1;; ++loss) {
      SCOPED_TRACE(std::string(kind.Name) + ", change " + std::to_string(loss));
      Machine m(place.InContainer);
      m.faulty.UnsyncedSurvival = kind.UnsyncedSurvival;
      m.faulty.Seed = uint32_t(loss);
      const int32_t durable = RunUntilPowerLoss(m, place.Level, loss, kind);
      if (durable < 0) break; // every change of the run has had its loss
      ++crashPoints;
      m.faulty.Restart();
      try {
        ThvFileSystem& fs = m.Boot();
        auto manager = Machine::NewManager();
        TTableHarness table(*manager, fs, place.Level);
        rebuilt += table.Open().IndexRebuilt ? 1 : 0;
        ExpectWholeTable(table, durable);
        table.Close();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      m.Halt();
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(crashPoints, 150); // all four places together: more than 1,000
  EXPECT_GT(rebuilt, 0) << "some crash left the index behind the records";
  RecordProperty("CrashPoints", crashPoints);
}

INSTANTIATE_TEST_SUITE_P(Places, TableCrashTest,
                         ::testing::Values(Place{"FilesLevel4", false, 4, std::size(kLossKinds)},
                                           Place{"FilesLevel5", false, 5, std::size(kLossKinds)},
                                           Place{"ContainerLevel4", true, 4, 2}, Place{"ContainerLevel5", true, 5, 2}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
