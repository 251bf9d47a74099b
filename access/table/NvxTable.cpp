// The engine table: its files and their names, opening and closing, the
// column definitions and system indexes built from the data file's header,
// and the plain relation operations that read the data file or a field.

#include "access/table/NvxTable.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "access/fulltext/NvxFTIndexFile.h"
#include "access/table/NvxTableScope.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/NvxString.h"
#include "foundation/hvCompoundFile.h"
#include "foundation/hvFileSystem.h"
#include "platform/AsciiCase.h"
#include "platform/PathResolve.h"
#include "storage/NvxCoder.h"
#include "storage/NvxRelationList.h"
#include "storage/NvxServices.h"

namespace nvx::engine {

namespace {

// Put in place of the data file's own extension by FileNameWithExtension, so "sales/orders.xyz"
// has its memos in "sales/orders.mmo" and its blobs in "sales/orders.blb".
constexpr std::string_view kMemoExtension = ".mmo";
constexpr std::string_view kBlobExtension = ".blb";
// Added by AttachListedIndexes to listed index names that carry no extension, in tables below
// level 4.
constexpr std::string_view kIndexExtension = ".ind";
// A foreign key "Customer" gets the system index "sys_FKCustomer" in SetupSystemIndexes. The
// prefix after this one names the ordinary index that ResolveForeignKeys creates when no index
// covers the child columns.
constexpr std::string_view kForeignKeyIndexPrefix = "sys_FK";
constexpr std::string_view kReferenceIndexPrefix = "IR_";

bool SameText(std::string_view A, std::string_view B) { return platform::SameTextIgnoringAsciiCase(A, B); }

// The length test must come first: the sizes are unsigned, so a text shorter than the tail would
// wrap to a huge offset and substr would throw.
bool EndsWithText(std::string_view Text, std::string_view Tail) {
  return Text.size() >= Tail.size() && SameText(Text.substr(Text.size() - Tail.size()), Tail);
}

// An empty folder stays empty, since a lone separator would turn "no folder" into the root.
std::string WithSeparator(std::string Dir) {
  if (!Dir.empty() && !platform::IsPathSeparator(Dir.back())) Dir += '/';
  return Dir;
}

bool IsAbsolutePath(std::string_view Path) {
  return !Path.empty() && (platform::IsPathSeparator(Path.front()) || platform::HasDriveLetter(Path));
}

} // namespace

// Columns count from 1. A relation column's target is looked up by the column's name, and the
// first one that points to FileName ends the search.
bool NvxHasRelationColumnTo(TNvxRelation& Relation, std::string_view FileName) {
  for (int16_t column = 1; column <= Relation.ColumnCount(); ++column) {
    if (Relation.GetColumnType(column) != ctRelation) continue;
    std::string name;
    Relation.GetColumnName(column, name);
    if (NvxCompareShort(Relation.GetRelationTableName(name), FileName) == 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Construction and files

TNvxTable::TNvxTable(TNvxServices& Services) : TNvxRelation(Services) {}

// The file and lock file steps run even when the table is not open, because an open that failed
// half way may have left objects behind. Both accept missing objects and a second call.
TNvxTable::~TNvxTable() {
  if (IsOpen()) (void)Close();
  CloseFiles();
  CloseLockFile();
}

std::string TNvxTable::TableName() const {
  std::string dir, name, extension;
  NvxSplitPathShort(FileName, dir, name, extension);
  return name;
}

// Extension must bring its own dot; it is appended to folder and name as it stands.
std::string TNvxTable::FileNameWithExtension(std::string_view Extension) const {
  std::string dir, name, extension;
  NvxSplitPathShort(FileName, dir, name, extension);
  return dir + name + std::string(Extension);
}

// The data file's file system wins once there is one, so index files attached later come from the
// same place as the data. Before that it is found by the folder. A missing file system raises,
// which is why callers get a reference and need no null test.
ThvFileSystem& TNvxTable::TableFileSystem() const {
  if (dataFile_ != nullptr && dataFile_->GetFileSystem() != nullptr) return *dataFile_->GetFileSystem();
  ThvFileSystem* fs = Services().FileSystemForPath(platform::ExtractFilePath(FileName));
  if (fs == nullptr) NvxRaiseEngineError(NvxErr::FileNotFoundOrAccessDenied, NvxAnsiToWide(FileName));
  return *fs;
}

// Creates the three objects but opens nothing. The memo and blob objects exist for tables without
// such columns too; HasMemoColumns and HasBlobColumns decide later, from the opened header,
// whether their files are opened.
void TNvxTable::CreateFileObjects(ThvFileSystem& FileSystem) {
  const auto storage = [&](std::string_view Name) {
    auto client = std::make_unique<TNvxClientStorage>(GetPageManager(), Services().Handle(), &FileSystem);
    client->FileName = NvxAnsiToWide(Name);
    return client;
  };
  dataFile_ = std::make_unique<TNvxDataFile1>(storage(FileName), NvxServicesErrorCallback(Services()));
  memoFile_ = std::make_unique<TNvxMemoFile>(storage(FileNameWithExtension(kMemoExtension)));
  blobFile_ = std::make_unique<TNvxBlobFile>(storage(FileNameWithExtension(kBlobExtension)));
}

// A single-file database with a side file system answers that system's root. Otherwise an absolute
// folder is taken as it is and a relative one is joined to the file system's root: root "/data"
// and file "sales/orders.xyz" give "/data/sales/". A folder that is not empty ends in a separator,
// so callers can append a name directly.
std::string TNvxTable::DatabaseDirectory() {
  if (Services().IsSingleFile() != 0 && Services().SideFS() != nullptr)
    return WithSeparator(Services().SideFS()->GetRootPath());
  const std::string_view dir = platform::ExtractFilePath(FileName);
  if (IsAbsolutePath(dir)) return WithSeparator(std::string(dir));
  return WithSeparator(platform::JoinPath(TableFileSystem().GetRootPath(), dir));
}

namespace {

// The container's file name without folder and extension, "!" after it.
std::string ContainerPrefix(const TNvxServices& Services) {
  // Without a container the prefix is empty and the table name stands alone. A container "shop.db"
  // gives "shop!".
  ThvFileSystem* fileSystem = Services.DatabaseFS();
  const ThvCompoundFileIntf* container = fileSystem != nullptr ? fileSystem->AsContainer() : nullptr;
  if (container == nullptr) return {};
  std::string dir, name, extension;
  NvxSplitPathShort(container->GetFileName(), dir, name, extension);
  return name + "!";
}

} // namespace

// In a single-file database the container's name goes in front, "shop!Orders", so that equally
// named tables of two containers do not meet in one lock file when they share a side folder.
std::string TNvxTable::LockFileBaseName() {
  if (Services().IsSingleFile() != 0) return DatabaseDirectory() + ContainerPrefix(Services()) + TableName();
  return DatabaseDirectory() + TableName();
}

// Unlike the lock file's name, the single-file form carries no folder: it is just "shop!Orders".
// Otherwise both base names are the same.
std::string TNvxTable::RedoLogBaseName() {
  if (Services().IsSingleFile() != 0) return ContainerPrefix(Services()) + TableName();
  return DatabaseDirectory() + TableName();
}

bool TNvxTable::HasMemoColumns() const { return dataFile_ != nullptr && dataFile_->HasMemoColumn(); }

bool TNvxTable::HasBlobColumns() const { return dataFile_ != nullptr && dataFile_->HasBlobColumn(); }

// ---------------------------------------------------------------------------
// Column definitions

void TNvxTable::LoadColumnDefs() {
  // Starts from an empty list, as UpdateName runs this again on an open table. The old definition
  // objects are gone afterwards, so no pointer to one may be kept across a reload.
  Columns.Clear();
  if (dataFile_ == nullptr) return;
  const int16_t level = dataFile_->Level();
  const TTableDefinition& columns = dataFile_->Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    const TColumnDefinition& c = columns[i];
    // FieldOffsets runs parallel to the header's column list: entry i is the offset of column i in
    // that list.
    std::unique_ptr<TNvxColumnDef> def = TNvxColumnDef::CreateOfColumn(c, dataFile_->FieldOffsets()[i]);
    // A level-5 range column keeps its range where a calculation would be.
    const bool rangeText = (c.Flags & kNvxColRange) != 0 && level >= kNvxMaxTableLevel;
    if (!c.Calculation.empty() && !rangeText)
      def->SetCalculation(TNvxCalculation::CreateForLevel(Services(), c.Calculation, level));
    Columns.Add(std::move(def));
  }
  PrepareColumns();
}

// ---------------------------------------------------------------------------
// Opening

namespace {

// What a user does about a journal that cannot be undone (UTF-8).
constexpr const char* kJournalNotAppliedHint =
    ": das Journal einer abgebrochenen Änderung lässt sich nicht anwenden. Datei nicht löschen, sie hält den "
    "alten Stand; Speicherplatz und Schreibrecht prüfen und die Tabelle erneut öffnen, sonst die Tabelle aus der "
    "Sicherung zurückholen)";

} // namespace

// Creates the file objects, checks that the data file exists, attaches the lock file and only then
// reads storage. The existence check comes before the attach so that a mistyped name does not
// leave a lock file behind. If OpenStorage fails, both the files and the lock file are closed
// again.
TNvxResult TNvxTable::DoOpen(bool Tolerant) {
  (void)TNvxRelation::UpdateName();
  try {
    CreateFileObjects(TableFileSystem());
  } catch (const ENvxEngine& e) {
    return Fail(e.Code(), FileName);
  }
  if (!TableFileSystem().FileExists(FileName)) return Fail(NvxErr::FileNotFoundOrAccessDenied, FileName);
  if (const TNvxResult attached = AttachLockFile(); attached.Failed()) {
    // A lock file that cannot be written is reported as missing write access to the table, which
    // is what the user can act on. Other attach errors pass through unchanged.
    if (attached.ErrorNumber() != NvxErr::ErrorWritingFile) return attached;
    return Fail(NvxErr::NoWriteAccessToFile, FileName);
  }
  const TEnteredTable entered(*this);
  const TNvxResult opened = OpenStorage(Tolerant);
  if (opened.Failed()) {
    const std::string argument = Services().ErrorArg();
    SyncLockFileLock();
    CloseFiles();
    CloseLockFile();
    // The open's own error stands over what closing its files recorded.
    Services().SetError(opened.ErrorNumber(), argument);
  }
  return opened;
}

// Works in two phases. Under a read lock it reads the header and sets up columns and index slots;
// after giving the lock back it loads checks, links foreign keys and undoes a journal left behind.
// The steps raise, and the handlers at the end turn that into a result. Tolerant lets the open go
// on without a collation, a long value file or a foreign key link that would otherwise refuse it.
TNvxResult TNvxTable::OpenStorage(bool Tolerant) {
  bool readLocked = false;
  try {
    TNvxNamedDefs candidateKeys;
    foreignKeys_.Clear();
    if (const TNvxResult locked = AcquireReadLock(true); locked.Failed())
      NvxRaiseEngineError(locked.ErrorNumber(), NvxAnsiToWide(FileName));
    // Set only once the lock is held, so that the handlers below do not release a lock that was
    // refused.
    readLocked = true;
    // Must precede Open, which is given no password of its own.
    dataFile_->SetPassword(Password);
    // Opening also fills both key lists from the header; the index setup further down depends on
    // them.
    dataFile_->Open(IsReadOnly(), IsExclusive(), foreignKeys_, candidateKeys);
    OwnSlots = RltnSetOf(RelationNumber());
    AllocateRecordBuffer();
    // A header without a collation name means the built-in collation.
    const std::string collation =
        dataFile_->CollationName().empty() ? std::string(TNvxServices::kBuiltInCollation) : dataFile_->CollationName();
    // SetCollation reports failure as a negative code, while the raise expects a positive one,
    // hence the sign change.
    if (const int16_t selected = Services().SetCollation(collation); selected < 0 && !Tolerant)
      NvxRaiseEngineError(static_cast<int16_t>(-selected), NvxAnsiToWide(collation));
    // The long value files take their level and encryption from the data file, so they cannot be
    // opened before it.
    OpenLongValueFiles(Tolerant);
    // The columns must stand before the keys are compiled, since the compiler resolves field names
    // against this relation. The system indexes then take the lowest slots and the listed indexes
    // follow them.
    LoadColumnDefs();
    std::vector<TNvxIndexFieldList> keyDescriptions;
    CompileCandidateKeys(candidateKeys, keyDescriptions);
    SetupSystemIndexes(candidateKeys, keyDescriptions);
    AttachListedIndexes();
    // A journal left behind is undone below, and its undo rebuilds every
    // index from the records: index files that a spill wrote without sync
    // before a power loss may not open until then, and are not refused.
    const bool journalLeft = !IsReadOnly() && JournalFileExists();
    if (!journalLeft) {
      OpenSystemIndexes(Tolerant);
      if (!Tolerant) RequireSoundIndexFiles();
    }
    // Cleared before the unlock, so that an exception raised from here on does not release the
    // lock a second time.
    readLocked = false;
    (void)ReadUnlock();
    SyncLockFileLock();
    LoadChecks();
    // Runs without the read lock, because it may create an index on this table and open parent
    // tables through a hook.
    if (!Tolerant) ResolveForeignKeys();
    // Asked again rather than taken from journalLeft, which is false for a read-only open and was
    // found before the lock was given back. A read-only open cannot undo a journal and is refused.
    if (JournalFileExists()) {
      if (IsReadOnly()) NvxRaiseEngineError(NvxErr::NoWriteRightForTable, NvxAnsiToWide(Name()));
      // A journal that could not be undone keeps the table shut: its files
      // may hold half of a change. The message names the table and what to do.
      if (RecoverDeadTransaction()) {
        // Recorded errors are negative and are turned positive for the raise. If nothing was
        // recorded, a read error stands in.
        const int16_t code = Services().ErrorCode() < 0 ? static_cast<int16_t>(-Services().ErrorCode())
                                                        : NvxErr::ErrorReadingFile;
        NvxRaiseEngineError(code, NvxUtf8ToUtf16(NvxAnsiToUtf8(JournalName()) + " (Tabelle " +
                                                 NvxAnsiToUtf8(Name()) + kJournalNotAppliedHint));
      }
    }
    // What the undo did not open (a living writer's journal stays) opens now.
    if (journalLeft) OpenIndexesLocked(Tolerant);
    // Must wait until the journal is dealt with: before the undo, a record count of 0 may belong
    // to a half-made change whose records come back and still need their memo and blob blocks.
    ClearEmptyLongValueFiles();
    SyncLockFileLock();
    ArmIdleRelease();
  } catch (const ENvxEngine& e) {
    if (readLocked) (void)ReadUnlock();
    return Fail(e.Code(), NvxWideToAnsi(e.Description()));
  } catch (const std::exception&) {
    if (readLocked) (void)ReadUnlock();
    return Fail(NvxErr::ErrorReadingFile, FileName);
  }
  return TNvxResult::Success();
}

// Exclusive opens and opens without a lock file succeed with lockFile_ left null, so null means
// "no lock file in use" to the other methods and is not an error.
TNvxResult TNvxTable::AttachLockFile() {
  if ((OpenFlags() & (kNvxOpenExclusive | kNvxOpenNoLockFile)) != 0) return TNvxResult::Success();
  TNvxServices& services = Services();
  if (services.SessionId == 0) return Fail(NvxErr::InvalidConnectionId, "");
  if (services.SideFS() == nullptr) return Fail(NvxErr::NoWriteAccessToFile, FileName);
  // The made-up name is stored in the services, so tables the session opens later attach under the
  // same name.
  if (services.SessionName().empty())
    services.SetSessionName("Conn" + std::to_string(services.RandomBelow(999) + 1));
  TNvxLockFileTiming timing;
  timing.RetryBaseMs = Timing.RetryBaseMs;
  // A negative timeout becomes 0. Converted directly, -1 would turn into a wait of 4294967295 ms.
  timing.TableLockWaitMs = static_cast<uint32_t>(std::max(services.LockingTimeout, int32_t{0}));
  // The callbacks hold a pointer to this table. That works because the table owns the lock file
  // and closes it in its destructor at the latest; the lock file must not be handed to a
  // longer-lived owner.
  timing.Sleep = [this](uint32_t Milliseconds) { PauseForLock(Milliseconds); };
  timing.Aborted = [this] { return AbortRequested(); };
  lockFile_ = std::make_unique<TNvxLockFile>(*services.SideFS(), std::move(timing));
  lockFile_->SetIdentity(services.SessionId, 0);
  lockFile_->SetSessionName(services.SessionName());
  // Identity, name and callbacks are all in place before Attach, so a dead session met while
  // attaching can already be recovered.
  lockFile_->SetDeadSessionCallback([this] { RecoverForDeadSession(); });
  try {
    lockFile_->Attach(LockFileBaseName(), IsRelationTable);
  } catch (const ENvxEngine& e) {
    // The error is recorded first, then the lock file object is dropped, so a failed attach leaves
    // no half-attached object for the closing code.
    const TNvxResult failed = Fail(e.Code(), NvxWideToAnsi(e.Description()));
    lockFile_.reset();
    return failed;
  }
  return TNvxResult::Success();
}

// Called from the failed open, from CloseStorage and from the destructor. Nothing may escape, and
// the object is released even if its Close raises.
void TNvxTable::CloseLockFile() noexcept {
  if (lockFile_ == nullptr) return;
  try {
    lockFile_->Close();
  } catch (const std::exception&) {
    // The slot's liveness lock goes with the handle: others find it dead.
  }
  lockFile_.reset();
}

// Opens the memo and blob files only when the header has columns for them. In a tolerant open a
// file that fails to open is passed over, so later users must ask IsOpen and not just test the
// pointer.
void TNvxTable::OpenLongValueFiles(bool Tolerant) {
  const auto open = [&](TNvxBlockedBinaryFile& File, int16_t Code) {
    File.SetLevel(dataFile_->Level());
    File.SetEncryption(dataFile_->Encryption());
    if (File.Open(IsReadOnly(), IsExclusive()) < 0 && !Tolerant)
      NvxRaiseEngineError(Code, NvxAnsiToWide(FileName));
  };
  if (HasMemoColumns()) open(*memoFile_, NvxErr::CannotOpenMemoFile);
  if (HasBlobColumns()) open(*blobFile_, NvxErr::CannotOpenBlobFile);
}

// Appends one description per key in list order. SetupSystemIndexes relies on this:
// Descriptions[i] belongs to key i, so no key may be skipped here.
void TNvxTable::CompileCandidateKeys(TNvxNamedDefs& CandidateKeys, std::vector<TNvxIndexFieldList>& Descriptions) {
  TNvxCoder* coder = Services().Coder();
  for (int32_t i = 0; i < CandidateKeys.GetCount(); ++i) {
    const auto& key = *static_cast<TNvxCandidateKeyDef*>(CandidateKeys.GetItem(i));
    TNvxIndexFieldList desc{};
    // Tested inside the loop, so a table without candidate keys opens even when there is no coder.
    if (coder == nullptr) NvxRaiseEngineError(NvxErr::BadDefinitionForIndex, NvxAnsiToWide(key.Name()));
    const int16_t compiled =
        coder->CompileIndexKey(NvxWideToAnsi(key.GetFieldNames()), static_cast<TNvxRltnIdx>(RelationNumber()), desc);
    if (compiled < 0) {
      // The compiler's own text names what it could not take (an unknown
      // column); the key's name may be empty.
      const TNvxServices& services = Services();
      // The recorded text is used only if its code is the one just returned; otherwise it may
      // belong to an earlier error, and the key's field names are shown instead.
      const std::string argument = services.ErrorCode() == compiled && !services.ErrorArg().empty()
                                       ? services.ErrorArg()
                                       : NvxWideToAnsi(key.GetFieldNames());
      NvxRaiseEngineError(static_cast<int16_t>(-compiled), NvxAnsiToWide(argument));
    }
    Descriptions.push_back(desc);
  }
}

// Takes the slot after the highest one in use: with highestIndexSlot_ at -1 the first index gets
// slot 0. It only attaches and describes the index; OpenSystemIndexes opens the file later.
uint8_t TNvxTable::AddSystemIndex(std::string_view Name, const TNvxIndexFieldList& Desc) {
  // Key names come from the table's own header, which may come from elsewhere.
  if (!platform::IsPlainFileName(Name)) NvxRaiseEngineError(NvxErr::IllegalFileName, NvxAnsiToWide(Name));
  const int16_t slot = static_cast<int16_t>(highestIndexSlot_ + 1);
  // Slots count from 0, so with a limit of n the last usable slot is n - 1.
  if (slot >= IndexSlotCount(GetLevel()))
    NvxRaiseEngineError(NvxErr::TooManyIndexes, NvxAnsiToWide(Name));
  AttachIndex(static_cast<uint8_t>(slot), Name);
  highestIndexSlot_ = slot;
  if (const int16_t described = GetIndex(static_cast<uint8_t>(slot))->SetDescription(Desc); described < 0)
    NvxRaiseEngineError(static_cast<int16_t>(-described), NvxAnsiToWide(Name));
  return static_cast<uint8_t>(slot);
}

// Gives out slots in a fixed order: candidate keys, record id, id display, link columns, foreign
// keys. Some index names contain a position or running number, so changing the order of the keys
// or link columns would make a name stand for another index.
void TNvxTable::SetupSystemIndexes(const TNvxNamedDefs& CandidateKeys,
                                   const std::vector<TNvxIndexFieldList>& Descriptions) {
  highestIndexSlot_ = -1;
  // Cleared before the loop, so that a reopened table does not keep slots of its former indexes.
  // The loop sets only the primary slot; the other two follow from it.
  recordIdIndexSlot_ = idDisplayIndexSlot_ = primaryIndexSlot_ = kNvxNoIndexSlot;
  for (int32_t i = 0; i < CandidateKeys.GetCount(); ++i) {
    const auto& key = *static_cast<const TNvxCandidateKeyDef*>(CandidateKeys.GetItem(i));
    std::string name = key.Name();
    // Keys without a name get one from their place in the list: an unnamed unique key at position
    // 2 becomes "sys_Unique2". The number is the list position, not a count of unnamed keys.
    if (name.empty()) name = key.IsPrimary() ? "sys_Primary" : "sys_Unique" + std::to_string(i);
    const uint8_t slot = AddSystemIndex(name, Descriptions[static_cast<size_t>(i)]);
    TNvxIndexFile& index = *GetIndex(slot);
    const int16_t marked = key.IsPrimary() ? index.MarkPrimary() : index.MarkUnique();
    if (marked < 0) NvxRaiseEngineError(static_cast<int16_t>(-marked), NvxAnsiToWide(name));
    if (key.IsPrimary()) primaryIndexSlot_ = slot;
  }
  if (HasRecordIdColumn()) {
    // A primary key whose first column is the record id also serves lookups by id, so no separate
    // record id index is made. Only the first column is compared.
    const bool primaryOnId = HasPrimaryKey() &&
                             NvxIndexDescColumn(GetIndex(primaryIndexSlot_)->Description(), 1) == RecordIdColumn();
    if (primaryOnId) {
      recordIdIndexSlot_ = primaryIndexSlot_;
    } else {
      TNvxIndexFieldList desc{};
      NvxSetIndexDescPart(desc, 1, {RecordIdColumn(), 4, static_cast<uint8_t>(ctRecordId)});
      recordIdIndexSlot_ = AddSystemIndex(GetSystemIndexName(-1), desc);
    }
    TNvxIndexFieldList display{};
    dataFile_->GetIdDisplayDesc(display);
    // Column 0 in the first part means that the table defines no id display. The primary index
    // takes that role then, or the record id index if there is no primary key.
    if (NvxIndexDescPart(display, 1).Column != 0) {
      idDisplayIndexSlot_ = AddSystemIndex(GetSystemIndexName(-2), display);
      if (IdDisplayUnique) (void)GetIndex(idDisplayIndexSlot_)->MarkUnique();
    } else {
      idDisplayIndexSlot_ = HasPrimaryKey() ? primaryIndexSlot_ : recordIdIndexSlot_;
    }
  }
  // Counts the link columns that get an index, not the columns themselves. If only columns 2 and 5
  // qualify, their indexes get the system names for 1 and 2; -1 and -2 are taken by record id and
  // id display.
  int16_t link = 0;
  for (int16_t column = 1; column <= ColumnCount(); ++column) {
    if (GetColumnType(column) != ctLink || ColumnHasFlag(column, kNvxColOldBit3)) continue;
    TNvxIndexFieldList desc{};
    NvxSetIndexDescPart(desc, 1, {column, 4, static_cast<uint8_t>(ctLink)});
    (void)AddSystemIndex(GetSystemIndexName(++link), desc);
  }
  for (int32_t i = 0; i < foreignKeys_.GetCount(); ++i) {
    const auto& key = *static_cast<const TNvxForeignKeyDef*>(foreignKeys_.GetItem(i));
    TNvxIndexFieldList desc{};
    TNvxCoder* coder = Services().Coder();
    // A missing coder is turned into the same kind of negative code that a failed compile gives,
    // so one check below handles both.
    const int16_t compiled = coder == nullptr ? int16_t{-NvxErr::BadDefinitionForIndex}
                                              : coder->CompileIndexKey(NvxWideToAnsi(key.GetChildFieldNames()),
                                                                       static_cast<TNvxRltnIdx>(RelationNumber()), desc);
    if (compiled < 0) NvxRaiseEngineError(static_cast<int16_t>(-compiled), NvxAnsiToWide(key.Name()));
    (void)AddSystemIndex(std::string(kForeignKeyIndexPrefix) + key.Name(), desc);
  }
}

// Attaches the full-text, user and temporary indexes named in the header's list. The names are
// held by reference, so an extension added here also changes the data file's list in memory.
void TNvxTable::AttachListedIndexes() {
  std::vector<std::string>& names = dataFile_->IndexNames();
  for (std::string& name : names) {
    if (EndsWithText(name, kFulltextExtension)) {
      // Opened now, so that every record change reaches it; one that cannot
      // open stays in the list and opens on its next use.
      const std::string fulltextName = name.substr(0, name.size() - kFulltextExtension.size());
      // A name that could reach another folder is never opened (nor deleted with the table).
      if (!platform::IsPlainFileName(fulltextName)) continue;
      // An index already in the table's list is not added twice.
      if (FulltextIndexOf(fulltextName) == 0) (void)OpenFulltextIndex(AddFulltextIndex(fulltextName));
      continue;
    }
    // System indexes are passed over, because SetupSystemIndexes has already made them from the
    // header. The id display index does appear in the list, as WriteIndexList puts it there.
    const uint8_t kind = GetIndexKind(name);
    if (kind != kIndexKindUser && kind != kIndexKindTemporary) continue;
    // Below level 4 the list may hold bare names: "customer" becomes "customer.ind". Only the file
    // name part is searched, so a dot in a folder name does not count as an extension.
    if (GetLevel() < 4 && platform::ExtractFileName(name).find('.') == std::string_view::npos)
      name += kIndexExtension;
    if (FindIndex(name).Ok()) continue;
    if (const TNvxResult slot = OpenIndex(name); slot.Failed())
      NvxRaiseEngineError(slot.ErrorNumber(), NvxAnsiToWide(name));
  }
}

// Goes through the slots and leaves out indexes that are already open. That lets OpenStorage call
// it again, through OpenIndexesLocked, after a journal's undo has opened some of them.
void TNvxTable::OpenSystemIndexes(bool Tolerant) {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(slot));
    if (index == nullptr || !IsSystemIndexKind(index->Kind()) || index->IsOpen()) continue;
    TNvxResult opened;
    if (IsReadOnly()) {
      // A read-only open never writes: a system index that does not open is
      // an error here, for a session with the right to mend it.
      opened = index->OpenFile() == 0 && IsValidIndexDesc(index->Description())
                   ? TNvxResult::Success()
                   : TNvxResult::Error(NvxErr::IndexDamaged);
      if (opened.Failed()) {
        index->CloseFile();
        SetError(NvxErr::IndexDamaged, NvxWideToAnsi(index->Name()));
      }
    } else {
      opened = OpenIndexFile(static_cast<uint8_t>(slot));
    }
    if (opened.Ok()) continue;
    // A tolerant open can do without the id display index and orders by record id instead. This
    // does not help when both roles share one slot, as the fallback would be the very index that
    // failed.
    if (slot == idDisplayIndexSlot_ && slot != recordIdIndexSlot_ && Tolerant) {
      idDisplayIndexSlot_ = recordIdIndexSlot_;
      continue;
    }
    // The argument was recorded by the step that failed and names the index.
    NvxRaiseEngineError(opened.ErrorNumber(), NvxAnsiToWide(Services().ErrorArg()));
  }
}

// The German text is UTF-8 in the source, so the ANSI file name is brought to UTF-8 first and the
// joined text is converted once. Joining them directly would garble umlauts in the name.
std::u16string TNvxTable::IndexDamagedArgument(std::string_view FileName) {
  return NvxUtf8ToUtf16(NvxAnsiToUtf8(FileName) +
                        " (der Index lässt sich nicht neu aufbauen: Tabelle zur Reparatur öffnen, den Index löschen "
                        "und neu anlegen)");
}

// Tries each user index that is not open yet. In a writable table one that fails is rebuilt from
// the records, provided its header still yields the description; otherwise the open is refused.
// Full-text indexes are only checked, not rebuilt.
void TNvxTable::RequireSoundIndexFiles() {
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(slot));
    if (index == nullptr || index->Kind() != kIndexKindUser || index->IsOpen()) continue;
    const std::string fileName = NvxWideToAnsi(index->FileName());
    if (OpenIndexFile(static_cast<uint8_t>(slot)).Ok()) continue;
    // Keys are made from the records; the description lives in the file's header alone.
    if (IsReadOnly()) NvxRaiseEngineError(NvxErr::IndexDamaged, NvxAnsiToWide(fileName));
    if (index->ReadDescription() < 0) NvxRaiseEngineError(NvxErr::IndexDamaged, IndexDamagedArgument(fileName));
    // The damage mark is lifted for the rebuild and set again if that fails, so that the index is
    // not taken for a good one afterwards.
    index->SetDamaged(false);
    if (const TNvxResult rebuilt = RebuildIndex(static_cast<uint8_t>(slot), GetCapacity(), {}, false); rebuilt.Failed()) {
      index->SetDamaged(true);
      NvxRaiseEngineError(NvxErr::IndexDamaged, NvxAnsiToWide(fileName));
    }
    LogIndexRebuilt(*index);
  }
  // Full-text indexes count from 1. Only one marked as damaged refuses the open; one that is
  // merely closed passes, since it opens on its next use.
  for (int16_t number = 1; number <= FulltextIndexCount(); ++number)
    if (const auto* index = dynamic_cast<const TNvxFTIndexFile*>(FulltextIndex(number));
        index != nullptr && index->IsDamaged())
      NvxRaiseEngineError(NvxErr::IndexDamaged, NvxAnsiToWide(index->FileName()));
}

