// Remote sessions against the test server over real sockets: the same calls
// give the same results as locally, two clients share one table, the
// interface opens remote sessions through the pipe, and a server that dies
// mid-answer leaves an error in the client, not a hang.

#include <gtest/gtest.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxEngImpExp.h"
#include "api/record/NvxEngRecord.h"
#include "api/remote/NvxClientNamedPipe.h"
#include "api/remote/NvxMessageSocket.h"
#include "api/remote/NvxRemoteSession.h"
#include "tests/api/ApiTestSupport.h"
#include "tests/api/TableDefinitions.h"
#include "tests/api/remote/RemoteFaces.h"
#include "tests/api/remote/RuntimeFolder.h"
#include "tests/api/remote/ScriptedPeer.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/RemoteTestServer.h"
#include "storage/NvxFieldCodec.h"

namespace remotetest {

namespace {

using Cmd = TNvxRemoteCommand;

// These are one-based positions in the Columns below; Nr is column 1.
constexpr int16_t kName = 2, kMenge = 3, kNotiz = 4;

apitest::TTableDefinition Kunden() {
  apitest::TTableDefinition table;
  table.Spec.Name = "Kunden";
  table.Columns = {apitest::ColumnSpec("Nr", ctRecordId, 1, "Name"), apitest::ColumnSpec("Name", ctString, 20),
                   apitest::ColumnSpec("Menge", ctLongInt), apitest::ColumnSpec("Notiz", ctMemo)};
  table.Keys = {TNvxKeySpec{false, "NachName", "Name"}};
  return table;
}

// The fixture keeps the server's databases in a folder of their own below the test's folder. Tests
// call MakeDatabase for the data, StartServer for the service, and OpenRemote for a client
// session.
class RemoteEndToEnd : public apitest::ApiTest {
protected:
  // The root must exist before a database is made in it or a server is started on it.
  RemoteEndToEnd() { ::mkdir(Root().c_str(), 0700); }
  // The server is stopped first, while the runtime folder with its socket and the database files
  // are still in place.
  ~RemoteEndToEnd() override { server.reset(); }

  std::string Root() const { return dir.File("server"); }
  // The local socket is served in either case; with Tcp the server also listens on a port that the
  // tests ask for with TcpPort().
  void StartServer(bool Tcp = false) {
    server = std::make_unique<nvxtest::RemoteTestServer>(Root(), remotetest::RuntimeFolder::ServerSocket(), Tcp);
  }
  // A directory database below the server's root holding the empty Kunden
  // table; without catalogue, whose tables an open would open at once.
  void MakeDatabase(const std::string& Name) {
    // The database is made through a session of its own, which is deleted at the end, so the tests
    // later open files that this helper no longer holds.
    const int16_t session = NewSession();
    const std::string location = Root() + "/" + Name;
    ASSERT_EQ(NvxCreateDatabase(session, kNvxDirectoryDatabase, location.c_str(), 0, 1, u""), 0);
    ASSERT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 4096, 0), 0);
    ASSERT_EQ(Kunden().Create(session), 0) << LastError(session);
    ASSERT_EQ(NvxDeleteSession(session), 0);
  }
  // A remote session through the interface, its database open.
  int16_t OpenRemote(const std::string& Location) {
    const int16_t session = NvxCreateSession(Location.c_str());
    EXPECT_GT(session, 0);
    EXPECT_EQ(NvxSessionKind(session), kNvxRemoteObject);
    EXPECT_EQ(NvxOpenDatabase(session, Location.c_str(), u"", u"", 0, 0), 0);
    return session;
  }

  remotetest::RuntimeFolder runtime{dir};
  std::unique_ptr<nvxtest::RemoteTestServer> server;
};

// ---- the same calls, locally and remotely

struct ScriptState {
  // The steps share this state. The open steps fill Table and Cursor, the record size step gives
  // Record its length, and the memo step keeps what the read-back is compared with. Steps
  // therefore cannot be reordered freely.
  int16_t Table = 0, Cursor = 0;
  std::vector<uint8_t> Record;
  TNvxFieldPlace Name, Menge;
  std::vector<uint8_t> Memo;
};

// Each step condenses its outcome into one number, so that whole runs can be compared entry by
// entry; Name identifies the step in a failure message.
struct Step {
  const char* Name;
  std::function<int64_t(Face&, ScriptState&)> Run;
};

// Sets the record's fields and hands it to the cursor: the code of the set.
int64_t PutRecord(Face& F, ScriptState& S, const std::string& Name, int32_t Menge) {
  if (const int16_t read = F.ReadRecord(S.Cursor, S.Record.data(), static_cast<int32_t>(S.Record.size())); read != 0)
    return read;
  // Only two fields are overwritten in the image just read. The others, such as the memo's
  // reference, go back as they came.
  NvxWriteStringField(S.Record.data(), S.Name, false, Name);
  NvxWriteIntegerField(S.Record.data(), S.Menge, false, Menge);
  return F.SetRecord(S.Cursor, S.Record.data(), static_cast<int32_t>(S.Record.size()));
}

