#pragma once
// The transport frame under every message: a 4-byte little-endian length
// before the message, so that a stream socket carries whole messages
// (doc/formats/remote-messages.md, "Framing").

#include <cstdint>

inline constexpr int32_t kNvxFrameHeaderBytes = 4;
// Kind and command code: the least a message holds.
inline constexpr uint32_t kNvxMessageHeaderBytes = 4;
// The largest message either side accepts unless configured otherwise.
inline constexpr uint32_t kNvxDefaultMaxMessage = 16u * 1024u * 1024u;

void NvxWriteFrameHeader(uint8_t (&Header)[kNvxFrameHeaderBytes], uint32_t Length) noexcept;

// The message length a frame header announces; ENvxRemoteMalformed when it
// lies outside kNvxMessageHeaderBytes..Maximum.
uint32_t NvxReadFrameLength(const uint8_t (&Header)[kNvxFrameHeaderBytes], uint32_t Maximum);
