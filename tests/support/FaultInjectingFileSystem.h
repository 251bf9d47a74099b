#pragma once
// A file system for tests that passes every operation to a real one and can
// make it fail the way disks and machines fail:
// - any call, chosen by kind and count, fails with a given error; a failing
//   write may first store whole 512-byte sectors (a torn write);
// - a full disk: files may grow by a byte budget in all; the write that would
//   pass it fails with ERROR_DISK_FULL and stores nothing;
// - a power loss: everything written to a file since its last FlushFileBuffers
//   is lost, and so are creates, renames and deletes that no SyncDirectory of
//   their folder followed. From the loss on every call fails, until Restart
//   brings the power back with the files as the loss left them;
// - a process that dies: its handles go, the files stay as written.
//
// The power-loss model needs an operating-system file system inside
// (ThvOSFileSystem); it keeps, for every file it has seen, the bytes that are
// on the device and the writes still in memory, and the names that are durable
// in their folders. It sees only what passes through it: a file it has not
// seen yet counts as durable as it stands when it is first named. Folders
// themselves (CreateDirectory, RemoveDirectory) are not modelled.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/hvFileSystem.h"
#include "platform/LastError.h"

namespace fstest {

// The kinds of calls that faults are set on and that are counted.
enum class FsCall : uint8_t {
  Create,
  Open,
  Read,
  Write,
  GetSize,
  SetSize,
  Flush,
  SyncDirectory,
  Lock,
  Unlock,
  Delete,
  Rename,
  CreateDirectory,
  RemoveDirectory,
  Find,
};
inline constexpr size_t kFsCallKinds = static_cast<size_t>(FsCall::Find) + 1;

class FaultInjectingFileSystem : public ThvFileSystem {
public:
  // A transfer that moves `transferred` bytes and then reports `error`.
  struct TransferFault {
    int32_t transferred = 0;
    uint32_t error = 0;
  };

  // Calls of one kind that fail: After calls pass first, then Times calls fail
  // (-1: every later one) with Error. A failing Write stores its first bytes up
  // to the TornSectors-th 512-byte boundary of the file first (0: none). A
  // failing Lock with ERROR_LOCK_VIOLATION answers 0 (held elsewhere), other
  // failing calls answer as the operation does on failure (-1, false, an
  // exception from GetFileSize and SetFileSize).
  struct Fault {
    FsCall Call = FsCall::Write;
    int32_t After = 0;
    int32_t Times = 1;
    uint32_t Error = platform::ERROR_IO_DEVICE;
    int32_t TornSectors = 0;
  };

  explicit FaultInjectingFileSystem(ThvFileSystem& inner);
  ~FaultInjectingFileSystem() override;

  // ---- simple switches

  // The next `count` LockRegion calls answer 0 (held elsewhere); -1: every call.
  int32_t LockRefusals = 0;
  int32_t LockCalls = 0;
  std::optional<TransferFault> ReadFault;  // applies to every Read while set
  std::optional<TransferFault> WriteFault; // applies to every Write while set
  bool SetFileSizeRaises = false;
  bool FlushFails = false; // FlushFileBuffers reports a failure
  int32_t FlushCalls = 0;

  // ---- faults by kind and count

  void Inject(const Fault& fault);
  void ClearFaults();
  // The calls of a kind made so far (failed ones included).
  int64_t Calls(FsCall call) const;

  // ---- a full disk

  // From now on files may grow by Bytes in all (cutting a file gives its bytes
  // back); -1 lifts the limit.
  void SetSpaceLeft(int64_t bytes);

  // ---- power loss

  // The calls that change files (Create, Write, SetSize, Flush, SyncDirectory,
  // Delete, Rename, CreateDirectory, RemoveDirectory) made so far; a power
  // loss counts them from Restart on.
  int64_t Changes() const;
  // The power fails at the start of change number Change: that call does not
  // happen, except that a Write first stores TornSectors sectors as unsynced
  // data (which UnsyncedSurvival may keep).
  void PowerLossAt(int64_t change, int32_t tornSectors = 0);
  // The power fails now.
  void PowerLoss();
  // The process dies now (as by SIGKILL): its handles and locks go, calls fail
  // until Restart, and the files keep every write and name as the system
  // holds them (the model counts them durable).
  void ProcessDeath();
  bool IsDown() const;
  // The power comes back: the files stay as the loss left them, the handles
  // of before are gone, faults and budgets are cleared.
  void Restart();
  // The share of unsynced data that reaches the device all the same, decided
  // per 512-byte sector (0: all is lost, as a power loss right after the
  // last sync), and the seed of that choice.
  double UnsyncedSurvival = 0;
  uint32_t Seed = 1;
  // False: syncs only move the model's line and do not wait for the real disk
  // (crash loops that run thousands of commits).
  bool SyncsReachTheDisk = true;
  // True: a sync that fails forgets the file's unsynced writes, as a system
  // may after a failed write-back: the file still reads them (from its cache)
  // and a later sync succeeds, but the device never gets them.
  bool FailedSyncForgetsWrites = false;

