// The table component on real tables: the order of an index, key searches,
// master/detail links (automatic, through a link column, through field
// lists), the definitions read at open, the refusals of wrong settings, and
// a table that opens only read-only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "access/accessor/NvxAccessor.h"
#include "access/cursor/NvxCursor.h"
#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxTable.h"
#include "api/record/NvxEngRecord.h"
#include "api/table/NvxEngTable.h"
#include "platform/File.h"
#include "platform/dataset/DataSource.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/dataset/DataSetTestSupport.h"

namespace nvx::dataset {

namespace {

// Column numbers count from 1 in the order of the Columns lists that SetUp builds, and the record
// buffers address columns by them. Moving a column there means changing these constants too.
constexpr int16_t kName = 2, kOrt = 3;               // Kunden: 1 Nr, 2 Name, 3 Ort
constexpr int16_t kKunde = 2, kKundeNr = 3;          // Auftraege: 1 Nr, 2 Kunde (link), 3 KundeNr

// Appends records to a table through a cursor of the interface.
class TTableFiller {
public:
  TTableFiller(int16_t Session, const char16_t* Table) : cursor_(NvxCursorOpen(NvxOpenTable(Session, Table, u"", 0x0F, 0, 0), "Fill")) {
    // A constructor cannot use the ASSERT macros, since they return from the function; a cursor
    // that did not open is reported here and then shows again in the first Append.
    EXPECT_GT(cursor_, 0);
  }
  ~TTableFiller() { (void)NvxCursorClose(cursor_); }
  template <class TFill>
  void Append(TFill&& Fill) {
    // The order matters: the insert starts the new record, Read fetches its buffer, Fill changes
    // just the columns it names, and Write hands the buffer back before PostInsert stores it.
    // Without the Write, Fill's changes would stay in the local buffer.
    ASSERT_EQ(NvxCursorInsert(cursor_), 0);
    apitest::RecordBuffer record(cursor_);
    ASSERT_EQ(record.Read(), 0);
    Fill(record);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor_), 0);
  }

private:
  int16_t cursor_;
};

// Kunden (customers) with an index on Name and a descending one on Ort, and
// Auftraege (orders) whose Kunde links to Kunden; KundeNr repeats the number.
class TableComponent : public apitest::ApiTest {
protected:
  // Builds the data through the engine interface and deletes that session before the component's
  // database is pointed at the same directory. The tests hard-code the record numbers that result:
  // Meier 1, Abel 2, Schulze 3, Nagel 4, Berg 5, and orders 1 to 5.
  void SetUp() override {
    const int16_t session = OpenDirectoryDatabase("db");
    apitest::TTableDefinition kunden;
    kunden.Spec.Name = "Kunden";
    kunden.Spec.Level = 5;
    kunden.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 20),
                      apitest::ColumnSpec("Ort", ctString, 20)};
    ASSERT_EQ(kunden.Create(session), 0) << LastError(session);
    apitest::TTableDefinition auftraege;
    auftraege.Spec.Name = "Auftraege";
    auftraege.Spec.Level = 5;
    auftraege.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Kunde", ctLink, 0, "Kunden"),
                         apitest::ColumnSpec("KundeNr", ctLongInt)};
    ASSERT_EQ(auftraege.Create(session), 0) << LastError(session);
    {
      // The enclosing block makes both fillers close their cursors before the session is deleted
      // further down; the indexes are still created while those cursors are open.
      TTableFiller customers(session, u"Kunden");
      // The insertion order gives the record numbers, and it is deliberately neither the order by
      // Name nor the one by Ort, so a walk tells which order is active. Bonn appears twice to make
      // the second field of the Ort index count.
      for (const auto& [name, town] : std::vector<std::pair<const char*, const char*>>{
               {"Meier", "Bonn"}, {"Abel", "Aachen"}, {"Schulze", "Celle"}, {"Nagel", "Bonn"}, {"Berg", "Essen"}})
        customers.Append([&](apitest::RecordBuffer& R) {
          R.SetText(kName, name);
          R.SetText(kOrt, town);
        });
      TTableFiller orders(session, u"Auftraege");
      // Meier (1) has orders 1 and 3, Abel (2) order 2, Nagel (4) orders 4 and 5.
      for (const int32_t customer : {1, 2, 1, 4, 4})
        orders.Append([&](apitest::RecordBuffer& R) {
          // A link column is filled with the record number of its target. Storing the same number
          // in KundeNr lets a link through field lists find the same children as one through the
          // link column.
          R.SetInteger(kKunde, customer);
          R.SetInteger(kKundeNr, customer);
        });
      const int16_t table = NvxFindTable(session, u"Kunden");
      ASSERT_EQ(NvxTableCreateIndex(table, "Name", "Name", 0, 0, nullptr), 0) << LastError(session);
      // The minus sign makes Ort descending while Name stays ascending within a town: Essen,
      // Celle, Bonn with Meier before Nagel, Aachen, which is 5, 3, 1, 4, 2 in record numbers.
      ASSERT_EQ(NvxTableCreateIndex(table, "Ort", "-Ort, Name", 0, 0, nullptr), 0) << LastError(session);
    }
    ASSERT_EQ(NvxDeleteSession(session), 0);
    database_.SetDatabaseName("Db");
    database_.SetLocation(dir.File("db"));
    database_.SetPrivateDir(dir.File("private"));
  }

  // The engine record numbers of the data set from its first record on.
  static std::vector<int32_t> Walk(TNvxTable& Table) {
    std::vector<int32_t> numbers;
    for (Table.First(); !Table.Eof(); Table.Next()) numbers.push_back(Table.GetRecordNumber());
    return numbers;
  }

  // Hands out a closed table, so that a test can still choose index, filter, master or read-only
  // mode before Open. The name "Db" ties it to database_.
  std::unique_ptr<TNvxTable> Table(const char* Name) {
    auto table = std::make_unique<TNvxTable>();
    table->SetDatabaseName("Db");
    table->SetTableName(Name);
    return table;
  }

  // Fills the key buffer of Table with Name in column Column.
  static void SetKeyText(TNvxTable& Table, int16_t Column, const char* Text) {
    Table.SetKey();
    apitest::RecordBuffer key(Table.CursorHandle());
    key.SetText(Column, Text);
    std::copy(key.Bytes().begin(), key.Bytes().end(), Table.KeyBuffer().begin());
  }

  // As a fixture member it outlives the tables, which the tests hold as locals, so these are
  // destroyed while their database still exists.
  TNvxDatabase database_;
};

