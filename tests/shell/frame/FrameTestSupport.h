#pragma once
// What the frame's tests share: a settings folder of their own (the frame
// reads and writes its settings file there) and a recorder of the URLs the
// frame hands to the desktop.

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "tests/support/TempDir.h"

namespace frametest {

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
