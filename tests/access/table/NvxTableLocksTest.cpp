// Sharing a table between sessions through its lock file: nested read and
// write levels over one lock-file lock given up lazily, upgrades only for the
// only reader, exclusive use only when alone, record locks asked of the
// other accessors first and then of the other sessions, synchronization with
// what other sessions deleted, and holders that die (a dead writer's journal
// is undone by the session that finds it, without waiting). Lock waits run on
// the test's clock: a refused lock costs no real time.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include "foundation/hvCompoundFile.h"

#include "tests/access/TableTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {
namespace table_locks_test {

using namespace tabletest;

// An accessor as the table sees it: records what it is told, and holds one record.
class Listener : public IRelationListener {
public:
  void GetName(std::string& Name) override { Name = "Zugriff"; }
  void RecordMoved(int32_t A, int32_t B) override { Moves.emplace_back(A, B); }
  void RecordChanged(int32_t) override {}
  void Changed() override { ++ChangedCalls; }
  void Cleared() override {}
  void CanRemoveIndex(uint8_t, bool&) override {}
  void IndexRemoved(uint8_t) override {}
  bool IsRecordInUse(int32_t RecordNo) override { return RecordNo == Editing; }

  std::vector<std::pair<int32_t, int32_t>> Moves;
  int32_t ChangedCalls = 0;
  int32_t Editing = 0;
};

class TableLocksTest : public TableTest {
protected:
  TableLocksTest() {
    TNvxTable& t = S().CreateTable("Kunden.dat", 5, {{"Nr", ctLongInt}, {"Text", ctMemo}});
    EXPECT_TRUE(t.CreateIndex("Nr", "Nr", {}, 0, false).Ok());
    for (int32_t n = 1; n <= 10; ++n) {
      Bytes r = NewRecord(t);
      t.SetIntegerField(r.data(), 1, false, n);
      EXPECT_TRUE(t.AppendRecord(r.data(), MemoValue(2, "Kunde " + std::to_string(n))).Ok());
    }
    EXPECT_EQ(t.Close(), TNvxResult::Success());
    other_ = OtherSession(2);
    a_ = &Open(S());
    b_ = &Open(*other_);
  }
  ~TableLocksTest() override { other_.reset(); }

  TNvxTable& Open(Session& session) {
    TNvxTable& t = session.NewTable("Kunden.dat", clock.Timing());
    session.Open(t);
    return t;
  }
  int16_t LockState() {
    const auto info = std::make_unique<nvx::engine::TNvxLockInfo>();
    a_->GetLockInfo(*info);
    return static_cast<int16_t>(info->LockState);
  }
  // The retries of a refused table lock: the session's LockingTimeout on the clock.
  int32_t Retries() { return S().Services().LockingTimeout / static_cast<int32_t>(kNvxLockRetryBaseMs); }
  // The unlock thread's visit once the table has been idle long enough.
  void IdleRelease(TNvxTable& t) { t.ReleaseIdleLock(clock.Now + 10); }

  std::unique_ptr<Session> other_;
  TNvxTable* a_ = nullptr;
  TNvxTable* b_ = nullptr;
};

TEST_F(TableLocksTest, ReadLevelsShareOneLockFileLockAndUpgradeOnlyForTheOnlyReader) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  EXPECT_EQ(LockState(), 1) << "two read levels, one lock-file reader";
  ASSERT_EQ(b.ReadLock(), TNvxResult::Success());
  EXPECT_EQ(LockState(), 2);

  EXPECT_EQ(a.WriteLock(), TNvxResult::Error(104)) << "the other session still reads";
  EXPECT_EQ(a.ReadLockCount(), 2);
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock) << "a refused upgrade keeps the read lock";

  ASSERT_EQ(b.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(b.HeldLock(), TNvxTable::kReadLock) << "given up lazily";
  EXPECT_EQ(a.WriteLock(), TNvxResult::Error(104));
  IdleRelease(b);
  EXPECT_EQ(b.HeldLock(), TNvxTable::kNoLock);

  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  EXPECT_EQ(LockState(), -1);
  EXPECT_EQ(b.TryReadLock(), TNvxResult::Error(104));
  (void)a.WriteUnlock();
  (void)a.ReadUnlock();
  (void)a.ReadUnlock();
  EXPECT_EQ(a.HeldLock(), TNvxTable::kWriteLock);
  IdleRelease(a);
  EXPECT_EQ(LockState(), 0);
  EXPECT_EQ(b.ReadLock(), TNvxResult::Success());
}

