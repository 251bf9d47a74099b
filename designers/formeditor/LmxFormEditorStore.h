#pragma once
// What the form editor keeps in the form besides the controls: the grid
// step, converted between pixels and form units and rounded both ways. The
// controls themselves are written back by the designed window.

#include <cstdint>

#include "forms/window/LmxDataWnd.h"

namespace designers {

// Controls above this top are stored; below it they are removed ones.
using nvx::forms::kRemovedControlTop;

// Grid step in pixels <-> form units (1/240 inch), both rounded.
int16_t GridStepToUnits(int Pixels);
int GridStepFromUnits(int16_t Units);

} // namespace designers
