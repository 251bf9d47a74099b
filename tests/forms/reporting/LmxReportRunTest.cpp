// A report run through the adapter over a real table and the scripting
// host: the selection and the order of the primary table, group headers,
// "Seite x von y" footers, and errors of evaluation reported after the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngine.h"
#include "forms/reporting/LmxReport.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "platform/ui/ModalDriver.h"
#include "runtime/host/NvxEasyApi.h"
#include "runtime/host/NvxEasyModule.h"
#include "tests/support/TempDir.h"

namespace nvx::reporting {
namespace {

using namespace nvx::report;

// Runs whole reports through the ThvReport adapter over tables of a temporary database and
// compares the prepared texts with lists worked out from the same rows in plain C++. The fixture
// starts the engine, fills the customer table and hands the table, the scripting module and the
// report to the adapter. A test then sets the bands, selection and order, calls Prepare and reads
// the texts back from the prepared pages. A second fixture adds a table of places that the
// customers are linked to. Table strings are in the ANSI code page and prepared texts in UTF-16,
// so expected texts are converted first.
struct TRunCustomer {
  const char* Name;
  int32_t Plz;
  const char* Ort;
};

// In record order; the Orte change in runs.
const TRunCustomer kRunCustomers[] = {
    {"Albers", 50667, "K\xF6ln"},    {"B\xE4" "cker", 80331, "M\xFCnchen"}, {"Meier", 81245, "M\xFCnchen"},
    {"Schulze", 10115, "Berlin"},   {"Gro\xDF", 90402, "N\xFCrnberg"},      {"J\xE4ger", 90403, "N\xFCrnberg"},
    {"Weber", 80999, "M\xFCnchen"}, {"Lange", 53111, "Bonn"},               {"Otto", 85221, "Dachau"},
};

class ReportRunTest : public ::testing::Test {
protected:
  // The page manager is exchanged before the engine starts, and the former one is kept for the
  // destructor. EXPECT is used because the ASSERT macros cannot return from a constructor.
  ReportRunTest() : savedManager_(NvxReplacePageManager(std::make_unique<TNvxPageManager>())) {
    EXPECT_EQ(NvxEngStart(), 0);
  }
  // Takes things down in the reverse order of their dependence: the scripting host and its
  // compilers, the table before its database, then the engine. The former page manager comes back
  // last, when the engine that ran with the other one has stopped. The folder is a member and is
  // removed after this body, with the files closed.
  ~ReportRunTest() override {
    host_.reset();
    NvxEasyFreeAllCompilers();
    table_.reset();
    database_.reset();
    NvxEngStop();
    NvxReplacePageManager(std::move(savedManager_));
  }

  void SetUp() override {
    database_ = std::make_unique<dataset::TNvxDatabase>();
    database_->SetName("Berichte");
    database_->SetLocation(dir_.File("db"));
    database_->SetPrivateDir(dir_.File("private"));
    database_->SetDatabaseType(dataset::TNvxDatabaseType::dbtDirectory);
    database_->CatalogueFlag = 1;
    database_->CatalogueKind = 1;
    database_->CreateDatabase();
    // The database has to be connected first: the table is created through its session handle.
    database_->SetConnected(true);
    CreateCustomerTable(database_->SessionHandle());
    table_ = std::make_unique<dataset::TNvxTable>();
    table_->SetName("Kunden");
    table_->SetDatabaseName("Berichte");
    table_->SetTableName("Kunden");
    table_->Open();
    // The rows go in as listed, so the record order is that of the array. The expected lists in
    // the tests rely on this.
    for (const TRunCustomer& customer : kRunCustomers) {
      table_->Append();
      table_->FieldByName("Name").SetAsString(customer.Name);
      table_->FieldByName("Plz").SetAsInteger(customer.Plz);
      table_->FieldByName("Ort").SetAsString(customer.Ort);
      table_->FieldByName("Notiz").SetAsString(std::string("Kunde ") + customer.Name);
      table_->Post();
    }
    host_ = std::make_unique<TNvxEasyScripting>();
    host_->DatabaseName = "Berichte";
    host_->SearchPaths = dir_.Path().string();
    host_->Open();
    // The module and the adapter get plain pointers to members of the fixture, which keeps the
    // ownership.
    module_.Scripting = host_.get();
    adapter_.AttachReport(&report_);
    adapter_.SetModule(&module_);
    adapter_.SetTables({table_.get()});
  }

