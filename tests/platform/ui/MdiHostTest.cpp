// The frame's window area: normal bounds kept, windows kept from its left and
// top edges, new windows fitted to it, and its two tilings.
#include "platform/ui/MdiHost.h"

#include <gtest/gtest.h>

#include <optional>

#include <QMdiSubWindow>
#include <QStyle>

namespace mdihosttest {

class MdiHostTest : public ::testing::Test {
protected:
  MdiHostTest() {
    host.resize(600, 400);
    host.show();
    for (int i = 0; i < 3; ++i) {
      windows[i] = new QMdiSubWindow;
      host.AddWindow(*windows[i]);
      windows[i]->setGeometry(10 * i, 10 * i, 200, 150);
      windows[i]->show();
    }
  }

  platform::ui::MdiHost host;
  QMdiSubWindow* windows[3];
};

TEST_F(MdiHostTest, TheNormalBoundsOutliveMaximisingAndMinimising) {
  windows[1]->setGeometry(30, 40, 220, 160);
  windows[1]->showMaximized();
  EXPECT_NE(windows[1]->geometry(), QRect(30, 40, 220, 160));
  EXPECT_EQ(host.NormalGeometry(*windows[1]), QRect(30, 40, 220, 160));
  windows[1]->showMinimized();
  EXPECT_EQ(host.NormalGeometry(*windows[1]), QRect(30, 40, 220, 160));
}

// A window larger than the area, placed by the area or moved by a program,
// keeps its title bar and left edge in the area.
TEST_F(MdiHostTest, AWindowLargerThanTheAreaStartsAtItsCorner) {
  auto* wide = new QMdiSubWindow;
  wide->resize(900, 600);
  host.AddWindow(*wide);
  wide->show();
  EXPECT_GE(wide->x(), 0);
  EXPECT_GE(wide->y(), 0);
  wide->move(-150, -20);
  EXPECT_EQ(wide->pos(), QPoint(0, 0));
  wide->move(50, -20);
  EXPECT_EQ(wide->pos(), QPoint(50, 0));
  EXPECT_EQ(wide->size(), QSize(900, 600)) << "only moved";
}

// A new window wider or taller than the area shrinks to it, down to the
// minimum, and goes where its title bar and as much as fits stay inside; one
// with a place of its own keeps its size unless that is larger than the area.
TEST(MdiHostPlaceTest, ANewWindowIsFittedIntoTheArea) {
  using platform::ui::MdiHost;
  struct TCase {
    QSize Area;
    QSize Window;
    std::optional<QPoint> Own;
    QRect Placed;
  };
  const int minW = MdiHost::kMinimumWidth, minH = MdiHost::kMinimumHeight;
  const TCase cases[] = {
      {{800, 500}, {400, 300}, {}, {0, 0, 400, 300}},
      {{800, 500}, {1000, 300}, {}, {0, 0, 800, 300}},
      {{800, 500}, {600, 900}, {}, {0, 0, 600, 500}},
      {{1280, 700}, {1400, 900}, {}, {0, 0, 1280, 700}},
      {{150, 100}, {400, 300}, {}, {0, 0, minW, minH}},
      {{150, 100}, {180, 90}, {}, {0, 0, 180, 90}}, // below the minimum already: kept
      {{800, 500}, {300, 200}, QPoint(100, 50), {100, 50, 300, 200}},
      {{800, 500}, {300, 200}, QPoint(700, 450), {500, 300, 300, 200}},
      {{800, 500}, {300, 200}, QPoint(-40, -10), {0, 0, 300, 200}},
      {{800, 500}, {1000, 600}, QPoint(100, 50), {0, 0, 800, 500}},
      {{800, 500}, {900, 300}, QPoint(100, 50), {0, 50, 800, 300}},
      {{150, 100}, {400, 300}, QPoint(30, 20), {0, 0, minW, minH}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.Area.width() << " x " << c.Area.height() << ", window "
                                    << c.Window.width() << " x " << c.Window.height() << (c.Own ? ", own place" : ""));
    MdiHost host;
    host.show();
    host.resize(c.Area + host.size() - host.viewport()->size());
    ASSERT_EQ(host.viewport()->size(), c.Area);
    auto* window = new QMdiSubWindow;
    window->resize(c.Window);
    host.AddWindow(*window);
    window->show();
    host.PlaceNewWindow(*window, c.Own);
    EXPECT_EQ(window->geometry(), c.Placed);
    EXPECT_EQ(host.NormalGeometry(*window), c.Placed);
  }
}

// New windows step on from the one before; one that does not fit at the step
// shrinks into the room there while it keeps three quarters of its size, and
// else starts again at the top-left.
TEST(MdiHostPlaceTest, TheCascadeShrinksAWindowALittleOrStartsAgain) {
  platform::ui::MdiHost host;
  host.show();
  host.resize(QSize(800, 500) + host.size() - host.viewport()->size());
  ASSERT_EQ(host.viewport()->size(), QSize(800, 500));
  int step = 0; // a title bar's height
  const auto place = [&host, &step](QSize Size) {
    auto* window = new QMdiSubWindow;
    window->resize(Size);
    host.AddWindow(*window);
    window->show();
    host.PlaceNewWindow(*window, std::nullopt);
    step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return window->geometry();
  };
  EXPECT_EQ(place({400, 300}), QRect(0, 0, 400, 300));
  ASSERT_GT(step, 0);
  ASSERT_LT(step, 60);
  EXPECT_EQ(place({400, 490}), QRect(step, step, 400, 500 - step)) << "a little taller than the room";
  EXPECT_EQ(place({780, 100}), QRect(2 * step, 2 * step, 800 - 2 * step, 100)) << "a little wider than the room";
  int next = 3 * step;
  while (next <= 200) {
    EXPECT_EQ(place({100, 100}), QRect(next, next, 100, 100));
    next += step;
  }
  EXPECT_EQ(place({400, 400}), QRect(0, 0, 400, 400)) << "less than three quarters of its height left at the step";
}

TEST_F(MdiHostTest, VerticalTilingPutsTheWindowsSideBySide) {
  windows[0]->showMaximized();
  host.TileVertical();
  const QRect area = host.viewport()->rect();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(windows[i]->isMaximized());
    EXPECT_EQ(windows[i]->geometry().height(), area.height()) << i;
    EXPECT_EQ(windows[i]->geometry().width(), area.width() / 3) << i;
  }
  EXPECT_EQ(windows[0]->geometry().left() + windows[1]->geometry().left() + windows[2]->geometry().left(),
            3 * (area.width() / 3)) << "0, a third and two thirds, in some order";
}

