// The data grid over an engine table: rows read in windows through the
// engine, German cell texts, the cursor's marks as the selection, keys and
// the wheel over the cell editor, editing a date cell with the picker and
// posting when the row is left, a calculated column added during an edit,
// best fit.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEngine.h"
#include "controls/entry/LmxControlsDateTime.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/UiOwner.h"
#include "tests/controls/entry/EntryTestDatabase.h"

using namespace controls;
using namespace nvx::forms;

namespace {

// Builds the caption label of one column. The "Kopf" prefix keeps its name apart from the entry
// element of the same column: "Text" gives a label named "KopfText", while TableColumn names its
// element plain "Text".
std::unique_ptr<TLmxMaskElement> TableHeader(const std::string& Caption) {
  auto label = std::make_unique<TLmxLabelElement>();
  label->Caption = Caption;
  label->Name = "Kopf" + Caption;
  label->Right = 240;
  return label;
}

// Builds the entry element of one column, with the element type chosen by the caller. ColumnName
// and Name get the same text, so the field name a test expects, such as "Zeit", is also the
// element's name.
template <class TElement>
std::unique_ptr<TElement> TableColumn(const std::string& Column) {
  auto element = std::make_unique<TElement>();
  element->ColumnName = Column;
  element->Name = Column;
  return element;
}

// Text, Betrag (two decimals), Datum (a date picker), Zeit, JaNein (a check
// box), Zahl (a combo box of a value list).
std::unique_ptr<TLmxConnectionField> WerteGridElement() {
  // The sub-form gets exactly two pages, first the header labels and then the entry elements. A
  // caption and its entry element belong together by their position on the two pages, so both must
  // list the columns in the same order, which is also the order of TWerteColumn.
  auto element = std::make_unique<TLmxConnectionField>();
  element->Name = "Liste";
  element->Options = 255;
  auto headers = std::make_unique<TLmxMaskPage>();
  auto edits = std::make_unique<TLmxMaskPage>();
  for (const char* caption : {"Text", "Betrag", "Datum", "Zeit", "JaNein", "Zahl"}) headers->AddElement(TableHeader(caption));
  edits->AddElement(TableColumn<TLmxInputField>("Text"));
  auto amount = TableColumn<TLmxInputField>("Betrag");
  amount->DecNum = 2;
  edits->AddElement(std::move(amount));
  auto date = TableColumn<TLmxDateTimePickerField>("Datum");
  date->TimePortion = 0;
  edits->AddElement(std::move(date));
  edits->AddElement(TableColumn<TLmxInputField>("Zeit"));
  auto yesNo = TableColumn<TLmxYesNoField>("JaNein");
  yesNo->SubKind = 3;
  edits->AddElement(std::move(yesNo));
  auto number = TableColumn<TLmxInputField>("Zahl");
  number->SetValueList("7\n8\n9");
  edits->AddElement(std::move(number));
  // The pages are cleared first so that the headers become the first page and the entry elements
  // the second, whatever the sub-form held before.
  element->SubForm()->ClearPages();
  element->SubForm()->AddPage(std::move(headers));
  element->SubForm()->AddPage(std::move(edits));
  return element;
}

// Column numbers as the grid's model counts them, from 0. They follow the order in which
// WerteGridElement adds its elements, so a column inserted there needs its enumerator at the same
// place here. The enum is unscoped so that its values pass as int to Cell and FocusCell.
enum TWerteColumn { colText, colBetrag, colDatum, colZeit, colJaNein, colZahl };

// The table "Werte" with 40 records (the fixture's two, then "Satz3" ...
// "Satz40", every fifth dated) shown in a grid the factory built.
class LmxGridTable : public controls::test::EntryTableTest {
protected:
  void SetUp() override {
    EntryTableTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the lines
    // below would go on with a table that may not exist.
    if (HasFatalFailure()) return;
    AppendRecords(3, 40);
    // AppendRecords leaves the table on the last record it added; the tests start from the first
    // one.
    table->First();
    TLmxControlPlace place;
    place.Owner = &owner;
    place.Parent = &page;
    // The cast gives null if the factory builds some other kind of control for the element, and
    // the ASSERT below then stops the set-up before grid is used.
    grid = dynamic_cast<TLmxDataGrid*>(&CreateMaskControl(*WerteGridElement(), place)->Widget());
    ASSERT_NE(grid, nullptr);
    grid->SetDataSource(&source);
    page.resize(900, 420);
    grid->setGeometry(0, 0, 880, 400);
    page.show();
    page.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active. The tests
    // send most of their keys to that widget, so they must not start before the page is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  }

  // Appends the records From to To, both included, and leaves the table on the last of them. The
  // day is nr % 28 + 1, which stays within 1 to 28 and so is a valid December date for every
  // number: record 5 gets 06.12.2026, record 40 gets 13.12.2026. Callers that need another current
  // record must move the table afterwards.
  void AppendRecords(int From, int To) {
    for (int nr = From; nr <= To; ++nr) {
      table->Append();
      table->FieldByName("Text").SetAsString("Satz" + std::to_string(nr));
      if (nr % 5 == 0) table->FieldByName("Datum").SetAsString(QDate(2026, 12, nr % 28 + 1).toString("dd.MM.yyyy").toStdString());
      table->Post();
    }
  }

  // The display text of a cell; rows count from 0, so row 4 is record 5. A QVariant without a
  // value turns into an empty string, so an empty result does not tell a null value from a missing
  // cell. Tests that depend on the difference check rowCount first.
  QString Cell(int Row, int Column) const { return grid->Model().index(Row, Column).data().toString(); }
  QVariant Check(int Row, int Column) const { return grid->Model().index(Row, Column).data(Qt::CheckStateRole); }
  void FocusCell(int Row, int Column) {
    grid->setFocus();
    grid->setCurrentIndex(grid->Model().index(Row, Column));
  }
  // selectedRows() promises no order, so the rows are sorted before they are compared with a fixed
  // list. It reports a row only when all its columns are selected.
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // Sends one wheel event to the middle of the given widget. sendEvent returns after the event has
  // been handled, so the tests can check the record at once. A Delta of -120 is one notch down,
  // 120 one notch up.
  void Wheel(QWidget& Target, int Delta) {
    const QPoint at = Target.rect().center();
    QWheelEvent wheel(at, Target.mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&Target, &wheel);
  }

  // Members are destroyed in reverse order, so owner goes before page, and both go before the
  // members of the base fixture. grid is a plain pointer set in SetUp, which nothing in this
  // fixture deletes.
  QWidget page;
  platform::ui::TUiOwner owner;
  TLmxDataGrid* grid = nullptr;
};

// The copy is never given a data source here: Clone itself must carry it over, together with the
// columns, or the row and column counts would differ from the original's.
TEST_F(LmxGridTable, ACopyOfTheGridShowsTheGridsDataSource) {
  EXPECT_EQ(grid->DataSource(), &source);
  auto* copy = dynamic_cast<TLmxDataGrid*>(grid->Clone(&owner));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->DataSource(), &source);
  EXPECT_EQ(copy->Model().rowCount(), grid->Model().rowCount());
  EXPECT_EQ(copy->Model().columnCount(), grid->Model().columnCount());
}

TEST_F(LmxGridTable, CellsShowTheRecordsAsTheEntryControlsShowTheirValues) {
  // Checked before any cell is read, because the cells of row 39 exist only when all 40 records
  // are there.
  ASSERT_EQ(grid->Model().rowCount(), 40);
  const struct {
    int Row;
    TWerteColumn Column;
    const char* Text;
  } cells[] = {
      {0, colText, "erster"},  {0, colBetrag, "3,14"}, {0, colZeit, "12:30"}, {0, colDatum, ""},
      {1, colText, "zweiter"}, {1, colBetrag, ""},     {1, colZeit, ""},      {4, colDatum, "06.12.2026"},
      {39, colText, "Satz40"}, {0, colJaNein, ""},      {0, colZahl, "7"},     {1, colZahl, ""},
  };
  for (const auto& c : cells) EXPECT_EQ(Cell(c.Row, c.Column), QString::fromUtf8(c.Text)) << c.Row << "/" << c.Column;
  // The check box column carries its value in the check state and leaves its text empty, as {0,
  // colJaNein, ""} above expects. A null has no check state at all, which keeps it apart from an
  // unchecked box, and a text column has none either.
  EXPECT_EQ(Check(0, colJaNein), QVariant(Qt::Checked));
  EXPECT_FALSE(Check(1, colJaNein).isValid());  // null: neither
  EXPECT_FALSE(Check(0, colText).isValid());
}

TEST_F(LmxGridTable, TheScrollBarMapsToRecordPositionsAndOnlyRowsInViewAreRead) {
  AppendRecords(41, 600);
  // Appending left the table on record 600. Record 7 lies far from the rows painted below, so a
  // paint that moved the data set would show in the last check.
  table->SetRecNo(7);
  grid->Model().Reload();
  ASSERT_EQ(grid->Model().rowCount(), 600);
  const long before = grid->Model().RecordsRead();
  grid->verticalScrollBar()->setValue(300);
  // repaint() paints before it returns, unlike update(), so the records needed for the new view
  // are already counted when RecordsRead is compared.
  grid->viewport()->repaint();
  EXPECT_EQ(grid->rowAt(0), 300);
  EXPECT_EQ(Cell(300, colText), "Satz301");
  // The limit covers the paint and the Cell call above together. Reading up to row 300 from the
  // start would take about 300 records and break it.
  EXPECT_LE(grid->Model().RecordsRead() - before, 64);
  // The bar counts in rows: its last position plus one page makes 600, the number of records.
  // Hence value 300 puts row 300, record 301, at the top.
  EXPECT_EQ(grid->verticalScrollBar()->maximum() + grid->verticalScrollBar()->pageStep(), 600);
  // Painting far away neither moves the data set nor needs it.
  EXPECT_EQ(table->RecNo(), 7);
}

// The first filter finds Satz10 to Satz19, ten records; there is no "Satz1", since the first two
// records are "erster" and "zweiter". The last two cases share one filter text and differ only in
// Filtered, so the switch alone must bring back all 40 rows. No Reload is called: the model has to
// notice the change itself.
TEST_F(LmxGridTable, TheRowsFollowTheDataSetsFilter) {
  const struct {
    const char16_t* Filter;
    bool Filtered;
    int Rows;
    const char* First;
    const char* Last;
  } cases[] = {
      {u"Text LIKE 'Satz1%'", true, 10, "Satz10", "Satz19"},
      {u"Text = 'zweiter'", true, 1, "zweiter", "zweiter"},
      {u"Text = 'zweiter'", false, 40, "erster", "Satz40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rows);
    table->SetFilterWide(c.Filter);
    table->SetFiltered(c.Filtered);
    ASSERT_EQ(grid->Model().rowCount(), c.Rows);
    EXPECT_EQ(Cell(0, colText), c.First);
    EXPECT_EQ(Cell(c.Rows - 1, colText), c.Last);
    // FocusedRecord counts from 0 and RecNo from 1, so the same record differs by one.
    EXPECT_EQ(grid->FocusedRecord(), table->RecNo() - 1);
  }
}

TEST_F(LmxGridTable, TheCursorsMarksAreTheSelectionAndTheRecordStays) {
  // Marks are record numbers, so 2, 5 and 7 become the rows 1, 4 and 6. The current record is set
  // to 4, which is not marked, to show that selecting the marked rows does not move it.
  const int32_t marked[] = {2, 5, 7};
  ASSERT_EQ(NvxCursorAddMarks(table->CursorHandle(), marked, 3), 0);
  table->SetRecNo(4);
  EXPECT_EQ(grid->FocusedRecord(), 3);
  grid->SelectMarkedRecords();
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 4, 6}));
  EXPECT_EQ(grid->FocusedRecord(), 3);
  EXPECT_EQ(table->RecNo(), 4);

  // A click moves the record; Shift extends nothing.
  const auto center = [this](int Row) { return grid->visualRect(grid->Model().index(Row, colText)).center(); };
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, center(8));
  // An ordinary extended selection would now hold the rows 8 to 10. Here the click only moves the
  // record, to row 10 and so to record 11, and the marked rows stay selected.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, center(10));
  EXPECT_EQ(SelectedRows(), (std::vector<int>{1, 4, 6}));
  EXPECT_EQ(table->RecNo(), 11);
}

