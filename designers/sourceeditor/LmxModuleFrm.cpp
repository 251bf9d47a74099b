/*
 * Builds the module window around a source editor and turns menu, toolbar and key commands into
 * calls on that editor or on handlers set from outside. Commands run through Command, which shows
 * errors and then refreshes the actions. The form owns the primary table and lends it to module_,
 * which the editor shares, so the table must be detached before it is freed. The file name has to
 * be set before loading or saving. Closing goes through FormCloseQuery, which saves, drops or
 * keeps pending edits.
 */
#include "designers/sourceeditor/LmxModuleFrm.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "api/dataset/NvxTable.h"
#include "designers/menus/LmxMenuUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace designers {

// Lower-cases A to Z only, so other code page 1252 bytes stay as they are. The lowered copy serves
// the search alone and the result keeps its case: "Start" becomes "Start.mod", while "Start.MOD"
// and "a.model" are returned unchanged.
std::string LmxModuleFileName(const std::string& Name) {
  std::string lower = Name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; });
  return lower.find(".mod") != std::string::npos ? Name : Name + ".mod";
}

TLmxModuleForm* LmxCreateModuleForm(QWidget* Owner) { return new TLmxModuleForm(Owner); }

// Members are initialised in the order of their declaration, so body_ exists before it is passed
// to editor_ as parent.
TLmxModuleForm::TLmxModuleForm(QWidget* Owner)
    : TLmxStandardForm(Owner), body_(new QMainWindow), editor_(new TSourceEditorFrm(body_, TLmxSourceStyle::Module)),
      actions_(this) {
  setObjectName(QStringLiteral("ModuleForm"));
  setWindowTitle(QStringLiteral("Module"));
  // A QMainWindow is a top-level window by default. The plain widget flag lets it sit inside this
  // form and still offer its own menu bar and toolbar area.
  body_->setWindowFlags(Qt::Widget);
  body_->setCentralWidget(editor_);
  // The editor gets a pointer, not a copy, so scripting and the primary table set on module_ later
  // are visible to it.
  editor_->Module = &module_;
  // The actions must exist first, because the menus and the toolbar look them up by name.
  CreateActions();
  CreateMenusAndToolBar();
  setWidget(body_);
  resize(640, 480);
}

// Members are destroyed in reverse order of declaration, so primaryTable_ goes before module_.
// Without the reset, module_ would be destroyed while holding a pointer to a freed table.
TLmxModuleForm::~TLmxModuleForm() {
  // The module forgets the table before the table goes.
  module_.PrimaryTable = nullptr;
}

