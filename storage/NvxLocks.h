#pragma once
// Sharing one table between sessions, and undoing a transaction's changes.
//
// TNvxLockFile keeps two small files beside a table: the lock file (".net";
// ".rnt" for the relation table of a Relation column), with the table's lock
// state in a header and one slot per session, and the change file
// (".mov"/".rmv"), which lists the record moves that deletions caused so that
// other sessions can follow them. Sessions in one process or in several
// coordinate through exclusive byte-range locks of the lock file:
// - the header lock, bytes 0..3, is held for every read-modify-write of the
//   header and the slots;
// - the liveness lock, byte 55 of a session's 56-byte slot, is held by the
//   slot's owner for as long as it lives. A slot in use whose liveness byte no
//   other handle holds belongs to a session that died: the next scan clears it,
//   recounts the lock state from the live slots and calls the dead-session
//   callback, with which the table rolls back the journal the dead session left.
// The locks are open-file-description locks: they belong to one handle (two
// sessions of one process exclude each other) and vanish with a killed
// process. Supported: local file systems and NFSv4.
//
// TNvxRedoLog is a table's transaction journal (".tra"/".rtr"). Despite its
// name it is an undo log: for every change it keeps the record number and the
// record as it was (with its memo and blob values), and a rollback reads it
// backwards and reverses each change. Its writer holds it open exclusively
// (and locks its first byte, so that a failed transfer does not let it go), so
// no other session replays a live journal; once the writer has died, another
// session opens it and rolls it back. For an encrypted table the record images
// and values are stored encrypted with the table's encryption.
//
// Its entries wait in memory and reach the file in one write at Flush, or
// once 256 KB of them wait (WritePending writes them without a sync).
//
// Ordering rules for the table (what makes the journal an undo log you can
// trust after a crash):
// 1. Journal entries reach the disk before the data pages that they protect:
//    call TNvxRedoLog::Flush before the table writes its cached data, index,
//    memo and blob pages to their files (at each table flush) and before commit;
//    where pages go without a sync (a spill into a container's open write
//    transaction), WritePending before them. An entry still in memory
//    protects only pages that are still in the cache, so a killed writer
//    loses nothing the files need.
// 2. Commit: flush the table's files to the disk first, then Discard the journal.
// 3. Check every result of the Log operations: a change whose entry could not
//    be written cannot be undone and must fail.
//
// Byte layouts: doc/formats/lock-file.md and doc/formats/redo-log.md.
//
// Threads: one TNvxLockFile and one TNvxRedoLog belong to one table object and
// are used under that table's critical section only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxCommon.h"
#include "foundation/NvxStream.h"
#include "foundation/hvFileSystem.h"
#include "storage/NvxLocksHeaderView.h"

class TNvxEncryption;
struct TNvxProcessWaitLine;

// ===========================================================================
// Lock file and change file

// ---- layout constants

inline constexpr uint32_t kNvxLockFileMagic = 0x834BCF55;
inline constexpr int16_t kNvxLockFileVersion = 5;
inline constexpr int32_t kNvxLockHeaderSize = 26;
inline constexpr int32_t kNvxLockSlotSize = 56;
inline constexpr int32_t kNvxLockSlotDataSize = 55; // slots are read and written without their liveness byte
inline constexpr int32_t kNvxLockSlotLivenessOffset = 55;
inline constexpr uint8_t kNvxLockSlotAlive = 255;
inline constexpr int32_t kNvxLockSessionNameMax = 40;
inline constexpr int32_t kNvxLockHeaderLockOffset = 0;
inline constexpr int32_t kNvxLockHeaderLockLength = 4;
inline constexpr int32_t kNvxLockMaxSlots = 32767; // the slot count is a 16-bit field
inline constexpr int32_t kNvxChangeEntrySize = 8;

// Table lock kinds, as held, wanted and stored in a slot.
inline constexpr uint8_t kNvxLockNone = 0;
inline constexpr uint8_t kNvxLockRead = 1;
inline constexpr uint8_t kNvxLockWrite = 2;

// Open mode of both files: read and write, shared with everybody.
inline constexpr uint8_t kNvxLockFileOpenMode = 66;

// Waiting: between two tries a wait of the retry base plus a random value
// below a quarter of it. How long a table lock is waited for is the session's
// LockingTimeout (TNvxLockFileTiming::TableLockWaitMs).
inline constexpr uint32_t kNvxLockRetryBaseMs = 5;

