#pragma once
// Search texts of the full-text index and their evaluation.
//
// A search text is a sequence of terms joined by AND, each optionally followed
// by ",": a term is a word list 'a+b+c' (or 'a/b/c'), any of whose words
// matches, or a negated word '-a', which matches every record that holds none
// of the word's keywords. Words may hold "*" (any run) and "?" (any one
// character); case is ignored. So 'kaiser wilhelm' and 'kaiser,wilhelm' find
// records holding both words, 'kaiser+könig' either, 'kaiser -wilhelm' the
// first without the second. An empty text matches every record that has at
// least one indexed word.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/NvxRelationList.h"

// What a search reads of an index.
class TNvxFTSearchTarget {
public:
  using TVisitNumber = std::function<void(int32_t Number)>;

  virtual ~TNvxFTSearchTarget() = default;
  // Every keyword number whose keyword matches Pattern, each once.
  virtual void VisitMatchingKeywords(std::u16string_view Pattern, const TVisitNumber& Visit) = 0;
  // Every record number that holds the keyword.
  virtual void VisitRecordsOf(int32_t KeywordNo, const TVisitNumber& Visit) = 0;
};

struct TNvxFullTextAtom {
  bool Negated = false;
  std::u16string Pattern;
};

// A term: one negated atom, or a list of atoms joined by OR.
struct TNvxFullTextTerm {
  std::vector<TNvxFullTextAtom> Atoms;
};

struct TNvxFullTextSearchCondition {
  std::vector<TNvxFullTextTerm> Terms;

  // Fills Result (its size is the record count) with the matching records.
  void Evaluate(TNvxFTSearchTarget& Target, TNvxFulltextResult& Result) const;
};

class TNvxFullTextSearchConditionParser {
public:
  TNvxFullTextSearchCondition Parse(std::u16string_view Text);

private:
  void NextToken();
  bool AtWord() const noexcept;
  bool ParseTerm(TNvxFullTextTerm& Term);

  std::u16string_view text_;
  size_t pos_ = 0;
  std::u16string token_;
};

// The prefix of a pattern: the text before its first "*" or "?".
std::u16string_view FtPatternPrefix(std::u16string_view Pattern) noexcept;
