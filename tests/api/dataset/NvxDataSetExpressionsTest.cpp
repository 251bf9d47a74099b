// Expressions evaluated to values through the engine interface: every value
// type the interface hands back, the cursor's current record, and the errors
// of texts that do not compile or name no module object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/dataset/NvxDataSetErrors.h"
#include "api/dataset/NvxDataSetExpressions.h"
#include "foundation/NvxCodePage.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace nvx::dataset {

namespace {

// Column numbers count from 1 in the order in which SetUp lists the columns, so moving a column
// there means changing these.
constexpr int16_t kPostenName = 2, kPostenMenge = 3; // Posten: 1 Nr, 2 Name, 3 Menge

// One table with two records; the cursor stands on the second.
class DataSetExpressions : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    apitest::TTableDefinition table;
    table.Spec.Name = "Posten";
    table.Spec.Level = 5;
    table.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Name", ctString, 20),
                     apitest::ColumnSpec("Menge", ctLongInt)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    // The table handle goes straight into the cursor call. The assertion on the cursor below
    // therefore covers a failed table open as well.
    cursor_ = NvxCursorOpen(NvxOpenTable(session_, u"Posten", u"", 0x0F, 0, 0), "Posten");
    ASSERT_GT(cursor_, 0);
    for (const auto& [name, amount] : std::vector<std::pair<const char*, int32_t>>{{"Apfel", 3}, {"Birne", 12}}) {
      // Each record goes through the same steps: start the insert, read the new record into a
      // buffer, set the two columns, write the buffer back and post.
      ASSERT_EQ(NvxCursorInsert(cursor_), 0);
      apitest::RecordBuffer record(cursor_);
      ASSERT_EQ(record.Read(), 0);
      record.SetText(kPostenName, name);
      record.SetInteger(kPostenMenge, amount);
      ASSERT_EQ(record.Write(), 0);
      ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(session_);
    }
    // The expected values depend on this position: on record 2 Name is "Birne" and Menge is 12, so
    // "Menge * 2" must give 24. On record 1 it would give 6.
    ASSERT_EQ(NvxCursorGotoRecordNumber(cursor_, 2), 2);
  }

  TNvxVariant Evaluate(std::u16string_view Expression, int16_t Module = 0) {
    TNvxVariant value;
    // The variant starts with a string that no case expects, so an evaluation that returned
    // without setting its result would be noticed.
    value.SetString(u"stale");
    NvxEvaluateExpression(session_, std::span(&cursor_, 1), Module, value, Expression);
    return value;
  }

  int16_t session_ = 0;
  int16_t cursor_ = 0;
};

TEST_F(DataSetExpressions, EveryValueTypeArrivesAsItsVariant) {
  // Each case fills the member that fits its kind and leaves the others 0 or null. 2147483647 * 4
  // is 8589934588 and shows that integers are not cut to 32 bits; 7 / 2 must become the real 3.5.
  // Times count 10,000,000 ticks to the second: 10:30:15.250 is 37815 seconds and 250
  // milliseconds, or 378,152,500,000 ticks.
  const struct {
    const char16_t* Expression;
    uint16_t Kind;
    int64_t Integer;      // kind integer; date: the day number; time: ticks
    double Real;          // kind real
    const char16_t* Text; // kind string
  } cases[] = {
      {u"1 + 2", kNvxVarInteger, 3, 0, nullptr},
      {u"2147483647 * 4", kNvxVarInteger, 8'589'934'588, 0, nullptr},
      {u"7 / 2", kNvxVarReal, 0, 3.5, nullptr},
      {u"NTimes('ab', 2)", kNvxVarString, 0, 0, u"abab"},
      {u"''", kNvxVarString, 0, 0, u""},
      {u"MakeDate(2024, 3, 15)", kNvxVarDate, NvxDateToDayNumber(NvxPackDate(2024, 3, 15)), 0, nullptr},
      {u"MakeTime(10, 30, 15, 250)", kNvxVarTime, ((10 * 60 + 30) * 60 + 15) * 10'000'000LL + 250 * 10'000LL, 0,
       nullptr},
      {u"Menge * 2", kNvxVarInteger, 24, 0, nullptr}, // the cursor's record
      {u"Name", kNvxVarString, 0, 0, u"Birne"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Expression));
    const TNvxVariant value = Evaluate(c.Expression);
    // The kind is asserted before a value is read, because it decides which accessor is used
    // below.
    ASSERT_EQ(value.Kind(), c.Kind);
    if (c.Kind == kNvxVarReal) EXPECT_DOUBLE_EQ(value.Real(), c.Real);
    else if (c.Kind == kNvxVarString) EXPECT_EQ(value.Text(), c.Text);
    else EXPECT_EQ(value.Integer(), c.Integer);
  }
  // The time stamp is checked apart from the table, since it is compared as a stamp built from a
  // packed date and the milliseconds of the day: 10:30 is 37,800,000.
  const TNvxVariant stamp = Evaluate(u"MakeDateTime(2024, 3, 15, 10, 30, 0, 0)");
  ASSERT_EQ(stamp.Kind(), kNvxVarTimeStamp);
  EXPECT_EQ(stamp.TimeStamp(), NvxMakeTimeStamp(NvxPackDate(2024, 3, 15), (10 * 60 + 30) * 60 * 1000));
}

TEST_F(DataSetExpressions, FailuresRaiseWithTheExpressionAndTheEnginesReason) {
  // The last case repeats an expression that evaluates to 3 in the test above, so its failure can
  // only come from the module number. The other three fail because of their text.
  const struct {
    const char16_t* Expression;
    int16_t Module;
    int16_t Code;
    const char* Start; // the message begins so
  } cases[] = {
      {u"1 + (2 *", 0, -61, "Fehler beim Kompilieren\r\n1 + (2 *\r\nHinter\r\n"},
      {u"Fehlt + 1", 0, -61, "Fehler beim Kompilieren\r\nFehlt + 1\r\nHinter\r\n"},
      {u"1 2", 0, -7, "Ungültiger Ausdruck\r\n1 2\r\nHinter\r\n"}, // the check finds the missing ";"
      {u"1 + 2", 77, -203, "Ausdruck \"1 + 2\" auswerten: Unspezifizierter Fehler. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Expression));
    try {
      (void)Evaluate(c.Expression, c.Module);
      ADD_FAILURE() << "nothing raised";
    } catch (const ENorvexError& error) {
      EXPECT_EQ(error.ErrorCode(), c.Code);
      // Searching backwards from position 0 can match only at the very beginning, so this tests
      // how the message starts. What follows is the source position and the engine's reason, which
      // the table does not spell out.
      EXPECT_EQ(error.Message().rfind(c.Start, 0), 0u) << error.Message();
      EXPECT_NE(error.EngineError(), 0);
    }
  }
}

} // namespace

} // namespace nvx::dataset
