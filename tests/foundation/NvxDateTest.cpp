// Calendar, conversions and arithmetic of dates and times.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>

#include "foundation/NvxDate.h"
#include "tests/foundation/DateTestSupport.h"
#include "foundation/hvUtils.h"
#include "tests/support/TempDir.h"

namespace {

using nvxtest::D;

// Folds the bytes into a running FNV-1a hash, XOR first and multiply second. The caller passes the
// previous result back in, so a whole range of years chains into one value, which wraps modulo
// 2^64 as unsigned arithmetic does.
uint64_t Fnv1a(uint64_t hash, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

} // namespace

// A precision cannot stand where a tick count belongs, nor the other way round.
static_assert(std::is_invocable_v<decltype(&NvxTicksToStr), int64_t, TNvxTimePrecision>);
// A call with its two arguments swapped must fail to compile rather than print a wrong time. This
// works because the precision type has no implicit conversion to or from the integer types.
static_assert(!std::is_invocable_v<decltype(&NvxTicksToStr), TNvxTimePrecision, int64_t>);
static_assert(!std::is_invocable_v<decltype(&NvxTicksToStr), int64_t, int32_t>);
static_assert(!std::is_invocable_v<decltype(&NvxTimeMsToStr), TNvxTimePrecision, int32_t>);

// Every day of the years 1 to 9999 against a calendar written by another
// implementation (tests/data/calendar_reference.py): day numbers, weekdays and
// ISO weeks, and the way back from day number to date.
TEST(NvxDateCalendar, EveryDayAgreesWithTheReferenceCalendar) {
  std::ifstream file(nvxtest::TestDataPath("calendar_reference.txt"));
  ASSERT_TRUE(file) << "missing calendar_reference.txt";
  std::string line;
  int centuries = 0;
  // Year 0 takes the day numbers 1 to 366, so 1 January of year 1 is 367. The counter runs on from
  // one data line to the next, which means the reference lines must follow one another in time
  // without a gap.
  int32_t expectedDay = 367;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    int32_t first, last, firstDay;
    std::string hashText;
    fields >> first >> last >> firstDay >> hashText;
    ASSERT_EQ(expectedDay, firstDay) << "year " << first;
    // The hash starts afresh for each data line, so a mismatch points to that line's span of years
    // and does not spread to the later ones.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int32_t y = first; y <= last; ++y) {
      for (int32_t m = 1; m <= 12; ++m) {
        for (int32_t d = 1; d <= NvxDaysInMonth(y, m); ++d) {
          const int32_t date = NvxEncodeDateChecked(y, m, d);
          const int32_t number = NvxDateToDayNumber(date);
          // Stops at the first wrong day. The loops visit about 3.65 million days, and one shifted
          // day number would otherwise report nearly all that follow.
          if (date != D(y, m, d) || number != expectedDay || NvxDayNumberToDate(number) != date) {
            const TNvxDateParts back = NvxUnpackDate(NvxDayNumberToDate(number));
            FAIL() << y << "-" << m << "-" << d << ": day number " << number << " (expected " << expectedDay
                   << ") gives back " << back.Year << "-" << back.Month << "-" << back.Day;
          }
          // The record layout is part of the agreement with the reference file: day number with
          // its low byte first, month, day, weekday, ISO week. Shifting the bytes out by hand
          // makes it independent of the machine's byte order. The weekday counts from Monday as 0:
          // day 730486, 1 January 2000, gives 730490 % 7 = 5, a Saturday.
          const uint8_t bytes[8] = {static_cast<uint8_t>(number),
                                    static_cast<uint8_t>(number >> 8),
                                    static_cast<uint8_t>(number >> 16),
                                    static_cast<uint8_t>(number >> 24),
                                    static_cast<uint8_t>(m),
                                    static_cast<uint8_t>(d),
                                    static_cast<uint8_t>((number + 4) % 7),
                                    static_cast<uint8_t>(NvxIsoWeekOfDate(date))};
          hash = Fnv1a(hash, bytes, sizeof bytes);
          ++expectedDay;
        }
      }
    }
    EXPECT_EQ(std::stoull(hashText, nullptr, 16), hash) << "years " << first << " to " << last;
    ++centuries;
  }
  // A shortened or empty reference file would pass the loop without a complaint, so the number of
  // data lines and the last day reached are checked too. The counter already stands one past 31
  // December 9999.
  EXPECT_EQ(centuries, 100);
  EXPECT_EQ(expectedDay - 1, NvxDateToDayNumber(D(9999, 12, 31)));
}

