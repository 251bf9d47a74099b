#pragma once
// A column of CREATE TABLE, ALTER TABLE and CAST: name, SQL type (codes of
// sql/lexer/NvxSqlVocabulary.h), size, precision, specification (an
// auto-number's display text, a Link's or Relation's table, an enumeration's
// values), nullability and DEFAULT; and a CHECK constraint of a table.

#include <cstdint>
#include <memory>
#include <string>

#include "sql/expression/NvxSearchCondition.h"
#include "storage/NvxRelationColumns.h"

class TNvxSqlColumnDefinition {
public:
  TNvxSqlColumnDefinition(std::string Name, uint8_t SqlType) : Name(std::move(Name)), SqlType(SqlType) {}
  TNvxSqlColumnDefinition(const TNvxSqlColumnDefinition& Source);
  TNvxSqlColumnDefinition& operator=(const TNvxSqlColumnDefinition&) = delete;

  std::string Name;
  uint8_t SqlType;
  int32_t Size = 0;      // CHAR, VARCHAR, WCHAR, VARWCHAR
  int32_t Precision = 0; // the FLOAT family, TIME, AUTOINC
  std::string Specification;
  bool Nullable = true;

  TNvxExpression* Default() const noexcept { return default_.get(); }
  void SetDefault(std::unique_ptr<TNvxExpression> Expression) { default_ = std::move(Expression); }

  // The engine's column description (Info comes cleared): name, column type,
  // size or precision, specification ("[x]" as "${x}"; "$1" for an
  // auto-number without one), the nullable flag and the DEFAULT's native text.
  void FillColumnInfo(TNvxColumnInfoRec& Info) const;
  // The type with its arguments and nullability, as the parser reads it
  // ("CHAR(20) NOT NULL").
  std::u16string GetTypeText() const;
  // Name, type and DEFAULT.
  std::u16string GetSqlText() const;

private:
  std::unique_ptr<TNvxExpression> default_;
};

class TNvxSqlCheckConstraint {
public:
  explicit TNvxSqlCheckConstraint(std::string Name) : Name(std::move(Name)) {}

  std::string Name;
  TNvxSearchCondition* Condition() const noexcept { return condition_.get(); }
  void SetCondition(std::unique_ptr<TNvxSearchCondition> Condition) { condition_ = std::move(Condition); }

private:
  std::unique_ptr<TNvxSearchCondition> condition_;
};
