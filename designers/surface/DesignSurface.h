#pragma once
// TDesignSurface: the design surface of the form and report editors. It puts
// live widgets into design state (their mouse and key events come to the
// surface through event filters; nothing reaches the widgets' own handlers),
// keeps a selection drawn with grab handles on an overlay, moves and sizes
// the selection with the mouse (snapping to the grid, within move limits),
// aligns and sizes the selection, and reports keys, double clicks, selection
// changes and finished changes to its owner (doc/design/designsurface.md).
//
// It knows widgets and rectangles only: the owner (an editor) decides what a
// control is by adding it, and answers the questions in IDesignSurfaceOwner.
//
// Geometry: a control's rectangle is its widget's geometry in its parent's
// coordinates; grid points are multiples of GridStep in the parent's
// coordinates.

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QMenu>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

namespace designers {

// The eight grab handles around a selected control.
enum class TGrabPosition : uint8_t {
  LeftTop,
  MiddleTop,
  RightTop,
  LeftMiddle,
  RightMiddle,
  LeftBottom,
  MiddleBottom,
  RightBottom
};
inline constexpr int kGrabCount = 8;
using TGrabSet = std::bitset<kGrabCount>; // indexed by TGrabPosition

// What the owner allows for one selected control (IDesignSurfaceOwner::
// SurfaceCustomizeGrabs). The root starts with Movable false and only the
// right and bottom grabs enabled; every other control with all of them.
struct TGrabOptions {
  TGrabSet Enabled = TGrabSet().set();
  bool Visible = true;  // handles drawn at all
  bool Movable = true;  // dragged by the mouse and moved by MoveSelection
};

// Alignment codes of AlignSelection, for either axis.
enum class TAlignCode : uint8_t {
  None = 0,
  Near = 1,   // left or top edges
  Center = 2, // centres
  Far = 3     // right or bottom edges
};

// Size operations of SizeSelection.
enum class TSizeCode : uint8_t { LargestWidth, SmallestWidth, LargestHeight, SmallestHeight };

// The owner's side: every call is optional (defaults do nothing or allow).
class IDesignSurfaceOwner {
public:
  virtual ~IDesignSurfaceOwner() = default;
  // A key pressed on the surface or on a control in design state. True when
  // the owner used it up; other keys are dropped (a control in design state
  // never gets a key).
  virtual bool SurfaceKeyDown(QKeyEvent& /*Event*/) { return false; }
  // A double click on a control (the root included).
  virtual void SurfaceControlDblClick(QWidget& /*Control*/) {}
  // SelectOnly chose Control (null: nothing).
  virtual void SurfaceSelectControl(QWidget* /*Control*/) {}
  // The selection changed, by any path.
  virtual void SurfaceSelectionChanged() {}
  // Which grabs a selected control offers; asked whenever handles are drawn
  // or taken.
  virtual void SurfaceCustomizeGrabs(QWidget& /*Control*/, TGrabOptions& /*Options*/) {}
  // The rectangle (in the parent's coordinates) a control's moved or sized
  // rectangle must stay inside; preset to the parent's rectangle.
  virtual void SurfaceMoveLimit(QWidget& /*Control*/, QRect& /*Limit*/) {}
  // The mouse moved or sized the selection (the surface is marked modified).
  virtual void SurfaceChanged() {}
  // A press with the left button on the root's own area that the owner takes
  // (true: the surface does nothing more with it).
  virtual bool SurfaceRootPressed(const QPoint& /*RootPos*/) { return false; }
  // A mouse event on Widget (inside Control) that goes to the widget itself
  // instead of the surface (a page control's tab bar changing pages).
  virtual bool SurfacePassMouse(QWidget& /*Control*/, QWidget& /*Widget*/, QMouseEvent& /*Event*/) { return false; }
};

class TDesignOverlay;
class TDesignDrag;

class TDesignSurface : public QObject {
public:
  // Host: the widget that holds Root (an editor's edit area); the overlay
  // covers it. Root: the designed widget (a form window, a report page),
  // a control of its own that is never dragged by the mouse.
  TDesignSurface(QWidget& Host, QWidget& Root, IDesignSurfaceOwner& Owner);
  ~TDesignSurface() override;
  TDesignSurface(const TDesignSurface&) = delete;
  TDesignSurface& operator=(const TDesignSurface&) = delete;

  QWidget& Root() const noexcept { return *root_; }
  QWidget& Host() const noexcept { return *host_; }

