// The data grid: its element (options, sub-form), columns realized over
// records (missing fields, calculated columns), the windowed model, the
// context menu.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include "controls/core/LmxControlBase.h"
#include "controls/factory/LmxControlsFactory.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiOwner.h"

using namespace controls;
using namespace nvx::forms;

namespace {

// A column's edit control bound to the column its element names.
class GridFieldProbe final : public TLmxControl<QWidget> {
public:
  explicit GridFieldProbe(QWidget* Parent) : TLmxControl<QWidget>(Parent, &styles_) {}
  ILmxMaskControl* Clone(platform::ui::TUiOwner*) override { return nullptr; }
  // Gives an element of the kind that WriteProperties below can fill, so a column with this probe
  // can be written back into a sub-form.
  std::unique_ptr<TLmxMaskElement> CreateElement() override { return std::make_unique<TLmxInputField>(); }
  void ReadProperties(const TLmxMaskElement& Element) override {
    // The cast to a reference throws std::bad_cast for an element that is no data field.
    // MakeGridColumnControl keeps to this by sending only data fields here.
    field_ = dynamic_cast<const TLmxMaskField&>(Element).ColumnName;
    SetLmxName(Element.Name);
  }
  void WriteProperties(TLmxMaskElement& Element) override {
    dynamic_cast<TLmxMaskField&>(Element).ColumnName = field_;
    Element.Name = GetLmxName();
  }
  std::string GetElementType() const override { return "Edit"; }
  TLmxFrameType GetFrameType() const override { return TLmxFrameType::ftStandard; }
  void SetFrameType(TLmxFrameType) override {}
  void EasyDispatch(uint16_t, uint16_t, int16_t&, TLmxMemberCall&) override {}
  // The fixture's DefinedFields reads the column names through this answer, and a column is tied
  // to a field of the records by the same name.
  std::string GetDataField() const override { return field_; }

private:
  platform::ui::TUiEditStyles styles_;
  std::string field_;
};

// Labels and formulas through the factory, data fields as probes.
ILmxMaskControl* MakeGridColumnControl(const TLmxMaskElement& Element, QWidget* Grid, platform::ui::TUiOwner* Owner) {
  // Decides by the element class. A formula is no data field, so it goes on to the real factory
  // and arrives in the grid as a real TLmxFormulaLabel, which the calculated columns need.
  if (dynamic_cast<const TLmxMaskField*>(&Element) != nullptr) {
    auto* probe = new GridFieldProbe(Grid);
    // CreateMaskControl reads the element before it returns; the probe bypasses it and must be
    // read here, or its column and name would stay empty.
    probe->ReadProperties(Element);
    return probe;
  }
  TLmxControlPlace place;
  place.Owner = Owner;
  place.Parent = Grid;
  // Makes the factory choose as it does for a cell, where some element kinds get another class
  // than on a window.
  place.ParentIsGrid = true;
  return CreateMaskControl(Element, place);
}

// A table of Count records; every field but the missing ones exists and
// reads "<field><record>"; reads are counted.
class GridRecords final : public ILmxGridRecords {
public:
  explicit GridRecords(int Count) : count(Count) {}
  int RecordCount() const override { return count; }
  // Only this answer looks at missing. ReadRecords delivers a value for whatever field it is
  // asked, which is how a calculated field can be absent from the table and still show a number.
  bool HasField(const std::string& Field) const override { return missing.count(Field) == 0; }
  std::vector<std::vector<QVariant>> ReadRecords(int First, int Count, const std::vector<std::string>& Fields) override {
    std::vector<std::vector<QVariant>> rows;
    // Cuts the request off at the last record: with 10 records, First 8 and Count 5 the loop ends
    // at 10 and returns records 8 and 9. A First at or past the end gives an empty result.
    for (int r = First; r < std::min(First + Count, count); ++r) {
      std::vector<QVariant> row;
      for (const std::string& field : Fields) {
        // Names starting with "Field_" are those the grid gives to calculated columns, and they
        // get numbers: record 1 reads 1234.5 + 1 = 1235.5. Other fields get text, so "Name" in
        // record 3 reads "Name3".
        if (field.rfind("Field_", 0) == 0) row.emplace_back(1234.5 + r);
        else row.emplace_back(QString::fromStdString(field + std::to_string(r)));
      }
      rows.push_back(std::move(row));
    }
    ++reads;
    // Adds up rows, not calls, so a test can bound how much of a large table was really fetched.
    readRecords += static_cast<long>(rows.size());
    return rows;
  }
  std::vector<int> MarkedRecords() const override { return marks; }
  int count;
  std::vector<int> marks;
  std::set<std::string> missing;
  int reads = 0;
  long readRecords = 0;
};

// The width is given through Right alone, in the units of the form, not in pixels. A Right of 150
// becomes a column of 150 * 96 / 240 = 60 pixels.
std::unique_ptr<TLmxMaskElement> HeaderElement(const std::string& Caption, int16_t Width) {
  auto label = std::make_unique<TLmxLabelElement>();
  label->Caption = Caption;
  label->Name = Caption;
  label->Right = Width;
  return label;
}

std::unique_ptr<TLmxMaskElement> FieldElement(const std::string& Column) {
  auto input = std::make_unique<TLmxInputField>();
  input->ColumnName = Column;
  input->Name = Column;
  return input;
}

// The name matters beyond the element: the grid forms the field of the calculated column from it,
// "Summe" becoming "Field_Summe".
std::unique_ptr<TLmxMaskElement> FormulaElement(const std::string& Name) {
  auto formula = std::make_unique<TLmxExpressionElement>();
  formula->Name = Name;
  formula->DecNum = 0;     // a number (the formula label's value kind) ...
  formula->LineCount = 2;  // ... with two decimals
  return formula;
}

// A connection field whose sub-form holds the given header and edit elements.
std::unique_ptr<TLmxConnectionField> GridElement(std::vector<std::unique_ptr<TLmxMaskElement>> Headers,
                                                 std::vector<std::unique_ptr<TLmxMaskElement>> Edits) {
  auto element = std::make_unique<TLmxConnectionField>();
  element->Name = "Positionen";
  // Headers and edits at the same index belong to one column. The two lists are not compared here,
  // so that a test can also build a sub-form with pages of unequal length.
  auto headers = std::make_unique<TLmxMaskPage>();
  for (auto& header : Headers) headers->AddElement(std::move(header));
  auto edits = std::make_unique<TLmxMaskPage>();
  for (auto& edit : Edits) edits->AddElement(std::move(edit));
  // Drops whatever pages the sub-form has, because the order of the next two calls decides which
  // page is taken for the headers.
  element->SubForm()->ClearPages();
  element->SubForm()->AddPage(std::move(headers));
  element->SubForm()->AddPage(std::move(edits));
  return element;
}

// Collects move-only elements into a vector. An initializer list would have to copy the
// unique_ptrs, so they are taken by value and moved in one after another; the fold over the comma
// keeps them in the order written.
template <class... T>
std::vector<std::unique_ptr<TLmxMaskElement>> List(T... Items) {
  std::vector<std::unique_ptr<TLmxMaskElement>> list;
  (list.push_back(std::move(Items)), ...);
  return list;
}

// The common setting of the grid tests: a grid inside a parent widget, known to an owner, with the
// column maker above. The grid is a child of parent and is deleted with it, so the pointer here
// does not own it.
struct GridFixture {
  GridFixture() {
    grid = new TLmxDataGrid(&parent);
    // Must come before the first ReadProperties, because reading the element already makes the
    // controls of the columns.
    grid->SetControlMaker(&MakeGridColumnControl);
    owner.Insert(*grid);
    grid->resize(600, 300);
  }
  // Takes the fields from the model, that is from what the view shows, while DefinedFields takes
  // them from the column definitions. Comparing both shows that a change has reached the two
  // sides.
  std::vector<std::string> ShownFields() const {
    std::vector<std::string> fields;
    for (const auto& column : grid->Model().Columns()) fields.push_back(column.Field);
    return fields;
  }
  std::vector<std::string> DefinedFields() const {
    std::vector<std::string> fields;
    for (int i = 0; i < grid->DataGridColumns().Count(); ++i)
      fields.push_back(grid->DataGridColumns().GetColumn(i).EditControl()->GetDataField());
    return fields;
  }
  QWidget parent;
  platform::ui::TUiOwner owner;
  TLmxDataGrid* grid = nullptr;
};

TEST(LmxDataGrid, OptionsOfTheElement) {
  struct {
    int16_t Options;
    bool Header, Scrolling, Indicator, Format, Append, Edit, Delete;
  } const cases[] = {
      {255, true, true, true, true, true, true, true},
      {0, false, false, false, false, false, false, false},
      {kGridAllowEdit | kGridShowHeader, true, false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Options);
    GridFixture fixture;
    // Two empty pages are of equal length, so a grid without columns is read without an error.
    auto element = GridElement({}, {});
    element->Options = c.Options;
    fixture.grid->ReadProperties(*element);
    TLmxDataGrid& grid = *fixture.grid;
    EXPECT_EQ(grid.ShowHeader(), c.Header);
    EXPECT_EQ(grid.AllowScrolling(), c.Scrolling);
    EXPECT_EQ(grid.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);  // always the horizontal one
    EXPECT_EQ(grid.ShowIndicator(), c.Indicator);
    EXPECT_EQ(grid.AllowFormat(), c.Format);
    // Locking the column widths is the reverse side of AllowFormat, not an option of its own.
    EXPECT_EQ(grid.ColumnSizingLocked(), !c.Format);
    EXPECT_EQ(grid.AllowAppend(), c.Append);
    EXPECT_EQ(grid.AllowEdit(), c.Edit);
    EXPECT_EQ(grid.AllowDelete(), c.Delete);

    // Written into a fresh element, so its options come from the grid and not from the element
    // that was read.
    TLmxConnectionField written;
    grid.WriteProperties(written);
    EXPECT_EQ(written.Options, c.Options == 255 ? 127 : c.Options);
  }
}

TEST(LmxDataGrid, ASubFormOfUnequalPagesIsRefused) {
  GridFixture fixture;
  // Three headers face two fields, so the third column would have no cell element.
  auto element = GridElement(List(HeaderElement("A", 100), HeaderElement("B", 100), HeaderElement("C", 100)),
                             List(FieldElement("A"), FieldElement("B")));
  try {
    fixture.grid->ReadProperties(*element);
    ADD_FAILURE() << "no error";
  } catch (const ELmxDataGrid& error) {
    // The text is compared letter for letter, so a change to the message has to be made here as
    // well.
    EXPECT_STREQ(error.what(), "Illegeal mask structure for data grid.");
  }
  // The second malformed shape: a sub-form with a single page. The same grid is used again after
  // its first refusal.
  TLmxConnectionField onePage;
  onePage.SubForm()->ClearPages();
  onePage.SubForm()->AddPage(std::make_unique<TLmxMaskPage>());
  EXPECT_THROW(fixture.grid->ReadProperties(onePage), ELmxDataGrid);
}

TEST(LmxDataGrid, AMalformedGridIsReportedByTheFactoryAndTheRestOfTheFormBuilds) {
  QWidget window;
  TLmxControlPlace place;
  place.Parent = &window;
  // One header without a field. Here the grid comes from the factory, not from the fixture, so the
  // error thrown while reading is caught by CreateMaskControl and shown as a message.
  auto element = GridElement(List(HeaderElement("A", 100)), {});
  platform::ui::ModalDriver driver;
  driver.AnswerMessage(1);
  ILmxMaskControl* grid = CreateMaskControl(*element, place);
  // The conditional passes null on when no control came back; dynamic_cast then gives null too,
  // and the check fails without a call through a null pointer.
  EXPECT_NE(dynamic_cast<TLmxDataGrid*>(grid != nullptr ? &grid->Widget() : nullptr), nullptr);
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Text,
            QString::fromUtf8("Element-Eigenschaften können nicht gelesen werden.\r\nIllegeal mask structure for data grid."));
  // The same place is used once more to show that the error leaves the factory able to build the
  // next element.
  TLmxLabelElement after;
  after.Caption = "Danach";
  EXPECT_NE(CreateMaskControl(after, place), nullptr);
}

