#pragma once
// Anchors of a child widget: the edges of its parent that it keeps its
// distance to when the parent is resized. Left and top (the default) keep the
// position; left and right stretch the width; right alone moves it along.

#include <cstdint>
#include <map>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform::ui {

inline constexpr uint8_t kAnchorLeft = 1;
inline constexpr uint8_t kAnchorTop = 2;
inline constexpr uint8_t kAnchorRight = 4;
inline constexpr uint8_t kAnchorBottom = 8;
inline constexpr uint8_t kAnchorsDefault = kAnchorLeft | kAnchorTop;

// Where a child placed at Placed inside a parent of size From goes when the
// parent becomes To. Neither left nor right: it keeps its centre's share.
QRect AnchoredGeometry(const QRect& Placed, const QSize& From, const QSize& To, uint8_t Anchors) noexcept;

// Keeps the anchored children of one parent in place: Track notes a child's
// geometry and the parent's size now; every resize of the parent then places
// the child from those. Children that go are dropped by themselves.
class TUiAnchorLayout final : public QObject {
public:
  explicit TUiAnchorLayout(QWidget& Parent);
  void Track(QWidget& Child, uint8_t Anchors);
  void Untrack(QWidget& Child);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TUiAnchored {
    QPointer<QWidget> Child;
    QRect Placed;
    QSize From;
    uint8_t Anchors;
  };
  QWidget& parent_;
  std::map<QWidget*, TUiAnchored> children_;
};

} // namespace platform::ui
