// Result sets in a session slot: a one-table result writes through to its
// table, a two-table result is read-only, ORDER BY with a maximum keeps the
// first rows in sort order, DeleteAll deletes each record once, Refresh shows
// changes and returns its error, and the rows read like a table's.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "access/accessor/NvxAccessor.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxSort.h"
#include "sql/expression/NvxSqlErrors.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/SqlTreeBuilder.h"

namespace {

using integration::Column;

// Drives result sets against real session tables. Tests append records to Items and Tags, then
// MakeResult builds a result over one or both, opens it, moves it into a session slot and
// refreshes it. From there a test reads rows from the result itself or edits through the slot's
// default accessor, and compares with what the tables hold. The plan gets bare pointers to the
// conditions kept in the fixture, so these must outlive the result, and TearDown closes its slot.
// MakeResult suits one call per test, since a second would overwrite the slot number and the
// conditions.
class ResultSetTest : public integration::SessionDatabase {
protected:
  // The tests address the tables by these numbers, so SetUp has to open Items before Tags.
  static constexpr TNvxRltnIdx kItems = 1, kTags = 2;

  void SetUp() override {
    // Columns are numbered from 1 in this order: N is 1, Name is 2, Note is 3. AddItem fills only
    // the first two.
    Create(NewTable("Items", {Column("N", ctLongInt, 0, {}, kNvxColNullable), Column("Name", ctString, 20, {}, kNvxColNullable),
                              Column("Note", ctMemo)}));
    Create(NewTable("Tags", {Column("N", ctLongInt, 0, {}, kNvxColNullable), Column("Tag", ctString, 10, {}, kNvxColNullable)}));
    // A failed assertion in SetUp keeps the test body from running, so no test works with the
    // wrong slot.
    ASSERT_EQ(OpenTable("Items"), kItems);
    ASSERT_EQ(OpenTable("Tags"), kTags);
  }
  void TearDown() override {
    // slot_ is 0 until MakeResult has placed a result, so a test that ended earlier closes
    // nothing. Closing here comes before the destruction of on_ and where_, which the plan points
    // to.
    if (slot_ > 0) (void)S().CloseRelation(slot_, false, true);
  }

