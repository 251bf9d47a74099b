// The job window, offscreen over the sample project: the job file's ending,
// when preview and print compile first, "&Vorschau" while a program is
// paused, the compile and print keys, and the close question.
#include "shell/frame/LmxJobFrm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QFontDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/module/NvxCompiler.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/frame/LmxFrameFrm.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace jobformtest {

// What the window asked of the frame.
struct TJobRequests {
  // Goes up on each OnCompile call, whatever outcome the test has set.
  int Compiles = 0;
  bool CompileSucceeds = true;
  struct TRun {
    // True only when the module handed to OnRun is the window's own; a null pointer or another
    // module gives false.
    bool WithModule;
    bool Debug;
    bool Preview;
  };
  std::vector<TRun> Runs;
};

class JobFormTest : public ::testing::Test {
protected:
  // The page manager is exchanged before the engine starts in the body. Members are built in
  // declaration order, so dir_ exists when home_ takes a path from it.
  JobFormTest() : home_(dir_.File("config")), savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  ~JobFormTest() override {
    // A test may have closed the window already; the QPointer is then null and the delete does
    // nothing. Otherwise the window goes first, because it holds a plain pointer to the session in
    // host_.
    delete form_;
    if (host_) host_->Close(); // the session's compiler goes before the session
    host_.reset();
    NvxEasyFreeAllCompilers();
    frame_.reset();
    NvxStopSystemClasses();
    NvxResetUiPump();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(dir_.File("Beispiel"), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false; // these cases run no compiled program
    frame_->OpenUrl = [](const QUrl&) { return true; };
    ASSERT_TRUE(frame_->OpenProject(NvxUtf8ToAnsi(dir_.File("Beispiel") + "/" + nvxsample::kProjectFileName), "", 0));
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = frame_->ProjectDb().DatabaseName();
    host_->Open();
    // Held by a plain new: the window either deletes itself after a confirmed close or is deleted
    // by the destructor. The QPointer turns null in the first case, which is how the tests see
    // that it is gone.
    form_ = new TLmxJobForm;
    form_->JobName = "Kundenliste";
    form_->SetFileName(JobFile());
    form_->SetScripting(host_.get());
    // A table of the window's own, on the same database and table name as the frame's first table.
    // Ownership passes to the window.
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName(frame_->ProjectDb().DatabaseName());
    table->SetTableName(frame_->Tables()[0]->TableName());
    table->Open();
    form_->SetPrimaryTable(std::move(table));
    form_->Load();
    // These two callbacks replace the frame: they count and answer, but compile and run nothing.
    // Tests therefore see only what the window asked for.
    form_->OnCompile = [this](TLmxJobForm&, bool& Success) {
      ++requests_.Compiles;
      Success = requests_.CompileSucceeds;
    };
    form_->OnRun = [this](TLmxJobForm& Window, TNvxEasyModule* Module, bool Debug, bool Preview) {
      requests_.Runs.push_back({Module == &Window.Module(), Debug, Preview});
    };
    mdi_.AddWindow(*form_);
    mdi_.resize(800, 600);
    mdi_.show();
    form_->show();
  }

  std::string JobFile() const { return dir_.File("Beispiel") + "/Kunden-Datenbankjob.job"; }
  // The ASSERT leaves this helper only, not the calling test. An unknown action name is reported
  // as a failure, and the test then goes on without the trigger.
  void Trigger(const char* Action) {
    QAction* action = form_->Actions().FindByName(QString::fromLatin1(Action));
    ASSERT_NE(action, nullptr) << Action;
    action->trigger();
  }
  // Makes the text modified. The umlaut lets the close test see which encoding reaches the disk.
  void Edit() { form_->Editor().InsertText(QStringLiteral(".. geändert\n")); }

  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
  std::unique_ptr<TNvxEasyScripting> host_;
  platform::ui::MdiHost mdi_;
  QPointer<TLmxJobForm> form_;
  TJobRequests requests_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST(JobFileName, JobEndingIsKeptInAnyCaseElseAppended) {
  struct Case {
    const char* Given;
    const char* Stored;
  };
  // Only a full ".job" ending counts: "a/b.jobs" merely begins that way and becomes
  // "a/b.jobs.job", and "job" without a dot becomes "job.job".
  const Case cases[] = {{"X.JOB", "X.JOB"},       {"x", "x.job"},         {"liste.Job", "liste.Job"},
                        {"liste.txt", "liste.txt.job"}, {"a/b.jobs", "a/b.jobs.job"}, {"job", "job.job"}};
  for (const Case& c : cases) {
    EXPECT_EQ(LmxJobFileName(c.Given), c.Stored) << c.Given;
    TLmxJobForm form;
    form.SetFileName(c.Given);
    EXPECT_EQ(form.FileName(), c.Stored) << c.Given;
    EXPECT_EQ(form.Module().FileName, c.Stored) << "the module runs the same file";
  }
}

// Preview and print compile first when the text changed or nothing compiled
// yet; a failed compile runs nothing.
TEST_F(JobFormTest, PreviewAndPrintCompileOnlyWhenNeeded) {
  struct Case {
    const char* Name;
    bool CompiledBefore;
    bool Modified;
    bool CompileSucceeds;
    const char* Action;
    int Compiles;
    bool Runs;
    bool Preview;
  };
  const Case cases[] = {
      {"never compiled", false, false, true, "PreviewAct", 1, true, true},
      {"compiled, unchanged", true, false, true, "PreviewAct", 0, true, true},
      {"compiled, changed", true, true, true, "PrintJobAct", 1, true, false},
      {"compile fails", true, true, false, "PreviewAct", 1, false, false},
      {"compile fails, print", false, false, false, "PrintJobAct", 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    requests_ = {};
    if (c.CompiledBefore) {
      requests_.CompileSucceeds = true;
      // Brings the window into the compiled state through the same OnCompile callback. The call
      // counted here is wiped by the second reset below.
      ASSERT_TRUE(form_->Compile());
    } else {
      // A compile that fails leaves the window as not compiled, even when an earlier row had
      // compiled it. That is why the last row expects one compile although its text is unchanged.
      requests_.CompileSucceeds = false;
      form_->Compile();
    }
    // Set after the preparing compile, so that the row alone decides the flag when the action is
    // triggered.
    form_->Editor().SetModified(c.Modified);
    requests_ = {};
    requests_.CompileSucceeds = c.CompileSucceeds;
    Trigger(c.Action);
    EXPECT_EQ(requests_.Compiles, c.Compiles);
    // An ASSERT, because the lines below read Runs[0].
    ASSERT_EQ(requests_.Runs.size(), c.Runs ? 1u : 0u);
    if (c.Runs) {
      EXPECT_FALSE(requests_.Runs[0].WithModule);
      EXPECT_FALSE(requests_.Runs[0].Debug);
      EXPECT_EQ(requests_.Runs[0].Preview, c.Preview);
    }
  }
  requests_ = {};
  Trigger("DebugAct");
  ASSERT_EQ(requests_.Runs.size(), 1u);
  EXPECT_TRUE(requests_.Runs[0].WithModule && requests_.Runs[0].Debug && requests_.Runs[0].Preview)
      << "debugging runs the window's own module into the preview";
}

// With a program paused in the debugger, "&Vorschau" lets it go on: nothing
// compiles and no job starts, even with the text changed.
TEST_F(JobFormTest, PreviewWhilePausedContinuesTheProgram) {
  // With changed text a normal preview would compile first, so zero compiles at the end shows that
  // the paused path was taken.
  Edit();
  TNvxDebugger& debugger = EasyGetCompiler(host_->SessionHandle())->Debugger();
  // Clears the debugger's command, so the Continue found at the end can only have been given
  // during the pause.
  debugger.Give(NvxDebugCommand::None);
  TEasyDebugState stateSeen = TEasyDebugState::edsNone;
  // Called from within DebugPaused, so the action is triggered while the session reports itself as
  // paused, not before or after.
  host_->OnDebugPaused = [&](TNvxEasyScripting& Host) {
    stateSeen = Host.DebugState();
    Trigger("PreviewAct");
  };
  host_->OnDebugMessageLoop = [](TNvxEasyScripting&) {};
  host_->DebugPaused(1); // the pause callback of a program reaching a breakpoint
  EXPECT_EQ(stateSeen, TEasyDebugState::edsPaused);
  EXPECT_EQ(debugger.Command(), NvxDebugCommand::Continue) << "the program was told to go on";
  EXPECT_EQ(requests_.Compiles, 0);
  EXPECT_TRUE(requests_.Runs.empty());
  EXPECT_TRUE(form_->Editor().Modified()) << "the text is untouched";
}

// Ctrl+F9 compiles (the action and the job menu's "Ü&bersetzen" show it),
// Shift+F9 prints, F9 previews.
TEST_F(JobFormTest, CompileTakesCtrlF9AndPrintShiftF9) {
  QAction* item = nullptr;
  for (QAction* each : form_->JobMenu().actions())
    if (each->text() == QString::fromUtf8("Ü&bersetzen")) item = each;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
  EXPECT_EQ(form_->Actions().FindByName("PrintJobAct")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F9));

  // Qt delivers such shortcuts only to the active window, so the test activates the host, gives
  // the editor the focus and waits before it sends keys.
  mdi_.activateWindow();
  QApplication::setActiveWindow(&mdi_);
  form_->Editor().Widget().setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&mdi_));
  struct Case {
    QKeyCombination Key;
    int Compiles;
    int Runs;
    bool Preview;
  };
  // The order matters: Ctrl+F9 compiles the unchanged text first, and so the print and preview
  // rows expect no compile of their own.
  const Case cases[] = {{Qt::CTRL | Qt::Key_F9, 1, 0, false},
                        {Qt::SHIFT | Qt::Key_F9, 0, 1, false},
                        {QKeyCombination(Qt::Key_F9), 0, 1, true}};
  requests_.CompileSucceeds = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(QKeySequence(c.Key).toString().toStdString());
    // Only the records are cleared; CompileSucceeds keeps the value set before the loop.
    requests_.Compiles = 0;
    requests_.Runs.clear();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, c.Key.key(), c.Key.keyboardModifiers());
    EXPECT_EQ(requests_.Compiles, c.Compiles);
    ASSERT_EQ(static_cast<int>(requests_.Runs.size()), c.Runs);
    if (c.Runs > 0) {
      EXPECT_EQ(requests_.Runs[0].Preview, c.Preview);
    }
  }
}

