/*
 * Paints grid dots under a widget's own content from an event filter: the filter sees the paint
 * event first, draws the tiles and lets the event go on. The target is held weakly, so it may be
 * destroyed before the grid.
 */
#include "designers/surface/DesignGrid.h"

#include <algorithm>

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace designers {

QImage MakeGridTile(int Step, QSize Screen, QColor Background, QColor Dot) {
  const int step = std::max(Step, 2);
  // Whole steps only, so that adjoining tiles continue the grid: 1000 pixels with step 16 give
  // 992. A screen smaller than one step gives a null image, which the event filter skips.
  const int width = Screen.width() / step * step;
  const int height = Screen.height() / step * step;
  if (width <= 0 || height <= 0) return {};
  QImage tile(width, height, QImage::Format_RGB32);
  tile.fill(Background);
  const QRgb dot = Dot.rgb();
  for (int y = 0; y < height; y += step)
    for (int x = 0; x < width; x += step) tile.setPixel(x, y, dot);
  return tile;
}

TDesignGrid::TDesignGrid(QWidget& Target) : target_(&Target) { Target.installEventFilter(this); }

TDesignGrid::~TDesignGrid() {
  if (target_) {
    target_->removeEventFilter(this);
    target_->update();
  }
}

void TDesignGrid::SetTile(QImage Tile) {
  tile_ = std::move(Tile);
  if (target_) target_->update();
}

void TDesignGrid::SetShown(bool Value) {
  shown_ = Value;
  if (target_) target_->update();
}

bool TDesignGrid::eventFilter(QObject* Watched, QEvent* Event) {
  // The target's background is filled before its paint event; the dots go
  // over it, the target's own painting over them.
  if (Event->type() != QEvent::Paint || Watched != target_ || !shown_ || tile_.isNull()) return false;
  QPainter painter(target_.data());
  // The loops run up to and including this count, which covers the remainder: width 1500 with 992
  // pixel tiles draws columns 0 and 1.
  const int columns = target_->width() / tile_.width();
  const int rows = target_->height() / tile_.height();
  for (int row = 0; row <= rows; ++row)
    for (int column = 0; column <= columns; ++column)
      painter.drawImage(QPoint(column * tile_.width(), row * tile_.height()), tile_);
  return false;
}

} // namespace designers
