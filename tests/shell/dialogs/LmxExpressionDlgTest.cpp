// The expression builder over two tables of a directory database: its lists,
// the texts its buttons insert, the check on closing with OK, and the context
// that no user inherits from the last.

#include "shell/dialogs/LmxExpressionDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/session/NvxEngSession.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyModule.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/TempDir.h"

namespace shell::dialogs {
namespace {

using platform::ui::ModalDriver;

// A database "Formeln" with the tables Kunden (Name, Ort) and Orte (Ort,
// PLZ), both open, plus a relation table that is never opened.
class ExpressionDialogTest : public ::testing::Test {
protected:
  // A fresh page manager is put in place before the engine starts, and the previous one is held in
  // savedManager_. That member is declared last, so the database, table and dialog members already
  // exist when the swap happens.
  ExpressionDialogTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Teardown runs backwards through the setup: tables, database, engine, and then the saved page
  // manager. This body runs before the members are destroyed, so the table objects are already
  // closed when their own destructors run.
  ~ExpressionDialogTest() override {
    customers_.Close();
    places_.Close();
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string folder = dir_.File("db");
    // The assertion inside the callback leaves just the callback when it fails. The wrapper turns
    // such a failure into the end of SetUp, so no table is opened on a half-built folder.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir_, [&](int16_t session) {
      for (const auto& [name, columns] :
           {std::pair{"Kunden", std::vector{apitest::ColumnSpec("Name", ctString, 20), apitest::ColumnSpec("Ort", ctString, 20)}},
            std::pair{"Orte", std::vector{apitest::ColumnSpec("Ort", ctString, 20), apitest::ColumnSpec("PLZ", ctString, 5)}}}) {
        apitest::TTableDefinition table;
        table.Spec.Name = name;
        table.Columns = columns;
        ASSERT_EQ(table.Create(session), 0);
      }
    }));