// The current record as "name/menge", hashed into a number for comparison.
int64_t CurrentRecord(Face& F, ScriptState& S) {
  // A failed read returns its code in place of the hash, so the runs are compared on their errors
  // as well.
  if (const int16_t read = F.ReadRecord(S.Cursor, S.Record.data(), static_cast<int32_t>(S.Record.size())); read != 0)
    return read;
  std::string name;
  int32_t menge = 0;
  NvxReadStringField(S.Record.data(), S.Name, name);
  NvxReadIntegerField(S.Record.data(), S.Menge, menge);
  // The mask keeps 32 bits, so a hash is never negative and cannot be taken for a negative code.
  // std::hash need only agree within one process, and the compared runs share one.
  return static_cast<int64_t>(std::hash<std::string>{}(name + "/" + std::to_string(menge)) & 0xFFFFFFFF);
}

// The first code other than 0 ends the insert and is returned, so a difference between the runs
// shows the code of the call that failed.
int64_t Insert(Face& F, ScriptState& S, const std::string& Name, int32_t Menge) {
  if (const int32_t started = F.Call(Cmd::CursorInsert, S.Cursor); started != 0) return started;
  if (const int64_t put = PutRecord(F, S, Name, Menge); put != 0) return put;
  return F.Call(Cmd::CursorPostInsert, S.Cursor);
}

