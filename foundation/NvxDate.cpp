// Calendar, conversions, arithmetic and local time. The text half of the unit
// is in NvxDateText.cpp.

#include "foundation/NvxDate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "foundation/hvUtils.h"

namespace {

// Indexed by month minus 1. February holds 28 here; NvxDaysInMonth adds the leap day.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Day numbers of 30 December 1899 (day 0 of the double date-time), of
// 1 January 1970 (the C library's epoch), of 1 January of year 1 and of
// 31 December 9999.
constexpr int32_t kDateTimeEpochDay = 693960;
// Together with kLastDayNumber this bounds what NvxDateTimeToTimeStamp accepts. Year 0 is a leap
// year of 366 days, hence 367.
constexpr int32_t kFirstDayNumber = 367;
constexpr int64_t kUnixEpochDay = 719529;
constexpr int32_t kLastDayNumber = 3652425;
constexpr int64_t kSecondsPerDay = 86400;

// Floor division and its remainder, for values that may be negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// For a positive b the result lies within 0 to b - 1 even when a is negative: FloorMod(-1, 7) is
// 6, where the % operator would give -1.
int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days of the months before Month of Year; months outside 1-12 are clamped, so
// that a damaged packed date gives a defined day number.
int32_t DaysBeforeMonth(int32_t Year, int32_t Month) {
  // A month of 0 adds nothing, and a month of 13 to 15, which four bits can hold, adds the whole
  // year.
  int32_t days = 0;
  for (int32_t m = 1; m < Month && m <= 12; ++m) days += NvxDaysInMonth(Year, m);
  return days;
}

} // namespace

// ---- construction and decomposition

int32_t NvxPackDate(int32_t Year, int32_t Month, int32_t Day) noexcept {
  // The fields are joined without masking, so a month above 15 or a day above 31 would spill into
  // its neighbour. 29 February 2024 becomes 1036288 + 64 + 29 = 1036381.
  return static_cast<int32_t>((static_cast<uint32_t>(Year) << 9) | (static_cast<uint32_t>(Month) << 5) |
                              static_cast<uint32_t>(Day));
}

int32_t NvxEncodeDateChecked(int32_t Year, int32_t Month, int32_t Day) noexcept {
  // Valid packed dates are positive, so -1 cannot be mistaken for one. 29 February 2023 fails
  // because that month has 28 days.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > NvxDaysInMonth(Year, Month)) return -1;
  return NvxPackDate(Year, Month, Day);
}

TNvxDateParts NvxUnpackDate(int32_t Date) noexcept {
  if (Date == 0) return {0, 1, 0};
  return {Date >> 9, (Date >> 5) & 15, Date & 31};
}

int32_t NvxEncodeTimeMs(int32_t Hour, int32_t Minute, int32_t Second, int32_t MilliSecond) noexcept {
  if (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59 || Second < 0 || Second > 59 || MilliSecond < 0 ||
      MilliSecond > 999)
    return -1;
  // The largest result is 86,399,999, well within 32 bits. 24:00:00 is refused here, so a parser
  // that accepts it has to handle it apart.
  return ((Hour * 60 + Minute) * 60 + Second) * 1000 + MilliSecond;
}

