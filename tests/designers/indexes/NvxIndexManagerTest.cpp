// The index manager and the index definition dialog on real tables: a new
// index as the engine reads it back with its figures, a change that fails
// over duplicates keeping the old unique index, directions of columns whose
// names contain each other, a damaged index repaired, the dialog's texts and
// limits by table level, and refusals shown with the engine's whole message.

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "designers/indexes/NvxIndexDescriptions.h"
#include "designers/indexes/NvxIndexManagerFrm.h"
#include "designers/indexes/NvxNewIndexDlg.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/designers/indexes/DesignerTestDatabase.h"

namespace {

using designers::TIndexDefinition;
using designers::TIndexManagerFrm;
using designers::test::TColumn;
using nvx::dataset::TNvxDataType;
using platform::ui::ModalDriver;

// A person's choice of one available column, with its direction.
void AddIndexField(TIndexDefinition& Dialog, const QString& Column, bool Descending) {
  // The exact match matters because "Wohnort" contains "Ort", and a looser search could pick the
  // wrong column.
  const QList<QListWidgetItem*> found = Dialog.ColumnsListBox->findItems(Column, Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << Column.toStdString();
  Dialog.ColumnsListBox->setCurrentItem(found.front());
  QTest::mouseClick(Dialog.InsertBtn, Qt::LeftButton);
  // The direction is set after the insertion and applies to the entry just added. An entry starts
  // as ascending, so only a descending column needs a click.
  if (Descending) Dialog.DescendingRBtn->click();
}

// The dialog filled by keys and clicks as a person would, closed with OK.
ModalDriver::TDialogScript DefineIndex(QString Name, std::vector<std::pair<QString, bool>> Fields, bool Unique = false) {
  // The script runs later, when the dialog opens, and by then the arguments of DefineIndex are
  // gone. It therefore captures them by value.
  return [Name, Fields, Unique](QDialog& Dialog) {
    // The cast to a reference throws if some other dialog has come up, so a script cannot quietly
    // fill the wrong one.
    auto& definition = dynamic_cast<TIndexDefinition&>(Dialog);
    // When an index is changed, the field already holds the old name. Selecting it all makes the
    // typed name replace it and not be added to it.
    definition.IndexNameEdit->selectAll();
    QTest::keyClicks(definition.IndexNameEdit, Name);
    // Clears the columns of a loaded index before the new ones go in. With an empty list the
    // loaded columns stay as they are.
    if (!Fields.empty()) QTest::mouseClick(definition.DeleteAllBtn, Qt::LeftButton);
    for (const auto& [column, descending] : Fields) AddIndexField(definition, column, descending);
    // A click toggles the box, so it is made only when the state differs. With the default
    // argument a loaded unique index would become one that allows duplicates.
    if (definition.UniqueCheckBox->isChecked() != Unique) QTest::mouseClick(definition.UniqueCheckBox, Qt::LeftButton);
    QTest::mouseClick(definition.OKBtn, Qt::LeftButton);
    return definition.result();
  };
}

ModalDriver::TDialogScript CalculatedIndex(QString Name, QString Expression) {
  return [Name, Expression](QDialog& Dialog) {
    auto& definition = dynamic_cast<TIndexDefinition&>(Dialog);
    QTest::keyClicks(definition.IndexNameEdit, Name);
    // The type is chosen before the expression is typed, because the expression field belongs to
    // calculated indexes.
    QTest::mouseClick(definition.CalcRBtn, Qt::LeftButton);
    QTest::keyClicks(definition.IndexInput, Expression);
    QTest::mouseClick(definition.OKBtn, Qt::LeftButton);
    return definition.result();
  };
}

int CancelIndexDialog(QDialog& Dialog) {
  Dialog.reject();
  return QDialog::Rejected;
}

// Finds the row without regard to case and gives null when there is none. Tests use that null to
// show that an index is gone from the list.
QTreeWidgetItem* IndexRow(const TIndexManagerFrm& Manager, const QString& Name) {
  const QList<QTreeWidgetItem*> found = Manager.IndexListView->findItems(Name, Qt::MatchFixedString, TIndexManagerFrm::ColName);
  return found.isEmpty() ? nullptr : found.front();
}

class IndexManagerOnTable : public designers::test::DesignerDatabaseTest {
protected:
  void SetUp() override {
    DesignerDatabaseTest::SetUp();
    // The names are all different, but "Bonn" is twice in Ort, so a unique index works over Name
    // and fails over Ort. "Köln" is only in Wohnort, which shows whether words of an unchecked
    // column reach a dictionary. The name Ort is also the end of Wohnort, to catch searches for
    // parts of names.
    kunden_ = &MakeTable("Kunden",
                         {{"Nr", TNvxDataType::dtAutoInc},
                          {"Name", TNvxDataType::dtString, 30},
                          {"Ort", TNvxDataType::dtString, 20},
                          {"Wohnort", TNvxDataType::dtString, 20}},
                         4,
                         {{"", "Meier", "Bonn", "Bonn"}, {"", "Albers", "Bonn", "Köln"}, {"", "Schulze", "Aachen", "Köln"}});
  }
  nvx::dataset::TNvxTable* kunden_ = nullptr;
};

TEST_F(IndexManagerOnTable, NewIndexReadsBackFromTheEngineWithItsFigures) {
  ModalDriver driver;
  driver.AnswerDialog(DefineIndex(u"NameOrt"_qs, {{u"Name"_qs, false}, {u"Ort"_qs, true}}));
  int callerProgress = 0;
  // Stands for a handler the caller had set before. Its count must stay at 0 while the manager
  // builds the index and rise to 1 when the test calls it afterwards, which proves that the same
  // handler was put back.
  kunden_->OnProgress = [&callerProgress](nvx::dataset::TNvxDataSet&, uint8_t, bool&) { ++callerProgress; };
  TIndexManagerFrm manager;
  manager.SetTable(kunden_);
  manager.NewIndexActExecute();
  // Zero means that the dialog did come up and the script was used. Otherwise the checks on the
  // new index would fail without showing why.
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(callerProgress, 0) << "the manager's own handler ran meanwhile";
  ASSERT_TRUE(kunden_->OnProgress) << "the caller's handler is back";
  bool stop = false;
  kunden_->OnProgress(*kunden_, 50, stop);
  EXPECT_EQ(callerProgress, 1);
  EXPECT_TRUE(manager.isEnabled());
  // A minus sign marks a descending column. This helper separates columns by a comma, the
  // manager's list by a semicolon, so the same index is expected in two notations.
  EXPECT_EQ(IndexDefinition(*kunden_, "NameOrt"), "Name, -Ort");

  const QTreeWidgetItem* row = IndexRow(manager, u"NameOrt"_qs);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(TIndexManagerFrm::ColDefinition), u"Name; -Ort"_qs);
  EXPECT_EQ(row->text(TIndexManagerFrm::ColOptions), QString());
  std::array<uint8_t, TNvxIndexInfoRec::kSize> block{};
  // The figures are read straight from the engine and not written as fixed numbers, so the test
  // checks that the list shows what the engine reports, whatever the sizes are.
  ASSERT_EQ(NvxTableGetIndexInfo(kunden_->TableHandle(), "NameOrt", block.data()), 0);
  const TNvxIndexInfoRec info = TNvxIndexInfoRec::ReadFrom(block);
  // Guards the comparisons below: a block left at zero would otherwise agree with a row that shows
  // only zeros.
  EXPECT_GT(info.KeyLength, 0);
  EXPECT_GT(info.Capacity, 0);
  EXPECT_EQ(row->text(TIndexManagerFrm::ColKeySize), QString::number(info.KeyLength));
  EXPECT_EQ(row->text(TIndexManagerFrm::ColPageSize), QString::number(info.Figure2));
  EXPECT_EQ(row->text(TIndexManagerFrm::ColCapacity), QString::number(info.Capacity));
}

TEST_F(IndexManagerOnTable, FailedChangeOverDuplicatesKeepsTheOldUniqueIndex) {
  kunden_->AddIndex("NachName", "Name", "", {platform::dataset::TIndexOption::ixUnique});
  const auto before = IndexList("Kunden");
  // What the engine says when the same unique index is made over "Ort" directly.
  std::string engineMessage;
  try {
    // Fails because "Bonn" occurs twice. The index name differs from those of the cases, so the
    // attempt cannot clash with the existing index and its message can be adapted to each case.
    kunden_->AddIndex("NachName2", "Ort", "", {platform::dataset::TIndexOption::ixUnique});
  } catch (const std::exception& Error) {
    engineMessage = Error.what();
  }
  ASSERT_FALSE(engineMessage.empty());

  struct TCase {
    const char* What;
    QString NewName;
  };
  // With the same name the old index stands in the way of the new one; with a new name both could
  // exist side by side. In both cases the failure must leave the index list as it was.
  for (const TCase& c : {TCase{"same name", u"NachName"_qs}, TCase{"new name", u"NachOrt"_qs}}) {
    ModalDriver driver;
    driver.AnswerDialog(DefineIndex(c.NewName, {{u"Ort"_qs, false}}, true));
    driver.AnswerMessage(platform::ui::IdOk);
    TIndexManagerFrm manager;
    manager.SetTable(kunden_);
    manager.IndexListView->setCurrentItem(IndexRow(manager, u"NachName"_qs));
    manager.EditIndexActExecute();
    // The two records are the definition dialog and the error. After a failed change the dialog
    // does not come back, unlike after a failed new index.
    ASSERT_EQ(driver.Records().size(), 2u) << c.What;
    const QString shown = driver.Records()[1].Text;
    EXPECT_EQ(driver.Records()[1].Caption, u"Fehler"_qs);
    std::string expected = engineMessage;
    const std::string wrongName = "NachName2";
    // Puts the name of the case into the engine's text, so that "NachName2" becomes "NachName" or
    // "NachOrt". If the engine did not name the index, find would give npos and replace would
    // throw, which fails the test.
    expected.replace(expected.find(wrongName), wrongName.size(), c.NewName.toStdString());
    EXPECT_EQ(shown.toStdString(), expected) << c.What << ": the engine's whole message";
    EXPECT_EQ(IndexList("Kunden"), before) << c.What;
    EXPECT_EQ(RecordCount(*kunden_), 3);
  }
  // The old index still refuses a duplicate name.
  kunden_->Open();
  kunden_->Append();
  kunden_->FieldByName("Name").SetAsString("Meier");
  EXPECT_ANY_THROW(kunden_->Post());
  // Drops the refused record, which is still being edited after the failed Post, before the table
  // is closed and counted.
  kunden_->Cancel();
  kunden_->Close();
  EXPECT_EQ(RecordCount(*kunden_), 3);
}

TEST_F(IndexManagerOnTable, ChangeBuildsTheNewIndexAndTheOldGoes) {
  kunden_->AddIndex("NachName", "Name", "", {});
  ModalDriver driver;
  driver.AnswerDialog(DefineIndex(u"NachOrt"_qs, {{u"Ort"_qs, true}, {u"Name"_qs, false}}));
  TIndexManagerFrm manager;
  manager.SetTable(kunden_);
  manager.IndexListView->setCurrentItem(IndexRow(manager, u"NachName"_qs));
  manager.EditIndexActExecute();
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(IndexDefinition(*kunden_, "NachOrt"), "-Ort, Name");
  // The helper gives an empty text for an index that does not exist, so this checks the table
  // itself, and the next line checks the manager's list.
  EXPECT_EQ(IndexDefinition(*kunden_, "NachName"), "");
  EXPECT_EQ(IndexRow(manager, u"NachName"_qs), nullptr);
}

TEST_F(IndexManagerOnTable, DirectionsFollowWholeColumnNames) {
  // The third argument lists the descending columns. A search for "Ort" inside "Wohnort" would
  // make both columns descending; only the second may be.
  kunden_->AddIndex("Orte", "Ort;Wohnort", "Wohnort", {});
  TIndexDefinition dialog;
  dialog.SetTable(kunden_);
  dialog.SetEditableStringLength(true);
  // The index was made as "Orte", so this also checks that it is found without regard to case.
  dialog.LoadIndex("orte");
  ASSERT_TRUE(dialog.Loaded());
  ASSERT_EQ(dialog.DefinitionListBox->count(), 2);
  EXPECT_EQ(dialog.DefinitionListBox->item(0)->text(), u"1. Ort, aufsteigend"_qs);
  EXPECT_EQ(dialog.DefinitionListBox->item(1)->text(), u"2. Wohnort, absteigend"_qs);
  EXPECT_EQ(dialog.FieldList(1), "Wohnort");
  // An existing index of columns cannot be turned into a full-text index, while a new one may
  // become one at the levels that offer it.
  EXPECT_FALSE(dialog.FTextRBtn->isEnabled());

  // OK without a change does nothing to the table.
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& Dialog) {
    QTest::mouseClick(dynamic_cast<TIndexDefinition&>(Dialog).OKBtn, Qt::LeftButton);
    return Dialog.result();
  });
  const auto before = IndexList("Kunden");
  TIndexManagerFrm manager;
  manager.SetTable(kunden_);
  manager.IndexListView->setCurrentItem(IndexRow(manager, u"Orte"_qs));
  EXPECT_EQ(IndexRow(manager, u"Orte"_qs)->text(TIndexManagerFrm::ColDefinition), u"Ort; -Wohnort"_qs);
  manager.EditIndexActExecute();
  EXPECT_EQ(driver.Unanswered(), 0);
  EXPECT_EQ(IndexList("Kunden"), before);
  EXPECT_EQ(IndexDefinition(*kunden_, "Orte"), "Ort, -Wohnort");
}

