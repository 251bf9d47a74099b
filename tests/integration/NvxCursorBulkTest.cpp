// The cursor's bulk operations over real tables: deleting the marked
// records, updating the records a condition selects, appending the cursor's
// records to another table, and stopping each through its progress routine.

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "foundation/NvxErrors.h"
#include "tests/integration/CursorSession.h"

namespace {

using namespace integration;
using R = TNvxCursorResult;

// Runs DeleteMarked, UpdateWhere and AppendFrom on a cursor and then reads the tables back, by
// name where deletions renumber the records and by record number where they do not. Three fixtures
// build on one another: this one holds the name snapshot and the counter for stopping,
// DeleteMarkedTest adds 300 customers and their marks, CursorAppendTest adds a target table.
// Progress lambdas share the counter calls, so a test that stops more than one run sets it back to
// 0 in between. Googletest builds a fresh fixture for each test, which keeps records and marks
// from carrying over.
class CursorBulkTest : public CursorSession {
protected:
  // A deletion gives the last record a new number, so contents are compared by name and without
  // order. The multiset still counts equal names, which a set would fold into one.
  std::multiset<std::u16string> AllNames() {
    std::multiset<std::u16string> names;
    for (int32_t r = 1; r <= Table(kKunden).GetRecordCount(); ++r) names.insert(NameOf(r));
    return names;
  }
  // Answers 1 at its second call.
  TNvxCursorProgress StopAtSecondCall() {
    // The count lives in the fixture, not in the lambda: a second use in the same test needs calls
    // = 0 first, or the comparison with 2 is missed and nothing stops.
    return [this](int32_t, int32_t) -> int16_t { return ++calls == 2 ? 1 : 0; };
  }
  int32_t calls = 0;
};

// After B is gone the places hold A, E, C, D. Deleting place 2 again takes E and moves D there,
// leaving A, D, C, hence a comparison that ignores order.
TEST_F(CursorBulkTest, DeleteMarkedFollowsTheRenumberedLastRecord) {
  for (const char16_t* name : {u"A", u"B", u"C", u"D", u"E"}) Customer(name);
  TNvxCursor& cursor = OpenCursor();
  // Deleting B moves E (the last record) into place 2; its mark follows.
  Mark(cursor, {2, 5});
  ASSERT_EQ(cursor.DeleteMarked({}), TNvxResult::Success()) << Error();
  EXPECT_EQ(AllNames(), (std::multiset<std::u16string>{u"A", u"C", u"D"}));
  EXPECT_EQ(MarksOf(cursor), std::vector<int32_t>{});
}

// Records K1..K300; marked: the odd ones up to 99 and the last fifty, some
// of them twice. Every deletion moves the last record into the gap, so marked
// records move before their turn comes.
class DeleteMarkedTest : public CursorBulkTest {
protected:
  // The snapshot has to be taken here, before a test deletes anything; the expected contents are
  // worked out from it.
  void SetUp() override {
    CursorBulkTest::SetUp();
    for (int32_t r = 1; r <= 300; ++r) Customer(Name(r));
    initial = AllNames();
  }
  // Copies char by char into char16_t, which is enough because the text is only K and ASCII
  // digits.
  static std::u16string Name(int32_t r) {
    const std::string text = "K" + std::to_string(r);
    return {text.begin(), text.end()};
  }
  // Makes 105 Add calls for 100 distinct records: 50 odd ones, 50 from 251 to 300, and five
  // repeats. Name(r) is the name of record r only while nothing has been deleted, so call this
  // before any deletion.
  TNvxCursor& MarkedCursor() {
    TNvxCursor& cursor = OpenCursor();
    std::vector<int32_t> records;
    for (int32_t r = 1; r <= 99; r += 2) records.push_back(r);
    for (int32_t r = 251; r <= 300; ++r) records.push_back(r);
    // Each of these is already in one of the two ranges above; record 3 ends up added three times.
    for (const int32_t r : {3, 300, 51, 3, 260}) records.push_back(r); // again
    for (const int32_t r : records) {
      cursor.Marks().Add(r);
      marked.insert(Name(r));
    }
    return cursor;
  }
  // Looks up the names under the current record numbers, so it shows which records the marks mean
  // after a move. Double marks vanish in the set; whoever cares about them must check LiveCount as
  // well.
  std::set<std::u16string> NamesOfMarks(TNvxCursor& Cursor) {
    std::set<std::u16string> names;
    for (const int32_t r : MarksOf(Cursor)) names.insert(NameOf(r));
    return names;
  }
  std::multiset<std::u16string> initial;
  // A set, so the repeated marks leave 100 names here.
  std::set<std::u16string> marked;
};

TEST_F(DeleteMarkedTest, EveryMarkedRecordGoesOnceWhateverItsMarks) {
  TNvxCursor& cursor = MarkedCursor();
  ASSERT_EQ(cursor.DeleteMarked({}), TNvxResult::Success()) << Error();
  std::multiset<std::u16string> expected = initial;
  // Erasing by value removes all equal entries of a multiset; the names K1 to K300 are unique, so
  // exactly one goes per mark and 200 stay.
  for (const std::u16string& name : marked) expected.erase(name);
  EXPECT_EQ(AllNames(), expected);
  EXPECT_EQ(MarksOf(cursor), std::vector<int32_t>{});
}

TEST_F(DeleteMarkedTest, AStoppedDeletionLeavesTheMarksOnTheMarkedRecordsLeft) {
  TNvxCursor& cursor = MarkedCursor();
  // The 30th call comes well before the 100 marked records are used up, so both deleted and still
  // marked records exist afterwards.
  EXPECT_EQ(cursor.DeleteMarked(
                    [&](int32_t, int32_t) -> int16_t { return ++calls == 30 ? static_cast<int16_t>(1) : 0; })
                .ErrorNumber(),
            NvxErr::OperationAborted);
  const std::multiset<std::u16string> left = AllNames();
  std::set<std::u16string> deleted;
  // The deleted records are found by comparing names before and after, so the test does not depend
  // on the order in which the run takes the marks.
  for (const std::u16string& name : initial)
    if (!left.contains(name)) deleted.insert(name);
  // Without this check a run that deleted nothing would pass the loop over deleted below.
  ASSERT_FALSE(deleted.empty());
  std::set<std::u16string> marksExpected;
  for (const std::u16string& name : marked) {
    if (!deleted.contains(name)) marksExpected.insert(name);
  }
  ASSERT_FALSE(marksExpected.empty());
  for (const std::u16string& name : deleted) EXPECT_TRUE(marked.contains(name)) << "unmarked record deleted";
  EXPECT_EQ(NamesOfMarks(cursor), marksExpected) << "the marks follow the records that moved";
  // Compares the number of marks with the number of names, because NamesOfMarks would hide a
  // record that is still marked twice.
  EXPECT_EQ(static_cast<size_t>(cursor.Marks().LiveCount()), marksExpected.size()) << "one mark each";
}

TEST_F(DeleteMarkedTest, AMarkedRecordThatARuleDeletesIsNotMetAgain) {
  TNvxCursor& cursor = MarkedCursor();
  TNvxTable& kunden = Table(kKunden);
  // Kept so that the table gets its own hooks back; the replacements below capture locals of this
  // test.
  const auto ownHooks = std::make_pair(kunden.DeleteIntegrityHook, kunden.HasDeleteRulesHook);
  kunden.HasDeleteRulesHook = [](TNvxRelation&) { return true; };
  // As a cascade would: deleting K260 deletes the marked K3 too, and an
  // unmarked record moves into K3's place before the deletion comes to it.
  int32_t ruleRuns = 0;
  // The parameter Table hides the fixture's Table() inside the lambda. Column 2 is the customer's
  // name, read from the image of the record being deleted.
  kunden.DeleteIntegrityHook = [&](TNvxRelation& Table, bool Before, const uint8_t* Record) {
    std::string name;
    (void)Table.GetFieldAsString(Record, 2, name);
    // Acts only after the deletion of K260. Should the nested deletion of K3 come through this
    // hook as well, the name test ends it here.
    if (Before || name != "K260") return TNvxResult::Success();
    ++ruleRuns;
    for (int32_t r = 1; r <= Table.GetRecordCount(); ++r)
      if (NameOf(r) == u"K3") return Table.DeleteRecord(nullptr, r);
    // Reached if K3 is already gone; the error then shows up in the result of DeleteMarked instead
    // of the test passing without a cascade.
    return TNvxResult::Error(NvxErr::RecordNotFound);
  };
  const TNvxResult deleted = cursor.DeleteMarked({});
  // Comes before the assertion, because a failed ASSERT leaves the test at once and would leave
  // hooks on the table that refer to dead locals.
  std::tie(kunden.DeleteIntegrityHook, kunden.HasDeleteRulesHook) = ownHooks;
  ASSERT_EQ(deleted, TNvxResult::Success()) << Error();
  EXPECT_EQ(ruleRuns, 1);
  std::multiset<std::u16string> expected = initial;
  for (const std::u16string& name : marked) expected.erase(name);
  EXPECT_EQ(AllNames(), expected) << "no unmarked record goes";
  EXPECT_EQ(MarksOf(cursor), std::vector<int32_t>{});
}

// The run asks once whether rules apply, and again after its progress
// routine ran: a child table that the routine opens counts from then on.
TEST_F(DeleteMarkedTest, TheRulesAreAskedAgainAfterTheProgressRoutine) {
  TNvxCursor& cursor = MarkedCursor();
  TNvxTable& kunden = Table(kKunden);
  const auto ownHooks = std::make_pair(kunden.DeleteIntegrityHook, kunden.HasDeleteRulesHook);
  bool childOpen = false;
  int32_t asked = 0, ruleRuns = 0;
  kunden.HasDeleteRulesHook = [&](TNvxRelation&) {
    ++asked;
    return childOpen;
  };
  // The hook is called before and after a deletion; counting only the first call gives one per
  // deletion.
  kunden.DeleteIntegrityHook = [&](TNvxRelation&, bool Before, const uint8_t*) {
    if (Before) ++ruleRuns;
    return TNvxResult::Success();
  };
  // 100 marked records: the routine hears every deletion; from its 51st call
  // on (after fifty deletions) the child is open.
  const TNvxResult deleted = cursor.DeleteMarked([&](int32_t Position, int32_t) -> int16_t {
    // Positions 1 to 50 leave the child closed, 51 to 100 open it, so 50 of the 100 deletions run
    // with rules.
    childOpen = Position > 50;
    return 0;
  });
  std::tie(kunden.DeleteIntegrityHook, kunden.HasDeleteRulesHook) = ownHooks;
  ASSERT_EQ(deleted, TNvxResult::Success()) << Error();
  EXPECT_EQ(ruleRuns, 50) << "the rules apply to every deletion after the child opened";
  EXPECT_EQ(asked, 1 + 100) << "once at the start, once after each call of the routine";
  std::multiset<std::u16string> expected = initial;
  for (const std::u16string& name : marked) expected.erase(name);
  EXPECT_EQ(AllNames(), expected);
}

// Both rounds use the same cursor: the second, with answer -1, works on the marks the first left
// behind. It needs at least three of them to reach its stopping call.
TEST_F(CursorBulkTest, AStoppedDeletionRecordsItsStop) {
  for (int i = 0; i < 300; ++i) Customer(u"K");
  TNvxCursor& cursor = OpenCursor();
  for (int32_t r = 1; r <= 300; ++r) cursor.Marks().Add(r);
  int32_t answer = 1;
  for (const int32_t stop : {1, -1}) {
    SCOPED_TRACE("answer " + std::to_string(stop));
    answer = stop;
    // Without the reset the second round would start counting at 3 and never meet the stopping
    // call.
    calls = 0;
    const int32_t before = Table(kKunden).GetRecordCount();
    const TNvxResult deleted =
        cursor.DeleteMarked([&](int32_t, int32_t) -> int16_t { return ++calls == 3 ? static_cast<int16_t>(answer) : 0; });
    EXPECT_EQ(deleted.ErrorNumber(), NvxErr::OperationAborted);
    // The services keep the error as a negative code, while the result gives the positive number.
    EXPECT_EQ(Services().ErrorCode(), -NvxErr::OperationAborted);
    EXPECT_LT(Table(kKunden).GetRecordCount(), before) << "the records deleted before stay deleted";
    EXPECT_GT(Table(kKunden).GetRecordCount(), 0);
    // The stop must not leave the session's Cancel flag set, or it could reach into the next
    // operation.
    EXPECT_FALSE(S().Cancel);
  }
}

TEST_F(CursorBulkTest, UpdateWhereChangesTheSelectedRecords) {
  // Price i and quantity 0 for record i, so the condition Preis > 150 selects exactly the records
  // 151 to 200.
  for (int i = 1; i <= 200; ++i) Customer(u"K", i, 0);
  TNvxCursor& cursor = OpenCursor();
  ASSERT_EQ(cursor.GotoRecordNumber(17).Value(), 17);
  const TNvxCursorNumber changed = cursor.UpdateWhere(u"Preis > 150", u"Menge = Menge + 1, Vorname = 'teuer'", {});
  EXPECT_EQ(changed.Raw(), 50) << Error();
  // Records 150 and 151 lie on either side of the condition's limit, 1 and 200 at the ends of the
  // table.
  for (const int32_t r : {1, 150, 151, 200}) {
    EXPECT_EQ(ValueOf(kKunden, r, 7).Integer(), r > 150 ? 1 : 0) << r;
    EXPECT_EQ(ValueOf(kKunden, r, 3).Text(), r > 150 ? u"teuer" : u"") << r;
  }
  EXPECT_EQ(cursor.RecordNo(), 17) << "the cursor goes back to its record";
  EXPECT_TRUE(cursor.Dirty());

  // Stopped through its progress routine: the records changed stay changed.
  calls = 0;
  // The condition fits all 200 records, so only the stop can keep record 200 from becoming 9; it
  // still has the 1 from the first update.
  EXPECT_EQ(cursor.UpdateWhere(u"Preis > 0", u"Menge = 9", StopAtSecondCall()).Code(), R::CannotExecute);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::OperationAborted);
  EXPECT_EQ(ValueOf(kKunden, 1, 7).Integer(), 9);
  EXPECT_EQ(ValueOf(kKunden, 200, 7).Integer(), 1);
  EXPECT_FALSE(S().Cancel);
}

