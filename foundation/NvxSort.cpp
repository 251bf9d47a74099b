/*
 * Collects records in a growing arena, with an index of entries that pack each record's offset and
 * size, and hands them back in index order through a cursor. Sorts nest: BeginSort sets the outer
 * state aside and pushes its context and end flag on the caller's stack, and EndSort must find
 * those blocks on top again. Memory use is counted across all nested levels against one limit. The
 * end flag reports both a record that could not be added and a read past the last one.
 */
#include "foundation/NvxSort.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr size_t kFirstEntries = 64;
constexpr size_t kFirstArena = 1024;

// The state block that BeginSort pushes: a tag and the nesting level, so that
// EndSort finds out when the stack does not hold what BeginSort left there.
constexpr uint32_t kStateTag = 0x53727453; // "StrS"
struct TStateBlock {
  uint32_t Tag;
  uint32_t Level;
};

// Pops a block that BeginSort pushed, when the top block has its size.
void PopBlock(TNvxStack& stack, void* block, uint32_t size, const char* what) {
  if (stack.IsEmpty() || stack.TopSize() != size)
    throw ENvxStackError(std::string("EndSort: the sort's ") + what + " is not on top of the stack");
  stack.Pop(block, size);
}

} // namespace

TNvxSorter::TNvxSorter(TNvxStack& Stack) : stack_(Stack), context_(this) {}

TNvxSorter::~TNvxSorter() = default;

