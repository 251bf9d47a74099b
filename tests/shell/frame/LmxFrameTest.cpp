// The main frame without a project: titles, the command line, the hints
// memo, closing all windows, the user-mode macro items of a window's menu,
// help, dial, and an exception while closing.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "designers/menus/LmxMenuUtils.h"
#include "platform/ProgramPath.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/ModalDriver.h"
#include "shell/frame/LmxFrameHelp.h"
#include "shell/print/LmxJobPreviewFrm.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/FileContent.h"

namespace frametest {
namespace {

// A child window that may refuse to close.
class TTestChild : public TLmxStandardForm {
public:
  // The caption serves as window title and as ElementName, the name a closed window's placement is
  // stored under. Only the size is set here, so the frame picks the position when the window is
  // registered.
  TTestChild(int32_t Kind, QString Caption, bool Refuses = false) : refuses_(Refuses) {
    ElementKind = Kind;
    ElementName = Caption.toStdString();
    setWindowTitle(Caption);
    resize(200, 120);
  }

protected:
  // Gives the same answer on every call, so a refusing child never closes through the close query.
  // Deleting the object does not ask it.
  void FormCloseQuery(bool& CanClose) override { CanClose = !refuses_; }

private:
  bool refuses_;
};

class FrameTest : public ::testing::Test {
protected:
  // home_ takes its path from dir_, which is declared first and therefore already exists. The
  // frame is built in the body, after home_ is in place, because it applies its settings file at
  // creation.
  FrameTest() : home_(dir_.File("config")) {
    frame_ = std::make_unique<TLmxFrame>();
    // Records the address before giving the result, so opened_ also holds addresses whose opening
    // is reported as failed. A test sets urlHandled_ to false to play that failure.
    frame_->OpenUrl = [this](const QUrl& Url) {
      opened_.push_back(Url);
      return urlHandled_;
    };
  }

  // Registers windows of the kinds given; returns guarded pointers.
  std::vector<QPointer<TLmxStandardForm>> AddChildren(const std::vector<std::pair<int32_t, bool>>& KindsAndRefusals) {
    // The result keeps the order of registration, so children[i] belongs to entry i of the
    // argument. A QPointer turns null when its window is destroyed, which lets a test see whether
    // a window is really gone.
    std::vector<QPointer<TLmxStandardForm>> children;
    for (size_t i = 0; i < KindsAndRefusals.size(); ++i) {
      auto* child = new TTestChild(KindsAndRefusals[i].first, QString("Fenster %1").arg(i), KindsAndRefusals[i].second);
      frame_->RegisterChildWindow(*child);
      children.emplace_back(child);
    }
    return children;
  }

