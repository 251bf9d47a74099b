#pragma once
// The environment's main window: it hosts every document window (data
// windows, editors, previews) as an MDI child, owns the open project with its
// database "ProjectDb" and one table per family, and switches its layout
// between design mode and the two user modes.
//
// Units by concern: LmxFrameFrm.cpp (creation, start-up, command line, title,
// hints, help, dial, closing), LmxFrameLayout.cpp (the frame's widgets and
// menus, the layouts of the modes, docking), LmxFrameChildren.cpp (child
// windows: registration, activation, closing, the data windows' menus),
// LmxFrameProjectOpen.cpp (opening a project: passwords, tables, object
// model, compiled program), LmxFrameProjectClose.cpp (closing and saving,
// the modes, the project's start and end procedures), LmxFrameProject.cpp
// (family tables, the project configuration file and the windows it
// reopens, linked-records windows), LmxFrameActions (the frame's actions and
// menus; new projects: LmxFrameNewProject),
// LmxFrameElements.cpp (the windows of project elements, record selection
// for programs, closing windows before a table changes, the project window's
// events) with LmxFrameElementsText (procedures in a module's text). The
// editors come from a factory (LmxElementEditors.h); the frame's own,
// LmxFrameEditors, offers the job window. What the project's
// programs ask of the frame (object model, ":LmxGlobal", running statements)
// goes through TLmxFrameGlobalHost.
// The project panel: LmxFrameProjectWindow (the project tree above the
// inspector, LmxFrameInspector); new forms: LmxFrameNewForm.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "forms/config/LmxUIConfiguration.h"
#include "forms/window/LmxDataWndSelection.h"
#include "shell/frame/LmxElementEditors.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/frame/LmxProjectWindowIntf.h"
#include "shell/project/LmxSettings.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QShowEvent;
class QSplitter;
class QStatusBar;
class QTabBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TNvxEasyScripting;
enum class TEasyDebugState : uint8_t;
class TLmxFrameActions;
class TLmxFrameTableServices;
class TLmxFrameGlobalHost;
class TLmxFrameRunHost;
class TLmxFrameRunner;
class TLmxProject;
class TLmxProjectElement;
class TLmxProjectFamily;
class TLmxProjectForm;
namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset
namespace nvx::forms {
class TLmxDataWindow;
}
namespace platform::dataset {
class TDataSource;
}
namespace shell::projectwnd {
class TLmxProjectWindow;
}
namespace shell::dialogs {
class TLmxProjectSearchDialog;
}
namespace platform::ui {
class HelpRouter;
class MdiHost;
class MenuMerger;
} // namespace platform::ui

// The caption of the frame without a project.
inline constexpr const char* kLmxProductTitle = "Norvex Studio 4";
// The hints memo holds at most this many characters.
inline constexpr int kLmxHintsMaxLength = 2054;

// The command line of the frame's own start-up: the project file, then "/P"
// (level 2) or "/p" (level 1), both opening the project as an application.
struct TLmxCommandLine {
  QString ProjectFile; // empty: none
  uint8_t Level = 0;
  bool RuntimeMode = false;
};
// Arguments without the program's name.
TLmxCommandLine LmxParseCommandLine(const QStringList& Arguments);

// What a program or a data window asks ShowLinkedRecords for.
using TLmxLinkedRecordsRequest = nvx::forms::TLmxLinkedRecordsRequest;
// The caption of a linked-records window by its mode; empty for modes
// above 9.
QString LmxLinkedRecordsCaption(uint8_t Mode, const std::string& MasterTable, const std::string& DetailFields);

// The caption for a project name, the level and the runtime flag.
QString LmxFrameTitle(const QString& ProjectName, uint8_t Level, bool RuntimeMode);

// A procedure of a window's module, as the user-mode macro menu sees it.
struct TLmxProcedureInfo {
  std::string Name;
  std::string Parameters; // empty: none
};
// The captions of the user-mode macro items: every procedure without
// parameters but OnOpenProject and OnCloseProject (case blind), "_" as blanks.
QStringList LmxMacroMenuCaptions(const std::vector<TLmxProcedureInfo>& Procedures);
// Hides the item tagged Tag in Menu (or its sub-menus) and puts one new item
// per caption before or after it; removes the items a former call made. The
// new items are tagged 1, 2, ... and call OnClick with their tag. False when
// no item has the tag.
bool LmxReplacePlaceholderItems(QWidget& Menu, int Tag, const QStringList& Captions, bool Before,
                                const std::function<void(int)>& OnClick);

