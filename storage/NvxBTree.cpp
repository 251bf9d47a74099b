// The B-tree over the page manager: opening and creating the file, the search
// path, insertion with splits, deletion with merges and rotations, navigation,
// ranks and counts.

#include "storage/NvxBTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "foundation/NvxCodePage.h"
#include "foundation/hvFileSystem.h"
#include "platform/Exception.h"
#include "platform/Invariant.h"

namespace {

constexpr int32_t kExactRankPages = 1000;

// Whether two keys hold the same bytes; a word at a time, as keys are short.
// A key of 8 bytes or more ends with the word that ends it (overlapping the
// one before), so that no call to memcmp is left for its tail.
bool SameBytes(const uint8_t* A, const uint8_t* B, size_t Length) {
  const auto word = [](const uint8_t* P) {
    uint64_t value;
    std::memcpy(&value, P, 8);
    return value;
  };
  if (Length < 8) return std::memcmp(A, B, Length) == 0;
  for (size_t at = 0; at + 8 < Length; at += 8)
    if (word(A + at) != word(B + at)) return false;
  return word(A + Length - 8) == word(B + Length - 8);
}

} // namespace

TNvxBTree::TNvxBTree(std::unique_ptr<TNvxClientStorage> Storage) : storage_(std::move(Storage)) {}

TNvxBTree::~TNvxBTree() {
  if (open_) CloseFile();
}

// ---- guards

template <class TResult, class TOperation>
TResult TNvxBTree::Guarded(uint16_t FailState, TResult FailValue, TOperation&& Operation) {
  error_ = 0;
  try {
    return Operation();
  } catch (const Fault& fault) {
    error_ = fault.State;
  } catch (const platform::Exception&) {
    error_ = FailState;
  } catch (const std::bad_alloc&) {
    // Memory for a page or a path: the operation fails as a failed read does.
    error_ = FailState;
  }
  return FailValue;
}

void TNvxBTree::RequireOpen() const {
  if (!open_) throw Fault{kNvxBTreeReadFailed};
}

void TNvxBTree::RequireWritable() const {
  RequireOpen();
  if (storage_->IsReadOnly()) throw Fault{kNvxBTreeWriteFailed};
}

void TNvxBTree::ReleaseSites() {
  place_.Noted = false;
  for (PathLevel& level : path_) {
    level.Holder = nullptr;
    level.Site.reset();
    level.PageNo = 0;
    level.Page = nullptr;
  }
  innerPins_.clear();
  innerPinCount_ = 0;
  headerSite_.reset();
  header_ = nullptr;
}

// ---- file

int16_t TNvxBTree::CreateFile(std::u16string_view FileName, int32_t PageSize, int32_t KeyLength) {
  if (open_) CloseFile();
  error_ = 0;
  TNvxBTreeFormat format;
  if (!format.Define(level_, PageSize, KeyLength) || !OrderFits(format)) {
    error_ = kNvxBTreeBadDefinition;
    return -static_cast<int16_t>(error_);
  }
  try {
    storage_->FileName = std::u16string(FileName);
    storage_->SetPageSize(PageSize);
    // A file that exists is started over in place, never cut: its header page
    // (and the owner's description in it) stays whole on the disk until the
    // first flush writes the new one over it, after the tree's pages.
    ThvFileSystem* files = storage_->FileSystem();
    if (files != nullptr && files->FileExists(NvxWideToAnsi(FileName)))
      storage_->Open(false, false);
    else
      storage_->CreateStorage();
    WriteInOrder(format);
    headerSite_ = storage_->CreateSite();
    headerSite_->NewPage(0);
    header_ = headerSite_->PageData();
    format.InitPage(header_);
    format.WriteHeader(header_);
    headerSite_->MarkModified();
  } catch (const platform::Exception&) {
    Abandon();
    error_ = kNvxBTreeWriteFailed;
    return -static_cast<int16_t>(error_);
  }
  Opened(format);
  return 0;
}

int16_t TNvxBTree::OpenFile(std::u16string_view FileName, bool ReadOnly, bool Exclusive) {
  if (open_) CloseFile();
  error_ = 0;
  try {
    storage_->FileName = std::u16string(FileName);
    storage_->Open(ReadOnly, Exclusive);
    headerSite_ = storage_->CreateSite();
    headerSite_->LoadPage(0);
    int32_t pageSize = 0, keyLength = 0;
    TNvxBTreeFormat format;
    if (TNvxBTreeFormat::ReadDefinition(headerSite_->PageData(), storage_->PageSize(), level_, pageSize,
                                        keyLength) &&
        format.Define(level_, pageSize, keyLength) && OrderFits(format)) {
      if (storage_->PageSize() != pageSize) {
        headerSite_->Release();
        storage_->SetPageSize(pageSize);
      }
      headerSite_->LoadPage(0);
      header_ = headerSite_->PageData();
      const int32_t height = format.Height(header_);
      const int32_t pages = format.PageCount(header_);
      const int32_t freeHead = format.FreeHead(header_);
      if (format.MatchesHeader(header_) && format.IsPlausibleShape(height, pages) && freeHead >= 0 &&
          freeHead <= pages && freeHead != 1 && storage_->PageCount() > pages) {
        if (!storage_->IsReadOnly()) WriteInOrder(format);
        Opened(format);
        return 0;
      }
    }
  } catch (const platform::Exception&) {
  }
  Abandon();
  error_ = kNvxBTreeReadFailed;
  return -static_cast<int16_t>(error_);
}

void TNvxBTree::WriteInOrder(const TNvxBTreeFormat& Format) {
  // Tree pages change in place: while a flush writes them, the file's height
  // is -1, which no tree has. A crash in the middle leaves it, and the tree
  // then refuses to open (its owner rebuilds it) instead of being read with
  // pages of two states.
  storage_->SetHeaderBytes(Format.PageSize());
  storage_->SetFlushMark(Format.HeightOffset(), {0xFF, 0xFF});
}

void TNvxBTree::Abandon() noexcept {
  // Nothing of this tree is modified; other clients' changes stay theirs.
  ReleaseSites();
  storage_->CloseQuietly();
}

void TNvxBTree::Opened(const TNvxBTreeFormat& Format) {
  format_ = Format;
  finger_ = {};
  const size_t entrySize = static_cast<size_t>(format_.EntrySize());
  entries_.assign(5 * entrySize, 0);
  entryA_ = entries_.data();
  entryB_ = entryA_ + entrySize;
  scratch_ = entryB_ + entrySize;
  stepOrigin_ = scratch_ + entrySize;
  placeKey_ = stepOrigin_ + entrySize;
  place_.Noted = false;
  if (byteOrder_) compare_.ByteOrderLength = static_cast<size_t>(format_.KeyLength());
  compare_.PairMajor = pairMajor_;
  compare_.PairMinor = pairMinor_;
  open_ = true;
}

int16_t TNvxBTree::CloseFile(bool WriteChanges) {
  int16_t result = 0;
  if (open_ && WriteChanges && !storage_->IsReadOnly()) result = Flush();
  ReleaseSites();
  if (!storage_->CloseQuietly() && result == 0) result = -static_cast<int16_t>(kNvxBTreeWriteFailed);
  open_ = false;
  error_ = 0;
  return result;
}

void TNvxBTree::SetCompare(void* Extra, TNvxBTreeCompare Compare, void* Data) {
  compare_.Proc = Compare;
  compare_.Data = Data;
  compare_.Extra = Extra;
  compare_.State = &state_;
  compare_.ByteOrderLength = 0;
  compare_.PairMajor = pairMajor_ = -1;
  compare_.IntegerKey = {};
  byteOrder_ = false;
}

