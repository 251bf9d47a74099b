// What the corpus cannot show by printing: the shapes of join trees, empty
// texts, nesting far too deep, and table names that leave the database.

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/NvxCodePage.h"
#include "sql/command/NvxStatement.h"
#include "sql/parser/NvxSqlStatementParser.h"
#include "sql/statement/NvxSqlSelectExpression.h"
#include "tests/sql/support/SqlSessionTestSupport.h"

namespace {

std::vector<std::unique_ptr<TNvxSqlCommand>> Parse(std::u16string Text, TNvxLocalSession* Session = nullptr) {
  TNvxSqlStatementParser parser;
  parser.Text = std::move(Text);
  return parser.ParseScript(Session);
}

std::u16string Repeated(std::u16string_view Part, size_t Count) {
  std::u16string text;
  for (size_t i = 0; i < Count; ++i) text += Part;
  return text;
}

const TNvxSqlTableReference& FirstReference(const TNvxSqlCommand& Command) {
  return static_cast<const TNvxSqlQuery&>(Command).SingleSelect()->FromList().Item(0);
}

// "a JOIN b ON c1 LEFT JOIN d ON c2" nests to the left, "a JOIN b JOIN c ON
// c2 ON c1" to the right.
TEST(SqlStatementParserTest, JoinsNestAsWritten) {
  auto left = Parse(u"SELECT * FROM a JOIN b ON a.x = b.x LEFT JOIN d ON b.y = d.y");
  const TNvxSqlTableReference& outer = FirstReference(*left[0]);
  ASSERT_TRUE(outer.IsJoin());
  EXPECT_EQ(outer.JoinKind(), TNvxSqlJoinKind::LeftOuter);
  EXPECT_TRUE(outer.Left()->IsJoin());
  EXPECT_EQ(outer.Right()->TableName(), "d");

  auto right = Parse(u"SELECT * FROM a JOIN b JOIN c ON b.y = c.y ON a.x = b.x");
  const TNvxSqlTableReference& top = FirstReference(*right[0]);
  EXPECT_EQ(top.Left()->TableName(), "a");
  ASSERT_TRUE(top.Right()->IsJoin());
  EXPECT_EQ(top.Right()->Right()->TableName(), "c");
  EXPECT_EQ(static_cast<const TNvxSqlQuery&>(*right[0]).GetTableNames(), "\"a\",\"b\",\"c\"");
}

TEST(SqlStatementParserTest, EmptyTextsAndTextsOfCommentsGiveNoStatements) {
  for (const char16_t* text : {u"", u"   \r\n", u"-- nur ein Kommentar", u"/* Block */ // Zeile"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(text));
    EXPECT_TRUE(Parse(text).empty());
  }
}

// Far more brackets than any tree may hold: an error at the bracket where the
// nesting gets too deep, never a crash, in every place brackets nest.
TEST(SqlStatementParserTest, HundredThousandNestedBracketsAreAnError) {
  const std::u16string open(100'000, u'(');
  const std::u16string close(100'000, u')');
  const std::u16string texts[] = {
      u"SELECT " + open + u"1" + close + u" FROM t",
      u"SELECT * FROM t WHERE " + open + u"a = 1" + close,
      u"SELECT * FROM t WHERE " + open + u"a" + close + u" = 1",
      open + u"SELECT a FROM t" + close,
      u"SELECT * FROM " + open + u"t" + close,
      u"SELECT " + Repeated(u"UPPER(", 100'000) + u"a" + close + u" FROM t",
      u"SELECT " + Repeated(u"CASE WHEN a = 1 THEN ", 10'000) + u"1" + Repeated(u" END", 10'000) + u" FROM t",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(NvxUtf16ToUtf8(text.substr(0, 40)));
    try {
      Parse(text);
      ADD_FAILURE() << "parsed";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), NvxErr::ExpressionTooLongOrDeep) << e.what();
      EXPECT_EQ(e.Row(), 1);
    }
  }
}

// Nesting the trees allow parses, and prints back the same.
TEST(SqlStatementParserTest, NestingWithinTheLimitParses) {
  const std::u16string text = u"SELECT " + std::u16string(200, u'(') + u"1" + std::u16string(200, u')') + u" FROM t";
  const auto statements = Parse(text);
  ASSERT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements[0]->GetSqlText(), text);
}

class SqlTablePathTest : public sqltest::SqlSession {};

// Table names stay inside the database folder: a quoted path that leaves it
// is error 26 at the name, wherever a statement names a table.
TEST_F(SqlTablePathTest, ANameThatLeavesTheDatabaseFolderIsRefused) {
  const char16_t* outside[] = {
      u"SELECT * FROM [../fremd]",
      u"SELECT * FROM \"/etc/passwd\"",
      u"TABLE [../../x.dat]",
      u"DELETE FROM [../fremd]",
      u"INSERT INTO [..\\fremd] VALUES (1)",
      u"UPDATE \"../x\" SET a = 1",
      u"CREATE TABLE [../neu] (a INTEGER)",
      u"DROP TABLE [../alt]",
      u"ALTER TABLE [../alt] DROP a",
      u"CREATE INDEX i ON [../alt] (a)",
  };
  for (const char16_t* text : outside) {
    SCOPED_TRACE(NvxUtf16ToUtf8(text));
    try {
      Parse(text, &S());
      ADD_FAILURE() << "parsed";
    } catch (const ESqlParser& e) {
      EXPECT_EQ(e.Code(), NvxErr::IllegalFileName) << e.what();
    }
  }
  EXPECT_EQ(Parse(u"SELECT * FROM Werte, [Unter.dat]", &S()).size(), 1u);
}

// A query's plain table name that is a link to a file outside the folder is
// refused when the table opens, with the same error, and nothing is read.
TEST_F(SqlTablePathTest, ALinkOutOfTheDatabaseFolderIsRefusedAtOpen) {
  std::filesystem::copy_file(dir.File("db") + "/Zweite.dat", dir.File("Aussen.dat"));
  std::filesystem::create_symlink(dir.File("Aussen.dat"), dir.File("db") + "/Fremd.dat");
  for (const char16_t* text : {u"SELECT * FROM Fremd", u"TABLE Fremd", u"SELECT N FROM Werte WHERE N IN (SELECT N FROM Fremd)"}) {
    SCOPED_TRACE(NvxUtf16ToUtf8(text));
    TNvxStatement statement(S());
    const int32_t parsed = statement.Parse(text);
    const int32_t prepared = parsed == 0 ? statement.Prepare() : parsed;
    EXPECT_LT(prepared, 0);
    EXPECT_EQ(Services().ErrorCode(), -NvxErr::IllegalFileName) << Error();
  }
}

} // namespace
