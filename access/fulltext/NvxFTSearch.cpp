/*
 * Turns a search text into a condition and finds the records that meet it. The parser builds
 * terms, each an or-list of words or one negated word; the condition joins its terms with AND.
 * After AttachIndex, Evaluate fills a result set from the index, while First and Next on atoms and
 * lists step through records one at a time. Record number 0 stands for no current record
 * throughout.
 */
#include "access/fulltext/NvxFTSearch.h"

#include <algorithm>

#include "access/fulltext/NvxFTWords.h"

namespace {

bool IsOperator(char16_t Ch) noexcept { return Ch == u',' || Ch == u'+' || Ch == u'/' || Ch == u'-'; }

// Result of the same size and names as Like, empty.
TNvxFulltextResult EmptyLike(const TNvxFulltextResult& Like) {
  return TNvxFulltextResult(Like.Name(), Like.GetBitCount(), Like.Text());
}

} // namespace

// find_first_of gives npos without a wildcard, and min turns that into the full length: 'haus*'
// gives 'haus', 'haus' stays whole and '*' gives an empty prefix.
std::u16string_view FtPatternPrefix(std::u16string_view Pattern) noexcept {
  return Pattern.substr(0, std::min(Pattern.find_first_of(u"*?"), Pattern.size()));
}

// ---------------------------------------------------------------------------
// Atoms

void TNvxFullTextAtom::DetachIndex() {
  index_ = nullptr;
  keywords_.clear();
  records_.clear();
  keyword_ = record_ = 0;
}

int32_t TNvxFullTextAtom::CurrentRecordNo() const { return record_ < records_.size() ? records_[record_] : 0; }

int32_t TNvxFullTextAtom::KeywordNo() const {
  return record_ < records_.size() && keyword_ < keywords_.size() ? keywords_[keyword_] : 0;
}

// Loads the records of the first keyword, from the given one on, that has any. If none has,
// records_ stays empty, which Next and CurrentRecordNo take as the end.
void TNvxFullTextAtom::SettleOn(size_t Keyword) {
  records_.clear();
  record_ = 0;
  for (keyword_ = Keyword; keyword_ < keywords_.size(); ++keyword_) {
    index_->VisitRecordsOf(keywords_[keyword_], [&](int32_t RecordNo) { records_.push_back(RecordNo); });
    if (!records_.empty()) return;
  }
}

// Collects the matching keywords at once but reads records for one keyword at a time. Negated
// plays no part here: the cursor walks the records that do hold the word.
void TNvxFullTextAtom::First() {
  keywords_.clear();
  records_.clear();
  keyword_ = record_ = 0;
  if (index_ == nullptr) return;
  index_->VisitMatchingKeywords(Pattern, [&](int32_t KeywordNo) { keywords_.push_back(KeywordNo); });
  SettleOn(0);
}

// Goes keyword by keyword, so a record holding two words that match the pattern comes up twice.
bool TNvxFullTextAtom::Next() {
  if (record_ >= records_.size()) return false;
  if (++record_ < records_.size()) return true;
  SettleOn(keyword_ + 1);
  return !records_.empty();
}

// Restarts the cursor and walks it until the record is found, so a caller's own walk is lost. The
// comparison with Negated flips the answer: found and negated gives false.
bool TNvxFullTextAtom::ContainsRecord(int32_t RecordNo) {
  First();
  bool found = CurrentRecordNo() == RecordNo;
  while (!found && Next()) found = CurrentRecordNo() == RecordNo;
  return found != Negated;
}

// A negated atom starts from the full set and takes records out. Without an index it therefore
// yields every record, a plain one none.
void TNvxFullTextAtom::Evaluate(TNvxFulltextResult& Result) {
  if (Negated)
    Result.IncludeAll();
  else
    Result.ClearAll();
  if (index_ == nullptr) return;
  index_->VisitMatchingKeywords(Pattern, [&](int32_t KeywordNo) {
    index_->VisitRecordsOf(KeywordNo, [&](int32_t RecordNo) {
      if (Negated)
        Result.Exclude(RecordNo);
      else
        Result.Include(RecordNo);
    });
  });
}

// ---------------------------------------------------------------------------
// Lists

void TNvxFullTextOrList::AddAtom(std::u16string Word) {
  atoms_.push_back(std::make_unique<TNvxFullTextAtom>(false, std::move(Word)));
}

int32_t TNvxFullTextOrList::CurrentRecordNo() const {
  return current_ < atoms_.size() ? atoms_[current_]->CurrentRecordNo() : 0;
}

int16_t TNvxFullTextOrList::TermWeight() const {
  return current_ < atoms_.size() ? atoms_[current_]->TermWeight() : int16_t{1};
}

void TNvxFullTextOrList::AttachIndex(TNvxFTSearchTarget& Index) {
  for (const auto& atom : atoms_) atom->AttachIndex(Index);
}

