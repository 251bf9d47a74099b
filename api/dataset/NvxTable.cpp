// TNvxTable: life, settings, opening the table and its cursor, the order,
// key searches and the table as a file.
#include "api/dataset/NvxTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxDataSetNames.h"
#include "api/dataset/NvxTableMessages.h"
#include "api/dataset/NvxTableSpecs.h"
#include "api/frame/NvxEngCodes.h"
#include "api/frame/NvxEngHandles.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "platform/AsciiCase.h"
#include "platform/Format.h"
#include "platform/dataset/DatabaseError.h"
#include "storage/NvxServices.h"

namespace nvx::dataset {

using platform::dataset::DatabaseError;
using platform::dataset::DatabaseErrorFmt;
using platform::dataset::TResyncModeFlag;

namespace {

constexpr uint16_t kAllRights = 15;
constexpr uint16_t kNoRights = 0;
constexpr int16_t kNoteLevel = 1;

// The file-name part of a path.
std::string_view FileNameOf(std::string_view Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string_view::npos ? Path : Path.substr(slash + 1);
}

} // namespace

// ---- life

TNvxTable::TNvxTable() : indexDefs_(this), fulltextIndexDefs_(this, this), masterLink_(*this) {
  // The constructor only installs callbacks; the link's events and the collections' Update calls
  // run them later.
  masterLink_.OnMasterChange = [this] { MasterChanged(); };
  masterLink_.OnMasterDisable = [this] { MasterDisabled(); };
  fulltextIndexDefs_.SetReader([this](TNvxFulltextIndexDefs&) { ReadFulltextIndexDefs(); });
  ForeignKeyDefs().SetReader([this](TNvxForeignKeyDefs&) { ReadForeignKeyDefs(); });
}

TNvxTable::~TNvxTable() {
  // Closing belongs here: during the base destructor virtual calls no longer reach this class's
  // overrides, and its members are already gone.
  MarkDestroying();
  Close();
  masterLink_.SetDataSource(nullptr);
}

void TNvxTable::Assign(const platform::dataset::TDataSet& Source) {
  TNvxDataSet::Assign(Source);
  const auto* from = dynamic_cast<const TNvxTable*>(&Source);
  if (from == nullptr) return;
  // This and the setters for read-only and exclusive check that the table is inactive, so a copy
  // is meant for a closed component.
  SetTableName(from->tableName_);
  EncryptionByte = from->EncryptionByte;
  TableKey = from->TableKey;
  SetReadOnly(from->readOnly_);
  SetExclusive(from->exclusive_);
  SetIndexName(from->indexName_);
  indexDefs_.Assign(from->indexDefs_);
  fulltextIndexDefs_.Assign(from->fulltextIndexDefs_);
  // Copied after the collections, because DefChanged sets this flag and a change they report would
  // otherwise overwrite the source's value.
  storeDefs_ = from->storeDefs_;
  SetMasterSource(from->masterSource_);
  SetMasterFields(from->masterFields_);
  SetDetailFields(from->detailFields_);
  langDriver_ = from->langDriver_;
  capacity_ = from->capacity_;
  flushMode_ = from->flushMode_;
  OpenLinkedFlag = from->OpenLinkedFlag;
  fulltextIndexName_ = from->fulltextIndexName_;
  SetFullTextTable(from->fullTextTable_);
}

// ---- settings

void TNvxTable::SetTableName(std::string Name) {
  // While the component is loading, the name is stored as it comes, without the check for an
  // inactive table and without an event.
  if (IsLoading()) {
    tableName_ = std::move(Name);
    return;
  }
  if (Name == tableName_) return;
  CheckInactive();
  tableName_ = std::move(Name);
  // The handle belongs to the table of the old name; 0 stands for none until OpenTableHandle gets
  // a new one.
  tableHandle_ = 0;
  DataEvent(platform::dataset::TDataEvent::dePropertyChange);
}

void TNvxTable::SetExclusive(bool Value) {
  CheckInactive();
  exclusive_ = Value;
}

void TNvxTable::SetReadOnly(bool Value) {
  CheckInactive();
  readOnly_ = Value;
}

void TNvxTable::SetTableLevel(int16_t Level) {
  if (Level < 1 || Level > 5) DatabaseError(msg::kBadTableLevel, this);
  tableLevel_ = Level;
}

bool TNvxTable::GetCanModify() const { return !readOnly_ && !openedReadOnly_ && TNvxDataSet::GetCanModify(); }

void TNvxTable::DefChanged(platform::dataset::TDefCollection&) { storeDefs_ = true; }

void TNvxTable::Notification(platform::Component& Other, platform::Component::Operation Op) {
  TNvxDataSet::Notification(Other, Op);
  // The table does not own these two components, so its pointers must be cleared when one is
  // removed, or they would dangle.
  if (Op == platform::Component::Operation::Remove && masterSource_ == &Other) SetMasterSource(nullptr);
  if (Op == platform::Component::Operation::Remove && fullTextTable_ == &Other) fullTextTable_ = nullptr;
}

int16_t TNvxTable::SessionHandle() { return GetDatabase().SessionHandle(); }

// ---- opening

int16_t TNvxTable::OpenWithMode(uint16_t Flags) {
  // Returns the engine's result unchanged: a positive value is a handle, anything else an error
  // code that the caller must judge.
  TNvxDatabase& database = GetDatabase();
  return database.OpenTableHandle(NvxAnsiToWide(tableName_), TableKey, OpenLinkedFlag != 0,
                                  database.GetOpenMode(exclusive_, Flags, flushMode_));
}

void TNvxTable::OpenTableHandle() {
  OpenDatabase();
  if (tableName_.empty()) DatabaseErrorFmt(msg::kNoTableName, Name());
  int16_t handle = OpenWithMode(kAllRights);
  // A table that cannot be opened for writing is opened for reading; a
  // component that asked for ReadOnly needs no more, any other one says so
  // (OpenEngineCursor).
  if (handle == NvxApiRaw(TNvxApiCode::CannotOpenTable))
    handle = OpenWithMode(kNoRights);
  // A first attempt that failed with a code other than CannotOpenTable arrives here without a
  // second try.
  if (handle <= 0) NvxRaiseApiErrorFmt(SessionHandle(), msg::kOpeningTable, NvxAnsiToUtf8(tableName_), handle);
  tableHandle_ = handle;
  // From now on the table's own level decides (index names, creating indexes).
  std::array<uint8_t, TNvxTableSpec::kSize> bytes{};
  // If the properties cannot be read, the level set before stays and the open goes on;
  // InternalOpen reads them again and reports a failure there.
  if (NvxTableGetProperties(tableHandle_, bytes.data()) == 0) tableLevel_ = TNvxTableSpec::ReadFrom(bytes).Level;
}

void TNvxTable::OpenEngineCursor() {
  OpenTableHandle();
  // A component named Kunden1 gets the cursor "VCLTable_Kunden1"; one without a name on kunden.dat
  // gets "VCLTable_For_kunden.dat".
  const std::string cursorName = Name().empty() ? "VCLTable_For_" + tableName_ : "VCLTable_" + Name();
  const int16_t cursor = NvxCursorOpen(tableHandle_, cursorName.c_str());
  if (cursor <= 0) NvxRaiseApiErrorFmt(SessionHandle(), msg::kOpeningTableCursor, NvxAnsiToUtf8(tableName_), cursor);
  SetCursorHandle(cursor);
  const bool wasReadOnly = openedReadOnly_;
  // Read-only as asked (the component or its database) is no fallback.
  const bool askedReadOnly = readOnly_ || GetDatabase().ReadOnly();
  openedReadOnly_ = !askedReadOnly && NvxCursorCanModify(cursor) != 1;
  // The note is written only when the state changes to read-only, so opening the cursor again
  // while the table is open does not repeat it. InternalClose clears the state, and the next open
  // can note it anew.
  if (openedReadOnly_ && !wasReadOnly) NoteReadOnlyFallback();
}

void TNvxTable::NoteReadOnlyFallback() {
  // The session's engine log holds the note where the session is local; a
  // remote session's caller still sees OpenedReadOnly.
  TNvxServices* services = NvxEngServices(SessionHandle());
  if (services == nullptr) return;
  const std::string note = platform::StrFormat(msg::kReadOnlyFallback, NvxAnsiToUtf8(tableName_).c_str());
  try {
    services->WriteLogLine(kNoteLevel, u"TNvxTable", NvxUtf8ToUtf16(note));
  } catch (const platform::Exception&) {
    // A log that cannot be written does not stop the open; the state tells.
  }
}

void TNvxTable::CloseEngineCursor() noexcept {
  // The engine's result is dropped because closing must not throw. The handle is zeroed in either
  // case, so a second call does nothing.
  if (CursorHandle() > 0) (void)NvxCursorClose(CursorHandle());
  SetCursorHandle(0);
}

void TNvxTable::InternalOpen() {
  // Goes first, since the steps below need the table handle and the cursor.
  TNvxDataSet::InternalOpen();
  std::array<uint8_t, TNvxTableSpec::kSize> bytes{};
  CheckResult(NvxTableGetProperties(tableHandle_, bytes.data()), msg::kRetrievingTableInfo);
  const TNvxTableSpec spec = TNvxTableSpec::ReadFrom(bytes);
  // From here on the table's own values replace those set for creating a table.
  langDriver_ = spec.LanguageDriver;
  EncryptionByte = spec.Encryption;
  capacity_ = spec.Capacity;
  if (masterSource_ != nullptr) {
    UpdateMasterLink();
    LinkToMaster();
  }
  // Update reads nothing while a collection counts as updated, so the mark is taken away first;
  // the same holds for the two collections below.
  indexDefs_.SetUpdated(false);
  indexDefs_.Update();
  fulltextIndexDefs_.SetUpdated(false);
  fulltextIndexDefs_.Update();
  ReadConstraints();
  ForeignKeyDefs().SetUpdated(false);
  ForeignKeyDefs().Update();
  // The order must be set before InternalFirst, so that the first record is the first one of that
  // order.
  ApplyIndexName();
  InternalFirst();
}

void TNvxTable::InternalClose() {
  // A range does not outlive the open table; the next open starts without one.
  rangeApplied_ = false;
  TNvxDataSet::InternalClose();
  openedReadOnly_ = false;
}

// ---- order

std::string TNvxTable::NormalizeIndexName(std::string_view Name) const {
  std::string name(Name);
  const std::string_view file = FileNameOf(name);
  // The dot is sought in the file name only, so a folder such as "data.v1/" does not pass for an
  // extension.
  const size_t dot = file.rfind('.');
  // At level 4 "Name.IND" becomes "Name". At level 3 "Name" becomes "Name.ind", while "Name.idx"
  // stays as it is. An empty name stays empty at every level.
  if (tableLevel_ > 3) {
    if (dot != std::string_view::npos && platform::SameTextIgnoringAsciiCase(file.substr(dot), ".ind"))
      name.resize(name.size() - 4);
  } else if (!name.empty() && dot == std::string_view::npos) {
    name += ".ind";
  }
  return name;
}

void TNvxTable::ApplyIndexName() {
  // The normalized name is kept, so IndexName can differ from the text that was set.
  indexName_ = NormalizeIndexName(indexName_);
  const int16_t result = NvxCursorSetSortIndex(CursorHandle(), indexName_.c_str());
  // A missing index is reported as a framework error with its name; other failures become engine
  // errors.
  if (result == NvxApiRaw(TNvxApiCode::NoIndex)) DatabaseErrorFmt(msg::kIndexMissing, indexName_, this);
  if (result != 0) NvxRaiseApiErrorFmt(SessionHandle(), msg::kSettingIndex, indexName_, result);
}

void TNvxTable::SetIndexName(std::string Name) {
  if (Name == indexName_) return;
  indexName_ = std::move(Name);
  // While the table is closed the name is only stored; InternalOpen applies it.
  if (!IsCursorOpen() || !Active()) return;
  CheckBrowseMode();
  // A range holds the keys of the order it was set in.
  const bool rangeDropped = std::exchange(rangeApplied_, false);
  const bool linked = masterSource_ != nullptr && masterSource_->DataSet() != nullptr && masterSource_->DataSet()->Active();
  // Without a master the marked records were the range's alone, so the view goes back to all
  // records. For a detail, LinkToMaster below sets the view anew.
  if (rangeDropped && !linked) (void)SwitchMarkedOnly(false);
  ApplyIndexName();
  // A detail's view is its link, in the new order.
  if (rangeDropped && linked) LinkToMaster();
  // Puts the cursor on the record shown, so that Resync rebuilds the rows around it in the new
  // order.
  if (!IsEmpty()) InternalSetToRecord(ActiveBuffer());
  Resync({});
}

std::string TNvxTable::GetAccessPathName() const {
  return indexName_.empty() ? TNvxDataSet::GetAccessPathName() : indexName_;
}

std::string TNvxTable::GetKeyIndexDescription() {
  if (indexName_.empty()) return {};
  // The engine is told 255 of the 256 bytes, which leaves a zero at the end to close the text.
  std::array<char, 256> description{};
  if (NvxGetIndexDefinition(tableHandle_, indexName_.c_str(), description.data(), 255, 0, 1) < 0) return {};
  return description.data();
}

// ---- key search

// The key buffers are the data set's (NvxDataSetKeys.cpp): 0 the key, 1
// and 2 the range's first and last key.
void TNvxTable::SetKey() {
  CheckActive();
  // The first argument picks the key buffer, the second says whether it is cleared; the Edit
  // methods below pass false and keep its values.
  SetKeyMode(0, true);
}
void TNvxTable::SetRangeStart() {
  CheckActive();
  SetKeyMode(1, true);
}
void TNvxTable::SetRangeEnd() {
  CheckActive();
  SetKeyMode(2, true);
}
void TNvxTable::EditKey() {
  CheckActive();
  SetKeyMode(0, false);
}
void TNvxTable::EditRangeStart() {
  CheckActive();
  SetKeyMode(1, false);
}
void TNvxTable::EditRangeEnd() {
  CheckActive();
  SetKeyMode(2, false);
}

std::span<uint8_t> TNvxTable::KeyBuffer() noexcept {
  // Without a key buffer the span is empty, so callers must look at its size before they write.
  uint8_t* buffer = KeyRecord(KeyIndex());
  return buffer != nullptr ? std::span<uint8_t>(buffer, static_cast<size_t>(GetRecordSize())) : std::span<uint8_t>();
}

bool TNvxTable::GotoKey() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  CursorPosChanged();
  if (indexName_.empty()) DatabaseError(msg::kGotoKeyNeedsIndex, this);
  // 1 asks for an equal key; GotoNearest runs the same search with 0 and accepts the next higher
  // key.
  uint8_t exact = 1;
  const int32_t found =
      NvxCursorSearchRecordKey(CursorHandle(), indexName_.c_str(), KeyRecord(0), GetRecordSize(), &exact);
  CheckResult(found, msg::kKeySearch);
  if (found <= 0) {
    // The cursor goes back to the record shown.
    if (!IsEmpty()) InternalSetToRecord(ActiveBuffer());
    return false;
  }
  // The state is set before Resync, which builds the rows from the record the search has found.
  SetPositionState(TNvxPositionState::OnRecord);
  Resync({TResyncModeFlag::rmExact, TResyncModeFlag::rmCenter});
  Fire(AfterScroll);
  return true;
}

