// The data grid's format dialog over a grid of real column controls (an
// edit, a check box, a formula), answered through the ModalDriver: what OK
// rebuilds, what Cancel leaves, the table window's Format/Daten choice, the
// column order after insert, delete, the move buttons and a drag, and no
// working copy left behind, also when the dialog throws.
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "controls/entry/LmxControlsCheckBox.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/static/LmxControlsLabel.h"
#include "designers/gridformat/LmxDataGridFormatDlg.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "forms/model/LmxMask.h"
#include "foundation/hvUtils.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/UiText.h"
#include "tests/controls/layout/FormTestDatabase.h"
#include "designers/gridformat/LmxTableColumnsDlg.h"

using controls::AsMaskControl;
using controls::ILmxMaskControl;
using controls::NewLmxControl;
using controls::TLmxCheckBox;
using controls::TLmxDataGrid;
using controls::TLmxDataGridColumn;
using controls::TLmxEdit;
using controls::TLmxFormulaLabel;
using controls::TLmxLabel;
using designers::TLmxDataGridColumnControls;
using designers::TLmxDataGridFormatDialog;

namespace {

// Runs the column format dialog on a live grid and checks what reaches the grid after OK, Cancel
// or an exception. GridWithColumns builds pairs of header label and data control, points the
// dialog at the grid and holds the driver. A test queues its answer first and then calls Execute,
// which runs the answer while the dialog is open; inside it the test works on the dialog's working
// columns, and afterwards it looks at the grid's own. LmxDataGridFormatOverTable starts with an
// empty grid bound to a data source, so that columns can be inserted from table fields.
enum class Kind { Edit, CheckBox, Formula };

class GridWithColumns {
public:
  explicit GridWithColumns(std::vector<std::pair<QString, Kind>> Columns) {
    grid = new TLmxDataGrid(&parent);
    owner.Insert(*grid);
    grid->SetLmxName("Positionen");
    for (const auto& [caption, kind] : Columns) {
      auto* header = NewLmxControl<TLmxLabel>(&owner, grid);
      header->SetCaption(caption);
      // Each Kind needs a branch below; a new value without one leaves edit null, and SetLmxName
      // is then called on a null pointer.
      ILmxMaskControl* edit = nullptr;
      if (kind == Kind::Edit) edit = NewLmxControl<TLmxEdit>(&owner, grid);
      if (kind == Kind::CheckBox) edit = NewLmxControl<TLmxCheckBox>(&owner, grid);
      if (kind == Kind::Formula) edit = NewLmxControl<TLmxFormulaLabel>(&owner, grid);
      // Name and caption are set before AsReadFromAForm, as the originals are deleted there and
      // only what Clone carries over lives on.
      edit->SetLmxName(platform::ui::QStringToAnsi(caption));
      header = static_cast<TLmxLabel*>(&AsReadFromAForm(*header).Widget());
      edit = &AsReadFromAForm(*edit);
      grid->AddColumn(header, edit);
    }
    dialog.Grid = grid;
  }

  // The control as the grid has it from a form: read from its element, hidden.
  ILmxMaskControl& AsReadFromAForm(ILmxMaskControl& Control) {
    // Clone comes first, then the delete. The argument is gone afterwards, so the caller has to go
    // on with the returned control.
    ILmxMaskControl* read = Control.Clone(&owner);
    delete &Control.Widget();
    read->Widget().hide();
    return *read;
  }

  std::vector<QString> Captions() const {
    std::vector<QString> captions;
    for (int i = 0; i < grid->DataGridColumns().Count(); ++i)
      captions.push_back(grid->DataGridColumns().GetColumn(i).FormatControl()->Caption());
    return captions;
  }
  // Two entries to a column: the header at 2 * i and the data control at 2 * i + 1, so index 3 is
  // the data control of the second column. A QPointer turns null when its widget is destroyed,
  // which is how the tests see that a control was freed.
  std::vector<QPointer<QWidget>> Controls() const {
    std::vector<QPointer<QWidget>> controls;
    for (int i = 0; i < grid->DataGridColumns().Count(); ++i) {
      const TLmxDataGridColumn& column = grid->DataGridColumns().GetColumn(i);
      controls.emplace_back(column.FormatControl());
      controls.emplace_back(&column.EditControl()->Widget());
    }
    return controls;
  }
  // Each column control's element bytes, in column order.
  std::vector<std::vector<uint8_t>> Elements() const {
    std::vector<std::vector<uint8_t>> elements;
    for (const QPointer<QWidget>& control : Controls()) {
      ILmxMaskControl* mask = AsMaskControl(control.data());
      // The properties go through a newly made element into bytes, so controls can be compared
      // without knowing their types.
      auto element = mask->CreateElement();
      mask->WriteProperties(*element);
      ThvMemoryStream stream;
      element->WriteToStream(stream);
      std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
      stream.SetPosition(0);
      stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      elements.push_back(std::move(bytes));
    }
    return elements;
  }

