// The table commands of the remote session: the server table number first,
// or the handle mod 256 where the command takes the cursor form.

#include <algorithm>

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

// Sends the table commands of a remote session to its server and turns each reply into the local
// result. The lambda that takes Out writes the arguments, first the table number translated for
// the server. Commands that answer with just a number go through ResultCommand; those that also
// return text or a block use Command with a second lambda, which reads the 16-bit result before
// the data. The order and width of these writes and reads are the wire format, so a change here
// needs the same change on the server.
int16_t TNvxRemoteSession::GetTableName(int16_t Table, char* Buffer, int32_t Maximum, uint8_t WithExtension) {
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::GetTableName,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(NvxServerCursorNumber(Table));
        Out.WriteInt16(capacity);
        Out.WriteFlag(WithExtension != 0);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadString(result >= 0 ? Buffer : nullptr, capacity); // a refused call writes nothing, as locally
        return result;
      });
}

int32_t TNvxRemoteSession::TableGetRecordCount(int16_t Table) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::TableGetRecordCount,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(ServerTable(Table)); });
}

int16_t TNvxRemoteSession::TableGetCheckCount(int16_t Table) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableGetCheckCount,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(ServerTable(Table)); });
}

int16_t TNvxRemoteSession::TableGetForeignKeyCount(int16_t Table) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableGetForeignKeyCount,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(ServerTable(Table)); });
}

int16_t TNvxRemoteSession::TableGetIndexList(int16_t Table, char* Buffer, int32_t Maximum) {
  // One capacity serves both ends: it is sent as the limit for the server and bounds the copy into
  // Buffer when the reply is read.
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetIndexList,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadString(result >= 0 ? Buffer : nullptr, capacity); // a refused call writes nothing, as locally
        return result;
      });
}

int16_t TNvxRemoteSession::TableCreateIndex(int16_t Table, const char* Name, const char* Definition, uint8_t Unique) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableCreateIndex, [&](TNvxFormatter& Out) {
    Out.WriteInt16(ServerTable(Table));
    // A null text is sent as an empty one, so the fields after it keep their place in the request.
    Out.WriteString(Name != nullptr ? Name : "");
    Out.WriteString(Definition != nullptr ? Definition : "");
    // Unique travels as the byte it came in, so 2 arrives as 2; WithExtension in GetTableName is
    // reduced to a flag first.
    Out.WriteByte(Unique);
  });
}

int16_t TNvxRemoteSession::GetIndexDefinition(int16_t Table, const char* Name, char* Buffer, int16_t Maximum,
                                              uint8_t Names, int32_t LengthMode) {
  // Maximum is already 16 bits wide here, so only its sign matters: 200 stays 200, -5 becomes 0,
  // and a null Buffer gives 0 whatever Maximum says.
  const int16_t capacity = Buffer != nullptr ? std::max<int16_t>(Maximum, 0) : 0;
  return Command<int16_t>(
      TNvxRemoteCommand::GetIndexDefinition,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteString(Name != nullptr ? Name : "");
        Out.WriteInt16(capacity);
        Out.WriteByte(Names);
        // Only the low byte is sent: 258 arrives as 2 and -1 as 255.
        Out.WriteByte(static_cast<uint8_t>(LengthMode & 0xFF));
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadString(Buffer, capacity);
        return result;
      });
}

int16_t TNvxRemoteSession::TableGetIndexInfo(int16_t Table, const char* Name, uint8_t* IndexInfo) {
  // Checked before anything is sent, because the reply is read straight into this block. The
  // caller must provide at least kNvxIndexInfoBytes bytes; no length is passed that could be
  // checked.
  if (IndexInfo == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetIndexInfo,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteString(Name != nullptr ? Name : "");
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadBlock(IndexInfo, kNvxIndexInfoBytes);
        return result;
      });
}

int16_t TNvxRemoteSession::TableDropIndex(int16_t Table, const char* Name) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableDropIndex, [&](TNvxFormatter& Out) {
    Out.WriteInt16(ServerTable(Table));
    Out.WriteString(Name != nullptr ? Name : "");
  });
}

int16_t TNvxRemoteSession::CloseTable(int16_t Table) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CloseTable,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(ServerTable(Table)); });
}
