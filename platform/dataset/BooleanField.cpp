/*
 * Keeps a yes/no value as a 16-bit word in the record and converts it to and from text, integers
 * and variants. Reading goes through GetData, and a missing value becomes empty text, false, 0 or
 * a null variant. Text and numbers to be stored end in SetAsBoolean, which writes 1 or 0, or in
 * Clear.
 */
#include "platform/dataset/BooleanField.h"

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldText.h"

namespace platform::dataset {

TBooleanField::TBooleanField() : TField(TFieldType::ftBoolean, 0) {}

void TBooleanField::SetDisplayValues(std::string Values) {
  // "Ja;Nein" splits at index 2 into "Ja" and "Nein". The checks come before the members change,
  // so the pair and the joined text stay in step.
  const size_t split = Values.find(';');
  if (split == std::string::npos || split == 0 || split + 1 == Values.size())
    ConvertError(Values);
  trueText_ = Values.substr(0, split);
  falseText_ = Values.substr(split + 1);
  displayValues_ = std::move(Values);
  PropertyChanged(false);
}

std::string TBooleanField::GetAsString() const {
  uint16_t raw = 0;
  if (!GetData(&raw)) return {};
  return raw != 0 ? trueText_ : falseText_;
}

void TBooleanField::SetAsString(const std::string& Value) {
  if (Value.empty()) {
    Clear();
  } else if (SameName(Value, trueText_) || SameName(Value, "True")) {
    SetAsBoolean(true);
  } else if (SameName(Value, falseText_) || SameName(Value, "False")) {
    SetAsBoolean(false);
  } else {
    ConvertError(Value);
  }
}

bool TBooleanField::GetAsBoolean() const {
  uint16_t raw = 0;
  return GetData(&raw) && raw != 0;
}

void TBooleanField::SetAsBoolean(bool Value) {
  const uint16_t raw = Value ? 1 : 0;
  SetData(&raw);
}

// The record holds 1 for true but the integer form is -1: after SetAsInteger(5) this returns -1.
int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? -1 : 0; }

void TBooleanField::SetAsInteger(int32_t Value) { SetAsBoolean(Value != 0); }

TNvxVariant TBooleanField::GetAsVariant() const {
  TNvxVariant result;
  uint16_t raw = 0;
  if (GetData(&raw))
    result.SetInteger(raw != 0 ? -1 : 0);
  else
    result.SetNull();
  return result;
}

void TBooleanField::SetVarValue(const TNvxVariant& Value) {
  switch (Value.Kind()) {
    case kNvxVarInteger:
      SetAsBoolean(Value.Integer() != 0);
      break;
    case kNvxVarReal:
      SetAsBoolean(Value.Real() != 0);
      break;
    default:
      TField::SetVarValue(Value);
  }
}

} // namespace platform::dataset
