// A print line of numbers and plain texts, printed group after group, formats
// into buffers kept from line to line: twice the lines cost no allocation a
// line more.

#include <gtest/gtest.h>

#include <string>

#include "tests/runtime/JobTestSupport.h"
#include "tests/support/AllocationCount.h"

namespace {

class PrintLineAllocation : public jobtest::JobTest {
protected:
  // Customers with the quantities From to To - 1, one group each.
  void AddGroups(int From, int To) {
    for (int menge = From; menge < To; ++menge)
      ASSERT_TRUE(Append(jobtest::kKunden, {{2, nvxtest::TextValue(u"Kunde")},
                                            {6, nvxtest::RealValue(0.25 * menge)},
                                            {7, nvxtest::IntValue(menge)}})
                      .Ok())
          << Error();
  }
};

TEST_F(PrintLineAllocation, TwiceTheLinesCostNoAllocationALineMore) {
  ASSERT_TRUE(nvxtest::allocationsCounted) << "the allocation count needs the sanitizer's hooks";
  const struct {
    const char* Name;
    const char* Line;
  } cases[] = {
      {"the footer of the sales report", "  Kunde $(G_alt mod 100000 :6)$(Sum(Menge):10)$(Sum(Preis):14:2)"},
      {"texts and thousands dots", "Summe $(1000 * B:16:2F)$(G_alt:8:1) Ende"},
      {"a number without a format", "Menge $(G_alt) Preis $(Sum(Preis)) B $(B)"},
  };
  constexpr int kLines = 40;
  AddGroups(1, 1 + kLines);
  std::vector<std::unique_ptr<TNvxJobRunner>> runners;
  std::vector<int64_t> few;
  for (const auto& c : cases) {
    const std::string job = ".report\n!G_alt = 0\n!B = 0\n.GP 1\n.group Menge\n.groupfooter\n" + std::string(c.Line) +
                            "\n!B = B + Sum(Menge)\n.data\n";
    runners.push_back(std::make_unique<TNvxJobRunner>(S(), jobtest::kKunden));
    ASSERT_EQ(runners.back()->Compile(job, dir.File("job.txt")), 0) << c.Name;
    few.push_back(AllocationsOfRepeatedRun(*runners.back()));
  }
  AddGroups(1 + kLines, 1 + 2 * kLines);
  for (size_t i = 0; i < std::size(cases); ++i) {
    // 40 lines more: a few allocations of growth at most, never one a line.
    EXPECT_LE(AllocationsOfRepeatedRun(*runners[i]), few[i] + 8) << cases[i].Name;
  }
}

} // namespace
