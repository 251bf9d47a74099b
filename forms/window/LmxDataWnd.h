#pragma once
// The data window: one form of a table family (a form file) over the
// window's own table. It reads the form file, builds one control per element
// through a control factory (a page control with one tab sheet per page for a
// form of several pages), opens its data sets and closes them again.
//
// Units by concern: LmxDataWnd.cpp (creation, form file, life cycle),
// LmxDataWndControls.cpp (controls, pages and views), LmxDataWndEvents.cpp
// (event actions of the window and its controls), LmxDataWndMenus.cpp
// (commands, menus, tool bars, status bar, rights and user mode),
// LmxDataWndNavigation.cpp (keyboard navigation, timer and reference
// clicks), LmxDataWndEdit.cpp (edit modes, the table's events, presets and
// checks), LmxDataWndEasy.cpp (the window as a language object).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QSize>
#include <QString>

#include "controls/core/LmxMaskControl.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/lookup/LmxLookupWindow.h"
#include "forms/window/LmxDataWndSelection.h"
#include "forms/window/LmxElementOrigins.h"
#include "foundation/NvxVariant.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiOwner.h"
#include "shell/base/LmxStdFrm.h"

class QAction;
class QContextMenuEvent;
class QEventLoop;
class TLmxDataWindowConfiguration;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTabWidget;
class QWidget;
class TNvxEasyModule;
namespace controls {
class TLmxDataGrid;
class TLmxFormulaLabel;
class TLmxPageControl;
}
namespace nvx::dataset {
class TNvxDataSet;
class TNvxTable;
}
namespace platform::dataset {
class EDatabaseError;
class TDataSet;
class TField;
class TDataSource;
enum class TDataAction : uint8_t;
}

namespace nvx::forms {

using controls::ILmxMaskControl;

// Makes the control of one element on Owner inside Parent, bound to
// DataSource where the element shows a field; null for an element type the
// factory does not know.
using TLmxControlFactory = std::function<ILmxMaskControl*(const TLmxMaskElement& Element, platform::ui::TUiOwner& Owner,
                                                         QWidget* Parent, platform::dataset::TDataSource* DataSource)>;

// A window's own factory: the control of every class the control factory
// makes, bound to DataSource, whose field definitions decide multi-line edits.
ILmxMaskControl* CreateFormMaskControl(const TLmxMaskElement& Element, platform::ui::TUiOwner& Owner, QWidget* Parent,
                                       platform::dataset::TDataSource* DataSource);

// A one-shot override of the tab order: 1-based positions in the tab order
// of the current page (controls) and 1-based pages of the page control; 0 is
// none.
struct TLmxTabTarget {
  int32_t ForwardControl = 0;
  int32_t BackwardControl = 0;
  int32_t ForwardPage = 0;
  int32_t BackwardPage = 0;
  bool IsSet() const noexcept { return ForwardControl != 0 || BackwardControl != 0 || ForwardPage != 0 || BackwardPage != 0; }
  void Clear() noexcept { *this = {}; }
};

class TLmxDataWindow;
class TLmxDataController;
class TLmxDataWndCommands;
class TLmxDataWndCommandWindow;
class TLmxDataWndMenus;
class TLmxFormExpressions;
class TLmxFormLanguage;
class TLmxKeyPreview;
class TLmxRecordLink;

// A member of the form's language class: an element with a valid name and
// the identifier that reaches its control (1500 + the control's position).
struct TLmxFormMember {
  std::string Name;
  int32_t Id = 0;
  std::string ResultType; // the language class of the element's control
};

// Runs an action text in the window's module (the frame's runner): Choose
// lets the user pick a procedure, Debug runs under the debugger, Context is
// the language object the text runs in (0: none).
using TLmxRunActionEvent = std::function<void(TLmxDataWindow& Window, TNvxEasyModule& Module, bool Choose, bool Debug,
                                              int32_t Context, const std::string& Text)>;

// Controls above this top are stored; below it they are removed ones.
inline constexpr int kRemovedControlTop = -9999;

class TLmxDataWindow : public TLmxStandardForm, public platform::ui::TUiOwner, public controls::ILmxLookupWindow {
public:
  explicit TLmxDataWindow(QWidget* Owner = nullptr);
  ~TLmxDataWindow() override;
  // The window built embedded in ParentForm for design (the form editor's
  // edit area): a child control at left 10, top 10 without border icons,
  // designing, which closing never frees.
  static std::unique_ptr<TLmxDataWindow> CreateModal(QWidget& ParentForm);
  bool Embedded() const noexcept { return embedded_; }

