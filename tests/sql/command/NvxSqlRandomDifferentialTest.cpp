// Random statements in the engine and in sqlite3 over the same small tables:
// NULLs in every column but the row numbers, duplicates, negative numbers
// and texts. Queries (WHERE with AND, OR, NOT, IN, BETWEEN, LIKE, IS NULL;
// inner and left joins of up to four tables, written with JOIN or in the
// FROM list; GROUP BY with HAVING; DISTINCT; sub-queries with IN, NOT IN,
// EXISTS, ANY and ALL, correlated or not; UNION, EXCEPT, INTERSECT; ORDER BY
// with TOP) must give the same rows, as multisets, in order where ORDER BY
// and TOP fix it. INSERT, UPDATE and DELETE (with conditions and
// sub-queries) must report the same count and leave the same table.
//
// One run takes the fixed seed and a new one; NVX_SQL_DIFF_SEED sets the
// second. A difference names the seed, the statement and both answers.
//
// The generator writes only what both dialects read alike; where they read
// the same thing differently it stays clear (doc/design/sql.md, "Deviations
// from standard SQL that users see"):
// - "/" of two integers gives a real here, an integer there: no "/";
// - "-" is a name character here: every minus stands between blanks;
// - texts compare under the collation here, by bytes there: lower-case
//   ASCII letters only, where both orders agree;
// - ANY, ALL and SOME are not sqlite3's: x = ANY (q) is x IN (q) there and
//   x <> ALL (q) is x NOT IN (q);
// - TOP n is sqlite3's LIMIT n; ORDER BY names columns of the result;
// - sqlite3 takes INTERSECT as it comes, here it binds tighter: one set
//   operator per query;
// - sqlite3's UPDATE lets a sub-query over the table it changes see the
//   rows it changed before; here the WHERE reads the table as it was (as
//   standard SQL has it): the sub-queries of a data change read other tables.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "foundation/NvxPageMan.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/SqliteSide.h"

namespace {

using sqltest::TRowTexts;

// A statement in both dialects.
struct TStatement {
  TStatement(std::string EngineText, std::string SqliteText, bool IsOrdered = false, std::string ChangedTable = {})
      : Engine(std::move(EngineText)), Sqlite(std::move(SqliteText)), Ordered(IsOrdered), Changed(std::move(ChangedTable)) {}
  std::string Engine;
  std::string Sqlite;
  bool Ordered;        // the rows' order is fixed
  std::string Changed; // the table a data change writes; empty for a query
};

// The tables: the same on both sides. Each has a row number "id", never NULL
// and never repeated, by which ORDER BY fixes an order.
struct TTable {
  const char* Name;
  const char* Columns; // as CREATE TABLE writes them
  std::vector<char> Kinds; // i integer, t text, f real; the columns after id
  std::vector<const char*> Names;
};
const TTable kTables[] = {
    {"t1", "(id INTEGER, a INTEGER, b INTEGER, c VARCHAR(8), d FLOAT)", {'i', 'i', 't', 'f'}, {"a", "b", "c", "d"}},
    {"t2", "(id INTEGER, a INTEGER, b INTEGER, c VARCHAR(8))", {'i', 'i', 't'}, {"a", "b", "c"}},
    {"t3", "(id INTEGER, x INTEGER, y INTEGER, c VARCHAR(8))", {'i', 'i', 't'}, {"x", "y", "c"}},
    {"t4", "(id INTEGER, x INTEGER, d FLOAT)", {'i', 'f'}, {"x", "d"}},
};
constexpr int kRowsPerTable[] = {12, 10, 8, 6};
const char* const kIndexes[] = {"CREATE INDEX t1a ON t1 (a)", "CREATE INDEX t3xy ON t3 (x, y)",
                                "CREATE INDEX t2c ON t2 (c)"};

class Generator {
public:
  explicit Generator(uint32_t Seed) : random_(Seed) {}

