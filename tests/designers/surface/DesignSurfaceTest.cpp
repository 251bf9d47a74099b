// The design surface over plain widgets: selection and handles, moving and
// sizing by the mouse with snapping and limits, the root's rules, band
// selection, align and size operations, keys and double clicks going to the
// owner only, and the grid layer.
#include <climits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "designers/surface/DesignDrag.h"
#include "designers/surface/DesignGrid.h"
#include "designers/surface/DesignSurface.h"

using namespace designers;

namespace {

// Test double for the owner: it records what the surface reports, so a test can compare keys and
// widgets in the order they came. The two counters just count; a test that needs a clean count
// sets them back itself, as the drag test does with changes.
struct RecordingOwner final : IDesignSurfaceOwner {
  std::vector<int> keys;
  std::vector<QWidget*> doubleClicked;
  std::vector<QWidget*> selectControl;
  int selectionChanges = 0;
  int changes = 0;
  bool unlimitedRoot = false;
  QWidget* root = nullptr;

  bool SurfaceKeyDown(QKeyEvent& Event) override {
    // Takes the key code without its modifiers, so Ctrl+Left shows up as Key_Control followed by
    // Key_Left and not as one combined entry.
    keys.push_back(Event.key());
    return true;
  }
  void SurfaceControlDblClick(QWidget& Control) override { doubleClicked.push_back(&Control); }
  void SurfaceSelectControl(QWidget* Control) override { selectControl.push_back(Control); }
  void SurfaceSelectionChanged() override { ++selectionChanges; }
  void SurfaceMoveLimit(QWidget& Control, QRect& Limit) override {
    // Moves the far corner and leaves the top left as the surface gave it. QRect stores corners,
    // so INT_MAX fits as an edge, but the width of such a rectangle starting at 0 would be INT_MAX
    // + 1. Code that works with this limit has to compare edges, not sizes.
    if (unlimitedRoot && &Control == root) Limit.setBottomRight(QPoint(INT_MAX, INT_MAX));
  }
  void SurfaceChanged() override { ++changes; }
};

class DesignSurfaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(640, 480);
    // Owned by host through Qt's parent link, as the controls are owned by root; the raw pointers
    // in the fixture just observe. Root sits at (0, 0) of host, so root and host coordinates are
    // the same numbers in these tests.
    root = new QWidget(host.get());
    root->setGeometry(0, 0, 400, 300);
    root->setAutoFillBackground(true);
    first = MakeControl(16, 16, 80, 24);
    second = MakeControl(40, 80, 120, 32);
    third = MakeControl(200, 120, 60, 40);
    edit = new QLineEdit(root);
    edit->setGeometry(200, 200, 100, 24);
    owner.root = root;
    host->show();
    surface = std::make_unique<TDesignSurface>(*host, *root, owner);
    // The cast is needed because the braced list must have one element type; QWidget* beside
    // QLineEdit* would not compile. Root is not added here, as the surface got it in its
    // constructor.
    for (QWidget* control : {first, second, third, static_cast<QWidget*>(edit)}) surface->AddControl(*control);
  }
  void TearDown() override {
    // The surface goes first because it was built on references to host and root. Deleting host
    // then deletes root and the controls still under it.
    surface.reset();
    host.reset();
  }
  QWidget* MakeControl(int X, int Y, int W, int H) {
    auto* label = new QLabel(u"Feld"_qs, root);
    label->setGeometry(X, Y, W, H);
    return label;
  }
  // A press on Widget at Pos, moves to Pos + Delta in two steps, release;
  // global positions fixed at the press (the widget may move meanwhile).
  static void Drag(QWidget& Widget, QPoint Pos, QPoint Delta, Qt::KeyboardModifiers Keys = {}) {
    // The path is fixed in global coordinates. Each send converts back to the widget's local
    // position at that moment, so a widget that has already followed the first move still gets the
    // right point.
    const QPoint start = Widget.mapToGlobal(Pos);
    const auto send = [&](QEvent::Type Type, QPoint Global, Qt::MouseButtons Buttons) {
      QMouseEvent event(Type, QPointF(Widget.mapFromGlobal(Global)), QPointF(Global), Qt::LeftButton, Buttons, Keys);
      // sendEvent delivers at once and returns after handling, so no event loop has to run between
      // the steps and the result can be checked directly after Drag.
      QApplication::sendEvent(&Widget, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // QPoint divided by a number rounds to whole pixels: (13, 5) / 2 gives (7, 3). The last move
    // uses the full Delta, so this rounding does not enter the expected positions.
    send(QEvent::MouseMove, start + Delta / 2, Qt::LeftButton);
    send(QEvent::MouseMove, start + Delta, Qt::LeftButton);
    // By Qt's convention a release names the button that changed but no longer counts it among the
    // pressed ones.
    send(QEvent::MouseButtonRelease, start + Delta, Qt::NoButton);
  }
  // The centre is in host coordinates: tests use it both as a pixel in a grab of host and as a
  // press position on host.
  QPoint GrabCentre(QWidget& Control, TGrabPosition Position) {
    return surface->GrabRect(Control, Position).center();
  }

  RecordingOwner owner;
  std::unique_ptr<QWidget> host;
  QWidget* root = nullptr;
  QWidget* first = nullptr;
  QWidget* second = nullptr;
  QWidget* third = nullptr;
  QLineEdit* edit = nullptr;
  // Declared last and so destroyed first, even if TearDown did not run: the owner and the host it
  // refers to outlive it.
  std::unique_ptr<TDesignSurface> surface;
};

TEST_F(DesignSurfaceTest, ClickSelectsTheControlAndDrawsItsHandles) {
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(surface->SelectionCount(), 1);
  EXPECT_EQ(surface->FirstSelected(), first);
  ASSERT_EQ(owner.selectControl.size(), 1u);
  EXPECT_EQ(owner.selectControl.front(), first);

  // The pixel lookup takes widget coordinates as image coordinates, which agree at a device pixel
  // ratio of 1.
  const QImage shot = host->grab().toImage();
  // Relies on the grab positions being numbered from 0 to kGrabCount - 1 without gaps.
  for (int i = 0; i < kGrabCount; ++i) {
    const QPoint centre = GrabCentre(*first, static_cast<TGrabPosition>(i));
    EXPECT_EQ(shot.pixelColor(centre), QColor(Qt::black)) << "grab " << i;
  }
  // Shift adds and a second Shift click takes away; a plain click on the
  // root's area selects the root alone.
  QTest::mouseClick(second, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  // The selection keeps the order in which controls were added. That order matters elsewhere,
  // since aligning takes the first one as its model.
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{first, second}));
  QTest::mouseClick(first, Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 5));
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{second}));
  // (380, 280) is inside the 400 x 300 root but clear of the controls; the nearest, edit, ends at
  // x = 300 and y = 224.
  QTest::mouseClick(root, Qt::LeftButton, {}, QPoint(380, 280));
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{root}));
}

