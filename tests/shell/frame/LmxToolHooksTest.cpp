// The designers' tools as the frame hands them over, offscreen over a copy of
// the sample project, dialogs scripted: the data model's link keys edited in
// the expression builder, a restructure of a project's table, and a keyword
// table the full-text wizard made becoming a table of the project.
#include "shell/frame/LmxDesignerEditors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "designers/datamodel/LmxDataModelFrm.h"
#include "designers/indexes/NvxFtxBrownie.h"
#include "designers/indexes/NvxIndexManagerFrm.h"
#include "designers/indexes/NvxNewIndexDlg.h"
#include "designers/tables/NvxDiffDlg.h"
#include "designers/tables/NvxTableDesigner.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxUiPump.h"
#include "runtime/system/NvxSystemClasses.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "shell/frame/LmxFrameFrm.h"
#include "shell/frame/LmxFrameProjectWindow.h"
#include "shell/projectwnd/LmxProjectFrm.h"
#include "shell/frame/LmxProjectWindowIntf.h"
#include "shell/project/LmxProject.h"
#include "tests/shell/frame/FrameTestSupport.h"
#include "tests/support/TempDir.h"

namespace designereditorstest {
namespace {

using frametest::DialogRecordsText;

// Each test gets its own sample project in a temporary folder and a frame shown over it, so
// changes to tables and project stay inside that test. Answers are queued on driver_ before the
// call that opens the modal dialog, because that call comes back only when the dialog has ended.
class DesignerEditorsTest : public ::testing::Test {
protected:
  // home_ is built from a path inside dir_, so dir_ has to stay declared before it.
  DesignerEditorsTest() : home_(dir_.File("config")) {}

  // A fatal assertion in here keeps the test body from running, so the tests may count on an open
  // project. The project's files must be made before OpenProject looks for them.
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    frame_ = std::make_unique<TLmxFrame>();
    frame_->CheckProgramAtOpening = false;
    // Links are swallowed and reported as opened, so no test starts a browser.
    frame_->OpenUrl = [](const QUrl&) { return true; };
    frame_->show();
    // The path is put together in UTF-8 and converted to the ANSI code page for OpenProject.
    const std::string project = NvxUtf8ToAnsi(Folder() + "/" + nvxsample::kProjectFileName);
    ASSERT_TRUE(frame_->OpenProject(project, std::string(), 0)) << DialogRecordsText(driver_);
  }

  std::string Folder() const { return dir_.File("Beispiel"); }
  // Name has to be a family of the open project: the lookup gives a pointer, but callers get a
  // reference.
  TLmxProjectFamily& Family(const char* Name) const {
    TLmxProjectFamily* family = frame_->Project()->FindFamily(Name);
    EXPECT_NE(family, nullptr) << Name;
    return *family;
  }

  // Members are destroyed from the last to the first: the frame goes while driver and engine still
  // exist, and the temporary folder goes last.
  nvxtest::TempDir dir_;
  frametest::TScopedConfigHome home_;
  frametest::TFrameEngine engine_;
  platform::ui::ModalDriver driver_;
  std::unique_ptr<TLmxFrame> frame_;
};

} // namespace

TEST_F(DesignerEditorsTest, ALinkKeyIsEditedInTheExpressionBuilderOverItsTable) {
  TLmxStandardForm* window = frame_->OpenElement("Datenmodell", 0, 0);
  ASSERT_NE(window, nullptr) << DialogRecordsText(driver_);
  auto* model = dynamic_cast<designers::TDataModelFrm*>(window);
  ASSERT_NE(model, nullptr);
  ASSERT_TRUE(model->FormulaEditor) << "the link dialog's formula buttons stay off without it";
  nvx::dataset::TNvxTable* kunden = frame_->FamilyTableComponent(Family("Kunden"));
  ASSERT_NE(kunden, nullptr);

  struct Case {
    bool Ok;
    std::optional<QString> Result;
  };
  // An accepted dialog must give back the edited formula, a cancelled one no value at all, which
  // differs from an empty formula.
  for (const Case& c : {Case{true, u"Upper(Name)"_qs}, Case{false, std::nullopt}}) {
    SCOPED_TRACE(c.Ok);
    QString shownTable;
    QString shownFormula;
    // The answer runs inside the FormulaEditor call below, so capturing the round's locals by
    // reference is sound. They are read before the edit and thus hold what the builder opened
    // with.
    driver_.AnswerDialog([&](QDialog& Dialog) {
      auto& builder = dynamic_cast<shell::dialogs::TLmxExpressionDialog&>(Dialog);
      shownTable = builder.ComboBoxTables->currentText();
      shownFormula = builder.EditFormula->text();
      if (!c.Ok) {
        builder.ButtonCancel->click();
        return builder.result();
      }
      builder.EditFormula->setText(u"Upper(Name)"_qs);
      builder.ButtonOk->click();
      return builder.result();
    });
    // The second argument is the formula to start from; the builder must show it unchanged, which
    // the check of shownFormula confirms.
    EXPECT_EQ(model->FormulaEditor(*kunden, u"Name"_qs), c.Result) << DialogRecordsText(driver_);
    EXPECT_TRUE(shownTable.contains(u"Kunden"_qs, Qt::CaseInsensitive)) << shownTable.toStdString();
    EXPECT_EQ(shownFormula, u"Name"_qs);
  }
  // An answer left in the queue would mean that an expected dialog never appeared.
  EXPECT_EQ(driver_.Unanswered(), 0) << DialogRecordsText(driver_);
}

