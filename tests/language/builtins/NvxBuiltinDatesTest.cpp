// The date and time built-ins (group 200): calendar functions against
// Python's datetime over 1900-2100 and the years 1 and 9999, leap years, the
// checks and errors of MakeDate, MakeTime and MakeDateTime in both passes,
// text forms and their precision, parsing, and the interval grid.

#include <cstdlib>

#include "foundation/NvxDate.h"
#include "foundation/NvxErrors.h"
#include "language/builtins/NvxBuiltins.h"
#include "tests/language/BuiltinTestSupport.h"

namespace {

using nvxtest::DateValue;
using nvxtest::IntValue;
using nvxtest::RealValue;
using nvxtest::StampValue;
using nvxtest::TextValue;
using nvxtest::TimeValue;

// The byte that opens a call in compiled code. The function number follows it, then the argument
// list, which is how the tests that build code by hand put their strings together.
constexpr uint8_t kDates = NvxCode::GroupDateTime;
using nvxtest::kCheck;
// These numbers are the second byte of a call. They are part of the compiled form, so they have to
// agree with the engine's numbering. 99 is left free here, and the argument list test uses it as a
// number without a member.
enum : uint8_t {
  kDay = 1, kMonth = 2, kYear = 3, kTimeStr = 4, kDateStr = 5, kDayOfWeek = 6, kWeek = 7, kDateTimeStr = 8,
  kDateTimeVal = 9, kHour = 10, kMinute = 11, kSecond = 12, kMillisecond = 13, kIntervalBound = 14,
  kCombine = 15, kWeekDayNo = 16, kMakeDate = 17, kMakeTime = 18, kMakeDateTime = 19
};

class DateBuiltinTest : public nvxtest::BuiltinTest {};

#ifdef NVX_BUILTIN_ORACLE
// Python: toordinal() + 366 is the engine's day number, isocalendar() the ISO
// week and weekday (Monday 1).
TEST_F(DateBuiltinTest, CalendarFunctionsEqualPythonsDatetime) {
  const auto days = nvxtest::OracleLines(NVX_BUILTIN_ORACLE, "D");
  // An oracle that fails to run would leave the loop with nothing to compare and the test would
  // pass empty. The years 1900 to 2100 alone have 73,414 days, so the bound also catches output
  // that was cut short.
  ASSERT_GT(days.size(), 73'000u);
  for (const auto& day : days) {
    const int32_t y = std::stoi(day[1]), m = std::stoi(day[2]), d = std::stoi(day[3]);
    // Python counts 1 January of year 1 as ordinal 1, so that day has the number 367 here.
    const int64_t dayNumber = std::stoll(day[4]) + 366;
    // The same day in two forms: the stamp holds a packed date, the date value a day number. The
    // calls below alternate between them, so both ways of taking a date apart are exercised.
    const TNvxVariant stamp = StampValue(NvxPackDate(y, m, d), 0);
    const TNvxVariant date = DateValue(static_cast<int32_t>(dayNumber));
    SCOPED_TRACE(day[1] + "-" + day[2] + "-" + day[3]);
    EXPECT_EQ(Call(kDates, kDay, {stamp}).Value.Integer(), d);
    EXPECT_EQ(Call(kDates, kMonth, {date}).Value.Integer(), m);
    EXPECT_EQ(Call(kDates, kYear, {stamp}).Value.Integer(), y);
    EXPECT_EQ(Call(kDates, kWeek, {date}).Value.Integer(), std::stoi(day[5]));
    EXPECT_EQ(Call(kDates, kWeekDayNo, {stamp}).Value.Integer(), std::stoi(day[6]));
    const TResult made = Call(kDates, kMakeDate, {IntValue(y), IntValue(m), IntValue(d)});
    // ASSERT ends the test at the first day that cannot be made, because the value after an error
    // says nothing about the calendar.
    ASSERT_EQ(made.Error, 0);
    EXPECT_EQ(made.Value.Kind(), kEasyTypeDate);
    EXPECT_EQ(made.Value.DayNumber(), dayNumber);
  }
}

TEST_F(DateBuiltinTest, TheTwentyNinthOfFebruaryExistsInPythonsLeapYearsOnly) {
  const auto years = nvxtest::OracleLines(NVX_BUILTIN_ORACLE, "L");
  // One line for each year from 1 to 9999, with the year in field 1 and the leap flag in field 2.
  ASSERT_EQ(years.size(), 9999u);
  for (const auto& year : years) {
    const TResult made = Call(kDates, kMakeDate, {IntValue(std::stoll(year[1])), IntValue(2), IntValue(29)});
    if (year[2] == "1") {
      EXPECT_EQ(made.Error, 0) << year[1];
    } else {
      EXPECT_EQ(made.Error, NvxErr::InvalidDate) << year[1];
      // The error text joins the fields as they were given, without padding: 1900 is divisible by
      // 4 but no leap year and gives "1900-2-29".
      EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), year[1] + "-2-29");
    }
  }
}
#endif

