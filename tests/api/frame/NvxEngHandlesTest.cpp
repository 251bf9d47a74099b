// Handles: the kind of every handle, bad handles answered with their type's
// code before anything changes, double closes, and the catch-all.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/session/NvxLocSess.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/frame/NvxEngHandles.h"
#include "foundation/NvxErrors.h"
#include "tests/api/ApiTestSupport.h"

namespace {

using apitest::ApiTest;

// Checks that a handle is judged before a call does its work, and that the refusal depends on the
// type of handle: -105 for a session, -104 for a statement. The fixture gets its session and table
// handles from the interface itself, so the tests see the numbers a caller would see. One test
// asks for the kind of good and bad numbers, one runs calls on bad handles and compares a snapshot
// after each, and one throws inside the two wrappers that turn exceptions into codes.
class EngineHandles : public ApiTest {
protected:
  // Session 1 with a directory database and one open table in slot 1.
  void SetUp() override {
    session_ = OpenDirectoryDatabase();
    TNvxNewTable table;
    table.Name = "Orte";
    table.Specs = {NvxColumnSpec("Name", ctString, 20)};
    ASSERT_TRUE(NvxEngLocalSession(session_)->CreateTable(table).Ok());
    table_ = NvxOpenTable(session_, u"Orte", u"", 0x0F, 0, 0);
    ASSERT_GT(table_, 0) << LastError(session_);
  }
  // What a call with a bad handle must leave as it was.
  std::string State() {
    // The buffer has 256 bytes and the call is told 255, which leaves room for the closing zero.
    // Names, kinds and database type go into one string, so one comparison notices a changed table
    // list as well as a closed session or table.
    char list[256];
    const int32_t length = NvxGetTableList(session_, list, 255);
    return std::to_string(length) + list + "|" + std::to_string(NvxSessionKind(session_)) +
           std::to_string(NvxTableKind(table_)) + std::to_string(NvxGetDatabaseType(session_));
  }
  int16_t session_ = 0;
  int16_t table_ = 0;
};

TEST_F(EngineHandles, KindsFollowTheNumberingOfEachHandle) {
  EXPECT_EQ(session_, 1);
  EXPECT_EQ(table_, 3) << "(session - 1) x 256 + slot; the catalogue tables hold slots 1 and 2";
  struct TCase {
    const char* Name;
    int16_t Kind;
    int16_t Expected;
  };
  // With a second session open, 256 = 1 x 256 + 0 fails for its slot 0 alone, and 257 can name a
  // real table.
  const int16_t second = OpenDirectoryDatabase("db2");
  ASSERT_EQ(second, 2);
  // The calls stand in the braced list, so all of them have run before the first comparison. A
  // number splits by 256: 769 = 3 x 256 + 1 is slot 1 of session 4, while 255 still belongs to
  // session 1.
  for (const TCase& c : {
           TCase{"session 1", NvxSessionKind(1), 1},
           TCase{"session 0", NvxSessionKind(0), -1},
           TCase{"session 101", NvxSessionKind(101), -1},
           TCase{"table 1", NvxTableKind(1), 1},
           TCase{"table 0", NvxTableKind(0), -1},
           TCase{"table 256 (slot 0 of session 2)", NvxTableKind(256), -1},
           TCase{"table 255 (slot 255)", NvxTableKind(255), -1},
           TCase{"table 4 (empty slot)", NvxTableKind(4), -1},
           TCase{"table 769 (session 4 missing)", NvxTableKind(769), -1},
           TCase{"cursor 0", NvxCursorKind(0), -1},
           TCase{"cursor 1 (empty entry)", NvxCursorKind(1), -1},
           TCase{"cursor 256 (no remote session)", NvxCursorKind(256), -1},
           TCase{"cursor 300 (session 1 local)", NvxCursorKind(300), -1},
           TCase{"statement 1 (empty entry)", NvxStatementKind(1), -1},
           TCase{"statement 300 (session 1 local)", NvxStatementKind(300), -1},
       })
    EXPECT_EQ(c.Kind, c.Expected) << c.Name;
  EXPECT_EQ(NvxTableKind(NvxTableHandle(second, 1)), 1) << "table 257: slot 1 of session 2";
}

TEST_F(EngineHandles, BadHandlesAnswerTheirCodeBeforeAnySideEffect) {
  struct TCase {
    const char* Name;
    std::function<int32_t()> Call;
    int32_t Expected;
  };
  // A path nothing has created yet; the check at the end shows that neither the create nor the
  // open call on session 7 left anything there.
  const std::string location = dir.File("other");
  char text[64] = "unchanged";
  char16_t wide[64] = u"unchanged";
  int16_t number = 77;
  uint8_t settings[690] = {};
  // Lambdas make each call run inside the loop, between two snapshots; plain values would be
  // computed here, before the first snapshot is taken.
  const std::vector<TCase> cases{
      {"DeleteSession 0", [] { return NvxDeleteSession(0); }, -105},
      {"DeleteSession 101", [] { return NvxDeleteSession(101); }, -105},
      {"DeleteSession -1", [] { return NvxDeleteSession(-1); }, -105},
      {"CreateDatabase 7", [&] { return NvxCreateDatabase(7, 0, location.c_str(), 1, 1, u""); }, -105},
      {"OpenDatabase 7", [&] { return NvxOpenDatabase(7, location.c_str(), u"", u"", 0, 0); }, -105},
      {"CloseDatabase 7", [] { return NvxCloseDatabase(7); }, -105},
      {"GetDatabaseType 7", [] { return NvxGetDatabaseType(7); }, -105},
      {"GetLastError 7", [&] { return NvxGetLastError(7, &number, text, 63); }, -105},
      {"GetErrorSource 7", [&] { return NvxGetErrorSource(7, wide, 63); }, -105},
      {"GetDefaultSessionSettings 7", [&] { return NvxGetDefaultSessionSettings(7, settings); }, -105},
      {"SetSessionSettings 7", [&] { return NvxSetSessionSettings(7, settings); }, -105},
      {"SetSessionOptions 7", [] { return NvxSetSessionOptions(7, 1, 1, 5); }, -105},
      {"SetFileParameters 7", [] { return NvxSetFileParameters(7, 1024, 64); }, -105},
      {"SetLogLevel 7", [] { return NvxSetLogLevel(7, 4); }, -105},
      {"GetTableList 7", [&] { return NvxGetTableList(7, text, 63); }, -105},
      {"TableExists 7", [] { return NvxTableExists(7, "Orte"); }, -105},
      {"FindTable 7", [] { return NvxFindTable(7, u"Orte"); }, -105},
      {"OpenTable 7", [] { return NvxOpenTable(7, u"Orte", u"", 0x0F, 0, 0); }, -105},
      {"RenameTable 7", [] { return NvxRenameTable(7, u"Orte", u"Staedte", u""); }, -105},
      {"DeleteTable 7", [] { return NvxDeleteTable(7, u"Orte", u""); }, -105},
      {"CloseUnusedTables 7", [] { return NvxCloseUnusedTables(7); }, -105},
      {"SetPrimaryTable 7", [] { return NvxSetPrimaryTable(7, 1); }, -105},
      {"AddTableLink 7", [] { return NvxAddTableLink(7, "$Orte[Name]=$Orte[Name]"); }, -105},
      {"SetTableLinks 7", [] { return NvxSetTableLinks(7, u""); }, -105},
      {"GetTableLinks 7", [&] { return NvxGetTableLinks(7, wide, 63); }, -105},
      {"StatementClose 0", [] { return NvxStatementClose(0); }, -104},
      {"StatementClose 5", [] { return NvxStatementClose(5); }, -104},
      {"StatementClose 300", [] { return NvxStatementClose(300); }, -104},
  };
  const std::string before = State();
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Call(), c.Expected) << c.Name;
    // Compared after each call and not once at the end, so the failure names the call that changed
    // something.
    EXPECT_EQ(State(), before) << c.Name;
  }
  EXPECT_STREQ(text, "unchanged");
  EXPECT_EQ(std::u16string(wide), u"unchanged");
  EXPECT_EQ(number, 77);
  EXPECT_FALSE(std::filesystem::exists(location));
}

TEST_F(EngineHandles, AnExceptionBecomesMinus102WithEngineError123) {
  // The session is good and has its database, so the lambda is really entered and the throw
  // happens inside the wrapper. The code alone says little; the session keeps the error number and
  // the exception's own text for NvxGetLastError.
  const int32_t answer = NvxWithSession(session_, TNvxNeedsDatabase::Yes, [](TNvxLocalSession&) -> int32_t {
    throw std::runtime_error("kaputt");
  });
  EXPECT_EQ(answer, -102);
  int16_t number = 0;
  char text[128];
  ASSERT_EQ(NvxGetLastError(session_, &number, text, 127), 0);
  EXPECT_EQ(number, NvxErr::ExceptionOccurred);
  EXPECT_NE(std::string(text).find("kaputt"), std::string::npos) << text;
  // Handle 0 leads to no session that could keep the error, so the code is all the caller gets.
  // The exception type differs from the one above and the answer is the same.
  EXPECT_EQ(NvxEngGuard(TNvxHandleType::Cursor, 0, []() -> int16_t { throw std::bad_alloc(); }), -102)
      << "a call that names no session answers all the same";
}

} // namespace