  // ---- creation and form file (LmxDataWnd.cpp)
  void SetControlFactory(TLmxControlFactory Factory) { factory_ = std::move(Factory); }
  // Takes the window's table over and makes it the data set of DataSource.
  void SetTable(std::unique_ptr<nvx::dataset::TNvxTable> Table);
  nvx::dataset::TNvxTable* Table() const noexcept { return table_.get(); }
  platform::dataset::TDataSource& DataSource() const noexcept { return *dataSource_; }
  // Reads the form file and builds its controls. A refused or damaged file
  // raises (the window builds nothing).
  void LoadAndBuildForm(const std::string& FileName);
  void ReadFormFile();
  const std::string& FormFileName() const noexcept { return formFileName_; }
  // The form's name: the element part of ElementName ("family.element"),
  // else the form file's name without folder and extension. The window's
  // caption when the opener gave none.
  QString FormCaption() const;
  int16_t FormFileVersion() const noexcept { return formFileVersion_; }
  const TLmxMask& Mask() const noexcept { return *mask_; }
  // The form while a form editor designs it: the editor is its one writer.
  TLmxMask& MaskForDesign() noexcept { return *mask_; }
  // The window's form becomes a copy of Form; its controls are removed until
  // BuildFormControls builds the new ones.
  void SetMask(const TLmxMask& Form);
  // The controls write their elements into Form: its pages are replaced by
  // the window's (one page, or one per sheet of the window's page control),
  // each holding its controls' elements in tab order, controls outside the
  // tab order kept in their place, a page control's sheets in its element's
  // pages. A control built from an element stores that element with the
  // changes the control shows; elements without a control keep their
  // places. The pages keep their kind and record; their size (the client's
  // in form units) and the form's colour are taken where they changed since
  // the build; TablePage comes from the window.
  void StoreFormControls(TLmxMask& Form) const;
  // StoreFormControls into the window's own form.
  void StoreControlsInMask();
  // The page sizes the window shows now are those of the form as read: a
  // store takes a page's size only where it differs from them. Building
  // the controls remembers them; a designer calls it again once the
  // window is shown and laid out.
  void RememberShownPages();
  // Stores the controls in the form and writes it to FileName in the
  // current format, which becomes the window's form file.
  void SaveFormFile(const std::string& FileName);
  // The mask controls Container holds directly, in registration order,
  // removed ones left out.
  std::vector<ILmxMaskControl*> ContainerMaskControls(const QWidget& Container) const;
  // Opens the table, then the linked data sets from the last to the first.
  void OpenDataSets();
  // Closes the linked data sets from the last to the first, then the table.
  void CloseDataSets();
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override;
  // When the frame shows the window: the sort-order box filled and IndexName
  // selected, the module prepared, the grids linked to their masters, the
  // controls' enable conditions applied and the table refreshed.
  void Initialise(const std::string& IndexName);
  // A grid over another table (MasterName "Form": the window's record, else
  // the grid of that name) follows its master's record.
  void LinkGridMasterSource(ILmxMaskControl& Control);

  // ---- saved layout (LmxDataWnd.cpp, through LmxDataWndFormats)
  // The frame's configuration of this window (not owned): its grid layouts,
  // index and page are restored now or once the data sets open, and saved
  // when the window closes.
  void SetWindowConfiguration(TLmxDataWindowConfiguration* Configuration);
  std::unique_ptr<TLmxFormConfiguration> CreateConfiguration() override;
  // The base placement, and of a data-window configuration also the grids'
  // layout, the index and the page (-1 without a page control).
  void SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) override;
  void RestorePlacement(const TLmxFormConfiguration* Configuration) override;

