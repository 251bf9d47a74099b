#pragma once
// Helpers of the print-out tests: a session's services over a started
// language, the host callbacks drawing on a recording renderer (every
// character 10 units wide and 20 high, never a real font), and the steps
// with which the job interpreter opens a print-out and starts a page.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "language/binding/NvxLanguage.h"
#include "language/binding/NvxLocSessLanguage.h"
#include "runtime/printout/NvxPrintOut.h"
#include "runtime/printout/NvxPrintOutCallbacks.h"
#include "runtime/printout/NvxRendererOutput.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxServices.h"
#include "storage/NvxVariables.h"
#include "tests/runtime/RecordingRenderer.h"
#include "tests/support/TempDir.h"

namespace nvxtest {

class PrintOutTest : public ::testing::Test {
protected:
  void SetUp() override {
    NvxResetLanguageForTests();
    NvxRegisterSessionLanguage();
    NvxResetPrintOutCallbacks();
    services = std::make_unique<TNvxServices>(1);
    services->Variables().CreateSystemVariables();
    printOut = std::make_unique<TNvxPrintOut>(*services);
  }
  void TearDown() override {
    printOut.reset();
    services.reset();
    NvxResetPrintOutCallbacks();
    NvxUnregisterLanguageCore();
    NvxStopLanguage();
  }

  // Opens the output (host output without a file name), takes the host's
  // page size, sets the page up with the given margins in job units and
  // starts the first page at line 0, as the job interpreter does.
  void StartJob(std::optional<std::string> FileName = std::nullopt, uint8_t Mode = 1, int16_t Left = 0,
                int16_t Top = 0, int16_t Right = 0, int16_t Bottom = 0, int16_t FooterReserve = 0) {
    TNvxPrintOut& p = *printOut;
    ASSERT_EQ(FileName ? p.OpenOutput(Mode, *FileName) : p.OpenOutput(Mode), 0);
    p.ResetJobFlags();
    const TNvxExtent page = NvxPrintOutCallbacks().PageSize();
    p.SetHostPageSize(page.Width, page.Height);
    p.SetLeftMargin(Left, true);
    p.SetTopMargin(Top, true);
    p.SetRightMargin(Right, true);
    p.SetBottomMargin(Bottom, true);
    p.SetupPage(FooterReserve);
    p.BeginRun();
    StartPage();
  }
  void StartPage() {
    NvxPrintOutCallbacks().BeginPage();
    printOut->SetReportFlag(NvxReportByte::PageBegun, true);
    printOut->SetReportFlag(NvxReportByte::OutputEnabled, true);
    printOut->GotoLine(0);
  }
  void EndPage(int32_t Code = 0) {
    NvxPrintOutCallbacks().EndPage(Code);
    printOut->SetReportFlag(NvxReportByte::PageBegun, false);
  }
  void EndJob() {
    EndPage(1);
    printOut->EndRun();
    ASSERT_EQ(printOut->CloseOutput(), 0);
  }

  // The value of the session's line-number variable.
  int64_t LineNumberVariable() {
    TNvxVariant value;
    int16_t level = 0;
    EXPECT_EQ(services->Variables().GetValue(TNvxVariables::kSystemVariableBase + 4, 3, level, value), 0);
    return value.Integer();
  }

  TempDir dir;
  std::unique_ptr<TNvxServices> services;
  std::unique_ptr<TNvxPrintOut> printOut;
};

// A print-out test whose host output draws on a recording renderer.
class RecordedPrintOutTest : public PrintOutTest {
protected:
  void SetUp() override {
    PrintOutTest::SetUp();
    output = std::make_unique<TNvxRendererOutput>(renderer);
  }
  void TearDown() override {
    output.reset();
    PrintOutTest::TearDown();
  }
  // The renderer's calls since the last look, and forgets them.
  std::vector<std::string> TakeCalls() { return std::exchange(renderer.Calls, {}); }

  RecordingRenderer renderer;
  std::unique_ptr<TNvxRendererOutput> output;
};

} // namespace nvxtest
