// The control factory: the class for an element, then making, binding and
// reading the control.
#include "controls/factory/LmxControlsFactory.h"

#include <QWidget>

#include "forms/model/LmxMask.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiOwner.h"

namespace controls {

namespace {

using namespace nvx::forms;
using nvx::dataset::TNvxDataType;

// The class of a pair: the data-bound variant when Bound.
TLmxControlChoice PairChoice(const char* Unbound, const char* Bound, bool IsBound) {
  // The unbound choice keeps the default binding None, so CreateMaskControl sets no data source on
  // it.
  if (!IsBound) return {Unbound};
  return {Bound, TLmxControlBinding::Field};
}

// For element types that have no unbound class: the binding is Field even when the column name is
// empty.
TLmxControlChoice AlwaysBound(const char* ClassName) { return {ClassName, TLmxControlBinding::Field}; }

// An input field's edit is multi-line for more than one line; a bound one
// only over a text, link or relation column of a known data source.
bool InputIsMultiLine(const TLmxInputField& Field, bool Bound, const TLmxControlPlace& Place) {
  // DecNum is read as a number of lines here: 1 gives a single-line edit, 2 or more a multi-line
  // one.
  const bool severalLines = Field.DecNum > 1;
  if (!Bound) return severalLines;
  // A bound edit falls back to a single line whenever the column's type cannot be found out: no
  // source, no lookup function, or no answer from it.
  if (Place.DataSource == nullptr || !Place.ColumnType) return false;
  const std::optional<TNvxDataType> type = Place.ColumnType(Field.ColumnName);
  if (!type) return false;
  const bool textual = *type == TNvxDataType::dtString || *type == TNvxDataType::dtLink ||
                       *type == TNvxDataType::dtRelation;
  return textual && severalLines;
}

TLmxControlChoice ChooseInputControl(const TLmxInputField& Field, bool Bound, const TLmxControlPlace& Place) {
  // Only the plain edit carries a multi-line flag. The kinds 1 and 2 share the combo box classes,
  // 3 and 4 the lookup classes. An exception from here leaves CreateMaskControl before a control
  // exists.
  switch (Field.EntryHelpKind) {
  case ehNone: {
    TLmxControlChoice choice = PairChoice("TLmxEdit", "TLmxDBEdit", Bound);
    choice.MultiLine = InputIsMultiLine(Field, Bound, Place);
    return choice;
  }
  case 1:
  case 2:
    return PairChoice("TLmxComboBox", "TLmxDBComboBox", Bound);
  case 3:
  case 4:
    return PairChoice("TLmxLookupTableEdit", "TLmxDBLookupTableEdit", Bound);
  default:
    throw ELmxControlsFactory("Undefined entry help for mask element " + Field.Name);
  }
}

TLmxControlChoice ChooseDataFieldControl(const TLmxMaskElement& Element, bool Bound, const TLmxControlPlace& Place) {
  switch (Element.TypeCode) {
  case etInput:
    if (const auto* input = dynamic_cast<const TLmxInputField*>(&Element)) return ChooseInputControl(*input, Bound, Place);
    // An element coded as input but of another class gets the empty choice, hence no control.
    return {};
  case etPicture:
    // The grid test comes first, so a picture of sub kind 2 also becomes the grid button inside a
    // grid, and without a binding. Memos follow the same order below.
    if (Place.ParentIsGrid) return {"TLmxImageGridButton"};
    if (Element.SubKind == 2) return {"TLmxDBImageButton", TLmxControlBinding::Button};
    // One class serves both cases; only the binding tells them apart.
    return PairChoice("TLmxImage", "TLmxImage", Bound);
  case etYesNo:
    if (Element.SubKind == 3) return PairChoice("TLmxCheckBox", "TLmxDBCheckBox", Bound);
    return PairChoice("TLmxComboBox", "TLmxDBComboBox", Bound);
  case etSelection:
  case etRadioAlias:
    if (Element.SubKind == 5) return PairChoice("TLmxComboBox", "TLmxDBComboBox", Bound);
    return PairChoice("TLmxRadioGroup", "TLmxDBRadioGroup", Bound);
  case etLink:
    return AlwaysBound("TLmxDBLookupTableEdit");
  case etDateTime:
    return PairChoice("TLmxDateTimePicker", "TLmxDBDateTimePicker", Bound);
  case etAutoNo:
    return AlwaysBound("TLmxDBEdit");
  case etMemo:
    if (Place.ParentIsGrid) return {"TLmxMemoGridButton"};
    if (Element.SubKind == 2) return {"TLmxDBMemoButton", TLmxControlBinding::Button};
    return PairChoice("TLmxMemo", "TLmxDBMemo", Bound);
  case etRelation:
    return AlwaysBound("TLmxDBRelationEdit");
  default:
    return {};
  }
}

TLmxControlChoice ChooseStaticControl(const TLmxMaskElement& Element, const TLmxControlPlace& Place) {
  switch (Element.TypeCode) {
  case etConnection: return {"TLmxDataGrid"};
  case etFrame: return {"TLmxLabeledBevel"};
  case etLabel: return {"TLmxLabel"};
  case etExpression: return {"TLmxFormulaLabel"};
  case etLogo: return {"TLmxImage"};
  case etMacro:
    // A macro that is not visible becomes a link in a running form but stays a button in the
    // designer. The last value sets ShowMacroAsLink, on which CreateMaskControl converts the
    // element before reading it.
    if (Element.Visible != 0 || Place.ParentDesigning) return {"TLmxButton"};
    return {"TLmxReferenceLabel", TLmxControlBinding::None, false, true};
  case etLine: return {"TLmxLine"};
  case etReference: return {"TLmxReferenceLabel"};
  case etTimer: return {"TLmxTimer"};
  case etPageControl: return {"TLmxPageControl"};
  default: return {};
  }
}

// The ownership part is looked for on the widget, not on the control interface; null means the
// widget has none and is not inserted into an owner.
platform::ui::TUiOwned* OwnedPartOf(ILmxMaskControl& Control) {
  return dynamic_cast<platform::ui::TUiOwned*>(&Control.Widget());
}

// Reads Source into Control; an error is shown and the control stays.
void ReadOrReport(ILmxMaskControl& Control, const TLmxMaskElement& Source, QWidget* Parent) {
  // Catching here lets one unreadable element leave the rest of a page intact. Properties read
  // before the error stay set.
  try {
    Control.ReadProperties(Source);
  } catch (const std::exception& error) {
    platform::ui::DialogService::Message(Parent, platform::ui::TMessageKind::Information, ReadErrorMessage(error.what()));
  }
}

} // namespace

TLmxControlChoice ChooseMaskControl(const TLmxMaskElement& Element, const TLmxControlPlace& Place) {
  if (const auto* field = dynamic_cast<const TLmxMaskField*>(&Element)) {
    // In the designer a field counts as bound even without a column, so an input field without
    // entry help becomes TLmxDBEdit there and TLmxEdit in a running form.
    const bool bound = !field->ColumnName.empty() || Place.ParentDesigning;
    return ChooseDataFieldControl(Element, bound, Place);
  }
  return ChooseStaticControl(Element, Place);
}

// Chooses, makes, inserts into the owner, binds, then reads, in that order. The three early
// returns of null come before the owner or the data source is touched. Only the reading step
// catches errors; an unknown entry help or a failing maker reaches the caller.
ILmxMaskControl* CreateMaskControl(const TLmxMaskElement& Element, const TLmxControlPlace& Place,
                                   const TLmxControlRegistry& Classes) {
  const TLmxControlChoice choice = ChooseMaskControl(Element, Place);
  if (choice.ClassName.empty()) return nullptr;
  const TLmxControlMaker* maker = Classes.Find(choice.ClassName);
  if (maker == nullptr) return nullptr;
  ILmxMaskControl* control = (*maker)(Place.Parent, choice.MultiLine);
  if (control == nullptr) return nullptr;
  if (Place.Owner != nullptr) {
    if (platform::ui::TUiOwned* owned = OwnedPartOf(*control)) Place.Owner->Insert(*owned);
  }
  // Bound before reading, so ReadProperties already runs with the data source in place.
  if (choice.Binding != TLmxControlBinding::None) control->SetDataSource(Place.DataSource);

  const auto* macro = choice.ShowMacroAsLink ? dynamic_cast<const TLmxMacroField*>(&Element) : nullptr;
  if (macro != nullptr) {
    // The link element lives only to the end of this block, so the control must take what it needs
    // while reading and keep no reference to it.
    const std::unique_ptr<TLmxReferenceElement> link = MacroToReferenceElement(*macro);
    ReadOrReport(*control, *link, Place.Parent);
  } else {
    ReadOrReport(*control, Element, Place.Parent);
  }
  // Gives a parent to a widget whose maker left it without one; an existing parent is kept. Qt
  // hides a widget when its parent changes, so it has to be shown afterwards.
  if (control->Widget().parentWidget() == nullptr && Place.Parent != nullptr) control->Widget().setParent(Place.Parent);
  return control;
}

// Position, font, anchors, hint and the action's text come from the macro; the rest is fixed so
// that it looks like a link.
std::unique_ptr<TLmxReferenceElement> MacroToReferenceElement(const TLmxMacroField& MacroElement) {
  auto link = std::make_unique<TLmxReferenceElement>();
  link->Name = MacroElement.Name;
  link->Hint = MacroElement.Hint;
  link->Left = MacroElement.Left;
  link->Top = MacroElement.Top;
  link->Right = MacroElement.Right;
  link->Bottom = MacroElement.Bottom;
  link->FontNo = MacroElement.FontNo;
  link->Anchors = MacroElement.Anchors;
  link->ElementByte = MacroElement.ElementByte;
  link->Color = clNoColor;
  link->Action.Text = MacroElement.Action.Text;
  link->Action.Kind = atMacro;
  link->LineCount = 0;
  link->FrameCode = 0;
  // Set rather than copied: in a running form the macros that get here have a Visible of 0.
  link->Visible = 1;
  link->DecNum = 1;
  return link;
}

QString ReadErrorMessage(const std::string& ErrorText) {
  // The error text arrives in the ANSI code page and is converted before it is appended.
  return QStringLiteral("Element-Eigenschaften können nicht gelesen werden.\r\n") +
         QString::fromStdU16String(NvxAnsiToWide(ErrorText));
}

} // namespace controls