TEST_F(TableComponent, OpensInTheOrderOfAnIndexAndReadsItsDefinitions) {
  auto customers = Table("Kunden");
  customers->SetIndexName("Name.IND"); // level 5: the extension goes
  customers->Open();
  EXPECT_EQ(customers->IndexName(), "Name");
  EXPECT_EQ(Walk(*customers), (std::vector<int32_t>{2, 5, 1, 4, 3})); // Abel Berg Meier Nagel Schulze
  EXPECT_EQ(customers->TableLevel(), 5);

  // The position is put on a record that is neither first nor last in either order, so that
  // staying on 4 after the switch cannot come from a jump to an end.
  customers->GotoRecordNumber(4); // Nagel
  customers->SetIndexName("Ort");
  EXPECT_EQ(customers->GetRecordNumber(), 4) << "a new order keeps the record";
  EXPECT_EQ(Walk(*customers), (std::vector<int32_t>{5, 3, 1, 4, 2})); // Essen Celle Bonn(Meier, Nagel) Aachen
  // An empty index name goes back to record-number order. The unknown name after it must raise an
  // error instead of quietly leaving the table in that order.
  customers->SetIndexName("");
  EXPECT_EQ(Walk(*customers), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_THROW(customers->SetIndexName("Fehlt"), platform::dataset::EDatabaseError);

  platform::dataset::TIndexDefs& defs = customers->IndexDefs();
  const platform::dataset::TIndexDef* byName = nullptr;
  const platform::dataset::TIndexDef* byTown = nullptr;
  // The definitions are looked up by name, so the test does not depend on their sequence or on
  // further indexes being listed. The pointers refer into the collection and are checked before
  // use.
  for (int32_t i = 0; i < defs.Count(); ++i) {
    if (defs.Items(i).Name() == "Name") byName = &defs.Items(i);
    if (defs.Items(i).Name() == "Ort") byTown = &defs.Items(i);
  }
  ASSERT_NE(byName, nullptr);
  ASSERT_NE(byTown, nullptr);
  EXPECT_EQ(byName->Fields(), "Name");
  // The engine's "-Ort, Name" comes back in two parts: the plain field list, joined by a
  // semicolon, and the descending fields on their own.
  EXPECT_EQ(byTown->Fields(), "Ort;Name");
  EXPECT_EQ(byTown->DescFields(), "Ort");
  EXPECT_FALSE(byTown->Options().Contains(platform::dataset::TIndexOption::ixUnique));
}

TEST_F(TableComponent, IndexNamesFollowTheTableLevel) {
  // At levels 4 and 5 the extension .ind is cut off in either case, while .in1 stays. At level 3 a
  // bare name gains it, so "Name" becomes "Name.ind", but a name with another extension and an
  // empty name stay as they are.
  const struct {
    int16_t Level;
    const char* Name;
    const char* Expected;
  } cases[] = {{4, "Name.ind", "Name"}, {5, "Name.IND", "Name"}, {4, "Name", "Name"},  {4, "Name.in1", "Name.in1"},
               {3, "Name", "Name.ind"}, {1, "Name.ind", "Name.ind"}, {3, "Name.in2", "Name.in2"}, {3, "", ""}};
  // The table is never opened: the result depends on the level set and the name passed, so one
  // object can serve all the rows.
  TNvxTable table;
  for (const auto& c : cases) {
    table.SetTableLevel(c.Level);
    EXPECT_EQ(table.NormalizeIndexName(c.Name), c.Expected) << c.Level << " " << c.Name;
  }
}

TEST_F(TableComponent, GotoKeyAndGotoNearestSearchTheOrder) {
  auto customers = Table("Kunden");
  customers->Open();
  // Setting a key works without an index; it is the search that needs one. The exception is caught
  // by hand because its text is compared as well.
  SetKeyText(*customers, kName, "Nagel");
  try {
    customers->GotoKey();
    FAIL() << "searched without an index";
  } catch (const platform::dataset::EDatabaseError& error) {
    EXPECT_STREQ(error.what(), "GotoKey benötigt einen aktiven Index");
  }
  customers->SetIndexName("Name");
  // Goes to Abel first, so that arriving at record 4 must be the work of the search.
  customers->First();
  SetKeyText(*customers, kName, "Nagel");
  EXPECT_TRUE(customers->GotoKey());
  EXPECT_EQ(customers->GetRecordNumber(), 4);
  customers->Next();
  EXPECT_EQ(customers->GetRecordNumber(), 3) << "the ring follows the order from the key on";

  // "Mann" sorts between Berg and Meier and equals no name. GotoKey wants an equal key and reports
  // false, whereas GotoNearest below takes the next higher one.
  SetKeyText(*customers, kName, "Mann");
  EXPECT_FALSE(customers->GotoKey());
  EXPECT_EQ(customers->GetRecordNumber(), 3) << "a key that is missing leaves the position";

  SetKeyText(*customers, kName, "Mann");
  customers->GotoNearest();
  EXPECT_EQ(customers->GetRecordNumber(), 1) << "Meier follows Mann";
  SetKeyText(*customers, kName, "Zander");
  // "Zander" sorts after Schulze, so there is no next higher key; the table then stands on its
  // last record with Eof set, not on an invalid position.
  customers->GotoNearest();
  EXPECT_EQ(customers->GetRecordNumber(), 3) << "past every key: the last record";
  EXPECT_TRUE(customers->Eof());
}

TEST_F(TableComponent, ARangeShowsTheKeysBetweenItsFirstAndLastKey) {
  auto customers = Table("Kunden");
  customers->Open();
  SetKeyText(*customers, kName, "A"); // SetKey's buffer is not the range's
  customers->SetRangeStart();
  // Bounds can be set without an index, but applying them needs an order to compare in.
  EXPECT_THROW(customers->ApplyRange(), platform::dataset::EDatabaseError) << "no index";
  customers->SetIndexName("Name"); // Abel(2) Berg(5) Meier(1) Nagel(4) Schulze(3)
  // The bounds are compared as whole keys, not as prefixes. For "B".."N", Berg and Meier lie
  // between the two, while Nagel is greater than "N" and drops out, which leaves 5 and 1.
  const struct {
    const char* First;
    const char* Last;
    std::vector<int32_t> Records;
  } ranges[] = {
      {"Berg", "Nagel", {5, 1, 4}},   // both ends included
      {"B", "N", {5, 1}},             // keys between, none equal
      {"", "Abel", {2}},
      {"Nagel", "", {}},              // an empty last key is below every name
      {"O", "Z", {3}},
      {"Zander", "Zz", {}},
      {"Meier", "Meier", {1}},
  };
  for (const auto& range : ranges) {
    SCOPED_TRACE(std::string(range.First) + ".." + range.Last);
    // KeyBuffer gives the buffer of the bound chosen last, so each copy has to follow its own
    // SetRangeStart or SetRangeEnd. Swapping a copy with the next call would write the start key
    // into the end bound.
    customers->SetRangeStart();
    apitest::RecordBuffer first(customers->CursorHandle());
    first.SetText(kName, range.First);
    std::copy(first.Bytes().begin(), first.Bytes().end(), customers->KeyBuffer().begin());
    customers->SetRangeEnd();
    apitest::RecordBuffer last(customers->CursorHandle());
    last.SetText(kName, range.Last);
    std::copy(last.Bytes().begin(), last.Bytes().end(), customers->KeyBuffer().begin());
    customers->ApplyRange();
    EXPECT_TRUE(customers->RangeApplied());
    EXPECT_EQ(Walk(*customers), range.Records);
    // The count follows the range and not the table, down to 0 for a range without records.
    EXPECT_EQ(customers->RecordCount(), static_cast<int32_t>(range.Records.size()));
  }
  // Cancelling shows all records again but keeps both bounds, which is why ApplyRange can bring
  // the range back without setting a key.
  customers->CancelRange();
  EXPECT_EQ(Walk(*customers), (std::vector<int32_t>{2, 5, 1, 4, 3}));
  customers->ApplyRange(); // Meier..Meier again
  customers->SetIndexName("");
  EXPECT_FALSE(customers->RangeApplied()) << "a new order drops the range";
  EXPECT_EQ(Walk(*customers), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(TableComponent, KeysAndRangesAreSetThroughTheFields) {
  auto customers = Table("Kunden");
  customers->SetIndexName("Name"); // Abel(2) Berg(5) Meier(1) Nagel(4) Schulze(3)
  customers->Open();
  const struct {
    const char* First;
    const char* Last;
    std::vector<int32_t> Records;
  } ranges[] = {
      {"Berg", "Nagel", {5, 1, 4}},
      {"B", "N", {5, 1}},
      {"Meier", "Meier", {1}},
  };
  for (const auto& range : ranges) {
    SCOPED_TRACE(std::string(range.First) + ".." + range.Last);
    // In the key state, assigning to a field fills the bound being set and leaves the current
    // record alone. The second assignment therefore goes to the end bound.
    customers->SetRangeStart();
    customers->FieldByName("Name").SetAsString(range.First);
    customers->SetRangeEnd();
    customers->FieldByName("Name").SetAsString(range.Last);
    customers->ApplyRange();
    EXPECT_EQ(Walk(*customers), range.Records);
  }
  // Editing a bound keeps the other one and the bound's own value until set.
  customers->EditRangeStart();
  // Relies on the last row of the table above, which left Meier..Meier as the bounds. Replacing
  // the start by "A" gives A..Meier, hence Abel, Berg and Meier: 2, 5, 1.
  EXPECT_EQ(customers->FieldByName("Name").AsString(), "Meier") << "the key state shows the bound";
  customers->FieldByName("Name").SetAsString("A");
  customers->ApplyRange();
  EXPECT_EQ(Walk(*customers), (std::vector<int32_t>{2, 5, 1}));
  customers->CancelRange();

  customers->SetKey();
  customers->FieldByName("Name").SetAsString("Nagel");
  ASSERT_TRUE(customers->GotoKey());
  EXPECT_EQ(customers->GetRecordNumber(), 4);
  // Reads the field after the search to show that it gives the record's value again and not the
  // key's. Here both are "Nagel", and the record number checked before confirms the position.
  EXPECT_EQ(customers->FieldByName("Name").AsString(), "Nagel") << "the search ended the key state";
}

TEST_F(TableComponent, ADetailShowsTheMasterRecordsChildrenAndANewChildTakesTheLinkValues) {
  auto customers = Table("Kunden");
  platform::dataset::TDataSource source;
  source.SetDataSet(customers.get());
  customers->Open();

  // The rows differ in what a new order receives. The first two fill the link column alone, so
  // KundeNr stays 0; the third also copies Nr into KundeNr, giving 4 in both.
  const struct {
    const char* MasterFields;
    const char* DetailFields;
    const char* LinkText;
    int32_t Kunde, KundeNr; // what a new record of Nagel's (4) gets
  } links[] = {
      {"", "", "", 4, 0},                                           // the table-link model's own link
      {"", "Kunde", "$Auftraege[$Kunde]=$Kunden[$Nr]", 4, 0},       // the link column DetailFields names
      {"Nr", "KundeNr", "$Auftraege[$KundeNr]=$Kunden[$Nr]", 4, 4}, // two field lists, and the model's link
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.LinkText);
    auto orders = Table("Auftraege");
    orders->SetMasterSource(&source);
    orders->SetMasterFields(link.MasterFields);
    orders->SetDetailFields(link.DetailFields);
    orders->Open();
    // The link counts as automatic whenever MasterFields is empty, also in the second row, where
    // DetailFields picks the link column.
    EXPECT_EQ(orders->AutomaticLink(), *link.MasterFields == '\0');
    EXPECT_EQ(orders->BuildMasterLinkText(), link.LinkText);
    // Entry 0 belongs to customer 1. Schulze (3) and Berg (5) have no orders, so the walk also
    // covers a detail that becomes empty and one that fills again.
    const std::vector<std::vector<int32_t>> children = {{1, 3}, {2}, {}, {4, 5}, {}};
    for (int32_t customer = 1; customer <= 5; ++customer) {
      customers->GotoRecordNumber(customer);
      EXPECT_EQ(Walk(*orders), children[customer - 1]) << "customer " << customer;
    }
    customers->First(); // Meier again, by scrolling
    EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(orders->MasterFields(), link.MasterFields);

    customers->GotoRecordNumber(4);
    orders->Insert();
    // The link column is read with GetLinkValue, which gives the record number it points to, while
    // KundeNr is an ordinary integer field.
    EXPECT_EQ(orders->GetLinkValue(orders->FieldByName("Kunde")), link.Kunde) << "a new record takes the link values";
    EXPECT_EQ(orders->FieldByName("KundeNr").AsInteger(), link.KundeNr);
    orders->Post();
    // Leaving the master record and coming back makes the detail build its view anew, so order 6
    // must be found through its stored link values.
    customers->First();
    customers->GotoRecordNumber(4);
    EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{4, 5, 6})) << "the new record is Nagel's";
    orders->GotoRecordNumber(6);
    // Removes the added order so that the next row starts from the same five and again gets number
    // 6 for its own new record.
    orders->Delete();
    orders->SetMasterSource(nullptr);
    EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{1, 2, 3, 4, 5})) << "without a master, every record";
  }
}

