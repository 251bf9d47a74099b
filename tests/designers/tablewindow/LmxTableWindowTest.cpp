// The table window over the sample project's Kunden table: the standard
// format at first opening, what closing stores after which changes, the
// stored layout shown again, and a screenshot of the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QFontDialog>
#include <QHeaderView>
#include <QImage>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "controls/grid/LmxControlsGrid.h"
#include "designers/inspector/LmxComponentInspector.h"
#include "designers/tablewindow/LmxTableWindow.h"
#include "examples/sample/SampleProject.h"
#include "forms/config/LmxDataWndConfig.h"
#include "forms/window/LmxDataWndMenus.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvUtils.h"
#include "platform/dataset/DataSet.h"
#include "platform/ui/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace designers {
namespace {

using platform::ui::ModalDriver;

// Write fills a memory stream, and its bytes come back. Writing leaves the position at the end, so
// it goes back to 0 before the read; if nothing was written, the read is skipped and the vector
// stays empty.
std::vector<uint8_t> ConfigurationBytes(const std::function<void(platform::Stream&)>& Write) {
  ThvMemoryStream stream;
  Write(stream);
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
  stream.SetPosition(0);
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// The way back from ConfigurationBytes: the stream is filled, rewound and read into a new
// configuration that the caller owns.
std::unique_ptr<TLmxTableWindowConfiguration> ReadConfiguration(const std::vector<uint8_t>& Bytes) {
  ThvMemoryStream stream;
  stream.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  stream.SetPosition(0);
  auto configuration = std::make_unique<TLmxTableWindowConfiguration>();
  configuration->ReadFromStream(stream, 19);
  return configuration;
}

// Gives each test its own page manager, engine run and newly made sample project. gtest builds a
// new fixture per test, so no change to tables or layouts carries over. Windows held by a test
// body are gone before the destructor stops the engine.
class TableWindowTest : public ::testing::Test {
protected:
  TableWindowTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Undoes the set-up backwards: the database goes while the engine still runs, then the engine
  // stops, and the earlier page manager returns last. Without the reset, database_ would outlive
  // the engine, since members are destroyed after this body.
  ~TableWindowTest() override {
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(dir_.File("Beispiel"), false, message)) << message;
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Beispiel");
    database_->SetLocation(dir_.File("Beispiel") + "/Daten");
    database_->SetPrivateDir(dir_.File("private"));
  }

  // A table window over Kunden opened with Configuration (none: a first
  // opening), shown.
  std::unique_ptr<TLmxTableWindow> Open(const TLmxTableWindowConfiguration* Configuration,
                                        const std::string& Table = "Kunden") {
    auto window = std::make_unique<TLmxTableWindow>();
    window->ElementName = Table;
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName(Table);
    window->SetTable(std::move(table));
    // The data sets are open before the placement is restored, so the table's columns are there
    // when a standard format has to be built over them. The window is shown last, with its layout
    // in place.
    window->OpenDataSets();
    window->RestorePlacement(Configuration);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // What closing stores, as the configuration file keeps it.
  static std::vector<uint8_t> Closed(TLmxTableWindow& Window, const TLmxTableWindowConfiguration* Before = nullptr) {
    TLmxTableWindowConfiguration configuration;
    // Before is copied by writing and reading it, so SavePlacement changes the copy and the
    // caller's configuration stays as it was. Without Before the save starts from a new
    // configuration, and a layout in the result must come from this closing.
    if (Before != nullptr) configuration = std::move(*ReadConfiguration(ConfigurationBytes([&](platform::Stream& S) { Before->WriteToStream(S); })));
    Window.SavePlacement(configuration, 0);
    return ConfigurationBytes([&](platform::Stream& S) { configuration.WriteToStream(S); });
  }

  static std::vector<std::string> Captions(controls::TLmxDataGrid& Grid) {
    std::vector<std::string> captions;
    for (int column = 0; column < Grid.Model().columnCount(); ++column)
      captions.push_back(Grid.Model().headerData(column, Qt::Horizontal).toString().toStdString());
    return captions;
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;

private:
  std::unique_ptr<TNvxPageManager> savedManager_;
};

TEST_F(TableWindowTest, AFirstOpeningShowsTheStandardFormatAndClosingUnchangedStoresNoLayout) {
  std::unique_ptr<TLmxTableWindow> window = Open(nullptr);
  controls::TLmxDataGrid* grid = window->Grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(window->Layout().StandardFormat());
  EXPECT_FALSE(window->Layout().LayoutModified()) << "fitting the columns is no change of the user";
  const std::vector<std::string> captions = Captions(*grid);
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], "Nr");
  for (int column = 0; column < grid->Model().columnCount(); ++column) {
    const QString caption = grid->Model().headerData(column, Qt::Horizontal).toString();
    EXPECT_GE(grid->GetColumnWidth(column), grid->horizontalHeader()->fontMetrics().horizontalAdvance(caption))
        << "fitted to the header: " << caption.toStdString();
  }
  EXPECT_TRUE(window->FormatAction().isEnabled());
  EXPECT_EQ(grid->DataSource(), &window->DataSource());
  // The closed configuration goes through its bytes, so the check covers what the next opening
  // would read.
  const std::unique_ptr<TLmxTableWindowConfiguration> stored = ReadConfiguration(Closed(*window));
  EXPECT_FALSE(TLmxTableLayout::HasStoredLayout(stored.get()));
}

TEST_F(TableWindowTest, AShapedLayoutIsStoredAfterTheWindowsConfigurationAndShownAgain) {
  std::unique_ptr<TLmxTableWindow> window = Open(nullptr);
  controls::TLmxDataGrid& grid = *window->Grid();
  // The user drags the third column first.
  grid.horizontalHeader()->moveSection(2, 0);
  EXPECT_TRUE(window->Layout().LayoutModified());
  EXPECT_FALSE(window->Layout().StandardFormat());
  // Copied now, since grid refers into the window that is destroyed below.
  const std::vector<std::string> shaped = Captions(grid);
  TLmxTableWindowConfiguration configuration;
  window->SavePlacement(configuration, 0);
  window.reset();

  // The data window's configuration, then the layout's version, then the form.
  const std::vector<uint8_t> bytes = ConfigurationBytes([&](platform::Stream& S) { configuration.WriteToStream(S); });
  // The qualified call writes the base part alone, without the layout. Its length tells where the
  // version begins, whatever the base part contains.
  const std::vector<uint8_t> head =
      ConfigurationBytes([&](platform::Stream& S) { configuration.TLmxDataWindowConfiguration::WriteToStream(S); });
  // More than two bytes must follow the base part, or there would be a version with no form behind
  // it. The check also keeps std::equal and the two index reads inside bytes.
  ASSERT_GT(bytes.size(), head.size() + 2);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  // The version is a 16-bit number with the low byte first: 0x3B and 0x00 give 59.
  EXPECT_EQ(bytes[head.size()], 0x3B);
  EXPECT_EQ(bytes[head.size() + 1], 0x00);

  const std::unique_ptr<TLmxTableWindowConfiguration> read = ReadConfiguration(bytes);
  ASSERT_TRUE(TLmxTableLayout::HasStoredLayout(read.get()));
  std::unique_ptr<TLmxTableWindow> again = Open(read.get());
  ASSERT_NE(again->Grid(), nullptr);
  EXPECT_EQ(Captions(*again->Grid()), shaped);
  EXPECT_FALSE(again->Layout().StandardFormat());
  EXPECT_FALSE(again->Layout().LayoutModified());
  // Closed unchanged: the stored layout stays as it was.
  const std::unique_ptr<TLmxTableWindowConfiguration> kept = ReadConfiguration(Closed(*again, read.get()));
  ASSERT_TRUE(TLmxTableLayout::HasStoredLayout(kept.get()));
  std::unique_ptr<TLmxTableWindow> third = Open(kept.get());
  EXPECT_EQ(Captions(*third->Grid()), shaped);
}

TEST_F(TableWindowTest, TheStandardFormatStoresAnEmptyLayoutThatIsGeneratedAgain) {
  std::unique_ptr<TLmxTableWindow> window = Open(nullptr);
  const std::vector<std::string> standard = Captions(*window->Grid());
  window->Grid()->horizontalHeader()->moveSection(2, 0);
  TLmxTableWindowConfiguration shaped;
  window->SavePlacement(shaped, 0);
  ASSERT_TRUE(TLmxTableLayout::HasStoredLayout(&shaped));

  std::unique_ptr<TLmxTableWindow> again = Open(&shaped);
  again->StandardFormatAction().trigger();
  EXPECT_EQ(Captions(*again->Grid()), standard);
  EXPECT_TRUE(again->Layout().StandardFormat());
  // shaped holds a layout and is passed as the earlier configuration, so an empty result proves
  // that closing removed the old layout and did not merely store none.
  const std::unique_ptr<TLmxTableWindowConfiguration> stored = ReadConfiguration(Closed(*again, &shaped));
  EXPECT_FALSE(TLmxTableLayout::HasStoredLayout(stored.get())) << "emptied";
  std::unique_ptr<TLmxTableWindow> third = Open(stored.get());
  EXPECT_TRUE(third->Layout().StandardFormat());
  EXPECT_EQ(Captions(*third->Grid()), standard);
}

TEST_F(TableWindowTest, AFontChangeIsStoredEvenWhenALaterFormatDialogIsCancelled) {
  std::unique_ptr<TLmxTableWindow> window = Open(nullptr);
  // Moving a column first takes the layout out of the standard format. A font chosen while the
  // standard format still holds would store an empty layout at closing, with no font size left to
  // check.
  window->Grid()->horizontalHeader()->moveSection(1, 0);
  // The answers are queued before the dialogs open, because trigger() and EditGridFormat() return
  // only after their dialog has closed. They are used in order: the font dialog is accepted, the
  // format dialog rejected.
  ModalDriver driver;
  driver.AnswerDialog([](QDialog& Dialog) {
    auto& fonts = dynamic_cast<QFontDialog&>(Dialog);
    QFont font = fonts.currentFont();
    font.setPointSize(14);
    fonts.setCurrentFont(font);
    return int(QDialog::Accepted);
  });
  driver.AnswerDialog([](QDialog&) { return int(QDialog::Rejected); });
  window->FontAction().trigger();
  EXPECT_EQ(window->Mask().Formats.front()->GetPointSize(), 14);
  EXPECT_EQ(window->Grid()->font().pointSize(), 14);
  EXPECT_FALSE(window->EditGridFormat());
  // No answer left over means that both dialogs really opened.
  EXPECT_EQ(driver.PendingAnswers(), 0u);
  EXPECT_TRUE(window->Layout().LayoutModified());
  const std::unique_ptr<TLmxTableWindowConfiguration> stored = ReadConfiguration(Closed(*window));
  ASSERT_TRUE(TLmxTableLayout::HasStoredLayout(stored.get()));
  EXPECT_EQ(stored->GridLayout->Formats.front()->GetPointSize(), 14);
}

TEST_F(TableWindowTest, ALayoutWithoutAGridLeavesTheGridCommandsInactive) {
  TLmxTableWindowConfiguration configuration;
  configuration.GridLayout = std::make_unique<nvx::forms::TLmxMask>();
  auto page = std::make_unique<nvx::forms::TLmxMaskPage>();
  auto label = std::make_unique<nvx::forms::TLmxLabelElement>();
  label->Name = "Hinweis";
  label->Caption = "Kein Raster";
  label->Right = 1500;
  label->Bottom = 300;
  page->AddElement(std::move(label));
  configuration.GridLayout->ClearPages();
  configuration.GridLayout->AddPage(std::move(page));
  std::unique_ptr<TLmxTableWindow> window = Open(&configuration);
  EXPECT_EQ(window->Grid(), nullptr);
  EXPECT_EQ(window->MaskControls().size(), 1u) << "the window keeps its controls";
  for (QAction* action : {&window->FormatAction(), &window->StandardFormatAction(), &window->FontAction()})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  // Called directly, past the disabled action: without a grid it must leave the layout unmodified.
  window->ChooseStandardFormat();
  EXPECT_FALSE(window->Layout().LayoutModified());
}

TEST_F(TableWindowTest, TheWindowOnTheSampleTableIsDrawnBesideTheInspectorOfAColumn) {
  std::unique_ptr<TLmxTableWindow> window = Open(nullptr);
  window->resize(700, 420);
  // The inspector shows the grid's second column.
  QWidget desk;
  desk.resize(1000, 440);
  TLmxComponentInspector inspector(&desk);
  inspector.setGeometry(710, 0, 290, 440);
  controls::ILmxMaskControl* column = window->Grid()->DataGridColumns().GetColumn(1).EditControl();
  ASSERT_NE(column, nullptr);
  inspector.SetInstance(&column->Widget());
  // Changing the parent hides the window and makes it a child of desk; desk.show() then shows it
  // together with the inspector. Its 700 pixels end 10 before the inspector, which starts at 710.
  window->setParent(&desk);
  window->move(0, 0);
  desk.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&desk));
  EXPECT_GT(inspector.RowCount(), 0);
  QApplication::processEvents();
  const QImage shot = desk.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  std::vector<QRgb> colours;
  // Looks at every seventh pixel both ways and stops at the third different colour, so a picture
  // of one or two colours fails.
  for (int y = 0; y < shot.height() && colours.size() < 3; y += 7)
    for (int x = 0; x < shot.width() && colours.size() < 3; x += 7)
      if (std::find(colours.begin(), colours.end(), shot.pixel(x, y)) == colours.end()) colours.push_back(shot.pixel(x, y));
  EXPECT_GE(colours.size(), 3u) << "not blank";
  // window is owned by its unique_ptr, but as a child it would also be deleted by desk, which was
  // declared later and is destroyed first. Taking it out leaves one owner.
  window->setParent(nullptr);
  // Kept as an artefact of the run.
  shot.save(QString::fromStdString((std::filesystem::current_path() / "tablewindow-kunden.png").string()));
}

