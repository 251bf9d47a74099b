// The frame's widgets and menus, the layouts of design mode and the user
// modes, and the docking of the active child's tool bar and status bar.
#include "shell/frame/LmxFrameFrm.h"

#include "shell/frame/LmxFrameActions.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "designers/menus/LmxMenuUtils.h"
#include "foundation/NvxCodePage.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/HelpRouter.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/MenuMerger.h"
#include "platform/ui/UiText.h"
#include "shell/project/LmxProject.h"

namespace {

// The family items carry their index plus one as tag, so the placeholder's tag stays apart from
// them as long as a project has fewer than 10504 families.
constexpr int kTablePlaceholderTag = 10504;
constexpr int kControlBarHeight = 31;
// The group indexes of the frame's top menus: a child's top menu of the same
// index replaces one, the others stand between them by their indexes.
constexpr int kFileGroup = 1;     // "Datei", in user mode "Tabelle"
constexpr int kDebugGroup = 40;
constexpr int kWindowGroup = 50;
constexpr int kHelpGroup = 51;

// The page gets a layout even without Content: DockChild adds a child's element page through
// sheet.layout(), which has to exist.
QWidget* NewPage(QTabWidget& Pages, const QString& Name, const QString& Caption, QWidget* Content = nullptr) {
  auto* page = new QWidget;
  page->setObjectName(Name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  if (Content != nullptr) layout->addWidget(Content);
  Pages.addTab(page, Caption);
  return page;
}

QToolBar* NewFrameToolBar(QWidget& Parent, const QString& Name) {
  auto* bar = new QToolBar(&Parent);
  bar->setObjectName(Name);
  bar->setIconSize(QSize(20, 20));
  bar->setMovable(false);
  return bar;
}

} // namespace

// Has to run before CreateMenus, which fills the two tool bars and hangs its pop-up menu on
// tabBar_. From top to bottom stand the control bar, the splitter and the status bar panel; the
// splitter holds the project panel and the MDI area side by side above the bottom panel.
void TLmxFrame::CreateLayout() {
  resize(850, 652);
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  controlBar_ = new QWidget(central);
  controlBar_->setObjectName("FrameControlBar");
  controlBar_->setFixedHeight(kControlBarHeight);
  frameToolBar_ = NewFrameToolBar(*controlBar_, "FrameToolBar");
  debugToolBar_ = NewFrameToolBar(*controlBar_, "DebugToolBar");
  debugToolBar_->hide();
  // controlBar_ has no layout, so the filter places the bars again on a resize. It is installed
  // once both frame bars exist, because PlaceToolBars uses them.
  controlBar_->installEventFilter(this);
  column->addWidget(controlBar_);

  bottomSplitter_ = new QSplitter(Qt::Vertical, central);
  bottomSplitter_->setObjectName("FrameBottomSplitter");
  bottomSplitter_->setChildrenCollapsible(false);
  projectSplitter_ = new QSplitter(Qt::Horizontal, bottomSplitter_);
  projectSplitter_->setObjectName("FrameProjectSplitter");
  projectPanel_ = new QWidget(projectSplitter_);
  projectPanel_->setObjectName("ProjectTreePanel");
  auto* panelLayout = new QVBoxLayout(projectPanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  mdi_ = new platform::ui::MdiHost(projectSplitter_);
  mdi_->setObjectName("FrameMdiArea");
  // Fixes the order the rest relies on: the panel at index 0 and the MDI area at index 1, which
  // takes the extra width. PanelRight reads the panel's side from this index.
  projectSplitter_->addWidget(projectPanel_);
  projectSplitter_->addWidget(mdi_);
  projectSplitter_->setStretchFactor(1, 1);
  projectSplitter_->setSizes({217, 633});

  bottomPanel_ = new QWidget(bottomSplitter_);
  bottomPanel_->setObjectName("FrameBottomPanel");
  auto* bottomLayout = new QVBoxLayout(bottomPanel_);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->setSpacing(0);
  tabBar_ = new QTabBar(bottomPanel_);
  tabBar_->setObjectName("FrameTabControl");
  tabBar_->setShape(QTabBar::RoundedSouth);
  tabBar_->setExpanding(false);
  tabBar_->setDocumentMode(true);
  bottomLayout->addWidget(tabBar_);
  debuggerPages_ = new QTabWidget(bottomPanel_);
  debuggerPages_->setObjectName("DebuggerPageControl");
  debuggerPages_->setTabPosition(QTabWidget::South);
  hintsEdit_ = new QPlainTextEdit;
  hintsEdit_->setObjectName("HintsEdit");
  hintsEdit_->setReadOnly(true);
  hintsEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  localVariables_ = new QTreeWidget;
  localVariables_->setObjectName("LocalVariablesListView");
  localVariables_->setHeaderLabels({"Name", "Wert"});
  localVariables_->setRootIsDecorated(false);
  localVariables_->header()->resizeSection(0, 200);
  localVariables_->header()->setStretchLastSection(true);
  // The order of the pages counts, as ElementSheet finds the element pages by index from
  // kFirstElementPage on.
  NewPage(*debuggerPages_, "HintTabSheet", "Hinweise", hintsEdit_);
  NewPage(*debuggerPages_, "LocalVariablesTabSheet", "Lokale Variablen", localVariables_);
  NewPage(*debuggerPages_, "StandardElementsTabSheet", "Standard-Elemente");
  NewPage(*debuggerPages_, "TableElementsTabSheet", "Tabellen-Element");
  // Starts at 1, so the hints page stays in sight; DockChild brings an element page back when the
  // active window has content for it.
  for (int i = 1; i < debuggerPages_->count(); ++i) debuggerPages_->setTabVisible(i, false);
  bottomLayout->addWidget(debuggerPages_);
  bottomSplitter_->addWidget(projectSplitter_);
  bottomSplitter_->addWidget(bottomPanel_);
  bottomSplitter_->setStretchFactor(0, 1);
  bottomSplitter_->setSizes({544, 108});
  column->addWidget(bottomSplitter_, 1);

  statusBarPanel_ = new QWidget(central);
  statusBarPanel_->setObjectName("StatusBarPanel");
  statusBarPanel_->setFixedHeight(22);
  auto* statusLayout = new QVBoxLayout(statusBarPanel_);
  statusLayout->setContentsMargins(0, 0, 0, 0);
  frameStatusBar_ = new QStatusBar(statusBarPanel_);
  frameStatusBar_->setObjectName("FrameStatusBar");
  frameStatusBar_->setSizeGripEnabled(false);
  statusLayout->addWidget(frameStatusBar_);
  column->addWidget(statusBarPanel_);
  setCentralWidget(central);

  // tabBarClicked reports the user's clicks, also on the tab already current, but not a tab
  // selected by code. Index is -1 for a click beside the tabs.
  connect(tabBar_, &QTabBar::tabBarClicked, this, [this](int Index) { TabSelected(Index); });
}

// Needs the widgets of CreateLayout, and creates actions_ before the menus and tool bars, which
// take their actions from it.
void TLmxFrame::CreateMenus() {
  merger_ = std::make_unique<platform::ui::MenuMerger>(*menuBar());
  actions_ = new TLmxFrameActions(*this);
  const auto act = [this](const char* Name) { return actions_->Action(Name); };
  windowMenu_ = &actions_->WindowMenu();
  for (const char* name : {"ActWindowTileVertical", "ActWindowTileHorizontal", "ActWindowCascade",
                           "ActWindowMinimizeAll", "ActWindowArrange", "ActWindowClose"})
    windowActions_.push_back(act(name));
  // ShowFrameMenus picks these by position: 0 file, 1 window, 2 help.
  designMenus_ = {&actions_->FileMenu(), windowMenu_, &actions_->HelpMenu()};
  // A window tab's pop-up menu closes the window of the tab clicked.
  auto* tabMenu = new QMenu(tabBar_);
  tabMenu->setObjectName("FrameTabPopupMenu");
  tabMenu->addAction(act("ActWindowClose"));
  tabBar_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tabBar_, &QWidget::customContextMenuRequested, this, [this, tabMenu](const QPoint& Position) {
    const int tab = tabBar_->tabAt(Position);
    if (tab < 0) return;
    TabSelected(tab);
    tabMenu->popup(tabBar_->mapToGlobal(Position));
  });

  userTableMenu_ = new QMenu("&Tabelle", this);
  userTableMenu_->setObjectName("UserModeTableMenu");
  // A marker that stays in the menu: BuildUserModeTableMenu hides it and inserts the tables' items
  // before it, so they stand above the separator and the exit action.
  tablePlaceholder_ = userTableMenu_->addAction("<Tabellenliste>");
  designers::SetItemTag(*tablePlaceholder_, kTablePlaceholderTag);
  userTableMenu_->addSeparator();
  userTableMenu_->addAction(act("ActFileExit"));
  userMenus_ = {userTableMenu_, &actions_->UserHelpMenu()};

  // The frame's tool bar: new project, open, save, save all, test, help, project window.
  const std::pair<const char*, QStyle::StandardPixmap> tools[] = {
      {"ActFileNewProject", QStyle::SP_FileIcon},           {"ActFileOpenProject", QStyle::SP_DialogOpenButton},
      {"ActFileSave", QStyle::SP_DialogSaveButton},         {"ActFileSaveAll", QStyle::SP_DriveFDIcon},
      {"ActFileApplicationTest", QStyle::SP_MediaPlay},     {"ActHelpContents", QStyle::SP_DialogHelpButton},
      {"ActWindowProjectNavigatorToggle", QStyle::SP_FileDialogListView}};
  for (const auto& [name, icon] : tools) {
    QAction* action = act(name);
    action->setIcon(QApplication::style()->standardIcon(icon));
    frameToolBar_->addAction(action);
  }
  const std::pair<const char*, QStyle::StandardPixmap> debugTools[] = {
      {"ActDebugContinue", QStyle::SP_MediaPlay},   {"ActDebugPause", QStyle::SP_MediaPause},
      {"ActDebugReset", QStyle::SP_MediaStop},      {"ActDebugTraceInto", QStyle::SP_ArrowDown},
      {"ActDebugStepOver", QStyle::SP_ArrowForward}};
  for (const auto& [name, icon] : debugTools) {
    QAction* action = act(name);
    if (action->icon().isNull()) action->setIcon(QApplication::style()->standardIcon(icon));
    if (!debugToolBar_->actions().contains(action)) debugToolBar_->addAction(action);
  }
  frameToolBar_->adjustSize();
  debugToolBar_->adjustSize();
  actions_->Update();
}

std::vector<QMenu*> TLmxFrame::ShownMenus() const {
  std::vector<QMenu*> menus;
  for (const platform::ui::TMergeMenu& menu : merger_->Shown()) menus.push_back(menu.Menu);
  return menus;
}

// Both tests are needed: a tab can be switched on in a page control that is itself hidden, as in
// user mode. The first page with this caption decides, and an unknown caption gives false.
bool TLmxFrame::PageVisible(const QString& Caption) const {
  for (int i = 0; i < debuggerPages_->count(); ++i)
    if (debuggerPages_->tabText(i) == Caption) return debuggerPages_->isTabVisible(i) && debuggerPages_->isVisible();
  return false;
}

// ---- the layouts of the modes

void TLmxFrame::ApplyUserModeLayout(uint8_t Level) {
  // Level picks the layout here, but ShowFrameMenus, BuildUserModeTableMenu and PlaceToolBars read
  // userModeLevel_, so that field has to hold the same value before the call.
  frameStatusBar_->hide();
  bottomPanel_->hide();
  const bool userMode = Level != 0;
  if (userMode) {
    projectPanel_->hide();
    frameToolBar_->hide();
    debugToolBar_->hide();
    debuggerPages_->hide();
    frameStatusBar_->show();
    // Hiding the panel has not changed its height, so it can still be read. It is saved once per
    // stay in user mode, with a negative value for nothing saved, so that a further change of
    // level does not overwrite it.
    if (bottomPanelSavedHeight_ < 0) bottomPanelSavedHeight_ = bottomPanel_->height();
    tabBar_->hide();
    BuildUserModeTableMenu();
    // The table menu shows while no window is open, or when the sole one is of the kind that is
    // not remembered; otherwise the frame's menus give way to the window's.
    ShowUserModeTableMenu(children_.empty() || (children_.size() == 1 && children_.front() &&
                                                children_.front()->ElementKind == kElementKindNotRemembered));
  } else {
    projectPanel_->show();
    frameToolBar_->show();
    frameStatusBar_->show();
    if (bottomPanelSavedHeight_ >= 0) {
      // Gives the panel its old height and the rest to the project area: with a splitter 700 high
      // and 108 saved, 592 and 108. The lower bound of 0 covers a splitter now shorter than the
      // saved height.
      bottomSplitter_->setSizes({std::max(0, bottomSplitter_->height() - bottomPanelSavedHeight_), bottomPanelSavedHeight_});
      bottomPanelSavedHeight_ = -1;
    }
    bottomPanel_->show();
    debuggerPages_->show();
    tabBar_->show();
    ShowFrameMenus(false);
  }
  controlBar_->setVisible(!userMode || (currentChild_ && currentChild_->GetToolBar() != nullptr));
  PlaceToolBars(currentChild_ ? currentChild_->GetToolBar() : nullptr);
  UpdateTitle();
}

void TLmxFrame::BuildUserModeTableMenu() {
  for (QAction* item : tableItems_) delete item;
  tableItems_.clear();
  tablePlaceholder_->setVisible(false);
  if (project_ != nullptr)
    for (int32_t f = 0; f < project_->FamilyCount(); ++f) {
      // A family without a form for user mode gets no item, so places in the menu can differ from
      // family indexes; the lambda and the tag therefore carry the index, the tag one higher, 1
      // for family 0. The index is that of this build, so a change in the families calls for a
      // rebuild.
      const TLmxProjectForm* form = project_->Families(f).FirstUserModeForm();
      if (form == nullptr) continue;
      auto* item = new QAction(platform::ui::AnsiToQString(form->Name), userTableMenu_);
      designers::SetItemTag(*item, f + 1);
      const QString caption = item->text();
      connect(item, &QAction::triggered, this, [this, f, caption] { OpenTableMenuForm(f, caption); });
      userTableMenu_->insertAction(tablePlaceholder_, item);
      tableItems_.push_back(item);
    }
  const bool several = userModeLevel_ != 1;
  for (QAction* action : windowActions_) {
    action->setEnabled(several);
    action->setVisible(several);
  }
}

void TLmxFrame::ShowUserModeTableMenu(bool Show) {
  userTableMenu_->setTitle("&Tabelle");
  ShowFrameMenus(Show);
}

// User mode with Tables false: the frame's own menus stand aside for the
// active window's menu.
void TLmxFrame::ShowFrameMenus(bool Tables) {
  std::vector<platform::ui::TMergeMenu> frame;
  if (userModeLevel_ == 0) {
    frame.push_back({designMenus_[0], kFileGroup});
    if (debuggerActive_) frame.push_back({&actions_->DebugMenu(), kDebugGroup});
    frame.push_back({designMenus_[1], kWindowGroup});
    frame.push_back({designMenus_[2], kHelpGroup});
  } else if (Tables) {
    frame = {{userMenus_[0], kFileGroup}, {userMenus_[1], kHelpGroup}};
  }
  // The child's menu is merged after the frame's groups are set, since its top menus replace them
  // or stand between them by index.
  merger_->SetFrameMenus(std::move(frame));
  MergeChildMenu();
}

// ---- docking

void TLmxFrame::PlaceToolBars(QToolBar* ChildBar) {
  frameToolBar_->adjustSize();
  debugToolBar_->adjustSize();
  frameToolBar_->move(0, 2);
  // A child's bar wider than the room left shows the rest behind its
  // extension button instead of running out of the frame.
  const auto placeChildBar = [this, ChildBar](int Left, int Reserved) {
    // With a control bar 850 wide, Left 224 and nothing reserved, 626 are left, so a bar wanting
    // 700 gets 626. The lower bound of kControlBarHeight keeps the width positive when no room is
    // left.
    const QSize wanted = ChildBar->sizeHint();
    const int room = controlBar_->width() - Left - Reserved;
    ChildBar->setGeometry(Left, 2, std::max(std::min(wanted.width(), room), kControlBarHeight), wanted.height());
  };
  // The frame's own bars are hidden in user mode, so the child's bar starts at the left edge and
  // no room is kept for them.
  if (userModeLevel_ != 0) {
    if (ChildBar != nullptr) placeChildBar(0, 0);
    return;
  }
  if (ChildBar != nullptr) {
    placeChildBar(frameToolBar_->width() + 24, debugToolBar_->isHidden() ? 0 : debugToolBar_->width() + 13);
    // 37 is the gap of 24 before the child's bar plus the 13 reserved behind it. With a frame bar
    // of 200 and a child's bar of 300, the debug bar starts at 537. It is moved even while hidden.
    debugToolBar_->move(frameToolBar_->width() + ChildBar->width() + 37, 2);
  } else {
    debugToolBar_->move(frameToolBar_->width() + 24, 2);
  }
}

bool TLmxFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == controlBar_ && Event->type() == QEvent::Resize)
    PlaceToolBars(currentChild_ ? currentChild_->GetToolBar() : nullptr);
  return QMainWindow::eventFilter(Watched, Event);
}

