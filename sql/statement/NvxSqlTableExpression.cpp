/*
 * Represents set operations as two nested chains and forwards printing, name lists, binding and
 * visiting to their leaves. A TNvxSqlTableExpression links UNION and EXCEPT through right_, and
 * each of its terms links INTERSECT through next_, so INTERSECT binds more tightly. A leaf is a
 * select block, a named table or a bracketed expression. Normalize reshapes the tree by dissolving
 * brackets and replacing trivial selects, so references to primitives taken before it may no
 * longer be valid.
 */
#include "sql/statement/NvxSqlTableExpression.h"

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlNames.h"
#include "sql/statement/NvxSqlCommand.h"
#include "sql/statement/NvxSqlSelectExpression.h"

TNvxSqlTablePrimitive::~TNvxSqlTablePrimitive() = default;

// The text starts with a space, as in " CORRESPONDING BY (City, Name)". The chains have already
// written a space and cut this one off with substr(1), which would throw on the empty text given
// for null; they therefore test Columns first.
std::u16string NvxCorrespondingText(const TNvxSqlColumnNames* Columns) {
  if (Columns == nullptr) return {};
  std::u16string list;
  for (const std::string& column : *Columns)
    list += (list.empty() ? u"" : u", ") + NvxSqlNameText(NvxAnsiToWide(column));
  return u" CORRESPONDING BY (" + list + u")";
}

// ---------------------------------------------------------------------------
// TABLE name, ( expression )

TNvxSqlTableSimplePrimitive::TNvxSqlTableSimplePrimitive(std::string TableName) : tableName_(std::move(TableName)) {}

TNvxSqlTableSimplePrimitive::TNvxSqlTableSimplePrimitive(std::unique_ptr<TNvxSqlTableExpression> Expression)
    : expression_(std::move(Expression)) {}

TNvxSqlTableSimplePrimitive::~TNvxSqlTableSimplePrimitive() = default;

// Moves the bracketed expression out and leaves a plain table reference under the given name, so
// that a caller can put a named table in the expression's place.
std::unique_ptr<TNvxSqlTableExpression> TNvxSqlTableSimplePrimitive::TakeExpression(std::string TableName) {
  tableName_ = std::move(TableName);
  return std::move(expression_);
}

std::string TNvxSqlTableSimplePrimitive::GetName() const {
  // A name set on the primitive itself wins over the table name; GetSourceNames reports the
  // result.
  const std::string name = TNvxSqlTablePrimitive::GetName();
  return name.empty() ? tableName_ : name;
}

std::string TNvxSqlTableSimplePrimitive::GetTableNames() const {
  return tableName_.empty() ? std::string() : NvxQuotedName(tableName_);
}

std::string TNvxSqlTableSimplePrimitive::GetAliasNames() const {
  // Without an alias the table name stands in, so the alias list still has an entry to pair with
  // the source list.
  return NvxQuotedName(alias_.empty() ? tableName_ : alias_);
}

std::string TNvxSqlTableSimplePrimitive::GetSourceNames() const { return NvxQuotedName(GetName()); }

std::u16string TNvxSqlTableSimplePrimitive::GetSqlText() const {
  if (expression_) return u"(" + expression_->GetSqlText() + u") ";
  return u"TABLE " + NvxSqlNameText(NvxAnsiToWide(tableName_));
}

std::unique_ptr<TNvxSqlTablePrimitive> TNvxSqlTableSimplePrimitive::Clone() const {
  return std::make_unique<TNvxSqlTableSimplePrimitive>(tableName_);
}

void TNvxSqlTableSimplePrimitive::Normalize() {
  if (expression_) expression_->Normalize();
}

void TNvxSqlTableSimplePrimitive::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  if (expression_) expression_->Accept(Visitor);
}

// ---------------------------------------------------------------------------
// INTERSECT chains

