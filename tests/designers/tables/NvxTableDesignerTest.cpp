// The table designer on real tables in a temporary database, driven by
// mouse and keys: a new table made column by column, restructures that keep
// every record and the table's protection, the change list, the checks
// before applying, engine refusals that leave the table as it was, progress
// with the caller's handler put back, and tables shown view-only.

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

#include "api/dataset/NvxDataSetErrors.h"
#include "designers/tables/NvxColumnPropsEditor.h"
#include "designers/tables/NvxDiffDlg.h"
#include "designers/tables/NvxTableDesigner.h"
#include "designers/tables/NvxTableProperties.h"
#include "designers/tables/NvxTablePropsEditor.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/designers/tables/TableDesignerFixture.h"

using designers::TNvxTableDesigner;
using designers::TTableStructureDifferenceDlg;
using designers::tabletest::ClickButton;
using designers::tabletest::ColumnsOf;
using designers::tabletest::TTestColumn;
using designers::tabletest::TypeIntoAndLeave;
using nvx::dataset::TNvxDataType;
using platform::ui::ModalDriver;

namespace {

constexpr TNvxDataType kStringColumn = TNvxDataType::dtString;
constexpr TNvxDataType kAutoNumberType = TNvxDataType::dtAutoInc;

const QString kDesignerAutoNumberMessage = QString::fromUtf8(
    "Die Eigenschaft \"Anzeigeinformation\" der Spalte vom Typ AutoNummer beinhaltet einen ungültigen Wert.Bitte "
    "selektieren Sie die Spalte und ersetzen Sie den Wert mit einer gültigen Indexdefinition oder wählen Sie in der "
    "Liste eine Tabellen-Spalte, die dem wichtigstem Sortierkriterium entspricht.");

// A grab kept beside the test program, for a person to look at.
void KeepDesignerGrab(QWidget& Window, const char* Name) {
  // The result of save is not looked at, so a folder that cannot be written to does not fail a
  // test.
  Window.grab().save(QString::fromStdString((std::filesystem::current_path() / Name).string()));
}

// Answers the change list: keeps its rows (and a grab when named), then OK (or Abbruch).
void AnswerChangeList(ModalDriver& Driver, QStringList& Rows, bool Confirm = true, const char* Grab = nullptr) {
  // Must be queued before the click that opens the dialog, since that click does not return until
  // the dialog is closed. Rows is held by reference and has to live until then.
  Driver.AnswerDialog([&Rows, Confirm, Grab](QDialog& Dialog) {
    // The cast to a reference throws when some other dialog appears, so a wrong order of dialogs
    // does not pass unnoticed.
    auto& list = dynamic_cast<TTableStructureDifferenceDlg&>(Dialog);
    Rows = list.Rows();
    if (Grab != nullptr) KeepDesignerGrab(Dialog, Grab);
    ClickButton(Confirm ? list.OkBtn : list.CancelBtn);
    // The button has already closed the dialog and set its result, which is handed on as the
    // answer.
    return Dialog.result();
  });
}

// Mouse events of an item view go to its viewport, and visualItemRect is in viewport coordinates,
// so the click uses both. The row must exist.
void SelectDesignerRow(TNvxTableDesigner& Designer, int Row) {
  QTreeWidget& list = *Designer.ColumnListView;
  const QRect rect = list.visualItemRect(list.topLevelItem(Row));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rect.center());
}

QStringList DesignerListRows(const TNvxTableDesigner& Designer) {
  QStringList rows;
  for (int i = 0; i < Designer.ColumnListView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = Designer.ColumnListView->topLevelItem(i);
    // Gives position, name and type as one string, such as \"1|Spalte1|Zeichenkette\", so a whole
    // list can be compared at once.
    rows << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
  }
  return rows;
}

int DesignerCurrentRow(const TNvxTableDesigner& Designer) {
  // Gives -1 when the list has no current item.
  return Designer.ColumnListView->indexOfTopLevelItem(Designer.ColumnListView->currentItem());
}

