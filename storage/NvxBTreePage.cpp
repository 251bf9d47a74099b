// The B-tree's page format: header fields and the routines on one page
// (search, insert, remove, split, merge, rotate) over plain buffers.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "foundation/hvMemory.h"
#include "storage/NvxBTree.h"

bool TNvxBTreeFormat::Define(int16_t Level, int32_t PageSize, int32_t KeyLength) {
  if (Level < 1 || Level > 5) return false;
  const bool wide = Level >= 4;
  // The page cache serves pages that divide or fill whole tiles: powers of two.
  if (PageSize < kMinPageSize || PageSize > MaxPageSize(Level) || !std::has_single_bit(uint32_t(PageSize)))
    return false;
  const int32_t childSize = wide ? 4 : 2;
  if (KeyLength < 1 || KeyLength + childSize > 0xFFFF) return false;
  const int32_t entryStart = wide ? 6 : 4;
  const int32_t entrySize = KeyLength + childSize;
  const int32_t minEntries = (PageSize - entryStart) / entrySize / 2;
  // The entry count is a signed 16-bit field.
  if (minEntries < 1 || 2 * minEntries > 0x7FFF) return false;
  level_ = Level;
  wide_ = wide;
  pageSize_ = PageSize;
  keyLength_ = KeyLength;
  childSize_ = childSize;
  entrySize_ = entrySize;
  entryStart_ = entryStart;
  countOffset_ = wide ? 4 : 2;
  minEntries_ = minEntries;
  maxEntries_ = 2 * minEntries;
  NoteFirstProbes();
  return true;
}

void TNvxBTreeFormat::PrefetchSearch(const uint8_t* Page) const {
  for (const int32_t at : SearchAhead()) __builtin_prefetch(Page + at);
}

void TNvxBTreeFormat::NoteFirstProbes() {
  searchAhead_[0] = countOffset_;
  searchAheadCount_ = 1;
  searchesSpan_ = maxEntries_ <= kMostEntriesForSpan;
  if (!searchesSpan_) return;
  // The ranges (first entry, entries) the bisection may narrow to, step by
  // step, as NarrowWithin halves them.
  std::array<std::pair<int32_t, int32_t>, (1 << kPrefetchedSteps)> ranges{}, next{};
  size_t count = 1;
  ranges[0] = {0, maxEntries_};
  for (int32_t step = 0; step < kPrefetchedSteps; ++step) {
    size_t nextCount = 0;
    for (size_t r = 0; r < count; ++r) {
      const auto [first, entries] = ranges[r];
      if (entries <= 1) continue;
      const int32_t half = entries / 2;
      searchAhead_[static_cast<size_t>(searchAheadCount_++)] = entryStart_ + childSize_ + (first + half) * entrySize_;
      next[nextCount++] = {first, entries - half};
      next[nextCount++] = {first + half, entries - half};
    }
    ranges = next;
    count = nextCount;
  }
}

// ---- header page

bool TNvxBTreeFormat::ReadDefinition(const uint8_t* Header, int32_t Size, int16_t Level, int32_t& PageSize,
                                     int32_t& KeyLength) {
  if (Level >= 4) {
    if (Size < kWideOwnerArea) return false;
    if (ThvMemory::ReadInteger(Header, kWideMagic) != kMagic) return false;
    if (static_cast<int16_t>(ThvMemory::ReadWord(Header, kWideLevel)) != Level) return false;
    PageSize = ThvMemory::ReadInteger(Header, kWidePageSize);
    KeyLength = ThvMemory::ReadWord(Header, kWideKeyLength);
    return true;
  }
  if (Size < kNarrowOwnerArea) return false;
  PageSize = ThvMemory::ReadWord(Header, kNarrowPageSize);
  KeyLength = ThvMemory::ReadWord(Header, kNarrowKeyLength);
  return true;
}

int32_t TNvxBTreeFormat::ReadField(const uint8_t* Header, int32_t WideOffset, int32_t NarrowOffset) const {
  return ThvMemory::ReadWord(Header, wide_ ? WideOffset : NarrowOffset);
}

bool TNvxBTreeFormat::MatchesHeader(const uint8_t* Header) const {
  return ReadField(Header, kWideEntrySize, kNarrowEntrySize) == entrySize_ &&
         ReadField(Header, kWideMinEntries, kNarrowMinEntries) == minEntries_ &&
         ReadField(Header, kWideMaxEntries, kNarrowMaxEntries) == maxEntries_;
}

