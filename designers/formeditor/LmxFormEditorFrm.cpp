/*
 * Hosts a data window while it is being designed. EditDataWindow puts the window into the edit
 * area, and StartDesign lays a design surface and a grid layer over it and hooks its controls.
 * From then on the surface's events, drops caught by the event filter and the inspector's events
 * meet here and are passed on to the hooks. The modified flag lives in the surface;
 * SetModified(true) also takes the copy of the form model that Undo restores. Most methods
 * therefore tolerate a missing surface, window or inspector, because each of them comes and goes
 * at its own time.
 */
#include "designers/formeditor/LmxFormEditorFrm.h"

#include <climits>
#include <string>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "api/dataset/NvxTable.h"
#include "controls/core/LmxMaskControl.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "designers/formeditor/LmxFormEditorHooks.h"
#include "designers/formeditor/LmxFormEditorStore.h"
#include "designers/formeditor/LmxFormEditorWiring.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/surface/DesignGrid.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndEasyInspect.h"
#include "forms/window/LmxDataWndEasy.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/DialogService.h"
#include "runtime/host/NvxEasyModule.h"

namespace designers {

namespace {

using controls::ILmxMaskControl;
using platform::ui::DialogService;
using platform::ui::TMessageKind;

// Declares the form class on the frame's scripting host.
class TLmxScriptingFormClassHost final : public ILmxFormClassHost {
public:
  explicit TLmxScriptingFormClassHost(TNvxEasyScripting& Host) : host_(Host) {}
  void RedeclareFormClass(nvx::forms::TLmxDataWindow& Window) override {
    const std::string& className = Window.Language().ClassName;
    // A window without a class name has nothing to declare.
    if (className.empty()) return;
    // The previous declaration goes first, because the same name is declared again on the next
    // line.
    host_.UnregisterEasyClass(className);
    Window.Language().DeclareFormClass(host_);
  }

private:
  TNvxEasyScripting& host_;
};

// The hourglass while the controls are rebuilt, back on every path.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  // Override cursors form a stack, and a copy would restore one more than was set.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

bool IsTabSheet(const QWidget* Widget) { return dynamic_cast<const controls::TLmxTabSheet*>(Widget) != nullptr; }

} // namespace

TLmxFormEditorForm::TLmxFormEditorForm(QWidget* Owner) : TLmxStandardForm(Owner) {
  setObjectName(QStringLiteral("FormEditor"));
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  toolBar_ = new QToolBar(body);
  toolBar_->setObjectName(QStringLiteral("ToolBarFormEditor"));
  toolBar_->setIconSize(QSize(20, 20));
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  layout->addWidget(toolBar_);
  scrollArea_ = new QScrollArea(body);
  scrollArea_->setFrameShape(QFrame::NoFrame);
  // The edit area keeps the size UpdateScrollRange gives it, and scroll bars appear when it
  // outgrows the view.
  scrollArea_->setWidgetResizable(false);
  editArea_ = new QWidget;
  editArea_->setObjectName(QStringLiteral("EditArea"));
  QPalette colours = editArea_->palette();
  colours.setColor(QPalette::Window, Qt::white);
  editArea_->setPalette(colours);
  // Without this a plain child widget does not paint its own palette's background, and the white
  // would not show.
  editArea_->setAutoFillBackground(true);
  editArea_->resize(488, 275);
  // The scroll area takes ownership of editArea_, which was created without a parent.
  scrollArea_->setWidget(editArea_);
  layout->addWidget(scrollArea_, 1);
  statusBar_ = new QStatusBar(body);
  statusBar_->setObjectName(QStringLiteral("FormEditorStatusBar"));
  layout->addWidget(statusBar_);
  setWidget(body);
  resize(488, 275);
  actions_ = std::make_unique<platform::ui::ActionList>(this);
  mainMenu_ = std::make_unique<QMenuBar>();
  mainMenu_->setObjectName(QStringLiteral("MainMenu"));
  popupMenu_ = new QMenu(this);
  popupMenu_->setObjectName(QStringLiteral("PopupMenu"));
  BuildActions();
  BuildMenus();
  wiring_ = std::make_unique<TLmxFormEditorWiring>(*this);
}

// The form owns the pages: earlier ones are deleted, new ones are reparented and hidden until
// someone shows them. Null leaves a slot empty.
void TLmxFormEditorForm::SetElementPages(QWidget* Standard, QWidget* Table) {
  QWidget* const pages[] = {Standard, Table};
  for (int i = 0; i < 2; ++i) {
    delete elementPages_[i].data();
    elementPages_[i] = pages[i];
    if (pages[i] != nullptr) {
      pages[i]->setParent(this);
      pages[i]->hide();
    }
  }
}

QWidget* TLmxFormEditorForm::GetElementPage(int Index) {
  return Index == 0 || Index == 1 ? elementPages_[Index].data() : nullptr;
}

TLmxFormEditorForm::~TLmxFormEditorForm() {
  // The surface and the grid layer go before the window they watch.
  gridLayer_.reset();
  designer_.reset();
  // The guard becomes null when the window was destroyed elsewhere, for instance with a parent,
  // while the plain dataWindow_ pointer would dangle. Active data sets are closed while the window
  // still exists.
  if (dataWindowGuard_) {
    if (dataWindowGuard_->Table() != nullptr && dataWindowGuard_->Table()->Active()) dataWindowGuard_->CloseDataSets();
    delete dataWindowGuard_.data();
  }
  undoMask_.reset();
  // Shown on a frame's element pages, they may have another parent now.
  for (QPointer<QWidget>& page : elementPages_) delete page.data();
}

std::vector<platform::ui::TMergeMenu> TLmxFormEditorForm::MergeMenus() const {
  std::vector<platform::ui::TMergeMenu> menus;
  for (QAction* action : mainMenu_->actions())
    if (QMenu* menu = action->menu()) menus.push_back({menu, 2});
  return menus;
}

// The wrapper holds a reference to Host, so it is rebuilt with every change. A null Host leaves
// none, and SaveForm then redeclares the class only if formClassHost_ is set.
void TLmxFormEditorForm::SetScripting(TNvxEasyScripting* Host) {
  scripting_ = Host;
  scriptingHost_.reset();
  if (Host) scriptingHost_ = std::make_unique<TLmxScriptingFormClassHost>(*Host);
}

void TLmxFormEditorForm::SetInspector(TLmxComponentInspector* Inspector) {
  inspector_ = Inspector;
  if (Inspector == nullptr) return;
  // The handlers are in place before the current selection is handed over, so the first rows shown
  // already get their answers.
  RouteInspectorEvents();
  SurfaceSelectionChanged();
}

TLmxComponentInspector* TLmxFormEditorForm::Inspector() const { return inspector_.data(); }

ILmxFormEditorHooks& TLmxFormEditorForm::DefaultHooks() const { return *wiring_; }

void TLmxFormEditorForm::RouteInspectorEvents() {
  if (!inspector_) return;
  // Asked at every event: the hooks may change after the inspector is set.
  const auto callbacks = [this]() -> TLmxFormEditorCallbacks* {
    // Null as soon as other hooks than the form's own wiring are installed; the handlers below
    // then leave the inspector's own behaviour alone.
    return hooks_ == wiring_.get() ? &wiring_->Callbacks() : nullptr;
  };
  inspector_->OnGetEnableExternalEditor = [callbacks](const TLmxInspectorRow& Row, bool& Enable) {
    // Enable is only ever raised here, so a row the inspector already offers a button for keeps
    // it.
    if (callbacks() && TLmxFormEditorCallbacks::InspectorGetEnableExternalEditor(Row.Name)) Enable = true;
  };
  inspector_->OnCallEditor = [this, callbacks](const TLmxInspectorRow& Row, bool& EnableDefault) {
    TLmxFormEditorCallbacks* answers = callbacks();
    if (!answers) return false;
    const bool window = designer_ && designer_->FirstSelected() == dataWindow_;
    return answers->InspectorCallEditor(window, Row.Name, EnableDefault);
  };
  inspector_->OnChangeValue = [this, callbacks](const TLmxInspectorRow& Row) {
    if (TLmxFormEditorCallbacks* answers = callbacks()) answers->InspectorChangeValue(Row.Name, true);
    // The grabs are redrawn whichever hooks are installed.
    if (designer_) designer_->UpdateGrabs(); // a value may have moved or sized a control
  };
}

// Handing the same selection over again makes the inspector read the values anew.
void TLmxFormEditorForm::RefreshInspector() { SurfaceSelectionChanged(); }

// Null unless the focused widget is a line edit inside the inspector, so an edit elsewhere in the
// application is not mistaken for it.
QLineEdit* TLmxFormEditorForm::FocusedInspectorEdit() const {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  return edit && inspector_ && inspector_->isAncestorOf(edit) ? edit : nullptr;
}

QString TLmxFormEditorForm::ClipboardText() const {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

void TLmxFormEditorForm::SetClipboardText(const QString& Text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(Text);
}

// Dereferences the window, so it may be called only after EditDataWindow.
nvx::forms::TLmxMask& TLmxFormEditorForm::FormModel() const { return dataWindow_->MaskForDesign(); }

// ---- starting the design

void TLmxFormEditorForm::EditDataWindow(nvx::forms::TLmxDataWindow* Window) {
  dataWindow_ = Window;
  // Both pointers name the same window; the guarded one tells the destructor whether it still
  // exists.
  dataWindowGuard_ = Window;
  Window->DesignFlag = 1;
  // Changing the parent hides a widget; StartDesign shows the window again once its controls are
  // hooked.
  Window->setParent(editArea_);
  Window->setProperty("Tag", kDesignedWindowTag);
  Window->move(10, 10);
  if (auto* scroll = Window->findChild<QScrollArea*>()) {
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  standardMenu_ = &Window->Menus().UserModeMenuStandard();
  standardToolBar_ = &Window->Menus().UserModeToolBarStandard();
  // isHidden() asks whether the bar itself was hidden. isVisible() would be false here in any
  // case, since the window is not shown at this point.
  if (QStatusBar* status = Window->GetStatusBar(); status != nullptr && !status->isHidden()) {
    // The window was fitted with the status bar below its client; the client
    // must not take that room, for its size is saved as the page's.
    const int room = status->sizeHint().height();
    status->hide();
    // A window 400 high with a bar of 22 becomes 378 high, so the client keeps its height.
    Window->resize(Window->width(), Window->height() - room);
  }
  // None of the window's run-time shortcuts fires while it is designed.
  for (QAction* action : Window->findChildren<QAction*>()) action->setShortcuts({});
  // findChildren covers the actions the window owns; this loop covers those merely added to it,
  // which may belong to another object.
  for (QAction* action : Window->actions()) action->setShortcuts({});
  if (windowTitle().isEmpty()) setWindowTitle(Window->windowTitle());
  // The window is inspected through this separate object, which SurfaceSelectionChanged puts in
  // the window's place.
  windowInspectable_ = std::make_unique<nvx::forms::TLmxFormInspector>(Window->Expressions());
  windowInspectable_->OnGetActionList = [this](QStringList& List) {
    if (hooks_ == wiring_.get()) wiring_->Callbacks().GetActionList(dataWindow_, List);
  };
  windowInspectable_->OnNewAction = [this](QString& Name) {
    if (hooks_ == wiring_.get()) wiring_->Callbacks().DoNewAction(dataWindow_, Name);
  };
  StartDesign();
}

// The order matters: hooking adds controls to the surface, so the surface comes first, and the
// grid step must be set before PaintGridBitmap draws the tile from it.
void TLmxFormEditorForm::StartDesign() {
  designer_ = std::make_unique<TDesignSurface>(*editArea_, *dataWindow_, *this);
  designer_->TransparentControls << QStringLiteral("EmbeddedButton") << QStringLiteral("EmbeddedEdit");
  designer_->SetPopupMenu(popupMenu_);
  HookAllControls();
  dataWindow_->show();
  nvx::forms::TLmxMask& form = FormModel();
  designer_->SetSnapToGrid(form.SnapToGrid != 0);
  designer_->SetGridStep(GridStepFromUnits(form.GridStep));
  // The form's stored setting replaces whatever SetDisplayGrid set before the design began.
  displayGrid_ = form.ShowGrid != 0;
  gridLayer_ = std::make_unique<TDesignGrid>(WindowClient());
  PaintGridBitmap();
  gridLayer_->SetShown(displayGrid_);
  // The filter on the window serves its resizing, the one on the client serves drops.
  dataWindow_->installEventFilter(this);
  WindowClient().setAcceptDrops(true);
  WindowClient().installEventFilter(this);
  // Sizes set before the filter was installed went unnoticed, so the range is computed once by
  // hand.
  UpdateScrollRange();
  UpdateActions();
}

QWidget& TLmxFormEditorForm::WindowClient() const {
  if (auto* client = dataWindow_->findChild<QWidget*>(QStringLiteral("DataWindowClient"))) return *client;
  return *dataWindow_;
}

// Runs at the start and again after Undo, which rebuilds the controls. The pages of the window's
// own page control are added here because they are reached through PageControl(), not through the
// mask controls.
void TLmxFormEditorForm::HookAllControls() {
  for (ILmxMaskControl* control : dataWindow_->MaskControls()) HookControl(*control);
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(dataWindow_->PageControl()))
    for (int i = 0; i < pages->PageCount(); ++i)
      if (QWidget* sheet = pages->Page(i)) {
        designer_->AddControl(*sheet);
        sheet->setAcceptDrops(true);
        sheet->installEventFilter(this);
      }
}

// Makes one control designable: adds it to the surface, lets it take drops, gives it a name if it
// has none and finally reports it to the hooks.
void TLmxFormEditorForm::HookControl(ILmxMaskControl& Control) {
  QWidget& widget = Control.Widget();
  // The format and edit controls of grid columns stay out of sight.
  if (dynamic_cast<controls::TLmxDataGrid*>(widget.parentWidget()) != nullptr) {
    widget.setEnabled(false);
    // Such a control returns before the surface, the naming and the hooks, so it can be neither
    // selected nor dropped on.
    widget.move(widget.x(), -2000);
    return;
  }
  designer_->AddControl(widget);
  widget.setAcceptDrops(true);
  widget.installEventFilter(this);
  if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(&widget))
    for (int i = 0; i < pages->PageCount(); ++i)
      if (QWidget* sheet = pages->Page(i)) {
        designer_->AddControl(*sheet);
        sheet->setAcceptDrops(true);
        sheet->installEventFilter(this);
      }
  if (auto* owned = dynamic_cast<platform::ui::TUiOwned*>(&Control); owned && owned->ComponentName().empty()) {
    // The data field gives the base of the name, or the element type when there is no field. With
    // the field "City" the first try is "City1"; if a component already has that name, "City2"
    // follows, and so on. Existing names are kept.
    const std::string base = !Control.GetDataField().empty() ? Control.GetDataField() : Control.GetElementType();
    std::string name;
    for (int number = 1; name.empty() || dataWindow_->FindComponent(name) != nullptr; ++number)
      name = base + std::to_string(number);
    owned->SetComponentName(name);
  }
  // Called last, so the hooks see a control that already has its name.
  if (hooks_) hooks_->HookControl(*this, Control);
}

void TLmxFormEditorForm::showEvent(QShowEvent* Event) {
  TLmxStandardForm::showEvent(Event);
  if (fitWhenShown_ && mdiArea() != nullptr && !isMaximized() && !isMinimized()) FitToDesignedWindow();
  // Activation waits for the first show at which a surface exists; a form shown before
  // EditDataWindow is activated at a later show. The flag keeps it to one time.
  if (designer_ && !designerActive_) {
    designer_->SetActive(true);
    designerActive_ = true;
    // Shown in its place and laid out: the page sizes to compare a save with.
    if (dataWindow_) dataWindow_->RememberShownPages();
  }
}

bool TLmxFormEditorForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (dataWindow_ && Watched == dataWindow_ && Event->type() == QEvent::Resize) {
    UpdateScrollRange();
    // False lets the window handle its own resize as well.
    return false;
  }
  auto* target = qobject_cast<QWidget*>(Watched);
  if (!target || !hooks_) return false;
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
      auto& drag = static_cast<QDragMoveEvent&>(*Event);
      // A refused drag is not accepted here and goes on to the widget's own handling.
      if (!drag.mimeData() || !hooks_->CanDrop(*this, *drag.mimeData(), *target)) return false;
      drag.acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto& drop = static_cast<QDropEvent&>(*Event);
      if (!drop.mimeData()) return false;
      // The position is relative to the target widget, not to the designed window.
      hooks_->Drop(*this, *drop.mimeData(), *target, drop.position().toPoint());
      // The new control was selected before its class's defaults were set.
      RefreshInspector();
      drop.acceptProposedAction();
      return true;
    }
    default: return false;
  }
}

