// The frame's child windows: registration, activation and docking, tabs,
// closing one or all of them, and the items a data window's menu gets from
// the project.
#include "shell/frame/LmxFrameFrm.h"

#include "shell/frame/LmxFrameActions.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTabBar>

#include "api/dataset/NvxTable.h"
#include "controls/picture/LmxControlsImage.h"
#include "designers/tools/NvxBlobInfoFrm.h"
#include "designers/menus/LmxMenuUtils.h"
#include "forms/config/LmxDataWndConfig.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndActions.h"
#include "forms/window/LmxDataWndCommands.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxString.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/MdiHost.h"
#include "platform/ui/MenuMerger.h"
#include "platform/ui/UiText.h"
#include "runtime/host/NvxEasyModule.h"
#include "shell/frame/LmxFrameGlobalHost.h"
#include "shell/frame/LmxFrameRun.h"
#include "shell/frame/LmxFrameTableServices.h"
#include "shell/project/LmxProject.h"
#include "shell/projectwnd/LmxProjectImages.h"

using nvx::forms::TLmxDataWindow;

namespace {
// The data window's help commands: the help's contents, help on help.
constexpr int kLmxHelpContentsCommand = 11;
constexpr int kLmxHelpOnHelpCommand = 4;

// The blob information window of an image, following the image's record.
std::unique_ptr<QWidget> LmxBlobInfoWindow(forms::TNvxBlobProvider& Provider, platform::dataset::TDataSource* Source) {
  // The window is wired to the provider and the record source before its first Refresh. The caller
  // owns the window returned; ProvideWindowServices hands this function to the images as their
  // InfoWindowMaker.
  auto window = std::make_unique<designers::TNvxBlobInfoForm>();
  window->SetBlobProvider(&Provider);
  window->HookDataSource(Source);
  window->Refresh();
  return window;
}
} // namespace

namespace {

// These tags mark placeholder items in a data window's menu. BuildDataWindowMenus hides the
// placeholders, and LmxReplacePlaceholderItems looks them up by tag to know where the generated
// items go.
constexpr int kTableListTag = 10504;
constexpr int kMacroListTag = 10505;
constexpr int kPrintJobListTag = 10558;
constexpr int kIndexListTag = 10561;
// A dynamic property on generated items that holds the tag of their placeholder. An item without
// it reads as 0, so the menu's own items are not taken for generated ones. The item's own tag
// can't serve here, since it holds the item's number in its list.
constexpr const char* kGeneratedFor = "nvxGeneratedFor";

// The action tagged Tag in Menu or its sub-menus, with the widget that holds it.
QAction* FindTaggedItem(QWidget& Menu, int Tag, QWidget*& Holder) {
  // Depth first, and the first match wins. An item that opens a sub-menu is only descended into;
  // its own tag is not compared. Holder is written on a match alone, so read it only after a
  // non-null result.
  for (QAction* item : Menu.actions()) {
    if (QMenu* sub = item->menu()) {
      if (QAction* found = FindTaggedItem(*sub, Tag, Holder)) return found;
    } else if (designers::ItemTag(*item) == Tag) {
      Holder = &Menu;
      return item;
    }
  }
  return nullptr;
}

// Hides the items of Menu and its sub-menus tagged with one of Tags.
void HideTaggedItems(QWidget& Menu, std::initializer_list<int> Tags) {
  // Hidden, not deleted: FindTaggedItem ignores visibility, so a hidden placeholder can still be
  // found and used as the insertion point.
  for (QAction* item : Menu.actions()) {
    if (QMenu* sub = item->menu())
      HideTaggedItems(*sub, Tags);
    else if (std::find(Tags.begin(), Tags.end(), designers::ItemTag(*item)) != Tags.end())
      item->setVisible(false);
  }
}

// Blanks around the text don't count, so "" and " () " both mean no parameters, while "( )" with a
// blank inside counts as having some.
bool TakesNoParameters(const std::string& Parameters) {
  const QString text = QString::fromLatin1(Parameters.data(), static_cast<qsizetype>(Parameters.size())).trimmed();
  return text.isEmpty() || text == QLatin1String("()");
}

// These two procedures are kept out of the macro lists even when they take no parameters.
bool IsProjectProcedure(const std::string& Name) {
  return NvxSameText(Name, "OnOpenProject") || NvxSameText(Name, "OnCloseProject");
}

// The procedures of a window's module; none when it has no program.
std::vector<TLmxProcedureInfo> ModuleProcedures(TNvxEasyModule& Module) {
  // All or nothing: when reading a name or its parameters throws, the procedures read so far are
  // dropped too, and the macro list comes out empty instead of partial.
  std::vector<TLmxProcedureInfo> procedures;
  if (Module.Scripting == nullptr || Module.FileName.empty()) return procedures;
  try {
    const int32_t count = Module.ProcedureCount();
    for (int32_t i = 0; i < count; ++i) procedures.push_back({Module.ProcedureName(i), Module.ProcedureParameters(i)});
  } catch (const std::exception&) {
    procedures.clear();
  }
  return procedures;
}

// Gives the state a new window takes over from the active one. Minimised is tested first and
// yields normal; otherwise the maximised bit alone is kept and other state bits are dropped.
Qt::WindowStates NormalUnlessMinimised(Qt::WindowStates State) {
  return (State & Qt::WindowMinimized) ? Qt::WindowNoState : (State & Qt::WindowMaximized);
}

} // namespace

