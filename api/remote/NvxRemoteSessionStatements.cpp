// Statements and conditions of the remote session, compiled on the server in
// a context of the session's cursors: 1050 and 1030.

#include <algorithm>

#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

namespace {

// The cursor list as the server's cursor numbers, after its int32 count.
void WriteCursorList(TNvxFormatter& Out, const int16_t* Cursors, int32_t Count) {
  const int32_t count = Cursors != nullptr ? std::max(Count, 0) : 0;
  Out.WriteInt32(count);
  for (int32_t i = 0; i < count; ++i) Out.WriteInt16(NvxServerCursorNumber(Cursors[i]));
}

std::u16string_view WideArg(const char16_t* Text) { return Text != nullptr ? std::u16string_view(Text) : u""; }

} // namespace

int16_t TNvxRemoteSession::ExecuteStatements(int16_t ClassId, const int16_t* Cursors, int32_t CursorCount,
                                             uint8_t* Code, const char16_t* Statements, int32_t Capacity) {
  const int32_t capacity = Code != nullptr ? std::max(Capacity, 0) : 0;
  return Command<int16_t>(
      TNvxRemoteCommand::ExecuteStatements,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(connection_);
        Out.WriteInt16(ClassId);
        // The block of 2 * n bytes of the message format, now of the server's numbers.
        const int32_t count = Cursors != nullptr ? std::max(CursorCount, 0) : 0;
        Out.WriteInt32(count);
        Out.WriteInt32(count * 2);
        for (int32_t i = 0; i < count; ++i) Out.WriteInt16(NvxServerCursorNumber(Cursors[i]));
        Out.WriteWideString(WideArg(Statements));
        Out.WriteInt32(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadBlock(Code, capacity);
        return result;
      });
}

int16_t TNvxRemoteSession::CompileCondition(const int16_t* Cursors, int32_t CursorCount, int16_t ClassId,
                                            uint8_t* Code, const char16_t* Condition, int32_t Capacity) {
  const int32_t capacity = Code != nullptr ? std::max(Capacity, 0) : 0;
  return Command<int16_t>(
      TNvxRemoteCommand::CompileCondition,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(connection_);
        WriteCursorList(Out, Cursors, CursorCount);
        Out.WriteInt16(ClassId);
        Out.WriteWideString(WideArg(Condition));
        Out.WriteInt32(capacity);
      },
      [&](TNvxFormatter& In) {
        const int16_t result = In.ReadInt16();
        In.ReadBlock(Code, capacity);
        return result;
      });
}
