/*
 * Runs the dialog in which a window's menu, tool bar and shortcuts are adapted, one tab each with
 * an inspector, buttons and a list. The caller first hands over the standard menu, the procedures
 * and the stored filters; the first show then loads either the standard or the filter into each
 * tab. Edits pass through the inspectors' OnSetValue checks into the entries, and OnChangeValue
 * brings the tool and shortcut lists in line. One flag per tab records whether it still equals the
 * standard: loading the standard sets it, a change clears it, and StoreMenuFilter writes no items
 * while it is set. Closing with OK first applies open edits and looks for double shortcuts.
 */
#include "designers/menuedit/LmxMenuEditForm.h"

#include <functional>
#include <utility>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "designers/inspector/LmxComponentInspector.h"
#include "designers/menuedit/LmxMenuEditSupport.h"
#include "designers/menus/LmxMenuUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"

namespace designers {

using namespace nvx::forms;
using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

namespace {

// Before puts the new node in front of the selected one, After behind the last of its siblings,
// and Child below it.
enum TLmxNodePlace { kNodeBefore, kNodeAfter, kNodeChild };

QString LmxWithoutAmpersands(const QString& Text) { return QString(Text).remove(u'&'); }

// A sibling of Node with Caption ("&" removed on both sides, case counts).
bool LmxSiblingHasCaption(const QTreeWidgetItem& Node, const QString& Caption) {
  // "&Datei" and "Datei" count as equal, "datei" does not. The root has no parent and so no
  // siblings to clash with.
  const QTreeWidgetItem* parent = Node.parent();
  if (parent == nullptr) return false;
  for (int i = 0; i < parent->childCount(); ++i) {
    const QTreeWidgetItem* sibling = parent->child(i);
    if (sibling != &Node && LmxWithoutAmpersands(sibling->text(0)) == LmxWithoutAmpersands(Caption)) return true;
  }
  return false;
}

} // namespace

// The order of the tabs is fixed: Button() is called with 0, 1 and 2 for menu, tool bar and
// shortcuts, and CheckShortcuts opens tab 2. MakeTab also creates the inspectors, so it has to run
// before their handlers are set.
TLmxMenuEditForm::TLmxMenuEditForm(QWidget* Parent)
    : QDialog(Parent), tabs_(new QTabWidget(this)), tree_(new QTreeWidget), toolList_(new QListWidget),
      accelList_(new QListWidget), showSortOrder_(new QCheckBox(u"Sortierungsliste anzeigen"_qs)),
      nodeEntry_(std::make_unique<TLmxMenuNodeEntry>()) {
  setWindowTitle(u"Norvex Menü Designer"_qs);
  resize(647, 452);
  tree_->setHeaderHidden(true);
  tabs_->addTab(MakeTab(menuInspector_, tree_, u"Menüstruktur"_qs,
                        {u"Einfügen"_qs, u"Anhängen"_qs, u"Unterordnen"_qs, u"Entfernen"_qs, u"Standard"_qs}),
                u"Menü"_qs);
  QWidget* toolTab =
      MakeTab(toolInspector_, toolList_, u"Schalter"_qs, {u"Einfügen"_qs, u"Anhängen"_qs, u"Entfernen"_qs, u"Standard"_qs});
  toolTab->layout()->addWidget(showSortOrder_);
  tabs_->addTab(toolTab, u"Schalterleiste"_qs);
  tabs_->addTab(MakeTab(accelInspector_, accelList_, u"Tastenkombinationen"_qs,
                        {u"Einfügen"_qs, u"Anhängen"_qs, u"Entfernen"_qs, u"Standard"_qs}),
                u"Tastenkürzel"_qs);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  auto* bottom = new QHBoxLayout;
  auto* preview = new QPushButton(u"Vorschau"_qs);
  preview->setObjectName(u"Vorschau"_qs);
  // Without this the button could take over Enter when focused, which is meant for OK.
  preview->setAutoDefault(false);
  bottom->addWidget(preview);
  bottom->addStretch();
  auto* ok = new QPushButton(u"OK"_qs);
  ok->setDefault(true);
  auto* cancel = new QPushButton(u"Abbrechen"_qs);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  layout->addLayout(bottom);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(preview, &QPushButton::clicked, this, [this] { Preview(); });

  // Menu tab.
  MakeTreePopup();
  // Connected before anything is loaded, so that the setCurrentItem calls in the loading methods
  // already fill the inspector.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* Node) { SelectNode(Node); });
  connect(Button(0, u"Einfügen"_qs), &QPushButton::clicked, this, [this] { AddNode(kNodeBefore); });
  connect(Button(0, u"Anhängen"_qs), &QPushButton::clicked, this, [this] { AddNode(kNodeAfter); });
  connect(Button(0, u"Unterordnen"_qs), &QPushButton::clicked, this, [this] { AddNode(kNodeChild); });
  connect(Button(0, u"Entfernen"_qs), &QPushButton::clicked, this, [this] { RemoveNode(); });
  connect(Button(0, u"Standard"_qs), &QPushButton::clicked, this, [this] { LoadStandardMenu(); });
  // Decides before the value is stored; with EnableDefault false the node keeps its old value. An
  // accepted value ends the standard state, otherwise StoreMenuFilter would leave the edit out.
  menuInspector_->OnSetValue = [this](const TLmxInspectorRow& Row, QString& Value, bool& EnableDefault) {
    EnableDefault = nodeEntry_->Node != nullptr && CheckNodeValue(*nodeEntry_->Node, Row.Name, Value);
    if (EnableDefault) menuStandard_ = false;
  };

  // Tool-bar tab.
  connect(toolList_, &QListWidget::currentRowChanged, this, [this](int Row) { SelectToolEntry(Row); });
  connect(Button(1, u"Einfügen"_qs), &QPushButton::clicked, this, [this] { AddToolButton(true); });
  connect(Button(1, u"Anhängen"_qs), &QPushButton::clicked, this, [this] { AddToolButton(false); });
  connect(Button(1, u"Entfernen"_qs), &QPushButton::clicked, this, [this] { RemoveToolEntry(); });
  connect(Button(1, u"Standard"_qs), &QPushButton::clicked, this, [this] { LoadStandardToolBar(); });
  toolInspector_->OnSetValue = [this](const TLmxInspectorRow& Row, QString& Value, bool& EnableDefault) {
    // Only the command is checked here; the entry itself refuses unknown style texts.
    EnableDefault = Row.Name != u"Command"_qs || !RefuseCommand(Value);
    if (EnableDefault) toolbarStandard_ = false;
  };
  // Runs after the value has been stored and redraws the row. Row numbers index toolEntries_
  // directly, so list and vector must keep the same order and length.
  toolInspector_->OnChangeValue = [this](const TLmxInspectorRow&) {
    const int row = toolList_->currentRow();
    if (row < 0) return;
    toolList_->item(row)->setText(toolEntries_[row]->ListText());
    toolList_->item(row)->setIcon(LmxEntryIcon(*toolEntries_[row]));
  };

  // Shortcut tab.
  connect(accelList_, &QListWidget::currentRowChanged, this, [this](int Row) { SelectAccelEntry(Row); });
  connect(Button(2, u"Einfügen"_qs), &QPushButton::clicked, this, [this] { AddShortcut(true); });
  connect(Button(2, u"Anhängen"_qs), &QPushButton::clicked, this, [this] { AddShortcut(false); });
  connect(Button(2, u"Entfernen"_qs), &QPushButton::clicked, this, [this] { RemoveAccelEntry(); });
  connect(Button(2, u"Standard"_qs), &QPushButton::clicked, this, [this] { LoadStandardShortcuts(); });
  accelInspector_->OnSetValue = [this](const TLmxInspectorRow& Row, QString& Value, bool& EnableDefault) {
    EnableDefault = Row.Name != u"Command"_qs || !RefuseCommand(Value);
    if (EnableDefault) accelStandard_ = false;
  };
  accelInspector_->OnChangeValue = [this](const TLmxInspectorRow&) {
    const int row = accelList_->currentRow();
    // An entry whose shortcut has no text yet keeps the text its row already has.
    if (row >= 0 && !accelEntries_[row]->ShortcutText().isEmpty())
      accelList_->item(row)->setText(accelEntries_[row]->ShortcutText());
  };
}

// The inspectors are child widgets and are destroyed only by the base class, after the entries
// held as members are gone. Clearing them here keeps them from reaching entries that no longer
// exist.
TLmxMenuEditForm::~TLmxMenuEditForm() {
  menuInspector_->Clear();
  toolInspector_->Clear();
  accelInspector_->Clear();
}

// Inspector is set to the new inspector by reference. The layouts give all widgets to the returned
// page, and addTab passes the page on to tabs_.
QWidget* TLmxMenuEditForm::MakeTab(TLmxComponentInspector*& Inspector, QWidget* List, const QString& ListLabel,
                                   const QStringList& Buttons) {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  auto* row = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(u"Eigenschaften"_qs));
  Inspector = new TLmxComponentInspector;
  Inspector->setMinimumSize(225, 300);
  left->addWidget(Inspector);
  row->addLayout(left);
  auto* buttons = new QVBoxLayout;
  for (const QString& caption : Buttons) {
    auto* button = new QPushButton(caption);
    // The caption doubles as object name, by which Button() finds it again; within a tab it must
    // be unique.
    button->setObjectName(caption);
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  buttons->addStretch();
  row->addLayout(buttons);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(ListLabel));
  right->addWidget(List, 1);
  row->addLayout(right, 1);
  layout->addLayout(row);
  return tab;
}

