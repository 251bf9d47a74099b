/*
 * Lets Qt handle its events while a program holds the main thread, and turns one key combination
 * into a cancel request. RunStarted puts the key filter on the application and RunEnded takes it
 * off; watching_ records which holds, so a repeated call does nothing.
 */
#include "platform/ui/QtUiPump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace platform::ui {

namespace {

// Turns Ctrl+U, wherever it is pressed, into the pump's cancel request.
class CancelKeyFilter final : public QObject {
public:
  explicit CancelKeyFilter(TNvxUiPump& Pump) : pump_(Pump) {}

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Qt sends ShortcutOverride ahead of the key press; accepting it keeps a shortcut on the same
    // keys from taking the press. The request is made on KeyPress alone, so the override does not
    // ask a second time.
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(Event);
      // The keypad flag is ignored, but the rest must be Ctrl alone: Ctrl+Shift+U passes through.
      const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
      if (key->key() == Qt::Key_U && modifiers == Qt::ControlModifier) {
        if (Event->type() == QEvent::KeyPress) pump_.RequestCancel();
        Event->accept();
        return true;
      }
    }
    return QObject::eventFilter(Watched, Event);
  }

private:
  TNvxUiPump& pump_;
};

} // namespace

QtUiPump::QtUiPump(std::chrono::milliseconds Interval)
    : interval_(Interval), cancelKeyFilter_(std::make_unique<CancelKeyFilter>(*this)) {}

QtUiPump::~QtUiPump() { RunEnded(); }

void QtUiPump::RunStarted() noexcept {
  QCoreApplication* application = QCoreApplication::instance();
  // Without an application watching_ stays false, so a later start can still install the filter.
  if (watching_ || application == nullptr) return;
  application->installEventFilter(cancelKeyFilter_.get());
  watching_ = true;
}

void QtUiPump::RunEnded() noexcept {
  if (!watching_) return;
  // The application may be gone before the pump; the flag is cleared either way.
  if (QCoreApplication* application = QCoreApplication::instance())
    application->removeEventFilter(cancelKeyFilter_.get());
  watching_ = false;
}

void QtUiPump::ProcessPending() {
  // The timer is invalid until the first pass, so the first call goes straight through. With 30
  // ms, a call 10 ms after the last pass began returns at once.
  if (sinceLastPass_.isValid() && sinceLastPass_.elapsed() < interval_.count()) return;
  // Restarted before the events are handled, so a handler that calls back in here within the
  // interval returns instead of nesting another pass.
  sinceLastPass_.start();
  QCoreApplication::processEvents();
}

QtUiPumpInstallation::QtUiPumpInstallation(std::chrono::milliseconds Interval) {
  NvxInstallUiPump(std::make_unique<QtUiPump>(Interval));
}

QtUiPumpInstallation::~QtUiPumpInstallation() { NvxResetUiPump(); }

} // namespace platform::ui
