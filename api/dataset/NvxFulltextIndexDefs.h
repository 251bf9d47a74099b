#pragma once
// Full-text index definitions of a table component: name, indexed fields
// (separated by ";"), keyword dictionary, options and the least relevance.
// Options and MinRelevance are kept with the definitions only; creating a
// table sends name, fields and dictionary.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/DefCollection.h"

namespace nvx::dataset {

enum class TNvxFulltextIndexOption : uint8_t { tfoUpdateDictionary };
using TNvxFulltextIndexOptions = platform::dataset::TSet<TNvxFulltextIndexOption>;

class TNvxFulltextIndexDef : public platform::dataset::TNamedItem {
public:
  explicit TNvxFulltextIndexDef(platform::dataset::TCollection& Collection) : TNamedItem(Collection) {}

  std::string Fields;
  std::string Dictionary;
  TNvxFulltextIndexOptions Options;
  int16_t MinRelevance = 0;

  // Copies every setting of a full-text index definition, inside one update.
  void Assign(const platform::dataset::TCollectionItem& Source) override;
};

class TNvxFulltextIndexDefs : public platform::dataset::TDefCollection {
public:
  using TReader = std::function<void(TNvxFulltextIndexDefs&)>;

  // Table is the table component whose indexes these are (may be none).
  TNvxFulltextIndexDefs(platform::dataset::TDataSet* DataSet, platform::Component* Table)
      : TDefCollection(DataSet), table_(Table) {}
  platform::Component* Table() const noexcept { return table_; }
  TNvxFulltextIndexDef& Add() { return static_cast<TNvxFulltextIndexDef&>(TCollection::Add()); }
  TNvxFulltextIndexDef& Items(int32_t Index) const {
    return static_cast<TNvxFulltextIndexDef&>(TCollection::Items(Index));
  }
  void SetReader(TReader Reader) { reader_ = std::move(Reader); }
  // Reads the definitions unless Updated, when there is a table and a reader.
  void Update();

protected:
  std::unique_ptr<platform::dataset::TCollectionItem> CreateItem() override {
    return std::make_unique<TNvxFulltextIndexDef>(*this);
  }

private:
  platform::Component* table_;
  TReader reader_;
};

} // namespace nvx::dataset
