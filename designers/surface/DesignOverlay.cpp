/*
 * Draws grabs and band above the host's children, reading selection and grab options from the
 * surface at each paint. It keeps only the band itself, so the surface must call Refresh after a
 * change of selection or geometry.
 */
#include "designers/surface/DesignOverlay.h"

#include <QPainter>

#include "designers/surface/DesignSurface.h"

namespace designers {

TDesignOverlay::TDesignOverlay(QWidget& Host, TDesignSurface& Surface) : QWidget(&Host), surface_(Surface) {
  setObjectName(QStringLiteral("DesignOverlay"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Qt would otherwise fill the overlay's background and hide the controls beneath it.
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  Refresh();
  show();
}

void TDesignOverlay::Refresh() {
  if (parentWidget() && geometry() != parentWidget()->rect()) setGeometry(parentWidget()->rect());
  // Siblings created later stack above the overlay, so it is raised each time.
  raise();
  update();
}

void TDesignOverlay::SetBand(const QRect& Band) {
  band_ = Band;
  update();
}

void TDesignOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const bool single = surface_.SelectionCount() == 1;
  for (QWidget* control : surface_.Selection()) {
    const TGrabOptions options = surface_.GrabOptionsOf(*control);
    if (!options.Visible) continue;
    for (int i = 0; i < kGrabCount; ++i) {
      const auto position = static_cast<TGrabPosition>(i);
      const QRect grab = surface_.GrabRect(*control, position);
      // One selected control: black grabs where sizing is allowed, hollow
      // where not; several: grey grabs (no sizing).
      if (!single)
        painter.fillRect(grab, Qt::gray);
      else if (options.Enabled.test(GrabIndex(position)))
        painter.fillRect(grab, Qt::black);
      else {
        painter.fillRect(grab, Qt::white);
        painter.setPen(Qt::black);
        // With a one pixel pen drawRect covers one pixel more than the rectangle's size; the
        // reduction keeps the frame inside the white square.
        painter.drawRect(grab.adjusted(0, 0, -1, -1));
      }
    }
  }
  if (!band_.isEmpty()) {
    QPen pen(Qt::black);
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band_.normalized().adjusted(0, 0, -1, -1));
  }
}

} // namespace designers