TEST_F(MdiHostTest, HorizontalTilingPutsTheWindowsOneAboveTheOther) {
  windows[2]->showMinimized();
  host.TileHorizontal();
  const QRect area = host.viewport()->rect();
  EXPECT_TRUE(windows[2]->isMinimized()) << "a minimised window stays out";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(windows[i]->geometry().width(), area.width()) << i;
    EXPECT_EQ(windows[i]->geometry().height(), area.height() / 2) << i;
  }
}

} // namespace mdihosttest

namespace mdihosttest {

// "Symbole anordnen": the minimised windows line up along the bottom, left
// to right; the others stay where they are.
TEST_F(MdiHostTest, ArrangingIconsLinesUpTheMinimisedWindowsAtTheBottom) {
  windows[0]->showMinimized();
  windows[2]->showMinimized();
  windows[0]->move(300, 20);
  windows[2]->move(100, 200);
  const QRect normal = windows[1]->geometry();
  host.ArrangeIcons();
  const int bottom = host.viewport()->height();
  EXPECT_EQ(windows[0]->geometry().topLeft(), QPoint(0, bottom - windows[0]->height()));
  EXPECT_EQ(windows[2]->geometry().topLeft(), QPoint(windows[0]->width(), bottom - windows[2]->height()));
  EXPECT_EQ(windows[1]->geometry(), normal);
}

} // namespace mdihosttest
