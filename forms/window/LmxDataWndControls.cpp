/*
 * Turns a form description, the mask, into the live controls of a data window and keeps track of
 * which page is shown. BuildFormControls clears the old controls, builds the new ones on the
 * client itself or on the sheets of a page control, and then fits the window to them; nested page
 * controls are filled by the same recursion. maskControls_ lists the controls in the order they
 * were built, and lookup, sizing and clearing depend on it. Page changes by a tab run through
 * PageChanging and PageChanged, changes by program through ShowPage, which blocks the signal and
 * updates the state itself. Page numbers in tablePage_ and formPage_ are 1-based, activePage_ is
 * 0-based.
 */
#include "forms/window/LmxDataWnd.h"

#include <algorithm>

#include <QMdiArea>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "api/dataset/NvxDataSet.h"
#include "api/dataset/NvxTable.h"
#include "controls/core/LmxControlTypes.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/layout/LmxControlsTimer.h"
#include "controls/static/LmxControlsButton.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/static/LmxControlsLine.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxCodePage.h"
#include "platform/Exception.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiColor.h"
#include "platform/ui/UiText.h"

namespace nvx::forms {

namespace {

// Room right of and below the outermost elements.
constexpr int kClientMargin = 8;

using platform::ui::AnsiToQString;

} // namespace

// Packs owner, parent and data source into the place the control factory expects. The result can
// be tested for null by the caller, as BuildPageControls does.
ILmxMaskControl* CreateFormMaskControl(const TLmxMaskElement& Element, platform::ui::TUiOwner& Owner, QWidget* Parent,
                                       platform::dataset::TDataSource* DataSource) {
  controls::TLmxControlPlace place;
  place.Owner = &Owner;
  place.Parent = Parent;
  place.DataSource = DataSource;
  // Looks up a column's type at the moment of the call, so a data set attached to the source later
  // is still found. The source is captured as a bare pointer and must live as long as the function
  // is used. No source, another kind of data set or an unknown column gives no type.
  place.ColumnType = [DataSource](const std::string& Column) -> std::optional<nvx::dataset::TNvxDataType> {
    auto* dataSet = DataSource != nullptr ? dynamic_cast<nvx::dataset::TNvxDataSet*>(DataSource->DataSet()) : nullptr;
    if (dataSet == nullptr) return std::nullopt;
    const auto* definition = dataSet->FieldDefsNvx().FindFieldDef(Column);
    if (definition == nullptr) return std::nullopt;
    return definition->DataTypeNvx();
  };
  return controls::CreateMaskControl(Element, place);
}

void TLmxDataWindow::SetFormColor(TColor Color) {
  // Kept even while there is no client to paint.
  formColor_ = Color;
  if (client_ == nullptr)
    return;
  QPalette palette = client_->palette();
  palette.setColor(QPalette::Window, platform::ui::ToQColor(Color));
  client_->setPalette(palette);
  // Qt fills a child widget with its own palette background only when this is on; the palette
  // alone would not show.
  client_->setAutoFillBackground(true);
}

// Needs the window's table, since grids over other tables take their database name from it. The
// checks come in a fixed order: without a table nothing is touched, while an empty mask still
// removes the old controls.
void TLmxDataWindow::BuildFormControls() {
  if (table_ == nullptr)
    throw platform::Exception("Dataset is needed to read the form data from file.");
  ClearControls();
  if (mask_->PageCount() == 0)
    return;
  const TLmxMaskPage& first = *mask_->Pages.front();
  SetFormColor(first.Color);
  SetPageControl(nullptr);
  // The mask counts pages from 0, the window from 1: TablePage 2 becomes 3. A TablePage of -1
  // gives 0, which matches no page.
  tablePage_ = mask_->TablePage + 1;
  formPage_ = 1;
  if (mask_->PageCount() == 1)
    BuildPageControls(first, *client_);
  else
    BuildPages();
  // Comes after the build because it switches pages of the finished page control. A form with one
  // page and no page control returns from it at once.
  SetFormView(true);
  menus_->Commands().UpdatePageStates();
  // Must follow the build: it measures the geometry of the finished controls.
  FitClientToElements();
  RememberShownPages();
}

// Starts from the scaled page size and grows to the outermost elements lying directly on
// Container. Controls on nested pages have another parent and are skipped. QRect's right() is the
// last pixel inside, hence the + 1: an element at 10 with a width of 100 ends at 109 and asks for
// 109 + 1 + 8 = 118.
QSize TLmxDataWindow::PageExtent(const TLmxMaskPage& Page, const QWidget& Container) const {
  QSize extent(controls::ScaleX(Page.Width), controls::ScaleY(Page.Height));
  for (ILmxMaskControl* control : maskControls_)
    if (const QWidget& widget = control->Widget(); widget.parentWidget() == &Container)
      extent = extent.expandedTo(
          QSize(widget.geometry().right() + 1 + kClientMargin, widget.geometry().bottom() + 1 + kClientMargin));
  return extent;
}

void TLmxDataWindow::FitClientToElements() {
  // Every page is at least as large as its page and its widest and lowest
  // element; the window shows the client whole where the screen allows and
  // scrolls otherwise.
  if (pageControl_ == nullptr || PageControlIsElement()) {
    // Here the elements lie on the client itself. A page control that is an element of the form
    // counts like any other control.
    client_->setMinimumSize(PageExtent(*mask_->Pages.front(), *client_));
  } else {
    // Drops a minimum left by an earlier form. The sizes set on the sheets then reach the client
    // through the page control and its layout.
    client_->setMinimumSize(0, 0);
    for (int index = 0; index < pageControl_->count() && index < mask_->PageCount(); ++index)
      pageControl_->widget(index)->setMinimumSize(PageExtent(*mask_->Pages[static_cast<size_t>(index)],
                                                             *pageControl_->widget(index)));
  }
  const QSize clientSize = client_->minimumSizeHint().expandedTo(client_->minimumSize());
  // The body holds the client and below it the status bar, so the bar's height is added to the
  // client's.
  fittedBody_ = QSize(clientSize.width(), clientSize.height() + GetStatusBar()->sizeHint().height());
  ResizeToFittedBody();
}

// Expects fittedBody_ to be set, as FitClientToElements does right before its call.
void TLmxDataWindow::ResizeToFittedBody() {
  // In a window area the frame is the title bar and borders (the margins)
  // and the area bounds the window; alone, whatever the window adds around
  // its body, bounded by the screen.
  QSize wanted = *fittedBody_;
  if (const QMdiArea* area = mdiArea()) {
    const QMargins margins = contentsMargins();
    wanted += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    wanted = wanted.boundedTo(area->viewport()->size());
    fittedBody_.reset(); // placed in its area: later moves between areas keep the user's size
  } else {
    // The window's size hint less that of its body is what the window adds around it. fittedBody_
    // stays set in this branch, so the fitted size is still there if the window is put into an
    // area later.
    wanted += sizeHint() - widget()->sizeHint();
    if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableGeometry().size());
  }
  resize(wanted);
}

