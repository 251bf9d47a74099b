// Table maintenance through the table component: the definition records it
// sends, and create, alter, index, empty and delete on real files of folder
// and single-file databases; a failure or a stop midway leaves the table as
// it was.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDatabase.h"
#include "api/dataset/NvxFieldDefs.h"
#include "api/dataset/NvxTable.h"
#include "api/dataset/NvxTableSpecs.h"
#include "api/record/NvxEngRecord.h"
#include "platform/dataset/DatabaseError.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"

namespace nvx::dataset {

using platform::dataset::TIndexOption;
using platform::dataset::TIndexOptions;

namespace {

TEST(TableSpecs, IndexDescriptions) {
  // Each field becomes ${name}, joined by commas, with "-" in front if it is listed as descending;
  // that match ignores case, as "ort" for Ort shows. Quotes protect blanks and semicolons inside a
  // name, so "a;b" stays one field. An expression is only put in parentheses, and ixUnique does
  // not change the text.
  const struct {
    const char* Fields;
    TIndexOptions Options;
    const char* DescFields;
    const char* Expected;
  } cases[] = {
      {"Name;Date", {}, "Date", "${Name},-${Date}"},
      {"Name+City", {TIndexOption::ixExpression}, "", "(Name+City)"},
      {"Name", {TIndexOption::ixUnique}, "", "${Name}"},
      {"\"Kunden Nr\";Ort", {}, "ort", "${Kunden Nr},-${Ort}"},
      {"\"a;b\";c", {}, "", "${a;b},${c}"},
  };
  for (const auto& c : cases) EXPECT_EQ(NvxIndexFieldsDescription(c.Fields, c.Options, c.DescFields), c.Expected);
}

TEST(TableSpecs, TheIndexesTheEngineMakesItselfAreNotCreated) {
  // The ending and the prefix are compared without regard to case. A digit ending counts for .in3
  // but not for .in0 or .in10, and the prefix needs its underscore: SYS_Nr is skipped, sysName is
  // not.
  const struct {
    const char* Name;
    bool Skipped;
  } cases[] = {{"Alt.in3", true},  {"Alt.INR", true},  {"SYS_Nr", true},    {"x.id", true},   {"Alt.in0", false},
               {"Alt.in10", false}, {"Name", false},   {"sysName", false},  {"Name.ind", false}};
  for (const auto& c : cases) EXPECT_EQ(NvxIsEngineIndexName(c.Name), c.Skipped) << c.Name;
}

struct FieldSpecs : ::testing::Test {
  platform::dataset::TFieldDefs framework{nullptr};
  TNvxFieldDefs defs{nullptr, &framework};
  // Turns a refusal into its message so that a test can compare the text. "accepted" matches none
  // of the expected messages, so a definition that gets through shows up as a failure.
  std::string Refusal(const TNvxFieldDef& Def) {
    try {
      (void)NvxBuildFieldSpec(Def);
    } catch (const platform::dataset::EDatabaseError& error) {
      return error.what();
    }
    return "accepted";
  }
};

TEST_F(FieldSpecs, ColumnsAsSentAndTheDefinitionsRefusedBeforeTheEngine) {
  TNvxFieldDef& id = defs.Add("Nr", TNvxDataType::dtAutoInc, true, 0);
  // The list is rewritten from "Name;City" to "${Name},${City}", while the ":10" behind it is
  // passed on unchanged.
  id.SetSpecification("Name;City:10");
  const TNvxColumnInfoRec idColumn = NvxBuildFieldSpec(id);
  EXPECT_EQ(idColumn.Type, ctRecordId);
  EXPECT_EQ(idColumn.Detail, "${Name},${City}:10");
  // The definition was added with size 0; the column sent to the engine carries 1 instead.
  EXPECT_EQ(idColumn.Size, 1);

  TNvxFieldDef& name = defs.Add("Name", TNvxDataType::dtString, false, 30);
  const TNvxColumnInfoRec nameColumn = NvxBuildFieldSpec(name);
  EXPECT_EQ(nameColumn.Size, 30);
  EXPECT_EQ(nameColumn.Attributes, 0x20) << "may stay empty";
  TNvxFieldDef& price = defs.Add("Preis", TNvxDataType::dtFloat, true, 0);
  // A float column has no length of its own, so its precision travels in the Size of the column
  // record.
  price.SetPrecision(2);
  price.SetCalcExpression("Menge*2");
  EXPECT_EQ(NvxBuildFieldSpec(price).Size, 2);
  EXPECT_EQ(NvxBuildFieldSpec(price).Formula, "Menge*2");
  EXPECT_EQ(NvxBuildFieldSpec(price).Attributes, 0) << "a default, not a stored calculation";
  TNvxFieldDef& link = defs.Add("Kunde", TNvxDataType::dtLink, true, 0);
  link.SetSpecification("Kunden");
  EXPECT_EQ(NvxBuildFieldSpec(link).Attributes, 0) << "no required bit on links: the null rule says it";

  // The refused definitions remain in the collection, which does no harm here because each column
  // record is built from a single definition.
  EXPECT_EQ(Refusal(defs.Add("Farbe", TNvxDataType::dtEnum, true, 0)),
            "Enumeration field must specify enumeration values in Specification property.");
  EXPECT_EQ(Refusal(defs.Add("Partner", TNvxDataType::dtRelation, true, 0)),
            "Link and relation fields must specify linked table in Specification property.");
  EXPECT_EQ(Refusal(defs.Add("Alt", TNvxDataType::dtUnknown, true, 0)),
            "Data type of field Alt is not available with Norvex tables.");

  nvx::dataset::TNvxForeignKeyDefs keys(nullptr);
  nvx::dataset::TNvxForeignKeyDef& key = keys.Add();
  key.SetName("Fk");
  // The definitions separate key fields with semicolons, the rule sent to the engine with commas.
  // The order stays, so No still pairs with KNo and Sub with KSub.
  key.ParentFields = "No;Sub";
  key.ChildFields = "KNo;KSub";
  key.DeleteAction = TNvxForeignKeyAction::tiaCascade;
  const TNvxIntegrityRuleSpec rule = NvxBuildForeignKeySpec(key);
  EXPECT_EQ(rule.ParentColumns, "No,Sub");
  EXPECT_EQ(rule.ChildColumns, "KNo,KSub");
  // The enumeration value is translated to the engine's number for the action; tiaCascade is sent
  // as 3.
  EXPECT_EQ(rule.DeleteAction, 3);
}

// Maintenance on a folder database and on a single-file one.
class TableMaintenance : public apitest::ApiTest, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    // The helper creates the database through a session of its own. That session is ended at once,
    // so the tests reach the files only through the database component set up below.
    const int16_t session = GetParam() ? OpenSingleFileDatabase("one.nvxd") : OpenDirectoryDatabase("db");
    ASSERT_EQ(NvxDeleteSession(session), 0);
    // The tables find this component by the name "Db", so each of them has to carry the same
    // database name.
    database_.SetDatabaseName("Db");
    database_.SetLocation(GetParam() ? dir.File("one.nvxd") : dir.File("db"));
    database_.SetPrivateDir(dir.File("private"));
  }

