#pragma once
// The named variables of a statement (":name" in SQL text): the value the
// statement's caller binds, and the definition of the column a variable was
// compared with, so that its value converts like that column's.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/NvxVariant.h"
#include "storage/NvxRelationColumns.h"

class TNvxSqlVariable {
public:
  TNvxSqlVariable(std::string_view Name, std::unique_ptr<TNvxColumnDef> ColumnDef);

  const std::string& Name() const noexcept { return name_; }
  const TNvxColumnDef* ColumnDef() const noexcept { return columnDef_.get(); }
  void SetColumnDef(std::unique_ptr<TNvxColumnDef> Definition) { columnDef_ = std::move(Definition); }
  // The value the caller set; empty until then. Values persist between
  // executions of the statement.
  TNvxVariant Value;
  void GetValue(TNvxVariant& Out) const { Out = Value; }

private:
  std::string name_;
  std::unique_ptr<TNvxColumnDef> columnDef_;
};

class TNvxSqlVariableList {
public:
  // Takes the variable; the list owns it.
  TNvxSqlVariable& Add(std::unique_ptr<TNvxSqlVariable> Variable);
  // The first variable whose name compares equal (the engine's comparison
  // without case); none when no variable has it.
  TNvxSqlVariable* Find(std::string_view Name) const;
  int32_t Count() const noexcept { return static_cast<int32_t>(variables_.size()); }
  TNvxSqlVariable& Item(int32_t Index) const { return *variables_[static_cast<size_t>(Index)]; }

private:
  std::vector<std::unique_ptr<TNvxSqlVariable>> variables_;
};
