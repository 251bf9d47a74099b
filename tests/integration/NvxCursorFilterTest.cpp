// The cursor's condition and full-text filters with the real language:
// compare flags, the marking actions, Requery over both filters, and
// stopping a long marking.

#include <gtest/gtest.h>

#include <set>

#include "foundation/NvxErrors.h"
#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;
using R = TNvxCursorResult;

// Marks records of small tables by condition and by full text, then compares the cursor's marks
// with the expected records. SetFilterText and SetFulltextFilter give the cursor a filter that
// Requery or Refresh applies again, while MarkByConditionText marks once and returns a count.
// Tests that go through several cases reuse one cursor, so the marks must be cleared or replaced
// between cases. The marks are read back as a list where their order matters and as names where it
// does not.
class CursorFilterTest : public CursorSession {
protected:
  // The set drops order and double marks, which suits the flag test: the indexed column may
  // deliver its hits in another order than the table.
  std::set<std::u16string> MarkedNames(TNvxCursor& Cursor) {
    std::set<std::u16string> names;
    for (const int32_t record : MarksOf(Cursor)) names.insert(NameOf(record));
    return names;
  }
};

TEST_F(CursorFilterTest, FlagsDecideCaseAndPrefixMatching) {
  // Vorname has no index: every record is tested in full. Name has one, on
  // which the marking narrows to a key range first.
  for (const char16_t* name : {u"Meier", u"meier", u"Mayer", u"Meiers"})
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(name)}, {3, TextValue(name)}}).Ok());
  TNvxCursor& cursor = OpenCursor();
  // One of the actions and any number of compare flags are joined by or into a single word.
  constexpr uint16_t add = TNvxCursor::kMarkAdd, nocase = TNvxCursor::kIgnoreCase, prefix = TNvxCursor::kPrefixMatch;
  // Without the prefix flag the star is an ordinary character, so 'Mei*' finds nothing. Mayer is
  // in the table as a near miss that no case may mark.
  const struct {
    std::u16string Condition;
    uint16_t Flags;
    std::set<std::u16string> Names;
  } cases[] = {
      {u"Vorname = 'meier'", add, {u"meier"}},
      {u"Vorname = 'meier'", add | nocase, {u"Meier", u"meier"}},
      {u"Vorname = 'Mei*'", add, {}},
      {u"Vorname = 'Mei*'", add | prefix, {u"Meier", u"Meiers"}},
      {u"Vorname = 'mei*'", add | prefix | nocase, {u"Meier", u"meier", u"Meiers"}},
      {u"Name = 'meier'", add, {u"meier"}},
      {u"Name = 'meier'", add | nocase, {u"Meier", u"meier"}},
      {u"Name = 'mei*'", add | prefix | nocase, {u"Meier", u"meier", u"Meiers"}},
      {u"Name = 'Mei*'", add | prefix, {u"Meier", u"Meiers"}},
  };
  // The marking compares through the services' flags, which others use too; a changed value left
  // behind would alter later comparisons.
  const TNvxCollateFlags flagsBefore = Services().CompareFlags;
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition) + " flags " + std::to_string(c.Flags));
    // Replaces the marks of the case before, although the action is to add: the third case expects
    // none after the second marked two.
    ASSERT_EQ(cursor.SetFilterText(c.Condition, c.Flags), R::Ok) << Error();
    EXPECT_EQ(MarkedNames(cursor), c.Names);
    EXPECT_EQ(Services().CompareFlags, flagsBefore) << "the compare flags come back";
    // Requery marks again with the filter's own flags.
    cursor.SetDirty(true);
    // The services' flags are back to their old value by now, so a marking that used them instead
    // of the filter's would, for instance, miss Meier where case is ignored.
    ASSERT_TRUE(cursor.Requery().Ok());
    EXPECT_EQ(MarkedNames(cursor), c.Names);
  }
}