  // Members are destroyed in reverse order: the driver and the dialog go first, then the owner and
  // the parent widget, so the dialog does not outlast the grid its Grid pointer names.
  QWidget parent;
  platform::ui::TUiOwner owner;
  TLmxDataGrid* grid = nullptr;
  TLmxDataGridFormatDialog dialog;
  platform::ui::ModalDriver driver;
};

} // namespace

TEST(LmxDataGridFormatDialog, AGridWithoutColumnsOpensEmptyAndOkLeavesNone) {
  GridWithColumns fixture({});
  fixture.driver.AnswerDialog([&](QDialog& Dialog) {
    EXPECT_EQ(Dialog.windowTitle(), u"Tabellen-Format"_qs);
    EXPECT_EQ(fixture.dialog.ColumnsListBox().count(), 0);
    EXPECT_EQ(fixture.dialog.Inspector().RowCount(), 0);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(fixture.dialog.Execute());
  EXPECT_EQ(fixture.grid->DataGridColumns().Count(), 0);
}

TEST(LmxDataGridFormatDialog, OkRebuildsTheColumnsFromCopiesAndCancelLeavesThem) {
  GridWithColumns fixture({{u"Menge"_qs, Kind::Edit}, {u"Bezahlt"_qs, Kind::CheckBox}});
  const auto before = fixture.Controls();
  const auto elements = fixture.Elements();
  // The owner counts the working copies as well, so an unchanged count after Execute shows that
  // none is left behind.
  const int owned = fixture.owner.ComponentCount();

  fixture.driver.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(fixture.dialog.Execute());
  EXPECT_EQ(fixture.Controls(), before);
  EXPECT_EQ(fixture.owner.ComponentCount(), owned); // the copies went
  EXPECT_EQ(fixture.dialog.WorkingCount(), 0);

  fixture.driver.AnswerDialog([](QDialog&) { return int(QDialog::Accepted); });
  EXPECT_TRUE(fixture.dialog.Execute());
  const auto after = fixture.Controls();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_TRUE(before[i].isNull()) << i; // the old controls were freed
    EXPECT_NE(after[i].data(), nullptr);
    EXPECT_EQ(after[i]->parentWidget(), fixture.grid);
  }
  const auto rebuilt = fixture.Elements();
  ASSERT_EQ(rebuilt.size(), elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    // This form of mismatch takes both ends and so copes with different lengths. The bytes are
    // equal only when both iterators reach their end; otherwise the first one gives the offset for
    // the message.
    const auto differs = std::mismatch(rebuilt[i].begin(), rebuilt[i].end(), elements[i].begin(), elements[i].end());
    EXPECT_TRUE(differs.first == rebuilt[i].end() && differs.second == elements[i].end())
        << "control " << i << " differs at byte " << (differs.first - rebuilt[i].begin()) << " of "
        << elements[i].size();
  }
  EXPECT_EQ(fixture.owner.ComponentCount(), owned);
}

TEST(LmxDataGridFormatDialog, TheTableWindowOffersDataOnlyForEditsFormulasAndMemoButtons) {
  GridWithColumns fixture({{u"Menge"_qs, Kind::Edit}, {u"Bezahlt"_qs, Kind::CheckBox}, {u"Summe"_qs, Kind::Formula}});
  // Rows 0, 1 and 2 are the edit, the check box and the formula. The last case takes the check box
  // again, but without the table window, and there the choice is offered.
  const struct {
    bool tableWindow;
    int row;
    bool offered;
  } cases[] = {{true, 0, true}, {true, 1, false}, {true, 2, true}, {false, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tableWindow) + " " + std::to_string(c.row));
    fixture.dialog.TableWindowMode = c.tableWindow;
    fixture.driver.AnswerDialog([&](QDialog&) {
      TLmxDataGridFormatDialog& dialog = fixture.dialog;
      // The data side is chosen before the row, so the check box case proves that the dialog shows
      // the format control although the other was asked for.
      dialog.RadioButtonEdit().setChecked(true);
      dialog.ColumnsListBox().setCurrentRow(c.row);
      EXPECT_EQ(dialog.RadioButtonFormat().isVisible(), c.offered);
      EXPECT_EQ(dialog.RadioButtonEdit().isVisible(), c.offered);
      const TLmxDataGridColumnControls& pair = dialog.Working(c.row);
      QWidget* shown = c.offered ? &pair.EditControl()->Widget() : pair.FormatControl();
      EXPECT_EQ(dialog.Inspector().Instances().at(0), dynamic_cast<controls::ILmxInspectable*>(shown));
      dialog.RadioButtonFormat().setChecked(true);
      EXPECT_EQ(dialog.Inspector().Instances().at(0),
                dynamic_cast<controls::ILmxInspectable*>(static_cast<QWidget*>(pair.FormatControl())));
      return int(QDialog::Rejected);
    });
    fixture.dialog.Execute();
  }
}