  int Below(int N) { return static_cast<int>(random_() % static_cast<uint32_t>(N)); }
  bool OneIn(int N) { return Below(N) == 0; }
  template <class T>
  const T& Pick(const std::vector<T>& Items) { return Items[static_cast<size_t>(Below(static_cast<int>(Items.size())))]; }

  // ---- values
  std::string Integer() { return std::to_string(Below(9) - 3); }
  std::string Text() {
    static const std::vector<std::string> texts = {"'a'", "'b'", "'ab'", "'ba'", "'bb'", "'x'"};
    return Pick(texts);
  }
  std::string Real() {
    static const std::vector<std::string> reals = {"-1.5", "0", "2.25", "3", "-0.75", "1"};
    return Pick(reals);
  }
  std::string Value(char Kind) { return Kind == 'i' ? Integer() : Kind == 't' ? Text() : Real(); }
  std::string Maybe(char Kind) { return OneIn(5) ? "NULL" : Value(Kind); }

  std::string Row(const TTable& Table, int Id) {
    std::string row = "INSERT INTO " + std::string(Table.Name) + " VALUES (" + std::to_string(Id);
    for (const char kind : Table.Kinds) row += ", " + Maybe(kind);
    return row + ")";
  }

  // ---- a table in a query: its name and the qualifier its columns take
  struct TUse {
    const TTable* Table;
    std::string Qualifier;
  };
  static bool Has(const TUse& Use, char Kind) {
    return std::find(Use.Table->Kinds.begin(), Use.Table->Kinds.end(), Kind) != Use.Table->Kinds.end();
  }
  // A column of the table, qualified: of Kind (any for 0; the row number
  // when the table has none of it), its kind in Found.
  std::string Column(const TUse& Use, char Kind = 0, char* Found = nullptr) {
    std::vector<size_t> fits;
    for (size_t i = 0; i < Use.Table->Kinds.size(); ++i)
      if (Kind == 0 || Use.Table->Kinds[i] == Kind) fits.push_back(i);
    if (Found != nullptr) *Found = 'i';
    if (fits.empty()) return Use.Qualifier + ".id";
    const size_t at = Pick(fits);
    if (Found != nullptr) *Found = Use.Table->Kinds[at];
    return Use.Qualifier + "." + Use.Table->Names[at];
  }
  // A column of a kind that compares with Kind: numbers with numbers.
  std::string Alike(const TUse& Use, char Kind) {
    if (Kind == 't') return Has(Use, 't') ? Column(Use, 't') : Text();
    return Column(Use, OneIn(3) && Has(Use, 'f') ? 'f' : 'i');
  }
  std::string Comparison() {
    static const std::vector<std::string> ops = {"=", "<>", "<", "<=", ">", ">="};
    return Pick(ops);
  }

  // A predicate over the tables in Uses; Depth bounds sub-queries.
  TStatement Predicate(const std::vector<TUse>& Uses, int Depth) {
    const TUse& use = Pick(Uses);
    char kind = 0;
    const std::string column = Column(use, 0, &kind);
    const auto same = [&](std::string Text) { return TStatement{Text, Text}; };
    switch (Below(Depth > 0 ? 13 : 10)) {
      case 0:
      case 1: return same(column + " " + Comparison() + " " + Value(kind));
      case 2: return same(column + " " + Comparison() + " " + Alike(Pick(Uses), kind));
      case 3: return same(column + (OneIn(2) ? " IS NULL" : " IS NOT NULL"));
      case 4: {
        std::string list = Value(kind);
        for (int n = Below(3); n >= 0; --n) list += ", " + (OneIn(4) ? std::string("NULL") : Value(kind));
        return same(column + (OneIn(3) ? " NOT IN (" : " IN (") + list + ")");
      }
      case 5: {
        if (kind == 't') return same(column + (OneIn(3) ? " NOT" : "") + " BETWEEN 'a' AND 'b'");
        const int low = Below(5) - 3;
        return same(column + (OneIn(3) ? " NOT" : "") + " BETWEEN " + std::to_string(low) + " AND " +
                    std::to_string(low + Below(4)));
      }
      case 6: {
        static const std::vector<std::string> patterns = {"'a%'", "'%b'", "'_a'", "'%'", "'b_'", "'a'"};
        const std::string text = Has(use, 't') ? Column(use, 't') : Text();
        return same(text + (OneIn(3) ? " NOT LIKE " : " LIKE ") + Pick(patterns));
      }
      case 7: {
        const std::string number = Column(use, 'i');
        return same(number + " + " + Column(Pick(Uses), 'i') + " " + Comparison() + " " + Integer());
      }
      case 8: return same("-" + Column(use, 'i') + " " + Comparison() + " " + Integer());
      case 9: return same(Column(use, 'i') + " * 2 - 1 " + Comparison() + " " + Integer());
      default: return SubQueryPredicate(Uses, Depth - 1);
    }
  }

