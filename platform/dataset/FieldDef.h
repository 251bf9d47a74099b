#pragma once
// Field definitions: what a data set's source offers, one definition per
// column (name, type, size, precision, required, attributes, field number).
// A data set fills them when it opens (InternalInitFieldDefs) and makes its
// default fields from them; a table component that creates a table reads them.

#include <memory>
#include <string>

#include "platform/dataset/DataSetTypes.h"
#include "platform/dataset/DefCollection.h"

namespace platform::dataset {

class TFieldDefs;

// The size a definition of Type gets when none is given: 20 for strings,
// 38 for GUIDs, 0 otherwise.
int32_t DefaultFieldSize(TFieldType Type) noexcept;

class TFieldDef : public TNamedItem {
public:
  explicit TFieldDef(TCollection& Collection);

  TFieldDefs& FieldDefs() const;

  TFieldType DataType() const noexcept { return dataType_; }
  // A size of 0 becomes the type's default size.
  void SetDataType(TFieldType Type);
  int32_t Size() const noexcept { return size_; }
  // A negative size raises EDatabaseError.
  void SetSize(int32_t Size);
  int32_t Precision() const noexcept { return precision_; }
  void SetPrecision(int32_t Precision);
  bool Required() const noexcept { return attributes_.Contains(TFieldAttribute::faRequired); }
  void SetRequired(bool Required);
  TFieldAttributes Attributes() const noexcept { return attributes_; }
  void SetAttributes(TFieldAttributes Attributes);
  bool InternalCalcField() const noexcept { return internalCalcField_; }
  void SetInternalCalcField(bool Value);
  // The field number that data fields of this definition get (1-based);
  // Add sets it to the definition's position.
  int32_t FieldNo() const noexcept { return fieldNo_; }
  void SetFieldNo(int32_t FieldNo);

  // A new field of the class the data set gives this type, set up from this
  // definition and not yet part of any data set. A type without a field class
  // raises EDatabaseError.
  std::unique_ptr<TField> CreateField() const;

  void Assign(const TCollectionItem& Source) override;

private:
  TFieldType dataType_ = TFieldType::ftUnknown;
  int32_t size_ = 0;
  int32_t precision_ = 0;
  TFieldAttributes attributes_;
  bool internalCalcField_ = false;
  int32_t fieldNo_ = 0;
};

class TFieldDefs : public TDefCollection {
public:
  explicit TFieldDefs(TDataSet* DataSet) : TDefCollection(DataSet) {}

  TFieldDef& Items(int32_t Index) const { return static_cast<TFieldDef&>(TCollection::Items(Index)); }
  TFieldDef& AddFieldDef() { return static_cast<TFieldDef&>(TCollection::Add()); }
  // A definition with FieldNo = its position; raises for a name already used.
  TFieldDef& Add(std::string Name, TFieldType DataType, int32_t Size = 0, bool Required = false);
  // The definition of that name; raises "Feld '%s' nicht gefunden" when there is none.
  TFieldDef& Find(std::string_view Name) const;
  // Reads the definitions through the data set unless Updated.
  void Update();

protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<TFieldDef>(*this); }
};

} // namespace platform::dataset
