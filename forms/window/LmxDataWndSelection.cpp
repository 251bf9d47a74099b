// The data window's selections: a window shown modally to choose records,
// lookups and linked records.
#include "forms/window/LmxDataWnd.h"

namespace nvx::forms {

bool TLmxDataWindow::LookupControlCanLeave(ILmxMaskControl&) { return true; }

} // namespace nvx::forms
