// The process-wide relation list (numbering, bounds, open relations) and the
// full-text result applied to record-number lists.

#include <gtest/gtest.h>

#include "storage/NvxRelationList.h"
#include "tests/storage/RelationTestSupport.h"

namespace {

using nvxtest::TestRelation;

// The vector gets its final size first, because CopyLiveTo fills the room it is given; the order
// of the list is kept, so tests can compare order too.
std::vector<int32_t> Live(const TNvxBookmarkList& list) {
  std::vector<int32_t> numbers(static_cast<size_t>(list.LiveCount()));
  list.CopyLiveTo(numbers);
  return numbers;
}

std::unique_ptr<TNvxBookmarkList> ListOf(std::initializer_list<int32_t> numbers) {
  auto list = std::make_unique<TNvxBookmarkList>(16);
  for (const int32_t n : numbers) list->Add(n);
  return list;
}

TEST(RelationListTest, GlobalNumbersAreMadeOfSessionAndSlot) {
  struct Case {
    int16_t handle;
    int16_t slot;
    int16_t global;
  };
  // A positive slot gives (session - 1) * 256 + slot: session 3, slot 2 is 2 * 256 + 2 = 514, and
  // session 100, slot 254 is 99 * 256 + 254 = 25598. Slot 0 stays 0 even in session 7.
  const Case cases[] = {{1, 5, 5}, {3, 2, 514}, {7, 0, 0}, {1, -3, -3}, {100, 254, 25598}, {100, 64, 25408},
                        {100, 65, 25409}, {2, 1, 257}};
  for (const Case& c : cases) {
    EXPECT_EQ(TRelationList::GlobalNumber(c.handle, c.slot), c.global) << c.handle << "/" << c.slot;
    // Slots of 0 or below carry no session in their global number, so the way back is checked for
    // positive slots alone.
    if (c.slot > 0) {
      EXPECT_EQ(TRelationList::LocalNumber(c.global), c.slot);
      EXPECT_EQ(TRelationList::SessionNumber(c.global), c.handle);
    }
  }
  // The set is built from the slot within the session, so 514 and slot 2 give the same set.
  EXPECT_EQ(RltnSetOfGlobal(514), RltnSetOf(2));
}

class RelationListOpenTest : public nvxtest::RelationTest {
protected:
  // The list is process-wide and hands back the very pointers it was given, so entries left behind
  // would point to a relation that ended with its test.
  ~RelationListOpenTest() override {
    for (const int16_t global : used) NvxRelationList().Clear(global);
  }

  void Register(int16_t handle, int16_t slot, TNvxRelation& relation) {
    const int16_t global = TRelationList::GlobalNumber(handle, slot);
    NvxRelationList().SetItem(global, &relation);
    // The destructor clears just the numbers noted here, so tests should register through this
    // method.
    used.push_back(global);
  }

