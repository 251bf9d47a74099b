// The data window's commands, menus, tool bars, status bar, rights and user
// mode.
#include "forms/window/LmxDataWndMenus.h"

#include <string_view>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QWidgetAction>

#include "api/dataset/NvxDataSetMessages.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "designers/menus/LmxCommandNumbers.h"
#include "designers/menus/LmxMenuBuilder.h"
#include "designers/menus/LmxMenuUtils.h"
#include "forms/model/LmxMenuFilter.h"
#include "forms/window/LmxBusyScope.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndLink.h"
#include "platform/ui/ActionList.h"

namespace nvx::forms {

namespace {

// A top menu of the window's menus: the actions whose names start with
// Prefix, under Caption, merged with the frame's menu by Group.
struct TLmxTopMenu {
  std::string_view Prefix;
  const char* Caption;
  // A merge position: the design and user tables give the same menu the same number, and 50 and 51
  // keep the window and help menus behind the others.
  int Group;
};

// Design mode has no file, print, window or help menu here, so the arrange commands have no entry
// on this bar and ShowArrangeCommands need not visit it.
constexpr TLmxTopMenu kDesignModeMenus[] = {
    {"ActEdit", "&Bearbeiten", 2}, {"ActSearch", "&Suchen", 3}, {"ActView", "&Ansicht", 4}, {"ActRun", "A&usführen", 5}};

// Fills the standard user-mode bar, which is not shown itself: BuildUserModeMenus hands it to the
// menu builder as the source for the form's own menu.
constexpr TLmxTopMenu kUserModeMenus[] = {
    {"ActFile", "&Tabelle", 1},   {"ActEdit", "&Bearbeiten", 2}, {"ActSearch", "&Suchen", 3},
    {"ActView", "&Ansicht", 4},   {"ActRun", "&Ausführen", 5},   {"ActPrint", "&Drucken", 8},
    {"ActWindow", "&Fenster", 50}, {"ActHelp", "&Hilfe", 51}};

// The tool buttons of both standard tool bars.
constexpr int kStandardButtons[] = {10524, 10525, 10526, 10527, designers::kCmdSeparator, 10510, 10511,
                                    designers::kCmdSeparator, 10516, 10541};

// This command exists as an action, but FillTopMenu skips it and CreateActions files it under the
// category "Obsolete".
constexpr int kNotOffered = 10426;

// Actions without a number: their names and captions.
struct TLmxUnnumberedAction {
  const char* Name;
  const char* Caption;
};
// Having no number, these can be reached through ActionByName but not through Action(Number).
// CreateActions also gives them no hint and no shortcut.
constexpr TLmxUnnumberedAction kUnnumberedActions[] = {{"ActWindowTileHorizontal", "Nebeneinander"},
                                                       {"ActWindowMinimize", "&Minimieren"},
                                                       {"ActSearchRecordId", "A&uto-Nummer..."}};

// ShowArrangeCommands switches these as one group. They are listed by name because
// ActWindowTileHorizontal has no command number.
constexpr const char* kArrangeActionNames[] = {"ActWindowTileVertical", "ActWindowTileHorizontal",
                                               "ActWindowCascade", "ActWindowArrangeIcons", "ActWindowCloseAll"};

// The length is passed along because a string_view need not end in a zero byte.
QString MenusUtf8(std::string_view Text) { return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())); }

// The category is the matching prefix without its leading "Act": "ActSearchRecordId" gives
// "Search". Names that match no prefix, such as those starting with "ActWindow" or "ActHelp", fall
// into "Window".
QString CategoryOfAction(std::string_view Name) {
  for (std::string_view prefix : {"ActEdit", "ActSearch", "ActView", "ActRun", "ActFile", "ActPrint"})
    if (Name.starts_with(prefix))
      return MenusUtf8(prefix.substr(3));
  return QStringLiteral("Window");
}