TEST_F(DesignerEditorsTest, AProjectsTableIsRestructuredAndOpenAgainAfterwards) {
  TLmxProjectFamily& kunden = Family("Kunden");
  nvx::dataset::TNvxTable* table = frame_->FamilyTableComponent(kunden);
  ASSERT_NE(table, nullptr);
  // Both counts are taken before the restructure, as they are the measure for the table
  // afterwards.
  const int32_t columns = table->FieldDefsNvx().GetCount();
  const int32_t records = table->RecordCount();
  // The first answer adds one column and accepts the designer. Casting to a reference makes a
  // dialog of another type throw std::bad_cast instead of being clicked blindly.
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& designer = dynamic_cast<designers::TNvxTableDesigner&>(Dialog);
    QTest::mouseClick(designer.AddColumnBtn, Qt::LeftButton);
    QTest::mouseClick(designer.OkBtn, Qt::LeftButton);
    return designer.result();
  });
  // Accepting the designer brings up the list of structure differences, which needs its own OK
  // before the change is carried out.
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& changes = dynamic_cast<designers::TTableStructureDifferenceDlg&>(Dialog);
    QTest::mouseClick(changes.OkBtn, Qt::LeftButton);
    return changes.result();
  });
  // The scripting host's hold on the table goes for the restructure.
  ASSERT_TRUE(frame_->ElementEditors()->RunTableDesigner(kunden, false, false)) << DialogRecordsText(driver_);
  // The pointer from before the restructure is used again on purpose: the component must be the
  // same object, reopened with one more column and its records kept.
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(table->FieldDefsNvx().GetCount(), columns + 1);
  EXPECT_EQ(table->RecordCount(), records);
  EXPECT_EQ(driver_.Unanswered(), 0) << DialogRecordsText(driver_);
}

// "Neu > Tabelle...": the name is chosen in the database's folder, the
// designer makes the table, which then joins the project, open.
TEST_F(DesignerEditorsTest, ANewTableIsMadeInTheDesignerAndJoinsTheProject) {
  const int32_t families = frame_->Project()->FamilyCount();
  // The answers are queued in the order the command asks: file name, designer, the auto-number
  // question, then the structure differences.
  driver_.AnswerSaveFile(QString::fromStdString(Folder() + "/Daten/Artikel.dat"));
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& designer = dynamic_cast<designers::TNvxTableDesigner&>(Dialog);
    QTest::mouseClick(designer.AddColumnBtn, Qt::LeftButton);
    QTest::mouseClick(designer.OkBtn, Qt::LeftButton);
    return designer.result();
  });
  driver_.AnswerMessage(platform::ui::IdNo); // no auto-number column
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& changes = dynamic_cast<designers::TTableStructureDifferenceDlg&>(Dialog);
    QTest::mouseClick(changes.OkBtn, Qt::LeftButton);
    return changes.result();
  });
  // The command is triggered through the project window's own action, so its connection to the
  // frame is tested too.
  dynamic_cast<TLmxFrameProjectWindow&>(frame_->ProjectWindow()).Window().ActNewTable->trigger();

  // This is fatal because front() on an empty list is undefined. The first record belongs to the
  // save dialog, whose text is the folder it starts in.
  ASSERT_FALSE(driver_.Records().empty());
  EXPECT_EQ(driver_.Records().front().Text, QString::fromStdString(Folder() + "/Daten"))
      << "the dialog starts where the database's tables can be";
  // The family is named after the chosen file without its extension: Artikel.dat becomes Artikel.
  const TLmxProjectFamily* artikel = frame_->Project()->FindFamily("Artikel");
  ASSERT_NE(artikel, nullptr) << DialogRecordsText(driver_);
  EXPECT_EQ(frame_->Project()->FamilyCount(), families + 1);
  nvx::dataset::TNvxTable* opened = frame_->FamilyTableComponent(*artikel);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->Active());
  // The single field is the one the designer's add button made; nothing else was added, as the
  // auto-number column was declined.
  EXPECT_EQ(opened->FieldDefsNvx().GetCount(), 1);
  EXPECT_EQ(driver_.Unanswered(), 0) << DialogRecordsText(driver_);
}