// Null when there is no such tab or caption. A caption changed in the constructor's lists must be
// changed in the connect calls as well.
QPushButton* TLmxMenuEditForm::Button(int Tab, const QString& Caption) const {
  QWidget* page = tabs_->widget(Tab);
  return page != nullptr ? page->findChild<QPushButton*>(Caption) : nullptr;
}

void TLmxMenuEditForm::MakeTreePopup() {
  // With this policy Qt builds the context menu from the tree's own actions, so adding them below
  // is enough.
  tree_->setContextMenuPolicy(Qt::ActionsContextMenu);
  // A null caption stands for a separator line. The entries run the same methods as the tab's
  // buttons; "Einschieben" does what "Unterordnen" does there.
  const std::pair<const char16_t*, std::function<void()>> items[] = {
      {u"E&ntfernen", [this] { RemoveNode(); }},          {nullptr, {}},
      {u"&Einfügen", [this] { AddNode(kNodeBefore); }},  {u"&Anhängen", [this] { AddNode(kNodeAfter); }},
      {u"E&inschieben", [this] { AddNode(kNodeChild); }}, {nullptr, {}},
      {u"&Standard", [this] { LoadStandardMenu(); }},
  };
  for (const auto& [caption, run] : items) {
    auto* action = new QAction(tree_);
    if (caption == nullptr) {
      action->setSeparator(true);
    } else {
      action->setText(QString::fromUtf16(caption));
      connect(action, &QAction::triggered, this, run);
    }
    tree_->addAction(action);
  }
}

