// TNvxDataSet: fetching records into buffers, positioning, counts, record
// numbers, bookmarks, finding and the record-moved notice.
#include <cstring>
#include <utility>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetEngineValues.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxDatabase.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "platform/Format.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TBookmarkFlag;
using platform::dataset::TDataSetState;
using platform::dataset::TGetMode;
using platform::dataset::TGetResult;
using platform::dataset::TRecordBuffer;
using platform::dataset::TResyncModeFlag;

// ---- fetching

TGetResult TNvxDataSet::FetchRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) {
  // Two results are kept side by side: engineResult is the raw engine code that CheckResult needs,
  // result is what the framework gets to see.
  TGetResult result = TGetResult::grOK;
  int32_t engineResult = 0;
  const TFirstStep firstStep = std::exchange(firstStep_, {}); // good for this fetch only
  switch (Mode) {
  case TGetMode::gmCurrent:
    engineResult = NvxCursorMove(cursorHandle_, 0);
    if (engineResult == kNoRecord)
      result = positionState_ == TNvxPositionState::BeforeFirst ? TGetResult::grBOF : TGetResult::grEOF;
    else if (engineResult < 0)
      result = TGetResult::grError;
    else
      positionState_ = TNvxPositionState::OnRecord;
    break;
  case TGetMode::gmNext:
    // Before the first record, a step forward is a jump to the first one. InternalFirst has
    // already put the cursor on that record, so a relative move would skip it.
    if (positionState_ == TNvxPositionState::BeforeFirst) {
      engineResult = FirstFrom(firstStep);
      if (engineResult > 0) {
        positionState_ = TNvxPositionState::OnRecord;
      } else if (engineResult == kNoRecord) {
        // With no record at all the state changes sides, so a following gmPrior tries the last
        // record instead of a relative move.
        positionState_ = TNvxPositionState::AfterLast;
        result = TGetResult::grEOF;
      } else {
        result = TGetResult::grError;
      }
    } else {
      engineResult = NvxCursorMove(cursorHandle_, 1);
      if (engineResult == kNoRecord) result = TGetResult::grEOF;
      else if (engineResult < 0) result = TGetResult::grError;
    }
    break;
  case TGetMode::gmPrior:
    // Mirror of gmNext: after the last record, the step back is a jump to the last one, as
    // InternalLast may have left the cursor standing on it.
    if (positionState_ == TNvxPositionState::AfterLast) {
      engineResult = NvxCursorLast(cursorHandle_);
      if (engineResult > 0) {
        positionState_ = TNvxPositionState::OnRecord;
      } else if (engineResult == kNoRecord) {
        positionState_ = TNvxPositionState::BeforeFirst;
        result = TGetResult::grBOF;
      } else {
        result = TGetResult::grError;
      }
    } else {
      engineResult = NvxCursorMove(cursorHandle_, -1);
      if (engineResult == kNoRecord) result = TGetResult::grBOF;
      else if (engineResult < 0) result = TGetResult::grError;
    }
    break;
  }
  if (result != TGetResult::grOK) {
    // Nothing was fetched, so the buffer is reset rather than left showing the record it held
    // before.
    InitRecordBuffer(Buffer);
    if (result == TGetResult::grError && DoCheck) CheckResult(engineResult, msg::kFetchingRecord);
  } else if (Buffer != nullptr) {
    FillRecordBuffer(Buffer);
  }
  return result;
}

// Asks the OnFilterRecord handler about the record in Buffer; callers make sure that a handler is
// set. The filter buffer and the dsFilter state hold only for the call and are put back even if
// the handler throws. Saving the previous buffer, rather than clearing it, keeps nested calls
// intact.
bool TNvxDataSet::AcceptedByFilter(TRecordBuffer Buffer) {
  bool accept = true;
  TRecordBuffer savedFilterBuffer = std::exchange(filterBuffer_, Buffer);
  const TDataSetState saved = SetTempState(TDataSetState::dsFilter);
  try {
    OnFilterRecord()(*this, accept);
  } catch (...) {
    RestoreState(saved);
    filterBuffer_ = savedFilterBuffer;
    throw;
  }
  RestoreState(saved);
  filterBuffer_ = savedFilterBuffer;
  return accept;
}

// Repeats the fetch in the direction of Mode until the handler accepts a record or FetchRecord
// reports an end or an error. The handler is asked only while Filtered.
TGetResult TNvxDataSet::GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) {
  while (true) {
    const TGetResult result = FetchRecord(Buffer, Mode, DoCheck);
    if (result != TGetResult::grOK || !Filtered() || !OnFilterRecord() || AcceptedByFilter(Buffer)) return result;
    // gmCurrent does not move, so another round would fetch the same rejected record forever.
    if (Mode == TGetMode::gmCurrent) return TGetResult::grError;
  }
}

