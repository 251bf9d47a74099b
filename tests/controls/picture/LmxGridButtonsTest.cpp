// The memo and picture cell buttons in a data grid over a real table: the
// button shows over the focused cell, its click opens the memo or picture
// window on that record, one window per button, and freeing the grid (or
// its page) while the windows are open is clean.
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/picture/LmxControlsGridButtons.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsLabel.h"
#include "forms/model/LmxMask.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/UiOwner.h"
#include "tests/api/NewFolderDatabase.h"
#include "tests/api/TableDefinitions.h"
#include "tests/support/TempDir.h"

using namespace controls;

namespace {

// Puts a memo and a picture cell button into a grid of two records and follows them from the
// focused cell to the window a click opens. The enum values serve as model column numbers, so the
// memo column has to be added before the picture column. Focusing a cell moves the data set to
// that row's record, and the windows read the record through the data source the grid hands to its
// buttons. The fixture sets up engine, database, table and grid in that order and takes them down
// in reverse; a button's window goes with the button.
enum TGridButtonColumn { gbNotiz, gbBild };

// The memo window the data window's maker gives: a bound memo over the
// button's column and data source.
QWidget* GridButtonMemoWindow(TLmxMemoGridButton& Button, QWidget* Parent) {
  // Parent owns the memo, and Qt::Window still makes it a window of its own. Formatting and export
  // permission are copied from the button, so the window follows the cell's element; sharing the
  // button's data source makes it show the focused record.
  auto* memo = new TLmxDBMemo(Parent);
  memo->setWindowFlag(Qt::Window);
  memo->SetFormatting(Button.Formatting());
  memo->SetAllowExport(Button.AllowExport());
  memo->SetDataField(Button.GetDataField());
  memo->SetDataSource(Button.DataSource());
  return memo;
}

// Table "Mappe" (Nr, Notiz a memo, Bild a blob) with two records: the
// first with a 30 x 30 picture, the second without; a data grid on a shown
// page with one memo and one picture cell button.
class LmxGridButtonsTest : public testing::Test {
protected:
  // The temporary page manager is in place before the engine starts, and the previous one is kept
  // so that the destructor can put it back.
  LmxGridButtonsTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // The order matters: the page goes first because its controls are bound to the source, then the
  // source lets go of the table, and the table is freed before its database. The engine stops once
  // both are gone, and only then does the earlier page manager return.
  ~LmxGridButtonsTest() override {
    page.reset();
    source.SetDataSet(nullptr);
    table.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    const std::string privateDir = dir.File("private");
    const std::string location = dir.File("db");
    // An ASSERT inside the lambda leaves only the lambda; the wrapper makes such a failure end
    // SetUp too.
    ASSERT_NO_FATAL_FAILURE(apitest::MakeFolderDatabase(dir, [&](int16_t session) {
      apitest::TTableDefinition folder;
      folder.Spec.Name = "Mappe";
      folder.Spec.Level = 5;
      folder.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Notiz", ctMemo),
                        apitest::ColumnSpec("Bild", ctBlob)};
      // Both records are first posted without a picture, and the second never gets one, so Bild
      // has to accept NULL.
      for (TNvxColumnInfoRec& column : folder.Columns) column.Attributes = 0x28; // may be NULL
      ASSERT_EQ(folder.Create(session), 0);
    }));
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Db");
    database_->SetLocation(location);
    database_->SetPrivateDir(privateDir);
    table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Mappe");
    table->Open();
    for (const char* note : {"erste Notiz", "zweite Notiz"}) {
      table->Append();
      table->FieldByName("Notiz").SetAsString(note);
      table->Post();
    }
    // Appending left the data set on the second record. The picture belongs to the first, and
    // StorePicture writes to whichever record is current.
    table->First();
    // Has to come before StorePicture, whose image control reaches the table through this source.
    source.SetDataSet(table.get());
    StorePicture();
    table->First();
    MakeGrid();
  }

