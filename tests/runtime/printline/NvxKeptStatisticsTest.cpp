// The statistics' argument codes kept for a run: jobs compiled one after
// another on one runner put other functions in the places of the first
// one's, and each run takes its own arguments into its own functions; an
// argument defined anew during a run counts with its new definition.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/runtime/JobTestSupport.h"

namespace {

class KeptStatistics : public jobtest::JobTest {};

TEST_F(KeptStatistics, JobsOneAfterAnotherOnOneRunnerTakeTheirOwnArguments) {
  AddCustomers(); // Menge 7, 2, 0; Preis 12.5, 3.25, none
  TNvxJobRunner runner(S(), jobtest::kKunden);
  const std::pair<const char*, const char*> jobs[] = {
      {".report\n.data\n.epilog\n$(Sum(Menge):4)$(Max(Preis):8:2)\n", "   9   12,50\r\n"},
      {".report\n.data\n.epilog\n$(Sum(Preis):8:2)$(Min(Menge):4)\n", "   15,75   0\r\n"},
      {".report\n.data\n.epilog\n$(Sum(Menge):4)$(Max(Preis):8:2)\n", "   9   12,50\r\n"},
  };
  for (const auto& [job, expected] : jobs) {
    SCOPED_TRACE(job);
    ASSERT_EQ(runner.Compile(job, dir.File("job.txt")), 0);
    const std::string out = dir.File("out.txt");
    ASSERT_EQ(runner.Run(out, 1), 0) << Error();
    EXPECT_EQ(nvxtest::ReadText(out), expected);
  }
}

TEST_F(KeptStatistics, AnArgumentDefinedAnewBetweenRecordsCountsWithItsNewDefinition) {
  AddCustomers(); // Menge 7, 2, 0
  const std::string job = ".report\n.def F = Menge\n.data\n$(Sum(F):4)\n.def F = Menge * 10\n";
  EXPECT_EQ(RunJob(job), "   7\r\n  27\r\n  27\r\n");
}

} // namespace