  // Kunden: Nr, Name (required), Ort; an index over Name and Ort (Ort
  // descending) and two indexes the engine would make itself.
  std::unique_ptr<TNvxTable> DescribedTable() {
    // The table is only described here, neither created nor opened. Callers may add further
    // definitions before CreateTable.
    auto table = std::make_unique<TNvxTable>();
    table->SetDatabaseName("Db");
    table->SetTableName("Kunden");
    table->SetTableLevel(5);
    table->FieldDefsNvx().Add("Nr", TNvxDataType::dtAutoInc, true, 0);
    table->FieldDefsNvx().Add("Name", TNvxDataType::dtString, true, 20);
    table->FieldDefsNvx().Add("Ort", TNvxDataType::dtString, false, 20);
    // Add returns the new definition, which lets the descending field be set in the same
    // statement.
    table->IndexDefs().Add("NameOrt", "Name;Ort", {}).SetDescFields("Ort");
    table->IndexDefs().Add("sys_Eigen", "Name", {});
    table->IndexDefs().Add("Alt.in3", "Name", {});
    return table;
  }

  // Returns void because the ASSERT macros leave the function with a plain return. They end only
  // this helper, not the calling test.
  static void Append(TNvxTable& Table, const char* Name, const char* Town) {
    const int16_t cursor = Table.CursorHandle();
    // The order is fixed: the insert is begun, the record is read into the buffer, changed and
    // written back, and only the post stores it.
    ASSERT_EQ(NvxCursorInsert(cursor), 0);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    // Columns count from 1. Column 1, the AutoInc Nr, is left for the engine to fill. The numbers
    // fit the layout Nr, Name, Ort, so after a restructure that puts Land third, the town would
    // land in the wrong column.
    record.SetText(2, Name);
    record.SetText(3, Town);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor), 0);
  }

  static std::vector<std::string> ColumnNames(TNvxTable& Table) {
    std::vector<std::string> names;
    // Column numbers start at 1, hence the loop up to and including the count.
    for (int16_t column = 1; column <= NvxCursorGetColumnCount(Table.CursorHandle()); ++column) {
      std::array<uint8_t, TNvxColumnInfoRec::kSize> bytes{};
      // EXPECT is used because a function with a return value cannot contain ASSERT.
      EXPECT_EQ(NvxCursorGetColumnInfo(Table.CursorHandle(), column, bytes.data()), 0);
      names.push_back(TNvxColumnInfoRec::ReadFrom(bytes).Name);
    }
    return names;
  }

  static std::vector<std::string> IndexNames(TNvxTable& Table) {
    // The update comes first so that the names are those of the table's real indexes and not those
    // it was described with, which include two that are never made.
    Table.IndexDefs().Update();
    return Table.IndexDefs().GetItemNames();
  }

  static std::vector<int32_t> Walk(TNvxTable& Table) {
    std::vector<int32_t> numbers;
    // Collects record numbers in the order of the active index. Since the numbers follow the order
    // of insertion, the result shows directly how the index sorts.
    for (Table.First(); !Table.Eof(); Table.Next()) numbers.push_back(Table.GetRecordNumber());
    return numbers;
  }

  // The definitions of the open table's columns, as a designer edits them.
  static void DescribeColumns(TNvxTable& Table, const std::vector<std::pair<std::string, int16_t>>& Columns) {
    TNvxFieldDefs& defs = Table.FieldDefsNvx();
    // The list is rebuilt from nothing, so a column that is not named in Columns is no longer part
    // of the definition.
    defs.Clear();
    for (const auto& [name, source] : Columns) {
      // Everything but the source column follows from the name: Nr is AutoInc with size 0, the
      // others are strings of 20, and only Name is required.
      TNvxFieldDef& def = defs.Add(name, name == "Nr" ? TNvxDataType::dtAutoInc : TNvxDataType::dtString,
                                   name == "Name", name == "Nr" ? 0 : 20);
      // The number says which existing column supplies the values; 0 stands for a new column
      // without a source.
      def.SetColumnNo(source);
    }
  }

  TNvxDatabase database_;
};

