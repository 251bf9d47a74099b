#include "foundation/NvxPageMan.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxJointFlush.h"
#include "foundation/NvxPageSpill.h"
#include "foundation/NvxString.h"
#include "foundation/hvCompoundFile.h"
#include "platform/File.h"
#include "platform/Format.h"
#include "platform/Invariant.h"
#include "platform/LastError.h"

namespace {

// Page buffers are aligned to the memory page, so that copies run at full speed.
constexpr size_t kBufferAlignment = 4096;

size_t BufferBytes(int32_t Size) {
  return (static_cast<size_t>(Size) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
}

// The state that marks a page modified by a client whose id is not positive.
constexpr int32_t kAnonymousWriter = 1;


std::string Utf8(std::u16string_view text) { return NvxUtf16ToUtf8(text); }

uint32_t OpenMode(bool exclusive, bool readOnly) {
  return (exclusive ? platform::fmShareExclusive : platform::fmShareDenyNone) |
         (readOnly ? platform::fmOpenRead : platform::fmOpenReadWrite);
}

// The name as FindStorage compares it: the file system's full form of the
// name in code page 1252, so that two spellings of one path ("sub/../t.dat",
// "t.dat") find one storage and one cache. Never cut: two long paths that
// differ only past a cut would otherwise share a cache.
std::string CompareName(ThvFileSystem* fileSystem, std::u16string_view name) {
  return fileSystem->ExpandFileName(NvxWideToAnsi(name));
}

[[noreturn]] void RaiseAccessDenied(std::u16string_view name, uint32_t error) {
  throw ENvxPMStorageAccessDenied(platform::StrFormat("Cannot open storage \"%s\": %s", Utf8(name).c_str(),
                                                      platform::SystemErrorMessage(error).c_str()));
}

} // namespace

// ---------------------------------------------------------------------------
// Exceptions

ENvxPageManager::ENvxPageManager(std::string Operation, std::string Text)
    : platform::Exception(Operation + ": " + Text), operation_(std::move(Operation)), text_(std::move(Text)) {}

ENvxPageManager::ENvxPageManager(std::string Message) : platform::Exception(Message), text_(std::move(Message)) {}

// ---------------------------------------------------------------------------
// Page and storage

TNvxStoragePage::TNvxStoragePage(int32_t Size, TNvxPageBuffers& Buffers)
    : data_(nullptr, Release{&Buffers, BufferBytes(Size)}), size_(Size) {
  // Taken here, after zeroed_'s own initialiser, which would clear the flag
  // Take sets.
  data_.reset(Buffers.Take(BufferBytes(Size), &zeroed_));
}

TNvxStorage::TNvxStorage(ThvFileSystem* FileSystem, std::u16string Name, ThvFileHandle Handle, bool ReadOnly,
                         bool Exclusive)
    : Name(std::move(Name)), FileSystem(FileSystem), ReadOnly(ReadOnly), Exclusive(Exclusive),
      Handle(Handle), tileSize_(TileSizeOf(FileSystem)), compareName_(CompareName(FileSystem, this->Name)) {
  SetGeometry(1);
  Rehash(64);
}

void TNvxStorage::SetGeometry(int32_t BufferTiles) noexcept {
  bufferTiles_ = BufferTiles;
  const int64_t bufferBytes = int64_t{BufferTiles} * tileSize_;
  const bool shifts = std::has_single_bit(static_cast<uint64_t>(tileSize_)) &&
                      std::has_single_bit(static_cast<uint64_t>(bufferBytes));
  tileShift_ = shifts ? std::countr_zero(static_cast<uint64_t>(tileSize_)) : -1;
  bufferShift_ = shifts ? std::countr_zero(static_cast<uint64_t>(bufferBytes)) : -1;
}

TNvxStorage::~TNvxStorage() = default;

int32_t TNvxStorage::TileSizeOf(ThvFileSystem* FileSystem) {
  const int32_t size = FileSystem != nullptr ? FileSystem->GetTileSize() : 0;
  return size > 0 ? size : kDefaultTileSize;
}

TNvxStoragePage* TNvxStorage::FindPage(int32_t FirstTile, uint8_t*& Data) const noexcept {
  const Bucket& bucket = buckets_[BucketOf(FirstTile)];
  for (size_t i = 0; i < Bucket::kFront; ++i)
    if (bucket.Tiles[i] == FirstTile) [[likely]] {
      Data = bucket.Data[i];
      return bucket.Front[i];
    }
  const TNvxStoragePage* last = bucket.Front[Bucket::kFront - 1];
  if (last == nullptr) return nullptr;
  for (TNvxStoragePage* page = last->nextInBucket_; page != nullptr; page = page->nextInBucket_)
    if (page->firstTile_ == FirstTile) {
      Data = page->Data();
      return page;
    }
  return nullptr;
}

void TNvxStorage::PushFront(Bucket& Into, TNvxStoragePage* Page) noexcept {
  Page->nextInBucket_ = Into.Front[0];
  for (size_t i = Bucket::kFront - 1; i > 0; --i) {
    Into.Tiles[i] = Into.Tiles[i - 1];
    Into.Data[i] = Into.Data[i - 1];
    Into.Front[i] = Into.Front[i - 1];
  }
  Into.Tiles[0] = Page->firstTile_;
  Into.Data[0] = Page->Data();
  Into.Front[0] = Page;
}

void TNvxStorage::SetFront(Bucket& Into, TNvxStoragePage* Head) noexcept {
  TNvxStoragePage* page = Head;
  for (size_t i = 0; i < Bucket::kFront; ++i) {
    Into.Tiles[i] = page != nullptr ? page->firstTile_ : -1;
    Into.Data[i] = page != nullptr ? page->Data() : nullptr;
    Into.Front[i] = page;
    if (page != nullptr) page = page->nextInBucket_;
  }
}

void TNvxStorage::InsertPage(TNvxStoragePage* Page) {
  // Only a buffer just filled for this storage joins its hash.
  NVX_INVARIANT(Page->State() == TNvxPageState::Clean && Page->storage_ == this && !Page->inHash_ &&
                Page->pinCount_ == 0 && Page->firstTile_ >= 0);
  if (static_cast<size_t>(cachedCount_) >= buckets_.size()) Rehash(buckets_.size() * 2);
  PushFront(buckets_[BucketOf(Page->firstTile_)], Page);
  Page->inHash_ = true;
  ++cachedCount_;
}

void TNvxStorage::RemovePage(TNvxStoragePage* Page) noexcept {
  NVX_INVARIANT(Page->inHash_ && Page->storage_ == this);
  Bucket& bucket = buckets_[BucketOf(Page->firstTile_)];
  TNvxStoragePage* previous = nullptr;
  size_t place = 0; // of Page in the chain
  for (TNvxStoragePage* page = bucket.Head(); page != nullptr;
       previous = page, page = page->nextInBucket_, ++place) {
    if (page == Page) {
      if (previous == nullptr) SetFront(bucket, Page->nextInBucket_);
      else previous->nextInBucket_ = Page->nextInBucket_;
      if (previous != nullptr && place < Bucket::kFront) SetFront(bucket, bucket.Head());
      Page->nextInBucket_ = nullptr;
      Page->inHash_ = false;
      --cachedCount_;
      return;
    }
  }
  NVX_INVARIANT(!"a page marked as hashed is in its bucket");
}

void TNvxStorage::Rehash(size_t BucketCount) {
  BucketCount = std::bit_ceil(std::max<size_t>(BucketCount, 64));
  std::vector<Bucket, TNvxTableAllocator<Bucket>> old(BucketCount);
  old.swap(buckets_);
  bucketShift_ = 32 - static_cast<uint32_t>(std::countr_zero(BucketCount));
  for (const Bucket& from : old) {
    for (TNvxStoragePage* chain = from.Head(); chain != nullptr;) {
      TNvxStoragePage* next = chain->nextInBucket_;
      PushFront(buckets_[BucketOf(chain->firstTile_)], chain);
      chain = next;
    }
  }
}

// ---------------------------------------------------------------------------
// Manager: the lock order towards the file systems

TNvxPageManager::TIoLock::TIoLock(const TNvxPageManager& Manager, ThvFileSystem* FileSystem)
    : outer_(FileSystem != nullptr ? FileSystem->OuterLock() : nullptr), inner_(Manager.lock_) {
  if (outer_ != nullptr) outer_->Enter();
  try {
    inner_.Enter();
  } catch (...) {
    if (outer_ != nullptr) outer_->Leave();
    throw;
  }
}

TNvxPageManager::TIoLock::~TIoLock() {
  inner_.Leave();
  if (outer_ != nullptr) outer_->Leave();
}

// ---------------------------------------------------------------------------
// Manager: file systems and budget

TNvxPageManager::TNvxPageManager() = default;

TNvxPageManager::~TNvxPageManager() {
  // Every site has let go of its page before the manager goes.
  for ([[maybe_unused]] const auto& page : pages_) NVX_INVARIANT(page->pinCount_ == 0);
}

void TNvxPageManager::SetLog(TLogSink Sink) {
  std::lock_guard guard(lock_);
  log_ = std::move(Sink);
}

void TNvxPageManager::Log(int32_t Level, const std::string& Text) {
  if (log_) log_(Level, Text);
}

void TNvxPageManager::RaiseError(const std::string& Operation, const std::string& Text) {
  if (Logging()) Log(3, Operation + ": " + Text);
  throw ENvxPageManager(Operation, Text);
}

void TNvxPageManager::RegisterFileSystem(std::u16string_view Name, std::unique_ptr<ThvFileSystem> FileSystem) {
  std::lock_guard guard(lock_);
  fileSystems_.push_back(TFileSystemEntry{std::u16string(Name), std::move(FileSystem), 0});
}

ThvFileSystem* TNvxPageManager::AcquireFileSystem(std::u16string_view Name) {
  std::lock_guard guard(lock_);
  for (TFileSystemEntry& entry : fileSystems_) {
    if (NvxCompareStrW(entry.Name, Name) == 0) {
      ++entry.UseCount;
      return entry.FileSystem.get();
    }
  }
  return nullptr;
}

void TNvxPageManager::ReleaseFileSystem(ThvFileSystem* FileSystem) {
  std::unique_ptr<ThvFileSystem> closing;
  {
    std::lock_guard guard(lock_);
    auto entry = std::find_if(fileSystems_.begin(), fileSystems_.end(),
                              [&](const TFileSystemEntry& e) { return e.FileSystem.get() == FileSystem; });
    const std::string root = FileSystem != nullptr ? NvxAnsiToUtf8(FileSystem->GetRootPath()) : std::string();
    if (entry == fileSystems_.end())
      RaiseError("Releasing file system", platform::StrFormat("File system \"%s\" not fond", root.c_str()));
    if (entry->UseCount <= 1) {
      for (const auto& storage : storages_)
        if (storage != nullptr && storage->FileSystem == FileSystem)
          RaiseError("Releasing file system", platform::StrFormat("File system \"%s\" is in use", root.c_str()));
    }
    if (--entry->UseCount >= 1) return;
    closing = std::move(entry->FileSystem);
    fileSystems_.erase(entry);
  }
  closing->Close();
}

void TNvxPageManager::IncCacheLimit(int32_t KB) {
  std::lock_guard guard(lock_);
  ownLimit_ += static_cast<int64_t>(KB) * 1024;
  SetLimitFromParts();
}

void TNvxPageManager::DecCacheLimit(int32_t KB) {
  std::lock_guard guard(lock_);
  ownLimit_ = std::max<int64_t>(0, ownLimit_ - static_cast<int64_t>(KB) * 1024);
  SetLimitFromParts();
  // A database that closes frees its share of the cache at once.
  const TNvxPageBuffers::TReturnTogether together(buffers_);
  CheckCacheLimit();
}

void TNvxPageManager::ReserveCache(int64_t Bytes) {
  std::lock_guard guard(lock_);
  reserved_ += std::max<int64_t>(Bytes, 0);
  SetLimitFromParts();
  const TNvxPageBuffers::TReturnTogether together(buffers_);
  CheckCacheLimit();
}

void TNvxPageManager::ReleaseCache(int64_t Bytes) {
  std::lock_guard guard(lock_);
  reserved_ = std::max<int64_t>(0, reserved_ - std::max<int64_t>(Bytes, 0));
  SetLimitFromParts();
}

void TNvxPageManager::SetLimitFromParts() { cacheLimit_ = std::max<int64_t>(0, ownLimit_ - reserved_); }

int32_t TNvxPageManager::PooledPageCount() const {
  std::lock_guard guard(lock_);
  size_t count = 0;
  for (const TPool& pool : pools_) count += pool.Pages.size();
  return static_cast<int32_t>(count);
}

// ---------------------------------------------------------------------------
// Manager: storages

TNvxStorage* TNvxPageManager::Storage(int32_t Id) const {
  std::lock_guard guard(lock_);
  if (Id < 1 || static_cast<size_t>(Id) > storages_.size()) return nullptr;
  return storages_[static_cast<size_t>(Id) - 1].get();
}

int32_t TNvxPageManager::StorageCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int32_t>(std::count_if(storages_.begin(), storages_.end(), [](const auto& s) { return s != nullptr; }));
}