TEST_F(IndexManagerOnTable, BadExpressionShowsTheEngineMessageAndTheDialogAgain) {
  const auto before = IndexList("Kunden");
  ModalDriver driver;
  // The answers are queued in the order in which the windows come: the definition, the error, then
  // the definition again. The expression lacks its closing bracket, so the engine refuses it.
  driver.AnswerDialog(CalculatedIndex(u"Rechnung"_qs, u"Fehlt(Name"_qs));
  driver.AnswerMessage(platform::ui::IdOk);
  driver.AnswerDialog([](QDialog& Dialog) {
    // Shown again with the values entered.
    EXPECT_EQ(dynamic_cast<TIndexDefinition&>(Dialog).IndexInput->text(), u"Fehlt(Name"_qs);
    return CancelIndexDialog(Dialog);
  });
  TIndexManagerFrm manager;
  manager.SetTable(kunden_);
  manager.NewIndexActExecute();
  EXPECT_EQ(driver.Unanswered(), 0);
  ASSERT_EQ(driver.Records().size(), 3u);
  EXPECT_EQ(driver.Records()[1].Caption, u"Fehler"_qs);
  EXPECT_TRUE(driver.Records()[1].Text.startsWith(u"Index \"Rechnung\" erzeugen"_qs)) << driver.Records()[1].Text.toStdString();
  EXPECT_EQ(IndexList("Kunden"), before);
  EXPECT_EQ(RecordCount(*kunden_), 3);
}

