/*
 * Keeps typed rows in memory and presents them as a data set that can be ordered, filtered,
 * searched, edited and tied to a master. TMemoryTable owns the rows and gives each an id; data
 * sets only point to the table, so several can share one, and it must outlive them. Each data set
 * builds a view, the row numbers inside its master range in index order, and notes the table
 * version it was built from. Rows are copied from the view into record buffers, fields read and
 * write those buffers, and posting copies a buffer back. Ids carry cursor and bookmarks across
 * changes, because row numbers shift.
 */
#include "tests/platform/dataset/MemoryDataSet.h"

#include <algorithm>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "foundation/NvxString.h"
#include "platform/dataset/BlobField.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/DateTimeFields.h"
#include "platform/dataset/FieldText.h"

namespace nvxtest {

using ds::TDataSetState;

namespace {

// Bytes a value takes in a row, not counting the presence byte in front of it. Texts include their
// terminating zero: a string of 10 takes 11 bytes, a wide one 22, and a GUID 38 characters plus
// one. Blobs and memos take 0 because their content lives outside the row, in Blobs.
int32_t TypeDataSize(ds::TFieldType Type, int32_t Size) {
  switch (Type) {
    case ds::TFieldType::ftString:
      return Size + 1;
    case ds::TFieldType::ftGuid:
      return 39;
    case ds::TFieldType::ftWideString:
      return (Size + 1) * 2;
    case ds::TFieldType::ftSmallint:
    case ds::TFieldType::ftWord:
    case ds::TFieldType::ftBoolean:
      return 2;
    case ds::TFieldType::ftInteger:
    case ds::TFieldType::ftAutoInc:
    case ds::TFieldType::ftDate:
    case ds::TFieldType::ftTime:
      return 4;
    case ds::TFieldType::ftLargeint:
    case ds::TFieldType::ftFloat:
    case ds::TFieldType::ftDateTime:
      return 8;
    default:
      return 0;
  }
}

bool IsBlobType(ds::TFieldType Type) { return Type == ds::TFieldType::ftBlob || Type == ds::TFieldType::ftMemo; }

// A slot is one presence byte followed by the value. The value therefore usually lies unaligned,
// which is why it is copied with memcpy and not accessed through a typed pointer.
template <class T>
void Put(uint8_t* Slot, T Value) {
  Slot[0] = 1;
  std::memcpy(Slot + 1, &Value, sizeof Value);
}

// Does not look at the presence byte, so the caller checks it first; T must have the width
// TypeDataSize gives the column.
template <class T>
T Get(const uint8_t* Slot) {
  T value;
  std::memcpy(&value, Slot + 1, sizeof value);
  return value;
}

// A column's value in a row as a tagged value (Null for none); the order and
// the master link compare these.
TNvxVariant SlotValue(const TMemoryTable& Table, const TMemoryTable::RowView& Row, int32_t Column) {
  TNvxVariant value;
  const uint8_t* slot = Row.Data + Table.ColumnOffset(Column);
  const TMemoryColumn& column = Table.Columns()[static_cast<size_t>(Column)];
  if (slot[0] == 0) {
    value.SetNull();
    return value;
  }
  switch (column.Type) {
    case ds::TFieldType::ftString:
    case ds::TFieldType::ftGuid:
      // Reading up to the terminating zero works because a slot has room for one character more
      // than the column size and PutValue never fills that last one.
      value.SetString(NvxAnsiToWide(reinterpret_cast<const char*>(slot + 1)));
      break;
    case ds::TFieldType::ftWideString:
      value.SetString(std::u16string(reinterpret_cast<const char16_t*>(slot + 1)));
      break;
    case ds::TFieldType::ftSmallint:
      value.SetInteger(Get<int16_t>(slot));
      break;
    case ds::TFieldType::ftWord:
    case ds::TFieldType::ftBoolean:
      // Read unsigned, so the bytes of 65535 do not come back as -1.
      value.SetInteger(Get<uint16_t>(slot));
      break;
    case ds::TFieldType::ftInteger:
    case ds::TFieldType::ftAutoInc:
    case ds::TFieldType::ftDate:
    case ds::TFieldType::ftTime:
      // Dates and times come out as their stored integers, which sort in the same order as the
      // days and times they stand for.
      value.SetInteger(Get<int32_t>(slot));
      break;
    case ds::TFieldType::ftLargeint:
      value.SetInteger(Get<int64_t>(slot));
      break;
    case ds::TFieldType::ftFloat:
    case ds::TFieldType::ftDateTime:
      value.SetReal(Get<double>(slot));
      break;
    default:
      // Memos and blobs come from the row's Blobs entry, with their bytes converted as code page
      // text.
      value.SetString(NvxAnsiToWide(Row.Blobs[static_cast<size_t>(Column)]));
  }
  return value;
}

// Writes a tagged value into a row's column.
void PutValue(const TMemoryTable& Table, TMemoryTable::Row& Row, int32_t Column, const TNvxVariant& Value) {
  uint8_t* slot = Row.Data.data() + Table.ColumnOffset(Column);
  const TMemoryColumn& column = Table.Columns()[static_cast<size_t>(Column)];
  // Leaves the slot as it is, which means Null only because callers pass a row fresh from NewRow.
  // On a filled row the old value would remain.
  if (Value.IsNull() || Value.IsEmpty()) return;
  switch (column.Type) {
    case ds::TFieldType::ftString:
    case ds::TFieldType::ftGuid: {
      const std::string text = Value.Kind() == kNvxVarString ? NvxWideToAnsi(Value.Text()) : Value.ToString();
      slot[0] = 1;
      // Copies the characters without a terminator and cuts longer texts at the column size. The
      // zeros that NewRow put there end the text.
      std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(column.Size)));
      break;
    }
    case ds::TFieldType::ftWideString: {
      const std::u16string text = Value.Text();
      slot[0] = 1;
      std::memcpy(slot + 1, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(column.Size)) * 2);
      break;
    }
    case ds::TFieldType::ftSmallint:
    case ds::TFieldType::ftWord:
      // One cast serves both types: -1 becomes 65535, whose two bytes read back as -1 through
      // Get<int16_t>.
      Put(slot, static_cast<uint16_t>(Value.Integer()));
      break;
    case ds::TFieldType::ftBoolean:
      // Brings every true value, such as the -1 of a Boolean field, to the single stored form 1,
      // so that comparisons of stored flags agree.
      Put(slot, static_cast<uint16_t>(Value.Integer() != 0 ? 1 : 0));
      break;
    case ds::TFieldType::ftInteger:
    case ds::TFieldType::ftAutoInc:
      Put(slot, static_cast<int32_t>(Value.Integer()));
      break;
    case ds::TFieldType::ftLargeint:
      Put(slot, Value.Integer());
      break;
    case ds::TFieldType::ftFloat:
      Put(slot, static_cast<double>(Value.ToFloat()));
      break;
    case ds::TFieldType::ftDate:
      Put(slot, NvxDayToRtlDay(NvxDateToDayNumber(Value.ToTimeStamp().Date)));
      break;
    case ds::TFieldType::ftTime:
      Put(slot, Value.ToTimeStamp().Time);
      break;
    case ds::TFieldType::ftDateTime:
      Put(slot, ds::RtlStampToMSecs(NvxTimeStampToRtl(Value.ToTimeStamp())));
      break;
    case ds::TFieldType::ftBlob:
    case ds::TFieldType::ftMemo: {
      auto& blob = Row.Blobs[static_cast<size_t>(Column)];
      if (Value.Kind() == kNvxVarBytes)
        blob.assign(Value.Bytes().begin(), Value.Bytes().end());
      else
        blob = NvxWideToAnsi(Value.Text());
      // An empty blob counts as Null, unlike an empty string, which is stored as present.
      slot[0] = blob.empty() ? 0 : 1;
      break;
    }
    default:
      break;
  }
}