TEST(LmxDataGrid, RealizingDropsAColumnWithoutFieldFromDefinitionsAndView) {
  GridFixture fixture;
  auto element = GridElement(List(HeaderElement("Nr", 80), HeaderElement("Weg", 90), HeaderElement("Name", 150)),
                             List(FieldElement("Nr"), FieldElement("Weg"), FieldElement("Name")));
  fixture.grid->ReadProperties(*element);
  GridRecords records(10);
  // The column is defined in the element but its field is not in the records. It is neither an
  // error nor an empty column: it disappears, and "Name" moves from position 2 to 1.
  records.missing = {"Weg"};
  fixture.grid->RealizeColumns(&records);

  EXPECT_EQ(fixture.DefinedFields(), (std::vector<std::string>{"Nr", "Name"}));
  EXPECT_EQ(fixture.ShownFields(), (std::vector<std::string>{"Nr", "Name"}));
  EXPECT_EQ(fixture.grid->Model().headerData(1, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(fixture.grid->GetColumnWidth(1), 150 * 96 / 240);
  EXPECT_EQ(fixture.grid->Model().index(3, 1).data().toString(), "Name3");
  // Positions without a column answer 120 and raise no error. After the drop two columns are left,
  // so 2 is the first one past the end.
  for (int index : {-1, 2, 99}) EXPECT_EQ(fixture.grid->GetColumnWidth(index), 120) << index;

  // The controls were named by their places before the column went.
  EXPECT_EQ(fixture.grid->DataGridColumns().GetColumn(1).FormatControl()->GetLmxName(), "PositionenLabel2");
}

// Realizing asks the records which fields exist, so a null pointer is refused by an exception
// before any column is touched.
TEST(LmxDataGrid, RealizingWithoutRecordsIsRefused) {
  GridFixture fixture;
  try {
    fixture.grid->RealizeColumns(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const ELmxDataGrid& error) {
    EXPECT_STREQ(error.what(), "Cannot realize column cofiguration before being connected to a datasource.");
  }
}

TEST(LmxDataGrid, ACalculatedColumnGetsAFieldOfItsOwnAndShowsTheFormulasValue) {
  const struct {
    bool Taken;
    const char* Field;
  } cases[] = {{false, "Field_Summe"}, {true, "Field_Summe1"}};
  // The second case has the plain name already in use, and a number is added to it: "Field_Summe"
  // gives way to "Field_Summe1".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Field);
    GridFixture fixture;
    // An object of that name among the grid's children is enough to make the name taken. It
    // belongs to the grid and is deleted with it.
    if (c.Taken) (new QObject(fixture.grid))->setObjectName("Field_Summe");
    auto element = GridElement(List(HeaderElement("Nr", 80), HeaderElement("Summe", 100)),
                               List(FieldElement("Nr"), FormulaElement("Summe")));
    fixture.grid->ReadProperties(*element);
    std::vector<std::string> added;
    // The hook has to be set before RealizeColumns, which calls it with the new field name and the
    // formula label. The list shows that it ran once, and for the formula column only.
    fixture.grid->AddCalculatedField = [&added](const std::string& Field, TLmxFormulaLabel&) { added.push_back(Field); };
    GridRecords records(3);
    // The table has neither field, yet the column stays, unlike a data column whose field is
    // missing.
    records.missing = {"Field_Summe", "Field_Summe1"};
    fixture.grid->RealizeColumns(&records);
    EXPECT_EQ(added, (std::vector<std::string>{c.Field}));
    EXPECT_EQ(fixture.ShownFields(), (std::vector<std::string>{"Nr", c.Field}));
    // Record 1 holds 1234.5 + 1 = 1235.5. The formula element asks for two decimals, so the cell
    // shows 1235,50.
    EXPECT_EQ(fixture.grid->Model().index(1, 1).data().toString(), "1235,50");
  }
}

TEST(LmxDataGrid, MovingAColumnMovesItsDefinitionAndKeepsItsWidth) {
  GridFixture fixture;
  auto element = GridElement(List(HeaderElement("A", 240), HeaderElement("B", 480), HeaderElement("C", 720)),
                             List(FieldElement("A"), FieldElement("B"), FieldElement("C")));
  fixture.grid->ReadProperties(*element);
  GridRecords records(5);
  fixture.grid->RealizeColumns(&records);
  // The second number is the position after the move: A goes from 0 to 2, and B and C move up by
  // one.
  fixture.grid->MoveColumn(0, 2);
  EXPECT_EQ(fixture.ShownFields(), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(fixture.DefinedFields(), (std::vector<std::string>{"B", "C", "A"}));
  // A's header is 240 units wide, and 240 * 96 / 240 = 96 pixels. The value at position 2 shows
  // that the width travelled with the column and was not left at position 0.
  EXPECT_EQ(fixture.grid->GetColumnWidth(2), 96);
  fixture.grid->MoveColumn(0, 3);  // beyond the columns: nothing
  EXPECT_EQ(fixture.ShownFields(), (std::vector<std::string>{"B", "C", "A"}));
}

TEST(LmxDataGrid, TheElementRoundTripsWithItsColumns) {
  GridFixture fixture;
  auto element = GridElement(List(HeaderElement("Nr", 80), HeaderElement("Summe", 100)),
                             List(FieldElement("Nr"), FormulaElement("Summe")));
  element->TableName = "Posten";
  element->Sorting = "Nr";
  element->MasterName = "Kopf";
  element->Action = {atMacro, "Betreten()"};
  // The columns are never realized here, so reading and writing work on the definitions alone and
  // need no records.
  fixture.grid->ReadProperties(*element);
  TLmxConnectionField written;
  fixture.grid->WriteProperties(written);
  EXPECT_EQ(written.TableName, "Posten");
  EXPECT_EQ(written.Sorting, "Nr");
  EXPECT_EQ(written.MasterName, "Kopf");
  EXPECT_EQ(written.Action, (TLmxMaskAction{atMacro, "Betreten()"}));
  ASSERT_EQ(written.SubForm()->PageCount(), 2);
  ASSERT_EQ(written.SubForm()->Pages[0]->ElementCount(), 2);
  EXPECT_EQ(dynamic_cast<TLmxLabelElement&>(*written.SubForm()->Pages[0]->Elements[1]).Caption, "Summe");
  // The calculated column must come back as a formula, not as a plain field.
  EXPECT_EQ(written.SubForm()->Pages[1]->Elements[1]->TypeCode, etExpression);
}

TEST(LmxDataGrid, TheModelReadsOnlyAWindowAroundTheRowsShown) {
  GridFixture fixture;
  auto element = GridElement(List(HeaderElement("Nr", 80)), List(FieldElement("Nr")));
  fixture.grid->ReadProperties(*element);
  GridRecords records(1000000);
  fixture.grid->RealizeColumns(&records);
  fixture.grid->show();
  fixture.parent.show();
  // repaint draws at once, so the reads for the visible rows are done before the counter is
  // checked.
  fixture.grid->repaint();
  EXPECT_EQ(fixture.grid->Model().rowCount(), 1000000);
  // Filling the first view may fetch 64 records at most, out of a million.
  EXPECT_LE(records.readRecords, 64);
  fixture.grid->scrollToBottom();
  fixture.grid->repaint();
  EXPECT_EQ(fixture.grid->Model().index(999999, 0).data().toString(), "Nr999999");
  // The counter runs on from the first view. Jumping to the end and asking for the last record may
  // add two more windows of 64, not the rows in between.
  EXPECT_LE(records.readRecords, 3 * 64);
  EXPECT_EQ(fixture.grid->verticalScrollBar()->maximum() + fixture.grid->verticalScrollBar()->pageStep() > 1000, true);
}

// A shown grid of two columns over 20 records.
struct ShownGrid : GridFixture {
  ShownGrid() : records(20) {
    auto element = GridElement(List(HeaderElement("A", 240), HeaderElement("B", 240)),
                               List(FieldElement("A"), FieldElement("B")));
    grid->ReadProperties(*element);
    grid->RealizeColumns(&records);
    parent.resize(700, 400);
    parent.show();
    grid->setFocus();
    // Cell positions are dependable only once the window is on the screen. This is an EXPECT
    // because an ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  std::vector<int> SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedRows()) rows.push_back(index.row());
    // The selection model gives its rows in no promised order, so they are sorted before they are
    // compared.
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // visualRect answers in coordinates of the viewport, so clicks at this point have to be sent to
  // the viewport and not to the grid.
  QPoint CellCenter(int Row, int Column) const { return grid->visualRect(grid->Model().index(Row, Column)).center(); }
  GridRecords records;
};

TEST(LmxDataGrid, TheSelectionShowsTheMarkedRecordsAndReturnsToTheFocusedOne) {
  ShownGrid shown;
  // The marks are out of order on purpose, and the focused record 4 is not among them. Selecting
  // the marks must neither move the focus nor add record 4 to the selection.
  shown.records.marks = {5, 1, 3};
  shown.grid->FocusRecord(4);
  shown.grid->SelectMarkedRecords();
  EXPECT_EQ(shown.SelectedRows(), (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(shown.grid->FocusedRecord(), 4);
  EXPECT_FALSE(shown.grid->IsFocusedRecordSelected());
  shown.grid->SelectFocusedRecord();
  EXPECT_TRUE(shown.grid->IsFocusedRecordSelected());
  // Takes back only the focused record; the marked rows 1, 3 and 5 stay selected.
  shown.grid->DeselectFocusedRecord();
  EXPECT_EQ(shown.SelectedRows(), (std::vector<int>{1, 3, 5}));
}

// The usual selection of a Qt view would follow the mouse and, with Shift, take in rows 4 to 7.
// Here the selection keeps showing the mark on record 2, and only the focus moves: 4, then 7, then
// 8 with the arrow key.
TEST(LmxDataGrid, ClicksAndShiftClicksLeaveTheMarksSelected) {
  ShownGrid shown;
  shown.records.marks = {2};
  shown.grid->SelectMarkedRecords();
  QTest::mouseClick(shown.grid->viewport(), Qt::LeftButton, Qt::NoModifier, shown.CellCenter(4, 0));
  QTest::mouseClick(shown.grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, shown.CellCenter(7, 0));
  QTest::keyClick(shown.grid, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(shown.SelectedRows(), (std::vector<int>{2}));
  EXPECT_EQ(shown.grid->FocusedRecord(), 8);
}

// Tab moves within the row. On the last column it calls OnFocusNext with true, backwards on the
// first column with false. The current cell stays put in both cases, and the record remains 3, so
// there is no wrap into the next row.
TEST(LmxDataGrid, TabOnTheLastColumnLeavesTheGrid) {
  ShownGrid shown;
  std::vector<bool> left;
  shown.grid->OnFocusNext = [&left](bool Forward) { left.push_back(Forward); };
  shown.grid->setCurrentIndex(shown.grid->Model().index(3, 0));
  QTest::keyClick(shown.grid, Qt::Key_Tab);
  EXPECT_EQ(shown.grid->currentIndex().column(), 1);
  EXPECT_TRUE(left.empty());
  QTest::keyClick(shown.grid, Qt::Key_Tab);
  EXPECT_EQ(left, (std::vector<bool>{true}));
  QTest::keyClick(shown.grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(shown.grid->currentIndex().column(), 0);
  QTest::keyClick(shown.grid, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(left, (std::vector<bool>{true, false}));
  EXPECT_EQ(shown.grid->FocusedRecord(), 3);
}

// Only the direction of a turn counts, not its size. From record 5 the steps lead to 6, 7, back to
// 6 and then to 7, although -360 is three times the delta of the first step.
TEST(LmxDataGrid, TheWheelMovesOneRecord) {
  ShownGrid shown;
  shown.grid->FocusRecord(5);
  const QPoint at = shown.CellCenter(5, 0);
  const struct {
    int Delta;
    int Record;
  } steps[] = {{-120, 6}, {-120, 7}, {120, 6}, {-360, 7}};
  for (const auto& step : steps) {
    QWheelEvent wheel(at, shown.grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, step.Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event before it returns, so the focused record can be checked right
    // away.
    QCoreApplication::sendEvent(shown.grid->viewport(), &wheel);
    EXPECT_EQ(shown.grid->FocusedRecord(), step.Record) << step.Delta;
  }
}

// The rows follow one rule: appending needs AllowAppend and, besides it, either the append mode or
// the edit mode together with a detail grid. Row two has the edit mode without detail and is
// refused, row three has both and is allowed.
TEST(LmxDataGrid, AppendingFollowsTheWindowsModes) {
  const struct {
    bool Allow, Append, Edit, Detail, Appending;
  } cases[] = {
      {true, true, false, false, true},   {true, false, true, false, false}, {true, false, true, true, true},
      {true, false, false, true, false},  {false, true, true, true, false},  {true, true, false, true, true},
  };
  for (const auto& c : cases) {
    GridFixture fixture;
    fixture.grid->SetAllowAppend(c.Allow);
    fixture.grid->AppendMode = c.Append;
    fixture.grid->EditMode = c.Edit;
    // The modes are plain members; their effect on appending is worked out in this call, so they
    // have to be set before it.
    fixture.grid->UpdateAppending(c.Detail);
    EXPECT_EQ(fixture.grid->AppendingAllowed(), c.Appending) << c.Allow << c.Append << c.Edit << c.Detail;
  }
}

TEST(LmxDataGrid, InspectorAnswers) {
  GridFixture fixture;
  TLmxDataGrid& grid = *fixture.grid;
  // A second grid with the same owner, named "Posten", so that the list of possible masters has an
  // entry besides the form.
  auto* other = new TLmxDataGrid(&fixture.parent);
  fixture.owner.Insert(*other);
  other->SetLmxName("Posten");
  QString text;
  const struct {
    const char* Word;
    // A word that is no frame type is accepted too: "Anders" returns true and ends as "Standard".
    const char* Shown;
  } frames[] = {{"Flach", "Flach"}, {"UltraFlach", "UltraFlach"}, {"Standard", "Standard"}, {"Anders", "Standard"}};
  for (const auto& f : frames) {
    EXPECT_TRUE(grid.SetValue("FrameType", f.Word));
    grid.GetValue("FrameType", text);
    EXPECT_EQ(text, f.Shown) << f.Word;
  }
  grid.GetValue("MasterName", text);
  EXPECT_EQ(text, "Formular");
  EXPECT_EQ(grid.GetValuesList("MasterName"), (QStringList{"", "Formular", "Posten"}));
  grid.SetValue("MasterName", "Posten");
  EXPECT_EQ(grid.MasterName, "Posten");
  grid.SetValue("MasterName", "Formular");
  // The inspector shows the form as "Formular", while the member holds "Form"; the text is
  // translated on the way in and out.
  EXPECT_EQ(grid.MasterName, "Form");

  auto element = GridElement(List(HeaderElement("Nr", 80)), List(FieldElement("Nr")));
  element->TableName = "Kunden";
  element->Sorting = "Nr";
  grid.ReadProperties(*element);
  int changed = 0;
  grid.OnTableChanged = [&changed] { ++changed; };
  // Table names are compared without regard to case. Were this taken as a change, the column read
  // above would be lost.
  grid.SetValue("TableName", "KUNDEN");  // the same table: nothing changes
  EXPECT_EQ(grid.DataGridColumns().Count(), 1);
  // Columns and sorting refer to the old table, so a real change clears both. OnTableChanged then
  // has run once in all, which also shows that the call before it did not fire.
  grid.SetValue("TableName", "Artikel");
  EXPECT_EQ(grid.TableName, "Artikel");
  EXPECT_EQ(grid.DataGridColumns().Count(), 0);
  EXPECT_EQ(grid.Sorting, "");
  EXPECT_EQ(changed, 1);

  for (const char* name : {"Sorting", "DataGridColumns", "MasterName"}) EXPECT_TRUE(grid.GetReadOnly(name)) << name;
  for (const char* name : {"TableName", "AllowDelete", "ShowIndicator", "Left"}) EXPECT_TRUE(grid.Filter(name)) << name;
  EXPECT_FALSE(grid.Filter("Caption"));
}

TEST(LmxDataGrid, TheSortOrderIsTheIndexOfTheSortingDescription) {
  // Records each position it is asked to select, so that the order of the calls can be checked and
  // not only the last one.
  struct Indexes final : ILmxGridIndexes {
    std::vector<std::string> IndexDescriptions() override { return {"Nr", "UPPER(Name)", "Ort;Name"}; }
    void SelectIndex(int Position) override { chosen.push_back(Position); }
    std::vector<int> chosen;
  };
  // The present index is first taken off with -1, then the position of the matching description is
  // selected: "Ort;Name" is the third entry, so 2 follows. An unknown description stops after the
  // -1, and an empty sorting makes no call at all.
  const struct {
    const char* Sorting;
    std::vector<int> Chosen;
  } cases[] = {{"UPPER(Name)", {-1, 1}}, {"Ort;Name", {-1, 2}}, {"Plz", {-1}}, {"", {}}};
  for (const auto& c : cases) {
    GridFixture fixture;
    Indexes indexes;
    fixture.grid->SetIndexes(&indexes);
    fixture.grid->Sorting = c.Sorting;
    fixture.grid->ApplySorting();
    EXPECT_EQ(indexes.chosen, c.Chosen) << c.Sorting;
    // The list has an empty entry in front, so its positions are one higher than those passed to
    // SelectIndex.
    EXPECT_EQ(fixture.grid->GetValuesList("Sorting"), (QStringList{"", "Nr", "UPPER(Name)", "Ort;Name"}));
  }
  GridFixture unbound;
  // Without indexes the list is still usable and holds just the empty entry.
  EXPECT_EQ(unbound.grid->GetValuesList("Sorting"), QStringList{""});
}

TEST(LmxDataGrid, ColourRoundTripsExactly) {
  GridFixture fixture;
  // The last value has its highest bit set. It must come back unchanged, not cut down to the lower
  // bytes or replaced by the colour it is drawn with.
  for (TColor color : {TColor(0x00123456), TColor(0x00FFFFFF), TColor(0x80000005)}) {
    fixture.grid->SetColor(color);
    EXPECT_EQ(fixture.grid->GetColor(), color) << std::hex << color;
  }
}

TEST(LmxDataGrid, TheContextMenuHoldsTheRecordCommands) {
  GridFixture fixture;
  std::vector<TLmxGridCommand> run;
  fixture.grid->OnCommand = [&run](TLmxGridCommand Command) { run.push_back(Command); };
  std::vector<std::string> captions;
  // Separators are actions as well and count in the positions, which the indexes used further down
  // rely on.
  for (const QAction* action : fixture.grid->ContextMenu().actions())
    captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
  EXPECT_EQ(captions, (std::vector<std::string>{"Rückgängig: Datensatz", "Datensatz löschen", "-", "Anfang der Tabelle",
                                                "Vorheriger Datensatz", "Nächster Datensatz", "Ende der Tabelle",
                                                "Vorherige Markierung", "Nächste Markierung", "-",
                                                "Markierung umschalten", "Alle Markierungen entfernen"}));
  fixture.grid->SetAllowDelete(false);
  // The commands are brought up to date by this call, so the changed permission is looked at after
  // it. Position 1 is the deletion.
  fixture.grid->UpdateContextMenu();
  EXPECT_FALSE(fixture.grid->ContextMenu().actions()[1]->isEnabled());
  // Position 5 is the step to the next record and 11, the last entry, removes all marks.
  // Triggering them runs OnCommand, which passes on the command and leaves its execution to the
  // receiver.
  fixture.grid->ContextMenu().actions()[5]->trigger();
  fixture.grid->ContextMenu().actions()[11]->trigger();
  EXPECT_EQ(run, (std::vector<TLmxGridCommand>{TLmxGridCommand::Next, TLmxGridCommand::RemoveMarks}));
}

} // namespace
