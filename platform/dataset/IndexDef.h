#pragma once
// Index definitions of a table: name, the fields (";"-separated) or an
// expression, the descending and case-insensitive fields and the options.
// A table component reads them from its table (TDataSet::UpdateIndexDefs)
// and hands them over when it creates one.

#include <string>

#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/DefCollection.h"

namespace platform::dataset {

class TIndexDef : public TNamedItem {
public:
  explicit TIndexDef(TCollection& Collection) : TNamedItem(Collection) {}

  const std::string& Fields() const noexcept { return fields_; }
  void SetFields(std::string Fields);
  const std::string& DescFields() const noexcept { return descFields_; }
  void SetDescFields(std::string Fields);
  const std::string& CaseInsFields() const noexcept { return caseInsFields_; }
  void SetCaseInsFields(std::string Fields);
  // The expression of an expression index (ixExpression).
  const std::string& Expression() const noexcept { return expression_; }
  void SetExpression(std::string Expression);
  TIndexOptions Options() const noexcept { return options_; }
  void SetOptions(TIndexOptions Options);

  void Assign(const TCollectionItem& Source) override;

private:
  std::string fields_;
  std::string descFields_;
  std::string caseInsFields_;
  std::string expression_;
  TIndexOptions options_;
};

class TIndexDefs : public TDefCollection {
public:
  explicit TIndexDefs(TDataSet* DataSet) : TDefCollection(DataSet) {}

  TIndexDef& Items(int32_t Index) const { return static_cast<TIndexDef&>(TCollection::Items(Index)); }
  TIndexDef& AddIndexDef() { return static_cast<TIndexDef&>(TCollection::Add()); }
  // With ixExpression, Fields is the expression.
  TIndexDef& Add(std::string Name, std::string Fields, TIndexOptions Options);
  // Raises "Index '%s' nicht gefunden" when there is none of that name.
  TIndexDef& Find(std::string_view Name) const;
  // Reads the definitions through the data set (UpdateIndexDefs) unless Updated.
  void Update();

protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<TIndexDef>(*this); }
};

} // namespace platform::dataset