void TNvxSorter::BeginSort() {
  try {
    // Reserving first lets the push_back below run without allocating once the stack blocks are in
    // place.
    savedStates_.reserve(savedStates_.size() + 1);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
  const TNvxStackMark mark = stack_.Top();
  try {
    // The level is the number of states saved before this one: the first BeginSort writes 0, and
    // EndSort then expects 1 - 1 = 0.
    const TStateBlock state{kStateTag, static_cast<uint32_t>(savedStates_.size())};
    stack_.Push(&state, sizeof state);
    stack_.Push(&context_, sizeof context_);
    const uint8_t flag = eofFlag_ ? 1 : 0;
    stack_.Push(&flag, sizeof flag);
  } catch (...) {
    // A push that fails midway must not leave the earlier blocks behind.
    stack_.PopTo(mark);
    throw;
  }
  savedStates_.push_back(std::move(state_));
  state_ = TSortState{};
  context_ = this;
  eofFlag_ = false;
}

void TNvxSorter::EndSort() {
  if (savedStates_.empty()) throw ENvxStackError("EndSort without BeginSort");
  // Must come before the outer state is moved back, so that the inner sort's bytes leave the
  // memory count.
  Clear();
  uint8_t flag = 0;
  void* context = nullptr;
  TStateBlock state{};
  // The blocks come off in the reverse order of BeginSort's pushes.
  PopBlock(stack_, &flag, sizeof flag, "flag");
  PopBlock(stack_, &context, sizeof context, "context");
  PopBlock(stack_, &state, sizeof state, "state");
  if (state.Tag != kStateTag || state.Level != savedStates_.size() - 1)
    throw ENvxStackError("EndSort: the stack holds another sort's state");
  state_ = std::move(savedStates_.back());
  savedStates_.pop_back();
  context_ = context;
  eofFlag_ = flag != 0;
}

void TNvxSorter::Clear() {
  memoryUsed_ -= state_.Bytes();
  state_ = TSortState{};
  eofFlag_ = false;
}

// Plans both growths and tests them against the limit before touching either block, so a refusal
// for the limit changes nothing.
bool TNvxSorter::MakeRoom(size_t Size) {
  TSortState& s = state_;
  const size_t slot = SlotSize(Size);
  const bool indexGrows = s.Count == s.Capacity;
  const bool arenaGrows = s.ArenaCapacity - s.ArenaUsed < slot;
  const size_t newCapacity = indexGrows ? std::max(kFirstEntries, s.Capacity * 2) : s.Capacity;
  const size_t newArenaCapacity =
      arenaGrows ? std::max({kFirstArena, s.ArenaCapacity * 2, s.ArenaUsed + slot}) : s.ArenaCapacity;
  // The index has two halves of Capacity entries, hence the factor 2.
  const size_t extra = (newArenaCapacity - s.ArenaCapacity) + 2 * (newCapacity - s.Capacity) * sizeof(TEntry);
  // The first test keeps the unsigned subtraction from wrapping.
  if (memoryUsed_ > memoryLimit_ || extra > memoryLimit_ - memoryUsed_) return false;

  // A failed realloc leaves its block as it was; a grown index alone changes no record.
  if (indexGrows) {
    // The upper half starts at Capacity, so its entries move down before Capacity changes.
    if (s.EntriesInUpperHalf) {
      std::memmove(s.Index.get(), s.Entries(), s.Count * sizeof(TEntry));
      s.EntriesInUpperHalf = false;
    }
    void* index = std::realloc(s.Index.get(), 2 * newCapacity * sizeof(TEntry));
    if (index == nullptr) return false;
    (void)s.Index.release();
    // The old pointer was released because realloc has already disposed of its block; freeing it
    // here would be a second free.
    s.Index.reset(static_cast<TEntry*>(index));
    memoryUsed_ += 2 * (newCapacity - s.Capacity) * sizeof(TEntry);
    s.Capacity = newCapacity;
  }
  if (arenaGrows) {
    void* arena = std::realloc(s.Arena.get(), newArenaCapacity);
    if (arena == nullptr) return false;
    (void)s.Arena.release();
    s.Arena.reset(static_cast<uint8_t*>(arena));
    memoryUsed_ += newArenaCapacity - s.ArenaCapacity;
    s.ArenaCapacity = newArenaCapacity;
  }
  return true;
}

// Lends the index block when it is large enough, and writing to it then destroys the entries;
// otherwise allocates into Owned, within the limit. Null means no buffer could be had.
uint8_t* TNvxSorter::SlotBuffer(size_t Bytes, std::unique_ptr<uint8_t[]>& Owned) {
  TSortState& s = state_;
  if (Bytes <= 2 * s.Capacity * sizeof(TEntry)) return reinterpret_cast<uint8_t*>(s.Index.get());
  if (memoryUsed_ > memoryLimit_ || Bytes > memoryLimit_ - memoryUsed_) return nullptr;
  try {
    Owned = std::make_unique_for_overwrite<uint8_t[]>(Bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return Owned.get();
}

// Rebuilds the index for records of one common size lying end to end: with 16-byte slots, entry 2
// gets offset 32.
void TNvxSorter::IndexSlotsInOrder() {
  TSortState& s = state_;
  s.EntriesInUpperHalf = false;
  TEntry* entries = s.Entries();
  const size_t slot = SlotSize(s.CommonSize);
  for (size_t i = 0; i < s.Count; ++i) entries[i] = (static_cast<TEntry>(i * slot) << kSizeBits) | s.CommonSize;
}

void TNvxSorter::AddWideString(std::u16string_view Text) {
  if (Text.size() > kMaxWideStringChars) {
    eofFlag_ = true;
    return;
  }
  const uint16_t count = static_cast<uint16_t>(Text.size());
  // The unit count is stored ahead of the text: "ab" takes 2 + 4 = 6 bytes.
  const size_t size = sizeof count + Text.size() * sizeof(char16_t);
  if (!HasRoom(size) && !MakeRoom(size)) {
    eofFlag_ = true;
    return;
  }
  Commit(&count, sizeof count, Text.data(), Text.size() * sizeof(char16_t));
}

// Buffer must have room for the whole record. An empty record also returns 0, so only the end flag
// tells it from the end.
uint16_t TNvxSorter::Next(void* Buffer) {
  if (Eof()) {
    eofFlag_ = true;
    return 0;
  }
  const TEntry entry = state_.Entries()[state_.Cursor++];
  const size_t size = SizeOf(entry);
  if (size > 0) std::memcpy(Buffer, RecordAt(entry), size);
  return static_cast<uint16_t>(size);
}

std::u16string TNvxSorter::NextWideString() {
  if (Eof()) {
    eofFlag_ = true;
    return {};
  }
  const TEntry entry = state_.Entries()[state_.Cursor++];
  const size_t size = SizeOf(entry);
  const uint8_t* record = RecordAt(entry);
  uint16_t count = 0;
  if (size < sizeof count) return {};
  std::memcpy(&count, record, sizeof count);
  // The stored count is capped by what the record holds: a count of 10 in a 6-byte record yields 2
  // units.
  const size_t units = std::min<size_t>(count, (size - sizeof count) / sizeof(char16_t));
  std::u16string text(units, u'\0');
  if (units > 0) std::memcpy(text.data(), record + sizeof count, units * sizeof(char16_t));
  return text;
}
