// norvex [<project file> [/P | /p | /c]]: the environment's main frame, on the
// project given ("/P" opens it as an application with several windows, "/p"
// with one window at a time). Closing the frame ends the program with 0; an
// engine that cannot start ends it with 1, and a project to be opened as an
// application that does not open with 3 (after the opening's message), never
// with an empty frame. NVX_UNATTENDED: app/StartUpSupport.h.
// NVX_STARTUP_TIMING set: once the frame shows with its project, the time
// since the program's entry goes to stdout ("startup-ms <n>") and the
// program ends (for measuring the start-up).
// norvex <project file> /c: builds the project's program (".prg") and ends,
// with 0 when it was built, 4 when it was not, 3 when the project did not open.
#include <chrono>
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "app/FrameServices.h"
#include "app/StartUpSupport.h"
#include "designers/reporteditor/LmxReportDesignerSettings.h"
#include "platform/ui/QtUiPump.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxRuntimeFrm.h"

namespace {

// The frame whose start-up ends the program when an application's project
// does not open.
class TNorvexFrame : public TLmxFrame {
public:
  TNorvexFrame(QStringList Arguments, std::chrono::steady_clock::time_point Started)
      : compileOnly_(Arguments.removeAll(QStringLiteral("/c")) > 0),
        asApplication_(LmxParseCommandLine(Arguments).RuntimeMode), started_(Started) {
    SetCommandLine(Arguments);
    // Building is what is asked for: no question whether to build first.
    if (compileOnly_) CheckProgramAtOpening = false;
  }

  void StartUp() override {
    TLmxFrame::StartUp();
    if (compileOnly_) {
      const int code = !ProjectReady() ? kLmxRuntimeExitProjectFailed : Runner().CompileApplication(true) ? 0 : 4;
      hide();
      QCoreApplication::exit(code);
      return;
    }
    if (asApplication_ && !ProjectReady()) {
      hide(); // still within the start-up: never painted
      QCoreApplication::exit(kLmxRuntimeExitProjectFailed);
      return;
    }
    if (qEnvironmentVariableIsSet("NVX_STARTUP_TIMING")) ReportStartUpTime();
  }

private:
  // After the events the showing queued (the first paint) have run.
  void ReportStartUpTime() {
    QTimer::singleShot(0, this, [this] {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
      std::printf("startup-ms %lld project %d\n", static_cast<long long>(elapsed.count()), ProjectReady() ? 1 : 0);
      std::fflush(stdout);
      close();
    });
  }

  bool compileOnly_;
  bool asApplication_;
  std::chrono::steady_clock::time_point started_;
};

int RunFrame(QApplication& Application, std::chrono::steady_clock::time_point Started) {
  app::TUnattendedDialogs unattended("norvex");
  // The report designer's settings that every start puts back.
  (void)designers::LmxForceReportDesignerSettingsAtStart();
  const app::TFrameServices services;
  QStringList arguments = Application.arguments();
  arguments.removeFirst();
  TNorvexFrame frame(arguments, Started);
  // While a program runs, the windows keep painting and Ctrl+U stops it;
  // removed before the frame goes.
  const platform::ui::QtUiPumpInstallation uiPump;
  app::PostFrameStartUp(frame);
  return Application.exec();
}

} // namespace

int main(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  return app::RunProgram(argc, argv, "norvex", [started](QApplication& Application) { return RunFrame(Application, started); });
}
