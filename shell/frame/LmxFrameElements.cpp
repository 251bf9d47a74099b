// The windows of project elements: finding or making them, the data windows
// and table windows of forms and tables, record selection for programs,
// closing windows before a table changes, inserting procedures for the form
// editor, renaming a table, and the project window's events.
#include "shell/frame/LmxFrameFrm.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCoreApplication>
#include <QPrinter>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "forms/config/LmxDataWndConfig.h"
#include "forms/reporting/LmxReportPreviewFrm.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/frame/LmxFrameElementsText.h"
#include "shell/frame/LmxFrameGlobalHost.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/project/LmxProject.h"
#include "shell/projectwnd/LmxProjectFrm.h"

using nvx::forms::TLmxDataWindow;
using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

QString ElementErrorText(const std::exception& Error) { return QString::fromUtf8(Error.what()); }

// The error_code overload makes a failed query count as "not there" instead of throwing. A folder
// of that name does not pass either.
bool ElementFileExists(const std::string& AnsiPath) {
  std::error_code error;
  return !AnsiPath.empty() && std::filesystem::is_regular_file(NvxAnsiToUtf8(AnsiPath), error);
}

// Qt keeps override cursors on a stack, so a push needs exactly one pop. The destructor does it on
// early returns and exceptions too; a copy would pop a second time, hence the deleted copy
// operations.
class TLmxElementWaitCursor {
public:
  TLmxElementWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TLmxElementWaitCursor() { QApplication::restoreOverrideCursor(); }
  TLmxElementWaitCursor(const TLmxElementWaitCursor&) = delete;
  TLmxElementWaitCursor& operator=(const TLmxElementWaitCursor&) = delete;
};

// Sets a flag for the lifetime of the object.
class TLmxElementFlagScope {
public:
  // The end of the scope writes false, not the earlier value, so scopes on one flag must not be
  // nested. ShowLinkedRecords and SelectRecords keep to this by testing modalActive_ before they
  // reach RunStepWindow.
  explicit TLmxElementFlagScope(bool& Flag) : flag_(Flag) { flag_ = true; }
  ~TLmxElementFlagScope() { flag_ = false; }
  TLmxElementFlagScope(const TLmxElementFlagScope&) = delete;
  TLmxElementFlagScope& operator=(const TLmxElementFlagScope&) = delete;

private:
  bool& flag_;
};

// A table file's name without folder and extension.
std::string ElementTableStem(const std::string& FileName) {
  const std::string name = LmxNameOf(FileName);
  // Only the last dot counts: "kunden.alt.dat" gives "kunden.alt", and a name without a dot comes
  // back whole.
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string ReadElementFile(const std::string& AnsiPath) {
  // Binary mode leaves line ends and bytes as they are on disk, so reading does not alter text
  // that is later written back.
  std::ifstream in(NvxAnsiToUtf8(AnsiPath), std::ios::binary);
  if (!in) throw std::runtime_error("Die Datei " + NvxAnsiToUtf8(AnsiPath) + " kann nicht gelesen werden.");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the file and renamed: a failed write leaves the old file.
void WriteElementFile(const std::string& AnsiPath, const std::string& Text) {
  const std::filesystem::path path(NvxAnsiToUtf8(AnsiPath));
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename, which must not happen while the file is
    // still being written.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << Text;
    // Small texts may sit in the stream's buffer until the flush, so this is where a full disk
    // shows. The partial file is removed with its own error ignored, which keeps the exception
    // about the real failure.
    if (!out.flush()) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("Die Datei " + path.string() + " kann nicht geschrieben werden.");
    }
  }
  std::filesystem::rename(temporary, path);
}

int32_t ElementNodeKindOf(const TLmxProjectElement& Element) {
  return shell::projectwnd::TLmxProjectWindow::ElementNodeKind(Element);
}

// The module a window of kind 5 or 9 edits: a module element, or the module
// of a form (by the form's or the module's complete name).
TLmxProjectModule* ElementModuleOfName(const TLmxProject& Project, const std::string& CompleteName) {
  // Three attempts in order: the name as a module, the name as a form, and last the form's
  // complete name plus "." plus its module's name. With a form "kunden.eingabe" whose module is
  // "modul", "kunden.eingabe" succeeds in the second attempt and "kunden.eingabe.modul" in the
  // third at the latest.
  TLmxProjectElement* element = Project.FindElementByQualifiedName(CompleteName);
  if (auto* module = dynamic_cast<TLmxProjectModule*>(element)) return module;
  if (auto* form = dynamic_cast<TLmxProjectForm*>(element)) return &form->Module();
  for (int32_t f = 0; f < Project.FamilyCount(); ++f) {
    const TLmxProjectFamily& family = Project.Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e)
      if (auto* form = dynamic_cast<TLmxProjectForm*>(&family.Elements(e));
          form != nullptr && NvxSameText(form->GetCompleteName() + "." + form->Module().Name, CompleteName))
        return &form->Module();
  }
  return nullptr;
}

// The form whose module is Module, or null.
TLmxProjectForm* ElementFormOfModule(const TLmxProject& Project, const TLmxProjectModule& Module) {
  // Compares addresses, not names, so two forms whose modules share a name are told apart. Callers
  // take null to mean a module standing on its own, which is opened as kind 5 instead of 9.
  for (int32_t f = 0; f < Project.FamilyCount(); ++f) {
    const TLmxProjectFamily& family = Project.Families(f);
    for (int32_t e = 0; e < family.ElementCount(); ++e)
      if (auto* form = dynamic_cast<TLmxProjectForm*>(&family.Elements(e));
          form != nullptr && &form->Module() == &Module)
        return form;
  }
  return nullptr;
}

// Accepts both separators, whichever comes last; a path that ends in one gives an empty string.
std::string ElementFileWithoutFolder(const std::string& Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// The module or job whose file is FileName (with a folder) or whose name it
// is; without a folder, else the one whose file has that name (the debugger
// names a module by its file name without folder).
TLmxProjectElement* ElementSourceOf(const TLmxProject& Project, const std::string& FileName) {
  const bool hasFolder = FileName.find_first_of("/\\") != std::string::npos;
  if (TLmxProjectElement* element = hasFolder ? Project.FindElementByPath(FileName) : Project.FindElement(FileName))
    return element;
  // With a folder the ByFile argument makes no difference, as both passes compare the full path.
  // Without one, the first pass compares element names and the second the file names stripped of
  // their folder.
  const auto matches = [&](const TLmxProjectElement& Element, bool ByFile) {
    if (hasFolder) return NvxSameText(Element.FileName, FileName);
    return ByFile ? NvxSameText(ElementFileWithoutFolder(Element.FileName), FileName) : NvxSameText(Element.Name, FileName);
  };
  // A name match anywhere in the project wins over a file name match, because the second pass
  // starts only after all families were searched by name. Jobs and modules are compared in the
  // second pass only; form modules in both. Example: "eingabe.mod" matches no name, so the second
  // pass returns the source whose file is "daten/eingabe.mod".
  for (const bool byFile : {false, true})
    for (int32_t f = 0; f < Project.FamilyCount(); ++f) {
      const TLmxProjectFamily& family = Project.Families(f);
      for (int32_t e = 0; e < family.ElementCount(); ++e) {
        TLmxProjectElement& element = family.Elements(e);
        const bool source = element.Kind() == TLmxElementKind::Job || element.Kind() == TLmxElementKind::Module;
        if (byFile && source && matches(element, true)) return &element;
        if (auto* form = dynamic_cast<TLmxProjectForm*>(&element); form != nullptr && matches(form->Module(), byFile))
          return &form->Module();
      }
    }
  return nullptr;
}

// A report's preview with the module its expressions run in.
class TLmxFrameReportPreview : public nvx::reporting::TLmxReportPreviewForm {
public:
  TLmxFrameReportPreview(QPrinter& Printer, TNvxEasyScripting& Host) : TLmxReportPreviewForm(Printer) {
    module_.Scripting = &Host;
    Adapter().SetModule(&module_);
  }
  // module_ is destroyed before the base class, which owns the adapter's side of the link. Taking
  // the pointer back first keeps the base destructor from meeting a module that is already gone.
  ~TLmxFrameReportPreview() override { Adapter().SetModule(nullptr); }
  TLmxFrameReportPreview(const TLmxFrameReportPreview&) = delete;
  TLmxFrameReportPreview& operator=(const TLmxFrameReportPreview&) = delete;

private:
  TNvxEasyModule module_;
};

const QString kCannotOpenElement = QString::fromUtf8("Projektelement '%1' kann nicht geöffnet werden - %2");
const QString kNoEditorInstalled = QString::fromUtf8("für diese Art von Projektelement ist kein Editor installiert");
const QString kNoNestedModal = QString::fromUtf8("Das Datenfenster kann nicht angezeigt werden. \r\n"
                                                 "Das Verschachteln modaler Fenster ist nicht möglich.");

} // namespace

