#pragma once
// TLmxFormEditorForm: the design-time window of one form. It shows the form
// exactly as a user sees it, as a data window in design mode on a design
// surface, and lets the user select, move, size, align and order its
// controls with the mouse and the keyboard. Every change writes the controls
// back into the window's form model and keeps the model as it was before in
// UndoMask (one level of undo). Saving writes the form file (through a
// temporary file in the same folder) and declares the form's language class
// again.
//
// Units by concern: LmxFormEditorFrm.cpp (building, design start, hooking,
// undo, save and close), LmxFormEditorFrmKeys.cpp (keyboard, find element),
// LmxFormEditorFrmArrange.cpp (align and size, front and back, select all,
// pages, action states), LmxFormEditorFrmDialogs.cpp (grid options, tab
// order, menu structure). The designed window writes its controls back into
// its form and file; LmxFormEditorStore converts the grid step; the
// editor's own hooks (palette drops, clipboard, deleting, the callbacks of
// the controls and the inspector) are LmxFormEditorWiring.
//
// Deliberate choices: a failed save after "Yes" at closing keeps the window
// open (and the changes); Shift+arrow resizing marks the form modified like
// any change; the grid step is stored rounded to form units, so it reads
// back as typed.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QPointer>

#include "designers/surface/DesignSurface.h"
#include "platform/ui/MenuMerger.h"
#include "shell/base/LmxStdFrm.h"

class QAction;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QMimeData;
class QMenuBar;
class QScrollArea;
class QToolBar;
class TLmxProject;
class TNvxEasyScripting;

namespace nvx::dataset {
class TNvxTable;
}
namespace nvx::forms {
class TLmxDataWindow;
class TLmxFormInspector;
class TLmxMask;
}
namespace platform::ui {
class ActionList;
}
namespace controls {
class ILmxMaskControl;
}

namespace designers {

class ILmxFormEditorHooks;
class TDesignGrid;
class TLmxFormEditorWiring;
struct TLmxFamilyModules;
class TLmxComponentInspector;

// The designed window's tag: never dragged or moved by keys, sized only from
// its right and bottom edges.
inline constexpr int kDesignedWindowTag = 2542921;

// Declares the form's language class again after a save.
class ILmxFormClassHost {
public:
  virtual ~ILmxFormClassHost() = default;
  // Unregisters the class of Window's form and declares it again.
  virtual void RedeclareFormClass(nvx::forms::TLmxDataWindow& Window) = 0;
};

class TLmxFormEditorForm : public TLmxStandardForm, public IDesignSurfaceOwner {
public:
  explicit TLmxFormEditorForm(QWidget* Owner = nullptr);
  ~TLmxFormEditorForm() override;

  // ---- what the opener sets
  // Starts the design of Window, a data window whose form is built and
  // whose parent becomes the edit area (the editor owns it from now on).
  void EditDataWindow(nvx::forms::TLmxDataWindow* Window);
  TLmxProject* Project = nullptr;
  // The scripting host; the form class is declared on it after saving
  // unless a form-class host is set.
  void SetScripting(TNvxEasyScripting* Host);
  void SetFormClassHost(ILmxFormClassHost* Host) { formClassHost_ = Host; }
  void SetHooks(ILmxFormEditorHooks* Hooks) { hooks_ = Hooks; }
  ILmxFormEditorHooks* Hooks() const noexcept { return hooks_; }
  // The editor's own hooks (LmxFormEditorWiring), which OpenFormEditor
  // installs unless the opener gives others.
  ILmxFormEditorHooks& DefaultHooks() const;
  // The project window's inspector; it shows the selected controls, and
  // while the editor's own hooks are installed its "..." buttons, editors
  // and value changes go to them.
  void SetInspector(TLmxComponentInspector* Inspector) override;
  // The element palettes the frame shows on its element pages while the
  // editor is active (the standard elements and the table's; either may be
  // null). The editor owns them; between activations they are its hidden children.
  void SetElementPages(QWidget* Standard, QWidget* Table);
  QWidget* GetElementPage(int Index) override;
  TLmxComponentInspector* Inspector() const;
  // Shows the selection in the inspector again (its rows rebuilt).
  void RefreshInspector();
  // The inspector's in-place line edit when it has the focus; else null.
  QLineEdit* FocusedInspectorEdit() const;
  TNvxEasyScripting* Scripting() const noexcept { return scripting_; }
  // The text on the application's clipboard, and putting one there.
  QString ClipboardText() const;
  void SetClipboardText(const QString& Text);
  // The client of the designed window: new and pasted controls go there.
  QWidget& DesignClient() const { return WindowClient(); }

