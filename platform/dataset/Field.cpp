/*
 * Implements what all field classes share: attachment to a data set, settings, raw and typed value
 * access, and text. Values pass through GetData and SetData to the data set, except while Validate
 * runs, when GetData hands out the proposed value. Typed accessors raise unless a subclass
 * overrides them, though the wide-text and 64-bit ones fall back on their narrower counterparts.
 * Settings that affect the record layout demand a closed data set; presentation setters may run at
 * any time and send an event to an open one.
 */
#include "platform/dataset/Field.h"

#include <cmath>
#include <cstring>

#include "foundation/NvxCodePage.h"
#include "platform/Format.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

TField::TField(TFieldType DataType, int32_t Size) : dataType_(DataType), size_(Size) {}

TField::~TField() {
  MarkDestroying();
  if (dataSet_ == nullptr) return;
  TDataSet* dataSet = dataSet_;
  // Cleared before the removal, so code that RemoveField runs finds the field already detached.
  dataSet_ = nullptr;
  dataSet->RemoveField(*this);
  // Links of an open data set look their fields up again. A destructor must
  // not throw: a failing handler of theirs is dropped here.
  if (dataSet->Active() && !dataSet->IsDestroying()) {
    try {
      dataSet->DataEvent(TDataEvent::deLayoutChange);
    } catch (...) {
    }
  }
}

// ---- identity and place

void TField::SetDataSet(TDataSet* DataSet) {
  if (DataSet == dataSet_) return;
  // Both data sets and the name are checked before anything changes, so a raise here leaves the
  // field attached where it was. An unnamed field skips the duplicate test.
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  if (DataSet != nullptr) {
    DataSet->CheckInactive();
    if (!fieldName_.empty() && DataSet->FindField(fieldName_) != nullptr)
      DatabaseErrorFmt(msg::kDuplicateFieldName, fieldName_, DataSet);
  }
  if (dataSet_ != nullptr) dataSet_->RemoveField(*this);
  dataSet_ = DataSet;
  if (dataSet_ != nullptr) dataSet_->AddField(*this);
}

void TField::SetFieldName(std::string Name) {
  if (Name == fieldName_) return;
  CheckInactive();
  if (dataSet_ != nullptr && !Name.empty()) {
    const TField* other = dataSet_->FindField(Name);
    if (other != nullptr && other != this) DatabaseErrorFmt(msg::kDuplicateFieldName, Name, dataSet_);
  }
  fieldName_ = std::move(Name);
}

void TField::SetFieldKind(TFieldKind Kind) {
  if (Kind == fieldKind_) return;
  CheckInactive();
  fieldKind_ = Kind;
}

void TField::SetDataType(TFieldType Type) {
  if (Type == dataType_) return;
  CheckInactive();
  const TFieldType old = dataType_;
  dataType_ = Type;
  if (!AcceptsType(Type)) {
    dataType_ = old;
    DatabaseError(platform::StrFormat(msg::kFieldTypeMismatch, DisplayName().c_str(), FieldTypeName(old),
                                      FieldTypeName(Type)),
                  dataSet_);
  }
}

void TField::SetSize(int32_t Size) {
  CheckInactive();
  if (Size < 0) DatabaseError(platform::StrFormat(msg::kInvalidFieldSize, Size, DisplayName().c_str()), dataSet_);
  size_ = Size;
}

int32_t TField::DataSize() const { return 0; }

int32_t TField::Index() const { return dataSet_ != nullptr ? dataSet_->Fields().IndexOf(*this) : -1; }

void TField::SetIndex(int32_t Index) {
  if (dataSet_ == nullptr) return;
  // The parameter hides the method of the same name, hence this->. A detached field has no
  // position and has returned above.
  dataSet_->fields_.Move(this->Index(), Index);
  PropertyChanged(true);
}

// ---- rules and presentation

void TField::SetReadOnly(bool Value) {
  if (Value == readOnly_) return;
  readOnly_ = Value;
  PropertyChanged(false);
}

