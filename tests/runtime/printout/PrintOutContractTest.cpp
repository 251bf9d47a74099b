// What the print-out relies on of the foundation and the session's
// services, pinned where it meets them: number texts, the OEM table of DOS
// output, and the line-number variable.

#include <gtest/gtest.h>

#include <string>

#include "foundation/NvxString.h"
#include "tests/runtime/PrintOutTestSupport.h"

namespace {

TEST(PrintOutContractTest, NumbersFormatWithTheGivenSeparatorsAndFill) {
  EXPECT_EQ(NvxFormatFloat(0, 2, '.', ',', ' ', 1234567.5), "1.234.567,50");
  EXPECT_EQ(NvxFormatFloat(12, 2, '.', ',', ' ', -1234.5), "   -1.234,50");
  EXPECT_EQ(NvxFormatFloat(0, 0, 0, ',', ' ', 1234567.0), "1234567");
  EXPECT_EQ(NvxFormatFloat(0, 30, 0, ',', ' ', 0.5), "0,50000000000") << "at most 11 decimals";
}

TEST(PrintOutContractTest, TheOemTableTurnsGermanLettersAndQuotes) {
  std::string text = "\xE4\xF6\xFC\xC4\xD6\xDC\xDF\x93\x94";
  NvxAnsiToOem(text);
  EXPECT_EQ(text, "\x84\x94\x81\x8E\x99\x9A\xE1\"\"");
}

using LineVariableTest = nvxtest::PrintOutTest;

TEST_F(LineVariableTest, TheSessionsLineVariableFollowsTheLines) {
  StartJob();
  for (int i = 0; i < 3; ++i) printOut->NewLine();
  EXPECT_EQ(LineNumberVariable(), 4) << "the number of the line being printed";
}

} // namespace
