/*
 * Copies one foreign-key definition into another and fills the collection through its installed
 * reader.
 */
#include "api/dataset/NvxForeignKeyDefs.h"

namespace nvx::dataset {

void TNvxForeignKeyDef::Assign(const platform::dataset::TCollectionItem& Source) {
  const auto* from = dynamic_cast<const TNvxForeignKeyDef*>(&Source);
  if (from == nullptr) return TNamedItem::Assign(Source);
  // BeginUpdate and EndUpdate must stay paired, so the catch block ends the update before it
  // passes a failed copy on.
  Collection().BeginUpdate();
  try {
    SetName(from->Name());
    ParentTableName = from->ParentTableName;
    ParentFields = from->ParentFields;
    ChildFields = from->ChildFields;
    UpdateAction = from->UpdateAction;
    DeleteAction = from->DeleteAction;
  } catch (...) {
    Collection().EndUpdate();
    throw;
  }
  Collection().EndUpdate();
}

void TNvxForeignKeyDefs::Update() {
  if (DataSet() == nullptr || !reader_) return;
  UpdateWith([this] { reader_(*this); });
}

} // namespace nvx::dataset