// The full-text type filled as a person fills it: name, columns checked, a
// dictionary chosen (a new one named), OK.
ModalDriver::TDialogScript FulltextIndex(QString Name, QStringList Columns, QString Dictionary, QString NewName) {
  return [Name, Columns, Dictionary, NewName](QDialog& Dialog) {
    auto& definition = dynamic_cast<TIndexDefinition&>(Dialog);
    QTest::keyClicks(definition.IndexNameEdit, Name);
    QTest::mouseClick(definition.FTextRBtn, Qt::LeftButton);
    for (int i = 0; i < definition.ColumnsCheckListBox->count(); ++i) {
      QListWidgetItem* item = definition.ColumnsCheckListBox->item(i);
      // Sets each item either way, so the outcome does not depend on which columns the dialog has
      // checked at the start.
      item->setCheckState(Columns.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
    // The entry is found by how it begins. If none fits, findText gives -1, which clears the
    // choice.
    definition.DictionaryComboBox->setCurrentIndex(
        definition.DictionaryComboBox->findText(Dictionary, Qt::MatchStartsWith | Qt::MatchCaseSensitive));
    if (!NewName.isEmpty()) QTest::keyClicks(definition.DicTableNameEdit, NewName);
    // Choices set in code do not send the signals of a click, such as activated, so the dialog is
    // brought up to date by hand before OK is pressed.
    definition.IndexPropertyChange();
    QTest::mouseClick(definition.OKBtn, Qt::LeftButton);
    return definition.result();
  };
}

TEST_F(IndexManagerOnTable, AFullTextIndexIsBuiltWithItsNewDictionaryOrNothingIsLeft) {
  struct TCase {
    QString Dictionary;
    QString NewName;
    bool Built;
  };
  // The case that succeeds comes last because it leaves the index and its dictionary behind. Run
  // earlier, it would spoil the count of 0 that the failing cases expect.
  const TCase cases[] = {
      // The table itself has no keyword index: the engine refuses it.
      {u"Kunden"_qs, QString(), false},
      // A new dictionary of a name that is taken cannot be made.
      {u"(New Dictionary)"_qs, u"Kunden"_qs, false},
      {u"(New Dictionary)"_qs, u"Woerter"_qs, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE((c.Dictionary + c.NewName).toStdString());
    ModalDriver driver;
    driver.AnswerDialog(FulltextIndex(u"Volltext"_qs, {u"Name"_qs, u"Ort"_qs}, c.Dictionary, c.NewName));
    if (!c.Built) {
      driver.AnswerMessage(platform::ui::IdOk);
      driver.AnswerDialog(CancelIndexDialog);
    }
    TIndexManagerFrm manager;
    manager.SetTable(kunden_);
    manager.NewIndexActExecute();
    EXPECT_EQ(driver.Unanswered(), 0);
    // Marks the list as out of date, so that Update reads the definitions again and does not keep
    // those read before.
    kunden_->FulltextIndexDefs().SetUpdated(false);
    kunden_->FulltextIndexDefs().Update();
    EXPECT_EQ(kunden_->FulltextIndexDefs().Count(), c.Built ? 1 : 0);
    EXPECT_EQ(manager.MadeKeywordTables(), c.Built ? std::vector<std::string>{"Woerter"} : std::vector<std::string>{})
        << "only a dictionary that stays is handed on to the project";
    if (!c.Built) {
      ASSERT_EQ(driver.Records().size(), 3u);
      EXPECT_EQ(driver.Records()[1].Caption, u"Fehler"_qs);
      EXPECT_FALSE(std::filesystem::exists(dir.File("db/Woerter.dat"))) << "no dictionary is left behind";
    }
  }
  // The dictionary holds the words of the checked columns.
  EXPECT_EQ(RecordCount(*NewTable("Woerter")), 5) << "Meier, Albers, Schulze, Bonn, Aachen; not Wohnort's Köln";
  EXPECT_EQ(RecordCount(*kunden_), 3);
}

TEST_F(IndexManagerOnTable, ACalculatedIndexTakesTheExpressionOfTheFormulaEditor) {
  {
    // This dialog is used directly, without a manager to give it a formula editor. The inner block
    // ends its life before the cases open dialogs of their own.
    TIndexDefinition dialog;
    dialog.SetTable(kunden_);
    EXPECT_FALSE(dialog.FormulaBtn->isEnabled()) << "no editor, no button";
  }
  struct TCase {
    // No value stands for an editor that was cancelled. The typed "Name" must then stay, while a
    // returned "Upper(Name)" replaces it.
    std::optional<QString> Edited;
    QString Expected;
  };
  for (const TCase& c : {TCase{u"Upper(Name)"_qs, u"Upper(Name)"_qs}, TCase{std::nullopt, u"Name"_qs}}) {
    SCOPED_TRACE(c.Expected.toStdString());
    QString given;
    nvx::dataset::TNvxTable* over = nullptr;
    QString taken;
    ModalDriver driver;
    // The result is captured by reference, which works because the script runs inside
    // NewIndexActExecute, while the variable still exists. The text is read before the dialog is
    // rejected, so no index is made.
    driver.AnswerDialog([&taken](QDialog& Dialog) {
      auto& definition = dynamic_cast<TIndexDefinition&>(Dialog);
      QTest::keyClicks(definition.IndexNameEdit, u"Rechnung"_qs);
      QTest::mouseClick(definition.CalcRBtn, Qt::LeftButton);
      QTest::keyClicks(definition.IndexInput, u"Name"_qs);
      QTest::mouseClick(definition.FormulaBtn, Qt::LeftButton);
      taken = definition.IndexInput->text();
      definition.reject();
      return definition.result();
    });
    TIndexManagerFrm manager;
    manager.FormulaEditor = [&](nvx::dataset::TNvxTable& Table, const QString& Text) {
      over = &Table;
      given = Text;
      return c.Edited;
    };
    manager.SetTable(kunden_);
    manager.NewIndexActExecute();
    EXPECT_EQ(driver.Unanswered(), 0);
    // Compares addresses: the editor must get the very table the manager works on, and not another
    // component on the same file.
    EXPECT_EQ(over, kunden_);
    EXPECT_EQ(given, u"Name"_qs);
    EXPECT_EQ(taken, c.Expected);
  }
}

TEST_F(IndexManagerOnTable, DeleteAsksFirst) {
  kunden_->AddIndex("NachOrt", "Ort", "", {});
  struct TCase {
    int Answer;
    bool Gone;
  };
  // The refusal comes first because the second case deletes the index that both need.
  for (const TCase& c : {TCase{platform::ui::IdCancel, false}, TCase{platform::ui::IdOk, true}}) {
    ModalDriver driver;
    driver.AnswerMessage(c.Answer);
    TIndexManagerFrm manager;
    manager.SetTable(kunden_);
    manager.IndexListView->setCurrentItem(IndexRow(manager, u"NachOrt"_qs));
    manager.DeleteActExecute();
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Text, u"Der Index NachOrt wird gelöscht.\r\nSind Sie sicher?"_qs);
    EXPECT_EQ(IndexDefinition(*kunden_, "NachOrt").empty(), c.Gone);
    EXPECT_EQ(IndexRow(manager, u"NachOrt"_qs) == nullptr, c.Gone);
    // The manager must be usable again whichever way the question was answered.
    EXPECT_TRUE(manager.isEnabled());
  }
}

// The names of the table in the order of an index, as a fresh component reads them.
std::vector<std::string> IndexedNames(nvx::dataset::TNvxTable& Table, const std::string& Index) {
  // The table is opened only after the index name is set, and closed again at the end. The index
  // name stays set on the component, so a later user of the same table reads it in that order.
  Table.SetIndexName(Index);
  Table.Open();
  std::vector<std::string> names;
  for (Table.First(); !Table.Eof(); Table.Next()) names.push_back(Table.FieldByName("Name").GetAsString());
  Table.Close();
  return names;
}

TEST_F(IndexManagerOnTable, RepairAllRebuildsEveryIndex) {
  kunden_->AddIndex("NachName", "Name", "", {});
  // Ort is ascending and Name descending. Aachen comes first with Schulze, and inside Bonn Meier
  // stands before Albers, which is the order expected after the repair.
  kunden_->AddIndex("NachOrt", "Ort;Name", "Name", {});
  ModalDriver driver;
  TIndexManagerFrm manager;
  manager.SetTable(kunden_);
  // No answer is queued, as a repair that succeeds must not ask or report anything in a window of
  // its own.
  manager.RepairAllActExecute();
  EXPECT_TRUE(driver.Records().empty());
  EXPECT_EQ(manager.StatusPanel->text(), u"Fertig"_qs);
  EXPECT_EQ(manager.IndexProgressBar->value(), 0);
  EXPECT_TRUE(manager.isEnabled());
  EXPECT_FALSE(kunden_->Active()) << "the table is left as it was found";
  EXPECT_EQ(IndexedNames(*kunden_, "NachName"), (std::vector<std::string>{"Albers", "Meier", "Schulze"}));
  EXPECT_EQ(IndexedNames(*kunden_, "NachOrt"), (std::vector<std::string>{"Schulze", "Meier", "Albers"}));
  EXPECT_EQ(RecordCount(*kunden_), 3);
}

// Needs no database: the definitions are built in memory, and only their conversion to the shown
// text is checked.
TEST(IndexDefinitionTexts, ManagerShowsDefinitionsAndDamagedOnes) {
  using platform::dataset::TIndexOption;
  struct TCase {
    std::string Fields, Descending, Expression;
    platform::dataset::TIndexOptions Options;
    QString Shown;
  };
  for (const TCase& c : {
           // The descending list decides where the minus sign goes, and a prefix length stays
           // visible. An expression is shown as it is, except for the text that marks a damaged
           // index, which is shown in German.
           TCase{"Name;Ort", "Ort", "", {}, u"Name; -Ort"_qs},
           TCase{"Ort;Wohnort", "Wohnort", "", {TIndexOption::ixUnique}, u"Ort; -Wohnort"_qs},
           TCase{"Name:10", "", "", {}, u"Name:10"_qs},
           TCase{"", "", "(Upper(Name))", {TIndexOption::ixExpression}, u"(Upper(Name))"_qs},
           TCase{"", "", "DEFECT, DELETE AND RECREATE", {}, u"DEFEKT; LÖSCHEN UND NEU ERSTELLEN"_qs},
       }) {
    platform::dataset::TIndexDefs defs(nullptr);
    platform::dataset::TIndexDef& def = defs.AddIndexDef();
    def.SetFields(c.Fields);
    def.SetDescFields(c.Descending);
    def.SetExpression(c.Expression);
    def.SetOptions(c.Options);
    EXPECT_EQ(designers::IndexDefinitionText(def), c.Shown) << c.Fields << c.Expression;
  }
}

// Makes no table in advance, because each test needs its own columns or table level.
class IndexDefinitionByLevel : public designers::test::DesignerDatabaseTest {};

TEST_F(IndexDefinitionByLevel, SheetsLimitsAndListsFollowTheTable) {
  struct TCase {
    int16_t Level;
    bool Advanced;
    int ExpressionLimit;
    int HintHeight;
  };
  // The advanced page is shown at level 3 only, where expressions are limited to 40 characters and
  // not 255. The full-text choice begins at level 4, and the taller hint at level 5.
  for (const TCase& c : {TCase{3, true, 40, 66}, TCase{4, false, 255, 66}, TCase{5, false, 255, 108}}) {
    nvx::dataset::TNvxTable& table =
        MakeTable("Stufe" + std::to_string(c.Level),
                  {{"Name", TNvxDataType::dtString, 30},
                   {"Notiz", TNvxDataType::dtMemo},
                   {"Bild", TNvxDataType::dtBlob},
                   {"Zahl", TNvxDataType::dtInteger}},
                  c.Level);
    // Must be set before the dialog gets the table, whose capacity it then offers on the advanced
    // page.
    table.SetCapacity(123456);
    TIndexDefinition dialog;
    dialog.SetTable(&table);
    const QTabWidget& pages = *dialog.NewIndexPageControl;
    EXPECT_EQ(pages.isTabVisible(pages.indexOf(dialog.AdvancedTab)), c.Advanced) << c.Level;
    if (c.Advanced) {
      EXPECT_EQ(dialog.CapacityComboBox->currentText(), u"123456"_qs);
    }
    EXPECT_EQ(dialog.IndexInput->maxLength(), c.ExpressionLimit) << c.Level;
    EXPECT_EQ(dialog.ExpressionInfoLabel->height(), c.HintHeight) << c.Level;
    // The dialog is not shown in this test, so isVisible would be false for each control.
    // isVisibleTo tells whether the button would appear if the dialog were shown.
    EXPECT_EQ(dialog.FTextRBtn->isVisibleTo(&dialog), c.Level >= 4) << c.Level;
    if (c.Level >= 4) {
      EXPECT_TRUE(dialog.FTextRBtn->isEnabled()) << "a new index may be a full-text index";
    }
    // The two lists differ by the memo column: it can be searched by words but not used as a key.
    // The blob column is in neither.
    QStringList hierarchic, fulltext;
    for (int i = 0; i < dialog.ColumnsListBox->count(); ++i) hierarchic << dialog.ColumnsListBox->item(i)->text();
    for (int i = 0; i < dialog.ColumnsCheckListBox->count(); ++i) fulltext << dialog.ColumnsCheckListBox->item(i)->text();
    EXPECT_EQ(hierarchic, (QStringList{u"Name"_qs, u"Zahl"_qs})) << "memo, blob: not in the hierarchical list";
    EXPECT_EQ(fulltext, (QStringList{u"Name"_qs, u"Notiz"_qs, u"Zahl"_qs}));
  }
}

TEST_F(IndexDefinitionByLevel, PrefixLengthsShowInTheFieldItems) {
  nvx::dataset::TNvxTable& table = MakeTable("Namen", {{"Name", TNvxDataType::dtString, 30}, {"Zahl", TNvxDataType::dtInteger}});
  TIndexDefinition dialog;
  dialog.SetTable(&table);
  dialog.SetEditableStringLength(true);
  AddIndexField(dialog, u"Name"_qs, false);
  struct TCase {
    int Length;
    QString Item;
    std::string Fields;
  };
  // At 30, the full width of the column, the item drops the length while the field list keeps it,
  // as "Name:30". Shorter prefixes show in both, down to a single character.
  for (const TCase& c : {TCase{10, u"1. Name:10, aufsteigend"_qs, "Name:10"}, TCase{30, u"1. Name, aufsteigend"_qs, "Name:30"},
                         TCase{1, u"1. Name:1, aufsteigend"_qs, "Name:1"}}) {
    dialog.FieldLengthEdit->setValue(c.Length);
    EXPECT_EQ(dialog.DefinitionListBox->item(0)->text(), c.Item);
    EXPECT_EQ(dialog.FieldList(0), c.Fields);
  }
  EXPECT_EQ(dialog.FieldLengthEdit->maximum(), 30);
  AddIndexField(dialog, u"Zahl"_qs, true);
  EXPECT_FALSE(dialog.FieldLengthEdit->isEnabled()) << "a number column is keyed whole";
  EXPECT_EQ(dialog.DefinitionListBox->item(1)->text(), u"2. Zahl, absteigend"_qs);
  // Once the dialog is shown, switching off the editing of lengths must throw. It was switched on
  // above, before the dialog was visible.
  EXPECT_THROW(
      {
        dialog.show();
        dialog.SetEditableStringLength(false);
      },
      platform::Exception);
  // The exception leaves the dialog open, so it is closed here by hand.
  dialog.hide();
}

TEST(IndexEntryNames, DescendingListsNameWholeColumns) {
  struct TCase {
    const char* List;
    const char* Column;
    bool Named;
  };
  // A name counts only as a whole entry: "Ort" is neither the end of "Wohnort" nor the start of
  // "Orte". Case, surrounding blanks and a length such as ":10" are ignored, both semicolon and
  // comma separate entries, and an empty list names nothing.
  for (const TCase& c : {TCase{"Wohnort", "Ort", false}, TCase{"Wohnort;Ort", "Ort", true}, TCase{"ort", "Ort", true},
                         TCase{"Name:10;Ort", "Name", true}, TCase{" Ort , Name", "Name", true}, TCase{"", "Ort", false},
                         TCase{"Orte", "Ort", false}}) {
    EXPECT_EQ(designers::IndexListNamesColumn(c.List, c.Column), c.Named) << c.List << " / " << c.Column;
  }
}

} // namespace
