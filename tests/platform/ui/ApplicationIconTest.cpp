// The program's mark: drawn at every size it offers, the same design at each.
#include "platform/ui/ApplicationIcon.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>

namespace applicationicontest {

// The test renders the program's icon at each size it offers and probes a few fixed points, given
// as fractions of the side, so one set of checks serves all seven sizes. The points cover the
// transparent corner, the blue ground above, below and between the strokes, and the white stems
// and diagonal.
TEST(ApplicationIconTest, EverySizeShowsAWhiteNOnABlueRoundedSquare) {
  const QIcon icon = platform::ui::ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  ASSERT_EQ(sizes.size(), 7);
  for (const QSize& size : sizes) {
    SCOPED_TRACE(size.width());
    ASSERT_EQ(size.width(), size.height());
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), size);
    // Truncates the scaled fraction to a pixel index: at a side of 100, 0.34 gives column 34.
    // Fractions must stay below 1, since 1 would index one past the last pixel.
    const auto at = [&](qreal X, qreal Y) { return image.pixelColor(int(X * size.width()), int(Y * size.height())); };
    EXPECT_EQ(at(0, 0).alpha(), 0) << "rounded corner";
    EXPECT_EQ(at(0.5, 0.14), platform::ui::kApplicationIconBlue) << "above the letter";
    EXPECT_EQ(at(0.5, 0.86), platform::ui::kApplicationIconBlue) << "below the letter";
    // The diagonal's edges cut pixels at every size: nearly white.
    const QColor diagonal = at(0.5, 0.5);
    EXPECT_GE(std::min({diagonal.red(), diagonal.green(), diagonal.blue()}), 224) << "the diagonal";
    EXPECT_EQ(at(0.34, 0.7), QColor(Qt::white)) << "the left stem";
    EXPECT_EQ(at(0.66, 0.3), QColor(Qt::white)) << "the right stem";
    EXPECT_EQ(at(0.5, 0.3), platform::ui::kApplicationIconBlue) << "between the stems, above the diagonal";
  }
}

} // namespace applicationicontest