// Takes its own read lock, as OpenStorage has already given its lock back at this point. For the
// same reason the lock must be released here before the exception goes on: the caller's handlers
// see readLocked as false and would leave it held.
void TNvxTable::OpenIndexesLocked(bool Tolerant) {
  if (const TNvxResult locked = AcquireReadLock(true); locked.Failed())
    NvxRaiseEngineError(locked.ErrorNumber(), NvxAnsiToWide(FileName));
  try {
    OpenSystemIndexes(Tolerant);
    if (!Tolerant) RequireSoundIndexFiles();
  } catch (...) {
    (void)ReadUnlock();
    throw;
  }
  (void)ReadUnlock();
}

// Sorts the header's constraints into two lists: conditions that can be run go to checks_, the
// others keep their text in uncheckable_.
void TNvxTable::LoadChecks() {
  checks_.Clear();
  uncheckable_.clear();
  for (const TConstraint& constraint : dataFile_->Constraints()) {
    std::unique_ptr<TNvxCondition> condition =
        TNvxCondition::CreateForLevel(Services(), constraint.Condition, GetLevel());
    // A condition no registered language can run is not dropped: every write
    // is refused with it until one can.
    if (condition == nullptr) uncheckable_.push_back(constraint.Condition);
    else checks_.Add(std::make_unique<TNvxCheckDef>(constraint.Name, std::move(condition)));
  }
}