// Each TEST_P of this fixture runs twice, with false for the folder database and true for the
// single file.
INSTANTIATE_TEST_SUITE_P(FolderAndSingleFile, TableMaintenance, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "SingleFile" : "Folder"; });

TEST_P(TableMaintenance, EveryOperationRoundTripsOnRealFiles) {
  // The keyword table of a full-text index, open while the index is made.
  TNvxTable dictionary;
  dictionary.SetDatabaseName("Db");
  dictionary.SetTableName("Stichwort");
  dictionary.SetTableLevel(5);
  dictionary.FieldDefsNvx().Add("Wort", TNvxDataType::dtString, true, 40);
  dictionary.FieldDefsNvx().Add("Id", TNvxDataType::dtAutoInc, true, 0);
  dictionary.IndexDefs().Add("NachWort", "Wort", {});
  dictionary.CreateTable();
  dictionary.Open();
  auto table = DescribedTable();
  // The full-text index refers to its keyword table by name, and that table was created and opened
  // above.
  TNvxFulltextIndexDef& words = table->FulltextIndexDefs().Add();
  words.SetName("Worte");
  words.Fields = "Name;Ort";
  words.Dictionary = "Stichwort";
  table->CreateTable();
  // Creating does not open the table; the caller does that separately.
  EXPECT_FALSE(table->Active());
  EXPECT_TRUE(table->GetExists());

  table->Open();
  EXPECT_EQ(ColumnNames(*table), (std::vector<std::string>{"Nr", "Name", "Ort"}));
  // sys_Inr was not among the definitions, yet it is there. Of those described only NameOrt was
  // made: sys_Eigen and Alt.in3 match the names left to the engine.
  EXPECT_EQ(IndexNames(*table), (std::vector<std::string>{"sys_Inr", "NameOrt"})) << "engine names are not made";
  const platform::dataset::TIndexDef& nameTown = table->IndexDefs().Find("NameOrt");
  EXPECT_EQ(nameTown.Fields(), "Name;Ort");
  EXPECT_EQ(nameTown.DescFields(), "Ort");
  ASSERT_EQ(table->FulltextIndexDefs().Count(), 1);
  EXPECT_EQ(table->FulltextIndexDefs().Items(0).Name(), "Worte");
  EXPECT_EQ(table->FulltextIndexDefs().Items(0).Fields, "Name;Ort");
  EXPECT_EQ(table->FulltextIndexDefs().Items(0).Dictionary, "Stichwort");
  // The records get the numbers 1, 2 and 3 in this order, which the walks below rely on.
  Append(*table, "Meier", "Bonn");
  Append(*table, "Meier", "Celle");
  Append(*table, "Abel", "Essen");

  // The ending .ind is not part of the resulting name: the index is listed and selected as "Ort".
  table->AddIndex("Ort.ind", "Ort", "", {});
  EXPECT_EQ(IndexNames(*table), (std::vector<std::string>{"sys_Inr", "NameOrt", "Ort"}));
  table->SetIndexName("Ort");
  // Bonn, Celle and Essen already rise in the order of insertion, so the walk gives 1, 2, 3.
  EXPECT_EQ(Walk(*table), (std::vector<int32_t>{1, 2, 3}));
  table->SetIndexName("NameOrt");
  EXPECT_EQ(Walk(*table), (std::vector<int32_t>{3, 2, 1})) << "Abel, then Meier from Celle down to Bonn";
  // The index is rebuilt while it is the active one, and the same walk afterwards shows that it is
  // still selected and sorted as before.
  table->RebuildIndex("NameOrt");
  EXPECT_EQ(Walk(*table), (std::vector<int32_t>{3, 2, 1}));
  // An empty name deselects the index, so no index is active when Ort is deleted and the table
  // restructured.
  table->SetIndexName("");
  table->DeleteIndex("Ort");
  EXPECT_EQ(IndexNames(*table), (std::vector<std::string>{"sys_Inr", "NameOrt"}));

  // A new column Land between Name and Ort; Ort keeps its values.
  DescribeColumns(*table, {{"Nr", 1}, {"Name", 2}, {"Land", 0}, {"Ort", 3}});
  // The open table is restructured and is active again afterwards, with its three records.
  table->AlterTable();
  EXPECT_TRUE(table->Active());
  EXPECT_EQ(ColumnNames(*table), (std::vector<std::string>{"Nr", "Name", "Land", "Ort"}));
  EXPECT_EQ(table->RecordCount(), 3);
  table->GotoRecordNumber(2);
  // The buffer is made after the restructure, from the cursor the table has now. Record 2 is Meier
  // from Celle: Ort has moved from column 3 to 4 with its value, and the new Land in column 3 is
  // empty.
  apitest::RecordBuffer record(table->CursorHandle());
  ASSERT_EQ(record.Read(), 0);
  EXPECT_EQ(record.Text(4), "Celle");
  EXPECT_EQ(record.Text(3), "");

  table->Close();
  table->EmptyTable();
  EXPECT_FALSE(table->Active()) << "closed again as it was";
  table->Open();
  EXPECT_EQ(table->RecordCount(), 0);
  table->Close();
  table->DeleteTable();
  EXPECT_FALSE(table->GetExists());
}

