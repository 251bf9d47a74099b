#pragma once
// A frame over a fresh copy of the sample project, with a settings folder,
// an engine and a dialog driver of the test's own; opening elements and
// running them into their previews.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QPlainTextEdit>
#include <QUrl>

#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/ModalDriver.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameRun.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {

class SampleFrameTest : public ::testing::Test {
protected:
  SampleFrameTest() : home_(dir_.File("config")) {}

  // The sample project made and a frame shown, no project open yet.
  void ShowFrame() {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(dir_.File("Beispiel"), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false;
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
  }
  void OpenSampleProject() {
    ASSERT_TRUE(frame_->OpenProject(NvxUtf8ToAnsi(dir_.File("Beispiel") + "/" + nvxsample::kProjectFileName),
                                    std::string(), 0));
  }

  TLmxStandardForm* Open(const char* Name, int32_t Kind, uint8_t DesignFlag) {
    TLmxStandardForm* window = frame_->OpenElement(Name, Kind, DesignFlag);
    EXPECT_NE(window, nullptr) << Name << ": " << Hints();
    return window;
  }
  // Runs a job or report into its preview window and returns that.
  TLmxStandardForm* Preview(const char* Name, int32_t Kind) {
    frame_->Runner().RunElement(Name, nullptr, false, kLmxDestinationPreview);
    TLmxStandardForm* window = frame_->FindElementWindow(Name, Kind, 0);
    EXPECT_NE(window, nullptr) << Name << ": " << Hints();
    return window;
  }
  // The frame's hints and the dialogs shown, for a failure's message.
  std::string Hints() const {
    return frame_->HintsEdit().toPlainText().toStdString() + DialogRecordsText(driver_);
  }

  nvxtest::TempDir dir_;
  TScopedConfigHome home_;
  TFrameEngine engine_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
};

} // namespace frametest
