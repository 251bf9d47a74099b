#pragma once
// The platform's 32-bit file date-time: a DOS date and time in local time, as
// directory searches and file ages report it.
//   bits 25-31 year - 1980, 21-24 month, 16-20 day,
//   bits 11-15 hour, 5-10 minute, 0-4 second / 2.

#include <cstdint>

namespace platform {

// The file date-time of a moment given in seconds since 1970 (UTC), in local
// time. Moments before 1980 give 1980-01-01 00:00:00, after 2107 the last
// representable second, so that the result always converts back.
uint32_t FileDateFromUnixTime(int64_t seconds);

// The date-time (days since 1899-12-30, the time as the fraction) of a file
// date-time. A value with an impossible date or time raises EConvertError.
double FileDateToDateTime(uint32_t fileDate);

// The file date-time of a date-time; 0 when its year lies outside 1980..2107.
uint32_t DateTimeToFileDate(double dateTime);

} // namespace platform
