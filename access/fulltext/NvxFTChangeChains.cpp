#include "access/fulltext/NvxFTChangeChains.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr uint8_t kFirstShift = 4; // 16 bytes
constexpr uint8_t kLastShift = 10; // 1,024 bytes
constexpr uint32_t kLinkSize = sizeof(uint32_t);
// A change at most: two varints, the first of 34 bits, the second of 32.
constexpr size_t kMaxCoded = 10;

uint64_t ZigZag(int64_t Value) noexcept { return (static_cast<uint64_t>(Value) << 1) ^ static_cast<uint64_t>(Value >> 63); }
int64_t UnZigZag(uint64_t Value) noexcept { return static_cast<int64_t>(Value >> 1) ^ -static_cast<int64_t>(Value & 1); }

size_t PutVarint(uint64_t Value, uint8_t* Out) noexcept {
  size_t n = 0;
  while (Value >= 0x80) {
    Out[n++] = static_cast<uint8_t>(Value | 0x80);
    Value >>= 7;
  }
  Out[n++] = static_cast<uint8_t>(Value);
  return n;
}

// A change as told from the record of the one before it: the distance
// (zig-zag) with a flag for a change other than +1, then that change.
size_t Encode(TNvxKeywordChange Change, int32_t PreviousRecord, uint8_t* Out) noexcept {
  const bool plain = Change.Change == 1;
  const uint64_t head = ZigZag(int64_t{Change.RecordNo} - PreviousRecord) << 1 | (plain ? 0u : 1u);
  size_t n = PutVarint(head, Out);
  if (!plain) n += PutVarint(ZigZag(Change.Change), Out + n);
  return n;
}

// Reads a chain's bytes across its chunks, up to its tail. A chunk never
// crosses a block, so a chunk is read through a pointer.
class TChainReader {
public:
  TChainReader(const TNvxBlockArray<uint8_t>& Bytes, const TNvxChangeChain& Chain)
      : bytes_(Bytes), tail_(&Bytes[Chain.Tail - 1] + 1) {
    Enter(Chain.First);
  }
  bool AtEnd() const noexcept { return at_ == tail_; }
  uint8_t Next() noexcept {
    if (at_ == end_) {
      uint32_t next;
      std::memcpy(&next, chunk_, kLinkSize);
      shift_ = std::min<uint8_t>(shift_ + 1, kLastShift);
      Enter(next);
    }
    return *at_++;
  }
  uint64_t Varint() noexcept {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      const uint8_t byte = Next();
      value |= uint64_t{byte & 0x7Fu} << shift;
      if (byte < 0x80) return value;
    }
  }

private:
  void Enter(uint32_t Chunk) noexcept {
    chunk_ = &bytes_[Chunk];
    at_ = chunk_ + kLinkSize;
    end_ = chunk_ + (size_t{1} << shift_);
  }

  const TNvxBlockArray<uint8_t>& bytes_;
  const uint8_t* chunk_ = nullptr;
  const uint8_t* at_ = nullptr;
  const uint8_t* end_ = nullptr;
  const uint8_t* const tail_; // just past the last byte written
  uint8_t shift_ = kFirstShift;
};

} // namespace

void TNvxChangeChains::NewChunk(TNvxChangeChain& Chain) {
  const bool first = Chain.End == 0;
  const uint8_t shift = first ? kFirstShift : std::min<uint8_t>(Chain.Shift + 1, kLastShift);
  const size_t size = size_t{1} << shift;
  const size_t at = bytes_.Allocate(size);
  // Offsets are 32-bit: a buffer is flushed long before 4 GB of changes.
  if (at + size > std::numeric_limits<uint32_t>::max()) throw std::length_error("full-text keyword buffer is full");
  const auto chunk = static_cast<uint32_t>(at);
  if (first) {
    Chain.First = chunk;
  } else { // the link of the chunk that just filled up
    const uint32_t filled = Chain.End - (uint32_t{1} << Chain.Shift);
    std::memcpy(&bytes_[filled], &chunk, kLinkSize);
  }
  Chain.Shift = shift;
  Chain.Tail = chunk + kLinkSize;
  Chain.End = static_cast<uint32_t>(at + size);
}

void TNvxChangeChains::Append(TNvxChangeChain& Chain, TNvxKeywordChange Change) {
  uint8_t coded[kMaxCoded] = {};
  const size_t count = Encode(Change, Chain.LastRecord, coded);
  Chain.LastRecord = Change.RecordNo;
  if (Chain.End - Chain.Tail >= kMaxCoded) {
    // Room for the longest change in the last chunk (which never crosses a
    // block): a copy of fixed size, no call; the bytes past the change are
    // free and overwritten by the next one.
    std::memcpy(&bytes_[Chain.Tail], coded, kMaxCoded);
    Chain.Tail += static_cast<uint32_t>(count);
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (Chain.Tail == Chain.End) NewChunk(Chain);
    bytes_[Chain.Tail++] = coded[i];
  }
}

void TNvxChangeChains::Read(const TNvxChangeChain& Chain, std::vector<TNvxKeywordChange>& Into) const {
  if (Chain.End == 0) return;
  TChainReader reader(bytes_, Chain);
  int64_t record = 0;
  while (!reader.AtEnd()) {
    const uint64_t head = reader.Varint();
    record += UnZigZag(head >> 1);
    const int32_t change = (head & 1) != 0 ? static_cast<int32_t>(UnZigZag(reader.Varint())) : 1;
    Into.push_back({static_cast<int32_t>(record), change});
  }
}