class TLmxFrame : public QMainWindow {
  Q_OBJECT

public:
  explicit TLmxFrame(QWidget* Owner = nullptr);
  ~TLmxFrame() override;

  // ---- start-up, title, hints, help, dial (LmxFrameFrm.cpp)
  // The arguments after the program's name.
  void SetCommandLine(QStringList Arguments) { commandLine_ = std::move(Arguments); }
  virtual void StartUp();
  void UpdateTitle();
  void AddHint(const QString& Text);
  void ClearHints();
  QPlainTextEdit& HintsEdit() const noexcept { return *hintsEdit_; }
  platform::ui::HelpRouter& Help() const noexcept { return *helpRouter_; }
  void SetHelpRouter(std::unique_ptr<platform::ui::HelpRouter> Router);
  // The help's contents; a message when the help is not installed.
  void ShowHelpContents();
  // How to use the help (its own topic).
  void ShowHelpOnHelp();
  // A tel: address through the desktop; a message when nothing handles it.
  void Dial(const QString& Number, const QString& CalledParty);
  void SetDebuggerActive(bool On);
  bool DebuggerActive() const noexcept { return debuggerActive_; }

  // Opens a URL (tel:, file:) through the desktop; tests put their own.
  std::function<bool(const QUrl&)> OpenUrl;
  // Ends the process at once after a failure while closing; tests put their own.
  std::function<void(int ExitCode)> ExitProcess;

  // ---- state
  TLmxProject* Project() const noexcept { return project_.get(); }
  const std::string& ProjectFileName() const noexcept { return projectFileName_; }
  uint8_t UserModeLevel() const noexcept { return userModeLevel_; }
  bool RuntimeMode() const noexcept { return runtimeMode_; }
  void SetRuntimeMode(bool Value) noexcept { runtimeMode_ = Value; }
  bool ProjectReady() const noexcept { return project_ != nullptr; }
  nvx::dataset::TNvxDatabase& ProjectDb() const noexcept { return *projectDb_; }
  const std::vector<std::unique_ptr<nvx::dataset::TNvxTable>>& Tables() const noexcept { return tables_; }
  TLmxUIConfiguration& UIConfiguration() noexcept { return uiConfiguration_; }
  TLmxSettings& Settings() noexcept { return settings_; }
  ILmxProjectWindow& ProjectWindow() const noexcept { return *projectWindow_; }
  // The settings dialog ("Einstellungen..."): the changed values count from
  // the next opening of a project on and reach the settings file when the
  // frame goes. True when they changed.
  bool EditSettings();
  // Replaces the project window (the frame keeps the widget in its panel).
  void SetProjectWindow(std::unique_ptr<ILmxProjectWindow> Window);
  bool ClosingAllWindows() const noexcept { return closingAllWindows_; }
  bool ClosingByMessage() const noexcept { return closingByMessage_; }

  // The frame's actions and menus (LmxFrameActions).
  TLmxFrameActions& Actions() const noexcept { return *actions_; }
  // The scripting host's debugger state (none without a host).
  TEasyDebugState DebugState() const noexcept;

  // ---- layout (LmxFrameLayout.cpp)
  void ApplyUserModeLayout(uint8_t Level);
  platform::ui::MdiHost& MdiArea() const noexcept { return *mdi_; }
  QWidget& ProjectPanel() const noexcept { return *projectPanel_; }
  QWidget& BottomPanel() const noexcept { return *bottomPanel_; }
  QTabBar& TabBar() const noexcept { return *tabBar_; }
  QTabWidget& DebuggerPages() const noexcept { return *debuggerPages_; }
  QStatusBar& FrameStatusBar() const noexcept { return *frameStatusBar_; }
  QToolBar& FrameToolBar() const noexcept { return *frameToolBar_; }
  QToolBar& DebugToolBar() const noexcept { return *debugToolBar_; }
  QMenu& UserModeTableMenu() const noexcept { return *userTableMenu_; }
  // The project panel on the right of the document area, else on its left.
  void PlaceProjectPanel(bool Right);
  bool PanelRight() const;
  // The top menus the menu bar shows now.
  std::vector<QMenu*> ShownMenus() const;
  bool PageVisible(const QString& Caption) const;

