// The file of numbered blocks shared by memo and blob files: header, block
// input and output through the table's encryption, the free chain, and the
// replacement of a value's chain. The two kinds of value are in
// NvxBlobFileValues.cpp.

#include "storage/NvxBlobFile.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "foundation/NvxCrypt.h"
#include "foundation/hvMemory.h"

namespace {

// Block 0 of an empty file.
void FillEmptyHeader(std::span<uint8_t> Block, int32_t BlockSize) {
  std::fill(Block.begin(), Block.end(), uint8_t{0});
  ThvMemory::WriteInteger(Block.data(), TNvxBlockedBinaryFile::kHeaderFirstFree, 1);
  ThvMemory::WriteInteger(Block.data(), TNvxBlockedBinaryFile::kHeaderBlockCount, 0);
  ThvMemory::WriteInteger(Block.data(), TNvxBlockedBinaryFile::kHeaderBlockSize, BlockSize);
}

} // namespace

// ---------------------------------------------------------------------------
// Chain walk

TNvxBlockedBinaryFile::TChainWalk::~TChainWalk() { ClearMarks(); }

std::vector<int32_t> TNvxBlockedBinaryFile::TChainWalk::TakeBlocks() noexcept {
  ClearMarks();
  return std::move(blocks_);
}

void TNvxBlockedBinaryFile::TChainWalk::ClearMarks() noexcept {
  if (marking_)
    for (const int32_t block : blocks_)
      file_.visited_[static_cast<size_t>(block) / 64] = 0;
  marking_ = false;
}

void TNvxBlockedBinaryFile::TChainWalk::StartMarking() {
  const size_t words = static_cast<size_t>(file_.blockCount_) / 64 + 1;
  if (file_.visited_.size() < words)
    file_.visited_.resize(words, 0);
  marking_ = true;
  for (const int32_t block : blocks_)
    file_.visited_[static_cast<size_t>(block) / 64] |= uint64_t{1} << (block % 64);
}

bool TNvxBlockedBinaryFile::TChainWalk::Visit(int32_t Block) {
  if (!file_.IsBlockInRange(Block))
    return false;
  if (marking_) {
    uint64_t& word = file_.visited_[static_cast<size_t>(Block) / 64];
    const uint64_t bit = uint64_t{1} << (Block % 64);
    if ((word & bit) != 0)
      return false;
    word |= bit;
  } else {
    if (std::find(blocks_.begin(), blocks_.end(), Block) != blocks_.end())
      return false;
    if (blocks_.size() + 1 == kLinearLimit) {
      blocks_.push_back(Block);
      StartMarking();
      return true;
    }
  }
  if (blocks_.empty()) blocks_.reserve(kLinearLimit); // one allocation for the usual chain
  blocks_.push_back(Block);
  return true;
}

// ---------------------------------------------------------------------------
// Set-up

TNvxBlockedBinaryFile::TNvxBlockedBinaryFile(std::unique_ptr<TNvxClientStorage> Storage, bool FixedSize,
                                             int32_t Size)
    : storage_(std::move(Storage)), fixedBlockSize_(FixedSize), blockSize_(Size) {}

TNvxBlockedBinaryFile::~TNvxBlockedBinaryFile() { Close(); }

void TNvxBlockedBinaryFile::SetBlockSize(int32_t Size) {
  if (!fixedBlockSize_)
    blockSize_ = Size == 0 ? kZeroBlockSize : Size;
}

bool TNvxBlockedBinaryFile::IsUsableBlockSize(int32_t Size, int32_t TileSize) noexcept {
  if (Size < kMinBlockSize || Size > kMaxStoredBlockSize || TileSize <= 0)
    return false;
  return TileSize % Size == 0 || Size % TileSize == 0;
}

int32_t TNvxBlockedBinaryFile::LinkOf(std::span<const uint8_t> Block) noexcept {
  return ThvMemory::ReadInteger(Block.data(), kLinkOffset);
}

void TNvxBlockedBinaryFile::SetLink(std::span<uint8_t> Block, int32_t Link) noexcept {
  ThvMemory::WriteInteger(Block.data(), kLinkOffset, Link);
}

// ---------------------------------------------------------------------------
// The file

