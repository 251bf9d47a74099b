#pragma once
// The engine's one road to files: every table, index, memo, blob, lock, change
// and journal file is reached through a ThvFileSystem. Two implementations
// exist: ThvOSFileSystem (below) maps the operations onto the operating
// system's files beneath a root folder; the single-file container maps them
// onto the files inside one container file. Tests put a fault-injecting file
// system in their place.
//
// What every implementation promises:
// - Names are code page 1252 text, "\" and "/" both separate folders, and a
//   relative name is taken against the file system's root.
// - Files are named by 32-bit handles that the file system hands out; a
//   negative handle means failure. A handle belongs to the file system that
//   made it; a closed or unknown handle is refused with ERROR_INVALID_HANDLE
//   (-1 from Read and Write, a negative LockRegion result, an exception from
//   GetFileSize), never taken for another file.
// - Positions, sizes and lock ranges are 64-bit.
// - Failures are reported by result (a negative handle, false, -1), with the
//   Windows error number (platform/LastError.h) in GetLastError. Only
//   GetFileSize and SetFileSize raise.
// - Nothing waits or retries: a range locked elsewhere or a file open
//   elsewhere is reported at once, and the caller decides whether to try again.
// - One file system serves every table of a session; it may be called from the
//   session's thread and from the session's unlock thread, so an
//   implementation guards whatever state it keeps.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/CriticalSection.h"
#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Object.h"

namespace platform {
class RootedFolder;
struct EntryBeneath;
} // namespace platform

// The directory of a single-file container that a search walks.
class ThvVirtualDirectory;
// A view of a single-file container, the file system that finds itself in AsContainer.
class ThvCompoundFileIntf;

using ThvFileHandle = int32_t;
inline constexpr ThvFileHandle kInvalidFileHandle = -1;

// The tile size that both implementations report to the page manager.
inline constexpr int32_t kDefaultTileSize = 8192;

// How a caller tries again for a lock that a file system refused (the file
// system itself never waits): Attempts tries in all, and between two of them a
// wait of WaitMinMs plus a random value below WaitSpreadMs, spent in Sleep.
// The defaults are the streams' (about two and a half minutes); the container
// sets its own.
struct TNvxLockRetryPolicy {
  int32_t Attempts = 1001;
  uint32_t WaitMinMs = 100;
  uint32_t WaitSpreadMs = 100;
  std::function<void(uint32_t milliseconds)> Sleep; // empty: the thread sleeps

  // One wait between two attempts; Random draws its random part.
  void Wait(std::minstd_rand& Random) const;
};

// What FindFirst and FindNext report about an entry, and the state of the
// search between the calls. The first part is filled by every implementation;
// FindData belongs to the operating-system search, EntryIndex, Directory and
// Pattern to the container's.
struct ThvFindFileRec {
  uint32_t Time = 0;        // modification time as a file date-time (platform/FileDate.h)
  int64_t Size = 0;         // size in bytes, 0 for a folder
  uint32_t Attr = 0;        // attribute bits (platform/FileAttributes.h); 0x10 a folder
  std::string Name;         // the entry's name without folder, code page 1252
  uint32_t ExcludeAttr = 0; // the special attributes the search leaves out

  platform::SearchRec FindData;

  int32_t EntryIndex = -1;                  // the directory entry found last
  ThvVirtualDirectory* Directory = nullptr; // the directory being searched (not owned)
  std::string Pattern;                      // the name pattern of the search
};

// The abstract file system. Operations without a body here must be given by
// every implementation.
class ThvFileSystem : public platform::Object {
public:
  ThvFileSystem() = default;
  ~ThvFileSystem() override = default;
  ThvFileSystem(const ThvFileSystem&) = delete;
  ThvFileSystem& operator=(const ThvFileSystem&) = delete;

  // ---- the file system itself

  // The root against which names are resolved; "\" unless an implementation
  // says otherwise.
  virtual std::string GetRootPath();
  // The block size in bytes that the page manager reads and writes.
  virtual int32_t GetTileSize() = 0;
  // The tile size of a container that is still to be created.
  virtual void SetTileSize(int32_t size) = 0;
  // Sets the code that GetLastError returns.
  virtual void SetLastError(uint32_t code) = 0;
  // Attaches the file system to its backing store, and detaches it.
  virtual void Open() {}
  virtual void Close() {}
  // The Windows error number of the last failed operation.
  virtual uint32_t GetLastError() = 0;

  // ---- files by handle

