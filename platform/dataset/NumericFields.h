#pragma once
// Number fields: the integer widths (16-bit signed and unsigned, 32-bit,
// auto-increment, 64-bit) and floating point. Their text is decimal with the
// profile of FieldText.h; DisplayFormat (for DisplayText) and EditFormat (for
// Text; without one the plain value) take the format of FormatFloat. A value
// outside a field's range is refused, never cut.

#include <string>

#include "platform/dataset/Field.h"

namespace platform::dataset {

class TNumericField : public TField {
public:
  const std::string& DisplayFormat() const noexcept { return displayFormat_; }
  void SetDisplayFormat(std::string Format);
  const std::string& EditFormat() const noexcept { return editFormat_; }
  void SetEditFormat(std::string Format);

protected:
  TNumericField(TFieldType DataType);
  std::string GetText(bool DisplayText) const override;
  // The value as a double for the formats; false when null.
  virtual bool ReadNumber(double& Value) const = 0;
  // The value's text without a format.
  virtual std::string PlainText() const = 0;

private:
  std::string displayFormat_;
  std::string editFormat_;
};

// 32-bit integers, and the base of the narrower ones (Width 2).
class TIntegerField : public TNumericField {
public:
  TIntegerField();

  int32_t DataSize() const override { return width_; }
  int64_t MinValue() const noexcept { return min_; }
  int64_t MaxValue() const noexcept { return max_; }
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  TIntegerField(TFieldType DataType, int32_t Width, int64_t Min, int64_t Max);
  bool ReadNumber(double& Value) const override;
  std::string PlainText() const override;
  // The value, false when null.
  bool ReadValue(int64_t& Value) const;

private:
  int32_t width_;
  int64_t min_;
  int64_t max_;
};

class TSmallintField : public TIntegerField {
public:
  TSmallintField();
};

class TWordField : public TIntegerField {
public:
  TWordField();
};

class TAutoIncField : public TIntegerField {
public:
  TAutoIncField();
};

class TLargeintField : public TNumericField {
public:
  TLargeintField();

  int32_t DataSize() const override { return 8; }
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  bool ReadNumber(double& Value) const override;
  std::string PlainText() const override;
};

// Doubles; also serves currency and BCD definitions.
class TFloatField : public TNumericField {
public:
  TFloatField();

  int32_t DataSize() const override { return 8; }
  // Significant digits of the plain text (2 to 15).
  int32_t Precision() const noexcept { return precision_; }
  void SetPrecision(int32_t Precision);
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  int32_t GetAsInteger() const override;
  void SetAsInteger(int32_t Value) override;
  int64_t GetAsLargeInt() const override;
  void SetAsLargeInt(int64_t Value) override;
  double GetAsFloat() const override;
  void SetAsFloat(double Value) override;
  TNvxVariant GetAsVariant() const override;

protected:
  bool AcceptsType(TFieldType Type) const override;
  bool ReadNumber(double& Value) const override;
  std::string PlainText() const override;

private:
  int32_t precision_ = 15;
};

} // namespace platform::dataset