void TLmxFormEditorForm::FitToDesignedWindow() {
  fitWhenShown_ = false;
  // Whatever surrounds the edit area (title bar, borders, tool and status
  // bars) is laid out by now; the edit area is the designed window and its
  // margin. The window never shrinks below its own size.
  const QSize around = size() - scrollArea_->size();
  // With the form at 508x375 around a scroll area of 488x275, the surroundings take 20x100. An
  // edit area of 830x630 then asks for 850x730; a viewport of 800x600 cuts that to 800x600. The
  // lower bound comes last, so a form already larger than the viewport keeps its size.
  const QSize wanted = (around + editArea_->size()).boundedTo(mdiArea()->viewport()->size()).expandedTo(size());
  if (wanted != size()) resize(wanted);
}

void TLmxFormEditorForm::RestorePlacement(const TLmxFormConfiguration* Configuration) {
  // A stored size wins over fitting. A null configuration, or one with a width or height of 0,
  // leaves the fit for the first show.
  if (Configuration != nullptr && Configuration->Width > 0 && Configuration->Height > 0) fitWhenShown_ = false;
  TLmxStandardForm::RestorePlacement(Configuration);
}

void TLmxFormEditorForm::UpdateScrollRange() {
  if (!dataWindow_) return;
  // A window of 400x300 at (10, 10) gives an edit area of 430x330, which leaves 20 pixels free to
  // the right and below for the grabs and for enlarging it.
  editArea_->resize(dataWindow_->x() + dataWindow_->width() + 20, dataWindow_->y() + dataWindow_->height() + 20);
  if (designer_) designer_->UpdateGrabs();
}

