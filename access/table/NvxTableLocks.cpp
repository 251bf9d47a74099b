// The engine table's locks: nested read, write and exclusive levels over the
// lock file's table lock (given up lazily), synchronization with what other
// sessions changed, and record locks.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "access/table/NvxTable.h"
#include "access/table/NvxTableScope.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"
#include "platform/Clock.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

// A refused table lock looks for holders that died at once, then this often.
constexpr int32_t kScanEveryRetries = 10;

} // namespace

// ---------------------------------------------------------------------------
// Time and chance

// Read at every outermost unlock that keeps its lock-file lock: the coarse
// clock, as the unlock thread reads it, costs a tenth of the exact one.
uint32_t TNvxTable::Now() const { return Timing.TickCount ? Timing.TickCount() : platform::CoarseTickCount(); }

void TNvxTable::Pause(uint32_t Milliseconds) const {
  if (Timing.Sleep) Timing.Sleep(Milliseconds);
  else platform::SleepMs(Milliseconds);
}

void TNvxTable::PauseForLock(uint32_t Milliseconds) {
  ThvFileSystem* files = dataFile_ != nullptr ? dataFile_->GetFileSystem() : nullptr;
  if (ThvCompoundFileIntf* container = files != nullptr ? files->AsContainer() : nullptr) {
    try {
      container->YieldProcessLock();
    } catch (const std::exception&) {
      // The commit failed and was rolled back, with what this process wrote
      // since its last one: the table's next write lock reports it, so that
      // the transaction fails instead of going on without those writes.
      pendingFlushError_ = NvxErr::ErrorWritingFile;
    }
  }
  Pause(Milliseconds);
}

bool TNvxTable::AbortRequested() const { return Timing.Aborted && Timing.Aborted(); }

bool TNvxTable::Chance(uint32_t Odds) {
  if (Odds == 0) return false;
  if (Timing.Random) return Timing.Random(Odds) == 0;
  if (releaseChance_.NeedsDraw(Odds)) releaseChance_.Draw(Odds, Services().RandomBelow(UINT32_MAX));
  return releaseChance_.Tick();
}

// ---------------------------------------------------------------------------
// The table's critical section

void TNvxTable::EnterTable() {
  tableLock_.Enter();
  ++tableLockDepth_;
}

void TNvxTable::LeaveTable() {
  if (--tableLockDepth_ < 0) tableLockDepth_ = 0;
  tableLock_.Leave();
}

bool TNvxTable::TryEnterTable() {
  if (!tableLock_.TryEnter()) return false;
  ++tableLockDepth_;
  return true;
}

// ---------------------------------------------------------------------------
// Table locks

bool TNvxTable::RequestLockFileLock(uint8_t Held, uint8_t Wanted, bool Wait) {
  if (lockFile_->RequestTableLock(Held, Wanted, true)) return true;
  if (!Wait) return false;
  // The wait is marked in the lock file, so that the holder gives the lock
  // up at its next unlock and sessions that do not wait queue behind this
  // one; it lasts the session's LockingTimeout by the table's clock (or by
  // the pauses, should that clock stand still).
  struct TWaitMark {
    TNvxLockFile& File;
    ~TWaitMark() {
      try {
        File.EndWaiting();
      } catch (const ENvxEngine&) {
        // The next scan recounts the waiters from the slots.
      }
    }
  } mark{*lockFile_};
  lockFile_->BeginWaiting(Held, Wanted);
  const uint32_t start = Now();
  const auto timeout = static_cast<int64_t>(std::max(Services().LockingTimeout, int32_t{0}));
  int64_t paused = 0;
  for (int32_t attempt = 0;; ++attempt) {
    // A holder that died holds nothing: its slot is cleared (and its journal
    // undone) by the next scan, which need not wait for the timeout.
    if (attempt % kScanEveryRetries == 0 && lockFile_->ScanSessions() &&
        lockFile_->RequestTableLock(Held, Wanted, true))
      return true;
    if (std::max<int64_t>(Now() - start, paused) >= timeout) return false;
    PauseForLock(Timing.RetryBaseMs);
    paused += Timing.RetryBaseMs;
    if (AbortRequested()) NvxRaiseEngineError(NvxErr::OperationAborted, NvxAnsiToWide(Name()));
    if (lockFile_->RequestTableLock(Held, Wanted, true)) return true;
  }
}

