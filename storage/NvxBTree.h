#pragma once
// TNvxBTree: a B-tree of fixed-length keys in one file of fixed-size pages,
// read and written through the page manager. Every index file of a table and
// the full-text index is one such tree. The tree never looks inside a key: it
// orders keys only through the comparison its owner installs. It has no cursor:
// each navigation call takes a key and returns its neighbour, searching from the
// root. The byte layout is described in doc/formats/index-file.md.
//
// Use: SetLevel; CreateFile or OpenFile; SetCompare; Insert / Delete / SeekKey /
// First / Last / Next / Prior ...; Flush; CloseFile.
//
// What the tree promises:
// - Key operations answer kNvxBTreeOk (0), kNvxBTreeNoKey (1: not found, no
//   further key, or on Insert the identical key exists) or kNvxBTreeFailed (2);
//   after 2, ErrorState() says why. Every operation first clears the error state.
// - Pages read from the file are checked before they are used: entry counts,
//   child pointers, the depth of every page and the free list. A damaged file is
//   reported as kNvxBTreeDamaged in bounded time, never read outside a page.
// - Nothing is cached between calls but pinned page buffers: the header page is
//   read at the start of every operation, so that other clients of the same
//   storage and Refresh after another process's changes are seen.
// - Every navigation step hands out a key past the one it started from, in
//   its direction (SeekKey: not before it). A step that would not (keys out
//   of order in a damaged file) reports kNvxBTreeDamaged and leaves the key as
//   it was, so that every walk ends. Under the owner's comparison a step to
//   the entry beside its key in a leaf checks only that the bytes differ: it
//   moved one entry on and cannot come back to an entry, and the comparison
//   would cost as much as the rest of the step; the order is checked where a
//   walk leaves a leaf.
// - A failed write (Flush, CloseFile) is reported as kNvxBTreeWriteFailed.
// - A flush writes the tree pages first and the header page last; while it
//   writes, the file's height reads -1. A crash in the middle of a flush
//   leaves a file that refuses to open (kNvxBTreeReadFailed), never a tree of
//   pages of two states; its owner rebuilds it.
// - Inner pages stay pinned from their first read until the tree closes (as
//   many as a sixteenth of the cache holds, at most 16 MB of them: every inner
//   page of a tree of ten million 40-byte keys), so that a descent reaches
//   them without the page cache's lock or look-up; only the leaf is asked of
//   the cache.
// - Lookups allocate nothing; every page is searched by bisection. A step
//   (Next, Prior, NextAfter, PriorBefore) from the key the last navigation
//   handed out goes on from where that key lies (beside it in its leaf, up
//   its path past a leaf's end, down from an inner key) when the pages still
//   show it there, so that a walk costs no search.
//
// The tree takes no locks; its owner serialises every call (NvxIndexFile.h).

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxErrors.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvMemory.h"
#include "storage/NvxIndexKeyNullOrder.h"

// ---- results and error states

inline constexpr int16_t kNvxBTreeOk = 0;
inline constexpr int16_t kNvxBTreeNoKey = 1;
inline constexpr int16_t kNvxBTreeFailed = 2;
// Replace: the new key's place in the order is not the old one's.
inline constexpr int16_t kNvxBTreeOtherPlace = 3;

// Error states; each is also the engine error number the owner reports.
inline constexpr uint16_t kNvxBTreeDamaged = NvxErr::CannotOpenFile;         // structure inconsistent: unusable
inline constexpr uint16_t kNvxBTreeReadFailed = NvxErr::ErrorReadingFile;    // a page or the header could not be read
inline constexpr uint16_t kNvxBTreeWriteFailed = NvxErr::ErrorWritingFile;   // creating, writing or flushing failed
inline constexpr uint16_t kNvxBTreeBadDefinition = NvxErr::BadIndexDefinition; // page size or key length unusable
inline constexpr uint16_t kNvxBTreeFull = NvxErr::CapacityReached;           // no page can be added

// True when KeyA orders before KeyB. Two keys are equal when neither orders
// before the other. State is the tree's state byte; the comparison may clear
// it. Data and Extra are the pointers given to SetCompare.
using TNvxBTreeCompare = bool (*)(void* Data, const uint8_t* KeyA, const uint8_t* KeyB, uint8_t& State,
                                  void* Extra);

// The order of key A against key B as unsigned bytes over Length bytes:
// below 0, 0 (the same bytes) or above 0. Eight bytes at a time, each as a
// big-endian word, so that the equal key a lookup ends on costs no call.
inline int NvxBytesCompare(const uint8_t* A, const uint8_t* B, size_t Length) noexcept {
  size_t at = 0;
  for (; at + 8 <= Length; at += 8) {
    uint64_t a, b;
    std::memcpy(&a, A + at, 8);
    std::memcpy(&b, B + at, 8);
    if (a != b) {
      if constexpr (std::endian::native == std::endian::little) {
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
      }
      return a < b ? -1 : 1;
    }
  }
  return at == Length ? 0 : std::memcmp(A + at, B + at, Length - at);
}

// Whether key A orders before key B as unsigned bytes (memcmp's order) over
// Length bytes. The first eight bytes are compared as one big-endian word,
// which decides most comparisons of distinct keys without a call.
inline bool NvxBytesLess(const uint8_t* A, const uint8_t* B, size_t Length) noexcept {
  if (Length < 8) return std::memcmp(A, B, Length) < 0;
  uint64_t a, b;
  std::memcpy(&a, A, 8);
  std::memcpy(&b, B, 8);
  if (a != b) {
    if constexpr (std::endian::native == std::endian::little) {
      a = __builtin_bswap64(a);
      b = __builtin_bswap64(b);
    }
    return a < b;
  }
  return Length > 8 && std::memcmp(A + 8, B + 8, Length - 8) < 0;
}

