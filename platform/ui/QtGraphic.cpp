/*
 * Holds either a decoded image or just a size, and draws itself into the rectangle it is given. A
 * null image_ is the one mark of a placeholder.
 */
#include "platform/ui/QtGraphic.h"

#include <algorithm>

#include <QPainter>
#include <QPen>
#include <QRect>

namespace platform::ui {

// The sizes are read from image_, not from the moved-from parameter; this relies on image_ being
// declared first.
QtGraphic::QtGraphic(QImage Image) : image_(std::move(Image)), width_(image_.width()), height_(image_.height()) {}

QtGraphic::QtGraphic(int32_t Width, int32_t Height) : width_(std::max(Width, 1)), height_(std::max(Height, 1)) {}

QtGraphic QtGraphic::Placeholder(int32_t Width, int32_t Height) { return QtGraphic(Width, Height); }

void QtGraphic::Paint(QPainter& Painter, const QRect& Target) const {
  if (!IsPlaceholder()) {
    Painter.drawImage(Target, image_);
    return;
  }
  // A grey frame with its diagonals: the place the picture would take.
  Painter.save();
  QPen pen(QColor(128, 128, 128));
  // One hundredth of the shorter side, at least 1: a 640 x 480 target gets a pen 4 wide.
  pen.setWidth(std::max(1, std::min(Target.width(), Target.height()) / 100));
  Painter.setPen(pen);
  Painter.setBrush(Qt::NoBrush);
  // With a pen 1 wide, drawRect covers one pixel more than the rectangle's width and height; the
  // adjustment keeps the frame inside Target.
  Painter.drawRect(Target.adjusted(0, 0, -1, -1));
  Painter.drawLine(Target.topLeft(), Target.bottomRight());
  Painter.drawLine(Target.topRight(), Target.bottomLeft());
  Painter.restore();
}

} // namespace platform::ui
