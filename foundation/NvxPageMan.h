#pragma once
// The page cache through which every table, index, memo, blob and full-text
// file is read and written.
//
// One process-wide TNvxPageManager (GetPageManager) keeps the registered file
// systems of the open databases, one TNvxStorage per open file, and the cached
// page buffers of every storage. A file's user never calls the file system for
// its data: it holds a TNvxClientStorage on the file, which fixes the user's
// page size, and one or more TNvxStoragePageSite objects, each of which has one
// page of the file current and reads and writes bytes at offsets in it.
// Several clients (tables of several sessions) share one storage and its
// cached pages; changes stay in the cache until a client flushes the storage.
//
// Usage (a file of 4096-byte pages):
//   TNvxClientStorage client(GetPageManager(), SessionNo, fileSystem);
//   client.FileName = u"customer.dat";
//   client.SetPageSize(4096);
//   TNvxStoragePageSite* site = client.Open(/*ReadOnly*/ false, /*Exclusive*/ false);
//   site->LoadPage(3);                      // page 3 current for reading
//   int32_t count = site->ReadInteger(10);
//   site->WriteInteger(10, count + 1);      // marks the page modified
//   client.Flush();                         // every modified page reaches the disk
//
// What the cache promises:
// - The cache unit is a buffer of the storage's tile size (8192 bytes for both
//   file systems) or of a whole number of tiles when the page size is larger.
//   A client page size must divide the tile size or be a multiple of it; a
//   client page never straddles two buffers. Client page N covers file bytes
//   N * PageSize .. (N + 1) * PageSize - 1.
// - No byte of one file appears in another: bytes past the end of the file
//   read as zeros, and a new page starts as zeros.
// - Nothing modified is dropped silently: Flush writes every modified page of
//   the storage (every client's), then makes the data durable (see
//   SetSyncOnFlush; a spill's flush leaves some for a later one); Refresh and a change of the buffer size flush first; the
//   last client's Close flushes what is left. Only DiscardChanges and
//   SetPageCount (cutting the file) drop modifications, on purpose. A flush
//   that fails leaves every page it was to write modified.
// - A flush that returned survives a power loss, and a crash in the middle of
//   one never leaves a header that counts what the file does not hold: the
//   bytes past the file's header (SetHeaderBytes) are written and made durable
//   first, then the header, and a cut comes last; a file that changes pages in
//   place can have the file hold a flush mark meanwhile (SetFlushMark). A file
//   that a storage created is named durably in its folder by the first flush.
//   Without sync the writes keep that order (a killed process leaves the same),
//   and a file system that holds written bytes of its own (the container)
//   still passes them on to its file.
// - In a container a flush without a commit (Deferred, Spill) leaves its pages
//   clean while only the container's write transaction holds their bytes.
//   When that transaction is rolled back (a commit that failed, whoever asked
//   for it), the next flush writes those of them still cached again, and
//   fails while one of them has left the cache (its bytes are gone) until
//   DiscardChanges; DiscardChanges drops them, so that the cache reads what
//   the last commit left in the file.
// - A page held by a site stays at the same address until the site moves on or
//   releases it. Refresh, DiscardChanges and cutting the file make held pages
//   stale; the site's next access reads the page again.
// - Budget: the buffers (cached and pooled) may use CacheLimit bytes; beyond
//   it, free buffers are released and clean pages that no site holds leave the
//   cache least recently used first, one at a time (doc/design/pagecache.md:
//   a page used again while it waits is passed over once). Pinned and modified pages
//   stay, so the cache may exceed its limit by them.
// - Errors are raised as ENvxPageManager ("Operation: text"), or its two
//   descendants when a storage cannot be opened. A failed read never leaves the
//   buffer's old contents cached. A read that ends before the bytes the file
//   is known to hold (its length when opened or refreshed, and what this
//   storage wrote since) fails as well: the disk failed or the file was cut
//   under us, and zeros would pass for its bytes.
//
// Threads: the manager's critical section guards the cache and every count of
// its storages; a site and its client are used by one thread at a time, and
// the byte accesses of sites work on pinned buffers without taking it. The
// manager's section lies below a file system's outer lock (the container's)
// in the lock order (doc/design/locks.md): an operation that may call a file
// system takes that file system's outer lock first (TIoLock), so that no
// thread waits for a container while it holds the cache.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/NvxPageBuffers.h"
#include "foundation/hvFileSystem.h"
#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"
#include "platform/CriticalSection.h"
#include "platform/Exception.h"

class TNvxJointFlush;
class TNvxPageManager;
class TNvxStorage;
class TNvxClientStorage;
class TNvxStoragePageSite;

// ---------------------------------------------------------------------------
// Exceptions

// A page-manager failure; the message is Operation + ": " + Text.
class ENvxPageManager : public platform::Exception {
public:
  ENvxPageManager(std::string Operation, std::string Text);
  const std::string& Operation() const noexcept { return operation_; }
  const std::string& Text() const noexcept { return text_; }

protected:
  // A message of its own, without an operation.
  explicit ENvxPageManager(std::string Message);

private:
  std::string operation_;
  std::string text_;
};

// "Storage "%s" not found".
class ENvxPMStorageNotFound : public ENvxPageManager {
public:
  explicit ENvxPMStorageNotFound(std::string Message) : ENvxPageManager(std::move(Message)) {}
};