// The grid applies to both axes, even one that was not dragged: with step 10, y = 16 becomes 20 at
// a delta of 0. The parent's limit wins over the grid: the far corner gives 400 - 80 = 320 and 300
// - 24 = 276, and 276 is no multiple of 8.
TEST_F(DesignSurfaceTest, MouseDragMovesBySnappedSteps) {
  struct Case {
    bool snap;
    int step;
    QPoint delta;
    QPoint expected;
    bool changed;
  };
  // first starts at (16, 16)
  const Case cases[] = {
      {true, 8, {13, 5}, {32, 24}, true},     // 29, 21 to the nearest multiple of 8
      {true, 8, {-11, 20}, {8, 40}, true},    // 5 and 36 (36 / 8 = 4.5 rounds up)
      {false, 8, {13, 5}, {29, 21}, true},    // pixel exact without snapping
      {true, 10, {25, 0}, {40, 20}, true},    // 41, 16 on a grid of 10
      {true, 8, {-200, -200}, {0, 0}, true},  // kept inside the parent
      {true, 8, {1000, 1000}, {320, 276}, true},
      {true, 8, {2, 1}, {16, 16}, false},     // below the drag distance
  };
  for (const Case& c : cases) {
    // Position, counter and modified flag are put back for each case; otherwise the last case,
    // which expects no change, would see what the earlier drags left.
    first->move(16, 16);
    owner.changes = 0;
    surface->SetModified(false);
    surface->SetSnapToGrid(c.snap);
    surface->SetGridStep(c.step);
    Drag(*first, QPoint(5, 5), c.delta);
    EXPECT_EQ(first->pos(), c.expected) << c.delta.x() << "," << c.delta.y() << " snap " << c.snap;
    // A drag sends two moves, but the owner must hear of one change, and of none when the drag
    // stayed below the threshold.
    EXPECT_EQ(owner.changes, c.changed ? 1 : 0);
    EXPECT_EQ(surface->Modified(), c.changed);
  }
}

