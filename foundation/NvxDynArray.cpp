/*
 * Stores fixed-size items as raw bytes, in a growable block or in linked nodes, and estimates how
 * much stack the calling thread has left. The array's sorted mode rests on one binary search,
 * which both lookup and ordered insertion use, so items written by other means must keep the order
 * themselves. The list's operations act around a current node and keep its index in step with it.
 * The stack figures start from a limit worked out once per thread, which for the main thread may
 * be corrected from the process's memory map.
 */
#include "foundation/NvxDynArray.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/hvMemory.h"

// ---------------------------------------------------------------------------
// TDynArray

TDynArray::TDynArray(int32_t capacity, int32_t itemSize) : itemSize_(itemSize) {
  hvPrecondition(itemSize > 0, "The item size of an array must be positive");
  SetCapacity(capacity);
}

TDynArray::~TDynArray() { std::free(data_); }

void TDynArray::CheckIndex(int32_t index) const {
  if (index < 0 || index >= count_) throw platform::EListError(index);
}

void TDynArray::SetCapacity(int32_t capacity) {
  // The count and capacity change after the reallocation, so an exception from it leaves both as
  // they were.
  if (capacity < 0) throw platform::EListError(capacity);
  ThvMemory::Realloc(data_, size_t(capacity) * size_t(itemSize_));
  capacity_ = capacity;
  count_ = std::min(count_, capacity);
}

void TDynArray::Grow() {
  constexpr int32_t kMaxCapacity = std::numeric_limits<int32_t>::max();
  // Doubling gives 1, 2, 4, 8 and so on. Above half of the int32 maximum it would overflow, so the
  // capacity jumps to the maximum, and a full array of that size raises.
  if (capacity_ == kMaxCapacity) throw platform::EOutOfMemory();
  // An array created empty starts with one item.
  SetCapacity(capacity_ == 0 ? 1 : capacity_ > kMaxCapacity / 2 ? kMaxCapacity : capacity_ * 2);
}

int32_t TDynArray::AddSlot() {
  if (count_ == capacity_) Grow();
  // The slot may still hold bytes of a deleted item or fresh heap contents. The sorted mode is not
  // consulted here.
  std::memset(Slot(count_), 0, size_t(itemSize_));
  return count_++;
}

void TDynArray::Insert(int32_t index, const void* item) {
  if (index < 0 || index > count_) throw platform::EListError(index);
  // The item may be one of this array's own, which growing or moving would pull from under it.
  const auto source = reinterpret_cast<uintptr_t>(item);
  // The addresses are compared as integers because ordering pointers into unrelated blocks is
  // unspecified. An own item is remembered as an offset, which stays valid when the block moves.
  const auto blockStart = reinterpret_cast<uintptr_t>(data_);
  const size_t used = size_t(count_) * size_t(itemSize_);
  const bool own = data_ != nullptr && source >= blockStart && source < blockStart + used;
  size_t offset = own ? source - blockStart : 0;

  if (count_ == capacity_) Grow();
  uint8_t* slot = Slot(index);
  std::memmove(slot + itemSize_, slot, size_t(count_ - index) * size_t(itemSize_));
  // An own item at or above the gap has just moved up by one. With 4-byte items, inserting a copy
  // of item 2 at index 1 turns offset 8 into 12, where that item now lies.
  if (own && offset >= size_t(index) * size_t(itemSize_)) offset += size_t(itemSize_);
  std::memcpy(slot, own ? data_ + offset : item, size_t(itemSize_));
  ++count_;
}

int32_t TDynArray::Add(const void* item) {
  int32_t index = count_;
  if (sorted_) {
    if (!allowDuplicates_ && Find(item, index)) throw platform::EListError("Duplicates not allowed.");
    // The upper bound places the new item after its equals: adding 5 to 3, 5, 5, 7 gives index 3.
    // It also replaces the index that Find left behind.
    index = Bound(item, true);
  }
  Insert(index, item);
  return index;
}

void TDynArray::Delete(int32_t index) {
  CheckIndex(index);
  uint8_t* slot = Slot(index);
  // For the last item the length is zero and nothing moves. The capacity stays, and pointers from
  // ItemAt to later items now see their successors.
  std::memmove(slot, slot + itemSize_, size_t(count_ - index - 1) * size_t(itemSize_));
  --count_;
}

void TDynArray::GetItem(int32_t index, void* buffer) const {
  CheckIndex(index);
  std::memmove(buffer, Slot(index), size_t(itemSize_));
}

