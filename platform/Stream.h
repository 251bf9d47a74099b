#pragma once
// The run-time layer's abstract stream: a sequence of bytes with a position.
// Memory and file streams derive from it; the length-prefixed string routines
// and the environment's file readers work on any of them.
//
// Read and Write move as many bytes as they can and say how many; ReadBuffer
// and WriteBuffer move exactly the bytes asked for or raise EReadError /
// EWriteError.

#include <cstdint>

#include "platform/Object.h"

namespace platform {

// Origins of Seek. Other values may reach a stream through old callers; a
// stream then leaves its position as it is.
enum class SeekOrigin : uint16_t { Beginning = 0, Current = 1, End = 2 };

class Stream : public Object {
public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Copies up to count bytes from the position into buffer and advances;
  // returns the number copied (0 at the end or for count <= 0).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Copies count bytes from buffer to the position and advances; returns the
  // number written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position and returns the new one.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t GetSize() = 0;
  virtual void SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Beginning); }

  // Reads exactly count bytes; raises EReadError when the stream ends first
  // (the bytes read before stay consumed).
  void ReadBuffer(void* buffer, int32_t count);
  // Writes exactly count bytes; raises EWriteError when the stream takes fewer.
  void WriteBuffer(const void* buffer, int32_t count);
};

} // namespace platform
