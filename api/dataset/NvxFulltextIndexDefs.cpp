/*
 * Copies full-text index definitions and reads them in through the reader that their owner
 * installs.
 */
#include "api/dataset/NvxFulltextIndexDefs.h"

namespace nvx::dataset {

void TNvxFulltextIndexDef::Assign(const platform::dataset::TCollectionItem& Source) {
  const auto* from = dynamic_cast<const TNvxFulltextIndexDef*>(&Source);
  if (from == nullptr) return TNamedItem::Assign(Source);
  Collection().BeginUpdate();
  try {
    SetName(from->Name());
    Fields = from->Fields;
    Dictionary = from->Dictionary;
    Options = from->Options;
    MinRelevance = from->MinRelevance;
  } catch (...) {
    Collection().EndUpdate();
    throw;
  }
  Collection().EndUpdate();
}

void TNvxFulltextIndexDefs::Update() {
  // Unlike the foreign-key collection, this one also needs a table component; without one the call
  // does nothing.
  if (DataSet() == nullptr || table_ == nullptr || !reader_) return;
  UpdateWith([this] { reader_(*this); });
}

} // namespace nvx::dataset
