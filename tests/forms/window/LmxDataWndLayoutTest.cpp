// The data window's layout over the sample project: a window with one grid
// of three columns saves its columns' order and widths, its index and its
// page into its configuration when it closes, and a window opened again with
// that configuration shows the grid as it was left; the pages of a form and
// of a page control on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QPointer>
#include <QTabBar>
#include <QTest>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "controls/grid/LmxControlsGrid.h"
#include "controls/layout/LmxControlsPages.h"
#include "controls/static/LmxControlsLabel.h"
#include "examples/sample/SampleProject.h"
#include "forms/config/LmxDataWndConfig.h"
#include "forms/model/LmxMask.h"
#include "forms/window/LmxDataWnd.h"
#include "forms/window/LmxDataWndFormats.h"
#include "foundation/NvxPageMan.h"
#include "foundation/hvUtils.h"
#include "tests/support/TempDir.h"

namespace nvx::forms {
namespace {

// A grid over the window's table with the columns Name, Vorname and Ort.
std::unique_ptr<TLmxMaskElement> LayoutGridElement(const char* Name) {
  // CreateMaskElement hands back the base type. The cast is to a reference, so an element of
  // another type would throw std::bad_cast here and fail the test, instead of leaving a null
  // pointer to trip over later.
  auto element = CreateMaskElement(etConnection);
  auto& grid = dynamic_cast<TLmxConnectionField&>(*element);
  grid.Name = Name;
  grid.Left = 100;
  grid.Top = 100;
  grid.Right = 6000;
  grid.Bottom = 3000;
  // "#" stands for the window's own table. A test that wants a grid over another table overwrites
  // this with that table's name after the call.
  grid.TableName = "#";
  auto headers = std::make_unique<TLmxMaskPage>();
  auto columns = std::make_unique<TLmxMaskPage>();
  // One loop fills both pages, so the header and the field of a column sit at the same position on
  // their pages. The prefixes keep the element names apart: "Ort" gives the header KopfOrt and the
  // field SpalteOrt.
  for (const char* column : {"Name", "Vorname", "Ort"}) {
    auto header = std::make_unique<TLmxLabelElement>();
    header->Name = std::string("Kopf") + column;
    header->Caption = column;
    header->Right = 1400;
    headers->AddElement(std::move(header));
    auto field = std::make_unique<TLmxInputField>();
    field->Name = std::string("Spalte") + column;
    field->ColumnName = column;
    columns->AddElement(std::move(field));
  }
  // The order of the two AddPage calls matters: the page of headers comes first, the page of
  // column fields second. Clearing beforehand makes sure that these two are the pages at positions
  // 0 and 1.
  grid.SubForm()->ClearPages();
  grid.SubForm()->AddPage(std::move(headers));
  grid.SubForm()->AddPage(std::move(columns));
  return element;
}

// Runs the engine on a page manager of its own and keeps project, data and forms in a temporary
// directory. The directory is a member, so it is removed after the destructor's body has released
// the database and stopped the engine.
class DataWindowLayoutTest : public ::testing::Test {
protected:
  // The replaced manager is kept so that it can be put back afterwards. The start is checked with
  // EXPECT because the ASSERT macros return from the function and cannot be used in a constructor.
  DataWindowLayoutTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  ~DataWindowLayoutTest() override {
    // Teardown runs against the order of setup: the database goes while the engine still runs, the
    // engine stops on the manager it was started with, and then the earlier manager returns.
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    std::string message;
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
    // project's being there. The message filled by the call is printed with the failure.
    ASSERT_TRUE(nvxsample::MakeSampleProject(dir_.File("Beispiel"), false, message)) << message;
    database_ = std::make_unique<nvx::dataset::TNvxDatabase>();
    database_->SetDatabaseName("Beispiel");
    database_->SetLocation(dir_.File("Beispiel") + "/Daten");
    database_->SetPrivateDir(dir_.File("private"));
  }

  // A form of one grid named GridName, saved as a file.
  std::string GridForm(const char* GridName) {
    // The file takes its name from the grid, so GridForm("Liste") writes Liste.frm and a second
    // call with the same name writes that file anew. The form has a single page, which is why its
    // window gets no page control.
    TLmxMask form;
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = "Kunden";
    page->AddElement(LayoutGridElement(GridName));
    form.ClearPages();
    form.AddPage(std::move(page));
    const std::string file = dir_.File(std::string(GridName) + ".frm");
    SaveFormFile(form, file);
    return file;
  }

