#pragma once
// The keyword buffer of a full-text index: the words announced since the last
// flush, each with its change of occurrences per record (+1 for every
// occurrence added, -1 for every one removed).
//
// Words are ordered by the collation compare without case, with a sharp s as
// one "s" and accents counted; words that compare equal there but differ in
// their upper-case letters ('ä' and 'à', 'ß' and 's', which the collation
// takes for one) are told apart by those letters, so that a keyword is one
// word up to case, as searches match it ('Haus' and 'HAUS' share one
// keyword, 'Haus' and 'Häus' do not, nor 'Bär' and 'Bàr'). A "*" in a word is
// an ordinary character here: 'haus*' never takes in 'Hausboot'. A balanced
// tree keeps sorted input at n log n; a hash of the words' upper-case forms
// finds a keyword already there without walking the tree.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The keyword order above: -1, 0 or 1; 0 when the words are equal up to case.
int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept;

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
  TKeywords::const_iterator Erase(TKeywords::const_iterator Keyword);

  int32_t KeywordCount() const noexcept { return static_cast<int32_t>(keywords_.size()); }
  const TKeywords& Keywords() const noexcept { return keywords_; }

private:
  // Adds the change to the keyword whose upper-case form upper_ holds; Word
  // gives the keyword when it is new.
  template <class TWord>
  void AddChange(TWord Word, int32_t Change, int32_t RecordNo);

  TKeywords keywords_;
  // The keywords by their upper-case forms: one word up to case is one keyword.
  std::unordered_map<std::u16string, TKeywords::iterator> byUpper_;
  std::u16string upper_; // the word being added, upper-cased
};