  // ---- controls, pages and views (LmxDataWndControls.cpp)
  void BuildFormControls();
  void BuildPageControls(const TLmxMaskPage& Page, QWidget& Container);
  void AddControl(ILmxMaskControl& Control);
  // A grid over the window's table ("#") shows its data source; a grid over
  // another table gets a data set and a data source of its own.
  void BindGrid(controls::TLmxDataGrid& Grid);
  void ClearControls();
  const std::vector<ILmxMaskControl*>& MaskControls() const noexcept { return maskControls_; }
  // The control that has the focus or holds it; none.
  ILmxMaskControl* ActiveMaskControl() const;
  // The window's page control, which asks the window before the user
  // changes its page: the one made for a form of several pages, else null
  // (a page-control element of a one-page form is an element like others,
  // stored as one).
  controls::TLmxPageControl* PageControl() const noexcept { return pageControl_; }
  // Makes Pages the window's page control (null: none) and hooks its veto:
  // only an enabled sheet is shown, and the page is not left while its
  // focused control's value cannot be stored.
  void SetPageControl(controls::TLmxPageControl* Pages);
  // The 1-based page active afterwards (0 without a page control): 0 does
  // nothing, -4 first, -3 previous, -2 next, -1 last, n > 0 page n. A page
  // that is not enabled is never activated.
  int ShowPage(int Number, QTabWidget* Pages);
  void SetFormView(bool Value);
  bool GetFormView() const noexcept { return formView_; }
  int TablePage() const noexcept { return tablePage_; }
  int FormPage() const noexcept { return formPage_; }
  // The window's colour as the form keeps it (its first page's): the client
  // area is drawn in it and a saved form stores it.
  TColor FormColor() const noexcept { return formColor_; }
  void SetFormColor(TColor Color);
  // The registered control whose element name is Name exactly (case
  // matters), else null.
  ILmxMaskControl* FindControlByName(const std::string& Name) const;
  // The control of language member number Number (1500 + its index).
  ILmxMaskControl* GetControlByIndex(int Number) const;

  // ---- event actions (LmxDataWndEvents.cpp)
  TLmxRunActionEvent OnRunAction;
  TNvxEasyModule& Module() const noexcept { return *module_; }
  // Actions run in the window's language object.
  bool UseFormContext = false;
  int32_t ObjectHandle = 0;
  // The user may close the window in user mode.
  void SetCanClose(bool Value) noexcept { canClose_ = Value; }
  // The window's edit modes as the record handling keeps them: enter and
  // exit actions run only in one of them.
  // The enable states, formulas and the commands' states follow.
  void SetModes(bool EditMode, bool AppendMode);
  bool EditMode() const noexcept { return editMode_; }
  bool AppendMode() const noexcept { return appendMode_; }
  // The single runner of action texts; an empty text runs only when Choose.
  void RunAction(const std::string& Text, bool Debug, bool Choose);
  // Closes the window through its normal close path from the event loop; a
  // window that refuses is shown again.
  void PostClose();
  // Sets (On) or clears the window's handlers on one control.
  void HookControlEvents(ILmxMaskControl& Control, bool On);
  // Hooks every control's events (unless designing) and runs OnOpen.
  void RunOnOpen();
  void ControlChange(ILmxMaskControl& Control);
  void ControlDblClick(ILmxMaskControl& Control);
  // Enter and exit go with the navigation (LmxDataWndNavigation.cpp): an
  // exit after Enter or a tab target moves the focus on.
  void ControlEnter(ILmxMaskControl& Control);
  void ControlExit(ILmxMaskControl& Control);
  // A macro button's click: its action runs queued, after the click.
  void MacroClick(ILmxMaskControl& Control);
  TLmxTabTarget& TabTarget() noexcept { return tabTarget_; }