  // ---- child windows (LmxFrameChildren.cpp)
  TLmxStandardForm* ActiveChild() const;
  int ChildCount() const noexcept { return static_cast<int>(children_.size()); }
  TLmxStandardForm* Child(int Index) const;
  TLmxStandardForm* FindWindowByCaption(const QString& Text) const;
  TLmxStandardForm* FindElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) const;
  void RegisterChildWindow(TLmxStandardForm& Window);
  void ActivateWindow(TLmxStandardForm& Window);
  bool CloseWindow(TLmxStandardForm& Window);
  bool CloseAllWindows();
  void AllowAllDataWindowsToClose();
  TLmxStandardForm* CurrentChild() const noexcept { return currentChild_.data(); }
  // The items of a data window's menu: in user mode the table forms (10504)
  // and the module's macros (10505); the family's jobs and reports (10558)
  // and the table's indexes (10561).
  void BuildDataWindowMenus(nvx::forms::TLmxDataWindow& Window);
  void BuildMacroItems(QWidget& Menu, const std::vector<TLmxProcedureInfo>& Procedures,
                       const std::function<void(const std::string&)>& Run);

  // ---- projects (LmxFrameProjectOpen.cpp, LmxFrameProjectClose.cpp,
  // LmxFrameProject.cpp)
  // Opens the project file with its passwords, database, tables, object
  // model and compiled program. False when it is not open afterwards; then a
  // message said why (none when the master password prompt was cancelled).
  // A missing or outdated program in user mode releases the project: the
  // caller ends the application.
  virtual bool OpenProject(const std::string& FileName, const std::string& Password, int32_t Key);
  // True when no project is open afterwards (in test mode: when its windows
  // closed); the cursor and the screen-update hold are restored on every path.
  // While a program runs (ProgramRunning) it refuses with a message: nothing
  // the program uses may go under it.
  virtual bool CloseProject();
  // Refused with a message while a program runs.
  virtual void SetUserMode(uint8_t Level);
  // Frees the project, its tables and scripting; false (nothing freed) while
  // a program runs.
  bool ReleaseProject();
  // A program or job runs (the language's runs, the debugger's pauses among
  // them) or the frame runs the project's start or end procedures. Asked to
  // close meanwhile, the frame closes once the run has ended.
  bool ProgramRunning() const noexcept;
  // Off, the opening neither loads nor checks the compiled program (a tool
  // that opens a project for its tables and windows only).
  bool CheckProgramAtOpening = true;
  bool ObjectModelRegistered() const noexcept { return objectModelRegistered_; }
  // Runs the procedure Name (exact case) in the table module of every family
  // that declares it, family by family, until a program ends the application.
  void RunProjectProcedure(const std::string& Name);
  // Asks to save a changed project; false when cancelled or the save failed.
  bool AskSaveProject();
  bool SaveProject();
  // Each element's file, last element first; a missing one is hinted and,
  // with Ask, offered for removal. True when every file exists.
  bool CheckElementFiles(bool Ask);
  // The project file's folder, then every module's folder, sorted, one a line.
  std::string ModuleSearchPaths() const;
  // Whether the table file File is to be opened read-only: false when it is
  // writable or missing; otherwise asks (while Ask) to make it writable,
  // which also makes its memo and blob files and every *.rel of the folder
  // writable. Remove and Ask carry the answer to the next table.
  bool AskTableReadOnly(const std::string& File, bool& Remove, bool& Ask);
  // An open table of the family whose table file is TableFile (no folder,
  // case blind), for the project window's new forms; null when there is no
  // such family or the table cannot be opened.
  std::unique_ptr<nvx::dataset::TNvxTable> FamilyTableForFile(const std::string& TableFile);
  // A window over the records of Table (a family's name or table file)
  // linked to Master's current record (DetailFields of Table equal to
  // MasterFields of Master's), in the family's first form for linked
  // records; with Append it starts a new record. A message and null when the
  // family has no such form.
  nvx::forms::TLmxDataWindow* OpenLinkedRecords(nvx::forms::TLmxDataWindow& Master, const std::string& Table,
                                                const std::string& DetailFields, const std::string& MasterFields,
                                                bool Append);
  void ReadProjectConfiguration();
  void WriteProjectConfiguration();
  std::string ProjectConfigurationFileName() const;

  // ---- project elements (LmxFrameElements.cpp)
  // The open window of that identity, else a new one; activated. Null when
  // it cannot be opened (a message said why).
  TLmxStandardForm* OpenElement(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag);
  TLmxStandardForm* CreateElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag);
  // "Datenmodell" for kind 0; tables (2, 3) in upper case; " [Entwurf]"
  // behind with the design flag.
  static QString WindowCaption(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag);
  // The data window of a form, tables open, not registered; InEditor: in the
  // designing state inside Owner. Null when the form's file is missing or it
  // cannot be built (a message said why).
  nvx::forms::TLmxDataWindow* CreateDataWindow(QWidget* Owner, bool InEditor, const std::string& CompleteName);
  // The table window of the family named TableName (a table file's name
  // without extension), its tables open, not registered. Raises when it
  // cannot be made; null when no table window is installed.
  nvx::forms::TLmxDataWindow* CreateTableWindow(const std::string& TableName);
  // Records of Source's table chosen in a window of their own (a data
  // window's selection service): FormName a form's complete name or name,
  // else the family's form for linked records, in design mode else its table
  // window. With UseMarks the chosen records come marked. The selection's
  // result: 1 confirmed, 2 cancelled, 0 none ran.
  int32_t SelectRecords(const std::string& FormName, nvx::forms::TLmxSelectionList& Selection, bool UseMarks,
                        const std::string& Buffer, nvx::dataset::TNvxTable& Source, const std::string& Caption);
  // Records of a table linked to a master's current record, shown for a
  // program in the family's form for linked records (in design mode else
  // its table window), by Mode: viewed (0, 1), chosen (2 to 5), edited (6,
  // 7) or appended (8, 9). A message when a selection runs or there is no
  // such form.
  void ShowLinkedRecords(const TLmxLinkedRecordsRequest& Request, nvx::forms::TLmxSelectionList& Selection);
  // A selection of the frame's runs: another one is refused.
  bool ModalActive() const noexcept { return modalActive_; }
  // Asks once and closes every window over the table; false when the user
  // cancelled or a window refused.
  bool CloseWindowsForRestructure(const std::string& TableName);
  // Closes the family's table window and its elements' windows (FormsOnly:
  // forms only); false at the first refusal.
  bool CloseFamilyWindows(const std::string& FamilyName, bool FormsOnly);
  // The editor of the module or job of FileName (a path, or an element's
  // name), opening its window; null for anything else or without an editor.
  ILmxElementSourceEditor* SourceEditorFor(const std::string& FileName);
  // The window of the module or job of FileName (as SourceEditorFor names
  // it), opened or brought forward; null for anything else.
  TLmxStandardForm* OpenSourceWindow(const std::string& FileName);
  // "Im Projekt suchen": the project's search over its modules and jobs, not
  // waited for; a hit opens its editor at the place found.
  void SearchInProject();
  // Appends an empty procedure to the module of the form CompleteName, named
  // ProcedureName or, when the module has that name, with 2, 3, ... behind;
  // ProcedureName becomes the name used. False when it could not be written.
  bool InsertProcedure(const std::string& FormCompleteName, std::string& ProcedureName);
  // The editor of the module or job FileName at Line and Column (1-based; a
  // line of 0 only opens it), in design mode; a message when it has none.
  void ShowSourcePosition(const std::string& FileName, int Line, int Column);
  // Renames the table of the family TableName after asking for the new name;
  // true when renamed.
  bool RenameTable(const std::string& TableName);
  // The user-mode table menu's item Caption of family FamilyIndex.
  void OpenTableMenuForm(int32_t FamilyIndex, const QString& Caption);
  // The project's scripting host, opened on first use; it goes with the
  // project.
  TNvxEasyScripting& ScriptingHost();
  // The project's object model goes first, then the host.
  void ReleaseScripting();
  // The object model, ":LmxGlobal" and the runner of the project's programs.
  TLmxFrameGlobalHost& GlobalHost() const noexcept { return *globalHost_; }
  // Builds the application's program and runs jobs and reports; made over
  // the scripting host on first use, it goes before the host.
  TLmxFrameRunner& Runner();
  // The editors of the elements; none: they cannot be opened.
  void SetElementEditors(std::unique_ptr<ILmxElementEditors> Editors) { editors_ = std::move(Editors); }
  ILmxElementEditors* ElementEditors() const noexcept { return editors_.get(); }

  // Hooks to the units that run programs and register the project's object
  // model; unset ones do nothing (running: a hint). They are set to the
  // global host's and the runner's at construction.
  // Runs a job or report (Kind 6, 7); unset, a report opens in its preview.
  std::function<void(const std::string& CompleteName, int32_t Kind)> OnRunElement;
  // Runs a procedure of a module (the procedure chosen by the user).
  std::function<void(const std::string& ModuleFile)> OnRunModuleProcedure;
  std::function<void()> OnRegisterObjectModel;
  std::function<void()> OnUnregisterObjectModel;

  // ---- the project window's events (LmxFrameElements.cpp)
  void ElementsChanging();
  void ElementsChanged();
  void ElementFileChanging(const std::string& Name, bool& Allowed, const std::string& NewFile, int32_t Kind);
  void ElementRenamed(int32_t Kind, const std::string& OldName, const std::string& NewName);
  void ElementRemoving(const std::string& Name, bool& Allowed, int32_t Kind);
  void ElementRemoved(const std::string& Name, int32_t Kind);
  void AddTable(TLmxProjectFamily& Family, bool& Done, bool Create);
  std::unique_ptr<nvx::dataset::TNvxTable> GetTable(const std::string& FamilyName);
  // A table component over Family's table file, not opened; the family
  // need not be in the project yet (a new table).
  std::unique_ptr<nvx::dataset::TNvxTable> CreateFamilyTable(const TLmxProjectFamily& Family) const;
  // The static table links of the project's session, read whole; none when
  // the session cannot give them.
  std::optional<std::string> SessionTableLinks() const;
  // The frame's open table of a family; null when it has none.
  nvx::dataset::TNvxTable* FamilyTableComponent(const TLmxProjectFamily& Family) const;
  // The family whose name, table file or its stem is Table; null when none.
  TLmxProjectFamily* FamilyOfTable(const std::string& Table) const;
  // The project window's open and design commands on a node.
  void OpenElementCommand(const std::string& CompleteName, int32_t Kind);
  void DesignElementCommand(const std::string& CompleteName, int32_t Kind);

