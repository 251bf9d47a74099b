// The swap of a restructure and its recovery (the marker's rules:
// access/session/NvxRestructureSwap.h).
//
// Swap: the plan is written and held; both tables close; the old table's
// files move to backup names and the new table's files into place; the new
// table must open whole; one durable byte commits. Before the commit every
// failure moves each file back; after it the backups go, indexes of older
// levels lose their working extension, and the marker goes last. A crash at
// any point leaves the marker, and the next open of the table ends the swap
// the same way (RecoverRestructure).

#include "access/session/NvxLocSess.h"
#include "access/session/NvxRestructureSwap.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/PathResolve.h"

using nvx::engine::TNvxTable;

namespace {

// The plan's renames of a table's files that exist; a file that keeps its
// name (an index of an older level, named for itself) moves aside with "~"
// appended when it belongs to the old table.
void AddRenames(ThvFileSystem& Files, const TNvxTable::TFileRenames& Renames, bool Aside,
                std::vector<TNvxSwapRename>& Into) {
  for (const auto& [from, to] : Renames) {
    if (!Files.FileExists(from)) continue;
    if (NvxCompareShort(from, to) != 0) Into.push_back({from, to});
    else if (Aside) Into.push_back({from, from + "~"});
  }
}

// The indexes of an older level's new table carry the working extension
// ".$$i" until the old table's index files are gone.
TNvxResult GiveIndexesTheirNames(TNvxTable& Table) {
  if (Table.GetLevel() > 3) return TNvxResult::Success();
  for (int16_t slot = Table.FirstIndexSlot(); slot <= Table.LastIndexSlot(); ++slot) {
    TNvxIndexFile* index = Table.GetIndex(static_cast<uint8_t>(slot));
    if (index == nullptr) continue;
    const std::string name = NvxWideToAnsi(index->Name());
    if (NvxCompareShort(NvxExtractExtShort(name), ".$$i") != 0) continue;
    if (const TNvxResult renamed =
            Table.RenameIndex(static_cast<uint8_t>(slot), NvxExtractBaseNameShort(name) + ".ind");
        renamed.Failed())
      return renamed;
  }
  return TNvxResult::Success();
}

} // namespace

std::unique_ptr<TNvxTable> TNvxLocalSession::OpenWhole(const std::string& FileName, std::u16string_view Key) {
  const std::string collation = services_->CollationName();
  const auto open = [&] {
    std::unique_ptr<TNvxTable> table = NewTable();
    table->FileName = FileName;
    table->Password = Key.empty() ? DefaultKey() : std::u16string(Key);
    table->SetFlags(kRestructureOpenFlags);
    // Its keys compile against the slot it stands in: a free one while it opens.
    const TNvxRltnIdx slot = TakeEmptySlot(false);
    if (slot == 0) return std::unique_ptr<TNvxTable>();
    TNvxTable& opening = *table;
    InstallRelation(slot, std::move(table));
    const bool opened = opening.Open(false).Ok();
    table.reset(static_cast<TNvxTable*>(TakeRelationOut(slot).release()));
    return opened ? std::move(table) : std::unique_ptr<TNvxTable>();
  };
  std::unique_ptr<TNvxTable> table = open();
  // A table of another collation than the session's opens once the session lets its own go.
  if (table == nullptr && services_->ErrorCode() == -NvxErr::OneLanguageDriverPerSession) {
    services_->ResetCollation();
    table = open();
    if (table == nullptr && services_->CollationName() != collation) {
      services_->ResetCollation();
      (void)services_->SetCollation(collation);
    }
  }
  return table;
}

TNvxResult TNvxLocalSession::SwapRestructured(TNvxTable& Old, TNvxRltnIdx NewSlot, bool& Committed) {
  Committed = false;
  TNvxTable* const freshTable = EngineTableBySlot(NewSlot);
  if (freshTable == nullptr) return services_->Fail(NvxErr::InvalidTableNameOrNumber, Old.FileName);
  TNvxTable& fresh = *freshTable;
  const std::string fileName = Old.FileName;
  ThvFileSystem* const files = Old.GetFileSystem(0);
  if (files == nullptr) return services_->Fail(NvxErr::FileNotFoundOrAccessDenied, fileName);
  if (const TNvxResult flushed = fresh.Flush(true); flushed.Failed()) return flushed;

  TNvxSwapPlan plan;
  AddRenames(*files, Old.FileRenames(NvxExtractBaseNameShort(RestructureBackupName(fileName))), true, plan.Aside);
  AddRenames(*files, fresh.FileRenames(NvxExtractBaseNameShort(fileName)), false, plan.InPlace);
  TNvxSwapMarker marker(*files, TNvxSwapMarker::NameFor(fileName));
  if (!marker.Create(plan)) return services_->Fail(NvxErr::ErrorWritingFile, marker.Name());
  const std::u16string key = fresh.Password;
  (void)fresh.Close();
  (void)Old.Close();

  size_t renamed = 0;
  const auto afterRename = [&] {
    if (!RestructureHook) return;
    RestructureHook(TNvxRestructureStage::FileRenamed);
    if (++renamed == plan.Aside.size()) RestructureHook(TNvxRestructureStage::OldMovedAside);
  };
  std::string failedOn;
  TNvxResult result = TNvxResult::Success();
  std::unique_ptr<TNvxTable> placed;
  if (!NvxSwapForward(*files, plan, afterRename, failedOn)) result = services_->Fail(NvxErr::ErrorWritingFile, failedOn);
  if (result.Ok()) {
    placed = OpenWhole(fileName, key);
    if (placed == nullptr) result = TNvxResult::FromRaw(services_->ErrorCode() < 0 ? services_->ErrorCode()
                                                                                   : int16_t{-NvxErr::CannotOpenFile});
  }
  if (result.Ok() && !marker.Commit()) result = services_->Fail(NvxErr::ErrorWritingFile, marker.Name());
  if (result.Failed()) {
    // Nothing stands yet: every file goes back to the name it had. A file
    // that cannot is left to the next opener, which the marker tells.
    if (placed != nullptr) (void)placed->Close();
    placed.reset();
    std::string stuck;
    if (NvxSwapBack(*files, plan, stuck)) (void)marker.Remove();
    return result;
  }
  Committed = true;
  if (RestructureHook) RestructureHook(TNvxRestructureStage::NewInPlace);
  return FinishSwap(*files, marker, *placed);
}

