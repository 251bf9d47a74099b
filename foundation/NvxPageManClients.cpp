// Client storages and page sites of the page manager.

#include <algorithm>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/Format.h"

// ---------------------------------------------------------------------------
// Client storage

TNvxClientStorage::TNvxClientStorage(TNvxPageManager* Manager, int32_t ClientId, ThvFileSystem* FileSystem)
    : manager_(Manager), fileSystem_(FileSystem), clientId_(ClientId) {}

TNvxClientStorage::~TNvxClientStorage() {
  try {
    Close();
  } catch (const std::exception& e) {
    std::lock_guard guard(manager_->lock_);
    if (manager_->Logging()) manager_->Log(3, std::string("Closing storage: ") + e.what());
  }
  while (firstSite_ != nullptr) firstSite_->Detach();
}

std::unique_ptr<TNvxClientStorage> TNvxClientStorage::Clone(const TNvxClientStorage& Other) {
  return std::make_unique<TNvxClientStorage>(Other.manager_, Other.clientId_, Other.fileSystem_);
}

TNvxStorage& TNvxClientStorage::OpenStorageOrRaise(const char* Operation) const {
  if (storage_ == nullptr) throw ENvxPageManager(Operation, "Storage is not open");
  return *storage_;
}

void TNvxClientStorage::CheckPageSize(int32_t Size, int32_t TileSize) const {
  if (Size <= 0 || (TileSize % Size != 0 && Size % TileSize != 0))
    throw ENvxPageManager("Setting page size", platform::StrFormat("Invalid page size %d", static_cast<int>(Size)));
}

void TNvxClientStorage::AttachOwnSite() { site_ = std::make_unique<TNvxStoragePageSite>(this); }

void TNvxClientStorage::ReleaseSites() noexcept {
  for (TNvxStoragePageSite* site = firstSite_; site != nullptr; site = site->nextSite_) site->ReleaseLocked();
}

TNvxStoragePageSite* TNvxClientStorage::Open(bool ReadOnly, bool Exclusive) {
  Close();
  if (fileSystem_ == nullptr) throw ENvxPageManager("Opening storage", "No file system");
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  const int32_t id = manager_->OpenStorage(fileSystem_, FileName, Exclusive, ReadOnly);
  TNvxStorage& storage = *manager_->Storage(id);
  if (storage.PageSize > 0) {
    pageSize_ = storage.PageSize;
  } else {
    const int32_t size = pageSize_ > 0 ? pageSize_ : storage.TileSize();
    try {
      CheckPageSize(size, storage.TileSize());
      manager_->SetBufferTiles(storage, size);
    } catch (...) {
      manager_->ReleaseStorage(id);
      throw;
    }
    storage.PageSize = size;
    pageSize_ = size;
  }
  storageId_ = id;
  storage_ = &storage;
  AttachOwnSite();
  return site_.get();
}

TNvxStoragePageSite* TNvxClientStorage::CreateStorage() {
  Close();
  if (fileSystem_ == nullptr) throw ENvxPageManager("Creating storage", "No file system");
  const int32_t tileSize = TNvxStorage::TileSizeOf(fileSystem_);
  const int32_t size = pageSize_ > 0 ? pageSize_ : tileSize;
  CheckPageSize(size, tileSize);
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  const int32_t id = manager_->CreateStorage(fileSystem_, FileName);
  TNvxStorage& storage = *manager_->Storage(id);
  manager_->SetBufferTiles(storage, size);
  storage.PageSize = size;
  pageSize_ = size;
  storageId_ = id;
  storage_ = &storage;
  AttachOwnSite();
  return site_.get();
}

