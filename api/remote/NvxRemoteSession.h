#pragma once
// TNvxRemoteSession: a session of the engine interface behind a database
// server (doc/design/remote.md). Each operation builds one request
// (doc/formats/remote-messages.md), exchanges it over the session's channel and
// turns the answer into the interface function's result; it takes that
// function's arguments (API handles) and converts handles on the way.
//
// Results: the server's, passed on; -106 when the session is not connected or
// the exchange fails (the connection is then closed); -108 for an answer that
// is not (2, code) or whose fields reach past its end; -107 for a call the
// protocol does not carry (nothing is sent). No exception leaves an operation
// but std::bad_alloc. One request at a time: the caller serialises.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "api/frame/NvxEngCodes.h"
#include "api/remote/NvxFormatter.h"
#include "api/remote/NvxRemoteChannel.h"
#include "api/remote/NvxRemoteCommands.h"
#include "api/remote/NvxRemoteFailures.h"
#include "foundation/hvUtils.h"
#include "storage/NvxSession.h"

// The definition records of a new or altered table as the interface takes
// them: one block per record, each of its record's size.
struct TNvxRemoteTableDefinition {
  const uint8_t* TableSpec = nullptr;
  int16_t ColumnCount = 0;
  const uint8_t* Columns = nullptr;
  int16_t KeyCount = 0;
  const uint8_t* Keys = nullptr;
  int16_t CheckCount = 0;
  const uint8_t* Checks = nullptr;
  int16_t ForeignKeyCount = 0;
  const uint8_t* ForeignKeys = nullptr;
};

class TNvxRemoteSession final : public TNvxSession {
public:
  // Makes the (connected) channel to a server; throws ENvxRemoteUnavailable.
  using TChannelMaker = std::function<std::unique_ptr<INvxRemoteChannel>(std::string_view Server)>;

  static constexpr int32_t kInitialStreamCapacity = 8192;

  // Location: <database>@<server>. The default channel is the pipe client.
  explicit TNvxRemoteSession(std::string Location);
  TNvxRemoteSession(std::string Location, TChannelMaker MakeChannel);
  ~TNvxRemoteSession() override;

  // True while logged in (connection number above 0).
  bool IsOpen() override { return connection_ > 0; }
  // Connects and logs in: the connection number, 0 when the server refused
  // without a code, or a negative code (-106 when no server answers).
  int16_t Init(int16_t Handle) override;
  // Closes the connection; sends nothing.
  void Done() override;

  const std::string& Location() const noexcept { return location_; }
  int16_t SessionNumber() const noexcept { return sessionNumber_; }
  int16_t ConnectionNumber() const noexcept { return connection_; }
  int32_t RequestCount() const noexcept { return requestCount_; }
  bool Connected() const noexcept { return channel_ != nullptr && channel_->Connected(); }

  // ---- session and database commands
  int16_t CreateDatabase(int16_t Kind, const char* Location, uint8_t WithCatalogue, uint8_t Encryption,
                         const char16_t* Password);
  int16_t OpenDatabase(const char* Location, const char16_t* ServerPassword, const char16_t* TableKey, int16_t Flags);
  int16_t CloseDatabase();
  int16_t DeleteSession();
  int16_t GetDatabaseType();
  int32_t GetTableList(char* Buffer, int32_t Maximum);
  int16_t GetLastError(int16_t* Number, char* Buffer, int32_t Maximum);
  int16_t OpenTable(const char16_t* Name, const char16_t* Password, int16_t OpenMode, uint8_t ServerFlag,
                    uint8_t OpenLinked);
  int16_t TableExists(const char* Name);
  int16_t FindTable(const char16_t* Name);
  int16_t GetErrorSource(char16_t* Buffer, int32_t Maximum);
  int16_t RenameTable(const char16_t* OldName, const char16_t* NewName, const char16_t* Password);
  int16_t DeleteTable(const char16_t* Name, const char16_t* Password);
  int16_t CloseUnusedTables();
  int16_t SetPrimaryTable(int16_t Table);
  int16_t AddTableLink(const char* Link);
  // The full length; never more than Maximum characters placed.
  int32_t GetTableLinks(char16_t* Buffer, int32_t Maximum);
  int16_t GetDatabaseInfo(int16_t* HasCatalogue, int16_t* CatalogueKind);
  int16_t SetSessionOptions(uint8_t CaseSensitiveNames, uint8_t SwapCaretParts, int32_t LockTimeoutMs);
  int16_t SetFileParameters(int32_t IndexPageSize, int32_t BlobBlockSize);
  // The 690 bytes of the settings record travel with 2 of padding; -5 for a
  // null record, nothing sent.
  int16_t SetSessionSettings(const uint8_t* Settings);
  int16_t GetDefaultSessionSettings(uint8_t* Settings);

