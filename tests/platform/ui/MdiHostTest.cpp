// The frame's window area: normal bounds kept, windows kept from its left and
// top edges, and its two tilings.
#include "platform/ui/MdiHost.h"

#include <gtest/gtest.h>

#include <QMdiSubWindow>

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
