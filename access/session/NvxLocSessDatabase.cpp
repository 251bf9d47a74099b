// Databases of the local session: creating a directory or single-file
// database with its system tables, opening and closing one, the language's
// start for the open database, and the lists of its tables.

#include <algorithm>
#include <mutex>
#include <set>

#include "access/session/NvxLocSess.h"

#include "access/session/NvxLocSessNames.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/NvxPlatformPath.h"
#include "foundation/NvxString.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvCompoundFileRollback.h"
#include "foundation/hvFileSystem.h"
#include "platform/AsciiCase.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "platform/PathResolve.h"
#include "storage/NvxCoder.h"
#include "storage/NvxExternalCalls.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"

using nvx::engine::TNvxTable;

namespace {

constexpr std::string_view kContainerExtension = ".nvxd";
constexpr std::string_view kMarkerText = "Norvex database control file for directory-based database";
constexpr int32_t kContainerTileSize = 8192;
// The flags of the language's variable "Error" (a global object variable).
constexpr uint8_t kErrorVariableFlags = 16;
constexpr std::u16string_view kExternalCallsLogSource = u"ExtCalls";
// The open flags of the system tables and of the tables they list: every right.
constexpr uint16_t kListedTableFlags = kNvxOpenRights;
// What a read-only open of a container says that found a commit cut short
// (UTF-8, behind the quoted file name): only a writer can take it back.
constexpr const char* kUnfinishedWriteHint =
    "\" blieb nach einem abgebrochenen Schreibvorgang zurück: die Datenbank einmal zum Schreiben öffnen, damit er "
    "zurückgenommen wird";

std::string WithoutTrailingSeparator(std::string Path) {
  while (Path.size() > 1 && platform::IsPathSeparator(Path.back())) Path.pop_back();
  return Path;
}

std::string WithTrailingSeparator(std::string Path) {
  if (Path.empty() || !platform::IsPathSeparator(Path.back())) Path += '/';
  return Path;
}

// The absolute form of a folder or file name ("." for the current folder);
// empty when it cannot be written as an engine name.
std::string AbsoluteName(std::string_view Name) {
  try {
    return NvxExpandFileNameShort(Name.empty() ? std::string_view(".") : Name);
  } catch (const platform::Exception&) {
    return {};
  }
}

bool HasExtension(std::string_view Name, std::string_view Extension) {
  return platform::SameTextIgnoringAsciiCase(NvxExtractExtShort(Name), Extension);
}

// What CreateDatabase made, so that a failure can take it back: folders it
// created (outermost first) and the files of a folder that were there before.
class TCreatedDatabase {
public:
  // Creates Folder and its missing parents, remembering the ones it made.
  bool CreateFolder(std::string_view Folder) {
    std::vector<std::string> missing;
    std::string path = WithoutTrailingSeparator(std::string(Folder));
    while (!path.empty() && !hvDirectoryExists(path)) {
      missing.push_back(path);
      const std::string parent = WithoutTrailingSeparator(std::string(platform::ExtractFilePath(path)));
      if (parent == path) break;
      path = parent;
    }
    folders_.insert(folders_.end(), missing.rbegin(), missing.rend());
    return hvForceDirectories(Folder);
  }
  void AddFile(std::string Name) { files_.push_back(std::move(Name)); }
  // The files of Folder as they are now are not this call's.
  void KeepFilesOf(std::string Folder) {
    folder_ = std::move(Folder);
    keep_ = ListFiles(folder_);
  }
  // Deletes what was made: listed files, new files of the kept folder, then
  // the created folders, innermost first.
  void Undo() const {
    for (const std::string& file : files_) (void)NvxEraseFile(file);
    if (!folder_.empty())
      for (const std::string& name : ListFiles(folder_))
        if (keep_.count(name) == 0) (void)NvxEraseFile(platform::JoinPath(folder_, name));
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
      for (const std::string& name : ListFiles(*it)) (void)NvxEraseFile(platform::JoinPath(*it, name));
      (void)platform::RemoveDirectory(NvxAnsiToUtf8(*it));
    }
  }

private:
  static std::set<std::string> ListFiles(const std::string& Folder) {
    std::set<std::string> names;
    ThvOSFileSystem files;
    files.SetRoot(Folder);
    ThvFindFileRec found;
    for (bool more = files.FindFirst("*", 0, found); more; more = files.FindNext(found)) names.insert(found.Name);
    files.FindClose(found);
    return names;
  }

