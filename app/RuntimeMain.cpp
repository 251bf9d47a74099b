// norvex-runtime: the runtime kernel. It takes no arguments: the project, its
// user-mode level, password and key come from the configuration block in its
// own executable, which nvx_cfgblock fills in a copy of this program.
// Exit codes: 0 after the frame closed, 1 when the engine cannot start,
// 2 when the block names no project file or level 0, 3 when the project does
// not open. With NVX_UNATTENDED set (scripted starts, tests) no dialog waits
// for a person: each gets its cancelling answer and its text goes to stderr.
#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>

#include "api/frame/NvxEng.h"
#include "foundation/NvxCodePage.h"
#include "platform/ProgramPath.h"
#include "platform/ui/FontAliases.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/PrivateMessages.h"
#include "shell/dialogs/LmxPasswordDlgs.h"
#include "shell/frame/LmxRuntimeFrm.h"

// The block the patch tool fills: in a section of its own, behind its marker.
// Not const, and read through a volatile reference: the compiler must not
// fold the default values into the code.
[[gnu::used, gnu::section(".nvx_config")]] TLmxConfigImage nvxRuntimeConfigImage = LmxDefaultConfigImage();

namespace {

class TRuntimeEngineSession {
public:
  TRuntimeEngineSession() : started_(NvxEngStart() >= 0) {}
  ~TRuntimeEngineSession() {
    if (started_) NvxEngStop();
  }
  TRuntimeEngineSession(const TRuntimeEngineSession&) = delete;
  TRuntimeEngineSession& operator=(const TRuntimeEngineSession&) = delete;
  bool Started() const noexcept { return started_; }

private:
  bool started_;
};

// Answers every dialog with its cancelling answer and prints what was asked.
class TUnattendedDialogs {
public:
  TUnattendedDialogs() : driver_(std::make_unique<platform::ui::ModalDriver>()) {}
  ~TUnattendedDialogs() {
    for (const platform::ui::TModalRecord& record : driver_->Records())
      std::fprintf(stderr, "norvex-runtime: %s: %s\n", record.Caption.toUtf8().constData(),
                   record.Text.toUtf8().constData());
  }
  TUnattendedDialogs(const TUnattendedDialogs&) = delete;
  TUnattendedDialogs& operator=(const TUnattendedDialogs&) = delete;

private:
  std::unique_ptr<platform::ui::ModalDriver> driver_;
};

int RunRuntimeFrame(QApplication& Application) {
  std::unique_ptr<TUnattendedDialogs> unattended;
  if (qEnvironmentVariableIsSet("NVX_UNATTENDED")) unattended = std::make_unique<TUnattendedDialogs>();
  // Protected tables ask for their passwords from start to end.
  shell::dialogs::TPasswordRequester passwords;
  TLmxRuntimeOptions options;
  options.ProgramFolder = QString::fromStdString(platform::ProgramFolder());
  options.Block = LmxDecodeConfigBlock(LmxConfigBytesOf(nvxRuntimeConfigImage));
  TLmxRuntimeFrame frame(std::move(options));
  platform::ui::PostPrivateMessage(frame, platform::ui::kMsgStartUp);
  return Application.exec();
}

} // namespace

int main(int argc, char** argv) {
  platform::ui::InstallFontAliases();
  QApplication application(argc, argv);
  QApplication::setApplicationName("norvex-runtime");
  try {
    TRuntimeEngineSession engine;
    if (!engine.Started()) {
      std::fprintf(stderr, "norvex-runtime: the engine cannot start\n");
      return 1;
    }
    return RunRuntimeFrame(application);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "norvex-runtime: %s\n", Error.what());
    return 1;
  }
}
