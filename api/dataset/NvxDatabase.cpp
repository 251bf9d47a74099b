/*
 * Carries a database connection from its settings through connecting to its end. The setters store
 * values and, depending on the setting, refuse a change while connected, close first or hand it to
 * the live session. DoConnect creates and configures an engine session, opens the files and
 * applies the remaining options; DoDisconnect closes the data sets, then the files, then the
 * session. A sessionHandle_ above 0 is what counts as connected, so it is set and cleared with the
 * session. Each object also registers in the process-wide list, through which duplicate names,
 * automatic names and password requests find the other databases.
 */
#include "api/dataset/NvxDatabase.h"

#include <algorithm>
#include <array>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetMessages.h"
#include "api/frame/NvxEngCodes.h"
#include "api/session/NvxEngSession.h"
#include "api/session/NvxEngSessionSettings.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/Format.h"

namespace nvx::dataset {

namespace {

constexpr size_t kPrivateDirMaximum = 127;
constexpr size_t kConnectionNameMaximum = 40;
// The engine's key buffer takes this many characters from a handler.
constexpr size_t kCallbackKeyMaximum = 80;
// Compared with what the engine reports after opening; any other value counts as a directory
// database.
constexpr int16_t kSingleFileDatabaseType = 1;

// A text over the limit loses its end without an error: a ConnectionName of 45 characters is
// handed on as its first 40.
std::string Cut(std::string_view Text, size_t Maximum) { return std::string(Text.substr(0, Maximum)); }

// The engine's table-password callback: asks the session's database's
// OnPassword, else the global handler. Never raises; 1 (give up) when
// nobody answers or asks again.
int16_t NvxDataSetPasswordCallback(int16_t Session, const char* TableName, char16_t* Buffer) noexcept {
  // The function is noexcept, so an exception leaving it would end the process. One thrown by a
  // handler is turned into the give-up result instead.
  try {
    TNvxPasswordEvent handler;
    (void)NvxDatabaseList().FindIf([&](const TNvxDatabase& database) {
      if (database.SessionHandle() != Session) return false;
      // Only copied here, because FindIf holds the list's lock while matching. The handler runs
      // after that lock is given back and may look up databases itself.
      handler = database.OnPassword;
      return true;
    });
    if (!handler) handler = NvxDatabaseList().GlobalPasswordHandler();
    if (!handler || Buffer == nullptr) return 1;
    std::u16string key;
    // A handler must set this to true for its key to be used; leaving it false gives up.
    bool retry = false;
    handler(nullptr, TableName != nullptr ? TableName : "", key, retry);
    if (retry) {
      // Longer keys are cut to 80 characters. Buffer therefore needs room for 81 units, the
      // closing zero included.
      const size_t length = std::min(key.size(), kCallbackKeyMaximum);
      std::copy_n(key.begin(), length, Buffer);
      Buffer[length] = u'\0';
    }
    // Done also when the handler gave up, since it may have filled the key all the same.
    TNvxDatabase::WipeKey(key);
    return retry ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

// Runs End unless released: a connect that fails leaves no session behind.
template <class TEnd>
class TUnlessReleased {
public:
  explicit TUnlessReleased(TEnd End) : end_(std::move(End)) {}
  TUnlessReleased(const TUnlessReleased&) = delete;
  TUnlessReleased& operator=(const TUnlessReleased&) = delete;
  // End runs inside a destructor and must not throw; both uses pass a noexcept lambda.
  ~TUnlessReleased() {
    if (!released_) end_();
  }
  void Release() noexcept { released_ = true; }

private:
  TEnd end_;
  bool released_ = false;
};

} // namespace

void TNvxDatabase::WipeKey(std::u16string& Key) noexcept {
  // Writing through a volatile pointer keeps the compiler from dropping the zeros as useless just
  // before the string is cleared.
  volatile char16_t* unit = Key.data();
  for (size_t i = 0; i < Key.size(); ++i) unit[i] = u'\0';
  Key.clear();
}

TNvxDatabase::TNvxDatabase(platform::ComponentOwner* Owner) : owner_(Owner) {
  NvxDatabaseList().Add(*this);
  if (owner_ != nullptr) owner_->InsertComponent(*this);
}

TNvxDatabase::~TNvxDatabase() {
  MarkDestroying();
  // In a destructor this call reaches this class's DoDisconnect, not an override further down. The
  // database leaves the list only after its session has ended.
  if (Connected()) DoDisconnect();
  NvxDatabaseList().Remove(*this);
}

// ---- settings

void TNvxDatabase::CheckDisconnectedForName() const {
  if (Connected()) platform::dataset::DatabaseError(msg::kDatabaseNameLocked, this);
}

// The new name replaces the old one before the counter is appended: with counter 2, "Main" becomes
// "Main_2" and goes to the owner's data sets. Without AutoDatabaseName the data sets are not told.
void TNvxDatabase::SetDatabaseName(std::string Name) {
  CheckDisconnectedForName();
  databaseName_ = std::move(Name);
  if (autoDatabaseName_) MakeAutoDatabaseName();
}

void TNvxDatabase::SetName(std::string Name) {
  TCustomConnection::SetName(std::move(Name));
  // Only an empty database name follows the component's name, so later renames leave it alone.
  if (databaseName_.empty()) databaseName_ = this->Name();
}

void TNvxDatabase::SetLocation(std::string Location) {
  if (Connected()) platform::dataset::DatabaseError(msg::kLocationLocked, this);
  location_ = std::move(Location);
}

void TNvxDatabase::SetPrivateDir(std::string Folder) {
  if (Connected()) platform::dataset::DatabaseError(msg::kPrivateDirLocked, this);
  privateDir_ = std::move(Folder);
}

void TNvxDatabase::SetExclusive(bool Value) {
  if (Value == exclusive_) return;
  // An open connection is closed and not reopened; the new value takes effect at the next connect.
  Close();
  exclusive_ = Value;
}

void TNvxDatabase::SetReadOnly(bool Value) {
  Close();
  readOnly_ = Value;
}

void TNvxDatabase::SetDatabaseType(TNvxDatabaseType Type) {
  if (Type == databaseType_) return;
  Close();
  databaseType_ = Type;
}

void TNvxDatabase::SetIndexPageSize(int32_t Size) {
  indexPageSize_ = Size;
  // The engine takes both sizes in one call, so the unchanged one is sent along. While
  // disconnected the value is only stored, and DoConnect sends it.
  if (Connected()) (void)NvxSetFileParameters(sessionHandle_, indexPageSize_, blobBlockSize_);
}

void TNvxDatabase::SetBlobBlockSize(int32_t Size) {
  blobBlockSize_ = Size;
  if (Connected()) (void)NvxSetFileParameters(sessionHandle_, indexPageSize_, blobBlockSize_);
}

void TNvxDatabase::SetCaseSensitiveNames(bool Value) {
  if (Value == caseSensitiveNames_) return;
  caseSensitiveNames_ = Value;
  if (Connected()) ApplySessionOptions();
}

void TNvxDatabase::SetSwapCaretParts(bool Value) {
  if (Value == swapCaretParts_) return;
  swapCaretParts_ = Value;
  if (Connected()) ApplySessionOptions();
}

// Sends all three options at once, so a changed LockingTimeout also reaches a live session with
// the next switch of either name option.
void TNvxDatabase::ApplySessionOptions() {
  (void)NvxSetSessionOptions(sessionHandle_, caseSensitiveNames_ ? 1 : 0, swapCaretParts_ ? 1 : 0, LockingTimeout);
}

// The flag is set last, so a refused switch leaves it off. Switching off only clears the flag; the
// name keeps its suffix.
void TNvxDatabase::SetAutoDatabaseName(bool Value) {
  if (Value == autoDatabaseName_) return;
  if (Value) {
    CheckDisconnectedForName();
    CheckAutoDatabaseName();
    autoNameCounter_ = 0;
    // Ends one above the highest counter of the others. Counters 0 and 3 give 4, so "Main" becomes
    // "Main_4"; with no other database it becomes "Main_0".
    for (const TNvxDatabase* other : NvxDatabaseList().Snapshot())
      if (other != this && other->autoNameCounter_ >= autoNameCounter_) autoNameCounter_ = other->autoNameCounter_ + 1;
    MakeAutoDatabaseName();
  }
  autoDatabaseName_ = Value;
}

// PropagateDatabaseName hands its name to all data sets of the owner, so two databases there would
// claim the same ones. Without an owner there is nothing to check.
void TNvxDatabase::CheckAutoDatabaseName() const {
  if (owner_ == nullptr) return;
  for (int32_t i = 0; i < owner_->ComponentCount(); ++i)
    if (const auto* other = dynamic_cast<const TNvxDatabase*>(owner_->Components(i)); other != nullptr && other != this)
      platform::dataset::DatabaseError(msg::kAutoNameWithSiblings, this);
}

void TNvxDatabase::MakeAutoDatabaseName() {
  // Appends to the name as it stands. A caller must put the bare name in place first, or suffixes
  // pile up as in "Main_1_1".
  databaseName_ = platform::StrFormat("%s_%d", databaseName_.c_str(), autoNameCounter_);
  PropagateDatabaseName();
}

void TNvxDatabase::PropagateDatabaseName() {
  if (owner_ == nullptr) return;
  // Renaming a data set may close and reopen it; the owner's list stays as it is.
  for (int32_t i = 0; i < owner_->ComponentCount(); ++i)
    if (auto* dataSet = dynamic_cast<TNvxDataSet*>(owner_->Components(i));
        dataSet != nullptr && !NvxSameDatabaseName(dataSet->DatabaseName(), databaseName_))
      dataSet->SetDatabaseName(databaseName_);
}

void TNvxDatabase::Loaded() {
  TCustomConnection::Loaded();
  // No application-wide handler shows errors here, so a failure raises also
  // at design time.
  if (autoDatabaseName_) PropagateDatabaseName();
}

void TNvxDatabase::Notification(platform::Component& Other, Operation Op) {
  // The owner is dereferenced by the sibling check and by the propagation, so the pointer must go
  // when the owner does.
  if (Op == Operation::Remove && &Other == owner_) owner_ = nullptr;
  TCustomConnection::Notification(Other, Op);
}

// ---- connecting

void TNvxDatabase::CheckNoDuplicateConnected() const {
  // Data sets find their database by name, so two connected ones with the same name would be
  // ambiguous. Unnamed databases are exempt.
  if (databaseName_.empty()) return;
  for (const TNvxDatabase* other : NvxDatabaseList().Snapshot())
    if (other != this && other->Connected() && NvxSameDatabaseName(other->databaseName_, databaseName_))
      platform::dataset::DatabaseErrorFmt(msg::kDuplicateDatabaseName, NvxAnsiToUtf8(databaseName_), this);
}

void TNvxDatabase::OpenSession(const char* ActionFormat) {
  const int16_t session = NvxCreateSession(location_.c_str());
  if (session < 0) NvxRaiseApiErrorFmt(-1, ActionFormat, NvxAnsiToUtf8(location_), session);
  // Stored only on success, so a failed creation leaves the object disconnected. The error is
  // raised with -1 because there is no session to name yet.
  sessionHandle_ = session;
}

void TNvxDatabase::ConfigureSession() {
  // The engine's defaults are read first and written back with a few fields changed, so the other
  // settings keep their default values.
  std::array<uint8_t, TNvxSessionSettings::kSize> bytes{};
  NvxCheckApiResult(NvxGetDefaultSessionSettings(sessionHandle_, bytes.data()), sessionHandle_, msg::kConnecting,
                    NvxAnsiToUtf8(location_));
  TNvxSessionSettings settings = TNvxSessionSettings::ReadFrom(bytes);
  settings.HostText1.clear();
  settings.PrivateDir = Cut(privateDir_, kPrivateDirMaximum);
  settings.ConnectionName = Cut(ConnectionName, kConnectionNameMaximum);
  connectionId_ = settings.ConnectionNumber;
  settings.WriteTo(bytes);
  NvxCheckApiResult(NvxSetSessionSettings(sessionHandle_, bytes.data()), sessionHandle_, msg::kConnecting,
                    NvxAnsiToUtf8(location_));
  (void)NvxSetPasswordCallback(sessionHandle_, &NvxDataSetPasswordCallback);
}

int16_t TNvxDatabase::OpenDatabaseFiles(int16_t Flags) {
  return NvxOpenDatabase(sessionHandle_, location_.c_str(), u"", u"", cacheSizeKb_, Flags);
}

void TNvxDatabase::DoConnect() {
  // Checked before a session exists, so a refusal has nothing to undo.
  CheckNoDuplicateConnected();
  int16_t flags = 0;
  if (readOnly_) flags |= kNvxOpenReadOnly;
  if (exclusive_) flags |= kNvxOpenExclusiveUse;
  if (flushMode_ == TNvxFlushMode::tfmSecure) flags |= kNvxOpenWriteThroughFlush;
  OpenSession(msg::kConnecting);
  // From here until Release, any raise deletes the session and sets the handle back to 0, so the
  // object does not look connected after a failed open.
  TUnlessReleased guard([this]() noexcept { EndSession(); });
  ConfigureSession();
  int16_t opened = OpenDatabaseFiles(flags);
  // A database that is not found may still be readable alone: one more try
  // read-only and exclusive, which the component then reports in its settings.
  if (opened == NvxApiRaw(TNvxApiCode::DatabaseNotFound) && !readOnly_ && !exclusive_) {
    // The flags already gathered are kept, so a write-through request also applies to the second
    // try. If that fails too, its code is the one reported.
    opened = OpenDatabaseFiles(static_cast<int16_t>(flags | kNvxOpenReadOnly | kNvxOpenExclusiveUse));
    // Assigned directly because the setters would call Close in the middle of connecting. They
    // change only on success, so a failed try leaves the settings as they were.
    if (opened == 0) readOnly_ = exclusive_ = true;
  }
  if (opened != 0) NvxRaiseApiErrorFmt(sessionHandle_, msg::kOpeningDatabase, NvxAnsiToUtf8(location_), opened);
  (void)NvxGetDatabaseInfo(sessionHandle_, &CatalogueFlag, &CatalogueKind);
  ApplySessionOptions();
  (void)NvxSetLogLevel(sessionHandle_, LogLevel);
  // The file sizes take effect once the database is open.
  (void)NvxSetFileParameters(sessionHandle_, indexPageSize_, blobBlockSize_);
  // Replaces the configured type with the one found, which a later CreateDatabase would then use.
  databaseType_ = NvxGetDatabaseType(sessionHandle_) == kSingleFileDatabaseType ? TNvxDatabaseType::dbtSingleFile
                                                                                : TNvxDatabaseType::dbtDirectory;
  // Must stay the last step: whatever raises before it still ends the session.
  guard.Release();
}

void TNvxDatabase::EndSession() noexcept {
  if (sessionHandle_ > 0) (void)NvxDeleteSession(sessionHandle_);
  // Cleared whatever the engine answered, so a second call does nothing.
  sessionHandle_ = 0;
}

void TNvxDatabase::DoDisconnect() {
  closingDataSets_ = true;
  try {
    // Walking from the end means that a data set leaving the list as it closes does not shift
    // those still to be visited.
    for (int32_t i = DataSetCount() - 1; i >= 0; --i) DataSets(i)->Close();
  } catch (...) {
    // If a data set refuses to close, the database stays connected with its session intact, and
    // only the flag is put back.
    closingDataSets_ = false;
    throw;
  }
  closingDataSets_ = false;
  // The files are closed while the session they were opened in still exists; only then is it
  // deleted.
  if (sessionHandle_ > 0) (void)NvxCloseDatabase(sessionHandle_);
  EndSession();
}

// Stops at the first data set with that cursor. Data sets of other classes are passed over, and a
// notice for an unknown cursor is dropped.
void TNvxDatabase::DispatchRecordMoved(int16_t Cursor, int32_t NewNumber, int32_t OldNumber) {
  for (int32_t i = 0; i < DataSetCount(); ++i)
    if (auto* dataSet = dynamic_cast<TNvxDataSet*>(DataSets(i)); dataSet != nullptr && dataSet->CursorHandle() == Cursor)
      return dataSet->RecordMoved(NewNumber, OldNumber);
}

void TNvxDatabase::CreateDatabase() {
  CheckDisconnectedForName();
  OpenSession(msg::kEstablishingSession);
  // The session is only for the creation.
  TUnlessReleased endSession([this]() noexcept { EndSession(); });
  const int16_t kind = databaseType_ == TNvxDatabaseType::dbtSingleFile ? kNvxSingleFileDatabase : kNvxDirectoryDatabase;
  NvxCheckApiResult(NvxCreateDatabase(sessionHandle_, kind, location_.c_str(), static_cast<uint8_t>(CatalogueFlag),
                                      static_cast<uint8_t>(CatalogueKind), u""),
                    sessionHandle_, msg::kCreatingDatabase, NvxAnsiToUtf8(location_));
}

} // namespace nvx::dataset