// Underscores become blanks, so "Print_List" shows as "Print List" and the name can't be got back
// from the caption. BuildMacroItems therefore keeps its own list of names and goes by the item's
// number.
QStringList LmxMacroMenuCaptions(const std::vector<TLmxProcedureInfo>& Procedures) {
  QStringList captions;
  for (const TLmxProcedureInfo& procedure : Procedures) {
    // The same test stands in BuildMacroItems. Change both together: if one list skips a procedure
    // that the other keeps, the numbers after it run the wrong macro.
    if (!TakesNoParameters(procedure.Parameters) || IsProjectProcedure(procedure.Name)) continue;
    captions << platform::ui::AnsiToQString(procedure.Name).replace('_', ' ');
  }
  return captions;
}

// Puts one item per caption beside the placeholder tagged Tag and calls OnClick with the item's
// number, counted from 1. The placeholder stays in the menu, hidden, so a later call finds it
// again and replaces the earlier items. False means that there is no such placeholder; an empty
// Captions still clears the old items and returns true.
bool LmxReplacePlaceholderItems(QWidget& Menu, int Tag, const QStringList& Captions, bool Before,
                                const std::function<void(int)>& OnClick) {
  QWidget* holder = nullptr;
  QAction* placeholder = FindTaggedItem(Menu, Tag, holder);
  if (placeholder == nullptr) return false;
  // Deleting an action also takes it out of its widget; the loop walks the list that actions()
  // returned beforehand. The old items must go before the anchor is chosen, or the anchor could be
  // one of them.
  for (QAction* item : holder->actions())
    if (item->property(kGeneratedFor).toInt() == Tag) delete item;
  placeholder->setVisible(false);
  const QList<QAction*> items = holder->actions();
  const qsizetype at = items.indexOf(placeholder);
  // New items are inserted before the anchor, and a null anchor appends. With items A, P, B,
  // placeholder P and captions x, y, Before gives A x y P B, otherwise A P x y B. The anchor stays
  // the same throughout, which keeps the captions in order.
  QAction* anchor = Before ? placeholder : (at + 1 < items.size() ? items.at(at + 1) : nullptr);
  for (int i = 0; i < Captions.size(); ++i) {
    auto* item = new QAction(Captions.at(i), holder);
    designers::SetItemTag(*item, i + 1);
    item->setProperty(kGeneratedFor, Tag);
    const int number = i + 1;
    // The item is the connection's context as well as its sender, so the handler goes when the
    // item is deleted on the next rebuild. It holds its own copy of OnClick.
    QObject::connect(item, &QAction::triggered, item, [OnClick, number] {
      if (OnClick) OnClick(number);
    });
    holder->insertAction(anchor, item);
  }
  return true;
}

// ---- look-ups

TLmxStandardForm* TLmxFrame::ActiveChild() const { return qobject_cast<TLmxStandardForm*>(mdi_->currentSubWindow()); }

