#include "forms/window/LmxDataWnd.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaObject>
#include <QTabWidget>
#include <QWidget>

#include "api/dataset/NvxTable.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLine.h"
#include "forms/window/LmxDataWndEasy.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/Abort.h"
#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/dialogs/LmxImageWindows.h"

namespace nvx::forms {

void TLmxDataWindow::RunAction(const std::string& Text, bool Debug, bool Choose) {
  if (Text.empty() && !Choose)
    return;
  if (editMode_ && table_ != nullptr && table_->State() == platform::dataset::TDataSetState::dsBrowse)
    table_->Edit();
  if (!OnRunAction)
    return;
  const TBusyScope running(*this);
  // The text sees the window's tables at their current records, with the
  // module's units.
  expressions_->PrepareModule();
  OnRunAction(*this, *module_, Choose, Debug, UseFormContext ? ObjectHandle : 0, Text);
}

TLmxDataWindow::TBusyScope::TBusyScope(TLmxDataWindow& Window) : window_(Window) { ++window_.busyDepth_; }

TLmxDataWindow::TBusyScope::~TBusyScope() {
  if (--window_.busyDepth_ == 0 && window_.closeWhenIdle_) {
    window_.closeWhenIdle_ = false;
    window_.PostClose();
  }
}

void TLmxDataWindow::PostClose() {
  // Queued: whatever ran the caller (a post, a move) ends before the window
  // and its table close; nothing happens when the window has gone meanwhile.
  // A window hidden for closing comes back when it refuses (its record could
  // not be stored), unless it only waits until it is idle; a window
  // embedded for design never closes and stays hidden.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!close() && !closeWhenIdle_ && !embedded_)
          show();
      },
      Qt::QueuedConnection);
}

void TLmxDataWindow::HookControlEvents(ILmxMaskControl& Control, bool On) {
  ILmxMaskControl* control = &Control;
  HookLookupControl(Control, On);
  if (!On) {
    Control.SetOnDblClick({});
    Control.SetOnEnter({});
    Control.SetOnExit({});
    return;
  }
  Control.SetOnDblClick([this, control](QWidget*) { ControlDblClick(*control); });
  Control.SetOnEnter([this, control](QWidget*) { ControlEnter(*control); });
  Control.SetOnExit([this, control](QWidget*) { ControlExit(*control); });
}

void TLmxDataWindow::SetModes(bool EditMode, bool AppendMode) {
  editMode_ = EditMode;
  appendMode_ = AppendMode;
  expressions_->ModesChanged();
  UpdateModeActions();
}

void TLmxDataWindow::RunOnOpen() {
  if (DesignFlag == 0)
    for (ILmxMaskControl* control : maskControls_)
      HookControlEvents(*control, true);
  RunAction(mask_->OnOpen, false, false);
}

void TLmxDataWindow::ControlChange(ILmxMaskControl& Control) { RunAction(Control.GetOnChangeAction(), false, false); }

namespace {

// The image's picture over the whole screen, modal, stepping through the
// records of its data set.
void ShowImageFullScreen(controls::TLmxImage& Image) {
  auto* window = new shell::dialogs::TLmxFullscreenImageForm(&Image);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setWindowModality(Qt::ApplicationModal);
  if (platform::dataset::TDataSource* source = Image.Provider().GetDataSource())
    window->DataSet = source->DataSet();
  window->SetPicture([image = QPointer<controls::TLmxImage>(&Image)] { return image ? image->Graphic() : nullptr; });
  window->showFullScreen();
}

} // namespace

void TLmxDataWindow::ControlDblClick(ILmxMaskControl& Control) {
  auto* image = dynamic_cast<controls::TLmxImage*>(&Control);
  if (image != nullptr && image->GetOnDblClickAction().empty()) {
    ShowImageFullScreen(*image);
    return;
  }
  RunAction(Control.GetOnDblClickAction(), false, false);
}

