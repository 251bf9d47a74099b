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
  freeTail_ = 0;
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
  freeTail_ = 0;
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
  // Found again when needed: another handle may have taken the free chain's
  // last block into a value since (a kept one would link that value on).
  freeTail_ = 0;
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
  // A long value that left the free chain stays at the file's end.
  if (runJoin_ != 0 || !HasFreeBlock())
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
  if (runJoin_ == 0)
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
  int32_t next = freeLink;
  if (next < 1 || next > blockCount_)
    next = blockCount_ + 1;
  // A long value leaves the free chain where it jumps; the block keeps its
  // free link (so that a failure gives the chain back whole) until the value
  // is complete.
  const bool jumps = next <= blockCount_ && (next <= block || next - block > kMaxRunGap);
  const bool leave = !IsLast && valueBytes_ >= kLongValueBytes && jumps && FindFreeTail(next, block);
  SetLink(Buffer, IsLast ? kEndOfChain : next);
  const int16_t result = WriteBlock(block, Buffer);
  if (result < 0)
    return result;
  firstFree_ = next;
  takenFree_.Include(block);
  pending_.push_back(block);
  if (IsLast)
    lastTakenFree_ = {block, freeLink};
  if (!HasFreeBlock())
    freeTail_ = 0;
  if (leave) {
    runJoin_ = block;
    runJoinTarget_ = blockCount_ + 1;
    runJoinFree_ = {block, freeLink};
  }
  return block;
}

bool TNvxBlockedBinaryFile::FindFreeTail(int32_t From, int32_t Taken) {
  if (freeTail_ != 0)
    return true;
  TChainWalk walk(*this);
  for (int32_t block = From;;) {
    if (block == Taken || takenFree_.Contains(block) ||
        std::binary_search(reserved_.begin(), reserved_.end(), block) || !walk.Visit(block))
      return false;
    if (ReadChainBlock(walk, block, buffer2_) < 0)
      return false;
    const int32_t next = LinkOf(buffer2_);
    if (next < 1 || next > blockCount_) {
      freeTail_ = block;
      return true;
    }
    block = next;
  }
}

int16_t TNvxBlockedBinaryFile::JoinAppendedRun(int32_t OldBlockCount) {
  // The free chain's last link names a block above the old count; blocks
  // appended up to it would lead the chain into the new value.
  int16_t result = ReadBlock(freeTail_, buffer2_);
  if (result < 0)
    return result;
  const int32_t end = LinkOf(buffer2_);
  if (end > OldBlockCount && end <= blockCount_) {
    SetLink(buffer2_, blockCount_ + 1);
    result = WriteBlock(freeTail_, buffer2_);
    if (result < 0)
      return result;
  }
  // Last: a failure before leaves every taken block with its free link.
  result = ReadBlock(runJoin_, buffer2_);
  if (result < 0)
    return result;
  SetLink(buffer2_, runJoinTarget_);
  return WriteBlock(runJoin_, buffer2_);
}

int16_t TNvxBlockedBinaryFile::FreeChainDamaged() noexcept {
  firstFree_ = blockCount_ + 1;
  freeTail_ = 0;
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
  // Onto an empty free chain the last block links to BlockCount + 1, and
  // becomes the chain's last block.
  const bool wasEmpty = !HasFreeBlock();
  SetLink(buffer2_, wasEmpty ? blockCount_ + 1 : firstFree_);
  result = WriteBlock(last, buffer2_);
  if (result < 0)
    return result;
  if (wasEmpty)
    freeTail_ = last;
  firstFree_ = Blocks.front();
  for (const int32_t block : Blocks)
    if (takenFree_.Contains(block))
      takenFree_.Exclude(block);
  return 0;
}

void TNvxBlockedBinaryFile::TakeBack(const std::vector<int32_t>& Taken, int32_t OldFirstFree, int32_t OldBlockCount,
                                     int32_t OldFreeTail) noexcept {
  // Every block of the unfinished chain but the one that failed still carries
  // the link it had on the free chain (or the next block to append; where a
  // long value left the free chain, its free link), so the old head and
  // count make the free chain whole again. A last block found on the way is
  // the old chain's last block as well.
  firstFree_ = OldFirstFree;
  blockCount_ = OldBlockCount;
  if (freeTail_ == 0)
    freeTail_ = OldFreeTail;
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
  valueBytes_ = ValueBytes;
  runJoin_ = 0;
  lastTakenFree_ = {};
  runJoinFree_ = {};
  const int32_t oldFirstFree = firstFree_;
  const int32_t oldBlockCount = blockCount_;
  const int32_t oldFreeTail = freeTail_;
  int32_t first;
  try {
    first = WriteNew();
    if (first >= 0 && runJoin_ != 0) {
      const int16_t joined = JoinAppendedRun(oldBlockCount);
      if (joined < 0)
        first = joined;
    }
  } catch (const std::exception&) {
    first = kWriteError;
  }
  reserved_.clear();
  runJoin_ = 0;
  if (first < 0) {
    if (!damaged_)
      TakeBack(pending_, oldFirstFree, oldBlockCount, oldFreeTail);
    pending_.clear();
    return first;
  }
  // The block of the new chain that lost its free link, if one did: its last
  // block, when it was free, or where a long value left the free chain.
  const TFreeLink restore[] = {lastTakenFree_, runJoinFree_};

  // The new chain is complete: only now does the old one become free, and
  // the header counts both changes at once.
  const int32_t freeBeforeRelease = firstFree_;
  const int32_t tailBeforeRelease = freeTail_;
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
      freeTail_ = tailBeforeRelease;
      RestoreLink(old.back(), oldLastLink);
    }
    // With the free link back (the new chain overwrote one at most), the
    // free chain and block count of before hold again, as the header on the
    // file still says; else the chain joins the free chain.
    bool restored = true;
    for (const TFreeLink& link : restore)
      if (link.Block != 0 && restored)
        restored = RestoreLink(link.Block, link.Link);
    if (restored)
      TakeBack(pending_, oldFirstFree, oldBlockCount, oldFreeTail);
    else
      GiveBack(pending_);
    pending_.clear();
    return result;
  }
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
  // its last block's, changes, and the chain's links (a long value's run
  // joined to its appended blocks included) lead through every block it took.
  const int32_t freeBefore = firstFree_;
  const int32_t tailBefore = freeTail_;
  if (ReleaseChain(Taken) == 0) {
    UpdateHeader(); // when it fails, the next value's header counts the blocks
    return;
  }
  // Not even that link could be written: the blocks stay out of the free
  // chain (space only, as after a crash), which stays whole without them.
  firstFree_ = freeBefore;
  freeTail_ = tailBefore;
  UpdateHeader();
}
