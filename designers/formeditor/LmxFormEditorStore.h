#pragma once
// The form editor's way back from the controls to the form model: the
// controls write their elements, page by page in tab order, and the grid
// step converts between pixels and form units, rounded both ways.

#include <cstdint>
#include <vector>

class QWidget;

namespace controls {
class ILmxMaskControl;
}
namespace nvx::forms {
class TLmxDataWindow;
class TLmxMask;
class TLmxMaskPage;
} // namespace nvx::forms

namespace designers {

// Controls above this top are stored; below it they are removed ones.
inline constexpr int kRemovedControlTop = -9999;

// Writes Window's controls into Form: its pages are replaced by the
// window's (one page, or one per sheet of the window's page control), each
// holding the elements its controls write, in tab order with controls
// outside the tab order kept in their place; a page control's sheets go
// into its element's pages. Names, colours and settings of the pages kept
// from the old pages; sizes from the client in form units.
void StoreFormControls(nvx::forms::TLmxDataWindow& Window, nvx::forms::TLmxMask& Form);

// The mask controls of Window that Container holds directly, in the order
// the window lists them, removed ones left out.
std::vector<controls::ILmxMaskControl*> ContainerMaskControls(nvx::forms::TLmxDataWindow& Window,
                                                              const QWidget& Container);

// Grid step in pixels <-> form units (1/240 inch), both rounded.
int16_t GridStepToUnits(int Pixels);
int GridStepFromUnits(int16_t Units);

} // namespace designers