// Moves the window's bars and element pages into the frame by reparenting. Qt's ownership moves
// with them, so while docked they belong to the frame's widgets until UndockChild gives them back.
// A null Window, or a part the window does not have, is passed over.
void TLmxFrame::DockChild(TLmxStandardForm* Window) {
  if (Window == nullptr) return;
  if (QToolBar* bar = Window->GetToolBar()) {
    // setParent hides a widget, hence the explicit show once the bar has its place.
    bar->setParent(controlBar_);
    bar->adjustSize();
    PlaceToolBars(bar);
    bar->show();
    controlBar_->show();
  }
  if (QStatusBar* status = Window->GetStatusBar()) {
    status->setParent(statusBarPanel_);
    statusBarPanel_->layout()->addWidget(status);
    status->show();
    frameStatusBar_->hide();
  }
  for (int i = 0; i < kElementPageCount; ++i) {
    QWidget* content = Window->GetElementPage(i);
    if (content == nullptr) continue;
    QWidget& sheet = ElementSheet(i);
    sheet.layout()->addWidget(content);
    content->show();
    debuggerPages_->setTabVisible(debuggerPages_->indexOf(&sheet), true);
    // While the debugger is active, the page in front stays there; otherwise the first element
    // page comes forward.
    if (i == 0 && !debuggerActive_) debuggerPages_->setCurrentWidget(&sheet);
  }
  actions_->YieldKeysTo(Window);
  if (projectWindow_) projectWindow_->LendInspector(*Window);
}

