// Columns and raw records of a cursor through the engine interface.

#include "api/record/NvxEngRecord.h"

#include <span>
#include <string>

#include "access/accessor/NvxAccessor.h"
#include "api/frame/NvxEngBuffers.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "foundation/NvxCodePage.h"
#include "storage/NvxRelation.h"

namespace {

// The longest column name the lookup reads.
constexpr size_t kMaxColumnName = 40;

// Column numbers start at 1, so 0 and negative numbers fail here too: with three columns, 1, 2 and
// 3 pass and 4 does not.
bool InRange(const TNvxCursor& Cursor, int16_t Column) { return Column >= 1 && Column <= Cursor.ColumnCount(); }

// Whether a record buffer of Size bytes holds the cursor's record.
bool HoldsRecord(const TNvxCursor& Cursor, const void* Buffer, int32_t Size) {
  // A larger buffer passes as well, so the caller must cut its span to RecordSize itself.
  return Buffer != nullptr && Size >= Cursor.RecordSize();
}

} // namespace

// NvxWithCursor gets two ways to answer: the first lambda works on the cursor object, the second
// sends the request through the remote session. The functions below follow this pattern, so a
// change to the local step usually needs its counterpart in the server call.
int16_t NvxCursorGetColumnCount(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t { return cursor.ColumnCount(); },
      NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetColumnCount(Cursor); }));
}

int16_t NvxCursorGetColumnType(int16_t Cursor, int16_t Column) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // The type code and the error share one return value, so callers must test for the negative
    // code before they use the type.
    return InRange(cursor, Column) ? cursor.ColumnType(Column) : NvxApiRaw(TNvxApiCode::UnknownColumn);
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetColumnType(Cursor, Column); }));
}

int16_t NvxCursorGetColumnInfo(int16_t Cursor, int16_t Column, uint8_t* ColumnInfo) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (!InRange(cursor, Column)) return NvxApiRaw(TNvxApiCode::UnknownColumn);
    // The column is tested first, so a call with both a bad column and a null buffer answers
    // UnknownColumn.
    if (ColumnInfo == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    TNvxColumnInfoRec info;
    if (const TNvxCursorResult got = cursor.GetColumnInfo(Column, info); NvxCursorFailed(got))
      return NvxCursorResultRaw(got);
    // The values are collected in a local record and written out after success, so a failed lookup
    // leaves ColumnInfo untouched. No size is passed in: the caller must provide
    // TNvxColumnInfoRec::kSize bytes.
    info.WriteTo(std::span<uint8_t, TNvxColumnInfoRec::kSize>(ColumnInfo, TNvxColumnInfoRec::kSize));
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetColumnInfo(Cursor, Column, ColumnInfo); }));
}

int16_t NvxCursorGetColumnNumber(int16_t Cursor, const char* Name) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // The cut comes before the search for a dot. A name of 45 characters is looked up by its first
    // 40, and a dot at character 42 is already gone and does not make the name count as qualified.
    const std::string_view name = NvxArgText(Name).substr(0, kMaxColumnName);
    if (name.empty() || name.find('.') != std::string_view::npos) return 0;
    const int16_t column = cursor.Relation().ColumnByName(name);
    // Zero and negative answers of the relation both become 0, so callers have one value to test
    // for "not found".
    return column > 0 ? column : int16_t{0};
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetColumnNumber(Cursor, Name); }));
}

int32_t NvxCursorGetRecordSize(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t { return cursor.RecordSize(); },
      NvxOnServer16(TNvxRemoteCommand::CursorGetRecordSize, Cursor));
}

int16_t NvxCursorReadRecord(int16_t Cursor, uint8_t* Buffer, int32_t Size) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    const int32_t size = cursor.RecordSize();
    if (Buffer == nullptr || Size < size) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    // The span covers exactly one record, whatever Size says: with a record of 120 bytes and a
    // buffer of 200, bytes 120 to 199 keep their content.
    return NvxCursorResultRaw(cursor.GetRecord(std::span(Buffer, static_cast<size_t>(size))));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorReadRecord(Cursor, Buffer, Size); }));
}