  // ---- keyboard navigation, timer and reference clicks
  // (LmxDataWndNavigation.cpp)
  // The key that ended the last control: 0 none, 1 Tab, 2 Shift+Tab, 3 Enter.
  uint8_t PendingMove() const noexcept { return pendingMove_; }
  // Redirects the next Tab or Enter (Forward) or Shift+Tab (Backward) once:
  // 1-based positions in the tab order and pages of the page control.
  void SetTabTarget(int32_t Forward, int32_t Backward, int32_t ForwardPage, int32_t BackwardPage);
  // A key pressed in Control; true when the window used it up. Enter
  // without Ctrl moves on to the next control.
  bool ControlKeyDown(ILmxMaskControl& Control, int Key, Qt::KeyboardModifiers Modifiers);
  // Tab on a grid's last column (Shift+Tab on its first): the next (the
  // previous) control after the grid that can take the focus.
  void DataGridFocusNext(controls::TLmxDataGrid& Grid, bool Forward);
  // Enter navigation: the next control that can take the focus; after the
  // last one a new record in append mode, the next record in edit mode.
  void FocusNextControl(ILmxMaskControl& Control);
  // The control the tab target names for the pending move (once), else null.
  ILmxMaskControl* GetTabTargetControl(ILmxMaskControl& Control);
  // A timer's tick: its action runs unless a program is running or paused.
  void ControlTimer(const std::string& TimerAction);
  // A reference's click: a link or document opens (only http, https, mailto
  // and documents that are no programs), a macro runs queued.
  void ReferenceClick(ILmxMaskControl& Control);
  // Opens a checked link or document: by default the desktop's opener, one
  // argument, no shell.
  std::function<void(const QString& Target)> OpenDocument;

  // ---- commands, menus, tool bars, status bar, rights and user mode
  // (LmxDataWndMenus.cpp)
  QStatusBar* GetStatusBar() override;
  // The tool bar the frame docks for this window (none: null).
  QToolBar* GetToolBar() override;
  bool IsModified() override { return false; }
  // 0: the design-mode menu and tool bar; 1 and 2: the user-mode ones built
  // from the form's definitions (1 without window-arrangement commands and
  // border icons).
  void SetUserMode(uint8_t Level) override;
  // The menu holding the window-arrangement commands, else null.
  QMenu* GetWindowMenu() override;
  // The main menu the window offers now (the frame merges it with its own).
  QMenuBar* Menu() const;
  void SetCommandNumbers();
  void BuildUserModeMenus(uint8_t Level);
  // Rights bits frAppend, frEdit, frDelete (LmxDataWndMenus.h) enable the
  // record commands.
  void SetRights(uint8_t Rights);
  uint8_t Rights() const;
  void UpdateStatusBar();
  bool CanClose() const noexcept { return canClose_; }
  TLmxDataWndMenus& Menus() const noexcept { return *menus_; }

  // ---- records and commands for programs (LmxDataWndCommandWindow)
  // The window's record controller over its table: the menus' record
  // commands, the program's record commands and the grids over the table
  // use it.
  TLmxDataController& Controller() const;
  // The dispatcher of the window's language object (window commands,
  // record commands, element members).
  TLmxDataWndCommands& Commands() const;
  TLmxDataWndCommandWindow& CommandWindow() const noexcept { return *commandWindow_; }

  // ---- the window as a language object (LmxDataWndEasy.cpp)
  // The members of the form class, elements in page order (a page control's
  // pages after it). Elements whose names are no identifiers are left out
  // with a message naming them; identifiers follow the controls, so each
  // member reaches its own element's control.
  std::vector<TLmxFormMember> CollectFormMembers();
  // The control built for Element, null when none was.
  ILmxMaskControl* ControlOfElement(const TLmxMaskElement& Element) const;
  // The form's formulas, enable conditions, validity condition and action
  // texts: they follow the window's record and modes, and the validity
  // condition is checked before every post of the window's table.
  TLmxFormExpressions& Expressions() const noexcept { return *expressions_; }
  // The form's language class and the objects of the open window.
  TLmxFormLanguage& Language() const noexcept { return *language_; }