TEST_F(DesignSurfaceTest, DraggingOneOfSeveralMovesAllByTheSameDelta) {
  surface->SelectOnly(first);
  surface->AddToSelection(*second);
  // The press has no Shift. Since second is already selected, the press must leave both selected,
  // or first would stay behind at (16, 16).
  Drag(*second, QPoint(4, 4), QPoint(21, 30)); // second at (40, 80) snaps to (64, 112)
  EXPECT_EQ(second->pos(), QPoint(64, 112));
  // The snapped delta of the dragged control is used for the other too: second went by (24, 32),
  // so first goes from (16, 16) to (40, 48).
  EXPECT_EQ(first->pos(), QPoint(40, 48));
}

// Sizing snaps the moving edge, not the width. Edges count as position plus size: right is 40 +
// 120 = 160, plus 13 is 173, snapped to 176, which makes the width 136. With LeftTop the right and
// bottom edges stay at 160 and 112 while the other two move.
TEST_F(DesignSurfaceTest, DraggingAGrabSizesWithSnapping) {
  struct Case {
    TGrabPosition grab;
    QPoint delta;
    QRect expected;
  };
  // second starts at (40, 80) 120 x 32
  const Case cases[] = {
      {TGrabPosition::RightBottom, {13, 20}, QRect(40, 80, 136, 56)},  // right 173 -> 176, bottom 132 -> 136
      {TGrabPosition::LeftTop, {-13, -20}, QRect(24, 64, 136, 48)},    // left 27 -> 24, top 60 -> 64
      {TGrabPosition::MiddleBottom, {30, 20}, QRect(40, 80, 120, 56)}, // only the bottom follows
      {TGrabPosition::RightMiddle, {-300, 0}, QRect(40, 80, 1, 32)},   // at least one pixel
  };
  for (const Case& c : cases) {
    second->setGeometry(40, 80, 120, 32);
    surface->SelectOnly(second);
    // Sent to host and not to the control, because the handles are addressed in host coordinates.
    Drag(*host, GrabCentre(*second, c.grab), c.delta);
    EXPECT_EQ(second->geometry(), c.expected) << static_cast<int>(c.grab);
  }
}

