// The interface's remote branch: a remote handle of every family reaches the
// remote session with its handles converted, a function the protocol does not
// carry answers -107 without sending anything, and handles that only look
// remote answer their bad-handle code.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxEngImpExp.h"
#include "api/frame/NvxEngHandles.h"
#include "api/record/NvxEngRecord.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngTable.h"
#include "storage/NvxSession.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/remote/RecordingChannel.h"

namespace remotetest {

namespace {

// Table numbers sent to the server are built from this connection, not from the API session: slot
// 5 of connection 7 travels as (7 - 1) * 256 + 5 = 1541.
constexpr int16_t kRecordedConnection = 7;

// A remote session in the process's session list over a recording channel;
// every answer is the request's code with result 0 (int32 where asked).
class RemoteInterface : public apitest::ApiTest {
protected:
  RemoteInterface() : log(std::make_shared<Recording>()) {
    // Bytes 2 and 3 of a request hold its command code, low byte first, and an answer must repeat
    // that code to be accepted. The four zero bytes that follow decode as 0 for a call that reads
    // only an int16 as well.
    log->Respond = [](const Bytes& Request) -> Bytes { return Response(Request[2] | Request[3] << 8).I32(0); };
    auto made = std::make_unique<TNvxRemoteSession>(
        "db@.", [this](std::string_view) { return std::make_unique<RecordingChannel>(log, kRecordedConnection); });
    // Init needs the number that Add hands out, and Add takes the ownership, so the reference is
    // taken before the move. The object itself stays where it is; only the pointer to it changes
    // hands.
    TNvxRemoteSession& remote = *made;
    session = NvxSessionList().Add(std::move(made));
    EXPECT_GT(session, 0);
    EXPECT_EQ(remote.Init(session), kRecordedConnection);
    // Tables get their handle from NvxTableHandle, while the cursor and the statement below carry
    // the session number itself in the high byte: slot 3 of session 2 would be 2 * 256 + 3 = 515.
    table = NvxTableHandle(session, 5);
    cursor = static_cast<int16_t>(session * 256 + 3);
    statement = static_cast<int16_t>(session * 256 + 4);
  }

  // Shared by the fixture and the channel, so a test can swap the answer or read the requests
  // while the session owns the channel.
  std::shared_ptr<Recording> log;
  int16_t session = 0, table = 0, cursor = 0, statement = 0;
};

TEST_F(RemoteInterface, EachFamilySendsItsCommandWithTheServersNumbers) {
  // If the session were not listed as remote, the calls below would not take the remote branch,
  // and comparing their requests would mean nothing.
  ASSERT_EQ(NvxSessionKind(session), kNvxRemoteObject);
  const int16_t serverTable = static_cast<int16_t>((kRecordedConnection - 1) * 256 + 5);
  uint8_t record[4] = {};
  struct Case {
    const char* Name;
    std::function<int32_t()> Call;
    // The first message the call must send, compared byte for byte. Cursor and statement rows
    // expect the bare slot number, table rows the full server table number.
    Bytes Request;
  };
  const std::vector<Case> cases = {
      {"session: database type", [&] { return NvxGetDatabaseType(session); }, Request(1004).I16(kRecordedConnection)},
      {"session: open table", [&] { return NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 1); },
       Request(1011).I16(kRecordedConnection).Wide(u"Kunden").Wide(u"").I16(0x0F).I16(0).I16(1)},
      {"table: record count", [&] { return NvxTableGetRecordCount(table); }, Request(2025).I16(serverTable)},
      {"table: close", [&] { return NvxCloseTable(table); }, Request(2028).I16(serverTable)},
      {"cursor: open", [&] { return NvxCursorOpen(table, "K"); }, Request(3000).I16(serverTable).Text("K")},
      {"cursor: move", [&] { return NvxCursorMove(cursor, -70000); }, Request(3021).I16(3).I32(-70000)},
      {"cursor: marks", [&] { return NvxCursorGetMarkCount(cursor); }, Request(3057).I16(3)},
      {"record: edit", [&] { return NvxCursorEdit(cursor); }, Request(3006).I16(3)},
      {"record: set record id", [&] { return NvxCursorSetRecordId(cursor, 70000); }, Request(3096).I16(3).I32(70000)},
      {"record: set record", [&] { return NvxCursorSetRecord(cursor, record, 4); },
       Request(3088).I16(3).I32(4).Block({0, 0, 0, 0})},
      {"blob: write nothing", [&] { return NvxCursorWriteBlob(cursor, 2, nullptr, 0); },
       Request(3503).I16(3).I16(2).I32(0)},
      {"statement: close", [&] { return NvxStatementClose(statement); }, Request(4010).I16(4)},
  };
  for (const Case& c : cases) {
    log->Requests.clear();
    (void)c.Call();
    // Stops the test here, since front() on an empty vector is undefined.
    ASSERT_FALSE(log->Requests.empty()) << c.Name;
    // Only the first request is compared because a call may send more than one: writing an empty
    // blob follows its 3503 with an ending command.
    EXPECT_EQ(log->Requests.front(), c.Request) << c.Name;
  }
}

TEST_F(RemoteInterface, TheHandlesAnsweredComeBackAsThisSessionsHandles) {
  // The answer 1539 is 6 * 256 + 3, the server's number for table slot 3 of connection 7. The
  // calls below must keep the slot and replace the high byte with one made from the API session.
  log->Respond = [](const Bytes& Request) -> Bytes { return Response(Request[2] | Request[3] << 8).I16(3 + 6 * 256); };
  EXPECT_EQ(NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0), NvxTableHandle(session, 3));
  EXPECT_EQ(NvxCursorOpen(table, "K"), session * 256 + 3);
  // The argument is a cursor but the answer is a table, so the result must be built with the table
  // numbering, not as session * 256 + 3.
  EXPECT_EQ(NvxCursorGetTable(cursor), NvxTableHandle(session, 3));
}