TEST_F(TableLocksTest, AWalksReadLockServesItsRecordReadsAndKeepsWritersOutToTheEnd) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  Bytes record = NewRecord(a);
  {
    const TNvxRelationLock walk(a, TNvxRelationLock::TKind::Read);
    ASSERT_TRUE(walk.Held());
    const TNvxRelationLock elsewhere(b, TNvxRelationLock::TKind::Read);
    for (int32_t n = 1; n <= 10; ++n) {
      // A lock on another relation lends nothing: that read takes its own level.
      ASSERT_EQ(a.ReadRecordHeld(n, record.data(), n % 2 == 0 ? walk : elsewhere), TNvxResult::Success());
      int32_t nr = 0;
      EXPECT_TRUE(a.GetIntegerField(record.data(), 1, nr));
      EXPECT_EQ(nr, n);
      EXPECT_EQ(a.ReadLockCount(), 1) << "no level is left behind";
    }
    EXPECT_EQ(a.ReadRecordHeld(11, record.data(), walk), TNvxResult::Error(19));
    EXPECT_EQ(a.ReadRecordHeld(0, record.data(), walk), TNvxResult::Success());
    EXPECT_EQ(record, NewRecord(a)) << "record 0 is the empty record";
    EXPECT_EQ(b.WriteLock(), TNvxResult::Error(104)) << "a writer waits while the walk runs";
  }
  IdleRelease(a);
  IdleRelease(b);
  EXPECT_EQ(LockState(), 0) << "the idle release still gives the walk's lock up";
  ASSERT_EQ(b.WriteLock(), TNvxResult::Success());
  (void)b.WriteUnlock();
}

TEST_F(TableLocksTest, ARefusedTableLockWaitsTheSessionsLockingTimeoutOnTheTablesClock) {
  ASSERT_EQ(b_->WriteLock(), TNvxResult::Success());
  for (const int32_t timeout : {0, 50, 2000, 20000}) {
    SCOPED_TRACE("LockingTimeout " + std::to_string(timeout));
    S().Services().LockingTimeout = timeout;
    for (const bool write : {false, true}) {
      const uint32_t start = clock.Now;
      EXPECT_EQ(write ? a_->WriteLock() : a_->ReadLock(), TNvxResult::Error(104));
      EXPECT_GE(clock.Now - start, static_cast<uint32_t>(timeout));
      EXPECT_LE(clock.Now - start, static_cast<uint32_t>(timeout) + kNvxLockRetryBaseMs) << "no fixed 20 s";
      EXPECT_EQ(a_->HeldLock(), TNvxTable::kNoLock);
    }
  }
  const auto info = std::make_unique<nvx::engine::TNvxLockInfo>();
  a_->GetLockInfo(*info);
  EXPECT_EQ(info->WaitingCount, 0) << "a wait that ended leaves no mark";
  (void)b_->WriteUnlock();
}

TEST_F(TableLocksTest, AnUnneededLockGoesAtTheUnlockWhenAnotherSessionWaitsAndStaysWhenAlone) {
  ASSERT_EQ(a_->ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a_->ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a_->HeldLock(), TNvxTable::kReadLock) << "alone: given up lazily";
  clock.Now += 1;
  b_->LockFile()->BeginWaiting(kNvxLockNone, kNvxLockWrite);
  ASSERT_EQ(a_->ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a_->ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a_->HeldLock(), TNvxTable::kNoLock) << "given up for the waiting session";
  EXPECT_EQ(a_->TryReadLock(), TNvxResult::Error(104)) << "a session that does not wait queues behind one that does";
  ASSERT_EQ(b_->WriteLock(), TNvxResult::Success()) << "the waiting session has its turn";
  EXPECT_FALSE(b_->LockFile()->IsWaiting());
  EXPECT_EQ(LockState(), -1);
  (void)b_->WriteUnlock();
}

// The unlock thread reads its clock before it walks the tables: an unlock
// that lands in between lies after that reading and keeps the lock, and the
// clock wraps.
TEST_F(TableLocksTest, TheIdleTimeIsCountedFromTheLastUnlockEvenWhenTheClockReadCameFirst) {
  struct Case {
    const char* What;
    uint32_t UnlockAt;
    uint32_t Now;
    std::optional<uint32_t> Due;
  };
  const Case cases[] = {
      {"read a millisecond before the unlock", 1000, 999, 11},
      {"read five seconds before the unlock", 10'000, 5'000, 5'010},
      {"a few milliseconds after a wrap", UINT32_MAX - 2, 2, 5},
      {"idle across the wrap", UINT32_MAX - 2, 7, std::nullopt},
  };
  TNvxTable& a = *a_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    clock.Now = c.UnlockAt;
    ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
    ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
    EXPECT_EQ(a.ReleaseIdleLock(c.Now), c.Due);
    EXPECT_EQ(a.HeldLock(), c.Due ? TNvxTable::kReadLock : TNvxTable::kNoLock);
  }
}

TEST_F(TableLocksTest, TheIdleReleaseWaitsForTheIdleTimeOnTheClock) {
  TNvxTable& a = *a_;
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.ReleaseIdleLock(clock.Now + 9), std::optional<uint32_t>(1)) << "idle a millisecond later";
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock);
  EXPECT_EQ(a.ReleaseIdleLock(clock.Now + 10), std::nullopt) << "nothing left to give up";
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock);
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  EXPECT_EQ(a.ReleaseIdleLock(clock.Now + 1000), std::nullopt) << "a level needs the lock";
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  a.DisarmIdleRelease();
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.ReleaseIdleLock(clock.Now + 1000), std::nullopt);
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock) << "disarmed";
}

// The hook wakes the session's unlock thread: called by the unlock that
// leaves a lock no level needs, not by an inner one, nor while disarmed.
TEST_F(TableLocksTest, TheLockIdleHookTellsOfEveryUnlockThatLeavesALockForTheIdleRelease) {
  TNvxTable& a = *a_;
  int32_t noted = 0;
  a.LockIdleHook = [&noted] { ++noted; };
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(noted, 0) << "a level still needs the lock";
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(noted, 1);
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  EXPECT_EQ(noted, 2) << "the write lock kept lazily";
  IdleRelease(a);
  ASSERT_EQ(a.HeldLock(), TNvxTable::kNoLock);
  a.DisarmIdleRelease();
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(noted, 2) << "disarmed: nothing for the idle release";
}