// -1, 0 or 1; Null sorts first. CaseInsensitive and Partial (A starts with B) apply to texts.
int CompareValues(const TNvxVariant& A, const TNvxVariant& B, bool CaseInsensitive = false, bool Partial = false) {
  // Two Nulls are equal here, which suits ordering. Code for which Null must match nothing has to
  // test for it separately, as Rebuild does.
  if (A.IsNull() || B.IsNull()) return A.IsNull() == B.IsNull() ? 0 : (A.IsNull() ? -1 : 1);
  if (A.Kind() == kNvxVarString && B.Kind() == kNvxVarString) {
    std::u16string a = A.Text();
    std::u16string b = B.Text();
    if (CaseInsensitive) {
      NvxUpperCaseInPlaceW(a);
      NvxUpperCaseInPlaceW(b);
    }
    // Cutting A to the length of B turns "starts with" into equality: "Muster" against "Mus"
    // compares as equal. An empty B matches any text. The cut follows the upper-casing, so both
    // options combine.
    if (Partial && a.size() > b.size()) a.resize(b.size());
    return a < b ? -1 : (a == b ? 0 : 1);
  }
  // Treats every kind from kNvxVarTime through kNvxVarTimeStamp as a time kind, so it depends on
  // the numbering of these constants.
  const bool aTime = A.Kind() >= kNvxVarTime && A.Kind() <= kNvxVarTimeStamp;
  const bool bTime = B.Kind() >= kNvxVarTime && B.Kind() <= kNvxVarTimeStamp;
  if (aTime && bTime) return CompareTimeStamps(A.ToTimeStamp(), B.ToTimeStamp());
  // Any other pair, including a text against a number, is compared by its numeric value.
  const long double a = A.ToFloat();
  const long double b = B.ToFloat();
  return a < b ? -1 : (a == b ? 0 : 1);
}

} // namespace

// ---- TMemoryTable

TMemoryTable::TMemoryTable(std::vector<TMemoryColumn> Columns) : columns_(std::move(Columns)) {
  // Lays the columns out one after another, each with a presence byte before its data. For an
  // integer, an integer and a string of 20, the offsets are 0, 5 and 10 and the row takes 32
  // bytes.
  for (TMemoryColumn& column : columns_) {
    if (column.Size == 0) column.Size = ds::DefaultFieldSize(column.Type);
    // offsets_ still has one entry per earlier column, so its size is this column's index. This
    // has to stay ahead of the push_back to offsets_.
    if (IsBlobType(column.Type)) blobColumns_.push_back(static_cast<int32_t>(offsets_.size()));
    offsets_.push_back(rowSize_);
    dataSizes_.push_back(TypeDataSize(column.Type, column.Size));
    rowSize_ += 1 + dataSizes_.back();
  }
}

int32_t TMemoryTable::ColumnIndex(std::string_view Name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (ds::SameName(columns_[i].Name, Name)) return static_cast<int32_t>(i);
  return -1;
}

// The position holds only until the next insertion or removal; -1 means the row no longer exists.
int32_t TMemoryTable::IndexOfId(int32_t Id) const {
  const auto it = indexOfId_.find(Id);
  return it == indexOfId_.end() ? -1 : it->second;
}

TMemoryTable::Row TMemoryTable::NewRow() const {
  Row row;
  // All zeros means every presence byte says Null, and it also supplies the terminators that
  // PutValue relies on.
  row.Data.assign(static_cast<size_t>(rowSize_), 0);
  // One entry for each column, not just for blob columns, so that a column number can be used as
  // the index directly.
  row.Blobs.resize(columns_.size());
  return row;
}

// Columns without a value stay Null, and surplus values are ignored.
int32_t TMemoryTable::AppendValues(const std::vector<TNvxVariant>& Values) {
  Row row = NewRow();
  for (size_t i = 0; i < Values.size() && i < columns_.size(); ++i)
    PutValue(*this, row, static_cast<int32_t>(i), Values[i]);
  return Insert(Count(), std::move(row));
}

// data_, ids_ and blobs_ run in parallel and must change together. The id comes from a counter
// that is not turned back on removal, so an old bookmark cannot point at a new row.
int32_t TMemoryTable::Insert(int32_t At, Row NewRow) {
  const int32_t id = nextId_++;
  At = std::clamp(At, 0, Count());
  const auto bytes = static_cast<size_t>(At) * static_cast<size_t>(rowSize_);
  data_.insert(data_.begin() + static_cast<ptrdiff_t>(bytes), NewRow.Data.begin(), NewRow.Data.end());
  ids_.insert(ids_.begin() + At, id);
  blobs_.insert(blobs_.begin() + At, std::move(NewRow.Blobs));
  // Count already includes the new row. An appended row needs just its own index entry; an
  // insertion further up shifts all later rows, so the index is rebuilt.
  if (At == Count() - 1)
    indexOfId_[id] = At;
  else
    Reindex();
  ++version_;
  return id;
}

// Data must supply at least a full row, of which only the row part is taken. The row keeps its id
// and position, so no reindexing is needed, but the version still goes up because the new values
// may affect range and order in a view.
void TMemoryTable::Update(int32_t Id, const uint8_t* Data, const std::vector<std::string>& Blobs) {
  const int32_t at = IndexOfId(Id);
  if (at < 0) ds::DatabaseError(ds::msg::kRecordNotFound);
  std::memcpy(data_.data() + static_cast<size_t>(at) * static_cast<size_t>(rowSize_), Data,
              static_cast<size_t>(rowSize_));
  blobs_[static_cast<size_t>(at)] = Blobs;
  ++version_;
}

