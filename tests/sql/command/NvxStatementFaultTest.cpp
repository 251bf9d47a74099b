// Faults a user met from outside, each pinned by the statements that showed
// it: a temporary index a query made that damaged the next write; DELETE and
// UPDATE whose WHERE holds a sub-query; a unary minus on a column; NULL
// texts computed in a select list; NOT IN over a sub-query with a NULL on
// the left; long texts through set operations; a sub-query of several
// columns under IN.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"

namespace {

std::string Cell(const TNvxVariant& Value) {
  if (Value.IsNull()) return "NULL";
  if (Value.Kind() == kNvxVarString) return "'" + NvxUtf16ToUtf8(Value.Text()) + "'";
  return NvxAnsiToUtf8(Value.ToString());
}

class StatementFaultTest : public integration::SessionDatabase {
protected:
  void SetUp() override { NvxRegisterAliasRelation(); }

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
  // Runs every text; the test fails at the first that fails.
  void RunAll(std::initializer_list<std::string_view> Texts) {
    for (const std::string_view text : Texts) ASSERT_GE(Run(text), 0) << text << ": " << Error();
  }

  // The rows of a query, sorted, as "a|b;c|d;", or the failure's code.
  std::string Rows(std::string_view Text) {
    TNvxStatement statement(S());
    if (const int32_t code = Run(Text, statement); code != 0) return "code " + std::to_string(code) + " " + Error();
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    std::vector<std::string> lines;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t row = 1; row <= result.GetRecordCount(); ++row) {
      EXPECT_TRUE(result.ReadRecord(row, record.data()).Ok());
      std::string line;
      for (int16_t column = 1; column <= result.ColumnCount(); ++column) {
        TNvxVariant value;
        result.GetFieldAsVariant(record.data(), column, value);
        line += (column > 1 ? "|" : "") + Cell(value);
      }
      lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) text += line + ";";
    return text;
  }
};

} // namespace

namespace {

// A query that makes a temporary index for its range must not damage the
// writes after it, and a later query that reads through that index sees
// what they wrote.
struct TTemporaryIndexCase {
  const char* Read;  // the query that makes the index
  const char* Write; // the write after it
  int32_t Count;     // what the write reports
  const char* After; // the rows the read gives after the write
  const char* Total; // the table's rows after one more insert
};

class TemporaryIndexTest : public StatementFaultTest, public ::testing::WithParamInterface<TTemporaryIndexCase> {};

TEST_P(TemporaryIndexTest, LaterWritesSucceedAndLaterReadsSeeThem) {
  const TTemporaryIndexCase& c = GetParam();
  RunAll({"CREATE TABLE t (id INTEGER, a INTEGER)", "INSERT INTO t VALUES (1, 2)", "INSERT INTO t VALUES (2, 3)"});
  (void)Rows(c.Read);
  EXPECT_EQ(Run(c.Write), c.Count) << c.Write << ": " << Error();
  EXPECT_EQ(Rows(c.Read), c.After) << c.Write;
  // The write after that one succeeds too.
  EXPECT_EQ(Run("INSERT INTO t VALUES (7, 7)"), 1) << Error();
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t"), c.Total);
}

const TTemporaryIndexCase kTemporaryIndexCases[] = {
    {"SELECT id FROM t WHERE id = 3", "INSERT INTO t VALUES (3, 4)", 1, "3;", "4;"},
    {"SELECT id FROM t WHERE a = 9", "UPDATE t SET a = 9 WHERE id = 2", 1, "2;", "3;"},
    {"SELECT id FROM t WHERE a = 3", "DELETE FROM t WHERE a = 3", 1, "", "2;"},
    {"SELECT id FROM t WHERE a BETWEEN 2 AND 5", "UPDATE t SET a = 4 WHERE a = 3", 1, "1;2;", "3;"},
};
INSTANTIATE_TEST_SUITE_P(Writes, TemporaryIndexTest, ::testing::ValuesIn(kTemporaryIndexCases));

} // namespace

