/*
 * Implements the FROM tree of a select block, where a node is either a table leaf or a join of two
 * subtrees. Nearly every operation recurses: a join asks its left side, then its right, and
 * combines the answers, while a leaf answers from its own names. Conditions hang on the join
 * nodes, so binding, renaming and visiting reach them by the same descent, sides before condition.
 * The list at the end gathers names across its references in FROM order.
 */
#include "sql/statement/NvxSqlTableReference.h"

#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlNames.h"
#include "sql/statement/NvxSqlCommand.h"
#include "storage/NvxRelation.h"

namespace {

std::u16string JoinKeyword(TNvxSqlJoinKind Kind) {
  switch (Kind) {
    case TNvxSqlJoinKind::Inner: return u"INNER JOIN";
    case TNvxSqlJoinKind::LeftOuter: return u"LEFT OUTER JOIN";
    case TNvxSqlJoinKind::RightOuter: return u"RIGHT OUTER JOIN";
    case TNvxSqlJoinKind::FullOuter: return u"FULL OUTER JOIN";
    case TNvxSqlJoinKind::None: break;
  }
  return {};
}

} // namespace

TNvxSqlTableReference::TNvxSqlTableReference(TNvxSqlJoinKind Kind, std::unique_ptr<TNvxSqlTableReference> Left,
                                             std::unique_ptr<TNvxSqlTableReference> Right)
    : isJoin_(true), kind_(Kind), left_(std::move(Left)), right_(std::move(Right)) {}

// Copies the whole subtree: each side is rebuilt through this same constructor and the condition
// is cloned, so the copy owns separate nodes and can be renamed or swapped without touching
// Source.
TNvxSqlTableReference::TNvxSqlTableReference(const TNvxSqlTableReference& Source)
    : isJoin_(Source.isJoin_), tableName_(Source.tableName_), alias_(Source.alias_), kind_(Source.kind_),
      left_(Source.left_ ? std::make_unique<TNvxSqlTableReference>(*Source.left_) : nullptr),
      right_(Source.right_ ? std::make_unique<TNvxSqlTableReference>(*Source.right_) : nullptr),
      condition_(Source.condition_ ? Source.condition_->Clone() : nullptr) {}

TNvxSqlTableReference::~TNvxSqlTableReference() = default;

bool TNvxSqlTableReference::UsesTable(std::string_view Name) const {
  if (isJoin_) return (left_ && left_->UsesTable(Name)) || (right_ && right_->UsesTable(Name));
  return NvxSameTableName(Name, tableName_) || NvxSameTableName(Name, alias_);
}

// A join dereferences both sides unchecked here and in the other name and text getters, so both
// must be set, whereas UsesTable accepts a missing side.
std::string TNvxSqlTableReference::GetTableNames() const {
  if (isJoin_) return NvxJoinNameLists(left_->GetTableNames(), right_->GetTableNames());
  return NvxQuotedName(tableName_);
}

std::string TNvxSqlTableReference::GetAliasNames() const {
  if (isJoin_) return NvxJoinNameLists(left_->GetAliasNames(), right_->GetAliasNames());
  return NvxQuotedName(alias_);
}

// Reads tableName_ just as GetTableNames does, so SetTableName on a leaf changes both lists.
std::string TNvxSqlTableReference::GetSourceNames() const {
  if (isJoin_) return NvxJoinNameLists(left_->GetSourceNames(), right_->GetSourceNames());
  return NvxQuotedName(tableName_);
}

std::u16string TNvxSqlTableReference::GetSqlText() const {
  std::u16string text;
  if (isJoin_) {
    text = left_->GetSqlText() + u" " + JoinKeyword(kind_) + u" " + right_->GetSqlText() + u"\n\rON (" +
           (condition_ ? condition_->ToSqlText() : u"") + u")";
  } else {
    text = NvxSqlNameText(NvxAnsiToWide(tableName_));
  }
  // A join node starts with both names empty, so they compare equal and no alias follows the ON
  // clause. A table whose alias repeats its name prints that name once.
  if (alias_ != tableName_) text += u" " + NvxSqlNameText(NvxAnsiToWide(alias_));
  return text;
}

void TNvxSqlTableReference::BindConditions(TNvxDbContext& Context, uint8_t Mode) {
  if (left_) left_->BindConditions(Context, Mode);
  if (right_) right_->BindConditions(Context, Mode);
  if (condition_) condition_->WalkNodes(TNvxSqlBinding{Context, Mode});
}

// Rewrites qualifiers inside join conditions only; the leaves keep their table name and alias.
void TNvxSqlTableReference::RenameQualifier(std::string_view Old, std::string_view New) {
  if (left_) left_->RenameQualifier(Old, New);
  if (right_) right_->RenameQualifier(Old, New);
  if (condition_) condition_->ReplaceQualifier(Old, New);
}

void TNvxSqlTableReference::SwapSides() {
  std::swap(left_, right_);
  // Reversing an outer join keeps the same side preserved: A LEFT OUTER JOIN B becomes B RIGHT
  // OUTER JOIN A. Inner and full joins are symmetric, so their kind stays.
  if (kind_ == TNvxSqlJoinKind::LeftOuter) kind_ = TNvxSqlJoinKind::RightOuter;
  else if (kind_ == TNvxSqlJoinKind::RightOuter) kind_ = TNvxSqlJoinKind::LeftOuter;
}

void TNvxSqlTableReference::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  if (left_) left_->Accept(Visitor);
  if (right_) right_->Accept(Visitor);
  if (condition_) condition_->Accept(Visitor);
}

// ---------------------------------------------------------------------------

TNvxSqlTableReferenceList::TNvxSqlTableReferenceList(const TNvxSqlTableReferenceList& Source) {
  // Each item is dereferenced, so the source list must hold no null entries.
  for (const auto& item : Source.items_) items_.push_back(std::make_unique<TNvxSqlTableReference>(*item));
}

std::string TNvxSqlTableReferenceList::GetTableNames() const {
  std::string names;
  for (const auto& item : items_) names = NvxJoinNameLists(names, item->GetTableNames());
  return names;
}

std::string TNvxSqlTableReferenceList::GetAliasNames() const {
  std::string names;
  for (const auto& item : items_) names = NvxJoinNameLists(names, item->GetAliasNames());
  return names;
}

std::string TNvxSqlTableReferenceList::GetSourceNames() const {
  std::string names;
  for (const auto& item : items_) names = NvxJoinNameLists(names, item->GetSourceNames());
  return names;
}
