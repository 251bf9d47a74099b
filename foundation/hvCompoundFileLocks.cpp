// The container's clients and locks: the process locks on bytes 768..777 and
// their hand-over, the client locks, write transactions with their repair, and
// the lock thread.
#include "foundation/hvCompoundFile.h"

#include <algorithm>
#include <chrono>

#include "foundation/hvMemory.h"
#include "platform/Clock.h"
#include "platform/Format.h"
#include "platform/Invariant.h"
#include "platform/LastError.h"

namespace {

constexpr int32_t kLockAreaTaken = 0;
constexpr int32_t kLockAreaRefused = -static_cast<int32_t>(platform::ERROR_SHARING_VIOLATION);
constexpr int32_t kLockAreaFailed = -static_cast<int32_t>(platform::ERROR_IO_DEVICE);

} // namespace

// ---------------------------------------------------------------------------
// Clients

ThvCompoundFileImpl::TClient& ThvCompoundFileImpl::ClientRecord(int32_t Client) {
  return const_cast<TClient&>(static_cast<const ThvCompoundFileImpl*>(this)->ClientRecord(Client));
}

const ThvCompoundFileImpl::TClient& ThvCompoundFileImpl::ClientRecord(int32_t Client) const {
  if (Client < 1 || Client > static_cast<int32_t>(Clients.size()) || !Clients[static_cast<size_t>(Client - 1)].InUse())
    throw EhvCompoundFileError(platform::StrFormat("Invalid compound file client %d.", Client));
  return Clients[static_cast<size_t>(Client - 1)];
}

int32_t ThvCompoundFileImpl::AddClient() {
  std::lock_guard guard(Lock);
  auto it = std::find_if(Clients.begin(), Clients.end(), [](const TClient& c) { return !c.InUse(); });
  if (it == Clients.end()) {
    const size_t first = Clients.size();
    Clients.resize(first + 10);
    it = Clients.begin() + static_cast<std::ptrdiff_t>(first);
  }
  it->ReadLocks = 0;
  it->WriteLocks = 0;
  return static_cast<int32_t>(it - Clients.begin()) + 1;
}

bool ThvCompoundFileImpl::RemoveClient(int32_t Client) {
  std::lock_guard guard(Lock);
  TClient& client = ClientRecord(Client);
  // Locks the client still holds end with it; each held the critical section once.
  const int32_t held = client.ReadLocks + client.WriteLocks;
  for (int32_t i = 0; i < held; ++i) Lock.Leave();
  client.ReadLocks = client.WriteLocks = -1;
  const bool last = GetClientCount() == 0;
  if (held > 0 && last) ClosedWithActiveLock = true;
  return last;
}

int32_t ThvCompoundFileImpl::GetClientCount() const noexcept {
  return static_cast<int32_t>(std::count_if(Clients.begin(), Clients.end(), [](const TClient& c) { return c.InUse(); }));
}

int32_t ThvCompoundFileImpl::GetReadLocks(int32_t Client) const { return ClientRecord(Client).ReadLocks; }

int32_t ThvCompoundFileImpl::GetWriteLocks(int32_t Client) const { return ClientRecord(Client).WriteLocks; }

bool ThvCompoundFileImpl::AnyClientLock(int32_t Except) const noexcept {
  for (size_t i = 0; i < Clients.size(); ++i)
    if (static_cast<int32_t>(i) + 1 != Except && Clients[i].InUse() &&
        (Clients[i].ReadLocks > 0 || Clients[i].WriteLocks > 0))
      return true;
  return false;
}

bool ThvCompoundFileImpl::AnyWriteLock() const noexcept {
  return std::any_of(Clients.begin(), Clients.end(), [](const TClient& c) { return c.WriteLocks > 0; });
}

bool ThvCompoundFileImpl::AnyReadLock() const noexcept {
  return std::any_of(Clients.begin(), Clients.end(), [](const TClient& c) { return c.ReadLocks > 0; });
}

// ---------------------------------------------------------------------------
// The container file through its file system

