#pragma once
// The host's UI pump: keeps the environment's windows alive while a program
// or job runs on the main thread, and carries the user's cancel request.
//
// - ProcessPending handles the host's pending events. Callers call it as
//   often as they like (a program's loops, a job's pages, the debugger's
//   pause loop); the implementation throttles itself to about every 20-50 ms.
// - The cancel request (Ctrl+U in the environment) is a flag that the host
//   sets from its event handling and the running program polls: the poll is
//   one relaxed atomic load, cheap enough for every loop turn.
// - A run in progress is marked by a TNvxUiPumpRun scope (the language API's
//   runs hold one). The pump in force hears RunStarted when the outermost run
//   begins (or when it is installed during a run) and RunEnded when that run
//   ends; the environment's pump takes the cancel key only in between, so
//   that the key is the editors' own while nothing runs.
//
// One pump is in force per process (main thread only). The process starts
// with a null pump that handles nothing and is never cancelled by itself; an
// engine-only build keeps it. The environment installs its own at start-up
// and resets before it tears its windows down; tests reset between cases.

#include <atomic>
#include <functional>
#include <memory>

class TNvxUiPump {
public:
  virtual ~TNvxUiPump() = default;

  // Handles the host's pending events (throttled by the implementation).
  virtual void ProcessPending() = 0;

  // The user asked to stop the running program.
  void RequestCancel() noexcept { cancel_.store(true, std::memory_order_relaxed); }
  bool CancelRequested() const noexcept { return cancel_.load(std::memory_order_relaxed); }
  // Clears the request (a run's start, or once the run has obeyed it).
  void ClearCancel() noexcept { cancel_.store(false, std::memory_order_relaxed); }

  // A run is in progress from RunStarted to RunEnded (never nested).
  virtual void RunStarted() noexcept {}
  virtual void RunEnded() noexcept {}

private:
  std::atomic<bool> cancel_{false};
};

// A pump that handles nothing: the process's default.
class TNvxNullUiPump final : public TNvxUiPump {
public:
  void ProcessPending() override {}
};

// The pump in force; never null.
TNvxUiPump& NvxUiPump() noexcept;
// Makes Pump the one in force (the process owns it from then on); null
// brings the null pump back.
void NvxInstallUiPump(std::unique_ptr<TNvxUiPump> Pump) noexcept;
// The null pump again, with no cancel request (tests between cases).
void NvxResetUiPump() noexcept;
// Whether a TNvxUiPumpRun scope is alive.
bool NvxUiPumpRunning() noexcept;
// Calls Action once no run is in progress: at once when none is, otherwise
// when the outermost run ends (in the order asked). What the host must not do
// under a running program (closing what the run uses) waits here; Action is
// called from the run's unwinding, so it only posts the work to the host's
// event loop. An exception out of Action is dropped. NvxResetUiPump forgets
// the actions still waiting.
void NvxAfterRun(std::function<void()> Action);

// Marks a run in progress for as long as it lives; scopes nest, and only the
// outermost one tells the pump in force, after clearing its cancel request.
class TNvxUiPumpRun {
public:
  TNvxUiPumpRun();
  ~TNvxUiPumpRun();
  TNvxUiPumpRun(const TNvxUiPumpRun&) = delete;
  TNvxUiPumpRun& operator=(const TNvxUiPumpRun&) = delete;
};
