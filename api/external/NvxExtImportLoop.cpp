#include "api/external/NvxExtImportLoop.h"

#include <optional>
#include <utility>
#include <vector>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "access/session/NvxLocSess.h"
#include "access/session/NvxOwnTransaction.h"
#include "access/table/NvxTable.h"
#include "api/external/NvxExtCondition.h"
#include "api/external/NvxExtImportValue.h"
#include "api/external/NvxTextFileParser.h"
#include "api/frame/NvxEngCodes.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"
#include "storage/NvxIndexFile.h"
#include "storage/NvxRelationColumns.h"

namespace nvx::external {
namespace {

constexpr int32_t kImportFailed = NvxApiRaw(TNvxApiCode::ImportFailed);

// A mapped value of the current row: the cursor's column and its text, in
// code page 1252 for formats that keep such texts, else in UTF-16.
struct TRowValue {
  int16_t Column = 0;
  std::string Ansi;
  std::u16string Wide;
};
using TRowValues = std::vector<TRowValue>;

bool MatchesByKey(TNvxBatchMode Mode) {
  return Mode == TNvxBatchMode::tbmUpdate || Mode == TNvxBatchMode::tbmAppendUpdate || Mode == TNvxBatchMode::tbmDelete;
}

// One import: the table's accessors, the key search and the counts.
class TImportRun {
public:
  TImportRun(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map, const TNvxImportSettings& Settings)
      : cursor_(Cursor), table_(Table), map_(Map), settings_(Settings),
        accessor_(Cursor.Accessor().SessionHandle(), Cursor.Slot(), "Import_Temp") {
    accessor_.CopyFrom(Cursor.Accessor(), 2);
    for (int16_t column = 1; column <= Cursor.ColumnCount(); ++column) {
      TNvxColumnInfoRec info;
      (void)Cursor.GetColumnInfo(column, info);
      columns_.push_back({{info.Type, info.Size}, info.Name});
    }
  }

  TNvxAccessor& Accessor() noexcept { return accessor_; }
  int32_t Stored() const noexcept { return stored_; }
  int32_t Problems() const noexcept { return problems_; }
  // Once the source is open: how its values travel.
  void SourceOpened() { ansi_ = table_.KeepsAnsiText(); }
  // The text of the value set last (for the error's message).
  std::string LastField() const {
    if (lastField_ == nullptr) return {};
    constexpr size_t kShown = 60;
    std::string text = ansi_ ? lastField_->Ansi.substr(0, kShown + 1) : NvxWideToAnsi(lastField_->Wide.substr(0, kShown + 1));
    if (text.size() > kShown) text.replace(kShown, std::string::npos, "...");
    return text;
  }
  // Where the value that failed stands: ", Zeile 7, Spalte Name".
  std::string LastPlace() const {
    if (lastField_ == nullptr) return {};
    return (failedRow_.empty() ? "" : ", " + failedRow_) + ", Spalte " + ColumnName(lastField_->Column);
  }
  // The argument of the error of a value its column refused; empty when the
  // import failed otherwise.
  const std::string& RefusedValue() const noexcept { return refusedValue_; }

  // Prepares the key search of the cursor's index: false (engine error 36
  // recorded) when the cursor is not in index order.
  bool PrepareKeySearch() {
    if (accessor_.PathKind() != kNvxIndexPath) {
      accessor_.Services().SetError(NvxErr::InvalidTableAccess, std::string(TNvxCursor::kPhysicalOrderName));
      return false;
    }
    indexSlot_ = accessor_.IndexNo();
    TNvxIndexFile* index = accessor_.Relation().GetIndex(indexSlot_);
    if (index == nullptr) {
      accessor_.Services().SetError(NvxErr::IndexNotPresent, {});
      return false;
    }
    key_.assign(static_cast<size_t>(index->KeyLength()) + 8, 0);
    finder_.emplace(accessor_.SessionHandle(), accessor_.Slot(), "Import_Find");
    return finder_->SetAccessPath(kNvxIndexPath, indexSlot_).Ok();
  }

  // The current row's mapped values, read into the run's row (its texts
  // keep their room from row to row) and checked against their columns: 0,
  // or the error of the first value a column refuses (a problem; its text
  // and place are kept for the message).
  int16_t ReadRow() {
    const int32_t columns = table_.GetColumnCount();
    size_t count = 0;
    for (size_t i = 0; i < map_.size(); ++i) {
      const int16_t entry = map_[i];
      const auto column = static_cast<int16_t>(i + 1);
      if (entry <= 0 || entry > columns) continue;
      if (!settings_.KeepIds && cursor_.ColumnType(column) == ctRecordId) continue;
      if (count == row_.size()) row_.emplace_back();
      TRowValue& value = row_[count++];
      value.Column = column;
      if (ansi_) value.Ansi.assign(table_.GetFieldAnsi(entry - 1));
      else value.Wide = table_.GetField(entry - 1);
    }
    row_.resize(count);
    lastField_ = nullptr;
    for (TRowValue& value : row_) {
      const TNvxImportColumn& column = columns_[static_cast<size_t>(value.Column - 1)].Column;
      const int16_t refused = ansi_ ? NvxImportValue(column, value.Ansi, refusedValue_)
                                    : NvxImportValue(column, value.Wide, refusedValue_);
      if (refused == 0) continue;
      lastField_ = &value;
      failedRow_ = table_.RowPlace();
      ++problems_;
      return refused;
    }
    return 0;
  }

