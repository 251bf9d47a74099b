// The engine's SELECTs beside sqlite3's over the same rows: several hundred
// queries generated from a fixed seed (single tables with WHERE of every
// predicate, NULLs in every column, German texts, ORDER BY with TOP; inner,
// left, right, full, cross and self joins with conditions in ON and WHERE;
// GROUP BY with aggregates and HAVING, aggregates without GROUP BY, DISTINCT;
// UNION [ALL], EXCEPT and INTERSECT; sub-queries with IN, EXISTS, ALL and
// ANY, correlated or not)
// must give the same rows: as multisets, and in order where the query orders
// them and cuts with TOP. Each runs twice in the engine, with the planner's
// index ranges and without them: ranges only narrow what is read. Deviations of the engine from standard SQL that
// users see are listed in doc/design/sql.md; the generator stays clear of
// them (texts compare with < and > under the collation; no such comparison
// is generated).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/SqliteSide.h"

namespace {

using integration::Column;
using sqltest::SqliteSide;
using sqltest::TRowTexts;
std::string Number(double Value) { return sqltest::NumberText(Value); }

// No two names equal under the collation ("Straße" and "Strasse" are one
// text there, doc/design/sql.md).
const char* const kNames[] = {"Müller", "Mueller", "Maier", "Meyer", "Ärger", "Öztürk", "Zoë", "Straße", "Bäcker", "Becker", "ß", "Übel", "Anna", "anna"};
const char* const kPlaces[] = {"Berlin", "Bärlin", "Köln", "Koeln", "München", "Graz", "Zürich", "Wien"};
const double kAmounts[] = {-3.5, 0, 1.25, 10, 99.5, 1000, 10.75, 2};

class SqlDifferentialTest : public integration::SessionDatabase {
protected:
  void SetUp() override {
    NvxRegisterAliasRelation();
    Create(NewTable("Kunden", {Column("Nr", ctLongInt, 0, {}, kNvxColNullable), Column("Name", ctString, 30, {}, kNvxColNullable),
                               Column("Ort", ctWideString, 20, {}, kNvxColNullable),
                               Column("Umsatz", ctFloat, 2, {}, kNvxColNullable),
                               Column("Stufe", ctLongInt, 0, {}, kNvxColNullable)}));
    Create(NewTable("Auftraege", {Column("Nr", ctLongInt, 0, {}, kNvxColNullable),
                                  Column("KundeNr", ctLongInt, 0, {}, kNvxColNullable),
                                  Column("Betrag", ctFloat, 2, {}, kNvxColNullable),
                                  Column("Art", ctString, 10, {}, kNvxColNullable)}));
    sqlite.Exec("CREATE TABLE Kunden (Nr INTEGER, Name TEXT, Ort TEXT, Umsatz REAL, Stufe INTEGER)");
    sqlite.Exec("CREATE TABLE Auftraege (Nr INTEGER, KundeNr INTEGER, Betrag REAL, Art TEXT)");
    for (int nr = 1; nr <= 40; ++nr)
      Insert("INSERT INTO Kunden VALUES (" + std::to_string(nr) + ", " + Maybe(Text(Pick(kNames))) + ", " +
             Maybe(Text(Pick(kPlaces))) + ", " + Maybe(Number(Pick(kAmounts))) + ", " +
             Maybe(std::to_string(Below(6))) + ")");
    // Indexes the planner may choose; others it makes as it needs them.
    for (const char* index : {"CREATE INDEX NachName ON Kunden (Name)", "CREATE INDEX NachKunde ON Auftraege (KundeNr, Betrag)",
                              "CREATE INDEX NachStufe ON Kunden (Stufe DESC)"}) {
      TNvxStatement statement(S());
      ASSERT_EQ(statement.Parse(NvxUtf8ToUtf16(index)), 0);
      ASSERT_EQ(statement.Prepare(), 0) << Error();
      ASSERT_EQ(statement.Execute(), 0) << index << ": " << Error();
    }
    for (int nr = 1; nr <= 90; ++nr)
      Insert("INSERT INTO Auftraege VALUES (" + std::to_string(nr) + ", " + Maybe(std::to_string(1 + Below(46))) +
             ", " + Maybe(Number(Pick(kAmounts))) + ", " + Maybe(Text(Below(2) ? "Bar" : "Karte")) + ")");
  }

  void Insert(const std::string& Sql) {
    sqlite.Exec(Sql);
    TNvxStatement statement(S());
    ASSERT_EQ(statement.Parse(NvxUtf8ToUtf16(Sql)), 0) << Sql;
    ASSERT_EQ(statement.Prepare(), 0) << Sql << ": " << Error();
    ASSERT_EQ(statement.Execute(), 1) << Sql << ": " << Error();
  }

