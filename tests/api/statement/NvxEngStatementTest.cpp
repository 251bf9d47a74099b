// Statements, conditions and expressions through the interface: compiled in
// the context of cursors, run against their current records, checked
// without running, and compile errors never answered as success.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "api/statement/NvxEngStatement.h"
#include "foundation/NvxErrors.h"
#include "foundation/hvMemory.h"
#include "language/values/Nvx02Values.h"
#include "language/variables/NvxVars.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/RecordCodec.h"
#include "tests/api/TableDefinitions.h"

namespace {

using apitest::ColumnSpec;
using apitest::RecordBuffer;
using apitest::TTableDefinition;

// Runs, checks and compiles statement texts against a cursor's record, comparing return codes, the
// session's stored error and position, and the record afterwards. Each EngineStatements case
// starts with one row in Lager, Schrauben with 7, and cursor_ standing on it. Compiled code goes
// into the shared buffer code_, and a field assignment needs the cursor in editing, between
// NvxCursorEdit and NvxCursorPost. Error details stay with the session until a later failure
// replaces them, so they are read right after the call they belong to.
constexpr int16_t kLagerName = 1, kLagerMenge = 2;

// Each case runs with a local session and with a remote one against the
// test server.
class EngineStatements : public apitest::ApiTest, public ::testing::WithParamInterface<apitest::TSessionPlace> {
protected:
  // The place is chosen before the database is opened, because it decides whether session_ is
  // local or remote. The row is then inserted through the record buffer, and the cursor is put on
  // it last.
  void SetUp() override {
    PlaceSessions(GetParam());
    // The protocol brings no code back from 3069, so a remote cursor answers
    // NvxCursorCompileExpression (and NvxCheckExpression) with -107.
    constexpr std::string_view kNoCodeBack = "NvxCheckExpression answers -107 for a remote cursor: 3069 brings no code back";
    // The keys are test names, so a test that is renamed needs its entry here renamed with it.
    SkipWhereOnlyLocalHolds({
        {"CheckingAnAssignmentChangesNothing",
         "it reads the session's variables directly, and NvxSetVariable is not carried (-107)"},
        {"CompileErrorsAreNeverSuccessAndKeepTheirPosition", kNoCodeBack},
        {"ConditionsCompileWithoutRunningAndGiveTheirCodes", kNoCodeBack},
        {"IncompleteTextsAreCompileErrorsAndNothingOfThemRuns", kNoCodeBack},
    });
    // A skip inside the helper returns only from the helper. Without this check the set-up would
    // go on building a database for a skipped test.
    if (IsSkipped()) return;
    session_ = OpenDirectoryDatabase();
    TTableDefinition table;
    table.Spec.Name = "Lager";
    table.Columns = {ColumnSpec("Name", ctString, 20), ColumnSpec("Menge", ctLongInt)};
    ASSERT_EQ(table.Create(session_), 0) << LastError(session_);
    const int16_t handle = NvxOpenTable(session_, u"Lager", u"", 0x0F, 0, 0);
    ASSERT_GT(handle, 0);
    cursor_ = NvxCursorOpen(handle, "Lager");
    ASSERT_GT(cursor_, 0);
    ASSERT_EQ(NvxCursorInsert(cursor_), 0);
    RecordBuffer record(cursor_);
    ASSERT_EQ(record.Read(), 0);
    record.SetText(kLagerName, "Schrauben");
    record.SetInteger(kLagerMenge, 7);
    ASSERT_EQ(record.Write(), 0);
    ASSERT_EQ(NvxCursorPostInsert(cursor_), 0);
    // Answers 1 with the row found, where the calls before it answer 0 for success.
    ASSERT_EQ(NvxCursorFirst(cursor_), 1);
  }
  // Reads the record afresh through the cursor on each call, so it shows what the cursor holds now
  // and not an earlier copy.
  int32_t Menge() {
    RecordBuffer record(cursor_);
    EXPECT_EQ(record.Read(), 0);
    return record.Integer(kLagerMenge);
  }
  // The position NvxGetErrorSource answers, and the source it gives.
  int16_t ErrorPosition(std::u16string* Source = nullptr) {
    // One element more than the maximum passed, which leaves room for the terminator.
    char16_t text[256];
    const int16_t position = NvxGetErrorSource(session_, text, 255);
    if (Source != nullptr) *Source = text;
    return position;
  }
  int16_t session_ = 0, cursor_ = 0;
  std::array<uint8_t, 1024> code_{};
};

TEST_P(EngineStatements, StatementsRunAgainstTheCursorsRecord) {
  ASSERT_EQ(NvxCursorEdit(cursor_), 0);
  // The second statement sees what the first assigned: 7 * 6 = 42, then 42 + 2 = 44.
  ASSERT_EQ(NvxExecuteStatements(session_, 0, &cursor_, 1, code_.data(), u"Menge := Menge * 6; Menge := Menge + 2",
                                 static_cast<int32_t>(code_.size())),
            0)
      << LastError(session_);
  // The buffer starts with the code's length as an integer, so a value above 0 shows that code was
  // handed back.
  EXPECT_GT(ThvMemory::ReadInteger(code_.data(), 0), 0) << "the code comes back behind its length";
  ASSERT_EQ(NvxCursorPost(cursor_), 0);
  EXPECT_EQ(Menge(), 44);
}

TEST_P(EngineStatements, CheckingAnAssignmentChangesNothing) {
  TNvxCoreVariables& store = *TNvxCoreVariables::Of(NvxEngLocalSession(session_)->Services());
  int16_t error = 0;
  // The variable needs a unit to belong to. The unit is added, made current and listed as used
  // before Zaehler is declared and the texts that name it are compiled.
  const int16_t unit = store.AddUnit("test.mod", "test.mod", error, kUnitModule, "", "");
  ASSERT_GT(unit, 0);
  store.SetCurrentUnit(unit);
  store.AppendUsedUnit(unit);
  ASSERT_GT(store.DeclareVariable("Zaehler", false, kEasyTypeInteger), 0);
  ASSERT_EQ(NvxSetVariable(session_, "Zaehler", "5"), 0) << LastError(session_);
  // Editing is opened before the checks, so an assignment that did run would not be stopped by the
  // cursor's state.
  ASSERT_EQ(NvxCursorEdit(cursor_), 0);
  EXPECT_EQ(NvxCheckExpression(cursor_, u"Zaehler := 99"), 0) << LastError(session_);
  EXPECT_EQ(NvxCheckExpression(cursor_, u"Menge := 99"), 0) << LastError(session_);
  EXPECT_EQ(NvxCursorCompileExpression(cursor_, code_.data(), u"Menge := 98", 1024), 0);
  // Carries the variable into the field, where the record can show it. Had the check run its
  // assignment, Zaehler would be 99 and Menge with it, instead of 5.
  ASSERT_EQ(NvxExecuteStatements(session_, 0, &cursor_, 1, code_.data(), u"Menge := Zaehler", 1024), 0)
      << LastError(session_);
  EXPECT_EQ(NvxCursorPost(cursor_), 0);
  EXPECT_EQ(Menge(), 5) << "the variable kept 5 and the field took it only when run";
  EXPECT_EQ(NvxSetVariable(session_, "GibtEsNicht", "1"), -1);
}

TEST_P(EngineStatements, CompileErrorsAreNeverSuccessAndKeepTheirPosition) {
  struct TCase {
    std::u16string Text;
    int16_t Position; // where the compiler stops
  };
  // Positions count from 1: the open bracket ending "Menge := (" is character 10, and the unknown
  // name in "GibtEs := 1" starts at 1.
  for (const TCase& c : {TCase{u"(1", 1}, TCase{u"Menge := (", 10}, TCase{u"GibtEs := 1", 1}}) {
    EXPECT_EQ(NvxExecuteStatements(session_, 0, &cursor_, 1, code_.data(), c.Text.c_str(), 1024), -61);
    std::u16string source;
    // Asked before the next two calls, which fail as well and store an error of their own.
    EXPECT_EQ(ErrorPosition(&source), c.Position);
    EXPECT_EQ(source, c.Text);
    EXPECT_EQ(NvxCheckExpression(cursor_, c.Text.c_str()), -61);
    EXPECT_EQ(NvxCompileCondition(session_, &cursor_, 1, 0, code_.data(), c.Text.c_str(), 1024), -61);
  }
  int16_t number = 0;
  char text[128];
  ASSERT_EQ(NvxGetLastError(session_, &number, text, 127), 0);
  // This is the error of the loop's last text, "GibtEs := 1".
  EXPECT_EQ(number, NvxErr::UnknownIdentifier) << "the compile error stays readable";
  // Statements without ";" between them stop the run with error 56.
  EXPECT_EQ(NvxExecuteStatements(session_, 0, &cursor_, 1, code_.data(), u"1 2", 1024), -7);
  // The call before it answered -7, the code of a run that failed, and not the -61 of a text that
  // does not compile.
  ASSERT_EQ(NvxGetLastError(session_, &number, text, 127), 0);
  EXPECT_EQ(number, NvxErr::Expected);
}

TEST_P(EngineStatements, ConditionsCompileWithoutRunningAndGiveTheirCodes) {
  std::array<uint8_t, 3> tiny{};
  EXPECT_EQ(NvxCompileCondition(session_, &cursor_, 1, 0, code_.data(), u"Menge > 5 and Name = 'Schrauben'", 1024), 0)
      << LastError(session_);
  EXPECT_EQ(NvxCompileCondition(session_, nullptr, 0, 0, code_.data(), u"Lager.Menge > 5", 1024), 0)
      << "an empty list: every open table";
  // The size passed is the buffer's real one, 3 bytes, which cannot hold the code. The array
  // starts zeroed so that a partial write would show.
  EXPECT_EQ(NvxCompileCondition(session_, &cursor_, 1, 0, tiny.data(), u"Menge > 5", 3), -103);
  EXPECT_EQ(tiny, (std::array<uint8_t, 3>{})) << "nothing is written into a buffer that is too small";
  const int16_t bad = 77;
  EXPECT_EQ(NvxCompileCondition(session_, &bad, 1, 0, code_.data(), u"Menge > 5", 1024), -101);
  EXPECT_EQ(NvxExecuteStatements(session_, 0, &bad, 1, code_.data(), u"Menge", 1024), -101);
  // No NvxCursorEdit came before, so the text compiles and the assignment fails only when it runs.
  EXPECT_EQ(NvxExecuteStatements(session_, 0, &cursor_, 1, code_.data(), u"Menge := 1", 1024), -7)
      << "a field assignment outside editing fails at run time";
  EXPECT_EQ(NvxCheckExpression(-4, u"1"), -101);
  // An unknown session gives -105, an unknown cursor -101 as above.
  EXPECT_EQ(NvxExecuteStatements(99, 0, nullptr, 0, code_.data(), u"1", 1024), -105);
}

TEST_P(EngineStatements, IncompleteTextsAreCompileErrorsAndNothingOfThemRuns) {
  // The compiler lets these through; the check pass finds them before
  // anything runs, so they are compile errors with their position.
  struct TCase {
    std::u16string Text;
    int16_t Error;
    int16_t Position;
  };
  // With editing open, "Menge := 99" from the last text could really write, so the 7 at the end
  // proves that it never ran.
  ASSERT_EQ(NvxCursorEdit(cursor_), 0);
  // For a missing operand the position is the one just behind the dangling operator: the "*" of "1
  // *" is character 3, giving 4, and the last "+" of the two-statement text is character 29,
  // giving 30.
  for (const TCase& c : {TCase{u")", NvxErr::TextNotAllowedHere, 1}, TCase{u"Menge + ", NvxErr::IncompleteExpression, 8},
                         TCase{u"1 *", NvxErr::IncompleteExpression, 4},
                         TCase{u"Menge := 99; Menge := Menge +", NvxErr::IncompleteExpression, 30}}) {
    const std::string name(c.Text.begin(), c.Text.end());
    EXPECT_EQ(NvxExecuteStatements(session_, 0, &cursor_, 1, code_.data(), c.Text.c_str(), 1024), -61) << name;
    int16_t number = 0;
    char text[128];
    ASSERT_EQ(NvxGetLastError(session_, &number, text, 127), 0);
    EXPECT_EQ(number, c.Error) << name;
    std::u16string source;
    EXPECT_EQ(ErrorPosition(&source), c.Position) << name;
    EXPECT_EQ(source, c.Text) << name;
    EXPECT_EQ(NvxCheckExpression(cursor_, c.Text.c_str()), -61) << name;
  }
  ASSERT_EQ(NvxCursorPost(cursor_), 0);
  EXPECT_EQ(Menge(), 7) << "the first statement of a broken list did not run";
}

TEST_P(EngineStatements, OnlyATextThatIsNoConditionGivesMinus44) {
  // A bare value is a truth value in the language (true when not zero or
  // empty), so only a text that is no condition at all is refused with -44.
  struct TCase {
    std::u16string Text;
    int16_t Expected;
  };
  for (const TCase& c : {TCase{u"Menge > 5", 0}, TCase{u"not (Menge > 5) or Name = 'x'", 0}, TCase{u"Menge", 0},
                         TCase{u"Name", 0}, TCase{u"Menge := 1; Menge > 1", -44}}) {
    // Filled again for each text, so that code left by an earlier success cannot be taken for
    // output of the refused one.
    code_.fill(0xEE);
    EXPECT_EQ(NvxCompileCondition(session_, &cursor_, 1, 0, code_.data(), c.Text.c_str(), 1024), c.Expected)
        << std::string(c.Text.begin(), c.Text.end());
    if (c.Expected < 0) {
      EXPECT_EQ(code_[0], 0xEE) << "no code is handed out for it";
    }
  }
}

// Words count from 1 within a group, which makes count + 1 the first number past the end. That
// call still answers 0: the empty word tells the caller there is none, and language keeps the -1
// it was given.
TEST(ReservedWords, CountsAndWordsByGroup) {
  const int16_t count = NvxGetReservedWordCount(0);
  ASSERT_GT(count, 0);
  char word[32];
  int32_t language = -1;
  EXPECT_EQ(NvxGetReservedWord(0, 1, word, 31, &language), 0);
  EXPECT_GT(std::string(word).size(), 0u);
  EXPECT_TRUE(language == 1 || language == 2) << language;
  language = -1;
  EXPECT_EQ(NvxGetReservedWord(0, static_cast<int16_t>(count + 1), word, 31, &language), 0);
  EXPECT_STREQ(word, "") << "beyond the group's count";
  EXPECT_EQ(language, -1);
}

// Runs each EngineStatements case once per place and uses the place's name as the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Sessions, EngineStatements,
                         ::testing::Values(apitest::TSessionPlace::Local, apitest::TSessionPlace::Remote),
                         [](const auto& Info) { return std::string(apitest::PlaceName(Info.param)); });

} // namespace
