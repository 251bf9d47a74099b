/*
 * Runs the project window: a tree that mirrors the project's families and their elements, the
 * commands that add, create, rename, move and remove them, and the link to the inspector. Tree
 * nodes hold plain pointers into the project, so the project and the tree have to change together.
 * A change is announced with FireChanging, made in both places while the tree's signals are
 * blocked, and finished with MarkModified and FireChanged. Because blocked signals skip the usual
 * reaction to a new selection, the code calls RefreshSelection and UpdateActions itself where the
 * shown object or the enabled commands may differ. Questions that belong to the surrounding
 * program go out through the On... hooks, which may be unset.
 */
#include "shell/projectwnd/LmxProjectFrm.h"

#include <filesystem>

#include <QAction>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldTypeNames.h"
#include "api/dataset/NvxTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "foundation/hvUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/dialogs/LmxSettingsDlg.h"
#include "shell/project/LmxSettings.h"
#include "shell/projectwnd/LmxProjectImages.h"
#include "shell/projectwnd/LmxProjectInspector.h"
#include "shell/projectwnd/LmxProjectTemplates.h"

namespace shell::projectwnd {

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

// The data roles each node carries, written by NewNode. kRoleKind holds the nk... node kind, which
// most decisions in the window are made by.
constexpr int kRoleKind = Qt::UserRole;
// An ILmxInspectable pointer stored as an integer. The node does not own the object, so the node
// has to go, or get a new pointer, when the object is freed.
constexpr int kRoleObject = Qt::UserRole + 1;
constexpr int kRoleAvailable = Qt::UserRole + 2;
constexpr int kRoleText = Qt::UserRole + 3; // the committed text, for reverting edits

// SetAvailable appends this to a node's text and cuts it off again by its length. While it is
// there, the node's text no longer equals the name in the project.
const char* const kNotAvailable = "(nicht verfügbar)";
const char* const kSelectFamilyFirst =
    "Selektieren Sie erst die Tabelle, der das neue Element zugeordnet werden soll.";

// Status-bar texts by node kind.
constexpr const char* kStatusTexts[] = {"Datenmodell", "Projekt",      "",      "Tabelle",       "Formular",
                                        "Modul",       "Datenbankjob", "Bericht", "Text",        "Formularmodul",
                                        "Norvex Studio Startseite"};

// Hint texts of the node under the mouse, by node kind.
constexpr const char* kHintTexts[] = {"Alle Tabellen des Projektes auf einen Blick",
                                      "Norvex Projekt",
                                      "",
                                      "Datenbanktabelle",
                                      "Formular",
                                      "Quelltexte für Makros",
                                      "Datenbankjob",
                                      "Bericht",
                                      "Textdokument",
                                      "Formulargebundenes Modul",
                                      "Willkommen zu Norvex Studio!"};

// Relies on the element kinds being numbered without gaps from nkForm to nkText; a kind put
// between them counts as an element too.
bool IsElementKind(int Kind) { return Kind >= nkForm && Kind <= nkText; }

QString FromUtf8Text(const char* Text) { return QString::fromUtf8(Text); }

std::string BaseNameOf(std::string_view Path) { return hvExtractBaseName(Path); }

// False for an empty path and for a folder. The error_code overload keeps an unreadable path from
// throwing; it simply counts as absent.
bool FileExistsAnsi(const std::string& Path) {
  std::error_code error;
  return !Path.empty() && std::filesystem::is_regular_file(NvxAnsiToUtf8(Path), error);
}

// The extension with its dot in lower case: "Start.FRM" gives ".frm", "Start" gives an empty
// string. Only the file name is searched, so a dot in a folder name does not count.
std::string LowerExtension(const std::string& Path) {
  const std::string name = LmxNameOf(Path);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return {};
  std::string extension = name.substr(dot);
  // tolower is undefined for negative values, and code page 1252 umlauts are negative where char
  // is signed, hence the cast.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The module file a form gets by default: the form's folder, "Modul_" and the
// form file's name with ".mod".
std::string DefaultFormModuleFile(const TLmxProjectForm& Form) {
  const std::string name = LmxNameOf(Form.FileName);
  const size_t dot = name.find_last_of('.');
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  return LmxFolderOf(Form.FileName) + "/Modul_" + base + ".mod";
}

// Fills in what a form's module lacks. For the form "Start" in "C:/P/Start.frm" an unnamed module
// becomes "Modul_Start" with the file "C:/P/Modul_Start.mod". A file name that already ends in
// ".mod" is kept. ClearMissing then drops a name whose file does not exist; without it the name
// stays, so that EnsureFormModule can create the file.
void ApplyFormModuleDefaults(TLmxProjectForm& Form, bool ClearMissing) {
  TLmxProjectModule& module = Form.Module();
  if (module.Name.empty()) module.Name = "Modul_" + Form.Name;
  if (LowerExtension(module.FileName) != ".mod") module.FileName = DefaultFormModuleFile(Form);
  if (ClearMissing && !FileExistsAnsi(module.FileName)) module.FileName.clear();
}

} // namespace

// The files are listed in project order, family by family. A form contributes its module's file
// instead of its own, and that name may be empty when the form has no module file. Reports
// contribute nothing.
std::vector<shell::dialogs::TLmxSearchSource> LmxProjectSearchSources(const TLmxProject& Project) {
  using shell::dialogs::TLmxSearchSourceKind;
  std::vector<shell::dialogs::TLmxSearchSource> sources;
  for (int32_t f = 0; f < Project.FamilyCount(); ++f) {
    const TLmxProjectFamily& family = Project.Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e) {
      const TLmxProjectElement& element = family.Elements(e);
      // The static_cast in the next branch is sound because Kind() has just said that the element
      // is a form.
      if (element.Kind() == TLmxElementKind::Module)
        sources.push_back({TLmxSearchSourceKind::Module, element.FileName});
      else if (element.Kind() == TLmxElementKind::Form)
        sources.push_back({TLmxSearchSourceKind::FormModule, static_cast<const TLmxProjectForm&>(element).Module().FileName});
      else if (element.Kind() == TLmxElementKind::Job)
        sources.push_back({TLmxSearchSourceKind::Job, element.FileName});
    }
  }
  return sources;
}

// The dialog works on a copy, so Cancel returns false with Settings untouched. On OK the values
// are copied back and the window is marked modified, which may save the project at once.
bool LmxEditProjectSettings(TLmxProjectWindow& Window, TLmxSettings& Settings) {
  shell::dialogs::TLmxUserSettings edited{QString::fromStdString(Settings.ConnectionName),
                                          QString::fromStdString(Settings.PrivateDir),
                                          QString::fromStdString(Settings.SetupFolder), Settings.AdlInquiry,
                                          Settings.LogLevel};
  if (!shell::dialogs::LmxEditSettings(&Window, edited)) return false;
  Settings.ConnectionName = edited.ConnectionName.toStdString();
  Settings.PrivateDir = edited.PrivateDir.toStdString();
  Settings.SetupFolder = edited.SetupFolder.toStdString();
  Settings.AdlInquiry = edited.AdlInquiry;
  Settings.LogLevel = edited.LogLevel;
  Window.MarkModified();
  return true;
}

// ---------------------------------------------------------------------------
// The tree: drops go through the window, editing and keys too.

class TLmxProjectTree : public QTreeWidget {
public:
  // Editing starts with the platform's edit key alone, because a double click opens the element.
  // The custom context menu policy makes the tree emit the signal with which the window shows its
  // popup menu.
  explicit TLmxProjectTree(TLmxProjectWindow& Window) : QTreeWidget(&Window), window_(Window) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
  }