void TNvxBTreeFormat::WriteHeader(uint8_t* Header) const {
  if (wide_) {
    ThvMemory::WriteInteger(Header, kWideMagic, kMagic);
    ThvMemory::WriteWord(Header, kWideLevel, static_cast<uint16_t>(level_));
    ThvMemory::WriteInteger(Header, kWidePageSize, pageSize_);
    ThvMemory::WriteWord(Header, kWideKeyLength, static_cast<uint16_t>(keyLength_));
    ThvMemory::WriteWord(Header, kWideEntrySize, static_cast<uint16_t>(entrySize_));
    ThvMemory::WriteWord(Header, kWideMinEntries, static_cast<uint16_t>(minEntries_));
    ThvMemory::WriteWord(Header, kWideMaxEntries, static_cast<uint16_t>(maxEntries_));
    ThvMemory::WriteWord(Header, kWideReserved, 0);
  } else {
    ThvMemory::WriteWord(Header, kNarrowPageSize, static_cast<uint16_t>(pageSize_));
    ThvMemory::WriteWord(Header, kNarrowKeyLength, static_cast<uint16_t>(keyLength_));
    ThvMemory::WriteWord(Header, kNarrowEntrySize, static_cast<uint16_t>(entrySize_));
    ThvMemory::WriteWord(Header, kNarrowMinEntries, static_cast<uint16_t>(minEntries_));
    ThvMemory::WriteWord(Header, kNarrowMaxEntries, static_cast<uint16_t>(maxEntries_));
  }
  SetHeight(Header, 0);
  SetPageCount(Header, 0);
  SetFreeHead(Header, 0);
}

void TNvxBTreeFormat::SetHeight(uint8_t* Header, int32_t Height) const {
  ThvMemory::WriteWord(Header, wide_ ? kWideHeight : kNarrowHeight, static_cast<uint16_t>(Height));
}

void TNvxBTreeFormat::SetPageCount(uint8_t* Header, int32_t Count) const {
  if (wide_)
    ThvMemory::WriteInteger(Header, kWidePageCount, Count);
  else
    ThvMemory::WriteWord(Header, kNarrowPageCount, static_cast<uint16_t>(Count));
}

int32_t TNvxBTreeFormat::FreeHead(const uint8_t* Header) const {
  if (wide_) return ThvMemory::ReadInteger(Header, kWideFreeHead);
  if (level_ == 3) return static_cast<int16_t>(ThvMemory::ReadWord(Header, pageSize_ - 2));
  return 0;
}

void TNvxBTreeFormat::SetFreeHead(uint8_t* Header, int32_t Page) const {
  if (wide_)
    ThvMemory::WriteInteger(Header, kWideFreeHead, Page);
  else if (level_ == 3)
    ThvMemory::WriteWord(Header, pageSize_ - 2, static_cast<uint16_t>(Page));
}

// ---- tree page

void TNvxBTreeFormat::SetChildOf(uint8_t* Entry, int32_t Child) const {
  if (wide_)
    ThvMemory::WriteInteger(Entry, 0, Child);
  else
    ThvMemory::WriteWord(Entry, 0, static_cast<uint16_t>(Child));
}

