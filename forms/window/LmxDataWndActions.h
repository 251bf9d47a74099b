#pragma once
// What the data window's menu and tool-bar commands do: the edit, search,
// view, run, file, help and window commands, their enabled states, and the
// dialogs they show. Record work goes to the window's search operations
// (LmxDataWndSearch) and the table; the frame's services (dialling, printer
// set-up, settings, jobs, information windows, the import and export wizard)
// are reached through TLmxWindowServices and are checked before use, so the
// window works without a frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <string>
#include <string_view>

#include <QKeySequence>
#include <QString>

class QAction;
class QWidget;
class TNvxEasyModule;
namespace nvx::dataset {
class TNvxTable;
}
namespace shell::dialogs {
class TLmxFieldListDialog;
class TLmxInputDialog;
class TLmxSearchReplaceDialog;
} // namespace shell::dialogs

namespace nvx::forms {

class ILmxRecordTransfer;
class TLmxDataController;
class TLmxDataWindow;
class TLmxDataWndMenus;
class TLmxDataWndSearch;

// The hint (status text) and the shortcut of the command named Name; empty
// for none.
QString LmxActionHint(std::string_view Name);
QKeySequence LmxActionShortcut(std::string_view Name);

// The information windows of a table.
class ILmxTableInformation {
public:
  virtual ~ILmxTableInformation() = default;
  virtual void ShowStatistics(nvx::dataset::TNvxTable& Table) = 0;
  // Who uses the table, watched while shown.
  virtual void ShowUsage(nvx::dataset::TNvxTable& Table) = 0;
};

// The window's edit modes as its record handling switches them (posting,
// appending, cancelling); the commands call it and read the modes back from
// the window.
class ILmxWindowEditing {
public:
  virtual ~ILmxWindowEditing() = default;
  virtual void SetAppendMode(bool On) = 0;
  virtual void SetEditMode(bool On) = 0;
  // Posts the current record and appends a copy of it in append mode.
  virtual void StartEditRecords() = 0;
  // Takes the changes of the current record back.
  virtual void UndoRecordChanges() = 0;
  // The current record (or a grid's record of another table) holds changes
  // not stored yet, typed ones included.
  virtual bool HasRecordChanges() const = 0;
};

// The frame's services; every member may be left empty.
struct TLmxWindowServices {
  std::function<void(const QString& Number)> Dial;
  std::function<void()> PrinterSetup;
  std::function<void()> Settings;
  // Runs the job named Job for the window in its module.
  std::function<void(TLmxDataWindow& Window, const QString& Job, TNvxEasyModule& Module)> RunJob;
  std::function<void()> Info;
  std::function<void()> ProductInfo;
  // The help commands: 11 the contents, 4 help on help.
  std::function<void(int Command)> Help;
  // Closes every document window (the frame's own message); none: the
  // window's document area closes them.
  std::function<void()> CloseAll;
  ILmxRecordTransfer* Transfer = nullptr;
  ILmxTableInformation* Information = nullptr;
  // The window's own record handling unless the frame gives another.
  ILmxWindowEditing* Editing = nullptr;
};

class TLmxDataWndActions {
public:
  TLmxDataWndActions(TLmxDataWindow& Window, TLmxDataWndMenus& Menus);
  ~TLmxDataWndActions();
  TLmxDataWndActions(const TLmxDataWndActions&) = delete;
  TLmxDataWndActions& operator=(const TLmxDataWndActions&) = delete;

  TLmxWindowServices& Services() noexcept { return services_; }
  TLmxDataWndSearch& Search() const noexcept { return *search_; }
  // The record controller the commands use: the window's own when given
  // (not owned), else one of these commands over the window's table.
  TLmxDataController& Controller();
  void SetController(TLmxDataController* Controller) noexcept { controller_ = Controller; }
  // Application-wide dialogs the frame shares (not owned); until set, the
  // window makes its own on first use.
  void SetInputDialog(shell::dialogs::TLmxInputDialog* Dialog) noexcept { inputDialog_ = Dialog; }
  void SetFieldListDialog(shell::dialogs::TLmxFieldListDialog* Dialog) noexcept { fieldListDialog_ = Dialog; }

