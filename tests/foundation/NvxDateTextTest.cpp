// Dates and times as text: parsers and formatters, by tables of cases.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "foundation/NvxDate.h"
#include "tests/foundation/DateTestSupport.h"
#include "foundation/hvUtils.h"

namespace {

using nvxtest::D;

constexpr TNvxTimePrecision kH = TNvxTimePrecision::Hours;
constexpr TNvxTimePrecision kM = TNvxTimePrecision::Minutes;
constexpr TNvxTimePrecision kS = TNvxTimePrecision::Seconds;
constexpr TNvxTimePrecision kMs = TNvxTimePrecision::Milliseconds;

// Keeps the process-wide modes and system formats of each test to itself.
struct NvxDateText : ::testing::Test {
  // The modes are process-wide, so a test must not depend on what ran before it in the same
  // process.
  void SetUp() override { NvxSetDateTimeModes(0, 0); }
  void TearDown() override {
    NvxSetDateTimeModes(0, 0);
    // Tests that install their own formats do not put them back. This also runs after an ASSERT
    // has left a test early.
    NvxSetSystemDateFormats(TNvxSystemDateFormats{});
  }
};

} // namespace

TEST_F(NvxDateText, DateTexts) {
  // A result of 0 means success and 1 failure. The separator decides the order of the parts: dots
  // give day, month, year; slashes month, day, year; hyphens year, month, day. One or two year
  // digits below 30 belong to the 2000s and from 30 on to the 1900s, while three digits count as
  // written, so "024" is the year 24.
  struct Case {
    const char* text;
    int32_t result;
    int32_t date;
  } cases[] = {
      {"31.4.2024", 1, 0},
      {"29.2.2023", 1, 0},
      {"29.2.2024", 0, (2024 << 9) | (2 << 5) | 29},
      {"29.2.1900", 1, 0},
      {"29.2.2000", 0, D(2000, 2, 29)},
      {"5.1.24", 0, D(2024, 1, 5)},
      {"5.1.29", 0, D(2029, 1, 5)},
      {"5.1.30", 0, D(1930, 1, 5)},
      {"5.1.99", 0, D(1999, 1, 5)},
      {"5.1.024", 0, D(24, 1, 5)},
      {"5.1.", 0, D(2000, 1, 5)},  // year separator with no digits: year 0 read as two digits
      {"5.1", 0, D(0, 1, 5)},      // no year at all: year 0
      {"29.2", 0, D(0, 2, 29)},    // year 0 is a leap year
      {"1/5/24", 0, D(2024, 1, 5)},
      {"2024-01-05", 0, D(2024, 1, 5)},
      {"24-1-5", 0, D(2024, 1, 5)},
      {"", 0, 0},
      {"05.01.9999", 0, D(9999, 1, 5)},
      {"05.01.10000", 1, 0},
      {"1.1.65537", 1, 0}, // no wrap to year 1
      {"123456.1.2024", 1, 0},
      {" 5.1.24", 1, 0},
      {"5.1.24 ", 1, 0},
      {"5.1.24x", 1, 0},
      {"0.1.2024", 1, 0},
      {"32.1.2024", 1, 0},
      {"5.0.2024", 1, 0},
      {"5.13.2024", 1, 0},
      {"abc", 1, 0},
  };
  for (const Case& c : cases) {
    // The start value is no possible result, so the check also shows that a failed parse writes 0
    // instead of leaving the variable alone.
    int32_t date = -7;
    EXPECT_EQ(NvxStrToDate(c.text, date), c.result) << '"' << c.text << '"';
    EXPECT_EQ(date, c.date) << '"' << c.text << '"';
  }
  // A date of year 0 shows as an empty text.
  EXPECT_EQ(NvxDateToStr(D(0, 1, 5)), "");
  // The year is filled up to four digits. Year 24 written as "24" would come back as 2024.
  EXPECT_EQ(NvxDateToStr(D(2024, 1, 5)), "05.01.2024");
  EXPECT_EQ(NvxDateToStr(D(24, 1, 5)), "05.01.0024");
}

