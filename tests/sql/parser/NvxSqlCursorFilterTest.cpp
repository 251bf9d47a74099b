// A cursor's SQL filter through the real parser and native printer: on real
// data it marks exactly the records sqlite's WHERE selects for the same
// condition (random conditions of filter_oracle.py, hostile names among the
// literals), and what has no native form is a clear error.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "sql/engine/NvxSqlEngineStart.h"
#include "tests/integration/CursorSession.h"
#include "tests/sql/support/ReferenceLines.h"

namespace {

using namespace integration;

// Each test opens one cursor on the customer table, hands it filter texts one after another and
// looks at the marks or the error that result. The oracle test first builds the table from the
// file's "row" lines and then compares record numbers, which works because both sides number the
// records by order of insertion. The engine starts once the session is up and stops before the
// session goes down.
class SqlCursorFilterTest : public CursorSession {
protected:
  void SetUp() override {
    CursorSession::SetUp();
    NvxStartSqlEngine();
  }
  void TearDown() override {
    NvxStopSqlEngine();
    CursorSession::TearDown();
  }
  std::set<int32_t> Marked(TNvxCursor& Cursor) {
    const std::vector<int32_t> marks = MarksOf(Cursor);
    return {marks.begin(), marks.end()};
  }
};

using sqltest::Split;

#ifdef NVX_SQL_FILTER_ORACLE
TEST_F(SqlCursorFilterTest, MarksExactlyTheRecordsOfTheSameWhereInSqlite) {
  std::ifstream oracle(NVX_SQL_FILTER_ORACLE);
  ASSERT_TRUE(oracle.good());
  TNvxCursor* cursor = nullptr;
  int32_t conditions = 0;
  for (std::string line; std::getline(oracle, line);) {
    const std::vector<std::string> cells = Split(line, '\t');
    if (cells[0] == "row") {
      std::map<int16_t, TNvxVariant> values{{2, TextValue(NvxUtf8ToUtf16(cells.size() > 1 ? cells[1] : ""))}};
      // A cell of \N leaves the column out of the map, so the record holds NULL there and not 0.
      if (cells[2] != "\\N") values[6] = RealValue(std::stod(cells[2]));
      if (cells[3] != "\\N") values[7] = IntValue(std::stoll(cells[3]));
      ASSERT_TRUE(Append(kKunden, values).Ok()) << Error();
      continue;
    }
    // The cursor opens at the first condition, after the rows that precede it are appended.
    if (cursor == nullptr) cursor = &OpenCursor();
    SCOPED_TRACE(cells[1]);
    std::set<int32_t> expected;
    if (cells[2] != "-")
      for (const std::string& number : Split(cells[2], ',')) expected.insert(std::stoi(number));
    // One cursor serves all conditions, so equality below also demands that no mark of the
    // previous condition survives.
    ASSERT_EQ(cursor->SetSqlFilter(NvxUtf8ToUtf16(cells[1]), TNvxCursor::kMarkAdd), TNvxResult::Success()) << Error();
    EXPECT_EQ(Marked(*cursor), expected);
    ++conditions;
  }
  // Without this an oracle file with rows but hardly any conditions would pass.
  EXPECT_GT(conditions, 100);
}
#endif

TEST_F(SqlCursorFilterTest, WhatHasNoNativeFormIsAClearError) {
  Customer(u"Abel");
  TNvxCursor& cursor = OpenCursor();
  const struct {
    const char16_t* Text;
    int16_t Error;
    const char* Message; // a part of the recorded text
  } cases[] = {
      {u"EXISTS (SELECT Nr FROM Orte)", NvxErr::FeatureNotSupported, "nicht unterst"},
      {u"Menge IN (SELECT Nr FROM Orte)", NvxErr::FeatureNotSupported, "nicht unterst"},
      {u"CONTAINS ('x' IN *)", NvxErr::FeatureNotSupported, "nicht unterst"},
      {u"Name LIKE '1!%' ESCAPE '!'", NvxErr::FeatureNotSupported, "nicht unterst"},
      {u"Name = :v", NvxErr::UnknownIdentifier, "v"},
      {u"Name = ", NvxErr::Expected, "<identifier>"},
      {u"Fehlt = 1", NvxErr::UnknownIdentifier, "Fehlt"},
      {u"Menge = 1 Menge", NvxErr::Expected, "<end of statement>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Text));
    // A filter that works runs before each bad text, so no case can pass on the error left by the
    // case before it.
    ASSERT_EQ(cursor.SetSqlFilter(u"Name = 'Abel'", TNvxCursor::kMarkAdd), TNvxResult::Success()) << Error();
    EXPECT_EQ(cursor.SetSqlFilter(c.Text, TNvxCursor::kMarkAdd).ErrorNumber(), c.Error) << Error();
    EXPECT_NE(Error().find(c.Message), std::string::npos) << Error();
  }
}

} // namespace