// Whether key A orders before key B by the signed little-endian 32-bit
// integer at offset Major, then by the one at offset Minor; the other bytes
// take no part.
inline bool NvxIntegerPairLess(const uint8_t* A, const uint8_t* B, int32_t Major, int32_t Minor) noexcept {
  const int32_t majorA = ThvMemory::ReadInteger(A, Major), majorB = ThvMemory::ReadInteger(B, Major);
  if (majorA != majorB) return majorA < majorB;
  return ThvMemory::ReadInteger(A, Minor) < ThvMemory::ReadInteger(B, Minor);
}

// An owner's order of keys by one signed little-endian 32-bit integer, then
// by the integer at offset Tie, that the tree can compare inline
// (TNvxBTree::UseIntegerKeyOrder, NvxIntegerKeyLess). A null-flag byte after
// the integer may take part: FlagAt its offset (-1 for none), a flag of 0
// marking a null. With NullsFirst a null orders before every value and equal
// to another null; else the flag orders only integers that are equal, a null
// first. Keys whose first integers (and flags) order equal clear the state
// byte, as an owner's comparison of keys with equal parts does.
struct TNvxIntegerKeyOrder {
  int32_t Offset = -1; // -1: the order is not in use
  int32_t FlagAt = -1;
  int32_t Tie = 0;
  bool NullsFirst = false;
  bool Descending = false;
};

inline bool NvxIntegerKeyLess(const uint8_t* A, const uint8_t* B, const TNvxIntegerKeyOrder& Order,
                              uint8_t& State) noexcept {
  const auto values = [&] { return NvxInt32Order(A + Order.Offset, B + Order.Offset); };
  const int order =
      Order.FlagAt >= 0 ? NvxFlaggedPartOrder(A[Order.FlagAt], B[Order.FlagAt], Order.NullsFirst, values) : values();
  if (order != 0) return Order.Descending ? order > 0 : order < 0;
  State = 0;
  return ThvMemory::ReadInteger(A, Order.Tie) < ThvMemory::ReadInteger(B, Order.Tie);
}

// The comparison as the page routines call it: the owner's callback, or one
// of the orders the tree knows inline: byte-ordered keys
// (TNvxBTree::SetByteOrder, NvxBytesLess), keys ordered by two integers
// (TNvxBTree::SetIntegerPairOrder, NvxIntegerPairLess) or the owner's order
// of one integer (TNvxBTree::UseIntegerKeyOrder, NvxIntegerKeyLess).
struct TNvxBTreeComparer {
  TNvxBTreeCompare Proc = nullptr;
  void* Data = nullptr;
  void* Extra = nullptr;
  uint8_t* State = nullptr;
  size_t ByteOrderLength = 0; // above 0: keys of this length in byte order, no callback
  int32_t PairMajor = -1;     // 0 or above: keys ordered by the integers at PairMajor and PairMinor
  int32_t PairMinor = 0;
  TNvxIntegerKeyOrder IntegerKey{}; // Offset 0 or above: in use

  // One of the orders the tree knows inline, without the owner's callback.
  bool IsInline() const { return ByteOrderLength != 0 || PairMajor >= 0 || IntegerKey.Offset >= 0; }
  bool Less(const uint8_t* A, const uint8_t* B) const {
    if (ByteOrderLength != 0) return NvxBytesLess(A, B, ByteOrderLength);
    if (PairMajor >= 0) return NvxIntegerPairLess(A, B, PairMajor, PairMinor);
    if (IntegerKey.Offset >= 0) return NvxIntegerKeyLess(A, B, IntegerKey, *State);
    return Proc(Data, A, B, *State, Extra);
  }
};

// ---- page format

// The layout of one tree: the level family (16-bit fields at levels 1 to 3,
// 32-bit at levels 4 and 5), page size and key length, and the routines that
// read and change one page in a plain buffer. The routines trust their
// arguments (entry numbers, counts); the tree checks every page it loads
// against MaxEntries before it hands it to them, which keeps every access
// inside the page.
//
// Page: leftmost child, entry count (signed 16-bit), then the entries; entry i
// (1-based) is a child page number followed by the key, and its child holds the
// keys greater than its key. Child(Page, 0) is the leftmost child. In a leaf
// every child is 0. A free page has count 0 and the next free page, negated,
// as its leftmost child.
class TNvxBTreeFormat {
public:
  static constexpr int32_t kMagic = 0x00E537AF;
  static constexpr int32_t kMinPageSize = 256;
  static constexpr int32_t kMaxPageSizeWide = 16'777'216; // levels 4 and 5
  static constexpr int32_t kMaxPageSizeNarrow = 16'384;   // levels 1 to 3
  static constexpr int32_t kMaxPageCountWide = 1'073'741'822;
  static constexpr int32_t kMaxPageCountNarrow = 32'766;
  static constexpr int32_t kMaxHeight = 30;

  // Header offsets, levels 4 and 5.
  static constexpr int32_t kWideMagic = 0, kWideLevel = 4, kWidePageSize = 6, kWideKeyLength = 10,
                           kWideEntrySize = 12, kWideHeight = 14, kWidePageCount = 16, kWideMinEntries = 20,
                           kWideMaxEntries = 22, kWideFreeHead = 24, kWideReserved = 28, kWideOwnerArea = 30;
  // Header offsets, levels 1 to 3 (16-bit fields); level 3 keeps the free-list
  // head in the last two bytes of the header page.
  static constexpr int32_t kNarrowPageSize = 0, kNarrowKeyLength = 2, kNarrowEntrySize = 4, kNarrowHeight = 6,
                           kNarrowPageCount = 8, kNarrowMinEntries = 10, kNarrowMaxEntries = 12,
                           kNarrowOwnerArea = 14;

