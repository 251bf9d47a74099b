// TDataSet: life, opening and closing, states, data events, data sources and
// controls, filters, and the defaults of the operations descendants override.

#include "platform/dataset/DataSet.h"

#include <algorithm>

#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldClasses.h"

namespace platform::dataset {

TDataSet::TDataSet() : fields_(*this), fieldDefs_(std::make_unique<TFieldDefs>(this)), constraints_(this) {}

TDataSet::~TDataSet() {
  // Set before the sources are detached, so that RemoveDataSource leaves the ring alone from here
  // on.
  MarkDestroying();
  while (TDataSource* source = dataSources_.Last()) source->SetDataSet(nullptr);
  // Persistent fields outlive the data set; the default ones go with it.
  for (TField* field : fields_) field->dataSet_ = nullptr;
  // The list is emptied before the owned fields are destroyed, so it holds no pointers to dead
  // fields.
  fields_.fields_.clear();
  ownedFields_.clear();
}

// ---- opening and state

void TDataSet::SetActive(bool Value) {
  if (IsLoading()) {
    streamedActive_ = Value;
    return;
  }
  if (Value == Active()) return;
  if (Value) {
    Fire(BeforeOpen);
    try {
      // A failed open may leave the ring, the source or the fields half set up, so CloseCursor
      // undoes them. The state has not been set to dsBrowse yet, and no close events are fired.
      OpenCursor(false);
    } catch (...) {
      try {
        CloseCursor();
      } catch (...) {
        // The open's own error is the one to report.
      }
      throw;
    }
    SetState(TDataSetState::dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    // A data set that goes closes quietly: its handlers' objects may be gone
    // already. Otherwise an edit in progress is cancelled with its events.
    const bool quiet = IsDestroying();
    if (IsEditMode(state_)) {
      if (quiet)
        InternalCancel();
      else
        Cancel();
    }
    blockReadSize_ = 0;
    if (!quiet) Fire(BeforeClose);
    // The sources are told while the ring and the fields still exist; CloseCursor takes them away
    // afterwards.
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    if (!quiet) Fire(AfterClose);
  }
}

void TDataSet::Loaded() {
  if (streamedActive_) {
    streamedActive_ = false;
    SetActive(true);
  }
}

void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery)
    InternalInitFieldDefs();
  else
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Must be noted before InternalOpen: if there are no fields now, the ones present at closing are
  // default fields, which CloseCursor destroys.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  // The ring must exist, at the size of the largest link window, before the first records are read
  // into it.
  AllocateRing(WantedBufferCount());
  InternalFirst();
  GetNextRecords();
  bof_ = true;
  // An empty data set is at its beginning and its end at once.
  eof_ = recordCount_ == 0;
}

void TDataSet::CloseCursor() {
  ReleaseRing();
  InternalClose();
  // Fields are unbound before the default ones are destroyed, and the flag is reset so that the
  // next open decides afresh.
  BindFields(false);
  if (defaultFields_) DestroyFields();
  defaultFields_ = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  // The source is opened for the definitions only: closing it touches no field.
  try {
    OpenCursor(true);
  } catch (...) {
    try {
      InternalClose();
    } catch (...) {
      // The open's own error is the one to report.
    }
    throw;
  }
  InternalClose();
}

