// OnFilterRecord, searching (Locate, Lookup, FindFirst/FindNext) and key
// editing (SetKey, GotoKey, GotoNearest).

#include <gtest/gtest.h>

#include "platform/dataset/DatabaseError.h"
#include "tests/platform/dataset/DataSetTestSupport.h"

namespace nvxtest {
namespace {

// Twenty rows with No 1 to 20. Members are built in order of declaration, so table_ has to stand
// before data_, which is constructed from it.
class FilterTest : public testing::Test {
protected:
  FilterTest() : table_(MakeNumberedTable(20)), data_(*table_) {}
  int32_t No() const { return data_.FieldByName("No").AsInteger(); }
  // Keeps the records whose No is a multiple of three.
  void FilterThirds() {
    // The handler reads the record under test through D, not the one active before, and notes the
    // state at each call so a test can check that it was dsFilter.
    data_.SetOnFilterRecord([this](ds::TDataSet& D, bool& Accept) {
      filterStates_.push_back(D.State());
      Accept = D.FieldByName("No").AsInteger() % 3 == 0;
    });
  }

  std::unique_ptr<TMemoryTable> table_;
  TMemoryDataSet data_;
  std::vector<ds::TDataSetState> filterStates_;
};

TEST_F(FilterTest, FilteredShowsOnlyAcceptedRecordsInTheFilterState) {
  FilterThirds();
  data_.SetFiltered(true);
  data_.Open();
  std::vector<int32_t> seen;
  for (; !data_.Eof(); data_.Next()) seen.push_back(No());
  EXPECT_EQ((std::vector<int32_t>{3, 6, 9, 12, 15, 18}), seen);
  EXPECT_EQ(6, data_.RecordCount());
  for (ds::TDataSetState state : filterStates_) EXPECT_EQ(ds::TDataSetState::dsFilter, state);
  data_.Last();
  EXPECT_EQ(18, No());
}

TEST_F(FilterTest, SwitchingTheFilterGoesToTheFirstRecordOfTheNewView) {
  data_.Open();
  FilterThirds();
  // Goes to No 5, so the jump to 3 shows that switching the filter does not keep the place or look
  // for the nearest accepted record, 6.
  data_.MoveBy(4);
  data_.SetFiltered(true);
  EXPECT_EQ(3, No());
  EXPECT_TRUE(data_.Bof());
  data_.SetFiltered(false);
  EXPECT_EQ(1, No());
  EXPECT_EQ(20, data_.RecordCount());
}

TEST_F(FilterTest, RecordCountWalksWithoutMovingTheActiveRecord) {
  FilterThirds();
  data_.SetFiltered(true);
  data_.Open();
  data_.Next();
  // The two sixes are unrelated: 3, 6, 9, 12, 15 and 18 make six records, and Next has moved from
  // No 3 to No 6.
  EXPECT_EQ(6, data_.RecordCount());
  EXPECT_EQ(6, No());
}

TEST_F(FilterTest, FindNextUsesTheFilterEvenWhenNotFiltered) {
  data_.Open();
  FilterThirds();
  EXPECT_TRUE(data_.FindFirst());
  EXPECT_EQ(3, No());
  EXPECT_TRUE(data_.FindNext());
  EXPECT_EQ(6, No());
  EXPECT_TRUE(data_.FindLast());
  EXPECT_EQ(18, No());
  // 19 and 20 follow but neither is a multiple of three, so the search fails and the record stays
  // at 18.
  EXPECT_FALSE(data_.FindNext());
  EXPECT_EQ(18, No());
}

TEST_F(FilterTest, LocateFindsByOneOrSeveralFieldsAndOptions) {
  data_.Open();
  EXPECT_TRUE(data_.Locate("Name", VarText("Name7"), {}));
  EXPECT_EQ(7, No());
  EXPECT_TRUE(data_.Found());
  // Row 11 holds City2 because 11 mod 3 is 2; the values are paired with the field names by
  // position.
  EXPECT_TRUE(data_.Locate("City;No", {VarText("City2"), VarInt(11)}, {}));
  EXPECT_EQ(11, No());
  EXPECT_FALSE(data_.Locate("Name", VarText("name9"), {}));
  EXPECT_EQ(11, No());
  EXPECT_TRUE(data_.Locate("Name", VarText("name9"), {ds::TLocateOption::loCaseInsensitive}));
  EXPECT_EQ(9, No());
  // Name10 to Name19 also begin with Name1. The active record is 9, so landing on 1 and not on 10
  // shows that the search starts at the first record.
  EXPECT_TRUE(data_.Locate("Name", VarText("Name1"), {ds::TLocateOption::loPartialKey}));
  EXPECT_EQ(1, No());
  EXPECT_THROW(data_.Locate("Nothing", VarText("x"), {}), ds::EDatabaseError);
}

TEST_F(FilterTest, LookupReadsValuesWithoutMoving) {
  data_.Open();
  data_.Next();
  const ds::TVariantArray found = data_.Lookup("No", {VarInt(12)}, "Name;City");
  ASSERT_EQ(2u, found.size());
  EXPECT_EQ(u"Name12", found[0].Text());
  EXPECT_EQ(u"City0", found[1].Text());
  EXPECT_EQ(2, No());
  // No row has No 99; the result still holds an entry for the requested field, set to null.
  const ds::TVariantArray missing = data_.Lookup("No", {VarInt(99)}, "Name");
  ASSERT_EQ(1u, missing.size());
  EXPECT_TRUE(missing[0].IsNull());
}

TEST_F(FilterTest, SetKeyEditsAKeyUntilGotoKeySearchesIt) {
  data_.SetIndexFieldName("Name"); // text order: Name1, Name10 .. Name19, Name2, Name20, Name3 ..
  data_.Open();
  EXPECT_EQ("Name1", data_.FieldByName("Name").AsString());
  data_.SetKey();
  EXPECT_EQ(ds::TDataSetState::dsSetKey, data_.State());
  EXPECT_TRUE(data_.FieldByName("Name").IsNull()); // an empty key, not the record
  data_.FieldByName("Name").SetAsString("Name2");
  EXPECT_EQ("Name2", data_.FieldByName("Name").AsString());
  EXPECT_TRUE(data_.GotoKey());
  EXPECT_EQ(ds::TDataSetState::dsBrowse, data_.State());
  EXPECT_EQ(2, No());

  data_.SetKey();
  // Name25 does not exist. In text order it falls between Name20 and Name3, so GotoKey fails and
  // stays on 2, while GotoNearest goes on to Name3.
  data_.FieldByName("Name").SetAsString("Name25");
  EXPECT_FALSE(data_.GotoKey());
  EXPECT_EQ(2, No());
  data_.SetKey();
  data_.FieldByName("Name").SetAsString("Name25");
  data_.GotoNearest();
  EXPECT_EQ(3, No()); // the first name after "Name25"
}

TEST_F(FilterTest, KeyEditingEndsWithPostOrCancelAndNavigation) {
  data_.SetIndexFieldName("No");
  data_.Open();
  data_.SetKey();
  data_.Cancel();
  EXPECT_EQ(ds::TDataSetState::dsBrowse, data_.State());
  data_.SetKey();
  data_.Next(); // leaving key editing takes the key
  EXPECT_EQ(ds::TDataSetState::dsBrowse, data_.State());
  EXPECT_EQ(2, No());
  // A key search needs an index; with the name cleared GotoKey throws.
  data_.SetIndexFieldName("");
  EXPECT_THROW(data_.GotoKey(), ds::EDatabaseError);
}

} // namespace
} // namespace nvxtest
