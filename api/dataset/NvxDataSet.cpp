/*
 * Ties an engine cursor to the data set framework: it finds or makes the database, opens and
 * closes the cursor, and lays out the record buffers. A buffer holds the record bytes, then the
 * calculated fields, then a bookkeeping area found at recordSize_ + CalcFieldsSize(), so neither
 * size may change while buffers are alive. The area names the buffer's entries in the blob and
 * relation caches, which is why a buffer goes through ReleaseCaches before it is refilled or
 * freed. InternalOpen builds this state in a fixed order, and InternalClose takes it down with the
 * cursor closed before the database is released.
 */
#include "api/dataset/NvxDataSet.h"

#include <cstring>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxDatabase.h"
#include "api/frame/NvxEng.h"
#include "api/record/NvxEngRecord.h"
#include "platform/Format.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

using platform::dataset::TBookmarkFlag;
using platform::dataset::TDataSetState;
using platform::dataset::TRecordBuffer;

namespace {

// The engine's notice that a record of a cursor moved: every database of the
// session hands it to its data set of that cursor. The list's lock is held
// only while the databases are looked up.
void NvxDataSetRecordMovedCallback(int16_t Session, int16_t Cursor, int32_t NewNumber, int32_t OldNumber) {
  for (TNvxDatabase* database : NvxDatabaseList().Snapshot())
    if (database->SessionHandle() == Session) database->DispatchRecordMoved(Cursor, NewNumber, OldNumber);
}

} // namespace

// ---- life

TNvxDataSet::TNvxDataSet() : fieldDefsNvx_(this, &FieldDefs()), foreignKeyDefs_(this) {}

TNvxDataSet::~TNvxDataSet() {
  MarkDestroying();
  // Close has to run here: once this destructor has ended, virtual calls no longer reach the
  // overrides of this class.
  Close();
  // A cursor opened only to describe the columns is still open.
  if (cursorHandle_ > 0) (void)NvxCursorClose(cursorHandle_);
  // Does nothing if Close has released the database already; needed when the database was used
  // without the data set being opened.
  ReleaseDatabase();
}

void TNvxDataSet::Assign(const platform::dataset::TDataSet& Source) {
  SetFiltered(Source.Filtered());
  const auto* from = dynamic_cast<const TNvxDataSet*>(&Source);
  // Filtered can be taken from whatever data set is given; the rest exists only in a TNvxDataSet.
  if (from == nullptr) return;
  SetDatabaseName(from->databaseName_);
  foreignKeyDefs_.Assign(from->foreignKeyDefs_);
  OnResolveLink = from->OnResolveLink;
  OnWriteFieldError = from->OnWriteFieldError;
  OnProgress = from->OnProgress;
  alwaysAskLinks_ = from->alwaysAskLinks_;
  SetWordFilter(from->wordFilter_);
}

std::string TNvxDataSet::Version() {
  const int32_t build = NvxGetEngineBuild();
  return platform::StrFormat("%d.%d.%d/%d.%d.%d", 5, 0, 19, build / 1000, (build % 1000) / 100, build % 10);
}

// ---- the database

void TNvxDataSet::SetDatabaseName(std::string Name) {
  if (!Name.empty() && Name.back() == '\\') Name.pop_back();
  if (Name == databaseName_) return;
  const bool wasActive = Active() && !IsLoading();
  if (wasActive) Close();
  // database_ was found by the old name. Releasing it makes the next OpenDatabase look up the new
  // one.
  ReleaseDatabase();
  databaseName_ = std::move(Name);
  if (wasActive) Open();
}

void TNvxDataSet::OpenDatabase() {
  if (database_ == nullptr) {
    const int32_t index = NvxFindDatabaseIndex(databaseName_);
    if (index >= 0) {
      database_ = NvxGetDatabaseByIndex(index);
    } else {
      // No database has this name, so the name is taken as a location too, and an implicit
      // database is made for it. The list becomes its owner; database_ only points to it.
      auto implicit = std::make_unique<TNvxDatabase>();
      implicit->SetDatabaseName(databaseName_);
      implicit->SetLocation(databaseName_);
      implicit->MarkImplicit();
      database_ = &NvxDatabaseList().AdoptImplicit(std::move(implicit));
    }
  }
  database_->Open();
}

