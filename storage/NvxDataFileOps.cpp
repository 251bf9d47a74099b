// The data file object: opening and creating table files, the record area,
// the record count, the auto-number counter and the index-name list. Column
// definitions are added in NvxDataFileColumns.cpp.

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDCPcrypt2.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/NvxString.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/LastError.h"
#include "storage/NvxDataFile.h"

namespace {

// New table files use pages of this size.
constexpr int32_t kNewFilePageSize = 4096;
// Tries at a free name for the file a new table is written into first.
constexpr int32_t kTemporaryNameTries = 16;

// The engine error of a storage that the file system refused to open, by the
// file system's last error.
int16_t AccessDeniedCode(ThvFileSystem* fs) {
  if (fs == nullptr) return NvxErr::CannotOpenFile;
  switch (fs->GetLastError()) {
    case platform::ERROR_ACCESS_DENIED:
    case platform::ERROR_WRITE_PROTECT:
      return NvxErr::NoWriteAccessToFile;
    case platform::ERROR_FILE_NOT_FOUND:
    case platform::ERROR_PATH_NOT_FOUND:
      return NvxErr::FileNotFoundOrAccessDenied;
    case platform::ERROR_SHARING_VIOLATION: // held alone by another session or process
      return NvxErr::TableStillInUse;
    default:
      return NvxErr::CannotOpenFile;
  }
}

// The engine error of a storage that cannot be opened; called from a handler
// of the exception that the opening raised, which it names by its class.
int16_t OpenErrorCode(ThvFileSystem* fs) {
  try {
    // Rethrows the exception being handled so that its class picks the code. With no exception in
    // flight this statement would end the program, so calls belong inside a catch block.
    throw;
  } catch (const ENvxPMStorageNotFound&) {
    return NvxErr::FileNotFoundOrAccessDenied;
  } catch (const ENvxPMStorageAccessDenied&) {
    return AccessDeniedCode(fs);
  } catch (const std::exception&) {
    return NvxErr::CannotOpenFile;
  }
}

// Overwrites the characters before clear(), which by itself only sets the length to zero and
// leaves them in memory.
void Wipe(std::string& text) noexcept {
  if (!text.empty()) NvxSecureWipe(text.data(), text.size());
  text.clear();
}

void Wipe(std::u16string& text) noexcept {
  // The wipe counts bytes, not characters: a text of 10 characters takes 20 bytes.
  if (!text.empty()) NvxSecureWipe(text.data(), text.size() * sizeof(char16_t));
  text.clear();
}

// Wipes a copy of the password when it goes out of scope.
class PasswordCopy {
public:
  // Keeps a reference, not a copy, so the string must outlive this object. Declare it after the
  // string it guards; locals are destroyed in reverse order.
  explicit PasswordCopy(std::u16string& text) : text_(text) {}
  ~PasswordCopy() { Wipe(text_); }
  PasswordCopy(const PasswordCopy&) = delete;
  PasswordCopy& operator=(const PasswordCopy&) = delete;

private:
  std::u16string& text_;
};

// A name beside Name that no file has.
std::string TemporaryName(ThvFileSystem& fs, const std::string& name) {
  // Gives up with an empty string once every try hit an existing file, so callers have to test for
  // empty. Nothing is created here; the name was merely free when it was tested.
  for (int32_t i = 0; i < kTemporaryNameTries; ++i) {
    std::string candidate = name + ".~" + NvxRandomStr(6);
    if (!fs.FileExists(candidate)) return candidate;
  }
  return std::string();
}

} // namespace

// ---------------------------------------------------------------------------
// The base: settings and the auto-number operations

TNvxDataFile::TNvxDataFile(TNvxErrorCallback OnError) : onError_(std::move(OnError)) {}

// Runs after the derived destructor, so both secrets are wiped even when the table was never
// opened or created.
TNvxDataFile::~TNvxDataFile() {
  WipePassword();
  Wipe(header_.ProtectionText);
}

void TNvxDataFile::SetLevel(int16_t Level) {
  hvPrecondition(NvxIsTableLevel(Level), "A table level is 1 to 5");
  header_.Level = Level;
}

// The old password is overwritten before the new one is assigned: a shorter one would leave the
// old tail in the buffer, and a longer one may move to another buffer. Password must therefore not
// be a view of the stored password itself.
void TNvxDataFile::SetPassword(std::u16string_view Password) {
  WipePassword();
  password_.assign(Password);
}

void TNvxDataFile::WipePassword() noexcept { Wipe(password_); }

// Reports the code to the callback, if there is one, and returns it negated, so that a caller can
// write "return Fail(...)" and its own caller can test for a result below zero.
int16_t TNvxDataFile::Fail(int16_t Code, std::string_view Arg) const {
  if (onError_) onError_(Code, Arg);
  return static_cast<int16_t>(-Code);
}

// The counter holds the next number to give out. With the counter at 8, a buffer holding 3 gets 8
// and the counter becomes 9; a buffer holding 20 keeps its 20 and the counter becomes 21. Without
// a record number column the result is -1 and nothing is reported.
int16_t TNvxDataFile::AssignRecordId(void* Buffer) {
  int32_t id = 0;
  if (GetRecordId(Buffer, id) < 0) return -1;
  int32_t last = 0;
  if (const int16_t result = ReadLastId(last); result < 0) return result;
  const int32_t issued = std::max(id, last);
  // The counter has to go one past the issued number, which INT32_MAX does not allow.
  if (issued == INT32_MAX) return Fail(NvxErr::CapacityReached, ErrorArg());
  // The counter is stored before the buffer is touched, so a failed write leaves the caller's
  // record as it was.
  if (const int16_t result = SetLastId(issued + 1); result < 0) return result;
  if (id < last) SetRecordId(Buffer, last);
  return 0;
}

