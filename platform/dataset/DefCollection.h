#pragma once
// Definition collections: named items (field, index and other definitions)
// that belong to a data set and are read from its source on demand.
//
// The update protocol: Updated says the items reflect the source; Update
// (of each collection class) reads them through the data set when they do
// not. Reading runs inside UpdateWith, which nests BeginUpdate/EndUpdate and
// keeps the reading from counting as a change. Any other change (a user adds,
// renames or deletes an item) tells the data set through DefChanged.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/Collection.h"

namespace platform::dataset {

class TDataSet;
class TDefCollection;

class TNamedItem : public TCollectionItem {
public:
  explicit TNamedItem(TCollection& Collection) : TCollectionItem(Collection) {}

  const std::string& Name() const noexcept { return name_; }
  // A name that another item of a definition collection already has
  // (compared ignoring case) raises EDatabaseError.
  virtual void SetName(std::string Name);
  std::string DisplayName() const override { return name_; }
  void SetDisplayName(std::string Name) override { SetName(std::move(Name)); }

private:
  std::string name_;
};

class TDefCollection : public TOwnedCollection {
public:
  // DataSet may be none (a collection of its own, as a designer keeps one).
  explicit TDefCollection(TDataSet* DataSet);

  TDataSet* DataSet() const noexcept { return dataSet_; }
  bool Updated() const noexcept { return updated_; }
  void SetUpdated(bool Value) noexcept { updated_ = Value; }

  // The item of that name (ignoring case), or none.
  TNamedItem* Find(std::string_view Name) const;
  int32_t IndexOf(std::string_view Name) const;
  std::vector<std::string> GetItemNames() const;

  // Runs Reader unless Updated, as one update that does not count as a change;
  // Updated afterwards when Reader returned.
  void UpdateWith(const std::function<void()>& Reader);

protected:
  void Update(TCollectionItem* Item) override;

private:
  TDataSet* dataSet_;
  bool updated_ = false;
  int32_t reading_ = 0;
};

} // namespace platform::dataset