TEST_F(NvxDateText, TimeTexts) {
  // Digits after the dot are a plain count of milliseconds, not a decimal fraction: "3.5" is 3
  // seconds and 5 ms, "3.500" is 3 seconds and 500 ms. With AM or PM the hour must be 1 to 12 and
  // a blank must precede the marker; 12:30 AM is half past midnight, 1,800,000 ms. Hour 24 is
  // accepted when nothing but zeros follows.
  struct Case {
    const char* text;
    int32_t result;
    int32_t ms;
  } cases[] = {
      {"24:00:00", 0, 86'400'000},
      {"24", 0, 86'400'000},
      {"24:00:01", 1, 0},
      {"24:00:00.1", 1, 0},
      {"12:30 PM", 0, 45'000'000},
      {"12:30 pm", 0, 45'000'000},
      {"12:30 AM", 0, 1'800'000},
      {"1:05 PM", 0, 47'100'000},
      {"0:30 AM", 1, 0},
      {"13:00 PM", 1, 0},
      {"1:00PM", 1, 0},
      {"1:00 PX", 1, 0},
      {"1:2:3.45", 0, 3'723'045},
      {"1:2:3.5", 0, 3'723'005},
      {"1:2:3.500", 0, 3'723'500},
      {"1:2:3.1000", 1, 0},
      {"23:59:59.999", 0, 86'399'999},
      {"7", 0, 25'200'000},
      {"", 0, 0},
      {"25", 1, 0},
      {"1:60", 1, 0},
      {"1:1:60", 1, 0},
      {"1:2:3 ", 1, 0},
      {"x", 1, 0},
  };
  for (const Case& c : cases) {
    int32_t ms = -7;
    EXPECT_EQ(NvxStrToTimeMs(c.text, ms), c.result) << '"' << c.text << '"';
    EXPECT_EQ(ms, c.ms) << '"' << c.text << '"';
    int64_t ticks = -7;
    // The tick parser has to accept and refuse the same texts, with the same time multiplied by
    // 10,000.
    EXPECT_EQ(NvxStrToTicks(c.text, ticks), c.result) << '"' << c.text << '"';
    EXPECT_EQ(ticks, NvxMsToTicks(c.ms)) << '"' << c.text << '"';
  }
  TNvxTimeTextParts parts;
  EXPECT_EQ(NvxParseTimeParts("1:2:3.45", parts), 0);
  EXPECT_EQ(parts, (TNvxTimeTextParts{1, 2, 3, 450'000}));
  // The parts still hold the previous time here, so this shows that a failure clears them all,
  // including the hour already read.
  EXPECT_EQ(NvxParseTimeParts("1:99", parts), 1);
  EXPECT_EQ(parts, TNvxTimeTextParts{});
}

TEST_F(NvxDateText, MinuteTexts) {
  // This parser has rules of its own: a dot separates as well as a colon, the blank before the
  // marker may be missing, and text after a complete marker is ignored. A lone hour needs a
  // marker, so "8" fails while "10 pm" gives 22 * 60 = 1320.
  struct Case {
    const char* text;
    int32_t result;
    int16_t minutes;
  } cases[] = {
      {"10.30 PM", 0, 1350}, {"10.30PM", 0, 1350}, {"10 pm", 0, 1320},   {"10 PMxyz", 0, 1320},
      {"12 AM", 0, 0},       {"12.15 am", 0, 15},  {"8:5", 0, 485},      {"24:00", 0, 1440},
      {"", 0, 0},            {"8", 1, 0},          {"8:5x", 1, 0},       {"24:01", 1, 0},
      {"10 P", 1, 0},        {"13 PM", 1, 0},      {"8.75 AM", 1, 0},
  };
  for (const Case& c : cases) {
    int16_t minutes = -7;
    EXPECT_EQ(NvxStrToMinutes(c.text, minutes), c.result) << '"' << c.text << '"';
    EXPECT_EQ(minutes, c.minutes) << '"' << c.text << '"';
  }
}

TEST_F(NvxDateText, DateTimeTexts) {
  // An underscore or a blank splits the text into date and time. A time alone is placed on the
  // first day of year 1. A bad date clears the whole record, but a bad time keeps the date already
  // found and sets the time to 0.
  struct Case {
    const char* text;
    int32_t result;
    TNvxTimeStampRec stamp;
  } cases[] = {
      {"01.02.2024_13:45", 0, {D(2024, 2, 1), 49'500'000}},
      {"01.02.2024 13:45:10", 0, {D(2024, 2, 1), 49'510'000}},
      {"2024-02-01_1:05 PM", 0, {D(2024, 2, 1), 47'100'000}},
      {"13:45", 0, {kNvxDateOfYearOne, 49'500'000}},
      {"01.02.2024", 0, {D(2024, 2, 1), 0}},
      {"01.02.2024_", 0, {D(2024, 2, 1), 0}},
      {"", 0, {0, 0}},
      {"_13:45", 1, {0, 0}},
      {" 13:45", 1, {0, 0}},
      {"31.02.2024_10:00", 1, {0, 0}},
      {"01.02.2024_25:00", 1, {D(2024, 2, 1), 0}},
      {"25:00", 1, {kNvxDateOfYearOne, 0}},
      {"12:30 PM", 1, {0, 0}}, // the blank makes "12:30" the date part
  };
  for (const Case& c : cases) {
    TNvxTimeStampRec stamp{-7, -7};
    EXPECT_EQ(NvxStrToTimeStamp(c.text, stamp), c.result) << '"' << c.text << '"';
    EXPECT_EQ(stamp, c.stamp) << '"' << c.text << '"';
  }
  // 1 January of year 1 in packed form: 512 + 32 + 1.
  EXPECT_EQ(kNvxDateOfYearOne, 545);
}

TEST_F(NvxDateText, WideDateTimeTextsTryTheSystemFormatsFirst) {
  TNvxTimeStampRec stamp;
  EXPECT_EQ(NvxStrToTimeStampW(u"", stamp), 0);
  EXPECT_EQ(stamp, TNvxTimeStampRec{});
  EXPECT_EQ(NvxStrToTimeStampW(u"05.01.2024 13:45:30", stamp), 0);
  EXPECT_EQ(stamp, (TNvxTimeStampRec{D(2024, 1, 5), 49'530'000}));
  EXPECT_EQ(NvxStrToTimeStampW(u"5.1.24", stamp), 0);
  EXPECT_EQ(stamp, (TNvxTimeStampRec{D(2024, 1, 5), 0}));
  // Texts the system formats do not take go to the engine's parser.
  EXPECT_EQ(NvxStrToTimeStampW(u"13:45", stamp), 0);
  EXPECT_EQ(stamp, (TNvxTimeStampRec{kNvxDateOfYearOne, 49'500'000}));
  // The engine's parser reads the slashes as month first and ".5" as 5 ms, so the time is
  // 3,600,005.
  EXPECT_EQ(NvxStrToTimeStampW(u"1/5/24_1:00:00.5", stamp), 0);
  EXPECT_EQ(stamp, (TNvxTimeStampRec{D(2024, 1, 5), 3'600'005}));
  EXPECT_EQ(NvxStrToTimeStampW(u"5.1.24 Mittag", stamp), 1);

  // Another date order and separator from replaced system formats.
  TNvxSystemDateFormats iso;
  iso.ShortDateFormat = "yyyy/mm/dd";
  iso.LongTimeFormat = "hh.nn.ss";
  NvxSetSystemDateFormats(iso);
  // The replaced formats turn the slash date to year first and make the dot a time separator.
  // Seconds may be missing although the format names them.
  EXPECT_EQ(NvxStrToTimeStampW(u"2024/01/05 13.45", stamp), 0);
  EXPECT_EQ(stamp, (TNvxTimeStampRec{D(2024, 1, 5), 49'500'000}));
  EXPECT_EQ(NvxStrToTimeStampW(u"2024/02/30", stamp), 1);
}

TEST_F(NvxDateText, DisplayDatesByMode) {
  // Mode 9 is unknown and acts like mode 0. Dates that do not exist, such as 31 April, give an
  // empty text in all the modes listed.
  struct Case {
    int32_t mode;
    const char* text;
  } cases[] = {{0, "05.01.2024"}, {1, "5.01.24"},    {2, "1/5/24"},
               {3, "2024-01-05"}, {-1, "05.01.2024"}, {9, "05.01.2024"}};
  for (const Case& c : cases) {
    NvxSetDateTimeModes(c.mode, 0);
    EXPECT_EQ(NvxDateToDisplayStr(D(2024, 1, 5)), c.text) << c.mode;
    EXPECT_EQ(NvxDateToDisplayStr(D(2024, 4, 31)), "") << c.mode;
    EXPECT_EQ(NvxDateToDisplayStr(D(0, 1, 5)), "") << c.mode;
  }
  NvxSetDateTimeModes(3, 0);
  EXPECT_EQ(NvxDateFormatString(), "yyyy-mm-dd");
  // Mode -1 follows the system formats, which a caller may replace; the result is cut to 10.
  TNvxSystemDateFormats formats;
  formats.ShortDateFormat = "\"am \"dd/mm/yyyy";
  NvxSetSystemDateFormats(formats);
  NvxSetDateTimeModes(-1, 0);
  // The format itself is handed out whole; the cut to 10 characters affects the formatted text,
  // where "am 05/01/2024" loses its last three digits.
  EXPECT_EQ(NvxDateFormatString(), formats.ShortDateFormat);
  EXPECT_EQ(NvxDateToDisplayStr(D(2024, 1, 5)), "am 05/01/2");
}

TEST_F(NvxDateText, DisplayTimesByModeAndPrecision) {
  const int32_t afternoon = ((13 * 60 + 5) * 60 + 9) * 1000 + 7;
  // With mode -1 the system formats offer just a short and a long time. Precision 1 therefore
  // still shows minutes, and precision 4 shows no milliseconds.
  struct Case {
    int32_t mode;
    const char* texts[4]; // precision 1 to 4
  } cases[] = {
      {0, {"13", "13:05", "13:05:09", "13:05:09.007"}},
      {1, {"13", "13:05", "13:05:09", "13:05:09,007"}},
      {2, {"1 pm", "1:05 pm", "1:05:09 pm", "1:05:09.007 pm"}},
      {3, {"13", "13:05", "13:05:09", "13:05:09.007"}},
      {-1, {"13:05", "13:05", "13:05:09", "13:05:09"}},
  };
  for (const Case& c : cases) {
    NvxSetDateTimeModes(0, c.mode);
    for (int p = 1; p <= 4; ++p)
      EXPECT_EQ(NvxTimeMsToDisplayStr(afternoon, static_cast<TNvxTimePrecision>(p)), c.texts[p - 1])
          << c.mode << "/" << p;
  }
  NvxSetDateTimeModes(0, 2);
  // On the 12-hour clock hour 0 prints as 12 am and hour 12 as 12 pm.
  EXPECT_EQ(NvxTimeMsToDisplayStr(5 * 60'000, kM), "12:05 am");
  EXPECT_EQ(NvxTimeMsToDisplayStr(12 * 3'600'000, kM), "12:00 pm");
  EXPECT_EQ(NvxTimeMsToDisplayStr(11 * 3'600'000 + 59 * 60'000, kM), "11:59 am");
  EXPECT_EQ(NvxTimeFormatString(kS), "h:nn:ss am/pm");
  // Hours of 24 and more print as they are.
  NvxSetDateTimeModes(0, 0);
  EXPECT_EQ(NvxTimeMsToDisplayStr(kNvxMsPerDay, kS), "24:00:00");
  NvxSetDateTimeModes(0, 2);
  EXPECT_EQ(NvxTimeMsToDisplayStr(kNvxMsPerDay, kM), "24:00 pm");
  // Precisions outside 1 to 4 act as the nearest; a negative time shows empty.
  NvxSetDateTimeModes(0, 0);
  EXPECT_EQ(NvxTimeMsToDisplayStr(afternoon, static_cast<TNvxTimePrecision>(0)), "13");
  EXPECT_EQ(NvxTimeMsToDisplayStr(afternoon, static_cast<TNvxTimePrecision>(9)), "13:05:09.007");
  EXPECT_EQ(NvxTimeMsToDisplayStr(-1, kS), "");
}

TEST_F(NvxDateText, CanonicalTimeAndDateTimeTexts) {
  EXPECT_EQ(NvxTicksToStr(-1, kS), "");
  EXPECT_EQ(NvxTicksToStr(0, kH), "00");
  EXPECT_EQ(NvxTicksToStr(37'230'459'999, kMs), "01:02:03.045"); // below a millisecond dropped
  EXPECT_EQ(NvxTicksToStr(100 * kNvxTicksPerHour, kS), "100:00:00");
  EXPECT_EQ(NvxTicksToStr(kNvxTicksPerDay, kM), "24:00");
  // The largest tick count is about 256 million hours. Nine digits of hours and ten characters for
  // ":mm:ss.mmm" make 19.
  EXPECT_LE(NvxTicksToStr(std::numeric_limits<int64_t>::max(), kMs).size(), 20u);
  EXPECT_EQ(NvxTimeMsToStr(49'500'000, kM), "13:45");
  EXPECT_EQ(NvxTimeMsToStr(-5, kM), "");

  const TNvxTimeStampRec stamp{D(2024, 2, 1), 49'500'000};
  EXPECT_EQ(NvxTimeStampToStr(stamp, kM), "01.02.2024_13:45");
  EXPECT_EQ(NvxTimeStampToStr({0, 49'500'000}, kS), "13:45:00");
  // The display text joins date and time with an underscore while both modes are 0. Changing
  // either one below turns the joint into a blank.
  EXPECT_EQ(NvxTimeStampToDisplayStr(stamp, kM), "01.02.2024_13:45");
  NvxSetDateTimeModes(3, 0);
  EXPECT_EQ(NvxTimeStampToDisplayStr(stamp, kM), "2024-02-01 13:45");
  NvxSetDateTimeModes(0, 1);
  EXPECT_EQ(NvxTimeStampToDisplayStr(stamp, kMs), "01.02.2024 13:45:00,000");
  // Without a date the display text is empty, whereas the canonical text above falls back to the
  // time alone.
  EXPECT_EQ(NvxTimeStampToDisplayStr({0, 49'500'000}, kM), "");

  // Every canonical text parses back to what it shows.
  for (int32_t ms : {0, 1, 999, 3'723'045, 86'399'999}) {
    // The round trip depends on three printed millisecond digits: 1 ms appears as ".001", which
    // the parser reads back as the count 1.
    int32_t back = -1;
    ASSERT_EQ(NvxStrToTimeMs(NvxTimeMsToStr(ms, kMs), back), 0) << ms;
    EXPECT_EQ(back, ms);
  }
  TNvxTimeStampRec back;
  ASSERT_EQ(NvxStrToTimeStamp(NvxTimeStampToStr({D(1, 1, 1), 1}, kMs), back), 0);
  EXPECT_EQ(back, (TNvxTimeStampRec{D(1, 1, 1), 1}));
}

TEST_F(NvxDateText, NumberScannerAndTwoDigits) {
  // Positions count from 1. At most five digits are taken, so "123456" yields 12345 and leaves the
  // position on the 6. A separator argument of 0 means that none is expected.
  int32_t position = 1;
  EXPECT_EQ(NvxScanNumber("123456", 0, position), 12345);
  EXPECT_EQ(position, 6);
  position = 2;
  EXPECT_EQ(NvxScanNumber("1:07x", ':', position), 7);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(NvxScanNumber("1:07x", ':', position), 0); // no separator there: position stays
  EXPECT_EQ(position, 5);
  position = 9;
  EXPECT_EQ(NvxScanNumber("12", 0, position), 0);
  EXPECT_EQ(position, 9);
  position = 0;
  EXPECT_EQ(NvxScanNumber("12", 0, position), 0);

  std::string text = "xx.yy";
  NvxPutTwoDigits(7, text, 4);
  EXPECT_EQ(text, "xx.07");
  NvxPutTwoDigits(42, text, 1);
  EXPECT_EQ(text, "42.07");
  // The position names the tens digit. At 5 the ones digit would fall behind the five characters
  // of the text. Refused calls leave the text as it was.
  EXPECT_THROW(NvxPutTwoDigits(7, text, 5), EhvPreconditionFailed);
  EXPECT_THROW(NvxPutTwoDigits(7, text, 0), EhvPreconditionFailed);
  EXPECT_THROW(NvxPutTwoDigits(100, text, 1), EhvPreconditionFailed);
  EXPECT_EQ(text, "42.07");
}

TEST_F(NvxDateText, WeekdayNamesFollowTheSystemFormats) {
  const int32_t monday = NvxDateToDayNumber(D(2024, 1, 1));
  const char* german[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(NvxWeekdayName(monday + i), german[i]);
  TNvxSystemDateFormats formats;
  // Entry 1 of the day names is Monday, so the replacement must show up for 1 January 2024.
  formats.LongDayNames[1] = "Montagmorgen"; // longer than 10: cut
  NvxSetSystemDateFormats(formats);
  EXPECT_EQ(NvxWeekdayName(monday), "Montagmorg");
}
