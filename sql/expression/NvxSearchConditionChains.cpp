// AND and OR chains of conditions: binding, evaluation, texts and Simplify.

#include <algorithm>

#include "sql/expression/NvxSearchCondition.h"

namespace {

using Op = TNvxSqlOperator;

// The separator goes only between items, so a single item comes out unchanged, and no brackets are
// added. Each item is dereferenced, so the list must not hold a null pointer.
template <class TItems, class TText>
std::u16string Join(const TItems& Items, std::u16string_view Separator, TText Text) {
  std::u16string text;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) text += Separator;
    text += Text(*Items[i]);
  }
  return text;
}

// A factor "x IS NULL" without NOT on a single expression.
bool IsPlainIsNull(const TNvxBooleanFactor& Factor) {
  // The test for a left operand matters to the fold below, which dereferences it without asking
  // again.
  return !Factor.Not() && Factor.SubCondition() == nullptr && Factor.Operator() == Op::IsNull &&
         Factor.Left() != nullptr;
}

// The two IS NULL factors of a branch: the term's own two factors, or those
// of a bracketed condition of one term that is the term's only factor.
const TNvxBooleanTerm* BothNullTerm(const TNvxBooleanTerm& Term) {
  // Two factors of any kind pass here; the caller still has to check that both are IS NULL.
  if (Term.FactorCount() == 2) return &Term;
  if (Term.FactorCount() != 1) return nullptr;
  const TNvxBooleanFactor& only = Term.Factor(0);
  const TNvxSearchCondition* sub = only.SubCondition();
  // A NOT before the bracket would turn the branch into another condition, so it gives no match.
  if (only.Not() || sub == nullptr || sub->TermCount() != 1 || sub->Term(0).FactorCount() != 2) return nullptr;
  return &sub->Term(0);
}

} // namespace

// ---------------------------------------------------------------------------
// AND

TNvxBooleanTerm::TNvxBooleanTerm(std::unique_ptr<TNvxBooleanFactor> First) { AddFactor(std::move(First)); }

TNvxBooleanTerm::TNvxBooleanTerm(const TNvxBooleanTerm& Source) : depth_(Source.depth_) {
  factors_.reserve(Source.factors_.size());
  // Clone is virtual, so a derived factor can supply its own copy where a plain copy would cut it
  // down to the base class.
  for (const auto& factor : Source.factors_) factors_.push_back(factor->Clone());
}

TNvxBooleanTerm::~TNvxBooleanTerm() = default;

void TNvxBooleanTerm::AddFactor(std::unique_ptr<TNvxBooleanFactor> Factor) {
  // The depth is checked before the term changes. A plain predicate has depth 1, so its term gets
  // 2 and a condition holding that term 3.
  NvxSqlCheckDepth(Factor->Depth() + 1);
  depth_ = std::max(depth_, Factor->Depth() + 1);
  factors_.push_back(std::move(Factor));
}

std::unique_ptr<TNvxBooleanFactor> TNvxBooleanTerm::TakeFactor(int32_t Index) {
  // The slot stays behind as a null pointer and still counts in FactorCount. Fill it with
  // SetFactor or drop the term before calling anything that walks the factors.
  return std::move(factors_[static_cast<size_t>(Index)]);
}

void TNvxBooleanTerm::SetFactor(int32_t Index, std::unique_ptr<TNvxBooleanFactor> Factor) {
  NvxSqlCheckDepth(Factor->Depth() + 1);
  factors_[static_cast<size_t>(Index)] = std::move(Factor);
  // The replaced factor may have been the deepest, so the depth is taken anew from all factors; a
  // running maximum could not fall.
  UpdateDepth();
}

void TNvxBooleanTerm::UpdateDepth() {
  depth_ = 1;
  for (const auto& factor : factors_) depth_ = std::max(depth_, factor->Depth() + 1);
}

void TNvxBooleanTerm::Bind(const TNvxSqlBinding& Binding) {
  for (auto& factor : factors_) factor->Bind(Binding);
}

TNvxTruth TNvxBooleanTerm::Evaluate(TNvxSqlReads& Reads) {
  TNvxTruth result = TNvxTruth::True;
  for (auto& factor : factors_) {
    const TNvxTruth next = factor->Evaluate(Reads);
    // Factors after a false one are not evaluated, so the slots they would read are not added to
    // Reads.
    if (next == TNvxTruth::False) return next;
    // An undecided factor does not end the loop, since a later false one still decides: Undecided,
    // True, False gives False.
    if (next == TNvxTruth::Undecided) result = next;
  }
  return result;
}