// Moves the type list of the selected column by Steps entries.
void StepColumnType(TNvxTableDesigner& Designer, int Steps) {
  for (int i = 0; i < std::abs(Steps); ++i)
    QTest::keyClick(Designer.ColumnEditor->DataTypeBox, Steps > 0 ? Qt::Key_Down : Qt::Key_Up);
}

QStringList MessageTexts(const ModalDriver& Driver) {
  QStringList texts;
  // The driver also records dialogs such as the change list; these are left out, so an empty
  // result means that no message was shown.
  for (const platform::ui::TModalRecord& record : Driver.Records())
    if (record.Kind == platform::ui::TModalRequestKind::Message) texts << record.Text;
  return texts;
}

class NvxTableDesignerTest : public designers::tabletest::TableDesignerTest {};

} // namespace

TEST_F(NvxTableDesignerTest, NewTableByMouseAndKeys) {
  nvx::dataset::TNvxTable& table = NewTable("Kunden");
  table.SetTableLevel(3);
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(true);
  designer.show();
  // A table without columns cannot be made, so OK stays off until the first one is added.
  EXPECT_FALSE(designer.OkBtn->isEnabled());

  ClickButton(designer.AddColumnBtn);
  EXPECT_EQ(DesignerListRows(designer), QStringList{u"1|Spalte1|Zeichenkette"_qs});
  EXPECT_EQ(designer.ColumnEditor->SizeEdit->text(), u"20"_qs);
  EXPECT_TRUE(designer.OkBtn->isEnabled());
  ClickButton(designer.AddColumnBtn);
  // One entry below the string type is Integer. The key goes to the type box of the column just
  // added, which is the current one.
  StepColumnType(designer, 1);
  EXPECT_EQ(DesignerListRows(designer), (QStringList{u"1|Spalte1|Zeichenkette"_qs, u"2|Spalte2|Integer"_qs}));
  SelectDesignerRow(designer, 0);
  // The list takes the new name once the field is left, which is why the helper types and then
  // leaves.
  TypeIntoAndLeave(designer.ColumnEditor->NameEdit, u"Name"_qs);
  TypeIntoAndLeave(designer.ColumnEditor->SizeEdit, u"30"_qs);
  EXPECT_EQ(DesignerListRows(designer)[0], u"1|Name|Zeichenkette"_qs);

  // Without an auto-number column OK asks; Yes adds one and stays open.
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdYes);
  ClickButton(designer.OkBtn);
  EXPECT_TRUE(designer.isVisible());
  EXPECT_EQ(DesignerListRows(designer).last(), u"3|Laufende_Nummer|AutoNummer"_qs);
  // The added column is the third, index 2, and becomes the current one so that the user sees what
  // was added.
  EXPECT_EQ(DesignerCurrentRow(designer), 2);
  // Answering the question does not create the table yet; that takes a second OK and the change
  // list.
  EXPECT_FALSE(table.GetExists());

  KeepDesignerGrab(designer, "tabledesigner-new-table.png");
  QStringList changes;
  AnswerChangeList(driver, changes, true, "tabledesigner-change-list.png");
  ClickButton(designer.OkBtn);
  EXPECT_EQ(driver.Unanswered(), 0);
  // New columns have no stored number, so the part before the bar is empty.
  EXPECT_EQ(changes, (QStringList{u"|Name neu."_qs, u"|Spalte2 neu."_qs, u"|Laufende_Nummer neu."_qs}));
  EXPECT_EQ(designer.result(), QDialog::Accepted);

  const std::vector<TTestColumn> expected{{"Name", kStringColumn, 30}, {"Spalte2", TNvxDataType::dtInteger, 0},
                                      {"Laufende_Nummer", kAutoNumberType, 0}};
  // Checked against what the database holds, not against the designer's own copy of the
  // definitions.
  const auto stored = Stored("Kunden");
  EXPECT_EQ(stored.Columns, expected);
  EXPECT_EQ(stored.Level, 3);

  // Opened again on the stored table, the designer shows the same columns.
  nvx::dataset::TNvxTable& again = NewTable("Kunden");
  TNvxTableDesigner second;
  second.SetTable(&again);
  second.SetNewTable(false);
  EXPECT_EQ(ColumnsOf(second.WorkDefs()), expected);
  EXPECT_EQ(DesignerListRows(second).size(), 3);
  EXPECT_EQ(DesignerCurrentRow(second), 2) << "the last column is shown";
  EXPECT_FALSE(again.Active()) << "the designer leaves a closed table closed";
}

