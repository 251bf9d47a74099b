/*
 * Wraps a ThvFileSystem so that tests can make chosen calls fail, run out of space or lose what
 * was not synced. Operations take mutex_ and then pass Admit, which counts the call and decides
 * whether it may reach inner_. Over an operating-system file system a model runs beside the real
 * files: names_ and handles_ lead to inodes, Write and SetFileSize queue changes there,
 * FlushFileBuffers folds them into the durable bytes, and SyncDirectory copies names into
 * durableNames_. PowerLoss rebuilds the real files from that durable side, and Admit refuses calls
 * until Restart.
 */
#include "tests/support/FaultInjectingFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/PathResolve.h"

namespace fstest {
namespace {

constexpr int64_t kSector = 512;

// Opening at the end makes tellg the size; a failed open gives -1, raised to 0, so the result is
// empty.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string content(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

void WriteWhole(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ParentKey(const std::string& key) {
  return platform::NormalizePath(platform::ExtractFilePath(key));
}

} // namespace

// With any other kind of inner file system os_ is null: counting, faults and the space budget
// still work, but nothing is modelled and PowerLoss throws.
FaultInjectingFileSystem::FaultInjectingFileSystem(ThvFileSystem& inner)
    : inner_(inner), os_(dynamic_cast<ThvOSFileSystem*>(&inner)) {}

FaultInjectingFileSystem::~FaultInjectingFileSystem() = default;

// ---------------------------------------------------------------------------
// Faults

void FaultInjectingFileSystem::Inject(const Fault& fault) {
  std::lock_guard guard(mutex_);
  faults_.push_back(fault);
}

void FaultInjectingFileSystem::ClearFaults() {
  std::lock_guard guard(mutex_);
  faults_.clear();
}

int64_t FaultInjectingFileSystem::Calls(FsCall call) const {
  std::lock_guard guard(mutex_);
  return calls_[static_cast<size_t>(call)];
}

void FaultInjectingFileSystem::SetSpaceLeft(int64_t bytes) {
  std::lock_guard guard(mutex_);
  spaceLeft_ = bytes;
}

bool FaultInjectingFileSystem::IsChange(FsCall call) const {
  switch (call) {
    case FsCall::Create:
    case FsCall::Write:
    case FsCall::SetSize:
    case FsCall::Flush:
    case FsCall::SyncDirectory:
    case FsCall::Delete:
    case FsCall::Rename:
    case FsCall::CreateDirectory:
    case FsCall::RemoveDirectory:
      return true;
    default:
      return false;
  }
}

// Callers hold mutex_, which is recursive because BeforeChange and PowerLoss may lock it again
// from in here. The order is down, hook, planned loss, then faults, so a change that a fault
// refuses has already been counted.
bool FaultInjectingFileSystem::Admit(FsCall call, Fault* hit) {
  ++calls_[static_cast<size_t>(call)];
  if (down_) {
    inner_.SetLastError(platform::ERROR_IO_DEVICE);
    return false;
  }
  if (IsChange(call) && BeforeChange) {
    // changes_ is raised only further down, so this change's number is one more; if the hook takes
    // the process down, the change stays uncounted.
    BeforeChange(changes_ + 1);
    if (down_) { // the hook let the process die
      inner_.SetLastError(platform::ERROR_IO_DEVICE);
      return false;
    }
  }
  // With PowerLossAt(3) two changes pass and the third is refused; a lossAt_ of -1 never matches,
  // since the count is at least 1 here.
  if (IsChange(call) && ++changes_ == lossAt_) {
    PowerLoss();
    inner_.SetLastError(platform::ERROR_IO_DEVICE);
    return false;
  }
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->Call != call) continue;
    // With After 2 and Times 1, the first two calls of the kind lower After to 0 and pass, the
    // third lowers Times to 0 and fails, and later ones pass. A negative Times is not lowered, so
    // it keeps failing.
    if (it->After > 0) {
      --it->After;
      continue;
    }
    if (it->Times == 0) continue;
    if (it->Times > 0) --it->Times;
    if (hit != nullptr) *hit = *it;
    inner_.SetLastError(it->Error);
    return false;
  }
  return true;
}

int32_t FaultInjectingFileSystem::Refuse(uint32_t error) {
  inner_.SetLastError(error);
  return -1;
}

int32_t FaultInjectingFileSystem::Fake(const TransferFault& fault) {
  inner_.SetLastError(fault.error);
  return fault.transferred;
}

// ---------------------------------------------------------------------------
// Power loss