void TMemoryTable::Remove(int32_t Id) {
  const int32_t at = IndexOfId(Id);
  if (at < 0) ds::DatabaseError(ds::msg::kRecordNotFound);
  // Rows lie back to back, so removing one closes the gap and moves every later row down; Reindex
  // then corrects their positions.
  const auto first = data_.begin() + static_cast<ptrdiff_t>(at) * rowSize_;
  data_.erase(first, first + rowSize_);
  ids_.erase(ids_.begin() + at);
  blobs_.erase(blobs_.begin() + at);
  Reindex();
  ++version_;
}

void TMemoryTable::Reindex() {
  indexOfId_.clear();
  for (size_t i = 0; i < ids_.size(); ++i) indexOfId_[ids_[i]] = static_cast<int32_t>(i);
}

// ---- the data set's record buffer: the row, the calculated fields, then this

struct TMemoryDataSet::RecordInfo {
  // Id of the table row in this buffer. For an inserted record it can name the row to insert in
  // front of; InternalPost reads it that way.
  int32_t Id;
  // Index into blobSlots_. The strings cannot live in the buffer itself, which is raw bytes
  // handled with memcpy and memset. The number stays with the buffer until FreeRecordBuffer
  // returns it.
  int32_t BlobSlot;
  ds::TBookmarkFlag Flag;
};

// A blob value of one buffer as a stream. A writing stream replaces the value
// and, when it goes, marks the field present and changed.
class TMemoryDataSet::BlobStream : public platform::Stream {
public:
  BlobStream(TMemoryDataSet& DataSet, ds::TField& Field, uint8_t* Slot, std::string& Value, bool Writing)
      : dataSet_(DataSet), field_(Field), slot_(Slot), value_(Value), writing_(Writing) {
    // The old value goes as soon as the stream is created, not at the first write, so a writing
    // stream that is never written to leaves the field Null.
    if (writing_) value_.clear();
  }
  // The presence byte is set only here, so the field does not reflect the new content until the
  // stream is destroyed. The flags are set before the event, which lets handlers see the finished
  // value.
  ~BlobStream() override {
    if (!writing_) return;
    slot_[0] = value_.empty() ? 0 : 1;
    if (auto* blob = dynamic_cast<ds::TBlobField*>(&field_)) blob->SetModified(true);
    // A destructor must not throw: a failing change handler is dropped here.
    try {
      dataSet_.DataEvent(ds::TDataEvent::deFieldChange, {.Field = &field_});
    } catch (...) {
    }
  }
  int32_t Read(void* Buffer, int32_t Count) override {
    const int64_t left = static_cast<int64_t>(value_.size()) - position_;
    // Gives what is left, at most Count: with 6 bytes and position 4, a request for 10 returns 2.
    // The inner max covers a position left beyond the end after SetSize has shortened the value.
    const auto n = static_cast<int32_t>(std::clamp<int64_t>(Count, 0, std::max<int64_t>(left, 0)));
    std::memcpy(Buffer, value_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (!writing_ || Count <= 0) return 0;
    const auto end = static_cast<size_t>(position_ + Count);
    // Grows the value when needed but never shortens it: writing 3 bytes at position 4 of 6
    // overwrites two and makes the size 7.
    if (value_.size() < end) value_.resize(end);
    std::memcpy(value_.data() + position_, Buffer, static_cast<size_t>(Count));
    position_ += Count;
    return Count;
  }
  int64_t Seek(int64_t Offset, platform::SeekOrigin Origin) override {
    const auto size = static_cast<int64_t>(value_.size());
    int64_t target = position_;
    if (Origin == platform::SeekOrigin::Beginning) target = Offset;
    if (Origin == platform::SeekOrigin::Current) target = position_ + Offset;
    if (Origin == platform::SeekOrigin::End) target = size + Offset;
    // The position cannot leave the value, so seeking past the end leaves no gap for a later
    // write.
    position_ = std::clamp<int64_t>(target, 0, size);
    return position_;
  }
  int64_t GetSize() override { return static_cast<int64_t>(value_.size()); }
  void SetSize(int64_t Size) override {
    if (writing_) value_.resize(static_cast<size_t>(std::max<int64_t>(Size, 0)));
  }

private:
  TMemoryDataSet& dataSet_;
  ds::TField& field_;
  // Null for the empty stream that CreateBlobStream makes when there is no record; it is touched
  // only when writing_ is set.
  uint8_t* slot_;
  // Refers to a string owned by the data set, so the stream must not outlive the data set or the
  // record buffer it was opened on.
  std::string& value_;
  int64_t position_ = 0;
  bool writing_;
};

// Field access reads Buffer (in the calculated-fields state) while it lives.
class TMemoryDataSet::ReadingScope {
public:
  // ActiveRecBuf returns readBuffer_ before it looks at the state, which is how every field access
  // is diverted. The previous buffer and state are saved, so scopes can nest.
  ReadingScope(TMemoryDataSet& DataSet, ds::TRecordBuffer Buffer)
      : dataSet_(DataSet), old_(DataSet.SetTempState(TDataSetState::dsCalcFields)), oldBuffer_(DataSet.readBuffer_) {
    dataSet_.readBuffer_ = Buffer;
  }
  ~ReadingScope() {
    dataSet_.readBuffer_ = oldBuffer_;
    dataSet_.RestoreState(old_);
  }
  // A copy would restore the state a second time.
  ReadingScope(const ReadingScope&) = delete;
  ReadingScope& operator=(const ReadingScope&) = delete;

private:
  TMemoryDataSet& dataSet_;
  TDataSetState old_;
  ds::TRecordBuffer oldBuffer_;
};

TMemoryDataSet::TMemoryDataSet(TMemoryTable& Table) : table_(&Table), masterLink_(*this) {
  // Both handlers capture this, so they hold only while the object stays at its address.
  masterLink_.OnMasterChange = [this] { MasterChanged(); };
  masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
}

TMemoryDataSet::~TMemoryDataSet() {
  // Close has to run in this destructor: by the time the base destructor runs, the overrides of
  // this class, InternalClose among them, can no longer be reached.
  MarkDestroying();
  try {
    Close();
  } catch (...) {
    // Closing cancels an edit; nothing here can fail that matters any more.
  }
}

TMemoryDataSet::RecordInfo& TMemoryDataSet::Info(ds::TRecordBuffer Buffer) const {
  return *reinterpret_cast<RecordInfo*>(Buffer + infoOffset_);
}

// A buffer holds the row, the calculated fields and a RecordInfo on the next multiple of 8: 32 + 5
// bytes put it at 40. infoOffset_ is shared by all buffers, so neither size may change while one
// is allocated.
std::unique_ptr<uint8_t[]> TMemoryDataSet::AllocRecordBuffer() {
  // The bookkeeping follows the row and the calculated fields, aligned.
  infoOffset_ = (static_cast<size_t>(table_->RowSize() + CalcFieldsSize()) + 7) & ~size_t{7};
  const size_t size = infoOffset_ + sizeof(RecordInfo);
  auto buffer = std::make_unique<uint8_t[]>(size);
  int32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<int32_t>(blobSlots_.size());
    blobSlots_.emplace_back();
  }
  // Gives the slot one empty string per column, which also wipes what an earlier buffer left in a
  // reused slot.
  blobSlots_[static_cast<size_t>(slot)].assign(table_->Columns().size(), {});
  RecordInfo info{0, slot, ds::TBookmarkFlag::bfCurrent};
  std::memcpy(buffer.get() + infoOffset_, &info, sizeof info);
  return buffer;
}