bool TNvxClientStorage::CloseQuietly() noexcept {
  try {
    Close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TNvxClientStorage::Close() {
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  ReleaseSites();
  site_.reset();
  if (storage_ == nullptr) return;
  TNvxStorage& storage = *storage_;
  const int32_t id = storageId_;
  storage_ = nullptr;
  storageId_ = 0;
  // The last client writes what nobody flushed, so that closing loses nothing.
  std::exception_ptr failure;
  if (storage.UseCount == 1 && storage.ModifiedPageCount() > 0) {
    try {
      manager_->FlushStorage(storage);
    } catch (...) {
      failure = std::current_exception();
    }
  }
  manager_->ReleaseStorage(id);
  if (failure) std::rethrow_exception(failure);
}

std::unique_ptr<TNvxStoragePageSite> TNvxClientStorage::CreateSite() {
  return std::make_unique<TNvxStoragePageSite>(this);
}

void TNvxClientStorage::SetPageSize(int32_t Size) {
  if (storage_ == nullptr) {
    if (Size != 0) CheckPageSize(Size, TNvxStorage::TileSizeOf(fileSystem_));
    pageSize_ = Size;
    return;
  }
  CheckPageSize(Size, storage_->TileSize());
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  manager_->SetBufferTiles(*storage_, Size);
  storage_->PageSize = Size;
  // Page numbers of the old size mean other bytes now.
  if (Size != pageSize_) ReleaseSites();
  pageSize_ = Size;
}

int64_t TNvxClientStorage::ExactFileSize() const {
  if (storage_ == nullptr) return 0;
  // The counts change under the manager's lock when other clients join.
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  const int64_t cached = FileSize();
  if (storage_->UseCount == 1 && storage_->ModifiedPageCount() == 0) {
    try {
      return std::min(cached, storage_->FileSystem->GetFileSize(storage_->Handle));
    } catch (const platform::Exception&) {
      // The tile count stands.
    }
  }
  return cached;
}

int32_t TNvxClientStorage::PageCount() const {
  if (storage_ == nullptr || pageSize_ <= 0) return 0;
  const int64_t size = FileSize();
  const int64_t count = size / pageSize_ + (size % pageSize_ != 0 ? 1 : 0);
  return static_cast<int32_t>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max()));
}

void TNvxClientStorage::SetPageCount(int32_t Count) {
  TNvxStorage& storage = OpenStorageOrRaise("Setting page count");
  const int64_t tileSize = storage.TileSize();
  const int64_t tiles = (static_cast<int64_t>(std::max(Count, 0)) * pageSize_ - 1) / tileSize + 1;
  if (tiles > std::numeric_limits<int32_t>::max())
    throw ENvxPageManager("Setting page count", platform::StrFormat("Invalid page count %d", static_cast<int>(Count)));
  // The length changes only under the lock: an unchanged one needs none (an
  // append sets it for every record).
  if (tiles == storage.TileCount.load(std::memory_order_relaxed)) return;
  // The file system's lock first: a rise may read the file's length.
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  const int32_t oldTiles = storage.TileCount;
  if (tiles == oldTiles) return;
  // A rolled-back flush may have brought the file's old length and tiles back.
  if (tiles > oldTiles && storage.writtenFrom_ != 0) manager_->SettleLength(storage);
  // Tiles taken in again after a cut read as zeros, not as the file's old bytes.
  if (tiles > oldTiles && storage.staleEnd_ > oldTiles)
    manager_->CoverStaleTiles(storage, oldTiles, static_cast<int32_t>(tiles));
  storage.TileCount = static_cast<int32_t>(tiles);
  storage.sizeChanged_ = true;
  if (site_ != nullptr) site_->ReleaseLocked();
  if (tiles < oldTiles) {
    // Cutting the file drops the pages beyond its new end, changes included.
    // The file keeps their bytes until the next flush sets its length.
    const int64_t held = (storage.knownSize_ + tileSize - 1) / tileSize;
    storage.staleEnd_ = static_cast<int32_t>(std::max<int64_t>(storage.staleEnd_, std::min<int64_t>(oldTiles, held)));
    manager_->DropPagesFrom(storage, static_cast<int32_t>(tiles));
  }
}

bool TNvxClientStorage::IsReadOnly() const { return storage_ != nullptr && storage_->ReadOnly; }

void TNvxClientStorage::Flush(TNvxFlushSync Sync) {
  TNvxStorage& storage = OpenStorageOrRaise("Saving tile");
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  manager_->FlushStorage(storage, Sync);
}

void TNvxClientStorage::SetHeaderBytes(int32_t Bytes) {
  TNvxStorage& storage = OpenStorageOrRaise("Setting the header");
  std::lock_guard guard(manager_->lock_);
  storage.headerBytes_ = std::max(Bytes, 0);
}

void TNvxClientStorage::SetReleaseAppendedPages(bool Release) {
  TNvxStorage& storage = OpenStorageOrRaise("Setting the release of appended pages");
  std::lock_guard guard(manager_->lock_);
  storage.releasesAppended_ = Release;
}

void TNvxClientStorage::SetFlushMark(int32_t Offset, std::vector<uint8_t> Mark) {
  TNvxStorage& storage = OpenStorageOrRaise("Setting the flush mark");
  if (Offset < 0) throw ENvxPageManager("Setting the flush mark", "Invalid offset");
  std::lock_guard guard(manager_->lock_);
  storage.flushMarkOffset_ = Offset;
  storage.flushMark_ = std::move(Mark);
}

void TNvxClientStorage::Refresh() {
  TNvxStorage& storage = OpenStorageOrRaise("Refreshing storage");
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  manager_->FlushStorage(storage);
  manager_->DropAllPages(storage);
  manager_->ReadTileCount(storage);
}

