// A table's definition read back, and its full-text indexes and relations
// built on the server: the server table number first, or the handle mod 256
// where the command takes the cursor form (2015, 2020).

#include <algorithm>

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

namespace {

// The whole table information record; the format's block carries 18 bytes.
constexpr int32_t kTableInfoRecordBytes = 20;

// An answer of the result and one record block, placed into at most Size bytes.
auto RecordAnswer(uint8_t* Record, int32_t Size) {
  // Record and Size are captured by value because the lambda runs after this function has
  // returned; the buffer behind Record must stay valid until Command has read the answer.
  return [Record, Size](TNvxFormatter& In) {
    // The result comes before the block in the answer, and the block is read whatever the result
    // says.
    const int16_t result = In.ReadInt16();
    In.ReadBlock(Record, Size);
    return result;
  };
}

} // namespace

// Names the table by its handle mod 256, not through ServerTable as the check and foreign-key
// calls do. TableSpec must have room for kNvxTableSpecBytes, the same block size that CreateTable
// and AlterTable send.
int16_t TNvxRemoteSession::TableGetProperties(int16_t Table, uint8_t* TableSpec) {
  // Refused here, before a request goes out, since the answer's block would have no place to go.
  if (TableSpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetProperties,
      [&](TNvxFormatter& Out) { Out.WriteInt16(NvxServerCursorNumber(Table)); },
      RecordAnswer(TableSpec, kNvxTableSpecBytes));
}

// Fetches one check by its number; CheckSpec must hold kNvxCheckSpecBytes, the size of one entry
// in the check list that CreateTable sends.
int16_t TNvxRemoteSession::TableGetCheck(int16_t Table, int16_t Number, uint8_t* CheckSpec) {
  if (CheckSpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetCheck,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(Number);
      },
      RecordAnswer(CheckSpec, kNvxCheckSpecBytes));
}

int16_t TNvxRemoteSession::TableGetForeignKey(int16_t Table, int16_t Number, uint8_t* ForeignKeySpec) {
  if (ForeignKeySpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetForeignKey,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(Number);
      },
      RecordAnswer(ForeignKeySpec, kNvxForeignKeySpecBytes));
}

// The caller's buffer must hold all 20 bytes of kTableInfoRecordBytes: the last two are written
// even when the server sends the shorter block.
int16_t TNvxRemoteSession::TableGetInfo(int16_t Table, uint8_t* TableInfo) {
  if (TableInfo == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetInfo, [&](TNvxFormatter& Out) { Out.WriteInt16(ServerTable(Table)); },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        // What a server of the first format leaves out: state 0, blob check passed.
        TableInfo[kNvxTableInfoBytes] = 0;
        TableInfo[kNvxTableInfoBytes + 1] = 1;
        // Has to come after the two defaults: a block of 20 bytes replaces them, one of 18 leaves
        // them standing. Set after the read, they would overwrite what the server sent.
        In.ReadBlock(TableInfo, kTableInfoRecordBytes);
        return result;
      });
}

int16_t TNvxRemoteSession::TableGetFulltextIndexCount(int16_t Table) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableGetFulltextIndexCount,
                                [&](TNvxFormatter& Out) { Out.WriteInt16(ServerTable(Table)); });
}

int16_t TNvxRemoteSession::TableGetFulltextIndex(int16_t Table, int16_t Number, uint8_t* Description) {
  if (Description == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableGetFulltextIndex,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteInt16(Number);
      },
      RecordAnswer(Description, kNvxFulltextIndexBytes));
}

int16_t TNvxRemoteSession::TableCreateFulltextIndex(int16_t Table, const char* Name, const char* Definition,
                                                    const char* Dictionary) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableCreateFulltextIndex, [&](TNvxFormatter& Out) {
    Out.WriteInt16(ServerTable(Table));
    Out.WriteString(NvxRemoteText(Name));
    Out.WriteString(NvxRemoteText(Definition));
    Out.WriteString(NvxRemoteText(Dictionary));
  });
}

int16_t TNvxRemoteSession::TableRebuildIndexes(int16_t Table, const char* Name) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::TableRebuildIndexes, [&](TNvxFormatter& Out) {
    Out.WriteInt16(NvxServerCursorNumber(Table));
    Out.WriteString(NvxRemoteText(Name));
  });
}

// RelationSpec is both input and output: its bytes are sent in the request, then the answer's
// block is placed over them. A caller that still needs the spec as it was must keep a copy.
int16_t TNvxRemoteSession::TableCreateRelation(int16_t Table, uint8_t* RelationSpec) {
  if (RelationSpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::TableCreateRelation,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(ServerTable(Table));
        Out.WriteBlock(RelationSpec, kNvxRelationSpecBytes);
      },
      RecordAnswer(RelationSpec, kNvxRelationSpecBytes));
}
