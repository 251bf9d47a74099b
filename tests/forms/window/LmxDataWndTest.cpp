// The data window over the sample project's Kunden table: built from its form
// file with one control per element, refused form files, and pages and views.
// Controls other than the static ones come from a small test set: a probe
// that shows its element's column of the current record.

#include "forms/window/LmxDataWnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QScreen>
#include <QToolBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "controls/core/LmxControlBase.h"
#include "controls/core/LmxTabOrder.h"
#include "controls/static/LmxControlsLabel.h"
#include "controls/entry/LmxControlsEdit.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsTimer.h"
#include "controls/lookup/LmxControlsMemo.h"
#include "controls/picture/LmxControlsImage.h"
#include "controls/static/LmxControlsLine.h"
#include "designers/menus/LmxCommandNumbers.h"
#include "designers/menus/LmxMenuUtils.h"
#include "examples/sample/SampleProject.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "forms/window/LmxDataWndExpressions.h"
#include "forms/window/LmxDataWndMenus.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/MdiHost.h"
#include "platform/dataset/DataSource.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyModule.h"
#include "tests/support/FileContent.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

// Shows the column of its element in the current record of its data source.
class TFieldProbe final : public controls::TLmxControl<QLabel> {
public:
  // The address of styles_ reaches the base before styles_ itself is constructed, because bases
  // are built before members. The base constructor may therefore store that pointer but must not
  // read through it.
  explicit TFieldProbe(QWidget* Parent) : TLmxControl<QLabel>(Parent, &styles_) {}
  // Clone and CreateElement both answer null, so the probe cannot stand in where a copy of a
  // control or a fresh form element is needed. It serves windows that build from a file and then
  // show records.
  ILmxMaskControl* Clone(platform::ui::TUiOwner*) override { return nullptr; }
  std::unique_ptr<TLmxMaskElement> CreateElement() override { return nullptr; }
  // Takes position, name and column from the form element. An element that is no TLmxMaskField
  // leaves column_ empty, and Refresh then leaves the label's text alone.
  void ReadProperties(const TLmxMaskElement& Element) override {
    // Width and height are scaled from the differences of the form coordinates, not computed as
    // differences of scaled edges. Two elements of equal size in the form thus get equal pixel
    // sizes wherever they lie.
    setGeometry(controls::ScaleX(Element.Left), controls::ScaleY(Element.Top),
                controls::ScaleX(Element.Right - Element.Left), controls::ScaleY(Element.Bottom - Element.Top));
    SetLmxName(Element.Name);
    if (const auto* field = dynamic_cast<const TLmxMaskField*>(&Element))
      column_ = field->ColumnName;
  }
  void WriteProperties(TLmxMaskElement&) override {}
  std::string GetElementType() const override { return "Probe"; }
  controls::TLmxFrameType GetFrameType() const override { return controls::TLmxFrameType::ftStandard; }
  void SetFrameType(controls::TLmxFrameType) override {}
  void EasyDispatch(uint16_t, uint16_t, int16_t&, controls::TLmxMemberCall&) override {}
  std::string GetDataField() const override { return column_; }
  // The four action texts are built from the control's own name, so a test can predict what the
  // window hands to its runner. A probe named "Ort" would give "Change Ort", "DblClick Ort",
  // "Enter Ort" and "Exit Ort".
  std::string GetOnChangeAction() const override { return "Change " + GetLmxName(); }
  std::string GetOnDblClickAction() const override { return "DblClick " + GetLmxName(); }
  std::string GetOnEnterAction() const override { return "Enter " + GetLmxName(); }
  std::string GetOnExitAction() const override { return "Exit " + GetLmxName(); }
  // The cast back from void* is valid only for a pointer that was a TDataSource* before, which is
  // what ProbeFactory passes. The probe keeps the pointer without owning it, so the source has to
  // outlive any call of Refresh.
  void SetDataSource(void* Source) override { source_ = static_cast<platform::dataset::TDataSource*>(Source); }
  // The current record's value of the column.
  void Refresh() {
    // Without a source, a data set or a column the label keeps its old text. Field values come as
    // ANSI strings and are widened for Qt. Nothing in the probe calls Refresh when the record
    // changes, so a test must call it after moving.
    if (source_ != nullptr && source_->DataSet() != nullptr && !column_.empty())
      setText(QString::fromStdU16String(NvxAnsiToWide(source_->DataSet()->FieldByName(column_).AsString())));
  }

private:
  // Declared here because the base works with its address for as long as the control lives; the
  // constructor hands it over.
  platform::ui::TUiEditStyles styles_;
  std::string column_;
  platform::dataset::TDataSource* source_ = nullptr;
};

// The control factory's controls, a probe for field elements, nothing for the type
// codes in Unknown.
TLmxControlFactory ProbeFactory(std::vector<int16_t> Unknown = {}) {
  // Unknown is captured by value because the returned factory is kept by a window and used long
  // after this function and its argument are gone.
  return [Unknown](const TLmxMaskElement& Element, platform::ui::TUiOwner& Owner, QWidget* Parent,
                   platform::dataset::TDataSource* Source) -> ILmxMaskControl* {
    // This check comes first so that a listed type code is refused even if the real factory could
    // build it. A null result means "no control for this element"; the window then reports the
    // element and goes on with the next.
    if (std::find(Unknown.begin(), Unknown.end(), Element.TypeCode) != Unknown.end())
      return nullptr;
    // Elements that are not fields go to the real factory, so labels and buttons in these tests
    // are the genuine controls. Field elements, whatever their kind, become probes.
    if (dynamic_cast<const TLmxMaskField*>(&Element) == nullptr)
      return CreateFormMaskControl(Element, Owner, Parent, Source);
    auto* probe = new TFieldProbe(Parent);
    // The probe is registered with its owner right after it is created with plain new, before it
    // is filled, so that no later step works on a control without an owner.
    Owner.Insert(*probe);
    probe->ReadProperties(Element);
    probe->SetDataSource(Source);
    return probe;
  };
}

// Sums the elements over all pages of the form, the figure a window's MaskControls() must reach
// when every element got its control. Elements inside a grid's sub form are not added separately.
int ElementCount(const TLmxMask& Form) {
  int count = 0;
  for (const auto& page : Form.Pages)
    count += page->ElementCount();
  return count;
}