// The list is built once and shared by all runs. No step checks anything by itself: its number
// counts only in comparison with the other runs. The order is part of the script, since later
// steps work on the rows, marks and position that earlier ones leave.
const std::vector<Step>& Script() {
  static const std::vector<Step> steps = {
      {"open table", [](Face& f, ScriptState& s) { return (s.Table = f.OpenTable(u"Kunden")) > 0; }},
      {"database info", [](Face& f, ScriptState&) {
         // Both values start at -1 so that a call that fills in nothing shows: a result of 0 would
         // then give -101. The factors keep the three numbers apart in one.
         int16_t catalogue = -1, kind = -1;
         return f.DatabaseInfo(&catalogue, &kind) * 10000 + catalogue * 100 + kind;
       }},
      {"index list", [](Face& f, ScriptState& s) {
         char list[64] = {};
         const int16_t result = f.IndexList(s.Table, list, 63);
         // Sixteen bits of the hash stay below 65,536, so they cannot run into the result, which
         // is counted in millions.
         return result * 1000000 + static_cast<int64_t>(std::hash<std::string>{}(list) & 0xFFFF);
       }},
      {"check count", [](Face& f, ScriptState& s) { return f.CheckCount(s.Table); }},
      {"open cursor", [](Face& f, ScriptState& s) { return (s.Cursor = f.CursorOpen(s.Table, "Kunden")) > 0; }},
      {"record size", [](Face& f, ScriptState& s) {
         const int32_t size = f.Call(Cmd::CursorGetRecordSize, s.Cursor);
         // A negative code is raised to 0 here, since turned into a size_t it would ask for an
         // enormous buffer. The step still returns the code itself.
         s.Record.assign(static_cast<size_t>(std::max(size, 0)), 0);
         return size;
       }},
      {"column count", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetColumnCount, s.Cursor); }},
      {"post without insert", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorPostInsert, s.Cursor); }},
      {"its engine error", [](Face& f, ScriptState&) {
         // This step reads the error that the refused post just before it left in the session, so
         // it has to follow directly.
         int16_t number = 0;
         return f.LastError(&number) * 100000 + number;
       }},
      {"insert Meier", [](Face& f, ScriptState& s) { return Insert(f, s, "Meier", 3); }},
      {"insert Schulze", [](Face& f, ScriptState& s) { return Insert(f, s, "Schulze", 5); }},
      {"insert Albers", [](Face& f, ScriptState& s) { return Insert(f, s, "Albers", 7); }},
      {"table count", [](Face& f, ScriptState& s) { return f.TableRecordCount(s.Table); }},
      {"cursor count", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetRecordCount, s.Cursor); }},
      {"first", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorFirst, s.Cursor); }},
      {"first record", CurrentRecord},
      {"record number", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetRecordNumber, s.Cursor); }},
      {"move 1", [](Face& f, ScriptState& s) { return f.Move(s.Cursor, 1); }},
      {"second record", CurrentRecord},
      {"move past the end", [](Face& f, ScriptState& s) { return f.Move(s.Cursor, 5); }},
      {"last", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorLast, s.Cursor); }},
      {"last record", CurrentRecord},
      {"goto record 2", [](Face& f, ScriptState& s) { return f.GotoRecordNumber(s.Cursor, 2); }},
      {"goto record 99", [](Face& f, ScriptState& s) { return f.GotoRecordNumber(s.Cursor, 99); }},
      {"search Schulze", [](Face& f, ScriptState& s) {
         uint8_t exact = 0;
         // The last digit tells whether the key matched exactly: found 1 with exact 1 gives 11.
         const int32_t found = f.SearchKey(s.Cursor, "NachName", u"Schulze", &exact);
         return found * 10 + exact;
       }},
      {"found record", CurrentRecord},
      {"record id", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetRecordId, s.Cursor); }},
      {"column info", [](Face& f, ScriptState& s) {
         std::array<uint8_t, TNvxColumnInfoRec::kSize> info{};
         // Code, offset and type are packed into one number, so a column description that differs
         // in either field makes the runs differ.
         const int16_t result = f.ColumnInfo(s.Cursor, kName, info.data());
         return result * 100000 + TNvxColumnInfoRec::ReadFrom(info).Offset * 100 + TNvxColumnInfoRec::ReadFrom(info).Type;
       }},
      {"column out of range", [](Face& f, ScriptState& s) {
         // The table has four columns, so 40 lies well outside.
         std::array<uint8_t, TNvxColumnInfoRec::kSize> info{};
         return f.ColumnInfo(s.Cursor, 40, info.data());
       }},
      {"column type", [](Face& f, ScriptState& s) { return f.ColumnType(s.Cursor, kMenge); }},
      {"column number", [](Face& f, ScriptState& s) { return f.ColumnNumber(s.Cursor, "Menge"); }},
      {"no such column", [](Face& f, ScriptState& s) { return f.ColumnNumber(s.Cursor, "Fehlt"); }},
      {"table level", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetTableLevel, s.Cursor); }},
      {"order by name", [](Face& f, ScriptState& s) { return f.SetIndex(s.Cursor, "NachName", 0); }},
      {"order's name", [](Face& f, ScriptState& s) {
         // The index name has eight characters and only five are allowed here, so the cut of a
         // longer name is compared between the runs too.
         char name[6] = {};
         const int16_t result = f.AccessPathName(s.Cursor, name, 5);
         return result * 1000000 + static_cast<int64_t>(std::hash<std::string>{}(name) & 0xFFFF);
       }},
      {"access path", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetAccessPath, s.Cursor); }},
      {"first in name order", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorFirst, s.Cursor); }},
      {"Albers first", CurrentRecord},
      {"position 3", [](Face& f, ScriptState& s) { return f.GotoPosition(s.Cursor, 3); }},
      {"third in name order", CurrentRecord},
      {"compare 1 and 2", [](Face& f, ScriptState& s) { return f.CompareRecords(s.Cursor, "NachName", 1, 2); }},
      {"toggle mark", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorToggleMark, s.Cursor); }},
      {"mark count", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetMarkCount, s.Cursor); }},
      {"is marked", [](Face& f, ScriptState& s) {
         // The record number is asked for first, so the question is about the record whose mark
         // was toggled and not about a fixed number.
         return f.IsMarked(s.Cursor, static_cast<int32_t>(f.Call(Cmd::CursorGetRecordNumber, s.Cursor)));
       }},
      {"marked only", [](Face& f, ScriptState& s) { return f.SetMarkedOnly(s.Cursor, 1); }},
      {"count of marked", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetRecordCount, s.Cursor); }},
      {"all again", [](Face& f, ScriptState& s) {
         return f.SetMarkedOnly(s.Cursor, 0) * 1000 + f.Call(Cmd::CursorClearMarks, s.Cursor);
       }},
      {"SQL filter", [](Face& f, ScriptState& s) { return f.SetSqlFilter(s.Cursor, u"Menge > 4", 0); }},
      {"count filtered", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorGetRecordCount, s.Cursor); }},
      {"filter off", [](Face& f, ScriptState& s) { return f.SetSqlFilter(s.Cursor, u"", 0); }},
      {"bad SQL filter", [](Face& f, ScriptState& s) { return f.SetSqlFilter(s.Cursor, u"Menge >", 0); }},
      {"record order again", [](Face& f, ScriptState& s) { return f.SetIndex(s.Cursor, "", 0); }},
      {"search again", [](Face& f, ScriptState& s) {
         // The cursor is back in record order, yet the search names its index itself. It also
         // brings the cursor to Schulze, the record that the following steps edit.
         uint8_t exact = 0;
         return f.SearchKey(s.Cursor, "NachName", u"Schulze", &exact) * 10 + exact;
       }},
      {"edit", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorEdit, s.Cursor); }},
      {"change Menge", [](Face& f, ScriptState& s) { return PutRecord(f, s, "Schulze", 50); }},
      {"memo of 10,000 bytes", [](Face& f, ScriptState& s) {
         // The memo is too long for a single 8 KB read, so it also tests long values on the way to
         // the server. The repeated alphabet lets shifted bytes show.
         s.Memo.resize(10000);
         for (size_t i = 0; i < s.Memo.size(); ++i) s.Memo[i] = static_cast<uint8_t>('a' + i % 26);
         return f.WriteBlob(s.Cursor, kNotiz, s.Memo.data(), 10000);
       }},
      {"post", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorPost, s.Cursor); }},
      {"changed record", CurrentRecord},
      {"memo size", [](Face& f, ScriptState& s) {
         int16_t tag = -1;
         // A memo's tag is 0, so 10,000 bytes give 100,000; a tag left at -1 would give 99,999.
         return f.BlobSize(s.Cursor, kNotiz, &tag) * 10 + tag;
       }},
      {"memo read back", [](Face& f, ScriptState& s) {
         std::vector<uint8_t> back(10000);
         // This read continues the transfer that the memo size step began, so the two must stay
         // neighbours.
         const int16_t read = f.ReadBlob(s.Cursor, back.data(), 10000);
         // Equal bytes give 1 and different ones 0; a failed read gives its code.
         return read != 0 ? read : static_cast<int64_t>(back == s.Memo);
       }},
      {"column out of range", [](Face& f, ScriptState& s) {
         int16_t tag = 0;
         return f.BlobSize(s.Cursor, 9, &tag);
       }},
      {"edit and cancel", [](Face& f, ScriptState& s) {
         return f.Call(Cmd::CursorEdit, s.Cursor) * 1000 + f.Call(Cmd::CursorCancel, s.Cursor);
       }},
      {"delete", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorDelete, s.Cursor); }},
      {"count after delete", [](Face& f, ScriptState& s) { return f.TableRecordCount(s.Table); }},
      {"close cursor", [](Face& f, ScriptState& s) { return f.CursorClose(s.Cursor); }},
      {"closed cursor", [](Face& f, ScriptState& s) { return f.Call(Cmd::CursorFirst, s.Cursor); }},
      {"closed cursor's order name leaves the buffer", [](Face& f, ScriptState& s) {
         // A refused call must not touch the caller's buffer: an untouched one adds 1 to the
         // result's millions, a changed one adds nothing.
         char name[6] = "kept";
         const int16_t result = f.AccessPathName(s.Cursor, name, 5);
         return result * 1000000 + static_cast<int64_t>(std::string_view(name) == "kept");
       }},
      {"close table", [](Face& f, ScriptState& s) { return f.CloseTable(s.Table); }},
      {"closed table's index list leaves the buffer", [](Face& f, ScriptState& s) {
         // The closed table is held to the same rule as the closed cursor above.
         char list[6] = "kept";
         const int16_t result = f.IndexList(s.Table, list, 5);
         return result * 1000000 + static_cast<int64_t>(std::string_view(list) == "kept");
       }},
  };
  return steps;
}

