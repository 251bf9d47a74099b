/*
 * Gathers words with their changes per record and hands them back keyword by keyword for a flush.
 * An added word is upper-cased into upper_ and hashed; Intern finds its keyword through slots_ or
 * creates it in keywords_ and text_, and AddTo sums the change or moves the previous record's sum
 * to chains_. The group paths do the same after some prefetching. A flush calls Ordered, then
 * Word, Changes and Erase per keyword, then DropWritten, which rebuilds the buffer if only some
 * keywords remain.
 */
#include "access/fulltext/NvxFTKeywordBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include "access/fulltext/NvxFTWords.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

// Collation decides first, upper-cased units break its ties, then length. The result is 0 only for
// words with the same upper-case units, which is also when Intern gives them one keyword, so
// sorting and look-up agree on what one word is.
int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept {
  const int collated = NvxCollateCompareW(A.data(), B.data(), static_cast<int32_t>(A.size()),
                                          static_cast<int32_t>(B.size()), TNvxCollateFlags::SharpSAsS);
  if (collated != 0) return collated;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
    const char16_t a = NvxUpCaseW(A[i]), b = NvxUpCaseW(B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

namespace {

// 64-bit FNV-1a, one UTF-16 unit at a time.
constexpr uint64_t kHashStart = 14695981039346656037ull;
// Narrow and wide words must pass the same units in the same order; otherwise one word announced
// both ways would become two keywords.
inline uint64_t HashUnit(uint64_t Hash, char16_t Unit) noexcept { return (Hash ^ Unit) * 1099511628211ull; }

// Slots kept by Clear: a buffer flushed after every record write keeps its
// table; one that held a whole build gives its memory back.
constexpr size_t kKeptSlots = 4096;
constexpr size_t kFirstSlots = 64;

std::u16string Wide(std::u16string_view Word) { return std::u16string(Word); }
std::u16string Wide(std::string_view Word) { return NvxAnsiToWide(Word); }

// The upper-case wide form of each code page 1252 character.
const std::array<char16_t, 256>& AnsiUpper() {
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> upper{};
    // The byte becomes its wide character before it is upper-cased, so that a narrow word gives
    // the same units, and so the same hash, as its wide form.
    for (size_t ch = 0; ch < upper.size(); ++ch)
      upper[ch] = NvxUpCaseW(NvxCodePageToUtf16Char(static_cast<uint8_t>(ch), TNvxCodePage::Ansi1252));
    return upper;
  }();
  return table;
}

// Word upper-cased onto the end of Out; the hash of the upper-case form.
uint64_t AppendUpperAndHash(std::u16string_view Word, std::u16string& Out) {
  // Appends instead of replacing, because AddGroups puts a whole group of words into one string;
  // the returned hash covers this word alone.
  const size_t at = Out.size();
  Out.resize(at + Word.size());
  uint64_t hash = kHashStart;
  for (size_t i = 0; i < Word.size(); ++i) hash = HashUnit(hash, Out[at + i] = NvxUpCaseW(Word[i]));
  return hash;
}

uint64_t AppendUpperAndHash(std::string_view Word, std::u16string& Out) {
  const std::array<char16_t, 256>& upper = AnsiUpper();
  const size_t at = Out.size();
  Out.resize(at + Word.size());
  uint64_t hash = kHashStart;
  for (size_t i = 0; i < Word.size(); ++i) hash = HashUnit(hash, Out[at + i] = upper[static_cast<uint8_t>(Word[i])]);
  return hash;
}

// Two heads of upper-case forms are equal: three word compares, not a call.
template <class THead>
bool SameHead(const THead& A, const THead& B) noexcept {
  // Twelve units of two bytes make 24 bytes, three 64-bit words; with another head size the copies
  // below would miss units or read past the end.
  static_assert(sizeof(THead) == 3 * sizeof(uint64_t));
  uint64_t a[3], b[3];
  std::memcpy(a, A.data(), sizeof a);
  std::memcpy(b, B.data(), sizeof b);
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
}

// Words looked up together by AddWords: their memory reads overlap.
constexpr size_t kGroup = 32;

// Per code page 1252 character: whether it separates words, else its
// upper-case wide form.
struct TAnsiUnit {
  bool Separator;
  char16_t Upper;
};

const std::array<TAnsiUnit, 256>& AnsiUnits() {
  static const std::array<TAnsiUnit, 256> table = [] {
    std::array<TAnsiUnit, 256> units{};
    for (size_t ch = 0; ch < units.size(); ++ch)
      units[ch] = {FtIsSeparator(static_cast<char16_t>(ch)), AnsiUpper()[ch]};
    return units;
  }();
  return table;
}

// A text's units as the splitter and the buffer see them.
struct TAnsiText {
  const std::array<TAnsiUnit, 256>& Units = AnsiUnits();
  bool Separator(char Ch) const noexcept { return Units[static_cast<uint8_t>(Ch)].Separator; }
  char16_t Upper(char Ch) const noexcept { return Units[static_cast<uint8_t>(Ch)].Upper; }
};
struct TWideText {
  const std::array<TAnsiUnit, 256>& Units = AnsiUnits();
  // The test against 256 keeps the index inside the table; a wider unit counts as part of a word.
  bool Separator(char16_t Ch) const noexcept { return Ch < 256 && Units[Ch].Separator; }
  static char16_t Upper(char16_t Ch) noexcept { return NvxUpCaseW(Ch); }
};
template <class TChar>
using TTextUnits = std::conditional_t<std::is_same_v<TChar, char>, TAnsiText, TWideText>;

template <class TVector>
void Release(TVector& Vector) noexcept {
  // clear() would keep the capacity; the swap hands it to a temporary that frees it.
  TVector().swap(Vector);
}

} // namespace

std::u16string_view TKeywordBuffer::Upper(const TKeyword& Keyword) const noexcept {
  return std::u16string_view(text_).substr(Keyword.Text, Keyword.Length);
}

std::u16string_view TKeywordBuffer::Word(TKeywordId Keyword) const noexcept {
  const TKeyword& keyword = keywords_[Keyword];
  // The spelling stands right behind the upper-case form and has the same length: with Text 10 and
  // Length 5 the forms are at 10 to 14 and 15 to 19. The view points into text_, so a newly
  // interned word can invalidate it.
  return std::u16string_view(text_).substr(keyword.Text + keyword.Length, keyword.Length);
}

// Needs a non-empty table whose size is a power of two, as the mask stands in for a modulo. Grow
// keeps to that by starting at 64 and doubling.
size_t TKeywordBuffer::HomeSlot(uint32_t Hash) const noexcept {
  // The hash's bits spread over the slot number (Fibonacci hashing): the low
  // bits of FNV-1a alone cluster.
  return static_cast<size_t>((uint64_t{Hash} * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

// Linear probing without a look for duplicates: the keyword must not be in the table yet, and a
// slot must be free or the loop would not end.
void TKeywordBuffer::Place(TKeywordId Keyword) {
  const size_t mask = slots_.size() - 1;
  size_t at = HomeSlot(keywords_[Keyword].Hash);
  while (slots_[at] != 0) at = (at + 1) & mask;
  // The id is stored plus one so that keyword 0 with hash 0 does not look like an empty slot: hash
  // 5 and id 0 give 5 in the high half and 1 in the low half.
  slots_[at] = uint64_t{keywords_[Keyword].Hash} << 32 | (Keyword + 1);
}

// The old slots can be thrown away because each keyword keeps its hash; no word is read or hashed
// again, and ids stay as they are.
void TKeywordBuffer::Grow() {
  slots_.assign(std::max(kFirstSlots, slots_.size() * 2), 0);
  for (TKeywordId id = 0; id < keywords_.size(); ++id) Place(id);
}

// Probes from the home slot until the word or an empty slot turns up, and in the latter case adds
// the keyword. The change itself is not counted here: a new keyword starts with 0 and the caller
// adds to it through AddTo.
template <class TWord>
TKeywordBuffer::TKeywordId TKeywordBuffer::Intern(TWord Word, std::u16string_view Upper, uint64_t Hash,
                                                  int32_t RecordNo) {
  const auto hash = static_cast<uint32_t>(Hash);
  THead head{};
  std::copy_n(Upper.begin(), std::min(Upper.size(), kHeadUnits), head.begin());
  if (!slots_.empty()) {
    const size_t mask = slots_.size() - 1;
    // Ends at the first empty slot, which exists because at least half stay free. Erase leaves its
    // keyword's slot filled, so a run of probes is not cut short.
    for (size_t at = HomeSlot(hash); slots_[at] != 0; at = (at + 1) & mask) {
      if (slots_[at] >> 32 != hash) continue;
      const auto id = static_cast<TKeywordId>((slots_[at] & 0xFFFFFFFFu) - 1);
      const TKeyword& keyword = keywords_[id];
      // The hash is only 32 bits, so different words can share it. The length is compared as well
      // because the head is padded with zeros, which a longer word could hold as real units.
      if (keyword.Length != Upper.size() || !SameHead(keyword.Head, head)) continue;
      // Units past the head, if any, are compared in the text store.
      if (Upper.size() <= kHeadUnits ||
          std::equal(Upper.begin() + kHeadUnits, Upper.end(), text_.begin() + static_cast<ptrdiff_t>(keyword.Text + kHeadUnits)))
        return id;
    }
  }
  // Offsets and lengths are 32-bit: a buffer is flushed long before 4 GB of words.
  if (text_.size() + 2 * Upper.size() > std::numeric_limits<uint32_t>::max())
    throw std::length_error("full-text keyword buffer is full");
  // At most half the slots in use keeps the probe runs short.
  if ((keywords_.size() + 1) * 2 > slots_.size()) Grow();
  // Any growth is done before the keyword exists, so that Place below enters it once. With 64
  // slots the 33rd keyword gives 33 * 2 = 66 and doubles the table to 128.
  const std::u16string spelling = Wide(Word);
  const auto id = static_cast<TKeywordId>(keywords_.size());
  TKeyword& keyword = keywords_[keywords_.Allocate(1)];
  // Gives Erased, OpenChange and Chain their defaults, as the lines below do not set them.
  keyword = TKeyword{};
  keyword.Head = head;
  keyword.Text = static_cast<uint32_t>(text_.size());
  keyword.Length = static_cast<uint32_t>(Upper.size());
  keyword.Hash = hash;
  keyword.OpenRecord = RecordNo;
  // Upper-case form first, then spelling: Upper and Word compute their offsets from this order.
  text_ += Upper;
  text_ += spelling;
  Place(id);
  ++liveCount_;
  return id;
}

// Words of record 7 with +1, +1 and -1 leave an open change of 1; a word of record 9 then sends
// {7, 1} to the chain and opens 9. If record 7 comes back later it gets a second entry, as the
// chain is not searched. A sum of 0 is chained too.
void TKeywordBuffer::AddTo(TKeyword& Keyword, int32_t Change, int32_t RecordNo) {
  // The sum of one record's changes; a record of more than two billion
  // occurrences cannot be announced.
  if (Keyword.OpenRecord == RecordNo) {
    Keyword.OpenChange += Change;
    return;
  }
  chains_.Append(Keyword.Chain, {Keyword.OpenRecord, Keyword.OpenChange});
  Keyword.OpenRecord = RecordNo;
  Keyword.OpenChange = Change;
}

// The reference is taken after Intern has finished adding. A new keyword already has RecordNo
// open, so AddTo sums into it and chains nothing.
template <class TWord>
void TKeywordBuffer::AddChange(TWord Word, std::u16string_view Upper, uint64_t Hash, int32_t Change, int32_t RecordNo) {
  AddTo(keywords_[Intern(Word, Upper, Hash, RecordNo)], Change, RecordNo);
}

// Takes the word whole, without splitting it; an empty one is interned as a keyword of length 0.
// upper_ is scratch space, overwritten by the next add.
void TKeywordBuffer::AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo) {
  upper_.clear();
  const uint64_t hash = AppendUpperAndHash(Word, upper_);
  AddChange(Word, upper_, hash, Change, RecordNo);
}

void TKeywordBuffer::AddWord(std::string_view Word, int32_t Change, int32_t RecordNo) {
  upper_.clear();
  const uint64_t hash = AppendUpperAndHash(Word, upper_);
  AddChange(Word, upper_, hash, Change, RecordNo);
}

template <class TWord>
void TKeywordBuffer::AddGroup(const TWord* Words, size_t Count, const uint64_t* Hashes, const size_t* Starts,
                              int32_t Change, int32_t RecordNo) {
  // Three rounds that only touch memory (the words' slots, their keywords,
  // their keywords' chains), so that the reads of a round run side by side
  // instead of one word waiting for the next, then the words in their order
  // as AddWord takes them.
  if (!slots_.empty()) {
    for (size_t i = 0; i < Count; ++i) __builtin_prefetch(&slots_[HomeSlot(static_cast<uint32_t>(Hashes[i]))]);
    // Looks at the home slot alone. A word pushed further along by probing just misses its
    // prefetch; the result does not depend on it, since AddChange looks the word up again.
    const auto known = [&](size_t I) -> const TKeyword* {
      const uint64_t slot = slots_[HomeSlot(static_cast<uint32_t>(Hashes[I]))];
      return slot != 0 && slot >> 32 == static_cast<uint32_t>(Hashes[I]) ? &keywords_[(slot & 0xFFFFFFFFu) - 1]
                                                                           : nullptr;
    };
    for (size_t i = 0; i < Count; ++i)
      if (const TKeyword* keyword = known(i)) __builtin_prefetch(keyword);
    // A keyword's chain is written to when its word comes for another record.
    for (size_t i = 0; i < Count; ++i)
      if (const TKeyword* keyword = known(i); keyword != nullptr && keyword->OpenRecord != RecordNo)
        chains_.Prefetch(keyword->Chain);
  }
  // The table may grow in this loop, which wastes prefetches but does no harm. upper_ must stay
  // untouched until the end, as the views passed on point into it; a word repeated in the group
  // finds the keyword its first occurrence made.
  for (size_t i = 0; i < Count; ++i)
    AddChange(Words[i], std::u16string_view(upper_).substr(Starts[i], Starts[i + 1] - Starts[i]), Hashes[i], Change,
              RecordNo);
}

template <class TWord>
void TKeywordBuffer::AddGroups(std::span<const TWord> Words, int32_t Change, int32_t RecordNo) {
  std::array<uint64_t, kGroup> hashes;
  std::array<size_t, kGroup + 1> starts;
  // 70 words are taken as groups of 32, 32 and 6.
  for (size_t from = 0; from < Words.size(); from += kGroup) {
    const size_t count = std::min(kGroup, Words.size() - from);
    upper_.clear();
    for (size_t i = 0; i < count; ++i) {
      // Offsets, not pointers, because upper_ may move while later words are appended.
      starts[i] = upper_.size();
      hashes[i] = AppendUpperAndHash(Words[from + i], upper_);
    }
    starts[count] = upper_.size();
    AddGroup(&Words[from], count, hashes.data(), starts.data(), Change, RecordNo);
  }
}

template <class TChar>
void TKeywordBuffer::AddTextGroups(std::basic_string_view<TChar> Text, int32_t Change, int32_t RecordNo) {
  const TTextUnits<TChar> units;
  std::array<std::basic_string_view<TChar>, kGroup> words;
  std::array<uint64_t, kGroup> hashes;
  std::array<size_t, kGroup + 1> starts;
  // A unit of the text adds at most one unit to upper_, so it need not grow during the pass.
  upper_.reserve(Text.size());
  for (size_t at = 0; at < Text.size();) {
    upper_.clear();
    size_t count = 0;
    for (; count < kGroup; ++count) {
      while (at < Text.size() && units.Separator(Text[at])) ++at;
      // Separators at the end of the text leave a short group, or one of 0 words, for which
      // AddGroup does nothing.
      if (at == Text.size()) break;
      const size_t start = at;
      starts[count] = upper_.size();
      uint64_t hash = kHashStart;
      for (; at < Text.size() && !units.Separator(Text[at]); ++at) {
        const char16_t upper = units.Upper(Text[at]);
        upper_.push_back(upper);
        hash = HashUnit(hash, upper);
      }
      words[count] = Text.substr(start, at - start);
      hashes[count] = hash;
    }
    starts[count] = upper_.size();
    AddGroup(words.data(), count, hashes.data(), starts.data(), Change, RecordNo);
  }
}

void TKeywordBuffer::AddWords(std::span<const std::string_view> Words, int32_t Change, int32_t RecordNo) {
  AddGroups(Words, Change, RecordNo);
}

void TKeywordBuffer::AddWordsW(std::span<const std::u16string_view> Words, int32_t Change, int32_t RecordNo) {
  AddGroups(Words, Change, RecordNo);
}

void TKeywordBuffer::AddText(std::string_view Text, int32_t Change, int32_t RecordNo) {
  AddTextGroups(Text, Change, RecordNo);
}

void TKeywordBuffer::AddTextW(std::u16string_view Text, int32_t Change, int32_t RecordNo) {
  AddTextGroups(Text, Change, RecordNo);
}

std::vector<TKeywordBuffer::TKeywordId> TKeywordBuffer::Ordered() {
  std::vector<TKeywordId> ordered;
  ordered.reserve(static_cast<size_t>(liveCount_));
  for (TKeywordId id = 0; id < keywords_.size(); ++id)
    if (!keywords_[id].Erased) ordered.push_back(id);
  // Ids are sorted, not keywords, so the slots stay valid. The sort need not be stable, as Intern
  // keeps one keyword per upper-case form.
  std::sort(ordered.begin(), ordered.end(),
            [this](TKeywordId A, TKeywordId B) { return FtCompareKeywords(Word(A), Word(B)) < 0; });
  return ordered;
}

// The open change belongs to the latest record and so comes last. The result has at least that one
// entry, which DropWritten relies on when it takes front(). gathered_ is reused, so the next call
// overwrites the span.
std::span<const TNvxKeywordChange> TKeywordBuffer::Changes(TKeywordId Keyword) {
  const TKeyword& keyword = keywords_[Keyword];
  gathered_.clear();
  chains_.Read(keyword.Chain, gathered_);
  gathered_.push_back({keyword.OpenRecord, keyword.OpenChange});
  return gathered_;
}

void TKeywordBuffer::Erase(TKeywordId Keyword) noexcept {
  TKeyword& keyword = keywords_[Keyword];
  // A second Erase of the same keyword must not lower the count again.
  if (keyword.Erased) return;
  keyword.Erased = true;
  --liveCount_;
}

// With nothing erased the buffer stays as it is; with everything erased Clear is enough. Otherwise
// the kept keywords go to a new buffer and get new ids: if 0 and 2 of five are erased, 1, 3 and 4
// become 0, 1 and 2. The old content is replaced only once the copy is complete.
void TKeywordBuffer::DropWritten() {
  if (liveCount_ == static_cast<int32_t>(keywords_.size())) return;
  if (liveCount_ == 0) return Clear();
  // Some keywords stay: intern them again, their changes in their order.
  TKeywordBuffer kept;
  for (TKeywordId id = 0; id < keywords_.size(); ++id) {
    const TKeyword& keyword = keywords_[id];
    if (keyword.Erased) continue;
    const std::span<const TNvxKeywordChange> changes = Changes(id);
    // Interned with the first change's record, so that the first AddTo sums into the open change
    // instead of chaining an empty one. Only the low half of the hash is stored, which is all
    // Intern uses.
    TKeyword& again = kept.keywords_[kept.Intern(Word(id), Upper(keyword), keyword.Hash, changes.front().RecordNo)];
    for (const TNvxKeywordChange& change : changes) kept.AddTo(again, change.Change, change.RecordNo);
  }
  *this = std::move(kept);
}

void TKeywordBuffer::Clear() noexcept {
  // More than 4096 slots means the memory is given back; slots_ is then empty and the next Intern
  // starts again at 64. A smaller table is zeroed in place, since old slots would point at
  // keywords that are gone.
  if (slots_.size() > kKeptSlots) {
    keywords_.Release();
    Release(text_);
    Release(slots_);
    chains_.Release();
    Release(gathered_);
  } else {
    keywords_.clear();
    text_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    chains_.Clear();
  }
  liveCount_ = 0;
}

// Counts capacities, not sizes, so space kept for reuse is included.
size_t TKeywordBuffer::MemoryBytes() const noexcept {
  return keywords_.MemoryBytes() + text_.capacity() * sizeof(char16_t) +
         slots_.capacity() * sizeof(uint64_t) + chains_.MemoryBytes() +
         gathered_.capacity() * sizeof(TNvxKeywordChange) + upper_.capacity() * sizeof(char16_t);
}
