/*
 * Turns calls of the interface into requests to a database server and its answers into results.
 * Init opens the channel and logs in, which yields the connection number that the later commands
 * here send first. A request and its answer share one stream: BeginRequest empties it and writes
 * the kind and code, the command adds its fields, Call exchanges it and checks the answer's head,
 * and the command reads the rest. So only one command can run at a time, and a transport failure
 * closes the channel.
 */
#include "api/remote/NvxRemoteSession.h"

#include <algorithm>

#include "api/remote/NvxClientNamedPipe.h"
#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteEndpoint.h"
#include "api/remote/NvxRemoteHandles.h"

namespace {

// "sales@host:5000" gives "host:5000", and DatabasePart gives "sales". Without an @ the server is
// empty, which NvxRemoteEndpointOf takes as this machine. Both results point into the caller's
// text, so that must outlive them.
std::string_view ServerPart(std::string_view Location) {
  const size_t at = Location.find('@');
  return at == std::string_view::npos ? std::string_view{} : Location.substr(at + 1);
}

std::string_view DatabasePart(std::string_view Location) { return Location.substr(0, Location.find('@')); }

std::unique_ptr<INvxRemoteChannel> ConnectPipe(std::string_view Server) {
  auto pipe = std::make_unique<TNvxClientNamedPipe>(std::string(Server), kNvxServerPipeName);
  pipe->Connect();
  return pipe;
}

} // namespace

TNvxRemoteSession::TNvxRemoteSession(std::string Location) : TNvxRemoteSession(std::move(Location), ConnectPipe) {}

// Only stores the maker; nothing is connected before Init, so construction doesn't depend on a
// server.
TNvxRemoteSession::TNvxRemoteSession(std::string Location, TChannelMaker MakeChannel)
    : location_(std::move(Location)), makeChannel_(std::move(MakeChannel)) {
  stream_.SetCapacity(kInitialStreamCapacity);
}

TNvxRemoteSession::~TNvxRemoteSession() = default;

int16_t TNvxRemoteSession::Init(int16_t Handle) {
  sessionNumber_ = Handle;
  try {
    channel_ = makeChannel_(ServerPart(location_));
  } catch (const platform::Exception&) {
    // A maker that raises leaves no earlier channel behind, and the caller gets a result code, not
    // an exception.
    channel_.reset();
    return NvxApiRaw(TNvxApiCode::ServerUnavailable);
  }
  const int16_t answer = Command<int16_t>(
      TNvxRemoteCommand::LogIn, [&](TNvxFormatter& Out) { Out.WriteString(DatabasePart(location_)); },
      [](TNvxFormatter& In) { return In.ReadInt16(); });
  // Only a positive answer is a connection number; 0 or less closes the channel and is returned as
  // it came.
  if (answer > 0) {
    connection_ = answer;
  } else {
    Disconnect();
  }
  return answer;
}

void TNvxRemoteSession::Done() {
  Disconnect();
  channel_.reset();
  connection_ = 0;
}

// Closes but keeps the channel object, which Done drops. Close must not throw here, as leaving a
// noexcept function that way ends the program.
void TNvxRemoteSession::Disconnect() noexcept {
  if (channel_ != nullptr) channel_->Close();
}

int16_t TNvxRemoteSession::NotSupported() noexcept { return NvxApiRaw(TNvxApiCode::NotOnServer); }

// On connection 3 the API handle 261 becomes (3 - 1) * 256 + 261 % 256 = 517.
int16_t TNvxRemoteSession::ServerTable(int16_t Table) const noexcept {
  return NvxServerTableNumber(connection_, Table);
}

// Emptying the stream discards whatever the last answer left unread, so a command may stop reading
// early. lastCode_ must be the code just written, as Call compares the answer with it.
void TNvxRemoteSession::BeginRequest(TNvxRemoteCommand Command) {
  stream_.SetPosition(0);
  stream_.SetSize(0);
  formatter_.WriteInt16(kNvxRequestKind);
  formatter_.WriteInt16(NvxCommandCode(Command));
  lastCode_ = NvxCommandCode(Command);
  ++requestCount_;
}

