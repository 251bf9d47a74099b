/*
 * Evaluates predicates over a sub-query by turning them into a test for rows, and full-text
 * predicates by looking up the current record in a found set. For sub-queries the order is Bind,
 * which rewrites the inner select, then TakeQuery, SetRelation and SetProbe from the execution,
 * then Evaluate for each outer row. The rewritten query answers whether a deciding row exists; the
 * probe is consulted only when there is none. For CONTAINS, Bind installs an empty result on the
 * accessor, and Evaluate reads whatever result the accessor holds by then.
 */
#include "sql/statement/NvxSqlSubQuery.h"

#include <algorithm>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlNames.h"
#include "sql/statement/NvxSqlSelectExpression.h"
#include "storage/NvxRelation.h"
#include "storage/NvxRelationList.h"

namespace {

using Op = TNvxSqlOperator;

// Renames qualifiers in every condition of a sub-query.
class TReplaceOuterAliasVisitor final : public TNvxSyntaxNodeVisitor {
public:
  // The names are copied into strings, so the visitor does not depend on the caller's buffers
  // during the walk.
  TReplaceOuterAliasVisitor(std::string_view From, std::string_view To) : from_(From), to_(To) {}
  void Visit(TNvxSearchCondition& Condition) override { Condition.ReplaceQualifier(from_, to_); }

private:
  std::string from_;
  std::string to_;
};

} // namespace

// ---------------------------------------------------------------------------
// Sub-query comparisons

TNvxSqlSubQueryComparison::TNvxSqlSubQueryComparison(std::unique_ptr<TNvxSqlQuery> Query) : query_(std::move(Query)) {}

// The copy borrows the query instead of cloning it, so the query's owner must outlive the copy.
// The outer value is cloned, as each predicate owns its own. The probe's cached answers are not
// taken over: probeRead_ starts false, and the copy reads the probe itself when first needed.
TNvxSqlSubQueryComparison::TNvxSqlSubQueryComparison(const TNvxSqlSubQueryComparison& Source)
    : TNvxBooleanFactor(Source),
      borrowed_(Source.Query()),
      relation_(Source.relation_),
      all_(Source.all_),
      outer_(Source.outer_ ? Source.outer_->Clone() : nullptr),
      probe_(Source.probe_),
      probeRelation_(Source.probeRelation_) {}

TNvxSqlSubQueryComparison::~TNvxSqlSubQueryComparison() = default;

std::unique_ptr<TNvxBooleanFactor> TNvxSqlSubQueryComparison::Clone() const {
  return std::make_unique<TNvxSqlSubQueryComparison>(*this);
}

std::unique_ptr<TNvxSqlQuery> TNvxSqlSubQueryComparison::TakeQuery() {
  // The pointer is saved before the move empties query_, so Query() goes on working. Call this
  // once, while the predicate still owns the query; otherwise borrowed_ would be set to null.
  borrowed_ = query_.get();
  return std::move(query_);
}

void TNvxSqlSubQueryComparison::Bind(const TNvxSqlBinding& Binding) {
  // A written EXISTS needs no rewrite, and one that Rewrite produced must not be rewritten again,
  // since its left side is gone.
  if (Operator() == Op::Exists) return;
  // The clone must be made before Rewrite, which takes the left side away and turns it into an
  // outer reference inside the sub-query. Undecided needs x in its plain form, bound in the outer
  // query.
  if (Left() != nullptr) outer_ = Left()->Clone();
  Rewrite();
  outer_->Bind(Binding);
}

