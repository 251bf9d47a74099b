// Memo and blob values of the remote session, in chunks: reads of at most
// 4096 bytes ended by 3502, writes of at most 32,768 bytes between 3503 and
// 3505. The end command is always sent, so the server never keeps a transfer
// open.

#include <algorithm>

#include "api/remote/NvxRemoteHandles.h"
#include "api/remote/NvxRemoteSession.h"

// Moves one memo or blob value between the caller's memory and the server, with every piece a
// complete request of its own. Reading and writing keep a running offset and send it with each
// chunk. Once an exchange fails, the connection is closed, so the remaining commands of that call,
// the end command among them, return -106 without being sent.
int32_t TNvxRemoteSession::CursorGetBlobSize(int16_t Cursor, int16_t Column, int32_t LengthHint, int16_t* Tag) {
  return Command<int32_t>(
      TNvxRemoteCommand::BlobGetSize,
      [&](TNvxFormatter& Out) {
        Out.WriteInt16(NvxServerCursorNumber(Cursor));
        Out.WriteInt16(Column);
        Out.WriteInt32(LengthHint);
      },
      [&](TNvxFormatter& In) {
        const int32_t size = In.ReadInt32();
        const int16_t tag = In.ReadInt16();
        if (Tag != nullptr) *Tag = tag;
        return size;
      });
}

int16_t TNvxRemoteSession::CursorReadBlob(int16_t Cursor, uint8_t* Buffer, int32_t Length) {
  if (Buffer == nullptr && Length > 0) return NvxApiRaw(TNvxApiCode::EngineFailure);
  const int32_t length = std::max(Length, 0);
  int16_t transport = 0;
  int32_t offset = 0;
  do {
    // A Length of 10000 is read as 4096, 4096 and 1808 bytes at offsets 0, 4096 and 8192. A Length
    // of 0 or less still makes one request, for 0 bytes.
    const int32_t chunk = std::min(kNvxBlobReadChunk, length - offset);
    transport = Command<int16_t>(
        TNvxRemoteCommand::BlobReadChunk,
        [&](TNvxFormatter& Out) {
          Out.WriteInt16(NvxServerCursorNumber(Cursor));
          Out.WriteInt32(offset);
          Out.WriteInt32(chunk);
        },
        [&](TNvxFormatter& In) -> int16_t {
          (void)In.ReadInt16();
          In.ReadBytes(Buffer + offset, chunk);
          return 0;
        });
    offset += chunk;
  } while (transport == 0 && offset < length);
  const int16_t ended = ResultCommand<int16_t>(
      TNvxRemoteCommand::BlobEndRead, [&](TNvxFormatter& Out) { Out.WriteInt16(NvxServerCursorNumber(Cursor)); });
  // The loop's code goes first: after a malformed answer it is -108, while the end command on the
  // closed connection could only give -106.
  if (transport != 0) return transport;
  return ended >= 0 ? int16_t{0} : ended;
}

int16_t TNvxRemoteSession::CursorWriteBlob(int16_t Cursor, int16_t Column, const uint8_t* Buffer, int32_t Length) {
  if (Buffer == nullptr && Length > 0) return NvxApiRaw(TNvxApiCode::EngineFailure);
  const int16_t cursor = NvxServerCursorNumber(Cursor);
  int16_t last = ResultCommand<int16_t>(TNvxRemoteCommand::BlobBeginWrite, [&](TNvxFormatter& Out) {
    Out.WriteInt16(cursor);
    Out.WriteInt16(Column);
    Out.WriteInt32(std::max(Length, 0));
  });
  // A refused begin returns here, before any chunk or end command.
  if (last < 0) return last;
  for (int32_t offset = 0; offset < Length && last >= 0;) {
    // A Length of 70000 goes out as 32768, 32768 and 4464 bytes.
    const int32_t chunk = std::min(kNvxBlobWriteChunk, Length - offset);
    last = ResultCommand<int16_t>(TNvxRemoteCommand::BlobWriteChunk, [&](TNvxFormatter& Out) {
      Out.WriteInt16(cursor);
      Out.WriteInt32(offset);
      Out.WriteBlock(Buffer + offset, chunk);
    });
    offset += chunk;
  }
  // Sent also after a failed chunk and for an empty value, which it clears.
  const int16_t ended =
      ResultCommand<int16_t>(TNvxRemoteCommand::BlobEndWrite, [&](TNvxFormatter& Out) { Out.WriteInt16(cursor); });
  // The first failure outranks the end command's result; on success the answer is the last
  // chunk's, or the begin command's when there was no chunk.
  if (last < 0) return last;
  return ended < 0 ? ended : last;
}