TNvxResult TNvxTable::LockRefused(int16_t Code) {
  return Fail(Code, Code == NvxErr::TableLockedByOtherSession ? Name() : std::string_view(FileName));
}

void TNvxTable::SynchronizeIfNoted(bool Noted) {
  if (Noted && lockFile_ != nullptr) Synchronize(lockFile_->GetIndexCount(), lockFile_->GetChangeCounter());
}

TNvxResult TNvxTable::AcquireReadLock(bool Wait) {
  // The container before the table's section: while this thread waits for
  // it, the unlock thread still gives up this table's idle lock.
  if (!recoveringUnderHeader_ && !TakeTurn(Wait)) return LockRefused(NvxErr::TableLockedByOtherSession);
  const TEnteredTable entered(*this);
  if (recoveringUnderHeader_) {
    ++readLocks_;
    return TNvxResult::Success();
  }
  bool synchronize = false;
  if (readLocks_ == 0 && writeLocks_ == 0 && heldLock_ == kNoLock) {
    if (lockFile_ != nullptr) {
      try {
        if (!RequestLockFileLock(kNoLock, kReadLock, Wait)) {
          GiveBackTurn();
          return LockRefused(NvxErr::TableLockedByOtherSession);
        }
      } catch (const ENvxEngine& e) {
        GiveBackTurn();
        return LockRefused(e.Code());
      }
      synchronize = NeedsSynchronize();
    }
    heldLock_ = kReadLock;
  }
  ++readLocks_;
  SynchronizeIfNoted(synchronize);
  return TNvxResult::Success();
}

TNvxResult TNvxTable::AcquireWriteLock(bool Wait) {
  // The container before the table's section, as for a read lock.
  if (!recoveringUnderHeader_ && !TakeTurn(Wait)) return LockRefused(NvxErr::TableLockedByOtherSession);
  const TEnteredTable entered(*this);
  if (pendingFlushError_ > 0) {
    const int16_t code = pendingFlushError_;
    pendingFlushError_ = 0;
    GiveBackTurn();
    return Fail(code, Name());
  }
  if (recoveringUnderHeader_) {
    ++writeLocks_;
    return TNvxResult::Success();
  }
  bool synchronize = false;
  if (writeLocks_ == 0 && heldLock_ != kWriteLock) {
    if (lockFile_ != nullptr) {
      // A read lock kept lazily that no read level needs is given up first.
      SyncLockFileLock();
      try {
        if (!RequestLockFileLock(heldLock_, kWriteLock, Wait)) {
          GiveBackTurn();
          return LockRefused(NvxErr::TableLockedByOtherSession);
        }
      } catch (const ENvxEngine& e) {
        GiveBackTurn();
        return LockRefused(e.Code());
      }
      synchronize = NeedsSynchronize();
    }
    heldLock_ = kWriteLock;
  }
  ++writeLocks_;
  SynchronizeIfNoted(synchronize);
  return TNvxResult::Success();
}

TNvxResult TNvxTable::AcquireExclusiveLock() {
  const TEnteredTable entered(*this);
  if (recoveringUnderHeader_) {
    ++exclusiveLocks_;
    return TNvxResult::Success();
  }
  bool synchronize = false;
  if (exclusiveLocks_ == 0) {
    if (lockFile_ != nullptr) {
      try {
        if (!lockFile_->TryExclusive()) return LockRefused(NvxErr::TableLockedByOtherSession);
      } catch (const ENvxEngine& e) {
        return LockRefused(e.Code());
      }
      synchronize = NeedsSynchronize();
    }
    DisarmIdleRelease();
    SyncLockFileLock();
  }
  ++exclusiveLocks_;
  SynchronizeIfNoted(synchronize);
  return TNvxResult::Success();
}

TNvxResult TNvxTable::TryReadLock() { return AcquireReadLock(false); }
TNvxResult TNvxTable::ReadLock() { return AcquireReadLock(true); }
TNvxResult TNvxTable::TryWriteLock() { return AcquireWriteLock(false); }
TNvxResult TNvxTable::WriteLock() { return AcquireWriteLock(true); }
TNvxResult TNvxTable::LockExclusive() { return AcquireExclusiveLock(); }