class DataWindowTest : public ::testing::Test {
protected:
  // Gives every test a page manager of its own. The exchange has to come before the engine starts,
  // and the previous manager is kept in savedManager_ so that the destructor can put it back.
  DataWindowTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    // A GoogleTest ASSERT cannot be used in a constructor because it returns from the function, so
    // a failed start is recorded with EXPECT and the test goes on.
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWindowTest() override {
    // Takes things down in reverse: the window with its table, then the database, then the engine,
    // and last the page manager. The explicit resets are needed because members are destroyed
    // after this body has run, which would be after NvxEngStop.
    window_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  // Builds a fresh sample project in the temporary folder, so tests may change or empty its tables
  // without affecting one another. A fatal failure in SetUp keeps GoogleTest from running the test
  // body.
  void SetUp() override {
    std::string message;
    ASSERT_TRUE(nvxsample::MakeSampleProject(Folder(), false, message)) << message;
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    // NewWindow gives its table this same database name; the two must agree, or the table would
    // not be looked up in the sample's "Daten" folder.
    database_->SetDatabaseName("Beispiel");
    database_->SetLocation(Folder() + "/Daten");
    database_->SetPrivateDir(dir_.File("private"));
    window_ = NewWindow();
  }

  // Hands out a window that has its table and the probe factory but no form and no open data set.
  // The caller still has to call LoadAndBuildForm and then OpenDataSets, in that order. A test
  // that wants the genuine controls replaces the factory before the form is built.
  std::unique_ptr<TLmxDataWindow> NewWindow() {
    auto window = std::make_unique<TLmxDataWindow>();
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window->SetTable(std::move(table));
    window->SetControlFactory(ProbeFactory());
    return window;
  }

  // Derived from the temporary folder on each call; MakeSampleProject in SetUp must have filled it
  // before a path from here can be opened.
  std::string Folder() const { return dir_.File("Beispiel"); }
  std::string FormFile() const { return Folder() + "/Kunden-Formular.frm"; }

  // The sample's Kunden form with Change applied, saved as a new file.
  std::string ChangedForm(const std::function<void(TLmxMask&)>& Change) {
    // Loads the sample form, lets the caller alter it and saves it, so the changes also pass
    // through the form file's writer and reader. The result has one fixed path: a second call in
    // the same test overwrites the first file, so a window has to load its form before the next
    // call.
    TLmxMask form;
    LoadFormFile(form, FormFile());
    Change(form);
    const std::string file = dir_.File("changed.frm");
    SaveFormFile(form, file);
    return file;
  }

  // Declared first and therefore destroyed last of the members, so the folder still exists while
  // the objects that use its files are taken down.
  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;
  std::unique_ptr<TLmxDataWindow> window_;
  // Collects the message boxes shown during a test. Many tests check that it stayed empty; those
  // that expect a message look at its caption and text.
  platform::ui::ModalDriver driver_;

private:
  // Filled by the constructor and given back by the destructor; in between it owns the manager
  // that was active before the test.
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// Builds the form with probes, opens the data sets and compares each probe's text with the field
// read directly from the table. It also paints the window once, to see that something is drawn.
TEST_F(DataWindowTest, TheKundenFormOpensWithOneControlPerElementAndTheFirstRecord) {
  window_->LoadAndBuildForm(FormFile());
  window_->OpenDataSets();
  const TLmxMask& form = window_->Mask();
  ASSERT_EQ(form.PageCount(), 1);
  EXPECT_EQ(window_->FormFileVersion(), kFormVersion);
  EXPECT_EQ(static_cast<int>(window_->MaskControls().size()), ElementCount(form));
  EXPECT_EQ(window_->PageControl(), nullptr) << "one page, no page control";

  int probes = 0;
  auto& table = *window_->Table();
  // Puts the table on a known record before anything is read. The probes read through the window's
  // data source, so both sides of the comparison below see the same record.
  table.First();
  for (ILmxMaskControl* control : window_->MaskControls())
    if (auto* probe = dynamic_cast<TFieldProbe*>(control)) {
      probe->Refresh();
      EXPECT_EQ(probe->text().toStdU16String(), NvxAnsiToWide(table.FieldByName(probe->GetDataField()).AsString()))
          << probe->GetDataField();
      ++probes;
    }
  // Without this check the loop would pass for a form whose fields had produced no probe at all.
  EXPECT_GT(probes, 0);
  EXPECT_TRUE(window_->UsesDataSet(table));
  // A table that the window knows nothing about, to show that UsesDataSet does not simply answer
  // yes.
  nvx::dataset::TNvxTable other;
  EXPECT_FALSE(window_->UsesDataSet(other));

  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const QImage grab = window_->grab().toImage();
  // The picture is left in the working directory for a person to look at; no check reads the file.
  grab.save(QString::fromStdString((std::filesystem::current_path() / "datawindow-kunden.png").string()));
  // The colour everything is compared with comes from the middle of the picture. The scan below
  // looks at every third pixel in both directions and ends at the first one that differs, so a
  // single contrasting sample is enough.
  const QRgb corner = grab.pixel(grab.width() / 2, grab.height() / 2);
  bool varied = false;
  for (int y = 0; y < grab.height() && !varied; y += 3)
    for (int x = 0; x < grab.width() && !varied; x += 3)
      varied = grab.pixel(x, y) != corner;
  EXPECT_TRUE(varied) << "the grab is not blank";
  EXPECT_EQ(driver_.Records().size(), 0u) << "no message";
}

// With its own factory the window makes the control of every class the
// control factory knows: the Kunden form's text columns become bound edits
// that show the first record.
TEST_F(DataWindowTest, TheWindowsOwnFactoryBindsEditsThatShowTheFirstRecord) {
  // A window built by hand instead of through NewWindow, because that would install the probe
  // factory; here SetControlFactory is not called, which leaves the window's own factory in place.
  TLmxDataWindow window;
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName("Beispiel");
  table->SetTableName("Kunden");
  window.SetTable(std::move(table));
  window.LoadAndBuildForm(FormFile());
  window.OpenDataSets();
  auto& records = *window.Table();
  records.First();
  int edits = 0;
  for (ILmxMaskControl* control : window.MaskControls())
    if (auto* edit = dynamic_cast<controls::TLmxDBEdit*>(control)) {
      const std::string column = edit->GetDataField();
      // Just these three columns are compared. Together with the count of 3 below this proves that
      // each has an edit, provided no column is bound twice. Edits on other columns are passed
      // over without a check.
      if (column != "Name" && column != "Vorname" && column != "Ort") continue;
      EXPECT_EQ(edit->Text().toStdU16String(), NvxAnsiToWide(records.FieldByName(column).AsString())) << column;
      ++edits;
    }
  EXPECT_EQ(edits, 3);
  EXPECT_EQ(records.FieldByName("Geburtstag").AsString(), "01.01.1950") << "the sample's first birthday";
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.grab().save(QString::fromStdString((std::filesystem::current_path() / "datawindow-kunden-edits.png").string()));
  // The picture field shows in an image control, the memo in a memo, each
  // bound to its column; every element has its control.
  int images = 0;
  int memos = 0;
  for (ILmxMaskControl* control : window.MaskControls()) {
    if (auto* image = dynamic_cast<controls::TLmxImage*>(control)) {
      // A null Graphic means that the picture was not loaded; the control's own message is then
      // added to the failure text as the reason.
      EXPECT_NE(image->Graphic(), nullptr) << "the first customer's picture " << image->Message().toStdString();
      ++images;
    }
    if (auto* memo = dynamic_cast<controls::TLmxDBMemo*>(control)) {
      EXPECT_EQ(memo->Text().toStdU16String(), NvxAnsiToWide(records.FieldByName("Notiz").AsString()));
      ++memos;
    }
  }
  EXPECT_EQ(images, 1);
  EXPECT_EQ(memos, 1);
  // The text after << is evaluated only when the check fails, that is when there is at least one
  // record, so front() is not called on an empty list.
  EXPECT_TRUE(driver_.Records().empty()) << driver_.Records().front().Text.toStdString();
}

// A grid of the window's own table ("#") shows the window's records; a grid
// over another table shows that table through a data set of its own.
TEST_F(DataWindowTest, AGridShowsTheWindowsTableOrItsOwn) {
  // Makes a grid element with one column. The grid's columns are described by its sub form: a
  // label for the heading and an input field for the data, each on its own page. The parameters
  // are the grid's name, its table and the column.
  auto gridOver = [](const char* Name, const char* Table, const char* Column) {
    auto grid = std::make_unique<TLmxConnectionField>();
    grid->Name = Name;
    grid->TableName = Table;
    grid->Top = 4000;
    grid->Right = 4000;
    grid->Bottom = 6000;
    auto header = std::make_unique<TLmxLabelElement>();
    header->Name = std::string("Kopf") + Column;
    header->Caption = Column;
    header->Right = 1200;
    auto column = std::make_unique<TLmxInputField>();
    column->Name = Column;
    column->ColumnName = Column;
    auto headers = std::make_unique<TLmxMaskPage>();
    headers->AddElement(std::move(header));
    auto columns = std::make_unique<TLmxMaskPage>();
    columns->AddElement(std::move(column));
    // The sub form must end up with exactly two pages, headings first and data fields second, so
    // pages it may already have are removed before the two are added in this order.
    grid->SubForm()->ClearPages();
    grid->SubForm()->AddPage(std::move(headers));
    grid->SubForm()->AddPage(std::move(columns));
    return grid;
  };
  const std::string file = ChangedForm([&](TLmxMask& Form) {
    // The same kind of grid twice: "#" stands for the table of the window itself, a real table
    // name makes the window open that table for the grid. The control of the first one reports an
    // empty TableName, as checked below.
    Form.Pages.front()->AddElement(gridOver("Eigene", "#", "Name"));
    Form.Pages.front()->AddElement(gridOver("Fremde", "Rechnungen", "Text"));
  });
  TLmxDataWindow window;
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName("Beispiel");
  table->SetTableName("Kunden");
  window.SetTable(std::move(table));
  window.LoadAndBuildForm(file);
  window.OpenDataSets();
  auto* own = dynamic_cast<controls::TLmxDataGrid*>(window.FindControlByName("Eigene"));
  auto* other = dynamic_cast<controls::TLmxDataGrid*>(window.FindControlByName("Fremde"));
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(own->TableName, "") << "the window's table";
  EXPECT_EQ(other->TableName, "Rechnungen");

  // A third, independent table supplies the expected values for the foreign grid, so the check
  // does not compare the grid's data set with itself.
  nvx::dataset::TNvxTable invoices;
  invoices.SetDatabaseName("Beispiel");
  invoices.SetTableName("Rechnungen");
  invoices.Open();
  EXPECT_EQ(own->Model().rowCount(), window.Table()->RecordCount());
  EXPECT_EQ(other->Model().rowCount(), invoices.RecordCount());
  // If both tables had the same number of records, the two row counts above could not tell a grid
  // on the wrong table from one on the right table.
  EXPECT_NE(window.Table()->RecordCount(), invoices.RecordCount()) << "the fixture tells the two apart";
  EXPECT_EQ(other->Model().data(other->Model().index(0, 0)).toString().toStdU16String(),
            NvxAnsiToWide(invoices.FieldByName("Text").AsString()));
  window.CloseDataSets();
}

// Marks in a grid over a detail table of the window's table go when the
// window moves to another record; those of an independent grid stay.
TEST_F(DataWindowTest, ADetailGridsMarksGoWithItsMasterRecord) {
  // The same form runs twice and differs only in whether the grid's table is linked to the
  // window's. The second pass shows that the marks disappear because of the link and not because
  // of the move as such.
  for (const bool detail : {true, false}) {
    SCOPED_TRACE(detail);
    const std::string file = ChangedForm([&](TLmxMask& Form) {
      auto grid = std::make_unique<TLmxConnectionField>();
      grid->Name = "Posten";
      grid->TableName = "Rechnungen";
      grid->Top = 4000;
      grid->Right = 4000;
      grid->Bottom = 6000;
      auto header = std::make_unique<TLmxLabelElement>();
      header->Name = "KopfText";
      header->Caption = "Text";
      header->Right = 1200;
      auto column = std::make_unique<TLmxInputField>();
      column->Name = "Text";
      column->ColumnName = "Text";
      auto headers = std::make_unique<TLmxMaskPage>();
      headers->AddElement(std::move(header));
      auto columns = std::make_unique<TLmxMaskPage>();
      columns->AddElement(std::move(column));
      grid->SubForm()->ClearPages();
      grid->SubForm()->AddPage(std::move(headers));
      grid->SubForm()->AddPage(std::move(columns));
      Form.Pages.front()->AddElement(std::move(grid));
    });
    TLmxDataWindow window;
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window.SetTable(std::move(table));
    window.LoadAndBuildForm(file);
    // The grid's table exists once the form is built and before the data sets are opened. Exactly
    // one is expected, so front() is certain to be the grid's.
    ASSERT_EQ(window.Expressions().LinkedTables.size(), 1u);
    nvx::dataset::TNvxTable& invoices = *window.Expressions().LinkedTables.front();
    // The link is made between building and opening: earlier there is no table to link, and this
    // way it is already a detail table when OpenDataSets opens it.
    if (detail)
      invoices.SetMasterSource(&window.DataSource());
    window.OpenDataSets();
    auto* grid = dynamic_cast<controls::TLmxDataGrid*>(window.FindControlByName("Posten"));
    ASSERT_NE(grid, nullptr);
    const int32_t marked[] = {1};
    // One mark is set directly on the cursor of the grid's table. After the master moves on with
    // Next(), the count must be 0 for the detail table and still 1 for the independent one.
    ASSERT_EQ(NvxCursorAddMarks(invoices.CursorHandle(), marked, 1), 0);
    window.Table()->Next();
    EXPECT_EQ(NvxCursorGetMarkCount(invoices.CursorHandle()), detail ? 0 : 1);
    window.CloseDataSets();
  }
}

// Every damaged variant must make LoadAndBuildForm throw an error with a text and leave the window
// without a single control, so a half-built form does not survive a failed load.
TEST_F(DataWindowTest, RefusedAndDamagedFormFilesBuildNothing) {
  const std::string good = nvxtest::ReadText(FormFile());
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Message; // the start of the message, empty: any
  };
  // Bytes 6 and 7 hold the version, low byte first: 42 is written as 0x2A 0x00 and 60 as 0x3C
  // 0x00. The rest of the file stays intact, so the version alone causes the refusal.
  auto withVersion = [&](int16_t Version) {
    std::string bytes = good;
    bytes[6] = static_cast<char>(Version & 0xFF);
    bytes[7] = static_cast<char>((Version >> 8) & 0xFF);
    return bytes;
  };
  std::string fuzzed = good;
  // Starts behind the six magic bytes and the two version bytes, so the file passes for a current
  // form and the damage is met further in. Bytes 8, 15, 22 and so on are changed; an exclusive or
  // with a value other than zero alters every byte it touches.
  for (size_t at = 8; at < fuzzed.size(); at += 7)
    fuzzed[at] = static_cast<char>(fuzzed[at] ^ 0x5A);
  const TCase cases[] = {
      {"version 42", withVersion(42), "Alte Version der Formulardatei bad.frm."},
      {"version 60", withVersion(60), "Das Formular bad.frm wurde mit einer neueren Norvex Studio Version bearbeitet"},
      {"cut", good.substr(0, good.size() / 2), ""},
      {"fuzzed", fuzzed, ""},
      {"no magic", "WNVXMX" + good.substr(6), ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir_.File("bad.frm");
    // The stream is a temporary, closed at the end of this statement. The bytes are thus on disk
    // before the window opens the file; a named stream would still hold them in its buffer.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Bytes;
    // A new window for each case, so controls or state left by one damaged file cannot influence
    // the next.
    auto window = NewWindow();
    try {
      window->LoadAndBuildForm(file);
      ADD_FAILURE() << "refused";
    } catch (const std::exception& Error) {
      const std::string message = NvxAnsiToUtf8(Error.what());
      EXPECT_FALSE(message.empty());
      // Searching backwards from position 0 can match only at the very start, which makes this a
      // "begins with" test. An empty expected text matches any message, as the cases without a
      // fixed wording need.
      EXPECT_EQ(message.rfind(c.Message, 0), 0u) << message;
    }
    EXPECT_TRUE(window->MaskControls().empty());
  }
}

TEST_F(DataWindowTest, AnUnknownElementTypeIsReportedAndTheRestBuilt) {
  // The form is loaded a second time apart from the window, to count its labels and elements
  // independently of what the window built.
  TLmxMask form;
  LoadFormFile(form, FormFile());
  const int elements = ElementCount(form);
  // The type code of labels is declared unknown, so the factory returns null for each label
  // although it could build one.
  window_->SetControlFactory(ProbeFactory({etLabel}));
  driver_.AnswerMessage(platform::ui::IdOk);
  window_->LoadAndBuildForm(FormFile());
  int labels = 0;
  for (const auto& element : form.Pages.front()->Elements)
    labels += element->TypeCode == etLabel ? 1 : 0;
  // With no label in the sample form the test would show nothing, as there would be neither a gap
  // nor a message.
  ASSERT_GT(labels, 0);
  EXPECT_EQ(static_cast<int>(window_->MaskControls().size()), elements - labels);
  // There is one message per refused element, not one for the whole form, and each gives the type
  // code as its number.
  ASSERT_EQ(driver_.Records().size(), static_cast<size_t>(labels));
  EXPECT_EQ(driver_.Records().front().Text, QString::asprintf("Unbekannter Element-Typ im Fomular %d.", etLabel));
  EXPECT_EQ(driver_.Records().front().Caption, "Information");
}

// Walks through page changes by number, by mouse and by view. Form.TablePage and the tab widget
// count from 0, whereas ShowPage, FormPage and the window's TablePage count from 1: the table page
// is index 1 and page 2, the disabled one index 2 and page 3.
TEST_F(DataWindowTest, PagesAndViews) {
  // Three pages, the second the table page, the third disabled.
  const std::string file = ChangedForm([](TLmxMask& Form) {
    for (const char* name : {"Tabelle", "Gesperrt"}) {
      auto page = std::make_unique<TLmxMaskPage>();
      page->Name = name;
      page->Width = Form.Pages.front()->Width;
      page->Height = Form.Pages.front()->Height;
      Form.Pages.push_back(std::move(page));
    }
    // Index 1 is "Tabelle", the page added first; the window reports it as 2.
    Form.TablePage = 1;
    Form.ShowTabs = -1;
  });
  window_->LoadAndBuildForm(file);
  QTabWidget* pages = window_->PageControl();
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->count(), 3);
  EXPECT_EQ(window_->TablePage(), 2);
  EXPECT_TRUE(window_->GetFormView());
  pages->setTabEnabled(2, false);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));

  // The result is the page actually shown afterwards. Page 3 is disabled, so the window stays on
  // page 1 and returns 1.
  EXPECT_EQ(window_->ShowPage(3, pages), 1) << "a disabled page is never shown";
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(2).center());
  EXPECT_EQ(pages->currentIndex(), 0) << "the mouse is vetoed";

  window_->SetFormView(false);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_FALSE(window_->GetFormView());
  // Enabled again, so that the same click on the same tab now succeeds. It leaves the table page
  // for page 3, which switches to the form view and makes page 3 the one the form view returns to.
  pages->setTabEnabled(2, true);
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(2).center());
  EXPECT_EQ(pages->currentIndex(), 2);
  EXPECT_TRUE(window_->GetFormView());
  EXPECT_EQ(window_->FormPage(), 3) << "the tab that left the table page is the form page";
  // There and back: the table page first, then the remembered form page, index 2, and not the
  // first page.
  window_->SetFormView(false);
  window_->SetFormView(true);
  EXPECT_EQ(pages->currentIndex(), 2);

  struct TStep {
    int Number;
    int Expected;
  };
  // The steps build on each other, starting from page 3: -4 goes to the first page, -2 on to page
  // 2, -3 back to page 1 and -1 to the last page, 3. Numbers 0 and 9 then leave page 3 showing, so
  // their result is 3 again.
  for (const TStep& step : {TStep{-4, 1}, TStep{-2, 2}, TStep{-3, 1}, TStep{-1, 3}, TStep{0, 3}, TStep{9, 3}}) {
    SCOPED_TRACE(step.Number);
    EXPECT_EQ(window_->ShowPage(step.Number, pages), step.Expected);
  }
  // Without a page control there is no page to report, and the answer is 0.
  EXPECT_EQ(window_->ShowPage(1, nullptr), 0);
}