// Menge = record number; an update whose assignment moves records along the
// column its condition selects by, with and without an index on it, changes
// each selected record once and no other.
TEST_F(CursorBulkTest, UpdateWhereChangesEachSelectedRecordOnce) {
  for (int i = 1; i <= 200; ++i) Customer(u"K", 1, i);
  // Low and High repeat the condition as an inclusive range, so the expected values are computed
  // without the language under test.
  struct Case {
    std::u16string_view Condition;
    std::u16string_view Assignment;
    int64_t Low, High; // the selected values, before the update
    int64_t Delta;
  };
  // The last two cases are the hard ones: 101 becomes 126, which the condition still selects, and
  // a walk that met the record again would make it 151. Likewise 70 becomes 60 and would drop to
  // 50.
  const Case cases[] = {
      {u"Menge > 150", u"Menge = Menge + 1000", 151, 200, 1000},         // away, up
      {u"Menge <= 50", u"Menge = Menge - 1000", 1, 50, -1000},           // away, down
      {u"Menge > 100 and Menge <= 150", u"Menge = Menge + 25", 101, 150, 25}, // into the range it left
      {u"Menge >= 60 and Menge < 90", u"Menge = Menge - 10", 60, 89, -10},
  };
  TNvxCursor& cursor = OpenCursor();
  // The index is created once, at the start of the second round, and stays for the part over the
  // marks below.
  for (const bool indexed : {false, true}) {
    if (indexed) CreateIndex(kKunden, "ByMenge", "Menge");
    for (const Case& c : cases) {
      SCOPED_TRACE(NvxWideToAnsi(std::u16string(c.Condition)) + (indexed ? " over the index" : ""));
      std::vector<int64_t> expected;
      int32_t selected = 0;
      for (int32_t r = 1; r <= 200; ++r) {
        const int64_t value = ValueOf(kKunden, r, 7).Integer();
        const bool chosen = value >= c.Low && value <= c.High;
        selected += chosen ? 1 : 0;
        // Worked out before the update runs, from the values as they are in the table.
        expected.push_back(chosen ? value + c.Delta : value);
      }
      EXPECT_EQ(cursor.UpdateWhere(c.Condition, c.Assignment, {}).Raw(), selected) << Error();
      std::vector<int64_t> values;
      for (int32_t r = 1; r <= 200; ++r) values.push_back(ValueOf(kKunden, r, 7).Integer());
      EXPECT_EQ(values, expected);
      // Back to Menge = record number for the next case (no index serves this one).
      ASSERT_GE(cursor.UpdateWhere(u"Nr > 0", u"Menge = Nr", {}).Raw(), 0) << Error();
    }
  }

  // Over the cursor's marks: only the marked records, each once however
  // often it is marked.
  Mark(cursor, {5, 7, 5, 190});
  // Makes the cursor walk its marks in place of the table; the double mark on record 5 must not
  // count twice.
  ASSERT_EQ(cursor.SetIndexByName("Markierung", true), R::Ok);
  // Of the marked records 5, 7 and 190 the condition leaves out 5. Over the whole table it would
  // select 7 to 200, that is 194 records.
  EXPECT_EQ(cursor.UpdateWhere(u"Menge > 6", u"Menge = Menge + 1000", {}).Raw(), 2) << Error();
  for (const auto& [r, value] : std::vector<std::pair<int32_t, int64_t>>{{5, 5}, {6, 6}, {7, 1007}, {190, 1190}})
    EXPECT_EQ(ValueOf(kKunden, r, 7).Integer(), value) << r;
}

