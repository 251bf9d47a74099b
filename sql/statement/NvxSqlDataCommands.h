#pragma once
// The statements that change rows: DELETE FROM t [WHERE c], INSERT INTO t
// [(columns)] VALUES (...) | query, UPDATE t SET c = v, ... [WHERE c].
//
// UPDATE and INSERT assign as SQL does: every value is computed from the row
// as it was before any of them is stored (SET a = b, b = a exchanges), and a
// store that fails raises its own error.

#include <memory>
#include <string>
#include <vector>

#include "sql/expression/NvxSearchCondition.h"
#include "sql/statement/NvxSqlCommand.h"
#include "sql/statement/NvxSqlQuery.h"

class TNvxSqlDeleteCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  TNvxSearchCondition* Condition() const noexcept { return condition_.get(); }
  void SetCondition(std::unique_ptr<TNvxSearchCondition> Condition) { condition_ = std::move(Condition); }

  std::u16string GetSqlText() const override;
  void Normalize() override;
  void BindConditions(TNvxDbContext& Context, uint8_t Mode) override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;

private:
  std::unique_ptr<TNvxSearchCondition> condition_;
};

// Columns and values by position, shared by INSERT and UPDATE.
class TNvxSqlAssignments {
public:
  void AddColumn(std::unique_ptr<TNvxExpression> Column) { columns_.push_back(std::move(Column)); }
  void AddValue(std::unique_ptr<TNvxExpression> Value) { values_.push_back(std::move(Value)); }
  int32_t ColumnCount() const noexcept { return static_cast<int32_t>(columns_.size()); }
  int32_t ValueCount() const noexcept { return static_cast<int32_t>(values_.size()); }
  TNvxExpression& Column(int32_t Index) const { return *columns_[static_cast<size_t>(Index)]; }
  TNvxExpression& Value(int32_t Index) const { return *values_[static_cast<size_t>(Index)]; }
  // The column reference's name (code page 1252).
  std::string ColumnName(int32_t Index) const;

  // Binds each column that has a value, lets the value's literal adopt the
  // column's type, and binds the value.
  void Bind(const TNvxSqlBinding& Binding);
  // Evaluates every value, then stores each into its column.
  void AssignValues();
  void AcceptValues(TNvxSyntaxNodeVisitor& Visitor);

private:
  std::vector<std::unique_ptr<TNvxExpression>> columns_;
  std::vector<std::unique_ptr<TNvxExpression>> values_;
};

class TNvxSqlInsertCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  TNvxSqlAssignments& Assignments() noexcept { return assignments_; }
  const TNvxSqlAssignments& Assignments() const noexcept { return assignments_; }
  TNvxSqlQuery* Query() const noexcept { return query_.get(); }
  void SetQuery(std::unique_ptr<TNvxSqlQuery> Query) { query_ = std::move(Query); }
  // Hands the source query to the execution, which runs it first.
  std::unique_ptr<TNvxSqlQuery> TakeQuery() { return std::move(query_); }
  // Replaces the row source by the query TABLE Name.
  void SetSourceTable(std::string Name);
  void AssignValues() { assignments_.AssignValues(); }

  std::string GetTableNames() const override;
  std::u16string GetSqlText() const override;
  void Normalize() override;
  // Without a column list the values go to the table's first columns.
  void BindExpressions(TNvxDbContext& Context, uint8_t Mode) override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;

private:
  TNvxSqlAssignments assignments_;
  std::unique_ptr<TNvxSqlQuery> query_;
};

class TNvxSqlUpdateCommand final : public TNvxSqlCommand {
public:
  using TNvxSqlCommand::TNvxSqlCommand;

  TNvxSqlAssignments& Assignments() noexcept { return assignments_; }
  const TNvxSqlAssignments& Assignments() const noexcept { return assignments_; }
  TNvxSearchCondition* Condition() const noexcept { return condition_.get(); }
  void SetCondition(std::unique_ptr<TNvxSearchCondition> Condition) { condition_ = std::move(Condition); }
  void AssignValues() { assignments_.AssignValues(); }

  std::u16string GetSqlText() const override;
  void Normalize() override;
  void BindExpressions(TNvxDbContext& Context, uint8_t Mode) override;
  void BindConditions(TNvxDbContext& Context, uint8_t Mode) override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;

private:
  TNvxSqlAssignments assignments_;
  std::unique_ptr<TNvxSearchCondition> condition_;
};