void TNvxBTree::SetByteOrder() {
  byteOrder_ = true;
  compare_.State = &state_;
  compare_.PairMajor = pairMajor_ = -1;
  compare_.IntegerKey = {};
  if (open_) compare_.ByteOrderLength = static_cast<size_t>(format_.KeyLength());
}

bool TNvxBTree::SetIntegerPairOrder(int32_t Major, int32_t Minor) {
  if (Major < 0 || Minor < 0) return false;
  const int32_t oldMajor = std::exchange(pairMajor_, Major), oldMinor = std::exchange(pairMinor_, Minor);
  if (open_ && !OrderFits(format_)) {
    pairMajor_ = oldMajor;
    pairMinor_ = oldMinor;
    return false;
  }
  byteOrder_ = false;
  compare_.State = &state_;
  compare_.ByteOrderLength = 0;
  compare_.PairMajor = pairMajor_;
  compare_.PairMinor = pairMinor_;
  compare_.IntegerKey = {};
  return true;
}

bool TNvxBTree::OrderFits(const TNvxBTreeFormat& Format) const {
  if (pairMajor_ < 0) return true;
  const int32_t last = Format.KeyLength() - 4;
  return pairMajor_ <= last && pairMinor_ <= last;
}

int16_t TNvxBTree::Flush(TNvxFlushSync Sync) {
  error_ = 0;
  if (!open_ || storage_->IsReadOnly()) return 0;
  try {
    LoadHeader();
    const int32_t pages = format_.PageCount(header_);
    // Pages past the tree are cut before the write, so they are not written.
    if (pages >= 0 && storage_->PageCount() != pages + 1) storage_->SetPageCount(pages + 1);
    storage_->Flush(Sync);
    return 0;
  } catch (const platform::Exception&) {
    error_ = kNvxBTreeWriteFailed;
    return -static_cast<int16_t>(error_);
  }
}

int16_t TNvxBTree::DiscardChanges() {
  place_.Noted = false;
  return Guarded<int16_t>(kNvxBTreeReadFailed, -kNvxBTreeReadFailed, [&] {
    RequireOpen();
    storage_->DiscardChanges();
    return int16_t{0};
  });
}

int16_t TNvxBTree::Refresh() {
  place_.Noted = false;
  return Guarded<int16_t>(kNvxBTreeWriteFailed, -kNvxBTreeWriteFailed, [&] {
    RequireOpen();
    storage_->Refresh();
    return int16_t{0};
  });
}

int16_t TNvxBTree::ReopenShared() {
  place_.Noted = false;
  return Guarded<int16_t>(kNvxBTreeReadFailed, -kNvxBTreeReadFailed, [&] {
    RequireOpen();
    storage_->Reopen();
    return int16_t{0};
  });
}

int64_t TNvxBTree::FileSize() const { return storage_->IsOpen() ? storage_->FileSize() : 0; }

int64_t TNvxBTree::MaxKeyCount() const {
  if (format_.Wide()) return std::numeric_limits<int32_t>::max();
  return int64_t{format_.MaxEntries()} * 65535;
}

int32_t TNvxBTree::ChoosePageSize(int16_t Level, int32_t KeyLength, int32_t /*ExpectedCount*/) {
  const int32_t entrySize = KeyLength + (Level >= 4 ? 4 : 2);
  const int32_t maxSize = TNvxBTreeFormat::MaxPageSize(Level);
  int32_t size = 4096;
  while (size < entrySize + 8) size *= 2;
  while (size / entrySize < 39 && size <= maxSize / 2) size *= 2;
  return size;
}

int32_t TNvxBTree::GetHeight() {
  return Guarded<int32_t>(kNvxBTreeReadFailed, -1, [&] {
    RequireOpen();
    ReadHeaderState();
    return hs_.Height;
  });
}

int32_t TNvxBTree::GetRootCount() {
  return Guarded<int32_t>(kNvxBTreeReadFailed, -1, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return 0;
    finger_ = {};
    return format_.Count(LoadAt(1, 1, 1));
  });
}

int32_t TNvxBTree::GetPageCount() {
  return Guarded<int32_t>(kNvxBTreeReadFailed, -1, [&] {
    RequireOpen();
    ReadHeaderState();
    return hs_.PageCount;
  });
}

int16_t TNvxBTree::ReadHeaderData(int32_t Offset, void* Buffer, int32_t Count) {
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    CheckOwnerRange(Offset, Count);
    LoadHeader();
    std::memcpy(Buffer, header_ + format_.OwnerAreaStart() + Offset, static_cast<size_t>(Count));
    return kNvxBTreeOk;
  });
}

int16_t TNvxBTree::WriteHeaderData(int32_t Offset, const void* Buffer, int32_t Count) {
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireWritable();
    CheckOwnerRange(Offset, Count);
    LoadHeader();
    std::memcpy(header_ + format_.OwnerAreaStart() + Offset, Buffer, static_cast<size_t>(Count));
    headerSite_->MarkModified();
    return kNvxBTreeOk;
  });
}

void TNvxBTree::CheckOwnerRange(int32_t Offset, int32_t Count) const {
  if (Offset < 0 || Count < 0 || Count > format_.OwnerAreaSize() - Offset) throw Fault{kNvxBTreeBadDefinition};
}

// ---- header and pages

[[gnu::always_inline]] inline void TNvxBTree::ReadHeaderState() {
  if (keysRefused_ != 0) [[unlikely]]
    throw Fault{keysRefused_};
  LoadHeader();
  const int32_t height = format_.Height(header_);
  const int32_t pages = format_.PageCount(header_);
  if (!format_.IsPlausibleShape(height, pages)) throw Fault{kNvxBTreeDamaged};
  hs_.Height = height;
  hs_.PageCount = pages;
  path_[kScratch].PageNo = 0;
  path_[kSpare].PageNo = 0;
}

int32_t TNvxBTree::PinLimit() const {
  // A sixteenth of the cache, so that the pins of many trees leave the rest
  // of it evictable, and at least the upper levels of a small tree; at most
  // 16 MB a tree, which holds the inner pages of ten million 40-byte keys.
  constexpr int64_t kFewest = 8, kMostBytes = int64_t{16} << 20;
  const int64_t pageSize = std::max(format_.PageSize(), 1);
  const int64_t share = storage_->Manager()->CacheLimit() / 16 / pageSize;
  return static_cast<int32_t>(std::clamp(share, kFewest, std::max(kMostBytes / pageSize, kFewest)));
}

void TNvxBTree::CheckPinnedBytes() {
  const TNvxStorage* storage = storage_->Storage();
  if (storage != nullptr && storage->StaleCount() == pinsStaleCount_) [[likely]]
    return;
  // Each pin asks its site again, which reads a dropped page anew (or, with
  // the storage closed, reports it).
  for (InnerPin& pin : innerPins_) pin.Page = nullptr;
  if (storage != nullptr) pinsStaleCount_ = storage->StaleCount();
}

uint8_t* TNvxBTree::PinnedInnerPage(int32_t PageNo) {
  const auto at = static_cast<size_t>(PageNo);
  CheckPinnedBytes();
  if (at < innerPins_.size() && innerPins_[at].Site != nullptr) [[likely]] {
    InnerPin& pin = innerPins_[at];
    if (pin.Page == nullptr) [[unlikely]] {
      pin.Site->LoadPage(PageNo); // dropped meanwhile (a refresh): read again
      pin.Page = pin.Site->PageData();
    }
    return pin.Page;
  }
  if (innerPinCount_ >= PinLimit()) return nullptr;
  auto site = storage_->CreateSite();
  site->LoadPage(PageNo);
  if (at >= innerPins_.size()) innerPins_.resize(std::max(at + 1, innerPins_.size() * 2));
  InnerPin& pin = innerPins_[at];
  pin.Page = site->PageData();
  pin.Site = std::move(site);
  ++innerPinCount_;
  return pin.Page;
}

