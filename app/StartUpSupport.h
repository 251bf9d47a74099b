#pragma once
// What the programs' entries share: the engine for the program's lifetime,
// and the unattended mode. With NVX_UNATTENDED set (scripted starts, tests) no
// dialog waits for a person: each gets its cancelling answer, and what it
// asked goes to stderr when the program ends.
#include <cstdio>
#include <exception>
#include <memory>

#include <QApplication>
#include <QtGlobal>

#include "api/frame/NvxEng.h"
#include "platform/ui/ApplicationIcon.h"
#include "platform/ui/FontAliases.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/QtPictureDecoder.h"
#include "platform/ui/ToolkitTexts.h"
#include "runtime/renderer/hvPictureDecoder.h"

namespace app {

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

class TUnattendedDialogs {
public:
  explicit TUnattendedDialogs(const char* Program) : program_(Program) {
    if (qEnvironmentVariableIsSet("NVX_UNATTENDED")) driver_ = std::make_unique<platform::ui::ModalDriver>();
  }
  ~TUnattendedDialogs() {
    if (!driver_) return;
    for (const platform::ui::TModalRecord& record : driver_->Records())
      std::fprintf(stderr, "%s: %s: %s\n", program_, record.Caption.toUtf8().constData(),
                   record.Text.toUtf8().constData());
  }
  TUnattendedDialogs(const TUnattendedDialogs&) = delete;
  TUnattendedDialogs& operator=(const TUnattendedDialogs&) = delete;

private:
  const char* program_;
  std::unique_ptr<platform::ui::ModalDriver> driver_;
};

// Pictures in job output and report previews decode through the UI toolkit
// while the application object exists.
class TPictureDecoderInstallation {
public:
  TPictureDecoderInstallation() { hvInstallPictureDecoder(std::make_unique<platform::ui::QtPictureDecoder>()); }
  ~TPictureDecoderInstallation() { hvResetPictureDecoder(); }
  TPictureDecoderInstallation(const TPictureDecoderInstallation&) = delete;
  TPictureDecoderInstallation& operator=(const TPictureDecoderInstallation&) = delete;
};

// What every program sets on its application object once it exists: its
// name, and its mark as the icon of every window without one of its own.
inline void SetUpApplication(const char* Program) {
  QApplication::setApplicationName(Program);
  QApplication::setWindowIcon(platform::ui::ApplicationIcon());
}

// A program's entry: the fonts, the application object named Program, the
// picture decoder and the engine around Run(application). An engine that cannot start, or an
// exception out of Run, ends the program with 1 and a line on stderr.
template <class TRun>
int RunProgram(int Argc, char** Argv, const char* Program, TRun&& Run) {
  platform::ui::InstallFontAliases();
  QApplication application(Argc, Argv);
  SetUpApplication(Program);
  const platform::ui::TGermanToolkitTexts toolkitTexts;
  const TPictureDecoderInstallation pictures;
  try {
    TEngineSession engine;
    if (!engine.Started()) {
      std::fprintf(stderr, "%s: the engine cannot start\n", Program);
      return 1;
    }
    return Run(application);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s: %s\n", Program, Error.what());
    return 1;
  }
}

} // namespace app