int32_t TNvxPageManager::AddStorage(std::unique_ptr<TNvxStorage> Storage) {
  std::lock_guard guard(lock_);
  for (size_t i = storages_.size(); i-- > 0;) {
    if (storages_[i] == nullptr) {
      Storage->id_ = static_cast<int32_t>(i + 1);
      storages_[i] = std::move(Storage);
      return static_cast<int32_t>(i + 1);
    }
  }
  storages_.push_back(std::move(Storage));
  storages_.back()->id_ = static_cast<int32_t>(storages_.size());
  if (Logging()) Log(2, platform::StrFormat("There are %d open storages", static_cast<int>(storages_.size())));
  return static_cast<int32_t>(storages_.size());
}

int32_t TNvxPageManager::CreateStorage(ThvFileSystem* FileSystem, std::u16string_view Name) {
  const TIoLock lock(*this, FileSystem);
  const ThvFileHandle handle = FileSystem->CreateFile(NvxWideToAnsi(Name));
  if (handle < 1) RaiseError("Cannot create storage " + Utf8(Name), "Error " + std::to_string(FileSystem->GetLastError()));
  auto storage = std::make_unique<TNvxStorage>(FileSystem, std::u16string(Name), handle, false, false);
  storage->UseCount = 1;
  storage->created_ = true;
  return AddStorage(std::move(storage));
}

