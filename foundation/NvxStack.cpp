/*
 * Keeps byte blocks end to end in one growing arena, beside a list of start offsets; the top block
 * runs from the last offset to the used length. Both pushes note the depth and the present arena,
 * let AppendBlock make room and then let CopyIn fill the new block. Removals end in RemoveTop,
 * which presumes that a block exists, so its callers test for one first. Blocks are found by
 * offset, not by pointer, because growth moves the arena.
 */
#include "foundation/NvxStack.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Format.h"

namespace {

constexpr size_t kInitialArena = 256;
// An emptied stack gives back an arena larger than this, so that one big block
// does not stay allocated for the life of the session.
constexpr size_t kKeptArena = size_t{1} << 20;

} // namespace

void TNvxStack::RequireBlock(const char* operation) const {
  if (starts_.empty()) throw ENvxStackError(platform::StrFormat("%s on an empty stack", operation));
}

uint8_t* TNvxStack::AppendBlock(size_t Size) {
  try {
    // Room for the offset comes before used_ changes, so a failure here or in the arena allocation
    // leaves the blocks as they were.
    if (starts_.size() == starts_.capacity()) starts_.reserve(std::max<size_t>(16, starts_.size() * 2));
    if (capacity_ - used_ < Size) {
      // With 200 of 256 bytes used, a block of 400 starts from 512, finds 312 free and doubles
      // again to 1024.
      size_t newCapacity = std::max(kInitialArena, capacity_ * 2);
      while (newCapacity - used_ < Size) newCapacity *= 2;
      auto grown = std::make_unique_for_overwrite<uint8_t[]>(newCapacity);
      if (used_ > 0) std::memcpy(grown.get(), arena_.get(), used_);
      arena_ = std::move(grown);
      capacity_ = newCapacity;
    }
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  } catch (const std::length_error&) {
    throw platform::EOutOfMemory();
  }
  const size_t at = used_;
  used_ += Size;
  starts_.push_back(at); // cannot throw: room was made above
  return arena_.get() + at;
}

// Copies Size bytes from Source into Block. Source may lie in the arena as it
// was before AppendBlock grew it (a block of the stack pushed again): then it
// is read at the same offset of the new arena.
void TNvxStack::CopyIn(uint8_t* Block, std::span<const uint8_t> OldArena, const void* Source, size_t Size) {
  if (Size == 0) return;
  const auto* source = static_cast<const uint8_t*>(Source);
  if (OldArena.data() != arena_.get() && source >= OldArena.data() && source < OldArena.data() + OldArena.size())
    source = arena_.get() + (source - OldArena.data());
  std::memmove(Block, source, Size);
}

TNvxStackMark TNvxStack::Push(const void* Buffer, uint32_t Size) {
  const TNvxStackMark before = Top();
  // Taken before AppendBlock, which may replace the arena: CopyIn needs the old bounds to
  // recognize a source inside it.
  const std::span<const uint8_t> oldArena{arena_.get(), used_};
  uint8_t* block = AppendBlock(Size);
  CopyIn(block, oldArena, Buffer, Size);
  return before;
}

TNvxStackMark TNvxStack::PushString(std::string_view Text) {
  // The text and its 4 length bytes together must fit the 32-bit size that TopSize reports.
  if (Text.size() > UINT32_MAX - 4) throw platform::EOutOfMemory();
  const TNvxStackMark before = Top();
  const uint32_t length = static_cast<uint32_t>(Text.size());
  const std::span<const uint8_t> oldArena{arena_.get(), used_};
  uint8_t* block = AppendBlock(4 + size_t{length});
  CopyIn(block + 4, oldArena, Text.data(), length);
  // Least significant byte first: a length of 300 is stored as 44, 1, 0, 0.
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(length >> (8 * i));
  return before;
}

uint32_t TNvxStack::TopSize() const {
  RequireBlock("TopSize");
  return static_cast<uint32_t>(used_ - starts_.back());
}

std::span<const uint8_t> TNvxStack::TopBlock() const {
  RequireBlock("TopBlock");
  return {arena_.get() + starts_.back(), used_ - starts_.back()};
}

void TNvxStack::RemoveTop() {
  used_ = starts_.back();
  starts_.pop_back();
  if (starts_.empty() && capacity_ > kKeptArena) {
    arena_.reset();
    // Zero capacity makes the next push start again from the initial size.
    capacity_ = 0;
    starts_.shrink_to_fit();
  }
}

void TNvxStack::Pop(void* Buffer, uint32_t Count) {
  RequireBlock("Pop");
  const uint32_t size = TopSize();
  // Tested before anything is removed. A smaller Count is allowed; the rest of the block is
  // discarded with it.
  if (Count > size)
    throw ENvxStackError(platform::StrFormat("Pop of %u bytes from a stack block of %u bytes", Count, size));
  if (Count > 0) std::memcpy(Buffer, arena_.get() + starts_.back(), Count);
  RemoveTop();
}

std::string TNvxStack::PopString() {
  RequireBlock("PopString");
  const uint32_t size = TopSize();
  if (size < 4) throw ENvxStackError(platform::StrFormat("PopString of a stack block of %u bytes", size));
  // The text is copied out before RemoveTop, which may free the arena.
  std::string text(reinterpret_cast<const char*>(arena_.get() + starts_.back() + 4), size - 4);
  RemoveTop();
  return text;
}

void TNvxStack::Drop() {
  RequireBlock("Drop");
  RemoveTop();
}

void TNvxStack::PopTo(TNvxStackMark Mark) {
  // A mark equal to the present depth passes and removes nothing.
  if (Mark.Depth > starts_.size())
    throw ENvxStackError(platform::StrFormat("PopTo a mark of depth %zu on a stack of depth %zu", Mark.Depth,
                                             starts_.size()));
  while (starts_.size() > Mark.Depth) RemoveTop();
}
