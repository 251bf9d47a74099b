// The cursor and statement commands of the remote session: the server
// cursor number (the handle mod 256) first.

#include <algorithm>

#include "api/remote/NvxRemoteArgs.h"
#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

namespace {

// Turns cursor and statement calls into single requests whose first field is the server's number
// for the handle, for example 3 for handle 515 (515 mod 256). CursorOnly supplies the writer for
// that field: commands without other arguments pass it on directly, the rest run it first inside
// their own writer and then append fields in the order the message expects. Plain results come
// back through ResultCommand, while answers that also fill a caller's buffer use Command with a
// reader. Nothing about a cursor is stored here, so position, filter and marks are not tracked on
// this side.
auto CursorOnly(int16_t Cursor) {
  return [Cursor](TNvxFormatter& Out) { Out.WriteInt16(NvxServerCursorNumber(Cursor)); };
}

} // namespace

// Sends the server's own table number, and an empty accessor name for a null one.
int16_t TNvxRemoteSession::CursorOpen(int16_t Table, const char* AccessorName) {
  const int16_t answer = ResultCommand<int16_t>(TNvxRemoteCommand::CursorOpen, [&](TNvxFormatter& Out) {
    Out.WriteInt16(ServerTable(Table));
    Out.WriteString(AccessorName != nullptr ? AccessorName : "");
  });
  // The server's number means nothing to API callers until it is combined with this session's
  // number. Transport codes take the same path through NvxApiCursorHandle as real answers.
  return NvxApiCursorHandle(sessionNumber_, answer);
}

int16_t TNvxRemoteSession::CursorClose(int16_t Cursor) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorClose, CursorOnly(Cursor));
}

// The caller must pick the form that fits the command's answer: this one reads an int16, CallInt32
// an int32, and Code is not checked against the width.
int16_t TNvxRemoteSession::CallInt16(TNvxRemoteCommand Code, int16_t Cursor) {
  return ResultCommand<int16_t>(Code, CursorOnly(Cursor));
}

// The int32_t result type is what makes ResultCommand read four bytes instead of two.
int32_t TNvxRemoteSession::CallInt32(TNvxRemoteCommand Code, int16_t Cursor) {
  return ResultCommand<int32_t>(Code, CursorOnly(Cursor));
}

int16_t TNvxRemoteSession::CursorGetColumnCount(int16_t Cursor) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorGetColumnCount, CursorOnly(Cursor));
}

// Count is signed and travels unchanged; any limit on the move is the server's to apply.
int32_t TNvxRemoteSession::CursorMove(int16_t Cursor, int32_t Count) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorMove, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt32(Count);
  });
}

int32_t TNvxRemoteSession::CursorGotoRecordNumber(int16_t Cursor, int32_t RecordNumber) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorGotoRecordNumber, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt32(RecordNumber);
  });
}

// As in CursorOpen, the server's number becomes an API handle by way of this session's number, and
// a failure code passes through the same conversion.
int16_t TNvxRemoteSession::CursorGetTable(int16_t Cursor) {
  return NvxApiTableHandle(sessionNumber_,
                           ResultCommand<int16_t>(TNvxRemoteCommand::CursorGetTable, CursorOnly(Cursor)));
}

int32_t TNvxRemoteSession::CursorSearchKey(int16_t Cursor, const char* IndexName, const char16_t* Key,
                                           uint8_t* Exact) {
  // Exact is both input and output. The local copy lets the flag byte travel even when the caller
  // passes null, in which case 0 is sent.
  uint8_t exact = Exact != nullptr ? *Exact : 0;
  return Command<int32_t>(
      TNvxRemoteCommand::CursorSearchKey,
      [&](TNvxFormatter& Out) {
        CursorOnly(Cursor)(Out);
        Out.WriteString(IndexName != nullptr ? IndexName : "");
        Out.WriteWideString(Key != nullptr ? std::u16string_view(Key) : u"");
        Out.WriteBlock(&exact, 1);
      },
      [&](TNvxFormatter& In) {
        const int32_t result = In.ReadInt32();
        // The answer's flag is read even if the caller does not want it, and the caller's byte
        // changes only after both fields have been read.
        In.ReadBlock(&exact, 1);
        if (Exact != nullptr) *Exact = exact;
        return result;
      });
}

int16_t TNvxRemoteSession::CursorReadRecord(int16_t Cursor, uint8_t* Buffer, int32_t Size) {
  // Checked before Command, so a null buffer or negative size costs no request; a size of 0 is let
  // through.
  if (Buffer == nullptr || Size < 0) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::CursorReadRecord,
      [&](TNvxFormatter& Out) {
        CursorOnly(Cursor)(Out);
        Out.WriteInt32(Size);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        // The block is read whatever the result says, so a negative result does not by itself mean
        // that Buffer was left alone. Buffer must have room for Size bytes.
        In.ReadBlock(Buffer, Size);
        return result;
      });
}