// ---- set-up

void TLmxMenuEditForm::SetStandardMenu(const QWidget* Menu) {
  // Kept as a pointer and read again whenever the standard is loaded, so the menu must outlive the
  // dialog's use.
  standardMenu_ = Menu;
  commands_.SetStandardMenu(Menu);
}

// Only the address is kept and the contents are read at the first show, so the filter has to live
// until then. The same goes for the other two filters.
void TLmxMenuEditForm::SetMenuFilter(const TMenuFilter& Filter) {
  menuFilter_ = &Filter;
  menuStandard_ = Filter.NoFilter;
}

void TLmxMenuEditForm::SetToolbarFilter(const TToolbarFilter& Filter) {
  toolbarFilter_ = &Filter;
  toolbarStandard_ = Filter.NoFilter;
}

void TLmxMenuEditForm::SetAccelFilter(const TAccelFilter& Filter) {
  accelFilter_ = &Filter;
  accelStandard_ = Filter.NoFilter;
}

void TLmxMenuEditForm::AddProcedure(const QString& Name) { commands_.AddProcedure(Name); }
void TLmxMenuEditForm::SetShowSortOrderList(bool Show) { showSortOrder_->setChecked(Show); }
bool TLmxMenuEditForm::ShowSortOrderList() const { return showSortOrder_->isChecked(); }

