#include "access/NvxFTKeywordBuffer.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept {
  const int collated = NvxCollateCompareW(A.data(), B.data(), static_cast<int32_t>(A.size()),
                                          static_cast<int32_t>(B.size()), kNvxCollateSharpSAsS);
  if (collated != 0) return collated;
  for (size_t i = 0; i < A.size() && i < B.size(); ++i) {
    const char16_t a = NvxUpCaseW(A[i]), b = NvxUpCaseW(B[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

bool TNvxKeywordLess::operator()(const std::u16string& A, const std::u16string& B) const noexcept {
  return FtCompareKeywords(A, B) < 0;
}

void TKeywordBuffer::AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo) {
  auto it = keywords_.find(std::u16string(Word));
  if (it == keywords_.end()) it = keywords_.emplace(std::u16string(Word), std::vector<TNvxKeywordChange>{}).first;
  std::vector<TNvxKeywordChange>& changes = it->second;
  // The sum of one record's changes; a record of more than two billion
  // occurrences cannot be announced.
  if (!changes.empty() && changes.back().RecordNo == RecordNo)
    changes.back().Change += Change;
  else
    changes.push_back({RecordNo, Change});
}

void TKeywordBuffer::AddWord(std::string_view Word, int32_t Change, int32_t RecordNo) {
  AddWordW(NvxAnsiToWide(Word), Change, RecordNo);
}

void TKeywordBuffer::Clear() noexcept { keywords_.clear(); }