TEST_F(NvxTableDesignerTest, DefaultColumnNamesSkipTakenNumbersAndStartAgain) {
  nvx::dataset::TNvxTable& table = NewTable("Namen");
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(true);
  ClickButton(designer.AddColumnBtn);
  TypeIntoAndLeave(designer.ColumnEditor->NameEdit, u"Spalte2"_qs);
  ClickButton(designer.AddColumnBtn);
  // The next default name would be Spalte2, which the renamed column already has, so it becomes
  // Spalte3. The free name Spalte1 is not gone back to while columns remain.
  EXPECT_EQ(DesignerListRows(designer), (QStringList{u"1|Spalte2|Zeichenkette"_qs, u"2|Spalte3|Zeichenkette"_qs}));
  ClickButton(designer.DeleteColumnBtn);
  EXPECT_EQ(DesignerCurrentRow(designer), 0) << "the row before the deleted last one";
  ClickButton(designer.DeleteColumnBtn);
  EXPECT_FALSE(designer.OkBtn->isEnabled());
  ClickButton(designer.AddColumnBtn);
  // With the list emptied, the numbering starts again at 1.
  EXPECT_EQ(DesignerListRows(designer), QStringList{u"1|Spalte1|Zeichenkette"_qs});
  // Moving: down and up again, not beyond the ends.
  ClickButton(designer.AddColumnBtn);
  // The column just added is current, so the buttons act on it. The first click brings it to the
  // top and the second must do nothing. The numbers in front follow the position, not the column.
  ClickButton(designer.ColumnUpBtn);
  ClickButton(designer.ColumnUpBtn);
  EXPECT_EQ(DesignerListRows(designer), (QStringList{u"1|Spalte2|Zeichenkette"_qs, u"2|Spalte1|Zeichenkette"_qs}));
  EXPECT_EQ(DesignerCurrentRow(designer), 0);
}