// ---- captions and look-ups

TNvxEasyScripting& TLmxFrame::ScriptingHost() {
  // Made on first use and kept until ReleaseScripting. It reaches scripting_ only after Open, so
  // an Open that throws leaves the member null and the next call starts afresh. Database name and
  // search path are taken from the frame at this moment, before the session opens.
  if (scripting_ == nullptr) {
    auto host = std::make_unique<TNvxEasyScripting>();
    host->DatabaseName = projectDb_->DatabaseName();
    if (project_ != nullptr) host->SearchPaths = project_->ProjectFolder();
    host->Open();
    host->OnProgramNeeded = [this](TNvxEasyScripting& Host, bool& Loaded) { ProgramNeeded(Host, Loaded); };
    // A paused program shows its line and variables in the frame.
    host->OnDebugPaused = [this](TNvxEasyScripting&) { Runner().DebugPaused(); };
    scripting_ = std::move(host);
  }
  return *scripting_;
}

TLmxFrameRunner& TLmxFrame::Runner() {
  // Made on first use like the scripting host, which it creates too if needed. The runner is built
  // on *host before the pointer moves into runHost_; moving a unique_ptr does not move the object,
  // so that reference stays good.
  if (runner_ == nullptr) {
    if (printer_ == nullptr) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    auto host = std::make_unique<TLmxFrameRunHost>(*this, ScriptingHost(), *printer_);
    host->OnRunModuleProcedure = [this](TNvxEasyModule& Module, const std::string& Procedure, bool Debug) {
      globalHost_->Runner().RunModuleProcedure(nullptr, Module, false, Debug, 0, AnsiToQString(Procedure));
    };
    runner_ = std::make_unique<TLmxFrameRunner>(*host);
    runHost_ = std::move(host);
  }
  return *runner_;
}

void TLmxFrame::ReleaseScripting() {
  // Takes things down in reverse order of their making: the runner before its run host, and both
  // before the scripting host the run host was given. ScriptingHost and Runner make new ones on
  // the next call, so references obtained from them must not be kept across this call.
  runner_.reset();
  runHost_.reset();
  if (scripting_ == nullptr) return;
  globalHost_->ReleaseScripting();
  scripting_->Close(); // frees its session's compiler before the session goes
  scripting_.reset();
}

// Kind 0 ignores the name, and kinds 2 and 3 show it in capitals. "kunden" with kind 3 and flag 0
// becomes "KUNDEN"; "Kunden.Eingabe" with kind 4 and flag 1 becomes "Kunden.Eingabe [Entwurf]".
QString TLmxFrame::WindowCaption(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) {
  QString caption = Kind == 0 ? QStringLiteral("Datenmodell") : AnsiToQString(CompleteName);
  if (Kind == 2 || Kind == 3) caption = caption.toUpper();
  if (DesignFlag != 0) caption += QStringLiteral(" [Entwurf]");
  return caption;
}

void TLmxFrame::ShowCannotOpen(const std::string& CompleteName, const QString& Reason) {
  ShowError(kCannotOpenElement.arg(AnsiToQString(CompleteName), Reason));
}

nvx::dataset::TNvxTable* TLmxFrame::FamilyTableComponent(const TLmxProjectFamily& Family) const {
  if (project_ == nullptr) return nullptr;
  // tables_ runs parallel to the project's families: entry f belongs to family f. The second bound
  // covers families that have no table component yet. Families are compared by address, so a copy
  // of a family finds nothing and gives null.
  for (int32_t f = 0; f < project_->FamilyCount() && static_cast<size_t>(f) < tables_.size(); ++f)
    if (&project_->Families(f) == &Family) return tables_[static_cast<size_t>(f)].get();
  return nullptr;
}

// The request borrows the project, the table list and the family's table from the frame and owns
// none of them. An element without a family leaves the two family fields as they were initialised.
TLmxElementRequest TLmxFrame::ElementRequest(const TLmxProjectElement& Element, uint8_t DesignFlag) const {
  TLmxElementRequest request;
  request.CompleteName = Element.GetCompleteName();
  request.FileName = Element.FileName;
  request.Project = project_.get();
  request.Tables = &tables_;
  if (const TLmxProjectFamily* family = Element.Family()) {
    request.FamilyName = family->Name;
    request.FamilyTable = FamilyTableComponent(*family);
  }
  request.Caption = WindowCaption(request.CompleteName, ElementNodeKindOf(Element), DesignFlag);
  return request;
}

// ---- opening

TLmxStandardForm* TLmxFrame::OpenElement(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) {
  // Name, kind and design flag together identify a window. A form's data window (flag 0) and its
  // editor (flag 1) can therefore be open side by side, while a second request for either one just
  // brings it to the front.
  if (TLmxStandardForm* open = FindElementWindow(CompleteName, Kind, DesignFlag)) {
    ActivateWindow(*open);
    return open;
  }
  return CreateElementWindow(CompleteName, Kind, DesignFlag);
}

TLmxStandardForm* TLmxFrame::CreateElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) {
  if (project_ == nullptr) return nullptr;
  if (!projectWindow_->FindNode(CompleteName, Kind)) {
    ShowCannotOpen(CompleteName, QStringLiteral("Projektknoten kann nicht gefunden werden"));
    return nullptr;
  }
  // Kinds below 4 and kind 8 skip the file test. An element that is not found passes it as well,
  // since MakeElementWindow answers null for that case; only a known element with a missing file
  // is reported here.
  if (Kind >= 4 && Kind != 8) {
    const TLmxProjectElement* element = Kind == 5 || Kind == 9 ? ElementModuleOfName(*project_, CompleteName)
                                                               : project_->FindElementByQualifiedName(CompleteName);
    if (element != nullptr && !ElementFileExists(element->FileName)) {
      ShowCannotOpen(CompleteName,
                     QString::fromUtf8("die Datei '%1' existiert nicht").arg(AnsiToQString(element->FileName)));
      return nullptr;
    }
  }
  // Both guards last until the method returns, so the wait cursor and the update hold also cover
  // registration and RunOnOpen.
  TLmxElementWaitCursor cursor;
  TLmxScreenUpdateHold hold;
  std::unique_ptr<TLmxStandardForm> window;
  try {
    window = MakeElementWindow(CompleteName, Kind, DesignFlag);
  } catch (const std::exception& Error) {
    // For a form the message is left out if a window with this identity exists in spite of the
    // exception; for the other kinds it is shown in any case.
    if (Kind != 4 || FindElementWindow(CompleteName, Kind, DesignFlag) == nullptr)
      ShowCannotOpen(CompleteName, ElementErrorText(Error));
    return nullptr;
  }
  if (window == nullptr) return nullptr;
  // These three values are the identity later look-ups compare, so they are set before the window
  // joins the frame's children.
  window->ElementKind = Kind;
  window->ElementName = CompleteName;
  window->DesignFlag = DesignFlag;
  // release() ends this method's ownership; the pointer returned to the caller is for use only and
  // must not be deleted there.
  TLmxStandardForm& registered = *window.release();
  RegisterChildWindow(registered);
  // Runs last because whatever the opening step starts should find the window registered and
  // carrying its name and kind.
  if (auto* data = dynamic_cast<TLmxDataWindow*>(&registered)) data->RunOnOpen();
  return &registered;
}