// "Cannot open storage "%s": %s".
class ENvxPMStorageAccessDenied : public ENvxPageManager {
public:
  explicit ENvxPMStorageAccessDenied(std::string Message) : ENvxPageManager(std::move(Message)) {}
};

// ---------------------------------------------------------------------------
// Cached page

// What a page buffer holds. The moves between the states are listed in
// doc/design/pagecache.md and checked by TNvxStoragePage::CanMove.
// Whether a flush makes what it writes durable (the default) or leaves the
// sync to a later durable flush of the storage (a writer whose journal
// already holds what undoes the pages: a spill within a transaction). In a
// container a deferred flush does not commit it either: the pages stay in the
// container's write transaction, which commits them together with the journal.
// Spill: as Deferred, but the storage's pages that are among the cache's most
// recently used modified pages (TNvxPageSpill::Kept bytes of them in all,
// every storage's) and the pages held now stay modified, and with them the
// header and the file's length: they are likely changed again soon. The file then
// holds a mix of old and new pages, with its flush mark (SetFlushMark) until
// a whole flush writes the header: only for a writer that can rebuild the
// file from elsewhere (an index within a transaction). A Spill flush that
// would leave nothing modified is a Deferred one.
enum class TNvxFlushSync : uint8_t { Durable, Deferred, Spill };

enum class TNvxPageState : int32_t {
  Pooled,   // a free buffer in a pool, of no storage
  Clean,    // the file's bytes (zeros past its end), in its storage's hash
  Modified, // changed since; in the hash and on its storage's modified list
  Stale,    // dropped while sites hold it: no longer the file's, read again before use
};

// One buffer of the cache: a whole number of tiles of one storage, or a free
// buffer waiting in a pool. Only the manager changes it.
class TNvxStoragePage final : public TObject {
public:
  // The moves a page may make: a pooled buffer is taken for a page; a clean
  // page is changed, or dropped; a modified page is flushed, or dropped with
  // its changes; a dropped page that sites hold stays stale until the last
  // of them lets go. Staying in a state is no move.
  static constexpr bool CanMove(TNvxPageState From, TNvxPageState To) noexcept {
    switch (From) {
      case TNvxPageState::Pooled: return To == TNvxPageState::Clean;
      case TNvxPageState::Clean:
        return To == TNvxPageState::Modified || To == TNvxPageState::Stale || To == TNvxPageState::Pooled;
      case TNvxPageState::Modified:
        return To == TNvxPageState::Clean || To == TNvxPageState::Stale || To == TNvxPageState::Pooled;
      case TNvxPageState::Stale: return To == TNvxPageState::Pooled;
    }
    return false;
  }

  uint8_t* Data() const noexcept { return data_.get(); }
  // Read without the manager's lock by the sites that hold the page.
  TNvxPageState State() const noexcept { return state_.load(std::memory_order_relaxed); }
  // The client whose change made the page modified (1 for a client without a
  // positive id); 0 unless modified.
  int32_t ModifiedBy() const noexcept { return modifiedBy_; }
  int32_t StorageId() const noexcept { return storageId_; }
  int32_t FirstTile() const noexcept { return firstTile_; }
  int32_t Size() const noexcept { return size_; }
  int32_t PinCount() const noexcept { return pinCount_; }

private:
  friend class TNvxPageManager;
  friend class TNvxStorage;
  friend class TNvxStoragePageSite;

  TNvxStoragePage(int32_t Size, TNvxPageBuffers& Buffers);

  // Gives the buffer back to the manager's buffers.
  struct Release {
    TNvxPageBuffers* Buffers;
    size_t Bytes;
    void operator()(uint8_t* Data) const noexcept { Buffers->Give(Data, Bytes); }
  };
  std::unique_ptr<uint8_t[], Release> data_;
  std::atomic<TNvxPageState> state_{TNvxPageState::Pooled};
  int32_t modifiedBy_ = 0;
  int32_t storageId_ = 0;
  int32_t firstTile_ = 0;
  int32_t size_;
  int32_t pinCount_ = 0;
  TNvxStorage* storage_ = nullptr;      // while cached
  TNvxStoragePage* nextInBucket_ = nullptr;
  TNvxStoragePage* prevModified_ = nullptr;
  TNvxStoragePage* nextModified_ = nullptr;
  // The LRU list: clean cached pages, oldest first. A site that pins a page
  // leaves it there; eviction takes pinned pages out as it meets them.
  TNvxStoragePage* lruPrev_ = nullptr;
  TNvxStoragePage* lruNext_ = nullptr;
  bool inHash_ = false;
  bool inLru_ = false;
  bool usedAgain_ = false; // pinned again while on the LRU list: eviction passes it over once
  bool zeroed_ = false;    // all bytes 0 and never handed out: a new page needs no clearing
  bool appended_ = false;  // made past the file's end (CreatePage) and not read from the file since
  size_t ownerIndex_ = 0; // position in the manager's list of pages
  // The manager's use count when a site last pinned the page (a fetch of it
  // by a site that held another page) or made it modified (its first change
  // since it was clean). A site that stays on the page, a held inner page and
  // a change of a page already modified raise nothing: a spill keeps pinned
  // pages for their pins, whatever their use.
  uint64_t lastUse_ = 0;
};

// ---------------------------------------------------------------------------
// Storage: one open file, shared by its clients