TEST(NvxDateCalendar, DateTextsRoundTripAcrossAllYears) {
  // A stride of 37 days is longer than any month, so successive samples fall into different months
  // and on shifting days while the run stays short. Years below 100 take part as well: they
  // survive the round trip because the text carries four year digits, where "24" would be read as
  // 2024.
  for (int32_t n = NvxDateToDayNumber(D(1, 1, 1)); n <= NvxDateToDayNumber(D(9999, 12, 31)); n += 37) {
    const int32_t date = NvxDayNumberToDate(n);
    int32_t back = 0;
    ASSERT_EQ(NvxStrToDate(NvxDateToStr(date), back), 0) << NvxDateToStr(date);
    ASSERT_EQ(back, date) << NvxDateToStr(date);
  }
}

TEST(NvxDateCalendar, YearZeroIsALeapYearThatStartsAtDayOne) {
  EXPECT_TRUE(NvxIsLeapYear(0));
  EXPECT_EQ(NvxLeapDaysBefore(0), 0);
  EXPECT_EQ(NvxLeapDaysBefore(1), 1);
  EXPECT_EQ(NvxDateToDayNumber(D(0, 1, 1)), 1);
  EXPECT_EQ(NvxDateToDayNumber(D(0, 2, 29)), 60);
  EXPECT_EQ(NvxDateToDayNumber(D(0, 12, 31)), 366);
  EXPECT_EQ(NvxDateToDayNumber(D(1, 1, 1)), 367);
  // 2000 years of 365 days make 730000, the years 0 to 1999 hold 500 - 20 + 5 = 485 leap days, and
  // counting starts at 1: 730486.
  EXPECT_EQ(NvxDateToDayNumber(D(2000, 1, 1)), 730486);
  int32_t month = 1, day = 1;
  for (int32_t n = 1; n <= 366; ++n) {
    ASSERT_EQ(NvxDayNumberToDate(n), D(0, month, day)) << n;
    // Steps a month and day by hand beside the day number, so the conversion is checked against
    // plain counting through the 29 days of February.
    if (++day > NvxDaysInMonth(0, month)) day = 1, ++month;
  }
  EXPECT_EQ((1 + 4) % 7, 5); // day 1 is a Saturday
  // Year 0 is no year for the checked encoder.
  EXPECT_EQ(NvxEncodeDateChecked(0, 1, 1), -1);
}

TEST(NvxDateCalendar, NoDateAndDamagedDates) {
  EXPECT_EQ(NvxDateToDayNumber(0), 0);
  EXPECT_EQ(NvxDayNumberToDate(0), 0);
  EXPECT_EQ(NvxUnpackDate(0), (TNvxDateParts{0, 1, 0}));
  EXPECT_EQ(NvxUnpackDate(D(2024, 2, 29)), (TNvxDateParts{2024, 2, 29}));
  // The packed form holds the day in the low five bits, the month in the four above and the year
  // from bit 9 up: 2024 * 512 + 2 * 32 + 29 = 1036381. Packed dates therefore sort as integers,
  // and the month field has room for values up to 15.
  EXPECT_EQ(D(2024, 2, 29), (2024 << 9) | (2 << 5) | 29);
  // A negative packed date counts as its absolute value.
  EXPECT_EQ(NvxDateToDayNumber(-D(2000, 1, 1)), 730486);
  EXPECT_EQ(NvxDayNumberToDate(-730486), D(2000, 1, 1));
  // Month 13 to 15 of a damaged date read no month table past its end.
  EXPECT_EQ(NvxDateToDayNumber(D(2023, 13, 1)), NvxDateToDayNumber(D(2024, 1, 1)));
  // A month outside 1 to 12 has no days, so no day can be valid in it.
  EXPECT_EQ(NvxDaysInMonth(2024, 0), 0);
  EXPECT_EQ(NvxDaysInMonth(2024, 13), 0);
  // Extreme values give some date without undefined behaviour.
  NvxDayNumberToDate(std::numeric_limits<int32_t>::max());
  // The smallest int32_t has no positive counterpart, so taking its absolute value needs care. The
  // results are not compared; the calls just have to return.
  NvxDayNumberToDate(std::numeric_limits<int32_t>::min());
  NvxDateToDayNumber(std::numeric_limits<int32_t>::min());
  NvxDateToDayNumber(std::numeric_limits<int32_t>::max());
}