int32_t ThvCompoundFileImpl::FileRead(void* Buffer, int32_t Count, int64_t Position) {
  return Fs->Read(Handle, Buffer, Position, Count);
}

bool ThvCompoundFileImpl::FileWrite(const void* Buffer, int32_t Count, int64_t Position) {
  UnsyncedWrites = true;
  return Fs->Write(Handle, Buffer, Position, Count) == Count;
}

int64_t ThvCompoundFileImpl::FileSize() { return Fs->GetFileSize(Handle); }

void ThvCompoundFileImpl::FitFile(int64_t Size) {
  const int64_t size = FileSize();
  if (size < Size) {
    static const uint8_t kZero = 0;
    // Writing the last byte grows the file; the bytes before it read as zeros.
    if (!FileWrite(&kZero, 1, Size - 1)) Fatal("Cannot set the size of " + DisplayName());
    return;
  }
  // Only what the transaction appended is cut now: the tiles the file had at
  // its start keep their bytes for a rollback until the commit.
  const int64_t keep = Rollback->IsActive() ? std::max(Size, Rollback->GetOriginalSize()) : Size;
  if (size <= keep) return;
  UnsyncedWrites = true;
  try {
    Fs->SetFileSize(Handle, keep);
  } catch (const platform::Exception&) {
    // Tiles past the count are never read: only space is lost until the next cut.
  }
}

bool ThvCompoundFileImpl::TryLockBytes(int64_t From, int64_t Length) {
  return Fs->LockRegion(Handle, true, From, From + Length) > 0;
}

void ThvCompoundFileImpl::UnlockBytes(int64_t From, int64_t Length) { Fs->UnlockRegion(Handle, true, From, From + Length); }

// ---------------------------------------------------------------------------
// Process locks

namespace {

// The result of one try for the lock area.
enum class TTry { Locked, HeldElsewhere, Failed };

// A waiting process moves its mark one byte up the waiter area for every
// kWaitClassMs it has waited, so that the highest mark is the longest wait.
constexpr uint64_t kWaitClassMs = 10;

} // namespace

// Waiting in line. A process that finds the area held, or others waiting,
// marks itself with a byte of the waiter area 778..1023 that rises with the
// time it has waited, and tries the area only while no other process holds a
// higher mark: the one that has waited longest goes first, and the holder,
// which sees the marks, hands the lock over (HandOverDue). A process that has
// just handed its lock over thus queues behind the waiters instead of taking
// the lock straight back.
int32_t ThvCompoundFileImpl::LockFileRange(bool Exclusive) {
  if (NoLocking) return 0;
  constexpr int32_t kLast = kCompoundLockAreaStart + kCompoundLockAreaLength - 1;
  const auto tryOnce = [&] {
    if (Exclusive) {
      if (TryLockBytes(kCompoundLockAreaStart, kCompoundLockAreaLength)) {
        SharedByte = kCompoundLockAreaStart;
        return TTry::Locked;
      }
      return Fs->GetLastError() == platform::ERROR_LOCK_VIOLATION ? TTry::HeldElsewhere : TTry::Failed;
    }
    // Shared: one byte of the area, each in turn from the last one used.
    for (int32_t i = 0, byte = SharedByte; i < kCompoundLockAreaLength; ++i, byte = byte == kLast ? kCompoundLockAreaStart : byte + 1) {
      if (TryLockBytes(byte, 1)) {
        SharedByte = byte;
        return TTry::Locked;
      }
      if (Fs->GetLastError() != platform::ERROR_LOCK_VIOLATION) return TTry::Failed;
    }
    return TTry::HeldElsewhere;
  };
  TTry outcome = OthersWait() ? TTry::HeldElsewhere : tryOnce();
  int32_t mark = -1;
  const uint64_t start = platform::TickCount64();
  for (int32_t attempt = 1; outcome == TTry::HeldElsewhere && attempt < Settings.LockRetry.Attempts; ++attempt) {
    RaiseWaiterMark(mark, start);
    Settings.LockRetry.Wait(Random);
    RaiseWaiterMark(mark, start);
    // A process that has waited longer goes first.
    if (mark >= 0 && Fs->IsRegionLocked(Handle, mark + 1, kCompoundUnreadEnd)) continue;
    outcome = tryOnce();
  }
  if (mark >= 0) UnlockBytes(mark, 1);
  if (outcome == TTry::Failed) return kLockAreaFailed;
  if (outcome != TTry::Locked) return kLockAreaRefused;
  LockTakenAt = platform::TickCount64();
  return kLockAreaTaken;
}

