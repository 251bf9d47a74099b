/*
 * Holds the data window: it reads a form file into a mask, builds controls from it and shows one
 * main table plus the linked data sets of its grids. LoadAndBuildForm, SetTable, OpenDataSets and
 * Initialise are separate steps; most of them test table_ for null, so the window also works
 * without a table. Record changes arrive through recordLink_ and are passed to expressions_, while
 * record commands go through the controller owned by commandWindow_. Layout is saved from the live
 * grids, index and tab page, and can be put back only once those exist.
 */
#include "forms/window/LmxDataWnd.h"

#include <algorithm>
#include <filesystem>

#include <QCloseEvent>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "api/dataset/NvxTable.h"
#include "controls/grid/LmxControlsGrid.h"
#include "forms/config/LmxDataWndConfig.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndEasy.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndFormats.h"
#include "foundation/hvUtils.h"
#include "forms/window/LmxDataWndLink.h"
#include "forms/window/LmxDataWndMenus.h"
#include "forms/window/LmxDataWndNavigation.h"
#include "forms/window/LmxDataWndSearch.h"
#include "foundation/NvxString.h"
#include "platform/Abort.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"

namespace nvx::forms {

// The order of construction matters: recordLink_ needs dataSource_, and menus_ takes the address
// of the controller inside commandWindow_, so commandWindow_ is created first. Several helpers
// keep a reference to this window or a callback into it, which is why the destructor drops some of
// them explicitly.
TLmxDataWindow::TLmxDataWindow(QWidget* Owner)
    : TLmxStandardForm(Owner), factory_(CreateFormMaskControl), mask_(std::make_unique<TLmxMask>()),
      dataSource_(std::make_unique<platform::dataset::TDataSource>()), module_(std::make_unique<TNvxEasyModule>()) {
  dataSource_->SetAutoEdit(false);
  expressions_ = std::make_unique<TLmxFormExpressions>(*this);
  language_ = std::make_unique<TLmxFormLanguage>(*this);
  recordLink_ = std::make_unique<TLmxRecordLink>([this] { RecordChanged(); });
  recordLink_->SetDataSource(dataSource_.get());
  // The form's client scrolls above the status bar.
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("DataWindowBody"));
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  scroll_ = new QScrollArea(body);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setFocusPolicy(Qt::NoFocus);
  client_ = new QWidget;
  client_->setObjectName(QStringLiteral("DataWindowClient"));
  scroll_->setWidget(client_);
  // The stretch factor of 1 gives the scroll area all spare height; the status bar added below
  // keeps its own.
  layout->addWidget(scroll_, 1);
  commandWindow_ = std::make_unique<TLmxDataWndCommandWindow>(*this);
  menus_ = std::make_unique<TLmxDataWndMenus>(*this);
  menus_->Commands().SetController(&commandWindow_->Controller());
  layout->addWidget(&menus_->StatusBar());
  keyPreview_ = std::make_unique<TLmxKeyPreview>(
      [this](QWidget& Receiver, const QKeyEvent& Key) { return PreviewKey(Receiver, Key); });
  setWidget(body);
  resize(782, 449);
}

TLmxDataWindow::~TLmxDataWindow() {
  // The language objects go before the controls they reach.
  language_.reset();
  recordLink_.reset();
  keyPreview_.reset();
  // The controls go before the data sets they show.
  maskControls_.clear();
  // Deleting a Qt widget deletes its child widgets too, so the raw pointers are cleared before
  // CloseDataSets runs and nothing reached from there can meet a dangling one.
  delete client_;
  client_ = nullptr;
  pageControl_ = nullptr;
  if (table_ != nullptr && table_->Active())
    CloseDataSets();
}

// The window is a Qt child of ParentForm and is also held by the returned unique_ptr. Qt deletes
// children with their parent, so the caller must let go of the window before ParentForm is
// destroyed.
std::unique_ptr<TLmxDataWindow> TLmxDataWindow::CreateModal(QWidget& ParentForm) {
  auto window = std::make_unique<TLmxDataWindow>(&ParentForm);
  window->embedded_ = true;
  window->DesignFlag = 1;
  // A child control of the parent form with a caption and no border icons.
  window->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window->setParent(&ParentForm);
  window->move(10, 10);
  return window;
}

// An embedded window never accepts the event: it asks CloseQuery itself and then leaves the
// closing to FormClose. Other windows follow the base class.
void TLmxDataWindow::closeEvent(QCloseEvent* Event) {
  if (busyDepth_ > 0) {
    // Closing now would close the table under the running action or data-set
    // handler, and under the change that ran it: the close is asked again
    // once the window is idle.
    Event->ignore();
    closeWhenIdle_ = true;
    return;
  }
  if (!embedded_) {
    TLmxStandardForm::closeEvent(Event);
    return;
  }
  Event->ignore();
  if (!CloseQuery())
    return;
  TLmxCloseAction action = TLmxCloseAction::None;
  FormClose(action);
}