int32_t TNvxPageManager::OpenStorage(ThvFileSystem* FileSystem, std::u16string_view Name, bool Exclusive,
                                     bool ReadOnly) {
  const TIoLock lock(*this, FileSystem);
  if (const int32_t id = FindStorage(FileSystem, Name); id != 0) {
    TNvxStorage& storage = *storages_[static_cast<size_t>(id) - 1];
    // A writer joining a read-only storage needs a handle that can write.
    if (storage.ReadOnly && !ReadOnly) {
      ReopenFile(storage, OpenMode(storage.Exclusive, false));
      storage.ReadOnly = false;
    }
    ++storage.UseCount;
    return id;
  }
  const std::string ansiName = NvxWideToAnsi(Name);
  if (!FileSystem->FileExists(ansiName))
    throw ENvxPMStorageNotFound(platform::StrFormat("Storage \"%s\" not found", Utf8(Name).c_str()));
  const ThvFileHandle handle = FileSystem->OpenFile(ansiName, OpenMode(Exclusive, ReadOnly));
  if (handle < 1) RaiseAccessDenied(Name, FileSystem->GetLastError());
  auto storage = std::make_unique<TNvxStorage>(FileSystem, std::u16string(Name), handle, ReadOnly, Exclusive);
  try {
    ReadTileCount(*storage);
  } catch (...) {
    FileSystem->CloseFile(handle);
    throw;
  }
  storage->Rehash(static_cast<size_t>(std::min(storage->TileCount.load() / 10, 65536)));
  storage->UseCount = 1;
  if (Logging()) Log(1, platform::StrFormat("Storage \"%s\" opened.", Utf8(Name).c_str()));
  return AddStorage(std::move(storage));
}

int32_t TNvxPageManager::FindStorage(ThvFileSystem* FileSystem, std::u16string_view Name) {
  std::lock_guard guard(lock_);
  const std::string name = CompareName(FileSystem, Name);
  for (const auto& storage : storages_)
    if (storage != nullptr && storage->FileSystem == FileSystem && NvxCompareStr(storage->compareName_, name) == 0)
      return storage->id_;
  return 0;
}

void TNvxPageManager::ReleaseStorage(int32_t Id) {
  TNvxStorage* storage = Storage(Id);
  if (storage == nullptr) return;
  const TIoLock lock(*this, storage->FileSystem);
  if (--storage->UseCount > 0) return;
  if (storage->modifiedCount_ > 0 && Logging())
    Log(2, platform::StrFormat("Storage \"%s\" closed with %d modified pages unwritten", Utf8(storage->Name).c_str(),
                               static_cast<int>(storage->modifiedCount_)));
  // The last client's sites have let go of their pages.
  for ([[maybe_unused]] const TNvxStorage::Bucket& bucket : storage->buckets_)
    for (const TNvxStoragePage* page = bucket.Head(); page != nullptr; page = page->nextInBucket_)
      NVX_INVARIANT(page->pinCount_ == 0);
  DropAllPages(*storage);
  storage->FileSystem->CloseFile(storage->Handle);
  storages_[static_cast<size_t>(Id) - 1].reset();
}

void TNvxPageManager::ReopenStorage(int32_t Id) {
  TNvxStorage* storage = Storage(Id);
  if (storage == nullptr) return;
  const TIoLock lock(*this, storage->FileSystem);
  ReopenFile(*storage, OpenMode(false, false));
  storage->ReadOnly = false;
  storage->Exclusive = false;
}

void TNvxPageManager::ReopenFile(TNvxStorage& Storage, uint32_t Mode) {
  const std::string ansiName = NvxWideToAnsi(Storage.Name);
  const uint32_t oldMode = OpenMode(Storage.Exclusive, Storage.ReadOnly);
  // The old handle goes first: its share mode would refuse the new one.
  Storage.FileSystem->CloseFile(Storage.Handle);
  const ThvFileHandle handle = Storage.FileSystem->OpenFile(ansiName, Mode);
  if (handle < 1) {
    const uint32_t error = Storage.FileSystem->GetLastError();
    Storage.Handle = Storage.FileSystem->OpenFile(ansiName, oldMode);
    RaiseAccessDenied(Storage.Name, error);
  }
  Storage.Handle = handle;
}

int64_t TNvxPageManager::StoredSize(TNvxStorage& Storage) {
  try {
    return Storage.FileSystem->GetFileSize(Storage.Handle);
  } catch (const platform::Exception& e) {
    RaiseError("Reading storage size", e.Message());
  }
}

void TNvxPageManager::ReadTileCount(TNvxStorage& Storage) {
  const int64_t size = StoredSize(Storage);
  const int64_t tiles = (size + Storage.tileSize_ - 1) / Storage.tileSize_;
  if (size < 0 || tiles > std::numeric_limits<int32_t>::max())
    RaiseError("Reading storage size", "Storage too large");
  Storage.TileCount = static_cast<int32_t>(tiles);
  Storage.knownSize_ = size;
  Storage.sizeChanged_ = false;
  Storage.staleEnd_ = 0;
}

void TNvxPageManager::SetBufferTiles(TNvxStorage& Storage, int32_t PageSize) {
  const int32_t tiles = PageSize > Storage.tileSize_ ? PageSize / Storage.tileSize_ : 1;
  if (tiles == Storage.bufferTiles_) return;
  // Buffers of the old size must not overlap those of the new one.
  FlushStorage(Storage);
  DropAllPages(Storage);
  Storage.SetGeometry(tiles);
}

// ---------------------------------------------------------------------------
// Manager: pages

TNvxPageManager::TPool& TNvxPageManager::PoolFor(int32_t Size) {
  for (TPool& pool : pools_)
    if (pool.Size == Size) return pool;
  pools_.push_back(TPool{Size, {}});
  return pools_.back();
}

