/*
 * Gives the engine numbered handles and engine-text names over the platform's files, with base
 * class defaults and an implementation on the operating system's files. A name first goes through
 * Reach, which decides whether creating, opening, deleting or renaming works relative to the
 * opened root folder or by plain path. Opened files live in the table files_, and later calls look
 * their handle up there. filesLock_ guards that table: transfers share it, while adding, closing
 * and region locking take it alone. Many failures are reported by a return value with the reason
 * in the last error, others by an exception.
 */
#include "foundation/hvFileSystem.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxPlatformPath.h"
#include "foundation/hvUtils.h"
#include "platform/Clock.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "platform/FileAttributes.h"
#include "platform/FileOps.h"
#include "platform/Format.h"
#include "platform/LastError.h"
#include "platform/PathResolve.h"
#include "platform/RootedFolder.h"

using platform::File;

// ---------------------------------------------------------------------------
// TNvxLockRetryPolicy

void TNvxLockRetryPolicy::Wait(std::minstd_rand& Random) const {
  uint32_t wait = WaitMinMs;
  // The spread's upper end is excluded: WaitMinMs 10 and WaitSpreadMs 5 give 10 to 14 ms. The test
  // above it keeps the remainder from dividing by zero.
  if (WaitSpreadMs > 0) wait += static_cast<uint32_t>(Random() % WaitSpreadMs);
  if (Sleep)
    Sleep(wait);
  else
    platform::SleepMs(wait);
}

// ---------------------------------------------------------------------------
// ThvFileSystem

std::string ThvFileSystem::GetRootPath() { return "\\"; }

// The default for a file system without lock queries: it reports each region as unlocked, whatever
// the handle.
bool ThvFileSystem::IsRegionLocked(ThvFileHandle, int64_t, int64_t) { return false; }

// Nothing is created here, so true from this default does not prove that the folder exists.
bool ThvFileSystem::ForceDirectories(std::string_view) { return true; }

bool ThvFileSystem::SyncDirectoryOf(std::string_view fileName) {
  const size_t separator = fileName.find_last_of("\\/");
  // The separator stays on the folder name, so that a file directly under "/" yields "/" and not
  // an empty name. A name without a separator passes an empty folder.
  return SyncDirectory(separator == std::string_view::npos ? std::string_view() : fileName.substr(0, separator + 1));
}

bool ThvFileSystem::FileExists(std::string_view name) {
  ThvFindFileRec rec;
  const bool found = FindFirst(name, 0, rec);
  // The error is read before FindClose, which could replace it.
  const uint32_t error = found ? platform::ERROR_SUCCESS : GetLastError();
  FindClose(rec);
  // A search refused for a lock cannot tell: the caller hears of the lock,
  // not of a missing file.
  if (error == platform::ERROR_SHARING_VIOLATION || error == platform::ERROR_LOCK_VIOLATION)
    throw platform::EInOutError(error, platform::StrFormat("Cannot look for \"%s\": %s", NvxAnsiToUtf8(name).c_str(),
                                                           platform::SystemErrorMessage(error).c_str()));
  // A folder of that name does not count as a file.
  return found && (rec.Attr & platform::faDirectory) == 0;
}

// ---------------------------------------------------------------------------
// ThvOSFileSystem