// For each foreign key finds an index over the child columns, then the parent table, then an index
// over the parent columns. If one of them is missing, the open fails with an error that names the
// key, the parent table or its columns.
void TNvxTable::ResolveForeignKeys() {
  for (int32_t i = 0; i < foreignKeys_.GetCount(); ++i) {
    auto& key = *static_cast<TNvxForeignKeyDef*>(foreignKeys_.GetItem(i));
    const std::string childFields = NvxWideToAnsi(key.GetChildFieldNames());
    int16_t childIndex = FindIndexForFields(childFields, false);
    // A writable table creates the missing child index, "IR_" and the key's name; a read-only one
    // cannot and gets the error below.
    if (childIndex < 0 && !IsReadOnly()) {
      const std::string name = std::string(kReferenceIndexPrefix) + key.Name();
      if (const TNvxResult created = CreateIndex(name, childFields, {}, 0, false); created.Failed())
        NvxRaiseEngineError(created.ErrorNumber(), NvxAnsiToWide(Services().ErrorArg()));
      // Searched again by fields, because the slot of the new index is what the key needs.
      childIndex = FindIndexForFields(childFields, false);
    }
    if (childIndex < 0) NvxRaiseEngineError(NvxErr::IndexNotPresent, NvxAnsiToWide(key.Name()));
    // An already open parent is preferred. Only if none is found does the hook open it, with this
    // table's own open flags. Relation slots start at 1, so 0 or less means none.
    TNvxRltnIdx parentSlot = Services().SlotByNameHook ? Services().SlotByNameHook(key.ParentTableName()) : 0;
    if (parentSlot <= 0 && OpenTableHook) parentSlot = OpenTableHook(key.ParentTableName(), OpenFlags());
    TNvxRelation* parent =
        parentSlot > 0 ? NvxRelationList().GetRelation(static_cast<int16_t>(Services().Handle()), parentSlot) : nullptr;
    if (parent == nullptr) NvxRaiseEngineError(NvxErr::ParentTableNotOpened, NvxAnsiToWide(key.ParentTableName()));
    const std::string parentFields = NvxWideToAnsi(key.GetParentFieldNames());
    const int16_t parentIndex = parent->FindIndexForFields(parentFields, false);
    if (parentIndex < 0)
      NvxRaiseEngineError(NvxErr::IndexNotPresent, NvxAnsiToWide(key.ParentTableName() + "." + parentFields));
    // Written only after all three lookups succeeded, so a failure leaves this key without a
    // half-made link.
    key.SetChildIndex(static_cast<uint8_t>(childIndex));
    key.SetParentSlot(parentSlot);
    key.SetParentIndex(static_cast<uint8_t>(parentIndex));
  }
}

