#pragma once
// TField: one column of a data set's records as the application sees it,
// with its value in the record the data set shows (typed access, text,
// display text and the foundation's tagged value) and its presentation.
//
// A field holds no value of its own: GetData and SetData ask its data set,
// which decides the record (by its state) and the buffer layout. The value
// passes in the field's buffer format:
//   ftString          char[Size + 1], code page 1252, zero-terminated
//   ftWideString      char16_t[Size + 1], zero-terminated
//   ftGuid            char[39], "{...}" and a zero
//   ftSmallint, ftWord, ftBoolean   16 bits (a boolean: 0 false, other true)
//   ftInteger, ftAutoInc            32 bits
//   ftLargeint                      64 bits
//   ftFloat, ftCurrency, ftBCD      a double
//   ftDate     32 bits: the run-time library's day number (1 = 1 January of year 1)
//   ftTime     32 bits: milliseconds since midnight
//   ftDateTime a double: that day number * 86,400,000 + the milliseconds
//   blobs      no buffer; GetData only tells whether a value is present
// A missing buffer means "no value" (null) to SetData and "only test" to GetData.
//
// Fields of kind fkData (and fkInternalCalc with a definition) take their
// field number from the data set's field definition of their name when the
// data set binds them; calculated and lookup fields have field number 0 and
// an offset into the data set's calculated-field area.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/NvxVariant.h"
#include "platform/Component.h"
#include "platform/dataset/DataSetTypes.h"

namespace platform::dataset {

class TField;

using TFieldNotifyEvent = std::function<void(TField&)>;
using TFieldGetTextEvent = std::function<void(const TField&, std::string& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField&, const std::string& Text)>;

class TField : public platform::Component {
public:
  TField(TFieldType DataType, int32_t Size);
  ~TField() override;

  // ---- identity and place

  TDataSet* DataSet() const noexcept { return dataSet_; }
  // Moves the field to DataSet's fields (both data sets must be closed);
  // nullptr detaches it.
  void SetDataSet(TDataSet* DataSet);
  const std::string& FieldName() const noexcept { return fieldName_; }
  void SetFieldName(std::string Name);
  int32_t FieldNo() const noexcept { return fieldNo_; }
  TFieldKind FieldKind() const noexcept { return fieldKind_; }
  void SetFieldKind(TFieldKind Kind);
  bool Calculated() const noexcept { return fieldKind_ == TFieldKind::fkCalculated; }
  bool Lookup() const noexcept { return fieldKind_ == TFieldKind::fkLookup; }
  TFieldType DataType() const noexcept { return dataType_; }
  // Field classes that serve several types (a float field also currency)
  // take the type of their definition; another type raises.
  void SetDataType(TFieldType Type);
  int32_t Size() const noexcept { return size_; }
  virtual void SetSize(int32_t Size);
  // Bytes of the field's buffer format.
  virtual int32_t DataSize() const;
  // Offset of a calculated or lookup field in the calculated-field area.
  int32_t Offset() const noexcept { return offset_; }
  virtual bool IsBlob() const { return false; }
  // Position in the data set's fields.
  int32_t Index() const;
  void SetIndex(int32_t Index);