void ThvCompoundFileImpl::RaiseWaiterMark(int32_t& Mark, uint64_t Since) {
  const uint64_t waited = (platform::TickCount64() - Since) / kWaitClassMs;
  const int32_t wanted =
      kCompoundWaiterAreaStart + static_cast<int32_t>(std::min<uint64_t>(waited, kCompoundUnreadEnd - kCompoundWaiterAreaStart - 1));
  if (Mark >= wanted) return;
  // The first free byte from the wanted one up; none free: the mark stays.
  for (int32_t byte = wanted; byte < kCompoundUnreadEnd; ++byte)
    if (TryLockBytes(byte, 1)) {
      if (Mark >= 0) UnlockBytes(Mark, 1);
      Mark = byte;
      return;
    }
}

void ThvCompoundFileImpl::UnlockFileRange(bool Exclusive) {
  if (NoLocking) return;
  if (Exclusive)
    UnlockBytes(kCompoundLockAreaStart, kCompoundLockAreaLength);
  else
    UnlockBytes(SharedByte, 1);
}

void ThvCompoundFileImpl::MoveLockState(TLockState To) noexcept {
  NVX_INVARIANT(CanMove(LockState, To));
  LockState = To;
}

bool ThvCompoundFileImpl::TakeProcessLock(TLockState Kind) {
  NVX_INVARIANT(Kind != TLockState::None);
  const int32_t result = LockFileRange(Kind == TLockState::Exclusive);
  // A lock call that failed is the disk's fault, not another process's turn.
  if (result == kLockAreaFailed) Fatal("Cannot lock " + DisplayName());
  if (result != kLockAreaTaken) return false;
  MoveLockState(Kind);
  return true;
}

void ThvCompoundFileImpl::GiveBackProcessLock() {
  UnlockFileRange(LockState == TLockState::Exclusive);
  MoveLockState(TLockState::None);
}

bool ThvCompoundFileImpl::OthersWait() {
  return !NoLocking && Fs->IsRegionLocked(Handle, kCompoundWaiterAreaStart, kCompoundUnreadEnd);
}

bool ThvCompoundFileImpl::HandOverDue() {
  // Cheap at most locks: the clock is read at every 16th, and the waiter
  // bytes are looked at once the lock was held long enough, once a millisecond.
  if (NoLocking || LockState == TLockState::None || (++HandOverProbes & 15) != 0 || AnyClientLock()) return false;
  const uint64_t now = platform::TickCount64();
  if (now - LockTakenAt < Settings.HandOverAfterMs || now == WaitersCheckedAt) return false;
  WaitersCheckedAt = now;
  return OthersWait();
}

void ThvCompoundFileImpl::CheckChangeCounter(bool Force) {
  uint8_t bytes[4];
  const int32_t got = FileRead(bytes, 4, kCompoundChangeCounterOffset);
  // A read that fails is the disk's fault; one that ends early, the file's.
  if (got < 0) Fatal("Cannot read the header of " + DisplayName());
  if (got != 4) Damaged("its header cannot be read");
  const auto onDisk = static_cast<uint32_t>(ThvMemory::ReadInteger(bytes, 0));
  if (!Force && HeaderTile != nullptr && onDisk == GetChangeCounter()) return;
  ReloadTables();
  SetChangeCounter(onDisk, false);
}