  // ---- table definitions: the message format's fields, then the key list (and for
  // 1031 the password), which a new table would otherwise lose. The caller
  // has checked the blocks (count and pointer).
  int16_t CreateTable(const TNvxRemoteTableDefinition& Definition, const char16_t* Password);
  int16_t AlterTable(int16_t Table, const TNvxRemoteTableDefinition& Definition, const char16_t* Password);

  // ---- statements and conditions compiled in a context of cursors: the
  // server's cursor numbers travel (1050 converts them too), the code comes
  // back as the interface writes it (int32 length and bytes, at most
  // Capacity bytes placed).
  int16_t ExecuteStatements(int16_t ClassId, const int16_t* Cursors, int32_t CursorCount, uint8_t* Code,
                            const char16_t* Statements, int32_t Capacity);
  int16_t CompileCondition(const int16_t* Cursors, int32_t CursorCount, int16_t ClassId, uint8_t* Code,
                           const char16_t* Condition, int32_t Capacity);

  // ---- table commands
  int16_t GetTableName(int16_t Table, char* Buffer, int32_t Maximum, uint8_t WithExtension);
  int32_t TableGetRecordCount(int16_t Table);
  int16_t CloseTable(int16_t Table);
  int16_t TableGetCheckCount(int16_t Table);
  int16_t TableGetForeignKeyCount(int16_t Table);
  int16_t TableGetIndexList(int16_t Table, char* Buffer, int32_t Maximum);
  // The capacity and the progress callback are not sent.
  int16_t TableCreateIndex(int16_t Table, const char* Name, const char* Definition, uint8_t Unique);
  int16_t TableDropIndex(int16_t Table, const char* Name);
  int16_t GetIndexDefinition(int16_t Table, const char* Name, char* Buffer, int16_t Maximum, uint8_t Names,
                             int32_t LengthMode);
  // The 162-byte index record; -5 for a null one, nothing sent.
  int16_t TableGetIndexInfo(int16_t Table, const char* Name, uint8_t* IndexInfo);
  // The definition records read back (-5 for a null record, nothing sent).
  int16_t TableGetProperties(int16_t Table, uint8_t* TableSpec);
  int16_t TableGetCheck(int16_t Table, int16_t Number, uint8_t* CheckSpec);
  int16_t TableGetForeignKey(int16_t Table, int16_t Number, uint8_t* ForeignKeySpec);
  // The whole 20-byte record: a server that sends only the first 18 leaves
  // state 0 and the blob check passed.
  int16_t TableGetInfo(int16_t Table, uint8_t* TableInfo);
  int16_t TableGetFulltextIndexCount(int16_t Table);
  int16_t TableGetFulltextIndex(int16_t Table, int16_t Number, uint8_t* Description);
  int16_t TableCreateFulltextIndex(int16_t Table, const char* Name, const char* Definition, const char* Dictionary);
  // A null name rebuilds every index (sent as an empty one).
  int16_t TableRebuildIndexes(int16_t Table, const char* Name);
  // The record goes out and comes back with the build's results.
  int16_t TableCreateRelation(int16_t Table, uint8_t* RelationSpec);

  // ---- the table's place in the link model: the parent's handle answered
  // by 2001 becomes an API table handle; the other table of 2019 and 2026
  // travels as the server's number.
  int16_t TableGetLink(int16_t Table, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum, int32_t OwnMaximum);
  int16_t TableGetLinkTo(int16_t Table, int16_t Parent, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum,
                         int32_t OwnMaximum);
  int16_t TableGetLinkColumns(int16_t Table, int16_t Other, char* Buffer, int32_t Maximum);
  // The names, each ended by a zero, then one more zero; never more than
  // ByteCount bytes placed.
  int16_t TableGetRelationTables(int16_t Table, char* Buffer, int16_t ByteCount);
  int16_t TableGetRelationTableName(int16_t Table, const char* Column, char* Buffer, int32_t Maximum);

