/*
 * Keeps column definitions and turns them into fields. TFieldDefs::Add, or Update by way of the
 * data set, fills the collection; the setters store a value and report it with Changed(false).
 * CreateField then copies a definition into a new field, whose class the data set picks when there
 * is one. Add and Assign put their several changes between BeginUpdate and EndUpdate, and close
 * that bracket on the failing path too.
 */
#include "platform/dataset/FieldDef.h"

#include "platform/Format.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldClasses.h"
#include "platform/dataset/NumericFields.h"

namespace platform::dataset {

int32_t DefaultFieldSize(TFieldType Type) noexcept {
  switch (Type) {
    case TFieldType::ftString:
    case TFieldType::ftWideString:
      return 20;
    case TFieldType::ftGuid:
      return 38;
    default:
      return 0;
  }
}

TFieldDef::TFieldDef(TCollection& Collection) : TNamedItem(Collection) {}

TFieldDefs& TFieldDef::FieldDefs() const { return static_cast<TFieldDefs&>(Collection()); }

void TFieldDef::SetDataType(TFieldType Type) {
  dataType_ = Type;
  // Only an unset size is filled in: for ftString 0 becomes 20 while 50 stays 50. A default taken
  // over from an earlier type counts as set and is kept.
  if (size_ == 0) size_ = DefaultFieldSize(Type);
  Changed(false);
}

void TFieldDef::SetSize(int32_t Size) {
  if (Size < 0) DatabaseError(platform::StrFormat(msg::kInvalidFieldSize, Size, Name().c_str()));
  size_ = Size;
  Changed(false);
}

void TFieldDef::SetPrecision(int32_t Precision) {
  precision_ = Precision;
  Changed(false);
}

// The flag lives in attributes_, so a later SetAttributes overwrites it too.
void TFieldDef::SetRequired(bool Required) {
  if (Required)
    attributes_.Include(TFieldAttribute::faRequired);
  else
    attributes_.Exclude(TFieldAttribute::faRequired);
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes Attributes) {
  attributes_ = Attributes;
  Changed(false);
}

void TFieldDef::SetInternalCalcField(bool Value) {
  internalCalcField_ = Value;
  Changed(false);
}

void TFieldDef::SetFieldNo(int32_t FieldNo) {
  fieldNo_ = FieldNo;
  Changed(false);
}

std::unique_ptr<TField> TFieldDef::CreateField() const {
  TDataSet* dataSet = FieldDefs().DataSet();
  const TFieldClass fieldClass = dataSet != nullptr ? dataSet->GetFieldClass(dataType_) : DefaultFieldClass(dataType_);
  if (fieldClass == nullptr)
    DatabaseError(platform::StrFormat(msg::kFieldTypeUnsupported, FieldTypeName(dataType_), Name().c_str()), dataSet);
  std::unique_ptr<TField> field = fieldClass();
  field->SetFieldName(Name());
  field->SetDataType(dataType_);
  field->SetSize(size_);
  // A definition's precision counts the digits of a BCD number; a float
  // definition's may mean another thing to its data set (the decimals it
  // shows), and a float field keeps every digit of its value.
  if (dataType_ == TFieldType::ftBCD)
    if (auto* bcdField = dynamic_cast<TFloatField*>(field.get())) bcdField->SetPrecision(precision_);
  field->SetRequired(Required());
  field->SetReadOnly(attributes_.Contains(TFieldAttribute::faReadonly));
  // Otherwise the field keeps the kind it was constructed with.
  if (internalCalcField_) field->SetFieldKind(TFieldKind::fkInternalCalc);
  return field;
}

void TFieldDef::Assign(const TCollectionItem& Source) {
  const auto* def = dynamic_cast<const TFieldDef*>(&Source);
  if (def == nullptr) return TNamedItem::Assign(Source);
  Collection().BeginUpdate();
  try {
    // The name goes first: if setting it throws, none of the other values has been copied yet.
    SetName(def->Name());
    // Written straight to the members, because SetDataType would replace a size of 0 by the
    // default. The single Changed(false) below reports them all.
    dataType_ = def->dataType_;
    size_ = def->size_;
    precision_ = def->precision_;
    attributes_ = def->attributes_;
    internalCalcField_ = def->internalCalcField_;
    fieldNo_ = def->fieldNo_;
    Changed(false);
  } catch (...) {
    Collection().EndUpdate();
    throw;
  }
  Collection().EndUpdate();
}

TFieldDef& TFieldDefs::Add(std::string Name, TFieldType DataType, int32_t Size, bool Required) {
  // Tested before an item is added and while Name still holds its text, which is moved away below.
  // Empty names are exempt.
  if (!Name.empty() && IndexOf(Name) >= 0) DatabaseErrorFmt(msg::kDuplicateName, Name, DataSet());
  BeginUpdate();
  TFieldDef* def = nullptr;
  try {
    def = &AddFieldDef();
    def->SetName(std::move(Name));
    // Size goes before type: with Size 0, SetDataType then fills in 20 for ftString. In the other
    // order SetSize would put the 0 back.
    def->SetSize(Size);
    def->SetDataType(DataType);
    def->SetRequired(Required);
    // The new definition is already counted, so the first one gets 1.
    def->SetFieldNo(Count());
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
  return *def;
}

TFieldDef& TFieldDefs::Find(std::string_view Name) const {
  TNamedItem* item = TDefCollection::Find(Name);
  if (item == nullptr) DatabaseErrorFmt(msg::kFieldNotFound, Name, DataSet());
  return static_cast<TFieldDef&>(*item);
}

void TFieldDefs::Update() {
  UpdateWith([this] {
    if (DataSet() != nullptr) DataSet()->InitFieldDefs();
  });
}

} // namespace platform::dataset
