// The statement model's definition and data-changing statements: column
// descriptions for the engine, the kind of a check by table level, the
// implicit column list of INSERT, and UPDATE's assignment from the old row.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "foundation/NvxDate.h"
#include "sql/calculation/NvxSqlCalculation.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "sql/statement/NvxSqlDataCommands.h"
#include "sql/statement/NvxSqlDefinitionCommands.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

using namespace sqltest;

// Parses statement texts into command objects and checks what these hand on: column descriptions,
// check conditions, the columns an INSERT fills and the values an UPDATE assigns. Parsed returns
// the first command as the type a test expects, or nullptr for another type, so tests check the
// pointer first; ownership moves only once the cast has succeeded. Definition statements are
// parsed without a session. INSERT and UPDATE get one and must be bound to the fixture's context
// before their assignments are looked at.
template <class TCommand>
std::unique_ptr<TCommand> Parsed(std::string_view Text, TNvxLocalSession* Session = nullptr) {
  TNvxSqlStatementParser parser;
  parser.Text = NvxUtf8ToUtf16(Text);
  std::unique_ptr<TNvxSqlCommand> command = parser.ParseFirst(Session);
  auto* typed = dynamic_cast<TCommand*>(command.get());
  if (typed == nullptr) return nullptr;
  command.release();
  return std::unique_ptr<TCommand>(typed);
}