TEST_F(TableComponent, ADisabledMasterLeavesTheDetailWholeAndEnablingItLinksTheChildrenAgain) {
  datasettest::TEditableTable plainCustomers(u"Kunden");
  plainCustomers.SetDatabaseName("Db");
  auto customers = Table("Kunden");
  // The first two rows share one customers table, which is why it is closed at the end of a pass
  // and opened again in the next. The third uses a data set that is not a TNvxTable and has to
  // link through field values.
  const struct {
    const char* Master;
    platform::dataset::TDataSet* Customers;
    const char* MasterFields;
    const char* DetailFields;
  } links[] = {
      {"table, automatic link", customers.get(), "", ""},
      {"table, field lists", customers.get(), "Nr", "KundeNr"},
      {"data set of another kind", &plainCustomers, "Nr", "KundeNr"},
  };
  // Orders in descending number, Abel's order (2) filtered out.
  {
    auto orders = Table("Auftraege");
    orders->Open();
    // Created once through a table of its own, before the loop, since all three passes select this
    // index by name.
    ASSERT_EQ(NvxTableCreateIndex(orders->TableHandle(), "Absteigend", "-Nr", 0, 0, nullptr), 0);
  }
  // Both expectations already include order and filter: 5, 4, 3, 1 is the descending table without
  // order 2. Abel's list is empty because his single order is the one filtered out.
  const std::vector<int32_t> whole = {5, 4, 3, 1};
  const std::vector<std::vector<int32_t>> children = {{3, 1}, {}, {}, {5, 4}, {}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.Master);
    platform::dataset::TDataSource source;
    source.SetDataSet(link.Customers);
    link.Customers->Open();
    auto orders = Table("Auftraege");
    orders->SetMasterSource(&source);
    orders->SetMasterFields(link.MasterFields);
    orders->SetDetailFields(link.DetailFields);
    orders->SetIndexName("Absteigend");
    orders->SetFilter("KundeNr <> 2");
    orders->SetFiltered(true);
    orders->Open();
    const auto goToCustomer = [&](int32_t Customer) {
      // The rows hold the common base type, so the cast reaches the record-number move. Being a
      // cast to a reference, it throws if a row holds some other kind of data set.
      dynamic_cast<TNvxDataSet&>(*link.Customers).GotoRecordNumber(Customer);
    };
    const auto showCustomer = [&](int32_t Customer) {
      goToCustomer(Customer);
      EXPECT_EQ(Walk(*orders), children[Customer - 1]) << "customer " << Customer;
    };
    showCustomer(2);
    // With Abel as master, dropping the filter must bring back order 2 alone. Seeing all five
    // would mean that changing the filter had lost the link.
    orders->SetFiltered(false);
    EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{2})) << "unfiltered: every child";
    orders->SetFiltered(true);
    EXPECT_EQ(Walk(*orders), children[1]) << "filtered again";
    // The new filter lets Abel's order through and hides those of Nagel, so customer 2 shows order
    // 2 and customer 4 shows nothing. The old filter is put back below, since the later
    // expectations assume it.
    orders->SetFilter("KundeNr <> 4"); // a new filter while linked
    EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{2}));
    goToCustomer(4);
    EXPECT_EQ(Walk(*orders), std::vector<int32_t>{}) << "the new filter narrows the children";
    showCustomer(1);
    orders->SetFilter("KundeNr <> 2");
    showCustomer(4);

    // The master stands on customer 4 at this point, which is why enabling the source again must
    // show children[3], orders 5 and 4.
    source.SetEnabled(false);
    EXPECT_EQ(Walk(*orders), whole) << "a disabled link: every record, the filter and the order kept";
    source.SetEnabled(true);
    EXPECT_EQ(Walk(*orders), children[3]) << "enabled again: the children of the master's record";
    showCustomer(1);
    showCustomer(2);

    link.Customers->Close();
    // A closed master counts like a disabled link: the detail stays open and shows all that its
    // filter passes, in its own order.
    EXPECT_EQ(Walk(*orders), whole) << "a closed master";
    link.Customers->Open();
    EXPECT_EQ(Walk(*orders), children[0]) << "the reopened master stands on its first record";
    showCustomer(4);
    orders->Close();
    link.Customers->Close();
  }
}