TEST(LmxDataGridFormatDialog, InsertDeleteMoveAndDragGiveTheGridsColumnOrder) {
  GridWithColumns fixture({{u"A"_qs, Kind::Edit}, {u"B"_qs, Kind::Edit}, {u"C"_qs, Kind::CheckBox}});
  fixture.driver.AnswerDialog([&](QDialog&) {
    TLmxDataGridFormatDialog& dialog = fixture.dialog;
    QListWidget& list = dialog.ColumnsListBox();
    list.setCurrentRow(0);
    QTest::mouseClick(&dialog.MoveDownBtn(), Qt::LeftButton); // B A C
    QTest::mouseClick(&dialog.MoveDownBtn(), Qt::LeftButton); // B C A
    QTest::mouseClick(&dialog.MoveDownBtn(), Qt::LeftButton); // at the end: nothing
    dialog.InsertFormulaAct().trigger();                      // B C A Formel
    list.setCurrentRow(1);
    dialog.DeleteAct().trigger(); // B A Formel
    // The current row is still 1 after the delete and A has moved up into it, so A is what goes
    // above B.
    QTest::mouseClick(&dialog.MoveUpBtn(), Qt::LeftButton); // A B Formel
    // A drop moves the list's row; the working columns follow it.
    list.model()->moveRow(QModelIndex(), 2, QModelIndex(), 0); // Formel A B
    // Checked while the dialog is still open: the working columns follow the drop at once and not
    // only on OK.
    EXPECT_EQ(dialog.Working(0).FormatControl()->Caption(), u"Formel"_qs);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(fixture.dialog.Execute());
  EXPECT_EQ(fixture.Captions(), (std::vector<QString>{u"Formel"_qs, u"A"_qs, u"B"_qs}));
  // A caption alone would not show that both halves of a column moved together; the data control
  // must be the formula too.
  EXPECT_NE(dynamic_cast<TLmxFormulaLabel*>(&fixture.grid->DataGridColumns().GetColumn(0).EditControl()->Widget()),
            nullptr);
}

TEST(LmxDataGridFormatDialog, AnExceptionInsideExecuteLeavesNoWorkingCopy) {
  GridWithColumns fixture({{u"Menge"_qs, Kind::Edit}});
  const auto before = fixture.Controls();
  const int owned = fixture.owner.ComponentCount();
  // The return type is spelled out because the body only throws and would otherwise be deduced as
  // void.
  fixture.driver.AnswerDialog([&](QDialog&) -> int {
    // The insert adds a new working column to the copy of Menge, so both kinds have to be cleaned
    // up when the exception passes through Execute.
    fixture.dialog.InsertFormulaAct().trigger();
    throw std::runtime_error("abgebrochen");
  });
  EXPECT_THROW(fixture.dialog.Execute(), std::runtime_error);
  EXPECT_EQ(fixture.dialog.WorkingCount(), 0);
  EXPECT_EQ(fixture.owner.ComponentCount(), owned);
  EXPECT_EQ(fixture.Controls(), before);
}

namespace {

// A grid without columns over the table "Auswahl" (Nr, Farbe, Stufe, JaNein, Bild).
class LmxDataGridFormatOverTable : public controls::test::FormTableTest {
protected:
  void SetUp() override {
    FormTableTest::SetUp();
    grid = new TLmxDataGrid(&parent);
    owner.Insert(*grid);
    grid->SetDataSource(&source);
    dialog.Grid = grid;
  }

  QWidget parent;
  platform::ui::TUiOwner owner;
  TLmxDataGrid* grid = nullptr;
  TLmxDataGridFormatDialog dialog;
  platform::ui::ModalDriver driver;
};

} // namespace

TEST_F(LmxDataGridFormatOverTable, InsertedDataColumnsAreTheChosenFieldsOfTheTable) {
  driver.AnswerDialog([&](QDialog&) {
    // Queued from inside the first answer, because the picker opens while the format dialog is
    // still up, when InsertAct is triggered.
    driver.AnswerDialog([](QDialog& Picker) {
      auto& list = static_cast<designers::TLmxTableColumnsDialog&>(Picker).ListBox();
      EXPECT_EQ(Picker.windowTitle(), u"Tabellenfelder"_qs);
      EXPECT_EQ(list.selectedItems().size(), list.count()); // all chosen at first
      // Each item is set one way or the other: all start selected, so picking two also means
      // clearing the rest.
      for (int i = 0; i < list.count(); ++i) list.item(i)->setSelected(list.item(i)->text() == u"Farbe"_qs ||
                                                                         list.item(i)->text() == u"JaNein"_qs);
      return int(QDialog::Accepted);
    });
    dialog.InsertAct().trigger();
    EXPECT_EQ(dialog.ColumnsListBox().count(), 2);
    return int(QDialog::Accepted);
  });
  ASSERT_TRUE(dialog.Execute());
  std::vector<std::string> columns;
  for (int i = 0; i < grid->DataGridColumns().Count(); ++i) {
    const TLmxDataGridColumn& column = grid->DataGridColumns().GetColumn(i);
    // Caption and data field side by side, as in Farbe:Farbe, show that both are taken from the
    // chosen field.
    columns.push_back(platform::ui::QStringToAnsi(column.FormatControl()->Caption()) + ":" +
                      column.EditControl()->GetDataField());
  }
  EXPECT_EQ(columns, (std::vector<std::string>{"Farbe:Farbe", "JaNein:JaNein"}));
  EXPECT_EQ(grid->Model().columnCount(), 2);
}