TEST_F(DataWindowTest, OnePageFormsHaveNoViewsAndFontsBeyondTheFormatsGiveZero) {
  const std::string file = ChangedForm([](TLmxMask& Form) {
    // Font numbers three past the format count cannot refer to a format of the form. The controls
    // must come out with font 0 instead of keeping a number that leads nowhere.
    for (const auto& element : Form.Pages.front()->Elements)
      element->FontNo = static_cast<int16_t>(Form.FormatCount() + 3);
  });
  window_->LoadAndBuildForm(file);
  EXPECT_EQ(window_->PageControl(), nullptr);
  EXPECT_FALSE(window_->GetFormView());
  // With a single page there is no tab widget and no second view, so the request is ignored and
  // GetFormView keeps answering false.
  window_->SetFormView(true);
  EXPECT_FALSE(window_->GetFormView()) << "nothing to switch";
  for (ILmxMaskControl* control : window_->MaskControls())
    EXPECT_EQ(control->GetFontNo(), 0) << control->GetLmxName();
}

TEST_F(DataWindowTest, ControlsAreFoundByExactNameAndMemberNumber) {
  window_->LoadAndBuildForm(FormFile());
  const auto& controls = window_->MaskControls();
  ASSERT_GE(controls.size(), 2u);
  const std::string name = controls[1]->GetLmxName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(window_->FindControlByName(name), controls[1]);
  std::string other = name;
  // Swaps upper and lower case in every letter, so the name differs in nothing but case. The
  // conversion to unsigned char is required because the character functions are undefined for
  // negative values, which umlauts in an ANSI name can have.
  for (char& c : other)
    c = static_cast<char>(std::islower(static_cast<unsigned char>(c)) ? std::toupper(static_cast<unsigned char>(c))
                                                                       : std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(window_->FindControlByName(other), nullptr) << "case matters";
  // Member numbers are 1500 plus the control's position. With five controls, 1500 to 1504 would be
  // valid; the number just below and the one just past the end both give null.
  EXPECT_EQ(window_->GetControlByIndex(1500), controls[0]);
  EXPECT_EQ(window_->GetControlByIndex(1501), controls[1]);
  EXPECT_EQ(window_->GetControlByIndex(1499), nullptr);
  EXPECT_EQ(window_->GetControlByIndex(1500 + static_cast<int>(controls.size())), nullptr);
}

// Records the actions the window hands to its runner.
struct TActionTrace {
  // The window's callback holds the address of this object. A trace must therefore stay where it
  // was created, not be copied or moved, and has to outlive any action the window still runs.
  explicit TActionTrace(TLmxDataWindow& Window) {
    Window.OnRunAction = [this](TLmxDataWindow&, TNvxEasyModule&, bool Choose, bool Debug, int32_t Context,
                                const std::string& Text) {
      Runs.push_back(Text);
      EXPECT_FALSE(Choose);
      EXPECT_FALSE(Debug);
      LastContext = Context;
    };
  }
  std::vector<std::string> Runs;
  // Starts at -1 so that a context passed by the window can be told from "no action has run yet".
  int32_t LastContext = -1;
};

TEST_F(DataWindowTest, EnterAndExitActionsRunOnlyInAnEditMode) {
  window_->LoadAndBuildForm(FormFile());
  window_->OpenDataSets();
  TActionTrace trace(*window_);
  // Called before the enter and exit handlers are used; the other tests that count on such actions
  // do the same after opening the data sets.
  window_->RunOnOpen();
  TFieldProbe* probe = nullptr;
  // Keeps the first probe found; the null test stops later probes from replacing it.
  for (ILmxMaskControl* control : window_->MaskControls())
    if (probe == nullptr)
      probe = dynamic_cast<TFieldProbe*>(control);
  ASSERT_NE(probe, nullptr);
  const std::string name = probe->GetLmxName();
  struct TCase {
    const char* Mode;
    bool Edit, Append;
    std::vector<std::string> Expected;
  };
  // Double click and change run in all three modes, enter and exit only when one of the two flags
  // is set. The expected order is the order of the calls in the loop below.
  const TCase cases[] = {
      {"browse", false, false, {"DblClick " + name, "Change " + name}},
      {"edit", true, false, {"Enter " + name, "Exit " + name, "DblClick " + name, "Change " + name}},
      {"append", false, true, {"Enter " + name, "Exit " + name, "DblClick " + name, "Change " + name}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    window_->SetModes(c.Edit, c.Append);
    trace.Runs.clear();
    // Set anew for every mode so that the exit handler has something to clear. In browse mode it
    // clears the target too, although the exit action itself does not run there.
    window_->TabTarget() = {3, 0, 2, 0};
    // The handlers are called directly, without moving the focus, so the result depends on the
    // mode and not on whether the window is active.
    probe->GetOnEnter()(probe);
    probe->GetOnExit()(probe);
    EXPECT_FALSE(window_->TabTarget().IsSet()) << "leaving a control clears the tab target";
    probe->GetOnDblClick()(probe);
    window_->ControlChange(*probe);
    EXPECT_EQ(trace.Runs, c.Expected);
  }
  window_->SetModes(false, false);
  // With UseFormContext set, the runner gets the window's ObjectHandle as its context; 77 is an
  // arbitrary value that is easy to recognise.
  window_->UseFormContext = true;
  window_->ObjectHandle = 77;
  window_->ControlChange(*probe);
  EXPECT_EQ(trace.LastContext, 77) << "in the window's language object";

  window_->close();
  // After close() the handler is empty and must not be called, so only its absence is tested.
  EXPECT_FALSE(probe->GetOnEnter()) << "closing unhooks the controls";
  EXPECT_FALSE(window_->Table()->Active());
}

TEST_F(DataWindowTest, AMacroButtonRunsItsActionAfterTheClick) {
  const std::string file = ChangedForm([](TLmxMask& Form) {
    auto button = std::make_unique<TLmxMacroField>();
    button->Name = "Makro";
    button->Caption = "Los";
    button->Left = 10;
    button->Top = 1000;
    button->Right = 400;
    button->Bottom = 1100;
    button->Action = {atMacro, "Starte()"};
    Form.Pages.front()->Elements.push_back(std::move(button));
  });
  window_->LoadAndBuildForm(file);
  TActionTrace trace(*window_);
  ILmxMaskControl* button = window_->FindControlByName("Makro");
  ASSERT_NE(button, nullptr);
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  // The click is handled completely before mouseClick returns. An action run inside the click
  // would already be in the trace at the next line; the window queues it, and it arrives once
  // events are processed.
  QTest::mouseClick(&button->Widget(), Qt::LeftButton);
  EXPECT_TRUE(trace.Runs.empty()) << "not inside the click";
  // Waited for through GoogleTest: a QtTest wait would fail unseen here.
  EXPECT_TRUE(QTest::qWaitFor([&trace] { return !trace.Runs.empty(); })) << "the action runs after the click";
  ASSERT_EQ(trace.Runs.size(), 1u);
  EXPECT_EQ(trace.Runs.front(), "Starte()");
}

// Closes a window while a new record is being entered. If the record can be posted, the window
// closes and the table has one record more; if not, the window stays open with the entered values
// still there.
TEST_F(DataWindowTest, ClosingWhileAppendingPostsFirst) {
  struct TCase {
    const char* Name;
    bool PostFails;
  };
  for (const TCase& c : {TCase{"the post fails", true}, TCase{"the post succeeds", false}}) {
    SCOPED_TRACE(c.Name);
    auto window = NewWindow();
    window->LoadAndBuildForm(FormFile());
    window->OpenDataSets();
    auto& table = *window->Table();
    const int32_t count = table.GetRecordCount();
    // The exception takes the place of a failed write. Its text is what the user must see in the
    // message box.
    if (c.PostFails)
      table.BeforePost = [](platform::dataset::TDataSet&) { throw std::runtime_error("Schreibfehler"); };
    // A copy of the first record (but its number) under a new name.
    table.First();
    // The values are copied out before Append, since afterwards the fields belong to the new,
    // empty record. The column "Nr" is left out so that the new record does not claim the number
    // of the first one.
    std::vector<std::pair<std::string, std::string>> values;
    for (int32_t index = 0; index < table.FieldCount(); ++index)
      if (table.Fields()[index].FieldName() != "Nr")
        values.emplace_back(table.Fields()[index].FieldName(), table.Fields()[index].AsString());
    table.Append();
    for (const auto& [field, value] : values)
      table.FieldByName(field).SetAsString(value);
    // These two come after the copied values and replace them, so "Neu" identifies the record
    // later on.
    table.FieldByName("Name").SetAsString("Neu");
    table.FieldByName("Bild").SetAsString("Bild");
    window->SetModes(false, true);
    // A driver for this pass alone, so its records hold just the messages of this close, whatever
    // earlier passes showed.
    platform::ui::ModalDriver driver;
    driver.AnswerMessage(platform::ui::IdOk);
    window->show();
    window->close();
    if (c.PostFails) {
      EXPECT_TRUE(window->isVisible()) << "the window stays open";
      EXPECT_EQ(table.State(), platform::dataset::TDataSetState::dsInsert) << "nothing lost";
      EXPECT_EQ(table.FieldByName("Name").AsString(), "Neu");
      ASSERT_EQ(driver.Records().size(), 1u);
      EXPECT_EQ(driver.Records().front().Text, "Schreibfehler");
      // The hook is removed and the entry cancelled before the table is closed. Otherwise the
      // throwing hook or the open entry would still be in the way when the window is destroyed.
      table.BeforePost = nullptr;
      table.Cancel();
      table.Close();
      // A separate table object reads the count, so the result reflects what was stored and not
      // what the window's own table believes.
      nvx::dataset::TNvxTable fresh;
      fresh.SetDatabaseName("Beispiel");
      fresh.SetTableName("Kunden");
      fresh.Open();
      EXPECT_EQ(fresh.GetRecordCount(), count) << "the table is unchanged";
    } else {
      EXPECT_FALSE(window->Table()->Active()) << "closed";
      EXPECT_EQ(driver.Records().size(), 0u) << (driver.Records().empty() ? std::string() : driver.Records().front().Text.toStdString());
      nvx::dataset::TNvxTable fresh;
      fresh.SetDatabaseName("Beispiel");
      fresh.SetTableName("Kunden");
      fresh.Open();
      EXPECT_EQ(fresh.GetRecordCount(), count + 1);
    }
  }
}

// Three labels are built, of which "2x" is no valid member name because it begins with a digit. It
// keeps its control but gets no member, and one message reports it.
TEST_F(DataWindowTest, MembersSkipInvalidNamesAndReachTheirOwnControls) {
  const std::string file = ChangedForm([](TLmxMask& Form) {
    auto& elements = Form.Pages.front()->Elements;
    elements.clear();
    for (const char* name : {"Eins", "2x", "Drei"}) {
      auto label = CreateMaskElement(etLabel);
      label->Name = name;
      elements.push_back(std::move(label));
    }
  });
  window_->LoadAndBuildForm(file);
  // The title is quoted in the message about the invalid name, so it has to be set before the
  // members are collected.
  window_->setWindowTitle("Kunden");
  ASSERT_EQ(window_->MaskControls().size(), 3u) << "every element has its control";
  const std::vector<TLmxFormMember> members = window_->CollectFormMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].Name, "Eins");
  EXPECT_EQ(members[1].Name, "Drei");
  for (const TLmxFormMember& member : members) {
    SCOPED_TRACE(member.Name);
    // A member's Id must lead back to its own control. If members were numbered after the invalid
    // one was dropped, "Drei" would get 1501 and reach the control of "2x".
    ILmxMaskControl* control = window_->GetControlByIndex(member.Id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetLmxName(), member.Name) << "the member reaches its own control";
    EXPECT_EQ(member.ResultType, control->GetElementType());
  }
  // "Drei" is the third control, position 2, hence 1500 + 2; the number 1501 of the skipped
  // element stays unused.
  EXPECT_EQ(members[1].Id, 1502);
  ASSERT_EQ(driver_.Records().size(), 1u);
  EXPECT_EQ(driver_.Records().front().Caption, "Information");
  EXPECT_TRUE(driver_.Records().front().Text.startsWith(
      "Im Formular 'Kunden' kann das Formularelement '2x' nicht registriert werden"))
      << driver_.Records().front().Text.toStdString();
}

