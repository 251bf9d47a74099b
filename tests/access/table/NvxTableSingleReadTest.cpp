// A read of one record outside a walk (TNvxRelation::ReadSingleRecord): where
// the table keeps its lock-file read lock from an earlier level it reads
// without a level (and, while nobody waits, without its section), and must
// still give the lock up to a waiting writer of another session, see that
// writer's change at the next read, and keep the idle release out meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "foundation/hvFileSystem.h"
#include "tests/access/BootDatabase.h"
#include "tests/access/TableTestSupport.h"

namespace {
namespace table_single_read_test {

using namespace tabletest;

class TableSingleReadTest : public TableTest {
protected:
  TableSingleReadTest() {
    TNvxTable& t = S().CreateTable("Kunden.dat", 5, {{"Nr", ctLongInt}, {"Kopie", ctLongInt}});
    for (int32_t n = 1; n <= 10; ++n) {
      Bytes r = NewRecord(t);
      t.SetIntegerField(r.data(), 1, false, n);
      t.SetIntegerField(r.data(), 2, false, n);
      EXPECT_TRUE(t.AppendRecord(r.data(), {}).Ok());
    }
    EXPECT_EQ(t.Close(), TNvxResult::Success());
    other_ = OtherSession(2);
    a_ = &Open(S());
    b_ = &Open(*other_);
  }
  ~TableSingleReadTest() override { other_.reset(); }

  TNvxTable& Open(Session& session) {
    TNvxTable& t = session.NewTable("Kunden.dat", clock.Timing());
    session.Open(t);
    return t;
  }
  // Both columns of record N as a single read in session a gives them.
  std::pair<int32_t, int32_t> ReadInA(int32_t N) {
    Bytes r = NewRecord(*a_);
    EXPECT_EQ(static_cast<TNvxRelation&>(*a_).ReadSingleRecord(N, r.data()), TNvxResult::Success());
    int32_t nr = 0, copy = 0;
    EXPECT_TRUE(a_->GetIntegerField(r.data(), 1, nr));
    EXPECT_TRUE(a_->GetIntegerField(r.data(), 2, copy));
    return {nr, copy};
  }
  // Session b writes Value into both columns of record N and gives its lock up.
  void WriteInB(int32_t N, int32_t Value) {
    TNvxTable& b = *b_;
    ASSERT_EQ(b.WriteLock(), TNvxResult::Success());
    Bytes old = NewRecord(b);
    ASSERT_EQ(b.ReadRecord(N, old.data()), TNvxResult::Success());
    Bytes r = old;
    b.SetIntegerField(r.data(), 1, false, Value);
    b.SetIntegerField(r.data(), 2, false, Value);
    ASSERT_EQ(b.ModifyRecord(r.data(), old.data(), N, {}), TNvxResult::Success());
    ASSERT_EQ(b.WriteUnlock(), TNvxResult::Success());
    b.ReleaseIdleLock(clock.Now + 10);
    ASSERT_EQ(b.HeldLock(), TNvxTable::kNoLock);
  }

  std::unique_ptr<Session> other_;
  TNvxTable* a_ = nullptr;
  TNvxTable* b_ = nullptr;
};

// The same answers as ReadRecord, the lock-file lock kept lazily, no level left behind.
TEST_F(TableSingleReadTest, ReadsAsReadRecordDoesAndLeavesNoLevel) {
  TNvxTable& a = *a_;
  TNvxRelation& relation = a;
  struct Case {
    int32_t RecordNo;
    TNvxResult Expected;
  };
  const Case cases[] = {{3, TNvxResult::Success()}, {1, TNvxResult::Success()}, {10, TNvxResult::Success()},
                        {11, TNvxResult::Error(19)}, {-1, TNvxResult::Error(19)}, {0, TNvxResult::Success()}};
  for (const bool kept : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("record " + std::to_string(c.RecordNo) + (kept ? ", lock kept" : ", no lock yet"));
      if (kept) {
        ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
        ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
      } else {
        a.ReleaseIdleLock(clock.Now + 10);
      }
      ASSERT_EQ(a.HeldLock(), kept ? TNvxTable::kReadLock : TNvxTable::kNoLock);
      Bytes single(static_cast<size_t>(a.GetRecordSize()), 0xAB);
      Bytes plain(single.size(), 0xAB);
      EXPECT_EQ(relation.ReadSingleRecord(c.RecordNo, single.data()), c.Expected);
      EXPECT_EQ(a.ReadLockCount(), 0);
      // Record 0 is the empty record, read without a lock.
      EXPECT_EQ(a.HeldLock(), kept || c.RecordNo != 0 ? TNvxTable::kReadLock : TNvxTable::kNoLock)
          << "kept lazily for the next read";
      EXPECT_EQ(a.ReadRecord(c.RecordNo, plain.data()), c.Expected);
      if (c.Expected.Ok()) {
        EXPECT_EQ(single, plain);
      }
    }
  }
}

TEST_F(TableSingleReadTest, TheKeptLockGoesToAWaitingWriterWhoseChangeTheNextReadSees) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  EXPECT_EQ(ReadInA(3), std::make_pair(3, 3));
  ASSERT_EQ(a.HeldLock(), TNvxTable::kReadLock);
  EXPECT_EQ(b.TryWriteLock(), TNvxResult::Error(104)) << "the kept lock holds off the writer between reads";

