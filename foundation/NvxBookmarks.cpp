#include "foundation/NvxBookmarks.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/NvxBitArray.h"

namespace {

constexpr int32_t kFirstCapacity = 1024;
constexpr int32_t kMaxCapacity = std::numeric_limits<int32_t>::max();

} // namespace

// ---- capacity

void TNvxBookmarkList::SetCapacity(int32_t N) {
  if (capacity_ >= N) return;
  Reallocate(capacity_ == 0 ? kFirstCapacity : N);
}

void TNvxBookmarkList::Grow() {
  if (capacity_ == 0) {
    SetCapacity(kFirstCapacity);
    return;
  }
  if (capacity_ == kMaxCapacity) throw platform::EOutOfMemory();
  SetCapacity(capacity_ > kMaxCapacity / 2 ? kMaxCapacity : 2 * capacity_);
}

void TNvxBookmarkList::Reallocate(int32_t NewCapacity) {
  ThvMemory::Realloc(items_, static_cast<size_t>(NewCapacity) * sizeof(int32_t)); // keeps the block on failure
  capacity_ = NewCapacity;
}

// ---- adding and removing

void TNvxBookmarkList::Add(int32_t RecNo) {
  if (top_ == capacity_) Grow();
  items_[top_++] = RecNo;
  ++liveCount_;
}

void TNvxBookmarkList::Insert(int32_t Index, int32_t RecNo) {
  if (Index < 0 || Index > top_) throw platform::EListError(Index);
  if (top_ == capacity_) Grow();
  int32_t* at = items_.get() + Index;
  std::memmove(at + 1, at, static_cast<size_t>(top_ - Index) * sizeof(int32_t));
  items_[Index] = RecNo;
  ++top_;
  ++liveCount_;
}

void TNvxBookmarkList::Delete(int32_t Index) noexcept {
  if (Index < 0 || Index >= top_ || items_[Index] < 1) return;
  items_[Index] = 0;
  --liveCount_;
  while (top_ > 0 && items_[top_ - 1] < 1) --top_;
}

void TNvxBookmarkList::Remove(int32_t RecNo) noexcept {
  if (const int32_t index = IndexOf(RecNo); index >= 0) Delete(index);
}

void TNvxBookmarkList::Toggle(int32_t RecNo) {
  if (const int32_t index = IndexOf(RecNo); index >= 0)
    Delete(index);
  else
    Add(RecNo);
}

void TNvxBookmarkList::Pack() noexcept {
  if (top_ == liveCount_) return;
  int32_t* begin = items_.get();
  top_ = static_cast<int32_t>(std::remove_if(begin, begin + top_, [](int32_t v) { return v < 1; }) - begin);
}

// ---- finding

int32_t TNvxBookmarkList::IndexOf(int32_t RecNo) const noexcept {
  if (RecNo <= 0) return -1;
  const int32_t* begin = items_.get();
  const int32_t* found = std::find(begin, begin + top_, RecNo);
  return found == begin + top_ ? -1 : static_cast<int32_t>(found - begin);
}

int32_t TNvxBookmarkList::RankOf(int32_t RecNo) const noexcept {
  int32_t rank = 0;
  for (int32_t i = 0; i < top_; ++i) {
    const int32_t v = items_[i];
    if (v < 1) continue;
    if (v == RecNo) return rank;
    ++rank;
  }
  return -1;
}

int32_t TNvxBookmarkList::FirstIndex() const noexcept {
  for (int32_t i = 0; i < top_; ++i)
    if (items_[i] != 0) return i;
  return -1;
}

int32_t TNvxBookmarkList::LastIndex() const noexcept {
  for (int32_t i = top_ - 1; i >= 0; --i)
    if (items_[i] != 0) return i;
  return -1;
}

int32_t TNvxBookmarkList::NextIndex(int32_t Index) const noexcept {
  if (Index < 0 || Index >= top_) return -1;
  for (int32_t i = Index + 1; i < top_; ++i)
    if (items_[i] != 0) return i;
  return -1;
}

int32_t TNvxBookmarkList::PriorIndex(int32_t Index) const noexcept {
  if (Index < 0 || Index >= top_) return -1;
  for (int32_t i = Index - 1; i >= 0; --i)
    if (items_[i] != 0) return i;
  return -1;
}

// ---- whole lists

void TNvxBookmarkList::Assign(const TNvxBookmarkList& Other) {
  if (&Other == this) {
    // The live entries of this list, in order, and nothing else.
    Pack();
    liveCount_ = top_;
    return;
  }
  Clear();
  for (int32_t i = 0; i < Other.top_; ++i)
    if (Other.items_[i] >= 1) Add(Other.items_[i]);
}

void TNvxBookmarkList::AssignBits(const TNvxBitArray& Bits) {
  Clear();
  const uint8_t* data = Bits.Data();
  const int32_t bitCount = Bits.BitCount();
  for (int32_t byte = 0; byte < Bits.ByteCount(); ++byte) {
    if (data[byte] == 0) continue;
    for (int32_t bit = byte * 8; bit < byte * 8 + 8 && bit < bitCount; ++bit)
      if (Bits.Contains(bit)) Add(bit + 1);
  }
}

void TNvxBookmarkList::Sort() noexcept { std::sort(items_.get(), items_.get() + top_); }

int32_t TNvxBookmarkList::CopyLiveTo(std::span<int32_t> Buffer) const {
  const int32_t live = static_cast<int32_t>(
      std::count_if(items_.get(), items_.get() + top_, [](int32_t v) { return v >= 1; }));
  hvPrecondition(static_cast<size_t>(live) <= Buffer.size(), "Buffer too small for the record numbers of a list");
  std::copy_if(items_.get(), items_.get() + top_, Buffer.begin(), [](int32_t v) { return v >= 1; });
  return live;
}
