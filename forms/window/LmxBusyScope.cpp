#include "forms/window/LmxBusyScope.h"

#include <QApplication>
#include <QWidget>

namespace nvx::forms {

TLmxBusyScope::TLmxBusyScope(QWidget* Window) : window_(Window) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Only the scope that stopped the painting lets it go on again.
  if (window_ != nullptr && window_->updatesEnabled()) {
    window_->setUpdatesEnabled(false);
    paintHeld_ = true;
  }
}

TLmxBusyScope::~TLmxBusyScope() {
  if (paintHeld_)
    window_->setUpdatesEnabled(true);
  QApplication::restoreOverrideCursor();
}

} // namespace nvx::forms
