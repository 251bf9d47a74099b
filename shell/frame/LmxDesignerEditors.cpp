/*
 * Creates the designer windows of the project frame and connects them to the project, the
 * scripting host and the runner. The constructor registers one factory per editor kind; each
 * factory builds an editor from a request, loads it and attaches handlers that later call back
 * into the frame or the request's callbacks. The table designer and the full-text wizard run
 * modally instead, and guard objects release and restore the holds on the tables around them.
 * Helpers answer the form editor's questions about the project and compile formulas against a
 * temporary module. Keyword tables made by the data model or by the wizard join the project
 * through the same method.
 */
#include "shell/frame/LmxDesignerEditors.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>


#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "designers/datamodel/LmxDataModelFrm.h"
#include "designers/formeditor/LmxFormEditorCallbacks.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/formeditor/LmxFormEditorOpen.h"
#include "designers/indexes/NvxFtxBrownie.h"
#include "designers/palette/LmxElementPalette.h"
#include "designers/reporteditor/LmxReportFrm.h"
#include "designers/sourceeditor/LmxModuleFrm.h"
#include "designers/tables/NvxTableDesigner.h"
#include "designers/tablewindow/LmxTableWindow.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndEasy.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxObjectModel.h"
#include "shell/frame/LmxProjectWindowIntf.h"
#include "shell/project/LmxProject.h"

namespace {

// The pointers are borrowed, as the request's list keeps ownership. A request without a list gives
// an empty vector.
std::vector<nvx::dataset::TNvxTable*> TablesOf(const TLmxElementRequest& Request) {
  std::vector<nvx::dataset::TNvxTable*> tables;
  if (Request.Tables != nullptr)
    for (const auto& table : *Request.Tables) tables.push_back(table.get());
  return tables;
}

// The list is rebuilt element by element because a vector of table pointers does not convert to a
// vector of data set pointers.
std::vector<nvx::dataset::TNvxDataSet*> DataSetsOf(const TLmxElementRequest& Request) {
  std::vector<nvx::dataset::TNvxDataSet*> dataSets;
  for (nvx::dataset::TNvxTable* table : TablesOf(Request)) dataSets.push_back(table);
  return dataSets;
}

// The family table closed while a tool changes its file, opened again after.
class TClosedWhileChanging {
public:
  // Table may be null, and a table that was not open stays closed at the end as well. Read-only
  // callers use this by passing null.
  explicit TClosedWhileChanging(nvx::dataset::TNvxTable* Table) : table_(Table), wasOpen_(Table && Table->Active()) {
    if (wasOpen_) table_->Close();
  }
  // A copy would open the table a second time when it is destroyed.
  TClosedWhileChanging(const TClosedWhileChanging&) = delete;
  TClosedWhileChanging& operator=(const TClosedWhileChanging&) = delete;
  ~TClosedWhileChanging() {
    if (!wasOpen_) return;
    try {
      // Runs in a destructor, possibly while another exception is under way, so nothing may escape
      // from here.
      table_->Open();
    } catch (...) {
      // The frame finds the table closed and says so when it is used.
    }
  }

private:
  nvx::dataset::TNvxTable* table_;
  bool wasOpen_;
};

// The session's other holds on the project's tables released while a tool
// restructures one: the object model goes, and the scripting host's hold
// when no window refers to it any more (the registration makes a new one).
class TTableHoldsReleased {
public:
  // The object model is unregistered before the scripting host is released. With a child window
  // still open the host stays, since that window may refer to it.
  explicit TTableHoldsReleased(TLmxFrame& Frame) : frame_(Frame) {
    if (frame_.OnUnregisterObjectModel) frame_.OnUnregisterObjectModel();
    if (frame_.ChildCount() == 0) frame_.ReleaseScripting();
  }
  TTableHoldsReleased(const TTableHoldsReleased&) = delete;
  TTableHoldsReleased& operator=(const TTableHoldsReleased&) = delete;
  ~TTableHoldsReleased() {
    try {
      // Both hooks are optional. Registration runs in a destructor, so its exceptions are
      // swallowed as well.
      if (frame_.OnRegisterObjectModel) frame_.OnRegisterObjectModel();
    } catch (...) {
      // Registered again when the next window asks for it.
    }
  }

private:
  TLmxFrame& frame_;
};

// The form element the editor designs, looked up when asked (the project's
// lists may change while the editor is open).
const TLmxProjectForm* DesignedFormElement(const TLmxProject* Project, const std::string& CompleteName) {
  // A missing project, an unknown name and an element that is not a form all end in null, as
  // dynamic_cast passes null through.
  return dynamic_cast<const TLmxProjectForm*>(Project != nullptr ? Project->FindElementByQualifiedName(CompleteName)
                                                                 : nullptr);
}

// The files of Family's module elements.
std::vector<std::string> DesignerModuleFiles(const TLmxProjectFamily& Family) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < Family.ElementCount(); ++i)
    if (const TLmxProjectElement& element = Family.Elements(i); element.Kind() == TLmxElementKind::Module)
      files.push_back(element.FileName);
  return files;
}