TEST_P(TableMaintenance, AFailureOrAStopMidwayLeavesTheTableAsItWas) {
  // A definition error stops before the engine; an index that cannot be
  // made takes the new table away again, and the error names it.
  auto refused = DescribedTable();
  // An enumeration without values is refused while the column records are built, so no file of the
  // table comes into being.
  refused->FieldDefsNvx().Add("Farbe", TNvxDataType::dtEnum, true, 0);
  EXPECT_THROW(refused->CreateTable(), platform::dataset::EDatabaseError);
  EXPECT_FALSE(refused->GetExists());
  auto badIndex = DescribedTable();
  badIndex->IndexDefs().Add("Fehlt", "Gibtsnicht", {});
  try {
    badIndex->CreateTable();
    // FAIL leaves the test at once, so the check below runs only after the expected error.
    FAIL() << "an index over a missing field was made";
  } catch (const ENorvexError& error) {
    // rfind with start position 0 can match only at the very beginning, so this tests the prefix.
    // What follows the index name in the message is left open.
    EXPECT_EQ(std::string(error.what()).rfind("Index \"Fehlt\" erzeugen", 0), 0u) << error.what();
  }
  EXPECT_FALSE(badIndex->GetExists());
  auto badDictionary = DescribedTable();
  // No table "Fehlt" exists in this database, so the full-text index cannot be made, and the table
  // created before it has to go again.
  badDictionary->FulltextIndexDefs().Add().SetName("Worte");
  badDictionary->FulltextIndexDefs().Items(0).Fields = "Name";
  badDictionary->FulltextIndexDefs().Items(0).Dictionary = "Fehlt";
  EXPECT_THROW(badDictionary->CreateTable(), ENorvexError);
  EXPECT_FALSE(badDictionary->GetExists());

  auto table = DescribedTable();
  table->CreateTable();
  table->Open();
  constexpr int32_t kRecords = 6; // each post is durable: few records keep the single-file case fast
  // Odd numbers become Meier, even ones Abel, all from Bonn. By name the order therefore differs
  // from the order of insertion.
  for (int32_t i = 1; i <= kRecords; ++i) Append(*table, i % 2 ? "Meier" : "Abel", "Bonn");

  // A stopped restructure: the same columns, records and values.
  int32_t calls = 0;
  // Asks for a stop at the very first call. The lambda holds calls by reference, so the handler
  // may not be used beyond the lifetime of that counter.
  table->OnProgress = [&](TNvxDataSet&, uint8_t, bool& Stop) { Stop = ++calls >= 1; };
  DescribeColumns(*table, {{"Nr", 1}, {"Name", 2}, {"Land", 0}, {"Ort", 3}});
  // The stop reaches the caller as an error, not as a silent return.
  EXPECT_THROW(table->AlterTable(), ENorvexError);
  EXPECT_GT(calls, 0) << "the handler was asked";
  EXPECT_TRUE(table->Active());
  // Land must not appear: the columns are read from the open table, not from the definitions
  // changed above.
  EXPECT_EQ(ColumnNames(*table), (std::vector<std::string>{"Nr", "Name", "Ort"}));
  EXPECT_EQ(table->RecordCount(), kRecords);

  // The engine finishes a rebuild once started (it does not stop midway):
  // stopped or not, the index serves every record in its order.
  calls = 0;
  try {
    table->RebuildIndex("NameOrt");
  } catch (const ENorvexError&) {
  }
  table->SetIndexName("NameOrt");
  const std::vector<int32_t> order = Walk(*table);
  ASSERT_EQ(order.size(), static_cast<size_t>(kRecords));
  EXPECT_EQ(order.front(), 2) << "Abel first: the index still serves";
  // The walk gives 2, 4, 6 for Abel and then 1, 3, 5 for Meier, so it ends with 5, one less than
  // kRecords.
  EXPECT_EQ(order.back(), kRecords - 1);
  // calls is declared after table and destroyed before it, so the handler is taken off while the
  // counter still exists.
  table->OnProgress = nullptr;
}

} // namespace

