/*
 * Holds one select block as a tree of owned parts, prints it back as SQL text, and passes
 * renaming, simplifying, visiting and binding on to those parts. Elements and their aliases live
 * in two parallel vectors, elements_ and aliases_, which must keep the same length and order
 * because printing reads both by one index. BindExpressions covers the element expressions, while
 * BindConditions covers the table references, WHERE and HAVING. ReplaceAliases builds on
 * RenameQualifier, which reaches each place where a qualifier can stand.
 */
#include "sql/statement/NvxSqlSelectExpression.h"

#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "sql/expression/NvxSqlNames.h"
#include "sql/statement/NvxSqlCommand.h"

namespace {

// Lets the copy constructors handle optional parts: a null source gives a null copy instead of a
// call through a null pointer.
std::unique_ptr<TNvxExpression> CloneOf(const std::unique_ptr<TNvxExpression>& Expression) {
  return Expression ? Expression->Clone() : nullptr;
}

std::unique_ptr<TNvxSearchCondition> CloneOf(const std::unique_ptr<TNvxSearchCondition>& Condition) {
  return Condition ? Condition->Clone() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Elements

TNvxSqlSelectElement::TNvxSqlSelectElement(const TNvxSqlSelectElement& Source)
    : tableName_(Source.tableName_), expression_(CloneOf(Source.expression_)) {}

std::u16string TNvxSqlSelectElement::GetSqlText() const {
  // The expression is tested first, so an element holding one prints as that value even if a table
  // name is set too.
  if (expression_) return expression_->ToSqlText();
  if (!tableName_.empty()) return NvxSqlNameText(NvxAnsiToWide(tableName_)) + u".*";
  return u"*";
}

void TNvxSqlSelectElement::RenameQualifier(std::string_view Old, std::string_view New) {
  if (expression_) expression_->ReplaceQualifier(Old, New);
  else if (!tableName_.empty() && NvxCompareStr(tableName_, Old) == 0) tableName_ = New;
}

// ---------------------------------------------------------------------------
// The block

TNvxSqlSelectExpression::TNvxSqlSelectExpression(const TNvxSqlSelectExpression& Source)
    : TNvxSqlTablePrimitive(), Distinct(Source.Distinct), Top(Source.Top), session_(Source.session_), aliases_(Source.aliases_),
      fromList_(Source.fromList_), where_(CloneOf(Source.where_)), rasterFrom_(CloneOf(Source.rasterFrom_)),
      rasterTo_(CloneOf(Source.rasterTo_)), rasterStep_(CloneOf(Source.rasterStep_)),
      having_(CloneOf(Source.having_)) {
  // Elements are pushed directly rather than through AddElement, because aliases_ was already
  // copied whole in the initializer list and AddElement would append a second, empty alias for
  // each. Each element is copied deeply, so a rename in the copy leaves the source as it was.
  for (const auto& element : Source.elements_) elements_.push_back(std::make_unique<TNvxSqlSelectElement>(*element));
  for (const auto& group : Source.groupList_) groupList_.push_back(group->Clone());
}

TNvxSqlSelectExpression::~TNvxSqlSelectExpression() = default;

void TNvxSqlSelectExpression::AddElement(std::unique_ptr<TNvxSqlSelectElement> Element) {
  elements_.push_back(std::move(Element));
  // An empty alias keeps aliases_ as long as elements_; SetAlias can only fill a place that
  // exists, so it comes after this call.
  aliases_.emplace_back();
}

// Index must lie between 0 and ElementCount() - 1, as nothing checks it. The element's alias is
// dropped with it, and later elements move down by one, so a caller looping upwards must not
// advance after an extraction.
std::unique_ptr<TNvxSqlSelectElement> TNvxSqlSelectExpression::ExtractElement(int32_t Index) {
  std::unique_ptr<TNvxSqlSelectElement> element = std::move(elements_[static_cast<size_t>(Index)]);
  elements_.erase(elements_.begin() + Index);
  aliases_.erase(aliases_.begin() + Index);
  return element;
}

void TNvxSqlSelectExpression::SetRaster(std::unique_ptr<TNvxExpression> From, std::unique_ptr<TNvxExpression> To,
                                        std::unique_ptr<TNvxExpression> Step) {
  // Pass all three expressions or none: HasRaster looks at the start value alone, and GetSqlText
  // then dereferences the end and the step as well.
  rasterFrom_ = std::move(From);
  rasterTo_ = std::move(To);
  rasterStep_ = std::move(Step);
}

bool TNvxSqlSelectExpression::IsAggregated() const {
  if (!groupList_.empty()) return true;
  for (const auto& element : elements_)
    if (element->Expression() != nullptr && element->Expression()->IsAggregate()) return true;
  return false;
}

bool TNvxSqlSelectExpression::UsesTable(std::string_view Name) const {
  for (int32_t i = 0; i < fromList_.Count(); ++i)
    if (fromList_.Item(i).UsesTable(Name)) return true;
  return false;
}

void TNvxSqlSelectExpression::RenameQualifier(std::string_view Old, std::string_view New) {
  // Equal names need no walk; this is the cheap way out for ReplaceAliases when a table's alias is
  // its own name.
  if (Old == New) return;
  for (int32_t i = 0; i < fromList_.Count(); ++i) fromList_.Item(i).RenameQualifier(Old, New);
  for (const auto& element : elements_) element->RenameQualifier(Old, New);
  if (where_) where_->ReplaceQualifier(Old, New);
  for (const auto& group : groupList_) group->ReplaceQualifier(Old, New);
  for (TNvxExpression* raster : {rasterFrom_.get(), rasterTo_.get(), rasterStep_.get()})
    if (raster != nullptr) raster->ReplaceQualifier(Old, New);
  if (having_) having_->ReplaceQualifier(Old, New);
}

std::u16string TNvxSqlSelectExpression::GetSqlText() const {
  std::u16string text = u"SELECT ";
  // The test is against kNoTop and not against zero, so TOP 0, which asks for no rows, is still
  // printed.
  if (Top != kNoTop) text += u"TOP " + NvxAnsiToWide(std::to_string(Top)) + u" ";
  if (Distinct) text += u"DISTINCT ";
  for (size_t i = 0; i < elements_.size(); ++i) {
    if (i > 0) text += u", ";
    text += elements_[i]->GetSqlText();
    // Without this exit an empty alias would reach alias.front() below.
    if (aliases_[i].empty()) continue;
    // A bare word after an element is its alias; any other name needs AS.
    const std::u16string alias = NvxSqlNameText(NvxAnsiToWide(aliases_[i]));
    // A leading quote shows that the name had to be quoted. An alias Total gives "Price Total",
    // while one with a quoted name gives "Price AS" and then the quoted name.
    text += (alias.front() == u'"' ? u" AS " : u" ") + alias;
  }
  text += u" FROM ";
  for (int32_t i = 0; i < fromList_.Count(); ++i) text += (i > 0 ? u", " : u"") + fromList_.Item(i).GetSqlText();
  if (where_) text += u" WHERE " + where_->ToSqlText();
  if (!groupList_.empty()) {
    text += u" GROUP BY ";
    for (size_t i = 0; i < groupList_.size(); ++i) text += (i > 0 ? u", " : u"") + groupList_[i]->ToSqlText();
    // RASTER belongs to GROUP BY, so it is printed only when there is a group list.
    if (HasRaster())
      text += u" RASTER FROM " + rasterFrom_->ToSqlText() + u" TO " + rasterTo_->ToSqlText() + u" STEP " +
              rasterStep_->ToSqlText();
  }
  if (having_) text += u" HAVING " + having_->ToSqlText();
  return text;
}

std::unique_ptr<TNvxSqlTablePrimitive> TNvxSqlSelectExpression::Clone() const {
  return std::make_unique<TNvxSqlSelectExpression>(*this);
}

void TNvxSqlSelectExpression::Normalize() {
  if (where_) where_->Simplify();
  if (having_) having_->Simplify();
}

void TNvxSqlSelectExpression::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  // The block itself is visited before its parts. The cast picks the visitor's overload for table
  // primitives.
  Visitor.Visit(static_cast<TNvxSqlTablePrimitive&>(*this));
  for (int32_t i = 0; i < fromList_.Count(); ++i) fromList_.Item(i).Accept(Visitor);
  if (where_) where_->Accept(Visitor);
  if (having_) having_->Accept(Visitor);
}

void TNvxSqlSelectExpression::BindExpressions(TNvxDbContext& Context, uint8_t Mode) {
  for (const auto& element : elements_)
    if (element->Expression() != nullptr) element->Expression()->Bind(TNvxSqlBinding{Context, Mode});
}

void TNvxSqlSelectExpression::BindConditions(const TNvxSqlBinding& Binding) {
  for (int32_t i = 0; i < fromList_.Count(); ++i) fromList_.Item(i).BindConditions(Binding.Context, Binding.Flags);
  if (where_) where_->WalkNodes(Binding);
  if (having_) having_->WalkNodes(Binding);
}

void TNvxSqlSelectExpression::ReplaceAliases() {
  for (int32_t i = 0; i < fromList_.Count(); ++i) {
    const std::vector<std::string> sources = NvxSplitNameList(fromList_.Item(i).GetSourceNames());
    const std::vector<std::string> aliases = NvxSplitNameList(fromList_.Item(i).GetAliasNames());
    // The two lists pair up by position, and the shorter one ends the loop. For a source Customer
    // with alias c, c.City becomes Customer.City throughout the block.
    for (size_t k = 0; k < sources.size() && k < aliases.size(); ++k) RenameQualifier(aliases[k], sources[k]);
  }
}
