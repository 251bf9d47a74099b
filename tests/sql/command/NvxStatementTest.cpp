// Statements that run: INSERT (VALUES and SELECT), UPDATE and DELETE with
// their counts and codes, each atomic in a session transaction; a text of
// several statements that stops at the first failure; the statement's phases
// (empty text, syntax errors, Execute before Prepare and twice); SELECT
// results in a session slot.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "access/accessor/NvxAccessor.h"
#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "sql/resultset/NvxResultSet.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using integration::Column;

std::string CellText(const TNvxVariant& Value) {
  if (Value.IsNull()) return "NULL";
  if (Value.Kind() == kNvxVarString) return NvxUtf16ToUtf8(Value.Text());
  return NvxAnsiToUtf8(Value.ToString());
}

class StatementTest : public integration::SessionDatabase {
protected:
  static constexpr TNvxRltnIdx kArtikel = 1, kKopie = 2;

  void SetUp() override {
    NvxRegisterAliasRelation();
    for (const char* name : {"Artikel", "Kopie"})
      Create(NewTable(name, {Column("N", ctLongInt, 0, {}, kNvxColNullable), Column("Name", ctString, 30, {}, kNvxColNullable),
                             Column("Preis", ctFloat, 2, {}, kNvxColNullable)}));
    ASSERT_EQ(OpenTable("Artikel"), kArtikel);
    ASSERT_EQ(OpenTable("Kopie"), kKopie);
    Seed();
  }

  // Artikel holds (1 Apfel 1.5) (2 Birne 2.5) (3 Öl NULL); Kopie nothing.
  void Seed() {
    ASSERT_TRUE(Table(kArtikel).DeleteAll().Ok());
    ASSERT_TRUE(Table(kKopie).DeleteAll().Ok());
    const struct {
      int64_t N;
      const char16_t* Name;
      double Preis;
    } rows[] = {{1, u"Apfel", 1.5}, {2, u"Birne", 2.5}, {3, u"Öl", -1}};
    for (const auto& row : rows) {
      std::map<int16_t, TNvxVariant> values{{1, nvxtest::IntValue(row.N)}, {2, nvxtest::TextValue(row.Name)}};
      if (row.Preis >= 0) values[3] = nvxtest::RealValue(row.Preis);
      ASSERT_TRUE(Append(kArtikel, values).Ok()) << Error();
    }
  }

