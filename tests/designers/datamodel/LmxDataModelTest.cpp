// The data model and the static table links on a real database: boxes and
// their places, synchronisation with the project's tables, the link dialog's
// checks and its writing through the session, link lines whose keys are
// expressions, long link lists, and the rebuild of a table.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "api/session/NvxEngSession.h"
#include "designers/datamodel/LmxDataModelFrm.h"
#include "designers/datamodel/LmxTableLinkDlg.h"
#include "designers/datamodel/LmxTableLinkText.h"
#include "designers/datamodel/LmxTablePropertiesFrm.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiText.h"
#include "tests/designers/indexes/DesignerTestDatabase.h"

namespace {

using designers::ParseTableLink;
using designers::TDataModelFrm;
using designers::TLmxTableLink;
using designers::TLmxTableLinkDialog;
using designers::TTableElementsFrm;
using designers::test::TColumn;
using nvx::dataset::TNvxDataType;
using platform::ui::ModalDriver;

// Checks that a link line is taken apart into two tables and two keys, or refused as a whole, and
// that lists are split and joined at "\r".
TEST(TableLinkText, KeysRunToTheirMatchingBracket) {
  struct TCase {
    QString Line;
    std::optional<TLmxTableLink> Link;
  };
  // A key ends at the bracket that matches its opening one: in "$A[Feld[1]=2]=$B[Wert[2]]" the
  // inner pair belongs to the key, so KeyA is "Feld[1]=2". Brackets inside quotes do not count, as
  // in "Ort+\"]=[\"". Empty keys are accepted; an empty table name, a missing "$", a missing
  // second side, an unclosed bracket or text after the last bracket is not.
  for (const TCase& c : {
           TCase{u"$Kunden[Ort]=$Orte[Name]"_qs, TLmxTableLink{u"Kunden"_qs, u"Ort"_qs, u"Orte"_qs, u"Name"_qs}},
           TCase{u" $Kunden[Name,Ort]=$Orte[Name,Ort] "_qs,
                 TLmxTableLink{u"Kunden"_qs, u"Name,Ort"_qs, u"Orte"_qs, u"Name,Ort"_qs}},
           TCase{u"$A[Iif(Ort=\"x\",Name,Ort)]=$B[Name]"_qs,
                 TLmxTableLink{u"A"_qs, u"Iif(Ort=\"x\",Name,Ort)"_qs, u"B"_qs, u"Name"_qs}},
           TCase{u"$A[Feld[1]=2]=$B[Wert[2]]"_qs, TLmxTableLink{u"A"_qs, u"Feld[1]=2"_qs, u"B"_qs, u"Wert[2]"_qs}},
           TCase{u"$A[Ort+\"]=[\"]=$B[Name]"_qs, TLmxTableLink{u"A"_qs, u"Ort+\"]=[\""_qs, u"B"_qs, u"Name"_qs}},
           TCase{u"$A[]=$B[]"_qs, TLmxTableLink{u"A"_qs, QString(), u"B"_qs, QString()}},
           TCase{u"$Kunden[Ort]"_qs, std::nullopt},
           TCase{u"Kunden[Ort]=$Orte[Name]"_qs, std::nullopt},
           TCase{u"$Kunden[Ort=$Orte[Name]"_qs, std::nullopt},
           TCase{u"$Kunden[Ort]=$Orte[Name]x"_qs, std::nullopt},
           TCase{u"$[Ort]=$Orte[Name]"_qs, std::nullopt},
       }) {
    EXPECT_EQ(ParseTableLink(c.Line), c.Link) << c.Line.toStdString();
    if (c.Link) {
      // Compared with the trimmed line, since parsing drops the blanks around a link and composing
      // does not bring them back.
      EXPECT_EQ(designers::ComposeTableLink(*c.Link), c.Line.trimmed()) << "the line survives";
    }
  }
  // Each piece is trimmed and blank ones are dropped, so the six pieces between the "\r" signs
  // here leave two links.
  EXPECT_EQ(designers::SplitTableLinks(u"\r $A[x]=$B[y] \r\r$C[x]=$D[y]\r"_qs),
            (QStringList{u"$A[x]=$B[y]"_qs, u"$C[x]=$D[y]"_qs}));
  EXPECT_EQ(designers::JoinTableLinks({u"a"_qs, u"b"_qs}), u"a\rb"_qs);
}

// Five open tables of the same three columns, with two records each, and helpers that read the
// session's links and errors past the dialog, so that a test compares the dialog with the engine
// itself.
class DataModelOnDatabase : public designers::test::DesignerDatabaseTest {
protected:
  void SetUp() override {
    DesignerDatabaseTest::SetUp();
    const std::vector<TColumn> place{{"Name", TNvxDataType::dtString, 20},
                                     {"Ort", TNvxDataType::dtString, 20},
                                     {"Nummer", TNvxDataType::dtSmallInt}};
    // The order matters: the tests pick tables by index (tables[1] is Kunden) and expect the boxes
    // in this order.
    for (const char* name : {"Orte", "Kunden", "Lieferanten", "Artikel", "Lager"})
      tables.push_back(&MakeTable(name, place, 4, {{"Meier", "Bonn", "1"}, {"Albers", "Köln", "2"}}));
    for (nvx::dataset::TNvxTable* table : tables) table->Open();
  }
  // Closes whatever is in the list at the end, so a test that makes further tables only has to
  // append them to it.
  void TearDown() override {
    for (nvx::dataset::TNvxTable* table : tables) table->Close();
  }
  int16_t Session() const { return database_->SessionHandle(); }
  // The links as the session holds them, in list order. The engine is told of 4095 characters in a
  // buffer of 4096, which leaves the last zero as the end of the text; a list longer than that
  // does not fit this helper.
  QStringList EngineLinks() const {
    std::vector<char16_t> buffer(4096, u'\0');
    const int32_t length = NvxGetTableLinks(Session(), buffer.data(), 4095);
    return designers::SplitTableLinks(QString::fromUtf16(buffer.data(), length));
  }
  // The text of the session's last error. The buffer is far larger than 255 characters, so a
  // message cut short in the dialog shows up as a difference. Call it right after the refused
  // call, before another one can change the error.
  QString LinkEngineMessage() const {
    std::vector<char> text(65536, '\0');
    int16_t number = 0;
    (void)NvxGetLastError(Session(), &number, text.data(), 65535);
    return platform::ui::AnsiToQString(text.data());
  }
  // Database and tables are set before the dialog is shown; after this call the tests expect its
  // list to hold the session's links.
  void ShowLinks(TLmxTableLinkDialog& Dialog) {
    Dialog.Database = database_.get();
    Dialog.Tables = tables;
    Dialog.show();
  }
  // The table is chosen first and the key written last, so the key stands whatever the change of
  // table does to the field box. The key goes in as text, not by index, because it may be an
  // expression or a column that does not exist. It is static so that lambdas without a capture can
  // call it.
  static void ChooseLinkSide(QComboBox& Tables, const QString& Table, QComboBox& Fields, const QString& Key) {
    Tables.setCurrentIndex(Tables.findText(Table));
    Fields.setEditText(Key);
  }
  std::vector<nvx::dataset::TNvxTable*> tables;
};

// A box's caption and geometry in one value; the defaulted comparison lets EXPECT_EQ check whole
// lists, order included.
struct TBoxPlace {
  QString Caption;
  int X, Y, Width, Height;
  bool operator==(const TBoxPlace&) const = default;
};

std::vector<TBoxPlace> BoxPlaces(const TDataModelFrm& Model) {
  std::vector<TBoxPlace> places;
  for (TTableElementsFrm* box : Model.Boxes())
    places.push_back({box->Caption(), box->x(), box->y(), box->width(), box->height()});
  return places;
}

// Lays out five boxes in a window too narrow for three side by side, then checks which box is
// selected and what it shows.
TEST_F(DataModelOnDatabase, FiveBoxesInA600PixelWindow) {
  ModalDriver driver;
  TDataModelFrm model;
  model.SetDatabase(database_.get());
  model.SetTables(tables);
  model.resize(600, 760);
  model.show();
  // Columns start at 5 and 279 (5 + 244 + a gap of 30), rows at 5, 230 and 455 (220 + a gap of 5
  // each). A third column would start at 553 and end at 797, beyond the 600 pixels, so each row
  // holds two boxes and the fifth stands alone.
  const std::vector<TBoxPlace> expected{{u"ORTE"_qs, 5, 5, 244, 220},       {u"KUNDEN"_qs, 279, 5, 244, 220},
                                        {u"LIEFERANTEN"_qs, 5, 230, 244, 220}, {u"ARTIKEL"_qs, 279, 230, 244, 220},
                                        {u"LAGER"_qs, 5, 455, 244, 220}};
  EXPECT_EQ(BoxPlaces(model), expected);
  ASSERT_NE(model.SelectedBox(), nullptr);
  EXPECT_EQ(model.SelectedBox()->Caption(), u"LAGER"_qs) << "the last box stays selected";
  EXPECT_TRUE(model.SelectedBox()->ActiveLook());
  EXPECT_FALSE(model.FindBox("ORTE")->ActiveLook());
  // One line for each column of the table: its name, then its type in words with the length of 20
  // given in SetUp.
  const QTreeWidget& columns = *model.FindBox("KUNDEN")->TableElementsListView;
  ASSERT_EQ(columns.topLevelItemCount(), 3);
  EXPECT_EQ(columns.topLevelItem(0)->text(0), u"Name"_qs);
  EXPECT_EQ(columns.topLevelItem(0)->text(1), u"Zeichenkette mit 20 Zeichen U"_qs);

  // A press on a box selects it.
  QTest::mouseClick(model.FindBox("ORTE")->CaptionBar, Qt::LeftButton);
  EXPECT_EQ(model.SelectedBox(), model.FindBox("ORTE"));
  EXPECT_FALSE(model.FindBox("LAGER")->ActiveLook());

  // Leaves a picture of the window in the working directory, replacing that of an earlier run.
  const QString grab = QDir(QString::fromStdString(std::filesystem::current_path().string()))
                           .filePath(u"datamodel-five-boxes.png"_qs);
  EXPECT_TRUE(model.grab().save(grab));
}

// At its first size the window shows two rows of two boxes side by side,
// all of them without scrolling.
TEST_F(DataModelOnDatabase, AtItsFirstSizeTwoBoxesStandSideBySide) {
  ModalDriver driver;
  TDataModelFrm model;
  model.SetDatabase(database_.get());
  // Only the first four tables: a fifth would need a third row, and the test is about a window
  // that fits its boxes exactly two by two.
  model.SetTables({tables.begin(), tables.begin() + 4});
  model.show();
  // The scroll ranges are read only after the window is exposed, when its layout has its real
  // size.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&model));
  const std::vector<TBoxPlace> expected{{u"ORTE"_qs, 5, 5, 244, 220},
                                        {u"KUNDEN"_qs, 279, 5, 244, 220},
                                        {u"LIEFERANTEN"_qs, 5, 230, 244, 220},
                                        {u"ARTIKEL"_qs, 279, 230, 244, 220}};
  EXPECT_EQ(BoxPlaces(model), expected) << model.width() << " x " << model.height();
  // A maximum of 0 means that there is nothing to scroll in that direction.
  EXPECT_EQ(model.ScrollBox->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(model.ScrollBox->verticalScrollBar()->maximum(), 0);
}

// Starts without tables, adds all five and then takes two away, checking boxes, actions and
// selection after each change.
TEST_F(DataModelOnDatabase, BoxesFollowTheProjectsTables) {
  ModalDriver driver;
  TDataModelFrm model;
  model.resize(600, 500);
  model.SetTables({});
  model.show();
  EXPECT_TRUE(model.Boxes().empty());
  // Without a box the actions that work on a table are disabled. ActViewTableStructure is not in
  // this list; for it the test asks only that triggering it reports nothing.
  for (QAction* action : {model.ActTableShowIndexes, model.ActEditTableStructure, model.ActTableFullTextIndex,
                          model.ActTableStaticLinks, model.ActTableRename, model.ActTableRepair})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  int viewed = 0;
  model.OnViewTableStructure = [&viewed](TDataModelFrm&, const std::string&) { ++viewed; };
  model.ActViewTableStructure->trigger();
  EXPECT_EQ(viewed, 0) << "nothing without a box";

  model.SetTables(tables);
  // Makes the boxes match the tables at once, so the next lines can count them.
  model.SyncBoxes();
  ASSERT_EQ(model.Boxes().size(), 5u);
  EXPECT_TRUE(model.ActTableRepair->isEnabled());
  std::string edited;
  model.OnEditTableStructure = [&edited](TDataModelFrm&, const std::string& Ident) { edited = Ident; };
  // Found by a lower-case name although the box's caption is "KUNDEN": the lookup does not depend
  // on case.
  QTreeWidget& list = *model.FindBox("kunden")->TableElementsListView;
  // visualItemRect gives viewport coordinates, hence the mouse events go to the viewport and not
  // to the list itself.
  const QPoint first = list.visualItemRect(list.topLevelItem(0)).center();
  // The click selects the box and the double click asks for editing; the handler gets the table's
  // identifier in capitals, not the name typed in the lookup.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
  QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first);
  EXPECT_EQ(edited, "KUNDEN");

  // The selected table leaves the project: its box goes, the last one is selected.
  model.SetTables({tables[0], tables[2], tables[3]});
  // Kunden, selected by the click above, and Lager are gone. The selection therefore has to move
  // to Artikel, the last box of the new list.
  model.SyncBoxes();
  std::vector<QString> captions;
  for (TTableElementsFrm* box : model.Boxes()) captions.push_back(box->Caption());
  EXPECT_EQ(captions, (std::vector<QString>{u"ORTE"_qs, u"LIEFERANTEN"_qs, u"ARTIKEL"_qs}));
  ASSERT_NE(model.SelectedBox(), nullptr);
  EXPECT_EQ(model.SelectedBox()->Caption(), u"ARTIKEL"_qs);
}

// Either answer to the question must leave the table whole: Cancel because nothing is done, OK
// because the rebuild keeps both records and all three columns.
TEST_F(DataModelOnDatabase, RepairKeepsTheRecords) {
  struct TCase {
    int Answer;
    size_t Messages;
  };
  for (const TCase& c : {TCase{platform::ui::IdCancel, 1}, TCase{platform::ui::IdOk, 1}}) {
    // A new driver for each round, so Records starts empty and index 0 is this round's message.
    // The answer is queued before the action is triggered, because the message is asked inside
    // trigger().
    ModalDriver driver;
    driver.AnswerMessage(c.Answer);
    TDataModelFrm model;
    model.SetTables(tables);
    // The window is never shown here; SyncBoxes alone makes the boxes that FindBox needs.
    model.SyncBoxes();
    model.SelectBox(model.FindBox("KUNDEN"));
    model.ActTableRepair->trigger();
    ASSERT_EQ(driver.Records().size(), c.Messages);
    EXPECT_EQ(driver.Records()[0].Text, u"Die Tabelle KUNDEN wird neu aufgebaut. Dieser Vorgang kann je nach Größe der "
                                        u"Tabelle mehrere Minuten dauern."_qs);
    EXPECT_EQ(driver.Records()[0].Caption, u"Bestätigen"_qs);
    // Counted through the same table component that the model was given, so it has to be usable
    // again after the rebuild.
    EXPECT_EQ(RecordCount(*tables[1]), 2);
    EXPECT_EQ(model.FindBox("KUNDEN")->TableElementsListView->topLevelItemCount(), 3);
  }
}

// Runs one dialog from an empty list to OK, then a second one that is cancelled. Later steps build
// on the sides and lines left by earlier ones, so their order cannot be changed freely.
TEST_F(DataModelOnDatabase, LinkDialogChecksEachLinkAndWritesThemOnOk) {
  ModalDriver driver;
  TLmxTableLinkDialog dialog;
  ShowLinks(dialog);
  EXPECT_EQ(dialog.ListBoxTableLinks->count(), 0);

  // Only one table chosen.
  driver.AnswerMessage(platform::ui::IdOk);
  // Side B is still without a table, so the dialog itself finds the link incomplete.
  ChooseLinkSide(*dialog.TableAComboBox, u"Kunden"_qs, *dialog.FieldAComboBox, u"Ort"_qs);
  QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Text, u"Ausdruck nicht vollständig"_qs);
  EXPECT_EQ(driver.Records()[0].Caption, u"Fehler"_qs);