  // The engine's rows of a query, or the failure as one row.
  TRowTexts EngineRows(const std::string& Sql, bool IndexRanges) {
    TNvxStatement statement(S());
    statement.IndexRanges = IndexRanges;
    if (statement.Parse(NvxUtf8ToUtf16(Sql)) != 0 || statement.Prepare() < 0 || statement.Execute() < 0)
      return {"error: " + NvxAnsiToUtf8(Services().GetErrorText())};
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    TRowTexts rows;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t n = 1; n <= result.GetRecordCount(); ++n) {
      if (result.ReadRecord(n, record.data()).Failed()) return {"error: row " + std::to_string(n)};
      std::string row;
      for (int16_t column = 1; column <= result.ColumnCount(); ++column) {
        TNvxVariant value;
        result.GetFieldAsVariant(record.data(), column, value);
        if (column > 1) row += "|";
        if (value.IsNull()) row += "NULL";
        else if (value.Kind() == kNvxVarString) row += NvxUtf16ToUtf8(value.Text());
        else row += Number(static_cast<double>(value.ToFloat()));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // ---- the generator
  int Below(int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); }
  template <class T, size_t N>
  T Pick(T (&Items)[N]) { return Items[Below(static_cast<int>(N))]; }
  static std::string Text(const std::string& Value) { return "'" + Value + "'"; }
  // NULL one time in six.
  std::string Maybe(const std::string& Value) { return Below(6) == 0 ? "NULL" : Value; }
  std::string Comparison() {
    static const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    return Pick(ops);
  }

  // A predicate over the columns of a Kunden row qualified by K (empty: bare).
  std::string KundenAtom(const std::string& K) {
    const std::string q = K.empty() ? "" : K + ".";
    switch (Below(12)) {
      case 0: return q + "Nr " + Comparison() + " " + std::to_string(Below(45));
      case 1: return q + "Umsatz " + Comparison() + " " + Number(Pick(kAmounts));
      case 2: return q + "Stufe " + Comparison() + " " + std::to_string(Below(6));
      case 3: return q + "Name " + (Below(2) ? "=" : "<>") + " " + Text(Pick(kNames));
      case 4: return q + (Below(2) ? "Ort" : "Umsatz") + (Below(2) ? " IS NULL" : " IS NOT NULL");
      case 5: return q + "Stufe BETWEEN " + std::to_string(Below(3)) + " AND " + std::to_string(2 + Below(4));
      case 6: return q + "Nr " + (Below(3) == 0 ? "NOT " : "") + "IN (" + std::to_string(Below(40)) + ", " +
                     std::to_string(Below(40)) + ", " + std::to_string(Below(40)) + ")";
      case 7: return q + "Stufe " + (Below(2) ? "NOT " : "") + "IN (1, NULL, 3)";
      case 8: {
        static const char* const patterns[] = {"M%", "%er", "_a%", "Ä%", "%ß%", "Stra_e", "Z%", "%"};
        return q + "Name " + (Below(4) == 0 ? "NOT " : "") + "LIKE " + Text(Pick(patterns));
      }
      case 9: return q + "Ort " + (Below(2) ? "=" : "<>") + " " + Text(Pick(kPlaces));
      case 10: return q + "Umsatz + " + q + "Stufe " + Comparison() + " " + std::to_string(Below(20));
      default: return q + "Nr * 2 " + Comparison() + " " + q + "Stufe * 10";
    }
  }
  std::string AuftragAtom(const std::string& A) {
    switch (Below(5)) {
      case 0: return A + ".Betrag " + Comparison() + " " + Number(Pick(kAmounts));
      case 1: return A + ".Art " + (Below(2) ? "=" : "<>") + " 'Bar'";
      case 2: return A + ".KundeNr" + (Below(2) ? " IS NULL" : " IS NOT NULL");
      case 3: return A + ".Nr " + Comparison() + " " + std::to_string(Below(90));
      default: return A + ".Betrag BETWEEN 0 AND " + std::to_string(Below(200));
    }
  }
  // Atoms joined by AND and OR, some negated or in brackets.
  std::string Condition(const std::function<std::string()>& Atom, int Depth = 0) {
    std::string text = Atom();
    if (Below(4) == 0) text = "NOT (" + text + ")";
    if (Depth < 2 && Below(3) > 0)
      text = (Below(2) ? "(" + text + ")" : text) + (Below(2) ? " AND " : " OR ") + Condition(Atom, Depth + 1);
    return text;
  }

  struct TQuery {
    std::string Engine;
    std::string Sqlite;
    bool Ordered = false;
  };
  TQuery SingleTable() {
    static const char* const lists[] = {"*", "Nr, Name", "Name, Umsatz, Nr", "Nr, Stufe * 2", "Ort, Nr + Stufe",
                                        "Nr, Umsatz - 1.5"};
    const std::string list = Pick(lists);
    std::string where = Below(8) == 0 ? "" : " WHERE " + Condition([&] { return KundenAtom(Below(2) ? "" : "Kunden"); });
    TQuery query{"SELECT " + list + " FROM Kunden" + where, "SELECT " + list + " FROM Kunden" + where};
    if (Below(3) == 0) {
      const std::string top = std::to_string(1 + Below(12));
      const std::string order = std::string(" ORDER BY Nr") + (Below(2) ? " DESC" : "");
      const std::string ordered = list == "*" ? list : "Nr, " + list; // "*" stands alone
      query.Engine = "SELECT TOP " + top + " " + ordered + " FROM Kunden" + where + order;
      query.Sqlite = "SELECT " + ordered + " FROM Kunden" + where + order + " LIMIT " + top;
      query.Ordered = true;
    }
    return query;
  }
  TQuery Join() {
    static const char* const kinds[] = {"JOIN", "INNER JOIN", "LEFT JOIN", "LEFT OUTER JOIN", "RIGHT JOIN",
                                        "FULL OUTER JOIN"};
    std::string on = "k.Nr = a.KundeNr";
    if (Below(3) == 0) on += " AND " + (Below(2) ? KundenAtom("k") : AuftragAtom("a"));
    std::string where;
    if (Below(4) > 0)
      where = " WHERE " + Condition([&] { return Below(2) ? KundenAtom("k") : AuftragAtom("a"); });
    std::string sql;
    switch (Below(8)) {
      case 0:
        sql = "SELECT k.Nr, a.Nr, a.Betrag FROM Kunden k, Auftraege a WHERE k.Nr = a.KundeNr" +
              (where.empty() ? "" : " AND (" + where.substr(7) + ")");
        break;
      case 1:
        sql = "SELECT k.Nr, k2.Nr, k.Stufe FROM Kunden k JOIN Kunden k2 ON k.Stufe = k2.Stufe AND k.Nr < k2.Nr" +
              (Below(2) ? " WHERE " + Condition([&] { return KundenAtom(Below(2) ? "k" : "k2"); }) : "");
        break;
      case 2:
        sql = "SELECT k.Name, a.Nr, b.Nr FROM Kunden k JOIN Auftraege a ON k.Nr = a.KundeNr " +
              std::string(Below(2) ? "LEFT JOIN" : "JOIN") + " Auftraege b ON b.KundeNr = k.Nr AND a.Nr < b.Nr" + where;
        break;
      default:
        sql = "SELECT k.Nr, k.Name, a.Nr, a.Betrag FROM Kunden k " + std::string(Pick(kinds)) + " Auftraege a ON " + on +
              where;
    }
    return {sql, sql};
  }

  TQuery Grouped() {
    const auto where = [&] { return Below(3) == 0 ? std::string() : " WHERE " + Condition([&] { return KundenAtom(""); }); };
    std::string sql;
    switch (Below(7)) {
      case 0: {
        const std::string having = Below(2) ? "" : " HAVING COUNT(*) > " + std::to_string(Below(8));
        sql = "SELECT Stufe, COUNT(*), SUM(Umsatz) FROM Kunden" + where() + " GROUP BY Stufe" + having;
        break;
      }
      case 1: sql = "SELECT Ort, COUNT(Umsatz), MIN(Nr), MAX(Umsatz), AVG(Stufe) FROM Kunden" + where() + " GROUP BY Ort"; break;
      case 2: sql = "SELECT COUNT(*), COUNT(Ort), SUM(Stufe), MAX(Nr) FROM Kunden" + where(); break;
      case 3: sql = std::string("SELECT DISTINCT ") + (Below(2) ? "Stufe" : "Ort, Stufe") + " FROM Kunden" + where(); break;
      case 4: sql = "SELECT DISTINCT Name FROM Kunden" + where(); break;
      case 5:
        sql = "SELECT k.Nr, COUNT(a.Nr), SUM(a.Betrag) FROM Kunden k LEFT JOIN Auftraege a ON k.Nr = a.KundeNr" +
              std::string(Below(2) ? " WHERE " + AuftragAtom("a") : "") + " GROUP BY k.Nr" +
              (Below(2) ? " HAVING SUM(a.Betrag) > " + std::to_string(Below(50)) : "");
        break;
      default: {
        const std::string top = std::to_string(1 + Below(4));
        const std::string body = "Stufe, COUNT(*) FROM Kunden WHERE Stufe IS NOT NULL GROUP BY Stufe ORDER BY Stufe" +
                                 std::string(Below(2) ? " DESC" : "");
        return {"SELECT TOP " + top + " " + body, "SELECT " + body + " LIMIT " + top, true};
      }
    }
    return {sql, sql};
  }

  // Set operations of two or three operands in the forms both read alike
  // (sqlite3 gives INTERSECT no precedence and knows no EXCEPT ALL or
  // INTERSECT ALL; those are covered in NvxStatementTest).
  TQuery SetOperation() {
    const auto operand = [&] {
      switch (Below(3)) {
        case 0: return "SELECT Stufe, Ort FROM Kunden WHERE " + Condition([&] { return KundenAtom(""); });
        case 1: return "SELECT Stufe, Art FROM Auftraege a JOIN Kunden k ON k.Nr = a.KundeNr WHERE " + AuftragAtom("a");
        default: return std::string("SELECT Stufe, Name FROM Kunden WHERE Nr < ") + std::to_string(Below(40));
      }
    };
    static const char* const operators[] = {" UNION ", " UNION ALL ", " EXCEPT ", " INTERSECT "};
    std::string sql = operand() + Pick(operators) + operand();
    if (Below(3) == 0) sql += std::string(Below(2) ? " UNION " : " EXCEPT ") + operand();
    return {sql, sql};
  }

  // Sub-query predicates, correlated or not. NOT IN and ALL only meet
  // sub-queries without NULLs: there the engine's rewrite into NOT EXISTS
  // differs from standard SQL (doc/design/sql.md).
  TQuery SubQuery() {
    const std::string inner = Below(2) ? " AND " + AuftragAtom("a") : "";
    std::string predicate;
    std::string peer; // sqlite3 has no ALL, ANY or SOME: its own form of the same predicate
    switch (Below(7)) {
      case 0: predicate = "Nr IN (SELECT KundeNr FROM Auftraege a WHERE a.Betrag > " + std::to_string(Below(100)) + ")"; break;
      case 1: predicate = "Nr NOT IN (SELECT KundeNr FROM Auftraege a WHERE KundeNr IS NOT NULL" + inner + ")"; break;
      case 2: predicate = "EXISTS (SELECT Nr FROM Auftraege a WHERE a.KundeNr = Kunden.Nr" + inner + ")"; break;
      case 3: predicate = "NOT EXISTS (SELECT Nr FROM Auftraege a WHERE a.KundeNr = Kunden.Nr" + inner + ")"; break;
      case 4: {
        const std::string from = "FROM Auftraege a WHERE Betrag IS NOT NULL AND a.KundeNr = Kunden.Nr";
        predicate = "Umsatz IS NOT NULL AND Umsatz > ALL (SELECT Betrag " + from + ")";
        peer = "Umsatz IS NOT NULL AND NOT EXISTS (SELECT Betrag " + from + " AND Betrag >= Umsatz)";
        break;
      }
      case 5: {
        const std::string query = "(SELECT KundeNr FROM Auftraege a WHERE a.Nr < " + std::to_string(Below(90)) + ")";
        predicate = "Stufe = " + std::string(Below(2) ? "ANY " : "SOME ") + query;
        peer = "Stufe IN " + query;
        break;
      }
      default: predicate = "Nr IN (SELECT k2.Stufe FROM Kunden k2 WHERE k2.Ort = Kunden.Ort)"; break;
    }
    if (peer.empty()) peer = predicate;
    const std::string more = Below(2) ? " AND " + KundenAtom("") : std::string();
    return {"SELECT Nr, Name FROM Kunden WHERE " + predicate + more, "SELECT Nr, Name FROM Kunden WHERE " + peer + more};
  }

  SqliteSide sqlite;
  std::mt19937 random{20261213};
};

TEST_F(SqlDifferentialTest, SelectsGiveTheRowsSqliteGives) {
  constexpr int kQueries = 450;
  int differing = 0;
  int withRows = 0;
  for (int i = 0; i < kQueries; ++i) {
    const TQuery query = i % 9 < 3   ? SingleTable()
                         : i % 9 == 3 ? Grouped()
                         : i % 9 == 4 ? SetOperation()
                         : i % 9 == 5 ? SubQuery()
                                      : Join();
    TRowTexts expected = sqlite.Query(query.Sqlite);
    TRowTexts actual = EngineRows(query.Engine, true);
    // Index ranges only narrow what is read: without them, the same rows.
    TRowTexts unranged = EngineRows(query.Engine, false);
    if (!query.Ordered) {
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
      std::sort(unranged.begin(), unranged.end());
    }
    withRows += expected.empty() ? 0 : 1;
    if (expected == actual && actual == unranged) continue;
    ++differing;
    ADD_FAILURE() << query.Engine << "\n  sqlite: " << expected.size() << " rows"
                  << (expected.empty() ? "" : ", first " + expected.front()) << "\n  engine: " << actual.size()
                  << " rows" << (actual.empty() ? "" : ", first " + actual.front())
                  << "\n  engine without index ranges: " << unranged.size() << " rows";
    if (differing >= 10) break;
  }
  // The generator must not drift into conditions that hold nowhere.
  EXPECT_GT(withRows, kQueries / 2);
}

} // namespace