  TNvxBTreeFormat() = default;
  // The format for a level (1 to 5), page size and key length; false when they
  // give no usable tree (page size outside the level's bounds, fewer than two
  // entries per page, key length below 1 or too long for the 16-bit fields).
  bool Define(int16_t Level, int32_t PageSize, int32_t KeyLength);

  int16_t Level() const { return level_; }
  bool Wide() const { return wide_; }
  int32_t PageSize() const { return pageSize_; }
  int32_t KeyLength() const { return keyLength_; }
  int32_t ChildSize() const { return childSize_; }
  int32_t EntrySize() const { return entrySize_; }
  int32_t EntryStart() const { return entryStart_; }
  int32_t MinEntries() const { return minEntries_; }
  int32_t MaxEntries() const { return maxEntries_; }
  int32_t MaxPageCount() const { return wide_ ? kMaxPageCountWide : kMaxPageCountNarrow; }
  static int32_t MaxPageSize(int16_t Level) { return Level >= 4 ? kMaxPageSizeWide : kMaxPageSizeNarrow; }
  // Level 3 and up keep a free-page list; levels 1 and 2 never reuse pages.
  bool HasFreeList() const { return level_ >= 3; }
  int32_t OwnerAreaStart() const { return wide_ ? kWideOwnerArea : kNarrowOwnerArea; }
  int32_t OwnerAreaSize() const { return pageSize_ - OwnerAreaStart() - (level_ == 3 ? 2 : 0); }

  // ---- header page
  // Reads the level-independent fields of a header; false when Header (Size
  // bytes) is too short for them or, at levels 4 and 5, magic or level differ.
  static bool ReadDefinition(const uint8_t* Header, int32_t Size, int16_t Level, int32_t& PageSize,
                             int32_t& KeyLength);
  // True when the stored entry size and minimum and maximum entries are those
  // of this format.
  bool MatchesHeader(const uint8_t* Header) const;
  // Writes a new header (height 0, page count 0, free head 0) over a zeroed page.
  void WriteHeader(uint8_t* Header) const;
  int32_t Height(const uint8_t* Header) const {
    return static_cast<int16_t>(ThvMemory::ReadWord(Header, wide_ ? kWideHeight : kNarrowHeight));
  }
  // Whether a header's height and page count can be a tree's: height 0 to
  // kMaxHeight, page count from the height to MaxPageCount.
  bool IsPlausibleShape(int32_t Height, int32_t PageCount) const {
    return Height >= 0 && Height <= kMaxHeight && PageCount >= Height && PageCount <= MaxPageCount();
  }
  void SetHeight(uint8_t* Header, int32_t Height) const;
  int32_t HeightOffset() const { return wide_ ? kWideHeight : kNarrowHeight; }
  int32_t PageCount(const uint8_t* Header) const {
    if (wide_) return ThvMemory::ReadInteger(Header, kWidePageCount);
    return static_cast<int16_t>(ThvMemory::ReadWord(Header, kNarrowPageCount));
  }
  void SetPageCount(uint8_t* Header, int32_t Count) const;
  // 0 when the level keeps no free list.
  int32_t FreeHead(const uint8_t* Header) const;
  void SetFreeHead(uint8_t* Header, int32_t Page) const;

  // ---- tree page
  int32_t Count(const uint8_t* Page) const { return static_cast<int16_t>(ThvMemory::ReadWord(Page, countOffset_)); }
  void SetCount(uint8_t* Page, int32_t Count) const {
    ThvMemory::WriteWord(Page, countOffset_, static_cast<uint16_t>(Count));
  }
  // Offset of entry I (1-based); entry 0 stands for the leftmost-child slot.
  int32_t EntryOffset(int32_t I) const { return I == 0 ? 0 : entryStart_ + (I - 1) * entrySize_; }
  uint8_t* Entry(uint8_t* Page, int32_t I) const { return Page + EntryOffset(I); }
  const uint8_t* Entry(const uint8_t* Page, int32_t I) const { return Page + EntryOffset(I); }
  const uint8_t* Key(const uint8_t* Page, int32_t I) const { return Entry(Page, I) + childSize_; }
  uint8_t* Key(uint8_t* Page, int32_t I) const { return Entry(Page, I) + childSize_; }
  // The child of entry I; I = 0 is the leftmost child.
  int32_t Child(const uint8_t* Page, int32_t I) const { return ChildOf(Entry(Page, I)); }
  void SetChild(uint8_t* Page, int32_t I, int32_t Child) const { SetChildOf(Entry(Page, I), Child); }
  // The child field of an entry buffer (child + key).
  int32_t ChildOf(const uint8_t* Entry) const {
    if (wide_) return ThvMemory::ReadInteger(Entry, 0);
    return static_cast<int16_t>(ThvMemory::ReadWord(Entry, 0));
  }
  void SetChildOf(uint8_t* Entry, int32_t Child) const;

  // The number of the last entry whose key is not greater than Key (0 when Key
  // is smaller than all); Found tells whether that entry's key equals Key.
  // Exact tells that it holds Key's very bytes, which only a byte-ordered
  // comparison shows (a damaged page can show Found for an unequal key).
  int32_t Search(const uint8_t* Page, const uint8_t* Key, const TNvxBTreeComparer& Compare, bool& Found,
                 bool& Exact) const;
  int32_t Search(const uint8_t* Page, const uint8_t* Key, const TNvxBTreeComparer& Compare, bool& Found) const {
    bool exact;
    return Search(Page, Key, Compare, Found, exact);
  }
  // Fetches what a search of the page with an inline order reads first: the
  // entry count and, where a page holds few entries (at most
  // kMostEntriesForSpan), the keys of the first bisection steps. Such a search
  // bisects the span of MaxEntries entries (the entries past the count order
  // after every key), so those keys lie where they do whatever the count: they
  // are on their way together with the count instead of one memory wait after
  // it. On pages of many small entries the last steps share a cache line and
  // the wider span's extra step costs more than it saves: they bisect the count.
  void PrefetchSearch(const uint8_t* Page) const;
  // The page offsets PrefetchSearch fetches, the count's first.
  std::span<const int32_t> SearchAhead() const {
    return {searchAhead_.data(), static_cast<size_t>(searchAheadCount_)};
  }