  // Refused by the engine: its whole message, the list unchanged.
  struct TCase {
    QString Table, Key;
  };
  // Side A keeps Kunden[Ort] from the step above. "Nummer" is a small integer against a text of
  // 20, and "Fehlt" is no column of Orte.
  for (const TCase& c : {TCase{u"Orte"_qs, u"Nummer"_qs}, TCase{u"Orte"_qs, u"Fehlt"_qs}}) {
    driver.AnswerMessage(platform::ui::IdOk);
    ChooseLinkSide(*dialog.TableBComboBox, c.Table, *dialog.FieldBComboBox, c.Key);
    QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
    // The driver collects the messages of the whole test, so the newest is at the back.
    EXPECT_EQ(driver.Records().back().Caption, u"Fehler"_qs);
    EXPECT_FALSE(driver.Records().back().Text.isEmpty());
    EXPECT_EQ(dialog.ListBoxTableLinks->count(), 0) << c.Key.toStdString();
  }
  const QString refused = driver.Records().back().Text;
  // Compares the last refusal only: the session's error is now that of the key "Fehlt".
  EXPECT_EQ(refused, LinkEngineMessage()) << "the engine's message, whole";

  // Only side B changes here, giving $Kunden[Ort]=$Orte[Name]; for the second link only side A
  // changes, so Orte[Name] is used again.
  ChooseLinkSide(*dialog.TableBComboBox, u"Orte"_qs, *dialog.FieldBComboBox, u"Name"_qs);
  QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
  ChooseLinkSide(*dialog.TableAComboBox, u"Lieferanten"_qs, *dialog.FieldAComboBox, u"Ort"_qs);
  QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
  const QStringList added{u"$Kunden[Ort]=$Orte[Name]"_qs, u"$Lieferanten[Ort]=$Orte[Name]"_qs};
  EXPECT_EQ(dialog.Links(), added);
  // A new line goes to the end and becomes the current one.
  EXPECT_EQ(dialog.ListBoxTableLinks->currentRow(), 1);
  EXPECT_TRUE(EngineLinks().isEmpty()) << "nothing reaches the session before OK";

