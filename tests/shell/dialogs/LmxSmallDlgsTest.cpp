// The small dialogs: the linked-table choice over three tables that link to
// a customer table, the field list and table structure over a real table,
// the settings check of the private folder with its folder choice, and the
// results of the input, yes/no/all, index and picture option dialogs, all
// scripted by the modal driver.

#include "shell/dialogs/LmxSmallDlgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace shell::dialogs {
namespace {

using nvx::dataset::TNvxDataType;
using platform::ui::ModalDriver;

// A folder database "Verkn": Kunden (Name, Ort, Wohnort linking to Orte);
// Orte (Ort); Auftraege linking to Kunden through two fields; "Alte Kunden"
// (a name with a blank) linking to Kunden.dat; Projekte with a relation
// field to Kunden. Kunden stays open.
class LinkedTablesTest : public ::testing::Test {
protected:
  // savedManager_ is declared ahead of the database and the table, so the fixture's own page
  // manager is already in place when those two are constructed.
  LinkedTablesTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Table, database, engine, page manager: each is let go before the one it works on. The members
  // are destroyed only after this body, which is too late for closing, since the engine has
  // stopped by then.
  ~LinkedTablesTest() override {
    customers_.Close();
    database_.Close();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    database_.SetDatabaseName("Verkn");
    database_.SetLocation(dir_.File("db"));
    database_.SetPrivateDir(dir_.File("private"));
    database_.CatalogueFlag = 1;
    database_.CatalogueKind = 1;
    database_.CreateDatabase();
    // Links is the target table of a link or relation field and empty for the others.
    struct TField {
      const char* Name;
      TNvxDataType Type;
      const char* Links;
    };
    // Each target is created before the tables that refer to it: Orte, then Kunden, then the rest.
    // "Alte Kunden" names its target with the file extension, so both spellings of a target have
    // to be recognised as the same table.
    const struct {
      const char* Table;
      std::vector<TField> Fields;
    } tables[] = {
        {"Orte", {{"Ort", TNvxDataType::dtString, ""}}},
        {"Kunden",
         {{"Name", TNvxDataType::dtString, ""}, {"Ort", TNvxDataType::dtString, ""},
          {"Wohnort", TNvxDataType::dtLink, "Orte"}}},
        {"Auftraege",
         {{"Betrag", TNvxDataType::dtString, ""}, {"Kunde", TNvxDataType::dtLink, "Kunden"},
          {"Rechnungskunde", TNvxDataType::dtLink, "Kunden"}}},
        {"Alte Kunden", {{"Name", TNvxDataType::dtString, ""}, {"Kunde", TNvxDataType::dtLink, "Kunden.dat"}}},
        {"Projekte", {{"Nr", TNvxDataType::dtAutoInc, ""}, {"Titel", TNvxDataType::dtString, ""}, {"Mitarbeiter", TNvxDataType::dtRelation, "Kunden"}}},
    };
    for (const auto& t : tables) {
      nvx::dataset::TNvxTable table;
      table.SetDatabaseName("Verkn");
      table.SetTableName(t.Table);
      table.SetTableLevel(5);
      for (const TField& f : t.Fields) {
        // Only string fields get a length. A link or relation field has its target set through the
        // specification, which must happen before CreateTable writes the definitions.
        auto& def = table.FieldDefsNvx().Add(f.Name, f.Type, false, f.Type == TNvxDataType::dtString ? 20 : 0);
        if (*f.Links) def.SetSpecification(f.Links);
      }
      table.CreateTable();
    }
    customers_.SetDatabaseName("Verkn");
    customers_.SetTableName("Kunden");
    // Opened last, when all tables exist. It stands for the table of the window from which the
    // dialogs are called.
    customers_.Open();
  }

  // Count fills the list box if that has not happened yet, so it has to be called before the rows
  // are read. The entries come back in the order shown.
  std::vector<std::string> Entries(TLmxLinkedTableDialog& Dialog) {
    Dialog.Count();
    std::vector<std::string> entries;
    for (int row = 0; row < Dialog.TableListBox->count(); ++row)
      entries.push_back(Dialog.TableListBox->item(row)->text().toStdString());
    return entries;
  }

