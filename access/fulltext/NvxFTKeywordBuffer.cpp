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

size_t TNvxKeywordHash::operator()(const std::u16string& Word) const {
  uint64_t hash = 14695981039346656037ull;
  for (const char16_t unit : Word) hash = (hash ^ unit) * 1099511628211ull;
  return static_cast<size_t>(hash);
}

namespace {

std::u16string Wide(std::u16string_view Word) { return std::u16string(Word); }
std::u16string Wide(std::string_view Word) { return NvxAnsiToWide(Word); }

void Upper(std::u16string_view Word, std::u16string& Out) {
  Out.resize(Word.size());
  for (size_t i = 0; i < Word.size(); ++i) Out[i] = NvxUpCaseW(Word[i]);
}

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

void Upper(std::string_view Word, std::u16string& Out) {
  const std::array<char16_t, 256>& upper = AnsiUpper();
  Out.resize(Word.size());
  for (size_t i = 0; i < Word.size(); ++i) Out[i] = upper[static_cast<uint8_t>(Word[i])];
}

} // namespace

template <class TWord>
void TKeywordBuffer::AddChange(TWord Word, int32_t Change, int32_t RecordNo) {
  Upper(Word, upper_);
  auto found = keywords_.find(upper_);
  if (found == keywords_.end()) found = keywords_.emplace(upper_, TNvxBufferedKeyword{Wide(Word), {}}).first;
  std::vector<TNvxKeywordChange>& changes = found->second.Changes;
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

std::vector<const TNvxBufferedKeyword*> TKeywordBuffer::Ordered() const {
  std::vector<const TNvxBufferedKeyword*> ordered;
  ordered.reserve(keywords_.size());
  for (const auto& [upper, keyword] : keywords_) ordered.push_back(&keyword);
  std::sort(ordered.begin(), ordered.end(), [](const TNvxBufferedKeyword* A, const TNvxBufferedKeyword* B) {
    return FtCompareKeywords(A->Word, B->Word) < 0;
  });
  return ordered;
}

void TKeywordBuffer::Erase(const TNvxBufferedKeyword& Keyword) {
  Upper(Keyword.Word, upper_);
  keywords_.erase(upper_);
}

void TKeywordBuffer::Clear() noexcept { keywords_.clear(); }