  // A writer that waits gets the lock at a's next read.
  b.LockFile()->BeginWaiting(kNvxLockNone, kNvxLockWrite);
  clock.Now += 1;
  EXPECT_EQ(ReadInA(4), std::make_pair(4, 4));
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock) << "given up for the waiting session";
  b.LockFile()->EndWaiting();
  WriteInB(3, 333);

  // Then one by one: each change is seen whole by the next read by number.
  for (const int32_t value : {334, 335, 336}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(ReadInA(3), std::make_pair(value - 1, value - 1));
    a.ReleaseIdleLock(clock.Now + 10);
    WriteInB(3, value);
    EXPECT_EQ(ReadInA(3), std::make_pair(value, value));
    EXPECT_EQ(a.ReadLockCount(), 0);
    a.ReleaseIdleLock(clock.Now + 10);
  }
}

// Under the kept lock, while nobody waits, the read takes no section: the
// idle release and the read keep out of each other by their flags. A release
// that comes while the read runs (here from the read's own clock) keeps the
// lock and asks again; once the read is over it gives the lock up.
TEST_F(TableSingleReadTest, TheIdleReleaseGivesWayToAReadWithoutTheSection) {
  TNvxTable& a = *a_;
  if (!a.LockFile()->OthersMayWait().has_value()) GTEST_SKIP() << "the lock file's header is not mapped here";
  EXPECT_EQ(ReadInA(3), std::make_pair(3, 3));
  ASSERT_EQ(a.HeldLock(), TNvxTable::kReadLock);
  std::optional<std::optional<uint32_t>> during;
  uint8_t heldDuring = TNvxTable::kNoLock;
  a.Timing.TickCount = [&] {
    if (!during) {
      during = a.ReleaseIdleLock(clock.Now + 1000);
      heldDuring = a.HeldLock();
    }
    return clock.Now;
  };
  EXPECT_EQ(ReadInA(4), std::make_pair(4, 4));
  a.Timing.TickCount = [this] { return clock.Now; };
  ASSERT_TRUE(during.has_value()) << "the read's unlock reads the clock";
  EXPECT_EQ(*during, std::optional<uint32_t>(0u)) << "asked again soon";
  EXPECT_EQ(heldDuring, TNvxTable::kReadLock) << "the lock stays while the read uses it";
  EXPECT_EQ(a.ReadLockCount(), 0);
  EXPECT_EQ(a.ReleaseIdleLock(clock.Now + 10), std::nullopt);
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock) << "given up once the read is over";
}

// The idle release from another thread, as the unlock thread gives it, at any
// moment of a run of reads: each read gives its record whole, through the
// kept lock, a fresh level after a release, or the section while one runs.
TEST_F(TableSingleReadTest, ReadsStayWholeWhileAnotherThreadReleasesTheIdleLock) {
  TNvxTable& a = *a_;
  std::atomic<bool> reading{true};
  std::thread releaser([&] {
    while (reading.load()) (void)a.ReleaseIdleLock(clock.Now + 1000);
  });
  for (int32_t i = 0; i < 3000; ++i) {
    const int32_t n = i % 10 + 1;
    ASSERT_EQ(ReadInA(n), std::make_pair(n, n)) << "read " << i;
  }
  reading.store(false);
  releaser.join();
  EXPECT_EQ(a.ReadLockCount(), 0);
}

// In a single-file database a record of the page the table's record site
// holds is read without the container's section, which another session's
// commit may hold meanwhile.
TEST_F(TableTest, InAContainerARecordOfTheHeldPageIsReadWhileTheContainerIsBusy) {
  ThvOSFileSystem os;
  os.SetRoot(dir.Path().string());
  Database db(os, dir.Path().string(), true, false);
  Session session(dir.Path().string(), tables_, 2, 200);
  db.Attach(session, os);
  TNvxTable& t = session.NewTable("Kunden.dat", clock.Timing());
  session.Create(t, 5, {{"Nr", ctLongInt}, {"Kopie", ctLongInt}});
  session.Open(t);
  constexpr int32_t records = 1000; // more than a page
  for (int32_t n = 1; n <= records; ++n) {
    Bytes r = NewRecord(t);
    t.SetIntegerField(r.data(), 1, false, n);
    ASSERT_TRUE(t.AppendRecord(r.data(), {}).Ok()) << session.Services().GetErrorText();
  }
  TNvxRelation& relation = t;
  const auto readNr = [&](int32_t N) {
    Bytes r = NewRecord(t);
    EXPECT_EQ(relation.ReadSingleRecord(N, r.data()), TNvxResult::Success());
    int32_t nr = 0;
    EXPECT_TRUE(t.GetIntegerField(r.data(), 1, nr));
    return nr;
  };
  ASSERT_EQ(t.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(t.ReadUnlock(), TNvxResult::Success());
  ASSERT_EQ(readNr(1), 1);
  ASSERT_EQ(t.HeldLock(), TNvxTable::kReadLock) << "kept lazily";

  platform::CriticalSection* container = t.DataFile()->GetFileSystem()->OuterLock();
  ASSERT_NE(container, nullptr);
  std::promise<void> held, done;
  std::thread other([&] {
    container->Enter();
    held.set_value();
    done.get_future().wait();
    container->Leave();
  });
  held.get_future().wait();
  EXPECT_EQ(readNr(2), 2) << "the held page needs no container";
  EXPECT_EQ(readNr(1), 1);
  EXPECT_EQ(t.ReadLockCount(), 0);
  done.set_value();
  other.join();
  EXPECT_EQ(readNr(records), records) << "another page, read with the container";
  EXPECT_EQ(t.ReadLockCount(), 0);
}

} // namespace table_single_read_test
} // namespace
