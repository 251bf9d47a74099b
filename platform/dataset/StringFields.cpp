/*
 * Carries text, wide text and GUID values between callers and a field's fixed-size data buffer.
 * The narrow field's setters turn their value into text and meet in SetAsString, which checks it
 * and passes a zero-filled buffer to SetData; its getters start from ReadText, whose false result
 * means null and becomes 0, false, an empty text or a null variant. Wide text runs the same way
 * through GetAsWideString and SetAsWideString. The GUID field keeps its text in the narrow field
 * and parses it on reading.
 */
#include "platform/dataset/StringFields.h"

#include <cstring>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/GuidText.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/FieldText.h"

namespace platform::dataset {

namespace {

constexpr int32_t kMaxStringSize = 8192;

void CheckStringSize(const TField& Field, int32_t Size) {
  if (Size < 1 || Size > kMaxStringSize)
    DatabaseError(platform::StrFormat(msg::kInvalidFieldSize, Size, Field.DisplayName().c_str()), Field.DataSet());
}

} // namespace

// ---- TStringField

TStringField::TStringField() : TStringField(TFieldType::ftString, 20) {}

TStringField::TStringField(TFieldType DataType, int32_t Size) : TField(DataType, Size) {}

void TStringField::SetSize(int32_t Size) {
  CheckStringSize(*this, Size);
  TField::SetSize(Size);
}

bool TStringField::ReadText(std::string& Text) const {
  // Short texts (the usual case) need no heap buffer. The zero is found byte
  // by byte: a wide load right after the value was written would stall.
  const auto size = static_cast<size_t>(Size()) + 1;
  char local[256];
  std::vector<char> heap;
  char* buffer = local;
  if (size > sizeof local) {
    heap.resize(size);
    buffer = heap.data();
  }
  // The buffer on the stack is not initialised, so it may be read only after GetData has filled
  // it. On null Text stays untouched; callers pass an empty string or test the result.
  if (!GetData(buffer)) return false;
  // Stops at Size characters even when no zero is found: with Size 20 the buffer has 21 bytes and
  // length ends at 20 at most.
  size_t length = 0;
  while (length + 1 < size && buffer[length] != '\0') ++length;
  Text.assign(buffer, length);
  return true;
}

std::string TStringField::GetAsString() const {
  std::string text;
  ReadText(text);
  return text;
}

void TStringField::SetAsString(const std::string& Value) {
  // A zero inside the value is refused too, since ReadText would stop there and give back less
  // than was stored.
  if (static_cast<int32_t>(Value.size()) > Size() || Value.find('\0') != std::string::npos)
    DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  const auto size = static_cast<size_t>(DataSize());
  char local[256];
  std::vector<char> heap;
  char* buffer = local;
  if (size > sizeof local) {
    heap.resize(size);
    buffer = heap.data();
  }
  // Supplies the closing zero and clears the rest, so no leftover stack bytes reach SetData: "abc"
  // in a field of Size 20 becomes 3 characters and 18 zeros.
  std::memset(buffer, 0, size);
  std::memcpy(buffer, Value.data(), Value.size());
  SetData(buffer);
}

int32_t TStringField::GetAsInteger() const {
  const int64_t value = GetAsLargeInt();
  // A text such as 3000000000 passes as a 64-bit number but does not fit here; it is a conversion
  // error, not cut to its low 32 bits.
  if (value < INT32_MIN || value > INT32_MAX) ConvertError(GetAsString());
  return static_cast<int32_t>(value);
}

void TStringField::SetAsInteger(int32_t Value) { SetAsString(std::to_string(Value)); }

int64_t TStringField::GetAsLargeInt() const {
  std::string text;
  if (!ReadText(text)) return 0;
  int64_t value = 0;
  if (!TextToInt64(text, value)) ConvertError(text);
  return value;
}

void TStringField::SetAsLargeInt(int64_t Value) { SetAsString(std::to_string(Value)); }

double TStringField::GetAsFloat() const {
  std::string text;
  if (!ReadText(text)) return 0;
  double value = 0;
  if (!TextToFloat(text, value)) ConvertError(text);
  return value;
}

void TStringField::SetAsFloat(double Value) { SetAsString(FloatToText(Value)); }

bool TStringField::GetAsBoolean() const {
  std::string text;
  if (!ReadText(text)) return false;
  if (SameName(text, "True") || SameName(text, "Ja")) return true;
  if (SameName(text, "False") || SameName(text, "Nein")) return false;
  ConvertError(text);
}

// Needs room for the longer word: a field of Size 4 takes "True" but refuses "False".
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? "True" : "False"); }

