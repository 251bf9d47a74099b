// The container as the process uses it: creating, opening and closing the
// file, the open-file table, the operations on names and the file-system
// view. Clients, locks, transactions and the lock thread are in
// hvCompoundFileLocks.cpp.
#include "foundation/hvCompoundFile.h"
#include "foundation/hvCompoundClientLock.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "foundation/NvxCodePage.h"
#include "foundation/hvMemory.h"
#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/FileDate.h"
#include "platform/PathResolve.h"
#include "platform/FileNameMatch.h"
#include "platform/Format.h"
#include "platform/LastError.h"

namespace {

// Results of the name operations.
constexpr int32_t kResultOk = 0;
// The results below are negated system error codes, so that Succeeded can turn one into a view's
// last error by changing its sign. This one is no named error: RenameFile answers it when the two
// paths lie in different folders, and the view's last error is then 1.
constexpr int32_t kResultOtherDirectory = -1;
constexpr int32_t kResultNotFound = -static_cast<int32_t>(platform::ERROR_FILE_NOT_FOUND);
constexpr int32_t kResultPathNotFound = -static_cast<int32_t>(platform::ERROR_PATH_NOT_FOUND);
constexpr int32_t kResultLocked = -static_cast<int32_t>(platform::ERROR_SHARING_VIOLATION);
constexpr int32_t kResultInvalidName = -static_cast<int32_t>(platform::ERROR_INVALID_NAME);
constexpr int32_t kResultExists = -static_cast<int32_t>(platform::ERROR_ALREADY_EXISTS);

// The components of a path; "\" and "/" separate them, empty ones are skipped.
std::vector<std::string_view> SplitPath(std::string_view Path) {
  // The parts are views into Path, so the caller's text must outlive them. For "\docs\a.txt", 11
  // characters long, the separator at 0 gives an empty part that is skipped, 1 to 5 gives "docs"
  // and 6 to 11 gives "a.txt"; start then becomes 12 and the loop ends. "." and ".." are ordinary
  // parts here.
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= Path.size()) {
    // With no separator left, find_first_of answers npos, and min turns that into the end of the
    // path, so the last part is cut off like the others.
    const size_t end = std::min(Path.find_first_of("\\/", start), Path.size());
    if (end > start) parts.push_back(Path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// A name that a new entry may carry: not empty once cut, no wildcards.
bool IsValidNewName(std::string_view Name) {
  const std::string cut = hvCompoundEntryName(Name);
  return !cut.empty() && !platform::HasWildcards(cut);
}

// Compares all parts but the last, which is the entry's own name: "a\b\x" and "a\b\y" share a
// folder, while "a\x" and "a\b\x" already differ in their number of parts. The names are cut as
// entry names first, so two spellings that lead to the same stored folder name count as equal.
bool SameFolderPath(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i + 1 < a.size(); ++i)
    if (!hvCompoundSameName(hvCompoundEntryName(a[i]), hvCompoundEntryName(b[i]))) return false;
  return true;
}

// Raises "Compound file "%s" not open." unless Open, and "... not open for
// writing." when ForWrite and not Writable. FileName is engine text; it is
// converted only for the message, since every transfer checks.
void CheckOpenState(bool Open, bool Writable, bool ForWrite, std::string_view FileName) {
  if (!Open)
    throw EhvCompoundFileIOError(platform::ERROR_INVALID_HANDLE,
                                 platform::StrFormat("Compound file \"%s\" not open.", NvxAnsiToUtf8(FileName).c_str()));
  if (ForWrite && !Writable)
    throw EhvCompoundFileIOError(
        platform::ERROR_ACCESS_DENIED,
        platform::StrFormat("Compound file \"%s\" not open for writing.", NvxAnsiToUtf8(FileName).c_str()));
}

// The error a view reports for a container error: a failed read, write,
// sync or lock of the container file is the disk's.
uint32_t FailureCode(const std::exception& Error) noexcept {
  // The full container is tested first, so that it gives its own code whatever other error class
  // it may belong to. An I/O error that carries code 0 falls through to ERROR_IO_DEVICE, because a
  // failure reported as 0 would look like no error at all.
  if (dynamic_cast<const EhvCompoundFileFull*>(&Error) != nullptr) return platform::ERROR_DISK_FULL;
  if (const auto* io = dynamic_cast<const platform::EInOutError*>(&Error); io != nullptr && io->ErrorCode() != 0)
    return io->ErrorCode();
  return platform::ERROR_IO_DEVICE;
}

// Runs a step that changes the container; when it raises, the write
// transaction is rolled back first, so that no half of it stays in memory (a
// full container is refused before anything changes).
template <typename Step>
auto Changing(ThvCompoundFileImpl& Impl, Step step) -> decltype(step()) {
  // Only an exception rolls back. A refusal that the step returns as a negative result passes
  // through unchanged and leaves the transaction standing, so a step must return its refusals
  // before it changes anything.
  try {
    return step();
  } catch (const EhvCompoundFileFull&) {
    throw;
  } catch (...) {
    Impl.AbortTransaction();
    throw;
  }
}

} // namespace

EhvCompoundFileIOError::EhvCompoundFileIOError(uint32_t errorCode, const std::string& message)
    : platform::EInOutError(errorCode) {
  SetMessage(message);
}

// ---------------------------------------------------------------------------
// ThvCompoundFileImpl: the container file

ThvCompoundFileImpl::ThvCompoundFileImpl(std::string FileName, bool ReadOnly, bool NoLocking,
                                         ThvCompoundFileSettings Settings)
    : FileName(std::move(FileName)), ReadOnly(ReadOnly), NoLocking(NoLocking), Settings(std::move(Settings)),
      Random(static_cast<uint32_t>(platform::TickCount64() ^ reinterpret_cast<uintptr_t>(this))) {}

ThvCompoundFileImpl::~ThvCompoundFileImpl() {
  if (!IsOpen()) return;
  try {
    CloseContainer();
  } catch (...) {
    // Errors of an explicit close only; a destructor never raises.
  }
}

std::string ThvCompoundFileImpl::DisplayName() const { return NvxAnsiToUtf8(FileName); }

// Does not return. ValidateHeader relies on that: each of its checks uses values that the checks
// before it have let through.
void ThvCompoundFileImpl::Damaged(const std::string& Detail) const {
  throw EhvCompoundFileDamaged(
      platform::StrFormat("Compound file %s is damaged: %s.", DisplayName().c_str(), Detail.c_str()));
}

void ThvCompoundFileImpl::Full() const {
  throw EhvCompoundFileFull(platform::StrFormat("Compound file %s cannot grow beyond 2 GB.", DisplayName().c_str()));
}

// Takes the text of the calling thread's last error, so it must be called right after the
// operation that failed, before another call can replace that error.
void ThvCompoundFileImpl::Fatal(const std::string& What) const {
  throw EhvCompoundFileError("Fatal compound file error: " + What + ": " +
                             platform::SystemErrorMessage(platform::GetLastError()));
}

// Builds the whole new container in memory and writes it with a single call: tile 0 holds the
// header and the chain table, tile 1 the root folder with one free entry. Without a file system
// from the caller, a local one for the operating system's files serves for the length of the call.
void ThvCompoundFileImpl::CreateContainerFile(std::string_view FileName, ThvFileSystem* FileSystem) {
  ThvOSFileSystem osFileSystem;
  ThvFileSystem& fs = FileSystem != nullptr ? *FileSystem : osFileSystem;
  const auto fail = [&] {
    throw EhvCompoundFileIOError(fs.GetLastError(),
                                 platform::StrFormat("Cannot create file %s.", NvxAnsiToUtf8(FileName).c_str()));
  };
  // The buffer starts out as zeros, so whatever is not set below reaches the file as zero.
  std::vector<uint8_t> bytes(static_cast<size_t>(kCompoundNewFileSize), 0);
  uint8_t* data = bytes.data();
  ThvMemory::WriteInteger(data, kCompoundMagicOffset, static_cast<int32_t>(kCompoundMagic));
  ThvMemory::WriteInteger(data, kCompoundVersionOffset, kCompoundVersion);
  ThvMemory::WriteInteger(data, kCompoundTileSizeOffset, kCompoundTileSize);
  // The count covers the chain table and the root, the least that ValidateHeader accepts. The two
  // chain entries written below belong to these two tiles, and each ends its chain at once.
  ThvMemory::WriteInteger(data, kCompoundTileCountOffset, 2);
  ThvMemory::WriteInteger(data, kCompoundRootSizeOffset, kCompoundEntrySize);
  ThvMemory::WriteInteger(data, kCompoundFreeHeadOffset, kCompoundNoTile);
  ThvMemory::WriteInteger(data, kCompoundChangeCounterOffset, 0);
  ThvMemory::WriteInteger(data, kCompoundChainStart, kCompoundEndOfChain);     // tile 0: the chain table
  ThvMemory::WriteInteger(data, kCompoundChainStart + 4, kCompoundEndOfChain); // tile 1: the root
  ThvCompoundDirEntry freeRoot;                                                // one free root entry
  freeRoot.Encode(data + kCompoundTileSize);
  // A rollback file left by an earlier container of that name must not be
  // put back into this one: it goes first, durably. The folder names the new
  // file only with its bytes synced behind it (the last sync below), so a
  // power loss never leaves a container without its header.
  const std::string rollback = ThvCompoundFileRollback::NameFor(FileName);
  // The sync matters only after a deletion that took place; when DeleteFile answers false, the
  // condition stops there and creation goes on.
  if (fs.DeleteFile(rollback) && !fs.SyncDirectoryOf(rollback)) fail();
  const ThvFileHandle file = fs.CreateFile(FileName);
  if (file < 0) fail();
  const bool written = fs.Write(file, data, 0, static_cast<int32_t>(kCompoundNewFileSize)) == kCompoundNewFileSize &&
                       fs.FlushFileBuffers(file);
  // The error is kept across CloseFile, which may set one of its own, and put back because fail
  // reads it from the file system. After a good write, a failing SyncDirectoryOf supplies the
  // error instead.
  const uint32_t error = fs.GetLastError();
  fs.CloseFile(file);
  fs.SetLastError(error);
  // The new name reaches the disk with the bytes behind it.
  if (!written || !fs.SyncDirectoryOf(FileName)) fail();
}

// Loads the header, which lies in the first tile of the chain table, a table that is itself read
// as a file of tiles. To get started, the chain table is given a provisional size and its first
// tile by hand; its true size can be set only once the tile count in the header has been checked.
void ThvCompoundFileImpl::LoadHeaderTile() {
  HeaderTile = nullptr;
  ChainTable->ForgetChain();
  // Room for the header and two chain entries, those of tiles 0 and 1, which a container has at
  // the least.
  ChainTable->Size = kCompoundChainStart + 4 * 2;
  ChainTable->AppendToChain(kCompoundChainTableTile);
  ThvTileBuffer& buffer = ChainTable->AttachTile(kCompoundChainTableTile, 0);
  // HeaderTile keeps a bare pointer to this buffer after the method returns, so the buffer is
  // marked as pinned.
  buffer.Flags |= tbPinned;
  HeaderTile = &buffer;
  try {
    ValidateHeader();
  } catch (...) {
    // A header that failed its check must not stay reachable through HeaderTile.
    HeaderTile = nullptr;
    throw;
  }
  // Each tile has a chain entry of 4 bytes: with 10 tiles the table ends 40 bytes after
  // kCompoundChainStart. The product is formed in 64 bits, so a large count cannot overflow it.
  ChainTable->Size = kCompoundChainStart + int64_t{4} * GetTileCount();
}

// Checks the header fields from which later code computes offsets and chain positions. The order
// counts: the tile count is proved to be in range before it serves as the limit for the file size,
// the root size and the free chain.
void ThvCompoundFileImpl::ValidateHeader() {
  const uint8_t* header = HeaderData();
  if (static_cast<uint32_t>(ThvMemory::ReadInteger(header, kCompoundMagicOffset)) != kCompoundMagic ||
      ThvMemory::ReadInteger(header, kCompoundVersionOffset) > kCompoundVersion)
    Damaged("its header has changed");
  const int32_t tileCount = GetTileCount();
  if (tileCount < 2 || tileCount > kCompoundMaxTiles) Damaged(platform::StrFormat("its tile count is %d", tileCount));
  const int64_t fileSize = FileSize();
  // The file must reach into its last tile but need not fill it: with 5 tiles it has to be longer
  // than 4 whole tiles, so one byte of the fifth is enough.
  if (fileSize <= int64_t{tileCount - 1} * kCompoundTileSize)
    Damaged(platform::StrFormat("it has %d tiles but the file ends at byte %lld", tileCount,
                                static_cast<long long>(fileSize)));
  const int32_t rootSize = GetRootSize();
  if (rootSize < 0 || rootSize > int64_t{tileCount} * kCompoundTileSize)
    Damaged(platform::StrFormat("the root folder's size is %d", rootSize));
  const int32_t freeHead = GetFreeHead();
  // A negative head means that there is no free chain and is accepted as it is. Any other head
  // must name an existing tile that is not below kCompoundFirstDataTile.
  if (freeHead >= 0 && (freeHead < kCompoundFirstDataTile || freeHead >= tileCount))
    Damaged(platform::StrFormat("the free chain starts at tile %d", freeHead));
}

// Opens the file and builds the objects that all other methods work on. Client must have been
// added before, since its record is marked as a reader meanwhile. The order is fixed: handle,
// rollback file, shared process lock, repair, raw header, chain table, root, and last the lock
// thread. A failure after the file is open undoes all of it and leaves the handle invalid.
void ThvCompoundFileImpl::OpenContainerFile(int32_t Client) {
  const std::string path = DisplayName();
  if (Settings.FileSystem == nullptr) OwnFileSystem = std::make_unique<ThvOSFileSystem>();
  Fs = Settings.FileSystem != nullptr ? Settings.FileSystem : OwnFileSystem.get();
  // With locking, other processes may share the file and the byte locks keep them apart. Without
  // locking nothing else would do that, so the file is opened for this process alone.
  const uint32_t mode = (ReadOnly ? platform::fmOpenRead : platform::fmOpenReadWrite) |
                        (NoLocking ? platform::fmShareExclusive : platform::fmShareDenyNone);
  Handle = Fs->OpenFile(FileName, mode);
  if (Handle < 0)
    throw EhvCompoundFileIOError(Fs->GetLastError(), platform::StrFormat("Cannot open file %s.", path.c_str()));
  // Every process finds the same rollback file, by whatever name it reaches the container.
  Rollback = std::make_unique<ThvCompoundFileRollback>(*Fs, FileName, ReadOnly, Settings.SyncOnDowngrade);
  Rollback->SetContainer(Handle);
  try {
    const auto locked = [&] {
      return EhvCompoundFileLocked(platform::ERROR_LOCK_VIOLATION,
                                   platform::StrFormat("Cannot lock file %s.", path.c_str()));
    };
    if (!TakeProcessLock(TLockState::Shared)) throw locked();
    ClientRecord(Client).ReadLocks = 1;
    try {
      // A writer that died in a commit left its rollback file: the header and
      // tiles are read only after they were put back.
      if (RepairUnfinishedWrite() == TRepair::Busy) throw locked();
      uint8_t header[kCompoundHeaderSize];
      // The header is first read straight from the file, without tiles. A file that is too short
      // or of another kind is thus told apart from a damaged container, and a later format version
      // is refused before its contents are interpreted.
      const int32_t got = FileRead(header, kCompoundHeaderSize, 0);
      if (got < 0) Fatal("Cannot read the header of " + path);
      if (got != kCompoundHeaderSize ||
          static_cast<uint32_t>(ThvMemory::ReadInteger(header, kCompoundMagicOffset)) != kCompoundMagic)
        throw EhvCompoundFileIOError(0, platform::StrFormat("File %s is not a valid Halvern Compound file.", path.c_str()));
      const int32_t version = ThvMemory::ReadInteger(header, kCompoundVersionOffset);
      if (version > kCompoundVersion)
        throw EhvCompoundFileIOError(
            0, platform::StrFormat("Do not support Halvern Compound file version %d (%s).", version, path.c_str()));
      OpenFiles.clear();
      // The chain table takes slot 0 and the root takes slot 1. Every walk over OpenFiles that
      // looks for files and folders starts at 2 and relies on these two places.
      OpenFiles.push_back(ThvVirtualFile::CreateDetached(*this, kCompoundChainStart + 4 * 2, kCompoundChainTableTile));
      ChainTable = OpenFiles.back().get();
      LoadHeaderTile();
      // The root comes after LoadHeaderTile because its size is taken from the header, which is in
      // place and checked only then.
      OpenFiles.push_back(ThvVirtualDirectory::CreateRoot(*this, GetRootSize()));
      Root = static_cast<ThvVirtualDirectory*>(OpenFiles.back().get());
    } catch (...) {
      // The process lock goes back while the handle is still open; the outer handler closes the
      // file afterwards.
      if (LockState != TLockState::None) GiveBackProcessLock();
      ClientRecord(Client).ReadLocks = 0;
      throw;
    }
    GiveBackProcessLock();
    ClientRecord(Client).ReadLocks = 0;
    // The thread starts last, when the container is complete, since it works on this object from
    // then on. An interval of 0 or less means no thread.
    if (Settings.LockThreadIntervalMs > 0) Thread = std::make_unique<ThvCompoundFileThread>(*this);
  } catch (...) {
    // ChainTable, Root and HeaderTile point into the objects owned by OpenFiles, so they are
    // cleared along with it. The rollback object works with the file system and the handle and
    // therefore goes before the handle is closed.
    OpenFiles.clear();
    ChainTable = nullptr;
    Root = nullptr;
    HeaderTile = nullptr;
    Rollback.reset();
    Fs->CloseFile(std::exchange(Handle, kInvalidFileHandle));
    throw;
  }
}

// Closes everything even when a step fails, and raises at most one error at the very end. The
// thread is stopped before Lock is taken, so that waiting for it cannot block a thread that needs
// that lock to finish.
void ThvCompoundFileImpl::CloseContainer() {
  std::string threadMessage;
  const bool threadFailed = Thread != nullptr && Thread->Terminate(threadMessage);
  Thread.reset();
  std::exception_ptr commitError;
  bool activeLock;
  {
    std::lock_guard guard(Lock);
    activeLock = ClosedWithActiveLock;
    ClosedWithActiveLock = false;
    try {
      ReleaseIdleLock();
    } catch (...) {
      commitError = std::current_exception();
    }
    // A lock state that is still set after ReleaseIdleLock belongs to a client that has not ended
    // its lock, which is reported once the file is closed.
    activeLock = activeLock || LockState != TLockState::None;
    OpenFiles.clear();
    ChainTable = nullptr;
    Root = nullptr;
    HeaderTile = nullptr;
    // A rollback file that nobody needs goes with the last process that uses
    // the container (one try for the write lock: no waiting at close).
    if (!ReadOnly && LockState == TLockState::None &&
        (NoLocking || TryLockBytes(kCompoundLockAreaStart, kCompoundLockAreaLength))) {
      // Removing the rollback file is only tidying up: a failure here must not keep the container
      // from closing.
      try {
        Rollback->RemoveIfEmpty();
      } catch (...) {
      }
      if (!NoLocking) UnlockBytes(kCompoundLockAreaStart, kCompoundLockAreaLength);
    }
    Rollback.reset();
    Fs->CloseFile(std::exchange(Handle, kInvalidFileHandle)); // drops the process locks
    // The locks themselves went with the handle; this brings the recorded state into line.
    if (LockState != TLockState::None) MoveLockState(TLockState::None);
  }
  // The order ranks the errors: a failure of the thread hides a failed commit, and a failed commit
  // hides the report of an active lock.
  if (threadFailed) throw EhvCompoundFileError(threadMessage);
  if (commitError) std::rethrow_exception(commitError);
  if (activeLock) throw EhvCompoundFileIOError(0, "Closing compound file with active lock.");
}

void ThvCompoundFileImpl::CheckOpen(bool ForWrite) const { CheckOpenState(IsOpen(), !ReadOnly, ForWrite, FileName); }

// ---------------------------------------------------------------------------
// Objects

bool ThvCompoundFileImpl::IsOpenObject(const ThvVirtualFile* File) const noexcept {
  // File is only compared, not dereferenced, so a pointer to an object that may already be
  // destroyed can be asked about. FindNext and ReleaseFile depend on this.
  return File != nullptr &&
         std::any_of(OpenFiles.begin(), OpenFiles.end(), [File](const auto& o) { return o.get() == File; });
}

// An object is identified by its folder object and its entry number, not by its name. Removed
// objects are passed over, because their entry number may since belong to another entry. Slots can
// be empty, hence the test for null.
ThvVirtualFile* ThvCompoundFileImpl::FindObject(const ThvVirtualDirectory* Parent, int32_t EntryIndex) const noexcept {
  for (size_t i = 2; i < OpenFiles.size(); ++i)
    if (OpenFiles[i] && !OpenFiles[i]->Removed && OpenFiles[i]->Parent == Parent && OpenFiles[i]->EntryIndex == EntryIndex)
      return OpenFiles[i].get();
  return nullptr;
}

// Looks through all depths below the folder. With only "a\b\c.txt" open, a call for a finds b with
// no handle of its own, goes on into b and finds the file there.
bool ThvCompoundFileImpl::HasOpenChildren(const ThvVirtualDirectory& Directory) const noexcept {
  for (size_t i = 2; i < OpenFiles.size(); ++i) {
    const ThvVirtualFile* object = OpenFiles[i].get();
    if (object == nullptr || object->Parent != &Directory) continue;
    if (object->OpenCount > 0) return true;
    if (object->IsDirectory() && HasOpenChildren(static_cast<const ThvVirtualDirectory&>(*object))) return true;
  }
  return false;
}

// Drops the deepest objects first, since each one refers to its folder through Parent. The walk
// survives the recursion because dropping empties slots without moving the others. It does not
// look at open counts: callers ask HasOpenChildren beforehand.
void ThvCompoundFileImpl::DropChildren(const ThvVirtualDirectory& Directory) {
  for (size_t i = 2; i < OpenFiles.size(); ++i) {
    ThvVirtualFile* object = OpenFiles[i].get();
    if (object == nullptr || object->Parent != &Directory) continue;
    if (object->IsDirectory()) DropChildren(static_cast<const ThvVirtualDirectory&>(*object));
    DropObject(*object);
  }
}

// Destroys the object, so the caller's reference is dead afterwards. If the commit raises, the
// object stays in the table with its changes. The slot is emptied and not erased, which leaves the
// other objects in their places for loops that are under way.
void ThvCompoundFileImpl::DropObject(ThvVirtualFile& Object) {
  // Changes reach the file before the object goes.
  if (Object.HasChanges()) Object.Commit();
  for (size_t i = 2; i < OpenFiles.size(); ++i)
    if (OpenFiles[i].get() == &Object) {
      OpenFiles[i].reset();
      return;
    }
}

// Fills the first gap from slot 2 on. With five slots of which slot 3 is empty, the object goes to
// 3; with no gap it is appended and gets 5. The chain table and the root must already be in place,
// or a new object would land in their slots.
int32_t ThvCompoundFileImpl::AddObject(std::unique_ptr<ThvVirtualFile> Object) {
  for (size_t i = 2; i < OpenFiles.size(); ++i)
    if (!OpenFiles[i]) {
      OpenFiles[i] = std::move(Object);
      return static_cast<int32_t>(i);
    }
  OpenFiles.push_back(std::move(Object));
  return static_cast<int32_t>(OpenFiles.size()) - 1;
}

// Gives the one object that stands for an entry, making it on first use, so that all handles on a
// file share its open count and its changes. The table owns the object; callers get a bare
// pointer. Null means that an object of the other kind under that entry number is still in use.
ThvVirtualFile* ThvCompoundFileImpl::ObjectFor(ThvVirtualDirectory& Parent, int32_t EntryIndex, bool IsDirectory) {
  if (ThvVirtualFile* object = FindObject(&Parent, EntryIndex)) {
    if (object->IsDirectory() == IsDirectory) return object;
    // Another process replaced the entry by one of the other kind.
    if (object->OpenCount > 0) return nullptr;
    if (object->IsDirectory()) {
      const auto& directory = static_cast<const ThvVirtualDirectory&>(*object);
      if (HasOpenChildren(directory)) return nullptr;
      DropChildren(directory);
    }
    DropObject(*object);
  }
  std::unique_ptr<ThvVirtualFile> object;
  if (IsDirectory)
    object = std::make_unique<ThvVirtualDirectory>(Parent, EntryIndex);
  else
    object = std::make_unique<ThvVirtualFile>(Parent, EntryIndex);
  // The bare pointer is taken before ownership moves into the table.
  ThvVirtualFile* result = object.get();
  AddObject(std::move(object));
  return result;
}

// ---------------------------------------------------------------------------
// Paths

ThvVirtualDirectory* ThvCompoundFileImpl::WalkFolders(const std::vector<std::string_view>& Parts, size_t Count) {
  // Starts at the root, so a Count of 0 answers the root itself. Each step reads the folder's
  // current entries and makes the objects it needs on the way; a missing name, or a file where a
  // folder is needed, ends the walk with null.
  ThvVirtualDirectory* directory = Root;
  for (size_t i = 0; i < Count; ++i) {
    const int32_t index = directory->IndexOf(Parts[i]);
    if (index < 0 || !directory->ReadEntry(index).IsDirectory()) return nullptr;
    ThvVirtualFile* object = ObjectFor(*directory, index, true);
    if (object == nullptr) return nullptr;
    directory = static_cast<ThvVirtualDirectory*>(object);
  }
  return directory;
}

ThvVirtualDirectory* ThvCompoundFileImpl::ParentFolder(const std::vector<std::string_view>& Parts) {
  // The test for an empty path keeps 0 - 1 from wrapping to a huge count. For "a\b\c.txt" the walk
  // covers two parts and ends in b.
  return WalkFolders(Parts, Parts.empty() ? 0 : Parts.size() - 1);
}

ThvVirtualDirectory* ThvCompoundFileImpl::GetDirectory(std::string_view Path) {
  const std::vector<std::string_view> parts = SplitPath(Path);
  return WalkFolders(parts, parts.size());
}

ThvVirtualFile* ThvCompoundFileImpl::OpenVirtualFile(std::string_view Path) {
  const std::vector<std::string_view> parts = SplitPath(Path);
  // An empty path, or one of separators only, names the root; a caller that wants a file must
  // still check IsDirectory.
  if (parts.empty()) return Root;
  ThvVirtualDirectory* parent = ParentFolder(parts);
  if (parent == nullptr) return nullptr;
  const int32_t index = parent->IndexOf(parts.back());
  if (index < 0) return nullptr;
  return ObjectFor(*parent, index, parent->ReadEntry(index).IsDirectory());
}

// Gives back one reference to a file. While others remain, nothing more happens. With the last
// one, the idle lock is released, which may commit, and then the object is dropped if nothing
// keeps it.
void ThvCompoundFileImpl::ReleaseFile(ThvVirtualFile& File) {
  std::lock_guard guard(Lock);
  if (!File.Release()) return;
  // The object goes also when the commit of the idle lock fails (it was
  // rolled back; the file's data is read anew at the next open). One whose
  // changes wait for a commit that a write lock holds off stays until that
  // commit: closing a handle writes nothing then, so it cannot fail in the
  // middle of a client's transaction.
  std::exception_ptr failed;
  try {
    ReleaseIdleLock();
  } catch (...) {
    failed = std::current_exception();
  }
  // (The commit drops closed files itself.)
  if (IsOpenObject(&File) && IsUnheld(File)) DropObject(File);
  if (failed) std::rethrow_exception(failed);
}

// Folders are kept even without handles, because their children and running searches point to
// them. Objects without a parent are kept too, and a file with changes has to wait for its commit.
bool ThvCompoundFileImpl::IsUnheld(const ThvVirtualFile& File) noexcept {
  return File.GetOpenCount() == 0 && File.Parent != nullptr && !File.IsDirectory() && !File.HasChanges();
}

// The slots are emptied without a commit, which loses nothing because IsUnheld refuses an object
// that has changes.
void ThvCompoundFileImpl::DropClosedFiles() noexcept {
  for (size_t i = 2; i < OpenFiles.size(); ++i) {
    if (OpenFiles[i] != nullptr && IsUnheld(*OpenFiles[i])) OpenFiles[i].reset();
  }
}

// ---------------------------------------------------------------------------
// Name operations

int32_t ThvCompoundFileImpl::CreateDirectory(int32_t Client, std::string_view Path) {
  // All refusals come before AddEntry, so a refused call changes nothing. The new folder starts
  // without tiles, and no object is made for it: WalkFolders does that when a path first leads
  // through it.
  CheckOpen(true);
  ThvCompoundClientLock lock(*this, Client, true);
  if (!lock) return kResultLocked;
  const std::vector<std::string_view> parts = SplitPath(Path);
  if (parts.empty()) return kResultExists; // the root
  ThvVirtualDirectory* parent = ParentFolder(parts);
  if (parent == nullptr) return kResultPathNotFound;
  if (!IsValidNewName(parts.back())) return kResultInvalidName;
  if (parent->IndexOf(parts.back()) >= 0) return kResultExists;
  parent->AddEntry(parts.back(), true, kCompoundEndOfChain);
  return kResultOk;
}

// Creates an empty file or empties an existing one, but opens nothing; the view does that in a
// second step. An existing file that someone has open is refused, since its contents would vanish
// under the other handle.
int32_t ThvCompoundFileImpl::CreateFile(int32_t Client, std::string_view Path) {
  CheckOpen(true);
  ThvCompoundClientLock lock(*this, Client, true);
  if (!lock) return kResultLocked;
  const std::vector<std::string_view> parts = SplitPath(Path);
  if (parts.empty()) return kResultExists; // the root is a folder
  ThvVirtualDirectory* parent = ParentFolder(parts);
  if (parent == nullptr) return kResultPathNotFound;
  const int32_t index = parent->IndexOf(parts.back());
  if (index >= 0) {
    if (parent->ReadEntry(index).IsDirectory()) return kResultExists; // a folder of that name
    ThvVirtualFile* file = ObjectFor(*parent, index, false);
    if (file == nullptr || file->GetOpenCount() > 0) return kResultLocked;
    // The file keeps its entry and entry number; only its contents go.
    file->SetSize(0);
    return kResultOk;
  }
  if (!IsValidNewName(parts.back())) return kResultInvalidName;
  ObjectFor(*parent, parent->AddEntry(parts.back(), false, kCompoundEndOfChain), false);
  return kResultOk;
}

int32_t ThvCompoundFileImpl::DeleteFile(int32_t Client, std::string_view Path) {
  CheckOpen(true);
  ThvCompoundClientLock lock(*this, Client, true);
  if (!lock) return kResultLocked;
  const std::vector<std::string_view> parts = SplitPath(Path);
  if (parts.empty()) return kResultNotFound;
  ThvVirtualDirectory* parent = ParentFolder(parts);
  if (parent == nullptr) return kResultNotFound;
  const int32_t index = parent->IndexOf(parts.back());
  // A folder is no file of that name, as OpenFile answers too.
  if (index < 0 || parent->ReadEntry(index).IsDirectory()) return kResultNotFound;
  ThvVirtualFile* file = ObjectFor(*parent, index, false);
  if (file == nullptr || file->GetOpenCount() > 0) return kResultLocked;
  // The contents go first, then the object, then the entry. DropObject commits an object that has
  // changes, so the entry it belongs to must still exist at that point.
  file->SetSize(0);
  DropObject(*file);
  parent->RemoveEntry(index);
  return kResultOk;
}

int32_t ThvCompoundFileImpl::RemoveDirectory(int32_t Client, std::string_view Path) {
  CheckOpen(true);
  ThvCompoundClientLock lock(*this, Client, true);
  if (!lock) return kResultLocked;
  const std::vector<std::string_view> parts = SplitPath(Path);
  if (parts.empty()) return kResultNotFound; // the root stays
  ThvVirtualDirectory* parent = ParentFolder(parts);
  if (parent == nullptr) return kResultNotFound;
  const int32_t index = parent->IndexOf(parts.back());
  if (index < 0 || !parent->ReadEntry(index).IsDirectory()) return kResultNotFound;
  auto* directory = static_cast<ThvVirtualDirectory*>(ObjectFor(*parent, index, true));
  if (directory == nullptr) return kResultLocked;
  if (!directory->IsEmpty()) return kResultNotFound;
  // Even a folder without entries can have objects in the table that name it as their parent.
  // While one of them is open, the folder's object must not go, or that Parent pointer would lead
  // nowhere.
  if (HasOpenChildren(*directory)) return kResultLocked;
  // The children go before the folder they refer to, and the entry goes last, as in DeleteFile.
  DropChildren(*directory);
  directory->SetSize(0);
  DropObject(*directory);
  parent->RemoveEntry(index);
  return kResultOk;
}

int32_t ThvCompoundFileImpl::RenameFile(int32_t Client, std::string_view OldPath, std::string_view NewPath) {
  CheckOpen(true);
  const std::vector<std::string_view> oldParts = SplitPath(OldPath);
  const std::vector<std::string_view> newParts = SplitPath(NewPath);
  if (oldParts.empty() || newParts.empty()) return kResultNotFound;
  // This compares only the two texts, so it is settled before the lock is taken.
  if (!SameFolderPath(oldParts, newParts)) return kResultOtherDirectory;
  ThvCompoundClientLock lock(*this, Client, true);
  if (!lock) return kResultLocked;
  ThvVirtualDirectory* parent = ParentFolder(oldParts);
  if (parent == nullptr) return kResultNotFound;
  const int32_t index = parent->IndexOf(oldParts.back());
  if (index < 0) return kResultNotFound;
  ThvVirtualFile* object = ObjectFor(*parent, index, parent->ReadEntry(index).IsDirectory());
  if (object == nullptr || object->GetOpenCount() > 0) return kResultLocked;
  if (!IsValidNewName(newParts.back())) return kResultInvalidName;
  const int32_t existing = parent->IndexOf(newParts.back());
  // When the new name finds the very entry being renamed, as with an unchanged name, the call goes
  // on; only a different entry stands in the way.
  if (existing >= 0 && existing != index) return kResultExists; // never two entries of one name
  // The object keeps its place: objects are found by folder and entry number,
  // and the files of a renamed folder still refer to it.
  parent->RenameEntry(index, newParts.back());
  return kResultOk;
}

// ---------------------------------------------------------------------------
// Searches

int32_t ThvCompoundFileImpl::SearchFrom(ThvVirtualDirectory& Directory, int32_t StartIndex, ThvFindFileRec& Rec) {
  // Answers 1 with Rec filled, or 0 when no entry is left. With the pattern "*", folders excluded,
  // a folder at 0 and files at 1 and 2, the first call skips 0 and answers 1; FindNext then
  // resumes at 2.
  for (int32_t index = StartIndex;;) {
    index = Directory.FindEntry(Rec.Pattern, index);
    if (index < 0) return 0;
    if ((Rec.ExcludeAttr & platform::faDirectory) != 0 && Directory.ReadEntry(index).IsDirectory()) {
      ++index;
      continue;
    }
    FillFindRec(Directory, index, Rec);
    return 1;
  }
}

// Answers 1 for a match, 0 for none and a negative result for an error. The last part of the path
// is the pattern; the parts before it must name an existing folder.
int32_t ThvCompoundFileImpl::FindFirst(int32_t Client, std::string_view Path, ThvFindFileRec& Rec, uint32_t Attr) {
  CheckOpen(false);
  ThvCompoundClientLock lock(*this, Client, false);
  if (!lock) return kResultLocked;
  const std::vector<std::string_view> parts = SplitPath(Path);
  // Cleared before anything can fail, so that FindNext on the record of a failed search ends at
  // once instead of using a folder from an earlier search.
  Rec.Directory = nullptr;
  Rec.EntryIndex = -1;
  // The root has no entry in any folder, so it is described by hand. Directory stays null, which
  // makes this the only result of the search.
  if (parts.empty()) {
    if ((Attr & platform::faDirectory) == 0) return 0;
    Rec.Time = 0;
    Rec.Size = Root->GetSize();
    Rec.Attr = platform::faDirectory;
    Rec.Name.clear();
    return 1;
  }
  ThvVirtualDirectory* directory = ParentFolder(parts);
  if (directory == nullptr) return kResultPathNotFound;
  Rec.Pattern = std::string(parts.back().substr(0, 255));
  // Files are found in either case; the attribute only decides whether folders are listed with
  // them.
  Rec.ExcludeAttr = (Attr & platform::faDirectory) != 0 ? 0 : platform::faDirectory;
  Rec.Directory = directory;
  return SearchFrom(*directory, 0, Rec);
}

int32_t ThvCompoundFileImpl::FindNext(int32_t Client, ThvFindFileRec& Rec) {
  CheckOpen(false);
  ThvCompoundClientLock lock(*this, Client, false);
  if (!lock) return kResultLocked;
  // The folder may have gone since (removed, or the container closed).
  if (!IsOpenObject(Rec.Directory) || !Rec.Directory->IsDirectory()) return 0;
  return SearchFrom(*Rec.Directory, Rec.EntryIndex + 1, Rec);
}

void ThvCompoundFileImpl::FillFindRec(ThvVirtualDirectory& Directory, int32_t Index, ThvFindFileRec& Rec) {
  // Copies what the caller needs out of the entry, so the result stays readable after the lock is
  // gone. EntryIndex records where FindNext goes on.
  const ThvCompoundDirEntry entry = Directory.ReadEntry(Index);
  Rec.Time = platform::DateTimeToFileDate(entry.Modified);
  Rec.Size = entry.Size;
  Rec.Attr = entry.IsDirectory() ? platform::faDirectory : 0;
  Rec.Name = entry.Name;
  Rec.EntryIndex = Index;
}

// Probes the open handle by asking for the file size; an error or a negative size means that the
// handle no longer works. ThvCompoundFileIntf::Open calls it with the container list locked, so
// the order is list first, container second.
bool ThvCompoundFileImpl::FileAlive() {
  std::lock_guard guard(Lock);
  if (!IsOpen()) return false;
  try {
    return Fs->GetFileSize(Handle) >= 0;
  } catch (const platform::Exception&) {
    return false;
  }
}

// Identifies the file through its path and not through the handle, in the same way as
// ThvCompoundFileIntf::Open looks it up, so that the two identities can be compared.
bool ThvCompoundFileImpl::GetFileId(platform::FileId& Id) const {
  if (!IsOpen()) return false;
  const platform::ResolvedPath resolved = platform::ResolvePath(DisplayName());
  return resolved.Error == 0 && resolved.Exists && platform::GetPathFileId(resolved.Path.c_str(), Id);
}

// ---------------------------------------------------------------------------
// The process-wide list of open containers, one per file (device and inode).

namespace {

struct TContainerEntry {
  platform::FileId Id;
  std::unique_ptr<ThvCompoundFileImpl> Impl;
  // Its file was found dead (a power loss took the handle): no view joins it
  // any more; it stays until its last view leaves.
  bool Dead = false;
};

// The entries own the containers, while views hold bare pointers to them. Those pointers stay good
// when the vector grows or shrinks, because only the owning pointers move.
struct TContainerList {
  platform::CriticalSection Mutex{platform::TLockLevel::ContainerList};
  std::vector<TContainerEntry> Entries;
};

// Never destroyed: a session that the session list closes at the process's
// end still gives its container back here, whatever static went before.
TContainerList& Containers() {
  static TContainerList& list = *new TContainerList;
  return list;
}

// The last error of a view, per thread.
struct TViewError {
  // There is a single slot per thread, not one per view. When view A fails and view B then sets an
  // error on the same thread, A's code is gone and its Error answers 0.
  const ThvCompoundFileIntf* View = nullptr;
  uint32_t Code = 0;
};
thread_local TViewError lastViewError;

} // namespace

// ---------------------------------------------------------------------------
// ThvCompoundFileIntf

ThvCompoundFileIntf::~ThvCompoundFileIntf() {
  try {
    Close();
  } catch (...) {
    // A destructor never raises; Close reports these errors.
  }
}

void ThvCompoundFileIntf::CreateContainer() { ThvCompoundFileImpl::CreateContainerFile(FileName, Settings.FileSystem); }

bool ThvCompoundFileIntf::IsContainerFile(std::string_view FileName) {
  platform::File file = platform::File::Open(NvxAnsiToUtf8(FileName), platform::fmOpenRead | platform::fmShareDenyNone);
  // A file that cannot be opened counts as a container: false is answered only for one that was
  // opened and does not start with the four expected bytes, including one shorter than that.
  if (!file.IsOpen()) return true;
  uint8_t magic[4];
  if (file.Read(magic, 4, 0) != 4) return false;
  return static_cast<uint32_t>(ThvMemory::ReadInteger(magic, 0)) == kCompoundMagic;
}

bool ThvCompoundFileIntf::IsOpen() const noexcept { return Impl != nullptr && Impl->IsOpen(); }

void ThvCompoundFileIntf::CheckOpen(bool ForWrite) const {
  const bool open = IsOpen();
  // Writing needs both sides to allow it. A view opened for writing may have joined a container
  // that another view opened read-only, and then it cannot write either.
  CheckOpenState(open, open && !ReadOnly && !Impl->IsReadOnly(), ForWrite, FileName);
}

void ThvCompoundFileIntf::ReleaseIdleLock() {
  CheckOpen(false);
  Impl->ReleaseIdleLockNow();
}

void ThvCompoundFileIntf::YieldProcessLock() {
  if (IsOpen()) Impl->YieldProcessLock();
}

// Joins the container that this process already has open for the same file, or opens a new one.
// The list stays locked throughout, so two views that open one file at the same time cannot both
// create a container. A view that joins shares the container as it was first opened, with that
// view's locking and settings. On an open view the call only clears the error.
void ThvCompoundFileIntf::Open() {
  ClearError();
  if (Impl != nullptr) return;
  TContainerList& list = Containers();
  std::lock_guard guard(list.Mutex);
  const platform::ResolvedPath resolved = platform::ResolvePath(NvxAnsiToUtf8(FileName));
  platform::FileId id;
  if (resolved.Error == 0 && resolved.Exists && platform::GetPathFileId(resolved.Path.c_str(), id))
    for (TContainerEntry& entry : list.Entries)
      if (entry.Id == id && !entry.Dead) {
        // A container whose file died with its handles is left to the views
        // that have it; this view opens the file anew, as another process
        // would (a live container wrongly taken for dead only costs that).
        if (!entry.Impl->FileAlive()) {
          entry.Dead = true;
          break;
        }
        Impl = entry.Impl.get();
        ClientNo = Impl->AddClient();
        TileSize = kCompoundTileSize;
        return;
      }
  auto impl = std::make_unique<ThvCompoundFileImpl>(FileName, ReadOnly, NoLocking, Settings);
  // The client is added first because OpenContainerFile marks its record as a reader.
  const int32_t client = impl->AddClient();
  impl->OpenContainerFile(client); // on failure the container goes with impl
  if (!impl->GetFileId(id)) {
    // The error is taken before the container is closed, as closing may replace it.
    const uint32_t error = platform::GetLastError();
    impl->CloseContainer();
    throw EhvCompoundFileIOError(error,
                                 platform::StrFormat("Cannot open file %s.", NvxAnsiToUtf8(FileName).c_str()));
  }
  Impl = impl.get();
  ClientNo = client;
  list.Entries.push_back({id, std::move(impl)});
  TileSize = kCompoundTileSize;
}

// Releases all handles, leaves the container, and closes it when no client remains. The view
// counts as closed even when this raises: each step is carried out, and the first error is kept
// for the end.
void ThvCompoundFileIntf::Close() {
  if (Impl == nullptr) return;
  std::exception_ptr error;
  {
    std::lock_guard guard(Impl->GetLock());
    for (THandle& entry : Handles) {
      if (entry.File == nullptr) continue;
      try {
        ReleaseHandle(entry, false); // region locks stay: leaving with them is reported below
      } catch (...) {
        if (!error) error = std::current_exception();
      }
    }
  }
  ThvCompoundFileImpl* impl = std::exchange(Impl, nullptr);
  const int32_t client = std::exchange(ClientNo, 0);
  // The client leaves first, ending the locks it still held: no thread waits
  // for the list of containers while it holds a container (the lock order).
  if (!impl->RemoveClient(client)) {
    if (error) std::rethrow_exception(error);
    return;
  }
  TContainerList& list = Containers();
  std::lock_guard guard(list.Mutex);
  bool joined;
  {
    std::lock_guard inner(impl->GetLock());
    joined = impl->GetClientCount() > 0; // a view that opened meanwhile keeps it
  }
  // The entry is found by its container and not by its file identity, because a dead entry and a
  // live one can carry the same identity.
  const auto it = std::find_if(list.Entries.begin(), list.Entries.end(),
                               [impl](const TContainerEntry& e) { return e.Impl.get() == impl; });
  if (!joined && it != list.Entries.end()) {
    // The entry leaves the list before its container is closed, but the list stays locked until
    // that is done. A view that opens the same file meanwhile waits until the old handle is gone.
    std::unique_ptr<ThvCompoundFileImpl> owned = std::move(it->Impl);
    list.Entries.erase(it);
    try {
      owned->CloseContainer();
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  if (error) std::rethrow_exception(error);
}

void ThvCompoundFileIntf::SetError(uint32_t Code) noexcept { lastViewError = {this, Code}; }

uint32_t ThvCompoundFileIntf::Error() const noexcept {
  return lastViewError.View == this ? lastViewError.Code : 0;
}

uint32_t ThvCompoundFileIntf::GetLastError() {
  const uint32_t code = Error();
  ClearError();
  return code;
}

// A handle is its index in Handles plus 32: handle 34 stands for index 2, while 31 gives -1 and is
// refused. The subtraction runs in 64 bits, so no handle value can overflow it. The pointer is
// good only until AddHandle next grows the vector.
ThvCompoundFileIntf::THandle* ThvCompoundFileIntf::ValidHandle(ThvFileHandle Handle) {
  const int64_t index = int64_t{Handle} - 32;
  if (index < 0 || index >= static_cast<int64_t>(Handles.size()) || Handles[static_cast<size_t>(index)].File == nullptr) {
    SetError(platform::ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &Handles[static_cast<size_t>(index)];
}

// Handles are appended and closed slots are not reused, so an old handle number cannot come to
// mean another file. The first one is 32.
ThvFileHandle ThvCompoundFileIntf::AddHandle(ThvVirtualFile& File) {
  File.AddRef();
  Handles.push_back({&File, 0, 0});
  return static_cast<ThvFileHandle>(Handles.size()) - 1 + 32;
}

// File is cleared before anything can raise, so the handle is closed even if the release fails.
// The region locks end before ReleaseFile, which can then find the container's lock idle and
// release it.
void ThvCompoundFileIntf::ReleaseHandle(THandle& Entry, bool EndRegionLocks) {
  ThvVirtualFile* file = std::exchange(Entry.File, nullptr);
  if (EndRegionLocks) {
    // Never more than the client holds (another handle may have ended some).
    for (; Entry.WriteRegionLocks > 0 && Impl->GetWriteLocks(ClientNo) > 0; --Entry.WriteRegionLocks)
      Impl->EndWrite(ClientNo);
    for (; Entry.ReadRegionLocks > 0 && Impl->GetReadLocks(ClientNo) > 0; --Entry.ReadRegionLocks)
      Impl->EndRead(ClientNo);
  }
  Entry.WriteRegionLocks = Entry.ReadRegionLocks = 0;
  Impl->ReleaseFile(*file);
}

bool ThvCompoundFileIntf::Succeeded(int32_t Result) {
  if (Result == 0) return true;
  SetError(static_cast<uint32_t>(-Result));
  return false;
}

uint32_t ThvCompoundFileIntf::Failed(const std::exception& Error) noexcept {
  const uint32_t code = FailureCode(Error);
  SetError(code);
  return code;
}

// Runs a step and turns a standard exception into the view's last error plus the given failure
// value. Checks that should raise to the caller, such as CheckOpen, therefore stay outside the
// step.
template <typename Result, typename Step>
Result ThvCompoundFileIntf::Answer(Result Failure, Step step) {
  try {
    return step();
  } catch (const std::exception& e) {
    Failed(e);
    return Failure;
  }
}

// WroteIn remembers the transaction of a write until its fate is told. If the handle wrote in
// transaction 7, which was rolled back without the caller knowing, and now writes in 8, the 7 must
// stay: replaced by 8, the loss would go unreported at the next flush.
void ThvCompoundFileIntf::NoteWrite(THandle& Entry) noexcept {
  if (Entry.WroteIn == 0 || !Impl->WasRolledBack(Entry.WroteIn)) Entry.WroteIn = Impl->GetTransactionNo();
}

uint64_t ThvCompoundFileIntf::GetTransactionNo() {
  CheckOpen(false);
  std::lock_guard guard(Impl->GetLock());
  return Impl->GetTransactionNo();
}

bool ThvCompoundFileIntf::RolledBackSince(uint64_t Transaction) {
  CheckOpen(false);
  std::lock_guard guard(Impl->GetLock());
  return Impl->RolledBackSince(Transaction);
}

bool ThvCompoundFileIntf::WasRolledBack(uint64_t Transaction) {
  CheckOpen(false);
  std::lock_guard guard(Impl->GetLock());
  return Impl->WasRolledBack(Transaction);
}

// For a caller that has already learned of the rollback by other means: the next flush will not
// report it again. A write whose transaction was not rolled back stays noted.
void ThvCompoundFileIntf::RollbackTold(ThvFileHandle Handle) noexcept {
  if (!IsOpen()) return;
  std::lock_guard guard(Impl->GetLock());
  if (THandle* entry = ValidHandle(Handle); entry != nullptr && Impl->WasRolledBack(entry->WroteIn)) entry->WroteIn = 0;
}

// Reports a lost write once per handle by clearing WroteIn with the report. The container's lock
// must be held, as it is in the callers of Commit.
bool ThvCompoundFileIntf::ReportRolledBack(THandle& Entry) noexcept {
  if (Entry.WroteIn == 0 || !Impl->WasRolledBack(Entry.WroteIn)) return false;
  Entry.WroteIn = 0;
  SetError(platform::ERROR_IO_DEVICE);
  return true;
}

ThvFileHandle ThvCompoundFileIntf::CreateFile(std::string_view Name) {
  CheckOpen(true);
  // Held over both steps below, so that no other client can remove or replace the file between its
  // creation and its opening.
  ThvCompoundClientLock lock(*Impl, ClientNo, true);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    return kInvalidFileHandle;
  }
  if (!Succeeded(Changing(*Impl, [&] { return Impl->CreateFile(ClientNo, Name); }))) return kInvalidFileHandle;
  ThvVirtualFile* file = Impl->OpenVirtualFile(Name);
  if (file == nullptr) {
    SetError(platform::ERROR_FILE_NOT_FOUND);
    return kInvalidFileHandle;
  }
  return AddHandle(*file);
}

// The open mode is ignored: a handle carries no access rights of its own, and each write checks
// whether the view and the container allow writing.
ThvFileHandle ThvCompoundFileIntf::OpenFile(std::string_view Name, uint32_t) {
  CheckOpen(false);
  ThvCompoundClientLock lock(*Impl, ClientNo, false);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    return kInvalidFileHandle;
  }
  ThvVirtualFile* file = Impl->OpenVirtualFile(Name);
  if (file == nullptr || file->IsDirectory()) {
    SetError(platform::ERROR_FILE_NOT_FOUND);
    return kInvalidFileHandle;
  }
  return AddHandle(*file);
}

int32_t ThvCompoundFileIntf::Read(ThvFileHandle Handle, void* Buffer, int64_t Position, int32_t Count) {
  CheckOpen(false);
  ThvCompoundClientLock lock(*Impl, ClientNo, false);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    return -1;
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return -1;
  return entry->File->Read(Buffer, Count, Position);
}

int32_t ThvCompoundFileIntf::Write(ThvFileHandle Handle, const void* Buffer, int64_t Position, int32_t Count) {
  CheckOpen(true);
  ThvCompoundClientLock lock(*Impl, ClientNo, true);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    return -1;
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return -1;
  // Refused before anything changes: the transaction goes on.
  entry->File->CheckNotRemoved();
  try {
    const int32_t written = Changing(*Impl, [&] {
      ThvVirtualFile& file = *entry->File;
      // A write behind the end first extends the file to the position: with 100 bytes in the file
      // and a write of 10 at 150, the size is set to 150 and the data follows. A write of no bytes
      // extends nothing.
      if (Position > file.GetSize() && Count > 0) file.SetSize(Position);
      return file.Write(Buffer, Count, Position);
    });
    NoteWrite(*entry);
    return written;
  } catch (const EhvCompoundFileFull&) {
    SetError(platform::ERROR_DISK_FULL);
    return -1;
  } catch (...) {
    entry->WroteIn = 0; // a rollback this write made is told by it
    throw;
  }
}

int64_t ThvCompoundFileIntf::GetFileSize(ThvFileHandle Handle) {
  CheckOpen(false);
  const auto fail = [this] {
    // The code comes from the step that failed, the lock or ValidHandle, each of which has set the
    // view's error just before. Since fail raises, entry cannot be null in the lines after it.
    const uint32_t code = Error();
    throw EhvCompoundFileIOError(code, platform::StrFormat("Cannot determine file size in compound file %s (%u).",
                                                           NvxAnsiToUtf8(FileName).c_str(), code));
  };
  ThvCompoundClientLock lock(*Impl, ClientNo, false);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    fail();
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) fail();
  return entry->File->GetSize();
}

void ThvCompoundFileIntf::SetFileSize(ThvFileHandle Handle, int64_t Size) {
  CheckOpen(true);
  const auto fail = [this] {
    const uint32_t code = Error();
    throw EhvCompoundFileIOError(code, platform::StrFormat("Cannot set file size in compound file %s (%u).",
                                                           NvxAnsiToUtf8(FileName).c_str(), code));
  };
  ThvCompoundClientLock lock(*Impl, ClientNo, true);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    fail();
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) fail();
  entry->File->CheckNotRemoved(); // refused before anything changes
  try {
    Changing(*Impl, [&] {
      // Setting the size the file already has changes nothing in the container.
      if (Size != entry->File->GetSize()) entry->File->SetSize(Size);
    });
  } catch (...) {
    entry->WroteIn = 0; // a rollback this change made is told by it
    throw;
  }
  NoteWrite(*entry);
}

bool ThvCompoundFileIntf::IsEof(ThvFileHandle Handle, int64_t Position) {
  CheckOpen(false);
  ThvCompoundClientLock lock(*Impl, ClientNo, false);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    // A failure answers true, so that a loop reading up to the end stops instead of running on;
    // the reason is in the last error.
    return true;
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return true;
  return entry->File->IsEofAt(Position);
}

// Reports problems through the last error instead of raising them. Unlike Close, it ends the
// region locks that were taken through this handle.
void ThvCompoundFileIntf::CloseFile(ThvFileHandle Handle) {
  if (!IsOpen()) {
    SetError(platform::ERROR_INVALID_HANDLE);
    return;
  }
  std::lock_guard guard(Impl->GetLock());
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return;
  try {
    Changing(*Impl, [&] { ReleaseHandle(*entry, true); });
  } catch (const std::exception& e) {
    // The commit of the idle lock failed and was rolled back: the caller's
    // last error; the other handles that wrote in it are told at their next
    // flush.
    Failed(e);
  }
}

// Commits the changes of the whole container, not only those of this file. The handle serves to
// report a write of its own that was rolled back earlier.
bool ThvCompoundFileIntf::FlushFileBuffers(ThvFileHandle Handle) {
  CheckOpen(false);
  std::lock_guard guard(Impl->GetLock());
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return false;
  return Commit(entry);
}

namespace {

// Keeps the container's write lock for as long as the object lives. It refers to the container
// without owning it, so it must be destroyed before the container closes.
class TContainerWriteHold final : public ThvFileSystem::TWriteHold {
public:
  TContainerWriteHold(ThvCompoundFileImpl& Impl, int32_t Client) : Impl(Impl), Lock(Impl, Client, true) {}
  explicit operator bool() const noexcept { return static_cast<bool>(Lock); }
  // The container goes back to its last commit; the next lock reloads.
  void Abandon() noexcept override { Impl.AbortTransaction(); }

private:
  ThvCompoundFileImpl& Impl;
  ThvCompoundClientLock Lock;
};

} // namespace

// Null covers a closed view, a lock that was refused and an error alike; no last error is set for
// any of them.
std::unique_ptr<ThvFileSystem::TWriteHold> ThvCompoundFileIntf::HoldWriteTransaction() noexcept {
  if (Impl == nullptr) return nullptr;
  try {
    auto hold = std::make_unique<TContainerWriteHold>(*Impl, ClientNo);
    if (*hold) return hold;
  } catch (const std::exception&) {
  }
  return nullptr;
}

bool ThvCompoundFileIntf::AnnounceOverwrites(ThvFileHandle Handle,
                                             const std::vector<std::pair<int64_t, int64_t>>& Ranges) {
  CheckOpen(true);
  ThvCompoundClientLock lock(*Impl, ClientNo, true);
  if (!lock) {
    SetError(platform::ERROR_SHARING_VIOLATION);
    return false;
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return false;
  const bool saved = Answer(false, [&] {
    Changing(*Impl, [&] { Impl->SecureTilesAhead(*entry->File, Ranges); });
    return true;
  });
  if (!saved) entry->WroteIn = 0; // a rollback it made is told by it, as a failed write's
  return saved;
}

bool ThvCompoundFileIntf::Commit(THandle* Entry) {
  // A write lost earlier is reported before anything is flushed. Otherwise a successful commit of
  // later changes would hide that this handle's data never arrived.
  if (Entry != nullptr && ReportRolledBack(*Entry)) return false;
  const bool committed = Answer(false, [&] {
    if (Impl->FlushAll()) return true;
    SetError(platform::GetLastError());
    return false;
  });
  if (!committed && Entry != nullptr) Entry->WroteIn = 0; // told now
  return committed;
}

// The byte range is ignored: any region lock is a read or write lock of this client on the whole
// container. Answers 1 when taken, 0 when it was refused and -1 on an error.
int32_t ThvCompoundFileIntf::LockRegion(ThvFileHandle Handle, bool Exclusive, int64_t, int64_t) {
  CheckOpen(Exclusive);
  const int32_t taken = Answer(-1, [&] { return (Exclusive ? Impl->BeginWrite(ClientNo) : Impl->BeginRead(ClientNo)) ? 1 : 0; });
  if (taken <= 0) {
    if (taken == 0) SetError(platform::ERROR_SHARING_VIOLATION);
    return taken;
  }
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) {
    // The handle is checked only after the lock was taken, so a bad handle has to give the same
    // kind of lock back.
    if (Exclusive)
      Impl->EndWrite(ClientNo);
    else
      Impl->EndRead(ClientNo);
    return -1;
  }
  // Counted per handle, so that closing the handle can end the locks taken through it.
  ++(Exclusive ? entry->WriteRegionLocks : entry->ReadRegionLocks);
  return 1;
}

int32_t ThvCompoundFileIntf::UnlockRegion(ThvFileHandle Handle, bool Exclusive, int64_t, int64_t) {
  CheckOpen(Exclusive);
  std::lock_guard guard(Impl->GetLock());
  THandle* entry = ValidHandle(Handle);
  if (entry == nullptr) return -1;
  int32_t& held = Exclusive ? entry->WriteRegionLocks : entry->ReadRegionLocks;
  if (Exclusive)
    Impl->EndWrite(ClientNo);
  else
    Impl->EndRead(ClientNo);
  // The locks belong to the client, so one handle may end a lock that another one took. Its own
  // count is then already 0 and stays there; ReleaseHandle allows for the count left behind at the
  // other handle.
  if (held > 0) --held;
  return 1;
}

bool ThvCompoundFileIntf::CreateDirectory(std::string_view Name) {
  CheckOpen(true);
  // The nesting matters: Changing sits inside, so that it sees the exception and rolls back, and
  // Answer outside turns the same exception into false. The other way round, the exception would
  // be gone before the rollback.
  return Answer(false, [&] { return Succeeded(Changing(*Impl, [&] { return Impl->CreateDirectory(ClientNo, Name); })); });
}

bool ThvCompoundFileIntf::RemoveDirectory(std::string_view Name) {
  CheckOpen(true);
  return Answer(false, [&] { return Succeeded(Changing(*Impl, [&] { return Impl->RemoveDirectory(ClientNo, Name); })); });
}

bool ThvCompoundFileIntf::FindFirst(std::string_view Pattern, uint32_t Attr, ThvFindFileRec& Rec) {
  CheckOpen(false);
  return Answer(false, [&] {
    const int32_t result = Impl->FindFirst(ClientNo, Pattern, Rec, Attr);
    if (result == 1) return true;
    // A search without a match answers 0 and so sets the error to 0: false with no error means
    // nothing found, false with a code means that the search itself failed.
    SetError(static_cast<uint32_t>(-result));
    return false;
  });
}

bool ThvCompoundFileIntf::FindNext(ThvFindFileRec& Rec) {
  CheckOpen(false);
  return Answer(false, [&] {
    const int32_t result = Impl->FindNext(ClientNo, Rec);
    if (result == 1) return true;
    SetError(static_cast<uint32_t>(-result));
    return false;
  });
}

void ThvCompoundFileIntf::FindClose(ThvFindFileRec& Rec) {
  ClearError();
  // A search holds nothing else that needs releasing. With the folder gone from the record, a
  // later FindNext simply finds nothing more.
  Rec.Directory = nullptr;
}

bool ThvCompoundFileIntf::DeleteFile(std::string_view Name) {
  CheckOpen(true);
  return Answer(false, [&] { return Succeeded(Changing(*Impl, [&] { return Impl->DeleteFile(ClientNo, Name); })); });
}

bool ThvCompoundFileIntf::RenameFile(std::string_view OldName, std::string_view NewName) {
  CheckOpen(true);
  return Answer(false,
                [&] { return Succeeded(Changing(*Impl, [&] { return Impl->RenameFile(ClientNo, OldName, NewName); })); });
}

// Names are stored in the container like the data, so making a folder durable means committing the
// container; which folder was named makes no difference.
bool ThvCompoundFileIntf::SyncDirectory(std::string_view) {
  CheckOpen(false);
  std::lock_guard guard(Impl->GetLock());
  return Commit(nullptr);
}

std::string ThvCompoundFileIntf::ExpandFileName(std::string_view Name) {
  // A bare name is placed in the root: "a.txt" becomes "\a.txt", while "docs\a.txt" stays as it
  // is. The leading separator does not change the meaning here, because SplitPath skips the empty
  // part before it.
  if (Name.find_first_of("\\/") == std::string_view::npos) return "\\" + std::string(Name);
  return std::string(Name);
}
