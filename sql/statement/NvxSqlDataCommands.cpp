/*
 * Renders, binds and walks the syntax trees of DELETE, INSERT and UPDATE, and stores the computed
 * values into columns. INSERT and UPDATE share one assignment list in which the column and the
 * value at the same index belong together. Binding comes first: it ties columns and values to a
 * database context, and for an INSERT without a column list it also creates the missing columns.
 * AssignValues can then evaluate and store, once for each row. An INSERT takes its rows either
 * from the value list or from a query, and the query wins wherever both could apply.
 */
#include "sql/statement/NvxSqlDataCommands.h"

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSess.h"
#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/expression/NvxSqlNames.h"
#include "storage/NvxRelation.h"

namespace {

std::u16string TableText(const std::string& Name) { return NvxSqlNameText(NvxAnsiToWide(Name)); }

} // namespace

// ---------------------------------------------------------------------------
// DELETE

std::u16string TNvxSqlDeleteCommand::GetSqlText() const {
  std::u16string text = u"DELETE FROM " + TableText(TableName());
  // A null condition means that no WHERE was given, so the text names the whole table.
  if (condition_) text += u" WHERE " + condition_->ToSqlText();
  return text;
}

void TNvxSqlDeleteCommand::Normalize() {
  if (condition_) condition_->Simplify();
}

void TNvxSqlDeleteCommand::BindConditions(TNvxDbContext& Context, uint8_t Mode) {
  SetContext(Context);
  if (condition_) condition_->WalkNodes(Binding(Context, Mode));
  TNvxSqlCommand::BindConditions(Context, Mode);
}

void TNvxSqlDeleteCommand::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  TNvxSqlCommand::Accept(Visitor);
  if (condition_) condition_->Accept(Visitor);
}

// ---------------------------------------------------------------------------
// Assignments

std::string TNvxSqlAssignments::ColumnName(int32_t Index) const {
  const TNvxFactor* factor = Column(Index).SingleFactor();
  // An empty result means the entry is not a plain column reference, for example an expression of
  // several factors. The cast below relies on this test.
  if (factor == nullptr || !factor->IsColumn()) return {};
  return NvxWideToAnsi(static_cast<const TNvxSimpleFactor*>(factor)->Name());
}

void TNvxSqlAssignments::Bind(const TNvxSqlBinding& Binding) {
  for (size_t i = 0; i < values_.size(); ++i) {
    // An INSERT can hold more values than columns. A surplus value is still bound, but has no
    // column to take a type from, while a column without a value is left unbound.
    if (i < columns_.size()) {
      columns_[i]->Bind(Binding);
      // The order matters: the column is bound first so that its type is known, and the value is
      // bound last, after the adoption. SingleFactor gives null for a compound value such as a +
      // 1, which then adopts nothing.
      if (TNvxFactor* first = values_[i]->SingleFactor()) first->AdoptColumn(*columns_[i]);
    }
    values_[i]->Bind(Binding);
  }
}

void TNvxSqlAssignments::AssignValues() {
  // The shorter list decides: with three columns and two values the third column is not touched.
  const size_t count = std::min(columns_.size(), values_.size());
  // Results are held here so that no store can change what a later value reads. With a = 1 and b =
  // 2, SET a = b, b = a computes {2, 1} and stores a = 2, b = 1; storing inside the first loop
  // would give 2 and 2.
  std::vector<TNvxVariant> computed(count);
  for (size_t i = 0; i < count; ++i) values_[i]->Evaluate(computed[i]);
  for (size_t i = 0; i < count; ++i) {
    auto* column = static_cast<TNvxSimpleFactor*>(columns_[i]->SingleFactor());
    // Only a lone column reference can be stored to. The test runs as each column's turn comes,
    // after all values have been evaluated.
    if (column == nullptr || !column->IsColumn()) NvxRaiseSqlError(NvxErr::UnknownIdentifier, columns_[i]->ToSqlText());
    column->StoreColumnValue(computed[i]);
  }
}

void TNvxSqlAssignments::AcceptValues(TNvxSyntaxNodeVisitor& Visitor) {
  for (const auto& value : values_) value->Accept(Visitor);
}

// ---------------------------------------------------------------------------
// INSERT

void TNvxSqlInsertCommand::SetSourceTable(std::string Name) {
  auto term = std::make_unique<TNvxSqlTableTerm>(std::make_unique<TNvxSqlTableSimplePrimitive>(std::move(Name)));
  // The new query replaces and destroys any earlier one. It keeps a plain pointer to this command
  // as its parent, and still does after TakeQuery has moved it out, so the command must outlive it
  // or the parent must be reset.
  query_ = std::make_unique<TNvxSqlQuery>(Session(), this, std::make_unique<TNvxSqlTableExpression>(std::move(term)));
}

