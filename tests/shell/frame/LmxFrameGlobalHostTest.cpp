// The frame over a copy of the sample project as its programs see it: the
// object model registered while the project is open, statements run through
// the frame's runner reaching Project.<family>.<element>, message boxes and
// the active data window through ":LmxGlobal", and nothing left behind when
// the project closes.
#include "shell/frame/LmxFrameGlobalHost.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "examples/sample/SampleProject.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "language/values/Nvx02Classes.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/renderer/hvPictureDecoder.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace frametest {
namespace {

// Each test opens a fresh sample project in a real frame and observes it from outside. Script
// output comes back as Trace text in the frame's hints, while dialogs are answered and recorded by
// the modal driver. Tests that run statements first call LoadProgram, which compiles the module
// and fills the module record that Run passes to the runner. Answers to dialogs are queued before
// the statement that opens them, because a modal dialog holds up the caller until it is closed.
constexpr const char* kGlobalHostForm = "Kunden.Kundenformular";

// Gives one "caption: text" line per recorded dialog, added to failure messages so that an
// unexpected message box explains itself.
std::string GlobalHostRecords(const platform::ui::ModalDriver& Driver) {
  std::string text;
  for (const auto& record : Driver.Records())
    text += record.Caption.toStdString() + ": " + record.Text.toStdString() + "\n";
  return text;
}

class FrameGlobalHostTest : public ::testing::Test {
public:
  FrameGlobalHostTest() : home_(dir_.File("config")) {}
  ~FrameGlobalHostTest() override {
    // The frame is destroyed here, before any member, so that it goes while the engine, the driver
    // and the configuration folder still exist; the picture decoder is reset only after that.
    frame_.reset();
    hvResetPictureDecoder();
  }

  void SetUp() override {
    std::string message;
    // A fatal failure in SetUp keeps the test body from running, so the tests may rely on an open
    // project.
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    // Replaces the opening of links, so that a test cannot start a browser.
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
    ASSERT_TRUE(frame_->OpenProject(ProjectFile(), std::string(), 0)) << GlobalHostRecords(driver_);
  }

  std::string Folder() const { return dir_.File("Beispiel"); }
  // The frame takes the path in the ANSI code page, while Folder() stays in UTF-8 for building
  // paths.
  std::string ProjectFile() const { return NvxUtf8ToAnsi(Folder() + "/" + nvxsample::kProjectFileName); }

