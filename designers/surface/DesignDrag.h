#pragma once
// One running mouse operation of a design surface (a move, a size by a grab,
// a band selection) and the geometry rules it follows: snapping to the grid
// and keeping a rectangle inside its move limit.

#include <utility>
#include <vector>

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "designers/surface/DesignSurface.h"

namespace designers {

// The nearest multiple of Step (no snapping when Step < 2).
int SnapToStep(int Coordinate, int Step) noexcept;
// Rect moved to stay inside Limit (edges inclusive; a right or bottom of
// INT_MAX is no limit); a rect larger than the limit keeps its left or top
// at the limit's.
QRect KeepInside(const QRect& Rect, const QRect& Limit) noexcept;
// Original moved by Delta: its corner snapped to Step when Step >= 2, then
// kept inside Limit. Used for the pressed control; the others follow by the
// same actual delta.
QRect MovedRect(const QRect& Original, QPoint Delta, int Step, const QRect& Limit) noexcept;
// Original sized by the edges Grab holds following Delta, each moved edge
// snapped to Step, at least 1 pixel wide and high, inside Limit.
QRect SizedRect(const QRect& Original, TGrabPosition Grab, QPoint Delta, int Step, const QRect& Limit) noexcept;

enum class TDragKind : uint8_t { None, Move, Size, Band };

struct TDesignDrag {
  TDragKind Kind = TDragKind::None;
  bool Started = false;       // the mouse passed the drag distance
  QPoint PressGlobal;
  QPointer<QWidget> Pressed;  // the control pressed (move) or sized
  TGrabPosition Grab = TGrabPosition::RightBottom;
  // Every control taking part, with its rectangle at the press (parent's
  // coordinates) and its limit.
  struct TItem {
    QPointer<QWidget> Control;
    QRect Original;
    QRect Limit;
  };
  std::vector<TItem> Items;
  QPoint BandOrigin;          // host coordinates
  QRect Band;                 // host coordinates
  bool Changed = false;
};

} // namespace designers