// Moves the counter past a number that a record already carries, and leaves the record alone. With
// the counter at 8, number 5 changes nothing and number 8 moves it to 9.
int16_t TNvxDataFile::NoteRecordId(const void* Buffer) {
  int32_t id = 0;
  if (GetRecordId(Buffer, id) < 0) return -1;
  int32_t counter = 0;
  if (const int16_t result = ReadLastId(counter); result < 0) return result;
  if (id < counter) return 0;
  if (id == INT32_MAX) return Fail(NvxErr::CapacityReached, ErrorArg());
  return SetLastId(id + 1);
}

// Takes a number back only if it was the last one given out. With the counter at 9, releasing 8
// sets it to 8 again, while releasing 5 does nothing, as later numbers are in use.
int16_t TNvxDataFile::ReleaseRecordId(int32_t Value) {
  int32_t counter = 0;
  if (const int16_t result = ReadLastId(counter); result < 0) return result;
  // Compared in 64 bits because Value + 1 would overflow for INT32_MAX.
  if (int64_t{counter} != int64_t{Value} + 1) return 0;
  return SetLastId(Value);
}

TNvxErrorCallback NvxServicesErrorCallback(TNvxServices& Services) {
  // The callback holds a reference to Services, which must outlive every data file that was given
  // this callback.
  return [&Services](int16_t Code, std::string_view Arg) { Services.SetError(Code, Arg); };
}

// ---------------------------------------------------------------------------
// Header bytes come from the storage

class TNvxDataFile1::StorageSource final : public TNvxHeaderSource {
public:
  explicit StorageSource(TNvxDataFile1& file) : file_(file) {}
  int64_t Size() override { return file_.storage_->ExactFileSize(); }
  void ReadAt(int64_t Position, int32_t Count, void* Dest) override { file_.ReadBytes(Position, Count, Dest); }

private:
  TNvxDataFile1& file_;
};

// ---------------------------------------------------------------------------
// Construction

TNvxDataFile1::TNvxDataFile1(std::unique_ptr<TNvxClientStorage> Storage, TNvxErrorCallback OnError)
    : TNvxDataFile(std::move(OnError)), storage_(std::move(Storage)) {
  // The other methods use storage_ without testing it for null, so the check belongs here.
  hvPrecondition(storage_ != nullptr, "A data file needs a client storage");
}

TNvxDataFile1::~TNvxDataFile1() {
  // Close can report a failed write through the error callback, so whatever the callback refers to
  // must still exist now. A file that is not open can still hold a definition with its protection
  // text, which is wiped as well.
  if (IsOpen())
    Close();
  else
    ClearDefinition();
}

std::string TNvxDataFile1::FileName() const { return NvxWideToAnsi(storage_->FileName); }

ThvFileSystem* TNvxDataFile1::GetFileSystem() const { return storage_->FileSystem(); }

// Needs both the attached site and an open storage. Once DetachSites has run this is false even
// while the storage is still open, which is why the closing code asks the storage itself.
bool TNvxDataFile1::IsOpen() const { return site_ != nullptr && storage_->IsOpen(); }

int64_t TNvxDataFile1::GetDataSize() const {
  // Multiplied in 64 bits, since record size times count can pass the 32-bit range. A header of
  // 512 bytes and 100 records of 40 bytes give 4512.
  return header_.HeaderSize + int64_t{header_.RecordSize} * header_.RecordCount;
}

// Empties the columns and everything derived from them, but leaves the level, the encryption kind,
// the password and the encryption object. Callers that end a session reset the last two
// themselves.
void TNvxDataFile1::ClearDefinition() noexcept {
  header_.Columns.clear();
  header_.Ranges.clear();
  header_.FieldOffsets.clear();
  header_.Constraints.clear();
  header_.IndexNames.clear();
  header_.IdDisplayDesc = {};
  header_.RecordSize = 0;
  recordIdColumn_ = 0;
  hasRecordId_ = hasMemo_ = hasBlob_ = false;
  header_.RecordCount = 0;
  countPending_ = false;
  counterFloor_.reset();
  header_.HeaderSize = 0;
  Wipe(header_.ProtectionText);
}

// ---------------------------------------------------------------------------
// Bytes

void TNvxDataFile1::AttachSites(TNvxStoragePageSite* OwnSite) {
  // The record site is borrowed from the storage, while the header site is created and owned here.
  // If creating the second one throws, the first is already set, so callers detach in their
  // handlers.
  site_ = OwnSite;
  headerSite_ = storage_->CreateSite();
}

// Runs before the storage is closed on each closing path here, so that no site is used on a closed
// storage.
void TNvxDataFile1::DetachSites() noexcept {
  headerSite_.reset();
  site_ = nullptr;
}

namespace {

// Walks the bytes Position..Position+Count-1 page by page: Visit(PageNo,
// OffsetInPage, Piece, Done) for each run that lies in one page.
template <typename Visit>
void ForEachPagePiece(TNvxStoragePageSite* Site, int32_t PageSize, int64_t Position, int32_t Count, Visit&& visit) {
  // Byte access to a closed file ends here as an exception, which the record and header methods
  // turn into an error code.
  if (Site == nullptr) throw ENvxPageManager("Loading page", "The data file is not open");
  // With pages of 4096 bytes, 200 bytes from position 4000 become two visits: 96 bytes at offset
  // 4000 of page 0, then 104 bytes at offset 0 of page 1. A count of zero visits nothing.
  for (int32_t done = 0; done < Count;) {
    const int64_t at = Position + done;
    const int64_t pageNo = at / PageSize;
    if (at < 0 || pageNo > INT32_MAX) throw ENvxPageManager("Loading page", "Invalid page no");
    const auto offset = static_cast<int32_t>(at % PageSize);
    const int32_t piece = std::min(PageSize - offset, Count - done);
    visit(static_cast<int32_t>(pageNo), offset, piece, done);
    done += piece;
  }
}

} // namespace