void TMemoryDataSet::FreeRecordBuffer(std::unique_ptr<uint8_t[]>& Buffer) {
  // The slot number is stored inside the buffer, so it has to be read before the memory is
  // released.
  freeSlots_.push_back(Info(Buffer.get()).BlobSlot);
  Buffer.reset();
}

// ---- open and close

void TMemoryDataSet::InternalInitFieldDefs() {
  // Definitions follow column order, and the rest of the class depends on that: field number n
  // stands for column n - 1.
  FieldDefs().Clear();
  for (const TMemoryColumn& column : table_->Columns())
    FieldDefs().Add(column.Name, column.Type, column.Size, column.Required);
}

void TMemoryDataSet::InternalOpen() {
  open_ = true;
  // Clearing the flag makes Update fetch the definitions from the table again instead of keeping
  // those of an earlier opening.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  SetBookmarkSize(sizeof(int32_t));
  viewStale_ = true;
  // Comes after the fields are created and bound, because ApplyMasterRange looks them up by name.
  // Without an active master the range stays empty and every row is visible.
  if (masterLink_.Active() && !masterLink_.Fields().empty()) ApplyMasterRange();
  // Work buffers apart from those of the base class, for key entry, filtering and searching.
  // extraStore_ owns them; the three pointers only borrow, and Accepted later turns filterBuffer_
  // to whichever record it tests.
  for (ds::TRecordBuffer* buffer : {&keyBuffer_, &filterBuffer_, &lookupBuffer_}) {
    extraStore_.push_back(AllocRecordBuffer());
    *buffer = extraStore_.back().get();
    InternalInitRecord(*buffer);
  }
  InternalFirst();
}

void TMemoryDataSet::InternalClose() {
  open_ = false;
  // Dropping the range keeps a later opening without a master from showing the old master's rows.
  range_.clear();
  for (auto& buffer : extraStore_) FreeRecordBuffer(buffer);
  extraStore_.clear();
  keyBuffer_ = filterBuffer_ = lookupBuffer_ = nullptr;
}

// ---- the view and the cursor

void TMemoryDataSet::Rebuild() const {
  const auto oldSize = static_cast<int32_t>(view_.size());
  // Taken before the view is cleared, since afterwards it could no longer be told whether the
  // cursor stood on a row.
  const bool onRow = pos_ >= 0 && pos_ < oldSize && !gone_;
  view_.clear();
  for (int32_t i = 0; i < table_->Count(); ++i) {
    const TMemoryTable::RowView row = table_->RowAt(i);
    bool inRange = true;
    // A row must match every pair. The Null test is needed because CompareValues calls two Nulls
    // equal, and a master without a key must not show the details without one.
    for (const auto& [column, value] : range_)
      if (CompareValues(SlotValue(*table_, row, column), value) != 0 || value.IsNull()) inRange = false;
    if (inRange) view_.push_back(i);
  }
  const int32_t order = indexFieldName_.empty() ? -1 : table_->ColumnIndex(indexFieldName_);
  // The stable sort keeps rows with equal keys in table order, so rebuilding does not shuffle
  // them.
  if (order >= 0)
    std::stable_sort(view_.begin(), view_.end(), [&](int32_t a, int32_t b) {
      return CompareValues(SlotValue(*table_, table_->RowAt(a), order), SlotValue(*table_, table_->RowAt(b), order)) < 0;
    });
  viewPos_.clear();
  for (size_t i = 0; i < view_.size(); ++i) viewPos_[table_->RowAt(view_[i]).Id] = static_cast<int32_t>(i);
  viewVersion_ = table_->Version();
  viewStale_ = false;
  // The cursor's row: found again, or gone (the row after it now stands where
  // it stood); a cursor after the last row stays there.
  const auto size = static_cast<int32_t>(view_.size());
  if (onRow) {
    const auto it = viewPos_.find(cursorId_);
    if (it != viewPos_.end())
      pos_ = it->second;
    else
      gone_ = true;
  } else if (pos_ >= oldSize) {
    pos_ = size;
  }
  // Limits the cursor to the places that exist: -1 before the first row, up to size after the
  // last.
  pos_ = std::clamp<int32_t>(pos_, -1, size);
}

int32_t TMemoryDataSet::ViewPositionOf(int32_t Id) const {
  Sync();
  const auto it = viewPos_.find(Id);
  return it == viewPos_.end() ? -1 : it->second;
}

void TMemoryDataSet::PositionOn(int32_t Id) {
  const int32_t at = ViewPositionOf(Id);
  // A row can be missing from the view although it is in the table, for instance after an edit
  // moved it out of the master range. pos_ then stays where it was and gone_ tells GetRecord not
  // to trust it as the current row.
  if (at >= 0) {
    pos_ = at;
    cursorId_ = Id;
    gone_ = false;
  } else {
    gone_ = true;
  }
}

// Loads one view row into a buffer without moving the cursor; ViewPosition must lie inside the
// view. Calculated fields come last because they are worked out from the row and blobs copied
// before.
void TMemoryDataSet::Fill(ds::TRecordBuffer Buffer, int32_t ViewPosition) {
  const TMemoryTable::RowView row = table_->RowAt(view_[static_cast<size_t>(ViewPosition)]);
  std::memcpy(Buffer, row.Data, static_cast<size_t>(table_->RowSize()));
  RecordInfo& info = Info(Buffer);
  info.Id = row.Id;
  info.Flag = ds::TBookmarkFlag::bfCurrent;
  for (const int32_t column : table_->BlobColumns()) {
    const auto i = static_cast<size_t>(column);
    blobSlots_[static_cast<size_t>(info.BlobSlot)][i] = row.Blobs[i];
  }
  GetCalcFields(Buffer);
}