TNvxStoragePage* TNvxPageManager::AllocPage(int32_t Size) {
  TPool& pool = PoolFor(Size);
  if (!pool.Pages.empty()) {
    TNvxStoragePage* page = pool.Pages.back();
    pool.Pages.pop_back();
    return page;
  }
  pages_.push_back(std::unique_ptr<TNvxStoragePage>(new TNvxStoragePage(Size, buffers_)));
  pages_.back()->ownerIndex_ = pages_.size() - 1;
  cacheSize_ += Size;
  return pages_.back().get();
}

void TNvxPageManager::RecyclePage(TNvxStoragePage* Page) noexcept {
  // Nothing links to a buffer that goes back to its pool.
  NVX_INVARIANT(Page->pinCount_ == 0 && !Page->inHash_ && !Page->inLru_);
  Page->storageId_ = 0;
  Page->firstTile_ = 0;
  Page->storage_ = nullptr;
  Page->nextInBucket_ = Page->prevModified_ = Page->nextModified_ = nullptr;
  Page->lruPrev_ = Page->lruNext_ = nullptr;
  Page->usedAgain_ = false;
  MovePage(Page, TNvxPageState::Pooled);
  try {
    PoolFor(Page->size_).Pages.push_back(Page);
  } catch (...) {
    FreePage(Page); // no room in the pool: give the buffer back instead
  }
}

void TNvxPageManager::FreePage(TNvxStoragePage* Page) noexcept {
  NVX_INVARIANT(Page->State() == TNvxPageState::Pooled);
  cacheSize_ -= Page->size_;
  const size_t index = Page->ownerIndex_;
  if (index + 1 != pages_.size()) {
    pages_[index] = std::move(pages_.back());
    pages_[index]->ownerIndex_ = index;
  }
  pages_.pop_back();
}

// ---- a page's state and memberships

void TNvxPageManager::MovePage(TNvxStoragePage* Page, TNvxPageState To) noexcept {
  NVX_INVARIANT(TNvxStoragePage::CanMove(Page->State(), To));
  Page->state_.store(To, std::memory_order_relaxed);
  NVX_INVARIANT(FitsState(*Page));
}

bool TNvxPageManager::FitsState(const TNvxStoragePage& Page) noexcept {
  // The LRU list holds clean cached pages (sites may pin them meanwhile).
  if (Page.inLru_ && (Page.State() != TNvxPageState::Clean || !Page.inHash_)) return false;
  switch (Page.State()) {
    case TNvxPageState::Pooled:
      return Page.storage_ == nullptr && !Page.inHash_ && Page.pinCount_ == 0 && Page.modifiedBy_ == 0;
    case TNvxPageState::Clean:
      return Page.storage_ != nullptr && Page.modifiedBy_ == 0;
    case TNvxPageState::Modified:
      return Page.storage_ != nullptr && Page.inHash_ && Page.modifiedBy_ > 0;
    case TNvxPageState::Stale:
      return Page.storage_ == nullptr && !Page.inHash_ && Page.pinCount_ > 0 && Page.modifiedBy_ == 0;
  }
  return false;
}

void TNvxPageManager::LruAppend(TNvxStoragePage* Page) noexcept {
  NVX_INVARIANT(Page->pinCount_ == 0 && Page->State() == TNvxPageState::Clean && Page->inHash_ && !Page->inLru_);
  Page->lruPrev_ = lruTail_;
  Page->lruNext_ = nullptr;
  if (lruTail_ != nullptr) lruTail_->lruNext_ = Page;
  else lruHead_ = Page;
  lruTail_ = Page;
  Page->inLru_ = true;
}

void TNvxPageManager::LruRemove(TNvxStoragePage* Page) noexcept {
  NVX_INVARIANT(Page->inLru_);
  if (Page->lruPrev_ != nullptr) Page->lruPrev_->lruNext_ = Page->lruNext_;
  else lruHead_ = Page->lruNext_;
  if (Page->lruNext_ != nullptr) Page->lruNext_->lruPrev_ = Page->lruPrev_;
  else lruTail_ = Page->lruPrev_;
  Page->lruPrev_ = Page->lruNext_ = nullptr;
  Page->inLru_ = false;
  Page->usedAgain_ = false;
}

void TNvxPageManager::Pin(TNvxStoragePage* Page) noexcept {
  // Sites hold cached pages only: a stale one they let go and fetch anew.
  // A page on the LRU list stays there (two neighbours' links saved per
  // fetch): eviction skips it while pinned.
  NVX_INVARIANT(Page->pinCount_ >= 0 && Page->inHash_ &&
                (Page->State() == TNvxPageState::Clean || Page->State() == TNvxPageState::Modified));
  ++Page->pinCount_;
  Page->lastUse_ = ++useCount_;
}

void TNvxPageManager::Unpin(TNvxStoragePage* Page) noexcept {
  NVX_INVARIANT(Page->pinCount_ > 0);
  if (--Page->pinCount_ > 0) return;
  const TNvxPageState state = Page->State();
  if (state == TNvxPageState::Stale) RecyclePage(Page);
  else if (state != TNvxPageState::Clean || !Page->inHash_) return;
  else if (Page->inLru_) Page->usedAgain_ = true;
  else LruAppend(Page);
}

TNvxStoragePage* TNvxPageManager::EvictionCandidate() noexcept {
  // Each page is passed over at most once for its use, so the walk ends.
  while (TNvxStoragePage* page = lruHead_) {
    if (page->pinCount_ > 0) {
      LruRemove(page);
    } else if (page->usedAgain_) {
      LruRemove(page);
      LruAppend(page);
    } else {
      return page;
    }
  }
  return nullptr;
}

void TNvxPageManager::MarkModified(TNvxStoragePage* Page, int32_t ClientId) {
  if (Page->State() != TNvxPageState::Clean || Page->storage_ == nullptr) return;
  TNvxStorage& storage = *Page->storage_;
  if (Page->inLru_) LruRemove(Page);
  Page->prevModified_ = nullptr;
  Page->nextModified_ = storage.modifiedHead_;
  if (storage.modifiedHead_ != nullptr) storage.modifiedHead_->prevModified_ = Page;
  storage.modifiedHead_ = Page;
  ++storage.modifiedCount_;
  modifiedBytes_.fetch_add(Page->size_, std::memory_order_relaxed);
  Page->modifiedBy_ = ClientId > 0 ? ClientId : kAnonymousWriter;
  Page->lastUse_ = ++useCount_;
  MovePage(Page, TNvxPageState::Modified);
}

void TNvxPageManager::UnlinkModified(TNvxStoragePage* Page) noexcept {
  NVX_INVARIANT(Page->State() == TNvxPageState::Modified && Page->storage_ != nullptr);
  TNvxStorage& storage = *Page->storage_;
  if (Page->prevModified_ != nullptr) Page->prevModified_->nextModified_ = Page->nextModified_;
  else storage.modifiedHead_ = Page->nextModified_;
  if (Page->nextModified_ != nullptr) Page->nextModified_->prevModified_ = Page->prevModified_;
  Page->prevModified_ = Page->nextModified_ = nullptr;
  --storage.modifiedCount_;
  modifiedBytes_.fetch_sub(Page->size_, std::memory_order_relaxed);
}