// The one record has price 20 and meets Preis > 10, so an update that was wrongly run would reach
// it. A bad condition and a bad assignment give different codes, and assigning to a column of
// another table counts as a bad assignment.
TEST_F(CursorBulkTest, UpdateWhereRefusesWhatItCannotRun) {
  Customer(u"A", 20);
  TNvxCursor& cursor = OpenCursor();
  EXPECT_EQ(cursor.UpdateWhere(u"Preis >", u"Menge = 1", {}).Code(), R::InvalidCondition);
  EXPECT_EQ(cursor.UpdateWhere(u"Preis > 10", u"Menge = ", {}).Code(), R::InvalidExpression);
  EXPECT_EQ(cursor.UpdateWhere(u"Preis > 10", u"Auftraege.Betrag = 1", {}).Code(), R::InvalidExpression);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::SyntaxError);
  // The error text joins condition and assignment with an arrow, so the user sees both.
  EXPECT_NE(Error().find("Preis > 10->Auftraege.Betrag = 1"), std::string::npos) << Error();
  EXPECT_EQ(ValueOf(kKunden, 1, 7).Integer(), 1);
}

// The target has its columns in another order than Auftraege, so a copy that ignored the map would
// put values into the wrong columns.
class CursorAppendTest : public CursorBulkTest {
protected:
  void SetUp() override {
    CursorBulkTest::SetUp();
    Create(NewTable("Archiv", {Column("Betrag", ctFloat, 2, {}, kNvxColNullable), Column("Datum", ctDate),
                               Column("Name", ctString, 30), Column("Nr", ctRecordId, 1)}));
    archiv = OpenTable("Archiv");
  }
  TNvxRltnIdx archiv = 0;
  // Target column i takes source column map[i - 1] of Auftraege.
  const TNvxAppendColumnMap map{3, 5, 4, 1};
};