// Null has two meanings here: an index out of range, or an entry whose window has been deleted but
// not yet removed from the list.
TLmxStandardForm* TLmxFrame::Child(int Index) const {
  return Index >= 0 && Index < ChildCount() ? children_[static_cast<size_t>(Index)].data() : nullptr;
}

// Compares whole captions regardless of case; with equal captions the window registered first is
// returned.
TLmxStandardForm* TLmxFrame::FindWindowByCaption(const QString& Text) const {
  for (const auto& child : children_)
    if (child && child->windowTitle().compare(Text, Qt::CaseInsensitive) == 0) return child.data();
  return nullptr;
}

// Name, kind and design flag must all match, so windows of one element that differ in kind or
// design flag are told apart.
TLmxStandardForm* TLmxFrame::FindElementWindow(const std::string& CompleteName, int32_t Kind, uint8_t DesignFlag) const {
  for (const auto& child : children_)
    if (child && child->ElementKind == Kind && child->DesignFlag == DesignFlag && NvxSameText(child->ElementName, CompleteName))
      return child.data();
  return nullptr;
}

// ---- registration and activation

void TLmxFrame::RegisterChildWindow(TLmxStandardForm& Window) {
  // The handlers are set before the window is shown, so that its first show and activation already
  // reach the frame.
  Window.OnWindowActivate = [this](TLmxStandardForm& W) { ChildActivated(W); };
  Window.OnWindowDeactivate = [](TLmxStandardForm&) {};
  Window.OnWindowCloseQuery = [this](TLmxStandardForm& W, bool& CanClose) { ChildCloseQuery(W, CanClose); };
  Window.OnWindowClose = [this](TLmxStandardForm& W) { ChildClosed(W); };
  Window.OnWindowDestroy = [this](TLmxStandardForm& W) { ChildDestroyed(W); };
  Window.OnWindowShow = [this](TLmxStandardForm& W) { ChildShown(W); };
  TLmxFormConfiguration* configuration = uiConfiguration_.Find(Window.ElementName, Window.ElementKind, Window.DesignFlag);
  Window.RestorePlacement(configuration);
  // Its own place (stored, or from its own configuration) or the cascade's.
  const std::optional<QPoint> own = Window.testAttribute(Qt::WA_Moved) ? std::optional(Window.pos()) : std::nullopt;
  Window.SetUserMode(userModeLevel_);

  // User-mode level 1 wins, then the active window's state, and the stored frame state counts only
  // when no window is active. Beside a minimised window a new one opens normal, even with a stored
  // 2. This must be settled before AddWindow and show, after which ActiveChild could be the new
  // window itself.
  Qt::WindowStates state = Qt::WindowNoState;
  if (userModeLevel_ == 1)
    state = Qt::WindowMaximized;
  else if (TLmxStandardForm* active = ActiveChild())
    state = NormalUnlessMinimised(active->windowState());
  else if (uiConfiguration_.FrameWindowState == 2)
    state = Qt::WindowMaximized;

  if (auto* data = dynamic_cast<TLmxDataWindow*>(&Window)) {
    BuildDataWindowMenus(*data);
    // Its sort-order box filled, and the order it was left in taken again.
    const auto* saved = dynamic_cast<const TLmxDataWindowConfiguration*>(configuration);
    // A failure here ends as a hint and registration goes on, so the window still gets its tab.
    // Without a stored configuration of the data window class the index name passed is empty.
    try {
      data->Initialise(saved != nullptr ? saved->IndexName : std::string());
    } catch (const std::exception& Error) {
      AddHint(QString::fromUtf8(Error.what()));
    }
  }
  // Its main menu shows in the frame's menu bar only.
  if (QMenuBar* own = Window.GetMainMenu()) own->hide();
  // The window must be in the list before it is shown: ChildShown recognises the first window by a
  // count of 1.
  children_.emplace_back(&Window);
  mdi_->AddWindow(Window);
  Window.show();
  // The place was read before the window entered the area, so a position it got from being added
  // or shown isn't mistaken for a stored one.
  mdi_->PlaceNewWindow(Window, own);
  if (state & Qt::WindowMaximized) Window.showMaximized();
  // The tab shows the project window's image of the window's element kind.
  const int tab = tabBar_->addTab(shell::projectwnd::LmxProjectNodeIcon(Window.ElementKind), Window.windowTitle());
  // The tab carries the window's address, by which TabIndexOf and TabSelected connect the two. It
  // is a plain pointer, so the tab has to be removed before the window is gone; RemoveTab does
  // that.
  tabBar_->setTabData(tab, QVariant::fromValue(static_cast<QObject*>(&Window)));
  ActivateWindow(Window);
}