void TNvxTable::ClearEmptyLongValueFiles() {
  // A table emptied by DeleteAll whose memo or blob file had not been emptied
  // when the machine stopped: no record names a block of it.
  if (IsReadOnly() || GetRecordCount() != 0) return;
  // The record count above was read without a lock. It is read again below with the write lock
  // held, because another session may have added a record in between, and clearing would then
  // destroy its memo or blob.
  const TNvxRelationLock lock(*this, TNvxRelationLock::TKind::Write);
  // Not getting the lock is no error: the leftover blocks do no harm and a later open can clear
  // them.
  if (!lock.Held()) return;
  for (TNvxBlockedBinaryFile* file : {LongValueFile(ctMemo), LongValueFile(ctBlob)})
    if (file != nullptr && file->IsOpen() && file->BlockCount() > 0 && GetRecordCount() == 0) {
      (void)file->Clear();
      // The emptied file is a change like any other and still has to be flushed.
      dirty_ = true;
    }
}

// ---------------------------------------------------------------------------
// Closing

TNvxResult TNvxTable::CloseStorage() {
  // Transaction and index clean-up need open files, so they come before locks are released and
  // files are closed. A table whose open failed has no such work and goes straight to the release.
  if (IsOpen()) {
    try {
      EndWorkBeforeClose();
    } catch (const std::exception&) {
      // A close never raises (it runs in destructors too). Its files failed
      // (a container whose disk is gone): what the cache holds is dropped,
      // and a journal that could not be undone stays for the next opener.
      DiscardCachedChanges();
    }
  }
  {
    const TEnteredTable entered(*this);
    DisarmIdleRelease();
    SyncLockFileLock();
    while (recordLockCount_ > 0) (void)UnlockRecord(0);
    while (exclusiveLocks_ > 0) (void)UnlockExclusive();
    // The nested record and exclusive locks were given back one at a time by the loops above. The
    // remaining counters are simply zeroed, so the SyncLockFileLock that follows finds no lock
    // counted.
    writeLocks_ = 0;
    readLocks_ = 0;
    GiveBackTurn();
    SyncLockFileLock();
  }
  CloseFiles();
  CloseLockFile();
  heldLock_ = kNoLock;
  return TNvxRelation::CloseStorage();
}

