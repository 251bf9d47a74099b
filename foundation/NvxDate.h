#pragma once
// The engine's calendar and clock: the forms in which dates, times of day,
// durations and date-times are held, conversions between them and to the
// double date-time, text in four date and four time formats, day numbers,
// weekdays and ISO weeks, and local time against UTC.
//
// Forms of values:
// - packed date: year shl 9 or month shl 5 or day (0 = no date); packed dates
//   order like the dates they stand for;
// - day number: days of the proleptic Gregorian calendar from 1 January of
//   year 0 = day 1 (year 0 is a leap year; 1 January of year 1 is day 367);
//   0 = no date; the weekday is (d + 4) mod 7 with 0 = Monday;
// - time of day: milliseconds since midnight, 0 to 86,399,999 (24:00:00 =
//   86,400,000 is accepted by the parsers);
// - ticks: 100-nanosecond units, for time columns and durations;
// - TNvxTimeStampRec: packed date, then time of day (Date 0 = a time alone);
// - the double date-time: days since 30 December 1899, the fraction the time
//   (for days before that date the fraction counts forward from the day's
//   midnight, so it is subtracted from the whole part);
// - the engine double: day number plus the fraction of the day.
//
// Two process-wide settings, the date format mode and the time format mode
// (both 0 at start), choose the display formats. Mode -1 uses the system date
// and time formats, which here are fixed German defaults that the program may
// replace (NvxSetSystemDateFormats); nothing depends on the process locale.
// Everything else is stateless and reentrant.
//
// Text is code page 1252. Parsers return 0 for success and 1 for a text they
// cannot take, and then leave the zero values documented with each.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// ---- forms of values

struct TNvxTimeStampRec {
  int32_t Date = 0; // packed date
  int32_t Time = 0; // milliseconds since midnight
  friend bool operator==(const TNvxTimeStampRec&, const TNvxTimeStampRec&) = default;
};
static_assert(sizeof(TNvxTimeStampRec) == 8);

// The run-time library's date-time pair: time first, then a day count with
// 1 January of year 1 = day 1 (the engine day number - 366).
struct TNvxRtlTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
  friend bool operator==(const TNvxRtlTimeStamp&, const TNvxRtlTimeStamp&) = default;
};
static_assert(sizeof(TNvxRtlTimeStamp) == 8);

struct TNvxDateParts {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  friend bool operator==(const TNvxDateParts&, const TNvxDateParts&) = default;
};

struct TNvxTimeParts {
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t MilliSecond = 0;
  friend bool operator==(const TNvxTimeParts&, const TNvxTimeParts&) = default;
};

// A tick count split by its units; Ticks is what remains below a millisecond (0-9999).
struct TNvxTickParts {
  int64_t Hours = 0;
  int32_t Minutes = 0;
  int32_t Seconds = 0;
  int32_t Milliseconds = 0;
  int32_t Ticks = 0;
  friend bool operator==(const TNvxTickParts&, const TNvxTickParts&) = default;
};

// What a time text holds (NvxParseTimeParts): Ticks are the milliseconds * 10,000.
struct TNvxTimeTextParts {
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int64_t Ticks = 0;
  friend bool operator==(const TNvxTimeTextParts&, const TNvxTimeTextParts&) = default;
};

// How much of a time the formatters write. A type of its own, so that a
// precision cannot stand where a tick or millisecond count belongs. Values
// below Hours write hours, values above Milliseconds write milliseconds.
enum class TNvxTimePrecision : int32_t { Hours = 1, Minutes = 2, Seconds = 3, Milliseconds = 4 };

inline constexpr int64_t kNvxTicksPerMs = 10'000;
inline constexpr int64_t kNvxTicksPerSecond = 10'000'000;
inline constexpr int64_t kNvxTicksPerMinute = 600'000'000;
inline constexpr int64_t kNvxTicksPerHour = 36'000'000'000;
inline constexpr int64_t kNvxTicksPerDay = 864'000'000'000;
inline constexpr int32_t kNvxMsPerDay = 86'400'000;
// The packed date of 1 January of year 1, which a date-time text holding a time alone gets.
inline constexpr int32_t kNvxDateOfYearOne = (1 << 9) | (1 << 5) | 1;

// ---- construction and decomposition

