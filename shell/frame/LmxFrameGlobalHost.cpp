// The frame as the programs of its project see it.
#include "shell/frame/LmxFrameGlobalHost.h"

#include <QApplication>
#include <QMetaObject>
#include <QPrinter>

#include "api/dataset/NvxTable.h"
#include "controls/core/LmxEasyScriptingHost.h"
#include "controls/core/LmxMaskControl.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommands.h"
#include "forms/window/LmxDataWndEasy.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxErrorDlgs.h"
#include "shell/dialogs/LmxProjectDlgs.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/project/LmxProject.h"

using nvx::forms::TLmxDataWindow;
using platform::ui::AnsiToQString;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

namespace {

// The element of a project a program names: a complete name, else a name.
TLmxProjectElement* GlobalHostElement(const TLmxProject* Project, const std::string& Name) {
  // An empty name gives null without a search, so callers need to test only for null, whether the
  // project, the name or the element is missing.
  return Project != nullptr && !Name.empty() ? Project->FindElement(Name) : nullptr;
}

// A data window's form is named by its complete name or by its own name.
bool GlobalHostNamesForm(const TLmxStandardForm& Window, const std::string& Form) {
  if (NvxSameText(Window.ElementName, Form)) return true;
  // The own name is all that follows the first dot: "Sales.Invoice" answers to "Sales.Invoice" and
  // to "Invoice". A name without a dot answers only as a whole.
  const size_t dot = Window.ElementName.find('.');
  return dot != std::string::npos && NvxSameText(Window.ElementName.substr(dot + 1), Form);
}

} // namespace

// The object model reaches the frame only through these callbacks. The host error is read from and
// cleared in calls_, so the model and the ":LmxGlobal" handler share one error state. The lambdas
// keep this pointer, which holds because the class cannot be copied.
TLmxFrameGlobalHost::TLmxFrameGlobalHost(TLmxFrame& Frame) : frame_(Frame) {
  objectModel_.OnMessage = [this](TMessageKind Kind, const QString& Text) {
    DialogService::Message(&frame_, Kind, Text);
    frame_.AddHint(Text);
  };
  objectModel_.HostErrorText = [this] { return calls_.HostErrorText().toStdU16String(); };
  objectModel_.ClearHostError = [this] { (void)calls_.SetHostError(0, QString()); };
}

// The header only forward-declares ILmxScriptHost, and deleting controlHost_ needs the complete
// type, so the destructor is defined here.
TLmxFrameGlobalHost::~TLmxFrameGlobalHost() = default;

// ---- registration

controls::ILmxScriptHost& TLmxFrameGlobalHost::ControlHost() {
  // Built on first use over the frame's current scripting host. ReleaseScripting drops it, so a
  // later call builds a new one instead of keeping a reference to the old host.
  if (controlHost_ == nullptr) controlHost_ = std::make_unique<controls::TLmxEasyScriptingHost>(frame_.ScriptingHost());
  return *controlHost_;
}

// Gathers what the model needs from the frame and hands it over in one piece. The callbacks run
// later, whenever a program calls, and not during this method alone, so they must not capture
// locals.
void TLmxFrameGlobalHost::RegisterModel() {
  TLmxProject* project = frame_.Project();
  if (project == nullptr) return;
  TLmxObjectModelSources sources;
  sources.GlobalRecords = shell::frame::GlobalCallRecordBytes();
  sources.GlobalCall = [this](int16_t GroupId, int16_t CommandId, int16_t& Error, TUserStack& Stack, bool ExtMode) {
    calls_.GlobalCall(GroupId, CommandId, Error, Stack, ExtMode);
  };
  sources.FamilyTable = LmxOpenTableProbe(frame_.Tables());
  sources.FormClass = LmxWindowFormClassDeclarer(
      frame_.ScriptingHost(), [this](const TLmxProjectFamily& Family) { return frame_.CreateFamilyTable(Family); });
  sources.ControlHost = &ControlHost();
  // The exception ends here as a message to the user. The caller gets no result and cannot tell a
  // failed registration from a good one.
  try {
    objectModel_.Register(*project, frame_.ScriptingHost(), std::move(sources));
  } catch (const std::exception& Error) {
    frame_.ShowError(QString::fromUtf8("Das Objektmodell des Projekts kann nicht registriert werden.\r\n%1")
                         .arg(QString::fromUtf8(Error.what())));
  }
}

void TLmxFrameGlobalHost::UnregisterModel() { objectModel_.Unregister(); }