// Builds the window without registering it; CreateElementWindow does that. Null means there is no
// window to show, and exceptions are left to the caller to report.
std::unique_ptr<TLmxStandardForm> TLmxFrame::MakeElementWindow(const std::string& CompleteName, int32_t Kind,
                                                               uint8_t DesignFlag) {
  switch (Kind) {
  case 0: {
    // The data model is no project element, so ElementRequest cannot fill this request.
    // CompleteName stays empty, which is why MakeEditor supplies a name of its own for the hint.
    TLmxElementRequest request;
    request.Project = project_.get();
    request.Tables = &tables_;
    request.Caption = WindowCaption(CompleteName, 0, DesignFlag);
    request.DataModel = DataModelCallbacks();
    return MakeEditor(TLmxEditorKind::DataModel, request);
  }
  case 3: {
    // The hint covers two cases: no editors are installed, or they offer no table window, as with
    // TLmxFrameEditors, whose CreateTableWindow returns null. A table outside the project raises
    // an exception instead.
    std::unique_ptr<TLmxStandardForm> window(editors_ != nullptr ? CreateTableWindow(CompleteName) : nullptr);
    if (window == nullptr) AddHint(kCannotOpenElement.arg(AnsiToQString(CompleteName), kNoEditorInstalled));
    return window;
  }
  case 4:
    if (DesignFlag != 0) return MakeFormEditor(CompleteName);
    return std::unique_ptr<TLmxStandardForm>(CreateDataWindow(nullptr, false, CompleteName));
  case 5:
  case 9: {
    TLmxProjectModule* module = ElementModuleOfName(*project_, CompleteName);
    if (module == nullptr) return nullptr;
    TLmxElementRequest request = ElementRequest(*module, DesignFlag);
    // ElementRequest took the family from the module itself. For a module inside a form the form's
    // family replaces it, so the editor gets the table the form works on.
    if (TLmxProjectForm* form = ElementFormOfModule(*project_, *module)) {
      request.FamilyName = form->Family() != nullptr ? form->Family()->Name : std::string();
      if (form->Family() != nullptr) request.FamilyTable = FamilyTableComponent(*form->Family());
    }
    // The name asked for is put back because the window is looked up by it later: a form's module
    // is opened under the form's name plus "." plus the module's name. The caption passes 5 for
    // both kinds, which have the same caption rule.
    request.CompleteName = CompleteName;
    request.Caption = WindowCaption(CompleteName, 5, DesignFlag);
    return MakeEditor(TLmxEditorKind::ModuleEditor, request);
  }
  case 6: {
    const TLmxProjectElement* job = project_->FindElementByQualifiedName(CompleteName);
    if (DesignFlag == 0 || job == nullptr) return nullptr; // jobs run, they have no window
    return MakeEditor(TLmxEditorKind::JobEditor, ElementRequest(*job, DesignFlag));
  }
  case 7: return MakeReportWindow(CompleteName, DesignFlag);
  default: return nullptr;
  }
}

TLmxDataModelCallbacks TLmxFrame::DataModelCallbacks() {
  TLmxDataModelCallbacks callbacks;
  callbacks.FullTextIndex = [this](const std::string& Table) {
    TLmxProjectFamily* family = FamilyOfTable(Table);
    // The closing step stands last in the condition because it may ask the user and close windows,
    // which would be for nothing if the family or the editors were missing.
    if (family == nullptr || editors_ == nullptr || !CloseWindowsForRestructure(Table)) return;
    try {
      if (editors_->RunFullTextIndexWizard(*family)) projectWindow_->SelectNode(family->Name, 2);
    } catch (const std::exception& Error) {
      ShowError(ElementErrorText(Error));
    }
  };
  callbacks.TableDesigner = [this](const std::string& Table, bool ReadOnly) {
    // Looking at a table read-only leaves its windows open; only a change to its structure
    // requires them closed.
    if (ReadOnly || CloseWindowsForRestructure(Table)) DesignTable(Table, ReadOnly);
  };
  callbacks.RenameTable = [this](const std::string& Table) { RenameTable(Table); };
  callbacks.LinksChanged = [this](const std::string& LinksText) {
    if (project_ == nullptr) return;
    // The links are only put into the project object and the project window is marked as modified;
    // this callback writes no file.
    project_->TableLinks = LinksText;
    projectWindow_->SetModified(true);
  };
  callbacks.SelectTable = [this](const std::string& Table) {
    if (const TLmxProjectFamily* family = FamilyOfTable(Table)) projectWindow_->SelectNode(family->Name, 2);
  };
  return callbacks;
}

void TLmxFrame::ShowSourcePosition(const std::string& FileName, int Line, int Column) {
  // Sources are not shown in user mode. Otherwise SourceEditorFor opens the window if it is not
  // open yet, so one call both opens the source and jumps to the place.
  if (userModeLevel_ != 0) return;
  ILmxElementSourceEditor* editor = SourceEditorFor(FileName);
  if (editor == nullptr) {
    ShowError(QString::fromUtf8("Element \"%1\" of required type not found.").arg(AnsiToQString(LmxNameOf(FileName))));
    return;
  }
  if (Line > 0) editor->SetCursorPosition(Line, std::max(Column, 1));
  editor->FocusEditor();
}

std::unique_ptr<TLmxStandardForm> TLmxFrame::MakeEditor(TLmxEditorKind Kind, const TLmxElementRequest& Request) {
  // Works on a copy so that each editor receives the jump callback without its caller having to
  // set it.
  TLmxElementRequest request = Request;
  request.ShowSourcePosition = [this](const std::string& FileName, int Line, int Column) {
    ShowSourcePosition(FileName, Line, Column);
  };
  std::unique_ptr<TLmxStandardForm> window = editors_ != nullptr ? editors_->CreateEditor(Kind, request) : nullptr;
  if (window == nullptr) {
    const std::string name = Kind == TLmxEditorKind::DataModel ? std::string("Datenmodell") : Request.CompleteName;
    AddHint(kCannotOpenElement.arg(AnsiToQString(name), kNoEditorInstalled));
    return nullptr;
  }
  window->setWindowTitle(Request.Caption);
  return window;
}

std::unique_ptr<TLmxStandardForm> TLmxFrame::MakeFormEditor(const std::string& CompleteName) {
  const TLmxProjectElement* form = project_->FindElementByQualifiedName(CompleteName);
  if (form == nullptr) return nullptr;
  TLmxElementRequest request = ElementRequest(*form, 1);
  // The callbacks keep the complete name by value rather than the element pointer, so each call
  // looks the form up again and none depends on the element object staying alive.
  request.CreateDataWindow = [this, CompleteName](QWidget& EditArea) {
    return CreateDataWindow(&EditArea, true, CompleteName);
  };
  request.FormEditor.Save = [this, CompleteName] { SaveFormFromEditor(CompleteName); };
  request.FormEditor.Test = [this, CompleteName] {
    // The editor is looked up when the test is asked for, because its window does not exist yet
    // while this request is being filled.
    if (TLmxStandardForm* editor = FindElementWindow(CompleteName, 4, 1)) TestFormFromEditor(*editor, CompleteName);
  };
  request.FormEditor.InsertProcedure = [this, CompleteName](std::string& Name) { InsertProcedure(CompleteName, Name); };
  const std::string family = form->Family() != nullptr ? form->Family()->Name : std::string();
  request.FormEditor.TableForFamily = [this, family] { return GetTable(family); };
  return MakeEditor(TLmxEditorKind::FormEditor, request);
}

