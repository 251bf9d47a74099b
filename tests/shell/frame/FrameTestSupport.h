#pragma once
// What the frame's tests share: a settings folder of their own (the frame
// reads and writes its settings file there), the engine of one test, the
// dialogs a driver recorded as text, and a recorder of the URLs the frame
// hands to the desktop.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "api/frame/NvxEng.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/system/NvxSystemClasses.h"
#include "tests/support/TempDir.h"

namespace frametest {

// The engine started over a page manager of the test's own; at the end what
// programs left behind goes (compilers, system classes, the UI pump) and the
// engine stops. Declared before the frame, so that the frame goes first.
class TFrameEngine {
public:
  TFrameEngine() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_GE(NvxEngStart(), 0);
  }
  ~TFrameEngine() {
    NvxEasyFreeAllCompilers();
    NvxStopSystemClasses();
    NvxResetUiPump();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }
  TFrameEngine(const TFrameEngine&) = delete;
  TFrameEngine& operator=(const TFrameEngine&) = delete;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// The dialogs Driver recorded, a line "caption: text" each.
inline std::string DialogRecordsText(const platform::ui::ModalDriver& Driver) {
  std::string text;
  for (const auto& record : Driver.Records()) text += record.Caption.toStdString() + ": " + record.Text.toStdString() + "\n";
  return text;
}

// XDG_CONFIG_HOME points into a folder of the test while the object lives.
class TScopedConfigHome {
public:
  explicit TScopedConfigHome(const std::string& Folder) {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
  }
  ~TScopedConfigHome() {
    if (old_)
      setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  TScopedConfigHome(const TScopedConfigHome&) = delete;
  TScopedConfigHome& operator=(const TScopedConfigHome&) = delete;

private:
  std::optional<std::string> old_;
};

struct TUrlRecorder {
  std::vector<QUrl> Opened;
  bool Handled = true;
  bool operator()(const QUrl& Url) {
    Opened.push_back(Url);
    return Handled;
  }
};

} // namespace frametest