namespace {

// A select block that reads one whole table: SELECT * FROM t.
bool ReadsWholeTable(TNvxSqlSelectExpression& Select) {
  // Each of these would change the rows or columns delivered, so any of them keeps the select
  // block as it is.
  if (Select.Distinct || Select.Top != TNvxSqlSelectExpression::kNoTop || Select.ElementCount() != 1 ||
      !Select.Element(0).IsStar())
    return false;
  // The count is tested first, because Item(0) needs at least one reference.
  if (Select.FromList().Count() != 1 || Select.FromList().Item(0).IsJoin()) return false;
  return Select.Where() == nullptr && Select.GroupCount() == 0 && Select.Having() == nullptr && !Select.HasRaster();
}

} // namespace

TNvxSqlTableTerm::TNvxSqlTableTerm(std::unique_ptr<TNvxSqlTablePrimitive> Primitive) : primitive_(std::move(Primitive)) {}

TNvxSqlTableTerm::~TNvxSqlTableTerm() = default;

std::string TNvxSqlTableTerm::GetTableNames() const {
  return NvxJoinNameLists(primitive_->GetTableNames(), next_ ? next_->GetTableNames() : std::string());
}

std::string TNvxSqlTableTerm::GetAliasNames() const {
  return NvxJoinNameLists(primitive_->GetAliasNames(), next_ ? next_->GetAliasNames() : std::string());
}

std::string TNvxSqlTableTerm::GetSourceNames() const {
  return NvxJoinNameLists(primitive_->GetSourceNames(), next_ ? next_->GetSourceNames() : std::string());
}

std::u16string TNvxSqlTableTerm::GetSqlText() const {
  std::u16string text = primitive_->GetSqlText();
  if (next_) {
    text += u" INTERSECT ";
    if (All) text += u"ALL ";
    if (Columns) text += NvxCorrespondingText(Columns.get()).substr(1) + u" ";
    // The rest of the chain prints itself by recursion, while All and Columns describe the link
    // between this term and the next.
    text += next_->GetSqlText();
  }
  return text;
}

void TNvxSqlTableTerm::Normalize() {
  // Loops over the whole INTERSECT chain, so it is called on the first term only.
  for (TNvxSqlTableTerm* term = this; term != nullptr; term = term->next_.get()) {
    if (TNvxSqlSelectExpression* select = term->primitive_->AsSelect(); select != nullptr && ReadsWholeTable(*select)) {
      // This reference points into the select block that the assignment below destroys, so the
      // table name and alias must be read before it.
      const TNvxSqlTableReference& table = select->FromList().Item(0);
      auto simple = std::make_unique<TNvxSqlTableSimplePrimitive>(table.TableName());
      // Keeps the alias, so that SELECT * FROM Customer c becomes table Customer still known as c.
      simple->SetAlias(table.Alias());
      term->primitive_ = std::move(simple);
    }
    // Runs on the replacement if there was one, and otherwise on the original primitive.
    term->primitive_->Normalize();
  }
}

void TNvxSqlTableTerm::BindExpressions(TNvxDbContext& Context, uint8_t Mode) {
  // The loop calls each primitive and not each term, since a term's own method would walk the rest
  // of the chain again and bind later primitives repeatedly. The loops below follow the same rule.
  for (TNvxSqlTableTerm* term = this; term != nullptr; term = term->next_.get())
    term->primitive_->BindExpressions(Context, Mode);
}

void TNvxSqlTableTerm::BindConditions(const TNvxSqlBinding& Binding) {
  for (TNvxSqlTableTerm* term = this; term != nullptr; term = term->next_.get())
    term->primitive_->BindConditions(Binding);
}

void TNvxSqlTableTerm::ReplaceAliases() {
  for (TNvxSqlTableTerm* term = this; term != nullptr; term = term->next_.get()) term->primitive_->ReplaceAliases();
}

void TNvxSqlTableTerm::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  for (TNvxSqlTableTerm* term = this; term != nullptr; term = term->next_.get()) term->primitive_->Accept(Visitor);
}

// ---------------------------------------------------------------------------
// UNION and EXCEPT chains

TNvxSqlTableExpression::TNvxSqlTableExpression(std::unique_ptr<TNvxSqlTableTerm> Term) : term_(std::move(Term)) {}

TNvxSqlTableExpression::~TNvxSqlTableExpression() = default;