  // The order of these members matters: destruction runs from the bottom up, so the frame goes
  // first and writes its settings while the config home and the temporary directory still exist.
  nvxtest::TempDir dir_;
  TScopedConfigHome home_;
  platform::ui::ModalDriver driver_;
  std::vector<QUrl> opened_;
  bool urlHandled_ = true;
  std::unique_ptr<TLmxFrame> frame_;
};

TEST(FrameTitleTest, TitlesFollowTheProjectTheLevelAndTheRuntimeFlag) {
  struct TCase {
    const char* Project;
    uint8_t Level;
    bool Runtime;
    const char* Title;
  };
  // An empty project name decides first: level and runtime flag then change nothing. With a
  // project, the runtime flag leaves just its name, whatever the level. Without the flag, level 0
  // puts the program name in front, and levels 1 and 2 put it behind with the user mode suffix.
  for (const TCase& c : {TCase{"", 0, false, "Norvex Studio 4"}, TCase{"", 2, true, "Norvex Studio 4"},
                         TCase{"Adressen", 0, false, "Norvex Studio 4 - Adressen"},
                         TCase{"Adressen", 1, true, "Adressen"}, TCase{"Adressen", 2, true, "Adressen"},
                         TCase{"Adressen", 2, false, "Adressen - Norvex Studio 4 (User-Modus)"},
                         TCase{"Adressen", 1, false, "Adressen - Norvex Studio 4 (User-Modus)"}}) {
    EXPECT_EQ(LmxFrameTitle(c.Project, c.Level, c.Runtime).toStdString(), c.Title)
        << c.Project << " level " << int(c.Level) << " runtime " << c.Runtime;
  }
}

TEST(FrameCommandLineTest, TheSecondArgumentGivesTheLevel) {
  struct TCase {
    QStringList Arguments;
    const char* File;
    uint8_t Level;
    bool Runtime;
  };
  // The switch is matched exactly and by case: "/P" gives level 2 and "/p" level 1, both with
  // runtime mode. "/x", "P" without the slash and "/PP" fall back to level 0 without runtime mode,
  // yet the project file is still taken.
  for (const TCase& c : {TCase{{}, "", 0, false}, TCase{{"a.nvx"}, "a.nvx", 0, false},
                         TCase{{"a.nvx", "/P"}, "a.nvx", 2, true}, TCase{{"a.nvx", "/p"}, "a.nvx", 1, true},
                         TCase{{"a.nvx", "/x"}, "a.nvx", 0, false}, TCase{{"a.nvx", "P"}, "a.nvx", 0, false},
                         TCase{{"a.nvx", "/PP"}, "a.nvx", 0, false}}) {
    const TLmxCommandLine line = LmxParseCommandLine(c.Arguments);
    SCOPED_TRACE(c.Arguments.join(' ').toStdString());
    EXPECT_EQ(line.ProjectFile.toStdString(), c.File);
    EXPECT_EQ(line.Level, c.Level);
    EXPECT_EQ(line.RuntimeMode, c.Runtime);
  }
}

TEST_F(FrameTest, WithoutAProjectTheFrameShowsTheDesignLayout) {
  frame_->show();
  // Child widgets report isVisible() only when their ancestors are shown too, so the checks below
  // need the frame on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  EXPECT_EQ(frame_->windowTitle().toStdString(), "Norvex Studio 4");
  EXPECT_TRUE(frame_->ProjectPanel().isVisible());
  EXPECT_TRUE(frame_->FrameToolBar().isVisible());
  EXPECT_FALSE(frame_->DebugToolBar().isVisible());
  EXPECT_TRUE(frame_->TabBar().isVisible());
  EXPECT_TRUE(frame_->PageVisible("Hinweise"));
  for (const char* hidden : {"Lokale Variablen", "Standard-Elemente", "Tabellen-Element"})
    EXPECT_FALSE(frame_->PageVisible(hidden)) << hidden;
  QStringList menus;
  // Titles are compared with their mnemonic ampersands. "&Debug" is missing from the list because
  // the debugger is not active yet.
  for (QMenu* menu : frame_->ShownMenus()) menus << menu->title();
  EXPECT_EQ(menus, QStringList({"&Datei", "&Fenster", "&Hilfe"}));
  // The page of local variables follows the debugger state in both directions, so it is checked
  // after switching on and again after switching off.
  frame_->SetDebuggerActive(true);
  EXPECT_TRUE(frame_->PageVisible("Lokale Variablen"));
  frame_->SetDebuggerActive(false);
  EXPECT_FALSE(frame_->PageVisible("Lokale Variablen"));
}

// A child whose main menu has one top menu "Eigen" of a group index.
class TMenuChild : public TLmxStandardForm {
public:
  // The menu is complete before the window is registered. The group index is set on the menu's
  // action, since that is what stands in a menu bar.
  explicit TMenuChild(int GroupIndex) : bar_(std::make_unique<QMenuBar>()) {
    ElementKind = kElementKindNotRemembered;
    setWindowTitle(QStringLiteral("Eigen"));
    QMenu* menu = bar_->addMenu(QStringLiteral("Eigen"));
    designers::SetGroupIndex(*menu->menuAction(), GroupIndex);
  }
  // Hands out a plain pointer; the child keeps ownership and the bar dies with it.
  QMenuBar* GetMainMenu() override { return bar_.get(); }

private:
  std::unique_ptr<QMenuBar> bar_;
};

// The frame's top menus have the group indexes "Datei" 1, "Debug" 40,
// "Fenster" 50, "Hilfe" 51 ("Tabelle" 1 and "Hilfe" 51 in user mode): a
// child's top menu of the same index replaces one, any other stands among
// them by its index.
TEST_F(FrameTest, AChildsMenuReplacesTheFramesMenuOfItsGroupIndexAndStandsByItsIndex) {
  struct TCase {
    uint8_t Level;
    bool Debugging;
    int Group;
    QStringList Bar;
  };
  const QString own = QStringLiteral("Eigen"), file = QStringLiteral("&Datei"), debug = QStringLiteral("&Debug"),
                window = QStringLiteral("&Fenster"), help = QStringLiteral("&Hilfe"), table = QStringLiteral("&Tabelle");
  // Only a menu that is shown can be replaced. Group 40 without the debugger finds no "&Debug", so
  // the own menu just stands between 1 and 50; with the debugger it takes the place of "&Debug".
  // Likewise group 50 in user mode replaces nothing, as "&Fenster" is not there, and lands between
  // "&Tabelle" 1 and "&Hilfe" 51.
  const TCase cases[] = {
      {0, false, 0, {own, file, window, help}},
      {0, false, 1, {own, window, help}},
      {0, false, 2, {file, own, window, help}},
      {0, false, 40, {file, own, window, help}},
      {0, false, 50, {file, own, help}},
      {0, false, 51, {file, window, own}},
      {0, false, 100, {file, window, help, own}},
      {0, true, 8, {file, own, debug, window, help}},
      {0, true, 40, {file, own, window, help}},
      {0, true, 45, {file, debug, own, window, help}},
      // User mode with the table menu shown beside the active window's.
      {2, false, 0, {own, table, help}},
      {2, false, 1, {own, help}},
      {2, false, 8, {table, own, help}},
      {2, false, 50, {table, own, help}},
      {2, false, 51, {table, own}},
  };
  frame_->show();
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int(c.Level) << " debugging " << c.Debugging << " group " << c.Group);
    // The mode is switched only when it differs. The cases are sorted by level, so user mode is
    // entered once and kept to the end of the table.
    if (frame_->UserModeLevel() != c.Level) frame_->SetUserMode(c.Level);
    frame_->SetDebuggerActive(c.Debugging);
    QPointer<TLmxStandardForm> child = new TMenuChild(c.Group);
    frame_->RegisterChildWindow(*child);
    if (c.Level != 0) {
      // Closing another, inactive window brings the table menu back.
      QPointer<TLmxStandardForm> other = new TTestChild(kElementKindNotRemembered, QStringLiteral("Anderes"));
      frame_->RegisterChildWindow(*other);
      // The order counts here: registering the other window makes it the active one, so the child
      // has to be activated again before the other is closed as an inactive window.
      frame_->ActivateWindow(*child);
      ASSERT_TRUE(frame_->CloseWindow(*other));
    }
    // The expected bar holds only while the child with the own menu is active, so this is made
    // sure before the menus are read.
    ASSERT_EQ(frame_->CurrentChild(), child.data());
    QStringList shown;
    for (QMenu* menu : frame_->ShownMenus()) shown << menu->title();
    EXPECT_EQ(shown, c.Bar);
    // Deletes the window without a close query, so the next case starts with no child menu merged
    // in.
    delete child.data();
  }
  frame_->SetDebuggerActive(false);
}

