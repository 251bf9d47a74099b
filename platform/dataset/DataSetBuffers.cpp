// TDataSet: the ring of record buffers and how records enter it, the
// resynchronisation of the ring with the source, and calculated fields.

#include <algorithm>
#include <cstring>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

// ---- the ring

void TDataSet::AllocateRing(int32_t Count) {
  ReleaseRing();
  // One buffer more than Count, because each record is fetched into Slot(recordCount_) before it
  // joins the ring. That index must exist even when recordCount_ equals bufferCount_.
  store_.reserve(static_cast<size_t>(Count) + 1);
  for (int32_t i = 0; i <= Count; ++i) {
    store_.push_back(AllocRecordBuffer());
    ring_.push_back(store_.back().get());
  }
  head_ = 0;
  bufferCount_ = Count;
  ClearBuffers();
}

void TDataSet::ReleaseRing() {
  // FreeRecordBuffer comes first so that a descendant can release what it keeps for the buffer.
  // ring_ holds plain pointers into store_ and must be emptied with it.
  for (auto& buffer : store_) FreeRecordBuffer(buffer);
  store_.clear();
  ring_.clear();
  head_ = 0;
  bufferCount_ = 0;
  calcBuffer_ = nullptr;
  ClearBuffers();
}

void TDataSet::UpdateBufferCount() {
  if (ring_.empty()) return;
  const int32_t wanted = WantedBufferCount();
  if (wanted != bufferCount_) SetBufferCount(wanted);
}

void TDataSet::StraightenRing() {
  std::rotate(ring_.begin(), ring_.begin() + static_cast<ptrdiff_t>(head_), ring_.end());
  head_ = 0;
}

void TDataSet::SetBufferCount(int32_t Count) {
  // Both branches treat ring_ by plain index: shrinking cuts its tail and growing appends to it.
  // That matches the ring's order only while head_ is 0.
  StraightenRing();
  if (Count < bufferCount_) {
    // Drop records from the end, then from the front, never the active one.
    while (recordCount_ > Count) {
      if (activeRecord_ < recordCount_ - 1) {
        --recordCount_;
      } else {
        // The active record is the last one here, so the first is moved behind it and cut off by
        // the lower count. With records A B C D, C active and Count 2, D goes first, then A, which
        // leaves B C and activeRecord_ 1.
        MoveBuffer(0, recordCount_ - 1);
        --recordCount_;
        --activeRecord_;
      }
    }
    // The cursor may stand on a dropped record; -1 makes the next SetCurrentRecord position it
    // again.
    if (currentRecord_ >= recordCount_) currentRecord_ = -1;
    // The buffers from index Count + 1 on hold no record now.
    for (size_t i = static_cast<size_t>(Count) + 1; i < ring_.size(); ++i) {
      // store_ does not follow the ring's order once buffers have moved, so the owner is found by
      // its pointer.
      auto owner = std::find_if(store_.begin(), store_.end(), [&](const auto& b) { return b.get() == ring_[i]; });
      FreeRecordBuffer(*owner);
      store_.erase(owner);
    }
    ring_.resize(static_cast<size_t>(Count) + 1);
    bufferCount_ = Count;
  } else {
    for (int32_t i = bufferCount_; i < Count; ++i) {
      store_.push_back(AllocRecordBuffer());
      ring_.push_back(store_.back().get());
    }
    bufferCount_ = Count;
  }
  // Fill the ring where records are missing; while editing the ring keeps
  // what it holds until the edit ends and the data set resynchronises.
  if (recordCount_ > 0 && (state_ == TDataSetState::dsBrowse || state_ == TDataSetState::dsBlockRead)) {
    // Following records come first; prior ones only take the places still free.
    GetNextRecords();
    GetPriorRecords();
  }
  if (Active()) DataEvent(TDataEvent::deDataSetChange);
}