TEST_F(TableLocksTest, TheRandomReleaseGivesUpOnlyTheLevelsNoLongerHeldAndWaitsOnlyThen) {
  TNvxTable& a = *a_;
  a.Timing.Random = [](uint32_t) { return 0u; }; // every unlock draws the release
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  b_->LockFile()->BeginWaiting(TNvxTable::kNoLock, TNvxTable::kWriteLock);
  const int32_t sleeps = clock.Sleeps;
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock) << "one read level is still held";
  EXPECT_EQ(clock.Sleeps, sleeps) << "nothing given up, nobody to wait for";
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock);
  EXPECT_EQ(clock.Sleeps, sleeps + 1) << "a pause for the waiting session once the lock is given up";
  b_->LockFile()->EndWaiting();
}

TEST_F(TableLocksTest, TheRandomReleaseKeepsTheLockAndDoesNotPauseWhileNobodyWaits) {
  // A walk unlocks at every record: a pause in every 3000 records would cost
  // it more than its reads while no other session wants the table.
  TNvxTable& a = *a_;
  a.Timing.Random = [](uint32_t) { return 0u; }; // every unlock draws the release
  const int32_t sleeps = clock.Sleeps;
  for (int32_t record = 0; record < 3; ++record) {
    ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
    ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  }
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock) << "kept lazily";
  EXPECT_EQ(clock.Sleeps, sleeps);
}

TEST_F(TableLocksTest, AnInjectedSourceIsAskedAtEveryUnlockThatCouldGiveUpTheLock) {
  // Tests force or forbid the release through it: the countdown of the
  // session's numbers must not stand between it and any unlock.
  TNvxTable& a = *a_;
  int32_t asked = 0;
  a.Timing.Random = [&asked](uint32_t Limit) {
    EXPECT_EQ(Limit, 3000u);
    ++asked;
    return 1u;
  };
  for (int32_t record = 0; record < 50; ++record) {
    ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
    ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  }
  EXPECT_EQ(asked, 50);
}

TEST_F(TableLocksTest, TheSessionsNumbersGiveTheReleaseByItsOdds) {
  struct Case {
    uint32_t Odds;
    bool Released;
  };
  for (const Case& c : {Case{1, true}, Case{0, false}}) {
    SCOPED_TRACE(c.Odds);
    TNvxTable& a = *a_;
    a.Timing.Random = nullptr;
    a.Timing.RandomReleaseOdds = c.Odds;
    ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
    b_->LockFile()->BeginWaiting(TNvxTable::kNoLock, TNvxTable::kWriteLock);
    const int32_t sleeps = clock.Sleeps;
    ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
    EXPECT_EQ(clock.Sleeps - sleeps, c.Released ? 1 : 0) << "the release pauses for the waiting session";
    b_->LockFile()->EndWaiting();
  }
}

TEST_F(TableLocksTest, ARefusedLockGivesUpAfterTheRetriesWithoutRealWaiting) {
  ASSERT_EQ(b_->WriteLock(), TNvxResult::Success());
  const int32_t sleeps = clock.Sleeps;
  EXPECT_EQ(a_->ReadLock(), TNvxResult::Error(104));
  EXPECT_EQ(clock.Sleeps - sleeps, Retries()) << "retries for the session's LockingTimeout";
  EXPECT_EQ(a_->TryReadLock(), TNvxResult::Error(104));
  EXPECT_EQ(clock.Sleeps - sleeps, Retries()) << "no retry without waiting";
}

TEST_F(TableLocksTest, TheLastWriteLevelOfATransactionStaysUntilItEnds) {
  TNvxTable& a = *a_;
  const int64_t counter = a.LockFile()->GetChangeCounter();
  S().Services().SetTransactionState(TNvxTransactionState::Running);
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.WriteLockCount(), 1);
  S().Services().SetTransactionState(TNvxTransactionState::Idle);
  ASSERT_EQ(a.CommitTransaction(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.WriteLockCount(), 0);
  IdleRelease(a);
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock);
  EXPECT_GT(a.LockFile()->GetChangeCounter(), counter) << "giving up a write lock advances the counter";
}