TEST_F(LmxGridTable, RecordsShownByTheirMarksAreTheRowsInTheOrderTheDataSetWalksThem) {
  // Reads the texts by stepping the data set itself, as the measure for what the grid's rows must
  // show. It ends on the first record, not on the one that was current before.
  const auto walk = [this] {
    std::vector<QString> texts;
    for (table->First(); !table->Eof(); table->Next()) texts.push_back(QString::fromStdString(table->FieldByName("Text").GetAsString()));
    table->First();
    return texts;
  };
  const auto rows = [this] {
    std::vector<QString> texts;
    for (int row = 0; row < grid->Model().rowCount(); ++row) texts.push_back(Cell(row, colText));
    return texts;
  };
  // The marks are given out of order on purpose of the comparison: the rows are checked against
  // walk(), so the test fixes no order of its own, only that both agree.
  const int32_t marked[] = {7, 2, 5};
  ASSERT_EQ(NvxCursorAddMarks(table->CursorHandle(), marked, 3), 0);
  table->SetMarkedOnly(true);
  const std::vector<QString> markedOnly = walk();
  ASSERT_EQ(markedOnly.size(), 3u);
  EXPECT_EQ(rows(), markedOnly);
  grid->SelectMarkedRecords();
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2})) << "every record shown is marked";

  table->SetMarkedOnly(false);
  table->First();
  EXPECT_EQ(grid->Model().rowCount(), 40);
  EXPECT_EQ(Cell(1, colText), "zweiter");

  // A range over an index of the texts: its records in the index's order,
  // none of them taken for marked.
  ASSERT_EQ(NvxTableCreateIndex(table->TableHandle(), "Text", "Text", 0, 0, nullptr), 0);
  table->SetIndexName("Text");
  // Between SetRangeStart and ApplyRange the field assignments give the bounds of the range and
  // change no record. The order is fixed: start, its value, end, its value, then apply.
  table->SetRangeStart();
  table->FieldByName("Text").SetAsString("Satz3");
  table->SetRangeEnd();
  table->FieldByName("Text").SetAsString("Satz39");
  table->ApplyRange();
  const std::vector<QString> ranged = walk();
  // The index compares texts, not numbers. "Satz3" is followed by "Satz30" to "Satz39", and
  // "Satz4" sorts after the upper bound, which leaves eleven records.
  EXPECT_EQ(ranged, (std::vector<QString>{"Satz3", "Satz30", "Satz31", "Satz32", "Satz33", "Satz34", "Satz35", "Satz36",
                                          "Satz37", "Satz38", "Satz39"}));
  EXPECT_EQ(rows(), ranged);
  grid->SelectMarkedRecords();
  // The records marked above, 2, 5 and 7, hold "zweiter", "Satz5" and "Satz7", all outside the
  // range. Taking row positions for record numbers would wrongly select rows here.
  EXPECT_TRUE(SelectedRows().empty());
}