TEST_F(CursorFilterTest, MarkingActionsChangeTheMarksAsTheyName) {
  Customer(u"Abel", 5);
  Customer(u"Meier", 15);
  Customer(u"Nagel", 25);
  Customer(u"Zorn", 35);
  TNvxCursor& cursor = OpenCursor();
  // Preis > 10 hits records 2, 3 and 4. Toggling from 1 and 2 removes 2 and adds 3 and 4, giving
  // 1, 3, 4. The result counts hits, not changes: removing reports 3 although record 3 had no
  // mark. The two going actions end at the first hit.
  const struct {
    uint16_t Action;
    std::vector<int32_t> Marked;  // before
    int32_t Count;                // the result
    std::vector<int32_t> After;   // the marks afterwards
    int32_t Current;              // the cursor's record afterwards
  } cases[] = {
      {TNvxCursor::kMarkAdd, {1, 2}, 3, {1, 2, 3, 4}, 1},
      {TNvxCursor::kMarkAdd, {}, 3, {2, 3, 4}, 1},
      {TNvxCursor::kMarkToggle, {1, 2}, 3, {1, 3, 4}, 1},
      {TNvxCursor::kMarkRemove, {1, 2, 4}, 3, {1}, 1},
      {TNvxCursor::kMarkGoTo, {1}, 1, {1}, 2},
      {TNvxCursor::kMarkGoToToo, {}, 1, {}, 2},
      {0, {4}, 3, {4}, 1}, // count only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.Action));
    cursor.ClearMarks();
    for (const int32_t record : c.Marked) cursor.Marks().Add(record);
    // Each case starts on record 1, so a move to record 2 can only come from the marking.
    ASSERT_EQ(cursor.GotoRecordNumber(1).Value(), 1);
    const TNvxCursorNumber marked = cursor.MarkByConditionText(u"Preis > 10", {}, c.Action);
    EXPECT_EQ(marked.Raw(), c.Count) << Error();
    EXPECT_EQ(MarksOf(cursor), c.After);
    // Top equal to the number of marks means that no gaps are left in the list.
    EXPECT_EQ(cursor.Marks().Top(), static_cast<int32_t>(c.After.size())) << "toggling and removing pack the list";
    EXPECT_EQ(cursor.RecordNo(), c.Current);
  }
  // A marking may name any open table; a filter only the cursor's own.
  EXPECT_EQ(cursor.MarkByConditionText(u"Preis > 10 and Orte.Name = ''", {}, TNvxCursor::kMarkAdd).Raw(), 3)
      << Error();
  // A condition that cannot be parsed gives an error code in place of a count.
  EXPECT_EQ(cursor.MarkByConditionText(u"Preis >", {}, TNvxCursor::kMarkAdd).Code(), R::InvalidCondition);
}

TEST_F(CursorFilterTest, MarkingWithinTheFilterResultWalksOnlyIt) {
  for (int i = 1; i <= 6; ++i) Customer(u"K" + std::u16string(1, static_cast<char16_t>(u'0' + i)), i * 10.0);
  TNvxCursor& cursor = OpenCursor();
  ASSERT_EQ(cursor.SetFilterText(u"Preis > 20", TNvxCursor::kMarkAdd), R::Ok);
  // Makes the four marked records the view. The marking below then has its own marks, as record 6
  // stays in the view without being among them.
  ASSERT_EQ(cursor.SetMarksFilter(true), R::Ok);
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{3, 4, 5, 6}));
  // The session's accessor keeps its path and list while it walks the cursor's.
  TNvxAccessor& session = Default(kKunden);
  ASSERT_TRUE(session.GoToRecord(2).Ok());
  // Over the whole table prices 10 to 50 would give 5 hits; within the view only 30, 40 and 50
  // count.
  EXPECT_EQ(cursor.MarkByConditionText(u"Preis < 55", {}, TNvxCursor::kMarkAdd).Raw(), 3);
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(Walk(cursor), (std::vector<int32_t>{3, 4, 5, 6})) << "the filter result stays";
  // Checks that the marking gave the session's accessor back on the record and path it had before.
  EXPECT_EQ(session.RecordNo(), 2);
  EXPECT_EQ(session.PathKind(), kNvxPhysicalPath);
}