int64_t FaultInjectingFileSystem::Changes() const {
  std::lock_guard guard(mutex_);
  return changes_;
}

void FaultInjectingFileSystem::PowerLossAt(int64_t change, int32_t tornSectors) {
  std::lock_guard guard(mutex_);
  lossAt_ = change;
  lossTornSectors_ = tornSectors;
}

bool FaultInjectingFileSystem::IsDown() const {
  std::lock_guard guard(mutex_);
  return down_;
}

void FaultInjectingFileSystem::PowerLoss() {
  std::lock_guard guard(mutex_);
  if (down_) return;
  if (!Modelled()) throw std::logic_error("a power loss needs an operating-system file system inside");
  down_ = true;
  // The process's handles die with the machine; their locks go with them.
  for (const auto& [handle, inode] : handles_) {
    inner_.CloseFile(handle);
    // Remembered so that the owner's later CloseFile is swallowed instead of closing the handle a
    // second time in the inner file system.
    lostHandles_.insert(handle);
  }
  handles_.clear();
  LoseUnsyncedState();
}

// Works out the surviving contents first, then removes the tracked files and writes back those
// with a durable name. So a file created without a directory sync disappears, and one deleted
// without a sync returns.
void FaultInjectingFileSystem::LoseUnsyncedState() {
  // Only the files that a durable name reaches survive; the others go, and
  // the inodes are numbered anew.
  std::mt19937 random(Seed);
  std::map<int32_t, int32_t> renumbered;
  std::vector<Inode> survivors;
  // The map's sorted order fixes the order of the random draws, so the same Seed and operations
  // give the same result.
  for (const auto& [key, inode] : durableNames_) {
    // Two names can share an inode, for instance after a rename between folders where only the new
    // folder was synced; its survivor is drawn once so that both get the same content.
    if (renumbered.count(inode) != 0) continue;
    renumbered[inode] = static_cast<int32_t>(survivors.size());
    survivors.push_back({Survivor(inodes_[static_cast<size_t>(inode)], random), {}});
  }
  std::error_code ignored;
  for (const std::string& key : tracked_)
    if (std::filesystem::is_regular_file(key, ignored)) std::filesystem::remove(key, ignored);
  for (auto& [key, inode] : durableNames_) {
    inode = renumbered[inode];
    WriteWhole(key, survivors[static_cast<size_t>(inode)].Durable);
  }
  inodes_ = std::move(survivors);
  names_ = durableNames_;
}

// Replays the queue over the durable bytes in order, leaving out what the draw rejects, so later
// writes still land over earlier ones. UnsyncedSurvival must not exceed 1, the upper limit of
// bernoulli_distribution.
std::string FaultInjectingFileSystem::Survivor(const Inode& inode, std::mt19937& random) const {
  std::string content = inode.Durable;
  if (UnsyncedSurvival <= 0) return content;
  std::bernoulli_distribution survives(UnsyncedSurvival);
  for (const Pending& pending : inode.Unsynced) {
    if (pending.IsResize()) {
      if (survives(random)) Apply(content, pending);
      continue;
    }
    // Sector by sector: each piece between two 512-byte boundaries of the file.
    for (int64_t start = 0; start < static_cast<int64_t>(pending.Bytes.size());) {
      const int64_t offset = pending.Offset + start;
      // For 1000 bytes at 700 the ends are 324, 836 and 1000: the first two fall on file offsets
      // 1024 and 1536, the last is the end of the data.
      const int64_t end =
          std::min<int64_t>(static_cast<int64_t>(pending.Bytes.size()), (offset / kSector + 1) * kSector - pending.Offset);
      if (survives(random))
        Apply(content, {offset, pending.Bytes.substr(static_cast<size_t>(start), static_cast<size_t>(end - start))});
      start = end;
    }
  }
  return content;
}

// A resize sets the length to Offset; a write first fills any gap with zeros, so 3 bytes at 700 on
// a 2-byte content give 703 bytes.
void FaultInjectingFileSystem::Apply(std::string& content, const Pending& pending) {
  if (pending.IsResize()) {
    content.resize(static_cast<size_t>(pending.Offset), '\0');
    return;
  }
  const size_t end = static_cast<size_t>(pending.Offset) + pending.Bytes.size();
  if (content.size() < end) content.resize(end, '\0');
  std::copy(pending.Bytes.begin(), pending.Bytes.end(), content.begin() + pending.Offset);
}

