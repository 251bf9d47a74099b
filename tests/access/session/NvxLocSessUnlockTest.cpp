// The unlock thread and the abort hook of a local session: an idle lock-file
// lock given up so that another process can lock the table at once, the
// thread asleep until an unlock leaves a lock to give up, a busy table tried
// again without a pause, closing without waiting for the thread's period,
// waits that the session's abort test ends, and the lock order asserted in
// the test build.
//
// The threaded tests here also run under ThreadSanitizer (doc/design/session.md
// gives the command).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "access/session/NvxLocSessLockOrder.h"
#include "tests/access/LocalSessionTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace loc_sess_unlock_test {

using namespace sessiontest;
namespace fs = std::filesystem;

constexpr uint16_t kAllRights = kNvxOpenRights;
// A wait for the thread that only keeps a broken wake from hanging the test.
constexpr std::chrono::seconds kNoHang{60};

class UnlockTest : public SessionTest {
protected:
  UnlockTest() { fs::create_directories(dir.File("db")); }
  TNvxTable& OpenCustomers(TNvxLocalSession& Session) {
    return TableIn(Session, Session.OpenTable("Kunden", {}, false, false, true, kAllRights));
  }
  // The table's lock-file lock, read in its section (the unlock thread changes it).
  static uint8_t HeldLockOf(TNvxTable& Table) {
    Table.EnterTable();
    const uint8_t held = Table.HeldLock();
    Table.LeaveTable();
    return held;
  }
  // The customers' table in a new database of the first session, whose
  // unlock thread walks on its own.
  TNvxTable& OpenCustomersWithOwnWalks() {
    TNvxLocalSession& session = S();
    session.UnlockOptions.PeriodMs = 1;
    Open(session, dir.File("db"));
    EXPECT_EQ(session.CreateTable(NewTable("Kunden")), TNvxResult::Success());
    return OpenCustomers(session);
  }
  // Waits on the thread's walks (never polling the table) until it gave up Table's lock.
  static void WaitUntilGivenUp(TNvxUnlockThread& Unlock, TNvxTable& Table) {
    for (uint64_t walks = Unlock.WalkCount(); HeldLockOf(Table) != TNvxTable::kNoLock; walks = Unlock.WalkCount())
      ASSERT_TRUE(Unlock.WaitForWalk(walks, kNoHang)) << "the thread walks again by itself";
  }
};

// Another process: opens the database and the table when told ('o'), then
// answers each 'w' with whether it got the table's write lock without waiting.
int OtherProcess(nvxtest::ChildChannel& Channel, const std::string& Folder) {
  if (Channel.Receive() != 'o') return 1;
  TNvxLocalSession* session = nullptr;
  {
    auto made = std::make_unique<TNvxLocalSession>();
    session = made.get();
    const int16_t handle = NvxSessionList().Add(std::move(made));
    if (handle < 1 || session->Init(handle) != 0) return 2;
  }
  session->SetLocation(Folder);
  if (session->OpenDatabase().Failed()) return 3;
  const TNvxResult slot = session->OpenTable("Kunden", {}, false, false, true, kAllRights);
  if (slot.Failed()) return 4;
  TNvxRelation& table = *session->RelationBySlot(slot.Value());
  Channel.Send('o');
  for (char message = Channel.Receive(); message == 'w'; message = Channel.Receive()) {
    const bool locked = table.TryWriteLock().Ok();
    if (locked) (void)table.WriteUnlock();
    Channel.Send(locked ? 'y' : 'n');
  }
  return 0;
}

