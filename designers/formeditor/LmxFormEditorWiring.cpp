/*
 * Carries the editor's hook calls to the helpers that insert, copy, paste and delete controls, and
 * answers what those helpers ask in return. Drop, Paste and Delete pass this object to functions
 * such as InsertNewControl, PlaceControl and DeleteSelectedControls, which reach the editor
 * through its host methods. The clipboard commands first look for a focused edit of the inspector
 * and, if there is one, work on its text instead of the controls. Questions about tables, modules,
 * actions and formulas go to the editor's handlers; where a handler is unset, the answer is false,
 * empty or nothing.
 */
#include "designers/formeditor/LmxFormEditorWiring.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QLineEdit>

#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxTable.h"
#include "controls/factory/LmxControlRegistry.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "designers/editdialogs/LmxColorDialog.h"
#include "designers/editdialogs/LmxFontListDialog.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/gridformat/LmxDataGridFormatDlg.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "shell/dialogs/LmxProjectDlgs.h"

namespace designers {

using controls::ILmxMaskControl;

namespace {

// The element name a removed control gets.
constexpr const char* kDeletedControlName = "_Deleted_";
// The y coordinate of a removed control, far above the visible client area. The x coordinate is
// kept.
constexpr int kDeletedControlTop = -10000;

// Gives Control and every mask control inside it the removed state.
void MarkControlRemoved(QWidget& Widget) {
  // The widget is renamed apart from the loop below, because findChildren returns descendants but
  // not the widget itself. Removed controls all share the one name, so it identifies none of them.
  if (ILmxMaskControl* control = controls::AsMaskControl(&Widget)) control->SetLmxName(kDeletedControlName);
  Widget.setEnabled(false);
  // The search goes through all levels, so controls inside a panel inside the widget are renamed
  // too. They need no setEnabled of their own, since Qt disables children together with their
  // parent.
  for (QWidget* child : Widget.findChildren<QWidget*>())
    if (ILmxMaskControl* inner = controls::AsMaskControl(child)) inner->SetLmxName(kDeletedControlName);
}

// An error of a command: shown, never passed into the event loop.
void ShowWiringError(QWidget& Parent, const std::exception& Error) {
  platform::ui::DialogService::Message(&Parent, platform::ui::TMessageKind::Error,
                                       platform::ui::AnsiToQString(Error.what()));
}

} // namespace

// callbacks_ receives this object as its host, so editor_ has to be set before it.
TLmxFormEditorWiring::TLmxFormEditorWiring(TLmxFormEditorForm& Editor) : editor_(Editor), callbacks_(*this) {}

// Defined here, where the included headers make the dialog types complete for the unique pointers
// that delete them.
TLmxFormEditorWiring::~TLmxFormEditorWiring() = default;

// ---- hooks

void TLmxFormEditorWiring::HookControl(TLmxFormEditorForm&, ILmxMaskControl& Control) {
  callbacks_.HookControlCallbacks(Control);
}

void TLmxFormEditorWiring::ControlSelected(TLmxFormEditorForm&, ILmxMaskControl& Control) {
  callbacks_.HookSelectedControl(Control);
}

// Only a data grid reacts to the double click. The result of its columns dialog goes into the
// editor's GridFormatChanged; for other controls that flag keeps its value.
void TLmxFormEditorWiring::ControlDblClick(TLmxFormEditorForm&, QWidget& Control) {
  if (ILmxMaskControl* control = controls::AsMaskControl(&Control))
    if (dynamic_cast<controls::TLmxDataGrid*>(&Control) != nullptr)
      editor_.GridFormatChanged = callbacks_.ControlDblClick(*control);
}

// The answer depends on whether the editor finds a prototype for the dragged data. The target is
// not looked at here; Drop works out the container and gives up if there is none.
bool TLmxFormEditorWiring::CanDrop(TLmxFormEditorForm&, const QMimeData& Data, QWidget&) {
  return editor_.OnDraggedPrototype && editor_.OnDraggedPrototype(Data) != nullptr;
}

// Looks up the prototype again, finds the container and the point inside it, and inserts a clone
// there, so the prototype itself stays out of the form. A missing prototype, window, container or
// clone ends the drop without a change.
void TLmxFormEditorWiring::Drop(TLmxFormEditorForm&, const QMimeData& Data, QWidget& Target, QPoint Pos) {
  ILmxMaskControl* prototype = editor_.OnDraggedPrototype ? editor_.OnDraggedPrototype(Data) : nullptr;
  if (prototype == nullptr || editor_.DataWindow() == nullptr) return;
  const TLmxDropTarget target = DropTargetOf(Target, Pos, editor_.DesignClient());
  if (target.Container == nullptr) return;
  ILmxMaskControl* control = prototype->Clone(editor_.DataWindow());
  if (control == nullptr) return;
  // The clone is made for the data window but has to sit in the container found above, because the
  // drop point is meant for that container.
  control->Widget().setParent(target.Container);
  try {
    // The y coordinate is passed before the x coordinate.
    InsertNewControl(*this, *control, *target.Container, target.Point.y(), target.Point.x());
  } catch (const std::exception& Error) {
    ShowWiringError(editor_, Error);
  }
}

// Controls travel as text: the selection is reduced by ControlsToCopy and then written out by
// FormClipboardText, the form that Paste reads back.
void TLmxFormEditorWiring::Copy(TLmxFormEditorForm&) {
  if (QLineEdit* edit = editor_.FocusedInspectorEdit()) {
    edit->copy();
    return;
  }
  if (editor_.DataWindow() == nullptr) return;
  editor_.SetClipboardText(FormClipboardText(ControlsToCopy(editor_.Designer()->Selection(), *editor_.DataWindow())));
}

// For controls, cutting is copying followed by deleting. The order matters, because Delete renames
// and moves the controls that Copy has to write out.
void TLmxFormEditorWiring::Cut(TLmxFormEditorForm& Editor) {
  if (QLineEdit* edit = editor_.FocusedInspectorEdit()) {
    edit->cut();
    return;
  }
  Copy(Editor);
  Delete(Editor);
}

// Reads controls from the clipboard text, places each in the container and leaves the pasted ones
// selected. Without a window or text the old selection stays as it was.
void TLmxFormEditorWiring::Paste(TLmxFormEditorForm&) {
  if (QLineEdit* edit = editor_.FocusedInspectorEdit()) {
    edit->paste();
    SetModified(true);
    return;
  }
  nvx::forms::TLmxDataWindow* window = editor_.DataWindow();
  const QString text = editor_.ClipboardText();
  if (window == nullptr || text.isEmpty()) return;
  TDesignSurface& designer = *editor_.Designer();
  // The container is chosen from the current selection, so this has to come before ClearSelection.
  QWidget& container = PasteContainer(designer.Selection(), editor_.DesignClient());
  const TLmxPastedControls pasted =
      PasteFormClipboardText(text.toStdString(), *window, container, controls::LmxControlClasses(), &editor_);
  designer.ClearSelection();
  // Every pasted control is placed and selected, also after one failed.
  std::optional<std::string> failure;
  for (ILmxMaskControl* control : pasted.Controls) {
    try {
      PlaceControl(*this, *control, container);
    } catch (const std::exception& Error) {
      // Of several failures the first message is kept, and it is shown once after the loops.
      if (!failure) failure = Error.what();
    }
  }
  for (ILmxMaskControl* control : pasted.Controls) {
    designer.AddToSelection(control->Widget());
    // Alignment follows the grid setting; with snapping off a pasted control stays where
    // PlaceControl put it.
    if (designer.SnapToGrid()) designer.AlignToGrid(control->Widget());
  }
  // Called after placing and aligning, because it writes the controls into the form model and
  // should find their final positions there. The error message waits until this is done.
  if (!pasted.Controls.empty()) SetModified(true);
  if (failure) ShowWiringError(editor_, std::runtime_error(*failure));
}

// In an inspector edit this deletes text, and a read-only edit swallows the command without
// touching the controls. Otherwise the selected controls are deleted through this object's host
// methods.
void TLmxFormEditorWiring::Delete(TLmxFormEditorForm&) {
  if (QLineEdit* edit = editor_.FocusedInspectorEdit()) {
    if (edit->isReadOnly()) return;
    // Without a selection the character right of the cursor is taken: in "abcd" with the cursor at
    // 1, the "b" goes.
    if (!edit->hasSelectedText()) edit->setSelection(edit->cursorPosition(), 1);
    edit->del();
    SetModified(true);
    return;
  }
  if (editor_.DataWindow() == nullptr) return;
  DeleteSelectedControls(*this, editor_.Designer()->Selection(), *editor_.DataWindow());
}

// ---- inserting

void* TLmxFormEditorWiring::WindowDataSource() {
  return editor_.DataWindow() ? &editor_.DataWindow()->DataSource() : nullptr;
}

// Needs a data window, which Drop and Paste check before they insert anything. A grid is bound by
// the window itself; another control gets the data source only if it names a data field, so a
// plain label stays unbound.
void TLmxFormEditorWiring::BindControl(ILmxMaskControl& Control) {
  nvx::forms::TLmxDataWindow& window = *editor_.DataWindow();
  if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(&Control.Widget()))
    window.BindGrid(*grid);
  else if (!Control.GetDataField().empty())
    Control.SetDataSource(&window.DataSource());
  // Bound or not, the control is registered with the window.
  window.AddControl(Control);
}

