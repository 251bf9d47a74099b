// The module editor window: its file name rule, the close question (Yes
// saves and closes whatever the compile handler does), the primary table it
// owns, its menus and keys, Ctrl+U beside the environment's abort key, and a
// grab of the window with a breakpoint, an error mark and colours.
#include <QAction>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QTest>

#include "designers/menus/LmxMenuUtils.h"
#include "designers/sourceeditor/LmxModuleFrm.h"
#include "designers/sourceeditor/LmxSourceMemo.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtUiPump.h"
#include "tests/designers/sourceeditor/SourceEditorTestSupport.h"
#include "tests/designers/sourceeditor/SourceHostTestSupport.h"

namespace {

using designers::TLmxModuleForm;
using platform::ui::ModalDriver;

TEST(LmxModuleFileName, AppendsModUnlessTheNameContainsIt) {
  // The extension counts wherever it stands and in any case: "x.model.txt" contains ".mod" and
  // stays, while "Kunden.Mo" does not and gets it. An empty name becomes just ".mod". Each name
  // goes through both the function and a window, which must agree.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Kunden", "Kunden.mod"},     {"A.MOD", "A.MOD"},       {"x.model.txt", "x.model.txt"},
      {"Kunden.Mo", "Kunden.Mo.mod"}, {"prj\\Kunden", "prj\\Kunden.mod"}, {"", ".mod"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(designers::LmxModuleFileName(name), expected) << name;
    TLmxModuleForm window;
    window.SetFileName(name);
    EXPECT_EQ(window.FileName(), expected) << name;
  }
}

// A module window in a document area over Kunden.mod ("Zeile 1" ... "Zeile 3").
class LmxModuleFrm : public ::testing::Test {
protected:
  // Also called from inside tests to make a new window after the old one has closed, so it must
  // work more than once on the same folder and area.
  void SetUp() override {
    area.resize(800, 600);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    file = dir.File("Kunden");
    // The path is kept without the extension: SetFileName adds it, but writing the file directly
    // has to spell it out.
    nvxtest::WriteText(file + ".mod", kText);
    window = designers::LmxCreateModuleForm(nullptr);
    window->ModuleName = "Kunden";
    window->SetFileName(file);
    window->LoadModule();
    area.AddWindow(*window);
    window->show();
  }
  void TearDown() override {
    if (window) {
      // Clearing the flag first keeps close() from asking whether to save, a question no driver
      // would answer here.
      window->Editor().SetModified(false);
      window->close();
    }
    // The closed window is deleted through a deferred event. Running it now removes the window
    // before the area and the folder are destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Closes the window and lets deferred deletions run: whether it is gone.
  bool CloseWindow() {
    // No event loop runs between the steps of a test, so the deferred deletion has to be sent by
    // hand. The QPointer turns null when the object is destroyed, and a close that was cancelled
    // leaves it set.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window.isNull();
  }

  // A member so that it can reach the window and the area; it is run once for each order of
  // installing the pump.
  void ExpectCtrlUUnindents();

  // The second line starts with two spaces, which the Ctrl+U test removes.
  static constexpr const char* kText = "Zeile 1\r\n  Zeile 2\r\nZeile 3\r\n";
  nvxtest::TempDir dir;
  platform::ui::MdiHost area;
  std::string file; // without ".mod"
  // Does not own the window; it only follows it and becomes null once the window is deleted.
  QPointer<TLmxModuleForm> window;
};

TEST_F(LmxModuleFrm, TheCloseQuestionSavesOnYesWithoutCompiling) {
  struct Case {
    const char* Name;
    bool Typed;
    int Answer; // 0: no question expected
    bool Closes;
    std::string FileAfter;
  };
  // Typing goes in at the start of the freshly loaded text, so the X stands before the first line.
  const std::string edited = std::string("X") + kText;
  const std::vector<Case> cases = {
      {"Yes saves and closes", true, platform::ui::IdYes, true, edited},
      {"No closes without saving", true, platform::ui::IdNo, true, kText},
      {"Cancel keeps the window", true, platform::ui::IdCancel, false, kText},
      {"an unchanged module closes without a question", false, 0, true, kText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Yes and No close the window, so the next round needs a new one. Cancel keeps it, and the
    // last round goes on with that same window.
    if (!window) SetUp();
    // The Yes round leaves the X in the file, and the Cancel round leaves it in the editor.
    // Writing and loading again gives each round the same unmodified start.
    nvxtest::WriteText(file + ".mod", kText);
    window->LoadModule();
    int compiles = 0;
    // Set again in each round because it captures that round's counter by reference; a window kept
    // after Cancel would otherwise hold a reference to a variable that is gone.
    window->OnCompile = [&compiles](TLmxModuleForm&, bool& Success) {
      ++compiles;
      Success = true; // the main window's handler: answers true, saves nothing
    };
    if (c.Typed) QTest::keyClicks(&window->Editor().Memo(), "X");
    // A new driver for each round starts with no records, so the count below covers this close
    // alone.
    ModalDriver driver;
    if (c.Answer != 0) driver.AnswerMessage(c.Answer);
    EXPECT_EQ(CloseWindow(), c.Closes);
    EXPECT_EQ(nvxtest::ReadText(file + ".mod"), c.FileAfter);
    EXPECT_EQ(compiles, 0);
    // An ASSERT, because the lines below read the first record.
    ASSERT_EQ(driver.Records().size(), c.Answer != 0 ? 1u : 0u);
    if (c.Answer != 0) {
      // The question names the module by ModuleName, not by its path.
      EXPECT_EQ(driver.Records()[0].Text, u"Kunden wurde geändert\r\nMöchten Sie das geänderte Modul speichern?"_qs);
      EXPECT_EQ(driver.Records()[0].Caption, platform::ui::MessageCaption(platform::ui::TMessageKind::Confirmation));
    }
    if (!c.Closes) {
      EXPECT_TRUE(window->IsModified()) << "the edits stay";
    }
  }
}

TEST_F(LmxModuleFrm, AFailedSaveOnYesKeepsTheWindowAndTheEdits) {
  // The folder "fehlt" does not exist, so writing the module there fails.
  window->SetFileName(dir.File("fehlt/Kunden"));
  QTest::keyClicks(&window->Editor().Memo(), "X");
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdYes);
  // Two answers in the order they are needed: Yes to the question, then OK to the message that
  // reports the failed save. The second record is therefore the error.
  driver.AnswerMessage(platform::ui::IdOk);
  EXPECT_FALSE(CloseWindow());
  ASSERT_EQ(driver.Records().size(), 2u);
  EXPECT_TRUE(driver.Records()[1].Text.contains(u"kann nicht geschrieben werden"_qs)) << driver.Records()[1].Text.toStdString();
  EXPECT_TRUE(window->IsModified());
}

TEST_F(LmxModuleFrm, AMissingModuleIsReportedAndNothingIsWritten) {
  // Only the name changes here; the editor still holds the text loaded in SetUp, unmodified, so
  // closing has nothing to ask or save.
  window->SetFileName(dir.File("Neu"));
  try {
    window->LoadModule();
    // FAIL() records the failure and returns without throwing, so the catch below sees only what
    // LoadModule throws.
    FAIL() << "loaded a missing file";
  } catch (const platform::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("wurde nicht gefunden"), std::string::npos) << e.what();
  }
  ModalDriver driver;
  EXPECT_TRUE(CloseWindow());
  EXPECT_TRUE(driver.Records().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("Neu.mod")));
}

