// norvex [<project file> [/P | /p]]: the environment's main frame, on the
// project given ("/P" opens it as an application with several windows, "/p"
// with one window at a time). Closing the frame ends the program with 0; an
// engine that cannot start ends it with 1, and a project to be opened as an
// application that does not open with 3 (after the opening's message), never
// with an empty frame. NVX_UNATTENDED: app/StartUpSupport.h.
#include <QApplication>

#include "app/StartUpSupport.h"
#include "platform/ui/PrivateMessages.h"
#include "shell/dialogs/LmxPasswordDlgs.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxRuntimeFrm.h"

namespace {

// The frame whose start-up ends the program when an application's project
// does not open.
class TNorvexFrame : public TLmxFrame {
public:
  explicit TNorvexFrame(const QStringList& Arguments) : asApplication_(LmxParseCommandLine(Arguments).RuntimeMode) {
    SetCommandLine(Arguments);
  }

  void StartUp() override {
    TLmxFrame::StartUp();
    if (asApplication_ && !ProjectReady()) {
      hide(); // still within the start-up: never painted
      QCoreApplication::exit(kLmxRuntimeExitProjectFailed);
    }
  }

private:
  bool asApplication_;
};

int RunFrame(QApplication& Application) {
  app::TUnattendedDialogs unattended("norvex");
  // Protected tables ask for their passwords from start to end.
  shell::dialogs::TPasswordRequester passwords;
  QStringList arguments = Application.arguments();
  arguments.removeFirst();
  TNorvexFrame frame(arguments);
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgStartUp);
  return Application.exec();
}

} // namespace

int main(int argc, char** argv) { return app::RunProgram(argc, argv, "norvex", RunFrame); }