std::string TNvxSqlInsertCommand::GetTableNames() const {
  std::string names = NvxQuotedName(TableName());
  if (query_) {
    const std::string own = query_->GetTableNames();
    // The target table comes first. The comma is added only when the query names tables, which
    // keeps an empty entry out of the list.
    if (!own.empty()) names += "," + own;
  }
  return names;
}

std::u16string TNvxSqlInsertCommand::GetSqlText() const {
  std::u16string text = u"INSERT INTO " + TableText(TableName());
  if (assignments_.ColumnCount() > 0) {
    text += u" (";
    for (int32_t i = 0; i < assignments_.ColumnCount(); ++i)
      text += (i > 0 ? u", " : u"") + assignments_.Column(i).ToSqlText();
    text += u") ";
  }
  // With a query present the value list is ignored. Otherwise columns a, b and values 1, 2 end in
  // VALUES(1, 2).
  if (query_) return text + u" " + query_->GetSqlText();
  text += u" VALUES(";
  for (int32_t i = 0; i < assignments_.ValueCount(); ++i)
    text += (i > 0 ? u", " : u"") + assignments_.Value(i).ToSqlText();
  return text + u") ";
}

void TNvxSqlInsertCommand::Normalize() {
  if (query_) query_->Normalize();
}

void TNvxSqlInsertCommand::BindExpressions(TNvxDbContext& Context, uint8_t Mode) {
  TNvxSqlCommand::BindExpressions(Context, Mode);
  // The columns created here stay in the list. A second bind therefore finds them and skips this
  // step, and GetSqlText shows them from then on.
  if (assignments_.ColumnCount() == 0 && !query_) {
    const TNvxRltnIdx slot = Session() != nullptr ? Session()->SlotByName(TableName()) : 0;
    // Slot 0 stands for no session or no such table. It leads to the same error as a slot without
    // an accessor.
    TNvxAccessor* accessor = slot > 0 ? Context.AccessorBySlot(slot) : nullptr;
    if (accessor == nullptr) NvxRaiseSqlError(NvxErr::InvalidTableNameOrNumber, NvxAnsiToWide(TableName()));
    const TNvxRelation& relation = accessor->Relation();
    // Column numbers start at 1. Three values for a table of five columns create references to
    // columns 1 to 3.
    const int32_t count = std::min<int32_t>(assignments_.ValueCount(), relation.ColumnCount());
    for (int16_t column = 1; column <= count; ++column) {
      std::string name;
      relation.GetColumnName(column, name);
      assignments_.AddColumn(std::make_unique<TNvxExpression>(TNvxSimpleFactor::CreateColumn(NvxAnsiToWide(name))));
    }
  }
  if (query_) {
    query_->BindExpressions(Context, Mode);
    // The assignment list stays unbound when a query supplies the rows.
    return;
  }
  assignments_.Bind(Binding(Context, Mode));
}

void TNvxSqlInsertCommand::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  TNvxSqlCommand::Accept(Visitor);
  if (query_) query_->Accept(Visitor);
  else assignments_.AcceptValues(Visitor);
}

// ---------------------------------------------------------------------------
// UPDATE

std::u16string TNvxSqlUpdateCommand::GetSqlText() const {
  std::u16string text = u"UPDATE " + TableText(TableName()) + u" SET ";
  // A column is written only together with its value, so the loop ends with the shorter list.
  for (int32_t i = 0; i < assignments_.ColumnCount() && i < assignments_.ValueCount(); ++i)
    text += (i > 0 ? u", " : u"") + assignments_.Column(i).ToSqlText() + u" = " + assignments_.Value(i).ToSqlText();
  if (condition_) text += u" WHERE " + condition_->ToSqlText();
  return text;
}

void TNvxSqlUpdateCommand::Normalize() {
  // Only the condition is simplified; the assigned values stay as they were parsed.
  if (condition_) condition_->Simplify();
}

void TNvxSqlUpdateCommand::BindExpressions(TNvxDbContext& Context, uint8_t Mode) {
  assignments_.Bind(Binding(Context, Mode));
}

void TNvxSqlUpdateCommand::BindConditions(TNvxDbContext& Context, uint8_t Mode) {
  SetContext(Context);
  if (condition_) condition_->WalkNodes(Binding(Context, Mode));
  TNvxSqlCommand::BindConditions(Context, Mode);
}

void TNvxSqlUpdateCommand::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  TNvxSqlCommand::Accept(Visitor);
  assignments_.AcceptValues(Visitor);
  if (condition_) condition_->Accept(Visitor);
}
