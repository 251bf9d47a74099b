/*
 * Looks definition items up by name, refuses a rename to a name another item has, and fills a
 * collection through a reader unless it is already up to date. The name lookups share one linear
 * search. A counter held during the reading keeps Update from reporting those changes to the data
 * set.
 */
#include "platform/dataset/DefCollection.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldText.h"

namespace platform::dataset {

void TNamedItem::SetName(std::string Name) {
  if (Name == name_) return;
  if (auto* defs = dynamic_cast<TDefCollection*>(&Collection()); defs != nullptr && !Name.empty()) {
    const TNamedItem* other = defs->Find(Name);
    // Changing "id" to "ID" finds this very item, which is no duplicate.
    if (other != nullptr && other != this) DatabaseErrorFmt(msg::kDuplicateName, Name);
  }
  name_ = std::move(Name);
  Changed(false);
}

TDefCollection::TDefCollection(TDataSet* DataSet) : TOwnedCollection(DataSet), dataSet_(DataSet) {}

TNamedItem* TDefCollection::Find(std::string_view Name) const {
  const int32_t i = IndexOf(Name);
  return i < 0 ? nullptr : static_cast<TNamedItem*>(&Items(i));
}

int32_t TDefCollection::IndexOf(std::string_view Name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameName(static_cast<TNamedItem&>(Items(i)).Name(), Name)) return i;
  return -1;
}

std::vector<std::string> TDefCollection::GetItemNames() const {
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(Count()));
  for (int32_t i = 0; i < Count(); ++i) names.push_back(static_cast<TNamedItem&>(Items(i)).Name());
  return names;
}

void TDefCollection::UpdateWith(const std::function<void()>& Reader) {
  if (updated_) return;
  ++reading_;
  BeginUpdate();
  try {
    Reader();
  } catch (...) {
    EndUpdate();
    --reading_;
    throw;
  }
  // EndUpdate comes before reading_ drops: an Update it triggers must still see a count above 0,
  // or the reading would reach DefChanged.
  EndUpdate();
  --reading_;
  updated_ = true;
}

void TDefCollection::Update(TCollectionItem*) {
  if (reading_ == 0 && dataSet_ != nullptr) dataSet_->DefChanged(*this);
}

} // namespace platform::dataset