std::unique_ptr<TLmxStandardForm> TLmxFrame::MakeReportWindow(const std::string& CompleteName, uint8_t DesignFlag) {
  const TLmxProjectElement* report = project_->FindElementByQualifiedName(CompleteName);
  if (report == nullptr) return nullptr;
  if (DesignFlag != 0) {
    // Only one report may be in its editor at a time. Answering no, or a window that does not
    // close, ends the call with null and leaves the existing editor alone.
    for (const auto& child : children_) {
      if (!child || child->ElementKind != 7 || child->DesignFlag == 0) continue;
      const QString question = QString::fromUtf8("Es ist nicht möglich mehrere Berichte gleichzeitig zu bearbeiten.\r\n"
                                                 "Soll der Editor für %1 jetzt geschlossen werden?")
                                   .arg(AnsiToQString(child->ElementName));
      if (DialogService::Message(this, TMessageKind::Confirmation, question, platform::ui::TMessageButtons::YesNo) !=
              platform::ui::IdYes ||
          !CloseWindow(*child))
        return nullptr;
      QCoreApplication::processEvents();
      // Closing a window can change children_, so the loop must end here instead of stepping on
      // through the list.
      break;
    }
    return MakeEditor(TLmxEditorKind::ReportEditor, ElementRequest(*report, DesignFlag));
  }
  // Without its editor a report shows its pages.
  if (printer_ == nullptr) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  auto preview = std::make_unique<TLmxFrameReportPreview>(*printer_, ScriptingHost());
  preview->setWindowTitle(WindowCaption(CompleteName, 7, 0));
  preview->LoadReport(report->FileName);
  std::vector<nvx::dataset::TNvxTable*> tables;
  for (const auto& table : tables_) tables.push_back(table.get());
  preview->SetTables(std::move(tables));
  if (report->Family() != nullptr) preview->SetPrimaryTable(report->Family()->Name);
  try {
    // Only a failing run is caught here, and the preview is still returned. Errors from the steps
    // above, such as LoadReport, travel on to CreateElementWindow, which reports them and gives no
    // window.
    preview->RunReport();
  } catch (const nvx::reporting::EReportRun& Error) {
    ShowError(ElementErrorText(Error)); // the pages made so far stay
  }
  return preview;
}

// ---- data windows and table windows

TLmxDataWindow* TLmxFrame::CreateDataWindow(QWidget* Owner, bool InEditor, const std::string& CompleteName) {
  return MakeDataWindow(Owner, InEditor, CompleteName, nullptr);
}

TLmxDataWindow* TLmxFrame::MakeDataWindow(QWidget* Owner, bool InEditor, const std::string& CompleteName,
                                          const TLmxTableLink& Link) {
  if (project_ == nullptr) return nullptr;
  auto* form = dynamic_cast<TLmxProjectForm*>(project_->FindElementByQualifiedName(CompleteName));
  // A missing form, family or file gives null without a message. An error while building is shown
  // below and then gives null too, so callers see no exception from that step.
  if (form == nullptr || form->Family() == nullptr || !ElementFileExists(form->FileName)) return nullptr;
  try {
    std::unique_ptr<TLmxDataWindow> window = BuildFormWindow(*form, Owner, InEditor, Link);
    return window.release();
  } catch (const std::exception& Error) {
    ShowError(QString::fromUtf8("Beim Öffnen des Formulares %1 ist ein Fehler aufgetreten: %2")
                  .arg(AnsiToQString(form->Name), ElementErrorText(Error)));
    return nullptr;
  }
}

TLmxDataWindow* TLmxFrame::CreateTableWindow(const std::string& TableName) {
  return MakeTableWindow(TableName, nullptr);
}

// Two different failures: a table outside the project raises an exception, while null means the
// editors have no table window. OpenStepWindow turns each into its own message.
TLmxDataWindow* TLmxFrame::MakeTableWindow(const std::string& TableName, const TLmxTableLink& Link) {
  TLmxProjectFamily* family = FamilyOfTable(TableName);
  if (family == nullptr)
    throw std::runtime_error("Die Tabelle " + NvxAnsiToUtf8(TableName) + " gehört nicht zum Projekt.");
  if (editors_ == nullptr) return nullptr;
  TLmxElementRequest request;
  request.CompleteName = TableName;
  request.FileName = family->FileName;
  request.FamilyName = family->Name;
  request.Caption = WindowCaption(TableName, 3, 0);
  request.Project = project_.get();
  request.Tables = &tables_;
  request.FamilyTable = FamilyTableComponent(*family);
  // The window gets a table component of its own, separate from the frame's in FamilyTable. Index,
  // filter and links set on it therefore leave the frame's table as it is.
  std::unique_ptr<nvx::dataset::TNvxTable> table = CreateFamilyTable(*family);
  // The link has to be set before OpenDataSets below, so that the table opens with its master and
  // detail fields already in place.
  if (Link) Link(*table);
  std::unique_ptr<TLmxDataWindow> window = editors_->CreateTableWindow(request, std::move(table));
  if (window == nullptr) return nullptr;
  window->setWindowTitle(request.Caption);
  window->ElementName = TableName;
  window->ElementKind = 3;
  window->DesignFlag = 0;
  window->SetRights(static_cast<uint8_t>(family->RightsWord & kFormRightsMask));
  ProvideWindowServices(*window);
  window->OpenDataSets(); // raises: the window goes with the error
  return window.release();
}

// ---- records shown or chosen in a window of their own

bool TLmxFrame::FindRecordsWindowElement(const std::string& FormName, const std::string& TableName,
                                         std::string& CompleteName, int32_t& Kind) const {
  // In order of preference: the named form, the family's first form for linked records, and last
  // the plain table window, which user mode does not allow. A form name that is not found falls
  // through to the table. CompleteName and Kind are written only when the result is true.
  if (!FormName.empty())
    if (auto* form = dynamic_cast<TLmxProjectForm*>(project_->FindElement(FormName))) {
      CompleteName = form->GetCompleteName();
      Kind = 4;
      return true;
    }
  TLmxProjectFamily* family = FamilyOfTable(TableName);
  if (family == nullptr) return false;
  if (TLmxProjectForm* form = family->FirstLinkedRecordsForm()) {
    CompleteName = form->GetCompleteName();
    Kind = 4;
    return true;
  }
  if (userModeLevel_ != 0) return false;
  CompleteName = family->Name;
  Kind = 3;
  return true;
}

TLmxDataWindow* TLmxFrame::OpenStepWindow(const std::string& Name, int32_t Kind, bool FormView,
                                          const TLmxTableLink& Link) {
  TLmxDataWindow* window = nullptr;
  try {
    window = Kind == 4 ? MakeDataWindow(nullptr, false, Name, Link) : MakeTableWindow(Name, Link);
  } catch (const std::exception& Error) {
    ShowCannotOpen(Name, ElementErrorText(Error));
    return nullptr;
  }
  if (window == nullptr) {
    // Null for a table window means that no editor is installed and has not been reported yet. For
    // forms MakeDataWindow shows building errors itself, so a message here would repeat them.
    if (Kind == 3) ShowCannotOpen(Name, kNoEditorInstalled);
    return nullptr;
  }
  // Same order as in CreateElementWindow: identity, registration, then RunOnOpen. The form view is
  // set in between, so the opening step already meets the view that was asked for.
  window->ElementKind = Kind;
  window->ElementName = Name;
  RegisterChildWindow(*window);
  window->SetFormView(FormView);
  window->RunOnOpen();
  return window;
}

