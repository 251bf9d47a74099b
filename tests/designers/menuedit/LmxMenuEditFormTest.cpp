// The menu editor end to end over a small window's standard menu, tool bar
// and shortcuts: definitions made with the buttons and the inspectors, OK,
// stored, read back from their bytes, built by the menu builder and edited
// again; the checks on entered values and on shortcuts defined twice.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include "designers/inspector/LmxComponentInspector.h"
#include "designers/inspector/LmxInspectorEditor.h"
#include "designers/menuedit/LmxMenuEditForm.h"
#include "designers/menuedit/LmxShortcutText.h"
#include "designers/menus/LmxMenuBuilder.h"
#include "foundation/hvUtils.h"
#include "forms/model/LmxMenuFilter.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

using namespace designers;
using namespace nvx::forms;

namespace {

// A command path as it is typed into a Command row: the captions from the menu bar down, without
// their ampersands, joined by slashes. "&Bearbeiten" > "&Neue Datensätze eingeben" is found this
// way and stored as 10510.
constexpr const char16_t* kNewRecords = u"Bearbeiten/Neue Datensätze eingeben";

// A data window's menus in small: "&Bearbeiten" with 10510 (Strg+N in the
// standard set), a separator and "&Suchen" > 10524; a tool bar 10524,
// separator, 10510.
class EditorWindow {
public:
  // The two commands are made first because the menu and tool bar items are linked to them by
  // pointer. Both references are still used after the second Add, so the action list must not move
  // its actions. Tagging comes last, when the items it walks are in place.
  EditorWindow() {
    QAction& append = Command(10510, u"&Neue Datensätze eingeben"_qs);
    // The only command with a shortcut, so the shortcut tab of a fresh editor starts with exactly
    // one entry, Strg+N. Several tests count on that.
    append.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction& first = Command(10524, u"&Anfang der Tabelle"_qs);
    QMenu* edit = standardMenu.addMenu(u"&Bearbeiten"_qs);
    LinkItemToCommand(*edit->addAction(append.text()), &append);
    edit->addSeparator();
    QMenu* search = edit->addMenu(u"&Suchen"_qs);
    LinkItemToCommand(*search->addAction(first.text()), &first);
    LinkItemToCommand(*standardBar.addAction(first.text()), &first);
    standardBar.addSeparator();
    LinkItemToCommand(*standardBar.addAction(append.text()), &append);
    builder.ActionList = &actions;
    builder.TagStandardMenu(&standardMenu);
    builder.TagStandardToolBar(&standardBar);
  }

  // The tag is the number under which the filters later store the command, for example 10510 in a
  // shortcut's Command. The returned action belongs to the list.
  QAction& Command(int Tag, const QString& Caption) {
    platform::ui::TActionInfo info;
    info.Caption = Caption;
    info.Tag = Tag;
    return actions.Add(info, {});
  }

  // An editor over the filters, shown (which loads its tabs).
  std::unique_ptr<TLmxMenuEditForm> OpenEditor() {
    // The standard sets, the filters and the procedure are all handed over before show, because
    // loading happens there. "Rechnung" becomes a name the Command rows accept; a name that is
    // neither a procedure nor a menu path is refused as "Unbekannter Befehl".
    auto form = std::make_unique<TLmxMenuEditForm>();
    form->SetStandardMenu(&standardMenu);
    form->SetStandardToolBar(&standardBar);
    form->SetMenuFilter(menu);
    form->SetToolbarFilter(toolbar);
    form->SetAccelFilter(accel);
    form->AddProcedure(u"Rechnung"_qs);
    form->show();
    return form;
  }

  // Overwrites the fixture's own filters, so a following SaveAndReopen or OpenEditor works on what
  // this form held. The form must still be alive, but it may already be closed.
  void Store(const TLmxMenuEditForm& Form) {
    Form.StoreMenuFilter(menu);
    Form.StoreToolbarFilter(toolbar);
    Form.StoreAccelFilter(accel);
  }