// Starts on Zeit, the fourth column, so that two Tabs pass through the check box and the combo box
// and a third one leaves the last column.
TEST_F(LmxGridTable, OneEditorShowsOverTheFocusedCellAndKeysAndTheWheelMoveInTheGrid) {
  std::vector<bool> left;
  grid->OnFocusNext = [&left](bool Forward) { left.push_back(Forward); };
  FocusCell(2, colZeit);
  ASSERT_NE(grid->ShownEditor(), nullptr);
  EXPECT_EQ(grid->ShownEditor()->GetDataField(), "Zeit");
  EXPECT_EQ(grid->ShownEditor()->GetElementType(), "Edit");
  EXPECT_EQ(grid->ShownEditor()->Widget().geometry(), grid->visualRect(grid->currentIndex()));
  // Every column has an edit control of its own, so the visible ones are counted to show that the
  // others stay hidden.
  int visible = 0;
  for (int i = 0; i < grid->DataGridColumns().Count(); ++i)
    visible += grid->DataGridColumns().GetColumn(i).EditControl()->Widget().isVisible() ? 1 : 0;
  EXPECT_EQ(visible, 1);
  EXPECT_TRUE(grid->ShownEditor()->Widget().isAncestorOf(QApplication::focusWidget()));

  // Each column's own entry control edits it.
  const struct {
    TWerteColumn Column;
    const char* Field;
    const char* Control;
  } columns[] = {{colJaNein, "JaNein", "CheckBox"}, {colZahl, "Zahl", "ComboBox"}};
  for (const auto& c : columns) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex().column(), static_cast<int>(c.Column));
    ASSERT_NE(grid->ShownEditor(), nullptr);
    EXPECT_EQ(grid->ShownEditor()->GetDataField(), c.Field);
    EXPECT_EQ(grid->ShownEditor()->GetElementType(), c.Control);
    EXPECT_TRUE(grid->ShownEditor()->Widget().isAncestorOf(QApplication::focusWidget()));
  }
  EXPECT_TRUE(left.empty());
  // Tab in the last column does not wrap to the next row; it reports through OnFocusNext, where
  // true means forward. The handler here only notes the call.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(left, (std::vector<bool>{true}));

  Wheel(*grid->viewport(), -120);
  EXPECT_EQ(table->RecNo(), 4);
  // A combo box normally steps its own value when the wheel turns over it. Over the cell editor
  // the wheel must move the record instead, from 4 to 5, just as it does over the viewport.
  Wheel(*QApplication::focusWidget(), -120);
  EXPECT_EQ(table->RecNo(), 5);
  Wheel(*grid->viewport(), 120);
  EXPECT_EQ(table->RecNo(), 4);
  EXPECT_EQ(grid->FocusedRecord(), 3);
}