  // Connects every command's execute handler.
  void Connect();
  // The enabled states that follow the window's state and focus.
  void UpdateStates();
  // The page commands have pages to go to and "Formularansicht" a table
  // page to switch to (after every build too).
  void UpdatePageStates();
  // Those that follow the window's modes (after every switch): the check
  // marks, the record commands and pasting; the commands that need a
  // selected text follow it when shown.
  // The record commands' states and check marks follow the window's modes
  // and rights, and a running selection's or dialog's mode
  // (TLmxDataWindow::RestrictedMode).
  void UpdateModeStates();
  // The search, navigation, marking, sort-order, view and delete commands
  // that a selection of mode 0, 6 or 8 disables.
  static const std::vector<const char*>& SelectionRestrictedActions();

  // ---- the commands
  void EditUndo();
  void EditCut();
  void EditCopy();
  void EditPaste();
  void EditDelete();
  void EditCopyFieldData();
  void EditToggleAppend();
  void EditToggleEdit();
  void EditCloneRecord();
  void EditUndoRecord();
  void EditAddLinkedRecords();
  void LinkedRecords(bool Append);
  // How Other is linked to Table in the session's link model (the linked-table
  // dialog lists a table linked by 1 or 2): NvxTableGetLinkTo's answer.
  void SearchByCondition();
  void SearchByKeyword();
  void SearchReplace();
  void SearchFindNext();
  void SearchNext();
  void SearchRecordNo();
  void SearchRecordId();
  void SearchGotoMark(bool Forward);
  void SearchGotoPosition(int32_t Code);
  void SearchRemoveMarks();
  void SearchMarkDuplicates();
  void EditDeleteRecord();
  void EditDeleteMarkedRecords();
  void SearchSwitchMark();
  // The generated index-list item Item (tag t: index t - 1); the code that
  // generates the list's items calls it, as it does the two below.
  void SearchIndexList(const QAction& Item);
  void ViewSortOrder();
  void ViewStatistics();
  void ViewNetMonitor();
  void ViewLinks();
  void ViewTableStructure();
  void RunMacro();
  void RunStopMacro();
  void RunDial();
  // A macro-list item or a user action of the form's menu.
  void RunMacroDirect(const QAction& Item);
  void RunJobList(const QAction& Item);
  void FileExit();
  void WindowTile(bool SideBySide);
  void WindowCascade();
  void WindowCloseAll();

  // Runs a command; a failure shows its message followed by "." ("Fehler").
  void Guarded(const std::function<void()>& Work);

private:
  nvx::dataset::TNvxTable* OpenTable() const;
  shell::dialogs::TLmxInputDialog& InputDialog();
  shell::dialogs::TLmxFieldListDialog& FieldListDialog();
  void ShowInformation(const QString& Text);
  void ShowError(const QString& Text);
  void StatusChanged();
  class TControllerWindow;
  class TWindowEditing;

  TLmxDataWindow& window_;
  TLmxDataWndMenus& menus_;
  TLmxWindowServices services_;
  std::unique_ptr<TLmxDataWndSearch> search_;
  std::unique_ptr<TControllerWindow> controllerWindow_;
  std::unique_ptr<TWindowEditing> windowEditing_;
  std::unique_ptr<TLmxDataController> ownController_;
  TLmxDataController* controller_ = nullptr;
  std::unique_ptr<shell::dialogs::TLmxSearchReplaceDialog> replaceDialog_;
  std::unique_ptr<shell::dialogs::TLmxInputDialog> ownInput_;
  std::unique_ptr<shell::dialogs::TLmxFieldListDialog> ownFieldList_;
  shell::dialogs::TLmxInputDialog* inputDialog_ = nullptr;
  shell::dialogs::TLmxFieldListDialog* fieldListDialog_ = nullptr;
};

} // namespace nvx::forms