TEST_F(CursorAppendTest, AppendFromCopiesValuesExactlyWithNullKept) {
  TNvxVariant date;
  date.SetDate(739256);
  // Amounts are missing in every third row and dates in every second, so null meets both null and
  // a value in the neighbouring column.
  for (int i = 0; i < 120; ++i) {
    std::map<int16_t, TNvxVariant> values{{4, TextValue(u"Auftrag " + std::u16string(1, char16_t(u'A' + i % 26)))}};
    if (i % 3 != 0) values[3] = RealValue(0.1 * i + 0.2);
    if (i % 2 == 0) values[5] = date;
    ASSERT_TRUE(Append(kAuftraege, values).Ok()) << Error();
  }
  // In double arithmetic 0.1 + 0.2 is not equal to 0.3; a copy through rounded text would lose the
  // difference.
  ASSERT_TRUE(Append(kAuftraege, {{3, RealValue(0.1 + 0.2)}, {4, TextValue(u"Summe")}}).Ok());
  TNvxCursor& cursor = OpenCursor(kAuftraege);
  TNvxAccessorPtr target = NvxCreatePositionedAccessor(S(), archiv, "Ziel");
  int32_t last = 0;
  const TNvxNumberResult appended = cursor.AppendFrom(*target, [&](int32_t Position, int32_t) -> int16_t {
    last = Position;
    return 0;
  }, kNvxAppendByColumns, map);
  ASSERT_EQ(appended.Raw(), 121) << Error();
  EXPECT_EQ(last, 100) << "the end is reported as 100 of 100";
  ASSERT_EQ(Table(archiv).GetRecordCount(), 121);
  for (int32_t r = 1; r <= 121; ++r) {
    SCOPED_TRACE(r);
    const TNvxVariant amount = ValueOf(archiv, r, 1), source = ValueOf(kAuftraege, r, 3);
    // Null is compared first, so that a null amount turned into 0 is noticed.
    EXPECT_EQ(amount.IsNull(), source.IsNull());
    if (!source.IsNull()) {
      EXPECT_EQ(amount.Real(), source.Real()) << "bit for bit, not through text";
    }
    EXPECT_EQ(ValueOf(archiv, r, 2).DayNumber(), ValueOf(kAuftraege, r, 5).DayNumber());
    EXPECT_EQ(ValueOf(archiv, r, 3).Text(), ValueOf(kAuftraege, r, 4).Text());
    EXPECT_EQ(ValueOf(archiv, r, 4).Integer(), r) << "the target's own record IDs";
  }
  EXPECT_EQ(ValueOf(archiv, 121, 1).Real(), 0.1 + 0.2);
  // Row 1 comes from i = 0, which has a date but no amount.
  EXPECT_EQ(ValueOf(archiv, 1, 2).DayNumber(), 739256);
}

