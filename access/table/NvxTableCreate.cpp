// Writing the files of a new table, creating, removing, rebuilding and
// renaming indexes, and renaming a table with all its files. A creation or a
// renaming that fails leaves no part of its work behind.

#include <algorithm>

#include "access/fulltext/NvxFTIndex.h"
#include "access/table/NvxTable.h"
#include "access/table/NvxTableScope.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvFileSystem.h"
#include "platform/PathResolve.h"
#include "storage/NvxCoder.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

// CreateFiles lists this file only if it exists once the data file is made. FileRenames lists it
// without a test, since RenameFiles passes over files that are absent.
constexpr std::string_view kCompanionExtension = ".cin";

// Drops both directory and extension, so a path in a new name cannot move a table: FileRenames and
// RenameTable put the old directory and extension back around the result.
std::string BaseNameOf(std::string_view Name) {
  std::string dir, base, extension;
  NvxSplitPathShort(Name, dir, base, extension);
  return base;
}

} // namespace

// ---------------------------------------------------------------------------
// A new table

void TNvxTable::PrepareCreate(int16_t Level) {
  // Has to come before the level is set, which goes through dataFile_. CreateFiles later copies
  // that level into the memo and blob files.
  CreateFileObjects(TableFileSystem());
  dataFile_->SetLevel(Level);
}

void TNvxTable::SetIdDisplayDesc(const TNvxIndexFieldList& Desc) { dataFile_->SetIdDisplayDesc(Desc); }

// Leaves the table closed on success and failure alike, so a caller has to open it before use. The
// result is the first error met; the steps after it are cleaning up.
TNvxResult TNvxTable::CreateStorage(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys) {
  SetFlags(kNvxOpenRights | kNvxOpenExclusive);
  std::vector<std::string> created;
  TNvxResult result = CreateFiles(CandidateKeys, ForeignKeys, created);
  if (result.Ok()) {
    SyncLockFileLock();
    // FlushFiles is called directly, not through FlushAs, so nothing here tests dirty_ or ends a
    // journal. The flag drops even when the flush fails, because the cached changes are then
    // discarded.
    dirty_ = true;
    result = FlushFiles();
    dirty_ = false;
  }
  // Comes before the files close, so that closing them has no changes left to write into files
  // about to be deleted.
  if (result.Failed()) DiscardCachedChanges();
  heldLock_ = kNoLock;
  readLocks_ = writeLocks_ = 0;
  GiveBackTurn();
  if (memoFile_ != nullptr) (void)memoFile_->Close();
  if (blobFile_ != nullptr) (void)blobFile_->Close();
  CloseIndexes();
  // A data file that cannot close fails the creation too, which makes the deletion below run
  // although all the steps before it succeeded. An earlier error is kept rather than replaced.
  if (dataFile_->IsOpen() && dataFile_->Close() < 0 && result.Ok())
    result = TNvxResult::Error(NvxErr::ErrorWritingFile);
  Columns.Clear();
  if (result.Failed()) {
    // No half-made table: every file this creation made goes again.
    ThvFileSystem& fs = TableFileSystem();
    // Newest first, so the data file goes last. An index path enters the list only after its
    // CreateFile succeeded, so a file that was already there and stopped the creation is not
    // deleted.
    for (auto it = created.rbegin(); it != created.rend(); ++it) fs.DeleteFile(*it);
  }
  return result;
}

