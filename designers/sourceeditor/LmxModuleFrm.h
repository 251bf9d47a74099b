#pragma once
// The module editor: the document window in which one program module of the
// project ("*.mod") is edited. It hosts a source editor frame for the text
// and a program module (TNvxEasyModule) that stands for the module: its file
// name, its primary table, its table handles and its symbols. Compiling and
// running a procedure belong to the main window, which sets OnCompile and
// OnRunProcedure; the window only decides when to fire them.
//
// The main window opens a module in this order: create (LmxCreateModuleForm
// or the constructor), caption, Project, ModuleName, SetFileName,
// SetScripting, SetPrimaryTable (a new data set the window then owns),
// SetProjectTables, LoadModule, the editor's font and tab width,
// OnRunProcedure, OnCompile and the editor's OnOptionsChanged.
//
// Closing a changed module asks "Möchten Sie das geänderte Modul
// speichern?": Yes saves the text and then closes (compiling is the main
// window's business and is not needed to keep the edits); No drops the
// edits; Cancel keeps the window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "platform/ui/ActionList.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/base/LmxStdFrm.h"

class QMainWindow;
class QMenu;
class QMenuBar;
class QToolBar;
class TLmxProject;
namespace nvx::dataset {
class TNvxDataSet;
class TNvxTable;
} // namespace nvx::dataset

namespace designers {

// A module's file name: ".mod" is appended unless the lower-cased name
// contains ".mod" anywhere.
std::string LmxModuleFileName(const std::string& Name);

class TLmxModuleForm : public TLmxStandardForm {
  Q_OBJECT

public:
  using TCompileEvent = std::function<void(TLmxModuleForm& Sender, bool& Success)>;
  using TModuleEvent = std::function<void(TLmxModuleForm& Sender)>;

  explicit TLmxModuleForm(QWidget* Owner = nullptr);
  ~TLmxModuleForm() override;

  TLmxProject* Project = nullptr; // not owned
  std::string ModuleName;         // code page 1252, shown in the close question
  TCompileEvent OnCompile;
  TModuleEvent OnRunProcedure;
  // "Im &Projekt suchen...": the main window's project search, not waited for.
  TModuleEvent OnSearchInProject;

  const std::string& FileName() const noexcept { return fileName_; }
  TSourceEditorFrm& Editor() const noexcept { return *editor_; }
  TNvxEasyModule& Module() noexcept { return module_; }
  nvx::dataset::TNvxTable* PrimaryTable() const noexcept { return primaryTable_.get(); }
  platform::ui::ActionList& Actions() noexcept { return actions_; }
  QMainWindow& Body() const noexcept { return *body_; }

  void SetFileName(const std::string& Name);
  void SetScripting(TNvxEasyScripting* Scripting);
  // Frees the table before; opens DataSet.
  void SetPrimaryTable(std::unique_ptr<nvx::dataset::TNvxTable> DataSet);
  void SetProjectTables(std::vector<nvx::dataset::TNvxDataSet*> Tables);
  // The editor loads FileName (platform::EInOutError when it cannot).
  void LoadModule();
  void ShowErrorPosition(int Line, int Column);
  // Fires OnCompile: its answer, false without a handler.
  bool Compile();

  QStatusBar* GetStatusBar() override;
  QToolBar* GetToolBar() override;
  QMenuBar* GetMainMenu() override;
  bool IsModified() override;
  bool UsesDataSet(const platform::dataset::TDataSet& DataSet) override;
  void Save() override;
  void SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) override;

protected:
  void FormCloseQuery(bool& CanClose) override;

private:
  void CreateActions();
  void CreateMenusAndToolBar();
  // Runs a command; an error is shown in a message box.
  void Command(const std::function<void()>& Body);

  TNvxEasyModule module_;
  std::unique_ptr<nvx::dataset::TNvxTable> primaryTable_;
  QMainWindow* body_;
  TSourceEditorFrm* editor_;
  QToolBar* toolBar_ = nullptr;
  platform::ui::ActionList actions_;
  std::string fileName_;
};

// The main window's way to make a module editor (owner: the application's
// main window or none).
TLmxModuleForm* LmxCreateModuleForm(QWidget* Owner);

} // namespace designers
