#include "runtime/host/NvxUiPump.h"

namespace {

struct TUiPumpSlot {
  TNvxNullUiPump Null;
  std::unique_ptr<TNvxUiPump> Installed;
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

void NvxInstallUiPump(std::unique_ptr<TNvxUiPump> Pump) noexcept { UiPumpSlot().Installed = std::move(Pump); }

void NvxResetUiPump() noexcept {
  TUiPumpSlot& Slot = UiPumpSlot();
  Slot.Installed.reset();
  Slot.Null.ClearCancel();
}
