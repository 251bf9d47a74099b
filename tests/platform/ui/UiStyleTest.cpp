/*
 * Checks the conversions and calculations that carry a form's look over to Qt: colours, fonts,
 * edit borders, anchors and pixel density. Most tests compare plain values or the pixels of a
 * small image, and no window is shown. The layout test therefore delivers its resize event itself.
 * Expected values are worked out by hand from the inputs next to them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/ui/UiAnchors.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiEditStyle.h"
#include "platform/ui/UiFontSpec.h"
#include "platform/ui/UiPpi.h"

using namespace platform::ui;

TEST(UiColor, ColorRefsConvertBothWaysAndCodesHaveNoColour) {
  struct Case {
    TColor Color;
    QColor Expected;
  };
  // The lowest byte is red and the third is blue, so 0x123456 becomes red 0x56, green 0x34 and
  // blue 0x12. The codes without a colour give an invalid QColor, and all of them come back as
  // clNone, whatever code went in.
  const Case cases[] = {
      {0x0000FF, QColor(255, 0, 0)},     {0xFF0000, QColor(0, 0, 255)},
      {0x123456, QColor(0x56, 0x34, 0x12)}, {clNone, QColor()},
      {0xFF000000, QColor()},             {0x20000000, QColor()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Color);
    EXPECT_EQ(ToQColor(c.Color), c.Expected);
    EXPECT_EQ(FromQColor(c.Expected), c.Expected.isValid() ? c.Color : clNone);
  }
  EXPECT_TRUE(ToQColor(clBtnFace).isValid());
  EXPECT_EQ(ToQColor(0xFF00000F), ToQColor(clBtnFace)); // the form files' form of a system colour
  // Valid as a QColor, but with alpha 0 it is fully transparent and counts as no colour.
  EXPECT_EQ(FromQColor(QColor(1, 2, 3, 0)), clNone);
}

TEST(UiFontSpec, AFontReadsBackAsItWasSet) {
  TUiFontSpec spec;
  spec.Name = "Times New Roman";
  spec.Size = 12;
  spec.Style = kFontBold | kFontUnderline;
  spec.Color = clRed;
  const QFont font = ToQFont(spec);
  EXPECT_TRUE(font.bold());
  EXPECT_FALSE(font.italic());
  // A QFont holds no colour, so the caller passes it in for the spec to compare equal.
  EXPECT_EQ(FromQFont(font, clRed), spec);
  // Code page 1252 names survive the widget boundary.
  spec.Name = "Schrift\xE4";
  EXPECT_EQ(FromQFont(ToQFont(spec), clRed).Name, spec.Name);
}

TEST(UiEditStyle, TheBorderIsCopiedToTheOtherStatesAndTheColoursStay) {
  TUiEditStyles styles;
  styles.Normal.Border = TUiBorderStyle::Single;
  styles.Normal.Edges = kEdgeBottom;
  styles.Focused.Color = clRed;
  styles.CopyBorderToOthers();
  for (TUiEditState state : {TUiEditState::Focused, TUiEditState::Disabled, TUiEditState::Hot}) {
    EXPECT_EQ(styles.For(state).Border, TUiBorderStyle::Single);
    EXPECT_EQ(styles.For(state).Edges, kEdgeBottom);
  }
  EXPECT_EQ(styles.Focused.Color, clRed);
}

TEST(UiEditStyle, ASingleBottomEdgeDrawsTheLastRowOnly) {
  QImage image(10, 6, QImage::Format_RGB32);
  image.fill(Qt::white);
  TUiEditStyle style;
  style.Color = clNone;
  style.Border = TUiBorderStyle::Single;
  style.Edges = kEdgeBottom;
  {
    QPainter painter(&image);
    PaintEditStyle(painter, image.rect(), style);
  }
  EXPECT_EQ(image.pixelColor(3, 5), QColor(Qt::black));
  // This pixel lies in the left column and the next one in the top row, so neither of those edges
  // was drawn.
  EXPECT_EQ(image.pixelColor(0, 2), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(3, 0), QColor(Qt::white));
}

TEST(UiAnchors, ChildrenKeepTheDistancesTheirAnchorsName) {
  const QRect placed(10, 20, 30, 40);
  const QSize from(100, 100);
  const QSize to(150, 120);
  struct Case {
    uint8_t Anchors;
    QRect Expected;
  };
  // The parent grows by 50 in width and 20 in height. Left and right together stretch the width
  // from 30 to 80; right and bottom alone move the child to 60, 40. With neither left nor right
  // the centre keeps its proportion: 25 * 150 / 100 gives 37, and 37 less half the width, 15, is
  // 22.
  const Case cases[] = {
      {kAnchorsDefault, QRect(10, 20, 30, 40)},
      {kAnchorLeft | kAnchorRight | kAnchorTop, QRect(10, 20, 80, 40)},
      {kAnchorRight | kAnchorBottom, QRect(60, 40, 30, 40)},
      {kAnchorLeft | kAnchorTop | kAnchorRight | kAnchorBottom, QRect(10, 20, 80, 60)},
      {kAnchorTop, QRect(22, 20, 30, 40)}, // the centre 25 goes to 37
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Anchors);
    EXPECT_EQ(AnchoredGeometry(placed, from, to, c.Anchors), c.Expected);
  }
}

TEST(UiAnchors, TheLayoutFollowsItsParentsResizes) {
  QWidget parent;
  parent.resize(100, 100);
  auto* child = new QWidget(&parent);
  child->setGeometry(10, 10, 20, 20);
  auto* layout = new TUiAnchorLayout(parent);
  layout->Track(*child, kAnchorLeft | kAnchorTop | kAnchorRight);
  parent.resize(200, 100);
  // A hidden widget gets no resize event until it is shown, so the test sends one. The width grows
  // by 100, which takes the child from 20 to 120.
  QResizeEvent event(QSize(200, 100), QSize(100, 100));
  QCoreApplication::sendEvent(&parent, &event);
  EXPECT_EQ(child->geometry(), QRect(10, 10, 120, 20));
  delete child; // a child that goes is dropped
  QCoreApplication::sendEvent(&parent, &event);
}

TEST(UiPpi, OverridesPinTheValueAndNest) {
  const int screen = ScreenPixelsPerInch();
  {
    TUiPpiOverride outer(120);
    EXPECT_EQ(ScreenPixelsPerInch(), 120);
    {
      TUiPpiOverride inner(96);
      EXPECT_EQ(ScreenPixelsPerInch(), 96);
    }
    EXPECT_EQ(ScreenPixelsPerInch(), 120);
  }
  EXPECT_EQ(ScreenPixelsPerInch(), screen);
  EXPECT_GT(UiTextHeight(QFont("Arial", 8)), 0);
  // Only the order is compared, since the heights themselves depend on the installed fonts.
  EXPECT_LT(UiTextHeight(QFont("Arial", 8)), UiTextHeight(QFont("Arial", 20)));
}