// Rolls back a transaction still running and then drops unused indexes. It may raise; CloseStorage
// catches that and discards the cached changes instead.
void TNvxTable::EndWorkBeforeClose() {
  if (journalState_ == TNvxJournalState::Transaction) {
    // The hook is called before the rollback, while this table's part of the transaction still
    // exists.
    if (TransactionPartLostHook) TransactionPartLostHook(*this);
    (void)RollbackTransaction();
  }
  if (IsReadOnly()) {
    (void)DropUnusedIndexes();
  } else if (lockFile_ == nullptr || GetSessionCount() <= 1) {
    // A session count of 0 or 1 shows no other session, but one could attach right after the
    // count, so the exclusive lock is still needed. If it is refused, the unused indexes simply
    // stay.
    if (AcquireExclusiveLock().Ok()) {
      (void)DropUnusedIndexes();
      (void)UnlockExclusive();
    }
  }
}

// Throws away what the caches hold without writing it. Each object is tested for null and open, as
// this may also run on a table that was only partly opened.
void TNvxTable::DiscardCachedChanges() noexcept {
  if (memoFile_ != nullptr && memoFile_->IsOpen()) (void)memoFile_->DiscardChanges();
  if (blobFile_ != nullptr && blobFile_->IsOpen()) (void)blobFile_->DiscardChanges();
  // Uses the slots directly and not GetIndex, which would first apply the pending keys, the very
  // changes to be dropped.
  for (auto& index : indexes_)
    if (index != nullptr && index->IsOpen()) (void)index->DiscardChanges();
  for (auto& fulltext : fulltextIndexes_)
    if (fulltext != nullptr && fulltext->IsOpen()) fulltext->DiscardChanges();
  if (dataFile_ != nullptr && dataFile_->IsOpen()) dataFile_->DiscardCache();
  // A delete run's waiting index changes go with the changes they follow.
  pendingKeys_.Clear();
  keysFailure_.reset();
  // With nothing left to flush, CloseFiles does not discard a second time.
  dirty_ = false;
}