uint8_t* TNvxBTree::LoadAt(int32_t Slot, int32_t PageNo, int32_t TreeDepth) {
  PathLevel& level = path_[Slot];
  uint8_t* page = TreeDepth < hs_.Height ? PinnedInnerPage(PageNo) : nullptr;
  if (page != nullptr) {
    level.Holder = innerPins_[static_cast<size_t>(PageNo)].Site.get();
    // An inner page of a large tree need not be in the processor's cache either.
    if (compare_.IsInline()) format_.PrefetchSearch(page);
  } else {
    // A page the tree does not pin (every leaf) is seldom in the processor's
    // cache: the cache fetches its count (and, under an inline order, the
    // keys of its first bisection steps) as soon as it has found the page's
    // bytes, while it pins the page.
    TNvxStoragePageSite& site = SiteAt(Slot);
    const std::span<const int32_t> ahead = format_.SearchAhead();
    site.LoadPage(PageNo, compare_.IsInline() ? ahead : ahead.first(1));
    page = site.PageData();
    // Again for a page read from the file, or held already.
    if (compare_.IsInline()) format_.PrefetchSearch(page);
    level.Holder = &site;
  }
  level.PageNo = PageNo;
  level.Page = page;
  const int32_t count = format_.Count(page);
  if (count < 0 || count > format_.MaxEntries()) throw Fault{kNvxBTreeDamaged};
  // A leaf has no children; an inner page's leftmost child is a tree page.
  const int32_t leftmost = format_.Child(page, 0);
  if (TreeDepth == hs_.Height ? leftmost != 0 : leftmost < 2 || leftmost > hs_.PageCount)
    throw Fault{kNvxBTreeDamaged};
  return page;
}

void TNvxBTree::CheckChild(int32_t Depth, int32_t PageNo) const {
  if (PageNo < 2 || PageNo > hs_.PageCount) throw Fault{kNvxBTreeDamaged};
  // A page met again on the way down is a loop.
  for (int32_t d = 1; d <= Depth; ++d)
    if (path_[d].PageNo == PageNo) throw Fault{kNvxBTreeDamaged};
}

// ---- invariants of the test build

bool TNvxBTree::PageInOrder(const uint8_t* Page) const {
  const int32_t count = format_.Count(Page);
  for (int32_t i = 1; i < count; ++i)
    if (!compare_.Less(format_.Key(Page, i), format_.Key(Page, i + 1))) return false;
  return true;
}

bool TNvxBTree::ChildWithinParent(const uint8_t* Child, const uint8_t* Parent, int32_t I) const {
  const int32_t count = format_.Count(Child);
  if (count == 0) return true;
  if (I >= 1 && !compare_.Less(format_.Key(Parent, I), format_.Key(Child, 1))) return false;
  return I >= format_.Count(Parent) || compare_.Less(format_.Key(Child, count), format_.Key(Parent, I + 1));
}

void TNvxBTree::NotePathSoundness() {
#ifdef NVX_CHECK_INVARIANTS
  // The comparisons must not touch the owner's state byte.
  const uint8_t state = state_;
  soundChange_ = true;
  for (int32_t d = 1; d <= hs_.Height && soundChange_; ++d) {
    const uint8_t* page = path_[d].Page;
    soundChange_ = PageInOrder(page) && (d == 1 || ChildWithinParent(page, path_[d - 1].Page, path_[d - 1].Pos));
  }
  state_ = state;
#endif
}

void TNvxBTree::NoteSiblingSoundness(int32_t Depth, int32_t SiblingIndex, int32_t Slot) {
#ifdef NVX_CHECK_INVARIANTS
  const uint8_t state = state_;
  const uint8_t* sibling = path_[Slot].Page;
  soundChange_ =
      soundChange_ && PageInOrder(sibling) && ChildWithinParent(sibling, path_[Depth - 1].Page, SiblingIndex);
  state_ = state;
#else
  (void)Depth;
  (void)SiblingIndex;
  (void)Slot;
#endif
}

void TNvxBTree::CheckWrittenPage(int32_t Slot) {
#ifdef NVX_CHECK_INVARIANTS
  const uint8_t* page = path_[Slot].Page;
  const int32_t count = format_.Count(page);
  NVX_INVARIANT(count >= 0 && count <= format_.MaxEntries());
  if (soundChange_) {
    const uint8_t state = state_;
    NVX_INVARIANT(PageInOrder(page));
    state_ = state;
  }
#else
  (void)Slot;
#endif
}

int32_t TNvxBTree::SearchFrom(int32_t Depth, int32_t PageNo, const uint8_t* Key) {
  foundExact_ = false;
  int32_t pageNo = PageNo;
  for (int32_t depth = Depth;; ++depth) {
    const uint8_t* page = LoadAt(depth, pageNo, depth);
    bool found, exact;
    const int32_t pos = format_.Search(page, Key, compare_, found, exact);
    path_[depth].Pos = pos;
    if (found) {
      foundExact_ = exact;
      return depth;
    }
    if (depth == hs_.Height) return 0;
    pageNo = format_.Child(page, pos);
    CheckChild(depth, pageNo);
  }
}

int32_t TNvxBTree::DescendLeftmost(int32_t Depth, int32_t PageNo) {
  for (int32_t depth = Depth;; ++depth) {
    const uint8_t* page = LoadAt(depth, PageNo, depth);
    path_[depth].Pos = 0;
    if (depth == hs_.Height) break;
    PageNo = format_.Child(page, 0);
    CheckChild(depth, PageNo);
  }
  return 1;
}

int32_t TNvxBTree::DescendRightmost(int32_t Depth, int32_t PageNo) {
  for (int32_t depth = Depth;; ++depth) {
    const uint8_t* page = LoadAt(depth, PageNo, depth);
    const int32_t count = format_.Count(page);
    path_[depth].Pos = count;
    if (depth == hs_.Height) return count;
    PageNo = format_.Child(page, count);
    CheckChild(depth, PageNo);
  }
}

void TNvxBTree::TakeKey(uint8_t* Dest, int32_t Depth, int32_t I) {
  std::memcpy(Dest, format_.Key(path_[Depth].Page, I), static_cast<size_t>(format_.KeyLength()));
  finger_ = Finger{path_[Depth].PageNo, I, Depth, hs_.Height};
}

const uint8_t* TNvxBTree::Peek(int32_t Slot, int32_t PageNo, bool Leaf) {
  if (PageNo < 1 || PageNo > hs_.PageCount) return nullptr;
  uint8_t* page = Leaf ? nullptr : PinnedInnerPage(PageNo);
  TNvxStoragePageSite* holder = page != nullptr ? innerPins_[static_cast<size_t>(PageNo)].Site.get() : &SiteAt(Slot);
  if (page == nullptr) {
    holder->LoadPage(PageNo);
    page = holder->PageData();
  }
  const int32_t count = format_.Count(page);
  const int32_t leftmost = format_.Child(page, 0);
  if (count < 0 || count > format_.MaxEntries() ||
      (Leaf ? leftmost != 0 : leftmost < 2 || leftmost > hs_.PageCount))
    return nullptr;
  path_[Slot].Holder = holder;
  path_[Slot].PageNo = PageNo;
  path_[Slot].Page = page;
  return page;
}