TNvxVariant TStringField::GetAsVariant() const {
  TNvxVariant value;
  std::string text;
  if (ReadText(text))
    value.SetString(NvxAnsiToWide(text));
  else
    value.SetNull();
  return value;
}

void TStringField::SetVarValue(const TNvxVariant& Value) {
  switch (Value.Kind()) {
    case kNvxVarString:
      SetAsString(NvxWideToAnsi(Value.Text()));
      break;
    case kNvxVarInteger:
      SetAsLargeInt(Value.Integer());
      break;
    case kNvxVarReal:
      SetAsFloat(Value.Real());
      break;
    default:
      SetAsString(Value.ToString());
  }
}

// ---- TWideStringField

TWideStringField::TWideStringField() : TField(TFieldType::ftWideString, 20) {}

void TWideStringField::SetSize(int32_t Size) {
  CheckStringSize(*this, Size);
  TField::SetSize(Size);
}

std::u16string TWideStringField::GetAsWideString() const {
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
  if (!GetData(buffer.data())) return {};
  buffer.back() = u'\0';
  return std::u16string(buffer.data());
}

void TWideStringField::SetAsWideString(const std::u16string& Value) {
  // Size counts UTF-16 units, not characters: one outside the basic plane takes two, so Size 20
  // holds ten of them.
  if (static_cast<int32_t>(Value.size()) > Size() || Value.find(u'\0') != std::u16string::npos)
    DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  std::vector<char16_t> buffer(static_cast<size_t>(Size()) + 1, u'\0');
  std::memcpy(buffer.data(), Value.data(), Value.size() * sizeof(char16_t));
  SetData(buffer.data());
}

std::string TWideStringField::GetAsString() const { return NvxWideToAnsi(GetAsWideString()); }

void TWideStringField::SetAsString(const std::string& Value) { SetAsWideString(NvxAnsiToWide(Value)); }

TNvxVariant TWideStringField::GetAsVariant() const {
  TNvxVariant value;
  // Null has to be asked for first, as GetAsWideString returns an empty text both for null and for
  // a stored empty value.
  if (IsNull())
    value.SetNull();
  else
    value.SetString(GetAsWideString());
  return value;
}

void TWideStringField::SetVarValue(const TNvxVariant& Value) {
  if (Value.Kind() == kNvxVarString)
    SetAsWideString(Value.Text());
  else
    SetAsString(Value.ToString());
}

// ---- TGuidField

TGuidField::TGuidField() : TStringField(TFieldType::ftGuid, platform::kGuidTextLength) {}

void TGuidField::SetAsString(const std::string& Value) {
  if (Value.empty()) {
    Clear();
    return;
  }
  SetAsGuid(platform::StringToGuid(Value));
}

platform::Guid TGuidField::GetAsGuid() const {
  std::string text;
  if (!ReadText(text)) return platform::Guid{};
  return platform::StringToGuid(text);
}

// Names the base method outright: a plain SetAsString would call this class's override, which
// calls SetAsGuid again without end.
void TGuidField::SetAsGuid(const platform::Guid& Value) { TStringField::SetAsString(platform::GuidToString(Value)); }

} // namespace platform::dataset