// Reverses the registrations from the dependent objects down: the window objects were registered
// with ControlHost(), so they go first and controlHost_ last. Windows already deleted have a null
// QPointer and are skipped.
void TLmxFrameGlobalHost::ReleaseScripting() {
  for (const QPointer<TLmxDataWindow>& window : registeredWindows_)
    if (window) window->Language().UnregisterEasyObject();
  registeredWindows_.clear();
  objectModel_.Unregister();
  controlHost_.reset();
}

void TLmxFrameGlobalHost::ConnectDataWindow(TLmxDataWindow& Window, const TLmxProjectForm& Form) {
  Window.Module().Scripting = &frame_.ScriptingHost();
  // The class name must be in place before RegisterWindowObject registers the window's object
  // through the same Language().
  Window.Language().ClassName = LmxFormClassName(Form);
  Window.OnRunAction = [this](TLmxDataWindow& Sender, TNvxEasyModule& Module, bool Choose, bool Debug,
                              int32_t Context, const std::string& Text) {
    runner_.RunModuleProcedure(&Sender, Module, Choose, Debug, Context, AnsiToQString(Text));
  };
}

void TLmxFrameGlobalHost::RegisterWindowObject(TLmxDataWindow& Window, const TLmxProjectForm& Form) {
  // Without a positive class id there is no registered class to make an object of, so the window
  // stays out of registeredWindows_ as well.
  if (Form.FormClassId <= 0) return;
  Window.Language().RegisterEasyObject(frame_.ScriptingHost(), ControlHost());
  // Entries of deleted windows are dropped on each registration, otherwise the list would grow
  // with every form opened and closed.
  std::erase_if(registeredWindows_, [](const QPointer<TLmxDataWindow>& Known) { return Known.isNull(); });
  registeredWindows_.emplace_back(&Window);
}

// ---- ILmxGlobalHost: the frame and its data windows

QWidget* TLmxFrameGlobalHost::FrameWidget() { return &frame_; }

// Looks for the focus from the inside out: the active child's focus widget, then the frame's, then
// the frame itself. The result is therefore never null.
QWidget* TLmxFrameGlobalHost::KeyTarget() {
  if (TLmxStandardForm* child = frame_.ActiveChild())
    if (QWidget* focus = child->focusWidget()) return focus;
  if (QWidget* focus = frame_.focusWidget()) return focus;
  return &frame_;
}

TLmxDataWindow* TLmxFrameGlobalHost::ActiveDataWindow() const {
  auto* window = dynamic_cast<TLmxDataWindow*>(QApplication::activeModalWidget());
  // A modal widget of another type, such as a message box, fails the cast and also leads here. The
  // active child then counts, and the result is null if that is no data window.
  if (window == nullptr || !window->isVisible()) window = dynamic_cast<TLmxDataWindow*>(frame_.ActiveChild());
  return window;
}

bool TLmxFrameGlobalHost::CallActiveDataWindow(uint16_t GroupId, uint16_t CommandId, int16_t& Error,
                                               TUserStack& Stack, bool ExtMode) {
  TLmxDataWindow* window = ActiveDataWindow();
  // False means that no data window was there to take the command. True means only that it was
  // handed on, not that it succeeded.
  if (window == nullptr) return false;
  window->Commands().EasyCommand(GroupId, CommandId, Error, Stack, ExtMode);
  return true;
}

TLmxProjectForm* TLmxFrameGlobalHost::FormOfName(const std::string& Name) const {
  // The cast also turns an element of another kind, such as a report, into null, so IsForm is
  // false for it.
  return dynamic_cast<TLmxProjectForm*>(GlobalHostElement(frame_.Project(), Name));
}

bool TLmxFrameGlobalHost::IsForm(const std::string& Name) { return FormOfName(Name) != nullptr; }

void TLmxFrameGlobalHost::OpenFormWindow(const std::string& Name, bool ReuseOpen) {
  // The name may be the short one, so the element is looked up first and its complete name is
  // passed on. An unknown name does nothing, unlike in ExecFormDialog, which throws.
  const TLmxProjectForm* form = FormOfName(Name);
  if (form == nullptr) return;
  if (ReuseOpen)
    frame_.OpenElement(form->GetCompleteName(), 4, 0);
  else
    frame_.CreateElementWindow(form->GetCompleteName(), 4, 0);
}