// Reads the active record from the engine, not from the buffers. The cursor may stand on another
// record, so it is first brought to the active one; an empty set or a buffer not flagged bfCurrent
// gives false.
bool TNvxDataSet::GetCurrentRecord(TRecordBuffer Buffer) {
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
  UpdateCursorPos();
  return NvxCursorReadRecord(cursorHandle_, Buffer, recordSize_) == 0;
}

// ---- positioning

void TNvxDataSet::InternalFirst() {
  // The cursor now stands on the first record although the state says before-first. The jump's
  // result and record number are remembered, so that the next gmNext fetch can deliver this record
  // without a second jump.
  const int16_t result = NvxCursorFirst(cursorHandle_);
  positionState_ = TNvxPositionState::BeforeFirst;
  firstStep_ = {};
  if (result > 0) firstStep_ = {result, NvxCursorGetRecordNumber(cursorHandle_)};
}

int32_t TNvxDataSet::FirstFrom(const TFirstStep& Step) {
  // The cursor still stands where InternalFirst put it: that is the first record.
  if (Step.RecordNumber > 0 && NvxCursorGetRecordNumber(cursorHandle_) == Step.RecordNumber) return Step.Result;
  return NvxCursorFirst(cursorHandle_);
}

void TNvxDataSet::InternalLast() {
  firstStep_ = {};
  // During an insert the cursor goes to record number 0, the number GetRecordNumber also reports
  // for a new record.
  if (State() == TDataSetState::dsInsert) (void)NvxCursorGotoRecordNumber(cursorHandle_, 0);
  else (void)NvxCursorLast(cursorHandle_);
  positionState_ = TNvxPositionState::AfterLast;
}

void TNvxDataSet::InternalSetToRecord(TRecordBuffer Buffer) { SetToRecordNumber(RecordNumberOf(Buffer)); }

void TNvxDataSet::SetToRecordNumber(int32_t RecordNumber) {
  // The cursor may be about to move, so a remembered first step no longer holds. If the cursor is
  // already on the wanted record, positionState_ stays as it is; otherwise a missed target counts
  // as after-last.
  firstStep_ = {};
  if (RecordNumber == NvxCursorGetRecordNumber(cursorHandle_)) return;
  int32_t reached;
  if (RecordNumber == 0) {
    reached = NvxCursorGotoRecordNumber(cursorHandle_, 0);
  } else {
    // A relative move from the buffer the cursor stands on is cheaper than an
    // absolute one; it misses when the order changed meanwhile.
    const int32_t current = CurrentRecord();
    const int32_t buffered = BufferedCount();
    // The offset is the distance between two buffer indexes: with the cursor on buffer 2 and
    // buffer 5 active it is 3. The index is capped at the number of filled buffers: 12 with 10
    // filled and buffer 4 active gives -6.
    const int32_t offset = current < 0 ? ActiveRecord() : ActiveRecord() - std::min(current, buffered);
    if (NvxCursorMove(cursorHandle_, offset) >= 0 && NvxCursorGetRecordNumber(cursorHandle_) == RecordNumber)
      reached = RecordNumber;
    else
      reached = NvxCursorGotoRecordNumber(cursorHandle_, RecordNumber);
  }
  positionState_ = reached == RecordNumber ? TNvxPositionState::OnRecord : TNvxPositionState::AfterLast;
}

void TNvxDataSet::InternalGotoBookmark(const uint8_t* Bookmark) {
  // A bookmark is the bare bytes of a 32-bit record number, copied out because the byte pointer
  // need not be aligned.
  int32_t number;
  std::memcpy(&number, Bookmark, sizeof number);
  CheckResult(NvxCursorGotoRecordNumber(cursorHandle_, number), msg::kGoingToBookmark);
  positionState_ = TNvxPositionState::OnRecord;
}

void TNvxDataSet::SyncCursor() {
  CheckActive();
  if (const TRecordBuffer buffer = GetActiveRecordBuffer()) InternalSetToRecord(buffer);
}

// ---- record numbers, positions and counts

int32_t TNvxDataSet::GetRecordNumber() const {
  CheckActive();
  const TDataSetState state = State();
  // In these two states a buffer other than the visible row may be read, so Bof and Eof say
  // nothing about it. Otherwise -1 means no record and 0 a record being inserted.
  const bool ownBuffer = state == TDataSetState::dsFilter || state == TDataSetState::dsCalcFields;
  if (!ownBuffer && Bof() && Eof()) return -1;
  if (state == TDataSetState::dsInsert) return 0;
  const TRecordBuffer buffer = GetActiveRecordBuffer();
  return buffer != nullptr ? RecordNumberOf(buffer) : -1;
}