// The data file is made first, as the long-value files take their level and encryption from it.
// Created grows with each file made, so on an early return the caller knows exactly what to take
// back.
TNvxResult TNvxTable::CreateFiles(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys,
                                  std::vector<std::string>& Created) {
  if (const int16_t made = dataFile_->CreateFile(CandidateKeys, ForeignKeys); made < 0)
    return TNvxResult::FromRaw(made);
  Created.push_back(FileName);
  if (TableFileSystem().FileExists(FileNameWithExtension(kCompanionExtension)))
    Created.push_back(FileNameWithExtension(kCompanionExtension));
  (void)TNvxRelation::UpdateName();
  // Level and encryption are set before the file is written. CreateFile reports failure as a
  // negative code while Fail takes the positive number, hence the change of sign: -18 is recorded
  // as 18.
  const auto createLongValueFile = [&](TNvxBlockedBinaryFile& File, std::string_view Extension) {
    File.SetLevel(dataFile_->Level());
    File.SetEncryption(dataFile_->Encryption());
    const int16_t made = File.CreateFile();
    if (made < 0) return Fail(static_cast<int16_t>(-made), TableName());
    Created.push_back(FileNameWithExtension(Extension));
    return TNvxResult::Success();
  };
  if (HasMemoColumns())
    if (const TNvxResult made = createLongValueFile(*memoFile_, ".mmo"); made.Failed()) return made;
  if (HasBlobColumns()) {
    blobFile_->SetBlockSize(Services().BlobBlockSize);
    if (const TNvxResult made = createLongValueFile(*blobFile_, ".blb"); made.Failed()) return made;
  }

  LoadColumnDefs();
  foreignKeys_.Clear();
  // The table keeps clones, and the candidate keys below are cloned as well, so the caller's
  // definitions stay its own.
  for (int32_t i = 0; i < ForeignKeys.GetCount(); ++i) foreignKeys_.Add(ForeignKeys.GetItem(i)->Clone());
  TNvxNamedDefs candidateKeys;
  for (int32_t i = 0; i < CandidateKeys.GetCount(); ++i) candidateKeys.Add(CandidateKeys.GetItem(i)->Clone());
  // An engine exception that left this method would skip the closing and deleting in
  // CreateStorage, so it becomes a failed result here.
  try {
    std::vector<TNvxIndexFieldList> descriptions;
    CompileCandidateKeys(candidateKeys, descriptions);
    SetupSystemIndexes(candidateKeys, descriptions);
  } catch (const ENvxEngine& e) {
    return Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
  // Every slot in this range must hold an index by now, since the pointer is dereferenced
  // untested. The counter is wider than a slot's uint8_t, so the loop would end even with 255 as
  // the last slot.
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    TNvxIndexFile& index = *GetIndex(static_cast<uint8_t>(slot));
    const std::string path = NvxWideToAnsi(index.FileName());
    if (TableFileSystem().FileExists(path)) return Fail(NvxErr::IndexAlreadyOpen, path);
    const int16_t made = index.CreateFile(TNvxBTree::ChoosePageSize(GetLevel(), index.KeyLength(), 0));
    if (made < 0) return Fail(static_cast<int16_t>(-made), NvxWideToAnsi(index.Name()));
    Created.push_back(path);
  }
  // Written after the loop, so that the list is stored only once every index file exists.
  WriteIndexList();
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Indexes

TNvxResult TNvxTable::CreateIndex(std::string_view Name, std::string_view Definition, const TNvxTableProgress& Progress,
                                  int32_t Capacity, bool Unique) {
  if (!platform::IsPlainFileName(Name)) return Fail(NvxErr::IllegalFileName, Name);
  std::string name(Name);
  const int16_t level = GetLevel();
  // Below level 2 the base name is cut to eight characters: "CustomerOrders.abc" becomes
  // "Customer.abc". Below level 4 a name without an extension then gets one, so "CustomerOrders"
  // ends as "Customer.ind" at level 1, as "CustomerOrders.ind" at level 3, and stays as it is from
  // level 4 on.
  if (level < 2) {
    const std::string_view extension = NvxExtractExtShort(Name);
    name = BaseNameOf(Name).substr(0, 8) + std::string(extension);
  }
  if (level < 4 && NvxExtractExtShort(name).empty()) name += ".ind";
  // Tests the name as it will be stored, since cutting it or adding the extension may change its
  // kind. The error still shows the name the caller gave.
  if (GetIndexKind(name) != kIndexKindUser) return Fail(NvxErr::InvalidIndexName, Name);
  return CreateIndexFromText(name, Definition, Progress, Capacity, Unique);
}

TNvxResult TNvxTable::DropIndex(uint8_t Slot) {
  TNvxIndexFile* index = GetIndex(Slot);
  // CanRemoveIndex judges an empty slot as well; with no index to name, the error then carries the
  // table's name.
  if (const TNvxResult allowed = CanRemoveIndex(Slot); allowed.Failed())
    return Fail(allowed.ErrorNumber(), index != nullptr ? NvxWideToAnsi(index->Name()) : Name());
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Exclusive);
  if (!lock.Held()) return lock.Result();
  RemoveIndex(Slot);
  IndexRemoved(Slot);
  return TNvxResult::Success();
}

