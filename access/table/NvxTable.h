#pragma once
// TNvxTable: the engine table, the relation that stands for one stored table.
// It owns every file of the table (data file, memo file, blob file, one file
// per index, the full-text indexes, the lock file with its change file, and
// the journal), opens them in a fixed order, builds the column definitions and
// the system indexes from the data file's header, and implements the
// relation's operations on these files. Its C++ shape and its crash safety are
// described in doc/design/table.md.
//
// The data-set component of the engine interface with the same name is
// another class; this one lives in namespace nvx::engine.
//
// Sharing: other sessions, in this process or another, are coordinated
// through the lock file. Read, write and exclusive locks nest; only the first
// level asks the lock file, and a lock-file lock is given up lazily (by the
// session's unlock thread through ReleaseIdleLock, or by a rare random check).
// Every lock-file grant tells whether another session changed the table; the
// table then synchronizes (re-reads headers, new indexes and the change file)
// and tells its listeners which records moved.
//
// Crash safety: every change is journaled before any of its pages can reach
// the disk. The journal of a session that died (or of a machine that lost its
// power) is undone by the next session that opens the table or finds the dead
// session in the lock file, so that after a crash the table holds exactly what
// its last completed flush or committed transaction held.
//
// Threads: one session's thread uses the table; the session's unlock thread
// calls ReleaseIdleLock only. The table's critical section guards the lock
// counts and every lock-file call, but for a single read under the kept
// lock-file read lock, which keeps the idle release out by a flag.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/fulltext/NvxFTIndex.h"
#include "access/table/NvxPendingKeys.h"
#include "access/table/NvxUnlockChance.h"
#include "foundation/NvxPageSpill.h"
#include "platform/CriticalSection.h"
#include "storage/NvxBlobFile.h"
#include "storage/NvxDataFile.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxLocks.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationCalculations.h"

class TNvxCommitRecord;
class TNvxServices;
class ThvFileSystem;

namespace nvx::engine {

// Time, waiting and chance as the table sees them. The defaults are the
// system's clock and sleep and the session's random numbers; tests inject
// their own so that lock waits and idle releases run without real waiting.
struct TNvxTableTiming {
  // Milliseconds of a monotonic clock (wrapping like a 32-bit tick count).
  std::function<uint32_t()> TickCount;
  std::function<void(uint32_t Milliseconds)> Sleep;
  // A number below Limit.
  std::function<uint32_t(uint32_t Limit)> Random;
  // True asks a wait to stop (Ctrl+U): the wait ends with engine error 114.
  std::function<bool()> Aborted;
  // A refused table lock is tried again RetryBaseMs apart until the
  // services' LockingTimeout.
  uint32_t RetryBaseMs = kNvxLockRetryBaseMs;
  // A record held by another session is tried again this often until the
  // services' LockingTimeout.
  uint32_t RecordLockRetryMs = 4 * kNvxLockRetryBaseMs;
  // A lock-file lock unused for this long may be given up by the unlock thread.
  uint32_t IdleReleaseMs = 10;
  // One unlock in this many gives up the lock-file lock at once.
  uint32_t RandomReleaseOdds = 3000;
  // Every this many flushes also reopen the storages (as write-through does).
  int32_t FlushesPerReopen = 1000;
  // A delete run in a transaction leaves its key changes for its end when the
  // table's index files are larger than the cache budget over this divisor.
  // 0: always, as the changes made in each index's order at the end cost
  // less than a search per change, also where the indexes fit in the cache.
  int32_t DeleteRunSortDivisor = 0;
};

// A table that another table's foreign key names, opened by the session on
// the table's behalf: the slot, or 0 or less when it cannot be opened.
using TNvxOpenTableHook = std::function<TNvxRltnIdx(std::string_view TableName, uint16_t OpenFlags)>;
// Read locks on the tables a calculation reads, taken and given back by the
// session (its lock sets); without them the table locks only itself.
using TNvxLockSetHook = std::function<TNvxResult(const TNvxRltnSet& Slots)>;
using TNvxUnlockSetHook = std::function<void(const TNvxRltnSet& Slots)>;
// Whether delete or update rules may concern the table's records (another
// open table refers to it); without the hook, whenever the integrity hook of
// the change is installed.
using TNvxDeleteRulesHook = std::function<bool(TNvxRelation& Table)>;
// Called on the session's thread when an unlock leaves a lock-file lock that
// no level needs, which the unlock thread may give up once it stays idle.
using TNvxLockIdleHook = std::function<void()>;
// One report row of the consistency check and its progress.
using TNvxTableProgress = TNvxRelation::TNvxIndexProgress;

// What a table's lock file says of the sessions that share it.
using TNvxLockInfo = TNvxLockInfoRec;

// The table's journal: whether it has one, and what ends it. The moves are
// listed in doc/design/table.md and checked by TNvxTable::CanMove.
enum class TNvxJournalState : uint8_t {
  None,        // no journal: nothing unflushed needs one
  Changes,     // changes since the last flush, outside a transaction: a complete flush ends it
  Transaction, // the running transaction's: only its commit or rollback ends it
  Ending,      // a committed or undone transaction's: the flush that makes the end durable ends it
};

// What the check of a memo or blob file found (VerifyBlockFile). The numbers
// are the ones the language reads; it shows 2 - the number, so a sound file
// shows 0. A finding of a higher severity wins over a lower one.
enum class TNvxBlockFileFinding : int16_t {
  Leaks = 1,         // blocks neither free nor part of a chain
  Sound = 2,
  FreeListCycle = 4, // the free list runs in a circle
  BadBlock = 5,      // a chain names a block the file lacks
  UnusedInChain = 6, // a chain runs through a free block
  UsedTwice = 7,     // two chains share a block
  Damaged = 8,       // the file is marked damaged
  WrongCount = 9,    // the file's block count is wrong
};

// VerifyBlockFile's outcome: a finding, or the failure that stopped the check
// (a refused read lock, a read error).
class [[nodiscard]] TNvxBlockFileCheck {
public:
  constexpr TNvxBlockFileCheck(TNvxBlockFileFinding Finding) noexcept : raw_(static_cast<int16_t>(Finding)) {}
  static TNvxBlockFileCheck Failure(TNvxResult Failed) {
    hvPrecondition(Failed.Failed(), "a failed check carries a failure");
    return TNvxBlockFileCheck(Failed.Raw());
  }
  constexpr bool Failed() const noexcept { return raw_ < 0; }
  // The failure, or success when the check ran to its end.
  constexpr TNvxResult Status() const noexcept { return TNvxResult::FromRaw(raw_ < 0 ? raw_ : int16_t{0}); }
  // The number the language reads: the finding's, or minus the engine error.
  constexpr int16_t Raw() const noexcept { return raw_; }
  friend constexpr bool operator==(TNvxBlockFileCheck, TNvxBlockFileCheck) noexcept = default;

private:
  constexpr explicit TNvxBlockFileCheck(int16_t Raw) noexcept : raw_(Raw) {}
  int16_t raw_;
};

class TNvxTable : public TNvxRelation {
public:
  // Index slots 0 to 50.
  static constexpr int32_t kIndexSlots = 51;
  // HeldLock values.
  static constexpr uint8_t kNoLock = kNvxLockNone;
  static constexpr uint8_t kReadLock = kNvxLockRead;
  static constexpr uint8_t kWriteLock = kNvxLockWrite;
  // Names of the two pseudo-orders of IndexSlotByName.
  static constexpr int16_t kMarkedOrder = -2;
  static constexpr int16_t kPhysicalOrder = -1;
  // Kinds of report rows of the consistency check.
  static constexpr uint8_t kVerifyIndex = 3;
  static constexpr uint8_t kVerifyBlob = 4;