void TLmxMenuEditForm::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Loads once only; a dialog hidden and shown again keeps its edits. Filters and procedures must
  // therefore be set before the first show.
  if (!loaded_) Load();
}

void TLmxMenuEditForm::Load() {
  loaded_ = true;
  // A copy of the lines: a procedure added later would pass IsCommand but be absent from the menu
  // tab's drop-down.
  nodeEntry_->Commands = commands_.Lines();
  tabs_->setCurrentIndex(0);
  // Menu tab.
  if (menuStandard_ || menuFilter_ == nullptr) {
    // LoadStandardMenu sets the flag. When it is called merely because no filter was given, the
    // former value has to come back. The other two tabs do the same.
    const bool standard = menuStandard_;
    LoadStandardMenu();
    menuStandard_ = standard;
  } else {
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, QStringList{u"Hauptmenü"_qs});
    LoadMenuFilter(*menuFilter_, *root);
    root->setExpanded(true);
    tree_->setCurrentItem(root);
  }
  // Tool-bar tab.
  if (toolbarStandard_ || toolbarFilter_ == nullptr) {
    const bool standard = toolbarStandard_;
    LoadStandardToolBar();
    toolbarStandard_ = standard;
  } else {
    toolList_->clear();
    toolEntries_.clear();
    for (const TToolDef& def : toolbarFilter_->Buttons) {
      auto entry = std::make_unique<TLmxToolButtonEntry>();
      // Separators are sorted out first, as they have neither command nor picture to look up.
      if (def.Command == kSeparatorCommand) {
        entry->Style = TLmxToolButtonStyle::Separator;
      } else {
        // A user action carries its command as text, other buttons as a number that is turned back
        // into a menu path. A number no line has gives an empty command.
        entry->Command = def.Command == kUserActionCommand ? AnsiToQString(def.Text) : commands_.CommandOfNumber(def.Command);
        // A picture stored with the button goes first; without one the button of the standard tool
        // bar with the same number lends its own.
        if (!def.Glyph.empty()) {
          entry->Image = QImage::fromData(def.Glyph.data(), static_cast<int>(def.Glyph.size()), "BMP");
        } else if (const QAction* button = ThvMenuUtils::FindButtonByTag(standardToolBar_, def.Command)) {
          entry->Image = LmxButtonImage(*button);
        }
      }
      AddToolEntry(static_cast<int>(toolEntries_.size()), std::move(entry));
    }
    // Row -1 selects nothing, as row 0 doesn't exist in an empty list.
    toolList_->setCurrentRow(toolEntries_.empty() ? -1 : 0);
  }
  // Shortcut tab.
  if (accelStandard_ || accelFilter_ == nullptr) {
    const bool standard = accelStandard_;
    LoadStandardShortcuts();
    accelStandard_ = standard;
  } else {
    accelList_->clear();
    accelEntries_.clear();
    for (const TAccelDef& def : accelFilter_->Shortcuts) {
      auto entry = std::make_unique<TLmxAccelEntry>();
      entry->Command = def.Command == kUserActionCommand ? AnsiToQString(def.Text) : commands_.CommandOfNumber(def.Command);
      entry->Key = def.Key;
      entry->Shift = AccelFlagsToShiftState(def.Shift);
      AddAccelEntry(static_cast<int>(accelEntries_.size()), std::move(entry));
    }
    accelList_->setCurrentRow(accelEntries_.empty() ? -1 : 0);
  }
  tree_->setFocus();
}

// ---- menu tab

void TLmxMenuEditForm::LoadStandardMenu() {
  // The entry must let go of its node before the tree deletes all items, or it would point to
  // freed memory.
  menuInspector_->Clear();
  nodeEntry_->Node = nullptr;
  tree_->clear();
  auto* root = new QTreeWidgetItem(tree_, QStringList{u"Hauptmenü"_qs});
  if (standardMenu_ != nullptr) LoadMenuItems(*standardMenu_, *root);
  root->setExpanded(true);
  tree_->setCurrentItem(root);
  // Set last, so it holds whatever the steps above did to the flag; Load puts its own value back
  // afterwards.
  menuStandard_ = true;
}

