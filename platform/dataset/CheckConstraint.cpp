/*
 * Holds the texts and the dictionary flag of one check constraint. A setter stores its value
 * without comparing it to the old one and then calls Changed(false), so the collection hears of
 * this single item.
 */
#include "platform/dataset/CheckConstraint.h"

namespace platform::dataset {

void TCheckConstraint::SetCustomConstraint(std::string Text) {
  customConstraint_ = std::move(Text);
  Changed(false);
}

void TCheckConstraint::SetImportedConstraint(std::string Text) {
  importedConstraint_ = std::move(Text);
  Changed(false);
}

void TCheckConstraint::SetErrorMessage(std::string Text) {
  errorMessage_ = std::move(Text);
  Changed(false);
}

void TCheckConstraint::SetFromDictionary(bool Value) {
  fromDictionary_ = Value;
  Changed(false);
}

void TCheckConstraint::SetDisplayName(std::string Name) {
  displayName_ = std::move(Name);
  Changed(false);
}

void TCheckConstraint::Assign(const TCollectionItem& Source) {
  const auto* other = dynamic_cast<const TCheckConstraint*>(&Source);
  if (other == nullptr) return TCollectionItem::Assign(Source);
  // The members are copied directly, not through the setters, so the collection hears one change
  // instead of five.
  customConstraint_ = other->customConstraint_;
  importedConstraint_ = other->importedConstraint_;
  errorMessage_ = other->errorMessage_;
  displayName_ = other->displayName_;
  fromDictionary_ = other->fromDictionary_;
  Changed(false);
}

} // namespace platform::dataset