  // A condition of predicates joined by AND and OR, some negated.
  TStatement Condition(const std::vector<TUse>& Uses, int Depth) {
    TStatement condition = Predicate(Uses, Depth);
    if (OneIn(5)) condition = {"NOT (" + condition.Engine + ")", "NOT (" + condition.Sqlite + ")"};
    for (int more = Below(3); more > 0; --more) {
      const TStatement next = Predicate(Uses, Depth);
      const std::string joint = OneIn(2) ? " AND " : " OR ";
      const bool bracket = OneIn(3);
      condition = {(bracket ? "(" + condition.Engine + ")" : condition.Engine) + joint + next.Engine,
                   (bracket ? "(" + condition.Sqlite + ")" : condition.Sqlite) + joint + next.Sqlite};
    }
    return condition;
  }

  // IN, NOT IN, EXISTS, NOT EXISTS, = ANY and <> ALL over another table,
  // correlated with the outer tables or not.
  TStatement SubQueryPredicate(const std::vector<TUse>& Outer, int Depth) {
    const TUse& outer = Pick(Outer);
    const TTable* table = &kTables[Below(4)];
    while (table == changing_) table = &kTables[Below(4)];
    const TUse inner{table, "s" + std::to_string(++subQueries_)};
    TStatement condition{"", ""};
    if (OneIn(2)) condition = Condition({inner}, Depth);
    if (OneIn(2)) {
      const std::string link = Column(inner, 'i') + " " + Comparison() + " " + Column(outer, 'i');
      condition = condition.Engine.empty() ? TStatement{link, link}
                                           : TStatement{link + " AND (" + condition.Engine + ")",
                                                        link + " AND (" + condition.Sqlite + ")"};
    }
    const std::string from = std::string(" FROM ") + inner.Table->Name + " " + inner.Qualifier;
    const auto query = [&](const std::string& Item, const std::string& Condition) {
      return "(SELECT " + Item + from + (Condition.empty() ? "" : " WHERE " + Condition) + ")";
    };
    const bool texts = OneIn(4) && Has(outer, 't') && Has(inner, 't');
    const std::string left = Column(outer, texts ? 't' : 'i');
    const std::string item = Column(inner, texts ? 't' : 'i');
    switch (Below(6)) {
      case 0: return {left + " IN " + query(item, condition.Engine), left + " IN " + query(item, condition.Sqlite)};
      case 1:
        return {left + " NOT IN " + query(item, condition.Engine), left + " NOT IN " + query(item, condition.Sqlite)};
      case 2: return {"EXISTS " + query("*", condition.Engine), "EXISTS " + query("*", condition.Sqlite)};
      case 3: return {"NOT EXISTS " + query(item, condition.Engine), "NOT EXISTS " + query(item, condition.Sqlite)};
      case 4: return {left + " = ANY " + query(item, condition.Engine), left + " IN " + query(item, condition.Sqlite)};
      default:
        return {left + " <> ALL " + query(item, condition.Engine), left + " NOT IN " + query(item, condition.Sqlite)};
    }
  }

