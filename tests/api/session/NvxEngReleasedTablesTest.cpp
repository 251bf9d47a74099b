// A table that a statement changed and released inside a transaction stays
// open until the transaction ends: what needs it closed for good refuses
// instead of acting on the open table, a handle taken on it by name stays
// valid after the transaction's end, and a table nobody uses then closes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "api/session/NvxEngSession.h"
#include "api/table/NvxEngTable.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxErrors.h"
#include "sql/command/NvxStatement.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::TTableDefinition;

constexpr int64_t kSeededSum = 60;   // 10 + 20 + 30
constexpr int64_t kChangedSum = 63;  // each of the three rows one more

// Runs one statement through parse, prepare and execute and returns the first failure: any nonzero
// parse result, or a negative prepare result. Otherwise the result is Execute's, which these tests
// expect to be the number of changed rows, such as 3 for the UPDATE, and 0 for a SELECT. The
// caller owns Statement and can still reach its result slot afterwards.
int32_t RunSql(TNvxLocalSession& Session, std::string_view Text, TNvxStatement& Statement) {
  if (const int32_t parsed = Statement.Parse(NvxUtf8ToUtf16(Text)); parsed != 0) return parsed;
  if (const int32_t prepared = Statement.Prepare(); prepared < 0) return prepared;
  return Statement.Execute();
}

// The statement is destroyed on return. That is how the tests get a table changed by a statement
// that no longer exists while the transaction is still running.
int32_t RunSql(TNvxLocalSession& Session, std::string_view Text) {
  TNvxStatement statement(Session);
  return RunSql(Session, Text, statement);
}

// Supplies a table Posten with three rows, a way to change it and leave it released within a
// transaction, and a sum that tells whether the change was kept.
class ReleasedTables : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    TTableDefinition table;
    table.Spec.Name = "Posten";
    table.Columns = {ColumnSpec("N", ctLongInt), ColumnSpec("Menge", ctLongInt)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    local_ = NvxEngLocalSession(session_);
    ASSERT_NE(local_, nullptr);
    for (const char* row : {"1, 10", "2, 20", "3, 30"})
      ASSERT_EQ(RunSql(*local_, std::string("INSERT INTO Posten (N, Menge) VALUES (") + row + ")"), 1)
          << LastError(session_);
  }

  // A transaction runs, and a statement gone before its end changed Posten.
  void ChangeByAStatementThatGoes() {
    ASSERT_TRUE(local_->StartTransaction().Ok()) << LastError(session_);
    // Adds one to each of the three rows, so the sum goes from 60 to 63 if the transaction is
    // committed.
    ASSERT_EQ(RunSql(*local_, "UPDATE Posten SET Menge = Menge + 1"), 3) << LastError(session_);
  }

  // Reads the sum through a new query. The statement stays alive to the end because the result
  // relation is looked up by its slot. Failure gives -1, which none of the expected sums (60, 63,
  // 66) can be confused with.
  int64_t MengeSum() {
    TNvxStatement statement(*local_);
    if (RunSql(*local_, "SELECT SUM(Menge) FROM Posten", statement) != 0) return -1;
    TNvxRelation& result = *local_->RelationBySlot(statement.ResultSlot());
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    if (result.ReadRecord(1, record.data()).Failed()) return -1;
    TNvxVariant value;
    // Records and fields count from 1 here: the query's single row and its single column.
    result.GetFieldAsVariant(record.data(), 1, value);
    return value.Integer();
  }

  int16_t session_ = 0;
  // The same session as session_, reached below the handle interface, for transactions, slots and
  // error details.
  TNvxLocalSession* local_ = nullptr;
};

// ---------------------------------------------------------------------------
// Operations that need the table closed for good

struct TClosingCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* Name;
  // 0 when the operation on Posten succeeded.
  int32_t (*Act)(int16_t Session);
};

// The lambdas capture nothing, which lets them convert to the plain function pointer in Act.
const TClosingCase kClosingCases[] = {
    {"DropTableStatement", [](int16_t Session) { return RunSql(*NvxEngLocalSession(Session), "DROP TABLE Posten"); }},
    {"NvxDeleteTable", [](int16_t Session) { return int32_t{NvxDeleteTable(Session, u"Posten", u"")}; }},
    {"NvxRenameTable", [](int16_t Session) { return int32_t{NvxRenameTable(Session, u"Posten", u"Buchung", u"")}; }},
};

class ClosingAChangedTable : public ReleasedTables, public ::testing::WithParamInterface<TClosingCase> {};