QMenu& TLmxDataWindow::NavigationMenu() {
  static const QString kName = QStringLiteral("PopupMenuNavigation");
  if (auto* menu = findChild<QMenu*>(kName, Qt::FindDirectChildrenOnly))
    return *menu;
  auto* menu = new QMenu(this);
  menu->setObjectName(kName);
  for (const char* name : {"ActSearchFirst", "ActSearchPrevious", "ActSearchNext", "ActSearchLast"})
    if (QAction* action = menus_->ActionByName(name))
      menu->addAction(action);
  menu->addSeparator();
  for (const char* name : {"ActSearchRecordNo", "ActSearchSwitchMark"})
    if (QAction* action = menus_->ActionByName(name))
      menu->addAction(action);
  return *menu;
}

void TLmxDataWindow::contextMenuEvent(QContextMenuEvent* Event) {
  // Controls with a menu of their own take their clicks; a disabled one
  // passes them on and keeps the menu away, a frame does not.
  // Page controls and their sheets hold controls: they count as the window.
  ILmxMaskControl* control = nullptr;
  for (QWidget* widget = childAt(Event->pos()); widget != nullptr && widget != this && control == nullptr;
       widget = widget->parentWidget())
    if (qobject_cast<QTabWidget*>(widget) == nullptr && dynamic_cast<controls::TLmxTabSheet*>(widget) == nullptr)
      control = controls::AsMaskControl(widget);
  if (DesignFlag != 0 || (control != nullptr && dynamic_cast<controls::TLmxLabeledBevel*>(control) == nullptr)) {
    TLmxStandardForm::contextMenuEvent(Event);
    return;
  }
  NavigationMenu().popup(Event->globalPos());
  Event->accept();
}

void TLmxDataWindow::MacroClick(ILmxMaskControl& Control) {
  // Queued: the action runs after the click has been handled, and not at all
  // when the control has gone meanwhile.
  QMetaObject::invokeMethod(
      this, [this, widget = QPointer<QWidget>(&Control.Widget())] { RunControlAction(widget, false); },
      Qt::QueuedConnection);
}

void TLmxDataWindow::RunControlAction(QPointer<QWidget> Control, bool Debug) {
  if (Control.isNull())
    return;
  if (ILmxMaskControl* control = controls::AsMaskControl(Control.data()))
    RunAction(control->GetOnClickAction(), Debug, false);
}

void TLmxDataWindow::FormCloseQuery(bool& CanClose) {
  // A selection whose window is closed ends as cancelled, its changes with it.
  if (selectionState_ == 1) {
    SelectionCancel();
    if (table_ != nullptr && table_->Active() && platform::dataset::IsEditMode(table_->State()))
      table_->Cancel();
  }
  // So does a dialog (ShowAsDialog cancels its changes).
  if (dialogLoop_ != nullptr) {
    EndDialog(2);
    if (table_ != nullptr && table_->Active() && platform::dataset::IsEditMode(table_->State()))
      table_->Cancel();
  }
  CanClose = canClose_ || UserModeLevel() == 0;
  if (!CanClose || DesignFlag != 0 || table_ == nullptr)
    return;
  const auto state = table_->State();
  if (state != platform::dataset::TDataSetState::dsInsert && state != platform::dataset::TDataSetState::dsEdit)
    return;
  try {
    table_->Post();
    appendMode_ = false;
    editMode_ = false;
  } catch (const platform::EAbort&) {
    CanClose = false; // refused by a check that has told the user
  } catch (const std::exception& Error) {
    platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error, QString::fromUtf8(Error.what()));
    CanClose = false;
  }
}

void TLmxDataWindow::FormClose(TLmxCloseAction& Action) {
  RunAction(mask_->OnClose, false, false);
  if (configuration_ != nullptr && DesignFlag == 0)
    SavePlacement(*configuration_, 0);
  language_->UnregisterEasyObject();
  if (DesignFlag == 0)
    for (ILmxMaskControl* control : maskControls_)
      HookControlEvents(*control, false);
  CloseDataSets();
  if (DesignFlag != 0)
    Action = TLmxCloseAction::None;
}

} // namespace nvx::forms
