#pragma once
// Foreign-key definitions of a data set: the parent table, the parent's and
// the child's field lists (separated by ";") and what an update or delete of
// the parent does to its children.

#include <functional>
#include <memory>
#include <string>

#include "platform/dataset/DefCollection.h"

namespace nvx::dataset {

enum class TNvxForeignKeyAction : uint8_t { tiaReject, tiaSetNull, tiaSetDefault, tiaCascade };

class TNvxForeignKeyDef : public platform::dataset::TNamedItem {
public:
  explicit TNvxForeignKeyDef(platform::dataset::TCollection& Collection) : TNamedItem(Collection) {}

  std::string ParentTableName;
  std::string ParentFields;
  std::string ChildFields;
  TNvxForeignKeyAction UpdateAction = TNvxForeignKeyAction::tiaReject;
  TNvxForeignKeyAction DeleteAction = TNvxForeignKeyAction::tiaReject;

  // Copies every setting of a foreign-key definition, inside one update.
  void Assign(const platform::dataset::TCollectionItem& Source) override;
};

// Definition collections read from their source through a reader that the
// component owning them installs (the table component reads the table's).
class TNvxForeignKeyDefs : public platform::dataset::TDefCollection {
public:
  using TReader = std::function<void(TNvxForeignKeyDefs&)>;

  explicit TNvxForeignKeyDefs(platform::dataset::TDataSet* DataSet) : TDefCollection(DataSet) {}
  TNvxForeignKeyDef& Add() { return static_cast<TNvxForeignKeyDef&>(TCollection::Add()); }
  TNvxForeignKeyDef& Items(int32_t Index) const { return static_cast<TNvxForeignKeyDef&>(TCollection::Items(Index)); }
  void SetReader(TReader Reader) { reader_ = std::move(Reader); }
  // Reads the definitions unless Updated, when there is a data set and a reader.
  void Update();

protected:
  std::unique_ptr<platform::dataset::TCollectionItem> CreateItem() override {
    return std::make_unique<TNvxForeignKeyDef>(*this);
  }

private:
  TReader reader_;
};

} // namespace nvx::dataset
