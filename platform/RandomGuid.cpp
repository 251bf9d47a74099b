#include "platform/RandomGuid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

namespace platform {

namespace {

// Fills Bytes from the kernel's random source; when that is unavailable,
// from std::random_device.
void RandomBytes(uint8_t* Bytes, size_t Count) {
  size_t filled = 0;
  while (filled < Count) {
    const ssize_t got = getrandom(Bytes + filled, Count - filled, 0);
    if (got > 0) {
      filled += static_cast<size_t>(got);
    } else if (got < 0 && errno != EINTR) {
      break;
    }
  }
  std::random_device device;
  for (; filled < Count; ++filled) Bytes[filled] = static_cast<uint8_t>(device());
}

} // namespace

Guid NewRandomGuid() {
  uint8_t bytes[16];
  RandomBytes(bytes, sizeof bytes);
  Guid guid{};
  std::memcpy(&guid, bytes, sizeof guid);
  guid.D3 = static_cast<uint16_t>((guid.D3 & 0x0FFF) | 0x4000); // version 4
  guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80); // RFC 4122 variant
  return guid;
}

} // namespace platform
