// Field, index and check definitions: collections with item numbers, the
// update protocol that reads them from the source once, and the definition
// changes a data set hears of.

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/IndexDef.h"
#include "platform/dataset/NumericFields.h"
#include "platform/dataset/StringFields.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// Counts what the framework asks of it: definition reads and changes.
class CountingDataSet : public TMemoryDataSet {
public:
  using TMemoryDataSet::TMemoryDataSet;
  int Reads = 0;
  int Changes = 0;
  ds::TIndexDefs IndexDefs{this};

  // Clears first, so a repeated read starts from an empty list and does not add the two indexes
  // again.
  void UpdateIndexDefs() override {
    IndexDefs.Clear();
    IndexDefs.Add("ByName", "Name", {ds::TIndexOption::ixCaseInsensitive});
    IndexDefs.Add("Primary", "No", {ds::TIndexOption::ixPrimary, ds::TIndexOption::ixUnique});
  }
  void DefChanged(ds::TDefCollection&) override { ++Changes; }

protected:
  // Counts the read and then lets the base class fill the definitions as usual.
  void InternalInitFieldDefs() override {
    ++Reads;
    TMemoryDataSet::InternalInitFieldDefs();
  }
};

TEST(DefinitionsTest, FieldDefsTakeTypeDefaultsAndNumbersAndRefuseDuplicates) {
  auto table = MakeNumberedTable(1);
  TMemoryDataSet data(*table);
  ds::TFieldDefs& defs = data.FieldDefs();
  ds::TFieldDef& name = defs.Add("Name", ds::TFieldType::ftString);
  ds::TFieldDef& amount = defs.Add("Amount", ds::TFieldType::ftFloat, 0, true);
  ds::TFieldDef& key = defs.Add("Key", ds::TFieldType::ftGuid);
  // No size was given, so the type decides: 20 for a string, 0 for a float, 38 for a GUID.
  EXPECT_EQ(20, name.Size());
  EXPECT_EQ(0, amount.Size());
  EXPECT_EQ(38, key.Size());
  EXPECT_EQ(2, amount.FieldNo());
  EXPECT_TRUE(amount.Required());
  // Names are compared without regard to case, both in Add and in renaming.
  EXPECT_THROW(defs.Add("amount", ds::TFieldType::ftInteger), ds::EDatabaseError);
  EXPECT_THROW(name.SetName("KEY"), ds::EDatabaseError);
  EXPECT_EQ(&amount, &defs.Find("AMOUNT"));
  EXPECT_THROW(defs.Find("Missing"), ds::EDatabaseError);
  // Item numbers stay with their items across moves and deletes.
  const int32_t id = key.ID();
  // Read before Delete(0) removes the item, since the reference name must not be used afterwards.
  const int32_t deletedId = name.ID();
  defs.Delete(0);
  EXPECT_EQ(&key, defs.FindItemID(id));
  EXPECT_EQ(nullptr, defs.FindItemID(deletedId));
  // After the delete Amount is at 0 and Key at 1; this moves Key to the front, and the reference
  // to it stays valid.
  key.SetIndex(0);
  EXPECT_EQ(0, key.Index());
}

TEST(DefinitionsTest, CreateFieldBuildsTheFieldOfTheDefinition) {
  auto table = MakeNumberedTable(1);
  TMemoryDataSet data(*table);
  ds::TFieldDef& def = data.FieldDefs().Add("Price", ds::TFieldType::ftBCD, 0, true);
  def.SetPrecision(9);
  // Include adds to the attributes already there, so the required flag given to Add survives.
  def.SetAttributes(def.Attributes().Include(ds::TFieldAttribute::faReadonly));
  std::unique_ptr<ds::TField> field = def.CreateField();
  // A BCD definition makes a float field that keeps ftBCD as its data type.
  auto* price = dynamic_cast<ds::TFloatField*>(field.get());
  ASSERT_NE(nullptr, price);
  EXPECT_EQ(ds::TFieldType::ftBCD, price->DataType());
  EXPECT_EQ(9, price->Precision());
  EXPECT_TRUE(price->Required());
  EXPECT_TRUE(price->ReadOnly());
  EXPECT_EQ("Price", price->FieldName());
  EXPECT_THROW(data.FieldDefs().Add("Raw", ds::TFieldType::ftBytes).CreateField(), ds::EDatabaseError);
}

