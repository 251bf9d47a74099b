// The planner's choices, seen in the plan's description: which tables read
// through an index range, in which order. The rows under ranges are those
// without them (NvxSqlDifferentialTest); here the ranges themselves.

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <string>

#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxQuery.h"
#include "sql/command/NvxStatement.h"
#include "sql/plan/NvxQueryExecPlan.h"
#include "sql/resultset/NvxResultSet.h"
#include "tests/integration/SessionDatabase.h"

namespace {

using integration::Column;

class QueryPlannerTest : public integration::SessionDatabase {
protected:
  void SetUp() override {
    NvxRegisterAliasRelation();
    Create(NewTable("Kunden", {Column("Nr", ctLongInt, 0, {}, kNvxColNullable), Column("Name", ctString, 20, {}, kNvxColNullable),
                               Column("Ort", ctString, 20, {}, kNvxColNullable)}));
    Create(NewTable("Auftraege", {Column("Nr", ctLongInt, 0, {}, kNvxColNullable),
                                  Column("KundeNr", ctLongInt, 0, {}, kNvxColNullable)}));
    ASSERT_EQ(Run("CREATE INDEX NachOrt ON Kunden (Ort, Name)"), 0) << Error();
    ASSERT_EQ(Run("INSERT INTO Kunden VALUES (1, 'Müller', 'Köln'); INSERT INTO Kunden VALUES (2, 'Maier', 'Bonn');"
                  "INSERT INTO Kunden VALUES (3, 'Zoë', 'Köln'); INSERT INTO Auftraege VALUES (7, 1)"),
              4)
        << Error();
  }

  int32_t Run(std::string_view Text) {
    TNvxStatement statement(S());
    if (const int32_t parsed = statement.Parse(NvxUtf8ToUtf16(Text)); parsed != 0) return parsed;
    if (const int32_t prepared = statement.Prepare(); prepared < 0) return prepared;
    return statement.Execute();
  }
  // The plan of a query: each table by name with the columns of the index
  // it reads through in brackets, joins as " IJ ", " LJ ", ... .
  std::string Plan(std::string_view Text) {
    TNvxStatement statement(S());
    EXPECT_EQ(statement.Parse(NvxUtf8ToUtf16(Text)), 0);
    EXPECT_EQ(statement.Prepare(), 0) << Error();
    auto* query = dynamic_cast<TNvxQuery*>(&statement.Commands().Item(0));
    if (query == nullptr || query->ResultSet() == nullptr) return "no plan";
    std::string text;
    query->ResultSet()->Plan().Describe(text);
    // "AliasForKunden_x" reads "Kunden"; line ends read as blanks.
    std::string shown;
    for (size_t i = 0; i < text.size();) {
      if (text.compare(i, 8, "AliasFor") == 0) {
        i += 8;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && text.compare(i, 8, "AliasFor") != 0)
          shown += text[i++];
        while (i < text.size() && text[i] != '(' && text[i] != ' ' && text[i] != '\r' && text.compare(i, 8, "AliasFor") != 0) ++i;
      } else if (text[i] == '\r' || text[i] == '\n') {
        if (text[i] == '\n') shown += ' ';
        ++i;
      } else {
        shown += text[i++];
      }
    }
    return shown;
  }
  // The rows of a query, sorted: "1|Müller;..."
  std::string Rows(std::string_view Text) {
    TNvxStatement statement(S());
    EXPECT_EQ(statement.Parse(NvxUtf8ToUtf16(Text)), 0);
    EXPECT_EQ(statement.Prepare(), 0) << Error();
    EXPECT_EQ(statement.Execute(), 0) << Error();
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    std::vector<std::string> rows;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t n = 1; n <= result.GetRecordCount(); ++n) {
      EXPECT_TRUE(result.ReadRecord(n, record.data()).Ok());
      std::string row;
      for (int16_t column = 1; column <= result.ColumnCount(); ++column) {
        TNvxVariant value;
        result.GetFieldAsVariant(record.data(), column, value);
        row += (column > 1 ? "|" : "") +
               (value.IsNull() ? std::string("NULL")
                               : value.Kind() == kNvxVarString ? NvxUtf16ToUtf8(value.Text()) : value.ToString());
      }
      rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::string text;
    for (const std::string& row : rows) text += row + ";";
    return text;
  }
};

TEST_F(QueryPlannerTest, PredicatesGiveTheRangesTheyAllow) {
  const struct {
    const char* Text;
    const char* Plan;
  } cases[] = {
      // An existing index whose leading parts have bounds.
      {"SELECT * FROM Kunden WHERE Ort = 'Köln' AND Name >= 'M'", "Kunden(Ort, Name)"},
      // A bound column without an index gets a temporary one.
      {"SELECT * FROM Kunden WHERE Nr BETWEEN 1 AND 2", "Kunden(Nr)"},
      {"SELECT * FROM Kunden WHERE NOT (Nr < 2)", "Kunden(Nr)"},
      // No range: OR at the top, "<" on a text, a value that fits no column,
      // an expression of the column.
      {"SELECT * FROM Kunden WHERE Nr = 1 OR Nr = 2", "Kunden"},
      {"SELECT * FROM Kunden WHERE Ort < 'Köln'", "Kunden"},
      {"SELECT * FROM Kunden WHERE Nr = 1.5", "Kunden"},
      {"SELECT * FROM Kunden WHERE Nr + 0 = 1", "Kunden"},
      // A join bound narrows the table read second, through its column.
      {"SELECT * FROM Kunden k JOIN Auftraege a ON k.Nr = a.KundeNr", "Kunden IJ Auftraege(KundeNr)"},
      // The more restricted item goes first.
      {"SELECT * FROM Auftraege a, Kunden k WHERE k.Nr = 3", "Kunden(Nr)Auftraege"},
      // A LEFT join's ON narrows only the side that supplies NULLs.
      {"SELECT * FROM Kunden k LEFT JOIN Auftraege a ON k.Nr = a.KundeNr AND k.Ort = 'Bonn'",
       "Kunden LJ Auftraege(KundeNr)"},
      {"SELECT * FROM Kunden k FULL JOIN Auftraege a ON k.Nr = a.KundeNr", "Kunden FJ Auftraege"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Plan(c.Text), c.Plan);
  }
}

