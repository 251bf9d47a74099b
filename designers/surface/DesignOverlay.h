#pragma once
// The overlay of a design surface: a widget over the whole host, on top of
// everything, transparent for the mouse, that draws the grab handles of the
// selection and the band of a running band selection.

#include <QRect>
#include <QWidget>

namespace designers {

class TDesignSurface;

class TDesignOverlay : public QWidget {
public:
  TDesignOverlay(QWidget& Host, TDesignSurface& Surface);

  // Covers the host again and raises itself; repaints.
  void Refresh();
  // The band in host coordinates (empty: none).
  void SetBand(const QRect& Band);

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  TDesignSurface& surface_;
  QRect band_;
};

} // namespace designers