int64_t TLmxFrameGlobalHost::FindDataWindowObject(const std::string& Form, const std::string& Control) {
  for (int i = 0; i < frame_.ChildCount(); ++i) {
    auto* window = dynamic_cast<TLmxDataWindow*>(frame_.Child(i));
    // Children that are no data windows, or that have DesignFlag set, are passed over.
    if (window == nullptr || window->DesignFlag != 0 || !GlobalHostNamesForm(*window, Form)) continue;
    // An empty control name asks for the window's own object.
    if (Control.empty()) return window->ObjectHandle;
    for (controls::ILmxMaskControl* control : window->MaskControls())
      if (NvxSameText(control->GetLmxName(), Control)) return control->GetEasyObject();
    // The first matching window decides. If it lacks the control, the answer is 0 and further
    // windows of the same form are not searched.
    return 0;
  }
  return 0;
}

int32_t TLmxFrameGlobalHost::ExecFormDialog(const std::string& Form, int32_t RecordNo) {
  TLmxProjectForm* form = FormOfName(Form);
  if (form == nullptr) throw std::runtime_error("Formular \"" + Form + "\" nicht gefunden");
  std::unique_ptr<TLmxDataWindow> built = frame_.BuildFormWindow(*form, nullptr, false, {});
  // The window deletes itself on close, so the unique_ptr must give it up or it would be deleted
  // twice. The QPointer turns null when that happens.
  QPointer<TLmxDataWindow> window = built.release(); // deleted on close
  // A record number of 0 or less, or a table that is missing or not active, leaves the record
  // position as it is.
  if (RecordNo > 0 && window->Table() != nullptr && window->Table()->Active()) window->Table()->SetRecNo(RecordNo);
  const int32_t result = window->ShowAsDialog();
  // Still set only if the dialog ended without deleting the window. The deletion is left to the
  // event loop, so events still under way for the window can finish.
  if (window) window->deleteLater();
  return result;
}

// ---- ILmxGlobalHost: project elements

bool TLmxFrameGlobalHost::IsElement(const std::string& Name) {
  return GlobalHostElement(frame_.Project(), Name) != nullptr;
}

bool TLmxFrameGlobalHost::IsReport(const std::string& Name) {
  return dynamic_cast<TLmxProjectReport*>(GlobalHostElement(frame_.Project(), Name)) != nullptr;
}

void TLmxFrameGlobalHost::FailCall(const QString& Text) {
  frame_.ShowError(Text);
  (void)calls_.SetHostError(shell::frame::kGlobalCallFailed, Text);
}

void TLmxFrameGlobalHost::PrintElement(const std::string& Name, int32_t Mode, int32_t OutputFormat,
                                       const std::string& OutputFileName) {
  const TLmxProjectElement* element = GlobalHostElement(frame_.Project(), Name);
  if (element == nullptr) return;
  // The modes are the runner's destinations: 0 asks, 1 printer, 2 preview,
  // 3 the file given.
  TLmxFrameRunner& runner = frame_.Runner();
  // Name and format must be set before the run starts. For the other destinations the runner keeps
  // the values it had.
  if (Mode == kLmxDestinationFile) {
    runner.OutputFileName = OutputFileName;
    runner.OutputFormat = OutputFormat;
  }
  // The active data window's module is the calling module.
  if (runner.CompileApplication(false)) runner.RunElementFor(element->GetCompleteName(), ActiveDataWindow(), Mode);
}

int64_t TLmxFrameGlobalHost::ProjectObject() { return objectModel_.ProjectObject(); }

int64_t TLmxFrameGlobalHost::FamilyObject(int32_t Number) {
  const TLmxProject* project = frame_.Project();
  // Programs count from 1, the project from 0: with three families, 1 reads Families(0), 3 reads
  // Families(2), and 0 or 4 gives 0 for no object.
  if (project == nullptr || Number < 1 || Number > project->FamilyCount()) return 0;
  return project->Families(Number - 1).ObjectId;
}

int64_t TLmxFrameGlobalHost::FamilyElementObject(int64_t Family, int32_t Number) {
  const TLmxProject* project = frame_.Project();
  // Family is an object id as FamilyObject returns it, not the family's number. Number counts from
  // 1 here too.
  const TLmxProjectFamily* family =
      project != nullptr && Family > 0 ? project->FindFamilyByObjectId(static_cast<int32_t>(Family)) : nullptr;
  if (family == nullptr || Number < 1 || Number > family->ElementCount()) return 0;
  return family->Elements(Number - 1).ObjectId;
}

int64_t TLmxFrameGlobalHost::FamilyIndexObject(int64_t Family, int32_t Number) {
  const TLmxProject* project = frame_.Project();
  const TLmxProjectFamily* family =
      project != nullptr && Family > 0 ? project->FindFamilyByObjectId(static_cast<int32_t>(Family)) : nullptr;
  if (family == nullptr || Number < 1 || Number > family->IndexObjectCount()) return 0;
  // The list already holds object ids, so the entry is returned itself, where Elements yields an
  // element to take the ObjectId from.
  return family->IndexObjects(Number - 1);
}