// year shl 9 or month shl 5 or day, without checks.
int32_t NvxPackDate(int32_t Year, int32_t Month, int32_t Day) noexcept;
// The packed date, or -1 unless year 1-9999, month 1-12 and day 1 to the month's length.
int32_t NvxEncodeDateChecked(int32_t Year, int32_t Month, int32_t Day) noexcept;
// The fields of a packed date; 0 gives year 0, month 1, day 0.
TNvxDateParts NvxUnpackDate(int32_t Date) noexcept;
// Milliseconds since midnight, or -1 unless hour 0-23, minute and second 0-59, millisecond 0-999.
int32_t NvxEncodeTimeMs(int32_t Hour, int32_t Minute, int32_t Second, int32_t MilliSecond) noexcept;
TNvxTimeParts NvxDecodeTimeMs(int32_t Milliseconds) noexcept;
TNvxTickParts NvxDecodeTicks(int64_t Ticks) noexcept;
TNvxTimeStampRec NvxMakeTimeStamp(int32_t Date, int32_t Milliseconds) noexcept;
int32_t NvxTimeStampHour(const TNvxTimeStampRec& Stamp) noexcept;
int32_t NvxTimeStampMinute(const TNvxTimeStampRec& Stamp) noexcept;
int32_t NvxTimeStampSecond(const TNvxTimeStampRec& Stamp) noexcept;
int32_t NvxTimeStampMSec(const TNvxTimeStampRec& Stamp) noexcept;
// The month's length, with February's leap day; 0 for a month outside 1-12.
int32_t NvxDaysInMonth(int32_t Year, int32_t Month) noexcept;
// Gregorian rule; year 0 is a leap year.
bool NvxIsLeapYear(int32_t Year) noexcept;
// Leap days in the years before Year, year 0 counted as a leap year.
int32_t NvxLeapDaysBefore(int32_t Year) noexcept;
// Today's local date, packed.
int32_t NvxToday();
// The current local time of day in ticks.
int64_t NvxCurrentTimeTicks();

// ---- conversions

int32_t NvxDateToDayNumber(int32_t Date) noexcept;
int32_t NvxDayNumberToDate(int32_t DayNumber) noexcept;
// day number - 366, at least 1.
int32_t NvxDayToRtlDay(int32_t DayNumber) noexcept;
int32_t NvxRtlDayToDay(int32_t RtlDay) noexcept;
TNvxRtlTimeStamp NvxTimeStampToRtl(const TNvxTimeStampRec& Stamp) noexcept;
TNvxTimeStampRec NvxRtlToTimeStamp(const TNvxRtlTimeStamp& Stamp, bool RoundToSeconds) noexcept;
// The calendar date and the time to the millisecond (rounded). A value that is
// not a number or lies outside the years 1 to 9999 gives Date 0 and Time 0.
TNvxTimeStampRec NvxDateTimeToTimeStamp(double DateTime) noexcept;
double NvxTimeStampToDateTime(const TNvxTimeStampRec& Stamp) noexcept;
// Day number + Time / 86,400,000.
double NvxTimeStampToDouble(const TNvxTimeStampRec& Stamp) noexcept;
// The whole part as a day number, the fraction as the time (rounded). A value
// that is not a number or beyond the day numbers gives Date 0 and Time 0.
TNvxTimeStampRec NvxDoubleToTimeStamp(double Value) noexcept;
// Date from the day number, Time = Ticks div 10,000.
TNvxTimeStampRec NvxTimeStampFromDayTicks(int32_t DayNumber, int64_t Ticks) noexcept;
// A time alone: Date 0, Time = Ticks div 10,000.
TNvxTimeStampRec NvxTicksToTimeStamp(int64_t Ticks) noexcept;
int64_t NvxMsToTicks(int64_t Milliseconds) noexcept;
int64_t NvxTicksToMs(int64_t Ticks) noexcept;
int64_t NvxMinutesToTicks(double Minutes) noexcept;
double NvxTicksToMinutes(int64_t Ticks) noexcept;
int64_t NvxTicksToMinutesInt(int64_t Ticks) noexcept;

// ---- arithmetic and calendar

// -1, 0 or 1: Date decides, then Time. Both times must lie within 0 to
// 86,399,999, else EhvPreconditionFailed.
int32_t CompareTimeStamps(const TNvxTimeStampRec& A, const TNvxTimeStampRec& B);
TNvxTimeStampRec NvxTimeStampAddMs(const TNvxTimeStampRec& Stamp, int64_t Milliseconds) noexcept;
// A - B in milliseconds.
int64_t NvxTimeStampDiffMs(const TNvxTimeStampRec& A, const TNvxTimeStampRec& B) noexcept;
// Value put on the grid of Unit milliseconds that starts at Origin: mode 1 the
// middle of Value's interval, mode 2 the start of the next one, else its start.
// A Unit of 0 or less has no grid: Value comes back unchanged.
TNvxTimeStampRec NvxAlignTimeStamp(const TNvxTimeStampRec& Value, int32_t Mode, const TNvxTimeStampRec& Origin,
                                   int64_t Unit) noexcept;
// The Thursday of the Monday-based week of a day number.
int32_t NvxThursdayOfWeek(int32_t DayNumber) noexcept;
// ISO week 1-53; 0 for a date of 0 or below.
int32_t NvxIsoWeekOfDate(int32_t Date) noexcept;
// The weekday's long name from the system formats, at most 10 characters.
std::string NvxWeekdayName(int32_t DayNumber);

// ---- text