// Needs a channel and a request begun with BeginRequest. On 0 the position is just past the
// answer's kind and code, at its first field.
int16_t TNvxRemoteSession::Call() {
  try {
    channel_->Exchange(stream_);
    // Checked before reading, because ReadInt16 on an empty stream would raise ENvxRemoteMalformed
    // and so change the result.
    if (stream_.GetSize() == 0) throw ENvxRemoteUnavailable("Empty response");
    if (formatter_.ReadInt16() == kNvxResponseKind && formatter_.ReadInt16() == lastCode_) return 0;
  } catch (const ENvxRemoteUnavailable&) {
    Disconnect();
    return NvxApiRaw(TNvxApiCode::ServerUnavailable);
  } catch (const ENvxRemoteMalformed&) {
  }
  // A wrong kind, a wrong code and a malformed message all arrive here. The channel is closed
  // because its answers can no longer be matched to requests.
  Disconnect();
  return NvxApiRaw(TNvxApiCode::ServerCommunication);
}

// ---- session and database commands (the connection number first)

int16_t TNvxRemoteSession::OpenDatabase(const char* Location, const char16_t* ServerPassword,
                                        const char16_t* TableKey, int16_t Flags) {
  // The fields carry no names in the message, so the order of these writes is itself the format.
  return ResultCommand<int16_t>(TNvxRemoteCommand::OpenDatabase, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteString(DatabasePart(NvxRemoteText(Location)));
    Out.WriteWideString(NvxRemoteWide(ServerPassword));
    Out.WriteWideString(NvxRemoteWide(TableKey));
    Out.WriteInt16(Flags);
  });
}

int16_t TNvxRemoteSession::CloseDatabase() {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CloseDatabase,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); });
}

// Tells the server only; closing the channel and leaving the session list are separate steps.
int16_t TNvxRemoteSession::DeleteSession() {
  return ResultCommand<int16_t>(TNvxRemoteCommand::DeleteSession,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); });
}

int16_t TNvxRemoteSession::GetDatabaseType() {
  return ResultCommand<int16_t>(TNvxRemoteCommand::GetDatabaseType,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); });
}

int32_t TNvxRemoteSession::GetTableList(char* Buffer, int32_t Maximum) {
  // No buffer or a negative maximum asks with 0. ReadString also places a zero, so the buffer must
  // hold Maximum + 1 bytes.
  const int32_t capacity = Buffer != nullptr ? std::max(Maximum, 0) : 0;
  return Command<int32_t>(
      TNvxRemoteCommand::GetTableList,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(connection_);
        Out.WriteInt32(capacity);
      },
      [&](TNvxFormatter& In) {
        const int32_t length = In.ReadInt32();
        // A maximum of 0 only measures: nothing is written, as locally.
        if (capacity > 0) In.ReadString(Buffer, capacity);
        return length;
      });
}

int16_t TNvxRemoteSession::GetLastError(int16_t* Number, char* Buffer, int32_t Maximum) {
  // The field is an int16, so a Maximum of 40000 is sent as 32767.
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::GetLastError,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(connection_);
        Out.WriteInt16(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        // Read even if the caller passes no Number, because the text begins after it.
        const int16_t number = In.ReadInt16();
        if (Number != nullptr) *Number = number;
        In.ReadString(Buffer, capacity);
        return result;
      });
}

int16_t TNvxRemoteSession::OpenTable(const char16_t* Name, const char16_t* Password, int16_t OpenMode,
                                     uint8_t ServerFlag, uint8_t OpenLinked) {
  const int16_t answer = ResultCommand<int16_t>(TNvxRemoteCommand::OpenTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteWideString(NvxRemoteWide(Name));
    Out.WriteWideString(NvxRemoteWide(Password));
    Out.WriteInt16(OpenMode);
    Out.WriteByte(ServerFlag);
    Out.WriteByte(OpenLinked);
  });
  // On session 2 an answer of 517 becomes (2 - 1) * 256 + 517 % 256 = 261. Results of 0 or less
  // pass unchanged.
  return NvxApiTableHandle(sessionNumber_, answer);
}