TNvxResult TNvxLocalSession::FinishSwap(ThvFileSystem& Files, TNvxSwapMarker& Marker, TNvxTable& Table) {
  TNvxResult result = TNvxResult::Success();
  for (const TNvxSwapRename& rename : Marker.Plan().Aside) {
    if (!Files.FileExists(rename.To)) continue;
    if (!Files.DeleteFile(rename.To)) result = services_->Fail(NvxErr::CannotDeleteFile, rename.To);
    else if (RestructureHook) RestructureHook(TNvxRestructureStage::OldFileDeleted);
  }
  if (result.Ok()) result = GiveIndexesTheirNames(Table);
  if (const TNvxResult flushed = Table.Flush(true); flushed.Failed() && result.Ok()) result = flushed;
  (void)Table.Close();
  // A step that failed leaves the marker: the next open takes the swap up again.
  if (result.Ok() && !Marker.Remove()) result = services_->Fail(NvxErr::CannotDeleteFile, Marker.Name());
  return result;
}

TNvxResult TNvxLocalSession::RecoverSwap(ThvFileSystem& Files, const std::string& FileName, TNvxSwapMarker& Marker) {
  switch (Marker.Take()) {
    case TNvxSwapMarker::TTaken::Held:
      return services_->Fail(NvxErr::TableStillInUse, NvxTableNameOfFile(FileName));
    case TNvxSwapMarker::TTaken::Failed:
      return services_->Fail(NvxErr::CannotOpenFile, Marker.Name());
    case TNvxSwapMarker::TTaken::Taken:
      break;
  }
  if (Marker.State() == TNvxSwapState::Committed) {
    // Every rename was durable before the commit, and the new table opened
    // whole: only the tidying is left. It may have renamed an index file
    // before the new name was listed, so the table opens tolerantly for it;
    // the open that follows checks every file.
    std::unique_ptr<TNvxTable> placed = NewTable();
    placed->FileName = FileName;
    placed->Password = DefaultKey();
    placed->SetFlags(kRestructureOpenFlags);
    if (const TNvxResult opened = placed->Open(true); opened.Failed()) return opened;
    return FinishSwap(Files, Marker, *placed);
  }
  std::string failedOn;
  if (!NvxSwapBack(Files, Marker.Plan(), failedOn)) return services_->Fail(NvxErr::ErrorWritingFile, failedOn);
  // The old table is whole again; the working table's files are of no use.
  for (const TNvxSwapRename& rename : Marker.Plan().InPlace)
    if (Files.FileExists(rename.From)) (void)Files.DeleteFile(rename.From);
  if (!Marker.Remove()) return services_->Fail(NvxErr::CannotDeleteFile, Marker.Name());
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::RecoverRestructure(const std::string& FileName) {
  ThvFileSystem* const files = services_->FileSystemForPath(std::string(platform::ExtractFilePath(FileName)));
  if (files == nullptr) return TNvxResult::Success();
  TNvxSwapMarker marker(*files, TNvxSwapMarker::NameFor(FileName));
  if (files->FileExists(marker.Name()))
    if (const TNvxResult recovered = RecoverSwap(*files, FileName, marker); recovered.Failed()) return recovered;
  // A working table without a marker was left by a restructure or a batch
  // move's copy that stopped before its swap, or while it wrote the marker
  // (a marker without its plan names none of the working files): it goes,
  // unless it is open here or elsewhere (then its work is still going on,
  // and the deletion is refused).
  const std::string working = RestructureWorkingName(FileName);
  if (files->FileExists(working) && SlotByName(working) == 0) (void)DeleteTable(working, DefaultKey(), 0);
  // A backup without a marker: a swap that cannot have begun its renames
  // (the marker comes first), or one of an earlier version. It comes back
  // when the table's own data file is missing, else it is left alone.
  const std::string backup = RestructureBackupName(FileName);
  if (!files->FileExists(backup) || files->FileExists(FileName)) return TNvxResult::Success();
  std::unique_ptr<TNvxTable> aside = NewTable();
  aside->FileName = backup;
  aside->Password = DefaultKey();
  aside->SetFlags(kRestructureOpenFlags);
  if (const TNvxResult opened = aside->Open(true); opened.Failed()) return opened;
  return aside->RenameTable(NvxExtractBaseNameShort(FileName));
}
