#pragma once
// In-memory sorter of byte records with a caller-supplied comparison, used to
// build indexes and to order result sets, full-text hits and the language's
// sorts. One sorter serves nested sorts: BeginSort saves the running sort's
// state on the session's stack and EndSort brings it back.
//
// Use: BeginSort; SetContext; Add ... ; Sort(Compare); read with Eof/Next (or
// Rewind to read again); EndSort.
//
// The sort is stable: records that the comparison does not order come out in
// the order they were added. Records sit one after another in one arena per
// sort (adding costs no allocation per record), with an index of their offsets
// beside them. A buffered merge sort orders the index; records of one size up
// to 48 bytes it moves whole instead, which keeps the records it compares
// close together in memory.
//
// Adding never throws: when the memory for a record cannot be had (the heap is
// exhausted or the sorter's memory limit reached) the add sets EofFlag and
// leaves the sort as it was; callers test EofFlag after adding.

#include <algorithm>
#include <concepts>
#include <cstdlib>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/NvxStack.h"

class TNvxSorter {
public:
  explicit TNvxSorter(TNvxStack& Stack);
  TNvxSorter(const TNvxSorter&) = delete;
  TNvxSorter& operator=(const TNvxSorter&) = delete;
  // Frees the records of the running sort and of every sort saved by BeginSort.
  ~TNvxSorter();

  // Saves the running sort (its records, Context and EofFlag) on the stack and
  // starts an empty one. Context then points at the sorter itself.
  void BeginSort();
  // Ends the running sort and brings back the one that BeginSort saved.
  void EndSort();
  // Frees the running sort's records; EofFlag false.
  void Clear();

  // The pointer handed to every comparison (for the engine: the key description).
  void SetContext(void* Context) { context_ = Context; }
  void* Context() const { return context_; }

  // Appends a copy of Size bytes.
  void Add(const void* Record, uint16_t Size);
  // Appends a record holding a 16-bit character count and the UTF-16 units.
  // A text of more than kMaxWideStringChars units cannot be held: EofFlag is set.
  void AddWideString(std::u16string_view Text);
  static constexpr size_t kMaxWideStringChars = (std::numeric_limits<uint16_t>::max() - 2) / 2;

  // Sorts the records; Compare(A, B, Flag, Context) is true when record A is to
  // come before record B. A and B point at the records' bytes (8-byte aligned,
  // valid during the call only); Flag is a Boolean of the sorter's that it
  // ignores. Then reading starts at the first record. Sorting allocates nothing
  // that it cannot do without. When Compare throws, the exception passes and
  // the running sort's records are left in no defined order: end the sort.
  template <class TCompare>
    requires std::predicate<TCompare&, const uint8_t*, const uint8_t*, bool&, void*>
  void Sort(TCompare&& Compare);

  // True when no record is left to read.
  bool Eof() const { return state_.Cursor >= state_.Count; }
  // Copies the next record into Buffer and returns its size; at the end sets
  // EofFlag, leaves Buffer untouched and returns 0.
  uint16_t Next(void* Buffer);
  // The next record added by AddWideString, as text; at the end sets EofFlag
  // and returns an empty text.
  std::u16string NextWideString();
  // Reads the records again from the first.
  void Rewind() { state_.Cursor = 0; }

  // Set by a failed add and by a read past the last record.
  bool EofFlag() const { return eofFlag_; }
  // Record-count limit kept for callers (20000 at creation); the sorter does not read it.
  int32_t Limit() const { return limit_; }
  void SetLimit(int32_t Limit) { limit_ = Limit; }

  // Records of the running sort.
  size_t Count() const { return state_.Count; }
  // Bytes the sorter holds for records, running and saved sorts together, and
  // the most it may hold (no limit by default). An add that would go beyond the
  // limit fails like one that finds the heap exhausted.
  size_t MemoryUsed() const { return memoryUsed_; }
  size_t MemoryLimit() const { return memoryLimit_; }
  void SetMemoryLimit(size_t Bytes) { memoryLimit_ = Bytes; }

private:
  // An index entry: the record's offset in the arena shifted left by 16, or-ed
  // with its size.
  using TEntry = uint64_t;
  static constexpr unsigned kSizeBits = 16;
  static constexpr size_t kAlign = 8;
  static constexpr size_t kNoCursor = std::numeric_limits<size_t>::max();
  // Records of one size up to this many bytes are sorted where they lie, moved
  // whole, rather than through the index: fewer cache misses for small keys.
  static constexpr size_t kMaxSlotSortSize = 48;