// Gives the page and offset of a run that fits in one page, or nothing if it crosses a page end or
// the input is out of range; the caller then takes the piecewise way, which does the error checks.
inline std::optional<TNvxDataFile1::TPagePlace> TNvxDataFile1::PlaceInPage(int64_t Position, int32_t Count) const {
  // Pages of a power of two need no division. (The power of two is tested on
  // the bits: std::has_single_bit calls a library count where the build
  // targets no popcnt instruction.)
  const int32_t pageSize = storage_->PageSize();
  // Also keeps a zero page size away from the division and a negative position away from the shift
  // below.
  if (Position < 0 || Count <= 0 || pageSize <= 0) return std::nullopt;
  const bool shifts = (pageSize & (pageSize - 1)) == 0;
  // For pages of 4096 bytes the shift is 12: position 8200 gives page 2, and the mask 4095 leaves
  // offset 8.
  const int64_t pageNo = shifts ? Position >> std::countr_zero(static_cast<uint32_t>(pageSize)) : Position / pageSize;
  const auto offset = static_cast<int32_t>(shifts ? Position & (pageSize - 1) : Position % pageSize);
  // A run from offset 4000 of a 4096-byte page has room for 96 bytes; a longer one is left to the
  // piecewise way. Written as a subtraction, the test cannot overflow.
  if (Count > pageSize - offset || pageNo > INT32_MAX) return std::nullopt;
  return TPagePlace{static_cast<int32_t>(pageNo), offset};
}

void TNvxDataFile1::ReadBytes(TNvxStoragePageSite* Site, int64_t Position, int32_t Count, void* Buffer) {
  // A run inside one page (a record of a usual size) is one copy from the pinned page.
  if (const std::optional<TPagePlace> place = Site != nullptr ? PlaceInPage(Position, Count) : std::nullopt) {
    Site->LoadPage(place->PageNo);
    Site->ReadBytes(place->Offset, Buffer, Count, 0);
    return;
  }
  auto* out = static_cast<uint8_t*>(Buffer);
  ForEachPagePiece(Site, storage_->PageSize(), Position, Count,
                   [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t done) {
                     Site->LoadPage(pageNo);
                     Site->ReadBytes(offset, out, piece, done);
                   });
}

void TNvxDataFile1::WriteBytes(TNvxStoragePageSite* Site, int64_t Position, int32_t Count, const void* Buffer) {
  ForEachPagePiece(Site, storage_->PageSize(), Position, Count,
                   [&](int32_t pageNo, int32_t offset, int32_t piece, int32_t done) {
                     // Tested for each piece, because one write can start in the last existing
                     // page and go on into pages that the storage does not have yet. Those are
                     // made new, as there is nothing to load.
                     if (pageNo < storage_->PageCount())
                       Site->LoadPage(pageNo);
                     else
                       Site->NewPage(pageNo);
                     // The argument order differs from the site's ReadBytes: here the buffer and
                     // the offset in it come first, and the offset in the page comes last.
                     Site->WriteBytes(Buffer, done, piece, offset);
                   });
}

// Counts whole records by the real file size, so a torn record at the end is left out. A file of
// 1000 bytes with a header of 512 and records of 100 holds 4. A file shorter than its header holds
// none, and a record size of zero is kept from the division.
int64_t TNvxDataFile1::RecordsHeld() const {
  if (header_.RecordSize == 0) return 0;
  return std::max<int64_t>(0, (storage_->ExactFileSize() - header_.HeaderSize) / header_.RecordSize);
}

// ---------------------------------------------------------------------------
// Opening

void TNvxDataFile1::Open(bool ReadOnly, bool Exclusive, TNvxNamedDefs& ForeignKeys, TNvxNamedDefs& CandidateKeys) {
  hvPrecondition(!IsOpen(), "The data file is open already");
  const std::string name = FileName();
  const std::u16string wideName = storage_->FileName;
  try {
    AttachSites(storage_->Open(ReadOnly, Exclusive));
  } catch (const std::exception&) {
    DetachSites();
    WipePassword();
    // The code is worked out inside the handler because OpenErrorCode rethrows the current
    // exception to look at its class.
    NvxRaiseEngineError(OpenErrorCode(storage_->FileSystem()), wideName);
  }

  // Undoes a half-finished opening, with the sites dropped before the storage closes. The password
  // goes too, so another try needs SetPassword again.
  auto giveUp = [this]() noexcept {
    encryption_.reset();
    ClearDefinition();
    DetachSites();
    storage_->CloseQuietly(); // nothing was changed, so nothing is lost
    WipePassword();
  };
  try {
    TNvxTableHeader header;
    StorageSource source(*this);
    TNvxHeaderReadOptions options;
    options.FileName = name;
    options.Password = password_;
    // Declared after options, so it wipes the copied password before the string is freed, also
    // when reading the header throws.
    PasswordCopy wipeCopy(options.Password);
    options.ReadCompanion = [this]() { return ReadCompanion(); };
    std::unique_ptr<TNvxEncryption> encryption =
        NvxReadTableHeader(source, options, header, CandidateKeys, ForeignKeys);
    // The header is read into a local object and taken over only when it is complete, so a failed
    // read leaves no half-filled definition behind.
    AdoptHeader(header, std::move(encryption));
    CountHeader();
  } catch (const ENvxEngine&) {
    // An engine error already carries its code and description, so it goes on unchanged; other
    // exceptions are turned into a general read error below.
    giveUp();
    throw;
  } catch (const std::exception&) {
    // Reading may have added keys to the caller's lists before it broke off.
    CandidateKeys.Clear();
    ForeignKeys.Clear();
    giveUp();
    NvxRaiseEngineError(NvxErr::ErrorReadingFile, wideName);
  }
}