[[gnu::always_inline]] inline const uint8_t* TNvxBTree::NeighbourInLeaf(const uint8_t* Key, bool Forward,
                                                                         int32_t& Pos) const {
  const Finger& at = finger_;
  if (at.Depth != hs_.Height || at.Height != at.Depth) return nullptr;
  const TNvxStoragePageSite* site = path_[at.Depth].Holder;
  const uint8_t* page = site != nullptr ? site->HeldPage(at.PageNo) : nullptr;
  if (page == nullptr) return nullptr;
  const int32_t count = format_.Count(page);
  const int32_t pos = Forward ? at.Pos + 1 : at.Pos - 1;
  if (count > format_.MaxEntries() || format_.Child(page, 0) != 0 || at.Pos < 1 || at.Pos > count || pos < 1 ||
      pos > count || !SameBytes(format_.Key(page, at.Pos), Key, static_cast<size_t>(format_.KeyLength())))
    return nullptr;
  Pos = pos;
  return format_.Key(page, pos);
}

const uint8_t* TNvxBTree::StepByFinger(const uint8_t* Key, bool Forward, Finger& To) {
  // The finger must still hold Key (the same bytes) in a page of its kind. In
  // a sound tree the key beside a leaf's key is its neighbour in the leaf; past
  // the leaf's end it is the separator of the nearest page above whose child
  // was taken on that side; beside an inner key it is at the near end of the
  // subtree between them. Pages leave the tree only zeroed (freed) or past the
  // page count (cleared), and a page has one parent, so checking each page's
  // kind and the child links taken keeps this true across other clients'
  // changes; anything unexpected falls back to the search.
  const Finger at = finger_;
  const int32_t leaf = hs_.Height;
  if (at.Height != leaf || at.Depth < 1 || at.Depth > leaf) return nullptr;
  const uint8_t* page = Peek(at.Depth, at.PageNo, at.Depth == leaf);
  if (page == nullptr) return nullptr;
  const int32_t count = format_.Count(page);
  if (at.Pos < 1 || at.Pos > count ||
      std::memcmp(format_.Key(page, at.Pos), Key, static_cast<size_t>(format_.KeyLength())) != 0)
    return nullptr;
  if (at.Depth == leaf) {
    const int32_t pos = Forward ? at.Pos + 1 : at.Pos - 1;
    if (pos >= 1 && pos <= count) {
      To = Finger{at.PageNo, pos, leaf, leaf};
      return format_.Key(page, pos);
    }
    for (int32_t d = leaf - 1, child = at.PageNo; d >= 1; child = path_[d--].PageNo) {
      const uint8_t* up = Peek(d, path_[d].PageNo, false);
      if (up == nullptr) return nullptr;
      const int32_t taken = path_[d].Pos, upCount = format_.Count(up);
      if (taken < 0 || taken > upCount || format_.Child(up, taken) != child) return nullptr;
      const int32_t upPos = Forward ? taken + 1 : taken;
      if (upPos >= 1 && upPos <= upCount) {
        To = Finger{path_[d].PageNo, upPos, d, leaf};
        return format_.Key(up, upPos);
      }
    }
    return nullptr; // Key is at the end: the search tells
  }
  int32_t taken = Forward ? at.Pos : at.Pos - 1;
  path_[at.Depth].Pos = taken;
  int32_t child = format_.Child(page, taken);
  for (int32_t d = at.Depth + 1; d <= leaf; ++d) {
    const uint8_t* down = Peek(d, child, d == leaf);
    if (down == nullptr) return nullptr;
    const int32_t n = format_.Count(down);
    if (n == 0) return nullptr;
    taken = Forward ? 0 : n;
    path_[d].Pos = taken;
    if (d == leaf) {
      const int32_t pos = Forward ? 1 : n;
      To = Finger{child, pos, leaf, leaf};
      return format_.Key(down, pos);
    }
    child = format_.Child(down, taken);
  }
  return nullptr;
}

// ---- free pages

void TNvxBTree::CheckFreePage(const uint8_t* Page, int32_t PageNo, int32_t& Next) const {
  const int32_t link = format_.Child(Page, 0);
  Next = -link;
  if (format_.Count(Page) != 0 || link > 0 || Next > hs_.PageCount || Next == 1 || Next == PageNo)
    throw Fault{kNvxBTreeDamaged};
}

void TNvxBTree::CheckNotInUse(int32_t PageNo) const {
  if (PageNo < 2 || PageNo > hs_.PageCount) throw Fault{kNvxBTreeDamaged};
  if (path_[kScratch].PageNo == PageNo || path_[kSpare].PageNo == PageNo) throw Fault{kNvxBTreeDamaged};
  CheckChild(hs_.Height, PageNo);
}

bool TNvxBTree::HavePages(int32_t Needed) {
  int32_t have = format_.MaxPageCount() - hs_.PageCount;
  if (have >= Needed) return true;
  if (!format_.HasFreeList()) return false;
  // Near the page limit: count the free list as far as needed.
  int32_t pageNo = format_.FreeHead(header_);
  for (int32_t walked = 0; pageNo != 0 && have < Needed; ++walked, ++have) {
    if (walked > hs_.PageCount) throw Fault{kNvxBTreeDamaged};
    CheckNotInUse(pageNo);
    TNvxStoragePageSite& site = SiteAt(kSpare);
    site.LoadPage(pageNo);
    path_[kSpare].PageNo = 0;
    CheckFreePage(site.PageData(), pageNo, pageNo);
  }
  return have >= Needed;
}

uint8_t* TNvxBTree::TakePage(int32_t Slot, int32_t& PageNo) {
  TNvxStoragePageSite& site = SiteAt(Slot);
  const int32_t head = format_.FreeHead(header_);
  if (format_.HasFreeList() && head != 0) {
    CheckNotInUse(head);
    site.LoadPage(head);
    int32_t next;
    CheckFreePage(site.PageData(), head, next);
    format_.SetFreeHead(header_, next);
    PageNo = head;
  } else {
    if (hs_.PageCount >= format_.MaxPageCount()) throw Fault{kNvxBTreeFull};
    PageNo = hs_.PageCount + 1;
    site.NewPage(PageNo);
    hs_.PageCount = PageNo;
    format_.SetPageCount(header_, PageNo);
  }
  headerSite_->MarkModified();
  uint8_t* page = site.PageData();
  format_.InitPage(page);
  site.MarkModified();
  path_[Slot].Holder = &site;
  path_[Slot].PageNo = PageNo;
  path_[Slot].Page = page;
  return page;
}

void TNvxBTree::FreePage(int32_t Slot) {
  PathLevel& level = path_[Slot];
  if (format_.HasFreeList()) {
    format_.MakeFree(level.Page, format_.FreeHead(header_));
    format_.SetFreeHead(header_, level.PageNo);
    headerSite_->MarkModified();
  } else {
    format_.MakeFree(level.Page, 0);
  }
  level.Holder->MarkModified();
}

// ---- insertion

int16_t TNvxBTree::Insert(const uint8_t* Key) {
  finger_ = {};
  const bool placed = std::exchange(place_.Noted, false);
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireWritable();
    ReadHeaderState();
    format_.SetChildOf(entryA_, 0);
    std::memcpy(entryA_ + format_.ChildSize(), Key, static_cast<size_t>(format_.KeyLength()));
    if (hs_.Height == 0) {
      // The first key: page 1 becomes a leaf root.
      TNvxStoragePageSite& site = SiteAt(1);
      site.NewPage(1);
      uint8_t* root = site.PageData();
      format_.InitPage(root);
      format_.InsertEntry(root, 0, entryA_);
      site.MarkModified();
      path_[1].Holder = &site;
      path_[1].PageNo = 1;
      path_[1].Page = root;
      format_.SetHeight(header_, 1);
      format_.SetPageCount(header_, 1);
      format_.SetFreeHead(header_, 0);
      headerSite_->MarkModified();
      return kNvxBTreeOk;
    }
    // A key past the kept place (keys in order, a batch's among the stored
    // ones) is looked for from the deepest page of that path that leads to it.
    if (placed && RestorePlace(Key)) ++insertsWithoutSearch_;
    else if (SearchNear(Key, placed) != 0) return kNvxBTreeNoKey;
    NotePathSoundness();
    // Every page an insertion splits is full already: make sure the new pages
    // can be had before anything changes.
    int32_t needed = 0;
    for (int32_t d = hs_.Height; d >= 1 && format_.Count(path_[d].Page) == format_.MaxEntries(); --d) ++needed;
    if (needed == hs_.Height) {
      if (hs_.Height == TNvxBTreeFormat::kMaxHeight) throw Fault{kNvxBTreeFull};
      ++needed;
    }
    if (needed > 0 && !HavePages(needed)) throw Fault{kNvxBTreeFull};
    InsertAt(hs_.Height, path_[hs_.Height].Pos, entryA_);
    // A leaf that had room took the key in place, so the path still leads to
    // it: the next key above it may go there too.
    if (needed == 0) {
      ++path_[hs_.Height].Pos;
      NotePlace(Key, PlaceFor::After);
    }
    return kNvxBTreeOk;
  });
}