  // An empty page (all bytes 0: leftmost child 0, count 0).
  void InitPage(uint8_t* Page) const;
  // Inserts Entry (child + key) after entry After (0 to Count) of a page that
  // is not full.
  void InsertEntry(uint8_t* Page, int32_t After, const uint8_t* Entry) const;
  // Removes entry I (1 to Count).
  void RemoveEntry(uint8_t* Page, int32_t I) const;
  // Splits a full page while inserting Entry after entry After: Page keeps the
  // first MinEntries entries, NewPage (numbered NewPageNo) gets the last
  // MinEntries with the median's child as its leftmost child, and the median
  // comes out in Median with NewPageNo as its child. Entry and Median may not
  // overlap.
  void Split(uint8_t* Page, uint8_t* NewPage, int32_t NewPageNo, int32_t After, const uint8_t* Entry,
             uint8_t* Median) const;
  // Appends the separator entry I of Parent (its child replaced by Right's
  // leftmost child) and all entries of Right to Left. Left and Right together
  // hold fewer than MaxEntries entries. Parent and Right are not changed.
  void Merge(uint8_t* Left, const uint8_t* Parent, int32_t I, const uint8_t* Right) const;
  // Moves one entry through separator I of Parent into Page: from its right
  // sibling Right (Page is the child left of the separator) or from its left
  // sibling Left (Page is the child right of the separator).
  void RotateFromRight(uint8_t* Page, uint8_t* Parent, int32_t I, uint8_t* Right) const;
  void RotateFromLeft(uint8_t* Page, uint8_t* Parent, int32_t I, uint8_t* Left) const;
  // Moves N entries (1 to Right's count) through separator I of Parent, which
  // lies between the siblings Left and Right: Right's first N into Left, or
  // (ShiftRight) Left's last N into Right. The receiving page has room for N.
  void ShiftLeft(uint8_t* Left, uint8_t* Parent, int32_t I, uint8_t* Right, int32_t N) const;
  void ShiftRight(uint8_t* Left, uint8_t* Parent, int32_t I, uint8_t* Right, int32_t N) const;
  // Marks a page free with NextFree as the next page of the free list.
  void MakeFree(uint8_t* Page, int32_t NextFree) const;

private:
  int32_t ReadField(const uint8_t* Header, int32_t WideOffset, int32_t NarrowOffset) const;

  int16_t level_ = 0;
  bool wide_ = false;
  int32_t pageSize_ = 0;
  int32_t keyLength_ = 0;
  int32_t childSize_ = 0;
  int32_t entrySize_ = 0;
  int32_t entryStart_ = 0;
  int32_t countOffset_ = 0;
  int32_t minEntries_ = 0;
  int32_t maxEntries_ = 0;
  // The page offsets that a search reads first (SearchAhead): the entry
  // count, then the keys that the first kPrefetchedSteps bisection steps over
  // MaxEntries entries may compare.
  static constexpr int32_t kPrefetchedSteps = 4;
  static constexpr int32_t kMostEntriesForSpan = 128;
  bool searchesSpan_ = false;
  std::array<int32_t, 1 << kPrefetchedSteps> searchAhead_{};
  int32_t searchAheadCount_ = 0;
  void NoteFirstProbes();
};

// ---- the tree

class TNvxBTree {
public:
  // The tree over a client storage of the page manager; it owns the storage
  // and closes it when it goes. Not yet open; the level is 5 until SetLevel.
  explicit TNvxBTree(std::unique_ptr<TNvxClientStorage> Storage);
  ~TNvxBTree();
  TNvxBTree(const TNvxBTree&) = delete;
  TNvxBTree& operator=(const TNvxBTree&) = delete;

  // ---- file
  // The table level (1 to 5) of the owner; set before creating or opening.
  void SetLevel(int16_t Level) { level_ = Level; }
  int16_t GetLevel() const { return level_; }
  // Creates the file with a header of an empty tree (height 0); a file that
  // exists is started over in place and never cut, so that a crash before the
  // first flush leaves its old header whole. Result 0 or
  // minus the error state: kNvxBTreeBadDefinition for an unusable page size or
  // key length, kNvxBTreeWriteFailed when the file cannot be made.
  int16_t CreateFile(std::u16string_view FileName, int32_t PageSize, int32_t KeyLength);
  // Opens an existing file and checks its header against the level. Result 0
  // or -kNvxBTreeReadFailed; the tree stays closed on failure.
  int16_t OpenFile(std::u16string_view FileName, bool ReadOnly, bool Exclusive);
  // Flushes a writable tree (unless WriteChanges is false), then releases its
  // pages and closes the storage. Result 0 or minus the error state of the
  // flush; the tree is closed either way.
  int16_t CloseFile(bool WriteChanges = true);
  bool IsOpen() const { return open_; }