void TField::SetVisible(bool Value) {
  if (Value == visible_) return;
  visible_ = Value;
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment Value) {
  if (Value == alignment_) return;
  alignment_ = Value;
  PropertyChanged(false);
}

void TField::SetDisplayLabel(std::string Label) {
  if (Label == displayLabel_) return;
  displayLabel_ = std::move(Label);
  PropertyChanged(true);
}

// An explicit width wins, then the field's size, then 10. With no width set, a field of size 30
// shows 30 wide and one of size 0 shows 10 wide; setting the width to 0 brings this fallback back.
int32_t TField::DisplayWidth() const {
  if (displayWidth_ > 0) return displayWidth_;
  return size_ > 0 ? size_ : 10;
}

void TField::SetDisplayWidth(int32_t Width) {
  if (Width == displayWidth_) return;
  displayWidth_ = Width;
  PropertyChanged(true);
}

bool TField::CanModify() const {
  if (readOnly_ || dataSet_ == nullptr) return false;
  if (fieldKind_ != TFieldKind::fkData && fieldKind_ != TFieldKind::fkInternalCalc) return false;
  return dataSet_->CanModify();
}

void TField::PropertyChanged(bool LayoutAffected) {
  if (dataSet_ != nullptr && dataSet_->Active())
    dataSet_->DataEvent(LayoutAffected ? TDataEvent::deLayoutChange : TDataEvent::dePropertyChange);
}

void TField::CheckInactive() const {
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
}

// ---- lookup fields

void TField::SetLookupDataSet(TDataSet* DataSet) {
  if (DataSet == lookupDataSet_) return;
  CheckInactive();
  // The null test lets a detached field drop its lookup data set: both pointers are then null and
  // equal, yet nothing is circular.
  if (DataSet == dataSet_ && DataSet != nullptr) DatabaseError(msg::kCircularDataLink, dataSet_);
  if (lookupDataSet_ != nullptr) RemoveFreeNotification(*lookupDataSet_);
  lookupDataSet_ = DataSet;
  // Registers for the removal notice through which Notification clears the pointer; without it
  // lookupDataSet_ could outlive the data set it points to. The registration with the previous
  // data set was withdrawn before the pointer changed.
  if (lookupDataSet_ != nullptr) FreeNotification(*lookupDataSet_);
}

void TField::SetKeyFields(std::string Names) {
  CheckInactive();
  keyFields_ = std::move(Names);
}

void TField::SetLookupKeyFields(std::string Names) {
  CheckInactive();
  lookupKeyFields_ = std::move(Names);
}

void TField::SetLookupResultField(std::string Name) {
  CheckInactive();
  lookupResultField_ = std::move(Name);
}

void TField::Notification(platform::Component& Other, Operation Op) {
  if (Op == Operation::Remove && &Other == lookupDataSet_) lookupDataSet_ = nullptr;
}

// ---- raw value

bool TField::GetData(void* Buffer) const {
  // Tested before dataSet_, so getters called from an OnValidate handler see the proposed value
  // and not the stored one. Since the typed getters of subclasses build on GetData, Buffer must
  // hold DataSize() bytes in the field's own format.
  if (isValidating_) {
    if (validating_ == nullptr) return false;
    if (Buffer != nullptr) std::memcpy(Buffer, validating_, static_cast<size_t>(DataSize()));
    return true;
  }
  if (dataSet_ == nullptr) DatabaseErrorFmt(msg::kFieldNoDataSet, DisplayName());
  return dataSet_->GetFieldData(*this, Buffer);
}

void TField::SetData(const void* Buffer) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(msg::kFieldNoDataSet, DisplayName());
  dataSet_->SetFieldData(*this, Buffer);
}