class TNvxStorage final : public TObject {
public:
  TNvxStorage(ThvFileSystem* FileSystem, std::u16string Name, ThvFileHandle Handle, bool ReadOnly, bool Exclusive);
  ~TNvxStorage() override;

  std::u16string Name;                // the file name within the file system
  ThvFileSystem* FileSystem;          // not owned
  bool ReadOnly;                      // the file is open for reading only
  bool Exclusive;                     // the file is open without sharing
  ThvFileHandle Handle;
  std::atomic<int32_t> TileCount{0};  // the file's length in tiles, rounded up
  int32_t PageSize = 0;               // bytes; 0 until a client sets it
  int32_t UseCount = 0;               // open clients

  int32_t Id() const noexcept { return id_; }
  int32_t TileSize() const noexcept { return tileSize_; }
  // The tile size that a file system reports, or kDefaultTileSize when it
  // reports none or there is no file system.
  static int32_t TileSizeOf(ThvFileSystem* FileSystem);
  // Tiles per cache buffer, from PageSize (1 up to the tile size).
  int32_t BufferTiles() const noexcept { return bufferTiles_; }
  // Pages in the cache that match the file (not stale), and modified ones.
  int32_t CachedPageCount() const noexcept { return cachedCount_; }
  int32_t ModifiedPageCount() const noexcept { return modifiedCount_; }
  // The cached buffer that starts at FirstTile, or null.
  TNvxStoragePage* FindPage(int32_t FirstTile) const noexcept {
    uint8_t* data;
    return FindPage(FirstTile, data);
  }
  // As above, with the buffer's bytes in Data; a page at the head of its
  // bucket is found and placed without reading the page object.
  TNvxStoragePage* FindPage(int32_t FirstTile, uint8_t*& Data) const noexcept;
  // How many pages that sites held this storage has dropped (made stale):
  // while it stays the same, every page a site held at the time is still the
  // file's, so a reader that noted the pages' bytes may use them without
  // asking each page. Read without the lock.
  uint32_t StaleCount() const noexcept { return staleCount_.load(std::memory_order_relaxed); }

private:
  friend class TNvxPageManager;
  friend class TNvxClientStorage;
  friend class TNvxStoragePageSite;

  void InsertPage(TNvxStoragePage* Page);
  void RemovePage(TNvxStoragePage* Page) noexcept;
  void Rehash(size_t BucketCount);
  size_t BucketOf(int32_t FirstTile) const noexcept {
    return static_cast<size_t>((static_cast<uint32_t>(FirstTile) * 0x9E3779B1u) >> bucketShift_);
  }

  int32_t id_ = 0;
  int32_t tileSize_;
  std::string compareName_; // Name as FindStorage compares it
  int32_t bufferTiles_ = 1;
  // log2 of the tile and buffer sizes when both are powers of two, else -1:
  // a fetch then places a page by shifts.
  int32_t tileShift_ = -1;
  int32_t bufferShift_ = -1;
  void SetGeometry(int32_t BufferTiles) noexcept;
  // A chain of the hash, one cache line: its first kFront pages with their
  // tiles and bytes beside them, so that finding a page near the front (all
  // but a few: chains average at most one) costs the bucket's read alone,
  // never a page object's, and its bytes can be fetched before the page
  // object arrives. The pages past the front follow from the last front
  // page's link. Front[0] is the chain's head; an unused place holds tile -1.
  struct alignas(64) Bucket {
    static constexpr size_t kFront = 3;
    std::array<int32_t, kFront> Tiles{-1, -1, -1};
    std::array<uint8_t*, kFront> Data{};
    std::array<TNvxStoragePage*, kFront> Front{};
    TNvxStoragePage* Head() const noexcept { return Front[0]; }
  };
  static_assert(sizeof(Bucket) == 64);
  // Puts Page at the head of its bucket's chain.
  void PushFront(Bucket& Into, TNvxStoragePage* Page) noexcept;
  // Fills the front from the chain that starts at Head.
  void SetFront(Bucket& Into, TNvxStoragePage* Head) noexcept;
  std::vector<Bucket, TNvxTableAllocator<Bucket>> buckets_; // a power of two of chains
  uint32_t bucketShift_ = 26;
  int32_t cachedCount_ = 0;
  std::atomic<uint32_t> staleCount_{0};
  TNvxStoragePage* modifiedHead_ = nullptr; // most recently modified first
  int32_t modifiedCount_ = 0;
  bool sizeChanged_ = false; // the file's length changed since the last flush
  // The bytes the file holds for certain: its length when last read (open,
  // Refresh, DiscardChanges), raised by this storage's writes and set by its
  // cuts. A read that ends short of it met a file cut under us or a failing
  // disk; past it (a file made longer here and not yet written, a last tile
  // written partly) the file may end.
  int64_t knownSize_ = 0;
  // Up to this tile the file may hold bytes past TileCount that are no longer
  // the storage's: a cut not yet written (the file changes at the flush), or
  // an old length that a container's rollback brought back. A longer count
  // must not show them: the tiles it takes in again become zero pages,
  // modified, so that the file gets zeros there too. At most TileCount: none.
  int32_t staleEnd_ = 0;
  // In a container: the oldest write transaction that a flush of this storage
  // wrote in (pages or the length) without a commit of its own, or 0. When it
  // was rolled back, the file's length is read again (SettleLength).
  uint64_t writtenFrom_ = 0;
  bool created_ = false;     // made by CreateStorage; its folder is synced at the first flush
  bool unsynced_ = false;    // written by a flush without sync since the last durable one
  int32_t headerBytes_ = 0;  // the bytes at the file's start that count the rest
  bool releasesAppended_ = false; // appended pages leave the cache once written (SetReleaseAppendedPages)
  int32_t flushMarkOffset_ = 0;
  std::vector<uint8_t> flushMark_; // held by the file while a flush writes in place
  // In a container: the buffers (by first tile) that flushes wrote into its
  // write transaction without committing it (deferred and spill flushes),
  // with that transaction. They are clean here, but a rollback of their
  // transaction takes their bytes from the file (SettleUncommitted).
  std::unordered_map<int32_t, uint64_t> uncommitted_;
  uint64_t uncommittedFrom_ = 0; // the oldest of their transactions
  // Bytes written by a flush that a rollback took and that the cache no
  // longer holds: every flush fails until DiscardChanges drops the changes.
  bool lostWrites_ = false;
};