TEST_F(TableLocksTest, ALockMovedByDeletionsInATransactionReachesItsHolderWhenTheLevelGoes) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  const auto heldByB = [&] {
    b.LockFile()->LockHeader();
    const int32_t record = b.LockFile()->GetRecordLock();
    b.LockFile()->UnlockHeader();
    return record;
  };
  ASSERT_EQ(b.LockRecord(10, nullptr), TNvxResult::Success()); // b edits the last record
  IdleRelease(b);
  S().Services().SetTransactionState(TNvxTransactionState::Running);
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.DeleteRecord(nullptr, 3), TNvxResult::Success()); // 10 moves into 3
  EXPECT_EQ(a.LockFile()->PendingMoveCount(), 1) << "the move waits while a's slot names 3";
  EXPECT_EQ(heldByB(), 10) << "not written yet";
  ASSERT_EQ(a.DeleteRecord(nullptr, 5), TNvxResult::Success()); // 9 moves into 5
  // The first move went with the second record lock; the second moved a
  // record that no other session holds, which needs no move in the file.
  EXPECT_EQ(a.LockFile()->PendingMoveCount(), 0);
  EXPECT_EQ(heldByB(), 3);
  EXPECT_EQ(a.DeleteRecord(nullptr, 3).ErrorNumber(), 105) << "b edits 3 now";

  S().Services().SetTransactionState(TNvxTransactionState::Idle);
  ASSERT_EQ(a.CommitTransaction(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.LockFile()->PendingMoveCount(), 0) << "written when the last write level went";
  EXPECT_EQ(heldByB(), 3) << "b's record went to 3 with the first deletion";
  (void)b.UnlockRecord(3);
}

TEST_F(TableLocksTest, ExclusiveUseIsRefusedAtOnceWhileAnotherSessionHasTheTable) {
  const int32_t sleeps = clock.Sleeps;
  EXPECT_EQ(a_->LockExclusive(), TNvxResult::Error(104));
  EXPECT_EQ(clock.Sleeps, sleeps);
  ASSERT_EQ(b_->Close(), TNvxResult::Success());
  ASSERT_EQ(a_->LockExclusive(), TNvxResult::Success());
  ASSERT_EQ(a_->LockExclusive(), TNvxResult::Success());
  EXPECT_EQ(a_->ExclusiveLockCount(), 2);
  (void)a_->UnlockExclusive();
  (void)a_->UnlockExclusive();
  EXPECT_EQ(a_->ExclusiveLockCount(), 0);
}

TEST_F(TableLocksTest, RecordLocks) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  Listener editor, other;
  a.AddListener(&editor);
  a.AddListener(&other);
  const int32_t sleeps = clock.Sleeps;

  // Another accessor of this session vetoes at once, the editor's own request passes.
  other.Editing = 4;
  EXPECT_EQ(a.LockRecord(4, &editor), TNvxResult::Error(105));
  EXPECT_EQ(clock.Sleeps, sleeps);
  EXPECT_EQ(a.LockRecord(4, &other), TNvxResult::Success());
  EXPECT_EQ(a.LockFile()->GetRecordLock(), 4);

  // A second record of this session could not be published: refused.
  EXPECT_EQ(a.LockRecord(5, &other), TNvxResult::Error(105));
  EXPECT_EQ(a.LockRecord(4, &other), TNvxResult::Success());
  EXPECT_EQ(a.RecordLockCount(), 2);

  // Another session waits for the record until its locking timeout.
  const uint32_t start = clock.Now;
  EXPECT_EQ(b.LockRecord(4, nullptr), TNvxResult::Error(105));
  EXPECT_GE(clock.Now - start, static_cast<uint32_t>(S().Services().LockingTimeout));
  EXPECT_EQ(b.DeleteRecord(nullptr, 4), TNvxResult::Error(105));
  EXPECT_EQ(b.LockRecord(5, nullptr), TNvxResult::Success());
  (void)b.UnlockRecord(5);

  (void)a.UnlockRecord(4);
  (void)a.UnlockRecord(4);
  EXPECT_EQ(a.LockFile()->GetRecordLock(), 0);
  EXPECT_EQ(b.LockRecord(4, nullptr), TNvxResult::Success());
  a.RemoveListener(&editor);
  a.RemoveListener(&other);
}

TEST_F(TableLocksTest, AWaitForARecordEndsWhenTheSessionAsksToAbort) {
  ASSERT_EQ(a_->LockRecord(4, nullptr), TNvxResult::Success());
  int32_t polls = 0;
  b_->Timing.Aborted = [&] { return ++polls == 2; };
  const uint32_t start = clock.Now;
  EXPECT_EQ(b_->LockRecord(4, nullptr), TNvxResult::Error(114));
  EXPECT_EQ(polls, 2);
  EXPECT_LT(clock.Now - start, static_cast<uint32_t>(S().Services().LockingTimeout)) << "stopped before the timeout";
  EXPECT_EQ(b_->RecordLockCount(), 0);
  (void)a_->UnlockRecord(4);
}

TEST_F(TableLocksTest, AnotherSessionsDeletionReachesTheListenersAsARecordMove) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  Listener listener;
  a.AddListener(&listener);
  ASSERT_EQ(b.DeleteRecord(nullptr, 3), TNvxResult::Success());
  ASSERT_EQ(b.DeleteRecord(nullptr, 9), TNvxResult::Success()); // the last: nothing moves
  IdleRelease(b);
  EXPECT_TRUE(listener.Moves.empty());
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  (void)a.ReadUnlock();
  EXPECT_EQ(listener.Moves, (std::vector<std::pair<int32_t, int32_t>>{{3, 10}, {9, 9}}));
  EXPECT_EQ(a.GetRecordCount(), 8);
  EXPECT_FALSE(a.CheckForChanges());
  a.RemoveListener(&listener);
}

