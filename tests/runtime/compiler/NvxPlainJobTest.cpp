// Plain jobs over a real table, from their text to a text file.

#include <gtest/gtest.h>

#include "tests/runtime/JobTestSupport.h"

namespace {

using jobtest::JobTest;

// The body runs once for each of the three customers and RunJob gives back the whole text, so a
// single comparison pins every blank and line end.
TEST_F(JobTest, APlainJobPrintsEveryRecordByteForByte) {
  AddCustomers();
  // The job's lines end in CR LF, a lone LF or a lone CR, while the output has CR LF throughout.
  // Under .AB 1 a blank replaces each line end, giving "eins zwei " until .AB 0 closes the line.
  // Under .HT 1 the b tags vanish, and $$ prints a single $.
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
  // Conditional brings its own line end, because a ?-line whose condition is false prints nothing,
  // not even an empty line.
  const auto record = [](const std::string& Head, const std::string& Branch, const std::string& Quote,
                          const std::string& Conditional) {
    return Head + "\r\n" + Branch + "\r\nZeile 1\r\nZeile 2\r\n" + Quote +
           "\r\nfertig\r\neins zwei \r\nfett $5\r\n" + Conditional + "-----\r\n";
  };
  // Menge is 7, 2 and 0, so each record takes a different branch. 10 / 7 prints rounded as 1, 10 /
  // 2 gives 5, and 10 / 0 raises the error that .except turns into Fehler. Nagel's price fills its
  // eight places with blanks.
  const std::string expected = record("Kunde: Meier   |   12,50|", "  viel", "Quote 1", "") +
                               record("Kunde: Schulz  |    3,25|", "  wenig", "Quote 5", "") +
                               record("Kunde: Nagel   |        |", "  keine", "Fehler", "ohne Menge\r\n");
  EXPECT_EQ(RunJob(job), expected);
}

TEST_F(JobTest, FontTagsAndFontItemsSwitchToTheAliasesFont) {
  // Every tag but <b> and <i> names a font alias ($(@alias)); the switch
  // prints nothing in a text file, the text around it prints.
  const struct {
    std::string Lines;
    std::string Output;
  } cases[] = {
      {".HT 1\n<h1>Titel</h1> Text\n", "Titel Text\r\n"},
      {".HT 1\n<h1><b>fett</b></h1>\n", "fett\r\n"},
      {"$(@h1)gross$(@n1) klein\n", "gross klein\r\n"},
      {"$( @h1 )x\n", "x\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lines);
    // Both aliases are defined ahead of each case, so a case may switch to either one.
    EXPECT_EQ(RunJob(".font h1=Times New Roman,16\n.font n1=Courier New,10\n" + c.Lines), c.Output);
  }
}

// Jobs that read no table field run once.
TEST_F(JobTest, ControlBlocksRunAsWritten) {
  // Lowering grenze from 5 to 2 in the first round ends that loop after k = 2. The .repeat loop
  // tests its condition after the body, so n prints as 2 and then 4. A GUID's text has 36
  // characters, 38 with its braces.
  const struct {
    const char* Name;
    std::string Job;
    std::string Output;
  } cases[] = {
      {"no branch true, no else", "!n = 3\n.if n > 5\nA\n.elsif n > 4\nB\n.end\nfertig\n", "fertig\r\n"},
      {"the first true branch only", "!n = 3\n.if n > 1\nA\n.elsif n > 2\nB\n.else\nC\n.end\n", "A\r\n"},
      {"a for loop from 3 to 1 runs no round", ".for k := 3 to 1\nrunde\n.next\nende\n", "ende\r\n"},
      {"the end of a for loop is read anew", "!grenze = 5\n.for k := 1 to grenze\n!grenze = 2\n$k\n.next\n",
       "1\r\n2\r\n"},
      {"while", "!n = 0\n.while n < 3\n!n = n + 1\n$n\n.end\n", "1\r\n2\r\n3\r\n"},
      {"repeat until", "!n = 0\n.repeat\n!n = n + 2\n$n\n.until n >= 4\n", "2\r\n4\r\n"},
      {"try without an error skips except, runs finally", ".try\nA\n.except\nB\n.finally\nC\n.end\nD\n",
       "A\r\nC\r\nD\r\n"},
      {"try with an error runs except and finally", ".try\n!n = 1 div 0\nA\n.except\nB\n.finally\nC\n.end\nD\n",
       "B\r\nC\r\nD\r\n"},
      {"exit ends the job", "A\n.exit\nB\n", "A\r\n"},
      {"a conditional line", "!n = 2\n?n > 1/gross\n?n > 5/riesig\n", "gross\r\n"},
      {"do runs statements", "!n = 1\n.do n := n * 10\n$n\n", "10\r\n"},
      {"built-ins act (a new GUID, not the empty one)",
       "!g = NewGuid\n?g = '{00000000-0000-0000-0000-000000000000}'/leer\n?Length(g) = 38/neu\n", "neu\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RunJob(c.Job), c.Output) << c.Name;
  }
}

} // namespace
