#pragma once
// The frame as `norvex <project>` starts it: over a fresh copy of the sample
// project, inside the programs' own services (app/FrameServices.h) and UI
// pump, started by its start-up message. Nothing here sets a callback, a
// declaration or a hook of the frame or its windows: windows open through the
// project window and are driven by their actions, menus and keys, as a user
// would. Dialogs go to the test's driver; a test may change the sample's
// files before the start, as a user would have in an earlier session.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QStringList>

#include "app/FrameServices.h"
#include "examples/sample/SampleProject.h"
#include "forms/model/LmxMask.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtUiPump.h"
#include "shell/frame/LmxFrameActions.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameProjectWindow.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/projectwnd/LmxProjectFrm.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace frametest {

class AppFrameTest : public ::testing::Test {
protected:
  AppFrameTest() : home_(dir_.File("config")) {
    std::string message;
    made_ = nvxsample::MakeSampleProject(SampleFolder(), false, message);
    EXPECT_TRUE(made_) << message;
  }

  std::string SampleFolder() const { return dir_.File("Beispiel"); }
  std::string SampleFile(const std::string& Name) const { return SampleFolder() + "/" + Name; }
  std::string ProjectFile() const { return SampleFile(nvxsample::kProjectFileName); }

  // Changes a form file of the sample before the start.
  void ChangeForm(const std::string& FileName, const std::function<void(nvx::forms::TLmxMask&)>& Change) {
    nvx::forms::TLmxMask form;
    nvx::forms::LoadFormFile(form, SampleFile(FileName));
    Change(form);
    nvx::forms::SaveFormFile(form, SampleFile(FileName));
  }
  // Appends lines (code page 1252) to a source file of the sample.
  void AppendSource(const std::string& FileName, const std::string& Lines);

  // Starts the frame with the sample project and Options after it ("/P",
  // "/p"), answers the question whether to build the program with yes, and
  // runs the start-up. Fails unless the project is open.
  void Start(const QStringList& Options = {}) {
    ASSERT_TRUE(made_);
    services_.emplace();
    frame_ = std::make_unique<TLmxFrame>();
    frame_->SetCommandLine(QStringList{QString::fromStdString(ProjectFile())} + Options);
    uiPump_.emplace();
    if (Options.isEmpty()) driver_.AnswerMessage(platform::ui::IdYes); // "jetzt compilieren?"
    app::PostFrameStartUp(*frame_);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(frame_->ProjectReady()) << Hints();
    ASSERT_TRUE(frame_->isVisible());
  }

  shell::projectwnd::TLmxProjectWindow& ProjectTree() const {
    return dynamic_cast<TLmxFrameProjectWindow&>(frame_->ProjectWindow()).Window();
  }
  // Selects the element's node in the project window and chooses "Öffnen"
  // (or the design command); the window the frame shows for it.
  TLmxStandardForm* OpenFromProject(const std::string& CompleteName, int32_t Kind, bool Design = false) {
    EXPECT_TRUE(frame_->ProjectWindow().SelectNode(CompleteName, Kind)) << CompleteName;
    QAction* command = Design ? ProjectTree().ActDesign : ProjectTree().ActOpen;
    EXPECT_TRUE(command != nullptr && command->isEnabled()) << CompleteName;
    if (command != nullptr) command->trigger();
    QCoreApplication::sendPostedEvents();
    TLmxStandardForm* window = frame_->FindElementWindow(CompleteName, Kind, Design ? 1 : 0);
    EXPECT_NE(window, nullptr) << CompleteName << ": " << Hints();
    return window;
  }
  // One of the frame's commands by its name, triggered.
  void TriggerFrameCommand(const char* Name) {
    QAction* command = frame_->Actions().Action(Name);
    ASSERT_NE(command, nullptr) << Name;
    ASSERT_TRUE(command->isEnabled()) << Name;
    command->trigger();
    QCoreApplication::sendPostedEvents();
  }

  std::string HintsText() const { return frame_->HintsEdit().toPlainText().toStdString(); }
  // The frame's hints and the dialogs shown, for a failure's message.
  std::string Hints() const { return (frame_ ? HintsText() : std::string()) + DialogRecordsText(driver_); }
  // The dialogs shown whose text holds Part.
  int DialogsWith(const QString& Part) const {
    int count = 0;
    for (const platform::ui::TModalRecord& record : driver_.Records()) count += record.Text.contains(Part) ? 1 : 0;
    return count;
  }

  nvxtest::TempDir dir_;
  TScopedConfigHome home_;
  TFrameEngine engine_;
  platform::ui::ModalDriver driver_;
  bool made_ = false;
  // In the programs' order: the services, the frame, the UI pump; gone in reverse.
  std::optional<app::TFrameServices> services_;
  std::unique_ptr<TLmxFrame> frame_;
  std::optional<platform::ui::QtUiPumpInstallation> uiPump_;
};

inline void AppFrameTest::AppendSource(const std::string& FileName, const std::string& Lines) {
  FILE* file = std::fopen(SampleFile(FileName).c_str(), "ab");
  ASSERT_NE(file, nullptr) << FileName;
  std::fputs(Lines.c_str(), file);
  std::fclose(file);
}

} // namespace frametest
