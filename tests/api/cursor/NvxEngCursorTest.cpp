// Cursors through the engine interface: opening, the order, navigation,
// key search and marks as the cursor functions promise them, on a table of
// 40,000 records so that record numbers, positions and counts pass 32,767.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxRelation.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;

// Staying below 100,000 also keeps every number within five digits, so the text order of Name
// equals the record number order.
constexpr int32_t kRecords = 40000;

// Table Zahlen: Nr (LongInt) = record number, Name ("Name" and the number,
// five digits), Gruppe = number mod 3; index NachName on Name.
// Each case runs with a local session and with a remote one against the
// test server.
class EngineCursor : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  // The order of steps matters: the place must be set before the first session is made, and the
  // skip check asks Remote(), which is true only once the server exists.
  void SetUp() override {
    PlaceSessions(GetParam());
    SkipWhereOnlyLocalHolds({
        {"BadCursorHandlesAnswerMinus101",
         "a null record is refused remotely (-5) before the server could call the handle bad, and the "
         "order name comes back as the server's empty text"},
    });
    // A skip inside the helper returns from the helper alone, so SetUp has to leave by itself
    // before it makes a database nobody will use.
    if (IsSkipped()) return;
    session_ = OpenDirectoryDatabase();
    TTableDefinition table;
    table.Spec.Name = "Zahlen";
    table.Spec.Capacity = kRecords;
    table.Columns = {ColumnSpec("Nr", ctLongInt), ColumnSpec("Name", ctString, 12), ColumnSpec("Gruppe", ctLongInt)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    table_ = NvxOpenTable(session_, u"Zahlen", u"", 0x0F, 0, 0);
    ASSERT_GT(table_, 0) << LastError(session_);
  }
  // Appends records 1..Count through the table (the record functions have tests of their own).
  void Fill(int32_t Count) {
    // Writes to the engine relation directly, in the remote case to the one the server's session
    // holds, so filling 40,000 records needs no remote calls. The table must already be open,
    // because the pointer is dereferenced at once.
    TNvxRelation& relation = *TableRelation(table_);
    // One write lock covers the whole loop and is released when Fill returns, before the test
    // makes its next interface call.
    const TNvxRelationLock lock(relation, TNvxRelationLock::TKind::Write);
    ASSERT_TRUE(lock.Held());
    std::vector<uint8_t> record(static_cast<size_t>(relation.GetRecordSize()));
    for (int32_t n = 1; n <= Count; ++n) {
      ASSERT_TRUE(relation.InitNewRecord(record.data()).Ok());
      // Pads with zeros by adding 100,000 and dropping the leading 1: 42 becomes 100042 and then
      // 00042.
      const std::string digits = std::to_string(100000 + n).substr(1);
      // Columns are addressed by number from 1, in the order SetUp defines them: Nr, Name, Gruppe.
      ASSERT_TRUE(relation.SetFieldFromWideText(record.data(), 1, false, NvxAnsiToWide(std::to_string(n))).Ok());
      ASSERT_TRUE(relation.SetFieldFromWideText(record.data(), 2, false, NvxAnsiToWide("Name" + digits)).Ok());
      ASSERT_TRUE(relation.SetFieldFromWideText(record.data(), 3, false, NvxAnsiToWide(std::to_string(n % 3))).Ok());
      // The result of an append is the new record number. Checking it against n guarantees that
      // record number, Nr and the digits in Name agree, which the expected values in the tests
      // rely on. It also requires the table to be empty before Fill.
      ASSERT_EQ(relation.AppendRecord(record.data(), {}).Raw(), n);
    }
  }
  int16_t NewCursor() {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    const int16_t cursor = NvxCursorOpen(table_, "Test");
    EXPECT_GT(cursor, 0) << LastError(session_);
    return cursor;
  }
  std::string PathName(int16_t Cursor) {
    char name[64];
    // The size passed is one less than the array, which leaves a byte for the terminating zero.
    EXPECT_EQ(NvxCursorGetAccessPathName(Cursor, name, 63), 0);
    return name;
  }
  int16_t session_ = 0;
  int16_t table_ = 0;
};

