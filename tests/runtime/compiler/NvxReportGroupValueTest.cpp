// The group value of a grouped report: G_alt names the group of the record
// before for every kind of group value, also after the job wrote to it; the
// group formula defined anew in the group section groups the next record by
// its new definition.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/JobTestSupport.h"

namespace {

class ReportGroupValue : public jobtest::JobTest {
protected:
  void AddCustomer(const std::u16string& Name, int Menge, double Preis) {
    ASSERT_TRUE(Append(jobtest::kKunden, {{2, nvxtest::TextValue(Name)}, {6, nvxtest::RealValue(Preis)},
                                          {7, nvxtest::IntValue(Menge)}})
                    .Ok())
        << Error();
  }

  // Two records of a first group, two of a second, one of a third; the
  // names are longer than a text keeps without storage of its own.
  void AddThreeGroups() {
    AddCustomer(u"Meierhofer", 7, 1.5);
    AddCustomer(u"Meierhofer", 7, 1.5);
    AddCustomer(u"Schulzenberg", 2, 0.25);
    AddCustomer(u"Schulzenberg", 2, 0.25);
    AddCustomer(u"Nagelschmidt", 0, 3.0);
  }
};

TEST_F(ReportGroupValue, OldGroupValueNamesTheGroupBeforeForEveryKind) {
  AddThreeGroups();
  const struct {
    const char* Formula;
    const char* OldGroup; // G_alt's declaration, of the formula's kind
    const char* Values[4]; // the three groups as they print, then G_alt's first value
  } cases[] = {
      {"Menge", "0", {"7", "2", "0", "0"}},
      {"Menge * 10 + 1", "0", {"71", "21", "1", "0"}},
      {"Preis", "0.0", {"2", "0", "3", "0"}}, // reals print rounded
      {"Name", "\"\"", {"Meierhofer", "Schulzenberg", "Nagelschmidt", ""}},
      {"Name + \"!\"", "\"\"", {"Meierhofer!", "Schulzenberg!", "Nagelschmidt!", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Formula);
    // The data section overwrites G_alt: the next record still sees the group before it.
    const std::string job = ".report\n!G_alt = " + std::string(c.OldGroup) + "\n.GP 1\n.group " + c.Formula +
                            "\n[$(G_alt)>$(G_Neu)]\n.groupfooter\n<$(G_alt)>\n.data\n$(G_alt)|$(G_Neu)\n!G_alt = " +
                            c.OldGroup + "\n.epilog\nend $(G_alt)\n";
    const std::string a = c.Values[0], b = c.Values[1], n = c.Values[2];
    const std::string none = c.Values[3];
    EXPECT_EQ(RunJob(job), "[" + none + ">" + a + "]\r\n" + none + "|" + a + "\r\n" +     // first group opens
                               a + "|" + a + "\r\n" +                                     // within it
                               "<" + a + ">\r\n[" + a + ">" + b + "]\r\n" + a + "|" + b + "\r\n" + // a change
                               b + "|" + b + "\r\n" +                                     //
                               "<" + b + ">\r\n[" + b + ">" + n + "]\r\n" + b + "|" + n + "\r\n" + // the last group
                               "<" + n + ">\r\nend " + n + "\r\n");
  }
}

TEST_F(ReportGroupValue, AGroupFormulaDefinedAnewInTheGroupSectionGroupsTheNextRecord) {
  AddThreeGroups(); // Menge 7, 7, 2, 2, 0
  // The job's last definition is in force when the run starts; each group
  // section then switches between two definitions of the same length, so
  // the records of one group fall into groups of their own.
  const std::string job = ".report\n!G_alt = 0\n!n = 0\n.GP 1\n.group Menge * 1\n$(G_Neu)\n!n = n + 1\n"
                          ".if n mod 2 = 1\n.def G_Neu = Menge * 2\n.else\n.def G_Neu = Menge * 3\n.end\n.data\n";
  EXPECT_EQ(RunJob(job), "21\r\n14\r\n6\r\n4\r\n0\r\n");
}

TEST_F(ReportGroupValue, EachRunOfAGroupedReportHasGroupsOfItsOwn) {
  AddThreeGroups(); // Meierhofer 7, Meierhofer 7, Schulzenberg 2, Schulzenberg 2, Nagelschmidt 0
  // Reports run one after the other in one session, each by a runner of its
  // own: a report prints what it prints alone, whatever ran before it.
  const std::string byAmount = ".report\n.GP 1\n.group Menge\n[$(G_Neu)]\n.groupfooter\n<$(Sum(Menge))>\n"
                               ".data\n$(Name)\n";
  const std::string byName = ".report\n!G_alt = \"\"\n.GP 1\n.group Name\n[$(G_Neu) after $(G_alt)]\n"
                             ".data\n$(Menge)\n";
  const std::string byPrice = ".report\n.group Preis * 4\n{$(G_Neu)}\n.data\n$(Name)\n";
  const std::string reports[] = {byAmount, byName, byPrice};
  std::vector<std::string> alone;
  for (const std::string& report : reports) alone.push_back(RunJob(report));
  for (size_t first = 0; first < std::size(reports); ++first)
    for (size_t second = 0; second < std::size(reports); ++second) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      (void)RunJob(reports[first]);
      EXPECT_EQ(RunJob(reports[second]), alone[second]);
    }
}

} // namespace