// ---- grid

void TLmxFormEditorForm::SetGridScreenSize(QSize Size) {
  gridScreen_ = Size;
  PaintGridBitmap();
}

void TLmxFormEditorForm::PaintGridBitmap() {
  // The setters may run before the design starts; StartDesign paints the grid then.
  if (!dataWindow_ || !designer_) return;
  QSize screen = gridScreen_;
  // An invalid gridScreen_ means that no size was set, and the primary screen's is taken.
  if (!screen.isValid())
    if (const QScreen* primary = QGuiApplication::primaryScreen()) screen = primary->size();
  const QWidget& client = WindowClient();
  gridBitmap_ = MakeGridTile(designer_->GridStep(), screen, client.palette().color(QPalette::Window),
                             client.palette().color(QPalette::WindowText));
  if (gridLayer_) gridLayer_->SetTile(gridBitmap_);
}

void TLmxFormEditorForm::SetDisplayGrid(bool Value) {
  displayGrid_ = Value;
  PaintGridBitmap();
  if (gridLayer_) gridLayer_->SetShown(Value);
}

// ---- selection and the surface's events

bool TLmxFormEditorForm::IsDesignedWindow(const QWidget* Widget) const {
  return Widget && Widget->property("Tag").toInt() == kDesignedWindowTag;
}