void TNvxDataFile1::AdoptHeader(TNvxTableHeader& Header, std::unique_ptr<TNvxEncryption> Encryption) {
  // Wiped before the move, since the assignment may free the old buffer with its characters still
  // in it.
  Wipe(header_.ProtectionText);
  header_ = std::move(Header);
  // A moved-from string has unspecified content, so whatever it still holds is wiped.
  Wipe(Header.ProtectionText);
  encryption_ = std::move(Encryption);
  // Says whether record bytes pass through the cipher. Under temProtection the records are stored
  // plain, as they are under temNone.
  encrypts_ = header_.Kind != temNone && header_.Kind != temProtection;
  // The column number counts from 1; 0 means that the table has no record number column.
  recordIdColumn_ = NvxRecordIdColumn(header_.Columns);
  hasRecordId_ = recordIdColumn_ > 0;
  const auto has = [this](auto predicate) {
    return std::any_of(header_.Columns.begin(), header_.Columns.end(), predicate);
  };
  hasMemo_ = has([](const TColumnDefinition& c) { return c.TypeCode == ctMemo; });
  hasBlob_ = has([](const TColumnDefinition& c) { return c.TypeCode == ctBlob || c.TypeCode == ctWideMemo; });
  // Must come last: it needs the header and record sizes to count the records, and the column
  // number and the encryption to read the newest one.
  TakeStoredCount(header_.StoredRecordCount);
}

void TNvxDataFile1::TakeStoredCount(int32_t Stored) {
  // Every level reads only the records the file holds; the header keeps its
  // count until this table writes.
  header_.RecordCount = static_cast<int32_t>(std::min<int64_t>(Stored, RecordsHeld()));
  countPending_ = header_.RecordCount != Stored;
  // Follows the count, because it reads the record that the count makes the newest.
  counterFloor_ = CounterFloor();
}

std::optional<int32_t> TNvxDataFile1::CounterFloor() {
  // Levels 1 to 4 keep the counter at the header's end, the record count at
  // its start: a header write that a crash tore can leave a new count beside
  // an old counter. The newest record's number shows how far it went.
  if (header_.Level == kNvxMaxTableLevel || recordIdColumn_ == 0 || header_.RecordCount == 0) return std::nullopt;
  std::vector<uint8_t> record(header_.RecordSize);
  try {
    // Reads the raw bytes rather than calling ReadRecord, so that a failure here is not reported
    // through the callback.
    ReadBytes(RecordOffset(header_.RecordCount), header_.RecordSize, record.data());
  } catch (const std::exception&) {
    return std::nullopt; // reading records reports it
  }
  if (encrypts_) encryption_->Decrypt(record.data(), record.size());
  int32_t id = INT32_MIN;
  GetRecordId(record.data(), id);
  if (id == INT32_MAX) return std::nullopt;
  // The counter holds the next free number: a newest record numbered 41 gives a floor of 42.
  // INT32_MAX was sorted out above, as it has no successor.
  return id + 1;
}

std::string TNvxDataFile1::CompanionName() const {
  std::string dir, base, ext;
  NvxSplitPathShort(FileName(), dir, base, ext);
  return dir + base + "." + std::string(kNvxCompanionExtension);
}

