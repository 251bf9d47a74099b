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

// A session that holds a record asks about others on a lock file whose
// calls fail once somewhere: the question is answered or raised, and either
// way the header lock is given back and the slot goes on naming its record.
TEST(LocksFaultTest, AskingAboutARecordOnAFailingLockFileKeepsTheHeldRecord) {
  int32_t raised = 0;
  for (const FsCall call : {FsCall::Read, FsCall::Write, FsCall::Lock}) {
    for (const int32_t after : kAfter) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      Files f;
      TNvxLockFile a(f.faulty, f.clock.Timing());
      a.SetIdentity(1);
      a.Attach("kunden", false);
      TNvxLockFile b(f.faulty, f.clock.Timing());
      b.SetIdentity(2);
      b.Attach("kunden", false);
      ASSERT_TRUE(a.LockRecord(3));
      ASSERT_TRUE(b.LockRecord(5));
      f.faulty.Inject({.Call = call, .After = after, .Times = 1, .Error = platform::ERROR_IO_DEVICE});
      for (const int32_t record : {3, 7}) {
        try {
          (void)b.AskRecord(record);
        } catch (const ENvxEngine&) {
          ++raised;
        }
        EXPECT_EQ(b.GetHeaderLockDepth(), 0);
      }
      f.faulty.ClearFaults();
      EXPECT_EQ(b.GetRecordLock(), 5);
      EXPECT_EQ(b.AskRecord(3), TNvxRecordLockAnswer::HeldByOther);
      EXPECT_EQ(b.AskRecord(7), TNvxRecordLockAnswer::Granted);
      a.UnlockRecord();
      EXPECT_FALSE(a.LockRecord(5)) << "the slot in the file names it still";
      b.Close();
      a.Close();
    }
  }
  EXPECT_GE(raised, 3) << "the faults met the questions";
}

// Logs four changes with a call failing once somewhere (the fourth, of
// 300 KB, reaches the write without a flush); then the journal, opened by
// another session, gives back exactly the changes whose Log returned 0 and
// that were written, in reverse order.
TEST(LocksFaultTest, EachKindOfCallFailingOnceLeavesAJournalOfTheChangesWritten) {
  constexpr int32_t kRecordSize = 8;
  const Bytes record(kRecordSize, 'r');
  int32_t failed = 0;
  for (const FsCall call : kCalls) {
    for (const int32_t after : kAfter) {
      SCOPED_TRACE("call " + std::to_string(int(call)) + " after " + std::to_string(after));
      Files f;
      std::vector<int32_t> written;
      size_t inFile = 0; // the first changes of written that reached the file
      const auto memo = [](int32_t n) { return std::string(n == 4 ? 300 * 1024 : size_t(n) * 100, 'm'); };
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
              n % 2 == 1 ? log.LogAppend(n) : log.LogModify(n, record.data(), {{2, memo(n), u""}});
          if (result == 0) {
            written.push_back(n);
          } else {
            EXPECT_LT(result, 0);
            ++failed;
          }
          if (log.PendingSize() == 0) inFile = written.size();
        }
        if (log.Flush() != 0) ++failed;
        if (log.PendingSize() == 0) inFile = written.size();
        f.faulty.ClearFaults();
      }
      TNvxRedoLog other(f.faulty, kRecordSize, false, "kunden", nullptr);
      ASSERT_EQ(other.OpenFile(), 0);
      written.resize(inFile);
      for (auto it = written.rbegin(); it != written.rend(); ++it) {
        ASSERT_EQ(other.ReadPrevious(), kNvxRedoEntryRead);
        EXPECT_EQ(other.GetNumber(), *it);
        if (*it % 2 == 0) {
          EXPECT_EQ(other.GetBlobDataList().at(1).Text, memo(*it));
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