  // A value of the select list over Uses.
  std::string Item(const std::vector<TUse>& Uses) {
    const TUse& use = Pick(Uses);
    switch (Below(9)) {
      case 0: return Column(use, 'i') + " + " + Column(Pick(Uses), 'i');
      case 1: return Column(use, 'i') + " - " + Integer();
      case 2: return "-" + Column(use, 'i');
      case 3: return (Has(use, 't') ? Column(use, 't') : Text()) + " || 'z'";
      case 4: return "CASE WHEN " + Column(use, 'i') + " > 0 THEN " + (Has(use, 't') ? Column(use, 't') : Text()) + " ELSE 'n' END";
      case 5: return Column(use, 'i') + " * 3";
      default: return Column(use);
    }
  }
  std::string Items(const std::vector<TUse>& Uses) {
    std::string items = Item(Uses);
    for (int more = Below(3); more > 0; --more) items += ", " + Item(Uses);
    return items;
  }

  // ---- queries
  std::vector<TUse> Tables(int Count) {
    std::vector<TUse> uses;
    for (int i = 0; i < Count; ++i) uses.push_back({&kTables[Below(4)], "q" + std::to_string(i + 1)});
    return uses;
  }
  static std::string FromItem(const TUse& Use) { return std::string(Use.Table->Name) + " " + Use.Qualifier; }

  TStatement SingleTable() {
    const std::vector<TUse> uses = Tables(1);
    const TStatement where = Condition(uses, 1);
    const std::string from = " FROM " + FromItem(uses[0]) + " WHERE ";
    if (OneIn(3)) {
      const std::string top = std::to_string(1 + Below(6));
      const std::string items = uses[0].Qualifier + ".id, " + Items(uses);
      const std::string order = " ORDER BY id" + std::string(OneIn(2) ? " DESC" : "");
      return {"SELECT TOP " + top + " " + items + from + where.Engine + order,
              "SELECT " + items + from + where.Sqlite + order + " LIMIT " + top, true};
    }
    const std::string items = OneIn(5) ? "*" : Items(uses);
    return {"SELECT " + items + from + where.Engine, "SELECT " + items + from + where.Sqlite};
  }

  // Two to four tables joined by JOIN ... ON (inner or left) or in the FROM
  // list with their conditions in WHERE.
  TStatement Join() {
    const std::vector<TUse> uses = Tables(2 + Below(3));
    const auto link = [&](size_t I) {
      const TUse& earlier = uses[static_cast<size_t>(Below(static_cast<int>(I)))];
      return Column(uses[I], 'i') + " = " + Column(earlier, 'i');
    };
    std::string from;
    TStatement where{"", ""};
    if (OneIn(2)) {
      from = FromItem(uses[0]);
      for (size_t i = 1; i < uses.size(); ++i)
        from += std::string(OneIn(3) ? " LEFT JOIN " : " JOIN ") + FromItem(uses[i]) + " ON " + link(i) +
                (OneIn(4) ? " AND " + Column(uses[i], 'i') + " > " + Integer() : "");
      if (OneIn(2)) where = Condition(uses, 0);
    } else {
      from = FromItem(uses[0]);
      std::string links;
      for (size_t i = 1; i < uses.size(); ++i) {
        from += ", " + FromItem(uses[i]);
        links += (i > 1 ? " AND " : "") + link(i);
      }
      where = {links, links};
      if (OneIn(2)) {
        const TStatement more = Condition(uses, 0);
        where = {links + " AND (" + more.Engine + ")", links + " AND (" + more.Sqlite + ")"};
      }
    }
    const std::string items = uses.front().Qualifier + ".id, " + Items(uses);
    const auto text = [&](const std::string& Where) {
      return "SELECT " + items + " FROM " + from + (Where.empty() ? "" : " WHERE " + Where);
    };
    return {text(where.Engine), text(where.Sqlite)};
  }

