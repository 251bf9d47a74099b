// A table's data file, index and memo file outside a transaction, written in
// batches with a flush after each, with the index in the pages a table
// chooses (its header and root share the first tile). Stopped at every write
// of the run, by a power loss that keeps everything written (a process that
// dies there) or that loses and tears what was not synced: the data and memo
// files open as the last flush or the one before left them, every flushed
// record, key and memo is there, and the index counts the records. An index
// that does not open holds the flush mark (the crash came in the middle of its
// flush) and is the only one its owner rebuilds; another that refuses is a
// state no write order may leave.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"
#include "storage/NvxBTree.h"
#include "tests/support/CrashMachine.h"
#include "tests/support/FileContent.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TableHarness.h"

namespace {
namespace table_index_crash_test {

using tabletest::THarnessError;
using tabletest::TTableHarness;

constexpr int16_t kLevel = 5;
// Batches of records between two flushes: the first makes the root page.
const std::vector<int32_t> kBatches = {20, 20, 20};

// How the power loss treats what was not synced.
struct LossKind {
  const char* Name;
  int32_t TornSectors;
  double UnsyncedSurvival;
};
constexpr LossKind kKill{"a process that dies", 0, 1.0};
constexpr LossKind kPowerLoss{"half of what was not synced survives, torn", 1, 0.5};

int32_t TablePageSize() { return TNvxBTree::ChoosePageSize(kLevel, 8, 0); }

using Machine = fstest::CrashMachine;

// Creates the table, lets Fault() arm what fails, and runs the batches until
// an operation fails. Returns the records whose flush returned, or -1 when
// the run went through.
int32_t RunBatches(Machine& m, const std::function<void()>& Fault) {
  ThvFileSystem& fs = m.Boot();
  int32_t appended = 0, durable = 0;
  bool failed = false;
  {
    auto manager = Machine::NewManager();
    TTableHarness table(*manager, fs, kLevel);
    table.SetIndexPageSize(TablePageSize());
    table.Create();
    table.Flush();
    Fault();
    try {
      for (const int32_t batch : kBatches) {
        for (int32_t i = 0; i < batch; ++i) table.Append(++appended);
        table.Flush();
        durable = appended;
      }
      table.Close();
    } catch (const THarnessError&) {
      failed = true;
      table.Abandon();
    }
  }
  m.Halt();
  return failed ? durable : -1;
}

// The height field of a wide index's header holds the flush mark.
bool HoldsFlushMark(const std::string& Index) {
  return Index.size() >= 16 && static_cast<uint8_t>(Index[14]) == 0xFF && static_cast<uint8_t>(Index[15]) == 0xFF;
}

// Opens the table the machine's files hold and checks it; counts the rebuilds.
void ExpectTableOpensWhole(Machine& m, int32_t Durable, int32_t& Rebuilt) {
  const std::string index = m.InContainer() ? std::string() : nvxtest::ReadText(m.File(TTableHarness::kIndexName));
  ThvFileSystem& fs = m.Boot();
  auto manager = Machine::NewManager();
  TTableHarness table(*manager, fs, kLevel);
  table.SetIndexPageSize(TablePageSize());
  const tabletest::TOpenReport report = table.Open();
  if (report.IndexRefused && !m.InContainer()) {
    EXPECT_TRUE(HoldsFlushMark(index)) << "an index without the flush mark refuses to open (" << index.size()
                                       << " bytes)";
  }
  Rebuilt += report.IndexRebuilt ? 1 : 0;
  int32_t keys = 0, repeats = 0;
  EXPECT_EQ(table.Index().Tree().CountKeys(keys, repeats), 0);
  EXPECT_EQ(keys, table.RecordCount());
  tabletest::ExpectWholeTable(table, Durable);
  table.Close();
  m.Halt();
}

// Stops the run at every change, in a way of LossKind; returns the points.
int32_t StopAtEveryChange(bool InContainer, const LossKind& Kind, int32_t& Rebuilt) {
  int32_t points = 0;
  for (int64_t loss = 1;; ++loss) {
    SCOPED_TRACE(std::string(Kind.Name) + ", change " + std::to_string(loss));
    Machine m(InContainer);
    m.faulty.UnsyncedSurvival = Kind.UnsyncedSurvival;
    m.faulty.Seed = uint32_t(loss);
    const int32_t durable =
        RunBatches(m, [&] { m.faulty.PowerLossAt(m.faulty.Changes() + loss, Kind.TornSectors); });
    if (durable < 0) break;
    ++points;
    m.faulty.Restart();
    try {
      ExpectTableOpensWhole(m, durable, Rebuilt);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    if (::testing::Test::HasFailure()) break;
  }
  return points;
}

class TableIndexCrashTest : public ::testing::TestWithParam<bool> {};

TEST_P(TableIndexCrashTest, ACrashAtEveryWriteLeavesFilesThatOpenWithEveryFlushedRecord) {
  int32_t rebuilt = 0;
  const int32_t points = StopAtEveryChange(GetParam(), kKill, rebuilt);
  if (HasFailure()) return;
  EXPECT_GT(points, 40);
  RecordProperty("CrashPoints", points);
  RecordProperty("Rebuilt", rebuilt);
}

TEST_P(TableIndexCrashTest, APowerLossAtEveryWriteLeavesFilesThatOpenWithEveryFlushedRecord) {
  int32_t rebuilt = 0;
  StopAtEveryChange(GetParam(), kPowerLoss, rebuilt);
}

// A writer process that appends a batch and flushes, killed at each write of
// that flush (before it, so that the writes before are on the disk; a sync
// in between changes nothing for a process that dies): the files hold the
// batches before, or this one too once the data file's header is written.
TEST_P(TableIndexCrashTest, AWriterKilledAtEveryWriteOfAFlushLeavesFilesThatOpen) {
  const bool inContainer = GetParam();
  constexpr int32_t kBefore = 20, kBatch = 20;
  int32_t rebuilt = 0, points = 0;
  for (int64_t killedAt = 1;; ++killedAt) {
    SCOPED_TRACE("killed at write " + std::to_string(killedAt) + " of the flush");
    Machine m(inContainer);
    {
      ThvFileSystem& fs = m.Boot();
      auto manager = Machine::NewManager();
      TTableHarness table(*manager, fs, kLevel);
      table.SetIndexPageSize(TablePageSize());
      table.Create();
      for (int32_t n = 1; n <= kBefore; ++n) table.Append(n);
      table.Close();
    }
    m.Halt();
    nvxtest::ForkedChild writer([&](nvxtest::ChildChannel& channel) {
      ThvFileSystem& fs = m.Boot();
      auto manager = Machine::NewManager();
      TTableHarness table(*manager, fs, kLevel);
      table.SetIndexPageSize(TablePageSize());
      table.Open();
      for (int32_t n = kBefore + 1; n <= kBefore + kBatch; ++n) table.Append(n);
      const int64_t writesBefore = m.faulty.Calls(fstest::FsCall::Write);
      // Called before each change, once the call is counted: the first call
      // that brings the writes to KilledAt is that write.
      m.faulty.BeforeChange = [&](int64_t) {
        if (m.faulty.Calls(fstest::FsCall::Write) - writesBefore == killedAt) kill(getpid(), SIGKILL);
      };
      table.Flush();
      channel.Send('e');
      return 0;
    });
    ASSERT_TRUE(writer.Started());
    const bool finished = writer.Receive() == 'e';
    writer.Wait();
    if (finished) break;
    ++points;
    try {
      ExpectTableOpensWhole(m, kBefore, rebuilt);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(points, 4);
  EXPECT_GT(rebuilt, 0) << "some kill fell within the index's flush";
  RecordProperty("KillPoints", points);
}

// The disk fills up at every point of a run, the write that meets it storing
// nothing (the file system's own budget) or the sectors that still fit: the
// flush fails, and once space is freed the table opens with every flushed
// record and takes the next one.
TEST_P(TableIndexCrashTest, AfterAFullDiskIsFreedTheTableOpensAndTakesRecords) {
  int32_t rebuilt = 0;
  // Runs the batches with the disk filled after Step steps (Fill), frees it
  // (Free) and checks the table, for every step until a run fits.
  const auto everyStep = [&](int64_t Stride, const std::function<void(Machine&, int64_t)>& Fill,
                             const std::function<void(Machine&)>& Free) {
    for (int64_t step = 0;; step += Stride) {
      SCOPED_TRACE("full at step " + std::to_string(step));
      Machine m(GetParam());
      const int32_t durable = RunBatches(m, [&] { Fill(m, step); });
      Free(m);
      if (durable < 0) return;
      try {
        ExpectTableOpensWhole(m, durable, rebuilt);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
      if (HasFailure()) return;
    }
  };
  // Bytes left on the disk.
  everyStep(3000, [](Machine& m, int64_t Space) { m.faulty.SetSpaceLeft(Space); },
            [](Machine& m) { m.faulty.SetSpaceLeft(-1); });
  if (HasFailure()) return;
  // Writes that go through before the disk is full; the next one stores a
  // part (a container writes many tiles for each page: every other write of it).
  everyStep(
      GetParam() ? 2 : 1,
      [](Machine& m, int64_t Writes) {
        m.faulty.Inject({.Call = fstest::FsCall::Write, .After = static_cast<int32_t>(Writes), .Times = -1,
                         .Error = platform::ERROR_DISK_FULL, .TornSectors = 1});
      },
      [](Machine& m) { m.faulty.ClearFaults(); });
}

INSTANTIATE_TEST_SUITE_P(Places, TableIndexCrashTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Container" : "Folder"; });

} // namespace table_index_crash_test
} // namespace
