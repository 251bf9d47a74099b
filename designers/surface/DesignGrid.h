#pragma once
// Grid dots of a design surface, painted as a background layer: a tile of
// dots made once (MakeGridTile) and tiled over a widget's client area after
// the widget's own background and before its own painting.

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

namespace designers {

// A tile as wide and high as the largest multiples of Step not above Screen,
// filled with Background, with one Dot pixel at every (i x Step, j x Step)
// inside it. Step below 2 is taken as 2.
QImage MakeGridTile(int Step, QSize Screen, QColor Background, QColor Dot);

// Paints Tile over Target's client area (columns 0 ... width / tile width,
// rows 0 ... height / tile height) at every paint of Target while shown.
class TDesignGrid : public QObject {
public:
  explicit TDesignGrid(QWidget& Target);
  ~TDesignGrid() override;

  void SetTile(QImage Tile);
  const QImage& Tile() const noexcept { return tile_; }
  // Off: Target paints as it would without the layer. Both repaint Target.
  void SetShown(bool Value);
  bool Shown() const noexcept { return shown_; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QPointer<QWidget> target_;
  QImage tile_;
  bool shown_ = false;
};

} // namespace designers