void TNvxBTree::InsertAt(int32_t Depth, int32_t After, uint8_t* Entry) {
  uint8_t* median = Entry == entryA_ ? entryB_ : entryA_;
  bool splitBelow = false; // the page below split, its right half in kScratch, and can spread
  for (int32_t depth = Depth;; --depth) {
    uint8_t* page = path_[depth].Page;
    if (format_.Count(page) < format_.MaxEntries()) {
      format_.InsertEntry(page, After, Entry);
      Modified(depth);
      if (splitBelow) SpreadSplit(depth + 1);
      return;
    }
    if (depth > 1 && ShiftToSibling(depth, After)) {
      format_.InsertEntry(page, After, Entry);
      Modified(depth);
      return;
    }
    int32_t rightNo;
    uint8_t* right = TakePage(kScratch, rightNo);
    format_.Split(page, right, rightNo, After, Entry, median);
    NVX_INVARIANT(format_.Count(page) == format_.MinEntries() && format_.Count(right) == format_.MinEntries());
    Modified(depth);
    Modified(kScratch);
    // A page that overflows at an end (ascending or descending keys) is not
    // spread: its sibling there takes no more keys and stays full.
    splitBelow = After != 0 && After != format_.MaxEntries();
    if (depth == 1) {
      // The root keeps page 1: its left half moves to a page of its own.
      int32_t leftNo;
      uint8_t* left = TakePage(kSpare, leftNo);
      std::memcpy(left, page, static_cast<size_t>(format_.PageSize()));
      Modified(kSpare);
      format_.InitPage(page);
      format_.SetChild(page, 0, leftNo);
      format_.InsertEntry(page, 0, median);
      Modified(1);
      format_.SetHeight(header_, hs_.Height + 1);
      headerSite_->MarkModified();
      return;
    }
    After = path_[depth - 1].Pos;
    std::swap(Entry, median);
  }
}

bool TNvxBTree::ShiftToSibling(int32_t Depth, int32_t& After) {
  // Pages kept full this way, rather than split into halves, are what keeps
  // the file small: random insertions fill pages to about 87 % instead of
  // 70 %, ascending or descending ones to nearly 100 % instead of 50 %. The
  // sibling with more usable room (at most the entries on its side of the
  // new entry's place) takes half of its room, within that.
  uint8_t* page = path_[Depth].Page;
  uint8_t* parent = path_[Depth - 1].Page;
  const int32_t index = path_[Depth - 1].Pos;
  const int32_t max = format_.MaxEntries();
  int32_t best = 0, bestIndex = -1;
  for (const int32_t siblingIndex : {index - 1, index + 1}) {
    const int32_t movable = siblingIndex < index ? After : max - After;
    if (movable == 0 || siblingIndex < 0 || siblingIndex > format_.Count(parent)) continue;
    const int32_t siblingNo = format_.Child(parent, siblingIndex);
    CheckChild(Depth, siblingNo);
    const uint8_t* sibling = LoadAt(kScratch, siblingNo, Depth);
    const int32_t usable = std::min(movable, max - format_.Count(sibling));
    if (usable > best) {
      best = usable;
      bestIndex = siblingIndex;
    }
  }
  if (best == 0) return false;
  uint8_t* sibling = LoadAt(kScratch, format_.Child(parent, bestIndex), Depth);
  const int32_t n = std::min(best, (max - format_.Count(sibling) + 1) / 2);
  NoteSiblingSoundness(Depth, bestIndex);
  if (bestIndex < index) {
    format_.ShiftLeft(sibling, parent, index, page, n);
    After -= n;
  } else {
    format_.ShiftRight(page, parent, index + 1, sibling, n);
  }
  Modified(kScratch);
  Modified(Depth - 1);
  return true;
}

void TNvxBTree::SpreadSplit(int32_t Depth) {
  // The halves of the split page hold MinEntries each beside siblings that
  // were full (or had no room on the new entry's side): each sibling shares
  // with the half next to it, so that the pages around fill alike.
  const int32_t index = path_[Depth - 1].Pos; // the left half; the right half is index + 1
  for (const bool fromLeft : {true, false}) {
    uint8_t* parent = path_[Depth - 1].Page;
    const int32_t siblingIndex = fromLeft ? index - 1 : index + 2;
    if (siblingIndex < 0 || siblingIndex > format_.Count(parent)) continue;
    const int32_t siblingNo = format_.Child(parent, siblingIndex);
    CheckChild(Depth, siblingNo);
    if (siblingNo == path_[kScratch].PageNo) throw Fault{kNvxBTreeDamaged};
    uint8_t* sibling = LoadAt(kSpare, siblingNo, Depth);
    const int32_t halfSlot = fromLeft ? Depth : kScratch;
    uint8_t* half = path_[halfSlot].Page;
    const int32_t n = (format_.Count(sibling) - format_.Count(half)) / 2;
    if (n <= 0) continue;
    NoteSiblingSoundness(Depth, siblingIndex, kSpare);
    if (fromLeft)
      format_.ShiftRight(sibling, parent, index, half, n);
    else
      format_.ShiftLeft(half, parent, siblingIndex, sibling, n);
    Modified(kSpare);
    Modified(halfSlot);
    Modified(Depth - 1);
  }
}

// ---- deletion

int16_t TNvxBTree::Delete(const uint8_t* Key) { return RemoveKey(Key, false); }
int16_t TNvxBTree::DeleteNear(const uint8_t* Key) { return RemoveKey(Key, true); }

int16_t TNvxBTree::RemoveKey(const uint8_t* Key, bool Near) {
  finger_ = {};
  const bool placed = std::exchange(place_.Noted, false) && Near;
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireWritable();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeNoKey;
    const int32_t depth = SearchNear(Key, placed);
    if (depth == 0) return kNvxBTreeNoKey;
    const int32_t leaf = hs_.Height;
    if (depth < leaf) {
      // Replace the inner key by the smallest key of its right subtree and
      // remove that one from its leaf.
      const int32_t pos = path_[depth].Pos;
      const int32_t child = format_.Child(path_[depth].Page, pos);
      CheckChild(depth, child);
      DescendLeftmost(depth + 1, child);
      if (format_.Count(path_[leaf].Page) == 0) throw Fault{kNvxBTreeDamaged};
      NotePathSoundness();
      std::memcpy(format_.Key(path_[depth].Page, pos), format_.Key(path_[leaf].Page, 1),
                  static_cast<size_t>(format_.KeyLength()));
      Modified(depth);
      path_[leaf].Pos = 1;
    } else {
      NotePathSoundness();
    }
    uint8_t* page = path_[leaf].Page;
    format_.RemoveEntry(page, path_[leaf].Pos);
    Modified(leaf);
    if (leaf > 1 && format_.Count(page) < format_.MinEntries()) {
      Rebalance(leaf);
      // The pages above the leaf mostly stand: the next key in order looks
      // for the deepest of them that still leads to it (SearchNear).
      if (Near) NotePlace(Key, PlaceFor::Path);
      return kNvxBTreeOk;
    }
    // No page but the leaf changed: the path still leads to the place the
    // key left, where a key that moves (the same parts under another record
    // number) goes back in without a search.
    --path_[leaf].Pos;
    NotePlace(Key, PlaceFor::Removed);
    return kNvxBTreeOk;
  });
}