// ---------------------------------------------------------------------------
// The manager

class TNvxPageManager final : public TObject {
public:
  // Log lines of the optional diagnostic sink: level 1 information, 2 warning,
  // 3 error. Nothing is logged while no sink is set.
  using TLogSink = std::function<void(int32_t Level, const std::string& Text)>;

  TNvxPageManager();
  // Clients and their sites must be gone before the manager; the storages
  // left open are freed without touching their file systems.
  ~TNvxPageManager() override;
  TNvxPageManager(const TNvxPageManager&) = delete;
  TNvxPageManager& operator=(const TNvxPageManager&) = delete;

  // ---- file systems of the open databases, by name
  // The manager owns the file system from now on; UseCount starts at 0.
  void RegisterFileSystem(std::u16string_view Name, std::unique_ptr<ThvFileSystem> FileSystem);
  // The file system registered under Name (case-insensitive), or null; UseCount + 1.
  ThvFileSystem* AcquireFileSystem(std::u16string_view Name);
  // UseCount - 1; below 1 the file system is closed and freed. A file system
  // that is not registered, or that open storages still use, is an error.
  void ReleaseFileSystem(ThvFileSystem* FileSystem);

  // ---- the cache budget
  void IncCacheLimit(int32_t KB);
  // Lowers the limit (not below 0) and frees what is over it.
  void DecCacheLimit(int32_t KB);
  // Memory held outside the cache that counts as cache (an index's insertion
  // batch) lowers the limit by Bytes until ReleaseCache gives them back. The
  // raises and lowerings meanwhile move the limit as they would without it:
  // the limit is what they make it, less the reservations, not below 0.
  void ReserveCache(int64_t Bytes);
  void ReleaseCache(int64_t Bytes);
  int64_t CacheLimit() const noexcept { return cacheLimit_.load(std::memory_order_relaxed); }
  // Bytes of page buffers that exist, cached or pooled.
  int64_t CacheSize() const noexcept { return cacheSize_; }
  // Bytes of the modified pages of every storage (read without the lock;
  // writers spill by it, foundation/NvxPageSpill.h).
  int64_t ModifiedBytes() const noexcept { return modifiedBytes_.load(std::memory_order_relaxed); }

  // ---- durability
  // When on (the default), a flush that wrote anything makes the file's data
  // durable through the file system (fdatasync) before it returns. Benchmarks
  // may turn it off.
  void SetSyncOnFlush(bool Sync) noexcept { syncOnFlush_ = Sync; }
  // A flush writes pages that follow each other in the file in one write of
  // up to this many bytes (a single larger page in one write of its own).
  static constexpr int64_t kFlushRunBytes = int64_t{256} << 10;
  bool SyncOnFlush() const noexcept { return syncOnFlush_; }

  void SetLog(TLogSink Sink);

  // ---- storages; ids are index + 1
  // Creates (or empties) the file and a storage on it with UseCount 1.
  int32_t CreateStorage(ThvFileSystem* FileSystem, std::u16string_view Name);
  // Places a storage in the first free slot from the end, else appends it.
  int32_t AddStorage(std::unique_ptr<TNvxStorage> Storage);
  // Opens the storage of a file, or joins the open one (a writer joining a
  // read-only storage reopens its file for writing). UseCount + 1.
  int32_t OpenStorage(ThvFileSystem* FileSystem, std::u16string_view Name, bool Exclusive, bool ReadOnly);
  // The open storage of the file system's file of that name, or 0.
  int32_t FindStorage(ThvFileSystem* FileSystem, std::u16string_view Name);
  // UseCount - 1; at 0 the storage's pages are recycled (the caller flushed),
  // its file is closed and the storage freed.
  void ReleaseStorage(int32_t Id);
  // Reopens the storage's file for shared reading and writing.
  void ReopenStorage(int32_t Id);
  // The storage of an id, or null.
  TNvxStorage* Storage(int32_t Id) const;
  int32_t StorageCount() const;

  void Lock() { lock_.Enter(); }
  void Unlock() { lock_.Leave(); }

  // The outer lock of FileSystem (if it has one), then the manager's: what a
  // thread holds while the manager calls that file system.
  class TIoLock {
  public:
    TIoLock(const TNvxPageManager& Manager, ThvFileSystem* FileSystem);
    ~TIoLock();
    TIoLock(const TIoLock&) = delete;
    TIoLock& operator=(const TIoLock&) = delete;