TEST_F(RemoteInterface, FunctionsTheProtocolDoesNotCarryAnswerMinus107AndSendNothing) {
  uint8_t buffer[600] = {};
  struct Case {
    const char* Name;
    std::function<int32_t()> Call;
  };
  const std::vector<Case> cases = {
      {"session: set table links", [&] { return NvxSetTableLinks(session, u""); }},
      {"table: reset auto-increment", [&] { return NvxTableResetAutoInc(table); }},
      {"external: export text", [&] { return NvxExportText(cursor, "k.txt", '"', ';', 1, 0, nullptr, 0, "", nullptr); }},
      {"external: import native", [&] { return NvxImportNative(cursor, "K", u"", 0, nullptr, 0, "", 0, nullptr, nullptr); }},
      {"statement: compile expression", [&] { return NvxCursorCompileExpression(cursor, buffer, u"1", 600); }},
      {"statement: set variable", [&] { return NvxSetVariable(session, "x", "1"); }},
  };
  // Cleared once before the loop, so the single check after it covers all the calls together.
  log->Requests.clear();
  for (const Case& c : cases) EXPECT_EQ(c.Call(), -107) << c.Name;
  EXPECT_TRUE(log->Requests.empty());
}

TEST_F(RemoteInterface, HandlesOfALocalSessionAboveTheLocalRangeNameNothing) {
  const int16_t local = NewSession();
  // Slot 4 in a session that exists but is local. The session number alone must not make the
  // handle count as a remote statement or cursor.
  const auto above = static_cast<int16_t>(local * 256 + 4);
  EXPECT_EQ(NvxStatementKind(above), kNvxNoObject);
  // The same number gets a different code from each family: -104 where a statement is expected,
  // -101 where a cursor is.
  EXPECT_EQ(NvxStatementClose(above), -104);
  EXPECT_EQ(NvxCursorFirst(above), -101);
  log->Requests.clear();
  // 99 * 256 + 4 = 25348 still fits an int16, so the handle arrives unchanged and fails only
  // because its session is not there.
  EXPECT_EQ(NvxStatementClose(static_cast<int16_t>(99 * 256 + 4)), -104) << "no session 99";
  EXPECT_TRUE(log->Requests.empty());
}

} // namespace

} // namespace remotetest
