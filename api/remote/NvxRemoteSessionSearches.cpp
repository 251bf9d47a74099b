// Searches, marks, locks and bulk changes of a remote cursor (3059, 3037,
// 3072, 3112, 3090, 3060, 3049, 3056, 3043): the server cursor number
// first. Progress callbacks are never sent.

#include <algorithm>
#include <cstring>

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

namespace {

// The lock picture: a header of six int32 counters, then entries of 276 bytes.
constexpr int32_t kLockInfoHeaderBytes = 28;
constexpr int32_t kLockInfoEntryBytes = 276;

} // namespace

// Takes two commands, the record size and then the search. With a server record of 120 bytes, a
// Size of 100 gives InvalidRecord without a search, and a Size of 200 sends just 120 bytes.
int32_t TNvxRemoteSession::CursorSearchRecordKey(int16_t Cursor, const char* IndexName, const uint8_t* Record,
                                                 int32_t Size, uint8_t* Exact) {
  // A null Record or a failed size query comes back negative and ends the call before the search
  // is sent.
  const int32_t size = ServerRecordSize(Cursor, Record);
  if (size < 0) return size;
  // Never more bytes than the caller's buffer holds.
  if (Size < size) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int32_t>(
      TNvxRemoteCommand::CursorSearchRecordKey,
      [&](TNvxFormatter& Out) {
        NvxServerCursorField(Cursor)(Out);
        Out.WriteString(NvxRemoteText(IndexName));
        Out.WriteInt32(size);
        Out.WriteBlock(Record, size);
        // Exact is read here and overwritten by the answer; a null pointer is sent as false.
        Out.WriteFlag(Exact != nullptr && *Exact != 0);
      },
      [&](TNvxFormatter& In) {
        const int32_t result = In.ReadInt32();
        const int16_t exact = In.ReadInt16();
        // Just an answered 1 counts as exact; other values, negative ones included, become 0.
        if (Exact != nullptr) *Exact = exact == 1 ? 1 : 0;
        return result;
      });
}

int16_t TNvxRemoteSession::CursorFulltextSearch(int16_t Cursor, const char* IndexName, const char16_t* Text,
                                                int16_t Mode) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorFulltextSearch, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteString(NvxRemoteText(IndexName));
    Out.WriteWideString(NvxRemoteWide(Text));
    Out.WriteInt16(Mode);
  });
}

int16_t TNvxRemoteSession::CursorFulltextSearchEx(int16_t Cursor, const uint8_t* SearchRec, uint8_t ServerFlag) {
  if (SearchRec == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  const int32_t result = ResultCommand<int32_t>(TNvxRemoteCommand::CursorFulltextSearchEx, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteBlock(SearchRec, kNvxFulltextSearchBytes);
    Out.WriteFlag(ServerFlag != 0);
  });
  // The answer is an int32 but the method returns an int16. Clamped, 40000 becomes 32767; a plain
  // cast would make it -25536, which would read as a failure.
  return static_cast<int16_t>(std::clamp<int32_t>(result, INT16_MIN, INT16_MAX));
}

int16_t TNvxRemoteSession::CursorSortMarks(int16_t Cursor, const char* Description) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSortMarks, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteString(NvxRemoteText(Description));
  });
}

int16_t TNvxRemoteSession::CursorGetEnumOrdinal(int16_t Cursor, int16_t Column, const char* Text) {
  const std::string_view text = NvxRemoteText(Text);
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorGetEnumOrdinal, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteInt16(Column);
    // The length counts one more than the characters: "Red" gives 4. The minimum is taken in
    // size_t, before the cast, so a very long text gives 32767 and not a negative number.
    Out.WriteInt16(static_cast<int16_t>(std::min<size_t>(text.size() + 1, INT16_MAX)));
    Out.WriteString(text);
  });
}

int16_t TNvxRemoteSession::CursorGetLockInfo(int16_t Cursor, uint8_t* LockInfo, int32_t Size) {
  // A buffer that cannot take the header is refused before sending, which also keeps the entry
  // count below from going negative.
  if (LockInfo == nullptr || Size < kLockInfoHeaderBytes) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(TNvxRemoteCommand::CursorGetLockInfo, NvxServerCursorField(Cursor), [&](TNvxFormatter& In) {
    const int16_t result = In.ReadInt16();
    const int32_t answered = In.ReadInt32();
    // The header and the whole entries that fit, as a local cursor writes them.
    const int32_t entries = (Size - kLockInfoHeaderBytes) / kLockInfoEntryBytes;
    // For a Size of 1000, (1000 - 28) / 276 gives 3 entries and 28 + 3 * 276 = 856 bytes; the
    // remaining 144 stay unused, so no entry is cut in half.
    const int32_t fitting = kLockInfoHeaderBytes + entries * kLockInfoEntryBytes;
    // A negative length counts as 0 and one above the fitting size is cut to it; a shorter answer
    // is taken at its own length.
    In.ReadBlock(LockInfo, std::clamp(answered, 0, fitting));
    return result;
  });
}

int16_t TNvxRemoteSession::CursorDeleteMarked(int16_t Cursor, uint8_t InTransaction) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorDeleteMarked, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteFlag(InTransaction != 0);
  });
}

int32_t TNvxRemoteSession::CursorReplace(int16_t Cursor, const char* Condition, const char* Statements, uint8_t Flag) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorReplace, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteString(NvxRemoteText(Condition));
    Out.WriteString(NvxRemoteText(Statements));
    Out.WriteFlag(Flag != 0);
  });
}

int32_t TNvxRemoteSession::ExportNative(int16_t Cursor, const char* FileName, const char16_t* Password,
                                        uint8_t ClearCopy, const int16_t* ColumnMap, int32_t MapCount,
                                        const char* Condition) {
  // A null map or a negative count becomes 0, and ColumnMap is then not read. Otherwise ColumnMap
  // must hold at least count entries; the upper limit keeps the byte length at 65534 or less.
  const int32_t count = ColumnMap != nullptr ? std::clamp(MapCount, 0, 32767) : 0;
  return ResultCommand<int32_t>(TNvxRemoteCommand::ExportNative, [&](TNvxFormatter& Out) {
    NvxServerCursorField(Cursor)(Out);
    Out.WriteString(NvxRemoteText(FileName));
    Out.WriteInt32(count);
    // The map is announced twice, in entries and in bytes, before its numbers: three columns send
    // 3, 6 and then three int16 values.
    Out.WriteInt32(2 * count);
    for (int32_t i = 0; i < count; ++i) Out.WriteInt16(ColumnMap[i]);
    Out.WriteString(NvxRemoteText(Condition));
    Out.WriteWideString(NvxRemoteWide(Password));
    Out.WriteByte(ClearCopy);
  });
}