// Each run starts from an empty state and takes the field places from outside, so all runs write
// and read the record images by the same layout. Entry i of the result belongs to step i of
// Script().
std::vector<int64_t> RunScript(Face& F, const TNvxFieldPlace& Name, const TNvxFieldPlace& Menge) {
  ScriptState state;
  state.Name = Name;
  state.Menge = Menge;
  std::vector<int64_t> results;
  for (const Step& step : Script()) results.push_back(step.Run(F, state));
  return results;
}

// The column information arrives as a block of bytes and is decoded by ReadFrom. The table level
// comes from the cursor, so the cursor must be open when a place is worked out.
TNvxFieldPlace PlaceOf(int16_t Cursor, int16_t Column) {
  std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
  EXPECT_EQ(NvxCursorGetColumnInfo(Cursor, Column, block.data()), 0);
  const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
  return TNvxFieldPlace{info.Offset, info.FieldSize, NvxCursorGetTableLevel(Cursor), (info.Attributes & 0x08) != 0};
}

TEST_F(RemoteEndToEnd, TheSameCallsGiveTheSameResultsLocallyAndRemotely) {
  // Each run gets a database of its own because the script leaves rows behind: it inserts three
  // and deletes one.
  MakeDatabase("local");
  MakeDatabase("remote");
  StartServer();
  const int16_t local = NewSession();
  ASSERT_EQ(NvxOpenDatabase(local, (Root() + "/local").c_str(), u"", u"", 4096, 0), 0);
  // The field places, read once from a local cursor: both tables share the layout.
  const int16_t probeTable = NvxOpenTable(local, u"Kunden", u"", 0x0F, 0, 0);
  ASSERT_GT(probeTable, 0) << LastError(local);
  const int16_t probe = NvxCursorOpen(probeTable, "Kunden");
  ASSERT_GT(probe, 0) << probeTable << " " << LastError(local);
  const TNvxFieldPlace name = PlaceOf(probe, kName), menge = PlaceOf(probe, kMenge);
  // The probe is closed again so that the local run starts with no table open, just as the remote
  // ones do.
  ASSERT_EQ(NvxCursorClose(probe), 0);
  ASSERT_EQ(NvxCloseTable(probeTable), 0);

  Face localFace = remotetest::InterfaceFace(local);
  const std::vector<int64_t> expected = RunScript(localFace, name, menge);
  // Once through the remote session's operations, once through the
  // interface's functions on the remote handles (its remote branch).
  MakeDatabase("remote2");
  const int16_t remote = OpenRemote("remote@.");
  const int16_t remote2 = OpenRemote("remote2@.");
  Face remoteFace = remotetest::RemoteFace(*NvxRemoteSessionOf(remote));
  Face interfaceFace = remotetest::InterfaceFace(remote2);
  const std::vector<int64_t> got = RunScript(remoteFace, name, menge);
  const std::vector<int64_t> throughInterface = RunScript(interfaceFace, name, menge);
  // The sizes are asserted before the loop, which uses one index for all three lists and for the
  // step names.
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_EQ(throughInterface.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], expected[i]) << Script()[i].Name;
    EXPECT_EQ(throughInterface[i], expected[i]) << Script()[i].Name << " through the interface";
  }
  // Closing the database leaves the session alive; only the delete ends it, after which its handle
  // names no object.
  for (const int16_t session : {remote, remote2}) {
    EXPECT_EQ(NvxCloseDatabase(session), 0);
    EXPECT_EQ(NvxDeleteSession(session), 0);
    EXPECT_EQ(NvxSessionKind(session), kNvxNoObject);
  }
}

