#include "platform/ui/MdiHost.h"

#include <algorithm>

#include <QEvent>
#include <QList>
#include <QMdiSubWindow>
#include <QStyle>

namespace platform::ui {

MdiHost::MdiHost(QWidget* Parent) : QMdiArea(Parent) {}

MdiHost::~MdiHost() {
  // The area frees its windows after this object's members are gone: they
  // must not report to it any more.
  for (TTrackedWindow& tracked : tracked_)
    if (tracked.Window) tracked.Window->removeEventFilter(this);
}

void MdiHost::AddWindow(QMdiSubWindow& Window) {
  const bool hidden = Window.isHidden();
  addSubWindow(&Window);
  if (hidden) Window.hide();
  std::erase_if(tracked_, [](const TTrackedWindow& Tracked) { return Tracked.Window.isNull(); });
  tracked_.push_back({&Window, Window.geometry()});
  Window.installEventFilter(this);
}

void MdiHost::PlaceNewWindow(QMdiSubWindow& Window, std::optional<QPoint> Own) {
  if (!isVisible() || (Window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) return;
  const QRect area = viewport()->rect();
  // Never grown: only what is larger than both the area and the minimum shrinks.
  const QSize minimum = Window.minimumSize().expandedTo(QSize(kMinimumWidth, kMinimumHeight));
  const QSize fitted = Window.size().boundedTo(area.size()).expandedTo(minimum).boundedTo(Window.size());
  if (fitted != Window.size()) Window.resize(fitted);
  const QSize size = Window.size();
  const auto inside = [&area, &size](QPoint At) { return area.contains(QRect(At, size)); };
  if (Own) {
    // Into the area as far as it goes, the top-left edges first.
    Window.move(std::max(0, std::min(Own->x(), area.width() - size.width())),
                std::max(0, std::min(Own->y(), area.height() - size.height())));
    return;
  }
  // The cascade starts anew in an area without other windows.
  const bool alone = std::none_of(tracked_.begin(), tracked_.end(), [&Window](const TTrackedWindow& Other) {
    return Other.Window && Other.Window != &Window && Other.Window->isVisible();
  });
  QPoint at = alone ? QPoint() : cascade_;
  if (!inside(at)) {
    // Shrunk into the room left at the step when it keeps three quarters of
    // its size, else the cascade starts again at the top-left.
    const QSize room(area.width() - at.x(), area.height() - at.y());
    const QSize least = QSize(size.width() * 3 / 4, size.height() * 3 / 4).expandedTo(minimum);
    if (room.width() >= least.width() && room.height() >= least.height())
      Window.resize(size.boundedTo(room));
    else
      at = QPoint();
  }
  Window.move(at);
  const int step = Window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &Window);
  cascade_ = at + QPoint(step, step);
}

MdiHost::TTrackedWindow* MdiHost::Tracked(const QObject* Window) {
  for (TTrackedWindow& tracked : tracked_)
    if (tracked.Window == Window) return &tracked;
  return nullptr;
}

QRect MdiHost::NormalGeometry(const QMdiSubWindow& Window) const {
  for (const TTrackedWindow& tracked : tracked_)
    if (tracked.Window == &Window) return tracked.Normal;
  return Window.geometry();
}

bool MdiHost::eventFilter(QObject* Watched, QEvent* Event) {
  // QMdiArea filters other objects' events too: only the windows added count.
  // A window wider or taller than the area is placed with its title bar and
  // its left edge outside; it starts at the area's corner instead.
  if (Event->type() == QEvent::Move) {
    TTrackedWindow* tracked = Tracked(Watched);
    if (tracked != nullptr && tracked->Window && !tracked->Window->isMaximized() &&
        (tracked->Window->x() < 0 || tracked->Window->y() < 0))
      tracked->Window->move(std::max(tracked->Window->x(), 0), std::max(tracked->Window->y(), 0));
  }
  if (Event->type() == QEvent::Move || Event->type() == QEvent::Resize) {
    TTrackedWindow* tracked = Tracked(Watched);
    if (tracked != nullptr && tracked->Window &&
        !(tracked->Window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
      tracked->Normal = tracked->Window->geometry();
  }
  return QMdiArea::eventFilter(Watched, Event);
}

void MdiHost::TileVertical() { Tile(true); }

void MdiHost::TileHorizontal() { Tile(false); }

void MdiHost::ArrangeIcons() {
  const QRect area = viewport()->rect();
  int x = 0;
  int row = 0;
  for (QMdiSubWindow* window : subWindowList()) {
    if (!window->isVisible() || !window->isMinimized()) continue;
    const QSize size = window->size();
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      ++row;
    }
    window->move(x, std::max(0, area.height() - (row + 1) * size.height()));
    x += size.width();
  }
}

void MdiHost::Tile(bool Columns) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* window : subWindowList())
    if (window->isVisible() && !window->isMinimized()) windows.append(window);
  if (windows.isEmpty()) return;
  const QRect area = viewport()->rect();
  const int count = static_cast<int>(windows.size());
  const int extent = (Columns ? area.width() : area.height()) / count;
  for (int i = 0; i < count; ++i) {
    QMdiSubWindow* window = windows[i];
    if (window->isMaximized()) window->showNormal();
    const int start = i * extent;
    // The last window takes what the division left over.
    const int size = i == count - 1 ? (Columns ? area.width() : area.height()) - start : extent;
    window->setGeometry(Columns ? QRect(start, 0, size, area.height()) : QRect(0, start, area.width(), size));
  }
}

} // namespace platform::ui
