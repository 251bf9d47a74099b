// The execution plan behind the relation layer's seam: the language's record
// loops over linked tables and a cursor's link filter run on it, and give
// what a walk over every combination of records gives.
//
// Orte <- Kunden.Ort, Kunden <- Auftraege.Kunde, filled at random with a
// fixed seed; some customers have no town, some orders no customer.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxErrors.h"
#include "sql/engine/NvxSqlEngineStart.h"
#include "sql/plan/NvxSqlEnginePlan.h"
#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;

struct TOrder {
  int32_t Customer = 0; // record number; 0 for none
  double Amount = 0;
  int64_t Count = 0;
};
struct TCustomer {
  int32_t Town = 0; // record number; 0 for none
  double Price = 0;
};

class SqlEnginePlanTest : public CursorSession {
protected:
  static constexpr int kTowns = 4, kCustomers = 30, kOrders = 120;

  void SetUp() override {
    NvxStartSqlEngine();
    CursorSession::SetUp();
    std::mt19937 random(2604);
    const auto draw = [&](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
    for (int t = 1; t <= kTowns; ++t) {
      const std::u16string name = u"Ort" + std::u16string(1, char16_t(u'A' + t - 1));
      ASSERT_TRUE(Append(kOrte, {{2, TextValue(name)}, {3, TextValue(u"5000" + std::u16string(1, char16_t(u'0' + t)))}}).Ok());
    }
    for (int c = 1; c <= kCustomers; ++c) {
      TCustomer customer;
      customer.Town = draw(0, kTowns); // 0: no town
      customer.Price = draw(0, 100);
      std::map<int16_t, TNvxVariant> values{{2, TextValue(u"K" + NvxAnsiToWide(std::to_string(c)))},
                                            {6, RealValue(customer.Price)}};
      if (customer.Town > 0) values[4] = IntValue(customer.Town);
      ASSERT_TRUE(Append(kKunden, values).Ok()) << Error();
      customers_.push_back(customer);
    }
    for (int o = 1; o <= kOrders; ++o) {
      TOrder order;
      order.Customer = draw(0, kCustomers); // 0: no customer
      order.Amount = draw(0, 100);
      order.Count = draw(1, 9);
      std::map<int16_t, TNvxVariant> values{{3, RealValue(order.Amount)}, {7, IntValue(order.Count)}};
      if (order.Customer > 0) values[2] = IntValue(order.Customer);
      ASSERT_TRUE(Append(kAuftraege, values).Ok()) << Error();
      orders_.push_back(order);
    }
  }
  void TearDown() override {
    CursorSession::TearDown();
    NvxStopSqlEngine();
  }

  // The value of a language expression for the record RecordNo of the primary slot Primary.
  TNvxVariant EvalFor(TNvxDbContext& Context, TNvxRltnIdx Primary, int32_t RecordNo, std::u16string_view Source) {
    Context.SetPrimarySlot(Primary);
    EXPECT_EQ(Context.AccessorBySlot(Primary)->GoToRecord(RecordNo), TNvxResult::Success());
    std::string code;
    TNvxRltnSet used{};
    EXPECT_EQ(Coder().CompileInSession(0, Primary, Source, used, code), 0) << Error();
    TNvxVariant value;
    Solver().SetActionsAllowed(true);
    EXPECT_EQ(Solver().Evaluate(0, code, value), 0) << NvxUtf16ToUtf8(Source) << ": " << Error();
    Solver().SetActionsAllowed(false);
    return value;
  }

  std::vector<TCustomer> customers_; // entry c - 1: record c
  std::vector<TOrder> orders_;       // entry o - 1: record o
};

// What the loops of each kind give over the orders of one customer, and over
// the customers and orders of one town.
TEST_F(SqlEnginePlanTest, RecordLoopsOverLinkedTablesEqualAWalkOverEveryRecord) {
  TNvxDbContext context(S(), 0);
  context.FillFromSession(kKunden, "Loop");
  TNvxDbContext* previous = Solver().SwapContext(&context);
  const TNvxRltnIdx modelRoot = S().LinkModel().PrimarySlot();

  for (int32_t c = 1; c <= kCustomers; ++c) {
    SCOPED_TRACE(c);
    int64_t large = 0, count = 0;
    bool small = false, huge = false, dearer = false;
    for (const TOrder& order : orders_) {
      if (order.Customer != c) continue;
      large += order.Amount > 50;
      count += order.Count;
      small = small || order.Amount < 10;
      huge = huge || order.Amount > 95;
      dearer = dearer || order.Amount > customers_[size_t(c - 1)].Price;
    }
    const std::u16string town = customers_[size_t(c - 1)].Town > 0
                                    ? u"Ort" + std::u16string(1, char16_t(u'A' + customers_[size_t(c - 1)].Town - 1))
                                    : u"";
    const struct {
      std::u16string_view Source;
      TNvxVariant Expected;
    } cases[] = {
        {u"CountRecs(Auftraege.Betrag > 50)", IntValue(large)},
        {u"Exists(Auftraege.Betrag > 95)", IntValue(huge ? 1 : 0)},
        {u"SumRecs(Auftraege.Kunden)", RealValue(double(count))},
        {u"LoopRecs(Auftraege.Betrag < 10)", RealValue(small ? 1.0 : 0.0)},
        // A column of the primary record beside the loop's table.
        {u"Exists(Auftraege.Betrag > Preis)", IntValue(dearer ? 1 : 0)},
        // The loop's table is the parent of the primary one.
        {u"CountRecs(Orte.Name = 'OrtB')", IntValue(town == u"OrtB" ? 1 : 0)},
    };
    for (const auto& test : cases) {
      SCOPED_TRACE(NvxUtf16ToUtf8(test.Source));
      const TNvxVariant value = EvalFor(context, kKunden, c, test.Source);
      EXPECT_EQ(value.Kind(), test.Expected.Kind());
      EXPECT_EQ(value.ToString(), test.Expected.ToString());
      EXPECT_EQ(context.AccessorBySlot(kKunden)->RecordNo(), c) << "the primary record stays";
    }
  }

  // Two levels down: the orders of the customers of one town.
  for (int32_t t = 1; t <= kTowns; ++t) {
    SCOPED_TRACE(t);
    int64_t large = 0, dearer = 0;
    for (const TOrder& order : orders_) {
      if (order.Customer == 0 || customers_[size_t(order.Customer - 1)].Town != t) continue;
      large += order.Amount > 50;
      dearer += order.Amount > customers_[size_t(order.Customer - 1)].Price;
    }
    EXPECT_EQ(EvalFor(context, kOrte, t, u"CountRecs(Auftraege.Betrag > 50)").ToString(), std::to_string(large));
    EXPECT_EQ(EvalFor(context, kOrte, t, u"CountRecs(Auftraege.Betrag > Kunden.Preis)").ToString(),
              std::to_string(dearer));
  }
  EXPECT_EQ(S().LinkModel().PrimarySlot(), modelRoot) << "the link model's root comes back";
  for (const TNvxRltnIdx slot : {kKunden, kAuftraege, kOrte}) EXPECT_EQ(Table(slot).ReadLockCount(), 0);
  Solver().SwapContext(previous);
}

TEST_F(SqlEnginePlanTest, ALoopWithoutTheEngineIsRefused) {
  NvxStopSqlEngine();
  TNvxDbContext context(S(), 0);
  context.FillFromSession(kKunden, "Loop");
  TNvxDbContext* previous = Solver().SwapContext(&context);
  ASSERT_EQ(context.AccessorBySlot(kKunden)->GoToRecord(1), TNvxResult::Success());
  std::string code;
  TNvxRltnSet used{};
  ASSERT_EQ(Coder().CompileInSession(0, kKunden, u"CountRecs(Auftraege.Betrag > 50)", used, code), 0) << Error();
  TNvxVariant value;
  Solver().SetActionsAllowed(true);
  EXPECT_EQ(Solver().Evaluate(0, code, value), NvxErr::FeatureNotSupported);
  Solver().SetActionsAllowed(false);
  Solver().SwapContext(previous);
  NvxStartSqlEngine();
}

// A loop over linked tables that the session cancels ends with 114 and
// holds no lock afterwards.
TEST_F(SqlEnginePlanTest, ALoopOverLinkedTablesEndsWhenTheSessionCancels) {
  TNvxDbContext context(S(), 0);
  context.FillFromSession(kKunden, "Loop");
  TNvxDbContext* previous = Solver().SwapContext(&context);
  const auto ordered = std::find_if(orders_.begin(), orders_.end(), [](const TOrder& o) { return o.Customer > 0; });
  ASSERT_NE(ordered, orders_.end());
  ASSERT_EQ(context.AccessorBySlot(kKunden)->GoToRecord(ordered->Customer), TNvxResult::Success());
  std::string code;
  TNvxRltnSet used{};
  ASSERT_EQ(Coder().CompileInSession(0, kKunden, u"CountRecs(Auftraege.Betrag >= 0)", used, code), 0) << Error();
  TNvxVariant value;
  Solver().SetActionsAllowed(true);
  S().Cancel = true;
  EXPECT_EQ(Solver().Evaluate(0, code, value), NvxErr::OperationAborted);
  S().Cancel = false;
  EXPECT_EQ(Solver().Evaluate(0, code, value), 0) << Error();
  Solver().SetActionsAllowed(false);
  for (const TNvxRltnIdx slot : {kKunden, kAuftraege}) EXPECT_EQ(Table(slot).ReadLockCount(), 0);
  Solver().SwapContext(previous);
}

// A detail cursor shows the records that hang from the master's record, one
// level and two levels down.
TEST_F(SqlEnginePlanTest, ACursorsLinkFilterEqualsAWalkOverEveryRecord) {
  ASSERT_NE(dynamic_cast<TNvxSqlEnginePlan*>(NvxCreateExecutionPlan(S()).get()), nullptr);
  TNvxCursor& customers = OpenCursor(kKunden);
  TNvxCursor& towns = OpenCursor(kOrte);
  TNvxCursor& orders = OpenCursor(kAuftraege);
  for (int32_t c = 1; c <= kCustomers; ++c) {
    std::vector<int32_t> expected;
    for (size_t o = 0; o < orders_.size(); ++o)
      if (orders_[o].Customer == c) expected.push_back(int32_t(o + 1));
    ASSERT_EQ(orders.SetLink(customers.Handle(), c, "", ""), TNvxResult::Success()) << Error();
    EXPECT_EQ(Walk(orders), expected) << "customer " << c;
  }
  for (int32_t t = 1; t <= kTowns; ++t) {
    std::vector<int32_t> expected;
    for (size_t o = 0; o < orders_.size(); ++o)
      if (orders_[o].Customer > 0 && customers_[size_t(orders_[o].Customer - 1)].Town == t)
        expected.push_back(int32_t(o + 1));
    ASSERT_EQ(orders.SetLink(towns.Handle(), t, "", ""), TNvxResult::Success()) << Error();
    std::vector<int32_t> walked = Walk(orders); // customer by customer
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, expected) << "town " << t;
  }
}

} // namespace