protected:
  // The dragged node is taken to be the current item; the event's own data is not looked at.
  // CanDrop decides here and again on the drop, so the cursor and the result agree.
  void dragMoveEvent(QDragMoveEvent* Event) override {
    if (window_.CanDrop(currentItem(), itemAt(Event->position().toPoint()))) Event->acceptProposedAction();
    else Event->ignore();
  }
  void dropEvent(QDropEvent* Event) override {
    QTreeWidgetItem* target = itemAt(Event->position().toPoint());
    if (window_.CanDrop(currentItem(), target)) window_.DropNode(currentItem(), target);
    // DropNode has already moved the node. If the drag reported a move action, the item view would
    // afterwards remove the dragged rows itself, so the action is set to ignore while the event
    // still counts as handled.
    Event->setDropAction(Qt::IgnoreAction);
    Event->accept();
  }
  void keyPressEvent(QKeyEvent* Event) override {
    // While a name is being edited, Enter has to reach the base class. Otherwise it opens the
    // selected element, provided that the Open action is enabled.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && state() != EditingState) {
      if (window_.OnOpenElement && window_.ActOpen->isEnabled()) window_.OnOpenElement();
      return;
    }
    QTreeWidget::keyPressEvent(Event);
  }
  // The base class is not called, so a double click does not expand or collapse a node. With Ctrl
  // it designs the element, without it opens it, each only while the matching action is enabled.
  void mouseDoubleClickEvent(QMouseEvent* Event) override {
    if (itemAt(Event->position().toPoint()) == nullptr || Event->button() != Qt::LeftButton) return;
    if (Event->modifiers() & Qt::ControlModifier) {
      if (window_.OnDesignElement && window_.ActDesign->isEnabled()) window_.OnDesignElement();
    } else if (window_.OnOpenElement && window_.ActOpen->isEnabled()) {
      window_.OnOpenElement();
    }
  }

private:
  TLmxProjectWindow& window_;
};

// ---------------------------------------------------------------------------

TLmxProjectWindow::TLmxProjectWindow(QWidget* Parent) : QWidget(Parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* toolBar = new QToolBar(this);
  toolBar->setIconSize(QSize(20, 20));
  layout->addWidget(toolBar);
  tree_ = new TLmxProjectTree(*this);
  layout->addWidget(tree_, 1);
  StatusPanel = new QLabel(this);
  layout->addWidget(StatusPanel);
  binding_ = std::make_unique<TLmxProjectInspectorBinding>(*this);
  RestoreInspectorHooks();
  CreateActions();
  CreatePopupMenu();
  toolBar->addAction(ActOpen);
  toolBar->addAction(ActDesign);
  toolBar->addSeparator();
  toolBar->addAction(ActExpandAll);
  toolBar->addAction(ActCollapseAll);

  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
    // The pending edit belongs to the object still shown, so it is committed before
    // RefreshSelection puts another object into the inspector.
    if (inspector_ != nullptr) inspector_->ApplyPendingEdit();
    RefreshSelection();
    UpdateActions();
  });
  // itemChanged also fires for changes of icon, role or availability. Comparing the text with
  // kRoleText picks out a finished edit. The old text is put back first, because RenameNode builds
  // the old qualified name from the node and writes the new text only once it accepts it. Typing
  // "Start" over "Test" thus shows "Test" again until the name has passed, and a refused name
  // needs no undoing.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Node) {
    const QString committed = Node->data(0, kRoleText).toString();
    const QString typed = Node->text(0);
    if (typed == committed) return;
    // Without the block, restoring the text would fire itemChanged again from within its own
    // handler.
    const QSignalBlocker block(tree_);
    Node->setText(0, committed);
    RenameNode(Node, typed);
  });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
    // Selecting the node first updates the actions, so the menu's commands apply to the node under
    // the mouse. A click on empty space leaves the selection as it is.
    if (QTreeWidgetItem* node = tree_->itemAt(At)) SelectNode(node);
    PopupMenu->popup(tree_->viewport()->mapToGlobal(At));
  });
  // Starts with the placeholder node and the project commands disabled.
  SetProject(nullptr);
}

// Defined here because deleting what the unique_ptr members hold needs the complete types, which
// this source includes.
TLmxProjectWindow::~TLmxProjectWindow() = default;

QTreeWidget* TLmxProjectWindow::Tree() const noexcept { return tree_; }

void TLmxProjectWindow::CreateActions() {
  // The window owns each action through Qt's parent link. The hint serves both as tool tip and as
  // status tip.
  const auto make = [this](const char* Caption, const char* Hint, auto Slot) {
    auto* action = new QAction(FromUtf8Text(Caption), this);
    action->setToolTip(FromUtf8Text(Hint));
    action->setStatusTip(FromUtf8Text(Hint));
    connect(action, &QAction::triggered, this, Slot);
    return action;
  };
  // The hook is tested when the action fires, not when it is created, so it can be assigned or
  // replaced at any time after construction.
  ActOpen = make("&Ausführen", "Öffnen", [this] {
    if (OnOpenElement) OnOpenElement();
  });
  ActDesign = make("&Entwerfen", "Entwerfen", [this] {
    if (OnDesignElement) OnDesignElement();
  });
  ActDesign->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F9));
  ActRemove = make("Ent&fernen", "Entfernen", [this] { RemoveSelected(false); });
  // Shares RemoveSelected with the action above; true also deletes the element's file from disk.
  ActDeleteFile = make("Datei l&öschen", "Projektelement endgültig löschen", [this] { RemoveSelected(true); });
  ActNewTable = make("&Tabelle...", "neue Tabelle hinzufügen", [this] { NewTableCommand(); });
  ActAddTable = make("&Tabelle...", "existierende Tabelle hinzufügen", [this] { AddTableCommand(false); });
  ActAddRelationTable =
      make("Re&lationstabelle...", "existierende Relationstabelle hinzufügen", [this] { AddTableCommand(true); });
  ActNewForm = make("Mit allen &Feldern", "neues Formular hinzufügen",
                    [this] { NewElement(TLmxNewElement::FormWithFields); });
  ActNewEmptyForm = make("&Leeres Formular", "neues leeres Formular hinzufügen",
                         [this] { NewElement(TLmxNewElement::EmptyForm); });
  ActNewModule = make("&Modul...", "neues Modul hinzufügen", [this] { NewElement(TLmxNewElement::Module); });
  ActNewJob = make("&Datenbankjob...", "neuen Datenbank-Job hinzufügen", [this] { NewElement(TLmxNewElement::Job); });
  ActNewReport = make("&Bericht...", "neuen Bericht hinzufügen", [this] { NewElement(TLmxNewElement::Report); });
  ActAddForm = make("&Formular...", "existierendes Formular hinzufügen",
                    [this] { AddExistingElement(TLmxNewElement::EmptyForm); });
  ActAddModule = make("&Modul...", "existierendes Modul hinzufügen",
                      [this] { AddExistingElement(TLmxNewElement::Module); });
  ActAddJob = make("&Datenbankjob...", "existierenden Datenbank-Job hinzufügen",
                   [this] { AddExistingElement(TLmxNewElement::Job); });
  ActAddReport = make("&Bericht...", "existierenden Bericht hinzufügen",
                      [this] { AddExistingElement(TLmxNewElement::Report); });
  ActPasswords = make("&Projekt-Passwörter...", "Master- und Administrator-Passwörter festlegen",
                      [this] { EditProjectPasswords(); });
  ActExpandAll = make("Alles aufklappen", "alle Projektelemente aufklappen", [this] { ExpandAll(); });
  ActCollapseAll = make("Alles zuklappen", "alle Projektelemente zuklappen", [this] { CollapseAll(); });
  ActExplorer = make("&Datenbank-Explorer anzeigen...", "Datenbank-Explorer anzeigen", [this] { ShowExplorer(); });
}

void TLmxProjectWindow::CreatePopupMenu() {
  PopupMenu = new QMenu(this);
  PopupMenu->addAction(ActOpen);
  PopupMenu->addAction(ActDesign);
  PopupMenu->addSeparator();
  QMenu* newMenu = PopupMenu->addMenu("&Neu");
  newMenu->addAction(ActNewTable);
  QMenu* formMenu = newMenu->addMenu("&Formular");
  formMenu->addAction(ActNewForm);
  formMenu->addAction(ActNewEmptyForm);
  newMenu->addAction(ActNewModule);
  newMenu->addAction(ActNewJob);
  newMenu->addAction(ActNewReport);
  QMenu* addMenu = PopupMenu->addMenu(FromUtf8Text("&Hinzufügen"));
  for (QAction* action : {ActAddTable, ActAddForm, ActAddModule, ActAddJob, ActAddReport, ActAddRelationTable})
    addMenu->addAction(action);
  PopupMenu->addAction(ActRemove);
  PopupMenu->addAction(ActDeleteFile);
  PopupMenu->addSeparator();
  PopupMenu->addAction(ActPasswords);
  PopupMenu->addSeparator();
  PopupMenu->addAction(ActExplorer);
  PopupMenu->addSeparator();
  PopupMenu->addAction(ActExpandAll);
  PopupMenu->addAction(ActCollapseAll);
}

// ---------------------------------------------------------------------------
// project and tree

