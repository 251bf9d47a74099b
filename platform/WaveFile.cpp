#include "platform/WaveFile.h"

#include <cstring>

namespace platform {

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t Word(const uint8_t* At) { return static_cast<uint16_t>(At[0] | (At[1] << 8)); }
uint32_t Long(const uint8_t* At) { return Word(At) | (static_cast<uint32_t>(Word(At + 2)) << 16); }

// The format chunk: PCM (plainly or as the extensible format's PCM).
bool ReadFormat(std::span<const uint8_t> Chunk, PcmSound& Sound) {
  if (Chunk.size() < 16) return false;
  uint16_t format = Word(Chunk.data());
  // The extensible format names its sub-format in the first two bytes of its GUID.
  if (format == kFormatExtensible && Chunk.size() >= 26) format = Word(Chunk.data() + 24);
  Sound.Channels = Word(Chunk.data() + 2);
  Sound.SampleRate = Long(Chunk.data() + 4);
  Sound.BitsPerSample = Word(Chunk.data() + 14);
  return format == kFormatPcm && Sound.Channels > 0 && Sound.SampleRate > 0 && Sound.BitsPerSample > 0;
}

} // namespace

bool ParseWave(std::span<const uint8_t> Bytes, PcmSound& Sound) {
  if (Bytes.size() < 12 || std::memcmp(Bytes.data(), "RIFF", 4) != 0 || std::memcmp(Bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= Bytes.size();) {
    const uint8_t* header = Bytes.data() + at;
    const uint32_t size = Long(header + 4);
    if (size > Bytes.size() - at - 8) return false;
    const std::span<const uint8_t> chunk = Bytes.subspan(at + 8, size);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (!ReadFormat(chunk, Sound)) return false;
      haveFormat = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveFormat) return false;
      Sound.Samples.assign(chunk.begin(), chunk.end());
      return true;
    }
    at += 8 + size + (size & 1); // chunks are padded to even sizes
  }
  return false;
}

} // namespace platform
