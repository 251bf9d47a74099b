/*
 * Converts the grid step between screen pixels and form units, rounding to the nearest whole
 * number.
 */
#include "designers/formeditor/LmxFormEditorStore.h"

#include <cmath>

#include "controls/core/LmxControlTypes.h"
#include "platform/ui/UiPpi.h"

namespace designers {

// At 96 pixels per inch, 5 pixels are 12.5 units, kept as 13; 13 units are 5.2 pixels, read back
// as 5.
int16_t GridStepToUnits(int Pixels) {
  return static_cast<int16_t>(std::lround(Pixels * static_cast<double>(controls::kFormUnitsPerInch) / platform::ui::ScreenPixelsPerInch()));
}

int GridStepFromUnits(int16_t Units) {
  return static_cast<int>(std::lround(Units * static_cast<double>(platform::ui::ScreenPixelsPerInch()) / controls::kFormUnitsPerInch));
}

} // namespace designers
