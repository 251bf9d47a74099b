#pragma once
// The frame's commands: one action per command (named as the frame's action
// list names them, e.g. "ActFileSave"), the design menus (file, debug, window,
// help) and the user-mode help menu, and the commands that stand by
// themselves: new project, open, open the example, recently used, save, save
// all, compile, test, the debugger's steps and the about box.
//
// Enable rules are applied by Update, which the frame calls after every change
// of project, mode, active window or debugger state (and before a menu shows).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class TLmxFrame;
class TLmxProject;

// The user-mode about box's title: the project's name with
// " <Version / 100>.<Version mod 100> Revision <Revision>".
QString LmxAboutTitle(const TLmxProject& Project);

class TLmxFrameActions : public QObject {
public:
  explicit TLmxFrameActions(TLmxFrame& Frame);
  ~TLmxFrameActions() override;
  TLmxFrameActions(const TLmxFrameActions&) = delete;
  TLmxFrameActions& operator=(const TLmxFrameActions&) = delete;

  // The action of that name; null for an unknown name.
  QAction* Action(const std::string& Name) const;
  void Update();
  // The frame's actions give up the keys that the docked window's own
  // actions answer (a data window's Ctrl+O runs a macro) and take them back
  // when it leaves (null): the same key on both would answer on neither.
  void YieldKeysTo(const QWidget* Docked);

  QMenu& FileMenu() const noexcept { return *fileMenu_; }
  QMenu& DebugMenu() const noexcept { return *debugMenu_; }
  QMenu& WindowMenu() const noexcept { return *windowMenu_; }
  QMenu& HelpMenu() const noexcept { return *helpMenu_; }
  QMenu& UserHelpMenu() const noexcept { return *userHelpMenu_; }
  QMenu& RecentMenu() const noexcept { return *recentMenu_; }
  // Rebuilds the recently-used menu from the history.
  void FillRecentMenu();

  // ---- the commands
  // The active design window's and the project's changes; true when saved
  // or nothing needed saving.
  bool SaveCurrent();
  // The project (not in user mode), its configuration and every window.
  bool SaveAll();
  void OpenProjectFile();
  void OpenSampleProject();
  // A recently-used item's caption: the path after the first ": ".
  void OpenRecent(const QString& Caption);
  void NewProject();
  // Enters user mode for testing, saving and compiling first.
  void TestApplication();
  // The application's about box: in user mode the project's, else (and
  // always with Product) the product's.
  void ShowAbout(bool Product = false);
  // User mode by the project's help level (context: the active data
  // window's topic "ctxFrm<name>"); design mode: the word at the active job
  // editor's cursor, else the contents.
  void ShowHelp();

private:
  QAction* Add(const char* Name, const QString& Caption, const QString& Hint);
  void CreateActions();
  void CreateMenus();
  void OpenChosenProject(const QString& Title, const QString& Folder);
  bool ProjectWindowCanCreate(int32_t Kind) const;

  TLmxFrame& frame_;
  std::map<std::string, QAction*> actions_;
  std::map<QAction*, QList<QKeySequence>> ownKeys_; // every action's keys as made
  QMenu* fileMenu_ = nullptr;
  QMenu* debugMenu_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* userHelpMenu_ = nullptr;
  QMenu* recentMenu_ = nullptr;
};