std::u16string TNvxBooleanTerm::ToSqlText() const {
  return Join(factors_, u" AND ", [](const TNvxBooleanFactor& Factor) { return Factor.ToSqlText(); });
}

std::u16string TNvxBooleanTerm::NativeText(bool Negated) const {
  if (!Negated) return Join(factors_, u" AND ", [](const TNvxBooleanFactor& Factor) { return Factor.NativeText(false); });
  // The OR list carries no brackets of its own; a caller that joins it with AND must add them. A
  // factor that has a NOT of its own comes out here without it.
  return Join(factors_, u" OR ", [](const TNvxBooleanFactor& Factor) { return Factor.NativeText(true); });
}

void TNvxBooleanTerm::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (auto& factor : factors_) factor->ReplaceQualifier(Old, New);
}

void TNvxBooleanTerm::Simplify() {
  for (auto& factor : factors_) {
    factor->Simplify();
    TNvxSearchCondition* sub = factor->SubCondition();
    // "a AND (b OR c)" needs its brackets, and "(b AND c)" holds two factors where this slot takes
    // one. "((b))" does qualify, because the inner condition was simplified just before.
    if (factor->Not() || sub == nullptr || sub->TermCount() != 1 || sub->Term(0).FactorCount() != 1) continue;
    std::unique_ptr<TNvxSearchCondition> taken = factor->TakeSubCondition();
    // The predicate keeps its own NOT, so "(NOT b)" becomes "NOT b". The emptied inner condition
    // is discarded with its null slot.
    factor = taken->Term(0).TakeFactor(0);
  }
  UpdateDepth();
}

void TNvxBooleanTerm::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  for (auto& factor : factors_) factor->Accept(Visitor);
}

void TNvxBooleanTerm::CollectSlots(TNvxRltnSet& Slots) const {
  for (const auto& factor : factors_) factor->CollectSlots(Slots);
}

void TNvxBooleanTerm::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const auto& factor : factors_) factor->CollectQualifiers(Qualifiers);
}

// ---------------------------------------------------------------------------
// OR

TNvxSearchCondition::TNvxSearchCondition(std::unique_ptr<TNvxBooleanTerm> First) { AddTerm(std::move(First)); }

TNvxSearchCondition::TNvxSearchCondition(std::unique_ptr<TNvxBooleanFactor> Factor)
    : TNvxSearchCondition(std::make_unique<TNvxBooleanTerm>(std::move(Factor))) {}

TNvxSearchCondition::TNvxSearchCondition(const TNvxSearchCondition& Source) : depth_(Source.depth_) {
  terms_.reserve(Source.terms_.size());
  for (const auto& term : Source.terms_) terms_.push_back(std::make_unique<TNvxBooleanTerm>(*term));
}

TNvxSearchCondition::~TNvxSearchCondition() = default;

void TNvxSearchCondition::AddTerm(std::unique_ptr<TNvxBooleanTerm> Term) {
  NvxSqlCheckDepth(Term->Depth() + 1);
  depth_ = std::max(depth_, Term->Depth() + 1);
  terms_.push_back(std::move(Term));
}

void TNvxSearchCondition::UpdateDepth() {
  depth_ = 1;
  for (const auto& term : terms_) depth_ = std::max(depth_, term->Depth() + 1);
}

void TNvxSearchCondition::WalkNodes(const TNvxSqlBinding& Binding) {
  for (auto& term : terms_) term->Bind(Binding);
}

// The braced pair builds a TNvxSqlBinding, which selects the other overload.
void TNvxSearchCondition::WalkNodes(TNvxDbContext& Context, uint8_t Flags) { WalkNodes({Context, Flags}); }

TNvxTruth TNvxSearchCondition::Evaluate(TNvxSqlReads& Reads) {
  TNvxTruth result = TNvxTruth::False;
  for (auto& term : terms_) {
    const TNvxTruth next = term->Evaluate(Reads);
    // The mirror of the AND chain: Undecided, True gives True, while Undecided, False stays
    // Undecided. Terms after a true one add nothing to Reads.
    if (next == TNvxTruth::True) return next;
    if (next == TNvxTruth::Undecided) result = next;
  }
  return result;
}

bool TNvxSearchCondition::IsTrue() {
  TNvxSqlReads reads;
  // An undecided outcome counts as not true, and the slots read are thrown away.
  return Evaluate(reads) == TNvxTruth::True;
}

