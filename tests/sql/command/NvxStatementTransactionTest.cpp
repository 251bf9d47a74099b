// Data changes through statements inside a transaction of the caller: the
// statement opens its table and gives it up when it goes, and whether it goes
// before or after the commit, the committed change is on disk when the
// database is opened again, in a folder and in a single-file database; a
// rollback takes every change back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using integration::Column;

// Runs one change to a seeded three-row table inside a transaction, ends the transaction, then
// closes and reopens the database and compares the rows, written as text, with an expected string.
// The fixture builds a database of the wanted kind and seeds it. The case list crosses each change
// with database kind, lifetime of the statement and outcome, and two derived fixtures reuse the
// set-up with filtered lists. Reading happens after the reopening, so the session that made the
// change cannot answer from an open table.
struct TPostenChange {
  const char* Name;
  const char* Sql;
  // What Execute has to return for Sql, the number of rows changed: N >= 2 meets rows 2 and 3, so
  // the update expects 2.
  int32_t Count;
  const char* Committed; // the rows "N|Menge;" after the commit
};

// The rows SetUp inserts, in the format of RowsAfterReopening, and the result expected after a
// rollback. Keep it in step with the insert list in SetUp.
const char* const kPostenSeeded = "1|10;2|20;3|30;";

// Committed is worked out for each change alone on the seeded rows. The order matters too, because
// one test runs all three in a row: with Delete first the update would change 1 row and not 2,
// with Insert first 3.
const TPostenChange kPostenChanges[] = {
    {"Update", "UPDATE Posten SET Menge = Menge + 1 WHERE N >= 2", 2, "1|10;2|21;3|31;"},
    {"Insert", "INSERT INTO Posten (N, Menge) VALUES (4, 40)", 1, "1|10;2|20;3|30;4|40;"},
    {"Delete", "DELETE FROM Posten WHERE N = 2", 1, "1|10;3|30;"},
};

enum class TStatementGoes { BeforeCommit, AfterCommit };

struct TTransactionCase {
  TPostenChange Change;
  uint8_t DatabaseKind;
  TStatementGoes End;
  bool Commit;
};

// GoogleTest uses this as the test name, so it has to be unique within a suite and free of blanks
// and punctuation, as in UpdateInContainerGoneBeforeCommit.
std::string TransactionCaseName(const TTransactionCase& Case) {
  return std::string(Case.Change.Name) +
         (Case.DatabaseKind == TNvxLocalSession::kSingleFileDatabase ? "InContainer" : "InFolder") +
         (Case.End == TStatementGoes::BeforeCommit ? "GoneBefore" : "GoneAfter") +
         (Case.Commit ? "Commit" : "Rollback");
}

// GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
// dumping its bytes.
void PrintTo(const TTransactionCase& Case, std::ostream* Out) { *Out << TransactionCaseName(Case); }

// 3 changes, 2 kinds, 2 lifetimes and 2 outcomes make 24 cases. The filters further down start
// from this list, so a new change reaches them as well.
std::vector<TTransactionCase> AllTransactionCases() {
  std::vector<TTransactionCase> cases;
  for (const TPostenChange& change : kPostenChanges)
    for (const uint8_t kind : {TNvxLocalSession::kDirectoryDatabase, TNvxLocalSession::kSingleFileDatabase})
      for (const TStatementGoes end : {TStatementGoes::BeforeCommit, TStatementGoes::AfterCommit})
        for (const bool commit : {true, false}) cases.push_back({change, kind, end, commit});
  return cases;
}