// Closes the files but keeps the data, memo and blob objects, which the next open replaces. So
// dataFile_ being set does not mean the table is open; IsOpen also asks the file.
void TNvxTable::CloseFiles() noexcept {
  // Unflushed changes of a table whose last flush failed are dropped: the
  // journal on disk (kept) undoes what reached the files.
  if (dirty_) DiscardCachedChanges();
  // So are a delete run's waiting index changes: they name the keys of trees
  // that close here.
  pendingKeys_.Clear();
  keysFailure_.reset();
  if (memoFile_ != nullptr) (void)memoFile_->Close();
  if (blobFile_ != nullptr) (void)blobFile_->Close();
  CloseIndexes();
  DropJournal();
  if (dataFile_ != nullptr && dataFile_->IsOpen()) (void)dataFile_->Close();
}

void TNvxTable::CloseIndexes() {
  // What the table changed is flushed or dropped by now: the trees close
  // without writing, so that a close never writes pages of the shared cache
  // that another session is changing.
  ++indexSlotsGeneration_;
  for (auto& index : indexes_) {
    if (index != nullptr && index->IsOpen()) index->CloseUnwritten();
    index.reset();
  }
  // The slots are empty now, so the bookmarks must not point to them any more.
  highestIndexSlot_ = -1;
  recordIdIndexSlot_ = idDisplayIndexSlot_ = primaryIndexSlot_ = kNvxNoIndexSlot;
  for (auto& fulltext : fulltextIndexes_)
    if (fulltext != nullptr) fulltext->Close();
  fulltextIndexes_.clear();
}

// ---------------------------------------------------------------------------
// Plain operations

int16_t TNvxTable::ColumnNumberOf(std::string_view Name) {
  // "$Name" is looked up as "Name". A lone "$" is left as it is, since removing it would leave an
  // empty name.
  if (Name.size() >= 2 && Name.front() == '$') Name.remove_prefix(1);
  return ColumnByName(Name);
}

// The description is zeroed first, so without a data file the caller finds column 0 in the first
// part, which means no id display.
TNvxResult TNvxTable::GetIdDisplayDesc(TNvxIndexFieldList& Desc) {
  Desc.fill(0);
  if (dataFile_ != nullptr) dataFile_->GetIdDisplayDesc(Desc);
  return TNvxResult::Success();
}

// A table's columns come from the table itself, so the origin is its own name and the column's own
// name.
TNvxResult TNvxTable::GetColumnOrigin(int16_t Column, std::string& TableName, std::string& ColumnName) {
  TableName = Name();
  GetColumnName(Column, ColumnName);
  return TNvxResult::Success();
}

// A folder longer than kShortStringMax is cut off, not refused.
void TNvxTable::GetDirectory(uint8_t /*Kind*/, std::string& Dir) {
  Dir = std::string(platform::ExtractFilePath(FileName));
  if (Dir.size() > kShortStringMax) Dir.resize(kShortStringMax);
}

