// Expression values through the interface: the field it writes, and what it
// refuses (bad handles, a buffer too small, an object that is none).

#include <gtest/gtest.h>

#include "api/cursor/NvxEngCursor.h"
#include "api/statement/NvxEngEvaluate.h"
#include "api/statement/NvxEngStatement.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

// Compiles a text against a cursor and evaluates the resulting code into a caller's buffer,
// checking the result's type, size and presence byte as well as the codes of refused calls. The
// fixture leaves cursor_ on a table whose one row holds 41 in Menge. Compiling comes first in both
// tests, and evaluation then takes the same code with a cursor list of its own.
class EngEvaluate : public apitest::ApiTest {
protected:
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    apitest::TTableDefinition table;
    table.Spec.Name = "Posten";
    table.Spec.Level = 5;
    table.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1), apitest::ColumnSpec("Menge", ctLongInt)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    cursor_ = NvxCursorOpen(NvxOpenTable(session_, u"Posten", u"", 0x0F, 0, 0), "Posten");
    ASSERT_GT(cursor_, 0);
    ASSERT_EQ(NvxCursorInsert(cursor_), 0);
    apitest::RecordBuffer record(cursor_);
    ASSERT_EQ(record.Read(), 0);
    // Fields count from 1 in column order, so 2 is Menge. Its 41 makes "Menge + 1" come out as 42.
    record.SetInteger(2, 41);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor_), 0) << LastError(session_);
  }

  int16_t session_ = 0;
  int16_t cursor_ = 0;
};

TEST_F(EngEvaluate, CompiledCodeComesBackAsAField) {
  uint8_t code[256] = {};
  ASSERT_EQ(NvxCompileStatements(session_, 0, &cursor_, 1, code, u"Menge + 1", sizeof code), 0);
  uint8_t value[16] = {};
  uint8_t nullFlag = 0;
  // Goes in as the buffer's capacity and comes back as the bytes used: 8 for the integer and 1
  // behind it that marks the value present, 9 in all.
  int32_t size = sizeof value;
  EXPECT_EQ(NvxEvaluateCompiled(session_, 0, &cursor_, 1, code, value, &size, &nullFlag), ctHugeInt);
  EXPECT_EQ(size, 9);
  EXPECT_EQ(nullFlag, 1);
  EXPECT_EQ(value[0], 42);
  EXPECT_EQ(value[8], 1) << "present";
}

TEST_F(EngEvaluate, WhatCannotBeEvaluatedIsRefused) {
  uint8_t code[256] = {};
  // Compiling succeeds although the result will not fit, since the value's size matters only on
  // evaluation.
  ASSERT_EQ(NvxCompileStatements(session_, 0, &cursor_, 1, code, u"NTimes('x', 100)", sizeof code), 0);
  uint8_t value[16] = {};
  uint8_t nullFlag = 0;
  const int16_t badCursor = 200;
  const struct {
    int16_t Session;
    int16_t Module;
    const int16_t* Cursor;
    int16_t Expected;
  } cases[] = {
      {session_, 0, &cursor_, -103}, // 100 wide characters in 16 bytes
      {session_, 0, &badCursor, -101},
      {99, 0, &cursor_, -105},
      {session_, 5, &cursor_, -203}, // no such object
  };
  for (const auto& c : cases) {
    // Set anew for each case, because the call writes its answer into it.
    int32_t size = sizeof value;
    EXPECT_EQ(NvxEvaluateCompiled(c.Session, c.Module, c.Cursor, 1, code, value, &size, &nullFlag), c.Expected)
        << c.Session << " " << c.Module;
  }
  EXPECT_EQ(NvxGetModuleUnit(session_, 5), -203);
  // Read before the next refused call, so that 133 belongs to the missing module 5.
  int16_t engineError = 0;
  char text[256] = {};
  ASSERT_EQ(NvxGetLastError(session_, &engineError, text, 255), 0);
  EXPECT_EQ(engineError, 133);
  EXPECT_EQ(NvxGetModuleUnit(99, 1), -105);
}

} // namespace