// One cursor goes through record-number order, index order and marked-only mode in turn. Each
// block starts from the state the previous one left, so the steps cannot be reordered freely.
TEST_P(EngineCursor, RecordNumbersPositionsAndCountsPass32767) {
  Fill(kRecords);
  ASSERT_EQ(NvxTableCreateIndex(table_, "NachName", "Name", 1, 0, nullptr), 0) << LastError(session_);
  const int16_t cursor = NewCursor();
  EXPECT_EQ(NvxTableGetRecordCount(table_), kRecords);
  EXPECT_EQ(NvxCursorGetRecordCount(cursor), kRecords);
  // A successful jump answers with the record number itself. In record-number order the position
  // is the same number.
  EXPECT_EQ(NvxCursorGotoRecordNumber(cursor, 35000), 35000);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 35000);
  EXPECT_EQ(NvxCursorGetPosition(cursor), 35000);
  // Moves are relative and answer 0 on success: 35000 + 4000 = 39000. The next move would reach
  // 40001, one past the last record, and gets -11.
  EXPECT_EQ(NvxCursorMove(cursor, 4000), 0);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 39000);
  EXPECT_EQ(NvxCursorMove(cursor, 1001), -11) << "past the end";
  EXPECT_EQ(NvxCursorGotoPosition(cursor, 39999), 39999);
  // Answers 1 for a record found, not its number or position, so the position is asked for
  // separately.
  EXPECT_EQ(NvxCursorLast(cursor), 1);
  EXPECT_EQ(NvxCursorGetPosition(cursor), kRecords);

  ASSERT_EQ(NvxCursorSetIndex(cursor, "NachName", 0), 0);
  EXPECT_EQ(PathName(cursor), "Zahlen!NachName.ind");
  // The flag goes in and out: 1 asks for an equal key only, 0 accepts the nearest one and receives
  // whether the key was equal.
  uint8_t exact = 1;
  EXPECT_EQ(NvxCursorSearchKey(cursor, "NachName", u"Name35000", &exact), 35000);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 35000);
  // "Name3500" is a prefix of "Name35000" and sorts after "Name34999", so the first key not below
  // it belongs to record 35000. No key equals it, hence exact stays 0.
  exact = 0;
  EXPECT_EQ(NvxCursorSearchKey(cursor, "NachName", u"Name3500", &exact), 35000) << "the nearest key from there on";
  EXPECT_EQ(exact, 0);
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Fehlt", u"x", &exact), -16);
  // The comparison answers 2 for greater, 1 for equal and 0 for less, so 0 is a valid result here
  // and not a failure.
  EXPECT_EQ(NvxCursorCompareRecords(cursor, "NachName", 39999, 33000), 2);
  EXPECT_EQ(NvxCursorCompareRecords(cursor, "NachName", 33000, 39999), 0);
  EXPECT_EQ(NvxCursorCompareRecords(cursor, "NachName", 33000, 33000), 1);

  const std::vector<int32_t> marks{33000, 0, -5, 39999, 33000};
  ASSERT_EQ(NvxCursorAddMarks(cursor, marks.data(), static_cast<int32_t>(marks.size())), 0);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor), 3) << "0 and -5 add nothing; a number twice is listed twice";
  // The -1 entries show how far the call writes: with room for 2 given, the other six must stay
  // untouched although the answer is 3.
  std::vector<int32_t> listed(8, -1);
  EXPECT_EQ(NvxCursorGetMarks(cursor, listed.data(), 2), 3) << "the count, with only the room given filled";
  EXPECT_EQ(listed, (std::vector<int32_t>{33000, 39999, -1, -1, -1, -1, -1, -1}));
  EXPECT_EQ(NvxCursorIsMarked(cursor, 39999), 1);
  EXPECT_EQ(NvxCursorGotoMark(cursor, 1, 1), 1);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 33000) << "the first marked record in index order";

  // The earlier marks are removed first so that the count covers the condition alone: Nr 101 to
  // 40000 makes 39,900 records.
  ASSERT_EQ(NvxCursorClearMarks(cursor), 0);
  EXPECT_EQ(NvxCursorMarkMatching(cursor, u"Nr > 100", 1, nullptr), kRecords - 100);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor), kRecords - 100);
  // From here the cursor walks the marked records instead of the index, so its record count drops
  // to 39,900 and its access path becomes -2.
  ASSERT_EQ(NvxCursorSetMarkedOnly(cursor, 1), 0);
  EXPECT_EQ(NvxCursorGetAccessPath(cursor), -2);
  EXPECT_EQ(NvxCursorGetRecordCount(cursor), kRecords - 100);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor), kRecords - 100) << "marked-only: the marks the cursor walks";
  std::vector<int32_t> walked(kRecords, 0);
  EXPECT_EQ(NvxCursorGetMarks(cursor, walked.data(), kRecords), kRecords - 100);
  // Sorting makes the check independent of the order in which the marks are listed. The 39,900
  // numbers then run from 101 at index 0 to 40000 at index 39,899, which is kRecords - 101.
  std::sort(walked.begin(), walked.begin() + (kRecords - 100));
  EXPECT_EQ(walked[0], 101);
  EXPECT_EQ(walked[kRecords - 101], kRecords);
  EXPECT_EQ(NvxCursorGotoRecordNumber(cursor, 50), -11) << "a record the order does not show";
  EXPECT_EQ(NvxCursorGotoRecordNumber(cursor, 34567), 34567);
  // Repeated after a successful jump, so that there is a known current record which the refused
  // jump must not change.
  EXPECT_EQ(NvxCursorGotoRecordNumber(cursor, 50), -11);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 34567) << "the previous record stays current";
}