  // A journal starts with the first change after a flush; a transaction's
  // commit, or its rollback once undone, hands it to the flush that ends it;
  // a commit whose flush fails takes it back to undo it. Closing, and a
  // rollback that fails (its journal stays on disk), drop any journal.
  // Staying in a state is no move.
  static constexpr bool CanMove(TNvxJournalState From, TNvxJournalState To) noexcept {
    switch (From) {
      case TNvxJournalState::None: return To == TNvxJournalState::Changes || To == TNvxJournalState::Transaction;
      case TNvxJournalState::Changes: return To == TNvxJournalState::None;
      case TNvxJournalState::Transaction: return To == TNvxJournalState::Ending || To == TNvxJournalState::None;
      case TNvxJournalState::Ending: return To == TNvxJournalState::None || To == TNvxJournalState::Transaction;
    }
    return false;
  }

  // No files, no lock file; the record-ID, ID-display and primary-key slots
  // empty.
  explicit TNvxTable(TNvxServices& Services);
  // Closes the table when it is open.
  ~TNvxTable() override;

  // ==== files and names

  // The data file's full name: folder, table name and ".dat" (".rel" for the
  // relation table of a Relation column). Set before Open or PrepareCreate.
  std::string FileName;
  // The table's password, handed to the data file before it opens.
  std::u16string Password;
  // How the table waits; set before Open.
  TNvxTableTiming Timing;
  // The session's hooks; see their types.
  TNvxOpenTableHook OpenTableHook;
  TNvxLockSetHook ReadLockSetHook;
  TNvxUnlockSetHook ReadUnlockSetHook;
  TNvxDeleteRulesHook HasDeleteRulesHook;
  TNvxLockIdleHook LockIdleHook;

  // Makes the data, memo and blob file objects over new client storages of
  // the process's page manager on FileSystem.
  void CreateFileObjects(ThvFileSystem& FileSystem);
  // The database's folder, ending in a separator: the side folder of a
  // single-file database, else the folder of the data file.
  std::string DatabaseDirectory();
  // The lock file's name without extension: the database folder and the
  // table name (in a single-file database the container's name and "!" before it).
  std::string LockFileBaseName();
  // The journal's name without extension: in a single-file database the
  // container's name, "!" and the table name (inside the container); else the
  // database folder and the table name.
  std::string RedoLogBaseName();
  // The table name of a file name: without folder and extension.
  std::string TableName() const;

  TNvxDataFile1* DataFile() const noexcept { return dataFile_.get(); }
  TNvxMemoFile* MemoFile() const noexcept { return memoFile_.get(); }
  TNvxBlobFile* BlobFile() const noexcept { return blobFile_.get(); }
  TNvxLockFile* LockFile() const noexcept { return lockFile_.get(); }
  bool HasMemoColumns() const;
  bool HasBlobColumns() const;
  // Rebuilds the column definitions from the data file's columns.
  void LoadColumnDefs();

  // ==== indexes

  // The slot of an index by name: -2 for "Markierung" (marked-record order),
  // -1 for "Nummer" (physical order), else FindIndex; -6 when none.
  int16_t IndexSlotByName(std::string_view Name);
  bool HasPrimaryKey() const noexcept { return primaryIndexSlot_ != kNvxNoIndexSlot; }
  // The primary key as a definition: named after its index, the fields its
  // description names.
  std::unique_ptr<TNvxCandidateKeyDef> PrimaryKeyDef();
  // Writes the names of the listed indexes (user and temporary ones, the
  // ID-display index, and the full-text indexes with ".ift") into the data file.
  void WriteIndexList();
  // Every index file and full-text index closed and freed.
  void CloseIndexes();
  // The lock file's picture of the sessions; without a lock file only the
  // session count 1.
  void GetLockInfo(TNvxLockInfo& Info);