int16_t TNvxBlockedBinaryFile::CreateFile() {
  Close();
  ++changes_;
  if (!IsUsableBlockSize(blockSize_, storage_->FileSystem()->GetTileSize()))
    return kWriteError;
  try {
    storage_->SetPageSize(blockSize_);
    TNvxStoragePageSite* site = storage_->CreateStorage();
    std::vector<uint8_t> header(static_cast<size_t>(blockSize_));
    FillEmptyHeader(header, blockSize_);
    site->NewPage(0);
    site->WriteBytes(header.data(), 0, blockSize_, 0);
    storage_->Flush();
    storage_->Close();
  } catch (const std::exception&) {
    storage_->CloseQuietly();
    return kWriteError;
  }
  firstFree_ = 1;
  blockCount_ = 0;
  freeRuns_.Forget();
  damaged_ = false;
  return 0;
}

int16_t TNvxBlockedBinaryFile::Open(bool ReadOnly, bool Exclusive) {
  Close();
  const int16_t result = OpenUnguarded(ReadOnly, Exclusive);
  if (result < 0)
    Close();
  return result;
}

int16_t TNvxBlockedBinaryFile::OpenUnguarded(bool ReadOnly, bool Exclusive) {
  damaged_ = false;
  usable_ = false;
  readOnly_ = ReadOnly;
  try {
    // Any usable size reads the header; the header then decides.
    const int32_t tileSize = storage_->FileSystem()->GetTileSize();
    storage_->SetPageSize(IsUsableBlockSize(blockSize_, tileSize) ? blockSize_ : TNvxBlobFile::kDefaultBlockSize);
    site_ = storage_->Open(ReadOnly, Exclusive);
    headerSite_ = storage_->CreateSite();
  } catch (const std::exception&) {
    return kReadError;
  }
  if (ReadHeader() < 0)
    return kReadError;
  try {
    // The header counts the blocks: a flush writes them before it.
    storage_->SetHeaderBytes(usable_ ? blockSize_ : 0);
  } catch (const std::exception&) {
    return kReadError;
  }
  return 0;
}

int16_t TNvxBlockedBinaryFile::Close() {
  ++changes_;
  site_ = nullptr;
  headerSite_.reset();
  usable_ = false;
  buffer_ = {};
  buffer2_ = {};
  sealed_ = {};
  visited_ = {};
  freeRuns_.Forget();
  if (!storage_->IsOpen() || storage_->CloseQuietly()) return 0;
  return kWriteError;
}

int16_t TNvxBlockedBinaryFile::Flush(TNvxFlushSync Sync) {
  if (!storage_->IsOpen())
    return 0;
  try {
    storage_->Flush(Sync);
  } catch (const std::exception&) {
    return kWriteError;
  }
  return 0;
}

int64_t TNvxBlockedBinaryFile::FileSize() const { return storage_->IsOpen() ? storage_->FileSize() : 0; }

int16_t TNvxBlockedBinaryFile::Clear() {
  if (!storage_->IsOpen() || !usable_ || readOnly_)
    return kWriteError;
  ++changes_;
  try {
    FillEmptyHeader(buffer2_, blockSize_);
    headerSite_->NewPage(0);
    headerSite_->WriteBytes(buffer2_.data(), 0, blockSize_, 0);
    storage_->SetPageCount(1);
  } catch (const std::exception&) {
    return kWriteError;
  }
  firstFree_ = 1;
  blockCount_ = 0;
  freeRuns_.Forget();
  damaged_ = false;
  takenFree_.ClearAll();
  return UpdateHeader();
}

int16_t TNvxBlockedBinaryFile::DiscardChanges() {
  if (!storage_->IsOpen())
    return kReadError;
  try {
    storage_->DiscardChanges();
  } catch (const std::exception&) {
    return kReadError;
  }
  return ReadHeader();
}

int16_t TNvxBlockedBinaryFile::Refresh() {
  if (!storage_->IsOpen())
    return kReadError;
  try {
    storage_->Refresh();
  } catch (const std::exception&) {
    return kReadError;
  }
  return ReadHeader();
}

