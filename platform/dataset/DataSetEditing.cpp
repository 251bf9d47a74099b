// TDataSet: the editing cycle (edit, insert, append, post, cancel, delete)
// and the checks around it.

#include "platform/Abort.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

// Ends an open edit before the caller moves or starts something new: a changed record is posted,
// an untouched one cancelled. An error from Post passes through, so First, MoveBy, Edit and the
// like stop before they have moved anything.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  // While browsing only the links that ask for it hear the check (a walk
  // asks at every step).
  if (state_ != TDataSetState::dsBrowse || ChecksWhileBrowsing()) DataEvent(TDataEvent::deCheckBrowseMode);
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      // modified_ is tested only after the links have written their pending values, so a change
      // that reaches the record just now can still count.
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

// Post begins with this call, so a Post while browsing raises kNotEditing before any event fires.
void TDataSet::UpdateRecord() {
  if (!IsEditMode(state_)) DatabaseError(msg::kNotEditing, this);
  DataEvent(TDataEvent::deUpdateRecord);
}

// Runs Op; an EDatabaseError goes to ErrorEvent, which may retry it, end the
// operation silently or (the default) let the error pass.
void TDataSet::CheckOperation(void (TDataSet::*Op)(), const TDataSetErrorEvent& ErrorEvent) {
  for (;;) {
    try {
      (this->*Op)();
      return;
    } catch (EDatabaseError& error) {
      if (!ErrorEvent) throw;
      // Set afresh for each failure: a handler that leaves action alone lets the error pass, and
      // one that wants another retry must ask again. Only the handler limits the number of
      // attempts.
      TDataAction action = TDataAction::daFail;
      ErrorEvent(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) platform::Abort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  CheckActive();
  if (state_ == TDataSetState::dsBlockRead) DatabaseError(msg::kBlockReadMode, this);
  // Without a record there is nothing to edit, so the call becomes an insert and fires the
  // insert's events instead of BeforeEdit and AfterEdit.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  UpdateCursorPos();
  // The state changes only after this succeeds; when it fails or is aborted, dsEdit is not entered
  // and AfterEdit stays out.
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  Fire(AfterEdit);
}

// Insert and Append share this front half. It runs before either prepares a buffer, so a refusal
// here, even one thrown by a BeforeInsert handler, leaves no half-made record behind.
void TDataSet::BeginInsertAppend() {
  CheckActive();
  if (state_ == TDataSetState::dsBlockRead) DatabaseError(msg::kBlockReadMode, this);
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    // The state is already dsInsert here, so the handler may set field values. If it throws, the
    // data set goes back to browsing and rereads its buffers, which drops the new record.
    Fire(OnNewRecord);
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    throw;
  }
  // Defaults filled in by OnNewRecord do not count as changes: CheckBrowseMode cancels an insert
  // left untouched after this point instead of posting it.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, because afterwards the active buffer is the new record. The new
  // record borrows this bookmark to mark its place.
  const TBookmark current = GetBookmark();
  MoveBuffer(recordCount_, activeRecord_);
  const TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, TBookmarkFlag::bfBOF);
  else if (!current.empty())
    SetBookmarkData(buffer, current.data());
  // With bufferCount_ 10, a count of 4 becomes 5, but a full 10 stays 10 and the last record is no
  // longer among those counted.
  if (recordCount_ < bufferCount_) ++recordCount_;
  try {
    InternalInsert();
  } catch (...) {
    // Take the new buffer out again: the ring shows the records as before.
    CursorPosChanged();
    Resync({});
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  const TRecordBuffer buffer = Slot(0);
  InitRecord(buffer);
  SetBookmarkFlag(buffer, TBookmarkFlag::bfEOF);
  // The new record stands alone in the buffers before GetPriorRecords fetches those that come
  // before it.
  recordCount_ = 1;
  bof_ = false;
  eof_ = false;
  try {
    GetPriorRecords();
    InternalInsert();
  } catch (...) {
    CursorPosChanged();
    Resync({});
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Post() {
  UpdateRecord();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforePost);
  // A failure leaves the state at dsEdit or dsInsert, so the record stays open and its values can
  // be corrected and posted again.
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (state_ == TDataSetState::dsBlockRead) DatabaseError(msg::kBlockReadMode, this);
  if (recordCount_ == 0) DatabaseError(msg::kDataSetEmpty, this);
  CheckCanModify();
  // CheckBrowseMode is not used here: it would post a changed record that is about to be deleted.
  // Links only get the event.
  DataEvent(TDataEvent::deCheckBrowseMode);
  Fire(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::ClearFields() {
  if (!IsEditMode(state_)) DatabaseError(msg::kNotEditing, this);
  DataEvent(TDataEvent::deCheckBrowseMode);
  InternalInitRecord(ActiveBuffer());
  if (state_ != TDataSetState::dsSetKey) GetCalcFields(ActiveBuffer());
  DataEvent(TDataEvent::deRecordChange);
}

// Called through CheckOperation in Post, so a missing required value reaches OnPostError like any
// other EDatabaseError. The first such field raises and the rest are not looked at.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() const {
  for (const TField* field : fields_)
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData && field->IsNull())
      DatabaseErrorFmt(msg::kFieldRequired, field->DisplayName(), this);
}

} // namespace platform::dataset