TEST(DefinitionsTest, DefinitionsAreReadOnceAndUserChangesAreReported) {
  auto table = MakeNumberedTable(3);
  CountingDataSet data(*table);
  // Update fills the list without opening the data set; the second call finds it current and reads
  // nothing. Changes stays 0 because reading is not reported as a change.
  data.FieldDefs().Update(); // read from the closed source
  EXPECT_EQ(1, data.Reads);
  EXPECT_EQ(3, data.FieldDefs().Count());
  EXPECT_FALSE(data.Active());
  data.FieldDefs().Update();
  EXPECT_EQ(1, data.Reads);
  EXPECT_EQ(0, data.Changes);
  // A change made from outside, unlike a read, is reported through DefChanged, here once.
  data.FieldDefs().Items(2).SetSize(30);
  EXPECT_EQ(1, data.Changes);
  data.IndexDefs.Update();
  EXPECT_EQ(2, data.IndexDefs.Count());
  EXPECT_TRUE(data.IndexDefs.Find("primary").Options().Contains(ds::TIndexOption::ixPrimary));
  EXPECT_EQ("Name", data.IndexDefs.Find("ByName").Fields());
  EXPECT_THROW(data.IndexDefs.Find("None"), ds::EDatabaseError);
}

TEST(DefinitionsTest, IndexAndCheckDefinitionsAssignCopies) {
  // The owner is null: these lists work without a data set.
  ds::TIndexDefs source(nullptr);
  // With ixExpression the second argument is read back through Expression().
  source.Add("Expr", "Upper(Name)", {ds::TIndexOption::ixExpression});
  source.Items(0).SetDescFields("Name");
  ds::TIndexDefs copy(nullptr);
  copy.Assign(source);
  ASSERT_EQ(1, copy.Count());
  EXPECT_EQ("Upper(Name)", copy.Items(0).Expression());
  EXPECT_EQ("Name", copy.Items(0).DescFields());
  EXPECT_EQ(16u, copy.Items(0).Options().Bits()); // the expression option is bit value 16

  auto table = MakeNumberedTable(1);
  TMemoryDataSet data(*table);
  ds::TCheckConstraint& check = data.Constraints().Add();
  check.SetDisplayName("PositiveNo");
  check.SetImportedConstraint("No > 0");
  check.SetErrorMessage("Nummer muss positiv sein");
  ds::TCheckConstraints other(nullptr);
  other.Assign(data.Constraints());
  EXPECT_EQ("PositiveNo", other.Items(0).DisplayName());
  EXPECT_EQ("No > 0", other.Items(0).ImportedConstraint());
  EXPECT_EQ("Nummer muss positiv sein", other.Items(0).ErrorMessage());
}

TEST(DefinitionsTest, PersistentFieldsBindByNameAndTypeAndSize) {
  auto table = MakeNumberedTable(2);
  TMemoryDataSet data(*table);
  ds::TStringField name;
  name.SetFieldName("Name");
  name.SetDataSet(&data);
  data.Open();
  EXPECT_EQ(1, data.FieldCount()); // only the persistent field, no defaults
  // FieldNo is the column's position in the table, counted from 1, not the field's place in the
  // data set, where it is alone.
  EXPECT_EQ(2, name.FieldNo());
  EXPECT_EQ("Name1", name.AsString());
  data.Close();

  ds::TIntegerField wrongType;
  wrongType.SetFieldName("City");
  // An integer field cannot bind to the string column City; the failed Open leaves the data set
  // closed.
  wrongType.SetDataSet(&data);
  EXPECT_THROW(data.Open(), ds::EDatabaseError);
  EXPECT_FALSE(data.Active());
  // Detached so that the next failure comes from the size alone: 10 against the column's 20.
  wrongType.SetDataSet(nullptr);
  name.SetSize(10);
  EXPECT_THROW(data.Open(), ds::EDatabaseError);
  name.SetSize(20);
  data.Open();
  // While the data set is open, a bound field keeps its size and a new field cannot join.
  EXPECT_THROW(name.SetSize(30), ds::EDatabaseError);
  ds::TStringField late;
  late.SetFieldName("City");
  EXPECT_THROW(late.SetDataSet(&data), ds::EDatabaseError);
}

} // namespace
} // namespace nvxtest
