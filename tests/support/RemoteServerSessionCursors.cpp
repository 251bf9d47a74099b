// The test server's answers to a cursor's links, relations, searches and
// bulk changes. Cursor is the server's cursor number as sent; one this
// connection did not open, and a master cursor of another connection,
// answer the bad-handle code after the fields are read.

#include <algorithm>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/external/NvxEngImpExp.h"
#include "api/record/NvxEngRecord.h"
#include "api/remote/NvxRemoteCommands.h"
#include "storage/NvxLocks.h"
#include "tests/support/RemoteServerFields.h"
#include "tests/support/RemoteServerSession.h"

namespace nvxtest {

namespace {

using Cmd = TNvxRemoteCommand;
using namespace remotefields;

// The lock picture: a header of six int32 counters, then the entries.
constexpr int32_t kLockInfoHeaderBytes = 28;
constexpr int32_t kLockInfoEntryBytes = 276;
// The picture at its largest, and so the size of the buffer handed to the engine. The answer
// carries only the used part: with 3 entries that is 28 + 3 * 276 = 856 bytes.
constexpr int32_t kLockInfoBytes = kLockInfoHeaderBytes + kNvxLockInfoMaxEntries * kLockInfoEntryBytes;

// A file the server makes for a client: a bare name only, never a path.
bool IsBareFileName(const std::string& Name) {
  // "." and ".." hold no separator, so the character search alone would let them through.
  // "out.dat" passes; "a/b", "c:x" and the empty name are refused.
  return !Name.empty() && Name != "." && Name != ".." && Name.find_first_of("/\\:") == std::string::npos;
}

} // namespace

// Each case reads all its fields before it acts on ownership, so a malformed request throws even
// for a foreign cursor, and a well-formed one still gets an answer of the command's usual shape. A
// code not listed here goes on to RunCursorSearches with its fields still unread.
void RemoteServerSession::RunCursorRelations(int16_t Code, int16_t Cursor, TNvxFormatter& In, TNvxFormatter& Out) {
  const bool owned = OwnsCursor(Cursor);
  const int16_t bad = Api(TNvxApiCode::BadCursorHandle);
  switch (static_cast<Cmd>(Code)) {
  case Cmd::CursorInsertLinked: {
    const int16_t master = In.ReadInt16();
    // The engine call runs only when both cursors are this connection's own.
    return Out.WriteInt16(owned && OwnsCursor(master) ? NvxCursorInsertLinked(Cursor, master) : bad);
  }
  case Cmd::CursorSetLink: {
    const int16_t master = In.ReadInt16();
    const int32_t masterRecord = In.ReadInt32();
    const std::string link = In.ReadCText(), order = In.ReadCText();
    if (!owned || !OwnsCursor(master)) return Out.WriteInt16(bad);
    return Out.WriteInt16(NvxCursorSetLink(Cursor, master, masterRecord, link.c_str(), order.c_str()));
  }
  case Cmd::CursorLookupLink: {
    const int16_t column = In.ReadInt16();
    const std::u16string text = In.ReadWideText();
    // Stays 0 for a cursor that is not owned, because the answer carries the match field in either
    // case.
    int16_t match = 0;
    Out.WriteInt32(owned ? NvxCursorLookupLink(Cursor, column, text.c_str(), &match) : bad);
    return Out.WriteInt16(match);
  }
  case Cmd::CursorGetLinkText: {
    const int16_t column = In.ReadInt16();
    const int32_t id = In.ReadInt32();
    const int16_t capacity = ReadCapacity(In);
    // One character more than the capacity told to the engine leaves room for the closing zero: a
    // capacity of 10 gives 11. The zero fill makes the answer an empty text when the call is
    // skipped.
    std::u16string text(static_cast<size_t>(capacity) + 1, u'\0');
    Out.WriteInt16(owned ? NvxCursorGetLinkText(Cursor, column, id, text.data(), capacity) : bad);
    return Out.WriteWideString(text.c_str());
  }
  case Cmd::CursorOpenRelationTable: {
    const int32_t size = In.ReadInt32();
    const std::vector<uint8_t> record = In.ReadBlockBytes();
    const std::string column = In.ReadText();
    // Thrown before the ownership test: fields that contradict each other end the connection
    // instead of getting a result code.
    if (size != static_cast<int32_t>(record.size())) throw ENvxRemoteMalformed("Record size and block differ");
    if (!owned) return Out.WriteInt16(bad);
    // The engine reads a whole record from the buffer.
    if (size < NvxCursorGetRecordSize(Cursor)) return Out.WriteInt16(Api(TNvxApiCode::InvalidRecord));
    const int16_t opened = NvxCursorOpenRelationTable(Cursor, record.data(), column.c_str());
    // Without this the client could not use the new cursor, as later requests naming it would fail
    // OwnsCursor. Results of 0 or below are sent back but not recorded.
    if (opened > 0) cursors_.insert(opened);
    return Out.WriteInt16(opened);
  }
  case Cmd::CursorSetRelationPair: {
    const int32_t own = In.ReadInt32(), old = In.ReadInt32(), partner = In.ReadInt32();
    return Out.WriteInt16(owned ? NvxCursorSetRelationPair(Cursor, own, old, partner) : bad);
  }
  default: return RunCursorSearches(Code, Cursor, In, Out);
  }
}

void RemoteServerSession::RunCursorSearches(int16_t Code, int16_t Cursor, TNvxFormatter& In, TNvxFormatter& Out) {
  const bool owned = OwnsCursor(Cursor);
  const int16_t bad = Api(TNvxApiCode::BadCursorHandle);
  switch (static_cast<Cmd>(Code)) {
  case Cmd::CursorSearchRecordKey: {
    const std::string index = In.ReadText();
    const int32_t size = In.ReadInt32();
    const std::vector<uint8_t> record = In.ReadBlockBytes();
    // Goes in as the client's flag and is sent back from the same variable after the call; for a
    // foreign cursor the client's own value is echoed.
    uint8_t exact = In.ReadFlag() ? 1 : 0;
    if (size != static_cast<int32_t>(record.size())) throw ENvxRemoteMalformed("Record size and block differ");
    Out.WriteInt32(owned ? NvxCursorSearchRecordKey(Cursor, index.c_str(), record.data(), size, &exact) : bad);
    return Out.WriteInt16(exact);
  }
  case Cmd::CursorFulltextSearch: {
    const std::string index = In.ReadText();
    const std::u16string text = In.ReadWideText();
    const int16_t mode = In.ReadInt16();
    return Out.WriteInt16(owned ? NvxCursorFulltextSearch(Cursor, index.c_str(), text.c_str(), mode) : bad);
  }
  case Cmd::CursorFulltextSearchEx: {
    const std::vector<uint8_t> search = ReadRecordBlock(In, kNvxFulltextSearchBytes);
    const auto serverFlag = static_cast<uint8_t>(In.ReadFlag() ? 1 : 0);
    return Out.WriteInt32(owned ? NvxCursorFulltextSearchEx(Cursor, search.data(), serverFlag, nullptr) : bad);
  }
  case Cmd::CursorSortMarks: {
    const std::string description = In.ReadText();
    return Out.WriteInt16(owned ? NvxCursorSortMarks(Cursor, description.c_str()) : bad);
  }
  case Cmd::CursorGetEnumOrdinal: {
    const int16_t column = In.ReadInt16();
    (void)In.ReadInt16(); // the text's length and one: the text field carries its own
    const std::string text = In.ReadText();
    return Out.WriteInt16(owned ? NvxCursorGetEnumOrdinal(Cursor, column, text.c_str()) : bad);
  }
  case Cmd::CursorGetLockInfo: {
    std::vector<uint8_t> info(owned ? kLockInfoBytes : 0, 0);
    const int16_t result = owned ? NvxCursorGetLockInfo(Cursor, info.data(), kLockInfoBytes) : bad;
    // The header and the entries it lists.
    int32_t filled = 0;
    // The bad-handle code must differ from 0 here, since a foreign cursor leaves info empty and
    // the count below reads its first four bytes.
    if (result == 0) {
      // The entry count is put together low byte first: bytes 2C 01 00 00 give 44 + 256 = 300.
      const int32_t slots = info[0] | info[1] << 8 | info[2] << 16 | static_cast<int32_t>(info[3]) << 24;
      // The clamp keeps the length inside info whatever the count says: a negative count sends the
      // header alone, one above the maximum sends kLockInfoBytes.
      filled = kLockInfoHeaderBytes + std::clamp(slots, 0, kNvxLockInfoMaxEntries) * kLockInfoEntryBytes;
    }
    Out.WriteInt16(result);
    Out.WriteInt32(filled);
    return Out.WriteBlock(info.data(), filled);
  }
  case Cmd::CursorDeleteMarked: {
    const auto inTransaction = static_cast<uint8_t>(In.ReadFlag() ? 1 : 0);
    return Out.WriteInt16(owned ? NvxCursorDeleteMarked(Cursor, nullptr, inTransaction) : bad);
  }
  case Cmd::CursorReplace: {
    const std::string condition = In.ReadText(), statements = In.ReadText();
    const auto flag = static_cast<uint8_t>(In.ReadFlag() ? 1 : 0);
    return Out.WriteInt32(owned ? NvxCursorReplace(Cursor, condition.c_str(), statements.c_str(), nullptr, flag) : bad);
  }
  case Cmd::ExportNative: {
    const std::string name = In.ReadText();
    const int32_t count = In.ReadInt32();
    const std::vector<uint8_t> block = In.ReadBlockBytes();
    const std::string condition = In.ReadText();
    // The password and the clear-copy flag follow when the client sends them.
    const std::u16string password = In.Remaining() > 0 ? In.ReadWideText() : std::u16string();
    // The optional fields are told apart by position alone, so a flag can only arrive behind a
    // password. Just the low byte of the 16-bit value is kept: 256 would count as 0.
    const auto clearCopy = static_cast<uint8_t>(In.Remaining() > 0 ? In.ReadInt16() : 0);
    // The sign test comes first, since a negative count cast to size_t would turn huge. The block
    // holds 2 bytes per column, so a count of 3 needs 6 bytes; the loop below relies on this match
    // when it indexes the block.
    if (count < 0 || static_cast<size_t>(count) * 2 != block.size())
      throw ENvxRemoteMalformed("Column map count and block differ");
    std::vector<int16_t> map(static_cast<size_t>(count));
    // Low byte first: 02 01 becomes 2 + 256 = 258.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int16_t>(block[2 * i] | block[2 * i + 1] << 8);
    if (!owned) return Out.WriteInt32(bad);
    // A bare name lands in the open database's folder, as on a local cursor.
    if (!IsBareFileName(name)) return Out.WriteInt32(Api(TNvxApiCode::ExportFailed));
    return Out.WriteInt32(NvxExportNative(Cursor, name.c_str(), password.c_str(), clearCopy,
                                          map.empty() ? nullptr : map.data(), count, condition.c_str(), nullptr));
  }
  // An unknown code is answered, not thrown, so the connection goes on.
  default: return Out.WriteInt16(Api(TNvxApiCode::NotOnServer));
  }
}

} // namespace nvxtest