void TLmxFormEditorForm::SelectWindowSilently() {
  if (designer_) designer_->SelectOnly(dataWindow_, false);
}

// The selection may also hold the designed window or tab sheets; whatever is not a mask control is
// left out.
std::vector<ILmxMaskControl*> TLmxFormEditorForm::SelectedMaskControls() const {
  std::vector<ILmxMaskControl*> controls;
  if (!designer_) return controls;
  for (QWidget* widget : designer_->Selection())
    if (ILmxMaskControl* control = controls::AsMaskControl(widget)) controls.push_back(control);
  return controls;
}

// Looks at the first selected widget alone: when that is no mask control the result is null, even
// if a later one is.
ILmxMaskControl* TLmxFormEditorForm::FirstSelectedMaskControl() const {
  return designer_ ? controls::AsMaskControl(designer_->FirstSelected()) : nullptr;
}

bool TLmxFormEditorForm::SurfaceKeyDown(QKeyEvent& Event) { return FormDesignerKeyDown(Event.key(), Event.modifiers()); }

void TLmxFormEditorForm::SurfaceControlDblClick(QWidget& Control) {
  if (hooks_) hooks_->ControlDblClick(*this, Control);
}

void TLmxFormEditorForm::SurfaceSelectControl(QWidget* Control) {
  if (ILmxMaskControl* control = controls::AsMaskControl(Control); control && hooks_)
    hooks_->ControlSelected(*this, *control);
}