  // ==== creation, indexes and renaming

  // The file objects for a new table of Level; the session then defines the
  // data file's columns, capacity, collation and protection.
  void PrepareCreate(int16_t Level);
  void SetIdDisplayDesc(const TNvxIndexFieldList& Desc);
  // Writes every file of the new table: data file, memo and blob files when
  // it has such columns, the system indexes. On failure nothing of it is
  // left. The files are closed afterwards.
  TNvxResult CreateStorage(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys);
  using TNvxRelation::CreateIndex;
  // A user index from a definition text: its slot. Below level 4 a name
  // without extension gets ".ind" (level 1: cut to 8 characters first).
  TNvxResult CreateIndex(std::string_view Name, std::string_view Definition, const TNvxTableProgress& Progress,
                         int32_t Capacity, bool Unique);
  // Removes a user or temporary index and its file under the exclusive lock.
  TNvxResult DropIndex(uint8_t Slot);
  // Fills every index anew (only with the index right).
  TNvxResult RebuildIndexes(const TNvxTableProgress& Progress);
  // The two indexes of a relation table: part 2 becomes the linked record's
  // position, part 3 (WithThirdPart) an unbound 16-bit part; then a rebuild.
  // -13 for a slot that is not index 1 or 2.
  TNvxResult ResetIndexDefinition(uint8_t Slot, bool WithThirdPart);
  // Gives the index and its file a new name under the exclusive lock. A file
  // found under the new name already (a rename a crash interrupted before the
  // list was written) is taken as it is.
  TNvxResult RenameIndex(uint8_t Slot, std::string_view NewName);
  // Gives the table and every file of it a new name and opens it again. The
  // table is held exclusively meanwhile; a failure undoes every rename done.
  TNvxResult RenameTable(std::string_view NewName);
  // The files of the open table that RenameTable(NewName) renames, each with
  // its new name: data, memo, blob and change files, indexes, full-text indexes.
  using TFileRenames = std::vector<std::pair<std::string, std::string>>;
  TFileRenames FileRenames(std::string_view NewName);

  // ==== records and transactions

  // Stores the auto-number counter.
  TNvxResult SetLastRecordId(int32_t Counter);
  // Sets the counter one past the highest auto-number of the record-ID index.
  TNvxResult ResetRecordIdCounter();
  // Ends the table's part of a committed transaction: everything written
  // reaches the disk, then the journal goes.
  TNvxResult CommitTransaction();
  // Undoes every change of the running transaction from its journal. A
  // rollback that fails keeps the journal, which the next opener undoes.
  TNvxResult RollbackTransaction();
  // Undoes a journal that a session which died left, when there is one and
  // no session still writes it: under the table's write lock, which every
  // writer of a journal holds until the journal is gone. True when a journal
  // is still there under that lock (it could not be undone); false also when
  // the lock could not be had (its holder's journal is alive).
  bool RecoverDeadTransaction();
  // ---- a transaction over several tables (NvxTableJournalGroup.h)
  // The folder of the table's journal (ending in a separator, or empty) and
  // its file system: where the transaction's commit record lives.
  std::string JournalFolder();
  // The journal's file name (with its folder).
  std::string JournalName() { return NewJournal()->GetFileName(); }
  ThvFileSystem& JournalFileSystem() { return TableFileSystem(); }
  // The running transaction's journal names the commit record, durably.
  TNvxResult BindCommitRecord(const TNvxCommitRecord& Record);
  // Everything the running transaction wrote reaches the disk; its journal
  // stays until CommitTransaction or RollbackTransaction.
  TNvxResult FlushTransaction();
  // The table has a journal of its own (a change since its last flush, or a
  // running transaction's).
  bool HasJournal() const noexcept { return redoLog_ != nullptr; }
  TNvxJournalState JournalState() const noexcept { return journalState_; }
  bool Replaying() const noexcept { return replaying_; }
  // Spills of modified pages beyond the cache budget that went through
  // (SpillIfDue).
  int32_t SpillCount() const noexcept { return spill_.Count(); }

  // ==== locks and synchronization

  // The unlock thread's entry: gives up a lock-file lock idle for
  // IdleReleaseMs (Now is its tick count). Tries the table's section once and
  // never pauses. Answers the milliseconds until it has a lock to give up (0:
  // busy, ask again), or none while no lock waits for the idle release
  // (LockIdleHook tells when one does).
  std::optional<uint32_t> ReleaseIdleLock(uint32_t Now);
  void ArmIdleRelease();
  void DisarmIdleRelease();
  // Other sessions changed the table, or listed more indexes.
  bool NeedsSynchronize();
  // Lowers the lock-file lock to what the counts need (flushing first when a
  // write lock goes).
  void SyncLockFileLock();
  // A single-file database's container, taken before the table's first read
  // or write level and given back with its last (doc/design/locks.md): a
  // session never holds a table lock while it waits for the container, which
  // another session's transaction holds. Without Wait, false when another
  // session holds the container.
  bool TakeTurn(bool Wait);
  // Gives the container back once no level is left.
  void GiveBackTurn() noexcept;
  // Fair turns: a lock-file lock that no level needs goes at once when the
  // lock file shows another session waiting; a session alone on the table
  // keeps it (the lazy release). Unlocks ask at most once a millisecond;
  // EveryTime asks now (the end of a transaction).
  void GiveWayToWaiters(bool EveryTime);
  uint8_t HeldLock() const noexcept { return heldLock_; }
  int32_t ExclusiveLockCount() const noexcept { return exclusiveLocks_; }
  int32_t RecordLockCount() const noexcept { return recordLockCount_; }
  void EnterTable();
  void LeaveTable();
  bool TryEnterTable();

