// Running a statement text or a module procedure from the frame (menus,
// buttons, the project's start and end procedures) and reporting its errors.
#include <exception>

#include "platform/dataset/DatabaseError.h"
#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxErrorDlgs.h"
#include "shell/frame/LmxGlobalCalls.h"

namespace shell::frame {

namespace {

// Switches the debugger display on for as long as it lives.
class TRunDebuggerDisplay {
public:
  explicit TRunDebuggerDisplay(ILmxCodeRunHost& Host) : host_(Host) { host_.SetDebuggerDisplay(true); }
  ~TRunDebuggerDisplay() { host_.SetDebuggerDisplay(false); }
  TRunDebuggerDisplay(const TRunDebuggerDisplay&) = delete;
  TRunDebuggerDisplay& operator=(const TRunDebuggerDisplay&) = delete;

private:
  ILmxCodeRunHost& host_;
};

void RunShowFailure(ILmxCodeRunHost& Host, const char* Lead, const char* What) {
  // The full stop is appended here, so the text that DebugProcedure throws for a missing script
  // environment goes without one.
  platform::ui::DialogService::Message(Host.FrameWidget(), platform::ui::TMessageKind::Error,
                                       QString::fromUtf8(Lead) + QString::fromUtf8(What) + QStringLiteral("."));
}

} // namespace

// Runs Text, or the macro picked in the dialog when Choose is set; the choice then replaces both
// Text and Debug. Errors that the two run methods report themselves don't come back here, so the
// wait dialog is taken down after them as well.
void TLmxCodeRunner::RunModuleProcedure(nvx::forms::TLmxDataWindow* Window, TNvxEasyModule& Module, bool Choose,
                                        bool Debug, int32_t Object, const QString& Text) {
  host_.SetCurrentContext(Window, &Module);
  QString text = Text;
  bool debug = Debug;
  if (Choose) {
    shell::dialogs::TLmxProcedureDialog dialog(host_.FrameWidget());
    dialog.SetModule(&Module);
    const std::optional<shell::dialogs::TLmxMacroChoice> choice = shell::dialogs::ChooseMacro(dialog);
    // A cancelled dialog runs nothing, not even the Text passed in.
    if (!choice) return;
    text = choice->Name;
    debug = choice->Debug;
  }
  if (debug)
    DebugProcedure(Module, text, Object);
  else
    RunStatement(Module, text, Object);
  calls_.HideWait();
}

void TLmxCodeRunner::RunStatement(TNvxEasyModule& Module, const QString& Text, int32_t Object) {
  // Cleared before the run, so that an end request left over from an earlier one doesn't post a
  // close request now.
  calls_.SetEndRequested(false);
  try {
    Module.CallStatement(Object, Text.toStdU16String());
  } catch (const EEasyRuntime& e) {
    host_.ShowScriptError(e);
  } catch (const EEasyCompiler& e) {
    host_.ShowScriptError(e);
  } catch (const platform::dataset::EDatabaseError& e) {
    RunShowFailure(host_, "Beim Ausführen eines Makros ist ein Fehler aufgetreten:\r\n", e.what());
  }
  // Looked at only after the statement has returned, and also when it ended in one of the errors
  // reported above.
  if (calls_.EndRequested()) host_.PostCloseRequest();
}

void TLmxCodeRunner::DebugProcedure(TNvxEasyModule& Module, const QString& Text, int32_t Object) {
  {
    // The inner block switches the display off before the end request is handled below, whether
    // RunMacro returns or throws.
    const TRunDebuggerDisplay display(host_);
    calls_.SetEndRequested(false);
    try {
      if (Module.Scripting == nullptr) throw EEasyModule("Das Modul hat keine Skriptumgebung");
      Module.Scripting->RunMacro(Object, Text.toStdU16String(), &Module);
    } catch (const EEasyRuntime& e) {
      host_.ShowScriptError(e);
    } catch (const EEasyCompiler& e) {
      host_.ShowScriptError(e);
    } catch (const std::exception& e) {
      RunShowFailure(host_, "Beim Ausführen des Makros ist ein Fehler aufgetreten:\r\n", e.what());
    }
  }
  if (calls_.EndRequested()) host_.PostCloseRequest();
}

} // namespace shell::frame
