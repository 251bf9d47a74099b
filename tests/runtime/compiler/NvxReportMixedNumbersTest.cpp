// A grouped report whose group value and statistics read integers of two
// widths, a real, a text and fields without a value, and one overflow. A
// body that only counts its record computes them at the places kept for the
// walk; a body with code leaves them to the evaluator. A field read at the
// wrong place or in the wrong form shows as a difference between the two, or
// from the values written out below.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "tests/runtime/JobTestSupport.h"

namespace {

class ReportMixedNumbers : public jobtest::JobTest {
protected:
  ReportMixedNumbers() {
    using integration::Column;
    Create(NewTable("Mix", {Column("Bezirk", ctLongInt), Column("Grosszahl", ctHugeInt),
                            Column("Betrag", ctFloat, 2, {}, kNvxColNullable), Column("Name", ctString, 10),
                            Column("Menge", ctLongInt, 0, {}, kNvxColNullable)}));
    slot_ = OpenTable("Mix");
    // Two groups of two records; Menge has no value in the second, Betrag none in the third.
    const struct {
      int K;
      int64_t H;
      double R; // < 0: none
      const char16_t* T;
      int E; // < 0: none
    } rows[] = {{1, 5000000000, 0.5, u"x", 3}, {1, 5000000000, 1.25, u"x", -1}, {2, 7000000000, -1, u"", 4},
                 {2, 7000000000, 2.0, u"y", 4}};
    for (const auto& row : rows) {
      std::map<int16_t, TNvxVariant> values{{1, nvxtest::IntValue(row.K)}, {2, nvxtest::IntValue(row.H)},
                                            {4, nvxtest::TextValue(row.T)}};
      if (row.R >= 0) values[3] = nvxtest::RealValue(row.R);
      if (row.E >= 0) values[5] = nvxtest::IntValue(row.E);
      EXPECT_TRUE(Append(slot_, values).Ok()) << Error();
    }
  }

  // The job's output and its run's result, with Body as the data section's code.
  std::pair<std::string, int16_t> Run(const std::string& Head, const std::string& Body) {
    TNvxJobRunner runner(S(), slot_);
    EXPECT_EQ(runner.Compile(Head + ".data\n" + Body, dir.File("job.txt")), 0)
        << runner.Compiler().Error().Argument << " line " << runner.Compiler().Error().Line;
    const int16_t result = runner.Run(dir.File("out.txt"), 1);
    return {nvxtest::ReadText(dir.File("out.txt")), result};
  }

  TNvxRltnIdx slot_ = 0;
};

TEST_F(ReportMixedNumbers, CountedRecordsGiveWhatTheEvaluatorGives) {
  const std::string sums =
      "|$(Sum(Grosszahl))|$(Sum(Betrag):5:2)|$(Sum(Menge))|$(Sum(Bezirk * 3 - Menge))|$(Max(Betrag):5:2)|$(Count(Menge))";
  const struct {
    const char* Group;
    const char* OldGroup; // G_alt's declaration, of the group's kind, and how it prints
    const char* Format;
    const char* More;    // more of the footer line
    const char* Printed; // nullptr: the run ends with Run's error
    int16_t Run = 0;
  } cases[] = {
      {"Bezirk * 1000 + Grosszahl", "0", "", "", "5000001000|10000000000| 1,75|3|3| 1,25|2\r\n7000002000|14000000000| 2,00|8|4| 2,00|2\r\n"},
      {"Grosszahl - Bezirk", "0", "", "", "4999999999|10000000000| 1,75|3|3| 1,25|2\r\n6999999998|14000000000| 2,00|8|4| 2,00|2\r\n"},
      // Menge without a value counts as 0 in the second record.
      {"Menge * 2 - Bezirk", "0", "", "",
       "5|5000000000| 0,50|3|0| 0,50|1\r\n-1|5000000000| 1,25|0|3| 1,25|1\r\n6|14000000000| 2,00|8|4| 2,00|2\r\n"},
      {"Betrag", "0.0", ":4:2", "",
       "0,50|5000000000| 0,50|3|0| 0,50|1\r\n1,25|5000000000| 1,25|0|3| 1,25|1\r\n0,00|7000000000| 0,00|4|2| 0,00|1\r\n"
       "2,00|7000000000| 2,00|4|2| 2,00|1\r\n"},
      {"Name", "\"\"", "", "", "x|10000000000| 1,75|3|3| 1,25|2\r\n|7000000000| 0,00|4|2| 0,00|1\r\ny|7000000000| 2,00|4|2| 2,00|1\r\n"},
      // A group value that overflows cannot be read: the report runs without groups.
      {"Grosszahl * 2000000000000000000", "0", "", "", "0|24000000000| 3,75|11|7| 2,00|4\r\n"},
      // A sum that overflows ends the run.
      {"Bezirk", "0", "", "|$(Sum(Grosszahl * 2000000000000000000))", nullptr, -43},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Group);
    const std::string head = ".report\n!G_alt = " + std::string(c.OldGroup) + "\n.GP 1\n.group " + c.Group +
                             "\n.groupfooter\n$(G_alt" + c.Format + ")" + sums + c.More + "\n";
    const auto counted = Run(head, "");
    const auto evaluated = Run(head, "!X = 1\n");
    EXPECT_EQ(counted.second, c.Run);
    EXPECT_EQ(evaluated.second, c.Run);
    EXPECT_EQ(counted.first, evaluated.first);
    if (c.Printed != nullptr) {
      EXPECT_EQ(counted.first, c.Printed);
    }
  }
}

} // namespace