void TLmxMenuEditForm::LoadMenuItems(const QWidget& Menu, QTreeWidgetItem& Parent) {
  for (QAction* item : Menu.actions()) {
    // Separators get the caption "-", the sign by which CheckNodeValue and StoreMenuItems
    // recognise them later.
    auto* node = new QTreeWidgetItem(&Parent, QStringList{item->isSeparator() ? u"-"_qs : item->text()});
    // An item with a submenu only gets children, no command, in keeping with the rule that such
    // nodes run nothing.
    if (item->menu() != nullptr) {
      LoadMenuItems(*item->menu(), *node);
    } else if (!item->isSeparator()) {
      TLmxMenuNodeEntry::SetCommand(*node, LmxCommandOfStandard(commands_, *item));
    }
  }
}

void TLmxMenuEditForm::LoadMenuFilter(const TMenuFilter& Filter, QTreeWidgetItem& Parent) {
  for (const auto& item : Filter.Items) {
    // The caption is found in three steps: the stored one, "-" for a separator, and last the
    // current text of the standard item with the same number. An item stored without caption thus
    // follows the standard menu's wording.
    QString caption = AnsiToQString(item->Caption);
    if (caption.isEmpty() && item->Command == kSeparatorCommand) caption = u"-"_qs;
    if (caption.isEmpty() && standardMenu_ != nullptr) {
      if (const QAction* standard = ThvMenuUtils::FindItemByTag(standardMenu_, item->Command))
        caption = standard->text();
    }
    auto* node = new QTreeWidgetItem(&Parent, QStringList{caption});
    // The item's class decides: a submenu is loaded recursively, a user action brings its command
    // as text, and anything else but a separator has its number looked up. The text isn't checked
    // here; StoreMenuItems does that.
    if (const auto* sub = dynamic_cast<const TSubFilterItem*>(item.get())) {
      if (sub->SubMenu) LoadMenuFilter(*sub->SubMenu, *node);
    } else if (const auto* user = dynamic_cast<const TAdditionalFilterItem*>(item.get())) {
      TLmxMenuNodeEntry::SetCommand(*node, AnsiToQString(user->ActionText));
    } else if (item->Command != kSeparatorCommand) {
      TLmxMenuNodeEntry::SetCommand(*node, commands_.CommandOfNumber(item->Command));
    }
  }
}

void TLmxMenuEditForm::SelectNode(QTreeWidgetItem* Node) {
  // One entry serves all nodes, so Node has to be switched before the inspector is given the entry
  // and reads from it.
  nodeEntry_->Node = Node;
  if (Node == nullptr) {
    menuInspector_->Clear();
    return;
  }
  menuInspector_->SetInstances({{nodeEntry_.get(), nodeEntry_.get()}});
}

void TLmxMenuEditForm::AddNode(int Where) {
  QTreeWidgetItem* selected = tree_->currentItem();
  // The root can't get siblings, only children, so the tree keeps exactly one top-level node, the
  // one StoreMenuFilter starts from.
  if (selected == nullptr || (Where != kNodeChild && selected->parent() == nullptr)) return;
  auto* node = new QTreeWidgetItem(QStringList{u"Neuer Menüpunkt"_qs});
  if (Where == kNodeChild) {
    selected->addChild(node);
    TLmxMenuNodeEntry::SetCommand(*selected, {}); // a node with children runs nothing
    selected->setExpanded(true);
  } else {
    QTreeWidgetItem* parent = selected->parent();
    // With the second of three siblings selected, Before inserts at index 1 and After at index 3,
    // the end.
    parent->insertChild(Where == kNodeBefore ? parent->indexOfChild(selected) : parent->childCount(), node);
  }
  menuStandard_ = false;
  // Making the node current calls SelectNode, so its properties can be edited at once.
  tree_->setCurrentItem(node);
  tree_->setFocus();
}