// The form's family first with the form's own module, then every other family.
std::vector<designers::TLmxFamilyModules> DesignerFamilyModules(const TLmxProject& Project,
                                                                const TLmxProjectForm* Form) {
  // With families A, B and C and a form in B the result is B, A, C. Without a form, or with a form
  // that has no family, all families come in project order and none carries a form module.
  std::vector<designers::TLmxFamilyModules> result;
  const TLmxProjectFamily* own = Form != nullptr ? Form->Family() : nullptr;
  if (own != nullptr)
    result.push_back({own->Name, Form->HasModule() ? Form->Module().FileName : std::string(), DesignerModuleFiles(*own)});
  // The own family is recognised by its address, not by its name, so it is not listed twice.
  for (int32_t i = 0; i < Project.FamilyCount(); ++i)
    if (const TLmxProjectFamily& family = Project.Families(i); &family != own)
      result.push_back({family.Name, std::string(), DesignerModuleFiles(family)});
  return result;
}

std::vector<std::pair<std::string, std::string>> DesignerFormsOfFamily(const TLmxProject& Project,
                                                                       const QString& FamilyName) {
  // Each pair holds the file name first and the element name second. An unknown family gives an
  // empty list, not an error.
  std::vector<std::pair<std::string, std::string>> forms;
  // The editor asks with a QString, while the project looks names up as single-byte text.
  const TLmxProjectFamily* family = Project.FindFamily(platform::ui::QStringToAnsi(FamilyName));
  if (family == nullptr) return forms;
  for (int32_t i = 0; i < family->ElementCount(); ++i)
    if (const TLmxProjectElement& element = family->Elements(i); element.Kind() == TLmxElementKind::Form)
      forms.emplace_back(element.FileName, element.Name);
  return forms;
}

std::vector<std::string> DesignerTableFamilyFiles(const TLmxProject& Project) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < Project.FamilyCount(); ++i) files.push_back(Project.Families(i).FileName);
  return files;
}

// A language module over the designed window's table: the context the
// builder and the checks compile in.
class TDesignerCheckModule {
public:
  // The host and the table are borrowed and must outlive this object. Only an open table
  // contributes its cursor handle; over a closed or missing one, texts are checked without it.
  TDesignerCheckModule(TNvxEasyScripting& Host, nvx::dataset::TNvxTable* Table) {
    module_.Scripting = &Host;
    module_.PrimaryTable = Table;
    if (Table != nullptr && Table->Active()) module_.AddTableHandle(Table->CursorHandle());
  }
  TNvxEasyModule& Module() noexcept { return module_; }

private:
  TNvxEasyModule module_;
};

