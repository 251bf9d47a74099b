#pragma once
// The single-file container: one operating-system file that holds the files
// and folders of a single-file database (table, index, memo, blob, lock and
// journal files). The byte layout is described in doc/formats/container.md;
// the constants below are its authority.
//
// The file is cut into tiles of 8192 bytes. Tile 0 holds the header and the
// start of the chain table, which names for every tile the next tile of the
// same chain; every file, every folder and the list of free tiles is a chain.
// Folders are files of 109-byte entries; the root folder's chain starts at
// tile 1.
//
// Usage: a ThvCompoundFileIntf is one view of a container (a ThvFileSystem).
// The owner sets FileName, ReadOnly, NoLocking and Settings, calls
// CreateContainer for a new file, then Open; every view of the same file in
// the process joins one ThvCompoundFileImpl as a client (not one whose file
// died with its handles: a new view opens the file anew). Close detaches it
// again; the container file closes with its last view.
//
// Locking. Processes share a container through byte-range locks on bytes
// 768..777: a reading process holds one of the ten bytes, a writing process
// all ten (so at most ten processes read at once). Inside a process each view
// is a client with read and write lock counters; a client's write lock
// excludes every other client. A process takes its byte-range lock lazily and
// keeps it after its clients are done; the container's lock thread gives it
// back once no client holds a lock, and a busy process hands it to a process
// that waits (waiters mark themselves on bytes 778..1023). Modified tiles
// never reach the file while nobody holds the write lock.
//
// Commits. The write lock opens a write transaction; giving it back and every
// flush commit it. A commit takes effect whole or not at all: the bytes of
// every tile it overwrites are first saved in the rollback file beside the
// container (hvCompoundFileRollback.h), and whoever next takes a lock puts
// them back when a writer died in the middle. The container's file and its
// rollback file are reached through Settings.FileSystem (the operating
// system's by default), so that tests can make them fail.
//
// Threading rule. Each container has a recursive critical section (GetLock),
// the container level of the engine's lock order (doc/design/locks.md). A
// client's read or write lock holds it from BeginRead / BeginWrite to the
// matching end; LockRegion keeps it until UnlockRegion, across calls. So one
// thread at a time uses a container (the sessions of a process share one view
// and wait for each other here); a lock must be ended by the thread that took
// it. A caller that takes a lock of its own before calling a view takes the
// view's OuterLock first. Everything a view keeps (its handles) is read and
// changed under the section; its last error is per thread. The lock thread
// only try-enters the section and never waits for it: it works only while no
// client holds a lock.
//
// Errors. Refused locks are results, never exceptions (GetLastError gives 32);
// the view answers a failing disk by results too, except in Read, Write and
// the size calls (see ThvCompoundFileIntf).
// A damaged container raises EhvCompoundFileDamaged, a full one (2 GB)
// EhvCompoundFileFull, a failed read or write of the container file
// EhvCompoundFileError; files that cannot be created or opened, and texts of
// the open, raise EhvCompoundFileIOError (an EInOutError).

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/hvCompoundFileMoves.h"
#include "foundation/hvCompoundFileRollback.h"
#include "foundation/hvCompoundFileWrites.h"
#include "foundation/hvFileSystem.h"
#include "foundation/hvUtils.h"
#include "platform/FileIdentity.h"

// ---------------------------------------------------------------------------
// Byte layout. Integers are 32-bit little-endian unless said otherwise.

inline constexpr uint32_t kCompoundMagic = 0x39E47581;
inline constexpr int32_t kCompoundVersion = 1; // higher versions are refused
inline constexpr int32_t kCompoundTileSize = 8192;
inline constexpr int32_t kCompoundMaxTiles = 262144; // 2^31 bytes

// Header fields in tile 0 (they are bytes 0..27 of the chain table).
inline constexpr int32_t kCompoundMagicOffset = 0;
inline constexpr int32_t kCompoundVersionOffset = 4;
inline constexpr int32_t kCompoundTileSizeOffset = 8; // written, never read
inline constexpr int32_t kCompoundTileCountOffset = 12;
inline constexpr int32_t kCompoundRootSizeOffset = 16;
inline constexpr int32_t kCompoundFreeHeadOffset = 20;
inline constexpr int32_t kCompoundChangeCounterOffset = 24;
inline constexpr int32_t kCompoundHeaderSize = 28;

// Bytes 768..777 carry the process locks; 768..1023 are never read. A process
// that waits for the lock area holds one byte of 778..1023 meanwhile, so that
// the holder hands the lock over (no data is written there).
inline constexpr int32_t kCompoundLockAreaStart = 768;
inline constexpr int32_t kCompoundLockAreaLength = 10;
inline constexpr int32_t kCompoundWaiterAreaStart = 778;
inline constexpr int32_t kCompoundUnreadEnd = 1024;

// The chain table: the entry of tile n at byte 1024 + 4 * n of its chain.
inline constexpr int32_t kCompoundChainStart = 1024;
inline constexpr int32_t kCompoundEndOfChain = -1;
inline constexpr int32_t kCompoundNoTile = INT32_MIN; // 0x80000000: no free tile; deleted entry
inline constexpr int32_t kCompoundChainTableTile = 0;
inline constexpr int32_t kCompoundRootTile = 1;
inline constexpr int32_t kCompoundFirstDataTile = 2; // no chain links to tiles 0 and 1

// Folder entries.
inline constexpr int32_t kCompoundEntrySize = 109;
inline constexpr int32_t kCompoundNameSize = 80; // zero-terminated
inline constexpr int32_t kCompoundMaxNameLength = 79;
inline constexpr int32_t kCompoundEntryFlagsOffset = 80;
inline constexpr int32_t kCompoundEntrySizeOffset = 81;     // 64-bit
inline constexpr int32_t kCompoundEntryCreatedOffset = 89;  // date-time double
inline constexpr int32_t kCompoundEntryModifiedOffset = 97; // date-time double
inline constexpr int32_t kCompoundEntryFirstTileOffset = 105;
inline constexpr uint8_t kCompoundDirectoryFlag = 0x01;

// A new container: tile 0 whole, then one free root entry in tile 1.
inline constexpr int64_t kCompoundNewFileSize = int64_t{kCompoundTileSize} + kCompoundEntrySize; // 8301

// ---------------------------------------------------------------------------
// Errors

// The container's own errors: a failed read or write of the container file,
// misuse of the lock counters.
class EhvCompoundFileError : public platform::Exception {
public:
  using platform::Exception::Exception;
};

