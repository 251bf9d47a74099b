#pragma once
// The job window ("Database Job"): the editor of a project's job, a child
// window of the frame with its source editor, its own program module for
// checking and running the job, a tool bar and the menus "&Bearbeiten",
// "&Suchen" and "Datenbank&job". Compiling and running belong to the frame,
// which sets OnCompile and OnRun (shell/frame/LmxFrameRun.h); the window
// only decides when to call them.
//
// Closing a changed job asks "Soll der geänderte Job gespeichert werden?":
// Yes saves the text first and then compiles, so a job that does not compile
// keeps its edits on disk and its window open; No drops the edits.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "platform/ui/ActionList.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/frame/LmxSourceEditorIntf.h"

class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class TLmxProject;
namespace nvx::dataset {
class TNvxDataSet;
class TNvxTable;
} // namespace nvx::dataset

// The source editor until the designers' editor takes its place: a plain
// text editor with a status line of caret position and modified state.
std::unique_ptr<ILmxSourceEditor> LmxCreatePlainSourceEditor();

// A job's file name: ".job" is appended unless the name ends with it in any case.
std::string LmxJobFileName(const std::string& Name);

class TLmxJobForm : public TLmxStandardForm {
  Q_OBJECT

public:
  // The frame's compiler: Success tells whether the job compiled.
  using TCompileEvent = std::function<void(TLmxJobForm& Window, bool& Success)>;
  // The frame's job runner: Module is the window's own module for debugging,
  // else null.
  using TRunEvent = std::function<void(TLmxJobForm& Window, TNvxEasyModule* Module, bool Debug, bool Preview)>;
  using TJobWindowEvent = std::function<void(TLmxJobForm& Window)>;

  // Editor: the source editor, the designers' or null for the plain one.
  explicit TLmxJobForm(QWidget* Owner = nullptr, std::unique_ptr<ILmxSourceEditor> Editor = nullptr);
  ~TLmxJobForm() override;

  TLmxProject* Project = nullptr;
  std::string JobName; // code page 1252
  std::string JobFontName = "Arial";
  int32_t JobFontSize = 10;
  TCompileEvent OnCompile;
  TRunEvent OnRun;
  TJobWindowEvent OnJobFontChanged;
  // "Im &Projekt suchen...": the frame's project search dialog.
  TJobWindowEvent OnFindInProject;
  // After the editor's options dialog was confirmed.
  TJobWindowEvent OnEditorOptionsChanged;

  ILmxSourceEditor& Editor() const noexcept { return *editor_; }
  TNvxEasyModule& Module() noexcept { return module_; }
  platform::ui::ActionList& Actions() noexcept { return actions_; }
  QMenu& JobMenu() const noexcept { return *jobMenu_; }
  bool Compiled() const noexcept { return compiled_; }
  const std::string& FileName() const noexcept { return fileName_; }

  // Stores the name with ".job" appended where it lacks it (LmxJobFileName).
  void SetFileName(const std::string& Name);
  // Reads FileName into the editor (platform::EInOutError when it cannot).
  void Load();
  // Asks the frame to compile: the success, which Compiled keeps.
  bool Compile();
  // "&Vorschau": a paused program continues; else compiles when needed and
  // runs the job into the preview.
  void Preview();
  // "&Drucken...": compiles when needed and runs the job, asking where to.
  void Print();
  // "&Schriftart": the print font from the font dialog.
  void ChooseJobFont();
  void SetScripting(TNvxEasyScripting* Host);
  // The module's primary table; the window owns it and frees the one before.
  void SetPrimaryTable(std::unique_ptr<nvx::dataset::TNvxTable> Table);
  // The project's tables for the expression builder (not owned).
  void SetTableList(std::vector<nvx::dataset::TNvxDataSet*> Tables) { tableList_ = std::move(Tables); }

  QStatusBar* GetStatusBar() override;
  QToolBar* GetToolBar() override;
  QMenuBar* GetMainMenu() override;
  bool IsModified() override;
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override;
  // Writes the editor's text to FileName.
  void Save() override;

protected:
  void FormCloseQuery(bool& CanClose) override;

private:
  void CreateActions();
  void CreateMenusAndToolBar();
  // Runs a command; an error is shown in a message box.
  void Command(const std::function<void()>& Body);
  // Compiles when the text changed or the job is not compiled yet: whether
  // the job is compiled now.
  bool CompileWhenNeeded();
  void InsertExpression();
  bool HostPaused() const;

  std::unique_ptr<ILmxSourceEditor> editor_;
  TNvxEasyModule module_;
  std::unique_ptr<nvx::dataset::TNvxTable> primaryTable_;
  std::vector<nvx::dataset::TNvxDataSet*> tableList_;
  platform::ui::ActionList actions_;
  QMainWindow* body_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QMenu* jobMenu_ = nullptr;
  std::string fileName_;
  bool compiled_ = false;
};
