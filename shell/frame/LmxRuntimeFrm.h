#pragma once
// The runtime kernel's main window: the main frame, started not from the
// command line but from the configuration block, always on its project in
// user mode as an application. A "logo.bmp" beside the program shows as a
// splash picture from before the frame reads its settings until the frame
// shows.

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

#include "shell/frame/LmxConfigBlock.h"
#include "shell/frame/LmxFrameFrm.h"

class QLabel;

// Exit codes of the runtime kernel's start-up failures.
inline constexpr int kLmxRuntimeExitCannotRun = 2;   // no project file, level 0
inline constexpr int kLmxRuntimeExitProjectFailed = 3; // the project did not open

// The splash window: borderless, on top, sized to its picture.
class TLmxSplashScreen : public QWidget {
public:
  TLmxSplashScreen();
  // False when the file holds no picture.
  bool LoadPicture(const QString& FileName);
  QLabel& SplashImage() const noexcept { return *image_; }
  // Centred on the screen and painted at once.
  void ShowCentred();

private:
  QLabel* image_;
  QLabel* productLabel_;
  QLabel* versionLabel_;
};

// Where the kernel's start-up stands, for whoever watches it (tests).
enum class TLmxRuntimeStage {
  SplashShown,  // before the frame is created (only with a splash)
  SettingsRead, // the frame is created and has read its settings
  FrameShown,   // the project is open and the frame shown
};

// The splash window at that stage (null when none) and the frame (null
// before it is created).
using TLmxRuntimeStageHook =
    std::function<void(TLmxRuntimeStage Stage, const TLmxSplashScreen* Splash, const QWidget* Frame)>;

struct TLmxRuntimeOptions {
  QString ProgramFolder; // the project file's name is relative to it; "logo.bmp" lies there
  TLmxConfigBlock Block;
  TLmxRuntimeStageHook OnStage;
};

namespace lmx_runtime_detail {
// Comes before the frame's own construction, so that the splash is on the
// screen while the frame reads its settings.
class TLmxSplashHolder {
protected:
  TLmxSplashHolder(const QString& LogoFile, const TLmxRuntimeStageHook& OnStage);
  std::unique_ptr<TLmxSplashScreen> splash_;
};
} // namespace lmx_runtime_detail

class TLmxRuntimeFrame : private lmx_runtime_detail::TLmxSplashHolder, public TLmxFrame {
public:
  explicit TLmxRuntimeFrame(TLmxRuntimeOptions Options, QWidget* Owner = nullptr);
  ~TLmxRuntimeFrame() override;

  // Opens the block's project in user mode as an application and shows the
  // frame; on failure a message and EndProgram with a non-zero code.
  void StartUp() override;
  // The splash window while it is shown, else null.
  TLmxSplashScreen* SplashScreen() const noexcept { return splash_.get(); }
  // The full name of the block's project file.
  std::string ProjectPath() const;

  // Ends the program with the exit code (the message loop's end by default;
  // tests put their own).
  std::function<void(int ExitCode)> EndProgram;

private:
  void CloseSplash();
  void Report(TLmxRuntimeStage Stage);

  TLmxRuntimeOptions options_;
};