TEST_F(NvxTableDesignerTest, RestructureKeepsEveryRecordAndShowsEveryChange) {
  constexpr int32_t kRecords = 10000;
  nvx::dataset::TNvxTable& table = MakeTable(
      "Adressen", {{"Nr", kAutoNumberType}, {"Name", kStringColumn, 20}, {"Ort", kStringColumn, 20}}, kRecords);
  int callerProgress = 0;
  // The caller's own handler, counted so that the test can tell who got the progress: it must stay
  // silent during the restructure and be in place again afterwards.
  table.OnProgress = [&callerProgress](nvx::dataset::TNvxDataSet&, uint8_t, bool&) { ++callerProgress; };
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(false);
  designer.show();
  SelectDesignerRow(designer, 1);
  TypeIntoAndLeave(designer.ColumnEditor->NameEdit, u"Nachname"_qs);
  TypeIntoAndLeave(designer.ColumnEditor->SizeEdit, u"40"_qs);

  ModalDriver driver;
  QStringList changes;
  AnswerChangeList(driver, changes);
  // Seen while the restructure runs (the progress lets events through).
  bool seen = false, enabledMeanwhile = true;
  QString statusMeanwhile;
  // A timer of 0 fires as soon as events are processed. The click below blocks until the
  // restructure is over, so this is the way to look at the designer in between. enabledMeanwhile
  // starts as true so that a timer that does not fire fails the check.
  QTimer::singleShot(0, &designer, [&] {
    seen = true;
    enabledMeanwhile = designer.isEnabled();
    statusMeanwhile = designer.StatusLabel->text();
  });
  ClickButton(designer.OkBtn);
  // One column with two changes gives two rows, both with its stored number 2 and its old name.
  EXPECT_EQ(changes, (QStringList{u"2|Name umbenannt."_qs, u"2|Name vergrößert."_qs}));
  EXPECT_EQ(designer.result(), QDialog::Accepted);
  EXPECT_TRUE(MessageTexts(driver).isEmpty());
  EXPECT_TRUE(seen);
  // The designer is disabled while events are let through, so that no click or key can change the
  // columns during the restructure.
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_EQ(statusMeanwhile, u"Restrukturieren"_qs);
  EXPECT_TRUE(designer.isEnabled());
  EXPECT_EQ(designer.StatusLabel->text(), u"Fortschritt"_qs);
  EXPECT_EQ(callerProgress, 0) << "the designer's handler reported the restructure";
  bool stop = false;
  // Calls the table's handler directly; the counter goes to 1 only if it is the lambda set above.
  table.OnProgress(table, 50, stop);
  EXPECT_EQ(callerProgress, 1) << "the caller's handler is back";
  EXPECT_FALSE(table.Active());

  const auto stored = Stored("Adressen");
  EXPECT_EQ(stored.Columns, (std::vector<TTestColumn>{
                                {"Nr", kAutoNumberType}, {"Nachname", kStringColumn, 40}, {"Ort", kStringColumn, 20}}));
  EXPECT_EQ(stored.Records, kRecords);
  const std::vector<std::string> names = Values("Adressen", "Nachname");
  // Must stop the test on a wrong count, since front and back on an empty vector are undefined.
  ASSERT_EQ(names.size(), static_cast<size_t>(kRecords));
  // The values are read under the new name, so the contents followed the column through its
  // rename.
  EXPECT_EQ(names.front(), "Wert 1");
  EXPECT_EQ(names.back(), "Wert 10000");
}

TEST_F(NvxTableDesignerTest, ProtectedTableKeepsItsMethodAndKey) {
  // A password-protected table (data in the clear): its key is no
  // "password;number" pair, and it must not become one.
  MakeTable("Geheim", {{"Nr", kAutoNumberType}, {"Name", kStringColumn, 20}}, 3, 3, temProtection, u"pw");
  // Opened with the key it was made with; the designer has to carry method and key over without
  // the user typing them again.
  nvx::dataset::TNvxTable& table = NewTable("Geheim", u"pw");
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(false);
  EXPECT_EQ(designer.TableEditor->MethodComboBox->currentText(), u"Nur Passwortschutz"_qs);
  EXPECT_EQ(designer.TableEditor->PasswordEdit->echoMode(), QLineEdit::Password);
  ClickButton(designer.AddColumnBtn);
  ModalDriver driver;
  QStringList changes;
  AnswerChangeList(driver, changes);
  ClickButton(designer.OkBtn);
  EXPECT_EQ(changes, QStringList{u"|Spalte2 neu."_qs}) << "no change of the protection is listed";
  EXPECT_EQ(designer.result(), QDialog::Accepted);

  // Reading with the old key checks that the key itself survived, and the method is compared
  // separately.
  const auto stored = Stored("Geheim", u"pw");
  EXPECT_EQ(stored.Method, temProtection);
  EXPECT_EQ(stored.Records, 3);
  EXPECT_EQ(stored.Columns.size(), 3u);
}