  // The three filters' bytes, then the filters read back from them.
  std::vector<uint8_t> SaveAndReopen() {
    // All three filters share one stream and each read starts where the one before ended, so
    // reading has to follow the writing order: menu, tool bar, shortcuts.
    ThvMemoryStream stream;
    menu.WriteToStream(stream);
    toolbar.WriteToStream(stream);
    accel.WriteToStream(stream);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Copying the bytes out has moved the position to the end, so the stream is rewound a second
    // time before the filters are read.
    stream.SetPosition(0);
    menu.ReadFromStream(stream, 20);
    toolbar.ReadFromStream(stream, 20);
    accel.ReadFromStream(stream, 20);
    return bytes;
  }

  // Declared first and therefore destroyed last: the menu and tool bar items are linked to its
  // actions, and the builder holds a pointer to it.
  platform::ui::ActionList actions;
  QMenuBar standardMenu;
  QToolBar standardBar;
  TLmxMenuBuilder builder;
  TMenuFilter menu;
  TToolbarFilter toolbar;
  TAccelFilter accel;
};

// Looks the row up anew on every call, so callers need not hold an editor across a change of the
// selected node. Members of a set have rows of their own under a dotted name, such as
// "AdditionalKeys.akShift".
TLmxInspectorEditor& RowEditor(TLmxComponentInspector& Inspector, const QString& Name) {
  const int index = Inspector.IndexOf(Name);
  EXPECT_GE(index, 0) << Name.toStdString();
  return *static_cast<TLmxInspectorEditor*>(Inspector.Editor(index));
}

// Types Text into the inspector's row and presses Enter.
void Enter(TLmxComponentInspector& Inspector, const QString& Name, const QString& Text) {
  QLineEdit* line = RowEditor(Inspector, Name).LineEdit();
  ASSERT_NE(line, nullptr) << Name.toStdString();
  line->setFocus();
  line->selectAll();
  // Typing nothing would leave the selected old text in place, so an empty value is entered by
  // deleting the selection.
  if (Text.isEmpty()) {
    QTest::keyClick(line, Qt::Key_Delete);
  } else if (Text.toLatin1() == Text.toUtf8()) {
    // Latin-1 and UTF-8 bytes agree only for pure ASCII: "ä" is one byte in the first and two in
    // the second, so "Neue Datensätze" takes the other branch.
    QTest::keyClicks(line, Text);
  } else {
    line->insert(Text); // QTest types ASCII only
  }
  QTest::keyClick(line, Qt::Key_Return);
}

// Chooses Text in a drop-down row that takes no typing.
void Choose(TLmxComponentInspector& Inspector, const QString& Name, const QString& Text) {
  QComboBox* box = RowEditor(Inspector, Name).DropDown();
  ASSERT_NE(box, nullptr);
  const int index = box->findText(Text);
  ASSERT_GE(index, 0) << Text.toStdString();
  // Setting the index from code does not make a combo box emit textActivated, which Qt keeps for a
  // choice by the user, so the signal is emitted by hand afterwards.
  box->setCurrentIndex(index);
  emit box->textActivated(Text);
}

void Click(TLmxMenuEditForm& Form, int Tab, const QString& Caption) {
  // The page is brought forward first, since buttons on a page that is not current are hidden. The
  // tab number is also part of the lookup because captions such as "Anhängen" occur on more than
  // one tab.
  Form.Tabs().setCurrentIndex(Tab);
  QPushButton* button = Form.Button(Tab, Caption);
  ASSERT_NE(button, nullptr) << Caption.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// One line per item of a built menu: depth, caption, tag.
std::vector<std::string> MenuLines(const QWidget& Menu) {
  std::vector<std::string> lines;
  // A std::function rather than auto, because the lambda calls itself for submenus. It relies only
  // on QWidget::actions, so menu bars and popup menus are walked alike, depth first: "1 &Suchen"
  // is followed by "2 &Anfang der Tabelle".
  std::function<void(const QWidget&, int)> walk = [&](const QWidget& Parent, int Depth) {
    for (const QAction* item : Parent.actions()) {
      lines.push_back(std::to_string(Depth) + " " + (item->isSeparator() ? std::string("-") : item->text().toStdString()));
      if (item->menu() != nullptr) walk(*item->menu(), Depth + 1);
    }
  };
  walk(Menu, 0);
  return lines;
}

} // namespace

// The flags stand for Umschalt, Strg and Alt in that order, which is also the order in the text.
// Reading back yields only the key: "Umschalt+F5" gives 0x74 and drops the modifier.
TEST(LmxShortcutText, GermanTextsOfKeysAndShortcutsReadBack) {
  const struct {
    int key;
    TShiftState shift;
    const char16_t* text;
  } cases[] = {
      {'N', {false, true, false}, u"Strg+N"},
      {0x74, {true, false, false}, u"Umschalt+F5"},
      {0x21, {false, false, true}, u"Alt+Bild auf"},
      {222, {true, true, true}, u"Umschalt+Strg+Alt+Ä"},
      {'7', {}, u"7"},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(LmxShortcutText(c.key, c.shift), text);
    EXPECT_EQ(LmxKeyOfText(text), c.key) << text.toStdString();
  }
  EXPECT_EQ(LmxOfferedKeyTexts().size(), 10 + 26 + 12 + 8);
  EXPECT_EQ(LmxOfferedKeyTexts().last(), u"Bild ab"_qs);
}

TEST(LmxMenuEditForm, DefinitionsMadeInTheEditorAreStoredReadBackAndBuilt) {
  EditorWindow window;
  // Records the message boxes. The check after the block that nothing was recorded shows that no
  // entry was refused and that OK found no fault.
  platform::ui::ModalDriver driver;
  {
    auto form = window.OpenEditor();
    QTreeWidget& tree = form->MenuTree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), u"Hauptmenü"_qs);
    EXPECT_TRUE(form->MenuStandard());

