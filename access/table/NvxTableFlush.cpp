// Flushing an engine table's files in an order that keeps them consistent,
// re-opening its storages and reading them anew.

#include "access/table/NvxTable.h"

#include <exception>
#include <optional>

#include "access/table/NvxTableScope.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxJointFlush.h"

namespace nvx::engine {

TNvxResult TNvxTable::FlushFiles(TNvxFlushSync Sync) {
  // The journal first: no page of a change reaches its file before the
  // change's entry is durable. Then the partners, and the data file last, so
  // that no durable record names a chain or a key its partners lack. In a
  // container no flush needs a commit of the journal's own: a deferred one
  // commits nothing (TNvxFlushSync), and a durable one commits the journal's
  // waiting entries with the pages in the joint flush's one commit; either
  // way they reach the disk together, whole or not at all, so the entries
  // need only be written before the pages, not synced.
  // The indexes are written with a delete run's changes made: a commit may
  // come while the run is open. A spill may write them without (the journal
  // rebuilds the indexes after a crash).
  if (Sync != TNvxFlushSync::Spill && !pendingKeys_.Empty())
    if (const TNvxResult made = ApplyPendingKeys(); made.Failed()) return made;
  const bool inContainer = TableFileSystem().AsContainer() != nullptr;
  const bool journalSync = !inContainer;
  // A failure names the file that could not be written.
  const auto failedOn = [this](const std::string& File) { return Fail(NvxErr::ErrorWritingFile, File); };
  if (redoLog_ != nullptr && (journalSync ? redoLog_->Flush() : redoLog_->WritePending()) < 0)
    return failedOn(redoLog_->GetFileName());
  // A durable flush in a container writes the files' pages into one write
  // transaction and commits it once, after the data file; until then the
  // pages stay modified (foundation/NvxJointFlush.h).
  std::optional<TNvxJointFlush> joint;
  if (Sync == TNvxFlushSync::Durable && inContainer)
    joint.emplace(*GetPageManager(), &TableFileSystem());
  // A spill writes only the indexes' cold pages (TNvxFlushSync::Spill, which
  // a rebuild from the records makes safe); every other file's pages are
  // written once and never changed again: all of them go.
  const TNvxFlushSync whole = Sync == TNvxFlushSync::Spill ? TNvxFlushSync::Deferred : Sync;
  for (TNvxBlockedBinaryFile* file : {LongValueFile(ctMemo), LongValueFile(ctBlob)})
    if (file != nullptr && file->Flush(whole) < 0) return failedOn(NvxWideToAnsi(file->Storage().FileName));
  for (auto& fulltext : fulltextIndexes_)
    if (fulltext != nullptr && fulltext->IsOpen() && fulltext->Flush() < 0) return failedOn(FileName);
  for (auto& index : indexes_)
    if (index != nullptr && index->IsOpen() && index->Flush(Sync) < 0)
      return failedOn(NvxWideToAnsi(index->FileName()));
  if (dataFile_->Flush(whole) < 0) return failedOn(FileName);
  if (joint.has_value()) {
    // A transaction's commit ends its journal (EndJournal): in a container
    // that end joins the pages' commit, so that one commit of the container
    // makes the transaction durable, whole or not at all. A commit that fails
    // rolls the journal's end back with the pages, and the journal the
    // container holds undoes the transaction. An end that fails abandons the
    // transaction: whoever commits the container next must not make the
    // pages durable (the journal may be cut already) while the caller is told
    // that the commit failed. The cache keeps the pages modified. A file's
    // flush that fails above returns with the joint flush uncommitted, which
    // abandons the transaction the same way.
    if (redoLog_ != nullptr && journalState_ == TNvxJournalState::Ending && joint->Joined()) {
      const auto hold = TableFileSystem().HoldWriteTransaction();
      if (redoLog_->DiscardInCommit() < 0) {
        joint->Abandon();
        return failedOn(redoLog_->GetFileName());
      }
    }
    try {
      joint->Commit();
    } catch (const std::exception&) {
      // The container's commit: the file the system could not write.
      return failedOn(TableFileSystem().AsContainer()->GetFileName());
    }
  }
  return TNvxResult::Success();
}

TNvxResult TNvxTable::ReopenStorages() {
  bool failed = dataFile_->ReopenShared() < 0;
  for (auto& index : indexes_)
    if (index != nullptr && index->IsOpen()) failed = index->ReopenShared() < 0 || failed;
  for (auto& fulltext : fulltextIndexes_)
    if (fulltext != nullptr && fulltext->IsOpen()) fulltext->ReopenStorage();
  for (TNvxBlockedBinaryFile* file : {LongValueFile(ctMemo), LongValueFile(ctBlob)})
    if (file != nullptr) failed = file->Reopen() < 0 || failed;
  return failed ? TNvxResult::Error(NvxErr::ErrorWritingFile) : TNvxResult::Success();
}

TNvxResult TNvxTable::Flush(bool /*Force*/) { return FlushAs(TNvxFlushSync::Durable); }

TNvxResult TNvxTable::FlushAs(TNvxFlushSync Sync) {
  const TEnteredTable entered(*this);
  if (!IsOpen() || IsReadOnly()) return TNvxResult::Success();
  // What a spill wrote without sync is made durable by the next durable
  // flush, changes since or not.
  if (dirty_ || (Sync == TNvxFlushSync::Durable && filesUnsynced_)) {
    TNvxResult flushed = FlushFiles(Sync);
    // Outside a transaction a journal that lost entries with a rolled-back
    // container transaction starts afresh, and the flush goes again.
    if (flushed.Failed() && StartLostJournalAfresh()) flushed = FlushFiles(Sync);
    if (flushed.Failed()) {
      pendingFlushError_ = NvxErr::ErrorWritingFile;
      return flushed;
    }
    dirty_ = false;
    filesUnsynced_ = Sync == TNvxFlushSync::Deferred;
    if ((OpenFlags() & kNvxOpenWriteThrough) != 0 || ++flushCount_ >= Timing.FlushesPerReopen) {
      (void)ReopenStorages();
      flushCount_ = 0;
    }
  }
  pendingFlushError_ = 0;
  return EndJournal();
}

void TNvxTable::InvalidateBuffers() {
  if (!IsOpen()) return;
  const TEnteredTable entered(*this);
  // What this session changed reaches the files in order before anything is read anew.
  if (dirty_ && Flush(false).Failed()) return;
  (void)dataFile_->Refresh();
  for (TNvxBlockedBinaryFile* file : {LongValueFile(ctMemo), LongValueFile(ctBlob)})
    if (file != nullptr) (void)file->Refresh();
  for (auto& index : indexes_)
    if (index != nullptr && index->IsOpen()) (void)index->Refresh();
  for (auto& fulltext : fulltextIndexes_)
    if (fulltext != nullptr && fulltext->IsOpen()) fulltext->DiscardChanges();
}

} // namespace nvx::engine