// A session keeps the table locks it took until its unlock thread gives them
// back or it closes the table; a client here closes its table when done, so
// the other sees its work at once. Both clients go through the interface's
// functions, as a program would.
TEST_F(RemoteEndToEnd, TwoClientsSeeEachOthersRowsAndLocks) {
  MakeDatabase("shared");
  StartServer(true);
  const int16_t a = OpenRemote("shared@.");
  // A's post below waits its turn for the table lock that b keeps after its
  // refused edit, until b's unlock thread gives it back: a round trip takes
  // well under a millisecond now, so nothing else leaves b that time.
  ASSERT_EQ(NvxSetSessionOptions(a, 0, 0, 2000), 0);
  // The second client comes over TCP on loopback.
  const int16_t b = OpenRemote("shared@127.0.0.1:" + std::to_string(server->TcpPort()));
  // b tries a lock once: its edit of the record a edits is refused at once.
  ASSERT_EQ(NvxSetSessionOptions(b, 0, 0, 0), 0);
  // One connection per client: a came through the local socket, b over TCP.
  EXPECT_EQ(server->Accepted(), 2);
  int16_t tableA = NvxOpenTable(a, u"Kunden", u"", 0x0F, 0, 0);
  int16_t cursorA = NvxCursorOpen(tableA, "Kunden");
  ASSERT_GT(cursorA, 0);
  std::vector<uint8_t> record(static_cast<size_t>(NvxCursorGetRecordSize(cursorA)));
  const auto size = static_cast<int32_t>(record.size());
  // The image is put back just as it was read. The test needs a row to exist, and its contents do
  // not matter.
  ASSERT_EQ(NvxCursorInsert(cursorA), 0);
  ASSERT_EQ(NvxCursorReadRecord(cursorA, record.data(), size), 0);
  ASSERT_EQ(NvxCursorSetRecord(cursorA, record.data(), size), 0);
  ASSERT_EQ(NvxCursorPostInsert(cursorA), 0);
  ASSERT_EQ(NvxCursorClose(cursorA), 0);
  ASSERT_EQ(NvxCloseTable(tableA), 0);

  const int16_t tableB = NvxOpenTable(b, u"Kunden", u"", 0x0F, 0, 0);
  const int16_t cursorB = NvxCursorOpen(tableB, "Kunden");
  ASSERT_GT(cursorB, 0);
  EXPECT_EQ(NvxTableGetRecordCount(tableB), 1) << "the other client's row";
  EXPECT_EQ(NvxCursorFirst(cursorB), 1);
  EXPECT_EQ(NvxCursorGetRecordNumber(cursorB), 1);

  // a opens the table again and stands on the same record 1 as b, so the two edits compete for one
  // record.
  tableA = NvxOpenTable(a, u"Kunden", u"", 0x0F, 0, 0);
  cursorA = NvxCursorOpen(tableA, "Kunden");
  ASSERT_EQ(NvxCursorFirst(cursorA), 1);
  ASSERT_EQ(NvxCursorEdit(cursorA), 0);
  EXPECT_LT(NvxCursorEdit(cursorB), 0) << "the record is locked by the other client";
  int16_t number = 0;
  char text[128] = {};
  EXPECT_EQ(NvxGetLastError(b, &number, text, 127), 0);
  // The refusal is looked up through b's session, since each session keeps its own last error.
  EXPECT_GT(number, 0) << "the lock conflict is recorded in b's session";
  ASSERT_EQ(NvxCursorPost(cursorA), 0);
  ASSERT_EQ(NvxCursorClose(cursorA), 0);
  ASSERT_EQ(NvxCloseTable(tableA), 0);
  // b has opened nothing anew: the same cursor, still on record 1, gets the lock once a has posted
  // and closed its table.
  EXPECT_EQ(NvxCursorEdit(cursorB), 0) << "free again once the other client is done";
  EXPECT_EQ(NvxCursorCancel(cursorB), 0);
}

