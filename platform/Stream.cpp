/*
 * Builds exact transfers on the partial Read and Write of the derived streams, repeating until the
 * count is used up; a count of 0 or less does nothing.
 */
#include "platform/Stream.h"

#include "platform/Exception.h"

namespace platform {

void Stream::ReadBuffer(void* buffer, int32_t count) {
  auto* target = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const int32_t got = Read(target, count);
    // Short reads are normal: 10 bytes may come as 4 and then 6. Only a read without progress
    // raises.
    if (got <= 0) throw EReadError();
    target += got;
    count -= got;
  }
}

void Stream::WriteBuffer(const void* buffer, int32_t count) {
  const auto* source = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    const int32_t put = Write(source, count);
    if (put <= 0) throw EWriteError();
    source += put;
    count -= put;
  }
}

} // namespace platform