std::u16string TNvxSearchCondition::ToSqlText() const {
  return Join(terms_, u" OR ", [](const TNvxBooleanTerm& Term) { return Term.ToSqlText(); });
}

std::u16string TNvxSearchCondition::NativeText(bool Negated) const {
  if (!Negated) return Join(terms_, u" OR ", [](const TNvxBooleanTerm& Term) { return Term.NativeText(false); });
  // NOT (a OR b) is NOT a AND NOT b; a negated term is an OR list.
  const bool joined = terms_.size() > 1;
  return Join(terms_, u" AND ", [joined](const TNvxBooleanTerm& Term) {
    const std::u16string text = Term.NativeText(true);
    // NOT (a AND b OR c) becomes (NOT a OR NOT b) AND NOT c. Without the brackets AND would bind
    // first. A lone term needs none here, as a factor brackets its whole sub-condition.
    return joined && Term.FactorCount() > 1 ? u"(" + text + u")" : text;
  });
}

void TNvxSearchCondition::ReplaceQualifier(std::string_view Old, std::string_view New) {
  for (auto& term : terms_) term->ReplaceQualifier(Old, New);
}

void TNvxSearchCondition::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  for (auto& term : terms_) term->Accept(Visitor);
}

void TNvxSearchCondition::CollectSlots(TNvxRltnSet& Slots) const {
  for (const auto& term : terms_) term->CollectSlots(Slots);
}

void TNvxSearchCondition::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const auto& term : terms_) term->CollectQualifiers(Qualifiers);
}

void TNvxSearchCondition::Simplify() {
  // The terms go first: the steps below then see "a = b" where "(a = b)" stood.
  for (auto& term : terms_) term->Simplify();
  // A condition that is one bracketed condition takes over its terms.
  while (terms_.size() == 1 && terms_.front()->FactorCount() == 1) {
    TNvxBooleanFactor& only = terms_.front()->Factor(0);
    if (only.Not() || only.SubCondition() == nullptr) break;
    // Taking the inner condition out keeps it alive while the next assignment destroys the factor
    // that owned it. After that assignment the reference to the factor is dead, so the loop
    // fetches it again.
    std::unique_ptr<TNvxSearchCondition> sub = only.TakeSubCondition();
    terms_ = std::move(sub->terms_);
  }
  // The fold may remove a term and leaves the depth alone, so UpdateDepth has to come after it.
  FoldNullSafeEquality();
  UpdateDepth();
}

// "a = b OR (a IS NULL AND b IS NULL)" (or "NOT a <> b" as its first branch)
// becomes the one predicate "a null-safe-equals b".
bool TNvxSearchCondition::FoldNullSafeEquality() {
  // Only this order of branches is recognised: the equality first, the IS NULL pair second.
  if (terms_.size() != 2 || terms_[0]->FactorCount() != 1) return false;
  TNvxBooleanFactor& equal = terms_[0]->Factor(0);
  const bool isEqual = equal.SubCondition() == nullptr && equal.Left() != nullptr && equal.Right() != nullptr &&
                       ((equal.Operator() == Op::Equal && !equal.Not()) ||
                        (equal.Operator() == Op::NotEqual && equal.Not()));
  const TNvxBooleanTerm* nulls = BothNullTerm(*terms_[1]);
  if (!isEqual || nulls == nullptr) return false;
  const TNvxBooleanFactor& first = nulls->Factor(0);
  const TNvxBooleanFactor& second = nulls->Factor(1);
  if (!IsPlainIsNull(first) || !IsPlainIsNull(second)) return false;
  const TNvxExpression& a = *equal.Left();
  const TNvxExpression& b = *equal.Right();
  // Each operand must be matched by its own IS NULL, in either order; "a IS NULL AND a IS NULL"
  // does not pass for a and b.
  const bool sameOrder = first.Left()->SameAs(a) && second.Left()->SameAs(b);
  const bool swapped = first.Left()->SameAs(b) && second.Left()->SameAs(a);
  if (!sameOrder && !swapped) return false;
  equal.SetOperator(Op::NullSafeEqual);
  // In the form "NOT a <> b" the NOT is used up by the change of operator; left standing, it would
  // negate the new predicate.
  equal.SetNot(false);
  // This destroys the IS NULL branch, and with it what nulls, first and second refer to. The
  // operands a and b belong to the first term and remain.
  terms_.pop_back();
  return true;
}