TNvxResult TNvxTable::UnlockExclusive() {
  bool idle = false;
  {
    const TEnteredTable entered(*this);
    if (exclusiveLocks_ <= 0) return TNvxResult::Success();
    if (exclusiveLocks_ == 1 && !recoveringUnderHeader_) {
      (void)Flush(false);
      if (lockFile_ != nullptr) lockFile_->UnlockHeader();
      ArmIdleRelease();
    }
    --exclusiveLocks_;
    idle = AwaitsIdleRelease();
  }
  if (idle && LockIdleHook) LockIdleHook();
  return TNvxResult::Success();
}

TNvxResult TNvxTable::ReadUnlock() {
  bool idle = false;
  {
    const TEnteredTable entered(*this);
    idle = LeaveReadLevel();
  }
  if (idle && LockIdleHook) LockIdleHook();
  return TNvxResult::Success();
}

bool TNvxTable::LeaveReadLevel() {
  if (readLocks_ > 0) --readLocks_;
  // An inner level leaves the lock-file lock as needed as before: nothing to
  // give up, now or by the idle release (the outer unlock sets the tick).
  if (NeededLock() < heldLock_) {
    RandomRelease(false);
    lastUnlockTick_ = Now();
    GiveWayToWaitersAt(lastUnlockTick_, false);
  }
  GiveBackTurn();
  return AwaitsIdleRelease();
}

// A single read's level, counted while the record is read; its unlock's work at the end.
struct TNvxTable::TSingleReadLevel {
  TNvxTable& Table;
  bool& Idle;
  TSingleReadLevel(TNvxTable& T, bool& I) : Table(T), Idle(I) { ++Table.readLocks_; }
  ~TSingleReadLevel() { Idle = Table.LeaveReadLevel(); }
  TSingleReadLevel(const TSingleReadLevel&) = delete;
  TSingleReadLevel& operator=(const TSingleReadLevel&) = delete;
};

// A single read without the table's section, under the lock-file read lock
// kept from an earlier level, and the idle release, which would give that
// lock up, keep out of each other: each raises its own flag and then looks at
// the other's, both sequentially consistent, so that at least one of them
// sees the other and gives way. Whatever one of them wrote before lowering
// its flag, the other reads after it saw the flag low.
class TNvxTable::TSectionlessRead {
public:
  explicit TSectionlessRead(TNvxTable& Table) : table_(Table) {
    table_.sectionlessReadRuns_.store(true);
    admitted_ = !table_.idleReleaseRuns_.load();
  }
  ~TSectionlessRead() { table_.sectionlessReadRuns_.store(false, std::memory_order_release); }
  TSectionlessRead(const TSectionlessRead&) = delete;
  TSectionlessRead& operator=(const TSectionlessRead&) = delete;
  // False when the idle release runs: the read takes the section then.
  bool Admitted() const noexcept { return admitted_; }

private:
  TNvxTable& table_;
  bool admitted_ = false;
};

TNvxResult TNvxTable::ReadSingleRecord(int32_t RecordNo, uint8_t* Record) {
  if (RecordNo == 0 || recoveringUnderHeader_ || Services().ReadEnabled == 0) return ReadRecord(RecordNo, Record);
  bool idle = false;
  bool unlock = false;
  std::optional<TNvxResult> read = ReadUnderKeptLock(RecordNo, Record, idle, unlock);
  if (read && unlock) {
    // Somebody may wait: the unlock's work is a level's, inside the section.
    const TEnteredTable entered(*this);
    ++readLocks_;
    idle = LeaveReadLevel();
  } else if (!read) {
    // The container before the table's section, as for any read level.
    if (ContainerLock() != nullptr && !TakeTurn(true)) return LockRefused(NvxErr::TableLockedByOtherSession);
    const TEnteredTable entered(*this);
    if (heldLock_ == kNoLock) {
      GiveBackTurn();
    } else {
      // The kept lock-file lock holds off every other session's writer, as
      // for AcquireReadLock's level; the section holds off the idle release.
      const TSingleReadLevel level(*this, idle);
      read = ReadLockedRecord(RecordNo, Record);
    }
  }
  // The lock file must be asked first (and the table synchronized): ReadRecord's own level does it.
  if (!read) return ReadRecord(RecordNo, Record);
  if (idle && LockIdleHook) LockIdleHook();
  return *read;
}

