#pragma once
// TNvxPageBuffers: the memory of the page cache's buffers. Buffers are cut
// from 2 MB blocks that the system is asked to back by huge pages, so that a
// large cache costs few address-translation misses (a lookup in a big tree
// touches a buffer per level, each on a page of its own otherwise). A buffer
// given back returns its memory to the system and its place is reused for the
// next buffer of its size. Places given back go to the system in batches:
// sorted, with neighbours joined, one call per run of adjacent places, and a
// place taken again before its batch goes keeps its memory. Buffers larger than a quarter block are allocated
// alone, and so is every buffer in a build with AddressSanitizer (unless told
// otherwise), which then checks each buffer's bounds.
//
// Not thread-safe: the page manager calls it under its lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TNvxPageBuffers {
public:
  // Whether buffers are cut from blocks unless told otherwise: not under
  // AddressSanitizer.
  static const bool kBlocksByDefault;

  // Gives a run of memory back to the system (madvise, MADV_DONTNEED).
  using TReturnMemory = void (*)(uint8_t* Start, size_t Bytes);
  static void ReturnToSystem(uint8_t* Start, size_t Bytes) noexcept;
  // Places given back wait for their batch until they hold this many bytes.
  static constexpr size_t kReturnBatchBytes = size_t{4} << 20;

  explicit TNvxPageBuffers(bool InBlocks = kBlocksByDefault, TReturnMemory Return = &ReturnToSystem)
      : inBlocks_(InBlocks), return_(Return) {}
  ~TNvxPageBuffers();
  TNvxPageBuffers(const TNvxPageBuffers&) = delete;
  TNvxPageBuffers& operator=(const TNvxPageBuffers&) = delete;

  // A buffer of Bytes (a multiple of 4096), aligned to 4096; raises
  // platform::EOutOfMemory when there is no memory. Zeroed (when given) tells
  // whether every byte is 0: a buffer of a block's memory that was never
  // handed out (blocks come from the system as zeros, untouched).
  uint8_t* Take(size_t Bytes, bool* Zeroed = nullptr);
  // Gives back a buffer of Take(Bytes).
  void Give(uint8_t* Buffer, size_t Bytes) noexcept;
  // Returns the memory of every place given back and not taken again.
  void ReturnGiven() noexcept;

  // While one lives, places given back wait for its end instead of their
  // batch, so that a cache trimmed by many buffers at once returns each run
  // of adjacent places in one call (and one flush of the address caches).
  class TReturnTogether {
  public:
    explicit TReturnTogether(TNvxPageBuffers& Buffers) noexcept : buffers_(Buffers) { ++buffers_.holds_; }
    ~TReturnTogether();
    TReturnTogether(const TReturnTogether&) = delete;
    TReturnTogether& operator=(const TReturnTogether&) = delete;

  private:
    TNvxPageBuffers& buffers_;
  };

private:
  struct FreeBlock {
    void operator()(uint8_t* Block) const noexcept;
  };
  using Block = std::unique_ptr<uint8_t[], FreeBlock>;

  struct Place {
    uint8_t* Start;
    size_t Bytes;
  };

  bool Alone(size_t Bytes) const;
  // A place taken again keeps its memory: out of the waiting batch.
  void Retake(uint8_t* Buffer) noexcept;

  bool inBlocks_;
  TReturnMemory return_;
  std::vector<Place> unreturned_; // given back, memory not yet returned, oldest first
  size_t unreturnedBytes_ = 0;
  int32_t holds_ = 0; // living TReturnTogether scopes

  std::vector<Block> blocks_;
  uint8_t* next_ = nullptr; // the unused rest of the last block
  uint8_t* end_ = nullptr;
  std::map<size_t, std::vector<uint8_t*>> given_; // places given back, by size
};

// Memory for a large table of the cache that is read at random (a storage's
// hash): from 2 MB on, a mapping of its own, 2 MB aligned and with huge pages
// asked for, so that a look-up costs no address-translation miss per 4 KB
// of the table; smaller tables, and every table under AddressSanitizer, come
// from the heap. Raises platform::EOutOfMemory when there is no memory.
void* NvxTakeTableMemory(size_t Bytes, size_t Alignment);
void NvxGiveTableMemory(void* Memory, size_t Bytes, size_t Alignment) noexcept;

// A std::vector allocator over NvxTakeTableMemory.
template <class T>
struct TNvxTableAllocator {
  using value_type = T;
  TNvxTableAllocator() = default;
  template <class U>
  TNvxTableAllocator(const TNvxTableAllocator<U>&) noexcept {}
  T* allocate(size_t Count) { return static_cast<T*>(NvxTakeTableMemory(Count * sizeof(T), alignof(T))); }
  void deallocate(T* Memory, size_t Count) noexcept { NvxGiveTableMemory(Memory, Count * sizeof(T), alignof(T)); }
  template <class U>
  bool operator==(const TNvxTableAllocator<U>&) const noexcept {
    return true;
  }
};
