// Print-line items take every expression an assignment takes: a leading
// sign, a leading bracket, nested brackets, a sign after an operator; an
// item with a leading sign stays apart from the piece before it.

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

class PrintLineExpression : public jobtest::JobTest {};

TEST_F(PrintLineExpression, AnItemPrintsWhatTheSameExpressionAssignedHolds) {
  AddCustomers(); // Menge 7, 2, 0
  const struct {
    const char* Expression;
    const char* Values[3]; // per record
  } cases[] = {
      {"-Menge", {"-7", "-2", "0"}},
      {"-(Menge - 10) * Menge", {"21", "16", "0"}},
      {"(-Menge + 10) * Menge", {"21", "16", "0"}},
      {"(Menge)", {"7", "2", "0"}},
      {"((Menge + 1) * (Menge - 1))", {"48", "3", "-1"}},
      {"(Menge + 1) * ((Menge - 1))", {"48", "3", "-1"}},
      {"Menge * -(Menge - 10)", {"21", "16", "0"}},
      {"Menge - -Menge", {"14", "4", "0"}},
      {"-(-Menge)", {"7", "2", "0"}},
      {"(Menge * 2) - 1", {"13", "3", "-1"}},
  };
  for (const auto& c : cases) {
    const std::string expression = c.Expression;
    std::string expected;
    for (const std::string value : c.Values) expected += value + "=" + value + "\r\n";
    EXPECT_EQ(RunJob("!S = " + expression + "\n$(" + expression + ")=$S\n"), expected) << expression;
  }
}

// A field without a value reads as its type's zero in an expression, so its
// negation is that zero: it prints "0" as an item and through a variable,
// never "-0", as "0 - Preis" does.
TEST_F(PrintLineExpression, ANegatedFieldWithoutAValuePrintsAsZero) {
  AddCustomers(); // Preis 12.5, 3.25, none
  const struct {
    const char* Expression;
    const char* Format;
    const char* Values[3]; // per record
  } cases[] = {
      {"-Preis", "", {"-12", "-3", "0"}},
      {"-Preis", ":8:2", {"  -12,50", "   -3,25", "    0,00"}},
      {"-(Preis)", ":5:1", {"-12,5", " -3,2", "  0,0"}},
      {"2 * -Preis", ":6:2", {"-25,00", " -6,50", "  0,00"}},
      {"0 - Preis", ":6:2", {"-12,50", " -3,25", "  0,00"}},
  };
  for (const auto& c : cases) {
    const std::string item = std::string(c.Expression) + c.Format;
    std::string expected;
    for (const std::string value : c.Values) expected += value + "|" + value + "\r\n";
    EXPECT_EQ(RunJob("!S = " + std::string(c.Expression) + "\n$(" + item + ")|$(S" + c.Format + ")\n"), expected)
        << item;
  }
}

TEST_F(PrintLineExpression, AnItemWithALeadingSignStaysApartFromThePieceBeforeIt) {
  AddCustomers(); // Meier 7, Schulz 2, Nagel 0
  const struct {
    const char* Line;
    const char* Output;
  } cases[] = {
      {"$Name $(-(Menge - 10) * Menge)", "Meier 21\r\nSchulz 16\r\nNagel 0\r\n"},
      {"$Name $((-Menge + 10) * Menge)", "Meier 21\r\nSchulz 16\r\nNagel 0\r\n"},
      {"$(Menge)$(-Menge)", "7-7\r\n2-2\r\n00\r\n"},
      {"$Menge|$(-Menge:4)|$(-Menge)", "7|  -7|-7\r\n2|  -2|-2\r\n0|   0|0\r\n"},
      {"x$(-1)$(-Menge * 2)", "x-1-14\r\nx-1-4\r\nx-10\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(RunJob(std::string(c.Line) + "\n"), c.Output) << c.Line;
}

// An item that is one variable prints its value as the evaluator reads it;
// whatever follows the variable and may go on with the expression (an
// operator, a comparison) still goes to the evaluator.
TEST_F(PrintLineExpression, AVariableItemPrintsItsValueAndWhatFollowsItStaysAnExpression) {
  AddCustomers(); // Menge 7, 2, 0
  const std::string declarations = "!I = 1234567\n!R = 2.5\n!T = \"abc\"\n";
  const struct {
    const char* Line;
    const char* Output; // per record, behind the record's Menge
  } cases[] = {
      {"$Menge|$(I)|$(I:9)|$(I:10:2)|$(I + 1)", "|1234567|  1234567|1234567,00|1234568"},
      {"$Menge|$(R:6:2)|$(R)|$(R * 2)", "|  2,50|2|5"}, // a real without decimals prints none
      {"$Menge|$(T:5)|x$(T)y|$(T + \"d\")", "|abc  |xabcy|abcd"},
  };
  for (const auto& c : cases) {
    std::string expected;
    for (const char* menge : {"7", "2", "0"}) expected += menge + std::string(c.Output) + "\r\n";
    EXPECT_EQ(RunJob(declarations + c.Line + "\n"), expected) << c.Line;
  }
}

// A statistic read as an item holds the records counted so far, the
// current one with them.
TEST_F(PrintLineExpression, AStatisticItemHoldsTheRecordsCountedSoFar) {
  AddCustomers(); // Menge 7, 2, 0
  EXPECT_EQ(RunJob("$(Sum(Menge):4)|$(Sum(Menge) + 0)|$(Count(Menge))\n"),
            "   7|7|1\r\n   9|9|2\r\n   9|9|3\r\n");
}

} // namespace