int16_t TNvxRemoteSession::CursorSetRecord(int16_t Cursor, const uint8_t* Buffer, int32_t Length) {
  if (Buffer == nullptr || Length < 0) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetRecord, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // The length is a field of its own, ahead of the block holding the record's bytes.
    Out.WriteInt32(Length);
    Out.WriteBlock(Buffer, Length);
  });
}

int16_t TNvxRemoteSession::CursorSetRecordId(int16_t Cursor, int32_t Id) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetRecordId, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt32(Id);
  });
}

int16_t TNvxRemoteSession::CursorRefresh(int16_t Cursor, uint8_t CheckOthers) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorRefresh, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // The byte is widened to the int16 this message uses and keeps its value: 2 is sent as 2, not
    // as 1.
    Out.WriteInt16(CheckOthers);
  });
}

int16_t TNvxRemoteSession::CursorGetAccessPathName(int16_t Cursor, char* Buffer, int32_t Maximum) {
  return Command<int16_t>(TNvxRemoteCommand::CursorGetAccessPathName, CursorOnly(Cursor), [&](TNvxFormatter& In) {
    const int16_t result = In.ReadInt16();
    // A refused call leaves the caller's buffer as it was, as locally.
    In.ReadString(result >= 0 ? Buffer : nullptr, Maximum);
    return result;
  });
}

int16_t TNvxRemoteSession::CursorGetColumnInfo(int16_t Cursor, int16_t Column, uint8_t* ColumnInfo) {
  if (ColumnInfo == nullptr) return NvxApiRaw(TNvxApiCode::InvalidRecord);
  return Command<int16_t>(
      TNvxRemoteCommand::CursorGetColumnInfo,
      [&](TNvxFormatter& Out) {
        CursorOnly(Cursor)(Out);
        Out.WriteInt16(Column);
      },
      [&](TNvxFormatter& In) {
        // The result comes before the record and has to be read first, since the formatter takes
        // the fields in sequence.
        const int16_t result = In.ReadInt16();
        // ColumnInfo must have room for kNvxColumnInfoBytes bytes; no size is passed in to check
        // this against.
        In.ReadBlock(ColumnInfo, kNvxColumnInfoBytes);
        return result;
      });
}

int16_t TNvxRemoteSession::CursorGetColumnType(int16_t Cursor, int16_t Column) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorGetColumnType, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt16(Column);
  });
}

int16_t TNvxRemoteSession::CursorGetColumnNumber(int16_t Cursor, const char* Name) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorGetColumnNumber, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteString(Name != nullptr ? Name : "");
  });
}

int16_t TNvxRemoteSession::CursorCompareRecords(int16_t Cursor, const char* IndexName, int32_t RecordA,
                                                int32_t RecordB) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorCompareRecords, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // A null index name is sent as an empty one. RecordA precedes RecordB, and swapping the two
    // would turn the comparison round.
    Out.WriteString(IndexName != nullptr ? IndexName : "");
    Out.WriteInt32(RecordA);
    Out.WriteInt32(RecordB);
  });
}

int16_t TNvxRemoteSession::CursorSetIndex(int16_t Cursor, const char* Name, uint8_t UseMarks) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetIndex, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteString(Name != nullptr ? Name : "");
    // Any nonzero UseMarks counts as set, so 1 and 255 send the same flag.
    Out.WriteFlag(UseMarks != 0);
  });
}

int16_t TNvxRemoteSession::CursorSetSortIndex(int16_t Cursor, const char* IndexName) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetSortIndex, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteString(IndexName != nullptr ? IndexName : "");
  });
}

int16_t TNvxRemoteSession::CursorSetSqlFilter(int16_t Cursor, const char16_t* Condition, int16_t Flags) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetSqlFilter, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // A null condition is sent as an empty string, because a string view must not be built from a
    // null pointer.
    Out.WriteWideString(Condition != nullptr ? std::u16string_view(Condition) : u"");
    Out.WriteInt16(Flags);
  });
}

int32_t TNvxRemoteSession::CursorGotoPosition(int16_t Cursor, int32_t Position) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorGotoPosition, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt32(Position);
  });
}

int16_t TNvxRemoteSession::CursorIsMarked(int16_t Cursor, int32_t RecordNumber) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorIsMarked, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt32(RecordNumber);
  });
}

int16_t TNvxRemoteSession::CursorSetMarkedOnly(int16_t Cursor, uint8_t On) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorSetMarkedOnly, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // The byte goes out as given, unlike UseMarks in CursorSetIndex, which is first reduced to
    // true or false.
    Out.WriteByte(On);
  });
}