// Even a sound form file is refused when the window was given no table, and no control is left
// behind.
TEST_F(DataWindowTest, BuildingWithoutATableIsRefused) {
  TLmxDataWindow window;
  window.SetControlFactory(ProbeFactory());
  EXPECT_THROW(window.LoadAndBuildForm(FormFile()), std::exception);
  EXPECT_TRUE(window.MaskControls().empty());
}

// The window's client takes its widest and lowest element: shown whole where
// the screen allows, scrolled otherwise.
TEST_F(DataWindowTest, TheClientHoldsItsWidestElement) {
  struct TCase {
    const char* Name;
    int16_t Beyond; // how far the last element reaches past the page's right edge (form units)
  };
  for (const TCase& c : {TCase{"the Kunden form", 0}, TCase{"an element past the page", 2000},
                         TCase{"an element past the screen", 30000}}) {
    SCOPED_TRACE(c.Name);
    const std::string file = ChangedForm([&](TLmxMask& Form) {
      if (c.Beyond == 0)
        return;
      TLmxMaskElement& last = *Form.Pages.front()->Elements.back();
      // The element keeps its width and is moved as a whole, so that its right edge lies Beyond
      // units past the page.
      const int16_t width = static_cast<int16_t>(last.Right - last.Left);
      // Form coordinates are 16 bits wide: page width plus Beyond has to stay within 32767, or the
      // edge would turn negative. With Beyond at 30000 the page may be at most 2767 units wide.
      last.Right = static_cast<int16_t>(Form.Pages.front()->Width + c.Beyond);
      last.Left = static_cast<int16_t>(last.Right - width);
    });
    auto window = NewWindow();
    // The genuine controls are used here because some may choose a size of their own, which a
    // probe would not show.
    window->SetControlFactory(CreateFormMaskControl);
    window->LoadAndBuildForm(file);
    window->OpenDataSets();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(window->width(), screen.width());
    for (ILmxMaskControl* control : window->MaskControls()) {
      SCOPED_TRACE(control->GetLmxName());
      const QWidget& widget = control->Widget();
      EXPECT_TRUE(widget.parentWidget()->rect().contains(widget.geometry())) << "inside the client";
      // Translates the control's position into window coordinates, because its parent is the
      // scrolled client and not the window.
      const QRect shown(widget.mapTo(window.get(), QPoint(0, 0)), widget.size());
      // Controls that end within 40 pixels of the screen's right edge, or beyond it, may need
      // scrolling and are exempt. Those further to the left must lie wholly inside the window.
      if (shown.right() < screen.width() - 40) {
        EXPECT_TRUE(window->rect().contains(shown)) << "shown whole";
      }
    }
    if (c.Beyond == 0)
      window->grab().save(QString::fromStdString((std::filesystem::current_path() / "datawindow-kunden-fit.png").string()));
  }
}