TEST_F(LmxGridTable, ADateCellEditsWithThePickerAndLeavingTheRowPostsIt) {
  FocusCell(1, colDatum);
  // The conditional guards against a missing editor, and the cast gives null for any other
  // control, so one ASSERT covers both.
  auto* picker = dynamic_cast<TLmxDateTimePicker*>(grid->ShownEditor() != nullptr ? &grid->ShownEditor()->Widget() : nullptr);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(table->RecNo(), 2);
  // The key T enters today's date. The cell shows it at once from the record being edited, while
  // the stored record 2 still has a null until the row is left.
  QTest::keyClick(&picker->DateEdit(), Qt::Key_T);
  const QString today = QDate::currentDate().toString("dd.MM.yyyy");
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsEdit);
  EXPECT_EQ(Cell(1, colDatum), today);
  EXPECT_EQ(Stored(2, "Datum"), "<null>");  // not yet stored

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(table->RecNo(), 3);
  EXPECT_EQ(Stored(2, "Datum"), today.toStdString());
  EXPECT_EQ(Cell(1, colDatum), today);
}

TEST_F(LmxGridTable, ARecordThatCannotBeStoredKeepsTheFocusAndTheEdit) {
  std::vector<QString> errors;
  grid->OnError = [&errors](const QString& Text) { errors.push_back(Text); };
  // Makes each Post fail. Leaving the row has to post first, so the exception must reach OnError
  // as text and the move to the next row must not happen: row 2 and record 3 stay current, with
  // the edit still open.
  table->BeforePost = [](platform::dataset::TDataSet&) { throw platform::Exception("Gesperrt"); };
  FocusCell(2, colText);
  QTest::keyClicks(QApplication::focusWidget(), "X");
  ASSERT_EQ(table->State(), platform::dataset::TDataSetState::dsEdit);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  EXPECT_EQ(errors, (std::vector<QString>{"Gesperrt"}));
  EXPECT_EQ(grid->FocusedRecord(), 2);
  EXPECT_EQ(table->RecNo(), 3);
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsEdit);
  table->BeforePost = nullptr;
}