// The window over Rechnungen in the mode "Neue Datensätze eingeben", its
// grid focused on the new record's first editable cell.
class TableWindowEntryTest : public TableWindowTest {
protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so the failure is asked
    // for here before a window is opened over a project that may be missing.
    if (HasFatalFailure()) return;
    window = Open(nullptr, "Rechnungen");
    window->SetRights(nvx::forms::frAppend | nvx::forms::frEdit | nvx::forms::frDelete);
    grid = window->Grid();
    ASSERT_NE(grid, nullptr);
    // Counted before the append, the number of stored records is also the zero-based row of the
    // new one. With 5 records, rows 0 to 4 are stored and the new record is row 5.
    stored = grid->Model().rowCount();
    window->activateWindow();
    // The keys go to QApplication::focusWidget(), which is null while no window of the application
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->Menus().ActionByName("ActEditAppendRecords")->trigger();
    ASSERT_TRUE(window->AppendMode());
    ASSERT_EQ(grid->Model().rowCount(), stored + 1);
    grid->setFocus();
    grid->setCurrentIndex(grid->Model().index(stored, Column("KundenNr")));
    ASSERT_NE(grid->ShownEditor(), nullptr);
  }
  void TearDown() override {
    // A test may end with the new record still in dsInsert; it is cancelled before the window
    // goes. window is null if SetUp stopped early, since gtest calls TearDown even then.
    if (window != nullptr && window->Table()->State() == platform::dataset::TDataSetState::dsInsert)
      window->Table()->Cancel();
    window.reset();
  }

  int Column(const std::string& Caption) const {
    const std::vector<std::string> captions = Captions(*grid);
    return static_cast<int>(std::find(captions.begin(), captions.end(), Caption) - captions.begin());
  }
  // The focus widget is looked up at each key, because Tab, Enter and Up move the focus to another
  // cell.
  static void Key(int Key) { QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(Key)); }
  static void Type(const char* Text) { QTest::keyClicks(QApplication::focusWidget(), Text); }

  ModalDriver driver;
  std::unique_ptr<TLmxTableWindow> window;
  controls::TLmxDataGrid* grid = nullptr;
  int stored = 0;
};

