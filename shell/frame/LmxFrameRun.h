#pragma once
// Compiling and running from the frame: the application's modules and jobs
// compiled into the project's program (".prg") when a source is newer than
// it, jobs and reports run to the printer, a preview window or a file, a
// module's procedure chosen and run, and what the debugger shows.
//
// TLmxFrameRunner is a collaborator the frame owns; it reaches the frame only
// through ILmxFrameRunHost. Every message goes through DialogService.
//
// Failures: a compile or run-time error shows the Norscript error dialog in
// design mode and a plain message in user mode; other errors of jobs and
// reports are messages and hints. RunJob answers false after any error, the
// run-time error included, so a caller never takes a failed job for a done one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "runtime/host/NvxEasyModule.h"

class ILmxSourceEditor;
class QPrinter;
class QWidget;
class ThvRenderer;
class TLmxProject;
class TLmxProjectElement;
class TLmxProjectFamily;
class TLmxProjectForm;
class TLmxProjectJob;
class TLmxProjectModule;
class TLmxProjectReport;
class TLmxFrame;
class TLmxJobForm;
class TLmxStandardForm;
namespace nvx::dataset {
class TNvxTable;
}
namespace nvx::reporting {
class ThvReport;
}
namespace nvx::forms {
class TLmxDataWindow;
}

// Output destinations (the output-destination dialog's codes); 0 cancelled.
inline constexpr int32_t kLmxDestinationPrinter = 1;
inline constexpr int32_t kLmxDestinationPreview = 2;
inline constexpr int32_t kLmxDestinationFile = 3;
// OutputFormat: 1 DOS text, 3 HTML, any other value Windows text.
inline constexpr int32_t kLmxOutputDosText = 1;
inline constexpr int32_t kLmxOutputHtml = 3;

// Window kinds of the previews.
inline constexpr int32_t kLmxJobKind = 6;
inline constexpr int32_t kLmxReportKind = 7;

inline constexpr const char* kLmxMsgStopDebugging =
    "Die Anwendung wird gerade debuggt. Wollen Sie das Debuggen stoppen?";
inline constexpr const char* kLmxMsgNoDataWindow =
    "Für diese Aktion steht das benötigte Datenfenster nicht zur Verfügung";

// The compiled program of a project file: its folder and base name with ".prg".
std::string LmxProgramFileName(const std::string& ProjectFileName);

// The language class of a form whose module has its own program context.
std::string LmxFormClassName(const TLmxProjectFamily& Family, const TLmxProjectForm& Form);

// What the runner needs of the frame.
class ILmxFrameRunHost {
public:
  virtual ~ILmxFrameRunHost() = default;

  virtual QWidget* DialogParent() = 0;
  virtual TLmxProject* Project() = 0;
  virtual std::string ProjectFileName() = 0; // code page 1252
  // 0 design mode, 1 and 2 user modes.
  virtual uint8_t UserModeLevel() = 0;
  virtual TNvxEasyScripting& Scripting() = 0;
  // The families' tables, in the project's family order.
  virtual std::vector<nvx::dataset::TNvxTable*> Tables() = 0;
  virtual QPrinter& Printer() = 0;

  // The hints page ("Hinweise").
  virtual void AddHint(const QString& Text) = 0;
  virtual void ClearHints() = 0;
  virtual void ActivateHints() = 0;