// New windows cascade, each a step right of and below the one before; one
// that does not fit at the step shrinks into the room there while it keeps
// three quarters of its size, else the cascade starts again at the top-left.
// One larger than the area shrinks to it.
TEST_F(FrameTest, NewWindowsCascadeInsideTheArea) {
  const QSize sizes[] = {{1280, 780}, {850, 652}, {700, 480}, {500, 300}};
  const QSize window(488, 275);
  frame_->show();
  for (const QSize& frameSize : sizes) {
    SCOPED_TRACE(testing::Message() << "frame " << frameSize.width() << " x " << frameSize.height());
    frame_->resize(frameSize);
    // Delivers the pending layout events of the resize, so that the viewport below already has its
    // new size.
    QCoreApplication::sendPostedEvents();
    const QRect area = frame_->MdiArea().viewport()->rect();
    ASSERT_GE(area.width(), platform::ui::MdiHost::kMinimumWidth);
    ASSERT_GE(area.height(), platform::ui::MdiHost::kMinimumHeight);
    // The size a window gets at the top-left corner: its own, cut to the area where the area is
    // smaller.
    const QSize placed = window.boundedTo(area.size());
    std::vector<QPointer<TLmxStandardForm>> children;
    // The room from a place to the area's right and bottom edges.
    const auto roomAt = [&area](QPoint At) { return QSize(area.width() - At.x(), area.height() - At.y()); };
    // Integer arithmetic rounds the limits down: for the full 488 x 275 window they are 366 and
    // 206. Both directions must hold, so too little height alone is enough to restart the cascade.
    const auto keepsThreeQuarters = [&placed](QSize Room) {
      return Room.width() >= placed.width() * 3 / 4 && Room.height() >= placed.height() * 3 / 4;
    };
    QPoint before;
    int restarts = 0, shrunk = 0;
    for (int i = 0; i < 24; ++i) {
      auto* child = new TTestChild(kElementKindNotRemembered, QString("Fenster %1").arg(i));
      child->resize(window);
      frame_->RegisterChildWindow(*child);
      children.emplace_back(child);
      const QPoint at = child->pos();
      // The step is the title bar height of the child's own style, so the test holds for styles
      // with different title bars.
      const int step = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child);
      SCOPED_TRACE(testing::Message() << "window " << i << " at " << at.x() << ", " << at.y());
      // Covers both outcomes in one check: where the room at the position is large enough the size
      // is the full one, otherwise exactly what is left to the right and bottom edges.
      EXPECT_EQ(child->size(), placed.boundedTo(roomAt(at)));
      EXPECT_TRUE(area.contains(child->geometry()));
      if (child->size() != placed) ++shrunk;
      if (i == 0) {
        EXPECT_EQ(at, QPoint(0, 0));
      } else if (at == QPoint(0, 0)) {
        ++restarts;
        // A restart is right only if the skipped position, one step on from the window before, had
        // less than three quarters of the width or height left.
        EXPECT_FALSE(keepsThreeQuarters(roomAt(before + QPoint(step, step)))) << "the next step would have fitted";
      } else {
        EXPECT_EQ(at, before + QPoint(step, step));
      }
      // Also set after a restart, so the next window is measured from the top-left corner again.
      before = at;
    }
    // Guards the test itself: without a restart among the 24 windows the branch above would never
    // have run.
    EXPECT_GT(restarts, 0) << "the windows reach the area's edge";
    // Shrinking is demanded only for the two larger frames; for 700 and 500 the test leaves it
    // open.
    if (frameSize.width() >= 850) {
      EXPECT_GT(shrunk, 0) << "some shrink a little at the step";
    }
    // Clears the area, because the first window of the next frame size is expected at the top-left
    // corner again.
    for (const QPointer<TLmxStandardForm>& child : children) delete child.data();
  }
}