  // ---- a counted kill point

  // Called at the start of every change (the calls Changes counts), with its
  // number, before it happens: a crash test kills its child process there.
  std::function<void(int64_t Change)> BeforeChange;

  // ---- ThvFileSystem

  std::string GetRootPath() override;
  // The inner file system's: a container's section is taken before the cache's.
  platform::CriticalSection* OuterLock() noexcept override { return inner_.OuterLock(); }
  int32_t GetTileSize() override;
  void SetTileSize(int32_t size) override;
  void SetLastError(uint32_t code) override;
  uint32_t GetLastError() override;

  ThvFileHandle CreateFile(std::string_view name) override;
  ThvFileHandle OpenFile(std::string_view name, uint32_t mode) override;
  int32_t Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) override;
  int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) override;
  int64_t GetFileSize(ThvFileHandle handle) override;
  void SetFileSize(ThvFileHandle handle, int64_t size) override;
  bool IsEof(ThvFileHandle handle, int64_t position) override;
  void CloseFile(ThvFileHandle handle) override;
  bool FlushFileBuffers(ThvFileHandle handle) override;

  int32_t LockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) override;
  int32_t UnlockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) override;
  bool IsRegionLocked(ThvFileHandle handle, int64_t from, int64_t to) override;

  bool CreateDirectory(std::string_view name) override;
  bool RemoveDirectory(std::string_view name) override;
  bool FindFirst(std::string_view pattern, uint32_t attr, ThvFindFileRec& rec) override;
  bool FindNext(ThvFindFileRec& rec) override;
  void FindClose(ThvFindFileRec& rec) override;
  bool DeleteFile(std::string_view name) override;
  bool RenameFile(std::string_view oldName, std::string_view newName) override;
  bool SyncDirectory(std::string_view folderName) override;
  std::string ExpandFileName(std::string_view name) override;

private:
  // A write or a change of size not yet on the device.
  struct Pending {
    int64_t Offset = 0;
    std::string Bytes; // empty: a change of size to Offset
    bool IsResize() const { return Bytes.empty(); }
  };
  // A file's content: as on the device, and what is still in memory.
  struct Inode {
    std::string Durable;
    std::vector<Pending> Unsynced;
  };

  // Counts the call and answers whether it may go on: false when the power is
  // down or a fault hits it (the last error is then set). Fault receives the
  // fault that hit, when one did.
  bool Admit(FsCall call, Fault* hit = nullptr);
  bool IsChange(FsCall call) const;
  int32_t Refuse(uint32_t error);
  int32_t Fake(const TransferFault& fault);

  // The model: paths are the resolved operating-system paths.
  bool Modelled() const { return os_ != nullptr; }
  std::string Key(std::string_view name) const;
  // Starts modelling a path: an existing file counts as durable as it stands.
  void Track(const std::string& key);
  int32_t NewInode(std::string durable);
  int32_t InodeOf(ThvFileHandle handle) const;
  void Record(ThvFileHandle handle, Pending pending);
  static void Apply(std::string& content, const Pending& pending);
  // The content of an inode after a loss: the device's bytes and, sector by
  // sector, what survives of the unsynced writes.
  std::string Survivor(const Inode& inode, std::mt19937& random) const;
  void LoseUnsyncedState();
  // After a failed sync of the handle's file (FailedSyncForgetsWrites).
  void ForgetUnsyncedWrites(ThvFileHandle handle);

  ThvFileSystem& inner_;
  ThvOSFileSystem* os_; // the inner file system when it is one of the operating system
  mutable std::recursive_mutex mutex_;

  std::vector<Fault> faults_;
  int64_t calls_[kFsCallKinds] = {};
  int64_t spaceLeft_ = -1;
  int64_t changes_ = 0;
  int64_t lossAt_ = -1;
  int32_t lossTornSectors_ = 0;
  bool down_ = false;

  std::vector<Inode> inodes_;
  std::set<std::string> tracked_;              // paths whose state is modelled
  std::map<std::string, int32_t> names_;        // path -> inode, as it stands
  std::map<std::string, int32_t> durableNames_; // path -> inode, as a loss leaves it
  std::unordered_map<ThvFileHandle, int32_t> handles_;
  std::unordered_set<ThvFileHandle> lostHandles_; // open when the power failed
};

} // namespace fstest