  // ---- the frame's answers the editor's own hooks ask (unset: none)
  // The prototype a palette's drag data names (null: no drop).
  std::function<controls::ILmxMaskControl*(const QMimeData& Data)> OnDraggedPrototype;
  // The project's families with their modules, the form's own first.
  std::function<std::vector<TLmxFamilyModules>()> OnGetFamilyModules;
  // The form elements of a family: (form file name, element name).
  std::function<std::vector<std::pair<std::string, std::string>>(const QString& Family)> OnGetFormsOfFamily;
  // The file names of the project's table families.
  std::function<std::vector<std::string>()> OnGetTableFamilyFiles;
  // The expression builder over the window's module (condition mode when
  // Kind is 1); true on OK with Formula changed.
  std::function<bool(uint8_t Kind, QString& Formula)> OnEditFormula;
  // Compiles a condition (Condition) or an expression against the window's
  // table; raises on an error.
  std::function<void(bool Condition, const QString& Text)> OnCheckText;
  // Asks the frame for a table of a family (the editor owns it).
  std::function<std::unique_ptr<nvx::dataset::TNvxTable>(const std::string& FamilyName)> OnGetTable;
  // Asks the frame for a new procedure in the form's module; the name may
  // come back changed.
  std::function<void(std::string& ActionName)> OnNewAction;
  std::function<void(TLmxFormEditorForm& Editor)> OnSaveForm;
  std::function<void(TLmxFormEditorForm& Editor)> OnTestForm;
  // Set by the grid-columns dialog opened by a double click.
  bool GridFormatChanged = false;

  // ---- the window's components
  nvx::forms::TLmxDataWindow* DataWindow() const noexcept { return dataWindow_; }
  TDesignSurface* Designer() const noexcept { return designer_.get(); }
  QWidget& EditArea() const noexcept { return *editArea_; }
  // The window's form model, which the editor writes.
  nvx::forms::TLmxMask& FormModel() const;
  const nvx::forms::TLmxMask* UndoMask() const noexcept { return undoMask_.get(); }
  // The data window's user-mode menu and tool bar (for the menu editor).
  QMenuBar* StandardMenu() const noexcept { return standardMenu_; }
  QToolBar* StandardToolBar() const noexcept { return standardToolBar_; }
  platform::ui::ActionList& Actions() const noexcept { return *actions_; }
  QMenuBar& MainMenu() const noexcept { return *mainMenu_; }
  // The main menu's menus as the frame merges them (group index 2).
  std::vector<platform::ui::TMergeMenu> MergeMenus() const;
  QMenu& PopupMenu() const noexcept { return *popupMenu_; }

  // ---- standard form
  QStatusBar* GetStatusBar() override { return statusBar_; }
  QToolBar* GetToolBar() override { return toolBar_; }
  QMenuBar* GetMainMenu() override { return mainMenu_.get(); }
  bool IsModified() override;
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override;
  void Save() override { SaveForm(); }
  void SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) override;
  // A stored size is kept: the editor does not fit itself to the design then.
  void RestorePlacement(const TLmxFormConfiguration* Configuration) override;
  // True when the form file was written; a failure is shown ("Fehler") and
  // the form stays modified.
  bool SaveForm();

  // ---- modified flag and undo
  // True: the model before the change goes to UndoMask, the controls are
  // written into the model.
  void SetModified(bool Value);
  void Undo();

  // ---- keyboard and finding
  // The editor's keys on the designed window; true when used.
  bool FormDesignerKeyDown(int Key, Qt::KeyboardModifiers Modifiers);
  void FindElement();