int16_t TNvxBlockedBinaryFile::ReloadHeader() {
  damaged_ = false;
  return ReadHeader();
}

int16_t TNvxBlockedBinaryFile::Reopen() {
  if (!storage_->IsOpen())
    return 0;
  try {
    storage_->Reopen();
  } catch (const std::exception&) {
    return kWriteError;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Header

int16_t TNvxBlockedBinaryFile::ReadHeader() {
  ++changes_;
  if (!storage_->IsOpen())
    return kReadError;
  try {
    headerSite_->LoadPage(0);
    const int32_t firstFree = headerSite_->ReadInteger(kHeaderFirstFree);
    const int32_t blockCount = headerSite_->ReadInteger(kHeaderBlockCount);
    const int32_t blockSize = fixedBlockSize_ ? blockSize_ : headerSite_->ReadInteger(kHeaderBlockSize);
    ApplyHeader(firstFree, blockCount, blockSize);
  } catch (const std::exception&) {
    usable_ = false;
    return kReadError;
  }
  return 0;
}

void TNvxBlockedBinaryFile::ApplyHeader(int32_t StoredFirstFree, int32_t StoredBlockCount, int32_t StoredBlockSize) {
  const int32_t size = StoredBlockSize == 0 ? kZeroBlockSize : StoredBlockSize;
  firstFree_ = StoredFirstFree;
  blockCount_ = StoredBlockCount;
  blockSize_ = size;
  // Walked again when needed: another handle may have changed the free chain.
  freeRuns_.Forget();
  takenFree_.ClearAll();
  usable_ = IsUsableBlockSize(size, storage_->FileSystem()->GetTileSize());
  if (!usable_) {
    // Blocks of this size cannot be told apart: nothing but the header is read.
    damaged_ = true;
    return;
  }
  if (storage_->PageSize() != size)
    storage_->SetPageSize(size);
  if (buffer_.size() != static_cast<size_t>(size)) {
    buffer_.assign(static_cast<size_t>(size), 0);
    buffer2_.assign(static_cast<size_t>(size), 0);
    sealed_.assign(static_cast<size_t>(size), 0);
  }
  // The highest block number has 28 bits, and its successor too.
  const int64_t fileBlocks = storage_->FileSize() / size;
  if (StoredFirstFree < 1 || StoredFirstFree > fileBlocks || StoredBlockCount < 0 ||
      StoredBlockCount > kBlockNumberMask - 1)
    damaged_ = true;
}

int16_t TNvxBlockedBinaryFile::LoadHeaderPage() {
  if (!Writable())
    return kWriteError;
  try {
    headerSite_->LoadPage(0);
  } catch (const std::exception&) {
    return kWriteError;
  }
  return 0;
}

int16_t TNvxBlockedBinaryFile::UpdateHeader() {
  if (!Writable())
    return kWriteError;
  try {
    headerSite_->LoadPage(0);
    headerSite_->WriteInteger(kHeaderFirstFree, firstFree_);
    headerSite_->WriteInteger(kHeaderBlockCount, blockCount_);
    headerSite_->WriteInteger(kHeaderBlockSize, blockSize_);
  } catch (const std::exception&) {
    return kWriteError;
  }
  return 0;
}

int64_t TNvxBlockedBinaryFile::ReachableBlocks() const {
  if (!usable_)
    return 0;
  return std::clamp<int64_t>(storage_->FileSize() / blockSize_ - 1, 0, blockCount_);
}

// ---------------------------------------------------------------------------
// Blocks

int16_t TNvxBlockedBinaryFile::ReadBlock(int32_t N, std::span<uint8_t> Buffer) {
  if (!storage_->IsOpen() || !usable_ || encryption_ == nullptr || N < 1 ||
      Buffer.size() < static_cast<size_t>(blockSize_))
    return kReadError;
  try {
    site_->LoadPage(N);
    site_->ReadBytes(0, Buffer.data(), blockSize_, 0);
    encryption_->Decrypt(Buffer.data(), static_cast<size_t>(blockSize_));
  } catch (const std::exception&) {
    return kReadError;
  }
  return 0;
}

uint8_t* TNvxBlockedBinaryFile::HeldBlock(int32_t N) const noexcept {
  const TNvxStoragePage* page = site_ != nullptr ? site_->Page() : nullptr;
  if (page == nullptr || page->State() == TNvxPageState::Stale || site_->PageNo() < 0)
    return nullptr;
  // The buffer holds consecutive pages: the current one at Offset.
  const int64_t at = site_->Offset() + (int64_t{N} - site_->PageNo()) * blockSize_;
  if (at < 0 || at + blockSize_ > page->Size())
    return nullptr;
  return page->Data() + at;
}

int16_t TNvxBlockedBinaryFile::ReadChainBlock(TChainWalk& Walk, int32_t N, std::span<uint8_t> Buffer) {
  if (!storage_->IsOpen() || !usable_ || encryption_ == nullptr || N < 1 ||
      Buffer.size() < static_cast<size_t>(blockSize_))
    return kReadError;
  const uint8_t* held = HeldBlock(N);
  if (held == nullptr)
    return ReadBlock(N, Buffer);
  try {
    // A buffer may reach past the file's end; those blocks stay unreadable,
    // as they are to ReadBlock.
    if (Walk.FilePages < 0)
      Walk.FilePages = storage_->PageCount();
    if (N >= Walk.FilePages)
      return ReadBlock(N, Buffer);
    std::memcpy(Buffer.data(), held, static_cast<size_t>(blockSize_));
    encryption_->Decrypt(Buffer.data(), static_cast<size_t>(blockSize_));
  } catch (const std::exception&) {
    return kReadError;
  }
  return 0;
}

int16_t TNvxBlockedBinaryFile::WriteBlock(int32_t N, std::span<const uint8_t> Buffer) {
  if (!Writable() || encryption_ == nullptr || N < 1 || Buffer.size() < static_cast<size_t>(blockSize_))
    return kWriteError;
  ++changes_;
  try {
    // Only the encrypted copy reaches the cache, whatever fails on the way.
    std::memcpy(sealed_.data(), Buffer.data(), static_cast<size_t>(blockSize_));
    encryption_->Encrypt(sealed_.data(), static_cast<size_t>(blockSize_));
    // A block in the buffer the site already holds (chains are mostly written
    // in consecutive blocks) is written there, without a look-up in the page
    // cache, when the file already reaches it; else the site moves to it, and
    // a block past the file's end makes the file grow.
    if (uint8_t* held = HeldBlock(N); held != nullptr && N < storage_->PageCount()) {
      std::memcpy(held, sealed_.data(), static_cast<size_t>(blockSize_));
      site_->MarkModified();
      return 0;
    }
    if (N > blockCount_)
      site_->NewPage(N);
    else
      site_->LoadPage(N);
    site_->WriteBytes(sealed_.data(), 0, blockSize_, 0);
  } catch (const std::exception&) {
    return kWriteError;
  }
  return 0;
}

int32_t TNvxBlockedBinaryFile::WriteNextBlock(std::span<uint8_t> Buffer, bool IsLast) {
  if (!Writable())
    return kWriteError;
  if (!planned_.empty())
    return TakePlannedBlock(Buffer, IsLast);
  if (!HasFreeBlock())
    return AppendBlock(Buffer, IsLast);
  return TakeFreeBlock(Buffer, IsLast);
}

int32_t TNvxBlockedBinaryFile::AppendBlock(std::span<uint8_t> Buffer, bool IsLast) {
  // The block after the new one must still have a 28-bit number.
  if (blockCount_ + int64_t{2} > kBlockNumberMask)
    return kFileTooLarge;
  const int32_t block = blockCount_ + 1;
  SetLink(Buffer, IsLast ? kEndOfChain : block + 1);
  const int16_t result = WriteBlock(block, Buffer);
  if (result < 0)
    return result;
  blockCount_ = block;
  firstFree_ = block + 1; // no block is free
  pending_.push_back(block);
  return block;
}

int32_t TNvxBlockedBinaryFile::TakeFreeBlock(std::span<uint8_t> Buffer, bool IsLast) {
  // The head of the free chain. A chain that leads back to a block handed out
  // already, or into the value being replaced, is damaged.
  const int32_t block = firstFree_;
  if (takenFree_.Contains(block) || std::binary_search(reserved_.begin(), reserved_.end(), block))
    return FreeChainDamaged();
  const int16_t readResult = ReadBlock(block, buffer2_);
  if (readResult < 0)
    return readResult;
  // A link that names no block of the file ends the free chain: the next
  // block is appended. A crash while a chain was written through the free
  // blocks leaves the new chain's links (its end marker among them) in
  // blocks that the header still counts as free; they and the rest of the
  // free chain are given up (space only, found by the consistency check).
  const int32_t freeLink = LinkOf(buffer2_);
  const int32_t next = HeadAfter(freeLink);
  SetLink(Buffer, IsLast ? kEndOfChain : next);
  const int16_t result = WriteBlock(block, Buffer);
  if (result < 0)
    return result;
  firstFree_ = next;
  takenFree_.Include(block);
  pending_.push_back(block);
  if (IsLast)
    lastTakenFree_ = {block, freeLink};
  freeRuns_.TakeFirst(block, freeLink); // forgets a chain that says otherwise
  return block;
}

int32_t TNvxBlockedBinaryFile::TakePlannedBlock(std::span<uint8_t> Buffer, bool IsLast) {
  // The plan holds the value's blocks, or every free block and the rest is
  // appended; a value that needs more than it was placed for is refused.
  const size_t at = plannedUsed_;
  if (at == planned_.size())
    return plannedAllFree_ ? AppendBlock(Buffer, IsLast) : kWriteError;
  int32_t next = kEndOfChain;
  if (!IsLast) {
    if (at + 1 < planned_.size())
      next = planned_[at + 1];
    else if (plannedAllFree_)
      next = blockCount_ + 1;
    else
      return kWriteError;
  }
  const int32_t block = planned_[at];
  SetLink(Buffer, next);
  const int16_t result = WriteBlock(block, Buffer);
  if (result < 0)
    return result;
  ++plannedUsed_;
  takenFree_.Include(block);
  pending_.push_back(block);
  return block;
}

int32_t TNvxBlockedBinaryFile::BlocksFor(int64_t Bytes) const noexcept {
  // A blob's length takes 4 bytes of its first block; a memo text stores at
  // most its characters and a 0.
  const int64_t blocks = (Bytes + 4 + DataSize() - 1) / DataSize();
  return static_cast<int32_t>(std::min<int64_t>(blocks, kBlockNumberMask));
}

bool TNvxBlockedBinaryFile::KnowFreeRuns() {
  if (freeRuns_.Known())
    return true;
  freeRuns_.StartWalk();
  if (!HasFreeBlock()) {
    freeRuns_.EndWalk(firstFree_, true);
    return true;
  }
  TChainWalk walk(*this);
  int32_t block = firstFree_;
  for (int32_t walked = 0; walked < kMaxWalkedFreeBlocks; ++walked) {
    if (takenFree_.Contains(block) || std::binary_search(reserved_.begin(), reserved_.end(), block) ||
        !walk.Visit(block) || ReadChainBlock(walk, block, buffer2_) < 0) {
      freeRuns_.Forget();
      return false;
    }
    freeRuns_.AddWalked(block);
    const int32_t next = LinkOf(buffer2_);
    if (next < 1 || next > blockCount_) {
      freeRuns_.EndWalk(next, true);
      return true;
    }
    block = next;
  }
  freeRuns_.EndWalk(block, false);
  return true;
}

void TNvxBlockedBinaryFile::PlanLongValue(int32_t Blocks) {
  if (!KnowFreeRuns() || freeRuns_.Blocks() == 0)
    return;
  planned_ = freeRuns_.Pick(Blocks);
  plannedAllFree_ = freeRuns_.Complete() && static_cast<int64_t>(planned_.size()) == freeRuns_.Blocks();
  plannedLinks_ = freeRuns_.LinksOf(planned_);
}

void TNvxBlockedBinaryFile::EndPlan() noexcept {
  planned_.clear();
  plannedLinks_.clear();
  plannedUsed_ = 0;
  plannedAllFree_ = false;
}

int16_t TNvxBlockedBinaryFile::DetachPlanned(std::vector<TNvxLinkChange>& Changed) {
  // The value's blocks are written: the free blocks before each gap they
  // leave now link past it. A crash before the header is written leaves a
  // free chain that runs into the new value and ends with it (space only).
  const std::vector<int32_t> used(planned_.begin(), planned_.begin() + static_cast<ptrdiff_t>(plannedUsed_));
  for (const TNvxLinkChange& change : freeRuns_.Remove(used)) {
    int16_t result = ReadBlock(change.Block, buffer2_);
    if (result < 0)
      return result;
    if (LinkOf(buffer2_) != change.OldLink)
      return MarkDamaged(kBlobDamaged); // the chain changed behind this handle's back
    SetLink(buffer2_, change.NewLink);
    result = WriteBlock(change.Block, buffer2_);
    if (result < 0)
      return result;
    Changed.push_back(change);
  }
  // A chain used up ends above the blocks appended after it.
  const bool usedUp = freeRuns_.Complete() && freeRuns_.Blocks() == 0;
  firstFree_ = usedUp ? blockCount_ + 1 : HeadAfter(freeRuns_.First());
  return 0;
}

bool TNvxBlockedBinaryFile::UndoPlanned(const std::vector<TNvxLinkChange>& Changed) noexcept {
  bool restored = true;
  for (auto change = Changed.rbegin(); change != Changed.rend(); ++change)
    restored = RestoreLink(change->Block, change->OldLink) && restored;
  for (size_t at = 0; at < plannedUsed_; ++at) {
    // A block linked to the next planned block as the free chain linked it
    // needs nothing.
    const bool kept = at + 1 < plannedUsed_ && planned_[at + 1] == plannedLinks_[at];
    if (!kept)
      restored = RestoreLink(planned_[at], plannedLinks_[at]) && restored;
  }
  return restored;
}

int16_t TNvxBlockedBinaryFile::FreeChainDamaged() noexcept {
  firstFree_ = blockCount_ + 1;
  freeRuns_.Forget();
  return MarkDamaged(kBlobDamaged);
}

int16_t TNvxBlockedBinaryFile::ScanBlocks(std::vector<TNvxBlockScanEntry>& Entries, int32_t& FirstFree) {
  Entries.clear();
  FirstFree = firstFree_;
  if (!storage_->IsOpen() || !usable_)
    return kReadError;
  int64_t count = storage_->FileSize() / blockSize_ - 1;
  if (count > int64_t{blockCount_} + 1)
    count = blockCount_;
  count = std::max<int64_t>(count, 0);
  try {
    Entries.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  for (int32_t i = 1; i <= count; ++i) {
    const int16_t result = ReadBlock(i, buffer_);
    if (result < 0) {
      Entries.clear();
      return result;
    }
    TNvxBlockScanEntry& entry = Entries[static_cast<size_t>(i - 1)];
    entry.Link = LinkOf(buffer_);
    GetInfo(entry);
  }
  return count < blockCount_ ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Chains

int16_t TNvxBlockedBinaryFile::ReleaseChain(const std::vector<int32_t>& Blocks, int32_t* OldLastLink) {
  const int32_t last = Blocks.back();
  int16_t result = ReadBlock(last, buffer2_);
  if (result < 0)
    return result;
  if (OldLastLink != nullptr)
    *OldLastLink = LinkOf(buffer2_);
  // Onto an empty free chain the last block links to BlockCount + 1.
  const int32_t link = HasFreeBlock() ? firstFree_ : blockCount_ + 1;
  SetLink(buffer2_, link);
  result = WriteBlock(last, buffer2_);
  if (result < 0)
    return result;
  freeRuns_.PushFront(Blocks, link);
  firstFree_ = Blocks.front();
  for (const int32_t block : Blocks)
    if (takenFree_.Contains(block))
      takenFree_.Exclude(block);
  return 0;
}

void TNvxBlockedBinaryFile::TakeBack(const std::vector<int32_t>& Taken, int32_t OldFirstFree,
                                     int32_t OldBlockCount) noexcept {
  // Every block of the unfinished chain carries the link it had on the free
  // chain again (or the next block to append), so the old head and count
  // make the free chain whole again.
  firstFree_ = OldFirstFree;
  blockCount_ = OldBlockCount;
  freeRuns_.Forget();
  for (const int32_t block : Taken)
    if (takenFree_.Contains(block))
      takenFree_.Exclude(block);
}

int16_t TNvxBlockedBinaryFile::FreeChain(int32_t First) {
  return static_cast<int16_t>(ReplaceChain(First, [] { return 0; }));
}

int32_t TNvxBlockedBinaryFile::ReplaceChain(int32_t First, const std::function<int32_t()>& WriteNew,
                                            int64_t ValueBytes) {
  if (damaged_)
    return kBlobDamaged;
  if (!Writable())
    return kWriteError;
  std::vector<int32_t> old;
  if (First > 0) {
    const int16_t result = CollectChain(First, old);
    if (result < 0)
      return result;
  }

  reserved_ = old;
  std::sort(reserved_.begin(), reserved_.end());
  pending_.clear();
  lastTakenFree_ = {};
  EndPlan();
  const int32_t oldFirstFree = firstFree_;
  const int32_t oldBlockCount = blockCount_;
  std::vector<TNvxLinkChange> detached;
  int32_t first;
  try {
    if (ValueBytes >= kLongValueBytes)
      PlanLongValue(BlocksFor(ValueBytes));
    first = WriteNew();
    if (first >= 0 && plannedUsed_ > 0) {
      const int16_t result = DetachPlanned(detached);
      if (result < 0)
        first = result;
    }
  } catch (const std::exception&) {
    first = kWriteError;
  }
  reserved_.clear();
  if (first < 0) {
    if (!damaged_) {
      if (UndoPlanned(detached))
        TakeBack(pending_, oldFirstFree, oldBlockCount);
      else
        MarkDamaged(kBlobDamaged);
    }
    freeRuns_.Forget();
    EndPlan();
    pending_.clear();
    return first;
  }

  // The new chain is complete: only now does the old one become free, and
  // the header counts both changes at once.
  const int32_t freeBeforeRelease = firstFree_;
  // The header's page is made current first: what fails there fails before
  // the old chain changes.
  int16_t result = LoadHeaderPage();
  int32_t oldLastLink = 0;
  if (result == 0 && !old.empty())
    result = ReleaseChain(old, &oldLastLink);
  const bool released = !old.empty() && result == 0;
  if (result == 0)
    result = UpdateHeader();
  if (result < 0) {
    // The old value stays where the record says, on the blocks it had.
    if (released) {
      firstFree_ = freeBeforeRelease;
      RestoreLink(old.back(), oldLastLink);
    }
    // With the free links back (a short value overwrote one at most, its
    // last block's), the free chain and block count of before hold again,
    // as the header on the file still says; else a short value's chain
    // joins the free chain.
    const bool restored = (lastTakenFree_.Block == 0 || RestoreLink(lastTakenFree_.Block, lastTakenFree_.Link)) &&
                          UndoPlanned(detached);
    if (restored)
      TakeBack(pending_, oldFirstFree, oldBlockCount);
    else if (plannedUsed_ == 0)
      GiveBack(pending_);
    else
      MarkDamaged(kBlobDamaged);
    freeRuns_.Forget();
    EndPlan();
    pending_.clear();
    return result;
  }
  EndPlan();
  pending_.clear();
  return first;
}

bool TNvxBlockedBinaryFile::RestoreLink(int32_t Block, int32_t Link) noexcept {
  if (ReadBlock(Block, buffer2_) < 0)
    return false;
  SetLink(buffer2_, Link);
  return WriteBlock(Block, buffer2_) == 0;
}

void TNvxBlockedBinaryFile::GiveBack(const std::vector<int32_t>& Taken) noexcept {
  if (Taken.empty())
    return;
  // The complete chain joins the free chain as a freed value does: one link,
  // its last block's, changes, and the chain's links lead through every
  // block it took.
  const int32_t freeBefore = firstFree_;
  if (ReleaseChain(Taken) == 0) {
    UpdateHeader(); // when it fails, the next value's header counts the blocks
    return;
  }
  // Not even that link could be written: the blocks stay out of the free
  // chain (space only, as after a crash), which stays whole without them.
  firstFree_ = freeBefore;
  UpdateHeader();
}