// Without the index flag among the open flags there is nothing to do, and that counts as success.
// The first failure ends the loop: indexes in lower slots are rebuilt by then, those in higher
// slots untouched.
TNvxResult TNvxTable::RebuildIndexes(const TNvxTableProgress& Progress) {
  if ((OpenFlags() & kNvxOpenIndex) == 0) return TNvxResult::Success();
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot)
    if (const TNvxResult rebuilt = RebuildIndex(static_cast<uint8_t>(slot), 0, Progress, true); rebuilt.Failed())
      return rebuilt;
  return TNvxResult::Success();
}

// Accepts only the slots that index numbers 1 and 2 lead to; any other slot, or an empty one, is
// refused before anything changes.
TNvxResult TNvxTable::ResetIndexDefinition(uint8_t Slot, bool WithThirdPart) {
  const TEnteredTable entered(*this); // the index closes and is rebuilt as one file change
  TNvxIndexFile* index = GetIndex(Slot);
  const bool first = IndexSlotOfNumber(1) == Slot;
  if (index == nullptr || (!first && IndexSlotOfNumber(2) != Slot))
    return Fail(NvxErr::IndexDoesNotFitTable, index != nullptr ? NvxWideToAnsi(index->Name()) : Name());
  constexpr size_t kResetParts = 10;
  // Only the first ten parts are carried over and the rest stays zero. The comparison below covers
  // the same ten parts, so a difference beyond them does not count as a change.
  TNvxIndexDesc desc{};
  std::copy_n(index->Description().begin(), kResetParts * kNvxIndexPartSize, desc.begin());
  // Key part 2: the position of the linked record in the partner table.
  constexpr uint8_t kLinkedRecordPart = 25;
  NvxSetIndexDescPart(desc, 2, {static_cast<int16_t>(first ? 2 : 1), 4, kLinkedRecordPart});
  if (WithThirdPart) NvxSetIndexDescPart(desc, 3, {kNvxExpressionColumn, 2, static_cast<uint8_t>(ctSmallInt)});
  // When the index already has these parts it is neither closed nor described again, and goes
  // straight to RebuildIndex, which is told so by its last argument.
  const bool unchanged =
      std::equal(desc.begin(), desc.begin() + kResetParts * kNvxIndexPartSize, index->Description().begin());
  if (!unchanged) {
    // The pending changes can be dropped because RebuildIndex makes the keys anew. The file closes
    // before the description changes, so no open file is left under the old one.
    if (index->IsOpen()) {
      (void)index->DiscardChanges();
      (void)index->CloseFile();
    }
    if (const int16_t described = index->SetDescription(desc); described < 0)
      return Fail(static_cast<int16_t>(-described), NvxWideToAnsi(index->Name()));
  }
  return RebuildIndex(Slot, 0, {}, unchanged);
}

TNvxResult TNvxTable::RenameIndex(uint8_t Slot, std::string_view NewName) {
  TNvxIndexFile* index = GetIndex(Slot);
  if (index == nullptr) return TNvxResult::Error(NvxErr::IndexNotPresent);
  if (!platform::IsPlainFileName(NewName)) return Fail(NvxErr::IllegalFileName, NewName);
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Exclusive);
  if (!lock.Held()) return lock.Result();
  if (index->IsOpen()) (void)index->CloseFile();
  // Batched keys that cannot go in keep the index open, under its name.
  if (index->IsOpen()) return Fail(NvxErr::ErrorWritingIndex, NvxWideToAnsi(index->Name()));
  const std::string oldPath = NvxWideToAnsi(index->FileName());
  std::string newPath;
  GetIndexFileName(NewName, newPath);
  ThvFileSystem& files = TableFileSystem();
  // True when the old file is gone and the new one is there, as after a renaming that moved the
  // file but never stored the list. Only the names are then brought up to date. If neither file
  // exists, RenameFile is still tried and its failure reported.
  const bool renamedBefore = !files.FileExists(oldPath) && files.FileExists(newPath);
  if (!renamedBefore && !files.RenameFile(oldPath, newPath)) return Fail(NvxErr::ErrorWritingFile, newPath);
  // The object takes its new name and path only after the file has moved, so a failed renaming
  // leaves both matching the disk.
  index->SetName(NvxAnsiToWide(NewName));
  index->SetFileName(NvxAnsiToWide(newPath));
  index->SetKind(GetIndexKind(NewName));
  WriteIndexList();
  return TNvxResult::Success();
}