  // Declared first and so destroyed last, when the table and the database no longer need their
  // files.
  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  nvx::dataset::TNvxDatabase database_;
  nvx::dataset::TNvxTable customers_;
};

TEST_F(LinkedTablesTest, AppendingListsOnlyTablesLinkingToTheWindowTableOncePerField) {
  TLmxLinkedTableDialog dialog;
  dialog.SetDatabase(&database_);
  dialog.SetTable(&customers_);
  dialog.ForAppend = true;
  // Auftraege has two link fields to Kunden and so two entries, each naming its field. The order
  // is alphabetical: "Alte Kunden" was created after Auftraege but comes first.
  EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"ALTE KUNDEN (über ALTE KUNDEN.Kunde)",
                                                      "AUFTRAEGE (über AUFTRAEGE.Kunde)",
                                                      "AUFTRAEGE (über AUFTRAEGE.Rechnungskunde)"}))
      << "no relation field, no own link";
  EXPECT_TRUE(dialog.ListFilled());
  EXPECT_EQ(dialog.TableListBox->currentRow(), 0) << "the first entry is selected";
}

TEST_F(LinkedTablesTest, DamagedTableOffersNoLinkAndKeepsTheOthers) {
  bool damaged = false;
  // The dot in the prefix and the check of the extension limit the damage to the data file of this
  // one table.
  for (const auto& file : std::filesystem::directory_iterator(dir_.File("db")))
    if (file.path().filename().string().rfind("Alte Kunden.", 0) == 0 && file.path().extension() == ".dat") {
      // The temporary stream is closed at the end of the statement, so the new content is on disk
      // before the dialog looks at the tables.
      std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << std::string(600, '\x5A');
      damaged = true;
    }
  // Without this check, a file that was not found would show up only as a puzzling extra entry in
  // the list below.
  ASSERT_TRUE(damaged);
  TLmxLinkedTableDialog dialog;
  dialog.SetDatabase(&database_);
  dialog.SetTable(&customers_);
  dialog.ForAppend = true;
  EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"AUFTRAEGE (über AUFTRAEGE.Kunde)",
                                                      "AUFTRAEGE (über AUFTRAEGE.Rechnungskunde)"}));
}

TEST_F(LinkedTablesTest, ViewingAlsoListsOwnLinksAndTablesOfTheLinkModel) {
  TLmxLinkedTableDialog dialog;
  dialog.SetDatabase(&database_);
  dialog.SetTable(&customers_);
  dialog.ForAppend = false;
  QStringList asked;
  // Stands in for the link model. A result other than 0, here 1 or 2, lists the other table by its
  // bare name. Comparing the start in upper case accepts the name in any case and with or without
  // an extension.
  dialog.SetLinkRelation([&](nvx::dataset::TNvxTable& Table, const std::string& Other) {
    EXPECT_EQ(&Table, &customers_);
    asked.append(QString::fromStdString(Other));
    const QString name = QString::fromStdString(Other).toUpper();
    return name.startsWith("ORTE") ? 2 : name.startsWith("AUFTRAEGE") ? 1 : 0;
  });
  // The bare AUFTRAEGE and ORTE come from the link model, the entries with a field from the tables
  // themselves. Orte appears twice because Kunden also links to it through Wohnort, and the
  // relation field of Projekte counts here, unlike when appending.
  EXPECT_EQ(Entries(dialog), (std::vector<std::string>{"ALTE KUNDEN (über ALTE KUNDEN.Kunde)",
                                                      "AUFTRAEGE",
                                                      "AUFTRAEGE (über AUFTRAEGE.Kunde)",
                                                      "AUFTRAEGE (über AUFTRAEGE.Rechnungskunde)",
                                                      "ORTE",
                                                      "Orte (über KUNDEN.Wohnort)",
                                                      "PROJEKTE (über PROJEKTE.Mitarbeiter)"}));
  EXPECT_EQ(asked.size(), 4) << "every table but the window's own";

  // The list stays until the table changes.
  dialog.SetLinkRelation({});
  EXPECT_EQ(dialog.Count(), 7);
  dialog.SetTable(&customers_);
  // Setting the table discards the list even if it is the same table. With the link model gone,
  // the two bare entries are missing, which leaves 5 of the 7.
  EXPECT_EQ(dialog.Count(), 5);
}

