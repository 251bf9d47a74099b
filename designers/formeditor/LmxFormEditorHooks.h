#pragma once
// Where the form editor's collaborators plug in: the property-editor
// callbacks of the controls and the inspector, and the insertion of new
// controls, the clipboard and deleting. The editor works without them
// (nothing is inserted, copied or deleted); OpenFormEditor installs the
// editor's own (TLmxFormEditorWiring) unless the opener gives another.

#include <QPoint>

class QMimeData;
class QWidget;

namespace controls {
class ILmxMaskControl;
}

namespace designers {

class TLmxFormEditorForm;

class ILmxFormEditorHooks {
public:
  virtual ~ILmxFormEditorHooks() = default;

  // A control was hooked for design (its action-list, new-action, formula
  // and text callbacks; list callbacks of lookup edits and grids).
  virtual void HookControl(TLmxFormEditorForm& /*Editor*/, controls::ILmxMaskControl& /*Control*/) {}
  // A mask control became the selected one (its action and condition
  // change callbacks).
  virtual void ControlSelected(TLmxFormEditorForm& /*Editor*/, controls::ILmxMaskControl& /*Control*/) {}
  // A double click on a control (a grid opens its columns dialog).
  virtual void ControlDblClick(TLmxFormEditorForm& /*Editor*/, QWidget& /*Control*/) {}

  // Dragging from the element palette over Target (the designed window's
  // client, a tab sheet or a control): whether a drop is taken.
  virtual bool CanDrop(TLmxFormEditorForm& /*Editor*/, const QMimeData& /*Data*/, QWidget& /*Target*/) { return false; }
  // The drop at Pos in Target's coordinates.
  virtual void Drop(TLmxFormEditorForm& /*Editor*/, const QMimeData& /*Data*/, QWidget& /*Target*/, QPoint /*Pos*/) {}

  // The clipboard and deleting, on the editor's selection.
  virtual void Copy(TLmxFormEditorForm& /*Editor*/) {}
  virtual void Cut(TLmxFormEditorForm& /*Editor*/) {}
  virtual void Paste(TLmxFormEditorForm& /*Editor*/) {}
  virtual void Delete(TLmxFormEditorForm& /*Editor*/) {}
};

} // namespace designers
