// The SQL engine's seam: explicit registration, the parser's exception, and
// the column layout of result sets.

#include <gtest/gtest.h>

#include "foundation/NvxCodePage.h"
#include "storage/NvxSqlEngine.h"
#include "tests/storage/RelationTestSupport.h"

namespace {

// Keeps what the setters pass, so a test can look at it through a cast. Parsing ends in a syntax
// error that quotes the stored text as UTF-8.
class ParserStub : public INvxSqlParser {
public:
  void SetText(std::u16string_view Text) override { text = Text; }
  void SetPositionalParams(bool On) override { positional = On; }
  void SetLocaleDecimals(bool On) override { localeDecimals = On; }
  std::unique_ptr<INvxSearchCondition> ParseConditionText(TNvxLocalSession&) override {
    throw ESqlParser(25, "AND", 1, 9, NvxUtf16ToUtf8(text));
  }

  std::u16string text;
  // Both flags start opposite to what the test sets, so a call that never arrived would show.
  bool positional = true;
  bool localeDecimals = false;
};

std::unique_ptr<INvxSqlParser> MakeParser() { return std::make_unique<ParserStub>(); }
// A null plan is enough, as these tests register the maker but never ask for a plan.
std::unique_ptr<INvxQueryExecutionPlan> MakePlan(TNvxLocalSession&) { return nullptr; }

TEST(SqlEngineSeamTest, NothingIsMadeBeforeTheSqlEngineRegisters) {
  ASSERT_FALSE(NvxSqlEngineRegistered());
  EXPECT_THROW(NvxCreateSqlParser(), ENvxSqlEngineMissing);
  // A parser maker without a plan maker is refused, and the refusal leaves nothing registered.
  EXPECT_THROW(NvxRegisterSqlEngine({MakeParser, nullptr}), EhvPreconditionFailed);
  EXPECT_FALSE(NvxSqlEngineRegistered());

  NvxRegisterSqlEngine({MakeParser, MakePlan});
  EXPECT_TRUE(NvxSqlEngineRegistered());
  std::unique_ptr<INvxSqlParser> parser = NvxCreateSqlParser();
  parser->SetText(u"Menge > AND");
  parser->SetPositionalParams(false);
  parser->SetLocaleDecimals(true);
  const auto& stub = dynamic_cast<const ParserStub&>(*parser);
  EXPECT_EQ(stub.text, u"Menge > AND");
  EXPECT_FALSE(stub.positional);
  EXPECT_TRUE(stub.localeDecimals);
  // Registration is shared by the process, and the tests that follow expect to start without one.
  NvxUnregisterSqlEngine();
  EXPECT_THROW(NvxCreateSqlParser(), ENvxSqlEngineMissing);
}

// The reverse is allowed: a plan maker alone counts as registered, yet asking for a parser fails
// as if there were no engine.
TEST(SqlEngineSeamTest, APlanRegistersBeforeTheParser) {
  NvxRegisterSqlEngine({nullptr, MakePlan});
  EXPECT_TRUE(NvxSqlEngineRegistered());
  EXPECT_THROW(NvxCreateSqlParser(), ENvxSqlEngineMissing);
  NvxUnregisterSqlEngine();
  EXPECT_FALSE(NvxSqlEngineRegistered());
}

TEST(SqlEngineSeamTest, ASyntaxErrorCarriesItsPlace) {
  // In the line text, AND starts at the ninth character, so columns count from one.
  const ESqlParser error(25, "AND", 2, 9, "Menge > AND");
  EXPECT_EQ(error.Code(), 25);
  EXPECT_EQ(error.Text(), "AND");
  EXPECT_EQ(error.Row(), 2);
  EXPECT_EQ(error.Column(), 9);
  EXPECT_EQ(error.Position(), 9);
  EXPECT_EQ(error.LineText(), "Menge > AND");
  EXPECT_STREQ(error.what(), "SQL syntax error at row 2, column 9: Syntax-Fehler im Ausdruck \"AND\"");
}

class ResultSetLayoutTest : public nvxtest::RelationTest {};

TEST_F(ResultSetLayoutTest, ColumnsLieOneAfterTheOther) {
  nvxtest::TestRelation relation(*services);
  relation.Add(std::make_unique<TNvxColumnDef>("A", kNvxColNullable | kNvxColNullFlag, ctLongInt));
  relation.Add(std::make_unique<TNvxStringColumnDef>("B", 10, 0, ctString));
  relation.Add(std::make_unique<TNvxColumnDef>("C", 0, ctHugeInt));
  relation.OpenOrFail();
  // The nullable column takes 5 bytes with its null flag, the string of 10 takes 11, and the last
  // takes 8. The offsets are the running sums 0, 5 and 16, and the returned 24 is the record size.
  EXPECT_EQ(NvxAssignColumnOffsets(relation), 5 + 11 + 8);
  EXPECT_EQ(relation.GetColumnOffset(1), 0);
  EXPECT_EQ(relation.GetColumnOffset(2), 5);
  EXPECT_EQ(relation.GetColumnOffset(3), 16);
}

} // namespace