// ---------------------------------------------------------------------------
// Renaming the table

TNvxResult TNvxTable::RenameFiles(const std::vector<std::pair<std::string, std::string>>& Renames,
                                  ThvFileSystem& FileSystem, size_t& Done) {
  // On failure Done is the position of the pair that failed: if the third fails, Done is 2 and
  // RenameTable takes back pairs 1 and 0. On success it equals the number of pairs.
  for (Done = 0; Done < Renames.size(); ++Done) {
    const auto& [from, to] = Renames[Done];
    if (!FileSystem.FileExists(from)) continue;
    if (!FileSystem.RenameFile(from, to)) return Fail(NvxErr::ErrorWritingFile, to);
  }
  return TNvxResult::Success();
}

// Only works out the pairs of old and new paths; no file is touched. The path helpers read
// FileName, so it is switched to the new name for a while and must be back at the old one on
// return.
TNvxTable::TFileRenames TNvxTable::FileRenames(std::string_view NewName) {
  const std::string oldFileName = FileName;
  const std::string dir(platform::ExtractFilePath(FileName));
  const std::string extension(NvxExtractExtShort(FileName));
  const std::string newFileName = dir + BaseNameOf(NewName) + extension;
  TFileRenames renames;
  const auto rename = [&](std::string_view Extension) {
    FileName = oldFileName;
    std::string from = FileNameWithExtension(Extension);
    FileName = newFileName;
    renames.emplace_back(std::move(from), FileNameWithExtension(Extension));
  };
  rename(extension);
  if (HasMemoColumns()) rename(".mmo");
  if (HasBlobColumns()) rename(".blb");
  rename(kCompanionExtension);
  // Stays on the new name for both loops below: the objects still hold their old paths, while
  // GetIndexFileName and FulltextFileName give the new ones.
  FileName = newFileName;
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(slot));
    if (index == nullptr) continue;
    std::string name = NvxWideToAnsi(index->Name());
    // A system index has its name made again from its number while the new FileName is in force; a
    // user's index keeps its own.
    if (IsSystemIndexKind(index->Kind()) && SystemIndexNumber(name) != kNoSystemIndex)
      name = GetSystemIndexName(SystemIndexNumber(name));
    std::string path;
    GetIndexFileName(name, path);
    renames.emplace_back(NvxWideToAnsi(index->FileName()), path);
  }
  // The full-text index files carry the table's name too.
  for (int16_t number = 1; number <= FulltextIndexCount(); ++number)
    if (TNvxFulltextIndex* index = FulltextIndex(number))
      renames.emplace_back(index->FileName(), FulltextFileName(index->Name()));
  FileName = oldFileName;
  return renames;
}

TNvxResult TNvxTable::RenameTable(std::string_view NewName) {
  if (!IsOpen()) return TNvxResult::Error(NvxErr::FileNotFoundOrAccessDenied);
  // Held exclusively from here to the end: another session cannot have the
  // table open while its files change their names (the system would let it).
  if (const TNvxResult locked = AcquireExclusiveLock(); locked.Failed()) return locked;
  (void)DropUnusedIndexes();
  const std::string dir(platform::ExtractFilePath(FileName));
  const std::string newFileName = dir + BaseNameOf(NewName) + std::string(NvxExtractExtShort(FileName));
  ThvFileSystem& fs = TableFileSystem();
  // Worked out while the table is still open, since it reads the columns and the index objects.
  const TFileRenames renames = FileRenames(NewName);

  // Everything must be on disk before the files close. If this fails, no file is closed or renamed
  // by the block below.
  TNvxResult result = Flush(false);
  if (result.Ok()) {
    CloseFiles();
    size_t done = 0;
    result = RenameFiles(renames, fs, done);
    // Runs backwards from the pair before the failed one. The test comes before the decrement, so
    // with done at 0 nothing is undone.
    if (result.Failed())
      for (size_t i = done; i-- > 0;) (void)fs.RenameFile(renames[i].second, renames[i].first);
  }
  // Set only when all files have moved, so the reopening below finds the table under whichever
  // name its files now bear. An error of the renaming outranks one of the reopening.
  if (result.Ok()) FileName = newFileName;
  (void)Close();
  const TNvxResult reopened = Open(false);
  return result.Failed() ? result : reopened;
}

} // namespace nvx::engine