void TLmxProjectWindow::SetProject(TLmxProject* Project) {
  // The window only keeps the pointer, so the project must outlive its use here. Call this again
  // with the new project, or with nullptr, before the old one is destroyed.
  project_ = Project;
  BuildTree();
  // Without a project the folder last used stays in place for the file dialogs.
  if (project_ != nullptr) lastFolder_ = AnsiToQString(project_->ProjectFolder());
  Modified = false;
  // BuildTree selects the root with the signals blocked, so the inspector, the status text and the
  // actions are brought up to date by hand.
  RefreshSelection();
  UpdateActions();
}

void TLmxProjectWindow::SetDatabase(nvx::dataset::TNvxDatabase* Database) {
  database_ = Database;
  // The database's name and location are copied into a project that is already set. SetProject
  // does not do this, so the project has to be set first for the copy to happen.
  if (project_ != nullptr && database_ != nullptr) {
    project_->Database.Name = database_->DatabaseName();
    project_->Database.Location = database_->Location();
  }
}

// Repairs the form modules of a project without touching a window or marking anything modified. An
// unnamed module gets "Modul_" and the form's name; a reference to a file that is not there is
// emptied rather than replaced by a default path.
void TLmxProjectWindow::FixFormModules(TLmxProject& Project) {
  for (int32_t f = 0; f < Project.FamilyCount(); ++f) {
    TLmxProjectFamily& family = Project.Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e) {
      auto* form = dynamic_cast<TLmxProjectForm*>(&family.Elements(e));
      if (form == nullptr) continue;
      if (form->Module().Name.empty()) form->Module().Name = "Modul_" + form->Name;
      if (!FileExistsAnsi(form->Module().FileName)) form->Module().FileName.clear();
    }
  }
}

// Creates a node that is not yet in a tree, so setting its data fires no signals. Object has to
// arrive as ILmxInspectable*, since NodeObject reads it back as exactly that type. The placeholder
// node has nullptr.
static QTreeWidgetItem* NewNode(const QString& Text, int Kind, ILmxInspectable* Object) {
  auto* node = new QTreeWidgetItem(QStringList{Text});
  node->setData(0, kRoleKind, Kind);
  node->setData(0, kRoleObject, QVariant::fromValue(reinterpret_cast<quintptr>(Object)));
  node->setData(0, kRoleAvailable, true);
  // Starts equal to the visible text, so that the itemChanged handler takes only a later
  // difference for an edit.
  node->setData(0, kRoleText, Text);
  node->setIcon(0, LmxProjectNodeIcon(Kind));
  // The range check keeps an unknown kind from reading past the end of kHintTexts.
  if (Kind >= 0 && Kind <= nkStartPage) node->setToolTip(0, QString::fromUtf8(kHintTexts[Kind]));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The project node can be dragged, but CanDrop accepts it nowhere in this tree.
  if (Kind == nkProject || Kind == nkFamily || IsElementKind(Kind)) flags |= Qt::ItemIsDragEnabled;
  if (Kind == nkFamily || IsElementKind(Kind)) flags |= Qt::ItemIsDropEnabled;
  // Family and table nodes are left out: their text is the table's file name, not a name that can
  // be changed in the project.
  if (Kind == nkProject || IsElementKind(Kind) || Kind == nkFormModule) flags |= Qt::ItemIsEditable;
  node->setFlags(flags);
  return node;
}

// nullptr for a missing node and for one without an object. The reinterpret_cast adjusts nothing,
// so whoever writes kRoleObject must first convert the pointer to ILmxInspectable*.
static ILmxInspectable* NodeObject(const QTreeWidgetItem* Node) {
  return Node == nullptr ? nullptr : reinterpret_cast<ILmxInspectable*>(Node->data(0, kRoleObject).value<quintptr>());
}

// For nodes already in the tree, callers block the tree's signals first. Between the two calls
// role and text differ, and an itemChanged at that moment would look like a finished edit and
// start a rename.
static void SetNodeText(QTreeWidgetItem* Node, const QString& Text) {
  Node->setData(0, kRoleText, Text);
  Node->setText(0, Text);
}

void TLmxProjectWindow::BuildTree() {
  // Clearing and filling the tree would otherwise report changes of the current item while the
  // tree is half built. Callers refresh the inspector and actions afterwards.
  const QSignalBlocker block(tree_);
  tree_->clear();
  if (project_ == nullptr) {
    tree_->addTopLevelItem(NewNode("Kein Projekt geladen", nkProject, nullptr));
  } else {
    QTreeWidgetItem* root = NewNode(AnsiToQString(project_->Name), nkProject, project_);
    // The root joins the tree before the families are added, because AddFamilyNodes looks it up as
    // top-level item 0, and because an item can be expanded only once it is in a tree.
    tree_->addTopLevelItem(root);
    root->addChild(NewNode("Datenmodell", nkDataModel, &project_->Database));
    for (int32_t i = 0; i < project_->FamilyCount(); ++i) AddFamilyNodes(project_->Families(i), -1);
    root->setExpanded(true);
  }
  tree_->setCurrentItem(tree_->topLevelItem(0));
}

// Index counts the root's children, where the data model comes first, so the family at position 0
// is child 1. A negative or too large Index appends.
QTreeWidgetItem* TLmxProjectWindow::AddFamilyNodes(TLmxProjectFamily& Family, int Index) {
  const QString text = AnsiToQString(BaseNameOf(Family.FileName));
  QTreeWidgetItem* node = NewNode(text, nkFamily, &Family);
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  if (Index < 0 || Index > root->childCount()) root->addChild(node);
  else root->insertChild(Index, node);
  // The table node shares its family's text and object. Anything that looks up a family's node
  // must therefore check the kind as well. It is also the first child, so element 0 of the family
  // is child 1 of the node.
  node->addChild(NewNode(text, nkTable, &Family));
  for (int32_t i = 0; i < Family.ElementCount(); ++i) AddElementNode(node, Family.Elements(i), -1);
  return node;
}

// Index counts the family node's children, the table node included; a negative or too large one
// appends. The node is returned so that the caller can select it.
QTreeWidgetItem* TLmxProjectWindow::AddElementNode(QTreeWidgetItem* FamilyNode, TLmxProjectElement& Element,
                                                   int Index) {
  QTreeWidgetItem* node = NewNode(AnsiToQString(Element.Name), ElementNodeKind(Element), &Element);
  if (Index < 0 || Index > FamilyNode->childCount()) FamilyNode->addChild(node);
  else FamilyNode->insertChild(Index, node);
  // A form's module is part of the form, not an element of the family, and so hangs below the
  // form's node. When the form object is replaced, this child's pointer has to be renewed too, as
  // MoveElement does.
  if (auto* form = dynamic_cast<TLmxProjectForm*>(&Element))
    node->addChild(NewNode(AnsiToQString(form->Module().Name), nkFormModule, &form->Module()));
  return node;
}

// Throws on a missing node, so callers check for nullptr before asking.
int TLmxProjectWindow::NodeKind(const QTreeWidgetItem* Node) {
  if (Node == nullptr) throw ELmxProject("Unable to determine node type of LMX project node: Invalid node class");
  return Node->data(0, kRoleKind).toInt();
}

int TLmxProjectWindow::ElementNodeKind(const TLmxProjectElement& Element) {
  switch (Element.Kind()) {
  case TLmxElementKind::Form: return nkForm;
  case TLmxElementKind::Module: return nkModule;
  case TLmxElementKind::Job: return nkJob;
  case TLmxElementKind::Report: return nkReport;
  default: break;
  }
  // Reached for an element kind that has no branch above. A new kind must be added there before
  // its elements can appear in the tree.
  throw ELmxProject("Unable to determine node type of LMX project element:" + NvxAnsiToUtf8(Element.Name));
}

// Table and element nodes are direct children of the family node, a form module is one level
// deeper. The project and data model nodes belong to no family and give nullptr.
QTreeWidgetItem* TLmxProjectWindow::FamilyNodeOf(QTreeWidgetItem* Node) const {
  if (Node == nullptr) return nullptr;
  const int kind = NodeKind(Node);
  if (kind == nkFamily) return Node;
  if (kind >= nkTable && kind <= nkText) return Node->parent();
  if (kind == nkFormModule && Node->parent() != nullptr) return Node->parent()->parent();
  return nullptr;
}