bool TNvxDataSet::ActiveRecordDeleted() const {
  const TRecordBuffer buffer = GetActiveRecordBuffer();
  return buffer != nullptr && Bookkeeping(buffer).Deleted;
}

// Decides what a sequence number is for GetRecNo, SetRecNo and RecordMoved: a position in the
// cursor's order if true, else the record number.
bool TNvxDataSet::IsSequenced() const { return NvxCursorIsValid(cursorHandle_) == 1; }

void TNvxDataSet::UpdateSequenceNumbers() const {
  bool missing = false;
  // A 0 marks a buffer whose number is not worked out yet. One such buffer renews them all; with
  // none, the cursor is left alone.
  for (int32_t i = 0; i < BufferCount() && !missing; ++i) missing = Bookkeeping(Buffers(i)).SequenceNumber == 0;
  if (!missing) return;
  const bool sequenced = IsSequenced();
  int32_t position = 0;
  if (sequenced) {
    const_cast<TNvxDataSet*>(this)->UpdateCursorPos();
    position = NvxCursorGetPosition(cursorHandle_);
  }
  for (int32_t i = 0; i < BufferCount(); ++i) {
    TBookkeeping info = Bookkeeping(Buffers(i));
    // The cursor stands on the active record, and the other buffers count from there: at position
    // 40 with buffer 2 active, buffers 0 to 3 get 38 to 41.
    info.SequenceNumber = sequenced ? position + i - ActiveRecord() : info.RecordNumber;
    StoreBookkeeping(Buffers(i), info);
  }
}

int32_t TNvxDataSet::GetRecNo() const {
  CheckActive();
  UpdateSequenceNumbers();
  return Bookkeeping(ActiveBuffer()).SequenceNumber;
}

int32_t TNvxDataSet::GetRecordCount() const {
  CheckActive();
  if (!Filtered() || !OnFilterRecord()) return NvxCursorGetRecordCount(cursorHandle_);
  // Counting what OnFilterRecord accepts walks the cursor and puts it back.
  return const_cast<TNvxDataSet*>(this)->CountAcceptedRecords();
}

// Walks the set from its start with GetRecord and a buffer of its own, so the handler runs once
// for each record fetched and the visible rows stay untouched. The cursor's place and the position
// state are put back afterwards, also when the handler throws.
int32_t TNvxDataSet::CountAcceptedRecords() const {
  auto* self = const_cast<TNvxDataSet*>(this);
  std::unique_ptr<uint8_t[]> buffer = self->AllocRecordBuffer();
  const int32_t savedNumber = NvxCursorGetRecordNumber(cursorHandle_);
  const TNvxPositionState savedState = positionState_;
  int32_t count = 0;
  self->positionState_ = TNvxPositionState::BeforeFirst;
  try {
    while (self->GetRecord(buffer.get(), TGetMode::gmNext, true) == TGetResult::grOK) ++count;
  } catch (...) {
    (void)NvxCursorGotoRecordNumber(cursorHandle_, savedNumber);
    self->positionState_ = savedState;
    throw;
  }
  (void)NvxCursorGotoRecordNumber(cursorHandle_, savedNumber);
  self->positionState_ = savedState;
  return count;
}

void TNvxDataSet::GotoNumberOrPosition(int32_t Target, bool ByPosition) {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  const int32_t reached = ByPosition ? NvxCursorGotoPosition(cursorHandle_, Target)
                                     : NvxCursorGotoRecordNumber(cursorHandle_, Target);
  // Both errors are raised before the state changes and before Resync, so a failed jump leaves the
  // buffers as they were and does not fire AfterScroll.
  if (reached != Target) {
    if (reached < 0)
      NvxRaiseApiError(database_ != nullptr ? database_->SessionHandle() : int16_t{-1},
                       platform::StrFormat(msg::kPositioning, Target), static_cast<int16_t>(reached));
    platform::dataset::DatabaseError(platform::StrFormat(msg::kRecordNumberNotFound, Target), this);
  }
  positionState_ = TNvxPositionState::OnRecord;
  Resync({TResyncModeFlag::rmExact, TResyncModeFlag::rmCenter});
  Fire(AfterScroll);
}

void TNvxDataSet::SetRecNo(int32_t Value) { GotoNumberOrPosition(Value, IsSequenced()); }

void TNvxDataSet::GotoRecordNumber(int32_t RecordNumber) { GotoNumberOrPosition(RecordNumber, false); }

// ---- bookmarks

