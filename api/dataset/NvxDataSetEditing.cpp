// TNvxDataSet: editing. The framework's insert, edit, post, cancel and delete
// become the cursor's edit cycle. Ordinary columns travel in the engine
// record of the active buffer; changed memo and blob values follow from the
// blob cache and the relation rows after them. From NvxCursorEdit to the
// post or cancel the engine holds the record lock, so a second editor of the
// record gets the lock error and keeps its buffer.
//
// A failed post leaves the data set in its edit or insert state with the
// values entered, so the user can mend them and post again.

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/record/NvxEngRecord.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::dataset {

using platform::dataset::TBookmarkFlag;
using platform::dataset::TDataSetState;
using platform::dataset::TField;
using platform::dataset::TGetMode;
using platform::dataset::TRecordBuffer;

void TNvxDataSet::AppendFromCurrent() {
  CheckActive();
  // The copy source is the record the user sees, wherever the cursor stands.
  struct TResetCopySource {
    int32_t& Source;
    ~TResetCopySource() { Source = 0; }
  } reset{copySource_};
  copySource_ = IsEmpty() ? 0 : GetRecordNumber();
  Append();
  SetModified(true);
}

void TNvxDataSet::InternalInsert() {
  const TRecordBuffer buffer = ActiveBuffer();
  // Where a cancelled insert returns to: the record the framework's Insert
  // started from (an Append starts after the last record).
  const TBookkeeping started = Bookkeeping(buffer);
  insertReturn_ =
      started.Flag != TBookmarkFlag::bfBOF && started.Flag != TBookmarkFlag::bfEOF ? started.RecordNumber : 0;

  int16_t result;
  if (copySource_ > 0) {
    const int32_t reached = NvxCursorGotoRecordNumber(cursorHandle_, copySource_);
    result = reached < 0 ? static_cast<int16_t>(reached) : NvxCursorInsertCopy(cursorHandle_);
  } else {
    result = NvxCursorInsert(cursorHandle_);
  }
  if (result < 0) NvxRaiseApiErrorFmt(SessionOfDatabase(), msg::kInsertingRecord, Name(), result);

  ReleaseCaches(buffer);
  NvxCheckApiResult(NvxCursorReadRecord(cursorHandle_, buffer, recordSize_), SessionOfDatabase(), msg::kInsertingRecord,
                    Name());
  if (copySource_ == 0) ClearStartDates(buffer);
  TBookkeeping info;
  info.Flag = TBookmarkFlag::bfInserted;
  StoreBookkeeping(buffer, info);
  GetCalcFields(buffer);
}

void TNvxDataSet::InternalAddRecord(const uint8_t* Record, bool /*Append: the engine's order places it*/) {
  CheckActive();
  CheckCanModify();
  CheckResult(NvxCursorInsert(cursorHandle_), msg::kAddingRecord);
  const int32_t id = NvxCursorGetRecordId(cursorHandle_);
  int16_t result = NvxCursorSetRecord(cursorHandle_, Record, recordSize_);
  if (result >= 0) result = NvxCursorSetRecordId(cursorHandle_, id);
  if (result >= 0) result = NvxCursorPostInsert(cursorHandle_);
  if (result < 0) {
    // The cursor must not stay in the insert a failure left behind.
    (void)NvxCursorCancelInsert(cursorHandle_);
    CheckResult(result, msg::kAddingRecord);
  }
  positionState_ = TNvxPositionState::OnRecord;
}

void TNvxDataSet::InternalEdit() {
  CheckNotDeleted();
  const TRecordBuffer buffer = ActiveBuffer();
  const int32_t reached = NvxCursorGotoRecordNumber(cursorHandle_, RecordNumberOf(buffer));
  CheckResult(reached < 0 ? reached : NvxCursorEdit(cursorHandle_), msg::kLockingRecord);
  positionState_ = TNvxPositionState::OnRecord;
  // The buffer shows the record as it is stored now, not as it was fetched.
  (void)GetRecord(buffer, TGetMode::gmCurrent, true);
  ClearBlobCache(buffer);
}

void TNvxDataSet::InternalPost() {
  TDataSet::InternalPost();
  const int16_t session = SessionOfDatabase();
  if (State() == TDataSetState::dsEdit) {
    const int32_t number = RecordNumberOf(ActiveBuffer());
    if (NvxCursorGetRecordNumber(cursorHandle_) != number) {
      const int32_t reached = NvxCursorGotoRecordNumber(cursorHandle_, number);
      if (reached < 0) NvxRaiseApiErrorFmt(session, msg::kPostingEdit, Name(), static_cast<int16_t>(reached));
    }
    WriteEditBuffer();
    if (const int16_t result = NvxCursorPost(cursorHandle_); result < 0)
      NvxRaiseApiErrorFmt(session, msg::kPostingEdit, Name(), result);
  } else {
    WriteEditBuffer();
    if (const int16_t result = NvxCursorPostInsert(cursorHandle_); result < 0)
      NvxRaiseApiErrorFmt(session, msg::kPostingInsert, Name(), result);
  }
  positionState_ = TNvxPositionState::OnRecord;
}

void TNvxDataSet::InternalCancel() {
  if (State() == TDataSetState::dsEdit) {
    CheckResult(NvxCursorCancel(cursorHandle_), msg::kCancellingEdit);
    return;
  }
  CheckResult(NvxCursorSetRecord(cursorHandle_, ActiveBuffer(), recordSize_), msg::kCancellingInsert);
  CheckResult(NvxCursorCancelInsert(cursorHandle_), msg::kCancellingInsert);
  positionState_ = TNvxPositionState::OnRecord;
  if (insertReturn_ > 0 && NvxCursorGotoRecordNumber(cursorHandle_, insertReturn_) >= 0) return;
  if (NvxCursorLast(cursorHandle_) < 0) positionState_ = TNvxPositionState::AfterLast;
}

void TNvxDataSet::InternalDelete() {
  if (!CanModify()) platform::dataset::DatabaseError(platform::dataset::msg::kDataSetReadOnly, this);
  CheckNotDeleted();
  if (State() == TDataSetState::dsEdit) CheckResult(NvxCursorCancel(cursorHandle_), msg::kCancellingEdit);
  // The record deleted is the one the user sees, wherever the cursor stood.
  InternalSetToRecord(ActiveBuffer());
  CheckResult(NvxCursorDelete(cursorHandle_), msg::kDeletingRecord);
  if (NvxCursorGetRecordCount(cursorHandle_) == 0) positionState_ = TNvxPositionState::AfterLast;
}

void TNvxDataSet::CheckNotDeleted() const {
  if (Bookkeeping(ActiveBuffer()).Deleted) platform::dataset::DatabaseError(msg::kRecordDeleted, this);
}

void TNvxDataSet::WriteEditBuffer() {
  NvxCheckApiResult(NvxCursorSetRecord(cursorHandle_, ActiveBuffer(), recordSize_), SessionOfDatabase(),
                    State() == TDataSetState::dsEdit ? msg::kPostingEdit : msg::kPostingInsert, Name());
  WriteCachedBlobs();
  UpdateRelations();
}

void TNvxDataSet::WriteCachedBlobs() {
  const TRecordBuffer buffer = ActiveBuffer();
  for (TField* field : Fields()) {
    const TFieldColumn* column = ColumnOf(*field);
    if (column == nullptr || column->BlobSlot < 0 || !IsBlobModified(*field, buffer)) continue;
    const int16_t type = NvxCursorGetColumnType(cursorHandle_, column->Column);
    if (type != ctMemo && type != ctBlob && type != ctWideMemo) continue;
    const std::vector<uint8_t>& bytes = GetBlobData(*field, buffer);
    if (type == ctWideMemo && bytes.size() % 2 != 0)
      platform::dataset::DatabaseErrorFmt(msg::kOddWideMemo, field->Name(), this);
    CheckResult(NvxCursorWriteBlob(cursorHandle_, column->Column, bytes.data(), static_cast<int32_t>(bytes.size())),
                msg::kWritingBlob);
  }
}

} // namespace nvx::dataset