// A new record typed cell by cell and posted by Up: the editor moves with
// the focus to the cell above and shows that record's value.
TEST_F(TableWindowEntryTest, AfterUpPostsTheNewRecordTheEditorFollowsTheFocusedCell) {
  Type("3");
  Key(Qt::Key_Tab);
  ASSERT_EQ(grid->currentIndex().column(), Column("Datum"));
  Type("t");
  Key(Qt::Key_Tab);
  ASSERT_EQ(grid->currentIndex().column(), Column("Betrag"));
  Type("12,5");  // over the new record's 0,00
  Key(Qt::Key_Up);
  EXPECT_EQ(window->Table()->State(), platform::dataset::TDataSetState::dsBrowse);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(driver.Records().empty()) << driver.Records().front().Text.toStdString();
  ASSERT_EQ(window->Table()->RecordCount(), stored + 1) << "posted";
  EXPECT_EQ(grid->Model().index(stored, Column("Betrag")).data().toString(), "12,50");
  EXPECT_EQ(grid->Model().index(stored, Column("Datum")).data().toString(),
            QDate::currentDate().toString("dd.MM.yyyy"));
  const QModelIndex current = grid->currentIndex();
  EXPECT_EQ(current, grid->Model().index(stored - 1, Column("Betrag")));
  // Rows count from 0 and RecNo from 1. With 5 stored records the new row is 5, Up leads to row 4,
  // and that is RecNo 5, the value of stored.
  EXPECT_EQ(window->Table()->RecNo(), stored) << "the focused row is the current record";
  ASSERT_NE(grid->ShownEditor(), nullptr);
  EXPECT_EQ(grid->ShownEditor()->GetDataField(), "Betrag");
  EXPECT_TRUE(grid->ShownEditor()->Widget().isVisible());
  EXPECT_EQ(grid->ShownEditor()->Widget().geometry(), grid->visualRect(current));
}