int16_t TNvxBTree::Replace(const uint8_t* Key, const uint8_t* NewKey) { return ReplaceKey(Key, NewKey, false); }
int16_t TNvxBTree::ReplaceNear(const uint8_t* Key, const uint8_t* NewKey) { return ReplaceKey(Key, NewKey, true); }

int16_t TNvxBTree::ReplaceKey(const uint8_t* Key, const uint8_t* NewKey, bool Near) {
  finger_ = {};
  const bool placed = std::exchange(place_.Noted, false) && Near;
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireWritable();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeNoKey;
    // The search meets Key itself: only the comparisons with NewKey's
    // neighbours count for the state byte, as an insertion's would.
    const uint8_t state = state_;
    const int32_t depth = SearchNear(Key, placed);
    state_ = state;
    if (depth == 0) return kNvxBTreeNoKey;
    // The keys beside an inner entry lie in the leaves below it.
    if (depth < hs_.Height) return kNvxBTreeOtherPlace;
    if (!LiesOnPath(NewKey)) return kNvxBTreeOtherPlace;
    NotePathSoundness();
    const int32_t leaf = hs_.Height;
    std::memcpy(format_.Key(path_[leaf].Page, path_[leaf].Pos), NewKey, static_cast<size_t>(format_.KeyLength()));
    Modified(leaf);
    // Only the leaf's entry changed: the path stays for the next key in order.
    if (Near) NotePlace(Key, PlaceFor::Path);
    return kNvxBTreeOk;
  });
}

bool TNvxBTree::LiesOnPath(const uint8_t* Key) const {
  // The keys beside the leaf's entry: its neighbours in the leaf or, at an
  // end of the leaf, the nearest separator above on that side.
  const int32_t leaf = hs_.Height;
  const int32_t pos = path_[leaf].Pos;
  const uint8_t* page = path_[leaf].Page;
  const uint8_t* before = pos > 1 ? format_.Key(page, pos - 1) : nullptr;
  const uint8_t* after = pos < format_.Count(page) ? format_.Key(page, pos + 1) : nullptr;
  for (int32_t d = leaf - 1; d >= 1 && (before == nullptr || after == nullptr); --d) {
    const uint8_t* above = path_[d].Page;
    const int32_t child = path_[d].Pos;
    if (before == nullptr && child >= 1) before = format_.Key(above, child);
    if (after == nullptr && child < format_.Count(above)) after = format_.Key(above, child + 1);
  }
  return (before == nullptr || compare_.Less(before, Key)) && (after == nullptr || compare_.Less(Key, after));
}

void TNvxBTree::Rebalance(int32_t Depth) {
  const int32_t leaf = hs_.Height;
  for (int32_t depth = Depth; depth > 1; --depth) {
    uint8_t* page = path_[depth].Page;
    const int32_t count = format_.Count(page);
    if (count >= format_.MinEntries()) return;
    uint8_t* parent = path_[depth - 1].Page;
    const int32_t childIndex = path_[depth - 1].Pos;
    if (format_.Count(parent) == 0) throw Fault{kNvxBTreeDamaged}; // no sibling to lean on
    // The sibling left of the page, or right of it for the leftmost child.
    const bool fromLeft = childIndex > 0;
    const int32_t separator = fromLeft ? childIndex : 1;
    const int32_t siblingIndex = fromLeft ? childIndex - 1 : 1;
    const int32_t siblingNo = format_.Child(parent, siblingIndex);
    CheckChild(depth, siblingNo);
    uint8_t* sibling = LoadAt(kScratch, siblingNo, depth);
    NoteSiblingSoundness(depth, siblingIndex);
    if (count + format_.Count(sibling) < format_.MaxEntries()) {
      if (fromLeft) {
        format_.Merge(sibling, parent, separator, page);
        Modified(kScratch);
        FreePage(depth);
      } else {
        format_.Merge(page, parent, separator, sibling);
        Modified(depth);
        FreePage(kScratch);
      }
      format_.RemoveEntry(parent, separator);
      Modified(depth - 1);
      continue;
    }
    if (fromLeft)
      format_.RotateFromLeft(page, parent, separator, sibling);
    else
      format_.RotateFromRight(page, parent, separator, sibling);
    Modified(depth);
    Modified(kScratch);
    Modified(depth - 1);
    return;
  }
  // A root left without keys above a lower level takes its only child's place.
  uint8_t* root = path_[1].Page;
  if (leaf > 1 && format_.Count(root) == 0) {
    const int32_t childNo = format_.Child(root, 0);
    CheckChild(1, childNo);
    const uint8_t* child = LoadAt(kScratch, childNo, 2);
    std::memcpy(root, child, static_cast<size_t>(format_.PageSize()));
    Modified(1);
    FreePage(kScratch);
    format_.SetHeight(header_, leaf - 1);
    headerSite_->MarkModified();
  }
}

// ---- navigation

int16_t TNvxBTree::First(uint8_t* Key) {
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeNoKey;
    DescendLeftmost(1, 1);
    if (format_.Count(path_[hs_.Height].Page) == 0) return EmptyLeaf();
    TakeKey(Key, hs_.Height, 1);
    return kNvxBTreeOk;
  });
}

int16_t TNvxBTree::Last(uint8_t* Key) {
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeNoKey;
    const int32_t last = DescendRightmost(1, 1);
    if (last == 0) return EmptyLeaf();
    TakeKey(Key, hs_.Height, last);
    return kNvxBTreeOk;
  });
}

int16_t TNvxBTree::EmptyLeaf() const {
  // Only the root of a one-level tree may be empty.
  if (hs_.Height == 1) return kNvxBTreeNoKey;
  throw Fault{kNvxBTreeDamaged};
}

int16_t TNvxBTree::SeekKey(uint8_t* Key) { return Step(Key, StepMode::Seek); }
int16_t TNvxBTree::Next(uint8_t* Key) { return Step(Key, StepMode::Next); }
int16_t TNvxBTree::Prior(uint8_t* Key) { return Step(Key, StepMode::Prior); }
int16_t TNvxBTree::NextAfter(uint8_t* Key) { return Step(Key, StepMode::NextAfter); }
int16_t TNvxBTree::PriorBefore(uint8_t* Key) { return Step(Key, StepMode::PriorBefore); }

int16_t TNvxBTree::Step(uint8_t* Key, StepMode Mode) {
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeNoKey;
    const size_t keyLength = static_cast<size_t>(format_.KeyLength());
    if (Mode == StepMode::Next || Mode == StepMode::NextAfter) {
      // The step of a forward walk, kept short.
      int32_t pos;
      if (const uint8_t* next = NeighbourInLeaf(Key, true, pos)) {
        if (!MovedInLeaf(Key, next, true)) {
          finger_ = {};
          throw Fault{kNvxBTreeDamaged};
        }
        std::memcpy(Key, next, keyLength);
        finger_.Pos = pos;
        return kNvxBTreeOk;
      }
    }
    if (Mode != StepMode::Seek) {
      Finger to;
      const bool forward = Mode != StepMode::Prior && Mode != StepMode::PriorBefore;
      if (const uint8_t* next = StepByFinger(Key, forward, to)) {
        const bool inLeaf = to.Depth == to.Height && finger_.Depth == to.Height && to.PageNo == finger_.PageNo;
        if (inLeaf ? !MovedInLeaf(Key, next, forward) : !MovedOn(Key, next, Mode)) {
          finger_ = {};
          throw Fault{kNvxBTreeDamaged};
        }
        std::memcpy(Key, next, keyLength);
        finger_ = to;
        return kNvxBTreeOk;
      }
    }
    std::memcpy(stepOrigin_, Key, keyLength);
    const int16_t result = StepFrom(Key, Mode);
    // A step that does not move past its key in its direction met keys out of
    // order: the tree is damaged, and a walk would otherwise go round forever.
    // A seek that handed out the very bytes it was given has not gone back.
    const bool sameKey = Mode == StepMode::Seek && foundExact_;
    if (result == kNvxBTreeOk && !sameKey && !MovedOn(stepOrigin_, Key, Mode)) {
      std::memcpy(Key, stepOrigin_, keyLength);
      finger_ = {};
      throw Fault{kNvxBTreeDamaged};
    }
    return result;
  });
}

