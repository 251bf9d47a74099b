// The search dialogs over a table of a directory database: the condition the
// by-condition dialog composes and checks, the keyword expression, and the
// replacement list of the search-and-replace dialog with its assistants.

#include "shell/dialogs/LmxSearchDlgs.h"

#include <gtest/gtest.h>

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "shell/dialogs/LmxExpressionDlg.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/TempDir.h"

namespace shell::dialogs {
namespace {

using platform::ui::ModalDriver;

// A database "Suche" with the open table Kunden (Name, Ort, PLZ).
class SearchDialogsTest : public ::testing::Test {
protected:
  // A page manager of the fixture's own replaces the current one before the engine starts. The one
  // handed back is kept, so that the destructor can put it in place again for the tests that
  // follow.
  SearchDialogsTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // The order matters: the table closes before its database, both before the engine stops, and the
  // former page manager returns last. The members' own destructors run after this body, so without
  // the explicit closes the table and the database would still be open when the engine stops.
  ~SearchDialogsTest() override {
    customers_.Close();
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string folder = dir_.File("db");
    // An ASSERT inside the callback leaves only the callback. The surrounding macro ends SetUp as
    // well, so nothing below tries to open a table that was not created.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      apitest::TTableDefinition table;
      table.Spec.Name = "Kunden";
      // The column types decide how a value is written in a condition: the two string columns get
      // their values quoted, the number column PLZ does not.
      table.Columns = {apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Ort", ctString, 20),
                       apitest::ColumnSpec("PLZ", ctLongInt)};
      ASSERT_EQ(table.Create(session), 0);
    }));

