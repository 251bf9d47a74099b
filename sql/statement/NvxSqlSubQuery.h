#pragma once
// Predicates over a sub-query and the full-text predicate.
//
// TNvxSqlSubQueryComparison holds EXISTS (q), x IN (q) and the quantified
// comparisons x op ALL|ANY|SOME (q). Bind rewrites every one of them into an
// EXISTS over a correlated sub-query (x becomes an outer reference):
//   x IN (SELECT y FROM t WHERE c)  ->  EXISTS (SELECT y FROM t WHERE y = x AND (c))
//   x op ANY (SELECT y ...)         ->  EXISTS (SELECT y ... WHERE y mirrored-op x ...)
//   x op ALL (SELECT y ...)         ->  NOT EXISTS (SELECT y ... WHERE y negated-mirrored-op x ...)
// The comparison goes into HAVING when the sub-query's block is grouped or
// DISTINCT, else into WHERE. A quantified LIKE or HAS has no such rewrite and
// is refused at Bind with error 25, a query of more than one column under
// IN, ANY or ALL with error 57.
//
// Evaluate runs the sub-query again when it is stale and is true when the
// query's result relation holds a row. When none holds, IN, ANY and ALL are
// undecided, as in standard SQL, where a row compares undecided: when the
// query as written (the probe, a second sub-command run only when asked)
// has rows and x is NULL or one of its values is. So x NOT IN (q) holds
// neither for a NULL x over rows nor when q gives a NULL; over no rows it
// holds. The predicate owns its query until the execution takes it
// (TakeQuery) to run it as a command of its own.
//
// Neither predicate has a native form: their native texts are refused with
// error 187, so that a cursor's SQL filter never compiles a placeholder.

#include <memory>
#include <string>

#include "sql/expression/NvxSearchCondition.h"
#include "sql/statement/NvxSqlQuery.h"

class TNvxSqlSubQueryComparison final : public TNvxBooleanFactor {
public:
  explicit TNvxSqlSubQueryComparison(std::unique_ptr<TNvxSqlQuery> Query);
  TNvxSqlSubQueryComparison(const TNvxSqlSubQueryComparison& Source);
  ~TNvxSqlSubQueryComparison() override;
  std::unique_ptr<TNvxBooleanFactor> Clone() const override;

  // Written with ALL (false for ANY, SOME, IN and EXISTS).
  bool All() const noexcept { return all_; }
  void SetAll(bool All) noexcept { all_ = All; }
  TNvxSqlQuery* Query() const noexcept { return query_ ? query_.get() : borrowed_; }
  // Hands the query to the execution; the predicate keeps a pointer to it.
  std::unique_ptr<TNvxSqlQuery> TakeQuery();
  TNvxRelation* Relation() const noexcept { return relation_; }
  void SetRelation(TNvxRelation* Relation) noexcept { relation_ = Relation; }
  // The query as written and its result, for IN, ANY and ALL (above).
  void SetProbe(TNvxSqlQuery* Query, TNvxRelation* Relation) noexcept {
    probe_ = Query;
    probeRelation_ = Relation;
  }

  // The rewrite into EXISTS (above); binds nothing else.
  void Bind(const TNvxSqlBinding& Binding) override;
  TNvxTruth Evaluate(TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string NativeText(bool Negated) const override;
  void ReplaceQualifier(std::string_view Old, std::string_view New) override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;

private:
  void Rewrite();
  // No row decides the comparison: whether one leaves it undecided.
  bool Undecided(TNvxSqlReads& Reads);

  std::unique_ptr<TNvxSqlQuery> query_;
  TNvxSqlQuery* borrowed_ = nullptr;
  TNvxRelation* relation_ = nullptr;
  bool all_ = false;
  // x of a comparison, bound in the outer query.
  std::unique_ptr<TNvxExpression> outer_;
  TNvxSqlQuery* probe_ = nullptr;
  TNvxRelation* probeRelation_ = nullptr;
  // What the probe's last run gave: rows, and a NULL among its values.
  bool probeRead_ = false;
  bool probeRows_ = false;
  bool probeNull_ = false;
};

// CONTAINS (text IN t.*) or CONTAINS (text IN *): true for the records the
// full-text search found in the table (the context's primary table for *).
class TNvxSqlFulltextPredicate final : public TNvxBooleanFactor {
public:
  explicit TNvxSqlFulltextPredicate(std::string TableName);
  TNvxSqlFulltextPredicate(const TNvxSqlFulltextPredicate& Source) = default;
  std::unique_ptr<TNvxBooleanFactor> Clone() const override;

  const std::string& TableName() const noexcept { return tableName_; }
  TNvxAccessor* Accessor() const noexcept { return accessor_; }
  int32_t SlotLevel() const noexcept { return slotLevel_; }
  // The search text's value.
  std::u16string SearchText();

  // Binds the search text, finds the table's accessor (error 50 when the
  // context has none) and gives it a new, empty full-text result.
  void Bind(const TNvxSqlBinding& Binding) override;
  TNvxTruth Evaluate(TNvxSqlReads& Reads) override;
  std::u16string ToSqlText() const override;
  std::u16string NativeText(bool Negated) const override;
  void ReplaceQualifier(std::string_view Old, std::string_view New) override;

private:
  std::string tableName_;
  TNvxAccessor* accessor_ = nullptr;
  TNvxRltnIdx slot_ = 0;
  int32_t slotLevel_ = 0;
};