    // Menu: "&Extras" > "Rechnung drucken" (a procedure), "-", "Neu" (a menu path).
    TLmxComponentInspector& node = form->MenuInspector();
    tree.setCurrentItem(tree.topLevelItem(0)->child(0)); // "&Bearbeiten" goes
    Click(*form, 0, u"Entfernen"_qs);
    // The next step depends on this: with the root selected, "Unterordnen" creates a top-level
    // menu.
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(0));
    Click(*form, 0, u"Unterordnen"_qs);
    Enter(node, u"Caption"_qs, u"&Extras"_qs);
    // "Unterordnen" adds a child below the current node and selects it, while "Anhängen" adds a
    // sibling. The three entries after "&Extras" therefore all land at depth 1.
    Click(*form, 0, u"Unterordnen"_qs);
    Enter(node, u"Caption"_qs, u"Rechnung drucken"_qs);
    Enter(node, u"Command"_qs, u"Rechnung"_qs);
    Click(*form, 0, u"Anhängen"_qs);
    Enter(node, u"Caption"_qs, u"-"_qs);
    Click(*form, 0, u"Anhängen"_qs);
    Enter(node, u"Caption"_qs, u"Neu"_qs);
    // The path still resolves although "&Bearbeiten" was removed from the tree above, so the
    // lookup does not depend on the edited tree.
    Enter(node, u"Command"_qs, QString::fromUtf16(kNewRecords));
    EXPECT_FALSE(form->MenuStandard());

    // Tool bar: a procedure button and a button made a separator.
    TLmxComponentInspector& tool = form->ToolInspector();
    ASSERT_EQ(form->ToolList().count(), 3); // the standard set
    Click(*form, 1, u"Entfernen"_qs);
    Click(*form, 1, u"Entfernen"_qs);
    Click(*form, 1, u"Entfernen"_qs);
    Click(*form, 1, u"Anhängen"_qs);
    Enter(tool, u"Command"_qs, u"Rechnung"_qs);
    EXPECT_EQ(form->ToolList().item(0)->text(), u"Rechnung"_qs);
    Click(*form, 1, u"Anhängen"_qs);
    // The button gets a real command before its style changes, so the stored kSeparatorCommand and
    // empty glyph show that the separator style overrides what was set earlier.
    Enter(tool, u"Command"_qs, QString::fromUtf16(kNewRecords));
    Choose(tool, u"Style"_qs, u"tbsSeparator"_qs);
    EXPECT_EQ(form->ToolList().item(1)->text(), u"Separator"_qs);

    // Shortcuts: the standard Strg+N replaced by Strg+Umschalt+N.
    TLmxComponentInspector& keys = form->AccelInspector();
    ASSERT_EQ(form->AccelList().count(), 1);
    EXPECT_EQ(form->AccelList().item(0)->text(), u"Strg+N"_qs);
    Enter(keys, u"AdditionalKeys.akShift"_qs, u"True"_qs);
    EXPECT_EQ(form->AccelList().item(0)->text(), u"Umschalt+Strg+N"_qs);

    form->accept();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    window.Store(*form);
  }
  EXPECT_TRUE(driver.Records().empty());

  // From here on the filters hold what was read back from the bytes, so the checks cover the
  // stored form and not just the editor's memory. The bytes are kept for the comparison at the
  // end.
  const std::vector<uint8_t> bytes = window.SaveAndReopen();
  ASSERT_FALSE(window.menu.NoFilter);
  ASSERT_EQ(window.menu.Items.size(), 1u);
  // The kind of item depends on what the node does: a submenu carries its own item list, a
  // procedure keeps its name in ActionText, and a standard command or separator is told by its
  // Command number.
  const auto* extras = dynamic_cast<TSubFilterItem*>(window.menu.Items[0].get());
  ASSERT_NE(extras, nullptr);
  EXPECT_EQ(extras->Caption, "&Extras");
  const auto& items = extras->SubMenu->Items;
  ASSERT_EQ(items.size(), 3u);
  const auto* print = dynamic_cast<TAdditionalFilterItem*>(items[0].get());
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(print->ActionText, "Rechnung");
  EXPECT_EQ(items[1]->Command, kSeparatorCommand); // a separator stays a separator
  EXPECT_EQ(items[1]->Caption, "-");
  EXPECT_EQ(items[2]->Command, 10510);
  ASSERT_EQ(window.toolbar.Buttons.size(), 2u);
  EXPECT_EQ(window.toolbar.Buttons[0].Command, kUserActionCommand);
  EXPECT_EQ(window.toolbar.Buttons[0].Text, "Rechnung");
  EXPECT_EQ(window.toolbar.Buttons[1].Command, kSeparatorCommand);
  EXPECT_TRUE(window.toolbar.Buttons[1].Glyph.empty());
  ASSERT_EQ(window.accel.Shortcuts.size(), 1u);
  EXPECT_EQ(window.accel.Shortcuts[0].Command, 10510);
  EXPECT_EQ(window.accel.Shortcuts[0].Key, 'N');
  EXPECT_EQ(window.accel.Shortcuts[0].Shift, FCONTROL | FSHIFT);

  // The builder shows them, the separator included.
  QMenuBar built;
  window.builder.BuildMenu(window.menu, built, &window.standardMenu);
  EXPECT_EQ(MenuLines(built), (std::vector<std::string>{"0 &Extras", "1 Rechnung drucken", "1 -", "1 Neu"}));

  // Opened again and closed with OK unchanged, the definitions are the same bytes.
  {
    auto form = window.OpenEditor();
    EXPECT_FALSE(form->MenuStandard());
    form->accept();
    window.Store(*form);
  }
  EXPECT_EQ(window.SaveAndReopen(), bytes);
}

