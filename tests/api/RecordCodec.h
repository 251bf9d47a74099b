#pragma once
// A cursor's record buffer as a caller of the interface reads and writes it:
// the column places from NvxCursorGetColumnInfo and the record codec
// (storage/NvxFieldCodec.h).

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "api/cursor/NvxEngCursor.h"
#include "api/record/NvxEngRecord.h"
#include "storage/NvxFieldCodec.h"
#include "storage/NvxRelationColumns.h"

namespace apitest {

class RecordBuffer {
public:
  explicit RecordBuffer(int16_t Cursor) : cursor_(Cursor), bytes_(static_cast<size_t>(NvxCursorGetRecordSize(Cursor))) {
    level_ = NvxCursorGetTableLevel(Cursor);
  }
  // The cursor's current record into the buffer.
  int16_t Read() { return NvxCursorReadRecord(cursor_, bytes_.data(), static_cast<int32_t>(bytes_.size())); }
  // The buffer into the cursor's record.
  int16_t Write() { return NvxCursorSetRecord(cursor_, bytes_.data(), static_cast<int32_t>(bytes_.size())); }

  void SetText(int16_t Column, std::string_view Text) { NvxWriteStringField(bytes_.data(), Place(Column), false, Text); }
  std::string Text(int16_t Column) {
    std::string text;
    NvxReadStringField(bytes_.data(), Place(Column), text);
    return text;
  }
  void SetInteger(int16_t Column, int32_t Value) { NvxWriteIntegerField(bytes_.data(), Place(Column), false, Value); }
  int32_t Integer(int16_t Column) {
    int32_t value = 0;
    NvxReadIntegerField(bytes_.data(), Place(Column), value);
    return value;
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

private:
  TNvxFieldPlace Place(int16_t Column) {
    std::array<uint8_t, TNvxColumnInfoRec::kSize> block{};
    EXPECT_EQ(NvxCursorGetColumnInfo(cursor_, Column, block.data()), 0);
    const TNvxColumnInfoRec info = TNvxColumnInfoRec::ReadFrom(block);
    return TNvxFieldPlace{info.Offset, info.FieldSize, level_, (info.Attributes & 0x08) != 0};
  }

  int16_t cursor_;
  int16_t level_;
  std::vector<uint8_t> bytes_;
};

} // namespace apitest
