/*
 * Copies a cursor's records into an external table as display text, one append, copy and post per
 * matching record. The condition is compiled and the relation locked for reading before the table
 * is opened, so early failures leave the table unopened. After that, a run ends either in Close,
 * which completes the output, or in Discard, which drops it. Errors from reading, from the
 * condition and from the table meet in one failure code that is reported at the end.
 */
#include "api/external/NvxExtExportLoop.h"

#include <type_traits>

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

// A column's display text read into Text (empty for a blob; numbers without
// their leading blanks): 0, or the engine error of a value that could not be
// read. TText is std::string (code page 1252) or std::u16string.
template <class TText>
int16_t ReadDisplayText(TNvxCursor& Cursor, int16_t Column, TText& Text) {
  Text.clear();
  const int16_t type = Cursor.ColumnType(Column);
  if (type == ctBlob) return 0;
  TNvxResult read = TNvxResult::Success();
  if constexpr (std::is_same_v<TText, std::string>) read = Cursor.Accessor().GetColumnText(Column, Text);
  else read = Cursor.Accessor().GetColumnWideText(Column, Text);
  if (read.Failed()) return read.ErrorNumber();
  // An all-blank text has no first non-blank, so the minimum limits the erase to the whole text. "
  // 42" becomes "42".
  if (IsNumericDisplay(type)) Text.erase(0, std::min(Text.find_first_not_of(' '), Text.size()));
  return 0;
}

// The current record's mapped columns into the table's row: 0, or the
// engine error of a value that could not be read. Formats that keep code
// page 1252 texts get them as the engine gives them.
class TRecordCopy {
public:
  // The table's text kind is asked once, before the table opens, and holds for the whole run.
  TRecordCopy(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map)
      : cursor_(Cursor), table_(Table), map_(Map), ansi_(Table.KeepsAnsiText()) {}

  int16_t Copy() {
    for (size_t i = 0; i < map_.size(); ++i) {
      if (map_[i] <= 0) continue;
      const auto column = static_cast<int16_t>(i + 1);
      // External numbers are 1-based and fields 0-based: entry 3 fills field 2.
      const int32_t field = map_[i] - 1;
      if (ansi_) {
        if (const int16_t failed = ReadDisplayText(cursor_, column, ansiText_); failed != 0) return failed;
        table_.SetFieldAnsi(field, ansiText_);
      } else {
        if (const int16_t failed = ReadDisplayText(cursor_, column, wideText_); failed != 0) return failed;
        table_.SetField(field, wideText_);
      }
    }
    return 0;
  }

private:
  TNvxCursor& cursor_;
  TExternalTable& table_;
  const TNvxColumnList& map_;
  const bool ansi_;
  std::string ansiText_;
  std::u16string wideText_;
};

} // namespace

int32_t NvxExportCursor(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map,
                        std::string_view Condition, TNvxApiProgress Progress, int32_t RowLimit) {
  TNvxLocalSession& session = Cursor.Session();
  TNvxServices& services = session.Services();
  session.Cancel = false;
  // Declared before the lock, so it is destroyed after it and the evaluator's old context returns
  // once the lock is released.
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
  TRecordCopy copy(Cursor, Table, Map);
  try {
    Table.Open();
    // The default limit of -1 never equals the count, so it does not end the loop; a limit of 0
    // ends it before the first record.
    for (TNvxCursorResult moved = Cursor.MoveFirst(); !NvxCursorFailed(moved) && written != RowLimit;
         moved = Cursor.MoveNext()) {
      ++visited;
      int16_t error = 0;
      const bool holds = condition.Holds(error);
      if (error != 0) {
        failure = error;
        break;
      }
      if (holds) {
        Table.Append();
        // A failed read leaves the appended row unposted; the Discard below drops it with the
        // rest.
        if ((failure = copy.Copy()) != 0) break;
        Table.Post();
        if (++written % kFlushEvery == 0) Table.Flush();
      }
      // Counts visited records and not written ones, so progress advances even when the condition
      // rejects nearly everything.
      if (visited % step == 0 && Progress != nullptr && Progress(visited, total) == 1) {
        stopped = true;
        break;
      }
    }
    // Close stays inside the try, so an error while completing the file still leads to Discard. A
    // stopped export has no failure and is closed too.
    if (failure == 0) Table.Close();
    else Table.Discard();
  } catch (const ETable& e) {
    Table.Discard();
    // Codes of 0 or less are replaced, because a failure of 0 would pass for success below.
    failure = e.Code() > 0 ? static_cast<int16_t>(e.Code()) : NvxErr::ErrorWritingFile;
    services.SetError(failure, e.Argument().empty() ? Table.FileName() : e.Argument());
  }
  if (Progress != nullptr) (void)Progress(visited, total);
  session.Cancel = false;
  if (failure != 0) {
    services.SetCompileError(failure, services.ErrorArg(), true, "Erfolgreich exportiert: 0", 0);
    return kExportFailed;
  }
  // Recorded although the count is returned: this is how the caller tells a stopped export from a
  // full one.
  if (stopped) services.SetError(NvxErr::OperationAborted, {});
  return written;
}

} // namespace nvx::external