  std::vector<std::string> folders_;
  std::vector<std::string> files_;
  std::string folder_;
  std::set<std::string> keep_;
};

} // namespace

// ---------------------------------------------------------------------------
// Creating a database

TNvxResult TNvxLocalSession::CreateDatabase(uint8_t Kind, std::string_view Location, std::u16string_view Key,
                                            TNvxEncryptionMethod Encryption, bool WithSystemTables) {
  if (IsOpen()) throw platform::Exception("Session must not be open to create a new database.");
  // CreateDatabase fails with 54 whatever the cause, and nothing records it.
  const TNvxResult cannotCreate = TNvxResult::Error(NvxErr::EqualsMissing);
  TCreatedDatabase made;
  std::string location = NvxEnginePath(Location); // given in code page 1252 or UTF-8
  if (Kind == kSingleFileDatabase) {
    if (NvxExtractExtShort(location).empty()) location += kContainerExtension;
    if (NvxIsRegularFile(location) || hvDirectoryExists(location)) return cannotCreate;
    const std::string_view folder = platform::ExtractFilePath(location);
    if (!folder.empty() && !made.CreateFolder(folder)) {
      made.Undo();
      return cannotCreate;
    }
    made.AddFile(location);
    made.AddFile(location + std::string(kRollbackSuffix));
    try {
      ThvCompoundFileIntf container;
      container.SetTileSize(kContainerTileSize);
      container.SetFileName(location);
      container.CreateContainer();
    } catch (const std::exception&) {
      made.Undo();
      return cannotCreate;
    }
  } else if (hvDirectoryExists(location)) {
    made.KeepFilesOf(location);
  } else if (!made.CreateFolder(location)) {
    made.Undo();
    return cannotCreate;
  }
  if (!WithSystemTables) return TNvxResult::Success();

  // A database is reported as created only with both system tables.
  SetLocation(location);
  TNvxResult result = OpenDatabase();
  if (result.Ok()) {
    result = CreateSystemTables(Key, Encryption);
    const TNvxResult closed = CloseDatabase();
    if (result.Ok()) result = closed;
  }
  if (result.Failed()) made.Undo();
  return result;
}

TNvxResult TNvxLocalSession::CreateSystemTables(std::u16string_view Key, TNvxEncryptionMethod Encryption) {
  TNvxNewTable tables;
  tables.Name = kUserTables;
  tables.Capacity = 1000;
  tables.Key = Key;
  tables.Encryption = Encryption;
  tables.Specs = {NvxColumnSpec("Name", ctWideString, 44), NvxColumnSpec("FileName", ctWideString, 255),
                  NvxColumnSpec("Key", ctWideString, 40, {}, kNvxColCatalogueKey)};
  if (const TNvxResult created = CreateTable(tables); created.Failed()) return created;

  TNvxNewTable columns = tables;
  columns.Name = kUserColumns;
  columns.Capacity = 10000;
  columns.Specs = {NvxColumnSpec("Table", ctWideString, 44),         NvxColumnSpec("Name", ctWideString, 40),
                   NvxColumnSpec("DataType", ctSmallInt, 0),         NvxColumnSpec("Param", ctLongInt, 0),
                   NvxColumnSpec("SelectOrLink", ctWideString, 128), NvxColumnSpec("RangeOrFormula", ctWideString, 128),
                   NvxColumnSpec("Default", ctWideString, 128)};
  return CreateTable(columns);
}

// ---------------------------------------------------------------------------
// Opening and closing