bool TMemoryDataSet::Accepted(ds::TRecordBuffer Buffer) {
  const ds::TFilterRecordEvent& handler = OnFilterRecord();
  // findMode_ applies the filter handler even while Filtered is off, which lets FindRecord search
  // through an unfiltered data set.
  if (!handler || !(Filtered() || findMode_)) return true;
  const TDataSetState old = SetTempState(TDataSetState::dsFilter);
  // In dsFilter state ActiveRecBuf hands out this pointer, so the handler's field reads see the
  // record under test.
  filterBuffer_ = Buffer;
  bool accept = true;
  try {
    handler(*this, accept);
  } catch (...) {
    RestoreState(old);
    throw;
  }
  RestoreState(old);
  return accept;
}

// Moves the cursor as Mode asks and loads the row. With gmNext and gmPrior the loop passes over
// rows the filter rejects until one fits or the end is reached; gmCurrent never moves and reports
// a rejected row as an error.
ds::TGetResult TMemoryDataSet::GetRecord(ds::TRecordBuffer Buffer, ds::TGetMode Mode, bool DoCheck) {
  Sync();
  const auto size = static_cast<int32_t>(view_.size());
  for (;;) {
    switch (Mode) {
      case ds::TGetMode::gmCurrent:
        if (pos_ < 0) return ds::TGetResult::grBOF;
        if (pos_ >= size) return ds::TGetResult::grEOF;
        if (gone_) {
          if (DoCheck) ds::DatabaseError(ds::msg::kRecordNotFound, this);
          return ds::TGetResult::grError;
        }
        break;
      case ds::TGetMode::gmNext:
        // When the cursor's row is gone, pos_ already points at its successor. With A, B, C and
        // the cursor on B at 1, removing B puts C at 1: next stays at 1 and gives C, while prior
        // steps to 0 and gives A.
        if (!gone_) ++pos_;
        gone_ = false;
        if (pos_ >= size) {
          pos_ = size;
          return ds::TGetResult::grEOF;
        }
        break;
      case ds::TGetMode::gmPrior:
        gone_ = false;
        if (--pos_ < 0) {
          pos_ = -1;
          return ds::TGetResult::grBOF;
        }
        break;
    }
    Fill(Buffer, pos_);
    // Remembered so that Rebuild can find the row again after the table has changed.
    cursorId_ = Info(Buffer).Id;
    if (Accepted(Buffer)) return ds::TGetResult::grOK;
    if (Mode == ds::TGetMode::gmCurrent) {
      if (DoCheck) ds::DatabaseError(ds::msg::kRecordNotFound, this);
      return ds::TGetResult::grError;
    }
  }
}

void TMemoryDataSet::InternalFirst() {
  // Stands before the first row, so the following gmNext delivers row 0. InternalLast mirrors this
  // with a position one past the end, for which it needs the current view size.
  pos_ = -1;
  gone_ = false;
}

void TMemoryDataSet::InternalLast() {
  Sync();
  pos_ = static_cast<int32_t>(view_.size());
  gone_ = false;
}

void TMemoryDataSet::InternalSetToRecord(ds::TRecordBuffer Buffer) { PositionOn(Info(Buffer).Id); }

void TMemoryDataSet::InternalGotoBookmark(const uint8_t* Bookmark) {
  int32_t id;
  std::memcpy(&id, Bookmark, sizeof id);
  // Checked before PositionOn, which would otherwise mark the cursor's row as gone for a bookmark
  // that leads nowhere.
  if (ViewPositionOf(id) < 0) ds::DatabaseError(ds::msg::kRecordNotFound, this);
  PositionOn(id);
}

void TMemoryDataSet::GetBookmarkData(ds::TRecordBuffer Buffer, uint8_t* Data) const {
  // A bookmark is just the row id, so it stays usable when rows are inserted, removed or reordered
  // around it.
  std::memcpy(Data, &Info(Buffer).Id, sizeof(int32_t));
}

void TMemoryDataSet::SetBookmarkData(ds::TRecordBuffer Buffer, const uint8_t* Data) {
  std::memcpy(&Info(Buffer).Id, Data, sizeof(int32_t));
}

ds::TBookmarkFlag TMemoryDataSet::GetBookmarkFlag(ds::TRecordBuffer Buffer) const { return Info(Buffer).Flag; }

void TMemoryDataSet::SetBookmarkFlag(ds::TRecordBuffer Buffer, ds::TBookmarkFlag Flag) { Info(Buffer).Flag = Flag; }

// ---- field values

ds::TRecordBuffer TMemoryDataSet::ActiveRecBuf() const {
  // A ReadingScope takes precedence over the state. Otherwise the state picks the buffer, and null
  // tells the callers that there is no record; GetFieldData then reports Null.
  if (readBuffer_ != nullptr) return readBuffer_;
  switch (State()) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc:
      return ActiveBuffer();
    case TDataSetState::dsSetKey:
      return keyBuffer_;
    case TDataSetState::dsCalcFields:
      return CalcBuffer();
    case TDataSetState::dsFilter:
      return filterBuffer_;
    case TDataSetState::dsInactive:
      return nullptr;
  }
  return nullptr;
}

bool TMemoryDataSet::GetFieldData(const ds::TField& Field, void* Buffer) const {
  const ds::TRecordBuffer record = ActiveRecBuf();
  if (record == nullptr) return false;
  // Calculated fields have no column; they are stored behind the row in the same buffer.
  if (Field.FieldNo() <= 0) return ReadCalcField(Field, record + table_->RowSize(), Buffer);
  const int32_t column = Field.FieldNo() - 1;
  const uint8_t* slot = record + table_->ColumnOffset(column);
  if (slot[0] == 0) return false;
  // With no Buffer the call only asks whether a value is present.
  if (Buffer == nullptr) return true;
  // The fixed widths copied inline: reading a field is the hot path of a walk.
  switch (const int32_t size = table_->ColumnDataSize(column)) {
    case 2:
      std::memcpy(Buffer, slot + 1, 2);
      break;
    case 4:
      std::memcpy(Buffer, slot + 1, 4);
      break;
    case 8:
      std::memcpy(Buffer, slot + 1, 8);
      break;
    default:
      if (size > 8 && size <= 16) { // short texts: two overlapping words
        // For 11 bytes the two copies cover bytes 0 to 7 and 3 to 10; the overlap writes the same
        // bytes twice. Buffer must have room for the full column width, not just for the text.
        std::memcpy(Buffer, slot + 1, 8);
        std::memcpy(static_cast<uint8_t*>(Buffer) + size - 8, slot + 1 + size - 8, 8);
      } else {
        std::memcpy(Buffer, slot + 1, static_cast<size_t>(size));
      }
  }
  return true;
}

