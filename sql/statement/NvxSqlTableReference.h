#pragma once
// The FROM list of a select block: table references, each a table (with its
// alias) or a join node of two references with a join kind and an ON
// condition.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/expression/NvxSearchCondition.h"

enum class TNvxSqlJoinKind : uint8_t { None = 0, Inner = 1, LeftOuter = 2, RightOuter = 3, FullOuter = 4 };

class TNvxSqlTableReference {
public:
  // A table; its alias stays empty until set.
  explicit TNvxSqlTableReference(std::string TableName) : tableName_(std::move(TableName)) {}
  // A join node of Left and Right.
  TNvxSqlTableReference(TNvxSqlJoinKind Kind, std::unique_ptr<TNvxSqlTableReference> Left,
                        std::unique_ptr<TNvxSqlTableReference> Right);
  TNvxSqlTableReference(const TNvxSqlTableReference& Source);
  TNvxSqlTableReference& operator=(const TNvxSqlTableReference&) = delete;
  ~TNvxSqlTableReference();

  bool IsJoin() const noexcept { return isJoin_; }
  const std::string& TableName() const noexcept { return tableName_; }
  const std::string& Alias() const noexcept { return alias_; }
  // The execution points a leaf at the relation that stands for its table.
  void SetTableName(std::string Name) { tableName_ = std::move(Name); }
  void SetAlias(std::string Alias) { alias_ = std::move(Alias); }
  TNvxSqlJoinKind JoinKind() const noexcept { return kind_; }
  TNvxSqlTableReference* Left() const noexcept { return left_.get(); }
  TNvxSqlTableReference* Right() const noexcept { return right_.get(); }
  TNvxSearchCondition* JoinCondition() const noexcept { return condition_.get(); }
  void SetJoinCondition(std::unique_ptr<TNvxSearchCondition> Condition) { condition_ = std::move(Condition); }

  bool UsesTable(std::string_view Name) const;
  std::string GetTableNames() const;
  std::string GetAliasNames() const;
  std::string GetSourceNames() const;
  std::u16string GetSqlText() const;
  void BindConditions(TNvxDbContext& Context, uint8_t Mode);
  void RenameQualifier(std::string_view Old, std::string_view New);
  // Exchanges the sides; a left outer join becomes a right one and back.
  void SwapSides();
  // The sides and the condition (not the reference itself).
  void Accept(TNvxSyntaxNodeVisitor& Visitor);

private:
  bool isJoin_ = false;
  std::string tableName_;
  std::string alias_;
  TNvxSqlJoinKind kind_ = TNvxSqlJoinKind::None;
  std::unique_ptr<TNvxSqlTableReference> left_;
  std::unique_ptr<TNvxSqlTableReference> right_;
  std::unique_ptr<TNvxSearchCondition> condition_;
};

class TNvxSqlTableReferenceList {
public:
  TNvxSqlTableReferenceList() = default;
  TNvxSqlTableReferenceList(const TNvxSqlTableReferenceList& Source);
  TNvxSqlTableReferenceList& operator=(const TNvxSqlTableReferenceList&) = delete;

  void Add(std::unique_ptr<TNvxSqlTableReference> Item) { items_.push_back(std::move(Item)); }
  int32_t Count() const noexcept { return static_cast<int32_t>(items_.size()); }
  TNvxSqlTableReference& Item(int32_t Index) const { return *items_[static_cast<size_t>(Index)]; }
  std::string GetTableNames() const;
  std::string GetAliasNames() const;
  std::string GetSourceNames() const;

private:
  std::vector<std::unique_ptr<TNvxSqlTableReference>> items_;
};