    database_.SetDatabaseName("Suche");
    database_.SetLocation(folder);
    database_.SetPrivateDir(dir_.File("private2"));
    customers_.SetDatabaseName("Suche");
    customers_.SetTableName("Kunden");
    customers_.Open();
    condition_.SetTable(&customers_);
    // FillLines picks operators by their text, so the lists need these entries first. The empty
    // junction is a choice of its own, used by the case that joins two lines without a word.
    for (QComboBox* compare : condition_.CompareOperatorComboBoxes)
      compare->addItems({"=", ">", "<"});
    for (QComboBox* junction : condition_.JunctionOperatorComboBoxes)
      junction->addItems({"und", "oder", ""});
  }

  // The junction belongs between this line and the one before it, so that of the first line is not
  // used.
  struct TLine {
    const char* Junction;
    const char* Field;
    const char* Compare;
    const char* Value;
  };
  // Lines beyond the given ones keep what they hold, so a caller that reuses the dialog has to
  // clear them first. The list may not have more entries than the dialog has lines, as the index
  // is not checked.
  void FillLines(std::initializer_list<TLine> Lines) {
    size_t line = 0;
    for (const TLine& l : Lines) {
      if (line > 0)
        condition_.JunctionOperatorComboBoxes[line - 1]->setCurrentText(l.Junction);
      condition_.FieldComboBoxes[line]->setCurrentIndex(condition_.FieldComboBoxes[line]->findText(l.Field));
      // A text that is not in the list gives index -1, which leaves the box without a choice. The
      // empty comparison in the cases below gets its incomplete line this way.
      condition_.CompareOperatorComboBoxes[line]->setCurrentIndex(
          condition_.CompareOperatorComboBoxes[line]->findText(l.Compare));
      condition_.ValueComboBoxes[line]->setEditText(l.Value);
      ++line;
    }
  }

  static QStringList Items(const QComboBox& Box) {
    QStringList items;
    for (int index = 0; index < Box.count(); ++index)
      items.append(Box.itemText(index));
    return items;
  }

  // Declared first and therefore destroyed last, after the database and table whose files lie in
  // it.
  nvxtest::TempDir dir_;
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable customers_;
  TLmxByConditionDialog condition_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(SearchDialogsTest, ConditionIsComposedFromCompleteLinesUnlessTypedDirectly) {
  struct TCase {
    const char* Name;
    std::initializer_list<TLine> Lines;
    const char* Memo; // typed into the memo when not null
    const char* Expected;
  };
  // Every part is followed by a blank, hence the one at the end. A skipped line takes its own
  // junction along: with PLZ lacking a comparison, its "und" disappears and "oder" from the third
  // line follows "Berlin" directly. An empty junction adds no second blank.
  const TCase cases[] = {
      {"two lines with junction", {{"", "Ort", "=", "Berlin"}, {"und", "PLZ", ">", "80000"}}, nullptr,
       "$Ort = \"Berlin\" und $PLZ > 80000 "},
      {"a line without comparison adds nothing",
       {{"", "Ort", "=", "Berlin"}, {"und", "PLZ", "", "80000"}, {"oder", "Name", "=", "Meier"}}, nullptr,
       "$Ort = \"Berlin\" oder $Name = \"Meier\" "},
      {"empty junction", {{"", "Ort", "=", "Berlin"}, {"", "PLZ", "<", "5"}}, nullptr, "$Ort = \"Berlin\" $PLZ < 5 "},
      {"a text with blanks and umlauts is quoted", {{"", "Ort", "=", "Bad Dürkheim"}}, nullptr,
       "$Ort = \"Bad Dürkheim\" "},
      {"a text with a double quote takes single ones", {{"", "Name", "=", "Der \"Wirt\""}}, nullptr,
       "$Name = 'Der \"Wirt\"' "},
      {"a quoted text stays", {{"", "Ort", "=", "'Berlin'"}}, nullptr, "$Ort = 'Berlin' "},
      {"another field stays a field", {{"", "Ort", "=", "$Name"}}, nullptr, "$Ort = $Name "},
      {"a number field's value stays as written", {{"", "PLZ", ">", "abc"}}, nullptr, "$PLZ > abc "},
      {"all lines empty", {}, nullptr, ""},
      {"typing into the memo wins over filled lines", {{"", "Ort", "=", "Berlin"}}, "$PLZ = 1", "$PLZ = 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // All cases share one dialog, so lines, check box and memo are reset before each. Otherwise a
    // case with fewer lines, above all the one with none, would still see those of the case
    // before.
    for (int line = 0; line < TLmxByConditionDialog::kLines; ++line)
      condition_.ClearLine(line);
    condition_.UseSearchConditionCheckBox->setChecked(false);
    condition_.SearchConditionMemo->clear();
    FillLines(c.Lines);
    if (c.Memo != nullptr) {
      // The switch to direct input is expected from a key press, not from a changed text, so real
      // key events are sent. For that the dialog is shown and the memo's page is in front.
      condition_.show();
      condition_.PageControl->setCurrentIndex(1);
      // Changing to this page has copied the composed condition into the memo. Selecting it lets
      // the typed text replace it instead of being added to it.
      condition_.SearchConditionMemo->selectAll();
      QTest::keyClicks(condition_.SearchConditionMemo, c.Memo);
      EXPECT_TRUE(condition_.UseSearchConditionCheckBox->isChecked()) << "a key switches to direct input";
      // Going back to the lines must not bring them into force again: the Berlin line is still
      // filled, yet the typed "$PLZ = 1" is expected.
      condition_.PageControl->setCurrentIndex(0);
      condition_.hide();
    }
    EXPECT_EQ(condition_.GetCondition(), QString::fromUtf8(c.Expected));
  }
}

TEST_F(SearchDialogsTest, LeavingTheLinesCopiesTheConditionAndSortingTwiceRestoresTheOrder) {
  FillLines({{"", "Ort", "=", "Berlin"}});
  // The page change alone does the copying; neither OK nor GetCondition is involved.
  condition_.PageControl->setCurrentIndex(1);
  EXPECT_EQ(condition_.SearchConditionMemo->toPlainText(), "$Ort = \"Berlin\" ");
  condition_.PageControl->setCurrentIndex(0);

  // Name, Ort, PLZ is both the table's order and the alphabetical one, so the lists cannot show
  // whether they are sorted. The flag and the label's colour tell it instead.
  EXPECT_EQ(Items(*condition_.FieldComboBoxes[2]), (QStringList{"Name", "Ort", "PLZ"}));
  QTest::mouseClick(condition_.SortFieldsLabel, Qt::LeftButton);
  EXPECT_TRUE(condition_.SortedFields());
  EXPECT_TRUE(condition_.SortFieldsLabel->styleSheet().contains("#c0c0c0"));
  condition_.ToggleSortedFields();
  EXPECT_EQ(Items(*condition_.FieldComboBoxes[0]), (QStringList{"Name", "Ort", "PLZ"}));
  // FillLines had chosen "Ort" in this box, so the -1 shows that refilling drops an earlier
  // choice.
  EXPECT_EQ(condition_.FieldComboBoxes[0]->currentIndex(), -1) << "refilled lists have no field chosen";
}

TEST_F(SearchDialogsTest, OkChecksTheConditionAndKeepsTheDialogOpenOnAnError) {
  struct TCase {
    const char* Name;
    const char* Memo;
    bool Closes;
  };
  for (const TCase& c : {TCase{"compiles", "$PLZ > 80000 und $Ort = \"Berlin\"", true},
                         TCase{"empty is accepted", "   ", true}, TCase{"does not compile", "$PLZ > > 1", false},
                         TCase{"unknown field", "$Strasse = 1", false}}) {
    SCOPED_TRACE(c.Name);
    ModalDriver driver;
    bool visibleAfterOk = false;
    // This answer runs while the dialog is modal. It presses the buttons itself and passes on the
    // result the dialog arrived at.
    driver.AnswerDialog([&](QDialog&) {
      // With direct input checked, the memo is the condition that OK compiles, and the lines play
      // no part.
      condition_.UseSearchConditionCheckBox->setChecked(true);
      condition_.SearchConditionMemo->setPlainText(c.Memo);
      QTest::mouseClick(condition_.OkButton, Qt::LeftButton);
      visibleAfterOk = condition_.isVisible();
      // A dialog still visible after OK has refused the condition. Cancel then ends it, so that
      // Exec returns something other than Accepted, as the comparison with Closes needs.
      if (visibleAfterOk)
        QTest::mouseClick(condition_.CancelButton, Qt::LeftButton);
      return condition_.result();
    });
    // Prepared for every case though just the failing ones show a message. The number of records
    // tells them apart: one for the dialog alone, two when a message came on top.
    driver.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(platform::ui::DialogService::Exec(condition_) == QDialog::Accepted, c.Closes);
    EXPECT_EQ(visibleAfterOk, !c.Closes);
    if (c.Closes) {
      EXPECT_EQ(driver.Records().size(), 1u) << "no message";
    } else {
      ASSERT_EQ(driver.Records().size(), 2u);
      const QString text = driver.Records()[1].Text;
      EXPECT_EQ(driver.Records()[1].Caption, "Fehler");
      // Only the fixed parts of the message are compared. The quoted condition and the reason
      // given may vary.
      EXPECT_TRUE(text.startsWith("Die Bedingung\r\n")) << text.toStdString();
      EXPECT_TRUE(text.contains("\r\nist fehlerhaft. \r\n")) << text.toStdString();
      EXPECT_TRUE(text.endsWith(".")) << text.toStdString();
    }
  }
}

TEST_F(SearchDialogsTest, OkOffersTheValuesAgainNextTime) {
  FillLines({{"", "Ort", "=", "\"Berlin\""}, {"und", "PLZ", ">", "80000"}});
  ModalDriver driver;
  driver.AnswerDialog([&](QDialog&) {
    QTest::mouseClick(condition_.OkButton, Qt::LeftButton);
    return condition_.result();
  });
  ASSERT_EQ(platform::ui::DialogService::Exec(condition_), QDialog::Accepted);
  EXPECT_EQ(Items(*condition_.ValueComboBoxes[0]), QStringList{"\"Berlin\""});
  EXPECT_EQ(Items(*condition_.ValueComboBoxes[1]), QStringList{"80000"});
  EXPECT_TRUE(Items(*condition_.ValueComboBoxes[2]).isEmpty());
  EXPECT_EQ(condition_.GetCondition(), "$Ort = \"Berlin\" und $PLZ > 80000 ") << "the lines stay as left";
}

TEST_F(SearchDialogsTest, KeywordsAreJoinedUnlessTypedDirectly) {
  TLmxFulltextSearchDialog dialog;
  struct TCase {
    const char* Words[3];
    const char* Direct; // the memo, when direct input is checked
    const char* Expected;
  };
  // An empty box is left out together with its separator: "k1", "", "k3" becomes "k1 , k3" and not
  // "k1 ,  , k3".
  for (const TCase& c : {TCase{{"k1", "", "k3"}, nullptr, "k1 , k3"}, TCase{{"", "k2", "k3"}, nullptr, "k2 , k3"},
                         TCase{{"k1", "k2", "k3"}, nullptr, "k1 , k2 , k3"}, TCase{{"", "", ""}, nullptr, ""},
                         TCase{{"k1", "", ""}, "a + b - c", "a + b - c"}}) {
    SCOPED_TRACE(c.Expected);
    for (size_t index = 0; index < 3; ++index)
      dialog.KeyWordEdits[index]->setText(c.Words[index]);
    dialog.DirectInputCheckBox->setChecked(c.Direct != nullptr);
    EXPECT_EQ(dialog.ConditionMemo->isEnabled(), c.Direct != nullptr);
    // Without direct input the memo holds a text that must not appear in the result, which proves
    // that the keywords come from the edits.
    dialog.ConditionMemo->setPlainText(c.Direct != nullptr ? c.Direct : "ignored");
    EXPECT_EQ(dialog.GetKeywords(), QString::fromUtf8(c.Expected));
  }
  EXPECT_EQ(dialog.Label2->text(), "Bedeutung der Operatoren\r\n, = AND | + = OR | - = NOT");
}

TEST(SearchReplaceListTest, EntriesAreQuotedAndSplitBack) {
  struct TCase {
    QStringList Entries;
    const char* Text;
  };
  // Entries are joined by semicolons. A quoted entry has its inner quotes doubled, so Name := "A
  // B" turns into "Name := ""A B""", and a semicolon within the quotes, as in "a;b", does not
  // split it.
  const TCase cases[] = {
      {{"Name := \"A B\""}, "\"Name := \"\"A B\"\"\""},
      {{"PLZ:=1", "Ort := \"München\""}, "PLZ:=1;\"Ort := \"\"München\"\"\""},
      {{"Name := \"a;b\"", "X:=2"}, "\"Name := \"\"a;b\"\"\";X:=2"},
      {{}, ""},
  };
  // Unquoted entries keep their quotes; quoted parts open only at an entry's start.
  EXPECT_EQ(SplitReplacementList("Ort := \"M\";;PLZ:=1"), (QStringList{"Ort := \"M\"", "PLZ:=1"}));
  // Both directions are checked on the same pair, so a list survives being stored as text and read
  // again. The empty text gives an empty list, not a list with one empty entry.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(JoinReplacementList(c.Entries), QString::fromUtf8(c.Text));
    EXPECT_EQ(SplitReplacementList(QString::fromUtf8(c.Text)), c.Entries);
  }
}

