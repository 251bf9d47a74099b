#pragma once
// Handle numbers on the wire and back (doc/formats/remote-messages.md,
// "Handles on the wire"). Conversions keep the full width of the handle.

#include <cstdint>

#include "api/remote/NvxFormatter.h"

// The server's table number of an API table handle.
constexpr int16_t NvxServerTableNumber(int16_t Connection, int16_t Table) noexcept {
  return static_cast<int16_t>((Connection - 1) * 256 + Table % 256);
}
// The server's cursor (or statement) number of an API handle; the remainder keeps the sign.
constexpr int16_t NvxServerCursorNumber(int16_t Cursor) noexcept { return static_cast<int16_t>(Cursor % 256); }
// The request field writer of Cursor's server number.
inline auto NvxServerCursorField(int16_t Cursor) noexcept {
  return [Cursor](TNvxFormatter& Out) { Out.WriteInt16(NvxServerCursorNumber(Cursor)); };
}

// The API cursor handle of an answered server cursor number; results <= 0 pass.
constexpr int16_t NvxApiCursorHandle(int16_t Session, int16_t Answer) noexcept {
  return Answer > 0 ? static_cast<int16_t>(Session * 256 + Answer % 256) : Answer;
}
// The API table handle of an answered server table number; results <= 0 pass.
constexpr int16_t NvxApiTableHandle(int16_t Session, int16_t Answer) noexcept {
  return Answer > 0 ? static_cast<int16_t>((Session - 1) * 256 + Answer % 256) : Answer;
}