// Builds one top menu by scanning the whole action list for names that start with the prefix. The
// command numbers must be set before this runs, since the entry to leave out is recognised by its
// tag.
void FillTopMenu(QMenuBar& Bar, const TLmxTopMenu& Top, const platform::ui::ActionList& Actions) {
  auto* menu = new QMenu(QString::fromUtf8(Top.Caption), &Bar);
  designers::SetGroupIndex(*menu->menuAction(), Top.Group);
  for (QAction* action : Actions.Actions()) {
    const std::string name = action->objectName().toStdString();
    if (!std::string_view(name).starts_with(Top.Prefix) || platform::ui::ActionList::TagOf(*action) == kNotOffered)
      continue;
    // The menu gets an item of its own instead of the action itself, so the same command can stand
    // in several menus and tool bars. The menu is the item's parent and deletes it.
    auto* item = new QAction(action->text(), menu);
    menu->addAction(item);
    designers::LinkItemToCommand(*item, action);
  }
  Bar.addMenu(menu);
}

void FillToolBar(QToolBar& Bar, const platform::ui::ActionList& Actions) {
  for (int number : kStandardButtons) {
    if (number == designers::kCmdSeparator) {
      Bar.addSeparator();
      continue;
    }
    // The result is used unchecked, so each number in kStandardButtons must belong to an existing
    // action, and SetCommandNumbers must have run before the tool bars are filled.
    QAction* action = Actions.FindByTag(number);
    auto* button = new QAction(action->text(), &Bar);
    button->setToolTip(action->toolTip());
    Bar.addAction(button);
    designers::LinkItemToCommand(*button, action);
  }
}

// Items and buttons follow their commands' visibility (linking follows only
// the enabled and checked states).
void FollowCommandVisibility(QWidget& Host) {
  for (QAction* item : Host.actions()) {
    // Only items linked to a command are changed; separators and entries that merely open a
    // submenu keep their own visibility. The recursion below then reaches the items inside the
    // submenus.
    if (const QAction* command = designers::ItemCommand(*item))
      item->setVisible(command->isVisible());
    if (QMenu* sub = item->menu())
      FollowCommandVisibility(*sub);
  }
}

// Searches depth first and returns the innermost menu that holds the tag directly. A menu's own
// entries are checked before its submenus, and entries that open a submenu are not compared. The
// result is null if the tag is nowhere below Host.
QMenu* MenuHoldingTag(const QWidget& Host, int Tag) {
  for (QAction* item : Host.actions()) {
    QMenu* sub = item->menu();
    if (sub == nullptr)
      continue;
    for (QAction* child : sub->actions())
      if (child->menu() == nullptr && designers::ItemTag(*child) == Tag)
        return sub;
    if (QMenu* deeper = MenuHoldingTag(*sub, Tag))
      return deeper;
  }
  return nullptr;
}

// Separators and the action passed as Besides don't count. A bar with two separators and the
// sort-order box therefore yields 0 when the box is passed as Besides, and SetUserMode treats it
// as having no tool bar.
int ButtonCount(const QToolBar& Bar, const QAction* Besides) {
  int count = 0;
  for (const QAction* button : Bar.actions())
    count += button != Besides && !button->isSeparator() ? 1 : 0;
  return count;
}


} // namespace

// ---- the status bar

TLmxDataWndStatusBar::TLmxDataWndStatusBar(QWidget* Parent) : QStatusBar(Parent) {
  setObjectName(QStringLiteral("DataWndStatusBar"));
  setSizeGripEnabled(false);
  // Without tracking, Qt reports mouse moves only while a button is held, and the hint would not
  // follow the pointer.
  setMouseTracking(true);
  const char* designTexts[] = {"", "Sequenznummer", "Satznummer", "Datensätze", "Auswahl"};
  for (size_t panel = 0; panel < panels_.size(); ++panel) {
    panels_[panel] = new QLabel(QString::fromUtf8(designTexts[panel]), this);
    panels_[panel]->setFixedWidth(kPanelWidths[panel]);
    panels_[panel]->setMouseTracking(true);
    // The labels cover the bar, so they must let the mouse through. Otherwise they would receive
    // the moves and mouseMoveEvent of the bar would not see the position.
    panels_[panel]->setAttribute(Qt::WA_TransparentForMouseEvents);
    addWidget(panels_[panel], panel + 1 == panels_.size() ? 1 : 0);
  }
}

// Panels are counted from 0 to 4. Any other index gives an empty text here and is ignored by
// SetPanelText.
QString TLmxDataWndStatusBar::PanelText(int Panel) const {
  return Panel >= 0 && Panel < static_cast<int>(panels_.size()) ? panels_[static_cast<size_t>(Panel)]->text() : QString();
}

