// Plain jobs over a real table, from their text to a text file.

#include <gtest/gtest.h>

#include "tests/runtime/JobTestSupport.h"

namespace {

using jobtest::JobTest;

TEST_F(JobTest, APlainJobPrintsEveryRecordByteForByte) {
  AddCustomers();
  const std::string job =
      ".PL 12, PW 40, AB 0, HT 0\r\n"
      ".font n1=Courier New,10\r\n"
      ".setfont n1\r\n"
      "Kunde: $(Name:8)|$(Preis:8:2)|\r\n"
      ".if Menge > 5\r\n"
      "  viel\r\n"
      ".elsif Menge > 1\r\n"
      "  wenig\r\n"
      ".else\r\n"
      "  keine\r\n"
      ".end\r\n"
      ".for i := 1 to 2\r\n"
      "Zeile $i\r\n"
      ".next\r\n"
      ".try\r\n"
      "!x = 10 / Menge\r\n"
      "Quote $x\r\n"
      ".except\r\n"
      "Fehler\r\n"
      ".finally\r\n"
      "fertig\r\n"
      ".end\r\n"
      ".AB 1\r\n"
      "eins\r\n"
      "zwei\r\n"
      ".AB 0, HT 1\r\n"
      "<b>fett</b> $$5\n"
      "?Menge = 0/ohne Menge\r"
      "..Kommentar\r\n"
      ".HT 0\r\n"
      "-----\r\n";
  const auto record = [](const std::string& Head, const std::string& Branch, const std::string& Quote,
                          const std::string& Conditional) {
    return Head + "\r\n" + Branch + "\r\nZeile 1\r\nZeile 2\r\n" + Quote +
           "\r\nfertig\r\neins zwei \r\nfett $5\r\n" + Conditional + "-----\r\n";
  };
  const std::string expected = record("Kunde: Meier   |   12,50|", "  viel", "Quote 1", "") +
                               record("Kunde: Schulz  |    3,25|", "  wenig", "Quote 5", "") +
                               record("Kunde: Nagel   |        |", "  keine", "Fehler", "ohne Menge\r\n");
  EXPECT_EQ(RunJob(job), expected);
}

} // namespace
