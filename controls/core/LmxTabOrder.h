#pragma once
// The tab order of a form's controls: which controls take the focus when the
// user tabs through a page, in the page's focus order. The data window moves
// the focus along it; the form editor's tab-order dialog lists it.

#include <string>
#include <vector>

class QWidget;

namespace controls {

class ILmxMaskControl;

// True exactly when the control takes the focus, answers ILmxMaskControl,
// is no label (of any kind), bevel or tab sheet, and does not sit in a data
// grid.
bool IsTabStopMaskControl(QWidget& Control);
// The container's descendants in focus order, those that are no tab stops
// left out.
std::vector<QWidget*> GetMaskTabOrderList(QWidget& Container);

// A component name for a grid column: the identifier made from "Field_" and
// the column name, with 1, 2, ... added while a child of Grid has it.
std::string MakeGridFieldName(const QWidget& Grid, const std::string& ColumnName);

} // namespace controls
