/*
 * Gives statements their common behaviour, above all the feeding of outer column values into
 * correlated sub-queries. BindConditions stores the context; ResolveForSubQuery can then find a
 * column in it and create a variable with an outer reference; RefreshOuterValues later reads the
 * current rows through those references and marks affected sub-queries stale. Variables have to be
 * set before a sub-query asks for a name. The name-list helpers at the end serve the search for
 * columns by table.
 */
#include "sql/statement/NvxSqlCommand.h"

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxString.h"
#include "language/values/Nvx02Solver.h"
#include "sql/expression/NvxSqlVariables.h"
#include "sql/statement/NvxSqlQuery.h"
#include "storage/NvxRelation.h"

TNvxSqlCommand::~TNvxSqlCommand() = default;

std::string TNvxSqlCommand::GetTableNames() const { return NvxQuotedName(tableName_); }

std::string TNvxSqlCommand::GetAliasNames() const { return "\"\""; }

bool TNvxSqlCommand::UsesTable(std::string_view Name) const { return NvxSameTableName(Name, tableName_); }

void TNvxSqlCommand::Accept(TNvxSyntaxNodeVisitor& Visitor) { Visitor.Visit(*this); }

bool TNvxSqlCommand::ResolveOuterName(TNvxSimpleFactor&, std::string_view, TNvxSqlVariable*&) { return false; }

bool TNvxSqlCommand::ResolveForSubQuery(TNvxSqlQuery& Asking, std::string_view Name, TNvxSqlVariable*& Variable) {
  // Without a bound context, a variable list and a session the name counts as unknown, and the
  // caller gets false instead of an error.
  if (context_ == nullptr || variables_ == nullptr || session_ == nullptr) return false;
  int16_t column = 0;
  TNvxRltnIdx slot = 0;
  if (!context_->FindColumn(Name, false, column, slot)) return false;
  const TNvxRelation* relation = session_->RelationBySlot(slot);
  const TNvxColumnDef* definition = relation != nullptr ? relation->GetColumnDef(column) : nullptr;
  // The variable is handed to the statement's list and the outer reference keeps only a C++
  // reference to it, so the list must outlive any use of outer_. When the relation or column
  // definition is not found, the variable is made without a definition.
  TNvxSqlVariable& variable = variables_->Add(
      std::make_unique<TNvxSqlVariable>(Name, definition != nullptr ? definition->Clone() : nullptr));
  AddOuterReference(std::make_unique<TSqlOuterReference>(Asking, column, slot, variable));
  Variable = &variable;
  return true;
}

void TNvxSqlCommand::BindExpressions(TNvxDbContext&, uint8_t) {}

void TNvxSqlCommand::BindConditions(TNvxDbContext& Context, uint8_t) {
  // Only the address is kept, so Context must stay alive for as long as names are resolved or
  // outer values refreshed.
  context_ = &Context;
  bound_ = true;
}

// Searches through the session's tables rather than context_, so it also works before the
// conditions are bound.
void TNvxSqlCommand::ColumnType(std::string_view QualifiedName, int16_t& Type) const {
  if (session_ == nullptr) return;
  TNvxRltnIdx slot = 0;
  int16_t column = 0;
  if (!NvxFindSqlColumn(*session_, QualifiedName, GetTableNames(), slot, column)) return;
  if (const TNvxRelation* relation = session_->RelationBySlot(slot)) Type = relation->GetColumnType(column);
}

TNvxSqlBinding TNvxSqlCommand::Binding(TNvxDbContext& Context, uint8_t Mode) {
  // The binding carries the address of resolver_, so the function is a member built once, not a
  // local. It calls the virtual ResolveOuterName, so a derived command's override takes effect.
  if (!resolver_) {
    resolver_ = [this](TNvxSqlCommand*, TNvxSimpleFactor& Factor, std::string_view Name, TNvxSqlVariable*& Variable) {
      return ResolveOuterName(Factor, Name, Variable);
    };
  }
  return TNvxSqlBinding{Context, Mode, &resolver_, this};
}

void TNvxSqlCommand::RefreshOuterValues() {
  if (context_ == nullptr || session_ == nullptr) return;
  TNvxSolverBase& solver = NvxSqlEvaluator(*session_);
  TNvxVariant value;
  for (const std::unique_ptr<TSqlOuterReference>& reference : outer_) {
    TNvxAccessor* accessor = context_->AccessorBySlot(reference->Slot);
    if (accessor == nullptr) continue;
    // Cleared for every reference, so that a column that cannot be read does not pass on the value
    // of the reference before it.
    value.Init();
    (void)accessor->GetColumnValue(reference->Column, value);
    TNvxVariant& held = reference->Variable.Value;
    constexpr int16_t kEqual = 2;
    // A variable that is still empty takes its first value without a comparison. Case counts here:
    // a change from "abc" to "ABC" must make the sub-query run again. Any code other than equal is
    // treated as a change, which costs at most one extra run.
    if (!held.IsEmpty() && solver.CompareVariants(held, value, TNvxCollateFlags::CaseSensitive) == kEqual) continue;
    held = value;
    reference->Query.MarkStale();
  }
}

// ---------------------------------------------------------------------------
// Name lists

std::string NvxQuotedName(std::string_view Name) { return "\"" + std::string(Name) + "\""; }

std::string NvxJoinNameLists(const std::string& A, const std::string& B) {
  if (A.empty()) return B;
  if (B.empty()) return A;
  return A + "," + B;
}

std::vector<std::string> NvxSplitNameList(std::string_view List) {
  std::vector<std::string> names;
  size_t i = 0;
  // A comma inside quotes belongs to the name: "a,b",c gives the two names a,b and c. A quoted
  // empty name is kept as an empty entry, an empty list gives no names, and a trailing comma adds
  // none.
  while (i < List.size()) {
    std::string name;
    if (List[i] == '"') {
      ++i;
      while (i < List.size() && List[i] != '"') name.push_back(List[i++]);
      ++i; // the closing quote
    } else {
      while (i < List.size() && List[i] != ',') name.push_back(List[i++]);
    }
    names.push_back(std::move(name));
    while (i < List.size() && List[i] != ',') ++i;
    ++i; // the comma
  }
  return names;
}

bool NvxFindSqlColumn(TNvxLocalSession& Session, std::string_view Name, std::string_view TableList, TNvxRltnIdx& Slot,
                      int16_t& Column) {
  std::string name(Name);
  if (!name.empty() && name.front() == '{') {
    name.erase(0, 1);
    if (!name.empty() && name.back() == '}') name.pop_back();
  }
  // The split is at the first dot, so T.C.D means column C.D of table T. Without a dot the table
  // stays empty and every listed table is tried in order.
  const size_t dot = name.find('.');
  const std::string table = dot == std::string::npos ? std::string() : name.substr(0, dot);
  const std::string column = dot == std::string::npos ? name : name.substr(dot + 1);
  for (const std::string& listed : NvxSplitNameList(TableList)) {
    if (!table.empty() && NvxCompareStr(listed, table) != 0) continue;
    const TNvxRltnIdx slot = Session.SlotByName(listed);
    const TNvxRelation* relation = slot > 0 ? Session.RelationBySlot(slot) : nullptr;
    // A listed table that the session has no relation for is passed over, and the search goes on
    // with the next.
    if (relation == nullptr) continue;
    const int16_t index = relation->ColumnIndexOfName(column);
    if (index > 0) {
      Slot = slot;
      Column = index;
      return true;
    }
    // The named table was found but lacks the column, so the search ends here. Slot and Column are
    // written only on success.
    if (!table.empty()) return false;
  }
  return false;
}
