#pragma once
// Reading sound in the RIFF WAVE format: uncompressed PCM only.

#include <cstdint>
#include <span>
#include <vector>

namespace platform {

// Samples as they lie in the file (little-endian, channels interleaved).
struct PcmSound {
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint16_t BitsPerSample = 0;
  std::vector<uint8_t> Samples;
};

// The sound of a WAVE image: false for anything that is not a well-formed
// PCM WAVE (a chunk running past the end included).
bool ParseWave(std::span<const uint8_t> Bytes, PcmSound& Sound);

} // namespace platform