TNvxTimeParts NvxDecodeTimeMs(int32_t Milliseconds) noexcept {
  // The hours are not reduced modulo 24, so 86,400,000 decodes as hour 24. 3,723,004 gives 1, 2, 3
  // and 4.
  return {Milliseconds / 3'600'000, Milliseconds / 60'000 % 60, Milliseconds / 1000 % 60, Milliseconds % 1000};
}

TNvxTickParts NvxDecodeTicks(int64_t Ticks) noexcept {
  // Each unit is taken from the remainder of the next larger one. 36,610,012,345 ticks give 1
  // hour, 1 minute, 1 second, 1 millisecond and 2,345 ticks. Hours have no upper limit, which is
  // why they stay 64 bits wide.
  return {Ticks / kNvxTicksPerHour, static_cast<int32_t>(Ticks % kNvxTicksPerHour / kNvxTicksPerMinute),
          static_cast<int32_t>(Ticks % kNvxTicksPerMinute / kNvxTicksPerSecond),
          static_cast<int32_t>(Ticks % kNvxTicksPerSecond / kNvxTicksPerMs),
          static_cast<int32_t>(Ticks % kNvxTicksPerMs)};
}

TNvxTimeStampRec NvxMakeTimeStamp(int32_t Date, int32_t Milliseconds) noexcept { return {Date, Milliseconds}; }

int32_t NvxTimeStampHour(const TNvxTimeStampRec& Stamp) noexcept { return Stamp.Time / 3'600'000; }
int32_t NvxTimeStampMinute(const TNvxTimeStampRec& Stamp) noexcept { return Stamp.Time / 60'000 % 60; }
int32_t NvxTimeStampSecond(const TNvxTimeStampRec& Stamp) noexcept { return Stamp.Time % 60'000 / 1000; }
int32_t NvxTimeStampMSec(const TNvxTimeStampRec& Stamp) noexcept { return Stamp.Time % 1000; }

int32_t NvxDaysInMonth(int32_t Year, int32_t Month) noexcept {
  // Guards the table index below; the 0 also makes every day fail a check against the month's
  // length.
  if (Month < 1 || Month > 12) return 0;
  return kMonthDays[Month - 1] + (Month == 2 && NvxIsLeapYear(Year) ? 1 : 0);
}

bool NvxIsLeapYear(int32_t Year) noexcept { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

int32_t NvxLeapDaysBefore(int32_t Year) noexcept {
  // Year 0 needs its own case: y would be -1, the divisions would truncate to 0 and the + 1 that
  // stands for year 0 itself would be counted too early. For 2000 the formula gives 499 + 1 + 4 -
  // 19 = 485.
  if (Year == 0) return 0;
  const int32_t y = Year - 1;
  return y / 4 + 1 + y / 400 - y / 100;
}

namespace {

struct TLocalNow {
  int32_t DayNumber;
  int64_t TicksOfDay;
};

// Reads the clock once and splits that instant into the local day number and the ticks since local
// midnight.
TLocalNow LocalNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r need not look at TZ itself, so the zone rules are loaded first.
  tzset();
  tm local{};
  // Day number 0 makes NvxToday return 0, which means no date.
  if (localtime_r(&now.tv_sec, &local) == nullptr) return {0, 0};
  const int32_t day = NvxDateToDayNumber(NvxPackDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  // tm_sec may be 60 in a leap second; the cap keeps the time of day below 24 hours.
  const int64_t seconds = (local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59);
  return {day, seconds * kNvxTicksPerSecond + now.tv_nsec / 100};
}

} // namespace

int32_t NvxToday() { return NvxDayNumberToDate(LocalNow().DayNumber); }

int64_t NvxCurrentTimeTicks() { return LocalNow().TicksOfDay; }

// ---- conversions

int32_t NvxDateToDayNumber(int32_t Date) noexcept {
  if (Date == 0) return 0;
  // A negative packed date counts by its magnitude. The absolute value is taken in 64 bits because
  // the smallest 32-bit number has no 32-bit counterpart.
  const TNvxDateParts d = NvxUnpackDate(static_cast<int32_t>(std::abs(static_cast<int64_t>(Date)) & 0x7FFFFFFF));
  // For 1 January 1970 this is 478 leap days + 719050 + 0 + 1 = 719529, the value of
  // kUnixEpochDay.
  const int64_t days =
      int64_t{NvxLeapDaysBefore(d.Year)} + int64_t{365} * d.Year + DaysBeforeMonth(d.Year, d.Month) + d.Day;
  return static_cast<int32_t>(days);
}

int32_t NvxDayNumberToDate(int32_t DayNumber) noexcept {
  if (DayNumber == 0) return 0;
  const int64_t n = std::abs(static_cast<int64_t>(DayNumber));
  // Dividing by 365 ignores leap days, so this first guess can be too late a year but not too
  // early. The loop below only has to step back.
  int32_t y = static_cast<int32_t>(n / 365);
  int64_t r = n % 365 - NvxLeapDaysBefore(y);
  // r is the day within year y; 0 or less means an earlier year. For 719529 the guess is 1971 with
  // r = 114 - 478 = -364; adding the 365 days of 1970 gives r = 1, which is 1 January 1970. The
  // length added is that of y - 1, so y must be lowered afterwards.
  while (r <= 0) {
    r += NvxIsLeapYear(y - 1) ? 366 : 365;
    --y;
  }
  int32_t month = 1;
  // The strict comparison keeps a month's last day in that month.
  while (month < 12 && NvxDaysInMonth(y, month) < r) {
    r -= NvxDaysInMonth(y, month);
    ++month;
  }
  return NvxPackDate(y, month, static_cast<int32_t>(r));
}

// Day number 0, no date, also becomes 1, so converting back yields 1 January of year 1.
int32_t NvxDayToRtlDay(int32_t DayNumber) noexcept { return DayNumber > 367 ? DayNumber - 366 : 1; }

int32_t NvxRtlDayToDay(int32_t RtlDay) noexcept { return static_cast<int32_t>(int64_t{RtlDay} + 366); }

TNvxRtlTimeStamp NvxTimeStampToRtl(const TNvxTimeStampRec& Stamp) noexcept {
  return {Stamp.Time, NvxDayToRtlDay(NvxDateToDayNumber(Stamp.Date))};
}

TNvxTimeStampRec NvxRtlToTimeStamp(const TNvxRtlTimeStamp& Stamp, bool RoundToSeconds) noexcept {
  // Rounds half a second up, so 1,500 becomes 2,000; the sum is 64-bit so that adding 500 cannot
  // overflow.
  const int32_t time = RoundToSeconds ? static_cast<int32_t>((int64_t{Stamp.Time} + 500) / 1000 * 1000) : Stamp.Time;
  return {NvxDayNumberToDate(NvxRtlDayToDay(Stamp.Date)), time};
}

TNvxTimeStampRec NvxDateTimeToTimeStamp(double DateTime) noexcept {
  // Only values whose day lies within the years 1 to 9999 are taken.
  constexpr double kBefore = kFirstDayNumber - kDateTimeEpochDay - 1.0;
  constexpr double kAfter = kLastDayNumber - kDateTimeEpochDay + 1.0;
  // Written as a negated range test because a NaN fails both comparisons and must be refused. The
  // bounds also keep the integer cast below in range.
  if (!(DateTime > kBefore && DateTime < kAfter)) return {};
  const double whole = std::trunc(DateTime);
  int64_t day = static_cast<int64_t>(whole) + kDateTimeEpochDay;
  // The fraction counts forward from midnight on negative values too: -1.25 is 29 December 1899,
  // 06:00.
  int64_t ms = std::llround(std::fabs(DateTime - whole) * kNvxMsPerDay);
  if (ms >= kNvxMsPerDay) { // rounded up to the next midnight
    ms -= kNvxMsPerDay;
    ++day;
  }
  // Checked again because rounding up on 31 December 9999 moves the day past the last one.
  if (day < kFirstDayNumber || day > kLastDayNumber) return {};
  return {NvxDayNumberToDate(static_cast<int32_t>(day)), static_cast<int32_t>(ms)};
}

double NvxTimeStampToDateTime(const TNvxTimeStampRec& Stamp) noexcept {
  const double date = Stamp.Date > 0 ? static_cast<double>(NvxDateToDayNumber(Stamp.Date)) - kDateTimeEpochDay : 0.0;
  const double time = static_cast<double>(Stamp.Time) / kNvxMsPerDay;
  // Mirrors NvxDateTimeToTimeStamp: 29 December 1899, 06:00 is -1 - 0.25 = -1.25. A time alone has
  // a whole part of 0.
  return date < 0 ? date - time : date + time;
}

double NvxTimeStampToDouble(const TNvxTimeStampRec& Stamp) noexcept {
  return static_cast<double>(NvxDateToDayNumber(Stamp.Date)) + static_cast<double>(Stamp.Time) / kNvxMsPerDay;
}

TNvxTimeStampRec NvxDoubleToTimeStamp(double Value) noexcept {
  // The negated test also refuses NaN, and the limit keeps the whole part within a 32-bit day
  // number.
  if (!(std::fabs(Value) < 2147483647.0)) return {};
  const double whole = std::trunc(Value);
  return {NvxDayNumberToDate(static_cast<int32_t>(whole)),
          static_cast<int32_t>(std::llround((Value - whole) * kNvxMsPerDay))};
}

TNvxTimeStampRec NvxTimeStampFromDayTicks(int32_t DayNumber, int64_t Ticks) noexcept {
  return {NvxDayNumberToDate(DayNumber), static_cast<int32_t>(Ticks / kNvxTicksPerMs)};
}

TNvxTimeStampRec NvxTicksToTimeStamp(int64_t Ticks) noexcept { return NvxTimeStampFromDayTicks(0, Ticks); }

int64_t NvxMsToTicks(int64_t Milliseconds) noexcept { return Milliseconds * kNvxTicksPerMs; }

int64_t NvxTicksToMs(int64_t Ticks) noexcept { return Ticks / kNvxTicksPerMs; }

int64_t NvxMinutesToTicks(double Minutes) noexcept {
  const double ticks = Minutes * static_cast<double>(kNvxTicksPerMinute);
  // llround is defined only for results that fit 64 bits; NaN, infinities and larger products
  // therefore give 0.
  if (!(std::fabs(ticks) < 9.2e18)) return 0;
  return std::llround(ticks);
}

double NvxTicksToMinutes(int64_t Ticks) noexcept { return static_cast<double>(Ticks) / 10'000.0 / 60'000.0; }

int64_t NvxTicksToMinutesInt(int64_t Ticks) noexcept { return Ticks / kNvxTicksPerMs / 60'000; }

// ---- arithmetic and calendar

int32_t CompareTimeStamps(const TNvxTimeStampRec& A, const TNvxTimeStampRec& B) {
  // 86,400,000, which the parsers accept for 24:00:00, is refused here.
  hvPrecondition(A.Time >= 0 && A.Time < kNvxMsPerDay && B.Time >= 0 && B.Time < kNvxMsPerDay,
                 "Invalid time stamp in CompareTimeStamps");
  if (A.Date != B.Date) return A.Date < B.Date ? -1 : 1;
  if (A.Time != B.Time) return A.Time < B.Time ? -1 : 1;
  return 0;
}

TNvxTimeStampRec NvxTimeStampAddMs(const TNvxTimeStampRec& Stamp, int64_t Milliseconds) noexcept {
  // Whole days and the rest apart, so that no sum can overflow; the time ends
  // within the day and the carry is the floor of the sum's days.
  int64_t carry = Stamp.Time / kNvxMsPerDay + Milliseconds / kNvxMsPerDay;
  int64_t time = Stamp.Time % kNvxMsPerDay + Milliseconds % kNvxMsPerDay;
  // One millisecond before midnight leaves time at -1; the floor makes the carry -1 and the time
  // 86,399,999 on the previous day.
  carry += FloorDiv(time, kNvxMsPerDay);
  time = FloorMod(time, kNvxMsPerDay);
  const int64_t day = NvxDateToDayNumber(Stamp.Date) + carry;
  return {NvxDayNumberToDate(static_cast<int32_t>(day)), static_cast<int32_t>(time)};
}

int64_t NvxTimeStampDiffMs(const TNvxTimeStampRec& A, const TNvxTimeStampRec& B) noexcept {
  return (int64_t{NvxDateToDayNumber(A.Date)} - NvxDateToDayNumber(B.Date)) * kNvxMsPerDay + A.Time - B.Time;
}

TNvxTimeStampRec NvxAlignTimeStamp(const TNvxTimeStampRec& Value, int32_t Mode, const TNvxTimeStampRec& Origin,
                                   int64_t Unit) noexcept {
  if (Unit <= 0) return Value;
  // With Origin at midnight, a Unit of 900,000 (15 minutes) and Value at 10:20, q is 41: the
  // default mode gives 10:15, mode 1 gives 10:22:30 and mode 2 gives 10:30.
  const int64_t q = NvxTimeStampDiffMs(Value, Origin) / Unit;
  int64_t offset;
  switch (Mode) {
  case 1: offset = q * Unit + Unit / 2; break;
  case 2: offset = (q + 1) * Unit; break;
  default: offset = q * Unit; break;
  }
  return NvxTimeStampAddMs(Origin, offset);
}

int32_t NvxThursdayOfWeek(int32_t DayNumber) noexcept {
  // Subtracting the weekday (Monday = 0) reaches the Monday, and 3 more days the Thursday.
  return static_cast<int32_t>(DayNumber - FloorMod(int64_t{DayNumber} + 4, 7) + 3);
}

int32_t NvxIsoWeekOfDate(int32_t Date) noexcept {
  if (Date <= 0) return 0;
  // An ISO week belongs to the year of its Thursday, and 4 January always lies in week 1. For
  // Friday, 1 January 2021 the Thursday is 31 December 2020; week 1 of 2020 has its Thursday on 2
  // January, 364 days earlier, so the result is 53.
  const int32_t thursday = NvxThursdayOfWeek(NvxDateToDayNumber(Date));
  const int32_t year = NvxUnpackDate(NvxDayNumberToDate(thursday)).Year;
  return (thursday - NvxThursdayOfWeek(NvxDateToDayNumber(NvxPackDate(year, 1, 4)))) / 7 + 1;
}

// ---- local time and UTC

namespace {

// Offset of local time from UTC, in seconds, at the instant Utc (seconds since 1970).
int64_t UtcOffsetAt(int64_t Utc) {
  const time_t t = static_cast<time_t>(Utc);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

int64_t SecondsSinceEpoch(int32_t Date) { return (NvxDateToDayNumber(Date) - kUnixEpochDay) * kSecondsPerDay; }

// A time alone shifted by Seconds, wrapped within the day.
TNvxTimeStampRec ShiftTimeAlone(int32_t Time, int64_t Seconds) {
  // 23:30 shifted by 3,600 seconds gives 88,200,000, which wraps to 1,800,000, or 00:30.
  return {0, static_cast<int32_t>(FloorMod(int64_t{Time} + Seconds * 1000, kNvxMsPerDay))};
}

int64_t OffsetNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return UtcOffsetAt(now.tv_sec);
}

} // namespace

TNvxTimeStampRec NvxTimeStampLocalToUtc(const TNvxTimeStampRec& Stamp) {
  tzset();
  if (Stamp.Date <= 0) return ShiftTimeAlone(Stamp.Time, -OffsetNow());
  // The local date-time read as if it were UTC; the offsets in force a day
  // before and a day after it are the candidates.
  const int64_t local = SecondsSinceEpoch(Stamp.Date) + FloorDiv(Stamp.Time, 1000);
  const int64_t before = UtcOffsetAt(local - kSecondsPerDay);
  const int64_t after = UtcOffsetAt(local + kSecondsPerDay);
  // A candidate fits when the instant it leads to really has that offset. With a switch from +1 to
  // +2 hours at 02:00, neither fits 02:30; when the clock goes back from 03:00 to 02:00, both do.
  const bool beforeFits = UtcOffsetAt(local - before) == before;
  const bool afterFits = UtcOffsetAt(local - after) == after;
  int64_t offset;
  if (beforeFits && afterFits) {
    // The larger offset gives the smaller UTC time, hence the earlier instant.
    offset = std::max(before, after); // a repeated hour: its first occurrence
  } else if (afterFits) {
    offset = after;
  } else if (beforeFits) {
    offset = before;
  } else {
    offset = before; // a skipped hour: the offset before the switch
  }
  // The shift applies to the original stamp, so its milliseconds survive although the offset was
  // looked up in whole seconds.
  return NvxTimeStampAddMs(Stamp, -offset * 1000);
}

TNvxTimeStampRec NvxTimeStampUtcToLocal(const TNvxTimeStampRec& Stamp) {
  tzset();
  if (Stamp.Date <= 0) return ShiftTimeAlone(Stamp.Time, OffsetNow());
  // A UTC instant has exactly one offset, so a single lookup is enough, unlike in the opposite
  // direction.
  const int64_t utc = SecondsSinceEpoch(Stamp.Date) + FloorDiv(Stamp.Time, 1000);
  return NvxTimeStampAddMs(Stamp, UtcOffsetAt(utc) * 1000);
}