// An object of the form's class for the time of a check, so that a text may
// name the form's controls; none (handle 0) when the class is not declared.
class TDesignerFormObject {
public:
  // The class may be missing while a form is still being designed, so a failed registration is no
  // error here.
  TDesignerFormObject(TNvxEasyScripting& Host, const std::string& ClassName) : host_(Host) {
    if (ClassName.empty()) return;
    try {
      // The handler only reports success, as the object exists to give the compiler the form's
      // class and not to do any work.
      handle_ = Host.RegisterEasyObject(ClassName, [](int16_t, int16_t, int16_t& Error, TUserStack&, bool) { Error = 0; });
    } catch (const std::exception&) {
      handle_ = 0; // checked without the form's members
    }
  }
  TDesignerFormObject(const TDesignerFormObject&) = delete;
  TDesignerFormObject& operator=(const TDesignerFormObject&) = delete;
  ~TDesignerFormObject() {
    // Handle 0 means that nothing was registered, so there is nothing to give back.
    if (handle_ > 0) host_.UnregisterEasyObject(handle_);
  }
  int32_t Handle() const noexcept { return handle_; }

private:
  TNvxEasyScripting& host_;
  int16_t handle_ = 0;
};

// Compiles Text as a condition or as statements over the designed window's
// table and form class; raises on an error.
void CheckDesignedText(designers::TLmxFormEditorForm& Editor, bool Condition, const QString& Text) {
  TNvxEasyScripting* host = Editor.Scripting();
  nvx::forms::TLmxDataWindow* window = Editor.DataWindow();
  // Without a host, a window or a text there is nothing to compile, and the text counts as
  // accepted because no exception is raised.
  if (host == nullptr || window == nullptr || Text.isEmpty()) return;
  // The module and the form object live until the function ends, also when the check throws, so
  // the temporary registration is always taken back.
  TDesignerCheckModule check(*host, window->Table());
  const TDesignerFormObject object(*host, window->Language().ClassName);
  const std::u16string text = Text.toStdU16String();
  if (Condition)
    host->CheckCondition(object.Handle(), text, &check.Module());
  else
    host->CheckExpression(object.Handle(), text, &check.Module());
}

// The expression builder over the project's tables with the designed
// window's table chosen; Formula in and, on OK, out.
bool EditDesignedFormula(designers::TLmxFormEditorForm& Editor, const std::vector<nvx::dataset::TNvxDataSet*>& Tables,
                         uint8_t Kind, QString& Formula) {
  shell::dialogs::TLmxExpressionDialog dialog(&Editor);
  dialog.TableList = Tables;
  nvx::dataset::TNvxTable* table = Editor.DataWindow() != nullptr ? Editor.DataWindow()->Table() : nullptr;
  if (table != nullptr) dialog.SelectTable(*table);
  // Declared outside the call so that the module stays alive while the dialog holds its address.
  // Without a scripting host it remains empty and the dialog gets null.
  std::optional<TDesignerCheckModule> check;
  if (Editor.Scripting() != nullptr) check.emplace(*Editor.Scripting(), table);
  dialog.SetFormula(Formula);
  // Kind 1 asks for a condition; every other kind is treated as an expression.
  const int result = dialog.Execute({.CurrentTable = dialog.CurrentTable,
                                     .CheckModule = check ? &check->Module() : nullptr,
                                     .IsCondition = Kind == 1});
  // On cancel Formula keeps the caller's text, as it is only assigned below.
  if (result != QDialog::Accepted) return false;
  Formula = dialog.GetFormula();
  return true;
}

// The expression builder over the project's tables with Table chosen, the
// text checked as an expression over it: a key of a table link.
std::optional<QString> EditLinkFormula(QWidget* Parent, TNvxEasyScripting& Host,
                                       const std::vector<nvx::dataset::TNvxDataSet*>& Tables,
                                       nvx::dataset::TNvxTable& Table, const QString& Formula) {
  // Unlike EditDesignedFormula it always has a host and a table, so the check module is always
  // passed.
  shell::dialogs::TLmxExpressionDialog dialog(Parent);
  dialog.TableList = Tables;
  dialog.SelectTable(Table);
  TDesignerCheckModule check(Host, &Table);
  dialog.SetFormula(Formula);
  if (dialog.Execute({.CurrentTable = dialog.CurrentTable, .CheckModule = &check.Module(), .IsCondition = false}) !=
      QDialog::Accepted)
    return std::nullopt;
  // An empty formula confirmed with OK comes back as an empty string, which the caller can tell
  // from a cancel, reported as nullopt.
  return dialog.GetFormula();
}