class StatementTransactionTest : public integration::SessionDatabase,
                                 public ::testing::WithParamInterface<TTransactionCase> {
protected:
  void SetUp() override {
    NvxRegisterAliasRelation();
    const std::string location = dir.File("posten");
    // The session's current database is closed first, so that the one opened below is of the kind
    // under test.
    ASSERT_TRUE(S().CloseDatabase().Ok());
    ASSERT_TRUE(S().CreateDatabase(GetParam().DatabaseKind, location, {}, temDefault, true).Ok()) << Error();
    // CreateDatabase gets the bare name for both kinds, but a single-file database is opened under
    // the name with its extension.
    location_ =
        GetParam().DatabaseKind == TNvxLocalSession::kSingleFileDatabase ? location + ".nvxd" : location;
    S().SetLocation(location_);
    ASSERT_TRUE(S().OpenDatabase().Ok()) << Error();
    Create(NewTable("Posten", {Column("N", ctLongInt), Column("Menge", ctLongInt)}));
    // Seeded before any StartTransaction, so a rollback in a test does not reach these rows.
    for (const char* row : {"1, 10", "2, 20", "3, 30"})
      ASSERT_EQ(Run(std::string("INSERT INTO Posten (N, Menge) VALUES (") + row + ")"), 1) << Error();
  }

  // Counts and error codes share the return value, so a failure shows up as a wrong count. Any
  // nonzero result of Parse ends the run, but only a negative one of Prepare. The caller owns the
  // statement and decides when it goes.
  int32_t Run(std::string_view Text, TNvxStatement& Statement) {
    if (const int32_t parsed = Statement.Parse(NvxUtf8ToUtf16(Text)); parsed != 0) return parsed;
    if (const int32_t prepared = Statement.Prepare(); prepared < 0) return prepared;
    return Statement.Execute();
  }
  // The statement is destroyed on return, so its table is given up before the caller's next line.
  // A SELECT whose result is to be read needs the other overload.
  int32_t Run(std::string_view Text) {
    TNvxStatement statement(S());
    return Run(Text, statement);
  }

  // The rows of Posten as "N|Menge;" in the order of N, read by a statement
  // of a session that opened the database afresh.
  std::string RowsAfterReopening() {
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_TRUE(S().CloseDatabase().Ok()) << Error();
    S().SetLocation(location_);
    EXPECT_TRUE(S().OpenDatabase().Ok()) << Error();
    TNvxStatement statement(S());
    // A SELECT is expected to return 0. Any other code becomes the returned text, which matches no
    // expected rows and so appears in the failure message.
    if (const int32_t code = Run("SELECT N, Menge FROM Posten ORDER BY N", statement); code != 0)
      return "code " + std::to_string(code) + ": " + Error();
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    std::string rows;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    // Records and columns both count from 1. A record with 2 and 20 adds "2|" and then "20;".
    for (int32_t row = 1; row <= result.GetRecordCount(); ++row) {
      EXPECT_TRUE(result.ReadRecord(row, record.data()).Ok());
      for (int16_t column = 1; column <= 2; ++column) {
        TNvxVariant value;
        result.GetFieldAsVariant(record.data(), column, value);
        rows += NvxAnsiToUtf8(value.ToString()) + (column == 1 ? "|" : ";");
      }
    }
    return rows;
  }

  std::string location_;
};

TEST_P(StatementTransactionTest, ACommittedChangeStaysWhicheverObjectGoesFirst) {
  const TTransactionCase& change = GetParam();
  ASSERT_TRUE(S().StartTransaction().Ok()) << Error();
  // On the heap, so that the test can destroy it on either side of EndTransaction.
  auto statement = std::make_unique<TNvxStatement>(S());
  ASSERT_EQ(Run(change.Change.Sql, *statement), change.Change.Count) << Error();
  if (change.End == TStatementGoes::BeforeCommit) statement.reset();
  EXPECT_TRUE(S().EndTransaction(change.Commit).Ok()) << Error();
  // Does nothing if the statement went before the commit. In the other cases it has to go here,
  // before RowsAfterReopening closes the database.
  statement.reset();
  EXPECT_EQ(RowsAfterReopening(), change.Commit ? change.Change.Committed : kPostenSeeded);
}

// A table that has to close for good while it holds changes of the
// transaction undoes them: the commit then fails and undoes the other
// tables' changes too.
class TableClosedInTransactionTest : public StatementTransactionTest {};

