// The per-record path of a grouped report (the data loop's step, the group
// value, the statistics): what the formulas found of one record is never
// taken for what a section changed, and it allocates nothing per record (a
// run over ten times the records of the same groups makes no more
// allocations than a run over few, whether the group value is computed on
// the record's numbers or by the evaluator).

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "tests/runtime/JobTestSupport.h"
#include "tests/support/AllocationCount.h"

namespace {

class ReportRecordPath : public jobtest::SalesTest {
protected:
  // Sales of two customers in each of two districts, appended in turn: the
  // index keeps the four groups whatever the count.
  void AddSales(int PerCustomer) {
    for (int i = 0; i < PerCustomer; ++i)
      for (int customer = 0; customer < 4; ++customer)
        AppendSale(1 + customer / 2, 1 + customer % 2, 1 + i % 7, 0.25 * (i % 5));
  }
};

// The group section changes the record that opened the group after its group
// value was read; the statistics of that record count what the section wrote,
// and the group's next record is read as it is.
TEST_F(ReportRecordPath, TheStatisticsCountWhatTheGroupSectionWroteIntoTheRecord) {
  for (const auto& [name, menge] : {std::pair{u"Meier", 7}, {u"Meier", 7}, {u"Schulz", 2}, {u"Schulz", 2}, {u"Nagel", 0}})
    ASSERT_TRUE(Append(jobtest::kKunden, {{2, nvxtest::TextValue(name)}, {7, nvxtest::IntValue(menge)}}).Ok()) << Error();
  const struct {
    const char* Group;
    const char* Printed;
  } cases[] = {
      {"Menge * 1", "[7]\r\n7 114 2\r\n[2]\r\n2 104 2\r\n[0]\r\n0 100 1\r\n"}, // on the record's numbers
      {"Menge div 1", "[7]\r\n7 114 2\r\n[2]\r\n2 104 2\r\n[0]\r\n0 100 1\r\n"}, // by the evaluator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Group);
    const std::string job = ".report\n!G_alt = 0\n.GP 1\n.group " + std::string(c.Group) +
                            "\n[$(G_Neu)]\n.replace Menge := Menge + 100\n.groupfooter\n$(G_alt) $(Sum(Menge)) "
                            "$(Count(Menge))\n.data\n";
    EXPECT_EQ(RunJob(job), c.Printed);
    RunJob(".report\n.data\n.if Menge >= 100\n.replace Menge := Menge - 100\n.end\n"); // back as it was
  }
}

TEST_F(ReportRecordPath, TenTimesTheRecordsOfTheSameGroupsCostNoAllocationMore) {
  ASSERT_TRUE(nvxtest::allocationsCounted) << "the allocation count needs the sanitizer's hooks";
  const std::string umsatz = nvxtest::ReadText(std::string(NVX_RUNTIME_TEST_SOURCE) + "/compiler/jobs/umsatz.job");
  const struct {
    const char* Name;
    std::string Job;
  } cases[] = {
      {"the benchmark's report: the group on the record's numbers", umsatz},
      {"a group value the evaluator computes",
       ".report\n!G_alt = 0\n.GP 1\n.prolog\n.setaccess BezirkKunde\n.group Bezirk * 100 + Kunde div 1\n"
       ".groupfooter\n$(G_alt) $(Count(Menge)) $(Sum(Menge)) $(Sum(Betrag):8:2)\n.data\n"},
  };
  AddSales(4);
  std::vector<std::unique_ptr<TNvxJobRunner>> runners;
  std::vector<int64_t> few;
  for (const auto& c : cases) {
    runners.push_back(std::make_unique<TNvxJobRunner>(S(), sales));
    ASSERT_EQ(runners.back()->Compile(c.Job, dir.File("job.txt")), 0) << c.Name;
    few.push_back(AllocationsOfRepeatedRun(*runners.back()));
  }
  AddSales(36);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // 144 records more: a few allocations of the cache's growth at most, never one a record.
    EXPECT_LE(AllocationsOfRepeatedRun(*runners[i]), few[i] + 8) << cases[i].Name;
  }
}

} // namespace
