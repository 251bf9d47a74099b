/*
 * Answers remote requests by decoding their fields, calling the matching local Nvx function and
 * encoding the result. Answer checks the message kind, Run picks the session, table or cursor
 * handler by command number, and the handler as a rule reads its fields before it writes. One
 * object keeps one connection's session number, its open cursors and its blob transfers, and
 * handles that are not its own get a bad-handle code. LogIn has to come first, since the other
 * session commands need the session it creates. A malformed request throws, and then no answer
 * reaches the message.
 */
#include "tests/support/RemoteServerSession.h"

#include <algorithm>
#include <array>

#include "api/cursor/NvxEngCursor.h"
#include "api/frame/NvxEng.h"
#include "api/frame/NvxEngCodes.h"
#include "api/record/NvxEngRecord.h"
#include "api/remote/NvxFormatter.h"
#include "api/remote/NvxRemoteCommands.h"
#include "api/remote/NvxRemoteFailures.h"
#include "api/session/NvxEngSession.h"
#include "api/statement/NvxEngStatement.h"
#include "api/table/NvxEngTable.h"
#include "tests/support/RemoteServerFields.h"

namespace nvxtest {

namespace {

using Cmd = TNvxRemoteCommand;

using namespace remotefields;

// The longest name the server answers where a request gives no capacity.
constexpr int32_t kMaxName = 255;

// A list of definition records: an int16 count, then one block of Size bytes
// each, put one after the other as the interface takes them.
struct TRecordList {
  // Equals the number of blocks in Bytes, so Bytes holds Count * Size bytes. With no records, Data
  // gives null.
  int16_t Count = 0;
  std::vector<uint8_t> Bytes;
  const uint8_t* Data() const { return Bytes.empty() ? nullptr : Bytes.data(); }
};

// Reads the count, then that many blocks. A count of 0 gives an empty list and a negative one ends
// the request. With Size 10 and a count of 3, Bytes ends up 30 bytes long.
TRecordList ReadRecordList(TNvxFormatter& In, int32_t Size) {
  TRecordList list;
  list.Count = In.ReadInt16();
  if (list.Count < 0) throw ENvxRemoteMalformed("Negative record count");
  // Each block is checked against the message's end before it is kept.
  for (int16_t i = 0; i < list.Count; ++i) {
    // A block of another size throws here, so record i starts at i * Size in the joined bytes.
    const std::vector<uint8_t> block = ReadRecordBlock(In, Size);
    list.Bytes.insert(list.Bytes.end(), block.begin(), block.end());
  }
  return list;
}

// The table definition of 1031 and 2004 after the table record: columns,
// checks, foreign keys, and the key list that follows when the client sends it.
struct TDefinitionLists {
  TRecordList Columns, Checks, ForeignKeys, Keys;
};

// The lists carry no tags, so they must be read in exactly this order.
TDefinitionLists ReadDefinitionLists(TNvxFormatter& In) {
  TDefinitionLists lists;
  lists.Columns = ReadRecordList(In, kNvxColumnInfoBytes);
  lists.Checks = ReadRecordList(In, kNvxCheckSpecBytes);
  lists.ForeignKeys = ReadRecordList(In, kNvxForeignKeySpecBytes);
  // Any bytes left are taken as the key list. A CreateTable request that ends with a password must
  // therefore send the key list too, if only with a count of 0. Without it, Keys stays empty and
  // is passed on as count 0 and null.
  if (In.Remaining() > 0) lists.Keys = ReadRecordList(In, kNvxKeySpecBytes);
  return lists;
}


// The interface functions behind the generic forms.
int16_t CallGeneric16(Cmd Command, int16_t Cursor) {
  // These commands need nothing but the cursor number. The default is reached only if IsGeneric16
  // names a command that has no case here.
  switch (Command) {
  case Cmd::CursorInsert: return NvxCursorInsert(Cursor);
  case Cmd::CursorPostInsert: return NvxCursorPostInsert(Cursor);
  case Cmd::CursorCancelInsert: return NvxCursorCancelInsert(Cursor);
  case Cmd::CursorDelete: return NvxCursorDelete(Cursor);
  case Cmd::CursorEdit: return NvxCursorEdit(Cursor);
  case Cmd::CursorPost: return NvxCursorPost(Cursor);
  case Cmd::CursorCancel: return NvxCursorCancel(Cursor);
  case Cmd::CursorGetRecordSize: return static_cast<int16_t>(NvxCursorGetRecordSize(Cursor));
  case Cmd::CursorCanModify: return NvxCursorCanModify(Cursor);
  case Cmd::CursorIsValid: return NvxCursorIsValid(Cursor);
  case Cmd::CursorGetColumnCount: return NvxCursorGetColumnCount(Cursor);
  case Cmd::CursorGetAccessPath: return NvxCursorGetAccessPath(Cursor);
  case Cmd::CursorToggleMark: return NvxCursorToggleMark(Cursor);
  case Cmd::CursorClearMarks: return NvxCursorClearMarks(Cursor);
  case Cmd::CursorInsertCopy: return NvxCursorInsertCopy(Cursor);
  case Cmd::CursorDeleteAll: return NvxCursorDeleteAll(Cursor);
  case Cmd::CursorGetTableLevel: return NvxCursorGetTableLevel(Cursor);
  default: return Api(TNvxApiCode::NotOnServer);
  }
}

// Tells RunCursor that a request has no fields after the cursor number and is answered in 16 bits.
// Its cases must match those of CallGeneric16: a command listed only here would get NotOnServer,
// and one listed only there would never reach its function.
bool IsGeneric16(Cmd Command) {
  switch (Command) {
  case Cmd::CursorInsert:
  case Cmd::CursorPostInsert:
  case Cmd::CursorCancelInsert:
  case Cmd::CursorDelete:
  case Cmd::CursorEdit:
  case Cmd::CursorPost:
  case Cmd::CursorCancel:
  case Cmd::CursorGetRecordSize:
  case Cmd::CursorCanModify:
  case Cmd::CursorIsValid:
  case Cmd::CursorGetColumnCount:
  case Cmd::CursorGetAccessPath:
  case Cmd::CursorToggleMark:
  case Cmd::CursorClearMarks:
  case Cmd::CursorInsertCopy:
  case Cmd::CursorDeleteAll:
  case Cmd::CursorGetTableLevel: return true;
  default: return false;
  }
}

// The same for commands answered in 32 bits, such as counts, positions and record numbers. The
// int16 code of the default is widened by the return type.
int32_t CallGeneric32(Cmd Command, int16_t Cursor) {
  switch (Command) {
  case Cmd::CursorGetRecordCount: return NvxCursorGetRecordCount(Cursor);
  case Cmd::CursorFirst: return NvxCursorFirst(Cursor);
  case Cmd::CursorLast: return NvxCursorLast(Cursor);
  case Cmd::CursorGetRecordNumber: return NvxCursorGetRecordNumber(Cursor);
  case Cmd::CursorGetPosition: return NvxCursorGetPosition(Cursor);
  case Cmd::CursorGetRecordId: return NvxCursorGetRecordId(Cursor);
  case Cmd::CursorGetMarkCount: return NvxCursorGetMarkCount(Cursor);
  case Cmd::CursorMarkDuplicates: return NvxCursorMarkDuplicates(Cursor, nullptr);
  default: return Api(TNvxApiCode::NotOnServer);
  }
}

// Must list the same commands as CallGeneric32. The two widths are kept apart because a client
// that reads 32 bits would misread an answer of 16.
bool IsGeneric32(Cmd Command) {
  switch (Command) {
  case Cmd::CursorGetRecordCount:
  case Cmd::CursorFirst:
  case Cmd::CursorLast:
  case Cmd::CursorGetRecordNumber:
  case Cmd::CursorGetPosition:
  case Cmd::CursorGetRecordId:
  case Cmd::CursorGetMarkCount:
  case Cmd::CursorMarkDuplicates: return true;
  default: return false;
  }
}

} // namespace

// Ends a session that the client did not delete itself. After DeleteSession or a failed login
// session_ is 0, and there is nothing to end.
RemoteServerSession::~RemoteServerSession() {
  if (session_ > 0) (void)NvxDeleteSession(session_);
}

// Turns a database name into a folder directly under root_. An empty name, "." and "..", and names
// with a slash or backslash give an empty string, which callers must test before they call the
// engine. With root_ "/tmp/r", "Sales" gives "/tmp/r/Sales" and "../x" gives "".
std::string RemoteServerSession::DatabaseFolder(const std::string& Name) const {
  const bool bare = !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\") == std::string::npos;
  return bare ? root_ + "/" + Name : std::string();
}

// Shared by ExecuteStatements and CompileCondition: runs Compile into a zeroed buffer and answers
// its result and the filled part as a block. Capacity sizes the buffer, so callers pass it through
// CheckedSize first. A refusal has the same shape, a code and an empty block, so the client reads
// both alike.
template <class TCompile>
void RemoteServerSession::AnswerCode(TNvxFormatter& Out, const std::vector<int16_t>& Cursors, int32_t Capacity,
                                     TCompile&& Compile) {
  // Another connection's cursor is refused as one that names nothing.
  if (!std::all_of(Cursors.begin(), Cursors.end(), [&](int16_t Cursor) { return OwnsCursor(Cursor); })) {
    Out.WriteInt16(Api(TNvxApiCode::BadCursorHandle));
    return Out.WriteBlock(nullptr, 0);
  }
  std::vector<uint8_t> code(static_cast<size_t>(Capacity), 0);
  const int16_t result = Compile(Cursors.data(), code.data());
  Out.WriteInt16(result);
  // The interface wrote an int32 length and the code's bytes.
  int32_t written = 0;
  // The length is stored low byte first and does not count its own four bytes. Bytes 20 0 0 0 with
  // Capacity 100 give 4 + 20 = 24 bytes to send, and with Capacity 10 they are cut to 10. Below 4
  // bytes of capacity there is no whole length to read, so nothing is sent.
  if (result == 0 && Capacity >= 4)
    written = std::min(Capacity, 4 + (code[0] | code[1] << 8 | code[2] << 16 | code[3] << 24));
  // A negative length, say -10, would give -6 here. It is raised to 0 and the block is empty.
  Out.WriteBlock(code.data(), std::max(written, 0));
}

// A table number is (session - 1) * 256 plus a slot, so its session can be worked out: 513 / 256 +
// 1 = 3 belongs to session 3. Zero and negative numbers are refused, and with session_ at 0
// nothing is owned.
bool RemoteServerSession::OwnsTable(int16_t Table) const {
  return session_ > 0 && Table > 0 && Table / 256 + 1 == session_;
}

// Replaces the request in Message by its answer. The answer grows in a stream of its own because
// the handlers still read from Message while they write. It is copied over only after Run returns,
// so an exception leaves no half answer behind.
void RemoteServerSession::Answer(ThvMemoryStream& Message) {
  TNvxFormatter in(Message);
  if (in.ReadInt16() != kNvxRequestKind) throw ENvxRemoteMalformed("Not a request");
  const int16_t code = in.ReadInt16();
  ThvMemoryStream answer;
  TNvxFormatter out(answer);
  out.WriteInt16(kNvxResponseKind);
  out.WriteInt16(code);
  Run(code, in, out);
  // The request may be longer than the answer. Emptying the stream first keeps the request's tail
  // from following the new bytes.
  Message.SetPosition(0);
  Message.SetSize(0);
  Message.WriteBuffer(answer.Memory(), static_cast<int32_t>(answer.GetSize()));
}

// Picks the handler by number: 1 to 1999 session, 2000 to 2999 table, and the rest cursor, zero
// and negative numbers included. The test for 1033 must stay ahead of the first range, which would
// otherwise take it.
void RemoteServerSession::Run(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out) {
  // 1033 lies among the session codes but is a table command.
  if (Code == NvxCommandCode(Cmd::TableGetIndexInfo)) return RunTable(Code, In, Out);
  if (Code >= 1 && Code < 2000) return RunSession(Code, In, Out);
  if (Code >= 2000 && Code < 3000) return RunTable(Code, In, Out);
  return RunCursor(Code, In, Out);
}

// LogIn is handled ahead of the session check because it creates the session. The other commands
// begin with a session number that must equal session_. Those without a case below go on to
// RunSettings, with that number already read.
void RemoteServerSession::RunSession(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out) {
  const auto command = static_cast<Cmd>(Code);
  if (command == Cmd::LogIn) {
    (void)In.ReadText();
    // A repeated login on the same connection keeps its session and answers the same number again.
    if (session_ == 0) {
      // A negative result is stored as 0, so the connection counts as not logged in and a later
      // LogIn tries again.
      session_ = std::max<int16_t>(NvxCreateSession(""), 0);
      std::array<uint8_t, kNvxSessionSettingsFieldBytes> settings{};
      if (session_ > 0 && NvxGetDefaultSessionSettings(session_, settings.data()) == 0) {
        // The defaults are changed and written back before the login is answered, so they are in
        // place before the client's next command.
        KeepPrivateFolder(settings.data());
        (void)NvxSetSessionSettings(session_, settings.data());
      }
    }
    return Out.WriteInt16(session_ > 0 ? session_ : Api(TNvxApiCode::CannotCreateSession));
  }
  // The number is read in either case. The test of session_ itself is needed because before a
  // login it is 0, and a request naming session 0 would match it.
  if (In.ReadInt16() != session_ || session_ <= 0) {
    // Another connection's number: refused, its fields left unread.
    if (command == Cmd::GetTableList) return Out.WriteInt32(Api(TNvxApiCode::BadSessionHandle)), Out.WriteString("");
    // Each refusal keeps the shape of the command's usual answer, a code of the same width and
    // then empty text or an empty block, so the client finds the fields it expects.
    if (command == Cmd::GetErrorSource || command == Cmd::GetTableLinks) {
      Out.WriteInt16(Api(TNvxApiCode::BadSessionHandle));
      return Out.WriteWideString(u"");
    }
    if (command == Cmd::GetDatabaseInfo) return Out.WriteInt16(Api(TNvxApiCode::BadSessionHandle)), Out.WriteBlock(nullptr, 0);
    // The usual answer has two numbers before the text, so a 0 fills the second place.
    if (command == Cmd::GetLastError) {
      Out.WriteInt16(Api(TNvxApiCode::BadSessionHandle));
      Out.WriteInt16(0);
      return Out.WriteString("");
    }
    return Out.WriteInt16(Api(TNvxApiCode::BadSessionHandle));
  }
  switch (command) {
  case Cmd::CreateDatabase: {
    const int16_t kind = In.ReadInt16();
    const std::string folder = DatabaseFolder(In.ReadText());
    // Declarators in one declaration are initialised from left to right, so the catalogue field is
    // read before the encryption field, as they lie in the message. Reads placed directly in a
    // call's arguments would have no fixed order. The other paired reads here rely on the same
    // rule.
    const auto withCatalogue = static_cast<uint8_t>(In.ReadInt16()), encryption = static_cast<uint8_t>(In.ReadInt16());
    const std::u16string password = In.ReadWideText();
    // The name is refused only after all fields are read, and the engine never gets the empty
    // path.
    if (folder.empty()) return Out.WriteInt16(Api(TNvxApiCode::CannotCreateDatabase));
    return Out.WriteInt16(
        NvxCreateDatabase(session_, kind, folder.c_str(), withCatalogue, encryption, password.c_str()));
  }
  case Cmd::CreateTable: {
    const std::vector<uint8_t> spec = ReadRecordBlock(In, kNvxTableSpecBytes);
    const TDefinitionLists lists = ReadDefinitionLists(In);
    // A request that ends after the lists has no password and passes an empty one.
    const std::u16string password = In.Remaining() > 0 ? In.ReadWideText() : std::u16string();
    // The engine takes the keys before the checks, while the message has them last.
    return Out.WriteInt16(NvxCreateTable(session_, spec.data(), password.c_str(), lists.Columns.Count,
                                         lists.Columns.Data(), lists.Keys.Count, lists.Keys.Data(),
                                         lists.Checks.Count, lists.Checks.Data(), lists.ForeignKeys.Count,
                                         lists.ForeignKeys.Data()));
  }
  case Cmd::OpenDatabase: {
    const std::string folder = DatabaseFolder(In.ReadText());
    const std::u16string password = In.ReadWideText(), key = In.ReadWideText();
    const int16_t flags = In.ReadInt16();
    // A name that DatabaseFolder turns down is answered like a database that is not there.
    if (folder.empty()) return Out.WriteInt16(Api(TNvxApiCode::DatabaseNotFound));
    return Out.WriteInt16(NvxOpenDatabase(session_, folder.c_str(), password.c_str(), key.c_str(), 4096, flags));
  }
  case Cmd::CloseDatabase:
    // Cursors and blob transfers go with the open database. They are forgotten before the close
    // and whatever code it returns.
    cursors_.clear();
    blobReads_.clear();
    blobWrites_.clear();
    return Out.WriteInt16(NvxCloseDatabase(session_));
  case Cmd::DeleteSession: {
    const int16_t deleted = NvxDeleteSession(session_);
    // Set to 0 whatever the delete returned, so the destructor does not delete the session again
    // and further session commands are refused until a new LogIn.
    session_ = 0;
    cursors_.clear();
    return Out.WriteInt16(deleted);
  }
  case Cmd::GetDatabaseType: return Out.WriteInt16(NvxGetDatabaseType(session_));
  case Cmd::GetTableList: {
    const int32_t capacity = CheckedSize(In.ReadInt32());
    // The extra zeroed character ends the text even if the engine fills the whole capacity, so
    // c_str stops inside the buffer. The other text answers use the same pattern.
    std::string text(static_cast<size_t>(capacity) + 1, '\0');
    const int32_t length = NvxGetTableList(session_, text.data(), capacity);
    Out.WriteInt32(length);
    // With capacity 0 the client asks for the length alone, and the answer carries no string, not
    // even an empty one.
    if (capacity > 0) Out.WriteString(text.c_str());
    return;
  }
  case Cmd::GetLastError: {
    // A negative capacity counts as 0. The buffer is then just its end character and the text
    // comes back empty.
    const int16_t capacity = std::max<int16_t>(In.ReadInt16(), 0);
    std::string text(static_cast<size_t>(capacity) + 1, '\0');
    int16_t number = 0;
    // This call also fills number, so it has to run before number is written.
    Out.WriteInt16(NvxGetLastError(session_, &number, text.data(), capacity));
    Out.WriteInt16(number);
    return Out.WriteString(text.c_str());
  }
  case Cmd::OpenTable: {
    const std::u16string name = In.ReadWideText(), password = In.ReadWideText();
    const int16_t mode = In.ReadInt16();
    const auto serverFlag = static_cast<uint8_t>(In.ReadInt16()), linked = static_cast<uint8_t>(In.ReadInt16());
    return Out.WriteInt16(NvxOpenTable(session_, name.c_str(), password.c_str(), mode, serverFlag, linked));
  }
  case Cmd::TableExists: return Out.WriteInt16(NvxTableExists(session_, In.ReadText().c_str()));
  case Cmd::GetErrorSource: {
    const int16_t capacity = std::max<int16_t>(In.ReadInt16(), 0);
    std::u16string text(static_cast<size_t>(capacity) + 1, u'\0');
    Out.WriteInt16(NvxGetErrorSource(session_, text.data(), capacity));
    return Out.WriteWideString(text.c_str());
  }
  case Cmd::RenameTable: {
    const std::u16string from = In.ReadWideText(), to = In.ReadWideText(), password = In.ReadWideText();
    return Out.WriteInt16(NvxRenameTable(session_, from.c_str(), to.c_str(), password.c_str()));
  }
  case Cmd::DeleteTable: {
    const std::u16string name = In.ReadWideText(), password = In.ReadWideText();
    return Out.WriteInt16(NvxDeleteTable(session_, name.c_str(), password.c_str()));
  }
  case Cmd::CloseUnusedTables: return Out.WriteInt16(NvxCloseUnusedTables(session_));
  case Cmd::SetPrimaryTable: {
    const int16_t table = In.ReadInt16();
    // The table number comes from the client and is checked against this session before the engine
    // sees it.
    return Out.WriteInt16(OwnsTable(table) ? NvxSetPrimaryTable(session_, table) : Api(TNvxApiCode::BadTableHandle));
  }
  case Cmd::AddTableLink: return Out.WriteInt16(NvxAddTableLink(session_, In.ReadText().c_str()));
  case Cmd::GetTableLinks: {
    // The first call has no buffer and asks for the length, the second fills a buffer made to fit.
    // The length is answered as an int16, so it is capped: 40000 becomes 32767. A negative result
    // gives a buffer of one end character and goes out as the code.
    const int32_t length = std::min<int32_t>(NvxGetTableLinks(session_, nullptr, 0), 32767);
    std::u16string links(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    (void)NvxGetTableLinks(session_, links.data(), std::max(length, 0));
    Out.WriteInt16(static_cast<int16_t>(length));
    return Out.WriteWideString(links.c_str());
  }
  case Cmd::GetDatabaseInfo: {
    int16_t hasCatalogue = 0, kind = 0;
    Out.WriteInt16(NvxGetDatabaseInfo(session_, &hasCatalogue, &kind));
    // Both values are sent low byte first whatever the machine's byte order: a kind of 258 goes
    // out as 2, 1. They start at 0, so the block has defined contents even when the call does not
    // set them.
    const uint8_t info[4] = {static_cast<uint8_t>(hasCatalogue), static_cast<uint8_t>(hasCatalogue >> 8),
                             static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8)};
    return Out.WriteBlock(info, 4);
  }
  case Cmd::SetSessionOptions: {
    const auto caseSensitive = static_cast<uint8_t>(In.ReadInt16()), swap = static_cast<uint8_t>(In.ReadInt16());
    const int32_t timeout = In.ReadInt32();
    return Out.WriteInt16(NvxSetSessionOptions(session_, caseSensitive, swap, timeout));
  }
  case Cmd::ExecuteStatements: {
    const int16_t classId = In.ReadInt16();
    const int32_t count = In.ReadInt32();
    const std::vector<uint8_t> block = In.ReadBlockBytes();
    // The count and the block must agree: 3 cursors need 6 bytes. The sign is tested first,
    // because a negative count cast to size_t would become huge.
    if (count < 0 || block.size() != static_cast<size_t>(count) * 2)
      throw ENvxRemoteMalformed("Cursor list and count differ");
    std::vector<int16_t> cursors(static_cast<size_t>(count));
    // Two bytes per cursor, low byte first: 44 and 1 give 44 + 256 = 300.
    for (size_t i = 0; i < cursors.size(); ++i) cursors[i] = static_cast<int16_t>(block[2 * i] | block[2 * i + 1] << 8);
    const std::u16string statements = In.ReadWideText();
    const int32_t capacity = CheckedSize(In.ReadInt32());
    // The lambda holds its locals by reference, which works because AnswerCode calls it before it
    // returns. It is not called if one of the cursors is refused.
    return AnswerCode(Out, cursors, capacity, [&](const int16_t* Cursors, uint8_t* Code) {
      return NvxExecuteStatements(session_, classId, Cursors, count, Code, statements.c_str(), capacity);
    });
  }
  case Cmd::CompileCondition: {
    const int32_t count = In.ReadInt32();
    // The cursors come here as plain int16 fields without a block length, so the count is held
    // against the bytes left before it sizes the vector. With 10 bytes left, 5 cursors are the
    // limit.
    if (count < 0 || count > In.Remaining() / 2) throw ENvxRemoteMalformed("Cursor list past the end");
    std::vector<int16_t> cursors(static_cast<size_t>(count));
    for (int16_t& cursor : cursors) cursor = In.ReadInt16();
    // The class number follows the cursor list here, while in ExecuteStatements it comes before
    // it.
    const int16_t classId = In.ReadInt16();
    const std::u16string condition = In.ReadWideText();
    const int32_t capacity = CheckedSize(In.ReadInt32());
    return AnswerCode(Out, cursors, capacity, [&](const int16_t* Cursors, uint8_t* Code) {
      return NvxCompileCondition(session_, Cursors, count, classId, Code, condition.c_str(), capacity);
    });
  }
  case Cmd::FindTable: return Out.WriteInt16(NvxFindTable(session_, In.ReadWideText().c_str()));
  default: return RunSettings(Code, In, Out);
  }
}

// Reads the table number that opens each request and settles ownership once. The cases read their
// remaining fields first and then answer either the engine's result or the bad-handle code in the
// same width.
void RemoteServerSession::RunTable(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out) {
  const auto command = static_cast<Cmd>(Code);
  const int16_t number = In.ReadInt16();
  // The cursor form carries the slot alone.
  const bool cursorForm = command == Cmd::GetTableName || command == Cmd::TableGetLink ||
                          command == Cmd::TableGetProperties || command == Cmd::TableRebuildIndexes ||
                          command == Cmd::TableGetRelationTableName;
  // Rebuilds the full number from the slot: slot 1 in session 3 is (3 - 1) * 256 + 1 = 513. The
  // remainder drops a session part the client may have sent. A number of -1 gives 511, which
  // belongs to session 2, and OwnsTable refuses it.
  const int16_t table = cursorForm ? static_cast<int16_t>((session_ - 1) * 256 + number % 256) : number;
  const bool owned = OwnsTable(table);
  const int16_t bad = Api(TNvxApiCode::BadTableHandle);
  switch (command) {
  case Cmd::GetTableName: {
    const int16_t capacity = std::max<int16_t>(In.ReadInt16(), 0);
    const bool withExtension = In.ReadFlag();
    std::string text(static_cast<size_t>(capacity) + 1, '\0');
    // For a table that is not owned the engine is not called, the buffer keeps its zeros and the
    // string goes out empty.
    Out.WriteInt16(owned ? NvxGetTableName(table, text.data(), capacity, withExtension ? 1 : 0) : bad);
    return Out.WriteString(text.c_str());
  }
  case Cmd::AlterTable: {
    const std::vector<uint8_t> spec = ReadRecordBlock(In, kNvxTableSpecBytes);
    // Unlike in CreateTable, the password stands between the table record and the lists.
    const std::u16string password = In.ReadWideText();
    const TDefinitionLists lists = ReadDefinitionLists(In);
    // Refused only after the whole request is read, so a malformed one throws whoever owns the
    // table.
    if (!owned) return Out.WriteInt16(bad);
    return Out.WriteInt16(NvxAlterTable(table, spec.data(), password.c_str(), lists.Columns.Count,
                                        lists.Columns.Data(), lists.Keys.Count, lists.Keys.Data(), lists.Checks.Count,
                                        lists.Checks.Data(), lists.ForeignKeys.Count, lists.ForeignKeys.Data(),
                                        nullptr));
  }
  case Cmd::TableGetRecordCount: return Out.WriteInt32(owned ? NvxTableGetRecordCount(table) : bad);
  case Cmd::TableGetCheckCount: return Out.WriteInt16(owned ? NvxTableGetCheckCount(table) : bad);
  case Cmd::TableGetForeignKeyCount: return Out.WriteInt16(owned ? NvxTableGetForeignKeyCount(table) : bad);
  case Cmd::TableGetIndexList: {
    const int16_t capacity = std::max<int16_t>(In.ReadInt16(), 0);
    std::string text(static_cast<size_t>(capacity) + 1, '\0');
    Out.WriteInt16(owned ? NvxTableGetIndexList(table, text.data(), capacity) : bad);
    return Out.WriteString(text.c_str());
  }
  case Cmd::TableGetIndexInfo: {
    const std::string name = In.ReadText();
    std::vector<uint8_t> info(kNvxIndexInfoBytes, 0);
    const int16_t result = owned ? NvxTableGetIndexInfo(table, name.c_str(), info.data()) : bad;
    Out.WriteInt16(result);
    // The record is sent only on success. Otherwise the block is empty and the code before it
    // tells why.
    return Out.WriteBlock(info.data(), result == 0 ? kNvxIndexInfoBytes : 0);
  }
  case Cmd::GetIndexDefinition: {
    const std::string name = In.ReadText();
    const int16_t capacity = std::max<int16_t>(In.ReadInt16(), 0);
    const auto names = static_cast<uint8_t>(In.ReadInt16()), lengthMode = static_cast<uint8_t>(In.ReadInt16());
    std::string text(static_cast<size_t>(capacity) + 1, '\0');
    Out.WriteInt16(owned ? NvxGetIndexDefinition(table, name.c_str(), text.data(), capacity, names, lengthMode) : bad);
    return Out.WriteString(text.c_str());
  }
  case Cmd::TableCreateIndex: {
    const std::string name = In.ReadText(), definition = In.ReadText();
    const auto unique = static_cast<uint8_t>(In.ReadInt16());
    return Out.WriteInt16(owned ? NvxTableCreateIndex(table, name.c_str(), definition.c_str(), unique, 0, nullptr)
                                : bad);
  }
  case Cmd::TableDropIndex: {
    const std::string name = In.ReadText();
    return Out.WriteInt16(owned ? NvxTableDropIndex(table, name.c_str()) : bad);
  }
  case Cmd::CloseTable: return Out.WriteInt16(owned ? NvxCloseTable(table) : bad);
  // Passes on the table number worked out above rather than the one sent, so the slot form is
  // already resolved.
  default: return RunTableDescriptions(Code, table, In, Out);
  }
}

// The order of the tests matters. CursorOpen comes first because its number names a table, the
// blob commands are split off next, then come the two generic forms, and the switch takes commands
// with fields of their own. What is left goes to RunCursorRelations.
void RemoteServerSession::RunCursor(int16_t Code, TNvxFormatter& In, TNvxFormatter& Out) {
  const auto command = static_cast<Cmd>(Code);
  const int16_t number = In.ReadInt16();
  const int16_t bad = Api(TNvxApiCode::BadCursorHandle);
  if (command == Cmd::CursorOpen) {
    const std::string accessor = In.ReadText();
    if (!OwnsTable(number)) return Out.WriteInt16(Api(TNvxApiCode::BadTableHandle));
    const int16_t cursor = NvxCursorOpen(number, accessor.c_str());
    // Only a positive result is a cursor, so error codes of 0 or below do not enter the set.
    // CursorClose takes the number out again.
    if (cursor > 0) cursors_.insert(cursor);
    return Out.WriteInt16(cursor);
  }
  if (command == Cmd::StatementClose) return Out.WriteInt16(Api(TNvxApiCode::BadStatementHandle));
  // The blob commands are recognised as one range, so their codes must stay between these two. A
  // number in the range without a case is answered by the default of RunBlob.
  if (Code >= NvxCommandCode(Cmd::BlobGetSize) && Code <= NvxCommandCode(Cmd::BlobEndWrite))
    return RunBlob(Code, number, In, Out);
  const bool owned = OwnsCursor(number);
  if (IsGeneric16(command)) return Out.WriteInt16(owned ? CallGeneric16(command, number) : bad);
  if (IsGeneric32(command)) return Out.WriteInt32(owned ? CallGeneric32(command, number) : bad);
  switch (command) {
  case Cmd::CursorClose:
    // The number is forgotten before the engine call. The call still takes place because owned was
    // worked out earlier, so that line must stay above the switch.
    cursors_.erase(number);
    blobReads_.erase(number);
    blobWrites_.erase(number);
    return Out.WriteInt16(owned ? NvxCursorClose(number) : bad);
  case Cmd::CursorMove: {
    const int32_t count = In.ReadInt32();
    return Out.WriteInt32(owned ? NvxCursorMove(number, count) : bad);
  }
  case Cmd::CursorGotoRecordNumber: {
    const int32_t record = In.ReadInt32();
    return Out.WriteInt32(owned ? NvxCursorGotoRecordNumber(number, record) : bad);
  }
  case Cmd::CursorGetTable: return Out.WriteInt16(owned ? NvxCursorGetTable(number) : bad);
  case Cmd::CursorSearchKey: {
    const std::string index = In.ReadText();
    const std::u16string key = In.ReadWideText();
    // Travels both ways: the client's value goes in, the engine can change it through the pointer,
    // and it is sent back after the code. For a refused cursor it returns unchanged.
    uint8_t exact = 0;
    In.ReadBlock(&exact, 1);
    Out.WriteInt32(owned ? NvxCursorSearchKey(number, index.c_str(), key.c_str(), &exact) : bad);
    return Out.WriteBlock(&exact, 1);
  }
  case Cmd::CursorReadRecord: {
    const int32_t size = CheckedSize(In.ReadInt32());
    std::vector<uint8_t> record(static_cast<size_t>(size));
    const int16_t result = owned ? NvxCursorReadRecord(number, record.data(), size) : bad;
    Out.WriteInt16(result);
    // Sends no more than the record's real size: a buffer of 100 bytes and a record of 60 send 60.
    // After a failure the block is empty.
    const int32_t filled = result == 0 ? std::min(size, NvxCursorGetRecordSize(number)) : 0;
    return Out.WriteBlock(record.data(), filled);
  }
  case Cmd::CursorSetRecord: {
    const int32_t length = In.ReadInt32();
    const std::vector<uint8_t> record = In.ReadBlockBytes();
    // The length comes both as a field and with the block. They must agree because the engine is
    // given the field as the size of the block's data.
    if (length != static_cast<int32_t>(record.size())) throw ENvxRemoteMalformed("Record length and block differ");
    return Out.WriteInt16(owned ? NvxCursorSetRecord(number, record.data(), length) : bad);
  }
  case Cmd::CursorGetAccessPathName: {
    // The request carries no capacity: the whole name, as long as a name may be.
    std::string name(kMaxName + 1, '\0');
    Out.WriteInt16(owned ? NvxCursorGetAccessPathName(number, name.data(), kMaxName) : bad);
    return Out.WriteString(name.c_str());
  }
  case Cmd::CursorGetColumnInfo: {
    const int16_t column = In.ReadInt16();
    std::vector<uint8_t> info(kNvxColumnInfoBytes, 0);
    const int16_t result = owned ? NvxCursorGetColumnInfo(number, column, info.data()) : bad;
    Out.WriteInt16(result);
    return Out.WriteBlock(info.data(), result == 0 ? kNvxColumnInfoBytes : 0);
  }
  case Cmd::CursorGetColumnType: {
    const int16_t column = In.ReadInt16();
    return Out.WriteInt16(owned ? NvxCursorGetColumnType(number, column) : bad);
  }
  case Cmd::CursorGetColumnNumber: {
    const std::string name = In.ReadText();
    return Out.WriteInt16(owned ? NvxCursorGetColumnNumber(number, name.c_str()) : bad);
  }
  case Cmd::CursorCompareRecords: {
    const std::string index = In.ReadText();
    const int32_t a = In.ReadInt32(), b = In.ReadInt32();
    return Out.WriteInt16(owned ? NvxCursorCompareRecords(number, index.c_str(), a, b) : bad);
  }
  case Cmd::CursorSetIndex: {
    const std::string name = In.ReadText();
    const bool useMarks = In.ReadFlag();
    return Out.WriteInt16(owned ? NvxCursorSetIndex(number, name.c_str(), useMarks ? 1 : 0) : bad);
  }
  case Cmd::CursorSetSortIndex: {
    const std::string name = In.ReadText();
    return Out.WriteInt16(owned ? NvxCursorSetSortIndex(number, name.c_str()) : bad);
  }
  case Cmd::CursorSetSqlFilter: {
    const std::u16string condition = In.ReadWideText();
    const int16_t flags = In.ReadInt16();
    return Out.WriteInt16(owned ? NvxCursorSetSqlFilter(number, condition.c_str(), flags) : bad);
  }
  case Cmd::CursorGotoPosition: {
    const int32_t position = In.ReadInt32();
    return Out.WriteInt32(owned ? NvxCursorGotoPosition(number, position) : bad);
  }
  case Cmd::CursorIsMarked: {
    const int32_t record = In.ReadInt32();
    return Out.WriteInt16(owned ? NvxCursorIsMarked(number, record) : bad);
  }
  case Cmd::CursorSetMarkedOnly: {
    const auto on = static_cast<uint8_t>(In.ReadInt16());
    return Out.WriteInt16(owned ? NvxCursorSetMarkedOnly(number, on) : bad);
  }
  case Cmd::CursorRefresh: {
    const auto checkOthers = static_cast<uint8_t>(In.ReadInt16());
    return Out.WriteInt16(owned ? NvxCursorRefresh(number, checkOthers) : bad);
  }
  case Cmd::CursorGotoMark: {
    const int32_t step = In.ReadInt32();
    const bool fromEnd = In.ReadFlag();
    return Out.WriteInt32(owned ? NvxCursorGotoMark(number, step, fromEnd ? 1 : 0) : bad);
  }
  case Cmd::CursorMarkMatching: {
    const std::u16string condition = In.ReadWideText();
    const int16_t flags = In.ReadInt16();
    return Out.WriteInt32(owned ? NvxCursorMarkMatching(number, condition.c_str(), flags, nullptr) : bad);
  }
  case Cmd::CursorGetKeyText: {
    // Counts 16-bit characters here, not bytes.
    const int16_t capacity = std::max<int16_t>(In.ReadInt16(), 0);
    std::u16string text(static_cast<size_t>(capacity) + 1, u'\0');
    Out.WriteInt16(owned ? NvxCursorGetKeyText(number, text.data(), capacity) : bad);
    return Out.WriteWideString(text.c_str());
  }
  case Cmd::CursorAssign: {
    const std::string statements = In.ReadText();
    return Out.WriteInt16(owned ? NvxCursorAssign(number, statements.c_str()) : bad);
  }
  case Cmd::CursorAddMarks: {
    const std::vector<uint8_t> block = In.ReadBlockBytes();
    const int32_t count = In.ReadInt32();
    // Four bytes per mark: 12 bytes go with a count of 3. The remainder is tested as well because
    // 13 / 4 is also 3.
    if (block.size() % 4 != 0 || count != static_cast<int32_t>(block.size() / 4))
      throw ENvxRemoteMalformed("Mark count and block differ");
    std::vector<int32_t> marks(static_cast<size_t>(count));
    // Low byte first, so 1 2 0 0 gives 1 + 2 * 256 = 513. The top byte is made unsigned before the
    // shift, since 128 or more would not fit above bit 23 of a signed int.
    for (size_t i = 0; i < marks.size(); ++i)
      marks[i] = static_cast<int32_t>(block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 |
                                      static_cast<uint32_t>(block[4 * i + 3]) << 24);
    return Out.WriteInt16(owned ? NvxCursorAddMarks(number, marks.data(), count) : bad);
  }
  case Cmd::CursorGetMarks: {
    const std::vector<uint8_t> block = ReadRecordBlock(In, 4);
    const int32_t capacity = static_cast<int32_t>(block[0] | block[1] << 8 | block[2] << 16 |
                                                  static_cast<uint32_t>(block[3]) << 24);
    // The capacity arrives as a block of four bytes and is checked before it sizes the vector.
    if (capacity < 0 || capacity > kNvxMaxMarksPerMessage) throw ENvxRemoteMalformed("Mark capacity out of range");
    std::vector<int32_t> marks(owned ? static_cast<size_t>(capacity) : 0);
    const int32_t count = owned ? NvxCursorGetMarks(number, marks.data(), capacity) : bad;
    Out.WriteInt32(count);
    // The engine's count goes out unchanged, but only marks that are in the buffer follow. A count
    // of 10 with capacity 4 sends a byte length of 16 and four marks.
    const int32_t sent = std::clamp(count, 0, capacity);
    Out.WriteInt32(sent * 4);
    for (int32_t i = 0; i < sent; ++i) Out.WriteInt32(marks[static_cast<size_t>(i)]);
    return;
  }
  case Cmd::CursorSetRecordId: {
    const int32_t id = In.ReadInt32();
    return Out.WriteInt16(owned ? NvxCursorSetRecordId(number, id) : bad);
  }
  default: return RunCursorRelations(Code, number, In, Out);
  }
}

// Blob values pass through memory whole. BlobGetSize loads the value and the read chunks are cut
// from blobReads_, while written chunks gather in blobWrites_ until BlobEndWrite hands them to the
// engine in one call. A cursor has at most one transfer in each direction, and the chunk and end
// commands go by whether one is open.
void RemoteServerSession::RunBlob(int16_t Code, int16_t Cursor, TNvxFormatter& In, TNvxFormatter& Out) {
  const bool owned = OwnsCursor(Cursor);
  const int16_t bad = Api(TNvxApiCode::BadCursorHandle);
  switch (static_cast<Cmd>(Code)) {
  case Cmd::BlobGetSize: {
    const int16_t column = In.ReadInt16();
    const int32_t hint = In.ReadInt32();
    int16_t tag = 0;
    const int32_t size = owned ? NvxCursorGetBlobSize(Cursor, column, hint, &tag) : bad;
    // As a local cursor: a read is open only for a value with bytes.
    std::vector<uint8_t> value(static_cast<size_t>(std::max(size, 0)), 0);
    // The value is loaded now because chunk requests name only an offset and a length. With no
    // bytes or a failed read, the older transfer is dropped, so chunks cannot come from an earlier
    // value.
    if (size > 0 && NvxCursorReadBlob(Cursor, value.data(), size) == 0) blobReads_[Cursor] = std::move(value);
    else blobReads_.erase(Cursor);
    Out.WriteInt32(size);
    return Out.WriteInt16(tag);
  }
  case Cmd::BlobReadChunk: {
    const int32_t offset = In.ReadInt32(), length = In.ReadInt32();
    // The length is limited before it sizes the chunk. An offset past the end of the value is
    // allowed here and handled below.
    if (offset < 0 || length < 0 || length > kNvxBlobReadChunk) throw ENvxRemoteMalformed("Bad blob chunk");
    std::vector<uint8_t> chunk(static_cast<size_t>(length), 0);
    const auto read = blobReads_.find(Cursor);
    if (read == blobReads_.end()) {
      // The client reads the chunk's bytes whatever the code: zeros.
      Out.WriteInt16(Api(TNvxApiCode::NoTransfer));
      return Out.WriteBytes(chunk.data(), length);
    }
    const std::vector<uint8_t>& value = read->second;
    // The offset is cut to the value's end so that the subtraction below cannot wrap. For a value
    // of 1000 bytes, offset 900 and length 200 copy 100 bytes, leave 100 zeros and answer
    // EngineFailure. Offset 2000 copies nothing.
    const size_t start = std::min(static_cast<size_t>(offset), value.size());
    const size_t available = std::min(chunk.size(), value.size() - start);
    std::copy_n(value.begin() + static_cast<std::ptrdiff_t>(start), available, chunk.begin());
    Out.WriteInt16(available == chunk.size() ? int16_t{0} : Api(TNvxApiCode::EngineFailure));
    return Out.WriteBytes(chunk.data(), length);
  }
  case Cmd::BlobEndRead: {
    // The number of entries erased tells whether a read was open, so a second end gets NoTransfer.
    const bool loaded = blobReads_.erase(Cursor) != 0;
    return Out.WriteInt16(loaded ? int16_t{0} : Api(TNvxApiCode::NoTransfer));
  }
  case Cmd::BlobBeginWrite: {
    const int16_t column = In.ReadInt16();
    const int32_t total = In.ReadInt32();
    if (!owned) return Out.WriteInt16(bad);
    if (total < 0) return Out.WriteInt16(Api(TNvxApiCode::EngineFailure));
    // Only notes the column and the announced length. The engine is not called yet, and an
    // unfinished write of the same cursor is replaced.
    blobWrites_[Cursor] = TBlobWrite{column, total, {}};
    return Out.WriteInt16(0);
  }
  case Cmd::BlobWriteChunk: {
    const int32_t offset = In.ReadInt32();
    const std::vector<uint8_t> chunk = In.ReadBlockBytes();
    const auto transfer = blobWrites_.find(Cursor);
    if (transfer == blobWrites_.end()) return Out.WriteInt16(Api(TNvxApiCode::NoTransfer));
    // With Total 10 and 6 bytes received, the next chunk must start at 6 and bring at most 4. The
    // sum is made in 64 bits because it could pass the int32 range. A refused chunk leaves the
    // transfer as it was.
    TBlobWrite& write = transfer->second;
    // Chunks come in order and never past the announced length.
    if (offset != static_cast<int32_t>(write.Bytes.size()) ||
        static_cast<int64_t>(offset) + static_cast<int64_t>(chunk.size()) > write.Total)
      return Out.WriteInt16(Api(TNvxApiCode::EngineFailure));
    write.Bytes.insert(write.Bytes.end(), chunk.begin(), chunk.end());
    return Out.WriteInt16(0);
  }
  case Cmd::BlobEndWrite: {
    const auto transfer = blobWrites_.find(Cursor);
    if (transfer == blobWrites_.end()) return Out.WriteInt16(Api(TNvxApiCode::NoTransfer));
    // Moved out before the entry is erased, as erasing ends the life of what the iterator names.
    // The transfer is over from here on even if a check or the engine fails, and a retry starts
    // again with BlobBeginWrite.
    const TBlobWrite write = std::move(transfer->second);
    blobWrites_.erase(transfer);
    // A value with bytes missing is not written at all. A Total of 0 without chunks passes and
    // goes to the engine with length 0.
    if (static_cast<int32_t>(write.Bytes.size()) != write.Total) return Out.WriteInt16(Api(TNvxApiCode::EngineFailure));
    return Out.WriteInt16(NvxCursorWriteBlob(Cursor, write.Column, write.Bytes.data(), write.Total));
  }
  default: return Out.WriteInt16(Api(TNvxApiCode::NotOnServer));
  }
}

} // namespace nvxtest