void ThvCompoundFileImpl::ReloadTables() {
  for (const auto& object : OpenFiles)
    if (object) object->ResetBuffers();
  LoadHeaderTile();
  Root->Size = GetRootSize();
  // Objects whose entries went are marked now, before a new entry in their
  // place could be taken for them.
  for (size_t i = 2; i < OpenFiles.size(); ++i) {
    if (!OpenFiles[i]) continue;
    try {
      OpenFiles[i]->GetSize();
    } catch (const EhvCompoundFileDamaged&) {
      // Reported when the file is used.
    }
  }
}

// ---------------------------------------------------------------------------
// Unfinished writes and transactions

ThvCompoundFileImpl::TRepair ThvCompoundFileImpl::RepairUnfinishedWrite() {
  if (!Rollback->IsHot()) return TRepair::Clean;
  if (ReadOnly)
    throw EhvCompoundFileNeedsRepair(
        platform::ERROR_ACCESS_DENIED,
        platform::StrFormat("Compound file %s was left by a write that did not end; open it for writing to repair it.",
                            DisplayName().c_str()));
  const bool shared = LockState == TLockState::Shared;
  if (shared) {
    // Other readers may hold the area too: the repair needs it alone and
    // never changes the file under them.
    GiveBackProcessLock();
    if (!TakeProcessLock(TLockState::Exclusive)) return TRepair::Busy;
  }
  UnsyncedWrites = true;
  Rollback->Replay(); // nothing when another process repaired it meanwhile
  if (shared) {
    GiveBackProcessLock();
    if (!TakeProcessLock(TLockState::Shared)) return TRepair::Busy;
  }
  return TRepair::Repaired;
}

ThvCompoundFileImpl::TRepair ThvCompoundFileImpl::RefreshAfterLock() {
  const TRepair repair = RepairUnfinishedWrite();
  if (repair != TRepair::Busy) CheckChangeCounter(repair == TRepair::Repaired);
  return repair;
}

void ThvCompoundFileImpl::StartTransaction() {
  if (HeaderTile == nullptr) return;
  Rollback->Begin(FileSize(), GetTileCount());
  Moves.Clear();
  ++TransactionNo;
}

void ThvCompoundFileImpl::CommitTransaction() {
  try {
    CommitAll();
    WriteHeldTiles();
    // The file covers every tile before the sync (fresh tiles at its end
    // were not written).
    if (HeaderTile != nullptr) FitFile(int64_t{GetTileCount()} * kCompoundTileSize);
    HeldWrites.Clear();
    Moves.Clear();
    SyncToDisk();
    if (!Rollback->Commit()) Fatal("Cannot empty the rollback file of " + DisplayName());
  } catch (...) {
    AbortTransaction();
    throw;
  }
  DropClosedFiles(); // files closed during the transaction waited for this commit
  // Tiles freed at the end are cut off only now that the commit stands; a
  // crash before the cut leaves tiles past the count, which nothing reads.
  if (HeaderTile == nullptr) return;
  try {
    FitFile(int64_t{GetTileCount()} * kCompoundTileSize);
  } catch (const platform::Exception&) {
  }
}

void ThvCompoundFileImpl::AbortTransaction() noexcept {
  std::lock_guard guard(Lock);
  UnsyncedWrites = true; // the rollback puts tiles back
  HeldWrites.Clear(); // none of them may reach the file
  Moves.Clear();
  try {
    // Whoever wrote in the transaction is told that it is gone
    // (ThvCompoundFileIntf). A commit that could not clear the rollback
    // file's header (Unfinished) is gone when the header reads hot: the next
    // lock replays it; else it stands.
    if (Rollback != nullptr && Rollback->IsActive()) {
      RolledBackTransactions.insert(TransactionNo);
      Rollback->RollBack();
    } else if (Rollback != nullptr && Rollback->GetState() == ThvCompoundFileRollback::TState::Unfinished) {
      RolledBackTransactions.insert(TransactionNo); // also when the header cannot be read
      if (!Rollback->IsHot()) RolledBackTransactions.erase(TransactionNo);
    }
  } catch (...) {
    // The rollback file stays hot: the next lock of any process repairs.
  }
  // Memory holds the transaction's changes: they go, and the next lock reloads.
  for (const auto& object : OpenFiles)
    if (object) object->ResetBuffers();
  HeaderTile = nullptr;
}