  // ---- edit modes, data-set events and checks (LmxDataWndEdit.cpp)
  // Edit mode: the controls change the current record. Switching it off
  // runs OnLeave and posts (checked like every post); true when switched.
  // Switching it on twice runs OnEnter once.
  bool SetEditMode(bool On);
  // Append mode: a new record is entered, after each one the next. Off posts
  // the new record; true when switched. A database error is shown.
  bool SetAppendMode(bool On);
  // A new record starting with the current record's values.
  void StartEditRecords();
  // In edit or append mode, the window's record or a linked data set's
  // holds changes not stored yet, or the focused control a changed value.
  bool HasRecordChanges() const;
  // Cancels the record's changes (Ask: after "Bestätigen"); a new record
  // returns to the record current before it. Errors are shown.
  void UndoRecordChanges(bool Ask);
  // The checks before the focus leaves Control (only when its value
  // changed): an exclusive lookup's value, then ValidateControl.
  bool ControlCanLeave(ILmxMaskControl& Control);
  // The user changed Control's text since it was entered.
  bool ControlValueHasChanged(ILmxMaskControl& Control) const;
  // Writes Control's value into the record and checks its constraint and
  // range; false (after a message) keeps the focus on it.
  bool ValidateControl(ILmxMaskControl& Control);
  // ValueExpression against the bounds (empty: none); a failure is shown.
  bool CheckControlRange(const std::string& ValueExpression, const std::string& MinValue,
                         const std::string& ElementName, const std::string& MaxValue);
  // The controls' presets into the new record of DataSet.
  void ApplyPresets(platform::dataset::TDataSet& DataSet);
  void ApplyPreset(ILmxMaskControl& Control, platform::dataset::TDataSet& DataSet);
  // A grid's formula column as a calculated field of DataSet named Field
  // (the data set reopened with persistent fields); its value is the
  // formula's text as Label formats it (DataSetCalcFields).
  void AddCalculatedField(platform::dataset::TDataSet& DataSet, const std::string& Field,
                          controls::TLmxFormulaLabel& Label);
  // The calculated fields of DataSet get their formula labels' values; an
  // error gives its text in the field.
  void DataSetCalcFields(platform::dataset::TDataSet& DataSet);
  // The module's tables for an expression over DataSet's record: the
  // window's, with a grid's reader in place of the table it reads.
  void PrepareModuleForRecordsOf(platform::dataset::TDataSet& DataSet);
  // The form's OnEnter, OnLeave and OnAfterLeave actions.
  void RunOnEnter();
  void RunOnLeave();
  void RunAfterLeave();
  // OnLeave has run for the current record and OnEnter not again.
  bool InLeave() const noexcept { return inLeave_; }
  // The field values of the last posted record, by field index.
  const std::vector<TNvxVariant>& LastValues() const noexcept { return lastValues_; }
  // Shown as a modal dialog (ShowAsDialog): the window stays on its record.
  bool ShownModal() const noexcept { return shownModal_; }
  void SetShownModal(bool Value) noexcept { shownModal_ = Value; }
  // A selection or dialog of Mode begins (Leaving false) or ends: while it
  // runs, appending and editing follow the mode and the rights, and modes
  // 0, 6 and 8 disable searching, navigating, marking, sorting and deleting;
  // at its end the commands are as before.
  void UpdateModeActions(uint8_t Mode, bool Leaving);
  std::optional<uint8_t> RestrictedMode() const noexcept { return restrictedMode_; }
  // Called after every switch of the modes, by any path, once the window's
  // own commands show them (check marks and enabled states).
  std::function<void(bool EditMode, bool AppendMode)> OnModesShown;

  // ---- selections and lookups (LmxDataWndSelection.cpp)
  // Shows the window as a modal dialog over the application (no menu, tool
  // bar or status bar; centred; editing its record, which it cannot leave)
  // and waits in a nested event loop until EndDialog or closing ends it:
  // 1 OK (the record posted), 2 cancelled (its changes dropped); 0 at once
  // while the window runs a dialog or a selection already.
  int32_t ShowAsDialog();
  // Ends a running dialog with Result (1 OK, 2 cancel). OK posts the record
  // first; a refused post keeps the dialog running. False when it runs on.
  bool EndDialog(int32_t Result);
  bool DialogRunning() const noexcept { return dialogLoop_ != nullptr; }
  // Runs the window as a selection until "&Ok", "Abbre&chen" or closing
  // ends it (a nested event loop): 1 confirmed, 2 cancelled; 0 at once when
  // a selection of this window runs already. Confirmed modes 2 and 4 give
  // the current record (its identifier with UseRecordId), 3 and 5 the
  // marked records in mark order. Preset: the texts "&Neu" puts into the
  // identifying columns of the new record.
  int32_t ShowModalSelection(const std::string& Hint, uint8_t Mode, TLmxSelectionList& Selection,
                             const std::string& Preset, bool UseRecordId);
  // Posts the record; a refused post keeps the selection running.
  void SelectionOk();
  void SelectionCancel();
  // Switches append mode over; a new record takes the preset texts.
  void SelectionNew();
  // 0 none, 1 running, 2 asked to end.
  uint8_t SelectionState() const noexcept { return selectionState_; }
  int32_t SelectionResult() const noexcept { return selectionResult_; }
  // A panel with the hint and the selection's buttons under the form.
  bool ShowSelectionPanel = true;
  QWidget* SelectionPanel() const noexcept { return selectionPanel_; }
  // The frame's services (none: no selection, no lookup table, no linked
  // records).
  TLmxSelectRecordsEvent OnSelectRecords;
  TLmxShowLinkedRecordsEvent OnShowLinkedRecords;
  TLmxGetFamilyTableEvent OnGetFamilyTable;
  // The lookup and relation edits' window.
  bool LookupEditing() const override { return editMode_ || appendMode_; }
  std::optional<std::string> SelectLookupRecord(const controls::TLmxLookupRequest& Request) override;
  std::optional<std::string> SelectRelatedRecords(const controls::TLmxLookupRequest& Request) override;
  // Raises when the lookup table cannot be read.
  bool LookupValueExists(const controls::TLmxLookupRequest& Request) override;
  // The lookup form and index of the lookup edit entered last in edit or
  // append mode; a typed link text is resolved with them.
  const std::string& LookupFormName() const noexcept { return lookupFormName_; }
  const std::string& LookupIndexName() const noexcept { return lookupIndexName_; }

