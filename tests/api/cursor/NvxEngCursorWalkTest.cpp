// A walk through the engine interface that reads every record, beside
// another session that changes records meanwhile: where the walk catches up
// with those changes, in index order and in physical order.

#include <gtest/gtest.h>

#include <string>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngTable.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

constexpr int16_t kWert = 2;
constexpr int16_t kRang = 3;

// Table Werte: Nr (auto-number), Wert = 10 times the record number, Rang =
// the record number (index NachRang), for records 1 to 3. A reader and a
// writer session have the database open as programs have it: each gives an
// idle table lock up as soon as the other waits for it. The reader's cursor
// walks in NachRang order.
class CursorWalkBesideAWriter : public apitest::ApiTest {
protected:
  void SetUp() override {
    const int16_t maker = OpenDirectoryDatabase("walk");
    apitest::TTableDefinition table;
    table.Spec.Name = "Werte";
    table.Spec.Level = 5;
    table.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Wert", ctLongInt),
                     apitest::ColumnSpec("Rang", ctLongInt)};
    ASSERT_EQ(table.Create(maker), 0) << LastError(maker);
    ASSERT_EQ(NvxTableCreateIndex(TableIn(maker), "NachRang", "Rang", 1, 0, nullptr), 0)
        << LastError(maker);
    const int16_t filler = CursorIn(maker, "Fill");
    for (int32_t n = 1; n <= 3; ++n) {
      ASSERT_EQ(NvxCursorInsert(filler), 0);
      apitest::RecordBuffer record(filler);
      ASSERT_EQ(record.Read(), 0);
      record.SetInteger(kWert, 10 * n);
      record.SetInteger(kRang, n);
      ASSERT_EQ(record.Write(), 0);
      ASSERT_EQ(NvxCursorPostInsert(filler), 0) << LastError(maker);
    }
    ASSERT_EQ(NvxDeleteSession(maker), 0);
    reader_ = OpenAsAProgram();
    writer_ = OpenAsAProgram();
    walk_ = CursorIn(reader_, "Walk");
    ASSERT_EQ(NvxCursorSetIndex(walk_, "NachRang", 0), 0) << LastError(reader_);
  }

  int16_t OpenAsAProgram() {
    const int16_t session = NvxCreateSession("");
    EXPECT_GT(session, 0);
    EXPECT_EQ(NvxOpenDatabase(session, dir.File("walk").c_str(), u"", u"", 4096, 0), 0) << LastError(session);
    EXPECT_EQ(NvxSetSessionOptions(session, 0, 0, 20000), 0);
    return session;
  }
  // The session's handle of table Werte, opened on first use.
  static int16_t TableIn(int16_t Session) {
    int16_t table = NvxFindTable(Session, u"Werte");
    if (table <= 0) table = NvxOpenTable(Session, u"Werte", u"", 0x0F, 0, 0);
    EXPECT_GT(table, 0) << LastError(Session);
    return table;
  }
  static int16_t CursorIn(int16_t Session, const char* Name) {
    const int16_t cursor = NvxCursorOpen(TableIn(Session), Name);
    EXPECT_GT(cursor, 0) << LastError(Session);
    return cursor;
  }
  // The writer sets record N's Wert to Value.
  void WriterSets(int32_t N, int32_t Value) {
    const int16_t cursor = CursorIn(writer_, "Writer");
    ASSERT_EQ(NvxCursorGotoRecordNumber(cursor, N), N);
    ASSERT_EQ(NvxCursorEdit(cursor), 0) << LastError(writer_);
    apitest::RecordBuffer record(cursor);
    ASSERT_EQ(record.Read(), 0);
    record.SetInteger(kWert, Value);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPost(cursor), 0) << LastError(writer_);
    ASSERT_EQ(NvxCursorClose(cursor), 0);
  }
  // The Wert of the walk's current record as ReadRecord gives it.
  int32_t WertRead() {
    apitest::RecordBuffer record(walk_);
    EXPECT_EQ(record.Read(), 0);
    return record.Integer(kWert);
  }

  int16_t reader_ = 0, writer_ = 0, walk_ = 0;
};

TEST_F(CursorWalkBesideAWriter, AReadingWalkSeesEachRecordAsOfTheMoveThatReachedIt) {
  ASSERT_EQ(NvxCursorFirst(walk_), 1);
  EXPECT_EQ(WertRead(), 10) << "the first move of a walk reads lazily";
  // The walk read its record: the next move reads the one it reaches.
  ASSERT_EQ(NvxCursorMove(walk_, 1), 0);
  WriterSets(2, 21);
  EXPECT_EQ(WertRead(), 20) << "read with the move, before the writer's change";
  EXPECT_EQ(WertRead(), 20) << "a second read of the same position gives the same record";

  WriterSets(3, 31);
  ASSERT_EQ(NvxCursorMove(walk_, 1), 0);
  EXPECT_EQ(WertRead(), 31) << "a change made before a move shows at that move";
  ASSERT_EQ(NvxCursorMove(walk_, -1), 0);
  EXPECT_EQ(WertRead(), 21) << "and the change the walk read past shows once it comes back";
  EXPECT_EQ(NvxCursorMove(walk_, 2), -11) << "past the end: no record";
}

TEST_F(CursorWalkBesideAWriter, OnThePhysicalPathEveryMoveStaysLazy) {
  // Physical moves take no table lock: other sessions' changes, their record
  // moves too, arrive at the record's read there, as the data set expects.
  ASSERT_EQ(NvxCursorSetIndex(walk_, "", 0), 0) << LastError(reader_);
  ASSERT_EQ(NvxCursorFirst(walk_), 1);
  EXPECT_EQ(WertRead(), 10);
  ASSERT_EQ(NvxCursorMove(walk_, 1), 0);
  WriterSets(2, 23);
  EXPECT_EQ(WertRead(), 23) << "read when asked for, after the writer's change";
}

TEST_F(CursorWalkBesideAWriter, MovesWithoutReadsStayLazyAndSeeTheTableAtTheRead) {
  ASSERT_EQ(NvxCursorFirst(walk_), 1);
  ASSERT_EQ(NvxCursorMove(walk_, 1), 0);
  WriterSets(2, 22);
  EXPECT_EQ(WertRead(), 22) << "no read since the first move: the record is read when asked for";
  // A walk that stops reading: the move after the last read reads ahead once,
  // the moves after it read nothing, and the record comes as of its read.
  ASSERT_EQ(NvxCursorMove(walk_, 1), 0);
  ASSERT_EQ(NvxCursorMove(walk_, -2), 0);
  WriterSets(1, 11);
  EXPECT_EQ(WertRead(), 11);
}

} // namespace