std::optional<TNvxResult> TNvxTable::ReadUnderKeptLock(int32_t RecordNo, uint8_t* Record, bool& Idle, bool& Unlock) {
  // The levels and the turn change on this thread alone; the kept lock also
  // by the idle release, which the flags keep out meanwhile.
  if (turn_ != nullptr || readLocks_ > 0 || writeLocks_ > 0 || exclusiveLocks_ > 0 || lockFile_ == nullptr)
    return std::nullopt;
  const TSectionlessRead sectionless(*this);
  if (!sectionless.Admitted() || heldLock_ == kNoLock) return std::nullopt;
  std::optional<TNvxResult> read;
  if (ContainerLock() == nullptr) {
    // A folder's write lock kept lazily holds off the others as well.
    read = ReadLockedRecord(RecordNo, Record);
  } else if (heldLock_ == kReadLock && RecordNo >= 1 && RecordNo <= GetRecordCount() &&
             dataFile_->CopyHeldRecord(RecordNo, Record)) {
    // In a container only a record of the page the record site holds: a page
    // from the file needs the container (the page cache's own lock serves a
    // cached page), and so may the unlock of a write lock.
    read = TNvxResult::Success();
  } else {
    return std::nullopt;
  }
  // The unlock's work: while nobody waits, the random release's draw and the
  // idle tick alone (nothing to give up, nobody to give way to).
  if (lockFile_->OthersMayWait() != false) {
    Unlock = true;
    return read;
  }
  (void)Chance(Timing.RandomReleaseOdds);
  lastUnlockTick_ = Now();
  Idle = AwaitsIdleRelease();
  return read;
}

TNvxResult TNvxTable::WriteUnlock() {
  bool idle = false;
  {
    const TEnteredTable entered(*this);
    // The last write level of a running transaction stays until the session
    // ends the transaction and gives it up once more.
    if (writeLocks_ == 1 && lockFile_ != nullptr && Services().TransactionRuns()) ++writeLocks_;
    if (writeLocks_ > 0) --writeLocks_;
    RandomRelease(true);
    if (writeLocks_ == 0) {
      WriteRecordUnlock();
      lastUnlockTick_ = Now();
      GiveWayToWaitersAt(lastUnlockTick_, false);
    }
    GiveBackTurn();
    idle = AwaitsIdleRelease();
  }
  if (idle && LockIdleHook) LockIdleHook();
  return TNvxResult::Success();
}

void TNvxTable::GiveWayToWaiters(bool EveryTime) {
  const TEnteredTable entered(*this);
  GiveWayToWaitersAt(Now(), EveryTime);
}

void TNvxTable::GiveWayToWaitersAt(uint32_t Tick, bool EveryTime) {
  if (lockFile_ == nullptr || recoveringUnderHeader_ || exclusiveLocks_ > 0 || NeededLock() >= heldLock_) return;
  // The mapped header tells at every unlock whether anybody may wait, so a
  // session that waits gets in before this one's next level (its "nobody"
  // is the whole answer). Without it, asking costs a header lock and read:
  // at most once a tick of the clock.
  const std::optional<bool> mayWait = lockFile_->OthersMayWait();
  if (mayWait == false) return;
  if (!EveryTime && !mayWait.has_value()) {
    if (Tick == lastWaiterCheckTick_) return;
    lastWaiterCheckTick_ = Tick;
  }
  if (OthersWaitForLock()) SyncLockFileLock();
}

platform::CriticalSection* TNvxTable::ContainerLock() const {
  ThvFileSystem* files = dataFile_ != nullptr ? dataFile_->GetFileSystem() : nullptr;
  return files != nullptr ? files->OuterLock() : nullptr;
}

bool TNvxTable::TakeTurn(bool Wait) {
  if (turn_ != nullptr) return true;
  platform::CriticalSection* container = ContainerLock();
  if (container == nullptr) return true;
  // A try gives up only for another session's turn, which may last a whole
  // transaction. Any other holder holds the container briefly and never
  // waits for this thread (the container's lock thread committing, the
  // unlock thread flushing, a page read): refused for it, a try would fail
  // only because this process ran slowly.
  if (!container->TryEnter()) {
    if (!Wait && container->HeldForTurn()) return false;
    container->Enter();
  }
  container->BeginTurn();
  turn_ = container;
  return true;
}

