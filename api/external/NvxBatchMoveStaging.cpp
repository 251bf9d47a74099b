#include "api/external/NvxBatchMoveStaging.h"

#include <string>
#include <string_view>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/external/NvxBatchMoveMessages.h"
#include "api/external/NvxBatchMoveSwap.h"
#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngHandles.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxCodePage.h"
#include "platform/AsciiCase.h"

namespace nvx::external {

namespace {

// True when every field of a ";"-list is one of Defs.
bool HasAllFields(const dataset::TNvxFieldDefs& Defs, std::string_view Fields) {
  while (!Fields.empty()) {
    const size_t semicolon = Fields.find(';');
    if (Defs.IndexOf(Fields.substr(0, semicolon)) < 0) return false;
    if (semicolon == std::string_view::npos) break;
    Fields.remove_prefix(semicolon + 1);
  }
  return true;
}

std::string FileNameOf(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

// The target's session where it is local (the swap needs its files).
TNvxLocalSession* LocalSessionOf(dataset::TNvxTable& Table) {
  return NvxSessionKind(Table.GetDatabase().SessionHandle()) == kNvxLocalObject
             ? NvxEngLocalSession(Table.GetDatabase().SessionHandle())
             : nullptr;
}

} // namespace

TNvxBatchMoveStaging::TNvxBatchMoveStaging(dataset::TNvxTable& Target, const dataset::TNvxFieldDefs& Defs,
                                           int16_t Level)
    : target_(Target) {
  target_.OpenDatabase();
  table_.SetDatabaseName(target_.DatabaseName());
  table_.SetTableName(NvxCopyWorkingName(target_.TableName()));
  // A copy or restructure that stopped before its swap left it: it goes.
  if (table_.GetExists()) table_.DeleteTable();
  table_.SetTableLevel(Level);
  table_.TableKey = target_.TableKey;
  table_.EncryptionByte = target_.EncryptionByte;
  table_.FieldDefsNvx().Assign(Defs);
  CopyFittingIndexes(Defs);
  table_.CreateTable();
  created_ = true;
  table_.Open();
}

TNvxBatchMoveStaging::~TNvxBatchMoveStaging() {
  if (!created_ || replaced_) return;
  try {
    table_.Close();
    table_.DeleteTable();
  } catch (...) {
    // The copy's own failure is the one to report; a table left over by a
    // failed delete carries a name of its own and is never the target.
  }
}

void TNvxBatchMoveStaging::CopyFittingIndexes(const dataset::TNvxFieldDefs& Defs) {
  if (!target_.Active()) return;
  platform::dataset::TIndexDefs& indexes = target_.IndexDefs();
  indexes.Update();
  for (int32_t i = 0; i < indexes.Count(); ++i) {
    const platform::dataset::TIndexDef& index = indexes.Items(i);
    if (index.Options().Contains(platform::dataset::TIndexOption::ixExpression)) continue;
    if (index.Fields().empty() || !HasAllFields(Defs, index.Fields())) continue;
    table_.IndexDefs().Add(index.Name(), index.Fields(), index.Options()).SetDescFields(index.DescFields());
    keptIndexes_.push_back(target_.NormalizeIndexName(index.Name()));
  }
}

void TNvxBatchMoveStaging::ReplaceTarget() {
  table_.Close();
  target_.Close();
  if (TNvxLocalSession* session = LocalSessionOf(target_)) {
    const TNvxResult swapped = NvxSwapTableInto(*session, table_.TableName(), target_.TableName(), target_.TableKey);
    if (swapped.Failed()) {
      try {
        target_.Open(); // as it was
      } catch (...) {
        // The swap's own failure is the one to report.
      }
      dataset::NvxRaiseApiErrorFmt(target_.GetDatabase().SessionHandle(), msg::kReplacingTable,
                                   NvxAnsiToUtf8(target_.TableName()), static_cast<int16_t>(NvxApiRaw(TNvxApiCode::EngineFailure)));
    }
  } else {
    // A server's tables: the copy takes the target's name after it went.
    if (target_.GetExists()) target_.DeleteTable();
    table_.RenameTable(FileNameOf(target_.TableName()));
  }
  replaced_ = true;
  const std::string order = target_.NormalizeIndexName(target_.IndexName());
  bool kept = order.empty();
  for (const std::string& name : keptIndexes_) kept = kept || platform::SameTextIgnoringAsciiCase(name, order);
  if (!kept) target_.SetIndexName("");
  target_.Open();
}

} // namespace nvx::external