// In the frame's area the window keeps the room its client wants: its title
// bar and borders come on top, and the client shows without scroll bars.
TEST_F(DataWindowTest, InAWindowAreaTheClientShowsWithoutScrollBars) {
  platform::ui::MdiHost area;
  area.resize(1280, 780);
  area.show();
  auto window = NewWindow();
  window->SetControlFactory(CreateFormMaskControl);
  window->LoadAndBuildForm(FormFile());
  window->OpenDataSets();
  // The window joins the area before it is shown, so that it appears as a child there with the
  // frame the area gives it.
  area.AddWindow(*window);
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  // Handles events that are still queued, such as late layout requests, so that the scroll bars
  // have reached their final state before they are looked at.
  QCoreApplication::sendPostedEvents();
  const auto* scroll = window->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  // The window is destroyed while the area that holds it still exists.
  window.reset();
}

// ---- commands, menus, tool bars, status bar, rights and user mode

QStringList TopCaptions(const QWidget& Menu) {
  // Lists the direct items only, in their order. Separators count as items and appear as empty
  // texts.
  QStringList captions;
  for (const QAction* item : Menu.actions())
    captions << item->text();
  return captions;
}

// Every item of Menu numbered Number (sub-menus included).
std::vector<QAction*> ItemsNumbered(const QWidget& Menu, int Number) {
  // Gives all matches and not just the first, so that a test can also notice a command that
  // appears twice or not at all.
  std::vector<QAction*> found;
  designers::ForEachMenuItem(Menu, [&](QAction& Item) {
    if (designers::ItemTag(Item) == Number)
      found.push_back(&Item);
  });
  return found;
}

// Checks the table of command numbers against the window's actions: each number must find an
// action, and that action's name and caption must equal the table's entries.
TEST_F(DataWindowTest, EveryCommandNumberNamesItsActionWithItsCaption) {
  const platform::ui::ActionList& actions = window_->Menus().Actions();
  for (const designers::TLmxCommandNumber& command : designers::LmxCommandNumbers()) {
    SCOPED_TRACE(command.Number);
    const QAction* action = actions.FindByTag(command.Number);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->objectName().toStdString(), command.Action);
    EXPECT_EQ(action->text().toStdString(), command.Caption);
  }
  // These actions exist by name but have no command number; their tag is 0, so a search by number
  // does not lead to them.
  for (const char* name : {"ActWindowTileHorizontal", "ActWindowMinimize"}) {
    const QAction* action = actions.FindByName(QString::fromUtf8(name));
    ASSERT_NE(action, nullptr) << name;
    EXPECT_EQ(platform::ui::ActionList::TagOf(*action), 0) << name << " has no number";
  }
  EXPECT_TRUE(ItemsNumbered(window_->Menus().UserModeMenuStandard(), 10426).empty()) << "not offered";
  // Standard items carry their commands' numbers, so that definitions find them.
  const std::vector<QAction*> next = ItemsNumbered(window_->Menus().UserModeMenuStandard(), 10526);
  ASSERT_EQ(next.size(), 1u);
  // Besides carrying the number, the menu item must be tied to the very same action object, so
  // that enabling or running the command works through the item.
  EXPECT_EQ(designers::ItemCommand(*next.front()), actions.FindByTag(10526));
  EXPECT_EQ(designers::ItemTag(*window_->Menus().NoUserModeToolBar().actions().front()), 10524);
}

TEST_F(DataWindowTest, UserModeMenusFollowTheFormsDefinitions) {
  struct TCase {
    const char* Name;
    std::function<void(TMenuFilter&)> Definition;
    uint8_t Level;
    QStringList TopItems; // empty: the standard user-mode menu's
    bool FirstEnabled;
  };
  // Covers no definition, a definition that is present but empty, and one with a single command.
  // An empty definition gives one disabled item without text, and a command without a caption
  // takes its action's caption.
  const TCase cases[] = {
      {"no filter", [](TMenuFilter&) {}, 1, {}, true},
      {"an explicit empty definition", [](TMenuFilter& Menu) { Menu.NoFilter = false; }, 2, {QString()}, false},
      {"one standard command without caption",
       [](TMenuFilter& Menu) {
         Menu.NoFilter = false;
         Menu.Items.push_back(TMenuFilter::CreateItem(10526));
         Menu.Items.back()->Command = 10526;
       },
       2,
       {QStringLiteral("&Nächster Datensatz")},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = ChangedForm([&](TLmxMask& Form) {
      Form.MenuFilter = std::make_unique<TMenuFilter>();
      c.Definition(*Form.MenuFilter);
    });
    auto window = NewWindow();
    window->LoadAndBuildForm(file);
    window->OpenDataSets();
    EXPECT_EQ(window->Menu(), &window->Menus().NoUserModeMenu()) << "design mode at first";
    window->SetUserMode(c.Level);
    ASSERT_EQ(window->Menu(), &window->Menus().UserModeMenu());
    // An empty list in the table means "as in the standard user-mode menu". The caption list with
    // one empty string is not empty and is compared as it stands.
    const QStringList expected = c.TopItems.isEmpty() ? TopCaptions(window->Menus().UserModeMenuStandard()) : c.TopItems;
    EXPECT_EQ(TopCaptions(*window->Menu()), expected);
    ASSERT_FALSE(window->Menu()->actions().isEmpty());
    EXPECT_EQ(window->Menu()->actions().front()->isEnabled(), c.FirstEnabled);
    // Going back to level 0 must restore both the menu and the tool bar of the design mode, not
    // just the menu.
    window->SetUserMode(0);
    EXPECT_EQ(window->Menu(), &window->Menus().NoUserModeMenu());
    EXPECT_EQ(window->GetToolBar(), &window->Menus().NoUserModeToolBar());
  }
  // A standard command's item runs the window's command.
  const std::string file = ChangedForm([](TLmxMask& Form) {
    Form.MenuFilter = std::make_unique<TMenuFilter>();
    Form.MenuFilter->NoFilter = false;
    Form.MenuFilter->Items.push_back(TMenuFilter::CreateItem(10526));
    Form.MenuFilter->Items.back()->Command = 10526;
  });
  window_->LoadAndBuildForm(file);
  window_->OpenDataSets();
  window_->SetUserMode(1);
  // Starts from the first record, so that triggering "next record" through the menu item must lead
  // to record 2.
  window_->Table()->First();
  window_->Menu()->actions().front()->trigger();
  EXPECT_EQ(window_->Table()->GetRecNo(), 2);
  EXPECT_EQ(window_->GetStatusBar()->findChildren<QLabel*>().size(), 5);
}

// "Formularansicht" is enabled while the form has a table page (TablePage 0
// names the first page): its menu item and tool button show that from the start.
// From the start, the page commands are enabled only with pages to go to,
// "Formularansicht" only with a table page.
TEST_F(DataWindowTest, TheFormViewItemsAreEnabledOnlyWithATablePage) {
  struct TCase {
    int16_t TablePage;
    int ExtraPages;
    bool Enabled;
  };
  // TablePage -1 means no table page, even when the form has a second page. With 0 the single page
  // is itself the table page, so the command is enabled without any page to turn to.
  for (const TCase& c : {TCase{-1, 0, false}, TCase{-1, 1, false}, TCase{0, 0, true}, TCase{1, 1, true}}) {
    SCOPED_TRACE(testing::Message() << c.TablePage << " " << c.ExtraPages);
    const std::string file = ChangedForm([&](TLmxMask& Form) {
      for (int extra = 0; extra < c.ExtraPages; ++extra) {
        auto page = std::make_unique<TLmxMaskPage>();
        page->Name = "Tabelle";
        page->Width = Form.Pages.front()->Width;
        page->Height = Form.Pages.front()->Height;
        Form.Pages.push_back(std::move(page));
      }
      Form.TablePage = c.TablePage;
    });
    auto window = NewWindow();
    window->LoadAndBuildForm(file);
    window->OpenDataSets();
    window->SetUserMode(2);
    EXPECT_EQ(window->Menus().ActionByName("ActViewForm")->isEnabled(), c.Enabled);
    // The menu item and the tool button are examined apart from the action, since both are objects
    // of their own that must follow its state.
    const std::vector<QAction*> items = ItemsNumbered(*window->Menu(), 10541);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items.front()->isEnabled(), c.Enabled);
    ASSERT_NE(window->GetToolBar(), nullptr);
    const std::vector<QAction*> buttons = ItemsNumbered(*window->GetToolBar(), 10541);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons.front()->isEnabled(), c.Enabled);
    // A window opens on its first page: "first" and "next" depend on there being more pages, while
    // "previous" is disabled in all four cases.
    const bool paged = c.ExtraPages > 0;
    EXPECT_EQ(window->Menus().ActionByName("ActViewFirstPage")->isEnabled(), paged);
    EXPECT_EQ(window->Menus().ActionByName("ActViewNextPage")->isEnabled(), paged);
    EXPECT_FALSE(window->Menus().ActionByName("ActViewPrevPage")->isEnabled());
  }
}

TEST_F(DataWindowTest, LevelOneTakesTheArrangementCommandsAndBorderIcons) {
  const Qt::WindowFlags borderIcons = Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
  struct TCase {
    uint8_t Level;
    bool Arranging;
  };
  window_->LoadAndBuildForm(FormFile());
  // The level goes 1, 2, 1, 0, so the commands and border icons are taken away twice and given
  // back twice. A change that worked in one direction only would show.
  for (const TCase& c : {TCase{1, false}, TCase{2, true}, TCase{1, false}, TCase{0, true}}) {
    SCOPED_TRACE(c.Level);
    window_->SetUserMode(c.Level);
    const QWidget& menu = *window_->Menu();
    for (int number : {24361, 24362, 24364, 24365}) {
      // Looks into the user-mode menu even at level 0, when the design-mode menu is the current
      // one; its items must follow the level all the same.
      const std::vector<QAction*> items = ItemsNumbered(window_->Menus().UserModeMenu(), number);
      ASSERT_EQ(items.size(), 1u) << number;
      EXPECT_EQ(items.front()->isVisible(), c.Arranging) << number;
      EXPECT_EQ(items.front()->isEnabled(), c.Arranging) << number;
    }
    const QAction* sideBySide = window_->Menus().Actions().FindByName(QStringLiteral("ActWindowTileHorizontal"));
    EXPECT_EQ(sideBySide->isEnabled(), c.Arranging);
    // The two checks together demand all or nothing: at level 1 none of the icon flags may remain,
    // at the other levels the full set must be there. One leftover flag would fail either way.
    EXPECT_EQ((window_->windowFlags() & borderIcons) == borderIcons, c.Arranging);
    EXPECT_EQ((window_->windowFlags() & borderIcons) == Qt::WindowFlags(), !c.Arranging);
    if (c.Level == 2) {
      ASSERT_NE(window_->GetWindowMenu(), nullptr);
      EXPECT_EQ(window_->GetWindowMenu()->title(), QStringLiteral("&Fenster"));
      EXPECT_EQ(window_->GetWindowMenu()->parent(), &menu);
    }
  }
  EXPECT_EQ(window_->GetWindowMenu(), nullptr) << "the design-mode menu has no window menu";
}