// Enter moves on as Tab does, from a date cell too (a date typed or not).
TEST_F(TableWindowEntryTest, EnterMovesOnFromEveryCellOfTheNewRecord) {
  Type("3");
  Key(Qt::Key_Return);
  ASSERT_EQ(grid->currentIndex().column(), Column("Datum"));
  Key(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex().column(), Column("Betrag")) << "an empty date";
  // Shift+Tab reaches a widget as Key_Backtab with the Shift modifier. Key sends no modifier, so
  // keyClick is called here itself.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_EQ(grid->currentIndex().column(), Column("Datum"));
  Type("t");
  Key(Qt::Key_Return);
  EXPECT_EQ(grid->currentIndex().column(), Column("Betrag")) << "a date typed";
  EXPECT_EQ(grid->Model().index(stored, Column("Datum")).data().toString(),
            QDate::currentDate().toString("dd.MM.yyyy"));
  EXPECT_EQ(window->Table()->State(), platform::dataset::TDataSetState::dsInsert);
  EXPECT_TRUE(driver.Records().empty()) << driver.Records().front().Text.toStdString();
}

// Keys typed into the read-only auto-number cell search nothing:
// the new record stays focused and being entered.
TEST_F(TableWindowEntryTest, TypingIntoTheAutoNumberCellStaysOnTheNewRecord) {
  grid->setCurrentIndex(grid->Model().index(stored, Column("Nr")));
  // An item view passes typed text that starts no editing to keyboardSearch, which by default
  // jumps to a row beginning with that text. Leaving the new row would post it, so the row and
  // dsInsert are both checked.
  Type("3");
  EXPECT_EQ(grid->currentIndex(), grid->Model().index(stored, Column("Nr")));
  EXPECT_EQ(window->Table()->State(), platform::dataset::TDataSetState::dsInsert);
}

} // namespace
} // namespace designers