// The path of the table Name beside Family's table: in its folder or its
// single-file database ("\\" and the file), or as bare as its own path.
std::string KeywordTablePath(const TLmxProjectFamily& Family, const std::string& Name) {
  // For the family file data/kunden.dat and the name Worte, the last separator is at 4, the place
  // is "data/" and the result data/Worte.dat. A family file without a separator gives just
  // Worte.dat.
  const size_t slash = Family.FileName.find_last_of("/\\");
  const std::string place = slash == std::string::npos ? std::string() : Family.FileName.substr(0, slash + 1);
  // The name must be longer than the extension itself, so a bare ".dat" gets another one appended.
  // Each result therefore ends in a four-character extension, which AddKeywordTable cuts off
  // again.
  const bool hasExtension = Name.size() > 4 && NvxSameText(Name.substr(Name.size() - 4), ".dat");
  return place + (hasExtension ? Name : Name + ".dat");
}

} // namespace

TLmxDesignerEditors::TLmxDesignerEditors(TLmxFrame& Frame) : TLmxFrameEditors(Frame), frame_(Frame) {
  // The factories run later, once per request, and reach the frame through this object.
  SetFactory(TLmxEditorKind::ModuleEditor, [this](const TLmxElementRequest& Request) { return CreateModuleEditor(Request); });
  SetFactory(TLmxEditorKind::FormEditor, [this](const TLmxElementRequest& Request) { return CreateFormEditor(Request); });
  SetFactory(TLmxEditorKind::ReportEditor, [this](const TLmxElementRequest& Request) { return CreateReportEditor(Request); });
  SetFactory(TLmxEditorKind::DataModel, [this](const TLmxElementRequest& Request) { return CreateDataModel(Request); });
}

// The editor gets its project, name, host and tables before LoadModule, and its handlers after it.
std::unique_ptr<TLmxStandardForm> TLmxDesignerEditors::CreateModuleEditor(const TLmxElementRequest& Request) {
  std::unique_ptr<designers::TLmxModuleForm> editor(designers::LmxCreateModuleForm(nullptr));
  editor->Project = Request.Project;
  editor->ModuleName = Request.CompleteName;
  editor->SetFileName(Request.FileName);
  editor->SetScripting(&frame_.ScriptingHost());
  // GetTable hands over a table of its own, which the editor then owns. Without a family, or when
  // no table comes back, the editor has no primary table.
  if (!Request.FamilyName.empty())
    if (std::unique_ptr<nvx::dataset::TNvxTable> table = frame_.GetTable(Request.FamilyName))
      editor->SetPrimaryTable(std::move(table));
  // These pointers are only borrowed from the request, in contrast to the primary table.
  editor->SetProjectTables(DataSetsOf(Request));
  editor->LoadModule();
  editor->OnCompile = [this](designers::TLmxModuleForm& Sender, bool& Success) {
    Success = frame_.Runner().CompileForEditor(Sender);
  };
  editor->OnSearchInProject = [this](designers::TLmxModuleForm&) { frame_.SearchInProject(); };
  // Keeps the module's name instead of a pointer and looks it up on each run, so a module that was
  // renamed or removed meanwhile is simply not run.
  editor->OnRunProcedure = [this, name = Request.CompleteName](designers::TLmxModuleForm&) {
    if (TLmxProjectModule* module = dynamic_cast<TLmxProjectModule*>(
            frame_.Project() != nullptr ? frame_.Project()->FindElementByQualifiedName(name) : nullptr))
      frame_.Runner().ChooseAndRunProcedure(*module);
  };
  return editor;
}