  // ---- linked records (LmxDataWndLinked.cpp)
  // New records of TableName linked to the current record, entered in a
  // window of their own that runs selection Mode (8 one, 9 several) while
  // the caller waits; what that selection returned. DetailFields: the
  // linked table's fields (none: the project's table link). An empty
  // TableName lets the user choose a link of the window's table first.
  TLmxSelectionList AppendLinkedRecords(const std::string& TableName, const std::string& DetailFields, uint8_t Mode,
                                        const std::string& FormName, const std::string& Hint, bool FormView);
  // The records of TableName linked to the current record, viewed and
  // changed in a window of their own (mode 10) while the caller waits.
  void ShowLinkedRecords(const std::string& TableName, bool FormView, const std::string& FormName,
                         const std::string& Hint);

protected:
  // The window's form for a change that keeps its controls (formats).
  TLmxMask& MaskForChange() noexcept { return *mask_; }
  // Closing while appending or editing posts first; a failing post keeps the
  // window open with the record as it was.
  void FormCloseQuery(bool& CanClose) override;
  // Runs OnClose, unhooks the controls and closes the data sets.
  void FormClose(TLmxCloseAction& Action) override;
  // A window embedded for design runs its close handler and stays. A close
  // asked for while one of the window's actions runs waits for its end.
  void closeEvent(QCloseEvent* Event) override;
  // Entering a window area adds a title bar and borders: a window that is
  // still as its fit left it grows by them (FitClientToElements).
  bool event(QEvent* Event) override;
  // A right click beside the controls (or on a frame) pops up the
  // navigation menu (LmxDataWndEvents.cpp).
  void contextMenuEvent(QContextMenuEvent* Event) override;

public:
  // The record navigation's pop-up menu, made on first use.
  QMenu& NavigationMenu();

protected:

private:
  void RecordChanged();
  void CheckBeforePost();
  // LmxDataWndEdit.cpp: the handlers of the window's table and data source.
  void HookDataSetEvents();
  // Handler run as a busy moment of the window (TBusyScope).
  template <class THandler>
  auto WhileBusy(THandler Handler) {
    return [this, Handler](auto&&... Args) {
      const TBusyScope busy(*this);
      Handler(std::forward<decltype(Args)>(Args)...);
    };
  }
  void DataSetBeforePost();
  void DataSetAfterPost();
  void DataSetBeforeScroll();
  // Ends an edit that an action run by the post of the record being left
  // began on it again, before the move.
  void EndEditOfRecordLeft();
  void DataSetAfterScroll();
  // Marks of grids over detail tables of the window's table do not outlive
  // their master record: they and the grids' selections are cleared.
  void ClearGridMarks();
  void DataSetNewRecord();
  void DataSetEditError(platform::dataset::EDatabaseError& Error, platform::dataset::TDataAction& Action);
  void DataSourceStateChange();
  void FocusFirstControl();
  // LmxDataWndSelection.cpp: an exclusive lookup edit's value is checked.
  bool LookupControlCanLeave(ILmxMaskControl& Control);
  // Moves the lookup table near the request's text: a link column of the
  // lookup edit being left through the table's ".id" index (the linked
  // record itself, by the ".inr" index, while the text is the link's own),
  // any other column through the index over Columns.
  void PositionLookupTable(nvx::dataset::TNvxTable& Table, const controls::TLmxLookupRequest& Request,
                           const std::string& Columns);
  void HookLookupControl(ILmxMaskControl& Control, bool On);
  // A typed link text that names no record exactly: the user chooses one
  // of the linked table in a selection.
  void DataSetResolveLink(nvx::dataset::TNvxDataSet& DataSet, int32_t FieldNo, const std::u16string& Text,
                          int32_t& RecordId, bool& Cancel);
  void EndSelection(int32_t Result);
  // LmxDataWndLinked.cpp: the service asked for the records of a link,
  // chosen by the user first when TableName is empty.
  TLmxSelectionList RunLinkedRecords(TLmxLinkedRecordsRequest Request, bool ForAppend);
  void BuildSelectionPanel(uint8_t Mode, const std::string& Hint);
  void FreeSelectionPanel();
  std::unique_ptr<nvx::dataset::TNvxTable> FamilyTable(const std::string& Name);
  void ApplyGridModes();
  void ApplyModeStates();
  void SetLinkedAutoEdit();
  // The commands' check marks and enabled states follow the modes, then
  // OnModesShown.
  void UpdateModeActions();
  void ShowDatabaseError(const std::exception& Error);
  void ShowCheckMessage(const QString& Text);
  void RunControlAction(QPointer<QWidget> Control, bool Debug);
  void BuildPages();
  bool PageControlIsElement() const;
  // The store of StoreFormControls; Stored (when given) receives each
  // stored control with its new element.
  void StoreForm(TLmxMask& Form, TLmxElementOrigins::TStoredElements* Stored) const;
  // The page record of a container as the window shows it: its size in form
  // units and, on the first page, the form's colour.
  std::unique_ptr<TLmxMaskPage> ShownPageRecord(size_t Index) const;
  std::vector<QWidget*> FormPageContainers() const;
  void StoreControl(TLmxMaskPage& Page, ILmxMaskControl& Control, TLmxElementOrigins::TStoredElements& Stored) const;
  // Old is the page the container's controls were built from or stored
  // into last: its elements without control keep their places.
  void StorePageControls(TLmxMaskPage& Page, QWidget& Container, const TLmxMaskPage* Old,
                         TLmxElementOrigins::TStoredElements& Stored) const;
  void BuildElementPages(controls::TLmxPageControl& Pages, const TLmxMaskElement& Element);
  // Before the user shows another page: only an enabled sheet is shown.
  void HookPageVeto(controls::TLmxPageControl& Pages);
  void PageChanging(controls::TLmxPageControl& Pages, int Index, bool& Allow);
  void PageChanged(int Index);
  void ApplyFormat(ILmxMaskControl& Control);
  std::vector<controls::TLmxDataGrid*> Grids() const;
  // The room the controls built on Container need: the page's size or more.
  QSize PageExtent(const TLmxMaskPage& Page, const QWidget& Container) const;
  void FitClientToElements();
  // Resizes the window to hold the fitted body and its frame.
  void ResizeToFittedBody();
  void ShowInformation(const QString& Text);
  bool PreviewKey(QWidget& Receiver, const QKeyEvent& Key);
  // Ctrl+Home and Ctrl+End: the first or last record (of a grid's records
  // when Control is a grid), unless a multi-line text has the focus; true
  // when used up.
  bool GoToEnd(ILmxMaskControl* Control, bool Last);
  ILmxMaskControl* MaskControlOf(QWidget* Widget) const;
  bool CanTakeFocus(ILmxMaskControl& Control) const;
  bool OnDisabledSheet(const QWidget& Widget) const;
  int SheetIndexOf(const QWidget& Widget) const;
  void FocusNextInTabOrder(ILmxMaskControl& Control, bool Forward = true);
  void FocusRedirected(ILmxMaskControl& Target);
  void AppendNextRecord();
  void OpenReference(ILmxMaskControl& Control);