void TNvxSqlSubQueryComparison::Rewrite() {
  // Errors are raised before anything is changed, so their text shows the comparison as it was
  // written.
  if (Operator() == Op::Like || Operator() == Op::Has) NvxRaiseSqlError(NvxErr::SyntaxError, ToSqlText());
  TNvxSqlSelectExpression* select = Query() != nullptr ? Query()->SingleSelect() : nullptr;
  if (select == nullptr || select->ElementCount() == 0 || !select->Element(0).HasExpression())
    NvxRaiseSqlError(NvxErr::SyntaxError, ToSqlText());
  // One value per row to compare with (the stars are expanded by now).
  if (select->ElementCount() != 1) NvxRaiseSqlError(NvxErr::ColumnCountMismatch, ToSqlText());
  if (Left() == nullptr) NvxRaiseSqlError(NvxErr::SyntaxError, ToSqlText());

  auto comparison = std::make_unique<TNvxBooleanFactor>();
  // A clone is compared, because the element itself stays in the select list as the query's
  // column.
  comparison->SetLeft(select->Element(0).Expression()->Clone());
  const uint8_t written = static_cast<uint8_t>(Operator() == Op::In ? Op::Equal : Operator());
  const uint8_t mirrored = NvxMirroredOperator(written);
  // The operator is mirrored because the sides swap, and for ALL it is negated too, so that the
  // query looks for a counterexample. x < ALL (q) first becomes y > x, then y <= x. With x = 5 and
  // values 7 and 9 no row meets y <= 5, so NOT EXISTS holds; a value 3 would meet it and make the
  // predicate false.
  comparison->SetOperator(static_cast<Op>(all_ ? NvxNegatedOperator(mirrored) : mirrored));
  std::unique_ptr<TNvxExpression> outer = TakeLeft();
  outer->MakeOuterReferences();
  comparison->SetRight(std::move(outer));
  // The flag is flipped rather than set, so a written NOT before an ALL comparison cancels out and
  // leaves a plain EXISTS.
  if (all_) SetNot(!Not());
  SetOperator(Op::Exists);

  auto term = std::make_unique<TNvxBooleanTerm>(std::move(comparison));
  // An aggregate such as MAX(y) has its value only after grouping, so the comparison cannot go
  // into WHERE there.
  const bool intoHaving = select->IsAggregated() || select->Distinct;
  std::unique_ptr<TNvxSearchCondition> old = intoHaving ? select->TakeHaving() : select->TakeWhere();
  if (old) {
    // The old condition becomes one bracketed factor. If it is a OR b, the result is y = x AND (a
    // OR b), so the new comparison limits both branches.
    auto bracket = std::make_unique<TNvxBooleanFactor>();
    bracket->SetSubCondition(std::move(old));
    term->AddFactor(std::move(bracket));
  }
  auto condition = std::make_unique<TNvxSearchCondition>(std::move(term));
  if (intoHaving) select->SetHaving(std::move(condition));
  else select->SetWhere(std::move(condition));
}

TNvxTruth TNvxSqlSubQueryComparison::Evaluate(TNvxSqlReads& Reads) {
  Reads.Volatile = true; // the outcome depends on other tables' rows
  if (TNvxSqlQuery* query = Query()) {
    // The outer row's values first: a correlated query is stale when they changed.
    if (TNvxSqlCommand* outer = query->ParentCommand()) outer->RefreshOuterValues();
    if (query->IsStale()) query->Requery();
  }
  // For ALL a row found here is a counterexample, and Not() below turns it into false. A found row
  // settles the outcome, so the probe is not asked then.
  const bool found = relation_ != nullptr && relation_->GetRecordCount() > 0;
  if (!found && Undecided(Reads)) return TNvxTruth::Undecided;
  return (found != Not()) ? TNvxTruth::True : TNvxTruth::False;
}

bool TNvxSqlSubQueryComparison::Undecided(TNvxSqlReads& Reads) {
  // A written EXISTS has no outer_ and is therefore always decided.
  if (probe_ == nullptr || probeRelation_ == nullptr || outer_ == nullptr) return false;
  // The probe's answers are kept between outer rows and read again only when the probe is stale or
  // has not been read yet.
  if (probe_->IsStale() || !probeRead_) {
    if (probe_->IsStale()) probe_->Requery();
    probeRows_ = probeRelation_->GetRecordCount() > 0;
    probeNull_ = false;
    // At least one byte is allocated, so that record.data() points at real storage even for a
    // record size of zero.
    std::vector<uint8_t> record(static_cast<size_t>(std::max(probeRelation_->GetRecordSize(), 1)));
    // Records are numbered from 1, and one NULL is enough to end the scan.
    for (int32_t row = 1; row <= probeRelation_->GetRecordCount() && !probeNull_; ++row) {
      if (const TNvxResult read = probeRelation_->ReadRecord(row, record.data()); read.Failed())
        NvxRaiseSqlError(read.ErrorNumber(), NvxAnsiToWide(probeRelation_->Services().ErrorArg()));
      TNvxVariant value;
      probeRelation_->GetFieldAsVariant(record.data(), 1, value);
      probeNull_ = value.IsNull();
    }
    probeRead_ = true;
  }
  // Over no rows the answer is settled even for a NULL x: IN and ANY are false and ALL is true.
  if (!probeRows_) return false;
  // For 5 NOT IN (1, NULL) no row matches, but the NULL leaves it undecided. For 5 NOT IN (1, 2) x
  // is checked next, is not NULL, and the predicate is true.
  if (probeNull_) return true;
  TNvxVariant left;
  outer_->Evaluate(left, Reads);
  return left.IsNull();
}

