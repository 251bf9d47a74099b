#pragma once
// The select block: SELECT [TOP n] [DISTINCT] elements FROM references
// [WHERE c] [GROUP BY g [RASTER FROM a TO b STEP s]] [HAVING h]. An element
// is an expression, all columns of one table (t.*) or all columns (*).
//
// SQL text renders TOP and RASTER too, so that a printed block reads back as
// the same block.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sql/expression/NvxSearchCondition.h"
#include "sql/statement/NvxSqlTableExpression.h"
#include "sql/statement/NvxSqlTableReference.h"

class TNvxSqlSelectElement {
public:
  // TableName set: all columns of that table; Expression set: that value;
  // neither: all columns.
  TNvxSqlSelectElement(std::string TableName, std::unique_ptr<TNvxExpression> Expression)
      : tableName_(std::move(TableName)), expression_(std::move(Expression)) {}
  TNvxSqlSelectElement(const TNvxSqlSelectElement& Source);
  TNvxSqlSelectElement& operator=(const TNvxSqlSelectElement&) = delete;

  const std::string& TableName() const noexcept { return tableName_; }
  TNvxExpression* Expression() const noexcept { return expression_.get(); }
  bool IsTableStar() const noexcept { return !tableName_.empty(); }
  bool HasExpression() const noexcept { return expression_ != nullptr; }
  bool IsStar() const noexcept { return tableName_.empty() && !expression_; }

  std::u16string GetSqlText() const;
  // Renames the expression's qualifiers, or the table of t.* (without case).
  void RenameQualifier(std::string_view Old, std::string_view New);

private:
  std::string tableName_;
  std::unique_ptr<TNvxExpression> expression_;
};

class TNvxSqlSelectExpression final : public TNvxSqlTablePrimitive {
public:
  explicit TNvxSqlSelectExpression(TNvxLocalSession* Session) : session_(Session) {}
  // Copies everything but the name.
  TNvxSqlSelectExpression(const TNvxSqlSelectExpression& Source);
  ~TNvxSqlSelectExpression() override;

  TNvxLocalSession* Session() const noexcept { return session_; }
  bool Distinct = false;
  // The TOP count (TOP 0: no rows); kNoTop when absent.
  static constexpr int32_t kNoTop = -1;
  int32_t Top = kNoTop;

  // ---- elements and their aliases (empty for none)
  void AddElement(std::unique_ptr<TNvxSqlSelectElement> Element);
  void SetAlias(int32_t Index, std::string Alias) { aliases_[static_cast<size_t>(Index)] = std::move(Alias); }
  TNvxSqlSelectElement& Element(int32_t Index) const { return *elements_[static_cast<size_t>(Index)]; }
  const std::string& Alias(int32_t Index) const { return aliases_[static_cast<size_t>(Index)]; }
  int32_t ElementCount() const noexcept { return static_cast<int32_t>(elements_.size()); }
  std::unique_ptr<TNvxSqlSelectElement> ExtractElement(int32_t Index);

  TNvxSqlTableReferenceList& FromList() noexcept { return fromList_; }
  const TNvxSqlTableReferenceList& FromList() const noexcept { return fromList_; }

  TNvxSearchCondition* Where() const noexcept { return where_.get(); }
  TNvxSearchCondition* Having() const noexcept { return having_.get(); }
  void SetWhere(std::unique_ptr<TNvxSearchCondition> Condition) { where_ = std::move(Condition); }
  void SetHaving(std::unique_ptr<TNvxSearchCondition> Condition) { having_ = std::move(Condition); }
  std::unique_ptr<TNvxSearchCondition> TakeWhere() { return std::move(where_); }
  std::unique_ptr<TNvxSearchCondition> TakeHaving() { return std::move(having_); }

  void AddGroupExpression(std::unique_ptr<TNvxExpression> Expression) { groupList_.push_back(std::move(Expression)); }
  TNvxExpression& GroupExpression(int32_t Index) const { return *groupList_[static_cast<size_t>(Index)]; }
  int32_t GroupCount() const noexcept { return static_cast<int32_t>(groupList_.size()); }

  void SetRaster(std::unique_ptr<TNvxExpression> From, std::unique_ptr<TNvxExpression> To,
                 std::unique_ptr<TNvxExpression> Step);
  bool HasRaster() const noexcept { return rasterFrom_ != nullptr; }
  TNvxExpression* RasterFrom() const noexcept { return rasterFrom_.get(); }
  TNvxExpression* RasterTo() const noexcept { return rasterTo_.get(); }
  TNvxExpression* RasterStep() const noexcept { return rasterStep_.get(); }

  // Grouped, or an element is an aggregate.
  bool IsAggregated() const;
  bool UsesTable(std::string_view Name) const;
  // Renames a qualifier in every element, condition, group and raster
  // expression (without case).
  void RenameQualifier(std::string_view Old, std::string_view New);

  std::string GetTableNames() const override { return fromList_.GetTableNames(); }
  std::string GetAliasNames() const override { return fromList_.GetAliasNames(); }
  std::string GetSourceNames() const override { return fromList_.GetSourceNames(); }
  std::u16string GetSqlText() const override;
  bool IsTable() const override { return false; }
  std::unique_ptr<TNvxSqlTablePrimitive> Clone() const override;
  // Simplifies WHERE and HAVING.
  void Normalize() override;
  void Accept(TNvxSyntaxNodeVisitor& Visitor) override;
  void BindExpressions(TNvxDbContext& Context, uint8_t Mode) override;
  void BindConditions(const TNvxSqlBinding& Binding) override;
  // Every qualifier that names an alias names the table instead.
  void ReplaceAliases() override;
  TNvxSqlSelectExpression* AsSelect() noexcept override { return this; }

private:
  TNvxLocalSession* session_;
  std::vector<std::unique_ptr<TNvxSqlSelectElement>> elements_;
  std::vector<std::string> aliases_;
  TNvxSqlTableReferenceList fromList_;
  std::unique_ptr<TNvxSearchCondition> where_;
  std::vector<std::unique_ptr<TNvxExpression>> groupList_;
  std::unique_ptr<TNvxExpression> rasterFrom_;
  std::unique_ptr<TNvxExpression> rasterTo_;
  std::unique_ptr<TNvxExpression> rasterStep_;
  std::unique_ptr<TNvxSearchCondition> having_;
};