// Joins the texts from the family down. The form "Eingabe" in "Kunden" gives "Kunden.Eingabe", its
// module "Kunden.Eingabe.Modul_Eingabe". A family or table node gives just its own text. An
// availability marker in a text becomes part of the result.
QString TLmxProjectWindow::NodeQualifiedName(const QTreeWidgetItem* Node) const {
  if (Node == nullptr) return {};
  const int kind = NodeKind(Node);
  if (IsElementKind(kind) && Node->parent() != nullptr) return Node->parent()->text(0) + "." + Node->text(0);
  if (kind == nkFormModule && Node->parent() != nullptr && Node->parent()->parent() != nullptr)
    return Node->parent()->parent()->text(0) + "." + Node->parent()->text(0) + "." + Node->text(0);
  return Node->text(0);
}

QTreeWidgetItem* TLmxProjectWindow::FindNode(const QString& QualifiedName, int Kind) const {
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
    // The kind has to match as well, because a family node and its table node have the same name.
    // Case does not matter; the first match in tree order wins.
    if (NodeKind(*it) == Kind && NodeQualifiedName(*it).compare(QualifiedName, Qt::CaseInsensitive) == 0) return *it;
  }
  return nullptr;
}

QTreeWidgetItem* TLmxProjectWindow::SelectedNode() const { return tree_->currentItem(); }

void TLmxProjectWindow::SelectNode(QTreeWidgetItem* Node) { tree_->setCurrentItem(Node); }

// nullptr for nodes whose object is no element, such as the project or a family. A form's module
// is an element too, so its node gives one, which is what lets RenameNode handle it.
TLmxProjectElement* TLmxProjectWindow::NodeElement(const QTreeWidgetItem* Node) const {
  return dynamic_cast<TLmxProjectElement*>(NodeObject(Node));
}

// Gives the family for a family node and also for its table node, as both hold the same object.
TLmxProjectFamily* TLmxProjectWindow::NodeFamily(const QTreeWidgetItem* Node) const {
  return dynamic_cast<TLmxProjectFamily*>(NodeObject(Node));
}

// Works from any node inside a family, down to a form's module. nullptr means that there is no
// family a new element could go to.
TLmxProjectFamily* TLmxProjectWindow::SelectedFamily() const {
  if (project_ == nullptr) return nullptr;
  return NodeFamily(FamilyNodeOf(SelectedNode()));
}

// Safe to repeat: the marker is added only when it is absent and removed only when it is present.
// "Kunden" becomes "Kunden (nicht verfügbar)" and back.
void TLmxProjectWindow::SetAvailable(QTreeWidgetItem* Node, bool Available) {
  const QString marker = FromUtf8Text(kNotAvailable);
  QString text = Node->text(0);
  if (!Available && !text.contains(marker)) text += " " + marker;
  // Removes the marker's 17 characters and the space before it, 18 in all. The length is that of
  // the QString; in UTF-8 the marker is one byte longer.
  if (Available && text.contains(marker)) text.chop(int(marker.size()) + 1);
  Node->setData(0, kRoleAvailable, Available);
  // Keeps the changed text from being taken for a rename typed by the user.
  const QSignalBlocker block(tree_);
  SetNodeText(Node, text);
}

// Shows the current node's object in the inspector and its kind in the status label. The object is
// looked up in the project by the node's text, not taken from the stored pointer. A family node
// itself has no branch, so it empties the inspector, while its table node shows the family.
void TLmxProjectWindow::RefreshSelection() {
  QTreeWidgetItem* node = SelectedNode();
  ILmxInspectable* object = nullptr;
  QString status;
  if (project_ != nullptr && node != nullptr) {
    const int kind = NodeKind(node);
    if (kind == nkDataModel) object = &project_->Database;
    else if (kind == nkProject) object = project_;
    else if (kind == nkTable) object = project_->FindFamily(QStringToAnsi(node->text(0)));
    else if (IsElementKind(kind)) object = project_->FindElement(QStringToAnsi(NodeQualifiedName(node)));
    else if (kind == nkFormModule) {
      // The module has no lookup of its own: the form is found through the parent's qualified
      // name, and the module is taken from it.
      if (auto* form = dynamic_cast<TLmxProjectForm*>(
              project_->FindElement(QStringToAnsi(NodeQualifiedName(node->parent())))))
        object = &form->Module();
    }
    if (kind >= 0 && kind <= nkStartPage) status = FromUtf8Text(kStatusTexts[kind]);
  }
  StatusPanel->setText(status);
  ShowInInspector(object);
}

QString TLmxProjectWindow::StatusText() const { return StatusPanel->text(); }

void TLmxProjectWindow::ShowInInspector(ILmxInspectable* Object) {
  if (inspector_ != nullptr) inspector_->SetInspectedObject(Object);
}

// The window keeps the pointer without owning the inspector. It may be nullptr, and the window
// then works without one.
void TLmxProjectWindow::SetInspector(ILmxInspectorView* Inspector) {
  inspector_ = Inspector;
  if (inspector_ != nullptr) {
    // The events come first, since showing an object makes the inspector ask questions about its
    // rows.
    inspector_->SetEvents(binding_.get());
    RefreshSelection();
  }
}

ILmxInspectorEvents& TLmxProjectWindow::InspectorEvents() { return *binding_; }

// Puts the window's own inspector hooks in place and drops whatever was assigned to them before.
// Code that took them over can call this to give them back.
void TLmxProjectWindow::RestoreInspectorHooks() {
  OnInspectorCallEditor = [this](const TLmxInspectorRow& Row, bool& EnableDefault) {
    binding_->OwnCallEditor(Row, EnableDefault);
  };
  OnInspectorChangeValue = [this](const TLmxInspectorRow&, bool Committed) {
    // Uncommitted changes are passed over, so a project that saves on change is not written while
    // a value is still being typed.
    if (Committed) MarkModified();
  };
  OnInspectorGetEnableExternalEditor = [this](const TLmxInspectorRow& Row, bool& Enable) {
    // Only the project's own IconFile row gets the external editor button; another object's
    // property of the same name does not.
    Enable = project_ != nullptr && Row.Object == project_ && Row.Property == "IconFile";
  };
}

void TLmxProjectWindow::SetDebugging(bool Debugging) {
  debugging_ = Debugging;
  UpdateActions();
}

// Derives the enabled state from the project, the selected node and the debugging flag. Nothing
// else keeps these in step, so call it after a change to one of them.
void TLmxProjectWindow::UpdateActions() {
  const bool open = project_ != nullptr;
  QTreeWidgetItem* node = SelectedNode();
  // -1 stands for no node and lies below the node kinds, so it also fails the comparison with
  // nkFamily below.
  const int kind = node != nullptr ? NodeKind(node) : -1;
  const bool editing = open && !debugging_;
  const bool family = open && SelectedFamily() != nullptr;
  ActOpen->setEnabled(open && node != nullptr && kind != nkProject && kind != nkFamily);
  ActDesign->setEnabled(editing && node != nullptr && kind > nkFamily);
  // A form's module passes here; RemoveNodeElement then refuses it with a message that gives the
  // reason.
  ActRemove->setEnabled(editing && node != nullptr && kind != nkDataModel && kind != nkProject);
  // Reads the state just set on ActRemove, so the two lines must stay in this order. Families and
  // tables can be taken out of the project, but their files are not deleted from here.
  ActDeleteFile->setEnabled(ActRemove->isEnabled() && kind != nkFamily && kind != nkTable);
  for (QAction* action : {ActNewTable, ActAddTable, ActAddRelationTable, ActPasswords}) action->setEnabled(editing);
  // These commands put an element into a family, so a node inside one has to be selected. Creating
  // or adding a table needs only an open project.
  for (QAction* action : {ActNewForm, ActNewEmptyForm, ActNewModule, ActNewJob, ActNewReport, ActAddForm,
                          ActAddModule, ActAddJob, ActAddReport})
    action->setEnabled(editing && family);
  for (QAction* action : {ActExpandAll, ActCollapseAll, ActExplorer}) action->setEnabled(open);
}

// Call it after the project's data is changed: with SaveOnChange it writes the project file at
// once, and a change made later would be missing from it.
void TLmxProjectWindow::MarkModified() {
  Modified = true;
  // A project that has no file name yet is not saved automatically, as there is nowhere to write
  // it.
  if (!SaveOnChange || project_ == nullptr || project_->FileName.empty()) return;
  try {
    project_->SaveToFile();
  } catch (const platform::Exception& error) {
    // A failed save is reported but not passed on, so the caller finishes its work and the change
    // stays in memory.
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
  }
}