TEST_F(SearchDialogsTest, ReplacementsAreAddedOnceAndRemovedWithTheSelectionMoving) {
  TLmxSearchReplaceDialog dialog;
  // No table is set here, so the field names are entered by hand.
  dialog.ComboBoxFieldNames->addItems({"Name", "Ort", "PLZ"});
  auto add = [&](const char* Field, const char* Expression) {
    dialog.ComboBoxFieldNames->setCurrentText(Field);
    dialog.EditExpression->setText(Expression);
    QTest::mouseClick(dialog.ButtonAddExpression, Qt::LeftButton);
  };
  add("Ort", "\"A B\"");
  add("Ort", "\"A B\"");
  add("PLZ", "");
  EXPECT_EQ(dialog.ListBoxExpressionList->count(), 1) << "the same entry once, an empty expression not at all";
  EXPECT_EQ(dialog.DelimitedText(), "\"Ort := \"\"A B\"\"\"");
  add("PLZ", "1");
  add("Name", "2");
  EXPECT_EQ(dialog.ListBoxExpressionList->currentRow(), 2) << "an added entry is selected";

  struct TStep {
    int Select;
    int SelectedAfter;
    int CountAfter;
  };
  // Three entries are there at the start: Ort, PLZ, Name. Removing the last selects the one before
  // it (2 to 1), removing the first keeps row 0, now PLZ, and removing the only one leaves no
  // selection. With nothing selected the button changes nothing.
  for (const TStep& step : {TStep{2, 1, 2}, TStep{0, 0, 1}, TStep{0, -1, 0}, TStep{-1, -1, 0}}) {
    dialog.ListBoxExpressionList->setCurrentRow(step.Select);
    QTest::mouseClick(dialog.ButtonRemoveExpression, Qt::LeftButton);
    EXPECT_EQ(dialog.ListBoxExpressionList->count(), step.CountAfter);
    EXPECT_EQ(dialog.ListBoxExpressionList->currentRow(), step.SelectedAfter);
  }
}

