/*
 * Converts between Unix seconds, packed local DOS date-times and day-count doubles. Calendar dates
 * pass through a day number counted from 1970, and kUnixEpochDay shifts that number to the
 * doubles' own starting day. Dates out of range are clamped when they come from Unix time and
 * become 0 when they come from a double; impossible packed fields raise EConvertError. Packing
 * halves the seconds, so an odd second is lost.
 */
#include "platform/FileDate.h"

#include <cmath>
#include <ctime>

#include "platform/Exception.h"

namespace platform {
namespace {

constexpr int64_t kUnixEpochDay = 25569; // 1970-01-01 counted from 1899-12-30
// 1980-01-01 00:00:00 and 2107-12-31 23:59:58
constexpr uint32_t kFirstFileDate = (1u << 21) | (1u << 16);
constexpr uint32_t kLastFileDate = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years start in March here, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2;
  // Subtracting 399 first makes the division round down for negative years: -1 gives era -1, not
  // 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yoe = static_cast<unsigned>(year - era * 400);
  // 1 March gives day 0 and 1 April (153 + 2) / 5 = 31, so the month lengths need no table.
  const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  // Leap days are taken out before dividing by 365. The last term matters only for day 146096, the
  // leap day that ends an era: it keeps the year at 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

uint32_t Pack(int64_t year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second) {
  return (static_cast<uint32_t>(year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
         (second / 2);
}

} // namespace

uint32_t FileDateFromUnixTime(int64_t seconds) {
  const auto moment = static_cast<time_t>(seconds);
  struct tm local {};
  // The call fails when the year does not fit struct tm; the sign then tells which end to clamp
  // to.
  if (localtime_r(&moment, &local) == nullptr) return seconds < 0 ? kFirstFileDate : kLastFileDate;
  const int64_t year = int64_t{local.tm_year} + 1900;
  if (year < 1980) return kFirstFileDate;
  if (year > 2107) return kLastFileDate;
  const unsigned second = local.tm_sec > 59 ? 59 : static_cast<unsigned>(local.tm_sec); // leap second
  return Pack(year, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday),
              static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min), second);
}

double FileDateToDateTime(uint32_t fileDate) {
  const int64_t year = 1980 + (fileDate >> 25);
  const unsigned month = (fileDate >> 21) & 0x0F;
  const unsigned day = (fileDate >> 16) & 0x1F;
  const unsigned hour = (fileDate >> 11) & 0x1F;
  const unsigned minute = (fileDate >> 5) & 0x3F;
  const unsigned second = (fileDate & 0x1F) * 2;
  // The month is tested before the day because DaysInMonth indexes its table with month - 1.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  // The seconds field can hold 30 and 31, which would unpack to 60 and 62.
  if (hour > 23 || minute > 59 || second > 59) throw EConvertError("Invalid argument to time encode");
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

uint32_t DateTimeToFileDate(double dateTime) {
  if (!std::isfinite(dateTime)) return 0;
  const double whole = std::floor(dateTime);
  // Bounds the value before the cast to an integer, which is undefined for a double out of range.
  if (whole < -1e9 || whole > 1e9) return 0;
  int64_t year;
  unsigned month, day;
  CivilFromDays(static_cast<int64_t>(whole) - kUnixEpochDay, year, month, day);
  if (year < 1980 || year > 2107) return 0;
  // Rounding to milliseconds absorbs the error of the fraction; plain truncation could turn
  // 12:00:01 into 12:00:00.
  auto ms = static_cast<int64_t>(std::llround((dateTime - whole) * 86400000.0));
  // A fraction that rounds up to a whole day stays in 23:59:59, as hour 24 cannot be unpacked
  // again.
  if (ms >= 86400000) ms = 86399999;
  const auto total = static_cast<unsigned>(ms / 1000);
  return Pack(year, month, day, total / 3600, total / 60 % 60, total % 60);
}

} // namespace platform