// The container's bytes contradict its format (a chain that loops or ends
// early, a header field out of range, a tile beyond the end of the file).
class EhvCompoundFileDamaged : public EhvCompoundFileError {
public:
  using EhvCompoundFileError::EhvCompoundFileError;
};

// The container would grow beyond kCompoundMaxTiles tiles.
class EhvCompoundFileFull : public EhvCompoundFileError {
public:
  using EhvCompoundFileError::EhvCompoundFileError;
};

// The platform's in-out error with a text of the container (cannot create,
// open or lock the file, not a container, not open).
class EhvCompoundFileIOError : public platform::EInOutError {
public:
  EhvCompoundFileIOError(uint32_t errorCode, const std::string& message);
};

// "Cannot lock file %s.": other processes kept the container busy for longer
// than the retries wait (error ERROR_LOCK_VIOLATION).
class EhvCompoundFileLocked : public EhvCompoundFileIOError {
public:
  using EhvCompoundFileIOError::EhvCompoundFileIOError;
};

// "Compound file %s was left by a write that did not end; ...": a container
// opened read-only found a hot rollback file, which only a writer can replay
// (error ERROR_ACCESS_DENIED). Opened for writing once, it is repaired.
class EhvCompoundFileNeedsRepair : public EhvCompoundFileIOError {
public:
  using EhvCompoundFileIOError::EhvCompoundFileIOError;
};

// ---------------------------------------------------------------------------
// Settings of a container, taken from the view that opens it.

struct ThvCompoundFileSettings {
  // The file system that holds the container file and its rollback file
  // (not owned); null: the operating system's.
  ThvFileSystem* FileSystem = nullptr;
  // A process lock is tried LockRetry.Attempts times (a shared one: that many
  // rounds over the ten bytes), with LockRetry's waits between.
  TNvxLockRetryPolicy LockRetry{.Attempts = 101, .WaitMinMs = 10, .WaitSpreadMs = 10, .Sleep = {}};
  // How often the lock thread looks for locks to give back; 0 starts no lock
  // thread (locks are then given back only when files close, by
  // ReleaseIdleLockNow, and at the end).
  uint32_t LockThreadIntervalMs = 50;
  // Sync the container file and its rollback file to disk (fdatasync) at each
  // step of a commit. Off, a commit still takes effect whole or not at all
  // when the process dies, but not when the machine does.
  bool SyncOnDowngrade = true;
  // A process that has held the process lock this long gives it to a process
  // that waits for it before it takes the next client lock.
  uint32_t HandOverAfterMs = 20;
  // A file's tile that held data when the write transaction began is not
  // overwritten: its chain takes a tile that needs no saving instead, and the
  // old tile goes to the free chain at the commit (doc/formats/container.md,
  // "Moved tiles"). Off, such a tile is saved to the rollback file and
  // overwritten in place.
  bool MoveOverwrittenTiles = true;
};

// ---------------------------------------------------------------------------
// Folder entries and tile buffers

// Name as an entry stores it and as lookups compare it: up to the first zero
// byte, at most 79 characters.
std::string hvCompoundEntryName(std::string_view Name);
// Names are equal without regard to the case of A..Z (code page 1252 bytes).
bool hvCompoundSameName(std::string_view A, std::string_view B) noexcept;

struct ThvCompoundDirEntry {
  std::string Name;    // code page 1252, at most 79 bytes; empty: a free entry
  uint8_t Flags = 0;   // kCompoundDirectoryFlag
  int64_t Size = 0;    // bytes; a folder: entry slots * 109
  double Created = 0;  // local date-time, days since 1899-12-30
  double Modified = 0;
  int32_t FirstTile = kCompoundEndOfChain; // kCompoundNoTile in a deleted entry

  bool IsDirectory() const noexcept { return (Flags & kCompoundDirectoryFlag) != 0; }
  void Encode(uint8_t* Out) const;                     // kCompoundEntrySize bytes
  static ThvCompoundDirEntry Decode(const uint8_t* In); // kCompoundEntrySize bytes
};

// Flags of a tile buffer.
inline constexpr uint8_t tbFree = 1;        // holds no tile
inline constexpr uint8_t tbUnallocated = 2; // the tile is to be allocated when committed
inline constexpr uint8_t tbModified = 4;
inline constexpr uint8_t tbPinned = 8; // never released (tile 0 of the chain table)

// One tile of a virtual file in memory: the file positions Position ..
// Position + 8191.
struct ThvTileBuffer {
  int32_t Tile = kCompoundNoTile;
  int64_t Position = 0;
  uint8_t Flags = tbFree;
  std::unique_ptr<uint8_t[]> Data; // kCompoundTileSize bytes
};

class ThvCompoundFileImpl;
class ThvVirtualDirectory;

// ---------------------------------------------------------------------------
// A file or folder inside the container, with its own tile buffers. Objects
// live in the container's open-file table; handles and searches refer to them.

class ThvVirtualFile : public TObject {
public:
  // A file described by entry EntryIndex of Parent: FirstTile and Size are
  // read from the entry.
  ThvVirtualFile(ThvVirtualDirectory& Parent, int32_t EntryIndex);
  // A file without entry: the chain table (first tile 0) and the root folder.
  static std::unique_ptr<ThvVirtualFile> CreateDetached(ThvCompoundFileImpl& Impl, int64_t Size, int32_t FirstTile);
  ~ThvVirtualFile() override;
  ThvVirtualFile(const ThvVirtualFile&) = delete;
  ThvVirtualFile& operator=(const ThvVirtualFile&) = delete;

  virtual bool IsDirectory() const noexcept { return false; }
  ThvCompoundFileImpl& GetImpl() const noexcept { return *Impl; }
  int32_t GetFirstTile();
  int32_t GetOpenCount() const noexcept { return OpenCount; }
  // True while a tile buffer is modified or not yet allocated, or the entry
  // waits for the size of tiles appended without a buffer.
  bool HasChanges() const noexcept;

  // Handles on the file. Release answers true when the count reached 0.
  void AddRef() noexcept { ++OpenCount; }
  bool Release() noexcept;