TEST_F(SearchDialogsTest, AssistantsFillConditionAndExpression) {
  TLmxSearchReplaceDialog dialog;
  TLmxExpressionDialog builder;
  nvx::dataset::TNvxTable other;
  other.SetTableName("Andere");
  // The dialog's own table stands second on purpose: index 1 can then be told from the index 0
  // that the builder is left with below.
  builder.TableList = {&other, &customers_};
  dialog.SetConditionDialog(&condition_);
  dialog.SetExpressionDialog(&builder);
  dialog.SetTable(&customers_);
  dialog.EditExpression->setText("$PLZ + 1");

  ModalDriver driver;
  // Starts with the value that fails the check below, so an answer that never ran cannot pass
  // unnoticed. The two variables for the builder follow the same rule.
  bool actionsEnabled = true;
  driver.AnswerDialog([&](QDialog&) {
    actionsEnabled = condition_.ActionRadioGroup->isEnabled() || condition_.SwitchCheckBox->isEnabled();
    FillLines({{"", "PLZ", ">", "80000"}});
    QTest::mouseClick(condition_.OkButton, Qt::LeftButton);
    return condition_.result();
  });
  // A builder whose last user left it checking conditions on another table.
  builder.IsCondition = true;
  builder.CurrentTable = 0;
  bool checkedAsExpression = false;
  int checkedTable = -1;
  // Answers are used up in the order they were added, so this second one belongs to the expression
  // builder and the clicks below must keep that order.
  driver.AnswerDialog([&](QDialog&) {
    checkedAsExpression = !builder.IsCondition;
    checkedTable = builder.CurrentTable;
    builder.SetFormula("$PLZ * 2");
    QTest::mouseClick(builder.ButtonOk, Qt::LeftButton);
    return builder.result();
  });
  QTest::mouseClick(dialog.ButtonConditionAssistent, Qt::LeftButton);
  QTest::mouseClick(dialog.ButtonExpressionAssistent, Qt::LeftButton);

  EXPECT_FALSE(actionsEnabled) << "the action choice does not apply to a replacement";
  // The condition dialog is lent by its owner, so the controls switched off for the replacement
  // have to be usable again afterwards.
  EXPECT_TRUE(condition_.ActionRadioGroup->isEnabled());
  EXPECT_TRUE(condition_.SwitchCheckBox->isEnabled());
  EXPECT_EQ(dialog.Condition(), "$PLZ > 80000 ");
  EXPECT_TRUE(checkedAsExpression);
  EXPECT_EQ(checkedTable, 1) << "the replacement's own table";
  EXPECT_EQ(dialog.EditExpression->text(), "$PLZ * 2");
  // Nothing left over means that both assistants really opened their dialog.
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
} // namespace shell::dialogs
