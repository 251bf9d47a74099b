// Record accessors on a table and on an alias of it: record locks, changes
// and moves cross between the two sides as between accessors of one table.

#include <gtest/gtest.h>

#include "access/session/NvxAliasRelation.h"
#include "tests/access/AccessorTestSupport.h"

namespace {
namespace alias_accessor_test {

using namespace accessortest;

// Checks that a table and an alias relation opened on it share one set of records, by working
// through accessors on both sides. The constructor fills the table through a writer accessor and
// then opens the alias, keeping both as relation indexes. The tests make their own accessors from
// these two indexes, act through one side and look at the result through the other. Two of them
// run the same steps twice with the sides swapped.
class AliasAccessorTest : public AccessorTest {
protected:
  AliasAccessorTest() {
    NvxRegisterAliasRelation();
    base_ = OpenValues();
    auto writer = NewAccessor(base_, "Writer");
    // Record i gets the name NameOf(i) and the value 10 * i, and Append must return i, because the
    // tests address records by number. EXPECT is used because the ASSERT macros return from the
    // function and so cannot stand in a constructor.
    for (int32_t i = 1; i <= 10; ++i) EXPECT_EQ(Append(*writer, {NameOf(i), 10 * i}), i);
    const TNvxResult alias = S().OpenAlias("Zweit", *S().RelationBySlot(base_));
    EXPECT_TRUE(alias.Ok()) << S().Services().GetErrorText();
    // On success the result's value is the index of the new relation, which NewAccessor takes just
    // as it takes base_.
    alias_ = static_cast<TNvxRltnIdx>(alias.Value());
  }

  TNvxRltnIdx base_ = 0;
  TNvxRltnIdx alias_ = 0;
};

// Each side edits first, the other is refused until the edit ends.
TEST_F(AliasAccessorTest, ARecordEditedOnEitherSideIsRefusedOnTheOther) {
  for (const bool baseFirst : {true, false}) {
    SCOPED_TRACE(baseFirst ? "base edits first" : "alias edits first");
    // Both accessors are made anew in each pass, so nothing of the first pass's edits carries over
    // into the second.
    auto onBase = NewAccessor(base_, "OnBase");
    auto onAlias = NewAccessor(alias_, "OnAlias");
    TNvxAccessor& first = baseFirst ? *onBase : *onAlias;
    TNvxAccessor& second = baseFirst ? *onAlias : *onBase;
    ASSERT_EQ(first.GoToRecord(4), TNvxResult::Success());
    ASSERT_EQ(second.GoToRecord(4), TNvxResult::Success());
    ASSERT_EQ(first.Edit(), TNvxResult::Success());
    EXPECT_EQ(second.Edit(), TNvxResult::Error(105));
    EXPECT_EQ(second.Delete(), TNvxResult::Error(105)) << "a record edited on the other side cannot go";
    first.Cancel();
    EXPECT_EQ(second.Edit(), TNvxResult::Success()) << "the lock ended with the edit";
    second.Cancel();
  }
}

TEST_F(AliasAccessorTest, APostOnOneSideIsReadOnTheOther) {
  auto onBase = NewAccessor(base_, "OnBase");
  auto onAlias = NewAccessor(alias_, "OnAlias");
  ASSERT_EQ(onAlias->GoToRecord(7), TNvxResult::Success());
  ASSERT_EQ(NameAt(*onAlias), "n7");
  ASSERT_EQ(onBase->GoToRecord(7), TNvxResult::Success());
  ASSERT_EQ(onBase->Edit(), TNvxResult::Success());
  ASSERT_EQ(onBase->SetColumnFromText(kName, "geaendert", false), TNvxResult::Success());
  ASSERT_EQ(onBase->Post(), TNvxResult::Success()) << S().Services().GetErrorText();
  ASSERT_EQ(onAlias->GoToRecord(7), TNvxResult::Success());
  EXPECT_EQ(NameAt(*onAlias), "geaendert");
  EXPECT_EQ(onAlias->Relation().GetRecordCount(), 10);
}

// Deleting record 3 of 10 through one side moves record 10 into 3: an
// accessor on the other side that stood on record 10 follows it.
TEST_F(AliasAccessorTest, ADeletionOnOneSideRepositionsTheOther) {
  for (const bool deleteOnBase : {true, false}) {
    SCOPED_TRACE(deleteOnBase ? "deleted on the base" : "deleted on the alias");
    auto onBase = NewAccessor(base_, "OnBase");
    auto onAlias = NewAccessor(alias_, "OnAlias");
    TNvxAccessor& deleter = deleteOnBase ? *onBase : *onAlias;
    TNvxAccessor& watcher = deleteOnBase ? *onAlias : *onBase;
    // Read in each pass, since the first deletion stays in effect: the watcher stands on record 10
    // in the first pass and on record 9 in the second, and either one moves into 3.
    const int32_t last = static_cast<int32_t>(watcher.Relation().GetRecordCount());
    ASSERT_EQ(watcher.GoToRecord(last), TNvxResult::Success());
    const std::string lastName = NameAt(watcher);
    int32_t moves = 0;
    watcher.OnRecordMoved = [&](TNvxAccessor&, int32_t, int32_t) { ++moves; };
    ASSERT_EQ(deleter.GoToRecord(3), TNvxResult::Success());
    ASSERT_EQ(deleter.Delete(), TNvxResult::Success()) << S().Services().GetErrorText();
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(watcher.RecordNo(), 3);
    EXPECT_EQ(NameAt(watcher), lastName);
  }
}

} // namespace alias_accessor_test
} // namespace