TEST_F(DateBuiltinTest, MakeFunctionsCheckTheirFieldsInTheRunPassOnly) {
  const int32_t today = NvxDateToDayNumber(kToday);
  // Trailing fields may be left out. {24} is reported as "24:0:0.0", so missing time fields count
  // as 0. MakeDateTime names just the half that is wrong: with minute 60 on a valid date the text
  // is "12:60:0.0", without the date.
  const struct {
    uint8_t Number;
    std::vector<int64_t> Fields;
    int16_t Error;
    std::string ErrorText;
  } cases[] = {
      {kMakeDate, {2023, 2, 29}, NvxErr::InvalidDate, "2023-2-29"},
      {kMakeDate, {2024, 2, 29}, 0, ""},
      {kMakeDate, {2024}, 0, ""},
      {kMakeDate, {10000, 1, 1}, NvxErr::InvalidDate, "10000-1-1"},
      {kMakeDate, {0, 1, 1}, NvxErr::InvalidDate, "0-1-1"},
      {kMakeDate, {4294969320LL, 1, 1}, NvxErr::InvalidDate, "4294969320-1-1"}, // 2024 + 2^32 does not wrap
      {kMakeTime, {24}, NvxErr::InvalidTime, "24:0:0.0"},
      {kMakeTime, {23, 59, 59, 999}, 0, ""},
      {kMakeTime, {12, 0, 0, -1}, NvxErr::InvalidTime, "12:0:0.-1"},
      {kMakeDateTime, {2023, 2, 29, 12}, NvxErr::InvalidDate, "2023-2-29"},
      {kMakeDateTime, {2024, 2, 29, 12, 60}, NvxErr::InvalidTime, "12:60:0.0"},
      {kMakeDateTime, {2024, 2, 29, 23, 59, 59, 999}, 0, ""},
  };
  for (const auto& c : cases) {
    // The call is put together byte by byte, so that the same code can run in both passes. {2024,
    // 2, 29} becomes group, number, Open, 2024, And, 2, And, 29, Close.
    std::string code{char(kDates), char(c.Number)};
    // The first field is preceded by Open and the later ones by And. A row therefore needs at
    // least one field, or the code would have no Open.
    char separator = char(NvxCode::Open);
    for (const int64_t field : c.Fields) {
      code.push_back(separator);
      separator = char(NvxCode::And);
      // The constant is written with 64 bits. That lets the year 4294969320 reach the function
      // whole, where a 32-bit field would turn it into the valid year 2024.
      EmitInt64Constant(code, field);
    }
    code.push_back(char(NvxCode::Close));
    SCOPED_TRACE(c.ErrorText + " #" + std::to_string(c.Number));
    const TResult run = Run(code);
    EXPECT_EQ(run.Error, c.Error);
    if (c.Error != 0) {
      EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), c.ErrorText);
    }
    // The check pass does not look at the fields: today, time 0, today at 0.
    const TResult check = Run(code, kCheck);
    EXPECT_EQ(check.Error, 0);
    // The neutral value depends on the function and not on the fields, so rows that fail in the
    // run pass expect the same result here as rows that succeed.
    const TNvxVariant neutral = c.Number == kMakeDate   ? DateValue(today)
                                : c.Number == kMakeTime ? TimeValue(0)
                                                        : StampValue(kToday, 0);
    EXPECT_EQ(check.Value.Kind(), neutral.Kind());
    EXPECT_EQ(check.Value.V(), neutral.V());
  }
  // A year alone means 1 January of that year.
  EXPECT_EQ(Call(kDates, kMakeDate, {IntValue(2024)}).Value.DayNumber(), NvxDateToDayNumber(NvxPackDate(2024, 1, 1)));
  // 23:59:59.999 is 86,399,999 ms, the last millisecond before the day's end.
  EXPECT_EQ(Call(kDates, kMakeTime, {IntValue(23), IntValue(59), IntValue(59), IntValue(999)}).Value.Ticks(),
            NvxMsToTicks(kNvxMsPerDay - 1));
  // 10:30 is 36,000,000 + 1,800,000 = 37,800,000 ms after midnight; the seconds and milliseconds
  // left out add nothing.
  EXPECT_EQ(Call(kDates, kMakeDateTime, {IntValue(2024), IntValue(3), IntValue(15), IntValue(10), IntValue(30)})
                .Value.TimeStamp(),
            (TNvxTimeStampRec{kToday, 10 * 3'600'000 + 30 * 60'000}));
}

TEST_F(DateBuiltinTest, PartsOfAStamp) {
  // 13:14:15.016, which is 47,655,016 ms. The four time parts differ from each other, so a
  // mixed-up part shows.
  const TNvxVariant stamp = StampValue(kToday, ((13 * 60 + 14) * 60 + 15) * 1000 + 16);
  // 15 March 2024 is a Friday in ISO week 11, hence weekday 5 with Monday as 1.
  const struct {
    uint8_t Number;
    int64_t Expected;
  } parts[] = {{kDay, 15}, {kMonth, 3}, {kYear, 2024}, {kHour, 13}, {kMinute, 14},
               {kSecond, 15}, {kMillisecond, 16}, {kWeek, 11}, {kWeekDayNo, 5}};
  for (const auto& part : parts) {
    const TResult result = Call(kDates, part.Number, {stamp});
    EXPECT_EQ(result.Error, 0);
    EXPECT_EQ(result.Value.Kind(), kEasyTypeInteger);
    EXPECT_EQ(result.Value.Integer(), part.Expected) << int(part.Number);
  }
  EXPECT_EQ(Utf8(Call(kDates, kDayOfWeek, {stamp}).Value), "Freitag");
  EXPECT_EQ(Utf8(Call(kDates, kDateStr, {stamp}).Value), NvxDateToDisplayStr(kToday));
  // Nothing (the operand 63, which no constant writes) reads as the null stamp.
  const auto ofNothing = [&](uint8_t Number) {
    return Run(std::string{char(kDates), char(Number), char(NvxCode::Open), char(NvxCode::Null), char(NvxCode::Close)});
  };
  const TResult hour = ofNothing(kHour);
  EXPECT_EQ(hour.Error, 0);
  EXPECT_EQ(hour.Value.Kind(), kEasyTypeInteger);
  EXPECT_EQ(hour.Value.Integer(), 0);
  // Weekdays stay 1 to 7 whatever the date.
  for (const TResult& result : {ofNothing(kWeekDayNo), Call(kDates, kWeekDayNo, {StampValue(-1, 0)}),
                                Call(kDates, kWeekDayNo, {StampValue(0, 0)})}) {
    // A remainder taken from a zero or negative day number can fall outside 1 to 7. These dates
    // have no weekday worth pinning, so the range is what is checked.
    EXPECT_EQ(result.Error, 0);
    EXPECT_GE(result.Value.Integer(), 1);
    EXPECT_LE(result.Value.Integer(), 7);
  }
}

TEST_F(DateBuiltinTest, TextFormsMapThePrecisionAndRefuseTimesOutsideTheDay) {
  const int32_t ms = ((13 * 60 + 14) * 60 + 15) * 1000 + 16;
  const TNvxVariant stamp = StampValue(kToday, ms);
  // The expected texts come from the foundation's own display functions. The test thus pins which
  // precision is chosen, not how the text looks.
  const auto timeText = [&](TNvxTimePrecision P) { return NvxTimeMsToDisplayStr(ms, P); };
  // 1 and the negative number select minutes, 0 and 3 seconds, 4 and 9 milliseconds.
  const struct {
    int64_t Given;
    TNvxTimePrecision Used;
  } precisions[] = {{0, TNvxTimePrecision::Seconds},   {1, TNvxTimePrecision::Minutes},
                    {-5, TNvxTimePrecision::Minutes},  {3, TNvxTimePrecision::Seconds},
                    {9, TNvxTimePrecision::Milliseconds}, {4, TNvxTimePrecision::Milliseconds}};
  for (const auto& p : precisions) {
    EXPECT_EQ(Utf8(Call(kDates, kTimeStr, {stamp, IntValue(p.Given)}).Value), timeText(p.Used)) << p.Given;
    EXPECT_EQ(Utf8(Call(kDates, kDateTimeStr, {stamp, IntValue(p.Given)}).Value),
              NvxTimeStampToDisplayStr({kToday, ms}, p.Used));
  }
  // Leaving the precision out is not the same as passing 0: without it the text stops at minutes,
  // while 0 gives seconds.
  EXPECT_EQ(Utf8(Call(kDates, kTimeStr, {stamp}).Value), timeText(TNvxTimePrecision::Minutes));

  // Part is the expected error text and tells which half of the stamp was refused. The row with
  // the wrong date has time 0, so its error cannot come from the time.
  const struct {
    uint8_t Number;
    TNvxTimeStampRec Stamp;
    std::string Part;
  } wrong[] = {{kTimeStr, {kToday, kNvxMsPerDay + 1}, "Time"},
               {kTimeStr, {kToday, -1}, "Time"},
               {kDateTimeStr, {kToday, kNvxMsPerDay + 1}, "Time"},
               {kDateTimeStr, {5'119'904, 0}, "Date"}};
  for (const auto& w : wrong) {
    const TNvxVariant value = StampValue(w.Stamp.Date, w.Stamp.Time);
    const TResult run = Call(kDates, w.Number, {value});
    EXPECT_EQ(run.Error, NvxErr::InvalidParameterValue) << w.Part;
    EXPECT_EQ(Utf8(run.Value), "");
    EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), w.Part);
    // The check pass gives the same empty text for the same stamp, but without the error.
    const TResult check = Call(kDates, w.Number, {value}, kCheck);
    EXPECT_EQ(check.Error, 0);
    EXPECT_EQ(Utf8(check.Value), "");
  }
  // The whole day's end is a time of the day.
  EXPECT_EQ(Call(kDates, kTimeStr, {StampValue(kToday, kNvxMsPerDay)}).Error, 0);
}