  // ==== consistency check

  // Checks the memo file (ColumnType 7) or the blob file (11) against the
  // chains the records name: one report row per finding (none without a
  // Report). Sound at once when the table has no such column.
  TNvxBlockFileCheck VerifyBlockFile(TNvxRelation* Report, int16_t ColumnType);
  // One report row: table name, kind, object name, severity, message.
  void WriteVerifyRow(std::string_view TableName, uint8_t Kind, TNvxRelation* Report, std::string_view Message,
                      uint8_t Severity, std::string_view ObjectName);

  // ==== TNvxRelation: what the relation is

  TNvxTable* EngineTable() noexcept override;
  const TNvxTable* EngineTable() const noexcept override;

  // ==== TNvxRelation: definitions, state and files

  int16_t ColumnNumberOf(std::string_view Name) override;
  TNvxResult GetIdDisplayDesc(TNvxIndexFieldList& Desc) override;
  TNvxResult GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) override;
  void GetDirectory(uint8_t Kind, std::string& Dir) override;
  TNvxEncryption* GetEncryption() override;
  TNvxResult UpdateName() override;
  TNvxResult CloseStorage() override;
  ThvFileSystem* GetFileSystem(uint8_t Kind) override;
  bool IsOpen() override;
  bool IsReadOnly() override;
  bool IsExclusive() override;
  void GetFileName(std::string& Name) override;
  void GetName(std::string& Name) override;
  int16_t GetLevel() override;
  int32_t GetRecordSize() override;
  int32_t GetRecordCount() override;
  int32_t GetCapacity() override;
  void GetDatabasePath(std::string& Path) override;
  TNvxResult DoOpen(bool Tolerant) override;
  TNvxResult Flush(bool Force) override;
  void InvalidateBuffers() override;
  // Index files change their state inside the table's section, so that the
  // unlock thread never flushes one that is being closed, opened or filled.
  void EnterFileChange() override { EnterTable(); }
  void LeaveFileChange() noexcept override { LeaveTable(); }
  bool IsQueryResult() override { return false; }

  // ==== TNvxRelation: constraints

  int32_t GetCheckCount() override;
  TNvxCheckDef* GetCheck(int32_t Index) override;
  int32_t GetForeignKeyCount() override;
  TNvxForeignKeyDef* GetForeignKey(int32_t Index) override;

  // ==== TNvxRelation: index slots

  void IndexRemoved(uint8_t Slot) override;
  void StoreIndexList() override;
  TNvxIndexFile* GetIndex(uint8_t Slot) override;
  void AttachIndex(uint8_t Slot, std::string_view Name) override;
  int16_t DetachIndex(uint8_t Slot) override;
  // Raised whenever an index slot gets, loses or moves its index file: a
  // walk that kept an index file (or its tree) of a slot keeps it while the
  // count is the one it read.
  uint64_t IndexSlotsGeneration() const noexcept { return indexSlotsGeneration_; }
  // Whether a read or write level is counted (a walk's lent lock still
  // stands: a close gives every level up at once).
  bool HoldsTableLevel() const noexcept { return readLocks_ > 0 || writeLocks_ > 0; }
  TNvxResult VerifyIndexes(TNvxRelation& Report) override;

  // ==== TNvxRelation: records

  TNvxNumberResult FirstRecord() override;
  TNvxNumberResult NextRecord(int32_t RecordNo) override;
  TNvxNumberResult PriorRecord(int32_t RecordNo) override;
  TNvxNumberResult LastRecord() override;
  TNvxResult ReadRecord(int32_t RecordNo, uint8_t* Record) override;
  TNvxResult ReadRecordHeld(int32_t RecordNo, uint8_t* Record, const TNvxRelationLock& Held) override;
  int32_t ReadRecordRunHeld(int32_t First, int32_t Count, uint8_t* Records, const TNvxRelationLock& Held) override;
  // NvxTableScan.cpp
  const uint8_t* RecordImageHeld(int32_t RecordNo, const TNvxRelationLock& Held) override;
  TNvxResult InitNewRecord(uint8_t* Record) override;
  TNvxNumberResult AppendRecord(uint8_t* Record, const TNvxBlobDataList& BlobData) override;
  TNvxResult ModifyRecord(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                          const TNvxBlobDataList& BlobData) override;
  TNvxResult DeleteRecord(const uint8_t* Record, int32_t RecordNo) override;
  TNvxNumberResult DeleteAll() override;
  // Within a run, a deletion inside a transaction leaves its index changes
  // pending (NvxPendingKeys.h) unless Timing.DeleteRunSortDivisor says
  // otherwise; they are made in each index's order at the run's end (each
  // key looked up from the leaf of the key before),
  // at a bound on their number, and before any index is handed out
  // (GetIndex). A crash meanwhile loses nothing: the transaction's journal
  // is undone, which rebuilds the indexes from the records.
  // A run asks once whether delete rules apply (a table that another
  // refers to), again at ResumeDeleteRun.
  void BeginDeleteRun() override;
  void ResumeDeleteRun() override;
  TNvxResult EndDeleteRun() override;
  // Whether emptying the table walks record by record so that the delete
  // rules of its child tables see every record; such a walk is whole only
  // inside a transaction, which the caller starts.
  bool DeleteRulesApply();
  // Whether a change of a record may concern the rules of child tables.
  bool UpdateRulesApply();
  TNvxResult ComputeColumns(uint8_t* Record, uint8_t KindMask) override;

  // ==== TNvxRelation: auto-numbers

  TNvxResult AssignRecordId(uint8_t* Record) override;
  TNvxResult NoteRecordId(const uint8_t* Record) override;
  void ReleaseRecordId(int32_t Id) override;
  int32_t GetLastRecordId() override;
  TNvxResult GetIdDisplayText(int32_t Id, std::u16string& Text) override;