  // A program of one module over the customers' table, compiled and loaded
  // on the frame's scripting host; statements run in its module.
  void LoadProgram() {
    TNvxEasyScripting& host = frame_->ScriptingHost();
    const std::string file = dir_.File("m.mod");
    // Frage traces one of two answers depending on the button; 6 is the value for Yes. Groesser
    // reaches its Trace only if Maximieren returns normally, so that text tells whether the
    // program went on or stopped.
    nvxtest::WriteText(file, "procedure Frage\n"
                             "if Message('Weiter?', 'Frage', 3) = 6\nTrace('Antwort ja')\n"
                             "else\nTrace('Antwort nein')\nend\n"
                             "endproc\n"
                             "procedure Groesser\nMaximieren\nTrace('weiter')\nendproc\n"
                             "procedure Sicht\n"
                             "if GetView = 1\nTrace('Sicht Formular')\nelse\nTrace('Sicht Tabelle')\nend\n"
                             "endproc\n");
    // Old modules are cleared before the new one is added, then the program is compiled to a file
    // and loaded from that same file.
    host.ClearModules();
    host.AddModule("Kunden", "", file);
    host.CompileProgram(dir_.File("app.prg"));
    host.LoadProgram(dir_.File("app.prg"));
    // The module record borrows the host and the first table from the frame, so it is usable only
    // while this project stays open. The primary table and the single handle refer to the same
    // table.
    module_.Scripting = &host;
    module_.FileName = file;
    module_.PrimaryTable = frame_->Tables().front().get();
    module_.TableHandles = {frame_->Tables().front()->CursorHandle()};
  }
  void Run(const std::string& Text) {
    frame_->GlobalHost().Runner().RunStatement(module_, QString::fromUtf8(Text.c_str()), 0);
  }
  std::string Hints() const { return frame_->HintsEdit().toPlainText().toStdString(); }

protected:
  // The declaration order matters: home_ takes its path from dir_, so dir_ has to be constructed
  // first.
  nvxtest::TempDir dir_;
  TScopedConfigHome home_;
  frametest::TFrameEngine engine_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
  TNvxEasyModule module_;
};

TEST_F(FrameGlobalHostTest, AStatementReadsAnElementsFileNameThroughTheProject) {
  EXPECT_NE(ClassIdOfName(":LmxGlobal"), 0);
  EXPECT_NE(ClassIdOfName("FamilyClass_Kunden"), 0);
  // A fatal failure inside a helper only leaves the helper; this macro makes it end the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(LoadProgram());
  QString shown;
  driver_.AnswerDialog([&](QDialog& Dialog) {
    shown = static_cast<QMessageBox&>(Dialog).text();
    return int(QDialog::Accepted);
  });
  Run("Message(Project.Kunden.Kundenliste.FileName, 'Pfad', 0)");
  EXPECT_EQ(driver_.Unanswered(), 0) << GlobalHostRecords(driver_);
  const TLmxProjectElement* job = frame_->Project()->FindElement("Kunden.Kundenliste");
  ASSERT_NE(job, nullptr);
  // The project stores the file name in the ANSI code page, so it is converted before being
  // compared with the text of the box.
  EXPECT_EQ(shown.toStdString(), NvxAnsiToUtf8(job->FileName));
  // Two empty texts would pass the comparison above; the fixed file name rules that out.
  EXPECT_NE(shown.toStdString().find("Kunden-Datenbankjob.job"), std::string::npos);
}

TEST_F(FrameGlobalHostTest, MessageGivesTheProgramTheButtonClicked) {
  ASSERT_NO_FATAL_FAILURE(LoadProgram());
  struct Case {
    QMessageBox::StandardButton Click;
    const char* Trace;
  };
  for (const Case& c : {Case{QMessageBox::Yes, "Antwort ja"}, Case{QMessageBox::No, "Antwort nein"}}) {
    frame_->ClearHints();
    driver_.AnswerDialog([&](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      // Any other dialog is reported and rejected, so that the test goes on instead of waiting in
      // it.
      if (box == nullptr) {
        ADD_FAILURE() << "not a message box: " << Dialog.windowTitle().toStdString();
        return int(QDialog::Rejected);
      }
      // Clicks the real button, so the result is Qt's own value, 16384 for Yes. The script
      // compares with 6, so the translation between the two is tested as well.
      box->button(c.Click)->click();
      return box->result();
    });
    Run("Frage");
    EXPECT_NE(Hints().find(c.Trace), std::string::npos) << c.Trace << "\n" << Hints();
  }
  EXPECT_EQ(driver_.Unanswered(), 0) << GlobalHostRecords(driver_);
}

TEST_F(FrameGlobalHostTest, DataWindowCommandsReachTheActiveDataWindow) {
  ASSERT_NO_FATAL_FAILURE(LoadProgram());
  auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(frame_->OpenElement(kGlobalHostForm, 4, 0));
  ASSERT_NE(window, nullptr) << GlobalHostRecords(driver_);
  EXPECT_GT(window->ObjectHandle, 0);
  // The name is given in lower case on purpose: the lookup must ignore case and find the same
  // object.
  EXPECT_EQ(frame_->GlobalHost().FindDataWindowObject("kundenformular", ""), window->ObjectHandle);
  // If the window were maximized already, the check after the statement would prove nothing.
  ASSERT_FALSE(window->isMaximized());
  Run("Groesser");
  EXPECT_TRUE(window->isMaximized());
  EXPECT_NE(Hints().find("weiter"), std::string::npos) << Hints();
  Run("Sicht");
  // The expected text follows the window's actual view, so the test does not depend on which view
  // the form opens in.
  EXPECT_NE(Hints().find(window->GetFormView() ? "Sicht Formular" : "Sicht Tabelle"), std::string::npos) << Hints();
  EXPECT_TRUE(driver_.Records().empty()) << GlobalHostRecords(driver_);

  // Without a data window the command says so and the program stops.
  window->SetCanClose(true);
  ASSERT_TRUE(frame_->CloseWindow(*window));
  // The first run left "weiter" in the hints; without clearing them, the check that it is absent
  // could not succeed.
  frame_->ClearHints();
  // Two answers are queued, in the order in which the dialogs appear: the command's own message,
  // then the run-time error that ends the program.
  driver_.AnswerMessage(platform::ui::IdOk);
  driver_.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); }); // the run-time error
  Run("Groesser");
  EXPECT_EQ(Hints().find("weiter"), std::string::npos) << Hints();
  // No dialog had been recorded before the window was closed, so exactly these two count. The
  // assertion also protects the index access that follows.
  ASSERT_EQ(driver_.Records().size(), 2u) << GlobalHostRecords(driver_);
  EXPECT_NE(driver_.Records()[0].Text.toStdString().find("kein Datenfenster aktiv"), std::string::npos)
      << GlobalHostRecords(driver_);
  EXPECT_EQ(driver_.Unanswered(), 0) << GlobalHostRecords(driver_);
}