  // Creates the file, or cuts an existing one to size 0, open for reading and
  // writing without sharing. A file open elsewhere is left alone
  // (ERROR_SHARING_VIOLATION). Returns the handle, or a negative value.
  virtual ThvFileHandle CreateFile(std::string_view fileName) = 0;
  // Opens an existing file with the open-mode bits of platform/File.h (access
  // in the low two bits, sharing 0x10, 0x20, 0x30 or 0x40). Returns the handle,
  // or a negative value.
  virtual ThvFileHandle OpenFile(std::string_view fileName, uint32_t mode) = 0;
  // Reads count bytes at position. Returns the bytes read (fewer at the end of
  // the file, 0 at or past it), 0 when the position cannot be reached (a
  // negative one), -1 when the transfer fails.
  virtual int32_t Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) = 0;
  // Writes count bytes at position, growing the file as needed; the same results.
  virtual int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) = 0;
  // The size of the file; raises platform::Exception when it cannot be told.
  virtual int64_t GetFileSize(ThvFileHandle handle) = 0;
  // Sets the end of the file; raises platform::Exception on failure.
  virtual void SetFileSize(ThvFileHandle handle, int64_t size) = 0;
  // True when position is at or beyond the end of the file.
  virtual bool IsEof(ThvFileHandle handle, int64_t position) = 0;
  // Closes the handle; its region locks go with it.
  virtual void CloseFile(ThvFileHandle handle) = 0;
  // Makes what was written to the file durable: data the file system still
  // holds in memory of its own is written out, then the file's data reaches
  // the device (fdatasync). False on failure, with the error in GetLastError.
  virtual bool FlushFileBuffers(ThvFileHandle handle) = 0;

  // ---- region locks

  // Locks the bytes from .. to - 1 for the handle without waiting. Returns a
  // positive value when locked, 0 when the range is held by somebody else, a
  // negative value for a bad handle or range or a lock call that failed.
  virtual int32_t LockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) = 0;
  // Releases a range that LockRegion locked; the same results.
  virtual int32_t UnlockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) = 0;
  // True when a lock that another handle (of this process or another) holds
  // covers any byte of from .. to - 1; the handle's own locks are not seen. A
  // file system whose region locks are not byte-range locks of the operating
  // system sees none and answers false.
  virtual bool IsRegionLocked(ThvFileHandle handle, int64_t from, int64_t to);

  // ---- names

  // Creates one folder; false when it exists already or its parent is missing.
  virtual bool CreateDirectory(std::string_view name) = 0;
  // Removes an empty folder.
  virtual bool RemoveDirectory(std::string_view name) = 0;
  // Starts a search for the entries that the pattern (a name whose last
  // component may hold "*" and "?") matches, without regard to case. Attr 0
  // gives files only, 0x10 adds folders. True when an entry was found and rec
  // describes it. The search holds resources until FindClose (or until rec goes).
  virtual bool FindFirst(std::string_view pattern, uint32_t attr, ThvFindFileRec& rec) = 0;
  // The next entry; false at the end.
  virtual bool FindNext(ThvFindFileRec& rec) = 0;
  // Ends the search.
  virtual void FindClose(ThvFindFileRec& rec) = 0;
  // Deletes a file; fails while a handle holds it open (ERROR_SHARING_VIOLATION).
  virtual bool DeleteFile(std::string_view name) = 0;
  // Renames or moves a file; fails while a handle holds it open, and never
  // replaces an existing file.
  virtual bool RenameFile(std::string_view oldName, std::string_view newName) = 0;
  // Makes the entries of a folder durable: files created in it, renamed into
  // or out of it and deleted from it before the call survive a power loss. The
  // empty name is the root. False on failure, with the error in GetLastError.
  virtual bool SyncDirectory(std::string_view folderName) = 0;
  // The full name of a file.
  virtual std::string ExpandFileName(std::string_view name) = 0;
  // Called before a file is created in a folder that may be missing; creates
  // nothing and answers true unless an implementation says otherwise.
  virtual bool ForceDirectories(std::string_view name);
  // The single-file container this file system is a view of; null for every
  // other file system (a wrapper around a container included).
  virtual ThvCompoundFileIntf* AsContainer() noexcept { return nullptr; }
  // The lock that this file system's operations may hold across calls (the
  // container's section, which a write transaction keeps), or null. A caller
  // that calls the file system under a lock of its own (the page manager)
  // takes this one first, as the lock order asks (doc/design/locks.md).
  virtual platform::CriticalSection* OuterLock() noexcept { return nullptr; }
  // Keeps the file system's write transaction open while it lives.
  class TWriteHold {
  public:
    virtual ~TWriteHold() = default;
    // Rolls the transaction back: nothing written in it since the last
    // commit reaches the disk, whoever commits next (a step that joined it
    // failed, and the caller was told so).
    virtual void Abandon() noexcept = 0;
  };
  // A hold under which files created, written and closed join the write
  // transaction under way and reach the disk with its commit, whole or not at
  // all, instead of each committing on its own (a container's view: its write
  // lock). Null when the file system has no such transaction, or when the
  // lock is refused or fails: the operations then commit as they always do.
  virtual std::unique_ptr<TWriteHold> HoldWriteTransaction() noexcept { return nullptr; }

  // True when the name (or pattern) finds an entry that is not a folder.
  // Raises platform::EInOutError with the lock error when the search was
  // refused because another process holds the file system locked.
  bool FileExists(std::string_view name);
  // SyncDirectory of the folder that holds the named file.
  bool SyncDirectoryOf(std::string_view fileName);
};

