/*
 * Evaluates a search text by recursive descent, working directly on bit sets with one bit per
 * record. The grammar levels call each other downwards and share the read position, the nesting
 * depth and the first error, which makes the loops stop. A word is looked up by visiting the
 * source's sorted words from its literal prefix on and marking the records linked to each match.
 */
#include "access/wordindex/NvxWordIndexSearch.h"

#include <algorithm>
#include <memory>

#include "access/wordindex/NvxWordIndexSplitter.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"

namespace {

constexpr size_t kMaxShortText = 255;

class TWordSearch {
public:
  // Text is kept as a view and must outlive the search. The splitter serves only to classify
  // characters, and a negative record count is taken as 0.
  TWordSearch(TNvxWordIndexSource& Source, std::u16string_view Text, const TNvxWordSearchOptions& Options)
      : source_(Source), text_(Text), splitter_(false, NvxWideToAnsi(Options.ExtraChars)),
        mask_(Options.CategoryMask), bits_(std::max(Source.RecordCount(), 0)) {
    if (Options.Operators.size() == 3) {
      and_ = Options.Operators[0];
      or_ = Options.Operators[1];
      not_ = Options.Operators[2];
    }
  }

  int32_t Run(TNvxBitArray& Result) {
    OrTerm(Result);
    if (error_ == 0) {
      SkipBlanks();
      if (pos_ < text_.size()) error_ = kFtTextLeftOver;
    }
    if (error_ != 0) {
      // The sets built before the error are discarded, so a failed search leaves no matches
      // behind.
      Result.ClearAll();
      return error_;
    }
    return Result.CountSet();
  }

private:
  // As wide as the table has records; the caller's Result is combined with these sets and must
  // have the same width.
  std::unique_ptr<TNvxBitArray> NewSet() const { return std::make_unique<TNvxBitArray>(bits_, false); }
  // The 0 given at the end could also stand in the text, so callers test AtEnd as well.
  char16_t Current() const noexcept { return pos_ < text_.size() ? text_[pos_] : char16_t{0}; }
  bool AtEnd() const noexcept { return pos_ >= text_.size(); }

  void SkipBlanks() noexcept {
    while (pos_ < text_.size() && (text_[pos_] == u' ' || text_[pos_] == u'\t')) ++pos_;
  }

  void OrTerm(TNvxBitArray& Result) {
    AndTerm(Result);
    for (;;) {
      SkipBlanks();
      if (error_ != 0 || AtEnd() || Current() != or_) return;
      ++pos_;
      // The operand needs a set of its own, because Primary clears the one it is given.
      const auto operand = NewSet();
      AndTerm(*operand);
      TNvxBitArray::Or(Result, *operand);
    }
  }

  // AND and NOT have equal rank and apply from left to right: "a , b -c" is (a and b) without c.
  void AndTerm(TNvxBitArray& Result) {
    Primary(Result);
    for (;;) {
      SkipBlanks();
      if (error_ != 0 || AtEnd()) return;
      bool exclude = false;
      if (Current() == and_) {
        ++pos_;
        SkipBlanks();
        if (!AtEnd() && Current() == not_) {
          ++pos_;
          exclude = true;
        }
      } else if (Current() == not_) {
        ++pos_;
        exclude = true;
      } else {
        return;
      }
      const auto operand = NewSet();
      Primary(*operand);
      if (exclude)
        TNvxBitArray::AndNot(Result, *operand);
      else
        TNvxBitArray::And(Result, *operand);
    }
  }

  void Primary(TNvxBitArray& Result) {
    // An operand missing at the end stays an empty set: "a+" finds what a finds, "a," finds
    // nothing.
    Result.ClearAll();
    SkipBlanks();
    if (error_ != 0 || AtEnd()) return;
    const char16_t ch = Current();
    if (ch == u'(') {
      // Bounds the recursion: the 65th parenthesis open at once fails. Closed ones are counted
      // down again.
      if (++depth_ > kFtMaxNesting) {
        error_ = kFtNestedTooDeeply;
        return;
      }
      ++pos_;
      OrTerm(Result);
      --depth_;
      if (error_ != 0) return;
      SkipBlanks();
      if (Current() != u')' || AtEnd()) {
        error_ = kFtMissingParenthesis;
        return;
      }
      ++pos_;
      return;
    }
    // Another character is left unread for the callers, which take it as an operator or a closing
    // parenthesis or end in an error.
    if (IsWildcard(ch) || splitter_.IsWordCharW(ch)) Word(Result);
  }

  static bool IsWildcard(char16_t Ch) noexcept { return Ch == u'*' || Ch == u'?'; }

  // For "ab*c" the visit starts at the prefix "ab", and the words found are matched against the
  // whole "ab*c".
  void Word(TNvxBitArray& Result) {
    const size_t start = pos_;
    while (!AtEnd() && splitter_.IsWordCharW(Current())) ++pos_;
    const size_t prefixEnd = pos_;
    while (!AtEnd() && (splitter_.IsWordCharW(Current()) || IsWildcard(Current()))) ++pos_;
    std::string prefix = NvxWideToAnsi(text_.substr(start, prefixEnd - start));
    std::string pattern = NvxWideToAnsi(text_.substr(start, pos_ - start));
    const size_t capacity = std::min(source_.WordCapacity(), kMaxShortText);
    // Stored words are cut at the capacity, so a longer search word would not equal its own entry.
    prefix.resize(std::min(prefix.size(), capacity));
    pattern.resize(std::min(pattern.size(), capacity));
    const bool wildcards = pos_ > prefixEnd;
    std::string upper = prefix + std::string(std::min(text_.size(), kMaxShortText), '\x7F');
    upper.resize(std::min(upper.size(), kMaxShortText));

    source_.VisitWordsFrom(prefix, [&](std::string_view Found, int32_t WordNo) {
      // Without wildcards nothing past the equal words can match; with them the visit runs on to
      // the upper bound.
      if (!wildcards && NvxCompareShort(Found, prefix) > 0) return false;
      if (NvxCompareShort(Found, upper) > 0) return false;
      // Marks add up in Result, which gives the union over the matching words.
      if (NvxMatchWildcard(Found, pattern)) source_.MarkLinkedRecords(WordNo, mask_, Result);
      return true;
    });
  }

  TNvxWordIndexSource& source_;
  std::u16string_view text_;
  TNvxWordSplitter splitter_;
  uint16_t mask_;
  int32_t bits_;
  char16_t and_ = u',';
  char16_t or_ = u'+';
  char16_t not_ = u'-';
  size_t pos_ = 0;
  int32_t depth_ = 0;
  int32_t error_ = 0;
};

} // namespace

int32_t NvxSearchWordIndex(TNvxWordIndexSource& Source, std::u16string_view Text, TNvxBitArray& Result,
                           const TNvxWordSearchOptions& Options) {
  Result.ClearAll();
  TWordSearch search(Source, Text, Options);
  return search.Run(Result);
}
