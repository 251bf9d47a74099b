#pragma once
// Inserting a new control into the designed form: where a palette drop lands,
// grid snapping, the defaults each control class gets, and the steps of
// placing and inserting a control. The editor's share (binding, naming,
// hooking, selecting, new pages, the modified flag) is asked through
// ILmxControlInsertHost, so these steps run without the editor's window.

#include <functional>
#include <string>

#include <QPoint>

#include "controls/core/LmxMaskControl.h"
#include "controls/lookup/LmxControlsLookup.h"
#include "controls/lookup/LmxControlsRelation.h"

class QWidget;
namespace controls {
class TLmxPageControl;
}

namespace designers {

// The nearest multiple of Step, halves up (Step below 1: Value itself).
int SnapToGridStep(int Value, int Step);

// Where a drop at Point on Sender lands: Sender itself when it is a page
// control, a tab sheet or the designed window; otherwise Sender's parent, at
// Point shifted by Sender's position.
struct TLmxDropTarget {
  QWidget* Container = nullptr;
  QPoint Point;
};
TLmxDropTarget DropTargetOf(QWidget& Sender, QPoint Point, const QWidget& DesignedWindow);

// What inserting a control asks of the form editor.
class ILmxControlInsertHost {
public:
  virtual ~ILmxControlInsertHost() = default;
  // The window's data source (a platform::dataset::TDataSource; null: none).
  virtual void* WindowDataSource() = 0;
  // The window binds Control (data sources, grid tables, formula labels, links).
  virtual void BindControl(controls::ILmxMaskControl& Control) = 0;
  // A unique element name for a control that has none.
  virtual void AssignUniqueName(controls::ILmxMaskControl& Control) = 0;
  // Design state, the editor's handlers and the four control callbacks.
  virtual void HookControl(controls::ILmxMaskControl& Control) = 0;
  virtual void SelectOnly(QWidget& Control) = 0;
  virtual bool SnapToGrid() const = 0;
  virtual int GridStep() const = 0;
  // The editor's new page of a page control (a tab sheet made and hooked).
  virtual void NewPage(controls::TLmxPageControl& Pages) = 0;
  // The editor's answers that relation and lookup edits ask for.
  virtual controls::TLmxGetFormListEvent FormsOfFamilyHandler() = 0;
  virtual controls::TLmxGetTableListEvent TableNamesHandler() = 0;
  // Hooks the editor's mouse-up of a new page control.
  virtual void HookPageControl(controls::TLmxPageControl& Pages) = 0;
  virtual void SetModified(bool Modified) = 0;
};

// The formula a new formula or reference label shows.
inline constexpr const char* kNewFormulaLabelFormula = "'Aktuelles Datum: ' + DateStr(Today)";

// The defaults of Control's class (the first matching row of the table:
// labels, edits, date pickers, check boxes, combo boxes, memos, radio
// groups, images, blob buttons, relation edits, lookup edits, buttons, page
// controls); false when no row matches.
bool ApplyControlDefaults(controls::ILmxMaskControl& Control, ILmxControlInsertHost& Host);

// PlaceControl: parent := Container; bound, named when nameless, visible,
// hooked; the form is modified.
void PlaceControl(ILmxControlInsertHost& Host, controls::ILmxMaskControl& Control, QWidget& Container);

// InsertNewControl: placed at (Left, Top), selected, snapped to the grid when
// snapping is on, given its class's defaults, hooked again; a control bound
// to a column reads itself back through a fresh element, and a combo box then
// takes its value list from the column.
void InsertNewControl(ILmxControlInsertHost& Host, controls::ILmxMaskControl& Control, QWidget& Container, int Top,
                      int Left);

} // namespace designers