// A record being appended shows as a row after the stored ones, with what
// is typed into it, until it is posted or cancelled.
TEST_F(LmxGridTable, ARecordBeingAppendedShowsAsTheLastRow) {
  ASSERT_EQ(grid->Model().rowCount(), 40);
  // The cancelled run comes first because it returns the table to 40 records, so both runs start
  // alike. Only the posted one leaves row 40 behind for the check after the loop.
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "posted" : "cancelled");
    table->Append();
    table->FieldByName("Text").SetAsString("neu");
    ASSERT_EQ(grid->Model().rowCount(), 41);
    EXPECT_EQ(Cell(40, colText), "neu");
    EXPECT_EQ(Cell(39, colText), "Satz40") << "the stored rows stay";
    EXPECT_EQ(grid->FocusedRecord(), 40);
    post ? table->Post() : table->Cancel();
    EXPECT_EQ(grid->Model().rowCount(), post ? 41 : 40);
  }
  EXPECT_EQ(Cell(40, colText), "neu") << "read back from the table";
}

// A new record typed cell by cell: each value stays in its cell while the
// next is typed (Tab, Enter, a click), and leaving the row posts the record.
TEST_F(LmxGridTable, ANewRecordTypedCellByCellIsPostedWhenTheRowIsLeft) {
  // With automatic editing off, the typing relies on the insert state that Append has already set.
  source.SetAutoEdit(false);
  table->Append();
  ASSERT_EQ(grid->Model().rowCount(), 41);
  FocusCell(40, colText);
  QTest::keyClicks(QApplication::focusWidget(), "Neu");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(40, colBetrag));
  EXPECT_EQ(Cell(40, colText), "Neu");
  QTest::keyClicks(QApplication::focusWidget(), "55,5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(40, colDatum)) << "Enter moves on as Tab does";
  // The cell shows the two decimals set by DecNum, "55,50", although "55,5" was typed. The stored
  // value read back further down is "55,5", so the zero belongs to the display only.
  EXPECT_EQ(Cell(40, colBetrag), "55,50");
  // A click on another cell of the row.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->Model().index(40, colZeit)).center());
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(40, colZeit));
  EXPECT_EQ(Cell(40, colBetrag), "55,50");
  EXPECT_EQ(Cell(40, colText), "Neu");
  QTest::keyClicks(QApplication::focusWidget(), "08:15");
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(grid->Model().index(40, colText)).center());
  EXPECT_EQ(Cell(40, colZeit), "08:15");
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsInsert);
  EXPECT_EQ(Stored(41, "Text"), "<no record>") << "not posted while the row is entered";

  // Up from a cell typed into posts the record; the focus, the editor and
  // the data set go to the row above.
  QTest::keyClicks(QApplication::focusWidget(), "Neuer");  // over the selected "Neu"
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(grid->Model().rowCount(), 41);
  EXPECT_EQ(Stored(41, "Text"), "Neuer");
  EXPECT_EQ(Stored(41, "Betrag"), "55,5");
  EXPECT_EQ(Stored(41, "Zeit"), "08:15:00");
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(39, colText));
  // Row 39 is record 40: the grid's current cell and the data set must have moved up together
  // after the post.
  EXPECT_EQ(table->RecNo(), 40);
  ASSERT_NE(grid->ShownEditor(), nullptr);
  EXPECT_EQ(grid->ShownEditor()->Widget().geometry(), grid->visualRect(grid->currentIndex()));
}