namespace {

// DELETE and UPDATE change the rows their WHERE selects also when it holds a
// sub-query, correlated or not, as a SELECT with the same WHERE finds them.
struct TSubQueryChangeCase {
  const char* Change;
  int32_t Count;
  const char* Table; // t afterwards
};

class SubQueryChangeTest : public StatementFaultTest, public ::testing::WithParamInterface<TSubQueryChangeCase> {
protected:
  void SetUp() override {
    StatementFaultTest::SetUp();
    RunAll({"CREATE TABLE t (id INTEGER, a INTEGER)", "CREATE TABLE u (x INTEGER)", "INSERT INTO t VALUES (1, 5)",
            "INSERT INTO t VALUES (2, 7)", "INSERT INTO t VALUES (3, NULL)", "INSERT INTO t VALUES (4, 9)",
            "INSERT INTO u VALUES (5)", "INSERT INTO u VALUES (9)"});
  }
};

TEST_P(SubQueryChangeTest, ChangesTheRowsTheSubQuerySelects) {
  const TSubQueryChangeCase& c = GetParam();
  EXPECT_EQ(Run(c.Change), c.Count) << c.Change << ": " << Error();
  EXPECT_EQ(Rows("SELECT id, a FROM t"), c.Table) << c.Change;
}

const TSubQueryChangeCase kSubQueryChangeCases[] = {
    {"DELETE FROM t WHERE a IN (SELECT x FROM u)", 2, "2|7;3|NULL;"},
    {"DELETE FROM t WHERE EXISTS (SELECT x FROM u WHERE u.x = t.a)", 2, "2|7;3|NULL;"},
    {"DELETE FROM t WHERE NOT EXISTS (SELECT x FROM u WHERE x = a)", 2, "1|5;4|9;"},
    {"DELETE FROM t WHERE id IN (SELECT id FROM t WHERE a > 6)", 2, "1|5;3|NULL;"},
    {"UPDATE t SET a = 0 WHERE a IN (SELECT x FROM u)", 2, "1|0;2|7;3|NULL;4|0;"},
    {"UPDATE t SET a = 0 WHERE id > 2 AND EXISTS (SELECT x FROM u)", 2, "1|5;2|7;3|0;4|0;"},
    {"UPDATE t SET a = a + 1 WHERE a = ANY (SELECT x FROM u WHERE x < 8)", 1, "1|6;2|7;3|NULL;4|9;"},
    {"UPDATE t SET a = -a WHERE a < ALL (SELECT x FROM u)", 0, "1|5;2|7;3|NULL;4|9;"},
    {"DELETE FROM t WHERE a NOT IN (SELECT x FROM u)", 1, "1|5;3|NULL;4|9;"},
    // Correlated with the changed table, which the sub-query reads too.
    {"UPDATE t SET a = -a WHERE a NOT IN (SELECT t2.a FROM t t2 WHERE t2.a <= t.a)", 1, "1|5;2|7;3|NULL;4|9;"},
    {"UPDATE t SET a = -a WHERE a <> ALL (SELECT t2.a FROM t t2 WHERE t2.a < t.a OR t2.a IS NULL)", 0,
     "1|5;2|7;3|NULL;4|9;"},
    {"DELETE FROM t WHERE a > ALL (SELECT t2.a FROM t t2 WHERE t2.id < t.id)", 2, "3|NULL;4|9;"},
};
INSTANTIATE_TEST_SUITE_P(Changes, SubQueryChangeTest, ::testing::ValuesIn(kSubQueryChangeCases));

} // namespace

namespace {

// A unary minus on a column negates it in the select list and in WHERE,
// where it gives no index bound on the column itself; with an index on the
// column (true) and without.
struct TSignCase {
  const char* Query;
  const char* Rows;
};

class SignedColumnTest : public StatementFaultTest, public ::testing::WithParamInterface<std::tuple<bool, TSignCase>> {};

TEST_P(SignedColumnTest, AMinusOnAColumnNegatesIt) {
  const auto& [indexed, c] = GetParam();
  RunAll({"CREATE TABLE t (id INTEGER, a INTEGER, d FLOAT)", "INSERT INTO t VALUES (1, 5, 1.5)",
          "INSERT INTO t VALUES (2, -3, -2.5)", "INSERT INTO t VALUES (3, NULL, NULL)", "INSERT INTO t VALUES (4, -1, 0)"});
  if (indexed) RunAll({"CREATE INDEX ta ON t (a)", "CREATE INDEX td ON t (d)"});
  EXPECT_EQ(Rows(c.Query), c.Rows) << c.Query;
}

const TSignCase kSignCases[] = {
    {"SELECT id, -a, - a, -d FROM t", "1|-5|-5|-1.5;2|3|3|2.5;3|NULL|NULL|NULL;4|1|1|0;"},
    {"SELECT id, -(a), 0 - a, -a * 2 FROM t WHERE id = 1", "1|-5|-5|-10;"},
    {"SELECT id FROM t WHERE -a = -5", "1;"},
    {"SELECT id FROM t WHERE -5 = -a", "1;"},
    {"SELECT id FROM t WHERE -a > 0", "2;4;"},
    {"SELECT id FROM t WHERE -d >= 0", "2;4;"},
    {"SELECT id FROM t WHERE -a BETWEEN 1 AND 3", "2;4;"},
    {"SELECT id FROM t WHERE -a IN (3, 5)", "2;"},
    {"SELECT t.id FROM t JOIN t t2 ON t2.a = -t.a", ""},
    {"SELECT t.id, t2.id FROM t JOIN t t2 ON -t2.d = t.d", "4|4;"},
};
INSTANTIATE_TEST_SUITE_P(Queries, SignedColumnTest,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kSignCases)));

} // namespace