TEST_F(UnlockTest, AnIdleLockIsGivenUpSoThatAnotherProcessWriteLocksAtOnce) {
  const std::string folder = dir.File("db");
  nvxtest::ForkedChild other([&](nvxtest::ChildChannel& Channel) { return OtherProcess(Channel, folder); });
  ASSERT_TRUE(other.Started());

  TNvxLocalSession& session = S();
  Open(session, folder);
  ASSERT_EQ(session.CreateTable(NewTable("Kunden")), TNvxResult::Success());
  TNvxTable& table = OpenCustomers(session);
  other.Send('o');
  ASSERT_EQ(other.Receive(), 'o');

  // A read keeps the lock-file lock for the next one.
  ASSERT_EQ(table.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(table.ReadUnlock(), TNvxResult::Success());
  ASSERT_EQ(table.HeldLock(), TNvxTable::kReadLock);
  TNvxUnlockThread& unlock = *session.UnlockThread();
  unlock.WalkNow();
  EXPECT_EQ(table.HeldLock(), TNvxTable::kReadLock) << "a lock used just now is kept";
  other.Send('w');
  EXPECT_EQ(other.Receive(), 'n');

  clock.Advance(10);
  unlock.WalkNow();
  EXPECT_EQ(table.HeldLock(), TNvxTable::kNoLock) << "an idle lock is given up";
  other.Send('w');
  EXPECT_EQ(other.Receive(), 'y') << "the other process writes without waiting";
  other.Send('q');
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(UnlockTest, ClosingTheDatabaseDoesNotWaitForTheThreadsPeriod) {
  TNvxLocalSession& session = S();
  session.UnlockOptions.PeriodMs = 24 * 3600 * 1000; // a day: a close that waited would never end
  Open(session, dir.File("db"));
  ASSERT_NE(session.UnlockThread(), nullptr);
  session.UnlockThread()->WalkNow();
  EXPECT_GE(session.UnlockThread()->WalkCount(), 1u);
  EXPECT_EQ(session.CloseDatabase(), TNvxResult::Success());
  EXPECT_EQ(session.UnlockThread(), nullptr);
}

// The thread sleeps while the table's lock stands under a level, an unlock
// wakes it, and it walks again at the lock's idle deadline: the test waits on
// the thread's walks, never polling the table.
TEST_F(UnlockTest, AnUnlockWakesTheSleepingThreadWhichGivesTheLockUpAtItsIdleDeadline) {
  TNvxTable& table = OpenCustomersWithOwnWalks();
  TNvxUnlockThread& unlock = *S().UnlockThread();
  ASSERT_EQ(table.ReadLock(), TNvxResult::Success());
  unlock.WalkNow();
  EXPECT_TRUE(unlock.SleepsUntilNoted()) << "a lock under a level: nothing to wait for";

  const uint64_t beforeUnlock = unlock.WalkCount();
  ASSERT_EQ(table.ReadUnlock(), TNvxResult::Success());
  ASSERT_TRUE(unlock.WaitForWalk(beforeUnlock, kNoHang)) << "the unlock woke the thread";
  EXPECT_FALSE(unlock.SleepsUntilNoted()) << "the lock's idle deadline is known";
  EXPECT_EQ(HeldLockOf(table), TNvxTable::kReadLock) << "not idle yet on the table's clock";

  clock.Advance(table.Timing.IdleReleaseMs);
  WaitUntilGivenUp(unlock, table);
  unlock.WalkNow();
  EXPECT_TRUE(unlock.SleepsUntilNoted()) << "nothing left to give up";
}

// A table whose section is busy is tried once, without a pause (the pause
// moves the test's clock), and again a period later by the thread itself.
TEST_F(UnlockTest, ABusyTableIsTriedOnceWithoutAPauseAndAgainAPeriodLater) {
  TNvxTable& table = OpenCustomersWithOwnWalks();
  TNvxUnlockThread& unlock = *S().UnlockThread();
  table.EnterTable();
  ASSERT_EQ(table.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(table.ReadUnlock(), TNvxResult::Success());
  clock.Advance(table.Timing.IdleReleaseMs);
  const uint32_t now = clock.Now;
  unlock.WalkNow();
  EXPECT_EQ(table.HeldLock(), TNvxTable::kReadLock);
  EXPECT_EQ(clock.Now, now) << "the walk did not pause";
  EXPECT_FALSE(unlock.SleepsUntilNoted()) << "the busy table is tried again";
  table.LeaveTable();
  WaitUntilGivenUp(unlock, table);
}

// Rebuilding closes, refills and reopens the index files while the thread
// walks on its own and flushes the idle table: the files change inside the
// table's section, so a flush never meets one half closed (ThreadSanitizer
// reported the race, the optimised build crashed in the index's flush).
TEST_F(UnlockTest, IndexesAreRebuiltWhileTheThreadFlushesTheIdleTable) {
  TNvxLocalSession& session = S();
  session.UnlockOptions.PeriodMs = 1;
  session.TableTiming.IdleReleaseMs = 0; // every walk gives up the lock, flushing what the rebuild wrote
  Open(session, dir.File("db"));
  ASSERT_EQ(session.CreateTable(NewTable("Kunden")), TNvxResult::Success());
  TNvxTable& table = OpenCustomers(session);
  ASSERT_TRUE(table.CreateIndex("NachNr", "Nr", {}, 0, false).Ok()) << session.Services().GetErrorText();
  constexpr int16_t kNrColumn = 3;
  std::vector<uint8_t> record(static_cast<size_t>(table.GetRecordSize()));
  const uint64_t start = session.UnlockThread()->WalkCount();
  int32_t appended = 0;
  while (session.UnlockThread()->WalkCount() < start + 30 || appended < 30) {
    ASSERT_EQ(table.InitNewRecord(record.data()), TNvxResult::Success());
    table.SetIntegerField(record.data(), kNrColumn, false, ++appended);
    ASSERT_TRUE(table.AppendRecord(record.data(), {}).Ok()) << session.Services().GetErrorText();
    ASSERT_TRUE(table.RebuildIndexes({}).Ok()) << session.Services().GetErrorText();
  }
  const TNvxResult slot = table.FindIndex("NachNr");
  ASSERT_TRUE(slot.Ok());
  ASSERT_TRUE(table.EnsureIndexOpen(static_cast<uint8_t>(slot.Value())));
  // The index is read inside the table, as the engine reads it: the unlock
  // thread may be flushing the idle table meanwhile.
  table.EnterTable();
  const int32_t keys = table.GetIndex(static_cast<uint8_t>(slot.Value()))->GetKeyCount();
  table.LeaveTable();
  EXPECT_EQ(keys, appended);
}

// Whether a second session's write lock on the table waits until it gives up
// (-104) or ends because the session was asked to stop (-114).
TEST_F(UnlockTest, TheSessionsAbortTestEndsAWaitForATableLock) {
  TNvxLocalSession& holder = S();
  TNvxLocalSession& waiter = NewSession();
  Open(holder, dir.File("db"));
  Open(waiter, dir.File("db"));
  ASSERT_EQ(holder.CreateTable(NewTable("Kunden")), TNvxResult::Success());
  TNvxTable& held = OpenCustomers(holder);
  TNvxTable& waiting = OpenCustomers(waiter);
  ASSERT_EQ(held.WriteLock(), TNvxResult::Success());

  struct Case {
    const char* Name;
    bool Cancel;
    bool PollAnswer;
    uint8_t AbortKeyEnabled;
    int16_t Expected;
  };
  const Case cases[] = {
      {"nothing asks", false, false, 1, 104},
      {"Cancel", true, false, 1, 114},
      {"the host's poll", false, true, 1, 114},
      {"the poll while the key is off", false, true, 0, 104},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    int32_t polls = 0;
    waiter.Cancel = c.Cancel;
    waiter.AbortKeyEnabled = c.AbortKeyEnabled;
    waiter.SetAbortPoll([&polls, &c] {
      ++polls;
      return c.PollAnswer;
    });
    EXPECT_EQ(waiting.WriteLock(), TNvxResult::Error(c.Expected));
    EXPECT_EQ(polls > 0, !c.Cancel && c.AbortKeyEnabled != 0) << "Cancel answers without asking the host";
  }
  waiter.Cancel = false;
  ASSERT_EQ(held.WriteUnlock(), TNvxResult::Success());
}

TEST_F(UnlockTest, TheAbortKeyBelongsToTheSessionOnlyWhileWorkRuns) {
  TNvxLocalSession& session = S();
  EXPECT_FALSE(session.AbortKeyActive());
  {
    const TNvxLocalSession::TAbortScope running(session);
    EXPECT_TRUE(session.AbortKeyActive());
    {
      const TNvxLocalSession::TAbortScope nested(session);
      EXPECT_TRUE(session.AbortKeyActive());
    }
    EXPECT_TRUE(session.AbortKeyActive());
  }
  EXPECT_FALSE(session.AbortKeyActive());
}

#ifdef NVX_CHECK_INVARIANTS
TEST(SessionLockOrderDeathTest, TheUnlockThreadNeverWaitsAndAThreadHoldsOneSessionAtATime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TNvxLocalSession first, second;
  platform::CriticalSection firstSection, secondSection;
  EXPECT_DEATH(
      {
        const nvx::session::TUnlockThreadMark unlockThread;
        const nvx::session::TSessionSectionGuard guard(first, firstSection);
      },
      "invariant failed");
  EXPECT_DEATH(
      {
        const nvx::session::TSessionSectionGuard one(first, firstSection);
        const nvx::session::TSessionSectionGuard two(second, secondSection);
      },
      "invariant failed");
  // Entering one's own section again is allowed (the section is recursive).
  const nvx::session::TSessionSectionGuard outer(first, firstSection);
  const nvx::session::TSessionSectionGuard inner(first, firstSection);
  const nvx::session::TSessionSectionTry tried(first, firstSection);
  EXPECT_TRUE(tried.Entered());
}
#endif

} // namespace loc_sess_unlock_test
} // namespace