TEST_F(DateBuiltinTest, DateTimeValParsesOrGivesNothing) {
  const TResult parsed = Call(kDates, kDateTimeVal, {TextValue(u"15.03.2024 10:30")});
  ASSERT_EQ(parsed.Error, 0);
  EXPECT_EQ(parsed.Value.TimeStamp(), (TNvxTimeStampRec{kToday, 10 * 3'600'000 + 30 * 60'000}));

  // The text is well formed but names a day that does not exist. The error text is the argument as
  // it was given, and the value is null, not a neighbouring date.
  const TResult wrong = Call(kDates, kDateTimeVal, {TextValue(u"31.02.2024")});
  EXPECT_EQ(wrong.Error, NvxErr::InvalidDate);
  EXPECT_TRUE(wrong.Value.IsNull());
  EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "31.02.2024");
  const TResult check = Call(kDates, kDateTimeVal, {TextValue(u"31.02.2024")}, kCheck);
  EXPECT_EQ(check.Error, 0);
  EXPECT_TRUE(check.Value.IsNull());
}

TEST_F(DateBuiltinTest, IntervalBoundPlacesStampsOnTheGrid) {
  // 15 March 2024 10:37:30 as the engine's double, on a grid of 15 minutes.
  const double day = NvxDateToDayNumber(kToday);
  // The day number plus the fraction of the day that has passed: 10:37:30 is 637.5 of 1440
  // minutes.
  const double stamp = day + (10 * 60 + 37.5) / 1440.0;
  const int32_t quarter = 15 * 60'000;
  // The cell around the stamp runs from 10:30 to 10:45. Bound 0 gives its start, 1 its middle and
  // 2 its end; the middle, 10:37:30, happens to be the stamp itself.
  const struct {
    int64_t Bound;
    int32_t Expected;
  } bounds[] = {{0, 10 * 3'600'000 + 30 * 60'000}, {1, 10 * 3'600'000 + 30 * 60'000 + quarter / 2},
                {2, 10 * 3'600'000 + 45 * 60'000}};
  for (const auto& b : bounds) {
    const TResult result = Call(kDates, kIntervalBound, {RealValue(stamp), IntValue(quarter), IntValue(b.Bound)});
    ASSERT_EQ(result.Error, 0);
    EXPECT_EQ(result.Value.TimeStamp(), (TNvxTimeStampRec{kToday, b.Expected})) << b.Bound;
  }
  // An offset of five minutes moves the grid.
  const TResult shifted = Call(kDates, kIntervalBound, {RealValue(stamp), IntValue(quarter), IntValue(0),
                                                        RealValue(day + 5.0 / 1440.0)});
  // With the offset the grid lines lie at 10:05, 10:20, 10:35 and 10:50, so the start of the cell
  // moves from 10:30 to 10:35.
  EXPECT_EQ(shifted.Value.TimeStamp(), (TNvxTimeStampRec{kToday, 10 * 3'600'000 + 35 * 60'000}));
  // No grid without a width: 49 in the run pass, never a division by zero.
  for (const int64_t interval : {0LL, -1LL}) {
    const TResult none = Call(kDates, kIntervalBound, {RealValue(stamp), IntValue(interval)});
    EXPECT_EQ(none.Error, NvxErr::InvalidParameterValue);
    EXPECT_EQ(NvxUtf16ToUtf8(evaluator->ErrorText), "Interval");
    // The check pass lets the same widths through without an error.
    EXPECT_EQ(Call(kDates, kIntervalBound, {RealValue(stamp), IntValue(interval)}, kCheck).Error, 0);
  }
}

TEST_F(DateBuiltinTest, CombineDateTimeJoinsADayAndATime) {
  const int32_t day = NvxDateToDayNumber(kToday);
  // The parts arrive as a day number and as ticks and leave as a packed date and milliseconds.
  // 1234 has to survive the conversion to ticks and back.
  const TResult joined = Call(kDates, kCombine, {DateValue(day), TimeValue(NvxMsToTicks(1234))});
  ASSERT_EQ(joined.Error, 0);
  EXPECT_EQ(joined.Value.TimeStamp(), (TNvxTimeStampRec{kToday, 1234}));
  // The evaluator's clock stands at 10:30 on the same day, so the 1,234 ms above can only stem
  // from the time argument.
  EXPECT_EQ(evaluator->CurrentDateTime(), (TNvxTimeStampRec{kToday, 10 * 3'600'000 + 30 * 60'000}));
}

TEST_F(DateBuiltinTest, ArgumentListsAreReadWholeBeforeAnythingIsComputed) {
  // A correct call to cut pieces from. Its first two bytes are group and number, so keeping just
  // those drops the argument list, and removing the last byte drops the closing parenthesis.
  const std::string day = CallCode(kDates, kDay, {StampValue(kToday, 0)});
  // A missing argument, a missing ")", a function number without a member.
  EXPECT_EQ(Run(day.substr(0, 2) + ")").Error, NvxErr::TooFewArguments);
  EXPECT_EQ(Run(day.substr(0, day.size() - 1)).Error, NvxErr::Expected);
  EXPECT_EQ(Run(CallCode(kDates, kMakeDate, {})).Error, NvxErr::TooFewArguments);
  // An unknown number is not an error: the result is an empty value.
  const TResult unknown = Run(std::string{char(kDates), char(99)});
  EXPECT_EQ(unknown.Error, 0);
  EXPECT_TRUE(unknown.Value.IsEmpty());
}

TEST_F(DateBuiltinTest, CompiledNamesReachTheirFunctions) {
  // These cases start from source text, so they cover the way from a name to its number, with
  // German names next to English ones. 3 January 2021 is a Sunday that still belongs to ISO week
  // 53 of 2020, hence 53 and 7.
  const struct {
    std::u16string Source;
    int64_t Expected;
  } cases[] = {{u"Tag(MakeDate(2024, 3, 15))", 15},
               {u"Month(MakeDateTime(2024, 3, 15, 10))", 3},
               {u"Jahr(MakeDate(1999))", 1999},
               {u"Week(MakeDate(2021, 1, 3))", 53},
               {u"WeekDayNo(MakeDate(2021, 1, 3))", 7},
               {u"Stunde(MakeDateTime(2024, 3, 15, 10, 5))", 10}};
  for (const auto& c : cases) {
    const TResult result = Eval(c.Source);
    EXPECT_EQ(result.Error, 0) << NvxUtf16ToUtf8(c.Source);
    EXPECT_EQ(result.Value.Integer(), c.Expected) << NvxUtf16ToUtf8(c.Source);
  }
}

} // namespace
