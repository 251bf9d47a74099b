/*
 * Packs bits into bytes, in a block of its own or in a caller's buffer, and provides a singly
 * linked integer list. Changes of a single bit go through SetBit, which lets Grow enlarge the
 * block and then checks the range; operations on two arrays work byte by byte over the shorter
 * length and do not grow. The save slots are one table shared by the whole process, filled and
 * read back through Copy. The list keeps a plain pointer to its last node beside the owning chain,
 * so appending needs no walk.
 */
#include "foundation/NvxBitArray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Bits of the largest array: BitCount is a signed 32-bit number.
constexpr int64_t kMaxBytes = (int64_t{std::numeric_limits<int32_t>::max()} + 1) / 8;

// Capped because 2^28 bytes hold 2^31 bits, one more than an int32_t can express; 128 bytes simply
// give 1024.
int32_t BitsOfBytes(int64_t Bytes) {
  return static_cast<int32_t>(std::min<int64_t>(Bytes * 8, std::numeric_limits<int32_t>::max()));
}

// The save slots (see the header): main thread only.
std::array<std::unique_ptr<TNvxBitArray>, 16> gSlots;

// The unsigned cast keeps the remainder within 0 to 15: -1 becomes 4294967295 and picks slot 15,
// where a signed -1 % 16 would be -1.
std::unique_ptr<TNvxBitArray>& SlotOf(int32_t N) noexcept { return gSlots[static_cast<uint32_t>(N) % 16]; }

template <class Op>
void Combine(TNvxBitArray& A, const TNvxBitArray& B, Op op) noexcept {
  uint8_t* a = A.Data();
  const uint8_t* b = B.Data();
  const int32_t n = std::min(A.ByteCount(), B.ByteCount());
  for (int32_t i = 0; i < n; ++i) a[i] = op(a[i], b[i]);
}

} // namespace

// ---- construction

TNvxBitArray::TNvxBitArray(int32_t BitCount, bool AutoGrow) : autoGrow_(AutoGrow) {
  hvPrecondition(BitCount >= 0, "Negative bit count of a bit array");
  bitCount_ = BitCount;
  // Added in 64 bits, as BitCount + 7 could overflow an int32_t. 9 bits give 16 / 8 = 2 bytes.
  byteCount_ = static_cast<int32_t>((int64_t{BitCount} + 7) / 8);
  owned_.reset(static_cast<uint8_t*>(ThvMemory::Alloc(static_cast<size_t>(byteCount_), true)));
  data_ = owned_.get();
}

std::unique_ptr<TNvxBitArray> TNvxBitArray::CreateOnBuffer(int32_t MaxBit, void* Buffer) {
  hvPrecondition(MaxBit >= -1, "Invalid highest bit of a bit array");
  hvPrecondition(Buffer != nullptr || MaxBit == -1, "No buffer for a bit array");
  std::unique_ptr<TNvxBitArray> bits(new TNvxBitArray());
  bits->bitCount_ = MaxBit + 1;
  // MaxBit -1 gives 7 / 8 = 0 bytes, the empty array; MaxBit 8 gives 2.
  bits->byteCount_ = static_cast<int32_t>((int64_t{MaxBit} + 8) / 8);
  bits->data_ = static_cast<uint8_t*>(Buffer);
  bits->external_ = true;
  return bits;
}

// ---- bits

void TNvxBitArray::SetBit(int32_t Bit, bool Value) {
  // Clearing a bit past the end grows the array as well. For a negative bit or a fixed array Grow
  // does nothing, and the check below refuses the bit.
  Grow(Bit);
  if (Bit < 0 || Bit >= bitCount_) [[unlikely]]
    throw EhvPreconditionFailed("Bit " + std::to_string(Bit) + " outside a bit array of " +
                                std::to_string(bitCount_) + " bits");
  const uint8_t mask = static_cast<uint8_t>(1u << (Bit % 8));
  if (Value)
    data_[Bit / 8] |= mask;
  else
    data_[Bit / 8] &= static_cast<uint8_t>(~mask);
}

void TNvxBitArray::Grow(int32_t Bit) {
  if (!autoGrow_ || Bit < bitCount_) return;
  // Doubling keeps a rising sequence of bits cheap, the second term covers a far jump: from 4
  // bytes, bit 40 gives max(8, 6) = 8 bytes and bit 100 gives max(8, 13) = 13.
  const int64_t newBytes = std::min(std::max(2 * int64_t{byteCount_}, int64_t{Bit} / 8 + 1), kMaxBytes);
  if (newBytes > byteCount_) {
    ThvMemory::Realloc(owned_, static_cast<size_t>(newBytes)); // keeps the old block on failure
    // The block may have moved. byteCount_ still holds the old length here, which the memset needs
    // to find the new bytes.
    data_ = owned_.get();
    std::memset(data_ + byteCount_, 0, static_cast<size_t>(newBytes - byteCount_));
    byteCount_ = static_cast<int32_t>(newBytes);
  }
  bitCount_ = BitsOfBytes(byteCount_);
}

void TNvxBitArray::ClearAll() noexcept {
  // An empty wrapped array may have a null pointer, which must not reach memset even with length
  // 0.
  if (byteCount_ > 0) std::memset(data_, 0, static_cast<size_t>(byteCount_));
}