  int64_t GetSize();
  bool IsEofAt(int64_t Position) { return Position >= GetSize(); }
  // True once its entry was found removed: it reads as empty and refuses writes.
  bool IsRemoved() const noexcept { return Removed; }
  // Raises EhvCompoundFileError when the entry was removed.
  void CheckNotRemoved();
  // Copy bytes out of or into the file. A negative position, or one beyond the
  // size, moves nothing (writes leave no holes); reads stop at the end of the
  // file. Return the count moved.
  int32_t Read(void* Buffer, int32_t Count, int64_t Position);
  int32_t Write(const void* Buffer, int32_t Count, int64_t Position);
  // Cuts or extends the file (new bytes are zero) and updates its entry. For
  // files with an entry.
  void SetSize(int64_t NewSize);
  // Commits the modified buffers; with ReleaseBuffers every buffer that is not
  // pinned becomes free.
  void FlushBuffers(bool ReleaseBuffers);
  // Flushes and updates the entry (the root: RootSize; the chain table: twice).
  void Commit();
  // Drops every buffer (after another process wrote); a file with an entry
  // reads its size and first tile again.
  void ResetBuffers();
  // Makes a buffer hold Tile at Position (a multiple of the tile size) and
  // loads it, unless the caller overwrites it whole (Load false); a negative
  // Tile gives a zero-filled buffer not yet allocated.
  ThvTileBuffer& AttachTile(int32_t Tile, int64_t Position, bool Load = true);

protected:
  ThvVirtualFile(ThvCompoundFileImpl& Impl, ThvVirtualDirectory* Parent, int32_t EntryIndex, int32_t FirstTile,
                 int64_t Size);

private:
  friend class ThvCompoundFileImpl;

  using TBufferList = std::list<ThvTileBuffer>;

  // The buffer holding Position, attached when missing (see the .cpp).
  // Whole: the caller overwrites the tile whole, so it is not read first.
  ThvTileBuffer& BufferAt(int64_t Position, bool ForWrite, bool Whole = false);
  ThvTileBuffer* FindAttached(int64_t Position) noexcept;
  // A free buffer at the front of Buffers, in no index yet.
  ThvTileBuffer& TakeBuffer();
  // Makes the buffer TakeBuffer gave hold Tile at Position, with Flags.
  void Attach(ThvTileBuffer& Buffer, int32_t Tile, int64_t Position, uint8_t Flags);
  // The oldest buffer that may be reused: not pinned, and not holding a change
  // whose tile must first be saved (unless the file is being flushed). Null
  // when none.
  ThvTileBuffer* ReusableBuffer();
  // Drops free and unchanged buffers, oldest first, until Count are left.
  void TrimBuffers(size_t Count) noexcept;
  // Frees an attached buffer (a free one stays as it is).
  void FreeBuffer(ThvTileBuffer& Buffer) noexcept;
  void ReadEntryFields();
  // The walked part of the chain (ChainTiles) is forgotten from index Count on.
  void TruncateChain(size_t Count) noexcept;
  void ForgetChain() noexcept { TruncateChain(0); }
  void AppendToChain(int32_t Tile);
  // The walked tile at Index becomes Tile (a move, not a new link).
  void ReplaceInChain(size_t Index, int32_t Tile);
  bool ChainHolds(int32_t Tile) const noexcept;

  ThvCompoundFileImpl* Impl;
  ThvVirtualDirectory* Parent;
  int32_t EntryIndex;
  int32_t FirstTile;
  int64_t Size; // -1: read again from the entry
  TBufferList Buffers; // most recently attached first
  // The attached buffers by tile index (Position / tile size), and the free
  // ones (reserved as large as Buffers, so that freeing never allocates).
  std::unordered_map<int64_t, TBufferList::iterator> Attached;
  std::vector<TBufferList::iterator> FreeBuffers;
  bool Flushing = false;
  int32_t OpenCount = 0;
  bool Removed = false;

  // The chain's tiles from FirstTile on, as far as they have been walked, and
  // which tiles they are (to find a chain that loops). ChainComplete: the walk
  // reached the end of the chain.
  std::vector<int32_t> ChainTiles;
  std::vector<uint64_t> ChainSeen;
  bool ChainComplete = false;
  // Tiles were appended without a buffer (AppendWholeTile): the entry's size
  // and first tile change at the commit.
  bool EntryStale = false;
  ThvTileBuffer* LastHit = nullptr;
  size_t MaxBuffers; // 0: unlimited (the chain table)
};

// A virtual file whose content is folder entries: entry i at byte i * 109.
class ThvVirtualDirectory : public ThvVirtualFile {
public:
  ThvVirtualDirectory(ThvVirtualDirectory& Parent, int32_t EntryIndex) : ThvVirtualFile(Parent, EntryIndex) {}
  // The root folder: no entry, its chain at tile 1.
  static std::unique_ptr<ThvVirtualDirectory> CreateRoot(ThvCompoundFileImpl& Impl, int64_t Size);

  bool IsDirectory() const noexcept override { return true; }

  // Number of whole entries inside the folder's size.
  int32_t GetEntryCount();
  ThvCompoundDirEntry ReadEntry(int32_t Index);
  void WriteEntry(int32_t Index, const ThvCompoundDirEntry& Entry);
  // The first entry from StartIndex whose name matches Pattern: an empty
  // Pattern finds a free entry; a pattern with "*" or "?" matches used names by
  // the rules of a directory search (platform/FileNameMatch.h); any other text
  // matches a name equal to it (cut to 79 characters) without regard to the
  // case of A..Z. -1 when none.
  int32_t FindEntry(std::string_view Pattern, int32_t StartIndex);
  // The entry named Name exactly (no wildcards), or -1.
  int32_t IndexOf(std::string_view Name);
  // Uses the first free entry or appends one; Name is cut to 79 characters;
  // Created = Modified = now, Size 0. Returns the index.
  int32_t AddEntry(std::string_view Name, bool IsDirectory, int32_t FirstTile);
  // Makes entry Index a deleted entry.
  void RemoveEntry(int32_t Index);
  void RenameEntry(int32_t Index, std::string_view NewName);
  // Writes FirstTile and Size, and Modified = now, when either differs.
  void UpdateEntry(int32_t Index, int32_t FirstTile, int64_t Size);
  bool IsEmpty() { return FindEntry("*", 0) < 0; }

private:
  friend class ThvVirtualFile;
  ThvVirtualDirectory(ThvCompoundFileImpl& Impl, int64_t Size);
  // The zero-terminated name of entry Index.
  std::string ReadEntryName(int32_t Index);
};

// ---------------------------------------------------------------------------
// One open container file and the process's clients on it.

class ThvCompoundFileThread;