std::optional<shell::frame::TLmxObjectInfo> TLmxFrameGlobalHost::DescribeObject(int64_t Handle) {
  // The range is checked before the cast to 32 bits. Otherwise 4294967297 would be cut to 1 and
  // describe a different object.
  if (Handle <= 0 || Handle > INT32_MAX) return std::nullopt;
  const std::optional<TLmxObjectModel::TElementObject> object = objectModel_.DescribeObject(static_cast<int32_t>(Handle));
  if (!object) return std::nullopt;
  return shell::frame::TLmxObjectInfo{object->IsElement, object->FileName,
                                      object->IsElement ? object->CompleteName : std::string()};
}

std::string TLmxFrameGlobalHost::ProjectFileName() { return frame_.ProjectFileName(); }

void TLmxFrameGlobalHost::ChangeMasterPassword() {
  TLmxProject* project = frame_.Project();
  if (project == nullptr) return;
  shell::dialogs::TLmxProjectPasswordsDialog dialog(&frame_);
  dialog.SetMasterOnly(true);
  if (DialogService::Exec(dialog) != QDialog::Accepted) return;
  try {
    const int32_t key = dialog.GetEnteredMasterKey();
    project->SetMasterPassword(platform::ui::QStringToAnsi(dialog.GetEnteredMasterPassword()), key);
    // Reached only if SetMasterPassword did not throw, so after a failure the project's MasterKey
    // and the modified mark stay as they were.
    project->MasterKey = key;
    frame_.ProjectWindow().SetModified(true);
  } catch (const std::exception& Error) {
    FailCall(QString::fromUtf8(Error.what()));
  }
}

nvx::dataset::TNvxTable* TLmxFrameGlobalHost::TableByNumber(int32_t TableNumber,
                                                            std::unique_ptr<nvx::dataset::TNvxTable>& Opened) {
  (void)Opened; // the frame's tables are open for as long as the project is
  // The result still belongs to the frame and the caller must not delete it. Tables that are not
  // active are skipped before their cursor handle is compared.
  for (const auto& table : frame_.Tables())
    if (table->Active() && table->CursorHandle() == TableNumber) return table.get();
  return nullptr;
}

// ---- ILmxGlobalHost: running programs

void TLmxFrameGlobalHost::Trace(const QString& Line) { frame_.AddHint(Line); }

void TLmxFrameGlobalHost::AbortProgram() {
  // Without a scripting host there is no session to abort.
  if (frame_.scripting_ != nullptr) (void)EasyAbortProgram(frame_.scripting_->SessionHandle());
}

QPrinter& TLmxFrameGlobalHost::Printer() {
  // Created on the first request and kept in the frame, so later calls get the same printer with
  // the settings made on it.
  if (frame_.printer_ == nullptr) frame_.printer_ = std::make_unique<QPrinter>();
  return *frame_.printer_;
}

// ---- ILmxCodeRunHost

void TLmxFrameGlobalHost::SetCurrentContext(TLmxDataWindow* Window, TNvxEasyModule* Module) {
  (void)Module; // the window's module, or a module of the frame's own
  // Held as a QPointer, so ContextWindow() answers null once the window is deleted, even if the
  // context is not set again.
  contextWindow_ = Window;
}

void TLmxFrameGlobalHost::SetDebuggerDisplay(bool On) { frame_.SetDebuggerActive(On); }

void TLmxFrameGlobalHost::PostCloseRequest() {
  // Queued, so the frame closes when control is back in the event loop and not beneath the caller.
  // With the frame as context, Qt drops the call if the frame is destroyed first.
  QMetaObject::invokeMethod(&frame_, [this] { frame_.close(); }, Qt::QueuedConnection);
}

void TLmxFrameGlobalHost::ShowScriptError(const std::exception& Error) {
  shell::dialogs::TLmxNorscriptErrorDialog dialog(&frame_);
  if (const auto* runtime = dynamic_cast<const EEasyRuntime*>(&Error))
    dialog.FillRuntimeError(*runtime);
  else if (const auto* compiler = dynamic_cast<const EEasyCompiler*>(&Error))
    dialog.FillCompileError(*compiler);
  else {
    // Any other exception carries no script details for the dialog to fill in, so its text goes
    // into a plain message and the dialog is never run.
    DialogService::Message(&frame_, TMessageKind::Error, QString::fromUtf8(Error.what()));
    return;
  }
  DialogService::Exec(dialog);
}
