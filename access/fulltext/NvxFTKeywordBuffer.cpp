#include "access/fulltext/NvxFTKeywordBuffer.h"

#include <algorithm>
#include <array>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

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
    for (size_t ch = 0; ch < upper.size(); ++ch)
      upper[ch] = NvxUpCaseW(NvxCodePageToUtf16Char(static_cast<uint8_t>(ch), TNvxCodePage::Ansi1252));
    return upper;
  }();
  return table;
}

// Word upper-cased into Out; the hash of the upper-case form.
uint64_t UpperAndHash(std::u16string_view Word, std::u16string& Out) {
  Out.resize(Word.size());
  uint64_t hash = kHashStart;
  for (size_t i = 0; i < Word.size(); ++i) hash = HashUnit(hash, Out[i] = NvxUpCaseW(Word[i]));
  return hash;
}

uint64_t UpperAndHash(std::string_view Word, std::u16string& Out) {
  const std::array<char16_t, 256>& upper = AnsiUpper();
  Out.resize(Word.size());
  uint64_t hash = kHashStart;
  for (size_t i = 0; i < Word.size(); ++i) hash = HashUnit(hash, Out[i] = upper[static_cast<uint8_t>(Word[i])]);
  return hash;
}

template <class TVector>
void Release(TVector& Vector) noexcept {
  TVector().swap(Vector);
}

} // namespace

std::u16string_view TKeywordBuffer::Upper(const TKeyword& Keyword) const noexcept {
  return std::u16string_view(text_).substr(Keyword.Text, Keyword.Length);
}

std::u16string_view TKeywordBuffer::Word(TKeywordId Keyword) const noexcept {
  const TKeyword& keyword = keywords_[Keyword];
  return std::u16string_view(text_).substr(keyword.Text + keyword.Length, keyword.Length);
}

size_t TKeywordBuffer::HomeSlot(uint32_t Hash) const noexcept {
  // The hash's bits spread over the slot number (Fibonacci hashing): the low
  // bits of FNV-1a alone cluster.
  return static_cast<size_t>((uint64_t{Hash} * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
}

void TKeywordBuffer::Place(TKeywordId Keyword) {
  const size_t mask = slots_.size() - 1;
  size_t at = HomeSlot(keywords_[Keyword].Hash);
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = uint64_t{keywords_[Keyword].Hash} << 32 | (Keyword + 1);
}

void TKeywordBuffer::Grow() {
  slots_.assign(std::max(kFirstSlots, slots_.size() * 2), 0);
  for (TKeywordId id = 0; id < keywords_.size(); ++id) Place(id);
}

template <class TWord>
TKeywordBuffer::TKeywordId TKeywordBuffer::Intern(TWord Word, uint64_t Hash) {
  const auto hash = static_cast<uint32_t>(Hash);
  THead head{};
  std::copy_n(upper_.begin(), std::min(upper_.size(), kHeadUnits), head.begin());
  if (!slots_.empty()) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = HomeSlot(hash); slots_[at] != 0; at = (at + 1) & mask) {
      if (slots_[at] >> 32 != hash) continue;
      const auto id = static_cast<TKeywordId>((slots_[at] & 0xFFFFFFFFu) - 1);
      const TKeyword& keyword = keywords_[id];
      if (keyword.Length != upper_.size() || keyword.Head != head) continue;
      // Units past the head, if any, are compared in the text store.
      if (upper_.size() <= kHeadUnits ||
          std::equal(upper_.begin() + kHeadUnits, upper_.end(), text_.begin() + static_cast<ptrdiff_t>(keyword.Text + kHeadUnits)))
        return id;
    }
  }
  // At most half the slots in use keeps the probe runs short.
  if ((keywords_.size() + 1) * 2 > slots_.size()) Grow();
  const std::u16string spelling = Wide(Word);
  const auto id = static_cast<TKeywordId>(keywords_.size());
  keywords_.push_back({head, text_.size(), static_cast<uint32_t>(upper_.size()), hash, 0, 0, 0, 0, false});
  text_ += upper_;
  text_ += spelling;
  Place(id);
  ++liveCount_;
  return id;
}