TNvxEncryption* TNvxTable::GetEncryption() { return dataFile_ != nullptr ? dataFile_->Encryption() : nullptr; }

// On an open table the column definitions are built anew as well, which invalidates pointers to
// the old ones.
TNvxResult TNvxTable::UpdateName() {
  const TNvxResult result = TNvxRelation::UpdateName();
  if (IsOpen()) LoadColumnDefs();
  return result;
}

// Unlike TableFileSystem this does not raise; the caller has to test for null.
ThvFileSystem* TNvxTable::GetFileSystem(uint8_t /*Kind*/) {
  if (dataFile_ != nullptr) return dataFile_->GetFileSystem();
  return Services().FileSystemForPath(platform::ExtractFilePath(FileName));
}

// The data file alone decides; an open memo or index file does not make the table open.
bool TNvxTable::IsOpen() { return dataFile_ != nullptr && dataFile_->IsOpen(); }

// Follows from the flags of the open alone: without any of the rights bits the table is read-only,
// whatever the file itself would allow.
bool TNvxTable::IsReadOnly() { return (OpenFlags() & kNvxOpenRights) == 0; }

bool TNvxTable::IsExclusive() { return (OpenFlags() & kNvxOpenExclusive) != 0; }

void TNvxTable::GetFileName(std::string& Name) { Name = std::string(platform::ExtractFileName(FileName)); }

void TNvxTable::GetName(std::string& Name) { Name = TableName(); }

// Before there is a data file the highest level is assumed, so the special paths for tables below
// level 4 are not taken.
int16_t TNvxTable::GetLevel() { return dataFile_ != nullptr ? dataFile_->Level() : kNvxMaxTableLevel; }

int32_t TNvxTable::GetRecordSize() { return dataFile_ != nullptr ? dataFile_->RecordSize() : 0; }

int32_t TNvxTable::GetRecordCount() { return dataFile_ != nullptr ? dataFile_->GetRecordCount() : 0; }

int32_t TNvxTable::GetCapacity() { return dataFile_ != nullptr ? dataFile_->Capacity() : 0; }

void TNvxTable::GetDatabasePath(std::string& Path) { Path = DatabaseDirectory(); }

int32_t TNvxTable::GetCheckCount() { return checks_.GetCount(); }

// Index counts from 0; outside the list the answer is null, so callers may probe.
TNvxCheckDef* TNvxTable::GetCheck(int32_t Index) {
  return Index >= 0 && Index < checks_.GetCount() ? static_cast<TNvxCheckDef*>(checks_.GetItem(Index)) : nullptr;
}

int32_t TNvxTable::GetForeignKeyCount() { return foreignKeys_.GetCount(); }

TNvxForeignKeyDef* TNvxTable::GetForeignKey(int32_t Index) {
  return Index >= 0 && Index < foreignKeys_.GetCount() ? static_cast<TNvxForeignKeyDef*>(foreignKeys_.GetItem(Index))
                                                     : nullptr;
}

namespace {

// Record numbers start at 1. The data file's 0 or negative answer becomes RecordNotFound, and so
// does a missing data file, so reaching the end of the table and having no file look alike to the
// caller.
TNvxNumberResult RecordNumber(int32_t RecordNo) {
  return RecordNo > 0 ? TNvxNumberResult::Value(RecordNo) : TNvxNumberResult::Error(NvxErr::RecordNotFound);
}

} // namespace

TNvxNumberResult TNvxTable::FirstRecord() { return RecordNumber(dataFile_ ? dataFile_->FirstRecord() : 0); }

TNvxNumberResult TNvxTable::NextRecord(int32_t RecordNo) {
  return RecordNumber(dataFile_ ? dataFile_->NextRecord(RecordNo) : 0);
}

TNvxNumberResult TNvxTable::PriorRecord(int32_t RecordNo) {
  return RecordNumber(dataFile_ ? dataFile_->PriorRecord(RecordNo) : 0);
}

TNvxNumberResult TNvxTable::LastRecord() { return RecordNumber(dataFile_ ? dataFile_->LastRecord() : 0); }

int32_t TNvxTable::GetLastRecordId() { return dataFile_ != nullptr ? dataFile_->GetLastId() : 0; }

// The header is locked so that the count is not read while another session changes it. 0 means no
// lock file or an unreadable one, not "nobody", and EndWorkBeforeClose treats it like 1.
int16_t TNvxTable::GetSessionCount() {
  if (lockFile_ == nullptr) return 0;
  const TEnteredTable entered(*this);
  try {
    lockFile_->LockHeader();
    const int16_t count = lockFile_->GetSessionCount();
    lockFile_->UnlockHeader();
    return count;
  } catch (const ENvxEngine&) {
    return 0;
  }
}

void TNvxTable::GetLockInfo(TNvxLockInfo& Info) {
  if (lockFile_ != nullptr) {
    const TEnteredTable entered(*this);
    try {
      lockFile_->GetLockInfo(Info);
      return;
    } catch (const ENvxEngine&) {
    }
  }
  // Without a readable lock file the answer is an otherwise empty record with one session, this
  // one. It also wipes whatever a failed GetLockInfo had already filled in.
  std::memset(&Info, 0, sizeof Info);
  Info.SessionCount = 1;
}

// ---------------------------------------------------------------------------
// Index slots

TNvxIndexFile* TNvxTable::GetIndex(uint8_t Slot) {
  // An index is handed out with the changes of a delete run made.
  if (!pendingKeys_.Empty() && !collectingKeys_)
    if (const TNvxResult made = ApplyPendingKeys(); made.Failed() && deleteRuns_ > 0 && !keysFailure_)
      keysFailure_ = made;
  // If applying the pending keys failed during a delete run, the first such error is kept in
  // keysFailure_ and the index is handed out all the same. A slot beyond the array gives null.
  return Slot < kIndexSlots ? indexes_[Slot].get() : nullptr;
}

// Fills the slot with a connected index object but does not raise highestIndexSlot_; that is left
// to the caller, as AddSystemIndex does.
void TNvxTable::AttachIndex(uint8_t Slot, std::string_view Name) {
  hvPrecondition(Slot < kIndexSlots, "an index slot of the table");
  auto index = std::make_unique<TNvxIndexFile>(
      std::make_unique<TNvxClientStorage>(GetPageManager(), Services().Handle(), &TableFileSystem()));
  ConnectIndexFile(*index, Name);
  // Stored only after connecting succeeded, so an exception leaves the slot's former index in
  // place.
  indexes_[Slot] = std::move(index);
  ++indexSlotsGeneration_;
}