// Builds a form of several pages: one sheet for each mask page, filled as soon as it is added.
// Sheets keep the mask's order, on which the page numbers and FitClientToElements depend.
void TLmxDataWindow::BuildPages() {
  auto* pages = new controls::TLmxPageControl(client_);
  Insert(*pages);
  SetPageControl(pages);
  pages->setObjectName(QStringLiteral("LmxPageControl"));
  auto* layout = new QVBoxLayout(client_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pages);
  // Without tabs the control also loses its frame, through document mode and the flat frame type,
  // and the pages look like a plain form.
  pages->SetShowTabs(mask_->ShowTabs != 0);
  pages->setDocumentMode(mask_->ShowTabs == 0);
  pages->SetFrameType(mask_->ShowTabs != 0 ? controls::TLmxFrameType::ftStandard : controls::TLmxFrameType::ftFlat);
  // A negative format number in the mask falls back to font 0.
  pages->SetFontNo(mask_->TabFormat < 0 ? 0 : mask_->TabFormat);
  for (const auto& page : mask_->Pages) {
    controls::TLmxTabSheet& sheet = pages->AddPage();
    sheet.SetCaption(AnsiToQString(page->Name));
    sheet.SetColor(page->Color);
    sheet.setAutoFillBackground(true);
    sheet.SetEnableCondition(page->EnableCondition);
    sheet.setProperty("EnableCondition", AnsiToQString(page->EnableCondition));
    BuildPageControls(*page, sheet);
  }
  // The signal was connected before the sheets were added, so PageChanged may have run during the
  // build. Page and activePage_ are set to the first page explicitly.
  pages->setCurrentIndex(0);
  activePage_ = 0;
}