void TLmxDataWndStatusBar::SetPanelText(int Panel, const QString& Text) {
  if (Panel >= 0 && Panel < static_cast<int>(panels_.size()))
    panels_[static_cast<size_t>(Panel)]->setText(Text);
}

QString TLmxDataWndStatusBar::HintAt(int X) {
  static const char* const hints[] = {
      "Aktueller Datensatz markiert (*)",
      "Position des selektierten Datensatzes in Abhängigkeit zur eingestellten Sortierung",
      "Physikalische Satznummer des selektierten Datensatzes (unabhängig von der eingestellten Sortierung)",
      "Anzahl der angezeigten Datensätze",
  };
  // Adds up the panel widths until X lies within the sum. The right edges are 20, 220, 420 and
  // 620, so X = 220 still gives the hint of panel 1 and X = 221 that of panel 2. Beyond 620 the
  // loop ends and the last panel's hint applies.
  int right = 0;
  for (size_t panel = 0; panel < std::size(hints); ++panel) {
    right += kPanelWidths[panel];
    if (X <= right)
      return QString::fromUtf8(hints[panel]);
  }
  return QStringLiteral("Ansicht - Alle oder Auswahl (nur markierte Datensätze)");
}

void TLmxDataWndStatusBar::mouseMoveEvent(QMouseEvent* Event) {
  // The tip is replaced on each move, before the base class handles the event, so it matches the
  // panel under the pointer by the time Qt shows it.
  setToolTip(HintAt(Event->position().toPoint().x()));
  QStatusBar::mouseMoveEvent(Event);
}

// ---- commands, menus and tool bars

TLmxDataWndMenus::TLmxDataWndMenus(TLmxDataWindow& Window)
    : window_(Window), actions_(std::make_unique<platform::ui::ActionList>()),
      noUserModeMenu_(std::make_unique<QMenuBar>()), userModeMenuStandard_(std::make_unique<QMenuBar>()),
      userModeMenu_(std::make_unique<QMenuBar>()), noUserModeToolBar_(std::make_unique<QToolBar>()),
      userModeToolBarStandard_(std::make_unique<QToolBar>()), userModeToolBar_(std::make_unique<QToolBar>()),
      sortOrderAction_(std::make_unique<QWidgetAction>(nullptr)) {
  actions_->setObjectName(QStringLiteral("DataWndActionList"));
  noUserModeMenu_->setObjectName(QStringLiteral("NoUserModeMenu"));
  userModeMenuStandard_->setObjectName(QStringLiteral("UserModeMenuStandard"));
  userModeMenu_->setObjectName(QStringLiteral("UserModeMenu"));
  noUserModeToolBar_->setObjectName(QStringLiteral("NoUserModeToolBar"));
  userModeToolBarStandard_->setObjectName(QStringLiteral("UserModeToolBarStandard"));
  userModeToolBar_->setObjectName(QStringLiteral("UserModeToolBar"));
  sortOrderComboBox_ = new QComboBox;
  sortOrderComboBox_->setObjectName(QStringLiteral("SortOrderComboBox"));
  sortOrderAction_->setDefaultWidget(sortOrderComboBox_);
  // The window is the parent and deletes the status bar, which is why this pointer is not a
  // unique_ptr and the destructor leaves it alone.
  statusBar_ = new TLmxDataWndStatusBar(&Window);

  // The order matters from here on: the actions must exist before the commands connect to them,
  // and they need their numbers before the menus and tool bars are filled, because both look
  // actions up by tag. Tagging comes after that, since it works on the finished bars.
  CreateActions();
  commands_ = std::make_unique<TLmxDataWndActions>(Window, *this);
  commands_->Connect();
  SetCommandNumbers();
  CreateStandardMenus();
  CreateStandardToolBars();
  TagStandardMenusAndToolBars();
  PlaceSortOrderBox(false);
  // Starts without any rights, so the append, edit and delete commands stay disabled until
  // SetRights is called with the form's rights.
  SetRights(0);
  menu_ = noUserModeMenu_.get();
  activeToolBar_ = noUserModeToolBar_.get();
  // Attached last, because the callback may run as soon as the data source is set and needs the
  // status bar.
  statusLink_ = std::make_unique<TLmxRecordLink>([this] { UpdateStatusBar(); });
  statusLink_->SetDataSource(&Window.DataSource());
}