// An empty result means that there is no companion file; any other failure throws, so that an
// unreadable companion is not taken for an absent one. A short file gives a shorter vector, which
// the decoder has to judge.
std::optional<std::vector<uint8_t>> TNvxDataFile1::ReadCompanion() {
  ThvFileSystem* fs = GetFileSystem();
  const ThvFileHandle handle = fs->OpenFile(CompanionName(), platform::fmOpenRead | platform::fmShareDenyNone);
  if (handle < 0) {
    // Fetched at once, before another file system call can replace it.
    const uint32_t error = fs->GetLastError();
    if (error == platform::ERROR_FILE_NOT_FOUND || error == platform::ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw platform::Exception("Cannot open the companion file of " + FileName());
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(kNvxCompanionSize));
  const int32_t read = fs->Read(handle, bytes.data(), 0, kNvxCompanionSize);
  // Closed before the result is tested, so the handle is released on a failed read too.
  fs->CloseFile(handle);
  if (read < 0) throw platform::Exception("Cannot read the companion file of " + FileName());
  bytes.resize(static_cast<size_t>(read));
  return bytes;
}

// Returns false if any step fails and may then leave a partial file under Name; removing it is up
// to the caller.
bool TNvxDataFile1::WriteCompanion(std::string_view Name, const std::vector<uint8_t>& Bytes) {
  ThvFileSystem* fs = GetFileSystem();
  const ThvFileHandle handle = fs->CreateFile(Name);
  if (handle < 0) return false;
  const auto count = static_cast<int32_t>(Bytes.size());
  // Counts as written only if every byte went out and the flush succeeded. CreateFiles renames the
  // file afterwards, so its content should reach the disk first.
  const bool written = fs->Write(handle, Bytes.data(), 0, count) == count && fs->FlushFileBuffers(handle);
  fs->CloseFile(handle);
  return written;
}

// ---------------------------------------------------------------------------
// Creating

TNvxTableHeader TNvxDataFile1::HeaderForCreate() const {
  TNvxTableHeader header = header_;
  header.RecordCount = header.StoredRecordCount = 0;
  header.HeaderSize = 0;
  header.ProtectionText.clear(); // the writer makes it from the password
  return header;
}

int16_t TNvxDataFile1::CreateFile(const TNvxNamedDefs& CandidateKeys, const TNvxNamedDefs& ForeignKeys) {
  hvPrecondition(!IsOpen(), "The data file is open already");
  const std::string name = FileName();
  // Below level 4 only temNone, temProtection and temClassic are accepted.
  if (header_.Level < 4 && header_.Kind != temNone && header_.Kind != temProtection && header_.Kind != temClassic)
    return Fail(NvxErr::NotSupportedAtLevel, name);
  if (header_.Columns.empty()) return Fail(NvxErr::NotSupportedAtLevel, name);
  // An early answer that saves building the header. A file that appears later is caught by the
  // rename in CreateFiles.
  if (GetFileSystem()->FileExists(name)) return Fail(NvxErr::TableFileExists, name);

  TNvxHeaderImage image;
  try {
    TNvxHeaderWriteOptions options;
    options.FileName = name;
    options.Password = password_;
    PasswordCopy wipeCopy(options.Password);
    image = NvxBuildTableHeader(HeaderForCreate(), options, CandidateKeys, ForeignKeys);
  } catch (const ENvxEngine& e) {
    const std::string arg = NvxWideToAnsi(e.Description());
    return Fail(e.Code(), arg.empty() ? name : arg);
  }
  const int16_t result = CreateFiles(image);
  // The encryption and the protection text of the new file are taken over only once it exists and
  // is open.
  if (result == 0) {
    encryption_ = std::move(image.Encryption);
    encrypts_ = header_.Kind != temNone && header_.Kind != temProtection;
    header_.ProtectionText = std::move(image.ProtectionText);
    header_.RecordCount = 0;
    countPending_ = false;
    counterFloor_.reset();
  }
  // After a failure the image still holds the protection text; after success it was moved out, and
  // the wipe clears any remainder.
  Wipe(image.ProtectionText);
  return result;
}

// The header goes into a file of a name of its own, which then takes the
// table's name: a file of that name is never touched, and no half-written
// table file ever bears it. Only the files made here are removed on failure.
int16_t TNvxDataFile1::CreateFiles(const TNvxHeaderImage& Image) {
  ThvFileSystem& fs = *GetFileSystem();
  const std::u16string wideName = storage_->FileName;
  const std::string name = FileName();
  const std::string temporary = TemporaryName(fs, name);
  if (temporary.empty()) return Fail(NvxErr::ErrorWritingFile, name);

  // The storage carries the temporary name for a while. FileName and CompanionName follow it, so
  // the real name was copied before and has to be put back before either is called again.
  storage_->FileName = NvxAnsiToWide(temporary);
  storage_->SetPageSize(kNewFilePageSize);
  bool written = false;
  try {
    AttachSites(storage_->CreateStorage());
    WriteBytes(0, static_cast<int32_t>(Image.Bytes.size()), Image.Bytes.data());
    storage_->Flush();
    // Reached only if the flush did not throw, so a header still waiting in the cache does not
    // count as written.
    written = true;
  } catch (const std::exception&) {
    // Handled below, once the storage is closed.
  }
  DetachSites();
  // Asks the storage, since IsOpen of this object is false once the sites are detached.
  if (!written && storage_->IsOpen()) {
    try {
      storage_->DiscardChanges();
    } catch (const std::exception&) {
      // The file is removed anyway.
    }
  }
  // Closing can fail as well, and then the file counts as not written.
  if (!storage_->CloseQuietly()) written = false;
  storage_->FileName = wideName;
  if (!written) {
    fs.DeleteFile(temporary);
    return Fail(NvxErr::ErrorWritingFile, name);
  }

  std::string temporaryCompanion;
  if (!Image.Companion.empty()) {
    // Built from the table's real name, which is why the storage got its name back above. An empty
    // temporary name marks a table without a companion for the steps below.
    temporaryCompanion = TemporaryName(fs, CompanionName());
    if (temporaryCompanion.empty() || !WriteCompanion(temporaryCompanion, Image.Companion)) {
      if (!temporaryCompanion.empty()) fs.DeleteFile(temporaryCompanion);
      fs.DeleteFile(temporary);
      return Fail(NvxErr::ErrorWritingFile, name);
    }
  }

  // The rename refuses a file that came to exist meanwhile.
  if (!fs.RenameFile(temporary, name)) {
    // Looked up to tell a name taken meanwhile from other rename failures, which get a different
    // code.
    const bool exists = fs.FileExists(name);
    fs.DeleteFile(temporary);
    if (!temporaryCompanion.empty()) fs.DeleteFile(temporaryCompanion);
    return Fail(exists ? NvxErr::TableFileExists : NvxErr::ErrorWritingFile, name);
  }
  // The companion follows the table: only when the table's name has been won is it certain that a
  // companion found under that name is a leftover.
  if (!temporaryCompanion.empty()) {
    const std::string companion = CompanionName();
    bool moved = fs.RenameFile(temporaryCompanion, companion);
    // A companion whose table did not exist belongs to no table.
    if (!moved && fs.FileExists(companion)) moved = fs.DeleteFile(companion) && fs.RenameFile(temporaryCompanion, companion);
    // A table that needs a companion must not stay without one, so both files go.
    if (!moved) {
      fs.DeleteFile(temporaryCompanion);
      fs.DeleteFile(name);
      return Fail(NvxErr::ErrorWritingFile, name);
    }
  }
  // The new names are durable only once their folder is.
  if (!fs.SyncDirectoryOf(name)) {
    if (!temporaryCompanion.empty()) fs.DeleteFile(CompanionName());
    fs.DeleteFile(name);
    return Fail(NvxErr::ErrorWritingFile, name);
  }

  try {
    // Opened for writing and for this session alone, now under the real name. The files are
    // complete at this point; if the opening fails they stay on disk and the caller gets the
    // opening's error.
    AttachSites(storage_->Open(false, true));
    header_.HeaderSize = static_cast<int64_t>(Image.Bytes.size());
    CountHeader();
  } catch (const std::exception&) {
    DetachSites();
    storage_->CloseQuietly();
    return Fail(OpenErrorCode(&fs), name);
  }
  return 0;
}

// Needs the header size, which Open gets through AdoptHeader and CreateFiles sets just before the
// call.
void TNvxDataFile1::CountHeader() {
  // The header counts the records: a flush writes them before it.
  storage_->SetHeaderBytes(static_cast<int32_t>(std::min<int64_t>(header_.HeaderSize, INT32_MAX)));
  // Records are appended far more often than read back soon after.
  storage_->SetReleaseAppendedPages(true);
}

// ---------------------------------------------------------------------------
// Closing and the cache

int16_t TNvxDataFile1::Close() {
  int16_t result = 0;
  encryption_.reset();
  DetachSites();
  if (storage_->IsOpen() && !storage_->CloseQuietly()) result = Fail(NvxErr::ErrorWritingFile, FileName());
  ClearDefinition();
  WipePassword();
  scratch_.clear();
  return result;
}

int16_t TNvxDataFile1::Flush(TNvxFlushSync Sync) {
  if (!IsOpen()) return 0;
  try {
    storage_->Flush(Sync);
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorWritingFile, FileName());
  }
  return 0;
}