void TNvxPageManager::MarkClean(TNvxStoragePage* Page) noexcept {
  UnlinkModified(Page);
  Page->modifiedBy_ = 0;
  MovePage(Page, TNvxPageState::Clean);
  if (Page->pinCount_ == 0) LruAppend(Page);
}

void TNvxPageManager::DropPage(TNvxStoragePage* Page) noexcept {
  TNvxStorage& storage = *Page->storage_;
  storage.RemovePage(Page);
  if (Page->State() == TNvxPageState::Modified) {
    UnlinkModified(Page);
    Page->modifiedBy_ = 0;
  }
  if (Page->inLru_) LruRemove(Page);
  if (Page->pinCount_ == 0) {
    RecyclePage(Page);
  } else {
    // Its holders keep the buffer until they let go; their next access reads the file again.
    Page->storage_ = nullptr;
    MovePage(Page, TNvxPageState::Stale);
    storage.staleCount_.fetch_add(1, std::memory_order_relaxed);
  }
}

void TNvxPageManager::DropAllPages(TNvxStorage& Storage) noexcept {
  for (TNvxStorage::Bucket& bucket : Storage.buckets_)
    while (bucket.Head() != nullptr) DropPage(bucket.Head());
}

void TNvxPageManager::DropPagesFrom(TNvxStorage& Storage, int32_t FirstTile) noexcept {
  for (TNvxStorage::Bucket& bucket : Storage.buckets_) {
    TNvxStoragePage* page = bucket.Head();
    while (page != nullptr) {
      TNvxStoragePage* next = page->nextInBucket_;
      if (page->firstTile_ >= FirstTile) DropPage(page);
      page = next;
    }
  }
}

void TNvxPageManager::DropModifiedPages(TNvxStorage& Storage) noexcept {
  while (Storage.modifiedHead_ != nullptr) DropPage(Storage.modifiedHead_);
}

void TNvxPageManager::CheckCacheLimit(int32_t KeepSize) {
  while (cacheSize_ >= cacheLimit_ && cacheSize_ > 0) {
    // Free buffers hold nothing: they go first, but for one that the caller reuses next.
    bool freed = false;
    for (TPool& pool : pools_) {
      const size_t keep = pool.Size == KeepSize ? 1 : 0;
      if (pool.Pages.size() > keep) {
        TNvxStoragePage* page = pool.Pages.back();
        pool.Pages.pop_back();
        FreePage(page);
        freed = true;
        break;
      }
    }
    if (freed) continue;
    if (KeepSize > 0 && !PoolFor(KeepSize).Pages.empty() && cacheSize_ - KeepSize < cacheLimit_) return;
    // Then the clean page that no site has held for the longest time.
    TNvxStoragePage* unused = EvictionCandidate();
    if (unused == nullptr) {
      if (Logging())
        Log(2, platform::StrFormat("Cache size is over limit (%lld) but cannot be reduced",
                                   static_cast<long long>(cacheLimit_)));
      return;
    }
    DropPage(unused);
  }
}

TNvxStoragePage* TNvxPageManager::TakeBuffer(TNvxStorage& Storage, int32_t FirstTile) {
  const int32_t size = Storage.bufferTiles_ * Storage.tileSize_;
  CheckCacheLimit(size);
  TNvxStoragePage* page = AllocPage(size);
  page->storageId_ = Storage.id_;
  page->firstTile_ = FirstTile;
  page->storage_ = &Storage;
  page->appended_ = false;
  MovePage(page, TNvxPageState::Clean);
  return page;
}

TNvxStoragePage* TNvxPageManager::GetPage(TNvxStorage& Storage, int32_t FirstTile) {
  if (TNvxStoragePage* page = Storage.FindPage(FirstTile)) return page;
  return ReadPage(Storage, FirstTile);
}

TNvxStoragePage* TNvxPageManager::ReadPage(TNvxStorage& Storage, int32_t FirstTile) {
  // A page that a flush wrote into a container's transaction and that left
  // the cache reads as the file has it: when that transaction was rolled
  // back, the caller's bytes are lost, and the next flush says so.
  if (!Storage.uncommitted_.empty() && Storage.uncommitted_.contains(FirstTile)) SettleUncommitted(Storage, false);
  TNvxStoragePage* page = TakeBuffer(Storage, FirstTile);
  page->zeroed_ = false; // the read writes into it, whatever becomes of the page
  const int32_t size = page->size_;
  const int64_t position = static_cast<int64_t>(FirstTile) * Storage.tileSize_;
  int32_t bytesRead = -1;
  try {
    bytesRead = Storage.FileSystem->Read(Storage.Handle, page->Data(), position, size);
  } catch (...) {
    RecyclePage(page);
    throw;
  }
  // The bytes the file holds for certain must all come: a read that ends
  // before them met a failing disk or a file cut under us, and zeros in
  // their place would pass for the file's content.
  int64_t held = std::clamp<int64_t>(Storage.knownSize_ - position, 0, size);
  if (bytesRead >= 0 && bytesRead < held && Storage.writtenFrom_ != 0) {
    // A rollback of the container may have taken the file's length back.
    try {
      SettleLength(Storage);
    } catch (...) {
      RecyclePage(page);
      throw;
    }
    held = std::clamp<int64_t>(Storage.knownSize_ - position, 0, size);
  }
  if (bytesRead < held || bytesRead > size) {
    RecyclePage(page);
    RaiseError("Loading tile", "Cannot read tile from storage");
  }
  // Past the end of the file the buffer reads as zeros, whatever it held before.
  if (bytesRead < size) std::memset(page->Data() + bytesRead, 0, static_cast<size_t>(size - bytesRead));
  InsertOrRecycle(Storage, page);
  return page;
}

void TNvxPageManager::InsertOrRecycle(TNvxStorage& Storage, TNvxStoragePage* Page) {
  try {
    Storage.InsertPage(Page);
  } catch (...) {
    RecyclePage(Page);
    throw;
  }
}

TNvxStoragePage* TNvxPageManager::CreatePage(TNvxStorage& Storage, int32_t FirstTile) {
  TNvxStoragePage* page = TakeBuffer(Storage, FirstTile);
  // Memory fresh from the system is zeros already: clearing it again would
  // only touch it before its first use.
  if (!page->zeroed_) std::memset(page->Data(), 0, static_cast<size_t>(page->size_));
  page->zeroed_ = false;
  page->appended_ = true;
  InsertOrRecycle(Storage, page);
  return page;
}