  // ==== TNvxRelation: memos and blobs

  TNvxNumberResult GetBlobSize(int16_t Column, int32_t FirstBlock) override;
  TNvxNumberResult GetMemoSize(int16_t Column, int32_t FirstBlock) override;
  TNvxResult ReadMemo(int16_t Column, int32_t FirstBlock, std::string& Text, bool SingleLine,
                      int32_t MaxLength) override;
  int32_t GetBlobTag(int16_t Column, int32_t FirstBlock) override;
  TNvxResult ReadBlob(int16_t Column, int32_t FirstBlock, std::string& Data) override;
  TNvxResult ReadBlobWide(int16_t Column, int32_t FirstBlock, std::u16string& Text) override;
  TNvxResult WriteMemo(uint8_t* Record, int16_t Column, std::string_view Text) override;
  TNvxResult WriteBlob(uint8_t* Record, int16_t Column, std::string_view Data) override;
  TNvxResult WriteBlobWide(uint8_t* Record, int16_t Column, std::u16string_view Text) override;

  // ==== TNvxRelation: full text

  int16_t FulltextIndexOf(std::string_view Name) override;
  TNvxResult FulltextSearch(std::string_view IndexName, std::u16string_view SearchText, int16_t Mode,
                            TNvxFulltextResult& Result) override;
  int32_t FulltextIndexCount() const noexcept { return static_cast<int32_t>(fulltextIndexes_.size()); }

  // ---- full-text indexes (NvxTableFulltext.cpp), numbered from 1

  using TNvxFulltextProgress = std::function<void(int32_t Done, int32_t Total)>;
  // The index of a number; nullptr outside the list or for an empty position.
  TNvxFulltextIndex* FulltextIndex(int16_t Number) const;
  // A new, unopened index named Name in the first empty position: its number.
  int16_t AddFulltextIndex(std::string_view Name);
  // Opens the index when it is not open: whether it is open.
  bool FulltextIndexReady(int16_t Number);
  // Opens the file, names its columns and opens its dictionary: 0 or minus
  // the engine error.
  int16_t OpenFulltextIndex(int16_t Number);
  // Creates and fills an index over the columns named in Columns (joined by
  // ","), with the keywords in the table DictionaryName: 0, -32 when it is not
  // ready afterwards, -18 when it could not be made (the error says why).
  int16_t CreateFulltextIndex(std::string_view Name, std::string_view Columns, const TNvxFulltextProgress& Progress,
                              std::string_view DictionaryName);
  // Indexes every record anew; the dictionary keeps its keywords (other
  // indexes may share it). 0 or a negative result.
  int16_t RebuildFulltextIndex(int16_t Number, const TNvxFulltextProgress& Progress);
  void RebuildFulltextIndexes();
  // Closes the index, deletes its file and removes it from the list.
  int16_t DropFulltextIndex(int16_t Number);

  // ==== TNvxRelation: sharing

  int16_t GetSessionCount() override;
  int16_t ReadLockCount() override;
  int16_t WriteLockCount() override;
  bool CheckForChanges() override;
  TNvxResult TryReadLock() override;
  TNvxResult TryWriteLock() override;
  TNvxResult LockExclusive() override;
  TNvxResult ReadLock() override;
  TNvxResult WriteLock() override;
  TNvxResult ReadUnlock() override;
  TNvxResult WriteUnlock() override;
  TNvxResult UnlockExclusive() override;
  TNvxResult LockRecord(int32_t RecordNo, IRelationListener* Requester) override;
  TNvxResult RecordMoved(int32_t From, int32_t To) override;
  TNvxResult UnlockRecord(int32_t RecordNo) override;
  void Synchronize(int16_t IndexCount, int64_t ChangeCounter) override;

private:
  class TEnteredTable;
  struct TStagedValues;

  // ---- opening (NvxTable.cpp)
  TNvxResult OpenStorage(bool Tolerant);
  TNvxResult AttachLockFile();
  void CloseLockFile() noexcept;
  void OpenLongValueFiles(bool Tolerant);
  void CompileCandidateKeys(TNvxNamedDefs& CandidateKeys, std::vector<TNvxIndexFieldList>& Descriptions);
  void SetupSystemIndexes(const TNvxNamedDefs& CandidateKeys, const std::vector<TNvxIndexFieldList>& Descriptions);
  uint8_t AddSystemIndex(std::string_view Name, const TNvxIndexFieldList& Desc);
  void AttachListedIndexes();
  void OpenSystemIndexes(bool Tolerant);
  // Every user and full-text index file must open (a file checked against
  // its header and root page): a user index whose file does not open but
  // whose description can be read is made anew from the records (not in a
  // read-only open); any other raises 95 naming the file. A tolerant open
  // leaves them damaged for the repair that follows.
  void RequireSoundIndexFiles();
  // The system indexes, then (not for a tolerant open) the user indexes,
  // under a read lock of their own.
  void OpenIndexesLocked(bool Tolerant);
  // The argument of error 95 for an index that cannot be made anew: its file
  // and the way out (a tolerant open, then the index dropped and made again;
  // deleting the file alone leaves the index listed).
  static std::u16string IndexDamagedArgument(std::string_view FileName);
  void LoadChecks();
  void ResolveForeignKeys();
  void ClearEmptyLongValueFiles();
  // Closes every file; the object can be opened again.
  void CloseFiles() noexcept;
  // A close's work on the files: an open transaction rolled back, unused
  // indexes dropped by the last session.
  void EndWorkBeforeClose();
  // Drops what the files hold in the cache unwritten.
  void DiscardCachedChanges() noexcept;
  // The extension of a full-text index's file and of its entry in the index list.
  static constexpr std::string_view kFulltextExtension = ".ift";
  std::string FileNameWithExtension(std::string_view Extension) const;
  ThvFileSystem& TableFileSystem() const;