  // ---- grid
  void SetDisplayGrid(bool Value);
  bool DisplayGrid() const noexcept { return displayGrid_; }
  const QImage& GridBitmap() const noexcept { return gridBitmap_; }
  // Repaints the tile for the screen size (the primary screen's by default).
  void PaintGridBitmap();
  void SetGridScreenSize(QSize Size);
  void EditGridOptions();

  // ---- arranging and pages
  void AlignControls(TAlignCode Horizontal, TAlignCode Vertical);
  void SizeControls(TSizeCode Code);
  void BringToFront();
  void SendToBack();
  void SelectAll();
  void NewPage();
  void GotoNextPage();
  void GotoPreviousPage();
  void EditTabOrder();
  void EditMenuStructure();
  void TestForm();
  // The action states (run after every selection change and command).
  void UpdateActions();

  // Hooks Control for design (done for all at the start, after undo, and
  // for every control inserted or pasted).
  void HookControl(controls::ILmxMaskControl& Control);
  // Every selected mask control (the window left out).
  std::vector<controls::ILmxMaskControl*> SelectedMaskControls() const;

protected:
  // ---- the design surface's events
  bool SurfaceKeyDown(QKeyEvent& Event) override;
  void SurfaceControlDblClick(QWidget& Control) override;
  void SurfaceSelectControl(QWidget* Control) override;
  void SurfaceSelectionChanged() override;
  void SurfaceCustomizeGrabs(QWidget& Control, TGrabOptions& Options) override;
  void SurfaceMoveLimit(QWidget& Control, QRect& Limit) override;
  void SurfaceChanged() override;
  bool SurfacePassMouse(QWidget& Control, QWidget& Widget, QMouseEvent& Event) override;

  void FormCloseQuery(bool& CanClose) override;
  void FormClose(TLmxCloseAction& Action) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildActions();
  void BuildMenus();
  void StartDesign();
  void HookAllControls();
  QWidget& WindowClient() const;
  void UpdateScrollRange();
  // Shown first in a window area without a stored size: the window grows so
  // that the edit area holds the designed window whole, bounded by the area.
  void FitToDesignedWindow();
  QWidget* TabOrderContainer() const;
  QWidget* SelectAllContainer() const;
  controls::ILmxMaskControl* FirstSelectedMaskControl() const;
  bool IsDesignedWindow(const QWidget* Widget) const;
  void SelectWindowSilently();
  void RouteInspectorEvents();
  void ShowPageOf(QWidget& Control);

  QScrollArea* scrollArea_ = nullptr;
  bool fitWhenShown_ = true; // until shown in an area or a stored size came
  QPointer<QWidget> elementPages_[2];
  QWidget* editArea_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  std::unique_ptr<QMenuBar> mainMenu_; // merged into the frame's, never shown here
  QMenu* popupMenu_ = nullptr;
  std::unique_ptr<platform::ui::ActionList> actions_;
  QPointer<nvx::forms::TLmxDataWindow> dataWindowGuard_;
  nvx::forms::TLmxDataWindow* dataWindow_ = nullptr;
  std::unique_ptr<TDesignSurface> designer_;
  std::unique_ptr<TDesignGrid> gridLayer_;
  std::unique_ptr<nvx::forms::TLmxMask> undoMask_;
  // The designed window as the inspector shows it when it is selected.
  std::unique_ptr<nvx::forms::TLmxFormInspector> windowInspectable_;
  std::unique_ptr<ILmxFormClassHost> scriptingHost_;
  ILmxFormClassHost* formClassHost_ = nullptr;
  ILmxFormEditorHooks* hooks_ = nullptr;
  std::unique_ptr<TLmxFormEditorWiring> wiring_;
  TNvxEasyScripting* scripting_ = nullptr;
  QPointer<TLmxComponentInspector> inspector_;
  QMenuBar* standardMenu_ = nullptr;
  QToolBar* standardToolBar_ = nullptr;
  QImage gridBitmap_;
  QSize gridScreen_;
  bool displayGrid_ = false;
  bool designerActive_ = false;
};

} // namespace designers