  // ---- rules and presentation

  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool Value);
  bool Required() const noexcept { return required_; }
  void SetRequired(bool Value) { required_ = Value; }
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool Value);
  TAlignment Alignment() const noexcept { return alignment_; }
  void SetAlignment(TAlignment Value);
  const std::string& DisplayLabel() const noexcept { return displayLabel_; }
  void SetDisplayLabel(std::string Label);
  // The label, or the field name when there is none.
  const std::string& DisplayName() const noexcept { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  int32_t DisplayWidth() const;
  void SetDisplayWidth(int32_t Width);
  // Not read-only, a data or internal-calculation field, and its data set may change.
  bool CanModify() const;

  // ---- lookup fields: the value of LookupResultField in the record of
  // LookupDataSet whose LookupKeyFields equal this record's KeyFields

  TDataSet* LookupDataSet() const noexcept { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* DataSet);
  const std::string& KeyFields() const noexcept { return keyFields_; }
  void SetKeyFields(std::string Names);
  const std::string& LookupKeyFields() const noexcept { return lookupKeyFields_; }
  void SetLookupKeyFields(std::string Names);
  const std::string& LookupResultField() const noexcept { return lookupResultField_; }
  void SetLookupResultField(std::string Name);

  // ---- events

  TFieldNotifyEvent OnChange;
  // Sees the new value through the field's getters; raises to refuse it.
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  // ---- raw value

  // True when the record has a value; copies it into Buffer when given.
  bool GetData(void* Buffer) const;
  void SetData(const void* Buffer);
  bool IsNull() const { return !GetData(nullptr); }
  void Clear() { SetData(nullptr); }
  // Clears the field when Text is empty or only blanks (how text entry empties
  // a non-text field); true when it did.
  bool ClearIfBlank(const std::string& Text) {
    if (Text.find_first_not_of(' ') != std::string::npos) return false;
    Clear();
    return true;
  }
  // Runs OnValidate with Buffer as the field's value (the data set calls it
  // before it stores a new value).
  void Validate(const void* Buffer);
  // Runs OnChange (the data set calls it after a value changed).
  void Change();
  // Asks the controls to put the focus on this field.
  void FocusControl();

  // ---- typed access (a type the field cannot give raises EDatabaseError;
  // a text it cannot take raises platform::EConvertError)

  virtual std::string GetAsString() const;
  virtual void SetAsString(const std::string& Value);
  virtual std::u16string GetAsWideString() const;
  virtual void SetAsWideString(const std::u16string& Value);
  virtual int32_t GetAsInteger() const;
  virtual void SetAsInteger(int32_t Value);
  virtual int64_t GetAsLargeInt() const;
  virtual void SetAsLargeInt(int64_t Value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloat(double Value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBoolean(bool Value);
  // Days since 30 December 1899, the fraction the time.
  virtual double GetAsDateTime() const;
  virtual void SetAsDateTime(double Value);
  // The value as the foundation's tagged value, Null (kind 255) for none.
  virtual TNvxVariant GetAsVariant() const;
  // Null and empty clear the field; others go to SetVarValue.
  void SetAsVariant(const TNvxVariant& Value);

  std::string AsString() const { return GetAsString(); }
  std::u16string AsWideString() const { return GetAsWideString(); }
  int32_t AsInteger() const { return GetAsInteger(); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  double AsFloat() const { return GetAsFloat(); }
  bool AsBoolean() const { return GetAsBoolean(); }
  double AsDateTime() const { return GetAsDateTime(); }
  TNvxVariant AsVariant() const { return GetAsVariant(); }

  // ---- text

  // Through OnGetText when set, else GetText.
  std::string DisplayText() const;
  std::string Text() const;
  // Through OnSetText when set, else SetAsString.
  void SetText(const std::string& Value);

protected:
  // The text of the value: for display (DisplayText) or for editing.
  virtual std::string GetText(bool DisplayText) const;
  virtual void SetVarValue(const TNvxVariant& Value);
  // Whether this class serves Type.
  virtual bool AcceptsType(TFieldType Type) const { return Type == dataType_; }
  [[noreturn]] void AccessError(const char* TypeName) const;
  [[noreturn]] void ConvertError(const std::string& Text) const;
  // Raises when the field's data set is open (settings that change the layout).
  void CheckInactive() const;
  void Notification(platform::Component& Other, Operation Op) override;
  void PropertyChanged(bool LayoutAffected);

private:
  friend class TDataSet;

  TDataSet* dataSet_ = nullptr;
  TDataSet* lookupDataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  std::string keyFields_;
  std::string lookupKeyFields_;
  std::string lookupResultField_;
  TFieldType dataType_;
  TFieldKind fieldKind_ = TFieldKind::fkData;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  int32_t size_;
  int32_t fieldNo_ = 0;
  int32_t offset_ = 0;
  int32_t displayWidth_ = 0;
  bool readOnly_ = false;
  bool required_ = false;
  bool visible_ = true;
  // While Validate runs: the new value, which GetData hands out.
  const void* validating_ = nullptr;
  bool isValidating_ = false;
};

// A factory of fields of one class (what the data set gives a type).
using TFieldClass = std::unique_ptr<TField> (*)();

} // namespace platform::dataset