// How a lock file waits. Tests inject the sleep (so that nothing waits for
// real) and the counts; the session supplies its abort hook.
struct TNvxLockFileTiming {
  uint32_t RetryBaseMs = kNvxLockRetryBaseMs;
  // Milliseconds a refused table lock is tried again (one retry base apart)
  // before RequestTableLock gives up: the session's LockingTimeout. 0: one
  // try and the scan for dead holders.
  uint32_t TableLockWaitMs = 0;
  // Tries of the header lock before LockHeader gives up with engine error 104.
  // Another session holds the header only for a few file operations, or for
  // the length of an exclusive operation such as restructuring a table; this
  // limit (an hour at 5 ms) is there so that a wait ends at all, never to
  // fire in normal work.
  int32_t HeaderLockRetries = 720000;
  // Tries of creating or opening the lock and change files while other
  // sessions create or delete them at the same moment.
  int32_t OpenRetries = 200;
  // Sleeps the given milliseconds; empty: the thread sleeps.
  std::function<void(uint32_t milliseconds)> Sleep;
  // Asked after each wait of the header lock and table lock loops; true ends
  // the wait with engine error 114 ("Operation abgebrochen"). Empty: never.
  std::function<bool()> Aborted;
};

// ---- images of the header and of a slot

struct TNvxLockFileHeader {
  uint32_t Magic = kNvxLockFileMagic;
  int16_t Version = kNvxLockFileVersion;
  int64_t ChangeCounter = 0;  // advanced whenever a session gives up a write lock
  uint16_t IndexCount = 0;    // names in the table's index list, as last stored
  int16_t LockState = 0;      // 0 free, n > 0 readers, -1 one writer
  int16_t WaitingCount = 0;   // live sessions waiting for a table lock
  int16_t UpgradeWaiting = 0; // live readers waiting for a write lock
  int16_t SlotCount = 0;
  int16_t SessionCount = 0;   // live sessions

  static TNvxLockFileHeader Decode(const uint8_t (&Bytes)[kNvxLockHeaderSize]);
  void Encode(uint8_t (&Bytes)[kNvxLockHeaderSize]) const;
};

struct TNvxLockSlot {
  uint32_t Identity1 = 0; // the session's SessionId; both identities 0: a free slot
  uint32_t Identity2 = 0;
  std::string SessionName; // at most 40 bytes
  uint8_t LockHeld = kNvxLockNone;
  uint8_t LockWanted = kNvxLockNone;
  int32_t LockedRecord = 0; // 0 none
  uint8_t Alive = 0;        // 255 while the slot is taken

  bool InUse() const noexcept { return Identity1 != 0 || Identity2 != 0; }
  // From the first 55 bytes of a slot; a name length above 40 is cut to 40.
  static TNvxLockSlot Decode(const uint8_t* Bytes, size_t Size);
  // All 56 bytes (the liveness byte last).
  void Encode(uint8_t (&Bytes)[kNvxLockSlotSize]) const;
};

// ---- the lock-state record (engine interface and table-usage display)

struct TNvxLockInfoEntry {
  uint8_t SessionName[256]; // a length byte, then the name
  uint32_t Identity1;
  uint8_t InUse;            // 1 when an identity is not 0
  uint8_t Reserved1;
  uint8_t Reserved2;
  uint8_t Padding;
  int32_t TableLock;        // 1 read, -1 write, 0 none
  int32_t Reserved3;
  int32_t LockedRecord;
};
static_assert(sizeof(TNvxLockInfoEntry) == 276);
static_assert(offsetof(TNvxLockInfoEntry, Identity1) == 256);
static_assert(offsetof(TNvxLockInfoEntry, InUse) == 260);
static_assert(offsetof(TNvxLockInfoEntry, TableLock) == 264);
static_assert(offsetof(TNvxLockInfoEntry, LockedRecord) == 272);

inline constexpr int32_t kNvxLockInfoMaxEntries = 1000;

struct TNvxLockInfoRec {
  int32_t SlotCount;
  int32_t SessionCount;
  int32_t LockState;
  int32_t WaitingCount;
  int32_t UpgradeWaiting;
  int32_t ChangeCounterLow; // the change counter's low 32 bits
  uint8_t Reserved1;
  uint8_t Reserved2;
  uint8_t Padding[2];
  TNvxLockInfoEntry Entries[kNvxLockInfoMaxEntries];
};
static_assert(offsetof(TNvxLockInfoRec, Reserved1) == 24);
static_assert(offsetof(TNvxLockInfoRec, Entries) == 28);
static_assert(sizeof(TNvxLockInfoRec) == 276028);

// ---- TNvxLockFile

// What a request for a record lock gets.
enum class TNvxRecordLockAnswer : uint8_t {
  Granted,
  HeldByOther,  // another slot names the record
  TableWritten, // another session holds the table's write lock
};