// Builds the name from the data field, or from the element type if there is none, plus the first
// free number. With a field "City" and "City1" already in use, the control becomes "City2".
void TLmxFormEditorWiring::AssignUniqueName(ILmxMaskControl& Control) {
  nvx::forms::TLmxDataWindow& window = *editor_.DataWindow();
  const std::string base = !Control.GetDataField().empty() ? Control.GetDataField() : Control.GetElementType();
  std::string name;
  // The empty name makes the loop run at least once, so a number is always appended. A name counts
  // as free only if neither a component nor a mask control of the window has it.
  for (int number = 1; name.empty() || window.FindComponent(name) != nullptr || window.FindControlByName(name) != nullptr;
       ++number)
    name = base + std::to_string(number);
  Control.SetLmxName(name);
  // A control that is also an owned component gets the same component name, so the FindComponent
  // search above can find it next time.
  if (auto* owned = dynamic_cast<platform::ui::TUiOwned*>(&Control)) owned->SetComponentName(name);
}

// Goes through the editor and not straight to callbacks_, so the editor can do its own part of the
// hooking.
void TLmxFormEditorWiring::HookControl(ILmxMaskControl& Control) { editor_.HookControl(Control); }

void TLmxFormEditorWiring::SelectOnly(QWidget& Control) { editor_.Designer()->SelectOnly(&Control); }

