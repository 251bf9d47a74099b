#include "storage/NvxLocks.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "foundation/NvxString.h"
#include "foundation/hvMemory.h"
#include "platform/LastError.h"

#include <map>
#include <mutex>
#include <set>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* Address);
extern "C" void __tsan_release(void* Address);
#endif

namespace {

// ThreadSanitizer does not see byte-range locks: sessions of one process that
// the header lock orders (a writer's changes to the shared page cache before
// it gives its table lock up, a reader's reads after it took one) would be
// reported as racing. Taking and giving back the header lock are told to it
// as the acquire and release of one address per lock file; other builds do
// nothing.
void* HeaderSyncOf([[maybe_unused]] const std::string& LockFileName) {
#if defined(__SANITIZE_THREAD__)
  static std::mutex& mutex = *new std::mutex;
  static auto& addresses = *new std::map<std::string, std::unique_ptr<char>>;
  const std::lock_guard guard(mutex);
  std::unique_ptr<char>& address = addresses[LockFileName];
  if (!address) address = std::make_unique<char>();
  return address.get();
#else
  return nullptr;
#endif
}

} // namespace

struct TNvxProcessWaitLine {
  std::mutex Mutex;
  uint64_t Next = 1;
  std::set<uint64_t> Tickets; // of the sessions that wait now
};

namespace {

TNvxProcessWaitLine& WaitLineOf(const std::string& LockFileName) {
  static std::mutex& mutex = *new std::mutex;
  static auto& lines = *new std::map<std::string, std::unique_ptr<TNvxProcessWaitLine>>;
  const std::lock_guard guard(mutex);
  std::unique_ptr<TNvxProcessWaitLine>& line = lines[LockFileName];
  if (!line) line = std::make_unique<TNvxProcessWaitLine>();
  return *line;
}

void TellHeaderLockTaken([[maybe_unused]] void* Sync) {
#if defined(__SANITIZE_THREAD__)
  if (Sync != nullptr) __tsan_acquire(Sync);
#endif
}

void TellHeaderLockGiven([[maybe_unused]] void* Sync) {
#if defined(__SANITIZE_THREAD__)
  if (Sync != nullptr) __tsan_release(Sync);
#endif
}

constexpr char16_t kReadAndWriteLocks[] = u"net file contains read and write locks";

// Transfers on the lock and change files: a failure is raised as minus the
// stream's code (2 read, 3 write), with the file's name.
void Check(const ThvFileSystemStream& stream, int64_t result) {
  if (result < 0) NvxRaiseEngineError(static_cast<int16_t>(result), NvxAnsiToWide(stream.GetFileName()));
}

void ReadFrom(ThvFileSystemStream& stream, int32_t count, void* bytes, int64_t position) {
  Check(stream, stream.Read(count, bytes, position, false));
}

void WriteTo(ThvFileSystemStream& stream, int32_t count, const void* bytes, int64_t position) {
  Check(stream, stream.Write(count, bytes, position, false));
}

int64_t SizeOf(ThvFileSystemStream& stream) {
  const int64_t size = stream.GetSize();
  Check(stream, size);
  return size;
}

std::string WithExtension(std::string_view baseName, std::string_view extension) {
  std::string dir, name, oldExtension;
  NvxSplitPathShort(baseName, dir, name, oldExtension);
  return dir + name + std::string(extension);
}

} // namespace

// ---------------------------------------------------------------------------
// Header and slot images

TNvxLockFileHeader TNvxLockFileHeader::Decode(const uint8_t (&Bytes)[kNvxLockHeaderSize]) {
  const ThvConstMemoryView view(Bytes, sizeof Bytes);
  TNvxLockFileHeader header;
  header.Magic = static_cast<uint32_t>(view.ReadInteger(0));
  header.Version = static_cast<int16_t>(view.ReadWord(4));
  header.ChangeCounter = view.ReadInt64(6);
  header.IndexCount = view.ReadWord(14);
  header.LockState = static_cast<int16_t>(view.ReadWord(16));
  header.WaitingCount = static_cast<int16_t>(view.ReadWord(18));
  header.UpgradeWaiting = static_cast<int16_t>(view.ReadWord(20));
  header.SlotCount = static_cast<int16_t>(view.ReadWord(22));
  header.SessionCount = static_cast<int16_t>(view.ReadWord(24));
  return header;
}

void TNvxLockFileHeader::Encode(uint8_t (&Bytes)[kNvxLockHeaderSize]) const {
  const ThvMemoryView view(Bytes, sizeof Bytes);
  view.WriteInteger(0, static_cast<int32_t>(Magic));
  view.WriteWord(4, static_cast<uint16_t>(Version));
  view.WriteInt64(6, ChangeCounter);
  view.WriteWord(14, IndexCount);
  view.WriteWord(16, static_cast<uint16_t>(LockState));
  view.WriteWord(18, static_cast<uint16_t>(WaitingCount));
  view.WriteWord(20, static_cast<uint16_t>(UpgradeWaiting));
  view.WriteWord(22, static_cast<uint16_t>(SlotCount));
  view.WriteWord(24, static_cast<uint16_t>(SessionCount));
}

TNvxLockSlot TNvxLockSlot::Decode(const uint8_t* Bytes, size_t Size) {
  const ThvConstMemoryView view(Bytes, Size);
  TNvxLockSlot slot;
  slot.Identity1 = static_cast<uint32_t>(view.ReadInteger(0));
  slot.Identity2 = static_cast<uint32_t>(view.ReadInteger(4));
  const int32_t nameLength = std::min<int32_t>(view.ReadByte(8), kNvxLockSessionNameMax);
  slot.SessionName.resize(static_cast<size_t>(nameLength));
  view.ReadBytes(9, nameLength, slot.SessionName.data());
  slot.LockHeld = view.ReadByte(49);
  slot.LockWanted = view.ReadByte(50);
  slot.LockedRecord = view.ReadInteger(51);
  if (Size > static_cast<size_t>(kNvxLockSlotLivenessOffset)) slot.Alive = view.ReadByte(kNvxLockSlotLivenessOffset);
  return slot;
}

