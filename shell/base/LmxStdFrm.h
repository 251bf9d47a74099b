#pragma once
// The standard base of the environment's document windows (data windows,
// editors, previews), their saved placement, and the process-wide hold of
// screen updates.
//
// TLmxStandardForm is an MDI sub-window. It carries the project element it
// shows (kind, qualified name, design flag), offers the frame its status bar,
// tool bar and window menu, and saves and restores its bounds through a
// TLmxFormConfiguration. A new window stays hidden until the frame has placed
// and shown it; a closed window is always freed, whatever its own close
// handler chose. The frame follows each window through six events.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QMdiSubWindow>

#include "platform/Stream.h"

class QMenu;
class QMenuBar;
class QStatusBar;
class QToolBar;

namespace platform::dataset {
class TDataSet;
}
namespace designers {
class TLmxComponentInspector;
}

// Element kinds of windows: the project tree's node kinds; 10 marks a window
// that the frame never remembers.
inline constexpr int32_t kElementKindNotRemembered = 10;

// The saved placement of a window, found in the project's list by name (case
// blind), kind and design flag. Stream: the name as stream string, Kind (4),
// OpenAtClose (1), DesignFlag (1), Left, Top, Width, Height (4 each); derived
// configurations append their fields.
class TLmxFormConfiguration {
public:
  virtual ~TLmxFormConfiguration() = default;

  virtual void ReadFromStream(platform::Stream& Stream);
  virtual void WriteToStream(platform::Stream& Stream) const;

  std::string Name; // code page 1252
  int32_t Kind = 0;
  uint8_t OpenAtClose = 0;
  uint8_t DesignFlag = 0;
  // The last normal bounds, in the frame's client coordinates.
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// What a window's own close handler may choose; the base frees it anyway.
enum class TLmxCloseAction { None, Hide, Free, Minimize };

class TLmxStandardForm : public QMdiSubWindow {
  Q_OBJECT

public:
  using TWindowEvent = std::function<void(TLmxStandardForm& Window)>;
  using TWindowCloseQuery = std::function<void(TLmxStandardForm& Window, bool& CanClose)>;

  explicit TLmxStandardForm(QWidget* Owner = nullptr);
  ~TLmxStandardForm() override;

  // Set by whoever opens the window.
  int32_t ElementKind = 0;
  std::string ElementName; // family, ".", element; code page 1252
  uint8_t DesignFlag = 0;  // 1: the element's editor
  // The level last given to SetUserMode: 0 design mode, 1 and 2 user modes.
  uint8_t UserModeLevel() const noexcept { return userModeLevel_; }

  // The frame's events; cleared at construction.
  TWindowEvent OnWindowActivate;
  TWindowEvent OnWindowClose;
  TWindowCloseQuery OnWindowCloseQuery;
  TWindowEvent OnWindowDeactivate;
  TWindowEvent OnWindowDestroy;
  TWindowEvent OnWindowShow;

  virtual QStatusBar* GetStatusBar() { return nullptr; }
  virtual QToolBar* GetToolBar() { return nullptr; }
  // A page the frame shows among its element pages while the window is the
  // active one (0 the standard elements, 1 the table's elements), or null.
  virtual QWidget* GetElementPage(int Index) {
    (void)Index;
    return nullptr;
  }
  // The project window's inspector while the window is the active one (an
  // editor shows its selection there); null when the frame takes it back.
  virtual void SetInspector(designers::TLmxComponentInspector* Inspector) { (void)Inspector; }
  virtual bool IsModified() { return false; }
  virtual void SetUserMode(uint8_t Level) { userModeLevel_ = Level; }
  virtual QMenu* GetWindowMenu() { return nullptr; }
  // The window's main menu, which the frame merges into its own by the group
  // indexes of the top menus while the window is the active one and which it
  // never shows inside the window; null for none.
  virtual QMenuBar* GetMainMenu() { return nullptr; }
  virtual bool UsesDataSet(const platform::dataset::TDataSet& DataSet);
  virtual void Save() {}
  virtual std::unique_ptr<TLmxFormConfiguration> CreateConfiguration();
  // Name, kind, the open flag and design flag 0, then, unless the window is
  // minimised or maximised, its bounds.
  virtual void SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose);
  // The configuration's bounds, unless the window is minimised or maximised,
  // there is no configuration, or its width or height is not above 0.
  virtual void RestorePlacement(const TLmxFormConfiguration* Configuration);

  // Whether the window agrees to close: its own answer, which the frame's
  // close query may turn to false.
  bool CloseQuery();
  // Gives the window the input focus when it is visible, enabled and made.
  void FocusWindow();

protected:
  // The window's own close query and close handler.
  virtual void FormCloseQuery(bool& CanClose) { (void)CanClose; }
  virtual void FormClose(TLmxCloseAction& Action) { (void)Action; }

  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  void WindowStateChanged(Qt::WindowStates Old, Qt::WindowStates New);
  // OnWindowDestroy, once, before the window goes.
  void NotifyDestroy();

  uint8_t userModeLevel_ = 0;
  bool destroyNotified_ = false;
};

// The screen-update hold: one process-wide nesting count. The outermost
// Begin stops the drawing of the main window, the matching End lets it draw
// again; an End without a Begin does nothing. Callers pair them with a scope
// (TLmxScreenUpdateHold) so that an exception releases the hold too.
void BeginScreenUpdate();
void EndScreenUpdate();
int32_t ScreenUpdateDepth() noexcept;
// The window whose drawing the hold stops: the frame registers itself.
void SetScreenUpdateWindow(QWidget* MainWindow);

class TLmxScreenUpdateHold {
public:
  TLmxScreenUpdateHold() { BeginScreenUpdate(); }
  ~TLmxScreenUpdateHold() { EndScreenUpdate(); }
  TLmxScreenUpdateHold(const TLmxScreenUpdateHold&) = delete;
  TLmxScreenUpdateHold& operator=(const TLmxScreenUpdateHold&) = delete;
};