  private:
    platform::CriticalSection* outer_;
    platform::CriticalSection& inner_;
  };

  // Buffers waiting in the pools (for tests and statistics).
  int32_t PooledPageCount() const;

private:
  friend class TNvxClientStorage;
  friend class TNvxStoragePageSite;
  friend class TNvxJointFlush;

  struct TFileSystemEntry {
    std::u16string Name;
    std::unique_ptr<ThvFileSystem> FileSystem;
    int32_t UseCount = 0;
  };
  struct TPool {
    int32_t Size;
    std::vector<TNvxStoragePage*> Pages; // last in, first out
  };

  // Page machinery; the caller holds the lock.
  TNvxStoragePage* GetPage(TNvxStorage& Storage, int32_t FirstTile);
  // A page not in the cache: read from the file (zeros past its end), or
  // created as zeros. A read that ends before the storage's known size fails.
  TNvxStoragePage* ReadPage(TNvxStorage& Storage, int32_t FirstTile);
  TNvxStoragePage* CreatePage(TNvxStorage& Storage, int32_t FirstTile);
  // A buffer of the storage's size for the tiles from FirstTile, within the
  // budget; its bytes are still to be filled and it is not yet in the cache.
  TNvxStoragePage* TakeBuffer(TNvxStorage& Storage, int32_t FirstTile);
  TNvxStoragePage* AllocPage(int32_t Size);
  void InsertOrRecycle(TNvxStorage& Storage, TNvxStoragePage* Page);
  void RecyclePage(TNvxStoragePage* Page) noexcept;
  void FreePage(TNvxStoragePage* Page) noexcept;
  // Moves the page to state To: the one place that changes a page's state.
  // The move must be allowed, and the page's pins and memberships fit To.
  static void MovePage(TNvxStoragePage* Page, TNvxPageState To) noexcept;
  static bool FitsState(const TNvxStoragePage& Page) noexcept;
  void Pin(TNvxStoragePage* Page) noexcept;
  void Unpin(TNvxStoragePage* Page) noexcept;
  void MarkModified(TNvxStoragePage* Page, int32_t ClientId);
  void MarkClean(TNvxStoragePage* Page) noexcept;
  // Takes a cached page out of its storage: recycled when no site holds it,
  // else stale until the last holder lets go. Its modifications are dropped.
  void DropPage(TNvxStoragePage* Page) noexcept;
  void DropAllPages(TNvxStorage& Storage) noexcept;
  void DropPagesFrom(TNvxStorage& Storage, int32_t FirstTile) noexcept;
  void DropModifiedPages(TNvxStorage& Storage) noexcept;
  void UnlinkModified(TNvxStoragePage* Page) noexcept;
  void LruAppend(TNvxStoragePage* Page) noexcept;
  void LruRemove(TNvxStoragePage* Page) noexcept;
  // The limit check: frees pooled buffers, then evicts clean unheld pages,
  // until the cache is below its limit (a buffer of KeepSize that would be
  // reused next counts as free).
  void CheckCacheLimit(int32_t KeepSize = 0);
  // The clean page no site holds that has gone unused longest, or null; pinned
  // pages met on the way leave the LRU list (their last unpin puts them back),
  // pages used again go to its end once.
  TNvxStoragePage* EvictionCandidate() noexcept;
  TPool& PoolFor(int32_t Size);

  void FlushStorage(TNvxStorage& Storage, TNvxFlushSync Sync = TNvxFlushSync::Durable);
  // In a container, after a flush that wrote Pages without a commit: notes
  // them with the container's transaction; after one that committed, the
  // commit took every write before it.
  void NoteUncommitted(TNvxStorage& Storage, ThvCompoundFileIntf& Container, bool Committed, bool Wrote,
                       const std::vector<TNvxStoragePage*>& Pages);
  // In a container, once a transaction that a flush of the storage wrote in
  // was rolled back: the known length and the size-changed mark are taken
  // from the file as it is now, and tiles it holds past the count are stale.
  // The file's length as the file system has it (an error raised as the cache's).
  int64_t StoredSize(TNvxStorage& Storage);
  void SettleLength(TNvxStorage& Storage);
  // The count rises from OldTiles to NewTiles: tiles in between that the file
  // may still hold old bytes for (staleEnd_) become zero pages, modified.
  void CoverStaleTiles(TNvxStorage& Storage, int32_t OldTiles, int32_t NewTiles);
  // Looks at the pages a flush wrote into a container's transaction since:
  // those of a committed transaction are the file's now; those of one rolled
  // back hold bytes the file lacks. Such a page still cached and clean is
  // dropped when the caller gives its changes up (Drop), else made modified
  // again, so that the next flush writes it again; one no longer cached was
  // lost (lostWrites_).
  void SettleUncommitted(TNvxStorage& Storage, bool Drop);
  // For a Spill flush: takes the pages to keep modified out of flushOrder_
  // (recently used or held, and the header with them); false, leaving
  // flushOrder_ whole, when no page past the header stays.
  bool KeepUsedPages(TNvxStorage& Storage);
  // The oldest use of the most recently used modified pages that fit in
  // Bytes, every storage's; above every use when Bytes holds none. Sorts the
  // uses only when a page was pinned or made modified since the last call.
  uint64_t KeptUseFrom(int64_t Bytes);
  // Joint flushes (foundation/NvxJointFlush.h): open ones by file system; a
  // durable flush on that file system joins the one opened last.
  void OpenJointFlush(TNvxJointFlush& Joint);
  void CloseJointFlush(TNvxJointFlush& Joint) noexcept;
  TNvxJointFlush* JointFor(const ThvFileSystem& FileSystem) const noexcept;
  // The one commit of a joint flush, then its written pages are clean.
  void CommitJointFlush(TNvxJointFlush& Joint);
  // A page whose bytes reached the disk: clean, or dropped when an appended
  // page's buffer is better used for the next new one.
  void MarkWritten(TNvxStorage& Storage, TNvxStoragePage* Page);
  // Without sync, on a container (the caller checks): passes written bytes
  // that the container still holds in memory of its own on to its file.
  void PassOnWithoutSync(TNvxStorage& Storage);
  void ReadTileCount(TNvxStorage& Storage);
  void SetBufferTiles(TNvxStorage& Storage, int32_t PageSize);
  void ReopenFile(TNvxStorage& Storage, uint32_t Mode);