void TNvxBitArray::IncludeAll() noexcept {
  if (byteCount_ == 0) return;
  std::memset(data_, 0xFF, static_cast<size_t>(byteCount_));
  // With 10 bits rest is 2 and the last byte becomes 0xFF >> 6 = 0x03; otherwise CountSet, which
  // reads whole bytes, would count 16.
  if (const int32_t rest = bitCount_ % 8; rest != 0) data_[byteCount_ - 1] = static_cast<uint8_t>(0xFF >> (8 - rest));
}

int32_t TNvxBitArray::CountSet() const noexcept {
  int64_t count = 0;
  int32_t i = 0;
  for (; i + 8 <= byteCount_; i += 8) {
    uint64_t word;
    // Copied because a caller's buffer need not be aligned for 64-bit reads; byte order does not
    // affect the count.
    std::memcpy(&word, data_ + i, sizeof word);
    count += std::popcount(word);
  }
  for (; i < byteCount_; ++i) count += std::popcount(data_[i]);
  return static_cast<int32_t>(count);
}

// ---- two arrays

void TNvxBitArray::And(TNvxBitArray& A, const TNvxBitArray& B) noexcept {
  Combine(A, B, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & b); });
}

void TNvxBitArray::Or(TNvxBitArray& A, const TNvxBitArray& B) noexcept {
  Combine(A, B, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
}

void TNvxBitArray::AndNot(TNvxBitArray& A, const TNvxBitArray& B) noexcept {
  Combine(A, B, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a & ~b); });
}

void TNvxBitArray::Copy(TNvxBitArray& Dest, const TNvxBitArray& Source) noexcept {
  const int32_t n = std::min(Dest.byteCount_, Source.byteCount_);
  // Two arrays may wrap overlapping parts of one buffer, hence memmove.
  if (n > 0) std::memmove(Dest.data_, Source.data_, static_cast<size_t>(n));
}

// ---- save slots

void TNvxBitArray::SaveToSlot(int32_t N) const {
  // The copy is made before the slot is touched, so a failed allocation leaves the array saved
  // earlier.
  auto copy = std::make_unique<TNvxBitArray>(bitCount_, false);
  Copy(*copy, *this);
  SlotOf(N) = std::move(copy);
}

void TNvxBitArray::RestoreFromSlot(int32_t N) {
  if (const auto& saved = SlotOf(N)) Copy(*this, *saved);
}

void TNvxBitArray::ClearSlots() noexcept {
  for (auto& slot : gSlots) slot.reset();
}

// ---- integer list

TNvxIntList::TNvxIntList(const TNvxIntList& Other) { Assign(Other); }

TNvxIntList& TNvxIntList::operator=(const TNvxIntList& Other) {
  if (this != &Other) {
    TNvxIntList copy(Other); // a failed copy leaves this list as it was
    *this = std::move(copy);
  }
  return *this;
}

TNvxIntList::TNvxIntList(TNvxIntList&& Other) noexcept
    : count_(Other.count_), head_(std::move(Other.head_)), tail_(Other.tail_) {
  Other.count_ = 0;
  // With its old tail_ the emptied list would append its next value to a node that this list now
  // owns.
  Other.tail_ = nullptr;
}

TNvxIntList& TNvxIntList::operator=(TNvxIntList&& Other) noexcept {
  if (this != &Other) {
    Clear();
    count_ = Other.count_;
    head_ = std::move(Other.head_);
    tail_ = Other.tail_;
    Other.count_ = 0;
    Other.tail_ = nullptr;
  }
  return *this;
}

void TNvxIntList::Add(int32_t Value) {
  auto node = std::make_unique<TNvxIntListNode>();
  node->Value = Value;
  // Taken before the move below empties node.
  TNvxIntListNode* added = node.get();
  if (tail_ != nullptr)
    tail_->Next = std::move(node);
  else
    head_ = std::move(node);
  tail_ = added;
  ++count_;
}

void TNvxIntList::Clear() noexcept {
  // Unlink each node before it goes, so that no destructor walks the chain.
  while (head_) head_ = std::move(head_->Next);
  tail_ = nullptr;
  count_ = 0;
}

void TNvxIntList::Assign(const TNvxIntList& Source) {
  // Clear would otherwise free the nodes about to be read.
  if (this == &Source) return;
  Clear();
  for (const TNvxIntListNode* node = Source.Head(); node != nullptr; node = node->Next.get()) Add(node->Value);
}

bool operator==(const TNvxIntList& A, const TNvxIntList& B) noexcept {
  if (A.count_ != B.count_) return false;
  const TNvxIntListNode* a = A.Head();
  const TNvxIntListNode* b = B.Head();
  for (; a != nullptr && b != nullptr; a = a->Next.get(), b = b->Next.get())
    if (a->Value != b->Value) return false;
  return a == nullptr && b == nullptr;
}

int16_t NvxIntListAdd(TNvxIntList& List, int32_t Value) {
  List.Add(Value);
  return 0;
}

void NvxIntListClear(TNvxIntList& List) noexcept { List.Clear(); }

void NvxIntListAssign(const TNvxIntList& Source, TNvxIntList& Dest) { Dest.Assign(Source); }