  TLmxControlFactory factory_;
  std::unique_ptr<TLmxMask> mask_;
  // Goes after the menus, whose actions use its controller.
  std::unique_ptr<TLmxDataWndCommandWindow> commandWindow_;
  std::unique_ptr<TLmxDataWndMenus> menus_;
  std::unique_ptr<TLmxKeyPreview> keyPreview_;
  std::unique_ptr<nvx::dataset::TNvxTable> table_;
  std::unique_ptr<platform::dataset::TDataSource> dataSource_;
  std::vector<std::unique_ptr<nvx::dataset::TNvxTable>> linkedDataSets_;
  std::vector<std::unique_ptr<platform::dataset::TDataSource>> gridSources_; // of grids over other tables
  // Persistent fields made for grids' formula columns (they go before their
  // data sets) and the formula label of each calculated one.
  std::vector<std::unique_ptr<platform::dataset::TField>> gridFields_;
  std::vector<std::pair<controls::TLmxDataGrid*, nvx::dataset::TNvxTable*>> gridTables_; // of grids over other tables
  std::map<platform::dataset::TField*, controls::TLmxFormulaLabel*> calculatedLabels_;
  std::string formFileName_;
  int16_t formFileVersion_ = -1;
  QScrollArea* scroll_ = nullptr;
  // The body size the last fit asked for, until the window is placed in its
  // area or a stored placement replaces it.
  std::optional<QSize> fittedBody_;
  QWidget* client_ = nullptr;
  TColor formColor_ = clBtnFace;
  QPointer<controls::TLmxPageControl> pageControl_;
  bool embedded_ = false;
  std::vector<ILmxMaskControl*> maskControls_;
  // The element each control was built from; the form's pages as the
  // window showed them after the build.
  TLmxElementOrigins elementControls_;
  std::vector<std::unique_ptr<TLmxMaskPage>> builtPages_;
  bool formView_ = false;
  int tablePage_ = 0;
  int formPage_ = 1;
  int activePage_ = 0; // 0-based, to know the page being left
  std::unique_ptr<TNvxEasyModule> module_;
  std::unique_ptr<TLmxFormExpressions> expressions_;
  std::unique_ptr<TLmxFormLanguage> language_;
  std::unique_ptr<TLmxRecordLink> recordLink_;
  bool followingRecord_ = false;
  TLmxTabTarget tabTarget_;
  uint8_t pendingMove_ = 0;
  bool exiting_ = false;
  // The control whose value was refused when it last lost the focus.
  QPointer<QWidget> refusedExit_;
  bool canClose_ = true;
  // An action or a handler of the window's data sets runs: a close asked
  // meanwhile (from the action, or from the event loop of a message that a
  // handler shows) would close the table under it, and waits for its end.
  class TBusyScope {
  public:
    explicit TBusyScope(TLmxDataWindow& Window);
    ~TBusyScope();
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

