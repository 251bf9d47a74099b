// Runs of query execution plans: descriptions, a pinned slot, link joins with
// and without children, the native restriction, the skip hint against an OR,
// errors that end a run, and the accessors given back their paths.

#include <gtest/gtest.h>

#include "access/accessor/NvxAccessPaths.h"
#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxLocSessLinkModel.h"
#include "foundation/NvxCodePage.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/SqlTreeBuilder.h"

namespace {

using integration::Column;

// The tests build plans over two small tables and check which record pairs come out, how many rows
// were visited and what a run leaves behind. A plan returns no rows itself: First and Next move
// the accessors held in context_, and Rows reads the record numbers off them after each step. The
// context must therefore hold an accessor for both slots before a plan is built. Conditions go
// through Bound first, and the test keeps them alive while the plan uses their raw pointers.
class PlanRunTest : public integration::SessionDatabase {
protected:
  static constexpr TNvxRltnIdx kParent = 1, kChild = 2;

  void SetUp() override {
    Create(NewTable("Parent", {Column("K", ctLongInt, 0, {}, kNvxColNullable), Column("V", ctLongInt, 0, {}, kNvxColNullable)}));
    Create(NewTable("Child", {Column("K", ctLongInt, 0, {}, kNvxColNullable), Column("V", ctLongInt, 0, {}, kNvxColNullable)}));
    // Slots are given out in the order of opening, and kParent and kChild depend on it.
    ASSERT_EQ(OpenTable("Parent"), kParent);
    ASSERT_EQ(OpenTable("Child"), kChild);
    // This is the index that the tests below address as slot 0 of the child table.
    ASSERT_TRUE(Table(kChild).CreateIndexFromText("ik", "K", {}, 0, false).Ok()) << Error();
    // Parents 1, 2, 3 (keys 1, 2, 3); children with keys 1, 1, 3, NULL.
    for (int k = 1; k <= 3; ++k) Add(kParent, k, k * 10);
    for (const int k : {1, 1, 3}) Add(kChild, k, k);
    ASSERT_TRUE(Append(kChild, {}).Ok());
    context_ = std::make_unique<TNvxDbContext>(S(), 0);
    for (const TNvxRltnIdx slot : {kParent, kChild}) context_->AddAccessor(NvxCreatePositionedAccessor(S(), slot, "Run"));
  }
  // The accessors go while the session they were created from still exists.
  void TearDown() override { context_.reset(); }
  void Add(TNvxRltnIdx Slot, int64_t K, int64_t V) {
    ASSERT_TRUE(Append(Slot, {{1, nvxtest::IntValue(K)}, {2, nvxtest::IntValue(V)}}).Ok()) << Error();
  }
  std::unique_ptr<TNvxSearchCondition> Bound(std::string_view Notation) {
    auto condition = sqltest::Condition(Notation);
    condition->WalkNodes({*context_, 0});
    return condition;
  }
  // Each call starts a complete new run through First. A child that is NULL-extended shows up as
  // record -1.
  std::vector<std::pair<int32_t, int32_t>> Rows(TNvxQueryExecutionPlan& Plan) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    Plan.First();
    while (Plan.Next())
      rows.emplace_back(context_->AccessorBySlot(kParent)->RecordNo(), context_->AccessorBySlot(kChild)->RecordNo());
    return rows;
  }
  using TRows = std::vector<std::pair<int32_t, int32_t>>;

  std::unique_ptr<TNvxDbContext> context_;
};

