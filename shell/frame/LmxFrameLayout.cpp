// The frame's widgets and menus, the layouts of design mode and the user
// modes, and the docking of the active child's tool bar and status bar.
#include "shell/frame/LmxFrameFrm.h"

#include <QAction>
#include <QApplication>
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

constexpr int kTablePlaceholderTag = 10504;
constexpr int kControlBarHeight = 31;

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

QAction* AddToolAction(QToolBar& Bar, QStyle::StandardPixmap Icon, const QString& Hint) {
  QAction* action = Bar.addAction(QApplication::style()->standardIcon(Icon), Hint);
  action->setToolTip(Hint);
  return action;
}

} // namespace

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
  for (const char* hint : {"Schrittweise", "Einzelne Anweisung", "Auswerten", "Fortsetzen", "Pause", "Zurücksetzen"})
    debugToolBar_->addAction(QString::fromUtf8(hint))->setEnabled(false);
  debugToolBar_->hide();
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
  NewPage(*debuggerPages_, "HintTabSheet", "Hinweise", hintsEdit_);
  NewPage(*debuggerPages_, "LocalVariablesTabSheet", "Lokale Variablen", localVariables_);
  NewPage(*debuggerPages_, "StandardElementsTabSheet", "Standard-Elemente");
  NewPage(*debuggerPages_, "TableElementsTabSheet", "Tabellen-Element");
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

  connect(tabBar_, &QTabBar::tabBarClicked, this, [this](int Index) { TabSelected(Index); });
}

void TLmxFrame::CreateMenus() {
  merger_ = std::make_unique<platform::ui::MenuMerger>(*menuBar());

  auto* file = new QMenu("&Datei", this);
  file->setObjectName("MenuItemFile");
  QAction* open = file->addAction("Projekt &öffnen...");
  QAction* close = file->addAction("Projekt &schließen");
  file->addSeparator();
  QAction* settings = file->addAction("Einstellungen...");
  settings->setObjectName("ActFileSettings");
  file->addSeparator();
  QAction* exit = file->addAction("&Beenden");
  exit->setShortcut(QKeySequence::Quit);
  exit->setShortcutContext(Qt::ApplicationShortcut);
  connect(open, &QAction::triggered, this, [this] {
    const auto name = platform::ui::DialogService::OpenFileName(this, "Projekt öffnen", "Projekte (*.nvx)", 1, QString());
    if (name && CloseProject()) OpenProject(NvxUtf8ToAnsi(name->toStdString()), std::string(), 0);
  });
  connect(close, &QAction::triggered, this, [this] { CloseProject(); });
  connect(settings, &QAction::triggered, this, [this] { EditSettings(); });
  connect(exit, &QAction::triggered, this, &QWidget::close);

  windowMenu_ = new QMenu("&Fenster", this);
  windowMenu_->setObjectName("MenuItemWindowPopup");
  const std::pair<const char*, std::function<void()>> windowCommands[] = {
      {"&Symbole anordnen", [this] { mdi_->tileSubWindows(); }},
      {"Ü&berlappend", [this] { mdi_->cascadeSubWindows(); }},
      {"&Untereinander", [this] { mdi_->TileHorizontal(); }},
      {"&Nebeneinander", [this] { mdi_->TileVertical(); }},
      {"Alle &minimieren", [this] {
         for (QMdiSubWindow* window : mdi_->subWindowList()) window->showMinimized();
       }},
      {"&Schließen", [this] {
         if (TLmxStandardForm* child = ActiveChild()) CloseWindow(*child);
       }}};
  for (const auto& [caption, run] : windowCommands) {
    QAction* action = windowMenu_->addAction(QString::fromUtf8(caption));
    connect(action, &QAction::triggered, this, run);
    windowActions_.push_back(action);
  }

  auto* help = new QMenu("&Hilfe", this);
  help->setObjectName("MenuItemHelp");
  QAction* contents = help->addAction("&Inhalt");
  connect(contents, &QAction::triggered, this, [this] { ShowHelpContents(); });
  designMenus_ = {file, windowMenu_, help};

  userTableMenu_ = new QMenu("&Tabelle", this);
  userTableMenu_->setObjectName("UserModeTableMenu");
  tablePlaceholder_ = userTableMenu_->addAction("<Tabellenliste>");
  designers::SetItemTag(*tablePlaceholder_, kTablePlaceholderTag);
  userTableMenu_->addSeparator();
  userTableMenu_->addAction(exit);
  auto* userHelp = new QMenu("&Hilfe", this);
  userHelp->setObjectName("UserModeHelpMenu");
  userHelp->addAction(contents);
  userMenus_ = {userTableMenu_, userHelp};

  // The frame's tool bar: new project, open, save, save all, test, help, project window.
  AddToolAction(*frameToolBar_, QStyle::SP_FileIcon, "Neues Projekt")->setEnabled(false);
  frameToolBar_->addAction(open);
  open->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton));
  AddToolAction(*frameToolBar_, QStyle::SP_DialogSaveButton, "Speichern")->setEnabled(false);
  AddToolAction(*frameToolBar_, QStyle::SP_DriveFDIcon, "Alles speichern")->setEnabled(false);
  QAction* test = AddToolAction(*frameToolBar_, QStyle::SP_MediaPlay, "Anwendung testen");
  connect(test, &QAction::triggered, this, [this] {
    if (project_ != nullptr) SetUserMode(project_->ApplicationType == atSDI ? 1 : 2);
  });
  frameToolBar_->addAction(contents);
  contents->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton));
  QAction* toggle = AddToolAction(*frameToolBar_, QStyle::SP_FileDialogListView, "Projektfenster");
  connect(toggle, &QAction::triggered, this, [this] { projectPanel_->setVisible(!projectPanel_->isVisible()); });
  frameToolBar_->adjustSize();
  debugToolBar_->adjustSize();
}