bool TNvxBTree::MovedInLeaf(const uint8_t* From, const uint8_t* To, bool Forward) const {
  // An inline order costs no more than the bytes: the step is held to it.
  if (compare_.IsInline()) return Forward ? compare_.Less(From, To) : compare_.Less(To, From);
  // The owner's comparison may cost as much as the rest of the step. The
  // step moved one entry on in its leaf, so it cannot come back to an entry,
  // and the walk's order is checked wherever it leaves a leaf; the same
  // bytes again would hand out one key twice.
  return !SameBytes(From, To, static_cast<size_t>(format_.KeyLength()));
}

bool TNvxBTree::MovedOn(const uint8_t* From, const uint8_t* To, StepMode Mode) const {
  switch (Mode) {
    case StepMode::Seek:
      return !compare_.Less(To, From);
    case StepMode::Next:
    case StepMode::NextAfter:
      return compare_.Less(From, To);
    case StepMode::Prior:
    case StepMode::PriorBefore:
      return compare_.Less(To, From);
  }
  return false;
}

int16_t TNvxBTree::StepFrom(uint8_t* Key, StepMode Mode) { return StepFromPath(Key, Mode, Search(Key)); }

int16_t TNvxBTree::StepFromPath(uint8_t* Key, StepMode Mode, int32_t Depth) {
  const bool forward = Mode != StepMode::Prior && Mode != StepMode::PriorBefore;
  const int32_t leaf = hs_.Height;
  const int32_t depth = Depth;
  if (depth == 0 && (Mode == StepMode::Next || Mode == StepMode::Prior)) return kNvxBTreeNoKey;
  if (depth != 0 && Mode == StepMode::Seek) {
    TakeKey(Key, depth, path_[depth].Pos);
    return kNvxBTreeOk;
  }
  if (depth != 0 && depth < leaf) {
    // Found in an inner page: the neighbour is at an end of a subtree.
    const int32_t pos = path_[depth].Pos;
    const int32_t childIndex = forward ? pos : pos - 1;
    const int32_t child = format_.Child(path_[depth].Page, childIndex);
    path_[depth].Pos = childIndex;
    CheckChild(depth, child);
    const int32_t at = forward ? DescendLeftmost(depth + 1, child) : DescendRightmost(depth + 1, child);
    if (format_.Count(path_[leaf].Page) == 0) throw Fault{kNvxBTreeDamaged};
    TakeKey(Key, leaf, at);
    return kNvxBTreeOk;
  }
  // In the leaf, Pos is the last entry not greater than Key (Key itself when found).
  const int32_t pos = path_[leaf].Pos;
  if (forward) {
    if (pos < format_.Count(path_[leaf].Page)) {
      TakeKey(Key, leaf, pos + 1);
      return kNvxBTreeOk;
    }
    for (int32_t d = leaf - 1; d >= 1; --d) {
      if (path_[d].Pos < format_.Count(path_[d].Page)) {
        TakeKey(Key, d, path_[d].Pos + 1);
        return kNvxBTreeOk;
      }
    }
    return kNvxBTreeNoKey;
  }
  const int32_t before = depth != 0 ? pos - 1 : pos;
  if (before >= 1) {
    TakeKey(Key, leaf, before);
    return kNvxBTreeOk;
  }
  for (int32_t d = leaf - 1; d >= 1; --d) {
    if (path_[d].Pos >= 1) {
      TakeKey(Key, d, path_[d].Pos);
      return kNvxBTreeOk;
    }
  }
  return kNvxBTreeNoKey;
}

// ---- the place of an insertion

int16_t TNvxBTree::FindInsertPlace(const uint8_t* Key, uint8_t* Before) {
  finger_ = {};
  place_.Noted = false;
  // The owner's state byte is left as it was: this is a look-up.
  const uint8_t state = state_;
  const int16_t result = Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeNoKey;
    const size_t keyLength = static_cast<size_t>(format_.KeyLength());
    std::memcpy(Before, Key, keyLength);
    const int32_t depth = Search(Key);
    if (depth == 0) NotePlace(Key, PlaceFor::Key);
    const int16_t stepped = StepFromPath(Before, StepMode::PriorBefore, depth);
    // As every step: a key handed out must lie before the one asked about.
    if (stepped == kNvxBTreeOk && !MovedOn(Key, Before, StepMode::PriorBefore)) {
      std::memcpy(Before, Key, keyLength);
      finger_ = {};
      place_.Noted = false;
      throw Fault{kNvxBTreeDamaged};
    }
    return stepped;
  });
  state_ = state;
  return result;
}

void TNvxBTree::NotePlace(const uint8_t* Key, PlaceFor For) {
  if (For == PlaceFor::Key) std::memcpy(placeKey_, Key, static_cast<size_t>(format_.KeyLength()));
  place_.For = For;
  place_.Height = hs_.Height;
  for (int32_t d = 1; d <= hs_.Height; ++d) {
    const PathLevel& level = path_[d];
    place_.Levels[static_cast<size_t>(d)] = PlacedLevel{level.Holder, level.PageNo, level.Page, level.Pos};
  }
  place_.Noted = true;
}

bool TNvxBTree::RestorePlace(const uint8_t* Key) {
  if (place_.Height != hs_.Height || place_.For == PlaceFor::Path) return false;
  if (place_.For == PlaceFor::Key && !SameBytes(Key, placeKey_, static_cast<size_t>(format_.KeyLength())))
    return false;
  // Each page must still be held where the search found it, lead to the next
  // one, and show Key between the keys beside its place: then a search would
  // come down the same way (the comparisons touch the state byte as a
  // search's). After an insertion the leaf's key before the place is the key
  // inserted: Key must lie above it.
  if (!PlaceStillHeld(Key) || place_.Levels[1].PageNo != 1) return false;
  TakePlaceAsPath();
  return true;
}

bool TNvxBTree::PlaceStillHeld(const uint8_t* Key) {
  for (int32_t d = 1; d <= hs_.Height; ++d) {
    if (!PlacedLevelHeld(d)) return false;
    if (Key != nullptr && !PlacedLevelEncloses(d, Key)) return false;
  }
  return true;
}

bool TNvxBTree::PlacedLevelHeld(int32_t Depth) const {
  const PlacedLevel& level = place_.Levels[static_cast<size_t>(Depth)];
  if (level.Holder == nullptr || level.Holder->HeldPage(level.PageNo) != level.Page) return false;
  const int32_t count = format_.Count(level.Page);
  if (level.Pos < 0 || level.Pos > count || count > format_.MaxEntries()) return false;
  if (Depth == 1) return level.PageNo == 1;
  const PlacedLevel& above = place_.Levels[static_cast<size_t>(Depth - 1)];
  return format_.Child(above.Page, above.Pos) == level.PageNo;
}