// Whether a tab counts as standard must not be decided by comparing its content with the standard
// menu at OK, since that menu has gained an entry by then.
TEST(LmxMenuEditForm, UntouchedStandardTabsStoreNoFilter) {
  EditorWindow window;
  auto form = window.OpenEditor();
  // The standard menu changes after loading: still no filter.
  window.standardMenu.addMenu(u"&Neu"_qs);
  form->accept();
  // The flags are cleared beforehand so that finding them set afterwards can only be the work of
  // Store.
  window.menu.NoFilter = false;
  window.toolbar.NoFilter = false;
  window.accel.NoFilter = false;
  window.Store(*form);
  EXPECT_TRUE(window.menu.NoFilter);
  EXPECT_TRUE(window.menu.Items.empty());
  EXPECT_TRUE(window.toolbar.NoFilter);
  EXPECT_TRUE(window.accel.NoFilter);
}

TEST(LmxMenuEditForm, RefusesValuesTheNodeCannotTake) {
  EditorWindow window;
  platform::ui::ModalDriver driver;
  auto form = window.OpenEditor();
  QTreeWidget& tree = form->MenuTree();
  QTreeWidgetItem* root = tree.topLevelItem(0);
  QTreeWidgetItem* edit = root->child(0);     // "&Bearbeiten", with children
  QTreeWidgetItem* separator = edit->child(1); // "-"
  QTreeWidgetItem* item = edit->child(0);      // "&Neue Datensätze eingeben"
  ASSERT_EQ(separator->text(0), u"-"_qs);

  // The order matters: the two accepted entries come last because they change the node the
  // refusals above rely on. "Suchen" collides with the sibling "&Suchen", so the comparison
  // ignores the ampersand.
  const struct {
    QTreeWidgetItem* node;
    const char16_t* property;
    const char16_t* value;
    const char16_t* reason; // null: taken
  } cases[] = {
      {edit, u"Caption", u"", u"Haupt- und Untermenüpunkte müssen einen gültigen Bezeichner besitzen"},
      {edit, u"Command", u"Rechnung", u"Haupt- und Untermenüs können keine Aktionen auslösen"},
      {separator, u"Command", u"Rechnung", u"Trennlinien im Menü können keine Aktionen auslösen"},
      {item, u"Caption", u"", u"Menüpunkte müssen einen gültigen Bezeichner besitzen"},
      {item, u"Caption", u"Suchen", u"Bezeichner existiert bereits"},
      {item, u"Command", u"Gibt es nicht", u"Unbekannter Befehl"},
      {item, u"Command", u"Rechnung", nullptr},
      {item, u"Caption", u"Neu", nullptr},
  };
  for (const auto& c : cases) {
    const QString property = QString::fromUtf16(c.property);
    const QString value = QString::fromUtf16(c.value);
    SCOPED_TRACE(property.toStdString() + "=" + value.toStdString());
    // Selecting the node decides what the inspector shows, so it has to come before the old value
    // is read.
    tree.setCurrentItem(c.node);
    const QString before = form->MenuInspector().ValueText(form->MenuInspector().IndexOf(property));
    const size_t messages = driver.Records().size();
    Enter(form->MenuInspector(), property, value);
    const QString after = form->MenuInspector().ValueText(form->MenuInspector().IndexOf(property));
    if (c.reason == nullptr) {
      EXPECT_EQ(driver.Records().size(), messages);
      EXPECT_EQ(after, value);
    } else {
      ASSERT_FALSE(driver.Records().empty());
      // The six refusals differ in property, value or reason, so a message left over from an
      // earlier case cannot satisfy a later one.
      EXPECT_EQ(driver.Records().back().Text, u"Unzulässiger Eigenschaftswert <%1> = [%2]\r\n"_qs.arg(property, value) +
                                                  QString::fromUtf16(c.reason));
      if (!value.isEmpty()) {
        EXPECT_EQ(after, before);
      }
    }
  }
}