// Unlike a power loss, this moves the queued changes into Durable and makes the current names the
// durable ones; the real files already hold both and are left alone.
void FaultInjectingFileSystem::ProcessDeath() {
  std::lock_guard guard(mutex_);
  if (down_) return;
  down_ = true;
  for (const auto& [handle, inode] : handles_) {
    inner_.CloseFile(handle);
    lostHandles_.insert(handle);
  }
  handles_.clear();
  for (Inode& inode : inodes_) {
    for (const Pending& pending : inode.Unsynced) Apply(inode.Durable, pending);
    inode.Unsynced.clear();
  }
  durableNames_ = names_;
}

// calls_, the switches and the model keep their state. lossTornSectors_ may stay too, since it
// takes effect only when lossAt_ matches.
void FaultInjectingFileSystem::Restart() {
  std::lock_guard guard(mutex_);
  down_ = false;
  lossAt_ = -1;
  changes_ = 0;
  faults_.clear();
  spaceLeft_ = -1;
}

// ---------------------------------------------------------------------------
// The model of files and names

std::string FaultInjectingFileSystem::Key(std::string_view name) const {
  return platform::ResolvePath(NvxAnsiToUtf8(os_->ResolvePath(name))).Path;
}

int32_t FaultInjectingFileSystem::NewInode(std::string durable) {
  inodes_.push_back({std::move(durable), {}});
  return static_cast<int32_t>(inodes_.size()) - 1;
}

// Must run before the inner call alters the file, because the content read here becomes the
// durable state. A second read would turn unsynced writes into durable ones, hence the early
// return. A missing file is tracked too, so that a loss can remove it if it is created later.
void FaultInjectingFileSystem::Track(const std::string& key) {
  if (!tracked_.insert(key).second) return;
  std::error_code error;
  if (!std::filesystem::is_regular_file(key, error)) return;
  const int32_t inode = NewInode(ReadWhole(key));
  names_[key] = inode;
  durableNames_[key] = inode;
}

int32_t FaultInjectingFileSystem::InodeOf(ThvFileHandle handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? -1 : it->second;
}

// On an empty file, a write of 3 bytes and a SetFileSize to 10 leave just the resize, so the next
// successful sync makes ten zero bytes durable.
void FaultInjectingFileSystem::ForgetUnsyncedWrites(ThvFileHandle handle) {
  const int32_t inode = InodeOf(handle);
  if (!FailedSyncForgetsWrites || down_ || inode < 0) return;
  // Changes of size stay: the file's length is kept apart from its pages.
  std::vector<Pending>& unsynced = inodes_[static_cast<size_t>(inode)].Unsynced;
  std::erase_if(unsynced, [](const Pending& pending) { return !pending.IsResize(); });
}

// Empty Bytes mean a resize, so callers must not record a write of zero bytes. Unknown handles are
// ignored.
void FaultInjectingFileSystem::Record(ThvFileHandle handle, Pending pending) {
  const int32_t inode = InodeOf(handle);
  if (inode >= 0) inodes_[static_cast<size_t>(inode)].Unsynced.push_back(std::move(pending));
}

// ---------------------------------------------------------------------------
// ThvFileSystem

std::string FaultInjectingFileSystem::GetRootPath() { return inner_.GetRootPath(); }
int32_t FaultInjectingFileSystem::GetTileSize() { return inner_.GetTileSize(); }
void FaultInjectingFileSystem::SetTileSize(int32_t size) { inner_.SetTileSize(size); }
void FaultInjectingFileSystem::SetLastError(uint32_t code) { inner_.SetLastError(code); }
uint32_t FaultInjectingFileSystem::GetLastError() { return inner_.GetLastError(); }

ThvFileHandle FaultInjectingFileSystem::CreateFile(std::string_view name) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::Create)) return kInvalidFileHandle;
  std::string key;
  if (Modelled()) Track(key = Key(name));
  const ThvFileHandle handle = inner_.CreateFile(name);
  if (handle < 0 || !Modelled()) return handle;
  const auto it = names_.find(key);
  if (it == names_.end()) {
    // Only names_ learns of the new file; until SyncDirectory copies the name, a loss removes the
    // file.
    names_[key] = NewInode({});
    handles_[handle] = names_[key];
  } else {
    handles_[handle] = it->second;
    Record(handle, {0, {}}); // cut to size 0
  }
  return handle;
}

ThvFileHandle FaultInjectingFileSystem::OpenFile(std::string_view name, uint32_t mode) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::Open)) return kInvalidFileHandle;
  std::string key;
  if (Modelled()) Track(key = Key(name));
  const ThvFileHandle handle = inner_.OpenFile(name, mode);
  if (handle < 0 || !Modelled()) return handle;
  const auto it = names_.find(key);
  // No file was known at this path, yet the open succeeded: its content counts as durable, its
  // name does not until the folder is synced.
  handles_[handle] = it != names_.end() ? it->second : (names_[key] = NewInode(ReadWhole(key)));
  return handle;
}