// The data source is pointed at the new table before the move assignment destroys the old one, so
// it never refers to a deleted table. Null is allowed and leaves the window without a table and
// without hooks.
void TLmxDataWindow::SetTable(std::unique_ptr<nvx::dataset::TNvxTable> Table) {
  dataSource_->SetDataSet(Table.get());
  table_ = std::move(Table);
  commandWindow_->TableChanged();
  // Every post is checked, also one made by scrolling or by leaving a mode.
  if (table_ != nullptr)
    HookDataSetEvents();
}

// Takes the part of ElementName after its last dot: "Sales.Orders" gives "Orders". A name ending
// in a dot, such as "Orders.", is used whole, and an empty name falls back to the form file's name
// without folder and extension.
QString TLmxDataWindow::FormCaption() const {
  if (const size_t dot = ElementName.rfind('.'); dot != std::string::npos && dot + 1 < ElementName.size())
    return platform::ui::AnsiToQString(ElementName.substr(dot + 1));
  if (!ElementName.empty())
    return platform::ui::AnsiToQString(ElementName);
  return QString::fromStdString(std::filesystem::path(formFileName_).stem().string());
}

TLmxDataController& TLmxDataWindow::Controller() const { return commandWindow_->Controller(); }

TLmxDataWndCommands& TLmxDataWindow::Commands() const { return commandWindow_->Commands(); }

void TLmxDataWindow::CheckBeforePost() {
  if (!expressions_->CheckBeforePost())
    platform::Abort(); // the check has told the user
}

void TLmxDataWindow::RecordChanged() {
  // A formula or condition that moves the record itself is not followed again.
  if (followingRecord_ || table_ == nullptr || !table_->Active())
    return;
  followingRecord_ = true;
  // The destructor clears the flag on every way out, also when an expression throws; otherwise the
  // window would stop following its records for good.
  struct TFollowed {
    bool& Flag;
    ~TFollowed() { Flag = false; }
  } followed{followingRecord_};
  expressions_->RecordChanged();
}

void TLmxDataWindow::LoadAndBuildForm(const std::string& FileName) {
  formFileName_ = FileName;
  ReadFormFile();
  // The caption names the form unless the opener gave one.
  if (windowTitle().isEmpty())
    setWindowTitle(FormCaption());
  BuildFormControls();
  expressions_->FormBuilt();
}

// The file is loaded into a fresh mask that replaces mask_ only on success. If loading throws, the
// former mask stays and formFileVersion_ remains -1.
void TLmxDataWindow::ReadFormFile() {
  formFileVersion_ = -1;
  auto fresh = std::make_unique<TLmxMask>();
  const int16_t version = LoadFormFile(*fresh, formFileName_);
  mask_ = std::move(fresh);
  formFileVersion_ = version;
}

// The main table opens before the linked data sets, and CloseDataSets closes it after them, so it
// is open for as long as they are.
void TLmxDataWindow::OpenDataSets() {
  if (table_ != nullptr)
    table_->Open();
  for (auto linked = linkedDataSets_.rbegin(); linked != linkedDataSets_.rend(); ++linked)
    (*linked)->Open();
  UpdateStatusBar();
  // The grids take their saved layout over their open data.
  if (configuration_ != nullptr)
    RestorePlacement(configuration_);
}

void TLmxDataWindow::CloseDataSets() {
  for (auto linked = linkedDataSets_.rbegin(); linked != linkedDataSets_.rend(); ++linked)
    (*linked)->Close();
  if (table_ != nullptr)
    table_->Close();
}

// The sort-order box is filled before an entry is selected in it, and the module is prepared
// before the controls' enabled state is worked out. A failing refresh is reported to the user and
// not passed on.
void TLmxDataWindow::Initialise(const std::string& IndexName) {
  TLmxDataWndSearch& search = menus_->Commands().Search();
  search.FillSortOrderBox();
  search.SelectSortOrder(IndexName);
  if (expressions_->OnPrepareModule)
    expressions_->OnPrepareModule(*module_);
  // The loop runs over a copy, so a change to maskControls_ made during these calls cannot
  // invalidate the iteration.
  for (ILmxMaskControl* control : std::vector<ILmxMaskControl*>(maskControls_)) {
    LinkGridMasterSource(*control);
    expressions_->ApplyControlEnabled(*control);
  }
  if (table_ != nullptr && table_->Active()) {
    try {
      table_->Refresh();
    } catch (const std::exception& Error) {
      ShowDatabaseError(Error);
    }
  }
}

// Sets the master of a grid's own table. The master name "Form" means the window's main data
// source; another name is looked up as a grid on this window. Nothing happens for a control that
// is no grid, a grid without an entry in gridTables_, or an unknown name.
void TLmxDataWindow::LinkGridMasterSource(ILmxMaskControl& Control) {
  auto* grid = dynamic_cast<controls::TLmxDataGrid*>(&Control);
  if (grid == nullptr || grid->MasterName.empty())
    return;
  const auto own = std::find_if(gridTables_.begin(), gridTables_.end(),
                                [grid](const auto& Entry) { return Entry.first == grid; });
  if (own == gridTables_.end())
    return;
  platform::dataset::TDataSource* master = nullptr;
  if (NvxSameText(grid->MasterName, "Form"))
    master = dataSource_.get();
  else if (auto* other = dynamic_cast<controls::TLmxDataGrid*>(FindControlByName(grid->MasterName)))
    master = other->DataSource();
  // A grid naming itself would become its own master, so that case is left out.
  if (master == nullptr || master == grid->DataSource())
    return;
  try {
    own->second->SetMasterSource(master);
  } catch (const std::exception& Error) {
    ShowDatabaseError(Error);
  }
}

