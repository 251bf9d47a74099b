#include "foundation/NvxPageBuffers.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/Exception.h"

namespace {

constexpr size_t kBlockBytes = size_t{2} << 20;
constexpr size_t kAlignment = 4096;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

uint8_t* Allocate(size_t Alignment, size_t Bytes) {
  void* memory = std::aligned_alloc(Alignment, Bytes);
  if (memory == nullptr) throw platform::EOutOfMemory();
  return static_cast<uint8_t*>(memory);
}

// Whole blocks (Bytes, a multiple of kBlockBytes) straight from the system,
// with huge pages asked for: their pages are zeros until first touched.
uint8_t* MapBlocks(size_t Bytes) {
  // Mapped with room to spare, then cut to a block-aligned run so that the
  // system can back it by huge pages.
  const size_t span = Bytes + kBlockBytes;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw platform::EOutOfMemory();
  auto* start = static_cast<uint8_t*>(mapped);
  const uintptr_t address = reinterpret_cast<uintptr_t>(start);
  uint8_t* block = start + ((kBlockBytes - address % kBlockBytes) % kBlockBytes);
  if (block != start) (void)munmap(start, static_cast<size_t>(block - start));
  if (uint8_t* tail = block + Bytes; tail != start + span) (void)munmap(tail, static_cast<size_t>(start + span - tail));
  // Only a hint: without huge pages the memory works all the same.
  (void)madvise(block, Bytes, MADV_HUGEPAGE);
  return block;
}

size_t WholeBlocks(size_t Bytes) { return (Bytes + kBlockBytes - 1) / kBlockBytes * kBlockBytes; }

bool TableMapped(size_t Bytes) { return !kSanitized && Bytes >= kBlockBytes; }

} // namespace

void TNvxPageBuffers::FreeBlock::operator()(uint8_t* Block) const noexcept { (void)munmap(Block, kBlockBytes); }

TNvxPageBuffers::~TNvxPageBuffers() = default;

const bool TNvxPageBuffers::kBlocksByDefault = !kSanitized;

bool TNvxPageBuffers::Alone(size_t Bytes) const { return !inBlocks_ || Bytes > kBlockBytes / 4; }

uint8_t* TNvxPageBuffers::Take(size_t Bytes, bool* Zeroed) {
  if (Zeroed != nullptr) *Zeroed = false;
  if (Alone(Bytes)) return Allocate(kAlignment, Bytes);
  auto given = given_.find(Bytes);
  if (given != given_.end() && !given->second.empty()) {
    uint8_t* buffer = given->second.back();
    given->second.pop_back();
    Retake(buffer);
    return buffer;
  }
  if (next_ == nullptr || static_cast<size_t>(end_ - next_) < Bytes) {
    // The rest of the old block is left unused: buffers of one cache are
    // mostly of one size, so little is lost.
    blocks_.reserve(blocks_.size() + 1);
    Block block(MapBlocks(kBlockBytes));
    next_ = block.get();
    end_ = next_ + kBlockBytes;
    blocks_.push_back(std::move(block));
  }
  uint8_t* buffer = next_;
  next_ += Bytes;
  if (Zeroed != nullptr) *Zeroed = true;
  return buffer;
}

void TNvxPageBuffers::Give(uint8_t* Buffer, size_t Bytes) noexcept {
  if (Buffer == nullptr) return;
  if (Alone(Bytes)) {
    std::free(Buffer);
    return;
  }
  // The place stays for the next buffer; its memory goes back with its batch.
  try {
    given_[Bytes].push_back(Buffer);
  } catch (...) {
    return_(Buffer, Bytes); // without room to note the place, it stays unused until the blocks go
    return;
  }
  try {
    unreturned_.push_back({Buffer, Bytes});
    unreturnedBytes_ += Bytes;
  } catch (...) {
    return_(Buffer, Bytes);
  }
  if (unreturnedBytes_ >= kReturnBatchBytes && holds_ == 0) ReturnGiven();
}

TNvxPageBuffers::TReturnTogether::~TReturnTogether() {
  if (--buffers_.holds_ == 0 && buffers_.unreturnedBytes_ >= kReturnBatchBytes) buffers_.ReturnGiven();
}

void TNvxPageBuffers::Retake(uint8_t* Buffer) noexcept {
  // The most recently given place is the one taken again most often.
  for (auto place = unreturned_.rbegin(); place != unreturned_.rend(); ++place)
    if (place->Start == Buffer) {
      unreturnedBytes_ -= place->Bytes;
      unreturned_.erase(std::next(place).base());
      return;
    }
}

void TNvxPageBuffers::ReturnGiven() noexcept {
  std::sort(unreturned_.begin(), unreturned_.end(),
            [](const Place& A, const Place& B) { return A.Start < B.Start; });
  for (size_t first = 0; first < unreturned_.size();) {
    size_t bytes = unreturned_[first].Bytes;
    size_t next = first + 1;
    while (next < unreturned_.size() && unreturned_[first].Start + bytes == unreturned_[next].Start)
      bytes += unreturned_[next++].Bytes;
    return_(unreturned_[first].Start, bytes);
    first = next;
  }
  unreturned_.clear();
  unreturnedBytes_ = 0;
}

void TNvxPageBuffers::ReturnToSystem(uint8_t* Start, size_t Bytes) noexcept {
  (void)madvise(Start, Bytes, MADV_DONTNEED);
}

void* NvxTakeTableMemory(size_t Bytes, size_t Alignment) {
  if (TableMapped(Bytes)) return MapBlocks(WholeBlocks(Bytes));
  return ::operator new(Bytes, std::align_val_t(Alignment));
}

void NvxGiveTableMemory(void* Memory, size_t Bytes, size_t Alignment) noexcept {
  if (Memory == nullptr) return;
  if (TableMapped(Bytes)) (void)munmap(Memory, WholeBlocks(Bytes));
  else ::operator delete(Memory, std::align_val_t(Alignment));
}