// A window with bounds of its own keeps them, moved into the area when they
// would leave it and it fits.
TEST_F(FrameTest, AWindowWithBoundsOfItsOwnKeepsThemInsideTheArea) {
  struct TCase {
    QRect Own;
    QPoint At;
  };
  frame_->show();
  frame_->resize(850, 652);
  QCoreApplication::sendPostedEvents();
  const QRect area = frame_->MdiArea().viewport()->rect();
  // The expected positions derive from the actual area. A window 300 wide starting 100 before the
  // right edge would stick out by 200, so it moves left to width - 300. One that starts below the
  // area moves up to height - 200, and negative coordinates become 0. The size stays the same
  // throughout.
  const TCase cases[] = {
      {{40, 30, 300, 200}, {40, 30}},
      {{area.width() - 100, 30, 300, 200}, {area.width() - 300, 30}},
      {{40, area.height() + 50, 300, 200}, {40, area.height() - 200}},
      {{-60, -20, 300, 200}, {0, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Own.x() << ", " << c.Own.y());
    auto* child = new TTestChild(kElementKindNotRemembered, QStringLiteral("Eigen"));
    // Sets a position as well as a size, unlike the resize() of the cascade test, and so gives the
    // window bounds of its own.
    child->setGeometry(c.Own);
    frame_->RegisterChildWindow(*child);
    EXPECT_EQ(child->pos(), c.At);
    EXPECT_EQ(child->size(), c.Own.size());
    delete child;
  }
}

// The job preview's status bar docks into the frame's status panel while
// the preview is active and leaves with it.
TEST_F(FrameTest, APreviewsStatusBarLeavesTheFrameWhenAnotherWindowIsActive) {
  frame_->show();
  QWidget* panel = frame_->findChild<QWidget*>(QStringLiteral("StatusBarPanel"));
  ASSERT_NE(panel, nullptr);
  // Searches the panel afresh on each call, because the label is a descendant of the panel only
  // while the status bar is docked. A missing label and a hidden one both count as not shown.
  const auto previewPanelShown = [panel] {
    const auto* page = panel->findChild<QLabel*>(QStringLiteral("StatusPanel0"));
    return page != nullptr && page->isVisible();
  };
  QPrinter printer;
  auto* preview = new TLmxJobPreviewForm(printer);
  preview->ElementKind = kElementKindNotRemembered;
  frame_->RegisterChildWindow(*preview);
  EXPECT_TRUE(previewPanelShown());
  auto* other = new TTestChild(kElementKindNotRemembered, QStringLiteral("Anderes"));
  frame_->RegisterChildWindow(*other);
  // Registering the second window makes it the active one, which is what has to send the status
  // bar back.
  ASSERT_EQ(frame_->CurrentChild(), other);
  EXPECT_FALSE(previewPanelShown()) << "back in the preview";
  frame_->ActivateWindow(*preview);
  EXPECT_TRUE(previewPanelShown()) << "docked again";
  delete other;
  delete preview;
}

// A child's tool bar wider than the room left in the frame's control bar is
// cut to the room and shows the rest behind its extension button; a wider
// frame gives it its whole width back.
TEST_F(FrameTest, AChildsToolBarKeepsInsideTheFrame) {
  frame_->show();
  frame_->resize(1280, 780);
  QCoreApplication::sendPostedEvents();
  auto* controlBar = frame_->findChild<QWidget*>(QStringLiteral("FrameControlBar"));
  ASSERT_NE(controlBar, nullptr);
  QPrinter printer;
  auto* preview = new TLmxJobPreviewForm(printer);
  preview->ElementKind = kElementKindNotRemembered;
  frame_->RegisterChildWindow(*preview);
  QToolBar* bar = preview->GetToolBar();
  // The tool bar belongs to the control bar only after the preview is registered, so its position
  // and width are read after that.
  ASSERT_EQ(bar->parentWidget(), controlBar);
  const int wanted = bar->sizeHint().width();
  // A precondition for the rest: if the bar did not fit at 1280, the later return to full width
  // would prove nothing.
  ASSERT_LT(bar->x() + wanted, controlBar->width()) << "the whole bar fits a wide frame";
  EXPECT_EQ(bar->width(), wanted);
  // This is the object name Qt gives the extension button inside a QToolBar.
  const auto* extension = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  ASSERT_NE(extension, nullptr);

  // Aims at a control bar that ends in the middle of the tool bar. With a frame and control bar of
  // 1280 each, the bar at 200 and a wanted width of 400, the frame becomes 1280 - 1280 + 200 + 200
  // = 400, while the whole bar would need 600.
  frame_->resize(frame_->width() - controlBar->width() + bar->x() + wanted / 2, 780);
  QCoreApplication::sendPostedEvents();
  ASSERT_LT(controlBar->width(), bar->x() + wanted) << "the frame is narrower than the bar";
  // QRect::right() is the last pixel inside the rectangle, so the limit is the width minus one.
  EXPECT_LE(bar->geometry().right(), controlBar->width() - 1);
  EXPECT_TRUE(extension->isVisible());

  frame_->resize(1280, 780);
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(bar->width(), wanted);
  EXPECT_FALSE(extension->isVisible());
  delete preview;
}

// The memo holds 2054 characters: a hint that does not fit empties it and
// stands alone; one that fits is appended.
TEST_F(FrameTest, AFullHintMemoIsClearedAndKeepsTheNewLine) {
  struct TCase {
    int Filled;
    int NewLength;
    bool Cleared;
  };
  // The line break between two hints counts as a character. 2040 + 1 + 12 = 2053 fits, while 2040
  // + 1 + 14 = 2055 does not, although the two texts alone would make exactly 2054. A full memo is
  // cleared even by a hint of one character.
  for (const TCase& c : {TCase{100, 10, false}, TCase{2040, 12, false}, TCase{2040, 14, true}, TCase{2054, 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.Filled << " + " << c.NewLength);
    // The cases share one frame, so each has to start from an empty memo for its lengths to be
    // right.
    frame_->ClearHints();
    const QString old(c.Filled, 'a');
    frame_->AddHint(old);
    const QString line(c.NewLength, 'n');
    frame_->AddHint(line);
    const QString text = frame_->HintsEdit().toPlainText();
    EXPECT_EQ(text, c.Cleared ? line : old + "\n" + line);
    EXPECT_LE(text.size(), kLmxHintsMaxLength);
  }
  frame_->ClearHints();
  frame_->AddHint(QString());
  EXPECT_TRUE(frame_->HintsEdit().toPlainText().isEmpty()) << "an empty hint adds nothing";
}

// Windows of kind 10 survive closing all windows wherever they stand.
TEST_F(FrameTest, CloseAllWindowsStepsOverKindTenWherever) {
  for (size_t position = 0; position < 3; ++position) {
    SCOPED_TRACE(testing::Message() << "kind 10 at " << position);
    std::vector<std::pair<int32_t, bool>> kinds = {{4, false}, {6, false}, {7, false}};
    // Puts the surviving kind in a different place on each pass, for example 4, 10, 7 on the
    // second. A walk that loses its place after skipping a window would show up here.
    kinds[position].first = kElementKindNotRemembered;
    const auto children = AddChildren(kinds);
    ASSERT_EQ(frame_->ChildCount(), 3);
    EXPECT_TRUE(frame_->CloseAllWindows());
    // The flag stands only for the duration of the walk and must be down again once it returns.
    EXPECT_FALSE(frame_->ClosingAllWindows());
    ASSERT_EQ(frame_->ChildCount(), 1);
    EXPECT_EQ(frame_->Child(0), children[position].data());
    EXPECT_EQ(frame_->Child(0)->ElementKind, kElementKindNotRemembered);
    // The survivor has to be removed by hand; the next pass expects exactly three windows after
    // adding its own.
    delete children[position].data();
    EXPECT_EQ(frame_->ChildCount(), 0);
  }
}

TEST_F(FrameTest, ARefusingChildStopsClosingAllWindows) {
  const auto children = AddChildren({{4, false}, {5, true}, {6, false}});
  EXPECT_FALSE(frame_->CloseAllWindows());
  // No event loop runs in the test, so deletions put off with deleteLater() are delivered here.
  // Otherwise the guarded pointer to the closed window could still be set.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(children[0].isNull()) << "closed before the refusal";
  ASSERT_FALSE(children[1].isNull());
  ASSERT_FALSE(children[2].isNull()) << "the walk stops at the refusal";
  EXPECT_EQ(frame_->ChildCount(), 2);
  // The windows are walked in order of registration: the first is gone, the refusing one has moved
  // up to index 0 and the third was never reached.
  EXPECT_EQ(frame_->Child(0), children[1].data());
}

TEST_F(FrameTest, ClosedWindowsKeepTheirPlacementAtTheFrontOfTheList) {
  const auto children = AddChildren({{4, false}, {kElementKindNotRemembered, false}});
  // Name and size are changed after registration, so the entry checked below shows the values at
  // closing and not those from the start.
  children[0]->ElementName = "Kunden.Formular";
  children[0]->resize(300, 200);
  ASSERT_TRUE(frame_->CloseWindow(*children[0]));
  // front() on an empty list is undefined, so the test stops here if nothing was stored.
  ASSERT_FALSE(frame_->UIConfiguration().Items.empty());
  const TLmxFormConfiguration& stored = *frame_->UIConfiguration().Items.front();
  EXPECT_EQ(stored.Name, "Kunden.Formular");
  EXPECT_EQ(stored.Kind, 4);
  EXPECT_EQ(stored.OpenAtClose, 0);
  EXPECT_EQ(stored.Width, 300);
  ASSERT_TRUE(frame_->CloseWindow(*children[1]));
  EXPECT_EQ(frame_->UIConfiguration().Items.size(), 1u) << "kind 10 is never remembered";
  // The tabs of both windows are gone, also that of the kind whose placement is not kept.
  EXPECT_EQ(frame_->TabBar().count(), 0);
}

// A module with A_b, OnOpenProject and P(x): one macro item "A b", which
// runs A_b; building again replaces the items.
TEST_F(FrameTest, MacroItemsAreTheModulesProceduresWithoutParameters) {
  QMenuBar bar;
  QMenu* macros = bar.addMenu("&Makros");
  QAction* before = macros->addAction("Vorher");
  QAction* placeholder = macros->addAction("<Makroliste>");
  // The tagged item marks where the macro items go: it ends up hidden, and they stand directly
  // behind it.
  designers::SetItemTag(*placeholder, 10505);
  QAction* after = macros->addAction("Nachher");
  // Only the first entry may become an item. The two project event procedures are left out
  // whatever their case, as the spelling "onclosePROJECT" shows, and P is left out because it has
  // a parameter.
  const std::vector<TLmxProcedureInfo> procedures = {
      {"A_b", ""}, {"OnOpenProject", ""}, {"onclosePROJECT", ""}, {"P", "x: Integer"}};
  std::vector<std::string> run;
  // The second pass builds over the result of the first; if old items were kept, "A b" would be
  // listed twice.
  for (int pass = 0; pass < 2; ++pass) {
    frame_->BuildMacroItems(bar, procedures, [&run](const std::string& Name) { run.push_back(Name); });
    QStringList visible;
    for (QAction* item : macros->actions())
      if (item->isVisible()) visible << item->text();
    EXPECT_EQ(visible, QStringList({"Vorher", "A b", "Nachher"})) << "pass " << pass;
  }
  EXPECT_FALSE(placeholder->isVisible());
  const QList<QAction*> items = macros->actions();
  // Four actions, counting the hidden placeholder at index 1, so the macro item is at index 2.
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0], before);
  EXPECT_EQ(items[3], after);
  items[2]->trigger();
  // The callback gets the procedure's real name with the underscore, not the item's text, where a
  // space replaces it.
  EXPECT_EQ(run, std::vector<std::string>{"A_b"});
  EXPECT_EQ(designers::ItemTag(*items[2]), 1);
}

