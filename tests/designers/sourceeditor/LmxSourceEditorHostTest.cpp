// The source editor over the real scripting host: breakpoints registered
// with F5 and the gutter, a compile error's position marked, the module's
// symbols offered with Ctrl+Space, parameter help, the formula builder, and
// the line a paused program stands on.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "designers/sourceeditor/LmxSourceMemo.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiText.h"
#include "tests/designers/sourceeditor/SourceHostTestSupport.h"
#include "tests/runtime/RecordingRenderer.h"

namespace {

using platform::ui::ModalDriver;

// Kunden.mod: fifteen lines of statements ("n := 12" on line 12) and an
// empty last line.
std::string SourceHostKundenModule() {
  std::string text = "vardef n: Integer\r\n";
  for (int line = 2; line <= 15; ++line) text += "n := " + std::to_string(line) + "\r\n";
  return text;
}

// Puts a visible frame over a module bound to the fixture's host. The frame itself is not given
// the host here; tests that need it call SetScripting, and the first test relies on its absence.
class LmxSourceEditorHost : public sourceeditortest::SourceHostTest {
protected:
  void SetUp() override {
    SourceHostTest::SetUp();
    module.Scripting = host.get();
    frame = std::make_unique<designers::TSourceEditorFrm>();
    frame->Module = &module;
    frame->resize(600, 400);
    frame->show();
    // The keyboard tests and the checks for a visible hint window need a window that is really
    // shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QApplication::setActiveWindow(frame.get());
    frame->Memo().setFocus();
  }
  // Undoes the links in order. Renderer and primary table are borrowed pointers, and a table made
  // in a test body is already destroyed when this runs. The frame points to the module and goes
  // before the base class takes down the rest.
  void TearDown() override {
    host->Renderer = nullptr;
    module.PrimaryTable = nullptr;
    frame.reset();
    SourceHostTest::TearDown();
  }

  // Loads the list into the module anew on each call, so the tests compare what is registered at
  // that moment and not the marks the memo shows. The lines count from 1.
  std::vector<int32_t> HostBreakpoints() {
    module.LoadBreakpoints();
    std::vector<int32_t> lines;
    for (int32_t i = 0; i < module.BreakpointCount(); ++i) lines.push_back(module.Breakpoint(i));
    return lines;
  }