  [[noreturn]] void RaiseError(const std::string& Operation, const std::string& Text);
  void Log(int32_t Level, const std::string& Text);
  bool Logging() const noexcept { return static_cast<bool>(log_); }

  mutable platform::CriticalSection lock_{platform::TLockLevel::PageManager};
  std::vector<TFileSystemEntry> fileSystems_;
  std::vector<std::unique_ptr<TNvxStorage>> storages_; // null entries for closed storages
  std::vector<TPool> pools_;
  TNvxPageBuffers buffers_; // before pages_: it outlives them
  std::vector<std::unique_ptr<TNvxStoragePage>> pages_; // every page buffer, cached, stale or pooled
  TNvxStoragePage* lruHead_ = nullptr; // least recently used
  TNvxStoragePage* lruTail_ = nullptr;
  std::atomic<int64_t> cacheLimit_{0}; // read without the lock by the spill check
  int64_t ownLimit_ = 0;                // IncCacheLimit's and DecCacheLimit's, not below 0
  int64_t reserved_ = 0;                // ReserveCache's
  // cacheLimit_ from ownLimit_ and reserved_ (under the lock).
  void SetLimitFromParts();
  int64_t cacheSize_ = 0;
  uint64_t useCount_ = 0; // pins and moves to Modified, ever (TNvxStoragePage::lastUse_)
  std::vector<std::pair<uint64_t, int32_t>> spillUses_; // reused by KeptUseFrom
  // The cut of the last spill (KeptUseFrom) with the use count and the bytes
  // it was found for: the storages one spill flushes share it, as no page is
  // pinned or made modified between their flushes.
  struct TSpillCut {
    uint64_t AtUse = 0;
    int64_t Bytes = -1;
    uint64_t From = 0;
  };
  TSpillCut spillCut_;
  std::atomic<int64_t> modifiedBytes_{0};
  bool syncOnFlush_ = true;
  std::vector<TNvxStoragePage*> flushOrder_; // reused by every flush
  std::vector<TNvxJointFlush*> joints_;      // open joint flushes
  // Adjacent pages joined for one write (kFlushRunBytes, made at the first
  // run), reused by every flush.
  std::unique_ptr<uint8_t[]> flushRun_;
  TLogSink log_;
};

// The process-wide page manager, created on first use.
TNvxPageManager* GetPageManager();
// Puts Manager in place of the process-wide one (null: the next use creates a
// fresh one) and hands back the one it replaces. For tests and shut-down; no
// client of the old manager may be open.
std::unique_ptr<TNvxPageManager> NvxReplacePageManager(std::unique_ptr<TNvxPageManager> Manager);

// ---------------------------------------------------------------------------
// Client storage: one user's handle on a file of the cache

class TNvxClientStorage final : public TObject {
public:
  TNvxClientStorage(TNvxPageManager* Manager, int32_t ClientId, ThvFileSystem* FileSystem);
  // Closes the client; a failure there is logged, not raised. Sites that
  // outlive the client are left without a page and refuse every access.
  ~TNvxClientStorage() override;
  TNvxClientStorage(const TNvxClientStorage&) = delete;
  TNvxClientStorage& operator=(const TNvxClientStorage&) = delete;

  // A client of the same manager, client id and file system; not open, no name.
  static std::unique_ptr<TNvxClientStorage> Clone(const TNvxClientStorage& Other);

  std::u16string FileName; // set by the owner before opening

  TNvxPageManager* Manager() const noexcept { return manager_; }
  ThvFileSystem* FileSystem() const noexcept { return fileSystem_; }
  int32_t ClientId() const noexcept { return clientId_; }
  int32_t StorageId() const noexcept { return storageId_; }

  // Opens the storage of FileName and makes the client's own site. Page size:
  // the storage's when it has one, else the client's, else the tile size.
  TNvxStoragePageSite* Open(bool ReadOnly, bool Exclusive);
  // Creates (or empties) FileName and opens a storage on it with the client's
  // page size (the tile size when 0); makes the client's own site.
  TNvxStoragePageSite* CreateStorage();
  // Releases every site's page, frees the own site and leaves the storage; the
  // last client flushes what is still modified first (and raises when that
  // fails, after closing). StorageId 0.
  void Close();
  // Close for paths that give up after a failure: never raises; false when
  // the last flush failed.
  bool CloseQuietly() noexcept;
  bool IsOpen() const noexcept { return storageId_ != 0; }