TEST_F(LmxModuleFrm, MenusGroupsAndKeys) {
  QStringList titles;
  // Each entry joins a menu's title and its group index, so "&Suchen/3" is the search menu in
  // group 3. One comparison then covers titles, groups and order.
  for (QAction* item : window->Body().menuBar()->actions())
    titles << item->text() + u'/' + QString::number(designers::GroupIndexOf(*item->menu()));
  EXPECT_EQ(titles, (QStringList{u"&Bearbeiten/2"_qs, u"&Suchen/3"_qs, u"&Modul/4"_qs}));
  struct Case {
    const char* Action;
    const char* Caption;
    QKeySequence Shortcut;
  };
  for (const Case& c : {Case{"ActSearchFind", "&Suchen...", QKeySequence(Qt::CTRL | Qt::Key_F)},
                        Case{"ActSearchFindNext", "&Weitersuchen", QKeySequence(Qt::Key_F3)},
                        Case{"ActModuleRunProcedure", "Prozedur &ausführen...", QKeySequence(Qt::Key_F9)},
                        Case{"EditCommentLines", "Zeilen kommentieren", QKeySequence(Qt::CTRL | Qt::Key_K)},
                        Case{"EditUnIndentLines", "Zeilen ausrücken", QKeySequence(Qt::CTRL | Qt::Key_U)},
                        Case{"ActEditInsertExpression", "&Ausdruck einfügen...", QKeySequence(Qt::CTRL | Qt::Key_E)}}) {
    const QAction* action = window->Actions().FindByName(QString::fromLatin1(c.Action));
    ASSERT_NE(action, nullptr) << c.Action;
    EXPECT_EQ(action->text(), QString::fromUtf8(c.Caption)) << c.Action;
    EXPECT_EQ(action->shortcut(), c.Shortcut) << c.Action;
  }
  const auto* compileItem = window->findChild<QAction*>(QStringLiteral("ModuleCompileItem"));
  ASSERT_NE(compileItem, nullptr);
  // shortcut() would return only the first key, so the whole list is compared, including its
  // order.
  EXPECT_EQ(compileItem->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F9), QKeySequence(Qt::SHIFT | Qt::Key_F9)}));

  int runs = 0;
  bool compiled = false;
  window->OnRunProcedure = [&runs](TLmxModuleForm&) { ++runs; };
  // One assignment reports success to the window and notes that the handler ran.
  window->OnCompile = [&compiled](TLmxModuleForm&, bool& Success) { Success = compiled = true; };
  // Shortcuts reach only an active window (a real X server has no window
  // manager here to activate it).
  area.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
  area.setActiveSubWindow(window);
  window->Editor().Memo().setFocus();
  QTest::keyClick(&window->Editor().Memo(), Qt::Key_F9);
  EXPECT_EQ(runs, 1);
  // Shift+F9 is the second key of the compile item, while plain F9 above runs a procedure; the two
  // must not be mixed up.
  QTest::keyClick(&window->Editor().Memo(), Qt::Key_F9, Qt::ShiftModifier);
  EXPECT_TRUE(compiled);
  EXPECT_EQ(window->GetStatusBar(), &window->Editor().StatusBar());
  ASSERT_NE(window->GetToolBar(), nullptr);
  TLmxFormConfiguration placement;
  window->SavePlacement(placement, 1);
  EXPECT_EQ(placement.DesignFlag, 1) << "an editor's placement";
}

