// Navigation of the record accessor: every access path, with and without a
// range, walks, counts, positions and searches as SQLite does over the same
// random rows; and the accessor keeps a sound position when records are
// deleted or indexes removed through others.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "foundation/NvxErrors.h"
#include "storage/NvxRelationKeyRules.h"
#include "tests/access/AccessorTestSupport.h"
#include "tests/support/FaultInjectingFileSystem.h"

namespace {
namespace accessor_navigation_test {

using namespace accessortest;

// The rows and marks in SQLite, numbered as the table numbers its records.
class Oracle {
public:
  // Lives in memory only. The column recno takes the record number of the table under test, and
  // slot takes the place of a mark in the bookmark list, counted from 0.
  Oracle() {
    EXPECT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    Execute("CREATE TABLE t(recno INTEGER PRIMARY KEY, nr INT); CREATE TABLE marks(slot INTEGER PRIMARY KEY, recno INT)");
  }
  ~Oracle() { sqlite3_close(db_); }
  // A copy would close the same connection a second time.
  Oracle(const Oracle&) = delete;
  Oracle& operator=(const Oracle&) = delete;

  void Execute(const std::string& Sql) {
    EXPECT_EQ(sqlite3_exec(db_, Sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << Sql;
  }
  // Returns the first column of each row in the order the statement gives. If preparing fails, the
  // expectation reports it, the statement stays null, the loop ends at once and the result is
  // empty.
  std::vector<int32_t> Column(const std::string& Sql) {
    std::vector<int32_t> values;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, Sql.c_str(), -1, &s, nullptr), SQLITE_OK) << Sql;
    while (sqlite3_step(s) == SQLITE_ROW) values.push_back(sqlite3_column_int(s, 0));
    sqlite3_finalize(s);
    return values;
  }

private:
  sqlite3* db_ = nullptr;
};

// ---------------------------------------------------------------------------
// The table the navigation cases walk

class NavigationTest : public AccessorTest {
protected:
  // Records 1..Count named NameOf(number), with Nr = NrOf(number).
  TNvxRltnIdx FilledWith(int32_t Count, const std::function<int32_t(int32_t)>& NrOf) {
    const TNvxRltnIdx slot = OpenValues();
    auto writer = NewAccessor(slot, "Writer");
    // NrOf is called once for each record, in rising order. Callers rely on it: theirs draw random
    // numbers and write the same row to SQLite from inside the call.
    for (int32_t i = 1; i <= Count; ++i) EXPECT_EQ(Append(*writer, {NameOf(i), NrOf(i)}), i);
    return slot;
  }
  // Records 1..Count with Nr = 10 * number.
  TNvxRltnIdx Filled(int32_t Count) {
    return FilledWith(Count, [](int32_t I) { return 10 * I; });
  }
  // An accessor walking the Nr index.
  std::unique_ptr<TNvxAccessor> NrWalker(TNvxRltnIdx Slot, std::string_view Name = "Test") {
    auto walker = NewAccessor(Slot, Name);
    // The index slot is looked up each time and not assumed, because slots move when a lower index
    // is dropped.
    EXPECT_EQ(walker->SetAccessPath(kNvxIndexPath, NrIndex(*walker)), TNvxResult::Success());
    return walker;
  }
  // An accessor walking a new index on Name (above the Nr index).
  std::unique_ptr<TNvxAccessor> NameWalker(TNvxRltnIdx Slot) {
    TNvxTable& table = TableIn(S(), TNvxResult::Value(Slot));
    // Names sort as text, so n10 would come before n2. The cases using this walker have at most
    // six records, where name order and record order agree.
    EXPECT_TRUE(table.CreateIndex("NachName", "Name", {}, 0, false).Ok());
    const TNvxResult byName = table.FindIndex("NachName");
    EXPECT_TRUE(byName.Ok());
    auto walker = NewAccessor(Slot);
    EXPECT_EQ(walker->SetAccessPath(kNvxIndexPath, static_cast<uint8_t>(byName.Value())), TNvxResult::Success());
    return walker;
  }
  // Lets Session's idle table locks go, so that another session may write.
  void GiveUpIdleLocks(TNvxLocalSession& Session) {
    // Advancing the clock makes the locks count as idle, and the walk is run by hand so that the
    // test does not depend on when the thread wakes.
    clock.Advance(100);
    Session.UnlockThread()->WalkNow();
  }
  // A second session on the database, once this one gave up its idle locks.
  TNvxLocalSession& OtherSession() {
    // The first session's locks go before the other one opens the database; otherwise its writes
    // could meet them.
    GiveUpIdleLocks(S());
    TNvxLocalSession& other = NewSession();
    Open(other, dir.Path().string());
    return other;
  }
};

struct PathCase {
  const char* Name;
  uint8_t Path;
  bool Ranged; // the marked path: a list with deleted entries
};

class NavigationOracleTest : public NavigationTest, public ::testing::WithParamInterface<PathCase> {};

// With 300 rows on 60 numbers about five records share each Nr, so the order among equal keys is
// tested too.
constexpr int32_t kRows = 300;
constexpr int32_t kNumbers = 60;

// Builds the same rows in both databases, sets the path on the accessor and the matching SQL
// beside it, and then compares walks, counts, positions and key searches with what SQLite returns.
TEST_P(NavigationOracleTest, WalksCountsPositionsAndSearchesAsSqlite) {
  const PathCase c = GetParam();
  Oracle oracle;
  // The seed is fixed but differs for each path and range, so a failing case can be repeated with
  // the same rows.
  std::mt19937 random(4711 + c.Path * 2 + c.Ranged);
  const TNvxRltnIdx slot = FilledWith(kRows, [&](int32_t I) {
    const int32_t nr = static_cast<int32_t>(random() % kNumbers);
    oracle.Execute("INSERT INTO t VALUES (" + std::to_string(I) + "," + std::to_string(nr) + ")");
    return nr;
  });
  auto a = NewAccessor(slot);

  // The path and the SQL condition and order that stand for it.
  std::string where = "1";
  // The condition starts as 1, which is true for each row, so that further conditions can be
  // joined with AND whether or not a range is set.
  std::string order = "t.recno";
  std::string from = "t";
  switch (c.Path) {
    case kNvxPhysicalPath:
      ASSERT_EQ(a->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot), TNvxResult::Success());
      if (c.Ranged) {
        // On the physical path the bounds are record numbers, not column values: 50 to 220 leaves
        // 171 records.
        ASSERT_EQ(a->SetRangeFromText(kNvxNoIndexSlot, u"50", u',', u"220"), TNvxResult::Success());
        where = "t.recno BETWEEN 50 AND 220";
      }
      break;
    case kNvxMarkedPath: {
      // The list is made with 16 and then takes 80 marks, so that number must not act as a limit.
      auto marks = std::make_unique<TNvxBookmarkList>(16);
      std::vector<int32_t> numbers(kRows);
      for (int32_t i = 0; i < kRows; ++i) numbers[static_cast<size_t>(i)] = i + 1;
      // Shuffling makes the marked order differ from the record order. A walk that sorted the
      // marks would fail, and cutting the shuffled numbers to 80 keeps them distinct.
      std::shuffle(numbers.begin(), numbers.end(), random);
      numbers.resize(80);
      for (size_t i = 0; i < numbers.size(); ++i) {
        marks->Add(numbers[i]);
        oracle.Execute("INSERT INTO marks VALUES (" + std::to_string(i) + "," + std::to_string(numbers[i]) + ")");
      }
      if (c.Ranged) {
        // The holes lie at the first place, at two neighbouring places, in the middle and at the
        // last. Deleting does not shift the later entries, so place 8 still means the same mark
        // after 7 is gone; 75 marks stay.
        for (const int32_t at : {0, 7, 8, 30, 79}) {
          marks->Delete(at);
          oracle.Execute("DELETE FROM marks WHERE slot=" + std::to_string(at));
        }
      }
      // The accessor takes over the list, so it must be complete by now, and the local pointer is
      // empty afterwards.
      a->SetMarks(std::move(marks));
      ASSERT_EQ(a->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot), TNvxResult::Success());
      from = "t JOIN marks ON marks.recno = t.recno";
      order = "marks.slot";
      break;
    }
    default:
      ASSERT_EQ(a->SetAccessPath(kNvxIndexPath, NrIndex(*a)), TNvxResult::Success());
      if (c.Ranged) {
        ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"20", u',', u"40"), TNvxResult::Success());
        where = "t.nr BETWEEN 20 AND 40";
      }
      // Equal numbers follow one another by record number, which makes the expected order unique.
      order = "t.nr, t.recno";
  }
  // Kept without an order, because the key searches below add their own condition and sort by Nr
  // even on the marked path.
  const std::string select = "SELECT t.recno FROM " + from + " WHERE " + where;
  const std::vector<int32_t> expected = oracle.Column(select + " ORDER BY " + order);
  // The position checks use places such as 3, a third and one before the end, which need enough
  // rows to exist and to differ.
  ASSERT_GT(expected.size(), 10u);

  // Forward and backward walks; a step past either end stays where it was.
  std::vector<int32_t> walked;
  for (TNvxResult step = a->First(); step.Ok(); step = a->Next()) walked.push_back(a->RecordNo());
  EXPECT_EQ(walked, expected);
  // The loop ended on a failed Next, and the accessor has to be still on the last record rather
  // than past it.
  EXPECT_EQ(a->RecordNo(), expected.back());
  EXPECT_EQ(a->Next(), TNvxResult::Error(19));
  EXPECT_EQ(a->RecordNo(), expected.back());
  walked.clear();
  for (TNvxResult step = a->Last(); step.Ok(); step = a->Prior()) walked.push_back(a->RecordNo());
  std::reverse(walked.begin(), walked.end());
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(a->RecordNo(), expected.front());

  // Counting keeps the position.
  ASSERT_EQ(a->GoToPosition(3).Raw(), expected[2]);
  EXPECT_EQ(a->RecordCount().Raw(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(a->RecordNo(), expected[2]);
  // The step shows that counting left the walk itself untouched, not just the record number.
  EXPECT_EQ(a->Next(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), expected[3]);

  // Positions, reached by position and by record.
  const int32_t count = static_cast<int32_t>(expected.size());
  // The places include both ends, their neighbours and the middle, and 2 once more at the close.
  // For 300 rows that is 1, 2, 150, 299, 300, 100, 151, 2, so moves go both forward and backward
  // before six random ones follow.
  std::vector<int32_t> positions = {1, 2, count / 2, count - 1, count, count / 3, count / 2 + 1, 2};
  for (int32_t i = 0; i < 6; ++i) positions.push_back(1 + static_cast<int32_t>(random() % count));
  for (const int32_t n : positions) {
    SCOPED_TRACE("position " + std::to_string(n));
    EXPECT_EQ(a->GoToPosition(n).Raw(), expected[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(a->RecordNo(), expected[static_cast<size_t>(n - 1)]);
    EXPECT_EQ(a->GetPosition(), n);
    // Going before the first record drops the position known from the move, so the second
    // GetPosition has to work it out from the record alone.
    ASSERT_EQ(a->GoToRecord(-1), TNvxResult::Success());
    ASSERT_EQ(a->GoToRecord(expected[static_cast<size_t>(n - 1)]), TNvxResult::Success());
    EXPECT_TRUE(a->IsOnPath());
    EXPECT_EQ(a->GetPosition(), n) << "computed from the record";
  }

  // Key search through the index, whatever the path: the first record at or
  // after a number that lies on the path.
  ASSERT_EQ(a->GoToPosition(2).Raw(), expected[1]);
  // The values lie below the smallest number, on and beside the range bounds 20 and 40, at 59, the
  // highest possible, and above it.
  for (const int32_t v : {-1, 0, 7, 20, 21, 33, 40, 41, 59, 60, 1000}) {
    for (const bool exact : {false, true}) {
      SCOPED_TRACE("seek " + std::to_string(v) + (exact ? " exactly" : ""));
      const std::string matches = exact ? "t.nr = " + std::to_string(v) : "t.nr >= " + std::to_string(v);
      const std::vector<int32_t> first =
          oracle.Column(select + " AND " + matches + " ORDER BY t.nr, t.recno LIMIT 1");
      // On the way in this asks for an exact match; on return it tells whether the record found
      // holds that very number.
      bool found = exact;
      const std::vector<uint8_t> key = NrKey(*a, v);
      const TNvxNumberResult seek = a->SeekKey(NrIndex(*a), key, found);
      if (first.empty()) {
        EXPECT_EQ(seek.Raw(), 0);
        // No record qualifies, for example 1000 on any path or 41 in the range 20 to 40. The
        // result is 0 and the accessor stays on position 2.
        EXPECT_EQ(a->RecordNo(), expected[1]) << "a failed search keeps the position";
      } else {
        EXPECT_EQ(seek.Raw(), first.front());
        EXPECT_EQ(a->RecordNo(), first.front());
        // A search for at least 21 may land on 22 and must then answer false, so the expected
        // answer comes from the stored Nr of the record found.
        EXPECT_EQ(found, !oracle.Column("SELECT 1 FROM t WHERE recno=" + std::to_string(first.front()) +
                                        " AND nr=" + std::to_string(v))
                             .empty());
        // Each search starts from position 2 again, so a later failed one has a known place to be
        // compared with.
        ASSERT_EQ(a->GoToPosition(2).Raw(), expected[1]);
      }
    }
  }
}

// For the marked path the flag adds holes to the list instead of bounds, which is why that case
// has its own name.
INSTANTIATE_TEST_SUITE_P(Paths, NavigationOracleTest,
                         ::testing::Values(PathCase{"Physical", kNvxPhysicalPath, false},
                                           PathCase{"PhysicalRange", kNvxPhysicalPath, true},
                                           PathCase{"Marked", kNvxMarkedPath, false},
                                           PathCase{"MarkedWithHoles", kNvxMarkedPath, true},
                                           PathCase{"Index", kNvxIndexPath, false},
                                           PathCase{"IndexRange", kNvxIndexPath, true}),
                         [](const ::testing::TestParamInfo<PathCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------
// Ranges at their edges

TEST_F(NavigationTest, AnUpperBoundBetweenTwoKeysEndsOnTheLastKeyInsideAndAnEmptyRangeHasNoRecord) {
  auto a = NrWalker(Filled(10));
  // The keys are 10 to 100, so 25 to 55 holds 30, 40 and 50, which are records 3 to 5. Neither
  // bound is itself a key: Last has to come back from 55 to 50, and First goes up from 25 to 30.
  ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"25", u',', u"55"), TNvxResult::Success());
  ASSERT_EQ(a->Last(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 5);
  ASSERT_EQ(a->First(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 3);
  EXPECT_EQ(a->RecordCount().Raw(), 3);

  // No key lies between 30 and 40. Setting the range does not move the accessor, moves report 19,
  // and the count is a plain 0 and not an error.
  ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"31", u',', u"39"), TNvxResult::Success());
  EXPECT_EQ(a->First(), TNvxResult::Error(19));
  EXPECT_EQ(a->Last(), TNvxResult::Error(19));
  EXPECT_EQ(a->RecordNo(), 3) << "a failed move keeps the position";
  EXPECT_EQ(a->RecordCount().Raw(), 0);
}

TEST_F(NavigationTest, NextFromBeforeTheFirstIsFirstAndPriorIsLast) {
  auto a = NewAccessor(Filled(4));
  ASSERT_EQ(a->Next(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 1);
  // Puts the accessor back before the first record, the place where a new one starts.
  a->Reset();
  ASSERT_EQ(a->Prior(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 4);
}

TEST_F(NavigationTest, StepsReachThePendingNewRecordAndComeBackFromIt) {
  auto a = NewAccessor(Filled(3));
  for (const uint8_t path : {kNvxPhysicalPath, kNvxIndexPath}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(a->SetAccessPath(path, path == kNvxIndexPath ? NrIndex(*a) : kNvxNoIndexSlot), TNvxResult::Success());
    ASSERT_EQ(a->Last(), TNvxResult::Success());
    ASSERT_EQ(a->BeginInsert(), TNvxResult::Success());
    EXPECT_EQ(a->RecordNo(), 0);
    // Leaves the pending record without ending the insert, so the next step past the last record
    // can come back to it.
    ASSERT_EQ(a->GoToRecord(3), TNvxResult::Success());
    // The step reports the end with 19 and still moves, from record 3 to the pending record 0. A
    // caller that stops on failure is therefore not on the last record here.
    EXPECT_EQ(a->Next(), TNvxResult::Error(19));
    EXPECT_EQ(a->RecordNo(), 0) << "past the end lies the record being inserted";
    ASSERT_EQ(a->Prior(), TNvxResult::Success());
    EXPECT_EQ(a->RecordNo(), 3);
    // Ends the insert before the next round sets another path.
    a->Cancel();
  }
}

TEST_F(NavigationTest, PushAndPopRestorePathRangeAndPosition) {
  auto a = NrWalker(Filled(10));
  ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"20", u',', u"80"), TNvxResult::Success());
  // The range holds records 2 to 8, so its third place is record 4.
  ASSERT_EQ(a->GoToPosition(3).Raw(), 4);
  a->PushState();
  ASSERT_EQ(a->SetAccessPath(kNvxPhysicalPath, kNvxNoIndexSlot), TNvxResult::Success());
  ASSERT_EQ(a->Last(), TNvxResult::Success());
  a->PopState();
  EXPECT_EQ(a->PathKind(), kNvxIndexPath);
  EXPECT_EQ(a->RecordNo(), 4);
  // The buffer has to come back with the position: after Last on the physical path it held record
  // 10.
  EXPECT_EQ(NameAt(*a), NameOf(4));
  ASSERT_EQ(a->Next(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 5);
  ASSERT_EQ(a->Last(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 8) << "the range came back with the path";
}

TEST_F(NavigationTest, AnUnmarkedRecordHasNoPositionOnTheMarkedPath) {
  auto a = NewAccessor(Filled(5));
  a->Marks().Add(2);
  a->Marks().Add(4);
  ASSERT_EQ(a->SetAccessPath(kNvxMarkedPath, kNvxMarkedIndexSlot), TNvxResult::Success());
  // Going to a record by number works even when the path does not contain it; only the position
  // and IsOnPath tell the difference. The answer -2 is neither a place nor the -1 used for before
  // the first.
  ASSERT_EQ(a->GoToRecord(3), TNvxResult::Success());
  EXPECT_EQ(a->GetPosition(), -2);
  EXPECT_FALSE(a->IsOnPath());
}

// ---------------------------------------------------------------------------
// Deletions through another accessor

struct MoveCase {
  const char* Name;
  uint8_t Path;
  int32_t Count;      // records 1..Count, Nr = 10 * number (the index: reversed)
  int32_t StandsOn;   // the watching accessor's record
  int32_t Deleted;    // the record another accessor deletes
  // A deleted record's number is filled by the table's last record, so this may be a number that
  // now belongs to another row; Showing tells which row it is.
  int32_t Expected;   // the watcher's record afterwards (-1: before the first)
  std::string Showing; // the name of that record
};

class RecordMovedTest : public NavigationTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(RecordMovedTest, TheWatcherStandsWhereThePathContinues) {
  const MoveCase c = GetParam();
  // On the index the numbers fall, so key order is the reverse of record order.
  const int32_t step = c.Path == kNvxIndexPath ? -10 : 10;
  const TNvxRltnIdx slot = FilledWith(c.Count, [step](int32_t I) { return step * I; });
  auto writer = NewAccessor(slot, "Writer");
  auto watcher = NewAccessor(slot, "Watcher");
  ASSERT_EQ(watcher->SetAccessPath(c.Path, c.Path == kNvxIndexPath ? NrIndex(*watcher) : kNvxNoIndexSlot),
            TNvxResult::Success());
  // All records are marked in number order, so the mark after 3 is 4.
  if (c.Path == kNvxMarkedPath)
    for (int32_t i = 1; i <= c.Count; ++i) watcher->Marks().Add(i);
  int32_t moves = 0;
  // Counts the calls only. One deletion must tell the watcher once, whether its own record went or
  // was moved to a new number.
  watcher->OnRecordMoved = [&](TNvxAccessor&, int32_t, int32_t) { ++moves; };
  ASSERT_EQ(watcher->GoToRecord(c.StandsOn), TNvxResult::Success());
  ASSERT_EQ(writer->GoToRecord(c.Deleted), TNvxResult::Success());
  ASSERT_EQ(writer->Delete(), TNvxResult::Success()) << S().Services().GetErrorText();
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(watcher->RecordNo(), c.Expected);
  // Before the first record there is no name to compare.
  if (c.Expected > 0) {
    EXPECT_EQ(NameAt(*watcher), c.Showing);
  }
}

// Deleting 3 of 10 moves record 10 into number 3, so a watcher on 10 ends on 3 and still shows
// n10. On the index the keys run from record 10 down to 1: after 6 comes 5, and a watcher on 1,
// the end of the order, falls back to 2.
INSTANTIATE_TEST_SUITE_P(
    Deletions, RecordMovedTest,
    ::testing::Values(MoveCase{"PhysicalToTheFollowing", kNvxPhysicalPath, 10, 5, 5, 6, "n6"},
                      MoveCase{"PhysicalMovedRecordKeepsBeingCurrent", kNvxPhysicalPath, 10, 10, 3, 3, "n10"},
                      MoveCase{"PhysicalLastToTheNewLast", kNvxPhysicalPath, 10, 10, 10, 9, "n9"},
                      MoveCase{"PhysicalEmptyResets", kNvxPhysicalPath, 1, 1, 1, -1, ""},
                      MoveCase{"IndexToTheNextKey", kNvxIndexPath, 10, 6, 6, 5, "n5"},
                      MoveCase{"IndexMovedRecordKeepsBeingCurrent", kNvxIndexPath, 10, 10, 3, 3, "n10"},
                      MoveCase{"IndexEndToTheLastKey", kNvxIndexPath, 10, 1, 1, 2, "n2"},
                      MoveCase{"MarkedToTheNextMark", kNvxMarkedPath, 6, 3, 3, 4, "n4"},
                      MoveCase{"MarkedLastToThePrior", kNvxMarkedPath, 6, 6, 6, 5, "n5"}),
    [](const ::testing::TestParamInfo<MoveCase>& Info) { return Info.param.Name; });

// ---------------------------------------------------------------------------
// Indexes removed

TEST_F(NavigationTest, RemovingTheWalkedIndexNeedsItsWalkerGoneAndSwitchesTheDefaultAccessorToPhysical) {
  const TNvxRltnIdx slot = Filled(4);
  TNvxTable& table = TableIn(S(), TNvxResult::Value(slot));
  auto a = NewAccessor(slot);
  const uint8_t nrIndex = NrIndex(*a);
  ASSERT_EQ(a->SetAccessPath(kNvxIndexPath, nrIndex), TNvxResult::Success());
  // An accessor made by a caller blocks the drop, while the session's default accessor further
  // down does not: it is switched to the physical path and keeps its record.
  EXPECT_TRUE(table.DropIndex(nrIndex).Failed()) << "another accessor walks it";
  a.reset();
  TNvxAccessor& shown = *S().DefaultAccessor(slot);
  ASSERT_EQ(shown.SetAccessPath(kNvxIndexPath, nrIndex), TNvxResult::Success());
  ASSERT_EQ(shown.GoToRecord(2), TNvxResult::Success());
  ASSERT_EQ(table.DropIndex(nrIndex), TNvxResult::Success());
  EXPECT_EQ(shown.PathKind(), kNvxPhysicalPath);
  EXPECT_EQ(shown.RecordNo(), 2);
  ASSERT_EQ(shown.Next(), TNvxResult::Success());
  EXPECT_EQ(shown.RecordNo(), 3);
}

TEST_F(NavigationTest, RemovingALowerIndexRenumbersTheWalkedOne) {
  const TNvxRltnIdx slot = Filled(4);
  TNvxTable& table = TableIn(S(), TNvxResult::Value(slot));
  auto a = NameWalker(slot);
  const int16_t byName = a->IndexNo();
  ASSERT_EQ(a->GoToRecord(3), TNvxResult::Success());
  // The drop is allowed because the accessor walks the index on Name, not this one.
  ASSERT_EQ(table.DropIndex(NrIndex(*a)), TNvxResult::Success());
  // The slots above the dropped index move down by one, and the accessor has to follow, or its
  // next step would use a wrong slot.
  EXPECT_EQ(a->IndexNo(), byName - 1);
  ASSERT_EQ(a->Prior(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 2);
}

// A walk under a lent lock keeps its index file across steps: indexes that
// come and go beside it, and its own moving down a slot, leave its steps on it.
TEST_F(NavigationTest, AWalkUnderALentLockStepsOnItsIndexWhileTheIndexSlotsChange) {
  const TNvxRltnIdx slot = Filled(6);
  TNvxTable& table = TableIn(S(), TNvxResult::Value(slot));
  auto a = NameWalker(slot);
  const TNvxRelationLock walk(a->Relation(), TNvxRelationLock::TKind::Read);
  // Declared after the lock, so it is destroyed first and the accessor never keeps a loan of a
  // lock that is gone.
  const TNvxWalkLockLoan loan(*a, walk);
  ASSERT_EQ(a->First(), TNvxResult::Success());
  ASSERT_EQ(a->Next(), TNvxResult::Success());
  ASSERT_EQ(table.DropIndex(NrIndex(*a)), TNvxResult::Success()) << "a lower index goes: the walked one moves down";
  ASSERT_EQ(a->Next(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 3);
  ASSERT_TRUE(table.CreateIndex("NachNr", "Nr", {}, 0, false).Ok()) << "a new index takes a slot";
  ASSERT_EQ(a->Next(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 4);
  ASSERT_EQ(a->Prior(), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 3);
  // Three steps from record 3 reach 6, the last of the six names, so the next step must report the
  // end.
  ASSERT_EQ(a->MoveBy(3), TNvxResult::Success());
  EXPECT_EQ(a->RecordNo(), 6);
  EXPECT_EQ(a->Next(), TNvxResult::Error(NvxErr::RecordNotFound)) << "the walk ends where its index ends";
}

// ---------------------------------------------------------------------------
// Another session changes the current record's key

TEST_F(NavigationTest, AScanWhoseCurrentKeyAnotherSessionChangedGoesOnFromWhereItStood) {
  auto a = NrWalker(Filled(10));
  ASSERT_EQ(a->GoToPosition(4).Raw(), 4);
  ASSERT_EQ(NameAt(*a), NameOf(4));

  TNvxLocalSession& other = OtherSession();
  auto b = NewAccessor(other, OpenExisting(other));
  ASSERT_EQ(b->GoToRecord(4), TNvxResult::Success());
  ASSERT_EQ(b->Edit(), TNvxResult::Success());
  TNvxVariant moved;
  // Nr changes from 40 to 1000, which moves the record from fourth place to the end of the index.
  moved.SetInteger(1000);
  ASSERT_EQ(b->SetColumnValue(kNr, moved), TNvxResult::Success());
  ASSERT_EQ(b->Post(), TNvxResult::Success()) << other.Services().GetErrorText();
  b.reset();
  // The other session's locks must be idle and given up, or the walk below would be refused
  // instead of continuing.
  GiveUpIdleLocks(other);

  std::vector<int32_t> rest;
  for (TNvxResult step = a->Next(); step.Ok(); step = a->Next()) rest.push_back(a->RecordNo());
  // The scan goes on from the key 40 it stood on, so 5 comes next. Starting from the record's new
  // key 1000 would end it at once; as it is, record 4 is met again at the end under that key.
  EXPECT_EQ(rest, (std::vector<int32_t>{5, 6, 7, 8, 9, 10, 4})) << "the scan goes on past the changed key";
}

// ---------------------------------------------------------------------------
// Read locks refused

TEST_F(NavigationTest, AReadLockThatCannotBeGrantedIsAnErrorNeverAWalkWithoutIt) {
  auto a = NrWalker(Filled(10));
  ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"20", u',', u"90"), TNvxResult::Success());
  // The range holds records 2 to 9, so place 2 is record 3 and place 5, asked for below, is record
  // 6.
  ASSERT_EQ(a->GoToPosition(2).Raw(), 3);

  TNvxLocalSession& other = OtherSession();
  TNvxRelation& writer = *other.RelationBySlot(OpenExisting(other));
  // The write lock is kept through the three attempts below, so each of them has to take a read
  // lock and be refused.
  ASSERT_EQ(writer.WriteLock(), TNvxResult::Success());
  const TNvxNumberResult moved = a->GoToPosition(5);
  EXPECT_TRUE(moved.Failed());
  EXPECT_EQ(a->RecordNo(), 3) << "no step was taken without the lock";
  // The refusal must show as a failure: a count of 0 would look like an empty range.
  EXPECT_TRUE(a->RecordCount().Failed());
  bool exact = false;
  EXPECT_TRUE(a->SeekKey(NrIndex(*a), NrKey(*a, 50), exact).Failed());
  EXPECT_EQ(a->RecordNo(), 3);
  ASSERT_EQ(writer.WriteUnlock(), TNvxResult::Success());
  GiveUpIdleLocks(other);
  EXPECT_EQ(a->GoToPosition(5).Raw(), 6);
}

// ---------------------------------------------------------------------------
// The index path after an insert

TEST_F(NavigationTest, AfterAnInsertTheIndexPathGoesOnFromTheNewRecordsKey) {
  // Records 1..10 hold Nr 10..100; the new record 11 holds 55, between 5 and 6.
  struct Case {
    const char* Name;
    std::function<int32_t(TNvxAccessor&)> Act; // the record or Nr it reaches
    int32_t Expected;
  };
  // The keys around the new one are 50 and 60, so Next gives record 6, Prior gives record 5, and
  // 55 is sixth in order. An accessor still holding the key of record 3 would give 4, 2, 30 and 3
  // instead.
  const Case cases[] = {
      {"Next", [](TNvxAccessor& A) { return A.Next().Ok() ? A.RecordNo() : -1; }, 6},
      {"Prior", [](TNvxAccessor& A) { return A.Prior().Ok() ? A.RecordNo() : -1; }, 5},
      {"the key's Nr", [](TNvxAccessor& A) {
         TNvxVariant nr;
         return A.GetFieldValue(0, kNr, nr).Ok() ? static_cast<int32_t>(nr.Integer()) : -1;
       }, 55},
      {"the position", [](TNvxAccessor& A) { return A.GetPosition(); }, 6},
  };
  const TNvxRltnIdx slot = Filled(10);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts with a new walker, because the action just tested moves or reads the
    // position the next one depends on.
    auto a = NrWalker(slot);
    ASSERT_EQ(a->GoToPosition(3).Raw(), 3);
    ASSERT_EQ(Append(*a, {"neu", 55}), 11);
    EXPECT_EQ(c.Act(*a), c.Expected);
    // Record 11 is the last, so deleting it moves no other record, and the next case can append
    // under number 11 again.
    ASSERT_EQ(a->GoToRecord(11), TNvxResult::Success());
    ASSERT_EQ(a->Delete(), TNvxResult::Success());
  }
}

// ---------------------------------------------------------------------------
// Walks under a walk's lent read lock

// The records a walk of Accessor reaches on its path, forward from its first
// or backward from its last, each with its Nr; with Lent the walk's read
// lock is lent to the accessor, as a report's data loop lends it.
std::vector<std::pair<int32_t, int32_t>> WalkedRecords(TNvxAccessor& Accessor, bool Lent, bool Forward) {
  std::vector<std::pair<int32_t, int32_t>> records;
  const auto walk = [&] {
    for (TNvxResult at = Forward ? Accessor.First() : Accessor.Last(); at.Ok();
         at = Forward ? Accessor.Next() : Accessor.Prior()) {
      TNvxVariant nr;
      EXPECT_EQ(Accessor.GetColumnValue(kNr, nr), TNvxResult::Success());
      records.emplace_back(Accessor.RecordNo(), static_cast<int32_t>(nr.Integer()));
    }
  };
  // Without a loan each step has to take and give back its own read lock.
  if (!Lent) {
    walk();
    return records;
  }
  // Held for the whole walk and released on return, after the loan declared below it has ended.
  const TNvxRelationLock lock(Accessor.Relation(), TNvxRelationLock::TKind::Read);
  EXPECT_TRUE(lock.Held());
  const TNvxWalkLockLoan loan(Accessor, lock);
  walk();
  // The one level left is the walk's own lock; a step that kept a level would show as a higher
  // count.
  EXPECT_EQ(Accessor.Relation().ReadLockCount(), 1) << "the steps took no read level that they kept";
  return records;
}

TEST_F(NavigationTest, AWalkUnderALentLockReadsTheRecordsOfAWalkWithoutItAlsoAfterAnotherSessionsChanges) {
  std::mt19937 random(815);
  // Equal numbers, so that the order among equal keys counts as well.
  auto a = NrWalker(FilledWith(400, [&random](int32_t) { return static_cast<int32_t>(random() % 97); }));
  // Compares the lent walk with the plain one for each mix of range and direction. A failed
  // assertion inside only leaves this lambda, not the test.
  const auto expectSameWalks = [&](const std::string& Stage) {
    for (const bool ranged : {false, true}) {
      a->ClearRange();
      if (ranged) {
        ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"20", u',', u"70"), TNvxResult::Success());
      }
      for (const bool forward : {true, false}) {
        SCOPED_TRACE(Stage + (ranged ? ", ranged" : "") + (forward ? ", forward" : ", backward"));
        const auto plain = WalkedRecords(*a, false, forward);
        EXPECT_FALSE(plain.empty());
        EXPECT_EQ(WalkedRecords(*a, true, forward), plain);
        // The two walks could agree and both be wrong, so the order is checked on its own. Equal
        // numbers next to each other pass.
        EXPECT_TRUE(std::is_sorted(plain.begin(), plain.end(), [forward](const auto& X, const auto& Y) {
          return forward ? X.second < Y.second : X.second > Y.second;
        }));
      }
    }
    a->ClearRange();
  };
  expectSameWalks("before");

  // Another session moves a key, deletes a record and appends one.
  TNvxLocalSession& other = OtherSession();
  {
    auto b = NewAccessor(other, OpenExisting(other));
    ASSERT_EQ(b->GoToRecord(7), TNvxResult::Success());
    ASSERT_EQ(b->Edit(), TNvxResult::Success());
    TNvxVariant moved;
    moved.SetInteger(45);
    ASSERT_EQ(b->SetColumnValue(kNr, moved), TNvxResult::Success());
    ASSERT_EQ(b->Post(), TNvxResult::Success()) << other.Services().GetErrorText();
    // Record 400 moves into number 100 when that one is deleted, so the record appended next gets
    // the number 400 again and the total stays 400.
    ASSERT_EQ(b->GoToRecord(100), TNvxResult::Success());
    ASSERT_EQ(b->Delete(), TNvxResult::Success()) << other.Services().GetErrorText();
    ASSERT_EQ(Append(*b, {"neu", 50}), 400);
  }
  GiveUpIdleLocks(other);

  expectSameWalks("after the other session's changes");
  const auto after = WalkedRecords(*a, true, true);
  EXPECT_NE(std::find(after.begin(), after.end(), std::pair{7, 45}), after.end()) << "the moved key is read";
  EXPECT_NE(std::find(after.begin(), after.end(), std::pair{400, 50}), after.end()) << "the appended record is read";
  EXPECT_EQ(after.size(), 400u);
  EXPECT_EQ(a->Relation().ReadLockCount(), 0) << "the loan's lock went with it";
}

TEST_F(NavigationTest, AHeldIndexStepWithoutAHeldLockLocksAsAnyStepAndARefusedLockIsItsFailure) {
  auto a = NrWalker(Filled(10));
  TNvxRelation& relation = a->Relation();
  const uint8_t index = NrIndex(*a);
  // The key stands for Nr 30 in record 3, so one step forward has to reach record 4.
  std::vector<uint8_t> key = NrKey(*a, 30, 3);

  TNvxLocalSession& other = OtherSession();
  TNvxRelation& writer = *other.RelationBySlot(OpenExisting(other));
  ASSERT_EQ(writer.WriteLock(), TNvxResult::Success());
  {
    // While the other session writes, the lock object comes into being without holding anything;
    // Held is the only sign of it.
    const TNvxRelationLock refused(relation, TNvxRelationLock::TKind::Read);
    ASSERT_FALSE(refused.Held());
    const TNvxKeyResult step = relation.IndexStepHeld(index, key.data(), true, refused);
    EXPECT_TRUE(step.Failed()) << "a refused lock is never a step without it, nor the end of the keys";
    // The loan of a refused lock is no loan: the accessor steps as ever.
    a->LendWalkLock(&refused);
    EXPECT_TRUE(a->First().Failed());
    // Taken back before the block ends, since the accessor would otherwise keep a pointer to a
    // lock object that no longer exists.
    a->LendWalkLock(nullptr);
  }
  ASSERT_EQ(writer.WriteUnlock(), TNvxResult::Success());
  GiveUpIdleLocks(other);

  {
    // The walk's lock is lost behind its back (its level given up) while
    // another session writes: the next step locks for itself, is refused,
    // and the walk learns of it as that failure, not as its end.
    const TNvxRelationLock walk(relation, TNvxRelationLock::TKind::Read);
    const TNvxWalkLockLoan loan(*a, walk);
    ASSERT_EQ(a->First(), TNvxResult::Success());
    // Gives up the level that the walk object took, without the object or the loan being told.
    ASSERT_EQ(relation.ReadUnlock(), TNvxResult::Success());
    GiveUpIdleLocks(S());
    ASSERT_EQ(writer.WriteLock(), TNvxResult::Success());
    const TNvxResult step = a->Next();
    EXPECT_TRUE(step.Failed());
    // A loop that stops on record not found would take that answer for a finished walk and
    // silently lose the remaining records.
    EXPECT_NE(step.ErrorNumber(), NvxErr::RecordNotFound);
    EXPECT_EQ(a->RecordNo(), 1) << "no step was taken without the lock";
    ASSERT_EQ(writer.WriteUnlock(), TNvxResult::Success());
    GiveUpIdleLocks(other);
  }

  // A lock of another relation covers nothing here: the step takes its own.
  const TNvxRelationLock foreign(writer, TNvxRelationLock::TKind::Read);
  ASSERT_TRUE(foreign.Held());
  // The step writes the key it reached back into the same buffer, which the next line reads the
  // record number from.
  ASSERT_EQ(relation.IndexStepHeld(index, key.data(), true, foreign), TNvxKeyResult::Found());
  EXPECT_EQ(NvxKeyRecordNo(key.data()), 4);
  // The step had to take a read lock of its own, and this shows it gave it back.
  EXPECT_EQ(relation.ReadLockCount(), 0);
}

// ---------------------------------------------------------------------------
// A move whose index step cannot read

// The table's files on a disk that can fail reads.
class FailingIndexTest : public NavigationTest {
protected:
  FailingIndexTest() { os_.SetRoot(dir.Path().string()); }
  // The tables close before the disk under them goes.
  ~FailingIndexTest() override { EndSessions(); }
  // "Werte" with the Nr index, made and opened on the disk, holding records
  // 1..Count with Nr = NrOf(number).
  TNvxRltnIdx FilledOnDisk(int32_t Count, const std::function<int32_t(int32_t)>& NrOf) {
    Open(S(), dir.Path().string());
    // Both file systems are replaced before the table is made, so that its files are created and
    // read through the disk that can fail.
    S().Services().SetDatabaseFileSystem(&disk_);
    S().Services().SetDirectoryFileSystem(&disk_);
    const TNvxRltnIdx slot = CreateAndOpen(S(), kNvxOpenRights);
    auto writer = NewAccessor(slot, "Writer");
    for (int32_t i = 1; i <= Count; ++i) EXPECT_EQ(Append(*writer, {NameOf(i), NrOf(i)}), i);
    return slot;
  }

  ThvOSFileSystem os_;
  // Built on the member above, which must stay declared first so that it exists earlier and is
  // destroyed later.
  fstest::FaultInjectingFileSystem disk_{os_};
};

// A move that reads its record steps under its own lent lock. A step whose
// index page cannot be read ends the move there: the lock goes back, the
// position and the record shown stay as they were, the read error stays
// recorded, and the walk goes on from there once the index reads again.
TEST_F(FailingIndexTest, AMoveWhoseIndexStepCannotReadEndsThereAndGivesItsLockBack) {
  constexpr int32_t kCount = 2000; // the index spans several pages
  // 7919 and 2000 have no common factor, so the numbers 0 to 1999 each occur once: record 1 gets
  // 1919, record 2 gets 1838 and record 2000 gets 0. Key order is thus far from record order, and
  // the product stays well within 32 bits.
  const auto nrOf = [](int32_t I) { return I * 7919 % kCount; };
  auto a = NrWalker(FilledOnDisk(kCount, nrOf));
  TNvxRelation& relation = a->Relation();
  ASSERT_EQ(a->First(TNvxReadAhead::Record), TNvxResult::Success());
  // The walk is recorded by Nr, not by record number, so a complete one reads 0, 1, 2 and so on.
  std::vector<int32_t> walked{nrOf(a->RecordNo())};

  // Without this the index pages could come from memory and the failing disk would not be noticed.
  ASSERT_EQ(relation.GetIndex(NrIndex(*a))->Refresh(), 0) << "the cache forgets the index's pages";
  disk_.ReadFault = fstest::FaultInjectingFileSystem::TransferFault{-1, 23};
  // Clears the recorded error, so the code checked after the loop can only come from the steps in
  // between.
  S().Services().SetError(0, "");
  // The steps inside the leaf the walk holds read nothing; the first past it fails.
  TNvxResult moved = TNvxResult::Success();
  // The size limit stops the loop should a step ever go round without failing.
  while (walked.size() <= size_t{kCount} && (moved = a->MoveBy(1, TNvxReadAhead::Record)).Ok())
    walked.push_back(nrOf(a->RecordNo()));
  disk_.ReadFault.reset();
  EXPECT_TRUE(moved.Failed());
  EXPECT_EQ(S().Services().ErrorCode(), -NvxErr::ErrorReadingIndex) << "the step's failure stays recorded";
  EXPECT_EQ(relation.ReadLockCount(), 0) << "the move's lock went back";
  // A walk that simply reached its end would also leave a failed result, but with all 2000 numbers
  // collected. Fewer prove that it stopped on the way.
  ASSERT_LT(walked.size(), size_t{kCount}) << "the walk met the failing read";
  EXPECT_EQ(nrOf(a->RecordNo()), walked.back()) << "the position stays on the last record reached";
  EXPECT_EQ(NameAt(*a), NameOf(a->RecordNo())) << "the record shown is the one at the position";

  // Nothing repositions the accessor between the two loops, so this one depends on the failed move
  // having left the position usable.
  while (walked.size() <= size_t{kCount} && a->MoveBy(1, TNvxReadAhead::Record).Ok())
    walked.push_back(nrOf(a->RecordNo()));
  std::vector<int32_t> every(kCount);
  std::iota(every.begin(), every.end(), 0);
  EXPECT_EQ(walked, every) << "the walk goes on from where it stood: no record skipped or met twice";
}

// ---------------------------------------------------------------------------
// Copying another accessor's state, and lending a record buffer

TEST_F(NavigationTest, CopyFromTakesRecordPathRangeAndMarksByMode) {
  const TNvxRltnIdx slot = Filled(6);
  auto a = NewAccessor(slot, "A");
  a->Marks().Add(5);
  a->Marks().Add(2);
  ASSERT_EQ(a->SetAccessPath(kNvxIndexPath, NrIndex(*a)), TNvxResult::Success());
  ASSERT_EQ(a->SetRangeFromText(NrIndex(*a), u"20", u',', u"40"), TNvxResult::Success());
  // The range 20 to 40 holds records 2, 3 and 4, so the second place is record 3.
  ASSERT_EQ(a->GoToPosition(2).Raw(), 3);

  auto b = NewAccessor(slot, "B");
  b->CopyFrom(*a, 0);
  EXPECT_EQ(b->RecordNo(), 3);
  EXPECT_EQ(b->PathKind(), kNvxPhysicalPath) << "mode 0 copies the record only";
  EXPECT_EQ(NameAt(*b), NameOf(3));

  b->CopyFrom(*a, 2);
  EXPECT_EQ(b->PathKind(), kNvxIndexPath);
  ASSERT_EQ(b->Next(), TNvxResult::Success());
  EXPECT_EQ(b->RecordNo(), 4);
  // Record 5 exists but lies outside the range, so only a copied range ends the walk after 4.
  EXPECT_EQ(b->Next(), TNvxResult::Error(19)) << "the range came along";
  EXPECT_EQ(b->Marks().LiveCount(), 2);
  EXPECT_EQ(a->Marks().LiveCount(), 2) << "mode 2 copies the marks";

  auto c = NewAccessor(slot, "C");
  // Comes last because it empties the marks of the source, which the checks before it still need.
  c->CopyFrom(*a, 1);
  EXPECT_EQ(c->Marks().LiveCount(), 2);
  EXPECT_EQ(a->Marks().LiveCount(), 0) << "mode 1 takes them over";
}

TEST_F(NavigationTest, ALentBufferIsTheCurrentRecordUntilItIsPutBack) {
  auto a = NewAccessor(Filled(3));
  ASSERT_EQ(a->GoToRecord(2), TNvxResult::Success());
  std::vector<uint8_t> foreign(static_cast<size_t>(a->RecordSize()));
  ASSERT_EQ(a->Relation().ReadRecord(3, foreign.data()), TNvxResult::Success());
  // The accessor now works on the foreign memory and hands back its own buffer, which the test
  // must keep in order to restore it.
  uint8_t* own = a->SwapBuffer(foreign.data());
  EXPECT_EQ(NameAt(*a), NameOf(3));
  EXPECT_EQ(a->RecordNo(), 2) << "the accessor did not move";
  // The foreign vector is destroyed before the accessor at the end of the test, so leaving it in
  // place would let the accessor outlive the memory it points to.
  a->SetBufferPointer(own);
  EXPECT_EQ(NameAt(*a), NameOf(2));
}

} // namespace accessor_navigation_test
} // namespace