  // Installs the comparison; Extra and Data are passed to every call.
  void SetCompare(void* Extra, TNvxBTreeCompare Compare, void* Data);
  // Replaces the callback and Data of the comparison SetCompare installed,
  // Extra and the state byte kept: the owner's comparison resolved for the
  // operations until the next call, which puts SetCompare's back.
  void UseCompare(TNvxBTreeCompare Compare, void* Data) {
    compare_.Proc = Compare;
    compare_.Data = Data;
    compare_.IntegerKey = {};
  }
  // As UseCompare, with an owner's order of one integer that the tree
  // compares inline (NvxIntegerKeyLess); the next UseCompare puts the
  // callback back. The offsets must lie within the key (the owner's plan
  // of the tree's keys); ignored under SetByteOrder or SetIntegerPairOrder.
  void UseIntegerKeyOrder(const TNvxIntegerKeyOrder& Order) {
    if (!byteOrder_ && pairMajor_ < 0) compare_.IntegerKey = Order;
  }
  // Instead of a comparison: keys order as unsigned bytes over their whole
  // length (memcmp's order), compared inline; the state byte is left alone.
  // For owners whose key bytes are built to order so; the search then makes
  // no call per comparison.
  void SetByteOrder();
  // Instead of a comparison: keys order by the signed little-endian 32-bit
  // integer at offset Major, then by the one at offset Minor; the state byte
  // is left alone. Both must lie within the key: CreateFile refuses a key
  // length too short for them (kNvxBTreeBadDefinition), OpenFile a file of
  // such keys (kNvxBTreeReadFailed), and on an open tree the call changes
  // nothing and answers false, as it does for a negative offset.
  bool SetIntegerPairOrder(int32_t Major, int32_t Minor);
  // Whether KeyA orders before KeyB in the tree's order (the comparison in
  // use, inline or the owner's), for callers that sort keys as the tree
  // holds them. The state byte is left as it was.
  bool KeyBefore(const uint8_t* KeyA, const uint8_t* KeyB) {
    const uint8_t kept = state_;
    const bool before = compare_.Less(KeyA, KeyB);
    state_ = kept;
    return before;
  }
  // The byte handed to every comparison (the owner's flag).
  void SetStateByte(uint8_t State) { state_ = State; }
  uint8_t GetStateByte() const { return state_; }

  // ---- keys (buffers of KeyLength bytes)
  // Adds a key; 1 when an equal key is stored already. Right after
  // FindInsertPlace for the same key bytes it goes to the place found there
  // without a search, once the pages on its path show that place still. So
  // does the key after an insertion that went into its leaf without a split
  // or shift, when it lies above the key inserted and below the keys after
  // it: ascending keys (an index built in key order) reach their leaf
  // without a search. So does a key after a deletion that left its leaf
  // without a merge or rotation, when it lies between the keys beside the
  // removed one: a key that moves (the same parts under another record
  // number, a changed value that stays in the leaf) goes back without a
  // search. Every other delete, clear, discard, refresh, reopen or close
  // forgets that place.
  int16_t Insert(const uint8_t* Key);
  // The insertions that went to a noted place without a search, since the
  // tree opened (for tests and benchmarks).
  int64_t InsertsWithoutSearch() const { return insertsWithoutSearch_; }
  // PriorBefore for Key into Before (Key is not changed), from a descent that
  // also notes where Key goes when it is not stored: a uniqueness check
  // followed by Insert then descends once. The place is forgotten by every
  // change of the tree.
  int16_t FindInsertPlace(const uint8_t* Key, uint8_t* Before);
  // Removes the stored key equal to Key; 1 when there is none. Notes the
  // place of the key removed for the next Insert (see there) when its leaf
  // needs no merge or rotation.
  int16_t Delete(const uint8_t* Key);
  // As Delete, for keys that come in the tree's order (a batch sorted by
  // KeyBefore): Key is looked for first in the leaf the last change left its
  // path at, when the pages on that path are still held as they were and Key
  // lies between that leaf's first and last keys; else from the deepest page
  // of that path that a search from the root would come down to (the path
  // held pages above it that still lead to it and enclose Key between the
  // keys beside the child taken), else from the root. A merge or rotation
  // leaves its path too: the pages above it usually still lead the next key.
  // A run of such deletions meets each leaf once instead of searching the
  // tree per key.
  int16_t DeleteNear(const uint8_t* Key);
  // The look-ups of DeleteNear and ReplaceNear that found their leaf without
  // a search, and those that searched from below the root, since the tree
  // opened (for tests and benchmarks).
  int64_t LookupsNearPlace() const { return lookupsNearPlace_; }
  int64_t LookupsBelowRoot() const { return lookupsBelowRoot_; }
  // Writes NewKey over the stored key equal to Key when NewKey lies between
  // the keys beside it, which keeps the order (a record that moves under the
  // same parts); no page but that entry's changes. kNvxBTreeOtherPlace,
  // changing nothing, when it does not lie there or the key sits in an inner
  // page (then a delete and an insert move it); 1 when Key is not stored.
  // The state byte is touched only by the comparisons of NewKey with its
  // neighbours, as an insertion's. Forgets the place an Insert would go to.
  int16_t Replace(const uint8_t* Key, const uint8_t* NewKey);
  // As Replace, looking for Key as DeleteNear does. A replacement in place
  // leaves its path for the next key that comes in order.
  int16_t ReplaceNear(const uint8_t* Key, const uint8_t* NewKey);
  // The stored key equal to Key, else the next greater one, into Key; 1 when
  // there is none.
  int16_t SeekKey(uint8_t* Key);
  // The smallest / largest key into Key; 1 when the tree holds no key.
  int16_t First(uint8_t* Key);
  int16_t Last(uint8_t* Key);
  // Key must hold a stored key; it is replaced by the following / preceding
  // one. 1 at the end, and 1 when Key is not stored.
  int16_t Next(uint8_t* Key);
  int16_t Prior(uint8_t* Key);
  // The smallest key greater than Key / the largest key smaller than Key,
  // whether Key is stored or not (a navigation whose current key was deleted
  // meanwhile goes on from where it stood); 1 when there is none.
  int16_t NextAfter(uint8_t* Key);
  int16_t PriorBefore(uint8_t* Key);
  // Hands every key to Visit (with Data), in the tree's order, without a
  // copy: the bytes are good during the call only. The tree must not be
  // changed meanwhile. Result 0 or 2.
  using TKeyVisitor = void (*)(void* Data, const uint8_t* Key);
  int16_t VisitKeys(TKeyVisitor Visit, void* Data);
  // The 1-based position of Key (the number of smaller keys plus one); exact up
  // to 1000 pages, estimated from the root page above. 0 on failure.
  int32_t KeyRank(const uint8_t* Key);
  // The number of keys, and of keys not greater than the key before them (0 in
  // a sound tree whose comparison is a strict order). Result 0 or 2.
  int16_t CountKeys(int32_t& Count, int32_t& Repeats);
  // Removes every key: height 0, page count 0, no free pages; the file is cut
  // at the next Flush. Result 0 or 2.
  int16_t Clear();
  // Writes the modified pages and cuts the file to page count + 1 pages.
  // Nothing for a read-only tree. Result 0 or -kNvxBTreeWriteFailed.
  // Deferred: without sync (TNvxClientStorage::Flush).
  int16_t Flush(TNvxFlushSync Sync = TNvxFlushSync::Durable);

