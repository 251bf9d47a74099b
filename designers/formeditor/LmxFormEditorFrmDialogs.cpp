// The form editor's dialogs: grid options, tab order and the menu structure.
#include <memory>

#include <QTabWidget>

#include "controls/core/LmxMaskControl.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/layout/LmxControlsPages.h"
#include "designers/formeditor/LmxFormEditorCallbacks.h"
#include "designers/formeditor/LmxFormEditorDialogs.h"
#include "designers/formeditor/LmxFormEditorFrm.h"
#include "designers/formeditor/LmxFormEditorStore.h"
#include "designers/formeditor/LmxFormEditorWiring.h"
#include "designers/menuedit/LmxMenuEditForm.h"
#include "forms/model/LmxMask.h"
#include "forms/model/LmxMenuFilter.h"
#include "forms/window/LmxDataWnd.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"

namespace designers {

namespace {

// Hidden grid-column controls and removed controls lie above this top.
constexpr int kHiddenControlTop = -999;

} // namespace

void TLmxFormEditorForm::EditGridOptions() {
  if (!designer_) return;
  TLmxFormEditorGridDialog dialog(this);
  // The dialog starts from the values in effect, and nothing is changed before OK, so cancelling
  // needs no restoring.
  dialog.SetValues(displayGrid_, designer_->SnapToGrid(), designer_->GridStep());
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return;
  designer_->SetSnapToGrid(dialog.SnapToGrid());
  designer_->SetGridStep(dialog.GridSize());
  SetDisplayGrid(dialog.DisplayGrid());
  // The designer and the display flag are set first, and the model is then filled from them, so it
  // stores what is really in effect. Flags are stored as -1 and 0, the step in form units.
  nvx::forms::TLmxMask& form = FormModel();
  form.ShowGrid = displayGrid_ ? -1 : 0;
  form.SnapToGrid = designer_->SnapToGrid() ? -1 : 0;
  form.GridStep = GridStepToUnits(designer_->GridStep());
  SetModified(true);
}

// With nothing or the window itself selected, the current page or the client is ordered. Otherwise
// a sheet means its own contents, while a page control or any other control means the siblings
// around it. The result is null when the page control has no page.
QWidget* TLmxFormEditorForm::TabOrderContainer() const {
  QWidget* first = designer_->FirstSelected();
  if (!first || IsDesignedWindow(first)) {
    if (QTabWidget* pages = dataWindow_->PageControl()) return pages->currentWidget();
    return &WindowClient();
  }
  if (dynamic_cast<controls::TLmxPageControl*>(first)) return first->parentWidget();
  if (dynamic_cast<controls::TLmxTabSheet*>(first)) return first;
  return first->parentWidget();
}

void TLmxFormEditorForm::EditTabOrder() {
  if (!designer_) return;
  QWidget* container = TabOrderContainer();
  if (!container) return;
  TLmxTabOrderDialog dialog(this);
  for (QWidget* widget : controls::GetMaskTabOrderList(*container)) {
    controls::ILmxMaskControl* control = controls::AsMaskControl(widget);
    // A widget at y = -1000 is left out, one at -999 is still listed. Those left out are not in
    // the dialog's list and so take no part in the chain set below.
    if (!control || widget->y() < kHiddenControlTop) continue;
    dialog.AddItem(QString::fromStdU16String(NvxAnsiToWide(control->GetLmxName())) + QStringLiteral(": ") +
                       QString::fromStdString(control->GetElementType()),
                   *widget);
  }
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return;
  const std::vector<QWidget*> order = dialog.Controls();
  // Links neighbours from front to back, so each call builds on the one before; fewer than two
  // controls change nothing.
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  SetModified(true);
}

void TLmxFormEditorForm::EditMenuStructure() {
  if (!dataWindow_) return;
  nvx::forms::TLmxMask& form = FormModel();
  TLmxMenuEditForm dialog(this);
  dialog.SetStandardMenu(standardMenu_);
  dialog.SetStandardToolBar(standardToolBar_);
  // Each filter is optional in the form; the dialog is given only those that exist.
  if (form.MenuFilter) dialog.SetMenuFilter(*form.MenuFilter);
  if (form.ToolbarFilter) dialog.SetToolbarFilter(*form.ToolbarFilter);
  if (form.AccelFilter) dialog.SetAccelFilter(*form.AccelFilter);
  dialog.SetShowSortOrderList(form.ShowSortOrderBox != 0);
  // The form's procedures, so that items, buttons and shortcuts bound to
  // them stay and new ones can be bound: the action list without its empty
  // line, "<Neues Makro>" and "<Formel-Assistent>".
  if (hooks_ == wiring_.get()) {
    // The procedure list comes from the editor's own wiring, so it is read only while that is
    // installed. If the list has no more than the head lines, the loop adds nothing.
    QStringList actions;
    wiring_->Callbacks().GetActionList(dataWindow_, actions);
    for (qsizetype index = kActionListHeadLines; index < actions.size(); ++index) dialog.AddProcedure(actions[index]);
  }
  if (platform::ui::DialogService::Exec(dialog) != QDialog::Accepted) return;
  // The results go into new objects while the form still holds its old filters. The old ones are
  // replaced, and thereby deleted, only after all three have been stored.
  auto menu = std::make_unique<nvx::forms::TMenuFilter>();
  auto tools = std::make_unique<nvx::forms::TToolbarFilter>();
  auto keys = std::make_unique<nvx::forms::TAccelFilter>();
  dialog.StoreMenuFilter(*menu);
  dialog.StoreToolbarFilter(*tools);
  dialog.StoreAccelFilter(*keys);
  form.MenuFilter = std::move(menu);
  form.ToolbarFilter = std::move(tools);
  form.AccelFilter = std::move(keys);
  form.ShowSortOrderBox = dialog.ShowSortOrderList() ? 1 : 0;
  SetModified(true);
}

} // namespace designers
