/*
 * Compiles the project's sources into one program file and runs its jobs, reports and module
 * procedures, with output to a preview, the printer or a file. The runner holds the logic and
 * reaches the application through a host interface, which the first class here implements over the
 * frame window. A run of a job or report goes through RunElement, which settles the destination;
 * RunJob or RunReport then sets up a script module with tables, order and marks taken from the
 * caller. The output dialog leaves file name and format in the runner, where the later output
 * steps read them. Failures become messages, hints and marked source positions.
 */
#include "shell/frame/LmxFrameRun.h"

#include "shell/frame/LmxFrameActions.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QCursor>
#include <QPrinter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxTable.h"
#include "designers/sourceeditor/LmxModuleFrm.h"
#include "forms/report/LmxReportExport.h"
#include "forms/reporting/LmxReport.h"
#include "forms/reporting/LmxReportPreviewFrm.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/AsciiCase.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/renderer/hvFileRenderer.h"
#include "shell/base/LmxStdFrm.h"
#include "shell/dialogs/LmxErrorDlgs.h"
#include "shell/frame/LmxDesignerSourceEditor.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxJobFrm.h"
#include "shell/frame/LmxSourceEditorIntf.h"
#include "shell/print/LmxJobPreviewFrm.h"
#include "shell/print/LmxPdfOutput.h"
#include "shell/print/LmxPrintPreviewDlg.h"
#include "shell/print/hvPrinterRenderer.h"
#include "shell/project/LmxProject.h"

using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::QStringToAnsi;
using platform::ui::TMessageButtons;
using platform::ui::TMessageKind;