void TNvxTable::GiveBackTurn() noexcept {
  if (turn_ == nullptr || readLocks_ > 0 || writeLocks_ > 0) return;
  // Kept lazily, a write lock and the journal of unflushed changes (whose
  // region lock holds the container) would outlive the turn: an idle session
  // would keep the container, and a session whose transaction holds the
  // container could wait for this table while this session waits for the
  // container. A flush that fails keeps the write lock (and its error). A read
  // lock holds nothing of the container and its idle release never waits for
  // it: it stays, as in a folder, so that a walk does not ask the lock file
  // for it at every record.
  if (exclusiveLocks_ == 0 && !recoveringUnderHeader_ && heldLock_ == kWriteLock) SyncLockFileLock();
  platform::CriticalSection* container = std::exchange(turn_, nullptr);
  container->EndTurn();
  container->Leave();
}

uint8_t TNvxTable::NeededLock() const noexcept {
  return writeLocks_ > 0 ? kWriteLock : readLocks_ > 0 ? kReadLock : kNoLock;
}

bool TNvxTable::AwaitsIdleRelease() const noexcept {
  return idleReleaseArmed_ && exclusiveLocks_ == 0 && NeededLock() < heldLock_;
}

void TNvxTable::RandomRelease(bool WriteLevel) {
  if (recoveringUnderHeader_) return;
  if (WriteLevel && writeLocks_ > 0) {
    // A running transaction keeps its write lock to its end, whose commit
    // flushes: a flush before would write the same pages twice.
    if (!Services().TransactionRuns() && Chance(Timing.RandomReleaseOdds)) (void)Flush(false);
    return;
  }
  // With nothing to give up there is nothing to draw for.
  if (NeededLock() >= heldLock_ || !Chance(Timing.RandomReleaseOdds)) return;
  // The lock goes, and the pause lets the others take it, only when another
  // session waits for it: else both would only cost a walk that unlocks at
  // every record a pause of RetryBaseMs in every RandomReleaseOdds records.
  if (!OthersWaitForLock()) return;
  const uint8_t held = heldLock_;
  SyncLockFileLock();
  // The pause lets another session take the lock given up (a write lock
  // whose flush failed stays).
  if (heldLock_ < held) Pause(Timing.RetryBaseMs);
}

bool TNvxTable::OthersWaitForLock() {
  if (lockFile_ == nullptr) return false;
  // A mapped header that counts no waiter answers without the header lock and read.
  if (lockFile_->OthersMayWait() == false) return false;
  try {
    return lockFile_->OthersWaiting();
  } catch (const ENvxEngine& e) {
    SetError(e.Code(), NvxWideToAnsi(e.Description()));
    return false;
  }
}

void TNvxTable::SyncLockFileLock() {
  const TEnteredTable entered(*this);
  if (recoveringUnderHeader_) return;
  const uint8_t needed = NeededLock();
  if (heldLock_ == kWriteLock && needed < kWriteLock && Flush(false).Failed()) {
    // What this session wrote is not on the disk: the write lock stays (no
    // other session may read half of it) until a flush succeeds.
    return;
  }
  if (needed < heldLock_ && lockFile_ != nullptr) {
    try {
      lockFile_->ReleaseTableLockLocked(heldLock_, needed);
    } catch (const ENvxEngine& e) {
      SetError(e.Code(), NvxWideToAnsi(e.Description()));
    }
  }
  heldLock_ = needed;
}

// ---------------------------------------------------------------------------
// Idle release

void TNvxTable::ArmIdleRelease() {
  const TEnteredTable entered(*this);
  lastUnlockTick_ = Now();
  idleReleaseArmed_ = true;
}

void TNvxTable::DisarmIdleRelease() {
  const TEnteredTable entered(*this);
  idleReleaseArmed_ = false;
}

