#pragma once
// Two small containers of raw fixed-size items and a handful of helpers:
// TDynArray, a growable array in one heap block; TDoubleLinkedList, a doubly
// linked list with a current position and a stable merge sort; raw blocks,
// GUID order, stack and heap estimates, and sleep.
//
// Items are bytes copied in and out; the containers interpret them only
// through the compare or order function they are given. An index outside the
// items raises platform::EListError; nothing reads or writes past the block.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/hvUtils.h"

// ---------------------------------------------------------------------------
// TDynArray

// Negative, zero or positive as item a orders before, with or after item b.
using TDynArrayCompare = int32_t (*)(const void* a, const void* b);

class TDynArray : public TObject {
public:
  // Room for capacity items of itemSize bytes; empty, unsorted, duplicates not allowed.
  TDynArray(int32_t capacity, int32_t itemSize);
  ~TDynArray() override;
  TDynArray(const TDynArray&) = delete;
  TDynArray& operator=(const TDynArray&) = delete;

  int32_t Count() const noexcept { return count_; }
  int32_t Capacity() const noexcept { return capacity_; }
  int32_t ItemSize() const noexcept { return itemSize_; }

  // Reallocates for capacity items; items beyond it are dropped.
  void SetCapacity(int32_t capacity);
  // Appends an item of zero bytes and returns its index; a full array doubles its capacity.
  int32_t AddSlot();
  // Copies item to index (0..Count), moving the items from there up by one.
  void Insert(int32_t index, const void* item);
  // Unsorted: appends and returns Count before the call. Sorted: refuses an
  // item equal to one present unless duplicates are allowed ("Duplicates not
  // allowed."), else inserts it in order, after its equals.
  virtual int32_t Add(const void* item);
  virtual void Delete(int32_t index);
  void GetItem(int32_t index, void* buffer) const;
  void PutItem(int32_t index, const void* buffer);
  // Address of the item at index (0..Count-1).
  void* ItemAt(int32_t index) const;
  // First index of an item equal to item, -1 when none. Equal means Compare
  // reports 0, or, without a Compare, the same bytes.
  virtual int32_t IndexOf(const void* item) const;
  // Unsorted: IndexOf, and Count when absent. Sorted: binary search; when
  // absent, index is where the item belongs.
  bool Find(const void* item, int32_t& index) const;
  // Count 0; the block stays.
  void Clear() noexcept { count_ = 0; }

  // The sorted mode keeps the items ordered by Compare; switch it on while
  // the array is empty or already in order.
  void SetCompare(TDynArrayCompare compare) noexcept { compare_ = compare; }
  void SetSorted(bool sorted) noexcept { sorted_ = sorted; }
  void SetAllowDuplicates(bool allow) noexcept { allowDuplicates_ = allow; }
  bool Sorted() const noexcept { return sorted_; }
  bool AllowDuplicates() const noexcept { return allowDuplicates_; }

private:
  void CheckIndex(int32_t index) const;
  void Grow();
  uint8_t* Slot(int32_t index) const noexcept { return data_ + size_t(index) * size_t(itemSize_); }
  int32_t CompareItems(const void* a, const void* b) const;
  // First index whose item is not below item (upper: not below or equal).
  int32_t Bound(const void* item, bool upper) const;

  int32_t capacity_ = 0;
  TDynArrayCompare compare_ = nullptr;
  int32_t count_ = 0;
  bool allowDuplicates_ = false;
  int32_t itemSize_;
  uint8_t* data_ = nullptr;
  bool sorted_ = false;
};

// ---------------------------------------------------------------------------
// TDoubleLinkedList

// True when item a must come after item b.
using TDoubleLinkedListFollows = bool (*)(void* context, const void* a, const void* b);

// Items of a fixed size in nodes linked both ways, with a current node. The
// current index runs 0..Count-1; Count (or more) means no current node.
class TDoubleLinkedList : public TObject {
public:
  explicit TDoubleLinkedList(int32_t itemSize);
  ~TDoubleLinkedList() override { Clear(); }
  TDoubleLinkedList(const TDoubleLinkedList&) = delete;
  TDoubleLinkedList& operator=(const TDoubleLinkedList&) = delete;