  TStatement Grouped() {
    const std::vector<TUse> uses = Tables(OneIn(3) ? 2 : 1);
    const TUse& use = uses[0];
    std::string from = " FROM " + FromItem(use);
    if (uses.size() == 2)
      from += " LEFT JOIN " + FromItem(uses[1]) + " ON " + Column(uses[1], 'i') + " = " + Column(use, 'i');
    const TStatement where = OneIn(2) ? Condition(uses, 1) : TStatement{"", ""};
    const auto withWhere = [&](const std::string& Where) { return Where.empty() ? from : from + " WHERE " + Where; };
    const std::string key = OneIn(3) && Has(use, 't') ? Column(use, 't') : Column(use, 'i');
    const std::string other = Column(Pick(uses), 'i');
    static const std::vector<std::string> aggregates = {"COUNT(*)", "COUNT(#)", "SUM(#)", "MIN(#)", "MAX(#)"};
    const auto aggregate = [&] {
      std::string text = Pick(aggregates);
      if (const size_t at = text.find('#'); at != std::string::npos) text.replace(at, 1, other);
      return text;
    };
    switch (Below(4)) {
      case 0: {
        const std::string items = key + ", " + aggregate() + ", " + aggregate();
        const std::string having = OneIn(2) ? " HAVING " + aggregate() + " > " + std::to_string(Below(3)) : "";
        return {"SELECT " + items + withWhere(where.Engine) + " GROUP BY " + key + having,
                "SELECT " + items + withWhere(where.Sqlite) + " GROUP BY " + key + having};
      }
      case 1: {
        const std::string items = aggregate() + ", " + aggregate();
        return {"SELECT " + items + withWhere(where.Engine), "SELECT " + items + withWhere(where.Sqlite)};
      }
      default: {
        const std::string items = OneIn(2) ? key : key + ", " + other;
        return {"SELECT DISTINCT " + items + withWhere(where.Engine), "SELECT DISTINCT " + items + withWhere(where.Sqlite)};
      }
    }
  }

  // Two select blocks of an integer and a text column joined by one set operator.
  TStatement SetOperation() {
    const auto operand = [&] {
      const std::vector<TUse> uses = Tables(1);
      const TStatement where = Condition(uses, 0);
      const std::string items = Column(uses[0], 'i') + ", " + (Has(uses[0], 't') ? Column(uses[0], 't') : Text());
      const std::string from = " FROM " + FromItem(uses[0]) + " WHERE ";
      return TStatement{"SELECT " + items + from + where.Engine, "SELECT " + items + from + where.Sqlite};
    };
    static const std::vector<std::string> operators = {" UNION ", " UNION ALL ", " EXCEPT ", " INTERSECT "};
    const std::string op = Pick(operators);
    const TStatement a = operand();
    const TStatement b = operand();
    return {a.Engine + op + b.Engine, a.Sqlite + op + b.Sqlite};
  }

  TStatement Query() {
    switch (Below(10)) {
      case 0:
      case 1:
      case 2: return SingleTable();
      case 3:
      case 4:
      case 5: return Join();
      case 6:
      case 7: return Grouped();
      default: return SetOperation();
    }
  }

