/*
 * Computes the rectangles of a drag without keeping state. A move snaps the corner and then passes
 * through KeepInside; a size changes only the edges that the grab holds, each snapped first and
 * limited afterwards. The limit therefore wins over the grid, and a result at the limit may lie
 * off it.
 */
#include "designers/surface/DesignDrag.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace designers {

namespace {

// Edges as 64-bit numbers so that a limit of INT_MAX never overflows; right
// and bottom exclusive.
struct TEdges {
  int64_t Left, Top, Right, Bottom;
};

// Built from width and height because QRect's right() is the last pixel inside: left 10 and width
// 5 give Right 15, not 14.
TEdges EdgesOf(const QRect& Rect) {
  return {Rect.left(), Rect.top(), int64_t{Rect.left()} + Rect.width(), int64_t{Rect.top()} + Rect.height()};
}

int64_t LimitRight(const QRect& Limit) { return int64_t{Limit.right()} + 1; }
int64_t LimitBottom(const QRect& Limit) { return int64_t{Limit.bottom()} + 1; }

// Half the int range, so that left plus width of the resulting QRect still fits an int.
int ToInt(int64_t Value) { return static_cast<int>(std::clamp<int64_t>(Value, INT_MIN / 2, INT_MAX / 2)); }

QRect RectOf(const TEdges& Edges) {
  return QRect(ToInt(Edges.Left), ToInt(Edges.Top), ToInt(Edges.Right - Edges.Left), ToInt(Edges.Bottom - Edges.Top));
}

// Value within Low ... High; Low when the range is empty.
int64_t Between(int64_t Value, int64_t Low, int64_t High) { return std::max(Low, std::min(Value, High)); }

// Start 90 with Length 20 in 0 ... 100 gives 80. If Length exceeds the range, High - Length falls
// below Low and Low wins.
int64_t KeepStart(int64_t Start, int64_t Length, int64_t Low, int64_t High) {
  return std::max(Low, std::min(Start, High - Length));
}

} // namespace

int SnapToStep(int Coordinate, int Step) noexcept {
  if (Step < 2) return Coordinate;
  // Halves round away from zero: with Step 8, 11 gives 8, 12 gives 16 and -12 gives -16.
  return static_cast<int>(std::lround(static_cast<double>(Coordinate) / Step) * Step);
}

QRect KeepInside(const QRect& Rect, const QRect& Limit) noexcept {
  TEdges edges = EdgesOf(Rect);
  const int64_t width = edges.Right - edges.Left;
  const int64_t height = edges.Bottom - edges.Top;
  edges.Left = KeepStart(edges.Left, width, Limit.left(), LimitRight(Limit));
  edges.Top = KeepStart(edges.Top, height, Limit.top(), LimitBottom(Limit));
  edges.Right = edges.Left + width;
  edges.Bottom = edges.Top + height;
  return RectOf(edges);
}

QRect MovedRect(const QRect& Original, QPoint Delta, int Step, const QRect& Limit) noexcept {
  const QPoint corner(SnapToStep(Original.left() + Delta.x(), Step), SnapToStep(Original.top() + Delta.y(), Step));
  return KeepInside(QRect(corner, Original.size()), Limit);
}

QRect SizedRect(const QRect& Original, TGrabPosition Grab, QPoint Delta, int Step, const QRect& Limit) noexcept {
  using enum TGrabPosition;
  const bool left = Grab == LeftTop || Grab == LeftMiddle || Grab == LeftBottom;
  const bool right = Grab == RightTop || Grab == RightMiddle || Grab == RightBottom;
  const bool top = Grab == LeftTop || Grab == MiddleTop || Grab == RightTop;
  const bool bottom = Grab == LeftBottom || Grab == MiddleBottom || Grab == RightBottom;
  TEdges edges = EdgesOf(Original);
  // The opposite edge stays fixed and stops this one a pixel short of it. With Left 10, Right 50,
  // a delta of 45 and Step 8, 55 snaps to 56 and is held at 49, which leaves a width of 1.
  if (left) edges.Left = Between(SnapToStep(ToInt(edges.Left + Delta.x()), Step), Limit.left(), edges.Right - 1);
  if (right)
    edges.Right = Between(SnapToStep(ToInt(edges.Right + Delta.x()), Step), edges.Left + 1, LimitRight(Limit));
  if (top) edges.Top = Between(SnapToStep(ToInt(edges.Top + Delta.y()), Step), Limit.top(), edges.Bottom - 1);
  if (bottom)
    edges.Bottom =
        Between(SnapToStep(ToInt(edges.Bottom + Delta.y()), Step), edges.Top + 1, LimitBottom(Limit));
  return RectOf(edges);
}

} // namespace designers