// Performs the same operation twice, first inside the transaction and then after its end, so only
// the transaction's state can explain the different outcome.
TEST_P(ClosingAChangedTable, IsRefusedUntilTheTransactionEndsAndKeepsTheChange) {
  ChangeByAStatementThatGoes();
  EXPECT_NE(GetParam().Act(session_), 0);
  EXPECT_EQ(local_->Services().ErrorCode(), -NvxErr::TableInUseBySession) << LastError(session_);
  EXPECT_EQ(local_->Services().ErrorArg(), "Posten");
  EXPECT_TRUE(local_->EndTransaction(true).Ok()) << LastError(session_);
  // Must come before the second attempt, which removes or renames Posten. The 63 shows that the
  // refused attempt did not cost the update.
  EXPECT_EQ(MengeSum(), kChangedSum);
  EXPECT_EQ(GetParam().Act(session_), 0) << LastError(session_);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosingAChangedTable, ::testing::ValuesIn(kClosingCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Who has the table after the transaction's end

enum class TTakenBy { Nobody, NvxOpenTable, NvxFindTable, NextStatement };

struct TTakeOverCase {
  const char* Name;
  TTakenBy TakenBy;
  bool ClosedInTransaction; // the handle is closed again before the end
  bool OpenAfterwards;
  int64_t Sum;
};

// The last case runs the UPDATE a second time in the same transaction, so its sum is 60 + 3 + 3 =
// 66.
const TTakeOverCase kTakeOverCases[] = {
    {"NobodyUsesIt", TTakenBy::Nobody, false, false, kChangedSum},
    {"HandleOpenedByName", TTakenBy::NvxOpenTable, false, true, kChangedSum},
    {"HandleFoundByName", TTakenBy::NvxFindTable, false, true, kChangedSum},
    {"HandleOpenedAndClosedAgain", TTakenBy::NvxOpenTable, true, false, kChangedSum},
    {"NextStatementReleasesItToo", TTakenBy::NextStatement, false, false, kChangedSum + 3},
};

class TakingAReleasedTable : public ReleasedTables, public ::testing::WithParamInterface<TTakeOverCase> {};

// Changes the table, lets the case's user take it, ends the transaction and then checks whether
// Posten is still open and what it holds.
TEST_P(TakingAReleasedTable, LeavesItOpenForItsUserOrClosesItAtTheEnd) {
  const TTakeOverCase& take = GetParam();
  ChangeByAStatementThatGoes();
  int16_t handle = 0;
  switch (take.TakenBy) {
  case TTakenBy::Nobody: break;
  case TTakenBy::NvxOpenTable: handle = NvxOpenTable(session_, u"Posten", u"", 0x0F, 0, 0); break;
  case TTakenBy::NvxFindTable: handle = NvxFindTable(session_, u"Posten"); break;
  case TTakenBy::NextStatement:
    ASSERT_EQ(RunSql(*local_, "UPDATE Posten SET Menge = Menge + 1"), 3) << LastError(session_);
    break;
  }
  if (take.TakenBy == TTakenBy::NvxOpenTable || take.TakenBy == TTakenBy::NvxFindTable) ASSERT_GT(handle, 0);
  // Needs a handle from the switch above, so a case may set this only together with NvxOpenTable
  // or NvxFindTable.
  if (take.ClosedInTransaction) ASSERT_EQ(NvxCloseTable(handle), 0);
  EXPECT_TRUE(local_->EndTransaction(true).Ok()) << LastError(session_);

  if (take.OpenAfterwards) {
    EXPECT_EQ(NvxTableGetRecordCount(handle), 3) << "the handle stays valid";
    // Finding the table by name gives the same handle, so it was not closed and opened anew.
    EXPECT_EQ(NvxFindTable(session_, u"Posten"), handle);
  } else {
    EXPECT_EQ(local_->SlotByName("Posten"), 0) << "nobody uses the table: it closed";
  }
  // Comes after the open or closed check, because the query itself uses Posten and could change
  // the answer.
  EXPECT_EQ(MengeSum(), take.Sum);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakingAReleasedTable, ::testing::ValuesIn(kTakeOverCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// A table that has to close in the transaction names its file in the
// commit's error.
TEST_F(ReleasedTables, ACommitAfterATableLostItsPartNamesItsFile) {
  ChangeByAStatementThatGoes();
  // The slot is still found although the UPDATE's statement is gone: the transaction holds the
  // table open.
  const TNvxRltnIdx slot = local_->SlotByName("Posten");
  ASSERT_GT(slot, 0);
  // Copied before the close, since the table's entry is looked up by the slot that is about to be
  // given up.
  const std::string file = local_->EngineTableBySlot(slot)->FileName;
  ASSERT_TRUE(local_->CloseRelation(slot, true, true).Ok()) << LastError(session_);
  EXPECT_EQ(local_->EndTransaction(true), TNvxResult::Error(NvxErr::ErrorWritingFile));
  EXPECT_EQ(local_->Services().ErrorArg(), file);
  // The sum is 60 again and not 63: after the failed commit nothing of the update remains.
  EXPECT_EQ(MengeSum(), kSeededSum);
}

} // namespace