// Date format mode -1 or 0-3 and time format mode -1 or 0-3 (other values act as 0).
void NvxSetDateTimeModes(int32_t DateMode, int32_t TimeMode) noexcept;
int32_t NvxDateMode() noexcept;
int32_t NvxTimeMode() noexcept;

// The system date and time formats that mode -1 uses, and the long weekday
// names (Sunday first). Formats are written with these letters (in either
// case): d / dd day, m / mm month, yy / yyyy year, h / hh hour, n / nn
// minute, s / ss second, z / zzz millisecond (one letter: no leading zero),
// am/pm (hours on the 12-hour clock, then "am" or "pm"); text in quotes and
// every other character stand for themselves.
struct TNvxSystemDateFormats {
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::array<std::string, 7> LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                              "Donnerstag", "Freitag", "Samstag"};
};
void NvxSetSystemDateFormats(const TNvxSystemDateFormats& Formats);
TNvxSystemDateFormats NvxSystemDateFormats();

// The date format of the current date mode.
std::string NvxDateFormatString();
// The time format of the current time mode and Precision.
std::string NvxTimeFormatString(TNvxTimePrecision Precision);

// dd.mm.yyyy; empty when the year is 0.
std::string NvxDateToStr(int32_t Date);
// The current date mode's format, at most 10 characters; empty when the year
// is 0 or the date is no calendar date.
std::string NvxDateToDisplayStr(int32_t Date);
// NvxTicksToStr of Milliseconds * 10,000.
std::string NvxTimeMsToStr(int32_t Milliseconds, TNvxTimePrecision Precision);
// The current time mode's format, at most 20 characters; hours of 24 and more
// print as they are; empty for a negative time.
std::string NvxTimeMsToDisplayStr(int32_t Milliseconds, TNvxTimePrecision Precision);
// hh, hh:nn, hh:nn:ss or hh:nn:ss.zzz by Precision, at most 20 characters;
// hours of 24 and more print as they are; empty for negative ticks.
std::string NvxTicksToStr(int64_t Ticks, TNvxTimePrecision Precision);
// The date, "_" and the time (the time alone when the date is empty), at most 30 characters.
std::string NvxTimeStampToStr(const TNvxTimeStampRec& Stamp, TNvxTimePrecision Precision);
// The display date, a joiner ("_" when both modes are 0, else a blank) and
// the display time, at most 30 characters; empty when the date shows empty.
std::string NvxTimeStampToDisplayStr(const TNvxTimeStampRec& Stamp, TNvxTimePrecision Precision);
// Writes Number (0-99) as two digits at the 1-based Position of Text, which
// must hold both; else EhvPreconditionFailed.
void NvxPutTwoDigits(int32_t Number, std::string& Text, int32_t Position);

// Reads a number at the 1-based Position and advances it. With a Separator
// (not 0) the number must follow it: else 0 comes back and Position stays.
// Digits are read while the value is below 10,000 (at most five digits).
int32_t NvxScanNumber(std::string_view Text, char Separator, int32_t& Position) noexcept;
// d.m.y, m/d/y or y-m-d; years of up to two digits below 30 are 20xx, others
// 19xx. Error: Date 0. Empty text: Date 0, result 0.
int32_t NvxStrToDate(std::string_view Text, int32_t& Date) noexcept;
// h[:m[:s]][.ms][ AM| PM]. Error: all parts 0.
int32_t NvxParseTimeParts(std::string_view Text, TNvxTimeTextParts& Parts) noexcept;
// Error: 0.
int32_t NvxStrToTimeMs(std::string_view Text, int32_t& Milliseconds) noexcept;
int32_t NvxStrToTicks(std::string_view Text, int64_t& Ticks) noexcept;
// Minutes since midnight of h:m or h[.m] AM/PM. Error: 0.
int32_t NvxStrToMinutes(std::string_view Text, int16_t& Minutes) noexcept;
// A date, a date and a time (joined by "_" or a blank) or a time alone (Date
// = 1 January of year 1). A date that fails gives Date 0 and Time 0.
int32_t NvxStrToTimeStamp(std::string_view Text, TNvxTimeStampRec& Stamp) noexcept;
// Empty text: Date 0, Time 0. Else first a date (and time) in the system
// formats' date order and separators, then NvxStrToTimeStamp.
int32_t NvxStrToTimeStampW(std::u16string_view Text, TNvxTimeStampRec& Stamp);

// ---- local time and UTC

// Conversions by the time-zone rules (TZ from the environment) in force at the
// date-time itself. A local time that a switch to summer time skips counts
// with the offset before the switch; one that the switch back repeats is taken
// at its first occurrence. A time alone (Date 0 or below) is shifted by the
// offset in force now and wraps within the day; its Date stays 0.
TNvxTimeStampRec NvxTimeStampLocalToUtc(const TNvxTimeStampRec& Stamp);
TNvxTimeStampRec NvxTimeStampUtcToLocal(const TNvxTimeStampRec& Stamp);