TEST_F(TableLocksTest, AChanceReleaseWaitsOnlyWhenItGaveTheLockFileLockUp) {
  a_->Timing.Random = [](uint32_t) { return 0u; }; // every unlock is the 1-in-3000 one
  ASSERT_EQ(a_->ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a_->ReadLock(), TNvxResult::Success());
  b_->LockFile()->BeginWaiting(TNvxTable::kNoLock, TNvxTable::kWriteLock);
  const int32_t sleeps = clock.Sleeps;
  ASSERT_EQ(a_->ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a_->HeldLock(), TNvxTable::kReadLock);
  EXPECT_EQ(clock.Sleeps, sleeps) << "the outer level still holds the lock: nothing to wait for";
  ASSERT_EQ(a_->ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a_->HeldLock(), TNvxTable::kNoLock);
  EXPECT_EQ(clock.Sleeps, sleeps + 1) << "given up: the others get their chance";
  b_->LockFile()->EndWaiting();
}

// ---------------------------------------------------------------------------
// Other processes

// A child tells its process id first (digits, then 'p'), so that the test can kill it.
void SendPid(nvxtest::ChildChannel& channel) {
  for (const char digit : std::to_string(getpid())) channel.Send(digit);
  channel.Send('p');
}
pid_t ReceivePid(nvxtest::ForkedChild& child) {
  std::string pid;
  for (char c = child.Receive(); c != 'p' && c != 0; c = child.Receive()) pid += c;
  return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
}

TEST_F(TableLocksTest, ASecondProcessSynchronizesADeletionAsRecordTenMovingToThree) {
  ASSERT_EQ(b_->Close(), TNvxResult::Success());
  nvxtest::ForkedChild reader([&](nvxtest::ChildChannel& channel) {
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    Listener listener; // outlives the table, which tells it when it is freed
    Session session(dir.Path().string(), tables_, 3, 300);
    TNvxTable& t = session.NewTable("Kunden.dat");
    t.SetFlags(kNvxOpenRights);
    if (t.Open(false).Failed()) return 2;
    t.AddListener(&listener);
    channel.Send('r');
    if (channel.Receive() != 'd') return 3;
    if (!t.CheckForChanges()) return 4;
    for (const auto& [deleted, moved] : listener.Moves)
      for (const char c : std::to_string(deleted) + "," + std::to_string(moved) + ";") channel.Send(c);
    channel.Send('e');
    return t.GetRecordCount() == 9 ? 0 : 5;
  });
  ASSERT_EQ(reader.Receive(), 'r');
  ASSERT_EQ(a_->DeleteRecord(nullptr, 3), TNvxResult::Success());
  IdleRelease(*a_);
  reader.Send('d');
  std::string moves;
  for (char c = reader.Receive(); c != 'e' && c != 0; c = reader.Receive()) moves += c;
  EXPECT_EQ(moves, "3,10;");
  EXPECT_EQ(reader.Wait(), 0);
}

// The other session in a process of its own, driven by one-letter commands:
// r/w take a read or write level without waiting, u gives every level up
// and lets the idle release hand the lock-file lock back, c closes the table,
// a digit locks that record (waiting the session's timeout on the test's
// clock), x gives the record lock up. Each command answers '+' or '-'.
int LockHolder(nvxtest::ChildChannel& channel, const std::string& root, nvxtest::FakeRelationTables& tables) {
  (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
  TestClock clock;
  Session session(root, tables, 3, 300);
  TNvxTable& t = session.NewTable("Kunden.dat", clock.Timing());
  t.SetFlags(kNvxOpenRights);
  if (t.Open(false).Failed()) return 2;
  channel.Send('o');
  for (char command = channel.Receive(); command != 0; command = channel.Receive()) {
    bool ok = true;
    switch (command) {
      case 'r':
        ok = t.TryReadLock().Ok();
        break;
      case 'w':
        ok = t.TryWriteLock().Ok();
        break;
      case 'u':
        while (t.WriteLockCount() > 0) (void)t.WriteUnlock();
        while (t.ReadLockCount() > 0) (void)t.ReadUnlock();
        t.ReleaseIdleLock(clock.Now + 10);
        ok = t.HeldLock() == TNvxTable::kNoLock;
        break;
      case 'c':
        ok = t.Close().Ok();
        break;
      case 'x':
        ok = t.RecordLockCount() == 1 && t.UnlockRecord(0).Ok();
        break;
      default:
        if (command < '1' || command > '9') return 3;
        ok = t.LockRecord(command - '0', nullptr).Ok();
    }
    channel.Send(ok ? '+' : '-');
  }
  return 0;
}

TEST_F(TableLocksTest, ReadUpgradeWriteAndExclusiveLocksBetweenProcesses) {
  ASSERT_EQ(b_->Close(), TNvxResult::Success());
  TNvxTable& a = *a_;
  nvxtest::ForkedChild other(
      [&](nvxtest::ChildChannel& channel) { return LockHolder(channel, dir.Path().string(), tables_); });
  ASSERT_EQ(other.Receive(), 'o');
  const auto ask = [&](char command) {
    other.Send(command);
    return other.Receive();
  };
  const auto release = [&] {
    while (a.WriteLockCount() > 0) (void)a.WriteUnlock();
    while (a.ReadLockCount() > 0) (void)a.ReadUnlock();
    IdleRelease(a);
  };

  // Both read; neither may upgrade while the other reads.
  ASSERT_EQ(ask('r'), '+');
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  EXPECT_EQ(LockState(), 2);
  int32_t sleeps = clock.Sleeps;
  EXPECT_EQ(a.WriteLock(), TNvxResult::Error(104));
  EXPECT_EQ(clock.Sleeps - sleeps, Retries()) << "refused after the session's LockingTimeout";
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock) << "a refused upgrade keeps the read lock";
  EXPECT_EQ(ask('w'), '-');

  // The only reader upgrades; the writer keeps every other session out.
  release();
  ASSERT_EQ(ask('w'), '+');
  EXPECT_EQ(LockState(), -1);
  sleeps = clock.Sleeps;
  EXPECT_EQ(a.ReadLock(), TNvxResult::Error(104));
  EXPECT_EQ(clock.Sleeps - sleeps, Retries());
  EXPECT_EQ(a.TryWriteLock(), TNvxResult::Error(104));
  EXPECT_EQ(a.LockExclusive(), TNvxResult::Error(104));

  // Given back, the lock passes to this process.
  ASSERT_EQ(ask('u'), '+');
  EXPECT_EQ(LockState(), 0);
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  EXPECT_EQ(ask('r'), '-');
  release();

  // Exclusive use only once the other process has closed the table; then it
  // keeps the other process from reading.
  EXPECT_EQ(a.LockExclusive(), TNvxResult::Error(104)) << "the table is open in the other process";
  ASSERT_EQ(ask('c'), '+');
  ASSERT_EQ(a.LockExclusive(), TNvxResult::Success());
  (void)a.UnlockExclusive();
  other.Send(0);
  EXPECT_EQ(other.Wait(), 0);
}