// The close question of a changed job. Yes saves before compiling, so a job
// that does not compile keeps its text on disk and its window open.
TEST_F(JobFormTest, CloseQuestionSavesThenCompiles) {
  const std::string before = nvxtest::ReadText(JobFile());
  struct Case {
    const char* Name;
    int Answer;
    bool CompileSucceeds;
    bool Saved;
    int Compiles;
    bool Closed;
  };
  // The row that closes the window has to stay last, since each round needs the window still open.
  const Case cases[] = {
      {"cancel", platform::ui::IdCancel, true, false, 0, false},
      {"yes, does not compile", platform::ui::IdYes, false, true, 1, false},
      {"yes, compiles", platform::ui::IdYes, true, true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_FALSE(form_.isNull());
    // Puts the file back, because the second row saves although its compile fails. The editor is
    // not reloaded, so its text gathers one more inserted line per round.
    nvxtest::WriteText(JobFile(), before);
    Edit();
    requests_ = {};
    requests_.CompileSucceeds = c.CompileSucceeds;
    driver_.AnswerMessage(c.Answer);
    const size_t records = driver_.Records().size();
    form_->close();
    // The closed window is deleted through a posted event. Without delivering it here, form_ would
    // still be set when it is checked below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(driver_.Records().size(), records + 1);
    EXPECT_EQ(driver_.Records().back().Caption, QString::fromUtf8("Bestätigen"));
    EXPECT_EQ(driver_.Records().back().Text,
              QString::fromUtf8("Kundenliste wurde geändert\r\nSoll der geänderte Job gespeichert werden?"));
    EXPECT_EQ(requests_.Compiles, c.Compiles);
    EXPECT_EQ(nvxtest::ReadText(JobFile()) != before, c.Saved);
    if (c.Saved) {
      // Searching backwards from position 0 matches only at the very start of the file. The single
      // byte E4 is the umlaut in code page 1252; in UTF-8 it would take two bytes.
      EXPECT_EQ(nvxtest::ReadText(JobFile()).rfind(".. ge\xE4ndert\n", 0), 0u) << "code page 1252 on disk";
    }
    EXPECT_EQ(form_.isNull(), c.Closed);
  }
  EXPECT_EQ(driver_.Unanswered(), 0);
}

// The answer No closes without writing or compiling. The second window is loaded and left alone,
// and no answer is queued for it, so the record count stays at the one question of the first.
TEST_F(JobFormTest, NoDropsTheEditsAndAnUnchangedJobClosesWithoutAQuestion) {
  const std::string before = nvxtest::ReadText(JobFile());
  Edit();
  driver_.AnswerMessage(platform::ui::IdNo);
  form_->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form_.isNull());
  EXPECT_EQ(nvxtest::ReadText(JobFile()), before);
  EXPECT_EQ(requests_.Compiles, 0);

  auto* unchanged = new TLmxJobForm;
  QPointer<TLmxJobForm> watch = unchanged;
  unchanged->SetFileName(JobFile());
  unchanged->Load();
  mdi_.AddWindow(*unchanged);
  unchanged->show();
  unchanged->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(driver_.Records().size(), 1u) << "only the first window asked";
}