// Sent before a change, with the name still valid at that point. FireChanged follows after it, in
// RenameNode with the new name.
void TLmxProjectWindow::FireChanging(const QString& Name, int Kind) {
  if (OnElementsChanging) OnElementsChanging(Name, Kind);
}

void TLmxProjectWindow::FireChanged(const QString& Name, int Kind) {
  if (OnElementsChanged) OnElementsChanged(Name, Kind);
}

void TLmxProjectWindow::ShowExplorer() {
  if (Explorer == nullptr || project_ == nullptr) return;
  // Opens the explorer on the selected family's table. Without a family it keeps the table it had.
  if (QTreeWidgetItem* familyNode = FamilyNodeOf(SelectedNode())) Explorer->SelectTable(familyNode->text(0));
  Explorer->show();
  Explorer->raise();
}

void TLmxProjectWindow::ExpandAll() { tree_->expandAll(); }

void TLmxProjectWindow::CollapseAll() { tree_->collapseAll(); }

// The folder of the last file chosen comes first; the project's own folder is used only while
// there is none.
QString TLmxProjectWindow::ProjectFolderText() const {
  return lastFolder_.isEmpty() && project_ != nullptr ? AnsiToQString(project_->ProjectFolder()) : lastFolder_;
}

QString TLmxProjectWindow::DatabaseFolderText() const {
  // The database's tables are files in its folder, and only there.
  return project_ != nullptr && database_ != nullptr ? AnsiToQString(project_->GetDatabasePath()) : ProjectFolderText();
}

// ---------------------------------------------------------------------------
// adding

bool TLmxProjectWindow::AddElementFile(const std::string& Path) {
  if (project_ == nullptr) return false;
  // A new element always joins the selected family, so without one the file is refused with a
  // request to select a table.
  TLmxProjectFamily* family = SelectedFamily();
  if (family == nullptr) {
    DialogService::Message(this, TMessageKind::Information, FromUtf8Text(kSelectFamilyFirst));
    return false;
  }
  // A file may be in the project only once, whatever family holds it. The message names the
  // element that already uses it.
  if (TLmxProjectElement* present = project_->FindElementByPath(Path)) {
    DialogService::Message(this, TMessageKind::Information,
                           QString("Die Datei\r\n\r\n%1\r\n\r\nist bereits als %2 im Projekt enthalten und kann nicht "
                                   "ein zweitesmal hinzugefügt werden.")
                               .arg(AnsiToQString(Path), AnsiToQString(present->GetCompleteName())));
    return false;
  }
  // The element is named after its file. If "Kunden.Start" is taken, "Start_1" is tried, then
  // "Start_2" and so on. Only names within this family count, as the family's name is part of the
  // one looked up.
  const std::string base = BaseNameOf(Path);
  std::string name = base;
  for (int n = 1; project_->FindElementByQualifiedName(family->Name + "." + name) != nullptr; ++n)
    name = base + "_" + std::to_string(n);
  // The extension alone chooses the class. An unknown one throws before anything is announced or
  // changed.
  std::unique_ptr<TLmxProjectElement> element;
  const std::string extension = LowerExtension(Path);
  if (extension == ".frm") element = std::make_unique<TLmxProjectForm>(family);
  else if (extension == ".mod") element = std::make_unique<TLmxProjectModule>(family);
  else if (extension == ".job") element = std::make_unique<TLmxProjectJob>(family);
  else if (extension == ".ber") element = std::make_unique<TLmxProjectReport>(family);
  else throw ELmxProject("Unknown file type for LMX project element");
  element->FileName = Path;
  element->Name = name;
  // The file exists already, but its module file may not. In that case the module keeps its name
  // and gets an empty file name.
  if (auto* form = dynamic_cast<TLmxProjectForm*>(element.get())) ApplyFormModuleDefaults(*form, true);
  // Name and kind are taken now because the element is moved into the family below and the pointer
  // is empty afterwards.
  const QString complete = AnsiToQString(element->GetCompleteName());
  const int kind = ElementNodeKind(*element);
  FireChanging(complete, kind);
  TLmxProjectElement& added = family->AddElement(std::move(element));
  QTreeWidgetItem* familyNode = nullptr;
  // Compares the stored object rather than the text, and checks the kind because the table node
  // holds the same family.
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr && familyNode == nullptr; ++it)
    if (NodeKind(*it) == nkFamily && NodeObject(*it) == family) familyNode = *it;
  if (familyNode != nullptr) {
    const QSignalBlocker block(tree_);
    SelectNode(AddElementNode(familyNode, added, -1));
  }
  RefreshSelection();
  UpdateActions();
  MarkModified();
  FireChanged(complete, kind);
  return true;
}

// Makes sure that a form has a module file: missing names are filled in, and if the file does not
// exist it is written from the template. An existing file is left alone. A failure is shown to the
// user and not passed on.
void TLmxProjectWindow::EnsureFormModule(TLmxProjectForm& Form) {
  ApplyFormModuleDefaults(Form, false);
  if (FileExistsAnsi(Form.Module().FileName)) return;
  try {
    WriteFormModuleTemplate(Form.Module().FileName, Form.Name);
    MarkModified();
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
  }
}

void TLmxProjectWindow::AddFileToProject() {
  if (project_ == nullptr) return;
  const auto chosen = DialogService::OpenFileName(
      this, "Zum Projekt hinzufügen",
      "Tabelle (*.dat);;Formular (*.frm);;Modul (*.mod);;Datenbankjob (*.job);;Bericht (*.ber)", 1,
      ProjectFolderText());
  if (!chosen) return;
  // Remembered as soon as a file is chosen, even if adding it then fails, so the next dialog opens
  // there.
  lastFolder_ = AnsiToQString(LmxFolderOf(QStringToAnsi(*chosen)));
  const std::string path = QStringToAnsi(*chosen);
  try {
    // A table becomes a family of its own and needs no selection; the other files go into the
    // selected family.
    if (LowerExtension(path) == ".dat") AddTable(path, false);
    else AddElementFile(path);
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
  }
}

void TLmxProjectWindow::AddExistingElement(TLmxNewElement Kind) {
  // Asked before the dialog, so the user does not pick a file only to hear that no table is
  // selected.
  if (SelectedFamily() == nullptr) {
    DialogService::Message(this, TMessageKind::Information, FromUtf8Text(kSelectFamilyFirst));
    return;
  }
  // Kind only selects the dialog's filter. What is really added follows from the chosen file's
  // extension in AddElementFile.
  const char* filter = Kind == TLmxNewElement::Module ? "Modul (*.mod)"
                       : Kind == TLmxNewElement::Job  ? "Datenbankjob (*.job)"
                       : Kind == TLmxNewElement::Report ? "Bericht (*.ber)"
                                                        : "Formular (*.frm)";
  const auto chosen = DialogService::OpenFileName(this, "Zum Projekt hinzufügen", filter, 1, ProjectFolderText());
  if (!chosen) return;
  lastFolder_ = AnsiToQString(LmxFolderOf(QStringToAnsi(*chosen)));
  try {
    AddElementFile(QStringToAnsi(*chosen));
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
  }
}

// Create is passed on to OnAddTable and not used otherwise; this method adds only the family. Path
// is the table's file, or a backslash and a name for a table inside a single-file database.
bool TLmxProjectWindow::AddTable(const std::string& Path, bool Create) {
  if (project_ == nullptr) return false;
  try {
    auto family = std::make_unique<TLmxProjectFamily>(project_);
    family->Name = BaseNameOf(Path);
    family->FileName = Path;
    family->Position = tpProject;
    bool accepted = true;
    // The hook sees the finished family before the project does and can refuse it. Until then
    // nothing is announced or changed, and a refused family is freed with its unique_ptr.
    if (OnAddTable) OnAddTable(*family, accepted, Create);
    if (!accepted) return false;
    const QString name = AnsiToQString(Path);
    // Tables are announced under their path as it was given, not under the name shown in the tree.
    FireChanging(name, nkFamily);
    TLmxProjectFamily& added = project_->AddFamily(std::move(family));
    {
      const QSignalBlocker block(tree_);
      // Also makes the new family current, so that elements added next go into it.
      SelectNode(AddFamilyNodes(added, -1));
    }
    RefreshSelection();
    UpdateActions();
    MarkModified();
    FireChanged(name, nkFamily);
    return true;
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
    return false;
  }
}

