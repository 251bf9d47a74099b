// A table's files on a file system that fails: each kind of call failing once
// at several points, and a full disk. The failing operation reports an error;
// what was flushed before stays; every file reopens, whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/TableHarness.h"
#include "tests/support/TempDir.h"

namespace {

using fstest::FsCall;
using tabletest::THarnessError;
using tabletest::TTableHarness;

// Enough records that the memo file grows past its first tile.
const std::vector<int32_t> kBatchesUntilFailure = {4, 7, 2, 5, 20, 30, 12};

struct FaultyMachine {
  FaultyMachine() : faulty(os) {
    os.SetRoot(dir.Path().string());
    faulty.SyncsReachTheDisk = false;
  }
  std::unique_ptr<TNvxPageManager> NewManager() {
    auto manager = std::make_unique<TNvxPageManager>();
    manager->IncCacheLimit(8192);
    return manager;
  }
  nvxtest::TempDir dir;
  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem faulty;
};

// Appends the batches until an operation fails; returns the records of the
// batches whose flush returned.
int32_t AppendUntilFailure(TTableHarness& table, bool& failed) {
  int32_t appended = 0, durable = 0;
  failed = false;
  try {
    for (const int32_t batch : kBatchesUntilFailure) {
      for (int32_t i = 0; i < batch; ++i) table.Append(++appended);
      table.Flush();
      durable = appended;
    }
  } catch (const THarnessError&) {
    failed = true;
  }
  return durable;
}

// The table reopens (mending what it must), whole, with every flushed record.
void ExpectReopens(FaultyMachine& m, int32_t durable) {
  auto manager = m.NewManager();
  TTableHarness table(*manager, m.faulty);
  try {
    table.Open();
    tabletest::ExpectWholeTable(table, durable);
    table.Close();
  } catch (const THarnessError& e) {
    ADD_FAILURE() << e.what();
  }
}

// Every kind of call fails once, early, midway and late in the run of a made
// table. The run stops at the failure it reports (or goes through when the
// files did without the failing call); the files reopen with every flushed
// batch. Calls that writing fails on (transfers, sizes, syncs) are reported.
TEST(TableFaultTest, EachKindOfCallFailingOnceIsReportedAndLosesNothingFlushed) {
  std::vector<FsCall> reportedKinds;
  for (const FsCall call : {FsCall::Create, FsCall::Open, FsCall::Read, FsCall::Write, FsCall::GetSize,
                            FsCall::SetSize, FsCall::Flush, FsCall::SyncDirectory, FsCall::Delete, FsCall::Rename,
                            FsCall::Find}) {
    for (const int32_t after : {0, 1, 4, 12, 40}) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      FaultyMachine m;
      int32_t durable = 0;
      {
        auto manager = m.NewManager();
        TTableHarness table(*manager, m.faulty);
        table.Create();
        table.Flush();
        m.faulty.Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
        bool failed = false;
        durable = AppendUntilFailure(table, failed);
        if (failed) reportedKinds.push_back(call);
        m.faulty.ClearFaults();
        table.Abandon();
      }
      ExpectReopens(m, durable);
      if (HasFailure()) return;
    }
  }
  for (const FsCall call : {FsCall::Write, FsCall::SetSize, FsCall::Flush})
    EXPECT_NE(std::find(reportedKinds.begin(), reportedKinds.end(), call), reportedKinds.end()) << int(call);
}

// The disk fills up: the write that would pass the space left fails, the
// flush reports it, and after the machine goes down everything that was
// synced before is there and the table takes records again.
TEST(TableFaultTest, AFullDiskFailsAFlushAndKeepsWhatWasFlushedBefore) {
  for (const int64_t space : {0, 2000, 9000, 16000, 22000}) {
    SCOPED_TRACE("space " + std::to_string(space));
    FaultyMachine m;
    int32_t durable = 0;
    bool failed = false;
    {
      auto manager = m.NewManager();
      TTableHarness table(*manager, m.faulty);
      table.Create();
      table.Flush();
      m.faulty.SetSpaceLeft(space);
      durable = AppendUntilFailure(table, failed);
      table.Abandon();
    }
    EXPECT_TRUE(failed) << "the disk is full before the end";
    m.faulty.PowerLoss();
    m.faulty.Restart();
    ExpectReopens(m, durable);
    if (HasFailure()) return;
  }
}

} // namespace
