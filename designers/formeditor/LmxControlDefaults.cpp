/*
 * Places a new control in the designed window and gives it the settings its class starts with.
 * InsertNewControl drives the sequence: position, PlaceControl, selection, grid snapping, then
 * ApplyControlDefaults, which looks for the control's class in kDefaultsRows. The name has to be
 * assigned before the defaults are applied, since several captions are taken from it. Controls
 * that already have a data field are finally read back through an element.
 */
#include "designers/formeditor/LmxControlDefaults.h"

#include <QWidget>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsComboBox.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/layout/LmxControlsRadioGroup.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/picture/LmxControlsBlobButtons.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiText.h"

namespace designers {

namespace {

using namespace controls;

QString DefaultsNameText(const ILmxMaskControl& Control) { return platform::ui::AnsiToQString(Control.GetLmxName()); }

template <class TClass>
bool DefaultsIs(ILmxMaskControl& Control) {
  // The cast also accepts derived classes, which is why the order of the rows in the table
  // matters.
  return dynamic_cast<TClass*>(&Control.Widget()) != nullptr;
}

template <class TClass>
TClass& DefaultsAs(ILmxMaskControl& Control) {
  // A cast to a reference throws std::bad_cast for another class, so this is for use after
  // DefaultsIs has matched the same class.
  return dynamic_cast<TClass&>(Control.Widget());
}

void DefaultsDataSource(ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
  Control.SetDataSource(Host.WindowDataSource());
}

// The row is chosen by Matches alone; Classes takes no part in the search. Apply may rely on the
// class that Matches has tested.
struct TDefaultsRow {
  const char* Classes;
  bool (*Matches)(ILmxMaskControl&);
  void (*Apply)(ILmxMaskControl&, ILmxControlInsertHost&);
};

// First match wins: the blob buttons are buttons, the formula labels labels.
const TDefaultsRow kDefaultsRows[] = {
    {"TLmxLabel", &DefaultsIs<TLmxLabel>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost&) {
       auto& label = DefaultsAs<TLmxLabel>(Control);
       label.SetCaption(DefaultsNameText(Control));
       label.SetTransparent(true);
       if (auto* formula = dynamic_cast<TLmxFormulaLabel*>(&label)) formula->SetFormula(kNewFormulaLabelFormula);
     }},
    {"TLmxDBEdit", &DefaultsIs<TLmxDBEdit>, &DefaultsDataSource},
    {"TLmxDateTimePicker", &DefaultsIs<TLmxDateTimePicker>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
       DefaultsDataSource(Control, Host);
       auto& picker = DefaultsAs<TLmxDateTimePicker>(Control);
       // The field is set a second time so that SetDataField runs with the data source in place;
       // an empty field is left alone.
       const std::string field = picker.GetDataField();
       if (!field.empty()) picker.SetDataField(field);
     }},
    {"TLmxCheckBox", &DefaultsIs<TLmxCheckBox>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
       DefaultsDataSource(Control, Host);
       DefaultsAs<TLmxCheckBox>(Control).setText(DefaultsNameText(Control));
     }},
    {"TLmxComboBox", &DefaultsIs<TLmxComboBox>, &DefaultsDataSource},
    {"TLmxMemo", &DefaultsIs<TLmxMemo>, &DefaultsDataSource},
    {"TLmxRadioGroup", &DefaultsIs<TLmxRadioGroup>, &DefaultsDataSource},
    {"TLmxImage", &DefaultsIs<TLmxImage>, &DefaultsDataSource},
    {"TLmxDBMemoButton", &DefaultsIs<TLmxDBMemoButton>, &DefaultsDataSource},
    {"TLmxDBImageButton", &DefaultsIs<TLmxDBImageButton>, &DefaultsDataSource},
    {"TLmxDBRelationEdit", &DefaultsIs<TLmxDBRelationEdit>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
       DefaultsDataSource(Control, Host);
       auto& relation = DefaultsAs<TLmxDBRelationEdit>(Control);
       relation.SetLineCount(3);
       relation.OnGetFormList = Host.FormsOfFamilyHandler();
     }},
    {"TLmxLookupTableEdit", &DefaultsIs<TLmxLookupTableEdit>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
       DefaultsDataSource(Control, Host);
       auto& lookup = DefaultsAs<TLmxLookupTableEdit>(Control);
       lookup.OnGetFormList = Host.FormsOfFamilyHandler();
       lookup.OnGetTableList = Host.TableNamesHandler();
     }},
    {"TLmxButton", &DefaultsIs<TLmxButton>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost&) {
       DefaultsAs<TLmxButton>(Control).setText(DefaultsNameText(Control));
     }},
    {"TLmxPageControl", &DefaultsIs<TLmxPageControl>,
     [](ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
       auto& pages = DefaultsAs<TLmxPageControl>(Control);
       // The page control is selected before its pages are made and hooked once both exist.
       // Setting the index to 0 brings the first page to the front.
       Host.SelectOnly(pages);
       Host.NewPage(pages);
       Host.NewPage(pages);
       pages.setCurrentIndex(0);
       Host.HookPageControl(pages);
     }},
};