  // Choosing a line shows its sides; replacing and removing.
  dialog.ListBoxTableLinks->setCurrentRow(0);
  EXPECT_EQ(dialog.TableAComboBox->currentText(), u"Kunden"_qs);
  EXPECT_EQ(dialog.FieldAComboBox->currentText(), u"Ort"_qs);
  // A key that is a plain column is also the chosen entry of the box, not merely its text.
  EXPECT_EQ(dialog.FieldAComboBox->currentIndex(), dialog.FieldAComboBox->findText(u"Ort"_qs));
  ChooseLinkSide(*dialog.TableAComboBox, u"Artikel"_qs, *dialog.FieldAComboBox, u"Name"_qs);
  QTest::mouseClick(dialog.ButtonReplaceLink, Qt::LeftButton);
  EXPECT_EQ(dialog.Links()[0], u"$Artikel[Name]=$Orte[Name]"_qs);
  QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
  dialog.ListBoxTableLinks->setCurrentRow(2);
  QTest::mouseClick(dialog.ButtonRemoveLink, Qt::LeftButton);
  EXPECT_EQ(dialog.ListBoxTableLinks->currentRow(), 1) << "the new last line";

  // Taken before the click, to compare the session with what the list showed at that moment.
  const QStringList written = dialog.Links();
  QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(EngineLinks(), written);

