// The test server's answers to a table's definition read back, its links,
// full-text indexes and relations. Table is the connection's table handle
// (the cursor form already widened); another connection's table answers the
// bad-handle code after its fields are read.

#include <algorithm>
#include <string>
#include <vector>

#include "api/remote/NvxRemoteCommands.h"
#include "api/table/NvxEngTable.h"
#include "tests/support/RemoteServerFields.h"
#include "tests/support/RemoteServerSession.h"

namespace nvxtest {

namespace {

using Cmd = TNvxRemoteCommand;
using namespace remotefields;

// The whole table information record (the format's 18 bytes and the two after).
constexpr int32_t kTableInfoRecordBytes = 20;

// A text buffer for Capacity characters and the zero.
std::string TextBuffer(int16_t Capacity) { return std::string(static_cast<size_t>(Capacity) + 1, '\0'); }

} // namespace

void RemoteServerSession::RunTableDescriptions(int16_t Code, int16_t Table, TNvxFormatter& In, TNvxFormatter& Out) {
  const bool owned = OwnsTable(Table);
  const int16_t bad = Api(TNvxApiCode::BadTableHandle);
  // A result and a record of Size bytes, sent when the call filled it.
  const auto answerRecord = [&](int16_t Result, const std::vector<uint8_t>& Record, bool Filled) {
    Out.WriteInt16(Result);
    Out.WriteBlock(Record.data(), Filled ? static_cast<int32_t>(Record.size()) : 0);
  };
  switch (static_cast<Cmd>(Code)) {
  case Cmd::TableGetProperties: {
    std::vector<uint8_t> spec(kNvxTableSpecBytes, 0);
    const int16_t result = owned ? NvxTableGetProperties(Table, spec.data()) : bad;
    return answerRecord(result, spec, result == 0);
  }
  case Cmd::TableGetCheck: {
    const int16_t number = In.ReadInt16();
    std::vector<uint8_t> spec(kNvxCheckSpecBytes, 0);
    const int16_t result = owned ? NvxTableGetCheck(Table, number, spec.data()) : bad;
    return answerRecord(result, spec, result == 0);
  }
  case Cmd::TableGetForeignKey: {
    const int16_t number = In.ReadInt16();
    std::vector<uint8_t> spec(kNvxForeignKeySpecBytes, 0);
    const int16_t result = owned ? NvxTableGetForeignKey(Table, number, spec.data()) : bad;
    return answerRecord(result, spec, result == 0);
  }
  case Cmd::TableGetInfo: {
    std::vector<uint8_t> info(kTableInfoRecordBytes, 0);
    const int16_t result = owned ? NvxTableGetInfo(Table, info.data()) : bad;
    return answerRecord(result, info, result == 0);
  }
  case Cmd::TableGetFulltextIndexCount: return Out.WriteInt16(owned ? NvxTableGetFulltextIndexCount(Table) : bad);
  case Cmd::TableGetFulltextIndex: {
    const int16_t number = In.ReadInt16();
    std::vector<uint8_t> description(kNvxFulltextIndexBytes, 0);
    const int16_t result = owned ? NvxTableGetFulltextIndex(Table, number, description.data()) : bad;
    // An index not ready yet still names itself, as on a local table.
    return answerRecord(result, description, result == 0 || result == Api(TNvxApiCode::IndexUnavailable));
  }
  case Cmd::TableCreateFulltextIndex: {
    const std::string name = In.ReadText(), definition = In.ReadText(), dictionary = In.ReadText();
    return Out.WriteInt16(
        owned ? NvxTableCreateFulltextIndex(Table, name.c_str(), definition.c_str(), dictionary.c_str(), nullptr) : bad);
  }
  case Cmd::TableRebuildIndexes: {
    const std::string name = In.ReadText();
    return Out.WriteInt16(owned ? NvxTableRebuildIndexes(Table, name.empty() ? nullptr : name.c_str(), nullptr) : bad);
  }
  case Cmd::TableCreateRelation: {
    std::vector<uint8_t> spec = ReadRecordBlock(In, kNvxRelationSpecBytes);
    const int16_t result = owned ? NvxTableCreateRelation(Table, spec.data(), nullptr) : bad;
    return answerRecord(result, spec, true);
  }
  case Cmd::TableGetLink:
  case Cmd::TableGetLinkTo: {
    const bool to = static_cast<Cmd>(Code) == Cmd::TableGetLinkTo;
    const int16_t parent = to ? In.ReadInt16() : int16_t{0};
    const int16_t parentCapacity = ReadCapacity(In), ownCapacity = ReadCapacity(In);
    std::string parentKeys = TextBuffer(parentCapacity), ownKeys = TextBuffer(ownCapacity);
    int16_t result = bad;
    if (owned && !to) result = NvxTableGetLink(Table, parentKeys.data(), ownKeys.data(), parentCapacity, ownCapacity);
    if (owned && to && OwnsTable(parent))
      result = NvxTableGetLinkTo(Table, parent, parentKeys.data(), ownKeys.data(), parentCapacity, ownCapacity);
    Out.WriteInt16(result);
    Out.WriteString(parentKeys.c_str());
    return Out.WriteString(ownKeys.c_str());
  }
  case Cmd::TableGetLinkColumns: {
    const int16_t other = In.ReadInt16();
    const int16_t capacity = ReadCapacity(In);
    std::string text = TextBuffer(capacity);
    // Another connection's table is none of this one's.
    const int16_t otherTable = OwnsTable(other) ? other : int16_t{0};
    Out.WriteInt16(owned ? NvxTableGetLinkColumns(Table, otherTable, text.data(), capacity) : bad);
    return Out.WriteString(text.c_str());
  }
  case Cmd::TableGetRelationTables: {
    const int16_t count = ReadCapacity(In);
    std::string list(static_cast<size_t>(count), '\0');
    const int16_t result = owned ? NvxTableGetRelationTables(Table, list.data(), count) : bad;
    Out.WriteInt16(result);
    // What the call wrote: a lone zero for no names, else the names with
    // their zeros up to the closing one, or the whole buffer when cut.
    size_t written = 0;
    if (result == 0 && count > 0) {
      const size_t end = list.find(std::string(2, '\0'));
      written = list[0] == '\0' ? 1 : end == std::string::npos ? list.size() : end + 2;
    }
    return Out.WriteString(std::string_view(list).substr(0, written));
  }
  case Cmd::TableGetRelationTableName: {
    const std::string column = In.ReadText();
    const int16_t capacity = ReadCapacity(In);
    std::string text = TextBuffer(capacity);
    Out.WriteInt16(owned ? NvxTableGetRelationTableName(Table, column.c_str(), text.data(), capacity) : bad);
    return Out.WriteString(text.c_str());
  }
  default: return Out.WriteInt16(Api(TNvxApiCode::NotOnServer));
  }
}

} // namespace nvxtest