void TLmxFormEditorForm::SurfaceSelectionChanged() {
  UpdateActions();
  if (inspector_) {
    // A value still being typed belongs to the instances shown so far, so it is applied before
    // they are replaced.
    inspector_->ApplyEditorValue();
    std::vector<TLmxInspected> instances;
    if (designer_) {
      for (QWidget* widget : designer_->Selection()) {
        if (widget == dataWindow_ && windowInspectable_)
          instances.push_back({windowInspectable_.get(), widget});
        else if (auto* inspectable = dynamic_cast<controls::ILmxInspectable*>(widget))
          instances.push_back({inspectable, widget});
      }
    }
    // Without a surface the list is empty and the inspector shows no instance.
    inspector_->SetInstances(instances);
  }
  // RefreshInspector comes through here too, so it also moves the focus to the designed window.
  if (dataWindow_ && !dataWindow_->hasFocus()) dataWindow_->setFocus();
}

void TLmxFormEditorForm::SurfaceCustomizeGrabs(QWidget& Control, TGrabOptions& Options) {
  // A page can still be selected, but it has no grabs and cannot be moved on its own.
  if (IsTabSheet(&Control)) {
    Options.Visible = false;
    Options.Movable = false;
  }
}

void TLmxFormEditorForm::SurfaceMoveLimit(QWidget& Control, QRect& Limit) {
  // The designed window may grow past the edit area, which follows it through UpdateScrollRange.
  // Other controls keep the limit they came with.
  if (IsDesignedWindow(&Control)) Limit.setBottomRight(QPoint(INT_MAX, INT_MAX));
}