TEST_F(PlanRunTest, DescribeNamesTablesJoinsAndIndexes) {
  TNvxQueryExecutionPlan plan(S());
  plan.SetContext(*context_);
  plan.AddRelation(kParent);
  plan.AddRelation(kChild);
  // Joins are given in postfix order: both relations first, then the join that combines them.
  plan.AddConditionJoin(TNvxJoinKind::Cross, nullptr);
  plan.Open();
  std::string text;
  plan.Describe(text);
  EXPECT_EQ(text, "ParentChild");
  for (const auto& [kind, joint] : {std::pair{TNvxJoinKind::Inner, "IJ"}, {TNvxJoinKind::Left, "LJ"},
                                    {TNvxJoinKind::Right, "RJ"}, {TNvxJoinKind::Full, "FJ"}}) {
    // SetContext begins a new tree in the same plan object; otherwise the relations of the
    // previous round would still appear in the text.
    plan.SetContext(*context_);
    plan.AddRelation(kParent);
    plan.AddRelation(kChild);
    plan.AddConditionJoin(kind, nullptr);
    plan.Open();
    plan.Describe(text);
    EXPECT_EQ(text, std::string("Parent\r\n") + joint + " Child");
  }
  // A range without bounds is enough to name the index: the description then adds its key column,
  // as in "Child(K)".
  plan.SetSlotRange(kChild, 0, {});
  plan.Root()->SetIndex(kChild, 0);
  plan.Describe(text);
  EXPECT_EQ(text, "Parent\r\nFJ Child(K)");
}

TEST_F(PlanRunTest, APinnedSlotDeliversItsRecordOnceOrNotAtAll) {
  TNvxQueryExecutionPlan plan(S());
  plan.BuildForSlot(*context_, kParent);
  plan.SetSlotIndex(kParent, 2);
  plan.First();
  ASSERT_TRUE(plan.Next());
  EXPECT_EQ(context_->AccessorBySlot(kParent)->RecordNo(), 2);
  EXPECT_FALSE(plan.Next());
  // There are only three parents, so record 9 gives no row, and the run still ends without an
  // error.
  plan.SetSlotIndex(kParent, 9);
  plan.First();
  EXPECT_FALSE(plan.Next());
  EXPECT_TRUE(plan.LastResult().Ok());
}

TEST_F(PlanRunTest, ALeftLinkJoinKeepsAParentWithoutChildrenOnceAnInnerOneDropsIt) {
  TNvxAdlModel& model = S().LinkModel();
  ASSERT_EQ(model.SetPrimarySlot(kParent), 0);
  ASSERT_EQ(model.AddLink(u"$Parent[K]=$Child[K]", false), 0) << Error();
  TNvxRltnSet slots{}, optional{};
  // Only the child is named here; the parent comes in as the primary slot of the link model.
  RltnSetInclude(slots, kChild);
  TNvxQueryExecutionPlan inner(S());
  inner.Build(model, *context_, slots);
  EXPECT_EQ(Rows(inner), (TRows{{1, 1}, {1, 2}, {3, 3}}));
  RltnSetInclude(optional, kChild);
  TNvxQueryExecutionPlan left(S());
  left.Build(model, *context_, slots, optional);
  EXPECT_EQ(Rows(left), (TRows{{1, 1}, {1, 2}, {2, -1}, {3, 3}}));
  // The second run shows that the plan forgets which parents had children: parent 2 must again get
  // exactly one row with -1.
  EXPECT_EQ(Rows(left), (TRows{{1, 1}, {1, 2}, {2, -1}, {3, 3}}));
  // The master of a detail loop: the rows hanging from one parent.
  inner.SetSlotIndex(kParent, 1);
  EXPECT_EQ(Rows(inner), (TRows{{1, 1}, {1, 2}}));
}

TEST_F(PlanRunTest, ANativeRestrictionFiltersRows) {
  TNvxQueryExecutionPlan plan(S());
  plan.SetContext(*context_);
  plan.AddRelation(kParent);
  plan.AddRelation(kChild);
  plan.AddConditionJoin(TNvxJoinKind::Inner, nullptr);
  plan.Open();
  TNvxRltnSet used{};
  ASSERT_EQ(S().Coder()->CompileInSession(0, kParent, u"Parent.V > 15 AND Child.K = 3", used, plan.Restriction), 0)
      << Error();
  // The parents' V values are 10, 20 and 30, so parents 2 and 3 pass, each with child record 3,
  // the only one with key 3.
  EXPECT_EQ(Rows(plan), (TRows{{2, 3}, {3, 3}}));
  // All 3 * 4 combinations are counted, so the count includes the rows the restriction then
  // rejects.
  EXPECT_EQ(plan.RowCount(), 12);
}

