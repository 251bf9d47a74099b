// A writer process that appends to a table and flushes after each batch,
// killed with SIGKILL at random moments: the table always opens, holds every
// batch whose flush the writer reported, and whatever else it holds is whole.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TableHarness.h"
#include "tests/support/TempDir.h"

namespace {

using tabletest::TTableHarness;

constexpr int32_t kBatch = 3;
constexpr int32_t kBatchCount = 30;

// The table's files in a folder, or in a container there, as one process sees them.
class Files {
public:
  Files(const std::string& root, bool inContainer) {
    os_.SetRoot(root);
    if (!inContainer) return;
    ThvCompoundFileSettings settings;
    settings.LockThreadIntervalMs = 0;
    settings.SyncOnDowngrade = false; // a killed process loses nothing the system holds
    view_ = std::make_unique<ThvCompoundFileIntf>();
    view_->SetFileName(root + "/db.nvxd");
    view_->SetSettings(settings);
  }
  ~Files() {
    try {
      if (view_ && view_->IsOpen()) view_->Close();
    } catch (const std::exception&) {
    }
  }
  ThvFileSystem& Create() {
    if (view_) view_->CreateContainer();
    return Open();
  }
  ThvFileSystem& Open() {
    if (!view_) return os_;
    view_->Open();
    return *view_;
  }

private:
  ThvOSFileSystem os_;
  std::unique_ptr<ThvCompoundFileIntf> view_;
};

class TableKillTest : public ::testing::TestWithParam<bool> {};

TEST_P(TableKillTest, AWriterKilledAtRandomMomentsLosesNoFlushedBatch) {
  const bool inContainer = GetParam();
  const int32_t trials = inContainer ? 100 : 200;
  std::mt19937 random(inContainer ? 77 : 76);
  for (int32_t trial = 0; trial < trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    nvxtest::TempDir dir;
    const std::string root = dir.Path().string();
    {
      Files files(root, inContainer);
      TNvxPageManager manager;
      manager.SetSyncOnFlush(false); // nothing here is about power losses
      TTableHarness table(manager, files.Create(), 4);
      table.Create();
      table.Close();
    }
    const int32_t wanted = int32_t(random() % kBatchCount);
    const uint32_t spin = random() % 300000;
    nvxtest::ForkedChild writer([&](nvxtest::ChildChannel& channel) {
      for (const char digit : std::to_string(getpid())) channel.Send(digit);
      channel.Send('p');
      Files files(root, inContainer);
      TNvxPageManager manager;
      manager.IncCacheLimit(4096);
      manager.SetSyncOnFlush(false); // a killed process loses nothing the system holds
      TTableHarness table(manager, files.Open(), 4);
      table.Open();
      for (int32_t batch = 0; batch < kBatchCount; ++batch) {
        for (int32_t i = 1; i <= kBatch; ++i) table.Append(batch * kBatch + i);
        table.Flush();
        channel.Send('f');
      }
      channel.Send('e');
      channel.Receive();
      return 0;
    });
    ASSERT_TRUE(writer.Started());
    std::string pid;
    for (char c = writer.Receive(); c != 'p' && c != 0; c = writer.Receive()) pid += c;
    ASSERT_FALSE(pid.empty());
    int32_t flushed = 0;
    while (flushed < wanted && writer.Receive() == 'f') ++flushed;
    for (uint32_t i = 0; i < spin; ++i) asm volatile("" ::: "memory"); // a random moment, without sleeping
    kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
    writer.Wait();

    Files files(root, inContainer);
    TNvxPageManager manager;
    manager.IncCacheLimit(4096);
    manager.SetSyncOnFlush(false);
    try {
      TTableHarness table(manager, files.Open(), 4);
      table.Open();
      tabletest::ExpectWholeTable(table, flushed * kBatch);
      table.Close();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Places, TableKillTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Container" : "Files"; });

} // namespace