  // A failed ASSERT leaves only this helper, which must therefore return void; the calling test
  // goes on with the failure recorded.
  void AddItem(int64_t N, std::u16string Name) {
    ASSERT_TRUE(Append(kItems, {{1, nvxtest::IntValue(N)}, {2, nvxtest::TextValue(std::move(Name))}}).Ok()) << Error();
  }
  // A result set over the slots (joined left on N when there are two),
  // with a stored column for each column given as (slot, column), a
  // calculated one for each notation, a WHERE when given; opened, put into
  // a slot and refreshed.
  TNvxResultSet& MakeResult(std::vector<TNvxRltnIdx> Slots, std::vector<std::pair<TNvxRltnIdx, int16_t>> Stored,
                            std::vector<std::string> Calculated = {}, std::string Where = {}) {
    auto result = std::make_unique<TNvxResultSet>(S(), "SimpleResultSet");
    auto context = std::make_unique<TNvxDbContext>(S(), 0);
    for (const TNvxRltnIdx slot : Slots) context->AddAccessor(NvxCreatePositionedAccessor(S(), slot, "Result"));
    std::vector<std::unique_ptr<TNvxColumnDef>> defs;
    std::vector<std::unique_ptr<TNvxColumnOrigin>> origins;
    for (const auto& [slot, column] : Stored) {
      // The definition is a copy, so setting its source changes nothing in the table. For {kTags,
      // 2} the source is slot 2, column 2.
      auto def = S().RelationBySlot(slot)->GetColumnDef(column)->Clone();
      def->SourceSlot = static_cast<uint16_t>(slot);
      def->SourceColumn = static_cast<uint16_t>(column);
      // defs and origins grow together: the entries at one index describe the same result column.
      defs.push_back(std::move(def));
      origins.push_back(TNvxColumnOrigin::Stored());
    }
    for (const std::string& notation : Calculated) {
      // Calculated columns follow the stored ones, so with one stored column the first notation
      // becomes column 2.
      auto expression = sqltest::Value(notation);
      expression->Bind({*context, 0});
      auto def = TNvxColumnDef::CreateOfType(ctHugeInt, "Calc", kNvxColNullable);
      defs.push_back(std::move(def));
      origins.push_back(TNvxColumnOrigin::Calculated(std::move(expression)));
    }
    auto plan = std::make_unique<TNvxQueryExecutionPlan>(S());
    plan->SetContext(*context);
    for (const TNvxRltnIdx slot : Slots) plan->AddRelation(slot);
    if (Slots.size() == 2) {
      // The join takes a bare pointer, so the condition is kept in a member; a local would be gone
      // before the first Refresh by a test.
      on_ = sqltest::Condition("(= Items.N Tags.N)");
      on_->WalkNodes({*context, 0});
      plan->AddConditionJoin(TNvxJoinKind::Left, on_.get());
    }
    plan->Open();
    if (!Where.empty()) {
      where_ = sqltest::Condition(Where);
      where_->WalkNodes({*context, 0});
      plan->SetWhere(where_.get());
    }
    result->SetColumns(std::move(defs), std::move(origins));
    // The plan and the bound expressions were given the context by reference. Moving the
    // unique_ptr changes its owner but not its address, so those references stay valid.
    result->SetContext(std::move(context));
    result->SetPlan(std::move(plan));
    EXPECT_TRUE(result->Open(false).Ok()) << Error();
    // Taken before the move, because result is empty afterwards; the object itself stays where it
    // is.
    TNvxResultSet& made = *result;
    const TNvxResult slot = S().AddRelation(std::move(result));
    EXPECT_TRUE(slot.Ok()) << Error();
    slot_ = static_cast<TNvxRltnIdx>(slot.Value());
    EXPECT_TRUE(made.Refresh().Ok()) << Error();
    return made;
  }
  TNvxAccessor& ResultAccessor() { return *S().DefaultAccessor(slot_); }
  // Reads one column of each row as text, in row order, reusing a single record buffer. Null
  // becomes the text NULL, so test data should not use that as a name. The default column fits
  // results whose second column is Name.
  std::vector<std::u16string> Names(TNvxResultSet& Result, int16_t Column = 2) {
    std::vector<std::u16string> names;
    std::vector<uint8_t> record(static_cast<size_t>(Result.GetRecordSize()));
    for (int32_t row = 1; row <= Result.GetRecordCount(); ++row) {
      EXPECT_TRUE(Result.ReadRecord(row, record.data()).Ok()) << Error();
      TNvxVariant value;
      Result.GetFieldAsVariant(record.data(), Column, value);
      names.push_back(value.IsNull() ? u"NULL" : value.Text());
    }
    return names;
  }
  // Reads the table directly, past the result, and sorts the names because a delete can change the
  // order of the records.
  std::vector<std::u16string> TableNames() {
    std::vector<std::u16string> names;
    for (int32_t record = 1; record <= Table(kItems).GetRecordCount(); ++record)
      names.push_back(ValueOf(kItems, record, 2).Text());
    std::sort(names.begin(), names.end());
    return names;
  }

