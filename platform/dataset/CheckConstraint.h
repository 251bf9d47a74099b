#pragma once
// Check constraints of a data set: conditions its records must meet. The
// framework only keeps them; the source (a table) checks them, and a table
// component hands them over when it creates or restructures its table.

#include <string>

#include "platform/dataset/Collection.h"

namespace platform::dataset {

class TCheckConstraint : public TCollectionItem {
public:
  explicit TCheckConstraint(TCollection& Collection) : TCollectionItem(Collection) {}

  // A condition set by the application.
  const std::string& CustomConstraint() const noexcept { return customConstraint_; }
  void SetCustomConstraint(std::string Text);
  // The condition as the source holds it.
  const std::string& ImportedConstraint() const noexcept { return importedConstraint_; }
  void SetImportedConstraint(std::string Text);
  // Shown when a record fails the condition.
  const std::string& ErrorMessage() const noexcept { return errorMessage_; }
  void SetErrorMessage(std::string Text);
  bool FromDictionary() const noexcept { return fromDictionary_; }
  void SetFromDictionary(bool Value);
  // The constraint's name (a table's check name).
  std::string DisplayName() const override { return displayName_; }
  void SetDisplayName(std::string Name) override;

  void Assign(const TCollectionItem& Source) override;

private:
  std::string customConstraint_;
  std::string importedConstraint_;
  std::string errorMessage_;
  std::string displayName_;
  bool fromDictionary_ = true;
};

class TCheckConstraints : public TOwnedCollection {
public:
  explicit TCheckConstraints(platform::Component* Owner) : TOwnedCollection(Owner) {}

  TCheckConstraint& Items(int32_t Index) const {
    return static_cast<TCheckConstraint&>(TCollection::Items(Index));
  }
  TCheckConstraint& Add() { return static_cast<TCheckConstraint&>(TCollection::Add()); }

protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<TCheckConstraint>(*this); }
};

} // namespace platform::dataset