TEST_F(TableComponent, TheCursorIsNamedAfterTheComponentElseAfterItsTable) {
  // Only the engine's accessor keeps the name (for its messages): no
  // function of the interface hands it out.
  const struct {
    // The component's name wins when there is one. Otherwise the table name is used just as it was
    // set, so "Kunden.dat" keeps its extension in the cursor name.
    const char* Name;
    const char* TableName;
    const char* CursorName;
  } cases[] = {
      {"KundenListe", "Kunden", "VCLTable_KundenListe"},
      {"", "Kunden", "VCLTable_For_Kunden"},
      {"", "Kunden.dat", "VCLTable_For_Kunden.dat"},
  };
  for (const auto& c : cases) {
    auto table = Table(c.TableName);
    table->SetName(c.Name);
    table->Open();
    // Goes past the component to the engine's own cursor table, using the handle as an unsigned
    // key, and checks the pointer before asking its accessor.
    const TNvxCursor* cursor = NvxCursorTable().Get(static_cast<uint16_t>(table->CursorHandle()));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->Accessor().Name(), c.CursorName);
  }
}

TEST_F(TableComponent, ARangeOnADetailNarrowsTheChildrenOfEveryMasterRecord) {
  auto customers = Table("Kunden");
  platform::dataset::TDataSource source;
  source.SetDataSet(customers.get());
  customers->Open();
  auto orders = Table("Auftraege");
  orders->SetMasterSource(&source);
  orders->Open();
  // The index is created while the detail is open and linked, then selected; the range needs an
  // order by Nr to compare its bounds in.
  ASSERT_EQ(NvxTableCreateIndex(orders->TableHandle(), "NachNr", "Nr", 0, 0, nullptr), 0);
  orders->SetIndexName("NachNr");
  // Does not call SetKey itself: it writes into whichever bound SetRangeStart or SetRangeEnd
  // selected just before.
  const auto setKey = [&](int32_t Number) {
    apitest::RecordBuffer key(orders->CursorHandle());
    key.SetInteger(1, Number);
    std::copy(key.Bytes().begin(), key.Bytes().end(), orders->KeyBuffer().begin());
  };
  customers->GotoRecordNumber(1);
  orders->SetRangeStart();
  setKey(2);
  orders->SetRangeEnd();
  setKey(4);
  orders->ApplyRange(); // orders 2 to 4 of the customer's orders
  // Range and link both apply. Customer 1 has orders 1 and 3, and 2..4 leaves 3; customer 4 has 4
  // and 5, and 4 remains.
  const std::vector<std::vector<int32_t>> children = {{3}, {2}, {}, {4}, {}};
  // Customer 1 comes up a second time to show that the range survives a full round of the master,
  // and it leaves the master where the checks after the loop expect it.
  for (int32_t customer : {1, 2, 3, 4, 5, 1}) {
    customers->GotoRecordNumber(customer);
    EXPECT_EQ(Walk(*orders), children[customer - 1]) << "customer " << customer;
  }
  orders->CancelRange();
  EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{1, 3})) << "the link's whole view again";
  orders->ApplyRange();
  orders->SetIndexName("");
  EXPECT_FALSE(orders->RangeApplied());
  EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{1, 3})) << "a new order drops the range, not the link";
}