  // A window over Kunden with Form and Configuration; closing frees it.
  QPointer<TLmxDataWindow> OpenWindow(const std::string& Form, TLmxDataWindowConfiguration& Configuration) {
    // The configuration is passed by address and written when the window closes, so the caller's
    // object must outlive the window. Table and configuration are set before the form is built,
    // and the data sets are opened before the window is shown.
    auto* window = new TLmxDataWindow;
    window->ElementName = "Kunden.Formular";
    auto table = std::make_unique<nvx::dataset::TNvxTable>();
    table->SetDatabaseName("Beispiel");
    table->SetTableName("Kunden");
    window->SetTable(std::move(table));
    window->SetWindowConfiguration(&Configuration);
    window->LoadAndBuildForm(Form);
    window->OpenDataSets();
    window->show();
    // EXPECT is used because the function returns a value, which rules out the ASSERT macros. A
    // window that is not exposed in time is reported, but the pointer is still returned.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    return window;
  }

  static controls::TLmxDataGrid& GridOf(TLmxDataWindow& Window) {
    // The first grid among the window's controls is taken, which is enough for forms with one
    // grid. Without a grid the exception ends the test as failed, so callers need no check of
    // their own.
    for (ILmxMaskControl* control : Window.MaskControls())
      if (auto* grid = dynamic_cast<controls::TLmxDataGrid*>(control))
        return *grid;
    throw std::runtime_error("no grid");
  }