  // ---- locks (NvxTableLocks.cpp)
  // TNvxRelation's, reached through it: where the lock-file read lock is
  // kept already, the record is read without a level and without the table's
  // section (ReadUnderKeptLock), or else the read level is taken, the record
  // read and the level given back in one entry of the section; where it is
  // not, as ReadRecord.
  TNvxResult ReadSingleRecord(int32_t RecordNo, uint8_t* Record) override;
  // An unlock's work for one read level, inside the table's section; true
  // when the lock-file lock then waits for the idle release.
  bool LeaveReadLevel();
  TNvxResult AcquireReadLock(bool Wait);
  TNvxResult AcquireWriteLock(bool Wait);
  TNvxResult AcquireExclusiveLock();
  // A lock-file table lock of kind Wanted while holding kind Held; waits
  // (when Wait) up to the retries, looking for dead holders meanwhile.
  bool RequestLockFileLock(uint8_t Held, uint8_t Wanted, bool Wait);
  TNvxResult LockRefused(int16_t Code);
  void RandomRelease(bool WriteLevel);
  // Whether the lock file shows another session waiting for this table; a
  // failed read is recorded and counts as no.
  bool OthersWaitForLock();
  // The lock-file lock the read and write levels held need.
  uint8_t NeededLock() const noexcept;
  // The lock-file lock holds more than the levels need, for the idle release to give up.
  bool AwaitsIdleRelease() const noexcept;
  void SynchronizeIfNoted(bool Noted);
  uint32_t Now() const;
  // GiveWayToWaiters at Tick, the clock an unlock read already, inside the
  // table's section the unlock entered.
  void GiveWayToWaitersAt(uint32_t Tick, bool EveryTime);
  // Writes a record unlock that UnlockRecord left for the slot's next write
  // (when the last write level goes).
  void WriteRecordUnlock();
  void Pause(uint32_t Milliseconds) const;
  // A pause in a wait for a lock of the lock file: a single-file database's
  // container is given back to the other processes first (the lock file's
  // locks come before the container's between processes, as the container's
  // section comes before them between threads: doc/design/locks.md).
  void PauseForLock(uint32_t Milliseconds);
  bool AbortRequested() const;
  // Whether this unlock is the one in Odds: an injected Timing.Random is
  // asked every time, the session's numbers only once per chance.
  bool Chance(uint32_t Odds);