void TLmxMenuEditForm::RemoveNode() {
  QTreeWidgetItem* selected = tree_->currentItem();
  if (selected == nullptr || selected->parent() == nullptr) return;
  // Then the next sibling, else the one before, else the parent.
  QTreeWidgetItem* parent = selected->parent();
  const int index = parent->indexOfChild(selected);
  // Chosen while the node still has its place. Of A, B, C, removing B selects C, removing C
  // selects B; an only child leaves the parent selected.
  QTreeWidgetItem* next = index + 1 < parent->childCount() ? parent->child(index + 1)
                          : index > 0                      ? parent->child(index - 1)
                                                           : parent;
  // Inspector and entry drop the node before it is deleted, since both would otherwise still refer
  // to it.
  menuInspector_->Clear();
  nodeEntry_->Node = nullptr;
  delete selected;
  menuStandard_ = false;
  tree_->setCurrentItem(next);
}

// Tells whether the value may be stored and shows the reason itself if not. Nodes with children
// need a caption and must have no command; for the others an empty command is allowed, an empty
// caption isn't.
bool TLmxMenuEditForm::CheckNodeValue(const QTreeWidgetItem& Node, const QString& PropName, const QString& Value) const {
  const bool caption = PropName == u"Caption"_qs;
  bool taken = true;
  if (Node.childCount() > 0) {
    // The tests don't stop at the first hit: an empty caption that a sibling has too brings two
    // messages.
    if (caption && Value.isEmpty()) {
      Warn(PropName, Value, u"Haupt- und Untermenüpunkte müssen einen gültigen Bezeichner besitzen"_qs);
      taken = false;
    }
    if (caption && LmxSiblingHasCaption(Node, Value)) {
      Warn(PropName, Value, u"Bezeichner existiert bereits"_qs);
      taken = false;
    }
    if (!caption && !Value.isEmpty()) {
      Warn(PropName, Value, u"Haupt- und Untermenüs können keine Aktionen auslösen"_qs);
      taken = false;
    }
    return taken;
  }
  if (!caption) {
    // SetPropertyText clears the command when a node becomes "-"; this keeps a new one from being
    // entered afterwards.
    if (TLmxMenuNodeEntry::Caption(Node) == u"-"_qs && !Value.isEmpty()) {
      Warn(PropName, Value, u"Trennlinien im Menü können keine Aktionen auslösen"_qs);
      return false;
    }
    if (!Value.isEmpty() && !commands_.IsCommand(Value)) {
      Warn(PropName, Value, u"Unbekannter Befehl"_qs);
      return false;
    }
    return true;
  }
  // Must come before the search for equal captions, since a menu may have several separators.
  if (Value == u"-"_qs) return true;
  if (Value.isEmpty()) {
    Warn(PropName, Value, u"Menüpunkte müssen einen gültigen Bezeichner besitzen"_qs);
    return false;
  }
  if (LmxSiblingHasCaption(Node, Value)) {
    Warn(PropName, Value, u"Bezeichner existiert bereits"_qs);
    return false;
  }
  return true;
}

void TLmxMenuEditForm::StoreMenuFilter(TMenuFilter& Filter) const {
  Filter.Clear();
  // Set after Clear so that the call can't undo it. A standard menu is stored as this flag alone,
  // without items.
  Filter.NoFilter = menuStandard_;
  if (menuStandard_ || tree_->topLevelItemCount() == 0) return;
  // Starts below the root: its own caption is only a heading in the tree and isn't stored.
  StoreMenuItems(*tree_->topLevelItem(0), Filter);
}

