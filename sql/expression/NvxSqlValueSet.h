/*
 * Owns the expressions of the list and keeps its nesting depth current as items are added, so that
 * Depth needs no walk.
 */
#pragma once
// The list of an IN (...) predicate: value expressions, evaluated in order.

#include <memory>
#include <string>
#include <vector>

#include "sql/expression/NvxExpression.h"

class TNvxSqlValueSet {
public:
  TNvxSqlValueSet() = default;
  TNvxSqlValueSet(const TNvxSqlValueSet& Source);
  TNvxSqlValueSet& operator=(const TNvxSqlValueSet&) = delete;

  void Add(std::unique_ptr<TNvxExpression> Item);
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  // Index must lie between 0 and Count() - 1; it is not checked. Even a const list hands out a
  // modifiable item.
  TNvxExpression& Item(int32_t Index) const { return *items_[static_cast<size_t>(Index)]; }
  int32_t Depth() const noexcept { return depth_; }

  void Bind(const TNvxSqlBinding& Binding);
  // The items' texts joined by ", ".
  std::u16string ToSqlText() const;
  std::u16string ToNativeText() const;
  void Accept(TNvxSyntaxNodeVisitor& Visitor);
  void CollectSlots(TNvxRltnSet& Slots) const;
  void CollectQualifiers(std::set<std::string>& Qualifiers) const;

private:
  std::vector<std::unique_ptr<TNvxExpression>> items_;
  // An empty list has depth 1. Only Add raises it; changes made through Item do not.
  int32_t depth_ = 1;
};