int16_t TNvxRemoteSession::TableExists(const char* Name) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableExists, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteString(NvxRemoteText(Name));
  });
}

int16_t TNvxRemoteSession::FindTable(const char16_t* Name) {
  const int16_t answer = ResultCommand<int16_t>(TNvxRemoteCommand::FindTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteWideString(NvxRemoteWide(Name));
  });
  return NvxApiTableHandle(sessionNumber_, answer);
}

int16_t TNvxRemoteSession::GetErrorSource(char16_t* Buffer, int32_t Maximum) {
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::GetErrorSource,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(connection_);
        Out.WriteInt16(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadWideString(Buffer, capacity);
        return result;
      });
}

int16_t TNvxRemoteSession::RenameTable(const char16_t* OldName, const char16_t* NewName, const char16_t* Password) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::RenameTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteWideString(NvxRemoteWide(OldName));
    Out.WriteWideString(NvxRemoteWide(NewName));
    Out.WriteWideString(NvxRemoteWide(Password));
  });
}

int16_t TNvxRemoteSession::DeleteTable(const char16_t* Name, const char16_t* Password) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::DeleteTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteWideString(NvxRemoteWide(Name));
    Out.WriteWideString(NvxRemoteWide(Password));
  });
}

int16_t TNvxRemoteSession::CloseUnusedTables() {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CloseUnusedTables,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); });
}

int16_t TNvxRemoteSession::SetPrimaryTable(int16_t Table) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::SetPrimaryTable, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    // The server knows the table by its own number, not by the API handle.
    Out.WriteInt16(ServerTable(Table));
  });
}

int16_t TNvxRemoteSession::AddTableLink(const char* Link) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::AddTableLink, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteString(NvxRemoteText(Link));
  });
}

int32_t TNvxRemoteSession::GetTableLinks(char16_t* Buffer, int32_t Maximum) {
  return Command<int32_t>(
      TNvxRemoteCommand::GetTableLinks, [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); },
      [&](TNvxFormatter& In) -> int32_t {
        const int16_t length = In.ReadInt16();
        // The request carries no maximum, so the text is cut here: a length of 300 with a Maximum
        // of 100 places 100 units but returns 300. max(Maximum, 0) keeps the upper bound from
        // falling below the lower, which std::clamp doesn't allow.
        const int32_t capacity = Buffer != nullptr ? std::clamp<int32_t>(length, 0, std::max(Maximum, 0)) : 0;
        In.ReadWideString(Buffer, capacity);
        return length;
      });
}

int16_t TNvxRemoteSession::GetDatabaseInfo(int16_t* HasCatalogue, int16_t* CatalogueKind) {
  return Command<int16_t>(
      TNvxRemoteCommand::GetDatabaseInfo, [&](TNvxFormatter& Out) { Out.WriteInt16(connection_); },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        uint8_t info[4] = {};
        // A shorter block leaves both outputs untouched. The bytes are joined low first, so 1, 0,
        // 2, 0 gives 1 and 2.
        if (In.ReadBlock(info, 4) == 4) {
          if (HasCatalogue != nullptr) *HasCatalogue = static_cast<int16_t>(info[0] | info[1] << 8);
          if (CatalogueKind != nullptr) *CatalogueKind = static_cast<int16_t>(info[2] | info[3] << 8);
        }
        return result;
      });
}

int16_t TNvxRemoteSession::SetSessionOptions(uint8_t CaseSensitiveNames, uint8_t SwapCaretParts,
                                             int32_t LockTimeoutMs) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::SetSessionOptions, [&](TNvxFormatter& Out) {
    Out.WriteInt16(connection_);
    Out.WriteByte(CaseSensitiveNames);
    Out.WriteByte(SwapCaretParts);
    Out.WriteInt32(LockTimeoutMs);
  });
}

// Null when the handle isn't that of a remote session; NvxDeleteRemoteSession relies on that.
TNvxRemoteSession* NvxRemoteSessionOf(int16_t Session) { return NvxFindSessionAs<TNvxRemoteSession>(Session); }
