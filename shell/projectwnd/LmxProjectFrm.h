#pragma once
// The project window: the open project's tree (project, data model, per
// table family its table, forms with their modules, modules, jobs and
// reports), the inspector below it, and the commands that add, create,
// remove, rename and move elements and set the project's passwords. The
// window opens nothing itself: it asks the frame through its events and
// reports every change. Each change sets Modified and, with SaveOnChange,
// writes the project file at once. Messages go through DialogService.
//
// Names, paths and node texts in the model are code page 1252; node texts on
// screen are the same names as QString.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "shell/project/LmxProject.h"
#include "shell/projectwnd/LmxInspectorView.h"

class QAction;
class TLmxSettings;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
namespace nvx::dataset {
class TNvxDatabase;
class TNvxTable;
} // namespace nvx::dataset
namespace shell::dialogs {
class TLmxProjectPasswordsDialog;
}
#include "shell/dialogs/LmxProjectDlgs.h"

namespace shell::projectwnd {

class TLmxProjectInspectorBinding;
class TLmxProjectTree;

// Node kinds; the same numbers are the element kinds of windows.
enum TLmxNodeKind : int {
  nkDataModel = 0,
  nkProject = 1,
  nkFamily = 2,
  nkTable = 3,
  nkForm = 4,
  nkModule = 5,
  nkJob = 6,
  nkReport = 7,
  nkText = 8,
  nkFormModule = 9,
  nkStartPage = 10,
};

// The sources the project search walks: per family, in element order, the
// modules, the forms' bound modules and the jobs.
std::vector<shell::dialogs::TLmxSearchSource> LmxProjectSearchSources(const TLmxProject& Project);

// The settings dialog over the frame's settings; on OK the project window's
// project counts as changed. True when the settings were changed.
bool LmxEditProjectSettings(class TLmxProjectWindow& Window, TLmxSettings& Settings);

// The kind of a new element.
enum class TLmxNewElement { EmptyForm, FormWithFields, Module, Job, Report };

class TLmxProjectWindow : public QWidget {
public:
  using TNameEvent = std::function<void(const QString& Name, int Kind)>;
  using TAllowEvent = std::function<void(const QString& Name, bool& Allowed, int Kind)>;
  using TRenamedEvent = std::function<void(const QString& OldName, const QString& NewName, int Kind)>;
  using TFileChangingEvent = std::function<void(const QString& Name, bool& Allowed, const QString& NewFile, int Kind)>;
  using TAddTableEvent = std::function<void(TLmxProjectFamily& Family, bool& Accepted, bool Create)>;
  // The table of a file name (without folder), or none; the window frees it.
  using TGetTableEvent = std::function<std::unique_ptr<nvx::dataset::TNvxTable>(const QString& TableFile)>;
  // Writes a form file at Path: the empty form (Table none) or one element
  // per field of Table. The frame assigns the form file writer.
  using TWriteFormEvent = std::function<void(const std::string& Path, nvx::dataset::TNvxTable* Table)>;

  explicit TLmxProjectWindow(QWidget* Parent = nullptr);
  ~TLmxProjectWindow() override;

  // ---- operations of the frame
  void SetProject(TLmxProject* Project);
  TLmxProject* Project() const noexcept { return project_; }
  void SetDatabase(nvx::dataset::TNvxDatabase* Database);
  static void FixFormModules(TLmxProject& Project);
  void AddFileToProject();
  // Adds a family for the table file Path (code page 1252); false when the
  // frame refused it or it failed.
  bool AddTable(const std::string& Path, bool Create);
  bool AddElementFile(const std::string& Path);
  void EnsureFormModule(TLmxProjectForm& Form);
  QTreeWidgetItem* FindNode(const QString& QualifiedName, int Kind) const;
  QString NodeQualifiedName(const QTreeWidgetItem* Node) const;
  static int NodeKind(const QTreeWidgetItem* Node);
  static int ElementNodeKind(const TLmxProjectElement& Element);
  void RefreshSelection();
  void SetAvailable(QTreeWidgetItem* Node, bool Available);

  // ---- commands
  bool RenameNode(QTreeWidgetItem* Node, const QString& Text);
  bool RemoveNodeElement(const QString& QualifiedName, int Kind, bool DeleteFile);
  void RemoveSelected(bool DeleteFile);
  // Whether Source may be dropped on Target, and the drop itself.
  bool CanDrop(const QTreeWidgetItem* Source, const QTreeWidgetItem* Target) const;
  bool DropNode(QTreeWidgetItem* Source, QTreeWidgetItem* Target);
  bool NewElement(TLmxNewElement Kind);
  void AddExistingElement(TLmxNewElement Kind);
  void EditProjectPasswords();
  void ExpandAll();
  void CollapseAll();

