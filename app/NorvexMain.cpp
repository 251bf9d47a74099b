// norvex [<project file> [/P | /p]]: the environment's main frame, on the
// project given ("/P" opens it as an application with several windows, "/p"
// with one window at a time). Closing the frame ends the program with 0.
#include <cstdio>
#include <exception>

#include <QApplication>

#include "api/frame/NvxEng.h"
#include "platform/ui/FontAliases.h"
#include "platform/ui/PrivateMessages.h"
#include "shell/dialogs/LmxPasswordDlgs.h"
#include "shell/frame/LmxFrameFrm.h"

namespace {

class TEngineSession {
public:
  TEngineSession() : started_(NvxEngStart() >= 0) {}
  ~TEngineSession() {
    if (started_) NvxEngStop();
  }
  TEngineSession(const TEngineSession&) = delete;
  TEngineSession& operator=(const TEngineSession&) = delete;
  bool Started() const noexcept { return started_; }

private:
  bool started_;
};

int RunFrame(QApplication& Application) {
  // Protected tables ask for their passwords from start to end.
  shell::dialogs::TPasswordRequester passwords;
  TLmxFrame frame;
  QStringList arguments = Application.arguments();
  arguments.removeFirst();
  frame.SetCommandLine(arguments);
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgStartUp);
  return Application.exec();
}

} // namespace

int main(int argc, char** argv) {
  platform::ui::InstallFontAliases();
  QApplication application(argc, argv);
  QApplication::setApplicationName("norvex");
  try {
    TEngineSession engine;
    if (!engine.Started()) {
      std::fprintf(stderr, "norvex: the engine cannot start\n");
      return 1;
    }
    return RunFrame(application);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "norvex: %s\n", Error.what());
    return 1;
  }
}