  // A new site on this client; the caller owns it.
  std::unique_ptr<TNvxStoragePageSite> CreateSite();
  // The client's own site (null while closed).
  TNvxStoragePageSite* Site() const noexcept { return site_.get(); }

  int32_t PageSize() const noexcept { return pageSize_; }
  // Sets the page size (a divisor or a multiple of the tile size). While open,
  // a change of the storage's buffer size flushes and drops its pages, and the
  // client's sites let go of their pages when the size changes.
  void SetPageSize(int32_t Size);
  // TileCount * tile size; inline, as each record read checks against it.
  int64_t FileSize() const noexcept {
    if (storage_ == nullptr) return 0;
    return static_cast<int64_t>(storage_->TileCount.load(std::memory_order_relaxed)) * storage_->TileSize();
  }
  // The file's length in bytes as far as this client can know it: the file
  // system's own length when this client is the storage's only user and
  // nothing is unwritten, else FileSize (the cache counts whole tiles).
  int64_t ExactFileSize() const;
  // FileSize div PageSize, + 1 for a remainder.
  int32_t PageCount() const;
  // Sets the file's length to Count pages (at least one tile); pages beyond
  // the new end are dropped with their changes. The file changes at the next flush.
  void SetPageCount(int32_t Count);
  bool IsReadOnly() const;
  TNvxStorage* Storage() const noexcept { return storage_; }

  // Writes every modified page of the storage (every client's) and makes it
  // durable, in an order that a crash cannot turn into a file whose header
  // counts what is not there (see SetHeaderBytes). Deferred: written without
  // sync (the order holds against a process that dies, not against a power
  // loss); the next durable flush makes these writes durable too. Spill:
  // Deferred that leaves the pages used of late modified (TNvxFlushSync).
  void Flush(TNvxFlushSync Sync = TNvxFlushSync::Durable);
  // The first Bytes of the file are its header, which counts what the rest
  // holds (records, pages, free blocks). A flush writes the rest first and
  // makes it durable, then the header, and cuts the file only after that, so
  // that a crash at any point leaves a header that counts only bytes that are
  // in the file. 0 (the default): no header. A setting of the storage, shared
  // by its clients.
  void SetHeaderBytes(int32_t Bytes);
  // Mark bytes that the file holds at Offset (within the header) while a
  // flush writes the rest of it in place: written and made durable before any
  // other byte, and replaced by the header's own bytes when the header is
  // written last. A file found with the mark was left by a crash in the middle
  // of a flush. Empty: no mark. A setting of the storage, shared by its clients.
  void SetFlushMark(int32_t Offset, std::vector<uint8_t> Mark);
  // When on, a page made past the file's end (NewPage) leaves the cache as
  // soon as a flush has written it while the cache is at its budget and no
  // site holds it: its buffer goes back to the pool for the next new page. A
  // file that grows by appends it seldom reads back (a table's data file)
  // then reuses a few buffers instead of evicting older pages for pages
  // written once. Within the budget written pages stay, as any page does. A
  // page read from the file stays as before. Off by default; a setting of the
  // storage, shared by its clients.
  void SetReleaseAppendedPages(bool Release);
  // Flushes, then drops every cached page of the storage and reads the file's
  // length again: the next accesses read what is in the file now.
  void Refresh();
  // Drops every modified page of the storage unwritten and reads the file's length again.
  void DiscardChanges();
  // Reopens the file for shared reading and writing.
  void Reopen();

private:
  friend class TNvxStoragePageSite;

  TNvxStorage& OpenStorageOrRaise(const char* Operation) const;
  void AttachOwnSite();
  void ReleaseSites() noexcept;
  void CheckPageSize(int32_t Size, int32_t TileSize) const;

  TNvxPageManager* manager_;
  ThvFileSystem* fileSystem_;
  int32_t pageSize_ = 0;
  int32_t clientId_;
  int32_t storageId_ = 0;
  TNvxStorage* storage_ = nullptr;
  std::unique_ptr<TNvxStoragePageSite> site_;
  TNvxStoragePageSite* firstSite_ = nullptr; // every site of the client
};

// ---------------------------------------------------------------------------
// Page site: one current page of a client

class TNvxStoragePageSite final : public TObject {
public:
  explicit TNvxStoragePageSite(TNvxClientStorage* Client);
  ~TNvxStoragePageSite() override;
  TNvxStoragePageSite(const TNvxStoragePageSite&) = delete;
  TNvxStoragePageSite& operator=(const TNvxStoragePageSite&) = delete;

  TNvxClientStorage* Client() const noexcept { return client_; }
  // The current page number in the client's page size; -1 none.
  int32_t PageNo() const noexcept { return pageNo_; }
  // Byte offset of the current page within the cached buffer.
  int32_t Offset() const noexcept { return offset_; }
  TNvxStoragePage* Page() const noexcept { return page_; }

