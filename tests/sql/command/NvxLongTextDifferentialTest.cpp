// LONGVARCHAR columns beside sqlite3's TEXT over the same rows: equal and
// different texts, texts longer than 255 characters that share their first
// 300, and NULLs. GROUP BY, DISTINCT, the set operations, ORDER BY, IS NULL
// and comparisons take a long text by its whole value and NULL as NULL.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "access/session/NvxAliasRelation.h"
#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "tests/integration/SessionDatabase.h"
#include "tests/sql/support/SqliteSide.h"

namespace {

using sqltest::SqliteSide;
using sqltest::TRowTexts;

// A and B are 301 characters long and differ only in the last one, so a comparison that stops
// anywhere before it would take them for one text. Y differs from both at its first character.
const std::string kLongTextA = std::string(300, 'x') + "a";
const std::string kLongTextB = std::string(300, 'x') + "b";
const std::string kLongTextY = std::string(260, 'y');

// The word NULL stands for SQL's NULL and stays unquoted, so a row cannot hold those four letters
// as its text. Quotes are not doubled: a text given here must contain no apostrophe.
std::string SqlTextOf(const std::string& Text) { return Text == "NULL" ? Text : "'" + Text + "'"; }

class LongTextDifferentialTest : public integration::SessionDatabase {
protected:
  void SetUp() override {
    NvxRegisterAliasRelation();
    for (const char* table : {"Notizen", "Andere"}) {
      Both(std::string("CREATE TABLE ") + table + " (N INTEGER, T LONGVARCHAR)",
           std::string("CREATE TABLE ") + table + " (N INTEGER, T TEXT)");
    }
    // Rows 1 to 9 fall into six groups: "kurz", A and NULL twice each, "anders", B and Y once
    // each.
    const std::string notizen[] = {"kurz",     "kurz", "anders", kLongTextA, kLongTextA,
                                   kLongTextB, "NULL", "NULL",   kLongTextY};
    for (size_t i = 0; i < std::size(notizen); ++i) Insert("Notizen", static_cast<int>(i + 1), notizen[i]);
    // "kurz", B and NULL also occur in Notizen, "neu" does not. So INTERSECT leaves those three,
    // and Notizen EXCEPT Andere leaves "anders", A and Y.
    const std::string andere[] = {"kurz", kLongTextB, "NULL", "neu"};
    for (size_t i = 0; i < std::size(andere); ++i) Insert("Andere", static_cast<int>(i + 1), andere[i]);
  }

  // Runs one step on both sides to keep their rows alike. The two texts differ only where the
  // dialects do, as in the column type. A failed ASSERT leaves just this function, so the caller
  // goes on to its next statement.
  void Both(const std::string& Engine, const std::string& Sqlite) {
    sqlite.Exec(Sqlite);
    TNvxStatement statement(S());
    ASSERT_EQ(statement.Parse(NvxUtf8ToUtf16(Engine)), 0) << Engine;
    ASSERT_GE(statement.Prepare(), 0) << Engine << ": " << Error();
    // Execute may answer with a count of rows, as for INSERT; only a negative result is a failure.
    ASSERT_GE(statement.Execute(), 0) << Engine << ": " << Error();
  }
  void Insert(const std::string& Table, int N, const std::string& Text) {
    const std::string sql = "INSERT INTO " + Table + " VALUES (" + std::to_string(N) + ", " + SqlTextOf(Text) + ")";
    Both(sql, sql);
  }

  // A column of a result row as the sqlite3 side prints it; a long text is
  // read from its chain.
  std::string Cell(TNvxRelation& Result, const std::vector<uint8_t>& Record, int16_t Column) {
    const int16_t type = Result.GetColumnType(Column);
    if (type == ctMemo) {
      // A block reference of 0 is read as NULL, before any attempt to fetch the text.
      if (Result.GetBlockRef(Record.data(), Column) == 0) return "NULL";
      std::string text;
      if (Result.GetMemoText(Record.data(), Column, false, -1, text).Failed()) return "error: " + Error();
      return NvxAnsiToUtf8(text);
    }
    TNvxVariant value;
    Result.GetFieldAsVariant(Record.data(), Column, value);
    if (value.IsNull()) return "NULL";
    if (value.Kind() == kNvxVarString) return NvxUtf16ToUtf8(value.Text());
    // Integers and reals both pass through double and NumberText, so that a number's type does not
    // show in the comparison.
    return sqltest::NumberText(static_cast<double>(value.ToFloat()));
  }
  // A failure comes back as a single row starting with "error: ", so it shows up as a difference
  // from sqlite3's rows and the remaining queries still run.
  TRowTexts EngineRows(const std::string& Sql) {
    TNvxStatement statement(S());
    if (statement.Parse(NvxUtf8ToUtf16(Sql)) != 0 || statement.Prepare() < 0 || statement.Execute() < 0)
      return {"error: " + Error()};
    TNvxRelation& result = *S().RelationBySlot(statement.ResultSlot());
    TRowTexts rows;
    std::vector<uint8_t> record(static_cast<size_t>(result.GetRecordSize()));
    for (int32_t n = 1; n <= result.GetRecordCount(); ++n) {
      if (result.ReadRecord(n, record.data()).Failed()) return {"error: row " + std::to_string(n)};
      std::string row;
      for (int16_t column = 1; column <= result.ColumnCount(); ++column)
        row += (column > 1 ? "|" : "") + Cell(result, record, column);
      rows.push_back(row);
    }
    return rows;
  }