std::unique_ptr<TLmxStandardForm> TLmxDesignerEditors::CreateFormEditor(const TLmxElementRequest& Request) {
  designers::TLmxFormEditorRequest request;
  request.Project = Request.Project;
  request.Scripting = &frame_.ScriptingHost();
  request.FileName = Request.FileName;
  // The table comes from the requester's callback and moves into the editor with the request.
  // Without the callback the editor is opened without a table.
  if (Request.FormEditor.TableForFamily) request.Table = Request.FormEditor.TableForFamily();
  request.ElementName = Request.CompleteName;
  const auto* form = dynamic_cast<const TLmxProjectForm*>(
      Request.Project != nullptr ? Request.Project->FindElementByQualifiedName(Request.CompleteName) : nullptr);
  // An element that is not found, or is no form, leaves the class name empty.
  if (form != nullptr) request.ClassName = LmxFormClassName(*form);
  request.Caption = Request.Caption.toStdString();
  std::unique_ptr<designers::TLmxFormEditorForm> editor(designers::OpenFormEditor(std::move(request)));
  if (editor == nullptr) return nullptr; // the reader's message was shown
  AddElementPalettes(*editor, Request);
  // Each call returns a table that belongs to the editor asking for it.
  editor->OnGetTable = [this](const std::string& FamilyName) { return frame_.GetTable(FamilyName); };
  AnswerProjectQuestions(*editor, Request);
  // Copied because the handlers run long after this call, when the request may be gone. Each
  // lambda holds its own copy, and a callback that is not set makes its handler do nothing.
  const TLmxFormEditorCallbacks callbacks = Request.FormEditor;
  editor->OnNewAction = [callbacks](std::string& ActionName) {
    if (callbacks.InsertProcedure) callbacks.InsertProcedure(ActionName);
  };
  editor->OnSaveForm = [callbacks](designers::TLmxFormEditorForm&) {
    if (callbacks.Save) callbacks.Save();
  };
  editor->OnTestForm = [callbacks](designers::TLmxFormEditorForm&) {
    if (callbacks.Test) callbacks.Test();
  };
  return editor;
}

void TLmxDesignerEditors::AnswerProjectQuestions(designers::TLmxFormEditorForm& Editor,
                                                 const TLmxElementRequest& Request) {
  TLmxProject* project = Request.Project;
  // Without a project the handlers stay unset, including those for formulas and text checks.
  if (project == nullptr) return;
  // The form is looked up by name each time the editor asks, so the answer follows changes to the
  // project's lists.
  Editor.OnGetFamilyModules = [project, name = Request.CompleteName] {
    return DesignerFamilyModules(*project, DesignedFormElement(project, name));
  };
  Editor.OnGetFormsOfFamily = [project](const QString& Family) { return DesignerFormsOfFamily(*project, Family); };
  Editor.OnGetTableFamilyFiles = [project] { return DesignerTableFamilyFiles(*project); };
  // The editor owns these answers: they never outlive it.
  designers::TLmxFormEditorForm* editor = &Editor;
  // The table list is fixed when the editor opens, while the host and the designed window are
  // taken from the editor at each call.
  Editor.OnEditFormula = [editor, tables = DataSetsOf(Request)](uint8_t Kind, QString& Formula) {
    return EditDesignedFormula(*editor, tables, Kind, Formula);
  };
  // The handler has no result: a text that does not compile is reported by the exception from
  // CheckDesignedText.
  Editor.OnCheckText = [editor](bool Condition, const QString& Text) { CheckDesignedText(*editor, Condition, Text); };
}

void TLmxDesignerEditors::AddElementPalettes(designers::TLmxFormEditorForm& Editor, const TLmxElementRequest& Request) {
  auto* standard = new designers::TLmxElementPalette;
  standard->setObjectName(QStringLiteral("StandardPalette"));
  designers::FillStandardPalette(*standard);
  // Stays null when the family has no open table. The editor then gets only the standard palette,
  // and the drag handler below has to allow for that.
  designers::TLmxElementPalette* fields = nullptr;
  if (Request.FamilyTable != nullptr && Request.FamilyTable->Active()) {
    fields = new designers::TLmxElementPalette;
    fields->setObjectName(QStringLiteral("TablePalette"));
    designers::FillTablePalette(*fields, *Request.FamilyTable);
  }
  // The frame shows them on its element pages while the editor is active.
  Editor.SetElementPages(standard, fields);
  // Both palettes are the editor's: they live as long as it does.
  Editor.OnDraggedPrototype = [standard, fields](const QMimeData& Data) -> controls::ILmxMaskControl* {
    // The standard palette is asked first, and the field palette only when the first does not know
    // the dragged data. Null means that neither does.
    if (controls::ILmxMaskControl* prototype = standard->DraggedPrototype(Data)) return prototype;
    return fields != nullptr ? fields->DraggedPrototype(Data) : nullptr;
  };
}