  // Child windows.
  virtual TLmxStandardForm* FindElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) = 0;
  virtual void RegisterChildWindow(TLmxStandardForm& Window) = 0;
  virtual void ActivateWindow(TLmxStandardForm& Window) = 0;
  virtual TLmxStandardForm* OpenElement(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) = 0;

  // The open job and module editors; the one of a source file (null: none).
  virtual std::vector<ILmxSourceEditor*> SourceEditors() = 0;
  virtual ILmxSourceEditor* SourceEditorFor(const std::string& FileName) = 0;
  // The editor a paused program's line shows in: the module's or job's
  // window opened or brought forward (null: none). By default an open one.
  virtual ILmxSourceEditor* OpenSourceEditor(const std::string& FileName) { return SourceEditorFor(FileName); }

  // Runs a procedure of a module without a window (global host procedures).
  virtual void RunModuleProcedure(TNvxEasyModule& Module, const std::string& Procedure, bool Debug) = 0;
  // The debugger's actions, tool bar and menu follow the host's state.
  virtual void DebugStateChanged(TEasyDebugState State) = 0;
  // The page "Lokale Variablen": name and value per variable.
  virtual void ShowLocalVariables(const std::vector<std::pair<std::string, std::string>>& Variables) = 0;
  virtual void ActivateFrame() = 0;
  // An editor's options were confirmed: its font and tab width become the
  // settings' and every open editor takes them.
  virtual void EditorOptionsChanged(const ILmxSourceEditor& From) = 0;
};

// The frame's side of the runner, over the frame's public interface. What
// the frame does not hold itself comes from its owner: the scripting host,
// the printer, and running a procedure without a window (the global host
// procedures' RunModuleProcedure; without it nothing runs).
class TLmxFrameRunHost : public ILmxFrameRunHost {
public:
  TLmxFrameRunHost(TLmxFrame& Frame, TNvxEasyScripting& Scripting, QPrinter& Printer);
  ~TLmxFrameRunHost() override;
  TLmxFrameRunHost(const TLmxFrameRunHost&) = delete;
  TLmxFrameRunHost& operator=(const TLmxFrameRunHost&) = delete;

  std::function<void(TNvxEasyModule& Module, const std::string& Procedure, bool Debug)> OnRunModuleProcedure;

  QWidget* DialogParent() override;
  TLmxProject* Project() override;
  std::string ProjectFileName() override;
  uint8_t UserModeLevel() override;
  TNvxEasyScripting& Scripting() override { return scripting_; }
  std::vector<nvx::dataset::TNvxTable*> Tables() override;
  QPrinter& Printer() override { return printer_; }
  void AddHint(const QString& Text) override;
  void ClearHints() override;
  // Shows the page "Hinweise".
  void ActivateHints() override;
  TLmxStandardForm* FindElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) override;
  void RegisterChildWindow(TLmxStandardForm& Window) override;
  void ActivateWindow(TLmxStandardForm& Window) override;
  TLmxStandardForm* OpenElement(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) override;
  // The editors of the open job windows.
  std::vector<ILmxSourceEditor*> SourceEditors() override;
  ILmxSourceEditor* SourceEditorFor(const std::string& FileName) override;
  // An open job window first, else the frame's window of the module or job.
  ILmxSourceEditor* OpenSourceEditor(const std::string& FileName) override;
  void RunModuleProcedure(TNvxEasyModule& Module, const std::string& Procedure, bool Debug) override;
  // The page "Lokale Variablen" and the debugger's tool bar show while a
  // program runs or is paused.
  void DebugStateChanged(TEasyDebugState State) override;
  void ShowLocalVariables(const std::vector<std::pair<std::string, std::string>>& Variables) override;
  void ActivateFrame() override;
  void EditorOptionsChanged(const ILmxSourceEditor& From) override;

private:
  TLmxJobForm* OpenJobWindow(const std::string& FileName);

  TLmxFrame& frame_;
  TNvxEasyScripting& scripting_;
  QPrinter& printer_;
  std::unique_ptr<ILmxSourceEditor> moduleEditor_; // over the last module window shown
};

class TLmxFrameRunner {
public:
  explicit TLmxFrameRunner(ILmxFrameRunHost& Host);
  ~TLmxFrameRunner();
  TLmxFrameRunner(const TLmxFrameRunner&) = delete;
  TLmxFrameRunner& operator=(const TLmxFrameRunner&) = delete;

  // Where output to a file goes (the frame's; programs set them too).
  std::string OutputFileName; // code page 1252
  int32_t OutputFormat = 2;
  // Set by a program that prints a report: the report's cursor position is
  // handed to the module.
  bool ReportToPrint = false;

  std::string ProgramFileName();

