/*
 * Builds the frame's commands and menus, keeps their state in step with the project, the active
 * window and the debugger, and carries out the file, test and help commands. CreateActions
 * registers each command under a name, and the menus, Update and outside callers find it again by
 * that name. Commands on project elements are forwarded to the project window's own actions, while
 * compiling and debugging go to the frame's runner. Opening or creating a project first asks for
 * the file and then closes the current project, so a cancelled dialog changes nothing. Update runs
 * before a main menu is shown, because states are computed from the frame and not tracked.
 */
#include "shell/frame/LmxFrameActions.h"

#include <filesystem>

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ProgramPath.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameGlobalHost.h"
#include "shell/frame/LmxFrameNewProject.h"
#include "shell/frame/LmxFrameProjectWindow.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxJobFrm.h"
#include "shell/project/LmxHistory.h"
#include "shell/project/LmxProject.h"
#include "shell/projectwnd/LmxProjectFrm.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

const QString kProjectFilter = QStringLiteral("Norvex Studio Projekt (*.nvx)");

// The about box: created for the call and gone after it.
class TLmxInfoDlg : public QDialog {
public:
  // The loop makes the labels in display order and stores them through member addresses. They
  // start without text except for the link, and ShowAbout fills in what it needs.
  explicit TLmxInfoDlg(QWidget* Parent) : QDialog(Parent) {
    auto* layout = new QVBoxLayout(this);
    for (auto [label, name] : {std::pair{&TitleLabel, "TitleLabel"}, std::pair{&EditionLabel, "EditionLabel"},
                               std::pair{&NoticeLabel, "NoticeLabel"}, std::pair{&DescriptionLabel, "DescriptionLabel"},
                               std::pair{&InfoLabel, "InfoLabel"}, std::pair{&LinkLabel, "LinkLabel"}}) {
      *label = new QLabel(this);
      (*label)->setObjectName(name);
      (*label)->setWordWrap(true);
      layout->addWidget(*label);
    }
    LinkLabel->setText(QStringLiteral("<a href=\"https://www.halvern.de\">www.halvern.de</a>"));
    LinkLabel->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
  }
  QLabel* TitleLabel = nullptr;
  QLabel* EditionLabel = nullptr;
  QLabel* NoticeLabel = nullptr;
  QLabel* DescriptionLabel = nullptr;
  QLabel* InfoLabel = nullptr;
  QLabel* LinkLabel = nullptr;
};

shell::projectwnd::TLmxProjectWindow* FrameProjectTree(TLmxFrame& Frame) {
  // The frame hands out its project window as an interface. Only a TLmxFrameProjectWindow holds
  // the tree window with the element actions; for another implementation the result is null and
  // callers must test it.
  auto* window = dynamic_cast<TLmxFrameProjectWindow*>(&Frame.ProjectWindow());
  return window != nullptr ? &window->Window() : nullptr;
}

} // namespace

QString LmxAboutTitle(const TLmxProject& Project) {
  // The version is one number with the minor part in the last two digits: 427 with revision 3
  // reads "4.27 Revision 3", and 405 reads "4.5" because the minor part is not padded.
  return AnsiToQString(Project.Name) +
         QStringLiteral(" %1.%2 Revision %3").arg(Project.Version / 100).arg(Project.Version % 100).arg(Project.Revision);
}

TLmxFrameActions::TLmxFrameActions(TLmxFrame& Frame) : QObject(&Frame), frame_(Frame) {
  // The order matters: the menus look the actions up by name, so these must exist first. The key
  // snapshot comes last, before Update or YieldKeysTo can change a shortcut, and is what
  // YieldKeysTo restores from.
  CreateActions();
  CreateMenus();
  for (const auto& [name, action] : actions_) ownKeys_[action] = action->shortcuts();
}

TLmxFrameActions::~TLmxFrameActions() = default;

QAction* TLmxFrameActions::Action(const std::string& Name) const {
  // An unknown name gives null. Update uses the result without a test, so a name used there must
  // be registered in CreateActions.
  const auto found = actions_.find(Name);
  return found != actions_.end() ? found->second : nullptr;
}

