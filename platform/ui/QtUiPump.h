#pragma once
// The environment's UI pump (runtime/host/NvxUiPump.h): while a program or a
// job runs on the main thread, ProcessPending lets Qt handle what waits - at
// most once per interval, so that a program's loop can call it every turn.
// While a run is in progress (RunStarted to RunEnded), Ctrl+U pressed in any
// window of the application asks the running program to stop (RequestCancel)
// and goes no further; otherwise the key reaches the widget it was meant for.

#include <chrono>
#include <memory>

#include <QElapsedTimer>

#include "runtime/host/NvxUiPump.h"

class QObject;

namespace platform::ui {

class QtUiPump final : public TNvxUiPump {
public:
  static constexpr std::chrono::milliseconds kDefaultInterval{30};

  // Needs the application object during runs, whose keys it watches.
  explicit QtUiPump(std::chrono::milliseconds Interval = kDefaultInterval);
  ~QtUiPump() override;
  QtUiPump(const QtUiPump&) = delete;
  QtUiPump& operator=(const QtUiPump&) = delete;

  // Handles Qt's pending events unless it did so less than an interval ago.
  void ProcessPending() override;

  // The cancel key is watched application-wide from RunStarted to RunEnded.
  void RunStarted() noexcept override;
  void RunEnded() noexcept override;
  bool WatchesCancelKey() const noexcept { return watching_; }

private:
  std::chrono::milliseconds interval_;
  QElapsedTimer sinceLastPass_;
  std::unique_ptr<QObject> cancelKeyFilter_;
  bool watching_ = false;
};

// A QtUiPump in force for as long as this lives (a program's main: made
// after the application object and the frame, so that it goes first); the
// null pump comes back after it.
class QtUiPumpInstallation {
public:
  explicit QtUiPumpInstallation(std::chrono::milliseconds Interval = QtUiPump::kDefaultInterval);
  ~QtUiPumpInstallation();
  QtUiPumpInstallation(const QtUiPumpInstallation&) = delete;
  QtUiPumpInstallation& operator=(const QtUiPumpInstallation&) = delete;
};

} // namespace platform::ui
