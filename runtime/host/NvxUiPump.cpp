#include "runtime/host/NvxUiPump.h"

namespace {

struct TUiPumpSlot {
  TNvxNullUiPump Null;
  std::unique_ptr<TNvxUiPump> Installed;
  int RunDepth = 0; // TNvxUiPumpRun scopes alive
};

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
}

bool NvxUiPumpRunning() noexcept { return UiPumpSlot().RunDepth > 0; }

TNvxUiPumpRun::TNvxUiPumpRun() {
  if (UiPumpSlot().RunDepth++ > 0) return;
  // A request left from before belongs to no run: it must not stop this one.
  TNvxUiPump& pump = NvxUiPump();
  pump.ClearCancel();
  pump.RunStarted();
}

TNvxUiPumpRun::~TNvxUiPumpRun() {
  if (--UiPumpSlot().RunDepth == 0) NvxUiPump().RunEnded();
}
