// Group formulas and statistic arguments computed on the records' numbers:
// every value must be the one the code itself gives. Each job prints, per
// record, G_alt (the previous record's group value, computed by the report)
// beside the formula run by the evaluator, and at its end Sum of the formula
// beside a total that the evaluator adds up; both pairs must agree, also
// where the numbers leave the decision to the evaluator (a field without a
// value, a real operand, an overflow, a text).

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runtime/JobTestSupport.h"

namespace {

class RecordFormula : public jobtest::JobTest {};

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Left(const std::string& Line) { return Line.substr(0, Line.find('|')); }
std::string Right(const std::string& Line) { return Line.substr(Line.find('|') + 1); }

TEST_F(RecordFormula, GroupValuesAndSumsAreThoseOfTheCodeItself) {
  AddCustomers(); // Menge 7, 2, 0; Preis 12.5, 3.25, none
  // The longest formula computed on the numbers (31 terms), and one term pair more.
  std::string longest = "Menge";
  for (int i = 0; i < 15; ++i) longest += " + 1";
  const std::string tooLong = longest + " + 1";
  const struct {
    const char* Formula;
    const char* OldGroup;   // G_alt's declaration, of the formula's kind
    const char* Format;     // how both print
    bool Summed;
    const char* FirstValue; // what the evaluator prints for the first record
    int16_t Run = 0;
  } cases[] = {
      {"Menge * 3 - 1", "0", "", true, "20"},
      {"10 - Menge * Menge", "0", "", true, "-39"},
      {"((Menge))", "0", "", true, "7"},
      {"-Menge * -2 + Menge * -1", "0", "", true, "7"},
      {longest.c_str(), "0", "", true, "22"},
      {tooLong.c_str(), "0", "", true, "23"},
      {"Preis", "0.0", ":6:2", true, " 12,50"},           // a real; none in the last record
      {"Menge * 2 + Preis", "0.0", ":6:2", true, " 26,50"}, // a real operand
      {"Menge + 9223372036854775800", "0", "", false, "9223372036854775807"}, // overflows for Menge 8 and more
      {"Menge * 1317624576693539402", "0", "", false, nullptr, -43},           // overflows for Menge 7
      {"Name", "\"\"", "", false, "Meier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Formula);
    const std::string f = c.Formula;
    const std::vector<std::string> grouped = Lines(RunJob(".report\n!G_alt = " + std::string(c.OldGroup) +
                                                          "\n.GP 1\n.group " + f + "\n.data\n$(G_alt" + c.Format + ")|$(" + f + c.Format + ")\n",
                                                          c.Run));
    if (c.FirstValue == nullptr) continue; // the evaluator's error ends the run, as it would without numbers
    ASSERT_EQ(grouped.size(), 3u);
    EXPECT_EQ(Right(grouped[0]), c.FirstValue);
    // G_alt holds the group value of the record before.
    for (size_t i = 1; i < grouped.size(); ++i) EXPECT_EQ(Left(grouped[i]), Right(grouped[i - 1])) << "record " << i + 1;
    if (!c.Summed) continue;
    const std::vector<std::string> summed =
        Lines(RunJob(".report\n!S = 0\n.data\n!S = S + (" + f + ")\n.epilog\n$(Sum(" + f + "))|$(S)\n"));
    ASSERT_EQ(summed.size(), 1u);
    EXPECT_EQ(Left(summed[0]), Right(summed[0]));
  }
}

// A body that only counts its record shares the record between the group
// value and the statistics, which read the fields at the places kept for the
// walk; a body with code leaves both to the evaluator. Both print the same.
TEST_F(RecordFormula, ARecordThatIsOnlyCountedGivesWhatTheEvaluatorGives) {
  AddCustomers(); // Menge 7, 2, 0; Preis 12.5, 3.25, none
  ASSERT_TRUE(Append(jobtest::kKunden, {{2, nvxtest::TextValue(u"Lang")}}).Ok()); // neither Menge nor Preis
  const struct {
    const char* Formula;
    const char* OldGroup;
  } cases[] = {
      {"Menge", "0"},                       // a LongInt, one of them null
      {"Preis", "0.0"},                     // a Float
      {"Nr", "0"},                          // a RecordId
      {"Farbe", "0"},                       // an Enum without a value
      {"Ort", "0"},                         // a Link: read by the evaluator's rules
      {"Menge * 3 - Nr", "0"},              // integers joined
      {"Nr * 2 + Preis", "0.0"},            // a real operand
      {"Menge + 9223372036854775800", "0"}, // an overflow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Formula);
    const std::string f = c.Formula;
    const std::string head = ".report\n!G_alt = " + std::string(c.OldGroup) + "\n.GP 1\n.group " + f +
                             "\n.groupfooter\n$(G_alt)|$(Max(" + f + "))|$(Min(" + f + "))|$(Count(" + f +
                             "))|$(Sum(" + f + "))\n";
    const std::string counted = head + ".data\n.epilog\n$(Last(" + f + "))|$(First(" + f + "))\n";
    const std::string evaluated = head + ".data\n!X = 1\n.epilog\n$(Last(" + f + "))|$(First(" + f + "))\n";
    TNvxJobRunner runner(S(), jobtest::kKunden);
    std::string outputs[2];
    int16_t results[2] = {};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(runner.Compile(i == 0 ? counted : evaluated, dir.File("job.txt")), 0);
      results[i] = runner.Run(dir.File("out.txt"), 1);
      outputs[i] = nvxtest::ReadText(dir.File("out.txt"));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_FALSE(outputs[0].empty());
  }
}

TEST_F(RecordFormula, AGroupFormulaDefinedAnewDuringTheRunGroupsByItsNewDefinition) {
  AddCustomers(); // Menge 7, 2, 0
  // The prolog defines G_Neu for the run; every record then defines it anew.
  const std::string job = ".report\n!G_alt = 0\n.GP 1\n.prolog\n.def G_Neu = Menge * 2\n.group Menge\n.data\n"
                          "$(G_alt)|$(G_Neu)\n.def G_Neu = Menge * 3\n";
  EXPECT_EQ(RunJob(job), "0|14\r\n14|6\r\n6|0\r\n");
}

} // namespace