  // Makes a page current for reading; 0 <= PageNo < PageCount, else
  // "Loading page: Invalid page no". Staying on the current page costs nothing.
  void LoadPage(int32_t PageNo) {
    if (PageNo == pageNo_ && page_ != nullptr && page_->State() != TNvxPageState::Stale) [[likely]]
      return;
    Fetch(PageNo, false);
  }
  // As LoadPage; a page found cached has the cache lines at Ahead's offsets
  // (within the page) fetched as soon as its bytes are placed, before the
  // page is pinned, so that the reader's first reads wait on memory together
  // with the cache's own work instead of after it. Ahead is only a hint.
  void LoadPage(int32_t PageNo, std::span<const int32_t> Ahead) {
    if (PageNo == pageNo_ && page_ != nullptr && page_->State() != TNvxPageState::Stale) [[likely]]
      return;
    Fetch(PageNo, false, Ahead);
  }
  // Makes a page current for writing; a page beyond the end of the file is
  // created (zeros) and the file grows to hold it.
  void NewPage(int32_t PageNo) { Fetch(PageNo, true); }
  // Lets go of the current page.
  void Release();

  // Byte access at offsets within the client's page; an access that does not
  // fit in the page raises "Accessing page: Offset out of page". Every access
  // first reads a stale page again. Writers mark the page modified.
  uint16_t ReadWord(int32_t Offset) { return Load<uint16_t>(Offset); }
  int32_t ReadInteger(int32_t Offset) { return Load<int32_t>(Offset); }
  void WriteWord(int32_t Offset, uint16_t Value) { Store(Offset, Value); }
  void WriteInteger(int32_t Offset, int32_t Value) { Store(Offset, Value); }
  // Copies Count bytes from the page at SrcOffset to Dest + DestOffset.
  void ReadBytes(int32_t SrcOffset, void* Dest, int32_t Count, int32_t DestOffset) {
    std::memcpy(static_cast<uint8_t*>(Dest) + DestOffset, Bytes(SrcOffset, Count), static_cast<uint32_t>(Count));
  }
  // Copies Count bytes from Source + SourceOffset into the page at DestOffset.
  void WriteBytes(const void* Source, int32_t SourceOffset, int32_t Count, int32_t DestOffset) {
    uint8_t* target = Bytes(DestOffset, Count);
    std::memcpy(target, static_cast<const uint8_t*>(Source) + SourceOffset, static_cast<uint32_t>(Count));
    MarkModified();
  }
  // Moves bytes within the page (the ranges may overlap).
  void MoveBytes(int32_t FromOffset, int32_t ToOffset, int32_t Count);
  // Copies bytes from the other site's current page into this page.
  void CopyFrom(TNvxStoragePageSite& OtherSite, int32_t SrcOffset, int32_t Count, int32_t DestOffset);
  // Makes PageNo current for writing with a copy of the current page's bytes.
  void CopyToPage(int32_t PageNo);
  // The current page's bytes when the site holds page PageNo and it is not
  // stale, else null; costs no lock (the fast check of a walk).
  uint8_t* HeldPage(int32_t PageNo) const noexcept {
    return PageNo == pageNo_ && page_ != nullptr && page_->State() != TNvxPageState::Stale ? current_ : nullptr;
  }
  // Address of the current page's bytes (PageSize of them); valid while the
  // site stays on the page. Writing through it needs MarkModified.
  uint8_t* PageData() { return Bytes(0, 0); }
  // A clean page joins its storage's modified list, marked with the client's id.
  void MarkModified() {
    if (page_ == nullptr) [[unlikely]]
      Refetch();
    if (page_->State() == TNvxPageState::Clean) [[unlikely]]
      MarkModifiedSlow();
  }

private:
  friend class TNvxClientStorage;

  // The page's bytes at Offset, after reading a stale page again; Count bytes must fit.
  uint8_t* Bytes(int32_t Offset, int32_t Count) {
    if (page_ == nullptr || page_->State() == TNvxPageState::Stale) [[unlikely]]
      Refetch();
    if (static_cast<uint32_t>(Offset) > static_cast<uint32_t>(pageBytes_) ||
        static_cast<uint32_t>(Count) > static_cast<uint32_t>(pageBytes_ - Offset)) [[unlikely]]
      ThrowOutOfPage(Offset, Count);
    return current_ + Offset;
  }
  template <typename T>
  T Load(int32_t Offset) {
    T value;
    std::memcpy(&value, Bytes(Offset, sizeof(T)), sizeof(T));
    return value;
  }
  template <typename T>
  void Store(int32_t Offset, T Value) {
    std::memcpy(Bytes(Offset, sizeof(T)), &Value, sizeof(T));
    MarkModified();
  }

  void Fetch(int32_t PageNo, bool ForWrite, std::span<const int32_t> Ahead = {});
  void Refetch();
  void MarkModifiedSlow();
  void ReleaseLocked() noexcept;
  void Detach() noexcept;
  void SetCurrent(TNvxStoragePage* Page, int32_t PageNo, int32_t Offset, int32_t PageBytes) noexcept;
  [[noreturn]] void ThrowOutOfPage(int32_t Offset, int32_t Count) const;

  TNvxClientStorage* client_;
  int32_t pageNo_ = -1;
  int32_t offset_ = 0;
  TNvxStoragePage* page_ = nullptr; // pinned while held
  uint8_t* current_ = nullptr;      // page bytes: buffer + offset
  int32_t pageBytes_ = 0;           // the client's page size when fetched
  TNvxStoragePageSite* prevSite_ = nullptr; // the client's list of sites
  TNvxStoragePageSite* nextSite_ = nullptr;
};