// "&Schriftart": the print font is taken over only when the dialog is confirmed.
TEST_F(JobFormTest, PrintFontIsTakenOnlyWhenConfirmed) {
  int changes = 0;
  form_->OnJobFontChanged = [&](TLmxJobForm&) { ++changes; };
  for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
    // The answer is queued before the trigger, because the dialog runs inside it. The font is set
    // in both rounds and only the result differs, so exactly one change may be reported.
    driver_.AnswerDialog([result](QDialog& Dialog) {
      // The cast to a reference throws when the dialog that came up is not a font dialog.
      dynamic_cast<QFontDialog&>(Dialog).setCurrentFont(QFont(QStringLiteral("DejaVu Serif"), 16));
      return result;
    });
    Trigger("JobFontAct");
  }
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form_->JobFontSize, 16);
  EXPECT_NE(form_->JobFontName, "Arial");
  EXPECT_EQ(driver_.Unanswered(), 0);
}

// An error's position: from the line's first character that is no blank or
// tab up to the column, or to the line's end when the column lies before it.
TEST(PlainSourceEditor, ErrorPositionStartsAtTheLinesFirstCharacter) {
  std::unique_ptr<ILmxSourceEditor> editor = LmxCreatePlainSourceEditor();
  editor->SetText(QStringLiteral("a\n   x := 1 +\n\t b\n"));
  struct Case {
    int Line;
    int Column;
    const char* Selected;
  };
  // Columns count from 0 and the end is exclusive. In "   x := 1 +" the first character stands at
  // 3, so column 7 selects 3 to 6, "x :=". Column 3 would select nothing and takes the whole line,
  // as column 0 does; 99 stops at the line's end.
  const Case cases[] = {{2, 0, "x := 1 +"}, {2, 3, "x := 1 +"}, {2, 7, "x :="}, {2, 99, "x := 1 +"},
                        {3, -1, "b"},       {1, 1, "a"}};
  for (const Case& c : cases) {
    editor->SelectErrorPosition(c.Line, c.Column);
    EXPECT_EQ(editor->CaretLine(), c.Line) << c.Line << ":" << c.Column;
    EXPECT_EQ(editor->WordAtCaret(), QString::fromLatin1(c.Selected)) << c.Line << ":" << c.Column;
  }
  editor->SetActiveLine(3);
  EXPECT_EQ(editor->ActiveLine(), 3);
  editor->SetActiveLine(9);
  EXPECT_EQ(editor->ActiveLine(), 0) << "no such line: none shown";
}

} // namespace jobformtest
