// Memo and blob values of a cursor's record through the engine interface: a
// read is a size call that loads the value and a read call that copies it; a
// write hands the whole value over at once.

#include <span>

#include "access/accessor/NvxAccessor.h"
#include "api/frame/NvxEngDispatch.h"
#include "api/remote/NvxRemoteSession.h"
#include "api/record/NvxEngRecord.h"

int32_t NvxCursorGetBlobSize(int16_t Cursor, int16_t Column, int32_t LengthHint, int16_t* Tag) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int32_t {
    uint16_t tag = 0;
    const TNvxCursorNumber size = cursor.OpenLongValue(Column, tag);
    if (Tag != nullptr) *Tag = static_cast<int16_t>(tag);
    return size.Raw();
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorGetBlobSize(Cursor, Column, LengthHint, Tag); }));
}

int16_t NvxCursorReadBlob(int16_t Cursor, uint8_t* Buffer, int32_t Count) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (cursor.Accessor().TransferColumn() == 0) return NvxApiRaw(TNvxApiCode::NoTransfer);
    if (Buffer == nullptr || Count < 0) {
      cursor.CloseLongValue();
      return NvxApiRaw(TNvxApiCode::EngineFailure);
    }
    return NvxCursorResultRaw(cursor.ReadLongValue(std::span(Buffer, static_cast<size_t>(Count))));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorReadBlob(Cursor, Buffer, Count); }));
}

int16_t NvxCursorWriteBlob(int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length) {
  return NvxWithCursor(Cursor, [&](TNvxCursor& cursor) -> int16_t {
    if (Length < 0 || (Buffer == nullptr && Length > 0)) return NvxApiRaw(TNvxApiCode::EngineFailure);
    const std::span<const uint8_t> data = Length == 0 ? std::span<const uint8_t>{} : std::span(Buffer, static_cast<size_t>(Length));
    return NvxCursorResultRaw(cursor.WriteLongValue(Column, data));
  }, NvxOnServer([&](TNvxRemoteSession& server) { return server.CursorWriteBlob(Cursor, Column, Buffer, Length); }));
}
