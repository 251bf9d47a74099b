// A detail data set linked to its master through a data source and a master
// data link: it shows the master's children and follows the master's moves.

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// Orders are tied to customers by Customer = Id, and customers_ starts on customer 1, so a test
// begins with that customer's two orders in view.
class MasterDetailTest : public testing::Test {
protected:
  MasterDetailTest()
      : customerTable_({{"Id", ds::TFieldType::ftInteger}, {"Name", ds::TFieldType::ftString, 20}}),
        orderTable_({{"Id", ds::TFieldType::ftInteger},
                     {"Customer", ds::TFieldType::ftInteger},
                     {"Item", ds::TFieldType::ftString, 20}}),
        customers_(customerTable_),
        orders_(orderTable_) {
    for (int i = 1; i <= 3; ++i) customerTable_.AppendValues({VarInt(i), VarText("C" + std::to_string(i))});
    // Customer 1 has orders 1 and 3, customer 3 has order 2, customer 2 none.
    orderTable_.AppendValues({VarInt(1), VarInt(1), VarText("Apples")});
    orderTable_.AppendValues({VarInt(2), VarInt(3), VarText("Pears")});
    orderTable_.AppendValues({VarInt(3), VarInt(1), VarText("Plums")});
    // The link is complete before anything opens, and the master opens first. orders_ then finds
    // an active link in InternalOpen and applies the range Customer = 1 at once.
    source_.SetDataSet(&customers_);
    orders_.SetMasterSource(&source_);
    orders_.SetMasterFields("Id");
    orders_.SetDetailFields("Customer");
    customers_.Open();
    orders_.Open();
  }

  // Walks orders_ to its end, so the cursor is moved; check values of the current order before
  // calling this.
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (orders_.First(); !orders_.Eof(); orders_.Next()) items.push_back(orders_.FieldByName("Item").AsString());
    return items;
  }

  TMemoryTable customerTable_;
  TMemoryTable orderTable_;
  TMemoryDataSet customers_;
  TMemoryDataSet orders_;
  // Declared last and so destroyed first, while both data sets still exist.
  ds::TDataSource source_;
};

TEST_F(MasterDetailTest, DetailShowsTheChildrenOfTheMasterRecord) {
  EXPECT_EQ((std::vector<std::string>{"Apples", "Plums"}), Items());
  // The count is that of the view, not of the three rows in the table.
  EXPECT_EQ(2, orders_.RecordCount());
}

TEST_F(MasterDetailTest, MasterScrollRefreshesTheDetail) {
  customers_.Next();
  EXPECT_TRUE(orders_.IsEmpty());
  customers_.Next();
  EXPECT_EQ((std::vector<std::string>{"Pears"}), Items());
  customers_.First();
  // MasterChanged ends with First, so the first child is current without any move on orders_.
  EXPECT_EQ("Apples", orders_.FieldByName("Item").AsString());
}

TEST_F(MasterDetailTest, NewDetailRecordTakesTheMasterKey) {
  customers_.Next();
  // Customer is never assigned in this test: InternalInsert fills it with 2 from the range. That
  // also keeps the posted row inside the range, so it stays visible.
  orders_.Append();
  orders_.FieldByName("Id").SetAsInteger(4);
  orders_.FieldByName("Item").SetAsString("Cherries");
  orders_.Post();
  EXPECT_EQ(2, orders_.FieldByName("Customer").AsInteger());
  EXPECT_EQ((std::vector<std::string>{"Cherries"}), Items());
}

TEST_F(MasterDetailTest, MasterMovingPostsThePendingDetailEdit) {
  orders_.Edit();
  orders_.FieldByName("Item").SetAsString("Green apples");
  // The pending edit has to be posted before the range changes, or the edited row would drop out
  // of view with the change still unsaved.
  customers_.Next();
  EXPECT_EQ(ds::TDataSetState::dsBrowse, orders_.State());
  customers_.First();
  EXPECT_EQ((std::vector<std::string>{"Green apples", "Plums"}), Items());
}

TEST_F(MasterDetailTest, ClosingTheMasterShowsAllDetails) {
  // With the master closed the range is cleared, and all three orders pass.
  customers_.Close();
  EXPECT_EQ(3, orders_.RecordCount());
}

TEST_F(MasterDetailTest, ALinkInACircleIsRefused) {
  // orders_ already follows customers_ through source_. Three attempts would close a loop:
  // customers_ following orders_, orders_ following itself, and source_ being turned to its own
  // follower. Each must fail with the earlier links unchanged.
  ds::TDataSource detailSource;
  detailSource.SetDataSet(&orders_);
  EXPECT_THROW(customers_.SetMasterSource(&detailSource), ds::EDatabaseError);
  EXPECT_EQ(nullptr, customers_.GetDataSource());
  EXPECT_THROW(orders_.SetMasterSource(&detailSource), ds::EDatabaseError);
  EXPECT_THROW(source_.SetDataSet(&orders_), ds::EDatabaseError);
  EXPECT_EQ(&customers_, source_.DataSet());
}

} // namespace
} // namespace nvxtest