// While this session holds the write lock, the other process gets no record
// at all (its request waits for the table like a reader, up to its
// LockingTimeout); a record this session edits across the end of its
// transaction is named in the lock file when the write lock goes, so the
// other process never gets it.
TEST_F(TableLocksTest, RecordLocksBesideAWriterBetweenProcesses) {
  ASSERT_EQ(b_->Close(), TNvxResult::Success());
  TNvxTable& a = *a_;
  nvxtest::ForkedChild other(
      [&](nvxtest::ChildChannel& channel) { return LockHolder(channel, dir.Path().string(), tables_); });
  ASSERT_EQ(other.Receive(), 'o');
  const auto ask = [&](char command) {
    other.Send(command);
    return other.Receive();
  };

  S().Services().SetTransactionState(TNvxTransactionState::Running);
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.LockRecord(4, nullptr), TNvxResult::Success());
  EXPECT_EQ(ask('4'), '-') << "held";
  ASSERT_EQ(a.UnlockRecord(4), TNvxResult::Success());
  EXPECT_EQ(ask('4'), '-') << "no record is given out while this session writes";
  ASSERT_EQ(a.DeleteRecord(nullptr, 2), TNvxResult::Success());
  ASSERT_EQ(a.LockRecord(6, nullptr), TNvxResult::Success()) << "an edit that outlives the transaction";

  S().Services().SetTransactionState(TNvxTransactionState::Idle);
  ASSERT_EQ(a.CommitTransaction(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  ASSERT_EQ(a.HeldLock(), TNvxTable::kWriteLock) << "the table lock stays for the idle release";
  IdleRelease(a);
  ASSERT_EQ(a.HeldLock(), TNvxTable::kNoLock);
  EXPECT_EQ(ask('6'), '-') << "named when the write lock went";
  EXPECT_EQ(ask('4'), '+');
  EXPECT_EQ(ask('x'), '+');
  ASSERT_EQ(a.UnlockRecord(6), TNvxResult::Success());
  EXPECT_EQ(ask('6'), '+');
  EXPECT_EQ(ask('x'), '+');
  other.Send(0);
  EXPECT_EQ(other.Wait(), 0);
}

// A writer reads the other sessions' record locks at its first record lock
// and grants its later ones without the file: never one that another
// session edits, and one given up since once the file says so.
TEST_F(TableLocksTest, AWriterNeverDeletesARecordThatAnotherSessionEdits) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(b.LockRecord(7, nullptr), TNvxResult::Success()); // b edits record 7
  IdleRelease(b);
  S().Services().SetTransactionState(TNvxTransactionState::Running);
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.DeleteRecord(nullptr, 2), TNvxResult::Success()); // 10 moves into 2
  ASSERT_EQ(a.DeleteRecord(nullptr, 3), TNvxResult::Success()); // 9 moves into 3
  EXPECT_EQ(a.DeleteRecord(nullptr, 7).ErrorNumber(), 105);
  EXPECT_EQ(a.LockRecord(7, nullptr).ErrorNumber(), 105);
  EXPECT_EQ(a.GetRecordCount(), 8);
  ASSERT_EQ(b.UnlockRecord(7), TNvxResult::Success()); // b cancels its edit
  EXPECT_EQ(a.DeleteRecord(nullptr, 7), TNvxResult::Success());
  S().Services().SetTransactionState(TNvxTransactionState::Idle);
  ASSERT_EQ(a.CommitTransaction(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.GetRecordCount(), 7);
}