void TNvxTable::GotoNearest() {
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll);
  CursorPosChanged();
  uint8_t exact = 0;
  const int32_t found =
      NvxCursorSearchRecordKey(CursorHandle(), indexName_.c_str(), KeyRecord(0), GetRecordSize(), &exact);
  CheckResult(found, msg::kNearestSearch);
  // With the keys 10, 20 and 30, a search for 25 stops at 30; a search for 35 finds nothing and
  // ends here, on the last record.
  if (found < 1) {
    Last();
    return;
  }
  SetPositionState(TNvxPositionState::OnRecord);
  Resync({TResyncModeFlag::rmCenter});
  Fire(AfterScroll);
}

// ---- the table as a file

std::string TNvxTable::GetTableIdent() const {
  std::string ident(FileNameOf(tableName_));
  // The length is tested first because substr would throw on a name shorter than four characters.
  if (ident.size() >= 4 && platform::SameTextIgnoringAsciiCase(std::string_view(ident).substr(ident.size() - 4), ".dat"))
    ident.resize(ident.size() - 4);
  // "daten/kunden.dat" gives "KUNDEN". Only a to z are raised, so a lower-case umlaut stays as it
  // is.
  for (char& c : ident)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return ident;
}

std::string TNvxTable::GetTablePath() {
  // A closed table has no properties to ask for, so the path is put together from the database's
  // folder and the table name.
  if (!Active()) return NvxCompleteTableFileName(GetDatabaseDirectory(), tableName_);
  std::array<uint8_t, TNvxTableSpec::kSize> bytes{};
  CheckResult(NvxTableGetProperties(tableHandle_, bytes.data()), msg::kRetrievingTableInfo);
  return TNvxTableSpec::ReadFrom(bytes).Name;
}