TEST_F(DesignerEditorsTest, AKeywordTableTheFullTextWizardMadeJoinsTheProject) {
  TLmxProjectFamily& kunden = Family("Kunden");
  const std::string kundenFile = kunden.FileName;
  nvx::dataset::TNvxTable* table = frame_->FamilyTableComponent(kunden);
  ASSERT_NE(table, nullptr);
  // The flag is cleared first, so finding it set at the end shows that the joining table set it.
  frame_->ProjectWindow().SetModified(false);
  driver_.AnswerDialog([](QDialog& Dialog) {
    auto& wizard = dynamic_cast<designers::TFxtBrownieForm&>(Dialog);
    QTest::keyClicks(wizard.TableSelectEdit, u"Kundenwoerter"_qs);
    QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
    QTest::mouseClick(wizard.InsertAllBtn, Qt::LeftButton);
    QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
    QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
    // This must be set before the last click, which starts the build, so that the wizard closes
    // without its usual pause.
    wizard.FinalWaitMs = 0;
    QTest::mouseClick(wizard.NextBtn, Qt::LeftButton);
    // The wizard closes itself by its timer once the build is done.
    EXPECT_TRUE(QTest::qWaitFor([&wizard] { return wizard.result() != QDialog::Rejected; }));
    // Rejected is 0, which is also the result of a dialog still open, so the wait above ends only
    // with another result. It keeps the event loop running, without which the timer could not
    // fire.
    return wizard.result();
  });
  ASSERT_TRUE(frame_->ElementEditors()->RunFullTextIndexWizard(kunden)) << DialogRecordsText(driver_);

  const TLmxProjectFamily* words = frame_->Project()->FindFamily("Kundenwoerter");
  ASSERT_NE(words, nullptr) << "the keyword table is a table of the project";
  // The cut keeps the last slash: "x/Daten/Kunden.dat" gives "x/Daten/". The keyword table is
  // expected beside the table it indexes.
  const std::string folder = kundenFile.substr(0, kundenFile.find_last_of('/') + 1);
  EXPECT_EQ(words->FileName, folder + "Kundenwoerter.dat");
  nvx::dataset::TNvxTable* opened = frame_->FamilyTableComponent(*words);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->Active());
  EXPECT_GT(opened->RecordCount(), 0) << "the keywords of the sample's customers";
  EXPECT_TRUE(frame_->ProjectWindow().Modified());
  EXPECT_EQ(driver_.Unanswered(), 0) << DialogRecordsText(driver_);
}

TEST_F(DesignerEditorsTest, ADictionaryTheIndexManagerMadeJoinsTheProject) {
  auto* model = dynamic_cast<designers::TDataModelFrm*>(frame_->OpenElement("Datenmodell", 0, 0));
  ASSERT_NE(model, nullptr) << DialogRecordsText(driver_);
  designers::TTableElementsFrm* box = model->FindBox("Kunden");
  ASSERT_NE(box, nullptr);
  // The index command works on the selected box, so the selection has to come before it.
  model->SelectBox(box);
  frame_->ProjectWindow().SetModified(false);
  driver_.AnswerDialog([this](QDialog& Dialog) {
    auto& manager = dynamic_cast<designers::TIndexManagerFrm&>(Dialog);
    // The inner answer is queued while the index manager is already open, just before the call
    // that brings up the definition dialog.
    driver_.AnswerDialog([](QDialog& Definition) {
      auto& definition = dynamic_cast<designers::TIndexDefinition&>(Definition);
      QTest::keyClicks(definition.IndexNameEdit, u"Volltext"_qs);
      QTest::mouseClick(definition.FTextRBtn, Qt::LeftButton);
      // Every column is set explicitly, so the dictionary is built from Name alone whatever was
      // checked before.
      for (int i = 0; i < definition.ColumnsCheckListBox->count(); ++i) {
        QListWidgetItem* item = definition.ColumnsCheckListBox->item(i);
        item->setCheckState(item->text() == u"Name"_qs ? Qt::Checked : Qt::Unchecked);
      }
      // The entry is found by its beginning, so text after the closing bracket does not matter.
      // The choice comes before the table's name is typed.
      definition.DictionaryComboBox->setCurrentIndex(
          definition.DictionaryComboBox->findText(u"(New Dictionary)"_qs, Qt::MatchStartsWith));
      QTest::keyClicks(definition.DicTableNameEdit, u"Namenwoerter"_qs);
      // The dialog is told of the changed properties by hand, after all fields are filled and
      // before OK.
      definition.IndexPropertyChange();
      QTest::mouseClick(definition.OKBtn, Qt::LeftButton);
      return definition.result();
    });
    manager.NewIndexActExecute();
    // The manager is left by rejecting it, yet the dictionary made in it must still join the
    // project.
    manager.reject();
    return manager.result();
  });
  model->ActTableShowIndexesExecute();
  EXPECT_EQ(driver_.Unanswered(), 0) << DialogRecordsText(driver_);

  const TLmxProjectFamily* words = frame_->Project()->FindFamily("Namenwoerter");
  ASSERT_NE(words, nullptr) << "the dictionary is a table of the project. " << DialogRecordsText(driver_);
  nvx::dataset::TNvxTable* opened = frame_->FamilyTableComponent(*words);
  ASSERT_NE(opened, nullptr);
  // Records in the new table show that the dictionary was filled and not merely created.
  EXPECT_GT(opened->RecordCount(), 0) << "the customers' names";
  EXPECT_TRUE(frame_->ProjectWindow().Modified());
}

} // namespace designereditorstest