TLmxDataWndMenus::~TLmxDataWndMenus() {
  // The link's callback captures this object, so it goes first; no scroll or change of the data
  // set can then reach a half-destroyed object.
  statusLink_.reset();
  commands_.reset();
  // Menus and tool bars go before the actions they link to; the tool bars
  // give the sort-order box back to its action first.
  noUserModeToolBar_->removeAction(sortOrderAction_.get());
  userModeToolBar_->removeAction(sortOrderAction_.get());
  noUserModeMenu_.reset();
  userModeMenuStandard_.reset();
  userModeMenu_.reset();
  noUserModeToolBar_.reset();
  userModeToolBarStandard_.reset();
  userModeToolBar_.reset();
}

// Creates one action per entry of the command table, then the unnumbered ones, and connects the
// view and window commands handled here. The numbers are not set yet; SetCommandNumbers does that
// afterwards.
void TLmxDataWndMenus::CreateActions() {
  for (const designers::TLmxCommandNumber& command : designers::LmxCommandNumbers()) {
    platform::ui::TActionInfo info;
    info.Name = MenusUtf8(command.Action);
    info.Caption = MenusUtf8(command.Caption);
    info.Category = command.Number == kNotOffered ? QStringLiteral("Obsolete") : CategoryOfAction(command.Action);
    info.Hint = LmxActionHint(command.Action);
    info.Shortcut = LmxActionShortcut(command.Action);
    actions_->Add(info, {});
  }
  for (const TLmxUnnumberedAction& unnumbered : kUnnumberedActions) {
    platform::ui::TActionInfo info;
    info.Name = QString::fromUtf8(unnumbered.Name);
    info.Caption = QString::fromUtf8(unnumbered.Caption);
    info.Category = CategoryOfAction(unnumbered.Name);
    actions_->Add(info, {});
  }
  auto connect = [this](const char* Name, std::function<void()> Execute) {
    // The action list is the context object, so the connections end with it. The name must be that
    // of an action created above.
    QObject::connect(ActionByName(Name), &QAction::triggered, actions_.get(), std::move(Execute));
  };
  // The two views are the controller's: the marks path of the cursor, whose
  // marks stay the table's marks when the view is left.
  connect("ActViewMarkedOnly", [this] { WithOpenTable([this] { window_.Controller().ShowMarkedOnly(); }); });
  connect("ActViewAllRecords", [this] {
    const TLmxBusyScope busy(&window_);
    WithOpenTable([this] { window_.Controller().ShowAllRecords(); });
  });
  connect("ActViewForm", [this] { window_.SetFormView(!window_.GetFormView()); });
  // The page commands pass negative codes, -4 for first to -1 for last, while a positive argument
  // of ShowPage is a page number counted from 1, as in the focus code, which passes the sheet
  // index plus 1.
  connect("ActViewFirstPage", [this] { window_.ShowPage(-4, window_.PageControl()); });
  connect("ActViewPrevPage", [this] { window_.ShowPage(-3, window_.PageControl()); });
  connect("ActViewNextPage", [this] { window_.ShowPage(-2, window_.PageControl()); });
  connect("ActViewLastPage", [this] { window_.ShowPage(-1, window_.PageControl()); });
  connect("ActWindowClose", [this] { window_.close(); });
  // The shown menus and tool bars hold items linked to these actions, so the
  // actions' own keys answer while the focus is in this window.
  for (QAction* action : actions_->Actions()) action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Qt answers a shortcut only if its action belongs to a widget, and the widget context set above
  // is measured from that widget. Without this step the keys would depend on the menus and tool
  // bars being shown.
  window_.addActions(QList<QAction*>(actions_->Actions().begin(), actions_->Actions().end()));
}

QAction* TLmxDataWndMenus::Action(int Number) const { return actions_->FindByTag(Number); }

QAction* TLmxDataWndMenus::ActionByName(const char* Name) const {
  return actions_->FindByName(QString::fromUtf8(Name));
}