TNvxDatabase& TNvxDataSet::GetDatabase() {
  OpenDatabase();
  return *database_;
}

std::string TNvxDataSet::GetDatabaseDirectory() const {
  // Looks the database up without opening or creating one, and falls back to the name itself when
  // there is none.
  const TNvxDatabase* database = database_ != nullptr ? database_ : NvxFindDatabase(databaseName_);
  if (database == nullptr || database->DatabaseName().empty()) return databaseName_;
  if (database->DatabaseType() == TNvxDatabaseType::dbtSingleFile) return "\\";
  return database->Location();
}

void TNvxDataSet::ReleaseDatabase() noexcept {
  // database_ is cleared before the rest, so a further call finds null and returns.
  TNvxDatabase* database = std::exchange(database_, nullptr);
  if (database == nullptr) return;
  // Unregistering comes before the count below, or this data set would keep its own implicit
  // database alive.
  database->UnRegisterClient(*this);
  // An implicit database lives while data sets use it; one that is closing
  // its data sets is still at work and stays in the list.
  if (database->Implicit() && database->DataSetCount() == 0 && !database->ClosingDataSets())
    NvxDatabaseList().DropImplicit(*database);
}

int16_t TNvxDataSet::SessionOfDatabase() const noexcept {
  return database_ != nullptr ? database_->SessionHandle() : int16_t{-1};
}

void TNvxDataSet::CheckResult(int32_t Result, std::string_view Action) const {
  // Zero and positive results pass, so calls that return a size or a handle can be checked
  // directly.
  if (Result >= 0) return;
  NvxRaiseApiError(SessionOfDatabase(), Action, static_cast<int16_t>(Result));
}

// ---- open and close

void TNvxDataSet::OpenCursor(bool InfoQuery) {
  // An information query needs only the engine cursor. InternalOpen finds it open later and uses
  // it again.
  if (InfoQuery && !IsCursorOpen()) OpenEngineCursor();
  TDataSet::OpenCursor(InfoQuery);
}

void TNvxDataSet::InternalOpen() {
  TNvxDatabase& database = GetDatabase();
  if (!IsCursorOpen()) OpenEngineCursor(); // an information query may have opened it
  CheckResult(cursorHandle_ > 0 ? 0 : NvxApiRaw(TNvxApiCode::BadCursorHandle), msg::kOpeningCursor);
  WatchRecordMoves();
  database.RegisterClient(*this);
  // A bookmark is the record number, so its size is that of an int32_t.
  SetBookmarkSize(sizeof(int32_t));
  // Marked as out of date so that Update reads the column definitions again.
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  tableLevel_ = NvxCursorGetTableLevel(cursorHandle_);
  canModify_ = NvxCursorCanModify(cursorHandle_) > 0;
  recordSize_ = NvxCursorGetRecordSize(cursorHandle_);
  // A negative size is an error code. It has to be caught here, before AllocRecordBuffer uses
  // recordSize_ to size memory.
  CheckResult(recordSize_, msg::kOpeningCursor);
  BuildFieldColumns();
  filterStore_ = AllocRecordBuffer();
  for (std::unique_ptr<uint8_t[]>& key : keyBuffers_) key = AllocRecordBuffer();
  keyIndex_ = 0;
  // A plain pointer into filterStore_, which keeps the ownership; InternalClose sets it to null
  // after freeing the store.
  filterBuffer_ = filterStore_.get();
  positionState_ = TNvxPositionState::BeforeFirst;
  filterApplied_ = false;
  ApplyCurrentFilter();
}

void TNvxDataSet::WatchRecordMoves() { (void)NvxCursorSetMoveCallback(cursorHandle_, &NvxDataSetRecordMovedCallback); }