  // ---- compiling
  // Builds the program when a source is newer than it (or the project file
  // is), or always when Forced. True when it is up to date or was built;
  // with a program running or paused it asks to stop it and builds nothing.
  bool CompileApplication(bool Forced);
  // The compiler of the job and module windows: a changed text is saved
  // first, then the application is built.
  bool CompileForEditor(TLmxStandardForm& Editor);
  // Sets the job window's compiler and runner: compiling builds the
  // application, running runs the window's job (ElementName) to the preview
  // or, for print, where the user chooses; debugging with the window's module.
  void ConnectJobWindow(TLmxJobForm& Window);

  // ---- jobs and reports
  // Destination 0 asks the user.
  void RunElement(const std::string& CompleteName, TNvxEasyModule* Caller, bool Debug, int32_t Destination);
  // Started from a data window (its print menu, a program of it; null: none):
  // the window's module, with the cursors of its tables handed over anew and
  // the window's table as its primary table, is the calling module, so the
  // job or report runs over the window's record, order and marks.
  void RunElementFor(const std::string& CompleteName, nvx::forms::TLmxDataWindow* Window, int32_t Destination);
  int32_t AskOutputDestination(const std::string& ElementName);
  void ShowJobPreview(TLmxProjectJob& Job, TNvxEasyModule* Caller, bool Debug);
  void PrintJob(TLmxProjectJob& Job, int32_t Destination, TNvxEasyModule* Caller);
  bool RunJob(TLmxProjectJob& Job, ThvRenderer* Renderer, bool Debug, TNvxEasyModule* Caller);
  void ShowReportPreview(TLmxProjectReport& Report, TNvxEasyModule* Caller, bool Debug);
  void PrintReport(TLmxProjectReport& Report, TNvxEasyModule* Caller, bool Debug, int32_t Destination);
  bool RunReport(nvx::reporting::ThvReport& Report, TNvxEasyModule* Caller, int32_t Destination);

  // ---- modules
  void ChooseAndRunProcedure(TLmxProjectModule& Module);
  // The used modules of a module (comma list of base names).
  void UseModuleUnits(const std::string& ElementName, TNvxEasyModule& Module, bool ForWindow);
  std::string ModuleUnits(const std::string& ElementName, const TNvxEasyModule& Module, bool ForWindow);

  // ---- debugger
  // "&Fortsetzen": a debugged program goes on.
  void DebugContinue();
  void DebugPause();
  // Stops the program.
  void DebugReset();
  // Step over or trace into a debugged program; without one the active
  // module or job editor (null: none) saves its text and, for a module
  // editor (its ModuleFile), a procedure is chosen and run.
  void DebugStep(bool TraceInto, TLmxStandardForm* ActiveEditor, const std::string& ModuleFile);
  // The module editor's run request: a debugged program goes on, else a
  // procedure of the module is chosen and run.
  void RunModuleFile(const std::string& ModuleFile);
  // The handler of the host's pause.
  void DebugPaused();
  void ShowRuntimeError(const EEasyRuntime& Error);
  bool ShowSourcePosition(const std::string& FileName, int32_t Line, int32_t Column);
  bool ShowExecutionLine(const std::string& FileName, int32_t Line);

private:
  TLmxProjectFamily* FamilyOf(const TLmxProjectElement& Element);
  nvx::dataset::TNvxTable* FamilyTable(const TLmxProjectFamily& Family);
  // A second table component on the family's table, opened.
  std::unique_ptr<nvx::dataset::TNvxTable> CloneFamilyTable(const TLmxProjectFamily& Family);
  // The families' tables for a report, whose data sets are named after the
  // tables' component names: an unnamed table takes its family's name.
  std::vector<nvx::dataset::TNvxTable*> ReportTables();
  void ShowCompileError(const EEasyCompiler& Error);
  void HintCompileError(const EEasyCompiler& Error);
  void ShowError(const QString& Text);
  void ShowInformation(const QString& Text);
  bool DesignMode();
  bool Debugging();

  ILmxFrameRunHost& host_;
};