// ---------------------------------------------------------------------------
// Client locks

bool ThvCompoundFileImpl::BeginRead(int32_t Client) {
  Lock.Enter();
  try {
    TClient& client = ClientRecord(Client);
    if (LockState == TLockState::None && AnyClientLock() && !RegainProcessLock()) {
      Lock.Leave();
      return false;
    }
    const bool holds = client.ReadLocks > 0 || client.WriteLocks > 0;
    if (!holds && HandOverDue()) {
      ReleaseIdleLock();
    }
    // LockState is none under a held lock only after the shared lock could not
    // be taken back; then it is taken anew below.
    if (LockState != TLockState::None && (holds || !AnyWriteLock())) {
      ++client.ReadLocks;
      if (HeaderTile == nullptr) RetryReload(client.ReadLocks);
      return true;
    }
    if (LockState != TLockState::None || !TakeProcessLock(TLockState::Shared)) {
      Lock.Leave();
      return false;
    }
    ++client.ReadLocks;
    TRepair repair;
    try {
      repair = RefreshAfterLock();
    } catch (...) {
      --client.ReadLocks;
      throw;
    }
    if (repair == TRepair::Busy) {
      --client.ReadLocks;
      Lock.Leave();
      return false;
    }
    return true;
  } catch (...) {
    Lock.Leave();
    throw;
  }
}

bool ThvCompoundFileImpl::BeginWrite(int32_t Client) {
  Lock.Enter();
  try {
    TClient& client = ClientRecord(Client);
    if (LockState == TLockState::None && AnyClientLock() && !RegainProcessLock()) {
      Lock.Leave();
      return false;
    }
    if (client.WriteLocks > 0) {
      ++client.WriteLocks;
      if (HeaderTile == nullptr) RetryReload(client.WriteLocks);
      return true;
    }
    if (ReadOnly || AnyClientLock(Client)) {
      Lock.Leave();
      return false;
    }
    if (HandOverDue()) {
      ReleaseIdleLock();
    }
    if (LockState == TLockState::Exclusive) {
      ++client.WriteLocks;
      if (HeaderTile == nullptr) RetryReload(client.WriteLocks);
      return true;
    }
    if (LockState == TLockState::Shared) GiveBackProcessLock();
    if (!TakeProcessLock(TLockState::Exclusive)) {
      // The client keeps reading: it must not do so without the shared lock.
      if (client.ReadLocks > 0) {
        if (!TakeProcessLock(TLockState::Shared)) throw EhvCompoundFileError("Could not downgrade compound file locking");
        if (RefreshAfterLock() == TRepair::Busy) throw EhvCompoundFileError("Could not downgrade compound file locking");
      }
      Lock.Leave();
      return false;
    }
    ++client.WriteLocks;
    try {
      RefreshAfterLock();
      StartTransaction();
      SetChangeCounter(GetChangeCounter() + 1, true);
    } catch (...) {
      --client.WriteLocks;
      AbortTransaction(); // nothing of a transaction half begun stays in memory
      throw;
    }
    return true;
  } catch (...) {
    Lock.Leave();
    throw;
  }
}

// After a reload that failed, or a transaction that was rolled back, the
// tables are gone: each new lock repairs and reloads first (and a writer starts
// a new transaction), and its counter goes back down when that fails too.
void ThvCompoundFileImpl::RetryReload(int32_t& Counter) {
  try {
    if (LockState == TLockState::Exclusive && Rollback->IsHot()) {
      UnsyncedWrites = true;
      Rollback->Replay();
    }
    CheckChangeCounter(true);
    if (LockState == TLockState::Exclusive) {
      StartTransaction();
      SetChangeCounter(GetChangeCounter() + 1, true);
    }
  } catch (...) {
    --Counter;
    AbortTransaction();
    throw;
  }
}

void ThvCompoundFileImpl::EndRead(int32_t Client) {
  TClient& client = ClientRecord(Client);
  if (client.ReadLocks <= 0) throw EhvCompoundFileError("EndRead without BeginRead called.");
  --client.ReadLocks;
  Lock.Leave();
}