  SqliteSide sqlite;
};

// Shortens the long texts of a row list for the failure message.
std::string ShortenedRows(TRowTexts Rows) {
  std::string text;
  for (std::string& row : Rows) {
    // Only a complete long text is replaced: one cut to 300 characters stays visible and still
    // fails the comparison. The first pair names its type because the braced ones after it take
    // theirs from it.
    for (const auto& [longText, name] :
         {std::pair{kLongTextA, "<longA>"}, {kLongTextB, "<longB>"}, {kLongTextY, "<longY>"}})
      for (size_t at = row.find(longText); at != std::string::npos; at = row.find(longText))
        row.replace(at, longText.size(), name);
    text += row + ";";
  }
  return text;
}

TEST_F(LongTextDifferentialTest, LongTextsGroupSortAndCompareByTheirWholeValue) {
  // Ordered is set where ORDER BY ends in N, which is unique in Notizen and so settles ties
  // between equal texts. In the second query, N > 1 drops one "kurz", leaving A and NULL with a
  // count of 2; if A and B merged, that group would count 3.
  const struct {
    std::string Sql;
    bool Ordered;
  } queries[] = {
      {"SELECT T, COUNT(*) FROM Notizen GROUP BY T", false},
      {"SELECT COUNT(*), T FROM Notizen WHERE N > 1 GROUP BY T HAVING COUNT(*) > 1", false},
      {"SELECT DISTINCT T FROM Notizen", false},
      {"SELECT DISTINCT N / N, T FROM Notizen WHERE T IS NOT NULL", false},
      {"SELECT T FROM Notizen UNION SELECT T FROM Andere", false},
      {"SELECT T FROM Notizen UNION ALL SELECT T FROM Andere", false},
      {"SELECT T FROM Notizen EXCEPT SELECT T FROM Andere", false},
      {"SELECT T FROM Notizen INTERSECT SELECT T FROM Andere", false},
      {"SELECT T, N FROM Notizen ORDER BY T, N", true},
      {"SELECT N, T FROM Notizen WHERE T IS NOT NULL ORDER BY T DESC, N", true},
      {"SELECT N FROM Notizen WHERE T IS NULL", false},
      {"SELECT N, T FROM Notizen WHERE T IS NOT NULL", false},
      {"SELECT N FROM Notizen WHERE T = 'kurz'", false},
      {"SELECT N FROM Notizen WHERE T <> 'kurz'", false},
      {"SELECT N FROM Notizen WHERE T = '" + kLongTextA + "'", false},
      {"SELECT N FROM Notizen WHERE T > '" + kLongTextA + "'", false},
      {"SELECT a.N, b.N FROM Notizen a, Andere b WHERE a.T = b.T", false},
      {"SELECT a.N, b.N FROM Notizen a JOIN Notizen b ON a.T = b.T AND a.N < b.N", false},
      {"SELECT MIN(T), MAX(T), COUNT(T), COUNT(*) FROM Notizen", false},
  };
  for (const auto& query : queries) {
    SCOPED_TRACE(ShortenedRows({query.Sql}));
    TRowTexts expected = sqlite.Query(query.Sql);
    TRowTexts actual = EngineRows(query.Sql);
    // Without ORDER BY the sequence of rows is open, so both sides are sorted and compared as
    // multisets; duplicates still count.
    if (!query.Ordered) {
      std::sort(expected.begin(), expected.end());
      std::sort(actual.begin(), actual.end());
    }
    EXPECT_EQ(ShortenedRows(actual), ShortenedRows(expected));
  }
}

// INSERT ... SELECT copies a long text whole, and NULL as NULL.
TEST_F(LongTextDifferentialTest, InsertFromAQueryCopiesLongTexts) {
  // N + 10 numbers the copies 11 to 19, clear of the 1 to 4 already in Andere, so N > 10 below
  // selects exactly the copied rows.
  Both("INSERT INTO Andere SELECT N + 10, T FROM Notizen", "INSERT INTO Andere SELECT N + 10, T FROM Notizen");
  const std::string query = "SELECT N, T FROM Andere WHERE N > 10 ORDER BY N";
  // Neither side is sorted here; the query's ORDER BY N has to supply the common order.
  EXPECT_EQ(ShortenedRows(EngineRows(query)), ShortenedRows(sqlite.Query(query)));
}

} // namespace