  // The rows of a table as sorted text lines "N|Name|Preis".
  std::string Rows(TNvxRltnIdx Slot) {
    std::vector<std::string> lines;
    for (int32_t record = 1; record <= Table(Slot).GetRecordCount(); ++record) {
      std::string line;
      for (int16_t column = 1; column <= 3; ++column) {
        const TNvxVariant value = ValueOf(Slot, record, column);
        line += (column > 1 ? "|" : "") + CellText(value);
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + ";";
    return text;
  }

  // Parse, Prepare and Execute: the first failing phase's result, else Execute's.
  int32_t Run(std::string_view Text, TNvxStatement& Statement) {
    if (const int32_t parsed = Statement.Parse(NvxUtf8ToUtf16(Text)); parsed != 0) return parsed;
    if (const int32_t prepared = Statement.Prepare(); prepared < 0) return prepared;
    return Statement.Execute();
  }
  int32_t Run(std::string_view Text) {
    TNvxStatement statement(S());
    return Run(Text, statement);
  }

  // The rows of a query's result as "a|b;c|d;", or the failure's code.
  std::string Result(std::string_view Text) {
    TNvxStatement statement(S());
    if (const int32_t code = Run(Text, statement); code != 0) return "code " + std::to_string(code);
    return RowsOf(statement);
  }
  // The rows of an executed query's result.
  std::string RowsOf(TNvxStatement& Statement) {
    TNvxRelation& result = *S().RelationBySlot(Statement.ResultSlot());
    std::string rows;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t row = 1; row <= result.GetRecordCount(); ++row) {
      EXPECT_TRUE(result.ReadRecord(row, record.data()).Ok());
      for (int16_t column = 1; column <= result.ColumnCount(); ++column) {
        TNvxVariant value;
        result.GetFieldAsVariant(record.data(), column, value);
        rows += CellText(value) + (column < result.ColumnCount() ? "|" : ";");
      }
    }
    return rows;
  }

  bool NoLocksLeft() {
    for (const TNvxRltnIdx slot : {kArtikel, kKopie})
      if (Table(slot).ReadLockCount() != 0 || Table(slot).WriteLockCount() != 0) return false;
    return !S().TransactionRuns();
  }
};

const char* const kSeeded = "1|Apfel|1.5;2|Birne|2.5;3|Öl|NULL;";

class DataChangeTest : public StatementTest, public ::testing::WithParamInterface<bool> {};

// Without an index, and with one on N, through whose ranges UPDATE and
// DELETE then find their records.
TEST_P(DataChangeTest, DataChangesGiveTheirCountsAndChangeTheTable) {
  if (GetParam()) {
    ASSERT_EQ(Run("CREATE INDEX NachN ON Artikel (N)"), 0) << Error();
  }
  const struct {
    const char* Text;
    int32_t Result;
    const char* Artikel;
    const char* Kopie = "";
  } cases[] = {
      {"INSERT INTO Artikel VALUES (4, 'Müller', 3)", 1, "1|Apfel|1.5;2|Birne|2.5;3|Öl|NULL;4|Müller|3;"},
      {"INSERT INTO Artikel (Name, N) VALUES ('Zoë', 5)", 1, "1|Apfel|1.5;2|Birne|2.5;3|Öl|NULL;5|Zoë|NULL;"},
      // Fewer values than columns fill the first columns.
      {"INSERT INTO Artikel VALUES (6)", 1, "1|Apfel|1.5;2|Birne|2.5;3|Öl|NULL;6|NULL|NULL;"},
      {"UPDATE Artikel SET Preis = Preis * 2 WHERE N >= 2", 2, "1|Apfel|1.5;2|Birne|5;3|Öl|NULL;"},
      {"UPDATE Artikel SET Preis = 0 WHERE N > 100", 0, kSeeded},
      {"UPDATE Artikel SET Name = 'x'", 3, "1|x|1.5;2|x|2.5;3|x|NULL;"},
      // Every value comes from the row as it was.
      {"UPDATE Artikel SET N = Preis, Preis = N WHERE N = 1", 1, "2|Apfel|1;2|Birne|2.5;3|Öl|NULL;"},
      {"DELETE FROM Artikel WHERE N = 2 OR Preis IS NULL", 2, "1|Apfel|1.5;"},
      {"DELETE FROM Artikel WHERE N > 100", 0, kSeeded},
      {"DELETE FROM Artikel", 3, ""},
      {"INSERT INTO Kopie SELECT N, Name, Preis FROM Artikel WHERE N <> 2", 2, kSeeded, "1|Apfel|1.5;3|Öl|NULL;"},
      {"INSERT INTO Kopie (Name, N) SELECT Name, N + 10 FROM Artikel", 3, kSeeded,
       "11|Apfel|NULL;12|Birne|NULL;13|Öl|NULL;"},
      {"INSERT INTO Kopie SELECT * FROM Artikel", 3, kSeeded, kSeeded},
      // A failing statement changes nothing and reports -60.
      {"INSERT INTO Kopie (N, Gibtsnicht) SELECT N, Name FROM Artikel", NvxSqlCode::CommandFailed, kSeeded},
      {"UPDATE Artikel SET Name = 'viel zu lang für dreißig Zeichen, viel zu lang' WHERE N >= 1",
       NvxSqlCode::CommandFailed, kSeeded},
      // Preparation failures: more columns than values, an unknown column.
      {"INSERT INTO Artikel (N, Name) VALUES (1)", NvxSqlCode::ValueCountMismatch,
       kSeeded},
      {"INSERT INTO Artikel (N, Gibtsnicht) VALUES (1, 2)", -NvxErr::UnknownIdentifier, kSeeded},
      {"UPDATE Artikel SET N = 1 WHERE Gibtsnicht = 2", NvxSqlCode::BindEngineError, kSeeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Seed();
    EXPECT_EQ(Run(c.Text), c.Result) << Error();
    EXPECT_EQ(Rows(kArtikel), c.Artikel);
    EXPECT_EQ(Rows(kKopie), c.Kopie);
    EXPECT_TRUE(NoLocksLeft());
  }
}

INSTANTIATE_TEST_SUITE_P(Indexes, DataChangeTest, ::testing::Values(false, true),
                         [](const auto& Info) { return std::string(Info.param ? "WithIndex" : "WithoutIndex"); });

// The statement's UPDATE meets a record that another session edits: it stops
// with the record's lock error and takes back what it changed before.
// A second session of this process on the same database; it leaves with
// the test.
class OtherSession {
public:
  OtherSession(const std::string& Location, const std::string& PrivateDir) {
    auto made = std::make_unique<TNvxLocalSession>();
    session_ = made.get();
    handle_ = NvxSessionList().Add(std::move(made));
    EXPECT_GT(handle_, 0);
    EXPECT_EQ(session_->Init(handle_), 0);
    session_->Services().SetPrivateDir(PrivateDir);
    session_->Services().LockingTimeout = 0;
    session_->UnlockOptions.PeriodMs = 3600 * 1000;
    session_->SetLocation(Location);
    EXPECT_EQ(session_->OpenDatabase(), TNvxResult::Success());
  }
  ~OtherSession() {
    (void)session_->CloseDatabase();
    NvxSessionList().Remove(handle_);
  }
  OtherSession(const OtherSession&) = delete;
  OtherSession& operator=(const OtherSession&) = delete;

  TNvxLocalSession& S() { return *session_; }
  // The table open in this session: its slot.
  TNvxRltnIdx Open(std::string_view Table) {
    const TNvxResult slot = session_->OpenTable(Table, {}, false, false, false, kNvxOpenRights);
    EXPECT_TRUE(slot.Ok()) << session_->Services().GetErrorText();
    return static_cast<TNvxRltnIdx>(slot.Value());
  }

private:
  TNvxLocalSession* session_ = nullptr;
  int16_t handle_ = 0;
};

TEST_F(StatementTest, AnUpdateMeetingAnotherSessionsLockChangesNothing) {
  // Each session gives up the lock-file locks it keeps lazily, so that the
  // other one's turn comes without a wait.
  Table(kArtikel).SyncLockFileLock();
  OtherSession other(dir.File("db"), dir.File("private2"));
  const TNvxRltnIdx slot = other.Open("Artikel");
  {
    TNvxAccessorPtr editor = NvxCreatePositionedAccessor(other.S(), slot, "Fremd");
    ASSERT_TRUE(editor->GoToRecord(2).Ok());
    ASSERT_TRUE(editor->Edit().Ok()) << other.S().Services().GetErrorText();
    other.S().EngineTableBySlot(slot)->SyncLockFileLock();

    TNvxStatement update(S());
    EXPECT_EQ(Run("UPDATE Artikel SET Preis = 9", update), NvxSqlCode::CommandFailed);
    EXPECT_EQ(update.FailedCommandResult(), NvxSqlCode::RecordLocked);
    EXPECT_EQ(Services().ErrorCode(), -NvxErr::RecordAlreadyBeingEdited) << Error();
    EXPECT_EQ(Rows(kArtikel), kSeeded) << "the first record's change is undone";
    EXPECT_TRUE(NoLocksLeft());
    editor->Cancel();
    other.S().EngineTableBySlot(slot)->SyncLockFileLock();
  }
  EXPECT_EQ(Run("UPDATE Artikel SET Preis = 9"), 3) << Error();
}

// Each statement takes its own locks: a table another session holds stops
// the statement that writes it (-47), after the statements before it ran
// and gave their locks back.
TEST_F(StatementTest, EachStatementLocksItsTablesWhileItRuns) {
  Table(kArtikel).SyncLockFileLock();
  Table(kKopie).SyncLockFileLock();
  S().Services().LockingTimeout = 0;
  OtherSession other(dir.File("db"), dir.File("private2"));
  TNvxRelation& held = *other.S().RelationBySlot(other.Open("Kopie"));
  ASSERT_TRUE(held.ReadLock().Ok());
  EXPECT_EQ(Run("UPDATE Artikel SET Preis = 1; INSERT INTO Kopie VALUES (5)"), NvxSqlCode::TableLocked);
  EXPECT_EQ(Rows(kArtikel), "1|Apfel|1;2|Birne|1;3|Öl|1;");
  EXPECT_TRUE(NoLocksLeft());
  ASSERT_TRUE(held.ReadUnlock().Ok());
  other.S().EngineTableBySlot(other.S().SlotByName("Kopie"))->SyncLockFileLock();
  // A reader elsewhere does not stop a statement that only reads.
  ASSERT_TRUE(held.ReadLock().Ok());
  EXPECT_EQ(Run("SELECT N FROM Kopie"), 0) << Error();
  ASSERT_TRUE(held.ReadUnlock().Ok());
}

// Each statement of a text runs on its own; the first failure ends the text
// with -60 and leaves the statements before it applied.
TEST_F(StatementTest, ATextStopsAtItsFirstFailingStatement) {
  TNvxStatement statement(S());
  ASSERT_EQ(statement.Parse(u"INSERT INTO Kopie SELECT * FROM Artikel WHERE N = 1;\n"
                            u"UPDATE Artikel SET Preis = 7 WHERE N = 2;\n"
                            u"INSERT INTO Kopie VALUES (9, 'zu lang für dreißig Zeichen, wirklich viel zu lang');\n"
                            u"DELETE FROM Artikel"),
            0);
  EXPECT_EQ(statement.Commands().Count(), 4);
  ASSERT_EQ(statement.Prepare(), 0) << Error();
  EXPECT_EQ(statement.Execute(), NvxSqlCode::CommandFailed);
  EXPECT_NE(Services().ErrorCode(), 0) << "the cause is readable";
  EXPECT_EQ(Rows(kKopie), "1|Apfel|1.5;");
  EXPECT_EQ(Rows(kArtikel), "1|Apfel|1.5;2|Birne|7;3|Öl|NULL;");
  EXPECT_TRUE(NoLocksLeft());
}

TEST_F(StatementTest, PhasesFollowTheStatementsRules) {
  {
    SCOPED_TRACE("an empty text, or one of comments, is no statement");
    TNvxStatement statement(S());
    EXPECT_EQ(statement.Parse(u"  -- nichts\n /* gar nichts */ "), 0);
    EXPECT_EQ(statement.Execute(), NvxSqlCode::NotPrepared);
    EXPECT_EQ(statement.Prepare(), 0);
    EXPECT_TRUE(statement.IsPrepared());
    EXPECT_EQ(statement.Execute(), 0);
    EXPECT_EQ(statement.ResultSlot(), 0);
  }
  {
    SCOPED_TRACE("a syntax error in the second statement keeps the first");
    TNvxStatement statement(S());
    EXPECT_EQ(statement.Parse(u"DELETE FROM Kopie;\nUPDATE Artikel SET WHERE"), NvxSqlCode::SyntaxError);
    EXPECT_EQ(statement.ErrorRow(), 2);
    EXPECT_EQ(statement.ErrorColumn(), 20);
    EXPECT_EQ(statement.Commands().Count(), 1);
  }
  {
    SCOPED_TRACE("two data changes give their sum; Execute runs again");
    TNvxStatement statement(S());
    ASSERT_EQ(statement.Parse(u"INSERT INTO Kopie VALUES (1); INSERT INTO Kopie SELECT * FROM Artikel"), 0);
    ASSERT_EQ(statement.Prepare(), 0) << Error();
    EXPECT_EQ(statement.Execute(), 4);
    EXPECT_EQ(statement.Execute(), 4);
    EXPECT_EQ(Table(kKopie).GetRecordCount(), 8);
    statement.Unprepare();
    EXPECT_EQ(statement.Execute(), NvxSqlCode::NotPrepared);
    ASSERT_EQ(statement.Prepare(), 0) << "a second preparation starts from the text";
    EXPECT_EQ(statement.Execute(), 4);
  }
  EXPECT_TRUE(NoLocksLeft());
}

// A SELECT gives 0 and its rows in the result slot, which Unprepare closes.
TEST_F(StatementTest, ASelectFillsItsResultSlot) {
  TNvxStatement statement(S());
  ASSERT_EQ(Run("SELECT Name, N AS Name, N * 2 FROM Artikel a WHERE a.N > 1 ORDER BY N DESC", statement), 0)
      << Error();
  const TNvxRltnIdx slot = statement.ResultSlot();
  ASSERT_GT(slot, 0);
  TNvxRelation& result = *S().RelationBySlot(slot);
  ASSERT_EQ(result.ColumnCount(), 3);
  std::string names;
  for (int16_t column = 1; column <= 3; ++column) names += result.GetColumnDef(column)->Name + ";";
  EXPECT_EQ(names, "Name;Name_1;N*2;");
  std::string rows;
  std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
  for (int32_t row = 1; row <= result.GetRecordCount(); ++row) {
    ASSERT_TRUE(result.ReadRecord(row, record.data()).Ok());
    for (int16_t column = 1; column <= 3; ++column) {
      TNvxVariant value;
      result.GetFieldAsVariant(record.data(), column, value);
      rows += CellText(value) + (column < 3 ? "|" : ";");
    }
  }
  EXPECT_EQ(rows, "Öl|3|6;Birne|2|4;");
  statement.Unprepare();
  EXPECT_EQ(S().RelationBySlot(slot), nullptr);

  const struct {
    const char* Text;
    int32_t Result;
  } refused[] = {
      {"SELECT Name FROM Artikel ORDER BY Preis", -NvxErr::OrderByNotInResult},
      {"SELECT x.* FROM Artikel", -NvxErr::UnknownIdentifier},
      {"SELECT N, COUNT(*) FROM Artikel", -NvxErr::NotInGroupBy},
      {"SELECT N, COUNT(*) FROM Artikel GROUP BY Name", -NvxErr::NotInGroupBy},
      {"SELECT N FROM Artikel GROUP BY N RASTER FROM 1 TO 5 STEP 1", -NvxErr::FeatureNotSupported},
      {"SELECT N FROM Artikel UNION CORRESPONDING BY (N) SELECT N FROM Kopie", -NvxErr::FeatureNotSupported},
      // A correlated sub-query that fails while the outer query runs fails it.
      {"SELECT N FROM Artikel WHERE EXISTS (SELECT N FROM Artikel a2 WHERE a2.N / 0 = Artikel.N)",
       NvxSqlCode::CommandFailed},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Run(c.Text), c.Result) << Error();
  }
  EXPECT_TRUE(NoLocksLeft());
}

// Groups over Kopie holding N = 1, 1, 2, 2, 3 (Name "a", "a", "b", NULL, "c").
TEST_F(StatementTest, GroupsAndDistinctRowsFollowStandardSql) {
  ASSERT_EQ(Run("INSERT INTO Kopie VALUES (1, 'a'); INSERT INTO Kopie VALUES (1, 'a'); INSERT INTO Kopie VALUES (2, 'b');"
                "INSERT INTO Kopie VALUES (2); INSERT INTO Kopie VALUES (3, 'c')"),
            5)
      << Error();
  const struct {
    const char* Text;
    const char* Rows;
  } cases[] = {
      {"SELECT N, COUNT(*) FROM Kopie GROUP BY N ORDER BY N", "1|2;2|2;3|1;"},
      {"SELECT N, COUNT(*) FROM Kopie GROUP BY N HAVING COUNT(*) > 1 ORDER BY N DESC", "2|2;1|2;"},
      // TOP cuts the ordered groups; each keeps its whole count.
      {"SELECT TOP 2 N, COUNT(*) FROM Kopie GROUP BY N ORDER BY N", "1|2;2|2;"},
      {"SELECT COUNT(*), COUNT(Name), SUM(N) FROM Kopie", "5|4|9;"},
      // Without GROUP BY an empty input is one group; with it, none.
      {"SELECT COUNT(*), SUM(N) FROM Kopie WHERE N > 10", "0|NULL;"},
      {"SELECT N, COUNT(*) FROM Kopie WHERE N > 10 GROUP BY N", ""},
      // NULLs form one group, and one distinct value.
      {"SELECT Name, COUNT(*) FROM Kopie GROUP BY Name ORDER BY 2 DESC, 1", "a|2;NULL|1;b|1;c|1;"},
      {"SELECT DISTINCT N FROM Kopie ORDER BY N DESC", "3;2;1;"},
      {"SELECT TOP 2 DISTINCT N, Name FROM Kopie ORDER BY N", "1|a;2|b;"},
      {"SELECT DISTINCT N * 0 FROM Kopie", "0;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Result(c.Text), c.Rows) << Error();
  }
  // A grouped source copies its rows.
  EXPECT_EQ(Run("INSERT INTO Artikel (N, Preis) SELECT N, COUNT(*) FROM Kopie GROUP BY N"), 3) << Error();
  EXPECT_TRUE(NoLocksLeft());
}

// Set operations over Kopie (N = 1, 1, 2, 2, 3) and Artikel (N = 1, 2, 3).
TEST_F(StatementTest, SetOperationsCombineRowsByTheirValues) {
  ASSERT_EQ(Run("INSERT INTO Kopie (N) SELECT N FROM Artikel; INSERT INTO Kopie (N) SELECT N FROM Artikel WHERE N < 3"),
            5)
      << Error();
  const struct {
    const char* Text;
    std::string Rows;
  } cases[] = {
      {"SELECT N FROM Kopie UNION SELECT N FROM Artikel ORDER BY N DESC", "3;2;1;"},
      {"SELECT N FROM Kopie UNION ALL SELECT N FROM Artikel ORDER BY 1", "1;1;1;2;2;2;3;3;"},
      {"SELECT N FROM Kopie EXCEPT SELECT N FROM Artikel WHERE N > 1 ORDER BY 1", "1;"},
      {"SELECT N FROM Kopie EXCEPT ALL SELECT N FROM Artikel ORDER BY 1", "1;2;"},
      {"SELECT N FROM Kopie INTERSECT SELECT N FROM Kopie ORDER BY 1", "1;2;3;"},
      {"SELECT N FROM Kopie INTERSECT ALL SELECT N FROM Artikel WHERE N < 3 ORDER BY 1", "1;2;"},
      // INTERSECT binds tighter than UNION; UNION and EXCEPT go left to right.
      {"SELECT N FROM Artikel WHERE N = 1 UNION SELECT N FROM Kopie INTERSECT SELECT N FROM Artikel WHERE N = 3 "
       "ORDER BY 1",
       "1;3;"},
      {"SELECT N FROM Artikel UNION SELECT N FROM Kopie EXCEPT SELECT N FROM Artikel WHERE N = 2 ORDER BY 1", "1;3;"},
      {"(SELECT N FROM Kopie EXCEPT SELECT N FROM Artikel WHERE N = 1) UNION ALL SELECT N FROM Artikel WHERE N = 1 "
       "ORDER BY 1",
       "1;2;3;"},
      // Numbers of both kinds and NULLs meet as values.
      {"SELECT Preis FROM Artikel INTERSECT SELECT N * 1.5 FROM Artikel", "1.5;"},
      {"SELECT Preis FROM Artikel WHERE Preis IS NULL UNION SELECT Preis FROM Artikel WHERE N = 3", "NULL;"},
      {"SELECT N, Name FROM Kopie UNION SELECT N FROM Artikel", "code " + std::to_string(-NvxErr::ColumnCountMismatch)},
      {"SELECT N FROM Kopie UNION SELECT Name FROM Artikel", "code " + std::to_string(-NvxErr::TypeMismatch)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Result(c.Text), c.Rows) << Error();
  }
  EXPECT_TRUE(NoLocksLeft());
}

// A function over an aggregate takes the aggregate's value of the group (or
// of all rows without GROUP BY), and its row reads back.
TEST_F(StatementTest, AFunctionOverAnAggregateTakesTheGroupsValue) {
  Create(NewTable("Termine",
                  {Column("N", ctLongInt, 0, {}, kNvxColNullable), Column("D", ctDate, 0, {}, kNvxColNullable)}));
  ASSERT_EQ(Run("INSERT INTO Termine VALUES (1, DATE '15.03.2024'); INSERT INTO Termine VALUES (1, DATE '02.11.2021');"
                "INSERT INTO Termine VALUES (2, DATE '31.12.1999')"),
            3)
      << Error();
  const struct {
    const char* Text;
    const char* Rows;
  } cases[] = {
      {"SELECT UPPER(MIN(Name)) FROM Artikel", "APFEL;"},
      {"SELECT N, LOWER(MAX(Name)) FROM Artikel WHERE N < 3 GROUP BY N ORDER BY N", "1|apfel;2|birne;"},
      {"SELECT CAST(SUM(Preis) AS INTEGER) FROM Artikel", "4;"},
      {"SELECT CAST(SUM(N) AS VARCHAR(10)), COUNT(*) FROM Artikel", "6|3;"},
      {"SELECT N, CAST(SUM(Preis) * 2 AS INTEGER) FROM Artikel GROUP BY N ORDER BY N", "1|3;2|5;3|NULL;"},
      {"SELECT EXTRACT(YEAR FROM MAX(D)) FROM Termine", "2024;"},
      {"SELECT N, EXTRACT(MONTH FROM MIN(D)), COUNT(*) FROM Termine GROUP BY N ORDER BY N", "1|11|2;2|12|1;"},
      {"SELECT N FROM Termine GROUP BY N HAVING EXTRACT(YEAR FROM MAX(D)) > 2000", "1;"},
      // Without rows, the one group's aggregates are NULL.
      {"SELECT UPPER(MIN(Name)), CAST(SUM(N) AS INTEGER) FROM Artikel WHERE N > 9", "NULL|NULL;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Result(c.Text), c.Rows) << Error();
  }
  // A plain column beside it must still be grouped.
  EXPECT_EQ(Run("SELECT N, UPPER(MIN(Name)) FROM Artikel"), -NvxErr::NotInGroupBy);
  EXPECT_TRUE(NoLocksLeft());
}

// A parameter compares by its value: a real with a fraction equals no whole
// number, with an index on the column and without.
TEST_P(DataChangeTest, ARealParameterIsNotRoundedToTheColumn) {
  if (GetParam()) {
    ASSERT_EQ(Run("CREATE INDEX NachN ON Artikel (N)"), 0) << Error();
  }
  const struct {
    const char* Text;
    double Value;
    const char* Rows;
  } cases[] = {
      {"SELECT N FROM Artikel WHERE N = :k", 1.5, ""},
      {"SELECT N FROM Artikel WHERE N = :k", 2.0, "2;"},
      {"SELECT N FROM Artikel WHERE N < :k ORDER BY N", 1.5, "1;"},
      {"SELECT N FROM Artikel WHERE N >= :k ORDER BY N", 2.5, "3;"},
      {"SELECT N FROM Artikel WHERE N BETWEEN :k AND 3 ORDER BY N", 1.5, "2;3;"},
      {"SELECT N FROM Artikel WHERE N IN (:k, 3) ORDER BY N", 1.5, "3;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Text) + " with " + std::to_string(c.Value));
    TNvxStatement statement(S());
    ASSERT_EQ(statement.Parse(NvxUtf8ToUtf16(c.Text)), 0);
    ASSERT_EQ(statement.Prepare(), 0) << Error();
    TNvxSqlVariable* key = statement.Variables().Find("k");
    ASSERT_NE(key, nullptr);
    key->Value.SetReal(c.Value);
    ASSERT_EQ(statement.Execute(), 0) << Error();
    EXPECT_EQ(RowsOf(statement), c.Rows);
  }
  TNvxStatement update(S());
  ASSERT_EQ(update.Parse(u"UPDATE Artikel SET Name = 'x' WHERE N = :k"), 0);
  ASSERT_EQ(update.Prepare(), 0) << Error();
  update.Variables().Find("k")->Value.SetReal(1.5);
  EXPECT_EQ(update.Execute(), 0) << Error();
  EXPECT_EQ(Rows(kArtikel), kSeeded);
  // Stored into an integer column, it becomes the column's number.
  TNvxStatement insert(S());
  ASSERT_EQ(insert.Parse(u"INSERT INTO Artikel (N) VALUES (:k)"), 0);
  ASSERT_EQ(insert.Prepare(), 0) << Error();
  insert.Variables().Find("k")->Value.SetReal(4.0);
  EXPECT_EQ(insert.Execute(), 1) << Error();
  EXPECT_EQ(Result("SELECT N FROM Artikel WHERE N > 3"), "4;");
}

// TOP 0 keeps no row, whatever the query; TOP n the first n.
TEST_F(StatementTest, TopZeroGivesNoRows) {
  const struct {
    const char* Text;
    const char* Rows;
  } cases[] = {
      {"SELECT TOP 0 N FROM Artikel", ""},
      {"SELECT TOP 0 * FROM Artikel", ""},
      {"SELECT TOP 0 N FROM Artikel ORDER BY N DESC", ""},
      {"SELECT TOP 0 N, COUNT(*) FROM Artikel GROUP BY N", ""},
      {"SELECT TOP 0 DISTINCT Name FROM Artikel", ""},
      {"SELECT TOP 0 COUNT(*) FROM Artikel", ""},
      {"SELECT TOP 1 N FROM Artikel ORDER BY N DESC", "3;"},
      {"SELECT N FROM Artikel ORDER BY N", "1;2;3;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Result(c.Text), c.Rows) << Error();
  }
  EXPECT_EQ(Run("INSERT INTO Kopie SELECT TOP 0 * FROM Artikel"), 0) << Error();
  EXPECT_EQ(Table(kKopie).GetRecordCount(), 0);
  EXPECT_TRUE(NoLocksLeft());
}

} // namespace