TEST_F(FrameTest, HelpOpensTheTopicsFileFromTheHelpFolder) {
  const std::string folder = dir_.File("help");
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/ctxFrmMain.html") << "<html></html>";
  std::ofstream(folder + "/index.html") << "<html></html>";
  // The router has an opener of its own here, which records into the same list as the frame's and
  // always reports success.
  TLmxHtmlHelpRouter router(QString::fromStdString(folder), [this](const QUrl& Url) {
    opened_.push_back(Url);
    return true;
  });
  EXPECT_TRUE(router.ShowTopic("ctxFrmMain"));
  EXPECT_TRUE(router.ShowContents());
  // "ctxErr005" has no file in the folder. "../help/ctxFrmMain" would lead to a file that does
  // exist, so it is refused for its form and not for a missing file.
  for (const char* refused : {"ctxErr005", "../help/ctxFrmMain", "", ".hidden"}) EXPECT_FALSE(router.ShowTopic(refused)) << refused;
  // Two entries for the two successful calls: a refused topic must not reach the opener at all.
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(QString::fromStdString(folder + "/ctxFrmMain.html")));
  EXPECT_EQ(opened_[1], QUrl::fromLocalFile(QString::fromStdString(folder + "/index.html")));
}

TEST_F(FrameTest, DialOpensATelAddressOrTellsTheUser) {
  frame_->Dial(" +49 (30) 123-45 ", "Müller");
  ASSERT_EQ(opened_.size(), 1u);
  // Spaces, brackets and the hyphen are dropped and the leading plus is kept, so " +49 (30) 123-45
  // " becomes +493012345.
  EXPECT_EQ(opened_[0].toString().toStdString(), "tel:+493012345");
  EXPECT_TRUE(driver_.Records().empty());

  urlHandled_ = false;
  frame_->Dial("0301234", "Müller");
  frame_->Dial("030; rm -rf", QString());
  // One address from the first call and one from "0301234", which was passed on although opening
  // it failed. The third text is turned down before the opener is called.
  EXPECT_EQ(opened_.size(), 2u) << "a text that is no number never reaches the desktop";
  // Both failures end in a message to the user: the address nobody handled and the text that is no
  // number.
  ASSERT_EQ(driver_.Records().size(), 2u);
  EXPECT_EQ(driver_.Records()[0].Caption, "Fehler");
  EXPECT_TRUE(driver_.Records()[0].Text.contains("0301234")) << driver_.Records()[0].Text.toStdString();
}