TEST_F(DataWindowTest, AFormThatMayNotCloseHasNoCloseCommandInUserMode) {
  // Finds the close command by its key instead of its caption, which depends on the language. Only
  // the platform's first key for closing is looked for, and a hidden action does not count.
  auto hasClose = [](TLmxDataWindow& Window) {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    for (const QAction* action : Window.systemMenu()->actions())
      if (action->isVisible() && !keys.isEmpty() && action->shortcuts().contains(keys.front()))
        return true;
    return false;
  };
  window_->LoadAndBuildForm(FormFile());
  window_->SetUserMode(2);
  EXPECT_TRUE(hasClose(*window_));
  auto closed = NewWindow();
  closed->LoadAndBuildForm(FormFile());
  // Set before the user mode is entered, so that the window knows about it when it arranges its
  // system menu and flags.
  closed->SetCanClose(false);
  closed->SetUserMode(2);
  EXPECT_FALSE(hasClose(*closed));
  EXPECT_FALSE(closed->windowFlags() & Qt::WindowCloseButtonHint);
  closed->show();
  closed->close();
  EXPECT_TRUE(closed->isVisible()) << "closing is refused in user mode";
}

TEST_F(DataWindowTest, RightsEnableTheRecordCommands) {
  struct TCase {
    uint8_t Rights;
    bool Append, Edit, Delete;
  };
  // The rights are bits that can be combined: 5 allows appending and deleting but not changing, 7
  // allows all three.
  const TCase cases[] = {{0, false, false, false}, {frAppend, true, false, false}, {frEdit, false, true, false},
                         {frDelete, false, false, true}, {5, true, false, true}, {7, true, true, true}};
  window_->LoadAndBuildForm(FormFile());
  window_->SetUserMode(2);
  auto enabled = [&](int Number) { return window_->Menus().Action(Number)->isEnabled(); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rights);
    window_->SetRights(c.Rights);
    EXPECT_EQ(window_->Rights(), c.Rights);
    // Several commands depend on one right: three on appending, one on changing and two on
    // deleting. They must switch together.
    for (int number : {10510, 10557, 10513})
      EXPECT_EQ(enabled(number), c.Append) << number;
    EXPECT_EQ(enabled(10511), c.Edit);
    for (int number : {10512, 10514})
      EXPECT_EQ(enabled(number), c.Delete) << number;
    const std::vector<QAction*> editItems = ItemsNumbered(*window_->Menu(), 10511);
    ASSERT_EQ(editItems.size(), 1u);
    EXPECT_EQ(editItems.front()->text(), QStringLiteral("Datensätze &ändern"));
    EXPECT_EQ(editItems.front()->isEnabled(), c.Edit) << "the menu item follows its command";
  }
}

TEST_F(DataWindowTest, TheStatusBarShowsTheRecordTheMarkAndTheSelection) {
  window_->LoadAndBuildForm(FormFile());
  window_->OpenDataSets();
  TLmxDataWndStatusBar& bar = window_->Menus().StatusBar();
  auto& table = *window_->Table();
  const int32_t count = table.GetRecordCount();
  // The steps below go as far as the third record and also need a last record that is not the
  // marked second one.
  ASSERT_GE(count, 3);
  auto run = [&](int Number) { window_->Menus().Action(Number)->trigger(); };
  struct TStep {
    const char* Name;
    int Command;
    QStringList Panels;
  };
  const auto all = QString::fromUtf8("Datensätze %1").arg(count);
  // The steps build on one another. The five panels are mark, position in the view, number in the
  // table, record count and view. With only the marked record shown, its position is 1 and the
  // count 1, while its number in the table is still 2.
  const TStep steps[] = {
      {"opened", 0, {"", "Sequenznummer 1", "Satznummer 1", all, "Alle"}},
      {"next", 10526, {"", "Sequenznummer 2", "Satznummer 2", all, "Alle"}},
      {"mark the second", 10516, {"*", "Sequenznummer 2", "Satznummer 2", all, "Alle"}},
      {"last", 10527, {"", QStringLiteral("Sequenznummer %1").arg(count), QStringLiteral("Satznummer %1").arg(count), all, "Alle"}},
      // The view's records show their marks.
      {"marked only", 10540, {"*", "Sequenznummer 1", "Satznummer 2", QString::fromUtf8("Datensätze 1"), "Auswahl"}},
      // The record shown stays, and so does its mark.
      {"all records", 10549, {"*", "Sequenznummer 2", "Satznummer 2", all, "Alle"}},
      {"the next is unmarked", 10526, {"", "Sequenznummer 3", "Satznummer 3", all, "Alle"}},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    if (step.Command != 0)
      run(step.Command);
    QStringList panels;
    for (int panel = 0; panel < 5; ++panel)
      panels << bar.PanelText(panel);
    EXPECT_EQ(panels, step.Panels);
  }
  // Moves the table directly, without a window command, so the bar has to learn of it from the
  // data set.
  table.Last();
  EXPECT_EQ(bar.PanelText(2), QStringLiteral("Satznummer %1").arg(count)) << "a scroll by anyone updates it";

  // A record being entered and a table without records have no numbers.
  window_->SetRights(frAppend | frEdit | frDelete);
  const QString newRecord = QString::fromUtf8("Neuer Datensatz");
  // These states are cumulative as well. Cancelling a new record leads to the last one, and
  // running 10510 again leaves the append mode instead of starting another record. In an empty
  // table there is neither a position nor a number, though a record being entered still shows as
  // new.
  const struct {
    const char* Name;
    std::function<void()> Act;
    QStringList Panels;
  } states[] = {
      {"first record", [&] { table.First(); }, {"", "Sequenznummer 1", "Satznummer 1", all, "Alle"}},
      {"new record", [&] { run(10510); }, {"", newRecord, "", all, "Alle"}},
      {"after cancel", [&] { table.Cancel(); },
       {"", QStringLiteral("Sequenznummer %1").arg(count), QStringLiteral("Satznummer %1").arg(count), all, "Alle"}},
      {"append mode left", [&] { run(10510); },
       {"", QStringLiteral("Sequenznummer %1").arg(count), QStringLiteral("Satznummer %1").arg(count), all, "Alle"}},
      {"emptied", [&] { table.EmptyTable(); }, {"", "", "", QString::fromUtf8("Datensätze 0"), "Alle"}},
      {"new record in the empty table", [&] { run(10510); }, {"", newRecord, "", QString::fromUtf8("Datensätze 0"), "Alle"}},
      {"cancelled there", [&] { table.Cancel(); }, {"", "", "", QString::fromUtf8("Datensätze 0"), "Alle"}},
  };
  for (const auto& state : states) {
    SCOPED_TRACE(state.Name);
    state.Act();
    QStringList panels;
    for (int panel = 0; panel < 5; ++panel)
      panels << bar.PanelText(panel);
    // Joined into one string so that a failure prints all five panels in readable form, with the
    // empty ones visible between the bars.
    EXPECT_EQ(panels.join(" | ").toStdString(), state.Panels.join(" | ").toStdString());
  }
  EXPECT_TRUE(driver_.Records().empty());

  struct THint {
    int X;
    const char* Starts;
  };
  // Each pair stands on both sides of a panel's border: 20 still belongs to the first panel and 21
  // to the second, then 220 and 221, 420 and 421, 620 and 621.
  for (const THint& hint : {THint{0, "Aktueller Datensatz"}, THint{20, "Aktueller Datensatz"}, THint{21, "Position"},
                            THint{220, "Position"}, THint{221, "Physikalische"}, THint{420, "Physikalische"},
                            THint{421, "Anzahl"}, THint{620, "Anzahl"}, THint{621, "Ansicht"}}) {
    SCOPED_TRACE(hint.X);
    EXPECT_TRUE(TLmxDataWndStatusBar::HintAt(hint.X).startsWith(QString::fromUtf8(hint.Starts)));
  }
}

// ---- keyboard navigation, timer and references

// Whether Condition comes true within five seconds while the events run
// (QtTest's QTRY macros report to QtTest, which these tests do not read).
bool EventuallyTrue(const std::function<bool()>& Condition) { return QTest::qWaitFor(Condition, 5000); }

// The focus widget's mask control name ("" for none).
std::string FocusedName() {
  // The focus may be on an inner widget of a composite control, so the search climbs through the
  // parents until it meets a mask control.
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget())
    if (const ILmxMaskControl* control = controls::AsMaskControl(widget))
      return control->GetLmxName();
  return {};
}

int32_t EngineRecordCount() {
  // Opens a new table on each call, so a record that is being entered in the window but not yet
  // posted is not counted.
  nvx::dataset::TNvxTable fresh;
  fresh.SetDatabaseName("Beispiel");
  fresh.SetTableName("Kunden");
  fresh.Open();
  return fresh.GetRecordCount();
}

// The registered controls that take the focus, in tab order.
std::vector<ILmxMaskControl*> TabStops(const TLmxDataWindow& Window) {
  std::vector<ILmxMaskControl*> stops;
  // Keeps the order of MaskControls(). A control must accept the focus and be enabled both as a
  // widget and by its own setting, or the tests would aim at a stop that the keyboard passes over.
  for (ILmxMaskControl* control : Window.MaskControls())
    if (controls::IsTabStopMaskControl(control->Widget()) && control->Widget().isEnabled() && control->GetLmxEnabled())
      stops.push_back(control);
  return stops;
}