void TNvxPageManager::FlushStorage(TNvxStorage& Storage, TNvxFlushSync Sync) {
  ThvFileSystem& fs = *Storage.FileSystem;
  ThvCompoundFileIntf* const container = fs.AsContainer(); // null on any other file system
  const bool sync = syncOnFlush_ && Sync == TNvxFlushSync::Durable;
  // A durable flush that joins a joint flush writes its pages into the
  // container's transaction; the joint flush's one commit makes them durable
  // and clean.
  TNvxJointFlush* const joint = Sync == TNvxFlushSync::Durable ? JointFor(fs) : nullptr;
  const int64_t tileSize = Storage.tileSize_;
  const int64_t header = Storage.headerBytes_;
  // Pages that an earlier flush wrote into a transaction that was rolled
  // back since are written again; bytes the cache no longer holds are lost.
  if (container != nullptr) SettleUncommitted(Storage, false);
  if (Storage.lostWrites_) RaiseError("Saving tile", "Cannot write storage to disk");
  const uint64_t transaction = container != nullptr ? container->GetTransactionNo() : 0;
  const int64_t tileCount = Storage.TileCount;
  // File order: the writes then run forwards through the file.
  flushOrder_.clear();
  for (TNvxStoragePage* page = Storage.modifiedHead_; page != nullptr; page = page->nextModified_)
    flushOrder_.push_back(page);
  std::sort(flushOrder_.begin(), flushOrder_.end(),
            [](const TNvxStoragePage* a, const TNvxStoragePage* b) { return a->firstTile_ < b->firstTile_; });
  // A spill that keeps pages modified writes neither the header nor the length.
  const bool partial = Sync == TNvxFlushSync::Spill && KeepUsedPages(Storage);
  // The bytes of the pages from From to To (within each page and the file);
  // pages that follow each other in the file go in one write, up to
  // kFlushRunBytes: an append's pages cost a system call per run, not per page.
  // A container's write is a copy into its tiles: joining pages first would
  // only copy them once more.
  const int64_t runBytes = container != nullptr ? 0 : kFlushRunBytes;
  auto write = [&](int64_t from, int64_t to) {
    // A page's range within From..To; a buffer that reaches past the end of
    // the file is written up to the end only.
    auto range = [&](const TNvxStoragePage* page) {
      const int64_t start = page->firstTile_ * tileSize;
      return std::pair{std::max(from, start), std::min({to, start + page->size_, tileCount * tileSize})};
    };
    auto bytesOf = [&](const TNvxStoragePage* page, int64_t at) {
      return page->Data() + (at - page->firstTile_ * tileSize);
    };
    auto put = [&](const uint8_t* bytes, int64_t at, int64_t count) {
      if (fs.Write(Storage.Handle, bytes, at, static_cast<int32_t>(count)) != count)
        RaiseError("Saving tile", "Cannot write tile to storage");
      Storage.knownSize_ = std::max(Storage.knownSize_, at + count);
    };
    bool wrote = false;
    for (size_t first = 0; first < flushOrder_.size();) {
      const auto [runStart, firstEnd] = range(flushOrder_[first]);
      size_t next = first + 1;
      if (runStart >= firstEnd) {
        first = next;
        continue;
      }
      int64_t runEnd = firstEnd;
      for (; next < flushOrder_.size(); ++next) {
        const auto [start, end] = range(flushOrder_[next]);
        if (start != runEnd || end <= start || end - runStart > runBytes) break;
        runEnd = end;
      }
      if (next == first + 1) {
        put(bytesOf(flushOrder_[first], runStart), runStart, runEnd - runStart);
      } else {
        if (flushRun_ == nullptr) flushRun_.reset(new uint8_t[kFlushRunBytes]);
        for (size_t i = first; i < next; ++i) {
          const auto [start, end] = range(flushOrder_[i]);
          std::memcpy(flushRun_.get() + (start - runStart), bytesOf(flushOrder_[i], start),
                      static_cast<size_t>(end - start));
        }
        put(flushRun_.get(), runStart, runEnd - runStart);
      }
      wrote = true;
      first = next;
    }
    return wrote;
  };
  auto makeDurable = [&] {
    if (!fs.FlushFileBuffers(Storage.Handle)) RaiseError("Saving tile", "Cannot write storage to disk");
  };
  // A container's commit takes effect whole or not at all, its folders
  // included: there the writes need no sync between them, and one commit at
  // the end makes the whole flush durable. Each sync would be a commit.
  const bool commitsWhole = container != nullptr;
  auto syncBetween = [&] {
    if (sync && !commitsWhole) makeDurable();
  };
  constexpr int64_t kFileEnd = std::numeric_limits<int64_t>::max();
  bool committed = false; // a container's commit (or its pass-on) ran
  bool wrote = false;     // anything reached the file (or the container's transaction)
  try {
    bool body = false, headerModified = false;
    for (const TNvxStoragePage* page : flushOrder_) {
      const int64_t start = page->firstTile_ * tileSize;
      body = body || (start + page->size_ > header && start < tileCount * tileSize);
      headerModified = headerModified || start < header;
    }
    // A storage with a flush mark holds it while it writes in place: a crash
    // in the middle leaves the mark, which tells the next opener that the
    // pages do not fit together. The header is written last in any case, so
    // that its write takes the mark away. Without sync the order of the writes
    // still holds against a process that dies.
    const bool marked = body && !Storage.flushMark_.empty();
    // A partial spill leaves the mark in the file until a whole flush: the
    // header stays modified meanwhile, so that the cache never reads it back.
    if (marked && !headerModified) {
      TNvxStoragePage* first = GetPage(Storage, 0);
      const bool cutCurrent = spillCut_.AtUse == useCount_;
      MarkModified(first, kAnonymousWriter);
      // The header kept by this spill does not move the cut of its other storages.
      if (cutCurrent && partial) spillCut_.AtUse = useCount_;
      if (!partial) {
        flushOrder_.insert(flushOrder_.begin(), first);
        headerModified = true;
      }
    }
    // A container protects the old bytes of the tiles that the writes below
    // overwrite in one go (it moves those tiles, or saves them with one sync
    // of its rollback file for them all instead of one for every few hundred).
    if (container != nullptr) {
      std::vector<std::pair<int64_t, int64_t>> overwritten;
      overwritten.reserve(flushOrder_.size());
      for (const TNvxStoragePage* page : flushOrder_) {
        const int64_t start = page->firstTile_ * tileSize;
        overwritten.emplace_back(start, std::min(start + page->size_, tileCount * tileSize));
      }
      if (!container->AnnounceOverwrites(Storage.Handle, overwritten))
        RaiseError("Saving tile", "Cannot write tile to storage");
    }
    if (marked) {
      const auto size = static_cast<int32_t>(Storage.flushMark_.size());
      if (fs.Write(Storage.Handle, Storage.flushMark_.data(), Storage.flushMarkOffset_, size) != size)
        RaiseError("Saving tile", "Cannot write tile to storage");
      syncBetween();
    }
    // What the header counts goes first, and is durable before the header
    // names it: a crash in between leaves the old header over bytes it does
    // not count. The header's write takes the mark away.
    const bool wroteBody = write(header, kFileEnd);
    wrote = wroteBody;
    if (wroteBody && headerModified) syncBetween();
    if (headerModified) wrote = write(0, header) || wrote;
    // Only a length this process changed is set (the file may have grown in
    // another process), and only once the header no longer counts what a cut
    // takes away.
    if (!Storage.ReadOnly && Storage.sizeChanged_ && !partial) {
      try {
        fs.SetFileSize(Storage.Handle, tileCount * tileSize);
      } catch (const platform::Exception& e) {
        RaiseError("Saving tile", "Cannot set the size of the storage (" + e.Message() + ")");
      }
      Storage.knownSize_ = tileCount * tileSize;
      Storage.staleEnd_ = 0; // the file ends at the count now
      wrote = true;
    }
    // A durable flush also makes durable what deferred flushes wrote before,
    // and in a container the folder entry of a file it created.
    if (joint != nullptr) {
      if (wrote || Storage.unsynced_ || Storage.created_) joint->Join(Storage);
    } else if (wrote || (sync && (Storage.unsynced_ || (commitsWhole && Storage.created_)))) {
      if (sync) {
        makeDurable();
        committed = true;
        Storage.unsynced_ = false;
      } else {
        // A deferred flush leaves a container's tiles in its open write
        // transaction: they reach the container file with everything else the
        // process wrote, the journal included, at its next commit, whole or
        // not at all.
        if (commitsWhole && (Sync == TNvxFlushSync::Durable || !syncOnFlush_)) {
          PassOnWithoutSync(Storage);
          committed = true;
        }
        Storage.unsynced_ = syncOnFlush_;
      }
    }
    // A file made by this storage is durable only once its folder names it.
    if (Storage.created_ && sync && joint == nullptr) {
      if (!commitsWhole && !fs.SyncDirectoryOf(NvxWideToAnsi(Storage.Name)))
        RaiseError("Saving tile", "Cannot write the folder of the storage to disk");
      Storage.created_ = false;
    }
  } catch (...) {
    flushOrder_.clear();
    // What a failed flush wrote into the container's transaction may be
    // rolled back with it (the container rolls back on a failed write or
    // commit): the next settle reads the length again then.
    if (container != nullptr && !committed && Storage.writtenFrom_ == 0) Storage.writtenFrom_ = transaction;
    // A joined flush may have written part of its pages: the joint flush
    // abandons the transaction unless it commits.
    if (joint != nullptr) joint->Join(Storage);
    throw;
  }
  if (joint != nullptr) {
    // Clean only once the joint commit went through.
    if (wrote && Storage.writtenFrom_ == 0) Storage.writtenFrom_ = transaction;
    joint->Written(Storage, flushOrder_);
    flushOrder_.clear();
    return;
  }
  if (container != nullptr) NoteUncommitted(Storage, *container, committed, wrote, flushOrder_);
  // Only a flush that went through leaves the pages clean: after a failure
  // the next flush writes them again.
  for (TNvxStoragePage* page : flushOrder_) MarkWritten(Storage, page);
  flushOrder_.clear();
  if (!partial) Storage.sizeChanged_ = false;
}