std::vector<QMenu*> TLmxFrame::ShownMenus() const {
  std::vector<QMenu*> menus;
  for (const platform::ui::TMergeMenu& menu : merger_->Shown()) menus.push_back(menu.Menu);
  return menus;
}

bool TLmxFrame::PageVisible(const QString& Caption) const {
  for (int i = 0; i < debuggerPages_->count(); ++i)
    if (debuggerPages_->tabText(i) == Caption) return debuggerPages_->isTabVisible(i) && debuggerPages_->isVisible();
  return false;
}

// ---- the layouts of the modes

void TLmxFrame::ApplyUserModeLayout(uint8_t Level) {
  frameStatusBar_->hide();
  bottomPanel_->hide();
  const bool userMode = Level != 0;
  if (userMode) {
    projectPanel_->hide();
    frameToolBar_->hide();
    debugToolBar_->hide();
    debuggerPages_->hide();
    frameStatusBar_->show();
    if (bottomPanelSavedHeight_ < 0) bottomPanelSavedHeight_ = bottomPanel_->height();
    tabBar_->hide();
    BuildUserModeTableMenu();
    ShowUserModeTableMenu(children_.empty() || (children_.size() == 1 && children_.front() &&
                                                children_.front()->ElementKind == kElementKindNotRemembered));
  } else {
    projectPanel_->show();
    frameToolBar_->show();
    frameStatusBar_->show();
    if (bottomPanelSavedHeight_ >= 0) {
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
    int group = 0;
    for (QMenu* menu : designMenus_) frame.push_back({menu, group++ == 0 ? 0 : 8 + group});
  } else if (Tables) {
    frame = {{userMenus_[0], 0}, {userMenus_[1], 10}};
  }
  merger_->SetFrameMenus(std::move(frame));
  MergeChildMenu();
}

// ---- docking

void TLmxFrame::PlaceToolBars(QToolBar* ChildBar) {
  frameToolBar_->adjustSize();
  debugToolBar_->adjustSize();
  frameToolBar_->move(0, 2);
  if (userModeLevel_ != 0) {
    if (ChildBar != nullptr) ChildBar->move(0, 2);
    return;
  }
  if (ChildBar != nullptr) {
    ChildBar->move(frameToolBar_->width() + 24, 2);
    debugToolBar_->move(frameToolBar_->width() + ChildBar->width() + 37, 2);
  } else {
    debugToolBar_->move(frameToolBar_->width() + 24, 2);
  }
}

void TLmxFrame::DockChild(TLmxStandardForm* Window) {
  if (Window == nullptr) return;
  if (QToolBar* bar = Window->GetToolBar()) {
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
}

void TLmxFrame::UndockChild(TLmxStandardForm& Window) {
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
}

// ---- the project panel's side

void TLmxFrame::PlaceProjectPanel(bool Right) {
  projectSplitter_->insertWidget(Right ? 1 : 0, projectPanel_);
}

bool TLmxFrame::PanelRight() const { return projectSplitter_->indexOf(projectPanel_) == 1; }