TEST_F(CursorFilterTest, RequeryKeepsTheConditionAndTheFulltextFilter) {
  Create(NewTable("Woerter", {Column("Wort", ctString, 40), Column("Id", ctRecordId, 1)}));
  const TNvxRltnIdx words = OpenTable("Woerter");
  ASSERT_TRUE(Table(words).CreateIndexFromText("NachWort", "Wort", {}, 0, false).Ok()) << Error();
  // An ASSERT inside the lambda leaves only the lambda, so the test itself would go on after a
  // failed append.
  const auto customer = [&](std::u16string_view Name, double Price, std::u16string_view Note) {
    ASSERT_TRUE(Append(kKunden, {{2, TextValue(std::u16string(Name))},
                                 {3, TextValue(std::u16string(Note))},
                                 {6, RealValue(Price)}})
                    .Ok())
        << Error();
  };
  customer(u"Abel", 5, u"rot");
  customer(u"Meier", 15, u"rot");
  customer(u"Nagel", 25, u"blau");
  customer(u"Zorn", 35, u"rot");
  ASSERT_EQ(Table(kKunden).CreateFulltextIndex("Volltext", "Vorname", {}, "Woerter"), 0) << Error();
  TNvxCursor& cursor = OpenCursor();
  ASSERT_EQ(cursor.SetFilterText(u"Preis > 10", TNvxCursor::kMarkAdd), R::Ok) << Error();
  // The word is in records 1, 2 and 4, the price condition holds for 2, 3 and 4; both together
  // leave 2 and 4.
  ASSERT_TRUE(cursor.SetFulltextFilter("Volltext", u"rot", 6).Ok()) << Error();
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{2, 4}));
  // A failed search changes nothing.
  EXPECT_TRUE(cursor.SetFulltextFilter("Keiner", u"rot", 6).Failed());
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{2, 4}));

  // Record 3 now has the word and still the price of 25, so it comes in; record 4 falls to price 1
  // and goes out. The result 2 and 3 needs both filters to run again.
  ASSERT_TRUE(Modify(kKunden, 3, {{3, TextValue(u"rot")}}).Ok()) << Error();
  ASSERT_TRUE(Modify(kKunden, 4, {{6, RealValue(1)}}).Ok()) << Error();
  EXPECT_TRUE(cursor.Dirty());
  EXPECT_EQ(cursor.Refresh(false), 1);
  EXPECT_EQ(MarksOf(cursor), (std::vector<int32_t>{2, 3}));
  EXPECT_FALSE(cursor.Dirty());
}

TEST_F(CursorFilterTest, ALongMarkingStopsWhenAskedTo) {
  for (int i = 0; i < 400; ++i) Customer(u"K", i);
  TNvxCursor& cursor = OpenCursor();
  int32_t calls = 0;
  // Four ways to ask for a stop, each at the second call. In the last the progress keeps answering
  // 0 and only the poll reports the wish.
  const struct {
    const char* How;
    TNvxCursorProgress Progress;
    std::function<bool()> Poll;
  } stops[] = {
      {"the progress answers 1", [&](int32_t, int32_t) -> int16_t { return ++calls == 2 ? 1 : 0; }, {}},
      {"the progress answers -1", [&](int32_t, int32_t) -> int16_t { return ++calls == 2 ? -1 : 0; }, {}},
      {"Cancel is set", [&](int32_t, int32_t) -> int16_t {
         if (++calls == 2) S().Cancel = true;
         return 0;
       }, {}},
      {"the abort hook says so", [&](int32_t, int32_t) -> int16_t { return ++calls, 0; }, [&] { return calls == 2; }},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.How);
    calls = 0;
    cursor.ClearMarks();
    // The first three cases pass an empty function, so only the last one has a poll.
    S().SetAbortPoll(stop.Poll);
    const TNvxCursorNumber marked = cursor.MarkByConditionText(u"Preis >= 0", stop.Progress, TNvxCursor::kMarkAdd);
    // A stopped walk gives the count found so far, every one of them marked.
    ASSERT_TRUE(marked.Ok());
    EXPECT_GT(marked.Value(), 0);
    // The marks were cleared before the walk, so the count of hits and the number of live marks
    // must agree.
    EXPECT_EQ(marked.Value(), cursor.Marks().LiveCount());
    EXPECT_EQ(Services().ErrorCode(), -NvxErr::OperationAborted);
    // With 400 records a hundredth is 4, so the second call comes early in the walk.
    EXPECT_EQ(calls, 2) << "progress comes every hundredth of the records";
    EXPECT_LT(cursor.Marks().LiveCount(), 400);
    EXPECT_FALSE(S().Cancel) << "the Cancel flag is cleared";
  }
  // The poll refers to the local calls and must not outlive this test's frame; the full run below
  // also needs it gone.
  S().SetAbortPoll({});
  EXPECT_EQ(cursor.MarkByConditionText(u"Preis >= 0", {}, TNvxCursor::kMarkAdd).Raw(), 400);
}

} // namespace