namespace {

// The number of keys (of Count, Stride bytes apart) that order before Key, by
// a comparison without side effects. Each step halves the range without a
// branch on the outcome and fetches the keys both possible next steps would
// read, so that a page not in the processor's cache costs about one memory
// wait per two steps instead of one per step.
// A key that straddles two cache lines has its last byte fetched with its
// first (Tail: the key length - 1), so that the final full comparison of an
// equal key does not wait for memory once more.
// Narrow answers the key (of Count > 0) that decides the count: all keys
// before it order before Key, and the count is its number less one, plus one
// when it orders before Key too.
template <class TLess>
const uint8_t* Narrow(const uint8_t* Keys, int32_t Count, ptrdiff_t Stride, ptrdiff_t Tail, const uint8_t* Key,
                      TLess Less) {
  const uint8_t* base = Keys;
  // The keys the first three steps may read, fetched together.
  for (int32_t eighth = 1; eighth < 8; ++eighth)
    __builtin_prefetch(Keys + static_cast<ptrdiff_t>(Count * eighth / 8) * Stride);
  for (int32_t n = Count; n > 1;) {
    const int32_t half = n / 2;
    __builtin_prefetch(base + static_cast<ptrdiff_t>(half / 2) * Stride);
    __builtin_prefetch(base + static_cast<ptrdiff_t>(half + half / 2) * Stride);
    const uint8_t* probe = base + static_cast<ptrdiff_t>(half) * Stride;
    __builtin_prefetch(probe + Tail);
    base = Less(probe, Key) ? probe : base;
    n -= half;
  }
  return base;
}

// As Narrow, over a span of Span entries (at least Count, and the page must
// hold them) whose entries past Count order after every key. The keys that
// its steps compare depend on the span and the outcomes, not on the count, so
// that TNvxBTreeFormat::PrefetchSearch fetches the first ones before the count
// is read. Each step fetches the keys both possible next steps compare.
template <class TLess>
const uint8_t* NarrowWithin(const uint8_t* Keys, int32_t Count, int32_t Span, ptrdiff_t Stride, ptrdiff_t Tail,
                            const uint8_t* Key, TLess Less) {
  int32_t base = 0;
  for (int32_t n = Span; n > 1;) {
    const int32_t half = n / 2;
    const int32_t nextHalf = (n - half) / 2;
    __builtin_prefetch(Keys + static_cast<ptrdiff_t>(base + nextHalf) * Stride);
    __builtin_prefetch(Keys + static_cast<ptrdiff_t>(base + half + nextHalf) * Stride);
    const int32_t probe = base + half;
    const uint8_t* probeKey = Keys + static_cast<ptrdiff_t>(probe) * Stride;
    __builtin_prefetch(probeKey + Tail);
    // Past the count the key is not read: the entry orders after Key.
    base = probe < Count && Less(probeKey, Key) ? probe : base;
    n -= half;
  }
  return Keys + static_cast<ptrdiff_t>(base) * Stride;
}

// The key that decides the count (as Narrow): by bisecting Span entries when
// the span is wider than the count, else the count itself.
template <class TLess>
const uint8_t* NarrowKeys(const uint8_t* Keys, int32_t Count, int32_t Span, ptrdiff_t Stride, ptrdiff_t Tail,
                          const uint8_t* Key, TLess Less) {
  if (Span > Count) return NarrowWithin(Keys, Count, Span, Stride, Tail, Key, Less);
  return Narrow(Keys, Count, Stride, Tail, Key, Less);
}

// Search's answer by plain bisection of Count keys with a comparison that
// may note what it meets (the owner's, which clears the state byte on keys
// of equal parts): both neighbours of the place where Key belongs are
// compared with it, which the owner's check for equal key parts relies on.
template <class TLess>
int32_t Bisect(const uint8_t* Keys, int32_t Count, ptrdiff_t Stride, const uint8_t* Key, bool& Found, TLess Less) {
  int32_t lo = 0, hi = Count; // 0-based: entries lo .. hi - 1 undecided
  while (lo < hi) {
    const int32_t mid = (lo + hi) >> 1;
    // The next step compares one of two keys, both among entries lo ..
    // hi - 1 of the page: they are fetched while this comparison runs.
    if (lo < mid) __builtin_prefetch(Keys + static_cast<ptrdiff_t>((lo + mid) >> 1) * Stride);
    if (mid + 1 < hi) __builtin_prefetch(Keys + static_cast<ptrdiff_t>((mid + 1 + hi) >> 1) * Stride);
    if (Less(Keys + static_cast<ptrdiff_t>(mid) * Stride, Key))
      lo = mid + 1;
    else
      hi = mid;
  }
  // lo entries are less than Key; entry lo + 1 (if any) is not.
  Found = lo < Count && !Less(Key, Keys + static_cast<ptrdiff_t>(lo) * Stride);
  return Found ? lo + 1 : lo;
}

template <class TLess>
int32_t CountLess(const uint8_t* Keys, int32_t Count, int32_t Span, ptrdiff_t Stride, ptrdiff_t Tail,
                  const uint8_t* Key, TLess Less) {
  if (Count == 0) return 0;
  const uint8_t* base = NarrowKeys(Keys, Count, Span, Stride, Tail, Key, Less);
  return static_cast<int32_t>((base - Keys) / Stride) + (Less(base, Key) ? 1 : 0);
}

} // namespace