bool TNvxBTree::PlacedLevelEncloses(int32_t Depth, const uint8_t* Key) {
  const PlacedLevel& level = place_.Levels[static_cast<size_t>(Depth)];
  if (level.Pos >= 1 && !compare_.Less(format_.Key(level.Page, level.Pos), Key)) return false;
  return level.Pos >= format_.Count(level.Page) || compare_.Less(Key, format_.Key(level.Page, level.Pos + 1));
}

void TNvxBTree::TakePlaceAsPath() {
  for (int32_t d = 1; d <= hs_.Height; ++d) {
    const PlacedLevel& level = place_.Levels[static_cast<size_t>(d)];
    PathLevel& path = path_[d]; // its own site stays
    path.Holder = level.Holder;
    path.PageNo = level.PageNo;
    path.Page = level.Page;
    path.Pos = level.Pos;
  }
}

int32_t TNvxBTree::SearchNear(const uint8_t* Key, bool Placed) {
  if (!Placed || place_.Height != hs_.Height || hs_.Height == 0) return Search(Key);
  // The noted pages still held and linked, from the root down.
  const int32_t leaf = hs_.Height;
  int32_t held = 0;
  while (held < leaf && PlacedLevelHeld(held + 1)) ++held;
  if (held == leaf) {
    // Between two keys of one leaf lies no key of another page: a key found
    // there, or placed between two of its keys, is in that leaf or nowhere.
    TakePlaceAsPath();
    const uint8_t* page = path_[leaf].Page;
    bool found, exact;
    const int32_t pos = format_.Search(page, Key, compare_, found, exact);
    if (found || (pos >= 1 && pos < format_.Count(page))) {
      path_[leaf].Pos = pos;
      foundExact_ = found && exact;
      ++lookupsNearPlace_;
      return found ? leaf : 0;
    }
  }
  // A search from the root comes down the levels whose keys beside the child
  // taken enclose Key; it goes on from the child of the last of them.
  int32_t enclosing = 0;
  while (enclosing < held && enclosing + 1 < leaf && PlacedLevelEncloses(enclosing + 1, Key)) ++enclosing;
  if (enclosing == 0) return Search(Key);
  TakePlaceAsPath();
  const PlacedLevel& last = place_.Levels[static_cast<size_t>(enclosing)];
  const int32_t child = format_.Child(last.Page, last.Pos);
  CheckChild(enclosing, child);
  ++lookupsBelowRoot_;
  return SearchFrom(enclosing + 1, child, Key);
}

// ---- ranks and counts

int32_t TNvxBTree::KeyRank(const uint8_t* Key) {
  return Guarded<int32_t>(kNvxBTreeReadFailed, 0, [&]() -> int32_t {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return 1;
    if (hs_.PageCount > kExactRankPages) {
      // Large trees: estimated from the key's place in the root page.
      const uint8_t* root = LoadAt(1, 1, 1);
      const int32_t rootCount = format_.Count(root);
      if (rootCount == 0) return 1;
      bool found;
      const int32_t pos = format_.Search(root, Key, compare_, found);
      const double estimate = std::nearbyint(double(hs_.PageCount) * 1.5 * format_.MinEntries() * pos / rootCount);
      return estimate >= std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                              : static_cast<int32_t>(estimate) + 1;
    }
    // Exact: one plus the keys smaller than Key, counting whole subtrees left
    // of the search path.
    int64_t smaller = 0;
    int64_t budget = hs_.PageCount;
    int32_t pageNo = 1;
    for (int32_t depth = 1;; ++depth) {
      if (--budget < 0) throw Fault{kNvxBTreeDamaged};
      const uint8_t* page = LoadAt(depth, pageNo, depth);
      bool found;
      const int32_t pos = format_.Search(page, Key, compare_, found);
      smaller += found ? pos - 1 : pos;
      if (depth < hs_.Height) {
        for (int32_t i = 0; i < pos; ++i) {
          const int32_t child = format_.Child(page, i);
          CheckChild(depth, child);
          smaller += CountSubtree(depth + 1, child, budget);
        }
      }
      if (found || depth == hs_.Height) break;
      pageNo = format_.Child(page, pos);
      CheckChild(depth, pageNo);
    }
    return static_cast<int32_t>(smaller + 1);
  });
}

int64_t TNvxBTree::CountSubtree(int32_t Depth, int32_t PageNo, int64_t& Budget) {
  if (--Budget < 0) throw Fault{kNvxBTreeDamaged};
  const uint8_t* page = LoadAt(Depth, PageNo, Depth);
  const int32_t count = format_.Count(page);
  int64_t total = count;
  if (Depth < hs_.Height) {
    for (int32_t i = 0; i <= count; ++i) {
      const int32_t child = format_.Child(page, i);
      CheckChild(Depth, child);
      total += CountSubtree(Depth + 1, child, Budget);
    }
  }
  return total;
}

int16_t TNvxBTree::CountKeys(int32_t& Count, int32_t& Repeats) {
  Count = 0;
  Repeats = 0;
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeOk;
    WalkState walk;
    walk.Budget = hs_.PageCount;
    Walk(1, 1, walk);
    Count = static_cast<int32_t>(walk.Count);
    Repeats = static_cast<int32_t>(walk.Repeats);
    return kNvxBTreeOk;
  });
}

void TNvxBTree::Walk(int32_t Depth, int32_t PageNo, WalkState& State) {
  if (--State.Budget < 0) throw Fault{kNvxBTreeDamaged};
  const uint8_t* page = LoadAt(Depth, PageNo, Depth);
  const int32_t count = format_.Count(page);
  const bool leaf = Depth == hs_.Height;
  for (int32_t i = 0; i <= count; ++i) {
    if (!leaf) {
      const int32_t child = format_.Child(page, i);
      CheckChild(Depth, child);
      Walk(Depth + 1, child, State);
    }
    if (i == count) break;
    const uint8_t* key = format_.Key(page, i + 1);
    if (State.Count > 0 && !compare_.Less(scratch_, key)) ++State.Repeats;
    std::memcpy(scratch_, key, static_cast<size_t>(format_.KeyLength()));
    ++State.Count;
  }
}

int16_t TNvxBTree::VisitKeys(TKeyVisitor Visitor, void* Data) {
  finger_ = {};
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireOpen();
    ReadHeaderState();
    if (hs_.Height == 0) return kNvxBTreeOk;
    int64_t budget = hs_.PageCount;
    Visit(1, 1, budget, Visitor, Data);
    return kNvxBTreeOk;
  });
}

void TNvxBTree::Visit(int32_t Depth, int32_t PageNo, int64_t& Budget, TKeyVisitor Visitor, void* Data) {
  if (--Budget < 0) throw Fault{kNvxBTreeDamaged};
  const uint8_t* page = LoadAt(Depth, PageNo, Depth);
  const int32_t count = format_.Count(page);
  if (Depth == hs_.Height) {
    for (int32_t i = 1; i <= count; ++i) Visitor(Data, format_.Key(page, i));
    return;
  }
  for (int32_t i = 0; i <= count; ++i) {
    const int32_t child = format_.Child(page, i);
    CheckChild(Depth, child);
    Visit(Depth + 1, child, Budget, Visitor, Data);
    if (i < count) Visitor(Data, format_.Key(page, i + 1));
  }
}

int16_t TNvxBTree::Clear() {
  finger_ = {};
  place_.Noted = false;
  return Guarded<int16_t>(kNvxBTreeReadFailed, kNvxBTreeFailed, [&] {
    RequireWritable();
    LoadHeader();
    format_.SetHeight(header_, 0);
    format_.SetPageCount(header_, 0);
    format_.SetFreeHead(header_, 0);
    headerSite_->MarkModified();
    return kNvxBTreeOk;
  });
}
