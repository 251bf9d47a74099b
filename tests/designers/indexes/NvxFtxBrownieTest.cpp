// The full-text index wizard on real tables: tables it refuses, a run that
// makes the keyword table, the Relation column and the keywords (without
// stop words and words above the frequency limit), a renewal cancelled
// without touching the caller's table, a failed run that offers to remove
// the keyword table it made, and the step-2 name checks.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <set>

#include "designers/indexes/NvxFtxBrownie.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiText.h"
#include "tests/designers/indexes/DesignerTestDatabase.h"

namespace {

using designers::TFxtBrownieForm;
using designers::test::TColumn;
using nvx::dataset::TNvxDataType;
using platform::ui::ModalDriver;

// Field definitions are looked up by ANSI strings, while the wizard shows this name as a QString.
// Converting it keeps the umlaut in the form that the lookup needs, which a plain literal in the
// source encoding would not ensure.
const std::string kWizardRelationColumn = platform::ui::QStringToAnsi(u"Stichwörter"_qs);

// Gives each test a fresh main table that the wizard accepts, having an AutoInc and a string
// column, together with a stop word file.
class FulltextWizardOnTable : public designers::test::DesignerDatabaseTest {
protected:
  void SetUp() override {
    DesignerDatabaseTest::SetUp();
    // The five different words fall into three groups: "Kaiser" is in two records, "und" is in the
    // stop word file, and Wilhelm, Koenig and Strasse are in one record each. A changed text here
    // changes the keyword counts expected below.
    texte_ = &MakeTable("Texte", {{"Nr", TNvxDataType::dtAutoInc}, {"Titel", TNvxDataType::dtString, 60}}, 3,
                        {{"", "Kaiser Wilhelm"}, {"", "Kaiser und Koenig"}, {"", "Strasse"}});
    stopWords_ = dir.File("stop.txt");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a wizard reads it.
    std::ofstream(stopWords_) << "und\n";
  }

  // Steps 2 to 5 as a person goes through them.
  void RunNewIndex(TFxtBrownieForm& Wizard, const QString& KeywordTable, int FrequencyLimit) {
    QTest::keyClicks(Wizard.TableSelectEdit, KeywordTable);
    QTest::mouseClick(Wizard.NextBtn, Qt::LeftButton);
    // A failed ASSERT leaves only this helper. The calling test goes on with its own checks, now
    // on a wizard that has not finished.
    ASSERT_EQ(Wizard.CurrentStep(), TFxtBrownieForm::Step3);
    EXPECT_FALSE(Wizard.NextBtn->isEnabled()) << "no column chosen yet";
    QTest::mouseClick(Wizard.InsertAllBtn, Qt::LeftButton);
    QTest::mouseClick(Wizard.NextBtn, Qt::LeftButton);
    ASSERT_EQ(Wizard.CurrentStep(), TFxtBrownieForm::Step4);
    Wizard.UpperLimitEdit->setValue(FrequencyLimit);
    Wizard.ConterWordsFile->setText(QString::fromStdString(stopWords_));
    QTest::mouseClick(Wizard.NextBtn, Qt::LeftButton);
    ASSERT_EQ(Wizard.CurrentStep(), TFxtBrownieForm::Step5);
    EXPECT_EQ(Wizard.NextBtn->text(), u"Ausführen"_qs);
    // Must be set before the click that runs the wizard. Even with 0 the wizard closes from the
    // event loop and not inside the click, so callers have to wait for the result.
    Wizard.FinalWaitMs = 0;
    QTest::mouseClick(Wizard.NextBtn, Qt::LeftButton);
  }

  // Reads the keywords through a component of its own and folds them to upper case, so the
  // comparison does not depend on how the table stores them. The set hides repeated words, which
  // is why the caller also checks the record count.
  std::set<std::string> Keywords(const std::string& Table) const {
    std::unique_ptr<nvx::dataset::TNvxTable> words = NewTable(Table);
    words->Open();
    std::set<std::string> keywords;
    for (words->First(); !words->Eof(); words->Next()) {
      std::string word = words->FieldByName("Stichwort").GetAsString();
      // The cast is needed because toupper is undefined for negative values, and ANSI letters
      // above 127 are negative where char is signed.
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      keywords.insert(word);
    }
    words->Close();
    return keywords;
  }

