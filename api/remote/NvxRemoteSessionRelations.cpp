// Links and relations of a remote cursor: master cursors, link texts,
// relation tables and their pairs (3028, 3073, 3009, 3116, 3067, 3070). The
// server cursor number first; record ids at full width.

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

// Sends the link and relation commands of a cursor and turns the cursors that come back into
// handles of this session. A cursor handle is the session number times 256 plus the server's
// cursor number; the ownership test checks the session part before a master's handle is cut down
// to the server's part. Opening a relation table takes two commands, because the record's length
// is first asked of the server and then sent along with the record.
bool TNvxRemoteSession::OwnsCursor(int16_t Cursor) const noexcept {
  return Cursor > 0 && Cursor / 256 == sessionNumber_;
}

int16_t TNvxRemoteSession::CursorInsertLinked(int16_t Cursor, int16_t Master) {
  // Without this test a master of another session would pass as one of this session's: in session
  // 2, handle 773 (3 * 256 + 5) would go out as 5, the number that 517 stands for.
  if (!OwnsCursor(Master)) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorInsertLinked, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteInt16(NvxServerCursorNumber(Master));
  });
}

int16_t TNvxRemoteSession::CursorSetLink(int16_t Cursor, int16_t Master, int32_t MasterRecord, const char* Link,
                                         const char* Order) {
  if (!OwnsCursor(Master)) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
  const int16_t answer = ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetLink, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteInt16(NvxServerCursorNumber(Master));
    Out.WriteInt32(MasterRecord);
    Out.WriteCString(NvxRemoteText(Link));
    Out.WriteCString(NvxRemoteText(Order));
  });
  // The answer is in the server's terms; the caller gets a handle built with this session's
  // number.
  return NvxApiCursorHandle(sessionNumber_, answer);
}

int32_t TNvxRemoteSession::CursorLookupLink(int16_t Cursor, int16_t Column, const char16_t* Text, int16_t* Match) {
  return Command<int32_t>(
      TNvxRemoteCommand::CursorLookupLink,
      [&](TNvxFormatter& Out) {
        NvxServerCursorField(Cursor)(Out);
        Out.WriteInt16(Column);
        Out.WriteWideString(NvxRemoteWide(Text));
      },
      [&](TNvxFormatter& In) {
        const int32_t result = In.ReadInt32();
        // Read even when Match is null, so that the answer is consumed in full.
        const int16_t match = In.ReadInt16();
        if (Match != nullptr) *Match = match;
        return result;
      });
}

int16_t TNvxRemoteSession::CursorGetLinkText(int16_t Cursor, int16_t Column, int32_t Id, char16_t* Buffer,
                                             int32_t Maximum) {
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::CursorGetLinkText,
      [&](TNvxFormatter& Out) {
        NvxServerCursorField(Cursor)(Out);
        Out.WriteInt16(Column);
        Out.WriteInt32(Id);
        Out.WriteInt16(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        // A refused call leaves the caller's buffer as it was, as locally.
        In.ReadWideString(result >= 0 ? Buffer : nullptr, capacity);
        return result;
      });
}

int32_t TNvxRemoteSession::ServerRecordSize(int16_t Cursor, const uint8_t* Record) {
  // Tested before the size is asked for, so a null record costs no command.
  if (Record == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return CallInt16(TNvxRemoteCommand::CursorGetRecordSize, Cursor);
}

int16_t TNvxRemoteSession::CursorOpenRelationTable(int16_t Cursor, const uint8_t* Record, const char* Column) {
  const int32_t size = ServerRecordSize(Cursor, Record);
  // A negative size is an error code, and the relation table is then not requested; past this line
  // size can serve as a block length.
  if (size < 0) return static_cast<int16_t>(size);
  const int16_t answer = ResultCommand<int16_t>(TNvxRemoteCommand::CursorOpenRelationTable, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    // The length goes ahead of the block and is the server's figure, so Record must hold at least
    // that many bytes.
    Out.WriteInt32(size);
    Out.WriteBlock(Record, size);
    Out.WriteString(NvxRemoteText(Column));
  });
  return NvxApiCursorHandle(sessionNumber_, answer);
}

int16_t TNvxRemoteSession::CursorSetRelationPair(int16_t Cursor, int32_t Own, int32_t Old, int32_t New) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetRelationPair, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteInt32(Own);
    Out.WriteInt32(Old);
    Out.WriteInt32(New);
  });
}