void TNvxClientStorage::DiscardChanges() {
  TNvxStorage& storage = OpenStorageOrRaise("Discarding changes");
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  // Pages written into a container's transaction that was rolled back since
  // go too: the file holds what the last commit left there. The modified
  // pages go even when the file cannot be asked now (a container whose
  // rollback failed on a full disk): a later close must not write them.
  std::exception_ptr failure;
  try {
    manager_->SettleUncommitted(storage, true);
  } catch (...) {
    failure = std::current_exception();
  }
  storage.lostWrites_ = false;
  manager_->DropModifiedPages(storage);
  if (failure) std::rethrow_exception(failure);
  manager_->ReadTileCount(storage);
  // Pages made beyond the file's end and never written go as well.
  manager_->DropPagesFrom(storage, storage.TileCount);
}

void TNvxClientStorage::Reopen() {
  OpenStorageOrRaise("Reopening storage");
  const TNvxPageManager::TIoLock lock(*manager_, fileSystem_);
  manager_->ReopenStorage(storageId_);
}

// ---------------------------------------------------------------------------
// Page site

TNvxStoragePageSite::TNvxStoragePageSite(TNvxClientStorage* Client) : client_(Client) {
  std::lock_guard guard(client_->manager_->lock_);
  nextSite_ = client_->firstSite_;
  if (nextSite_ != nullptr) nextSite_->prevSite_ = this;
  client_->firstSite_ = this;
}

TNvxStoragePageSite::~TNvxStoragePageSite() {
  if (client_ != nullptr) Detach();
}

void TNvxStoragePageSite::Detach() noexcept {
  std::lock_guard guard(client_->manager_->lock_);
  ReleaseLocked();
  if (prevSite_ != nullptr) prevSite_->nextSite_ = nextSite_;
  else client_->firstSite_ = nextSite_;
  if (nextSite_ != nullptr) nextSite_->prevSite_ = prevSite_;
  prevSite_ = nextSite_ = nullptr;
  client_ = nullptr;
}

void TNvxStoragePageSite::SetCurrent(TNvxStoragePage* Page, int32_t PageNo, int32_t Offset,
                                     int32_t PageBytes) noexcept {
  page_ = Page;
  pageNo_ = PageNo;
  offset_ = Offset;
  current_ = Page != nullptr ? Page->Data() + Offset : nullptr;
  pageBytes_ = PageBytes;
}

void TNvxStoragePageSite::ReleaseLocked() noexcept {
  if (page_ != nullptr) client_->manager_->Unpin(page_);
  SetCurrent(nullptr, -1, 0, 0);
}

void TNvxStoragePageSite::Release() {
  if (client_ == nullptr) return;
  std::lock_guard guard(client_->manager_->lock_);
  ReleaseLocked();
}

