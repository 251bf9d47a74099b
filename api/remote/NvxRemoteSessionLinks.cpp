// A table's place in the session's link model on the server: 2001, 2019,
// 2026, 2010 and 2030. 2001 and 2030 take the cursor form (the handle mod
// 256); the others the server table number.

#include <algorithm>

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

namespace {

// The two key texts of 2001 and 2019 after the result; a failed call leaves
// the caller's buffers as they were, as on a local table.
auto KeyTextsAnswer(char* ParentKeys, int16_t ParentCapacity, char* OwnKeys, int16_t OwnCapacity) {
  return [=](TNvxFormatter& In) {
    const int16_t result = In.ReadInt16();
    const bool place = result >= 0;
    In.ReadString(place ? ParentKeys : nullptr, ParentCapacity);
    In.ReadString(place ? OwnKeys : nullptr, OwnCapacity);
    return result;
  };
}

// A result and one text placed into at most Capacity characters.
auto TextAnswer(char* Buffer, int16_t Capacity) {
  return [=](TNvxFormatter& In) {
    const int16_t result = In.ReadInt16();
    In.ReadString(Buffer, Capacity);
    return result;
  };
}

} // namespace

int16_t TNvxRemoteSession::TableGetLink(int16_t Table, char* ParentKeys, char* OwnKeys, int16_t ParentMaximum,
                                        int32_t OwnMaximum) {
  const int16_t parentCapacity = NvxRemoteCapacity16(ParentKeys, ParentMaximum);
  const int16_t ownCapacity = NvxRemoteCapacity16(OwnKeys, OwnMaximum);
  const int16_t parent = Command<int16_t>(
      TNvxRemoteCommand::TableGetLink,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(NvxServerCursorNumber(Table));
        Out.WriteInt16(parentCapacity);
        Out.WriteInt16(ownCapacity);
      },
      KeyTextsAnswer(ParentKeys, parentCapacity, OwnKeys, ownCapacity));
  // The parent's handle on the server names the same slot here.
  return NvxApiTableHandle(sessionNumber_, parent);
}

int16_t TNvxRemoteSession::TableGetLinkTo(int16_t Table, int16_t Parent, char* ParentKeys, char* OwnKeys,
                                          int16_t ParentMaximum, int32_t OwnMaximum) {
  if (Parent / 256 + 1 != sessionNumber_ || Parent <= 0) return NvxApiRaw(TNvxApiCode::BadTableHandle);
  const int16_t parentCapacity = NvxRemoteCapacity16(ParentKeys, ParentMaximum);
  const int16_t ownCapacity = NvxRemoteCapacity16(OwnKeys, OwnMaximum);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetLinkTo,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(ServerTable(Parent));
        Out.WriteInt16(parentCapacity);
        Out.WriteInt16(ownCapacity);
      },
      KeyTextsAnswer(ParentKeys, parentCapacity, OwnKeys, ownCapacity));
}

int16_t TNvxRemoteSession::TableGetLinkColumns(int16_t Table, int16_t Other, char* Buffer, int32_t Maximum) {
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  // A table of another session has no link to this one: its number 0
  // names none on the server either.
  const int16_t other = Other > 0 && Other / 256 + 1 == sessionNumber_ ? ServerTable(Other) : int16_t{0};
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetLinkColumns,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(other);
        Out.WriteInt16(capacity);
      },
      TextAnswer(Buffer, capacity));
}

int16_t TNvxRemoteSession::TableGetRelationTables(int16_t Table, char* Buffer, int16_t ByteCount) {
  const int16_t count = NvxRemoteCapacity16(Buffer, ByteCount);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetRelationTables,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(count);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        // The list's bytes as the server's call wrote them (a text field
        // read as the block it is: the list holds zeros), no byte added;
        // a list that fills the buffer ends in a zero whatever was sent.
        const int32_t placed = In.ReadBlock(Buffer, count);
        if (placed == count && count > 0) Buffer[count - 1] = '\0';
        return result;
      });
}

int16_t TNvxRemoteSession::TableGetRelationTableName(int16_t Table, const char* Column, char* Buffer,
                                                     int32_t Maximum) {
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetRelationTableName,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(NvxServerCursorNumber(Table));
        Out.WriteString(NvxRemoteText(Column));
        Out.WriteInt16(capacity);
      },
      TextAnswer(Buffer, capacity));
}
