/*
 * Turns a search text into terms and evaluates them over record numbers. The parser works one
 * token ahead: token_ holds the current word or operator, and an empty token_ marks the end of the
 * text. Evaluation builds upward from the atoms: each gathers the records of its matching
 * keywords, a term ORs its atoms, and the condition ANDs its terms.
 */
#include "access/NvxFTSearch.h"

#include "access/NvxFTWords.h"

namespace {

bool IsOperator(char16_t Ch) noexcept { return Ch == u',' || Ch == u'+' || Ch == u'/' || Ch == u'-'; }

void EvaluateAtom(const TNvxFullTextAtom& Atom, TNvxFTSearchTarget& Target, TNvxFulltextResult& Result) {
  // A negated atom starts with all records and takes out those found, so a pattern that matches no
  // keyword leaves them all in.
  if (Atom.Negated)
    Result.IncludeAll();
  else
    Result.ClearAll();
  Target.VisitMatchingKeywords(Atom.Pattern, [&](int32_t KeywordNo) {
    Target.VisitRecordsOf(KeywordNo, [&](int32_t RecordNo) {
      if (Atom.Negated)
        Result.Exclude(RecordNo);
      else
        Result.Include(RecordNo);
    });
  });
}

void EvaluateTerm(const TNvxFullTextTerm& Term, TNvxFTSearchTarget& Target, TNvxFulltextResult& Result) {
  Result.ClearAll();
  for (size_t i = 0; i < Term.Atoms.size(); ++i) {
    if (i == 0) {
      EvaluateAtom(Term.Atoms[i], Target, Result);
      continue;
    }
    // EvaluateAtom overwrites its result, so each further atom needs one of its own with the same
    // bit count before the OR.
    TNvxFulltextResult atom(Result.Name(), Result.GetBitCount(), Result.Text());
    EvaluateAtom(Term.Atoms[i], Target, atom);
    Result.OrWith(atom);
  }
}

} // namespace

std::u16string_view FtPatternPrefix(std::u16string_view Pattern) noexcept {
  // Without a wildcard find_first_of gives npos, which min turns into the whole length: 'ha?s*'
  // gives 'ha', '*aus' an empty prefix.
  return Pattern.substr(0, std::min(Pattern.find_first_of(u"*?"), Pattern.size()));
}

void TNvxFullTextSearchCondition::Evaluate(TNvxFTSearchTarget& Target, TNvxFulltextResult& Result) const {
  Result.ClearAll();
  for (size_t i = 0; i < Terms.size(); ++i) {
    if (i == 0) {
      EvaluateTerm(Terms[i], Target, Result);
      continue;
    }
    TNvxFulltextResult term(Result.Name(), Result.GetBitCount(), Result.Text());
    EvaluateTerm(Terms[i], Target, term);
    Result.AndWith(term);
  }
}

void TNvxFullTextSearchConditionParser::NextToken() {
  while (pos_ < text_.size() && FtIsSeparator(text_[pos_]) && !IsOperator(text_[pos_])) ++pos_;
  token_.clear();
  if (pos_ >= text_.size()) return;
  if (IsOperator(text_[pos_])) {
    // A '/' becomes '+' here, so ParseTerm has one OR sign to test for.
    token_.assign(1, text_[pos_] == u'/' ? u'+' : text_[pos_]);
    ++pos_;
    return;
  }
  const size_t start = pos_;
  while (pos_ < text_.size() && !FtIsSeparator(text_[pos_])) ++pos_;
  token_.assign(text_.substr(start, pos_ - start));
}

bool TNvxFullTextSearchConditionParser::AtWord() const noexcept {
  return !token_.empty() && !(token_.size() == 1 && IsOperator(token_[0]));
}

bool TNvxFullTextSearchConditionParser::ParseTerm(TNvxFullTextTerm& Term) {
  Term.Atoms.clear();
  // A negated term takes a single word: in '-a+b' the '+' opens the next term, which gives NOT a
  // AND b.
  if (token_ == u"-") {
    NextToken();
    if (!AtWord()) return false;
    Term.Atoms.push_back({true, token_});
    NextToken();
    return true;
  }
  if (token_ == u"+") NextToken();
  if (!AtWord()) return false;
  Term.Atoms.push_back({false, token_});
  NextToken();
  while (token_ == u"+") {
    NextToken();
    // The token after a '+' without a word is left for the next term: 'a+-b' gives a AND NOT b.
    if (!AtWord()) break;
    Term.Atoms.push_back({false, token_});
    NextToken();
  }
  return true;
}

TNvxFullTextSearchCondition TNvxFullTextSearchConditionParser::Parse(std::u16string_view Text) {
  // text_ only refers to the caller's characters, which must live until Parse returns; the
  // patterns are copies.
  text_ = Text;
  pos_ = 0;
  NextToken();
  TNvxFullTextSearchCondition condition;
  while (!token_.empty()) {
    TNvxFullTextTerm term;
    // ParseTerm fails only on a token that is no word, such as the ',' in 'a,b'; skipping it keeps
    // the loop moving.
    if (ParseTerm(term))
      condition.Terms.push_back(std::move(term));
    else if (!AtWord())
      NextToken(); // an operator without its word
  }
  // Nothing to search for: every record with at least one word.
  if (condition.Terms.empty()) condition.Terms.push_back({{{false, u""}}});
  return condition;
}