int32_t TNvxRemoteSession::CursorGetRecordId(int16_t Cursor) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorGetRecordId, CursorOnly(Cursor));
}

int16_t TNvxRemoteSession::CursorCompileExpression(int16_t /*Cursor*/) { return NotSupported(); }

int16_t TNvxRemoteSession::StatementClose(int16_t Statement) {
  // A statement handle is converted to the server's number by the same rule as a cursor handle,
  // which is why CursorOnly serves here too.
  return ResultCommand<int16_t>(TNvxRemoteCommand::StatementClose, CursorOnly(Statement));
}

int16_t TNvxRemoteSession::CursorGetKeyText(int16_t Cursor, char16_t* Buffer, int32_t Maximum) {
  // The message carries the capacity as an int16 while Maximum is an int32. The one converted
  // value is used both in the request and when placing the answer, so the two limits cannot
  // differ.
  const int16_t capacity = NvxRemoteCapacity16(Buffer, Maximum);
  return Command<int16_t>(
      TNvxRemoteCommand::CursorGetKeyText,
      [&](TNvxFormatter& Out) {
        CursorOnly(Cursor)(Out);
        Out.WriteInt16(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadWideString(Buffer, capacity);
        return result;
      });
}

int16_t TNvxRemoteSession::CursorAssign(int16_t Cursor, const char* Statements) {
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorAssign, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // The statements travel as a narrow string, whereas the conditions of CursorSetSqlFilter and
    // CursorMarkMatching are wide ones.
    Out.WriteString(Statements != nullptr ? Statements : "");
  });
}

int16_t TNvxRemoteSession::CursorAddMarks(int16_t Cursor, const int32_t* RecordNumbers, int32_t Count) {
  // A null array or a negative Count gives 0, and the request is still sent, with no record
  // numbers in it. The upper limit keeps one message bounded.
  const int32_t count = RecordNumbers != nullptr ? std::clamp(Count, 0, kNvxMaxMarksPerMessage) : 0;
  return ResultCommand<int16_t>(TNvxRemoteCommand::CursorAddMarks, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    // The byte length stands before the numbers and the count after them: three marks are sent as
    // 12, the three numbers, then 3.
    Out.WriteInt32(count * 4);
    for (int32_t i = 0; i < count; ++i) Out.WriteInt32(RecordNumbers[i]);
    Out.WriteInt32(count);
  });
}

int32_t TNvxRemoteSession::CursorGetMarks(int16_t Cursor, int32_t* RecordNumbers, int32_t Capacity) {
  // With a null array the capacity is 0, so the call can still be used to ask for the count alone.
  const int32_t capacity = RecordNumbers != nullptr ? std::clamp(Capacity, 0, kNvxMaxMarksPerMessage) : 0;
  return Command<int32_t>(
      TNvxRemoteCommand::CursorGetMarks,
      [&](TNvxFormatter& Out) {
        CursorOnly(Cursor)(Out);
        Out.WriteInt32(4);
        Out.WriteInt32(capacity);
      },
      [&](TNvxFormatter& In) {
        const int32_t result = In.ReadInt32();
        const int32_t bytes = In.ReadInt32();
        // This must come before the first store, as it keeps the server's length from writing past
        // the caller's array. With a capacity of 10, 40 bytes pass, while 44 (too many) and 42
        // (not whole numbers) are rejected. Command catches the exception, closes the connection
        // and returns -108.
        if (bytes < 0 || bytes % 4 != 0 || bytes / 4 > capacity) throw ENvxRemoteMalformed("More marks than asked for");
        for (int32_t i = 0; i < bytes / 4; ++i) RecordNumbers[i] = In.ReadInt32();
        // The server's result is returned, not the number of marks placed, so it may exceed
        // Capacity; callers must not use it unchecked as the array's filled length.
        return result;
      });
}

int32_t TNvxRemoteSession::CursorGotoMark(int16_t Cursor, int32_t Step, uint8_t FromEnd) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorGotoMark, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteInt32(Step);
    // FromEnd is reduced to true or false, while Step keeps its sign and full width.
    Out.WriteFlag(FromEnd != 0);
  });
}

// The int32 answer arrives only when the server has finished the whole walk, so the call blocks
// until then.
int32_t TNvxRemoteSession::CursorMarkMatching(int16_t Cursor, const char16_t* Condition, int16_t Flags) {
  return ResultCommand<int32_t>(TNvxRemoteCommand::CursorMarkMatching, [&](TNvxFormatter& Out) {
    CursorOnly(Cursor)(Out);
    Out.WriteWideString(Condition != nullptr ? std::u16string_view(Condition) : u"");
    Out.WriteInt16(Flags);
  });
}
