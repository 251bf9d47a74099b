// Integer values in print lines print every digit, beyond 2^53 too, in
// every number format: decimals, a right-aligned width, thousands dots and
// sums; values a double holds exactly print as they always did.

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

// Runs short jobs over the three customer records and compares their whole text output, one CRLF
// line per record or a single epilog line. Menge takes part in the arithmetic, so each constant
// yields neighbouring results close to a limit, and a value that passed through a double would
// show wrong last digits.
class PrintLineInteger : public jobtest::JobTest {};

TEST_F(PrintLineInteger, IntegersPrintExactlyInEveryNumberFormat) {
  AddCustomers(); // Menge 7, 2, 0 (a LongInt column)
  // The first record's Menge of 7 reaches the limits: 9223372036854775800 + 7 is the largest
  // 64-bit integer, and 0 - 9223372036854775801 - 7 the smallest, reached by subtraction because
  // its magnitude does not fit a positive one. 2^53 + 1 is the first integer a double cannot hold.
  const struct {
    const char* Name;
    const char* Line;
    const char* Output;
  } cases[] = {
      {"the largest integer", "$(Menge + 9223372036854775800)",
       "9223372036854775807\r\n9223372036854775802\r\n9223372036854775800\r\n"},
      {"the smallest integer", "$(0 - 9223372036854775801 - Menge)",
       "-9223372036854775808\r\n-9223372036854775803\r\n-9223372036854775801\r\n"},
      {"2^53 + 1", "$(Menge + 9007199254740986)", "9007199254740993\r\n9007199254740988\r\n9007199254740986\r\n"},
      {"-2^53 - 1", "$(0 - 9007199254740986 - Menge)",
       "-9007199254740993\r\n-9007199254740988\r\n-9007199254740986\r\n"},
      {"2^53 - 1", "$(Menge + 9007199254740984)", "9007199254740991\r\n9007199254740986\r\n9007199254740984\r\n"},
      {"-2^53 + 1", "$(0 - 9007199254740984 - Menge)",
       "-9007199254740991\r\n-9007199254740986\r\n-9007199254740984\r\n"},
      {"decimals in a right-aligned width", "|$(9223372036854775800 + Menge:25:2)|",
       "|   9223372036854775807,00|\r\n|   9223372036854775802,00|\r\n|   9223372036854775800,00|\r\n"},
      {"thousands dots", "|$(0 - 9223372036854775801 - Menge:30:1F)|",
       "|  -9.223.372.036.854.775.808,0|\r\n|  -9.223.372.036.854.775.803,0|\r\n"
       "|  -9.223.372.036.854.775.801,0|\r\n"},
      {"a column's own format", "|$Menge|$(Menge:4:2)|$(Menge:6:1F)|",
       "|7|7,00|   7,0|\r\n|2|2,00|   2,0|\r\n|0|0,00|   0,0|\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunJob(std::string(c.Line) + "\n"), c.Output) << c.Name;
}

TEST_F(PrintLineInteger, ASumOfIntegersNearTheLimitPrintsExactly) {
  AddCustomers(); // Menge 7, 2, 0: the sum is 3 * 3074457345618258597 + 9
  // 3 * 3074457345618258597 is 9223372036854775791; with 7 + 2 + 0 the sum ends in 800, seven
  // below the limit, and its 19 digits get two blanks in width 21.
  EXPECT_EQ(RunJob(".report\n.data\n.epilog\n|$(Sum(Menge + 3074457345618258597):21)|$(Max(Menge + 9223372036854775800))\n"),
            "|  9223372036854775800|9223372036854775807\r\n");
}

} // namespace