template <class TWord>
void TKeywordBuffer::AddChange(TWord Word, uint64_t Hash, int32_t Change, int32_t RecordNo) {
  const size_t known = keywords_.size();
  const TKeywordId id = Intern(Word, Hash);
  TKeyword& keyword = keywords_[id];
  // The sum of one record's changes; a record of more than two billion
  // occurrences cannot be announced.
  if (id < known && keyword.LastRecord == RecordNo) {
    log_[keyword.LastChange].Change.Change += Change;
    return;
  }
  keyword.LastChange = static_cast<uint32_t>(log_.size());
  keyword.LastRecord = RecordNo;
  log_.push_back({id, {RecordNo, Change}});
}

void TKeywordBuffer::AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo) {
  AddChange(Word, UpperAndHash(Word, upper_), Change, RecordNo);
}

void TKeywordBuffer::AddWord(std::string_view Word, int32_t Change, int32_t RecordNo) {
  AddChange(Word, UpperAndHash(Word, upper_), Change, RecordNo);
}

std::vector<TKeywordBuffer::TKeywordId> TKeywordBuffer::Ordered() {
  // The changes by keyword, each keyword's in the order announced.
  for (TKeyword& keyword : keywords_) keyword.GroupCount = 0;
  log_.ForEach([this](const TLoggedChange& Logged) { ++keywords_[Logged.Keyword].GroupCount; });
  uint32_t start = 0;
  for (TKeyword& keyword : keywords_) {
    keyword.GroupStart = start;
    start += keyword.GroupCount;
    keyword.GroupCount = 0;
  }
  grouped_ = std::make_unique_for_overwrite<TNvxKeywordChange[]>(log_.size());
  log_.ForEach([this](const TLoggedChange& Logged) {
    TKeyword& keyword = keywords_[Logged.Keyword];
    grouped_[keyword.GroupStart + keyword.GroupCount++] = Logged.Change;
  });

  std::vector<TKeywordId> ordered;
  ordered.reserve(static_cast<size_t>(liveCount_));
  for (TKeywordId id = 0; id < keywords_.size(); ++id)
    if (!keywords_[id].Erased) ordered.push_back(id);
  std::sort(ordered.begin(), ordered.end(),
            [this](TKeywordId A, TKeywordId B) { return FtCompareKeywords(Word(A), Word(B)) < 0; });
  return ordered;
}

std::span<const TNvxKeywordChange> TKeywordBuffer::Changes(TKeywordId Keyword) const noexcept {
  const TKeyword& keyword = keywords_[Keyword];
  return std::span<const TNvxKeywordChange>(grouped_.get() + keyword.GroupStart, keyword.GroupCount);
}

void TKeywordBuffer::Erase(TKeywordId Keyword) noexcept {
  TKeyword& keyword = keywords_[Keyword];
  if (keyword.Erased) return;
  keyword.Erased = true;
  --liveCount_;
}

void TKeywordBuffer::DropWritten() {
  if (liveCount_ == static_cast<int32_t>(keywords_.size())) {
    grouped_.reset();
    return;
  }
  if (liveCount_ == 0) return Clear();
  // Some keywords stay: intern them again, their changes in their order.
  TKeywordBuffer kept;
  std::vector<TKeywordId> renumbered(keywords_.size());
  for (TKeywordId id = 0; id < keywords_.size(); ++id) {
    const TKeyword& keyword = keywords_[id];
    if (keyword.Erased) continue;
    kept.upper_.assign(Upper(keyword));
    renumbered[id] = kept.Intern(Word(id), keyword.Hash);
  }
  log_.ForEach([&](const TLoggedChange& Logged) {
    if (keywords_[Logged.Keyword].Erased) return;
    const TKeywordId id = renumbered[Logged.Keyword];
    kept.keywords_[id].LastChange = static_cast<uint32_t>(kept.log_.size());
    kept.keywords_[id].LastRecord = Logged.Change.RecordNo;
    kept.log_.push_back({id, Logged.Change});
  });
  *this = std::move(kept);
}

void TKeywordBuffer::Clear() noexcept {
  if (slots_.size() > kKeptSlots) {
    Release(keywords_);
    Release(text_);
    Release(slots_);
    log_.Release();
  } else {
    keywords_.clear();
    text_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
    log_.clear();
  }
  grouped_.reset();
  liveCount_ = 0;
}