int32_t TLmxFrame::RunStepWindow(TLmxDataWindow& Window, const std::string& Caption, uint8_t Mode,
                                 nvx::forms::TLmxSelectionList& Selection, const std::string& Buffer,
                                 const std::string& ReturnTo, int32_t ReturnKind) {
  // A QPointer becomes null if the window is destroyed during the modal run; the closing step
  // below is then skipped instead of using a dead reference.
  QPointer<TLmxDataWindow> window(&Window);
  ActivateWindow(Window);
  Window.UpdateStatusBar();
  int32_t result = 0;
  {
    // The flag is true only while the modal selection runs, which lets ShowLinkedRecords and
    // SelectRecords refuse a second one started from inside it. It is cleared on an exception as
    // well.
    TLmxElementFlagScope modal(modalActive_);
    result = Window.ShowModalSelection(Caption, Mode, Selection, Buffer, false);
  }
  if (window) CloseWindow(*window);
  QCoreApplication::processEvents();
  // The way back goes by name and kind, not by pointer, because the earlier window may have been
  // closed meanwhile; OpenElement then makes it again. A kind of -1 stands for "there was no
  // current window".
  if (!ReturnTo.empty() && ReturnKind >= 0) OpenElement(ReturnTo, ReturnKind, 0);
  update();
  return result;
}

QString LmxLinkedRecordsCaption(uint8_t Mode, const std::string& MasterTable, const std::string& DetailFields) {
  // Mode 3 with master "KUNDEN" and detail fields "KundenNr" gives "Mit KUNDEN über KundenNr
  // verknüpfte Datensätze auswählen." A mode above 9 has no verb and gives an empty caption.
  const char* verb = nullptr;
  if (Mode <= 1)
    verb = "betrachten";
  else if (Mode <= 5)
    verb = "auswählen";
  else if (Mode <= 7)
    verb = "bearbeiten";
  else if (Mode <= 9)
    verb = "neu eingeben";
  if (verb == nullptr) return {};
  return QString::fromUtf8("Mit %1 über %2 verknüpfte Datensätze %3.")
      .arg(AnsiToQString(MasterTable), AnsiToQString(DetailFields), QString::fromUtf8(verb));
}

void TLmxFrame::ShowLinkedRecords(const TLmxLinkedRecordsRequest& Request, nvx::forms::TLmxSelectionList& Selection) {
  if (project_ == nullptr) return;
  if (modalActive_) {
    ShowInformation(kNoNestedModal);
    return;
  }
  std::string name;
  int32_t kind = 0;
  // A form that can be found by name decides alone. Otherwise the search goes on from the linked
  // table, with an empty form name because that name has already been tried.
  auto* form = Request.FormName.empty() ? nullptr : dynamic_cast<TLmxProjectForm*>(project_->FindElement(Request.FormName));
  if (form != nullptr) {
    name = form->GetCompleteName();
    kind = 4;
  } else if (!FindRecordsWindowElement(std::string(), Request.LinkedTable, name, kind)) {
    ShowInformation(QString::fromUtf8("Es gibt kein geeignetes Formular zur Anzeige der angekoppelten Datensätze."));
    return;
  }
  // Noted before the new window is opened and activated, since currentChild_ may then be the new
  // window and the way back would be lost.
  const std::string returnTo = currentChild_ ? currentChild_->ElementName : std::string();
  const int32_t returnKind = currentChild_ ? currentChild_->ElementKind : -1;
  TLmxDataWindow* window = nullptr;
  std::string caption = Request.Caption;
  {
    // This block ends before the modal run so that the user does not work under a wait cursor with
    // screen updates held.
    TLmxElementWaitCursor cursor;
    TLmxScreenUpdateHold hold;
    // The master and detail fields are in place before the master source is attached, so the link
    // is complete when the table begins to follow its master.
    window = OpenStepWindow(name, kind, Request.FormView, [&Request](nvx::dataset::TNvxTable& Table) {
      Table.SetMasterFields(Request.MasterFields);
      Table.SetDetailFields(Request.DetailFields);
      Table.SetMasterSource(Request.MasterSource);
    });
    if (window == nullptr) return;
    nvx::dataset::TNvxTable* table = window->Table();
    // Index, caption and starting record only refine the view. If one of them fails, the remaining
    // steps are skipped, the error becomes a hint and the window is still shown.
    try {
      if (!Request.IndexName.empty() && table != nullptr) table->SetIndexName(Request.IndexName);
      if (caption.empty()) {
        const auto* master = Request.MasterSource != nullptr
                                 ? dynamic_cast<const nvx::dataset::TNvxTable*>(Request.MasterSource->DataSet())
                                 : nullptr;
        caption = platform::ui::QStringToAnsi(LmxLinkedRecordsCaption(
            Request.Mode, master != nullptr ? master->GetTableIdent() : std::string(), Request.DetailFields));
      }
      if (Request.Record > 0 && table != nullptr && table->Active()) GoToLinkedRecord(*table, Request);
    } catch (const std::exception& Error) {
      AddHint(ElementErrorText(Error));
    }
  }
  RunStepWindow(*window, caption, Request.Mode, Selection, Request.Buffer, returnTo, returnKind);
}

// Request.Record has two meanings. Without SearchByKey it is the record number itself. With it,
// the number is a key searched as text in the table's ".inr" index: 42 is looked up as "42", and a
// positive result is the record number to go to. A result of 0 or less leaves the position
// unchanged.
void TLmxFrame::GoToLinkedRecord(nvx::dataset::TNvxTable& Table, const TLmxLinkedRecordsRequest& Request) {
  if (!Request.SearchByKey) {
    Table.GotoRecordNumber(Request.Record);
    return;
  }
  const std::string index = Table.GetTablePath() + ".inr";
  uint8_t exact = 0;
  const int32_t found = NvxCursorSearchKey(Table.CursorHandle(), index.c_str(),
                                           NvxAnsiToWide(std::to_string(Request.Record)).c_str(), &exact);
  if (found > 0) Table.GotoRecordNumber(found);
}

int32_t TLmxFrame::SelectRecords(const std::string& FormName, nvx::forms::TLmxSelectionList& Selection, bool UseMarks,
                                 const std::string& Buffer, nvx::dataset::TNvxTable& Source,
                                 const std::string& Caption) {
  if (project_ == nullptr) return 0;
  // A refusal returns 0, as do a missing project, a missing form and a window that cannot be
  // opened. Selection is then left as the caller passed it.
  if (modalActive_) {
    ShowInformation(kNoNestedModal);
    return 0;
  }
  std::string name;
  int32_t kind = 0;
  // The source table is turned into a family look-up by its file name without folder and
  // extension, for the case that FormName leads to no form.
  if (!FindRecordsWindowElement(FormName, ElementTableStem(Source.TableName()), name, kind)) {
    ShowError(QString::fromUtf8("Kein geeignetes Formular für Tabelle '%1' gefunden. \r\n"
                                "(Das Standard-Tabellenfenster ist im User-Modus nicht verfügbar)")
                  .arg(AnsiToQString(Source.GetTableIdent())));
    return 0;
  }
  const std::string returnTo = currentChild_ ? currentChild_->ElementName : std::string();
  const int32_t returnKind = currentChild_ ? currentChild_->ElementKind : -1;
  TLmxDataWindow* window = nullptr;
  // Marks choose between modes 3 and 2, both of which LmxLinkedRecordsCaption counts as selecting.
  uint8_t mode = UseMarks ? 3 : 2;
  {
    TLmxElementWaitCursor cursor;
    TLmxScreenUpdateHold hold;
    window = OpenStepWindow(name, kind, false, nullptr);
    if (window == nullptr) return 0;
    nvx::dataset::TNvxTable* table = window->Table();
    if (table != nullptr && table->Active()) {
      try {
        FollowSource(*table, Source);
        // Marks are added after FollowSource has set index and filter. First() then replaces the
        // position taken from the source, so a view with existing marks starts at its first
        // record; without marks it stays on the source's record.
        if (UseMarks && !Selection.empty()) {
          NvxCursorAddMarks(table->CursorHandle(), Selection.data(), static_cast<int32_t>(Selection.size()));
          table->Refresh();
          table->First();
        }
      } catch (const std::exception& Error) {
        AddHint(ElementErrorText(Error));
      }
    }
  }
  return RunStepWindow(*window, Caption, mode, Selection, Buffer, returnTo, returnKind);
}