// Errors are raised as ENvxEngine with the file's name: 1 a file that cannot
// be opened, 3 a lock file that cannot be created, 185 a lock file of another
// kind (wrong magic or version), 109 live slots holding a read and a write
// lock at once, 104 the header lock never free within its limit, 114 a wait
// ended by the abort hook, and minus the stream's code (2 read, 3 write) for a
// header, slot or change-file transfer that failed or a lock file too damaged
// to read.
class TNvxLockFile {
public:
  explicit TNvxLockFile(ThvFileSystem& FileSystem, TNvxLockFileTiming Timing = {});
  // Closes; errors are swallowed here (call Close to see them).
  ~TNvxLockFile();
  TNvxLockFile(const TNvxLockFile&) = delete;
  TNvxLockFile& operator=(const TNvxLockFile&) = delete;

  // ---- set before Attach
  // Both identities 0 would mark the slot free: the slot is then taken with
  // identity 2 = 1.
  void SetIdentity(uint32_t Identity1, uint32_t Identity2 = 0);
  // Cut to 40 bytes.
  void SetSessionName(std::string_view Name);
  // Called (at most one call at a time) when a scan cleared a dead session's
  // slot; it runs under the header lock.
  void SetDeadSessionCallback(std::function<void()> Callback) { deadSessionCallback_ = std::move(Callback); }
  void SetTiming(TNvxLockFileTiming Timing) { timing_ = std::move(Timing); }

  // ---- attaching and closing

  // Creates or opens the lock file (BaseName with ".net", ".rnt" for a
  // relation table; any extension of BaseName replaced) and the change file
  // (".mov"/".rmv"), and takes a slot. Only entries appended to the change
  // file from now on are read. What the table read before attaching counts
  // as stale: HasChanged is true until the table sets the counter it has
  // caught up with.
  void Attach(std::string_view BaseName, bool IsRelationTable);
  // Gives up the slot; the last session deletes both files. Without a slot
  // nothing happens.
  void Close();
  bool IsAttached() const noexcept { return ownSlot_ >= 0; }

  // ---- the header lock (nested)

  // At the outermost level: takes bytes 0..3, retrying, and reads the header
  // and the own slot.
  void LockHeader();
  void UnlockHeader() noexcept;
  int32_t GetHeaderLockDepth() const noexcept { return headerLockDepth_; }

  // ---- table locks

  // Asks for a lock of kind Wanted while holding kind Held (1 read, 2 write;
  // 1 -> 2 is an upgrade, granted only to the only reader). Turns are fair:
  // while other sessions wait, a session that does not wait itself is
  // refused, and waits behind them. Without NoWait a refusal is retried for
  // TableLockWaitMs, then once more after a scan that found a dead session.
  // True when granted.
  bool RequestTableLock(uint8_t Held, uint8_t Wanted, bool NoWait);
  // Marks this session in the lock file as waiting for kind Wanted (counted
  // in the header, so that the holder gives its lock up at its next unlock),
  // and ends that mark. A caller that waits on its own clock brackets its
  // retries of RequestTableLock with them.
  void BeginWaiting(uint8_t Held, uint8_t Wanted);
  void EndWaiting();
  bool IsWaiting() const noexcept { return ownImage_.LockWanted != kNvxLockNone; }
  // True when another live session waits for a table lock (as the header
  // counts them; read under the header lock).
  bool OthersWaiting();
  // Whether another session may wait, from the header as the file holds it
  // now, without the header lock (TNvxLockHeaderView): false when none does
  // yet, true when OthersWaiting should be asked; empty where the header is
  // not mapped.
  std::optional<bool> OthersMayWait() const noexcept;
  // Gives up kind Held and keeps kind New (0 or 1). Giving up a write lock
  // advances the change counter. Both take the header lock themselves (nested
  // when the caller holds it already).
  void ReleaseTableLock(uint8_t Held, uint8_t New);
  void ReleaseTableLockLocked(uint8_t Held, uint8_t New);
  // True when this is the only live session; the header then stays locked
  // until one more UnlockHeader, so every other session waits meanwhile.
  bool TryExclusive();
  uint8_t GetHeldKind() const noexcept { return heldKind_; }

  // ---- record locks (one record per session)