int32_t FaultInjectingFileSystem::Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::Read)) return -1;
  if (ReadFault) return Fake(*ReadFault);
  return inner_.Read(handle, buffer, position, count);
}

int32_t FaultInjectingFileSystem::Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) {
  std::lock_guard guard(mutex_);
  const auto* bytes = static_cast<const char*>(buffer);
  // The first sectors of a torn write: unsynced data of the file.
  const auto storeTorn = [&](int32_t sectors) {
    // At position 700 with one sector and 1000 bytes, (1 + 1) * 512 - 700 keeps 324 bytes, up to
    // file offset 1024.
    const int64_t keep = std::clamp<int64_t>((position / kSector + sectors) * kSector - position, 0, count);
    if (position < 0 || keep == 0) return;
    const int32_t written = inner_.Write(handle, buffer, position, static_cast<int32_t>(keep));
    if (written > 0 && Modelled()) Record(handle, {position, std::string(bytes, static_cast<size_t>(written))});
  };
  // Has to come before Admit, which carries out the loss and closes the handle. The bytes are
  // queued as unsynced, so UnsyncedSurvival decides whether they remain.
  if (!down_ && lossTornSectors_ > 0 && changes_ + 1 == lossAt_) storeTorn(lossTornSectors_);
  Fault fault;
  if (!Admit(FsCall::Write, &fault)) {
    if (down_ || fault.TornSectors <= 0) return -1;
    const uint32_t error = fault.Error;
    storeTorn(fault.TornSectors);
    return Refuse(error);
  }
  if (WriteFault) return Fake(*WriteFault);
  if (spaceLeft_ >= 0 && position >= 0 && count > 0) {
    // Only bytes past the present end cost space: 200 bytes at 1000 in a file of 1100 take 100.
    // Asking inner_ directly keeps the query out of the GetSize count.
    const int64_t growth = std::max<int64_t>(0, position + count - inner_.GetFileSize(handle));
    if (growth > spaceLeft_) return Refuse(platform::ERROR_DISK_FULL);
    spaceLeft_ -= growth;
  }
  const int32_t written = inner_.Write(handle, buffer, position, count);
  if (written > 0 && Modelled()) Record(handle, {position, std::string(bytes, static_cast<size_t>(written))});
  return written;
}

int64_t FaultInjectingFileSystem::GetFileSize(ThvFileHandle handle) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::GetSize)) throw platform::EInOutError(inner_.GetLastError(), "Cannot determine file size");
  return inner_.GetFileSize(handle);
}

void FaultInjectingFileSystem::SetFileSize(ThvFileHandle handle, int64_t size) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::SetSize)) throw platform::EInOutError(inner_.GetLastError(), "Cannot set end of of file");
  if (SetFileSizeRaises) throw platform::EInOutError(platform::ERROR_DISK_FULL, "Cannot set end of of file");
  const int64_t before = inner_.GetFileSize(handle);
  inner_.SetFileSize(handle, size);
  const int64_t after = inner_.GetFileSize(handle);
  if (spaceLeft_ >= 0 && after < before) spaceLeft_ += before - after;
  if (after != before && Modelled()) Record(handle, {after, {}});
}

bool FaultInjectingFileSystem::IsEof(ThvFileHandle handle, int64_t position) {
  // Goes through the counted GetFileSize, so faults on GetSize reach it and make it throw.
  return position >= GetFileSize(handle);
}

void FaultInjectingFileSystem::CloseFile(ThvFileHandle handle) {
  std::lock_guard guard(mutex_);
  if (lostHandles_.erase(handle) != 0) return; // closed when the power failed
  if (down_) return;
  handles_.erase(handle);
  inner_.CloseFile(handle);
}

bool FaultInjectingFileSystem::FlushFileBuffers(ThvFileHandle handle) {
  std::lock_guard guard(mutex_);
  ++FlushCalls;
  if (!Admit(FsCall::Flush)) {
    ForgetUnsyncedWrites(handle);
    return false;
  }
  if (FlushFails) {
    ForgetUnsyncedWrites(handle);
    inner_.SetLastError(platform::ERROR_IO_DEVICE);
    return false;
  }
  if (SyncsReachTheDisk && !inner_.FlushFileBuffers(handle)) return false;
  const int32_t inode = InodeOf(handle);
  if (inode >= 0) {
    Inode& file = inodes_[static_cast<size_t>(inode)];
    // Only content becomes durable here; a new file's name still needs SyncDirectory.
    for (const Pending& pending : file.Unsynced) Apply(file.Durable, pending);
    file.Unsynced.clear();
  }
  return true;
}