// Returns -1 for a window without a tab, as during its registration, when show can activate it
// before the tab is added, or after RemoveTab. Callers test for it.
int TLmxFrame::TabIndexOf(const TLmxStandardForm& Window) const {
  for (int i = 0; i < tabBar_->count(); ++i)
    if (tabBar_->tabData(i).value<QObject*>() == &Window) return i;
  return -1;
}

void TLmxFrame::TabSelected(int Index) {
  auto* window = qobject_cast<TLmxStandardForm*>(tabBar_->tabData(Index).value<QObject*>());
  // Nothing to do for an index without a window or for the window already in front.
  if (window == nullptr || window == currentChild_) return;
  // A data window in an unfinished selection keeps the user until it ends;
  // the tab bar moves to the clicked tab after this, so it is put back then.
  if (const auto* data = dynamic_cast<const TLmxDataWindow*>(currentChild_.data());
      data != nullptr && data->SelectionState() != 0) {
    // The call below runs later from the event loop, when the window may be gone; the guarded
    // pointer then reads null. The tab's index is looked up at that point too, as tabs may have
    // come or gone meanwhile.
    const QPointer<TLmxStandardForm> current = currentChild_;
    QMetaObject::invokeMethod(
        tabBar_,
        [this, current] {
          if (current == nullptr) return;
          if (const int tab = TabIndexOf(*current); tab >= 0) tabBar_->setCurrentIndex(tab);
        },
        Qt::QueuedConnection);
    return;
  }
  ActivateWindow(*window);
}

void TLmxFrame::ActivateWindow(TLmxStandardForm& Window) {
  if (const int tab = TabIndexOf(Window); tab >= 0) tabBar_->setCurrentIndex(tab);
  // For the window already in front only the tab selection is put right; docking and menus stay as
  // they are.
  if (currentChild_ == &Window) return;
  mdi_->setActiveSubWindow(&Window);
  // Offscreen, or with the frame inactive, the area may not report it.
  if (currentChild_ != &Window) ChildActivated(Window);
}

// Makes Window the current child: the former one is undocked, this one docked and its tab
// selected. A repeated activation of the same window skips that, but still brings the frame's
// menus and the actions' enabled states up to date.
void TLmxFrame::ChildActivated(TLmxStandardForm& Window) {
  if (userModeLevel_ == 1 && !Window.isMaximized()) Window.showMaximized();
  if (currentChild_ != &Window) {
    // Held to the end of the block, so it spans undocking, docking and the change of tab.
    TLmxScreenUpdateHold hold;
    // The former window is undocked while currentChild_ still points to it. The pointer moves on
    // before DockChild, since MergeChildMenu takes its menu from currentChild_.
    if (currentChild_) UndockChild(*currentChild_);
    currentChild_ = &Window;
    DockChild(&Window);
    if (const int tab = TabIndexOf(Window); tab >= 0) tabBar_->setCurrentIndex(tab);
  }
  ShowFrameMenus(false);
  actions_->Update();
}

// Merges the current window's top-level menus into the frame's bar. Without a current window or a
// menu bar it returns early and leaves the merger untouched.
void TLmxFrame::MergeChildMenu() {
  if (currentChild_ == nullptr) return;
  auto* data = dynamic_cast<TLmxDataWindow*>(currentChild_.data());
  QMenuBar* bar = data != nullptr ? data->Menu() : currentChild_->GetMainMenu();
  if (bar == nullptr) return;
  std::vector<platform::ui::TMergeMenu> menus;
  // Hidden menus and plain items without a sub-menu are left out. The group index may sit on the
  // item or on its menu, and the larger one counts: 0 on the item and 3 on the menu give 3.
  for (QAction* item : bar->actions())
    if (QMenu* menu = item->menu(); menu != nullptr && item->isVisible())
      menus.push_back({menu, std::max(designers::GroupIndexOf(*item), designers::GroupIndexOf(*menu))});
  merger_->Merge(menus);
}

