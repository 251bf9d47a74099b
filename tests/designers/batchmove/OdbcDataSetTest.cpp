// The ODBC data set and its connection over a real driver: the SQLite
// driver of the system on a sqlite3 database of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/NvxCodePage.h"
#include "platform/dataset/Field.h"
#include "platform/odbc/OdbcConnection.h"
#include "platform/odbc/OdbcDataSet.h"
#include "platform/odbc/OdbcError.h"
#include "tests/designers/batchmove/OdbcTestSource.h"

using platform::odbc::EOdbcError;
using platform::odbc::TOdbcConnection;
using platform::odbc::TOdbcDataSet;
namespace ds = platform::dataset;

namespace {

// The user and password are distinctive strings, so that the failure test can search the error
// texts for them.
constexpr const char* kOdbcTestUser = "anna.quelle";
constexpr const char* kOdbcTestPassword = "Geheim-0815-odbc";

class OdbcDataSetTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { nvxtest::TOdbcTestSource::Install(); }
  static void TearDownTestSuite() { nvxtest::TOdbcTestSource::Remove(); }
  // Rebuilds the database for each test but does not connect: the tests differ in how they
  // connect, and the failure test uses connections of its own.
  void SetUp() override { nvxtest::TOdbcTestSource::MakeDatabase(nvxtest::TOdbcTestSource::KundenSql()); }