class ThvCompoundFileImpl : public TObject {
public:
  // The process's lock on the lock area (bytes 768..777): none, one byte of
  // it (shared), or all ten (exclusive).
  enum class TLockState : uint8_t { None = 0, Shared = 1, Exclusive = 2 };
  // A lock is taken from None and given back to None: a change between shared
  // and exclusive passes through None (doc/formats/container.md). Staying is no move.
  static constexpr bool CanMove(TLockState From, TLockState To) noexcept {
    return From != To && (From == TLockState::None || To == TLockState::None);
  }

  // FileName is engine text (code page 1252).
  ThvCompoundFileImpl(std::string FileName, bool ReadOnly, bool NoLocking, ThvCompoundFileSettings Settings);
  // Closes quietly when still open (errors are raised by CloseContainer only).
  ~ThvCompoundFileImpl() override;
  ThvCompoundFileImpl(const ThvCompoundFileImpl&) = delete;
  ThvCompoundFileImpl& operator=(const ThvCompoundFileImpl&) = delete;

  // ---- the container file

  // Writes a new, empty container (8301 bytes), replacing a file that nobody
  // holds open. "Cannot create file %s." when it cannot be created or written.
  static void CreateContainerFile(std::string_view FileName, ThvFileSystem* FileSystem = nullptr);
  // Opens the file, checks its header under the shared lock, sets up the
  // chain table and the root, and starts the lock thread. Client is the
  // client that opens it.
  void OpenContainerFile(int32_t Client);
  // Stops the lock thread, gives back the locks (committing), frees the
  // objects and closes the file. Raises afterwards what went wrong: the lock
  // thread's error, or "Closing compound file with active lock." when a client
  // still held a lock.
  void CloseContainer();
  bool IsOpen() const noexcept { return Handle >= 0; }
  // "Compound file "%s" not open." / "... not open for writing."
  void CheckOpen(bool ForWrite) const;
  const std::string& GetFileName() const noexcept { return FileName; }
  bool IsReadOnly() const noexcept { return ReadOnly; }
  const ThvCompoundFileSettings& GetSettings() const noexcept { return Settings; }
  ThvCriticalSection& GetLock() noexcept { return Lock; }
  // The lock thread, or null when the settings start none.
  ThvCompoundFileThread* GetThread() const noexcept { return Thread.get(); }
  ThvVirtualDirectory& GetRoot() const noexcept { return *Root; }
  ThvVirtualFile& GetChainTable() const noexcept { return *ChainTable; }

  // ---- clients (numbers from 1)

  int32_t AddClient();
  // Frees the client's slot; a lock it still held is ended. True when no
  // client is left (the caller then closes the container).
  bool RemoveClient(int32_t Client);
  int32_t GetClientCount() const noexcept;

  // ---- locks

  // Take a client lock; false when refused (another client writes, or the
  // process lock could not be had). On success the critical section stays
  // entered until the matching end.
  bool BeginRead(int32_t Client);
  bool BeginWrite(int32_t Client);
  void EndRead(int32_t Client);
  void EndWrite(int32_t Client);
  int32_t GetReadLocks(int32_t Client) const;
  int32_t GetWriteLocks(int32_t Client) const;
  TLockState GetLockState();
  // Gives back the process lock that no client uses: a write lock is
  // downgraded after committing every modified tile. The caller holds the
  // critical section.
  void ReleaseIdleLock();
  // The same under the critical section, now (what the lock thread does).
  void ReleaseIdleLockNow();
  // Gives the process lock back, committing first, also while clients hold
  // locks: the calling thread is about to wait for a lock outside the
  // container (a table's lock file), and no process may wait for one while it
  // holds the container, so that the others' turns are never held up by it
  // (doc/design/locks.md). The clients' locks and the critical section stay;
  // their next operation takes the process lock again (RegainProcessLock).
  // Nothing when no process lock is held or the thread cannot enter the
  // section (the lock thread gives an idle lock back then).
  void YieldProcessLock();
  // Commits every modified tile while the write lock stays, then syncs the
  // container file to disk. False when the sync failed (the last error tells
  // why); a failed commit raises and is rolled back.
  bool FlushAll();
  // Ends the write transaction on error: the container goes back to its last
  // commit and the cached tiles are dropped (the next lock reloads them).
  void AbortTransaction() noexcept;
  // The number of the write transaction under way (each one gets a new
  // number, from 1), and whether the transaction of that number was rolled
  // back: what was written in it is gone. Under the critical section.
  uint64_t GetTransactionNo() const noexcept { return TransactionNo; }
  bool WasRolledBack(uint64_t Transaction) const noexcept { return RolledBackTransactions.contains(Transaction); }
  bool RolledBackSince(uint64_t Transaction) const noexcept {
    return RolledBackTransactions.lower_bound(Transaction) != RolledBackTransactions.end();
  }
  // 0, or -32 when the byte-range lock could not be had after the retries,
  // or -1117 when a lock call failed (the disk, not another process).
  int32_t LockFileRange(bool Exclusive);
  void UnlockFileRange(bool Exclusive);
  // Reloads the tables when another process has written since (or always).
  void CheckChangeCounter(bool Force = false);
  // After a yield the clients' locks stand without the process lock: it is
  // taken again as they need it (exclusive for a writer, with a new
  // transaction). False when it could not be had.
  bool RegainProcessLock();
  void ReloadTables();

  // ---- chain table and header

