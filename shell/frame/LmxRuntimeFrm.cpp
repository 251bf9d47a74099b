/*
 * Starts the main frame on the project named in the configuration block, with a splash picture
 * bridging the wait. The splash holder is the first base class, so its picture is up before
 * TLmxFrame is constructed. StartUp then checks the block, opens the project and shows the frame,
 * or ends the program through EndProgram with a non-zero code. The stage hook hears of each step
 * reached.
 */
#include "shell/frame/LmxRuntimeFrm.h"

#include <algorithm>
#include <filesystem>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"

using platform::ui::DialogService;
using platform::ui::TMessageKind;

// ---- the splash window

TLmxSplashScreen::TLmxSplashScreen()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      image_(new QLabel(this)), productLabel_(new QLabel(QString::fromLatin1(kLmxProductTitle), this)),
      versionLabel_(new QLabel(this)) {
  setObjectName("LmxSplashScreen");
  image_->setObjectName("SplashImage");
  resize(520, 320);
  productLabel_->hide();
  versionLabel_->hide();
}

bool TLmxSplashScreen::LoadPicture(const QString& FileName) {
  QPixmap picture;
  // A failed load returns before image or window size is touched.
  if (!picture.load(FileName)) return false;
  image_->setPixmap(picture);
  image_->move(0, 0);
  image_->resize(picture.size());
  resize(picture.size());
  return true;
}

void TLmxSplashScreen::ShowCentred() {
  // Without a primary screen the window keeps its position. For a free area of 1920 x 1040 at 0,0
  // and a 520 x 320 window, the centres are 959,519 and 259,159, so it moves to 700,360.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
  // Paints at once instead of waiting for the event loop, which does not run while the frame is
  // being constructed.
  repaint();
}

lmx_runtime_detail::TLmxSplashHolder::TLmxSplashHolder(const QString& LogoFile,
                                                       const TLmxRuntimeStageHook& OnStage) {
  if (!QFileInfo(LogoFile).isFile()) return;
  auto splash = std::make_unique<TLmxSplashScreen>();
  if (!splash->LoadPicture(LogoFile)) return; // a broken picture: no splash either
  splash->ShowCentred();
  splash_ = std::move(splash);
  // Called straight on the hook with a null frame, since the frame's own base is not constructed
  // yet.
  if (OnStage) OnStage(TLmxRuntimeStage::SplashShown, splash_.get(), nullptr);
}

// ---- the frame

TLmxRuntimeFrame::TLmxRuntimeFrame(TLmxRuntimeOptions Options, QWidget* Owner)
    : TLmxSplashHolder(Options.ProgramFolder + "/logo.bmp", Options.OnStage), TLmxFrame(Owner), options_(std::move(Options)) {
  // QCoreApplication::exit acts only on a running event loop, so with this default StartUp has to
  // be called from within the loop.
  EndProgram = [](int ExitCode) { QCoreApplication::exit(ExitCode); };
  Report(TLmxRuntimeStage::SettingsRead);
}

TLmxRuntimeFrame::~TLmxRuntimeFrame() = default;

std::string TLmxRuntimeFrame::ProjectPath() const {
  std::string name = options_.Block.ProjectFile;
  // A name such as "data\app" becomes "data/app" below the program folder. The result is ANSI
  // text, which StartUp turns into UTF-8 for the file system.
  std::replace(name.begin(), name.end(), '\\', '/');
  return NvxUtf8ToAnsi(options_.ProgramFolder.toStdString()) + "/" + name;
}

void TLmxRuntimeFrame::StartUp() {
  const std::string project = ProjectPath();
  std::error_code error;
  // The overload with an error code gives false on a failed check instead of throwing.
  const bool exists = std::filesystem::is_regular_file(NvxAnsiToUtf8(project), error);
  // The level is the word's low byte: a word above 0 whose low byte is 0
  // would start the kernel in design mode, which it never enters.
  if (!exists || options_.Block.LevelWord <= 0 || options_.Block.Level() == 0) {
    // The splash stays on top of other windows and could cover the message, so it goes first.
    CloseSplash();
    DialogService::Message(this, TMessageKind::Error,
                           QString::fromUtf8("Norvex Studio Runtime kann nicht ausgeführt werden."));
    EndProgram(kLmxRuntimeExitCannotRun);
    return;
  }
  // Level and runtime mode are set before the project opens, so that opening already runs under
  // them.
  SetUserMode(options_.Block.Level());
  SetRuntimeMode(true);
  const bool opened = OpenProject(project, options_.Block.Password, options_.Block.Key);
  CloseSplash();
  // An application whose project did not open has nothing to show: the
  // opening said why.
  if (!opened || !ProjectReady()) {
    EndProgram(kLmxRuntimeExitProjectFailed);
    return;
  }
  UpdateTitle();
  if (Settings().WindowState)
    showMaximized();
  else
    show();
  Report(TLmxRuntimeStage::FrameShown);
  // Comes last, so the project's own procedure finds the frame titled and visible.
  RunProjectProcedure("OnOpenProject");
}

void TLmxRuntimeFrame::CloseSplash() {
  if (splash_) splash_->hide();
  // Leaves splash_ null, so later stages report no splash and a second call does nothing.
  splash_.reset();
}

void TLmxRuntimeFrame::Report(TLmxRuntimeStage Stage) {
  if (options_.OnStage) options_.OnStage(Stage, splash_.get(), this);
}