  // Asks for record RecordNo (a number below 1 locks nothing and is granted).
  // Granted: the slot names it. Refused while another slot names it, and
  // while another session holds the table's write lock (TableWritten): no
  // session takes a record lock beside a writer, so a writer asks the file
  // only at its first record lock under the write lock and grants the next
  // ones that no other slot named then in its image alone; the slot is
  // written with its next write, at the latest when the write lock goes
  // (doc/design/record-locks.md).
  TNvxRecordLockAnswer TryLockRecord(int32_t RecordNo);
  // True when TryLockRecord grants the record.
  bool LockRecord(int32_t RecordNo) { return TryLockRecord(RecordNo) == TNvxRecordLockAnswer::Granted; }
  // What TryLockRecord would answer for RecordNo at once (Granted: no other
  // slot names it), the own slot left as it is: for a session that holds
  // another record and must not give it up to ask.
  TNvxRecordLockAnswer AskRecord(int32_t RecordNo);
  void UnlockRecord();
  // Gives the record lock up in this session's image only: the slot goes on
  // naming the record to the others until it is next written (the next
  // LockRecord, a change of the table lock, WriteRecordUnlock). For a session
  // that holds the table's write lock: no other session can read the record
  // before that lock goes, so a lock named a while longer only makes another
  // session wait where it would wait for the table anyway, and a run of
  // record locks costs one slot write each instead of two.
  void UnlockRecordLater() noexcept;
  // Writes what the image holds unwritten (a record lock or unlock), the
  // pending record moves and the buffered change entries; nothing when there
  // are none.
  void WriteRecordUnlock();
  // Every slot that holds record From holds record To instead. A writer
  // (no other session takes a record meanwhile) keeps the move pending and
  // applies it at its next header lock, before its slot is written again (its
  // next record lock that asks the file, the release of the table lock,
  // Close), so that a deletion costs no header lock of its own; a move of a
  // record that no other slot named at its first record lock is not kept at
  // all. A move that fails to reach the file stays pending.
  void MoveRecordLocks(int32_t From, int32_t To);
  int32_t PendingMoveCount() const noexcept { return static_cast<int32_t>(pendingMoves_.size()); }
  int32_t GetRecordLock() const noexcept { return ownImage_.LockedRecord; }

  // ---- what other sessions changed

  // True when the header's change counter is above the last seen counter.
  // The header is not read again while this session has kept its table lock
  // since the last look found no change.
  bool HasChanged();
  // The values of the header as last read (under the header lock).
  int64_t GetChangeCounter() const noexcept { return header_.ChangeCounter; }
  uint16_t GetIndexCount() const noexcept { return header_.IndexCount; }
  int16_t GetSessionCount() const noexcept { return header_.SessionCount; }
  int32_t GetReservedValue() const noexcept { return 0; }
  const TNvxLockFileHeader& GetHeader() const noexcept { return header_; }
  // The counter this session has caught up with; the table sets it when it
  // has synchronized.
  int64_t GetLastSeenCounter() const noexcept { return lastSeenCounter_; }
  void SetLastSeenCounter(int64_t Counter) noexcept { lastSeenCounter_ = Counter; }
  // Publishes the number of names in the table's index list.
  void SetIndexCount(uint16_t Count);

  // ---- the change file

  // Appends the entry (Deleted, Moved); this session will not read it.
  // Under the write lock the entries wait in memory (nobody reads them before
  // the lock goes) and reach the file in one write: when the write lock goes,
  // with WriteRecordUnlock, at Close, or once 64 KB of them wait; the file's
  // size is asked once per lock. Without it the entry is written at once.
  void AppendChange(int32_t Moved, int32_t Deleted);
  int32_t UnwrittenChangeCount() const noexcept {
    return static_cast<int32_t>(unwrittenChanges_.size() / kNvxChangeEntrySize);
  }
  // The next unread entry; false at the end (a partial entry at the end is
  // not read).
  bool ReadChange(int32_t& Moved, int32_t& Deleted);

  // ---- sessions

  // Recounts the lock state from the live slots, clears the slots of dead
  // sessions and, when it found one, calls the dead-session callback. A dead
  // session that held the write lock advances the change counter, so that
  // every other session reads what it wrote. True when a dead session was
  // found.
  bool ScanSessions();
  // Fills the lock-state record (entries of at most 1000 slots).
  void GetLockInfo(TNvxLockInfoRec& Info);

  int32_t GetSlotIndex() const noexcept { return ownSlot_; }
  const std::string& GetLockFileName() const noexcept { return lockFileName_; }
  const std::string& GetChangeFileName() const noexcept { return changeFileName_; }

private:
  class HeaderGuard;
  class SlotImageRollback;