// Registers the commands under fixed names. Those names are the keys CreateMenusAndToolBar uses,
// so renaming one here means changing it there too.
void TLmxModuleForm::CreateActions() {
  using platform::ui::TActionInfo;
  const auto add = [this](const char* Name, const char* Caption, const char* Hint, const char* Category,
                          QKeySequence Shortcut, std::function<void()> Body) {
    // The body is wrapped in Command, so the single commands need no error handling of their own.
    QAction& action = actions_.Add(TActionInfo{QString::fromLatin1(Name), QString::fromUtf8(Caption),
                                               QString::fromUtf8(Hint), QString::fromLatin1(Category), 0, Shortcut},
                                   [this, Body = std::move(Body)] { Command(Body); });
    // The key works only while the focus is in this form or its children, so several open module
    // windows do not compete for it.
    action.setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut context refers to the widgets an action is attached to, so the action has to be
    // added to the form for its key to work.
    addAction(&action);
  };
  // The lambdas capture the editor object behind this reference, not a local copy, so they stay
  // usable after this method returns.
  TSourceEditorFrm& ed = *editor_;
  add("ActModulePrint", "&Drucken...", "Modul drucken", "Module", {}, [&ed] { ed.Print(); });
  add("ActSearchFind", "&Suchen...", "Text Suchen", "Search", QKeySequence(Qt::CTRL | Qt::Key_F), [&ed] { ed.Find(); });
  add("ActSearchReplace", "Erse&tzen...", "Text suchen und ersetzen", "Search", QKeySequence(Qt::CTRL | Qt::Key_H),
      [&ed] { ed.Replace(); });
  add("ActModuleCompile", "&Übersetzen", "Modul übersetzen", "Module", QKeySequence(Qt::CTRL | Qt::Key_F9),
      [this] { Compile(); });
  add("ActSearchFindNext", "&Weitersuchen", "Text nochmals suchen", "Search", QKeySequence(Qt::Key_F3),
      [&ed] { ed.FindNext(); });
  add("ActSearchGotoLine", "Gehe zu &Zeile...", "Gehe zu Zeilennummer", "Search", QKeySequence(Qt::CTRL | Qt::Key_G),
      [&ed] { ed.GotoLine(); });
  add("ActModuleOptions", "&Einstellungen...", "Moduloptionen", "Module", {}, [&ed] { ed.EditOptions(); });
  add("ActModuleRunProcedure", "Prozedur &ausführen...", "Prozedur starten", "Module", QKeySequence(Qt::Key_F9),
      [this] {
        // The handler is tested at each trigger because it is set after construction; without one
        // the command does nothing.
        if (OnRunProcedure) OnRunProcedure(*this);
      });
  add("ActEditCut", "A&usschneiden", "Ausgewählten Bereich in die Zwischenablage verschieben", "Edit", {},
      [&ed] { ed.CutToClipboard(); });
  add("ActEditCopy", "&Kopieren", "Ausgewählten Bereich in die Zwischenablage kopieren", "Edit", {},
      [&ed] { ed.CopyToClipboard(); });
  add("ActEditPaste", "&Einfügen", "Inhalt der Zwischenablage einfügen", "Edit", {}, [&ed] { ed.PasteFromClipboard(); });
  add("ActEditSelectAll", "&Alles auswählen", "Den gesamten Text des Moduls auswählen", "Edit", {},
      [&ed] { ed.SelectAll(); });
  add("ActEditUndo", "&Rückgängig", "Letzte Aktion rückgängig machen", "Edit", QKeySequence(Qt::CTRL | Qt::Key_Z),
      [&ed] { ed.Undo(); });
  add("ActEditDelete", "&Löschen", "Den ausgewählten Bereich löschen", "Edit", {}, [&ed] { ed.DeleteSelection(); });
  add("ActEditRedo", "&Wiederherstellen", "letzte Aktion wiederherstellen", "Edit",
      QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z), [&ed] { ed.Redo(); });
  add("EditCommentLines", "Zeilen kommentieren", "Setzt Kommentarzeichen an den anfang jeder ausgewählten Zeile", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_K), [&ed] { ed.CommentLines(); });
  add("EditUnCommentLines", "Zeilen ent-kommentieren",
      "Beseitigt evtl. vorhandene Kommentarzeichen für alle ausgewählten Zeilen", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_J), [&ed] { ed.UncommentLines(); });
  add("EditIndentLines", "Zeilen einrücken", "", "Edit", QKeySequence(Qt::CTRL | Qt::Key_I), [&ed] { ed.IndentLines(); });
  add("EditUnIndentLines", "Zeilen ausrücken", "", "Edit", QKeySequence(Qt::CTRL | Qt::Key_U),
      [&ed] { ed.UnindentLines(); });
  add("ActEditInsertExpression", "&Ausdruck einfügen...", "Formel-Assistenten ausführen", "Edit",
      QKeySequence(Qt::CTRL | Qt::Key_E), [&ed] { ed.InsertExpression(); });
  add("ActSearchInProject", "Im &Projekt suchen...", "Text im Projekt suchen", "Search", {}, [this] {
    if (OnSearchInProject) OnSearchInProject(*this);
  });
  // The source frame's own undo and redo keys would answer twice.
  for (const char* name : {"ActEditUndo", "ActEditRedo"})
    editor_->Actions().FindByName(QString::fromLatin1(name))->setShortcut({});
}