bool TNvxPageManager::KeepUsedPages(TNvxStorage& Storage) {
  const int64_t header = Storage.headerBytes_;
  const int64_t tileSize = Storage.tileSize_;
  const uint64_t keptFrom = KeptUseFrom(TNvxPageSpill::Kept(cacheLimit_));
  const auto inHeader = [&](const TNvxStoragePage* page) { return page->firstTile_ * tileSize < header; };
  const auto recent = [&](const TNvxStoragePage* page) { return page->lastUse_ >= keptFrom || page->pinCount_ > 0; };
  // The header is written after every page it counts, so it stays while one does.
  if (std::none_of(flushOrder_.begin(), flushOrder_.end(),
                   [&](const TNvxStoragePage* page) { return recent(page) && !inHeader(page); }))
    return false;
  std::erase_if(flushOrder_, [&](const TNvxStoragePage* page) { return recent(page) || inHeader(page); });
  return true;
}

void TNvxPageManager::NoteUncommitted(TNvxStorage& Storage, ThvCompoundFileIntf& Container, bool Committed,
                                      bool Wrote, const std::vector<TNvxStoragePage*>& Pages) {
  // A commit takes the container's whole transaction, whichever flush wrote.
  if (Committed) {
    Storage.uncommitted_.clear();
    Storage.writtenFrom_ = 0;
    return;
  }
  if (!Wrote) return;
  const uint64_t transaction = Container.GetTransactionNo();
  if (Storage.writtenFrom_ == 0) Storage.writtenFrom_ = transaction;
  if (Pages.empty()) return;
  if (Storage.uncommitted_.empty()) Storage.uncommittedFrom_ = transaction;
  for (const TNvxStoragePage* page : Pages) Storage.uncommitted_[page->firstTile_] = transaction;
}

void TNvxPageManager::SettleLength(TNvxStorage& Storage) {
  if (Storage.writtenFrom_ == 0) return;
  ThvCompoundFileIntf& container = *Storage.FileSystem->AsContainer();
  if (!container.RolledBackSince(Storage.writtenFrom_)) {
    // Transactions end in order: one before the current that was not rolled
    // back was committed.
    if (Storage.writtenFrom_ < container.GetTransactionNo()) Storage.writtenFrom_ = 0;
    return;
  }
  // The file is as the last commit left it (with what the storage wrote
  // since): its length may be shorter than the storage's writes made it, or
  // longer than a cut made it.
  const int64_t size = StoredSize(Storage);
  const int64_t tiles = (size + Storage.tileSize_ - 1) / Storage.tileSize_;
  const int32_t count = Storage.TileCount;
  Storage.knownSize_ = size;
  if (tiles != count) Storage.sizeChanged_ = true;
  if (tiles > count) Storage.staleEnd_ = static_cast<int32_t>(std::max<int64_t>(Storage.staleEnd_, tiles));
  Storage.writtenFrom_ = 0;
}

void TNvxPageManager::CoverStaleTiles(TNvxStorage& Storage, int32_t OldTiles, int32_t NewTiles) {
  const int32_t end = std::min(NewTiles, Storage.staleEnd_);
  const int32_t bufferTiles = Storage.bufferTiles_;
  for (int32_t tile = OldTiles / bufferTiles * bufferTiles; tile < end; tile += bufferTiles) {
    TNvxStoragePage* page = Storage.FindPage(tile);
    if (page == nullptr) page = CreatePage(Storage, tile);
    MarkModified(page, kAnonymousWriter);
  }
}

