// The stand-in language that engine tests compile and evaluate with: what it
// understands works as the engine expects, and what it does not understand
// fails the test instead of passing on a guess.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "storage/NvxCoder.h"
#include "storage/NvxLanguageCore.h"
#include "storage/NvxSolver.h"
#include "storage/NvxVariables.h"
#include "tests/storage/RelationTestSupport.h"
#include "tests/storage/ServicesTestSupport.h"

namespace {

using nvxtest::Int;
using nvxtest::Text;

// Compiles and evaluates small texts against one table, number 3, that has three columns and two
// rows. Source text passes through the coder to become code bytes, and the solver runs those bytes
// against whichever row is current at that moment, so tests move the row between calls. Coder,
// solver, variables and the last error are all reached through one shared services object.
class FakeLanguageTest : public nvxtest::ServicesTest {
protected:
  FakeLanguageTest() {
    // Column order fixes the field numbers, counted from 1: Ort is field 3 in compiled code and
    // index keys.
    tables.AddTable(3, {{"Name", 1, 21}, {"Alter", 16, 4}, {"Ort", 1, 31}});
    tables.AddRow(3, {Text("Müller"), Int(42), Text("Köln")});
    tables.AddRow(3, {Text("Schmidt"), Int(17), Text("Bonn")});
    tables.SetCurrentRow(3, 0);
    services->SetCoder(NvxCreateCoder(1));
    services->SetSolver(NvxCreateSolver(1));
  }

  TNvxCoder& Coder() { return *services->Coder(); }
  TNvxSolver& Solver() { return *services->Solver(); }

  std::string Compile(std::u16string_view text, int16_t expected = 0) {
    TNvxRltnSet used;
    std::string code;
    EXPECT_EQ(Coder().CompileInSession(0, 3, text, used, code), expected);
    // A failed compile skips this check; a successful one must name table 3 and no other.
    if (expected == 0) {
      EXPECT_EQ(used, RltnSetOf(3));
    }
    return code;
  }

  bool Holds(std::u16string_view condition) {
    std::string code = Compile(condition);
    uint16_t levels = 0;
    // Starts at -1 so that the check below passes only if the evaluation itself writes 0.
    int16_t error = -1;
    const bool result = Solver().EvaluateCondition(0, code, levels, error, 3);
    EXPECT_EQ(error, 0);
    return result;
  }
};

} // namespace

TEST_F(FakeLanguageTest, FieldListsCompileToTheEnginesFieldItems) {
  // Each item takes four bytes and the comma one, nine in all; the length is passed because the
  // zero bytes would otherwise end the string early.
  EXPECT_EQ(Compile(u"Name, Ort"), std::string("\xB9\x03\x01\x00" ",\xB9\x03\x03\x00", 9));
}

TEST_F(FakeLanguageTest, ConditionsEvaluateAgainstTheCurrentRecord) {
  struct Case {
    std::u16string Condition;
    bool OnFirstRow;
    bool OnSecondRow;
  };
  const Case cases[] = {
      {u"Alter > 18", true, false},
      {u"Alter >= 17 and Ort = 'Bonn'", false, true},
      {u"Name = 'MÜLLER'", true, false}, // texts compare without case
      {u"Ort = \"Köln\" or Alter < 18", true, true},
      {u"Alter = 1 or Alter = 2 and Alter = 42", false, false}, // "and" binds closer
      {u"Alter <> 17 oder Name >= 'T'", true, false},
      {u"Alter > -1.5", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NvxUtf16ToUtf8(c.Condition));
    // The case before left row 1 current, so the first row has to be selected again.
    tables.SetCurrentRow(3, 0);
    EXPECT_EQ(Holds(c.Condition), c.OnFirstRow);
    tables.SetCurrentRow(3, 1);
    EXPECT_EQ(Holds(c.Condition), c.OnSecondRow);
  }
}

