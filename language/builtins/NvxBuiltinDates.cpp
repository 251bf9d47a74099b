// Group 200: the date and time functions. Calendar arithmetic is the
// foundation's (foundation/NvxDate.h); here are the readers, defaults and
// errors of each function.

#include <algorithm>
#include <array>
#include <climits>
#include <string>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "language/lexicon/Nvx02CodeBytes.h"
#include "language/builtins/NvxBuiltins.h"
#include "language/evaluator/NvxCoreSolver.h"

namespace {

using NvxBuiltinArgument::kOpen;
using NvxBuiltinArgument::kNext;
constexpr int32_t kLastPackedDate = 5'119'903; // 31 December 9999

int32_t Narrow(int64_t Value) noexcept {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// The numbers with a joint after each but the last: "2023-2-29", "24:0:0.0".
std::u16string Joined(std::initializer_list<int64_t> Values, std::u16string_view Joints) {
  std::u16string text;
  size_t at = 0;
  for (const int64_t value : Values) {
    if (at > 0) text.push_back(Joints[at - 1]);
    const std::string digits = std::to_string(value);
    text.append(digits.begin(), digits.end());
    ++at;
  }
  return text;
}

// Precision of the text forms: 0 stands for 3, below 2 is 2, above 4 is 4.
TNvxTimePrecision PrecisionOf(int64_t P) noexcept {
  if (P == 0) return TNvxTimePrecision::Seconds;
  return static_cast<TNvxTimePrecision>(std::clamp<int64_t>(P, 2, 4));
}

bool TimeInRange(int32_t Ms) noexcept { return Ms >= 0 && Ms <= kNvxMsPerDay; }
bool DateInRange(int32_t Date) noexcept { return Date >= 0 && Date <= kLastPackedDate; }

int64_t WeekDayNumber(const TNvxTimeStampRec& Stamp) noexcept {
  const int64_t day = NvxDateToDayNumber(Stamp.Date);
  return ((day + 4) % 7 + 7) % 7 + 1; // Monday 1 .. Sunday 7
}

// The functions of one DateTime and an Integer result.
using TPartOf = int64_t (*)(const TNvxTimeStampRec&);
struct TPartFunction {
  uint8_t Number;
  TPartOf Part;
};
constexpr std::array<TPartFunction, 9> kPartFunctions{{
    {1, [](const TNvxTimeStampRec& S) -> int64_t { return TNvxCoreSolver::DayOf(S); }},
    {2, [](const TNvxTimeStampRec& S) -> int64_t { return NvxUnpackDate(S.Date).Month; }},
    {3, [](const TNvxTimeStampRec& S) -> int64_t { return NvxUnpackDate(S.Date).Year; }},
    {7, [](const TNvxTimeStampRec& S) -> int64_t { return NvxIsoWeekOfDate(S.Date); }},
    {10, [](const TNvxTimeStampRec& S) -> int64_t { return TNvxCoreSolver::HourOf(S); }},
    {11, [](const TNvxTimeStampRec& S) -> int64_t { return NvxTimeStampMinute(S); }},
    {12, [](const TNvxTimeStampRec& S) -> int64_t { return NvxTimeStampSecond(S); }},
    {13, [](const TNvxTimeStampRec& S) -> int64_t { return NvxTimeStampMSec(S); }},
    {16, WeekDayNumber},
}};

// 1-3, 7, 10-13, 16 (DateTime), 5 DateStr, 6 DayOfWeek: one DateTime argument.
void EvalOfStamp(TNvxBuiltinCall& Call, uint8_t Number, TNvxVariant& Value) {
  TNvxTimeStampRec stamp;
  if (!Call.DateTime(kOpen, stamp) || !Call.Close()) return;
  if (Number == 5) return Value.SetString(NvxAnsiToWide(NvxDateToDisplayStr(stamp.Date)));
  if (Number == 6) return Value.SetString(TNvxCoreSolver::WeekdayName(stamp));
  for (const TPartFunction& function : kPartFunctions)
    if (function.Number == Number) return Value.SetInteger(function.Part(stamp));
}

// 4 TimeStr, 8 DateTimeStr: the text of a stamp in a precision (default 2).
void EvalStampText(TNvxBuiltinCall& Call, bool WithDate, TNvxVariant& Value) {
  TNvxTimeStampRec stamp;
  int64_t precision = 2;
  if (!Call.DateTime(kOpen, stamp) || !Call.Integer(kNext, precision, false) || !Call.Close()) return;
  const char16_t* wrong = !TimeInRange(stamp.Time)                 ? u"Time"
                          : WithDate && !DateInRange(stamp.Date) ? u"Date"
                                                                   : nullptr;
  if (wrong != nullptr) {
    Value.SetString(u"");
    if (Call.MayAct()) Call.Fail(NvxErr::InvalidParameterValue, wrong);
    return;
  }
  const TNvxTimePrecision p = PrecisionOf(precision);
  Value.SetString(NvxAnsiToWide(WithDate ? NvxTimeStampToDisplayStr(stamp, p) : NvxTimeMsToDisplayStr(stamp.Time, p)));
}

// 9 DateTimeVal: a text read as a date-time; Nothing when it is none.
void EvalDateTimeVal(TNvxBuiltinCall& Call, TNvxVariant& Value) {
  std::u16string text;
  if (!Call.Text(kOpen, text) || !Call.Close()) return;
  TNvxTimeStampRec stamp;
  if (NvxStrToTimeStampW(text, stamp) == 0) return Value.SetTimeStamp(stamp);
  Value.SetNull();
  if (Call.MayAct()) Call.Fail(NvxErr::InvalidDate, std::move(text));
}

// 14 IntervalBound: a stamp placed on a grid of Interval milliseconds from Offset.
void EvalIntervalBound(TNvxBuiltinCall& Call, TNvxVariant& Value) {
  double stamp = 0, offset = 0;
  int64_t interval = 0, bound = 0;
  if (!Call.Real(kOpen, stamp) || !Call.Integer(kNext, interval) || !Call.Integer(kNext, bound, false) ||
      !Call.Real(kNext, offset, false) || !Call.Close())
    return;
  const TNvxTimeStampRec value = NvxDoubleToTimeStamp(stamp);
  // A grid needs a width: an interval of 0 or less would divide by zero.
  if (interval <= 0) {
    Value.SetTimeStamp(value);
    if (Call.MayAct()) Call.Fail(NvxErr::InvalidParameterValue, u"Interval");
    return;
  }
  Value.SetTimeStamp(NvxAlignTimeStamp(value, Narrow(bound), NvxDoubleToTimeStamp(offset), interval));
}

// 15 CombineDateTime: a day number and a time of day.
void EvalCombine(TNvxBuiltinCall& Call, TNvxVariant& Value) {
  int64_t day = 0, ticks = 0;
  if (!Call.Date(kOpen, day) || !Call.Time(kNext, ticks) || !Call.Close()) return;
  Value.SetTimeStamp(NvxTimeStampFromDayTicks(Narrow(day), ticks));
}

// The fields of MakeDate, MakeTime and MakeDateTime, with their defaults.
struct TDateFields {
  int64_t Year = 0, Month = 1, Day = 1;
  int64_t Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
};

bool ReadDateFields(TNvxBuiltinCall& Call, TDateFields& F) {
  return Call.Integer(kOpen, F.Year) && Call.Integer(kNext, F.Month, false) && Call.Integer(kNext, F.Day, false);
}

bool ReadTimeFields(TNvxBuiltinCall& Call, uint8_t First, TDateFields& F) {
  return Call.Integer(First, F.Hour, First == kOpen) && Call.Integer(kNext, F.Minute, false) &&
         Call.Integer(kNext, F.Second, false) && Call.Integer(kNext, F.MilliSecond, false);
}

// The packed date, or -1 after error 137.
int32_t CheckedDate(TNvxBuiltinCall& Call, const TDateFields& F) {
  const int32_t date = NvxEncodeDateChecked(Narrow(F.Year), Narrow(F.Month), Narrow(F.Day));
  if (date < 0) Call.Fail(NvxErr::InvalidDate, Joined({F.Year, F.Month, F.Day}, u"--"));
  return date;
}

// Milliseconds of the day, or -1 after error 140.
int32_t CheckedTime(TNvxBuiltinCall& Call, const TDateFields& F) {
  const int32_t ms = NvxEncodeTimeMs(Narrow(F.Hour), Narrow(F.Minute), Narrow(F.Second), Narrow(F.MilliSecond));
  if (ms < 0) Call.Fail(NvxErr::InvalidTime, Joined({F.Hour, F.Minute, F.Second, F.MilliSecond}, u"::."));
  return ms;
}

// 17 MakeDate, 18 MakeTime, 19 MakeDateTime. Outside the run pass (or without
// actions) the fields are not checked: today, time 0, today at 0.
void EvalMake(TNvxBuiltinCall& Call, uint8_t Number, TNvxVariant& Value) {
  TDateFields fields;
  const bool withDate = Number != 18;
  const bool withTime = Number != 17;
  if (withDate && !ReadDateFields(Call, fields)) return;
  if (withTime && !ReadTimeFields(Call, withDate ? kNext : kOpen, fields)) return;
  if (!Call.Close()) return;
  const int32_t today = Call.Solver().Clock().Today();
  int32_t date = today;
  int32_t ms = 0;
  if (Call.MayAct()) {
    if (withDate && (date = CheckedDate(Call, fields)) < 0) return;
    if (withTime && (ms = CheckedTime(Call, fields)) < 0) return;
  }
  if (Number == 17) return Value.SetDate(NvxDateToDayNumber(date));
  if (Number == 18) return Value.SetTime(NvxMsToTicks(ms));
  Value.SetTimeStamp(NvxMakeTimeStamp(date, ms));
}

} // namespace

int32_t TNvxCoreSolver::DayOf(const TNvxTimeStampRec& Stamp) noexcept { return NvxUnpackDate(Stamp.Date).Day; }

std::u16string TNvxCoreSolver::WeekdayName(const TNvxTimeStampRec& Stamp) {
  return NvxAnsiToWide(NvxWeekdayName(NvxDateToDayNumber(Stamp.Date)));
}

int32_t TNvxCoreSolver::HourOf(const TNvxTimeStampRec& Stamp) noexcept { return NvxTimeStampHour(Stamp); }

TNvxTimeStampRec TNvxCoreSolver::CurrentDateTime() {
  return NvxTimeStampFromDayTicks(NvxDateToDayNumber(clock_->Today()), clock_->TimeOfDayTicks());
}

void NvxEvalDateTimeFunction(TNvxBuiltinCall Call, TNvxVariant& Value) {
  uint8_t number = 0;
  if (!Call.FunctionNumber(number)) return;
  switch (number) {
    case 1: case 2: case 3: case 5: case 6: case 7:
    case 10: case 11: case 12: case 13: case 16: return EvalOfStamp(Call, number, Value);
    case 4: return EvalStampText(Call, false, Value);
    case 8: return EvalStampText(Call, true, Value);
    case 9: return EvalDateTimeVal(Call, Value);
    case 14: return EvalIntervalBound(Call, Value);
    case 15: return EvalCombine(Call, Value);
    case 17: case 18: case 19: return EvalMake(Call, number, Value);
    default: return; // no such function: the value stays
  }
}