QAction* TLmxFrameActions::Add(const char* Name, const QString& Caption, const QString& Hint) {
  // The frame is the parent and deletes the action. Names have to be unique, since a second action
  // of the same name would replace the first in actions_.
  auto* action = new QAction(Caption, &frame_);
  action->setObjectName(Name);
  action->setStatusTip(Hint);
  // The shortcut works while the frame's window is active; the exit command widens this to the
  // whole application.
  action->setShortcutContext(Qt::WindowShortcut);
  actions_[Name] = action;
  return action;
}

void TLmxFrameActions::CreateActions() {
  TLmxFrame& f = frame_;
  const auto on = [this](QAction* Action, auto Body) { connect(Action, &QAction::triggered, this, Body); };
  // Makes a handler that triggers the given action of the project window. The window is looked up
  // at each click and not at creation, so the commands can be made before a project is open.
  // Without a project window nothing happens, and a disabled action ignores the trigger.
  const auto tree = [&f](QAction* shell::projectwnd::TLmxProjectWindow::*Member) {
    return [&f, Member] {
      if (auto* window = FrameProjectTree(f); window != nullptr && window->*Member != nullptr) (window->*Member)->trigger();
    };
  };
  using W = shell::projectwnd::TLmxProjectWindow;

  // Windows.
  on(Add("ActWindowTileVertical", "&Nebeneinander", "Fenster vertikal anordnen"), [&f] { f.MdiArea().TileVertical(); });
  on(Add("ActWindowTileHorizontal", QString::fromUtf8("&Übereinander"), "Fenster horizontal anordnen"),
     [&f] { f.MdiArea().TileHorizontal(); });
  on(Add("ActWindowCascade", QString::fromUtf8("&Überlappend"), "Fenster kaskadieren"), [&f] { f.MdiArea().cascadeSubWindows(); });
  on(Add("ActWindowMinimizeAll", "&Minimieren", "Fenster minimieren"), [&f] {
    for (QMdiSubWindow* window : f.MdiArea().subWindowList()) window->showMinimized();
  });
  on(Add("ActWindowArrange", "Symbole &anordnen", QString()), [&f] { f.MdiArea().ArrangeIcons(); });
  on(Add("ActWindowClose", QString::fromUtf8("&Schließen"), QString::fromUtf8("Fenster schließen")), [&f] {
    // The window is closed through the frame and not directly, so that the frame carries out its
    // own closing steps.
    if (TLmxStandardForm* child = f.ActiveChild()) f.CloseWindow(*child);
  });
  on(Add("ActWindowCloseAll", QString::fromUtf8("A&lle schließen"), QString()), [&f] { f.CloseAllWindows(); });
  on(Add("ActWindowProjectNavigatorAlign", "&Projektfenster links anordnen", "Projektnavigator im Fenster ausrichten"),
     [&f] { f.PlaceProjectPanel(!f.PanelRight()); });
  QAction* toggle = Add("ActWindowProjectNavigatorToggle", "P&rojektfenster ein- und ausblenden",
                        "Projektnavigator anzeigen/ausblenden");
  toggle->setCheckable(true);
  // Clicking has already flipped the check mark. Update sets it again from the panel's real
  // visibility; setChecked does not emit triggered, so this does not loop.
  on(toggle, [&f, this] {
    f.ProjectPanel().setVisible(!f.ProjectPanel().isVisible());
    Update();
  });

  // Help.
  QAction* contents = Add("ActHelpContents", "&Inhalt", "Inhaltsverzeichnis der Online Hilfe anzeigen");
  contents->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_F1)});
  on(contents, [this] { ShowHelp(); });
  on(Add("ActHelpInfo", QString::fromUtf8("&Über Norvex Studio..."), QString()), [this] { ShowAbout(false); });
  // OpenUrl is a replaceable hook that may be empty; the command then does nothing.
  on(Add("ActHelpHalvernHomepage", "Halvern &Hompage", QString()),
     [&f] { f.OpenUrl && f.OpenUrl(QUrl(QStringLiteral("https://www.halvern.de"))); });

  // Projects.
  on(Add("ActFileNewProject", "&Projekt ...", "Neues Projekt erstellen"), [this] { NewProject(); });
  QAction* open = Add("ActFileOpenProject", QString::fromUtf8("&Öffnen ..."), QString::fromUtf8("Projekt öffnen"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  on(open, [this] { OpenProjectFile(); });
  on(Add("ActFileOpenSampleProject", QString::fromUtf8("&Beispielprojekt öffnen ..."), QString::fromUtf8("Beispielprojekt öffnen")),
     [this] { OpenSampleProject(); });
  QAction* save = Add("ActFileSave", "&Speichern", QString::fromUtf8("Änderungen speichern"));
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  on(save, [this] { SaveCurrent(); });
  QAction* saveAll = Add("ActFileSaveAll", "&Alles Speichern", "Projekt speichern");
  saveAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  on(saveAll, [this] { SaveAll(); });
  on(Add("ActFileClose", QString::fromUtf8("S&chließen"), QString()), [&f] { f.CloseProject(); });
  on(Add("ActFileSettings", "Einstellungen...", QString()), [&f] { f.EditSettings(); });
  on(Add("ActFileSetupPrinter", "&Drucker einrichten...", QString()), [&f] {
    DialogService::PrinterSetup(&f, f.GlobalHost().Printer());
  });
  QAction* exit = Add("ActFileExit", "Be&enden", "Beenden");
  exit->setShortcut(QKeySequence::Quit);
  // Overrides the window context given by Add, so the quit key also works from the application's
  // other windows.
  exit->setShortcutContext(Qt::ApplicationShortcut);
  on(exit, [&f] { f.close(); });

  // Project elements (the project window's commands).
  on(Add("ActFileNewTable", "&Tabelle...", "Neue Datenbank-Tabelle anlegen"), tree(&W::ActNewTable));
  on(Add("ActFileNewFormEmpty", "&Leeres Formular", QString()), tree(&W::ActNewEmptyForm));
  on(Add("ActFileNewForm", "&Formular mit Feldern", "Neues Formular erstellen"), tree(&W::ActNewForm));
  on(Add("ActFileNewReport", "&Bericht ...", "Neuen Bericht erzeugen"), tree(&W::ActNewReport));
  on(Add("ActFileNewModule", "&Modul...", "Neues Modul anlegen"), tree(&W::ActNewModule));
  on(Add("ActFileNewJob", "&Datenbankjob...", "Neuen Datenbankjob erzeugen"), tree(&W::ActNewJob));
  on(Add("ActFileAddToProject", QString::fromUtf8("Projektelement hinzufügen ..."),
         QString::fromUtf8("Projektelement zum Projekt hinzufügen")),
     tree(&W::ActAddForm));
  on(Add("ActFileRemoveFromProject", "Projektelement &entfernen", "Projektelement aus dem Projekt entfernen"),
     tree(&W::ActRemove));
  Add("ActFileRenameElement", "Projektelement umbenennen ...", "Projektelement umbenennen");
  on(Add("ActEditEdit", "&Entwerfen", QString()), tree(&W::ActDesign));

  // The application.
  QAction* compile = Add("ActFileApplicationCompile", QString::fromUtf8("Anwendung übersetzen"),
                         QString::fromUtf8("Alle Module der Anwendung übersetzten"));
  compile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F9));
  // The same call serves the command that creates the application, but that one saves first.
  on(compile, [&f] { f.Runner().CompileApplication(true); });
  on(Add("ActFileApplicationTest", "Anwendung testen", "Anwendung im Usermodus ausführen"), [this] { TestApplication(); });
  on(Add("ActFileApplicationCreateExecutable", "Anwendung erzeugen", QString()), [this, &f] {
    // SaveAll is false without an open project or when the project could not be written, and
    // nothing is compiled then.
    if (SaveAll()) f.Runner().CompileApplication(true);
  });

  // The debugger.
  QAction* stepOver = Add("ActDebugStepOver", QString::fromUtf8("&Überspringen"), "Programmzeile überspringen");
  stepOver->setShortcut(QKeySequence(Qt::Key_F8));
  // The first argument chooses between stepping over a call (false) and stepping into it (true).
  // The active window goes along, and the name stays empty.
  on(stepOver, [&f] { f.Runner().DebugStep(false, f.ActiveChild(), std::string()); });
  QAction* traceInto = Add("ActDebugTraceInto", "&Betreten", "Prozedur betreten");
  traceInto->setShortcut(QKeySequence(Qt::Key_F7));
  on(traceInto, [&f] { f.Runner().DebugStep(true, f.ActiveChild(), std::string()); });
  on(Add("ActDebugPause", "Pa&use", "Ausführung unterbrechen"), [&f] { f.Runner().DebugPause(); });
  QAction* reset = Add("ActDebugReset", "&Zurücksetzen", "Ausführung abbrechen");
  reset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F2));
  on(reset, [&f] { f.Runner().DebugReset(); });
  QAction* evaluate = Add("ActDebugEvaluate", "&Auswerten...", QString::fromUtf8("Auswerte-Fenster öffnen"));
  evaluate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F7));
  on(Add("ActDebugContinue", "&Fortsetzen", "Ausführung fortsetzen"), [&f] { f.Runner().DebugContinue(); });
}