// Fills the inner window's menu bar and toolbar from the named actions. Both use the same action
// objects, so a state change on an action shows in both places; the compile item is the exception,
// with an action of its own.
void TLmxModuleForm::CreateMenusAndToolBar() {
  const auto action = [this](const char* Name) { return actions_.FindByName(QString::fromLatin1(Name)); };
  const auto fill = [&action](QMenu& Menu, std::initializer_list<const char*> Names) {
    // An empty name stands for a separator. The cast to void gives both branches of the
    // conditional the same type.
    for (const char* name : Names) *name == '\0' ? (void)Menu.addSeparator() : Menu.addAction(action(name));
  };
  const auto addMenu = [this](const char* Name, const char* Caption, int Group) {
    QMenu* menu = body_->menuBar()->addMenu(QString::fromUtf8(Caption));
    menu->setObjectName(QString::fromLatin1(Name));
    // The number is put on the menu and on its menu bar entry, so it can be read from either one.
    SetGroupIndex(*menu, Group);
    SetGroupIndex(*menu->menuAction(), Group);
    return menu;
  };
  fill(*addMenu("EditMenu", "&Bearbeiten", 2),
       {"ActEditUndo", "ActEditRedo", "", "ActEditCut", "ActEditCopy", "ActEditPaste", "ActEditDelete",
        "ActEditSelectAll", "", "EditIndentLines", "EditUnIndentLines", "EditCommentLines", "EditUnCommentLines", "",
        "ActEditInsertExpression"});
  fill(*addMenu("SearchMenu", "&Suchen", 3),
       {"ActSearchFind", "ActSearchFindNext", "ActSearchReplace", "ActSearchInProject", "", "ActSearchGotoLine"});
  QMenu* module = addMenu("ModuleMenu", "&Modul", 4);
  fill(*module, {"ActModuleRunProcedure"});
  // The menu's compile item answers Shift+F9 besides the action's Ctrl+F9.
  QAction* compileItem = module->addAction(action("ActModuleCompile")->text());
  compileItem->setObjectName(QStringLiteral("ModuleCompileItem"));
  compileItem->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_F9), QKeySequence(Qt::SHIFT | Qt::Key_F9)});
  compileItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The item is a separate action that copies text and status tip once; later changes to
  // ActModuleCompile do not reach it.
  compileItem->setStatusTip(action("ActModuleCompile")->statusTip());
  // Going through Command gives the item the same error message and refresh as the action it
  // stands beside.
  connect(compileItem, &QAction::triggered, this, [this] { Command([this] { Compile(); }); });
  addAction(compileItem);
  // With the same key on two active actions Qt reports an ambiguous shortcut and triggers neither,
  // so the key is taken off the action.
  action("ActModuleCompile")->setShortcut({}); // the item carries both keys
  fill(*module, {"", "ActModulePrint", "", "ActModuleOptions"});

  toolBar_ = body_->addToolBar(QStringLiteral("Modul"));
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->setMovable(false);
  toolBar_->setIconSize(QSize(20, 20));
  for (const char* name : {"ActModulePrint", "", "ActEditUndo", "ActEditRedo", "", "ActEditCut", "ActEditCopy",
                           "ActEditPaste", "ActEditDelete", "", "ActSearchFind", "ActSearchFindNext",
                           "ActSearchReplace", "", "ActModuleCompile", "ActModuleRunProcedure"})
    *name == '\0' ? (void)toolBar_->addSeparator() : toolBar_->addAction(action(name));
  // The tool tip is changed on the button alone; the action keeps its own hint for the menu.
  for (QAction* button : toolBar_->actions())
    if (button == action("ActSearchFind")) toolBar_->widgetForAction(button)->setToolTip(QStringLiteral("Text suchen"));
}