void TNvxStoragePageSite::Fetch(int32_t PageNo, bool ForWrite, std::span<const int32_t> Ahead) {
  if (client_ == nullptr) throw ENvxPageManager("Loading page", "Storage is not open");
  TNvxStorage& storage = client_->OpenStorageOrRaise("Loading page");
  // Where the page lies: the buffer of whole tiles that holds it, and the
  // offset in it; by shifts when tile and buffer sizes are powers of two.
  const int64_t pageSize = client_->pageSize_;
  const int64_t tileSize = storage.TileSize();
  const int64_t bufferTiles = storage.BufferTiles();
  const int64_t position = PageNo * pageSize;
  // A page to read starts within the file (PageCount, without its division).
  if (PageNo < 0 || (!ForWrite && position >= client_->FileSize()))
    throw ENvxPageManager("Loading page", "Invalid page no");
  int64_t firstTile, endTile;
  if (storage.bufferShift_ >= 0) [[likely]] {
    firstTile = (position >> storage.bufferShift_) * bufferTiles;
    endTile = (position + pageSize + tileSize - 1) >> storage.tileShift_;
  } else {
    firstTile = position / (tileSize * bufferTiles) * bufferTiles;
    endTile = (position + pageSize + tileSize - 1) / tileSize;
  }
  const int64_t offset = position - firstTile * tileSize;
  if (endTile > std::numeric_limits<int32_t>::max()) throw ENvxPageManager("Loading page", "Invalid page no");
  if (offset + pageSize > bufferTiles * tileSize)
    throw ENvxPageManager("Loading page", "Page size does not fit the storage's buffers");

  TNvxPageManager& manager = *client_->manager_;
  std::unique_lock guard(manager.lock_);
  // One look-up in the cache; a page it lacks is read from the file, and the
  // file system's outer lock comes before the manager's (the lock order): the
  // look-up is made again under both.
  const auto tile = static_cast<int32_t>(firstTile);
  uint8_t* cachedData = nullptr;
  TNvxStoragePage* cached = storage.FindPage(tile, cachedData);
  if (cached != nullptr)
    for (const int32_t at : Ahead) __builtin_prefetch(cachedData + offset + at);
  // A write past the end after a rolled-back flush reads the file's length
  // again first: the rollback may have brought old tiles back.
  const bool settle = ForWrite && endTile > storage.TileCount && storage.writtenFrom_ != 0;
  std::optional<TNvxPageManager::TIoLock> io;
  if ((settle || (cached == nullptr && firstTile < storage.TileCount)) && storage.FileSystem->OuterLock() != nullptr) {
    guard.unlock();
    io.emplace(manager, storage.FileSystem);
    if (settle) manager.SettleLength(storage);
    cached = storage.FindPage(tile);
  }
  if (page_ != nullptr && page_->State() != TNvxPageState::Stale && page_->storage_ == &storage &&
      page_->firstTile_ == firstTile) {
    SetCurrent(page_, PageNo, static_cast<int32_t>(offset), static_cast<int32_t>(pageSize));
  } else {
    // Letting go of the old page cannot take the cached one: only a stale
    // page (never in the cache) leaves by an unpin.
    ReleaseLocked();
    TNvxStoragePage* page = cached;
    if (page == nullptr && firstTile < storage.TileCount) page = manager.ReadPage(storage, tile);
    else if (page == nullptr && ForWrite) page = manager.CreatePage(storage, tile);
    if (page != nullptr) manager.Pin(page);
    SetCurrent(page, PageNo, static_cast<int32_t>(offset), static_cast<int32_t>(pageSize));
  }
  // Writing a page beyond the end makes the file hold it; tiles that a cut
  // left in the file read as zeros.
  if (ForWrite && endTile > storage.TileCount) {
    if (storage.staleEnd_ > storage.TileCount)
      manager.CoverStaleTiles(storage, storage.TileCount, static_cast<int32_t>(endTile));
    storage.TileCount = static_cast<int32_t>(endTile);
    storage.sizeChanged_ = true;
  }
}

void TNvxStoragePageSite::Refetch() {
  if (client_ == nullptr) throw ENvxPageManager("Accessing page", "Storage is not open");
  if (pageNo_ < 0) throw ENvxPageManager("Accessing page", "No page is current");
  Fetch(pageNo_, false);
  if (page_ == nullptr) throw ENvxPageManager("Accessing page", "No page is current");
}

void TNvxStoragePageSite::MarkModifiedSlow() {
  std::lock_guard guard(client_->manager_->lock_);
  client_->manager_->MarkModified(page_, client_->clientId_);
}

void TNvxStoragePageSite::ThrowOutOfPage(int32_t Offset, int32_t Count) const {
  throw ENvxPageManager("Accessing page",
                        platform::StrFormat("Offset out of page (%d bytes at %d in a page of %d)", static_cast<int>(Count),
                                            static_cast<int>(Offset), static_cast<int>(pageBytes_)));
}

void TNvxStoragePageSite::MoveBytes(int32_t FromOffset, int32_t ToOffset, int32_t Count) {
  const uint8_t* source = Bytes(FromOffset, Count);
  uint8_t* target = Bytes(ToOffset, Count);
  std::memmove(target, source, static_cast<uint32_t>(Count));
  MarkModified();
}

void TNvxStoragePageSite::CopyFrom(TNvxStoragePageSite& OtherSite, int32_t SrcOffset, int32_t Count,
                                   int32_t DestOffset) {
  // The other page is pinned by its site, so reading this one again cannot move it.
  const uint8_t* source = OtherSite.Bytes(SrcOffset, Count);
  uint8_t* target = Bytes(DestOffset, Count);
  std::memmove(target, source, static_cast<uint32_t>(Count));
  MarkModified();
}

void TNvxStoragePageSite::CopyToPage(int32_t PageNo) {
  if (PageNo == pageNo_) return;
  const uint8_t* source = Bytes(0, pageBytes_);
  const int32_t count = pageBytes_;
  TNvxPageManager& manager = *client_->manager_;
  const TNvxPageManager::TIoLock lock(manager, client_->fileSystem_);
  // The source page stays pinned while this site moves to the new one.
  TNvxStoragePage* sourcePage = page_;
  manager.Pin(sourcePage);
  try {
    Fetch(PageNo, true);
    std::memmove(current_, source, static_cast<size_t>(count));
    MarkModified();
  } catch (...) {
    manager.Unpin(sourcePage);
    throw;
  }
  manager.Unpin(sourcePage);
}
