// The project dialogs: key texts, the checks of the passwords dialog and
// the project search over module and job files.

#include "shell/dialogs/LmxProjectDlgs.h"

#include <gtest/gtest.h>

#include <QToolButton>

#include <functional>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QComboBox>
#include <QTreeWidget>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace shell::dialogs {
namespace {

using platform::ui::DialogService;
using platform::ui::IdOk;
using platform::ui::ModalDriver;

// 4294967296 is 2^32, whose low 32 bits are 0, and 4294967295 has them all set, which is -1. A
// number too long even for 64 bits gives 0 and not its low bits. The sign stands before the
// prefix, as in "-$10", and text that is not a number throughout, such as "1e3", gives 0 and not
// 1.
TEST(ProjectKeyTextTest, DecimalAndHexadecimalTextsGiveTheirLow32Bits) {
  const std::pair<const char*, int32_t> cases[] = {
      {"4294967296", 0}, {"-1", -1},       {"$FF", 255},  {"0x10", 16}, {"0X7fffffff", 0x7FFFFFFF},
      {"4294967295", -1}, {" 12 ", 12},    {"", 0},       {"abc", 0},   {"1e3", 0},
      {"$", 0},          {"-$10", -16},    {"99999999999999999999", 0},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(LmxParseKeyText(text), key) << text;
}

struct TProjectPasswordEntry {
  const char* Password;
  const char* Password2;
  const char* Key;
  const char* Key2;
  const char* Admin;
  const char* Admin2;
};

// Fills the dialog, presses OK (answering a message when Refused) and
// cancels when it stayed open: whether it stayed.
bool PasswordsDialogStaysOpen(TLmxProjectPasswordsDialog& Dialog, ModalDriver& Driver, const TProjectPasswordEntry& Entry,
               bool Refused = false) {
  // Stays false if the dialog is never shown, so the callers also check the driver's records or
  // its unanswered entries.
  bool open = false;
  Driver.AnswerDialog([&](QDialog& Shown) {
    Dialog.EditPassword->setText(Entry.Password);
    Dialog.EditPassword2->setText(Entry.Password2);
    Dialog.EditKey->setText(Entry.Key);
    Dialog.EditKey2->setText(Entry.Key2);
    Dialog.EditAdmin->setText(Entry.Admin);
    Dialog.EditAdmin2->setText(Entry.Admin2);
    // A refusal shows its message during this click, so the visibility read next is the state
    // after the user has dismissed it.
    QTest::mouseClick(Dialog.OKButton, Qt::LeftButton);
    open = Shown.isVisible();
    if (open) QTest::mouseClick(Dialog.CancelButton, Qt::LeftButton);
    return Shown.result();
  });
  // The message answer is queued just for entries expected to fail. Unanswered() can then show a
  // missing message, which would leave this answer behind.
  if (Refused) Driver.AnswerMessage(IdOk);
  DialogService::Exec(Dialog);
  return open;
}

TEST(ProjectPasswordsDialogTest, ChecksRunInOrderAndMarkTheFieldsConcerned) {
  const char* mismatch = "Die Inhalte der rot gekennzeichneten Felder stimmen nicht überein.";
  const char* keyWithoutPassword = "Um ein Projekt mit einem Master-Schlüssel versehen zu können, muss auch ein "
                                   "Master-Passwort vergeben werden.";
  struct TCase {
    TProjectPasswordEntry Entry;
    const char* Message; // null: accepted
    int MarkedPair;      // 0 password, 1 key, 2 administrator
  };
  // The fifth case differs in both password and key but marks only the password: the checks stop
  // at the first failure. A key without a password marks the password fields, where input is
  // missing. "geheim" and "Geheim" do not match, as case counts.
  const TCase cases[] = {
      {{"", "", "7", "7", "", ""}, keyWithoutPassword, 0},
      {{"geheim", "geheim", "", "", "", ""}, nullptr, 0},
      {{"geheim", "Geheim", "", "", "", ""}, mismatch, 0},
      {{"geheim", "geheim", "1", "2", "", ""}, mismatch, 1},
      {{"a", "b", "1", "2", "", ""}, mismatch, 0},
      {{"geheim", "geheim", "1", "1", "chef", "chef2"}, mismatch, 2},
      {{"geheim", "geheim", "0x1", "0x1", "chef", "chef"}, nullptr, 0},
  };
  // One dialog serves all cases, so marks left from an earlier refusal would show up in a later
  // case.
  TLmxProjectPasswordsDialog dialog;
  // The position in this array is the MarkedPair of the cases.
  const std::pair<QLabel*, QLabel*> pairs[] = {{dialog.LabelPassword, dialog.LabelPassword2},
                                               {dialog.LabelKey, dialog.LabelKey2},
                                               {dialog.LabelAdmin, dialog.LabelAdmin2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Entry.Password) + "/" + c.Entry.Key + "/" + c.Entry.Admin2);
    ModalDriver driver;
    EXPECT_EQ(PasswordsDialogStaysOpen(dialog, driver, c.Entry, c.Message != nullptr), c.Message != nullptr);
    EXPECT_EQ(driver.Unanswered(), 0);
    if (c.Message == nullptr) {
      EXPECT_EQ(dialog.GetEnteredMasterPassword(), c.Entry.Password);
      // The key is handed out as a number, through the same conversion as any key text: "0x1"
      // gives 1 and an empty edit 0.
      EXPECT_EQ(dialog.GetEnteredMasterKey(), LmxParseKeyText(c.Entry.Key));
      EXPECT_EQ(dialog.GetEnteredAdministratorPassword(), c.Entry.Admin);
      continue;
    }
    ASSERT_EQ(driver.Records().size(), 2U);
    EXPECT_EQ(driver.Records()[1].Caption, "Fehler");
    EXPECT_EQ(driver.Records()[1].Text, c.Message);
    // All three pairs are looked at, both labels of each, so a mark too many is noticed as well as
    // a missing one.
    for (int pair = 0; pair < 3; ++pair) {
      EXPECT_EQ(TLmxProjectPasswordsDialog::IsMarked(pairs[pair].first), pair == c.MarkedPair) << pair;
      EXPECT_EQ(TLmxProjectPasswordsDialog::IsMarked(pairs[pair].second), pair == c.MarkedPair) << pair;
    }
  }
}

TEST(ProjectPasswordsDialogTest, MasterOnlySkipsTheAdministratorAndShowingEmptiesTheEdits) {
  TLmxProjectPasswordsDialog dialog;
  dialog.SetMasterOnly(true);
  ModalDriver driver;
  // "x" and "y" would be refused as a mismatch in the full dialog. With the master only, the
  // administrator edits are neither compared nor handed out, although they were filled.
  EXPECT_FALSE(PasswordsDialogStaysOpen(dialog, driver, {"neu", "neu", "", "", "x", "y"}));
  EXPECT_EQ(dialog.GetEnteredAdministratorPassword(), "");
  EXPECT_EQ(dialog.Pages->count(), 1);
  bool emptied = false;
  driver.AnswerDialog([&](QDialog& Shown) {
    // The first run left "neu" and "x" in these edits, so finding them empty shows that the dialog
    // clears them when it is shown again.
    emptied = dialog.EditPassword->text().isEmpty() && dialog.EditAdmin->text().isEmpty();
    return Shown.result();
  });
  DialogService::Exec(dialog);
  EXPECT_TRUE(emptied);
}

class ProjectSearchTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Lines and columns count from 1: "Kunde" stands in column 6 of "proc Kunde" and column 3 of
    // "..Kunde", and in "Kunde und Kunde" in columns 1 and 11.
    nvxtest::WriteText(dir.File("start.mod"), "proc Kunde\r\nend\r\n");
    nvxtest::WriteText(dir.File("formular.mod"), "..Kunde\r\n");
    nvxtest::WriteText(dir.File("liste.job"), "Erste Zeile\r\nKunde und Kunde\r\n");
    nvxtest::WriteText(dir.File("leer.job"), "nichts\r\n");
    // The order of this list is the order of the search. fehlt.job is never written: a source
    // without a file has to be passed over without ending the search or showing a message.
    dialog.SetSources({{TLmxSearchSourceKind::Module, dir.File("start.mod")},
                       {TLmxSearchSourceKind::Job, dir.File("fehlt.job")},
                       {TLmxSearchSourceKind::FormModule, dir.File("formular.mod")},
                       {TLmxSearchSourceKind::Job, dir.File("leer.job")},
                       {TLmxSearchSourceKind::Job, dir.File("liste.job")}});
    // Stands in for the editor and notes the hit as "file:line:column" without the folder. For a
    // path without a slash, npos + 1 is 0 and the whole name is kept.
    dialog.OnOpenEditor = [this](const std::string& File, const TLmxProjectSearchDialog::TEditorHit& Hit) {
      hits.push_back(File.substr(File.find_last_of('/') + 1) + ":" + std::to_string(Hit.Line) + ":" +
                     std::to_string(Hit.Column));
      return true;
    };
  }

  nvxtest::TempDir dir;
  TLmxProjectSearchDialog dialog;
  std::vector<std::string> hits;
  ModalDriver driver;
};