void TNvxDataSet::InternalClose() {
  // The buffers go first, while the caches still hold their entries and the sizes that locate the
  // bookkeeping area still stand.
  if (filterStore_) FreeRecordBuffer(filterStore_);
  for (std::unique_ptr<uint8_t[]>& key : keyBuffers_)
    if (key) FreeRecordBuffer(key);
  filterBuffer_ = nullptr;
  blobCache_.Clear();
  relationCache_.Clear();
  fieldColumns_.clear();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  // The cursor goes before the database may: a handle kept past its session
  // could name another data set's cursor.
  if (cursorHandle_ > 0) (void)NvxCursorClose(cursorHandle_);
  // Zero tells the destructor that there is no cursor left to close.
  cursorHandle_ = 0;
  ReleaseDatabase();
}

void TNvxDataSet::InternalRefresh() { (void)NvxCursorRefresh(cursorHandle_, 1); }

// ---- record buffers

namespace {

// Offsets within the bookkeeping area.
constexpr size_t kBlobEntryAt = 0;
// Four int32_t values lie at 0, 4, 8 and 12, followed by two single bytes at 16 and 17, so
// kBookkeepingSize has to be at least 18.
constexpr size_t kRelationEntryAt = 4;
constexpr size_t kSequenceAt = 8;
constexpr size_t kRecordNumberAt = 12;
constexpr size_t kFlagAt = 16;
constexpr size_t kDeletedAt = 17;

// Copied with memcpy because the area starts wherever the record ends, which need not be a
// multiple of 4. With 101 record bytes and 20 calculated ones it starts at 121, and the record
// number lies at 133.
int32_t ReadInt32(const uint8_t* At) {
  int32_t value;
  std::memcpy(&value, At, sizeof value);
  return value;
}

void WriteInt32(uint8_t* At, int32_t Value) { std::memcpy(At, &Value, sizeof Value); }

} // namespace

TNvxDataSet::TBookkeeping TNvxDataSet::Bookkeeping(TRecordBuffer Buffer) const {
  const uint8_t* area = Buffer + recordSize_ + CalcFieldsSize();
  TBookkeeping info;
  info.BlobEntry = ReadInt32(area + kBlobEntryAt);
  info.RelationEntry = ReadInt32(area + kRelationEntryAt);
  info.SequenceNumber = ReadInt32(area + kSequenceAt);
  info.RecordNumber = ReadInt32(area + kRecordNumberAt);
  info.Flag = static_cast<TBookmarkFlag>(area[kFlagAt]);
  info.Deleted = area[kDeletedAt] != 0;
  return info;
}

void TNvxDataSet::StoreBookkeeping(TRecordBuffer Buffer, const TBookkeeping& Info) const {
  uint8_t* area = Buffer + recordSize_ + CalcFieldsSize();
  WriteInt32(area + kBlobEntryAt, Info.BlobEntry);
  WriteInt32(area + kRelationEntryAt, Info.RelationEntry);
  WriteInt32(area + kSequenceAt, Info.SequenceNumber);
  WriteInt32(area + kRecordNumberAt, Info.RecordNumber);
  area[kFlagAt] = static_cast<uint8_t>(Info.Flag);
  area[kDeletedAt] = Info.Deleted ? 1 : 0;
}

int32_t TNvxDataSet::RecordNumberOf(TRecordBuffer Buffer) const {
  return ReadInt32(Buffer + recordSize_ + CalcFieldsSize() + kRecordNumberAt);
}

std::unique_ptr<uint8_t[]> TNvxDataSet::AllocRecordBuffer() {
  const auto size = static_cast<size_t>(recordSize_ + CalcFieldsSize() + kBookkeepingSize);
  auto buffer = std::make_unique<uint8_t[]>(size);
  // The new memory is all zero, but 0 is a valid cache entry number, so the bookkeeping has to be
  // written before the buffer is used.
  StoreBookkeeping(buffer.get(), TBookkeeping{.Flag = TBookmarkFlag::bfCurrent});
  return buffer;
}

void TNvxDataSet::FreeRecordBuffer(std::unique_ptr<uint8_t[]>& Buffer) {
  // The entry numbers are stored in the buffer itself, so they must be released before the memory
  // goes.
  if (Buffer) ReleaseCaches(Buffer.get());
  Buffer.reset();
}