  std::vector<int16_t> used;
};

TEST_F(RelationListOpenTest, EverySlotOfEverySessionCanBeOpen) {
  TestRelation relation(*services);
  relation.Add(std::make_unique<TNvxColumnDef>("A", 0, ctLongInt));
  relation.OpenOrFail();
  // The corners of the range, the first and last slot of the first and last session, plus places
  // in between. One relation may stand in several slots at once.
  const std::pair<int16_t, int16_t> places[] = {{1, 1}, {1, 254}, {50, 128}, {100, 64}, {100, 65}, {100, 254}};
  for (const auto& [handle, slot] : places) Register(handle, slot, relation);
  for (const auto& [handle, slot] : places) {
    EXPECT_TRUE(NvxRelationList().Exists(handle, slot)) << handle << "/" << slot;
    EXPECT_EQ(NvxRelationList().GetRelation(handle, slot), &relation);
  }
  // 25598 is the highest number in use. Asking about 0, negative or higher numbers answers false
  // or null, while storing at such a number throws.
  EXPECT_TRUE(NvxRelationList().IsOpen(25598));
  EXPECT_FALSE(NvxRelationList().IsOpen(0));
  EXPECT_FALSE(NvxRelationList().IsOpen(25599));
  EXPECT_FALSE(NvxRelationList().IsOpen(-5));
  EXPECT_EQ(NvxRelationList().GetItem(25599), nullptr);
  EXPECT_THROW(NvxRelationList().SetItem(25599, &relation), EhvPreconditionFailed);
  EXPECT_THROW(NvxRelationList().SetItem(0, &relation), EhvPreconditionFailed);
  EXPECT_FALSE(NvxRelationList().Exists(1, 2)); // nothing registered

  // A registered relation that is closed is not open.
  ASSERT_EQ(relation.Close(), TNvxResult::Success());
  // Exists asks whether the relation is open, GetRelation merely what is registered; closing
  // changes the first answer, and it takes Clear to change the second.
  EXPECT_FALSE(NvxRelationList().Exists(100, 254));
  EXPECT_EQ(NvxRelationList().GetRelation(100, 254), &relation);
  NvxRelationList().Clear(TRelationList::GlobalNumber(100, 254));
  EXPECT_EQ(NvxRelationList().GetRelation(100, 254), nullptr);
}

TEST(FulltextResultTest, RecordNumbersOutsideTheResultChangeNothing) {
  TNvxFulltextResult result("Text", 10, u"Haus");
  EXPECT_EQ(result.Name(), "Text");
  EXPECT_EQ(result.Text(), u"Haus");
  EXPECT_EQ(result.GetBitCount(), 10);
  // Record numbers count from 1 to the bit count, so 11, 0 and -1 all lie outside a result of 10
  // and set no bit.
  result.Include(11);
  result.Include(0);
  result.Include(-1);
  EXPECT_FALSE(result.Contains(11));
  EXPECT_EQ(result.Bits().CountSet(), 0);
  result.IncludeAll();
  EXPECT_EQ(result.Bits().CountSet(), 10);
  for (int32_t n = 1; n <= 10; ++n) EXPECT_TRUE(result.Contains(n));
  EXPECT_FALSE(result.Contains(11));
  EXPECT_FALSE(result.Contains(0));
  result.Exclude(4);
  result.Exclude(12);
  EXPECT_FALSE(result.Contains(4));
  // Record 3 is a match, yet its rank is 0, since including a record gives it no rank.
  EXPECT_EQ(result.GetRank(3), 0);
  result.ClearAll();
  EXPECT_EQ(result.Bits().CountSet(), 0);
  // A negative count is taken as an empty result.
  TNvxFulltextResult none("Text", -1, u"");
  EXPECT_EQ(none.GetBitCount(), 0);
}

TEST(FulltextResultTest, ResultsCombine) {
  TNvxFulltextResult a("Text", 16, u"a");
  TNvxFulltextResult b("Text", 16, u"b");
  for (const int32_t n : {1, 2, 3}) a.Include(n);
  for (const int32_t n : {3, 4}) b.Include(n);
  TNvxFulltextResult both("Text", 16, u"");
  // AssignBits copies, so a keeps its own matches: both becomes {1, 2, 3}, and the AND with {3, 4}
  // leaves 3.
  both.AssignBits(a.Bits());
  both.AndWith(b);
  EXPECT_TRUE(both.Contains(3));
  EXPECT_EQ(both.Bits().CountSet(), 1);
  a.OrWith(b);
  EXPECT_EQ(a.Bits().CountSet(), 4);
  // Bit arrays count from 0 and record numbers from 1. The mask is also shorter than the result, 8
  // bits against 16.
  TNvxBitArray mask(8, false);
  mask.Include(1); // record 2
  a.AndBits(mask);
  EXPECT_TRUE(a.Contains(2));
  EXPECT_EQ(a.Bits().CountSet(), 1);
}

TEST(FulltextResultTest, ApplyToBookmarksByMode) {
  struct Case {
    int16_t mode;
    std::initializer_list<int32_t> list;
    std::initializer_list<int32_t> matches;
    std::vector<int32_t> expected;
  };
  // Mode 1 replaces the list by the matches in ascending order, 2 toggles them, 3 removes them and
  // 6 keeps only them. Toggling {4, 5} in {2, 4, 9} takes out 4 and appends 5, which gives {2, 9,
  // 5}.
  const Case cases[] = {
      {1, {7, 2}, {3, 1}, {1, 3}},
      {2, {2, 4, 9}, {4, 5}, {2, 9, 5}},
      {3, {2, 4, 9, 5}, {4, 5}, {2, 9}},
      {6, {2, 4, 9}, {4, 5}, {4}},
      {6, {4, 12, 4}, {4}, {4, 12, 4}}, // numbers past the result stay
      {3, {4, 4}, {4}, {4}},            // the first entry of a number goes
      {2, {4, 4}, {4}, {4}},
      {4, {2, 4}, {4}, {2, 4}},         // other modes change nothing
      {0, {2, 4}, {4}, {2, 4}},
  };
  for (const Case& c : cases) {
    TNvxFulltextResult result("Text", 10, u"");
    for (const int32_t n : c.matches) result.Include(n);
    const std::unique_ptr<TNvxBookmarkList> list = ListOf(c.list);
    result.ApplyToBookmarks(*list, c.mode);
    EXPECT_EQ(Live(*list), c.expected) << "mode " << c.mode;
  }
}

// Matches across several bytes of the result, the last byte partly used.
TEST(FulltextResultTest, ApplyToBookmarksAcrossBytes) {
  // 21 records take three bytes, the last with 5 bits in use. The numbers sit at the byte edges: 1
  // and 8, 9 and 16, 17, and 21 as the last valid bit.
  TNvxFulltextResult result("Text", 21, u"");
  for (const int32_t n : {1, 8, 9, 16, 17, 21}) result.Include(n);
  const std::unique_ptr<TNvxBookmarkList> replaced = ListOf({3});
  result.ApplyToBookmarks(*replaced, 1);
  EXPECT_EQ(Live(*replaced), (std::vector<int32_t>{1, 8, 9, 16, 17, 21}));
  // 9 is listed and goes, 2 is no match and keeps its place, and the other matches follow in
  // ascending order.
  const std::unique_ptr<TNvxBookmarkList> toggled = ListOf({9, 2});
  result.ApplyToBookmarks(*toggled, 2);
  EXPECT_EQ(Live(*toggled), (std::vector<int32_t>{2, 1, 8, 16, 17, 21}));
  // Setting every bit must not bring out 22 to 24, the unused bits of the last byte, hence the
  // checks on the size and the last number.
  result.IncludeAll();
  const std::unique_ptr<TNvxBookmarkList> all = ListOf({});
  result.ApplyToBookmarks(*all, 1);
  EXPECT_EQ(Live(*all).size(), 21u);
  EXPECT_EQ(Live(*all).back(), 21);
}

} // namespace
