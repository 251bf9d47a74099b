// The new-job template compiles and runs over a customer table: its output
// holds the heading and the first two fields of each record.

#include <gtest/gtest.h>

#include "shell/projectwnd/LmxProjectTemplates.h"
#include "tests/runtime/JobTestSupport.h"

namespace {

class JobTemplateTest : public jobtest::JobTest {};

TEST_F(JobTemplateTest, TheNewJobTemplateCompilesAndRuns) {
  AddCustomers();
  const std::string out = RunJob(shell::projectwnd::LmxJobTemplate("Kunden"));
  EXPECT_NE(out.find("=>\xDC" "berschrift"), std::string::npos) << out;
  EXPECT_NE(out.find("=>Daten: "), std::string::npos) << out;
  EXPECT_NE(out.find("=>Zusammenfassung"), std::string::npos) << out;
}

} // namespace