std::unique_ptr<TLmxStandardForm> TLmxDesignerEditors::CreateReportEditor(const TLmxElementRequest& Request) {
  // The scripting host and the borrowed tables go in at opening, because the report is loaded by
  // this one call.
  std::unique_ptr<designers::TLmxReportForm> editor = designers::OpenReportEditor(
      nullptr, Request.FileName, TablesOf(Request), Request.FamilyName, &frame_.ScriptingHost());
  if (editor == nullptr) return nullptr; // the reason was shown
  editor->OnRun = [this, name = Request.CompleteName](designers::TLmxReportForm&, bool Preview, bool Debug) {
    // A debug run goes to the preview even when Preview is false. Only a run with neither flag
    // gets destination 0. The report is run by its name, not through the editor's object.
    frame_.Runner().RunElement(name, nullptr, Debug, Preview || Debug ? kLmxDestinationPreview : 0);
  };
  return editor;
}

std::unique_ptr<TLmxStandardForm> TLmxDesignerEditors::CreateDataModel(const TLmxElementRequest& Request) {
  auto model = std::make_unique<designers::TDataModelFrm>(nullptr);
  model->SetDatabase(&frame_.ProjectDb());
  model->SetTables(TablesOf(Request));
  // Kept as a copy for the handlers, which are called while the window is open and not during this
  // method.
  const TLmxDataModelCallbacks callbacks = Request.DataModel;
  // Editing and viewing share one callback; its second argument is true for viewing only.
  model->OnEditTableStructure = [callbacks](designers::TDataModelFrm&, const std::string& Table) {
    if (callbacks.TableDesigner) callbacks.TableDesigner(Table, false);
  };
  model->OnViewTableStructure = [callbacks](designers::TDataModelFrm&, const std::string& Table) {
    if (callbacks.TableDesigner) callbacks.TableDesigner(Table, true);
  };
  model->OnRenameTable = [callbacks](designers::TDataModelFrm&, const std::string& Table) {
    if (callbacks.RenameTable) callbacks.RenameTable(Table);
  };
  model->OnCreateFulltextIndex = [callbacks](designers::TDataModelFrm&, const std::string& Table) {
    if (callbacks.FullTextIndex) callbacks.FullTextIndex(Table);
  };
  // Handled here and not by a callback. A table whose family the frame does not find is left out
  // of the project.
  model->OnKeywordTableMade = [this](designers::TDataModelFrm&, const std::string& Table, const std::string& KeywordTable) {
    if (const TLmxProjectFamily* family = frame_.FamilyOfTable(Table)) AddKeywordTable(*family, KeywordTable);
  };
  model->OnLinksChanged = [this, callbacks](designers::TDataModelFrm&) {
    // Without a listener the links are not even read from the session. When the session gives
    // none, the listener is not called, so nothing is overwritten with an empty text.
    if (!callbacks.LinksChanged) return;
    if (const std::optional<std::string> links = frame_.SessionTableLinks()) callbacks.LinksChanged(*links);
  };
  // The link's table arrives with each call, while the list to choose from is the one from the
  // time of opening.
  model->FormulaEditor = [this, tables = DataSetsOf(Request)](nvx::dataset::TNvxTable& Table, const QString& Text) {
    return EditLinkFormula(&frame_, frame_.ScriptingHost(), tables, Table, Text);
  };
  // Comes last, when the database, the tables and the handlers are in place.
  model->SyncBoxes();
  return model;
}

