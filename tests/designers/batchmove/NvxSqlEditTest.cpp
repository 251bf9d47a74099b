// The SQL editor: its text rules, and the window over the catalog of a real
// ODBC data source (the SQLite driver on a sqlite3 database of the test's own).
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "designers/batchmove/NvxSqlEdit.h"
#include "designers/batchmove/NvxSqlText.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/ui/ModalDriver.h"
#include "tests/designers/batchmove/OdbcTestSource.h"

using designers::batchmove::EditSQL;
using designers::batchmove::NvxSqlInsertName;
using designers::batchmove::NvxSqlNeedsQuotes;
using designers::batchmove::NvxSqlQuoteName;
using designers::batchmove::TSQLEditForm;

namespace {

// The returned caret stands right behind the inserted name, so names can be inserted one after
// another. "SELECT" with the caret at 6 and "Name" gives 6 + 1 + 4 = 11, the 1 being the added
// blank.
TEST(NvxSqlTextTest, ANameGoesInAtTheCaretWithABlankOnlyWhereOneIsMissing) {
  struct Case {
    QString Text;
    int Caret;
    QString Name;
    QString Result;
    int ResultCaret;
  };
  // No blank is added after a blank or "(", nor when the name brings its own. Only the side before
  // the name is looked at: nothing is put between the name and the text after it.
  const std::vector<Case> cases = {
      {"", 0, "Kunden", "Kunden", 6},
      {"SELECT", 6, "Name", "SELECT Name", 11},
      {"SELECT ", 7, "Name", "SELECT Name", 11},
      {"COUNT(", 6, "Nr", "COUNT(Nr", 8},
      {"SELECT", 6, " Name", "SELECT Name", 11},
      {"SELECT  FROM Kunden", 7, "Nr", "SELECT Nr FROM Kunden", 9},
      {"FROM Kunden", 0, "SELECT", "SELECTFROM Kunden", 6}, // at the start nothing is added
      {"SELECT", 99, "Nr", "SELECT Nr", 9},                   // a caret past the end stands at it
  };
  for (const Case& c : cases) {
    const auto result = NvxSqlInsertName(c.Text, c.Caret, c.Name);
    EXPECT_EQ(result.Text, c.Result) << c.Text.toStdString() << " + " << c.Name.toStdString();
    EXPECT_EQ(result.Caret, c.ResultCaret) << c.Text.toStdString() << " + " << c.Name.toStdString();
  }
}

// Deciding and quoting are separate steps: NvxSqlNeedsQuotes looks at the name alone, and
// NvxSqlQuoteName gets its answer as the third argument.
TEST(NvxSqlTextTest, NamesAreQuotedWhenTheyHoldMoreThanCapitalsDigitsAndUnderscores) {
  struct Case {
    QString Name;
    QString Quote;
    QString Result;
  };
  // A quote character inside the name is doubled. An empty or blank quote string means no quoting
  // at all, even for a name that needs it. The same character goes on both ends, so "[" does not
  // close with "]". Ä is no plain capital here, and an empty name is quoted too.
  const std::vector<Case> cases = {
      {"Kunden", "\"", "\"Kunden\""},       {"KUNDEN_2", "\"", "KUNDEN_2"},
      {"Na\"me", "\"", "\"Na\"\"me\""},     {"ÄRGER", "\"", "\"ÄRGER\""},
      {"Kunden", "", "Kunden"},             {"Kunden", " ", "Kunden"},
      {"Mein Feld", "[", "[Mein Feld["},    {"", "\"", "\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NvxSqlQuoteName(c.Name, c.Quote, NvxSqlNeedsQuotes(c.Name)), c.Result) << c.Name.toStdString();
}

class NvxSqlEditTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { nvxtest::TOdbcTestSource::Install(); }
  static void TearDownTestSuite() { nvxtest::TOdbcTestSource::Remove(); }
  // The database is rebuilt before the connection opens it, so each test starts from the same
  // tables. The form only gets its callbacks here; tests set a quote character or start table
  // first and then show it.
  void SetUp() override {
    nvxtest::TOdbcTestSource::MakeDatabase(nvxtest::TOdbcTestSource::KundenSql());
    connection.Connect(nvxtest::TOdbcTestSource::kDataSource, "", "");
    form.SetCallbacks([this](std::vector<std::string>& Names, bool System) { connection.GetTableNames(Names, System); },
                      [this](const std::string& Table, std::vector<std::string>& Names) {
                        connection.GetFieldNames(Table, Names);
                      },
                      {});
  }

  // Reads the rows in the order they are shown, so comparing with a list checks the sorting as
  // well as the content.
  static QStringList Items(const QListWidget& List) {
    QStringList items;
    for (int i = 0; i < List.count(); ++i) items << List.item(i)->text();
    return items;
  }
  // visualItemRect answers in viewport coordinates, so the events must go to the viewport and not
  // to the list widget. The plain click comes first, as it does when a user double-clicks.
  static void DoubleClick(QListWidget& List, int Row) {
    const QRect rect = List.visualItemRect(List.item(Row));
    QTest::mouseClick(List.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(List.viewport(), Qt::LeftButton, {}, rect.center());
  }

  // Declared before the form and so destroyed after it: the form's callbacks reach this connection
  // through the fixture.
  platform::odbc::TOdbcConnection connection;
  platform::ui::ModalDriver driver;
  TSQLEditForm form;
};

TEST_F(NvxSqlEditTest, TablesAreListedSortedAndATablesFieldsFollowWithTheStarFirst) {
  form.show();
  // The order ignores case. Compared byte by byte, KUNDEN_2 would come before Kunden, since "U"
  // sorts before "u".
  EXPECT_EQ(Items(*form.TableList()), (QStringList{"Kunden", "KUNDEN_2", "sqlite_sequence"}));
  EXPECT_EQ(form.TableList()->currentRow(), 0);
  // The fields of row 0 are there without a click. The star is added by the form; the catalog
  // itself does not list it.
  EXPECT_EQ(Items(*form.FieldList()), (QStringList{"*", "Nr", "Name", "Ort", "Umsatz", "Punkte"}));
  // Clicking one table after another: only the last one's fields.
  for (const int row : {1, 0, 1}) {
    const QRect rect = form.TableList()->visualItemRect(form.TableList()->item(row));
    QTest::mouseClick(form.TableList()->viewport(), Qt::LeftButton, {}, rect.center());
  }
  EXPECT_EQ(Items(*form.FieldList()), (QStringList{"*", "ID", "WERT"}));
}

TEST_F(NvxSqlEditTest, AStartTableIsSelectedByItsExactName) {
  // Row 1, so the result cannot be mistaken for the default selection of row 0.
  form.SetStartTableName("KUNDEN_2");
  form.show();
  EXPECT_EQ(form.TableList()->currentItem()->text(), "KUNDEN_2");
  EXPECT_EQ(Items(*form.FieldList()), (QStringList{"*", "ID", "WERT"}));
}

TEST_F(NvxSqlEditTest, DoubleClicksInsertTablesAndFieldsAtTheCaret) {
  form.show();
  // An empty memo: the bare name, the caret at its start.
  DoubleClick(*form.TableList(), 0);
  EXPECT_EQ(form.SQLMemo()->toPlainText(), "Kunden");
  EXPECT_EQ(form.SQLMemo()->textCursor().position(), 0);
  EXPECT_TRUE(form.InsertionMarker()->isVisible());
  // Three fields after a typed word: each with a blank before it.
  form.SQLMemo()->setPlainText("SELECT");
  // setPlainText puts the caret back to the start, where the name would go in before SELECT and
  // without a blank.
  form.SQLMemo()->moveCursor(QTextCursor::End);
  // Row 0 is the star, so rows 1 to 3 are Nr, Name and Ort. They go in one behind the other in
  // list order, the end of the text moving from 6 to 9, 14 and 18.
  for (const int row : {1, 2, 3}) form.FieldList()->item(row)->setSelected(true);
  form.InsertSelectedFields();
  EXPECT_EQ(form.SQLMemo()->toPlainText(), "SELECT Nr Name Ort");
  // After "(" no blank.
  form.SQLMemo()->setPlainText("SELECT COUNT(");
  form.SQLMemo()->moveCursor(QTextCursor::End);
  // The three fields are still selected from the step before; without this they could be inserted
  // along with the star.
  form.FieldList()->clearSelection();
  DoubleClick(*form.FieldList(), 0);
  EXPECT_EQ(form.SQLMemo()->toPlainText(), "SELECT COUNT(*");
}

TEST_F(NvxSqlEditTest, WithAQuoteCharacterMixedCaseNamesAreQuotedButTheStarIsNot) {
  // Kunden has small letters and gets quotes, KUNDEN_2 needs none. The star is not a capital,
  // digit or underscore either, but quoted it would be read as the name of a column.
  form.SetQuoteChar("\"");
  form.show();
  form.SQLMemo()->setPlainText("SELECT");
  form.SQLMemo()->moveCursor(QTextCursor::End);
  form.FieldList()->item(0)->setSelected(true);
  form.InsertSelectedFields();
  form.SQLMemo()->moveCursor(QTextCursor::End);
  form.SQLMemo()->insertPlainText(" FROM");
  form.InsertSelectedTable();
  EXPECT_EQ(form.SQLMemo()->toPlainText(), "SELECT * FROM \"Kunden\"");
  // The table inserted is the current row, so it has to be changed before the second insertion.
  form.TableList()->setCurrentRow(1);
  form.SQLMemo()->moveCursor(QTextCursor::End);
  form.InsertSelectedTable();
  EXPECT_EQ(form.SQLMemo()->toPlainText(), "SELECT * FROM \"Kunden\" KUNDEN_2");
}

TEST_F(NvxSqlEditTest, AThrowingCallbackLeavesTheListsAsFarAsTheyWereFilled) {
  TSQLEditForm failing;
  // Both callbacks hand over names and then throw. The exception must not leave the form: what was
  // filled by then is still sorted and shown, and the fields of the first table are still asked
  // for after the table list failed.
  failing.SetCallbacks(
      [](std::vector<std::string>& Names, bool) {
        Names = {"Zweite", "Erste"};
        throw std::runtime_error("Verbindung verloren");
      },
      [](const std::string&, std::vector<std::string>& Names) {
        Names.push_back("Feld");
        throw std::runtime_error("kein Zugriff");
      },
      {});
  failing.show();
  EXPECT_EQ(Items(*failing.TableList()), (QStringList{"Erste", "Zweite"}));
  EXPECT_EQ(Items(*failing.FieldList()), (QStringList{"*", "Feld"}));
  // The failures open no dialog either.
  EXPECT_TRUE(driver.Records().empty());
}

TEST_F(NvxSqlEditTest, EditSqlGivesTheTextOnlyOnOk) {
  struct Case {
    bool Ok;
    std::string Result;
  };
  for (const Case& c : {Case{true, "SELECT Nr FROM Kunden"}, Case{false, "SELECT"}}) {
    std::string sql = "SELECT";
    // Registered before EditSQL is called, because that call returns only after the dialog has
    // closed. The cast relies on the dialog being the TSQLEditForm that EditSQL opens.
    driver.AnswerDialog([&](QDialog& Dialog) {
      auto& editor = static_cast<TSQLEditForm&>(Dialog);
      editor.SQLMemo()->moveCursor(QTextCursor::End);
      // Row 1 is Nr, behind the star. Kunden is the current table, since no start table is chosen
      // here.
      editor.FieldList()->item(1)->setSelected(true);
      editor.InsertSelectedFields();
      editor.SQLMemo()->moveCursor(QTextCursor::End);
      editor.SQLMemo()->insertPlainText(" FROM");
      editor.InsertSelectedTable();
      QTest::mouseClick(c.Ok ? editor.OkButton() : editor.CancelButton(), Qt::LeftButton);
      // The click on OK or Cancel has already set the result, which is passed on unchanged.
      return Dialog.result();
    });
    // The field callback comes before the table callback here, the reverse of SetCallbacks. The
    // string is input and output: it is replaced on OK and keeps "SELECT" on Cancel, although the
    // memo was changed in both cases.
    const bool accepted = EditSQL(
        sql, "", "", {},
        [this](const std::string& Table, std::vector<std::string>& Names) { connection.GetFieldNames(Table, Names); },
        [this](std::vector<std::string>& Names, bool System) { connection.GetTableNames(Names, System); });
    EXPECT_EQ(accepted, c.Ok);
    EXPECT_EQ(sql, c.Result);
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