  // Stores the test picture in the current record by loading it into a bound image control and
  // posting. The page and grid are not needed for it.
  void StorePicture() {
    std::ifstream file(nvxtest::TestDataPath("blobs/thirds.gif"), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as no bytes rather than as an error, so it is caught
    // here.
    ASSERT_FALSE(bytes.empty());
    ThvMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Back to the start, since the load reads from the current position.
    stream.SetPosition(0);
    TLmxImage writer;
    writer.SetDataSource(&source);
    writer.SetDataField("Bild");
    writer.Provider().LoadFromStream(stream);
    table->Post();
  }

  // Builds the page, the grid and both buttons, and sets the fixture's pointers to them. It needs
  // the source connected to the table, and can be called again after the page has been freed.
  void MakeGrid() {
    page = std::make_unique<QWidget>();
    grid = new TLmxDataGrid(page.get());
    memoButton = new TLmxMemoGridButton(page.get());
    memoButton->ReadProperties(*MemoElement(1));
    memoButton->MemoWindowMaker = GridButtonMemoWindow;
    imageButton = new TLmxImageGridButton(page.get());
    imageButton->ReadProperties(*PictureElement());
    // The order of these two calls gives Notiz model column 0 and Bild column 1, as in
    // TGridButtonColumn.
    grid->AddColumn(Header("Notiz"), memoButton);
    grid->AddColumn(Header("Bild"), imageButton);
    // The buttons get no data source of their own; the grid passes this one on to them.
    grid->SetDataSource(&source);
    page->resize(640, 320);
    grid->setGeometry(0, 0, 620, 300);
    page->show();
    page->activateWindow();
    // Keyboard focus works only in an active window, and the buttons appear with the focused cell,
    // so the tests must not start earlier.
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
  }

  TLmxLabel* Header(const char* Caption) {
    auto* label = new TLmxLabel(page.get());
    label->SetCaption(QString::fromUtf8(Caption));
    label->resize(200, 20);
    return label;
  }

  // SubKind is left at its default here, which lets the round-trip test see what the button writes
  // by itself.
  static std::unique_ptr<nvx::forms::TLmxMemoField> MemoElement(uint8_t PlainText) {
    auto field = std::make_unique<nvx::forms::TLmxMemoField>();
    field->Name = "NotizZelle";
    field->ColumnName = "Notiz";
    field->MemoText = "(Memo)";
    field->PlainText = PlainText;
    field->AllowExport = 0;
    return field;
  }

  static std::unique_ptr<nvx::forms::TLmxPictureField> PictureElement() {
    auto field = std::make_unique<nvx::forms::TLmxPictureField>();
    field->Name = "BildZelle";
    field->ColumnName = "Bild";
    field->PictureText = "(Bild)";
    field->AllowExport = 0;
    return field;
  }

  TLmxGridButtonEdit& ButtonOf(int Column) const {
    // The two button classes are different types, so one side is cast to the common base and the
    // other converts to it.
    return Column == gbNotiz ? static_cast<TLmxGridButtonEdit&>(*memoButton) : *imageButton;
  }

  // Gives the grid the focus and then makes the cell current, which shows the cell's button and
  // moves the data set to the record of that row.
  void FocusCell(int Row, int Column) {
    grid->setFocus();
    grid->setCurrentIndex(grid->Model().index(Row, Column));
  }

  nvxtest::TempDir dir;
  std::unique_ptr<nvx::dataset::TNvxTable> table;
  platform::dataset::TDataSource source;
  std::unique_ptr<QWidget> page;
  // These three are plain pointers to objects that the page or the grid frees. They are stale once
  // their owner has gone, until MakeGrid sets them anew.
  TLmxDataGrid* grid = nullptr;
  TLmxMemoGridButton* memoButton = nullptr;
  TLmxImageGridButton* imageButton = nullptr;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
};

} // namespace