TEST_F(CursorAppendTest, AStoppedAppendRecordsItsStopAndKeepsTheRowsBefore) {
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(Append(kAuftraege, {{3, RealValue(i)}}).Ok());
  TNvxCursor& cursor = OpenCursor(kAuftraege);
  TNvxAccessorPtr target = NvxCreatePositionedAccessor(S(), archiv, "Ziel");
  const TNvxNumberResult appended = cursor.AppendFrom(*target, StopAtSecondCall(), kNvxAppendByColumns, map);
  EXPECT_EQ(appended.ErrorNumber(), NvxErr::OperationAborted);
  EXPECT_EQ(Services().ErrorCode(), -NvxErr::OperationAborted);
  const int32_t kept = Table(archiv).GetRecordCount();
  EXPECT_GT(kept, 0);
  // Fewer than 300 rows shows that the run was cut short, more than 0 that the rows written before
  // the stop were kept.
  EXPECT_LT(kept, 300);
  EXPECT_FALSE(S().Cancel);

  // Appending a table to itself copies each of its rows once.
  TNvxAccessorPtr same = NvxCreatePositionedAccessor(S(), kAuftraege, "Ziel");
  // The map fills only target column 3 and names no source for the first two. The count of 300
  // shows that the walk does not go on into the rows it appends.
  EXPECT_EQ(cursor.AppendFrom(*same, {}, kNvxAppendByColumns, {0, 0, 3}).Raw(), 300) << Error();
  EXPECT_EQ(Table(kAuftraege).GetRecordCount(), 600);
}

} // namespace