// Fills the sheets of a page control that is itself an element. BuildPageControls calls back here
// for a page control on such a sheet, so pages can be nested to any depth.
void TLmxDataWindow::BuildElementPages(controls::TLmxPageControl& Pages, const TLmxMaskElement& Element) {
  HookPageVeto(Pages);
  const auto* pages = dynamic_cast<const TLmxPageControlElement*>(&Element);
  if (pages == nullptr)
    return;
  // Bounded by the element's pages and by the sheets present, so a difference between the two
  // leaves the surplus pages unfilled.
  for (int32_t index = 0; index < pages->PageCount() && index < Pages.PageCount(); ++index)
    if (controls::TLmxTabSheet* sheet = Pages.Page(index))
      BuildPageControls(pages->GetPage(index), *sheet);
}

// Lets the window decide before Pages changes its page. The handler is stored in the page control
// it points to, and hooking the same control again just replaces it.
void TLmxDataWindow::HookPageVeto(controls::TLmxPageControl& Pages) {
  controls::TLmxPageControl* pages = &Pages;
  Pages.OnBeforeChangePage = [this, pages](QWidget*, int Index, bool& Allow) { PageChanging(*pages, Index, Allow); };
}

void TLmxDataWindow::PageChanging(controls::TLmxPageControl& Pages, int Index, bool& Allow) {
  const controls::TLmxTabSheet* sheet = Pages.Page(Index);
  // The target sheet must exist, be enabled itself and have an enabled tab; a missing sheet is
  // refused as well.
  Allow = sheet != nullptr && sheet->LmxEnabled() && Pages.isTabEnabled(Index);
  if (!Allow)
    return;
  // The page is not left while the value of its focused control cannot be
  // stored: the control's checks tell the user and keep the focus. A click
  // on a tab has checked the control as it lost the focus already.
  const QWidget* leaving = Pages.currentWidget();
  // A control that has already refused to lose the focus takes precedence over the active one,
  // since after a click on a tab the focus may have moved on.
  ILmxMaskControl* focused = refusedExit_ != nullptr ? MaskControlOf(refusedExit_) : ActiveMaskControl();
  // The check applies outside design mode, to a changed value, and to a control that lies on the
  // page being left. A control elsewhere in the window does not hold up the change.
  if (focused != nullptr && DesignFlag == 0 && leaving != nullptr && leaving->isAncestorOf(&focused->Widget()) &&
      ControlValueHasChanged(*focused)) {
    // A refusal already on record vetoes at once. ControlCanLeave is then not called, so the user
    // does not get the same message twice.
    const bool refused = refusedExit_ == &focused->Widget();
    if (refused || !ControlCanLeave(*focused)) {
      Allow = false;
      return;
    }
  }
  // Nested page controls have no part in the form and table views. For the form's own: with the
  // table on page 3, going from page 2 to 3 keeps formPage_ at 2, and going from 3 to page 1 sets
  // it to 1.
  if (&Pages != pageControl_.data())
    return;
  // The form page is the one shown last other than the table page.
  if (Pages.currentIndex() + 1 == tablePage_)
    formPage_ = Index + 1;
  else if (Index + 1 != tablePage_)
    formPage_ = Index + 1;
}

// Builds one page's elements in mask order, which also becomes their order in maskControls_. An
// unknown type or a failing element is reported and skipped, and the rest of the page is still
// built.
void TLmxDataWindow::BuildPageControls(const TLmxMaskPage& Page, QWidget& Container) {
  for (const auto& element : Page.Elements) {
    ILmxMaskControl* control = factory_(*element, *this, &Container, dataSource_.get());
    if (control == nullptr) {
      ShowInformation(QString::asprintf("Unbekannter Element-Typ im Fomular %d.", element->TypeCode));
      continue;
    }
    try {
      if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control))
        BindGrid(*grid);
      AddControl(*control);
      elementControls_.Add(*element, *control);
      // Qt hides a widget when setParent is called, even with the same parent, so show() has to
      // come after it.
      control->Widget().setParent(&Container);
      control->Widget().show();
      // raise() lifts the bevel over the elements built so far; those built after it are again
      // placed above it.
      if (formFileVersion_ > 58 && dynamic_cast<controls::TLmxLabeledBevel*>(control) != nullptr)
        control->Widget().raise();
      // A page control's own pages hold controls of their own.
      if (auto* pages = dynamic_cast<controls::TLmxPageControl*>(control))
        BuildElementPages(*pages, *element);
    } catch (const std::exception& Error) {
      ShowInformation(QStringLiteral("Element %1 kann nicht eingefügt werden.\r\n").arg(AnsiToQString(element->Name)) +
                      QString::fromUtf8(Error.what()) + u'.');
    }
  }
}