TEST_F(DataWindowTest, EnterMovesOnAndAfterTheLastFieldAppendsOrGoesToTheNextRecord) {
  struct TCase {
    const char* Mode;
    bool Edit, Append;
    bool FromLast;
    Qt::KeyboardModifiers Modifiers;
    int Moved;          // tab stops the focus moves on (0: stays)
    int RecNo;          // the table's position afterwards (0: a new record)
    int32_t Added;      // records added in the engine
  };
  // Enter moves one stop on in every mode. After the last field it wraps to the first, and the
  // mode decides about the record: browsing stays on record 1, editing goes to record 2, appending
  // stores the record and starts a new one. Ctrl+Enter changes neither focus nor record.
  const TCase cases[] = {
      {"browse, middle", false, false, false, Qt::NoModifier, 1, 1, 0},
      {"browse, last", false, false, true, Qt::NoModifier, 1, 1, 0},
      {"edit, last", true, false, true, Qt::NoModifier, 1, 2, 0},
      {"append, last", false, true, true, Qt::NoModifier, 1, 0, 1},
      {"append, middle", false, true, false, Qt::NoModifier, 1, 0, 0},
      {"ctrl+enter, last", true, false, true, Qt::ControlModifier, 0, 1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    auto window = NewWindow();
    window->SetControlFactory(CreateFormMaskControl);
    window->LoadAndBuildForm(FormFile());
    window->OpenDataSets();
    window->RunOnOpen();
    auto& table = *window->Table();
    table.First();
    const int32_t count = EngineRecordCount();
    if (c.Append) {
      std::vector<std::pair<std::string, std::string>> values;
      for (int32_t index = 0; index < table.FieldCount(); ++index)
        if (table.Fields()[index].FieldName() != "Nr")
          values.emplace_back(table.Fields()[index].FieldName(), table.Fields()[index].AsString());
      // The new record is filled completely from the first one, as in the test for closing, so
      // that posting it is not refused for a missing value.
      table.Append();
      for (const auto& [field, value] : values)
        table.FieldByName(field).SetAsString(value);
      table.FieldByName("Name").SetAsString("Neu");
      table.FieldByName("Bild").SetAsString("Bild");
    } else if (c.Edit) {
      table.Edit();
    }
    window->SetModes(c.Edit, c.Append);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::vector<ILmxMaskControl*> stops = TabStops(*window);
    ASSERT_GE(stops.size(), 3u);

    // For the middle cases the second stop is used, so with at least three stops the move by one
    // does not reach the end and wrap around.
    const size_t from = c.FromLast ? stops.size() - 1 : 1;
    stops[from]->Widget().setFocus();
    ASSERT_EQ(FocusedName(), stops[from]->GetLmxName());

    QTest::keyClick(&stops[from]->Widget(), Qt::Key_Return, c.Modifiers);
    // The remainder makes the last stop lead back to the first: with 8 stops, (7 + 1) % 8 is 0.
    EXPECT_EQ(FocusedName(), stops[(from + static_cast<size_t>(c.Moved)) % stops.size()]->GetLmxName());
    // A move that was requested by the key must be finished when the key has been handled, with
    // nothing left waiting.
    EXPECT_EQ(window->PendingMove(), 0);
    // In the insert state there is no record number to compare, so the table's state is checked
    // instead.
    if (c.RecNo == 0)
      EXPECT_EQ(table.State(), platform::dataset::TDataSetState::dsInsert);
    else
      EXPECT_EQ(table.GetRecNo(), c.RecNo);
    EXPECT_EQ(EngineRecordCount(), count + c.Added) << "read through the engine";
    if (c.Append)
      table.Cancel();
    else if (c.Edit)
      table.Cancel();
  }
}

TEST_F(DataWindowTest, CtrlEndAndCtrlHomeGoToTheLastAndFirstRecord) {
  window_->SetControlFactory(CreateFormMaskControl);
  window_->LoadAndBuildForm(FormFile());
  window_->OpenDataSets();
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  auto& table = *window_->Table();
  const std::vector<ILmxMaskControl*> stops = TabStops(*window_);
  ASSERT_FALSE(stops.empty());
  stops.front()->Widget().setFocus();
  struct TStep {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int RecNo;
  };
  // The steps follow each other: Ctrl+End goes to the last record, Home without Ctrl must leave it
  // there, and Ctrl+Home returns to the first.
  for (const TStep& step : {TStep{Qt::Key_End, Qt::ControlModifier, table.GetRecordCount()},
                            TStep{Qt::Key_Home, Qt::NoModifier, table.GetRecordCount()},
                            TStep{Qt::Key_Home, Qt::ControlModifier, 1}}) {
    SCOPED_TRACE(step.Key);
    QTest::keyClick(&stops.front()->Widget(), step.Key, step.Modifiers);
    EXPECT_EQ(table.GetRecNo(), step.RecNo);
  }
}

TEST_F(DataWindowTest, ATabTargetSetInAnExitActionSendsTheNextTabThereOnce) {
  const std::string file = ChangedForm([](TLmxMask& Form) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = "Zweite";
    page->Width = Form.Pages.front()->Width;
    page->Height = Form.Pages.front()->Height;
    // Four fields one below the other without overlap: the first covers 300 to 500, the fourth
    // 1200 to 1400. Four are needed so that the target, the third, still has a successor for the
    // second Tab.
    for (int n = 1; n <= 4; ++n) {
      auto field = CreateMaskElement(etInput);
      field->Name = "Zweite" + std::to_string(n);
      dynamic_cast<TLmxMaskField&>(*field).ColumnName = "Name";
      field->Left = 100;
      field->Right = 1000;
      field->Top = static_cast<int16_t>(n * 300);
      field->Bottom = static_cast<int16_t>(n * 300 + 200);
      page->Elements.push_back(std::move(field));
    }
    Form.Pages.push_back(std::move(page));
  });
  window_->LoadAndBuildForm(file);
  window_->OpenDataSets();
  // The probes are labels, which do not take the focus by themselves; without this they would not
  // count as tab stops.
  for (ILmxMaskControl* control : window_->MaskControls())
    if (auto* probe = dynamic_cast<TFieldProbe*>(control))
      probe->setFocusPolicy(Qt::StrongFocus);
  // Collects the stops of the first page by leaving out those whose names begin with "Zweite".
  std::vector<ILmxMaskControl*> first;
  for (ILmxMaskControl* control : TabStops(*window_))
    if (control->GetLmxName().rfind("Zweite", 0) != 0)
      first.push_back(control);
  ASSERT_GE(first.size(), 3u);
  std::vector<std::string> runs;
  // Stands in for a program that redirects the Tab key from within an exit action. The four
  // numbers are control forward, control backward, page forward and page backward, so 3, 0, 2, 0
  // means the third control of page 2 when going forward.
  window_->OnRunAction = [&](TLmxDataWindow& Window, TNvxEasyModule&, bool, bool, int32_t, const std::string& Text) {
    runs.push_back(Text);
    if (Text == "Exit " + first[0]->GetLmxName())
      Window.SetTabTarget(3, 0, 2, 0);
  };
  window_->RunOnOpen();
  // Exit actions run only in an edit mode; without this the target would not be set at all.
  window_->SetModes(true, false);
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTabWidget* pages = window_->PageControl();
  ASSERT_NE(pages, nullptr);

  first[0]->Widget().setFocus();
  ASSERT_EQ(FocusedName(), first[0]->GetLmxName());
  QTest::keyClick(&first[0]->Widget(), Qt::Key_Tab);
  EXPECT_EQ(pages->currentIndex(), 1) << "page 2";
  EXPECT_EQ(FocusedName(), "Zweite3") << "its third control";
  EXPECT_FALSE(window_->TabTarget().IsSet()) << "forgotten after one exit";
  // The target must be applied before the focus moves. If the focus first went to the next control
  // and then jumped, that control's exit action would be in the list.
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "Exit " + first[1]->GetLmxName()), 0)
      << "the control passed over never had the focus";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(FocusedName(), "Zweite4") << "the next Tab goes its own way";

  // Shift+Tab takes the backward target.
  window_->ShowPage(1, pages);
  first[2]->Widget().setFocus();
  // Set directly this time: going backward leads to control 1 of page 2, and the forward half
  // stays 0.
  window_->SetTabTarget(0, 1, 0, 2);
  QTest::keyClick(&first[2]->Widget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(FocusedName(), "Zweite1");
}

// A timer may fire while a program is halted in the debugger. Its action must then be dropped,
// because running it would start a second program on top of the halted one.
TEST_F(DataWindowTest, TheTimerActionWaitsWhileAProgramIsPaused) {
  window_->LoadAndBuildForm(FormFile());
  TActionTrace trace(*window_);
  TNvxEasyScripting host;
  window_->Module().Scripting = &host;
  window_->ControlTimer("Tick");
  EXPECT_EQ(trace.Runs, std::vector<std::string>{"Tick"});
  // Called from within DebugPaused, so the timer fires at exactly the moment the host reports the
  // paused state.
  host.OnDebugMessageLoop = [&](TNvxEasyScripting& Host) {
    EXPECT_EQ(Host.DebugState(), TEasyDebugState::edsPaused);
    window_->ControlTimer("Tick");
  };
  host.DebugPaused(0);
  EXPECT_EQ(trace.Runs.size(), 1u) << "not while paused";
  // An empty action text starts nothing, even though no program is paused any more.
  window_->ControlTimer("");
  EXPECT_EQ(trace.Runs.size(), 1u);
}

TEST_F(DataWindowTest, AFormsTimerRunsItsActionThroughTheWindow) {
  const std::string file = ChangedForm([](TLmxMask& Form) {
    auto timer = std::make_unique<TLmxTimerElement>();
    timer->Name = "Uhr";
    timer->Action.Kind = atMacro;
    timer->Action.Text = "Tick";
    Form.Pages.front()->AddElement(std::move(timer));
  });
  window_->SetControlFactory(CreateFormMaskControl);
  window_->LoadAndBuildForm(file);
  TActionTrace trace(*window_);
  auto* timer = dynamic_cast<controls::TLmxTimer*>(window_->FindControlByName("Uhr"));
  ASSERT_NE(timer, nullptr);
  // The tick is called directly, so the test does not depend on an interval running out.
  timer->Tick();
  EXPECT_EQ(trace.Runs, std::vector<std::string>{"Tick"});
}

