/*
 * Writes and reads the 4-byte length before each message, byte by byte, so the machine's own byte
 * order doesn't matter.
 */
#include "api/remote/NvxRemoteFraming.h"

#include <string>

#include "api/remote/NvxRemoteFailures.h"

void NvxWriteFrameHeader(uint8_t (&Header)[kNvxFrameHeaderBytes], uint32_t Length) noexcept {
  // A length of 300 (0x012C) becomes 2C 01 00 00.
  for (int i = 0; i < kNvxFrameHeaderBytes; ++i) Header[i] = static_cast<uint8_t>(Length >> (8 * i));
}

uint32_t NvxReadFrameLength(const uint8_t (&Header)[kNvxFrameHeaderBytes], uint32_t Maximum) {
  uint32_t length = 0;
  // The cast comes first, because a high byte of 128 or more shifted by 24 doesn't fit an int.
  for (int i = 0; i < kNvxFrameHeaderBytes; ++i) length |= static_cast<uint32_t>(Header[i]) << (8 * i);
  if (length < kNvxMessageHeaderBytes || length > Maximum)
    throw ENvxRemoteMalformed("Message length " + std::to_string(length) + " outside 4.." + std::to_string(Maximum));
  return length;
}
