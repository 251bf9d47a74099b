/*
 * Chooses an edit field's style by its state, and paints the background and border of a style.
 * BorderWidth gives the thickness of the border that PaintEditStyle draws, so the two switches
 * must stay in step when a border kind is added or changed.
 */
#include "platform/ui/UiEditStyle.h"

#include <QPainter>

namespace platform::ui {

const TUiEditStyle& TUiEditStyles::For(TUiEditState State) const noexcept {
  switch (State) {
  case TUiEditState::Focused:
    return Focused;
  case TUiEditState::Disabled:
    return Disabled;
  case TUiEditState::Hot:
    return Hot;
  case TUiEditState::Normal:
    break;
  }
  // Standing after the switch, this also serves a value outside the enumeration.
  return Normal;
}

void TUiEditStyles::CopyBorderToOthers() noexcept {
  // Only the border's kind, edges and look are copied; Color and BorderColor stay as each state
  // has them.
  for (TUiEditStyle* other : {&Focused, &Disabled, &Hot}) {
    other->Border = Normal.Border;
    other->Edges = Normal.Edges;
    other->Look = Normal.Look;
    other->NativeLook = Normal.NativeLook;
  }
}

int BorderWidth(const TUiEditStyle& Style) noexcept {
  switch (Style.Border) {
  case TUiBorderStyle::None:
    return 0;
  case TUiBorderStyle::Thick:
  case TUiBorderStyle::ThreeD:
    return 2;
  // Single and the flat kinds, which PaintEditStyle draws as one line.
  default:
    return 1;
  }
}

namespace {

void PaintUiEdgeLines(QPainter& Painter, const QRect& Rect, uint8_t Edges, const QColor& Color, int Inset) {
  Painter.setPen(QPen(Color, 1));
  // QRect's right() and bottom() are the last pixels inside, so the lines stay within Rect. For a
  // width of 100 from 0, inset 0 spans 0 to 99 and inset 1 spans 1 to 98.
  const int left = Rect.left() + Inset;
  const int top = Rect.top() + Inset;
  const int right = Rect.right() - Inset;
  const int bottom = Rect.bottom() - Inset;
  if ((Edges & kEdgeLeft) != 0) Painter.drawLine(left, top, left, bottom);
  if ((Edges & kEdgeTop) != 0) Painter.drawLine(left, top, right, top);
  if ((Edges & kEdgeRight) != 0) Painter.drawLine(right, top, right, bottom);
  if ((Edges & kEdgeBottom) != 0) Painter.drawLine(left, bottom, right, bottom);
}

} // namespace

// Leaves the painter with the pen of the last line drawn; a caller that needs its own pen must set
// it again or save the painter first.
void PaintEditStyle(QPainter& Painter, const QRect& Rect, const TUiEditStyle& Style) {
  const QColor fill = ToQColor(Style.Color);
  // clNone converts to an invalid colour, which leaves what is already painted in place.
  if (fill.isValid()) {
    Painter.fillRect(Rect, fill);
  }
  // Black stands in for a border colour that converts to none. Only Single and Thick use this
  // colour.
  const QColor line = ToQColor(Style.BorderColor).isValid() ? ToQColor(Style.BorderColor) : QColor(Qt::black);
  switch (Style.Border) {
  case TUiBorderStyle::None:
    return;
  case TUiBorderStyle::Single:
    PaintUiEdgeLines(Painter, Rect, Style.Edges, line, 0);
    return;
  case TUiBorderStyle::Thick:
    PaintUiEdgeLines(Painter, Rect, Style.Edges, line, 0);
    // The second line lies one pixel further in, making up the width of 2.
    PaintUiEdgeLines(Painter, Rect, Style.Edges, line, 1);
    return;
  case TUiBorderStyle::ThreeD:
    // Dark lines at top left and light ones at bottom right make the field look sunken. Order
    // matters at the shared corners: the light lines come second in each ring and take the top
    // right and bottom left pixels. Style.Edges and BorderColor play no part here.
    PaintUiEdgeLines(Painter, Rect, kEdgeLeft | kEdgeTop, QColor(128, 128, 128), 0);
    PaintUiEdgeLines(Painter, Rect, kEdgeRight | kEdgeBottom, QColor(255, 255, 255), 0);
    PaintUiEdgeLines(Painter, Rect, kEdgeLeft | kEdgeTop, QColor(64, 64, 64), 1);
    PaintUiEdgeLines(Painter, Rect, kEdgeRight | kEdgeBottom, QColor(212, 208, 200), 1);
    return;
  default: // flat, ultra-flat, office: one grey line
    // Drawn on all four sides whatever Style.Edges says.
    PaintUiEdgeLines(Painter, Rect, kEdgesAll, QColor(128, 128, 128), 0);
    return;
  }
}

} // namespace platform::ui