TEST_F(NvxTableDesignerTest, InvalidIndexDefinitionRestoresAndSelectsTheAutoNumberColumn) {
  // The failure comes from the engine in the middle of creating the table, so this covers what has
  // to be undone: the table's definitions go back, while the designer's columns stay.
  nvx::dataset::TNvxTable& table = NewTable("Fehler");
  table.SetTableLevel(3);
  // An index over a column the table will not have: the engine answers -18.
  table.IndexDefs().Add("Kaputt", "Fehlt", {});
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(true);
  designer.show();
  ClickButton(designer.AddColumnBtn);
  ModalDriver driver;
  // Yes adds the auto-number column, as row 1, which the error message later points at.
  driver.AnswerMessage(platform::ui::IdYes);
  ClickButton(designer.OkBtn);
  // Leaves the auto-number column on purpose; otherwise the check that the designer selects it
  // after the error would hold without its doing anything.
  SelectDesignerRow(designer, 0);
  QStringList changes;
  // Two answers for one click: first the change list is confirmed, then the message about the
  // refusal is closed.
  AnswerChangeList(driver, changes);
  driver.AnswerMessage(platform::ui::IdOk);
  ClickButton(designer.OkBtn);
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(MessageTexts(driver).last(), kDesignerAutoNumberMessage);
  EXPECT_EQ(DesignerCurrentRow(designer), 1) << "the auto-number column is selected";
  EXPECT_EQ(designer.ColumnEditor->NameEdit->text(), u"Laufende_Nummer"_qs);
  EXPECT_NE(designer.result(), QDialog::Accepted);
  EXPECT_TRUE(designer.isVisible());
  // The table had no definitions before OK. Whatever was entered for the attempt must be gone, or
  // a later use of this table object would work with columns that do not exist.
  EXPECT_EQ(table.FieldDefsNvx().GetCount(), 0) << "the table's definitions are put back";
  EXPECT_FALSE(Exists("Fehler"));
  EXPECT_EQ(designer.WorkDefs().GetCount(), 2) << "the working copy stays as the user left it";
}

TEST_F(NvxTableDesignerTest, EngineRefusalShowsItsWholeMessageAndLeavesTheTable) {
  const std::vector<TTestColumn> columns{
      {"Nr", kAutoNumberType}, {"Name", kStringColumn, 20}, {"Notiz", TNvxDataType::dtWideString, 20}};
  MakeTable("Posten", columns, 25);
  // The same change made directly gives the message the designer must show:
  // level 2 has no Unicode columns.
  std::string direct;
  {
    nvx::dataset::TNvxTable& other = NewTable("Posten");
    other.Open();
    other.SetTableLevel(2);
    // The wording comes from the engine itself, so the test does not repeat it. Without an
    // exception direct stays empty, and the assertion after the block ends the test.
    try {
      other.AlterTable();
    } catch (const nvx::dataset::ENorvexError& error) {
      direct = error.what();
    }
    // Closed before the designer works on the same stored table through another table object.
    other.Close();
  }
  ASSERT_FALSE(direct.empty()) << "the engine refuses a column type the table's level does not have";

  nvx::dataset::TNvxTable& table = NewTable("Posten");
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(false);
  designer.show();
  // Goes from level 3 to level 2, the same change as the direct attempt above.
  QTest::keyClick(designer.TableEditor->TableLevelComboBox, Qt::Key_Up);
  ModalDriver driver;
  QStringList changes;
  AnswerChangeList(driver, changes);
  driver.AnswerMessage(platform::ui::IdOk);
  ClickButton(designer.OkBtn);
  EXPECT_EQ(changes, QStringList{u"|Version der Tabelle geändert."_qs});
  // Exactly one message, equal to the engine's text in full and not shortened or wrapped in words
  // of the designer's.
  EXPECT_EQ(MessageTexts(driver), QStringList{QString::fromStdString(direct)});
  EXPECT_TRUE(designer.isVisible());
  EXPECT_TRUE(designer.isEnabled());
  EXPECT_FALSE(table.Active());
  // Both sides are checked: the table object has its old level and columns back, and the stored
  // table still has its 25 records.
  EXPECT_EQ(table.TableLevel(), 3);
  EXPECT_EQ(ColumnsOf(table.FieldDefsNvx()), columns);
  const auto stored = Stored("Posten");
  EXPECT_EQ(stored.Columns, columns);
  EXPECT_EQ(stored.Level, 3);
  EXPECT_EQ(stored.Records, 25);
}