void TLmxFrame::ChildShown(TLmxStandardForm& Window) {
  (void)Window;
  // Acts in user mode when the window shown is the only child.
  if (userModeLevel_ != 0 && ChildCount() == 1) ShowUserModeTableMenu(false);
}

// ---- closing

void TLmxFrame::ChildCloseQuery(TLmxStandardForm& Window, bool& CanClose) {
  // An earlier refusal stands, and a close with closingByMessage_ set is let through. The check
  // below is for user-mode level 1 alone.
  if (!CanClose || userModeLevel_ != 1 || closingByMessage_) return;
  // The last window, if it is a data window, can't be closed by itself at this level. The count
  // covers all children, so with another window of any kind still open the data window may close.
  if (dynamic_cast<TLmxDataWindow*>(&Window) != nullptr && ChildCount() == 1) {
    ShowInformation(QString::fromUtf8("Schließen Sie das Rahmenfenster um die Anwendung zu beenden."));
    CanClose = false;
  }
}

// Forgets the window in all three places: its tab, currentChild_ and the list. Entries whose
// window has been deleted are swept out on the same pass.
void TLmxFrame::RemoveTab(TLmxStandardForm& Window) {
  if (const int tab = TabIndexOf(Window); tab >= 0) tabBar_->removeTab(tab);
  if (currentChild_ == &Window) currentChild_ = nullptr;
  std::erase_if(children_, [&Window](const QPointer<TLmxStandardForm>& child) { return !child || child == &Window; });
}

void TLmxFrame::StoreClosedPlacement(TLmxStandardForm& Window) {
  // An existing entry is updated, otherwise one is made; either way it moves to the front, so the
  // list begins with the window closed last.
  if (TLmxFormConfiguration* existing = uiConfiguration_.Find(Window.ElementName, Window.ElementKind, Window.DesignFlag)) {
    Window.SavePlacement(*existing, 0);
    uiConfiguration_.MoveToFront(*existing);
  } else {
    // Of the class the list reads back for this kind and design flag.
    std::unique_ptr<TLmxFormConfiguration> created = CreateWindowConfiguration(Window.ElementKind, Window.DesignFlag);
    // The placement is written before the move, which hands the configuration over to the list and
    // leaves created empty.
    Window.SavePlacement(*created, 0);
    uiConfiguration_.MoveToFront(std::move(created));
  }
  const Qt::WindowStates state = Window.windowState();
  // Stored as 2 for maximised, 1 for minimised and 0 for normal; maximised is tested first.
  // RegisterChildWindow reads the 2 back when it opens a window with no other active.
  uiConfiguration_.SetFrameWindowState(state & Qt::WindowMaximized ? 2 : (state & Qt::WindowMinimized ? 1 : 0));
}

void TLmxFrame::ChildClosed(TLmxStandardForm& Window) {
  Window.OnWindowDestroy = nullptr; // it is forgotten here
  // An activation arriving while the window closes must not dock it again.
  Window.OnWindowActivate = nullptr;
  // Undocking comes before RemoveTab, which clears currentChild_ if it is this window.
  UndockChild(Window);
  RemoveTab(Window);
  // Windows of this kind leave no stored placement. CloseAllWindows passes over the same kind.
  if (Window.ElementKind != kElementKindNotRemembered) StoreClosedPlacement(Window);
  if (userModeLevel_ != 0)
    ShowUserModeTableMenu(true);
  else
    ShowFrameMenus(false);
}