TNvxResult TNvxLocalSession::OpenDatabase() {
  if (IsOpen()) (void)CloseDatabase();
  // An error recorded for the database open before belongs to that one.
  services_->ClearError();
  const auto cannotOpen = [this] {
    return services_->Fail(NvxErr::FileNotFoundOrAccessDenied, Location);
  };

  // The kind: a container file, or a directory (the folder of any other file).
  bool singleFile = false;
  std::string folder = Location;
  std::string container;
  if (!Location.empty() && NvxIsRegularFile(Location)) {
    folder = std::string(platform::ExtractFilePath(Location));
    if (ThvCompoundFileIntf::IsContainerFile(Location)) {
      singleFile = true;
      container = AbsoluteName(Location);
      if (container.empty()) return cannotOpen();
    }
  } else if (!Location.empty() && !hvDirectoryExists(Location)) {
    return cannotOpen();
  }
  folder = AbsoluteName(folder);
  if (folder.empty()) return cannotOpen();
  databaseFolder_ = WithTrailingSeparator(WithoutTrailingSeparator(folder));
  services_->SetDatabaseDir(databaseFolder_);

  StartLanguage();
  TNvxResult result = AttachFileSystems(singleFile, container);
  if (result.Ok()) {
    if (!singleFile) WriteMarkerFile();
    result = OpenSystemTables();
    if (result.Ok() && hasSystemTables_) OpenListedTables();
  }
  if (result.Failed()) {
    const TNvxResult failure = result;
    const int16_t code = services_->ErrorCode();
    const std::string arg = services_->ErrorArg();
    (void)CloseDatabase();
    if (code < 0) services_->SetError(static_cast<int16_t>(-code), arg);
    return failure;
  }
  cacheAdded_ = std::max(CacheBudget, 0);
  GetPageManager()->IncCacheLimit(cacheAdded_);
  TNvxUnlockThread::TOptions options = UnlockOptions;
  if (!options.TickCount) options.TickCount = TableTiming.TickCount;
  unlockThread_ = std::make_unique<TNvxUnlockThread>(*this, std::move(options));
  unlockThread_->Start();
  // Locks that the open gave up lazily before the thread ran are idle now:
  // without a first walk they would stay until the session's next unlock,
  // and another process's open would wait for them.
  unlockThread_->NoteIdleLock();
  return TNvxResult::Success();
}

TNvxResult TNvxLocalSession::CloseDatabase() {
  if (services_ == nullptr) return TNvxResult::Success();
  if (unlockThread_ != nullptr) {
    unlockThread_->Stop();
    unlockThread_.reset();
  }
  // Cursors stand on the slots: they go first, giving back their record locks.
  NvxNotifyDatabaseClosing(*this);
  // A transaction left running is undone: nothing of it stays half written.
  if (TransactionRuns()) (void)FinishTransaction(false);
  TNvxRltnSet all;
  RltnSetFill(all);
  CloseSlotSet(all);
  // What another user still held closes now: the files go with the database.
  // Aliases go before the relations they stand over, which they still reach.
  CloseAliases();
  for (TNvxRltnIdx slot = kNvxFirstSlot; slot <= kNvxLastSlot; ++slot) {
    TNvxRelation* relation = RelationBySlot(slot);
    if (relation == nullptr) continue;
    if (TNvxTable* table = relation->EngineTable(); relation->IsTemporary && table != nullptr) {
      (void)CloseTemporaryTable(slot, *table);
    } else {
      (void)relation->Close();
      FreeSlot(slot);
    }
  }
  if (cacheAdded_ > 0) {
    GetPageManager()->DecCacheLimit(cacheAdded_);
    cacheAdded_ = 0;
  }
  ReleaseDatabase();
  return TNvxResult::Success();
}

void TNvxLocalSession::ReleaseDatabase() noexcept {
  TNvxPageManager& pages = *GetPageManager();
  const auto release = [&pages](ThvFileSystem* FileSystem) {
    if (FileSystem == nullptr) return;
    try {
      pages.ReleaseFileSystem(FileSystem);
    } catch (const std::exception&) {
      // A file system that cannot be given back stays with the page manager.
    }
  };
  release(services_->DatabaseFS());
  services_->SetDatabaseFileSystem(nullptr);
  services_->SetSideFileSystem(nullptr);
  release(services_->DirectoryFS());
  services_->SetDirectoryFileSystem(nullptr);
  services_->SetSingleFile(0);
  StopLanguage();
  hasSystemTables_ = false;
  databaseFolder_.clear();
}