void TField::Validate(const void* Buffer) {
  if (!OnValidate) return;
  // While the handler runs, the field reads as the new value.
  isValidating_ = true;
  // Only the pointer is kept, so Buffer must stay valid until the handler returns. The separate
  // flag is needed because a null Buffer is itself a proposed value: with isValidating_ set and
  // validating_ null, the field reads as null.
  validating_ = Buffer;
  try {
    OnValidate(*this);
  } catch (...) {
    // The handler refuses a value by raising, so this path is an ordinary one. Left set, the flag
    // would make later reads return the refused value from a buffer that may be gone.
    isValidating_ = false;
    validating_ = nullptr;
    throw;
  }
  isValidating_ = false;
  validating_ = nullptr;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::FocusControl() {
  if (dataSet_ == nullptr || !dataSet_->Active()) return;
  TField* field = this;
  // The event carries the address of a local variable, so a receiver must not keep it beyond the
  // call.
  dataSet_->DataEvent(TDataEvent::deFocusControl, {.FocusField = &field});
}

// ---- typed access: what a class does not offer raises

void TField::AccessError(const char* TypeName) const {
  DatabaseError(platform::StrFormat(msg::kFieldAccessError, DisplayName().c_str(), TypeName), dataSet_);
}

void TField::ConvertError(const std::string& Text) const {
  throw platform::EConvertError(platform::StrFormat(msg::kInvalidValue, Text.c_str(), DisplayName().c_str()));
}

// AccessError is declared noreturn, which is why the getters below need no return statement. A
// subclass overrides just the accessors its type can serve.
std::string TField::GetAsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
// A class that overrides only the narrow text accessors gets wide text through them; one that
// stores wide text has to override this pair to avoid the detour through the code page.
std::u16string TField::GetAsWideString() const { return NvxAnsiToWide(GetAsString()); }
void TField::SetAsWideString(const std::u16string& Value) { SetAsString(NvxWideToAnsi(Value)); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeInt(int64_t Value) {
  // The range is tested before the cast, which would otherwise change the value: 2147483647 passes
  // on to SetAsInteger, 2147483648 raises.
  if (Value < INT32_MIN || Value > INT32_MAX) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), dataSet_);
  SetAsInteger(static_cast<int32_t>(Value));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
double TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(double) { AccessError("DateTime"); }
TNvxVariant TField::GetAsVariant() const { AccessError("Variant"); }

void TField::SetAsVariant(const TNvxVariant& Value) {
  if (Value.IsNull() || Value.IsEmpty())
    Clear();
  else
    SetVarValue(Value);
}

void TField::SetVarValue(const TNvxVariant& Value) {
  switch (Value.Kind()) {
    case kNvxVarInteger:
      // Goes by the 64-bit setter, so a field with only 32-bit access still gets the range check
      // instead of a cut-off number.
      SetAsLargeInt(Value.Integer());
      break;
    case kNvxVarReal:
      SetAsFloat(Value.Real());
      break;
    case kNvxVarString:
      SetAsWideString(Value.Text());
      break;
    case kNvxVarTime:
    case kNvxVarDate:
    case kNvxVarTimeStamp:
      // All three kinds are brought to one double date-time; what part of it is kept is up to the
      // field's own SetAsDateTime.
      SetAsDateTime(NvxTimeStampToDateTime(Value.ToTimeStamp()));
      break;
    default:
      AccessError("Variant");
  }
}

// ---- text

std::string TField::GetText(bool) const { return GetAsString(); }

std::string TField::DisplayText() const {
  if (!OnGetText) return GetText(true);
  // The handler starts from an empty text and replaces GetText altogether, so one that assigns
  // nothing leaves the field showing blank. The last argument tells it whether the text is for
  // display or for editing.
  std::string text;
  OnGetText(*this, text, true);
  return text;
}

std::string TField::Text() const {
  if (!OnGetText) return GetText(false);
  std::string text;
  OnGetText(*this, text, false);
  return text;
}

void TField::SetText(const std::string& Value) {
  if (OnSetText)
    OnSetText(*this, Value);
  else
    SetAsString(Value);
}

} // namespace platform::dataset