void TNvxLockSlot::Encode(uint8_t (&Bytes)[kNvxLockSlotSize]) const {
  std::memset(Bytes, 0, sizeof Bytes);
  const ThvMemoryView view(Bytes, sizeof Bytes);
  view.WriteInteger(0, static_cast<int32_t>(Identity1));
  view.WriteInteger(4, static_cast<int32_t>(Identity2));
  view.WriteShortString(8, kNvxLockSessionNameMax, SessionName);
  view.WriteByte(49, LockHeld);
  view.WriteByte(50, LockWanted);
  view.WriteInteger(51, LockedRecord);
  view.WriteByte(kNvxLockSlotLivenessOffset, Alive);
}

// ---------------------------------------------------------------------------
// TNvxLockFile: setting up

// Holds the header lock for a scope.
class TNvxLockFile::HeaderGuard {
public:
  struct Adopt {};
  explicit HeaderGuard(TNvxLockFile& file) : file_(file) { file_.LockHeader(); }
  // Takes over a header lock that the caller has just taken.
  HeaderGuard(TNvxLockFile& file, Adopt) : file_(file) {}
  ~HeaderGuard() { file_.UnlockHeader(); }
  HeaderGuard(const HeaderGuard&) = delete;
  HeaderGuard& operator=(const HeaderGuard&) = delete;

private:
  TNvxLockFile& file_;
};

// Restores the own slot image and the held kind unless the change reached
// the file: an image that says more than the file would be written later.
class TNvxLockFile::SlotImageRollback {
public:
  explicit SlotImageRollback(TNvxLockFile& file) : file_(file), image_(file.ownImage_), held_(file.heldKind_) {}
  ~SlotImageRollback() {
    if (committed_) return;
    file_.ownImage_ = std::move(image_);
    file_.SetHeldKind(held_);
    // A wait that the file never saw takes no place in the process's line.
    if (file_.ownImage_.LockWanted == kNvxLockNone) file_.LeaveWaitLine();
  }
  SlotImageRollback(const SlotImageRollback&) = delete;
  SlotImageRollback& operator=(const SlotImageRollback&) = delete;
  void Commit() noexcept { committed_ = true; }

private:
  TNvxLockFile& file_;
  TNvxLockSlot image_;
  uint8_t held_;
  bool committed_ = false;
};

TNvxLockFile::TNvxLockFile(ThvFileSystem& FileSystem_, TNvxLockFileTiming Timing)
    : FileSystem(FileSystem_), timing_(std::move(Timing)), random_(std::random_device{}()) {}

TNvxLockFile::~TNvxLockFile() {
  try {
    Close();
  } catch (const std::exception&) {
    // Close has released what it could; a destructor reports nothing.
  }
}

void TNvxLockFile::SetIdentity(uint32_t Identity1, uint32_t Identity2) {
  identity1_ = Identity1;
  identity2_ = Identity2;
}

void TNvxLockFile::SetSessionName(std::string_view Name) {
  sessionName_.assign(Name.substr(0, kNvxLockSessionNameMax));
}

void TNvxLockFile::Raise(int16_t Code, const std::string& Name) const {
  NvxRaiseEngineError(Code, NvxAnsiToWide(Name));
}

bool TNvxLockFile::SleepRetry() {
  const TNvxLockRetryPolicy wait{.WaitMinMs = timing_.RetryBaseMs, .WaitSpreadMs = timing_.RetryBaseMs / 4,
                                 .Sleep = timing_.Sleep};
  wait.Wait(random_);
  return timing_.Aborted && timing_.Aborted();
}

// ---------------------------------------------------------------------------
// Files

void TNvxLockFile::CreateLockFile() {
  FileSystem.ForceDirectories(lockFileName_);
  const ThvFileHandle handle = FileSystem.CreateFile(lockFileName_);
  if (handle < 0) {
    // Another session may have created it a moment ago and hold it open.
    if (FileSystem.FileExists(lockFileName_)) return;
    Raise(NvxErr::ErrorWritingFile, lockFileName_);
  }
  uint8_t bytes[kNvxLockHeaderSize];
  TNvxLockFileHeader().Encode(bytes);
  const bool written = FileSystem.Write(handle, bytes, 0, kNvxLockHeaderSize) == kNvxLockHeaderSize;
  FileSystem.CloseFile(handle);
  if (!written) {
    FileSystem.DeleteFile(lockFileName_);
    Raise(NvxErr::ErrorWritingFile, lockFileName_);
  }
}

std::unique_ptr<ThvFileSystemStream> TNvxLockFile::OpenShared(const std::string& Name,
                                                              const std::function<void()>& CreateMissing) {
  auto stream = std::make_unique<ThvFileSystemStream>(FileSystem);
  // The only byte ranges locked in these files are the header lock, taken
  // before every transfer of the header, and the slots' liveness bytes, which
  // no transfer of another slot touches: a test for a foreign lock before
  // each transfer could never refuse one.
  stream->SetTransfersTestForeignLocks(false);
  for (int32_t attempt = 1;; ++attempt) {
    if (!FileSystem.FileExists(Name)) CreateMissing();
    if (stream->Open(Name, kNvxLockFileOpenMode) == kNvxStreamOk) return stream;
    if (attempt >= timing_.OpenRetries) Raise(NvxErr::CannotOpenFile, Name);
    SleepRetry();
  }
}

