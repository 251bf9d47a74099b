// Literal pieces of a line print as the evaluator reads them, whether they
// stand alone or start an expression that goes on behind them.

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"

namespace {

class PrintLineLiteral : public jobtest::JobTest {};

TEST_F(PrintLineLiteral, ALiteralPrintsAsItsExpressionWouldWhereverItStands) {
  AddCustomers(); // Menge 7, 2, 0
  const struct {
    const char* Line;
    const char* Expected; // for the first record
  } cases[] = {
      {"Kunde $(1 + Menge:3)|", "Kunde   8|"},
      {"  Kunde mit langem Namen$(Menge:4)", "  Kunde mit langem Namen   7"},
      {"$(\"ab\" + \"cd\")|", "abcd|"},
      {"$(\"Menge \":8)$(Menge)", "Menge   7"},
      {"Gr\xF6\xDF" "e^und Breite", "Gr\xF6\xDF" "e und Breite"}, // code page 1252
      {"\"datei.bmp\"|", "\"datei.bmp\"|"},
  };
  for (const auto& c : cases) {
    const std::string out = RunJob(std::string(c.Line) + "\n");
    EXPECT_EQ(out.substr(0, out.find("\r\n")), c.Expected) << c.Line;
  }
  // The same pieces print the same on every record.
  EXPECT_EQ(RunJob("Gr\xF6\xDF" "e^und \"Breite\" $(Menge)\n"), "Gr\xF6\xDF" "e und \"Breite\" 7\r\n"
                                                                "Gr\xF6\xDF" "e und \"Breite\" 2\r\n"
                                                                "Gr\xF6\xDF" "e und \"Breite\" 0\r\n");
}

} // namespace