// May be called repeatedly, as it writes the same numbers again. Table entries without an action
// of that name are skipped.
void TLmxDataWndMenus::SetCommandNumbers() {
  for (const designers::TLmxCommandNumber& command : designers::LmxCommandNumbers())
    if (QAction* action = actions_->FindByName(MenusUtf8(command.Action)))
      action->setData(command.Number);
}

void TLmxDataWndMenus::CreateStandardMenus() {
  for (const TLmxTopMenu& top : kDesignModeMenus)
    FillTopMenu(*noUserModeMenu_, top, *actions_);
  for (const TLmxTopMenu& top : kUserModeMenus)
    FillTopMenu(*userModeMenuStandard_, top, *actions_);
}

void TLmxDataWndMenus::CreateStandardToolBars() {
  FillToolBar(*noUserModeToolBar_, *actions_);
  FillToolBar(*userModeToolBarStandard_, *actions_);
}

void TLmxDataWndMenus::TagStandardMenusAndToolBars() {
  const designers::TLmxMenuBuilder builder;
  builder.TagStandardMenu(noUserModeMenu_.get());
  builder.TagStandardMenu(userModeMenuStandard_.get());
  builder.TagStandardToolBar(noUserModeToolBar_.get());
  builder.TagStandardToolBar(userModeToolBarStandard_.get());
}

// Chooses which menu and tool bar the window offers. Level 0 returns to the design-mode pair
// without rebuilding anything. Levels 1 and 2 rebuild the user-mode pair from the form's
// definitions; for a higher level BuildUserModeMenus returns at once and the user-mode bar is
// offered with whatever it already holds.
void TLmxDataWndMenus::SetUserMode(uint8_t Level) {
  if (Level == 0) {
    ShowArrangeCommands(true);
    PlaceSortOrderBox(false);
    ApplyBorderIcons(Level);
    menu_ = noUserModeMenu_.get();
    activeToolBar_ = noUserModeToolBar_.get();
    return;
  }
  BuildUserModeMenus(Level);
  if (userModeMenu_->actions().isEmpty()) {
    // A form whose definitions yield no menu still gets a bar with one entry, which has no text
    // and can't be chosen.
    QAction* placeholder = userModeMenu_->addAction(QString());
    placeholder->setEnabled(false);
  }
  menu_ = userModeMenu_.get();
  // The sort-order box alone doesn't justify a tool bar: without a real button the pointer is null
  // and the window offers none.
  activeToolBar_ = ButtonCount(*userModeToolBar_, sortOrderAction_.get()) > 0 ? userModeToolBar_.get() : nullptr;
  // Must follow BuildUserModeMenus, because ApplyBorderIcons sets the window flags anew there and
  // would bring the close button back at level 2.
  if (!window_.CanClose())
    RemoveCloseCommand();
}

// Menu() and ActiveToolBar() return null afterwards. The standard user-mode tool bar needs no
// hiding, since it serves only as a source for the builder.
void TLmxDataWndMenus::HideForDialog() {
  menu_ = nullptr;
  activeToolBar_ = nullptr;
  noUserModeToolBar_->hide();
  userModeToolBar_->hide();
  statusBar_->hide();
}

void TLmxDataWndMenus::ApplyDialogShortcuts() {
  SetCommandNumbers();
  // Without definitions of its own the form keeps the standard shortcuts.
  const TLmxMask& mask = window_.Mask();
  // The numbers have been set even when the method stops here.
  if (mask.AccelFilter == nullptr)
    return;
  designers::TLmxMenuBuilder builder;
  builder.ActionList = actions_.get();
  // Entries that carry an action of the form run through the window's RunAction, with the text
  // that ThvUserAction keeps for them.
  builder.OnExecute = [this](QAction& Action) {
    window_.RunAction(designers::ThvUserAction::ActionText(Action), false, false);
  };
  builder.ApplyShortcuts(*mask.AccelFilter);
  // Without a menu the window itself takes the shortcuts.
  for (QAction* action : actions_->Actions())
    if (!action->shortcuts().isEmpty() && !window_.actions().contains(action))
      window_.addAction(action);
}

