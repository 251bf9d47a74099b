/*
 * Binds a query, renders it and settles names that a sub-query cannot find in its own context.
 * Such a name climbs the chain of parent commands one level at a time until a context knows it or
 * the chain ends. Binding puts table names in place of aliases before any expression is bound. The
 * stale flag and the OnRequery callback let the execution run a sub-query again.
 */
#include "sql/statement/NvxSqlQuery.h"

#include "access/session/NvxLocSess.h"
#include "sql/expression/NvxSqlVariables.h"
#include "sql/statement/NvxSqlSelectExpression.h"
#include "storage/NvxRelation.h"

namespace {

// Finds the factors that read an outer query's value; does not enter
// sub-queries, whose outer references belong to them.
class TCheckCorrelatedVisitor final : public TNvxSyntaxNodeVisitor {
public:
  bool Correlated = false;
  // Once one outer reference has been found, the result stays true for the rest of the walk.
  void Visit(TNvxFactor& Factor) override { Correlated = Correlated || Factor.IsOuterReference(); }
  bool EntersSubQueries() const override { return false; }
};

} // namespace

TNvxSqlQuery::TNvxSqlQuery(TNvxLocalSession* Session, TNvxSqlCommand* ParentCommand,
                           std::unique_ptr<TNvxSqlTableExpression> Expression)
    : TNvxSqlCommand(Session), parent_(ParentCommand), expression_(std::move(Expression)) {}

TNvxSqlQuery::~TNvxSqlQuery() = default;

TNvxSqlSelectExpression* TNvxSqlQuery::SingleSelect() const {
  return expression_->IsSingleSelect() ? expression_->Term().Primitive().AsSelect() : nullptr;
}

void TNvxSqlQuery::Requery() {
  if (OnRequery) OnRequery();
  // Cleared only after the callback returns, so a callback that throws leaves the query stale.
  // Without a callback the flag is simply cleared.
  stale_ = false;
}

bool TNvxSqlQuery::IsCorrelated() {
  // The tree is walked again at each call, so the answer follows the current state of the binding.
  TCheckCorrelatedVisitor visitor;
  Accept(visitor);
  return visitor.Correlated;
}

std::u16string TNvxSqlQuery::GetSqlText() const {
  std::u16string text = expression_->GetSqlText();
  if (sortList_.Count() > 0) text += u" ORDER BY " + sortList_.GetSqlText();
  return text;
}

bool TNvxSqlQuery::UsesTable(std::string_view Name) const {
  const TNvxSqlSelectExpression* select = SingleSelect();
  return select != nullptr && select->UsesTable(Name);
}

void TNvxSqlQuery::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(static_cast<TNvxSqlCommand&>(*this));
  expression_->Accept(Visitor);
}

bool TNvxSqlQuery::ResolveOuterName(TNvxSimpleFactor&, std::string_view Name, TNvxSqlVariable*& Variable) {
  // The search starts at the parent, since the query's own context has already failed. A query
  // without a parent ends it.
  return parent_ != nullptr && parent_->ResolveForSubQuery(*this, Name, Variable);
}

bool TNvxSqlQuery::ResolveForSubQuery(TNvxSqlQuery& Asking, std::string_view Name, TNvxSqlVariable*& Variable) {
  // A query that is not bound yet cannot answer, and it does not pass the question on either.
  if (Context() == nullptr || Variables() == nullptr) return false;
  // The nearest context wins: a name known both here and further out is taken from here.
  if (TNvxSqlCommand::ResolveForSubQuery(Asking, Name, Variable)) return true;
  // The parent is given this query as the one asking, not the original, so a value passes down
  // through each level in between.
  return parent_ != nullptr && parent_->ResolveForSubQuery(*this, Name, Variable);
}

void TNvxSqlQuery::ReplaceAliases() {
  expression_->ReplaceAliases();
  // Both lists are matched by position. For an alias o of table orders, ORDER BY o.id becomes
  // orders.id; a pair with equal names needs no change.
  const std::vector<std::string> aliases = NvxSplitNameList(expression_->GetAliasNames());
  const std::vector<std::string> sources = NvxSplitNameList(expression_->GetSourceNames());
  for (int32_t i = 0; i < sortList_.Count(); ++i)
    for (size_t k = 0; k < aliases.size() && k < sources.size(); ++k)
      if (aliases[k] != sources[k]) sortList_.Item(i).RenameQualifier(aliases[k], sources[k]);
}

void TNvxSqlQuery::BindExpressions(TNvxDbContext& Context, uint8_t Mode) {
  TNvxSqlCommand::BindExpressions(Context, Mode);
  // Must come before the expressions are bound, so that binding meets table names and not aliases.
  ReplaceAliases();
  expression_->BindExpressions(Context, Mode);
}

void TNvxSqlQuery::BindConditions(TNvxDbContext& Context, uint8_t Mode) {
  // ResolveForSubQuery refuses while there is no context, so the context is set before the
  // conditions, which may hold sub-queries that ask for outer names.
  SetContext(Context);
  expression_->BindConditions(Binding(Context, Mode));
  TNvxSqlCommand::BindConditions(Context, Mode);
}
