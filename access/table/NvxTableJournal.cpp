// The engine table's journal: every change is journaled before any of its
// pages can reach the disk, and the journal goes when the change is durable
// (at the flush that ends the write lock, or at the commit of a transaction).
// A rollback undoes a transaction's changes from it; a journal left by a
// session that died is undone by the next session that finds it.
//
// Entries: an append of record n stands for the appends that follow it
// without an entry of their own (undoing it removes every record from n on);
// a deletion that moves the last record into the gap journals the last
// record's image first (as a change of that record), so that the journal
// holds every record image the files can lose.

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

#include "access/table/NvxTable.h"
#include "access/table/NvxTableScope.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"
#include "platform/File.h"
#include "platform/Invariant.h"
#include "platform/PathResolve.h"
#include "storage/NvxCommitRecord.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

// An index's insertion batch may hold this part of the cache budget.
constexpr int64_t kIndexBatchShare = 4;
// Before the transaction's first spill the batches hold at most this part
// of the budget, and at most 4 MB, between them: they are there for the
// processor's caches (a key lands in the leaf its predecessor touched), not
// for the disk, and a small budget keeps its room for a transaction's pages.
constexpr int64_t kIndexBatchShareBeforeSpill = 16;
constexpr int64_t kIndexBatchBeforeSpill = int64_t{4} << 20;

// Sets a flag for one scope.
class TFlagScope {
public:
  explicit TFlagScope(bool& Flag) : flag_(Flag), saved_(Flag) { flag_ = true; }
  ~TFlagScope() { flag_ = saved_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

private:
  bool& flag_;
  bool saved_;
};

} // namespace

std::unique_ptr<TNvxRedoLog> TNvxTable::NewJournal() {
  auto journal = std::make_unique<TNvxRedoLog>(TableFileSystem(), GetRecordSize(), IsRelationTable, RedoLogBaseName(),
                                               GetEncryption());
  // The journal syncs as the table's files do: with syncing off, not at all.
  journal->SetSyncOnFlush(GetPageManager()->SyncOnFlush());
  return journal;
}

bool TNvxTable::JournalFileExists() {
  if (!IsOpen()) return false;
  return TableFileSystem().FileExists(NewJournal()->GetFileName());
}

// ---------------------------------------------------------------------------
// The journal's state

void TNvxTable::MoveJournal(TNvxJournalState To) noexcept {
  NVX_INVARIANT(CanMove(journalState_, To));
  journalState_ = To;
  NVX_INVARIANT((To == TNvxJournalState::None) == (redoLog_ == nullptr));
}

void TNvxTable::DropJournal() noexcept {
  redoLog_.reset();
  if (journalState_ != TNvxJournalState::None) MoveJournal(TNvxJournalState::None);
  appendRunOpen_ = false;
}

// ---------------------------------------------------------------------------
// Writing the journal

TNvxResult TNvxTable::PrepareJournal() {
  if (replaying_ || IsTemporary) return TNvxResult::Success();
  if ((journalState_ == TNvxJournalState::Changes || journalState_ == TNvxJournalState::Ending) &&
      Services().TransactionRuns()) {
    // Changes of before the transaction are no part of it: they are made
    // durable first, so that a rollback cannot undo them.
    if (const TNvxResult flushed = Flush(false); flushed.Failed()) return flushed;
  }
  // Every page modified so far belongs to a change whose entry the journal
  // holds: a point where the pages may be spilled.
  if (const TNvxResult spilled = SpillIfDue(); spilled.Failed()) return spilled;
  // A spill outside a transaction ends the journal: the next change starts one.
  return redoLog_ != nullptr ? TNvxResult::Success() : StartRedoLog();
}