// Connects a grid with its data before it is entered among the controls. It shows either the
// window's own table or a table of its own that the window opens and owns.
void TLmxDataWindow::BindGrid(controls::TLmxDataGrid& Grid) {
  controls::TLmxDataGrid* grid = &Grid;
  Grid.OnFocusNext = [this, grid](bool Forward) { DataGridFocusNext(*grid, Forward); };
  // A formula column is a calculated field of the grid's data set.
  Grid.AddCalculatedField = [this, grid](const std::string& Field, controls::TLmxFormulaLabel& Formula) {
    // The source is asked for when a formula column is added, not when the handler is set, as the
    // grid gets its source further down.
    if (platform::dataset::TDataSource* source = grid->DataSource(); source != nullptr && source->DataSet() != nullptr)
      AddCalculatedField(*source->DataSet(), Field, Formula);
  };
  // An empty name or "#" means the window's table. The name is emptied, so both forms look the
  // same from here on.
  if (Grid.TableName.empty() || Grid.TableName == "#") {
    Grid.TableName.clear();
    Grid.SetDataSource(dataSource_.get());
    commandWindow_->ConnectGrid(Grid, nullptr);
    return;
  }
  // A grid over another table of the database shows it through a data set
  // of its own, opened and closed with the window's.
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName(table_->DatabaseName());
  table->SetTableName(Grid.TableName);
  table->OnCalcFields = WhileBusy([this](platform::dataset::TDataSet& Sender) { DataSetCalcFields(Sender); });
  auto source = std::make_unique<platform::dataset::TDataSource>();
  source->SetDataSet(table.get());
  // If the window's table is still closed, this one stays closed too and is opened along with it.
  if (table_->Active())
    table->Open();
  Grid.SetDataSource(source.get());
  commandWindow_->ConnectGrid(Grid, table.get());
  // The plain pointers are handed out before the moves, after which table and source are null. The
  // objects stay where they are; just their owner changes.
  expressions_->LinkedTables.push_back(table.get());
  gridTables_.emplace_back(grid, table.get());
  linkedDataSets_.push_back(std::move(table));
  gridSources_.push_back(std::move(source));
}

// Connects the click or timer of the control and enters it in maskControls_. The handlers hold
// plain pointers to the control they are set on.
void TLmxDataWindow::AddControl(ILmxMaskControl& Control) {
  ILmxMaskControl* control = &Control;
  if (dynamic_cast<controls::TLmxButton*>(&Control) != nullptr)
    Control.SetOnClick([this, control](QWidget*) { MacroClick(*control); });
  else if (dynamic_cast<controls::TLmxReferenceLabel*>(&Control) != nullptr)
    Control.SetOnClick([this, control](QWidget*) { ReferenceClick(*control); });
  else if (auto* timer = dynamic_cast<controls::TLmxTimer*>(&Control))
    timer->OnTimer = [this, timer](QWidget*) { ControlTimer(timer->OnTimerAction()); };
  ApplyFormat(Control);
  // Entered once, at the end. The position is what GetControlByIndex counts by, so inserting
  // elsewhere would shift the identifiers of the controls behind it.
  if (std::find(maskControls_.begin(), maskControls_.end(), &Control) == maskControls_.end())
    maskControls_.push_back(&Control);
}

// Pulls a font number past the mask's formats back to 0: with three formats, 0 to 2 stay and 3
// becomes 0. Negative numbers are left alone, and so is everything when the mask has no formats,
// as there is no format 0 then.
void TLmxDataWindow::ApplyFormat(ILmxMaskControl& Control) {
  if (mask_->FormatCount() == 0 || Control.GetFontNo() < 0)
    return;
  if (Control.GetFontNo() >= mask_->FormatCount())
    Control.SetFontNo(0);
}

void TLmxDataWindow::ClearControls() {
  elementControls_.Clear();
  builtPages_.clear();
  // Deletes from the back. A page control is entered before the controls on its sheets, so these
  // go first; the other way round Qt would delete them with their parent and leave dangling
  // pointers in the list. Each entry is removed before its control dies, so code running in the
  // destructor does not find it.
  while (!maskControls_.empty()) {
    ILmxMaskControl* control = maskControls_.back();
    maskControls_.pop_back();
    delete &control->Widget();
  }
  // A page control made for the form's pages is no element's control.
  if (pageControl_ != nullptr)
    delete pageControl_.data();
  SetPageControl(nullptr);
  // Qt does not replace a layout that a widget already has, so the next BuildPages could not set
  // its own. Without a layout this deletes null, which does nothing.
  delete client_->layout();
  // The grids' own data sets go with them.
  expressions_->LinkedTables.clear();
  // Closes the data sets while their sources still exist, the last one first. The sources are
  // destroyed before the data sets they point to.
  for (auto linked = linkedDataSets_.rbegin(); linked != linkedDataSets_.rend(); ++linked)
    (*linked)->Close();
  gridSources_.clear();
  linkedDataSets_.clear();
}

