#include <algorithm>

#include <gtest/gtest.h>

#include "../support/ProbeControl.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"

using namespace controls;

TEST(LmxTabOrder, OnlyControlsThatTakeInputAreTabStops) {
  QWidget page;
  auto* first = new TLmxButton(&page);
  auto* label = new TLmxLabel(&page);
  auto* bevel = new TLmxLabeledBevel(&page);
  auto* edit = new controls::test::ProbeControl(bevel); // an edit inside the bevel
  edit->setFocusPolicy(Qt::StrongFocus);
  auto* line = new TLmxLine(&page);
  auto* plain = new QWidget(&page); // no mask control
  plain->setFocusPolicy(Qt::StrongFocus);
  auto* last = new TLmxButton(&page);
  label->setFocusPolicy(Qt::StrongFocus); // a label is never a tab stop
  EXPECT_FALSE(IsTabStopMaskControl(*label));
  EXPECT_FALSE(IsTabStopMaskControl(*line));
  EXPECT_FALSE(IsTabStopMaskControl(*plain));
  EXPECT_TRUE(IsTabStopMaskControl(*edit));
  QWidget::setTabOrder(last, edit);
  QWidget::setTabOrder(edit, first);
  // The focus chain is a ring: read from the last button it goes on to the edit, then the first.
  std::vector<QWidget*> order = GetMaskTabOrderList(page);
  ASSERT_EQ(order.size(), 3u);
  std::rotate(order.begin(), std::find(order.begin(), order.end(), last), order.end());
  EXPECT_EQ(order, (std::vector<QWidget*>{last, edit, first}));
}

TEST(LmxTabOrder, GridFieldNamesAreIdentifiersUniqueOnTheGrid) {
  QWidget grid;
  const std::string name = MakeGridFieldName(grid, "L\xE4nge");
  EXPECT_EQ(name, "Field_Laenge");
  QWidget column(&grid);
  column.setObjectName(QString::fromStdString(name));
  EXPECT_EQ(MakeGridFieldName(grid, "L\xE4nge"), "Field_Laenge1");
}
