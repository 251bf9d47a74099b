#pragma once
// Text fields: single-byte text (code page 1252), wide text (UTF-16) and
// GUIDs in their 38-character text form. An empty text is a present value;
// only Clear (or a Null variant) makes the field null. A text longer than
// the field's Size is refused, never cut.

#include <string>

#include "platform/Guid.h"
#include "platform/dataset/Field.h"

namespace platform::dataset {

class TStringField : public TField {
public:
  TStringField();

  int32_t DataSize() const override { return Size() + 1; }
  void SetSize(int32_t Size) override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  bool GetAsBoolean() const override;
  void SetAsBoolean(bool Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  TStringField(TFieldType DataType, int32_t Size);
  // The value, or nothing when the field is null.
  bool ReadText(std::string& Text) const;
  void SetVarValue(const TNvxVariant& Value) override;
};

class TWideStringField : public TField {
public:
  TWideStringField();

  int32_t DataSize() const override { return (Size() + 1) * 2; }
  void SetSize(int32_t Size) override;
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  std::u16string GetAsWideString() const override;
  void SetAsWideString(const std::u16string& Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  void SetVarValue(const TNvxVariant& Value) override;
};

class TGuidField : public TStringField {
public:
  TGuidField();

  // An empty text clears the field; any other that is no GUID raises EConvertError.
  void SetAsString(const std::string& Value) override;
  platform::Guid GetAsGuid() const;
  void SetAsGuid(const platform::Guid& Value);
};

} // namespace platform::dataset