std::optional<uint32_t> TNvxTable::ReleaseIdleLock(uint32_t Now) {
  // Tried once, never paused for: a busy table is tried again at the next walk.
  if (!TryEnterTable()) return 0u;
  struct TLeave {
    TNvxTable& Table;
    ~TLeave() { Table.LeaveTable(); }
  } leave{*this};
  if (!AwaitsIdleRelease()) return std::nullopt;
  // A single read without the section uses the lock now: tried again soon.
  struct TReleaseRuns {
    std::atomic<bool>& Flag;
    explicit TReleaseRuns(std::atomic<bool>& F) : Flag(F) { Flag.store(true); }
    ~TReleaseRuns() { Flag.store(false, std::memory_order_release); }
  } runs{idleReleaseRuns_};
  if (sectionlessReadRuns_.load()) return 0u;
  // Idle: no unlock within the last IdleReleaseMs. The difference is signed
  // (ticks wrap): an unlock that came after the caller read Now lies ahead of
  // it, and the lock is then still in use, never idle for most of the wrap.
  const int64_t idle = static_cast<int32_t>(Now - lastUnlockTick_);
  if (idle < int64_t{Timing.IdleReleaseMs}) return static_cast<uint32_t>(int64_t{Timing.IdleReleaseMs} - idle);
  // Giving up a write lock flushes. Files in a container are flushed only
  // while the container is free: this thread never waits for another
  // session's transaction (doc/design/locks.md). The session's thread
  // changes dirty_ only under a write level, so it is read only when no
  // write level is left: the section orders that change before this read.
  const bool flushes = heldLock_ == kWriteLock && NeededLock() < kWriteLock && dirty_;
  ThvFileSystem* files = flushes && dataFile_ != nullptr ? dataFile_->GetFileSystem() : nullptr;
  platform::CriticalSection* container = files != nullptr ? files->OuterLock() : nullptr;
  const std::unique_lock<platform::CriticalSection> held =
      container != nullptr ? std::unique_lock(*container, std::try_to_lock) : std::unique_lock<platform::CriticalSection>();
  if (container == nullptr || held.owns_lock()) SyncLockFileLock();
  // A busy container or a flush that failed keeps the lock: asked again soon.
  return AwaitsIdleRelease() ? std::optional<uint32_t>(0u) : std::nullopt;
}

// ---------------------------------------------------------------------------
// Changes of other sessions

bool TNvxTable::NeedsSynchronize() {
  if (lockFile_ == nullptr) return false;
  if (lockFile_->GetChangeCounter() > lockFile_->GetLastSeenCounter()) return true;
  return LastIndexSlot() - FirstIndexSlot() + 1 < lockFile_->GetIndexCount();
}

bool TNvxTable::CheckForChanges() {
  if (lockFile_ == nullptr) return false;
  const TEnteredTable entered(*this);
  try {
    if (!lockFile_->HasChanged()) return false;
  } catch (const ENvxEngine& e) {
    SetError(e.Code(), NvxWideToAnsi(e.Description()));
    return false;
  }
  Synchronize(lockFile_->GetIndexCount(), lockFile_->GetChangeCounter());
  return true;
}

void TNvxTable::Synchronize(int16_t IndexCount, int64_t ChangeCounter) {
  if (!IsOpen() || synchronizing_) return;
  synchronizing_ = true;
  if (AcquireReadLock(true).Failed()) {
    synchronizing_ = false;
    return;
  }
  try {
    if (dataFile_->Refresh() < 0) NvxRaiseEngineError(NvxErr::ErrorReadingFile, NvxAnsiToWide(FileName));
    if (static_cast<int32_t>(dataFile_->IndexNames().size()) < IndexCount && dataFile_->ReadIndexList() == 0)
      AttachListedIndexes();
    for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
      if (!EnsureIndexOpen(static_cast<uint8_t>(slot))) continue;
      TNvxIndexFile& index = *GetIndex(static_cast<uint8_t>(slot));
      if (index.Refresh() != 0 || index.Tree().ErrorState() != 0)
        SetError(NvxErr::ErrorReadingFile, NvxWideToAnsi(index.Name()));
    }
    if (HasMemoColumns()) (void)memoFile_->Refresh();
    if (HasBlobColumns()) (void)blobFile_->Refresh();
    if (lockFile_ != nullptr) {
      lockFile_->SetLastSeenCounter(ChangeCounter);
      int32_t moved = 0, deleted = 0;
      while (lockFile_->ReadChange(moved, deleted)) {
        if (moved <= 0 || deleted <= 0) NvxRaiseEngineError(NvxErr::UnknownError, u"");
        NotifyRecordMoved(deleted, moved);
      }
    }
    NotifyChanged();
  } catch (const ENvxEngine& e) {
    SetError(e.Code(), NvxWideToAnsi(e.Description()));
  }
  synchronizing_ = false;
  (void)ReadUnlock();
}

// ---------------------------------------------------------------------------
// Record locks

