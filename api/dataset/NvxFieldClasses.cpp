/*
 * Adapts the framework's field classes to engine column types that they do not know. Most
 * overrides first ask the owning TNvxDataSet for the column's engine type and fall back to the
 * framework's behaviour when the type differs or the field belongs to another kind of data set.
 * Link values go through the data set, wide memos through blob streams, and plain memo text comes
 * from the active record buffer's cache.
 */
#include "api/dataset/NvxFieldClasses.h"

#include "api/dataset/NvxBlobStream.h"
#include "api/dataset/NvxDataSet.h"
#include "foundation/NvxCodePage.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace nvx::dataset {

namespace {

// The field's data set when it is a TNvxDataSet.
TNvxDataSet* NvxDataSetOf(const platform::dataset::TField& Field) {
  return dynamic_cast<TNvxDataSet*>(Field.DataSet());
}

// A true answer also proves that the field's data set is a TNvxDataSet, so callers dereference
// NvxDataSetOf without another check.
bool IsLink(const platform::dataset::TField& Field) {
  const TNvxDataSet* dataSet = NvxDataSetOf(Field);
  return dataSet != nullptr && dataSet->DataTypeOf(Field) == TNvxDataType::dtLink;
}

} // namespace

// ---- TNvxStringField

int32_t TNvxStringField::GetAsInteger() const {
  if (IsLink(*this)) return NvxDataSetOf(*this)->GetLinkValue(*this);
  return TStringField::GetAsInteger();
}

void TNvxStringField::SetAsInteger(int32_t Value) {
  if (IsLink(*this))
    NvxDataSetOf(*this)->SetLinkValue(*this, Value);
  else
    TStringField::SetAsInteger(Value);
}

// ---- TNvxWideStringField

void TNvxWideStringField::SetAsString(const std::string& Value) {
  // Empty text takes the wide setter, so that the rule for empty values is kept in one place.
  if (Value.empty())
    SetAsWideString(std::u16string());
  else
    TWideStringField::SetAsString(Value);
}

void TNvxWideStringField::SetAsWideString(const std::u16string& Value) {
  if (Value.empty()) {
    // SetData gets the address of a lone terminator, not a null pointer, so the field holds a text
    // of length 0 instead of no value.
    const char16_t empty = u'\0';
    SetData(&empty);
  } else {
    TWideStringField::SetAsWideString(Value);
  }
}

// ---- TNvxBlobField

bool TNvxBlobField::IsWideMemo() const {
  const TNvxDataSet* dataSet = NvxDataSetOf(*this);
  return dataSet != nullptr && dataSet->DataTypeOf(*this) == TNvxDataType::dtWideMemo;
}

std::u16string TNvxBlobField::GetAsWideString() const {
  if (DataSet() == nullptr)
    platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldNoDataSet, DisplayName());
  // The stream takes a non-const field even for reading, hence the cast; bmRead keeps the access
  // to reading.
  TNvxBlobStream stream(const_cast<TNvxBlobField&>(*this), platform::dataset::TBlobStreamMode::bmRead);
  return stream.ReadWideText(stream.GetSize());
}

// Replaces the whole value. The size is given in bytes and without a terminator, so "abc" writes 6
// bytes. For an empty text nothing is written, but the stream is still committed.
void TNvxBlobField::SetAsWideString(const std::u16string& Value) {
  if (DataSet() == nullptr)
    platform::dataset::DatabaseErrorFmt(platform::dataset::msg::kFieldNoDataSet, DisplayName());
  std::unique_ptr<platform::Stream> stream = DataSet()->CreateBlobStream(*this, platform::dataset::TBlobStreamMode::bmWrite);
  if (!Value.empty()) stream->WriteBuffer(Value.data(), static_cast<int32_t>(Value.size() * sizeof(char16_t)));
  if (auto* blobStream = dynamic_cast<TNvxBlobStream*>(stream.get())) blobStream->Commit();
}

// Characters that code page 1252 lacks do not survive this conversion; GetAsWideString returns the
// text unconverted.
std::string TNvxBlobField::GetAsString() const {
  return IsWideMemo() ? NvxWideToAnsi(GetAsWideString()) : TBlobField::GetAsString();
}

void TNvxBlobField::SetAsString(const std::string& Value) {
  if (IsWideMemo())
    SetAsWideString(NvxAnsiToWide(Value));
  else
    TBlobField::SetAsString(Value);
}

// Null and empty stay apart for a wide memo: null gives a null variant, an empty text a string
// variant of length 0.
TNvxVariant TNvxBlobField::GetAsVariant() const {
  if (!IsWideMemo()) return TBlobField::GetAsVariant();
  TNvxVariant result;
  if (IsNull())
    result.SetNull();
  else
    result.SetString(GetAsWideString());
  return result;
}

// Only a string variant is written as wide text; other kinds, null among them, are left to the
// framework's field.
void TNvxBlobField::SetVarValue(const TNvxVariant& Value) {
  if (Value.Kind() == kNvxVarString && IsWideMemo())
    SetAsWideString(Value.Text());
  else
    TBlobField::SetVarValue(Value);
}

// ---- TNvxMemoField

std::string TNvxMemoField::GetAsString() const {
  TNvxDataSet* dataSet = NvxDataSetOf(*this);
  // Only a memo column's cached value is the text itself (a blob's starts
  // with its tag).
  if (dataSet == nullptr || dataSet->DataTypeOf(*this) != TNvxDataType::dtMemo) return TMemoField::GetAsString();
  const platform::dataset::TRecordBuffer buffer = dataSet->GetActiveRecordBuffer();
  if (buffer == nullptr) return {};
  // The reference points into the data set's cache, so the text is copied before returning.
  // Passing the size keeps zero bytes inside the text.
  const std::vector<uint8_t>& bytes = dataSet->GetBlobData(*this, buffer);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace nvx::dataset