TEST_P(TableClosedInTransactionTest, ACommitFailsWhenATableHadToUndoItsPart) {
  // Created before the transaction starts, so the table itself survives the failed commit and can
  // be counted at the end.
  Create(NewTable("Lager", {Column("N", ctLongInt), Column("Menge", ctLongInt)}));
  ASSERT_TRUE(S().StartTransaction().Ok()) << Error();
  ASSERT_EQ(Run("INSERT INTO Lager (N, Menge) VALUES (1, 10)"), 1) << Error();
  // Posten is opened by the test itself, because the slot in the result's value is what
  // CloseRelation needs below.
  const TNvxResult opened = S().OpenTableWithRetry("Posten", u"", true, false, kNvxOpenRights);
  ASSERT_TRUE(opened.Ok()) << Error();
  ASSERT_EQ(Run(GetParam().Change.Sql), GetParam().Change.Count) << Error();
  // Comes after the change and before EndTransaction: the table closes while its changes are still
  // uncommitted, which is what makes the commit fail.
  ASSERT_TRUE(S().CloseRelation(static_cast<TNvxRltnIdx>(opened.Value()), true, false).Ok()) << Error();
  const TNvxResult ended = S().EndTransaction(true);
  EXPECT_EQ(ended, TNvxResult::Error(NvxErr::ErrorWritingFile)) << Error();
  EXPECT_EQ(RowsAfterReopening(), kPostenSeeded);
  TNvxStatement count(S());
  // Runs in the database RowsAfterReopening has just reopened. COUNT(*) gives one row even for an
  // empty table, so record 1 can be read and has to hold 0.
  ASSERT_EQ(Run("SELECT COUNT(*) FROM Lager", count), 0) << Error();
  TNvxRelation& result = *S().RelationBySlot(count.ResultSlot());
  std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
  ASSERT_TRUE(result.ReadRecord(1, record.data()).Ok());
  TNvxVariant value;
  result.GetFieldAsVariant(record.data(), 1, value);
  EXPECT_EQ(value.Integer(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementTransactionTest, ::testing::ValuesIn(AllTransactionCases()),
                         [](const auto& Info) { return TransactionCaseName(Info.param); });

// Leaves 6 of the 24 cases, 3 changes in 2 kinds. The test commits in every case and its
// statements are gone by then, so the others would only repeat these.
std::vector<TTransactionCase> CommittedCasesGoneBefore() {
  std::vector<TTransactionCase> cases = AllTransactionCases();
  std::erase_if(cases, [](const TTransactionCase& Case) {
    return !Case.Commit || Case.End != TStatementGoes::BeforeCommit;
  });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, TableClosedInTransactionTest, ::testing::ValuesIn(CommittedCasesGoneBefore()),
                         [](const auto& Info) { return TransactionCaseName(Info.param); });

// Three statements, each gone before the commit, in one transaction: all
// three changes stay, or a rollback takes all three back.
class StatementsInOneTransactionTest : public StatementTransactionTest {};

// The update gives 2|21 and 3|31, the insert adds 4|40 and the delete removes row 2, which leaves
// "1|10;3|31;4|40;". The change in the parameter is not used, only its kind and outcome.
TEST_P(StatementsInOneTransactionTest, EveryChangeOfTheTransactionStaysOrGoes) {
  ASSERT_TRUE(S().StartTransaction().Ok()) << Error();
  for (const TPostenChange& change : kPostenChanges)
    EXPECT_EQ(Run(change.Sql), change.Count) << change.Name << ": " << Error();
  EXPECT_TRUE(S().EndTransaction(GetParam().Commit).Ok()) << Error();
  EXPECT_EQ(RowsAfterReopening(), GetParam().Commit ? "1|10;3|31;4|40;" : kPostenSeeded);
}

// One case per database kind and end of the transaction.
std::vector<TTransactionCase> KindsAndEnds() {
  std::vector<TTransactionCase> cases = AllTransactionCases();
  // Sql is compared as a pointer, not as text. That works because the cases copy the pointer from
  // the same array entry. 4 cases are left.
  std::erase_if(cases, [](const TTransactionCase& Case) {
    return Case.Change.Sql != kPostenChanges[0].Sql || Case.End != TStatementGoes::BeforeCommit;
  });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementsInOneTransactionTest, ::testing::ValuesIn(KindsAndEnds()),
                         [](const auto& Info) {
                           // Change and lifetime are the same in all these cases, so kind and
                           // outcome are enough for a unique name.
                           return std::string(Info.param.DatabaseKind == TNvxLocalSession::kSingleFileDatabase
                                                  ? "InContainer"
                                                  : "InFolder") +
                                  (Info.param.Commit ? "Commit" : "Rollback");
                         });

} // namespace
