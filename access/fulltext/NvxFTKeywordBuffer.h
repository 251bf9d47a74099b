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

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The keyword order above: -1, 0 or 1; 0 when the words are equal up to case.
int FtCompareKeywords(std::u16string_view A, std::u16string_view B) noexcept;

struct TNvxKeywordChange {
  int32_t RecordNo = 0;
  int32_t Change = 0;
};

// A keyword as first announced, and its changes, oldest first, at most one
// per record in a row.
struct TNvxBufferedKeyword {
  std::u16string Word;
  std::vector<TNvxKeywordChange> Changes;
};

// A hash of upper-case word forms (64-bit FNV-1a over the units). Not
// declared noexcept on purpose: the standard library then keeps each key's
// hash code in its node, so that walking a bucket compares codes instead of
// hashing every word it passes again (a tenth of a full-text build's time).
struct TNvxKeywordHash {
  size_t operator()(const std::u16string& Word) const;
};

class TKeywordBuffer {
public:
  void AddWordW(std::u16string_view Word, int32_t Change, int32_t RecordNo);
  void AddWord(std::string_view Word, int32_t Change, int32_t RecordNo);
  void Clear() noexcept;
  // The keywords in keyword order; valid until the buffer changes, but for
  // Erase, which leaves the others valid.
  std::vector<const TNvxBufferedKeyword*> Ordered() const;
  // Drops one keyword with its changes (once they are written).
  void Erase(const TNvxBufferedKeyword& Keyword);

  int32_t KeywordCount() const noexcept { return static_cast<int32_t>(keywords_.size()); }

private:
  // Adds the change to the keyword whose upper-case form upper_ holds; Word
  // gives the keyword when it is new.
  template <class TWord>
  void AddChange(TWord Word, int32_t Change, int32_t RecordNo);

  // The keywords by their upper-case forms.
  std::unordered_map<std::u16string, TNvxBufferedKeyword, TNvxKeywordHash> keywords_;
  std::u16string upper_; // the word being added, upper-cased
};
