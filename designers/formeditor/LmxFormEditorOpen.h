#pragma once
// Opening a form for design: the editor, then the form's data window in
// design mode inside the editor's edit area, then the design. The frame
// calls it when a form element of the project is opened for design and adds
// the editor to its MDI area.

#include <memory>
#include <string>

class QWidget;
class TLmxProject;
class TNvxEasyScripting;

namespace nvx::dataset {
class TNvxTable;
}

namespace designers {

class ILmxFormEditorHooks;
class TLmxFormEditorForm;

struct TLmxFormEditorRequest {
  QWidget* Owner = nullptr;                            // the editor's parent
  TLmxProject* Project = nullptr;
  TNvxEasyScripting* Scripting = nullptr;              // the form class is declared on it after a save
  std::string FileName;                                // the form file (file system name)
  std::unique_ptr<nvx::dataset::TNvxTable> Table;      // the family's table, given to the window (not opened)
  std::string ElementName;                             // "family.element"
  std::string ClassName;                               // the form's language class
  std::string Caption;                                 // empty: the window's
  ILmxFormEditorHooks* Hooks = nullptr;                // null: the editor's own (DefaultHooks); else not owned
};

// The editor designing the form, or null when the form cannot be read: then
// "Beim Öffnen des Formulares %s ist ein Fehler aufgetreten:", a blank and
// the reader's message are shown ("Fehler") and nothing is written.
TLmxFormEditorForm* OpenFormEditor(TLmxFormEditorRequest Request);

} // namespace designers