// The item is overwritten in place without reordering, so in sorted mode the caller must supply
// one that fits between its neighbours.
void TDynArray::PutItem(int32_t index, const void* buffer) {
  CheckIndex(index);
  std::memmove(Slot(index), buffer, size_t(itemSize_));
}

void* TDynArray::ItemAt(int32_t index) const {
  CheckIndex(index);
  return Slot(index);
}

int32_t TDynArray::CompareItems(const void* a, const void* b) const {
  // Without a compare function the order is that of unsigned bytes from the lowest address, which
  // for little-endian integers is not numeric: 256 (00 01) comes before 1 (01 00).
  return compare_ != nullptr ? compare_(a, b) : std::memcmp(a, b, size_t(itemSize_));
}

int32_t TDynArray::IndexOf(const void* item) const {
  for (int32_t i = 0; i < count_; ++i)
    if (CompareItems(Slot(i), item) == 0) return i;
  return -1;
}

int32_t TDynArray::Bound(const void* item, bool upper) const {
  // Items before low belong left of the bound, and those from high on belong at or right of it;
  // the search ends when the two meet. For item 4 in 2, 4, 4, 7 the lower bound is 1 and the upper
  // bound 3. An empty array gives 0.
  int32_t low = 0, high = count_;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t order = CompareItems(Slot(middle), item);
    if (order < 0 || (upper && order == 0))
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

bool TDynArray::Find(const void* item, int32_t& index) const {
  if (!sorted_) {
    index = IndexOf(item);
    if (index >= 0) return true;
    index = count_;
    return false;
  }
  index = Bound(item, false);
  // The bound may equal Count when every item is lower, so the range test must come before the
  // slot is read.
  return index < count_ && CompareItems(Slot(index), item) == 0;
}

// ---------------------------------------------------------------------------
// TDoubleLinkedList

TDoubleLinkedList::TDoubleLinkedList(int32_t itemSize) : itemSize_(itemSize) {
  hvPrecondition(itemSize >= 0, "The item size of a list must not be negative");
}

void TDoubleLinkedList::First() noexcept { SetCurrent(first_, 0); }

void TDoubleLinkedList::Last() noexcept { SetCurrent(last_, count_ > 0 ? count_ - 1 : 0); }

// current_ is null exactly when currentIndex_ is Count.
void TDoubleLinkedList::Next() noexcept {
  if (current_ == nullptr)
    First();
  else
    SetCurrent(current_->Next, currentIndex_ + 1); // past the last node: null at Count
}

void TDoubleLinkedList::Prior() noexcept {
  if (current_ == nullptr)
    Last();
  else if (current_->Prev == nullptr)
    SetCurrent(nullptr, count_);
  else
    SetCurrent(current_->Prev, currentIndex_ - 1);
}

void TDoubleLinkedList::MoveTo(int32_t index) {
  if (index < 0 || index > count_) throw platform::EListError(index);
  // This also covers an empty list, where index, current index and Count are all 0.
  if (index == currentIndex_) return;
  if (index == count_) {
    SetCurrent(nullptr, count_);
    return;
  }
  // Walk from whichever of the first, the last and the current node is nearest.
  const int32_t fromLast = count_ - 1 - index;
  // Without a current node the distance is set to Count, which is more than the shorter way from
  // either end, so the walk starts from an end. With 10 nodes and node 6 current, index 4 is 4
  // from the first, 5 from the last and 2 from the current, so it steps back twice.
  const int32_t fromCurrent = current_ != nullptr ? std::abs(index - currentIndex_) : count_;
  if (index <= fromLast && index <= fromCurrent)
    First();
  else if (fromLast <= fromCurrent)
    Last();
  while (currentIndex_ < index) SetCurrent(current_->Next, currentIndex_ + 1);
  while (currentIndex_ > index) SetCurrent(current_->Prev, currentIndex_ - 1);
}

void* TDoubleLinkedList::CurrentData() const noexcept { return current_ != nullptr ? current_->Data() : nullptr; }

void TDoubleLinkedList::Insert(const void* item) {
  // The node is allocated and filled before any link changes, so a failed allocation leaves the
  // list intact.
  auto* node = static_cast<Node*>(ThvMemory::Alloc(sizeof(Node) + size_t(itemSize_), false));
  if (itemSize_ > 0) std::memcpy(node->Data(), item, size_t(itemSize_));
  ++count_;
  if (current_ != nullptr) {
    node->Next = current_;
    node->Prev = current_->Prev;
    (node->Prev != nullptr ? node->Prev->Next : first_) = node;
    current_->Prev = node;
    // The current node now sits one place further on, so its index follows it.
    ++currentIndex_;
  } else {
    node->Next = nullptr;
    node->Prev = last_;
    (last_ != nullptr ? last_->Next : first_) = node;
    last_ = node;
    // Count has already been raised, so this keeps the state of no current node, and repeated
    // inserts append in order.
    currentIndex_ = count_;
  }
}

void TDoubleLinkedList::DeleteCurrent() {
  Node* node = current_;
  if (node == nullptr) throw platform::EListError(currentIndex_);
  (node->Prev != nullptr ? node->Prev->Next : first_) = node->Next;
  (node->Next != nullptr ? node->Next->Prev : last_) = node->Prev;
  // The index stays, since the successor moves into it. After deleting the last node it equals the
  // lowered Count, which means no current node.
  current_ = node->Next;
  --count_;
  std::free(node);
}

void TDoubleLinkedList::Clear() noexcept {
  for (Node* node = first_; node != nullptr;) {
    Node* next = node->Next;
    std::free(node);
    node = next;
  }
  first_ = last_ = current_ = nullptr;
  count_ = 0;
  currentIndex_ = 0;
}

namespace {

// Top-down merge sort of nodes[0..count): the first part holds count div 2
// items; a merge takes the second part's head only when the first part's head
// follows it, so equal items keep their order.
template <class Item, class Follows>
void MergeSort(Item* items, Item* scratch, size_t count, const Follows& follows) {
  if (count < 2) return;
  const size_t half = count / 2;
  // Both halves can share the scratch space from its start, because each call copies its result
  // back before it returns.
  MergeSort(items, scratch, half, follows);
  MergeSort(items + half, scratch, count - half, follows);
  size_t a = 0, b = half, out = 0;
  while (a < half && b < count) scratch[out++] = follows(items[a], items[b]) ? items[b++] : items[a++];
  while (a < half) scratch[out++] = items[a++];
  while (b < count) scratch[out++] = items[b++];
  std::copy(scratch, scratch + count, items);
}

} // namespace

void TDoubleLinkedList::Sort(TDoubleLinkedListFollows follows, void* context) {
  if (first_ == nullptr) return;
  // Sorting references first leaves the list whole when Follows raises.
  std::vector<Node*> nodes;
  nodes.reserve(size_t(count_));
  for (Node* node = first_; node != nullptr; node = node->Next) nodes.push_back(node);
  std::vector<Node*> scratch(nodes.size());
  MergeSort(nodes.data(), scratch.data(), nodes.size(),
            [&](Node* a, Node* b) { return follows(context, a->Data(), b->Data()); });
  // The nodes stay where they are and just their links are rewritten, so item addresses survive
  // the sort. The list is not empty here, so previous ends up non-null.
  Node* previous = nullptr;
  for (Node* node : nodes) {
    node->Prev = previous;
    if (previous != nullptr) previous->Next = node;
    previous = node;
  }
  previous->Next = nullptr;
  first_ = nodes.front();
  last_ = previous;
  First();
}

// ---------------------------------------------------------------------------
// Small routines

void* GetMemBlock(void*& p, size_t size) {
  p = nullptr; // stays null when the allocation raises
  p = ThvMemory::Alloc(size, false);
  return p;
}

void FreeMemBlock(void*& p) noexcept { ThvMemory::Free(p); }

namespace {

template <class T>
int32_t Order(T a, T b) noexcept {
  // Comparing instead of subtracting avoids wrap-around with unsigned values.
  return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

int32_t CompareGuids(const TGUID& a, const TGUID& b) noexcept {
  if (const int32_t o = Order(a.D1, b.D1)) return o;
  if (const int32_t o = Order(a.D2, b.D2)) return o;
  if (const int32_t o = Order(a.D3, b.D3)) return o;
  // The second byte weighs more: 01 02 becomes 0x0201.
  const auto bytes89 = [](const TGUID& g) { return uint16_t(g.D4[0] | (g.D4[1] << 8)); };
  if (const int32_t o = Order(bytes89(a), bytes89(b))) return o;
  for (int i = 7; i >= 2; --i) // bytes 15 down to 10
    if (const int32_t o = Order(a.D4[i], b.D4[i])) return o;
  return 0;
}

uintptr_t MainStackLimit(std::string_view Maps, uintptr_t Start, uint64_t Rlimit) {
  struct Mapping {
    uintptr_t From = 0, To = 0;
    bool StackLike = false; // anonymous and writable
  };
  std::vector<Mapping> below; // the mappings up to Start's, in address order
  bool found = false;
  while (!Maps.empty() && !found) {
    const size_t end = Maps.find('\n');
    const std::string_view line = Maps.substr(0, end);
    Maps = end == std::string_view::npos ? std::string_view() : Maps.substr(end + 1);
    // from-to perms offset device inode [path]
    const std::string text(line);
    // strtoull needs a terminated string, which a view into the map text does not give.
    const char* cursor = text.c_str();
    char* next = nullptr;
    Mapping m;
    m.From = std::strtoull(cursor, &next, 16);
    // A line that does not begin with an address range is skipped.
    if (next == cursor || *next != '-') continue;
    cursor = next + 1;
    m.To = std::strtoull(cursor, &next, 16);
    if (next == cursor) continue;
    std::istringstream fields(next);
    std::string perms, offset, device, inode, path;
    fields >> perms >> offset >> device >> inode >> path;
    m.StackLike = perms.starts_with("rw") && inode == "0" && path.empty();
    below.push_back(m);
    found = m.From <= Start && Start < m.To;
  }
  if (!found) return 0;
  // Suppose Start lies in 7000-9000 (hex), with stack-like 6000-7000 and 5000-6000 below it and a
  // file at 1000-2000. The walk goes down to 5000 and the floor is 2000. A limit of 3000 then
  // gives 6000, while a limit of 8000 would reach 1000 and is held at 2000.
  uintptr_t lowest = below.back().From;
  size_t i = below.size() - 1;
  while (i > 0 && below[i - 1].To == lowest && below[i - 1].StackLike) lowest = below[--i].From;
  const uintptr_t floor = i > 0 ? below[i - 1].To : 0;
  const uintptr_t top = below.back().To;
  // A limit as large as the top address or larger, such as an unlimited one, would wrap, so it
  // counts as 0 and the floor decides.
  const uintptr_t byLimit = Rlimit < top ? top - static_cast<uintptr_t>(Rlimit) : 0;
  return std::max(floor, byLimit);
}

namespace {

// The main thread's stack as the system reports it stops at the mapping below
// the one that holds its start. Under valgrind that mapping is the stack's own
// lower part: a stack reported at less than half its limit then has its limit
// from the memory map (MainStackLimit).
uintptr_t MainThreadStackLimit(uintptr_t Reported, uintptr_t Start) {
  // On Linux the process id equals the thread id just in the main thread; other threads keep the
  // reported value.
  if (getpid() != gettid()) return Reported;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || Start - Reported >= limit.rlim_cur / 2) return Reported;
  std::ifstream file("/proc/self/maps");
  if (!file) return Reported;
  std::ostringstream maps;
  maps << file.rdbuf();
  const uintptr_t mapped = MainStackLimit(maps.str(), Start, limit.rlim_cur);
  // The map's answer is used just when it extends the stack downwards; 0 means Start was not
  // found.
  return mapped != 0 && mapped < Reported ? mapped : Reported;
}

// Lowest address of the calling thread's stack, 0 when the system cannot tell.
uintptr_t StackLimit() noexcept {
  // Worked out on a thread's first call and kept for that thread, so later calls are cheap but do
  // not see a changed resource limit.
  thread_local const uintptr_t limit = [] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return uintptr_t{0};
    void* address = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    pthread_attr_destroy(&attributes);
    if (!known) return uintptr_t{0};
    const auto reported = reinterpret_cast<uintptr_t>(address);
    // Reading and parsing the map can throw, for instance when memory runs out, and this function
    // is noexcept, so the reported address serves as fallback.
    try {
      return size > 0 ? MainThreadStackLimit(reported, reported + size - 1) : reported;
    } catch (...) {
      return reported;
    }
  }();
  return limit;
}

} // namespace

int32_t StackSpaceLeft() noexcept {
  // The cap is applied in 64 bits before narrowing, so an unknown limit, INT64_MAX, comes out as
  // 30000.
  return int32_t(std::min<int64_t>(StackBytesLeft(), kStackSpaceCap));
}

int64_t StackBytesLeft() noexcept {
  const uintptr_t limit = StackLimit();
  if (limit == 0) return INT64_MAX;
  // The frame address is on the real stack, also where locals live elsewhere (sanitizers).
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // Testing first keeps the unsigned subtraction below from wrapping. At 100 KiB above the limit,
  // 36 KiB remain after the reserve.
  if (here <= limit + kStackReserve) return 0;
  return int64_t(here - limit - kStackReserve);
}