// A failure reaches the caller only through the error callback. The record count in memory stays
// as it was; Refresh is the method that reads it again.
void TNvxDataFile1::DiscardCache() {
  if (!IsOpen()) return;
  try {
    storage_->DiscardChanges();
  } catch (const std::exception&) {
    Fail(NvxErr::ErrorReadingFile, FileName());
  }
}

int16_t TNvxDataFile1::Refresh() {
  if (!IsOpen()) return 0;
  int32_t stored;
  try {
    // The storage is refreshed first, so that the count comes from the file and not from a page
    // cached earlier.
    storage_->Refresh();
    stored = ReadHeaderInteger(NvxRecordCountOffset(header_.Level));
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorReadingFile, FileName());
  }
  // A negative count cannot come from an intact header, and is refused before it changes anything
  // in memory.
  if (stored < 0) return Fail(NvxErr::UnknownVersionOrDamagedHeader, FileName());
  TakeStoredCount(stored);
  return 0;
}

// Reopens the storage underneath while the sites and the definition stay in place.
int16_t TNvxDataFile1::ReopenShared() {
  if (!IsOpen()) return 0;
  try {
    storage_->Reopen();
  } catch (const std::exception&) {
    return Fail(OpenErrorCode(GetFileSystem()), FileName());
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Records

int16_t TNvxDataFile1::CheckWritable() {
  if (!IsOpen() || storage_->IsReadOnly()) return Fail(NvxErr::ErrorWritingFile, FileName());
  return StorePendingCount();
}

int16_t TNvxDataFile1::StoreRecordCount() {
  try {
    WriteHeaderInteger(NvxRecordCountOffset(header_.Level), header_.RecordCount);
    const int64_t end = GetDataSize();
    // Rounds up to whole pages: with pages of 4096 bytes, an end at 8192 needs 2 and an end at
    // 8193 needs 3. Setting the page count also cuts off the pages of removed records.
    const int64_t pages = (end - 1) / storage_->PageSize() + 1;
    if (pages > INT32_MAX) throw ENvxPageManager("Saving tile", "File too large");
    storage_->SetPageCount(static_cast<int32_t>(pages));
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorWritingFile, FileName());
  }
  // Cleared only after both steps succeeded, so a failed write is tried again with the next
  // change.
  countPending_ = false;
  return 0;
}

int16_t TNvxDataFile1::ChangeRecordCount(int32_t Count) {
  const int32_t before = header_.RecordCount;
  // Set before storing, because StoreRecordCount writes this field and computes the file's end
  // from it.
  header_.RecordCount = Count;
  if (const int16_t result = StoreRecordCount(); result < 0) {
    // The failed store may already have put the new count into the header. Marking the old count
    // as pending makes the next change write it over that.
    header_.RecordCount = before;
    countPending_ = true;
    return result;
  }
  return 0;
}

int16_t TNvxDataFile1::StorePendingCount() {
  if (countPending_)
    if (const int16_t result = StoreRecordCount(); result < 0) return result;
  // A counter below the newest record's number goes past it with the first change.
  const int64_t at = CounterOffset();
  if (counterFloor_ && at >= 0) {
    try {
      // Raises the counter but never lowers it: a stored 12 with a floor of 42 becomes 42, while a
      // stored 50 stays.
      if (ReadHeaderInteger(at) < *counterFloor_) WriteHeaderInteger(at, *counterFloor_);
    } catch (const std::exception&) {
      return Fail(NvxErr::ErrorWritingFile, FileName());
    }
  }
  // The stored counter now includes the floor, so reads need no correction any more. After a
  // failure above, the floor is kept.
  counterFloor_.reset();
  return 0;
}

int32_t TNvxDataFile1::FirstRecord() const { return header_.RecordCount > 0 ? 1 : -NvxErr::RecordNotFound; }

// Before the first record (0 or -1) the next one is record 1.
int32_t TNvxDataFile1::NextRecord(int32_t RecordNo) const {
  return RecordNo < header_.RecordCount ? std::max(RecordNo, 0) + 1 : -NvxErr::RecordNotFound;
}

// Record 1 has no prior record. From one past the end, the answer is the last record.
int32_t TNvxDataFile1::PriorRecord(int32_t RecordNo) const {
  return RecordNo >= 2 ? RecordNo - 1 : -NvxErr::RecordNotFound;
}

int32_t TNvxDataFile1::LastRecord() const {
  return header_.RecordCount > 0 ? header_.RecordCount : -NvxErr::RecordNotFound;
}

int16_t TNvxDataFile1::ReadRecord(int32_t RecordNo, void* Buffer) {
  // A record whole in one page is one copy; from the page the site holds (a
  // reader going on through the file) without a load.
  if (const std::optional<TPagePlace> place = WholeInPage(RecordNo)) {
    // Buffer must have room for a whole record. A page that the site already holds is used as it
    // is; a null here leads to the load below.
    const uint8_t* page = site_->HeldPage(place->PageNo);
    if (page == nullptr) {
      try {
        site_->LoadPage(place->PageNo);
        page = site_->PageData();
      } catch (const std::exception&) {
        return Fail(NvxErr::ErrorReadingFile, FileName());
      }
    }
    std::memcpy(Buffer, page + place->Offset, static_cast<size_t>(header_.RecordSize));
    return 0;
  }
  // The short way above also turns down encrypted records and those that cross a page, so the open
  // state and the range are checked again here.
  if (!IsOpen() || RecordNo < 1 || RecordNo > header_.RecordCount) return Fail(NvxErr::ErrorReadingFile, FileName());
  const int64_t at = RecordOffset(RecordNo);
  // A record the file does not hold is never made up of other bytes.
  if (at + header_.RecordSize > storage_->FileSize()) return Fail(NvxErr::ErrorReadingFile, FileName());
  try {
    ReadBytes(at, header_.RecordSize, Buffer);
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorReadingFile, FileName());
  }
  if (encrypts_) encryption_->Decrypt(Buffer, header_.RecordSize);
  return 0;
}