bool TNvxDataSet::BookmarkValid(const platform::dataset::TBookmark& Bookmark) const {
  // The size is checked first, so the copy cannot read past the end. The number is compared with
  // the table's record count, not the cursor's, since a filter makes the cursor's count smaller
  // than valid record numbers.
  if (Bookmark.size() != sizeof(int32_t) || !IsCursorOpen()) return false;
  int32_t number;
  std::memcpy(&number, Bookmark.data(), sizeof number);
  return number > 0 && number <= NvxTableGetRecordCount(NvxCursorGetTable(cursorHandle_));
}

std::string TNvxDataSet::GetAccessPathName() const { return Filtered() ? "Markierung" : "Nummer"; }

int32_t TNvxDataSet::CompareBookmarks(const platform::dataset::TBookmark& A,
                                      const platform::dataset::TBookmark& B) const {
  // An empty bookmark sorts after a filled one, and two empty ones are equal.
  if (A.empty() || B.empty()) return A.empty() == B.empty() ? 0 : (A.empty() ? 1 : -1);
  int32_t a, b;
  std::memcpy(&a, A.data(), sizeof a);
  std::memcpy(&b, B.data(), sizeof b);
  const int16_t order = NvxCursorCompareRecords(cursorHandle_, GetAccessPathName().c_str(), a, b);
  CheckResult(order, msg::kComparingBookmarks);
  // The engine's codes 0, 1 and 2 become -1, 0 and 1.
  return order - 1;
}

// ---- finding

int32_t TNvxDataSet::MoveStep(int32_t Step, bool First, bool MarksMode) {
  // Steps until the handler accepts a record or the engine returns a negative code. First counts
  // only for the first round, where a Step below 1 starts from the last record; later rounds move
  // relative to the rejected record. FindRecord comes here only when not Filtered, yet a handler
  // is still asked.
  int32_t result;
  do {
    if (MarksMode) result = NvxCursorGotoMark(cursorHandle_, Step, First ? 1 : 0);
    else if (First) result = Step < 1 ? NvxCursorLast(cursorHandle_) : NvxCursorFirst(cursorHandle_);
    else result = NvxCursorMove(cursorHandle_, Step);
    First = false;
    if (result < 0 || !OnFilterRecord()) return result;
    FillRecordBuffer(TempBuffer());
  } while (!AcceptedByFilter(TempBuffer()));
  return result;
}

bool TNvxDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  Fire(BeforeScroll);
  SetFound(false);
  // A search without Restart begins at the active record, so the cursor must stand there before
  // the first step.
  UpdateCursorPos();
  CursorPosChanged();
  ApplyCurrentFilter();
  // Unfiltered, a find walks the records that the filter texts marked.
  const bool marksMode = HasFilterTexts();
  bool found;
  if (Filtered()) {
    if (Restart) {
      if (GoForward) InternalFirst();
      else InternalLast();
    }
    found = GetRecord(TempBuffer(), GoForward ? TGetMode::gmNext : TGetMode::gmPrior, true) == TGetResult::grOK;
  } else {
    const int32_t result = MoveStep(GoForward ? 1 : -1, Restart, marksMode);
    if (result < 0) positionState_ = GoForward ? TNvxPositionState::AfterLast : TNvxPositionState::BeforeFirst;
    found = result >= 0;
  }
  if (found) {
    positionState_ = TNvxPositionState::OnRecord;
    Resync({TResyncModeFlag::rmExact, TResyncModeFlag::rmCenter});
    SetFound(true);
  } else {
    // The search has moved the cursor but not the buffers, so the cursor goes back to the active
    // record.
    InternalSetToRecord(ActiveBuffer());
  }
  Fire(AfterScroll);
  return found;
}

// ---- records that moved

void TNvxDataSet::RecordMoved(int32_t NewNumber, int32_t OldNumber) {
  // Adjusts the buffers after a record changed its number from OldNumber to NewNumber. For 90 to
  // 12, a buffer showing 12 is marked deleted and one showing 90 now shows 12. With OldNumber 0
  // only the deleted mark applies, and a negative one changes nothing.
  if (OldNumber < 0 || !Active()) return;
  const bool sequenced = IsSequenced();
  for (int32_t i = 0; i < BufferCount(); ++i) {
    const TRecordBuffer buffer = Buffers(i);
    TBookkeeping info = Bookkeeping(buffer);
    if (info.RecordNumber == 0) continue; // an empty or new buffer shows no record
    if (info.RecordNumber == NewNumber) {
      info.Deleted = true;
    } else if (OldNumber > 0 && info.RecordNumber == OldNumber) {
      info.RecordNumber = NewNumber;
      // When sequenced, the number is a position and not tied to the record number, so it is left
      // alone.
      if (!sequenced) info.SequenceNumber = NewNumber;
    }
    StoreBookkeeping(buffer, info);
  }
}

} // namespace nvx::dataset