bool TNvxTable::GetExists() {
  if (Active()) return true;
  if (tableName_.empty()) return false;
  // Only 1 counts as existing; an error code from the engine therefore also reads as false.
  return NvxTableExists(SessionHandle(), tableName_.c_str()) == 1;
}

void TNvxTable::RenameTable(std::string_view NewName) {
  CheckInactive();
  OpenDatabase();
  // Both kinds of slash are refused, since a rename must not move the table to another folder.
  if (NewName.find_first_of("/\\") != std::string_view::npos) DatabaseError(msg::kRenameWithFolder, this);
  const int16_t renamed = NvxRenameTable(SessionHandle(), NvxAnsiToWide(tableName_).c_str(),
                                         NvxAnsiToWide(NewName).c_str(), TableKey.c_str());
  if (renamed < 0) NvxRaiseApiErrorFmt(SessionHandle(), msg::kRenamingTable, NvxAnsiToUtf8(tableName_), renamed);
  tableName_ = NewName;
  // The old handle is forgotten, so the next open looks the table up by its new name.
  tableHandle_ = 0;
}

TNvxTableUsage TNvxTable::GetTableUsage() {
  CheckActive();
  std::vector<uint8_t> record(TNvxTableUsage::kRecordSize);
  CheckResult(NvxCursorGetLockInfo(CursorHandle(), record.data(), static_cast<int32_t>(record.size())),
              msg::kRetrievingTableUsage);
  return TNvxTableUsage::ReadFrom(record);
}

std::string TNvxTable::PSGetKeyFields() {
  if (!GetExists()) return {};
  UpdateIndexDefs();
  for (int32_t i = 0; i < indexDefs_.Count(); ++i) {
    const platform::dataset::TIndexDef& def = indexDefs_.Items(i);
    // An index that is not unique cannot identify a record, and one without a field list has
    // nothing to return.
    if (!def.Options().Contains(platform::dataset::TIndexOption::ixUnique) || def.Fields().empty()) continue;
    const std::vector<std::string> fields = NvxSplitFieldList(def.Fields(), true);
    // With the fields A and B in the data set, a unique index on "A;C" is passed over and a later
    // one on "B" is taken.
    if (FieldCount() == 0 ||
        std::all_of(fields.begin(), fields.end(), [&](const std::string& Name) { return FindField(Name) != nullptr; }))
      return def.Fields();
  }
  return {};
}

} // namespace nvx::dataset
