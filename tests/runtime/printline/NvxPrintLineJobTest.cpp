// The output line interpreter in jobs over real tables: multi-line cells
// across a page break, lists of linked records in "," and "/" modes with
// their condition, the sorted suffix and the repeat header on a new page.
// FF 1 makes every new page visible as a form feed in the text file.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "sql/engine/NvxSqlEngineStart.h"
#include "tests/runtime/JobTestSupport.h"

namespace {

using integration::kAuftraege;

class PrintLineJob : public jobtest::JobTest {
public:
  using JobTest::RunJob;

  // Meier's orders Zange 10, Axt 20, Hammer 7.5; Schulz's Beil 5; none of Nagel.
  void AddOrders() {
    AddCustomers();
    for (const auto& [customer, amount, name] :
         {std::tuple{1, 10.0, u"Zange"}, {1, 20.0, u"Axt"}, {2, 5.0, u"Beil"}, {1, 7.5, u"Hammer"}})
      ASSERT_TRUE(Append(kAuftraege, {{2, nvxtest::IntValue(customer)}, {3, nvxtest::RealValue(amount)},
                                      {4, nvxtest::TextValue(name)}})
                      .Ok());
  }
};

TEST_F(PrintLineJob, AMultiLineCellCutByAPageBreakGoesOnInItsColumnOnTheNextPage) {
  // Six lines of four characters, kept y; the page holds four lines.
  const std::string out =
      RunJob(".PL 4, FF 1\nKopf\n$('abcdefghijklmnop':4:6:1:1)|$('xy':3)|\nFuss\n");
  EXPECT_EQ(out, "Kopf\r\nabcd\r\nefgh\r\nijkl|xy |\r\n"
                 "\fmnop\r\n\r\n   \r\nFuss\r\n")
      << "the rest takes the cell's remaining lines; the other items print empty";
}

// The lists walk the SQL engine's execution plan once the engine is
// registered (before the session starts), the link-path walk without it.
struct SqlEngineStarted {
  SqlEngineStarted() { NvxStartSqlEngine(); }
  ~SqlEngineStarted() { NvxStopSqlEngine(); }
};

class PrintLineJobOverTheSqlPlan : private SqlEngineStarted, public PrintLineJob {};

void ExpectLists(PrintLineJob& Test);

TEST_F(PrintLineJob, ListsOfLinkedRecords) { ExpectLists(*this); }

TEST_F(PrintLineJobOverTheSqlPlan, ListsOfLinkedRecords) { ExpectLists(*this); }

void ExpectLists(PrintLineJob& Test) {
  Test.AddOrders();
  const struct {
    const char* Name;
    std::string Job;
    std::string Output;
  } cases[] = {
      {"\",\": one run", "$Name: $(Sub(, Auftraege.Name))\n",
       "Meier: Zange, Axt, Hammer\r\nSchulz: Beil\r\nNagel: \r\n"},
      {"\"/\": one per line", "$Name: $(Sub(/ Auftraege.Name))\n",
       "Meier: \r\nZange\r\nAxt\r\nHammer\r\nSchulz: \r\nBeil\r\nNagel: \r\n"},
      {"sorted", "$Name: $(Sub(, Auftraege.Name)S)\n", "Meier: Axt, Hammer, Zange\r\nSchulz: Beil\r\nNagel: \r\n"},
      {"sorted, one per line", "$Name: $(Sub(/ Auftraege.Name)S)\n",
       "Meier: Axt\r\nHammer\r\nZange\r\nSchulz: Beil\r\nNagel: \r\n"},
      {"with a condition", "$Name: $(Sub(?" "?(Auftraege.Betrag > 8), Auftraege.Name))\n",
       "Meier: Zange, Axt\r\nSchulz: \r\nNagel: \r\n"},
      {"the repeat header on a new page", ".PL 3, FF 1\n$Name: $(Sub(/ Auftraege.Name))\n",
       "Meier: \r\nZange\r\nAxt\r\n\fMeier: Hammer\r\nSchulz: \r\nBeil\r\n\fNagel: \r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Test.RunJob(c.Job), c.Output) << c.Name;
}

} // namespace
