// norvex-runtime: the runtime kernel. It takes no arguments: the project, its
// user-mode level, password and key come from the configuration block in its
// own executable, which nvx_cfgblock fills in a copy of this program.
// Exit codes: 0 after the frame closed, 1 when the engine cannot start,
// 2 when the block names no project file or level 0, 3 when the project does
// not open. With NVX_UNATTENDED set (scripted starts, tests) no dialog waits
// for a person: each gets its cancelling answer and its text goes to stderr.
// With NVX_CLOSE_AFTER_START set the frame closes as soon as its project has
// started (scripted runs: the project's start and end procedures run once).
#include <QApplication>
#include <QTimer>

#include "app/FrameServices.h"
#include "app/StartUpSupport.h"
#include "platform/ProgramPath.h"
#include "platform/ui/QtUiPump.h"
#include "shell/frame/LmxRuntimeFrm.h"

// The block the patch tool fills: in a section of its own, behind its marker.
// Not const, and read through a volatile reference: the compiler must not
// fold the default values into the code.
[[gnu::used, gnu::section(".nvx_config")]] TLmxConfigImage nvxRuntimeConfigImage = LmxDefaultConfigImage();

namespace {

int RunRuntimeFrame(QApplication& Application) {
  app::TUnattendedDialogs unattended("norvex-runtime");
  const app::TFrameServices services;
  TLmxRuntimeOptions options;
  options.ProgramFolder = QString::fromStdString(platform::ProgramFolder());
  options.Block = LmxDecodeConfigBlock(LmxConfigBytesOf(nvxRuntimeConfigImage));
  if (qEnvironmentVariableIsSet("NVX_CLOSE_AFTER_START"))
    options.OnStage = [](TLmxRuntimeStage Stage, const TLmxSplashScreen*, const QWidget* Frame) {
      // Queued: the start procedures run first.
      if (Stage == TLmxRuntimeStage::FrameShown)
        QTimer::singleShot(0, const_cast<QWidget*>(Frame), [Frame] { const_cast<QWidget*>(Frame)->close(); });
    };
  TLmxRuntimeFrame frame(std::move(options));
  // While a program runs, the windows keep painting and Ctrl+U stops it;
  // removed before the frame goes.
  const platform::ui::QtUiPumpInstallation uiPump;
  app::PostFrameStartUp(frame);
  return Application.exec();
}

} // namespace

int main(int argc, char** argv) { return app::RunProgram(argc, argv, "norvex-runtime", RunRuntimeFrame); }
