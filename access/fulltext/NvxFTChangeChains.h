#pragma once
// The changes of a keyword buffer's keywords, each keyword's in a chain of
// chunks of one byte store, packed: a change takes one byte in most cases
// (the record's distance from the keyword's change before it, and whether the
// change is +1), up to ten for any record number and change. A build of
// millions of changes keeps about a quarter of the memory eight bytes per
// change took; fresh memory costs a page fault per page, and on a virtual
// machine that fault costs more than filling the page.
//
// Chunks: the first holds 12 bytes, each next one twice as many up to 1,020
// (a chunk's first four bytes link to the next). A change may run on from one
// chunk into the next.

#include <cstdint>
#include <memory>
#include <vector>

struct TNvxKeywordChange {
  int32_t RecordNo = 0;
  int32_t Change = 0;
};

// Entries in blocks of 2^BlockShift, handed out as runs that never cross a
// block: growing never moves what is stored (a vector's doubling copied a
// build's whole change store, tens of MB, into fresh memory). Entries are
// left default-initialised: unset for a type without initialisers.
template <class T, size_t BlockShift = 15>
class TNvxBlockArray {
public:
  static constexpr size_t kBlock = size_t{1} << BlockShift;

  // Count (at most kBlock) adjacent entries, left unset; their first index.
  // What is left of a block too short for them stays unused.
  size_t Allocate(size_t Count) {
    if (size_ % kBlock + Count > kBlock) size_ += kBlock - size_ % kBlock;
    if (size_ + Count > blocks_.size() * kBlock) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
    const size_t first = size_;
    size_ += Count;
    return first;
  }
  T& operator[](size_t I) noexcept { return blocks_[I / kBlock][I % kBlock]; }
  const T& operator[](size_t I) const noexcept { return blocks_[I / kBlock][I % kBlock]; }
  size_t size() const noexcept { return size_; }
  size_t MemoryBytes() const noexcept { return blocks_.size() * kBlock * sizeof(T); }
  // Keeps the first block for the next entries.
  void clear() noexcept {
    if (blocks_.size() > 1) blocks_.resize(1);
    size_ = 0;
  }
  void Release() noexcept {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }

private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

// Where one keyword's chain stands; all zero for a chain without changes.
struct TNvxChangeChain {
  uint32_t First = 0;      // the first chunk
  uint32_t Tail = 0;       // the next free byte of the last chunk
  uint32_t End = 0;        // the end of the last chunk; 0 while there is none
  int32_t LastRecord = 0;  // the record of the last change written: the next one is told from it
  uint8_t Shift = 0;       // log2 of the last chunk's size
};

class TNvxChangeChains {
public:
  void Append(TNvxChangeChain& Chain, TNvxKeywordChange Change);
  // Appends the chain's changes to Into, oldest first.
  void Read(const TNvxChangeChain& Chain, std::vector<TNvxKeywordChange>& Into) const;
  // Fetches the chain's last bytes ahead of an Append.
  void Prefetch(const TNvxChangeChain& Chain) const noexcept {
    if (Chain.End != 0) __builtin_prefetch(&bytes_[Chain.Tail - 1], 1);
  }
  // Forgets every chain; Clear keeps a block for the next changes.
  void Clear() noexcept { bytes_.clear(); }
  void Release() noexcept { bytes_.Release(); }
  size_t MemoryBytes() const noexcept { return bytes_.MemoryBytes(); }

private:
  // Starts the chain's next chunk (its first one when it has none).
  void NewChunk(TNvxChangeChain& Chain);

  TNvxBlockArray<uint8_t> bytes_;
};