std::unique_ptr<nvx::forms::TLmxDataWindow>
TLmxDesignerEditors::CreateTableWindow(const TLmxElementRequest& /*Request*/,
                                       std::unique_ptr<nvx::dataset::TNvxTable> Table) {
  auto window = std::make_unique<designers::TLmxTableWindow>();
  // Ownership of the table passes to the window, so the caller must not use it afterwards.
  window->SetTable(std::move(Table));
  return window;
}

// Returns what the designer reports, or false when the family has no table component. ReadOnly has
// no effect together with Create.
bool TLmxDesignerEditors::RunTableDesigner(TLmxProjectFamily& Family, bool Create, bool ReadOnly) {
  using designers::TNvxTableDesignerMode;
  if (Create) {
    // The family joins the project once its table is made.
    const std::unique_ptr<nvx::dataset::TNvxTable> table = frame_.CreateFamilyTable(Family);
    // The new table object lives only for this dialog. No holds are released, as no existing table
    // is changed.
    return designers::NvxRunTableDesigner(&frame_, *table, TNvxTableDesignerMode::NewTable);
  }
  nvx::dataset::TNvxTable* table = frame_.FamilyTableComponent(Family);
  if (table == nullptr) return false;
  // Viewing changes nothing, so it leaves the object model registered and the table open.
  std::optional<TTableHoldsReleased> released;
  if (!ReadOnly) released.emplace(frame_);
  // Declared after the holds and therefore destroyed first: the table is open again before the
  // object model is registered. Swapping the two would register the model over a closed table.
  const TClosedWhileChanging closed(ReadOnly ? nullptr : table);
  return designers::NvxRunTableDesigner(&frame_, *table,
                                        ReadOnly ? TNvxTableDesignerMode::ViewStructure : TNvxTableDesignerMode::EditStructure);
}

bool TLmxDesignerEditors::RunFullTextIndexWizard(TLmxProjectFamily& Family) {
  nvx::dataset::TNvxTable* table = frame_.FamilyTableComponent(Family);
  if (table == nullptr) return false;
  // Declared before the wizard, so the wizard is gone by the time the object model is registered
  // again.
  const TTableHoldsReleased released(frame_);
  designers::TFxtBrownieForm wizard(&frame_);
  wizard.SetTable(table);
  // Ready is read after SetTable and before the dialog is shown; when it is false the wizard never
  // appears and the result is false.
  if (!wizard.Ready) return false;
  const bool done = platform::ui::DialogService::Exec(wizard) == QDialog::Accepted;
  // Only a wizard that was accepted and made a keyword table adds one to the project.
  if (done && wizard.MadeKeywordTable()) AddKeywordTable(Family, wizard.KeywordTableName);
  return done;
}

// Called after the table has been made; this method only enters it as a family of its own.
void TLmxDesignerEditors::AddKeywordTable(const TLmxProjectFamily& MainFamily, const std::string& Name) {
  TLmxProject* project = frame_.Project();
  if (project == nullptr || Name.empty()) return;
  const std::string path = KeywordTablePath(MainFamily, Name);
  // Making an index again for the same keyword table must not enter its family twice.
  if (project->FindFamilyByPath(path) != nullptr) return;
  TLmxProjectFamily& family = project->AddTable(path);
  const std::string file = LmxNameOf(path);
  // Worte.dat has 9 characters, so the first 5 remain and the family is called Worte. The cut
  // relies on the extension that KeywordTablePath guarantees. The name is set before the frame
  // gets the family.
  family.Name = file.substr(0, file.size() - 4); // without ".dat"
  // Starts as false, so the family counts as refused unless the frame reports otherwise.
  bool added = false;
  frame_.AddTable(family, added, false);
  if (!added) {
    // Undoes AddTable on the project so that no family without a frame entry stays behind. The
    // reference must not be used after this call.
    project->RemoveFamily(family);
    return;
  }
  // Reached only after success; an early return leaves the project unmodified.
  frame_.ProjectWindow().ProjectChanged();
  frame_.ProjectWindow().SetModified(true);
}
