// The import and export wizard over a real table: exports read back by
// Python's csv module, imports of files made by LibreOffice Calc
// (tests/data/batchmove), the replacing mode with sources that fail
// halfway, and the ODBC source over the SQLite driver.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "designers/batchmove/NvxBatchMoveWizardFrm.h"
#include "designers/batchmove/NvxOdbcConnectDlg.h"
#include "designers/batchmove/NvxSqlEdit.h"
#include "foundation/NvxCodePage.h"
#include "platform/Process.h"
#include "platform/dataset/Field.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcDataSet.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/designers/batchmove/OdbcTestSource.h"
#include "tests/designers/batchmove/WizardTestTable.h"
#include "tests/support/FileContent.h"

using designers::batchmove::TNvxBatchMoveWizardForm;
using designers::batchmove::TNvxWizardPage;
using nvxtest::TWizardTestTable;

namespace {

using TCsvRows = std::vector<std::vector<std::string>>;

// The rows of a separated text file as Python's csv.reader reads them
// (delimiter ";", code page 1252, unless said otherwise).
TCsvRows WizardPythonCsvRows(const std::string& File, const std::string& Json, const std::string& Delimiter = ";",
                             const std::string& Encoding = "cp1252") {
  // The script gets paths and settings as arguments, so nothing needs quoting inside it: with "-c"
  // sys.argv[0] is the switch itself and File arrives as argv[1]. Opening with newline='' leaves
  // line breaks inside quoted values to the csv module. JSON carries the rows back, in UTF-8
  // whatever the encoding of the source.
  int error = 0;
  std::optional<platform::TChildProcess> python = platform::TChildProcess::Spawn(
      "python3",
      {"-c",
       "import csv, json, sys\n"
       "rows = list(csv.reader(open(sys.argv[1], encoding=sys.argv[4], newline=''), delimiter=sys.argv[3]))\n"
       "json.dump(rows, open(sys.argv[2], 'w', encoding='utf-8'), ensure_ascii=False)\n",
       File, Json, Delimiter, Encoding},
      error);
  // An ASSERT would need a void function, so a failed start is reported here and gives no rows.
  // The callers then fail too, as they compare with at least a header row.
  EXPECT_TRUE(python) << error;
  if (!python) return {};
  // Waiting comes before reading: the JSON file is complete only once Python has ended.
  EXPECT_EQ(python->Wait(), 0);
  TCsvRows rows;
  // Text that does not parse gives a null document and thus an empty array, so a broken result
  // shows up as missing rows.
  for (const QJsonValue& row : QJsonDocument::fromJson(QByteArray::fromStdString(nvxtest::ReadText(Json))).array()) {
    std::vector<std::string> values;
    // csv.reader yields strings without converting numbers, so toString() loses nothing here.
    for (const QJsonValue& value : row.toArray()) values.push_back(value.toString().toStdString());
    rows.push_back(values);
  }
  return rows;
}

// A file's lines in code page 1252 (or UTF-8), as text.
QStringList WizardFileLines(const std::string& File, bool Utf8 = false) {
  const std::string bytes = nvxtest::ReadText(File);
  // These are physical lines, not records: a quoted value with a line break in it is spread over
  // two entries.
  QStringList lines = (Utf8 ? QString::fromUtf8(bytes) : QString::fromStdU16String(NvxAnsiToWide(bytes))).split('\n');
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  // The line break that ends the file leaves one empty entry after the split. A single one is
  // dropped, so a further blank line at the end would still count.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The texts in row order, so a comparison with a QStringList checks the order of the entries as
// well as their content.
QStringList WizardItems(const QListWidget& List) {
  QStringList items;
  for (int i = 0; i < List.count(); ++i) items << List.item(i)->text();
  return items;
}

// Googletest builds a new object for each test, so each starts with its own table, folder and
// dialog driver. The ODBC source is shared by the suite; the tests that need it make its database
// anew before they connect. A wizard is a local of the test body and is gone before the table it
// was given.
class NvxBatchMoveWizardTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { nvxtest::TOdbcTestSource::Install(); }
  static void TearDownTestSuite() { nvxtest::TOdbcTestSource::Remove(); }

  // A wizard on the fixture's table, shown; Direction as SetDirections takes it.
  std::unique_ptr<TNvxBatchMoveWizardForm> OpenWizard(int Direction, bool UseCopy = true) {
    // The tests pass 0 for an import and 1 for an export; the exports also turn UseTableCopy off.
    // The table is set before the direction, and the caller owns the wizard.
    auto wizard = std::make_unique<TNvxBatchMoveWizardForm>();
    wizard->UseTableCopy = UseCopy;
    wizard->SetDataSet(&fixture.Table());
    wizard->SetDirections(Direction);
    wizard->show();
    return wizard;
  }
  // A fixture file copied into the temporary folder.
  std::string CopyFixture(const std::string& Name) {
    // Tests work on the copy, so one that damages its source, such as the cut dBase table, leaves
    // the test data as it was.
    const std::string target = fixture.File(Name);
    std::filesystem::copy_file(nvxtest::TestDataPath("batchmove/" + Name), target,
                               std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  // Clicks the continue button and checks the page reached. On the transfer page the same click
  // runs the transfer and the page stays, which is why tests call this twice with Transfer: once
  // to arrive, once to run. A wrong page is reported but does not end the test.
  static void Advance(TNvxBatchMoveWizardForm& Wizard, TNvxWizardPage Expected) {
    QTest::mouseClick(Wizard.ContinueButton(), Qt::LeftButton);
    EXPECT_EQ(Wizard.CurrentPage(), Expected);
  }

  TWizardTestTable fixture;
  // Its records grow over the whole test. A test that expects a new message therefore looks at the
  // last record or compares the count with an earlier one.
  platform::ui::ModalDriver driver;
};

// ---- export

TEST_F(NvxBatchMoveWizardTest, ExportWritesTheTableAsCsvAndThePreviewShowsTheFilesFirstLines) {
  // Twelve records are two more than the preview shows, so the mark for further records must
  // appear.
  fixture.Append(TWizardTestTable::Customers(12));
  // "Zeichensatz": the box's index and the encoding Python reads the file in.
  struct Case {
    int CharSet;
    std::string Encoding;
  };
  for (const Case& c : {Case{0, "cp1252"}, Case{2, "utf-8"}}) {
    SCOPED_TRACE(c.Encoding);
    auto wizard = OpenWizard(1, false);
    // The encoding is part of the name, so the second export meets no existing file and raises no
    // overwrite question.
    const std::string file = fixture.File("export-" + c.Encoding + ".txt");
    wizard->FileNameEdit()->setText(QString::fromStdString(file));
    EXPECT_TRUE(wizard->PageVisible(TNvxWizardPage::TextFileFormat));
    EXPECT_FALSE(wizard->PageVisible(TNvxWizardPage::ColumnMapping));
    Advance(*wizard, TNvxWizardPage::TextFileFormat);
    wizard->CharSetBox()->setCurrentIndex(c.CharSet);
    // Read after the character set is chosen, so that the preview is the one for the encoding
    // under test.
    const QStringList preview = wizard->TextFileMemo()->toPlainText().split('\n');
    Advance(*wizard, TNvxWizardPage::Transfer);
    Advance(*wizard, TNvxWizardPage::Transfer);
    EXPECT_EQ(wizard->ResultMemo()->toPlainText(),
              "Der Import/Export wurde erfolgreich abgeschlossen.\n12 Datensätze wurden übertragen.");
    EXPECT_EQ(wizard->CloseButton()->text(), "Schließen");
    // A finished transfer turns the button off, so another click cannot run it a second time.
    EXPECT_FALSE(wizard->ContinueButton()->isEnabled());

    // The expected rows come from the table itself. Rows() joins a record's values with "|" and
    // writes "-" for an empty one, which the CSV file holds as an empty string: "1|-|Ort|-"
    // becomes "1", "", "Ort", "".
    TCsvRows expected = {{"Nr", "Name", "Ort", "Menge"}};
    for (const std::string& row : fixture.Rows()) {
      std::vector<std::string> values;
      for (const QString& value : QString::fromStdString(row).split('|'))
        values.push_back(value == "-" ? std::string() : value.toStdString());
      expected.push_back(values);
    }
    EXPECT_EQ(WizardPythonCsvRows(file, fixture.File("export.json"), ";", c.Encoding), expected);
    // The preview: the file's header and first ten records, then the mark.
    const QStringList lines = WizardFileLines(file, c.Encoding == "utf-8");
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(preview, lines.mid(0, 11) + QStringList{"<<< ----- >>>"});
    // Index 0 is the header, so index 2 is the second record. It covers both hard cases: quotes
    // inside a value are doubled, and a semicolon inside quotes does not separate.
    EXPECT_EQ(preview.at(2), "\"2\";\"O'Brien \"\"Jr\"\"\";\"Straße; Nord\";\"5\"");
  }
}

// Ten records fit without a mark and eleven need one. The two-line case shows that the limit
// counts records, not lines. The preview also has to read the table without moving its current
// record or creating the file.
TEST_F(NvxBatchMoveWizardTest, ThePreviewMarksMoreRecordsAndKeepsTheCurrentRecord) {
  struct Case {
    int Records;
    bool Marked;
    int LinesEach; // a value with a line break writes a record on two lines
  };
  for (const Case& c : {Case{10, false, 1}, Case{11, true, 1}, Case{11, true, 2}}) {
    SCOPED_TRACE(testing::Message() << c.Records << " records of " << c.LinesEach << " lines");
    // The table lives as long as the test, so the records of the previous case have to go first.
    fixture.Table().EmptyTable();
    std::vector<nvxtest::TWizardCustomer> customers = TWizardTestTable::Customers(c.Records);
    if (c.LinesEach == 2)
      for (nvxtest::TWizardCustomer& customer : customers) customer.Ort = "Ober-\r\nursel";
    fixture.Append(customers);
    fixture.Table().First();
    // Four steps on from the first record is record number 5, as RecNo() counts from one. Standing
    // in the middle makes a move to either end visible.
    fixture.Table().MoveBy(4);
    const std::string current = fixture.Table().FieldByName("Name").GetAsString();
    auto wizard = OpenWizard(1, false);
    // Without the header line the expected sizes are plain: 10, then 10 + 1 = 11, then 10 * 2 + 1
    // = 21.
    wizard->FieldnamesCheckbox()->setChecked(false);
    wizard->FileNameEdit()->setText(QString::fromStdString(fixture.File("vorschau.txt")));
    Advance(*wizard, TNvxWizardPage::TextFileFormat);
    const QStringList preview = wizard->TextFileMemo()->toPlainText().split('\n');
    EXPECT_EQ(preview.size(), 10 * c.LinesEach + (c.Marked ? 1 : 0));
    EXPECT_EQ(preview.last() == "<<< ----- >>>", c.Marked);
    EXPECT_EQ(wizard->PreviewLabel()->text(), "Vorschau auf 10 Datensätze der Datei, die erzeugt wird.");
    // The window's table still stands on its record.
    EXPECT_EQ(fixture.Table().RecNo(), 5);
    EXPECT_EQ(fixture.Table().FieldByName("Name").GetAsString(), current);
    // Showing the preview must leave no file under the chosen name; the file comes with the
    // transfer.
    EXPECT_FALSE(std::filesystem::exists(fixture.File("vorschau.txt")));
  }
}

TEST_F(NvxBatchMoveWizardTest, AnExistingFileIsOverwrittenOnlyAfterYes) {
  fixture.Append(TWizardTestTable::Customers(3));
  struct Case {
    std::string Name;
    int Answer;
    QString Question;
  };
  const std::vector<Case> cases = {
      {"alt.txt", platform::ui::IdNo, "Die Datei %1 existiert bereits. Überschreiben?"},
      {"alt.dat", platform::ui::IdNo,
       "Die Tabelle %1 existiert bereits und wird durch den Export ersetzt. Überschreiben?"},
      {"alt.txt", platform::ui::IdYes, "Die Datei %1 existiert bereits. Überschreiben?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = fixture.File(c.Name);
    nvxtest::WriteText(file, "alter Inhalt\n");
    // A driver for each case starts with no records, so the counts below are those of this case.
    // The answer is queued before the name is set, because setText() already raises the question.
    platform::ui::ModalDriver answers;
    answers.AnswerMessage(c.Answer);
    auto wizard = OpenWizard(1, false);
    wizard->FileNameEdit()->setText(QString::fromStdString(file));
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_FALSE(answers.Records().empty());
    EXPECT_EQ(answers.Records().front().Text, c.Question.arg(QString::fromStdString(file)));
    const bool yes = c.Answer == platform::ui::IdYes;
    EXPECT_EQ(wizard->PageVisible(TNvxWizardPage::Transfer), yes);
    if (yes) {
      // Remembered for the name: asked once, then the transfer writes.
      Advance(*wizard, TNvxWizardPage::TextFileFormat);
      Advance(*wizard, TNvxWizardPage::Transfer);
      Advance(*wizard, TNvxWizardPage::Transfer);
      EXPECT_EQ(answers.Records().size(), 1u);
      // The header and three records. Had the export been appended to the old content, there would
      // be five lines.
      EXPECT_EQ(WizardFileLines(file).size(), 4);
    } else {
      // With the transfer page hidden there is no way on until another name is given.
      EXPECT_FALSE(wizard->ContinueButton()->isEnabled());
      // Asked once for the name, not again at every look at the pages.
      QTest::mouseClick(wizard->FieldnamesCheckbox(), Qt::LeftButton);
      // The click on the box makes the wizard look at its pages again; the answer already given
      // must hold for the unchanged name.
      EXPECT_EQ(answers.Records().size(), 1u);
      EXPECT_EQ(nvxtest::ReadText(file), "alter Inhalt\n");
    }
  }
}

// A path typed key by key passes through folders that exist: no question
// until the name is an existing file.
TEST_F(NvxBatchMoveWizardTest, TypingAPathAsksNothingAboutItsFolders) {
  fixture.Append(TWizardTestTable::Customers(3));
  platform::ui::ModalDriver answers;
  auto wizard = OpenWizard(1, false);
  const std::string file = fixture.File("neu.txt");
  // Unlike setText(), this changes the text with each key, so the wizard sees every beginning of
  // the path, folders included.
  QTest::keyClicks(wizard->FileNameEdit(), QString::fromStdString(file));
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(answers.Records().empty()) << answers.Records().front().Text.toStdString();
  EXPECT_TRUE(wizard->PageVisible(TNvxWizardPage::Transfer));
}

// ---- import

TEST_F(NvxBatchMoveWizardTest, CalcFilesImportWithTheirUmlauts) {
  // The same customers in three formats must give the same records. The dBase file has its column
  // names in capitals, so its case also shows that assigning by name ignores case.
  struct Case {
    std::string Fixture;
    QStringList Columns;
    int CharSet; // "Zeichensatz": 0 Ansi, 2 UTF-8
  };
  const std::vector<Case> cases = {
      {"kunden-calc.csv", {"Name", "Ort", "Menge"}, 0},
      {"kunden-calc.dbf", {"NAME", "ORT", "MENGE"}, 0},
      {"kunden-calc-utf8.csv", {"Name", "Ort", "Menge"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Fixture);
    // Without this the second case would add its twelve records to those of the first, and the
    // count below would fail.
    fixture.Table().EmptyTable();
    auto wizard = OpenWizard(0);
    wizard->FileNameEdit()->setText(QString::fromStdString(CopyFixture(c.Fixture)));
    Advance(*wizard, TNvxWizardPage::TextFileFormat);
    wizard->CharSetBox()->setCurrentIndex(c.CharSet);
    EXPECT_EQ(wizard->PreviewLabel()->text(), "Vorschau auf 10 Datensätze der zum Import ausgewählten Datei");
    QTreeWidget& list = *wizard->ImportListView();
    // Ten of the twelve records are previewed. The check has to stop the test, as topLevelItem()
    // returns null for a row that does not exist.
    ASSERT_EQ(list.topLevelItemCount(), 10);
    EXPECT_EQ(list.headerItem()->text(0), c.Columns.at(0));
    // trimmed() because dBase pads character fields with blanks to their fixed width.
    EXPECT_EQ(list.topLevelItem(0)->text(0).trimmed(), "Müller");
    EXPECT_EQ(list.topLevelItem(1)->text(1).trimmed(), "Straße; Nord");
    Advance(*wizard, TNvxWizardPage::ColumnMapping);
    EXPECT_EQ(WizardItems(*wizard->SourceColumnsListBox()), c.Columns);
    QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
    // Nr has no counterpart in the source and stays without one; the table numbers the new records
    // itself.
    EXPECT_EQ(WizardItems(*wizard->MappingsListBox()),
              (QStringList{"Nr", "Name=" + c.Columns.at(0), "Ort=" + c.Columns.at(1), "Menge=" + c.Columns.at(2)}));
    Advance(*wizard, TNvxWizardPage::BatchMode);
    Advance(*wizard, TNvxWizardPage::Transfer);
    Advance(*wizard, TNvxWizardPage::Transfer);
    EXPECT_EQ(wizard->ResultMemo()->toPlainText(),
              "Der Import/Export wurde erfolgreich abgeschlossen.\n12 Datensätze wurden übertragen.");
    // Every row of the source, read by Python from the Calc input.
    const TCsvRows source =
        WizardPythonCsvRows(nvxtest::TestDataPath("batchmove/kunden-quelle.csv"), fixture.File("quelle.json"), ",",
                            "utf-8");
    std::vector<std::string> rows = fixture.Rows();
    // The source still has its header row, so twelve stored records stand against thirteen rows.
    // This must hold before source[i + 1] is read.
    ASSERT_EQ(rows.size() + 1, source.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(source[i + 1].size(), 3u);
      // A stored row is Nr, Name, Ort, Menge. mid(1, 3) drops Nr, which the source lacks, and i +
      // 1 skips the source's header.
      const QStringList stored = QString::fromStdString(rows[i]).split('|');
      EXPECT_EQ(stored.mid(1, 3).join('|').toStdString(), source[i + 1][0] + "|" + source[i + 1][1] + "|" +
                                                              source[i + 1][2]);
    }
  }
}

// With no header the columns are labelled by number and by the value in the first record, and the
// mapping refers to them as $1, $2 and so on. Assigning by name makes no sense then, so that
// choice is off and assigning by order is selected.
TEST_F(NvxBatchMoveWizardTest, AHeaderlessFileListsNumberedColumnsThatMapByNumber) {
  auto wizard = OpenWizard(0);
  wizard->FileNameEdit()->setText(QString::fromStdString(CopyFixture("kunden-ohne-kopf.csv")));
  Advance(*wizard, TNvxWizardPage::TextFileFormat);
  // The click turns the field names off, so the file's first line becomes a record and supplies
  // the values in the labels.
  QTest::mouseClick(wizard->FieldnamesCheckbox(), Qt::LeftButton);
  EXPECT_EQ(wizard->ImportListView()->headerItem()->text(0), "Spalte #1 (Müller)");
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  EXPECT_EQ(WizardItems(*wizard->SourceColumnsListBox()),
            (QStringList{"Spalte #1 (Müller)", "Spalte #2 (Köln)", "Spalte #3 (3)"}));
  EXPECT_FALSE(wizard->NameAssignRadioButton()->isEnabled());
  EXPECT_TRUE(wizard->SortedAssignRadioButton()->isChecked());
  // "<<" from the first target: Nr takes column 1, and so on.
  QTest::mouseClick(wizard->AssignAllButton(), Qt::LeftButton);
  // Three source columns meet four targets, so the last target stays unassigned.
  EXPECT_EQ(WizardItems(*wizard->MappingsListBox()),
            (QStringList{"Nr=Spalte #1 (Müller)", "Name=Spalte #2 (Köln)", "Ort=Spalte #3 (3)", "Menge"}));
  struct Case {
    bool NewNumbers;
    std::vector<std::string> Lines;
  };
  // With new numbers the Nr line is left out of the mapping even though the list still pairs it
  // with column 1; without them it is kept. Menge has no source and appears in neither.
  for (const Case& c : {Case{true, {"Name=$2", "Ort=$3"}}, Case{false, {"Nr=$1", "Name=$2", "Ort=$3"}}}) {
    wizard->RecalcAutoIncBox()->setChecked(c.NewNumbers);
    EXPECT_EQ(wizard->MappingText(), c.Lines);
  }
  wizard->RecalcAutoIncBox()->setChecked(true);
  // Name, Ort, Menge from the columns one to three, and the transfer.
  QTest::mouseClick(wizard->UnassignAllButton(), Qt::LeftButton);
  // Row 0 is Nr, which the table fills, so the pairing starts at Name and the first source column.
  wizard->MappingsListBox()->setCurrentRow(1);
  wizard->SourceColumnsListBox()->setCurrentRow(0);
  // Each click pairs the two selected rows and moves both selections on, so three clicks give
  // Name=$1, Ort=$2 and Menge=$3.
  for (int i = 0; i < 3; ++i) QTest::mouseClick(wizard->AssignButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->MappingText(), (std::vector<std::string>{"Name=$1", "Ort=$2", "Menge=$3"}));
  EXPECT_FALSE(wizard->AssignButton()->isEnabled());
  Advance(*wizard, TNvxWizardPage::BatchMode);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  const std::vector<std::string> rows = fixture.Rows();
  ASSERT_EQ(rows.size(), 12u);
  // The number 2 comes from the table; the other three values come from the file's second line.
  EXPECT_EQ(rows[1], "2|O'Brien \"Jr\"|Straße; Nord|5");
}

// The replacing mode must not empty or partly fill the table when the source breaks off. Both
// sources begin with readable records, so the failure comes after some could already have been
// moved.
TEST_F(NvxBatchMoveWizardTest, ReplacingKeepsTheTableWhenTheSourceFailsHalfway) {
  fixture.Append(TWizardTestTable::Customers(5));
  const std::vector<std::string> before = fixture.Rows();
  // A value the mapping cannot take in the third record, and a dBase table
  // cut off in its records.
  nvxtest::WriteText(fixture.File("schlecht.txt"), "Name;Ort;Menge\nA;B;1\nC;D;2\nE;F;viel\nG;H;4\n");
  const std::string cut = CopyFixture("kunden-calc.dbf");
  // Cutting the end leaves the dBase header as it was, so it still announces more records than the
  // file holds.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) - 100);
  for (const std::string& file : {fixture.File("schlecht.txt"), cut}) {
    SCOPED_TRACE(file);
    auto wizard = OpenWizard(0);
    wizard->FileNameEdit()->setText(QString::fromStdString(file));
    Advance(*wizard, TNvxWizardPage::TextFileFormat);
    Advance(*wizard, TNvxWizardPage::ColumnMapping);
    QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
    Advance(*wizard, TNvxWizardPage::BatchMode);
    // Chosen on the batch mode page, before the transfer: this is the mode that replaces the
    // table's records.
    wizard->CopyRadioButton()->setChecked(true);
    Advance(*wizard, TNvxWizardPage::Transfer);
    Advance(*wizard, TNvxWizardPage::Transfer);
    // Only the opening is compared, because the text that follows differs between the two sources.
    EXPECT_TRUE(wizard->ResultMemo()->toPlainText().startsWith("Beim Import/Export ist ein Fehler aufgetreten:\n"))
        << wizard->ResultMemo()->toPlainText().toStdString();
    EXPECT_EQ(wizard->CloseButton()->text(), "Abbrechen");
    // The same snapshot serves both sources, since a failed transfer must leave the table as it
    // found it.
    EXPECT_EQ(fixture.Rows(), before);
  }
  // A good source replaces the records.
  auto wizard = OpenWizard(0);
  wizard->FileNameEdit()->setText(QString::fromStdString(CopyFixture("kunden-calc.csv")));
  Advance(*wizard, TNvxWizardPage::TextFileFormat);
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
  Advance(*wizard, TNvxWizardPage::BatchMode);
  wizard->CopyRadioButton()->setChecked(true);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  EXPECT_EQ(wizard->ResultMemo()->toPlainText(),
            "Der Import/Export wurde erfolgreich abgeschlossen.\n12 Datensätze wurden übertragen.");
  // Twelve and not 5 + 12 = 17, so the old records were replaced and not added to.
  EXPECT_EQ(fixture.Rows().size(), 12u);
}

TEST_F(NvxBatchMoveWizardTest, ATextNotInTheChosenUTF8IsNamedWithItsPlaceAndMovesNothing) {
  fixture.Append(TWizardTestTable::Customers(5));
  const std::vector<std::string> before = fixture.Rows();
  // The third line holds "Schäfer" in code page 1252.
  const std::string file = fixture.File("gemischt.csv");
  // The literal is split after \xE4 because a hex escape takes in all hex digits that follow, and
  // the "f" and "e" of "fer" would count as such. The second line is valid UTF-8, so the error
  // belongs to the third.
  nvxtest::WriteText(file, "Name;Ort;Menge\nM\xC3\xBCller;K\xC3\xB6ln;3\nSch\xE4" "fer;Bonn;4\n");
  auto wizard = OpenWizard(0);
  wizard->FileNameEdit()->setText(QString::fromStdString(file));
  Advance(*wizard, TNvxWizardPage::TextFileFormat);
  // Messages may have come before, so the test remembers the count and expects a new one once the
  // character set changes.
  const size_t shown = driver.Records().size();
  wizard->CharSetBox()->setCurrentIndex(2);
  ASSERT_GT(driver.Records().size(), shown);
  EXPECT_EQ(driver.Records().back().Text,
            QStringLiteral("Die Datei %1 kann nicht gelesen werden:\nUngültiges UTF-8 in Zeile 3, Spalte 1")
                .arg(QString::fromStdString(file)));
  // The message does not hold the wizard back. The transfer has to meet the same error itself and,
  // even in the replacing mode, leave the table alone.
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
  Advance(*wizard, TNvxWizardPage::BatchMode);
  wizard->CopyRadioButton()->setChecked(true);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  const QString result = wizard->ResultMemo()->toPlainText();
  EXPECT_TRUE(result.startsWith("Beim Import/Export ist ein Fehler aufgetreten:\n")) << result.toStdString();
  EXPECT_TRUE(result.contains("Ungültiges UTF-8 in Zeile 3, Spalte 1")) << result.toStdString();
  EXPECT_EQ(fixture.Rows(), before);
}

// ---- the ODBC source

TEST_F(NvxBatchMoveWizardTest, AnOdbcStatementsRowsImportIntoTheTable) {
  // The database has to exist before the dialog connects to it.
  nvxtest::TOdbcTestSource::MakeDatabase(nvxtest::TOdbcTestSource::KundenSql());
  auto wizard = OpenWizard(0);
  // Queued before the click on the ODBC button, which opens this dialog. The cast is unchecked, so
  // the connect dialog must be the next one to open.
  driver.AnswerDialog([](QDialog& Dialog) {
    auto& connect = static_cast<designers::batchmove::TNvxOdbcConnectDialog&>(Dialog);
    connect.DataSourceEdit()->setText(nvxtest::TOdbcTestSource::kDataSource);
    connect.UserEdit()->setText("anna");
    connect.PasswordEdit()->setText("Geheim-1234");
    QTest::mouseClick(connect.OkButton(), Qt::LeftButton);
    return Dialog.result();
  });
  QTest::mouseClick(wizard->OdbcRadioButton(), Qt::LeftButton);
  EXPECT_TRUE(wizard->ConnectedLabel()->isVisible());
  EXPECT_TRUE(wizard->SQLEdit()->isEnabled());
  // A failing statement: the driver's text, and the wizard stays.
  wizard->SQLEdit()->setPlainText("SELECT * FROM Fehlt");
  QTest::mouseClick(wizard->ContinueButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->CurrentPage(), TNvxWizardPage::DataSource);
  ASSERT_FALSE(driver.Records().empty());
  EXPECT_TRUE(driver.Records().back().Text.contains("no such table: Fehlt"))
      << driver.Records().back().Text.toStdString();
  // The password given in the dialog must not turn up in the message shown to the user.
  EXPECT_FALSE(driver.Records().back().Text.contains("Geheim-1234"));
  // The alias gives Punkte the name of the target column, so assigning by name finds it.
  wizard->SQLEdit()->setPlainText("SELECT Name, Ort, Punkte AS Menge FROM Kunden WHERE Punkte < 100 ORDER BY Nr");
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  EXPECT_EQ(WizardItems(*wizard->SourceColumnsListBox()), (QStringList{"Name", "Ort", "Menge"}));
  QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
  EXPECT_EQ(wizard->MappingText(), (std::vector<std::string>{"Name=Name", "Ort=Ort", "Menge=Menge"}));
  Advance(*wizard, TNvxWizardPage::BatchMode);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  EXPECT_EQ(wizard->ResultMemo()->toPlainText(),
            "Der Import/Export wurde erfolgreich abgeschlossen.\n1 Datensätze wurden übertragen.");
  // One record passes the condition. The statement does not select Nr, so the empty table numbers
  // it 1.
  EXPECT_EQ(fixture.Rows(), (std::vector<std::string>{"1|Müller|Köln|3"}));
}

TEST_F(NvxBatchMoveWizardTest, TheSqlEditorWritesTheStatementOfTheOdbcSource) {
  nvxtest::TOdbcTestSource::MakeDatabase(nvxtest::TOdbcTestSource::KundenSql());
  auto wizard = OpenWizard(0);
  driver.AnswerDialog([](QDialog& Dialog) {
    auto& connect = static_cast<designers::batchmove::TNvxOdbcConnectDialog&>(Dialog);
    connect.DataSourceEdit()->setText(nvxtest::TOdbcTestSource::kDataSource);
    QTest::mouseClick(connect.OkButton(), Qt::LeftButton);
    return Dialog.result();
  });
  // The choice button serves once the ODBC source is chosen.
  EXPECT_FALSE(wizard->SelectOdbcBtn()->isEnabled());
  QTest::mouseClick(wizard->OdbcRadioButton(), Qt::LeftButton);
  // The test ends here without a connection, since the SQL editor below needs the source's tables.
  ASSERT_TRUE(wizard->OdbcConnection().Connected());
  EXPECT_TRUE(wizard->SelectOdbcBtn()->isEnabled());
  // The editor lists the source's tables; its statement goes into the
  // wizard, whose query opens at once.
  QStringList tables;
  // The list is captured by reference and filled while the click below runs the editor, so it is
  // still alive then and can be checked afterwards.
  driver.AnswerDialog([&tables](QDialog& Dialog) {
    auto& editor = static_cast<designers::batchmove::TSQLEditForm&>(Dialog);
    tables = WizardItems(*editor.TableList());
    editor.SQLMemo()->setPlainText("SELECT Name, Ort FROM Kunden WHERE Nr = 3");
    QTest::mouseClick(editor.OkButton(), Qt::LeftButton);
    return Dialog.result();
  });
  QTest::mouseClick(wizard->SQLEditBtn(), Qt::LeftButton);
  // sqlite_sequence is SQLite's own table, made when a table uses AUTOINCREMENT; the editor lists
  // it like the others.
  EXPECT_EQ(tables, (QStringList{"Kunden", "KUNDEN_2", "sqlite_sequence"}));
  EXPECT_EQ(wizard->SQLEdit()->toPlainText(), "SELECT Name, Ort FROM Kunden WHERE Nr = 3");
  // Checked before the continue button is used: taking over the editor's statement is enough to
  // open the query.
  EXPECT_TRUE(wizard->OdbcDataSet().Active());
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
  Advance(*wizard, TNvxWizardPage::BatchMode);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  // Source record 3 becomes number 1, because the statement leaves out Nr. Its name is empty, and
  // Menge has no source column, so both show as "-".
  EXPECT_EQ(fixture.Rows(), (std::vector<std::string>{"1|-|Übach|-"}));
  EXPECT_EQ(driver.Unanswered(), 0);
}

// The ending says dBase but the content does not fit. The error names the file, no source columns
// are offered and the table stays as it was.
TEST_F(NvxBatchMoveWizardTest, AnUnreadableSourceIsNamedAndMovesNothing) {
  fixture.Append(TWizardTestTable::Customers(2));
  const std::vector<std::string> before = fixture.Rows();
  const std::string file = fixture.File("kaputt.dbf");
  nvxtest::WriteText(file, "Das ist keine dBase-Tabelle.");
  auto wizard = OpenWizard(0);
  wizard->FileNameEdit()->setText(QString::fromStdString(file));
  QTest::mouseClick(wizard->ContinueButton(), Qt::LeftButton);
  ASSERT_FALSE(driver.Records().empty());
  // Only the beginning with the file's name is compared; the reader's own reason follows it.
  EXPECT_TRUE(driver.Records().front().Text.startsWith(
      QStringLiteral("Die Datei %1 kann nicht gelesen werden:\n").arg(QString::fromStdString(file))))
      << driver.Records().front().Text.toStdString();
  EXPECT_TRUE(wizard->SourceColumns().isEmpty());
  EXPECT_EQ(fixture.Rows(), before);
}

// The format page is skipped for this ending and the message comes on the way to the mapping. The
// wizard still lets the user go on, so the transfer must refuse the file as well.
TEST_F(NvxBatchMoveWizardTest, AnXmlPacketIsNoImportSource) {
  fixture.Append(TWizardTestTable::Customers(2));
  const std::vector<std::string> before = fixture.Rows();
  const std::string file = fixture.File("paket.xml");
  nvxtest::WriteText(file, "<?xml version=\"1.0\"?><DATAPACKET/>");
  auto wizard = OpenWizard(0);
  wizard->FileNameEdit()->setText(QString::fromStdString(file));
  EXPECT_FALSE(wizard->PageVisible(TNvxWizardPage::TextFileFormat));
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  ASSERT_FALSE(driver.Records().empty());
  EXPECT_EQ(driver.Records().front().Text, "Import-Format nicht unterstützt");
  Advance(*wizard, TNvxWizardPage::BatchMode);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  // The batch move refuses it; its message goes to the result.
  EXPECT_TRUE(wizard->ResultMemo()->toPlainText().startsWith("Beim Import/Export ist ein Fehler aufgetreten:\n"));
  EXPECT_EQ(fixture.Rows(), before);
}

// A round trip through the native format. The export has no text format page for a .dat file,
// while the import goes through that page to list the records.
TEST_F(NvxBatchMoveWizardTest, ANativeTableTravelsOutAndBackIn) {
  fixture.Append(TWizardTestTable::Customers(4));
  const std::string file = fixture.File("kopie.dat");
  {
    // The block ends this wizard before the table is emptied and a second one reads the file.
    auto wizard = OpenWizard(1, false);
    wizard->FileNameEdit()->setText(QString::fromStdString(file));
    EXPECT_FALSE(wizard->PageVisible(TNvxWizardPage::TextFileFormat));
    Advance(*wizard, TNvxWizardPage::Transfer);
    Advance(*wizard, TNvxWizardPage::Transfer);
    EXPECT_EQ(wizard->ResultMemo()->toPlainText(),
              "Der Import/Export wurde erfolgreich abgeschlossen.\n4 Datensätze wurden übertragen.");
  }
  // Taken before the table is emptied, as the state the import has to restore.
  const std::vector<std::string> exported = fixture.Rows();
  fixture.Table().EmptyTable();
  auto wizard = OpenWizard(0);
  wizard->FileNameEdit()->setText(QString::fromStdString(file));
  Advance(*wizard, TNvxWizardPage::TextFileFormat);
  EXPECT_EQ(wizard->ImportListView()->topLevelItemCount(), 4);
  Advance(*wizard, TNvxWizardPage::ColumnMapping);
  EXPECT_EQ(WizardItems(*wizard->SourceColumnsListBox()), (QStringList{"Nr", "Name", "Ort", "Menge"}));
  QTest::mouseClick(wizard->AutoAssignBtn(), Qt::LeftButton);
  // With new numbers on, Nr would be dropped from the mapping. Off, the old numbers travel with
  // the records and the rows can match the export exactly.
  wizard->RecalcAutoIncBox()->setChecked(false);
  EXPECT_EQ(wizard->MappingText(), (std::vector<std::string>{"Nr=Nr", "Name=Name", "Ort=Ort", "Menge=Menge"}));
  Advance(*wizard, TNvxWizardPage::BatchMode);
  Advance(*wizard, TNvxWizardPage::Transfer);
  Advance(*wizard, TNvxWizardPage::Transfer);
  EXPECT_EQ(wizard->ResultMemo()->toPlainText(),
            "Der Import/Export wurde erfolgreich abgeschlossen.\n4 Datensätze wurden übertragen.");
  EXPECT_EQ(fixture.Rows(), exported);
}

// The databases in the list keep their names taken for the whole test. With 0 to 99 used except
// 42, the first wizard can get only that number, in whatever order it tries them. It stays alive,
// so the second finds the hundred taken and goes on to 100.
TEST_F(NvxBatchMoveWizardTest, TheTransferDatabaseTakesANameNoOtherDatabaseHas) {
  // Every name the wizard draws from is taken but one, then all of them.
  std::vector<std::unique_ptr<nvx::dataset::TNvxDatabase>> taken;
  for (int number = 0; number < 100; ++number) {
    if (number == 42) continue;
    taken.push_back(std::make_unique<nvx::dataset::TNvxDatabase>());
    taken.back()->SetDatabaseName("NvxTransfer" + std::to_string(number));
  }
  TNvxBatchMoveWizardForm first;
  EXPECT_EQ(first.TransferDatabaseName(), "NvxTransfer42");
  // The first wizard's own transfer database counts too.
  TNvxBatchMoveWizardForm second;
  EXPECT_EQ(second.TransferDatabaseName(), "NvxTransfer100");
}

// ---- a look at it

TEST_F(NvxBatchMoveWizardTest, ThePreviewPageIsGrabbedForAPersonToLookAt) {
  // Fourteen records fill the ten of the preview and bring up the mark, so the picture shows both.
  fixture.Append(TWizardTestTable::Customers(14));
  auto wizard = OpenWizard(1, false);
  wizard->FileNameEdit()->setText(QString::fromStdString(fixture.File("ansicht.txt")));
  Advance(*wizard, TNvxWizardPage::TextFileFormat);
  const QImage grab = wizard->grab().toImage();
  // The picture goes to the working directory. Whether saving worked is not checked; the test
  // judges the image in memory.
  grab.save(QString::fromStdString((std::filesystem::current_path() / "batchmove-wizard-preview.png").string()));
  ASSERT_FALSE(grab.isNull());
  // Needs the null check above. The pixel near the corner serves as the background to compare
  // with.
  const QRgb corner = grab.pixel(2, 2);
  bool varied = false;
  // Samples every third pixel in both directions and stops at the first that differs. This proves
  // that the page is not one flat colour; whether it looks right is left to the person.
  for (int y = 0; y < grab.height() && !varied; y += 3)
    for (int x = 0; x < grab.width() && !varied; x += 3) varied = grab.pixel(x, y) != corner;
  EXPECT_TRUE(varied);
}

} // namespace
