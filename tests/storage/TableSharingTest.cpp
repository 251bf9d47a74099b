// Two processes on one table, coordinated by its lock file as the engine
// table does it: whoever takes a table lock reads the table again when the
// change counter moved since it last looked. A writer that died holding the
// write lock, and a writer that changed the table before the other session
// attached, both leave changes the other session reads before it writes, so
// that it never writes over them.

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/NvxPageMan.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxLocks.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TableHarness.h"
#include "tests/support/TempDir.h"

namespace {

using tabletest::ExpectedRow;
using tabletest::TRow;
using tabletest::TTableHarness;

TNvxLockFileTiming QuietTiming() {
  TNvxLockFileTiming timing;
  timing.TableLockWaitMs = 3 * timing.RetryBaseMs;
  timing.Sleep = [](uint32_t) {};
  return timing;
}

// A session of one process on the table: its files through a page manager of
// its own, and its slot in the lock file.
class Session {
public:
  Session(const std::string& root, uint32_t id) : lock_(fs_, QuietTiming()) {
    fs_.SetRoot(root);
    manager_.IncCacheLimit(4096);
    manager_.SetSyncOnFlush(false); // processes, not power losses
    lock_.SetIdentity(id);
  }
  TTableHarness& Table() {
    if (!table_) table_ = std::make_unique<TTableHarness>(manager_, fs_, 4);
    return *table_;
  }
  void Attach() { lock_.Attach("Kunden", false); }
  // Takes a table lock as the engine table does: the table is read again
  // when another session changed it since this one last looked.
  bool Lock(uint8_t kind) {
    if (!lock_.RequestTableLock(0, kind, false)) return false;
    if (lock_.HasChanged()) {
      Table().Refresh();
      lock_.SetLastSeenCounter(lock_.GetChangeCounter());
    }
    return true;
  }
  void Unlock(uint8_t kind) { lock_.ReleaseTableLockLocked(kind, 0); }
  // Opens the table, attaches and takes the write lock, appends records 4 to
  // 6 and flushes them: what the other process's writer does.
  bool AppendFourToSix() {
    Table().Open();
    Attach();
    if (!Lock(kNvxLockWrite)) return false;
    for (int32_t n = 4; n <= 6; ++n) Table().Append(n);
    Table().Flush();
    return true;
  }
  TNvxLockFile& LockFile() { return lock_; }

private:
  ThvOSFileSystem fs_;
  TNvxPageManager manager_;
  TNvxLockFile lock_;
  std::unique_ptr<TTableHarness> table_;
};

class TableSharingTest : public ::testing::Test {
protected:
  void SetUp() override {
    ThvOSFileSystem fs;
    fs.SetRoot(Root());
    TNvxPageManager manager;
    TTableHarness table(manager, fs, 4);
    table.Create();
    for (int32_t n = 1; n <= 3; ++n) table.Append(n);
    table.Close();
  }
  std::string Root() const { return dir.Path().string(); }

  // Every record is the one appended as its number: nothing written over.
  static void ExpectRows(TTableHarness& table, int32_t count) {
    const std::vector<TRow> rows = table.Rows();
    ASSERT_EQ(int32_t(rows.size()), count);
    for (int32_t n = 1; n <= count; ++n) EXPECT_EQ(rows[size_t(n - 1)], ExpectedRow(n)) << "record " << n;
    EXPECT_EQ(int32_t(table.IndexOrder().size()), count);
  }

  nvxtest::TempDir dir;
};

// A writer appends records 4 to 6 under the write lock, flushes them, and is
// killed before it gives the lock up. The survivor had read the table before;
// the scan that clears the dead writer's slot moves the change counter, so the
// survivor reads the table again and appends record 7 after them.
TEST_F(TableSharingTest, ADeadWritersFlushedChangeIsNeverOverwritten) {
  Session survivor(Root(), 1);
  survivor.Table().Open();
  survivor.Attach();
  ASSERT_TRUE(survivor.Lock(kNvxLockRead));
  ExpectRows(survivor.Table(), 3);
  survivor.Unlock(kNvxLockRead);
  {
    const std::string root = Root();
    nvxtest::ForkedChild writer([root](nvxtest::ChildChannel& channel) {
      Session session(root, 2);
      if (!session.AppendFourToSix()) return 1;
      channel.Send('w');
      channel.Receive();
      raise(SIGKILL); // holding the write lock
      return 2;
    });
    ASSERT_EQ(writer.Receive(), 'w');
    writer.Send('K');
    EXPECT_EQ(writer.Wait(), -1);
  }
  ASSERT_TRUE(survivor.Lock(kNvxLockWrite)) << "granted once the scan has found the writer dead";
  survivor.Table().Append(7);
  survivor.Table().Flush();
  survivor.Unlock(kNvxLockWrite);
  ExpectRows(survivor.Table(), 7);
  survivor.Table().Close();
  survivor.LockFile().Close();

  ThvOSFileSystem fs;
  fs.SetRoot(Root());
  TNvxPageManager manager;
  TTableHarness reopened(manager, fs, 4);
  reopened.Open();
  ExpectRows(reopened, 7);
}

// A session reads the table before it attaches to the lock file; meanwhile a
// writer appends records 4 to 6 and gives the write lock up. Attaching counts
// as a change, so the session reads the table again before it appends record 7.
TEST_F(TableSharingTest, ASessionThatReadBeforeAttachingReadsTheTableAgain) {
  Session late(Root(), 1);
  late.Table().Open();
  ExpectRows(late.Table(), 3);
  {
    const std::string root = Root();
    nvxtest::ForkedChild writer([root](nvxtest::ChildChannel&) {
      Session session(root, 2);
      if (!session.AppendFourToSix()) return 1;
      session.Unlock(kNvxLockWrite);
      session.Table().Close();
      session.LockFile().Close();
      return 0;
    });
    EXPECT_EQ(writer.Wait(), 0);
  }
  late.Attach();
  ASSERT_TRUE(late.Lock(kNvxLockWrite));
  late.Table().Append(7);
  late.Table().Flush();
  late.Unlock(kNvxLockWrite);
  ExpectRows(late.Table(), 7);
  late.Table().Close();
}

} // namespace