void TLmxFrame::ChildDestroyed(TLmxStandardForm& Window) {
  // A window freed without its close gives the inspector back all the same.
  if (projectWindow_) projectWindow_->TakeBackInspector(Window);
  // A window with no tab that isn't current has already been forgotten, so there is nothing to
  // take down.
  if (TabIndexOf(Window) < 0 && currentChild_ != &Window) return;
  // Must be read before RemoveTab, which sets currentChild_ to null.
  const bool wasActive = currentChild_ == &Window;
  RemoveTab(Window);
  // The frame's bar lets go of the window's merged menus.
  if (wasActive) merger_->Unmerge();
}

bool TLmxFrame::CloseWindow(TLmxStandardForm& Window) { return Window.close(); }

bool TLmxFrame::CloseAllWindows() {
  // Clears the flag on every way out, including the early return when a window refuses to close.
  struct TClosingAll {
    bool& Flag;
    explicit TClosingAll(bool& F) : Flag(F) { Flag = true; }
    ~TClosingAll() { Flag = false; }
  } closing(closingAllWindows_);
  TLmxScreenUpdateHold hold;
  size_t index = 0;
  // The index advances only past windows that stay; a closed one leaves the list and the next
  // moves into its place. With A, N, B, where N is of the kind not remembered, A closes at 0, N is
  // passed at 0, B closes at 1, and N is left.
  while (index < children_.size()) {
    // A guarded copy, since closing may delete the window and ChildClosed changes the list
    // meanwhile.
    QPointer<TLmxStandardForm> child = children_[index];
    if (!child) {
      children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
      continue;
    }
    if (child->ElementKind == kElementKindNotRemembered) {
      ++index;
      continue;
    }
    // One refusal ends the run with false. Windows closed before it stay closed, and those after
    // it are not asked.
    if (!CloseWindow(*child)) return false;
    QCoreApplication::processEvents();
    // Events handled just above can change the list, so the bound is checked again. An entry that
    // is still there is removed by hand, or the loop would meet the same window again.
    if (index < children_.size() && children_[index] == child)
      children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
  }
  return true;
}

void TLmxFrame::AllowAllDataWindowsToClose() {
  for (const auto& child : children_)
    if (auto* data = dynamic_cast<TLmxDataWindow*>(child.data())) data->SetCanClose(true);
}

// ---- the data window's menus

void TLmxFrame::BuildMacroItems(QWidget& Menu, const std::vector<TLmxProcedureInfo>& Procedures,
                                const std::function<void(const std::string&)>& Run) {
  // Names in the order of the captions: item 1 runs names[0]. The handler holds a copy, so it
  // doesn't depend on Procedures after this call.
  std::vector<std::string> names;
  for (const TLmxProcedureInfo& procedure : Procedures) {
    if (TakesNoParameters(procedure.Parameters) && !IsProjectProcedure(procedure.Name)) names.push_back(procedure.Name);
  }
  LmxReplacePlaceholderItems(Menu, kMacroListTag, LmxMacroMenuCaptions(Procedures), false, [names, Run](int Number) {
    if (Run && Number >= 1 && static_cast<size_t>(Number) <= names.size()) Run(names[static_cast<size_t>(Number) - 1]);
  });
}