TEST_P(EngineCursor, OrderNamesFollowTheEdgeList) {
  Fill(10);
  const int16_t cursor = NewCursor();
  EXPECT_EQ(NvxCursorGetAccessPath(cursor), -1);
  EXPECT_EQ(PathName(cursor), "Nummer");
  // The same name is refused with a last argument of 0 and accepted with 1 three lines on, so that
  // argument decides whether the mark order may be chosen.
  EXPECT_EQ(NvxCursorSetIndex(cursor, "Markierung", 0), -15);
  EXPECT_EQ(NvxCursorGetAccessPath(cursor), -1) << "the order stays";
  EXPECT_EQ(NvxCursorSetIndex(cursor, "Fehlt", 0), -15);
  EXPECT_EQ(NvxCursorSetIndex(cursor, "Markierung", 1), 0);
  EXPECT_EQ(PathName(cursor), "Markierung");
  // The lower-case spelling is accepted, so the built-in order names are compared without regard
  // to case. This also leaves mark mode, which the last check of the test needs.
  EXPECT_EQ(NvxCursorSetIndex(cursor, "nummer", 0), 0);
  EXPECT_EQ(NvxCursorGetAccessPath(cursor), -1);
  // An empty index name compares by record number, with the same answers 0 and 1 as for an index.
  EXPECT_EQ(NvxCursorCompareRecords(cursor, "", 4, 4), 1);
  EXPECT_EQ(NvxCursorCompareRecords(cursor, "", 3, 4), 0);
  // An unknown name gets -16 here, but -15 from NvxCursorSetIndex above.
  EXPECT_EQ(NvxCursorSetSortIndex(cursor, "Fehlt"), -16);
  EXPECT_EQ(NvxCursorSetMarkedOnly(cursor, 0), -15) << "not in mark mode";
}

// With nine records the groups are 1, 4, 7 and 2, 5, 8 and 3, 6, 9. Equal keys follow each other
// by record number, so 1, 2 and 3 lead their groups and stay unmarked, while the other six are
// marked.
TEST_P(EngineCursor, DuplicatesMarkTheLaterRecordsOfEachKey) {
  Fill(9);
  ASSERT_EQ(NvxTableCreateIndex(table_, "NachGruppe", "Gruppe", 0, 0, nullptr), 0) << LastError(session_);
  const int16_t cursor = NewCursor();
  // Duplicates are sought among neighbours in the current order, which is why the index has to be
  // set before the second call.
  EXPECT_EQ(NvxCursorMarkDuplicates(cursor, nullptr), 0) << "record-number order marks nothing";
  ASSERT_EQ(NvxCursorSetIndex(cursor, "NachGruppe", 0), 0);
  EXPECT_EQ(NvxCursorMarkDuplicates(cursor, nullptr), 6) << "three records a key: the second and third";
  for (const int32_t first : {1, 2, 3}) {
    EXPECT_EQ(NvxCursorIsMarked(cursor, first), 0) << first;
    EXPECT_EQ(NvxCursorIsMarked(cursor, first + 3), 1) << first + 3;
    EXPECT_EQ(NvxCursorIsMarked(cursor, first + 6), 1) << first + 6;
  }
}