// A session that wants a record while another writes waits for the table
// in turn: its wait is marked, so the writer gives the lock up at its next
// unlock that no longer needs it, and the record follows.
TEST_F(TableLocksTest, ARecordWantedBesideAWriterWaitsForTheTableAndGetsItsTurn) {
  TNvxTable& a = *a_;
  TNvxTable& b = *b_;
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.DeleteRecord(nullptr, 2), TNvxResult::Success());
  bool writerDone = false;
  b.Timing.Sleep = [&](uint32_t ms) {
    clock.Now += ms;
    ++clock.Sleeps;
    if (!std::exchange(writerDone, true)) (void)a.WriteUnlock(); // the writer's level ends meanwhile
  };
  EXPECT_EQ(b.LockRecord(4, nullptr), TNvxResult::Success());
  EXPECT_TRUE(writerDone) << "b waited";
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock) << "given up for the waiting session";
  EXPECT_EQ(b.LockFile()->GetRecordLock(), 4);
  EXPECT_FALSE(b.LockFile()->IsWaiting());
  EXPECT_EQ(a.LockRecord(4, nullptr).ErrorNumber(), 105);
  (void)b.UnlockRecord(4);
}

TEST_F(TableLocksTest, AHolderKilledWithItsLockStopsBlockingAtTheNextScan) {
  ASSERT_EQ(b_->Close(), TNvxResult::Success());
  nvxtest::ForkedChild holder([&](nvxtest::ChildChannel& channel) {
    SendPid(channel);
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    Session session(dir.Path().string(), tables_, 3, 300);
    TNvxTable& t = session.NewTable("Kunden.dat");
    t.SetFlags(kNvxOpenRights);
    if (t.Open(false).Failed() || t.WriteLock().Failed()) return 2;
    channel.Send('w');
    channel.Receive();
    return 0;
  });
  const pid_t pid = ReceivePid(holder);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(holder.Receive(), 'w');
  kill(pid, SIGKILL);
  holder.Wait();
  S().Services().LockingTimeout = 20000;
  const int32_t sleeps = clock.Sleeps;
  ASSERT_EQ(a_->WriteLock(), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_LT(clock.Sleeps - sleeps, 2) << "found dead at the first refusal, not after 4000 tries";
  (void)a_->WriteUnlock();
}

TEST_F(TableLocksTest, AWriterKilledInsideATransactionIsUndoneByTheSessionThatFindsItDead) {
  ASSERT_EQ(b_->Close(), TNvxResult::Success());
  nvxtest::ForkedChild writer([&](nvxtest::ChildChannel& channel) {
    SendPid(channel);
    (void)NvxReplacePageManager(std::make_unique<TNvxPageManager>()).release();
    Session session(dir.Path().string(), tables_, 3, 300);
    TNvxTable& t = session.NewTable("Kunden.dat");
    t.SetFlags(kNvxOpenRights);
    if (t.Open(false).Failed()) return 2;
    session.Services().SetTransactionState(TNvxTransactionState::Running);
    Bytes r(static_cast<size_t>(t.GetRecordSize()));
    for (int32_t n = 1; n <= 4; ++n) {
      Bytes old(r.size());
      if (t.ReadRecord(n, old.data()).Failed()) return 3;
      r = old;
      t.SetIntegerField(r.data(), 1, false, 100 + n);
      if (t.ModifyRecord(r.data(), old.data(), n, MemoValue(2, "geaendert")).Failed()) return 4;
    }
    if (t.DeleteRecord(nullptr, 6).Failed() || t.Flush(false).Failed()) return 5; // the changes reach the files
    channel.Send('w');
    channel.Receive();
    return 0;
  });
  const pid_t pid = ReceivePid(writer);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(writer.Receive(), 'w');
  kill(pid, SIGKILL);
  writer.Wait();
  ASSERT_TRUE(std::filesystem::exists(dir.Path() / "Kunden.tra"));

  S().Services().LockingTimeout = 20000;
  const int32_t sleeps = clock.Sleeps;
  ASSERT_EQ(a_->WriteLock(), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_LT(clock.Sleeps - sleeps, 2) << "the dead writer's journal is undone at once";
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Kunden.tra"));
  ASSERT_EQ(a_->GetRecordCount(), 10);
  Bytes r = NewRecord(*a_);
  for (int32_t n = 1; n <= 10; ++n) {
    int32_t nr = 0;
    std::string memo;
    ASSERT_EQ(a_->ReadRecord(n, r.data()), TNvxResult::Success());
    (void)a_->GetIntegerField(r.data(), 1, nr);
    EXPECT_EQ(nr, n);
    EXPECT_EQ(a_->GetMemoText(r.data(), 2, false, -1, memo), TNvxResult::Success());
    EXPECT_EQ(memo, "Kunde " + std::to_string(n));
  }
  (void)a_->WriteUnlock();
  ExpectSound(S(), *a_);
}

// Two sessions of this process on the tables of a single-file database, which
// share one view of its container.
class SingleFileTableLocksTest : public TableTest {
protected:
  SingleFileTableLocksTest() {
    ThvCompoundFileSettings settings;
    settings.LockThreadIntervalMs = 0;
    container_.SetFileName(dir.File("Firma.nvxd"));
    container_.SetSettings(settings);
    container_.CreateContainer();
    container_.Open();
    other_ = OtherSession(2);
    for (Session* session : {&S(), other_.get()}) {
      session->Services().SetSingleFile(1);
      session->Services().SetDatabaseFileSystem(&container_);
    }
    for (const char* name : {"Kunden.dat", "Orte.dat"})
      EXPECT_EQ(S().CreateTable(name, 5, {{"Nr", ctLongInt}}).Close(), TNvxResult::Success());
  }
  ~SingleFileTableLocksTest() override {
    other_.reset();
    EndSession();
    container_.Close();
  }

  TNvxTable& Open(Session& session, const std::string& name) {
    TNvxTable& t = session.NewTable(name, clock.Timing());
    session.Open(t);
    return t;
  }

  ThvCompoundFileIntf container_;
  std::unique_ptr<Session> other_;
};

// A read lock holds nothing of the container: it stays lazily, as in a folder
// database (a walk does not ask the lock file for it at every record), while a
// write lock goes with the container. The idle release of a read lock needs no
// container: a transaction that holds the container and waits for the table
// has it once the unlock thread has come by.
TEST_F(SingleFileTableLocksTest, AReadLockStaysLazilyAndTheIdleReleaseGivesItToATransactionHoldingTheContainer) {
  TNvxTable& a = Open(S(), "Kunden.dat");
  ASSERT_EQ(a.WriteLock(), TNvxResult::Success());
  ASSERT_EQ(a.WriteUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock) << "a write lock goes with the container";
  ASSERT_EQ(a.ReadLock(), TNvxResult::Success());
  ASSERT_EQ(a.ReadUnlock(), TNvxResult::Success());
  EXPECT_EQ(a.HeldLock(), TNvxTable::kReadLock) << "a read lock is given up lazily";

  TNvxTable& places = Open(*other_, "Orte.dat");
  TNvxTable& customers = Open(*other_, "Kunden.dat");
  customers.Timing = {}; // its wait for the lock runs on the real clock
  other_->Services().LockingTimeout = 60000;
  std::promise<void> holdsContainer;
  TNvxResult waited = TNvxResult::Success();
  std::thread transaction([&] {
    const TNvxResult first = places.WriteLock(); // the container is this thread's while the level stands
    holdsContainer.set_value();
    if ((waited = first).Failed()) return;
    waited = customers.WriteLock();
    if (waited.Ok()) (void)customers.WriteUnlock();
    (void)places.WriteUnlock();
  });
  holdsContainer.get_future().wait();
  EXPECT_EQ(a.ReleaseIdleLock(clock.Now + 10), std::nullopt) << "the idle read lock is given up";
  transaction.join();
  EXPECT_EQ(waited, TNvxResult::Success()) << "the transaction has the table";
  EXPECT_EQ(a.HeldLock(), TNvxTable::kNoLock);
}

// A try gives up only for another session's turn, which may last a whole
// transaction. Any other thread holds the container briefly and never waits
// for the trying one (the container's lock thread committing, the unlock
// thread flushing): a try that meets such a hold waits for it, where it
// failed before whenever the process ran slowly (under valgrind, a bulk
// deletion's write lock in every other run).
TEST_F(SingleFileTableLocksTest, ATryWaitsOutABriefHoldOfTheContainerButNotAnotherSessionsTurn) {
  TNvxTable& a = Open(S(), "Kunden.dat");
  platform::CriticalSection& section = *container_.OuterLock();
  struct Try {
    const char* Name;
    TNvxResult (TNvxTable::*Lock)();
    TNvxResult (TNvxTable::*Unlock)();
  };
  for (const Try& t : {Try{"read", &TNvxTable::TryReadLock, &TNvxTable::ReadUnlock},
                       Try{"write", &TNvxTable::TryWriteLock, &TNvxTable::WriteUnlock}}) {
    SCOPED_TRACE(t.Name);
    // The helper lets go once the try came back, or a while later should the
    // try wait for it (the bound only keeps a broken try from hanging).
    std::promise<void> held, tried;
    std::thread helper([&] {
      const platform::TNoWaitThreadScope noWait;
      const bool entered = section.TryEnter();
      EXPECT_TRUE(entered);
      held.set_value();
      (void)tried.get_future().wait_for(std::chrono::milliseconds(200));
      if (entered) section.Leave();
    });
    held.get_future().wait();
    const TNvxResult result = (a.*t.Lock)();
    tried.set_value();
    helper.join();
    EXPECT_EQ(result, TNvxResult::Success()) << "a helper's hold is waited for";
    if (result.Ok()) (void)(a.*t.Unlock)();
  }

  // Another session's turn: its write level keeps the container to the end.
  TNvxTable& places = Open(*other_, "Orte.dat");
  std::promise<void> holdsTurn, tried;
  std::thread transaction([&] {
    const TNvxResult level = places.WriteLock();
    holdsTurn.set_value();
    (void)tried.get_future().wait_for(std::chrono::seconds(30));
    if (level.Ok()) (void)places.WriteUnlock();
  });
  holdsTurn.get_future().wait();
  EXPECT_EQ(a.TryWriteLock(), TNvxResult::Error(104)) << "another session's turn refuses the try at once";
  EXPECT_EQ(a.TryReadLock(), TNvxResult::Error(104));
  tried.set_value();
  transaction.join();
  ASSERT_EQ(a.TryWriteLock(), TNvxResult::Success()) << "the turn over, the try gets the table";
  (void)a.WriteUnlock();
}

} // namespace table_locks_test
} // namespace
