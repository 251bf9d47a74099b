// Relation tables through the interface: a cursor on one record's rows, and
// pairs added, changed and deleted with NvxCursorSetRelationPair.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "storage/NvxRelation.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;
using TPairs = std::set<std::pair<int32_t, int32_t>>;

// Tests the pairs that link a record of one table to records of another, through cursors on the
// relation table. The fixture creates both tables, stores two records and leaves its cursor on
// record 1. One test takes pairs through adding, changing and deleting and then checks which rows
// a newly opened relation cursor shows; the other collects the refusal codes. Both are set up for
// local and remote sessions, which differ in whether a null record buffer is accepted.
class EngineRelationRows : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  void SetUp() override {
    PlaceSessions(GetParam());
    // The string must match the name of the test below, or the skip does not apply to it.
    SkipWhereOnlyLocalHolds({
        {"RefusalsGiveTheirCodes", "a null record buffer is refused remotely (-5) before the server names the column"},
    });
    // A skip inside a helper leaves only the helper, so SetUp has to return by itself before it
    // opens anything.
    if (IsSkipped()) return;
    session_ = OpenDirectoryDatabase();
    Create("Woerter", {ColumnSpec("Wort", ctString, 30), ColumnSpec("Id", ctRecordId, 1, "Wort")});
    // Created second, because its relation column refers to the table Woerter, which must exist by
    // then.
    Create("Texte", {ColumnSpec("Id", ctRecordId, 1), ColumnSpec("Titel", ctString, 60),
                     ColumnSpec("Woerter", ctRelation, 0, "Woerter")});
    texts_ = NvxOpenTable(session_, u"Texte", u"", 0x0F, 0, 1);
    ASSERT_GT(texts_, 0) << LastError(session_);
    cursor_ = NvxCursorOpen(texts_, "Texte");
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(NvxCursorInsert(cursor_), 0);
      ASSERT_EQ(NvxCursorPostInsert(cursor_), 0);
    }
    ASSERT_EQ(NvxCursorFirst(cursor_), 1);
    ASSERT_EQ(NvxCursorGetRecordId(cursor_), 1);
  }
  void Create(const std::string& Name, std::vector<TNvxColumnInfoRec> Columns) {
    TTableDefinition table;
    table.Spec.Name = Name;
    table.Columns = std::move(Columns);
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
  }
  // Every row of the relation table behind the cursor.
  TPairs Rows(int16_t RelationCursor) {
    // Goes to the relation's storage and not through the cursor, so the rows of other records are
    // seen too. The set makes the comparison independent of the order in which rows are stored.
    TNvxRelation& pairs = *TableRelation(NvxCursorGetTable(RelationCursor));
    TPairs rows;
    std::vector<uint8_t> row(static_cast<size_t>(pairs.GetRecordSize()));
    for (int32_t n = 1; n <= pairs.GetRecordCount(); ++n) {
      EXPECT_TRUE(pairs.ReadRecord(n, row.data()).Ok());
      int32_t own = 0, partner = 0;
      pairs.GetLinkField(row.data(), 1, own);
      pairs.GetLinkField(row.data(), 2, partner);
      rows.insert({own, partner});
    }
    return rows;
  }
  // The record a relation cursor is opened for: none (the cursor's own)
  // locally; remotely, where a null record is refused, the current one's bytes.
  const uint8_t* OwnRecord() {
    if (!Remote()) return nullptr;
    // The returned pointer leads into current_, so it holds until the next call replaces the
    // buffer.
    current_ = std::make_unique<apitest::RecordBuffer>(cursor_);
    EXPECT_EQ(current_->Read(), 0);
    return current_->Bytes().data();
  }
  int16_t session_ = 0, texts_ = 0, cursor_ = 0;
  std::unique_ptr<apitest::RecordBuffer> current_;
};