// Before Bind this prints the comparison as written, with SOME shown as ANY; afterwards the
// operator is Exists and the rewritten query is printed.
std::u16string TNvxSqlSubQueryComparison::ToSqlText() const {
  const std::u16string prefix = Not() ? u"NOT " : u"";
  const std::u16string query = Query() != nullptr ? Query()->GetSqlText() : u"";
  if (Operator() == Op::Exists) return prefix + u"EXISTS (" + query + u")";
  const std::u16string left = Left() != nullptr ? Left()->ToSqlText() : u"";
  if (Operator() == Op::In) return prefix + left + u" IN (" + query + u")";
  return prefix + left + u" " + NvxSqlOperatorText(static_cast<uint8_t>(Operator())) + (all_ ? u" ALL (" : u" ANY (") +
         query + u")";
}

std::u16string TNvxSqlSubQueryComparison::NativeText(bool) const { NvxRefuseNativeText(u"sub-query " + ToSqlText()); }

void TNvxSqlSubQueryComparison::ReplaceQualifier(std::string_view Old, std::string_view New) {
  TNvxBooleanFactor::ReplaceQualifier(Old, New);
  if (outer_) outer_->ReplaceQualifier(Old, New);
  // The conditions inside the query can name outer tables, so they must follow the rename. The
  // probe is a separate query and needs its own walk.
  TReplaceOuterAliasVisitor visitor(Old, New);
  if (Query() != nullptr) Query()->Accept(visitor);
  if (probe_ != nullptr) probe_->Accept(visitor);
}

void TNvxSqlSubQueryComparison::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  TNvxBooleanFactor::Accept(Visitor);
  if (Query() != nullptr && Visitor.EntersSubQueries()) Query()->Accept(Visitor);
}

// ---------------------------------------------------------------------------
// CONTAINS

TNvxSqlFulltextPredicate::TNvxSqlFulltextPredicate(std::string TableName) : tableName_(std::move(TableName)) {
  SetOperator(Op::Contains);
}

std::unique_ptr<TNvxBooleanFactor> TNvxSqlFulltextPredicate::Clone() const {
  return std::make_unique<TNvxSqlFulltextPredicate>(*this);
}

std::u16string TNvxSqlFulltextPredicate::SearchText() {
  TNvxVariant value;
  Left()->Evaluate(value);
  // A NULL or empty value gives an empty search text instead of being converted.
  return value.IsNull() || value.IsEmpty() ? std::u16string() : NvxAnsiToWide(value.ToString());
}

void TNvxSqlFulltextPredicate::Bind(const TNvxSqlBinding& Binding) {
  Left()->Bind(Binding);
  TNvxDbContext& context = Binding.Context;
  slot_ = tableName_.empty() ? context.PrimarySlot() : context.Session().SlotByName(tableName_);
  // The accessor is borrowed from the context, so the predicate must not be evaluated after the
  // context has released it.
  accessor_ = slot_ > 0 ? context.AccessorBySlot(slot_) : nullptr;
  if (accessor_ == nullptr) NvxRaiseSqlError(NvxErr::UnknownIdentifier, NvxAnsiToWide(tableName_));
  slotLevel_ = context.IndexOfSlot(slot_);
  // The new result is made for the relation's present record count and replaces any earlier one,
  // so hits of a former search do not carry over.
  accessor_->SetFulltextResult(
      std::make_unique<TNvxFulltextResult>(std::string(), accessor_->Relation().GetRecordCount(), std::u16string()));
}

TNvxTruth TNvxSqlFulltextPredicate::Evaluate(TNvxSqlReads& Reads) {
  if (accessor_ == nullptr) NvxRaiseSqlError(NvxErr::InvalidSearchCondition, ToSqlText());
  // Reports the table's slot as read, because the outcome changes with that table's current
  // record.
  Reads.Read(slot_);
  const TNvxFulltextResult* result = accessor_->FulltextResult();
  const bool found = result != nullptr && result->Contains(accessor_->RecordNo());
  return (found != Not()) ? TNvxTruth::True : TNvxTruth::False;
}

std::u16string TNvxSqlFulltextPredicate::ToSqlText() const {
  const std::u16string table = tableName_.empty() ? u"*" : NvxSqlNameText(NvxAnsiToWide(tableName_)) + u".*";
  return (Not() ? u"NOT " : u"") + (u"CONTAINS (" + Left()->ToSqlText() + u" IN " + table + u")");
}

std::u16string TNvxSqlFulltextPredicate::NativeText(bool) const { NvxRefuseNativeText(u"full-text test " + ToSqlText()); }

void TNvxSqlFulltextPredicate::ReplaceQualifier(std::string_view Old, std::string_view New) {
  TNvxBooleanFactor::ReplaceQualifier(Old, New);
  if (!tableName_.empty() && NvxCompareStr(tableName_, Old) == 0) tableName_ = New;
}