  private:
    TLmxDataWindow& window_;
  };
  int32_t busyDepth_ = 0;
  bool closeWhenIdle_ = false;
  bool editMode_ = false;
  bool appendMode_ = false;
  bool inLeave_ = true;
  bool endingEditOfRecordLeft_ = false; // EndEditOfRecordLeft posts
  bool modifiedOnPost_ = false;
  bool shownModal_ = false;
  int32_t appendFromRecord_ = 0;
  std::vector<TNvxVariant> lastValues_;
  std::optional<uint8_t> restrictedMode_;
  // The restricted commands' states when the selection began.
  std::vector<std::pair<QPointer<QAction>, bool>> restrictedActions_;
  uint8_t selectionState_ = 0;
  uint8_t selectionMode_ = 0;
  int32_t selectionResult_ = 0;
  std::string selectionPresets_;
  // The lookup form and order of the lookup edit entered last in edit or
  // append mode (empty: another control).
  std::string lookupFormName_;
  std::string lookupIndexName_;
  QEventLoop* selectionLoop_ = nullptr;
  QEventLoop* dialogLoop_ = nullptr;
  int32_t dialogResult_ = 0;
  QWidget* selectionPanel_ = nullptr;
  std::vector<QAction*> selectionActions_;
  TLmxDataWindowConfiguration* configuration_ = nullptr;
};

} // namespace nvx::forms