  int32_t NextTile(int32_t Tile);
  void SetNextTile(int32_t Tile, int32_t Next);
  int32_t GetTileCount() const;
  void SetTileCount(int32_t Value);
  int32_t GetRootSize() const;
  void SetRootSize(int32_t Value);
  int32_t GetFreeHead() const;
  void SetFreeHead(int32_t Value);
  uint32_t GetChangeCounter() const;
  void SetChangeCounter(uint32_t Value, bool MarkModified);
  // The tile holding Position of File, or a negative value when the chain
  // ends before it.
  int32_t TileAtOffset(ThvVirtualFile& File, int64_t Position);
  // Links Count new tiles after Last (free tiles first, then new ones at the
  // end of the file); a negative Last becomes the first new tile. Returns the
  // last new tile. NewTiles, when given, receives the tiles taken in order.
  // For, when given, is the file whose chain grows: a free tile already in
  // its chain is damage.
  int32_t AllocateTiles(int32_t& Last, int32_t Count, std::vector<int32_t>* NewTiles = nullptr,
                        const ThvVirtualFile* For = nullptr);
  // Gives File's chain exactly Count tiles (new ones read as zeros and are
  // cleared by the commit) and trims free tiles at the end of the container,
  // all in memory: the commit writes the chain table and fits the file.
  void SetChainLength(ThvVirtualFile& File, int32_t Count);
  void LoadTile(ThvTileBuffer& Buffer);
  // Reads tile Tile into kCompoundTileSize bytes at Data (zeros past the end
  // of the file; bytes 768..1023 of tile 0 are not read and come back zero);
  // a tile whose write is held back comes from memory.
  void LoadTileInto(int32_t Tile, uint8_t* Data);
  // Reads Count neighbouring tiles from First on (not tile 0) into Data: one
  // read of the file when no write of them is held back.
  void LoadTilesInto(int32_t First, int32_t Count, uint8_t* Data);
  // Gives a buffer not yet allocated its tile (the chain table changes in
  // memory only).
  void AllocateTileOf(ThvVirtualFile& File, ThvTileBuffer& Buffer);
  // Hands the buffer's bytes to the held-back writes (after moving the tile
  // or saving its old bytes), allocating its tile first when it has none.
  void CommitTile(ThvVirtualFile& File, ThvTileBuffer& Buffer);
  // Hands the new bytes of a whole tile of File (Data, at Position, a tile
  // boundary) straight to the held-back writes, without a buffer: when no
  // buffer holds the tile, it lies inside the file's size and its bytes need
  // no saving (saved already in this transaction, or free at its start, or
  // the tile moves). False, with nothing done, otherwise.
  bool PutWholeTile(ThvVirtualFile& File, int64_t Position, const uint8_t* Data);
  // The same for a whole tile that File gains at its end (Position its size,
  // a tile boundary): the tile is allocated at once and its bytes held, the
  // entry follows at the commit. False, with nothing done, when a buffer
  // holds the position or the chain does not end there.
  bool AppendWholeTile(ThvVirtualFile& File, int64_t Position, const uint8_t* Data);
  // Writes the held-back tiles to the container file in runs of neighbouring
  // tiles (fresh tiles as zeros, saved first when they held data); raises on
  // failure, and what was not written stays held.
  void WriteHeldTiles();
  // The tiles the chain table must gain so that Count more tiles appended at
  // the end have their entries.
  int32_t ChainTableGrowth(int32_t Count);
  // True when Count more tiles, and the chain-table tiles they need, fit in
  // the container (kCompoundMaxTiles).
  bool HasRoomFor(int32_t Count);
  // Refuses (EhvCompoundFileFull) when a file could not get one more tile.
  void CheckRoomForTile();
  // Saves the tile's bytes to the rollback file when they belong to the last
  // commit, before the tile is overwritten (WriteHeldTiles syncs the
  // rollback file before it writes).
  void PrepareOverwrite(int32_t Tile);
  // True for a changed buffer whose tile's bytes must be saved before it is
  // written.
  bool MustSaveBeforeWrite(const ThvTileBuffer& Buffer) const noexcept;
  // Makes the last commit's bytes of every modified tile of File (all files
  // when null) safe in one go: the tiles move, or are saved so that one sync
  // of the rollback file covers them.
  void SecureModifiedTiles(ThvVirtualFile* File);
  // The same, ahead of the writes, for the tiles of File that hold its bytes
  // in Ranges ([from, to) pairs; what lies past its size is left out): moved
  // tiles read as before until written. A save is not synced: the first write
  // of such a tile to the container file syncs the rollback file once for
  // them all.
  void SecureTilesAhead(ThvVirtualFile& File, const std::vector<std::pair<int64_t, int64_t>>& Ranges);
  // Tiles (at the chain indexes Indexes of File, in the same order) are about
  // to be overwritten: they move when File's tiles move (CopyPending as for
  // MoveTiles). Returns the tiles that must be saved instead.
  std::vector<int32_t> SecureTiles(ThvVirtualFile& File, std::vector<int32_t> Tiles, std::vector<size_t> Indexes,
                                   bool CopyPending);
  // True when File's tiles are moved instead of saved (see
  // ThvCompoundFileSettings::MoveOverwrittenTiles): files with an entry, not
  // folders, inside a write transaction.
  bool MovesTilesOf(const ThvVirtualFile& File) const noexcept;
  // True when Tile of File moves before it is overwritten: File's tiles move,
  // and Tile held data at the start of the transaction and was not taken
  // since (so a tile moves at most once in a transaction).
  bool TileMoves(const ThvVirtualFile& File, int32_t Tile) const noexcept;
  // Gives the tiles at the chain indexes Indexes of File (walked, any order)
  // that TileMoves new tiles in their place (free ones first, then new ones
  // at the end), in memory. CopyPending: a new tile reads as its old one
  // until written whole. Returns the tiles that must still be saved: of those
  // asked, the ones that do not move (all when the container could not hold
  // the new tiles and still a new tile for every open file), and new tiles
  // that this transaction freed before.
  std::vector<int32_t> MoveTiles(ThvVirtualFile& File, std::vector<size_t> Indexes, bool CopyPending);
  // Puts Tiles, in this order, in front of the free chain (a file's cut
  // tail, or moved-out tiles at the commit), and cuts free tiles at the end
  // of the container when the last tile is among them; in memory.
  void FreeTiles(const std::vector<int32_t>& Tiles);
  // At the commit, after the last move: the moved tiles that still read from
  // their old tiles get their bytes, and the old tiles go to the free chain.
  void ReleaseMovedTiles();
  // Holds Data as the tile's new bytes (the tile's old bytes are safe).
  void HoldWrite(int32_t Tile, const uint8_t* Data);

  // ---- objects and paths ("\" or "/" separate folders)

  // The folder that Path names (empty or "\": the root), or null.
  ThvVirtualDirectory* GetDirectory(std::string_view Path);
  // The object of Path ("\": the root), or null when it does not exist.
  ThvVirtualFile* OpenVirtualFile(std::string_view Path);
  // Ends a handle on File; when it was the last, gives back idle locks and
  // frees the object, unless changes of it wait for the transaction's commit
  // (a client holds a write lock): then it goes after that commit.
  void ReleaseFile(ThvVirtualFile& File);
  // Frees the objects of files that no handle holds and that hold no change.
  void DropClosedFiles() noexcept;
  // A file (not the root, not a folder) that no handle holds and whose
  // changes no commit waits for.
  static bool IsUnheld(const ThvVirtualFile& File) noexcept;
  // True when File is one of the container's objects.
  bool IsOpenObject(const ThvVirtualFile* File) const noexcept;

