#include "api/external/NvxBatchMoveSwap.h"

#include <optional>

#include "access/session/NvxRestructureSwap.h"
#include "access/table/NvxTable.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "platform/PathResolve.h"

namespace nvx::external {

using nvx::engine::TNvxTable;

namespace {

// A table of the session opened alone for the swap, closed when it goes.
class TSoleTable {
public:
  TSoleTable(TNvxLocalSession& Session, std::string_view Name, std::u16string_view Key) : session_(Session) {
    // Open in this session (a component's handle), it is closed first, so
    // that the open below can be alone; not while closing would undo changes
    // of the running transaction.
    if (const TNvxRltnIdx open = session_.SlotByName(Name); open > 0) {
      result_ = session_.CheckNoTransactionChanges(open);
      if (result_.Ok()) result_ = session_.CloseRelation(open, true, true);
    }
    if (result_.Failed()) return;
    result_ = session_.OpenTable(Name, Key, true, false, false, TNvxLocalSession::kRestructureOpenFlags);
    if (result_.Ok()) slot_ = static_cast<TNvxRltnIdx>(result_.Value());
  }
  ~TSoleTable() { (void)Close(); }
  TSoleTable(const TSoleTable&) = delete;
  TSoleTable& operator=(const TSoleTable&) = delete;

  TNvxResult Result() const noexcept { return result_; }
  TNvxTable* Table() const noexcept { return slot_ > 0 ? session_.EngineTableBySlot(slot_) : nullptr; }
  TNvxResult Close() {
    if (slot_ == 0) return TNvxResult::Success();
    const TNvxRltnIdx slot = std::exchange(slot_, TNvxRltnIdx{0});
    return session_.CloseRelation(slot, true, true);
  }

private:
  TNvxLocalSession& session_;
  TNvxResult result_ = TNvxResult::Success();
  TNvxRltnIdx slot_ = 0;
};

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

} // namespace

std::string NvxCopyWorkingName(std::string_view Target) { return TNvxLocalSession::RestructureWorkingName(Target); }

TNvxResult NvxSwapTableInto(TNvxLocalSession& Session, std::string_view Fresh, std::string_view Target,
                            std::u16string_view Key) {
  TNvxServices& services = Session.Services();
  TSoleTable fresh(Session, Fresh, Key);
  if (fresh.Result().Failed()) return fresh.Result();
  std::optional<TSoleTable> old;
  if (Session.TableFileExists(Target)) {
    old.emplace(Session, Target, Key);
    if (old->Result().Failed()) return old->Result();
  }
  TNvxTable& freshTable = *fresh.Table();
  ThvFileSystem* const files = freshTable.GetFileSystem(0);
  if (files == nullptr) return services.Fail(NvxErr::FileNotFoundOrAccessDenied, freshTable.FileName);
  // The target's data file: where it is, or beside the new table.
  const std::string targetFile =
      old ? old->Table()->FileName
          : std::string(platform::ExtractFilePath(freshTable.FileName)) + NvxExtractBaseNameShort(Target) +
                std::string(NvxExtractExtShort(freshTable.FileName));
  if (const TNvxResult flushed = freshTable.Flush(true); flushed.Failed()) return flushed;

  TNvxSwapPlan plan;
  if (old)
    AddRenames(*files,
               old->Table()->FileRenames(NvxExtractBaseNameShort(TNvxLocalSession::RestructureBackupName(targetFile))),
               true, plan.Aside);
  AddRenames(*files, freshTable.FileRenames(NvxExtractBaseNameShort(targetFile)), false, plan.InPlace);
  // Neither name stays listed: the target is listed anew when it is opened.
  if (const TNvxResult unlisted = Session.UnregisterTable(freshTable); unlisted.Failed()) return unlisted;
  if (old)
    if (const TNvxResult unlisted = Session.UnregisterTable(*old->Table()); unlisted.Failed()) return unlisted;

  TNvxSwapMarker marker(*files, TNvxSwapMarker::NameFor(targetFile));
  if (!marker.Create(plan)) return services.Fail(NvxErr::ErrorWritingFile, marker.Name());
  TNvxResult closed = fresh.Close();
  if (old && closed.Ok()) closed = old->Close();
  std::string failedOn = marker.Name();
  TNvxResult result = closed;
  if (result.Ok() && (!NvxSwapForward(*files, plan, {}, failedOn) || !marker.Commit()))
    result = services.Fail(NvxErr::ErrorWritingFile, failedOn);
  if (result.Failed()) {
    // Nothing stands yet: every file goes back to the name it had. What
    // cannot is left to the next open, which the marker tells.
    std::string stuck;
    if (NvxSwapBack(*files, plan, stuck)) (void)marker.Remove();
    return result;
  }
  for (const TNvxSwapRename& aside : plan.Aside)
    if (files->FileExists(aside.To) && !files->DeleteFile(aside.To))
      return services.Fail(NvxErr::CannotDeleteFile, aside.To); // the marker stays: the next open tidies
  if (!marker.Remove()) return services.Fail(NvxErr::CannotDeleteFile, marker.Name());
  return TNvxResult::Success();
}

} // namespace nvx::external