  // Every record as "value|value|..." ("-" for none), walking forward.
  static std::vector<std::string> Rows(TOdbcDataSet& DataSet) {
    std::vector<std::string> rows;
    // Moves the data set's own cursor and leaves it at the end, so a caller has to position it
    // again before reading fields.
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      std::string row;
      for (int32_t i = 0; i < DataSet.FieldCount(); ++i) {
        const ds::TField& field = DataSet.Fields()[i];
        // A null field is told apart from an empty text by "-". Field text comes as UTF-16 and is
        // converted so that it compares with the UTF-8 literals.
        row += (i == 0 ? "" : "|") + (field.IsNull() ? std::string("-") : NvxUtf16ToUtf8(field.GetAsWideString()));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Lives longer than the queries that point to it, as those are locals of the test bodies.
  TOdbcConnection connection;
};

TEST_F(OdbcDataSetTest, AQueryReadsEveryRowWithTypedPositionalColumns) {
  connection.Connect(nvxtest::TOdbcTestSource::kDataSource, kOdbcTestUser, kOdbcTestPassword);
  TOdbcDataSet query;
  query.SetConnection(&connection);
  // Rows are compared in sequence, and SQL promises no order without ORDER BY.
  query.SetCommandText("SELECT Nr, Name, Ort, Umsatz, Punkte FROM Kunden ORDER BY Nr");
  query.Open();
  ASSERT_EQ(query.FieldCount(), 5);
  // Nr and Punkte are both declared INTEGER in KundenSql, yet they come out as different field
  // types.
  const std::vector<std::pair<std::string, ds::TFieldType>> expected = {
      {"Nr", ds::TFieldType::ftInteger},      {"Name", ds::TFieldType::ftWideString},
      {"Ort", ds::TFieldType::ftWideString},  {"Umsatz", ds::TFieldType::ftFloat},
      {"Punkte", ds::TFieldType::ftLargeint}, // 5,000,000,000 needs 64 bits
  };
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(query.Fields()[int32_t(i)].FieldName(), expected[i].first);
    EXPECT_EQ(query.Fields()[int32_t(i)].DataType(), expected[i].second) << expected[i].first;
  }
  EXPECT_EQ(query.RecordCount(), 3);
  // Numbers are written with a decimal comma: 12.5 reads as "12,5". The apostrophe, quotes and
  // semicolon of the second row must come through unchanged.
  EXPECT_EQ(Rows(query), (std::vector<std::string>{"1|Müller|Köln|12,5|3",
                                                   "2|O'Brien \"Jr\"|Straße; Nord|-|5000000000",
                                                   "3|-|Übach|-1,25|-"}));
  // Backwards and to a bookmark, as any data set.
  query.Last();
  EXPECT_EQ(NvxUtf16ToUtf8(query.FieldByName("Ort").GetAsWideString()), "Übach");
  // From record 3 back to record 2, where the bookmark is taken. First then moves away, so that
  // GotoBookmark has a way to go. RecNo counts from 1.
  query.Prior();
  const ds::TBookmark middle = query.GetBookmark();
  query.First();
  query.GotoBookmark(middle);
  EXPECT_EQ(query.FieldByName("Nr").GetAsString(), "2");
  EXPECT_EQ(query.RecNo(), 2);
}

TEST_F(OdbcDataSetTest, AnEmptyResultOpensEmpty) {
  connection.Connect(nvxtest::TOdbcTestSource::kDataSource, "", "");
  TOdbcDataSet query;
  query.SetConnection(&connection);
  // The condition is false for every row. The result still has its column, so an empty set can be
  // told from a statement without a result.
  query.SetCommandText("SELECT Name FROM Kunden WHERE 0");
  query.Open();
  EXPECT_TRUE(query.IsEmpty());
  EXPECT_EQ(query.RecordCount(), 0);
  EXPECT_EQ(query.FieldCount(), 1);
}

TEST_F(OdbcDataSetTest, TheCatalogListsTablesAndColumnsInOrder) {
  connection.Connect(nvxtest::TOdbcTestSource::kDataSource, "", "");
  std::vector<std::string> tables;
  connection.GetTableNames(tables);
  // Sorted here so that the test does not depend on the driver's order. This compares bytes, which
  // puts KUNDEN_2 before Kunden.
  std::sort(tables.begin(), tables.end());
  // sqlite's own sequence table is one the driver lists as a table.
  EXPECT_EQ(tables, (std::vector<std::string>{"KUNDEN_2", "Kunden", "sqlite_sequence"}));
  std::vector<std::string> fields;
  connection.GetFieldNames("Kunden", fields);
  // Not sorted: the fields must come in the order of the table's definition.
  EXPECT_EQ(fields, (std::vector<std::string>{"Nr", "Name", "Ort", "Umsatz", "Punkte"}));
}

TEST_F(OdbcDataSetTest, ItIsReadOnlyAndTakesNoFilterText) {
  connection.Connect(nvxtest::TOdbcTestSource::kDataSource, "", "");
  TOdbcDataSet query;
  query.SetConnection(&connection);
  query.SetCommandText("SELECT * FROM Kunden");
  query.Open();
  // Opened on a table with rows, so the refusals below do not come from an empty set.
  EXPECT_FALSE(query.CanModify());
  EXPECT_THROW(query.Edit(), ds::EDatabaseError);
  EXPECT_THROW(query.Append(), ds::EDatabaseError);
  EXPECT_THROW(query.Delete(), ds::EDatabaseError);
  EXPECT_THROW(query.SetFilter("Nr > 1"), ds::EDatabaseError);
  // A filter event does serve.
  query.SetOnFilterRecord([](ds::TDataSet& DataSet, bool& Accept) {
    Accept = !DataSet.FieldByName("Name").IsNull();
  });
  query.SetFiltered(true);
  EXPECT_EQ(query.RecordCount(), 2);
}

TEST_F(OdbcDataSetTest, DisconnectingClosesTheDataSetsAndASecondConnectReplacesTheFirst) {
  connection.Connect(nvxtest::TOdbcTestSource::kDataSource, "", "");
  TOdbcDataSet query;
  query.SetConnection(&connection);
  query.SetCommandText("SELECT * FROM Kunden");
  query.Open();
  // Connects again without a Close in between. The old connection goes first and takes its open
  // data set with it.
  connection.Connect(nvxtest::TOdbcTestSource::kDataSource, "", "");
  EXPECT_FALSE(query.Active());
  EXPECT_TRUE(connection.Connected());
  // The query keeps its connection and command text while closed, so Open alone is enough to read
  // again.
  query.Open();
  EXPECT_EQ(query.RecordCount(), 3);
  connection.Close();
  EXPECT_FALSE(query.Active());
  // Open does not bring the connection back by itself; without one it throws.
  EXPECT_THROW(query.Open(), EOdbcError);
}

TEST_F(OdbcDataSetTest, FailuresCarryTheDriversTextAndNoCredentials) {
  // A path in the test's directory that must not come into being. SQLite creates a missing
  // database file on opening it, so the check after the loop would show that one was opened.
  const std::string elsewhere = nvxtest::TOdbcTestSource::File("anderswo.db");
  struct Case {
    std::string DataSource;
    std::string Sql;
    std::string Expected; // part of the message
  };
  // The cases without SQL fail in Connect already, the others in Open. The UPDATE is valid but
  // yields no result set, which a data set cannot open; its WHERE 0 keeps the rows unchanged.
  const std::vector<Case> cases = {
      {"KeineSolcheQuelle", "", "Data source name not found"},
      // Only a name, refused by the driver manager: no driver is loaded, no
      // other database opened.
      {std::string("X;DRIVER=") + nvxtest::TOdbcTestSource::kDriver + ";Database=" + elsewhere, "",
       "[Driver Manager]"},
      {nvxtest::TOdbcTestSource::kDataSource, "SELECT * FROM Fehlt", "no such table: Fehlt"},
      {nvxtest::TOdbcTestSource::kDataSource, "SELEKT 1", "syntax error"},
      {nvxtest::TOdbcTestSource::kDataSource, "UPDATE Kunden SET Punkte = 1 WHERE 0", "keine Datensätze"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.DataSource + " / " + c.Sql);
    // New objects for each case, so nothing of one failure carries over into the next.
    TOdbcConnection source;
    TOdbcDataSet query;
    query.SetConnection(&source);
    query.SetCommandText(c.Sql);
    try {
      source.Connect(c.DataSource, kOdbcTestUser, kOdbcTestPassword);
      query.Open();
      // Reached only if neither call threw. It records a failure without throwing, so the handler
      // below is not entered.
      ADD_FAILURE() << "no error";
    } catch (const EOdbcError& e) {
      const std::string text = e.what();
      EXPECT_NE(text.find(c.Expected), std::string::npos) << text;
      EXPECT_EQ(text.find(kOdbcTestPassword), std::string::npos) << text;
      EXPECT_EQ(text.find(kOdbcTestUser), std::string::npos) << text;
    }
    // Holds for both ways of failing: a query whose Open threw must not be left half open.
    EXPECT_FALSE(query.Active());
  }
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

} // namespace