TEST_F(TableComponent, ALinkThatMakesACircleIsRefused) {
  auto customers = Table("Kunden");
  auto orders = Table("Auftraege");
  platform::dataset::TDataSource customerSource, orderSource;
  customerSource.SetDataSet(customers.get());
  orderSource.SetDataSet(orders.get());
  // Makes Kunden the master of Auftraege. The first attempt below would close the circle over two
  // tables, the second over one. No table is open, so the refusal comes from setting the source.
  orders->SetMasterSource(&customerSource);
  for (platform::dataset::TDataSource* source : {&orderSource, &customerSource}) {
    try {
      customers->SetMasterSource(source); // its own detail, or itself
      // ADD_FAILURE lets the loop go on, so the second circle is tried even if the first one was
      // accepted.
      ADD_FAILURE() << "a circle was linked";
    } catch (const platform::dataset::EDatabaseError& error) {
      EXPECT_STREQ(error.what(), "Zirkuläre Datenverknüpfung ist nicht erlaubt");
    }
  }
  EXPECT_EQ(customers->MasterSource(), nullptr);
}

TEST_F(TableComponent, WrongSettingsAreRefusedWithTheirTexts) {
  // Returns the text of the database error or a fixed text if the action went through, so a
  // missing refusal shows up as a readable mismatch. Exceptions of other types are not caught
  // here.
  const auto message = [](const std::function<void()>& Action) {
    try {
      Action();
    } catch (const platform::dataset::EDatabaseError& error) {
      return std::string(error.what());
    }
    return std::string("nothing raised");
  };
  TNvxTable table;
  table.SetName("Liste");
  table.SetDatabaseName("Db");
  EXPECT_EQ(message([&] { table.SetTableLevel(6); }), "Liste: Gültige Tabellen-Level sind 1 bis 5");
  EXPECT_EQ(message([&] { table.SetTableLevel(0); }), "Liste: Gültige Tabellen-Level sind 1 bis 5");
  EXPECT_EQ(message([&] { table.Open(); }), "No table name defined for \"Liste\".");
  table.SetTableName("Kunden");
  EXPECT_EQ(message([&] { table.RenameTable("sub/Leute"); }),
            "Liste: Umbennen einer Tabelle kann nicht verschieben. Es kann kein Verzeichnis angegeben werden");
  EXPECT_TRUE(table.GetExists()) << "the table stays";
  table.Open();
  // Checks a part of the message only, then that the refused name did not replace the old one.
  EXPECT_NE(message([&] { table.SetTableName("Auftraege"); }).find("geöffneter Datenmenge"), std::string::npos);
  EXPECT_EQ(table.TableName(), "Kunden");
  // The rename is done on the closed table. Afterwards the component carries the new name itself,
  // so the following Open finds the five records without another SetTableName.
  table.Close();
  table.RenameTable("Leute");
  EXPECT_EQ(table.TableName(), "Leute");
  EXPECT_TRUE(table.GetExists());
  table.Open();
  EXPECT_EQ(table.RecordCount(), 5);
}