protected:
  friend class TLmxFrameGlobalHost;
  void closeEvent(QCloseEvent* Event) override;
  bool event(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  // The control bar's new width places the tool bars anew.
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // The frame's close query: false refuses.
  virtual bool FrameCloseQuery();

private:
  void CreateLayout();
  void CreateMenus();
  void BuildUserModeTableMenu();
  void ShowUserModeTableMenu(bool Show);
  void ShowFrameMenus(bool Tables);
  // Merges the active child's menu (a data window's Menu, any other's
  // GetMainMenu) into the frame's bar by its top menus' group indexes.
  void MergeChildMenu();
  void DockChild(TLmxStandardForm* Window);
  void UndockChild(TLmxStandardForm& Window);
  // The debugger pages' "Standard-Elemente" (0) and "Tabellen-Element" (1),
  // which show the active window's element pages.
  static constexpr int kFirstElementPage = 2;
  static constexpr int kElementPageCount = 2;
  QWidget& ElementSheet(int Index) const;
  void PlaceToolBars(QToolBar* ChildBar);
  void ReadSettings();
  void WriteSettings();
  void ChildActivated(TLmxStandardForm& Window);
  void ChildClosed(TLmxStandardForm& Window);
  void ChildCloseQuery(TLmxStandardForm& Window, bool& CanClose);
  void ChildShown(TLmxStandardForm& Window);
  void ChildDestroyed(TLmxStandardForm& Window);
  void StoreClosedPlacement(TLmxStandardForm& Window);
  void RemoveTab(TLmxStandardForm& Window);
  int TabIndexOf(const TLmxStandardForm& Window) const;
  void TabSelected(int Index);
  bool ShouldReopen(const TLmxFormConfiguration& Configuration) const;
  void OpenFamilyTables();
  // LmxFrameProjectOpen.cpp
  bool PassMasterPassword(const std::string& Password, int32_t Key);
  bool PassAdministratorPassword();
  bool CheckElementFile(TLmxProjectFamily& Family, TLmxProjectElement& Element, bool Ask);
  bool ConnectProjectDb();
  void RegisterProjectModel();
  // False when the project was released (user mode without a usable program).
  bool LoadCompiledProgram();
  // A module asks for the program after it was unloaded (a re-registration
  // of the object model): the project's compiled program is loaded again
  // when there is one; otherwise the module goes on without it.
  void ProgramNeeded(TNvxEasyScripting& Host, bool& Loaded);
  bool ProjectHasSources() const;
  void AnswerTablePassword(const std::string& TableName, std::u16string& Key, bool& Retry);
  // The family of a table file's name (folder and extension aside).
  TLmxProjectFamily* FamilyOfTableFile(const std::string& TableName) const;
  void EnterProjectFolder();
  // The actions, the recently-used menu and the debugger's follow the project.
  // True, after a message, while a program runs (what was asked is refused).
  bool RefuseWhileProgramRuns();
  // The close asked while a program runs, once it has ended.
  void CloseWhenProgramEnds();
  // The close asked while a program is paused in the debugger: the program
  // is stopped, and the frame closes once its run has returned.
  void StopPausedProgramAndClose();
  void PostCloseAfterRun();
  class TLmxProjectProcedureRun;
  void ProjectOpened();
  void ProjectClosed();
  void LeaveProjectFolder();
  // The project's static table links to the engine; a message when refused.
  void SetStaticTableLinks();
  // A data window over Form, not registered; Link may bind the table before
  // it opens. Raises when it cannot be built.
  std::unique_ptr<nvx::forms::TLmxDataWindow> BuildFormWindow(TLmxProjectForm& Form, QWidget* Owner, bool InEditor,
                                                              const std::function<void(nvx::dataset::TNvxTable&)>& Link);
  nvx::forms::TLmxDataWindow* OpenFormWindow(TLmxProjectForm& Form,
                                             const std::function<void(nvx::dataset::TNvxTable&)>& Link);
  // LmxFrameElements.cpp
  std::unique_ptr<TLmxStandardForm> MakeElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag);
  std::unique_ptr<TLmxStandardForm> MakeEditor(TLmxEditorKind Kind, const TLmxElementRequest& Request);
  std::unique_ptr<TLmxStandardForm> MakeFormEditor(const std::string& CompleteName);
  std::unique_ptr<TLmxStandardForm> MakeReportWindow(const std::string& CompleteName, uint8_t DesignFlag);
  TLmxElementRequest ElementRequest(const TLmxProjectElement& Element, uint8_t DesignFlag) const;
  // The form a selection or linked-records window shows: by name, else the
  // family's form for linked records; Kind 4, or 3 for the table window in
  // design mode. False when there is none.
  using TLmxTableLink = std::function<void(nvx::dataset::TNvxTable&)>;
  nvx::forms::TLmxDataWindow* MakeDataWindow(QWidget* Owner, bool InEditor, const std::string& CompleteName,
                                             const TLmxTableLink& Link);
  nvx::forms::TLmxDataWindow* MakeTableWindow(const std::string& TableName, const TLmxTableLink& Link);
  // The window of a linked-records or selection step, registered; null after
  // a message.
  nvx::forms::TLmxDataWindow* OpenStepWindow(const std::string& Name, int32_t Kind, bool FormView,
                                             const TLmxTableLink& Link);
  // Runs the step, closes the window and reopens ReturnTo.
  int32_t RunStepWindow(nvx::forms::TLmxDataWindow& Window, const std::string& Caption, uint8_t Mode,
                        nvx::forms::TLmxSelectionList& Selection, const std::string& Buffer,
                        const std::string& ReturnTo, int32_t ReturnKind);
  void GoToLinkedRecord(nvx::dataset::TNvxTable& Table, const TLmxLinkedRecordsRequest& Request);
  // Table takes Source's order, filter and record.
  static void FollowSource(nvx::dataset::TNvxTable& Table, nvx::dataset::TNvxTable& Source);
  bool FindRecordsWindowElement(const std::string& FormName, const std::string& TableName, std::string& CompleteName,
                                int32_t& Kind) const;
  bool AskAndClose(TLmxStandardForm& Window);
  void CloseElementWindows(const std::string& CompleteName, int32_t Kind);
  void SaveFormFromEditor(const std::string& CompleteName);
  void TestFormFromEditor(TLmxStandardForm& Editor, const std::string& CompleteName);
  void ShowCannotOpen(const std::string& CompleteName, const QString& Reason);
  TLmxDataModelCallbacks DataModelCallbacks();
  // The table designer on the family of TableName (its windows closed).
  void DesignTable(const std::string& TableName, bool ReadOnly);
  void ConnectProjectWindowEvents(shell::projectwnd::TLmxProjectWindow& Window);
  // Prints the job or report Name of Window's table family.
  void RunFamilyOutput(nvx::forms::TLmxDataWindow& Window, const QString& Name);
  // What a data window asks of the frame (TLmxWindowServices).
  void ProvideWindowServices(nvx::forms::TLmxDataWindow& Window);
  void ShowError(const QString& Text);
  void ShowInformation(const QString& Text);
  QString ProjectTitleName() const;

  // widgets
  platform::ui::MdiHost* mdi_ = nullptr;
  QWidget* controlBar_ = nullptr;
  QToolBar* frameToolBar_ = nullptr;
  QToolBar* debugToolBar_ = nullptr;
  QWidget* projectPanel_ = nullptr;
  QSplitter* projectSplitter_ = nullptr;
  QSplitter* bottomSplitter_ = nullptr;
  QWidget* bottomPanel_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QTabWidget* debuggerPages_ = nullptr;
  QPlainTextEdit* hintsEdit_ = nullptr;
  QTreeWidget* localVariables_ = nullptr;
  QWidget* statusBarPanel_ = nullptr;
  QStatusBar* frameStatusBar_ = nullptr;
  std::unique_ptr<platform::ui::MenuMerger> merger_;
  TLmxFrameActions* actions_ = nullptr; // a child of the frame
  std::vector<QMenu*> designMenus_;
  std::vector<QMenu*> userMenus_;
  QMenu* userTableMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QAction* tablePlaceholder_ = nullptr;
  std::vector<QAction*> tableItems_;
  std::vector<QAction*> windowActions_;
  std::unique_ptr<platform::ui::HelpRouter> helpRouter_;
  std::unique_ptr<ILmxProjectWindow> projectWindow_;

  // state
  QStringList commandLine_;
  std::unique_ptr<TLmxProject> project_;
  std::string projectFileName_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> projectDb_;
  std::vector<std::unique_ptr<nvx::dataset::TNvxTable>> tables_;
  TLmxUIConfiguration uiConfiguration_;
  TLmxSettings settings_;
  std::vector<QPointer<TLmxStandardForm>> children_;
  QPointer<TLmxStandardForm> currentChild_;
  QPointer<shell::dialogs::TLmxProjectSearchDialog> projectSearch_;
  uint8_t userModeLevel_ = 0;
  bool runtimeMode_ = false;
  bool closingAllWindows_ = false;
  bool closingByMessage_ = false;
  bool debuggerActive_ = false;
  bool shown_ = false; // the settings are written only by a frame that showed
  bool closeAfterRun_ = false; // a close came while a program ran
  int projectProcedureRuns_ = 0; // RunProjectProcedure calls in progress
  bool modalActive_ = false;
  bool objectModelRegistered_ = false;
  std::string folderBeforeProject_; // the current directory before the project's
  std::string storedKeyOffered_;    // the table last answered with its family's password
  int bottomPanelSavedHeight_ = -1;
  std::unique_ptr<ILmxElementEditors> editors_;
  std::unique_ptr<QPrinter> printer_; // the report previews' printer
  std::unique_ptr<TNvxEasyScripting> scripting_;
  std::unique_ptr<TLmxFrameGlobalHost> globalHost_; // goes before the host
  std::unique_ptr<TLmxFrameTableServices> tableServices_; // the data windows' transfer and table information
  std::unique_ptr<TLmxFrameRunHost> runHost_;         // made with the runner
  std::unique_ptr<TLmxFrameRunner> runner_;           // goes before the host
};