namespace {

constexpr const char* kRunMarksOrder = "Markierung";
constexpr const char* kRunNumberOrder = "Nummer";

// The hourglass while it lives.
class TRunWaitCursor {
public:
  TRunWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TRunWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, so a copy would restore twice and take away an entry
  // that belongs to someone else.
  TRunWaitCursor(const TRunWaitCursor&) = delete;
  TRunWaitCursor& operator=(const TRunWaitCursor&) = delete;
};

std::filesystem::path RunFilePath(const std::string& AnsiName) { return std::filesystem::path(NvxAnsiToUtf8(AnsiName)); }

// The modification time of a file; nothing when it does not exist.
std::optional<std::filesystem::file_time_type> RunFileTime(const std::string& AnsiName) {
  // The error_code overload does not throw. Any failure counts as "no time", not just a missing
  // file.
  std::error_code error;
  const auto time = std::filesystem::last_write_time(RunFilePath(AnsiName), error);
  if (error) return std::nullopt;
  return time;
}

bool RunFileExists(const std::string& AnsiName) {
  std::error_code error;
  // A folder of that name gives false, and so does a path that cannot be queried.
  return std::filesystem::is_regular_file(RunFilePath(AnsiName), error);
}

std::string RunNameWithoutFolder(const std::string& Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

std::string RunBaseName(const std::string& Path) {
  // The folder goes first, so a dot in a folder name is not taken for the extension:
  // "C:\v1.2\main" gives "main", and "C:\p\a.b.job" gives "a.b".
  std::string name = RunNameWithoutFolder(Path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

QString RunErrorText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

// The access path of a cursor ("Nummer", "Markierung" or an index).
std::string RunAccessPathName(int16_t Cursor) {
  // The buffer starts as zeros and the call is told one byte less than its size, so the last byte
  // stays zero and the text ends in any case.
  char name[256] = {};
  if (NvxCursorGetAccessPathName(Cursor, name, sizeof(name) - 1) != 0) return {};
  return name;
}

// The marks a cursor shows, in list order.
std::vector<int32_t> RunShownMarks(int16_t Cursor) {
  const int32_t count = NvxCursorGetMarkCount(Cursor);
  std::vector<int32_t> marks(static_cast<size_t>(std::max(count, 0)));
  // The result of the call becomes the list length, held between 0 and count. With count 5, a
  // result of 3 keeps three marks and a negative one gives an empty list, never entries that were
  // not filled.
  if (count > 0) marks.resize(static_cast<size_t>(std::clamp(NvxCursorGetMarks(Cursor, marks.data(), count), 0, count)));
  return marks;
}

// The caller's marks onto Target's cursor, in the caller's list order. A
// caller in marked order that shows none holds them in its path: it goes to
// record number order for the copy, which gives them back, and returns to
// marked order. True when there were marks.
bool RunCopyMarks(int16_t Caller, int16_t Target) {
  std::vector<int32_t> marks = RunShownMarks(Caller);
  if (marks.empty() && platform::SameTextIgnoringAsciiCase(RunAccessPathName(Caller), kRunMarksOrder)) {
    (void)NvxCursorSetIndex(Caller, kRunNumberOrder, 1);
    marks = RunShownMarks(Caller);
    (void)NvxCursorSetIndex(Caller, kRunMarksOrder, 1);
  }
  // Target's own marks are cleared only when there are others to put in their place; a caller
  // without marks leaves them as they are.
  if (!marks.empty()) {
    (void)NvxCursorClearMarks(Target);
    (void)NvxCursorAddMarks(Target, marks.data(), static_cast<int32_t>(marks.size()));
  }
  return !marks.empty();
}

} // namespace

// A dot counts as the start of an extension only after the last slash: "C:\p\app.prj" gives
// "C:\p\app.prg", while "C:\v1.2\app" gives "C:\v1.2\app.prg". An empty name stays empty, which
// CompileApplication takes as "nothing to compile".
std::string LmxProgramFileName(const std::string& ProjectFileName) {
  if (ProjectFileName.empty()) return {};
  const size_t slash = ProjectFileName.find_last_of("/\\");
  const size_t dot = ProjectFileName.rfind('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? ProjectFileName.substr(0, dot) : ProjectFileName) + ".prg";
}

// CompileApplication registers a form's module under this name when the form has the fuFormContext
// flag. Family "Kunden" with form "Eingabe" gives "FormClass_Kunden_Eingabe".
std::string LmxFormClassName(const TLmxProjectFamily& Family, const TLmxProjectForm& Form) {
  return "FormClass_" + Family.Name + "_" + Form.Name;
}

// ---------------------------------------------------------------------------
// the frame's side

TLmxFrameRunHost::TLmxFrameRunHost(TLmxFrame& Frame, TNvxEasyScripting& Scripting, QPrinter& Printer)
    : frame_(Frame), scripting_(Scripting), printer_(Printer) {}

TLmxFrameRunHost::~TLmxFrameRunHost() = default;

QWidget* TLmxFrameRunHost::DialogParent() { return &frame_; }
TLmxProject* TLmxFrameRunHost::Project() { return frame_.Project(); }
std::string TLmxFrameRunHost::ProjectFileName() { return frame_.ProjectFileName(); }
uint8_t TLmxFrameRunHost::UserModeLevel() { return frame_.UserModeLevel(); }

// The pointers stay owned by the frame and keep its order. FamilyTable and ReportTables depend on
// that order, as they match a table to a family by index.
std::vector<nvx::dataset::TNvxTable*> TLmxFrameRunHost::Tables() {
  std::vector<nvx::dataset::TNvxTable*> tables;
  for (const auto& table : frame_.Tables()) tables.push_back(table.get());
  return tables;
}

void TLmxFrameRunHost::AddHint(const QString& Text) { frame_.AddHint(Text); }
void TLmxFrameRunHost::ClearHints() { frame_.ClearHints(); }

void TLmxFrameRunHost::ActivateHints() {
  QTabWidget& pages = frame_.DebuggerPages();
  // The page is found by its visible title, so a change of that tab text must be made here as
  // well. Without such a page the current one stays.
  for (int i = 0; i < pages.count(); ++i)
    if (pages.tabText(i) == QLatin1String("Hinweise")) pages.setCurrentIndex(i);
}

TLmxStandardForm* TLmxFrameRunHost::FindElementWindow(const std::string& CompleteName, int32_t Kind,
                                                      uint8_t DesignFlag) {
  return frame_.FindElementWindow(CompleteName, Kind, DesignFlag);
}
void TLmxFrameRunHost::RegisterChildWindow(TLmxStandardForm& Window) { frame_.RegisterChildWindow(Window); }
void TLmxFrameRunHost::ActivateWindow(TLmxStandardForm& Window) { frame_.ActivateWindow(Window); }
TLmxStandardForm* TLmxFrameRunHost::OpenElement(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) {
  return frame_.OpenElement(CompleteName, Kind, DesignFlag);
}

std::vector<ILmxSourceEditor*> TLmxFrameRunHost::SourceEditors() {
  std::vector<ILmxSourceEditor*> editors;
  // Only job windows count. Module designer windows are not in this list, so what the runner does
  // for the listed editors, such as clearing markings, does not reach them this way.
  for (int i = 0; i < frame_.ChildCount(); ++i)
    if (auto* job = dynamic_cast<TLmxJobForm*>(frame_.Child(i))) editors.push_back(&job->Editor());
  return editors;
}

TLmxJobForm* TLmxFrameRunHost::OpenJobWindow(const std::string& FileName) {
  // The debugger names a module by its file name without folder.
  const bool withFolder = FileName.find_first_of("/\\") != std::string::npos;
  for (int i = 0; i < frame_.ChildCount(); ++i) {
    auto* job = dynamic_cast<TLmxJobForm*>(frame_.Child(i));
    // A name with a folder is compared with the full path, a bare one with the file name alone:
    // "main.job" finds a window on "C:\p\main.job". If two folders hold the same file name, the
    // first child window wins.
    if (job != nullptr && NvxSameText(withFolder ? job->FileName() : RunNameWithoutFolder(job->FileName()), FileName))
      return job;
  }
  return nullptr;
}

ILmxSourceEditor* TLmxFrameRunHost::SourceEditorFor(const std::string& FileName) {
  TLmxJobForm* job = OpenJobWindow(FileName);
  return job != nullptr ? &job->Editor() : nullptr;
}

// A job window that is already open is brought forward and used. Otherwise the frame opens the
// source, which may turn out to be a job window or a module designer; other windows give null.
ILmxSourceEditor* TLmxFrameRunHost::OpenSourceEditor(const std::string& FileName) {
  if (TLmxJobForm* job = OpenJobWindow(FileName)) {
    frame_.ActivateWindow(*job);
    return &job->Editor();
  }
  TLmxStandardForm* window = frame_.OpenSourceWindow(FileName);
  if (auto* job = dynamic_cast<TLmxJobForm*>(window)) return &job->Editor();
  if (auto* module = dynamic_cast<designers::TLmxModuleForm*>(window)) {
    // Callers get a plain pointer, so the host has to keep the wrapper alive. The next module
    // opened here replaces it, which ends the earlier pointer: use the result at once and do not
    // store it.
    moduleEditor_ = LmxDesignerSourceEditorOver(module->Editor());
    return moduleEditor_.get();
  }
  return nullptr;
}

void TLmxFrameRunHost::RunModuleProcedure(TNvxEasyModule& Module, const std::string& Procedure, bool Debug) {
  // The work is left to whoever set the callback; with none set the request ends here without a
  // message.
  if (OnRunModuleProcedure) OnRunModuleProcedure(Module, Procedure, Debug);
}

void TLmxFrameRunHost::DebugStateChanged(TEasyDebugState State) {
  // Every state but edsNone counts as active, so the toolbar also stays while the program is
  // paused. The actions are updated last, after the frame knows the new state.
  const bool active = State != TEasyDebugState::edsNone;
  frame_.SetDebuggerActive(active);
  frame_.DebugToolBar().setVisible(active);
  frame_.Actions().Update();
}

void TLmxFrameRunHost::ShowLocalVariables(const std::vector<std::pair<std::string, std::string>>& Variables) {
  // The list is looked up by its object name in the frame's widget tree. A renamed or absent
  // widget means that no variables are shown, without an error.
  auto* list = frame_.findChild<QTreeWidget*>(QStringLiteral("LocalVariablesListView"));
  if (list == nullptr) return;
  list->clear();
  for (const auto& [name, value] : Variables)
    list->addTopLevelItem(new QTreeWidgetItem(QStringList{AnsiToQString(name), AnsiToQString(value)}));
}

void TLmxFrameRunHost::ActivateFrame() {
  frame_.raise();
  frame_.activateWindow();
}

void TLmxFrameRunHost::EditorOptionsChanged(const ILmxSourceEditor& From) {
  // The settings are written first, then the other open job editors follow. The sender is left out
  // because the values come from it.
  TLmxSettings& settings = frame_.Settings();
  settings.EditorFontName = QStringToAnsi(From.EditorFontName());
  settings.EditorFontSize = From.EditorFontSize();
  settings.EditorTabWidth = From.EditorTabWidth();
  for (ILmxSourceEditor* editor : SourceEditors())
    if (editor != &From)
      editor->SetEditorFont(From.EditorFontName(), From.EditorFontSize(), From.EditorTabWidth());
}

// ---------------------------------------------------------------------------
// the runner

TLmxFrameRunner::TLmxFrameRunner(ILmxFrameRunHost& Host) : host_(Host) {}

TLmxFrameRunner::~TLmxFrameRunner() = default;

std::string TLmxFrameRunner::ProgramFileName() { return LmxProgramFileName(host_.ProjectFileName()); }

// Level 0 is design mode. On other levels, compile and runtime errors appear as a plain message
// instead of the error dialog.
bool TLmxFrameRunner::DesignMode() { return host_.UserModeLevel() == 0; }

void TLmxFrameRunner::ShowError(const QString& Text) {
  DialogService::Message(host_.DialogParent(), TMessageKind::Error, Text);
}

void TLmxFrameRunner::ShowInformation(const QString& Text) {
  DialogService::Message(host_.DialogParent(), TMessageKind::Information, Text);
}

TLmxProjectFamily* TLmxFrameRunner::FamilyOf(const TLmxProjectElement& Element) {
  TLmxProject* project = host_.Project();
  return project != nullptr ? project->FamilyOfElement(Element) : nullptr;
}

// The index of the family is also the index of its table. The result is null without a project,
// for a family the project does not know (-1), and when fewer tables are open: with two tables the
// third family, index 2, has none.
nvx::dataset::TNvxTable* TLmxFrameRunner::FamilyTable(const TLmxProjectFamily& Family) {
  TLmxProject* project = host_.Project();
  const std::vector<nvx::dataset::TNvxTable*> tables = host_.Tables();
  const int32_t index = project != nullptr ? project->IndexOfFamily(Family) : -1;
  return index >= 0 && index < static_cast<int32_t>(tables.size()) ? tables[static_cast<size_t>(index)] : nullptr;
}

// A run gets a table object of its own, so it can change record, order and marks without moving
// the table the user sees. The caller owns the result. Names and the read-only flag are set before
// Open, and a family without an open table throws.
std::unique_ptr<nvx::dataset::TNvxTable> TLmxFrameRunner::CloneFamilyTable(const TLmxProjectFamily& Family) {
  const nvx::dataset::TNvxTable* source = FamilyTable(Family);
  if (source == nullptr) throw platform::Exception("Die Tabelle der Familie " + NvxAnsiToUtf8(Family.Name) + " ist nicht geöffnet");
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName(source->DatabaseName());
  table->SetTableName(source->TableName());
  table->SetReadOnly(source->ReadOnly());
  table->Open();
  return table;
}

std::vector<nvx::dataset::TNvxTable*> TLmxFrameRunner::ReportTables() {
  std::vector<nvx::dataset::TNvxTable*> tables = host_.Tables();
  TLmxProject* project = host_.Project();
  // Names are written to the frame's own tables, not to copies, and so outlast the report. They
  // let SetPrimaryTable find the main table by family name. A table that already has a name keeps
  // it, and tables beyond the number of families stay unnamed.
  for (size_t i = 0; project != nullptr && i < tables.size() && i < static_cast<size_t>(project->FamilyCount()); ++i)
    if (tables[i] != nullptr && tables[i]->Name().empty())
      tables[i]->SetName(project->Families(static_cast<int32_t>(i)).Name);
  return tables;
}

// ---------------------------------------------------------------------------
// compiling

bool TLmxFrameRunner::CompileApplication(bool Forced) {
  // Registers the sources of the project and compiles when one is newer than the program file or
  // when Forced is set. True from the early exit rests on file times alone; that path loads
  // nothing. Without a project or a project file name there is no program name, and the result is
  // false.
  TNvxEasyScripting& scripting = host_.Scripting();
  TLmxProject* project = host_.Project();
  const std::string program = ProgramFileName();
  if (project == nullptr || program.empty()) return false;
  const auto programTime = RunFileTime(program);
  bool upToDate = programTime.has_value();
  const auto addSource = [&](const std::string& Family, const std::string& Class, const std::string& File) {
    // A source that does not exist is neither registered nor a reason to compile.
    if (!RunFileExists(File)) return;
    scripting.AddModule(Family, Class, File);
    const auto time = RunFileTime(File);
    // Only a strictly later time makes the program stale: a source of 10:05 against a program of
    // 10:00 does, two equal times do not. Without a program file upToDate is false from the start.
    if (!programTime || (time && *time > *programTime)) upToDate = false;
  };
  // The module list is rebuilt on each call, even if no compile follows. Otherwise modules of
  // elements that have since left the project would stay registered.
  scripting.ClearModules();
  // The project file counts as a source too, since it can change while the modules stay the same.
  if (const auto projectTime = RunFileTime(host_.ProjectFileName()); programTime && projectTime && *projectTime > *programTime)
    upToDate = false;
  for (int32_t f = 0; f < project->FamilyCount(); ++f) {
    TLmxProjectFamily& family = project->Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e) {
      TLmxProjectElement& element = family.Elements(e);
      switch (element.Kind()) {
      case TLmxElementKind::Module:
      case TLmxElementKind::Job: addSource(family.Name, {}, element.FileName); break;
      case TLmxElementKind::Form: {
        auto& form = static_cast<TLmxProjectForm&>(element);
        // The class name is passed only for forms with the fuFormContext flag; for others it is
        // empty, as it is for plain modules and jobs.
        if (form.HasModule())
          addSource(family.Name, (form.Usage() & fuFormContext) != 0 ? LmxFormClassName(family, form) : std::string(),
                    form.Module().FileName);
        break;
      }
      default: break;
      }
    }
  }
  if (upToDate && !Forced) return true;
  // There is no compile during a debug session. OK stops the program but does not go on to
  // compile; the user has to start that again. The result is then true only for a forced compile
  // of a program that was current anyway.
  if (scripting.DebugState() != TEasyDebugState::edsNone) {
    if (DialogService::Message(host_.DialogParent(), TMessageKind::Information, QString::fromUtf8(kLmxMsgStopDebugging),
                               TMessageButtons::OkCancel) == platform::ui::IdOk)
      scripting.StopProgram();
    return upToDate;
  }
  // Old markings and hints go only now, when the compile is certain to start, so a declined
  // question leaves the last results in view.
  for (ILmxSourceEditor* editor : host_.SourceEditors()) editor->ClearMarkings();
  host_.ClearHints();
  host_.AddHint(QStringLiteral("Compiliervorgang gestartet"));
  try {
    {
      // The inner block ends the hourglass before the success hint and, on an exception, before a
      // handler opens its dialog. Without it the user would answer an error message under a wait
      // cursor.
      const TRunWaitCursor wait;
      scripting.CompileProgram(program);
      // The new program replaces the loaded one; a failed build leaves that in place.
      if (scripting.ProgramLoaded()) scripting.UnloadProgram();
      scripting.LoadProgram(program);
    }
    host_.AddHint(QStringLiteral("Compiliervorgang erfolgreich"));
    return true;
  } catch (const EEasyCompiler& Error) {
    ShowCompileError(Error);
  } catch (const std::exception& Error) {
    ShowError(RunErrorText(Error) + u'.');
  }
  return false;
}

bool TLmxFrameRunner::CompileForEditor(TLmxStandardForm& Editor) {
  // The sources are registered by file name, so unsaved text has to reach the disk first. Only
  // this window is saved; changes in others are not.
  if (Editor.IsModified()) Editor.Save();
  return CompileApplication(true);
}

// The handlers capture this runner by pointer, so it must outlive the windows or at least their
// events.
void TLmxFrameRunner::ConnectJobWindow(TLmxJobForm& Window) {
  Window.OnCompile = [this](TLmxJobForm& Job, bool& Success) { Success = CompileForEditor(Job); };
  Window.OnEditorOptionsChanged = [this](TLmxJobForm& Job) { host_.EditorOptionsChanged(Job.Editor()); };
  Window.OnRun = [this](TLmxJobForm& Job, TNvxEasyModule* Module, bool Debug, bool Preview) {
    // A debug run goes straight to the preview, whatever Preview says, and passes the module on as
    // caller. A normal run has no caller, and destination 0 makes RunElement ask the user.
    if (Debug)
      RunElement(Job.ElementName, Module, true, kLmxDestinationPreview);
    else
      RunElement(Job.ElementName, nullptr, false, Preview ? kLmxDestinationPreview : 0);
  };
}

void TLmxFrameRunner::HintCompileError(const EEasyCompiler& Error) {
  host_.AddHint(QString::fromUtf8("Fehler beim Compilieren von %1 in Zeile %2: %3.")
                    .arg(QString::fromStdString(RunNameWithoutFolder(Error.ModuleName)))
                    .arg(Error.Line)
                    .arg(QString::fromStdString(Error.Reason)));
}

// The dialog comes last because it blocks until it is closed; by then the source position and the
// hint are already visible behind it. Outside design mode the reason alone is shown in a message.
void TLmxFrameRunner::ShowCompileError(const EEasyCompiler& Error) {
  (void)ShowSourcePosition(Error.ModuleName, Error.Line, Error.Column);
  HintCompileError(Error);
  host_.ActivateHints();
  if (!DesignMode()) {
    ShowError(QString::fromStdString(Error.Reason) + u'.');
    return;
  }
  shell::dialogs::TLmxNorscriptErrorDialog dialog(host_.DialogParent());
  dialog.FillCompileError(Error);
  DialogService::Exec(dialog);
}

// ---------------------------------------------------------------------------
// jobs and reports

void TLmxFrameRunner::RunElement(const std::string& CompleteName, TNvxEasyModule* Caller, bool Debug,
                                 int32_t Destination) {
  TLmxProject* project = host_.Project();
  TLmxProjectElement* element = project != nullptr ? project->FindElementByQualifiedName(CompleteName) : nullptr;
  if (element == nullptr) return;
  // Zero stands for "not chosen" on the way in and for "cancelled" on the way out, hence the
  // second test.
  if (Destination == 0) Destination = AskOutputDestination(element->Name);
  if (Destination == 0) return;
  // Jobs and reports are the two kinds handled; any other element falls through without a message.
  if (auto* job = dynamic_cast<TLmxProjectJob*>(element)) {
    if (Destination == kLmxDestinationPreview)
      ShowJobPreview(*job, Caller, Debug);
    else
      PrintJob(*job, Destination, Caller);
  } else if (auto* report = dynamic_cast<TLmxProjectReport*>(element)) {
    if (Destination == kLmxDestinationPreview)
      ShowReportPreview(*report, Caller, Debug);
    else
      PrintReport(*report, Caller, Debug, Destination);
  }
}

// Runs an element with the order, marks and current record of a data window. Without a window or
// its table the run has no caller, and RunJob then uses no selection.
void TLmxFrameRunner::RunElementFor(const std::string& CompleteName, nvx::forms::TLmxDataWindow* Window,
                                    int32_t Destination) {
  if (Window == nullptr || Window->Table() == nullptr) {
    RunElement(CompleteName, nullptr, false, Destination);
    return;
  }
  try {
    Window->Expressions().PrepareModuleTables();
  } catch (const std::exception& Error) {
    // A table that cannot be handed over stays as the module had it: the run goes on.
    host_.AddHint(QString::fromUtf8(Error.what()));
  }
  // The window's table is the caller's primary table for this run only: the
  // module runs the window's own actions as it was set up.
  TNvxEasyModule& caller = Window->Module();
  struct TPrimaryTableScope {
    TNvxEasyModule& Module;
    nvx::dataset::TNvxTable* Saved;
    // The destructor puts the old table back on every way out of the method, including an
    // exception. Without it the window's module would keep this run's primary table for its own
    // later actions.
    ~TPrimaryTableScope() { Module.PrimaryTable = Saved; }
  } scope{caller, std::exchange(caller.PrimaryTable, Window->Table())};
  RunElement(CompleteName, &caller, false, Destination);
}

int32_t TLmxFrameRunner::AskOutputDestination(const std::string& ElementName) {
  TLmxPrintPreviewDialog dialog(host_.Printer(), host_.DialogParent());
  dialog.setWindowTitle(QStringLiteral("Drucken"));
  dialog.SetPrintWhat(AnsiToQString(ElementName));
  dialog.SetFileName(AnsiToQString(OutputFileName));
  if (DialogService::Exec(dialog) != QDialog::Accepted) return 0;
  // A file that exists is replaced only when the user agrees.
  if (dialog.Destination() == kLmxDestinationFile && !dialog.FileConfirmed() &&
      !LmxMayReplaceFile(host_.DialogParent(), dialog.GetFileName()))
    return 0;
  // Name and format are stored only after the dialog was accepted and replacing was agreed to. A
  // cancelled dialog thus leaves the last values, and the next one starts with the last file name.
  // PrintJob and RunReport read both.
  OutputFileName = QStringToAnsi(dialog.GetFileName());
  OutputFormat = dialog.FileType();
  return dialog.Destination();
}

void TLmxFrameRunner::ShowJobPreview(TLmxProjectJob& Job, TNvxEasyModule* Caller, bool Debug) {
  const std::string name = Job.GetCompleteName();
  // A job has one preview window, found by name and kind; a further run draws into the same
  // renderer instead of opening a second window.
  auto* preview = dynamic_cast<TLmxJobPreviewForm*>(host_.FindElementWindow(name, kLmxJobKind, 0));
  const bool isNew = preview == nullptr;
  if (isNew) {
    preview = new TLmxJobPreviewForm(host_.Printer());
    preview->ElementKind = kLmxJobKind;
    preview->ElementName = name;
    preview->setWindowTitle(AnsiToQString(Job.Name));
  }
  // The result is not used: the window also comes up after a failed run, with the pages the
  // renderer has by then. The error has been reported inside RunJob.
  RunJob(Job, &preview->Renderer(), Debug, Caller);
  preview->PagesChanged();
  if (isNew) host_.RegisterChildWindow(*preview);
  host_.ActivateWindow(*preview);
}

// Handles printer and file; other destinations do nothing. The renderers live on the stack, so the
// job must be finished with them when RunJob returns.
void TLmxFrameRunner::PrintJob(TLmxProjectJob& Job, int32_t Destination, TNvxEasyModule* Caller) {
  if (Destination == kLmxDestinationPrinter) {
    // The output outlives the renderer, whose document must end first.
    const TLmxPdfOutputScope output(host_.DialogParent(), host_.Printer(), AnsiToQString(Job.Name));
    if (!output.Ready()) return;
    ThvPrinterRenderer printer(host_.Printer(), "JobPrinter");
    printer.Recording = false;
    printer.Title = AnsiToQString(Job.Name);
    RunJob(Job, &printer, false, Caller);
  } else if (Destination == kLmxDestinationFile) {
    ThvFileRenderer file("JobFile");
    file.FileName = NvxAnsiToUtf8(OutputFileName);
    file.FileFormat = OutputFormat;
    RunJob(Job, &file, false, Caller);
  }
}

bool TLmxFrameRunner::RunJob(TLmxProjectJob& Job, ThvRenderer* Renderer, bool Debug, TNvxEasyModule* Caller) {
  // Sets up a script module around a private copy of the family's table, takes over the caller's
  // position, order and marks, and runs the job's program into Renderer. Exceptions derived from
  // std::exception end here as messages or hints, so callers see just the bool.
  try {
    TLmxProjectFamily* family = FamilyOf(Job);
    if (family == nullptr) throw platform::Exception("Der Job gehört zu keiner Tabelle");
    // Declared before the module, which points to it: locals are destroyed in reverse order, so
    // the table goes last.
    std::unique_ptr<nvx::dataset::TNvxTable> table = CloneFamilyTable(*family);
    TNvxEasyModule module;
    module.PrimaryTable = table.get();
    module.TableHandles = {table->CursorHandle()};
    const bool useSelection = Caller != nullptr;
    // The caller's scripting engine has priority, so a job started from a running module stays in
    // the same engine; the host's is the fallback.
    module.Scripting = Caller != nullptr && Caller->Scripting != nullptr ? Caller->Scripting : &host_.Scripting();
    if (Caller != nullptr && Caller->PrimaryTable != nullptr) {
      nvx::dataset::TNvxTable& from = *Caller->PrimaryTable;
      // A closed or empty table has no current record to go to, so the copy then stays where Open
      // left it.
      if (from.Active() && !from.IsEmpty()) table->GotoRecordNumber(from.GetRecordNumber());
      // Marked order is left out here because the copy has no marks yet. It is set below, once
      // marks were copied: a caller with records 3, 7 and 9 marked gives a copy in marked order,
      // one without marks leaves the order alone.
      if (!platform::SameTextIgnoringAsciiCase(from.IndexName(), kRunMarksOrder)) table->SetIndexName(from.IndexName());
      if (RunCopyMarks(from.CursorHandle(), table->CursorHandle()))
        (void)NvxCursorSetIndex(table->CursorHandle(), kRunMarksOrder, 1);
    }
    module.FileName = Job.FileName;
    module.Renderer = Renderer;
    // A file renderer in HTML format takes the program's output as a page file.
    const auto* file = dynamic_cast<const ThvFileRenderer*>(Renderer);
    const bool html = file != nullptr && file->FileFormat == kLmxOutputHtml;
    // Mode 4 goes with the name of the page file, mode 1 with an empty name. The other file
    // formats use mode 1 too and are written by the renderer.
    const uint8_t mode = html ? 4 : 1;
    const std::string outputFile = html ? file->FileName : std::string();
    if (Debug) {
      // However the debugged run ends, the program stops and the debugger's
      // display goes idle.
      struct TDebuggedRunEnd {
        TNvxEasyScripting& Scripting;
        ILmxFrameRunHost& Host;
        // An exception that leaves a destructor ends the process, so errors from stopping are
        // turned into hints. The object is destroyed before the handlers below run, so the
        // debugger is already idle when an error dialog opens. It also goes before the module
        // whose engine it refers to.
        ~TDebuggedRunEnd() {
          try {
            Scripting.StopProgram();
            Host.DebugStateChanged(TEasyDebugState::edsNone);
          } catch (const std::exception& Error) {
            Host.AddHint(QString::fromUtf8(Error.what()));
          }
        }
      } ended{*module.Scripting, host_};
      module.RunProcedure(mode, outputFile, useSelection, true);
    } else {
      module.RunProcedure(mode, outputFile, useSelection);
    }
    return true;
  } catch (const EEasyCompiler& Error) {
    // The message is needed only when no open job window can show the place; otherwise the marked
    // position tells the user. The hint is added in both cases.
    if (!ShowSourcePosition(Error.ModuleName, Error.Line, Error.Column))
      ShowError(QString::fromStdString(Error.ErrorText) + u'.');
    HintCompileError(Error);
  } catch (const EEasyRuntime& Error) {
    // ShowRuntimeError does its own reporting, so this path leaves before the hint page is brought
    // forward below.
    ShowRuntimeError(Error);
    return false; // the job did not run through
  } catch (const std::exception& Error) {
    ShowError(QStringLiteral("Fehler beim Ausführen des Jobs: ") + RunErrorText(Error) + u'.');
    host_.AddHint(QStringLiteral("Fehler beim Ausführen des Jobs: ") + RunErrorText(Error));
  }
  host_.ActivateHints();
  return false;
}

void TLmxFrameRunner::ShowReportPreview(TLmxProjectReport& Report, TNvxEasyModule* Caller, bool /*Debug*/) {
  // Loads and prepares the report in its preview window, using an open one again if there is one.
  // The window is registered and activated only after the report ran.
  const std::string name = Report.GetCompleteName();
  TLmxProjectFamily* family = FamilyOf(Report);
  auto* preview =
      dynamic_cast<nvx::reporting::TLmxReportPreviewForm*>(host_.FindElementWindow(name, kLmxReportKind, 0));
  const bool isNew = preview == nullptr;
  if (isNew) {
    preview = new nvx::reporting::TLmxReportPreviewForm(host_.Printer());
    preview->ElementKind = kLmxReportKind;
    preview->ElementName = name;
    preview->setWindowTitle(AnsiToQString(Report.Name));
  }
  bool shown = false;
  try {
    // The tables go in first, because the primary table is chosen by its name among them.
    // ReportTables has given unnamed tables their family names for this.
    preview->SetTables(ReportTables());
    if (family != nullptr) preview->SetPrimaryTable(family->Name);
    preview->LoadReport(NvxAnsiToUtf8(Report.FileName));
    // RunReport reports its own errors and returns false. The handler below therefore deals with
    // errors from the tables, from loading and from showing the pages.
    shown = RunReport(preview->Adapter(), Caller, kLmxDestinationPreview);
    if (shown) preview->ShowPrepared(preview->Adapter().Prepared());
  } catch (const std::exception& Error) {
    ShowError(QStringLiteral("Fehler beim Ausführen des Berichts: \r\r") + RunErrorText(Error));
  }
  if (!shown) {
    // A new window has not been registered, so nobody else owns it and it is deleted here. An
    // older one is known to the frame and is closed instead, so that it does not go on showing
    // pages of an earlier run.
    if (isNew)
      delete preview;
    else
      preview->close();
    return;
  }
  if (isNew) host_.RegisterChildWindow(*preview);
  host_.ActivateWindow(*preview);
}

void TLmxFrameRunner::PrintReport(TLmxProjectReport& Report, TNvxEasyModule* Caller, bool /*Debug*/,
                                  int32_t Destination) {
  // Declared before the adapter that refers to it, so it is destroyed after the adapter.
  nvx::report::TLmxReport engineReport;
  nvx::reporting::ThvReport report;
  report.AttachReport(&engineReport);
  try {
    report.SetTables(ReportTables());
    if (TLmxProjectFamily* family = FamilyOf(Report)) report.SetPrimaryTable(family->Name);
    report.LoadFromFile(NvxAnsiToUtf8(Report.FileName));
  } catch (const std::exception& Error) {
    ShowError(QStringLiteral("Fehler beim Ausführen des Berichts: \r\r") + RunErrorText(Error));
    // A report that could not be loaded must not reach RunReport, which would prepare and print
    // whatever the adapter holds.
    return;
  }
  // The result can be dropped, as RunReport has already told the user about a failure.
  RunReport(report, Caller, Destination);
}

// Common part of preview and print: connects the report with a script module, takes over the
// caller's order and marks, prepares the pages and sends them to Destination. For the preview it
// stops after preparing, and the window shows the pages.
bool TLmxFrameRunner::RunReport(nvx::reporting::ThvReport& Report, TNvxEasyModule* Caller, int32_t Destination) {
  try {
    TNvxEasyModule module;
    module.Scripting = &host_.Scripting();
    nvx::dataset::TNvxTable* main = Report.GetPrimaryTable();
    module.PrimaryTable = main;
    if (main != nullptr) {
      // The main table is opened on demand because its cursor is needed next, and its handle
      // stands first in the list. The other tables join only if they are already open.
      if (!main->Active()) main->Open();
      module.TableHandles.push_back(main->CursorHandle());
    }
    for (nvx::dataset::TNvxTable* table : Report.Tables())
      if (table != main && table != nullptr && table->Active()) module.TableHandles.push_back(table->CursorHandle());
    // Without a caller there is no table to take order and marks from, so the cursors are
    // synchronised from the main one, and only if ReportToPrint is set. With a caller the block
    // below does that part.
    if (Caller == nullptr && ReportToPrint && main != nullptr) (void)SyncCursorsToModule(main->CursorHandle(), true);
    if (Caller != nullptr && Caller->PrimaryTable != nullptr && main != nullptr) {
      nvx::dataset::TNvxTable& from = *Caller->PrimaryTable;
      const bool callerMarked = platform::SameTextIgnoringAsciiCase(RunAccessPathName(from.CursorHandle()), kRunMarksOrder);
      // What the caller passes on depends on the report's own selection. With none, the caller's
      // index fills an empty order, and marks that could be copied force marked order: a report
      // ordered by "Name" then prints in "Markierung". With the selection "Markierung", marks are
      // copied and the order stays. Any other selection takes nothing from the caller.
      if (Report.Selection.empty()) {
        if (Report.Order.empty()) Report.Order = from.IndexName();
        if (callerMarked && RunCopyMarks(from.CursorHandle(), main->CursorHandle())) Report.Order = kRunMarksOrder;
      } else if (platform::SameTextIgnoringAsciiCase(Report.Selection, kRunMarksOrder)) {
        (void)RunCopyMarks(from.CursorHandle(), main->CursorHandle());
      }
    }
    Report.SetModule(&module);
    // The module is a local variable while the report belongs to the caller, so the report must
    // let go of it on every way out. Being declared later, this object is destroyed before the
    // module.
    struct TModuleRelease {
      nvx::reporting::ThvReport& Report;
      ~TModuleRelease() { Report.SetModule(nullptr); }
    } release{Report};
    // Has to come before the switch: the exports below and the preview window all take their pages
    // from Prepared().
    Report.Prepare();
    const std::string file = NvxAnsiToUtf8(OutputFileName);
    switch (Destination) {
    case kLmxDestinationPrinter: {
      const QString title = Report.Report() != nullptr ? QString::fromStdU16String(Report.Report()->Title) : QString();
      // The output outlives the renderer, whose document must end first.
      const TLmxPdfOutputScope output(host_.DialogParent(), host_.Printer(), title);
      // An output that is not ready skips printing but is no error: the method still returns true
      // and no message is shown here.
      if (!output.Ready()) break;
      ThvPrinterRenderer printer(host_.Printer(), "ReportPrinter");
      printer.Recording = false;
      Report.Print(printer);
      break;
    }
    case kLmxDestinationFile:
      // HTML and DOS text are tested by name; any other format is written as Windows text.
      if (OutputFormat == kLmxOutputHtml)
        nvx::report::LmxExportHtml(Report.Prepared(), file, u"");
      else
        nvx::report::LmxExportText(Report.Prepared(), file,
                                   OutputFormat == kLmxOutputDosText ? nvx::report::TLmxTextExportFormat::DosText
                                                                     : nvx::report::TLmxTextExportFormat::WindowsText);
      break;
    default: break; // the preview shows the prepared pages itself
    }
    return true;
  } catch (const std::exception& Error) {
    ShowError(QStringLiteral("Fehler beim Ausführen des Berichts: \r\r") + RunErrorText(Error));
    host_.AddHint(QStringLiteral("Fehler beim Ausführen des Berichts: ") + RunErrorText(Error));
    host_.ActivateHints();
    return false;
  }
}

// ---------------------------------------------------------------------------
// modules

void TLmxFrameRunner::ChooseAndRunProcedure(TLmxProjectModule& Module) {
  // Lets the user pick a procedure of the module and runs it. A module that belongs to a form with
  // the fuFormContext flag runs inside the open form window; any other is handed to the host with
  // the tables set up here.
  TLmxProjectFamily* family = FamilyOf(Module);
  nvx::dataset::TNvxTable* primary = family != nullptr ? FamilyTable(*family) : nullptr;
  TNvxEasyModule module;
  module.Scripting = &host_.Scripting();
  module.FileName = Module.FileName;
  module.PrimaryTable = primary;
  if (primary != nullptr && primary->Active()) module.TableHandles.push_back(primary->CursorHandle());
  // Tables with the same table name as the primary one are left out, so that name stands for one
  // cursor in the module. The names are compared without regard to ASCII case.
  for (nvx::dataset::TNvxTable* table : host_.Tables())
    if (table != nullptr && table != primary && table->Active() &&
        (primary == nullptr || !platform::SameTextIgnoringAsciiCase(table->TableName(), primary->TableName())))
      module.TableHandles.push_back(table->CursorHandle());

  shell::dialogs::TLmxProcedureDialog dialog(host_.DialogParent());
  dialog.SetModule(&module);
  const std::optional<shell::dialogs::TLmxMacroChoice> choice = shell::dialogs::ChooseMacro(dialog);
  // No choice means the dialog was cancelled.
  if (!choice) return;
  const std::string procedure = QStringToAnsi(choice->Name);

  TLmxProjectForm* form = Module.OwnerForm;
  if (form != nullptr && (form->Usage() & fuFormContext) != 0) {
    const std::string formName = form->GetCompleteName();
    // The form may be open already; then the user is not asked. If it is not, the procedure runs
    // only after the user agrees and the form has really opened.
    TLmxStandardForm* window = host_.FindElementWindow(formName, 4, 0);
    if (window == nullptr) {
      const QString question =
          QString::fromUtf8("Makros aus Formularmodulen mit der Option FormularbezogeneMakros können nur bei "
                            "geöffnetem Formular ausgeführt werden.\r\nSoll das Formular '%1' jetzt geöffnet werden?")
              .arg(AnsiToQString(form->Name));
      if (DialogService::Message(host_.DialogParent(), TMessageKind::Confirmation, question, TMessageButtons::YesNo) !=
          platform::ui::IdYes)
        return;
      try {
        window = host_.OpenElement(formName, 4, 0);
      } catch (const std::exception&) {
        window = nullptr; // a form that cannot open: told below
      }
    }
    // The window and its module are checked before use: a form that did not
    // open leaves nothing to run the procedure in.
    auto* dataWindow = dynamic_cast<nvx::forms::TLmxDataWindow*>(window);
    if (dataWindow == nullptr) {
      ShowInformation(QString::fromUtf8(kLmxMsgNoDataWindow));
      return;
    }
    // The window runs the procedure itself; the module built above was needed just for the dialog
    // on this path.
    dataWindow->RunAction(procedure, choice->Debug, false);
    return;
  }
  // The module is destroyed when this method returns, so the host's handler must finish with it
  // before it comes back.
  if (!procedure.empty()) host_.RunModuleProcedure(module, procedure, choice->Debug);
}

// Gives the unit names as a comma-separated list. First come the modules of the other families,
// unless ForWindow is set, then the family's further modules, its first module, and last the
// form's own. With module a in family A, modules b and b1 in B (b the first) and form module f in
// B, the list is "a,b1,b,f", or "b1,b,f" for a window.
std::string TLmxFrameRunner::ModuleUnits(const std::string& ElementName, const TNvxEasyModule& Module,
                                         bool ForWindow) {
  TLmxProject* project = host_.Project();
  TLmxProjectFamily* family = nullptr;
  TLmxProjectForm* form = nullptr;
  if (project != nullptr) {
    // A dot marks a qualified element name, and only a form gives its family this way. In all
    // other cases the whole name is tried as a family name.
    if (ElementName.find('.') != std::string::npos) {
      form = dynamic_cast<TLmxProjectForm*>(project->FindElementByQualifiedName(ElementName));
      if (form != nullptr) family = project->FamilyOfElement(*form);
    }
    if (family == nullptr) family = project->FindFamily(ElementName);
  }
  // Without a family the module's own file is the one unit. Past this point project is not null
  // either, since the family came from it.
  if (family == nullptr) return RunBaseName(Module.FileName);
  std::vector<std::string> units;
  // The two flags separate the family's first module from the rest, which lets the calls below
  // place it after the others.
  const auto modulesOf = [](const TLmxProjectFamily& Family, bool WithTableModule, bool WithOthers) {
    std::vector<std::string> names;
    const TLmxProjectModule* tableModule = Family.FirstModule();
    for (int32_t e = 0; e < Family.ElementCount(); ++e) {
      const auto* module = dynamic_cast<const TLmxProjectModule*>(&Family.Elements(e));
      // Jobs, forms and reports share the element list with the modules and are skipped.
      if (module == nullptr) continue;
      const bool isTableModule = module == tableModule;
      if ((isTableModule && WithTableModule) || (!isTableModule && WithOthers)) names.push_back(RunBaseName(module->FileName));
    }
    return names;
  };
  if (!ForWindow)
    for (int32_t f = 0; f < project->FamilyCount(); ++f)
      if (&project->Families(f) != family)
        for (const std::string& name : modulesOf(project->Families(f), true, true)) units.push_back(name);
  for (const std::string& name : modulesOf(*family, false, true)) units.push_back(name);
  for (const std::string& name : modulesOf(*family, true, false)) units.push_back(name);
  if (form != nullptr && form->HasModule()) units.push_back(RunBaseName(form->Module().FileName));
  std::string list;
  // The comma goes in front of each name but the first, so the list has none at its end.
  for (const std::string& name : units) list += (list.empty() ? "" : ",") + name;
  return list;
}

// An exception while the units are set ends in a message that asks for a new compile. The caller
// is not told, so it goes on with the units the engine has then.
void TLmxFrameRunner::UseModuleUnits(const std::string& ElementName, TNvxEasyModule& Module, bool ForWindow) {
  try {
    host_.Scripting().UseUnits(ModuleUnits(ElementName, Module, ForWindow));
  } catch (const std::exception&) {
    ShowInformation(QStringLiteral("Modul nicht gefunden. Übersetzen Sie die Anwendung neu."));
  }
}

// ---------------------------------------------------------------------------
// debugger

void TLmxFrameRunner::DebugPaused() {
  // Brings the frame up to date when the program stops: the line first, which may open a source
  // window, then the debugger state and the variables. The frame is raised last, when all of it is
  // in place.
  TNvxEasyScripting& scripting = host_.Scripting();
  (void)ShowExecutionLine(scripting.CurrentModuleName(), scripting.CurrentLineNo());
  host_.DebugStateChanged(scripting.DebugState());
  std::vector<std::pair<std::string, std::string>> variables;
  const int32_t count = scripting.VariableCount();
  // The values are copied as text at this moment; the list does not follow the program until the
  // next pause fills it again.
  for (int32_t i = 0; i < count; ++i) {
    std::string name;
    std::string value;
    scripting.GetVariable(i, name, value);
    variables.emplace_back(std::move(name), std::move(value));
  }
  host_.ShowLocalVariables(variables);
  host_.ActivateFrame();
}

bool TLmxFrameRunner::Debugging() { return host_.Scripting().DebugState() != TEasyDebugState::edsNone; }

void TLmxFrameRunner::DebugContinue() {
  // Without a session there is nothing to continue, so the call is dropped. Pause and reset go to
  // the engine without this test.
  if (Debugging()) host_.Scripting().DebugContinue();
}

void TLmxFrameRunner::DebugPause() { host_.Scripting().DebugPause(); }

void TLmxFrameRunner::DebugReset() { host_.Scripting().StopProgram(); }

// During a session this steps, into the call or over it. Without one it starts a run: the editor
// is saved and RunModuleFile offers the procedures of its module. No editor or no file name means
// nothing is started.
void TLmxFrameRunner::DebugStep(bool TraceInto, TLmxStandardForm* ActiveEditor, const std::string& ModuleFile) {
  if (Debugging()) {
    TraceInto ? host_.Scripting().TraceInto() : host_.Scripting().StepOver();
    return;
  }
  if (ActiveEditor == nullptr) return;
  // Saved even if ModuleFile is empty and no run follows.
  if (ActiveEditor->IsModified()) ActiveEditor->Save();
  if (!ModuleFile.empty()) RunModuleFile(ModuleFile);
}

void TLmxFrameRunner::RunModuleFile(const std::string& ModuleFile) {
  // In a session the run command means "continue", so no second run can be started on top of it.
  if (Debugging()) {
    host_.Scripting().DebugContinue();
    return;
  }
  TLmxProject* project = host_.Project();
  TLmxProjectElement* element = project != nullptr ? project->FindElementByPath(ModuleFile) : nullptr;
  // The cast also covers a path the project does not know and an element that is not a module:
  // both give null and nothing runs.
  if (auto* module = dynamic_cast<TLmxProjectModule*>(element)) ChooseAndRunProcedure(*module);
}

void TLmxFrameRunner::ShowRuntimeError(const EEasyRuntime& Error) {
  // Outside design mode the text is all the user gets: no source position, no hint and no dialog.
  if (!DesignMode()) {
    ShowError(QString::fromStdString(Error.ErrorText) + u'.');
    return;
  }
  shell::dialogs::TLmxNorscriptErrorDialog dialog(host_.DialogParent());
  dialog.FillRuntimeError(Error);
  if (!Error.ModuleName.empty() && Error.Line > 0) (void)ShowSourcePosition(Error.ModuleName, Error.Line, Error.Position);
  host_.AddHint(QStringLiteral("Laufzeitfehler: ") + QString::fromStdString(Error.ErrorText));
  DialogService::Exec(dialog);
}

// Uses an editor that is already open and opens none. RunJob relies on the false result to show a
// message instead.
bool TLmxFrameRunner::ShowSourcePosition(const std::string& FileName, int32_t Line, int32_t Column) {
  ILmxSourceEditor* editor = host_.SourceEditorFor(FileName);
  if (editor == nullptr) return false;
  editor->SelectErrorPosition(Line, Column);
  return true;
}

bool TLmxFrameRunner::ShowExecutionLine(const std::string& FileName, int32_t Line) {
  // Unlike ShowSourcePosition this may open the source, since a paused program has to show its
  // line even if the user never opened the file.
  ILmxSourceEditor* editor = host_.OpenSourceEditor(FileName);
  if (editor == nullptr) return false;
  editor->SetActiveLine(Line);
  return true;
}