void TMemoryDataSet::SetFieldData(ds::TField& Field, const void* Buffer) {
  const TDataSetState state = State();
  // The comparison relies on the order of the TDataSetState constants between dsEdit and
  // dsNewValue.
  const bool editing = (state >= TDataSetState::dsEdit && state <= TDataSetState::dsNewValue) ||
                       state == TDataSetState::dsInternalCalc;
  if (!editing) ds::DatabaseError(ds::msg::kNotEditing, this);
  const ds::TRecordBuffer record = ActiveRecBuf();
  if (Field.FieldNo() <= 0) {
    // A calculated field can be set only while fields are being calculated, and the check further
    // down refuses stored fields in dsCalcFields state. A calculation thus cannot alter the row it
    // is based on.
    if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsInternalCalc)
      ds::DatabaseErrorFmt(ds::msg::kFieldReadOnly, Field.DisplayName(), this);
    WriteCalcField(Field, record + table_->RowSize(), Buffer);
    return;
  }
  if (state == TDataSetState::dsCalcFields) ds::DatabaseError(ds::msg::kNotEditing, this);
  if (Field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
    ds::DatabaseErrorFmt(ds::msg::kFieldReadOnly, Field.DisplayName(), this);
  // Runs before the slot is touched, so an exception from validation leaves the old value in
  // place.
  Field.Validate(Buffer);
  const int32_t column = Field.FieldNo() - 1;
  uint8_t* slot = record + table_->ColumnOffset(column);
  const auto size = static_cast<size_t>(table_->ColumnDataSize(column));
  slot[0] = Buffer != nullptr ? 1 : 0;
  if (Buffer != nullptr)
    std::memcpy(slot + 1, Buffer, size);
  else
    std::memset(slot + 1, 0, size);
  // Filter and new-value writes do not announce a field change.
  if (state != TDataSetState::dsFilter && state != TDataSetState::dsNewValue)
    DataEvent(ds::TDataEvent::deFieldChange, {.Field = &Field});
}

std::unique_ptr<platform::Stream> TMemoryDataSet::CreateBlobStream(ds::TField& Field, ds::TBlobStreamMode Mode) {
  // Every mode except bmRead counts as writing, and a writing stream starts out empty.
  const bool writing = Mode != ds::TBlobStreamMode::bmRead;
  if (writing) {
    if (State() != TDataSetState::dsEdit && State() != TDataSetState::dsInsert)
      ds::DatabaseError(ds::msg::kNotEditing, this);
    if (Field.ReadOnly()) ds::DatabaseErrorFmt(ds::msg::kFieldReadOnly, Field.DisplayName(), this);
  }
  const ds::TRecordBuffer record = ActiveRecBuf();
  if (record == nullptr || Field.FieldNo() <= 0) {
    // Without a record or a stored column the caller still gets a stream, an empty one that
    // refuses writes, and needs no null check.
    noValue_.clear();
    return std::make_unique<BlobStream>(*this, Field, nullptr, noValue_, false);
  }
  const int32_t column = Field.FieldNo() - 1;
  std::string& value = blobSlots_[static_cast<size_t>(Info(record).BlobSlot)][static_cast<size_t>(column)];
  return std::make_unique<BlobStream>(*this, Field, record + table_->ColumnOffset(column), value, writing);
}

void TMemoryDataSet::InternalInitRecord(ds::TRecordBuffer Buffer) {
  std::memset(Buffer, 0, static_cast<size_t>(table_->RowSize()));
  RecordInfo& info = Info(Buffer);
  // BlobSlot and Flag are deliberately left alone here: the slot belongs to the buffer, and its
  // strings are only emptied.
  info.Id = 0;
  for (std::string& blob : blobSlots_[static_cast<size_t>(info.BlobSlot)]) blob.clear();
}