  // ---- controls in design state
  // Control (a descendant of Root) becomes a control of the surface: it and
  // every widget inside it, now and later, are in design state. A widget
  // inside a control that is no control itself stands for that control.
  void AddControl(QWidget& Control);
  // Control leaves the surface and the selection; its design state ends.
  void RemoveControl(QWidget& Control);
  bool IsControl(const QWidget& Widget) const;
  // The control a widget stands for: itself, its nearest control ancestor,
  // else null.
  QWidget* ControlOf(QWidget* Widget) const;
  // Object names of inner widgets that never count as controls of their own
  // ("EmbeddedButton", "EmbeddedEdit").
  QStringList TransparentControls;
  // Off: events pass to the widgets as if no surface were there.
  void SetActive(bool Value);
  bool Active() const noexcept { return active_; }

  // ---- selection
  int SelectionCount() const noexcept { return static_cast<int>(selection_.size()); }
  QWidget* Selected(int Index) const;
  QWidget* FirstSelected() const { return Selected(0); }
  bool IsSelected(const QWidget& Control) const;
  std::vector<QWidget*> Selection() const;
  // The selection becomes Control alone (null: none); SurfaceSelectControl
  // fires when NotifyOwner.
  void SelectOnly(QWidget* Control, bool NotifyOwner = true);
  void AddToSelection(QWidget& Control);
  // The selection becomes Controls (those that are controls, in order); the
  // owner hears of it once, SurfaceSelectControl not at all.
  void SetSelection(const std::vector<QWidget*>& Controls);
  void RemoveFromSelection(QWidget& Control);
  void ClearSelection();
  // Redraws the grab handles (after a control moved by other means).
  void UpdateGrabs();
  // The owner's answer for Control (the root's defaults applied first).
  TGrabOptions GrabOptionsOf(QWidget& Control);
  // Where grab Position of a selected control lies, in Host coordinates.
  QRect GrabRect(QWidget& Control, TGrabPosition Position) const;
  static constexpr int kGrabSize = 6;

  // ---- grid
  // Kept within 2 ... 128 pixels.
  void SetGridStep(int Pixels);
  int GridStep() const noexcept { return gridStep_; }
  void SetSnapToGrid(bool Value) noexcept { snapToGrid_ = Value; }
  bool SnapToGrid() const noexcept { return snapToGrid_; }
  // The nearest grid line to a coordinate (itself when snapping is off).
  int Snap(int Coordinate) const;
  // Moves Control's top left corner onto the nearest grid point.
  void AlignToGrid(QWidget& Control);

  // ---- operations on the selection (none marks modified; the owner does)
  // Every movable selected control moves by (Dx, Dy) within its limit.
  void MoveSelection(int Dx, int Dy);
  // Every selected control grows by (Dx, Dy); sizes stay at least 1.
  void ResizeSelection(int Dx, int Dy);
  // Aligns the selection to its first control, per axis.
  void AlignSelection(TAlignCode Horizontal, TAlignCode Vertical);
  // Gives every selected control the largest or smallest width or height.
  void SizeSelection(TSizeCode Code);
  // The limit of Control as the owner answers it.
  QRect MoveLimitOf(QWidget& Control);

  // ---- state
  bool Modified() const noexcept { return modified_; }
  void SetModified(bool Value) noexcept { modified_ = Value; }
  // Shown at a right click on a control (after selecting it); not owned.
  void SetPopupMenu(QMenu* Menu);
  QMenu* PopupMenu() const;
  // True while a mouse move, size or band selection runs.
  bool Dragging() const noexcept;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FilterTree(QWidget& Widget, bool On);
  bool IsTransparent(const QWidget& Widget) const;
  bool HandleMouse(QWidget& Widget, QMouseEvent& Event);
  bool MousePress(QWidget& Widget, QMouseEvent& Event);
  void MouseMove(QMouseEvent& Event);
  void MouseRelease(QMouseEvent& Event);
  bool HandleKey(QKeyEvent& Event);
  // The selected control and grab under a Host point, for sizing.
  bool GrabAt(const QPoint& HostPos, QWidget*& Control, TGrabPosition& Position);
  void SelectionChanged();
  void ControlDestroyed(QObject* Object);
  QRect RectInRoot(const QWidget& Control) const;
  void SetRectFromRoot(QWidget& Control, const QRect& RootRect);

  QPointer<QWidget> host_;
  QPointer<QWidget> root_;
  IDesignSurfaceOwner& owner_;
  std::vector<QWidget*> controls_;  // root first
  std::vector<QWidget*> selection_;
  QPointer<TDesignOverlay> overlay_; // a child of the host
  std::unique_ptr<TDesignDrag> drag_;
  QPointer<QMenu> popupMenu_;
  int gridStep_ = 8;
  bool snapToGrid_ = true;
  bool modified_ = false;
  bool active_ = true;
};

// The grab handle's index in a TGrabSet.
constexpr std::size_t GrabIndex(TGrabPosition Position) noexcept { return static_cast<std::size_t>(Position); }

} // namespace designers