// Only levels 1 and 2 build anything. The steps after the builder depend on its result:
// ShowArrangeCommands walks through the finished items to copy their commands' visibility, and the
// sort-order box is appended behind the finished buttons.
void TLmxDataWndMenus::BuildUserModeMenus(uint8_t Level) {
  if (Level != 1 && Level != 2)
    return;
  SetCommandNumbers();
  designers::TLmxMenuBuilder builder;
  builder.ActionList = actions_.get();
  builder.OnExecute = [this](QAction& Action) {
    window_.RunAction(designers::ThvUserAction::ActionText(Action), false, false);
  };
  const TLmxMask& mask = window_.Mask();
  const TMenuFilter noMenuFilter;
  const TToolbarFilter noToolbarFilter;
  // A form without a definition passes an empty filter, so the builder always gets an object; the
  // standard bar goes along as the source.
  builder.BuildMenu(mask.MenuFilter != nullptr ? *mask.MenuFilter : noMenuFilter, *userModeMenu_,
                    userModeMenuStandard_.get());
  builder.BuildToolBar(mask.ToolbarFilter != nullptr ? *mask.ToolbarFilter : noToolbarFilter, *userModeToolBar_,
                       userModeToolBarStandard_.get());
  if (mask.AccelFilter != nullptr)
    builder.ApplyShortcuts(*mask.AccelFilter);
  ShowArrangeCommands(Level != 1);
  ApplyBorderIcons(Level);
  PlaceSortOrderBox(mask.ShowSortOrderBox != 0);
}

void TLmxDataWndMenus::ShowArrangeCommands(bool Show) {
  // Changing the action alone would leave its linked items visible, as linking carries only the
  // enabled and checked states. The two calls below therefore copy the visibility to the user-mode
  // menu and tool bar.
  for (const char* name : kArrangeActionNames)
    if (QAction* action = ActionByName(name)) {
      action->setEnabled(Show);
      action->setVisible(Show);
    }
  FollowCommandVisibility(*userModeMenu_);
  FollowCommandVisibility(*userModeToolBar_);
}

void TLmxDataWndMenus::PlaceSortOrderBox(bool InUserModeToolBar) {
  // The box is a single widget and can sit in only one tool bar at a time. It is taken out of both
  // first, which does nothing where it is absent, and then added at the end of the chosen one.
  noUserModeToolBar_->removeAction(sortOrderAction_.get());
  userModeToolBar_->removeAction(sortOrderAction_.get());
  (InUserModeToolBar ? userModeToolBar_ : noUserModeToolBar_)->addAction(sortOrderAction_.get());
}

void TLmxDataWndMenus::ApplyBorderIcons(uint8_t Level) {
  // Level 1 leaves only the title bar; other levels also get the system menu and the minimize,
  // maximize and close buttons.
  Qt::WindowFlags flags = Qt::SubWindow | Qt::WindowTitleHint;
  if (Level != 1)
    flags |= Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  else
    flags |= Qt::CustomizeWindowHint;
  // Qt may hide a window when its flags are set, so they are written only if they differ.
  if (window_.windowFlags() != flags)
    window_.setWindowFlags(flags);
}