void TLmxProjectWindow::AddTableCommand(bool Relation) {
  if (project_ == nullptr) return;
  if (Relation &&
      DialogService::Message(this, TMessageKind::Information,
                             "Relationstabellen im Projekt sind nur für fortgeschrittene Anwender gedacht, da die Daten "
                             "durch unsachgemäße Bearbeitung Schaden nehmen können.",
                             TMessageButtons::OkCancel) != platform::ui::IdOk)
    return;
  std::optional<std::string> path;
  // A single-file database keeps its tables inside one file, so they are offered by name in a list
  // instead of a file dialog.
  if (database_ != nullptr && database_->DatabaseType() == nvx::dataset::TNvxDatabaseType::dbtSingleFile) {
    shell::dialogs::TLmxListBoxDialog list(this);
    list.setWindowTitle(FromUtf8Text("Tabelle hinzufügen"));
    list.List->addItem("<Durchsuchen>");
    for (const std::string& table : database_->GetTableNames(false)) {
      // The list shows either relation tables or the others, matching the command that was called.
      const bool isRelation = LowerExtension(table) == ".rel";
      if (isRelation == Relation) list.List->addItem(AnsiToQString(table));
    }
    list.List->setCurrentRow(0);
    if (DialogService::Exec(list) != QDialog::Accepted || list.List->currentItem() == nullptr) return;
    // Row 0 is the entry for browsing and leaves path empty, which leads on to the file dialog
    // below. A listed "Kunden.dat" gives "\Kunden.dat".
    if (list.List->currentRow() > 0) path = "\\" + QStringToAnsi(list.List->currentItem()->text());
  }
  if (!path) {
    const auto chosen = DialogService::OpenFileName(
        this, FromUtf8Text("Zum Projekt hinzufügen"),
        Relation ? "Norvex Relationen-Tabelle (*.rel)" : "Norvex Tabelle (*.dat)", 1, DatabaseFolderText());
    if (!chosen) return;
    lastFolder_ = AnsiToQString(LmxFolderOf(QStringToAnsi(*chosen)));
    path = QStringToAnsi(*chosen);
  }
  // Families are told apart by the base name of their table, so a second table of that name is
  // refused even if it lies in another folder.
  if (project_->FindFamily(BaseNameOf(*path)) != nullptr) {
    DialogService::Message(this, TMessageKind::Information,
                           QString("Eine Tabelle mit diesem Namen ist bereits im Projekt enthalten: '%1'")
                               .arg(AnsiToQString(*path)));
    return;
  }
  AddTable(*path, false);
}

// True means that the creation may go ahead. An existing table is asked about and, on Yes, deleted
// right here, before the new one is made. False means that the user declined or that the deletion
// failed.
bool TLmxProjectWindow::MayCreateTable(const std::string& Path) {
  // Without a connection there is nothing to ask the database, so the question is left out.
  if (database_ == nullptr || !database_->Connected()) return true;
  nvx::dataset::TNvxTable table;
  table.SetDatabaseName(database_->DatabaseName());
  table.SetTableName(Path);
  try {
    if (!table.GetExists()) return true;
  } catch (const platform::Exception&) {
    return true; // the creation says what is wrong
  }
  const QString question = QString::fromUtf8("Eine Tabelle mit Namen '%1' existiert bereits. Überschreiben?")
                               .arg(AnsiToQString(LmxNameOf(Path)));
  if (DialogService::Message(this, TMessageKind::Confirmation, question, platform::ui::TMessageButtons::YesNo) !=
      platform::ui::IdYes)
    return false;
  try {
    table.DeleteTable();
    return true;
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
    return false;
  }
}

// Asks for a name until a table is handed to AddTable or the user cancels.
void TLmxProjectWindow::NewTableCommand() {
  if (project_ == nullptr) return;
  const bool singleFile =
      database_ != nullptr && database_->DatabaseType() == nvx::dataset::TNvxDatabaseType::dbtSingleFile;
  for (;;) {
    std::string path;
    if (singleFile) {
      const auto name = DialogService::Input(this, "Neue Tabelle anlegen", "Namen für Tabelle festlegen", QString());
      if (!name) return;
      // The leading backslash marks a table inside the database file, the same form as in
      // AddTableCommand.
      path = "\\" + QStringToAnsi(*name);
    } else {
      const auto chosen = DialogService::SaveFileName(this, "Neue Tabelle anlegen", "Norvex Tabelle (*.dat)", 1,
                                                      DatabaseFolderText());
      if (!chosen) return;
      path = QStringToAnsi(*chosen);
      // "Kunden" becomes "Kunden.dat"; an extension the user typed is kept.
      if (LowerExtension(path).empty()) path += ".dat";
    }
    // A declined or failed replacement asks for another name instead of ending the command.
    if (!MayCreateTable(path)) continue;
    if (project_->FindFamily(BaseNameOf(path)) != nullptr) {
      DialogService::Message(this, TMessageKind::Information,
                             QString("Eine Tabelle mit diesem Namen ist bereits im Projekt enthalten: '%1'")
                                 .arg(AnsiToQString(path)));
      continue;
    }
    AddTable(path, true);
    return;
  }
}

// ---------------------------------------------------------------------------
// new elements

QString TLmxProjectWindow::FreeNewElementFile(const QString& Folder, const QString& Base,
                                              const QString& Extension) const {
  // Base, else Base with 1, 2, ... appended: the first whose file neither
  // exists nor belongs to an element and whose name names no element. The
  // numbers end somewhere; the dialog refuses a taken choice anyway.
  constexpr int kMostNumbers = 1000;
  const auto pathOf = [&](const QString& Name) {
    const QString file = Name + "." + Extension;
    return Folder.isEmpty() ? file : Folder + "/" + file;
  };
  // Number 0 stands for the bare name, so up to 1001 names are tried: "Kunden-Modul",
  // "Kunden-Modul1", "Kunden-Modul2" and so on.
  for (int number = 0; number <= kMostNumbers; ++number) {
    const QString name = number == 0 ? Base : Base + QString::number(number);
    const std::string path = QStringToAnsi(pathOf(name));
    if (!FileExistsAnsi(path) && project_->FindElement(QStringToAnsi(name)) == nullptr &&
        project_->FindElementOfFile(path) == nullptr)
      return pathOf(name);
  }
  // With all numbers taken, the bare name is proposed. AskNewElementFile still checks whatever the
  // user chooses.
  return pathOf(Base);
}

// Returns the chosen path, or nothing on Cancel. No file is written here.
std::optional<std::string> TLmxProjectWindow::AskNewElementFile(TLmxNewElement Kind,
                                                                const TLmxProjectFamily& Family) {
  struct TFileKind {
    const char* Word;
    const char* Filter;
    const char* Extension;
  };
  const TFileKind fileKind = Kind == TLmxNewElement::Job ? TFileKind{"Datenbankjob", "Norvex Datenbankjob (*.job)", "job"}
                             : Kind == TLmxNewElement::Module ? TFileKind{"Modul", "Norvex Modul (*.mod)", "mod"}
                             : Kind == TLmxNewElement::Report ? TFileKind{"Bericht", "Norvex Bericht (*.ber)", "ber"}
                                                              : TFileKind{"Formular", "Norvex Formular (*.frm)", "frm"};
  const QString folder = ProjectFolderText();
  // For a module in the family "Kunden" and the folder "C:/P" the first proposal is
  // "C:/P/Kunden-Modul.mod".
  const QString proposal = FreeNewElementFile(folder, AnsiToQString(Family.Name) + "-" + fileKind.Word,
                                              QString::fromLatin1(fileKind.Extension));
  for (;;) {
    const auto chosen = DialogService::SaveFileName(this, QString(), fileKind.Filter, 1, proposal);
    if (!chosen) return std::nullopt;
    lastFolder_ = AnsiToQString(LmxFolderOf(QStringToAnsi(*chosen)));
    const std::string path = QStringToAnsi(*chosen);
    // Neither another element's name nor its file: the dialog's "replace?"
    // would have emptied that element's file.
    if (project_->FindElement(BaseNameOf(path)) == nullptr && project_->FindElementOfFile(path) == nullptr)
      return path;
    DialogService::Message(this, TMessageKind::Information,
                           "Es existiert bereits ein Projektelement mit diesem Namen. Geben Sie bitte einen eindeutigen "
                           "Bezeichner an.");
  }
}