// Fills the window's placeholder lists from the project. Tables and macros appear in user mode
// only, while the family's jobs and reports and the table's indexes appear in design mode too.
// RegisterChildWindow calls this before the menu is merged into the frame's bar.
void TLmxFrame::BuildDataWindowMenus(TLmxDataWindow& Window) {
  QMenuBar* menu = Window.Menu();
  if (menu == nullptr) return;
  // A placeholder is no command: the lists below stand in its place, or nothing.
  HideTaggedItems(*menu, {kTableListTag, kMacroListTag, kPrintJobListTag, kIndexListTag});
  // Without a project the placeholders stay hidden and no lists are made.
  if (project_ == nullptr) return;
  const TLmxProjectElement* element = project_->FindElementByQualifiedName(Window.ElementName);
  const TLmxProjectFamily* family = element != nullptr ? element->Family() : nullptr;
  if (userModeLevel_ != 0) {
    QStringList forms;
    std::vector<int32_t> families;
    // Families without a user-mode form are skipped, so an item's number isn't the family's index.
    // If of families 0, 1 and 2 the middle one has none, families holds 0 and 2, and item 2 opens
    // family 2.
    for (int32_t f = 0; f < project_->FamilyCount(); ++f)
      if (const TLmxProjectForm* form = project_->Families(f).FirstUserModeForm()) {
        forms << platform::ui::AnsiToQString(form->Name);
        families.push_back(f);
      }
    LmxReplacePlaceholderItems(*menu, kTableListTag, forms, true, [this, forms, families](int Number) {
      const auto index = static_cast<size_t>(Number) - 1;
      if (index < families.size()) OpenTableMenuForm(families[index], forms.value(Number - 1));
    });
    // Guarded, so a macro item does nothing once its window is gone.
    QPointer<TLmxDataWindow> window(&Window);
    BuildMacroItems(*menu, ModuleProcedures(Window.Module()), [window](const std::string& Name) {
      if (window) window->RunAction(Name, false, false);
    });
  }
  QPointer<TLmxDataWindow> window(&Window);
  if (family != nullptr) {
    QStringList outputs;
    for (int32_t e = 0; e < family->ElementCount(); ++e) {
      const TLmxProjectElement& item = family->Elements(e);
      if (item.Kind() == TLmxElementKind::Job || item.Kind() == TLmxElementKind::Report)
        outputs << platform::ui::AnsiToQString(item.Name);
    }
    // The captions serve as names as well: the clicked one goes to RunFamilyOutput, which looks up
    // the job or report in the family.
    LmxReplacePlaceholderItems(*menu, kPrintJobListTag, outputs, false, [this, window, outputs](int Number) {
      if (window) RunFamilyOutput(*window, outputs.value(Number - 1));
    });
  }
  // Indexes are listed only for an open table.
  if (nvx::dataset::TNvxTable* table = Window.Table(); table != nullptr && table->Active()) {
    QStringList indexes;
    // A failure becomes a hint, and the list is then built from the names read up to that point.
    try {
      table->UpdateIndexDefs();
      for (int i = 0; i < table->IndexDefs().Count(); ++i)
        indexes << "Nach " + platform::ui::AnsiToQString(table->IndexDefs().Items(i).Name()) + "...";
    } catch (const std::exception& Error) {
      AddHint(QString::fromUtf8(Error.what()));
    }
    LmxReplacePlaceholderItems(*menu, kIndexListTag, indexes, false, [window, menu](int Number) {
      QWidget* holder = nullptr;
      if (FindTaggedItem(*menu, kIndexListTag, holder) == nullptr || !window) return;
      // The handler is given a number, but SearchIndexList wants the action itself, so the item is
      // found again by its placeholder's tag and its number.
      for (QAction* item : holder->actions())
        if (item->property(kGeneratedFor).toInt() == kIndexListTag && designers::ItemTag(*item) == Number)
          window->Menus().Commands().SearchIndexList(*item);
    });
  }
}

// ---- the data windows' services

void TLmxFrame::RunFamilyOutput(TLmxDataWindow& Window, const QString& Name) {
  // The family comes from the window's element; when the project has no such element, the window's
  // name is looked up as a table's.
  const TLmxProjectElement* element = project_ != nullptr ? project_->FindElementByQualifiedName(Window.ElementName) : nullptr;
  const TLmxProjectFamily* family = element != nullptr ? element->Family() : FamilyOfTable(Window.ElementName);
  // The name may come from a menu caption, so "&" marks are removed first: "&Liste" is looked up
  // as "Liste". An unknown name, or an element that is neither job nor report, ends the call
  // without a message.
  const TLmxProjectElement* output =
      family != nullptr ? family->FindElementByName(platform::ui::QStringToAnsi(QString(Name).remove('&'))) : nullptr;
  if (output == nullptr || (output->Kind() != TLmxElementKind::Job && output->Kind() != TLmxElementKind::Report)) return;
  // Over the window's record, order and marks; the program is built first
  // when a source is newer than it.
  if (Runner().CompileApplication(false)) Runner().RunElementFor(output->GetCompleteName(), &Window, kLmxDestinationPreview);
}