namespace {

// With delete rules the table empties record by record from the end: a
// record whose child refuses must not leave the records after it gone.
TEST_P(TableMaintenance, EmptyingATableWhoseChildrenRefuseKeepsEveryRecord) {
  TNvxTable parent;
  parent.SetDatabaseName("Db");
  parent.SetTableName("Kunden");
  parent.SetTableLevel(5);
  // Nr is a plain integer under a primary index, so the test itself sets the values that the
  // child's foreign key refers to.
  parent.FieldDefsNvx().Add("Nr", TNvxDataType::dtInteger, true, 0);
  parent.FieldDefsNvx().Add("Name", TNvxDataType::dtString, true, 20);
  parent.IndexDefs().Add("Pk", "Nr", {TIndexOption::ixPrimary});
  parent.CreateTable();
  parent.Open(); // the parent of a foreign key must be open when the child is made
  TNvxTable child;
  child.SetDatabaseName("Db");
  child.SetTableName("Auftraege");
  child.SetTableLevel(5);
  child.FieldDefsNvx().Add("Nr", TNvxDataType::dtInteger, true, 0);
  child.FieldDefsNvx().Add("KundeNr", TNvxDataType::dtInteger, true, 0);
  // No delete action is set here, and with that default a parent record that still has children
  // cannot be deleted.
  nvx::dataset::TNvxForeignKeyDef& key = child.ForeignKeyDefs().Add();
  key.SetName("FkKunde");
  key.ParentTableName = "Kunden";
  key.ParentFields = "Nr";
  key.ChildFields = "KundeNr";
  child.CreateTable();
  // This appender fills two integer columns, whereas the parent needs a text in its second column
  // and so gets its own loop below.
  const auto append = [](TNvxTable& Table, int32_t First, int32_t Second) {
    ASSERT_EQ(NvxCursorInsert(Table.CursorHandle()), 0);
    apitest::RecordBuffer record(Table.CursorHandle());
    ASSERT_EQ(record.Read(), 0);
    record.SetInteger(1, First);
    record.SetInteger(2, Second);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(Table.CursorHandle()), 0);
  };
  // Gives the customers 1, 2 and 3 in record order, so the one with an order is the first record
  // and the last to be reached from the end.
  for (int32_t customer = 1; customer <= 3; ++customer) {
    ASSERT_EQ(NvxCursorInsert(parent.CursorHandle()), 0);
    apitest::RecordBuffer record(parent.CursorHandle());
    ASSERT_EQ(record.Read(), 0);
    record.SetInteger(1, customer);
    record.SetText(2, "Kunde");
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(parent.CursorHandle()), 0);
  }
  child.Open();
  append(child, 1, 1); // customer 1 has an order: the rule refuses deleting it
  // Records 3 and 2 have no children and could go before record 1 refuses. A count of 3 therefore
  // shows that the deletions already done were taken back, where 1 would remain otherwise.
  EXPECT_THROW(parent.EmptyTable(), ENorvexError);
  EXPECT_EQ(parent.RecordCount(), 3);
}

} // namespace

} // namespace nvx::dataset
