// Calculated fields (OnCalcFields) and lookup fields (a value of another data
// set found through key fields).

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "platform/dataset/NumericFields.h"
#include "platform/dataset/StringFields.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// Orders (Id, Customer, Amount) and customers (Id, Name); each data set with
// its data fields and the orders with a calculated and a lookup field.
class CalcFieldsTest : public testing::Test {
protected:
  // Fills the tables and attaches five fields to orders_, which stays closed so that a test can
  // still change its settings before opening it. The tables are declared before the data sets
  // built on them and must stay so.
  CalcFieldsTest()
      : orderTable_({{"Id", ds::TFieldType::ftInteger},
                     {"Customer", ds::TFieldType::ftInteger},
                     {"Amount", ds::TFieldType::ftInteger}}),
        customerTable_({{"Id", ds::TFieldType::ftInteger}, {"Name", ds::TFieldType::ftString, 20}}),
        orders_(orderTable_),
        customers_(customerTable_) {
    for (int i = 1; i <= 3; ++i) customerTable_.AppendValues({VarInt(i), VarText("Customer" + std::to_string(i))});
    orderTable_.AppendValues({VarInt(1), VarInt(2), VarInt(10)});
    orderTable_.AppendValues({VarInt(2), VarInt(3), VarInt(20)});
    // Customer 9 has no row in the customer table, which holds 1 to 3, so this order's lookup
    // finds nothing.
    orderTable_.AppendValues({VarInt(3), VarInt(9), VarInt(30)});
    customers_.Open();

    // Persistent fields: the data fields, a calculated and a lookup field.
    for (const char* name : {"Id", "Customer", "Amount"}) {
      dataFields_.push_back(std::make_unique<ds::TIntegerField>());
      dataFields_.back()->SetFieldName(name);
      dataFields_.back()->SetDataSet(&orders_);
    }
    doubled_.SetFieldName("Doubled");
    doubled_.SetFieldKind(ds::TFieldKind::fkCalculated);
    doubled_.SetDataSet(&orders_);
    customerName_.SetFieldName("CustomerName");
    customerName_.SetFieldKind(ds::TFieldKind::fkLookup);
    customerName_.SetLookupDataSet(&customers_);
    customerName_.SetKeyFields("Customer");
    customerName_.SetLookupKeyFields("Id");
    customerName_.SetLookupResultField("Name");
    customerName_.SetDataSet(&orders_);
    // Runs for the record being calculated and derives the value from the Amount of the data set
    // passed in. Setting doubled_ is allowed only during this event; the same call from a test
    // raises. The counter lets tests see whether a calculation took place.
    orders_.OnCalcFields = [this](ds::TDataSet& D) {
      ++calculations_;
      doubled_.SetAsInteger(D.FieldByName("Amount").AsInteger() * 2);
    };
  }

  TMemoryTable orderTable_;
  TMemoryTable customerTable_;
  TMemoryDataSet orders_;
  TMemoryDataSet customers_;
  // The fields are declared after the data sets and are therefore destroyed before them.
  std::vector<std::unique_ptr<ds::TIntegerField>> dataFields_;
  ds::TIntegerField doubled_;
  ds::TStringField customerName_;
  int calculations_ = 0;
};

// The first order has amount 10 and customer 2, giving 20 and Customer2; the second has 20 and 3,
// giving 40 and Customer3.
TEST_F(CalcFieldsTest, EachRecordCarriesItsCalculatedAndLookupValues) {
  orders_.Open();
  EXPECT_EQ(20, doubled_.AsInteger());
  EXPECT_EQ("Customer2", customerName_.AsString());
  orders_.Next();
  EXPECT_EQ(40, doubled_.AsInteger());
  EXPECT_EQ("Customer3", customerName_.AsString());
  orders_.Next(); // customer 9 does not exist
  EXPECT_EQ(60, doubled_.AsInteger());
  // A key without a match gives null, not an error or the previous record's name.
  EXPECT_TRUE(customerName_.IsNull());
}

TEST_F(CalcFieldsTest, ChangingADataFieldRecalculatesWhileEditing) {
  orders_.Open();
  orders_.Edit();
  orders_.FieldByName("Amount").SetAsInteger(7);
  orders_.FieldByName("Customer").SetAsInteger(1);
  // Both values follow at once, before any Post: 7 * 2 is 14, and customer 1 is found. Cancel
  // brings back amount 10 and with it 20.
  EXPECT_EQ(14, doubled_.AsInteger());
  EXPECT_EQ("Customer1", customerName_.AsString());
  orders_.Cancel();
  EXPECT_EQ(20, doubled_.AsInteger());
}

TEST_F(CalcFieldsTest, WithoutAutoCalcFieldsValuesWaitForThePost) {
  orders_.SetAutoCalcFields(false);
  orders_.Open();
  orders_.Edit();
  // Opening has already run calculations, so the test compares with the count at this point rather
  // than with zero.
  const int before = calculations_;
  orders_.FieldByName("Amount").SetAsInteger(7);
  EXPECT_EQ(before, calculations_);
  // Still 10 * 2, although Amount is already 7; only Post brings the value up to date.
  EXPECT_EQ(20, doubled_.AsInteger());
  orders_.Post();
  EXPECT_EQ(14, doubled_.AsInteger());
}

TEST_F(CalcFieldsTest, CalculatedFieldsCannotBeSetOutsideTheCalculation) {
  orders_.Open();
  orders_.Edit();
  // Edit state is not enough to write to these fields: calculated values come from OnCalcFields,
  // lookup values from the other data set.
  EXPECT_THROW(doubled_.SetAsInteger(5), ds::EDatabaseError);
  EXPECT_THROW(customerName_.SetAsString("x"), ds::EDatabaseError);
}

TEST_F(CalcFieldsTest, LookupFieldWithoutItsKeysRefusesToOpen) {
  customerName_.SetLookupResultField("");
  EXPECT_THROW(orders_.Open(), ds::EDatabaseError);
  // The lookup settings are checked while opening, and the error leaves the data set closed rather
  // than half open.
  EXPECT_FALSE(orders_.Active());
}

TEST_F(CalcFieldsTest, LookupFieldForgetsALookupDataSetThatGoes) {
  auto table = MakeNumberedTable(2);
  auto gone = std::make_unique<TMemoryDataSet>(*table);
  customerName_.SetLookupDataSet(gone.get());
  // The field holds a plain pointer to a data set it doesn't own. Destroying that data set must
  // clear the pointer, or a later lookup would read freed memory.
  gone.reset();
  EXPECT_EQ(nullptr, customerName_.LookupDataSet());
}

} // namespace
} // namespace nvxtest