TEST_F(TableComponent, ATableThatOpensOnlyReadOnlySaysSoAndLogsANote) {
  // Set before the table opens, because the note looked for below is about that opening.
  database_.LogLevel = 1;
  // Another program holds the data file and lets nobody write it.
  platform::File holder = platform::File::Open(dir.File("db/Kunden.dat"), platform::fmOpenRead | platform::fmShareDenyWrite);
  // The holder stays open to the end of the test, so the later openings meet the same lock. If
  // they still report no fallback, it is because read-only access was requested.
  ASSERT_TRUE(holder.IsOpen());
  auto customers = Table("Kunden");
  customers->Open();
  EXPECT_TRUE(customers->OpenedReadOnly());
  EXPECT_FALSE(customers->CanModify());
  EXPECT_EQ(customers->RecordCount(), 5);
  // Table and database are closed before the log is read from the private directory.
  customers->Close();
  database_.Close();

  std::string log;
  // Takes the text of all files whose names start with NvxLog, so the test does not depend on the
  // full file name. With no such file the text stays empty and the search fails.
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("private")))
    if (entry.path().filename().string().starts_with("NvxLog")) {
      std::ifstream file(entry.path());
      log += std::string(std::istreambuf_iterator<char>(file), {});
    }
  EXPECT_NE(log.find("Tabelle Kunden ist ohne Schreibrecht geöffnet"), std::string::npos) << log;

  auto asked = Table("Kunden");
  asked->SetReadOnly(true);
  asked->Open();
  EXPECT_FALSE(asked->OpenedReadOnly()) << "read-only as asked is no fallback";
  EXPECT_FALSE(asked->CanModify());
  asked->Close();
  database_.Close();
  // Here the request comes from the database, not the table; it is set while the database is
  // closed so that the next Open works under it.
  database_.SetReadOnly(true);
  auto inReadOnlyDatabase = Table("Kunden");
  inReadOnlyDatabase->Open();
  EXPECT_FALSE(inReadOnlyDatabase->OpenedReadOnly()) << "the database asked for it";
}