TEST_P(EngineRelationRows, PairsAreAddedChangedAndDeleted) {
  const int16_t rows = NvxCursorOpenRelationTable(cursor_, OwnRecord(), "Woerter");
  ASSERT_GT(rows, 0) << LastError(session_);
  EXPECT_EQ(NvxCursorGetRecordCount(rows), 0);
  struct TStep {
    const char* What;
    int32_t Own, Old, New;
    int16_t Result;
    TPairs After;
  };
  // The old and new values choose the action: an old value of 0 or -1 adds, a new value of 0
  // deletes, and two real values change the pair. Own number 2 is accepted although the cursor was
  // opened for record 1, and partners such as 7 are accepted although Woerter has no rows. Each
  // step builds on the pairs left by the one before, so their order matters.
  for (const TStep& step : {
           TStep{"add", 1, 0, 7, 0, {{1, 7}}},
           TStep{"add for another record", 2, -1, 5, 0, {{1, 7}, {2, 5}}},
           TStep{"old equals new", 1, 7, 7, 0, {{1, 7}, {2, 5}}},
           TStep{"change", 1, 7, 8, 0, {{1, 8}, {2, 5}}},
           TStep{"no such pair", 1, 9, 3, -11, {{1, 8}, {2, 5}}},
           TStep{"delete", 1, 8, 0, 0, {{2, 5}}},
       }) {
    EXPECT_EQ(NvxCursorSetRelationPair(rows, step.Own, step.Old, step.New), step.Result) << step.What;
    EXPECT_EQ(Rows(rows), step.After) << step.What;
  }
  // The pairs are now (1,4) and (2,5), one for each record, so a count of 1 below differs from the
  // 2 rows stored.
  ASSERT_EQ(NvxCursorSetRelationPair(rows, 1, 0, 4), 0);
  ASSERT_EQ(NvxCursorClose(rows), 0);

  // A new relation cursor shows only the rows of its record.
  const int16_t first = NvxCursorOpenRelationTable(cursor_, OwnRecord(), "Woerter");
  EXPECT_EQ(NvxCursorGetRecordCount(first), 1);
  ASSERT_EQ(NvxCursorLast(cursor_), 1);
  apitest::RecordBuffer second(cursor_);
  ASSERT_EQ(second.Read(), 0);
  // The cursor goes back to record 1 while the buffer keeps record 2, so the buffer alone can lead
  // to the rows of record 2.
  ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  const int16_t ofSecond = NvxCursorOpenRelationTable(cursor_, second.Bytes().data(), "Woerter");
  EXPECT_EQ(NvxCursorGetRecordCount(ofSecond), 1) << "the record whose buffer is given";
  EXPECT_EQ(NvxCursorGetRecordId(ofSecond), 0) << "a relation table has no RecordId";
}

TEST_P(EngineRelationRows, RefusalsGiveTheirCodes) {
  EXPECT_EQ(NvxCursorOpenRelationTable(cursor_, nullptr, "Titel"), -10);
  EXPECT_EQ(NvxCursorOpenRelationTable(cursor_, nullptr, "Fehlt"), -10);
  // A column of another type, an unknown column and a null name all get the same code, -10.
  EXPECT_EQ(NvxCursorOpenRelationTable(cursor_, nullptr, nullptr), -10);
  Create("Ohne", {ColumnSpec("Name", ctString, 10)});
  const int16_t plain = NvxCursorOpen(NvxOpenTable(session_, u"Ohne", u"", 0x0F, 0, 0), "Ohne");
  // The table Ohne has no relation column at all, which gives -22 and not the -10 of a wrong name.
  EXPECT_EQ(NvxCursorOpenRelationTable(plain, nullptr, "Woerter"), -22);
  EXPECT_EQ(NvxCursorSetRelationPair(cursor_, 1, 0, 2), -19) << "not a relation table";
  EXPECT_EQ(NvxCursorGetRecordCount(cursor_), 2) << "nothing was added";
  EXPECT_EQ(NvxCursorOpenRelationTable(0, nullptr, "Woerter"), -101);
  EXPECT_EQ(NvxCursorSetRelationPair(300, 1, 0, 2), -101);
}

INSTANTIATE_TEST_SUITE_P(Sessions, EngineRelationRows,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