bool TLmxFormEditorWiring::SnapToGrid() const { return editor_.Designer()->SnapToGrid(); }

int TLmxFormEditorWiring::GridStep() const { return editor_.Designer()->GridStep(); }

// The editor's NewPage takes no page control, so Pages is made the selection first.
void TLmxFormEditorWiring::NewPage(controls::TLmxPageControl& Pages) {
  editor_.Designer()->SelectOnly(&Pages, false);
  editor_.NewPage();
}

// The returned handler captures this object and must not be called after it is destroyed. The same
// holds for TableNamesHandler.
controls::TLmxGetFormListEvent TLmxFormEditorWiring::FormsOfFamilyHandler() {
  return [this](QWidget* Sender, const QString& Family, QStringList& List) {
    callbacks_.GetFormsOfFamily(Sender, Family, List);
  };
}

controls::TLmxGetTableListEvent TLmxFormEditorWiring::TableNamesHandler() {
  return [this](QWidget* Sender, QStringList& List) { callbacks_.GetTableNames(Sender, List); };
}

void TLmxFormEditorWiring::HookPageControl(controls::TLmxPageControl&) {
  // The editor's surface already passes a page control's tab clicks on.
}

void TLmxFormEditorWiring::SetModified(bool Modified) { editor_.SetModified(Modified); }

// ---- the callbacks' questions

nvx::forms::TLmxMask& TLmxFormEditorWiring::FormModel() { return editor_.FormModel(); }

std::vector<ILmxMaskControl*> TLmxFormEditorWiring::WindowControls() {
  return editor_.DataWindow() ? editor_.DataWindow()->MaskControls() : std::vector<ILmxMaskControl*>{};
}

QWidget* TLmxFormEditorWiring::DialogParent() { return &editor_; }