TEST_F(TableComponent, AMasterOfAnotherKindIsFollowedThroughItsFieldValues) {
  datasettest::TEditableTable customers(u"Kunden");
  customers.SetDatabaseName("Db");
  platform::dataset::TDataSource source;
  source.SetDataSet(&customers);
  customers.Open();
  auto orders = Table("Auftraege");
  orders->SetMasterSource(&source);
  // Without MasterFields the link would have to come from the table-link model, which a master of
  // this kind cannot supply, so Open refuses. The same object opens once both field lists are set.
  try {
    orders->Open();
    ADD_FAILURE() << "opened without MasterFields";
  } catch (const platform::dataset::EDatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find("Für MasterFields muss ein Wert angegeben werden"), std::string::npos);
  }
  orders->SetMasterFields("Nr");
  orders->SetDetailFields("KundeNr");
  orders->Open();
  const std::vector<std::vector<int32_t>> children = {{1, 3}, {2}, {}, {4, 5}, {}};
  for (int32_t customer = 1; customer <= 5; ++customer) {
    customers.GotoRecordNumber(customer);
    EXPECT_EQ(Walk(*orders), children[customer - 1]) << "customer " << customer;
  }
  customers.GotoRecordNumber(3); // Schulze has no orders yet
  orders->Insert();
  EXPECT_EQ(orders->FieldByName("KundeNr").AsInteger(), 3) << "the master's value";
  orders->SetLinkValue(orders->FieldByName("Kunde"), 3); // no engine link fills the link column
  orders->Post();
  // Moves the master away and back so that the detail is read anew by KundeNr; the stored order
  // then has to turn up as Schulze's only one.
  customers.GotoRecordNumber(1);
  customers.GotoRecordNumber(3);
  EXPECT_EQ(Walk(*orders), (std::vector<int32_t>{6}));
}