  // Name operations for Client: 0, or a negated Windows error code.
  int32_t CreateDirectory(int32_t Client, std::string_view Path);
  int32_t CreateFile(int32_t Client, std::string_view Path);
  int32_t DeleteFile(int32_t Client, std::string_view Path);
  int32_t RemoveDirectory(int32_t Client, std::string_view Path);
  int32_t RenameFile(int32_t Client, std::string_view OldPath, std::string_view NewPath);

  // Searches of Path's folder for its last component as a pattern (the rules
  // of ThvVirtualDirectory::FindEntry). Folders are left out unless Attr holds 0x10. 1 found
  // (Rec filled), 0 none, or a negated Windows error code.
  int32_t FindFirst(int32_t Client, std::string_view Path, ThvFindFileRec& Rec, uint32_t Attr);
  int32_t FindNext(int32_t Client, ThvFindFileRec& Rec);
  void FillFindRec(ThvVirtualDirectory& Directory, int32_t Index, ThvFindFileRec& Rec);

  // The identity (device and inode) of the open container file.
  bool GetFileId(platform::FileId& Id) const;
  // False when the container file cannot be used through its handle any more
  // (it died with the machine's power, as the tests' power loss makes it).
  bool FileAlive();

  // Raises EhvCompoundFileDamaged with the container's name and Detail.
  [[noreturn]] void Damaged(const std::string& Detail) const;
  // Raises EhvCompoundFileFull: the container cannot grow beyond 2 GB.
  [[noreturn]] void Full() const;
  // Raises EhvCompoundFileError "Fatal compound file error: " What, with the
  // text of the last error.
  [[noreturn]] void Fatal(const std::string& What) const;
  // The file name for messages (UTF-8).
  std::string DisplayName() const;

private:
  friend class ThvVirtualFile;
  friend class ThvVirtualDirectory;

  struct TClient {
    int32_t ReadLocks = -1; // -1 in both: a free slot
    int32_t WriteLocks = -1;
    bool InUse() const noexcept { return ReadLocks >= 0; }
  };

  TClient& ClientRecord(int32_t Client);
  const TClient& ClientRecord(int32_t Client) const;
  bool AnyClientLock(int32_t Except = 0) const noexcept;
  bool AnyWriteLock() const noexcept;
  bool AnyReadLock() const noexcept;
  void RetryReload(int32_t& Counter);
  // Commits every object: files and folders (children before their folders),
  // then the root, then the chain table.
  void CommitAll();
  // Before a commit writes: every buffer not yet allocated gets its tile, and
  // the folder entries and the root's size follow, all in memory, so that the
  // tiles of the chain table and of the folders that this changes are saved
  // with the files' tiles (one sync of the rollback file).
  void PrepareCommit();
  void SyncToDisk();
  // Commits the write transaction: tiles, sync, empty rollback file, then the
  // cut of tiles freed at the end. Rolls back and raises on failure.
  void CommitTransaction();
  // A new write transaction with the write lock just taken or kept.
  void StartTransaction();
  enum class TRepair { Clean, Repaired, Busy };
  // With the process lock held: puts back what a writer that died in a commit
  // left (a hot rollback file). With only the shared lock it needs the write
  // lock for that and gives Busy when it cannot have it (LockState none).
  TRepair RepairUnfinishedWrite();
  // After the process lock was taken afresh: repair, then reload what other
  // processes changed.
  TRepair RefreshAfterLock();
  // The one place that changes LockState; the move must be allowed.
  void MoveLockState(TLockState To) noexcept;
  // Takes the process lock of kind Kind (shared or exclusive) from none:
  // false, with LockState still none, when other processes keep it; raises
  // EhvCompoundFileError when a lock call failed.
  bool TakeProcessLock(TLockState Kind);
  // Gives the process lock back: LockState none.
  void GiveBackProcessLock();
  // Hand-over to processes that wait for the lock area.
  bool OthersWait();
  bool HandOverDue();
  // Gives a waiting process a mark of the waiter area that matches the time
  // it has waited since Since (see LockFileRange); Mark -1: none yet.
  void RaiseWaiterMark(int32_t& Mark, uint64_t Since);

  // The container file through the file system.
  int32_t FileRead(void* Buffer, int32_t Count, int64_t Position);
  bool FileWrite(const void* Buffer, int32_t Count, int64_t Position);
  int64_t FileSize();
  // Gives the file Size bytes: grows it with zeros, or cuts it, but during a
  // transaction never below its size at the start.
  void FitFile(int64_t Size);
  bool TryLockBytes(int64_t From, int64_t Length);
  void UnlockBytes(int64_t From, int64_t Length);

  // Header and chain-table access through the pinned tile 0.
  uint8_t* HeaderData() const;
  int32_t ReadHeaderInt(int32_t Offset) const;
  void WriteHeaderInt(int32_t Offset, int32_t Value);
  void LoadHeaderTile();
  void ValidateHeader();
  // Address of the chain entry of Tile.
  uint8_t* ChainEntry(int32_t Tile, bool ForWrite);
  // The chain table's tile buffer for its tile number Index of its chain.
  ThvTileBuffer& ChainTableBuffer(int32_t Index);
  int32_t ChainTableTile(int32_t Index);
  // Walks File's chain until it has Count tiles or ends; the count walked.
  size_t WalkChain(ThvVirtualFile& File, size_t Count);
  void CheckLink(int32_t Tile, int32_t Next) const;
  void TrimFreeTail();
  int32_t SearchFrom(ThvVirtualDirectory& Directory, int32_t StartIndex, ThvFindFileRec& Rec);

  // Objects and paths.
  // The folder of the first Count components of Parts, or null.
  ThvVirtualDirectory* WalkFolders(const std::vector<std::string_view>& Parts, size_t Count);
  // The folder holding the last component.
  ThvVirtualDirectory* ParentFolder(const std::vector<std::string_view>& Parts);
  ThvVirtualFile* FindObject(const ThvVirtualDirectory* Parent, int32_t EntryIndex) const noexcept;
  ThvVirtualFile* ObjectFor(ThvVirtualDirectory& Parent, int32_t EntryIndex, bool IsDirectory);
  int32_t AddObject(std::unique_ptr<ThvVirtualFile> Object);
  // Frees Object (committing its changes first); its children must be gone.
  void DropObject(ThvVirtualFile& Object);
  bool HasOpenChildren(const ThvVirtualDirectory& Directory) const noexcept;
  void DropChildren(const ThvVirtualDirectory& Directory);