TEST_F(NvxTableDesignerTest, NoChangeIsSaidAndCancellingTheListChangesNothing) {
  MakeTable("Ruhig", {{"Nr", kAutoNumberType}, {"Name", kStringColumn, 20}}, 4);
  nvx::dataset::TNvxTable& table = NewTable("Ruhig");
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(false);
  designer.show();
  ModalDriver driver;
  QStringList changes;
  // Answers with the cancel button, so the reorganisation that the list announces must not start.
  AnswerChangeList(driver, changes, false);
  ClickButton(designer.OkBtn);
  EXPECT_EQ(changes, (QStringList{u"|Keine Änderungen"_qs, u"|Die Tabelle wird ohne Änderung reorganisiert."_qs}));
  // MatchFixedString ignores case. The table itself is among the targets, since it belongs to the
  // same database.
  EXPECT_GE(designer.ColumnEditor->LinkedTableBox->findText(u"Ruhig"_qs, Qt::MatchFixedString), 0)
      << "the database's tables are offered as link targets";
  EXPECT_TRUE(designer.isVisible());
  EXPECT_EQ(Stored("Ruhig").Records, 4);
}

TEST_F(NvxTableDesignerTest, ChecksBeforeApplyingRefuseAndKeepTheDialogOpen) {
  const struct {
    const char* Case;
    // Puts one fault into the first column, or into the table's protection, with row 0 selected.
    std::function<void(TNvxTableDesigner&)> Edit;
    const char* Message;
  } cases[] = {
      {"unicode column without a size",
       [](TNvxTableDesigner& d) {
         // The Unicode string type lies 15 entries below the plain string type in the list.
         StepColumnType(d, 15);
         d.WorkDefs().GetItem(0).SetSize(0); // as a definition given by a caller may be
       },
       "Size must be between 1 and 255."},
      {"link without its table", [](TNvxTableDesigner& d) { StepColumnType(d, 10); },
       "Der Name der verknüpften Tabelle muss angegeben werden."},
      {"key number without password", [](TNvxTableDesigner& d) { TypeIntoAndLeave(d.TableEditor->KeyEdit, u"5"_qs); },
       "Es ist nicht möglich eine Tabelle nur mit einem Schlüssel zu schützen. Ein Passwort muss zusätzlich "
       "angegeben werden."},
  };
  for (const auto& c : cases) {
    // Every case can use the same name because none may create the table, which is checked at the
    // end of each pass.
    nvx::dataset::TNvxTable& table = NewTable("Pruefung");
    table.SetTableLevel(3);
    TNvxTableDesigner designer;
    designer.SetTable(&table);
    designer.SetNewTable(true);
    designer.show();
    ClickButton(designer.AddColumnBtn);
    ClickButton(designer.AddColumnBtn);
    SelectDesignerRow(designer, 0);
    c.Edit(designer);
    // Moves away from the column at fault, so that the later check shows the designer selecting it
    // again.
    SelectDesignerRow(designer, 1);
    ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    ClickButton(designer.OkBtn);
    EXPECT_EQ(MessageTexts(driver), QStringList{QString::fromUtf8(c.Message)}) << c.Case;
    // One answer was queued and one was used. The checks come before the question about the
    // auto-number column, which these tables also lack.
    EXPECT_EQ(driver.Unanswered(), 0) << c.Case << ": no change list, no question";
    EXPECT_TRUE(designer.isVisible()) << c.Case;
    EXPECT_FALSE(Exists("Pruefung")) << c.Case;
    // The message starting with E is the one about the key number. It concerns the table and not a
    // column, so no row is expected to be selected for it.
    if (c.Message[0] != 'E') {
      EXPECT_EQ(DesignerCurrentRow(designer), 0) << c.Case << ": the column at fault is selected";
    }
  }
}

