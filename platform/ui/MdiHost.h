#pragma once
// The frame's area of document windows. Beside what QMdiArea does it keeps
// each window's last normal bounds (Qt forgets them while a sub-window is
// maximised or minimised) and tiles the way the frame's window commands ask:
// vertically (side by side, "Nebeneinander") and horizontally (one above the
// other, "Übereinander"), and arranges the minimised ones.

#include <optional>
#include <vector>

#include <QMdiArea>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QMdiSubWindow;

namespace platform::ui {

class MdiHost : public QMdiArea {
  Q_OBJECT

public:
  explicit MdiHost(QWidget* Parent = nullptr);
  ~MdiHost() override;

  // Adds a window (hidden windows stay hidden) and follows its bounds.
  void AddWindow(QMdiSubWindow& Window);
  // Places a window just added and shown, unless it is maximised or
  // minimised. A window wider or taller than the area is first shrunk to it,
  // though not below kMinimumWidth x kMinimumHeight (nor its own minimum
  // size); one that still does not fit goes to the area's top-left, so that
  // its title bar and as much as fits stay inside. One with a place of its
  // own (Own: where it was before it was added; the area moves new windows)
  // goes there, moved back into the area; any other one cascades: each new
  // window one title bar's height right of and below the one before, the
  // first at the area's top-left. Where the step would take the window out
  // of the area it is shrunk into the room left there when it keeps three
  // quarters of its width and height (and the minimum), else it goes back to
  // the top-left. Nothing while the area is hidden.
  void PlaceNewWindow(QMdiSubWindow& Window, std::optional<QPoint> Own);
  static constexpr int kMinimumWidth = 200;
  static constexpr int kMinimumHeight = 120;
  // The window's last bounds while it was neither maximised nor minimised;
  // its geometry when it never was normal since it was added.
  QRect NormalGeometry(const QMdiSubWindow& Window) const;

  // Visible windows that are not minimised, in the area's order, restored to
  // normal and laid out in full-height columns or full-width rows.
  void TileVertical();
  void TileHorizontal();
  // Minimised windows in rows along the area's bottom, left to right, in
  // the area's order ("Symbole anordnen").
  void ArrangeIcons();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TTrackedWindow {
    QPointer<QMdiSubWindow> Window; // null once the window is gone
    QRect Normal;
  };

  void Tile(bool Columns);
  TTrackedWindow* Tracked(const QObject* Window);

  std::vector<TTrackedWindow> tracked_;
  QPoint cascade_; // where the next new window goes
};

} // namespace platform::ui