void ThvCompoundFileImpl::EndWrite(int32_t Client) {
  TClient& client = ClientRecord(Client);
  if (client.WriteLocks <= 0) throw EhvCompoundFileError("EndWrite without BeginWrite called.");
  --client.WriteLocks;
  Lock.Leave();
}

ThvCompoundFileImpl::TLockState ThvCompoundFileImpl::GetLockState() {
  std::lock_guard guard(Lock);
  return LockState;
}

void ThvCompoundFileImpl::CommitAll() {
  if (HeaderTile == nullptr) return; // nothing can have changed since a failed reload
  // The tiles modified so far, and those the commit's allocations and entries
  // change, are saved in one go: one sync of the rollback file.
  PrepareCommit();
  SecureModifiedTiles(nullptr);
  // Files and folders from the last slot down; a folder that a child's commit
  // changed again is committed in a further round (slots are reused, so a
  // child may sit below its folder).
  for (size_t i = OpenFiles.size(); i-- > 2;)
    if (OpenFiles[i]) OpenFiles[i]->Commit();
  for (size_t round = 0; round < OpenFiles.size(); ++round) {
    bool again = false;
    for (size_t i = OpenFiles.size(); i-- > 2;)
      if (OpenFiles[i] && OpenFiles[i]->HasChanges()) {
        OpenFiles[i]->Commit();
        again = true;
      }
    if (!again) break;
  }
  // No tile moves from here on: the old tiles go to the free chain.
  ReleaseMovedTiles();
  // The folders' and the chain table's tiles that those commits changed.
  SecureModifiedTiles(nullptr);
  Root->Commit();
  ChainTable->Commit();
}

void ThvCompoundFileImpl::PrepareCommit() {
  for (size_t i = 1; i < OpenFiles.size(); ++i) {
    ThvVirtualFile* object = OpenFiles[i].get();
    if (object == nullptr || object->IsRemoved()) continue;
    for (ThvTileBuffer& buffer : object->Buffers)
      if ((buffer.Flags & tbFree) == 0 && (buffer.Flags & tbUnallocated) != 0) AllocateTileOf(*object, buffer);
  }
  // Entries of files below their folders first; a folder's entry changes
  // only when its own tiles or size do, which entries never change.
  for (size_t i = OpenFiles.size(); i-- > 2;) {
    ThvVirtualFile* object = OpenFiles[i].get();
    if (object != nullptr && !object->IsRemoved() && object->Size >= 0)
      object->Parent->UpdateEntry(object->EntryIndex, object->FirstTile, object->Size);
  }
  SetRootSize(static_cast<int32_t>(std::min<int64_t>(Root->Size, INT32_MAX)));
}

void ThvCompoundFileImpl::SyncToDisk() {
  if (!Settings.SyncOnDowngrade || !UnsyncedWrites) return;
  if (!Fs->FlushFileBuffers(Handle)) Fatal("Cannot write " + DisplayName() + " to disk");
  UnsyncedWrites = false;
}

void ThvCompoundFileImpl::ReleaseIdleLock() {
  if (LockState == TLockState::Exclusive && !AnyWriteLock()) {
    try {
      CommitTransaction();
      CheckChangeCounter();
    } catch (...) {
      // Rolled back: the lock goes all the same, so that nobody waits for a
      // process whose commit failed (and a rollback file left behind is
      // repaired by the next lock).
      GiveBackProcessLock();
      throw;
    }
    GiveBackProcessLock();
    if (AnyReadLock()) {
      if (!TakeProcessLock(TLockState::Shared)) throw EhvCompoundFileError("Could not downgrade compound file locking");
      if (RefreshAfterLock() == TRepair::Busy) throw EhvCompoundFileError("Could not downgrade compound file locking");
    }
  } else if (LockState == TLockState::Shared && !AnyClientLock()) {
    GiveBackProcessLock();
  }
}