TEST_F(NvxTableDesignerTest, CancelAsksOnlyWhenSomethingChanged) {
  MakeTable("Frage", {{"Nr", kAutoNumberType}, {"Name", kStringColumn, 20}}, 0);
  nvx::dataset::TNvxTable& table = NewTable("Frage");
  {
    TNvxTableDesigner designer;
    designer.SetTable(&table);
    designer.SetNewTable(false);
    designer.show();
    ModalDriver driver;
    ClickButton(designer.CancelBtn);
    // Nothing was edited, so cancelling closes at once, without any question or dialog.
    EXPECT_TRUE(driver.Records().empty());
    EXPECT_EQ(designer.result(), QDialog::Rejected);
  }
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(false);
  designer.show();
  ClickButton(designer.AddColumnBtn);
  ModalDriver driver;
  // No means that the edits are kept and the designer stays open.
  driver.AnswerMessage(platform::ui::IdNo);
  ClickButton(designer.CancelBtn);
  EXPECT_TRUE(designer.isVisible());
  driver.AnswerMessage(platform::ui::IdYes);
  // Escape has to take the same path as the button, question included; closing straight away would
  // lose the edits.
  QTest::keyClick(&designer, Qt::Key_Escape);
  // Two equal entries, one from the button and one from Escape.
  EXPECT_EQ(MessageTexts(driver), (QStringList(2, u"Wollen Sie alle eingetragenen Änderungen verwerfen?"_qs)));
  EXPECT_FALSE(designer.isVisible());
  EXPECT_EQ(designer.result(), QDialog::Rejected);
  EXPECT_EQ(Stored("Frage").Columns.size(), 2u);
}

TEST_F(NvxTableDesignerTest, LevelFourAndFiveTablesAreRestructuredWithTheirLevelAndProtection) {
  struct Case {
    int16_t Level;
    TNvxEncryptionMethod Method;
    std::u16string Key;
  };
  const Case cases[] = {{4, temDefault, u""}, {4, temBlowfish, u"fisch"}, {5, temRijndael, u"k"}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Neu" + std::to_string(++n);
    SCOPED_TRACE(name);
    MakeTable(name, {{"Nr", kAutoNumberType}, {"Name", kStringColumn, 20}}, 3, c.Level, c.Method, c.Key);
    // The method is read back from the stored table and not taken from the case, so the test does
    // not depend on what temDefault is stored as.
    const uint8_t method = Stored(name, c.Key).Method;
    nvx::dataset::TNvxTable& table = NewTable(name, c.Key);
    TNvxTableDesigner designer;
    designer.SetTable(&table);
    designer.SetNewTable(false);
    designer.show();
    EXPECT_FALSE(designer.ReadOnly());
    EXPECT_EQ(designer.TableEditor->TableLevelComboBox->currentText(), QString::number(c.Level));
    // Unlike the level 3 table in the refusal test, whose level is changed through this box, these
    // levels are fixed once the table exists.
    EXPECT_FALSE(designer.TableEditor->TableLevelComboBox->isEnabled()) << "the level stays";
    EXPECT_TRUE(designer.TableEditor->MethodComboBox->isEnabled());
    // The entries of the box are in the order of the method numbers, so index and number can be
    // compared directly.
    EXPECT_EQ(designer.TableEditor->MethodComboBox->currentIndex(), int(method));
    ClickButton(designer.AddColumnBtn);
    ModalDriver driver;
    QStringList changes;
    AnswerChangeList(driver, changes);
    ClickButton(designer.OkBtn);
    EXPECT_EQ(changes, QStringList{u"|Spalte2 neu."_qs}) << "no change of level or protection is listed";
    EXPECT_EQ(designer.result(), QDialog::Accepted);

    const auto stored = Stored(name, c.Key);
    EXPECT_EQ(stored.Level, c.Level);
    EXPECT_EQ(stored.Method, method);
    EXPECT_EQ(stored.Records, 3);
    EXPECT_EQ(stored.Columns.size(), 3u);
  }
}