int32_t TNvxBTreeFormat::Search(const uint8_t* Page, const uint8_t* Key, const TNvxBTreeComparer& Compare,
                                bool& Found, bool& Exact) const {
  // The first entry whose key is not less than Key.
  const int32_t count = Count(Page);
  const uint8_t* keys = Page + entryStart_ + childSize_; // key i at (i - 1) * entrySize_
  const ptrdiff_t stride = entrySize_;
  // The inline orders bisect the span of MaxEntries entries where the format
  // searches so (PrefetchSearch); a count beyond it (a page not checked
  // against the format) widens the span.
  const int32_t span = searchesSpan_ ? std::max(count, maxEntries_) : count;
  Exact = false;
  int32_t lo = 0;
  if (Compare.ByteOrderLength != 0) {
    // As below, with one three-way comparison where two would compare the
    // equal key in full.
    Found = false;
    if (count == 0) return 0;
    const size_t length = Compare.ByteOrderLength;
    const uint8_t* base = NarrowKeys(keys, count, span, stride, keyLength_ - 1, Key,
                                     [length](const uint8_t* A, const uint8_t* B) { return NvxBytesLess(A, B, length); });
    lo = static_cast<int32_t>((base - keys) / stride);
    int order = NvxBytesCompare(base, Key, length);
    if (order < 0) {
      if (++lo == count) return lo;
      order = -NvxBytesCompare(Key, keys + static_cast<ptrdiff_t>(lo) * stride, length);
    }
    // Entry lo + 1 is found unless Key orders before it.
    Found = order <= 0;
    Exact = order == 0;
    return Found ? lo + 1 : lo;
  }
  if (Compare.PairMajor >= 0) {
    const int32_t major = Compare.PairMajor, minor = Compare.PairMinor;
    lo = CountLess(keys, count, span, stride, keyLength_ - 1, Key, [major, minor](const uint8_t* A, const uint8_t* B) {
      return NvxIntegerPairLess(A, B, major, minor);
    });
    Found = lo < count && !Compare.Less(Key, keys + static_cast<ptrdiff_t>(lo) * stride);
    return Found ? lo + 1 : lo;
  }
  if (Compare.IntegerKey.Offset >= 0) {
    // The owner's order, inline: bisected as the callback is below, the
    // comparisons clearing the state byte as the owner's do.
    const TNvxIntegerKeyOrder order = Compare.IntegerKey;
    uint8_t& state = *Compare.State;
    return Bisect(keys, count, stride, Key, Found, [order, &state](const uint8_t* A, const uint8_t* B) {
      return NvxIntegerKeyLess(A, B, order, state);
    });
  }
  // Neither inline order applies: straight to the callback.
  return Bisect(keys, count, stride, Key, Found, [&Compare](const uint8_t* A, const uint8_t* B) {
    return Compare.Proc(Compare.Data, A, B, *Compare.State, Compare.Extra);
  });
}

void TNvxBTreeFormat::InitPage(uint8_t* Page) const { std::memset(Page, 0, static_cast<size_t>(pageSize_)); }

void TNvxBTreeFormat::InsertEntry(uint8_t* Page, int32_t After, const uint8_t* EntryBytes) const {
  const int32_t count = Count(Page);
  uint8_t* at = Entry(Page, After + 1);
  std::memmove(at + entrySize_, at, static_cast<size_t>(count - After) * entrySize_);
  std::memcpy(at, EntryBytes, static_cast<size_t>(entrySize_));
  SetCount(Page, count + 1);
}

void TNvxBTreeFormat::RemoveEntry(uint8_t* Page, int32_t I) const {
  const int32_t count = Count(Page);
  uint8_t* at = Entry(Page, I);
  std::memmove(at, at + entrySize_, static_cast<size_t>(count - I) * entrySize_);
  SetCount(Page, count - 1);
}