TEST(LmxMenuEditForm, AShortcutDefinedTwiceKeepsTheDialogOpen) {
  EditorWindow window;
  platform::ui::ModalDriver driver;
  auto form = window.OpenEditor();
  ASSERT_EQ(form->AccelList().count(), 1); // Strg+N of the standard set
  // The new entry becomes row 1 and is given Strg+N piece by piece. It runs a different command
  // from row 0, so it is the key combination alone that makes it a duplicate.
  Click(*form, 2, u"Anhängen"_qs);
  Enter(form->AccelInspector(), u"Command"_qs, u"Rechnung"_qs);
  Choose(form->AccelInspector(), u"Key"_qs, u"N"_qs);
  Enter(form->AccelInspector(), u"AdditionalKeys.akCtrl"_qs, u"True"_qs);
  // Moves away from the shortcut tab, so that finding tab 2 in front afterwards proves that accept
  // switched to the faulty entry.
  form->Tabs().setCurrentIndex(0);

  form->accept();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Tabs().currentIndex(), 2);
  EXPECT_EQ(form->AccelList().currentRow(), 1);
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Caption, u"Fehler"_qs);
  EXPECT_EQ(driver.Records()[0].Text,
            u"Fehler in benutzerdefinierten Tastenkürzeln\r\nMehrfache Definition für Tastenkürzel [Strg+N]"_qs);

  // Cancelling skips the check: the duplicate is still there, yet the dialog closes and the
  // message count stays at one.
  form->reject();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(driver.Records().size(), 1u);
}