void TMemoryDataSet::ClearCalcFields(ds::TRecordBuffer Buffer) {
  std::memset(Buffer + table_->RowSize(), 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- editing

void TMemoryDataSet::SetReadOnly(bool Value) {
  CheckInactive();
  readOnly_ = Value;
}

void TMemoryDataSet::InternalInsert() {
  // A detail record takes the master's values of the linked fields.
  if (range_.empty()) return;
  for (const auto& [column, value] : range_) {
    // A scratch row lets PutValue do the conversion; then just this column's slot is copied,
    // presence byte included. Writing to the buffer directly runs no validation and no change
    // event, and a Null master value leaves the column Null.
    TMemoryTable::Row row = table_->NewRow();
    PutValue(*table_, row, column, value);
    const int32_t offset = table_->ColumnOffset(column);
    std::memcpy(ActiveBuffer() + offset, row.Data.data() + offset,
                static_cast<size_t>(1 + table_->ColumnDataSize(column)));
  }
}

void TMemoryDataSet::InternalEdit() {
  // Another data set on the same table may have removed the row since it was loaded.
  if (table_->IndexOfId(Info(ActiveBuffer()).Id) < 0) ds::DatabaseError(ds::msg::kRecordNotFound, this);
}

void TMemoryDataSet::InternalPost() {
  // The base part goes first, so if it throws, the table is still untouched.
  TDataSet::InternalPost();
  const ds::TRecordBuffer buffer = ActiveBuffer();
  const RecordInfo& info = Info(buffer);
  const auto& blobs = blobSlots_[static_cast<size_t>(info.BlobSlot)];
  if (State() == TDataSetState::dsEdit) {
    table_->Update(info.Id, buffer, blobs);
    // The new values may have moved the row within the order or out of the range, so the cursor is
    // looked up again by id.
    PositionOn(info.Id);
    return;
  }
  // New rows go to the end by default, to the front with bfBOF, and with bfInserted in front of
  // the row whose id the buffer carries. If that row has vanished meanwhile, the end is used.
  int32_t at = table_->Count();
  if (info.Flag == ds::TBookmarkFlag::bfBOF) at = 0;
  if (info.Flag == ds::TBookmarkFlag::bfInserted && table_->IndexOfId(info.Id) >= 0) at = table_->IndexOfId(info.Id);
  TMemoryTable::Row row{{buffer, buffer + table_->RowSize()}, blobs};
  PositionOn(table_->Insert(at, std::move(row)));
}

// The cursor is not adjusted here; the next Rebuild fails to find its id and marks the row as
// gone.
void TMemoryDataSet::InternalDelete() { table_->Remove(Info(ActiveBuffer()).Id); }

void TMemoryDataSet::Post() {
  TDataSet::Post();
  if (State() == TDataSetState::dsSetKey) EndKeyMode();
}

void TMemoryDataSet::Cancel() {
  TDataSet::Cancel();
  if (State() == TDataSetState::dsSetKey) EndKeyMode();
}

// ---- key search

void TMemoryDataSet::SetKey() {
  // A key search runs as SetKey, then assigning the index field, then GotoKey or GotoNearest. In
  // dsSetKey state field writes land in keyBuffer_, which is emptied first so that no earlier key
  // shines through.
  CheckBrowseMode();
  InternalInitRecord(keyBuffer_);
  SetState(TDataSetState::dsSetKey);
  DataEvent(ds::TDataEvent::deDataSetChange);
}

void TMemoryDataSet::EndKeyMode() {
  // Sent while the state is still dsSetKey, so anything a listener writes in response still
  // reaches the key buffer.
  DataEvent(ds::TDataEvent::deCheckBrowseMode);
  SetState(TDataSetState::dsBrowse);
  DataEvent(ds::TDataEvent::deDataSetChange);
}

bool TMemoryDataSet::GotoKey() {
  CheckBrowseMode();
  if (indexFieldName_.empty()) ds::DatabaseError("GotoKey benötigt einen aktiven Index", this);
  DoBeforeScroll();
  CursorPosChanged();
  ds::TField& key = FieldByName(indexFieldName_);
  TNvxVariant wanted;
  {
    // The scope covers only the reading of the key and ends before the search, which loads and
    // filters records itself.
    ReadingScope reading(*this, keyBuffer_);
    wanted = key.GetAsVariant();
  }
  // An exact, case-sensitive search that respects range and filter. When nothing matches, pos_ is
  // not changed.
  const int32_t at = FindMatch({&key}, {wanted}, {}, 0, 1);
  if (at < 0) return false;
  pos_ = at;
  gone_ = false;
  Resync({ds::TResyncModeFlag::rmExact, ds::TResyncModeFlag::rmCenter});
  DoAfterScroll();
  return true;
}

void TMemoryDataSet::GotoNearest() {
  CheckBrowseMode();
  if (indexFieldName_.empty()) ds::DatabaseError("GotoKey benötigt einen aktiven Index", this);
  DoBeforeScroll();
  CursorPosChanged();
  ds::TField& key = FieldByName(indexFieldName_);
  TNvxVariant wanted;
  {
    ReadingScope reading(*this, keyBuffer_);
    wanted = key.GetAsVariant();
  }
  Sync();
  const int32_t column = table_->ColumnIndex(indexFieldName_);
  // The view is sorted by this column, so the first row not below the key is the nearest. For 10,
  // 20, 30 a key of 25 stops at 30, while 35 runs off the end and leads to the last record.
  int32_t at = 0;
  while (at < static_cast<int32_t>(view_.size()) &&
         CompareValues(SlotValue(*table_, table_->RowAt(view_[static_cast<size_t>(at)]), column), wanted) < 0)
    ++at;
  if (at >= static_cast<int32_t>(view_.size())) {
    // Completes the pair begun with DoBeforeScroll before Last starts a move of its own.
    DoAfterScroll();
    Last();
    return;
  }
  pos_ = at;
  gone_ = false;
  Resync({ds::TResyncModeFlag::rmCenter});
  DoAfterScroll();
}

void TMemoryDataSet::SetIndexFieldName(std::string Name) {
  if (Name == indexFieldName_) return;
  // Tested before the name is taken over, so an unknown field leaves the current order in force.
  // An empty name returns to table order.
  if (!Name.empty() && table_->ColumnIndex(Name) < 0) ds::DatabaseErrorFmt(ds::msg::kFieldNotFound, Name, this);
  indexFieldName_ = std::move(Name);
  viewStale_ = true;
  if (Active()) {
    CheckBrowseMode();
    // Puts the cursor on the active record first, so the same record stays current when Resync
    // reloads the buffers in the new order.
    UpdateCursorPos();
    Resync({});
  }
}

// ---- counts, positions, bookmarks

int32_t TMemoryDataSet::GetRecordCount() const {
  CheckActive();
  Sync();
  if (!(Filtered() && OnFilterRecord())) return static_cast<int32_t>(view_.size());
  // With a filter every row of the view has to be loaded and tested, so the cost grows with the
  // view. Fill and Accepted are not const, but they use the lookup buffer and restore the state,
  // and the cursor stays put.
  auto& self = const_cast<TMemoryDataSet&>(*this);
  int32_t count = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(view_.size()); ++i) {
    self.Fill(lookupBuffer_, i);
    if (self.Accepted(lookupBuffer_)) ++count;
  }
  return count;
}

bool TMemoryDataSet::IsSequenced() const { return !(Filtered() && OnFilterRecord()); }

int32_t TMemoryDataSet::GetRecNo() const {
  CheckActive();
  if (IsEmpty() || State() == TDataSetState::dsInsert) return -1;
  // Numbers start at 1 and count view rows, whether or not a filter hides some of them; a row no
  // longer in the view gives -1.
  const int32_t at = ViewPositionOf(Info(ActiveBuffer()).Id);
  return at < 0 ? -1 : at + 1;
}

void TMemoryDataSet::SetRecNo(int32_t Value) {
  CheckBrowseMode();
  Sync();
  if (Value < 1 || Value > static_cast<int32_t>(view_.size()))
    ds::DatabaseError(ds::msg::kRecordNotFound, this);
  DoBeforeScroll();
  pos_ = Value - 1;
  gone_ = false;
  Resync({ds::TResyncModeFlag::rmExact, ds::TResyncModeFlag::rmCenter});
  DoAfterScroll();
}

bool TMemoryDataSet::BookmarkValid(const ds::TBookmark& Bookmark) const {
  // The size is checked before the id is copied out, so a foreign bookmark is not read beyond its
  // end.
  if (Bookmark.size() != sizeof(int32_t) || !Active()) return false;
  int32_t id;
  std::memcpy(&id, Bookmark.data(), sizeof id);
  return ViewPositionOf(id) >= 0;
}

int32_t TMemoryDataSet::CompareBookmarks(const ds::TBookmark& A, const ds::TBookmark& B) const {
  if (A.empty() || B.empty()) return TDataSet::CompareBookmarks(A, B);
  int32_t a, b;
  std::memcpy(&a, A.data(), sizeof a);
  std::memcpy(&b, B.data(), sizeof b);
  const int32_t pa = ViewPositionOf(a);
  const int32_t pb = ViewPositionOf(b);
  // Compares places in the current view, not ids, so the result changes with the index field.
  // Bookmarks outside the view count as -1: they come before all others and equal each other.
  return pa < pb ? -1 : (pa == pb ? 0 : 1);
}

// ---- searching

int32_t TMemoryDataSet::FindMatch(const std::vector<ds::TField*>& Fields, const ds::TVariantArray& Values,
                                  ds::TLocateOptions Options, int32_t Start, int32_t Step) {
  // Returns the view position of the first match or -1, without moving the cursor. Step is 1 or -1
  // for the direction and must not be 0, or the loop would stay on one row.
  Sync();
  const bool caseInsensitive = Options.Contains(ds::TLocateOption::loCaseInsensitive);
  const bool partial = Options.Contains(ds::TLocateOption::loPartialKey);
  for (int32_t i = Start; i >= 0 && i < static_cast<int32_t>(view_.size()); i += Step) {
    Fill(lookupBuffer_, i);
    if (!Accepted(lookupBuffer_)) continue;
    // Opened anew for each row after loading and filtering, so that both of those run without the
    // diversion.
    ReadingScope reading(*this, lookupBuffer_);
    bool match = true;
    for (size_t k = 0; k < Fields.size() && match; ++k) {
      const TNvxVariant wanted = k < Values.size() ? Values[k] : TNvxVariant{};
      match = CompareValues(Fields[k]->GetAsVariant(), wanted, caseInsensitive, partial) == 0;
    }
    if (match) return i;
  }
  return -1;
}

bool TMemoryDataSet::Locate(std::string_view KeyFields, const ds::TVariantArray& KeyValues,
                            ds::TLocateOptions Options) {
  CheckBrowseMode();
  DoBeforeScroll();
  CursorPosChanged();
  // Partial and case-insensitive matching affect text values only. The cursor moves only after a
  // match; otherwise the method returns with Found false and the record unchanged.
  const int32_t at = FindMatch(GetFieldList(KeyFields), KeyValues, Options, 0, 1);
  SetFound(at >= 0);
  if (at < 0) return false;
  pos_ = at;
  gone_ = false;
  Resync({ds::TResyncModeFlag::rmExact, ds::TResyncModeFlag::rmCenter});
  DoAfterScroll();
  return true;
}

ds::TVariantArray TMemoryDataSet::Lookup(std::string_view KeyFields, const ds::TVariantArray& KeyValues,
                                         std::string_view ResultFields) {
  CheckBrowseMode();
  // Resolved ahead of the search, because the number of result fields fixes the size of the answer
  // even when nothing is found: one Null for each.
  const std::vector<ds::TField*> results = GetFieldList(ResultFields);
  ds::TVariantArray values(results.size());
  for (TNvxVariant& value : values) value.SetNull();
  const int32_t at = FindMatch(GetFieldList(KeyFields), KeyValues, {}, 0, 1);
  if (at < 0) return values;
  // Reads from the lookup buffer, so the current record stays where it is and no scroll events
  // occur.
  Fill(lookupBuffer_, at);
  ReadingScope reading(*this, lookupBuffer_);
  for (size_t i = 0; i < results.size(); ++i) values[i] = results[i]->GetAsVariant();
  return values;
}

bool TMemoryDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  if (Restart) {
    if (GoForward)
      InternalFirst();
    else
      InternalLast();
  }
  // Has to be reset on both ways out; left on, it would make an unfiltered data set skip records
  // in ordinary moves.
  findMode_ = true;
  ds::TGetResult result;
  try {
    // TempBuffer keeps the visible records intact until a match is certain. After a restart the
    // step lands on the first or last fitting record, otherwise on the next one from the active
    // record.
    result = GetRecord(TempBuffer(), GoForward ? ds::TGetMode::gmNext : ds::TGetMode::gmPrior, true);
  } catch (...) {
    findMode_ = false;
    throw;
  }
  findMode_ = false;
  const bool found = result == ds::TGetResult::grOK;
  if (found) {
    Resync({ds::TResyncModeFlag::rmExact, ds::TResyncModeFlag::rmCenter});
    SetFound(true);
  } else {
    // The search has run the cursor to one end, so it is put back on the record still shown.
    InternalSetToRecord(ActiveBuffer());
  }
  DoAfterScroll();
  return found;
}

