#pragma once
// The same calls against a local and a remote session: a face is the set of
// interface calls a script makes, answered by the interface's local functions
// or by a remote session's operations. Results are widened to 32 bits.

#include <cstdint>
#include <functional>

#include "api/remote/NvxRemoteCommands.h"

class TNvxRemoteSession;

namespace remotetest {

struct Face {
  std::function<int16_t(const char16_t* Name)> OpenTable;
  std::function<int16_t(int16_t Table)> CloseTable;
  std::function<int32_t(int16_t Table)> TableRecordCount;
  std::function<int16_t(int16_t Table, const char* Name)> CursorOpen;
  std::function<int16_t(int16_t Cursor)> CursorClose;
  // The generic forms (cursor alone, one result).
  std::function<int32_t(TNvxRemoteCommand Command, int16_t Cursor)> Call;
  std::function<int32_t(int16_t Cursor, int32_t Count)> Move;
  std::function<int32_t(int16_t Cursor, int32_t Record)> GotoRecordNumber;
  std::function<int32_t(int16_t Cursor, const char* Index, const char16_t* Key, uint8_t* Exact)> SearchKey;
  std::function<int16_t(int16_t Cursor, uint8_t* Buffer, int32_t Size)> ReadRecord;
  std::function<int16_t(int16_t Cursor, const uint8_t* Buffer, int32_t Size)> SetRecord;
  std::function<int32_t(int16_t Cursor, int16_t Column, int16_t* Tag)> BlobSize;
  std::function<int16_t(int16_t Cursor, uint8_t* Buffer, int32_t Length)> ReadBlob;
  std::function<int16_t(int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length)> WriteBlob;
  std::function<int16_t(int16_t* Number)> LastError;
  std::function<int16_t(int16_t Table, char* Buffer, int32_t Maximum)> IndexList;
  std::function<int16_t(int16_t Table)> CheckCount;
  std::function<int16_t(int16_t* HasCatalogue, int16_t* Kind)> DatabaseInfo;
  std::function<int16_t(int16_t Cursor, int16_t Column, uint8_t* Info)> ColumnInfo;
  std::function<int16_t(int16_t Cursor, int16_t Column)> ColumnType;
  std::function<int16_t(int16_t Cursor, const char* Name)> ColumnNumber;
  std::function<int16_t(int16_t Cursor, const char* Name, uint8_t UseMarks)> SetIndex;
  std::function<int16_t(int16_t Cursor, char* Buffer, int32_t Maximum)> AccessPathName;
  std::function<int32_t(int16_t Cursor, int32_t Position)> GotoPosition;
  std::function<int16_t(int16_t Cursor, int32_t Record)> IsMarked;
  std::function<int16_t(int16_t Cursor, uint8_t On)> SetMarkedOnly;
  std::function<int16_t(int16_t Cursor, const char16_t* Condition, int16_t Flags)> SetSqlFilter;
  std::function<int16_t(int16_t Cursor, const char* Index, int32_t A, int32_t B)> CompareRecords;
};

// The interface's functions on session Session, local or remote.
Face InterfaceFace(int16_t Session);
// The remote session's operations.
Face RemoteFace(TNvxRemoteSession& Session);

} // namespace remotetest