void TLmxFrame::UndockChild(TLmxStandardForm& Window) {
  if (projectWindow_) projectWindow_->TakeBackInspector(Window);
  actions_->YieldKeysTo(nullptr);
  if (QToolBar* bar = Window.GetToolBar(); bar != nullptr && bar->parentWidget() == controlBar_) {
    bar->hide();
    bar->setParent(&Window);
  }
  PlaceToolBars(nullptr);
  if (QStatusBar* status = Window.GetStatusBar(); status != nullptr && status->parentWidget() == statusBarPanel_) {
    status->hide();
    statusBarPanel_->layout()->removeWidget(status);
    status->setParent(&Window);
  }
  if (userModeLevel_ != 0 || bottomPanel_->isVisible() || statusBarPanel_->isVisible()) frameStatusBar_->show();
  if (userModeLevel_ != 0) controlBar_->hide();
  for (int i = 0; i < kElementPageCount; ++i) {
    QWidget& sheet = ElementSheet(i);
    if (QWidget* content = Window.GetElementPage(i); content != nullptr && content->parentWidget() == &sheet) {
      content->hide();
      sheet.layout()->removeWidget(content);
      content->setParent(&Window);
    }
    debuggerPages_->setTabVisible(debuggerPages_->indexOf(&sheet), false);
  }
}

// Index runs from 0 to kElementPageCount - 1 and is not checked; a page is found by its place, so
// CreateLayout must keep the order.
QWidget& TLmxFrame::ElementSheet(int Index) const {
  return *debuggerPages_->widget(kFirstElementPage + Index);
}

// ---- the project panel's side

void TLmxFrame::PlaceProjectPanel(bool Right) {
  // insertWidget moves a widget the splitter already holds, so the panel changes sides without
  // being created again.
  projectSplitter_->insertWidget(Right ? 1 : 0, projectPanel_);
}

bool TLmxFrame::PanelRight() const { return projectSplitter_->indexOf(projectPanel_) == 1; }
