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
// open addressing, and its changes are kept by keyword as they arrive: the
// change of its latest record in the keyword itself, the ones before packed
// in a chain of chunks (TNvxChangeChains). Announcing a word allocates
// nothing but the growth of these few arrays, and a flush reads each
// keyword's changes without first regrouping every change of the buffer.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "access/fulltext/NvxFTChangeChains.h"

// The keyword order above: -1, 0 or 1; 0 when the words are equal up to case.
int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept;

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
  // The words of a text (FtNextWord's, FtNextWordW's), as AddWords would take
  // them: one pass splits, upper-cases and hashes.
  void AddText(std::string_view Text, int32_t Change, int32_t RecordNo);
  void AddTextW(std::u16string_view Text, int32_t Change, int32_t RecordNo);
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
  // The memory the buffer holds, in bytes.
  size_t MemoryBytes() const noexcept;

private:
  // The first units of a keyword's upper-case form, the rest 0: a look-up
  // tells most words from its keyword alone, without reading text_.
  static constexpr size_t kHeadUnits = 12;
  using THead = std::array<char16_t, kHeadUnits>;
  // One cache line per keyword: what a look-up and an added change read.
  struct alignas(64) TKeyword {
    THead Head{};
    uint32_t Text = 0;        // offset in text_: the upper-case form, then the spelling
    uint32_t Length : 31 = 0; // units of each
    uint32_t Erased : 1 = 0;
    uint32_t Hash = 0;        // low half of the upper-case form's hash
    // The change of its latest record, summed as the record's words come;
    // written to the chain when a word of another record comes.
    int32_t OpenRecord = 0;
    int32_t OpenChange = 0;
    TNvxChangeChain Chain;    // the changes before it
  };
  static_assert(sizeof(TKeyword) == 64);
  // Adds the change to the keyword whose upper-case form is Upper (with hash
  // Hash); Word gives the keyword's spelling when it is new.
  template <class TWord>
  void AddChange(TWord Word, std::u16string_view Upper, uint64_t Hash, int32_t Change, int32_t RecordNo);
  template <class TWord>
  void AddGroups(std::span<const TWord> Words, int32_t Change, int32_t RecordNo);
  template <class TChar>
  void AddTextGroups(std::basic_string_view<TChar> Text, int32_t Change, int32_t RecordNo);
  // Adds Count words whose upper-case forms stand in upper_ from Starts[i] to
  // Starts[i + 1], with their hashes.
  template <class TWord>
  void AddGroup(const TWord* Words, size_t Count, const uint64_t* Hashes, const size_t* Starts, int32_t Change,
                int32_t RecordNo);
  // The keyword with upper-case form Upper, or a new one spelt Word whose
  // open change is 0 for RecordNo.
  template <class TWord>
  TKeywordId Intern(TWord Word, std::u16string_view Upper, uint64_t Hash, int32_t RecordNo);
  std::u16string_view Upper(const TKeyword& Keyword) const noexcept;
  // Adds a change of a record to a keyword: summed into its open change for
  // the same record, else the open change goes to the chain.
  void AddTo(TKeyword& Keyword, int32_t Change, int32_t RecordNo);
  // Doubles the slots and places every keyword again.
  void Grow();
  void Place(TKeywordId Keyword);
  // The first slot to probe for a hash.
  size_t HomeSlot(uint32_t Hash) const noexcept;

  // In blocks of 64 KB: the keywords of a build never move to fresh memory.
  TNvxBlockArray<TKeyword, 10> keywords_;
  std::u16string text_;                 // the keywords' upper-case forms and spellings
  // Per slot the keyword's hash (high half) and id + 1 (low half); 0 for an
  // empty slot. A probe rejects other words without reading their keyword.
  std::vector<uint64_t> slots_;
  TNvxChangeChains chains_;
  // A keyword's changes read from its chain, for Changes.
  std::vector<TNvxKeywordChange> gathered_;
  int32_t liveCount_ = 0;
  std::u16string upper_; // the words being added, upper-cased one after the other
};
