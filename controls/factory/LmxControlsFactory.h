#pragma once
// The control factory: turns one form element into the control that shows
// it. The choice (class, binding, multi-line) is a function of the element
// and its place alone (ChooseMaskControl); CreateMaskControl makes the
// chosen class through a registry of control classes, binds it and lets it
// read the element. The data window calls it for every element of a page,
// the form editor for new and pasted controls.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "api/dataset/NvxDataTypes.h"
#include "controls/core/LmxMaskControl.h"
#include "controls/factory/LmxControlRegistry.h"

class QWidget;

namespace nvx::forms {
class TLmxMacroField;
class TLmxReferenceElement;
} // namespace nvx::forms

namespace controls {

// Raised for an input field whose entry help is none of 0 to 4.
class ELmxControlsFactory : public platform::Exception {
public:
  using Exception::Exception;
};

// Where a control is made: its owner, its parent and the window's data
// source (null: none), whether the parent is being designed or is a data
// grid, and the type of a column of the data source's data set (null, or no
// answer: the column is unknown).
struct TLmxControlPlace {
  platform::ui::TUiOwner* Owner = nullptr;
  QWidget* Parent = nullptr;
  void* DataSource = nullptr;
  bool ParentDesigning = false;
  bool ParentIsGrid = false;
  std::function<std::optional<nvx::dataset::TNvxDataType>(const std::string& Column)> ColumnType;
};

// How the chosen control is tied to the data source.
enum class TLmxControlBinding { None, Field, Button };

struct TLmxControlChoice {
  std::string ClassName;  // empty: the element gets no control
  TLmxControlBinding Binding = TLmxControlBinding::None;
  bool MultiLine = false;     // edits of input fields only
  bool ShowMacroAsLink = false;  // a macro button shown as a reference label
  bool operator==(const TLmxControlChoice&) const = default;
};

// The control class for Element at Place. Raises ELmxControlsFactory
// ("Undefined entry help for mask element <name>") for an unknown entry help.
TLmxControlChoice ChooseMaskControl(const nvx::forms::TLmxMaskElement& Element, const TLmxControlPlace& Place);

// Creates, binds and reads the control for Element; null when the element
// gets none or its class is not among Classes. A read error is shown
// (ReadErrorMessage, "Information") and the control stays.
ILmxMaskControl* CreateMaskControl(const nvx::forms::TLmxMaskElement& Element, const TLmxControlPlace& Place,
                                   const TLmxControlRegistry& Classes = LmxControlClasses());

// A new reference element that shows MacroElement as a link.
std::unique_ptr<nvx::forms::TLmxReferenceElement> MacroToReferenceElement(const nvx::forms::TLmxMacroField& MacroElement);

// "Element-Eigenschaften können nicht gelesen werden.\r\n" followed by the
// error's text, taken literally (a "%" in it is no format).
QString ReadErrorMessage(const std::string& ErrorText);

} // namespace controls