// Writes only the file; NewElement adds it to the project afterwards. False means that nothing was
// written, while errors from writing arrive as exceptions.
bool TLmxProjectWindow::WriteNewElement(TLmxNewElement Kind, const std::string& Path, TLmxProjectFamily& Family) {
  switch (Kind) {
  case TLmxNewElement::Job: WriteJobTemplate(Path, Family.Name, ProgramFolder); return true;
  case TLmxNewElement::Module: WriteModuleTemplate(Path, Family.Name); return true;
  case TLmxNewElement::Report: WriteReportTemplate(Path); return true;
  case TLmxNewElement::EmptyForm:
    // An empty form is written by the same hook as one with fields, told apart by the nullptr
    // passed as its table.
    if (!OnWriteForm) return false;
    OnWriteForm(Path, nullptr);
    return true;
  case TLmxNewElement::FormWithFields: {
    std::unique_ptr<nvx::dataset::TNvxTable> table;
    if (OnGetTable) table = OnGetTable(AnsiToQString(Family.TableFileName()));
    if (table == nullptr || !OnWriteForm) {
      DialogService::Message(this, TMessageKind::Information,
                             QString("Die Tabelle %1 kann nicht geöffnet werden.")
                                 .arg(AnsiToQString(Family.TableFileName())));
      return false;
    }
    // The table is freed when this method returns, so the hook may use the pointer only during the
    // call.
    OnWriteForm(Path, table.get());
    return true;
  }
  }
  return false;
}

// Three steps: ask for a file, write it, add it to the selected family. Each can end the command
// with false.
bool TLmxProjectWindow::NewElement(TLmxNewElement Kind) {
  if (project_ == nullptr) return false;
  TLmxProjectFamily* family = SelectedFamily();
  if (family == nullptr) {
    DialogService::Message(this, TMessageKind::Information, FromUtf8Text(kSelectFamilyFirst));
    return false;
  }
  const std::optional<std::string> path = AskNewElementFile(Kind, *family);
  if (!path) return false;
  try {
    // The file is looked for as well, since a hook has no return value to tell whether it really
    // wrote the form.
    if (!WriteNewElement(Kind, *path, *family) || !FileExistsAnsi(*path)) return false;
    if (!AddElementFile(*path)) return false;
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
    return false;
  }
  // AddElementFile has made the new element current, so the designer hook finds it selected.
  if (OnDesignElement) OnDesignElement();
  return true;
}

// ---------------------------------------------------------------------------
// removing

void TLmxProjectWindow::RemoveSelected(bool DeleteFile) {
  QTreeWidgetItem* node = SelectedNode();
  if (node == nullptr || project_ == nullptr) return;
  // Passes the name and kind instead of the node, so RemoveNodeElement can also be called without
  // a selection.
  RemoveNodeElement(NodeQualifiedName(node), NodeKind(node), DeleteFile);
}

// Asks the hook about the item itself and, for a table, about each element of its family, because
// those go with it. Without a hook the removal is allowed. Nothing is changed here, so a refusal
// leaves the project whole.
bool TLmxProjectWindow::AskElementsRemoval(const QString& Name, int Kind, TLmxProjectFamily* Family) {
  bool allowed = true;
  QString refused = Name;
  if (OnElementRemoving) OnElementRemoving(Name, allowed, Kind);
  const bool isTable = Kind == nkTable || Kind == nkFamily;
  if (isTable && allowed && Family != nullptr && OnElementRemoving) {
    // Stops at the first refusal, which leaves the refusing element's name in refused for the
    // message.
    for (int32_t i = 0; i < Family->ElementCount() && allowed; ++i) {
      TLmxProjectElement& element = Family->Elements(i);
      refused = AnsiToQString(element.GetCompleteName());
      OnElementRemoving(refused, allowed, ElementNodeKind(element));
    }
  }
  if (!allowed)
    DialogService::Message(this, TMessageKind::Information,
                           QString("Projektelement '%1' kann nicht aus dem Projekt entfernt werden.").arg(refused));
  return allowed;
}

// Order matters here: ask the user, ask the hooks, tell them, take the object out of the inspector
// and the tree, free it, and only then delete the file. False means that nothing was removed.
bool TLmxProjectWindow::RemoveNodeElement(const QString& QualifiedName, int Kind, bool DeleteFile) {
  if (project_ == nullptr) return false;
  const char* never = Kind == nkDataModel    ? "Das Datenmodell kann nicht entfernt werden"
                      : Kind == nkProject    ? "Das Projekt kann nicht entfernt werden"
                      : Kind == nkFormModule ? "Formulargebundene Module können nicht entfernt werden"
                                             : nullptr;
  if (never != nullptr) {
    DialogService::Message(this, TMessageKind::Information, FromUtf8Text(never));
    return false;
  }
  const QString question = DeleteFile ? "Projektelement '%1' aus dem Projekt entfernen und endgültig löschen?"
                                      : "Projektelement '%1' aus dem Projekt entfernen?";
  if (DialogService::Message(this, TMessageKind::Confirmation, question.arg(QualifiedName), TMessageButtons::YesNo) !=
      platform::ui::IdYes)
    return false;
  QString name = QualifiedName;
  QTreeWidgetItem* node = FindNode(name, Kind);
  // The object is looked up by the node's text below, and the marker would spoil that match. So it
  // is taken off first and the name is read again.
  if (node != nullptr && !node->data(0, kRoleAvailable).toBool()) {
    SetAvailable(node, true);
    name = NodeQualifiedName(node);
  }
  const bool isTable = Kind == nkTable || Kind == nkFamily;
  TLmxProjectFamily* family = nullptr;
  TLmxProjectElement* element = nullptr;
  if (isTable) {
    const std::string base = QStringToAnsi(name);
    // Compares the base name of the table file, as AddFamilyNodes made the node's text from the
    // same value.
    for (int32_t i = 0; i < project_->FamilyCount() && family == nullptr; ++i)
      if (NvxSameText(BaseNameOf(project_->Families(i).FileName), base)) family = &project_->Families(i);
  } else {
    element = project_->FindElement(QStringToAnsi(name));
  }
  if (family == nullptr && element == nullptr) return false;
  // Copied now because the element is freed before its file is deleted. For a table it stays
  // empty, so a table's file is never deleted here.
  const std::string file = element != nullptr ? element->FileName : std::string();
  if (!AskElementsRemoval(name, Kind, family)) return false;
  if (isTable) {
    // The hooks are told while the objects still exist, elements first and the table last. A
    // family is reported as nkTable, whichever of its two nodes was selected.
    for (int32_t i = 0; i < family->ElementCount() && OnElementRemoved; ++i)
      OnElementRemoved(AnsiToQString(family->Elements(i).GetCompleteName()), ElementNodeKind(family->Elements(i)));
    if (OnElementRemoved) OnElementRemoved(name, nkTable);
  } else if (OnElementRemoved) {
    OnElementRemoved(name, Kind);
  }
  FireChanging(name, Kind);
  // For a table the whole family node goes, even if the table node below it was selected; deleting
  // the node deletes its children too.
  QTreeWidgetItem* removedNode = isTable ? FindNode(name, nkFamily) : node;
  // The inspector may be showing the object that is about to be freed, so it is emptied first.
  ShowInInspector(nullptr);
  {
    // Deleting the current node selects another one. Unblocked, that would refresh the window
    // while the project still holds the removed object.
    const QSignalBlocker block(tree_);
    delete removedNode;
  }
  // From here on family and element point to freed objects. The code below uses only name, Kind
  // and the copied file name.
  if (isTable) project_->RemoveFamily(*family);
  else element->Family()->RemoveElement(*element);
  RefreshSelection();
  UpdateActions();
  MarkModified();
  FireChanged(name, Kind);
  // Last, so that a file which cannot be deleted costs only a message: the element is already out
  // of the project and the result stays true.
  if (DeleteFile && !file.empty()) {
    std::error_code error;
    if (!std::filesystem::remove(NvxAnsiToUtf8(file), error))
      DialogService::Message(this, TMessageKind::Error,
                             QString("Die Datei '%1' kann nicht gelöscht werden.").arg(AnsiToQString(file)));
  }
  return true;
}

// ---------------------------------------------------------------------------
// renaming