// ---- master link

void TMemoryDataSet::SetMasterSource(ds::TDataSource* Source) {
  // Tested before the link is changed, so a refused source leaves the earlier one in place. Null
  // removes the link.
  if (Source != nullptr && IsLinkedTo(Source)) ds::DatabaseError(ds::msg::kCircularDataLink, this);
  masterLink_.SetDataSource(Source);
}

void TMemoryDataSet::SetMasterFields(std::string Names) { masterLink_.SetFieldNames(std::move(Names)); }

// Only stores the names; ApplyMasterRange reads them the next time the range is built.
void TMemoryDataSet::SetDetailFields(std::string Names) { detailFields_ = std::move(Names); }

ds::TDataSource* TMemoryDataSet::GetDataSource() const { return masterLink_.DataSource(); }

void TMemoryDataSet::MasterChanged() {
  // Brings a pending detail edit to an end while the old range still applies; the new range may no
  // longer contain the edited row.
  CheckBrowseMode();
  ApplyMasterRange();
  First();
}

void TMemoryDataSet::ApplyMasterRange() {
  std::vector<std::pair<int32_t, TNvxVariant>> range;
  const std::vector<ds::TField*>& masters = masterLink_.Fields();
  const std::vector<ds::TField*> details = GetFieldList(detailFields_);
  // Master and detail fields are paired by position, so both lists need the same length.
  if (details.size() != masters.size()) ds::DatabaseErrorFmt(ds::msg::kMasterFieldCount, Name(), this);
  for (size_t i = 0; i < masters.size(); ++i)
    range.emplace_back(details[i]->FieldNo() - 1, masters[i]->GetAsVariant());
  // Replaced only once complete: an exception while fields are looked up or read leaves the
  // previous range whole. The master values are a snapshot, renewed by the next MasterChanged.
  range_ = std::move(range);
  viewStale_ = true;
}

void TMemoryDataSet::MasterDisabled() {
  // An empty range lets every row through, so without a master the data set shows the whole table.
  range_.clear();
  viewStale_ = true;
  First();
}

} // namespace nvxtest