TEST_F(LinkedTablesTest, SelectedEntryGivesTableAndTheFieldOfItsSide) {
  TLmxLinkedTableDialog dialog;
  dialog.SetDatabase(&database_);
  dialog.SetTable(&customers_);
  // One bare entry, ORTE, is enough for the case in which neither side has a field to name.
  dialog.SetLinkRelation([](nvx::dataset::TNvxTable&, const std::string& Other) {
    return QString::fromStdString(Other).toUpper().startsWith("ORTE") ? 1 : 0;
  });
  struct TCase {
    const char* Entry;
    const char* TableName;
    const char* Detail;
    const char* Master;
  };
  // The field is reported on the side where it lies: as detail field if the listed table holds the
  // link, as master field if the window's table does, as with Wohnort. A bare entry gives neither.
  for (const TCase& c : {TCase{"ALTE KUNDEN (über ALTE KUNDEN.Kunde)", "ALTE KUNDEN", "Kunde", ""},
                         TCase{"AUFTRAEGE (über AUFTRAEGE.Rechnungskunde)", "AUFTRAEGE", "Rechnungskunde", ""},
                         TCase{"Orte (über KUNDEN.Wohnort)", "Orte", "", "Wohnort"},
                         TCase{"ORTE", "ORTE", "", ""}}) {
    SCOPED_TRACE(c.Entry);
    dialog.Count();
    const auto found = dialog.TableListBox->findItems(QString::fromUtf8(c.Entry), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // The getters read the current row of the list box, so choosing an entry is all a case has to
    // do.
    dialog.TableListBox->setCurrentItem(found.front());
    EXPECT_EQ(dialog.GetTableName(), c.TableName);
    EXPECT_EQ(dialog.GetDetailFields(), c.Detail);
    EXPECT_EQ(dialog.GetMasterFields(), c.Master);
  }

  // A double click confirms, shown through the service.
  ModalDriver driver;
  // The row's rectangle is looked up once the dialog is shown. It is given in coordinates of the
  // viewport, which is why the clicks go there and not to the list box. Row 1 is the first
  // Auftraege entry.
  driver.AnswerDialog([&](QDialog& shown) {
    QListWidgetItem* item = dialog.TableListBox->item(1);
    const QRect rect = dialog.TableListBox->visualItemRect(item);
    QTest::mouseClick(dialog.TableListBox->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dialog.TableListBox->viewport(), Qt::LeftButton, {}, rect.center());
    return shown.result();
  });
  EXPECT_EQ(platform::ui::DialogService::Exec(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.GetTableName(), "AUFTRAEGE");

  dialog.TableListBox->setCurrentItem(nullptr);
  EXPECT_EQ(dialog.GetTableName(), "") << "no selection";
}

TEST_F(LinkedTablesTest, FieldListGivesTheSelectedNamesInListOrder) {
  TLmxFieldListDialog dialog;
  dialog.SetTable(&customers_);
  ASSERT_EQ(dialog.FieldListBox->count(), 3);
  // Selected from the bottom up, so that list order and order of selection differ: index 0 must
  // still give Name and index 1 Wohnort.
  dialog.FieldListBox->item(2)->setSelected(true);
  dialog.FieldListBox->item(0)->setSelected(true);
  EXPECT_EQ(dialog.SelectedCount(), 2);
  struct TCase {
    int I;
    const char* Name;
  };
  // Two fields are selected, so 0 and 1 are valid. For 2 and -1 the name passed in must stay
  // untouched, which the start value "vorher" makes visible.
  for (const TCase& c : {TCase{0, "Name"}, TCase{1, "Wohnort"}, TCase{2, "vorher"}, TCase{-1, "vorher"}}) {
    std::string name = "vorher";
    dialog.GetSelected(c.I, name);
    EXPECT_EQ(name, c.Name) << c.I;
  }
}

TEST_F(LinkedTablesTest, TableStructureDescribesEveryField) {
  // Created with new and not on the stack because the form deletes itself when closed. The
  // QPointer turns null at that moment and so shows it.
  auto* form = new TLmxTableStructureForm;
  QPointer<TLmxTableStructureForm> alive(form);
  form->Fill(customers_);
  ASSERT_EQ(form->ListView->topLevelItemCount(), 3);
  EXPECT_EQ(form->ListView->topLevelItem(0)->text(0), "Name");
  EXPECT_EQ(form->ListView->topLevelItem(2)->text(0), "Wohnort");
  EXPECT_TRUE(form->ListView->topLevelItem(2)->text(1).startsWith("Kopplung zu")) << form->ListView->topLevelItem(2)->text(1).toStdString();
  form->Fill(customers_);
  EXPECT_EQ(form->ListView->topLevelItemCount(), 3) << "filled anew";
  form->show();
  form->close();
  // The deletion on close is only posted, and no event loop is running here to carry it out.
  // Sending the posted events by hand makes it happen before the check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull()) << "freed on close";
}

TEST(SettingsDialogTest, PrivateFolderMustExistWhenGiven) {
  nvxtest::TempDir dir;
  std::filesystem::create_directories(dir.File("privat"));
  struct TCase {
    QString Folder;
    bool Refused;
  };
  // An empty folder means that none is given and is accepted, like one that exists. Only a folder
  // that is named but missing is refused.
  for (const TCase& c : {TCase{QString(), false}, TCase{QString::fromStdString(dir.File("privat")), false},
                         TCase{QString::fromStdString(dir.File("fehlt")), true}}) {
    SCOPED_TRACE(c.Folder.toStdString());
    TLmxNetworkDialog dialog;
    ModalDriver driver;
    bool openAfterOk = false;
    driver.AnswerDialog([&](QDialog& shown) {
      dialog.EditPrivDir->setText(c.Folder);
      QTest::mouseClick(dialog.OKButton, Qt::LeftButton);
      openAfterOk = shown.isVisible();
      // After a refusal the dialog is still open, so Cancel has to end it and gives the Rejected
      // expected below.
      if (openAfterOk) QTest::mouseClick(dialog.CancelButton, Qt::LeftButton);
      return shown.result();
    });
    // The message is answered only where one is expected, so that no answer may be left over in
    // any of the cases.
    if (c.Refused) driver.AnswerMessage(platform::ui::IdOk);
    EXPECT_EQ(platform::ui::DialogService::Exec(dialog), c.Refused ? QDialog::Rejected : QDialog::Accepted);
    EXPECT_EQ(openAfterOk, c.Refused);
    EXPECT_EQ(driver.Unanswered(), 0);
    if (c.Refused) {
      ASSERT_EQ(driver.Records().size(), 2U);
      EXPECT_EQ(driver.Records()[1].Caption, "Information");
      EXPECT_EQ(driver.Records()[1].Text, "Ungültige Eingabe für privates Verzeichnis - Verzeichnis existiert nicht");
    }
  }
}

TEST(SettingsDialogTest, FolderButtonsPutTheChosenFolderIntoTheirEdit) {
  nvxtest::TempDir dir;
  std::filesystem::create_directories(dir.File("a/b"));
  // The canonical form resolves symbolic links in the path of the temporary folder, which could
  // otherwise make the same folder compare as different text.
  const QString chosen = QString::fromStdString(std::filesystem::canonical(dir.File("a/b")).string());
  TLmxNetworkDialog dialog;
  // A text to recognise later: cancelling the folder choice has to leave it as it is.
  dialog.EditInstallDir->setText("bleibt");
  ModalDriver driver;
  driver.AnswerDialog([&](QDialog& shown) {
    // The two buttons clicked below open folder dialogs and nothing else, which is what the cast
    // relies on. The first answer confirms for the private folder, the second cancels for the
    // installation folder.
    auto& folders = static_cast<TLmxChooseFolderDialog&>(shown);
    folders.SetFolder(chosen);
    QTest::mouseClick(folders.OKButton, Qt::LeftButton);
    return shown.result();
  });
  driver.AnswerDialog([](QDialog& shown) {
    QTest::mouseClick(static_cast<TLmxChooseFolderDialog&>(shown).CancelButton, Qt::LeftButton);
    return shown.result();
  });
  QTest::mouseClick(dialog.PrivDirButton, Qt::LeftButton);
  QTest::mouseClick(dialog.InstallDirButton, Qt::LeftButton);
  EXPECT_EQ(dialog.EditPrivDir->text(), chosen);
  EXPECT_EQ(dialog.EditInstallDir->text(), "bleibt") << "cancelled";
  ASSERT_EQ(driver.Records().size(), 2U);
  // The captions prove that each button opened the choice for its own edit and in the expected
  // order.
  EXPECT_EQ(driver.Records()[0].Caption, "Privates Verzeichnis festlegen");
  EXPECT_EQ(driver.Records()[1].Caption, "Installations Verzeichnis festlegen");
}

TEST(SettingsDialogTest, LogLevelsOutsideOneToThreeCheckNone) {
  TLmxNetworkDialog dialog;
  for (const auto& [set, got] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 3}, std::pair{0, 0}, std::pair{4, 0},
                                 std::pair{-1, 0}}) {
    // Gives 2 when 3 is to be set and 3 otherwise, so the level before always differs from the new
    // one. For 0, 4 and -1 this means that level 3 is checked and has to be cleared, not merely
    // left alone.
    dialog.SetLogLevel(3 - (set == 3)); // something else checked before
    dialog.SetLogLevel(set);
    EXPECT_EQ(dialog.GetLogLevel(), got) << set;
  }
}