void TNvxLockFile::OpenLockStream() { lockStream_ = OpenShared(lockFileName_, [this] { CreateLockFile(); }); }

void TNvxLockFile::OpenChangeStream() {
  changeStream_ = OpenShared(changeFileName_, [this] {
    const ThvFileHandle handle = FileSystem.CreateFile(changeFileName_);
    if (handle >= 0) FileSystem.CloseFile(handle);
  });
  const int64_t size = SizeOf(*changeStream_);
  changeReadPosition_ = size - size % kNvxChangeEntrySize;
}

void TNvxLockFile::CloseStreams() noexcept {
  headerView_ = TNvxLockHeaderView();
  changeStream_.reset();
  lockStream_.reset();
  headerLockDepth_ = 0;
  ownSlot_ = -1;
  SetHeldKind(kNvxLockNone);
  ownImage_ = TNvxLockSlot();
  recordUnwritten_ = false;
  pendingMoves_.clear(); // the slot is gone with the stream
  unwrittenChanges_.clear();
}

void TNvxLockFile::Attach(std::string_view BaseName, bool IsRelationTable) {
  Close();
  lockFileName_ = WithExtension(BaseName, IsRelationTable ? ".rnt" : ".net");
  changeFileName_ = WithExtension(BaseName, IsRelationTable ? ".rmv" : ".mov");
  headerSync_ = HeaderSyncOf(lockFileName_);
  waitLine_ = &WaitLineOf(lockFileName_);
  OpenLockStream();
  try {
    // The header is read only once the file is known to hold one.
    AcquireHeaderRegion();
    headerLockDepth_ = 1;
    HeaderGuard guard(*this, HeaderGuard::Adopt{});
    StartAnewIfLeftover();
    ReadHeader();
    ScanSessions();
    TakeSlot();
  } catch (...) {
    CloseStreams();
    throw;
  }
  // The file holds a header now, and keeps it while this session lives.
  headerView_ = TNvxLockHeaderView(FileSystem, lockStream_->GetHandle());
  try {
    OpenChangeStream();
  } catch (...) {
    Close();
    throw;
  }
}

void TNvxLockFile::StartAnewIfLeftover() {
  // A header that never reached the disk whole (a file cut short, zeros, old
  // bytes after a power loss) belongs to no live session: the file holds
  // nothing that must survive and starts anew. A file with our magic is
  // judged by ReadHeader; one that live sessions use is never touched.
  const int64_t size = SizeOf(*lockStream_);
  if (size >= kNvxLockHeaderSize) {
    uint8_t bytes[kNvxLockHeaderSize];
    ReadFrom(*lockStream_, kNvxLockHeaderSize, bytes, 0);
    if (TNvxLockFileHeader::Decode(bytes).Magic == kNvxLockFileMagic) return;
  }
  if (size > 0) {
    FileSystem.SetLastError(platform::ERROR_SUCCESS);
    const bool live = lockStream_->IsRegionLocked(kNvxLockHeaderLockLength,
                                                  SlotOffset(kNvxLockMaxSlots) - kNvxLockHeaderLockLength);
    if (live || FileSystem.GetLastError() != platform::ERROR_SUCCESS) return;
    Check(*lockStream_, lockStream_->SetSize(0));
  }
  header_ = TNvxLockFileHeader();
  WriteHeader();
}

int32_t TNvxLockFile::SlotsInFile() {
  const int64_t size = SizeOf(*lockStream_);
  if (size < kNvxLockHeaderSize) return 0;
  return static_cast<int32_t>(std::min<int64_t>((size - kNvxLockHeaderSize) / kNvxLockSlotSize, kNvxLockMaxSlots));
}

int32_t TNvxLockFile::FindFreeSlot() {
  for (int32_t i = 0; i < header_.SlotCount; ++i)
    if (!ReadSlot(i).InUse() && !IsSlotHeldElsewhere(i)) return i;
  if (header_.SlotCount >= kNvxLockMaxSlots) Raise(NvxErr::ErrorWritingFile, lockFileName_);
  return header_.SlotCount;
}

void TNvxLockFile::TakeSlot() {
  const int32_t index = FindFreeSlot();
  if (!lockStream_->LockRegion(true, SlotOffset(index) + kNvxLockSlotLivenessOffset, 1))
    Raise(NvxErr::ErrorWritingFile, lockFileName_);
  TNvxLockSlot image;
  image.Identity1 = identity1_;
  image.Identity2 = identity2_;
  if (image.Identity1 == 0 && image.Identity2 == 0) image.Identity2 = 1;
  image.SessionName = sessionName_;
  image.Alive = kNvxLockSlotAlive;
  uint8_t bytes[kNvxLockSlotSize];
  image.Encode(bytes);
  WriteTo(*lockStream_, kNvxLockSlotSize, bytes, SlotOffset(index));
  ownSlot_ = index;
  ownImage_ = image;
  if (index >= header_.SlotCount) header_.SlotCount = static_cast<int16_t>(index + 1);
  ++header_.SessionCount;
  WriteHeader();
  SetHeldKind(kNvxLockNone);
  // Whatever the table read before it attached may be older than the
  // counter: it has seen no change yet, so its first look reads it again.
  lastSeenCounter_ = header_.ChangeCounter - 1;
}