// It shows the cell's text beside its button, as the cell shows it unfocused.
TEST_F(LmxGridButtonsTest, TheButtonOfTheFocusedCellShowsOverIt) {
  // The steps change row and column, then the row alone, then both, so a button left from the
  // previous cell would be noticed. Capitals mean that the cell holds a value: row 1 has a note
  // but no picture, hence (MEMO) but (Blob).
  struct {
    int Row, Column;
    QString Text;
  } const cases[] = {{0, gbNotiz, u"(MEMO)"_qs}, {1, gbBild, u"(Blob)"_qs}, {0, gbBild, u"(BLOB)"_qs},
                     {1, gbNotiz, u"(MEMO)"_qs}};
  ASSERT_EQ(grid->Model().rowCount(), 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.Row << " column " << c.Column);
    FocusCell(c.Row, c.Column);
    TLmxGridButtonEdit* shown = &ButtonOf(c.Column);
    TLmxGridButtonEdit* other = &ButtonOf(c.Column == gbNotiz ? gbBild : gbNotiz);
    EXPECT_EQ(grid->ShownEditor(), shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(shown->geometry(), grid->visualRect(grid->currentIndex()));
    EXPECT_EQ(shown->ShownText(), c.Text);
    // Model rows count from 0 and record numbers from 1: row 1 is record 2.
    EXPECT_EQ(table->RecNo(), c.Row + 1) << "the focused record is the data set's";
  }
  // Text() is the caption from the element and ShownText() what the cell displays; showing (MEMO)
  // must not overwrite the caption.
  EXPECT_EQ(memoButton->Text(), u"(Memo)"_qs) << "the element's caption stays";

  // The focused cell's value changes: so does the text.
  table->Edit();
  // The last case left the focus on the second record's note. Clearing it has to turn (MEMO) into
  // (Memo) both in the model and on the visible button, without a change of focus.
  table->FieldByName("Notiz").Clear();
  table->Post();
  EXPECT_EQ(grid->Model().data(grid->currentIndex(), Qt::DisplayRole).toString(), u"(Memo)"_qs);
  EXPECT_EQ(memoButton->ShownText(), u"(Memo)"_qs);
}

// A cell tells whether its memo or picture holds a value; the second record has no picture.
TEST_F(LmxGridButtonsTest, CellsTellWhetherTheMemoOrPictureHoldsAValue) {
  // Asks the model directly, so neither the focus nor a visible button plays a part.
  const auto shown = [&](int Row, int Column) {
    return grid->Model().data(grid->Model().index(Row, Column), Qt::DisplayRole).toString();
  };
  EXPECT_EQ(shown(0, gbNotiz), u"(MEMO)"_qs);
  EXPECT_EQ(shown(0, gbBild), u"(BLOB)"_qs);
  EXPECT_EQ(shown(1, gbNotiz), u"(MEMO)"_qs);
  EXPECT_EQ(shown(1, gbBild), u"(Blob)"_qs);
}

TEST_F(LmxGridButtonsTest, AClickOpensTheWindowOnTheFocusedRecord) {
  // Starts with the second record because SetUp leaves the data set on the first: a window that
  // ignored the focused cell would show the wrong note.
  struct {
    int Row;
    const char* Note;
    bool HasPicture;
  } const cases[] = {
      {1, "zweite Notiz", false},
      {0, "erste Notiz", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    FocusCell(c.Row, gbNotiz);
    QTest::mouseClick(&memoButton->Button(), Qt::LeftButton);
    auto* memo = dynamic_cast<TLmxMemo*>(memoButton->Window());
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Text(), QString::fromUtf8(c.Note));
    EXPECT_EQ(memo->windowTitle(), u"Notiz"_qs);
    EXPECT_FALSE(memo->Formatting()) << "plain-text flag 1";
    EXPECT_FALSE(memo->AllowExport());

    // The memo window stays open while the focus moves to the picture cell of the same row, so
    // both windows exist together for the comparison below.
    FocusCell(c.Row, gbBild);
    QTest::mouseClick(&imageButton->Button(), Qt::LeftButton);
    TLmxImageWindow* pictureWindow = imageButton->ImageWindow();
    ASSERT_NE(pictureWindow, nullptr);
    EXPECT_EQ(pictureWindow->windowTitle(), u"Bild"_qs);
    EXPECT_FALSE(pictureWindow->Image().AllowExport());
    // A record without a picture still gets a window, only with no graphic in it.
    EXPECT_EQ(pictureWindow->Image().Graphic() != nullptr, c.HasPicture);
    // A failed EXPECT lets the test go on, so the pointer is tested again before it is used.
    if (c.HasPicture && pictureWindow->Image().Graphic() != nullptr) {
      EXPECT_EQ(pictureWindow->Image().Graphic()->Width(), 30);
    }
    EXPECT_NE(static_cast<QWidget*>(memo), static_cast<QWidget*>(pictureWindow)) << "a window per button";
    // Both windows are closed so that the next pass opens new ones on the other record instead of
    // bringing these forward.
    memo->close();
    pictureWindow->close();
    ASSERT_EQ(memoButton->Window(), nullptr);
    ASSERT_EQ(imageButton->Window(), nullptr);
  }
}

