#pragma once
// The engine's set of numbers in a byte block (record marks, filters over
// record numbers, full-text hit sets, SQL row sets, the language's Boolean
// arrays), the 16 process-wide save slots of bit arrays, and the integer list
// that a tagged value of kind 9 owns.
//
// Bit i is bit (i mod 8) of byte i div 8, the lowest bit first. An array owns
// its bytes, or wraps a caller's buffer (CreateOnBuffer) that it never frees
// nor resizes.

#include <cstdint>
#include <memory>

#include "foundation/hvMemory.h"
#include "foundation/hvUtils.h"

class TNvxBitArray : public TObject {
public:
  // An owned array of BitCount bits, all clear; ByteCount = (BitCount + 7) div 8.
  // A negative BitCount fails its precondition (EhvPreconditionFailed).
  TNvxBitArray(int32_t BitCount, bool AutoGrow);
  // Wraps a caller's buffer holding bits 0 to MaxBit (at least (MaxBit + 8)
  // div 8 bytes): BitCount = MaxBit + 1, not growing, the bits untouched. The
  // buffer must outlive the array. MaxBit below -1 fails its precondition.
  static std::unique_ptr<TNvxBitArray> CreateOnBuffer(int32_t MaxBit, void* Buffer);
  ~TNvxBitArray() override = default;
  TNvxBitArray(const TNvxBitArray&) = delete;
  TNvxBitArray& operator=(const TNvxBitArray&) = delete;

  bool AutoGrow() const noexcept { return autoGrow_; }
  int32_t BitCount() const noexcept { return bitCount_; }
  int32_t ByteCount() const noexcept { return byteCount_; }
  uint8_t* Data() noexcept { return data_; }
  const uint8_t* Data() const noexcept { return data_; }
  // True when the bytes belong to the caller.
  bool External() const noexcept { return external_; }

  // ---- bits

  // Grows first (Grow), then sets or clears the bit. A bit that the array does
  // not hold afterwards (a negative one, or one at or past BitCount of an array
  // that does not grow) is refused with EhvPreconditionFailed and nothing is
  // written.
  void SetBit(int32_t Bit, bool Value);
  void Include(int32_t Bit) { SetBit(Bit, true); }
  void Exclude(int32_t Bit) { SetBit(Bit, false); }
  // The bit; false when Bit, taken as unsigned, lies past the last byte.
  bool Contains(int32_t Bit) const noexcept {
    const uint32_t bit = static_cast<uint32_t>(Bit);
    return bit / 8 < static_cast<uint32_t>(byteCount_) && (data_[bit / 8] >> (bit % 8) & 1) != 0;
  }
  bool GetBit(int32_t Bit) const noexcept { return Contains(Bit); }
  // For a growing array and Bit >= BitCount: ByteCount becomes
  // max(2 * ByteCount, Bit div 8 + 1), the new bytes zero, and BitCount all the
  // bits of the bytes (at most 2^31 - 1). Otherwise nothing. Out of memory
  // raises platform::EOutOfMemory and leaves the array as it was.
  void Grow(int32_t Bit);
  void ClearAll() noexcept;
  // Sets bits 0 to BitCount - 1; the bits of the last byte past them are cleared.
  void IncludeAll() noexcept;
  // The set bits in all ByteCount bytes.
  int32_t CountSet() const noexcept;

  // ---- two arrays, over the shorter byte length (A's further bytes stay)

  static void And(TNvxBitArray& A, const TNvxBitArray& B) noexcept;
  static void Or(TNvxBitArray& A, const TNvxBitArray& B) noexcept;
  static void AndNot(TNvxBitArray& A, const TNvxBitArray& B) noexcept;
  static void Copy(TNvxBitArray& Dest, const TNvxBitArray& Source) noexcept;

  // ---- save slots
  //
  // 16 process-wide slots, empty at start, each holding a private copy (never
  // the wrapped buffer) of a saved array. They are unguarded: only the
  // language runtime on the main thread may use them. Slot N is N mod 16
  // counted from 0 to 15, also for a negative N.

  // Replaces slot N's copy by a new, not growing copy of this array.
  void SaveToSlot(int32_t N) const;
  // Copies slot N's array into this one (Copy); nothing when the slot is empty.
  void RestoreFromSlot(int32_t N);
  // Empties all slots (unit finalisation).
  static void ClearSlots() noexcept;

private:
  TNvxBitArray() = default;

  bool autoGrow_ = false;
  int32_t bitCount_ = 0;
  uint8_t* data_ = nullptr;
  int32_t byteCount_ = 0;
  bool external_ = false;
  ThvMemoryBlock owned_; // data_'s block when the array owns it
};

// ---- integer list

// A singly linked list of 32-bit integers with its count and both ends. The
// list owns its nodes; copying it copies every value.
struct TNvxIntListNode {
  int32_t Value = 0;
  std::unique_ptr<TNvxIntListNode> Next;
};

class TNvxIntList {
public:
  TNvxIntList() = default;
  TNvxIntList(const TNvxIntList& Other);
  TNvxIntList& operator=(const TNvxIntList& Other);
  TNvxIntList(TNvxIntList&& Other) noexcept;
  TNvxIntList& operator=(TNvxIntList&& Other) noexcept;
  ~TNvxIntList() { Clear(); }

  int32_t Count() const noexcept { return count_; }
  const TNvxIntListNode* Head() const noexcept { return head_.get(); }
  const TNvxIntListNode* Tail() const noexcept { return tail_; }

  // Appends Value at the tail.
  void Add(int32_t Value);
  // Frees every node, without recursion however long the list.
  void Clear() noexcept;
  // Clears this list, then appends every value of Source in order.
  void Assign(const TNvxIntList& Source);

  friend bool operator==(const TNvxIntList& A, const TNvxIntList& B) noexcept;

private:
  int32_t count_ = 0;
  std::unique_ptr<TNvxIntListNode> head_;
  TNvxIntListNode* tail_ = nullptr;
};

// Appends Value; the result is 0.
int16_t NvxIntListAdd(TNvxIntList& List, int32_t Value);
void NvxIntListClear(TNvxIntList& List) noexcept;
void NvxIntListAssign(const TNvxIntList& Source, TNvxIntList& Dest);