std::string TNvxSqlTableExpression::GetTableNames() const {
  return NvxJoinNameLists(term_->GetTableNames(), right_ ? right_->GetTableNames() : std::string());
}

std::string TNvxSqlTableExpression::GetAliasNames() const {
  return NvxJoinNameLists(term_->GetAliasNames(), right_ ? right_->GetAliasNames() : std::string());
}

std::string TNvxSqlTableExpression::GetSourceNames() const {
  return NvxJoinNameLists(term_->GetSourceNames(), right_ ? right_->GetSourceNames() : std::string());
}

std::u16string TNvxSqlTableExpression::GetSqlText() const {
  std::u16string text = term_->GetSqlText();
  if (right_) {
    text += IsUnion ? u" UNION " : u" EXCEPT ";
    if (All) text += u"ALL ";
    if (Columns) text += NvxCorrespondingText(Columns.get()).substr(1) + u" ";
    text += right_->GetSqlText();
  }
  return text;
}

bool TNvxSqlTableExpression::IsSingleSelect() const {
  // Both links must be absent, as a single block on the left of a UNION or INTERSECT is not the
  // whole expression.
  return !right_ && term_->Next() == nullptr && term_->Primitive().AsSelect() != nullptr;
}

bool TNvxSqlTableExpression::IsSimpleTable() const {
  return !right_ && term_->Next() == nullptr && term_->Primitive().IsTable();
}

// Removes brackets that enclose the entire expression, one pair per pass. For ((A UNION B)) the
// first pass takes over the inner bracket, the second takes over A, B and the UNION, and the third
// stops because right_ is now set.
void TNvxSqlTableExpression::Unwrap() {
  for (;;) {
    // With another operand beside it, the bracket decides how the operations group, so it stays.
    if (right_ || term_->Next() != nullptr) return;
    auto* simple = dynamic_cast<TNvxSqlTableSimplePrimitive*>(&term_->Primitive());
    if (simple == nullptr || simple->IsTable() || simple->Expression() == nullptr) return;
    // The inner expression is moved out first; otherwise it would be destroyed along with the term
    // that holds it.
    std::unique_ptr<TNvxSqlTableExpression> inner = simple->TakeExpression({});
    // The old term stays alive until the end of the pass, because simple points into it.
    std::unique_ptr<TNvxSqlTableTerm> old = std::move(term_);
    // IsUnion, All and Columns belong to the link between term_ and right_, so they must move
    // together with both. Leaving one behind could turn an inner EXCEPT into a UNION or lose its
    // ALL.
    IsUnion = inner->IsUnion;
    All = inner->All;
    Columns = std::move(inner->Columns);
    term_ = std::move(inner->term_);
    right_ = std::move(inner->right_);
  }
}

void TNvxSqlTableExpression::Normalize() {
  for (TNvxSqlTableExpression* expression = this; expression != nullptr; expression = expression->right_.get()) {
    // Unwrapping comes first, because it can replace term_ and give this node a new right_. The
    // loop reads right_ only afterwards and so reaches the operands that came out of the bracket.
    expression->Unwrap();
    expression->term_->Normalize();
  }
}

void TNvxSqlTableExpression::BindExpressions(TNvxDbContext& Context, uint8_t Mode) {
  for (TNvxSqlTableExpression* expression = this; expression != nullptr; expression = expression->right_.get())
    expression->term_->BindExpressions(Context, Mode);
}

void TNvxSqlTableExpression::BindConditions(const TNvxSqlBinding& Binding) {
  for (TNvxSqlTableExpression* expression = this; expression != nullptr; expression = expression->right_.get())
    expression->term_->BindConditions(Binding);
}

void TNvxSqlTableExpression::ReplaceAliases() {
  for (TNvxSqlTableExpression* expression = this; expression != nullptr; expression = expression->right_.get())
    expression->term_->ReplaceAliases();
}

void TNvxSqlTableExpression::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  // Only the leaves are handed to the visitor; the links between them are not reported.
  for (TNvxSqlTableExpression* expression = this; expression != nullptr; expression = expression->right_.get())
    expression->term_->Accept(Visitor);
}