void TNvxDataSet::ClearCalcFields(TRecordBuffer Buffer) {
  std::memset(Buffer + recordSize_, 0, static_cast<size_t>(CalcFieldsSize()));
}

void TNvxDataSet::InitRecordBuffer(TRecordBuffer Buffer) {
  // Has to come first: the bookkeeping written at the end replaces the entry numbers, and entries
  // still held would then be lost for reuse.
  ReleaseCaches(Buffer);
  std::memset(Buffer, 0, static_cast<size_t>(recordSize_));
  ClearCalcFields(Buffer);
  StoreBookkeeping(Buffer, TBookkeeping{});
}

void TNvxDataSet::FillRecordBuffer(TRecordBuffer Buffer) {
  ReleaseCaches(Buffer);
  CheckResult(NvxCursorReadRecord(cursorHandle_, Buffer, recordSize_), msg::kFetchingRecord);
  // Asked of the cursor after the read, so the number belongs to the record just copied.
  const int32_t number = NvxCursorGetRecordNumber(cursorHandle_);
  TBookkeeping info;
  info.RecordNumber = number;
  // Before the first and after the last record the position decides the flag, whatever number the
  // cursor gives. On a record, number 0 means one not yet stored and gives bfInserted.
  switch (positionState_) {
  case TNvxPositionState::BeforeFirst: info.Flag = TBookmarkFlag::bfBOF; break;
  case TNvxPositionState::AfterLast: info.Flag = TBookmarkFlag::bfEOF; break;
  case TNvxPositionState::OnRecord: info.Flag = number != 0 ? TBookmarkFlag::bfCurrent : TBookmarkFlag::bfInserted; break;
  }
  StoreBookkeeping(Buffer, info);
  // Runs last, so that the calculation finds the record bytes and fresh bookkeeping in place.
  GetCalcFields(Buffer);
}

void TNvxDataSet::GetBookmarkData(TRecordBuffer Buffer, uint8_t* Data) const {
  std::memcpy(Data, Buffer + recordSize_ + CalcFieldsSize() + kRecordNumberAt, sizeof(int32_t));
}

void TNvxDataSet::SetBookmarkData(TRecordBuffer Buffer, const uint8_t* Data) {
  // Changes only the record number; the flag and the cache entries stay as they are.
  std::memcpy(Buffer + recordSize_ + CalcFieldsSize() + kRecordNumberAt, Data, sizeof(int32_t));
}

TBookmarkFlag TNvxDataSet::GetBookmarkFlag(TRecordBuffer Buffer) const { return Bookkeeping(Buffer).Flag; }

void TNvxDataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Flag) {
  Buffer[recordSize_ + CalcFieldsSize() + kFlagAt] = static_cast<uint8_t>(Flag);
}

TRecordBuffer TNvxDataSet::GetActiveRecordBuffer() const {
  switch (State()) {
  case TDataSetState::dsBrowse:
  case TDataSetState::dsBlockRead:
    // With no record to show, the buffer is blanked at each request, so that fields read as empty
    // and not as leftovers. InitRecordBuffer isn't const, hence the cast.
    if (IsEmpty()) const_cast<TNvxDataSet*>(this)->InitRecordBuffer(ActiveBuffer());
    return ActiveBuffer();
  case TDataSetState::dsEdit:
  case TDataSetState::dsInsert: return ActiveBuffer();
  case TDataSetState::dsCalcFields:
  // A lookup buffer, when set, takes the place of the framework's calculation buffer.
  case TDataSetState::dsInternalCalc: return lookupBuffer_ != nullptr ? lookupBuffer_ : CalcBuffer();
  case TDataSetState::dsFilter: return filterBuffer_;
  case TDataSetState::dsSetKey: return keyBuffers_[keyIndex_].get();
  // In other states there is no active record. Callers must expect null, as TNvxBlobStream does by
  // staying invalid.
  default: return nullptr;
  }
}

} // namespace nvx::dataset