  const TRowValues& Row() const noexcept { return row_; }

  // The values into the accessor's edit or insert buffer: 0, or the error.
  int16_t Apply(const TRowValues& Values, bool SkipRecordId) {
    for (const TRowValue& value : Values) {
      if (SkipRecordId && cursor_.ColumnType(value.Column) == ctRecordId) continue;
      lastField_ = &value;
      const TNvxResult set = ansi_ ? accessor_.SetColumnFromText(value.Column, value.Ansi, value.Ansi.empty())
                                   : accessor_.SetColumnText(value.Column, value.Wide, value.Wide.empty());
      if (set.Failed()) {
        refusedValue_ = accessor_.Services().ErrorArg(); // the column's own reason
        failedRow_ = table_.RowPlace();
        return set.ErrorNumber();
      }
    }
    return 0;
  }

  // The record whose key in the cursor's index equals the prepared one's; 0 when none.
  int32_t FindMatch() {
    if (accessor_.Relation().BuildKey(accessor_.RecordBuffer(), IndexDescription(), key_.data(), 1).Failed()) return 0;
    bool exact = true;
    const TNvxNumberResult found = finder_->SeekKey(indexSlot_, key_, exact);
    return found.Ok() && exact ? found.Value() : 0;
  }

  // One row under the batch mode: 0, or the error that ends the import.
  int16_t StoreRow(const TRowValues& Values, TNvxExtCondition& Condition) {
    if (const TNvxResult begun = accessor_.BeginInsert(); begun.Failed()) return begun.ErrorNumber();
    if (const int16_t failed = Apply(Values, false); failed != 0) {
      accessor_.Cancel();
      ++problems_;
      return failed;
    }
    int16_t error = 0;
    if (!Condition.Holds(error) || error != 0) {
      accessor_.Cancel();
      return error;
    }
    const int32_t match = MatchesByKey(settings_.Mode) ? FindMatch() : 0;
    const TNvxBatchMode mode = settings_.Mode;
    if (match == 0 && (mode == TNvxBatchMode::tbmUpdate || mode == TNvxBatchMode::tbmDelete)) {
      accessor_.Cancel();
      return 0;
    }
    if (match == 0) {
      Count(accessor_.Post());
      return 0;
    }
    accessor_.Cancel();
    TNvxResult reached = accessor_.GoToRecord(match);
    if (reached.Ok() && mode != TNvxBatchMode::tbmDelete) reached = accessor_.Edit();
    if (reached.Failed()) {
      Count(reached);
      return 0;
    }
    if (mode == TNvxBatchMode::tbmDelete) {
      Count(accessor_.Delete());
      return 0;
    }
    if (const int16_t failed = Apply(Values, true); failed != 0) {
      accessor_.Cancel();
      ++problems_;
      return failed;
    }
    Count(accessor_.Post());
    return 0;
  }

private:
  // A column of the cursor as the import checks its values.
  struct TTargetColumn {
    TNvxImportColumn Column;
    std::string Name;
  };

  std::string ColumnName(int16_t Column) const {
    return Column >= 1 && static_cast<size_t>(Column) <= columns_.size() ? columns_[static_cast<size_t>(Column - 1)].Name
                                                                        : std::to_string(Column);
  }

  std::span<const uint8_t> IndexDescription() { return accessor_.Relation().GetIndex(indexSlot_)->Description(); }

  void Count(TNvxResult Stored) {
    if (Stored.Failed()) {
      accessor_.Cancel();
      ++problems_;
      return;
    }
    ++stored_;
  }

