#pragma once
// The table expression of a query: operands joined by UNION or EXCEPT
// (TNvxSqlTableExpression, nesting to the right), each a chain of operands
// joined by INTERSECT (TNvxSqlTableTerm), each operand a table primitive:
// TABLE name, a bracketed table expression (TNvxSqlTableSimplePrimitive) or
// a select block (TNvxSqlSelectExpression, NvxSqlSelectExpression.h).
//
// SQL text renders ALL and CORRESPONDING BY, so that a printed text reads
// back as the same query.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/expression/NvxExpression.h"

class TNvxSqlSelectExpression;

class TNvxSqlTablePrimitive {
public:
  TNvxSqlTablePrimitive() = default;
  TNvxSqlTablePrimitive(const TNvxSqlTablePrimitive&) = delete;
  TNvxSqlTablePrimitive& operator=(const TNvxSqlTablePrimitive&) = delete;
  virtual ~TNvxSqlTablePrimitive();

  // The name the execution gives the relation that stands for it.
  void SetName(std::string Name) { name_ = std::move(Name); }
  virtual std::string GetName() const { return name_; }
  virtual std::string GetTableNames() const = 0;
  virtual std::string GetAliasNames() const = 0;
  virtual std::string GetSourceNames() const = 0;
  virtual std::u16string GetSqlText() const = 0;
  virtual bool IsTable() const = 0;
  virtual std::unique_ptr<TNvxSqlTablePrimitive> Clone() const = 0;
  virtual void Normalize() = 0;
  virtual void Accept(TNvxSyntaxNodeVisitor& Visitor) = 0;
  virtual void BindExpressions(TNvxDbContext& Context, uint8_t Mode) = 0;
  virtual void BindConditions(const TNvxSqlBinding& Binding) = 0;
  virtual void ReplaceAliases() = 0;
  // The select block, when the primitive is one.
  virtual TNvxSqlSelectExpression* AsSelect() noexcept { return nullptr; }

private:
  std::string name_;
};

class TNvxSqlTableExpression;

// TABLE name, or a bracketed table expression.
class TNvxSqlTableSimplePrimitive final : public TNvxSqlTablePrimitive {
public:
  explicit TNvxSqlTableSimplePrimitive(std::string TableName);
  explicit TNvxSqlTableSimplePrimitive(std::unique_ptr<TNvxSqlTableExpression> Expression);
  ~TNvxSqlTableSimplePrimitive() override;

  const std::string& TableName() const noexcept { return tableName_; }
  const std::string& Alias() const noexcept { return alias_; }
  void SetAlias(std::string Alias) { alias_ = std::move(Alias); }
  TNvxSqlTableExpression* Expression() const noexcept { return expression_.get(); }
  // Detaches the expression and names the primitive TableName instead (the
  // execution runs a bracketed expression as a table of its own).
  std::unique_ptr<TNvxSqlTableExpression> TakeExpression(std::string TableName);

  std::string GetName() const override;
  std::string GetTableNames() const override;
  std::string GetAliasNames() const override;
  std::string GetSourceNames() const override;
  // "TABLE name", or "(" expression ") ".
  std::u16string GetSqlText() const override;
  bool IsTable() const override { return !tableName_.empty(); }
  // A copy of the table name only.
  std::unique_ptr<TNvxSqlTablePrimitive> Clone() const override;
  void Normalize() override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;
  void BindExpressions(TNvxDbContext&, uint8_t) override {}
  void BindConditions(const TNvxSqlBinding&) override {}
  void ReplaceAliases() override {}

private:
  std::string tableName_;
  std::string alias_;
  std::unique_ptr<TNvxSqlTableExpression> expression_;
};

// Columns of CORRESPONDING BY; none when absent.
using TNvxSqlColumnNames = std::vector<std::string>;

// A primitive and the terms after INTERSECT.
class TNvxSqlTableTerm {
public:
  explicit TNvxSqlTableTerm(std::unique_ptr<TNvxSqlTablePrimitive> Primitive);
  ~TNvxSqlTableTerm();

  TNvxSqlTablePrimitive& Primitive() const noexcept { return *primitive_; }
  void SetPrimitive(std::unique_ptr<TNvxSqlTablePrimitive> Primitive) { primitive_ = std::move(Primitive); }
  std::unique_ptr<TNvxSqlTablePrimitive> TakePrimitive() { return std::move(primitive_); }
  TNvxSqlTableTerm* Next() const noexcept { return next_.get(); }
  void SetNext(std::unique_ptr<TNvxSqlTableTerm> Next) { next_ = std::move(Next); }
  bool All = false;
  // Present after CORRESPONDING BY.
  std::unique_ptr<TNvxSqlColumnNames> Columns;

  std::string GetTableNames() const;
  std::string GetAliasNames() const;
  std::string GetSourceNames() const;
  std::u16string GetSqlText() const;
  // Replaces a select block that reads a whole table (SELECT * FROM t) by
  // TABLE t, then normalizes each primitive.
  void Normalize();
  void BindExpressions(TNvxDbContext& Context, uint8_t Mode);
  void BindConditions(const TNvxSqlBinding& Binding);
  void ReplaceAliases();
  void Accept(TNvxSyntaxNodeVisitor& Visitor);

private:
  std::unique_ptr<TNvxSqlTablePrimitive> primitive_;
  std::unique_ptr<TNvxSqlTableTerm> next_;
};

// A term and the expression after UNION (IsUnion) or EXCEPT.
class TNvxSqlTableExpression {
public:
  explicit TNvxSqlTableExpression(std::unique_ptr<TNvxSqlTableTerm> Term);
  ~TNvxSqlTableExpression();

  TNvxSqlTableTerm& Term() const noexcept { return *term_; }
  void SetTerm(std::unique_ptr<TNvxSqlTableTerm> Term) { term_ = std::move(Term); }
  TNvxSqlTableExpression* Right() const noexcept { return right_.get(); }
  void SetRight(std::unique_ptr<TNvxSqlTableExpression> Right) { right_ = std::move(Right); }
  bool IsUnion = true;
  bool All = false;
  std::unique_ptr<TNvxSqlColumnNames> Columns;

  std::string GetTableNames() const;
  std::string GetAliasNames() const;
  std::string GetSourceNames() const;
  std::u16string GetSqlText() const;
  // One select block and nothing else; one TABLE name and nothing else.
  bool IsSingleSelect() const;
  bool IsSimpleTable() const;
  // Unwraps a bracketed table expression standing alone, then normalizes
  // each term of the chain.
  void Normalize();
  void BindExpressions(TNvxDbContext& Context, uint8_t Mode);
  void BindConditions(const TNvxSqlBinding& Binding);
  void ReplaceAliases();
  void Accept(TNvxSyntaxNodeVisitor& Visitor);

private:
  void Unwrap();

  std::unique_ptr<TNvxSqlTableTerm> term_;
  std::unique_ptr<TNvxSqlTableExpression> right_;
};

// " CORRESPONDING BY (a, b)" for a list, else nothing.
std::u16string NvxCorrespondingText(const TNvxSqlColumnNames* Columns);