  // ---- data changes
  TStatement Change(int& NextId) {
    const TTable& table = kTables[Below(4)];
    // The sub-queries read other tables (above).
    changing_ = &table;
    struct TDone {
      const TTable*& Changing;
      ~TDone() { Changing = nullptr; }
    } done{changing_};
    const std::vector<TUse> uses{{&table, table.Name}};
    const std::string name = table.Name;
    switch (Below(6)) {
      case 0: {
        const std::string row = Row(table, NextId++);
        return {row, row, false, name};
      }
      case 1: {
        // The rows of another table of the same first columns, under new numbers.
        const TTable& source = kTables[Below(2) == 0 ? 0 : 1];
        const std::vector<TUse> from{{&source, "r"}};
        changing_ = &kTables[1];
        const TStatement where = Condition(from, 1);
        const std::string select = "SELECT r.id + " + std::to_string(NextId) + ", r.a, r.b, r.c FROM " + source.Name + " r WHERE ";
        NextId += 100;
        const std::string head = "INSERT INTO t2 (id, a, b, c) ";
        return {head + select + where.Engine, head + select + where.Sqlite, false, "t2"};
      }
      case 2:
      case 3: {
        const TStatement where = Condition(uses, 1);
        const size_t at = static_cast<size_t>(Below(static_cast<int>(table.Kinds.size())));
        const std::string column = table.Names[at];
        const char kind = table.Kinds[at];
        std::string value;
        switch (Below(4)) {
          case 0: value = "NULL"; break;
          case 1: value = Value(kind); break;
          default: value = kind == 'i' ? (OneIn(2) ? "-" + column : column + " + 1") : Value(kind);
        }
        const std::string head = "UPDATE " + name + " SET " + column + " = " + value;
        return {head + " WHERE " + where.Engine, head + " WHERE " + where.Sqlite, false, name};
      }
      default: {
        const TStatement where = Condition(uses, 1);
        return {"DELETE FROM " + name + " WHERE " + where.Engine, "DELETE FROM " + name + " WHERE " + where.Sqlite, false,
                name};
      }
    }
  }

private:
  std::mt19937 random_;
  int subQueries_ = 0;
  const TTable* changing_ = nullptr; // the table a data change writes
};

class SqlRandomDifferentialTest : public integration::SessionDatabase {
protected:
  void SetUp() override {
    NvxRegisterAliasRelation();
    GetPageManager()->SetSyncOnFlush(false); // answers are compared, not what reaches the disk
  }

  // Parse, Prepare and Execute: the first failing phase's result, else Execute's.
  int32_t Run(const std::string& Text, TNvxStatement& Statement) {
    if (const int32_t parsed = Statement.Parse(NvxUtf8ToUtf16(Text)); parsed != 0) return parsed;
    if (const int32_t prepared = Statement.Prepare(); prepared < 0) return prepared;
    return Statement.Execute();
  }
  void RunBoth(const std::string& Text) {
    sqlite.Exec(Text);
    TNvxStatement statement(S());
    ASSERT_GE(Run(Text, statement), 0) << Text << ": " << Error();
  }

  // Both sides' tables afresh, with the rows of Seed.
  void Fill(uint32_t Seed) {
    Generator rows(Seed);
    for (const TTable& table : kTables) {
      const std::string name = table.Name;
      if (created_) {
        RunBoth("DELETE FROM " + name);
      } else {
        RunBoth("CREATE TABLE " + name + " " + table.Columns);
      }
    }
    if (!created_)
      for (const char* index : kIndexes) RunBoth(index);
    created_ = true;
    for (size_t t = 0; t < std::size(kTables); ++t)
      for (int id = 1; id <= kRowsPerTable[t]; ++id) RunBoth(rows.Row(kTables[t], id));
  }

  // The engine's rows of a query, or the failure as one row.
  TRowTexts EngineRows(const std::string& Sql, bool IndexRanges) {
    TNvxStatement statement(S());
    statement.IndexRanges = IndexRanges;
    if (Run(Sql, statement) < 0) return {"error: " + Error()};
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    TRowTexts rows;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t n = 1; n <= result.GetRecordCount(); ++n) {
      if (result.ReadRecord(n, record.data()).Failed()) return {"error: row " + std::to_string(n) + ": " + Error()};
      std::string row;
      for (int16_t column = 1; column <= result.ColumnCount(); ++column) {
        TNvxVariant value;
        result.GetFieldAsVariant(record.data(), column, value);
        if (column > 1) row += "|";
        if (value.IsNull()) row += "NULL";
        else if (value.Kind() == kNvxVarString) row += NvxUtf16ToUtf8(value.Text());
        else row += sqltest::NumberText(static_cast<double>(value.ToFloat()));
      }
      rows.push_back(row);
    }
    return rows;
  }
  static std::string Shown(const TRowTexts& Rows) {
    std::string text = std::to_string(Rows.size()) + " rows";
    for (size_t i = 0; i < Rows.size() && i < 6; ++i) text += (i == 0 ? ": " : "; ") + Rows[i];
    return text;
  }