  // ---- cursor commands
  int16_t CursorOpen(int16_t Table, const char* AccessorName);
  int16_t CursorClose(int16_t Cursor);
  // The generic forms: the cursor number alone, an int16 or int32 answer.
  int16_t CallInt16(TNvxRemoteCommand Command, int16_t Cursor);
  int32_t CallInt32(TNvxRemoteCommand Command, int16_t Cursor);
  int16_t CursorGetColumnCount(int16_t Cursor);
  int32_t CursorMove(int16_t Cursor, int32_t Count);
  int32_t CursorGotoRecordNumber(int16_t Cursor, int32_t RecordNumber);
  // The cursor's table as an API table handle of this session.
  int16_t CursorGetTable(int16_t Cursor);
  int32_t CursorSearchKey(int16_t Cursor, const char* IndexName, const char16_t* Key, uint8_t* Exact);
  // -5 for a null buffer, before anything is sent.
  int16_t CursorReadRecord(int16_t Cursor, uint8_t* Buffer, int32_t Size);
  int16_t CursorSetRecord(int16_t Cursor, const uint8_t* Buffer, int32_t Length);
  int16_t CursorSetRecordId(int16_t Cursor, int32_t Id);
  int16_t CursorRefresh(int16_t Cursor, uint8_t CheckOthers);
  // The order's name; the capacity is not sent, the answer is cut at Maximum.
  int16_t CursorGetAccessPathName(int16_t Cursor, char* Buffer, int32_t Maximum);
  // The 568-byte column record (TNvxColumnInfoRec); -5 for a null buffer.
  int16_t CursorGetColumnInfo(int16_t Cursor, int16_t Column, uint8_t* ColumnInfo);
  int16_t CursorGetColumnType(int16_t Cursor, int16_t Column);
  int16_t CursorGetColumnNumber(int16_t Cursor, const char* Name);
  int16_t CursorCompareRecords(int16_t Cursor, const char* IndexName, int32_t RecordA, int32_t RecordB);
  int16_t CursorSetIndex(int16_t Cursor, const char* Name, uint8_t UseMarks);
  int16_t CursorSetSortIndex(int16_t Cursor, const char* IndexName);
  int16_t CursorSetSqlFilter(int16_t Cursor, const char16_t* Condition, int16_t Flags);
  int32_t CursorGotoPosition(int16_t Cursor, int32_t Position);
  int16_t CursorIsMarked(int16_t Cursor, int32_t RecordNumber);
  int16_t CursorSetMarkedOnly(int16_t Cursor, uint8_t On);
  int32_t CursorGetRecordId(int16_t Cursor);
  // No code would come back: -107, nothing sent.
  int16_t CursorCompileExpression(int16_t Cursor);
  int16_t CursorGetKeyText(int16_t Cursor, char16_t* Buffer, int32_t Maximum);
  int32_t CursorGotoMark(int16_t Cursor, int32_t Step, uint8_t FromEnd);
  // The progress callbacks are not sent: remote walks report no progress.
  int32_t CursorMarkMatching(int16_t Cursor, const char16_t* Condition, int16_t Flags);
  int16_t CursorAssign(int16_t Cursor, const char* Statements);
  // The record numbers themselves travel (the earlier form's block held the
  // caller's pointer): AddMarks sends Count of them, GetMarks gets at most
  // Capacity back and answers the full count.
  int16_t CursorAddMarks(int16_t Cursor, const int32_t* RecordNumbers, int32_t Count);
  int32_t CursorGetMarks(int16_t Cursor, int32_t* RecordNumbers, int32_t Capacity);

  // ---- links, relations and searches of a cursor. A master cursor must be
  // one of this session (-101 otherwise, nothing sent); record ids travel
  // at full width.
  int16_t CursorInsertLinked(int16_t Cursor, int16_t Master);
  int16_t CursorSetLink(int16_t Cursor, int16_t Master, int32_t MasterRecord, const char* Link, const char* Order);
  int32_t CursorLookupLink(int16_t Cursor, int16_t Column, const char16_t* Text, int16_t* Match);
  int16_t CursorGetLinkText(int16_t Cursor, int16_t Column, int32_t Id, char16_t* Buffer, int32_t Maximum);
  // The record's bytes travel: asks the record size first (3085); -5 for a
  // null record, or one smaller than the cursor's record, before the command.
  int16_t CursorOpenRelationTable(int16_t Cursor, const uint8_t* Record, const char* Column);
  int32_t CursorSearchRecordKey(int16_t Cursor, const char* IndexName, const uint8_t* Record, int32_t Size,
                                uint8_t* Exact);
  int16_t CursorSetRelationPair(int16_t Cursor, int32_t Own, int32_t Old, int32_t New);
  int16_t CursorFulltextSearch(int16_t Cursor, const char* IndexName, const char16_t* Text, int16_t Mode);
  // The 1636-byte search record; -5 for a null one.
  int16_t CursorFulltextSearchEx(int16_t Cursor, const uint8_t* SearchRec, uint8_t ServerFlag);
  int16_t CursorSortMarks(int16_t Cursor, const char* Description);
  int16_t CursorGetEnumOrdinal(int16_t Cursor, int16_t Column, const char* Text);
  // At most Size bytes of the lock picture placed; -5 for a null record or
  // one shorter than its header.
  int16_t CursorGetLockInfo(int16_t Cursor, uint8_t* LockInfo, int32_t Size);
  int16_t CursorDeleteMarked(int16_t Cursor, uint8_t InTransaction);
  int32_t CursorReplace(int16_t Cursor, const char* Condition, const char* Statements, uint8_t Flag);
  // A native copy made by the server: the message format's fields, then the password
  // and the clear-copy flag, which the copy would otherwise lose.
  int32_t ExportNative(int16_t Cursor, const char* FileName, const char16_t* Password, uint8_t ClearCopy,
                       const int16_t* ColumnMap, int32_t MapCount, const char* Condition);

