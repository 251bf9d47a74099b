#include "api/external/NvxExtExportLoop.h"

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "api/external/NvxExtCondition.h"
#include "api/frame/NvxEngCodes.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::external {
namespace {

constexpr int32_t kFlushEvery = 100;
constexpr int32_t kExportFailed = NvxApiRaw(TNvxApiCode::ExportFailed);

bool IsNumericDisplay(int16_t Type) {
  return Type == ctSmallInt || Type == ctFloat || Type == ctByte || Type == ctLongInt;
}

// The current record's mapped columns into the table's row: 0, or the
// engine error of a value that could not be read.
int16_t CopyRecordToExternal(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map) {
  TNvxAccessor& accessor = Cursor.Accessor();
  std::u16string text;
  for (size_t i = 0; i < Map.size(); ++i) {
    if (Map[i] <= 0) continue;
    const auto column = static_cast<int16_t>(i + 1);
    const int16_t type = Cursor.ColumnType(column);
    text.clear();
    if (type != ctBlob) {
      if (const TNvxResult read = accessor.GetColumnWideText(column, text); read.Failed()) return read.ErrorNumber();
      if (IsNumericDisplay(type)) text.erase(0, std::min(text.find_first_not_of(u' '), text.size()));
    }
    Table.SetField(Map[i] - 1, text);
  }
  return 0;
}

} // namespace

int32_t NvxExportCursor(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map,
                        std::string_view Condition, TNvxApiProgress Progress) {
  TNvxLocalSession& session = Cursor.Session();
  TNvxServices& services = session.Services();
  session.Cancel = false;
  TNvxExtCondition condition(session, Cursor.Accessor());
  if (condition.Compile(Condition) != 0) return kExportFailed;
  const TNvxRelationLock lock(Cursor.Relation(), TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return kExportFailed;

  const int32_t total = Cursor.RecordCount();
  const int32_t step = NvxProgressStep(total);
  if (Progress != nullptr) (void)Progress(0, total);
  int32_t written = 0;
  int32_t visited = 0;
  int16_t failure = 0;
  bool stopped = false;
  try {
    Table.Open();
    for (TNvxCursorResult moved = Cursor.MoveFirst(); !NvxCursorFailed(moved); moved = Cursor.MoveNext()) {
      ++visited;
      int16_t error = 0;
      const bool holds = condition.Holds(error);
      if (error != 0) {
        failure = error;
        break;
      }
      if (holds) {
        Table.Append();
        if ((failure = CopyRecordToExternal(Cursor, Table, Map)) != 0) break;
        Table.Post();
        if (++written % kFlushEvery == 0) Table.Flush();
      }
      if (visited % step == 0 && Progress != nullptr && Progress(visited, total) == 1) {
        stopped = true;
        break;
      }
    }
    if (failure == 0) Table.Close();
    else Table.Discard();
  } catch (const ETable& e) {
    Table.Discard();
    failure = e.Code() > 0 ? static_cast<int16_t>(e.Code()) : NvxErr::ErrorWritingFile;
    services.SetError(failure, Table.FileName());
  }
  if (Progress != nullptr) (void)Progress(visited, total);
  session.Cancel = false;
  if (failure != 0) {
    services.SetCompileError(failure, services.ErrorArg(), true, "Erfolgreich exportiert: 0", 0);
    return kExportFailed;
  }
  if (stopped) services.SetError(NvxErr::OperationAborted, {});
  return written;
}

} // namespace nvx::external
