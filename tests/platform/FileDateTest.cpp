/*
 * Checks conversions between packed 32-bit file dates, floating-point day numbers and Unix times.
 * The packed form starts in 1980 and counts seconds in steps of two, so the tests concentrate on
 * rounding, the ends of the range and field values that form no real date. Unix times are
 * converted in local time, which makes that test set the time zone itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Exception.h"
#include "platform/FileDate.h"

using namespace platform;

namespace {
constexpr uint32_t k20240229_134530 = 0x585D6DAF;
constexpr double kSerial20240229 = 45351.0; // days since 1899-12-30
} // namespace

TEST(FileDate, ConvertsToAndFromDateTimes) {
  const double expected = kSerial20240229 + (13 * 3600 + 45 * 60 + 30) / 86400.0;
  EXPECT_DOUBLE_EQ(FileDateToDateTime(k20240229_134530), expected);
  EXPECT_EQ(DateTimeToFileDate(expected), k20240229_134530);
  // 31 seconds is stored as 31 / 2 = 15, the same as 30.
  EXPECT_EQ(DateTimeToFileDate(expected + 1.0 / 86400), k20240229_134530) << "odd seconds round down to two";
  EXPECT_EQ(DateTimeToFileDate(29221.0), 0x00210000u) << "1980-01-01";
  EXPECT_EQ(DateTimeToFileDate(29220.5), 0u) << "1979 cannot be expressed";
  // No integer type holds 1e300, so the range has to be judged on the floating-point value before
  // it is converted.
  EXPECT_EQ(DateTimeToFileDate(1e300), 0u);
  EXPECT_THROW(FileDateToDateTime(0), EConvertError) << "month 0";
  EXPECT_THROW(FileDateToDateTime((44u << 25) | (2u << 21) | (30u << 16)), EConvertError) << "30 February";
  // The hour field has five bits and could hold up to 31, so 24 fits the field but is still
  // refused.
  EXPECT_THROW(FileDateToDateTime((44u << 25) | (2u << 21) | (1u << 16) | (24u << 11)), EConvertError);
}

TEST(FileDate, FromUnixTimeInLocalTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FileDateFromUnixTime(1709214330), k20240229_134530);
  // Unix times outside the range are moved to the nearest end, here 1980-01-01 and 2107-12-31
  // 23:59:58, whereas DateTimeToFileDate answers 0 for 1979.
  EXPECT_EQ(FileDateFromUnixTime(0), 0x00210000u) << "1970 becomes the first file date";
  EXPECT_EQ(FileDateFromUnixTime(int64_t{5000000000}), 0xFF9FBF7Du) << "after 2107, the last file date";
  // POSIX zone strings count hours west of Greenwich, so CET-1 is one hour ahead of UTC. The hour
  // starts at bit 11, hence the added 1 << 11.
  setenv("TZ", "CET-1", 1);
  tzset();
  EXPECT_EQ(FileDateFromUnixTime(1709214330), k20240229_134530 + (1u << 11)) << "one hour later in local time";
}