  // Files
  void OpenLockStream();
  void OpenChangeStream();
  // A stream open on Name, made with CreateMissing when the file is missing;
  // other sessions create and delete the file too, so both are repeated until
  // it opens (OpenRetries times, then engine error 1).
  std::unique_ptr<ThvFileSystemStream> OpenShared(const std::string& Name, const std::function<void()>& CreateMissing);
  void CreateLockFile();
  void StartAnewIfLeftover();
  void CloseStreams() noexcept;
  // The table lock this session holds; ends the trust in the last HasChanged.
  void SetHeldKind(uint8_t Kind) noexcept {
    heldKind_ = Kind;
    unchangedWhileHeld_ = false;
    changeFileEnd_ = -1;
    othersRecordsKnown_ = false;
  }
  // Header lock
  void AcquireHeaderRegion();
  void ReadHeader();
  void TakeHeader(const uint8_t (&Bytes)[kNvxLockHeaderSize]);
  // At the outermost header lock: the header and the own slot's record.
  void ReadHeaderAndOwnSlot();
  void TakeOwnRecordLock(const uint8_t* SlotBytes);
  void WriteHeader();
  bool SleepRetry(); // true when the abort hook asks to stop
  // Slots
  static int64_t SlotOffset(int32_t Index) noexcept;
  TNvxLockSlot ReadSlot(int32_t Index);
  void WriteSlotData(int32_t Index, const TNvxLockSlot& Slot);
  void WriteOwnSlot();
  void ClearSlot(int32_t Index);
  bool IsSlotHeldElsewhere(int32_t Index);
  int32_t SlotsInFile();
  int32_t FindFreeSlot();
  void TakeSlot();
  void RunDeadSessionCallback();
  // Table and record locks, under the header lock
  bool TryGrant(uint8_t Held, uint8_t Wanted);
  // The own slot's wait mark and the header's counts, in the images only.
  void MarkWaiting(uint8_t Held, uint8_t Wanted);
  void UnmarkWaiting();
  void LeaveWaitLine() noexcept;
  bool WaitsLongestInProcess();
  // Under the header lock: whether another slot names RecordNo. A writer
  // keeps the records all other slots name (othersRecords_).
  bool OtherSlotHolds(int32_t RecordNo);
  bool OthersNamedAtFirstLock(int32_t RecordNo) const noexcept;
  // A writer answers record questions from what the others named at its
  // first record lock, without the file.
  bool KnowsOthersRecords() const noexcept;
  // Under the header lock: another session holds the table's write lock.
  bool OthersWrite() const noexcept;
  // A writer's record lock in the image alone, and a record move in the kept
  // list; false when the file must be asked.
  bool LockRecordInImage(int32_t RecordNo) noexcept;
  bool MoveNamesNoOtherSlot(int32_t From, int32_t To) noexcept;
  // The image names a record the file does not (yet).
  void KeepRecordUnwritten() noexcept;
  // Writes the buffered change entries in one write; on failure they are
  // dropped (as an entry whose write failed was) and the error raised.
  void WriteChanges();
  // Under the header lock: every slot naming From names To.
  void MoveRecordLocksNow(int32_t From, int32_t To);
  void ApplyPendingMoves();
  [[noreturn]] void Raise(int16_t Code, const std::string& Name) const;

  ThvFileSystem& FileSystem;
  TNvxLockFileTiming timing_;
  uint32_t identity1_ = 0;
  uint32_t identity2_ = 0;
  std::string sessionName_;
  std::string lockFileName_;
  std::string changeFileName_;
  std::unique_ptr<ThvFileSystemStream> lockStream_;
  // The header of lockStream_'s file, mapped while a slot is taken.
  TNvxLockHeaderView headerView_;
  std::unique_ptr<ThvFileSystemStream> changeStream_;
  int64_t lastSeenCounter_ = 0;
  TNvxLockFileHeader header_;
  uint8_t heldKind_ = kNvxLockNone;
  // HasChanged found no change while the table lock was held, and it has been
  // held since (every change of heldKind_ clears it).
  bool unchangedWhileHeld_ = false;
  int32_t ownSlot_ = -1;
  TNvxLockSlot ownImage_;
  // The image names another record than the slot in the file does (a record
  // lock or unlock of a writer, written with the slot's next write).
  bool recordUnwritten_ = false;
  // The records that other slots named at this writer's first record lock
  // under its write lock, moved with its moves (known while it holds the
  // write lock).
  std::vector<int32_t> othersRecords_;
  bool othersRecordsKnown_ = false;
  // Change entries of this writer not yet written.
  std::vector<uint8_t> unwrittenChanges_;
  // Record moves (from, to) not yet written: only while this session holds
  // the write lock and no header lock.
  struct TRecordMove {
    int32_t From;
    int32_t To;
  };
  std::vector<TRecordMove> pendingMoves_;
  int64_t changeReadPosition_ = 0;
  // Where this session's next change entry goes, known while it keeps the
  // table's write lock: only a writer appends, so nobody else moves the
  // change file's end meanwhile (-1: ask the file).
  int64_t changeFileEnd_ = -1;
  int32_t headerLockDepth_ = 0;
  bool inDeadSessionCallback_ = false;
  bool waitingUpgrade_ = false; // the wait mark is a reader's, for the write lock
  std::function<void()> deadSessionCallback_;
  std::minstd_rand random_;
  // The header lock as ThreadSanitizer is told of it: one address per lock
  // file of the process (NvxLocks.cpp).
  void* headerSync_ = nullptr;
  // Sessions of this process that wait for a table lock of this file, in the
  // order they began (NvxLocks.cpp): a waiter tries the lock only when no
  // session of the process waits longer, so that waits between threads are
  // served in turn (a reader waiting to write goes without a turn). Between
  // processes the lock file's waiting count orders them.
  TNvxProcessWaitLine* waitLine_ = nullptr;
  uint64_t waitTicket_ = 0; // 0: none
};