// Every change on the surface thus also renews the undo copy.
void TLmxFormEditorForm::SurfaceChanged() { SetModified(true); }

bool TLmxFormEditorForm::SurfacePassMouse(QWidget& /*Control*/, QWidget& Widget, QMouseEvent& Event) {
  // A page control's tabs change pages; the page then becomes the selection.
  if (!qobject_cast<QTabBar*>(&Widget)) return false;
  if (Event.type() == QEvent::MouseButtonRelease)
    if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(Widget.parentWidget())) {
      // Queued, so the tab bar has finished with the click and currentWidget() is the new page.
      // The guard covers a page control deleted in the meantime.
      QMetaObject::invokeMethod(
          this,
          [this, guard = QPointer<QWidget>(pages)] {
            if (auto* sheets = dynamic_cast<controls::TLmxPageControl*>(guard.data()); sheets && designer_)
              designer_->SelectOnly(sheets->currentWidget());
          },
          Qt::QueuedConnection);
    }
  return true;
}

// ---- modified flag and undo

bool TLmxFormEditorForm::IsModified() { return designer_ && designer_->Modified(); }

// True does more than set the flag: it also renews the undo copy. False leaves that copy as it is.
void TLmxFormEditorForm::SetModified(bool Value) {
  if (!designer_) return;
  designer_->SetModified(Value);
  if (Value) {
    if (undoMask_)
      undoMask_->ClearPages();
    else
      undoMask_ = std::make_unique<nvx::forms::TLmxMask>();
    // The model is copied before the controls are written into it. If a control moved from x = 10
    // to 30, the model still says 10, the copy keeps 10 and the model then gets 30. Undo therefore
    // goes back one change, not further.
    undoMask_->AssignMask(FormModel());
    dataWindow_->StoreControlsInMask();
  }
  UpdateActions();
}