// Index and filter come first and the position last, because changing the order or the filter can
// move the current record.
void TLmxFrame::FollowSource(nvx::dataset::TNvxTable& Table, nvx::dataset::TNvxTable& Source) {
  if (!Source.IndexName().empty()) Table.SetIndexName(Source.IndexName());
  if (Source.Filtered()) {
    Table.SetFilterWide(Source.FilterWide());
    Table.SetFiltered(true);
  }
  // A closed or empty source has no current record to follow; its index and filter have been taken
  // over by now.
  if (!Source.Active() || Source.IsEmpty()) return;
  try {
    // The record may be unreachable in the target table, in which case the view starts at the
    // first record instead of failing.
    Table.GotoRecordNumber(Source.GetRecordNumber());
  } catch (const std::exception&) {
    Table.First();
  }
}

// ---- closing windows before a table changes

bool TLmxFrame::CloseWindowsForRestructure(const std::string& TableName) {
  const std::string ident = ElementTableStem(TableName);
  bool asked = false;
  // Counts down because closing a window can shorten the list: the indexes still to be visited
  // keep their meaning.
  for (int i = ChildCount() - 1; i >= 0; --i) {
    QPointer<TLmxStandardForm> child = Child(i);
    if (!child) continue;
    bool uses = false;
    // Windows can have table components of their own besides those in tables_, so the search goes
    // through the data sets of the project database and compares the table's ident before asking
    // the window.
    for (int32_t d = 0; d < projectDb_->DataSetCount() && !uses; ++d) {
      auto* table = dynamic_cast<nvx::dataset::TNvxTable*>(projectDb_->DataSets(d));
      uses = table != nullptr && NvxSameText(table->GetTableIdent(), ident) && child->UsesDataSet(*table);
    }
    if (!uses) continue;
    // The question is put once, at the first window found, and the answer holds for the rest.
    if (!asked) {
      asked = true;
      const int answer = DialogService::Message(
          this, TMessageKind::Confirmation,
          QString::fromUtf8("Zum Restrukturieren müssen alle Fenster der Tabelle geschlossen sein. Fenster schließen?"),
          platform::ui::TMessageButtons::OkCancel);
      if (answer != platform::ui::IdOk) return false;
    }
    if (!CloseWindow(*child)) return false;
    QCoreApplication::processEvents();
  }
  return true;
}

// Brings the window to the front before closing it, so the user sees which one is meant. An
// exception counts as "not closed", which makes CloseFamilyWindows stop.
bool TLmxFrame::AskAndClose(TLmxStandardForm& Window) {
  try {
    ActivateWindow(Window);
    return CloseWindow(Window);
  } catch (const std::exception&) {
    return false;
  }
}

// A missing project or unknown family counts as success, since there is nothing to close. The
// table window goes first, also with FormsOnly, which only limits the elements to forms. For each
// element both the normal window and the design window are tried, and the first refusal ends the
// call.
bool TLmxFrame::CloseFamilyWindows(const std::string& FamilyName, bool FormsOnly) {
  if (project_ == nullptr) return true;
  const TLmxProjectFamily* family = project_->FindFamily(FamilyName);
  if (family == nullptr) return true;
  if (TLmxStandardForm* table = FindElementWindow(family->Name, 3, 0))
    if (!AskAndClose(*table)) return false;
  for (int32_t e = 0; e < family->ElementCount(); ++e) {
    const TLmxProjectElement& element = family->Elements(e);
    if (FormsOnly && element.Kind() != TLmxElementKind::Form) continue;
    const std::string name = element.GetCompleteName();
    for (uint8_t design : {uint8_t{0}, uint8_t{1}})
      if (TLmxStandardForm* window = FindElementWindow(name, ElementNodeKindOf(element), design))
        if (!AskAndClose(*window)) return false;
  }
  return true;
}

// Closes the design window before the normal one and reports no refusal. ElementRemoving runs a
// similar loop but passes the answer on.
void TLmxFrame::CloseElementWindows(const std::string& CompleteName, int32_t Kind) {
  for (uint8_t design : {uint8_t{1}, uint8_t{0}})
    if (TLmxStandardForm* window = FindElementWindow(CompleteName, Kind, design)) CloseWindow(*window);
}

// ---- source editors and procedures

ILmxElementSourceEditor* TLmxFrame::SourceEditorFor(const std::string& FileName) {
  // Null has two causes: no source was found, or the window that was opened does not offer this
  // interface. In the second case the window stays open.
  return dynamic_cast<ILmxElementSourceEditor*>(OpenSourceWindow(FileName));
}

TLmxStandardForm* TLmxFrame::OpenSourceWindow(const std::string& FileName) {
  if (project_ == nullptr) return nullptr;
  TLmxProjectElement* element = ElementSourceOf(*project_, FileName);
  if (element == nullptr) return nullptr;
  TLmxStandardForm* window = nullptr;
  if (element->Kind() == TLmxElementKind::Job) {
    window = OpenElement(element->GetCompleteName(), 6, 1);
  } else if (auto* module = dynamic_cast<TLmxProjectModule*>(element)) {
    // Sources are opened with design flag 1. A form's module goes by the form's name plus "." plus
    // the module's name as kind 9, the same name InsertProcedure uses to see whether the editor is
    // open.
    TLmxProjectForm* form = ElementFormOfModule(*project_, *module);
    window = form != nullptr ? OpenElement(form->GetCompleteName() + "." + module->Name, 9, 1)
                             : OpenElement(module->GetCompleteName(), 5, 1);
  }
  return window;
}

bool TLmxFrame::InsertProcedure(const std::string& FormCompleteName, std::string& ProcedureName) {
  if (project_ == nullptr) return false;
  auto* form = dynamic_cast<TLmxProjectForm*>(project_->FindElementByQualifiedName(FormCompleteName));
  if (form == nullptr) return false;
  // Must come before module is used, because the form may not have its module yet and the code
  // below reads and writes that module's file.
  projectWindow_->EnsureFormModule(*form);
  const TLmxProjectModule& module = form->Module();
  try {
    // An open editor holds the text the user sees; else the file does.
    const std::string windowName = form->GetCompleteName() + "." + module.Name;
    const bool editorOpen = FindElementWindow(windowName, 9, 1) != nullptr;
    // With editors installed a closed module editor is opened here, so the procedure goes into its
    // text and is left for the user to save. Without an editor the module's file is changed
    // directly.
    ILmxElementSourceEditor* editor = editorOpen || editors_ != nullptr ? SourceEditorFor(module.FileName) : nullptr;
    const std::string text =
        editor != nullptr ? platform::ui::QStringToAnsi(editor->SourceText()) : ReadElementFile(module.FileName);
    // The wanted name is checked against the procedures already in the text, so the name used may
    // differ. The caller's ProcedureName receives it only after the text was stored; on failure it
    // stays unchanged.
    const std::string name = LmxFreeProcedureName(LmxModuleProcedureNames(text), ProcedureName);
    int bodyLine = 0;
    const std::string appended = LmxAppendProcedure(text, name, bodyLine);
    if (editor != nullptr) {
      editor->SetSourceText(AnsiToQString(appended));
      editor->SetCursorPosition(bodyLine, 1);
      // A cross cast from the editor interface to the window that implements it, needed because
      // only a form can be activated.
      if (auto* window = dynamic_cast<TLmxStandardForm*>(editor)) ActivateWindow(*window);
      editor->FocusEditor();
    } else {
      WriteElementFile(module.FileName, appended);
    }
    ProcedureName = name;
    return true;
  } catch (const std::exception& Error) {
    ShowError(ElementErrorText(Error));
    return false;
  }
}

// ---- the form editor's callbacks