TEST_F(DesignSurfaceTest, RootIsNeverDraggedAndSizesOnlyFromRightAndBottom) {
  owner.unlimitedRoot = true;
  surface->SelectOnly(root);
  // A press on the free area of root draws a band instead of moving it. This one runs from (390,
  // 290) to (290, 190) and reaches edit, so the selection may be another afterwards; the later
  // drags select root again first.
  Drag(*root, QPoint(390, 290), QPoint(-100, -100));
  EXPECT_EQ(root->geometry(), QRect(0, 0, 400, 300));

  const TGrabOptions options = surface->GrabOptionsOf(*root);
  EXPECT_FALSE(options.Movable);
  // These five grabs would shift the left or top edge. Root must stay at its origin, so they are
  // switched off in the options and must also do nothing when dragged.
  for (TGrabPosition grab : {TGrabPosition::LeftTop, TGrabPosition::MiddleTop, TGrabPosition::RightTop,
                             TGrabPosition::LeftMiddle, TGrabPosition::LeftBottom}) {
    EXPECT_FALSE(options.Enabled.test(GrabIndex(grab))) << static_cast<int>(grab);
    surface->SelectOnly(root);
    Drag(*host, GrabCentre(*root, grab), QPoint(-40, -40));
    EXPECT_EQ(root->geometry(), QRect(0, 0, 400, 300)) << static_cast<int>(grab);
  }
  // The owner's limit lets it grow past the host.
  surface->SelectOnly(root);
  // 400 + 496 = 896 and 300 + 404 = 704, both multiples of 8, so snapping does not alter them. The
  // host is 640 x 480; without unlimitedRoot the owner would leave the surface's own limit in
  // place.
  Drag(*host, GrabCentre(*root, TGrabPosition::RightBottom), QPoint(496, 404));
  EXPECT_EQ(root->geometry(), QRect(0, 0, 896, 704));
  // The root takes no part in moves by the surface either.
  surface->AddToSelection(*first);
  surface->MoveSelection(8, 8);
  EXPECT_EQ(root->pos(), QPoint(0, 0));
  EXPECT_EQ(first->pos(), QPoint(24, 24));
}

TEST_F(DesignSurfaceTest, BandOverTheRootSelectsTheControlsItTouches) {
  // Touching is enough: first reaches to x = 96 and second to (160, 112), both beyond the band.
  // Third starts at x = 200 and stays out, and so does root itself.
  Drag(*root, QPoint(10, 10), QPoint(60, 80)); // (10,10)-(70,90): first and second
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{first, second}));
}

// The first selected control stays put and gives the line: its right edge is 16 + 80 = 96, its
// bottom 40, its centre (56, 28). Third centred on it lands at 56 - 30 = 26 and 28 - 20 = 8;
// second would get 56 - 60 = -4 and is held at 0. Results such as 36 and 26 show that aligning
// does not snap to the grid.
TEST_F(DesignSurfaceTest, AlignAndSizeFollowTheFirstSelected) {
  struct Case {
    const char* name;
    TAlignCode horizontal;
    TAlignCode vertical;
    QPoint second;
    QPoint third;
  };
  // first (16,16) 80x24, second (40,80) 120x32, third (200,120) 60x40
  const Case cases[] = {
      {"left", TAlignCode::Near, TAlignCode::None, {16, 80}, {16, 120}},
      {"right", TAlignCode::Far, TAlignCode::None, {0, 80}, {36, 120}}, // 96-120 < 0: kept inside
      {"top", TAlignCode::None, TAlignCode::Near, {40, 16}, {200, 16}},
      {"bottom", TAlignCode::None, TAlignCode::Far, {40, 8}, {200, 0}},
      {"horizontal centre", TAlignCode::Center, TAlignCode::None, {0, 80}, {26, 120}},
      {"vertical centre", TAlignCode::None, TAlignCode::Center, {40, 12}, {200, 8}},
  };
  for (const Case& c : cases) {
    // Only second and third are put back, since aligning must not move first.
    second->move(40, 80);
    third->move(200, 120);
    surface->SelectOnly(first);
    surface->AddToSelection(*second);
    surface->AddToSelection(*third);
    surface->AlignSelection(c.horizontal, c.vertical);
    EXPECT_EQ(first->pos(), QPoint(16, 16)) << c.name;
    EXPECT_EQ(second->pos(), c.second) << c.name;
    EXPECT_EQ(third->pos(), c.third) << c.name;
  }
  struct SizeCase {
    TSizeCode code;
    // A side of 0 means that this dimension is not named by the code and is left alone.
    QSize size;
  };
  const SizeCase sizes[] = {{TSizeCode::LargestWidth, {120, 0}},
                            {TSizeCode::SmallestWidth, {60, 0}},
                            {TSizeCode::LargestHeight, {0, 40}},
                            {TSizeCode::SmallestHeight, {0, 24}}};
  // Still works on the selection left by the last alignment case: first, second and third. Widths
  // are 80, 120 and 60, heights 24, 32 and 40, so the limits come from different controls, not
  // from the first selected.
  for (const SizeCase& c : sizes) {
    first->resize(80, 24);
    second->resize(120, 32);
    third->resize(60, 40);
    surface->SizeSelection(c.code);
    for (QWidget* control : {first, second, third}) {
      // For a side of 0 the control's present value is taken, so the comparison tests just the
      // dimension the code names.
      const QSize expected(c.size.width() ? c.size.width() : control->width(),
                           c.size.height() ? c.size.height() : control->height());
      EXPECT_EQ(control->size(), expected) << static_cast<int>(c.code);
    }
  }
}