TEST(InputDialogTest, WritesTheTextBackOnlyWhenConfirmed) {
  struct TCase {
    bool Password;
    bool Confirm;
    const char* After;
  };
  for (const TCase& c : {TCase{false, true, "neu"}, TCase{true, true, "neu"}, TCase{false, false, "alt"}}) {
    TLmxInputDialog dialog;
    ModalDriver driver;
    driver.AnswerDialog([&](QDialog& shown) {
      // Because the old text is selected, typing "neu" replaces it. Without the selection the
      // result would not be plain "neu".
      EXPECT_EQ(dialog.EditInput->selectedText(), "alt") << "the text is selected";
      EXPECT_EQ(dialog.EditInput->echoMode(), c.Password ? QLineEdit::Password : QLineEdit::Normal);
      QTest::keyClicks(dialog.EditInput, "neu");
      QTest::mouseClick(c.Confirm ? dialog.OKButton : dialog.CancelButton, Qt::LeftButton);
      return shown.result();
    });
    QString text = "alt";
    // The text goes in as the start value and comes back through the same variable. In the
    // cancelled case "neu" has been typed as well, yet the variable must still hold "alt".
    EXPECT_EQ(dialog.Execute("Kennwort", "Ihr Kennwort:", text, c.Password), c.Confirm);
    EXPECT_EQ(text, c.After);
    EXPECT_EQ(dialog.windowTitle(), "Kennwort");
    EXPECT_EQ(dialog.LabelInput->text(), "Ihr Kennwort:");
  }
}

