/*
 * Paints the mark with QPainter, once for each icon size, so that small sizes are drawn at their
 * own resolution and not scaled down.
 */
#include "platform/ui/ApplicationIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace platform::ui {

namespace {

// The "N" in units of the square's side: two stems and the diagonal between
// them, as one outline.
QPolygonF LetterN(qreal Side) {
  static constexpr QPointF outline[] = {{0.28, 0.75}, {0.28, 0.25}, {0.40, 0.25}, {0.60, 0.56}, {0.60, 0.25},
                                        {0.72, 0.25}, {0.72, 0.75}, {0.60, 0.75}, {0.40, 0.44}, {0.40, 0.75}};
  QPolygonF letter;
  // Scaling by the full side, margin included, keeps the letter centred: at 16 pixels x = 0.28
  // becomes 4.48 and x = 0.72 becomes 11.52.
  for (const QPointF& point : outline) letter << point * Side;
  return letter;
}

QPixmap Mark(int Side) {
  QPixmap pixmap(Side, Side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // At 16 pixels this leaves 1 pixel around a 14-pixel square.
  const qreal margin = Side / 16.0;
  const QRectF square(margin, margin, Side - 2 * margin, Side - 2 * margin);
  painter.setBrush(kApplicationIconBlue);
  painter.drawRoundedRect(square, Side * 0.18, Side * 0.18);
  painter.setBrush(Qt::white);
  painter.drawPolygon(LetterN(Side));
  return pixmap;
}

} // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Mark(side));
  return icon;
}

} // namespace platform::ui