void TNvxPageManager::SettleUncommitted(TNvxStorage& Storage, bool Drop) {
  if (Storage.writtenFrom_ != 0) SettleLength(Storage);
  if (Storage.uncommitted_.empty()) return;
  ThvCompoundFileIntf& container = *Storage.FileSystem->AsContainer();
  const uint64_t current = container.GetTransactionNo();
  const auto rolledBack = [&](uint64_t transaction) { return container.WasRolledBack(transaction); };
  // Transactions end in order: one before the current that was not rolled
  // back was committed.
  const bool anyRolledBack = container.RolledBackSince(Storage.uncommittedFrom_);
  if (!anyRolledBack && Storage.uncommittedFrom_ == current) return;
  uint64_t from = current;
  for (auto entry = Storage.uncommitted_.begin(); entry != Storage.uncommitted_.end();) {
    const auto [firstTile, transaction] = *entry;
    if (!anyRolledBack || !rolledBack(transaction)) {
      if (transaction < current) {
        entry = Storage.uncommitted_.erase(entry);
      } else {
        from = std::min(from, transaction);
        ++entry;
      }
      continue;
    }
    // The file holds the bytes of the last commit here; the cache, when it
    // still has the page clean, holds the caller's.
    TNvxStoragePage* page = firstTile < Storage.TileCount ? Storage.FindPage(firstTile) : nullptr;
    if (page != nullptr && page->State() == TNvxPageState::Clean) {
      if (Drop) DropPage(page);
      else MarkModified(page, kAnonymousWriter);
    } else if (page == nullptr && firstTile < Storage.TileCount && !Drop) {
      Storage.lostWrites_ = true;
    }
    entry = Storage.uncommitted_.erase(entry);
  }
  Storage.uncommittedFrom_ = from;
}

uint64_t TNvxPageManager::KeptUseFrom(int64_t Bytes) {
  if (spillCut_.AtUse == useCount_ && spillCut_.Bytes == Bytes) return spillCut_.From;
  const int64_t keptBytes = Bytes;
  spillUses_.clear();
  bool oneSize = true;
  for (const auto& storage : storages_)
    if (storage != nullptr)
      for (const TNvxStoragePage* page = storage->modifiedHead_; page != nullptr; page = page->nextModified_) {
        spillUses_.emplace_back(page->lastUse_, page->size_);
        oneSize = oneSize && page->size_ == spillUses_.front().second;
      }
  uint64_t from = useCount_ + 1;
  if (oneSize && !spillUses_.empty()) {
    // Pages of one size: the cut is the use of the last one that fits, found
    // without sorting them all (uses are unique).
    const int64_t fit = std::min<int64_t>(Bytes / spillUses_.front().second, std::ssize(spillUses_));
    if (fit > 0) {
      const auto last = spillUses_.begin() + (fit - 1);
      std::nth_element(spillUses_.begin(), last, spillUses_.end(), std::greater<>());
      from = last->first;
    }
  } else {
    std::sort(spillUses_.begin(), spillUses_.end(), std::greater<>());
    for (const auto& [use, size] : spillUses_) {
      if (Bytes < size) break;
      Bytes -= size;
      from = use;
    }
  }
  spillCut_ = TSpillCut{useCount_, keptBytes, from};
  return from;
}

void TNvxPageManager::OpenJointFlush(TNvxJointFlush& Joint) {
  std::lock_guard guard(lock_);
  joints_.push_back(&Joint);
}

void TNvxPageManager::CloseJointFlush(TNvxJointFlush& Joint) noexcept {
  std::lock_guard guard(lock_);
  std::erase(joints_, &Joint);
}

TNvxJointFlush* TNvxPageManager::JointFor(const ThvFileSystem& FileSystem) const noexcept {
  for (auto joint = joints_.rbegin(); joint != joints_.rend(); ++joint)
    if ((*joint)->fileSystem_ == &FileSystem) return *joint;
  return nullptr;
}

void TNvxPageManager::CommitJointFlush(TNvxJointFlush& Joint) {
  const TIoLock lock(*this, Joint.fileSystem_);
  if (Joint.storages_.empty()) return;
  // The container commits every modified tile, whichever handle asks.
  if (!Joint.fileSystem_->FlushFileBuffers(Joint.storages_.front()->Handle))
    RaiseError("Saving tile", "Cannot write storage to disk");
  for (TNvxStorage* storage : Joint.storages_) {
    storage->unsynced_ = false;
    storage->created_ = false;
    storage->sizeChanged_ = false;
    storage->uncommitted_.clear(); // the commit took the container's whole transaction
    storage->writtenFrom_ = 0;
  }
  // A page still modified, in its storage at its place, was not dropped
  // meanwhile: its bytes are in the commit.
  for (const TNvxJointFlush::TWrittenPage& written : Joint.written_) {
    TNvxStoragePage* page = written.Page;
    if (page->State() != TNvxPageState::Modified || page->storage_ != written.Storage ||
        page->firstTile_ != written.FirstTile)
      continue;
    MarkWritten(*written.Storage, page);
  }
}

void TNvxPageManager::MarkWritten(TNvxStorage& Storage, TNvxStoragePage* Page) {
  MarkClean(Page);
  // An appended page past the header that nobody holds was written once and
  // is seldom read again: once the cache is full, its buffer serves the next
  // new page rather than an older page making room. Within the budget it
  // stays, so that a pass over the new records (a delete, an update) reads
  // nothing.
  if (Storage.releasesAppended_ && Page->appended_ && Page->pinCount_ == 0 && cacheSize_ >= cacheLimit_ &&
      int64_t{Page->firstTile_} * Storage.tileSize_ >= Storage.headerBytes_)
    DropPage(Page);
}

void TNvxPageManager::PassOnWithoutSync(TNvxStorage& Storage) {
  // The operating system's files hold every write at once. A container keeps
  // written tiles in buffers of its own until it commits them, and its one
  // road to commit is the flush, sync included: without sync, a flush would
  // otherwise leave the bytes in the process.
  if (!Storage.FileSystem->FlushFileBuffers(Storage.Handle))
    RaiseError("Saving tile", "Cannot write storage to disk");
}

// ---------------------------------------------------------------------------
// The process-wide manager

namespace {

// Both are never destroyed: the session list closes the sessions left open
// at the process's end, and their tables flush through the manager then,
// whatever static went before.
platform::CriticalSection& GlobalManagerLock() {
  static platform::CriticalSection& lock = *new platform::CriticalSection;
  return lock;
}

std::unique_ptr<TNvxPageManager>& GlobalManager() {
  static std::unique_ptr<TNvxPageManager>& manager = *new std::unique_ptr<TNvxPageManager>;
  return manager;
}

} // namespace

TNvxPageManager* GetPageManager() {
  std::lock_guard guard(GlobalManagerLock());
  std::unique_ptr<TNvxPageManager>& manager = GlobalManager();
  if (manager == nullptr) manager = std::make_unique<TNvxPageManager>();
  return manager.get();
}

std::unique_ptr<TNvxPageManager> NvxReplacePageManager(std::unique_ptr<TNvxPageManager> Manager) {
  std::lock_guard guard(GlobalManagerLock());
  GlobalManager().swap(Manager);
  return Manager;
}