TEST_F(PlanRunTest, TheSkipHintNeverDropsARowAnOrBranchNeeds) {
  TNvxQueryExecutionPlan plan(S());
  plan.SetContext(*context_);
  plan.AddRelation(kParent);
  plan.AddRelation(kChild);
  plan.AddConditionJoin(TNvxJoinKind::Cross, nullptr);
  plan.Open();
  // The first branch fails on the parent alone; the second needs every child.
  auto where = Bound("(or (= Parent.K 3) (= Child.K 1))");
  plan.SetWhere(where.get());
  // Parents 1 and 2 keep only the children with key 1, records 1 and 2. Parent 3 keeps all four,
  // even child 4 with its NULL key, because true OR unknown is true.
  EXPECT_EQ(Rows(plan), (TRows{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}, {3, 4}}));
  // A condition on the parent alone skips its remaining children.
  auto parentOnly = Bound("(= Parent.K 2)");
  plan.SetWhere(parentOnly.get());
  EXPECT_EQ(Rows(plan), (TRows{{2, 1}, {2, 2}, {2, 3}, {2, 4}}));
  // Parents 1 and 3 are given up after one child each and parent 2 visits all four: 1 + 4 + 1 = 6
  // rows instead of 12.
  EXPECT_EQ(plan.RowCount(), 6);
  // A condition that reads no table ends the run at its first row.
  auto never = Bound("(= 1 2)");
  plan.SetWhere(never.get());
  EXPECT_EQ(Rows(plan), TRows{});
  EXPECT_EQ(plan.RowCount(), 1);
}

TEST_F(PlanRunTest, AnErrorEndsTheRunAndIsItsResult) {
  TNvxQueryExecutionPlan plan(S());
  plan.SetContext(*context_);
  plan.AddRelation(kParent);
  plan.AddRelation(kChild);
  plan.AddConditionJoin(TNvxJoinKind::Inner, nullptr);
  plan.Open();
  // With parent 1 the children with key 1 give 10 / (1 - 3) = -5, which is merely not 1. The child
  // with key 3 then divides by zero, before any row has qualified.
  auto failing = Bound("(= (/ Parent.V (- Child.K 3)) 1)");
  plan.SetWhere(failing.get());
  EXPECT_EQ(Rows(plan), (TRows{}));
  EXPECT_EQ(plan.LastResult().ErrorNumber(), NvxErr::DivisionByZero);
  EXPECT_EQ(S().Services().ErrorCode(), -NvxErr::DivisionByZero);
  // An access path that cannot be taken is an error too, never an empty result.
  plan.SetWhere(nullptr);
  plan.Root()->SetIndex(kChild, 42);
  EXPECT_EQ(Rows(plan), (TRows{}));
  EXPECT_TRUE(plan.LastResult().Failed());
}

TEST_F(PlanRunTest, ARunGivesTheAccessorsBackTheirPaths) {
  TNvxAccessor& child = *context_->AccessorBySlot(kChild);
  // A known starting path, so that the checks at the end can tell a restored path from one the run
  // left behind.
  ASSERT_TRUE(child.SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot).Ok());
  TNvxQueryExecutionPlan plan(S());
  plan.BuildForSlot(*context_, kChild);
  std::vector<std::unique_ptr<TNvxExpression>> bounds;
  for (int i = 0; i < 2; ++i) {
    bounds.push_back(sqltest::Value("1"));
    bounds.back()->Bind({*context_, 0});
  }
  // Both bounds are 1, the lower and the upper end of the range, so the run delivers just the two
  // children with key 1.
  plan.SetSlotRange(kChild, 0, std::move(bounds));
  plan.First();
  ASSERT_TRUE(plan.Next());
  EXPECT_EQ(child.PathKind(), kNvxIndexPath);
  EXPECT_TRUE(child.HasRange());
  ASSERT_TRUE(plan.Next());
  // The Next that finds no more rows already restores path and range; the plan itself still exists
  // at this point.
  EXPECT_FALSE(plan.Next());
  EXPECT_EQ(child.PathKind(), kNvxPhysicalPath);
  EXPECT_FALSE(child.HasRange());
}

} // namespace
