// A form's data grids as the frame shows them over a copy of the sample
// project: the grid's context menu, Tab out of the grid and the record keys
// act on the grid's own records.
#include "shell/frame/LmxFrameFrm.h"

#include <gtest/gtest.h>

#include <string>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include "api/dataset/NvxTable.h"
#include "controls/grid/LmxControlsGrid.h"
#include "examples/sample/SampleProject.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataController.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndCommandWindow.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/ui/DialogService.h"
#include "tests/shell/frame/SampleFrameTest.h"

namespace framedatagridtest {
namespace {

using nvx::forms::TLmxConnectionField;
using nvx::forms::TLmxDataWindow;
using nvx::forms::TLmxInputField;
using nvx::forms::TLmxLabelElement;
using nvx::forms::TLmxMask;
using nvx::forms::TLmxMaskPage;

// A grid element over Table with one column per field, MasterName empty
// (the grid shows all of its table's records).
std::unique_ptr<TLmxConnectionField> GridElement(const char* Name, const char* Table,
                                                 std::initializer_list<const char*> Fields) {
  auto grid = std::make_unique<TLmxConnectionField>();
  grid->Name = Name;
  grid->TableName = Table;
  grid->MasterName.clear();
  grid->Left = 60;
  grid->Right = 2400;
  grid->Top = 60;
  grid->Bottom = 1200;
  // Labels and input fields are built in step, one of each per field name, so a header and its
  // column hold the same position in their two pages.
  auto headers = std::make_unique<TLmxMaskPage>();
  auto columns = std::make_unique<TLmxMaskPage>();
  for (const char* field : Fields) {
    auto header = std::make_unique<TLmxLabelElement>();
    // For the grid "Kundenliste" and the field "Ort" the label becomes "KundenlisteKopfOrt" and
    // the input field "KundenlisteOrt". The grid's name in front keeps the elements of the two
    // grids in one form apart.
    header->Name = std::string(Name) + "Kopf" + field;
    header->Caption = field;
    header->Right = 600;
    headers->AddElement(std::move(header));
    auto column = std::make_unique<TLmxInputField>();
    column->Name = std::string(Name) + field;
    column->ColumnName = field;
    columns->AddElement(std::move(column));
  }
  // Emptied first, so that the headers are the sub-form's first page and the columns its second,
  // whatever pages it had before.
  grid->SubForm()->ClearPages();
  grid->SubForm()->AddPage(std::move(headers));
  grid->SubForm()->AddPage(std::move(columns));
  return grid;
}

// SetUp puts two grids into the copied customer form and opens it as a data window. The tests then
// drive the grids by menu item or by key and read the result from the two tables behind them,
// Customers() for the window and Invoices() for the second grid.
class FrameDataGridTest : public frametest::SampleFrameTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowFrame());
    // The customer form gets, before its fields, a grid over its own
    // records and one over all invoices.
    const std::string file = dir_.File("Beispiel") + "/Kunden-Formular.frm";
    // The form is changed on disk before the project is opened, so the window opened below is
    // built from the changed file.
    TLmxMask form;
    nvx::forms::LoadFormFile(form, file);
    auto& elements = form.Pages.front()->Elements;
    // Both grids go in at the front, so the one inserted last comes first: "Kundenliste",
    // "Rechnungsliste", then the form's own fields. The Shift+Tab test relies on this order.
    elements.insert(elements.begin(), GridElement("Rechnungsliste", "Rechnungen", {"Datum", "Betrag"}));
    elements.insert(elements.begin(), GridElement("Kundenliste", "#", {"Name", "Ort"}));
    nvx::forms::SaveFormFile(form, file);
    ASSERT_NO_FATAL_FAILURE(OpenSampleProject());
    window_ = dynamic_cast<TLmxDataWindow*>(Open("Kunden.Kundenformular", 4, 0));
    ASSERT_NE(window_, nullptr);
    window_->activateWindow();
    // The tests send their keys to QApplication::focusWidget(), which is null while no window of
    // the application is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
    customers_ = Grid("Kundenliste");
    invoices_ = Grid("Rechnungsliste");
    ASSERT_NE(customers_, nullptr);
    ASSERT_NE(invoices_, nullptr);
  }

  controls::TLmxDataGrid* Grid(const char* Name) const {
    // Null when the window has no such control or it is of another type; SetUp stops the test in
    // that case.
    return dynamic_cast<controls::TLmxDataGrid*>(window_->FindControlByName(Name));
  }
  nvx::dataset::TNvxTable& Customers() const { return *window_->Table(); }
  nvx::dataset::TNvxTable& Invoices() const {
    // This is the table the grid itself works on, not a second one opened on the same data, so
    // RecNo() shows where the grid stands. The cast to a reference throws if the data set is of
    // another type.
    return dynamic_cast<nvx::dataset::TNvxTable&>(*invoices_->DataSource()->DataSet());
  }
  // Runs the first item whose text equals Caption. A caption that is not found is recorded as a
  // failure, but the test goes on with its next line.
  void Trigger(controls::TLmxDataGrid& Grid, const char* Caption) {
    for (QAction* item : Grid.ContextMenu().actions())
      if (item->text() == QString::fromUtf8(Caption)) {
        // The menu is not really popped up here, so its items are brought up to date by hand;
        // QAction::trigger() does nothing on a disabled item.
        Grid.UpdateContextMenu();
        item->trigger();
        QApplication::processEvents();
        return;
      }
    ADD_FAILURE() << "no item " << Caption;
  }
  // The focus in Grid's cell of Column in its current row.
  void FocusCell(controls::TLmxDataGrid& Grid, int Column) {
    Grid.setFocus(Qt::OtherFocusReason);
    // A grid without a current cell reports row -1, which becomes row 0 here.
    Grid.setCurrentIndex(Grid.model()->index(std::max(Grid.currentIndex().row(), 0), Column));
    QApplication::processEvents();
  }
  bool Marked(controls::TLmxDataGrid& Grid) {
    // The answer is for the grid's current record, so a test has to move the table before it asks
    // about another one.
    return window_->CommandWindow().GridController(Grid).IsCurrentMarked();
  }

  TLmxDataWindow* window_ = nullptr;
  controls::TLmxDataGrid* customers_ = nullptr;
  controls::TLmxDataGrid* invoices_ = nullptr;
};