// Catches errors here because exceptions must not pass through Qt's event handling. Only types
// derived from std::exception are caught.
void TLmxModuleForm::Command(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const std::exception& e) {
    DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(e.what()));
  }
  // This also runs after a failed command, which may have changed the text or selection before it
  // threw.
  actions_.Update();
}

// LoadModule and Save both use the stored name, so this must be called before either of them.
void TLmxModuleForm::SetFileName(const std::string& Name) { fileName_ = LmxModuleFileName(Name); }

void TLmxModuleForm::SetScripting(TNvxEasyScripting* Scripting) {
  // The module and the editor each keep the pointer, so both have to be set together.
  module_.Scripting = Scripting;
  editor_->SetScripting(Scripting);
}

void TLmxModuleForm::SetPrimaryTable(std::unique_ptr<nvx::dataset::TNvxTable> DataSet) {
  // The module lets go first, because the assignment below frees the old table.
  module_.PrimaryTable = nullptr;
  primaryTable_ = std::move(DataSet);
  // Passing null just removes the table and leaves the module without one.
  if (primaryTable_ == nullptr) return;
  primaryTable_->Open();
  // The module sees the table only once it is open. If Open throws, the form already owns the new
  // table but module_ still holds null.
  module_.PrimaryTable = primaryTable_.get();
}

void TLmxModuleForm::SetProjectTables(std::vector<nvx::dataset::TNvxDataSet*> Tables) {
  // Only the list is moved; the data sets are plain pointers and must outlive their use by the
  // editor.
  editor_->Tables = std::move(Tables);
}

void TLmxModuleForm::LoadModule() { editor_->LoadFromFile(fileName_); }

void TLmxModuleForm::ShowErrorPosition(int Line, int Column) { editor_->ShowErrorPosition(Line, Column); }

bool TLmxModuleForm::Compile() {
  // Starting at false means that a handler which does not set the answer counts as a failed
  // compile.
  bool success = false;
  if (OnCompile) OnCompile(*this, success);
  return success;
}

QStatusBar* TLmxModuleForm::GetStatusBar() { return &editor_->StatusBar(); }

QToolBar* TLmxModuleForm::GetToolBar() { return toolBar_; }

QMenuBar* TLmxModuleForm::GetMainMenu() { return body_->menuBar(); }

bool TLmxModuleForm::IsModified() { return editor_->IsModified(); }

bool TLmxModuleForm::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  // Compares addresses, so a second data set on the same table does not count as used here.
  return primaryTable_ != nullptr && &DataSet == primaryTable_.get();
}

void TLmxModuleForm::Save() { editor_->SaveToFile(fileName_); }

void TLmxModuleForm::SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) {
  TLmxStandardForm::SavePlacement(Configuration, OpenAtClose);
  // Set after the base call, so nothing the base class writes can replace it.
  Configuration.DesignFlag = 1;
}

void TLmxModuleForm::FormCloseQuery(bool& CanClose) {
  // CanClose keeps the value it came with, so an unchanged module closes without a question.
  if (!IsModified()) return;
  const QString question = AnsiToQString(ModuleName) + QStringLiteral(" wurde geändert\r\n") +
                           QStringLiteral("Möchten Sie das geänderte Modul speichern?");
  switch (DialogService::Message(this, TMessageKind::Confirmation, question, TMessageButtons::YesNoCancel)) {
  case platform::ui::IdYes:
    // The edits are saved here: the main window's compile handler does not save.
    try {
      // On success CanClose is not touched. A failed save shows its message and keeps the window
      // open, so the edits are not lost.
      Save();
    } catch (const std::exception& e) {
      DialogService::Message(this, TMessageKind::Error, QString::fromUtf8(e.what()));
      CanClose = false;
    }
    break;
  // Clearing the flag makes IsModified return false, so the dropped edits do not bring up the
  // question again.
  case platform::ui::IdNo: editor_->SetModified(false); break;
  // Cancel, and any answer other than Yes or No, keeps the window open with its edits.
  default: CanClose = false; break;
  }
}

} // namespace designers
