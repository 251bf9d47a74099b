#pragma once
// The keyword buffer of a full-text index: the words announced since the last
// flush, each with its change of occurrences per record (+1 for every
// occurrence added, -1 for every one removed).
//
// Words are ordered by the collation compare without case, with a sharp s as
// one "s" and accents counted ('Haus' and 'HAUS' share one keyword, 'Haus' and
// 'Häus' do not). A "*" in a word is an ordinary character here: 'haus*' never
// takes in 'Hausboot'. A balanced tree keeps sorted input at n log n.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TNvxKeywordLess {
  bool operator()(const std::u16string& A, const std::u16string& B) const noexcept;
};

struct TNvxKeywordChange {
  int32_t RecordNo = 0;
  int32_t Change = 0;
};

class TKeywordBuffer {
public:
  // Per keyword: its changes, oldest first, at most one per record in a row.
  using TKeywords = std::map<std::u16string, std::vector<TNvxKeywordChange>, TNvxKeywordLess>;

  void AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo);
  void AddWord(std::string_view Word, int32_t Change, int32_t RecordNo);
  void Clear() noexcept;
  // Drops one keyword with its changes (once they are written): the next.
  TKeywords::const_iterator Erase(TKeywords::const_iterator Keyword) { return keywords_.erase(Keyword); }

  int32_t KeywordCount() const noexcept { return static_cast<int32_t>(keywords_.size()); }
  const TKeywords& Keywords() const noexcept { return keywords_; }

private:
  TKeywords keywords_;
};
