/*
 * Converts between the stored values of date and time fields and one common form,
 * TNvxTimeStampRec. The text, number and variant accessors of TDateTimeField reach the data
 * through GetTimeStamp and SetTimeStamp, and text through StampText and ParseStamp; TDateField and
 * TTimeField define these four for their own storage. Stored are a double of milliseconds, an
 * int32_t day number or an int32_t of milliseconds. GetTimeStamp returns false when there is no
 * value, which becomes an empty text, 0.0 or a Null variant.
 */
#include "platform/dataset/DateTimeFields.h"

#include <cmath>

#include "platform/dataset/DataSet.h"
#include "platform/dataset/DataSetMessages.h"
#include "platform/dataset/DatabaseError.h"

namespace platform::dataset {

// The product is formed in double, since milliseconds over many days do not fit an int32_t. Date 2
// and Time 500 give 2 * kNvxMsPerDay + 500.
double RtlStampToMSecs(const TNvxRtlTimeStamp& Stamp) noexcept {
  return static_cast<double>(Stamp.Date) * kNvxMsPerDay + Stamp.Time;
}

TNvxRtlTimeStamp MSecsToRtlStamp(double MSecs) noexcept {
  // Rounding down keeps the time part from going negative: -1 gives day -1 and time kNvxMsPerDay -
  // 1, where truncation would give day 0 and time -1.
  const double days = std::floor(MSecs / kNvxMsPerDay);
  return {static_cast<int32_t>(MSecs - days * kNvxMsPerDay), static_cast<int32_t>(days)};
}

namespace {

// A calendar date of the years 1 to 9999 and a time of day.
bool ValidStamp(const TNvxTimeStampRec& Stamp) noexcept {
  // A date passes only if taking it apart and encoding it again gives the same number. The time
  // may be 0 but must stay below a full day.
  const TNvxDateParts date = NvxUnpackDate(Stamp.Date);
  return NvxEncodeDateChecked(date.Year, date.Month, date.Day) == Stamp.Date && Stamp.Time >= 0 &&
         Stamp.Time < kNvxMsPerDay;
}

} // namespace

// ---- TDateTimeField

TDateTimeField::TDateTimeField() : TDateTimeField(TFieldType::ftDateTime) {}

TDateTimeField::TDateTimeField(TFieldType DataType) : TField(DataType, 0) {}

bool TDateTimeField::GetTimeStamp(TNvxTimeStampRec& Stamp) const {
  double msecs = 0;
  if (!GetData(&msecs)) return false;
  Stamp = NvxRtlToTimeStamp(MSecsToRtlStamp(msecs), false);
  return true;
}

void TDateTimeField::SetTimeStamp(const TNvxTimeStampRec& Stamp) {
  // Checked before the conversion, so a refused stamp leaves the stored value as it was.
  if (!ValidStamp(Stamp)) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  const double msecs = RtlStampToMSecs(NvxTimeStampToRtl(Stamp));
  SetData(&msecs);
}

std::string TDateTimeField::StampText(const TNvxTimeStampRec& Stamp) const {
  return NvxDateToStr(Stamp.Date) + " " + NvxTimeMsToStr(Stamp.Time, TNvxTimePrecision::Seconds);
}

bool TDateTimeField::ParseStamp(const std::string& Text, TNvxTimeStampRec& Stamp) const {
  // A result of 0 from the converter means success. A stamp whose date is 0 is refused as well,
  // and SetAsString then reports the text through ConvertError.
  return NvxStrToTimeStamp(Text, Stamp) == 0 && Stamp.Date != 0;
}

std::string TDateTimeField::GetAsString() const {
  TNvxTimeStampRec stamp;
  return GetTimeStamp(stamp) ? StampText(stamp) : std::string();
}

void TDateTimeField::SetAsString(const std::string& Value) {
  if (ClearIfBlank(Value)) return;
  TNvxTimeStampRec stamp;
  if (!ParseStamp(Value, stamp)) ConvertError(Value);
  SetTimeStamp(stamp);
}

double TDateTimeField::GetAsDateTime() const {
  TNvxTimeStampRec stamp;
  return GetTimeStamp(stamp) ? NvxTimeStampToDateTime(stamp) : 0.0;
}

void TDateTimeField::SetAsDateTime(double Value) {
  const TNvxTimeStampRec stamp = NvxDateTimeToTimeStamp(Value);
  // Tested here because TTimeField's SetTimeStamp looks only at the time and would let a stamp
  // without a date pass.
  if (stamp.Date == 0) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  SetTimeStamp(stamp);
}

TNvxVariant TDateTimeField::GetAsVariant() const {
  TNvxVariant result;
  TNvxTimeStampRec stamp;
  if (GetTimeStamp(stamp))
    result.SetTimeStamp(stamp);
  else
    result.SetNull();
  return result;
}

void TDateTimeField::SetVarValue(const TNvxVariant& Value) {
  switch (Value.Kind()) {
    case kNvxVarTime:
    case kNvxVarDate:
    case kNvxVarTimeStamp:
      SetTimeStamp(Value.ToTimeStamp());
      break;
    // Plain numbers are taken as date-time values, the same form that SetAsDateTime accepts.
    case kNvxVarReal:
    case kNvxVarInteger:
      SetAsDateTime(static_cast<double>(Value.ToFloat()));
      break;
    default:
      TField::SetVarValue(Value);
  }
}

// ---- TDateField

TDateField::TDateField() : TDateTimeField(TFieldType::ftDate) {}

bool TDateField::GetTimeStamp(TNvxTimeStampRec& Stamp) const {
  int32_t rtlDay = 0;
  if (!GetData(&rtlDay)) return false;
  // The stored day number uses another count than the stamp's date, so it is converted in two
  // steps; SetTimeStamp takes the same steps in reverse.
  Stamp = {NvxDayNumberToDate(NvxRtlDayToDay(rtlDay)), 0};
  return true;
}

void TDateField::SetTimeStamp(const TNvxTimeStampRec& Stamp) {
  // Only the date is checked, with 0 in place of the time: a stamp with a time of day is accepted
  // and loses it.
  if (!ValidStamp({Stamp.Date, 0})) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  const int32_t rtlDay = NvxDayToRtlDay(NvxDateToDayNumber(Stamp.Date));
  SetData(&rtlDay);
}

std::string TDateField::StampText(const TNvxTimeStampRec& Stamp) const { return NvxDateToStr(Stamp.Date); }

bool TDateField::ParseStamp(const std::string& Text, TNvxTimeStampRec& Stamp) const {
  int32_t date = 0;
  if (NvxStrToDate(Text, date) != 0 || date == 0) return false;
  Stamp = {date, 0};
  return true;
}

// The variant takes the day number, not the date form used in the stamp, hence the conversion.
TNvxVariant TDateField::GetAsVariant() const {
  TNvxVariant result;
  TNvxTimeStampRec stamp;
  if (GetTimeStamp(stamp))
    result.SetDate(NvxDateToDayNumber(stamp.Date));
  else
    result.SetNull();
  return result;
}

// ---- TTimeField

TTimeField::TTimeField() : TDateTimeField(TFieldType::ftTime) {}

bool TTimeField::GetTimeStamp(TNvxTimeStampRec& Stamp) const {
  int32_t msecs = 0;
  if (!GetData(&msecs)) return false;
  Stamp = {0, msecs};
  return true;
}

void TTimeField::SetTimeStamp(const TNvxTimeStampRec& Stamp) {
  // The date part is neither checked nor stored, so a full time stamp leaves only its time of day.
  if (Stamp.Time < 0 || Stamp.Time >= kNvxMsPerDay) DatabaseErrorFmt(msg::kValueTooLarge, DisplayName(), DataSet());
  SetData(&Stamp.Time);
}

std::string TTimeField::StampText(const TNvxTimeStampRec& Stamp) const {
  return NvxTimeMsToStr(Stamp.Time, TNvxTimePrecision::Seconds);
}

bool TTimeField::ParseStamp(const std::string& Text, TNvxTimeStampRec& Stamp) const {
  int32_t msecs = 0;
  // There is no test for 0 as with dates, because 0 milliseconds is midnight and a valid time.
  if (NvxStrToTimeMs(Text, msecs) != 0) return false;
  Stamp = {0, msecs};
  return true;
}

// The variant holds a time in ticks while the field stores milliseconds, so the value is converted
// on the way out.
TNvxVariant TTimeField::GetAsVariant() const {
  TNvxVariant result;
  TNvxTimeStampRec stamp;
  if (GetTimeStamp(stamp))
    result.SetTime(NvxMsToTicks(stamp.Time));
  else
    result.SetNull();
  return result;
}

} // namespace platform::dataset
