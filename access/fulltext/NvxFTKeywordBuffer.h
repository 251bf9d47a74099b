#pragma once
// The keyword buffer of a full-text index: the words announced since the last
// flush, each with its change of occurrences per record (+1 for every
// occurrence added, -1 for every one removed).
//
// A keyword is one word up to case: the buffer finds it through a hash of the
// word's upper-case form. A flush takes the keywords in keyword order: the
// collation compare without case, with a sharp s as one "s" and accents
// counted, and words the collation takes for one but whose upper-case letters
// differ ('ä' and 'à', 'ß' and 's') told apart by those letters ('Haus' and
// 'HAUS' share one keyword, 'Haus' and 'Häus' do not, nor 'Bär' and 'Bàr'). A
// "*" in a word is an ordinary character here: 'haus*' never takes in
// 'Hausboot'. Ordering sorts once per flush: n log n for any input.
//
// Layout: every keyword is interned once (its spelling as first announced and
// its upper-case form in one text store), found through a flat table of
// open addressing, and its changes are kept by keyword as they arrive: a
// chain of chunks (each twice the last, up to a limit) cut from one store of
// large blocks. Announcing a word allocates nothing but the growth of these
// few arrays, and a flush reads each keyword's changes without first
// regrouping every change of the buffer.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The keyword order above: -1, 0 or 1; 0 when the words are equal up to case.
int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept;

struct TNvxKeywordChange {
  int32_t RecordNo = 0;
  int32_t Change = 0;
};

// Entries in blocks of a fixed size, handed out as runs that never cross a
// block: growing never moves what is stored (a vector's doubling copied a
// build's whole change store, tens of MB).
template <class T>
class TNvxBlockArray {
public:
  static constexpr size_t kBlock = size_t{1} << 15;

  // Count (at most kBlock) adjacent entries, left unset; their first index.
  // What is left of a block too short for them stays unused.
  size_t Allocate(size_t Count) {
    if (size_ % kBlock + Count > kBlock) size_ += kBlock - size_ % kBlock;
    if (size_ + Count > blocks_.size() * kBlock) blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
    const size_t first = size_;
    size_ += Count;
    return first;
  }
  T& operator[](size_t I) noexcept { return blocks_[I / kBlock][I % kBlock]; }
  const T& operator[](size_t I) const noexcept { return blocks_[I / kBlock][I % kBlock]; }
  size_t size() const noexcept { return size_; }
  // Keeps the first block for the next words.
  void clear() noexcept {
    if (blocks_.size() > 1) blocks_.resize(1);
    size_ = 0;
  }
  void Release() noexcept {
    blocks_.clear();
    blocks_.shrink_to_fit();
    size_ = 0;
  }

private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  size_t size_ = 0;
};

class TKeywordBuffer {
public:
  // A keyword of the buffer, valid until the buffer changes (but for Erase
  // and DropWritten's keeping of the unwritten ones, see there).
  using TKeywordId = uint32_t;

  void AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo);
  void AddWord(std::string_view Word, int32_t Change, int32_t RecordNo);
  // The words of one text, as AddWord would take them one after the other
  // (faster: the look-ups of a few words at a time overlap).
  void AddWords(std::span<const std::string_view> Words, int32_t Change, int32_t RecordNo);
  void AddWordsW(std::span<const std::u16string_view> Words, int32_t Change, int32_t RecordNo);
  void Clear() noexcept;

  // The keywords not yet erased, in keyword order; groups the changes for
  // Changes. Nothing may be added until DropWritten.
  std::vector<TKeywordId> Ordered();
  // A keyword as first announced.
  std::u16string_view Word(TKeywordId Keyword) const noexcept;
  // Its changes, oldest first, at most one per record in a row; valid until
  // the next call or a change of the buffer.
  std::span<const TNvxKeywordChange> Changes(TKeywordId Keyword);
  // Marks one keyword as written (or not kept): it no longer counts.
  void Erase(TKeywordId Keyword) noexcept;
  // Ends a flush: the erased keywords leave the buffer, the others stay with
  // their changes (a flush that failed part way leaves them for the next).
  void DropWritten();

  int32_t KeywordCount() const noexcept { return liveCount_; }

private:
  // The first units of a keyword's upper-case form, the rest 0: a look-up
  // tells most words from its keyword alone, without reading text_.
  static constexpr size_t kHeadUnits = 12;
  using THead = std::array<char16_t, kHeadUnits>;
  // One cache line per keyword: what a look-up and an added change read.
  struct alignas(64) TKeyword {
    THead Head{};
    size_t Text = 0;     // offset in text_: the upper-case form, then the spelling
    uint32_t Length = 0; // units of each
    uint32_t Hash = 0;   // low half of the upper-case form's hash
    int32_t LastRecord = 0;  // its latest change's record: a word's next record is told by it
    uint32_t FirstChunk = 0; // in changes_: the first chunk of its changes
    uint32_t Tail = 0;       // in changes_: the next free entry of its last chunk
    uint32_t TailEnd = 0;    // and the end of that chunk
    uint32_t Count = 0;      // its changes
    uint8_t ChunkShift = 0;  // log2 of its last chunk's size
    bool Erased = false;
  };
  static_assert(sizeof(TKeyword) == 64);
  // Adds the change to the keyword whose upper-case form is Upper (with hash
  // Hash); Word gives the keyword's spelling when it is new.
  template <class TWord>
  void AddChange(TWord Word, std::u16string_view Upper, uint64_t Hash, int32_t Change, int32_t RecordNo);
  template <class TWord>
  void AddGroups(std::span<const TWord> Words, int32_t Change, int32_t RecordNo);
  // The keyword with upper-case form Upper, or a new one spelt Word.
  template <class TWord>
  TKeywordId Intern(TWord Word, std::u16string_view Upper, uint64_t Hash);
  std::u16string_view Upper(const TKeyword& Keyword) const noexcept;
  // Appends a change of another record to a keyword's chunks.
  void Append(TKeyword& Keyword, TNvxKeywordChange Change);
  // Doubles the slots and places every keyword again.
  void Grow();
  void Place(TKeywordId Keyword);
  // The first slot to probe for a hash.
  size_t HomeSlot(uint32_t Hash) const noexcept;

  std::vector<TKeyword> keywords_;
  std::u16string text_;                 // the keywords' upper-case forms and spellings
  // Per slot the keyword's hash (high half) and id + 1 (low half); 0 for an
  // empty slot. A probe rejects other words without reading their keyword.
  std::vector<uint64_t> slots_;
  // Every keyword's chunks. A chunk's first entry links to the next chunk
  // (its RecordNo holds the index); the rest hold changes.
  TNvxBlockArray<TNvxKeywordChange> changes_;
  // A keyword's changes gathered from several chunks, for Changes.
  std::vector<TNvxKeywordChange> gathered_;
  int32_t liveCount_ = 0;
  std::u16string upper_; // the words being added, upper-cased one after the other
};