// Removes the index and closes the gap. With slots 0 to 4 in use, detaching 2 moves 3 to 2 and 4
// to 3 and leaves 3 as the highest. Slot numbers held by callers are stale afterwards, which the
// raised generation shows. Returns the highest slot from before the removal.
int16_t TNvxTable::DetachIndex(uint8_t Slot) {
  const int16_t highest = highestIndexSlot_;
  if (Slot >= kIndexSlots) return highest;
  ++indexSlotsGeneration_;
  indexes_[Slot].reset();
  for (int32_t slot = Slot; slot < highest && slot + 1 < kIndexSlots; ++slot)
    indexes_[static_cast<size_t>(slot)] = std::move(indexes_[static_cast<size_t>(slot) + 1]);
  if (highest >= 0 && highest < kIndexSlots) indexes_[static_cast<size_t>(highest)].reset();
  highestIndexSlot_ = static_cast<int16_t>(highest - 1);
  // A bookmark on the removed slot becomes "none" and one above it moves down with its index.
  // "None" itself must not be decremented, or it would turn into a real slot number.
  const auto shift = [Slot](uint8_t& Bookmark) {
    if (Bookmark == Slot) Bookmark = kNvxNoIndexSlot;
    else if (Bookmark != kNvxNoIndexSlot && Bookmark > Slot) --Bookmark;
  };
  shift(recordIdIndexSlot_);
  shift(idDisplayIndexSlot_);
  shift(primaryIndexSlot_);
  return highest;
}

// The list is stored before the listeners hear of the removal. They get the old slot number, so
// they can adjust their own.
void TNvxTable::IndexRemoved(uint8_t Slot) {
  if (!IsReadOnly()) WriteIndexList();
  for (int32_t i = 0; i < ListenerCount(); ++i) GetListener(i)->IndexRemoved(Slot);
}

// Besides writing the list to the data file this posts the number of names in the lock file, where
// other sessions can see it. A failure there is only recorded, as the method returns nothing.
void TNvxTable::StoreIndexList() {
  if (IsReadOnly()) return;
  WriteIndexList();
  if (lockFile_ == nullptr) return;
  const TEnteredTable entered(*this);
  try {
    lockFile_->SetIndexCount(static_cast<uint16_t>(dataFile_->IndexNames().size()));
  } catch (const ENvxEngine& e) {
    SetError(e.Code(), NvxWideToAnsi(e.Description()));
  }
}

// Builds the list anew from the slots and the full-text indexes. AttachListedIndexes reads it at
// the next open, so an index left out here would not be attached again.
void TNvxTable::WriteIndexList() {
  if (dataFile_ == nullptr || !dataFile_->IsOpen()) return;
  std::vector<std::string> names;
  for (int16_t slot = FirstIndexSlot(); slot <= LastIndexSlot(); ++slot) {
    const TNvxIndexFile* index = GetIndex(static_cast<uint8_t>(slot));
    if (index == nullptr) continue;
    const std::string name = NvxWideToAnsi(index->Name());
    // The id display index, system number -2, is the one system kind that is listed; the others
    // are derived from the header at each open.
    const bool displayIndex = index->Kind() == kIndexKindSystem && SystemIndexNumber(name) == -2;
    if (!IsSystemIndexKind(index->Kind()) || displayIndex) names.push_back(name);
  }
  // The extension marks the entry as full-text; AttachListedIndexes recognises it by that and
  // strips it again.
  for (const auto& fulltext : fulltextIndexes_)
    if (fulltext != nullptr) names.push_back(fulltext->Name() + std::string(kFulltextExtension));
  // Full-text indexes this build does not open keep their place in the list.
  for (const std::string& listed : dataFile_->IndexNames())
    if (EndsWithText(listed, kFulltextExtension) &&
        std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, listed); }))
      names.push_back(listed);
  // Must come after the loop above, which still reads the old list.
  dataFile_->IndexNames() = std::move(names);
  if (dataFile_->WriteIndexList() == 0) dirty_ = true;
}

// The two fixed names stand for orders without an index and are tested first, so an index of the
// same name cannot be reached through here. A name that is not found gives FindIndex's raw error
// code in place of a slot.
int16_t TNvxTable::IndexSlotByName(std::string_view Name) {
  if (NvxCompareShort(Name, "Markierung") == 0) return kMarkedOrder;
  if (NvxCompareShort(Name, "Nummer") == 0) return kPhysicalOrder;
  const TNvxResult found = FindIndex(Name);
  return found.Ok() ? found.Value() : found.Raw();
}

// Rebuilt from the primary index's description, not read from the header. Null means that the
// table has no primary key.
std::unique_ptr<TNvxCandidateKeyDef> TNvxTable::PrimaryKeyDef() {
  if (!HasPrimaryKey()) return nullptr;
  TNvxIndexFile& index = *GetIndex(primaryIndexSlot_);
  std::string fields;
  FormatIndexDesc(index.Description(), true, fields, 1, false);
  return std::make_unique<TNvxCandidateKeyDef>(NvxWideToAnsi(index.Name()), true, fields);
}

// ---------------------------------------------------------------------------
// Full-text indexes (the table's list; the indexes themselves are built elsewhere)

bool TNvxTable::HasFulltextIndexes() const {
  return std::any_of(fulltextIndexes_.begin(), fulltextIndexes_.end(), [](const auto& f) { return f != nullptr; });
}

// Returns a position counted from 1, so that 0 can mean "not found"; subtract 1 before using it on
// fulltextIndexes_.
int16_t TNvxTable::FulltextIndexOf(std::string_view Name) {
  for (size_t i = 0; i < fulltextIndexes_.size(); ++i)
    if (fulltextIndexes_[i] != nullptr && NvxCompareShort(fulltextIndexes_[i]->Name(), Name) == 0)
      return static_cast<int16_t>(i + 1);
  return 0;
}

// Tables below level 4 search their word index, later ones a full-text index. An empty IndexName
// picks the first full-text index.
TNvxResult TNvxTable::FulltextSearch(std::string_view IndexName, std::u16string_view SearchText, int16_t Mode,
                                     TNvxFulltextResult& Result) {
  const auto search = [&]() -> TNvxResult {
    if (GetLevel() < 4) return WordIndexSearch(IndexName, SearchText, Mode, Result);
    if (!HasFulltextIndexes()) return Fail(NvxErr::IndexNotPresent, "<full-text index>");
    const int16_t number = IndexName.empty() ? int16_t{1} : FulltextIndexOf(IndexName);
    if (number <= 0 || fulltextIndexes_[static_cast<size_t>(number - 1)] == nullptr)
      return Fail(NvxErr::IndexNotPresent, IndexName);
    // The error recorded while getting the index ready is kept; the code returned only says that
    // it stands.
    if (!FulltextIndexReady(number)) return TNvxResult::FromRaw(-NvxErr::RecordedErrorStands);
    return TNvxResult::FromRaw(fulltextIndexes_[static_cast<size_t>(number - 1)]->Search(SearchText, Result));
  };
  // A damaged index file raises deep in its tree or its pages; the search answers with the error.
  try {
    // Both kinds of search run inside this one try, so neither lets an exception out to the
    // caller.
    return search();
  } catch (const ENvxEngine& e) {
    return Fail(e.Code(), NvxWideToAnsi(e.Description()));
  } catch (const std::bad_alloc&) {
    // Has to be caught before std::exception, its base class; otherwise a lack of memory would be
    // reported as a damaged index.
    return Fail(NvxErr::OutOfMemory, IndexName);
  } catch (const std::exception&) {
    // The page cache's and the platform's exceptions: the file cannot be read as an index.
    return Fail(NvxErr::IndexDamaged, IndexName);
  }
}

} // namespace nvx::engine