TEST_P(EngineCursor, FiltersShowOnlyMatchingRecords) {
  Fill(12);
  const int16_t cursor = NewCursor();
  // Setting the filter marks the matching records 3, 6, 9 and 12. The cursor is restricted to them
  // by the marked-only call that follows.
  ASSERT_EQ(NvxCursorSetSqlFilter(cursor, u"Gruppe = 0", 1), 0) << LastError(session_);
  EXPECT_EQ(NvxCursorGetMarkCount(cursor), 4) << "the filter marks the records that meet it";
  ASSERT_EQ(NvxCursorSetMarkedOnly(cursor, 1), 0);
  EXPECT_EQ(NvxCursorGetRecordCount(cursor), 4);
  EXPECT_EQ(NvxCursorFirst(cursor), 1);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 3);
  EXPECT_EQ(NvxCursorGotoRecordNumber(cursor, 4), -11);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursor), 3);
  // Both ways of passing a condition answer -44 when its text cannot be parsed.
  EXPECT_EQ(NvxCursorSetSqlFilter(cursor, u"Gruppe = = 0", 1), -44);
  EXPECT_EQ(NvxCursorMarkMatching(cursor, u"Gruppe =", 1, nullptr), -44);
}

// Fills all 255 entries, then frees one from the middle. Getting the same handle back shows that a
// freed entry is taken again.
TEST_P(EngineCursor, TheCursorTableHolds255AndAFreedHandleIsReusedFirst) {
  std::vector<int16_t> cursors;
  for (int i = 0; i < 255; ++i) cursors.push_back(NewCursor());
  EXPECT_EQ(NvxCursorOpen(table_, "Zuviel"), -2);
  ASSERT_EQ(NvxCursorClose(cursors[100]), 0);
  // This has to come before the next open: afterwards the same number names a live cursor, and the
  // close would end that one.
  EXPECT_EQ(NvxCursorClose(cursors[100]), -101) << "a second close is harmless";
  // A stale handle names the newer cursor that took its entry.
  EXPECT_EQ(NvxCursorOpen(table_, "Neu"), cursors[100]);
  EXPECT_EQ(NvxCursorIsValid(cursors[100]), 1);
  EXPECT_EQ(NvxCloseTable(table_), -51) << "cursors still use the table";
}

