#include "runtime/host/NvxUiPump.h"

#include <utility>
#include <vector>

namespace {

struct TUiPumpSlot {
  TNvxNullUiPump Null;
  std::unique_ptr<TNvxUiPump> Installed;
  int RunDepth = 0; // TNvxUiPumpRun scopes alive
  std::vector<std::function<void()>> AfterRun;
};

void CallAfterRunActions(TUiPumpSlot& Slot) noexcept {
  std::vector<std::function<void()>> actions = std::exchange(Slot.AfterRun, {});
  for (std::function<void()>& action : actions) {
    try {
      action();
    } catch (...) {
      // The run is over either way; one failing request does not stop the rest.
    }
  }
}

TUiPumpSlot& UiPumpSlot() noexcept {
  static TUiPumpSlot Slot;
  return Slot;
}

} // namespace

TNvxUiPump& NvxUiPump() noexcept {
  TUiPumpSlot& Slot = UiPumpSlot();
  if (Slot.Installed) return *Slot.Installed;
  return Slot.Null;
}

void NvxInstallUiPump(std::unique_ptr<TNvxUiPump> Pump) noexcept {
  TUiPumpSlot& Slot = UiPumpSlot();
  Slot.Installed = std::move(Pump);
  // A pump that comes during a run takes part in it from now on.
  if (Slot.Installed && Slot.RunDepth > 0) Slot.Installed->RunStarted();
}

void NvxResetUiPump() noexcept {
  TUiPumpSlot& Slot = UiPumpSlot();
  Slot.Installed.reset();
  Slot.Null.ClearCancel();
  Slot.AfterRun.clear();
}

bool NvxUiPumpRunning() noexcept { return UiPumpSlot().RunDepth > 0; }

void NvxAfterRun(std::function<void()> Action) {
  if (!Action) return;
  TUiPumpSlot& Slot = UiPumpSlot();
  if (Slot.RunDepth > 0) {
    Slot.AfterRun.push_back(std::move(Action));
    return;
  }
  Action();
}

TNvxUiPumpRun::TNvxUiPumpRun() {
  if (UiPumpSlot().RunDepth++ > 0) return;
  // A request left from before belongs to no run: it must not stop this one.
  TNvxUiPump& pump = NvxUiPump();
  pump.ClearCancel();
  pump.RunStarted();
}

TNvxUiPumpRun::~TNvxUiPumpRun() {
  TUiPumpSlot& Slot = UiPumpSlot();
  if (--Slot.RunDepth != 0) return;
  NvxUiPump().RunEnded();
  CallAfterRunActions(Slot);
}