TEST_F(NvxTableDesignerTest, RunFromTheFrameForEachMode) {
  nvx::dataset::TNvxTable& table = NewTable("Liste");
  table.SetTableLevel(3);
  ModalDriver driver;
  QStringList changes;
  // Runs later, when NvxRunTableDesigner shows the dialog. The click on OK inside it uses up the
  // two answers queued below while this one is still being carried out, so the order of queueing
  // is the order of appearance.
  driver.AnswerDialog([](QDialog& Dialog) {
    auto& designer = dynamic_cast<TNvxTableDesigner&>(Dialog);
    EXPECT_FALSE(designer.ReadOnly());
    ClickButton(designer.AddColumnBtn);
    ClickButton(designer.OkBtn);
    return Dialog.result();
  });
  // No goes on without an auto-number column, which is why the stored table has just Spalte1.
  driver.AnswerMessage(platform::ui::IdNo); // no auto-number column
  AnswerChangeList(driver, changes);
  EXPECT_TRUE(designers::NvxRunTableDesigner(nullptr, table, designers::TNvxTableDesignerMode::NewTable));
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(Stored("Liste").Columns, (std::vector<TTestColumn>{{"Spalte1", kStringColumn, 20}}));

  for (const auto mode :
       {designers::TNvxTableDesignerMode::ViewStructure, designers::TNvxTableDesignerMode::EditStructure}) {
    nvx::dataset::TNvxTable& existing = NewTable("Liste");
    const bool viewOnly = mode == designers::TNvxTableDesignerMode::ViewStructure;
    // Both modes show the same column and differ in ReadOnly. Cancelling an unchanged table asks
    // nothing, so no further answer is queued, and the run reports false.
    driver.AnswerDialog([viewOnly](QDialog& Dialog) {
      auto& designer = dynamic_cast<TNvxTableDesigner&>(Dialog);
      EXPECT_EQ(designer.ReadOnly(), viewOnly);
      EXPECT_EQ(DesignerListRows(designer), QStringList{u"1|Spalte1|Zeichenkette"_qs});
      ClickButton(designer.CancelBtn);
      return Dialog.result();
    });
    EXPECT_FALSE(designers::NvxRunTableDesigner(nullptr, existing, mode));
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

// At its first size neither the column list nor the column's page scrolls
// sideways, whichever type the column has.
TEST_F(NvxTableDesignerTest, AtItsFirstSizeNothingScrollsSideways) {
  ModalDriver driver;
  nvx::dataset::TNvxTable& table = NewTable("Kunden");
  TNvxTableDesigner designer;
  designer.SetTable(&table);
  designer.SetNewTable(true);
  designer.show();
  // The window must really be laid out on screen first; before that the widths say nothing about
  // its first size.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&designer));
  ClickButton(designer.AddColumnBtn);
  auto* page = designer.ColumnsTabSheet->findChild<QScrollArea*>();
  ASSERT_NE(page, nullptr);
  QComboBox& types = *designer.ColumnEditor->DataTypeBox;
  for (int type = 0; type < types.count(); ++type) {
    SCOPED_TRACE(types.itemText(type).toStdString());
    // The distance from the present entry, so the loop reaches each type whatever the starting
    // entry is. The assertion below stops the test if a key press did not get there.
    StepColumnType(designer, type - types.currentIndex());
    ASSERT_EQ(types.currentIndex(), type);
    // A new type can change what the editor page shows, and Qt carries out the layout through
    // events; without this the scroll bars could still have the values of the type before.
    QCoreApplication::processEvents();
    // A maximum of 0 means there is nothing to scroll, whether or not the bar is visible. On
    // failure the two widths tell how much is lacking.
    EXPECT_EQ(page->horizontalScrollBar()->maximum(), 0)
        << page->viewport()->width() << " of " << designer.ColumnEditor->minimumSizeHint().width();
    EXPECT_EQ(designer.ColumnListView->horizontalScrollBar()->maximum(), 0);
  }
}