TEST_F(LmxModuleFrm, CtrlUUnindentsAndAbortsNothing) {
  // The environment installs its pump (and abort key) at start-up, before
  // any editor exists, and again here after the window was made.
  for (const bool pumpFirst : {true, false}) {
    SCOPED_TRACE(pumpFirst ? "pump before the window" : "pump after the window");
    if (pumpFirst) {
      NvxInstallUiPump(std::make_unique<platform::ui::QtUiPump>());
      // Ctrl+U and the other keys edit the text, so the flag is cleared to let the window close
      // without a question.
      window->Editor().SetModified(false);
      ASSERT_TRUE(CloseWindow());
      SetUp();
    } else {
      NvxResetUiPump();
      window->LoadModule();
      NvxInstallUiPump(std::make_unique<platform::ui::QtUiPump>());
    }
    ExpectCtrlUUnindents();
  }
  // The pump is shared by the whole process, so it is removed before other tests run.
  NvxResetUiPump();
}

void LmxModuleFrm::ExpectCtrlUUnindents() {
  QApplication::setActiveWindow(&area);
  area.setActiveSubWindow(window);
  designers::TLmxSourceMemo& memo = window->Editor().Memo();
  // setFocus does nothing on a widget that already has the focus. Clearing it first makes sure a
  // new focus event arrives after the pump was installed.
  memo.clearFocus();
  memo.setFocus();
  // Lines count from 0, so this is "  Zeile 2"; Ctrl+U takes its two leading spaces away although
  // the cursor stands further right.
  memo.SetCursorPosition(1, 4);
  QTest::keyClick(&memo, Qt::Key_U, Qt::ControlModifier);
  EXPECT_EQ(memo.LineText(1), u"Zeile 2"_qs);
  EXPECT_FALSE(NvxUiPump().CancelRequested()) << "the abort key was not taken";
  memo.SetCursorPosition(0, 2);
  QTest::keyClick(&memo, Qt::Key_I, Qt::ControlModifier);
  QTest::keyClick(&memo, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(memo.LineText(0), u"..  Zeile 1"_qs);
}

TEST_F(LmxModuleFrm, AGrabShowsBreakpointErrorAndColours) {
  // The window from SetUp is unmodified and closes without a question; the pointer is then used
  // for a new window, which TearDown closes.
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const std::string source = dir.File("Bild.mod");
  // The doubled backslashes hand the line-end escapes to the helper as text, not as real line
  // breaks.
  sourceeditortest::WriteWithTools(source,
                                   "{ Kunden zählen }\\r\\nprocedure Zaehle;\\r\\nvardef n: Integer;\\r\\n"
                                   "  primärdatei Kunden;\\r\\n  n := 0; .. Zähler\\r\\n  while n < 10\\r\\n"
                                   "    n := n + ;\\r\\n  endwhile\\r\\n  Melde(\"Straße\");\\r\\nendproc;\\r\\n",
                                   true);
  window = new TLmxModuleForm;
  window->ModuleName = "Bild";
  window->SetFileName(source);
  window->LoadModule();
  area.AddWindow(*window);
  window->showMaximized();
  // The breakpoint and the error are on different lines, so neither mark covers the other in the
  // picture.
  window->Editor().Memo().SetBreakpointLine(5, true);
  window->Editor().ShowErrorPosition(7, 10);
  // Lets the pending resize, layout and paint events run, so the grab shows the maximised window
  // with its marks.
  QApplication::processEvents();
  const QImage image = window->grab().toImage();
  // Saved in the working directory and not in the temporary folder, so the picture is still there
  // after the test.
  const std::string png = (std::filesystem::current_path() / "module-editor.png").string();
  ASSERT_TRUE(image.save(QString::fromStdString(png)));
  QSet<QRgb> colours;
  // Looking at every second pixel in both directions reads a quarter of the image. The mask drops
  // the alpha byte, so only red, green and blue are compared.
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 8) << "not blank";
  // Each colour has to occur exactly, not just nearly. The wanted values carry a full alpha byte
  // and are masked the same way before the lookup.
  for (const QRgb wanted : {QColor(Qt::blue).rgb(), QColor(0xC0, 0, 0).rgb(), QColor(Qt::red).rgb()})
    EXPECT_TRUE(colours.contains(wanted & 0xFFFFFF)) << std::hex << wanted;
}

} // namespace