TNvxResult TNvxLocalSession::AttachFileSystems(bool SingleFile, const std::string& ContainerName) {
  // Sessions opening at once in threads: the first registers a database's
  // file systems, the others find them (never two views of one container).
  // Above every engine lock: nothing that holds one waits for it.
  static std::mutex& attaching = *new std::mutex;
  const std::lock_guard attached(attaching);
  TNvxPageManager& pages = *GetPageManager();
  const std::string folder = WithoutTrailingSeparator(databaseFolder_);

  // The directory's file system: the database's folder, or (single-file) the
  // operating system's files as they are named.
  const std::u16string directoryKey = SingleFile ? std::u16string() : NvxAnsiToWide(folder);
  ThvFileSystem* directory = pages.AcquireFileSystem(directoryKey);
  if (directory == nullptr) {
    auto files = std::make_unique<ThvOSFileSystem>();
    if (!SingleFile) files->SetRoot(folder);
    pages.RegisterFileSystem(directoryKey, std::move(files));
    directory = pages.AcquireFileSystem(directoryKey);
  }
  services_->SetDirectoryFileSystem(directory);

  // The database's file system: the same directory, or the container, whose
  // one view every session of the process shares.
  const std::u16string databaseKey = SingleFile ? NvxAnsiToWide(ContainerName) : directoryKey;
  ThvFileSystem* database = pages.AcquireFileSystem(databaseKey);
  if (database == nullptr && SingleFile) {
    auto view = std::make_unique<ThvCompoundFileIntf>();
    view->SetFileName(ContainerName);
    view->SetReadOnly(ReadOnly);
    try {
      view->Open();
    } catch (const EhvCompoundFileNeedsRepair&) {
      return services_->Fail(NvxErr::FreeText, NvxUtf8ToAnsi("Datei \"") + Location + NvxUtf8ToAnsi(kUnfinishedWriteHint));
    } catch (const std::exception&) {
      return services_->Fail(NvxErr::FileNotFoundOrAccessDenied, Location);
    }
    pages.RegisterFileSystem(databaseKey, std::move(view));
    database = pages.AcquireFileSystem(databaseKey);
  }
  services_->SetDatabaseFileSystem(database);
  services_->SetSingleFile(SingleFile ? 1 : 0);

  auto side = std::make_unique<ThvOSFileSystem>();
  side->SetRoot(folder);
  services_->SetSideFileSystem(std::move(side));
  return TNvxResult::Success();
}

void TNvxLocalSession::WriteMarkerFile() {
  std::string dir, name, extension;
  NvxSplitPathShort(WithoutTrailingSeparator(databaseFolder_), dir, name, extension);
  if (name.empty()) return;
  const std::string marker = name + std::string(kContainerExtension);
  ThvFileSystem& files = *services_->DirectoryFS();
  try {
    if (files.FileExists(marker)) return;
    const ThvFileHandle handle = files.CreateFile(marker);
    if (handle < 0) return;
    (void)files.Write(handle, kMarkerText.data(), 0, static_cast<int32_t>(kMarkerText.size()));
    files.CloseFile(handle);
  } catch (const std::exception&) {
    // A folder that may not be written still opens as a database.
  }
}

TNvxResult TNvxLocalSession::OpenSystemTables() {
  hasSystemTables_ = false;
  ThvFileSystem& files = *services_->DatabaseFS();
  try {
    if (!files.FileExists(std::string(kUserTables) + ".dat") || !files.FileExists(std::string(kUserColumns) + ".dat"))
      return TNvxResult::Success();
  } catch (const std::exception&) {
    return services_->Fail(NvxErr::ErrorReadingFile, Location);
  }
  const TNvxResult tables = OpenTableWithRetry(kUserTables, defaultKey_, false, true, kListedTableFlags);
  if (tables.Failed()) return tables;
  userTablesSlot_ = tables.Value();
  hasSystemTables_ = true;
  const TNvxResult columns = OpenTable(kUserColumns, DefaultKey(), false, false, true, kListedTableFlags);
  if (columns.Failed()) return columns;
  userColumnsSlot_ = columns.Value();
  return TNvxResult::Success();
}

void TNvxLocalSession::OpenListedTables() {
  struct TListed {
    std::string FileName;
    std::u16string Key;
  };
  std::vector<TListed> listed;
  ReadSystemRows(userTablesSlot_, [&](TNvxRelation& Table, const uint8_t* Record) {
    std::u16string fileName, key;
    Table.GetWideStringField(Record, kFileNameColumn, fileName);
    Table.GetWideStringField(Record, kKeyColumn, key);
    listed.push_back({NvxWideToAnsi(fileName), std::move(key)});
  });
  for (const TListed& table : listed) {
    const std::string name = ListedTableName(table.FileName);
    // A table that cannot be opened (missing, wrong key, outside) is skipped.
    if (OpenTable(name, table.Key, false, false, true, kListedTableFlags) ==
        TNvxResult::Error(NvxErr::InvalidCredentials))
      (void)AskForPassword(name, kListedTableFlags, true);
  }
}

TNvxTable* TNvxLocalSession::SystemTable(TNvxRltnIdx Slot) const {
  return hasSystemTables_ ? EngineTableBySlot(Slot) : nullptr;
}

