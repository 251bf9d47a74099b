/*
 * Collects the changes announced for each word in an ordered map and keeps a hash from the
 * upper-case form to the map entry. Narrow and wide words run through the same template, which
 * upper-cases the word into a shared scratch string and asks the hash first; the tree is searched
 * only to insert a new keyword. The hash holds iterators into the map, so both must be changed
 * together.
 */
#include "access/NvxFTKeywordBuffer.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept {
  const int collated = NvxCollateCompareW(A.data(), B.data(), static_cast<int32_t>(A.size()),
                                          static_cast<int32_t>(B.size()), kNvxCollateSharpSAsS);
  if (collated != 0) return collated;
  // 'Haus' and 'HAUS' pass this loop without a difference, have equal lengths and give 0.
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
    const char16_t a = NvxUpCaseW(A[i]), b = NvxUpCaseW(B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool TNvxKeywordLess::operator()(const std::u16string& A, const std::u16string& B) const noexcept {
  return FtCompareKeywords(A, B) < 0;
}

namespace {

std::u16string Wide(std::u16string_view Word) { return std::u16string(Word); }
std::u16string Wide(std::string_view Word) { return NvxAnsiToWide(Word); }

void Upper(std::u16string_view Word, std::u16string& Out) {
  Out.resize(Word.size());
  for (size_t i = 0; i < Word.size(); ++i) Out[i] = NvxUpCaseW(Word[i]);
}

void Upper(std::string_view Word, std::u16string& Out) {
  Out.resize(Word.size());
  for (size_t i = 0; i < Word.size(); ++i)
    Out[i] = NvxUpCaseW(NvxCodePageToUtf16Char(static_cast<uint8_t>(Word[i]), TNvxCodePage::Ansi1252));
}

} // namespace

template <class TWord>
void TKeywordBuffer::AddChange(TWord Word, int32_t Change, int32_t RecordNo) {
  Upper(Word, upper_);
  auto found = byUpper_.find(upper_);
  if (found == byUpper_.end()) {
    // The spelling announced first becomes the keyword's text. Iterators of a std::map survive
    // later insertions, so the one kept in the hash stays usable until its keyword is erased.
    const auto keyword = keywords_.emplace(Wide(Word), std::vector<TNvxKeywordChange>{}).first;
    found = byUpper_.emplace(upper_, keyword).first;
  }
  // Only the last entry is compared: +1 and +1 for record 5, +1 for 7, then -1 for 5 leave {5, 2},
  // {7, 1}, {5, -1}.
  std::vector<TNvxKeywordChange>& changes = found->second->second;
  // The sum of one record's changes; a record of more than two billion
  // occurrences cannot be announced.
  if (!changes.empty() && changes.back().RecordNo == RecordNo)
    changes.back().Change += Change;
  else
    changes.push_back({RecordNo, Change});
}

void TKeywordBuffer::AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo) {
  AddChange(Word, Change, RecordNo);
}

void TKeywordBuffer::AddWord(std::string_view Word, int32_t Change, int32_t RecordNo) {
  AddChange(Word, Change, RecordNo);
}

TKeywordBuffer::TKeywords::const_iterator TKeywordBuffer::Erase(TKeywords::const_iterator Keyword) {
  // The hash key is computed from the keyword's text, so this must come before the map entry is
  // destroyed.
  Upper(Keyword->first, upper_);
  byUpper_.erase(upper_);
  return keywords_.erase(Keyword);
}

void TKeywordBuffer::Clear() noexcept {
  byUpper_.clear();
  keywords_.clear();
}