    database_.SetDatabaseName("Formeln");
    database_.SetLocation(folder);
    database_.SetPrivateDir(dir_.File("private2"));
    for (auto [table, name] : {std::pair{&customers_, "Kunden"}, std::pair{&places_, "Orte"}}) {
      table->SetDatabaseName("Formeln");
      table->SetTableName(name);
      table->Open();
    }
    // The relation table gets a name and nothing else: no database and no Open. The name must be
    // enough for the dialog to leave it out.
    links_.SetTableName("Verknuepfung.REL");
    // CurrentTable is an index into this list, relation table included: 1 is Kunden and 2 is Orte,
    // although they are entries 0 and 1 of the combo box. Moving links_ shifts the indices used in
    // the tests below.
    dialog_.TableList = {&links_, &customers_, &places_};
  }

  // Shows the dialog with Context; Script acts on it and gives its result.
  int Show(const TLmxExpressionContext& Context, const std::function<void()>& Script) {
    // The answer has to be queued before Execute, which does not return until the dialog is done.
    // Script must press a button that ends the dialog, since the result handed back is whatever
    // that click left in dialog_.
    driver_.AnswerDialog([&](QDialog&) {
      Script();
      return dialog_.result();
    });
    return dialog_.Execute(Context);
  }

  QStringList Tables() const {
    QStringList names;
    for (int index = 0; index < dialog_.ComboBoxTables->count(); ++index)
      names.append(dialog_.ComboBoxTables->itemText(index));
    return names;
  }

  // The table comes first because the field list shows the fields of the table chosen in the combo
  // box. A failed assertion returns from this helper alone; the calling test carries on.
  void SelectField(const QString& Table, const QString& Field) {
    dialog_.ComboBoxTables->setCurrentText(Table);
    const auto found = dialog_.ListBoxFields->findItems(Field, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << Field.toStdString();
    dialog_.ListBoxFields->setCurrentItem(found.front());
  }

  nvxtest::TempDir dir_;
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable customers_, places_, links_;
  TLmxExpressionDialog dialog_;
  ModalDriver driver_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(ExpressionDialogTest, ListsTablesWithoutRelationsAndInsertsFieldsByTable) {
  QStringList fields;
  QString formula;
  // The dialog's return value is of no interest here. Fields and formula are copied out while the
  // dialog is open and compared after it has been cancelled.
  Show({.CurrentTable = 1}, [&] {
    EXPECT_EQ(Tables(), (QStringList{"Kunden", "Orte"})) << "the relation table left out";
    EXPECT_EQ(dialog_.ComboBoxTables->currentText(), "Kunden");
    for (int row = 0; row < dialog_.ListBoxFields->count(); ++row)
      fields.append(dialog_.ListBoxFields->item(row)->text());
    EXPECT_GT(dialog_.ListBoxFunctions->count(), 0);
    SelectField("Kunden", "Ort");
    QTest::mouseClick(dialog_.ButtonInsertField, Qt::LeftButton);
    // The formula grows at the caret in three steps: "Ort", then "Ort = ", then "Ort = Orte.Ort".
    // Both tables have a field Ort, so the prefix is what tells them apart.
    dialog_.InsertText(" = ");
    SelectField("Orte", "Ort");
    QTest::mouseClick(dialog_.ButtonInsertField, Qt::LeftButton);
    formula = dialog_.GetFormula();
    QTest::mouseClick(dialog_.ButtonCancel, Qt::LeftButton);
  });
  EXPECT_EQ(fields, (QStringList{"Name", "Ort"}));
  EXPECT_EQ(formula, "Ort = Orte.Ort") << "the current table's field bare, another's with its table";
}

TEST_F(ExpressionDialogTest, ButtonsInsertTheirTextsAtTheCaret) {
  struct TCase {
    const char* Button;
    const char* Before; // "|" marks the caret, "[...]" the selection
    const char* After;
  };
  // Buttons are found by an object name made of group and label, which separates the two "/"
  // buttons: the operator puts spaces around itself, the special character does not. Brackets
  // enclose a selection, while an operator replaces it: "a [b]" loses b, keeps its own space and
  // gains " und ", hence the two spaces.
  const TCase cases[] = {
      {"Operatoren:enthält", "$Name|", "$Name enthält "},
      {"Operatoren:/", "a|", "a / "},
      {"Sonderzeichen:/", "a|", "a/"},
      {"Sonderzeichen:' '", "|", "\" \""},
      {"Sonderzeichen:( )", "x|", "x()"},
      {"Sonderzeichen:( )", "1 + [a * b]", "1 + (a * b)"},
      {"Sonderzeichen:[ ]", "[Name]", "[Name]"},
      {"Operatoren:und", "a [b]", "a  und "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    QString before = QString::fromUtf8(c.Before);
    // Both positions are taken while the marks are still in the text. A case has either a caret or
    // a selection, so removing "|" does not shift the bracket positions.
    const int caret = static_cast<int>(before.indexOf(u'|'));
    const int open = static_cast<int>(before.indexOf(u'['));
    before.remove(u'|');
    if (open >= 0) {
      const int close = static_cast<int>(before.indexOf(u']'));
      // The closing bracket goes first so that the index of the opening one stays right. In "1 +
      // [a * b]" they stand at 4 and 10; afterwards the selection starts at 4 and is 10 - 4 - 1 =
      // 5 characters long.
      before.remove(close, 1).remove(open, 1);
      dialog_.SetFormula(before);
      dialog_.EditFormula->setSelection(open, close - open - 1);
    } else {
      dialog_.SetFormula(before);
      dialog_.EditFormula->setCursorPosition(caret);
    }
    auto* button = dialog_.findChild<QPushButton*>(QString::fromUtf8(c.Button));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(dialog_.GetFormula(), QString::fromUtf8(c.After));
  }
}

TEST_F(ExpressionDialogTest, SelectTableByIdentificationElseTheFirst) {
  nvx::dataset::TNvxTable other;
  other.SetTableName("Fremd");
  nvx::dataset::TNvxTable samePlaces;
  samePlaces.SetTableName("orte.dat");
  struct TCase {
    const char* Name;
    const nvx::dataset::TNvxDataSet* Table;
    int Expected;
  };
  // The second case is a separate table object, never opened, whose name differs from "Orte" in
  // case and extension. It still finds index 2, so the match does not depend on the object's
  // address.
  for (const TCase& c : {TCase{"in the list", &places_, 2}, TCase{"same ident, other case", &samePlaces, 2},
                         TCase{"not in the list", &other, 0}}) {
    SCOPED_TRACE(c.Name);
    // Starting from 1 makes both expected results, 2 and 0, a visible change.
    dialog_.CurrentTable = 1;
    dialog_.SelectTable(*c.Table);
    EXPECT_EQ(dialog_.CurrentTable, c.Expected);
  }
}

TEST_F(ExpressionDialogTest, OkChecksTheFormulaAndStaysOpenOnAnError) {
  struct TCase {
    const char* Formula;
    bool Closes;
    const char* Kept; // the formula after OK
  };
  // A blank formula is accepted and left as typed, a valid one loses its outer spaces, and an
  // unfinished one is refused and stays as it was.
  for (const TCase& c : {TCase{"   ", true, "   "}, TCase{"  $Name + \"x\"  ", true, "$Name + \"x\""},
                         TCase{"$Name +", false, "$Name +"}}) {
    SCOPED_TRACE(c.Formula);
    // A driver of its own for this case keeps the records countable from zero.
    ModalDriver driver;
    bool visibleAfterOk = false;
    driver.AnswerDialog([&](QDialog&) {
      dialog_.SetFormula(QString::fromUtf8(c.Formula));
      QTest::mouseClick(dialog_.ButtonOk, Qt::LeftButton);
      // The click returns after the check and its message are over, so visibility now tells
      // whether OK was refused. A dialog still open is cancelled, which makes its result differ
      // from Accepted.
      visibleAfterOk = dialog_.isVisible();
      if (visibleAfterOk)
        QTest::mouseClick(dialog_.ButtonCancel, Qt::LeftButton);
      return dialog_.result();
    });
    // Queued for the accepted formulas too, where it goes unused; for that reason this test does
    // not look at Unanswered().
    driver.AnswerMessage(platform::ui::IdOk);
    const int result = dialog_.Execute({.CurrentTable = 1});
    EXPECT_EQ(result == QDialog::Accepted, c.Closes);
    EXPECT_EQ(visibleAfterOk, !c.Closes);
    EXPECT_EQ(dialog_.GetFormula(), QString::fromUtf8(c.Kept));
    // The first record is the expression dialog itself, the second the error message if there was
    // one.
    const auto& records = driver.Records();
    if (c.Closes) {
      EXPECT_EQ(records.size(), 1u) << "no message";
    } else {
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[1].Caption, "Fehler");
      EXPECT_TRUE(records[1].Text.startsWith("Die Formel\r\n")) << records[1].Text.toStdString();
      EXPECT_TRUE(records[1].Text.contains("\r\nenthält einen Fehler. ")) << records[1].Text.toStdString();
    }
  }
}

TEST_F(ExpressionDialogTest, AModuleChecksAndTheContextIsNotInherited) {
  TNvxEasyModule module; // without a host: every check fails
  bool keptOpen = false;
  driver_.AnswerDialog([&](QDialog&) {
    dialog_.SetFormula("$Name = 1");
    QTest::mouseClick(dialog_.ButtonOk, Qt::LeftButton);
    keptOpen = dialog_.isVisible();
    QTest::mouseClick(dialog_.ButtonCancel, Qt::LeftButton);
    return dialog_.result();
  });
  driver_.AnswerMessage(platform::ui::IdOk);
  // With a module the message has the formula on the same line, unlike the check on the table,
  // where it stands on a line of its own. The wording thus shows which check ran.
  EXPECT_EQ(dialog_.Execute({.CurrentTable = 2, .CheckModule = &module, .CheckTable = 7, .IsCondition = true}),
            QDialog::Rejected);
  EXPECT_TRUE(keptOpen);
  ASSERT_EQ(driver_.Records().size(), 2u);
  EXPECT_TRUE(driver_.Records()[1].Text.startsWith("Die Formel $Name = 1 enthält einen Fehler.\r\n"))
      << driver_.Records()[1].Text.toStdString();

  // Execute puts the context members back to their defaults on its way out, even after a cancel.
  EXPECT_EQ(dialog_.CheckModule, nullptr);
  EXPECT_EQ(dialog_.CheckTable, 0);
  EXPECT_FALSE(dialog_.IsCondition);
  EXPECT_EQ(dialog_.CurrentTable, 0);

  // The next user gives only its table: the formula is checked on the table,
  // not by the last user's module.
  EXPECT_EQ(Show({.CurrentTable = 1},
                 [&] {
                   // This formula is valid for Kunden, table 1. Had the module been kept, its
                   // check would fail as before and the dialog would not be accepted.
                   dialog_.SetFormula("$Ort + \"a\"");
                   QTest::mouseClick(dialog_.ButtonOk, Qt::LeftButton);
                 }),
            QDialog::Accepted);
  EXPECT_EQ(driver_.Unanswered(), 0);
}

} // namespace
} // namespace shell::dialogs