  // A failed ASSERT here leaves only this helper; SetUp goes on and then fails when it opens the
  // table.
  static void CreateCustomerTable(int16_t Session) {
    NvxTableSpec spec{};
    std::strcpy(spec.name, "Kunden");
    spec.level = 5;
    const struct {
      const char* Name;
      uint16_t Type;
      int32_t Size;
    } columns[] = {{"Nr", NVX_RECORD_ID, 1}, {"Name", NVX_STRING, 30}, {"Plz", NVX_LONGINT, 0},
                   {"Ort", NVX_STRING, 30}, {"Notiz", NVX_MEMO, 0}};
    // The elements start zeroed, so the fields not set in the loop are 0.
    std::vector<NvxColumnInfo> infos(std::size(columns));
    for (size_t i = 0; i < infos.size(); ++i) {
      std::strcpy(infos[i].name, columns[i].Name);
      infos[i].type = columns[i].Type;
      infos[i].size = columns[i].Size;
    }
    ASSERT_GE(NvxCreateTable(Session, reinterpret_cast<const uint8_t*>(&spec), u"", static_cast<int16_t>(infos.size()),
                             reinterpret_cast<const uint8_t*>(infos.data()), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
  }

  // A band of one text view.
  static TLmxReportBand TextBand(TLmxBandKind Kind, std::u16string Name, std::u16string Text) {
    TLmxReportBand b;
    b.Kind = Kind;
    b.Name = Name;
    b.Bounds = {0, 0, 600, 20};
    TLmxReportView view;
    // Errors of evaluation name the view, so this suffix shows up in messages: the band "Daten"
    // gives "DatenText".
    view.Name = Name + u"Text";
    view.Bounds = {0, 0, 580, 18};
    view.Text = std::move(Text);
    b.Views.push_back(view);
    return b;
  }

  // A grouped list: group header "Ort: ...", a line per customer, a footer.
  void UseGroupedList(std::u16string FooterText, std::u16string LineText = u"[Kunden.Name] [Kunden.Plz]") {
    TLmxReportPage page;
    TLmxReportBand group = TextBand(TLmxBandKind::GroupHeader, u"Gruppe", u"Ort: [Kunden.Ort]");
    // A header is printed when this value changes from one row to the next. Rows of the same Ort
    // that are not adjacent therefore form separate groups.
    group.Condition = u"[Kunden.Ort]";
    page.Bands = {group, TextBand(TLmxBandKind::MasterData, u"Daten", std::move(LineText)),
                  TextBand(TLmxBandKind::PageFooter, u"Fuss", std::move(FooterText))};
    // Replaces the pages, so each pass of a test's loop starts with fresh bands. Flags on a band
    // have to be set after this call.
    report_.Pages = {page};
    adapter_.SetPrimaryTable("Kunden");
  }

  // Every text of the prepared pages, in order, with its page number.
  std::vector<std::pair<int, std::u16string>> PreparedTexts() const {
    std::vector<std::pair<int, std::u16string>> texts;
    // Items that are not texts are skipped; page numbers count from 1, as printed.
    for (size_t page = 0; page < adapter_.Prepared().Pages.size(); ++page)
      for (const TLmxPreparedItem& item : adapter_.Prepared().Pages[page].Items)
        if (item.Kind == TLmxPreparedKind::Text) texts.emplace_back(static_cast<int>(page) + 1, item.Text);
    return texts;
  }

  nvxtest::TempDir dir_;
  std::unique_ptr<TNvxPageManager> savedManager_;
  std::unique_ptr<dataset::TNvxDatabase> database_;
  std::unique_ptr<dataset::TNvxTable> table_;
  std::unique_ptr<TNvxEasyScripting> host_;
  TNvxEasyModule module_;
  TLmxReport report_;
  ThvReport adapter_;
};

// Column names in a selection are not case-sensitive: "$PLZ" is the column Plz.
TEST_F(ReportRunTest, SelectionAndOrderGiveTheMatchingRowsInRecordOrderGrouped) {
  for (const char* selection : {"$Plz > 80000", "$PLZ > 80000"}) {
    SCOPED_TRACE(selection);
    UseGroupedList(u"Seite [PAGE#] von [TOTALPAGES]");
    adapter_.Selection = selection;
    // The fixture makes no index of this name, and the rows are expected in record order all the
    // same.
    adapter_.Order = "Nummer";
    ASSERT_NO_THROW(adapter_.Prepare());
    // Expected independently of the engine: the fixture's rows that match, a
    // group line at each change of Ort.
    std::vector<std::u16string> expected;
    // Worked through, six rows pass and München comes twice, before and after Nürnberg: four group
    // lines and six customers, ten texts.
    std::string ort;
    for (const TRunCustomer& customer : kRunCustomers) {
      if (customer.Plz <= 80000) continue;
      if (customer.Ort != ort) expected.push_back(u"Ort: " + NvxAnsiToWide(customer.Ort));
      ort = customer.Ort;
      expected.push_back(NvxAnsiToWide(customer.Name) + u" " + NvxAnsiToWide(std::to_string(customer.Plz)));
    }
    std::vector<std::u16string> shown;
    // A position of 0 given to rfind makes it a test for a prefix; the footers are dropped this
    // way.
    for (const auto& [page, text] : PreparedTexts())
      if (text.rfind(u"Seite ", 0) != 0) shown.push_back(text);
    EXPECT_EQ(shown, expected);
  }
}

// With a selection, the named index orders the matching rows, and without a
// name the table's current index does; the second case runs over the first
// one's selection, as a report run twice does.
TEST_F(ReportRunTest, ASelectionTakesTheOrderOfTheNamedOrCurrentIndex) {
  // The second case sets the table's index name to empty, so its order can come only from the name
  // given to the adapter.
  ASSERT_EQ(NvxTableCreateIndex(table_->TableHandle(), "NameIdx", "Name", 0, 0, nullptr), 0);
  const struct {
    const char* Name;
    const char* Order;
    const char* CurrentIndex;
  } cases[] = {{"current index", "", "NameIdx"}, {"named index", "NameIdx", ""}};
  for (const auto& c : cases) {
    UseGroupedList(u"[PAGE#]", u"[Kunden.Name]");
    table_->SetIndexName(c.CurrentIndex);
    adapter_.Selection = "$Plz > 80000";
    adapter_.Order = c.Order;
    ASSERT_NO_THROW(adapter_.Prepare()) << c.Name;
    std::vector<std::string> names; // expected independently: the matching names sorted
    for (const TRunCustomer& customer : kRunCustomers)
      if (customer.Plz > 80000) names.push_back(customer.Name);
    // Sorts by bytes. The six matching names begin with different letters, so the result does not
    // depend on how the index places umlauts.
    std::sort(names.begin(), names.end());
    std::vector<std::u16string> expected;
    std::string ort;
    for (const std::string& name : names) {
      // Finds the row again by its name, which works because no name occurs twice in the array.
      const auto* customer = std::find_if(std::begin(kRunCustomers), std::end(kRunCustomers),
                                          [&](const TRunCustomer& r) { return name == r.Name; });
      if (customer->Ort != ort) expected.push_back(u"Ort: " + NvxAnsiToWide(customer->Ort));
      ort = customer->Ort;
      expected.push_back(NvxAnsiToWide(name));
    }
    std::vector<std::u16string> shown;
    for (const auto& [page, text] : PreparedTexts())
      if (text != u"1") shown.push_back(text);
    EXPECT_EQ(shown, expected) << c.Name;
  }
}

TEST_F(ReportRunTest, FootersCountThePagesInEitherCase) {
  for (const std::u16string footer : {u"Seite [PAGE#] von [TOTALPAGES]", u"Seite [PAGE#] von [totalpages]"}) {
    SCOPED_TRACE(std::string(footer.begin(), footer.end()));
    // The report itself asks for a single pass, yet the total still has to be right in the
    // footers.
    report_.TwoPass = false;
    UseGroupedList(footer);
    // Groups start a page each, so that there are several pages.
    report_.Pages[0].Bands[0].Flags |= LmxBandFlag::StartNewPage;
    ASSERT_NO_THROW(adapter_.Prepare());
    const int pages = adapter_.Prepared().PageCount();
    // With a single page, the page number and the total would be the same and a mix-up would not
    // show.
    ASSERT_GT(pages, 1);
    std::vector<std::u16string> footers, expected;
    for (const auto& [page, text] : PreparedTexts())
      if (text.rfind(u"Seite ", 0) == 0) footers.push_back(text);
    for (int page = 1; page <= pages; ++page)
      expected.push_back(NvxAnsiToWide("Seite " + std::to_string(page) + " von " + std::to_string(pages)));
    EXPECT_EQ(footers, expected);
  }
}

// Seite is a name resolved through the scripting host, unlike the engine's own PAGE#. It has to
// follow the pages while the report runs, and starting each group on a new page gives it several
// values.
TEST_F(ReportRunTest, TheSessionVariableSeiteHoldsThePageNumber) {
  UseGroupedList(u"Blatt [Seite]");
  report_.Pages[0].Bands[0].Flags |= LmxBandFlag::StartNewPage;
  ASSERT_NO_THROW(adapter_.Prepare());
  std::vector<std::u16string> footers, expected;
  for (const auto& [page, text] : PreparedTexts()) {
    if (text.rfind(u"Blatt", 0) != 0) continue;
    footers.push_back(text);
    expected.push_back(u"Blatt " + NvxAnsiToWide(std::to_string(page)));
  }
  EXPECT_EQ(footers, expected);
  EXPECT_GT(footers.size(), 1u);
}

TEST_F(ReportRunTest, EvaluationErrorsAreReportedAfterTheRunNamingTheExpression) {
  UseGroupedList(u"Seite [PAGE#]", u"[Kunden.Name] [Kunden.Plz DIV 0]");
  try {
    adapter_.Prepare();
    FAIL() << "the error of the run disappeared";
  } catch (const EReportRun& e) {
    const std::string message = e.what();
    // The expression fails on each of the nine rows, but the message holds one entry. It names the
    // view and the failing bracket alone, not the whole text of the line.
    EXPECT_EQ(message, "Division durch 0\r\rElement DatenText: [Kunden.Plz DIV 0]");
  }
  // Counts the texts that are neither group lines nor footers, one for each customer.
  int lines = 0;
  for (const auto& [page, text] : PreparedTexts())
    if (text.rfind(u"Ort: ", 0) != 0 && text.rfind(u"Seite", 0) != 0) ++lines;
  EXPECT_EQ(lines, static_cast<int>(std::size(kRunCustomers))) << "the run completed over every row";
  EXPECT_EQ(adapter_.ReportObject(), -1) << "the language object is gone after the run";
}

TEST_F(ReportRunTest, ATableThatFailsToOpenIsReportedAndTheReportStillRuns) {
  // No table of this name is created in the database, so opening it fails.
  dataset::TNvxTable missing;
  missing.SetName("Fehlt");
  missing.SetDatabaseName("Berichte");
  missing.SetTableName("Fehlt");
  adapter_.SetTables({&missing, table_.get()});
  platform::ui::ModalDriver driver;
  driver.AnswerMessage(0);
  // The message comes from setting the primary table in here: the driver is set up after
  // SetTables, and its record is checked before Prepare.
  UseGroupedList(u"Seite [PAGE#]");
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_EQ(driver.Records()[0].Caption, QStringLiteral("Fehler"));
  // Only the beginning is compared, since the engine's own error text follows it.
  EXPECT_TRUE(driver.Records()[0].Text.startsWith(
      QStringLiteral("Beim \u00d6ffnen der Tabelle Fehlt ist ein Fehler aufgetreten.\n")))
      << driver.Records()[0].Text.toStdString();
  ASSERT_NO_THROW(adapter_.Prepare());
  size_t groups = 0;
  // Counts the changes of Ort, with the first row as one: seven groups, and with nine lines and
  // one footer 17 texts.
  for (size_t i = 0; i < std::size(kRunCustomers); ++i)
    groups += i == 0 || std::string(kRunCustomers[i].Ort) != kRunCustomers[i - 1].Ort;
  EXPECT_EQ(PreparedTexts().size(), groups + std::size(kRunCustomers) + 1) << "the groups and lines of every row, a footer";
}

TEST_F(ReportRunTest, ASelectionThatIsNoConditionFailsTheRunWithItsText) {
  UseGroupedList(u"Seite [PAGE#]");
  // The comparison has no right side, so it cannot be compiled to a condition.
  adapter_.Selection = "$Plz >";
  try {
    adapter_.Prepare();
    FAIL() << "the selection was taken";
  } catch (const EReportRun& e) {
    // The message has to quote the selection, so that the user can see which text was refused.
    EXPECT_NE(std::string(e.what()).find("Selektion \"$Plz >\""), std::string::npos) << e.what();
  }
}

// A second table of places, the primary one; the customers hang from it
// through the engine's table links or through the report's own link.
class ReportMasterDetailTest : public ReportRunTest {
protected:
  // The base fixture goes first, because the places are created in its connected database.
  void SetUp() override {
    ReportRunTest::SetUp();
    const int16_t session = database_->SessionHandle();
    NvxTableSpec spec{};
    std::strcpy(spec.name, "Orte");
    spec.level = 5;
    NvxColumnInfo column{};
    std::strcpy(column.name, "Name");
    column.type = NVX_STRING;
    column.size = 30;
    ASSERT_GE(NvxCreateTable(session, reinterpret_cast<const uint8_t*>(&spec), u"", 1,
                             reinterpret_cast<const uint8_t*>(&column), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    places_ = std::make_unique<dataset::TNvxTable>();
    places_->SetName("Orte");
    places_->SetDatabaseName("Berichte");
    places_->SetTableName("Orte");
    places_->Open();
    for (const char* ort : {"M\xFCnchen", "Berlin", "Dachau", "Hamburg"}) { // Hamburg has no customers
      places_->Append();
      places_->FieldByName("Name").SetAsString(ort);
      places_->Post();
    }
    // Replaces the list set by the base fixture, so that the report knows both tables.
    adapter_.SetTables({places_.get(), table_.get()});
  }
  // Runs before the destructors, so the adapter lets go of both tables while they still exist.
  void TearDown() override { adapter_.SetTables({}); }
  // Runs before the base destructor, so the places are closed before their database and the engine
  // go.
  ~ReportMasterDetailTest() override { places_.reset(); }

  // A place per record of Orte, then its customers.
  void UsePlacesWithCustomers() {
    TLmxReportPage page;
    // The leading dash tells customers from places in the prepared texts; the tests sort and count
    // by it.
    TLmxReportBand customers = TextBand(TLmxBandKind::MasterData, u"Kunden", u"- [Kunden.Name]");
    customers.DataSet = u"FR_Kunden";
    // The places band names no data set and so runs over the primary table; the customers band
    // names its own.
    page.Bands = {TextBand(TLmxBandKind::MasterData, u"Orte", u"[Orte.Name]"), customers};
    report_.Pages = {page};
    adapter_.SetPrimaryTable("Orte");
  }

  std::unique_ptr<dataset::TNvxTable> places_;
};

TEST_F(ReportMasterDetailTest, APlacePrintsOnlyItsCustomersAsTheLinkSays) {
  const struct {
    const char* Name;
    bool TableLink; // else the report's own link
  } cases[] = {{"engine's table link", true}, {"report's own link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.TableLink) {
      // The link looks customers up by Ort, and this index on the column gives it the key to do
      // so.
      ASSERT_EQ(NvxTableCreateIndex(table_->TableHandle(), "NachOrt", "Ort", 0, 0, nullptr), 0);
      ASSERT_EQ(NvxAddTableLink(database_->SessionHandle(), "$Kunden[Ort]=$Orte[Name]"), 0);
    }
    UsePlacesWithCustomers();
    // The entry names the data set, its master, the master's field and its own field: customers
    // whose Ort equals the Name of the place.
    if (!c.TableLink) report_.DataSets = {{u"FR_Orte"}, {u"FR_Kunden", u"FR_Orte", u"Name", u"Ort"}};
    ASSERT_NO_THROW(adapter_.Prepare());
    // München gets three customers, Berlin and Dachau one each and Hamburg none, nine texts in
    // all. Customers in Köln, Nürnberg and Bonn appear nowhere, because those places are not in
    // the table.
    std::vector<std::u16string> expected; // independently of the engine: per place its customers
    for (const char* ort : {"M\xFCnchen", "Berlin", "Dachau", "Hamburg"}) {
      expected.push_back(NvxAnsiToWide(ort));
      std::vector<std::u16string> names;
      for (const TRunCustomer& customer : kRunCustomers)
        if (std::string(customer.Ort) == ort) names.push_back(u"- " + NvxAnsiToWide(customer.Name));
      std::sort(names.begin(), names.end()); // a link's order is its key's, not the record order
      expected.insert(expected.end(), names.begin(), names.end());
    }
    std::vector<std::u16string> shown;
    for (const auto& [page, text] : PreparedTexts()) shown.push_back(text);
    { // each place's customers as a set
      // Starts on a place and moves end past its customers, then sorts those alone. For München at
      // 0, end is 4 and texts 1 to 3 are sorted; for Hamburg the range is empty.
      for (size_t at = 0; at < shown.size();) {
        size_t end = at + 1;
        while (end < shown.size() && shown[end].rfind(u"- ", 0) == 0) ++end;
        std::sort(shown.begin() + static_cast<ptrdiff_t>(at) + 1, shown.begin() + static_cast<ptrdiff_t>(end));
        at = end;
      }
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(table_->MasterSource(), nullptr) << "the project's table stays unlinked";
  }
}

// A link naming no table of the report is reported and its table prints all its records.
TEST_F(ReportMasterDetailTest, AnOwnLinkToAnUnknownMasterIsReported) {
  UsePlacesWithCustomers();
  // FR_Fehlt is in no entry of this list, so the link has no master to follow.
  report_.DataSets = {{u"FR_Orte"}, {u"FR_Kunden", u"FR_Fehlt", u"Name", u"Ort"}};
  platform::ui::ModalDriver driver;
  driver.AnswerMessage(0);
  ASSERT_NO_THROW(adapter_.Prepare());
  ASSERT_EQ(driver.Records().size(), 1u);
  EXPECT_TRUE(driver.Records()[0].Text.contains(QStringLiteral("Kunden"))) << driver.Records()[0].Text.toStdString();
  size_t customers = 0;
  for (const auto& [page, text] : PreparedTexts()) customers += text.rfind(u"- ", 0) == 0;
  // Without a link the nine customers are printed under each of the four places, 36 lines.
  EXPECT_EQ(customers, 4 * std::size(kRunCustomers));
}

} // namespace
} // namespace nvx::reporting
