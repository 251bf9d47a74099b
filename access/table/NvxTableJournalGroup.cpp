// Commit of a transaction over several tables: the record is made durable,
// every journal names it, the tables' files are flushed, the record goes (the
// commit), the journals go. The crash points are listed in
// doc/formats/commit-record.md.

#include "access/table/NvxTableJournalGroup.h"

#include <string>

#include "access/table/NvxTable.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "platform/PathResolve.h"
#include "storage/NvxCommitRecord.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

// The tables of the transaction that commit as one: those with a running
// transaction's journal beside the first one's.
std::vector<TNvxTable*> CommitGroup(const std::vector<TNvxTable*>& Tables) {
  std::vector<TNvxTable*> group;
  for (TNvxTable* table : Tables) {
    if (table->JournalState() != TNvxJournalState::Transaction) continue;
    if (!group.empty() && (&table->JournalFileSystem() != &group.front()->JournalFileSystem() ||
                           table->JournalFolder() != group.front()->JournalFolder()))
      continue;
    group.push_back(table);
  }
  return group;
}

// Whether a record whose removal failed is still there; when that cannot be
// told, it counts as there (the transaction is then undone).
bool StillThere(TNvxCommitRecord& Record) {
  try {
    return Record.Exists();
  } catch (const std::exception&) {
    return true;
  }
}

bool Contains(const std::vector<TNvxTable*>& Tables, const TNvxTable* Table) {
  for (const TNvxTable* t : Tables)
    if (t == Table) return true;
  return false;
}

// Undoes the group's transaction after a failure before the commit point;
// the record goes once no journal of the group is left on disk (a journal
// that stays is undone by the next opener, which removes the record then).
void UndoGroup(const std::vector<TNvxTable*>& Group, TNvxCommitRecord& Record, bool Sync,
               const std::function<void(TNvxResult)>& Note) {
  for (TNvxTable* table : Group) Note(table->RollbackTransaction());
  try {
    for (TNvxTable* table : Group)
      if (table->JournalFileSystem().FileExists(table->JournalName())) return;
  } catch (const std::exception&) {
    return;
  }
  (void)Record.Remove(Sync);
}

} // namespace

void NvxCommitTables(const std::vector<TNvxTable*>& Tables, const std::function<void(TNvxResult)>& Note) {
  const std::vector<TNvxTable*> group = CommitGroup(Tables);
  if (group.size() >= 2) {
    TNvxTable& first = *group.front();
    const bool sync = GetPageManager()->SyncOnFlush();
    TNvxCommitRecord record(first.JournalFileSystem(), first.JournalFolder(), TNvxCommitRecord::NewId());
    std::vector<std::string> journals;
    for (TNvxTable* table : group) journals.emplace_back(platform::ExtractFileName(table->JournalName()));
    if (record.Create(journals, sync) < 0) {
      Note(first.Services().Fail(NvxErr::ErrorWritingFile, record.FileName()));
      for (TNvxTable* table : group) Note(table->RollbackTransaction());
      return;
    }
    // Every journal names the record, then every file is durable: only
    // then may the record go.
    TNvxResult prepared = TNvxResult::Success();
    for (TNvxTable* table : group)
      if (prepared.Ok()) prepared = table->BindCommitRecord(record);
    for (TNvxTable* table : group)
      if (prepared.Ok()) prepared = table->FlushTransaction();
    const bool removed = prepared.Ok() && record.Remove(sync) == 0;
    if (prepared.Ok() && !removed && StillThere(record))
      prepared = first.Services().Fail(NvxErr::ErrorWritingFile, record.FileName());
    if (prepared.Failed()) {
      Note(prepared);
      UndoGroup(group, record, sync, Note);
      return;
    }
    // Committed. A journal that cannot be discarded now is dropped by the
    // next opener (its record is gone): that is no failure of the commit.
    for (TNvxTable* table : group) (void)table->CommitTransaction();
    // The record is gone but its folder was not synced: the commit stands,
    // its durability is not sure.
    if (!removed) Note(first.Services().Fail(NvxErr::ErrorWritingFile, record.FileName()));
  } else {
    for (TNvxTable* table : group) Note(table->CommitTransaction());
  }
  for (TNvxTable* table : Tables)
    if (!Contains(group, table)) Note(table->CommitTransaction());
}

void NvxEndTransaction(const std::vector<TNvxTable*>& Tables, bool Commit,
                       const std::function<void(TNvxResult)>& Note) {
  if (Commit) {
    NvxCommitTables(Tables, Note);
  } else {
    for (TNvxTable* table : Tables) Note(table->RollbackTransaction());
  }
  for (TNvxTable* table : Tables)
    if (table->WriteLockCount() > 0) Note(table->WriteUnlock());
  for (TNvxTable* table : Tables) table->GiveWayToWaiters(true);
}

} // namespace nvx::engine
