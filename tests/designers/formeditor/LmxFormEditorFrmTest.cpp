// The form editor over a real form file: selection with handles, moving and
// sizing with snapping, the designed window's rules, align and size, the
// keyboard table, undo and finding elements.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QScrollArea>
#include <QScrollBar>

#include "controls/core/LmxControlTypes.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/MdiHost.h"

#include "tests/designers/formeditor/FormEditorTestSupport.h"

namespace formeditortest {
namespace {

using designers::TAlignCode;
using designers::TGrabPosition;
using designers::TSizeCode;

class FormEditorMouseTest : public FormEditorTest {};

// Takes one label through a click, a move and a resize, checking the widget in pixels and the
// model in form units after each change.
TEST_F(FormEditorMouseTest, ClickSelectsDragMovesByGridStepsAndHandlesSize) {
  OpenEditor();
  QWidget& eins = Control("Eins");
  ASSERT_EQ(eins.geometry(), QRect(40, 40, 80, 24)) << "form units at 96 pixels per inch";
  EXPECT_FALSE(editor->IsModified());

  QTest::mouseClick(&eins, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_EQ(Surface().Selection(), std::vector<QWidget*>{&eins});
  ASSERT_EQ(hooks.selected.size(), 1u) << "the selected control's callbacks";
  // The picture is taken of the edit area because GrabRect gives the handles in that widget's
  // coordinates; the drags on handles below are sent to it for the same reason.
  const QImage shot = editor->EditArea().grab().toImage();
  for (TGrabPosition grab : {TGrabPosition::LeftTop, TGrabPosition::RightBottom, TGrabPosition::MiddleBottom})
    EXPECT_EQ(shot.pixelColor(Surface().GrabRect(eins, grab).center()), QColor(Qt::black)) << static_cast<int>(grab);

  EditorDrag(eins, QPoint(4, 4), QPoint(13, 5)); // 53, 45 snap to 56, 48
  EXPECT_EQ(eins.pos(), QPoint(56, 48));
  EXPECT_TRUE(editor->IsModified());
  ASSERT_NE(ModelElement("Eins"), nullptr);
  // 56 pixels x 2.5 = 140 units, and 48 x 2.5 = 120 for the top.
  EXPECT_EQ(ModelElement("Eins")->Left, 140) << "the move is written into the model";
  EXPECT_EQ(ModelElement("Eins")->Top, 120);
  // The undo copy is the model as it stood before the change, so it still has the 100 from the
  // form file.
  ASSERT_NE(editor->UndoMask(), nullptr);
  EXPECT_EQ(editor->UndoMask()->FindElement("Eins")->Left, 100) << "the model before the move";

  // Snapping applies to the dragged edges: 136 + 20 = 156 lies halfway between 152 and 160 and
  // goes up to 160, while 72 + 10 = 82 falls back to 80.
  EditorDrag(editor->EditArea(), Surface().GrabRect(eins, TGrabPosition::RightBottom).center(), QPoint(20, 10));
  EXPECT_EQ(eins.geometry(), QRect(56, 48, 104, 32)) << "right 136 -> 160, bottom 72 -> 80";
  // The right edge at 160 pixels is 400 units.
  EXPECT_EQ(ModelElement("Eins")->Right, 400);
}

TEST_F(FormEditorMouseTest, DesignedWindowIsNeverDraggedAndSizesFromRightAndBottomOnly) {
  OpenEditor();
  QWidget& window = Window();
  EXPECT_EQ(window.property("Tag").toInt(), designers::kDesignedWindowTag);
  const QRect start = window.geometry();
  // A press on the window's caption selects it; dragging moves nothing (the
  // band goes up, away from the controls).
  EditorDrag(window, QPoint(40, 6), QPoint(150, -30));
  EXPECT_EQ(Surface().FirstSelected(), &window);
  EXPECT_EQ(window.geometry(), start);
  for (TGrabPosition grab : {TGrabPosition::LeftTop, TGrabPosition::LeftMiddle, TGrabPosition::MiddleTop}) {
    // Selects the window anew in each round, because the handle's place is taken from the selected
    // window and the drag before may have changed the selection.
    Surface().SelectOnly(&window);
    EditorDrag(editor->EditArea(), Surface().GrabRect(window, grab).center(), QPoint(-30, -30));
    EXPECT_EQ(window.geometry(), start) << static_cast<int>(grab);
  }
  Surface().SelectOnly(&window);
  EditorDrag(editor->EditArea(), Surface().GrabRect(window, TGrabPosition::RightBottom).center(), QPoint(300, 200));
  EXPECT_EQ(window.pos(), start.topLeft());
  // The drag asks for 300 x 200 more; the check leaves 50 pixels of room in each direction instead
  // of demanding an exact size.
  EXPECT_GT(window.width(), start.width() + 250) << "grows past the edit area";
  EXPECT_GT(window.height(), start.height() + 150);
  // Nor do Ctrl+arrows move it, also beside a control.
  Surface().AddToSelection(Control("Eins"));
  EXPECT_TRUE(editor->FormDesignerKeyDown(Qt::Key_Right, Qt::ControlModifier));
  EXPECT_EQ(window.pos(), start.topLeft());
  // The same key press moves the label one grid step, 40 to 48, although the window selected with
  // it stays put.
  EXPECT_EQ(Control("Eins").pos(), QPoint(48, 40));
}

TEST_F(FormEditorMouseTest, AlignAndSizeActionsFollowTheFirstSelected) {
  // Expected geometry of all three labels after one action. Alignment takes its line from the
  // first selected: for the right edge 40 + 80 = 120, so Zwei goes to 120 - 120 = 0 and Drei to
  // 120 - 60 = 60. The sizing actions take the largest or smallest value in the selection instead,
  // so the maximum width 120 comes from Zwei and changes Eins. Results are not snapped to the
  // grid: centring gives 20 and 50.
  struct Case {
    const char* action;
    QRect eins, zwei, drei;
  };
  // Eins (40,40) 80x24 first; Zwei (80,120) 120x32; Drei (200,160) 60x40.
  const Case cases[] = {
      {"ActAlignLeft", {40, 40, 80, 24}, {40, 120, 120, 32}, {40, 160, 60, 40}},
      {"ActAlignRight", {40, 40, 80, 24}, {0, 120, 120, 32}, {60, 160, 60, 40}},
      {"ActAlignTop", {40, 40, 80, 24}, {80, 40, 120, 32}, {200, 40, 60, 40}},
      {"ActAlignBottom", {40, 40, 80, 24}, {80, 32, 120, 32}, {200, 24, 60, 40}},
      {"ActAlignHorCenter", {40, 40, 80, 24}, {20, 120, 120, 32}, {50, 160, 60, 40}},
      {"ActAlignVerCenter", {40, 40, 80, 24}, {80, 36, 120, 32}, {200, 32, 60, 40}},
      {"ActAlignMaxWidth", {40, 40, 120, 24}, {80, 120, 120, 32}, {200, 160, 120, 40}},
      {"ActAlignMinWidth", {40, 40, 60, 24}, {80, 120, 60, 32}, {200, 160, 60, 40}},
      {"ActAlignMaxHeight", {40, 40, 80, 40}, {80, 120, 120, 40}, {200, 160, 60, 40}},
      {"ActAlignMinHeight", {40, 40, 80, 24}, {80, 120, 120, 24}, {200, 160, 60, 24}},
  };
  OpenEditor();
  QWidget& eins = Control("Eins");
  QWidget& zwei = Control("Zwei");
  QWidget& drei = Control("Drei");
  for (const Case& c : cases) {
    // Each row starts from the same geometry, as the action before has moved or resized the
    // labels.
    eins.setGeometry(40, 40, 80, 24);
    zwei.setGeometry(80, 120, 120, 32);
    drei.setGeometry(200, 160, 60, 40);
    // The order matters: Eins comes first and is the reference for the alignments.
    Surface().SetSelection({&eins, &zwei, &drei});
    QAction* action = editor->Actions().FindByName(QString::fromLatin1(c.action));
    ASSERT_NE(action, nullptr) << c.action;
    EXPECT_TRUE(action->isEnabled()) << c.action << ": enabled for several controls";
    action->trigger();
    EXPECT_EQ(eins.geometry(), c.eins) << c.action;
    EXPECT_EQ(zwei.geometry(), c.zwei) << c.action;
    EXPECT_EQ(drei.geometry(), c.drei) << c.action;
    // The model must follow the widget: centred at 20 pixels, Zwei has Left 50 in form units.
    EXPECT_EQ(ModelElement("Zwei")->Left, controls::UnscaleX(c.zwei.left())) << c.action;
  }
  Surface().SelectOnly(&eins);
  EXPECT_FALSE(editor->Actions().FindByName(u"ActAlignLeft"_qs)->isEnabled()) << "one control: nothing to align";
}

class FormEditorKeysTest : public FormEditorTest {};

TEST_F(FormEditorKeysTest, KeyboardTable) {
  enum class TSel { None, Eins, Window };
  // One key press with its starting state and expected outcome. Ctrl moves and Shift sizes at the
  // right or bottom edge, by 8 pixels with snapping and by 1 without: Shift+Right makes 80 into
  // 88, Shift+Up makes 24 into 23. With both modifiers held, Ctrl wins.
  struct Case {
    const char* name;
    TSel selection;
    bool snap;
    int key;
    Qt::KeyboardModifiers modifiers;
    QRect eins;    // Eins afterwards, from (40, 40) 80 x 24
    QSize window;  // the window's growth
    // Ctrl+Left on the window sets this although nothing moves; a plain arrow, or a key without a
    // selection, does not.
    bool modified;
  };
  const Case cases[] = {
      {"no selection", TSel::None, true, Qt::Key_Left, Qt::ControlModifier, {40, 40, 80, 24}, {0, 0}, false},
      {"Ctrl+Left, no snapping", TSel::Eins, false, Qt::Key_Left, Qt::ControlModifier, {39, 40, 80, 24}, {0, 0}, true},
      {"Ctrl+Left, grid 8", TSel::Eins, true, Qt::Key_Left, Qt::ControlModifier, {32, 40, 80, 24}, {0, 0}, true},
      {"Ctrl+Down, grid 8", TSel::Eins, true, Qt::Key_Down, Qt::ControlModifier, {40, 48, 80, 24}, {0, 0}, true},
      {"Ctrl+Shift+Right moves", TSel::Eins, true, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier,
       {48, 40, 80, 24}, {0, 0}, true},
      {"Shift+Right sizes", TSel::Eins, true, Qt::Key_Right, Qt::ShiftModifier, {40, 40, 88, 24}, {0, 0}, true},
      {"Shift+Up sizes", TSel::Eins, false, Qt::Key_Up, Qt::ShiftModifier, {40, 40, 80, 23}, {0, 0}, true},
      {"Ctrl+Left leaves the window", TSel::Window, true, Qt::Key_Left, Qt::ControlModifier, {40, 40, 80, 24}, {0, 0},
       true},
      {"Shift+Right sizes the window", TSel::Window, true, Qt::Key_Right, Qt::ShiftModifier, {40, 40, 80, 24},
       {8, 0}, true},
      {"plain arrow", TSel::Eins, true, Qt::Key_Left, Qt::NoModifier, {40, 40, 80, 24}, {0, 0}, false},
  };
  OpenEditor();
  QWidget& eins = Control("Eins");
  for (const Case& c : cases) {
    eins.setGeometry(40, 40, 80, 24);
    // The size is measured anew in each round, because the window keeps any growth from an earlier
    // row and only the difference is compared.
    const QSize window = Window().size();
    Surface().SetSnapToGrid(c.snap);
    if (c.selection == TSel::None) Surface().ClearSelection();
    if (c.selection == TSel::Eins) Surface().SelectOnly(&eins);
    if (c.selection == TSel::Window) Surface().SelectOnly(&Window());
    // Comes after the label is reset and the selection made, so that only the key press can set
    // the flag.
    Surface().SetModified(false);
    // Through the surface, as the user types on the selected control.
    QTest::keyClick(&eins, static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_EQ(eins.geometry(), c.eins) << c.name;
    EXPECT_EQ(Window().size() - window, c.window) << c.name;
    EXPECT_EQ(editor->IsModified(), c.modified) << c.name;
  }
}

// Undo holds one step: the first call takes back the resize (height 40 to 32) but keeps the move
// to 88, and the second neither goes further back to 80 nor brings the resize back.
TEST_F(FormEditorKeysTest, UndoTwiceRestoresTheSameState) {
  OpenEditor();
  Surface().SelectOnly(&Control("Zwei"));
  ASSERT_TRUE(editor->FormDesignerKeyDown(Qt::Key_Right, Qt::ControlModifier));
  ASSERT_TRUE(editor->FormDesignerKeyDown(Qt::Key_Down, Qt::ShiftModifier));
  ASSERT_EQ(Control("Zwei").geometry(), QRect(88, 120, 120, 40));
  ASSERT_TRUE(editor->Actions().FindByName(u"ActEditUndo"_qs)->isEnabled());
  // Finds the controls by name on every call, because undo hooks the controls again and references
  // from before it may be stale.
  const auto geometries = [this] {
    std::vector<QRect> rects;
    for (const char* name : {"Eins", "Zwei", "Drei", "NameEdit", "BetragEdit"}) rects.push_back(Control(name).geometry());
    return rects;
  };
  editor->Undo();
  const std::vector<QRect> once = geometries();
  EXPECT_EQ(once[1], QRect(88, 120, 120, 32)) << "the state before the last change";
  EXPECT_EQ(Surface().FirstSelected(), &Window());
  editor->Undo();
  EXPECT_EQ(geometries(), once);
  // 88 pixels x 2.5 = 220 units, and the bottom edge at 120 + 32 = 152 pixels gives 380.
  EXPECT_EQ(ModelElement("Zwei")->Left, 220);
  EXPECT_EQ(ModelElement("Zwei")->Bottom, 380);
  EXPECT_TRUE(editor->IsModified());
  // 6 at opening plus 6 for each of two undos; the sixth control is the edit far above the page.
  EXPECT_EQ(hooks.hooked, 18) << "six controls hooked at the start and again after each undo";
}

TEST_F(FormEditorKeysTest, CtrlFSelectsTheWindowAndFindingAnElementSelectsIt) {
  OpenEditor();
  Surface().SelectOnly(&Control("Eins"));
  // The count is taken after the label is selected, so the comparison below covers the key press
  // alone.
  const size_t selectEvents = hooks.selected.size();
  QTest::keyClick(&Control("Eins"), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&Window()});
  EXPECT_EQ(hooks.selected.size(), selectEvents) << "no select event for Ctrl+F";

  // Answers are queued before the key press, since the dialogs run modally while it is handled.
  // Ctrl+M uses up the input and the message, and Ctrl+Shift+F opens the same search with the next
  // input.
  driver.AnswerInput(u"Nirgends"_qs);
  driver.AnswerMessage(platform::ui::IdOk);
  QTest::keyClick(&Window(), Qt::Key_M, Qt::ControlModifier);
  driver.AnswerInput(u"Drei"_qs);
  QTest::keyClick(&Window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  // Three dialogs: the failed search shows an input and a message, the successful one only an
  // input.
  ASSERT_EQ(driver.Records().size(), 3u);
  EXPECT_EQ(driver.Records()[0].Caption, u"Suche Formularelement"_qs);
  EXPECT_EQ(driver.Records()[0].Text, u"Elementname"_qs);
  EXPECT_EQ(driver.Records()[1].Text, u"Element nicht gefunden"_qs);
  EXPECT_EQ(driver.Records()[1].Caption, u"Information"_qs);
  EXPECT_EQ(Surface().Selection(), std::vector<QWidget*>{&Control("Drei")});
}

// Shown in a window area without a stored size, the editor holds the
// designed window (600 x 400) whole, without scroll bars, as far as the area
// allows; a stored size is kept.
TEST_F(FormEditorTest, InAWindowAreaTheDesignedWindowShowsWithoutScrollBars) {
  struct Case {
    QSize area;
    QSize stored; // empty: none
    bool whole;
  };
  const Case cases[] = {{QSize(1280, 780), QSize(), true},
                        {QSize(500, 350), QSize(), false},
                        {QSize(1280, 780), QSize(520, 310), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area.width());
    SCOPED_TRACE(c.stored.width());
    platform::ui::MdiHost area;
    area.resize(c.area);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Builds the request here instead of using the fixture's helper, which would resize and show
    // the editor before it is placed in the area.
    designers::TLmxFormEditorRequest request;
    request.FileName = formFile;
    request.Table = database.NewTable();
    request.ElementName = "Kunden.Maske";
    request.ClassName = "Maske";
    request.Hooks = &hooks;
    editor = designers::OpenFormEditor(std::move(request));
    ASSERT_NE(editor.data(), nullptr);
    // The stored size is restored before the editor joins the area, so that the area meets an
    // editor with a placement. In the third row 520 x 310 is smaller than the 600 x 400 window, so
    // scroll bars are expected even in a large area.
    if (!c.stored.isEmpty()) {
      TLmxFormConfiguration stored;
      stored.Width = c.stored.width();
      stored.Height = c.stored.height();
      editor->RestorePlacement(&stored);
    }
    area.AddWindow(*editor);
    editor->show();
    // Delivers queued events, so that pending layout work is done before the scroll bars are read.
    QCoreApplication::sendPostedEvents();
    // A QScrollArea puts its content inside a viewport widget, so the scroll area is the edit
    // area's grandparent.
    auto* scroll = qobject_cast<QScrollArea*>(editor->EditArea().parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible(), c.whole);
    if (!c.stored.isEmpty())
      EXPECT_EQ(editor->size(), c.stored);
    else
      EXPECT_TRUE(area.viewport()->rect().contains(QRect(QPoint(), editor->size()))) << "bounded by the area";
    // Deletes the editor while its area still exists. The QPointer turns null, so TearDown has
    // nothing left to delete.
    delete editor.data();
  }
}

} // namespace
} // namespace formeditortest
