#pragma once
// TNvxSqlQuery: a query statement, a table expression and its ORDER BY list.
// As a sub-query it has a parent command, takes the values of outer columns
// through variables (correlated sub-queries, NvxSqlSubQuery.h) and is run
// again only when one of them changed (MarkStale, Requery).

#include <functional>
#include <memory>
#include <string>

#include "sql/statement/NvxSqlCommand.h"
#include "sql/statement/NvxSqlSortSpecification.h"
#include "sql/statement/NvxSqlTableExpression.h"

class TNvxRelation;

class TNvxSqlQuery final : public TNvxSqlCommand {
public:
  TNvxSqlQuery(TNvxLocalSession* Session, TNvxSqlCommand* ParentCommand,
               std::unique_ptr<TNvxSqlTableExpression> Expression);
  ~TNvxSqlQuery() override;

  TNvxSqlCommand* ParentCommand() const noexcept { return parent_; }
  void SetParentCommand(TNvxSqlCommand* Parent) noexcept { parent_ = Parent; }
  TNvxSqlTableExpression& Expression() const noexcept { return *expression_; }
  TNvxSqlSortSpecificationList& SortList() noexcept { return sortList_; }
  const TNvxSqlSortSpecificationList& SortList() const noexcept { return sortList_; }
  TNvxRelation* Relation() const noexcept { return relation_; }
  void SetRelation(TNvxRelation* Relation) noexcept { relation_ = Relation; }

  // The select block of a query that is one select block; none otherwise.
  TNvxSqlSelectExpression* SingleSelect() const;

  // ---- re-running a sub-query
  // Installed by the execution: runs the query again.
  std::function<void()> OnRequery;
  bool IsStale() const noexcept { return stale_; }
  void MarkStale() noexcept { stale_ = true; }
  // OnRequery, then not stale.
  void Requery();
  // A factor of the query reads a value of an outer query (after binding).
  bool IsCorrelated();

  std::string GetTableNames() const override { return expression_->GetTableNames(); }
  std::string GetAliasNames() const override { return expression_->GetAliasNames(); }
  // The table expression, then " ORDER BY " and the sort list.
  std::u16string GetSqlText() const override;
  // Only a single select block tells; any other query answers false.
  bool UsesTable(std::string_view Name) const override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;
  // A name its own context does not know is asked of the parent command.
  bool ResolveOuterName(TNvxSimpleFactor& Node, std::string_view Name, TNvxSqlVariable*& Variable) override;
  // A name of this query's context (the base), else of its parent's, which
  // then feeds this query (the value reaches Asking through this query).
  bool ResolveForSubQuery(TNvxSqlQuery& Asking, std::string_view Name, TNvxSqlVariable*& Variable) override;
  void BindExpressions(TNvxDbContext& Context, uint8_t Mode) override;
  void BindConditions(TNvxDbContext& Context, uint8_t Mode) override;
  void Normalize() override { expression_->Normalize(); }

private:
  // Every qualifier of the query and its sort list that names an alias
  // names the table instead.
  void ReplaceAliases();

  TNvxSqlCommand* parent_;
  std::unique_ptr<TNvxSqlTableExpression> expression_;
  TNvxSqlSortSpecificationList sortList_;
  TNvxRelation* relation_ = nullptr;
  bool stale_ = false;
};