void TLmxFrame::SaveFormFromEditor(const std::string& CompleteName) {
  TLmxDataWindowConfiguration* configuration =
      dynamic_cast<TLmxDataWindowConfiguration*>(uiConfiguration_.Find(CompleteName, 4, 0));
  TLmxStandardForm* open = FindElementWindow(CompleteName, 4, 0);
  // While all windows are being closed nothing is reopened, as that would add a window to those
  // being closed; only the stored grid formats are dropped.
  if (open != nullptr && !closingAllWindows_) {
    const QRect placement = open->geometry();
    if (!CloseWindow(*open)) return;
    QCoreApplication::processEvents();
    // Cleared between closing and reopening, so the new window does not start with grid formats
    // that belong to the previous layout.
    if (configuration != nullptr) configuration->ClearGridFormats();
    if (TLmxStandardForm* reopened = OpenElement(CompleteName, 4, 0)) reopened->setGeometry(placement);
    // Reopening puts the data window in front, so the editor is activated again and the user can
    // go on working there.
    if (TLmxStandardForm* editor = FindElementWindow(CompleteName, 4, 1)) ActivateWindow(*editor);
  } else if (configuration != nullptr) {
    configuration->ClearGridFormats();
  }
}

void TLmxFrame::TestFormFromEditor(TLmxStandardForm& Editor, const std::string& CompleteName) {
  if (Editor.IsModified()) {
    if (DialogService::Message(this, TMessageKind::Confirmation,
                               QString::fromUtf8("Formular muss vor dem Testen gespeichert werden. Speichern?"),
                               platform::ui::TMessageButtons::OkCancel) != platform::ui::IdOk)
      return;
    // Saved first because the test window is built from the form's file. The open data window is
    // looked up only afterwards, since saving can replace it through SaveFormFromEditor.
    Editor.Save();
  }
  if (TLmxStandardForm* open = FindElementWindow(CompleteName, 4, 0)) {
    if (!CloseWindow(*open)) return;
    QCoreApplication::processEvents();
  }
  OpenElement(CompleteName, 4, 0);
}

// ---- renaming a table

bool TLmxFrame::RenameTable(const std::string& TableName) {
  if (project_ == nullptr) return false;
  TLmxProjectFamily* family = FamilyOfTable(TableName);
  if (family == nullptr) return false;
  const std::string file = family->TableFileName();
  const size_t dot = file.find_last_of('.');
  // The position of the dot is used again below for the new file name. A file without an extension
  // skips this test.
  if (dot != std::string::npos && NvxSameText(file.substr(dot), ".REL")) {
    ShowInformation(QString::fromUtf8("Eine Relationstabelle darf nicht umbenannt werden. Stattdessen ist der Name des "
                                      "Relationsfeldes zu ändern."));
    return false;
  }
  const std::string ident = ElementTableStem(file);
  if (!CloseWindowsForRestructure(ident)) return false;
  const std::optional<QString> typed = DialogService::Input(this, QStringLiteral("Tabelle umbenennen"),
                                                            QStringLiteral("Neuer Name"), AnsiToQString(ident));
  // Cancelling, blank input and the same name end the call with nothing renamed. Case is ignored,
  // so "kunden" cannot be turned into "KUNDEN" here.
  if (!typed || typed->trimmed().isEmpty() || typed->trimmed().compare(AnsiToQString(ident), Qt::CaseInsensitive) == 0)
    return false;
  const std::string newIdent = platform::ui::QStringToAnsi(typed->trimmed());
  nvx::dataset::TNvxTable* table = FamilyTableComponent(*family);
  // The object model is unregistered before the names change and registered again at the end, also
  // when the renaming failed.
  if (OnUnregisterObjectModel) OnUnregisterObjectModel();
  // The scripting host keeps the session's hold on the table; it goes when no
  // window refers to it any more (the registration makes a new one).
  if (ChildCount() == 0) ReleaseScripting();
  bool renamed = false;
  try {
    if (table != nullptr) {
      // The table must be closed for the renaming; it is opened again under the new name once the
      // family and the component agree on it.
      if (table->Active()) table->Close();
      table->RenameTable(newIdent);
      const std::string extension = dot == std::string::npos ? std::string() : file.substr(dot);
      const std::string folder = LmxFolderOf(family->FileName);
      // Folder and extension are kept. "daten/kunden.dat" with the new name "adressen" becomes
      // "daten/adressen.dat"; without a folder no slash is put in front.
      family->FileName = (folder.empty() ? std::string() : folder + "/") + newIdent + extension;
      family->Name = newIdent;
      // A temporary table is made from the changed family just for its TableName, so the name is
      // formed in the same way as for newly made tables.
      table->SetTableName(CreateFamilyTable(*family)->TableName());
      table->SetName(family->Name);
      table->Open();
    }
    renamed = true;
  } catch (const std::exception& Error) {
    ShowError(QString::fromUtf8("Tabelle '%1' kann nicht umbenannt werden.\r\n%2")
                  .arg(AnsiToQString(ident), ElementErrorText(Error)));
  }
  if (renamed) projectWindow_->ProjectChanged();
  if (OnRegisterObjectModel) OnRegisterObjectModel();
  return renamed;
}

// ---- the user-mode table menu

void TLmxFrame::OpenTableMenuForm(int32_t FamilyIndex, const QString& Caption) {
  if (project_ == nullptr || FamilyIndex < 0 || FamilyIndex >= project_->FamilyCount()) return;
  TLmxProjectFamily& family = project_->Families(FamilyIndex);
  QString wanted = Caption;
  // Menu texts mark their shortcut letter with "&", which is not part of the form's name:
  // "&Eingabe" is searched as "Eingabe", ignoring case.
  wanted.remove('&');
  TLmxProjectForm* form = nullptr;
  for (int32_t e = 0; e < family.ElementCount() && form == nullptr; ++e)
    if (auto* candidate = dynamic_cast<TLmxProjectForm*>(&family.Elements(e));
        candidate != nullptr && AnsiToQString(candidate->Name).compare(wanted, Qt::CaseInsensitive) == 0)
      form = candidate;
  if (form == nullptr) {
    ShowInformation(QString::fromUtf8("Formular \"%1\" nicht gefunden").arg(wanted));
    return;
  }
  const std::string name = form->GetCompleteName();
  {
    TLmxScreenUpdateHold hold;
    // A form that is already open is only activated by the call below. Otherwise the table window
    // and the family's other form windows are closed first, and one that stays open cancels the
    // command.
    if (FindElementWindow(name, 4, 0) == nullptr && !CloseFamilyWindows(family.Name, true)) return;
  }
  OpenElement(name, 4, 0);
}

// ---- the project window's events

void TLmxFrame::ElementsChanging() {
  // First half of a pair: ElementsChanged registers the object model again once the change is
  // through.
  if (OnUnregisterObjectModel) OnUnregisterObjectModel();
}

void TLmxFrame::ElementsChanged() {
  if (OnRegisterObjectModel) OnRegisterObjectModel();
}

void TLmxFrame::ElementFileChanging(const std::string& Name, bool& Allowed, const std::string& NewFile, int32_t Kind) {
  // Only tables (kinds 2 and 3) can refuse the change. For other kinds the element's windows are
  // closed and the change is allowed.
  if (Kind != 2 && Kind != 3) {
    CloseElementWindows(Name, Kind);
    Allowed = true;
    return;
  }
  TLmxProjectFamily* family = project_ != nullptr ? project_->FindFamily(Name) : nullptr;
  nvx::dataset::TNvxTable* table = family != nullptr ? FamilyTableComponent(*family) : nullptr;
  Allowed = CloseWindowsForRestructure(family != nullptr ? family->TableFileName() : Name);
  if (!Allowed || table == nullptr) return;
  try {
    table->Close();
    // The family in the project still has its old file name at this point, so a temporary one with
    // the new file serves to work out the table name. The component then opens on the new file.
    TLmxProjectFamily changed(project_.get());
    changed.Name = family->Name;
    changed.FileName = NewFile;
    table->SetTableName(CreateFamilyTable(changed)->TableName());
    table->Open();
  } catch (const std::exception& Error) {
    ShowError(ElementErrorText(Error));
  }
}