  // Cancel leaves the session's links as they are.
  TLmxTableLinkDialog again;
  ShowLinks(again);
  // The second dialog reads its lines from the session, so this also checks the way back.
  EXPECT_EQ(again.Links(), written);
  QTest::mouseClick(again.ButtonRemoveLink, Qt::LeftButton);
  QTest::mouseClick(again.ButtonCancel, Qt::LeftButton);
  EXPECT_EQ(EngineLinks(), written);
  // Each queued answer was used: one for the incomplete link and two for the refused ones.
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(DataModelOnDatabase, LongEngineMessagesAreShownWhole) {
  // Keys of long column names that do not agree part for part: the engine's
  // message names the whole link, far beyond 255 characters.
  std::vector<TColumn> columns;
  QStringList names;
  for (int i = 1; i <= 5; ++i) {
    // Each name has 38 characters. Five joined by commas make 194, four make 155, so the two keys
    // alone bring 349 characters into a message that names them both.
    names << u"Spalte_mit_einem_sehr_langen_Namen_Nr%1"_qs.arg(i);
    columns.push_back({names.back().toStdString(), TNvxDataType::dtString, 10});
  }
  for (const char* name : {"LangA", "LangB"}) {
    // Added to the fixture's list before ShowLinks copies it, so the dialog offers both tables and
    // TearDown closes them.
    tables.push_back(&MakeTable(name, columns, 4));
    tables.back()->Open();
  }
  ModalDriver driver;
  driver.AnswerMessage(platform::ui::IdOk);
  TLmxTableLinkDialog dialog;
  ShowLinks(dialog);
  ChooseLinkSide(*dialog.TableAComboBox, u"LangA"_qs, *dialog.FieldAComboBox, names.join(u","_qs));
  // Four columns against five on the other side: the missing fifth part is what makes the engine
  // refuse the link.
  ChooseLinkSide(*dialog.TableBComboBox, u"LangB"_qs, *dialog.FieldBComboBox, names.mid(0, 4).join(u","_qs));
  QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
  ASSERT_EQ(driver.Records().size(), 1u);
  const QString shown = driver.Records()[0].Text;
  EXPECT_GT(shown.size(), 255) << shown.toStdString();
  EXPECT_EQ(shown, LinkEngineMessage());
  EXPECT_EQ(dialog.ListBoxTableLinks->count(), 0);
}

// Puts a list of more than 255 characters into the session directly and expects the dialog to read
// it without loss.
TEST_F(DataModelOnDatabase, LongLinkListIsReadWhole) {
  ModalDriver driver;
  QStringList lines;
  // The two links have 33 and 41 characters. With the "\r" between them, each further pair adds
  // 76: 75, 151, 227, 303, so the loop ends with eight lines. They repeat, and the session keeps
  // the repeats.
  for (int i = 0; lines.join(u"\r"_qs).size() < 300; ++i)
    lines << (i % 2 == 0 ? u"$Kunden[Name,Ort]=$Orte[Name,Ort]"_qs : u"$Lieferanten[Name,Ort]=$Artikel[Name,Ort]"_qs);
  ASSERT_EQ(NvxSetTableLinks(Session(), lines.join(u"\r"_qs).toStdU16String().c_str()), 0) << LinkEngineMessage().toStdString();
  // Makes sure that the session itself gave back the long list; otherwise the comparison with the
  // dialog would prove little.
  ASSERT_GE(EngineLinks().join(u"\r"_qs).size(), 300);
  TLmxTableLinkDialog dialog;
  ShowLinks(dialog);
  EXPECT_EQ(dialog.Links(), EngineLinks());
  EXPECT_EQ(dialog.Links().size(), lines.size());
  EXPECT_EQ(dialog.ListBoxTableLinks->currentRow(), 0);
}

// The boxes of both sides are wide enough for their longest entry: a table
// or column name is never cut.
TEST_F(DataModelOnDatabase, TheLinkBoxesShowTheirEntriesWhole) {
  ModalDriver driver;
  TLmxTableLinkDialog dialog;
  ShowLinks(dialog);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  for (QComboBox* box : {dialog.TableAComboBox, dialog.FieldAComboBox, dialog.TableBComboBox, dialog.FieldBComboBox}) {
    // The table box of a side comes before its field box in the list, so a table is chosen by the
    // time the fields are measured.
    box->setCurrentIndex(0);
    ASSERT_GT(box->count(), 0);
    // What the style needs to show the longest entry.
    QComboBox whole;
    // A box that is never shown serves as the measure: with this policy its size hint covers the
    // longest entry. It copies the editable state too, since the style may need a different width
    // for an edit field.
    whole.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    whole.setEditable(box->isEditable());
    for (int i = 0; i < box->count(); ++i) whole.addItem(box->itemText(i));
    const int needed = whole.sizeHint().width();
    // Waits instead of comparing at once, because the layout may give the box its final width only
    // after further events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->width() >= needed; }))
        << box->itemText(0).toStdString() << ": " << box->width() << " of " << needed;
  }
}

// Follows an expression key from the formula editor through the list and the session into a second
// dialog.
TEST_F(DataModelOnDatabase, ExpressionKeysSurviveTheDialog) {
  ModalDriver driver;
  TLmxTableLinkDialog dialog;
  ShowLinks(dialog);
  int asked = 0;
  // Stands in for the formula editor: it checks that it is given the table and text of the side
  // whose button was pressed, and returns the expression that replaces the text.
  dialog.SetFormulaEditor([&asked](nvx::dataset::TNvxTable& Table, const QString& Text) -> std::optional<QString> {
    ++asked;
    EXPECT_EQ(Table.GetTableIdent(), "KUNDEN");
    EXPECT_EQ(Text, u"Ort"_qs);
    return u"(Upper(Ort))"_qs;
  });
  ChooseLinkSide(*dialog.TableAComboBox, u"Kunden"_qs, *dialog.FieldAComboBox, u"Ort"_qs);
  QTest::mouseClick(dialog.ButtonAssistentA, Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(dialog.FieldAComboBox->currentText(), u"(Upper(Ort))"_qs);
  EXPECT_EQ(dialog.FieldAComboBox->currentIndex(), -1) << "an expression names no column";
  ChooseLinkSide(*dialog.TableBComboBox, u"Orte"_qs, *dialog.FieldBComboBox, u"(Upper(Name))"_qs);
  QTest::mouseClick(dialog.ButtonAddLink, Qt::LeftButton);
  ASSERT_EQ(dialog.Links().size(), 1) << (driver.Records().empty() ? "" : driver.Records()[0].Text.toStdString());
  const QString line = dialog.Links()[0];
  // Shown again from the list, the line composes to itself.
  dialog.ListBoxTableLinks->setCurrentRow(-1);
  // The row is first set to none, since QListWidget reports a change of row only when the row
  // differs.
  dialog.ListBoxTableLinks->setCurrentRow(0);
  EXPECT_EQ(dialog.FieldAComboBox->currentText(), u"(Upper(Ort))"_qs);
  // Nothing was edited, so replacing must write the very same line; a key altered while it was
  // shown would appear here.
  QTest::mouseClick(dialog.ButtonReplaceLink, Qt::LeftButton);
  EXPECT_EQ(dialog.Links(), QStringList{line});
  QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
  // The session keeps an expression key with its key length.
  const QStringList stored = EngineLinks();
  ASSERT_EQ(stored.size(), 1);
  // Compared without the closing bracket, because the key length follows the expression.
  EXPECT_TRUE(stored[0].startsWith(u"$Kunden[(Upper(Ort))"_qs)) << stored[0].toStdString();

  // Read back, the line shows its tables and keys.
  TLmxTableLinkDialog again;
  ShowLinks(again);
  ASSERT_EQ(again.Links(), stored);
  EXPECT_EQ(again.TableAComboBox->currentText(), u"Kunden"_qs);
  EXPECT_EQ(again.TableBComboBox->currentText(), u"Orte"_qs);
  EXPECT_EQ(again.FieldAComboBox->currentIndex(), -1) << "an expression names no column";
  // The box shows the key as the session gave it, including what was added to it, so the expected
  // text is parsed from the stored line.
  EXPECT_EQ(again.FieldAComboBox->currentText(), ParseTableLink(stored[0])->KeyA);
  EXPECT_EQ(driver.Unanswered(), 0);
}

// The session gives an expression key back as it takes it, so the dialog's
// OK over links read back stores them unchanged; a refused list leaves every
// link the session had.
TEST_F(DataModelOnDatabase, ExpressionKeyLinksReadBackAreTakenAgain) {
  ModalDriver driver;
  ASSERT_EQ(NvxSetTableLinks(Session(), u"$Kunden[(Upper(Ort))]=$Orte[(Upper(Name))]"), 0);
  const QStringList stored = EngineLinks();
  TLmxTableLinkDialog dialog;
  ShowLinks(dialog);
  // The first line is current when the dialog opens, so this sends the stored link through
  // parsing, checking and composing before OK writes it.
  QTest::mouseClick(dialog.ButtonReplaceLink, Qt::LeftButton);
  QTest::mouseClick(dialog.ButtonOK, Qt::LeftButton);
  EXPECT_EQ(EngineLinks(), stored);
  EXPECT_EQ(driver.Unanswered(), 0);
}

TEST_F(DataModelOnDatabase, ARefusedLinkListLeavesEveryLinkTheSessionHad) {
  ASSERT_EQ(NvxSetTableLinks(Session(), u"$Kunden[(Upper(Ort))]=$Orte[(Upper(Name))]\r$Kunden[Name]=$Orte[Name]"), 0)
      << LinkEngineMessage().toStdString();
  const QStringList stored = EngineLinks();
  ASSERT_EQ(stored.size(), 2);
  // The first list names an unknown table. The second begins with a valid link and fails only at
  // its second line, which lacks the "=", so a session that took links one at a time would be left
  // with a changed list.
  for (const char16_t* refused : {u"$Kunden[Ort]=$Fehlt[Name]", u"$Kunden[Name]=$Orte[Name]\r$Kunden[Ort]$Orte[Name]"}) {
    EXPECT_LT(NvxSetTableLinks(Session(), refused), 0);
    EXPECT_EQ(EngineLinks(), stored);
  }
}

TEST_F(DataModelOnDatabase, LinkActionOpensTheDialogAndReportsOk) {
  ModalDriver driver;
  // Queued before the trigger, because the action runs the dialog modally and returns only after
  // it is closed. The function works the dialog like a user and hands back the result its OK
  // button set.
  driver.AnswerDialog([](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Tabellen verknüpfen"_qs);
    // Casting to a reference throws if another dialog was opened, so the test fails instead of
    // using wrong members.
    auto& links = dynamic_cast<TLmxTableLinkDialog&>(Dialog);
    ChooseLinkSide(*links.TableAComboBox, u"Kunden"_qs, *links.FieldAComboBox, u"Ort"_qs);
    ChooseLinkSide(*links.TableBComboBox, u"Orte"_qs, *links.FieldBComboBox, u"Name"_qs);
    QTest::mouseClick(links.ButtonAddLink, Qt::LeftButton);
    QTest::mouseClick(links.ButtonOK, Qt::LeftButton);
    return Dialog.result();
  });
  TDataModelFrm model;
  model.SetDatabase(database_.get());
  model.SetTables(tables);
  model.SyncBoxes();
  int changed = 0;
  model.OnLinksChanged = [&changed](TDataModelFrm&) { ++changed; };
  model.ActTableStaticLinks->trigger();
  // One report for the accepted dialog as a whole.
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(EngineLinks(), QStringList{u"$Kunden[Ort]=$Orte[Name]"_qs});
  EXPECT_EQ(driver.Unanswered(), 0);
}

} // namespace