void TNvxBTreeFormat::Split(uint8_t* Page, uint8_t* NewPage, int32_t NewPageNo, int32_t After,
                            const uint8_t* EntryBytes, uint8_t* Median) const {
  const int32_t m = minEntries_;
  const size_t es = static_cast<size_t>(entrySize_);
  if (After > m) {
    // The median is entry m + 1; the new entry goes into the right half.
    std::memcpy(Median, Entry(Page, m + 1), es);
    const int32_t before = After - m - 1; // entries m + 2 .. After
    std::memcpy(Entry(NewPage, 1), Entry(Page, m + 2), before * es);
    std::memcpy(Entry(NewPage, before + 1), EntryBytes, es);
    std::memcpy(Entry(NewPage, before + 2), Entry(Page, After + 1), (2 * m - After) * es);
  } else if (After == m) {
    // The new entry itself is the median.
    std::memcpy(Median, EntryBytes, es);
    std::memcpy(Entry(NewPage, 1), Entry(Page, m + 1), m * es);
  } else {
    // The median is entry m; the new entry goes into the left half.
    std::memcpy(Median, Entry(Page, m), es);
    std::memcpy(Entry(NewPage, 1), Entry(Page, m + 1), m * es);
    uint8_t* at = Entry(Page, After + 1);
    std::memmove(at + es, at, (m - 1 - After) * es);
    std::memcpy(at, EntryBytes, es);
  }
  SetChild(NewPage, 0, ChildOf(Median));
  SetCount(NewPage, m);
  SetCount(Page, m);
  SetChildOf(Median, NewPageNo);
}

void TNvxBTreeFormat::Merge(uint8_t* Left, const uint8_t* Parent, int32_t I, const uint8_t* Right) const {
  const int32_t left = Count(Left), right = Count(Right);
  uint8_t* separator = Entry(Left, left + 1);
  std::memcpy(separator, Entry(Parent, I), static_cast<size_t>(entrySize_));
  SetChildOf(separator, Child(Right, 0));
  std::memcpy(Entry(Left, left + 2), Entry(Right, 1), static_cast<size_t>(right) * entrySize_);
  SetCount(Left, left + 1 + right);
}

void TNvxBTreeFormat::ShiftLeft(uint8_t* Left, uint8_t* Parent, int32_t I, uint8_t* Right, int32_t N) const {
  const int32_t left = Count(Left), right = Count(Right);
  const size_t es = static_cast<size_t>(entrySize_);
  // Left gains the separator (with Right's leftmost child) and Right's first
  // N - 1 entries; Right's entry N goes up, its child becoming Right's leftmost.
  uint8_t* down = Entry(Left, left + 1);
  std::memcpy(down, Entry(Parent, I), es);
  SetChildOf(down, Child(Right, 0));
  std::memcpy(Entry(Left, left + 2), Entry(Right, 1), static_cast<size_t>(N - 1) * es);
  SetCount(Left, left + N);
  std::memcpy(Key(Parent, I), Key(Right, N), static_cast<size_t>(keyLength_));
  SetChild(Right, 0, Child(Right, N));
  std::memmove(Entry(Right, 1), Entry(Right, N + 1), static_cast<size_t>(right - N) * es);
  SetCount(Right, right - N);
}

void TNvxBTreeFormat::ShiftRight(uint8_t* Left, uint8_t* Parent, int32_t I, uint8_t* Right, int32_t N) const {
  const int32_t left = Count(Left), right = Count(Right);
  const size_t es = static_cast<size_t>(entrySize_);
  // Right gains Left's last N - 1 entries and the separator (with Right's old
  // leftmost child); Left's entry left - N + 1 goes up, its child becoming
  // Right's leftmost.
  std::memmove(Entry(Right, N + 1), Entry(Right, 1), static_cast<size_t>(right) * es);
  uint8_t* down = Entry(Right, N);
  std::memcpy(down, Entry(Parent, I), es);
  SetChildOf(down, Child(Right, 0));
  std::memcpy(Entry(Right, 1), Entry(Left, left - N + 2), static_cast<size_t>(N - 1) * es);
  SetChild(Right, 0, Child(Left, left - N + 1));
  std::memcpy(Key(Parent, I), Key(Left, left - N + 1), static_cast<size_t>(keyLength_));
  SetCount(Left, left - N);
  SetCount(Right, right + N);
}

void TNvxBTreeFormat::RotateFromRight(uint8_t* Page, uint8_t* Parent, int32_t I, uint8_t* Right) const {
  ShiftLeft(Page, Parent, I, Right, 1);
}

void TNvxBTreeFormat::RotateFromLeft(uint8_t* Page, uint8_t* Parent, int32_t I, uint8_t* Left) const {
  ShiftRight(Left, Parent, I, Page, 1);
}

void TNvxBTreeFormat::MakeFree(uint8_t* Page, int32_t NextFree) const {
  InitPage(Page);
  SetChild(Page, 0, -NextFree);
}