  // ---- memos and blobs, in chunks
  int32_t CursorGetBlobSize(int16_t Cursor, int16_t Column, int32_t LengthHint, int16_t* Tag);
  int16_t CursorReadBlob(int16_t Cursor, uint8_t* Buffer, int32_t Length);
  int16_t CursorWriteBlob(int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length);

  // ---- statements
  int16_t StatementClose(int16_t Statement);

  // A call the protocol does not carry.
  static int16_t NotSupported() noexcept;

private:
  void BeginRequest(TNvxRemoteCommand Command);
  // Exchanges the request: 0, or the transport result (the connection closed).
  int16_t Call();
  void Disconnect() noexcept;
  int16_t ServerTable(int16_t Table) const noexcept;
  // Whether an API cursor handle belongs to this session.
  bool OwnsCursor(int16_t Cursor) const noexcept;
  // The server's record size of a cursor (3085) for a record the caller
  // gives; -5 for a null one, nothing sent.
  int32_t ServerRecordSize(int16_t Cursor, const uint8_t* Record);

  // One command: WriteFields(formatter) after the header, ReadAnswer(formatter)
  // after a good exchange; transport results in place of the answer.
  template <class TResult, class TWrite, class TRead>
  TResult Command(TNvxRemoteCommand Code, TWrite&& WriteFields, TRead&& ReadAnswer);

  // A command whose whole answer is one int16 or int32 result.
  template <class TResult, class TWrite>
  TResult ResultCommand(TNvxRemoteCommand Code, TWrite&& WriteFields);

  std::string location_;
  TChannelMaker makeChannel_;
  std::unique_ptr<INvxRemoteChannel> channel_;
  ThvMemoryStream stream_;
  TNvxFormatter formatter_{stream_};
  int16_t sessionNumber_ = 0;
  int16_t connection_ = 0;
  int16_t lastCode_ = 0;
  int32_t requestCount_ = 0;
};

// The remote session of a session handle; null when it names none or a local one.
TNvxRemoteSession* NvxRemoteSessionOf(int16_t Session);

// The remote body of an interface function for the dispatch of
// api/frame/NvxEngDispatch.h: Body(TNvxRemoteSession&) on the session whose
// handle the dispatch found (-105 should it be gone). Use it inside the
// dispatch call only: it keeps a reference to Body.
template <class TBody>
auto NvxOnServer(TBody&& Body) {
  return [&Body](int16_t Session) {
    using TResult = decltype(Body(std::declval<TNvxRemoteSession&>()));
    TNvxRemoteSession* remote = NvxRemoteSessionOf(Session);
    return remote != nullptr ? Body(*remote) : static_cast<TResult>(NvxApiRaw(TNvxApiCode::BadSessionHandle));
  };
}

// The remote bodies of the generic forms: the cursor alone, one result.
inline auto NvxOnServer16(TNvxRemoteCommand Command, int16_t Cursor) {
  return [Command, Cursor](int16_t Session) {
    TNvxRemoteSession* remote = NvxRemoteSessionOf(Session);
    return remote != nullptr ? remote->CallInt16(Command, Cursor) : NvxApiRaw(TNvxApiCode::BadSessionHandle);
  };
}
inline auto NvxOnServer32(TNvxRemoteCommand Command, int16_t Cursor) {
  return [Command, Cursor](int16_t Session) -> int32_t {
    TNvxRemoteSession* remote = NvxRemoteSessionOf(Session);
    return remote != nullptr ? remote->CallInt32(Command, Cursor) : NvxApiRaw(TNvxApiCode::BadSessionHandle);
  };
}

// ---- the request cycle's templates

template <class TResult, class TWrite, class TRead>
TResult TNvxRemoteSession::Command(TNvxRemoteCommand Code, TWrite&& WriteFields, TRead&& ReadAnswer) {
  if (!Connected()) return NvxApiRaw(TNvxApiCode::ServerUnavailable);
  BeginRequest(Code);
  WriteFields(formatter_);
  if (const int16_t transport = Call(); transport != 0) return transport;
  try {
    return ReadAnswer(formatter_);
  } catch (const ENvxRemoteMalformed&) {
    Disconnect();
    return NvxApiRaw(TNvxApiCode::ServerCommunication);
  }
}

template <class TResult, class TWrite>
TResult TNvxRemoteSession::ResultCommand(TNvxRemoteCommand Code, TWrite&& WriteFields) {
  return Command<TResult>(Code, std::forward<TWrite>(WriteFields), [](TNvxFormatter& In) -> TResult {
    if constexpr (sizeof(TResult) == 4) return In.ReadInt32();
    else return In.ReadInt16();
  });
}