void TDataSet::ClearBuffers() noexcept {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

void TDataSet::ActivateBuffers() noexcept {
  recordCount_ = 1;
  activeRecord_ = 0;
  currentRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

// Buffers between From and To shift by one place and keep their order. currentRecord_ is corrected
// here but activeRecord_ is not, so a caller that wants it to follow its record must adjust it.
void TDataSet::MoveBuffer(int32_t From, int32_t To) {
  if (From == To) return;
  const auto last = static_cast<int32_t>(ring_.size()) - 1;
  if (From == 0 && To == last) {
    // With slots A B C D and head_ 0, head_ becomes 1 and the order reads B C D A.
    head_ = head_ == ring_.size() - 1 ? 0 : head_ + 1; // the whole ring forward by one
  } else if (From == last && To == 0) {
    head_ = head_ == 0 ? ring_.size() - 1 : head_ - 1; // the whole ring back by one
  } else {
    const TRecordBuffer moved = Slot(From);
    if (From < To)
      for (int32_t i = From; i < To; ++i) Slot(i) = Slot(i + 1);
    else
      for (int32_t i = From; i > To; --i) Slot(i) = Slot(i - 1);
    Slot(To) = moved;
  }
  // The cursor stays with the buffer it stood on.
  if (currentRecord_ == From)
    currentRecord_ = To;
  else if (From < To && currentRecord_ > From && currentRecord_ <= To)
    --currentRecord_;
  else if (To < From && currentRecord_ >= To && currentRecord_ < From)
    ++currentRecord_;
}

void TDataSet::SetCurrentRecord(int32_t Index) {
  // This shortcut relies on currentRecord_ being -1 whenever the cursor's place is uncertain.
  if (currentRecord_ == Index) return;
  const TRecordBuffer buffer = Slot(Index);
  switch (GetBookmarkFlag(buffer)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted:
      InternalSetToRecord(buffer);
      break;
    case TBookmarkFlag::bfBOF:
      InternalFirst();
      break;
    case TBookmarkFlag::bfEOF:
      InternalLast();
      break;
  }
  // Set only once the source call has returned, so an exception leaves the old index.
  currentRecord_ = Index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
  if (GetRecord(Slot(recordCount_), TGetMode::gmNext, true) != TGetResult::grOK) {
    // The failed fetch may have moved the cursor off the last record, so its index no longer
    // counts.
    CursorPosChanged();
    return false;
  }
  // A full ring scrolls: A B C with D in the spare becomes B C D, and A's buffer is the new spare.
  // activeRecord_ keeps its index and so names the following record.
  if (recordCount_ == 0)
    ActivateBuffers();
  else if (recordCount_ < bufferCount_)
    ++recordCount_;
  else
    MoveBuffer(0, recordCount_);
  currentRecord_ = recordCount_ - 1;
  return true;
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(Slot(recordCount_), TGetMode::gmPrior, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    // The fetched record goes in front. In a full ring the last record thereby lands in the spare
    // slot, and activeRecord_, unchanged, names the record before.
    MoveBuffer(recordCount_, 0);
    if (recordCount_ < bufferCount_) {
      ++recordCount_;
      // The other records moved up one index, so this keeps the same record active.
      ++activeRecord_;
    }
  }
  currentRecord_ = 0;
  return true;
}

// Stops at a full ring, so it fills free places but never scrolls.
int32_t TDataSet::GetNextRecords() {
  int32_t count = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
  return count;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t count = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
  return count;
}

void TDataSet::Resync(TResyncMode Mode) {
  const TRecordBuffer spare = Slot(recordCount_);
  if (Mode.Contains(TResyncModeFlag::rmExact)) {
    CursorPosChanged();
    if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError(msg::kRecordNotFound, this);
  } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    // No record at, after or before the cursor: the data set counts as empty, with Bof and Eof
    // both true.
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  // Taken before ActivateBuffers resets activeRecord_ to 0. With five buffers rmCenter gives 2:
  // two prior records are fetched, then up to two following. If only one follows, GetPriorRecords
  // adds a third prior record and the active index ends at 3.
  int32_t before = Mode.Contains(TResyncModeFlag::rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  try {
    while (before > 0 && GetPriorRecord()) --before;
    GetNextRecords();
    GetPriorRecords();
  } catch (...) {
    // The ring has already been rebuilt in part, so the links must hear of it even when a fetch
    // raises.
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange);
}

// ---- new records and calculated fields

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  SetBookmarkFlag(Buffer, TBookmarkFlag::bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  const TDataSetState old = SetTempState(TDataSetState::dsCalcFields);
  calcBuffer_ = Buffer;
  try {
    ClearCalcFields(Buffer);
    for (TField* field : fields_)
      if (field->FieldKind() == TFieldKind::fkLookup) CalcLookupValue(*field);
    // Runs after the lookup fields are filled, so the handler can use their values.
    Fire(OnCalcFields);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
}

void TDataSet::CalcLookupValue(TField& Field) {
  TDataSet* lookup = Field.LookupDataSet();
  // Without an open lookup data set the field stays as ClearCalcFields left it.
  if (lookup == nullptr || !lookup->Active()) return;
  TVariantArray keys;
  // The key values follow the order of KeyFields, which must pair up with LookupKeyFields.
  for (const TField* key : GetFieldList(Field.KeyFields())) keys.push_back(key->GetAsVariant());
  const TVariantArray values = lookup->Lookup(Field.LookupKeyFields(), keys, Field.LookupResultField());
  if (!values.empty()) Field.SetAsVariant(values.front());
}

bool TDataSet::ReadCalcField(const TField& Field, const uint8_t* CalcArea, void* Value) {
  const uint8_t* slot = CalcArea + Field.Offset();
  // A zero presence byte means Null, and Value is left untouched. A null Value only asks whether
  // there is one.
  if (slot[0] == 0) return false;
  if (Value != nullptr) std::memcpy(Value, slot + 1, static_cast<size_t>(Field.DataSize()));
  return true;
}

void TDataSet::WriteCalcField(const TField& Field, uint8_t* CalcArea, const void* Value) {
  // A field takes DataSize + 1 bytes: at offset 10 with size 4, byte 10 is the presence byte and
  // 11 to 14 hold the value.
  uint8_t* slot = CalcArea + Field.Offset();
  slot[0] = Value != nullptr ? 1 : 0;
  if (Value != nullptr)
    std::memcpy(slot + 1, Value, static_cast<size_t>(Field.DataSize()));
  else
    std::memset(slot + 1, 0, static_cast<size_t>(Field.DataSize()));
}

} // namespace platform::dataset