bool TLmxDataWindow::UsesDataSet(const platform::dataset::TDataSet& DataSet) {
  if (&DataSet == table_.get())
    return true;
  for (const auto& linked : linkedDataSets_)
    if (&DataSet == linked.get())
      return true;
  return false;
}

// ---- saved layout

void TLmxDataWindow::SetWindowConfiguration(TLmxDataWindowConfiguration* Configuration) {
  // Only the pointer is kept, so the configuration must outlive its use here. With the table not
  // yet active, OpenDataSets applies it later.
  configuration_ = Configuration;
  if (configuration_ != nullptr && table_ != nullptr && table_->Active())
    RestorePlacement(configuration_);
}

std::unique_ptr<TLmxFormConfiguration> TLmxDataWindow::CreateConfiguration() {
  return std::make_unique<TLmxDataWindowConfiguration>();
}

std::vector<controls::TLmxDataGrid*> TLmxDataWindow::Grids() const {
  std::vector<controls::TLmxDataGrid*> grids;
  for (ILmxMaskControl* control : maskControls_)
    if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control))
      grids.push_back(grid);
  return grids;
}

// The base class stores the general placement first; grids, index and page are added only when the
// configuration is of the data-window type.
void TLmxDataWindow::SavePlacement(TLmxFormConfiguration& Configuration, uint8_t OpenAtClose) {
  TLmxStandardForm::SavePlacement(Configuration, OpenAtClose);
  auto* data = dynamic_cast<TLmxDataWindowConfiguration*>(&Configuration);
  if (data == nullptr)
    return;
  TLmxDataWindowLayout layout;
  layout.WindowName = ElementName;
  for (controls::TLmxDataGrid* grid : Grids())
    layout.Grids.push_back(DescribeGrid(*grid));
  if (table_ != nullptr)
    layout.IndexName = table_->IndexName();
  if (pageControl_ != nullptr)
    layout.ActivePage = pageControl_->currentIndex();
  SaveDataWindowLayout(*data, layout);
}

// The base class handles the event first. A window that has just been moved into an MDI area then
// takes its fitted size, unless it is maximized or minimized.
bool TLmxDataWindow::event(QEvent* Event) {
  const bool handled = TLmxStandardForm::event(Event);
  if (Event->type() == QEvent::ParentChange && fittedBody_.has_value() && mdiArea() != nullptr &&
      !isMaximized() && !isMinimized())
    ResizeToFittedBody();
  return handled;
}

void TLmxDataWindow::RestorePlacement(const TLmxFormConfiguration* Configuration) {
  // A saved size takes precedence: dropping fittedBody_ keeps a later parent change from resizing
  // the window over it.
  if (Configuration != nullptr && Configuration->Width > 0 && Configuration->Height > 0) fittedBody_.reset();
  TLmxStandardForm::RestorePlacement(Configuration);
  const auto* data = dynamic_cast<const TLmxDataWindowConfiguration*>(Configuration);
  if (data == nullptr)
    return;
  // Laying out drops the formats' stale entries: a copy keeps the saved ones.
  TLmxDataWindowConfiguration saved;
  {
    ThvMemoryStream bytes;
    data->WriteToStream(bytes);
    // Writing leaves the stream at its end, so it is rewound before the copy is read back.
    bytes.Seek(0, platform::SeekOrigin::Beginning);
    saved.ReadFromStream(bytes);
  }
  const std::vector<controls::TLmxDataGrid*> grids = Grids();
  std::vector<TLmxGridLayout> layouts;
  for (controls::TLmxDataGrid* grid : grids)
    layouts.push_back(DescribeGrid(*grid));
  const std::optional<int32_t> pageCount =
      pageControl_ != nullptr ? std::optional<int32_t>(pageControl_->count()) : std::nullopt;
  const std::optional<int32_t> page = RestoreDataWindowLayout(saved, layouts, pageCount);
  // Layouts and grids are paired by position; layouts was filled from the same grids vector, so
  // both have the same order.
  for (size_t index = 0; index < grids.size(); ++index)
    LayOutGrid(layouts[index], *grids[index]);
  // The restored page counts from 0 and ShowPage from 1: page 0 becomes ShowPage(1).
  if (page.has_value())
    ShowPage(*page + 1, pageControl_);
  // An empty saved name keeps the present order, and an index already in use is not set again.
  if (table_ != nullptr && !saved.IndexName.empty() && saved.IndexName != table_->IndexName()) {
    try {
      table_->SetIndexName(saved.IndexName);
    } catch (const std::exception&) {
      // an index that is gone leaves the table's order
    }
  }
}

} // namespace nvx::forms