  std::string FileName;
  std::unique_ptr<ThvFileSystem> OwnFileSystem; // when the settings name none
  ThvFileSystem* Fs = nullptr;
  ThvFileHandle Handle = kInvalidFileHandle;
  std::unique_ptr<ThvCompoundFileRollback> Rollback;
  // Tile writes of the transaction not yet in the file: empty outside one.
  ThvCompoundTileWrites HeldWrites{kCompoundTileSize};
  // Tiles of files moved in this transaction (empty outside one).
  ThvCompoundTileMoves Moves;
  uint64_t LockTakenAt = 0;      // tick count when the process lock was taken
  uint32_t HandOverProbes = 0;   // locks granted, to look for waiters now and then
  uint64_t WaitersCheckedAt = 0; // tick count of the last look at the waiter bytes
  ThvVirtualFile* ChainTable = nullptr;  // OpenFiles[0]
  ThvVirtualDirectory* Root = nullptr;   // OpenFiles[1]
  std::vector<std::unique_ptr<ThvVirtualFile>> OpenFiles; // null: a free slot
  std::vector<TClient> Clients;
  int32_t SharedByte = kCompoundLockAreaStart;
  TLockState LockState = TLockState::None;
  bool ReadOnly;
  bool NoLocking;
  ThvCriticalSection Lock{platform::TLockLevel::Container};
  std::unique_ptr<ThvCompoundFileThread> Thread; // after Lock: it goes first

  ThvCompoundFileSettings Settings;
  ThvTileBuffer* HeaderTile = nullptr; // the chain table's pinned tile 0
  uint64_t TransactionNo = 0;
  // The container file was written (or cut) since its last sync: a commit
  // that wrote nothing, and a flush without the write lock, sync only then.
  bool UnsyncedWrites = true;
  std::set<uint64_t> RolledBackTransactions; // few: each one is a failed disk
  bool ClosedWithActiveLock = false;   // the last client left holding a lock
  std::minstd_rand Random;
};

// ---------------------------------------------------------------------------
// The lock thread of a container: every Settings.LockThreadIntervalMs it
// try-enters the container's critical section and gives back idle locks.

class ThvCompoundFileThread {
public:
  explicit ThvCompoundFileThread(ThvCompoundFileImpl& Container);
  ~ThvCompoundFileThread(); // stops and joins
  ThvCompoundFileThread(const ThvCompoundFileThread&) = delete;
  ThvCompoundFileThread& operator=(const ThvCompoundFileThread&) = delete;

  // Wakes the thread and waits for its end. True when a pass failed (the
  // thread goes on after a failure); the first failure's message is then in
  // Message.
  bool Terminate(std::string& Message);
  // The passes made so far (each one tried the critical section), and a wait
  // until Count passes were made; false when the thread ended before.
  uint64_t GetPasses();
  bool WaitForPasses(uint64_t Count);

private:
  void Execute();

  ThvCompoundFileImpl& Container;
  std::mutex Mutex;
  std::condition_variable Wake;
  bool Stop = false;
  bool Failed = false;
  uint64_t Passes = 0;
  std::condition_variable PassMade;
  std::string FailMessage;
  std::thread Worker;
};

// ---------------------------------------------------------------------------
// One view of a container: the file system that a single-file database's
// tables use. Handles are 32 and up; a closed handle is not given out again
// while the view lives. Region locks ignore the range: LockRegion with
// Exclusive takes the container's write lock for this view's client, else its
// read lock, and keeps it (with the critical section) until UnlockRegion or
// until the handle closes. Differences to the operating-system file system:
// Read and Write raise EhvCompoundFileError (or EhvCompoundFileDamaged) when
// the container file cannot be read or written or is damaged; a refused lock
// makes an operation fail with GetLastError 32. Every other operation answers
// a failing disk by its result, with the error (ERROR_IO_DEVICE, or
// ERROR_DISK_FULL) in GetLastError: a lock that fails so gives -1, never the
// refusal 0. A write transaction that is rolled back (a commit or a write that
// failed, whichever handle or view made it) is told to every handle that wrote
// in it and did not learn of it by that call: its next FlushFileBuffers fails
// once with ERROR_IO_DEVICE, so that no flush makes lost writes pass for
// durable. Closing a handle never raises; a commit it makes that fails is
// rolled back and left as the calling thread's last error.
class ThvCompoundFileIntf : public ThvFileSystem {
public:
  ThvCompoundFileIntf() = default;
  // Closes when still open; errors of that close are dropped (call Close to see them).
  ~ThvCompoundFileIntf() override;

  // Set before Open. The first view of a file decides the container's
  // ReadOnly, NoLocking and Settings; later views join it as it is (a view
  // that is read-only refuses writes all the same).
  void SetFileName(std::string_view Name) { FileName = std::string(Name); }
  const std::string& GetFileName() const noexcept { return FileName; }
  void SetReadOnly(bool Value) noexcept { ReadOnly = Value; }
  void SetNoLocking(bool Value) noexcept { NoLocking = Value; }
  void SetSettings(ThvCompoundFileSettings Value) { Settings = std::move(Value); }

  // Writes a new empty container at FileName; the view stays closed.
  void CreateContainer();
  // True when the file's first 4 bytes are the container magic, and when the
  // file cannot be opened (so that opening it reports the error); false when
  // it is shorter than 4 bytes or holds something else.
  static bool IsContainerFile(std::string_view FileName);
  bool IsOpen() const noexcept;
  // "Compound file "%s" not open." / "... not open for writing."
  void CheckOpen(bool ForWrite) const;
  ThvCompoundFileImpl* GetImpl() const noexcept { return Impl; }
  int32_t GetClientNo() const noexcept { return ClientNo; }
  // Gives back the container's idle process locks now, as the lock thread does.
  void ReleaseIdleLock();
  // The number of the container's write transaction under way (or the last
  // one): a client that notes it after a write learns from RolledBackSince
  // whether that write, or any later one, was rolled back since.
  uint64_t GetTransactionNo();
  bool RolledBackSince(uint64_t Transaction);
  // Whether the transaction of that number was rolled back.
  bool WasRolledBack(uint64_t Transaction);
  // The handle's writer knows that its writes were rolled back (it abandoned
  // the transaction itself, or was told by a commit through another handle):
  // its next commit does not report the rollback. Writes of a transaction
  // still open stay tracked.
  void RollbackTold(ThvFileHandle Handle) noexcept;
  // Gives the process lock back before the calling thread waits for a lock
  // outside the container (ThvCompoundFileImpl::YieldProcessLock).
  void YieldProcessLock();