void TLmxMenuEditForm::StoreMenuItems(const QTreeWidgetItem& Parent, TMenuFilter& Filter) const {
  for (int i = 0; i < Parent.childCount(); ++i) {
    const QTreeWidgetItem& node = *Parent.child(i);
    const QString caption = TLmxMenuNodeEntry::Caption(node);
    const QString command = TLmxMenuNodeEntry::Command(node);
    std::unique_ptr<TFilterItem> item;
    // Children are tested before the caption, so a submenu named "-" remains a submenu with its
    // contents.
    if (node.childCount() > 0) {
      item = TMenuFilter::CreateItem(kSubMenuCommand);
      // Relies on CreateItem returning a TSubFilterItem with its SubMenu already made for this
      // number; the cast doesn't check it.
      StoreMenuItems(node, *static_cast<TSubFilterItem&>(*item).SubMenu);
    } else if (caption == u"-"_qs) {
      // A separator stays one (checked before the empty command).
      item = TMenuFilter::CreateItem(kSeparatorCommand);
    } else if (command.isEmpty() || commands_.IsProcedure(command)) {
      // Procedures are stored by name, having no number. A node without a command also lands here,
      // with an empty text, so it isn't lost. As this test precedes StandardItem, a name that is
      // both procedure and menu path is stored as the procedure.
      item = TMenuFilter::CreateItem(kUserActionCommand);
      static_cast<TAdditionalFilterItem&>(*item).ActionText = QStringToAnsi(command);
    } else if (const QAction* standard = commands_.StandardItem(command)) {
      // The number is stored in 16 bits, so those of the standard items must fit into int16_t.
      item = TMenuFilter::CreateItem(static_cast<int16_t>(ItemTag(*standard)));
    } else {
      // Reached, for example, when a stored user action names a procedure that was not added this
      // time, as LoadMenuFilter takes its text unchecked. Only this item is left out, the rest is
      // still stored. Both texts go into a single arg call, so a "%2" inside the command isn't
      // replaced.
      platform::ui::DialogService::Message(
          const_cast<TLmxMenuEditForm*>(this), platform::ui::TMessageKind::Error,
          u"Unbekannter Befehl [%1] für Menüpunkt [%2] - Menüpunkt wird nicht erzeugt"_qs.arg(command, caption));
      continue;
    }
    item->Caption = QStringToAnsi(caption);
    Filter.Items.push_back(std::move(item));
  }
}
// ---- shared

bool TLmxMenuEditForm::RefuseCommand(const QString& Value) const {
  // Unlike CheckNodeValue, this makes no exception for an empty value.
  if (commands_.IsCommand(Value)) return false;
  Warn(u"Command"_qs, Value, u"Unbekannter Befehl"_qs);
  return true;
}

void TLmxMenuEditForm::Warn(const QString& PropName, const QString& Value, const QString& Reason) const {
  // The const_cast serves only to pass the dialog as the message's parent; it lets the const
  // checks show messages.
  platform::ui::DialogService::Message(const_cast<TLmxMenuEditForm*>(this), platform::ui::TMessageKind::Error,
                                       u"Unzulässiger Eigenschaftswert <%1> = [%2]"_qs.arg(PropName, Value) +
                                           u"\r\n"_qs + Reason);
}

// Compares each pair once and stops at the first match, so several clashes are reported one per
// attempt to close.
bool TLmxMenuEditForm::CheckShortcuts() {
  for (size_t i = 0; i < accelEntries_.size(); ++i) {
    for (size_t j = i + 1; j < accelEntries_.size(); ++j) {
      // Entries without a key yet define no shortcut.
      if (accelEntries_[i]->Key == 0 || accelEntries_[i]->Shortcut() != accelEntries_[j]->Shortcut()) continue;
      // Selects the later of the two entries, so the user finds the one to change already open in
      // the inspector.
      accelList_->setCurrentRow(static_cast<int>(j));
      tabs_->setCurrentIndex(2);
      platform::ui::DialogService::Message(this, platform::ui::TMessageKind::Error,
                                           u"Fehler in benutzerdefinierten Tastenkürzeln\r\n"_qs +
                                               u"Mehrfache Definition für Tastenkürzel [%1]"_qs.arg(
                                                   accelEntries_[j]->ShortcutText()));
      return false;
    }
  }
  return true;
}

void TLmxMenuEditForm::done(int Result) {
  if (Result == QDialog::Accepted) {
    // A value still being typed is not in its entry yet; without these calls it would be missing
    // from the check below and from what is stored.
    menuInspector_->ApplyEditorValue();
    toolInspector_->ApplyEditorValue();
    accelInspector_->ApplyEditorValue();
    // Returning without QDialog::done keeps the dialog open for a correction. Cancelling skips the
    // check, so a clash never prevents leaving.
    if (!CheckShortcuts()) return;
  }
  QDialog::done(Result);
}

} // namespace designers
