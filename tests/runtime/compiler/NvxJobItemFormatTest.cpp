// Print items whose expression ends in a number before the item's format:
// the number is an operand and the format stays the item's, with or without
// a leading sign, for fields, variables, brackets and functions, with a
// width alone or a width and decimals. Each item prints what the same
// expression assigned to a variable prints in the same format.

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

class JobItemFormat : public jobtest::JobTest {};

TEST_F(JobItemFormat, AnItemEndingInANumberKeepsItsFormat) {
  AddCustomers(); // Preis 12.5, 3.25, none; Menge 7, 2, 0
  const struct {
    const char* Expression;
    const char* Format;
    const char* Values[3]; // per record
  } cases[] = {
      {"-Preis * 2", ":6:2", {"-25,00", " -6,50", "  0,00"}},
      {"Preis * 2", ":6:2", {" 25,00", "  6,50", "  0,00"}},
      {"-Preis / 10000", ":5:2", {"-0,00", "-0,00", " 0,00"}},
      {"-Preis / 5", ":6:2", {" -2,50", " -0,65", "  0,00"}},
      {"Preis / 10000", ":5:2", {" 0,00", " 0,00", " 0,00"}},
      {"Preis / 5", ":6:2", {"  2,50", "  0,65", "  0,00"}},
      {"Menge / 2 * 3", ":6:1", {"  10,5", "   3,0", "   0,0"}},
      {"-Menge * 2", ":4", {" -14", "  -4", "   0"}},
      {"-v * 2", ":4", {" -14", "  -4", "   0"}},
      {"-(Preis) * 2", ":6:2", {"-25,00", " -6,50", "  0,00"}},
      {"-Abs(Preis) * 2", ":6:2", {"-25,00", " -6,50", "  0,00"}},
      {"-Preis - 1", ":6:1", {" -13,5", "  -4,2", "  -1,0"}},
      {"-2", ":6:2", {" -2,00", " -2,00", " -2,00"}},
      {"Preis * 1000", ":10:2F", {" 12.500,00", "  3.250,00", "      0,00"}},
      {"Menge * 3", ":5_", {"___21", "____6", "____0"}},
      {"Preis * 2", ":w:d", {" 25,00", "  6,50", "  0,00"}},
  };
  for (const auto& c : cases) {
    const std::string format = c.Format;
    std::string expected;
    for (const std::string value : c.Values) expected += value + "|" + value + "\r\n";
    EXPECT_EQ(RunJob("!v = Menge\n!w = 6\n!d = 2\n!S = " + std::string(c.Expression) + "\n$(" + c.Expression + format + ")|$(S" +
                     format + ")\n"),
              expected)
        << c.Expression << format;
  }
}

TEST_F(JobItemFormat, TimesAndTextsKeepTheirColons) {
  const struct {
    const char* Job;
    const char* Output;
  } cases[] = {
      {"$((0:30))|$(Beginn:12)\n", "00:30:00.000|00:30:00.000\r\n"},
      {"$('2:6:2')\n", "2:6:2\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunJob(std::string("!Beginn = (0:30)\n") + c.Job), c.Output) << c.Job;
}

// "/" behind a field divides by a number and breaks the line before any other item.
TEST_F(JobItemFormat, ASlashBehindAFieldDividesOnlyByANumber) {
  AddCustomers();
  EXPECT_EQ(RunJob("$(Name / Menge:3)|$(Menge / 2:4:1)\n"),
            "Meier\r\n  7| 3,5\r\nSchulz\r\n  2| 1,0\r\nNagel\r\n  0| 0,0\r\n");
}

// Two items joined by "," in one bracket, each ending in a number.
TEST_F(JobItemFormat, JoinedItemsKeepTheirFormats) {
  AddCustomers();
  EXPECT_EQ(RunJob("!a = Menge * 2\n!b = Menge * 10\n$(Menge * 2:4, Menge * 10:4)|$(a:4, b:4)\n"),
            "  14, 70|  14, 70\r\n   4, 20|   4, 20\r\n   0 , 0|   0 , 0\r\n");
}

// An error behind a number and its format is reported where it stands in the line.
TEST_F(JobItemFormat, AnErrorBehindTheFormatKeepsItsColumn) {
  for (const std::string line : {"x $(2:4 + Fehlt)", "$(Menge * 3:4:1, Fehlt:2)"}) {
    TNvxJobRunner runner(S(), jobtest::kKunden);
    ASSERT_NE(runner.Compile(line, dir.File("job.txt")), 0) << line;
    EXPECT_EQ(runner.Compiler().Error().Number, 50) << line;
    EXPECT_EQ(runner.Compiler().Error().Column, static_cast<int32_t>(line.find("Fehlt")) + 1) << line;
  }
}

} // namespace
