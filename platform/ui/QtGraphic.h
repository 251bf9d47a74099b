#pragma once
// A picture for the renderers of the Qt layer: a decoded image, or the framed
// placeholder of a picture this release cannot draw (Windows metafiles). It
// paints itself stretched into a rectangle.

#include <QImage>

#include "runtime/renderer/hvGraphic.h"

class QPainter;
class QRect;

namespace platform::ui {

class QtGraphic : public ThvGraphic {
public:
  explicit QtGraphic(QImage Image);
  // A placeholder of the size given (at least 1 x 1).
  static QtGraphic Placeholder(int32_t Width, int32_t Height);

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  bool IsPlaceholder() const noexcept { return image_.isNull(); }
  const QImage& Image() const noexcept { return image_; }

  void Paint(QPainter& Painter, const QRect& Target) const;

private:
  QtGraphic(int32_t Width, int32_t Height);

  QImage image_;
  int32_t width_;
  int32_t height_;
};

} // namespace platform::ui