TEST_F(DataWindowTest, AReferenceOpensOnlyLinksAndDocumentsThatAreNoPrograms) {
  const std::string file = ChangedForm([](TLmxMask& Form) {
    auto& elements = Form.Pages.front()->Elements;
    elements.clear();
    auto reference = CreateMaskElement(etReference);
    reference->Name = "Verweis";
    reference->Left = 100;
    reference->Right = 2000;
    reference->Top = 100;
    reference->Bottom = 400;
    elements.push_back(std::move(reference));
  });
  // Creates a small file, with the owner's execute bit if asked. That way one file can be refused
  // for its name and another, "Lauf.txt", for its permission although its name looks harmless.
  auto write = [&](const std::string& Name, bool Executable) {
    std::ofstream(dir_.File(Name)) << "x";
    if (Executable)
      std::filesystem::permissions(dir_.File(Name), std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  };
  write("Brief.pdf", false);
  write("start.sh", false);
  write("Lauf.txt", true);
  write("Brief.desktop", false);
  std::filesystem::create_directory(dir_.File("Ordner"));

  window_->LoadAndBuildForm(file);
  auto* reference = dynamic_cast<controls::TLmxReferenceLabel*>(window_->FindControlByName("Verweis"));
  ASSERT_NE(reference, nullptr);
  std::vector<QString> opened;
  // Takes the place of the real opener and notes what it would have been given, so that no browser
  // or viewer starts during the test.
  window_->OpenDocument = [&](const QString& Target) { opened.push_back(Target); };
  const QString folder = QString::fromStdString(dir_.Path().string());
  struct TCase {
    std::string Action;
    QString Opened; // empty: refused
  };
  // Web and mail addresses pass unchanged. A file name, whether relative, absolute or given as a
  // file address, ends up as the full path, with relative names found in the folder of the form
  // file. Programs, folders, missing files and other schemes are refused.
  const TCase cases[] = {
      {"https://example.org/a?b=1", "https://example.org/a?b=1"},
      {"http://example.org", "http://example.org"},
      {"mailto:info@example.org", "mailto:info@example.org"},
      {"Brief.pdf", folder + "/Brief.pdf"},
      {dir_.File("Brief.pdf"), folder + "/Brief.pdf"},
      {"file://" + dir_.File("Brief.pdf"), folder + "/Brief.pdf"},
      {"start.sh", ""},
      {"Lauf.txt", ""},
      {"Brief.desktop", ""},
      {"Ordner", ""},
      {"/bin/sh", ""},
      {"file:///bin/sh", ""},
      {"ftp://example.org/x", ""},
      {"javascript:alert(1)", ""},
      {"$(touch gemacht)", ""},
      {"Fehlt.pdf", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Action);
    reference->SetActionType(controls::TLmxActionType::atUrl);
    reference->SetOnClickAction(c.Action);
    opened.clear();
    // The driver collects messages over all cases, so the number before the click is needed to see
    // that this refusal added exactly one.
    const size_t messages = driver_.Records().size();
    window_->ReferenceClick(*reference);
    if (c.Opened.isEmpty()) {
      EXPECT_TRUE(opened.empty());
      EXPECT_EQ(driver_.Records().size(), messages + 1) << "the refusal is shown";
    } else {
      EXPECT_EQ(opened, std::vector<QString>{c.Opened});
    }
  }
  // The text "$(touch gemacht)" would have created this file if it had ever reached a shell.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("gemacht")));

  // A macro reference runs queued, after the click.
  TActionTrace trace(*window_);
  reference->SetActionType(controls::TLmxActionType::atMacro);
  reference->SetOnClickAction("Zeige()");
  opened.clear();
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QTest::mouseClick(&reference->Widget(), Qt::LeftButton);
  EXPECT_TRUE(trace.Runs.empty()) << "not inside the click";
  // Waits until the queued action has run; an ASSERT, because the next line reads the first entry.
  ASSERT_TRUE(EventuallyTrue([&] { return trace.Runs.size() == 1; }));
  EXPECT_EQ(trace.Runs.front(), "Zeige()");
  EXPECT_TRUE(opened.empty());
}

// ---- the keys once more under a real X server, typed by xdotool

constexpr char kXvfbChildVariable[] = "NVX_DATAWINDOW_XVFB_CHILD";

// An X server of its own on a free display, ended with the object.
class TXvfbServer {
public:
  TXvfbServer() {
    process_.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    // With -displayfd the server picks a free display itself and writes its number to the given
    // descriptor, here standard output. Test runs at the same time therefore do not collide over a
    // fixed number.
    process_.setArguments({"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    process_.start();
    if (!process_.waitForStarted(10000))
      return;
    // Reads until a full line has arrived, since the number could come in pieces. The loop also
    // ends when nothing arrives within ten seconds; the line is then empty and so is Display().
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    display_ = QString::fromLatin1(process_.readLine()).trimmed();
  }
  ~TXvfbServer() {
    // Asks the server to end, gives it five seconds and only then kills it. The last wait lets the
    // process finish before the QProcess object is destroyed.
    process_.terminate();
    if (!process_.waitForFinished(5000))
      process_.kill();
    process_.waitForFinished(5000);
  }
  // ":N", empty when the server did not start.
  QString Display() const { return display_.isEmpty() ? QString() : QStringLiteral(":") + display_; }

private:
  QProcess process_;
  QString display_;
};

// The Qt platform is fixed when an application starts, so the keys are tested in a child: the same
// test program, started with the xcb platform on a private X server and limited to one test.
TEST_F(DataWindowTest, KeysTypedUnderARealXServerMoveAndAppendAsOffscreen) {
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
      QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "Xvfb or xdotool is not installed (tools/setup installs both)";
  // Declared before the child process and thus destroyed after it, so the display remains for as
  // long as the child runs.
  const TXvfbServer server;
  ASSERT_FALSE(server.Display().isEmpty()) << "Xvfb did not start";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("DISPLAY"), server.Display());
  environment.insert(QString::fromLatin1(kXvfbChildVariable), QStringLiteral("1"));
  // The X platform's session-bus library keeps an allocation to the exit,
  // which the leak check would report as ours; the offscreen runs check the
  // window's own allocations.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  // Added behind options that are already set, so those stay in force for the child.
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     sanitizer.isEmpty() ? QStringLiteral("detect_leaks=0") : sanitizer + QStringLiteral(":detect_leaks=0"));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The child's test is marked as disabled to keep it out of ordinary runs, so the filter alone
  // would not start it; the second option is needed as well.
  child.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=DataWindowTest.DISABLED_KeysUnderXvfb", "--gtest_also_run_disabled_tests"});
  ASSERT_TRUE(child.waitForFinished(180000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // An exit code of 0 is not enough: a filter that matches nothing, or a skipped test, also ends
  // with 0. This line appears just when one test really ran and passed.
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// Run by the test above in a child on the X server: Enter, Ctrl+Enter and a
// Tab with a tab target, typed as a user types them.
TEST_F(DataWindowTest, DISABLED_KeysUnderXvfb) {
  // Also protects a run by hand with disabled tests switched on, where no X server of this kind
  // would be there to receive the keys.
  if (qEnvironmentVariableIsEmpty(kXvfbChildVariable))
    GTEST_SKIP() << "runs only under the X server of KeysTypedUnderARealXServerMoveAndAppendAsOffscreen";
  // Returns when xdotool has sent the key, which may be before the window has handled it. The
  // checks after it therefore wait with EventuallyTrue. The ASSERT inside leaves just this lambda,
  // not the test.
  auto type = [](const char* Keys) {
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {"key", "--clearmodifiers", Keys}), 0) << Keys;
  };
  window_->SetControlFactory(CreateFormMaskControl);
  window_->LoadAndBuildForm(FormFile());
  window_->OpenDataSets();
  std::vector<ILmxMaskControl*> stops = TabStops(*window_);
  ASSERT_GE(stops.size(), 3u);
  // The program behind the action "Ziel": forward to control 2, where page 0 means the current
  // page.
  window_->OnRunAction = [&](TLmxDataWindow& Window, TNvxEasyModule&, bool, bool, int32_t, const std::string& Text) {
    if (Text == "Ziel")
      Window.SetTabTarget(2, 0, 0, 0);
  };
  window_->RunOnOpen();
  auto& table = *window_->Table();
  table.First();
  const int32_t count = EngineRecordCount();
  std::vector<std::pair<std::string, std::string>> values;
  // Every column but the number is copied, the name included; the record merely has to be complete
  // enough to be stored.
  for (int32_t index = 0; index < table.FieldCount(); ++index)
    if (table.Fields()[index].FieldName() != "Nr")
      values.emplace_back(table.Fields()[index].FieldName(), table.Fields()[index].AsString());
  table.Append();
  for (const auto& [field, value] : values)
    table.FieldByName(field).SetAsString(value);
  table.FieldByName("Bild").SetAsString("Bild");
  window_->SetModes(false, true);
  window_->show();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));

  stops.back()->Widget().setFocus();
  // Under a real X server the focus change is confirmed by events, so the test waits for it before
  // typing; otherwise the key could go to another control.
  ASSERT_TRUE(EventuallyTrue([&] { return FocusedName() == stops.back()->GetLmxName(); })) << FocusedName();
  type("Return");
  EXPECT_TRUE(EventuallyTrue([&] { return EngineRecordCount() == count + 1; })) << EngineRecordCount();
  EXPECT_TRUE(EventuallyTrue([&] { return FocusedName() == stops.front()->GetLmxName(); })) << FocusedName();
  EXPECT_EQ(table.State(), platform::dataset::TDataSetState::dsInsert) << "the next new record";

  // Ctrl+Enter stays; the Enter after it moves one control on.
  type("ctrl+Return");
  // Typed at once after Ctrl+Enter from the first stop. If Ctrl+Enter had moved the focus as well,
  // this Enter would lead to the third stop and the check for the second would fail.
  type("Return");
  EXPECT_TRUE(EventuallyTrue([&] { return FocusedName() == stops[1]->GetLmxName(); })) << FocusedName();

  // A tab target set by the exit action: back to the second control in tab
  // order instead of on.
  auto* edit = dynamic_cast<controls::TLmxDBEdit*>(stops[1]);
  ASSERT_NE(edit, nullptr);
  // Given to the control while it has the focus, so leaving it by Tab is the first exit that runs
  // "Ziel".
  edit->SetOnExitAction("Ziel");
  const std::vector<QWidget*> order = controls::GetMaskTabOrderList(*stops[1]->Widget().parentWidget());
  ASSERT_GE(order.size(), 2u);
  const std::string second = controls::AsMaskControl(order[1])->GetLmxName();
  // The target must differ from the stop that Tab would reach anyway, or the test could not tell a
  // followed target from an ignored one.
  ASSERT_NE(second, stops[2]->GetLmxName());
  type("Tab");
  EXPECT_TRUE(EventuallyTrue([&] { return FocusedName() == second; })) << FocusedName();
  // The next new record is still being entered; cancelling it keeps the end of the test from
  // having to post it.
  table.Cancel();
}

} // namespace
} // namespace nvx::forms