TEST(InputDialogTest, LabelOfSeveralLinesMakesTheDialogTaller) {
  TLmxInputDialog dialog;
  int oneLine = 0, threeLines = 0;
  // Each label is paired with the variable that receives its height, so one loop fills both.
  for (auto [label, height] : {std::pair{"Eine Zeile", &oneLine}, std::pair{"Eins\nZwei\nDrei", &threeLines}}) {
    ModalDriver driver;
    // The pointer is captured under its own name because a structured binding cannot be captured
    // directly before C++20. The height is read while the dialog is open, after Execute has
    // received the label.
    driver.AnswerDialog([&, height = height](QDialog& shown) {
      *height = shown.height();
      return int(QDialog::Rejected);
    });
    QString text;
    dialog.Execute("Eingabe", label, text, false);
  }
  EXPECT_GT(threeLines, oneLine);
}

TEST(SmallDialogTest, YesNoAllButtonsGiveTheirResults) {
  TLmxYesNoAllDialog dialog;
  dialog.SetTableName("KUNDEN");
  EXPECT_EQ(dialog.InfoLabel->text(), "Tabelle 'KUNDEN' ist schreibgeschützt - Schreibschutz jetzt entfernen?");
  EXPECT_TRUE(dialog.YesToAllButton->isDefault());
  // The four results go beyond accepted and rejected, and Exec hands them on unchanged. The same
  // dialog is shown four times, so a result must not linger from the round before.
  for (const auto& [button, result] : {std::pair{dialog.YesButton, kYesNoAllYes}, std::pair{dialog.NoButton, kYesNoAllNo},
                                       std::pair{dialog.YesToAllButton, kYesNoAllYesToAll},
                                       std::pair{dialog.NoToAllButton, kYesNoAllNoToAll}}) {
    ModalDriver driver;
    driver.AnswerDialog([button = button](QDialog& shown) {
      QTest::mouseClick(button, Qt::LeftButton);
      return shown.result();
    });
    EXPECT_EQ(platform::ui::DialogService::Exec(dialog), result) << button->text().toStdString();
  }
}

TEST(SmallDialogTest, IndexDialogConfirmsOnADoubleClickedEntryAndPictureOptionEmbedsAtFirst) {
  TLmxIndexDialog dialog;
  dialog.ListBoxIndexes->addItems({"[Unsortiert]", "Name"});
  ModalDriver driver;
  driver.AnswerDialog([&](QDialog& shown) {
    // The rectangle is valid for clicks once the dialog is laid out, hence inside the answer. The
    // first click selects the entry, the double click confirms it.
    const QRect rect = dialog.ListBoxIndexes->visualItemRect(dialog.ListBoxIndexes->item(1));
    QTest::mouseClick(dialog.ListBoxIndexes->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(dialog.ListBoxIndexes->viewport(), Qt::LeftButton, {}, rect.center());
    return shown.result();
  });
  EXPECT_EQ(platform::ui::DialogService::Exec(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.ListBoxIndexes->currentRow(), 1);

  TLmxPictureOptionDialog option;
  EXPECT_TRUE(option.GetEmbed());
  // Checking the link button is enough to turn embedding off; the other choice need not be
  // touched.
  option.LinkButton->setChecked(true);
  EXPECT_FALSE(option.GetEmbed());
}

} // namespace
} // namespace shell::dialogs