namespace {

// Handles of every ThvOSFileSystem of the process come from one counter, so a
// handle of one file system is unknown to the others.
std::atomic<uint32_t> nextHandle{0};

ThvFileHandle NewHandleNumber() {
  constexpr uint32_t kHandleCount = 0x7FFFFFFF; // handles 1 .. 2^31 - 1
  // Counter 0 gives handle 1, 0x7FFFFFFE gives 0x7FFFFFFF, and the next one gives 1 again, so a
  // handle is never 0 or negative.
  return static_cast<ThvFileHandle>(nextHandle.fetch_add(1, std::memory_order_relaxed) % kHandleCount + 1);
}

bool ValidRange(int64_t from, int64_t to) {
  // The end is exclusive, since callers pass on to - from as the length; equal ends are accepted
  // as a range of length 0.
  if (from >= 0 && to >= from) return true;
  platform::SetLastError(platform::ERROR_INVALID_PARAMETER);
  return false;
}

// The result of a lock or unlock: 1 done, 0 refused by the state of the locks,
// -1 for any other failure.
int32_t LockResult(bool done, uint32_t refusal) {
  if (done) return 1;
  // The last error still has to be the one of the lock call itself, so nothing may run between
  // that call and this test.
  return platform::GetLastError() == refusal ? 0 : -1;
}

// Read or Write on the file of a handle: -1 for an unknown handle or a failed
// transfer, 0 for a position that cannot be reached, else the bytes moved.
template <typename Transfer>
int32_t PositionedTransfer(File* file, int64_t position, Transfer transfer) {
  // FindFile has already set the last error for an unknown handle.
  if (file == nullptr) return -1;
  if (position < 0) {
    platform::SetLastError(platform::ERROR_NEGATIVE_SEEK);
    return 0;
  }
  const int64_t done = transfer(*file);
  if (done < 0) return -1;
  // A short transfer is no failure; no older error may explain it.
  platform::SetLastError(platform::ERROR_SUCCESS);
  // The cast loses nothing as long as a transfer moves no more than the int32_t count it was
  // given.
  return static_cast<int32_t>(done);
}

// Carries the entry found last into the caller's fields, its name turned from UTF-8 into engine
// text. FindData itself stays in place, because FindNext and FindClose go on with it.
void CopyFoundEntry(ThvFindFileRec& rec) {
  const platform::SearchRec& found = rec.FindData;
  rec.Time = found.Time;
  rec.Size = found.Size;
  rec.Attr = found.Attr;
  rec.Name = NvxUtf8ToAnsi(found.Name);
  rec.ExcludeAttr = found.ExcludeAttr;
}

} // namespace

ThvOSFileSystem::ThvOSFileSystem() = default;

ThvOSFileSystem::~ThvOSFileSystem() = default;

void ThvOSFileSystem::SetRoot(std::string_view path) {
  const std::lock_guard guard(rootLock_);
  Root = path;
  // The opened folder belongs to the old path; dropping it makes the next OpenedRoot open the new
  // one.
  rootFolder_.reset();
}

// Opens the root folder on first need and keeps it for later calls. When opening fails, the folder
// is still handed out if it reports itself open; otherwise the answer is null, which Reach turns
// into Failed.
const platform::RootedFolder* ThvOSFileSystem::OpenedRoot() {
  const std::lock_guard guard(rootLock_);
  if (rootFolder_ == nullptr) rootFolder_ = std::make_unique<platform::RootedFolder>();
  // A root deleted and made anew (a database folder removed and created
  // again) is the new folder; one swapped while it exists is not followed.
  if ((!rootFolder_->IsOpen() || rootFolder_->WasRemoved()) && !rootFolder_->Open(NvxAnsiToUtf8(Root)))
    return rootFolder_->IsOpen() ? rootFolder_.get() : nullptr;
  return rootFolder_.get();
}

// Sorts a name into one of three ways: ByPath without a root or for a name outside it, Beneath
// with entry filled in, and Failed when the name lies below the root but cannot be located there.
// Callers must treat Failed as an error and not try the plain path instead, or the lookup through
// the root folder would be bypassed.
ThvOSFileSystem::TReach ThvOSFileSystem::Reach(std::string_view name, platform::EntryBeneath& entry) {
  if (Root.empty()) return TReach::ByPath;
  const auto absolute = [](std::string_view path) { return platform::NormalizePath(platform::ExpandFileName(path)); };
  const std::string path = absolute(NativePath(name));
  const std::string root = absolute(NvxAnsiToUtf8(Root));
  // The added slash keeps a sibling out: with root "/data/db" the name "/data/dbx" does not match,
  // and "/data/db/a" leaves "a". Root "/" already ends in one; a second would match no normalized
  // path.
  const std::string prefix = root == "/" ? root : root + "/";
  // The size test also sends the root folder itself by path, as nothing would remain of its name
  // to locate.
  if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return TReach::ByPath;
  const platform::RootedFolder* folder = OpenedRoot();
  if (folder == nullptr || !folder->Locate(std::string_view(path).substr(prefix.size()), entry)) return TReach::Failed;
  return TReach::Beneath;
}

std::string ThvOSFileSystem::ResolvePath(std::string_view name) const {
  if (Root.empty()) return std::string(name);
  return hvExpandRelativePath(Root, name);
}

std::string ThvOSFileSystem::NativePath(std::string_view name) const { return NvxPlatformPath(ResolvePath(name)); }

std::string ThvOSFileSystem::GetRootPath() { return Root; }

void ThvOSFileSystem::SetLastError(uint32_t code) { platform::SetLastError(code); }

uint32_t ThvOSFileSystem::GetLastError() { return platform::GetLastError(); }

