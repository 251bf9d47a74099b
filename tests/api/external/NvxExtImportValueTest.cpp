// What an import makes of a text for its column: stored as it stands (in the
// engine's own form for dates, times and booleans) or refused with the
// error that says why, never changed on the way.

#include <gtest/gtest.h>

#include "api/external/NvxExtImportValue.h"
#include "foundation/NvxErrors.h"
#include "storage/NvxColumnTypes.h"

namespace nvx::external {

TEST(ImportValues, EachTextIsStoredAsItIsOrRefused) {
  struct Case {
    int16_t Type;
    int32_t Size;
    std::string Text;
    int16_t Error;      // 0: taken
    std::string Stored; // as taken, or the error's argument
  };
  const std::string forty(40, 'x');
  const Case cases[] = {
      // Texts are never cut.
      {ctString, 40, forty, 0, forty},
      {ctString, 40, forty + "y", NvxErr::ValueOutsideAdmittedRange, forty + "y"},
      {ctChar, 1, "ab", NvxErr::ValueOutsideAdmittedRange, "ab"},
      {ctWideString, 3, "abc", 0, "abc"},
      // Booleans: the known words, any case; others refused.
      {ctBoolean, 0, "Ja", 0, "True"},
      {ctBoolean, 0, "nein", 0, "False"},
      {ctBoolean, 0, "TRUE", 0, "True"},
      {ctBoolean, 0, "0", 0, "False"},
      {ctBoolean, 0, "vielleicht", NvxErr::TypeMismatch, "vielleicht -> Boolean"},
      {ctBoolean, 0, "", 0, ""},
      // Integers: whole numbers only.
      {ctLongInt, 0, "42", 0, "42"},
      {ctLongInt, 0, " -7 ", 0, "-7"},
      {ctLongInt, 0, "+7", 0, "7"},
      {ctLongInt, 0, "1,5", NvxErr::TypeMismatch, "1,5 -> Integer"},
      {ctSmallInt, 0, "2.0", NvxErr::TypeMismatch, "2.0 -> Integer"},
      {ctLongInt, 0, "zwölf", NvxErr::InvalidNumber, "zwölf"},
      // Dates: day first, as the rest of the import; ISO and yyyymmdd.
      {ctDate, 0, "01/02/2000", 0, "01.02.2000"},
      {ctDate, 0, "1.2.2000", 0, "01.02.2000"},
      {ctDate, 0, "2000-02-01", 0, "01.02.2000"},
      {ctDate, 0, "20000201", 0, "01.02.2000"},
      {ctDate, 0, "01.02.99", 0, "01.02.1999"},
      {ctDate, 0, "31.02.2000", NvxErr::InvalidDate, "31.02.2000"},
      {ctDate, 0, "29.02.2001", NvxErr::InvalidDate, "29.02.2001"},
      {ctDate, 0, "29.02.2000", 0, "29.02.2000"},
      {ctDate, 0, "morgen", NvxErr::InvalidDate, "morgen"},
      {ctDate, 0, "01.02.2000 13:00", NvxErr::InvalidDate, "01.02.2000 13:00"},
      // Times: fractions of a second are fractions; the packet's form.
      {ctTime, 0, "00:00:00.5", 0, "00:00:00.500"},
      {ctTime, 0, "12:34:56,25", 0, "12:34:56.250"},
      {ctTime, 0, "9:05", 0, "09:05:00.000"},
      {ctTime, 0, "13:30:15250", 0, "13:30:15.250"},
      {ctTime, 0, "23:59:59.9999", 0, "23:59:59.999"},
      {ctTime, 0, "24:00", NvxErr::InvalidTime, "24:00"},
      {ctTime, 0, "12:60", NvxErr::InvalidTime, "12:60"},
      {ctTime, 0, "Mittag", NvxErr::InvalidTime, "Mittag"},
      // Time stamps: a date, then a blank, "T" or "_" and a time.
      {ctTimeStamp, 0, "24.12.2007 13:30", 0, "24.12.2007 13:30:00.000"},
      {ctTimeStamp, 0, "20071224T13:30:15250", 0, "24.12.2007 13:30:15.250"},
      {ctTimeStamp, 0, "2007-12-24T13:30:15.5", 0, "24.12.2007 13:30:15.500"},
      {ctTimeStamp, 0, "24.12.2007_13:30:15.250", 0, "24.12.2007 13:30:15.250"},
      {ctTimeStamp, 0, "24.12.2007", 0, "24.12.2007 00:00:00.000"},
      {ctTimeStamp, 0, "24.12.2007 25:00", NvxErr::InvalidTimeStamp, "24.12.2007 25:00"},
      // Other columns meet their own rules in the engine.
      {ctFloat, 0, "1,5", 0, "1,5"},
      {ctMemo, 0, "lang", 0, "lang"},
  };
  for (const Case& c : cases) {
    std::string text = c.Text, argument;
    const int16_t error = NvxImportValue({c.Type, c.Size}, text, argument);
    EXPECT_EQ(error, c.Error) << c.Type << " " << c.Text;
    EXPECT_EQ(error == 0 ? text : argument, c.Stored) << c.Type << " " << c.Text;
    // The UTF-16 form follows the same rules.
    std::u16string wide(c.Text.begin(), c.Text.end());
    if (c.Text.find_first_of("\xC3") != std::string::npos) continue; // UTF-8 bytes: not a plain widening
    argument.clear();
    EXPECT_EQ(NvxImportValue({c.Type, c.Size}, wide, argument), c.Error) << "wide " << c.Text;
  }
}

TEST(ImportValues, AHugeTextIsRefusedWithAShortArgument) {
  std::string huge(3'000'000, 'z'), argument;
  EXPECT_EQ(NvxImportValue({ctString, 40}, huge, argument), NvxErr::ValueOutsideAdmittedRange);
  EXPECT_EQ(argument, std::string(60, 'z') + "...");
  EXPECT_EQ(huge.size(), 3'000'000u) << "the text itself is left alone";
}

} // namespace nvx::external
