// Bookmarks, and keeping the ring true to the source when records change
// elsewhere (another data set on the same table).

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

class BookmarkTest : public testing::Test {
protected:
  // Members are initialised in the order of their declaration, so table_ has to stay declared
  // before the two data sets that refer to it. It is also destroyed after them.
  BookmarkTest() : table_(MakeNumberedTable(50)), data_(*table_), other_(*table_) {
    data_.Open();
    other_.Open();
  }
  int32_t No() const { return data_.FieldByName("No").AsInteger(); }

  std::unique_ptr<TMemoryTable> table_;
  TMemoryDataSet data_;
  TMemoryDataSet other_; // another user of the same table
};

TEST_F(BookmarkTest, GotoBookmarkReturnsToTheRecordAndCentresIt) {
  data_.MoveBy(9);
  const ds::TBookmark mark = data_.GetBookmark();
  data_.Last();
  data_.GotoBookmark(mark);
  EXPECT_EQ(10, No());
  EXPECT_TRUE(data_.BookmarkValid(mark));
  EXPECT_EQ(0, data_.CompareBookmarks(mark, data_.GetBookmark()));
}

// An empty bookmark sorts after a real one, and two empty ones are equal.
TEST_F(BookmarkTest, ComparingOrdersRecordsAndPutsMissingBookmarksLast) {
  const ds::TBookmark first = data_.GetBookmark();
  data_.Next();
  const ds::TBookmark second = data_.GetBookmark();
  EXPECT_EQ(-1, data_.CompareBookmarks(first, second));
  EXPECT_EQ(1, data_.CompareBookmarks(second, first));
  EXPECT_EQ(1, data_.CompareBookmarks({}, first));
  EXPECT_EQ(-1, data_.CompareBookmarks(first, {}));
  EXPECT_EQ(0, data_.CompareBookmarks({}, {}));
}

TEST_F(BookmarkTest, ARecordBeingInsertedHasNoBookmark) {
  data_.Insert();
  // The new record isn't in the table yet, so there is nothing to mark; after Cancel the former
  // record is active again.
  EXPECT_TRUE(data_.GetBookmark().empty());
  data_.Cancel();
  EXPECT_FALSE(data_.GetBookmark().empty());
}

TEST_F(BookmarkTest, BookmarkOfADeletedRecordFailsAndChangesNothing) {
  data_.MoveBy(4);
  const ds::TBookmark gone = data_.GetBookmark();
  data_.Next();
  // other_ starts on record 1, so four steps reach No 5, the record that gone marks; data_ has
  // already moved on to 6.
  other_.MoveBy(4);
  other_.Delete();
  EXPECT_FALSE(data_.BookmarkValid(gone));
  EXPECT_THROW(data_.GotoBookmark(gone), ds::EDatabaseError);
  // A failed jump must leave the data set where it was, on 6.
  EXPECT_EQ(6, No());
  EXPECT_THROW(data_.GotoBookmark({1, 2}), ds::EDatabaseError);
}

TEST_F(BookmarkTest, ResyncAfterADeleteElsewhereShowsTheNextRecord) {
  data_.MoveBy(9); // No 10
  other_.MoveBy(9);
  other_.Delete();
  // With rmExact the missing record 10 is an error; without the flag the next call settles on its
  // neighbour, 11.
  EXPECT_THROW(data_.Resync({ds::TResyncModeFlag::rmExact}), ds::EDatabaseError);
  data_.Resync({});
  EXPECT_EQ(11, No());
  EXPECT_EQ(49, data_.RecordCount());
  // Goes from 11 straight to 9, as 10 is no longer in the table.
  data_.Prior();
  EXPECT_EQ(9, No());
}

TEST_F(BookmarkTest, EditingARecordDeletedElsewhereFails) {
  data_.MoveBy(2);
  other_.MoveBy(2);
  other_.Delete();
  // The deletion is noticed when the edit starts, so the state stays dsBrowse. Refresh then moves
  // from the lost record 3 to 4.
  EXPECT_THROW(data_.Edit(), ds::EDatabaseError);
  EXPECT_EQ(ds::TDataSetState::dsBrowse, data_.State());
  data_.Refresh();
  EXPECT_EQ(4, No());
}

TEST_F(BookmarkTest, RefreshShowsChangesMadeElsewhere) {
  other_.Edit();
  other_.FieldByName("Name").SetAsString("Renamed");
  other_.Post();
  // Still the old name: data_ shows its buffered copy until Refresh reads the table again.
  EXPECT_EQ("Name1", data_.FieldByName("Name").AsString());
  data_.Refresh();
  EXPECT_EQ("Renamed", data_.FieldByName("Name").AsString());
}

TEST_F(BookmarkTest, DeletingTheLastRecordLeavesThePriorOneAndEmptyAtTheEnd) {
  data_.Last();
  data_.Delete();
  // There is no record after 50 to move to, so the prior one becomes active.
  EXPECT_EQ(49, No());
  auto single = MakeNumberedTable(1);
  TMemoryDataSet one(*single);
  one.Open();
  one.Delete();
  EXPECT_TRUE(one.IsEmpty());
  EXPECT_TRUE(one.Bof());
  EXPECT_TRUE(one.Eof());
}

} // namespace
} // namespace nvxtest