void TNvxTable::BatchIndexKeys(bool Spilled) {
  // The indexes that check no key at insertion (neither unique nor primary;
  // full-text indexes have their own buffer) hold their new keys back and
  // take them in their order (TNvxIndexFile::StartBatch): a key that lands at
  // a random place of a large index would touch a leaf of its own, in memory
  // and, past the budget, on disk; in order a leaf takes its keys at once.
  // The batches share one part of the budget, whatever the number of
  // indexes; a spill enlarges the batches begun before it to that part. The
  // commit's flush ends the batching.
  const auto batches = [](const std::unique_ptr<TNvxIndexFile>& Index) {
    return Index != nullptr && Index->IsOpen() && !Index->IsReadOnly() && !Index->IsUnique();
  };
  const auto count = std::count_if(indexes_.begin(), indexes_.end(), batches);
  if (count == 0) return;
  if (!Spilled && std::all_of(indexes_.begin(), indexes_.end(), [&](const std::unique_ptr<TNvxIndexFile>& Index) {
        return !batches(Index) || Index->IsBatching();
      }))
    return;
  const TNvxPageManager& cache = *dataFile_->Storage().Manager();
  // Before a spill only a budget whose share holds a whole batch batches: a
  // smaller batch sorts more often than its order saves (an insert of 100k
  // rows with 4 MB was slower with it).
  if (!Spilled && cache.CacheLimit() / kIndexBatchShareBeforeSpill < kIndexBatchBeforeSpill) return;
  const int64_t share = Spilled ? cache.CacheLimit() / kIndexBatchShare : kIndexBatchBeforeSpill;
  const auto batchBytes = static_cast<size_t>(share / count);
  for (auto& index : indexes_)
    if (batches(index) && (Spilled || !index->IsBatching())) index->StartBatch(batchBytes);
}

TNvxResult TNvxTable::SpillIfDue() {
  if (!dirty_ || IsTemporary || !IsOpen() || IsReadOnly()) return TNvxResult::Success();
  const TNvxPageManager& cache = *dataFile_->Storage().Manager();
  if (!spill_.Due(cache)) return TNvxResult::Success();
  // The flush makes the journal durable before it writes a page; in the
  // Transaction state it keeps the journal, so a rollback or the next opener
  // still undoes every spilled change. There the files need no sync of their
  // own: until the commit's flush makes them durable, the journal holds what
  // they held before, and an opener after a power loss rebuilds them from it
  // (NvxTableRecovery.cpp).
  // In a transaction the spill writes the pages written once (memo, blob and
  // data pages) and of the indexes only those not among the cache's recently
  // used pages (TNvxFlushSync::Spill): these would be changed and written
  // again soon. An index file may then hold any mix of old and new pages,
  // which recovery rebuilds in any case; the rest of it reaches the file at
  // the commit, or at a later spill.
  // The spill of a transaction flushes the files alone, not as FlushAs does:
  // the table stays dirty (its hot index pages and batched keys wait), the
  // journal stays, and neither the write-through reopen nor FlushesPerReopen
  // counts it: a reopen (ReopenShared) would write the pages and the keys the
  // spill leaves waiting, and no other session reads the table before the
  // commit, whose flush reopens as any flush does.
  const bool inTransaction = journalState_ == TNvxJournalState::Transaction;
  TNvxResult flushed;
  if (!inTransaction) flushed = FlushAs(TNvxFlushSync::Durable);
  else if (FlushFiles(TNvxFlushSync::Spill).Failed()) flushed = TNvxResult::Error(NvxErr::ErrorWritingFile);
  else filesUnsynced_ = true;
  if (flushed.Failed()) {
    // The change that asked fails with it; a rollback may still take its lock.
    pendingFlushError_ = 0;
    return Fail(flushed.ErrorNumber(), FileName);
  }
  spill_.Spilled(cache);
  // A transaction past the budget: a key that lands at a random place of a
  // large index would read and write a leaf of its own; the batches grow to
  // their share of the budget, a leaf read and written once per batch.
  if (inTransaction) BatchIndexKeys(true);
  return TNvxResult::Success();
}