namespace {

// A text computed from a NULL is NULL in every result, as in WHERE, not ''.
struct TNullTextCase {
  const char* Item;
  const char* Second; // the value for c = 'x'
};

class NullTextTest : public StatementFaultTest, public ::testing::WithParamInterface<TNullTextCase> {
protected:
  void SetUp() override {
    StatementFaultTest::SetUp();
    RunAll({"CREATE TABLE t (id INTEGER, c VARCHAR(10))", "INSERT INTO t VALUES (1, NULL)", "INSERT INTO t VALUES (2, 'x')"});
  }
};

TEST_P(NullTextTest, ATextComputedFromNullIsNull) {
  const TNullTextCase& c = GetParam();
  const std::string item = c.Item;
  const std::string second = c.Second;
  EXPECT_EQ(Rows("SELECT id, " + item + " FROM t"), "1|NULL;2|" + second + ";") << item;
  EXPECT_EQ(Rows("SELECT id FROM t WHERE " + item + " IS NULL"), second == "NULL" ? "1;2;" : "1;") << item;
  // Through a group table and a set operation.
  EXPECT_EQ(Rows("SELECT DISTINCT id, " + item + " FROM t"), "1|NULL;2|" + second + ";") << item;
  EXPECT_EQ(Rows("SELECT id, " + item + " FROM t UNION SELECT id, " + item + " FROM t"), "1|NULL;2|" + second + ";")
      << item;
}

const TNullTextCase kNullTextCases[] = {
    {"UPPER(c)", "'X'"},
    {"LOWER(c)", "'x'"},
    {"TRIM(c)", "'x'"},
    {"SUBSTRING(c FROM 1 FOR 2)", "'x'"},
    {"c || 'y'", "'xy'"},
    {"'y' || c", "'yx'"},
    {"c || NULL", "NULL"},
    {"CASE WHEN id = 1 THEN NULL ELSE 'v' END", "'v'"},
    {"CASE c WHEN 'x' THEN 'w' END", "'w'"},
};
INSTANTIATE_TEST_SUITE_P(Items, NullTextTest, ::testing::ValuesIn(kNullTextCases));

} // namespace

namespace {

// IN, ANY and ALL over a sub-query are undecided, not false, where no row
// decides them and a NULL takes part, on the left or among the values; NOT
// leaves them undecided.
struct TSubQueryNullCase {
  const char* Where;
  const char* Ids;
};

class SubQueryNullTest : public StatementFaultTest, public ::testing::WithParamInterface<TSubQueryNullCase> {
protected:
  void SetUp() override {
    StatementFaultTest::SetUp();
    RunAll({"CREATE TABLE t (id INTEGER, a INTEGER)", "CREATE TABLE u (x INTEGER)", "CREATE TABLE v (x INTEGER)",
            "INSERT INTO t VALUES (1, 5)", "INSERT INTO t VALUES (2, NULL)", "INSERT INTO t VALUES (3, 7)",
            "INSERT INTO u VALUES (5)", "INSERT INTO v VALUES (5)", "INSERT INTO v VALUES (NULL)"});
  }
};

TEST_P(SubQueryNullTest, ANullLeavesThePredicateUndecided) {
  const TSubQueryNullCase& c = GetParam();
  EXPECT_EQ(Rows(std::string("SELECT id FROM t WHERE ") + c.Where), c.Ids) << c.Where;
}

const TSubQueryNullCase kSubQueryNullCases[] = {
    {"a IN (SELECT x FROM u)", "1;"},
    {"a NOT IN (SELECT x FROM u)", "3;"},
    {"NOT (a IN (SELECT x FROM u))", "3;"},
    {"a NOT IN (5, 7)", ""},
    {"a NOT IN (SELECT x FROM u WHERE x > 100)", "1;2;3;"},
    {"a <> ALL (SELECT x FROM u)", "3;"},
    {"NOT (a = ANY (SELECT x FROM u))", "3;"},
    {"a > ALL (SELECT x FROM u WHERE x > 100)", "1;2;3;"},
    {"a IN (SELECT x FROM v)", "1;"},
    {"a NOT IN (SELECT x FROM v)", ""},
    {"a NOT IN (SELECT x FROM v WHERE x IS NOT NULL)", "3;"},
    {"NOT (a < ANY (SELECT x FROM v))", ""},
    {"a > ALL (SELECT x FROM v)", ""},
    {"a NOT IN (SELECT x FROM v WHERE x = t.a OR x IS NULL)", ""},
    {"a IN (SELECT DISTINCT x + 2 FROM v)", "3;"},
    {"a NOT IN (SELECT DISTINCT x FROM v WHERE x IS NOT NULL)", "3;"},
    // The outer table named as the sub-query's table under another alias.
    {"a NOT IN (SELECT t2.a FROM t t2 WHERE t2.a <= t.a)", "2;"},
    {"a <> ALL (SELECT t2.a FROM t t2 WHERE t2.a < t.a)", "1;2;3;"},
};
INSTANTIATE_TEST_SUITE_P(Predicates, SubQueryNullTest, ::testing::ValuesIn(kSubQueryNullCases));

} // namespace