// ===========================================================================
// Redo log (transaction journal)

// The journal written here: every entry carries a checksum (CRC-32C over the
// journal's salt, the entry's place and its bytes) and its length at both
// ends, and a record entry counts the value entries of its change. A journal
// of the earlier form (its own magic, no checksums, no leading lengths, no
// counts) is still read, so that one left by a session of an older program
// is rolled back.
inline constexpr uint32_t kNvxRedoLogMagic = 0xE0D0C0B1;
inline constexpr uint32_t kNvxRedoLogPlainMagic = 0xE0D0C0B0;
inline constexpr int32_t kNvxRedoLogHeaderSize = 12;     // magic, salt, and an int32 0 that stops backward reading
inline constexpr int32_t kNvxRedoLogPlainHeaderSize = 8; // magic and the int32 0
inline constexpr int32_t kNvxRedoEntryHeadSize = 5;      // kind byte and int32 number
// Around the kind, number and payload: the leading length; then the count of
// value entries, the checksum and the trailing length.
inline constexpr int32_t kNvxRedoEntryLeadSize = 4;
inline constexpr int32_t kNvxRedoEntryTailSize = 2 + 4 + 4;
inline constexpr int32_t kNvxRedoMaxColumn = 32767;  // column numbers are 16-bit
// Open mode: read and write, shared with nobody.
inline constexpr uint8_t kNvxRedoLogOpenMode = 18;
// Entries waiting in memory that a change writes to the file at once.
inline constexpr size_t kNvxRedoPendingLimit = 256 * 1024;

// Entry kinds.
inline constexpr uint8_t kNvxRedoAppend = 0;    // number: the appended record; no payload
inline constexpr uint8_t kNvxRedoModify = 1;    // the record as it was before the change
inline constexpr uint8_t kNvxRedoDelete = 2;    // the deleted record
inline constexpr uint8_t kNvxRedoBlobBytes = 3; // number: the column; a memo or blob value
inline constexpr uint8_t kNvxRedoBlobWide = 4;  // number: the column; a wide memo value (UTF-16)
// The journal's transaction is one of several tables, committed by the
// removal of a commit record (storage/NvxCommitRecord.h). Number 0; payload:
// the record's id (uint64) and its file name without folder; never encrypted.
inline constexpr uint8_t kNvxRedoCommitRecord = 5;

// OpenFile: the file holds no whole start of a journal (short, zeros, other
// bytes): it was never flushed, so it protects nothing.
inline constexpr int16_t kNvxRedoNoHeader = -4;

// Results of ReadPrevious besides a negative code.
inline constexpr int16_t kNvxRedoAtStart = 0;
inline constexpr int16_t kNvxRedoEntryRead = 1;

// Results follow the stream: 0 success, minus the stream's code otherwise (-1
// open failed, -2 read failed, -3 write failed). A journal whose bytes do not
// form valid entries reads as -2. Nothing here raises.
class TNvxRedoLog {
public:
  // The file is BaseName with ".tra" (".rtr" for a relation table) in place
  // of any extension, on FileSystem (the data file's own). Encryption, when
  // given, is the table's: record images and memo and blob values are stored
  // encrypted with it. Nothing is read or written yet.
  TNvxRedoLog(ThvFileSystem& FileSystem, int32_t RecordSize, bool IsRelationTable, std::string_view BaseName,
              TNvxEncryption* Encryption = nullptr);
  // Closes the file and leaves it; entries still waiting are dropped (no
  // page they protect has left the cache).
  ~TNvxRedoLog();
  TNvxRedoLog(const TNvxRedoLog&) = delete;
  TNvxRedoLog& operator=(const TNvxRedoLog&) = delete;