TEST_F(FrameDataGridTest, EachItemOfTheContextMenuActsOnTheGridsRecords) {
  nvx::dataset::TNvxTable& invoices = Invoices();
  const int32_t count = invoices.RecordCount();
  // With at least four invoices, record 3 is not the last one, so a jump to the mark on it cannot
  // be confused with a jump to the table's end.
  ASSERT_GT(count, 3);
  const int32_t customer = Customers().RecNo();

  // The end comes before the beginning so that both jumps really move; a table just opened may
  // already stand on record 1.
  Trigger(*invoices_, "Ende der Tabelle");
  EXPECT_EQ(invoices.RecNo(), count);
  Trigger(*invoices_, "Anfang der Tabelle");
  EXPECT_EQ(invoices.RecNo(), 1);
  Trigger(*invoices_, "Nächster Datensatz");
  EXPECT_EQ(invoices.RecNo(), 2);
  Trigger(*invoices_, "Vorheriger Datensatz");
  EXPECT_EQ(invoices.RecNo(), 1);
  EXPECT_EQ(Customers().RecNo(), customer) << "the window's own records stay";

  // Marks on records 1 and 3, then from record 2 to either.
  Trigger(*invoices_, "Markierung umschalten");
  EXPECT_TRUE(Marked(*invoices_));
  invoices.SetRecNo(3);
  Trigger(*invoices_, "Markierung umschalten");
  invoices.SetRecNo(2);
  EXPECT_FALSE(Marked(*invoices_));
  Trigger(*invoices_, "Nächste Markierung");
  EXPECT_EQ(invoices.RecNo(), 3);
  // The table stands on record 3 now, so the step back has to pass the unmarked record 2 to reach
  // 1.
  Trigger(*invoices_, "Vorherige Markierung");
  EXPECT_EQ(invoices.RecNo(), 1);
  // The answer is laid ready before the item is triggered, because the question comes up while
  // trigger() is still running.
  driver_.AnswerMessage(platform::ui::IdOk);
  Trigger(*invoices_, "Alle Markierungen entfernen");
  EXPECT_EQ(window_->CommandWindow().GridController(*invoices_).MarkCount(), 0) << Hints();
  EXPECT_EQ(Customers().RecNo(), customer);

  // A changed invoice is undone; a deleted one is gone from the table.
  invoices.SetRecNo(2);
  // Kept before the edit, to compare with the field once the change is undone.
  const std::string text = invoices.FieldByName("Text").AsString();
  invoices.Edit();
  invoices.FieldByName("Text").SetAsString("neu");
  Trigger(*invoices_, "Rückgängig: Datensatz");
  // The state is checked along with the text: the undo has to end the edit as well as bring back
  // the old value.
  EXPECT_EQ(invoices.State(), platform::dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(invoices.FieldByName("Text").AsString(), text);
  driver_.AnswerMessage(platform::ui::IdOk);
  Trigger(*invoices_, "Datensatz löschen");
  EXPECT_EQ(invoices.RecordCount(), count - 1) << Hints();

  // The grid over the window's own records moves the window.
  Trigger(*customers_, "Ende der Tabelle");
  // Record numbers start at 1, so the last record's number equals the record count.
  EXPECT_EQ(Customers().RecNo(), Customers().RecordCount());
}

// Both grids have two columns, so column 1 is the last and column 0 the first. The test leaves the
// invoice grid forwards from the one and backwards from the other.
TEST_F(FrameDataGridTest, TabOnTheLastColumnLeavesTheGridAndShiftTabOnTheFirstGoesBack) {
  FocusCell(*invoices_, 1);
  // The key goes to the widget that has the focus, which can be a child of the grid instead of the
  // grid itself. The checks below therefore accept either as being inside the grid.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  EXPECT_FALSE(invoices_ == focus || invoices_->isAncestorOf(focus)) << "left the grid";
  EXPECT_TRUE(window_->isAncestorOf(focus));

  FocusCell(*invoices_, 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  QApplication::processEvents();
  focus = QApplication::focusWidget();
  EXPECT_TRUE(customers_ == focus || customers_->isAncestorOf(focus)) << "back to the grid before it";
}

// The focus is in the invoice grid, while the window has its own customer records. Both keys must
// act on the invoices and leave the customers' position and count as they were.
TEST_F(FrameDataGridTest, CtrlDelDeletesTheGridsRecordAndCtrlEndMovesTheGridsTable) {
  nvx::dataset::TNvxTable& invoices = Invoices();
  const int32_t count = invoices.RecordCount();
  const int32_t customers = Customers().RecordCount();
  const int32_t customer = Customers().RecNo();

  FocusCell(*invoices_, 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(invoices.RecNo(), count);
  EXPECT_EQ(Customers().RecNo(), customer) << "the window's own records stay";

  driver_.AnswerMessage(platform::ui::IdOk);
  // Ctrl+End has left the grid on the last invoice, so that is the record deleted here.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(invoices.RecordCount(), count - 1) << Hints();
  EXPECT_EQ(Customers().RecordCount(), customers);
  // Stops the test on an empty list, on which back() would be undefined.
  ASSERT_FALSE(driver_.Records().empty());
  EXPECT_EQ(driver_.Records().back().Text,
            QString::fromUtf8("Der aktuelle Datensatz wird gelöscht und ist nicht mehr wiederherstellbar."));
}

// Two Escapes in edit mode: the first on an untouched record, with no answer laid ready, the
// second after typing, with one.
TEST_F(FrameDataGridTest, EscapeInAGridAsksOnlyWhenTheRecordWasChanged) {
  window_->Menus().ActionByName("ActEditEditRecords")->trigger();
  ASSERT_TRUE(window_->EditMode());
  FocusCell(*customers_, 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(driver_.Records().empty()) << "nothing to take back: " << Hints();

  // A typed name is taken back after the question.
  const std::string name = Customers().FieldByName("Name").AsString();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("xyz"));
  driver_.AnswerMessage(platform::ui::IdOk);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QApplication::processEvents();
  // Exactly one entry shows that the question came with the second Escape, since the list was
  // still empty after the first.
  ASSERT_EQ(driver_.Records().size(), 1u) << Hints();
  EXPECT_EQ(driver_.Records()[0].Text,
            QString::fromUtf8("Wollen Sie die Änderungen am aktuellen Datensatz zurücknehmen?"));
  EXPECT_EQ(Customers().FieldByName("Name").AsString(), name);
}

} // namespace
} // namespace framedatagridtest
