/*
 * Stores a statement's variables in the order added and finds them by linear search.
 */
#include "sql/expression/NvxSqlVariables.h"

#include "foundation/NvxString.h"

TNvxSqlVariable::TNvxSqlVariable(std::string_view Name, std::unique_ptr<TNvxColumnDef> ColumnDef)
    : name_(Name), columnDef_(std::move(ColumnDef)) {}

// An equal name is not looked for. The returned reference survives later additions, since the
// vector holds pointers.
TNvxSqlVariable& TNvxSqlVariableList::Add(std::unique_ptr<TNvxSqlVariable> Variable) {
  variables_.push_back(std::move(Variable));
  return *variables_.back();
}

TNvxSqlVariable* TNvxSqlVariableList::Find(std::string_view Name) const {
  for (const auto& variable : variables_)
    if (NvxCompareStr(variable->Name(), Name) == 0) return variable.get();
  return nullptr;
}