// Kind 1 is the project and only changes the title. Kinds 4 to 9 except 8 carry the new name over
// to open windows, their tabs and the stored configurations; the rest needs nothing here.
void TLmxFrame::ElementRenamed(int32_t Kind, const std::string& OldName, const std::string& NewName) {
  if (Kind == 1) {
    UpdateTitle();
    return;
  }
  if (Kind < 4 || Kind == 8 || Kind > 9) return;
  for (const auto& child : children_) {
    if (!child || !NvxSameText(child->ElementName, OldName)) continue;
    // The name is part of the window's identity, so without this the open window would no longer
    // be found under its new name. The loop does not compare kinds, so data window and editor are
    // both updated.
    child->ElementName = NewName;
    const QString caption = WindowCaption(NewName, child->ElementKind, child->DesignFlag);
    child->setWindowTitle(caption);
    if (const int tab = TabIndexOf(*child); tab >= 0) tabBar_->setTabText(tab, caption);
  }
  // Stored configurations are found by name, kind and design flag; renaming them keeps the
  // settings attached to the element.
  for (uint8_t design : {uint8_t{0}, uint8_t{1}})
    if (TLmxFormConfiguration* configuration = uiConfiguration_.Find(OldName, Kind, design))
      configuration->Name = NewName;
}

void TLmxFrame::ElementRemoving(const std::string& Name, bool& Allowed, int32_t Kind) {
  if (Kind == 2 || Kind == 3) {
    Allowed = CloseFamilyWindows(Name, false);
    return;
  }
  Allowed = true;
  // The loop goes on after a refusal, so the second window may be closed although Allowed is
  // already false.
  for (uint8_t design : {uint8_t{1}, uint8_t{0}})
    if (TLmxStandardForm* window = FindElementWindow(Name, Kind, design); window != nullptr && !CloseWindow(*window))
      Allowed = false;
}

void TLmxFrame::ElementRemoved(const std::string& Name, int32_t Kind) {
  // Clears the sign bit and keeps the kind: 0x80000004 becomes 4.
  const int32_t kind = Kind & 0x7FFFFFFF;
  CloseElementWindows(Name, kind);
  std::erase_if(uiConfiguration_.Items, [&Name, kind](const std::unique_ptr<TLmxFormConfiguration>& Configuration) {
    return Configuration->Kind == kind && NvxSameText(Configuration->Name, Name);
  });
  if ((kind != 2 && kind != 3) || project_ == nullptr) return;
  // The family is still in the project: its table component goes with it.
  for (int32_t f = 0; f < project_->FamilyCount() && static_cast<size_t>(f) < tables_.size(); ++f) {
    if (!NvxSameText(project_->Families(f).Name, Name)) continue;
    auto& table = tables_[static_cast<size_t>(f)];
    if (table->Active()) table->Close();
    // Index f is valid for both lists only while the family is still in the project. Erasing
    // shifts the later tables down, which matches the families again once this one is taken out;
    // the loop therefore ends here.
    tables_.erase(tables_.begin() + f);
    projectWindow_->SetTables(tables_);
    return;
  }
}

// Done tells the caller whether a table component was added. It stays false if the designer is
// missing or returns false, or if the component cannot be made.
void TLmxFrame::AddTable(TLmxProjectFamily& Family, bool& Done, bool Create) {
  Done = false;
  if (project_ == nullptr) return;
  if (Create && (editors_ == nullptr || !editors_->HasTableDesigner())) {
    ShowCannotOpen(Family.Name, kNoEditorInstalled);
    return;
  }
  try {
    if (Create && !editors_->RunTableDesigner(Family, true, false)) return;
    std::unique_ptr<nvx::dataset::TNvxTable> table = CreateFamilyTable(Family);
    // Set before the table is opened: an error from Open is shown, but the table remains added.
    Done = true;
    // The table goes to the end of the list, so the parallel order with the project's families
    // holds only if the new family takes the last place too.
    nvx::dataset::TNvxTable& added = *tables_.emplace_back(std::move(table));
    projectWindow_->SetTables(tables_);
    added.Open();
  } catch (const std::exception& Error) {
    ShowError(ElementErrorText(Error));
  }
}

// Each call makes a new component that belongs to the caller and is separate from the frame's own
// in tables_. An unknown family or a missing project gives null.
std::unique_ptr<nvx::dataset::TNvxTable> TLmxFrame::GetTable(const std::string& FamilyName) {
  if (project_ == nullptr) return nullptr;
  const TLmxProjectFamily* family = project_->FindFamily(FamilyName);
  return family != nullptr ? CreateFamilyTable(*family) : nullptr;
}

void TLmxFrame::OpenElementCommand(const std::string& CompleteName, int32_t Kind) {
  if (project_ == nullptr) return;
  switch (Kind) {
  case 1:
  case 2: return;
  case 4:
    // Opening a form leaves design mode, so its editor is closed before the data window is shown.
    if (TLmxStandardForm* editor = FindElementWindow(CompleteName, 4, 1)) CloseWindow(*editor);
    OpenElement(CompleteName, 4, 0);
    return;
  case 5:
    if (const TLmxProjectModule* module = ElementModuleOfName(*project_, CompleteName)) {
      if (OnRunModuleProcedure)
        OnRunModuleProcedure(module->FileName);
      else
        AddHint(
            kCannotOpenElement.arg(AnsiToQString(CompleteName), QString::fromUtf8("Programme laufen hier noch nicht")));
    }
    return;
  case 6:
  case 7:
    // A handler takes jobs and reports alike. Without one a report can still show its pages
    // through OpenElement, whereas a job has no window outside its editor and only gives a hint.
    if (OnRunElement)
      OnRunElement(CompleteName, Kind);
    else if (Kind == 7)
      OpenElement(CompleteName, 7, 0);
    else
      AddHint(
          kCannotOpenElement.arg(AnsiToQString(CompleteName), QString::fromUtf8("Programme laufen hier noch nicht")));
    return;
  case 9: {
    const TLmxProjectModule* module = ElementModuleOfName(*project_, CompleteName);
    const TLmxProjectForm* form = module != nullptr ? ElementFormOfModule(*project_, *module) : nullptr;
    if (form == nullptr) return;
    // A form was found only if module is not null, so module can be used here. A module without a
    // file has nothing to run yet and is reported as information, not as an error.
    if (!form->HasModule() || !ElementFileExists(module->FileName)) {
      ShowInformation(QString::fromUtf8("Im Modul zu Formular \"%1\" sind noch keine Prozeduren enthalten.")
                          .arg(AnsiToQString(form->Name)));
      return;
    }
    if (OnRunModuleProcedure) OnRunModuleProcedure(module->FileName);
    return;
  }
  default: OpenElement(CompleteName, Kind, 0);
  }
}

void TLmxFrame::DesignElementCommand(const std::string& CompleteName, int32_t Kind) {
  // Kinds 0 to 2 have no design command here. Tables take the path below instead of OpenElement,
  // because their designer is run by the editors object and is no child window of the frame.
  if (project_ == nullptr || Kind <= 2) return;
  if (Kind != 3) {
    OpenElement(CompleteName, Kind, 1);
    return;
  }
  // The designer is checked before any window is closed, so windows are not lost for a command
  // that cannot run.
  if (editors_ == nullptr || !editors_->HasTableDesigner())
    ShowCannotOpen(CompleteName, kNoEditorInstalled);
  else if (CloseWindowsForRestructure(CompleteName))
    DesignTable(CompleteName, false);
}

void TLmxFrame::DesignTable(const std::string& TableName, bool ReadOnly) {
  TLmxProjectFamily* family = FamilyOfTable(TableName);
  if (family == nullptr) return;
  // Tested again although DesignElementCommand has done so, because the data model's TableDesigner
  // callback comes here without that test.
  if (editors_ == nullptr || !editors_->HasTableDesigner()) {
    ShowCannotOpen(TableName, kNoEditorInstalled);
    return;
  }
  try {
    editors_->RunTableDesigner(*family, false, ReadOnly);
  } catch (const std::exception& Error) {
    ShowError(ElementErrorText(Error));
  }
}