  // Declared before the frame, which keeps a pointer to it: members are destroyed in reverse
  // order, so the module outlives the frame.
  TNvxEasyModule module;
  nvxtest::RecordingRenderer page; // where a run prints
  std::unique_ptr<designers::TSourceEditorFrm> frame;
};

TEST_F(LmxSourceEditorHost, F5AndTheGutterToggleBreakpointsInTheHost) {
  const std::string file = Source("Kunden.mod", SourceHostKundenModule());
  BuildAndLoad({file});
  frame->LoadFromFile(file);
  QTest::keyClick(&frame->Memo(), Qt::Key_F5);
  EXPECT_TRUE(HostBreakpoints().empty()) << "no host yet: F5 does nothing";
  frame->SetScripting(host.get());

  frame->Memo().SetCursorPosition(11, 3);
  QTest::keyClick(&frame->Memo(), Qt::Key_F5);
  EXPECT_EQ(HostBreakpoints(), std::vector<int32_t>{12});
  EXPECT_TRUE(frame->Memo().IsBreakpointLine(11));
  QTest::keyClick(&frame->Memo(), Qt::Key_F5);
  EXPECT_TRUE(HostBreakpoints().empty()) << "the second F5 removes it";
  EXPECT_FALSE(frame->Memo().IsBreakpointLine(11));

  frame->ToggleBreakpoint(4);
  frame->ToggleBreakpoint(9);
  // Empties the memo in between, so that the marks seen after loading do not come from the old
  // text.
  frame->SetText({});
  frame->LoadFromFile(file);
  EXPECT_EQ(frame->Memo().BreakpointLines(), (std::vector<int>{3, 8})) << "restored from the host on loading";
}

TEST_F(LmxSourceEditorHost, ACompileErrorIsMarkedAtItsLineAndColumn) {
  const std::string file = Source("Fehler.mod", "procedure P;\r\nvardef n: Integer;\r\n   n := (1 + ;\r\nendproc;\r\n");
  frame->LoadFromFile(file);
  try {
    BuildAndLoad({file});
    FAIL() << "compiled";
  } catch (const EEasyCompiler& e) {
    // ShowErrorPosition and the numbers below depend on this line, so a wrong one ends the test
    // here.
    ASSERT_EQ(e.Line, 3) << e.what();
    frame->ShowErrorPosition(e.Line, e.Column);
    ASSERT_EQ(frame->Memo().ErrorMarks().size(), 1u);
    const designers::TLmxErrorMark mark = frame->Memo().ErrorMarks()[0];
    EXPECT_EQ(mark.Line, 2);
    EXPECT_EQ(mark.Start, 3) << "from the first non-blank";
    // At column 4 or less the mark would run to the line's end, and the length below would not
    // hold.
    EXPECT_GT(e.Column, 4);
    // The line has three blanks, so the mark starts at index 3, which is column 4. An error at
    // column 14 would give 14 - 4 = 10 marked characters, index 3 to 12.
    EXPECT_EQ(mark.Length, e.Column - 4) << "up to the error's column";
    EXPECT_EQ(frame->CursorLine(), 3);
    EXPECT_EQ(frame->CursorColumn(), e.Column);
  }
}

TEST_F(LmxSourceEditorHost, CtrlSpaceListsTheSymbolsAndInsertsTheChoice) {
  const std::string file = Source("Kunden.mod", SourceHostKundenModule());
  BuildAndLoad({file});
  frame->LoadFromFile(file);
  frame->Memo().SetCursorPosition(15, 0);
  ModalDriver driver;
  QStringList offered;
  driver.AnswerDialog([&offered](QDialog& Dialog) {
    auto* list = Dialog.findChild<QListWidget*>(QStringLiteral("SymbolListBox"));
    for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
    if (list->count() > 0) list->setCurrentRow(list->count() - 1);
    return static_cast<int>(QDialog::Accepted);
  });
  QTest::keyClick(&frame->Memo(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ(driver.Unanswered(), 0);
  // The members have to be listed before they can be counted and named.
  module.ListMembers(0);
  QStringList globals;
  for (int32_t i = 0; i < module.MemberCount(); ++i) globals << platform::ui::AnsiToQString(module.MemberName(i));
  ASSERT_FALSE(offered.isEmpty());
  // Joined into one string, the lists are compared in content and order together.
  EXPECT_EQ(offered.join(u' ').toStdString(), globals.join(u' ').toStdString())
      << "the global routines, in the module's order, at a statement's start";
  EXPECT_EQ(frame->Memo().LineText(15), offered.back()) << "the choice inserted";

  // Column 3 of "n := 5" lies between ":" and "=", in the middle of an operator, so there is no
  // place for a symbol here.
  frame->Memo().SetCursorPosition(4, 3);
  driver.AnswerMessage(platform::ui::IdOk);
  frame->Actions().FindByName(QStringLiteral("ActDebugShowSymbols"))->trigger();
  // The dialog from before and one message: this time no list was opened.
  ASSERT_EQ(driver.Records().size(), 2u);
  EXPECT_TRUE(driver.Records().back().Text.contains(u"_DynamicModule.mod"_qs))
      << "where the engine cannot tell, its compile error is shown";
}

TEST_F(LmxSourceEditorHost, ParameterHelp) {
  const std::string file = Source("Kunden.mod", SourceHostKundenModule());
  BuildAndLoad({file});
  // Both lines are nine characters long, so column 9 is their end: once right after the "(", with
  // a blank between name and bracket, and once after a first argument.
  frame->SetText(u"  Melde (\n  Melde(1"_qs);
  frame->Memo().SetCursorPosition(0, 9);
  QTest::keyClick(&frame->Memo(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(frame->HintWindow().isVisible());
  EXPECT_EQ(frame->HintWindow().text(), u"Keine Hilfe verfügbar"_qs);
  QTest::keyClick(&frame->Memo(), Qt::Key_Escape);
  EXPECT_FALSE(frame->HintWindow().isVisible());
  frame->Memo().SetCursorPosition(1, 9);
  frame->ShowParameters();
  EXPECT_TRUE(frame->HintWindow().isVisible());
  QTest::keyClicks(&frame->Memo(), ")");
  EXPECT_FALSE(frame->HintWindow().isVisible()) << "\")\" closes the help";
}

TEST_F(LmxSourceEditorHost, TheFormulaBuilderReplacesTheSelection) {
  // Two tables of the same name, so that they can be told apart by their handles alone.
  auto primary = KundenTable(), sameIdent = KundenTable();
  primary->Open();
  sameIdent->Open();
  module.PrimaryTable = primary.get();
  // A leftover handle that belongs to neither table; the builder has to replace the list, not add
  // to it.
  module.TableHandles = {1234};
  // The wrong table comes first, so a search by name that takes the first match would be caught.
  frame->Tables = {sameIdent.get(), primary.get()};
  frame->SetText(u"x := alt"_qs);
  QTextCursor cursor = frame->Memo().textCursor();
  // Positions 5 to 8 cover "alt". The first call sets the anchor, the second moves the caret and
  // keeps it.
  cursor.setPosition(5);
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  frame->Memo().setTextCursor(cursor);
  ModalDriver driver;
  QString offered;
  driver.AnswerDialog([&offered](QDialog& Dialog) {
    auto& builder = static_cast<shell::dialogs::TLmxExpressionDialog&>(Dialog);
    offered = builder.GetFormula();
    builder.SetFormula(QStringLiteral("  Name  "));
    builder.ButtonOk->click();
    // Passes on the result the click on OK has set, so the test goes through the button's own
    // handling.
    return Dialog.result();
  });
  frame->InsertExpression();
  EXPECT_EQ(offered, u"alt"_qs) << "the builder starts with the selection";
  EXPECT_EQ(frame->Text(), u"x := Name"_qs) << "without the blanks around it";
  EXPECT_EQ(module.TableHandles, std::vector<int16_t>{primary->CursorHandle()})
      << "the primary table's handle, and none of another table of the same name";
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(LmxSourceEditorHost, APausedProgramShowsItsLineCentred) {
  std::string text = "vardef n: Integer\r\n";
  for (int line = 2; line <= 150; ++line) text += "n := " + std::to_string(line) + "\r\n";
  const std::string file = Source("Lauf.mod", text);
  BuildAndLoad({file});
  auto table = KundenTable();
  table->Open();
  // The program is run here and not just compiled, so the module gets its file, an open table and
  // that table's handle, and the host a renderer to print to.
  module.FileName = file;
  module.PrimaryTable = table.get();
  module.TableHandles = {table->CursorHandle()};
  host->Renderer = &page;
  frame->SetScripting(host.get());
  frame->LoadFromFile(file);
  frame->ToggleBreakpoint(120);
  ASSERT_EQ(HostBreakpoints(), std::vector<int32_t>{120});
  std::vector<int> shown;
  int top = -1;
  // Called during Run at each pause. It notes line and scroll position before letting the program
  // go on; without DebugContinue it would stay paused.
  host->OnDebugPaused = [&](TNvxEasyScripting& Host) {
    frame->ShowExecutionLine(Host.CurrentLineNo());
    shown.push_back(frame->ActiveLine());
    top = frame->Memo().TopLine();
    Host.DebugContinue();
  };
  // Nothing to wait for: the handler above has already told the program to continue.
  host->OnDebugMessageLoop = [](TNvxEasyScripting&) {};
  frame->Memo().SetCursorPosition(0, 0);
  module.Run(false);
  // Stops here if the program never paused, since back() on an empty vector is undefined.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 120) << "paused on the breakpoint's line";
  EXPECT_EQ(top, 119 - frame->Memo().VisibleLineCount() / 2) << "centred";
  EXPECT_EQ(frame->CursorLine(), 120);
}

} // namespace