  // ---- the owner's area of the header page (offsets within the area)
  int32_t OwnerAreaSize() const { return format_.OwnerAreaSize(); }
  // Result 0, or 2 with the error state set (a range outside the area is
  // kNvxBTreeBadDefinition).
  int16_t ReadHeaderData(int32_t Offset, void* Buffer, int32_t Count);
  int16_t WriteHeaderData(int32_t Offset, const void* Buffer, int32_t Count);

  // ---- sizes and state
  // Page size for a new tree of the level: from 4096, doubled until a page
  // holds an entry and 8 bytes, then while fewer than 39 entries fit and the
  // doubled size stays within the level's bound. ExpectedCount is not used.
  static int32_t ChoosePageSize(int16_t Level, int32_t KeyLength, int32_t ExpectedCount);
  // The largest number of keys a tree of the level holds.
  int64_t MaxKeyCount() const;
  // Header values; -1 (and the error state) when the header cannot be read.
  int32_t GetHeight();
  int32_t GetPageCount();
  // The number of entries of the root page (0 for an empty tree), the page
  // checked as every page read; -1 (and the error state) when it fails them.
  int32_t GetRootCount();
  int64_t FileSize() const;
  int32_t PageSize() const { return format_.PageSize(); }
  int32_t KeyLength() const { return format_.KeyLength(); }
  int32_t MinEntries() const { return format_.MinEntries(); }
  int32_t MaxEntries() const { return format_.MaxEntries(); }
  const TNvxBTreeFormat& Format() const { return format_; }
  uint16_t ErrorState() const { return error_; }
  void SetErrorState(uint16_t State) { error_ = State; }
  // The owner holds keys that belong in the tree and could not put them in
  // (an index file's batch that failed to go in): while State is not 0, every
  // operation that reads the tree's shape or keys (searches, steps, changes,
  // ranks, counts, height) fails with State, so that no caller walks the
  // tree without them. 0 lifts it.
  void RefuseKeys(uint16_t State) { keysRefused_ = State; }
  bool RefusesKeys() const { return keysRefused_ != 0; }
  TNvxClientStorage& Storage() { return *storage_; }

  // ---- the client storage's cache
  // Drops this storage's modified pages unwritten; writes them and drops all
  // its cached pages (so that the next reads see the file); reopens the file
  // shared. Result 0 or minus the error state (Refresh: a failed write).
  int16_t DiscardChanges();
  int16_t Refresh();
  int16_t ReopenShared();

private:
  // Ends an operation with an error state (damage, capacity, misuse).
  struct Fault {
    uint16_t State;
  };
  // One level of the search path: depths 1 to the height hold the pages from
  // the root down; slot 0 and the last slot hold new and sibling pages.
  struct PathLevel {
    std::unique_ptr<TNvxStoragePageSite> Site;
    // The site holding Page: Site, or the pin of an inner page.
    TNvxStoragePageSite* Holder = nullptr;
    int32_t PageNo = 0;
    int32_t Pos = 0; // the entry found, or the child taken (0 = leftmost)
    uint8_t* Page = nullptr;
  };
  // The header values read at the start of an operation.
  struct HeaderState {
    int32_t Height = 0;
    int32_t PageCount = 0;
  };
  struct WalkState {
    int64_t Budget = 0; // pages a sound tree can have
    int64_t Count = 0;
    int64_t Repeats = 0;
  };
  enum class StepMode { Seek, Next, Prior, NextAfter, PriorBefore };
  // The search path FindInsertPlace left for a key that is not stored: depths
  // 1 to Height with the child taken (the leaf: the entry the key follows).
  struct PlacedLevel {
    TNvxStoragePageSite* Holder = nullptr;
    int32_t PageNo = 0;
    uint8_t* Page = nullptr;
    int32_t Pos = 0;
  };
  // Which keys a noted place serves: the key FindInsertPlace looked up
  // (placeKey_), those after the key an insertion has just put at the
  // leaf's noted entry, or those between the keys beside the one a deletion
  // has just removed (the leaf's noted entry is the key before it). A Path
  // serves no insertion, only the look-ups of DeleteNear and ReplaceNear,
  // which every noted place serves.
  enum class PlaceFor { Key, After, Removed, Path };
  struct InsertPlace {
    bool Noted = false;
    PlaceFor For = PlaceFor::Key;
    int32_t Height = 0;
    std::array<PlacedLevel, TNvxBTreeFormat::kMaxHeight + 1> Levels;
  };
  // The page and entry of the last key a navigation handed out, its depth and
  // the tree's height then. Path slots 1 to Depth - 1 held the pages above it
  // with the child taken (Pos); a step that uses them checks the child links.
  struct Finger {
    int32_t PageNo = 0;
    int32_t Pos = 0;
    int32_t Depth = 0;
    int32_t Height = 0;
  };
  static constexpr int32_t kScratch = 0;
  static constexpr int32_t kSpare = TNvxBTreeFormat::kMaxHeight + 1;