void ThvCompoundFileImpl::ReleaseIdleLockNow() {
  std::lock_guard guard(Lock);
  ReleaseIdleLock();
}

void ThvCompoundFileImpl::YieldProcessLock() {
  if (NoLocking || !Lock.TryEnter()) return;
  const std::lock_guard guard(Lock, std::adopt_lock);
  if (LockState == TLockState::None) return;
  // What was written so far is committed as at every hand-over; a failed
  // commit is rolled back (the clients' next lock reloads) and the lock goes
  // all the same.
  if (LockState == TLockState::Exclusive) {
    try {
      CommitTransaction();
    } catch (...) {
      GiveBackProcessLock();
      throw;
    }
  }
  GiveBackProcessLock();
}

bool ThvCompoundFileImpl::RegainProcessLock() {
  const TLockState needed =
      AnyWriteLock() ? TLockState::Exclusive : AnyReadLock() ? TLockState::Shared : TLockState::None;
  if (needed == TLockState::None || LockState != TLockState::None) return true;
  if (!TakeProcessLock(needed)) return false;
  try {
    // Another process may have written meanwhile: the tables are reloaded.
    if (RefreshAfterLock() == TRepair::Busy) {
      if (LockState != TLockState::None) GiveBackProcessLock();
      return false;
    }
    if (needed == TLockState::Exclusive) {
      StartTransaction();
      SetChangeCounter(GetChangeCounter() + 1, true);
    }
  } catch (...) {
    AbortTransaction(); // nothing of a transaction half begun stays in memory
    throw;
  }
  return true;
}

bool ThvCompoundFileImpl::FlushAll() {
  std::lock_guard guard(Lock);
  if (LockState != TLockState::Exclusive) {
    // Every commit synced what it wrote: only writes since (a rollback's,
    // a cut's) need the sync.
    if (!UnsyncedWrites) return true;
    if (!Fs->FlushFileBuffers(Handle)) return false;
    UnsyncedWrites = false;
    return true;
  }
  CommitTransaction();
  try {
    StartTransaction();
  } catch (...) {
    AbortTransaction(); // the next lock starts it
    throw;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The lock thread

ThvCompoundFileThread::ThvCompoundFileThread(ThvCompoundFileImpl& Container)
    : Container(Container), Worker([this] { Execute(); }) {}

ThvCompoundFileThread::~ThvCompoundFileThread() {
  std::string message;
  Terminate(message);
}

bool ThvCompoundFileThread::Terminate(std::string& Message) {
  {
    std::lock_guard guard(Mutex);
    Stop = true;
  }
  Wake.notify_all();
  PassMade.notify_all();
  if (Worker.joinable()) Worker.join();
  Message = FailMessage;
  return Failed;
}

uint64_t ThvCompoundFileThread::GetPasses() {
  std::lock_guard guard(Mutex);
  return Passes;
}

bool ThvCompoundFileThread::WaitForPasses(uint64_t Count) {
  std::unique_lock lock(Mutex);
  PassMade.wait(lock, [&] { return Passes >= Count || Stop; });
  return Passes >= Count;
}

void ThvCompoundFileThread::Execute() {
  const platform::TNoWaitThreadScope noWait; // it only tries the container's section
  const auto interval = std::chrono::milliseconds(Container.GetSettings().LockThreadIntervalMs);
  std::unique_lock lock(Mutex);
  while (!Wake.wait_for(lock, interval, [this] { return Stop; })) {
    lock.unlock();
    ThvCriticalSection& section = Container.GetLock();
    std::string failure;
    if (section.TryEnter()) {
      try {
        Container.ReleaseIdleLock();
      } catch (const std::exception& e) {
        failure = e.what();
      }
      section.Leave();
    }
    lock.lock();
    ++Passes;
    // The first failure is reported when the container closes; the thread
    // goes on giving back idle locks, so that no other process waits for a
    // process whose commit once failed.
    if (!failure.empty() && !Failed) {
      Failed = true;
      FailMessage = failure;
    }
    PassMade.notify_all();
  }
  PassMade.notify_all();
}