TEST(NvxDateCalendar, CheckedEncodersRefuseOutOfRangeParts) {
  struct DateCase {
    int32_t y, m, d;
    bool ok;
  } dates[] = {{2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
               {2024, 4, 31, false}, {2024, 0, 1, false},  {2024, 13, 1, false}, {10000, 1, 1, false},
               {1, 1, 1, true},      {9999, 12, 31, true}, {2024, 1, 0, false}};
  // The table sets accepted dates beside refused neighbours: 29 February in 2000 but not in 1900,
  // year 9999 but not 10000. A refusal is -1, since 0 already stands for no date.
  for (const auto& c : dates)
    EXPECT_EQ(NvxEncodeDateChecked(c.y, c.m, c.d), c.ok ? D(c.y, c.m, c.d) : -1) << c.y << "-" << c.m << "-" << c.d;

  EXPECT_EQ(NvxEncodeTimeMs(23, 59, 59, 999), 86'399'999);
  EXPECT_EQ(NvxEncodeTimeMs(1, 2, 3, 45), 3'723'045);
  // Each row breaks the limit of a single part. Hour 24 is refused here, although the text parsers
  // accept "24:00:00" as the end of a day.
  for (auto [h, m, s, ms] : {std::array{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}})
    EXPECT_EQ(NvxEncodeTimeMs(h, m, s, ms), -1);
  EXPECT_EQ(NvxDecodeTimeMs(3'723'045), (TNvxTimeParts{1, 2, 3, 45}));
  // A millisecond has 10,000 ticks: 3,723,045 ms make 37,230,450,000 ticks, and the remaining
  // 1,234 come back as the last part.
  EXPECT_EQ(NvxDecodeTicks(37'230'451'234), (TNvxTickParts{1, 2, 3, 45, 1234}));
  EXPECT_EQ(NvxDecodeTicks(30 * kNvxTicksPerHour).Hours, 30); // durations beyond a day
}

TEST(NvxDateCalendar, WeeksAndWeekdays) {
  // An ISO week belongs to the year of its Thursday. 1 January 2021 is a Friday whose Thursday is
  // 31 December 2020, hence week 53; the next Monday opens week 1.
  EXPECT_EQ(NvxIsoWeekOfDate(D(2021, 1, 1)), 53);
  EXPECT_EQ(NvxIsoWeekOfDate(D(2021, 1, 4)), 1);
  EXPECT_EQ(NvxIsoWeekOfDate(0), 0);
  EXPECT_EQ(NvxIsoWeekOfDate(-5), 0);
  const int32_t friday = NvxDateToDayNumber(D(2024, 1, 5));
  EXPECT_EQ((friday + 4) % 7, 4);
  EXPECT_EQ(NvxThursdayOfWeek(friday), friday - 1);
  EXPECT_EQ(NvxWeekdayName(friday), "Freitag");
  EXPECT_EQ(NvxWeekdayName(friday - 1), "Donnerstag");
  EXPECT_EQ(NvxWeekdayName(friday + 2), "Sonntag");
}

TEST(NvxDateConversions, RuntimeDayCountsAndTimeStamps) {
  EXPECT_EQ(NvxDayToRtlDay(367), 1);
  // The runtime's count starts with 1 January of year 1 as day 1, which is 366 less than the day
  // number. Days of year 0 have no place in it and are raised to 1.
  EXPECT_EQ(NvxDayToRtlDay(5), 1);
  EXPECT_EQ(NvxRtlDayToDay(1), 367);
  const TNvxTimeStampRec stamp{D(2024, 2, 1), 49'500'499};
  const TNvxRtlTimeStamp rtl = NvxTimeStampToRtl(stamp);
  EXPECT_EQ(rtl.Time, 49'500'499);
  EXPECT_EQ(rtl.Date, NvxDateToDayNumber(stamp.Date) - 366);
  EXPECT_EQ(NvxRtlToTimeStamp(rtl, false), stamp);
  // The flag asks for rounding to whole seconds, with halves going up: 49,500,499 becomes
  // 49,500,000, while 49,500,500 becomes 49,501,000.
  EXPECT_EQ(NvxRtlToTimeStamp(rtl, true), (TNvxTimeStampRec{stamp.Date, 49'500'000}));
  EXPECT_EQ(NvxRtlToTimeStamp({49'500'500, rtl.Date}, true).Time, 49'501'000);
}

TEST(NvxDateConversions, DoubleDateTimeCountsFromTheEndOf1899) {
  // Serial numbers from the date arithmetic of another implementation (1899-12-30 = 0).
  struct Case {
    TNvxTimeStampRec stamp;
    double serial;
  } cases[] = {
      {{D(1899, 12, 30), 0}, 0.0},
      {{D(1900, 3, 1), 0}, 61.0},
      {{D(2024, 1, 5), 43'200'000}, 45296.5},
      {{D(1899, 12, 29), 21'600'000}, -1.25}, // before the epoch the time counts forward from midnight
      {{D(1800, 1, 1), 64'800'000}, -36522.75},
      {{D(1, 1, 1), 0}, -693593.0},
      {{D(9999, 12, 31), 86'399'000}, 2958465.0 + 86'399'000.0 / 86'400'000},
  };
  for (const Case& c : cases) {
    // For a negative serial the sign belongs to the whole days alone. -1.25 is day -1, 29 December
    // 1899, plus a quarter of a day, 06:00; adding the fraction with its sign would land on
    // another time. The way back is compared exactly because it yields whole milliseconds.
    EXPECT_DOUBLE_EQ(NvxTimeStampToDateTime(c.stamp), c.serial) << c.serial;
    EXPECT_EQ(NvxDateTimeToTimeStamp(c.serial), c.stamp) << c.serial;
  }
  // A time alone sits on day 0.
  EXPECT_DOUBLE_EQ(NvxTimeStampToDateTime({0, 43'200'000}), 0.5);
  // A time that rounds up to midnight belongs to the next day.
  EXPECT_EQ(NvxDateTimeToTimeStamp(0.9999999999), (TNvxTimeStampRec{D(1899, 12, 31), 0}));
  // The finite values lie outside the years 1 to 9999, whose serials run from -693593 to 2958465
  // plus a time. Refusal shows as the empty record.
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e12, -693595.0, 2958466.5})
    EXPECT_EQ(NvxDateTimeToTimeStamp(bad), TNvxTimeStampRec{}) << bad;
}

TEST(NvxDateConversions, EngineDoubleAndTicks) {
  const TNvxTimeStampRec stamp{D(2000, 1, 1), 43'200'000};
  EXPECT_DOUBLE_EQ(NvxTimeStampToDouble(stamp), 730486.5);
  EXPECT_EQ(NvxDoubleToTimeStamp(730486.5), stamp);
  // NaN and values beyond the integer range have no defined conversion to an integer in C++, so
  // they have to be sorted out before the cast.
  EXPECT_EQ(NvxDoubleToTimeStamp(std::nan("")), TNvxTimeStampRec{});
  EXPECT_EQ(NvxDoubleToTimeStamp(1e300), TNvxTimeStampRec{});

  EXPECT_EQ(NvxTimeStampFromDayTicks(730486, 12 * kNvxTicksPerHour + 9'999), stamp);
  EXPECT_EQ(NvxTicksToTimeStamp(kNvxTicksPerHour), (TNvxTimeStampRec{0, 3'600'000}));
  EXPECT_EQ(NvxMsToTicks(1), 10'000);
  EXPECT_EQ(NvxTicksToMs(19'999), 1);
  EXPECT_EQ(NvxMinutesToTicks(1.5), 900'000'000);
  EXPECT_EQ(NvxMinutesToTicks(std::nan("")), 0);
  EXPECT_DOUBLE_EQ(NvxTicksToMinutes(900'000'000), 1.5);
  // One tick short of two minutes still counts as one: the fraction is cut off, not rounded.
  EXPECT_EQ(NvxTicksToMinutesInt(1'199'999'999), 1);
}

TEST(NvxDateArithmetic, CompareAddDiffAndAlign) {
  const TNvxTimeStampRec a{D(2024, 1, 31), 0}, b{D(2024, 2, 1), 0};
  EXPECT_EQ(CompareTimeStamps(a, b), -1);
  EXPECT_EQ(CompareTimeStamps(b, a), 1);
  EXPECT_EQ(CompareTimeStamps(a, {a.Date, 1}), -1);
  EXPECT_EQ(CompareTimeStamps(a, a), 0);
  // Caught by hand because the message is checked as well. A time of exactly kNvxMsPerDay is
  // already invalid here; the last valid one is 86,399,999.
  try {
    CompareTimeStamps(a, {a.Date, kNvxMsPerDay});
    FAIL() << "no precondition failure";
  } catch (const EhvPreconditionFailed& e) {
    EXPECT_STREQ(e.what(), "Invalid time stamp in CompareTimeStamps");
  }
  EXPECT_THROW(CompareTimeStamps({a.Date, -1}, a), EhvPreconditionFailed);

  EXPECT_EQ(NvxTimeStampDiffMs(b, a), 86'400'000);
  struct AddCase {
    TNvxTimeStampRec from;
    int64_t ms;
    TNvxTimeStampRec to;
  } adds[] = {
      {{D(2024, 12, 31), 86'000'000}, 1'000'000, {D(2025, 1, 1), 600'000}},
      {{D(2024, 3, 1), 1'000}, -2'000, {D(2024, 2, 29), 86'399'000}},
      {{D(2024, 3, 1), 0}, -86'400'000, {D(2024, 2, 29), 0}},
      {{D(2024, 3, 1), 0}, 366LL * 86'400'000, {D(2025, 3, 2), 0}},
  };
  // The sum must carry in both directions. 86,000,000 + 1,000,000 passes midnight and leaves
  // 600,000 on the next day; 1,000 - 2,000 borrows a day and leaves 86,399,000. The difference
  // then has to return the addend.
  for (const AddCase& c : adds) {
    EXPECT_EQ(NvxTimeStampAddMs(c.from, c.ms), c.to) << c.ms;
    EXPECT_EQ(NvxTimeStampDiffMs(c.to, c.from), c.ms);
  }
  // No overflow for an addend near the end of the range.
  NvxTimeStampAddMs(a, std::numeric_limits<int64_t>::max());
  NvxTimeStampAddMs(a, std::numeric_limits<int64_t>::min());

  const TNvxTimeStampRec origin{D(2024, 5, 6), 0};
  const TNvxTimeStampRec value{D(2024, 5, 6), (10 * 60 + 20) * 60'000};
  // The value is 10:20 on an hourly grid that starts at the origin. Mode 0 gives the grid point
  // before it, mode 1 the middle of the cell, 10:30, and mode 2 the grid point after it, which may
  // fall on the next day.
  EXPECT_EQ(NvxAlignTimeStamp(value, 0, origin, 3'600'000).Time, 10 * 3'600'000);
  EXPECT_EQ(NvxAlignTimeStamp(value, 1, origin, 3'600'000).Time, 10 * 3'600'000 + 1'800'000);
  EXPECT_EQ(NvxAlignTimeStamp(value, 2, origin, 3'600'000).Time, 11 * 3'600'000);
  EXPECT_EQ(NvxAlignTimeStamp(value, 2, origin, 86'400'000), (TNvxTimeStampRec{D(2024, 5, 7), 0}));
  EXPECT_EQ(NvxAlignTimeStamp(value, 0, origin, 0), value); // no grid
}

TEST(NvxDateClock, TodayAndNowAreLocal) {
  const time_t before = time(nullptr);
  const int32_t today = NvxToday();
  const int64_t ticks = NvxCurrentTimeTicks();
  const time_t after = time(nullptr);
  tm b{}, a{};
  localtime_r(&before, &b);
  localtime_r(&after, &a);
  // Midnight may pass between the calls, so the day before and the day after the reading are both
  // accepted.
  EXPECT_TRUE(today == D(b.tm_year + 1900, b.tm_mon + 1, b.tm_mday) ||
              today == D(a.tm_year + 1900, a.tm_mon + 1, a.tm_mday));
  EXPECT_GE(ticks, 0);
  EXPECT_LT(ticks, kNvxTicksPerDay);
}