// The operating system's files below a root folder. Names are resolved against
// Root as hvExpandRelativePath does (a leading ".\" dropped, each leading "..\"
// one level up, absolute names as they are), and then found on the disk as
// platform/PathResolve.h does ("." and "..", case-blind when the name does not
// exist as written). Handles are counted up process-wide, so that a closed
// handle is not given out again (before some 2^31 opens) and a stale one never
// reaches another file.
//
// A name that lies below the root is never looked up by its path: the root is
// opened once as a descriptor (at its first use) and the file is created,
// opened, renamed or deleted from it through platform/RootedFolder.h, so a
// folder below the root that turns into a symbolic link after the session
// checked the name leads nowhere (ERROR_CANT_RESOLVE_FILENAME). A symbolic
// link that stands for the file itself is never opened, even when it points
// inside. Names elsewhere (the private folder, or any name without a root)
// keep their path and are opened without following a last link.
class ThvOSFileSystem : public ThvFileSystem {
public:
  ThvOSFileSystem();
  ~ThvOSFileSystem() override;

  // Stores the root as given; an empty root leaves names as they are (against
  // the current folder).
  void SetRoot(std::string_view path);
  // The name the operations use for Name: Name itself when Root is empty,
  // else hvExpandRelativePath(Root, Name). Code page 1252, "/" separators.
  std::string ResolvePath(std::string_view name) const;

  std::string GetRootPath() override;
  int32_t GetTileSize() override { return kDefaultTileSize; }
  void SetTileSize(int32_t) override {}
  void SetLastError(uint32_t code) override;
  uint32_t GetLastError() override;

  ThvFileHandle CreateFile(std::string_view fileName) override;
  ThvFileHandle OpenFile(std::string_view fileName, uint32_t mode) override;
  int32_t Read(ThvFileHandle handle, void* buffer, int64_t position, int32_t count) override;
  int32_t Write(ThvFileHandle handle, const void* buffer, int64_t position, int32_t count) override;
  // Raises "Windows cannot determine file size (%d)." with the error number.
  int64_t GetFileSize(ThvFileHandle handle) override;
  // Only cuts: a size at or above the current one changes nothing (files grow
  // by writing). A failed cut raises platform::EInOutError "Cannot set end of of file".
  void SetFileSize(ThvFileHandle handle, int64_t size) override;
  bool IsEof(ThvFileHandle handle, int64_t position) override;
  void CloseFile(ThvFileHandle handle) override;
  bool FlushFileBuffers(ThvFileHandle handle) override;

  // Every lock is exclusive whatever `exclusive` says. Results: 1 locked or
  // released, 0 held elsewhere (ERROR_LOCK_VIOLATION) or not held
  // (ERROR_NOT_LOCKED), -1 for an unknown handle or a bad range.
  int32_t LockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) override;
  int32_t UnlockRegion(ThvFileHandle handle, bool exclusive, int64_t from, int64_t to) override;
  bool IsRegionLocked(ThvFileHandle handle, int64_t from, int64_t to) override;
  // Calls Use with the operating system's descriptor of an open file, which
  // stays open meanwhile (for a mapping of the file); false for an unknown
  // handle. Use must not call this file system.
  bool WithDescriptor(ThvFileHandle handle, const std::function<void(int descriptor)>& Use);

  bool CreateDirectory(std::string_view name) override;
  bool RemoveDirectory(std::string_view name) override;
  bool FindFirst(std::string_view pattern, uint32_t attr, ThvFindFileRec& rec) override;
  bool FindNext(ThvFindFileRec& rec) override;
  void FindClose(ThvFindFileRec& rec) override;
  bool DeleteFile(std::string_view name) override;
  bool RenameFile(std::string_view oldName, std::string_view newName) override;
  bool SyncDirectory(std::string_view folderName) override;
  // The absolute form of Name as given (not against Root), against the
  // process's current folder.
  std::string ExpandFileName(std::string_view name) override;

private:
  // How a name is reached: by its path, or beneath the root's descriptor.
  enum class TReach { ByPath, Beneath, Failed };

  // The platform's (UTF-8) path of an engine name.
  std::string NativePath(std::string_view name) const;
  // Beneath (Entry filled) for a name below the root, ByPath for any other,
  // Failed (last error set) when a name below the root cannot be reached.
  TReach Reach(std::string_view name, platform::EntryBeneath& entry);
  // The root folder, opened at its first use; null with the last error set
  // when it cannot be opened.
  const platform::RootedFolder* OpenedRoot();
  ThvFileHandle AddFile(platform::File file);
  // The open file of a handle, or null with ERROR_INVALID_HANDLE. The caller
  // holds filesLock_.
  platform::File* FindFile(ThvFileHandle handle);

  std::string Root;
  std::mutex rootLock_; // guards the opening of rootFolder_
  std::unique_ptr<platform::RootedFolder> rootFolder_;
  // Shared for transfers and queries, exclusive for opening, closing and
  // changing a handle's locks.
  std::shared_mutex filesLock_;
  std::unordered_map<ThvFileHandle, platform::File> files_;
};
