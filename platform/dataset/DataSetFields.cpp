// TDataSet: its fields: default fields made from the definitions, binding
// fields to definitions, and the calculated-field area.

#include "platform/Format.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

void TDataSet::AddField(TField& Field) {
  fields_.Add(Field);
  if (Active()) DataEvent(TDataEvent::deLayoutChange);
}

// A default field moved to another data set stays this one's to free.
void TDataSet::RemoveField(TField& Field) noexcept { fields_.Remove(Field); }

void TDataSet::CreateFields() {
  for (int32_t i = 0; i < fieldDefs_->Count(); ++i) {
    const TFieldDef& def = fieldDefs_->Items(i);
    if (def.Attributes().Contains(TFieldAttribute::faHiddenCol)) continue;
    std::unique_ptr<TField> field = def.CreateField();
    field->SetDataSet(this);
    ownedFields_.push_back(std::move(field));
  }
}

void TDataSet::DestroyFields() {
  // Destroying a field detaches it (RemoveField), which drops it from both lists.
  while (!ownedFields_.empty()) {
    std::unique_ptr<TField> field = std::move(ownedFields_.back());
    ownedFields_.pop_back();
    field.reset();
  }
}

void TDataSet::BindFields(bool Binding) {
  calcFieldsSize_ = 0;
  for (TField* field : fields_) {
    if (!Binding) {
      if (field->FieldKind() != TFieldKind::fkCalculated && field->FieldKind() != TFieldKind::fkLookup)
        field->fieldNo_ = 0;
      continue;
    }
    const TFieldKind kind = field->FieldKind();
    const TFieldDef* def = nullptr;
    if (kind == TFieldKind::fkData || kind == TFieldKind::fkInternalCalc) {
      const int32_t at = fieldDefs_->IndexOf(field->FieldName());
      if (at >= 0) def = &fieldDefs_->Items(at);
      if (def == nullptr && kind == TFieldKind::fkData) DatabaseErrorFmt(msg::kFieldNotFound, field->FieldName(), this);
    }
    if (def != nullptr) {
      if (!field->AcceptsType(def->DataType()))
        DatabaseError(platform::StrFormat(msg::kFieldTypeMismatch, field->DisplayName().c_str(),
                                          FieldTypeName(field->DataType()), FieldTypeName(def->DataType())),
                      this);
      const bool sized = def->DataType() == TFieldType::ftString || def->DataType() == TFieldType::ftWideString ||
                         def->DataType() == TFieldType::ftGuid;
      if (sized && field->Size() != def->Size())
        DatabaseError(platform::StrFormat(msg::kFieldSizeMismatch, field->DisplayName().c_str(), def->Size(),
                                          field->Size()),
                      this);
      field->dataType_ = def->DataType();
      field->fieldNo_ = def->FieldNo();
      field->offset_ = 0;
      continue;
    }
    // Calculated, lookup and internal-calculation fields without a definition
    // live in the calculated-field area: a presence byte, then the value.
    if (field->IsBlob()) DatabaseErrorFmt(msg::kCalcFieldBlob, field->DisplayName(), this);
    if (kind == TFieldKind::fkLookup &&
        (field->KeyFields().empty() || field->LookupKeyFields().empty() || field->LookupResultField().empty()))
      DatabaseErrorFmt(msg::kLookupInfoError, field->DisplayName(), this);
    field->fieldNo_ = 0;
    field->offset_ = calcFieldsSize_;
    calcFieldsSize_ += field->DataSize() + 1;
  }
}

} // namespace platform::dataset
