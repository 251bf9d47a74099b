// Describing a table through the engine interface: name, properties, sizes,
// checks and foreign keys.

#include <string>

#include "access/table/NvxTable.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/table/NvxEngDefinitionRecords.h"
#include "api/table/NvxEngTable.h"
#include "foundation/hvFileSystem.h"

namespace {

// Writes a record into the caller's raw block. The block must hold at least TRecord::kSize bytes
// and must not be null; nothing here tests that, so the functions below reject a null block before
// they call.
template <class TRecord>
void WriteBlock(const TRecord& Record, uint8_t* Block) {
  // The span has its size fixed at compile time, so the record's own kSize, not a length from the
  // caller, bounds what WriteTo can reach.
  Record.WriteTo(std::span<uint8_t, TRecord::kSize>(Block, TRecord::kSize));
}

// A field list of a foreign key as the caller wrote it: "," between the
// names, without the "$" the definition keeps before each.
std::string FieldListText(const std::vector<std::string>& Fields) {
  // The fields {"$Name", "$City"} become "Name,City"; an empty list gives an empty text.
  std::string text;
  for (const std::string& field : Fields) {
    if (!text.empty()) text += ',';
    // At most one leading "$" goes: "$$A" would come out as "$A", and a name without the mark is
    // taken unchanged.
    text += field.starts_with('$') ? field.substr(1) : field;
  }
  return text;
}

// Rounds up to whole kilobytes and caps the result at INT32_MAX: 0 bytes give 0, 1 and 1024 bytes
// give 1, 1025 bytes give (1025 + 1023) / 1024 = 2. The cap is applied in 64 bits, before the
// cast, so a huge size cannot wrap to a negative number.
int32_t Kilobytes(int64_t Bytes) { return static_cast<int32_t>(std::min<int64_t>((Bytes + 1023) / 1024, INT32_MAX)); }

} // namespace

int16_t NvxGetTableName(int16_t Table, char* Buffer, int32_t Maximum, uint8_t WithExtension) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    std::string name;
    // The slot's relation is dereferenced without a test, so this relies on NvxWithTable handing
    // on only slots that hold one. EngineTableBySlot, in contrast, may answer null and is tested
    // where it is used.
    TNvxRelation& relation = *session.RelationBySlot(slot);
    if (WithExtension != 0) relation.GetFileName(name);
    else relation.GetName(name);
    NvxCopyToBuffer(name, Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.GetTableName(Table, Buffer, Maximum, WithExtension);
  }));
}

int16_t NvxTableGetProperties(int16_t Table, uint8_t* TableSpec) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot);
    // The handle is judged before the block: with both a missing engine table and a null TableSpec
    // the answer is BadTableHandle.
    if (table == nullptr) return NvxApiRaw(TNvxApiCode::BadTableHandle);
    if (TableSpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    TNvxTableSpec spec;
    spec.Name = table->FileName;
    spec.Level = table->GetLevel();
    // The collation and the encryption are read from the data file, while name, level and capacity
    // come from the table object.
    spec.LanguageDriver = table->DataFile()->CollationName();
    spec.Encryption = table->DataFile()->Kind();
    spec.Capacity = table->GetCapacity();
    // The block is written in one go after the last possible error, so a local call that fails
    // leaves the caller's bytes as they were.
    WriteBlock(spec, TableSpec);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetProperties(Table, TableSpec); }));
}

int16_t NvxTableGetInfo(int16_t Table, uint8_t* TableInfo) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    if (TableInfo == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    TNvxRelation& relation = *session.RelationBySlot(slot);
    TNvxTableInfoRec info;
    // A negative count is raised to 0 before the cast; -1 would otherwise show up as 4294967295
    // records.
    info.RecordCount = static_cast<uint32_t>(std::max(relation.GetRecordCount(), 0));
    info.ColumnCount = relation.ColumnCount();
    info.RecordSize = static_cast<int16_t>(relation.GetRecordSize());
    // A relation without an engine table is no error here: the counts are still reported, and the
    // two sizes keep the values a fresh record has.
    if (nvx::engine::TNvxTable* table = session.EngineTableBySlot(slot); table != nullptr) {
      const int64_t dataBytes = table->DataFile()->GetDataSize();
      info.DataKb = Kilobytes(dataBytes);
      info.TotalKb = info.DataKb;
    }
    WriteBlock(info, TableInfo);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetInfo(Table, TableInfo); }));
}

int32_t NvxTableGetRecordCount(int16_t Table) {
  // A bad handle answers -101 here, as callers of this function expect.
  return NvxWithTable(Table, TNvxApiCode::BadCursorHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int32_t {
    // Raising a negative count to 0 keeps it apart from the negative error codes that share this
    // return value.
    return std::max(session.RelationBySlot(slot)->GetRecordCount(), 0);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetRecordCount(Table); }));
}

int16_t NvxTableGetCheckCount(int16_t Table) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    return static_cast<int16_t>(session.RelationBySlot(slot)->GetCheckCount());
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetCheckCount(Table); }));
}

int16_t NvxTableGetCheck(int16_t Table, int16_t Number, uint8_t* CheckSpec) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    TNvxRelation& relation = *session.RelationBySlot(slot);
    // Checks are numbered from 0: with two checks, 0 and 1 pass and 2 answers NoIndex. The test
    // has to come before GetCheck, whose result is dereferenced at once.
    if (Number < 0 || Number >= relation.GetCheckCount()) return NvxApiRaw(TNvxApiCode::NoIndex);
    if (CheckSpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    const TNvxCheckDef& check = *relation.GetCheck(Number);
    // Only the condition's source text goes out with the name.
    WriteBlock(TNvxCheckSpec{check.Name(), check.Condition().Text}, CheckSpec);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetCheck(Table, Number, CheckSpec); }));
}

int16_t NvxTableGetForeignKeyCount(int16_t Table) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    return static_cast<int16_t>(session.RelationBySlot(slot)->GetForeignKeyCount());
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetForeignKeyCount(Table); }));
}

int16_t NvxTableGetForeignKey(int16_t Table, int16_t Number, uint8_t* ForeignKeySpec) {
  return NvxWithTable(Table, TNvxApiCode::BadTableHandle, [&](TNvxLocalSession& session, TNvxRltnIdx slot) -> int16_t {
    TNvxRelation& relation = *session.RelationBySlot(slot);
    // Foreign keys are numbered from 1, unlike the checks above: with two keys, 1 and 2 pass,
    // while 0 and 3 answer UnknownColumn.
    if (Number < 1 || Number > relation.GetForeignKeyCount()) return NvxApiRaw(TNvxApiCode::UnknownColumn);
    if (ForeignKeySpec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    // The relation itself counts from 0, so the caller's number 1 is its key 0.
    const TNvxForeignKeyDef& key = *relation.GetForeignKey(Number - 1);
    TNvxIntegrityRuleSpec spec;
    spec.Name = key.Name();
    spec.ParentTable = key.ParentTableName();
    // Both field lists lose their "$" marks here, which puts them in the form a caller writes them
    // in.
    spec.ParentColumns = FieldListText(key.ParentFields());
    spec.ChildColumns = FieldListText(key.ChildFields());
    spec.UpdateAction = key.UpdateAction();
    spec.DeleteAction = key.DeleteAction();
    WriteBlock(spec, ForeignKeySpec);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.TableGetForeignKey(Table, Number, ForeignKeySpec); }));
}