TEST_F(LmxGridButtonsTest, OneWindowPerButtonReopenedWhereItWasClosed) {
  struct {
    // Each kind of button gets its own rectangle.
    int Column;
    QRect Moved;
  } const cases[] = {{gbNotiz, QRect(60, 70, 300, 180)}, {gbBild, QRect(140, 90, 320, 200)}};
  for (const auto& c : cases) {
    TLmxGridButtonEdit& button = ButtonOf(c.Column);
    SCOPED_TRACE(button.GetElementType());
    FocusCell(0, c.Column);
    QTest::mouseClick(&button.Button(), Qt::LeftButton);
    QWidget* first = button.Window();
    ASSERT_NE(first, nullptr);
    QTest::mouseClick(&button.Button(), Qt::LeftButton);
    EXPECT_EQ(button.Window(), first) << "a click while it is open only brings it forward";
    first->setGeometry(c.Moved);
    first->close(); // frees itself
    EXPECT_EQ(button.Window(), nullptr);
    // The button keeps the bounds itself, so they outlast the window that had them.
    EXPECT_EQ(button.RememberedBounds(), c.Moved);
    QTest::mouseClick(&button.Button(), Qt::LeftButton);
    ASSERT_NE(button.Window(), nullptr);
    EXPECT_EQ(button.Window()->geometry(), c.Moved);
  }
}

TEST_F(LmxGridButtonsTest, FreeingTheGridOrItsPageWhileTheWindowsAreOpen) {
  for (const bool wholePage : {false, true}) {
    SCOPED_TRACE(wholePage ? "page" : "grid");
    // The first pass uses the grid from SetUp and frees the page at its end, so the second has to
    // build a new one.
    if (page == nullptr) MakeGrid();
    FocusCell(0, gbNotiz);
    memoButton->OpenWindow();
    FocusCell(0, gbBild);
    imageButton->OpenWindow();
    // These pointers clear themselves when the windows are destroyed, so they can be read after
    // the grid or page has gone.
    QPointer<QWidget> memoWindow = memoButton->Window();
    QPointer<QWidget> pictureWindow = imageButton->Window();
    ASSERT_NE(memoWindow, nullptr);
    ASSERT_NE(pictureWindow, nullptr);
    if (wholePage) {
      page.reset();
    } else {
      delete grid; // the columns free their buttons, and the buttons their windows
      // The buttons went with the grid, so their pointers are cleared along with it.
      grid = nullptr;
      memoButton = nullptr;
      imageButton = nullptr;
    }
    EXPECT_EQ(memoWindow, nullptr);
    EXPECT_EQ(pictureWindow, nullptr);
    // After the grid pass this frees the page that is left, which makes the next pass rebuild;
    // after the page pass it is already empty and nothing happens.
    page.reset();
  }
}