  // Blocks that grow with realloc, so that growing moves no bytes where the
  // heap can extend a block in place or remap it.
  struct TFree {
    void operator()(void* Block) const { std::free(Block); }
  };

  struct TSortState {
    std::unique_ptr<uint8_t[], TFree> Arena; // the records, each at an 8-byte boundary
    size_t ArenaCapacity = 0;
    size_t ArenaUsed = 0;
    // The index of the records in sort order and a merge buffer of the same
    // length, in one block: Capacity entries each.
    std::unique_ptr<TEntry[], TFree> Index;
    bool EntriesInUpperHalf = false;
    size_t Capacity = 0;
    size_t Count = 0;
    size_t Cursor = kNoCursor; // next entry to read; Count or more: none left
    size_t CommonSize = 0;     // the size of every record, while SizesDiffer is false
    bool SizesDiffer = false;
    TEntry* Entries() const { return Index.get() + (EntriesInUpperHalf ? Capacity : 0); }
    TEntry* Buffer() const { return Index.get() + (EntriesInUpperHalf ? 0 : Capacity); }
    size_t Bytes() const { return ArenaCapacity + 2 * Capacity * sizeof(TEntry); }
  };

  static size_t SlotSize(size_t Size) { return (Size + kAlign - 1) / kAlign * kAlign; }
  bool HasRoom(size_t Size) const {
    return state_.Count < state_.Capacity && state_.ArenaCapacity - state_.ArenaUsed >= SlotSize(Size);
  }
  // Room for one more record of Size bytes; false when the memory cannot be
  // had (then the records are as they were).
  bool MakeRoom(size_t Size);
  // Appends the record made of Head and Tail in the room made for it.
  void Commit(const void* Head, size_t HeadSize, const void* Tail, size_t TailSize);
  const uint8_t* RecordAt(TEntry Entry) const { return state_.Arena.get() + (Entry >> kSizeBits); }
  static size_t SizeOf(TEntry Entry) { return static_cast<size_t>(Entry & 0xFFFF); }

  // Memory for moving Bytes bytes of records: the index block when it is large
  // enough, else a block of its own (Owned) within the memory limit; null when
  // there is none.
  uint8_t* SlotBuffer(size_t Bytes, std::unique_ptr<uint8_t[]>& Owned);
  // After the records were sorted where they lie: the index lists them in order.
  void IndexSlotsInOrder();

  template <class TCompare>
  bool SortSlots(TCompare& Compare);
  template <size_t kSlot, class TCompare>
  bool SortSlotsOf(TCompare& Compare);
  template <class TCompare>
  void SortIndex(TCompare& Compare);

  // Stable merge sort of Count items; true when the result ended in Buffer.
  template <class T, class TLess>
  static bool MergeSort(T* Items, T* Buffer, size_t Count, TLess& Less);

  TNvxStack& stack_;
  TSortState state_;
  std::vector<TSortState> savedStates_; // sorts saved by BeginSort, outermost first
  void* context_;
  bool eofFlag_ = false;
  int32_t limit_ = 20000;
  size_t memoryUsed_ = 0;
  size_t memoryLimit_ = std::numeric_limits<size_t>::max();
};

template <class T, class TLess>
bool TNvxSorter::MergeSort(T* Items, T* Buffer, size_t Count, TLess& Less) {
  // Short runs by insertion, then bottom-up merges between the two arrays.
  constexpr size_t kRun = 16;
  for (size_t lo = 0; lo < Count; lo += kRun) {
    const size_t hi = std::min(lo + kRun, Count);
    for (size_t i = lo + 1; i < hi; ++i) {
      const T x = Items[i];
      size_t j = i;
      for (; j > lo && Less(x, Items[j - 1]); --j) Items[j] = Items[j - 1];
      Items[j] = x;
    }
  }
  T* from = Items;
  T* to = Buffer;
  bool inBuffer = false;
  for (size_t width = kRun; width < Count; width *= 2) {
    for (size_t lo = 0; lo < Count; lo += 2 * width) {
      const T* left = from + lo;
      const T* const leftEnd = from + std::min(lo + width, Count);
      const T* right = leftEnd;
      const T* const rightEnd = from + std::min(lo + 2 * width, Count);
      T* out = to + lo;
      // Runs already in order (the right one's first not before the left one's last) are copied.
      if (right != rightEnd && Less(*right, *(leftEnd - 1))) {
        while (left != leftEnd && right != rightEnd) {
          if (Less(*right, *left)) {
            *out = *right;
            ++right;
          } else {
            *out = *left;
            ++left;
          }
          ++out;
        }
      }
      out = std::copy(left, leftEnd, out);
      std::copy(right, rightEnd, out);
    }
    std::swap(from, to);
    inBuffer = !inBuffer;
  }
  return inBuffer;
}