  // Runs Count statements from Seed; the number of differences.
  int RunStatements(uint32_t Seed, int Count) {
    Fill(Seed);
    Generator generator(Seed);
    int differences = 0;
    int nextId = 1000;
    for (int i = 0; i < Count && differences < 5; ++i) {
      if (i > 0 && i % 150 == 0) Fill(Seed + static_cast<uint32_t>(i));
      const bool change = generator.OneIn(4);
      const TStatement statement = change ? generator.Change(nextId) : generator.Query();
      const std::string where = "seed " + std::to_string(Seed) + ", statement " + std::to_string(i) + ":\n  " +
                                statement.Engine + "\n  sqlite3: " + statement.Sqlite;
      std::string expected, actual;
      if (statement.Changed.empty()) {
        TRowTexts peer, ours = EngineRows(statement.Engine, true);
        try {
          peer = sqlite.Query(statement.Sqlite);
        } catch (const std::exception& e) {
          ADD_FAILURE() << where << "\n  sqlite3 refuses it: " << e.what();
          ++differences;
          continue;
        }
        if (!statement.Ordered) {
          std::sort(peer.begin(), peer.end());
          std::sort(ours.begin(), ours.end());
        }
        expected = Shown(peer);
        actual = Shown(ours);
        if (peer == ours && i % 4 == 0) {
          // Index ranges only narrow what is read.
          TRowTexts unranged = EngineRows(statement.Engine, false);
          if (!statement.Ordered) std::sort(unranged.begin(), unranged.end());
          if (unranged != ours) actual = "without index ranges " + Shown(unranged);
        }
        if (peer != ours) actual = Shown(ours);
      } else {
        int peerCount = 0;
        try {
          sqlite.Exec(statement.Sqlite);
          peerCount = sqlite.Changes();
        } catch (const std::exception& e) {
          ADD_FAILURE() << where << "\n  sqlite3 refuses it: " << e.what();
          ++differences;
          continue;
        }
        TNvxStatement engine(S());
        const int32_t count = Run(statement.Engine, engine);
        const std::string table = "SELECT * FROM " + statement.Changed;
        TRowTexts peer = sqlite.Query(table), ours = EngineRows(table, true);
        std::sort(peer.begin(), peer.end());
        std::sort(ours.begin(), ours.end());
        expected = std::to_string(peerCount) + " changed, " + Shown(peer);
        actual = (count < 0 ? "error " + std::to_string(count) + " " + Error() : std::to_string(count)) + " changed, " +
                 Shown(ours);
        if (count != peerCount || peer != ours) {
          // Both sides go on from the same rows.
          ADD_FAILURE() << where << "\n  sqlite3: " << expected << "\n  engine:  " << actual;
          ++differences;
          Fill(Seed + static_cast<uint32_t>(i) + 1);
          continue;
        }
      }
      if (expected != actual) {
        ADD_FAILURE() << where << "\n  sqlite3: " << expected << "\n  engine:  " << actual;
        ++differences;
      }
    }
    return differences;
  }

  sqltest::SqliteSide sqlite;
  bool created_ = false;
};

constexpr uint32_t kFixedSeed = 20260621;
constexpr int kStatementsPerSeed = 1000;

TEST_F(SqlRandomDifferentialTest, StatementsGiveWhatSqliteGives) {
  const char* given = std::getenv("NVX_SQL_DIFF_SEED");
  const uint32_t seed = given != nullptr ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10))
                                         : static_cast<uint32_t>(std::random_device{}());
  RecordProperty("seed", std::to_string(seed));
  EXPECT_EQ(RunStatements(kFixedSeed, kStatementsPerSeed), 0) << "seed " << kFixedSeed;
  EXPECT_EQ(RunStatements(seed, kStatementsPerSeed), 0) << "seed " << seed << " (NVX_SQL_DIFF_SEED=" << seed << ")";
}

} // namespace