  // Creates the file (cutting an old one) held exclusively, and writes its
  // 12-byte start with a new random salt.
  int16_t CreateFile();
  // Opens an existing journal exclusively to read it backwards from its end.
  // -1 when it is missing or held open by its live writer; kNvxRedoNoHeader
  // when its start is not whole (the file is then held, and may be deleted).
  // The changes are checked from the start: the journal ends before the first
  // change that is not whole (a change torn by a crash while it was written,
  // and anything after it), and that tail is cut off the file.
  int16_t OpenFile();

  // Journals a change: an append of record RecordNo, or the modification or
  // deletion of record RecordNo with its image before the change and the
  // record's memo and blob values (entries with a column number above 0).
  // The change waits in memory behind the entries before it (they read back
  // alike); once kNvxRedoPendingLimit bytes wait, all of them are written.
  // A failure leaves the journal as it was before the call.
  int16_t LogAppend(int32_t RecordNo);
  int16_t LogModify(int32_t RecordNo, const void* OldRecord, const TNvxBlobDataList& Values);
  int16_t LogDelete(int32_t RecordNo, const void* Record, const TNvxBlobDataList& Values);
  // Names the commit record of the transaction, after the last change (it
  // waits in memory like a change).
  int16_t LogCommitRecord(uint64_t Id, std::string_view FileName);
  // The commit record a journal opened with OpenFile names (found among its
  // whole changes); an empty name when it names none.
  const std::string& CommitRecordName() const noexcept { return commitRecordName_; }
  uint64_t CommitRecordId() const noexcept { return commitRecordId_; }
  // Writes the waiting entries in one write at the end of the file, without
  // a sync. A failed write is cut off again (the file ends with its last
  // whole change) and the entries go on waiting.
  int16_t WritePending();
  // In a container the writes join its open write transaction: one that is
  // rolled back takes the entries written in it along, and the file ends
  // short of what this object counts as written. The journal then no longer
  // holds every change it accepted: from the first call that finds out
  // (every Log call, WritePending and Flush ask) each of them fails, so that
  // nothing is ever written behind the gap and no page of a change it lost
  // reaches the files. What the container holds (its last commit) is whole
  // and is undone as a dead session's journal is. So is a journal whose file,
  // after a sync that failed, no longer reads as its own (Flush). CreateFile
  // starts afresh.
  bool LostWrites() const noexcept { return lost_; }
  // After LostWrites: the file starts afresh (a new salt, no entries; the
  // waiting ones go too) and the journal takes changes again. Only for a
  // caller whose changes the container does not hold (they wait in its
  // cache) and whose next commit makes them durable whole: the journal then
  // has nothing to undo. Refused outside a container. A failure leaves the
  // journal as it was.
  int16_t StartAfresh();
  // Writes the waiting entries (WritePending) and makes the file durable
  // (fdatasync); the first flush of a journal this object created also makes
  // its folder name it durably. After a sync that failed, the next flush
  // first writes again what was written since the last sync that went
  // through (a system may forget such writes and report the next sync as
  // done); a file that no longer reads as this journal's there is lost
  // (LostWrites). With syncing off it syncs nothing (the
  // writes are in order all the same); outside a container, neither does a
  // flush that finds nothing written since the last sync.
  int16_t Flush();
  int64_t PendingSize() const noexcept { return static_cast<int64_t>(pending_.size()); }
  // Whether Flush, Discard and the repair of a torn end sync (the page
  // manager's SyncOnFlush; on by default).
  void SetSyncOnFlush(bool Sync) noexcept { sync_ = Sync; }
  bool SyncOnFlush() const noexcept { return sync_; }

  // Steps back to the previous change. kNvxRedoEntryRead with its kind and
  // number, the record image in GetRecordBuffer and its memo and blob values in
  // GetBlobDataList (entry k holds column k + 1, number 0 for columns without
  // a value); kNvxRedoAtStart when there is none left; -2 for a journal that
  // is damaged (an entry whose checksum, length or kind is wrong; the
  // position stays).
  int16_t ReadPrevious();
  uint8_t GetKind() const noexcept { return lastKind_; }
  int32_t GetNumber() const noexcept { return lastNumber_; }
  const uint8_t* GetRecordBuffer() const noexcept { return recordBuffer_.data(); }
  const TNvxBlobDataList& GetBlobDataList() const noexcept { return blobValues_; }