  static void Close(QPointer<TLmxDataWindow>& Window) {
    // close() leaves the deletion to a posted event. Sending the DeferredDelete events by hand
    // carries it out at once, without returning to an event loop, and the QPointer turning null
    // proves that the window has gone.
    Window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Window.isNull());
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<nvx::dataset::TNvxDatabase> database_;

private:
  // Owns the page manager that was in place before the fixture, until the destructor hands it
  // back.
  std::unique_ptr<TNvxPageManager> savedManager_;
};

// Column captions and widths in their order.
std::vector<std::pair<std::string, int32_t>> LayoutColumns(const TLmxGridLayout& Layout) {
  // Reduces a layout to what the tests compare, so differences in other fields of a column do not
  // count. The position in the vector is the column's place in the grid.
  std::vector<std::pair<std::string, int32_t>> columns;
  for (const TLmxGridColumnLayout& column : Layout.Columns)
    columns.emplace_back(column.Caption, column.Width);
  return columns;
}

TEST_F(DataWindowLayoutTest, AGridIsShownAsItWasLeftWhenTheWindowOpensAgain) {
  TLmxDataWindowConfiguration first;
  QPointer<TLmxDataWindow> window = OpenWindow(GridForm("Liste"), first);
  const TLmxGridLayout designed = DescribeGrid(GridOf(*window));
  ASSERT_EQ(designed.Columns.size(), 3u);
  // The user moves the last column first and widens the columns.
  TLmxGridLayout left = designed;
  // From Name, Vorname, Ort this makes Ort, Name, Vorname. The widths are set after the move and
  // so belong to the new places: Ort 150, Name 90, Vorname 60.
  left.MoveColumn(2, 0);
  left.Columns[0].Width = 150;
  left.Columns[1].Width = 90;
  left.Columns[2].Width = 60;
  // The layout is read back before the window closes. Were it not taken over by the grid here, a
  // wrong result after reopening could not be told from a failure to save.
  LayOutGrid(left, GridOf(*window));
  ASSERT_EQ(LayoutColumns(DescribeGrid(GridOf(*window))), LayoutColumns(left));
  Close(window);
  EXPECT_EQ(first.ActivePage, -1) << "no page control";
  ASSERT_EQ(first.GridFormats.Formats.size(), 1u);

  // Stored and read back as the frame keeps it.
  ThvMemoryStream bytes;
  first.WriteToStream(bytes);
  bytes.Seek(0, platform::SeekOrigin::Beginning);
  struct TCase {
    const char* Name;
    const char* Grid;
    TLmxGridLayout Expected;
  };
  // A stored layout belongs to the grid's name. "Liste" finds its entry and shows the changed
  // columns, while "Tabelle" has none in the same bytes and must come up as designed.
  const TCase cases[] = {
      {"the same grid", "Liste", left},
      {"a renamed grid", "Tabelle", designed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets a fresh configuration, because closing a window writes into the one it was
    // given and would carry one case's layout into the next. The stream is rewound for the same
    // reason: the previous read left it further on.
    TLmxDataWindowConfiguration again;
    bytes.Seek(0, platform::SeekOrigin::Beginning);
    again.ReadFromStream(bytes);
    QPointer<TLmxDataWindow> reopened = OpenWindow(GridForm(c.Grid), again);
    EXPECT_EQ(LayoutColumns(DescribeGrid(GridOf(*reopened))), LayoutColumns(c.Expected));
    Close(reopened);
  }
}

// ---- pages

std::unique_ptr<TLmxMaskElement> PagesLabel(const char* Name) {
  // The name serves as the caption too. The left edge of 100 is the value that the descriptions of
  // saved pages show for labels that were not moved.
  auto label = std::make_unique<TLmxLabelElement>();
  label->Name = Name;
  label->Caption = Name;
  label->Left = 100;
  label->Top = 100;
  label->Right = 1500;
  label->Bottom = 340;
  return label;
}

// Three pages with a label each; a page control with two pages of one label
// each on the first page.
std::unique_ptr<TLmxMask> PagesForm() {
  auto owned = std::make_unique<TLmxMask>();
  TLmxMask& form = *owned;
  form.ClearPages();
  form.ShowTabs = -1;
  for (const char* name : {"Eins", "Zwei", "Drei"}) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = name;
    page->AddElement(PagesLabel((std::string("Auf") + name).c_str()));
    form.AddPage(std::move(page));
  }
  // A page control on the first page, with a label on each of its pages.
  auto inner = CreateMaskElement(etPageControl);
  inner->Name = "Innen";
  inner->Left = 100;
  // The top edge of 500 lies below the page's label, which ends at 340, so the two do not overlap.
  inner->Top = 500;
  inner->Right = 4000;
  inner->Bottom = 2500;
  // Page and label share a name here. The tests look these names up with FindControlByName and
  // expect the label, not the page.
  for (const char* name : {"InnenA", "InnenB"}) {
    auto page = std::make_unique<TLmxMaskPage>();
    page->Name = name;
    page->AddElement(PagesLabel(name));
    dynamic_cast<TLmxPageControlElement&>(*inner).AddPage(std::move(page));
  }
  // Added after the page's label, the page control becomes element 1 of the first page. The test
  // that reads the saved file back relies on this index.
  form.Pages.front()->AddElement(std::move(inner));
  return owned;
}

TEST_F(DataWindowLayoutTest, PagesAskTheWindowBeforeTheUserShowsAnotherAndAPageControlBuildsItsOwnPages) {
  std::unique_ptr<TLmxMask> form = PagesForm();
  const std::string file = dir_.File("seiten.frm");
  SaveFormFile(*form, file);
  TLmxDataWindowConfiguration configuration;
  QPointer<TLmxDataWindow> window = OpenWindow(file, configuration);

  auto* pages = dynamic_cast<controls::TLmxPageControl*>(window->PageControl());
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->PageCount(), 3);
  // The second page is disabled before the clicks, so that a click on its tab is a request that
  // has to be turned down.
  pages->Page(1)->SetLmxEnabled(false);
  auto* tabs = pages->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  struct TStep {
    const char* Name;
    int Tab;
    int Shown;
  };
  // The steps build on each other. From page 0 the click on tab 1 is refused and 0 stays, the
  // click on tab 2 shows page 2, and the last one returns to 0.
  const TStep steps[] = {{"a page that may not be shown", 1, 0}, {"an enabled page", 2, 2}, {"back", 0, 0}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Name);
    // A real mouse click is sent to the tab instead of setting the index in code, since it is the
    // user's change of page that the window is asked about.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(step.Tab).center());
    EXPECT_EQ(pages->currentIndex(), step.Shown);
  }