  // Runs an operation with a cleared error state; a Fault sets its state, a
  // page-manager (or other platform) exception sets FailState. Both give FailValue.
  template <class TResult, class TOperation>
  TResult Guarded(uint16_t FailState, TResult FailValue, TOperation&& Operation);
  void RequireOpen() const;
  void RequireWritable() const;
  void Opened(const TNvxBTreeFormat& Format);
  // Sets the storage's header (page 0) and flush mark (height -1).
  void WriteInOrder(const TNvxBTreeFormat& Format);
  // Closes the storage after a failed creation or opening.
  void Abandon() noexcept;
  void ReleaseSites();
  void CheckOwnerRange(int32_t Offset, int32_t Count) const;
  TNvxStoragePageSite& SiteAt(int32_t Slot) {
    std::unique_ptr<TNvxStoragePageSite>& site = path_[Slot].Site;
    if (!site) [[unlikely]]
      site = storage_->CreateSite();
    return *site;
  }

  void LoadHeader() {
    if (uint8_t* held = headerSite_->HeldPage(0)) [[likely]] {
      header_ = held;
      return;
    }
    headerSite_->LoadPage(0);
    header_ = headerSite_->PageData();
  }
  // Loads the header and checks height and page count.
  void ReadHeaderState();
  // Loads page PageNo into a path slot and checks that it can be a page at
  // TreeDepth: entry count within bounds, a leaf at the height, an inner page above.
  uint8_t* LoadAt(int32_t Slot, int32_t PageNo, int32_t TreeDepth);
  // A child taken from a page at Depth: 2 .. page count, and not a page met
  // on the way down (a loop).
  void CheckChild(int32_t Depth, int32_t PageNo) const;
  // The page of an inner page's pin, pinning it while the tree pins fewer
  // than PinLimit; null when it is not pinned.
  uint8_t* PinnedInnerPage(int32_t PageNo);
  int32_t PinLimit() const;
  // Marks the page in Slot modified; the test build checks it (CheckWrittenPage).
  void Modified(int32_t Slot) {
    path_[Slot].Holder->MarkModified();
    CheckWrittenPage(Slot);
  }

  // ---- invariants, checked in the test build (platform/Invariant.h)
  // A change that starts from sound pages (keys in order, each page's keys
  // between the separators around it in its parent) leaves every page it
  // writes in order with an entry count within 0..MaxEntries. Pages read from
  // a damaged file may be unsound; changes to those are not held to it.
  bool PageInOrder(const uint8_t* Page) const;
  bool ChildWithinParent(const uint8_t* Child, const uint8_t* Parent, int32_t I) const;
  // Notes whether the search path (depths 1 to the height, each page child
  // Pos of the one above) and a sibling taken into a change are sound.
  void NotePathSoundness();
  void NoteSiblingSoundness(int32_t Depth, int32_t SiblingIndex, int32_t Slot = kScratch);
  void CheckWrittenPage(int32_t Slot);

  // Descends from the root; the depth where Key was found, else 0 (then
  // path_[height].Pos is Key's place in the leaf).
  int32_t Search(const uint8_t* Key) { return SearchFrom(1, 1, Key); }
  // As Search, from page PageNo at Depth (path slots 1 to Depth - 1 hold the
  // pages above it with the child taken).
  int32_t SearchFrom(int32_t Depth, int32_t PageNo, const uint8_t* Key);
  // Down from page PageNo at Depth through the leftmost / rightmost children
  // to a leaf; the entry number of its first / last key.
  int32_t DescendLeftmost(int32_t Depth, int32_t PageNo);
  int32_t DescendRightmost(int32_t Depth, int32_t PageNo);
  int16_t EmptyLeaf() const;
  // A navigation step; a step whose key does not lie past Key in its
  // direction (Seek: not before it) reports damage and leaves Key as it was.
  int16_t Step(uint8_t* Key, StepMode Mode);
  int16_t StepFrom(uint8_t* Key, StepMode Mode);
  // The step from the path a search for Key left; Depth is what Search answered.
  int16_t StepFromPath(uint8_t* Key, StepMode Mode, int32_t Depth);
  // Notes the search path: for For::Key that of a key that is not stored (a
  // copy of Key goes to placeKey_), for For::After that of the key just
  // inserted (the leaf's Pos is its entry), for For::Removed that of the key
  // just removed (the leaf's Pos is the entry before it).
  void NotePlace(const uint8_t* Key, PlaceFor For);
  // Puts the noted place back on the search path for Key when it serves Key
  // and every page on it is still held and still shows Key between the keys
  // beside it; false when the place is gone (then the insertion searches).
  bool RestorePlace(const uint8_t* Key);
  // Whether every page of the noted place is still held and leads to the
  // next one, and (with a Key) shows Key between the keys beside its place.
  bool PlaceStillHeld(const uint8_t* Key);
  // Whether the noted place's page at Depth is still held as noted, with a
  // sound count and position, and (below the root) is the child the level
  // above takes.
  bool PlacedLevelHeld(int32_t Depth) const;
  // Whether Key lies between the keys beside the child the noted place takes
  // at inner level Depth (an end of the page bounds nothing).
  bool PlacedLevelEncloses(int32_t Depth, const uint8_t* Key);
  // The noted place's pages and positions as the search path.
  void TakePlaceAsPath();
  // Search for Key, first in the leaf of the noted place (Placed: a place
  // was noted when the operation began) when Key lies between its first and
  // last keys; the result as Search's.
  int32_t SearchNear(const uint8_t* Key, bool Placed);
  // Delete and Replace, their look-up near the noted place or not.
  int16_t RemoveKey(const uint8_t* Key, bool Near);
  int16_t ReplaceKey(const uint8_t* Key, const uint8_t* NewKey, bool Near);
  bool MovedOn(const uint8_t* From, const uint8_t* To, StepMode Mode) const;
  // The check of a step from an entry of a leaf to the one beside it
  // (Forward: the next): MovedOn under an inline order; under the owner's
  // comparison, that the bytes differ (the step moved one entry on, and the
  // order is checked where the walk leaves the leaf).
  bool MovedInLeaf(const uint8_t* From, const uint8_t* To, bool Forward) const;
  // The key after (Forward) or before Key, found from the finger without a
  // search: beside it in its leaf, up its path from a leaf's end, or down from
  // an inner key. Null when the finger does not hold Key, its path is no longer
  // known or a page does not look as expected (then the step searches); To
  // gets the finger of the key.
  const uint8_t* StepByFinger(const uint8_t* Key, bool Forward, Finger& To);
  // The common case of StepByFinger: the neighbour in the finger's leaf, whose
  // entry number goes to Pos; null when the finger is elsewhere or at the leaf's end.
  const uint8_t* NeighbourInLeaf(const uint8_t* Key, bool Forward, int32_t& Pos) const;
  // Loads page PageNo into a path slot if it can be a leaf (Leaf) or an inner
  // page; null otherwise. Unlike LoadAt it reports nothing.
  const uint8_t* Peek(int32_t Slot, int32_t PageNo, bool Leaf);
  // Copies key I of the page at Depth out and puts the finger there.
  void TakeKey(uint8_t* Dest, int32_t Depth, int32_t I);