// Takes ownership of an open file. The lock is held from the choice of the number to the
// insertion, so two threads cannot settle on the same free handle.
ThvFileHandle ThvOSFileSystem::AddFile(File file) {
  std::unique_lock guard(filesLock_);
  ThvFileHandle handle = NewHandleNumber();
  while (files_.count(handle) != 0) handle = NewHandleNumber(); // only after the numbers wrapped
  files_.emplace(handle, std::move(file));
  return handle;
}

// The caller holds filesLock_, shared or alone, for as long as it uses the pointer: CloseFile
// destroys the File behind it.
File* ThvOSFileSystem::FindFile(ThvFileHandle handle) {
  const auto it = files_.find(handle);
  if (it != files_.end()) return &it->second;
  platform::SetLastError(platform::ERROR_INVALID_HANDLE);
  return nullptr;
}

ThvFileHandle ThvOSFileSystem::CreateFile(std::string_view fileName) {
  platform::EntryBeneath entry;
  const TReach reach = Reach(fileName, entry);
  // Stops here without trying the path; the same holds in OpenFile.
  if (reach == TReach::Failed) return kInvalidFileHandle;
  File file = reach == TReach::Beneath ? File::CreateAt(entry) : File::Create(NativePath(fileName), platform::fmNoFollow);
  return file.IsOpen() ? AddFile(std::move(file)) : kInvalidFileHandle;
}

ThvFileHandle ThvOSFileSystem::OpenFile(std::string_view fileName, uint32_t mode) {
  platform::EntryBeneath entry;
  const TReach reach = Reach(fileName, entry);
  if (reach == TReach::Failed) return kInvalidFileHandle;
  File file = reach == TReach::Beneath ? File::OpenAt(entry, mode)
                                       : File::Open(NativePath(fileName), mode | platform::fmNoFollow);
  return file.IsOpen() ? AddFile(std::move(file)) : kInvalidFileHandle;
}

int32_t ThvOSFileSystem::Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) {
  // Shared and held through the whole transfer: reads and writes can run side by side, each at its
  // own position, while CloseFile waits for them.
  std::shared_lock guard(filesLock_);
  return PositionedTransfer(FindFile(handle), position, [&](File& file) { return file.Read(buffer, count, position); });
}

int32_t ThvOSFileSystem::Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) {
  std::shared_lock guard(filesLock_);
  return PositionedTransfer(FindFile(handle), position, [&](File& file) { return file.Write(buffer, count, position); });
}

int64_t ThvOSFileSystem::GetFileSize(ThvFileHandle handle) {
  std::shared_lock guard(filesLock_);
  const File* file = FindFile(handle);
  // There is no return value for failure here, so an unknown handle raises, unlike in Read and
  // Write; file is used right after, so the call must not return.
  if (file == nullptr) hvRaiseFileSizeUnknown(platform::ERROR_INVALID_HANDLE);
  return hvGetFileSize64(file->Descriptor());
}

// Use runs under the shared lock, so it must not open, close or lock files of this file system:
// those take the lock alone and would wait for it forever. The descriptor is good only during the
// call, as the file may be closed afterwards.
bool ThvOSFileSystem::WithDescriptor(ThvFileHandle handle, const std::function<void(int descriptor)>& Use) {
  std::shared_lock guard(filesLock_);
  const File* file = FindFile(handle);
  if (file == nullptr) return false;
  Use(file->Descriptor());
  return true;
}

void ThvOSFileSystem::SetFileSize(ThvFileHandle handle, int64_t size) {
  std::shared_lock guard(filesLock_);
  File* file = FindFile(handle);
  if (file == nullptr) hvRaiseFileSizeUnknown(platform::ERROR_INVALID_HANDLE);
  // This only ever cuts: asking for 4096 on a file of 1000 bytes leaves it at 1000.
  if (size >= hvGetFileSize64(file->Descriptor())) return;
  if (!file->SetEnd(size)) throw platform::EInOutError(platform::GetLastError(), "Cannot set end of of file");
}

// A position equal to the size is already the end. An unknown handle raises through GetFileSize.
bool ThvOSFileSystem::IsEof(ThvFileHandle handle, int64_t position) { return position >= GetFileSize(handle); }

void ThvOSFileSystem::CloseFile(ThvFileHandle handle) {
  // Waits until running transfers have let go of the lock; erasing the entry then destroys the
  // File.
  std::unique_lock guard(filesLock_);
  if (files_.erase(handle) == 0) platform::SetLastError(platform::ERROR_INVALID_HANDLE);
}

bool ThvOSFileSystem::FlushFileBuffers(ThvFileHandle handle) {
  std::shared_lock guard(filesLock_);
  File* file = FindFile(handle);
  return file != nullptr && file->Flush();
}