  // ---- records (NvxTableRecords.cpp)
  // One key of Record for RecordNo into (Insert) or out of the index in Slot.
  TNvxResult ChangeKey(uint8_t Slot, const uint8_t* Record, int32_t RecordNo, bool Insert);
  // ReadRecord's read once a read lock is held.
  TNvxResult ReadLockedRecord(int32_t RecordNo, uint8_t* Record);
  // ReadSingleRecord under the lock-file read lock kept from an earlier level,
  // without the table's section or the container's turn; nullopt where the
  // usual way must serve. Unlock says whether the unlock's work is left.
  std::optional<TNvxResult> ReadUnderKeptLock(int32_t RecordNo, uint8_t* Record, bool& Idle, bool& Unlock);
  struct TSingleReadLevel;
  class TSectionlessRead;
  // The section of the container the table lies in, or nullptr.
  platform::CriticalSection* ContainerLock() const;
  // The keys of Record into or out of the slots before EndSlot; when one
  // cannot follow, those changed before it are changed back.
  TNvxResult ChangeKeys(const uint8_t* Record, int32_t RecordNo, int16_t EndSlot, bool Insert);
  TNvxResult InsertKeys(const uint8_t* Record, int32_t RecordNo);
  TNvxResult RemoveKeys(const uint8_t* Record, int32_t RecordNo);
  // Deletes what it can of the keys of Record for RecordNo from the slots
  // before EndSlot: the first failure.
  TNvxResult DeleteKeys(const uint8_t* Record, int32_t RecordNo, int16_t EndSlot);
  // A unique index's conflict for a record (RecordNo past the last one: an
  // appended record, whose equal key can only lie before its own). With
  // OldRecord (the record as stored), a key of columns alone that stays the
  // same bytes is not looked up: the index holds it for this record already.
  TNvxResult CheckUniqueKeys(const uint8_t* Record, int32_t RecordNo, const uint8_t* OldRecord = nullptr);
  // Whether Record and OldRecord give the same key of Slot's columns alone.
  bool KeyStaysTheSame(uint8_t Slot, const uint8_t* Record, const uint8_t* OldRecord, int32_t RecordNo);
  TNvxNumberResult AppendedKeyConflict(const uint8_t* Record, uint8_t Slot, int32_t RecordNo);
  TNvxResult UpdateKeys(const uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo);
  TNvxResult MoveKeys(const uint8_t* Record, int32_t From, int32_t To);
  // Whether a deletion may leave its index changes pending (see BeginDeleteRun).
  bool KeysMayWait(bool RulesApply) const;
  // Whether the index files outgrow the share of the cache that
  // Timing.DeleteRunSortDivisor names.
  bool IndexesOutgrowCache();
  // The keys of Record for RecordNo, one per open index slot.
  TNvxResult CollectKeys(const uint8_t* Record, int32_t RecordNo,
                         std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& Keys);
  // Makes the pending index changes; a failure rebuilds the indexes from the
  // records and is returned.
  TNvxResult ApplyPendingKeys();
  TNvxResult KeyUpkeepFailed(uint8_t Slot, int16_t Code);
  TNvxResult CheckConstraints(const uint8_t* Record);
  TNvxResult CheckForeignKeys(const uint8_t* Record);
  // Writes the pending values of a record change as new chains into Record
  // (an appended record owns no chain yet); the replaced chains are freed by
  // CommitStagedValues once the record stands, the new ones by
  // DropStagedValues when it does not.
  TNvxResult StageLongValues(uint8_t* Record, const TNvxBlobDataList& Values, bool Append, TStagedValues& Staged);
  // A new record owns no chain it did not write: the values of the chains
  // its buffer names (a record read before and appended again) join Values,
  // so that the append writes copies of them. A chain that cannot be read
  // refuses the append.
  // Handed receives the columns and chains the buffer named, so that an
  // append that fails gives its caller the buffer back as it was.
  // Given are the values the caller hands in (their columns are passed
  // over); the copies go to Added.
  TNvxResult AddHandedLongValues(const uint8_t* Record, const TNvxBlobDataList& Given, TNvxBlobDataList& Added,
                                 std::vector<std::pair<int16_t, int32_t>>& Handed);
  void DropStagedValues(uint8_t* Record, TStagedValues& Staged);
  void CommitStagedValues(TStagedValues& Staged);
  TNvxResult WriteLongValue(uint8_t* Record, int16_t Column, std::string_view Bytes, int16_t Kind);
  // Frees every memo, blob and wide-memo chain of a record (after its delete).
  TNvxResult FreeLongValues(uint8_t* Record, bool PassDamage);
  // The record's current memo, blob and wide-memo values: of the columns
  // listed in Pending (UsePending), or of all; only those a full-text index
  // covers (FulltextOnly).
  TNvxResult CollectBlobData(const uint8_t* Record, bool FulltextOnly, TNvxBlobDataList& List,
                             const TNvxBlobDataList& Pending, bool UsePending);
  TNvxBlockedBinaryFile* LongValueFile(int16_t ColumnType) const;
  static bool IsLongValueType(int16_t ColumnType) noexcept;
  TNvxResult ModifyRecordLocked(uint8_t* NewRecord, const uint8_t* OldRecord, int32_t RecordNo,
                                const TNvxBlobDataList& BlobData);
  // The record lock of a record about to be deleted (Held: taken here).
  TNvxResult HoldRecordForDelete(int32_t RecordNo, bool& Held);
  // The lock file's answer whether another session names RecordNo (a
  // deletion that does not lock it); failures of the file as LockRefused.
  TNvxResult AskRecord(int32_t RecordNo, TNvxRecordLockAnswer& Answer);
  TNvxResult DeleteRecordLocked(int32_t RecordNo);
  // Removes the last record from the data file, its place cleared.
  // LastImage: the last record's bytes when the caller has them, else read here.
  TNvxResult RemoveLastRecord(const uint8_t* LastImage = nullptr);
  TNvxResult DeleteAllRecords();
  TNvxResult ComputeColumnsLocked(uint8_t* Record, uint8_t KindMask);
  // Full-text upkeep over the table's full-text indexes.
  void CollectFulltextTexts(const uint8_t* Record, TNvxBlobDataList& Texts);
  void FulltextAddWords(const uint8_t* Record, const TNvxBlobDataList& Values, int32_t RecordNo);
  void FulltextRemoveWords(const uint8_t* Record, const TNvxBlobDataList& Values, int32_t RecordNo);
  void FulltextSetRecordNo(int32_t RecordNo);
  void FlushFulltextBuffers();
  void FulltextDiscard();
  bool HasFulltextIndexes() const;
  std::string FulltextFileName(std::string_view Name) const;
  int16_t OpenFulltextDictionary(int16_t Number);
  int16_t BindFulltextColumns(int16_t Number);
  void RemoveFulltextPosition(int16_t Number);
  // Levels 1 to 3: the search of a Relation column's word index (the named
  // column, else the first); Mode 1 copies the matches into Result, 6 keeps
  // only Result's records that match.
  TNvxResult WordIndexSearch(std::string_view ColumnName, std::u16string_view SearchText, int16_t Mode,
                             TNvxFulltextResult& Result);
  // Writes every file in the order that keeps the files consistent: journal,
  // memo and blob, indexes, data file last. The journal is always made
  // durable; Deferred leaves the other files' sync to a later durable flush;
  // Spill is Deferred that writes only the cold pages of the indexes.
  TNvxResult FlushFiles(TNvxFlushSync Sync = TNvxFlushSync::Durable);
  // Flush with the files' sync as given.
  TNvxResult FlushAs(TNvxFlushSync Sync);
  TNvxResult ReopenStorages();