  nvx::dataset::TNvxTable* texte_ = nullptr;
  std::string stopWords_;
};

TEST_F(FulltextWizardOnTable, UnsuitableTablesAreRefusedWithOneMessage) {
  // Each case lacks exactly one of the two columns the wizard needs: the first has text but no
  // AutoInc, the second an AutoInc but no text. So the message can be tied to that one gap.
  struct TCase {
    std::vector<TColumn> Columns;
    QString Message;
  };
  int number = 0;
  for (const TCase& c : {TCase{{{"Titel", TNvxDataType::dtString, 20}, {"Zahl", TNvxDataType::dtInteger}},
                               u"Die Tabelle muss ein Feld vom Typ AutoInc enthalten."_qs},
                         TCase{{{"Nr", TNvxDataType::dtAutoInc}, {"Zahl", TNvxDataType::dtInteger}},
                               u"Die Tabelle muss mindestens ein alphanummerisches Feld enthalten."_qs}}) {
    nvx::dataset::TNvxTable& table = MakeTable("Tabelle" + std::to_string(++number), c.Columns, 3);
    ModalDriver driver;
    // The answer has to be ready before SetTable, because the refusal is shown during that call.
    driver.AnswerMessage(platform::ui::IdOk);
    TFxtBrownieForm wizard;
    wizard.SetTable(&table);
    EXPECT_FALSE(wizard.Ready);
    ASSERT_EQ(driver.Records().size(), 1u) << c.Message.toStdString();
    EXPECT_EQ(driver.Records()[0].Text, c.Message);
  }
}

TEST_F(FulltextWizardOnTable, RunMakesKeywordTableRelationColumnAndKeywords) {
  ModalDriver driver;
  TFxtBrownieForm wizard;
  wizard.SetTable(texte_);
  ASSERT_TRUE(wizard.Ready);
  // Shown before the checks because isVisible is false for a child of a hidden window. The check
  // on PrevBtn would otherwise pass whatever the wizard did.
  wizard.show();
  EXPECT_EQ(wizard.CurrentStep(), TFxtBrownieForm::Step2) << "no keyword index yet: no step 1";
  EXPECT_FALSE(wizard.PrevBtn->isVisible());
  EXPECT_EQ(wizard.FieldSelectEdit->text(), u"Stichwörter"_qs);
  EXPECT_FALSE(wizard.NextBtn->isEnabled()) << "no keyword table named";
  RunNewIndex(wizard, u"Woerter"_qs, 2);
  // A dialog that was not closed yet also has the result Rejected, so only the visibility check
  // after it proves that the wizard is still open.
  EXPECT_EQ(wizard.result(), int(QDialog::Rejected)) << "it closes by its timer, not within the click";
  EXPECT_TRUE(wizard.isVisible());
  // Keeps the event loop running until the closing timer has fired, or fails after the time limit
  // of the macro.
  QTRY_COMPARE(wizard.result(), int(QDialog::Accepted));
  // The text after the check is built only on failure, so front() is not reached while the list is
  // empty.
  EXPECT_EQ(driver.Records().size(), 0u) << driver.Records().front().Text.toStdString();

  std::unique_ptr<nvx::dataset::TNvxTable> words = NewTable("Woerter");
  words->Open();
  struct TDef {
    std::string Name;
    TNvxDataType Type;
    // Lets the vectors be compared as a whole, which checks the number and order of the columns
    // along with their names and types.
    bool operator==(const TDef&) const = default;
  };
  std::vector<TDef> defs;
  for (int32_t i = 0; i < words->FieldDefsNvx().GetCount(); ++i)
    defs.push_back({words->FieldDefsNvx().GetItem(i).Name(), words->FieldDefsNvx().GetItem(i).DataTypeNvx()});
  EXPECT_EQ(defs, (std::vector<TDef>{{"Stichwort", TNvxDataType::dtString},
                                      {platform::ui::QStringToAnsi(u"Häufigkeit"_qs), TNvxDataType::dtSmallInt},
                                      {"Laufende_Nummer", TNvxDataType::dtAutoInc}}));
  EXPECT_EQ(words->FieldDefsNvx().Find("Stichwort").Size(), 20);
  words->Close();

  std::unique_ptr<nvx::dataset::TNvxTable> texts = NewTable("Texte");
  texts->Open();
  const nvx::dataset::TNvxFieldDef* relation = texts->FieldDefsNvx().FindFieldDef(kWizardRelationColumn);
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->DataTypeNvx(), TNvxDataType::dtRelation);
  texts->Close();
  EXPECT_EQ(RecordCount(*texts), 3);
  // "und" is a stop word; "Kaiser" is in two records, which the limit 2 leaves out.
  EXPECT_EQ(RecordCount(*NewTable("Woerter")), 3);
  EXPECT_EQ(Keywords("Woerter"), (std::set<std::string>{"KOENIG", "STRASSE", "WILHELM"}));