int32_t ThvOSFileSystem::LockRegion(ThvFileHandle handle, bool, int64_t from, int64_t to) {
  std::unique_lock guard(filesLock_);
  File* file = FindFile(handle);
  if (file == nullptr || !ValidRange(from, to)) return -1;
  // The region is given as start and end but locked as start and length: 100 to 110 covers 10
  // bytes.
  return LockResult(file->TryLockRegion(from, to - from), platform::ERROR_LOCK_VIOLATION);
}

int32_t ThvOSFileSystem::UnlockRegion(ThvFileHandle handle, bool, int64_t from, int64_t to) {
  std::unique_lock guard(filesLock_);
  File* file = FindFile(handle);
  if (file == nullptr || !ValidRange(from, to)) return -1;
  return LockResult(file->UnlockRegion(from, to - from), platform::ERROR_NOT_LOCKED);
}

bool ThvOSFileSystem::IsRegionLocked(ThvFileHandle handle, int64_t from, int64_t to) {
  std::shared_lock guard(filesLock_);
  const File* file = FindFile(handle);
  // False also stands for an unknown handle or an invalid range, so it alone does not prove that
  // the region is free.
  return file != nullptr && ValidRange(from, to) && file->IsRegionLocked(from, to - from);
}

bool ThvOSFileSystem::CreateDirectory(std::string_view name) {
  platform::EntryBeneath entry;
  const TReach reach = Reach(name, entry);
  if (reach == TReach::Beneath) return platform::CreateDirectoryAt(entry);
  // Only ByPath may go on to the plain path; Failed answers false. RemoveDirectory and DeleteFile
  // follow the same pattern.
  return reach == TReach::ByPath && platform::CreateDirectory(NativePath(name));
}

bool ThvOSFileSystem::RemoveDirectory(std::string_view name) {
  platform::EntryBeneath entry;
  const TReach reach = Reach(name, entry);
  if (reach == TReach::Beneath) return platform::RemoveDirectoryAt(entry);
  return reach == TReach::ByPath && platform::RemoveDirectory(NativePath(name));
}

// The search lives in rec.FindData from here through FindNext to FindClose, so the caller passes
// the same rec to all three. When nothing is found, the copied fields keep what they held before.
bool ThvOSFileSystem::FindFirst(std::string_view pattern, uint32_t attr, ThvFindFileRec& rec) {
  if (platform::FindFirst(NativePath(pattern), attr, rec.FindData) != platform::ERROR_SUCCESS) return false;
  CopyFoundEntry(rec);
  return true;
}

bool ThvOSFileSystem::FindNext(ThvFindFileRec& rec) {
  if (platform::FindNext(rec.FindData) != platform::ERROR_SUCCESS) return false;
  CopyFoundEntry(rec);
  return true;
}

void ThvOSFileSystem::FindClose(ThvFindFileRec& rec) { platform::FindClose(rec.FindData); }

bool ThvOSFileSystem::DeleteFile(std::string_view name) {
  platform::EntryBeneath entry;
  const TReach reach = Reach(name, entry);
  if (reach == TReach::Beneath) return platform::DeleteFileAt(entry);
  return reach == TReach::ByPath && platform::DeleteFile(NativePath(name));
}

bool ThvOSFileSystem::RenameFile(std::string_view oldName, std::string_view newName) {
  platform::EntryBeneath from, to;
  const TReach fromReach = Reach(oldName, from);
  const TReach toReach = Reach(newName, to);
  // Failed is sorted out first: two failed names would pass the equality test below and reach
  // RenameFileAt with entries that were never located.
  if (fromReach == TReach::Failed || toReach == TReach::Failed) return false;
  if (fromReach == TReach::ByPath && toReach == TReach::ByPath)
    return platform::RenameFile(NativePath(oldName), NativePath(newName));
  // One side below the root: both are, or the move would leave or enter it unchecked.
  if (fromReach != toReach) {
    platform::SetLastError(platform::ERROR_NOT_SAME_DEVICE);
    return false;
  }
  return platform::RenameFileAt(from, to, NativePath(newName));
}

bool ThvOSFileSystem::SyncDirectory(std::string_view folderName) {
  return platform::SyncDirectory(NativePath(folderName));
}

std::string ThvOSFileSystem::ExpandFileName(std::string_view name) {
  // Root plays no part here, unlike in ResolvePath: the platform expands the name by itself, in
  // UTF-8, and the result returns as engine text.
  return NvxUtf8ToAnsi(platform::ExpandFileName(NvxAnsiToUtf8(name)));
}