TEST_P(EngineCursor, BadCursorHandlesAnswerMinus101) {
  const int16_t cursor = NewCursor();
  ASSERT_EQ(NvxCursorClose(cursor), 0);
  // The marks and the name hold known values, which are checked after the loop to show that a
  // refused call writes nothing into the caller's buffers.
  int32_t marks[2] = {7, 7};
  char name[8] = "same";
  uint8_t exact = 0;
  int16_t match = 0;
  // Covers a closed handle, zero, a negative one, and two beyond the 255 entries of the cursor
  // table. No cursor may be opened inside the loop, since it could take the closed handle's entry.
  for (const int16_t bad : {cursor, int16_t{0}, int16_t{-1}, int16_t{256}, int16_t{300}}) {
    EXPECT_EQ(NvxCursorRefresh(bad, 1), -101);
    EXPECT_EQ(NvxCursorGetTable(bad), -101);
    EXPECT_EQ(NvxCursorGetTableLevel(bad), -101);
    EXPECT_EQ(NvxCursorCanModify(bad), -101);
    EXPECT_EQ(NvxCursorIsValid(bad), -101);
    EXPECT_EQ(NvxCursorFirst(bad), -101);
    EXPECT_EQ(NvxCursorLast(bad), -101);
    EXPECT_EQ(NvxCursorMove(bad, 1), -101);
    EXPECT_EQ(NvxCursorGetRecordNumber(bad), -101);
    EXPECT_EQ(NvxCursorGotoRecordNumber(bad, 1), -101);
    EXPECT_EQ(NvxCursorGetPosition(bad), -101);
    EXPECT_EQ(NvxCursorGotoPosition(bad, 1), -101);
    EXPECT_EQ(NvxCursorGetRecordCount(bad), -101);
    EXPECT_EQ(NvxCursorCompareRecords(bad, "", 1, 2), -101);
    EXPECT_EQ(NvxCursorSetIndex(bad, "", 0), -101);
    EXPECT_EQ(NvxCursorGetAccessPath(bad), -101);
    EXPECT_EQ(NvxCursorGetAccessPathName(bad, name, 7), -101);
    EXPECT_EQ(NvxCursorSetSortIndex(bad, ""), -101);
    EXPECT_EQ(NvxCursorSortMarks(bad, ""), -101);
    EXPECT_EQ(NvxCursorSetLink(bad, 1, 1, "", ""), -101);
    EXPECT_EQ(NvxCursorSearchKey(bad, "I", u"k", &exact), -101);
    // The null record with size 0 is deliberate: the handle must be judged before the other
    // arguments.
    EXPECT_EQ(NvxCursorSearchRecordKey(bad, "I", nullptr, 0, &exact), -101);
    EXPECT_EQ(NvxCursorLookupLink(bad, 1, u"k", &match), -101);
    EXPECT_EQ(NvxCursorAddMarks(bad, marks, 2), -101);
    EXPECT_EQ(NvxCursorGetMarks(bad, marks, 2), -101);
    EXPECT_EQ(NvxCursorGetMarkCount(bad), -101);
    EXPECT_EQ(NvxCursorClearMarks(bad), -101);
    EXPECT_EQ(NvxCursorToggleMark(bad), -101);
    EXPECT_EQ(NvxCursorIsMarked(bad, 1), -101);
    EXPECT_EQ(NvxCursorGotoMark(bad, 1, 1), -101);
    EXPECT_EQ(NvxCursorSetMarkedOnly(bad, 1), -101);
    EXPECT_EQ(NvxCursorMarkMatching(bad, u"1 = 1", 1, nullptr), -101);
    EXPECT_EQ(NvxCursorSetSqlFilter(bad, u"1 = 1", 1), -101);
    EXPECT_EQ(NvxCursorMarkDuplicates(bad, nullptr), -101);
    EXPECT_EQ(NvxCursorFulltextSearch(bad, "", u"x", 1), -101);
    EXPECT_EQ(NvxCursorFulltextSearchEx(bad, nullptr, 0, nullptr), -101);
    EXPECT_EQ(NvxCursorAssign(bad, "Menge = 1"), -101);
    EXPECT_EQ(NvxCursorOpenRelationTable(bad, nullptr, "R"), -101);
    EXPECT_EQ(NvxCursorSetRelationPair(bad, 1, 0, 2), -101);
    EXPECT_EQ(NvxCursorGetLockInfo(bad, nullptr, 0), -101);
    EXPECT_EQ(NvxCursorClose(bad), -101);
  }
  EXPECT_EQ(marks[0], 7);
  EXPECT_STREQ(name, "same");
  // Opening takes a table handle, so a bad one gets -17 instead of -101. This test opens a single
  // table, so the number after it is free.
  EXPECT_EQ(NvxCursorOpen(0, "x"), -17);
  EXPECT_EQ(NvxCursorOpen(table_ + 1, "x"), -17);
}