TEST_F(FakeLanguageTest, NoCurrentRecordIsError19) {
  std::string code = Compile(u"Alter > 18");
  tables.SetCurrentRow(3, -1);
  uint16_t levels = 0;
  int16_t error = 0;
  EXPECT_FALSE(Solver().EvaluateCondition(0, code, levels, error, 3));
  EXPECT_EQ(error, 19);
  // Empty code holds even though no record is current, since row -1 is still selected.
  std::string empty;
  EXPECT_TRUE(Solver().EvaluateCondition(0, empty, levels, error, 3));
}

TEST_F(FakeLanguageTest, AnUnknownColumnIsACompileErrorRecordedInTheServices) {
  Compile(u"Strasse = 'x'", -50);
  EXPECT_EQ(services->ErrorCode(), -50);
  EXPECT_EQ(services->ErrorArg(), "Strasse");
}

TEST_F(FakeLanguageTest, IndexDescriptionsGiveFiveBytePartsAndCheckTheirLimits) {
  TNvxIndexFieldList key;
  ASSERT_EQ(Coder().CompileIndexKey("Name:10, -Alter, Ort:1", 3, key), 0);
  // Parts hold field number, length and column type: Name:10 gives 1, 10, 1. The minus before
  // Alter sets 0x80 in the number's second byte, Ort:1 still yields the full 31, and a zero part
  // follows the last.
  const uint8_t expected[] = {1, 0, 10, 0, 1, 2, 0x80, 4, 0, 16, 3, 0, 31, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), key.begin()));

  TNvxShortIndexFieldList shortKey;
  const std::string eleven = "Name,Alter,Ort,Name,Alter,Ort,Name,Alter,Ort,Name,Alter";
  EXPECT_EQ(Coder().CompileIndexKey(eleven, 3, key), 0);
  // The same eleven parts that fit the long list exceed the short one.
  EXPECT_EQ(Coder().CompileShortIndexKey(eleven, 3, shortKey), -75);
}

TEST_F(FakeLanguageTest, SameExpressionComparesCode) {
  EXPECT_TRUE(Coder().SameExpression(0, 3, u"Name,Ort", u"name , ORT"));
  EXPECT_FALSE(Coder().SameExpression(0, 3, u"Name", u"Ort"));
}

TEST_F(FakeLanguageTest, EvaluatesAFieldForAGivenRecord) {
  const std::string code = Compile(u"Ort");
  TNvxVariant value;
  // Row 0 is still current, so getting Bonn proves that the record passed in is the one read.
  ASSERT_EQ(Solver().EvaluateForRecord(3, tables.RecordOf(3, 1), value, code, 0), 0);
  EXPECT_EQ(value.Text(), u"Bonn");
}

TEST_F(FakeLanguageTest, VariablesSaveAndRestore) {
  TNvxVariables& variables = services->Variables();
  ASSERT_EQ(variables.SetValue(5, Int(9)), 0);
  variables.SaveVariables();
  TNvxVariant value;
  int16_t level = 0;
  // Saving leaves variable 5 unset, hence error 25 until the restore brings 9 back.
  EXPECT_EQ(variables.GetValue(5, 3, level, value), 25);
  variables.RestoreVariables();
  ASSERT_EQ(variables.GetValue(5, 3, level, value), 0);
  EXPECT_EQ(value.Integer(), 9);
}

TEST_F(FakeLanguageTest, WhatItDoesNotUnderstandFailsTheTest) {
  // The macro demands exactly one failure containing the given text, so -25 must match the real
  // result or Compile would add a second.
  EXPECT_NONFATAL_FAILURE(Compile(u"Upper(Name) = 'X'", -25), "does not understand");
  TNvxIndexFieldList key;
  EXPECT_NONFATAL_FAILURE(Coder().CompileIndexKey("(Upper(Name))", 3, key), "index expressions");
  std::string foreign = "\x41\x42";
  uint16_t levels = 0;
  int16_t error = 0;
  EXPECT_NONFATAL_FAILURE(Solver().EvaluateCondition(0, foreign, levels, error, 3), "did not compile");
  TNvxVariant value;
  TNvxVariant date;
  date.SetDate(700000);
  EXPECT_NONFATAL_FAILURE(Solver().ConvertValue(value, date, false, kNvxVarInteger), "conversion");
}