bool TLmxFormEditorWiring::HasTableSource() { return static_cast<bool>(editor_.OnGetTable); }

std::vector<TLmxFamilyModules> TLmxFormEditorWiring::FamilyModules() {
  return editor_.OnGetFamilyModules ? editor_.OnGetFamilyModules() : std::vector<TLmxFamilyModules>{};
}

// Fetches the family's table for this one call and releases it on return. The procedure names come
// back as strings of their own and do not depend on it.
std::vector<std::string> TLmxFormEditorWiring::ProceduresOf(const std::string& Family, const std::string& ModuleFile) {
  if (!editor_.OnGetTable) return {};
  std::unique_ptr<nvx::dataset::TNvxTable> table = editor_.OnGetTable(Family);
  return ListModuleProcedures(editor_.Scripting(), table.get(), ModuleFile);
}

// Name goes to the handler in ANSI and comes back with whatever the handler made of it. True means
// that a handler was there, not that the name changed.
bool TLmxFormEditorWiring::NewAction(QString& Name) {
  if (!editor_.OnNewAction) return false;
  std::string name = platform::ui::QStringToAnsi(Name);
  editor_.OnNewAction(name);
  Name = platform::ui::AnsiToQString(name);
  return true;
}

void TLmxFormEditorWiring::PrepareModule() {}

bool TLmxFormEditorWiring::RunExpressionDialog(uint8_t Kind, QString& Formula) {
  return editor_.OnEditFormula && editor_.OnEditFormula(Kind, Formula);
}

// The flag passed to OnCheckText tells the two checks apart: true for a condition, false for an
// expression.
void TLmxFormEditorWiring::CheckCondition(const QString& Text) {
  if (editor_.OnCheckText) editor_.OnCheckText(true, Text);
}

void TLmxFormEditorWiring::CheckExpression(const QString& Text) {
  if (editor_.OnCheckText) editor_.OnCheckText(false, Text);
}

// The data window shows the error if there is one. Without it a plain message is built, for
// example "City1.Visible: " followed by the error text.
void TLmxFormEditorWiring::ShowExpressionError(const nvx::dataset::ENorvexExpressionError& Error,
                                               const QString& ElementName, const QString& PropertyName) {
  if (nvx::forms::TLmxDataWindow* window = editor_.DataWindow()) {
    window->Expressions().ShowExpressionError(Error, ElementName, PropertyName);
    return;
  }
  platform::ui::DialogService::Message(&editor_, platform::ui::TMessageKind::Error,
                                       ElementName + u'.' + PropertyName + QStringLiteral(": ") +
                                           platform::ui::AnsiToQString(Error.what()));
}