void TLmxFrame::ProvideWindowServices(TLmxDataWindow& Window) {
  // A reference, so the assignments below go straight into the window's own services. Their
  // handlers call back into this frame.
  nvx::forms::TLmxWindowServices& services = Window.Menus().Commands().Services();
  services.CloseAll = [this] { CloseAllWindows(); };
  services.Dial = [this](const QString& Number) { Dial(Number, QString()); };
  services.Settings = [this] { EditSettings(); };
  services.PrinterSetup = [this] { platform::ui::DialogService::PrinterSetup(this, GlobalHost().Printer()); };
  services.Info = [this] { Actions().ShowAbout(false); };
  services.ProductInfo = [this] { Actions().ShowAbout(true); };
  services.Transfer = tableServices_.get();
  services.Information = tableServices_.get();
  // The module passed along is not used; the output is found through the source window's family.
  services.RunJob = [this](TLmxDataWindow& Source, const QString& Name, TNvxEasyModule&) { RunFamilyOutput(Source, Name); };
  // Other command numbers do nothing.
  services.Help = [this](int Command) {
    if (Command == kLmxHelpContentsCommand) ShowHelpContents();
    if (Command == kLmxHelpOnHelpCommand) ShowHelpOnHelp();
  };
  // The window's arrangement of minimised windows is the frame's area's;
  // it minimises itself there.
  if (QAction* arrange = Window.Menus().ActionByName("ActWindowArrangeIcons"))
    connect(arrange, &QAction::triggered, this, [this] { mdi_->ArrangeIcons(); });
  // The window is the context object, so the connection ends with it.
  if (QAction* minimise = Window.Menus().ActionByName("ActWindowMinimize"))
    connect(minimise, &QAction::triggered, &Window, [&Window] { Window.showMinimized(); });
  // Commands with nothing behind them are not offered.
  for (const char* name : {"ActPrintFonts", "ActFileUserSettings"})
    if (QAction* unused = Window.Menus().ActionByName(name)) unused->setEnabled(false);
  // The images' "&Info" shows the blob information window.
  for (controls::ILmxMaskControl* control : Window.MaskControls())
    if (auto* image = dynamic_cast<controls::TLmxImage*>(control)) image->InfoWindowMaker = LmxBlobInfoWindow;
  Window.OnSelectRecords = [this](const std::string& FormName, nvx::forms::TLmxSelectionList& Selection, bool Multiple,
                                  const std::string& Preset, nvx::dataset::TNvxTable& Table, const std::string& Hint) {
    return SelectRecords(FormName, Selection, Multiple, Preset, Table, Hint);
  };
  Window.OnShowLinkedRecords = [this](const TLmxLinkedRecordsRequest& Request, nvx::forms::TLmxSelectionList& Selection) {
    ShowLinkedRecords(Request, Selection);
  };
  // The caller owns the table returned, and gets null when no family has that table.
  Window.OnGetFamilyTable = [this](const std::string& TableName) -> std::unique_ptr<nvx::dataset::TNvxTable> {
    const TLmxProjectFamily* family = FamilyOfTable(TableName);
    return family != nullptr ? CreateFamilyTable(*family) : nullptr;
  };
  nvx::forms::TLmxFormExpressions& expressions = Window.Expressions();
  // The element name is copied into the handler at this point, so a later change of ElementName
  // doesn't reach it.
  expressions.OnPrepareModule = [this, name = Window.ElementName](TNvxEasyModule& Module) {
    // Without the project's built program there are no units to use. Asked
    // before every expression: a unit missing from it is a hint, not a message.
    if (!ScriptingHost().ProgramLoaded() || !QFileInfo::exists(platform::ui::AnsiToQString(Runner().ProgramFileName()))) return;
    try {
      ScriptingHost().UseUnits(Runner().ModuleUnits(name, Module, true));
    } catch (const std::exception& Error) {
      AddHint(QString::fromUtf8(Error.what()));
    }
  };
  expressions.OnHint = [this](const QString& Text) { AddHint(Text); };
  Window.Commands().OnTextWarning = [this](const std::string& Message) { AddHint(QString::fromStdString(Message)); };
  // The frame's commands follow the modes of the window in front.
  Window.OnModesShown = [this, window = QPointer<TLmxDataWindow>(&Window)](bool, bool) {
    if (window != nullptr && currentChild_ == window) actions_->Update();
  };
}