  int32_t Count() const noexcept { return count_; }
  int32_t CurrentIndex() const noexcept { return currentIndex_; }
  int32_t ItemSize() const noexcept { return itemSize_; }
  bool IsEmpty() const noexcept { return first_ == nullptr; }

  void First() noexcept;
  void Last() noexcept;
  // From the last node: no current node; from there: the first node again.
  void Next() noexcept;
  // From the first node: no current node; from there: the last node again.
  void Prior() noexcept;
  // Makes the node at index (0..Count; Count: none) current.
  void MoveTo(int32_t index);
  // The current node's item, null when there is none.
  void* CurrentData() const noexcept;

  // A copy of item goes before the current node (which keeps being current),
  // or at the end when there is no current node.
  void Insert(const void* item);
  // Frees the current node; its successor becomes current at the same index.
  void DeleteCurrent();
  void Clear() noexcept;

  // Stable merge sort; afterwards the first node is current.
  void Sort(TDoubleLinkedListFollows follows, void* context);
  template <class F>
  void Sort(F follows) {
    Sort([](void* context, const void* a, const void* b) { return (*static_cast<F*>(context))(a, b); }, &follows);
  }

private:
  // Aligned so that item data after the links suits any type.
  struct alignas(alignof(std::max_align_t)) Node {
    Node* Prev;
    Node* Next;
    // ItemSize bytes of item data follow the links.
    void* Data() noexcept { return this + 1; }
  };

  void SetCurrent(Node* node, int32_t index) noexcept {
    current_ = node;
    currentIndex_ = index;
  }

  int32_t itemSize_;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
  Node* current_ = nullptr;
  int32_t count_ = 0;
  int32_t currentIndex_ = 0;
};

// ---------------------------------------------------------------------------
// Small routines

// Allocates size bytes (not zeroed) with malloc, stores the address in p and
// returns it; raises platform::EOutOfMemory when none is left. Size 0 gives null.
void* GetMemBlock(void*& p, size_t size);
template <class T>
T* GetMemBlock(T*& p, size_t size) {
  void* block = nullptr;
  p = static_cast<T*>(GetMemBlock(block, size));
  return p;
}
// Frees the block in p (null allowed) and clears p.
void FreeMemBlock(void*& p) noexcept;
template <class T>
void FreeMemBlock(T*& p) noexcept {
  void* block = p;
  FreeMemBlock(block);
  p = nullptr;
}

// -1, 0 or 1: Data1, Data2, Data3 unsigned, then bytes 8 and 9 as one
// little-endian 16-bit value, then bytes 15 down to 10.
int32_t CompareGuids(const TGUID& a, const TGUID& b) noexcept;

// Free heap as the engine's low-memory checks see it: always 2147483646, so
// those checks never fire (the system cannot tell what a later request gets).
inline constexpr int32_t kHeapSpaceLeft = 0x7FFFFFFE;
inline int32_t HeapSpaceLeft() noexcept { return kHeapSpaceLeft; }

// Free stack of the calling thread, less a reserve for the work between two
// checks, capped at 30000: callers that stop below a few thousand stop before
// the stack runs out.
inline constexpr int32_t kStackSpaceCap = 30000;
inline constexpr int32_t kStackReserve = 64 * 1024;
int32_t StackSpaceLeft() noexcept;
// Free stack of the calling thread less kStackReserve, not capped (0 when it
// is used up; INT64_MAX when the system cannot tell).
int64_t StackBytesLeft() noexcept;
// The lowest address the main thread's stack may grow to, from the process's
// memory map (Maps, as /proc/self/maps lists it, in address order), an
// address in the mapping that holds the stack's start (Start) and the stack's
// size limit (Rlimit): Rlimit below that mapping's end, but not into the
// mapping below the stack. The mappings below Start's that adjoin it without
// a gap, anonymous and writable, are the stack itself (valgrind grows a
// program's stack by such mappings, which the system lists apart; its own
// stack keeps a gap below). 0 when no mapping holds Start.
uintptr_t MainStackLimit(std::string_view Maps, uintptr_t Start, uint64_t Rlimit);

inline void SleepMs(uint32_t milliseconds) { platform::SleepMs(milliseconds); }