void TLmxDataWndMenus::RemoveCloseCommand() {
  window_.setWindowFlags((window_.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
  QMenu* system = window_.systemMenu();
  if (system == nullptr)
    return;
  // The close entry is recognised by its key, not by its text, which depends on the language. If
  // the platform defines no close key, nothing is removed. The loop walks over a copy of the
  // action list, so removing entries on the way is fine.
  const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
  for (QAction* action : system->actions())
    if (!action->isSeparator() && !closeKeys.isEmpty() && action->shortcuts().contains(closeKeys.front()))
      system->removeAction(action);
}

QMenu* TLmxDataWndMenus::WindowMenu() const {
  if (menu_ == nullptr)
    return nullptr;
  // The order of the numbers decides, not that of the menus: a menu with 24361 is found before one
  // with 24362, even if it stands further right.
  for (int tag : kWindowArrangeCommands)
    if (QMenu* menu = MenuHoldingTag(*menu_, tag))
      return menu;
  return nullptr;
}

void TLmxDataWndMenus::SetRights(uint8_t Rights) {
  // Stored before the loop, because HasRight reads this field. With Rights = 3 (append and edit),
  // 10510, 10557, 10513 and 10511 are enabled while 10512 and 10514 are disabled. Linked items and
  // buttons follow the enabled state by themselves.
  rights_ = Rights;
  const struct {
    int Number;
    uint8_t Bit;
  } byRight[] = {{10510, frAppend}, {10557, frAppend}, {10513, frAppend},
                 {10511, frEdit},   {10512, frDelete}, {10514, frDelete}};
  for (const auto& entry : byRight)
    if (QAction* action = Action(entry.Number))
      action->setEnabled(HasRight(entry.Bit));
}

void TLmxDataWndMenus::UpdateStatusBar() {
  // Without an open table the panels keep their last texts.
  nvx::dataset::TNvxTable* table = window_.Table();
  if (table == nullptr || !table->Active())
    return;
  table->SyncCursor();
  const int16_t cursor = table->CursorHandle();
  const int32_t record = table->GetRecordNumber();
  // Only a result of exactly 1 counts as marked; any other value leaves the panel empty, as does a
  // missing record.
  statusBar_->SetPanelText(0, record > 0 && NvxCursorIsMarked(cursor, record) == 1 ? QStringLiteral("*") : QString());
  // A record being entered has no numbers yet, an empty table no record.
  const bool entering = table->State() == platform::dataset::TDataSetState::dsInsert;
  // For record 57 at position 3 the panels read "Sequenznummer 3" and "Satznummer 57". During an
  // insert, position and record number are not shown; panel 1 says "Neuer Datensatz" and panel 2
  // stays empty.
  const int32_t position = entering ? 0 : table->GetRecNo();
  statusBar_->SetPanelText(1, entering ? QString::fromUtf8("Neuer Datensatz")
                              : position > 0 ? QStringLiteral("Sequenznummer %1").arg(position)
                                             : QString());
  statusBar_->SetPanelText(2, !entering && record > 0 ? QStringLiteral("Satznummer %1").arg(record) : QString());
  statusBar_->SetPanelText(3, QString::fromUtf8("Datensätze %1").arg(table->GetRecordCount()));
  // The marks path counts as the selection view; every other access path shows as "Alle".
  statusBar_->SetPanelText(4, NvxCursorGetAccessPath(cursor) == kLmxMarkedAccessPath ? QStringLiteral("Auswahl") : QStringLiteral("Alle"));
}

// Does nothing at all if no table is open. Otherwise the status bar and the mark command are
// refreshed after the work, since it may have changed the record or the view.
void TLmxDataWndMenus::WithOpenTable(const std::function<void()>& Work) {
  nvx::dataset::TNvxTable* table = window_.Table();
  if (table == nullptr || !table->Active())
    return;
  Commands().Guarded(Work);
  UpdateStatusBar();
  window_.CommandWindow().UpdateMarkAction();
}

} // namespace nvx::forms

// ---- the window's side

namespace nvx::forms {

QStatusBar* TLmxDataWindow::GetStatusBar() { return &menus_->StatusBar(); }
// Null while the window is shown as a dialog, and in user mode if the form's tool bar has no
// button; callers must check.
QToolBar* TLmxDataWindow::GetToolBar() { return menus_->ActiveToolBar(); }
QMenu* TLmxDataWindow::GetWindowMenu() { return menus_->WindowMenu(); }
// Null after HideForDialog, so callers must check this one too.
QMenuBar* TLmxDataWindow::Menu() const { return menus_->Menu(); }
void TLmxDataWindow::SetCommandNumbers() { menus_->SetCommandNumbers(); }
void TLmxDataWindow::BuildUserModeMenus(uint8_t Level) { menus_->BuildUserModeMenus(Level); }
void TLmxDataWindow::SetRights(uint8_t Rights) { menus_->SetRights(Rights); }
uint8_t TLmxDataWindow::Rights() const { return menus_->Rights(); }
void TLmxDataWindow::UpdateStatusBar() { menus_->UpdateStatusBar(); }

void TLmxDataWindow::SetUserMode(uint8_t Level) {
  // The base form takes the level first; the menus then read the window's state, such as its mask
  // and whether it may close.
  TLmxStandardForm::SetUserMode(Level);
  menus_->SetUserMode(Level);
}

} // namespace nvx::forms