TEST_F(DesignSurfaceTest, KeysAndDoubleClicksGoToTheOwnerOnly) {
  edit->setFocus();
  QTest::keyClicks(edit, u"abc"_qs);
  QTest::keyClick(edit, Qt::Key_Left, Qt::ControlModifier);
  // The line edit has the focus and would normally take the letters; empty text shows that they
  // were caught before they reached it.
  EXPECT_TRUE(edit->text().isEmpty());
  // QTest presses the modifier as a key of its own, hence Key_Control before Key_Left. Releases
  // are not reported.
  EXPECT_EQ(owner.keys, (std::vector<int>{Qt::Key_A, Qt::Key_B, Qt::Key_C, Qt::Key_Control, Qt::Key_Left}));
  EXPECT_EQ(edit->pos(), QPoint(200, 200)); // the surface never moves by keys

  QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseDClick(root, Qt::LeftButton, {}, QPoint(390, 290));
  EXPECT_EQ(owner.doubleClicked, (std::vector<QWidget*>{edit, root}));
}

TEST_F(DesignSurfaceTest, InnerWidgetsStandForTheirControl) {
  auto* inner = new QLabel(u"innen"_qs, third); // made after the control was added
  inner->setGeometry(2, 2, 20, 10);
  inner->setObjectName(u"EmbeddedButton"_qs);
  // The name has to be in the list before AddControl is called with the inner widget.
  surface->TransparentControls << u"EmbeddedButton"_qs;
  surface->AddControl(*inner); // transparent: never a control of its own
  // The click lands on inner, and the surface has to go up to third, the nearest widget it knows
  // as a control.
  QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{third}));
}

TEST_F(DesignSurfaceTest, DeletedControlLeavesTheSelection) {
  surface->SelectOnly(first);
  surface->AddToSelection(*second);
  // Deleted while it is selected, as a caller may do. Qt takes a deleted child out of its parent,
  // so host does not delete it a second time in TearDown.
  delete first;
  first = nullptr;
  EXPECT_EQ(surface->Selection(), (std::vector<QWidget*>{second}));
  surface->UpdateGrabs();
  host->grab(); // paints the handles without the deleted control
}

TEST(DesignGeometry, SnapKeepInsideMoveAndSize) {
  EXPECT_EQ(SnapToStep(29, 8), 32);
  EXPECT_EQ(SnapToStep(27, 8), 24);
  // Rounds to the nearest multiple on the negative side too: -5 / 8 is about -0.6 and gives -1
  // step, where cutting off would give 0.
  EXPECT_EQ(SnapToStep(-5, 8), -8);
  EXPECT_EQ(SnapToStep(13, 1), 13); // no grid below 2
  const QRect limit(0, 0, 100, 100);
  // A rectangle over the edge is shifted, not shrunk: 90 + 20 = 110 passes 100, so x goes back to
  // 80.
  EXPECT_EQ(KeepInside(QRect(90, 95, 20, 20), limit), QRect(80, 80, 20, 20));
  EXPECT_EQ(KeepInside(QRect(-5, 10, 20, 20), limit), QRect(0, 10, 20, 20));
  // An open limit as the owner can set it for root. Its width does not fit an int, so this guards
  // against arithmetic on the limit's size.
  const QRect open(QPoint(0, 0), QPoint(INT_MAX, INT_MAX));
  EXPECT_EQ(KeepInside(QRect(5000, 5000, 20, 20), open), QRect(5000, 5000, 20, 20));
  // 100 + 5000 = 5100 lies halfway, at 637.5 steps of 8, and rounds up to 638 * 8 = 5104; 7100
  // gives 7104 likewise.
  EXPECT_EQ(SizedRect(QRect(0, 0, 100, 100), TGrabPosition::RightBottom, {5000, 7000}, 8, open),
            QRect(0, 0, 5104, 7104));
  EXPECT_EQ(MovedRect(QRect(10, 10, 20, 20), {3, 3}, 0, limit), QRect(13, 13, 20, 20));
}

