// Progress of a long table operation in a window.

#include "designers/indexes/NvxTableProgress.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QWidget>

namespace designers {

TNvxTableProgress::TNvxTableProgress(QWidget& Window, nvx::dataset::TNvxDataSet& Table, QProgressBar* Bar)
    : window_(Window), table_(Table), bar_(Bar), previous_(Table.OnProgress), wasEnabled_(Window.isEnabled()) {
  window_.setEnabled(false);
  table_.OnProgress = [this](nvx::dataset::TNvxDataSet&, uint8_t PercentDone, bool&) { Show(PercentDone); };
}

TNvxTableProgress::~TNvxTableProgress() {
  table_.OnProgress = previous_;
  window_.setEnabled(wasEnabled_);
}

void TNvxTableProgress::Show(uint8_t PercentDone) {
  const bool last = PercentDone >= 100;
  if (sinceUpdate_.isValid() && !last && sinceUpdate_.elapsed() < kUpdateIntervalMs) return;
  sinceUpdate_.start();
  if (bar_ != nullptr) bar_->setValue(PercentDone);
  // The window is disabled meanwhile, so no input of it runs in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace designers