bool TLmxProjectWindow::RenameNode(QTreeWidgetItem* Node, const QString& Text) {
  // Callers must hand in the node still showing its old text, as the old name is read from it.
  // Renaming is off while debugging.
  if (project_ == nullptr || debugging_ || Node == nullptr) return false;
  const int kind = NodeKind(Node);
  if (kind == nkDataModel || kind == nkFamily || kind == nkTable) return false;
  const std::string text = QStringToAnsi(Text);
  // The project's name is free text and passes unchecked. Other names must be valid identifiers
  // and unique within the family.
  bool accepted = kind == nkProject;
  if (!accepted && nvx::dataset::NvxCheckIdentifier(text) == nvx::dataset::TNvxIdentifierCheck::Valid) {
    TLmxProjectFamily* family = NodeFamily(FamilyNodeOf(Node));
    // Changing only the case, as in "start" to "Start", is accepted directly; the search in the
    // family could otherwise find the element itself and refuse.
    accepted = Node->text(0).compare(Text, Qt::CaseInsensitive) == 0 ||
               (family != nullptr && family->FindElementByName(text) == nullptr);
  }
  if (!accepted) {
    DialogService::Message(this, TMessageKind::Information,
                           QString("Name \"%1\" für Projektelement ist ungültig oder bereits vergeben.").arg(Text));
    return false;
  }
  // Read before the node's text changes. OnElementRenamed needs both names to update whatever
  // refers to the old one.
  const QString oldName = NodeQualifiedName(Node);
  FireChanging(oldName, kind);
  {
    const QSignalBlocker block(tree_);
    SetNodeText(Node, Text);
  }
  if (kind == nkProject) project_->Name = text;
  else if (TLmxProjectElement* element = NodeElement(Node)) element->Name = text;
  MarkModified();
  const QString newName = NodeQualifiedName(Node);
  FireChanged(newName, kind);
  if (OnElementRenamed) OnElementRenamed(oldName, newName, kind);
  return true;
}

// ---------------------------------------------------------------------------
// drag and drop

bool TLmxProjectWindow::CanDrop(const QTreeWidgetItem* Source, const QTreeWidgetItem* Target) const {
  // A family can go only onto another family; an element onto a family or another element, in its
  // own family or a different one. Table, data model, project and form module nodes neither move
  // nor accept a drop.
  if (Source == nullptr || Target == nullptr || Source == Target || project_ == nullptr) return false;
  const int from = NodeKind(Source);
  const int to = NodeKind(Target);
  if (from == nkFamily) return to == nkFamily;
  return IsElementKind(from) && (to == nkFamily || IsElementKind(to));
}

// Moves the node in the project and in the tree alike. Returns false only when CanDrop refuses.
bool TLmxProjectWindow::DropNode(QTreeWidgetItem* Source, QTreeWidgetItem* Target) {
  if (!CanDrop(Source, Target)) return false;
  // Stays in force through MoveElement as well. The nodes are taken out and put back there while
  // their pointers are briefly out of date, and no handler may look at them then.
  const QSignalBlocker block(tree_);
  QTreeWidgetItem* root = tree_->topLevelItem(0);
  if (NodeKind(Source) == nkFamily) {
    // The family goes before the target, in the list as in the tree.
    TLmxProjectFamily* family = NodeFamily(Source);
    const QString name = Source->text(0);
    FireChanging(name, nkFamily);
    const int32_t from = project_->IndexOfFamily(*family);
    const int32_t target = project_->IndexOfFamily(*NodeFamily(Target));
    // The index is the one after the family has been taken out. With A, B, C, D, dropping A on D
    // moves 0 to 3 - 1 = 2 and gives B, C, A, D; dropping D on B moves 3 to 1 and gives A, D, B,
    // C.
    project_->MoveFamily(from, from < target ? target - 1 : target);
    root->takeChild(root->indexOfChild(Source));
    // The target's position is asked for after Source is out, so the shift that the line above
    // computes by hand is already contained in it.
    root->insertChild(root->indexOfChild(Target), Source);
    tree_->setCurrentItem(Source);
    MarkModified();
    FireChanged(name, nkFamily);
    return true;
  }
  MoveElement(Source, Target);
  return true;
}

// Replaces the element by a clone made for the target family, then moves the existing node and
// points it at the clone. CanDrop must have accepted the pair, since the element and family
// pointers are used unchecked.
void TLmxProjectWindow::MoveElement(QTreeWidgetItem* Source, QTreeWidgetItem* Target) {
  TLmxProjectElement* element = NodeElement(Source);
  const int kind = NodeKind(Source);
  const bool ontoFamily = NodeKind(Target) == nkFamily;
  QTreeWidgetItem* targetFamilyNode = ontoFamily ? Target : Target->parent();
  TLmxProjectFamily* targetFamily = NodeFamily(targetFamilyNode);
  FireChanging(AnsiToQString(element->GetCompleteName()), kind);
  std::unique_ptr<TLmxProjectElement> clone = element->Clone(targetFamily);
  // The clone has to be made first, as this ends the original's life. Until kRoleObject is renewed
  // below, Source's node holds a dead pointer.
  element->Family()->RemoveElement(*element); // frees it
  TLmxProjectElement* moved = nullptr;
  if (ontoFamily) {
    moved = &targetFamily->AddElement(std::move(clone));
  } else {
    // Counted after the removal, which keeps it right within one family: with A, B, C, dropping A
    // on C leaves B, C, finds C at 1 and gives B, A, C.
    const int32_t index = targetFamily->IndexOfElement(*NodeElement(Target));
    moved = &targetFamily->InsertElement(index, std::move(clone));
  }
  Source->parent()->takeChild(Source->parent()->indexOfChild(Source));
  if (ontoFamily) targetFamilyNode->addChild(Source);
  else targetFamilyNode->insertChild(targetFamilyNode->indexOfChild(Target), Source);
  // The static_cast makes the stored value an ILmxInspectable pointer, as NodeObject expects; the
  // address of the element itself could differ.
  Source->setData(0, kRoleObject, QVariant::fromValue(reinterpret_cast<quintptr>(static_cast<ILmxInspectable*>(moved))));
  // The clone has a module of its own, so the module node below a form needs its new address too.
  if (auto* form = dynamic_cast<TLmxProjectForm*>(moved); form != nullptr && Source->childCount() > 0)
    Source->child(0)->setData(
        0, kRoleObject, QVariant::fromValue(reinterpret_cast<quintptr>(static_cast<ILmxInspectable*>(&form->Module()))));
  tree_->setCurrentItem(Source);
  // The inspector may still show the freed original. This finds the clone by name and shows it
  // instead, so it has to follow the lines above.
  RefreshSelection();
  FireChanged(AnsiToQString(moved->GetCompleteName()), kind);
  MarkModified();
}

// ---------------------------------------------------------------------------
// passwords

void TLmxProjectWindow::EditProjectPasswords() {
  if (project_ == nullptr || debugging_) return;
  // Created on first use and kept for later calls.
  if (!passwords_) passwords_ = std::make_unique<shell::dialogs::TLmxProjectPasswordsDialog>(this);
  if (DialogService::Exec(*passwords_) != QDialog::Accepted) return;
  try {
    const std::string admin = QStringToAnsi(passwords_->GetEnteredAdministratorPassword());
    // Set and reported only when it differs, so confirming the dialog unchanged brings up no
    // message. An empty entry lifts the password.
    if (admin != project_->GetAdministratorPassword()) {
      project_->SetAdministratorPassword(admin);
      DialogService::Message(this, TMessageKind::Information,
                             admin.empty() ? "Das Administrator-Passwort wurde aufgehoben."
                                           : "Das Projekt ist nun durch das Administrator-Passwort gesperrt.");
    }
    const std::string master = QStringToAnsi(passwords_->GetEnteredMasterPassword());
    const int32_t key = passwords_->GetEnteredMasterKey();
    // Password and key belong together: a change in either sets both. The message speaks of
    // lifting only when the password is empty and the key is 0.
    if (master != project_->GetMasterPassword() || key != project_->MasterKey) {
      project_->SetMasterPassword(master, key);
      DialogService::Message(this, TMessageKind::Information,
                             !master.empty() || key != 0 ? "Das Master-Passwort wurde geändert."
                                                         : "Das Master-Passwort wurde aufgehoben.");
    }
    MarkModified();
  } catch (const platform::Exception& error) {
    DialogService::Message(this, TMessageKind::Error, QString::fromStdString(error.Message()));
  }
}

} // namespace shell::projectwnd