  // A second wizard offers to renew it; going on and cancelling leaves the table's settings.
  std::unique_ptr<nvx::dataset::TNvxTable> again = NewTable("Texte");
  // The renewal gets an open component of its own, so that its settings can be compared after the
  // wizard is cancelled. Its three columns are Nr, Titel and the new Relation column.
  again->Open();
  TFxtBrownieForm renewal;
  renewal.SetTable(again.get());
  renewal.show();
  EXPECT_EQ(renewal.CurrentStep(), TFxtBrownieForm::Step1);
  ASSERT_EQ(renewal.RelTablesComboBox->count(), 1);
  EXPECT_EQ(renewal.RelTablesComboBox->itemText(0), u"Stichwörter, Woerter"_qs);
  QTest::mouseClick(renewal.NextBtn, Qt::LeftButton);
  EXPECT_EQ(renewal.CurrentStep(), TFxtBrownieForm::Step3) << "renewing skips the names";
  QTest::mouseClick(renewal.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(again->FullTextTable(), nullptr);
  EXPECT_EQ(again->FieldDefsNvx().GetCount(), 3);
  again->Close();
}

TEST_F(FulltextWizardOnTable, FailedRunOffersToRemoveWhatItMade) {
  // A file in the way of the Relation column's link table: the column cannot be added.
  std::ofstream(location_ + "/Worte.rel") << "kein Tabellenkopf";
  struct TCase {
    int Answer;
    bool KeywordTableStays;
  };
  // The answer No comes first and leaves the keyword table in place. It is deleted at the end of
  // that round, since the second run has to make a table of the same name.
  for (const TCase& c : {TCase{platform::ui::IdNo, true}, TCase{platform::ui::IdYes, false}}) {
    ModalDriver driver;
    driver.AnswerMessage(c.Answer);
    TFxtBrownieForm wizard;
    wizard.SetTable(texte_);
    wizard.show();
    // The name must match the file put in the way, Worte.rel. With the default column name the run
    // would not meet the obstacle.
    wizard.FieldSelectEdit->setText(u"Worte"_qs);
    RunNewIndex(wizard, u"Woerter"_qs, 2);
    ASSERT_EQ(driver.Records().size(), 1u);
    EXPECT_EQ(driver.Records()[0].Caption, u"Bestätigen"_qs);
    EXPECT_TRUE(driver.Records()[0].Text.endsWith(u"Sollen die neu angelegte Stichworttabelle Woerter wieder entfernt werden?"_qs));
    EXPECT_EQ(wizard.result(), int(QDialog::Rejected));
    EXPECT_EQ(NewTable("Woerter")->GetExists(), c.KeywordTableStays);
    std::unique_ptr<nvx::dataset::TNvxTable> texts = NewTable("Texte");
    texts->Open();
    EXPECT_EQ(texts->FieldDefsNvx().GetCount(), 2) << "the main table as it was";
    texts->Close();
    EXPECT_EQ(RecordCount(*texts), 3);
    if (c.KeywordTableStays) {
      std::unique_ptr<nvx::dataset::TNvxTable> words = NewTable("Woerter");
      words->DeleteTable();
    }
  }
}

TEST_F(FulltextWizardOnTable, CancelledRunChangesNothing) {
  ModalDriver driver;
  TFxtBrownieForm wizard;
  wizard.SetTable(texte_);
  wizard.show();
  QTest::keyClicks(wizard.TableSelectEdit, u"Woerter"_qs);
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  QTest::mouseClick(wizard.InsertAllBtn, Qt::LeftButton);
  QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
  // The wizard is at step 4 here, with names and columns chosen but the run not started. Up to
  // that point neither the keyword table nor the Relation column may exist.
  QTest::mouseClick(wizard.CancelBtn, Qt::LeftButton);
  EXPECT_EQ(wizard.result(), int(QDialog::Rejected));
  EXPECT_FALSE(NewTable("Woerter")->GetExists());
  std::unique_ptr<nvx::dataset::TNvxTable> texts = NewTable("Texte");
  texts->Open();
  EXPECT_EQ(texts->FieldDefsNvx().GetCount(), 2);
  texts->Close();
  EXPECT_TRUE(driver.Records().empty());
}

TEST_F(FulltextWizardOnTable, StepTwoNamesAreChecked) {
  struct TCase {
    QString Table;
    QString Field;
    bool NextEnabled;
    QString Message;
  };
  // Names that differ only in case count as equal, but this is reported on the click, with Next
  // still enabled. A column that exists already, or an empty table name, disables Next at once.
  for (const TCase& c : {TCase{u"Woerter"_qs, u"woerter"_qs, true,
                               u"Der Name Stichworttabelle und der Feldname dürfen nicht gleich sein."_qs},
                         TCase{u"Woerter"_qs, u"Titel"_qs, false, QString()},
                         TCase{QString(), u"Worte"_qs, false, QString()},
                         TCase{u"Woerter"_qs, u"Worte"_qs, true, QString()}}) {
    ModalDriver driver;
    // Queued for all cases, though only the one with equal names uses it. A count of unanswered
    // dialogs would therefore not be zero in the others.
    driver.AnswerMessage(platform::ui::IdOk);
    TFxtBrownieForm wizard;
    wizard.SetTable(texte_);
    wizard.show();
    wizard.TableSelectEdit->setText(c.Table);
    wizard.FieldSelectEdit->setText(c.Field);
    EXPECT_EQ(wizard.NextBtn->isEnabled(), c.NextEnabled) << c.Field.toStdString();
    if (!c.NextEnabled) continue;
    QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
    if (c.Message.isEmpty()) {
      EXPECT_EQ(wizard.CurrentStep(), TFxtBrownieForm::Step3);
    } else {
      EXPECT_EQ(wizard.CurrentStep(), TFxtBrownieForm::Step2);
      ASSERT_FALSE(driver.Records().empty());
      EXPECT_EQ(driver.Records().back().Text, c.Message);
    }
  }
}

} // namespace