void TNvxFullTextOrList::DetachIndex() {
  for (const auto& atom : atoms_) atom->DetachIndex();
  current_ = 0;
}

// Relies on First having been called on the atoms; one without a match reports record 0 and is
// passed over.
bool TNvxFullTextOrList::SettleFrom(size_t From) {
  for (current_ = From; current_ < atoms_.size(); ++current_)
    if (atoms_[current_]->CurrentRecordNo() != 0) return true;
  return false;
}

void TNvxFullTextOrList::First() {
  for (const auto& atom : atoms_) atom->First();
  (void)SettleFrom(0);
}

// Atoms are walked one after another, not merged, so records come in no overall order and may
// repeat.
bool TNvxFullTextOrList::Next() {
  if (current_ >= atoms_.size()) return false;
  if (atoms_[current_]->Next()) return true;
  return SettleFrom(current_ + 1);
}

bool TNvxFullTextOrList::ContainsRecord(int32_t RecordNo) {
  return std::any_of(atoms_.begin(), atoms_.end(), [&](const auto& Atom) { return Atom->ContainsRecord(RecordNo); });
}

void TNvxFullTextOrList::Evaluate(TNvxFulltextResult& Result) {
  Result.ClearAll();
  for (size_t i = 0; i < atoms_.size(); ++i) {
    if (i == 0) {
      atoms_[i]->Evaluate(Result);
      continue;
    }
    // An atom's Evaluate resets the set it is given, so later atoms need a set of their own before
    // the OR.
    TNvxFulltextResult atom = EmptyLike(Result);
    atoms_[i]->Evaluate(atom);
    Result.OrWith(atom);
  }
}

// ---------------------------------------------------------------------------
// Conditions

void TNvxFullTextSearchCondition::AttachIndex(TNvxFTSearchTarget& Index) {
  for (const auto& term : terms_) term->AttachIndex(Index);
}

void TNvxFullTextSearchCondition::DetachIndex() {
  for (const auto& term : terms_) term->DetachIndex();
}

void TNvxFullTextSearchCondition::Evaluate(TNvxFulltextResult& Result) {
  Result.ClearAll();
  for (size_t i = 0; i < terms_.size(); ++i) {
    // The first term writes straight into Result; an AND with the cleared set would leave nothing.
    if (i == 0) {
      terms_[i]->Evaluate(Result);
      continue;
    }
    TNvxFulltextResult term = EmptyLike(Result);
    terms_[i]->Evaluate(term);
    Result.AndWith(term);
  }
}

// ---------------------------------------------------------------------------
// The parser

void TNvxFullTextSearchConditionParser::NextToken() {
  while (pos_ < text_.size() && FtIsSeparator(text_[pos_]) && !IsOperator(text_[pos_])) ++pos_;
  // An empty token_ marks the end of the text. '/' is turned into '+', so the parser handles a
  // single OR sign.
  token_.clear();
  if (pos_ >= text_.size()) return;
  if (IsOperator(text_[pos_])) {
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

// Returns nullptr when an operator has no word after it. On success token_ is already the first
// token behind the term.
std::unique_ptr<TNvxFullTextTerm> TNvxFullTextSearchConditionParser::ParseTerm() {
  if (token_ == u"-") {
    NextToken();
    if (!AtWord()) return nullptr;
    auto atom = std::make_unique<TNvxFullTextAtom>(true, token_);
    NextToken();
    return atom;
  }
  if (token_ == u"+") NextToken();
  if (!AtWord()) return nullptr;
  auto list = std::make_unique<TNvxFullTextOrList>();
  list->AddAtom(token_);
  NextToken();
  while (token_ == u"+") {
    NextToken();
    // A '+' without a word ends the list but keeps its words: 'haus + -boot' gives the list
    // 'haus', and '-' then starts a negated term.
    if (!AtWord()) break;
    list->AddAtom(token_);
    NextToken();
  }
  return list;
}

TNvxFullTextSearchCondition TNvxFullTextSearchConditionParser::ParseCondition(std::u16string_view Text) {
  text_ = Text;
  pos_ = 0;
  NextToken();
  TNvxFullTextSearchCondition condition;
  // Terms need no sign between them, and a comma is merely skipped: 'haus / boot -hof' means haus
  // or boot, and not hof. Skipping the operator that ParseTerm could not use makes sure the loop
  // moves on.
  while (!token_.empty()) {
    if (std::unique_ptr<TNvxFullTextTerm> term = ParseTerm())
      condition.AddTerm(std::move(term));
    else if (!AtWord())
      NextToken(); // an operator without its word
  }
  // Nothing to search for: every record with at least one word.
  if (condition.Terms().empty()) {
    // A condition without terms would evaluate to an empty set. A text of operators alone, such as
    // '+ ,', also ends up here.
    auto list = std::make_unique<TNvxFullTextOrList>();
    list->AddAtom(u"");
    condition.AddTerm(std::move(list));
  }
  return condition;
}