void TNvxLockFile::Close() {
  LeaveWaitLine();
  if (!lockStream_) {
    CloseStreams();
    return;
  }
  bool last = false;
  std::exception_ptr failure;
  try {
    WriteChanges();
  } catch (const ENvxEngine&) {
    failure = std::current_exception(); // the slot is given up all the same
  }
  try {
    if (ownSlot_ >= 0) {
      HeaderGuard guard(*this);
      const int32_t index = ownSlot_;
      lockStream_->UnlockRegion(true, SlotOffset(index) + kNvxLockSlotLivenessOffset, 1);
      ownSlot_ = -1;
      SetHeldKind(kNvxLockNone);
      ClearSlot(index);
      if (header_.SessionCount > 0) --header_.SessionCount;
      WriteHeader();
      ScanSessions();
      last = header_.SessionCount < 1;
      if (last) {
        // Still under the header lock: no session attaches meanwhile.
        changeStream_.reset();
        FileSystem.DeleteFile(changeFileName_);
      }
    }
  } catch (...) {
    failure = std::current_exception();
    last = false;
  }
  CloseStreams();
  // Refused while another session holds the file open: it then lives on.
  if (last) FileSystem.DeleteFile(lockFileName_);
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// The header lock

void TNvxLockFile::AcquireHeaderRegion() {
  for (int32_t attempt = 1;; ++attempt) {
    FileSystem.SetLastError(platform::ERROR_SUCCESS);
    if (lockStream_ && lockStream_->LockRegion(true, kNvxLockHeaderLockOffset, kNvxLockHeaderLockLength)) {
      TellHeaderLockTaken(headerSync_);
      return;
    }
    if (!lockStream_ || FileSystem.GetLastError() != platform::ERROR_LOCK_VIOLATION)
      Raise(NvxErr::ErrorReadingFile, lockFileName_);
    if (attempt >= timing_.HeaderLockRetries) Raise(NvxErr::TableLockedByOtherSession, lockFileName_);
    if (SleepRetry()) Raise(NvxErr::OperationAborted, lockFileName_);
  }
}

void TNvxLockFile::LockHeader() {
  if (headerLockDepth_ > 0) {
    ++headerLockDepth_;
    return;
  }
  AcquireHeaderRegion();
  headerLockDepth_ = 1;
  try {
    ReadHeaderAndOwnSlot();
    ApplyPendingMoves();
  } catch (...) {
    UnlockHeader();
    throw;
  }
}

void TNvxLockFile::UnlockHeader() noexcept {
  if (headerLockDepth_ <= 0) return;
  if (--headerLockDepth_ == 0 && lockStream_) {
    TellHeaderLockGiven(headerSync_);
    lockStream_->UnlockRegion(true, kNvxLockHeaderLockOffset, kNvxLockHeaderLockLength);
  }
}

void TNvxLockFile::ReadHeader() {
  uint8_t bytes[kNvxLockHeaderSize];
  ReadFrom(*lockStream_, kNvxLockHeaderSize, bytes, 0);
  TakeHeader(bytes);
}

void TNvxLockFile::TakeHeader(const uint8_t (&Bytes)[kNvxLockHeaderSize]) {
  const TNvxLockFileHeader header = TNvxLockFileHeader::Decode(Bytes);
  if (header.Magic != kNvxLockFileMagic || header.Version != kNvxLockFileVersion)
    Raise(NvxErr::InvalidLockFile, lockFileName_);
  header_ = header;
}

void TNvxLockFile::ReadHeaderAndOwnSlot() {
  // Other sessions change only the record number of the own slot
  // (MoveRecordLocks). A slot that the file no longer holds whole keeps its
  // image: the next scan writes it again. A slot near the header comes with
  // it in one read.
  constexpr int32_t kNearSlots = 16;
  if (ownSlot_ >= 0 && ownSlot_ < kNearSlots) {
    uint8_t bytes[kNvxLockHeaderSize + kNvxLockSlotSize * kNearSlots];
    const auto count = static_cast<int32_t>(SlotOffset(ownSlot_) + kNvxLockSlotDataSize);
    if (lockStream_->Read(count, bytes, 0, false) == kNvxStreamOk) {
      uint8_t header[kNvxLockHeaderSize];
      std::memcpy(header, bytes, sizeof header);
      TakeHeader(header);
      TakeOwnRecordLock(bytes + SlotOffset(ownSlot_));
      return;
    }
  }
  ReadHeader();
  if (ownSlot_ < 0) return;
  uint8_t bytes[kNvxLockSlotDataSize];
  if (lockStream_->Read(kNvxLockSlotDataSize, bytes, SlotOffset(ownSlot_), false) == kNvxStreamOk)
    TakeOwnRecordLock(bytes);
}

void TNvxLockFile::TakeOwnRecordLock(const uint8_t* SlotBytes) {
  if (!recordUnwritten_)
    ownImage_.LockedRecord = TNvxLockSlot::Decode(SlotBytes, kNvxLockSlotDataSize).LockedRecord;
}

void TNvxLockFile::WriteHeader() {
  uint8_t bytes[kNvxLockHeaderSize];
  header_.Encode(bytes);
  WriteTo(*lockStream_, kNvxLockHeaderSize, bytes, 0);
}

// ---------------------------------------------------------------------------
// Slots

int64_t TNvxLockFile::SlotOffset(int32_t Index) noexcept {
  return kNvxLockHeaderSize + static_cast<int64_t>(kNvxLockSlotSize) * Index;
}

TNvxLockSlot TNvxLockFile::ReadSlot(int32_t Index) {
  uint8_t bytes[kNvxLockSlotDataSize];
  ReadFrom(*lockStream_, kNvxLockSlotDataSize, bytes, SlotOffset(Index));
  return TNvxLockSlot::Decode(bytes, sizeof bytes);
}

void TNvxLockFile::WriteSlotData(int32_t Index, const TNvxLockSlot& Slot) {
  uint8_t bytes[kNvxLockSlotSize];
  Slot.Encode(bytes);
  WriteTo(*lockStream_, kNvxLockSlotDataSize, bytes, SlotOffset(Index));
}

void TNvxLockFile::WriteOwnSlot() {
  WriteSlotData(ownSlot_, ownImage_);
  recordUnwritten_ = false;
}

void TNvxLockFile::ClearSlot(int32_t Index) {
  const uint8_t zeros[kNvxLockSlotDataSize] = {};
  WriteTo(*lockStream_, kNvxLockSlotDataSize, zeros, SlotOffset(Index));
}

bool TNvxLockFile::IsSlotHeldElsewhere(int32_t Index) {
  // A failed test must not pass for a dead session: that would clear a live slot.
  FileSystem.SetLastError(platform::ERROR_SUCCESS);
  if (lockStream_->IsRegionLocked(SlotOffset(Index) + kNvxLockSlotLivenessOffset, 1)) return true;
  if (FileSystem.GetLastError() != platform::ERROR_SUCCESS) Raise(NvxErr::ErrorReadingFile, lockFileName_);
  return false;
}

// ---------------------------------------------------------------------------
// Sessions

bool TNvxLockFile::ScanSessions() {
  HeaderGuard guard(*this);
  // The slots are those the file holds whole. The header's count says the
  // same unless the file ends inside a slot (then the file is cut after the
  // last whole one) or the count itself is damaged.
  const int32_t inFile = SlotsInFile();
  int32_t slotCount = inFile;
  if (header_.SlotCount > inFile) Check(*lockStream_, lockStream_->SetSize(SlotOffset(slotCount)));
  if (ownSlot_ >= slotCount) {
    // The own slot was cut away beneath a live session: write it again.
    slotCount = ownSlot_ + 1;
    uint8_t bytes[kNvxLockSlotSize];
    ownImage_.Encode(bytes);
    WriteTo(*lockStream_, kNvxLockSlotSize, bytes, SlotOffset(ownSlot_));
  }

  int32_t state = 0, waiting = 0, upgrade = 0, sessions = 0;
  bool dead = false, deadWriter = false;
  for (int32_t i = 0; i < slotCount; ++i) {
    const bool own = i == ownSlot_;
    const TNvxLockSlot slot = own ? ownImage_ : ReadSlot(i);
    if (!slot.InUse()) continue;
    if (!own && !IsSlotHeldElsewhere(i)) {
      ClearSlot(i);
      dead = true;
      deadWriter = deadWriter || slot.LockHeld == kNvxLockWrite;
      continue;
    }
    ++sessions;
    if (slot.LockWanted != kNvxLockNone) ++waiting;
    if (slot.LockHeld == kNvxLockRead) {
      if (state < 0) NvxRaiseEngineError(NvxErr::UnknownNetworkError, kReadAndWriteLocks);
      ++state;
      if (slot.LockWanted == kNvxLockWrite) ++upgrade;
    } else if (slot.LockHeld == kNvxLockWrite) {
      if (state != 0) NvxRaiseEngineError(NvxErr::UnknownNetworkError, kReadAndWriteLocks);
      state = -1;
    }
  }

  // A writer that died may have written its changes to the files without
  // giving up its lock: the counter advances as if it had, so that every
  // other session reads the table again instead of writing over them.
  if (deadWriter) ++header_.ChangeCounter;
  if (deadWriter || header_.LockState != state || header_.WaitingCount != waiting ||
      header_.UpgradeWaiting != upgrade || header_.SessionCount != sessions || header_.SlotCount != slotCount) {
    header_.LockState = static_cast<int16_t>(state);
    header_.WaitingCount = static_cast<int16_t>(waiting);
    header_.UpgradeWaiting = static_cast<int16_t>(upgrade);
    header_.SessionCount = static_cast<int16_t>(sessions);
    header_.SlotCount = static_cast<int16_t>(slotCount);
    WriteHeader();
  }
  if (dead) RunDeadSessionCallback();
  return dead;
}

void TNvxLockFile::RunDeadSessionCallback() {
  // The table's recovery takes locks of this file again; it does not start
  // a second recovery from a scan inside it.
  if (!deadSessionCallback_ || inDeadSessionCallback_) return;
  inDeadSessionCallback_ = true;
  try {
    deadSessionCallback_();
  } catch (...) {
    inDeadSessionCallback_ = false;
    throw;
  }
  inDeadSessionCallback_ = false;
}

void TNvxLockFile::GetLockInfo(TNvxLockInfoRec& Info) {
  std::memset(&Info, 0, sizeof Info);
  HeaderGuard guard(*this);
  Info.SlotCount = header_.SlotCount;
  Info.SessionCount = header_.SessionCount;
  Info.LockState = header_.LockState;
  Info.WaitingCount = header_.WaitingCount;
  Info.UpgradeWaiting = header_.UpgradeWaiting;
  Info.ChangeCounterLow = static_cast<int32_t>(static_cast<uint32_t>(header_.ChangeCounter));
  const int32_t count = std::min({static_cast<int32_t>(header_.SlotCount), SlotsInFile(), kNvxLockInfoMaxEntries});
  for (int32_t i = 0; i < count; ++i) {
    const TNvxLockSlot slot = i == ownSlot_ ? ownImage_ : ReadSlot(i);
    TNvxLockInfoEntry& entry = Info.Entries[i];
    ThvMemory::WriteShortString(entry.SessionName, 0, kNvxLockSessionNameMax, slot.SessionName);
    entry.Identity1 = slot.Identity1;
    entry.InUse = slot.InUse() ? 1 : 0;
    entry.TableLock = slot.LockHeld == kNvxLockRead ? 1 : slot.LockHeld == kNvxLockWrite ? -1 : 0;
    entry.LockedRecord = slot.LockedRecord;
  }
}

// ---------------------------------------------------------------------------
// Table locks

bool TNvxLockFile::TryGrant(uint8_t Held, uint8_t Wanted) {
  // Fair turns: a session that does not wait itself queues behind those that
  // do (the header counts them, this session's own mark included).
  const int32_t ownWait = ownImage_.LockWanted != kNvxLockNone ? 1 : 0;
  if (ownWait == 0 && header_.WaitingCount > 0) return false;
  // Among the waiters of this process, the one that waits longest goes first.
  if (ownWait != 0 && !WaitsLongestInProcess()) return false;
  if (Wanted == kNvxLockRead) {
    if (header_.LockState < 0) return false;
    ++header_.LockState;
  } else if (Wanted == kNvxLockWrite && Held == kNvxLockNone) {
    if (header_.LockState != 0) return false;
    header_.LockState = -1;
  } else if (Wanted == kNvxLockWrite && Held == kNvxLockRead) {
    if (header_.LockState != 1) return false; // only when this session is the only reader
    header_.LockState = -1;
  } else {
    return false;
  }
  ownImage_.LockHeld = Wanted;
  return true;
}

void TNvxLockFile::MarkWaiting(uint8_t Held, uint8_t Wanted) {
  ownImage_.LockWanted = Wanted;
  waitingUpgrade_ = Held == kNvxLockRead && Wanted == kNvxLockWrite;
  ++header_.WaitingCount;
  if (waitingUpgrade_) ++header_.UpgradeWaiting;
  if (waitLine_ != nullptr && waitTicket_ == 0) {
    const std::lock_guard guard(waitLine_->Mutex);
    waitTicket_ = waitLine_->Next++;
    waitLine_->Tickets.insert(waitTicket_);
  }
}

void TNvxLockFile::UnmarkWaiting() {
  LeaveWaitLine();
  if (ownImage_.LockWanted == kNvxLockNone) return;
  ownImage_.LockWanted = kNvxLockNone;
  if (header_.WaitingCount > 0) --header_.WaitingCount;
  if (waitingUpgrade_ && header_.UpgradeWaiting > 0) --header_.UpgradeWaiting;
  waitingUpgrade_ = false;
}

void TNvxLockFile::LeaveWaitLine() noexcept {
  if (waitLine_ == nullptr || waitTicket_ == 0) return;
  const std::lock_guard guard(waitLine_->Mutex);
  waitLine_->Tickets.erase(waitTicket_);
  waitTicket_ = 0;
}

bool TNvxLockFile::WaitsLongestInProcess() {
  if (waitLine_ == nullptr || waitTicket_ == 0 || waitingUpgrade_) return true;
  const std::lock_guard guard(waitLine_->Mutex);
  return waitLine_->Tickets.empty() || *waitLine_->Tickets.begin() == waitTicket_;
}

void TNvxLockFile::BeginWaiting(uint8_t Held, uint8_t Wanted) {
  if (ownImage_.LockWanted != kNvxLockNone) return;
  HeaderGuard guard(*this);
  SlotImageRollback rollback(*this);
  MarkWaiting(Held, Wanted);
  WriteOwnSlot();
  WriteHeader();
  rollback.Commit();
}

void TNvxLockFile::EndWaiting() {
  if (ownImage_.LockWanted == kNvxLockNone) return;
  HeaderGuard guard(*this);
  // The mark goes from the image even when the file cannot be written: the
  // next scan recounts the header from the slots.
  UnmarkWaiting();
  WriteOwnSlot();
  WriteHeader();
}

bool TNvxLockFile::OthersWaiting() {
  HeaderGuard guard(*this);
  const int32_t ownWait = ownImage_.LockWanted != kNvxLockNone ? 1 : 0;
  return header_.WaitingCount > ownWait;
}

std::optional<bool> TNvxLockFile::OthersMayWait() const noexcept {
  if (!headerView_.Mapped()) return std::nullopt;
  const int32_t ownWait = ownImage_.LockWanted != kNvxLockNone ? 1 : 0;
  return headerView_.WaitingCount() > ownWait;
}

bool TNvxLockFile::RequestTableLock(uint8_t Held, uint8_t Wanted, bool NoWait) {
  HeaderGuard guard(*this);
  SlotImageRollback rollback(*this);
  bool granted = TryGrant(Held, Wanted);
  if (granted) {
    if (ownImage_.LockWanted != kNvxLockNone) UnmarkWaiting();
    WriteOwnSlot();
    WriteHeader();
  } else if (!NoWait) {
    const bool ownMark = ownImage_.LockWanted == kNvxLockNone;
    if (ownMark) MarkWaiting(Held, Wanted);
    WriteOwnSlot();
    WriteHeader();
    // Should LockHeader fail here, the slot cannot be written now; the image
    // goes back to what it was, so that its next write no longer says that
    // this session waits.
    bool aborted = false;
    const uint32_t step = std::max<uint32_t>(timing_.RetryBaseMs, 1);
    for (uint32_t waited = 0; waited < timing_.TableLockWaitMs && !granted; waited += step) {
      UnlockHeader();
      aborted = SleepRetry();
      LockHeader();
      if (aborted) break;
      granted = TryGrant(Held, Wanted);
    }
    if (!granted && !aborted && ScanSessions()) granted = TryGrant(Held, Wanted);
    if (ownMark || granted) UnmarkWaiting();
    WriteOwnSlot();
    WriteHeader();
    if (aborted) Raise(NvxErr::OperationAborted, lockFileName_);
  }
  if (granted) SetHeldKind(Wanted);
  rollback.Commit();
  return granted;
}

void TNvxLockFile::ReleaseTableLock(uint8_t Held, uint8_t New) {
  HeaderGuard guard(*this);
  // The entries reach the file before the counter tells the others to read
  // them; entries that cannot be written do not keep the lock.
  std::exception_ptr changesFailed;
  try {
    WriteChanges();
  } catch (const ENvxEngine&) {
    changesFailed = std::current_exception();
  }
  SlotImageRollback rollback(*this);
  const int64_t lastSeen = lastSeenCounter_;
  if (Held == kNvxLockRead) {
    ownImage_.LockHeld = kNvxLockNone;
    if (header_.LockState > 0) --header_.LockState;
  } else if (Held == kNvxLockWrite) {
    ownImage_.LockHeld = kNvxLockNone;
    header_.LockState = 0;
    ++header_.ChangeCounter;
    lastSeenCounter_ = header_.ChangeCounter;
  }
  SetHeldKind(kNvxLockNone);
  if (New == kNvxLockRead && header_.LockState >= 0) {
    ownImage_.LockHeld = kNvxLockRead;
    ++header_.LockState;
  }
  try {
    WriteOwnSlot();
    WriteHeader();
  } catch (...) {
    lastSeenCounter_ = lastSeen;
    throw;
  }
  SetHeldKind(New);
  rollback.Commit();
  if (changesFailed) std::rethrow_exception(changesFailed);
}

void TNvxLockFile::ReleaseTableLockLocked(uint8_t Held, uint8_t New) {
  HeaderGuard guard(*this);
  ReleaseTableLock(Held, New);
}

bool TNvxLockFile::TryExclusive() {
  LockHeader();
  bool alone = false;
  try {
    ScanSessions();
    alone = header_.SessionCount == 1;
  } catch (const ENvxEngine&) {
    alone = false;
  }
  if (!alone) UnlockHeader();
  return alone;
}

// ---------------------------------------------------------------------------
// Record locks

bool TNvxLockFile::OtherSlotHolds(int32_t RecordNo) {
  // A writer reads every other slot and keeps what they name: until its
  // write lock goes, no other session names a new record.
  const bool writer = heldKind_ == kNvxLockWrite;
  if (writer) othersRecords_.clear();
  bool held = false;
  for (int32_t i = 0; i < header_.SlotCount; ++i) {
    if (i == ownSlot_) continue;
    const TNvxLockSlot slot = ReadSlot(i);
    if (!slot.InUse() || slot.LockedRecord == 0) continue;
    held = held || slot.LockedRecord == RecordNo;
    if (!writer && held) return true;
    if (writer) othersRecords_.push_back(slot.LockedRecord);
  }
  othersRecordsKnown_ = writer;
  return held;
}

bool TNvxLockFile::OthersNamedAtFirstLock(int32_t RecordNo) const noexcept {
  return std::find(othersRecords_.begin(), othersRecords_.end(), RecordNo) != othersRecords_.end();
}

void TNvxLockFile::KeepRecordUnwritten() noexcept { recordUnwritten_ = true; }

bool TNvxLockFile::KnowsOthersRecords() const noexcept {
  return heldKind_ == kNvxLockWrite && othersRecordsKnown_ && headerLockDepth_ == 0 && pendingMoves_.empty();
}

bool TNvxLockFile::OthersWrite() const noexcept { return header_.LockState < 0 && heldKind_ != kNvxLockWrite; }

bool TNvxLockFile::LockRecordInImage(int32_t RecordNo) noexcept {
  if (!KnowsOthersRecords() || ownSlot_ < 0 || OthersNamedAtFirstLock(RecordNo)) return false;
  if (ownImage_.LockedRecord != RecordNo) {
    ownImage_.LockedRecord = RecordNo;
    KeepRecordUnwritten();
  }
  return true;
}

TNvxRecordLockAnswer TNvxLockFile::TryLockRecord(int32_t RecordNo) {
  if (RecordNo < 1 || LockRecordInImage(RecordNo)) return TNvxRecordLockAnswer::Granted;
  HeaderGuard guard(*this);
  if (OthersWrite()) return TNvxRecordLockAnswer::TableWritten;
  bool free = !OtherSlotHolds(RecordNo);
  if (!free) {
    // No record named as locked while this session waits for another's.
    if (recordUnwritten_) WriteOwnSlot();
    UnlockHeader();
    SleepRetry();
    LockHeader();
    if (OthersWrite()) return TNvxRecordLockAnswer::TableWritten;
    free = !OtherSlotHolds(RecordNo) || (ScanSessions() && !OtherSlotHolds(RecordNo));
  }
  if (!free) return TNvxRecordLockAnswer::HeldByOther;
  SlotImageRollback rollback(*this);
  ownImage_.LockedRecord = RecordNo;
  WriteOwnSlot();
  rollback.Commit();
  return TNvxRecordLockAnswer::Granted;
}

TNvxRecordLockAnswer TNvxLockFile::AskRecord(int32_t RecordNo) {
  if (RecordNo < 1 || RecordNo == ownImage_.LockedRecord) return TNvxRecordLockAnswer::Granted;
  // A writer knows what the others named at its first record lock.
  if (KnowsOthersRecords())
    return OthersNamedAtFirstLock(RecordNo) ? TNvxRecordLockAnswer::HeldByOther : TNvxRecordLockAnswer::Granted;
  HeaderGuard guard(*this);
  if (OthersWrite()) return TNvxRecordLockAnswer::TableWritten;
  const bool free = !OtherSlotHolds(RecordNo) || (ScanSessions() && !OtherSlotHolds(RecordNo));
  return free ? TNvxRecordLockAnswer::Granted : TNvxRecordLockAnswer::HeldByOther;
}

void TNvxLockFile::UnlockRecord() {
  HeaderGuard guard(*this);
  SlotImageRollback rollback(*this);
  ownImage_.LockedRecord = 0;
  WriteOwnSlot();
  rollback.Commit();
}

void TNvxLockFile::UnlockRecordLater() noexcept {
  if (ownImage_.LockedRecord == 0) return;
  ownImage_.LockedRecord = 0;
  KeepRecordUnwritten();
}

void TNvxLockFile::WriteRecordUnlock() {
  WriteChanges();
  if (!recordUnwritten_ && pendingMoves_.empty()) return;
  HeaderGuard guard(*this);
  WriteOwnSlot();
}

bool TNvxLockFile::MoveNamesNoOtherSlot(int32_t From, int32_t To) noexcept {
  if (!othersRecordsKnown_) return false;
  bool named = false;
  for (int32_t& record : othersRecords_) {
    if (record != From) continue;
    record = To;
    named = true;
  }
  return !named;
}

void TNvxLockFile::MoveRecordLocks(int32_t From, int32_t To) {
  // While this session writes, no other session takes a record, and the
  // slot is not written before the pending moves are (LockHeader applies
  // them).
  if (heldKind_ == kNvxLockWrite && headerLockDepth_ == 0 && ownSlot_ >= 0 && To >= 1 &&
      ownImage_.LockedRecord != From) {
    if (MoveNamesNoOtherSlot(From, To)) return;
    pendingMoves_.push_back({From, To});
    return;
  }
  HeaderGuard guard(*this);
  if (heldKind_ == kNvxLockWrite) (void)MoveNamesNoOtherSlot(From, To);
  MoveRecordLocksNow(From, To);
}

void TNvxLockFile::ApplyPendingMoves() {
  size_t applied = 0;
  try {
    for (; applied < pendingMoves_.size(); ++applied)
      MoveRecordLocksNow(pendingMoves_[applied].From, pendingMoves_[applied].To);
  } catch (...) {
    pendingMoves_.erase(pendingMoves_.begin(), pendingMoves_.begin() + static_cast<std::ptrdiff_t>(applied));
    throw;
  }
  pendingMoves_.clear();
}

void TNvxLockFile::MoveRecordLocksNow(int32_t From, int32_t To) {
  for (int32_t i = 0; i < header_.SlotCount; ++i) {
    if (i == ownSlot_) {
      if (ownImage_.LockedRecord != From) continue;
      SlotImageRollback rollback(*this);
      ownImage_.LockedRecord = To;
      WriteOwnSlot();
      rollback.Commit();
      continue;
    }
    TNvxLockSlot slot = ReadSlot(i);
    if (!slot.InUse() || slot.LockedRecord != From) continue;
    slot.LockedRecord = To;
    WriteSlotData(i, slot);
  }
}

// ---------------------------------------------------------------------------
// Changes

bool TNvxLockFile::HasChanged() {
  // Writers need the table lock, and the counter advances only when one gives
  // it up: while this session has held its lock since a look that found no
  // change, no other session can have written, and the header is not read.
  if (unchangedWhileHeld_ && heldKind_ != kNvxLockNone) return false;
  HeaderGuard guard(*this);
  const bool changed = header_.ChangeCounter > lastSeenCounter_;
  unchangedWhileHeld_ = !changed && heldKind_ != kNvxLockNone;
  return changed;
}

void TNvxLockFile::SetIndexCount(uint16_t Count) {
  HeaderGuard guard(*this);
  header_.IndexCount = Count;
  WriteHeader();
}

void TNvxLockFile::AppendChange(int32_t Moved, int32_t Deleted) {
  // 64 KB: a deletion of 8192 records at a time.
  constexpr size_t kUnwrittenChangesLimit = size_t{8192} * kNvxChangeEntrySize;
  if (!changeStream_) Raise(NvxErr::CannotOpenFile, changeFileName_);
  uint8_t entry[kNvxChangeEntrySize];
  ThvMemory::WriteInteger(entry, 0, Deleted);
  ThvMemory::WriteInteger(entry, 4, Moved);
  unwrittenChanges_.insert(unwrittenChanges_.end(), entry, entry + kNvxChangeEntrySize);
  if (heldKind_ != kNvxLockWrite || unwrittenChanges_.size() >= kUnwrittenChangesLimit) WriteChanges();
}

void TNvxLockFile::WriteChanges() {
  if (unwrittenChanges_.empty() || !changeStream_) return;
  std::vector<uint8_t> entries;
  entries.swap(unwrittenChanges_); // a failed write drops them
  const int64_t size = changeFileEnd_ >= 0 ? changeFileEnd_ : SizeOf(*changeStream_);
  changeFileEnd_ = -1; // a failed write leaves the end unknown
  // One write for all entries, at a whole entry's place: a partial entry
  // that a crash left at the end is overwritten, never read.
  const int64_t position = size - size % kNvxChangeEntrySize;
  WriteTo(*changeStream_, static_cast<int32_t>(entries.size()), entries.data(), position);
  changeReadPosition_ = position + static_cast<int64_t>(entries.size());
  if (heldKind_ == kNvxLockWrite) changeFileEnd_ = changeReadPosition_;
}

bool TNvxLockFile::ReadChange(int32_t& Moved, int32_t& Deleted) {
  if (!changeStream_) Raise(NvxErr::CannotOpenFile, changeFileName_);
  const int64_t size = SizeOf(*changeStream_);
  if (changeReadPosition_ + kNvxChangeEntrySize > size) return false;
  uint8_t entry[kNvxChangeEntrySize];
  ReadFrom(*changeStream_, kNvxChangeEntrySize, entry, changeReadPosition_);
  Deleted = ThvMemory::ReadInteger(entry, 0);
  Moved = ThvMemory::ReadInteger(entry, 4);
  changeReadPosition_ += kNvxChangeEntrySize;
  return true;
}