TEST_F(TableComponent, TheTableUsageShowsTheOwnConnectionAndAnother) {
  auto customers = Table("Kunden");
  EXPECT_THROW((void)customers->GetTableUsage(), platform::dataset::EDatabaseError) << "closed";
  customers->Open();
  // The usage also lists entries that are not in use; these are left out, and what remains are the
  // identities compared with the connection ids.
  const auto inUse = [](const TNvxTableUsage& Usage) {
    std::vector<uint32_t> ids;
    for (const TNvxTableUsageEntry& entry : Usage.Entries)
      if (entry.InUse) ids.push_back(entry.Identity);
    return ids;
  };
  const std::vector<uint32_t> alone = inUse(customers->GetTableUsage());
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0], static_cast<uint32_t>(database_.ConnectionId()));

  // A second database component on the same directory gives a second connection within this
  // process. It has its own name and its own private directory, while the data files are shared.
  TNvxDatabase second;
  second.SetDatabaseName("Zweite");
  second.SetLocation(dir.File("db"));
  second.SetPrivateDir(dir.File("private2"));
  TNvxTable other;
  other.SetDatabaseName("Zweite");
  other.SetTableName("Kunden");
  other.Open();
  const std::vector<uint32_t> shared = inUse(customers->GetTableUsage());
  EXPECT_EQ(shared.size(), 2u);
  // Looks for both ids without assuming in which order the entries come.
  EXPECT_NE(std::find(shared.begin(), shared.end(), static_cast<uint32_t>(database_.ConnectionId())), shared.end());
  EXPECT_NE(std::find(shared.begin(), shared.end(), static_cast<uint32_t>(second.ConnectionId())), shared.end());
}

TEST_F(TableComponent, KeyFieldsAreThoseOfTheFirstUniqueIndexTheDataSetHas) {
  EXPECT_EQ(Table("Fehlt")->PSGetKeyFields(), "") << "no table";
  auto customers = Table("Kunden");
  customers->Open();
  EXPECT_EQ(customers->PSGetKeyFields(), "") << "Name, Ort and the record-number index are not unique";
  // The fourth argument, 0 for the indexes made in SetUp, is 1 here and makes the index unique.
  // Ort and Name together allow that, as Bonn occurs twice but with Meier and Nagel.
  ASSERT_EQ(NvxTableCreateIndex(customers->TableHandle(), "OrtName", "Ort, Name", 1, 0, nullptr), 0);
  EXPECT_EQ(customers->PSGetKeyFields(), "Ort;Name");
  customers->Close();
  EXPECT_EQ(customers->PSGetKeyFields(), "Ort;Name") << "a closed table is asked too";
}

} // namespace

} // namespace nvx::dataset