TEST_F(LmxGridTable, AValueTheColumnRefusesKeepsTheFocusInItsCell) {
  std::vector<QString> errors;
  grid->OnError = [&errors](const QString& Text) { errors.push_back(Text); };
  table->Append();
  FocusCell(40, colBetrag);
  // "x1" is no number, so the amount column refuses it when Tab tries to leave the cell. One error
  // is reported, the focus stays, and the new record is neither posted nor dropped.
  QTest::keyClicks(QApplication::focusWidget(), "x1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(40, colBetrag));
  EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsInsert);
}

// The window adds a calculated field to a closed data set: it closes and
// reopens it, which loses an edit and the position unless the grid posts
// first and returns.
TEST_F(LmxGridTable, AddingACalculatedColumnDuringAnEditPostsItAndKeepsThePosition) {
  // Row 4 is record 5, whose "Satz5" becomes "Satz5neu" by the post. In the refused case record 7
  // keeps "Satz7" in the table, since its edit is cancelled at the end.
  const struct {
    bool Refused;
    int Row;
    const char* Stored;
  } cases[] = {{false, 4, "Satz5neu"}, {true, 6, "Satz7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Refused);
    if (c.Refused) table->BeforePost = [](platform::dataset::TDataSet&) { throw platform::Exception("Gesperrt"); };
    FocusCell(c.Row, colText);
    // End puts the caret behind the text and drops any selection, so "neu" is added to it and does
    // not replace it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), "neu");
    ASSERT_EQ(table->State(), platform::dataset::TDataSetState::dsEdit);
    int added = 0;
    // Stands in for the window: closing and reopening the table is what would lose the edit and
    // the position. The counter shows whether the grid got this far, which it must not when the
    // post is refused.
    grid->AddCalculatedField = [this, &added](const std::string&, TLmxFormulaLabel&) {
      ++added;
      table->Close();
      table->Open();
    };
    auto* header = new TLmxLabel(grid);
    header->SetCaption(QString("Summe%1").arg(c.Refused));
    auto* formula = new TLmxFormulaLabel(grid);
    // std::to_string of the flag gives "0" or "1", so the two passes add columns with different
    // names to the same grid.
    formula->SetLmxName("Summe" + std::to_string(c.Refused));
    grid->AddColumn(header, formula);
    if (c.Refused) {
      try {
        grid->RealizeColumns(grid->Records());
        ADD_FAILURE() << "no refusal";
      } catch (const ELmxDataGrid& error) {
        // The message is held in a single-byte encoding, where \xFC is the letter ü; a UTF-8
        // literal would not match. rfind with position 0 tests for the beginning of the text only,
        // and the reason for the refusal follows after it.
        EXPECT_EQ(std::string(error.what()).rfind("Die Spalte kann erst hinzugef\xFCgt werden", 0), 0u) << error.what();
        EXPECT_NE(std::string(error.what()).find("Gesperrt"), std::string::npos);
      }
      EXPECT_EQ(added, 0);
      EXPECT_EQ(table->State(), platform::dataset::TDataSetState::dsEdit);
      EXPECT_EQ(table->FieldByName("Text").GetAsString(), "Satz7neu");
      // The handler is removed before Cancel, so that the last checks and the tear-down run
      // without it.
      table->BeforePost = nullptr;
      table->Cancel();
    } else {
      grid->RealizeColumns(grid->Records());
      EXPECT_EQ(added, 1);
      EXPECT_EQ(grid->Model().columnCount(), 7);
    }
    EXPECT_EQ(Stored(c.Row + 1, "Text"), c.Stored);
    EXPECT_EQ(table->RecNo(), c.Row + 1);
    EXPECT_EQ(grid->FocusedRecord(), c.Row);
  }
}

// A data set of persistent fields with a calculated one: every row shows
// its value, not only the current record's.
TEST_F(LmxGridTable, ACalculatedColumnShowsItsValueOnEveryRow) {
  // The grid is detached and the table closed before fields are created and attached; the column
  // set of the data set changes only while nothing shows it.
  grid->SetDataSource(nullptr);
  table->Close();
  std::vector<std::unique_ptr<platform::dataset::TField>> fields;
  for (int32_t i = 0; i < table->FieldDefs().Count(); ++i) {
    fields.push_back(table->FieldDefs().Items(i).CreateField());
    fields.back()->SetDataSet(table.get());
  }
  fields.push_back(table->GetFieldClass(platform::dataset::TFieldType::ftFloat)());
  // The field is called "Field_Summe" but the formula label below only "Summe": the grid has to
  // find the field by the label's name with this prefix.
  fields.back()->SetFieldName("Field_Summe");
  fields.back()->SetFieldKind(platform::dataset::TFieldKind::fkCalculated);
  fields.back()->SetDataSet(table.get());
  table->OnCalcFields = [](platform::dataset::TDataSet& Records) {
    const platform::dataset::TField& text = Records.FieldByName("Text");
    // A quarter of the text's length gives values that differ by row: "erster" has 6 characters,
    // so 1,50; "zweiter" 7, so 1,75; "Satz3" 5, so 1,25.
    Records.FieldByName("Field_Summe").SetAsFloat(static_cast<double>(text.GetAsString().size()) / 4);
  };
  table->Open();
  table->SetRecNo(3);

  auto* header = new TLmxLabel(grid);
  header->SetCaption("Summe");
  auto* formula = new TLmxFormulaLabel(grid);
  formula->SetLmxName("Summe");
  formula->SetDecNum(2);
  grid->AddColumn(header, formula);
  grid->SetDataSource(&source);
  ASSERT_EQ(grid->Model().columnCount(), 7);
  const struct {
    int Row;
    const char* Shown;
  } cells[] = {{0, "1,50"}, {1, "1,75"}, {2, "1,25"}, {39, "1,50"}};
  for (const auto& c : cells) EXPECT_EQ(Cell(c.Row, 6), c.Shown) << c.Row;
  EXPECT_EQ(table->RecNo(), 3);
  // The fields belong to this function's vector. Grid and table must let go of them before they
  // are cleared, since the table outlives the test body.
  grid->SetDataSource(nullptr);
  table->Close();
  fields.clear();
}

TEST_F(LmxGridTable, ALookupColumnShowsTheLookedUpValueOnEveryRow) {
  // Record 1 points to number 7 and record 3 to number 40. Record 2 and the last record point to
  // none, so their lookup cells must stay empty.
  for (const auto& [record, partner] : {std::pair{1, 7}, std::pair{3, 40}}) {
    table->SetRecNo(record);
    table->Edit();
    table->FieldByName("Zahl").SetAsInteger(partner);
    table->Post();
  }
  grid->SetDataSource(nullptr);
  table->Close();
  // A table object of its own, so that looking up a partner does not move the cursor of the table
  // shown. It is declared before fields and therefore outlives the lookup field that refers to it.
  auto partners = NewTable();
  partners->Open();
  std::vector<std::unique_ptr<platform::dataset::TField>> fields;
  for (int32_t i = 0; i < table->FieldDefs().Count(); ++i) {
    fields.push_back(table->FieldDefs().Items(i).CreateField());
    fields.back()->SetDataSet(table.get());
  }
  fields.push_back(table->GetFieldClass(platform::dataset::TFieldType::ftString)());
  platform::dataset::TField& lookup = *fields.back();
  lookup.SetFieldName("Field_Partner");
  lookup.SetSize(40);
  lookup.SetFieldKind(platform::dataset::TFieldKind::fkLookup);
  lookup.SetLookupDataSet(partners.get());
  // The value of "Zahl" in the shown record is searched in "Nr" of the partners, and the "Text"
  // found there is the result: 7 leads to "Satz7".
  lookup.SetKeyFields("Zahl");
  lookup.SetLookupKeyFields("Nr");
  lookup.SetLookupResultField("Text");
  lookup.SetDataSet(table.get());
  table->Open();
  table->SetRecNo(2);

  auto* header = new TLmxLabel(grid);
  header->SetCaption("Partner");
  auto* formula = new TLmxFormulaLabel(grid);
  formula->SetLmxName("Partner");
  grid->AddColumn(header, formula);
  grid->SetDataSource(&source);
  ASSERT_EQ(grid->Model().columnCount(), 7);
  const struct {
    int Row;
    const char* Shown;
  } cells[] = {{0, "Satz7"}, {1, ""}, {2, "Satz40"}, {39, ""}};
  for (const auto& c : cells) EXPECT_EQ(Cell(c.Row, 6), c.Shown) << c.Row;
  EXPECT_EQ(table->RecNo(), 2);
  grid->SetDataSource(nullptr);
  table->Close();
  fields.clear();
}

TEST_F(LmxGridTable, BestFitSizesEachColumnToItsCaptionAndTheTextsInView) {
  table->SetRecNo(3);
  table->Edit();
  table->FieldByName("Text").SetAsString("ein langer Text in Zeile drei");
  table->Post();
  grid->ApplyBestFit();
  const QFontMetrics metrics(grid->font());
  // The longest text decides, whether it is a value or the caption: "Betrag" is longer than
  // "3,14", but "12:30" is longer than "Zeit". The upper limit of 40 pixels more catches columns
  // that are merely made very wide.
  const struct {
    TWerteColumn Column;
    const char* Longest;
  } columns[] = {{colText, "ein langer Text in Zeile drei"}, {colBetrag, "Betrag"}, {colZeit, "12:30"}};
  for (const auto& c : columns) {
    const int width = grid->GetColumnWidth(c.Column);
    EXPECT_GE(width, metrics.horizontalAdvance(QString::fromUtf8(c.Longest))) << c.Longest;
    EXPECT_LE(width, metrics.horizontalAdvance(QString::fromUtf8(c.Longest)) + 40) << c.Longest;
  }
}

// The rows at the end count too: a column whose values grow down the table
// (numbers and dates of later records) is not cut at the last record.
TEST_F(LmxGridTable, BestFitAlsoFitsTheLastRows) {
  AppendRecords(41, 600);
  table->Last();
  table->Edit();
  table->FieldByName("Text").SetAsString("Satz600 am Ende der Tabelle");
  table->Post();
  table->First();
  grid->Model().Reload();
  grid->scrollToTop();
  // rowAt gives -1 below the last row, so a positive result means that rows fill the whole
  // viewport. Together with the limit of 100 it proves that record 600 is out of view when the
  // best fit is measured.
  ASSERT_GT(grid->rowAt(grid->viewport()->height() - 1), 0);
  ASSERT_LT(grid->rowAt(grid->viewport()->height() - 1), 100) << "the last rows are out of view";
  grid->ApplyBestFit();
  EXPECT_GE(grid->GetColumnWidth(colText), QFontMetrics(grid->font()).horizontalAdvance(u"Satz600 am Ende der Tabelle"_qs));
}

} // namespace