// The settings file is applied at creation and written at destruction: the
// old key of the panel's side becomes the new one; a position of two numbers
// moves the frame and keeps its size.
TEST(FrameSettingsTest, TheSettingsFilePlacesTheFrameAndThePanel) {
  struct TCase {
    const char* Text;
    bool PanelRight;
    QPoint Position;
  };
  // In the last case both keys are present: the new one decides, so the old key's "right" is
  // ignored. An empty Position stands for no expectation about the place.
  for (const TCase& c : {TCase{"[Start]\nProjectPanalAlign=right\n", true, {}},
                         TCase{"[Start]\nPosition=10, 20\n", false, {10, 20}},
                         TCase{"[Start]\nProjectPanelAlign=links\nProjectPanalAlign=right\n", false, {}}}) {
    SCOPED_TRACE(c.Text);
    nvxtest::TempDir dir;
    TScopedConfigHome home(dir.File("config"));
    const std::string file = LmxSettingsFileName(platform::ProgramFile(), ".ini");
    // The settings file has to be there before the frame is built, and its folder may not exist
    // yet in the fresh temporary directory.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    nvxtest::WriteText(file, c.Text);
    QSize size;
    {
      // The inner block ends the frame's life before the file is read back, since the settings are
      // written by its destruction.
      TLmxFrame frame;
      EXPECT_EQ(frame.PanelRight(), c.PanelRight);
      frame.show();
      EXPECT_GT(frame.MdiArea().width(), frame.width() / 2) << "the document area beside the panel";
      if (!c.Position.isNull()) {
        EXPECT_EQ(frame.pos(), c.Position);
        // The file names only a position, so the frame must still have its default size.
        EXPECT_EQ(frame.size(), QSize(850, 652));
      }
    }
    const std::string written = nvxtest::ReadText(file);
    // The side is written under the new key in every case, also when the file read did not name a
    // side.
    EXPECT_NE(written.find(c.PanelRight ? "ProjectPanelAlign=right" : "ProjectPanelAlign=left"), std::string::npos) << written;
    if (c.PanelRight) {
      EXPECT_EQ(written.find("ProjectPanalAlign"), std::string::npos) << written;
    }
  }
}

class TThrowingFrame : public TLmxFrame {
public:
  // Closing the frame runs through this method, so the exception is raised in the middle of the
  // close handling.
  bool CloseProject() override { throw std::runtime_error("kaputt"); }
};

// An exception while closing ends the process with a non-zero code.
TEST(FrameClosingTest, AnExceptionWhileClosingEndsTheProcessWithAFailure) {
  nvxtest::TempDir dir;
  TScopedConfigHome home(dir.File("config"));
  TThrowingFrame frame;
  std::vector<int> codes;
  // Replaces the real end of the process, so the test goes on running and can check the code it
  // would have ended with.
  frame.ExitProcess = [&codes](int Code) { codes.push_back(Code); };
  frame.show();
  // The exception must not come out of close(); the window reports that it did not close, and the
  // exit is requested exactly once.
  EXPECT_FALSE(frame.close());
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_NE(codes[0], 0);
  EXPECT_FALSE(frame.ClosingByMessage());
}

} // namespace
} // namespace frametest