  // ThvFileSystem
  int32_t GetTileSize() override { return kCompoundTileSize; }
  void SetTileSize(int32_t Size) override { TileSize = Size; }
  void SetLastError(uint32_t Code) override { SetError(Code); }
  // Joins the container of FileName in this process, or opens it. Raises on failure.
  void Open() override;
  // Releases the handles and leaves the container, which closes with its last view.
  void Close() override;
  // The error of the last failed operation; reading it clears it.
  uint32_t GetLastError() override;

  ThvFileHandle CreateFile(std::string_view FileName) override;
  // The mode is not used: files inside a container share no open modes.
  ThvFileHandle OpenFile(std::string_view FileName, uint32_t Mode) override;
  int32_t Read(ThvFileHandle Handle, void* Buffer, int64_t Position, int32_t Count) override;
  // A position past the end first extends the file with zeros. -1 with
  // ERROR_DISK_FULL when the container would grow beyond 2 GB.
  int32_t Write(ThvFileHandle Handle, const void* Buffer, int64_t Position, int32_t Count) override;
  // Raise EhvCompoundFileIOError for a bad handle or a refused lock.
  int64_t GetFileSize(ThvFileHandle Handle) override;
  // Cuts or extends (with zeros).
  void SetFileSize(ThvFileHandle Handle, int64_t Size) override;
  bool IsEof(ThvFileHandle Handle, int64_t Position) override;
  // Never raises (streams close in destructors): a commit of the idle lock
  // that fails is rolled back and left as the last error (and told to the
  // other handles that wrote in it).
  void CloseFile(ThvFileHandle Handle) override;
  // Commits every modified tile of the container (not only this file's: the
  // chain table and the folders belong to it) and syncs the container file.
  bool FlushFileBuffers(ThvFileHandle Handle) override;
  // Writes will overwrite the file's bytes in Ranges ([from, to) pairs) in
  // the write transaction: the tiles move now (they read as before until
  // written), or, with tiles not moved, their bytes of the last commit are
  // saved in the rollback file now, in one go, so that the writes need one
  // sync of the rollback file instead of one for every few hundred tiles. Takes the write
  // lock as Write does. False, with the last error set, when it failed: the
  // transaction is then rolled back, as after a failed write.
  bool AnnounceOverwrites(ThvFileHandle Handle, const std::vector<std::pair<int64_t, int64_t>>& Ranges);

  int32_t LockRegion(ThvFileHandle Handle, bool Exclusive, int64_t From, int64_t To) override;
  int32_t UnlockRegion(ThvFileHandle Handle, bool Exclusive, int64_t From, int64_t To) override;

  bool CreateDirectory(std::string_view Name) override;
  bool RemoveDirectory(std::string_view Name) override;
  bool FindFirst(std::string_view Pattern, uint32_t Attr, ThvFindFileRec& Rec) override;
  bool FindNext(ThvFindFileRec& Rec) override;
  void FindClose(ThvFindFileRec& Rec) override;
  bool DeleteFile(std::string_view Name) override;
  // Within one folder only (ERROR 1 otherwise); never onto an existing name (183).
  bool RenameFile(std::string_view OldName, std::string_view NewName) override;
  // The folders live inside the container: commits it and syncs it, as
  // FlushFileBuffers does.
  bool SyncDirectory(std::string_view FolderName) override;
  // A name without folder gets "\" in front; others stay as they are.
  std::string ExpandFileName(std::string_view Name) override;
  ThvCompoundFileIntf* AsContainer() noexcept override { return this; }
  // The container's section: a client lock holds it from its begin to its end.
  platform::CriticalSection* OuterLock() noexcept override { return Impl != nullptr ? &Impl->GetLock() : nullptr; }
  // This view's write lock (a client lock, with the critical section), so
  // that a file closed under it is committed with the transaction instead of
  // committing the container as an idle one.
  std::unique_ptr<TWriteHold> HoldWriteTransaction() noexcept override;

private:
  struct THandle {
    ThvVirtualFile* File = nullptr;
    int32_t ReadRegionLocks = 0;  // region locks taken through this handle
    int32_t WriteRegionLocks = 0;
    // The container's transaction of the handle's last write; one that was
    // rolled back stays until it is told.
    uint64_t WroteIn = 0;
  };

  // The handle's entry, or null with ErrorCode 6.
  THandle* ValidHandle(ThvFileHandle Handle);
  ThvFileHandle AddHandle(ThvVirtualFile& File);
  // The last error is the calling thread's, as the operating system's is:
  // the sessions that share this view never read or clear each other's.
  void SetError(uint32_t Code) noexcept;
  uint32_t Error() const noexcept;
  void ClearError() noexcept { SetError(0); }
  // Name operations: true for 0, else ErrorCode = the negated result.
  bool Succeeded(int32_t Result);
  // A container error as the last error (ERROR_DISK_FULL for a full
  // container, the error of an in-out error, else ERROR_IO_DEVICE); the code.
  uint32_t Failed(const std::exception& Error) noexcept;
  // Step's result, or Failure with the error set when it raises.
  template <typename Result, typename Step>
  Result Answer(Result Failure, Step step);
  // True, with the last error set, when a transaction that Entry wrote in
  // was rolled back and Entry was not told yet; that is then told.
  bool ReportRolledBack(THandle& Entry) noexcept;
  // Entry wrote in the transaction under way (a rollback not yet told stays).
  void NoteWrite(THandle& Entry) noexcept;
  // Commits (FlushFileBuffers and SyncDirectory, under the container's
  // section); a failure is told to Entry (when given) by this call.
  bool Commit(THandle* Entry);
  // Ends the handle's region locks and releases its file.
  void ReleaseHandle(THandle& Entry, bool EndRegionLocks);

  ThvCompoundFileImpl* Impl = nullptr; // the container, owned by the process-wide list
  int32_t ClientNo = 0;
  bool ReadOnly = false;
  bool NoLocking = false;
  std::vector<THandle> Handles; // handle = index + 32; read and changed under the container's section
  int32_t TileSize = kCompoundTileSize; // stored only; containers always use 8192
  std::string FileName;
  ThvCompoundFileSettings Settings;
};