template <size_t kSlot, class TCompare>
bool TNvxSorter::SortSlotsOf(TCompare& Compare) {
  struct alignas(kAlign) TSlot {
    uint8_t Bytes[kSlot];
  };
  TSortState& s = state_;
  std::unique_ptr<uint8_t[]> owned;
  uint8_t* buffer = SlotBuffer(s.Count * kSlot, owned);
  if (buffer == nullptr) return false;
  void* context = context_;
  auto less = [&](const TSlot& a, const TSlot& b) {
    bool flag = false;
    return static_cast<bool>(Compare(a.Bytes, b.Bytes, flag, context));
  };
  auto* slots = reinterpret_cast<TSlot*>(s.Arena.get());
  if (MergeSort(slots, reinterpret_cast<TSlot*>(buffer), s.Count, less))
    std::memcpy(s.Arena.get(), buffer, s.Count * kSlot);
  IndexSlotsInOrder();
  return true;
}

template <class TCompare>
bool TNvxSorter::SortSlots(TCompare& Compare) {
  if (state_.SizesDiffer) return false;
  static_assert(kMaxSlotSortSize == 48);
  switch (SlotSize(state_.CommonSize)) {
  case 8: return SortSlotsOf<8>(Compare);
  case 16: return SortSlotsOf<16>(Compare);
  case 24: return SortSlotsOf<24>(Compare);
  case 32: return SortSlotsOf<32>(Compare);
  case 40: return SortSlotsOf<40>(Compare);
  case 48: return SortSlotsOf<48>(Compare);
  default: return false;
  }
}

template <class TCompare>
void TNvxSorter::SortIndex(TCompare& Compare) {
  TSortState& s = state_;
  const uint8_t* arena = s.Arena.get();
  void* context = context_;
  auto less = [&](TEntry a, TEntry b) {
    bool flag = false;
    return static_cast<bool>(Compare(arena + (a >> kSizeBits), arena + (b >> kSizeBits), flag, context));
  };
  if (MergeSort(s.Entries(), s.Buffer(), s.Count, less)) s.EntriesInUpperHalf = !s.EntriesInUpperHalf;
}

template <class TCompare>
  requires std::predicate<TCompare&, const uint8_t*, const uint8_t*, bool&, void*>
void TNvxSorter::Sort(TCompare&& Compare) {
  if (state_.Count > 1 && !SortSlots(Compare)) SortIndex(Compare);
  state_.Cursor = 0;
}

inline void TNvxSorter::Add(const void* Record, uint16_t Size) {
  if (!HasRoom(Size) && !MakeRoom(Size)) {
    eofFlag_ = true;
    return;
  }
  Commit(Record, Size, nullptr, 0);
}

inline void TNvxSorter::Commit(const void* Head, size_t HeadSize, const void* Tail, size_t TailSize) {
  TSortState& s = state_;
  uint8_t* at = s.Arena.get() + s.ArenaUsed;
  if (HeadSize > 0) std::memcpy(at, Head, HeadSize);
  if (TailSize > 0) std::memcpy(at + HeadSize, Tail, TailSize);
  const size_t size = HeadSize + TailSize;
  if (s.Count == 0) {
    s.CommonSize = size;
  } else if (size != s.CommonSize) {
    s.SizesDiffer = true;
  }
  s.Entries()[s.Count++] = (static_cast<TEntry>(s.ArenaUsed) << kSizeBits) | size;
  s.ArenaUsed += SlotSize(size);
}