void TLmxFrameActions::CreateMenus() {
  // The menus only refer to the actions made before, so one action can stand in several menus and
  // share its state.
  const auto act = [this](const char* Name) { return Action(Name); };
  fileMenu_ = new QMenu("&Datei", &frame_);
  fileMenu_->setObjectName("MenuItemFile");
  QMenu* newMenu = fileMenu_->addMenu("&Neu ...");
  newMenu->addAction(act("ActFileNewProject"));
  newMenu->addSeparator();
  newMenu->addAction(act("ActFileNewTable"));
  QMenu* formMenu = newMenu->addMenu("Formular");
  formMenu->setStatusTip("Neues Formular anlegen");
  formMenu->addActions({act("ActFileNewForm"), act("ActFileNewFormEmpty")});
  newMenu->addActions({act("ActFileNewModule"), act("ActFileNewReport"), act("ActFileNewJob")});
  fileMenu_->addActions({act("ActFileOpenProject"), act("ActFileOpenSampleProject")});
  recentMenu_ = fileMenu_->addMenu(QString::fromUtf8("Zuletzt geöffnete Projekte"));
  recentMenu_->setObjectName("MenuItemRecent");
  fileMenu_->addActions({act("ActFileSaveAll"), act("ActFileClose")});
  fileMenu_->addSeparator();
  fileMenu_->addActions({act("ActFileSettings"), act("ActFileSetupPrinter")});
  fileMenu_->addSeparator();
  fileMenu_->addActions({act("ActFileAddToProject"), act("ActFileRenameElement"), act("ActFileRemoveFromProject")});
  fileMenu_->addSeparator();
  fileMenu_->addActions({act("ActFileApplicationCompile"), act("ActFileApplicationTest"),
                         act("ActFileApplicationCreateExecutable")});
  fileMenu_->addSeparator();
  fileMenu_->addAction(act("ActFileExit"));
  // The shortcut of "Speichern" works without a menu item of its own.
  frame_.addAction(act("ActFileSave"));

  debugMenu_ = new QMenu("&Debug", &frame_);
  debugMenu_->setObjectName("MenuItemDebug");
  debugMenu_->addActions({act("ActDebugStepOver"), act("ActDebugTraceInto"), act("ActDebugPause"), act("ActDebugReset")});
  debugMenu_->addSeparator();
  debugMenu_->addAction(act("ActDebugEvaluate"));

  windowMenu_ = new QMenu("&Fenster", &frame_);
  windowMenu_->setObjectName("MenuItemWindowPopup");
  windowMenu_->addActions({act("ActWindowTileVertical"), act("ActWindowTileHorizontal"), act("ActWindowCascade"),
                           act("ActWindowMinimizeAll"), act("ActWindowArrange")});
  windowMenu_->addSeparator();
  windowMenu_->addActions({act("ActWindowClose"), act("ActWindowCloseAll")});
  windowMenu_->addSeparator();
  windowMenu_->addActions({act("ActWindowProjectNavigatorAlign"), act("ActWindowProjectNavigatorToggle")});

  // The design and the user mode each have a help menu of their own, filled with the same actions
  // so that they cannot drift apart.
  const auto fillHelp = [&](QMenu& Menu) {
    Menu.addActions({act("ActHelpContents"), act("ActHelpHalvernHomepage")});
    Menu.addSeparator();
    Menu.addAction(act("ActHelpInfo"));
  };
  helpMenu_ = new QMenu("&Hilfe", &frame_);
  helpMenu_->setObjectName("MenuItemHelp");
  fillHelp(*helpMenu_);
  userHelpMenu_ = new QMenu("&Hilfe", &frame_);
  userHelpMenu_->setObjectName("UserModeHelpMenu");
  fillHelp(*userHelpMenu_);
  for (QMenu* menu : {fileMenu_, debugMenu_, windowMenu_, helpMenu_, userHelpMenu_})
    connect(menu, &QMenu::aboutToShow, this, [this] { Update(); });
  FillRecentMenu();
}