TNvxResult TNvxTable::LockRecord(int32_t RecordNo, IRelationListener* Requester) {
  for (int32_t i = 0; i < ListenerCount(); ++i) {
    IRelationListener* listener = GetListener(i);
    if (listener != Requester && listener != nullptr && listener->IsRecordInUse(RecordNo))
      return TNvxResult::Error(NvxErr::RecordAlreadyBeingEdited);
  }
  if (lockFile_ != nullptr && recordLockCount_ > 0 && RecordNo != lockFile_->GetRecordLock()) {
    // The lock file publishes one record per session: a second one could
    // not be seen by the others, who would then change it meanwhile.
    return TNvxResult::Error(NvxErr::RecordAlreadyBeingEdited);
  }
  if (lockFile_ != nullptr && recordLockCount_ == 0) {
    // While another session writes the table, no record is given out: the
    // request waits for the table as a reader does (in turn, marked as
    // waiting, up to the LockingTimeout) and asks again under that read
    // level, which is left on every way out of this block.
    std::optional<TNvxRelationLock> readLevel;
    const uint32_t start = Now();
    for (;;) {
      TNvxRecordLockAnswer answer = TNvxRecordLockAnswer::HeldByOther;
      {
        const TEnteredTable entered(*this);
        try {
          answer = lockFile_->TryLockRecord(RecordNo);
        } catch (const ENvxEngine& e) {
          return LockRefused(e.Code());
        }
        if (answer == TNvxRecordLockAnswer::Granted) {
          if (lockFile_->GetChangeCounter() > lockFile_->GetLastSeenCounter())
            Synchronize(lockFile_->GetIndexCount(), lockFile_->GetChangeCounter());
          break;
        }
      }
      if (answer == TNvxRecordLockAnswer::TableWritten && !readLevel) {
        readLevel.emplace(*this, TNvxRelationLock::TKind::Read);
        if (!readLevel->Held()) return readLevel->Result();
        continue;
      }
      // Between tries the table's section is left, so that the unlock thread runs.
      if (static_cast<int64_t>(Now() - start) >= Services().LockingTimeout)
        return TNvxResult::Error(NvxErr::RecordAlreadyBeingEdited);
      if (AbortRequested()) return LockRefused(NvxErr::OperationAborted);
      PauseForLock(Timing.RecordLockRetryMs);
    }
  }
  ++recordLockCount_;
  return TNvxResult::Success();
}

TNvxResult TNvxTable::UnlockRecord(int32_t /*RecordNo*/) {
  const TEnteredTable entered(*this);
  if (recordLockCount_ == 1 && lockFile_ != nullptr) {
    try {
      // Under a write level no other session reads the table: the unlock
      // reaches the lock file with the slot's next write, at the latest when
      // the last write level goes (a deletion or update by condition in a
      // transaction writes the slot once a record, not twice).
      if (writeLocks_ > 0 && heldLock_ == kWriteLock && !recoveringUnderHeader_)
        lockFile_->UnlockRecordLater();
      else
        lockFile_->UnlockRecord();
    } catch (const ENvxEngine& e) {
      SetError(e.Code(), NvxWideToAnsi(e.Description()));
    }
  }
  if (recordLockCount_ > 0) --recordLockCount_;
  return TNvxResult::Success();
}

void TNvxTable::WriteRecordUnlock() {
  if (lockFile_ == nullptr) return;
  try {
    lockFile_->WriteRecordUnlock();
  } catch (const ENvxEngine& e) {
    SetError(e.Code(), NvxWideToAnsi(e.Description()));
  }
}

TNvxResult TNvxTable::RecordMoved(int32_t From, int32_t To) {
  if (lockFile_ == nullptr) return TNvxResult::Success();
  const TEnteredTable entered(*this);
  try {
    lockFile_->MoveRecordLocks(From, To);
  } catch (const ENvxEngine& e) {
    SetError(e.Code(), NvxWideToAnsi(e.Description()));
  }
  return TNvxResult::Success();
}

int16_t TNvxTable::ReadLockCount() { return static_cast<int16_t>(std::min(readLocks_, int32_t{INT16_MAX})); }

int16_t TNvxTable::WriteLockCount() { return static_cast<int16_t>(std::min(writeLocks_, int32_t{INT16_MAX})); }

} // namespace nvx::engine