TEST(LmxMenuEditForm, AButtonTakesALoadedPictureAndThePreviewShowsTreeAndList) {
  EditorWindow window;
  platform::ui::ModalDriver driver;
  nvxtest::TempDir dir;
  const std::string picture = dir.File("rot.bmp");
  QImage red(16, 16, QImage::Format_RGB32);
  red.fill(Qt::red);
  ASSERT_TRUE(red.save(QString::fromStdString(picture), "BMP"));

  auto form = window.OpenEditor();
  // The new button follows the three standard entries, two commands and a separator, and so has
  // index 3 in the list, the preview and the stored filter.
  Click(*form, 1, u"Anhängen"_qs);
  Enter(form->ToolInspector(), u"Command"_qs, u"Rechnung"_qs);
  // The answer is set before the click because the file dialog opens and returns inside it.
  driver.AnswerOpenFile(QString::fromStdString(picture));
  QTest::mouseClick(RowEditor(form->ToolInspector(), u"Image"_qs).DialogButton(), Qt::LeftButton);
  EXPECT_EQ(RowEditor(form->ToolInspector(), u"Image"_qs).Text(), u"(Bild)"_qs);
  EXPECT_FALSE(form->ToolList().item(3)->icon().isNull());

  driver.AnswerDialog([](QDialog& Preview) {
    EXPECT_EQ(Preview.windowTitle(), u"Vorschau Menü Designer"_qs);
    const QMenuBar* menu = Preview.findChild<QMenuBar*>();
    const QToolBar* bar = Preview.findChild<QToolBar*>();
    EXPECT_TRUE(menu != nullptr && bar != nullptr);
    // The callback has to return an int, which rules out the ASSERT macros, so it leaves by hand
    // before using a null pointer.
    if (menu == nullptr || bar == nullptr) return int(QDialog::Rejected);
    EXPECT_EQ(MenuLines(*menu), (std::vector<std::string>{"0 &Bearbeiten", "1 &Neue Datensätze eingeben", "1 -",
                                                          "1 &Suchen", "2 &Anfang der Tabelle"}));
    EXPECT_EQ(bar->actions().size(), 4);
    EXPECT_TRUE(bar->actions()[1]->isSeparator());
    EXPECT_FALSE(bar->actions()[3]->icon().isNull());
    return int(QDialog::Accepted);
  });
  // Found by its object name rather than through Click, which looks for buttons on a given tab.
  // The callback above runs during this click.
  QTest::mouseClick(form->findChild<QPushButton*>(u"Vorschau"_qs), Qt::LeftButton);
  EXPECT_EQ(driver.Unanswered(), 0);

  form->accept();
  window.Store(*form);
  ASSERT_EQ(window.toolbar.Buttons.size(), 4u);
  const TToolDef& button = window.toolbar.Buttons[3];
  EXPECT_EQ(button.Command, kUserActionCommand);
  // Decodes the stored bytes explicitly as BMP. The size and one pixel are compared, which shows
  // that the picture survived loading and storing.
  const QImage stored = QImage::fromData(button.Glyph.data(), static_cast<int>(button.Glyph.size()), "BMP");
  EXPECT_EQ(stored.size(), QSize(16, 16));
  EXPECT_EQ(stored.pixelColor(3, 3), QColor(Qt::red));
}
