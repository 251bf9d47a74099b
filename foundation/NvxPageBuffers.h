#pragma once
// TNvxPageBuffers: the memory of the page cache's buffers. Buffers are cut
// from 2 MB blocks that the system is asked to back by huge pages, so that a
// large cache costs few address-translation misses (a lookup in a big tree
// touches a buffer per level, each on a page of its own otherwise). A buffer
// given back returns its memory to the system and its place is reused for the
// next buffer of its size. Buffers larger than a quarter block are allocated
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

  explicit TNvxPageBuffers(bool InBlocks = kBlocksByDefault) : inBlocks_(InBlocks) {}
  ~TNvxPageBuffers();
  TNvxPageBuffers(const TNvxPageBuffers&) = delete;
  TNvxPageBuffers& operator=(const TNvxPageBuffers&) = delete;

  // A buffer of Bytes (a multiple of 4096), aligned to 4096; raises
  // platform::EOutOfMemory when there is no memory.
  uint8_t* Take(size_t Bytes);
  // Gives back a buffer of Take(Bytes).
  void Give(uint8_t* Buffer, size_t Bytes) noexcept;

private:
  struct FreeBlock {
    void operator()(uint8_t* Block) const noexcept;
  };
  using Block = std::unique_ptr<uint8_t[], FreeBlock>;

  bool Alone(size_t Bytes) const;

  bool inBlocks_;

  std::vector<Block> blocks_;
  uint8_t* next_ = nullptr; // the unused rest of the last block
  uint8_t* end_ = nullptr;
  std::map<size_t, std::vector<uint8_t*>> given_; // places given back, by size
};