  // ---- journal (NvxTableJournal.cpp)
  // The one place that changes the journal state; the move must be allowed,
  // and a journal exists exactly when the state is not None.
  void MoveJournal(TNvxJournalState To) noexcept;
  // Forgets the journal object (its file stays as it is): state None.
  void DropJournal() noexcept;
  // Makes sure a journal takes the next change: 0, or the failure that
  // stops the change.
  TNvxResult PrepareJournal();
  TNvxResult StartRedoLog();
  TNvxResult LogAppend(int32_t RecordNo);
  TNvxResult LogModify(int32_t RecordNo, const uint8_t* OldRecord, const TNvxBlobDataList& Values);
  TNvxResult LogDelete(int32_t RecordNo, const uint8_t* Record, const TNvxBlobDataList& Values);
  TNvxResult JournalFailed(int16_t Result);
  // At a point between two changes: when the cache's modified pages pass
  // their share of the budget, writes this table's to its files, the journal
  // durable first (a transaction's journal stays). doc/formats/redo-log.md,
  // "Spilling".
  TNvxResult SpillIfDue();
  // Starts the batching of the index keys of a transaction at an append
  // (Spilled false: a sixteenth of the budget, up to 4 MB) or enlarges it
  // at a spill (Spilled true: a quarter).
  void BatchIndexKeys(bool Spilled);
  // After a complete flush outside a transaction the journal has nothing left
  // to protect.
  TNvxResult EndJournal();
  TNvxResult ReplayJournal();
  TNvxResult UndoEntry(uint8_t Kind, int32_t RecordNo, const uint8_t* Image, const TNvxBlobDataList& Values);
  std::unique_ptr<TNvxRedoLog> NewJournal();
  bool JournalFileExists();
  // Commit records beside the journal of which no listed journal is left
  // (undone transactions) go.
  void DropFinishedCommitRecords();
  // The lock file's dead-session callback: undoes the dead session's journal
  // under the header lock, which keeps every other session out meanwhile.
  void RecoverForDeadSession();
  // Opens a journal found on disk and undoes it; the caller holds the write lock.
  TNvxResult RecoverJournalFile();
  // Whether the table lies in a container that rolled back a write
  // transaction since the journal began.
  bool ContainerRolledBackSinceJournalStart();
  // Undoes the running transaction as a dead session's: the cached pages and
  // the journal object go, and the journal that the files hold is undone.
  TNvxResult UndoFromStoredJournal();
  // Outside a transaction: a journal that lost entries with a rolled-back
  // container transaction starts afresh (NvxTableJournal.cpp). True when it did.
  bool StartLostJournalAfresh();
  // Undoes a journal by rebuilding the table's state before its first change
  // (NvxTableRecovery.cpp).
  TNvxResult RecoverFromJournal(TNvxRedoLog& Journal);
  // Puts every block of the memo file (ColumnType 7) or blob file (11) that
  // no record names on the free chain.
  TNvxResult RestoreLongValueFile(int16_t ColumnType);
  TNvxResult RebuildAllIndexes();

  // ---- creation (NvxTableCreate.cpp)
  TNvxResult CreateFiles(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys,
                         std::vector<std::string>& Created);
  TNvxResult RenameFiles(const std::vector<std::pair<std::string, std::string>>& Renames, ThvFileSystem& FileSystem,
                         size_t& Done);

  // ---- consistency check (NvxTableCheck.cpp)
  // One index's rows; a failure when the index cannot be checked (keys that
  // wait to go into its tree and cannot: error 90).
  TNvxResult VerifyIndex(uint8_t Slot, TNvxRelation& Report);

  // ---- files
  std::unique_ptr<TNvxDataFile1> dataFile_;
  std::unique_ptr<TNvxMemoFile> memoFile_;
  std::unique_ptr<TNvxBlobFile> blobFile_;
  std::array<std::unique_ptr<TNvxIndexFile>, kIndexSlots> indexes_;
  uint64_t indexSlotsGeneration_ = 0;
  std::vector<std::unique_ptr<TNvxFulltextIndex>> fulltextIndexes_;
  std::unique_ptr<TNvxLockFile> lockFile_;
  std::unique_ptr<TNvxRedoLog> redoLog_;
  TNvxNamedDefs checks_;
  // Check conditions of the file that no registered language runs.
  std::vector<std::u16string> uncheckable_;
  TNvxNamedDefs foreignKeys_;

  // ---- records and the journal
  bool replaying_ = false;
  // Delete runs open (BeginDeleteRun) and the index changes they left pending.
  int32_t deleteRuns_ = 0;
  bool deleteRunSorts_ = false; // the open run leaves its key changes pending
  std::optional<bool> deleteRunRules_; // the open run's answer of DeleteRulesApply
  TNvxPendingKeys pendingKeys_;
  bool collectingKeys_ = false; // the pending changes stay while keys are built
  // A failure of the changes that GetIndex made during a run: the run's end returns it.
  std::optional<TNvxResult> keysFailure_;
  TNvxJournalState journalState_ = TNvxJournalState::None;
  // The journal's last entry is an append: the appends that follow it need
  // no entries of their own (undoing one undoes every record from it on).
  bool appendRunOpen_ = false;
  // Changes not yet flushed.
  bool dirty_ = false;
  bool filesUnsynced_ = false; // a spill wrote the files without sync since the last durable flush
  // The auto-number counter when the transaction's journal began: a rollback
  // gives the numbers back.
  int32_t counterAtJournalStart_ = 0;
  // In a container: its write transaction when the journal began. A rollback
  // of it or a later one lost what the table wrote since (RollbackTransaction).
  uint64_t containerTransactionAtJournalStart_ = 0;
  int32_t flushCount_ = 0;
  TNvxPageSpill spill_;
  // A dead session's journal is undone under the lock file's header lock:
  // lock requests meanwhile are granted without asking the lock file.
  bool recoveringUnderHeader_ = false;

  // ---- locks
  platform::CriticalSection tableLock_{platform::TLockLevel::Table};
  int32_t tableLockDepth_ = 0;
  int32_t readLocks_ = 0;
  int32_t writeLocks_ = 0;
  int32_t exclusiveLocks_ = 0;
  int32_t recordLockCount_ = 0;
  uint8_t heldLock_ = kNoLock;
  bool idleReleaseArmed_ = false;
  uint32_t lastUnlockTick_ = 0;
  uint32_t lastWaiterCheckTick_ = 0;
  TNvxUnlockChance releaseChance_;
  int16_t pendingFlushError_ = 0;
  platform::CriticalSection* turn_ = nullptr; // the container held by TakeTurn
  // A single read without the section and the idle release (TSectionlessRead).
  std::atomic<bool> sectionlessReadRuns_{false};
  std::atomic<bool> idleReleaseRuns_{false};
};

// Whether a Relation column of Relation has FileName as its relation table.
bool NvxHasRelationColumnTo(TNvxRelation& Relation, std::string_view FileName);

} // namespace nvx::engine