void TLmxFormEditorForm::Undo() {
  if (!undoMask_ || !dataWindow_) return;
  {
    TWaitCursor wait;
    TLmxScreenUpdateHold hold;
    struct TUpdatesHeld {
      QWidget& Window;
      // A destructor turns painting on again, so an exception during the rebuild cannot leave the
      // window frozen.
      ~TUpdatesHeld() { Window.setUpdatesEnabled(true); }
    } updates{*dataWindow_};
    dataWindow_->setUpdatesEnabled(false);
    // The selected controls are about to be rebuilt, so the selection must let go of them first.
    designer_->ClearSelection();
    designer_->SelectOnly(dataWindow_);
    dataWindow_->SetMask(*undoMask_);
    dataWindow_->BuildFormControls();
    HookAllControls();
    // Dropped once used; SetModified below makes a fresh copy of the form as it now stands, so a
    // second Undo does not bring the undone change back.
    undoMask_.reset();
  }
  // Undoing counts as a change, since the form may now differ from its file.
  SetModified(true);
  designer_->UpdateGrabs();
}

// ---- save and close

bool TLmxFormEditorForm::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  return dataWindow_ && dataWindow_->UsesDataSet(DataSet);
}

void TLmxFormEditorForm::SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) {
  TLmxStandardForm::SavePlacement(Configuration, OpenAtClose);
  Configuration.DesignFlag = 1;
}

bool TLmxFormEditorForm::SaveForm() {
  if (!dataWindow_) return false;
  try {
    // Brings a value still being typed in the inspector into the form before it is written.
    if (inspector_) inspector_->ApplyEditorValue();
    const std::string file = dataWindow_->FormFileName();
    dataWindow_->SaveFormFile(file);
    if (ILmxFormClassHost* host = formClassHost_ ? formClassHost_ : scriptingHost_.get())
      host->RedeclareFormClass(*dataWindow_);
    if (OnSaveForm) OnSaveForm(*this);
    // Reached only when writing, redeclaring and OnSaveForm have all succeeded. An exception from
    // any of them keeps the form modified, even if the file has already been written.
    designer_->SetModified(false);
    UpdateActions();
    return true;
  } catch (const std::exception& Error) {
    DialogService::Message(this, TMessageKind::Error,
                           QStringLiteral("Das Formular %1 kann nicht gespeichert werden.").arg(dataWindow_->windowTitle()) +
                               u' ' + QString::fromUtf8(Error.what()));
    return false;
  }
}

void TLmxFormEditorForm::FormCloseQuery(bool& CanClose) {
  // An unmodified form leaves CanClose as the caller set it. Past this line designer_ is known to
  // exist, because IsModified() requires it.
  if (!IsModified()) return;
  const QString caption = windowTitle().isEmpty() && dataWindow_ ? dataWindow_->windowTitle() : windowTitle();
  const int answer = DialogService::Message(
      this, TMessageKind::Confirmation,
      QStringLiteral("Sollen die am Formular %1 durchgeführten Änderungen gespeichert werden?").arg(caption),
      platform::ui::TMessageButtons::YesNoCancel);
  if (answer == platform::ui::IdYes)
    CanClose = SaveForm(); // a failed save keeps the window and the changes
  else if (answer == platform::ui::IdNo)
    designer_->SetModified(false);
  else
    CanClose = false;
}

void TLmxFormEditorForm::FormClose(TLmxCloseAction& /*Action*/) {
  if (designer_) designer_->ClearSelection();
  if (inspector_) {
    // The inspector may outlive this form: its instances point at this form's widgets and its
    // handlers capture this, so both are removed.
    inspector_->Clear();
    inspector_->OnGetEnableExternalEditor = nullptr;
    inspector_->OnCallEditor = nullptr;
    inspector_->OnChangeValue = nullptr;
  }
  // Later selection changes then no longer reach the inspector.
  inspector_ = nullptr;
}

} // namespace designers
