// The lock file, the change file and the journal on a file system whose
// calls fail: each kind of call failing once, at several points of a run.
// The failure is reported (an engine error, a negative result, a refused
// lock), never taken for success; afterwards the files work again, and a
// journal keeps exactly the changes whose entries were written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"
#include "storage/NvxLocks.h"
#include "tests/storage/LockTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"
#include "tests/support/TempDir.h"

namespace locktest {
namespace {

using fstest::FsCall;

constexpr FsCall kCalls[] = {FsCall::Create, FsCall::Open,  FsCall::Read,   FsCall::Write,
                             FsCall::GetSize, FsCall::SetSize, FsCall::Flush, FsCall::Lock,
                             FsCall::Unlock, FsCall::Delete, FsCall::Find};
constexpr int32_t kAfter[] = {0, 1, 3, 7, 15};

struct Files {
  Files() : faulty(os) { os.SetRoot(dir.Path().string()); }
  nvxtest::TempDir dir;
  ThvOSFileSystem os;
  fstest::FaultInjectingFileSystem faulty;
  FakeClock clock;
};

// Two sessions: attach, a write lock with a change entry, a read lock that
// reads it, and both close. Returns whether it ran through.
bool RunSessions(Files& f) {
  try {
    TNvxLockFile a(f.faulty, f.clock.Timing());
    a.SetIdentity(1);
    a.Attach("kunden", false);
    TNvxLockFile b(f.faulty, f.clock.Timing());
    b.SetIdentity(2);
    b.Attach("kunden", false);
    if (!a.RequestTableLock(0, kNvxLockWrite, true)) return false;
    a.AppendChange(5, 2);
    a.ReleaseTableLockLocked(kNvxLockWrite, 0);
    if (!b.RequestTableLock(0, kNvxLockRead, true)) return false;
    int32_t moved = 0, deleted = 0;
    if (!b.ReadChange(moved, deleted) || moved != 5 || deleted != 2) return false;
    b.ReleaseTableLockLocked(kNvxLockRead, 0);
    b.Close();
    a.Close();
    return true;
  } catch (const ENvxEngine&) {
    return false;
  }
}

TEST(LocksFaultTest, EachKindOfCallFailingOnceLeavesALockFileThatWorksAgain) {
  int32_t refused = 0;
  for (const FsCall call : kCalls) {
    for (const int32_t after : kAfter) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      Files f;
      f.faulty.Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      if (!RunSessions(f)) ++refused;
      f.faulty.ClearFaults();
      // The sessions are gone; the next ones take the table as if nothing had been.
      EXPECT_TRUE(RunSessions(f));
      TNvxLockFile c(f.faulty, f.clock.Timing());
      c.SetIdentity(3);
      c.Attach("kunden", false);
      EXPECT_EQ(c.GetSessionCount(), 1) << "no dead slot is counted as live";
      EXPECT_TRUE(c.RequestTableLock(0, kNvxLockWrite, true));
      c.ReleaseTableLockLocked(kNvxLockWrite, 0);
      EXPECT_EQ(c.GetHeaderLockDepth(), 0);
      c.Close();
    }
  }
  EXPECT_GT(refused, 20);
}

// Logs four changes with a call failing once somewhere; then the journal,
// opened by another session, gives back exactly the changes whose Log
// returned 0, in reverse order.
TEST(LocksFaultTest, EachKindOfCallFailingOnceLeavesAJournalOfTheChangesWritten) {
  constexpr int32_t kRecordSize = 8;
  const Bytes record(kRecordSize, 'r');
  int32_t failed = 0;
  for (const FsCall call : kCalls) {
    for (const int32_t after : kAfter) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      Files f;
      std::vector<int32_t> written;
      {
        TNvxRedoLog log(f.faulty, kRecordSize, false, "kunden", nullptr);
        f.faulty.Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
        if (log.CreateFile() != 0) {
          ++failed;
          f.faulty.ClearFaults();
          continue;
        }
        for (int32_t n = 1; n <= 4; ++n) {
          const int16_t result =
              n % 2 == 1 ? log.LogAppend(n) : log.LogModify(n, record.data(), {{2, std::string(n * 100, 'm'), u""}});
          if (result == 0) {
            written.push_back(n);
          } else {
            EXPECT_LT(result, 0);
            ++failed;
          }
        }
        if (log.Flush() != 0) ++failed;
        f.faulty.ClearFaults();
      }
      TNvxRedoLog other(f.faulty, kRecordSize, false, "kunden", nullptr);
      ASSERT_EQ(other.OpenFile(), 0);
      for (auto it = written.rbegin(); it != written.rend(); ++it) {
        ASSERT_EQ(other.ReadPrevious(), kNvxRedoEntryRead);
        EXPECT_EQ(other.GetNumber(), *it);
        if (*it % 2 == 0) {
          EXPECT_EQ(other.GetBlobDataList().at(1).Text, std::string(size_t(*it) * 100, 'm'));
        }
      }
      EXPECT_EQ(other.ReadPrevious(), kNvxRedoAtStart);
      EXPECT_EQ(other.Discard(), 0);
    }
  }
  EXPECT_GT(failed, 5);
}

} // namespace
} // namespace locktest