void TDataSet::SetBlockReadSize(int32_t Size) {
  if (Size > 0) {
    CheckActive();
    if (state_ != TDataSetState::dsBlockRead) {
      // Pending edits are dealt with before block reading starts; a further call during block
      // reading just changes the size.
      CheckBrowseMode();
      SetState(TDataSetState::dsBlockRead);
    }
    blockReadSize_ = Size;
  } else if (state_ == TDataSetState::dsBlockRead) {
    blockReadSize_ = 0;
    SetState(TDataSetState::dsBrowse);
    // Changes held during block reading go out as one event. If controls are disabled as well, the
    // flag stays set for EnableControls.
    if (heldDataChange_ && disableCount_ == 0) {
      heldDataChange_ = false;
      NotifySources(TDataEvent::deDataSetChange, {});
    }
  } else {
    blockReadSize_ = 0;
  }
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(msg::kDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(msg::kDataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError(msg::kDataSetReadOnly, this);
}

void TDataSet::SetState(TDataSetState Value) {
  if (state_ == Value) return;
  state_ = Value;
  // A new state starts without changes, so the flag is cleared before the sources hear of the
  // state.
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Switches the state without telling the sources, and DataEvent passes nothing on until the depth
// is back to 0. Each call needs a RestoreState with the returned value, also on an exception.
TDataSetState TDataSet::SetTempState(TDataSetState Value) noexcept {
  const TDataSetState old = state_;
  state_ = Value;
  ++tempStateDepth_;
  return old;
}

void TDataSet::RestoreState(TDataSetState Value) noexcept {
  state_ = Value;
  if (tempStateDepth_ > 0) --tempStateDepth_;
}

// ---- data events, sources and controls

void TDataSet::DataEvent(TDataEvent Event, const TDataEventInfo& Info) {
  // Done before the holds below, so calculated fields and the field's own change handling keep up
  // even with controls disabled.
  if (Event == TDataEvent::deFieldChange && Info.Field != nullptr) FieldChanged(*Info.Field);
  if (tempStateDepth_ > 0) return;
  const bool held = disableCount_ > 0 || state_ == TDataSetState::dsBlockRead;
  if (held && Event != TDataEvent::deUpdateRecord && Event != TDataEvent::deCheckBrowseMode &&
      Event != TDataEvent::deFocusControl) {
    // Held events are not queued but merged into one flag. A state change is not flagged, because
    // EnableControls finds it by comparing states.
    if (Event != TDataEvent::deUpdateState) heldDataChange_ = true;
    return;
  }
  NotifySources(Event, Info);
}

void TDataSet::FieldChanged(TField& Field) {
  const TFieldKind kind = Field.FieldKind();
  if (kind == TFieldKind::fkData || kind == TFieldKind::fkInternalCalc) modified_ = true;
  // While a search key is edited, neither the calculated fields nor the field's Change run.
  if (state_ == TDataSetState::dsSetKey) return;
  // Limited to data fields, so that a value set during the calculation does not start another one
  // for calculated fields.
  if (calcFieldsSize_ > 0 && autoCalcFields_ && kind == TFieldKind::fkData && ActiveBuffer() != nullptr)
    CalculateFields(ActiveBuffer());
  Field.Change();
}

void TDataSet::NotifySources(TDataEvent Event, const TDataEventInfo& Info) {
  dataSources_.ForEach([&](TDataSource& Source) { Source.DataEvent(Event, Info); });
}

bool TDataSet::ChecksWhileBrowsing() const {
  bool wanted = false;
  dataSources_.ForEach([&](const TDataSource& Source) { wanted = wanted || Source.ChecksWhileBrowsing(); });
  return wanted;
}

int32_t TDataSet::WantedBufferCount() const {
  // At least one buffer is needed even without sources; links wanting 1, 12 and 5 records give 12.
  int32_t wanted = 1;
  dataSources_.ForEach([&](const TDataSource& Source) { wanted = std::max(wanted, Source.MaxBufferCount()); });
  return wanted;
}

void TDataSet::DisableControls() noexcept {
  // Calls nest: the outermost one remembers the state, which the matching EnableControls compares
  // with.
  if (disableCount_++ == 0) {
    disableState_ = state_;
    heldDataChange_ = false;
  }
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0 || --disableCount_ > 0) return;
  // Block reading still holds the events back; SetBlockReadSize sends the held change when it
  // ends.
  if (state_ == TDataSetState::dsBlockRead) return;
  if (state_ != disableState_) NotifySources(TDataEvent::deUpdateState, {});
  const bool changed = heldDataChange_;
  heldDataChange_ = false;
  // If the data set was closed at either end of the pause, the state event alone tells the links,
  // and no extra data event follows.
  if (changed && state_ != TDataSetState::dsInactive && disableState_ != TDataSetState::dsInactive)
    NotifySources(TDataEvent::deDataSetChange, {});
}

void TDataSet::AddDataSource(TDataSource& Source) {
  dataSources_.Add(Source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource& Source) noexcept {
  dataSources_.Remove(Source);
  if (!IsDestroying()) {
    try {
      UpdateBufferCount();
    } catch (...) {
      // Shrinking the ring reads nothing; a failing refill leaves fewer records buffered.
    }
  }
}

bool TDataSet::IsLinkedTo(const TDataSource* Source) const {
  // A chain of masters longer than this is a loop already.
  for (int32_t depth = 0; Source != nullptr && depth < 1000; ++depth) {
    const TDataSet* dataSet = Source->DataSet();
    if (dataSet == nullptr) return false;
    if (dataSet == this) return true;
    Source = dataSet->GetDataSource();
  }
  // The loop ends with a source left only when the depth limit was hit, so an endless chain counts
  // as linked; a chain that ran out gives false.
  return Source != nullptr;
}

// ---- filters

void TDataSet::SetFilterText(const std::string& Text) {
  if (Active()) {
    CheckBrowseMode();
    if (Text == filterText_) return;
    filterText_ = Text;
    // The records need rereading only if the filter is on; otherwise the text just waits for
    // SetFiltered.
    if (filtered_) First();
  } else {
    filterText_ = Text;
  }
}

void TDataSet::SetFiltered(bool Value) {
  if (Active()) {
    CheckBrowseMode();
    if (Value == filtered_) return;
    filtered_ = Value;
    First();
  } else {
    filtered_ = Value;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions Options) {
  if (Active()) {
    CheckBrowseMode();
    if (Options == filterOptions_) return;
    filterOptions_ = Options;
    if (filtered_) First();
  } else {
    filterOptions_ = Options;
  }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent Handler) {
  if (Active()) {
    CheckBrowseMode();
    // Handlers cannot be compared with each other, so unlike the other filter setters this one has
    // no early exit.
    onFilterRecord_ = std::move(Handler);
    if (filtered_) First();
  } else {
    onFilterRecord_ = std::move(Handler);
  }
}

// ---- defaults

TFieldClass TDataSet::GetFieldClass(TFieldType Type) const { return DefaultFieldClass(Type); }

std::unique_ptr<platform::Stream> TDataSet::CreateBlobStream(TField&, TBlobStreamMode) {
  // No value is returned here, so the call must raise; descendants with blob fields override this.
  DatabaseErrorFmt(msg::kNoBlobStream, Name(), this);
}

void TDataSet::DefChanged(TDefCollection&) {}

bool TDataSet::FindRecord(bool, bool) { return false; }

void TDataSet::SetRecNo(int32_t) {}

bool TDataSet::BookmarkValid(const TBookmark&) const { return false; }

int32_t TDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const {
  // An empty bookmark sorts after a filled one, and two empty ones are equal.
  if (A.empty() || B.empty()) return A.empty() == B.empty() ? 0 : (A.empty() ? 1 : -1);
  // Without the source's order: equal bytes are the same record, others in byte order.
  return A < B ? -1 : (A == B ? 0 : 1);
}

bool TDataSet::Locate(std::string_view, const TVariantArray&, TLocateOptions) {
  DatabaseErrorFmt(msg::kNoLocate, Name(), this);
}

TVariantArray TDataSet::Lookup(std::string_view, const TVariantArray&, std::string_view) {
  DatabaseErrorFmt(msg::kNoLocate, Name(), this);
}

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

void TDataSet::FreeRecordBuffer(std::unique_ptr<uint8_t[]>& Buffer) { Buffer.reset(); }

} // namespace platform::dataset
