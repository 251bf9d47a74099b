/*
 * Finds the editor window for a project element in a map of factories and assembles the job window
 * itself. The constructor enters the job factory, so jobs have an editor before any SetFactory
 * call. CreateEditor passes the request to the factory of its kind. CreateJobWindow fills and
 * loads the window first, then attaches scripting, tables, fonts and the frame's runner. The
 * factory and the window's callbacks keep pointers to this object and use its frame, so both must
 * still be alive when they are called.
 */
#include "shell/frame/LmxFrameEditors.h"

#include "api/dataset/NvxTable.h"
#include "designers/sourceeditor/LmxSourceEditorFrm.h"
#include "forms/window/LmxDataWnd.h"
#include "shell/frame/LmxDesignerSourceEditor.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxJobFrm.h"

TLmxFrameEditors::TLmxFrameEditors(TLmxFrame& Frame) : frame_(Frame) {
  factories_[TLmxEditorKind::JobEditor] = [this](const TLmxElementRequest& Request) { return CreateJobWindow(Request); };
}

void TLmxFrameEditors::SetFactory(TLmxEditorKind Kind, TFactory Factory) {
  // An empty function is erased rather than stored: calling one would throw, while a missing entry
  // makes CreateEditor return null.
  if (Factory)
    factories_[Kind] = std::move(Factory);
  else
    factories_.erase(Kind);
}

std::unique_ptr<TLmxStandardForm> TLmxFrameEditors::CreateEditor(TLmxEditorKind Kind, const TLmxElementRequest& Request) {
  const auto factory = factories_.find(Kind);
  return factory != factories_.end() ? factory->second(Request) : nullptr;
}

std::unique_ptr<nvx::forms::TLmxDataWindow> TLmxFrameEditors::CreateTableWindow(const TLmxElementRequest&,
                                                                               std::unique_ptr<nvx::dataset::TNvxTable>) {
  return nullptr;
}

bool TLmxFrameEditors::RunTableDesigner(TLmxProjectFamily&, bool, bool) { return false; }

std::unique_ptr<TLmxStandardForm> TLmxFrameEditors::CreateJobWindow(const TLmxElementRequest& Request) {
  auto window = std::make_unique<TLmxJobForm>(nullptr, LmxCreateDesignerSourceEditor(designers::TLmxSourceStyle::Job));
  window->Project = Request.Project;
  window->JobName = Request.CompleteName;
  window->ElementName = Request.CompleteName;
  window->SetFileName(Request.FileName);
  window->Load();
  window->SetScripting(&frame_.ScriptingHost());
  // GetTable makes a table for this window alone, which is moved into it; the list below holds
  // plain pointers to tables the frame goes on owning.
  if (!Request.FamilyName.empty())
    if (std::unique_ptr<nvx::dataset::TNvxTable> table = frame_.GetTable(Request.FamilyName)) window->SetPrimaryTable(std::move(table));
  std::vector<nvx::dataset::TNvxDataSet*> tables;
  for (const auto& table : frame_.Tables()) tables.push_back(table.get());
  window->SetTableList(std::move(tables));
  // The job font is the frame's: a change in one window is the next one's.
  window->JobFontName = frame_.Settings().JobFontName;
  window->JobFontSize = frame_.Settings().JobFontSize;
  window->OnFindInProject = [this](TLmxJobForm&) { frame_.SearchInProject(); };
  window->OnJobFontChanged = [this](TLmxJobForm& Changed) {
    frame_.Settings().JobFontName = Changed.JobFontName;
    frame_.Settings().JobFontSize = Changed.JobFontSize;
  };
  if (designers::TSourceEditorFrm* editor = LmxDesignerSourceFrame(window->Editor())) {
    // Breakpoints and symbols come from the window's module.
    editor->Module = &window->Module();
    editor->FileName = Request.FileName;
    editor->SetScripting(&frame_.ScriptingHost());
  }
  frame_.Runner().ConnectJobWindow(*window);
  return window;
}