int16_t TNvxDataFile1::ReadRecords(int32_t First, int32_t Count, void* Buffer) {
  // Compared without adding First and Count, which could overflow. Of 10 records, 3 can be read
  // from record 8, but not 4.
  if (!IsOpen() || First < 1 || Count < 1 || Count > header_.RecordCount - First + 1)
    return Fail(NvxErr::ErrorReadingFile, FileName());
  const int64_t at = RecordOffset(First);
  const int64_t bytes = int64_t{Count} * header_.RecordSize;
  // The byte count must fit the 32-bit length that ReadBytes takes.
  if (bytes > INT32_MAX || at + bytes > storage_->FileSize()) return Fail(NvxErr::ErrorReadingFile, FileName());
  try {
    ReadBytes(at, static_cast<int32_t>(bytes), Buffer);
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorReadingFile, FileName());
  }
  // Each record is encrypted on its own.
  auto* record = static_cast<uint8_t*>(Buffer);
  if (encrypts_)
    for (int32_t i = 0; i < Count; ++i, record += header_.RecordSize) encryption_->Decrypt(record, header_.RecordSize);
  return 0;
}

inline std::optional<TNvxDataFile1::TPagePlace> TNvxDataFile1::WholeInPage(int32_t RecordNo) const {
  // Encrypted records are left out because callers use the page bytes directly, and those would be
  // the enciphered ones.
  if (encrypts_ || !IsOpen() || RecordNo < 1 || RecordNo > header_.RecordCount) return std::nullopt;
  const int64_t at = RecordOffset(RecordNo);
  if (at + header_.RecordSize > storage_->FileSize()) return std::nullopt;
  return PlaceInPage(at, header_.RecordSize);
}

// Copies a record only if its page is at hand, without loading anything or moving the site. On
// false the buffer is untouched and nothing is reported; ReadRecord can still succeed.
bool TNvxDataFile1::CopyHeldRecord(int32_t RecordNo, void* Buffer) const {
  const std::optional<TPagePlace> place = WholeInPage(RecordNo);
  const uint8_t* page = place ? site_->HeldPage(place->PageNo) : nullptr;
  if (page == nullptr) return false;
  std::memcpy(Buffer, page + place->Offset, static_cast<size_t>(header_.RecordSize));
  return true;
}

// Returns a pointer into the page itself, so it holds only while the site stays on that page. Null
// means that no direct view is possible, for an encrypted or page-crossing record as well as a
// failed load, and reports no error.
const uint8_t* TNvxDataFile1::RecordImage(int32_t RecordNo) {
  const std::optional<TPagePlace> place = WholeInPage(RecordNo);
  if (!place) return nullptr;
  try {
    site_->LoadPage(place->PageNo);
    return site_->PageData() + place->Offset;
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Checks no range, because AppendRecord writes one past the current count through it; callers
// check first.
int16_t TNvxDataFile1::WriteRecordAt(int32_t RecordNo, const void* Buffer) {
  const int64_t at = RecordOffset(RecordNo);
  const void* bytes = Buffer;
  if (encrypts_) {
    // Encrypts a copy, so the caller's record stays readable.
    scratch_.assign(static_cast<const uint8_t*>(Buffer), static_cast<const uint8_t*>(Buffer) + header_.RecordSize);
    encryption_->Encrypt(scratch_.data(), scratch_.size());
    bytes = scratch_.data();
  }
  try {
    WriteBytes(at, header_.RecordSize, bytes);
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorWritingFile, FileName());
  }
  return 0;
}

int16_t TNvxDataFile1::WriteRecord(int32_t RecordNo, const void* Buffer) {
  if (!IsOpen() || RecordNo < 1 || RecordNo > header_.RecordCount) return Fail(NvxErr::ErrorWritingFile, FileName());
  if (const int16_t result = CheckWritable(); result < 0) return result;
  return WriteRecordAt(RecordNo, Buffer);
}

// Returns the new record's number, or a negative code.
int32_t TNvxDataFile1::AppendRecord(const void* Buffer) {
  if (const int16_t result = CheckWritable(); result < 0) return result;
  if (!CanAppend()) return Fail(NvxErr::CapacityReached, FileName());
  const int32_t recordNo = header_.RecordCount + 1;
  // The record goes in before the count. If storing the count fails, the bytes lie past the
  // counted records, and the next append writes over them.
  if (const int16_t result = WriteRecordAt(recordNo, Buffer); result < 0) return result;
  if (const int16_t result = ChangeRecordCount(recordNo); result < 0) return result;
  return recordNo;
}

int16_t TNvxDataFile1::RemoveLastRecord() {
  if (const int16_t result = CheckWritable(); result < 0) return result;
  // An empty table is an expected answer here, so the code is returned without calling the error
  // callback.
  if (header_.RecordCount == 0) return -NvxErr::RecordNotFound;
  return ChangeRecordCount(header_.RecordCount - 1);
}

int16_t TNvxDataFile1::Truncate() {
  // This also settles the counter floor while the newest record still counts. The counter itself
  // is not reset, so numbering goes on after the table is emptied.
  if (const int16_t result = CheckWritable(); result < 0) return result;
  return ChangeRecordCount(0);
}

// Returns the field's 4 bytes as its size, or -1 without a record number column; callers test only
// the sign.
int16_t TNvxDataFile1::GetRecordId(const void* Buffer, int32_t& Value) const {
  if (recordIdColumn_ == 0) {
    Value = INT32_MIN;
    return -1;
  }
  // Columns count from 1 and the offsets from 0, so column 3 uses entry 2.
  Value = ThvMemory::ReadInteger(Buffer, header_.FieldOffsets[static_cast<size_t>(recordIdColumn_ - 1)]);
  return 4;
}

int16_t TNvxDataFile1::SetRecordId(void* Buffer, int32_t Value) const {
  if (recordIdColumn_ == 0) return -1;
  ThvMemory::WriteInteger(Buffer, header_.FieldOffsets[static_cast<size_t>(recordIdColumn_ - 1)], Value);
  return 0;
}

// ---------------------------------------------------------------------------
// Auto-number counter

int16_t TNvxDataFile1::ReadLastId(int32_t& Value) {
  Value = 0;
  const int64_t at = CounterOffset();
  // A closed file or a table without a counter gives 0 and no error.
  if (!IsOpen() || at < 0) return 0;
  try {
    Value = ReadHeaderInteger(at);
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorReadingFile, FileName());
  }
  // Until a change has stored the floor, it is applied on each read, so no number already in a
  // record is given out again.
  if (counterFloor_) Value = std::max(Value, *counterFloor_);
  return 0;
}

