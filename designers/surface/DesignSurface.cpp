/*
 * Lets a widget tree be edited in place: event filters on the host and on every control's subtree
 * take mouse and key events before the widgets do. A press creates drag_, moves set geometries
 * computed from the state at the press, and the release ends the drag and reports a change.
 * Selection changes end in SelectionChanged, which refreshes the overlay and then tells the owner.
 * Selected widgets have to be in controls_ first, and the destroyed signal takes dying ones out of
 * both lists.
 */
#include "designers/surface/DesignSurface.h"

#include <algorithm>

#include <QApplication>
#include <QChildEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include "designers/surface/DesignDrag.h"
#include "designers/surface/DesignOverlay.h"

namespace designers {

TDesignSurface::TDesignSurface(QWidget& Host, QWidget& Root, IDesignSurfaceOwner& Owner)
    : host_(&Host), root_(&Root), owner_(Owner) {
  overlay_ = new TDesignOverlay(Host, *this);
  // The host gets its own filter, apart from FilterTree, for its size changes and for presses
  // beside the root.
  Host.installEventFilter(this);
  AddControl(Root);
}

TDesignSurface::~TDesignSurface() {
  drag_.reset();
  for (QWidget* control : controls_) {
    // Controls may live longer than the surface, so both the connection and the filters are taken
    // off them.
    disconnect(control, nullptr, this, nullptr);
    FilterTree(*control, false);
  }
  if (host_) host_->removeEventFilter(this);
  delete overlay_.data();
}

// ---- controls in design state

void TDesignSurface::AddControl(QWidget& Control) {
  // Keeps controls_ free of duplicates and the destroyed signal connected once. The whole subtree
  // is filtered because an inner widget receives the mouse events itself.
  if (IsControl(Control)) return;
  controls_.push_back(&Control);
  FilterTree(Control, true);
  connect(&Control, &QObject::destroyed, this, &TDesignSurface::ControlDestroyed);
}

void TDesignSurface::RemoveControl(QWidget& Control) {
  const auto it = std::find(controls_.begin(), controls_.end(), &Control);
  if (it == controls_.end() || &Control == root_) return;
  controls_.erase(it);
  disconnect(&Control, nullptr, this, nullptr);
  // This also strips the filters of controls nested in this one, so the loop that restores them
  // has to come afterwards.
  FilterTree(Control, false);
  // Controls inside it stay in design state through their own filters.
  for (QWidget* control : controls_)
    if (Control.isAncestorOf(control)) FilterTree(*control, true);
  const auto selected = std::find(selection_.begin(), selection_.end(), &Control);
  if (selected != selection_.end()) {
    selection_.erase(selected);
    SelectionChanged();
  }
}

// Object is already being destroyed, so its address is only compared, not used as a widget. It
// leaves both lists before SelectionChanged, so that overlay and owner do not meet it in the
// selection.
void TDesignSurface::ControlDestroyed(QObject* Object) {
  std::erase(controls_, static_cast<QWidget*>(Object));
  const auto selected = std::find(selection_.begin(), selection_.end(), static_cast<QWidget*>(Object));
  if (selected == selection_.end()) return;
  selection_.erase(selected);
  SelectionChanged();
}

bool TDesignSurface::IsControl(const QWidget& Widget) const {
  return std::find(controls_.begin(), controls_.end(), &Widget) != controls_.end();
}

bool TDesignSurface::IsTransparent(const QWidget& Widget) const {
  return !Widget.objectName().isEmpty() && TransparentControls.contains(Widget.objectName());
}

// Climbs from the widget that got the event to the nearest control, so a click on an inner part
// counts for the control around it. A transparent control is passed over in favour of the one
// outside it. Reaching the host, or starting from null, gives null.
QWidget* TDesignSurface::ControlOf(QWidget* Widget) const {
  for (QWidget* widget = Widget; widget; widget = widget->parentWidget()) {
    if (widget == host_) return nullptr;
    if (!IsTransparent(*widget) && IsControl(*widget)) return widget;
  }
  return nullptr;
}

// Qt keeps a filter object once per widget, so switching on a tree that is already filtered does
// not make events arrive twice.
void TDesignSurface::FilterTree(QWidget& Widget, bool On) {
  const auto apply = [this, On](QWidget& widget) {
    if (On)
      widget.installEventFilter(this);
    else
      widget.removeEventFilter(this);
  };
  apply(Widget);
  for (QWidget* child : Widget.findChildren<QWidget*>()) apply(*child);
}

void TDesignSurface::SetActive(bool Value) {
  active_ = Value;
  if (overlay_) overlay_->setVisible(Value);
  // Without this a drag begun before would go on with the first mouse move after the surface is
  // active again.
  if (!Value) drag_.reset();
}

// ---- selection

QWidget* TDesignSurface::Selected(int Index) const {
  if (Index < 0 || Index >= SelectionCount()) return nullptr;
  return selection_[static_cast<size_t>(Index)];
}

bool TDesignSurface::IsSelected(const QWidget& Control) const {
  return std::find(selection_.begin(), selection_.end(), &Control) != selection_.end();
}

std::vector<QWidget*> TDesignSurface::Selection() const { return selection_; }

// Null or a widget that is no control leaves the selection empty, and the owner is then given
// null. SelectionChanged follows whether or not NotifyOwner is set.
void TDesignSurface::SelectOnly(QWidget* Control, bool NotifyOwner) {
  selection_.clear();
  if (Control && IsControl(*Control)) selection_.push_back(Control);
  if (NotifyOwner) owner_.SurfaceSelectControl(Selected(0));
  SelectionChanged();
}

void TDesignSurface::AddToSelection(QWidget& Control) {
  if (!IsControl(Control) || IsSelected(Control)) return;
  selection_.push_back(&Control);
  SelectionChanged();
}

void TDesignSurface::RemoveFromSelection(QWidget& Control) {
  const auto it = std::find(selection_.begin(), selection_.end(), &Control);
  if (it == selection_.end()) return;
  selection_.erase(it);
  SelectionChanged();
}

void TDesignSurface::ClearSelection() {
  if (selection_.empty()) return;
  selection_.clear();
  SelectionChanged();
}

// The overlay is refreshed before the owner is told, so the handles are already due for repainting
// when the owner reacts.
void TDesignSurface::SelectionChanged() {
  UpdateGrabs();
  owner_.SurfaceSelectionChanged();
}

void TDesignSurface::UpdateGrabs() {
  if (overlay_) overlay_->Refresh();
}

// The root keeps its place and is sized only by its right and bottom edges. The owner is asked
// after this preset, so its choice has the last word.
TGrabOptions TDesignSurface::GrabOptionsOf(QWidget& Control) {
  TGrabOptions options;
  if (&Control == root_) {
    options.Movable = false;
    options.Enabled.reset();
    options.Enabled.set(GrabIndex(TGrabPosition::RightMiddle));
    options.Enabled.set(GrabIndex(TGrabPosition::MiddleBottom));
    options.Enabled.set(GrabIndex(TGrabPosition::RightBottom));
  }
  owner_.SurfaceCustomizeGrabs(Control, options);
  return options;
}

// Each grab is centred on an edge pixel and so reaches out of the control. With left 10 and width
// 20 the centres lie at 10, 20 and 29; the 1 is taken off because the last pixel belongs to the
// control.
QRect TDesignSurface::GrabRect(QWidget& Control, TGrabPosition Position) const {
  const QRect rect(host_ ? Control.mapTo(host_.data(), QPoint(0, 0)) : QPoint(0, 0), Control.size());
  const int left = rect.left();
  const int right = rect.left() + rect.width() - 1;
  const int middleX = rect.left() + rect.width() / 2;
  const int top = rect.top();
  const int bottom = rect.top() + rect.height() - 1;
  const int middleY = rect.top() + rect.height() / 2;
  QPoint centre;
  switch (Position) {
    case TGrabPosition::LeftTop: centre = {left, top}; break;
    case TGrabPosition::MiddleTop: centre = {middleX, top}; break;
    case TGrabPosition::RightTop: centre = {right, top}; break;
    case TGrabPosition::LeftMiddle: centre = {left, middleY}; break;
    case TGrabPosition::RightMiddle: centre = {right, middleY}; break;
    case TGrabPosition::LeftBottom: centre = {left, bottom}; break;
    case TGrabPosition::MiddleBottom: centre = {middleX, bottom}; break;
    case TGrabPosition::RightBottom: centre = {right, bottom}; break;
  }
  return QRect(centre.x() - kGrabSize / 2, centre.y() - kGrabSize / 2, kGrabSize, kGrabSize);
}

// Sizing needs exactly one selected control. On a small control grabs may overlap; the first
// enabled one in enum order wins. Control and Position are written only when the result is true.
bool TDesignSurface::GrabAt(const QPoint& HostPos, QWidget*& Control, TGrabPosition& Position) {
  if (SelectionCount() != 1) return false;
  QWidget* control = Selected(0);
  const TGrabOptions options = GrabOptionsOf(*control);
  if (!options.Visible) return false;
  for (int i = 0; i < kGrabCount; ++i) {
    const auto position = static_cast<TGrabPosition>(i);
    if (options.Enabled.test(GrabIndex(position)) && GrabRect(*control, position).contains(HostPos)) {
      Control = control;
      Position = position;
      return true;
    }
  }
  return false;
}

// ---- grid

void TDesignSurface::SetGridStep(int Pixels) { gridStep_ = std::clamp(Pixels, 2, 128); }

int TDesignSurface::Snap(int Coordinate) const { return snapToGrid_ ? SnapToStep(Coordinate, gridStep_) : Coordinate; }

// Moves the corner to the grid even when snapToGrid_ is off, unlike Snap; the size stays as it is.
void TDesignSurface::AlignToGrid(QWidget& Control) {
  Control.move(SnapToStep(Control.x(), gridStep_), SnapToStep(Control.y(), gridStep_));
  UpdateGrabs();
}

// ---- operations on the selection

QRect TDesignSurface::MoveLimitOf(QWidget& Control) {
  const QWidget* parent = Control.parentWidget();
  QRect limit = parent ? QRect(QPoint(0, 0), parent->size()) : QRect(QPoint(0, 0), Control.size());
  owner_.SurfaceMoveLimit(Control, limit);
  return limit;
}

// Each movable control is held by its own limit, so at an edge one may stop while the others go
// on, and their distances change.
void TDesignSurface::MoveSelection(int Dx, int Dy) {
  for (QWidget* control : selection_) {
    if (!GrabOptionsOf(*control).Movable) continue;
    control->setGeometry(KeepInside(control->geometry().translated(Dx, Dy), MoveLimitOf(*control)));
  }
  UpdateGrabs();
}

void TDesignSurface::ResizeSelection(int Dx, int Dy) {
  for (QWidget* control : selection_)
    control->resize(std::max(1, control->width() + Dx), std::max(1, control->height() + Dy));
  UpdateGrabs();
}

QRect TDesignSurface::RectInRoot(const QWidget& Control) const {
  if (&Control == root_) return QRect(QPoint(0, 0), Control.size());
  return QRect(Control.mapTo(root_.data(), QPoint(0, 0)), Control.size());
}

// Reverses RectInRoot. The corner is converted to the parent's coordinates before KeepInside,
// because the limit is given in them; a child of the root needs no conversion. The root itself
// keeps its position and takes over only the size.
void TDesignSurface::SetRectFromRoot(QWidget& Control, const QRect& RootRect) {
  QWidget* parent = Control.parentWidget();
  QRect rect = RootRect;
  if (parent && parent != root_ && &Control != root_) rect.moveTopLeft(parent->mapFrom(root_.data(), RootRect.topLeft()));
  if (&Control == root_) rect.moveTopLeft(Control.pos());
  Control.setGeometry(KeepInside(rect, MoveLimitOf(Control)));
}

// The control selected first is the reference and does not move. With a reference at 100, 50 wide,
// a control 20 wide goes to 100 for Near, 115 for Center and 130 for Far. Working in root
// coordinates lets controls with different parents line up.
void TDesignSurface::AlignSelection(TAlignCode Horizontal, TAlignCode Vertical) {
  if (selection_.size() < 2) return;
  const QRect reference = RectInRoot(*selection_.front());
  const auto aligned = [](TAlignCode Code, int Start, int Length, int RefStart, int RefLength) {
    switch (Code) {
      case TAlignCode::Near: return RefStart;
      case TAlignCode::Center: return RefStart + (RefLength - Length) / 2;
      case TAlignCode::Far: return RefStart + RefLength - Length;
      case TAlignCode::None: break;
    }
    return Start;
  };
  for (size_t i = 1; i < selection_.size(); ++i) {
    QWidget& control = *selection_[i];
    if (!GrabOptionsOf(control).Movable) continue;
    QRect rect = RectInRoot(control);
    rect.moveLeft(aligned(Horizontal, rect.left(), rect.width(), reference.left(), reference.width()));
    rect.moveTop(aligned(Vertical, rect.top(), rect.height(), reference.top(), reference.height()));
    SetRectFromRoot(control, rect);
  }
  UpdateGrabs();
}

void TDesignSurface::SizeSelection(TSizeCode Code) {
  if (selection_.empty()) return;
  const bool widths = Code == TSizeCode::LargestWidth || Code == TSizeCode::SmallestWidth;
  const bool largest = Code == TSizeCode::LargestWidth || Code == TSizeCode::LargestHeight;
  // The target is found in a first pass before anything is resized: widths 40, 60 and 50 all
  // become 60 for LargestWidth and 40 for SmallestWidth. The other dimension is left alone.
  int target = widths ? selection_.front()->width() : selection_.front()->height();
  for (QWidget* control : selection_) {
    const int value = widths ? control->width() : control->height();
    target = largest ? std::max(target, value) : std::min(target, value);
  }
  for (QWidget* control : selection_) {
    if (widths)
      control->resize(target, control->height());
    else
      control->resize(control->width(), target);
  }
  UpdateGrabs();
}

// A press alone is not a drag yet; the mouse must first have passed the start distance in
// MouseMove.
bool TDesignSurface::Dragging() const noexcept { return drag_ && drag_->Started; }

// ---- events

bool TDesignSurface::eventFilter(QObject* Watched, QEvent* Event) {
  // Returning false lets the event reach the widget, so an inactive surface leaves the controls
  // working normally.
  if (!active_ || !Watched->isWidgetType()) return false;
  auto& widget = static_cast<QWidget&>(*Watched);
  switch (Event->type()) {
    case QEvent::ChildAdded: {
      QObject* child = static_cast<QChildEvent*>(Event)->child();
      // Widgets created later inside a control need the filter too, or they would react to the
      // mouse themselves. Direct children of the host are left out; those become controls through
      // AddControl.
      if (&widget != host_ && child->isWidgetType()) FilterTree(static_cast<QWidget&>(*child), true);
      return false;
    }
    case QEvent::Resize:
      if (&widget == host_) UpdateGrabs();
      return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return HandleMouse(widget, static_cast<QMouseEvent&>(*Event));
    case QEvent::KeyPress:
      return HandleKey(static_cast<QKeyEvent&>(*Event));
    case QEvent::KeyRelease:
      return &widget != host_;
    case QEvent::ShortcutOverride:
      // Unaccepted: the editor's shortcuts fire even over a line edit.
      return &widget != host_;
    case QEvent::ContextMenu:
      // Swallowed because the right button press already opens the popup menu.
      return true;
    default:
      return false;
  }
}

bool TDesignSurface::HandleMouse(QWidget& Widget, QMouseEvent& Event) {
  QWidget* control = ControlOf(&Widget);
  // The owner may let a control handle the mouse itself, but not during a drag, which would
  // otherwise miss its moves or its release.
  if (control && !drag_ && owner_.SurfacePassMouse(*control, Widget, Event)) return false;
  switch (Event.type()) {
    case QEvent::MouseButtonPress: return MousePress(Widget, Event);
    case QEvent::MouseMove: MouseMove(Event); return true;
    case QEvent::MouseButtonRelease: MouseRelease(Event); return true;
    case QEvent::MouseButtonDblClick:
      owner_.SurfaceControlDblClick(control ? *control : *root_);
      return true;
    default: return false;
  }
}

bool TDesignSurface::MousePress(QWidget& Widget, QMouseEvent& Event) {
  const QPoint global = Event.globalPosition().toPoint();
  // The event's own position is relative to whichever widget was hit; going through global
  // coordinates gives one system for grabs and band.
  const QPoint hostPos = host_->mapFromGlobal(global);
  QWidget* control = ControlOf(&Widget);
  // A press that meets no control, such as one on the host beside the root, counts as a press on
  // the root, so a band can start there.
  if (!control) control = root_;
  root_->setFocus(Qt::MouseFocusReason);
  if (Event.button() == Qt::RightButton) {
    // A right press on a selected control keeps a multiple selection for the menu; on another
    // control it selects that one alone.
    if (!IsSelected(*control)) SelectOnly(control);
    if (popupMenu_) popupMenu_->popup(global);
    return true;
  }
  if (Event.button() != Qt::LeftButton) return true;
  // Created before it is clear what the press starts. Kind stays None until then, which MouseMove
  // ignores, and the paths below that start nothing must reset it.
  drag_ = std::make_unique<TDesignDrag>();
  drag_->PressGlobal = global;
  QWidget* sized = nullptr;
  TGrabPosition grab{};
  // Grabs are tested before controls because they reach over the edge, where the widget under the
  // mouse may be a neighbour.
  if (GrabAt(hostPos, sized, grab)) {
    drag_->Kind = TDragKind::Size;
    drag_->Pressed = sized;
    drag_->Grab = grab;
    drag_->Items.push_back({sized, sized->geometry(), MoveLimitOf(*sized)});
    return true;
  }
  const bool shift = Event.modifiers().testFlag(Qt::ShiftModifier);
  if (control == root_) {
    // The owner can take the press for itself, and then neither selection nor band starts.
    if (owner_.SurfaceRootPressed(root_->mapFromGlobal(global))) {
      drag_.reset();
      return true;
    }
    // With Shift the present selection stays, until a band that touches controls replaces it on
    // release.
    if (!shift) SelectOnly(root_);
    drag_->Kind = TDragKind::Band;
    drag_->BandOrigin = hostPos;
    return true;
  }
  // Shift toggles the control: a selected one leaves the selection and starts no move, another one
  // joins it and the root drops out. Without Shift a press on a selected control keeps the
  // selection, so that the group can be moved together.
  if (shift) {
    if (IsSelected(*control)) {
      RemoveFromSelection(*control);
      drag_.reset();
      return true;
    }
    if (IsSelected(*root_)) RemoveFromSelection(*root_);
    AddToSelection(*control);
  } else if (!IsSelected(*control)) {
    SelectOnly(control);
  }
  drag_->Kind = TDragKind::Move;
  drag_->Pressed = control;
  // The pressed control first: its snapped corner gives the delta.
  std::vector<QWidget*> moved{control};
  for (QWidget* selected : selection_)
    if (selected != control) moved.push_back(selected);
  // Geometry and limit are recorded once here; each mouse move starts again from them, so rounding
  // to the grid does not add up.
  for (QWidget* item : moved)
    if (GrabOptionsOf(*item).Movable) drag_->Items.push_back({item, item->geometry(), MoveLimitOf(*item)});
  return true;
}

void TDesignSurface::MouseMove(QMouseEvent& Event) {
  if (!drag_ || drag_->Kind == TDragKind::None) return;
  const QPoint global = Event.globalPosition().toPoint();
  const QPoint delta = global - drag_->PressGlobal;
  if (!drag_->Started) {
    // Tested only until the drag has started, so that controls can afterwards be brought back
    // close to their old place.
    if (delta.manhattanLength() < QApplication::startDragDistance()) return;
    drag_->Started = true;
  }
  // A step of 0 switches snapping off, as SnapToStep leaves coordinates alone below 2.
  const int step = snapToGrid_ ? gridStep_ : 0;
  switch (drag_->Kind) {
    case TDragKind::Move: {
      // A pressed control that is not movable is missing from Items, so the first item is another
      // one and nothing moves.
      if (drag_->Items.empty() || !drag_->Items.front().Control || drag_->Items.front().Control != drag_->Pressed) break;
      const auto& first = drag_->Items.front();
      // The delta really reached by the pressed control applies to all: from left 13 a mouse delta
      // of 10 with step 8 snaps 23 to 24, so every item is offered 11. The others keep their
      // distance to it instead of snapping themselves.
      const QPoint actual = MovedRect(first.Original, delta, step, first.Limit).topLeft() - first.Original.topLeft();
      for (auto& item : drag_->Items) {
        if (!item.Control) continue;
        const QRect rect = KeepInside(item.Original.translated(actual), item.Limit);
        if (rect != item.Control->geometry()) item.Control->setGeometry(rect);
      }
      break;
    }
    case TDragKind::Size: {
      // MousePress stores exactly one item for a size, so front() exists.
      auto& item = drag_->Items.front();
      if (!item.Control) break;
      const QRect rect = SizedRect(item.Original, drag_->Grab, delta, step, item.Limit);
      if (rect != item.Control->geometry()) item.Control->setGeometry(rect);
      break;
    }
    case TDragKind::Band:
      // Normalized so that a band drawn upwards or to the left also has a positive size for the
      // intersection test.
      drag_->Band = QRect(drag_->BandOrigin, host_->mapFromGlobal(global)).normalized();
      if (overlay_) overlay_->SetBand(drag_->Band);
      break;
    case TDragKind::None: break;
  }
  UpdateGrabs();
}

void TDesignSurface::MouseRelease(QMouseEvent& Event) {
  // The second release of a double click, or one after a press that started nothing, arrives
  // without a drag.
  if (!drag_) return;
  // Applies the release position itself, which may differ from that of the last move event.
  MouseMove(Event);
  // Taking the drag out of drag_ first means that the owner calls below already find Dragging()
  // false.
  const std::unique_ptr<TDesignDrag> drag = std::move(drag_);
  if (overlay_) overlay_->SetBand({});
  if (drag->Kind == TDragKind::Band && drag->Started) {
    std::vector<QWidget*> touched;
    for (QWidget* control : controls_) {
      // A band takes only controls whose nearest enclosing control is the root; those nested
      // deeper are left out even when it covers them.
      if (control == root_ || ControlOf(control->parentWidget()) != root_) continue;
      const QRect rect(control->mapTo(host_.data(), QPoint(0, 0)), control->size());
      if (rect.intersects(drag->Band)) touched.push_back(control);
    }
    if (!touched.empty()) {
      // The order of controls_ decides which one is selected first and so becomes the reference of
      // AlignSelection.
      SelectOnly(touched.front());
      for (size_t i = 1; i < touched.size(); ++i) AddToSelection(*touched[i]);
    }
  }
  bool changed = false;
  // Compared with the geometry at the press, so a control dragged back to its start is no change;
  // controls destroyed meanwhile are skipped.
  for (const auto& item : drag->Items)
    if (item.Control && item.Control->geometry() != item.Original) changed = true;
  UpdateGrabs();
  if (changed && (drag->Kind == TDragKind::Move || drag->Kind == TDragKind::Size)) {
    modified_ = true;
    owner_.SurfaceChanged();
  }
}

bool TDesignSurface::HandleKey(QKeyEvent& Event) {
  owner_.SurfaceKeyDown(Event);
  // The key counts as handled whatever the owner does with it, so the focused widget does not see
  // it.
  return true;
}

} // namespace designers