TNvxResult TNvxTable::StartRedoLog() {
  // A journal on disk that is not this table's own is a dead session's: it
  // is undone before a new one may take its place.
  if (JournalFileExists()) {
    (void)RecoverJournalFile();
    if (JournalFileExists()) return Fail(NvxErr::ErrorWritingFile, NewJournal()->GetFileName());
  }
  auto journal = NewJournal();
  {
    // In a container the new journal needs no commit of its own: it reaches
    // the disk with the first commit that carries a page it protects, whole
    // or not at all with it (a crash before leaves neither).
    // The table's file system holds its write transaction meanwhile (a
    // container's write lock), so that the file's close leaves it in the open
    // transaction instead of committing the container as an idle one. Not
    // held, the creation commits as a file's creation does.
    const auto hold = TableFileSystem().HoldWriteTransaction();
    if (journal->CreateFile() < 0) {
      // A start that did not reach the file protects nothing: the file goes,
      // so that no reader takes it for a writer's (a full disk leaves it empty).
      const std::string name = journal->GetFileName();
      journal.reset();
      (void)TableFileSystem().DeleteFile(name);
      return Fail(NvxErr::ErrorWritingFile, name);
    }
  }
  redoLog_ = std::move(journal);
  if (ThvCompoundFileIntf* container = TableFileSystem().AsContainer())
    containerTransactionAtJournalStart_ = container->GetTransactionNo();
  MoveJournal(Services().TransactionRuns() ? TNvxJournalState::Transaction : TNvxJournalState::Changes);
  counterAtJournalStart_ = GetLastRecordId();
  appendRunOpen_ = false;
  return TNvxResult::Success();
}

bool TNvxTable::StartLostJournalAfresh() {
  if (journalState_ != TNvxJournalState::Changes || redoLog_ == nullptr || !redoLog_->LostWrites()) return false;
  // Outside a transaction no page of the journal's changes is in the
  // container: they reach it only with the durable flush whose one commit
  // ends the journal (a flush whose commit fails, or that is abandoned,
  // leaves them modified in the cache). The container holds the files as
  // before the first change, the cache holds every change, and the flush's
  // commit makes them durable whole or not at all: the journal has nothing to
  // undo, and a crash before that commit finds the one of the last commit,
  // whose undo rewrites what the files hold.
  const auto hold = TableFileSystem().HoldWriteTransaction();
  if (redoLog_->StartAfresh() < 0) return false;
  appendRunOpen_ = false;
  return true;
}

TNvxResult TNvxTable::JournalFailed(int16_t /*Result*/) {
  // A change whose entry could not be written could not be undone: it fails.
  return Fail(NvxErr::ErrorWritingFile, redoLog_ != nullptr ? redoLog_->GetFileName() : FileName);
}

TNvxResult TNvxTable::LogAppend(int32_t RecordNo) {
  if (const TNvxResult prepared = PrepareJournal(); prepared.Failed()) return prepared;
  // A transaction batches its index keys from its first append on (its
  // deletions and changes take none of the budget for it).
  if (journalState_ == TNvxJournalState::Transaction && !replaying_) BatchIndexKeys(false);
  if (redoLog_ == nullptr || replaying_ || appendRunOpen_) return TNvxResult::Success();
  if (const int16_t logged = redoLog_->LogAppend(RecordNo); logged < 0) return JournalFailed(logged);
  appendRunOpen_ = true;
  return TNvxResult::Success();
}

TNvxResult TNvxTable::LogModify(int32_t RecordNo, const uint8_t* OldRecord, const TNvxBlobDataList& Values) {
  if (const TNvxResult prepared = PrepareJournal(); prepared.Failed()) return prepared;
  if (redoLog_ == nullptr || replaying_) return TNvxResult::Success();
  if (const int16_t logged = redoLog_->LogModify(RecordNo, OldRecord, Values); logged < 0) return JournalFailed(logged);
  appendRunOpen_ = false;
  return TNvxResult::Success();
}

TNvxResult TNvxTable::LogDelete(int32_t RecordNo, const uint8_t* Record, const TNvxBlobDataList& Values) {
  if (const TNvxResult prepared = PrepareJournal(); prepared.Failed()) return prepared;
  if (redoLog_ == nullptr || replaying_) return TNvxResult::Success();
  if (const int16_t logged = redoLog_->LogDelete(RecordNo, Record, Values); logged < 0) return JournalFailed(logged);
  appendRunOpen_ = false;
  return TNvxResult::Success();
}