// A failed read gives 0, the same as a table without a counter; only the callback tells them
// apart.
int32_t TNvxDataFile1::GetLastId() {
  int32_t value = 0;
  ReadLastId(value);
  return value;
}

int16_t TNvxDataFile1::SetLastId(int32_t Value) {
  // Runs before the write so that a pending floor is stored and dropped first. Otherwise it would
  // go on overriding a lower value set here, as ReleaseRecordId does.
  if (const int16_t result = CheckWritable(); result < 0) return result;
  const int64_t at = CounterOffset();
  if (at < 0) return 0; // a table without RecordId column keeps no counter
  try {
    WriteHeaderInteger(at, Value);
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorWritingFile, FileName());
  }
  return 0;
}

// Changes only the header in memory, from which CreateFile builds a new file. The counter of an
// open table is set with SetLastId.
int16_t TNvxDataFile1::SetCounterStart(int32_t Value) {
  header_.Counter = Value;
  return 0;
}

// ---------------------------------------------------------------------------
// Index names

int16_t TNvxDataFile1::ReadIndexList() {
  if (!IsOpen()) return Fail(NvxErr::ErrorReadingFile, FileName());
  std::vector<uint8_t> block(static_cast<size_t>(NvxIndexBlockSize(header_.Level)));
  try {
    ReadHeader(NvxIndexBlockOffset(header_.Level), static_cast<int32_t>(block.size()), block.data());
    header_.IndexNames = NvxDecodeIndexBlock(header_.Level, ThvConstMemoryView(block.data(), block.size()),
                                      [this]() { return ReadCompanion(); });
  } catch (const platform::EReadError&) {
    return Fail(NvxErr::UnknownVersionOrDamagedHeader, FileName());
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorReadingFile, FileName());
  }
  return 0;
}

int16_t TNvxDataFile1::WriteIndexList() {
  std::vector<uint8_t> block, companion;
  try {
    // Encoded before the file is touched, so a list that this level cannot hold is refused with
    // nothing written.
    NvxEncodeIndexBlock(header_.Level, header_.IndexNames, block, companion);
  } catch (const ENvxEngine& e) {
    return Fail(e.Code(), NvxWideToAnsi(e.Description()));
  }
  if (const int16_t result = CheckWritable(); result < 0) return result;
  try {
    WriteHeader(NvxIndexBlockOffset(header_.Level), static_cast<int32_t>(block.size()), block.data());
  } catch (const std::exception&) {
    return Fail(NvxErr::ErrorWritingFile, FileName());
  }
  // An empty companion means that the list needs no bytes outside the header.
  if (!companion.empty() && !WriteCompanion(CompanionName(), companion))
    return Fail(NvxErr::ErrorWritingFile, CompanionName());
  return 0;
}

// Index counts from 1, and a number out of range is ignored. The file keeps the name until
// WriteIndexList runs.
void TNvxDataFile1::DeleteIndexName(int32_t Index) {
  if (Index >= 1 && Index <= static_cast<int32_t>(header_.IndexNames.size()))
    header_.IndexNames.erase(header_.IndexNames.begin() + (Index - 1));
}

// ---------------------------------------------------------------------------
// Record-key display description and constraints

void TNvxDataFile1::GetIdDisplayDesc(TNvxIndexFieldList& Desc) const {
  // Zeroed first, so entries beyond the stored description do not keep the caller's old values.
  Desc.fill(0);
  std::copy(header_.IdDisplayDesc.begin(), header_.IdDisplayDesc.end(), Desc.begin());
}

void TNvxDataFile1::SetIdDisplayDesc(const TNvxIndexFieldList& Desc) {
  // Copies as many entries as the header stores, so the caller's list must be at least that long;
  // further entries are dropped.
  std::copy_n(Desc.begin(), header_.IdDisplayDesc.size(), header_.IdDisplayDesc.begin());
}

// Extends the definition in memory only. The third text of the entry starts empty, and a repeated
// name is added as another entry.
int16_t TNvxDataFile1::AddConstraint(std::string_view Name, std::u16string_view Condition) {
  header_.Constraints.push_back({std::string(Name), std::u16string(Condition), std::u16string()});
  return 0;
}
