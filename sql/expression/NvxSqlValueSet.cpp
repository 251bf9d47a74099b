/*
 * Passes binding, text output and tree walks on to the items in list order. Copying clones each
 * item, so two lists never share an expression.
 */
#include "sql/expression/NvxSqlValueSet.h"

#include <algorithm>

TNvxSqlValueSet::TNvxSqlValueSet(const TNvxSqlValueSet& Source) : depth_(Source.depth_) {
  items_.reserve(Source.items_.size());
  for (const auto& item : Source.items_) items_.push_back(item->Clone());
}

// The list counts as one level above its deepest item: an item of depth 3 makes it at least 4. The
// depth check comes before any change to the list, and the depth must be read before the move
// empties Item.
void TNvxSqlValueSet::Add(std::unique_ptr<TNvxExpression> Item) {
  NvxSqlCheckDepth(Item->Depth() + 1);
  depth_ = std::max(depth_, Item->Depth() + 1);
  items_.push_back(std::move(Item));
}

void TNvxSqlValueSet::Bind(const TNvxSqlBinding& Binding) {
  for (auto& item : items_) item->Bind(Binding);
}

std::u16string TNvxSqlValueSet::ToSqlText() const {
  std::u16string text;
  for (size_t i = 0; i < items_.size(); ++i) text += (i > 0 ? u", " : u"") + items_[i]->ToSqlText();
  return text;
}

std::u16string TNvxSqlValueSet::ToNativeText() const {
  std::u16string text;
  for (size_t i = 0; i < items_.size(); ++i) text += (i > 0 ? u", " : u"") + items_[i]->ToNativeText();
  return text;
}

// The visitor sees the list itself before its items.
void TNvxSqlValueSet::Accept(TNvxSyntaxNodeVisitor& Visitor) {
  Visitor.Visit(*this);
  for (auto& item : items_) item->Accept(Visitor);
}

void TNvxSqlValueSet::CollectSlots(TNvxRltnSet& Slots) const {
  for (const auto& item : items_) item->CollectSlots(Slots);
}

void TNvxSqlValueSet::CollectQualifiers(std::set<std::string>& Qualifiers) const {
  for (const auto& item : items_) item->CollectQualifiers(Qualifiers);
}