TNvxResult TNvxTable::EndJournal() {
  if ((journalState_ != TNvxJournalState::Changes && journalState_ != TNvxJournalState::Ending) || dirty_)
    return TNvxResult::Success();
  const int16_t discarded = redoLog_->Discard();
  DropJournal();
  if (discarded < 0) return Fail(NvxErr::ErrorWritingFile, FileName);
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Transactions

TNvxResult TNvxTable::CommitTransaction() {
  const TEnteredTable entered(*this);
  const bool ownJournal = journalState_ == TNvxJournalState::Transaction;
  // A delete run's waiting index changes are made while the journal covers
  // them: a spill on their way keeps it (in the Ending state a spill would
  // end it with some indexes still unchanged). A failure rolls back.
  if (!pendingKeys_.Empty())
    if (const TNvxResult made = ApplyPendingKeys(); made.Failed()) {
      if (ownJournal) (void)RollbackTransaction();
      return made;
    }
  if (ownJournal) MoveJournal(TNvxJournalState::Ending);
  // Durable first; then the journal goes (Flush ends it).
  const TNvxResult flushed = Flush(false);
  if (flushed.Ok() || !ownJournal) return flushed;
  // What could not be made durable is undone from the journal: the table
  // keeps none of the transaction, and the journal goes with the undo. The
  // error names the file that failed, whatever the undo records.
  const std::string failedFile = Services().ErrorArg().empty() ? FileName : Services().ErrorArg();
  pendingFlushError_ = 0;
  if (journalState_ == TNvxJournalState::Ending) {
    MoveJournal(TNvxJournalState::Transaction);
    (void)RollbackTransaction();
  }
  return Fail(flushed.ErrorNumber(), failedFile);
}

TNvxResult TNvxTable::RollbackTransaction() {
  const TEnteredTable entered(*this);
  if (journalState_ != TNvxJournalState::Transaction) return TNvxResult::Success();
  // A flush of the transaction that failed was told to its caller; its
  // report waiting for the next write lock must not refuse the undo of it.
  pendingFlushError_ = 0;
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return lock.Result();
  // A container that rolled back its write transaction took with it what the
  // table wrote there since the journal began: journal entries the journal
  // counts as written, pages a spill wrote that the cache holds as clean. The
  // cache and the journal object no longer match the files; the container
  // holds its last commit, whose journal covers every page in it.
  if (ContainerRolledBackSinceJournalStart()) return UndoFromStoredJournal();
  TNvxResult result;
  {
    const TFlagScope replaying(replaying_);
    result = ReplayJournal();
  }
  if (result.Ok()) {
    // No other session could take a number meanwhile (the write lock stayed).
    if (HasRecordIdColumn() && GetLastRecordId() != counterAtJournalStart_)
      result = TNvxResult::FromRaw(dataFile_->SetLastId(counterAtJournalStart_));
  }
  if (result.Ok()) {
    MoveJournal(TNvxJournalState::Ending);
    result = Flush(false);
    if (result.Ok()) return result;
  }
  // The journal stays on disk: the cached changes are dropped and what
  // reached the files is undone from it as from a dead session's journal.
  const TNvxResult failure = result;
  (void)UndoFromStoredJournal();
  return Fail(failure.ErrorNumber(), FileName);
}

bool TNvxTable::ContainerRolledBackSinceJournalStart() {
  ThvCompoundFileIntf* container = TableFileSystem().AsContainer();
  try {
    return container != nullptr && container->RolledBackSince(containerTransactionAtJournalStart_);
  } catch (const std::exception&) {
    return true; // the container cannot tell: nothing cached is trusted
  }
}

TNvxResult TNvxTable::UndoFromStoredJournal() {
  DiscardCachedChanges();
  DropJournal();
  // Clean pages too: a spill's pages may be gone with a rolled-back container
  // transaction. The first durable flush of a storage that wrote in it fails
  // once (the container tells the loss), and the storage's refresh with it: a
  // second pass reads every file anew.
  for (int32_t pass = 0; pass < 2; ++pass) InvalidateBuffers();
  if (const TNvxResult recovered = RecoverJournalFile(); recovered.Failed()) return recovered;
  if (JournalFileExists()) return Fail(NvxErr::ErrorWritingFile, NewJournal()->GetFileName());
  return TNvxResult::Success();
}

TNvxResult TNvxTable::ReplayJournal() {
  for (;;) {
    const int16_t read = redoLog_->ReadPrevious();
    if (read == kNvxRedoAtStart) return TNvxResult::Success();
    if (read < 0) return Fail(NvxErr::ErrorReadingFile, redoLog_->GetFileName());
    const TNvxResult undone = UndoEntry(redoLog_->GetKind(), redoLog_->GetNumber(), redoLog_->GetRecordBuffer(),
                                        redoLog_->GetBlobDataList());
    if (undone.Failed()) return undone;
    // The undo spills as the changes did: the journal stays until its end.
    if (const TNvxResult spilled = SpillIfDue(); spilled.Failed()) return spilled;
  }
}

TNvxResult TNvxTable::UndoEntry(uint8_t Kind, int32_t RecordNo, const uint8_t* Image, const TNvxBlobDataList& Values) {
  const auto size = static_cast<size_t>(GetRecordSize());
  std::vector<uint8_t> current(size), image(Image, Image + size);
  switch (Kind) {
    case kNvxRedoAppend:
      // Every record from RecordNo on was appended since.
      while (GetRecordCount() >= RecordNo && RecordNo >= 1) {
        if (const TNvxResult deleted = DeleteRecordLocked(GetRecordCount()); deleted.Failed()) return deleted;
        if (const TNvxResult spilled = SpillIfDue(); spilled.Failed()) return spilled;
      }
      return TNvxResult::Success();
    case kNvxRedoModify: {
      if (const TNvxResult read = ReadRecord(RecordNo, current.data()); read.Failed()) return read;
      for (int16_t column = 1; column <= ColumnCount(); ++column)
        if (IsLongValueType(GetColumnType(column))) SetBlockRef(image.data(), column, GetBlockRef(current.data(), column));
      return ModifyRecordLocked(image.data(), current.data(), RecordNo, Values);
    }
    case kNvxRedoDelete: {
      for (int16_t column = 1; column <= ColumnCount(); ++column)
        if (IsLongValueType(GetColumnType(column))) SetBlockRef(image.data(), column, 0);
      if (GetRecordCount() < RecordNo) return AppendRecord(image.data(), Values).Status();
      // The record that moved into the gap goes back to the end.
      if (const TNvxResult read = ReadRecord(RecordNo, current.data()); read.Failed()) return read;
      if (const TNvxResult modified = ModifyRecordLocked(image.data(), current.data(), RecordNo, Values);
          modified.Failed())
        return modified;
      return AppendRecord(current.data(), {}).Status();
    }
    default:
      return Fail(NvxErr::ErrorReadingFile, redoLog_ != nullptr ? redoLog_->GetFileName() : FileName);
  }
}

// ---------------------------------------------------------------------------
// A dead session's journal

bool TNvxTable::RecoverDeadTransaction() {
  if (!IsOpen() || redoLog_ != nullptr || IsReadOnly()) return false;
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  if (!lock.Held()) return false;
  (void)RecoverJournalFile();
  // Asked before the lock goes: a journal that another writer starts
  // afterwards is alive.
  return JournalFileExists();
}

void TNvxTable::RecoverForDeadSession() {
  if (!IsOpen() || redoLog_ != nullptr || IsReadOnly() || lockFile_ == nullptr) return;
  // The scan that found the dead session holds the header lock, so no other
  // session takes or gives up a lock meanwhile. The journal is undone now
  // only when no other session holds a table lock (a dead writer held the
  // only one); otherwise the next writer or opener undoes it.
  const int16_t state = lockFile_->GetHeader().LockState;
  if (!(state == 0 || (state == 1 && heldLock_ == kReadLock))) return;
  const TEnteredTable entered(*this);
  const TFlagScope underHeader(recoveringUnderHeader_);
  (void)RecoverJournalFile();
}

TNvxResult TNvxTable::RecoverJournalFile() {
  if (!JournalFileExists()) return TNvxResult::Success();
  auto journal = NewJournal();
  const int16_t opened = journal->OpenFile();
  if (opened == kNvxRedoNoHeader) {
    // A journal whose start never reached the disk was never flushed, so no
    // page of its changes reached the files (they are written only after
    // the journal's flush): nothing to undo. No living session writes it:
    // the journal is held, and this session holds the write lock.
    const std::string name = journal->GetFileName();
    journal.reset();
    TableFileSystem().DeleteFile(name);
    DropFinishedCommitRecords();
    return TNvxResult::Success();
  }
  // Held by its living writer, or unreadable: it stays, and the table with it.
  if (opened < 0) return TNvxResult::Success();
  // What the dead session flushed is read anew.
  (void)dataFile_->Refresh();
  for (TNvxBlockedBinaryFile* file : {LongValueFile(ctMemo), LongValueFile(ctBlob)})
    if (file != nullptr) (void)file->Refresh();

  // A transaction over several tables committed when its record is gone.
  if (!journal->CommitRecordName().empty()) {
    TNvxCommitRecord record(TableFileSystem(), JournalFolder(), journal->CommitRecordId());
    if (journal->CommitRecordName() != TNvxCommitRecord::FileNameOf(journal->CommitRecordId()))
      return Fail(NvxErr::ErrorReadingFile, journal->GetFileName());
    if (!record.Exists()) {
      if (journal->Discard() < 0) return Fail(NvxErr::ErrorWritingFile, journal->GetFileName());
      NotifyChanged();
      return TNvxResult::Success();
    }
  }
  TNvxResult result;
  {
    const TFlagScope replaying(replaying_);
    result = RecoverFromJournal(*journal);
  }
  if (result.Failed()) return result;
  if (journal->Discard() < 0) return Fail(NvxErr::ErrorWritingFile, journal->GetFileName());
  DropFinishedCommitRecords();
  NotifyChanged();
  return TNvxResult::Success();
}

void TNvxTable::DropFinishedCommitRecords() {
  // After an undo: the record of an undone transaction goes once none of the
  // journals it lists is left (the record of a session that died before its
  // journals named it, too). A record being written, or one that cannot be
  // read whole, stays: a commit under way lists journals that exist.
  ThvFileSystem& fs = TableFileSystem();
  const std::string folder = JournalFolder();
  std::vector<uint64_t> ids;
  ThvFindFileRec found;
  try {
    for (bool more = fs.FindFirst(folder + "*" + std::string(kNvxCommitRecordExtension), 0, found); more;
         more = fs.FindNext(found))
      if (const uint64_t id = std::strtoull(found.Name.c_str(), nullptr, 16); id != 0 &&
          found.Name == TNvxCommitRecord::FileNameOf(id))
        ids.push_back(id);
  } catch (const std::exception&) {
    // The folder cannot be searched now: the records wait for another undo.
  }
  fs.FindClose(found);
  for (const uint64_t id : ids) {
    TNvxCommitRecord record(fs, folder, id);
    std::vector<std::string> journals;
    if (!record.ReadJournalNames(journals)) continue;
    bool left = false;
    for (const std::string& name : journals) left = left || fs.FileExists(folder + name);
    if (!left) (void)record.Remove(GetPageManager()->SyncOnFlush());
  }
}

std::string TNvxTable::JournalFolder() { return std::string(platform::ExtractFilePath(JournalName())); }

// ---------------------------------------------------------------------------
// A transaction over several tables

TNvxResult TNvxTable::BindCommitRecord(const TNvxCommitRecord& Record) {
  const TEnteredTable entered(*this);
  if (journalState_ != TNvxJournalState::Transaction || redoLog_ == nullptr) return TNvxResult::Success();
  if (redoLog_->LogCommitRecord(Record.Id(), TNvxCommitRecord::FileNameOf(Record.Id())) < 0 ||
      redoLog_->Flush() < 0)
    return Fail(NvxErr::ErrorWritingFile, redoLog_->GetFileName());
  return TNvxResult::Success();
}

TNvxResult TNvxTable::FlushTransaction() {
  const TEnteredTable entered(*this);
  // In the Transaction state a flush keeps the journal.
  if (journalState_ != TNvxJournalState::Transaction) return TNvxResult::Success();
  const TNvxResult flushed = Flush(false);
  // The caller undoes the transaction: its rollback's write lock must not be
  // refused for this failure.
  if (flushed.Failed()) pendingFlushError_ = 0;
  return flushed;
}

} // namespace nvx::engine
