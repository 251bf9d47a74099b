#pragma once
// TNvxSqlCommand: the base of every statement the parser builds (queries,
// data-changing and definition statements). A command knows the tables it
// uses, renders itself as SQL text that the parser reads back as the same
// statement, binds its expressions and conditions in an evaluation context,
// and rewrites its freshly parsed tree once (Normalize).
//
// Name lists (GetTableNames, GetAliasNames) are comma text of names each in
// double quotes ("a","b"), so that they read back as comma text.
//
// A tree is used by one statement and one thread. Binding raises ENvxEngine
// (sql/expression/NvxSqlErrors.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expression/NvxExpression.h"

class TNvxDbContext;
class TNvxLocalSession;
class TNvxSqlQuery;

// The link through which an outer command feeds the value of one column of
// its current row into a correlated sub-query: the sub-query, the outer
// table's slot and 1-based column, and the variable that carries the value.
class TSqlOuterReference {
public:
  TSqlOuterReference(TNvxSqlQuery& Query, int16_t Column, TNvxRltnIdx Slot, TNvxSqlVariable& Variable)
      : Query(Query), Slot(Slot), Column(Column), Variable(Variable) {}

  TNvxSqlQuery& Query;
  TNvxRltnIdx Slot;
  int16_t Column;
  TNvxSqlVariable& Variable;
};

// Bind modes: the flags of sql/expression (NvxSqlBind).
class TNvxSqlCommand {
public:
  explicit TNvxSqlCommand(TNvxLocalSession* Session) : session_(Session) {}
  virtual ~TNvxSqlCommand();
  TNvxSqlCommand(const TNvxSqlCommand&) = delete;
  TNvxSqlCommand& operator=(const TNvxSqlCommand&) = delete;

  TNvxLocalSession* Session() const noexcept { return session_; }
  TNvxDbContext* Context() const noexcept { return context_; }
  // The table the statement changes or defines; empty for queries.
  const std::string& TableName() const noexcept { return tableName_; }
  void SetTableName(std::string Name) { tableName_ = std::move(Name); }
  bool Bound() const noexcept { return bound_; }
  // The statement's variables, where the values fed into sub-queries live.
  TNvxSqlVariableList* Variables() const noexcept { return variables_; }
  void SetVariables(TNvxSqlVariableList* Variables) noexcept { variables_ = Variables; }
  const std::vector<std::unique_ptr<TSqlOuterReference>>& OuterReferences() const noexcept { return outer_; }
  void AddOuterReference(std::unique_ptr<TSqlOuterReference> Reference) { outer_.push_back(std::move(Reference)); }

  // The tables the statement uses. Base: TableName.
  virtual std::string GetTableNames() const;
  // The qualifiers of its columns. Base: one empty name.
  virtual std::string GetAliasNames() const;
  // The statement as SQL text that parses back to the same statement.
  virtual std::u16string GetSqlText() const = 0;
  // The statement refers to that table (the engine's table-name comparison).
  virtual bool UsesTable(std::string_view Name) const;
  // The visitor on the command, then on its parts.
  virtual void Accept(TNvxSyntaxNodeVisitor& Visitor);
  // Resolves a name the context does not know (an outer reference of a
  // correlated sub-query) to a variable. Base: false.
  virtual bool ResolveOuterName(TNvxSimpleFactor& Node, std::string_view Name, TNvxSqlVariable*& Variable);
  // A sub-query asks for a name it does not know: when this command's
  // context has the column, the variable (in Variables) through which the
  // column's value in the current row feeds Asking, an outer reference of
  // this command. Base: false when the context does not know the name.
  virtual bool ResolveForSubQuery(TNvxSqlQuery& Asking, std::string_view Name, TNvxSqlVariable*& Variable);
  virtual void BindExpressions(TNvxDbContext& Context, uint8_t Mode);
  // Stores Context, binds the conditions and sets Bound.
  virtual void BindConditions(TNvxDbContext& Context, uint8_t Mode);
  // The engine column type of a column of the statement's tables; Type is
  // left alone when none has it.
  virtual void ColumnType(std::string_view QualifiedName, int16_t& Type) const;
  // Rewrites the parsed tree into the form the execution expects.
  virtual void Normalize() {}

  // Refreshes the variables of the outer references from the current rows
  // of Context; a sub-query whose value changed is marked stale.
  void RefreshOuterValues();

  // What the command's trees are bound with: Context, Mode and this
  // command's ResolveOuterName as the resolver.
  TNvxSqlBinding Binding(TNvxDbContext& Context, uint8_t Mode);

protected:
  void SetContext(TNvxDbContext& Context) noexcept { context_ = &Context; }
  void SetBound() noexcept { bound_ = true; }

private:
  TNvxLocalSession* session_;
  TNvxDbContext* context_ = nullptr;
  TNvxSqlVariableList* variables_ = nullptr;
  std::string tableName_;
  std::vector<std::unique_ptr<TSqlOuterReference>> outer_;
  TNvxSqlResolver resolver_;
  bool bound_ = false;
};

// ---- helpers of the name lists

// Name in double quotes.
std::string NvxQuotedName(std::string_view Name);
// Two comma lists joined by "," (an empty one is left out).
std::string NvxJoinNameLists(const std::string& A, const std::string& B);
// The names of a quoted comma list.
std::vector<std::string> NvxSplitNameList(std::string_view List);

// Finds a column among the tables of a quoted comma list: a name "T.C" (or
// "{T.C}") in table T, a bare name in the first table that has it. The slot
// and the 1-based column; false when none.
bool NvxFindSqlColumn(TNvxLocalSession& Session, std::string_view Name, std::string_view TableList, TNvxRltnIdx& Slot,
                      int16_t& Column);