  auto* innerPages = dynamic_cast<controls::TLmxPageControl*>(window->FindControlByName("Innen"));
  ASSERT_NE(innerPages, nullptr);
  ASSERT_EQ(innerPages->PageCount(), 2);
  for (int index = 0; index < 2; ++index) {
    ILmxMaskControl* label = window->FindControlByName(index == 0 ? "InnenA" : "InnenB");
    ASSERT_NE(label, nullptr) << index;
    // Comparing the parent widget shows that the label was built on its own inner page and not on
    // the outer page or on the other inner one.
    EXPECT_EQ(label->Widget().parentWidget(), innerPages->Page(index)) << "on its own page";
  }
  Close(window);
}

// ---- the way back from the controls to the form file

// Per page: its name and its elements' names and left edges, a page
// control's pages in brackets after it.
std::string DescribePages(const std::vector<std::unique_ptr<TLmxMaskPage>>& Pages) {
  std::string text;
  for (const auto& page : Pages) {
    text += page->Name + ":";
    for (const auto& element : page->Elements) {
      text += " " + element->Name + "@" + std::to_string(element->Left);
      // Elements inside a page control are listed by name alone. A changed left edge there does
      // not show in the text and has to be checked separately, as the test below does for InnenB.
      if (const auto* inner = dynamic_cast<const TLmxPageControlElement*>(element.get())) {
        text += "[";
        for (int32_t index = 0; index < inner->PageCount(); ++index)
          for (const auto& child : inner->GetPage(index).Elements)
            text += " " + child->Name;
        text += " ]";
      }
    }
    text += ";";
  }
  return text;
}

TEST_F(DataWindowLayoutTest, TheWindowWritesItsControlsBackIntoItsFormAndFile) {
  std::unique_ptr<TLmxMask> form = PagesForm();
  // Set to a value of its own so that the reading back can show that this field, which no control
  // displays, survives the way through window and file.
  form->TablePage = 2;
  const std::string file = dir_.File("seiten.frm");
  SaveFormFile(*form, file);
  TLmxDataWindowConfiguration configuration;
  QPointer<TLmxDataWindow> window = OpenWindow(file, configuration);
  // A label moved on the second page and one on the page control's page.
  window->FindControlByName("AufZwei")->Widget().move(controls::ScaleX(900), controls::ScaleY(100));
  // Widgets are placed in pixels, the form in its own units. Moving by ScaleX(300) must therefore
  // come back from the file as 300, and the other label's 900 as 900.
  window->FindControlByName("InnenB")->Widget().move(controls::ScaleX(300), controls::ScaleY(100));
  const std::string saved = dir_.File("gespeichert.frm");
  window->SaveFormFile(saved);
  // Saving under another name also makes that file the window's current form file.
  EXPECT_EQ(window->FormFileName(), saved);

  TLmxMask read;
  ASSERT_EQ(LoadFormFile(read, saved), kFormVersion);
  EXPECT_EQ(read.TablePage, 2);
  EXPECT_EQ(DescribePages(read.Pages),
            "Eins: AufEins@100 Innen@100[ InnenA InnenB ];Zwei: AufZwei@900;Drei: AufDrei@100;");
  // Element 1 is the page control behind the label AufEins, and its page 1 is InnenB, the one
  // whose label was moved.
  const auto& inner = dynamic_cast<const TLmxPageControlElement&>(*read.Pages[0]->Elements[1]);
  EXPECT_EQ(inner.GetPage(1).Elements.at(0)->Left, 300);
  EXPECT_EQ(DescribePages(window->Mask().Pages), DescribePages(read.Pages)) << "the window's form is what it wrote";

  // A window given the form as a copy builds the same controls from it.
  TLmxDataWindow other;
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName("Beispiel");
  table->SetTableName("Kunden");
  other.SetTable(std::move(table));
  other.SetMask(read);
  // Emptying the source between SetMask and BuildFormControls is the point of this part: the
  // controls can be built only if the window holds pages of its own.
  read.ClearPages();
  other.BuildFormControls();
  ASSERT_NE(other.PageControl(), nullptr);
  EXPECT_EQ(other.PageControl()->count(), 3);
  EXPECT_EQ(other.MaskControls().size(), window->MaskControls().size());
  ASSERT_NE(other.FindControlByName("AufZwei"), nullptr);
  EXPECT_EQ(other.FindControlByName("AufZwei")->Widget().x(), controls::ScaleX(900));
  Close(window);
}