int16_t NvxCursorSetRecord(int16_t Cursor, const uint8_t* Buffer, int32_t Length) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (!HoldsRecord(cursor, Buffer, Length)) return NvxApiRaw(TNvxApiCode::InvalidRecord);
    // HoldsRecord has accepted the buffer, and the span again ends at the record size, so surplus
    // bytes in Buffer are ignored.
    return NvxCursorResultRaw(cursor.PutRecord(std::span(Buffer, static_cast<size_t>(cursor.RecordSize()))));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetRecord(Cursor, Buffer, Length); }));
}

int32_t NvxCursorGetRecordId(int16_t Cursor) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    if (!cursor.Relation().HasRecordIdColumn()) return 0;
    const int32_t id = cursor.Accessor().GetAutoIncValue();
    // INT32_MIN from the accessor is reported as 0, the same answer as for a table without the
    // column.
    return id == INT32_MIN ? 0 : id;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetRecordId(Cursor); }));
}

int16_t NvxCursorSetRecordId(int16_t Cursor, int32_t Id) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    // A query result is refused with the code for a bad handle although the handle itself was
    // resolved. A table without a RecordId column, in contrast, answers 0 and nothing is written.
    if (cursor.Relation().IsQueryResult()) return NvxApiRaw(TNvxApiCode::BadCursorHandle);
    if (cursor.Relation().HasRecordIdColumn()) cursor.Accessor().SetAutoIncValue(Id);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorSetRecordId(Cursor, Id); }));
}

int16_t NvxCursorGetKeyText(int16_t Cursor, char16_t* Buffer, int32_t Maximum) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    TNvxRelation& relation = cursor.Relation();
    std::u16string text;
    const uint8_t index = relation.IdDisplayIndexSlot();
    // The slot test must come first, since EnsureIndexOpen may be asked for real slots only.
    // Without an index, or when it does not open, text stays empty and the call still answers 0
    // with an empty text.
    if (index != kNvxNoIndexSlot && relation.EnsureIndexOpen(index))
      relation.GetIndexKeyText(cursor.Accessor().RecordBuffer(), index, text);
    NvxCopyToWideBuffer(text, Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetKeyText(Cursor, Buffer, Maximum); }));
}

int16_t NvxCursorGetLinkText(int16_t Cursor, int16_t Column, int32_t Id, char16_t* Buffer, int32_t Maximum) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    std::u16string text;
    const TNvxCursorResult got = cursor.LinkDisplayText(Column, Id, text);
    // Returning before the copy leaves Buffer as the caller passed it when the lookup fails.
    if (NvxCursorFailed(got)) return NvxCursorResultRaw(got);
    NvxCopyToWideBuffer(text, Buffer, Maximum);
    return 0;
  }, NvxOnServer([&](TNvxRemoteSession& server) {
    return server.CursorGetLinkText(Cursor, Column, Id, Buffer, Maximum);
  }));
}

int16_t NvxCursorGetEnumOrdinal(int16_t Cursor, int16_t Column, const char* Text) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (!InRange(cursor, Column)) return NvxApiRaw(TNvxApiCode::UnknownColumn);
    return cursor.EnumOrdinal(Column, NvxArgText(Text));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetEnumOrdinal(Cursor, Column, Text); }));
}

int16_t NvxCursorSetMoveCallback(int16_t Cursor, TNvxRecordMovedCallback Callback) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (Callback == nullptr) {
      cursor.RecordMovedCallback = nullptr;
    } else {
      // The lambda captures the function pointer by value because it runs long after this call has
      // returned. It also turns the unsigned handle back into the signed form that the interface
      // uses.
      cursor.RecordMovedCallback = [Callback](int16_t Session, uint16_t Handle, int32_t A, int32_t B) {
        Callback(Session, static_cast<int16_t>(Handle), A, B);
      };
    }
    return 0;
  });
}