int32_t FaultInjectingFileSystem::LockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) {
  std::lock_guard guard(mutex_);
  ++LockCalls;
  Fault fault;
  // A caller can tell a busy region (0) from a failed call (-1); while down the answer is -1.
  if (!Admit(FsCall::Lock, &fault)) return !down_ && fault.Error == platform::ERROR_LOCK_VIOLATION ? 0 : -1;
  if (LockRefusals != 0) {
    if (LockRefusals > 0) --LockRefusals;
    inner_.SetLastError(platform::ERROR_LOCK_VIOLATION);
    return 0;
  }
  return inner_.LockRegion(handle, exclusive, from, to);
}

int32_t FaultInjectingFileSystem::UnlockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::Unlock)) return -1;
  return inner_.UnlockRegion(handle, exclusive, from, to);
}

bool FaultInjectingFileSystem::IsRegionLocked(ThvFileHandle handle, int64_t from, int64_t to) {
  std::lock_guard guard(mutex_);
  return !down_ && inner_.IsRegionLocked(handle, from, to);
}

bool FaultInjectingFileSystem::CreateDirectory(std::string_view name) {
  std::lock_guard guard(mutex_);
  return Admit(FsCall::CreateDirectory) && inner_.CreateDirectory(name);
}

bool FaultInjectingFileSystem::RemoveDirectory(std::string_view name) {
  std::lock_guard guard(mutex_);
  return Admit(FsCall::RemoveDirectory) && inner_.RemoveDirectory(name);
}

bool FaultInjectingFileSystem::FindFirst(std::string_view pattern, uint32_t attr, ThvFindFileRec& rec) {
  std::lock_guard guard(mutex_);
  return Admit(FsCall::Find) && inner_.FindFirst(pattern, attr, rec);
}

bool FaultInjectingFileSystem::FindNext(ThvFindFileRec& rec) {
  std::lock_guard guard(mutex_);
  return Admit(FsCall::Find) && inner_.FindNext(rec);
}

// Skips Admit, so a search begun before a loss can still be closed.
void FaultInjectingFileSystem::FindClose(ThvFindFileRec& rec) { inner_.FindClose(rec); }

bool FaultInjectingFileSystem::DeleteFile(std::string_view name) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::Delete)) return false;
  std::string key;
  if (Modelled()) Track(key = Key(name));
  if (!inner_.DeleteFile(name)) return false;
  // durableNames_ keeps the name, so a loss before the folder is synced brings the file back; open
  // handles keep their inode.
  if (Modelled()) names_.erase(key);
  return true;
}

bool FaultInjectingFileSystem::RenameFile(std::string_view oldName, std::string_view newName) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::Rename)) return false;
  std::string from, to;
  if (Modelled()) {
    Track(from = Key(oldName));
    Track(to = Key(newName));
  }
  if (!inner_.RenameFile(oldName, newName)) return false;
  if (Modelled()) {
    const auto it = names_.find(from);
    if (it != names_.end()) {
      // The number is copied and the old entry erased before the new one is set, so renaming a
      // file onto itself keeps its entry.
      const int32_t inode = it->second;
      names_.erase(it);
      names_[to] = inode;
    }
  }
  return true;
}

bool FaultInjectingFileSystem::SyncDirectory(std::string_view folderName) {
  std::lock_guard guard(mutex_);
  if (!Admit(FsCall::SyncDirectory)) return false;
  if (SyncsReachTheDisk && !inner_.SyncDirectory(folderName)) return false;
  if (!Modelled()) return true;
  const std::string folder = platform::NormalizePath(Key(folderName));
  // Settles just the tracked files directly in the folder: after a rename from a to b there, a is
  // dropped and b leads to the inode. Content is untouched, so a file whose name is synced but
  // whose writes are not can still lose those writes.
  for (const std::string& key : tracked_) {
    if (ParentKey(key) != folder) continue;
    const auto it = names_.find(key);
    if (it != names_.end())
      durableNames_[key] = it->second;
    else
      durableNames_.erase(key);
  }
  return true;
}

std::string FaultInjectingFileSystem::ExpandFileName(std::string_view name) { return inner_.ExpandFileName(name); }

} // namespace fstest