std::vector<std::pair<std::string, std::string>> TLmxFormEditorWiring::FormsOfFamily(const QString& Family) {
  return editor_.OnGetFormsOfFamily ? editor_.OnGetFormsOfFamily(Family)
                                    : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::string> TLmxFormEditorWiring::TableFamilyFiles() {
  return editor_.OnGetTableFamilyFiles ? editor_.OnGetTableFamilyFiles() : std::vector<std::string>{};
}

std::vector<ILmxMaskControl*> TLmxFormEditorWiring::InspectedControls() { return editor_.SelectedMaskControls(); }

platform::ui::TColor TLmxFormEditorWiring::WindowColor() {
  return platform::ui::FromQColor(editor_.DesignClient().palette().color(QPalette::Window));
}

// Changes one colour in a copy of the palette, so the client's other colours stay.
void TLmxFormEditorWiring::SetWindowColor(platform::ui::TColor Color) {
  QWidget& client = editor_.DesignClient();
  QPalette colours = client.palette();
  colours.setColor(QPalette::Window, platform::ui::ToQColor(Color));
  client.setPalette(colours);
  // Qt does not fill a child widget's background from the palette by default, so without this the
  // new colour might not show.
  client.setAutoFillBackground(true);
}

// The dialog is created on first use and kept until this object is destroyed, so later calls
// return the same one. The font and text dialogs work the same way.
TLmxColorDialog& TLmxFormEditorWiring::ColorDialog() {
  if (!colorDialog_) colorDialog_ = std::make_unique<TLmxColorDialog>();
  return *colorDialog_;
}

TLmxFontListDialog& TLmxFormEditorWiring::FontListDialog() {
  if (!fontDialog_) fontDialog_ = std::make_unique<TLmxFontListDialog>();
  return *fontDialog_;
}

shell::dialogs::TLmxStringEditorDialog& TLmxFormEditorWiring::TextDialog() {
  if (!textDialog_) textDialog_ = std::make_unique<shell::dialogs::TLmxStringEditorDialog>();
  return *textDialog_;
}

// Runs the columns dialog on the grid with its events routed to callbacks_, so actions, formulas
// and conditions are handled there as they are for the inspector. The dialog is local, so its
// handlers end with this call.
bool TLmxFormEditorWiring::EditGridColumns(controls::TLmxDataGrid& Grid) {
  TLmxDataGridFormatDialog dialog(&editor_);
  dialog.Grid = &Grid;
  dialog.OnGetActionList = [this](QWidget* Sender, QStringList& List) { callbacks_.GetActionList(Sender, List); };
  dialog.OnNewAction = [this](QWidget* Sender, QString& Name) { callbacks_.DoNewAction(Sender, Name); };
  dialog.OnEditFormula = [this](QWidget* Sender, uint8_t Kind, QString& Text) {
    return callbacks_.EditFormula(Sender, Kind, Text);
  };
  dialog.OnEditText = [this](QWidget* Sender, QString& Text) { return callbacks_.EditText(Sender, Text); };
  dialog.OnActionChanged = [this](QWidget* Sender, const QString& Element, const QString& Property,
                                  const QString& Text) { return callbacks_.ActionChanged(Sender, Element, Property, Text); };
  dialog.OnConditionChanged = [this](QWidget* Sender, const QString& Element, const QString& Property,
                                     const QString& Text) {
    return callbacks_.ConditionChanged(Sender, Element, Property, Text);
  };
  const bool changed = dialog.Execute();
  // A dialog closed without a change leaves the modified state alone.
  if (changed) SetModified(true);
  return changed;
}

void TLmxFormEditorWiring::RebuildInspector() { editor_.RefreshInspector(); }

bool TLmxFormEditorWiring::IsModified() { return editor_.IsModified(); }

// ---- deleting

void TLmxFormEditorWiring::DetachInspector() {
  if (TLmxComponentInspector* inspector = editor_.Inspector()) inspector->Clear();
}

// The counterpart of DetachInspector: that one empties the inspector, this one has the editor fill
// it again.
void TLmxFormEditorWiring::AttachInspector() { editor_.RefreshInspector(); }

bool TLmxFormEditorWiring::IsWindowPageControl(const QWidget& Control) {
  return editor_.DataWindow() && editor_.DataWindow()->PageControl() == &Control;
}

void TLmxFormEditorWiring::ClearWindowPageControl() {
  if (editor_.DataWindow()) editor_.DataWindow()->SetPageControl(nullptr);
}

void TLmxFormEditorWiring::Unselect(QWidget& Control) { editor_.Designer()->RemoveFromSelection(Control); }

// Removes a control in one of two ways. A tab sheet is really deleted; any other control stays
// alive as a hidden, disabled widget with the removed name and position.
void TLmxFormEditorWiring::DeleteControl(ILmxMaskControl& Control) {
  QWidget& widget = Control.Widget();
  if (dynamic_cast<controls::TLmxTabSheet*>(&widget) != nullptr) {
    // The design surface lets go of the sheet before its deletion is requested. deleteLater waits
    // for the event loop, so references held by the running command stay valid until then.
    editor_.Designer()->RemoveControl(widget);
    widget.deleteLater();
    return;
  }
  widget.move(widget.x(), kDeletedControlTop);
  widget.hide();
  MarkControlRemoved(widget);
}

// Only schedules a repaint of the designed window; no window handle is created anew.
void TLmxFormEditorWiring::RecreateWindowHandle() {
  if (editor_.DataWindow()) editor_.DataWindow()->update();
}

bool TLmxFormEditorWiring::SelectionEmpty() { return editor_.Designer()->SelectionCount() == 0; }

// Makes the designed window itself the selection, in place of any control.
void TLmxFormEditorWiring::SelectWindow() { editor_.Designer()->SelectOnly(editor_.DataWindow()); }

} // namespace designers
