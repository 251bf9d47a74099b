#pragma once
// Date, time and date-time fields. Buffer formats (Field.h): a date is the
// run-time library's day number, a time the milliseconds of the day, a
// date-time that day number * 86,400,000 + milliseconds as a double. Their
// text is "dd.mm.yyyy", "hh:nn:ss" and "dd.mm.yyyy hh:nn:ss"; AsDateTime is
// the double date-time (days since 30 December 1899). As the foundation's
// tagged value a date is kind 5, a time kind 4 and a date-time kind 6.

#include <string>

#include "foundation/NvxDate.h"
#include "platform/dataset/Field.h"

namespace platform::dataset {

class TDateTimeField : public TField {
public:
  TDateTimeField();

  int32_t DataSize() const override { return 8; }
  std::string GetAsString() const override;
  void SetAsString(const std::string& Value) override;
  double GetAsDateTime() const override;
  void SetAsDateTime(double Value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloat(double Value) override { SetAsDateTime(Value); }
  TNvxVariant GetAsVariant() const override;

  // The value as the engine's date and time; false when null.
  virtual bool GetTimeStamp(TNvxTimeStampRec& Stamp) const;
  virtual void SetTimeStamp(const TNvxTimeStampRec& Stamp);

protected:
  TDateTimeField(TFieldType DataType);
  void SetVarValue(const TNvxVariant& Value) override;
  // The text for a stamp of this field's kind.
  virtual std::string StampText(const TNvxTimeStampRec& Stamp) const;
  // The stamp a text gives; false when it is none.
  virtual bool ParseStamp(const std::string& Text, TNvxTimeStampRec& Stamp) const;
};

class TDateField : public TDateTimeField {
public:
  TDateField();

  int32_t DataSize() const override { return 4; }
  bool GetTimeStamp(TNvxTimeStampRec& Stamp) const override;
  // Keeps the date; the time is dropped.
  void SetTimeStamp(const TNvxTimeStampRec& Stamp) override;
  TNvxVariant GetAsVariant() const override;

protected:
  std::string StampText(const TNvxTimeStampRec& Stamp) const override;
  bool ParseStamp(const std::string& Text, TNvxTimeStampRec& Stamp) const override;
};

class TTimeField : public TDateTimeField {
public:
  TTimeField();

  int32_t DataSize() const override { return 4; }
  bool GetTimeStamp(TNvxTimeStampRec& Stamp) const override;
  // Keeps the time; the date is dropped.
  void SetTimeStamp(const TNvxTimeStampRec& Stamp) override;
  TNvxVariant GetAsVariant() const override;

protected:
  std::string StampText(const TNvxTimeStampRec& Stamp) const override;
  bool ParseStamp(const std::string& Text, TNvxTimeStampRec& Stamp) const override;
};

// The buffer format of date-time fields and the engine's date and time.
double RtlStampToMSecs(const TNvxRtlTimeStamp& Stamp) noexcept;
TNvxRtlTimeStamp MSecsToRtlStamp(double MSecs) noexcept;

} // namespace platform::dataset
