// The menu editor's tool-bar and shortcut tabs and its preview.
#include "designers/menuedit/LmxMenuEditForm.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "designers/inspector/LmxComponentInspector.h"
#include "designers/menuedit/LmxMenuEditSupport.h"
#include "designers/menuedit/LmxShortcutText.h"
#include "designers/menus/LmxMenuUtils.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/UiText.h"
#include "platform/ui/VirtualKeys.h"

namespace designers {

using namespace nvx::forms;
using platform::ui::AnsiToQString;
using platform::ui::QStringToAnsi;

// ---- tool-bar tab

void TLmxMenuEditForm::LoadStandardToolBar() {
  // The inspector holds raw pointers to entries owned by toolEntries_, so it is emptied before the
  // entries are destroyed.
  toolInspector_->Clear();
  toolList_->clear();
  toolEntries_.clear();
  if (standardToolBar_ != nullptr) {
    for (const QAction* button : standardToolBar_->actions()) {
      auto entry = std::make_unique<TLmxToolButtonEntry>();
      if (button->isSeparator()) {
        entry->Style = TLmxToolButtonStyle::Separator;
      } else {
        entry->Command = LmxCommandOfStandard(commands_, *button);
        entry->Image = LmxButtonImage(*button);
      }
      AddToolEntry(static_cast<int>(toolEntries_.size()), std::move(entry));
    }
  }
  // Set last: a freshly loaded standard set counts as unchanged until a button is added or removed
  // or a picture is loaded here, and StoreToolbarFilter then writes no definitions for it.
  toolbarStandard_ = true;
  toolList_->setCurrentRow(toolEntries_.empty() ? -1 : 0);
}

// List rows and toolEntries_ run in parallel: row i of the list shows toolEntries_[i], so both get
// the entry at the same position. Row must lie between 0 and the current number of entries. The
// text and icon are read first, because the move into the vector leaves Entry null.
void TLmxMenuEditForm::AddToolEntry(int Row, std::unique_ptr<TLmxToolButtonEntry> Entry) {
  Entry->Commands = commands_.Lines();
  Entry->OnLoadImage = [this](TLmxToolButtonEntry& Button) { return LoadImage(Button); };
  toolList_->insertItem(Row, Entry->ListText());
  toolList_->item(Row)->setIcon(LmxEntryIcon(*Entry));
  toolEntries_.insert(toolEntries_.begin() + Row, std::move(Entry));
}

void TLmxMenuEditForm::AddToolButton(bool Insert) {
  // Inserting puts the new button before the selected one, appending puts it last. With three
  // entries and row 1 selected, inserting yields row 1 and appending row 3; with nothing selected,
  // currentRow() is -1 and the insertion goes to row 0.
  const int row = Insert ? std::max(0, toolList_->currentRow()) : static_cast<int>(toolEntries_.size());
  AddToolEntry(row, std::make_unique<TLmxToolButtonEntry>());
  // Only the list row gets this placeholder text; the entry's Command is not set to it.
  toolList_->item(row)->setText(u"Neuer Schalter"_qs);
  toolbarStandard_ = false;
  toolList_->setCurrentRow(row);
  // Called directly, so that the inspector shows the new entry without depending on a selection
  // signal.
  SelectToolEntry(row);
}

void TLmxMenuEditForm::RemoveToolEntry() {
  const int row = toolList_->currentRow();
  if (row < 0) return;
  toolInspector_->Clear();
  // takeItem hands ownership of the row to the caller, hence the delete; the matching entry goes
  // next, to keep list and vector aligned.
  delete toolList_->takeItem(row);
  toolEntries_.erase(toolEntries_.begin() + row);
  toolbarStandard_ = false;
  // Selects the row above the removed one: after removing row 2 it is row 1, after removing row 0
  // the new row 0, and -1 once the list is empty.
  toolList_->setCurrentRow(toolEntries_.empty() ? -1 : std::max(0, row - 1));
}

void TLmxMenuEditForm::SelectToolEntry(int Row) {
  if (Row < 0 || Row >= static_cast<int>(toolEntries_.size())) {
    toolInspector_->Clear();
    return;
  }
  // The inspector edits the entry in place; toolEntries_ stays its owner.
  TLmxToolButtonEntry* entry = toolEntries_[Row].get();
  toolInspector_->SetInstances({{entry, entry}});
}

// Runs through the entry's OnLoadImage callback. Cancelling the file dialog or choosing a file
// that can't be decoded returns false and leaves the entry's old picture untouched.
bool TLmxMenuEditForm::LoadImage(TLmxToolButtonEntry& Entry) {
  const auto file = platform::ui::DialogService::OpenFileName(this, QString(), u"Bitmaps (*.bmp)"_qs, 1, QString());
  if (!file) return false;
  QImage image(*file);
  if (image.isNull()) return false;
  Entry.Image = image;
  toolbarStandard_ = false;
  return true;
}

// Each entry is resolved in a fixed order: separator, then empty command or procedure, then
// standard item. A procedure therefore wins over a standard command of the same text, and an empty
// command is stored as a user action with empty text.
void TLmxMenuEditForm::StoreToolbarFilter(TToolbarFilter& Filter) const {
  Filter.Clear();
  Filter.NoFilter = toolbarStandard_;
  if (toolbarStandard_) return;
  for (const auto& entry : toolEntries_) {
    TToolDef def;
    if (entry->Style == TLmxToolButtonStyle::Separator) {
      def.Command = kSeparatorCommand;
    } else if (entry->Command.isEmpty() || commands_.IsProcedure(entry->Command)) {
      def.Command = kUserActionCommand;
      def.Text = QStringToAnsi(entry->Command);
    } else if (const QAction* standard = commands_.StandardItem(entry->Command)) {
      def.Command = static_cast<int16_t>(ItemTag(*standard));
    } else {
      // The message needs a non-const parent widget, hence the cast. Only this button is dropped;
      // the loop goes on with the others.
      platform::ui::DialogService::Message(
          const_cast<TLmxMenuEditForm*>(this), platform::ui::TMessageKind::Error,
          u"Unbekannter Befehl [%1] für Schalter - Schalter wird nicht erzeugt"_qs.arg(entry->Command));
      continue;
    }
    if (def.Command != kSeparatorCommand && !entry->Image.isNull()) def.Glyph = LmxBitmapBytes(entry->Image);
    Filter.Buttons.push_back(std::move(def));
  }
}

// ---- shortcut tab

void TLmxMenuEditForm::LoadStandardShortcuts() {
  accelInspector_->Clear();
  accelList_->clear();
  accelEntries_.clear();
  for (const QString& line : commands_.Lines()) {
    const QAction* item = commands_.StandardItem(line);
    const QAction* command = item != nullptr ? ItemCommand(*item) : nullptr;
    // Skips lines without a standard item, without a command behind it or without a shortcut; the
    // last test also makes reading element 0 below valid.
    if (command == nullptr || command->shortcut().isEmpty()) continue;
    // Only the first combination of a key sequence is taken: "Ctrl+K, Ctrl+C" would give Ctrl+K.
    const QKeyCombination combination = command->shortcut()[0];
    auto entry = std::make_unique<TLmxAccelEntry>();
    entry->Command = line;
    entry->Key = platform::ui::VirtualKeyFromQtKey(combination.key());
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The order is Shift, Ctrl, Alt, so Ctrl+Shift+S becomes {true, true, false}; other modifiers
    // are dropped.
    entry->Shift = {modifiers.testFlag(Qt::ShiftModifier), modifiers.testFlag(Qt::ControlModifier),
                    modifiers.testFlag(Qt::AltModifier)};
    AddAccelEntry(static_cast<int>(accelEntries_.size()), std::move(entry));
  }
  accelStandard_ = true;
  accelList_->setCurrentRow(accelEntries_.empty() ? -1 : 0);
}

// Keeps accelList_ and accelEntries_ parallel, as AddToolEntry does for the tool bar; the text
// must be read before the move.
void TLmxMenuEditForm::AddAccelEntry(int Row, std::unique_ptr<TLmxAccelEntry> Entry) {
  Entry->Commands = commands_.Lines();
  accelList_->insertItem(Row, Entry->ShortcutText());
  accelEntries_.insert(accelEntries_.begin() + Row, std::move(Entry));
}

void TLmxMenuEditForm::AddShortcut(bool Insert) {
  const int row = Insert ? std::max(0, accelList_->currentRow()) : static_cast<int>(accelEntries_.size());
  AddAccelEntry(row, std::make_unique<TLmxAccelEntry>());
  accelList_->item(row)->setText(u"Neues Tastenkürzel"_qs);
  accelStandard_ = false;
  accelList_->setCurrentRow(row);
  SelectAccelEntry(row);
}

void TLmxMenuEditForm::RemoveAccelEntry() {
  const int row = accelList_->currentRow();
  if (row < 0) return;
  // Releases the inspector's pointer before the entry it refers to is erased.
  accelInspector_->Clear();
  delete accelList_->takeItem(row);
  accelEntries_.erase(accelEntries_.begin() + row);
  accelStandard_ = false;
  accelList_->setCurrentRow(accelEntries_.empty() ? -1 : std::max(0, row - 1));
}

void TLmxMenuEditForm::SelectAccelEntry(int Row) {
  if (Row < 0 || Row >= static_cast<int>(accelEntries_.size())) {
    accelInspector_->Clear();
    return;
  }
  TLmxAccelEntry* entry = accelEntries_[Row].get();
  accelInspector_->SetInstances({{entry, entry}});
}

// Writes just NoFilter while the tab is standard. Otherwise commands resolve as in
// StoreToolbarFilter, and an unknown command is reported with its key and left out of the filter.
void TLmxMenuEditForm::StoreAccelFilter(TAccelFilter& Filter) const {
  Filter.Clear();
  Filter.NoFilter = accelStandard_;
  if (accelStandard_) return;
  for (const auto& entry : accelEntries_) {
    TAccelDef def;
    if (entry->Command.isEmpty() || commands_.IsProcedure(entry->Command)) {
      def.Command = kUserActionCommand;
      def.Text = QStringToAnsi(entry->Command);
    } else if (const QAction* standard = commands_.StandardItem(entry->Command)) {
      def.Command = static_cast<int16_t>(ItemTag(*standard));
    } else {
      platform::ui::DialogService::Message(
          const_cast<TLmxMenuEditForm*>(this), platform::ui::TMessageKind::Error,
          u"Unbekannter Befehl [%1] für Tastenkürzel [%2] - Tastenkürzel wird nicht erzeugt"_qs.arg(
              entry->Command, LmxKeyText(entry->Key)));
      continue;
    }
    def.Key = static_cast<int16_t>(entry->Key);
    def.Shift = ShiftStateToAccelFlags(entry->Shift);
    Filter.Shortcuts.push_back(std::move(def));
  }
}

// ---- preview

void TLmxMenuEditForm::AddPreviewItems(const QTreeWidgetItem& Node, QWidget& Menu) const {
  // Descends recursively. Children are tested before the caption, so a node captioned "-" that has
  // children becomes a submenu, not a separator. Every menu and action gets the enclosing menu as
  // its parent and is freed along with the preview window.
  for (int i = 0; i < Node.childCount(); ++i) {
    const QTreeWidgetItem& child = *Node.child(i);
    const QString caption = TLmxMenuNodeEntry::Caption(child);
    if (child.childCount() > 0) {
      auto* sub = new QMenu(caption, &Menu);
      AddPreviewItems(child, *sub);
      Menu.addAction(sub->menuAction());
    } else if (caption == u"-"_qs) {
      auto* separator = new QAction(&Menu);
      separator->setSeparator(true);
      Menu.addAction(separator);
    } else {
      // These actions are connected to nothing, so choosing one in the preview runs no command.
      Menu.addAction(new QAction(caption, &Menu));
    }
  }
}

// Reads the tree and toolEntries_ directly, so edits show before anything has been stored in a
// filter.
void TLmxMenuEditForm::Preview() {
  QDialog window(this);
  window.setWindowTitle(u"Vorschau Menü Designer"_qs);
  window.resize(screen() != nullptr ? screen()->geometry().width() : 640, 100);
  auto* layout = new QVBoxLayout(&window);
  auto* menu = new QMenuBar(&window);
  // The first top-level node is the root: its children become the menu bar's titles, and the root
  // itself is not shown.
  if (tree_->topLevelItemCount() > 0) AddPreviewItems(*tree_->topLevelItem(0), *menu);
  layout->setMenuBar(menu);
  auto* bar = new QToolBar(&window);
  if (standardToolBar_ != nullptr) bar->setIconSize(standardToolBar_->iconSize());
  for (const auto& entry : toolEntries_) {
    if (entry->Style == TLmxToolButtonStyle::Separator) {
      bar->addSeparator();
    } else {
      // The command text serves as the caption, which the tool bar shows when the entry has no
      // picture.
      QAction* button = bar->addAction(entry->Command);
      if (!entry->Image.isNull()) button->setIcon(QIcon(QPixmap::fromImage(entry->Image)));
    }
  }
  layout->addWidget(bar);
  platform::ui::DialogService::Exec(window);
}

} // namespace designers
