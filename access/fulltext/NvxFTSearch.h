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
//
// A term, once attached to an index, is evaluated into a record set as a
// whole, or stepped through match by match: First, Next and CurrentRecordNo
// walk the (keyword, record) entries of an atom's matching keywords in
// keyword order, then record order; a list walks its atoms one after the
// other.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/NvxRelationList.h"

// What a search reads of an index.
class TNvxFTSearchTarget {
public:
  using TVisitNumber = std::function<void(int32_t Number)>;

  virtual ~TNvxFTSearchTarget() = default;
  // Every keyword number whose keyword matches Pattern, each once, in keyword order.
  virtual void VisitMatchingKeywords(std::u16string_view Pattern, const TVisitNumber& Visit) = 0;
  // Every record number that holds the keyword, in ascending order.
  virtual void VisitRecordsOf(int32_t KeywordNo, const TVisitNumber& Visit) = 0;
};

class TNvxFullTextTerm {
public:
  virtual ~TNvxFullTextTerm() = default;

  // The record number of the current match; 0 when there is none.
  virtual int32_t CurrentRecordNo() const = 0;
  // 1 for an atom; a list answers for its current atom.
  virtual int16_t TermWeight() const = 0;
  // The index the term reads (not owned), and its release.
  virtual void AttachIndex(TNvxFTSearchTarget& Index) = 0;
  virtual void DetachIndex() = 0;
  // Whether the term holds for RecordNo (a negated atom: the record holds
  // none of its keywords). Moves the term's position.
  virtual bool ContainsRecord(int32_t RecordNo) = 0;
  // Positions on the first match.
  virtual void First() = 0;
  // Moves to the next match; false at the end.
  virtual bool Next() = 0;
  // Fills Result (its size is the record count) with the term's records.
  virtual void Evaluate(TNvxFulltextResult& Result) = 0;
};

class TNvxFullTextAtom final : public TNvxFullTextTerm {
public:
  TNvxFullTextAtom(bool Negated, std::u16string Pattern) : Negated(Negated), Pattern(std::move(Pattern)) {}

  const bool Negated;
  const std::u16string Pattern; // a word, possibly with "*" and "?"

  int32_t CurrentRecordNo() const override;
  int16_t TermWeight() const override { return 1; }
  void AttachIndex(TNvxFTSearchTarget& Index) override { index_ = &Index; }
  void DetachIndex() override;
  bool ContainsRecord(int32_t RecordNo) override;
  void First() override;
  bool Next() override;
  void Evaluate(TNvxFulltextResult& Result) override;
  // The keyword number of the current match; 0 when there is none.
  int32_t KeywordNo() const;

private:
  // Loads the records of keywords from Keyword on until one has any.
  void SettleOn(size_t Keyword);

  TNvxFTSearchTarget* index_ = nullptr;
  std::vector<int32_t> keywords_; // the matching keywords, found by First
  size_t keyword_ = 0;            // the current one
  std::vector<int32_t> records_;  // its records
  size_t record_ = 0;             // the current one
};

// Atoms joined by OR.
class TNvxFullTextOrList final : public TNvxFullTextTerm {
public:
  // Adds an atom for Word, not negated.
  void AddAtom(std::u16string Word);
  const std::vector<std::unique_ptr<TNvxFullTextAtom>>& Atoms() const noexcept { return atoms_; }

  int32_t CurrentRecordNo() const override;
  int16_t TermWeight() const override;
  void AttachIndex(TNvxFTSearchTarget& Index) override;
  void DetachIndex() override;
  bool ContainsRecord(int32_t RecordNo) override;
  void First() override;
  bool Next() override;
  void Evaluate(TNvxFulltextResult& Result) override;

private:
  // Moves on from atom From to the first that has a current match.
  bool SettleFrom(size_t From);

  std::vector<std::unique_ptr<TNvxFullTextAtom>> atoms_;
  size_t current_ = 0;
};

// Terms joined by AND.
class TNvxFullTextSearchCondition {
public:
  void AddTerm(std::unique_ptr<TNvxFullTextTerm> Term) { terms_.push_back(std::move(Term)); }
  const std::vector<std::unique_ptr<TNvxFullTextTerm>>& Terms() const noexcept { return terms_; }
  void AttachIndex(TNvxFTSearchTarget& Index);
  void DetachIndex();
  // Fills Result (its size is the record count) with the matching records.
  void Evaluate(TNvxFulltextResult& Result);

private:
  std::vector<std::unique_ptr<TNvxFullTextTerm>> terms_;
};

class TNvxFullTextSearchConditionParser {
public:
  TNvxFullTextSearchCondition ParseCondition(std::u16string_view Text);

private:
  void NextToken();
  bool AtWord() const noexcept;
  // A negated atom or a list; nullptr where no word follows.
  std::unique_ptr<TNvxFullTextTerm> ParseTerm();

  std::u16string_view text_;
  size_t pos_ = 0;
  std::u16string token_;
};

// The prefix of a pattern: the text before its first "*" or "?".
std::u16string_view FtPatternPrefix(std::u16string_view Pattern) noexcept;