TEST_F(LmxGridButtonsTest, ElementsReadAndWrittenBack) {
  for (const uint8_t plain : {uint8_t{1}, uint8_t{0}}) {
    SCOPED_TRACE(static_cast<int>(plain));
    // Destroyed at the end of each pass, before the page that is its parent, so it is not freed
    // twice.
    TLmxMemoGridButton button(page.get());
    button.ReadProperties(*MemoElement(plain));
    EXPECT_EQ(button.Formatting(), plain == 0);
    EXPECT_EQ(button.Text(), u"(Memo)"_qs);
    auto written = button.CreateElement();
    button.WriteProperties(*written);
    const auto& field = dynamic_cast<const nvx::forms::TLmxMemoField&>(*written);
    EXPECT_EQ(field.PlainText, plain);
    // MemoElement never set this value, so the 2 comes from the button.
    EXPECT_EQ(field.SubKind, 2);
    EXPECT_EQ(field.MemoText, "(Memo)");
    EXPECT_EQ(field.ColumnName, "Notiz");
    EXPECT_EQ(field.AllowExport, 0);
  }
  TLmxImageGridButton picture(page.get());
  picture.ReadProperties(*PictureElement());
  auto written = picture.CreateElement();
  picture.WriteProperties(*written);
  const auto& field = dynamic_cast<const nvx::forms::TLmxPictureField&>(*written);
  EXPECT_EQ(field.SubKind, 2);
  EXPECT_EQ(field.PictureText, "(Bild)");
  EXPECT_EQ(field.ColumnName, "Bild");
  EXPECT_EQ(field.AllowExport, 0);

  // Reading checks the element's class: each button rejects the other's element with an exception.
  EXPECT_THROW(picture.ReadProperties(*MemoElement(1)), std::exception) << "another element class";
  EXPECT_THROW(memoButton->ReadProperties(*PictureElement()), std::exception);
}

TEST_F(LmxGridButtonsTest, NamesAndInspector) {
  EXPECT_EQ(memoButton->GetElementType(), "MemoGridButton");
  EXPECT_EQ(imageButton->GetElementType(), "ImageGridButton");
  EXPECT_EQ(memoButton->GetQualifiedFieldName(), "Mappe.Notiz") << "the grid handed its data source over";
  EXPECT_EQ(imageButton->GetQualifiedFieldName(), "Mappe.Bild");
  // Never added to a grid, so it has no data source. With the column name alone the qualified name
  // stays empty, as there is no table to put before it.
  TLmxImageGridButton unbound(page.get());
  unbound.SetDataField("Bild");
  EXPECT_EQ(unbound.GetQualifiedFieldName(), "");
  unbound.OpenWindow();
  ASSERT_NE(unbound.ImageWindow(), nullptr) << "without a data source the window opens unbound";
  EXPECT_EQ(unbound.ImageWindow()->Image().Graphic(), nullptr);

  // The two flags say whether Filter lets the property through for each button. The memo button
  // offers its column, formatting and export settings, the picture button hides all three, and
  // Left is offered by both.
  struct {
    const char* Property;
    bool Memo, Image;
  } const cases[] = {
      {"DataField", true, false}, {"Formatting", true, false}, {"AllowExport", true, false},
      {"Glyph", false, false},    {"OnClickAction", false, false}, {"Left", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Property);
    EXPECT_EQ(memoButton->Filter(QString::fromUtf8(c.Property)), c.Memo);
    EXPECT_EQ(imageButton->Filter(QString::fromUtf8(c.Property)), c.Image);
  }
  EXPECT_EQ(memoButton->GetPropertyText(u"ElementType"_qs), u"MemoGridButton"_qs);
  // MakeGrid read the memo element with plain-text flag 1, which gives Formatting false.
  EXPECT_EQ(memoButton->GetPropertyText(u"Formatting"_qs), u"False"_qs);
  EXPECT_TRUE(imageButton->GetPropertyText(u"Formatting"_qs).isEmpty()) << "the picture button has none";

  ILmxMaskControl* copy = memoButton->Clone(nullptr);
  // Clone returns the general control interface, so the cast confirms the class before the column,
  // caption and export flag are compared.
  auto* memoCopy = dynamic_cast<TLmxMemoGridButton*>(copy);
  ASSERT_NE(memoCopy, nullptr);
  EXPECT_EQ(memoCopy->GetDataField(), "Notiz");
  EXPECT_EQ(memoCopy->Text(), u"(Memo)"_qs);
  EXPECT_FALSE(memoCopy->AllowExport());
}