void TLmxFrameActions::FillRecentMenu() {
  recentMenu_->clear();
  // The history is read anew at each fill, so the menu shows what is stored at that moment. Update
  // does not refill it; after a change of the history this method has to run again.
  const TLmxHistory history(TLmxHistory::kDefaultBaseKey);
  for (const std::string& caption : history.MenuCaptions()) {
    QAction* item = recentMenu_->addAction(AnsiToQString(caption));
    // The text is captured by value because clear deletes the items. OpenRecent turns it back into
    // a path, so the caption must stay exactly as the history made it.
    const QString text = item->text();
    connect(item, &QAction::triggered, this, [this, text] { OpenRecent(text); });
  }
  // An empty history leaves the submenu visible but disabled.
  recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

bool TLmxFrameActions::ProjectWindowCanCreate(int32_t Kind) const {
  // Kind is the element kind, 3 to 7 here; another number finds no action and gives false. The
  // answer is the enabled state of the project window's own action, so the menu follows the rules
  // of that window. Kind 4, for example, reports ActNewForm, and Update uses it for both form
  // commands.
  if (!frame_.ProjectReady()) return false;
  auto* window = FrameProjectTree(frame_);
  if (window == nullptr) return false;
  QAction* create = nullptr;
  switch (Kind) {
  case 3: create = window->ActNewTable; break;
  case 4: create = window->ActNewForm; break;
  case 5: create = window->ActNewModule; break;
  case 6: create = window->ActNewJob; break;
  case 7: create = window->ActNewReport; break;
  default: break;
  }
  return create != nullptr && create->isEnabled();
}

void TLmxFrameActions::Update() {
  // Level 0 is designing. TestApplication sets level 1 for a single-window application and 2 for
  // one with several windows, so only level 1 hides the commands that arrange windows.
  const bool design = frame_.UserModeLevel() == 0;
  const bool ready = frame_.ProjectReady();
  const bool panel = frame_.ProjectPanel().isVisible();
  const bool several = frame_.UserModeLevel() != 1;
  // The window the frame made active last (the area's own may lag behind).
  TLmxStandardForm* active = frame_.CurrentChild() != nullptr ? frame_.CurrentChild() : frame_.ActiveChild();
  // Read once, so that the commands below are judged by the same debugger state.
  const TEasyDebugState state = frame_.DebugState();
  const bool paused = state == TEasyDebugState::edsPaused;
  const auto set = [this](const char* Name, bool Enabled) { Action(Name)->setEnabled(Enabled); };

  // These are hidden rather than disabled, since arranging has no meaning with a single window.
  for (const char* name : {"ActWindowTileVertical", "ActWindowTileHorizontal", "ActWindowCascade",
                           "ActWindowMinimizeAll", "ActWindowArrange", "ActWindowClose"})
    Action(name)->setVisible(several);
  set("ActWindowArrange", false);
  set("ActWindowClose", active != nullptr);
  set("ActWindowCloseAll", active != nullptr);
  set("ActFileOpenProject", design && state == TEasyDebugState::edsNone);
  set("ActFileNewFormEmpty", ProjectWindowCanCreate(4));
  set("ActFileNewForm", ProjectWindowCanCreate(4));
  set("ActFileNewTable", ProjectWindowCanCreate(3));
  set("ActFileNewReport", ProjectWindowCanCreate(7));
  set("ActFileNewModule", ProjectWindowCanCreate(5));
  set("ActFileNewJob", ProjectWindowCanCreate(6));
  set("ActFileAddToProject", ready && panel);
  set("ActWindowProjectNavigatorAlign", panel);
  // The caption names the side the panel would move to, so it is the opposite of where the panel
  // is now.
  Action("ActWindowProjectNavigatorAlign")
      ->setText(frame_.PanelRight() ? "&Projektfenster links anordnen" : "&Projektfenster rechts anordnen");
  set("ActWindowProjectNavigatorToggle", ready);
  Action("ActWindowProjectNavigatorToggle")->setChecked(panel);
  set("ActFileRemoveFromProject", ready && panel);
  set("ActFileRenameElement", false);
  set("ActFileSaveAll", design);
  // Stepping, resetting and continuing need a halted program, and pausing needs a running one, so
  // the two groups are never enabled together.
  for (const char* name : {"ActDebugStepOver", "ActDebugTraceInto", "ActDebugReset", "ActDebugEvaluate", "ActDebugContinue"})
    set(name, paused);
  set("ActDebugPause", state == TEasyDebugState::edsRunning);
  set("ActFileApplicationCompile", ready && design);
  set("ActFileApplicationTest", ready);
  set("ActFileApplicationCreateExecutable", ready);
  // An open window counts as changed only if it is being designed: a data window with edited
  // records has DesignFlag 0 and does not enable saving.
  const bool activeChanged = active != nullptr && active->DesignFlag != 0 && active->IsModified();
  // ready is tested first, so the project window is asked only when a project is open.
  const bool projectChanged = ready && frame_.ProjectWindow().Modified();
  set("ActFileSave", design && (activeChanged || projectChanged));
  // A job window's compile item takes Ctrl+F9 while it is active.
  if (dynamic_cast<TLmxJobForm*>(active) != nullptr) Action("ActFileApplicationCompile")->setShortcut(QKeySequence());
}

void TLmxFrameActions::YieldKeysTo(const QWidget* Docked) {
  // Gives up shortcuts that the docked widget's own actions use, so that a key does not have two
  // owners. If it has an action on F8, the step command loses F8 until a later call with a widget
  // that leaves F8 free. Null gives all keys back. Only actions attached to the widget itself
  // count, not those of its children.
  QList<QKeySequence> taken;
  if (Docked != nullptr)
    for (const QAction* action : Docked->actions()) taken += action->shortcuts();
  // Starts from the snapshot and not from the present keys, otherwise a key once yielded would be
  // lost. This also gives back the Ctrl+F9 that Update takes from the compile command, unless the
  // docked widget uses it.
  for (const auto& [action, keys] : ownKeys_) {
    QList<QKeySequence> kept;
    for (const QKeySequence& key : keys)
      if (!taken.contains(key)) kept.append(key);
    // Setting shortcuts signals a change of the action, so it is left alone when the keys are the
    // same.
    if (kept != action->shortcuts()) action->setShortcuts(kept);
  }
}

// ---- save

bool TLmxFrameActions::SaveCurrent() {
  // No project means nothing to save, which counts as success here; SaveAll answers false in the
  // same case.
  if (!frame_.ProjectReady()) return true;
  TLmxStandardForm* active = frame_.ActiveChild();
  if (active != nullptr && active->DesignFlag != 0 && active->IsModified()) active->Save();
  // Tested after the editor's save, so that a change this makes to the project is still written.
  // The result speaks for the project file only.
  if (!frame_.ProjectWindow().Modified()) return true;
  const bool saved = frame_.SaveProject();
  frame_.WriteProjectConfiguration();
  return saved;
}

bool TLmxFrameActions::SaveAll() {
  if (!frame_.ProjectReady()) return false;
  // In user mode the project is not written and counts as saved. The configuration and the changed
  // windows are saved in either mode.
  const bool saved = frame_.UserModeLevel() != 0 || frame_.SaveProject();
  frame_.WriteProjectConfiguration();
  // Unlike SaveCurrent this does not look at DesignFlag, so changed data windows are saved as
  // well.
  for (int i = 0; i < frame_.ChildCount(); ++i)
    if (TLmxStandardForm* child = frame_.Child(i); child != nullptr && child->IsModified()) child->Save();
  return saved;
}

// ---- open

void TLmxFrameActions::OpenChosenProject(const QString& Title, const QString& Folder) {
  const auto file = DialogService::OpenFileName(&frame_, Title, kProjectFilter, 1, Folder);
  // The file is chosen before the project is closed: a cancelled dialog or a refused close keeps
  // the current project open.
  if (!file || !frame_.CloseProject()) return;
  // The dialog gives Unicode, while the frame takes file names in the ANSI code page.
  frame_.OpenProject(NvxUtf8ToAnsi(file->toStdString()), std::string(), 0);
}

void TLmxFrameActions::OpenProjectFile() { OpenChosenProject(QString::fromUtf8("Projekt öffnen"), QString()); }

void TLmxFrameActions::OpenSampleProject() {
  OpenChosenProject(QString::fromUtf8("Norvex Studio Beispiel Projekt öffnen"),
                    QString::fromStdString(platform::ProgramFolder() + "/examples"));
}

void TLmxFrameActions::OpenRecent(const QString& Caption) {
  // The caption belongs to the menu item's handler, so the path is taken from it before closing
  // the project can have any effect on the menu.
  const std::string file = TLmxHistory::PathOfCaption(platform::ui::QStringToAnsi(Caption));
  if (!frame_.CloseProject()) return;
  frame_.OpenProject(file, std::string(), 0);
}

void TLmxFrameActions::NewProject() {
  TLmxDataBaseTypeDialog dialog(&frame_);
  dialog.setWindowTitle("Neues Projekt anlegen");
  // Database type and file name are both asked for before anything is closed or written, so either
  // dialog can be cancelled without effect.
  if (DialogService::Exec(dialog) != QDialog::Accepted) return;
  const auto file = DialogService::SaveFileName(&frame_, "Neues Projekt anlegen",
                                                QStringLiteral("Norvex Studio Project (*.nvx)"), 1, QString());
  if (!file) return;
  std::string name = NvxUtf8ToAnsi(file->toStdString());
  // The comparison ignores case: "Kunden.NVX" stays, "Kunden" becomes "Kunden.nvx", and
  // "Kunden.v2" becomes "Kunden.v2.nvx".
  if (!NvxSameText(std::filesystem::path(name).extension().string(), ".nvx")) name += ".nvx";
  if (!frame_.CloseProject()) {
    DialogService::Message(&frame_, TMessageKind::Information,
                           QStringLiteral("Projekt  '%1' kann nicht geschlossen werden.")
                               .arg(AnsiToQString(frame_.ProjectFileName())));
    return;
  }
  // Uses the completed name, so the extension has to be added before this call.
  const std::string location = dialog.DatabaseLocation(name);
  // The last argument tells whether an existing database is used. The project is opened only once
  // its file has been made; on failure the old project is already closed and none is open.
  if (LmxCreateProjectFile(&frame_, name, location, dialog.Choice() == TLmxDatabaseChoice::Existing))
    frame_.OpenProject(name, std::string(), 0);
  else
    DialogService::Message(&frame_, TMessageKind::Information,
                           QStringLiteral("Projekt '%1' kann nicht erzeugt werden.").arg(AnsiToQString(name)));
}

// ---- the application

void TLmxFrameActions::TestApplication() {
  if (!frame_.ProjectReady()) return;
  if (frame_.ProjectWindow().Modified()) {
    if (DialogService::Message(&frame_, TMessageKind::Information,
                               "Um die Anwendung zu testen, muss das Projekt gespeichert werden. Jetzt speichern?",
                               TMessageButtons::OkCancel) == platform::ui::IdOk)
      SaveAll();
    // One test covers both a declined question and a save that did not succeed: while the project
    // is still changed, there is no test run.
    if (frame_.ProjectWindow().Modified()) return;
  }
  // User mode starts only after all modules compiled, so the message leaves the frame in the
  // design mode.
  if (!frame_.Runner().CompileApplication(false)) {
    DialogService::Message(&frame_, TMessageKind::Error,
                           QString::fromUtf8("Die Anwendung kann nicht getestet werden!\r\nDie Module der Anwendung "
                                             "sind nicht vollständig übersetztbar."));
    return;
  }
  const int16_t type = frame_.Project()->ApplicationType;
  // A multi-window application runs at level 2, a single-window one at level 1; any other type
  // gives level 0, the design level.
  frame_.SetUserMode(type == atMDI ? 2 : (type == atSDI ? 1 : 0));
}

void TLmxFrameActions::ShowHelp() {
  TLmxStandardForm* active = frame_.CurrentChild() != nullptr ? frame_.CurrentChild() : frame_.ActiveChild();
  // An empty topic means the contents page. In user mode the project's help level decides, while
  // in design mode the word at the caret of an active job window is looked up.
  QString topic;
  if (frame_.UserModeLevel() != 0) {
    const int16_t level = frame_.Project() != nullptr ? frame_.Project()->HelpLevel : int16_t{hlStandard};
    // The application has no help at all, so not even the contents page appears.
    if (level == hlNone) return;
    // A data window named Kunden asks for the topic "ctxFrmKunden". At another level, or for
    // another kind of window, the topic stays empty.
    if (level == hlContext && dynamic_cast<nvx::forms::TLmxDataWindow*>(active) != nullptr)
      topic = "ctxFrm" + AnsiToQString(active->ElementName);
  } else if (auto* job = dynamic_cast<TLmxJobForm*>(active)) {
    topic = job->Editor().WordAtCaret();
  }
  // An empty topic skips the lookup, and a topic the help does not know falls back to the
  // contents.
  if (topic.isEmpty() || !frame_.Help().ShowTopic(topic)) frame_.ShowHelpContents();
}

void TLmxFrameActions::ShowAbout(bool Product) {
  TLmxInfoDlg dialog(&frame_);
  const TLmxProject* project = frame_.Project();
  // The running application shows its own details only in user mode with a project loaded. Product
  // set to true asks for the box of the development environment regardless of the mode.
  if (!Product && frame_.UserModeLevel() != 0 && project != nullptr) {
    dialog.setWindowTitle(QString::fromUtf8("Über ") + AnsiToQString(project->Name));
    dialog.TitleLabel->setText(LmxAboutTitle(*project));
    dialog.EditionLabel->setText(AnsiToQString(project->Edition));
    dialog.NoticeLabel->setText(AnsiToQString(project->Copyright));
    dialog.DescriptionLabel->setText(AnsiToQString(project->Description));
    dialog.InfoLabel->setText("Autor(en): " + AnsiToQString(project->Authors));
    // The link in the box leads to the maker of the development environment, not to that of the
    // application, so it is hidden here.
    dialog.LinkLabel->hide();
  } else {
    dialog.setWindowTitle(QString::fromUtf8("Über Norvex Studio"));
    dialog.TitleLabel->setText(QStringLiteral("Norvex Studio %1.%2").arg(4).arg(27));
  }
  DialogService::Exec(dialog);
}