TEST_F(FrameGlobalHostTest, ClosingTheProjectRemovesTheObjectModel) {
  // The list mixes general classes with ones named after a family and a form of this project, so
  // both sorts must disappear and return.
  const std::vector<std::string> classes = {":LmxGlobal", "Project", "ProjectElement", "DataWnd",
                                            "FamilyClass_Kunden", "FormClass_Kunden_Kundenformular"};
  for (const std::string& name : classes) EXPECT_NE(ClassIdOfName(name), 0) << name;
  EXPECT_GT(frame_->GlobalHost().ProjectObject(), 0);
  // A window is left open on purpose: closing the project has to close it too, which the child
  // count then shows.
  ASSERT_NE(frame_->OpenElement(kGlobalHostForm, 4, 0), nullptr);
  ASSERT_TRUE(frame_->CloseProject()) << GlobalHostRecords(driver_);
  EXPECT_EQ(frame_->ChildCount(), 0);
  for (const std::string& name : classes) EXPECT_EQ(ClassIdOfName(name), 0) << name;
  EXPECT_FALSE(frame_->GlobalHost().ObjectModel().Registered());
  EXPECT_EQ(frame_->GlobalHost().ProjectObject(), 0);
  // A second opening registers afresh.
  ASSERT_TRUE(frame_->OpenProject(ProjectFile(), std::string(), 0)) << GlobalHostRecords(driver_);
  for (const std::string& name : classes) EXPECT_NE(ClassIdOfName(name), 0) << name;
  EXPECT_TRUE(driver_.Records().empty()) << GlobalHostRecords(driver_);
}

// A program prints a report to its preview and a job and a report into a
// file, in the format it set, through the frame's runner.
TEST_F(FrameGlobalHostTest, PrintingPreviewsAReportAndWritesJobsAndReportsToAFile) {
  TLmxFrameGlobalHost& host = frame_->GlobalHost();
  // Mode 2 with an empty file name opens the preview as a child window; mode 3 below writes to the
  // file named.
  host.PrintElement("Kunden.Kundenbericht", 2, 0, std::string());
  ASSERT_EQ(frame_->ChildCount(), 1) << GlobalHostRecords(driver_);
  EXPECT_EQ(frame_->Child(0)->ElementKind, 7);
  // Printing errors are read from the host's error text, so an empty text is checked after each
  // print.
  EXPECT_TRUE(host.Calls().HostErrorText().isEmpty());
  for (const char* element : {"Kunden.Kundenliste", "Kunden.Kundenbericht"}) {
    SCOPED_TRACE(element);
    const std::string file = dir_.File(std::string(element) + ".txt");
    // The host gets the path in the ANSI code page; the checks that follow use the UTF-8 original.
    host.PrintElement(element, 3, 2, NvxUtf8ToAnsi(file));
    EXPECT_TRUE(host.Calls().HostErrorText().isEmpty()) << host.Calls().HostErrorText().toStdString();
    ASSERT_TRUE(std::filesystem::exists(file)) << GlobalHostRecords(driver_);
    // An empty file would pass the existence check, so a name from the data is looked for as well.
    EXPECT_NE(nvxtest::ReadText(file).find("Meier"), std::string::npos) << "a customer's line";
  }
  EXPECT_EQ(frame_->ChildCount(), 1) << "a file opens no window";
  EXPECT_TRUE(driver_.Records().empty()) << GlobalHostRecords(driver_);
}

TEST_F(FrameGlobalHostTest, AFormRunsAsADialogOnTheRecordAsked) {
  // Record 2 is asked for below, so the table needs at least two.
  ASSERT_GE(frame_->Tables().front()->GetRecordCount(), 2);
  int32_t shownRecord = 0;
  // The timer is set before the blocking call and fires in the dialog's event loop. If the modal
  // widget is no data window, shownRecord stays 0 and the check on it fails.
  QTimer::singleShot(0, [&shownRecord] {
    auto* window = dynamic_cast<nvx::forms::TLmxDataWindow*>(QApplication::activeModalWidget());
    if (window == nullptr) return;
    shownRecord = window->Table()->GetRecNo();
    window->EndDialog(2);
  });
  // The two numbers are unrelated: the argument 2 is the record to show, the returned 2 is what
  // EndDialog was given.
  EXPECT_EQ(frame_->GlobalHost().ExecFormDialog("Kundenformular", 2), 2);
  EXPECT_EQ(shownRecord, 2);
  EXPECT_EQ(frame_->ChildCount(), 0);
  // The refusal arrives as an exception and not as a message box, so the driver's records must
  // still be empty afterwards.
  EXPECT_THROW(frame_->GlobalHost().ExecFormDialog("Lieferanten", 0), std::exception);
  EXPECT_TRUE(driver_.Records().empty()) << GlobalHostRecords(driver_);
}

TEST_F(FrameGlobalHostTest, AChangeOfTheDataModelRegistersAgain) {
  // The two calls form a pair: the first takes the object model away, the second registers it
  // anew. In between, the class id and the project object are 0, so an object handle must not be
  // kept across a change.
  frame_->ElementsChanging();
  EXPECT_EQ(ClassIdOfName(":LmxGlobal"), 0);
  EXPECT_EQ(frame_->GlobalHost().ProjectObject(), 0);
  frame_->ElementsChanged();
  EXPECT_NE(ClassIdOfName(":LmxGlobal"), 0);
  EXPECT_GT(frame_->GlobalHost().ProjectObject(), 0);
  EXPECT_GT(frame_->GlobalHost().FamilyObject(1), 0);
  EXPECT_TRUE(driver_.Records().empty()) << GlobalHostRecords(driver_);
}

} // namespace
} // namespace frametest