  TNvxCursor& cursor_;
  TExternalTable& table_;
  const TNvxColumnList& map_;
  const TNvxImportSettings& settings_;
  bool ansi_ = false;
  std::vector<TTargetColumn> columns_;
  TNvxAccessor accessor_;
  std::optional<TNvxAccessor> finder_;
  uint8_t indexSlot_ = 0;
  std::vector<uint8_t> key_;
  int32_t stored_ = 0;
  int32_t problems_ = 0;
  TRowValues row_;
  const TRowValue* lastField_ = nullptr;
  std::string refusedValue_;
  std::string failedRow_; // where the row of the value that failed stood
};

} // namespace

int32_t NvxImportIntoCursor(TNvxCursor& Cursor, TExternalTable& Table, const TNvxColumnList& Map,
                            std::string_view Condition, const TNvxImportSettings& Settings,
                            TNvxApiProgress Progress, int32_t& Problems) {
  Problems = 0;
  TNvxLocalSession& session = Cursor.Session();
  TNvxServices& services = session.Services();
  if (!Cursor.CanModify()) {
    services.SetError(NvxErr::NoPermission, Cursor.Relation().Name());
    return NvxApiRaw(TNvxApiCode::ReadOnlyTable);
  }
  if (static_cast<uint8_t>(Settings.Mode) > static_cast<uint8_t>(TNvxBatchMode::tbmDelete)) {
    services.SetError(NvxErr::InvalidParameterValue, "BatchMode");
    return kImportFailed;
  }
  session.Cancel = false;
  TImportRun run(Cursor, Table, Map, Settings);
  if (MatchesByKey(Settings.Mode) && !run.PrepareKeySearch()) return kImportFailed;
  TNvxExtCondition condition(session, run.Accessor());
  if (condition.Compile(Condition) != 0) return kImportFailed;
  try {
    Table.Open();
  } catch (const ETextEncoding& e) {
    services.SetError(static_cast<int16_t>(e.Code()), Table.FileName());
    services.SetCompileError(static_cast<int16_t>(e.Code()), Table.FileName(), true, NvxUtf8ToAnsi(e.what()), 0);
    return kImportFailed;
  } catch (const ETable& e) {
    services.SetError(e.Code() > 0 ? static_cast<int16_t>(e.Code()) : NvxErr::CannotOpenFile,
                      e.Argument().empty() ? Table.FileName() : e.Argument());
    return kImportFailed;
  }
  run.SourceOpened();
  const auto total = static_cast<int32_t>(std::min<int64_t>(Table.GetSize(), INT32_MAX));
  if (Progress != nullptr) (void)Progress(0, total);

  int16_t failure = 0;
  bool stopped = false;
  std::string unreadable; // where the source could not be decoded
  TNvxOwnTransaction transaction(session);
  if (transaction.Result().Failed()) failure = transaction.Result().ErrorNumber();
  TNvxRelation& relation = Cursor.Relation();
  if (failure == 0) {
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Write);
    if (!lock.Held()) failure = lock.Result().ErrorNumber();
    if (failure == 0 && Settings.Mode == TNvxBatchMode::tbmCopy) failure = relation.DeleteAll().ErrorNumber();
    try {
      for (Table.First(); failure == 0 && !Table.IsEof(); Table.Next()) {
        if (Table.RowIsDamaged()) ++Problems;
        else if ((failure = run.ReadRow()) == 0) failure = run.StoreRow(run.Row(), condition);
        const auto position = static_cast<int32_t>(std::min<int64_t>(Table.GetPosition(), INT32_MAX));
        if (failure == 0 && Progress != nullptr && Progress(position, total) == 1) {
          stopped = true;
          break;
        }
      }
    } catch (const ETextEncoding& e) {
      failure = static_cast<int16_t>(e.Code());
      unreadable = NvxUtf8ToAnsi(e.what());
    } catch (const ETable& e) {
      failure = e.Code() > 0 ? static_cast<int16_t>(e.Code()) : NvxErr::ErrorReadingFile;
    }
    // Kept ids: the next auto-number goes past the highest one imported.
    if (failure == 0 && !stopped && Settings.KeepIds && run.Stored() > 0)
      if (nvx::engine::TNvxTable* engineTable = session.EngineTableBySlot(Cursor.Slot()))
        failure = engineTable->ResetRecordIdCounter().ErrorNumber();
    if (failure == 0 && !stopped) failure = relation.Flush(true).ErrorNumber();
  }
  if (failure == 0 && !stopped) failure = transaction.Commit().ErrorNumber();
  Problems += run.Problems();
  Cursor.SetDirty(true);
  Table.Discard();
  session.Cancel = false;
  if (stopped) {
    services.SetError(NvxErr::OperationAborted, {});
    return kImportFailed;
  }
  if (failure != 0) {
    // A value's error names the value, and the source says where it stood.
    const std::string argument = run.RefusedValue().empty() ? Table.FileName() : run.RefusedValue();
    services.SetError(failure, argument);
    const std::string place = run.RefusedValue().empty() ? std::string() : run.LastPlace();
    const std::string source =
        unreadable.empty() ? "Erfolgreich importiert: 0, Feld: " + run.LastField() + place : unreadable;
    services.SetCompileError(failure, argument, true, source, 0);
    return kImportFailed;
  }
  if (Progress != nullptr) (void)Progress(100, 100);
  return run.Stored();
}

} // namespace nvx::external