TEST_F(ProjectSearchTest, WeitersuchenWalksTheHitsFileByFileAndEndsWithAMessage) {
  // Typed in lower case while the files have "Kunde": case does not count unless its box is
  // checked.
  dialog.EditSearch->setText("kunde");
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(dialog.FindNext());
  EXPECT_EQ(hits, (std::vector<std::string>{"start.mod:1:6", "formular.mod:1:3", "liste.job:2:1", "liste.job:2:11"}));
  // The first search clears this box, which is why the next calls continue behind the last hit and
  // do not find start.mod again.
  EXPECT_FALSE(dialog.CheckFromStart->isChecked());
  driver.AnswerMessage(IdOk);
  EXPECT_FALSE(dialog.FindNext());
  // The search dialog is not run modally here, so the message is the sole record.
  ASSERT_EQ(driver.Records().size(), 1U);
  EXPECT_EQ(driver.Records()[0].Caption, "Information");
  EXPECT_EQ(driver.Records()[0].Text, "Text nicht gefunden.");
}

TEST_F(ProjectSearchTest, OptionsChooseTheFilesAndTheMatches) {
  struct TCase {
    const char* Text;
    bool Modules;
    bool Jobs;
    bool Whole;
    bool Case;
    const char* FirstHit; // null: not found
  };
  // With the jobs alone, both kinds of module are left out, start.mod and formular.mod, and the
  // first hit is in liste.job. "Kund" as a whole word fails because an "e" follows it, and "KUNDE"
  // fails once case counts.
  const TCase cases[] = {
      {"Kunde", false, true, false, false, "liste.job:2:1"},
      {"Kunde", true, false, false, false, "start.mod:1:6"},
      {"KUNDE", true, true, false, true, nullptr},
      {"Zeile", true, true, false, true, "liste.job:1:7"},
      {"Kund", true, true, true, false, nullptr},
      {"nichts", false, true, true, false, "leer.job:1:1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    hits.clear();
    dialog.EditSearch->setText(c.Text);
    dialog.CheckModules->setChecked(c.Modules);
    dialog.CheckJobs->setChecked(c.Jobs);
    dialog.CheckWholeWords->setChecked(c.Whole);
    dialog.CheckCase->setChecked(c.Case);
    // Checked again for each case, since a search clears it and the first two cases have the same
    // text, so nothing else would send the second one back to the first file.
    dialog.CheckFromStart->setChecked(true);
    // A message is expected just when nothing is found; a search that succeeds by mistake leaves
    // this answer unused, which the count after the loop reveals.
    if (c.FirstHit == nullptr) driver.AnswerMessage(IdOk);
    EXPECT_EQ(dialog.FindNext(), c.FirstHit != nullptr);
    EXPECT_EQ(hits, c.FirstHit ? std::vector<std::string>{c.FirstHit} : std::vector<std::string>{});
  }
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(ProjectSearchTest, ChangingTheTextStartsAgainAtTheFirstFile) {
  dialog.EditSearch->setText("Kunde");
  EXPECT_TRUE(dialog.FindNext());
  EXPECT_TRUE(dialog.FindNext());
  dialog.EditSearch->setText("Kunde ");
  // The changed text alone checks the box. This is the proof of the restart, because continuing
  // from formular.mod would lead to the same hit.
  EXPECT_TRUE(dialog.CheckFromStart->isChecked());
  EXPECT_TRUE(dialog.FindNext());
  EXPECT_EQ(hits, (std::vector<std::string>{"start.mod:1:6", "formular.mod:1:3", "liste.job:2:1"}));
}

// Two tables with fields in an order that differs from their names' order.
class DbExplorerTest : public ::testing::Test {
protected:
  // database_ and the tables are constructed after the new page manager is in place, as
  // savedManager_ is declared before them.
  DbExplorerTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
    database_.SetDatabaseName("Explorer");
    database_.SetLocation(dir_.File("db"));
    database_.SetPrivateDir(dir_.File("private"));
    database_.CatalogueFlag = 1;
    database_.CatalogueKind = 1;
    database_.CreateDatabase();
    for (const auto& [table, name] : {std::pair{&customers_, "Kunden"}, std::pair{&orders_, "Auftraege"}}) {
      table->SetDatabaseName("Explorer");
      table->SetTableName(name);
      table->SetTableLevel(5);
    }
    // By definition the order is Name, Alter, Ort, by name it is Alter, Name, Ort. The sorting
    // test needs this difference.
    customers_.FieldDefsNvx().Add("Name", nvx::dataset::TNvxDataType::dtString, false, 30);
    customers_.FieldDefsNvx().Add("Alter", nvx::dataset::TNvxDataType::dtString, false, 3);
    customers_.FieldDefsNvx().Add("Ort", nvx::dataset::TNvxDataType::dtString, false, 20);
    orders_.FieldDefsNvx().Add("Betrag", nvx::dataset::TNvxDataType::dtString, false, 10);
    customers_.CreateTable();
    orders_.CreateTable();
    customers_.Open();
    orders_.Open();
  }
  ~DbExplorerTest() override {
    customers_.Close();
    orders_.Close();
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // Reads one column from top to bottom in the order displayed, so the result shows the sorting as
  // the user sees it.
  static std::vector<std::string> Column(const TLmxDbNavigatorForm& Form, int Index) {
    std::vector<std::string> cells;
    for (int row = 0; row < Form.ColumnList->topLevelItemCount(); ++row)
      cells.push_back(Form.ColumnList->topLevelItem(row)->text(Index).toStdString());
    return cells;
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable customers_;
  nvx::dataset::TNvxTable orders_;
};

TEST_F(DbExplorerTest, SelectingATableShowsItsColumnsSortedByTheChosenColumn) {
  TLmxDbNavigatorForm explorer;
  // The combo box keeps the order of this list, so Auftraege is entry 0 and Kunden entry 1, with
  // the names in capitals.
  explorer.SetTables({&orders_, &customers_});
  EXPECT_EQ(explorer.TableCombo->itemText(1), "KUNDEN");
  // An unknown name is no error: the column list simply stays empty.
  explorer.SelectTable("unbekannt");
  EXPECT_EQ(explorer.ColumnList->topLevelItemCount(), 0);
  // The name is compared without regard to case; the table is called "Kunden" and shown as
  // "KUNDEN".
  explorer.SelectTable("kunden");
  EXPECT_EQ(explorer.TableCombo->currentIndex(), 1);
  EXPECT_EQ(Column(explorer, 1), (std::vector<std::string>{"Name", "Alter", "Ort"}));
  EXPECT_EQ(Column(explorer, 0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_FALSE(explorer.ColumnList->topLevelItem(0)->text(2).isEmpty());
  // The number in column 0 is the field's place in the table and moves with its row: sorted by
  // name, Alter comes first and keeps its 2.
  explorer.SetSortColumn(1);
  EXPECT_EQ(Column(explorer, 1), (std::vector<std::string>{"Alter", "Name", "Ort"}));
  EXPECT_EQ(Column(explorer, 0), (std::vector<std::string>{"2", "1", "3"}));
  // Sorting by number restores the order in which the fields were defined.
  explorer.SetSortColumn(0);
  EXPECT_EQ(Column(explorer, 0), (std::vector<std::string>{"1", "2", "3"}));
}

// Back and forward walk the tables shown like a browser's pages, each
// button enabled only where it leads; refresh shows the columns again.
TEST_F(DbExplorerTest, BackAndForwardWalkTheTablesShownAndRefreshShowsTheColumnsAgain) {
  TLmxDbNavigatorForm explorer;
  explorer.SetTables({&orders_, &customers_});
  struct TStep {
    const char* Name;
    // The actions refer to the explorer by reference, which must therefore be declared before them
    // and outlive the steps.
    std::function<void()> Do;
    const char* Table;
    const char* FirstColumn;
    bool Back;
    bool Forward;
  };
  // The steps build on one another and cannot be reordered. Choosing in the combo box counts as a
  // page just like SelectTable: after Kunden and Auftraege, Back leads to Kunden. Back on the
  // first page changes nothing and keeps the way forward open.
  const TStep steps[] = {
      {"nothing shown yet", [] {}, "", nullptr, false, false},
      {"Kunden chosen", [&] { explorer.SelectTable("kunden"); }, "KUNDEN", "Name", false, false},
      {"Auftraege chosen in the list", [&] { explorer.TableCombo->setCurrentIndex(0); }, "AUFTRAEGE", "Betrag", true,
       false},
      {"back", [&] { explorer.Back(); }, "KUNDEN", "Name", false, true},
      {"back at the first page", [&] { explorer.Back(); }, "KUNDEN", "Name", false, true},
      {"forward", [&] { explorer.Forward(); }, "AUFTRAEGE", "Betrag", true, false},
      {"the same table again", [&] { explorer.SelectTable("Auftraege"); }, "AUFTRAEGE", "Betrag", true, false},
      {"refresh", [&] {
         // The list is emptied from outside, so the columns found afterwards can only come from
         // Refresh. The buttons keep their state, as showing the table again is no new page.
         explorer.ColumnList->clear();
         explorer.Refresh();
       },
       "AUFTRAEGE", "Betrag", true, false},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    step.Do();
    EXPECT_EQ(explorer.TableCombo->currentText().toStdString(), step.Table);
    if (step.FirstColumn != nullptr) {
      // Ends the test if the list is empty, because topLevelItem(0) would then be null and is
      // dereferenced in the next line.
      ASSERT_GT(explorer.ColumnList->topLevelItemCount(), 0);
      EXPECT_EQ(explorer.ColumnList->topLevelItem(0)->text(1).toStdString(), step.FirstColumn);
    }
    EXPECT_EQ(explorer.BackButton->isEnabled(), step.Back);
    EXPECT_EQ(explorer.ForwardButton->isEnabled(), step.Forward);
    // Refresh is enabled as soon as a table is shown; a null FirstColumn marks the step where none
    // is.
    EXPECT_EQ(explorer.RefreshButton->isEnabled(), step.FirstColumn != nullptr);
  }
}

} // namespace
} // namespace shell::dialogs