  // ---- state
  QTreeWidget* Tree() const noexcept;
  QTreeWidgetItem* SelectedNode() const;
  void SelectNode(QTreeWidgetItem* Node);
  TLmxProjectFamily* SelectedFamily() const;
  // The element or family a node stands for.
  TLmxProjectElement* NodeElement(const QTreeWidgetItem* Node) const;
  TLmxProjectFamily* NodeFamily(const QTreeWidgetItem* Node) const;
  QTreeWidgetItem* FamilyNodeOf(QTreeWidgetItem* Node) const;
  void SetDebugging(bool Debugging);
  bool Debugging() const noexcept { return debugging_; }
  // Enables the actions for the project, the selection and debugging.
  void UpdateActions();
  QString StatusText() const;
  // Sets Modified and writes the project file when SaveOnChange is set.
  void MarkModified();

  // ---- the inspector
  void SetInspector(ILmxInspectorView* Inspector);
  ILmxInspectorView* Inspector() const noexcept { return inspector_; }
  ILmxInspectorEvents& InspectorEvents();
  // The database explorer the frame fills with its open tables (not owned).
  shell::dialogs::TLmxDbNavigatorForm* Explorer = nullptr;
  void ShowExplorer();
  // Where new job templates may be taken from ("new.job"); empty: none.
  std::string ProgramFolder;

  bool Modified = false;
  bool SaveOnChange = true;
  uintptr_t PendingEditorFocus = 0;

  // ---- events
  TNameEvent OnElementsChanging;
  TNameEvent OnElementsChanged;
  TAllowEvent OnElementRemoving;
  TNameEvent OnElementRemoved;
  TRenamedEvent OnElementRenamed;
  TFileChangingEvent OnElementFileChanging;
  std::function<void()> OnOpenElement;
  std::function<void()> OnDesignElement;
  TAddTableEvent OnAddTable;
  TGetTableEvent OnGetTable;
  TWriteFormEvent OnWriteForm;
  // Hooks of the inspector binding (the window's own handlers at creation).
  std::function<void(const TLmxInspectorRow& Row, bool& EnableDefault)> OnInspectorCallEditor;
  std::function<void(const TLmxInspectorRow& Row, bool Committed)> OnInspectorChangeValue;
  std::function<void(const TLmxInspectorRow& Row, bool& Enable)> OnInspectorGetEnableExternalEditor;
  void RestoreInspectorHooks();

  // ---- actions
  QAction* ActOpen = nullptr;
  QAction* ActDesign = nullptr;
  QAction* ActRemove = nullptr;
  QAction* ActDeleteFile = nullptr;
  QAction* ActNewTable = nullptr;
  QAction* ActAddTable = nullptr;
  QAction* ActAddRelationTable = nullptr;
  QAction* ActNewForm = nullptr;
  QAction* ActNewEmptyForm = nullptr;
  QAction* ActNewModule = nullptr;
  QAction* ActNewJob = nullptr;
  QAction* ActNewReport = nullptr;
  QAction* ActAddForm = nullptr;
  QAction* ActAddModule = nullptr;
  QAction* ActAddJob = nullptr;
  QAction* ActAddReport = nullptr;
  QAction* ActPasswords = nullptr;
  QAction* ActExpandAll = nullptr;
  QAction* ActCollapseAll = nullptr;
  QAction* ActExplorer = nullptr;
  QMenu* PopupMenu = nullptr;
  QLabel* StatusPanel = nullptr;

private:
  void CreateActions();
  void CreatePopupMenu();
  void BuildTree();
  QTreeWidgetItem* AddFamilyNodes(TLmxProjectFamily& Family, int Index);
  QTreeWidgetItem* AddElementNode(QTreeWidgetItem* FamilyNode, TLmxProjectElement& Element, int Index);
  void ShowInInspector(ILmxInspectable* Object);
  bool AskElementsRemoval(const QString& Name, int Kind, TLmxProjectFamily* Family);
  void MoveElement(QTreeWidgetItem* Source, QTreeWidgetItem* Target);
  void FireChanging(const QString& Name, int Kind);
  void FireChanged(const QString& Name, int Kind);
  std::optional<std::string> AskNewElementFile(TLmxNewElement Kind, const TLmxProjectFamily& Family);
  // The file the save dialog proposes for a new element: Folder/Base.Extension
  // where that is free, else the first free one with a number after Base.
  QString FreeNewElementFile(const QString& Folder, const QString& Base, const QString& Extension) const;
  bool WriteNewElement(TLmxNewElement Kind, const std::string& Path, TLmxProjectFamily& Family);
  void AddTableCommand(bool Relation);
  void NewTableCommand();
  // Whether a new table may be made at Path: none exists there, or the user
  // had the existing one deleted.
  bool MayCreateTable(const std::string& Path);
  QString ProjectFolderText() const;
  // Where a folder database's tables can be: its folder (else the project's).
  QString DatabaseFolderText() const;

  TLmxProject* project_ = nullptr;
  nvx::dataset::TNvxDatabase* database_ = nullptr;
  TLmxProjectTree* tree_ = nullptr;
  ILmxInspectorView* inspector_ = nullptr;
  std::unique_ptr<TLmxProjectInspectorBinding> binding_;
  std::unique_ptr<shell::dialogs::TLmxProjectPasswordsDialog> passwords_;
  QString lastFolder_;
  bool debugging_ = false;
};

} // namespace shell::projectwnd