void TNvxLocalSession::ReadSystemRows(TNvxRltnIdx Slot,
                                      const std::function<void(TNvxRelation&, const uint8_t*)>& Visit) const {
  TNvxRelation* table = SystemTable(Slot);
  if (table == nullptr) return;
  const TNvxRelationLock lock(*table, TNvxRelationLock::TKind::Read);
  if (!lock.Held()) return;
  std::vector<uint8_t> record(static_cast<size_t>(table->GetRecordSize()));
  for (TNvxNumberResult n = table->FirstRecord(); n.Ok(); n = table->NextRecord(n.Value())) {
    if (table->ReadRecord(n.Value(), record.data()).Failed()) return;
    Visit(*table, record.data());
  }
}

// ---------------------------------------------------------------------------
// The language of the open database

void TNvxLocalSession::StartLanguage() {
  const auto handle = static_cast<int16_t>(services_->Handle());
  services_->SetCoder(NvxCreateCoder(handle));
  services_->SetSolver(NvxCreateSolver(handle));
  TNvxSolver& solver = *services_->Solver();
  TNvxVariables& variables = services_->Variables();
  variables.SetOwner(&solver);
  variables.CreateSystemVariables();
  // "Error": the object of the language's class "Exception" that error
  // handlers read; a language without that class has no such variable.
  if (const uint16_t exception = solver.ClassIdOfName("Exception"); exception != 0) {
    const int16_t index = variables.AddSystemVariable("Error", kErrorVariableFlags, 0, exception);
    if (index > 0) {
      TNvxVariant error;
      error.SetObject(exception, solver.NewObject(exception));
      (void)variables.SetValue(static_cast<uint16_t>(TNvxVariables::kSystemVariableBase + index), error);
    }
  }
  TExternalCalls& routines = services_->ExternalCalls();
  routines.SetBaseDirectory(databaseFolder_);
  routines.SetLoadLog([services = services_.get()](std::string_view Message) {
    try {
      services->WriteLogLine(1, kExternalCallsLogSource, NvxAnsiToWide(Message));
    } catch (const std::exception&) {
      // A log line that cannot be written is dropped.
    }
  });
}

void TNvxLocalSession::StopLanguage() noexcept {
  if (services_->Solver() == nullptr && services_->Coder() == nullptr) return;
  try {
    TNvxVariables& variables = services_->Variables();
    variables.Reset();
    variables.ClearSystemVariables();
    variables.SetOwner(nullptr);
    services_->ExternalCalls().SetLoadLog({});
  } catch (const std::exception&) {
    // The store is emptied with the evaluator below all the same.
  }
  services_->SetSolver(nullptr);
  services_->SetCoder(nullptr);
}

// ---------------------------------------------------------------------------
// Options and lists

bool TNvxLocalSession::IsSingleFileDatabase() const {
  return services_ != nullptr && services_->IsSingleFile() != 0;
}

TNvxEncryptionMethod TNvxLocalSession::DefaultEncryption() const {
  const TNvxTable* tables = SystemTable(userTablesSlot_);
  return tables != nullptr && tables->DataFile() != nullptr ? tables->DataFile()->Kind() : temNone;
}

std::u16string TNvxLocalSession::DefaultKey() const {
  if (services_ == nullptr || services_->DatabaseFS() == nullptr) return defaultKey_;
  const TNvxTable* tables = SystemTable(userTablesSlot_);
  return tables != nullptr ? tables->Password : std::u16string();
}

bool TNvxLocalSession::TableFileExists(std::string_view Name) {
  std::string fileName;
  if (TableFileName(Name, fileName).Failed()) return false;
  ThvFileSystem* files = services_->FileSystemForPath(platform::ExtractFilePath(fileName));
  try {
    return files != nullptr && files->FileExists(fileName);
  } catch (const std::exception&) {
    return false;
  }
}

void TNvxLocalSession::ListTables(std::vector<std::string>& Names) {
  Names.clear();
  if (hasSystemTables_) {
    ReadSystemRows(userTablesSlot_, [&Names](TNvxRelation& Table, const uint8_t* Record) {
      std::u16string name;
      Table.GetWideStringField(Record, kNameColumn, name);
      Names.push_back(NvxWideToAnsi(name));
    });
    return;
  }
  ThvFileSystem* files = services_ != nullptr ? services_->DatabaseFS() : nullptr;
  if (files == nullptr) return;
  ThvFindFileRec found;
  try {
    for (bool more = files->FindFirst("*.*", 0, found); more; more = files->FindNext(found))
      if (HasExtension(found.Name, ".dat") || HasExtension(found.Name, ".rel"))
        Names.push_back(NvxTableNameOfFile(found.Name));
  } catch (const std::exception&) {
    // A folder that cannot be read lists what was found so far.
  }
  files->FindClose(found);
}