// Reads Control back through a fresh element of its settings.
void DefaultsRereadThroughElement(ILmxMaskControl& Control) {
  const std::unique_ptr<nvx::forms::TLmxMaskElement> element = Control.CreateElement();
  Control.WriteProperties(*element);
  Control.ReadProperties(*element);
}

// C++ division truncates toward zero, which would round negative coordinates the wrong way. For -2
// / 16 the quotient is 0 with a remainder and differing signs, so the result is -1.
int FloorDiv(int Numerator, int Denominator) {
  const int quotient = Numerator / Denominator;
  return (Numerator % Denominator != 0 && (Numerator < 0) != (Denominator < 0)) ? quotient - 1 : quotient;
}

} // namespace

// Rounds to the nearest multiple of Step, with halves going up. For a step of 8, 11 gives 30 / 16
// = 1 and so 8, 12 gives 32 / 16 = 2 and so 16, and -5 gives -2 / 16 = -1 and so -8. A step below
// 1 returns the value unchanged and avoids a division by zero.
int SnapToGridStep(int Value, int Step) {
  if (Step < 1) return Value;
  return FloorDiv(2 * Value + Step, 2 * Step) * Step;
}

// The designed window, page controls and tab sheets take the drop themselves. For any other sender
// its direct parent does, with the point moved into the parent's coordinates: (5, 5) in a sender
// at (40, 20) becomes (45, 25).
TLmxDropTarget DropTargetOf(QWidget& Sender, QPoint Point, const QWidget& DesignedWindow) {
  if (&Sender == &DesignedWindow || dynamic_cast<TLmxPageControl*>(&Sender) != nullptr ||
      dynamic_cast<TLmxTabSheet*>(&Sender) != nullptr)
    return {&Sender, Point};
  return {Sender.parentWidget(), Point + Sender.pos()};
}

bool ApplyControlDefaults(ILmxMaskControl& Control, ILmxControlInsertHost& Host) {
  for (const TDefaultsRow& row : kDefaultsRows) {
    if (!row.Matches(Control)) continue;
    row.Apply(Control, Host);
    return true;
  }
  return false;
}

void PlaceControl(ILmxControlInsertHost& Host, ILmxMaskControl& Control, QWidget& Container) {
  QWidget& widget = Control.Widget();
  if (widget.parentWidget() != &Container) widget.setParent(&Container);
  Host.BindControl(Control);
  // A control that already has a name keeps it.
  if (Control.GetLmxName().empty()) Host.AssignUniqueName(Control);
  // QWidget::setParent hides the widget, so it must be shown again after a change of parent.
  widget.setVisible(true);
  Host.HookControl(Control);
  Host.SetModified(true);
}

// Top comes before Left in the parameters, while QWidget::move takes x first.
void InsertNewControl(ILmxControlInsertHost& Host, ILmxMaskControl& Control, QWidget& Container, int Top, int Left) {
  QWidget& widget = Control.Widget();
  widget.move(Left, Top);
  PlaceControl(Host, Control, Container);
  Host.SelectOnly(widget);
  if (Host.SnapToGrid())
    widget.move(SnapToGridStep(widget.x(), Host.GridStep()), SnapToGridStep(widget.y(), Host.GridStep()));
  ApplyControlDefaults(Control, Host);
  // PlaceControl has already hooked the control, so HookControl runs twice for a new one and the
  // host must cope with that. This second call sees the control with its defaults applied.
  Host.HookControl(Control);
  // Runs last because the defaults may have set the data source that the bound field belongs to. A
  // combo box then refreshes its value list from the column.
  if (!Control.GetDataField().empty()) {
    DefaultsRereadThroughElement(Control);
    if (auto* combo = dynamic_cast<TLmxComboBox*>(&widget)) combo->UpdateValueListFromColumn();
  }
}

} // namespace designers