  // Ends the journal: drops the waiting entries, cuts the file to its start
  // (so that a session opening it in the moment before it is gone finds
  // nothing to undo), makes that durable, closes and deletes the file.
  int16_t Discard();
  // The same without the sync, for a journal inside a container whose open
  // write transaction the caller commits next: that one commit makes the
  // journal's end durable together with the pages it protected, whole or not
  // at all (the caller holds the transaction meanwhile).
  int16_t DiscardInCommit();

  const std::string& GetFileName() const noexcept { return fileName_; }
  int32_t GetRecordSize() const noexcept { return recordSize_; }
  int64_t GetPosition() const noexcept { return position_; }

private:
  // Discard, syncing the cut when Sync.
  int16_t EndFile(bool Sync);
  // An entry read from the file: kind, number, payload (in scratch_), the
  // count of value entries it announces, and where it starts.
  struct Entry {
    uint8_t Kind = 0;
    int32_t Number = 0;
    int32_t PayloadSize = 0;
    int32_t Values = 0;
    int64_t Start = 0;
  };

  // Body's result; an exception of the file system below gives Failure.
  template <class TBody>
  int16_t Guarded(int16_t Failure, TBody&& Body) noexcept;
  int16_t HoldFile();
  int32_t HeaderSize() const noexcept { return plain_ ? kNvxRedoLogPlainHeaderSize : kNvxRedoLogHeaderSize; }
  int64_t EntrySize(int32_t Length) const noexcept;
  int16_t LogRecord(uint8_t Kind, int32_t RecordNo, const void* Image, const TNvxBlobDataList* Values);
  // Appends an entry to the waiting ones.
  void AddEntry(uint8_t Kind, int32_t Number, const void* Payload, size_t PayloadSize, int32_t ValueCount,
                bool Encrypt = true);
  // The change added since the waiting entries were PendingBefore bytes is
  // kept; at the limit everything is written, else the change is taken back.
  int16_t KeepChange(size_t PendingBefore);
  // The entry at Start names a commit record: kept in commitRecord*.
  bool TakeCommitRecord(const Entry& Found);
  uint32_t Checksum(int64_t Position, const uint8_t* Bytes, size_t Size) const noexcept;
  // The entry at Start (whose Length the caller knows), checked; 0 or -2.
  int16_t ReadEntryAt(int64_t Start, int32_t Length, int64_t End, Entry& Result);
  // The entry that ends at End; 0 or -2.
  int16_t ReadEntryBefore(int64_t End, Entry& Result);
  // The end of the last whole change, checking the journal from its start.
  int64_t WholeChangesEnd(int64_t Size);
  int16_t WriteAt(int32_t Count, const void* Bytes);
  // In a container: notes its write transaction after a write to the file.
  void NoteWrite();
  // 0, or a write failure once a container transaction the journal wrote in
  // was rolled back (LostWrites). Transactions follow one another, so asking
  // about the last one written in finds a rollback of any earlier one too:
  // the call that found it failed.
  int16_t CheckNothingLost();
  // After a failed sync: checks the journal as the file reads it and writes
  // its bytes from durableEnd_ on again.
  int16_t RewriteSinceDurable();
  // Bytes of the journal: from the file below written_, from the waiting
  // entries above.
  int16_t ReadAt(int32_t Count, void* Bytes, int64_t Position);

  std::string fileName_;
  ThvFileSystem& fileSystem_;
  std::unique_ptr<ThvFileSystemStream> stream_;
  TNvxEncryption* encryption_;
  int32_t recordSize_;
  int64_t position_ = 0; // the journal's end while writing; where the backward reading stands
  int64_t written_ = 0;  // the file's end: pending_ follows it
  int64_t syncedEnd_ = -1; // written_ at the last sync that went through; -1 none since the file changed otherwise
  int64_t durableEnd_ = 0;  // the file's bytes below are durable (a sync went through after them)
  bool syncFailed_ = false; // a sync failed since: the bytes from durableEnd_ on go again before the next
  std::vector<uint8_t> pending_; // whole changes not yet written
  uint64_t writtenIn_ = 0; // in a container: its write transaction of the last write to the file (0 none)
  bool lost_ = false;      // a container transaction rolled back entries written in it
  bool hasFile_ = false;
  bool plain_ = false; // a journal of the earlier form, without checksums
  bool folderSynced_ = true; // a journal just created is named durably at its first Flush
  bool sync_ = true;
  uint32_t salt_ = 0;
  std::string commitRecordName_;
  uint64_t commitRecordId_ = 0;
  uint8_t lastKind_ = 0;
  int32_t lastNumber_ = 0;
  std::vector<uint8_t> recordBuffer_;
  TNvxBlobDataList blobValues_;
  std::vector<uint8_t> scratch_; // one entry being read
};