// Tables are read in the order their join conditions connect them, each
// next one through an index range keyed by those before it; a table nothing
// reaches is cross-joined last. The rows are those of any order.
TEST_F(QueryPlannerTest, JoinsFollowTheConditionsThatConnectThem) {
  for (const char* table : {"Eins", "Zwei", "Drei", "Vier"})
    ASSERT_EQ(Run(std::string("CREATE TABLE ") + table + " (a INTEGER, b INTEGER)"), 0) << Error();
  // Eins (1, 2) (5, 6); Zwei (2, 3); Drei (3, 4) (9, 9); Vier (4, 1) and eight more.
  ASSERT_GE(Run("INSERT INTO Eins VALUES (1, 2); INSERT INTO Eins VALUES (5, 6); INSERT INTO Zwei VALUES (2, 3);"
                "INSERT INTO Drei VALUES (3, 4); INSERT INTO Drei VALUES (9, 9); INSERT INTO Vier VALUES (4, 1)"),
            0)
      << Error();
  for (int i = 10; i < 18; ++i)
    ASSERT_EQ(Run("INSERT INTO Vier VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ")"), 1) << Error();
  const struct {
    const char* Text;
    const char* Plan;
    const char* Rows;
  } cases[] = {
      {"SELECT Eins.a, Vier.b FROM Vier, Drei, Zwei, Eins WHERE Eins.a = 1 AND Zwei.a = Eins.b AND Drei.a = Zwei.b "
       "AND Vier.a = Drei.b",
       "Eins(a)Zwei(a)Drei(a)Vier(a)", "1|1;"},
      // Without a constant, the smallest table first; an IN list bounds its column.
      {"SELECT Eins.a, Vier.a FROM Vier, Drei, Zwei, Eins WHERE Vier.a = Drei.b AND Drei.a = Zwei.b AND Zwei.a = Eins.b",
       "ZweiDrei(a)Eins(b)Vier(a)", "1|4;"},
      {"SELECT Eins.a FROM Vier, Eins WHERE Eins.b = Vier.b AND Vier.a IN (4, 11)", "Vier(a)Eins(b)", ""},
      // Nothing reaches Vier: it comes last, cross-joined.
      {"SELECT Eins.a, Vier.a FROM Vier, Zwei, Eins WHERE Zwei.a = Eins.b AND Vier.b + 0 < 2", "ZweiEins(b)Vier",
       "1|4;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Plan(c.Text), c.Plan);
    EXPECT_EQ(Rows(c.Text), c.Rows);
  }
}

// A bound parameter gives the range a constant gives, its value taken at
// each execution.
TEST_F(QueryPlannerTest, ABoundParameterBoundsLikeAConstant) {
  TNvxStatement statement(S());
  ASSERT_EQ(statement.Parse(u"SELECT Name FROM Kunden WHERE Nr = :k"), 0);
  ASSERT_EQ(statement.Prepare(), 0) << Error();
  TNvxSqlVariable* key = statement.Variables().Find("k");
  ASSERT_NE(key, nullptr);
  const struct {
    char Kind; // i integer, r real, n NULL
    double Value;
    const char* Names;
  } cases[] = {{'i', 2, "Maier;"}, {'i', 3, "Zoë;"}, {'r', 1.0, "Müller;"}, {'n', 0, ""}, {'i', 9, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.Kind) + " " + std::to_string(c.Value));
    if (c.Kind == 'i') key->Value.SetInteger(static_cast<int64_t>(c.Value));
    if (c.Kind == 'r') key->Value.SetReal(c.Value);
    if (c.Kind == 'n') key->Value.SetInteger(0, true);
    ASSERT_EQ(statement.Execute(), 0) << Error();
    auto* query = dynamic_cast<TNvxQuery*>(&statement.Commands().Item(0));
    ASSERT_NE(query, nullptr);
    std::string plan;
    query->ResultSet()->Plan().Describe(plan);
    EXPECT_NE(plan.find("(Nr)"), std::string::npos) << plan;
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    std::string names;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t n = 1; n <= result.GetRecordCount(); ++n) {
      ASSERT_TRUE(result.ReadRecord(n, record.data()).Ok());
      TNvxVariant value;
      result.GetFieldAsVariant(record.data(), 1, value);
      names += NvxUtf16ToUtf8(value.Text()) + ";";
    }
    EXPECT_EQ(names, c.Names);
  }
}

// The preserved side keeps its rows although ON restricts it; a LIKE range
// from the prefix finds names whose next character sorts above ASCII.
TEST_F(QueryPlannerTest, RangesKeepEveryRowTheQueryHas) {
  EXPECT_EQ(Rows("SELECT k.Nr, a.Nr FROM Kunden k LEFT JOIN Auftraege a ON k.Nr = a.KundeNr AND k.Ort = 'Bonn'"),
            "1|NULL;2|NULL;3|NULL;");
  EXPECT_EQ(Rows("SELECT Name FROM Kunden WHERE Name LIKE 'M%'"), "Maier;Müller;");
  EXPECT_EQ(Rows("SELECT Name FROM Kunden WHERE Ort = 'Köln' AND Name LIKE 'Mü%'"), "Müller;");
}

} // namespace