// A search text on an index of one LongInt column: plain integers and the
// texts only the number conversion reads find the same records.
TEST_P(EngineCursor, IntegerKeyTextsFindTheRecordsTheirNumbersName) {
  Fill(20);
  ASSERT_EQ(NvxTableCreateIndex(table_, "NachNr", "Nr", 1, 0, nullptr), 0) << LastError(session_);
  const int16_t cursor = NewCursor();
  struct TCase {
    const char16_t* Text;
    uint8_t AskExact;
    // The record number expected, 0 when no record qualifies, or a negative value when the text is
    // no number.
    int32_t Found;
    uint8_t Exact; // the answer, when the search did not ask for equal keys
  };
  // The keys are 1 to 20. Asking for an equal key 21 finds nothing, and 123456789 has no key at or
  // after it, so both answer 0. For 0, -0 and -3 the nearest key from there on is 1, with exact
  // answered as 0.
  for (const TCase& c : std::vector<TCase>{{u"7", 1, 7, 1},
                                           {u"007", 1, 7, 1},
                                           {u"20", 1, 20, 1},
                                           {u"21", 1, 0, 1},
                                           {u"123456789", 0, 0, 0},
                                           {u"0", 0, 1, 0},
                                           {u"-0", 0, 1, 0},
                                           {u"-3", 0, 1, 0},
                                           {u"12", 0, 12, 1},
                                           {u"7.4", 1, 7, 1},         // rounded by the number conversion
                                           {u"0000000012", 1, 12, 1}, // ten digits: the number conversion
                                           {u"-", 1, -1, 1}}) {
    // A fresh copy for each case, because the search may overwrite the flag.
    uint8_t exact = c.AskExact;
    const int32_t found = NvxCursorSearchKey(cursor, "NachNr", c.Text, &exact);
    const std::string text = NvxWideToAnsi(c.Text);
    // Any negative answer will do here; the particular error number is not fixed by this test.
    if (c.Found < 0) {
      EXPECT_LT(found, 0) << text << ": no number";
      continue;
    }
    EXPECT_EQ(found, c.Found) << text;
    // The flag is an answer only when the nearest key was asked for; otherwise the table's last
    // column is not compared.
    if (c.AskExact == 0) {
      EXPECT_EQ(exact, c.Exact) << text;
    }
    // A hit must also make the record current. After a miss there is no expected record to compare
    // with.
    if (c.Found > 0) {
      EXPECT_EQ(NvxCursorGetRecordNumber(cursor), c.Found) << text;
    }
  }
}

// A cursor searching one index again and again follows the table's indexes
// as they are dropped and made: a name answers for the index that has it now.
TEST_P(EngineCursor, RepeatedSearchesFollowTheIndexesTheTableHasNow) {
  Fill(20);
  ASSERT_EQ(NvxTableCreateIndex(table_, "Suche", "Nr", 1, 0, nullptr), 0) << LastError(session_);
  const int16_t cursor = NewCursor();
  uint8_t exact = 1;
  // Two searches in a row on the same index come before the drop, so that anything kept from one
  // search to the next is in use when the index disappears.
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Suche", u"5", &exact), 5);
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Suche", u"8", &exact), 8);
  ASSERT_EQ(NvxTableDropIndex(table_, "Suche"), 0) << LastError(session_);
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Suche", u"5", &exact), -16) << "the index is gone";
  ASSERT_EQ(NvxTableCreateIndex(table_, "Andere", "Name", 1, 0, nullptr), 0) << LastError(session_);
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Suche", u"5", &exact), -16) << "another index in its place";
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Andere", u"Name00012", &exact), 12);
  // The name returns on another column, where keys repeat. Group 2 holds records 2, 5, 8 and so
  // on, and the search answers with the lowest of them.
  ASSERT_EQ(NvxTableCreateIndex(table_, "Suche", "Gruppe", 0, 0, nullptr), 0) << LastError(session_);
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Suche", u"2", &exact), 2) << "the new index, on Gruppe";
  EXPECT_EQ(NvxCursorSearchKey(cursor, "suche", u"1", &exact), 1) << "the name as the table compares it";
  // Goes back to the other index, to show that searches may alternate between two names on one
  // cursor.
  EXPECT_EQ(NvxCursorSearchKey(cursor, "Andere", u"Name00013", &exact), 13);
}

// The place name becomes the suffix of the test name, such as "/Remote". SkipWhereOnlyLocalHolds
// cuts the name at the slash before comparing, so its cases are listed without the suffix.
INSTANTIATE_TEST_SUITE_P(Sessions, EngineCursor,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
