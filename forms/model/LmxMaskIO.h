/*
 * Builds numbers from single bytes by shifting, so the result does not depend on the byte order of
 * the machine. The named functions fix the width at each call and rest on the two templates;
 * doubles travel as their 64-bit pattern, strings through the stream string functions. Nothing in
 * the stream marks a type, so a reader has to call the same widths in the same order as the
 * writer.
 */
#pragma once
// Little-endian fields of the form stream over any platform::Stream: the
// readers raise platform::EReadError when the stream ends first, so a
// damaged file never leaves a field half read.

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Stream.h"
#include "shell/base/LmxStreamUtils.h"

namespace nvx::forms::io {

template <typename T>
T ReadLE(platform::Stream& Stream) {
  uint8_t bytes[sizeof(T)];
  Stream.ReadBuffer(bytes, sizeof(T));
  std::make_unsigned_t<T> value = 0;
  // Works unsigned so that no sign bit is shifted: FE FF gives 0xFFFE, which the final cast turns
  // into the int16 -2.
  for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  return static_cast<T>(value);
}

template <typename T>
void WriteLE(platform::Stream& Stream, T Value) {
  uint8_t bytes[sizeof(T)];
  const auto value = static_cast<std::make_unsigned_t<T>>(Value);
  for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  Stream.WriteBuffer(bytes, sizeof(T));
}

inline uint8_t ReadU8(platform::Stream& S) { return ReadLE<uint8_t>(S); }
inline int16_t ReadI16(platform::Stream& S) { return ReadLE<int16_t>(S); }
inline int32_t ReadI32(platform::Stream& S) { return ReadLE<int32_t>(S); }
inline uint32_t ReadU32(platform::Stream& S) { return ReadLE<uint32_t>(S); }
inline double ReadF64(platform::Stream& S) { return std::bit_cast<double>(ReadLE<uint64_t>(S)); }
inline std::string ReadStr(platform::Stream& S) { return ReadStreamString(S); }

inline void WriteU8(platform::Stream& S, uint8_t V) { WriteLE(S, V); }
inline void WriteI16(platform::Stream& S, int16_t V) { WriteLE(S, V); }
inline void WriteI32(platform::Stream& S, int32_t V) { WriteLE(S, V); }
inline void WriteU32(platform::Stream& S, uint32_t V) { WriteLE(S, V); }
inline void WriteF64(platform::Stream& S, double V) { WriteLE(S, std::bit_cast<uint64_t>(V)); }
inline void WriteStr(platform::Stream& S, std::string_view V) { WriteStreamString(S, V); }

} // namespace nvx::forms::io