TEST_F(DataWindowLayoutTest, AOnePageFormWithAPageControlIsStoredAsOnePage) {
  std::unique_ptr<TLmxMask> form = PagesForm();
  // Just the page with the inner page control remains. This is the case where the window has no
  // page control of its own although one stands among its elements, and saving must not confuse
  // the two.
  form->Pages.resize(1);
  const std::string file = dir_.File("eine.frm");
  SaveFormFile(*form, file);
  TLmxDataWindowConfiguration configuration;
  QPointer<TLmxDataWindow> window = OpenWindow(file, configuration);
  EXPECT_EQ(window->PageControl(), nullptr) << "the page control is an element";
  const std::string saved = dir_.File("eine-gespeichert.frm");
  window->SaveFormFile(saved);
  TLmxMask read;
  LoadFormFile(read, saved);
  EXPECT_EQ(DescribePages(read.Pages), "Eins: AufEins@100 Innen@100[ InnenA InnenB ];");
  Close(window);
}

TEST_F(DataWindowLayoutTest, AWindowMadeForDesignIsAChildOfItsFormThatClosingDoesNotFree) {
  // The parent is declared before the window, so the window is destroyed first and leaves its
  // parent's list of children. The other way round the parent would delete a child that the
  // unique_ptr still owns.
  QWidget editArea;
  editArea.resize(800, 600);
  std::unique_ptr<TLmxDataWindow> window = TLmxDataWindow::CreateModal(editArea);
  auto table = std::make_unique<nvx::dataset::TNvxTable>();
  table->SetDatabaseName("Beispiel");
  table->SetTableName("Kunden");
  window->SetTable(std::move(table));
  window->LoadAndBuildForm(GridForm("Liste"));
  window->OpenDataSets();
  editArea.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editArea));
  EXPECT_TRUE(window->Embedded());
  EXPECT_EQ(window->DesignFlag, 1);
  EXPECT_EQ(window->parentWidget(), &editArea);
  EXPECT_FALSE(window->isWindow());
  EXPECT_EQ(window->pos(), QPoint(10, 10));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowSystemMenuHint));
  QPointer<TLmxDataWindow> guard = window.get();
  window->close();
  // The same sending of events frees an ordinary window in Close. Here it must find nothing to
  // delete, because the unique_ptr is the owner.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(guard.isNull()) << "a designed window stays";
}

TEST_F(DataWindowLayoutTest, InitialisingSelectsTheIndexAndLinksGridsToTheirMasters) {
  TLmxMask form;
  auto page = std::make_unique<TLmxMaskPage>();
  page->Name = "Kunden";
  auto invoices = LayoutGridElement("Rechnungsliste");
  // Replacing "#" gives the grid a table other than the window's, and with it a data source of its
  // own that can be linked to a master.
  dynamic_cast<TLmxConnectionField&>(*invoices).TableName = "Rechnungen";
  page->AddElement(std::move(invoices));
  form.ClearPages();
  form.AddPage(std::move(page));
  const std::string file = dir_.File("rechnungen.frm");
  SaveFormFile(form, file);
  TLmxDataWindowConfiguration configuration;
  QPointer<TLmxDataWindow> window = OpenWindow(file, configuration);
  auto& grid = GridOf(*window);
  ASSERT_NE(grid.DataSource(), &window->DataSource());
  auto* invoiceTable = dynamic_cast<nvx::dataset::TNvxTable*>(grid.DataSource()->DataSet());
  ASSERT_NE(invoiceTable, nullptr);
  // Checked before Initialise, so that the link found afterwards is known to come from that call
  // and not from building the form or opening the data sets.
  EXPECT_EQ(invoiceTable->MasterSource(), nullptr);
  window->Table()->UpdateIndexDefs();
  ASSERT_GT(window->Table()->IndexDefs().Count(), 0);
  // The index name is taken from the table's own definitions, which are refreshed first, so the
  // test does not depend on how the sample names its indexes.
  const std::string index = window->Table()->IndexDefs().Items(0).Name();
  window->Initialise(index);
  EXPECT_EQ(invoiceTable->MasterSource(), &window->DataSource()) << "MasterName Form: the window's record";
  EXPECT_EQ(window->Table()->IndexName(), index);
  Close(window);
}

} // namespace
} // namespace nvx::forms