  // Free pages: a page of the list has count 0 and the next page negated.
  void CheckFreePage(const uint8_t* Page, int32_t PageNo, int32_t& Next) const;
  void CheckNotInUse(int32_t PageNo) const;
  bool HavePages(int32_t Needed);
  // A zeroed page for writing in Slot: from the free list, else appended.
  uint8_t* TakePage(int32_t Slot, int32_t& PageNo);
  void FreePage(int32_t Slot);

  void InsertAt(int32_t Depth, int32_t After, uint8_t* Entry);
  // Makes room in the full page at Depth (below the root) by moving entries
  // to a sibling that has room, keeping the place After (the entry the new one
  // follows) in the page and moving it with the shift; false when neither
  // sibling has room (then the page splits).
  bool ShiftToSibling(int32_t Depth, int32_t& After);
  // After the page at Depth split and its parent took the median in place:
  // moves entries from the sibling beside the halves into the nearer half.
  void SpreadSplit(int32_t Depth);
  void Rebalance(int32_t Depth);
  // Key lies strictly between the keys beside the entry the search found in
  // its leaf, so it may stand in that entry.
  bool LiesOnPath(const uint8_t* Key) const;
  int64_t CountSubtree(int32_t Depth, int32_t PageNo, int64_t& Budget);
  void Walk(int32_t Depth, int32_t PageNo, WalkState& State);
  void Visit(int32_t Depth, int32_t PageNo, int64_t& Budget, TKeyVisitor Visitor, void* Data);

  std::unique_ptr<TNvxClientStorage> storage_;
  std::unique_ptr<TNvxStoragePageSite> headerSite_; // page 0
  uint8_t* header_ = nullptr;
  std::array<PathLevel, TNvxBTreeFormat::kMaxHeight + 2> path_;
  // Inner pages stay pinned from their first read until the tree closes, by
  // page number, so that a descent reads them without asking the page cache
  // (no lock, no look-up). Bounded by PinLimit; leaves are never pinned here.
  // Each pin keeps its page's bytes beside it, good while the storage has
  // made no held page stale since pinsStaleCount_: a descent then reaches
  // them by one read of this array, without the site or the page object.
  struct InnerPin {
    std::unique_ptr<TNvxStoragePageSite> Site;
    uint8_t* Page = nullptr; // null: ask the site
  };
  std::vector<InnerPin, TNvxTableAllocator<InnerPin>> innerPins_; // read at random: see NvxTakeTableMemory
  int32_t innerPinCount_ = 0;
  uint32_t pinsStaleCount_ = 0;
  // Forgets every pin's bytes once the storage has made held pages stale.
  void CheckPinnedBytes();
  TNvxBTreeFormat format_;
  HeaderState hs_;
  Finger finger_;
  // The last Search found an entry holding the very bytes of its key.
  bool foundExact_ = false;
  int16_t level_ = 5;
  bool open_ = false;
  uint16_t error_ = 0;
  uint16_t keysRefused_ = 0; // RefuseKeys
  uint8_t state_ = 0;
  TNvxBTreeComparer compare_;
  bool byteOrder_ = false; // SetByteOrder: compare_ orders bytes once the key length is known
  // SetIntegerPairOrder's offsets; PairMajor -1 for none.
  int32_t pairMajor_ = -1, pairMinor_ = 0;
  // Whether the inline order chosen can read keys of the format.
  bool OrderFits(const TNvxBTreeFormat& Format) const;
  // Entry buffers (child + key): the entry moving up, the next one, a
  // scratch, and the key a navigation step started from.
  std::vector<uint8_t> entries_;
  uint8_t* entryA_ = nullptr;
  uint8_t* entryB_ = nullptr;
  uint8_t* scratch_ = nullptr;
  uint8_t* stepOrigin_ = nullptr;
  uint8_t* placeKey_ = nullptr;
  InsertPlace place_;
  int64_t insertsWithoutSearch_ = 0;
  int64_t lookupsNearPlace_ = 0;
  int64_t lookupsBelowRoot_ = 0;
  bool soundChange_ = false; // the change under way started from sound pages (test build)
};
