#include "foundation/NvxPageBuffers.h"

#include <sys/mman.h>

#include <cstdlib>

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

} // namespace

void TNvxPageBuffers::FreeBlock::operator()(uint8_t* Block) const noexcept { std::free(Block); }

TNvxPageBuffers::~TNvxPageBuffers() = default;

const bool TNvxPageBuffers::kBlocksByDefault = !kSanitized;

bool TNvxPageBuffers::Alone(size_t Bytes) const { return !inBlocks_ || Bytes > kBlockBytes / 4; }

uint8_t* TNvxPageBuffers::Take(size_t Bytes) {
  if (Alone(Bytes)) return Allocate(kAlignment, Bytes);
  auto given = given_.find(Bytes);
  if (given != given_.end() && !given->second.empty()) {
    uint8_t* buffer = given->second.back();
    given->second.pop_back();
    return buffer;
  }
  if (next_ == nullptr || static_cast<size_t>(end_ - next_) < Bytes) {
    // The rest of the old block is left unused: buffers of one cache are
    // mostly of one size, so little is lost.
    blocks_.reserve(blocks_.size() + 1);
    Block block(Allocate(kBlockBytes, kBlockBytes));
    // Only a hint: without huge pages the block works all the same.
    (void)madvise(block.get(), kBlockBytes, MADV_HUGEPAGE);
    next_ = block.get();
    end_ = next_ + kBlockBytes;
    blocks_.push_back(std::move(block));
  }
  uint8_t* buffer = next_;
  next_ += Bytes;
  return buffer;
}

void TNvxPageBuffers::Give(uint8_t* Buffer, size_t Bytes) noexcept {
  if (Buffer == nullptr) return;
  if (Alone(Bytes)) {
    std::free(Buffer);
    return;
  }
  // The memory goes back to the system; the place stays for the next buffer.
  (void)madvise(Buffer, Bytes, MADV_DONTNEED);
  try {
    given_[Bytes].push_back(Buffer);
  } catch (...) {
    // Without room to note the place, it stays unused until the blocks go.
  }
}