// Makes Pages the form's page control, or none for null. The former one is disconnected first, as
// its page changes would otherwise go on altering the window's state.
void TLmxDataWindow::SetPageControl(controls::TLmxPageControl* Pages) {
  if (pageControl_ != nullptr)
    disconnect(pageControl_, nullptr, this, nullptr);
  pageControl_ = Pages;
  if (pageControl_ == nullptr)
    return;
  HookPageVeto(*pageControl_);
  connect(pageControl_, &QTabWidget::currentChanged, this, [this](int Index) { PageChanged(Index); });
}

// Tells a page control that is an element of the form from one made by BuildPages, which is not in
// maskControls_. FitClientToElements measures the two differently.
bool TLmxDataWindow::PageControlIsElement() const {
  return pageControl_ != nullptr &&
         std::any_of(maskControls_.begin(), maskControls_.end(),
                     [this](ILmxMaskControl* Control) { return &Control->Widget() == pageControl_.data(); });
}

// Runs after a change by a tab; ShowPage blocks the signal and does this work itself. With the
// table on page 3, Index 2 turns the table view on and leaves formPage_ as it was.
void TLmxDataWindow::PageChanged(int Index) {
  // A change by a tab: leaving the table page for another tab makes that tab
  // the form page; entering the table page shows the table view.
  const bool toTable = Index + 1 == tablePage_;
  if (!toTable)
    formPage_ = Index + 1;
  formView_ = !toTable;
  activePage_ = Index;
}

// Shows a page by number or page code and returns the 1-based page shown afterwards. It works for
// nested page controls too, but the window's view state follows the form's own alone.
int TLmxDataWindow::ShowPage(int Number, QTabWidget* Pages) {
  if (Pages == nullptr)
    return 0;
  const QSignalBlocker blocker(Pages);
  const int current = Pages->currentIndex();
  // Remembers the page being left for the table, so that SetFormView(true) finds the way back.
  // This must happen before the index changes.
  if (Pages == pageControl_.data() && Number == tablePage_ && current + 1 != tablePage_)
    formPage_ = current + 1;
  // -1 means no target; code 0 and unknown negative codes keep it and the page stays.
  int target = -1;
  switch (Number) {
  case 0:
    break;
  case -4:
    target = 0;
    break;
  case -3:
    target = current - 1;
    break;
  case -2:
    target = current + 1;
    break;
  case -1:
    target = Pages->count() - 1;
    break;
  default:
    target = Number > 0 ? Number - 1 : -1;
  }
  // A target outside the pages or on a disabled tab is ignored: next on the last page and previous
  // on the first stay where they are.
  if (target >= 0 && target < Pages->count() && Pages->isTabEnabled(target))
    Pages->setCurrentIndex(target);
  if (Pages == pageControl_.data()) {
    // Taken from the page really shown, not from the target, so an ignored request leaves
    // activePage_ and formView_ true to the display.
    activePage_ = Pages->currentIndex();
    formView_ = tablePage_ != activePage_ + 1;
  }
  // Qt gives the index -1 for a control without pages, which makes the result 0.
  return Pages->currentIndex() + 1;
}

// Does not set formView_ itself: ShowPage does so from the page it reached. If the table page is
// disabled or missing, the window stays in form view and says so.
void TLmxDataWindow::SetFormView(bool Value) {
  if (pageControl_ == nullptr || Value == formView_)
    return;
  ShowPage(Value ? formPage_ : tablePage_, pageControl_);
}

// Searches in build order, controls on nested pages included. Of several controls with the same
// name the one built first is returned, and null if there is none.
ILmxMaskControl* TLmxDataWindow::FindControlByName(const std::string& Name) const {
  for (ILmxMaskControl* control : maskControls_)
    if (control->GetLmxName() == Name)
      return control;
  return nullptr;
}

// Takes the identifier a program uses: 1500 is the first control built and 1502 the third. Numbers
// below 1500 or past the last control give null. The numbering holds until the controls are built
// again.
ILmxMaskControl* TLmxDataWindow::GetControlByIndex(int Number) const {
  const int index = Number - 1500;
  if (index < 0 || index >= static_cast<int>(maskControls_.size()))
    return nullptr;
  return maskControls_[static_cast<size_t>(index)];
}

void TLmxDataWindow::ShowInformation(const QString& Text) {
  platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Information, Text);
}

} // namespace nvx::forms