// The tile's sides are multiples of the step, so the dots go on evenly where tiles meet. For step
// 7 that is 146 * 7 = 1022 and 109 * 7 = 763.
TEST(DesignGrid, TileIsTheLargestMultipleWithDotsAtEveryStep) {
  struct Case {
    int step;
    QSize screen;
    QSize tile;
  };
  const Case cases[] = {{7, {1024, 768}, {1022, 763}}, {8, {1024, 768}, {1024, 768}}, {100, {1024, 768}, {1000, 700}},
                        {1, {11, 9}, {10, 8}}}; // a step below 2 counts as 2
  const QColor back(255, 255, 255), dot(0, 0, 0);
  for (const Case& c : cases) {
    const QImage tile = MakeGridTile(c.step, c.screen, back, dot);
    ASSERT_EQ(tile.size(), c.tile) << c.step;
    const int step = std::max(c.step, 2);
    int dots = 0;
    for (int y = 0; y < tile.height(); ++y)
      for (int x = 0; x < tile.width(); ++x) {
        const bool onGrid = x % step == 0 && y % step == 0;
        if (tile.pixelColor(x, y) == dot) ++dots;
        if (onGrid != (tile.pixelColor(x, y) == dot)) {
          ADD_FAILURE() << "step " << c.step << " pixel " << x << "," << y;
          // Stops at the first wrong pixel; a shifted grid would otherwise report a failure for a
          // great many of the 1024 x 768 pixels.
          return;
        }
      }
    // Counts the dots by formula as a second check: step 7 has (1021 / 7 + 1) * (762 / 7 + 1) =
    // 146 * 109 dots, with whole-number division.
    EXPECT_EQ(dots, ((c.tile.width() - 1) / step + 1) * ((c.tile.height() - 1) / step + 1));
  }
}

TEST(DesignGrid, LayerPaintsDotsOverTheBackgroundOnlyWhileShown) {
  QWidget target;
  target.resize(50, 30);
  QPalette palette = target.palette();
  palette.setColor(QPalette::Window, QColor(200, 200, 200));
  target.setPalette(palette);
  target.setAutoFillBackground(true);
  TDesignGrid grid(target);
  grid.SetTile(MakeGridTile(7, QSize(30, 20), QColor(200, 200, 200), QColor(0, 0, 0)));
  // Tile 28 x 14: dots at x = 0, 7, 14, 21, 28 (second column), 35, 42, 49.
  grid.SetShown(true);
  QImage shot = target.grab().toImage();
  // The points lie in different copies of the tile: (28, 14) is the first dot of the copy to the
  // lower right, (49, 28) is in the third row of copies and the last pixel column, and (7, 21) is
  // in the second row.
  for (QPoint p : {QPoint(0, 0), QPoint(28, 14), QPoint(49, 28), QPoint(7, 21)})
    EXPECT_EQ(shot.pixelColor(p), QColor(0, 0, 0)) << p.x() << "," << p.y();
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(200, 200, 200));
  grid.SetShown(false);
  shot = target.grab().toImage();
  // The same pixel held a dot while the grid was shown.
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(200, 200, 200));
}

} // namespace