// A client may use only what its own connection opened.
TEST_F(RemoteEndToEnd, AClientCannotReachAnotherClientsTablesAndCursors) {
  MakeDatabase("shared");
  StartServer();
  // The sessions are used directly here, so that handles can be made up and sent which no open
  // call has returned.
  TNvxRemoteSession& a = *NvxRemoteSessionOf(OpenRemote("shared@."));
  TNvxRemoteSession& b = *NvxRemoteSessionOf(OpenRemote("shared@."));
  const int16_t tableA = a.OpenTable(u"Kunden", u"", 0x0F, 0, 0);
  const int16_t cursorA = a.CursorOpen(tableA, "Kunden");
  ASSERT_GT(cursorA, 0);
  // b's handles with a's numbers: b has opened nothing.
  const int16_t sameSlotInB = static_cast<int16_t>((b.SessionNumber() - 1) * 256 + tableA % 256);
  // The remainder by 256 strips a's session from its handles, and b's number takes its place.
  // Table handles count the session from zero and cursor handles from one, so session 2 with slot
  // 3 gives table 259 but cursor 515.
  const int16_t sameCursorInB = static_cast<int16_t>(b.SessionNumber() * 256 + cursorA % 256);
  EXPECT_LT(b.TableGetRecordCount(sameSlotInB), 0) << "a's slot is not open in b's session";
  EXPECT_EQ(b.CallInt32(Cmd::CursorFirst, sameCursorInB), -101);
  EXPECT_EQ(b.CursorClose(sameCursorInB), -101);
  EXPECT_EQ(a.CallInt32(Cmd::CursorFirst, cursorA), a.CallInt32(Cmd::CursorFirst, cursorA)) << "a's cursor lives";
}

TEST_F(RemoteEndToEnd, TheServerRefusesADatabaseNameWithAPath) {
  MakeDatabase("shared");
  StartServer();
  // The names try the parent folder, a way back out of a database, the bare parent and an absolute
  // path. Creating the session succeeds each time; it is the opening of the database that is
  // refused with -58, and the session can still be deleted.
  for (const char* name : {"../shared", "shared/..", "..", "/tmp"}) {
    const std::string location = std::string(name) + "@.";
    const int16_t session = NvxCreateSession(location.c_str());
    ASSERT_GT(session, 0) << name;
    EXPECT_EQ(NvxOpenDatabase(session, location.c_str(), u"", u"", 0, 0), -58) << name;
    EXPECT_EQ(NvxDeleteSession(session), 0);
  }
}

// What a client names on the server stays inside what the server gives it:
// a copy made by the server is a bare name in the open database's folder,
// and settings never move the server session's private folder.
TEST_F(RemoteEndToEnd, FilesAndFoldersOnTheServerStayTheServersOwn) {
  MakeDatabase("shared");
  StartServer();
  const int16_t session = OpenRemote("shared@.");
  const int16_t cursor = NvxCursorOpen(NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0), "Kunden");
  ASSERT_GT(cursor, 0);
  for (const std::string name : {"../Fremd", "/tmp/Fremd", "..", ""})
    EXPECT_EQ(NvxExportNative(cursor, name.c_str(), u"", 0, nullptr, 0, "", nullptr), -204) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.File("Fremd.dat")));
  // A bare name is accepted. The copy lands in the folder of the open database, and so the same
  // session can open it as a table.
  ASSERT_EQ(NvxExportNative(cursor, "Kopie", u"", 0, nullptr, 0, "", nullptr), 0) << LastError(session);
  EXPECT_TRUE(std::filesystem::exists(Root() + "/shared/Kopie.dat")) << "made beside the database's tables";
  EXPECT_GT(NvxOpenTable(session, u"Kopie", u"", 0x0F, 0, 0), 0) << LastError(session);

  // The test server runs in this process, so the session that serves the client can be looked up
  // by its connection number and asked for its folder directly.
  const TNvxLocalSession& behind =
      *NvxEngLocalSession(NvxRemoteSessionOf(session)->ConnectionNumber());
  const std::string kept = behind.Services().PrivateDir();
  uint8_t settings[690];
  ASSERT_EQ(NvxGetDefaultSessionSettings(session, settings), 0);
  const std::string elsewhere = dir.File("elsewhere");
  // The field is cleared over its full 128 bytes before the path is copied in, so the shorter path
  // is followed by zeros and not by the rest of the old value.
  std::fill(settings + 257, settings + 257 + 128, 0);
  std::copy(elsewhere.begin(), elsewhere.end(), settings + 257);
  // The call itself succeeds. The folder change is simply not taken over, and the folder named is
  // not created either.
  EXPECT_EQ(NvxSetSessionSettings(session, settings), 0);
  EXPECT_EQ(behind.Services().PrivateDir(), kept);
  EXPECT_FALSE(std::filesystem::exists(elsewhere));
}