namespace {

// Set operations keep a text whole, as DISTINCT and GROUP BY do.
class LongTextTest : public StatementFaultTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LongTextTest, KeepsEveryCharacter) {
  const std::string text(300, 'x');
  RunAll({"CREATE TABLE t (c VARCHAR(300))", "CREATE TABLE u (c VARCHAR(300))"});
  RunAll({"INSERT INTO t VALUES ('" + text + "')", "INSERT INTO u VALUES ('" + text + "')"});
  EXPECT_EQ(Rows(GetParam()), "'" + text + "';") << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Queries, LongTextTest,
                         ::testing::Values("SELECT c FROM t UNION SELECT c FROM u", "SELECT c FROM t INTERSECT SELECT c FROM u",
                                           "SELECT c FROM t EXCEPT SELECT c FROM u WHERE c IS NULL",
                                           "SELECT c || '' FROM t UNION ALL SELECT c FROM u WHERE c IS NULL",
                                           "SELECT DISTINCT c FROM t", "SELECT c FROM t GROUP BY c"));

// A sub-query under IN, ANY or ALL gives one column; one of several is
// refused when the statement is prepared.
struct TSubQueryColumnsCase {
  const char* Where;
  bool Accepted;
};

class SubQueryColumnsTest : public StatementFaultTest, public ::testing::WithParamInterface<TSubQueryColumnsCase> {};

TEST_P(SubQueryColumnsTest, InTakesOneColumn) {
  const TSubQueryColumnsCase& c = GetParam();
  RunAll({"CREATE TABLE t (x INTEGER, y INTEGER)", "CREATE TABLE w (z INTEGER)", "INSERT INTO t VALUES (1, 2)",
          "INSERT INTO w VALUES (1)"});
  TNvxStatement statement(S());
  ASSERT_EQ(statement.Parse(NvxUtf8ToUtf16(std::string("SELECT x FROM t WHERE ") + c.Where)), 0) << Error();
  const int32_t prepared = statement.Prepare();
  if (c.Accepted) {
    EXPECT_GE(prepared, 0) << c.Where << ": " << Error();
  } else {
    EXPECT_LT(prepared, 0) << c.Where;
    EXPECT_EQ(Services().ErrorCode(), -NvxErr::ColumnCountMismatch) << c.Where << ": " << Error();
  }
}

const TSubQueryColumnsCase kSubQueryColumnsCases[] = {
    {"1 IN (SELECT x, y FROM t)", false}, {"1 IN (SELECT * FROM t)", false},
    {"x = ANY (SELECT x, y FROM t)", false}, {"x > ALL (SELECT t.* FROM t)", false},
    {"1 IN (SELECT * FROM w)", true},       {"EXISTS (SELECT x, y FROM t)", true},
    {"x IN (SELECT y FROM t)", true},
};
INSTANTIATE_TEST_SUITE_P(Predicates, SubQueryColumnsTest, ::testing::ValuesIn(kSubQueryColumnsCases));

} // namespace
