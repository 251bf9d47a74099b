#pragma once
// A sort specification: a column name (possibly "Table.Column", or any token
// text written after ORDER BY) and its direction; the lists of ORDER BY and
// of the fields of CREATE INDEX.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TNvxSqlSortSpecification {
public:
  explicit TNvxSqlSortSpecification(std::string Name, bool Ascending = true)
      : Name(std::move(Name)), Ascending(Ascending) {}

  std::string Name;
  bool Ascending;

  // Name, then " DESC" when descending.
  std::u16string GetSqlText() const;
  // "-" when descending, then "${Name}": an index description of the field.
  std::string GetIndexText() const;
  // "Old.x" becomes "New.x" (the engine's comparison without case).
  void RenameQualifier(std::string_view Old, std::string_view New);
};

class TNvxSqlSortSpecificationList {
public:
  void Add(std::unique_ptr<TNvxSqlSortSpecification> Item) { items_.push_back(std::move(Item)); }
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  TNvxSqlSortSpecification& Item(int32_t Index) const { return *items_[static_cast<size_t>(Index)]; }
  // The items' SQL texts joined by ", ".
  std::u16string GetSqlText() const;
  // The items' index texts joined by ", ".
  std::string GetIndexText() const;

private:
  std::vector<std::unique_ptr<TNvxSqlSortSpecification>> items_;
};