TEST(SqlDefinitionCommandsTest, ColumnsDescribeThemselvesForTheEngine) {
  auto create = Parsed<TNvxSqlCreateTableCommand>(
      "CREATE TABLE t (a AUTOINC('[Name]-[Nr]'), b AUTOINC, c CHAR(20), d ENUM(Rot, Blau), e INTEGER NOT NULL,"
      " f VARCHAR(5) DEFAULT 'x', g TIME(4), h FLOAT(6), i LINK(Kunden))");
  ASSERT_NE(create, nullptr);
  // One entry per column, in the order of the statement. The bracketed names of an AUTOINC format
  // come out as ${Name}, and AUTOINC without a format gives $1. The AUTOINC columns and the NOT
  // NULL column have attributes 0, the others 0x20.
  const struct {
    const char* Name;
    int16_t Type;
    int32_t Size;
    const char* Detail;
    uint8_t Attributes;
    const char* Formula;
  } expected[] = {
      {"a", ctRecordId, 1, "${Name}-${Nr}", 0, ""}, {"b", ctRecordId, 1, "$1", 0, ""},
      {"c", ctString, 20, "", 0x20, ""},              {"d", ctEnum, 0, "Rot,Blau", 0x20, ""},
      {"e", ctLongInt, 0, "", 0, ""},               {"f", ctString, 5, "", 0x20, "'x'"},
      {"g", ctTime, 4, "", 0x20, ""},               {"h", ctFloat, 6, "", 0x20, ""},
      {"i", ctLink, 0, "Kunden", 0x20, ""},
  };
  // Must stop the test on a mismatch, since the loop indexes expected by the command's column
  // count.
  ASSERT_EQ(create->ColumnCount(), static_cast<int32_t>(std::size(expected)));
  for (int32_t i = 0; i < create->ColumnCount(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    TNvxColumnInfoRec info;
    // Columns count from 1 here, while expected counts from 0.
    create->FillColumnInfo(i + 1, info);
    EXPECT_EQ(info.Name, expected[i].Name);
    EXPECT_EQ(info.Type, expected[i].Type);
    EXPECT_EQ(info.Size, expected[i].Size);
    EXPECT_EQ(info.Detail, expected[i].Detail);
    EXPECT_EQ(info.Attributes, expected[i].Attributes);
    EXPECT_EQ(info.Formula, expected[i].Formula);
  }
}

// Adds the SQL calculations to the session fixture. They start after the session is set up and
// stop before it is torn down, the reverse order.
class SqlCommandSession : public SqlSession {
protected:
  void SetUp() override {
    SqlSession::SetUp();
    NvxStartSqlCalculations();
  }
  void TearDown() override {
    NvxStopSqlCalculations();
    SqlSession::TearDown();
  }
};

// Levels 1 to 4 keep checks in the native language, level 5 in SQL; an ALTER
// TABLE without LEVEL takes the level of the table it alters.
TEST_F(SqlCommandSession, ACheckTakesTheKindOfItsTablesLevel) {
  auto create4 = Parsed<TNvxSqlCreateTableCommand>("CREATE TABLE t LEVEL 4 (a INTEGER, CHECK (a > 0 AND a <> 5))");
  auto create5 = Parsed<TNvxSqlCreateTableCommand>("CREATE TABLE t LEVEL 5 (a INTEGER, CHECK (a > 0 AND a <> 5))");
  auto alter = Parsed<TNvxSqlAlterTableCommand>("ALTER TABLE t ADD CHECK (a > 0)");
  auto alter5 = Parsed<TNvxSqlAlterTableCommand>("ALTER TABLE t LEVEL 5 ADD CHECK (a > 0)");
  ASSERT_TRUE(create4 && create5 && alter && alter5);
  EXPECT_FALSE(create4->CheckDef(0, Services())->Condition().IsSql());
  // The native text puts column names in braces; the SQL text at level 5 keeps them as written.
  EXPECT_EQ(create4->CheckDef(0, Services())->Condition().Text, u"{a} > 0 AND {a} <> 5");
  EXPECT_TRUE(create5->CheckDef(0, Services())->Condition().IsSql());
  EXPECT_EQ(create5->CheckDef(0, Services())->Condition().Text, u"a > 0 AND a <> 5");
  // The last argument is the level of the altered table, which decides when the statement names
  // none: 4 gives a native check, 5 an SQL one.
  EXPECT_FALSE(alter->CheckDef(0, Services(), 4)->Condition().IsSql());
  EXPECT_TRUE(alter->CheckDef(0, Services(), 5)->Condition().IsSql());
  // The statement's own LEVEL 5 wins over the table's level 4.
  EXPECT_TRUE(alter5->CheckDef(0, Services(), 4)->Condition().IsSql());
}

TEST_F(SqlCommandSession, AnInsertWithoutColumnsFillsTheFirstColumns) {
  auto insert = Parsed<TNvxSqlInsertCommand>("INSERT INTO Werte VALUES (5, 1.5, 'x')", &S());
  ASSERT_NE(insert, nullptr);
  // The statement names no columns, so binding has to take them from the table: three values fill
  // N, F and S, the first three of ten.
  insert->BindExpressions(Context(), 0);
  ASSERT_EQ(insert->Assignments().ColumnCount(), 3);
  EXPECT_EQ(insert->Assignments().ColumnName(0), "N");
  EXPECT_EQ(insert->Assignments().ColumnName(2), "S");
}

// SET N = H, H = N exchanges the two: every value comes from the row as it was.
TEST_F(SqlCommandSession, AnUpdateComputesEveryValueFromTheOldRow) {
  TNvxVariant date;
  date.SetDate(NvxDateToDayNumber(NvxPackDate(2007, 12, 31)));
  // Columns 5 and 8 are not nullable and need a value; the test is about N = 1 and H = 2. AddRow
  // also leaves the context's accessor on this record, where the update then works.
  AddRow(kWerte, {{1, Int(1)}, {5, date}, {8, Int(1)}, {10, Int(2)}});
  auto update = Parsed<TNvxSqlUpdateCommand>("UPDATE Werte SET N = H, H = N", &S());
  ASSERT_NE(update, nullptr);
  update->BindExpressions(Context(), 0);
  // Assigning one column at a time would set N to 2 and then copy that 2 back into H. With all
  // values taken first, H becomes 1.
  update->AssignValues();
  TNvxVariant n, h;
  ASSERT_EQ(AccessorOf(kWerte).GetColumnValue(1, n), TNvxResult::Success());
  ASSERT_EQ(AccessorOf(kWerte).GetColumnValue(10, h), TNvxResult::Success());
  EXPECT_EQ(n.Integer(), 2);
  EXPECT_EQ(h.Integer(), 1);
}

} // namespace