// The process's open descriptors.
size_t OpenDescriptors() {
  // The iterator holds a descriptor of its own while it counts. That adds the same one to each
  // count, so two counts can still be compared.
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A long test run opens thousands of connections: the server frees each one
// (its thread, socket and session) when its client goes.
TEST_F(RemoteEndToEnd, TheServerFreesEveryConnectionWhoseClientWent) {
  MakeDatabase("shared");
  StartServer(true);
  const std::string overTcp = "shared@127.0.0.1:" + std::to_string(server->TcpPort());
  // Each round makes two connections, one local and one over TCP. The session is deleted with its
  // table still open, so the server has to clean up the table as well as the connection.
  const auto connectAndGo = [&](int Rounds) {
    for (int round = 0; round < Rounds; ++round)
      for (const std::string& location : {std::string("shared@."), overTcp}) {
        const int16_t session = OpenRemote(location);
        ASSERT_GT(NvxOpenTable(session, u"Kunden", u"", 0x0F, 0, 0), 0);
        ASSERT_EQ(NvxDeleteSession(session), 0);
      }
  };
  // One round runs before the baseline is taken, so that descriptors opened once on first use are
  // already in it and do not look like a leak.
  connectAndGo(1);
  // The server notices a client's departure in its own time, so the test waits for the count to
  // fall and does not read it at once.
  ASSERT_TRUE(server->WaitUntilHeldAtMost(0, std::chrono::seconds(30))) << server->Held() << " still held";
  const size_t descriptors = OpenDescriptors();
  connectAndGo(20);
  // One round before the baseline and twenty after it, with two connections each, make 42.
  EXPECT_EQ(server->Accepted(), 42);
  EXPECT_TRUE(server->WaitUntilHeldAtMost(0, std::chrono::seconds(30))) << server->Held() << " still held";
  EXPECT_EQ(OpenDescriptors(), descriptors);
  const int16_t after = OpenRemote("shared@.");
  EXPECT_EQ(server->Held(), 1);
  EXPECT_GT(NvxOpenTable(after, u"Kunden", u"", 0x0F, 0, 0), 0) << "the server still serves";
}

// Over TCP a request and its answer each travel as one segment: both ends
// write a message in one call and send it at once. (A message written as a
// header and a body waits for the peer's delayed acknowledgement, some 40 ms
// a request.)
TEST_F(RemoteEndToEnd, OverTcpEveryMessageIsOneSegmentEachWay) {
  MakeDatabase("shared");
  StartServer(true);
  // The test speaks over a bare message socket because it needs the descriptor whose segment
  // counters it reads.
  TNvxMessageSocket socket = TNvxMessageSocket::ConnectTcp("127.0.0.1", server->TcpPort(), 5000);
  const auto segments = [&] {
    tcp_info info{};
    socklen_t size = sizeof info;
    EXPECT_EQ(::getsockopt(socket.Fd(), IPPROTO_TCP, TCP_INFO, &info, &size), 0);
    // These counters take in only segments that carry data, so mere acknowledgements do not
    // disturb the count.
    return std::pair<uint32_t, uint32_t>(info.tcpi_data_segs_out, info.tcpi_data_segs_in);
  };
  ThvMemoryStream answer;
  // Each answer is read before the next request goes out. Requests sent back to back could share a
  // segment and spoil the comparison.
  const auto exchange = [&](const std::vector<uint8_t>& Request) {
    socket.WriteMessage(Request.data(), static_cast<int32_t>(Request.size()), 5000);
    socket.ReadMessage(answer, 5000);
  };
  // The opening request is written out by hand: a 1 for request, command 1, then the text count 6
  // and the database name.
  exchange({1, 0, 1, 0, 6, 0, 0, 0, 's', 'h', 'a', 'r', 'e', 'd'});
  ASSERT_GE(answer.GetSize(), 6);
  // The answer has four header bytes, so the connection number lies in bytes 4 and 5. The size
  // check above must come first. The two bytes are sent back as they are, with no decoding.
  const uint8_t connection[2] = {answer.Memory()[4], answer.Memory()[5]};
  // Counting starts after the opening exchange, so only the twenty equal requests are measured.
  const auto [outBefore, inBefore] = segments();
  constexpr uint32_t kRequests = 20;
  for (uint32_t i = 0; i < kRequests; ++i) exchange({1, 0, 0xEC, 0x03, connection[0], connection[1]});
  const auto [outAfter, inAfter] = segments();
  EXPECT_EQ(outAfter - outBefore, kRequests) << "requests";
  EXPECT_EQ(inAfter - inBefore, kRequests) << "answers";
}

TEST_F(RemoteEndToEnd, NoServerGivesMinus106AndNoSession) {
  // Nothing listens on the local socket, the second name has no port, and nothing is expected to
  // listen on TCP port 1. All three give the same code in place of a session handle.
  EXPECT_EQ(NvxCreateSession("db@."), -106);
  EXPECT_EQ(NvxCreateSession("db@elsewhere.example"), -106) << "another machine needs host:port";
  EXPECT_EQ(NvxCreateSession("db@127.0.0.1:1"), -106);
}

// The server process dies in the middle of an answer: the call gives -108,
// later calls of that session -106, and other sessions still work.
TEST_F(RemoteEndToEnd, AServerKilledMidAnswerGivesMinus108AndOtherSessionsGoOn) {
  const std::string socket = remotetest::RuntimeFolder::ServerSocket();
  // The peer runs in a child process because SIGKILL ends the whole process it strikes; in a
  // thread it would take the test along.
  nvxtest::ForkedChild child([&](nvxtest::ChildChannel& channel) {
    int result = 1;
    remotetest::ScriptedPeer peer(socket, [&](int Fd) {
      if (remotetest::ScriptedPeer::ReadRequest(Fd).empty()) return;
      // The first answer is complete and hands out connection number 1, so the session can be
      // created before the server dies.
      remotetest::ScriptedPeer::WriteAll(Fd, remotetest::ScriptedPeer::Framed({2, 0, 1, 0, 1, 0}));
      if (remotetest::ScriptedPeer::ReadRequest(Fd).empty()) return;
      const std::vector<uint8_t> answer = remotetest::ScriptedPeer::Framed({2, 0, 0xEC, 0x03, 1, 0});
      // The framed answer has ten bytes. Six of them go out, the four length bytes and the first
      // two of the message, so the client knows an answer has begun when the process is killed.
      remotetest::ScriptedPeer::WriteAll(Fd, std::vector<uint8_t>(answer.begin(), answer.begin() + 6));
      ::kill(::getpid(), SIGKILL);
    });
    // The signal is sent only once the peer exists, and the parent waits for it before connecting.
    // The Receive that follows keeps the child alive to serve until it is killed.
    channel.Send('L');
    result = channel.Receive() == 0 ? 0 : 1;
    return result;
  });
  ASSERT_EQ(child.Receive(), 'L');
  const int16_t dying = NvxCreateSession("db@.");
  ASSERT_GT(dying, 0);
  TNvxRemoteSession& session = *NvxRemoteSessionOf(dying);
  // The first call loses an answer already under way and gives -108. The second finds the
  // connection gone and gives -106.
  EXPECT_EQ(session.GetDatabaseType(), -108);
  EXPECT_EQ(session.GetDatabaseType(), -106);
  EXPECT_EQ(child.Wait(), -1) << "killed";

  MakeDatabase("after");
  // The real server starts on the same socket path, so it can only come after the child has ended.
  StartServer();
  const int16_t other = OpenRemote("after@.");
  EXPECT_EQ(NvxRemoteSessionOf(other)->GetDatabaseType(), 0);
  // The session whose server died can still be deleted like any other.
  EXPECT_EQ(NvxDeleteSession(dying), 0);
}

TEST_F(RemoteEndToEnd, AServerThatNeverAnswersTimesOut) {
  // The peer takes the request and then keeps the connection open, so the client cannot learn of
  // the failure from a close; only its own timeout ends the wait.
  remotetest::ScriptedPeer peer(remotetest::RuntimeFolder::ServerSocket(), [](int Fd) {
    if (remotetest::ScriptedPeer::ReadRequest(Fd).empty()) return;
    remotetest::ScriptedPeer::AwaitClose(Fd);
  });
  // The session is given a function that makes its channel, so the test can set a 200 ms timeout
  // on the pipe before connecting it.
  TNvxRemoteSession session("db@.", [](std::string_view Server) -> std::unique_ptr<INvxRemoteChannel> {
    auto made = std::make_unique<TNvxClientNamedPipe>(std::string(Server), kNvxServerPipeName);
    made->SetReadTimeoutMs(200);
    made->Connect();
    return made;
  });
  // The timeout strikes the very first exchange. Init therefore fails with -106, the session never
  // counts as open, and a later call gives the same code.
  EXPECT_EQ(session.Init(5), -106);
  EXPECT_FALSE(session.IsOpen());
  EXPECT_EQ(session.GetDatabaseType(), -106);
}

} // namespace

} // namespace remotetest