  // 0 means that no result has been placed yet.
  TNvxRltnIdx slot_ = 0;
  std::unique_ptr<TNvxSearchCondition> on_;
  std::unique_ptr<TNvxSearchCondition> where_;
};

TEST_F(ResultSetTest, AOneTableResultWritesThroughToItsTable) {
  AddItem(1, u"eins");
  AddItem(2, u"zwei");
  AddItem(3, u"drei");
  TNvxResultSet& result = MakeResult({kItems}, {{kItems, 1}, {kItems, 2}});
  EXPECT_FALSE(result.IsReadOnly());
  ASSERT_EQ(result.GetRecordCount(), 3);
  TNvxAccessor& accessor = ResultAccessor();
  ASSERT_TRUE(accessor.GoToRecord(2).Ok());
  ASSERT_TRUE(accessor.Edit().Ok()) << Error();
  ASSERT_TRUE(accessor.SetColumnText(2, u"ZWEI", false).Ok()) << Error();
  ASSERT_TRUE(accessor.Post().Ok()) << Error();
  // Without a WHERE or an order, row 2 stands for record 2. Reading the table here shows that Post
  // reached it and did not just change the row.
  EXPECT_EQ(ValueOf(kItems, 2, 2).Text(), u"ZWEI");
  // Deleting row 1 deletes its record; the table's last record takes its place.
  ASSERT_TRUE(accessor.GoToRecord(1).Ok());
  ASSERT_TRUE(accessor.Delete().Ok()) << Error();
  // Sorting goes by code unit, so the capital Z comes before the small d.
  EXPECT_EQ(TableNames(), (std::vector<std::u16string>{u"ZWEI", u"drei"}));
  EXPECT_EQ(result.GetRecordCount(), 2);
  std::vector<std::u16string> rows = Names(result);
  // Sorted because the test leaves open which order the remaining rows have after a delete.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::u16string>{u"ZWEI", u"drei"}));
  // A new row becomes a new record.
  ASSERT_TRUE(accessor.BeginInsert().Ok()) << Error();
  // Only Name is set; N is nullable and can stay empty.
  ASSERT_TRUE(accessor.SetColumnText(2, u"vier", false).Ok());
  ASSERT_TRUE(accessor.Post().Ok()) << Error();
  EXPECT_EQ(TableNames(), (std::vector<std::u16string>{u"ZWEI", u"drei", u"vier"}));
  EXPECT_EQ(result.GetRecordCount(), 3);
}

TEST_F(ResultSetTest, ATwoTableResultIsReadOnlyAndShowsTheMissingSideAsNull) {
  AddItem(1, u"eins");
  AddItem(2, u"zwei");
  ASSERT_TRUE(Append(kTags, {{1, nvxtest::IntValue(1)}, {2, nvxtest::TextValue(u"rot")}}).Ok());
  // Item 1 matches tag 1. Item 2 has no tag, but the left join keeps its row with a null Tag.
  TNvxResultSet& result = MakeResult({kItems, kTags}, {{kItems, 2}, {kTags, 2}});
  EXPECT_TRUE(result.IsReadOnly());
  EXPECT_EQ(Names(result, 1), (std::vector<std::u16string>{u"eins", u"zwei"}));
  EXPECT_EQ(Names(result, 2), (std::vector<std::u16string>{u"rot", u"NULL"}));
  // The buffer is never filled by a read: the calls must be refused whatever record they are
  // given.
  std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
  EXPECT_EQ(result.ModifyRecord(record.data(), record.data(), 1, {}).ErrorNumber(), NvxErr::NotSupportedAtLevel);
  EXPECT_EQ(result.DeleteRecord(record.data(), 1).ErrorNumber(), NvxErr::NotSupportedAtLevel);
  EXPECT_EQ(result.DeleteAll().ErrorNumber(), NvxErr::NotSupportedAtLevel);
  EXPECT_EQ(Table(kItems).GetRecordCount(), 2);
  EXPECT_FALSE(ResultAccessor().Edit().Ok());
}

// With a maximum the rows are those a full stable sort gives first: equal
// keys keep the plan's order, ascending and descending.
TEST_F(ResultSetTest, OrderByWithAMaximumKeepsTheFirstRowsInSortOrder) {
  // The fixed seed gives the same numbers on every run. Sixty items share at most 20 keys, so
  // equal keys are certain, and the running number as name tells them apart.
  std::mt19937 random(7);
  std::vector<std::pair<int64_t, std::u16string>> items; // many equal numbers
  for (int i = 0; i < 60; ++i) {
    const int64_t n = static_cast<int64_t>(random() % 20);
    items.emplace_back(n, NvxUtf8ToUtf16(std::to_string(i)));
    AddItem(n, items.back().second);
  }
  TNvxResultSet& result = MakeResult({kItems}, {{kItems, 1}, {kItems, 2}});
  for (const bool descending : {false, true}) {
    std::vector<std::pair<int64_t, std::u16string>> sorted = items;
    // Descending compares with > instead of reversing the ascending list, which would also reverse
    // equal keys. Keys 5, 3, 5 named a, b, c give a, c, b.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& A, const auto& B) { return descending ? A.first > B.first : A.first < B.first; });
    // The two directions also cover both ways to set an order: by text and by column number.
    if (descending)
      ASSERT_TRUE(result.SetOrder("-N").Ok()) << Error();
    else
      result.SetOrderColumns({1});
    // The maxima lie below, at and above the 60 rows. 0 means no limit and comes last, so it must
    // also lift the one set before.
    for (const int32_t maximum : {1, 10, 59, 60, 70, 0}) {
      SCOPED_TRACE(testing::Message() << (descending ? "descending, " : "ascending, ") << maximum);
      result.SetMaxRows(maximum);
      ASSERT_TRUE(result.Refresh().Ok()) << Error();
      // A maximum of 10 keeps 10 rows, while 70 and 0 both keep 60.
      const size_t kept = maximum > 0 ? std::min<size_t>(size_t(maximum), sorted.size()) : sorted.size();
      std::vector<std::u16string> expected;
      for (size_t i = 0; i < kept; ++i) expected.push_back(sorted[i].second);
      EXPECT_EQ(Names(result), expected);
    }
  }
}

TEST_F(ResultSetTest, DeleteAllOverScatteredRowsDeletesEachRecordOnce) {
  for (int i = 1; i <= 30; ++i) AddItem(i, NvxUtf8ToUtf16(std::to_string(i)));
  // Ten multiples of 3 up to 30, plus 1 and 2, make 12 rows; 3 meets both conditions but counts
  // once. The matches are spread over the table, so deletes that move records must neither skip a
  // match nor hit another record.
  TNvxResultSet& result = MakeResult({kItems}, {{kItems, 1}, {kItems, 2}}, {}, "(or (= (mod N 3) 0) (< N 4))");
  ASSERT_EQ(result.GetRecordCount(), 12);
  const TNvxNumberResult deleted = result.DeleteAll();
  ASSERT_TRUE(deleted.Ok()) << Error();
  EXPECT_EQ(deleted.Value(), 12);
  EXPECT_EQ(result.GetRecordCount(), 0);
  std::vector<int64_t> left;
  for (int32_t record = 1; record <= Table(kItems).GetRecordCount(); ++record)
    left.push_back(ValueOf(kItems, record, 1).Integer());
  std::sort(left.begin(), left.end());
  std::vector<int64_t> expected;
  // Starts at 4 because N < 4 removed 1 to 3; 18 numbers remain.
  for (int i = 4; i <= 30; ++i)
    if (i % 3 != 0) expected.push_back(i);
  EXPECT_EQ(left, expected);
}

TEST_F(ResultSetTest, ARefreshShowsChangesAndAFailingOneShowsNothing) {
  AddItem(1, u"eins");
  // The calculated column divides by N - 3: it gives -5 for N = 1 and fails for N = 3.
  TNvxResultSet& result = MakeResult({kItems}, {{kItems, 2}}, {"(div 10 (- N 3))"});
  EXPECT_EQ(Names(result, 1), (std::vector<std::u16string>{u"eins"}));
  AddItem(2, u"zwei");
  ASSERT_TRUE(Modify(kItems, 1, {{2, nvxtest::TextValue(u"EINS")}}).Ok());
  ASSERT_TRUE(result.Refresh().Ok());
  EXPECT_EQ(Names(result, 1), (std::vector<std::u16string>{u"EINS", u"zwei"}));
  // A row whose calculated column fails: reading it gives the error, and a
  // Refresh that sorts by it fails with the error and shows no partial list.
  AddItem(3, u"drei");
  // Succeeds although row 3 cannot be calculated, since without an order the failing value first
  // matters when the row is read.
  ASSERT_TRUE(result.Refresh().Ok());
  std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
  EXPECT_EQ(result.ReadRecord(3, record.data()).ErrorNumber(), NvxErr::DivisionByZero);
  // Column 2 is the calculated one, so the sort needs its value for each row, including the
  // failing one.
  result.SetOrderColumns({2});
  EXPECT_EQ(result.Refresh().ErrorNumber(), NvxErr::DivisionByZero);
  EXPECT_EQ(result.GetRecordCount(), 0);
  EXPECT_FALSE(result.IsOpen());
}

TEST_F(ResultSetTest, ASortThatRunsOutOfMemoryIsErrorNinetyNine) {
  for (int i = 0; i < 50; ++i) AddItem(i, u"x");
  TNvxResultSet& result = MakeResult({kItems}, {{kItems, 1}});
  result.SetOrderColumns({1});
  // A limit this small cannot hold the keys of 50 rows.
  S().Services().Sorter().SetMemoryLimit(64);
  // The outcome is stored and checked only after the limit is back at 0, so that the sorter, which
  // the session shares, is not left restricted.
  const TNvxResult failed = result.Refresh();
  S().Services().Sorter().SetMemoryLimit(0);
  EXPECT_EQ(failed.ErrorNumber(), NvxErr::OutOfMemory);
  EXPECT_EQ(result.GetRecordCount(), 0);
}

TEST_F(ResultSetTest, ColumnsAreFoundByNumberNameAndTable) {
  AddItem(1, u"eins");
  TNvxResultSet& result = MakeResult({kItems, kTags}, {{kItems, 1}, {kItems, 2}, {kTags, 2}});
  EXPECT_EQ(result.ColumnNumberOf("2"), 2);
  EXPECT_EQ(result.ColumnNumberOf("$3"), 3);
  EXPECT_EQ(result.ColumnNumberOf("Name"), 2);
  EXPECT_EQ(result.ColumnNumberOf("Tags.Tag"), 3);
  // Tag exists in the result but comes from Tags, so the table name has to match as well; -10
  // means not found.
  EXPECT_EQ(result.ColumnNumberOf("Items.Tag"), -10);
  // 0 and 4 lie just outside the valid column numbers 1 to 3.
  for (const char* none : {"", "0", "4", "Nosuch"}) EXPECT_EQ(result.ColumnNumberOf(none), -10) << none;
  std::string name;
  result.GetQualifiedColumnName(3, name);
  EXPECT_EQ(name, "Tags.Tag");
}

} // namespace
