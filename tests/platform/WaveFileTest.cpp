// Reading WAVE images: a well-formed PCM image gives its format and samples;
// malformed or compressed ones are refused without reading past the end.

#include <gtest/gtest.h>

#include <string>

#include "platform/WaveFile.h"

namespace {

std::string Word(uint16_t V) { return {char(V & 0xFF), char(V >> 8)}; }
std::string Long(uint32_t V) { return Word(uint16_t(V & 0xFFFF)) + Word(uint16_t(V >> 16)); }

std::string Chunk(const std::string& Id, const std::string& Body) { return Id + Long(uint32_t(Body.size())) + Body; }

std::string Format(uint16_t Kind, uint16_t Channels = 1, uint32_t Rate = 8000, uint16_t Bits = 16) {
  return Chunk("fmt ", Word(Kind) + Word(Channels) + Long(Rate) + Long(Rate * Channels * Bits / 8) +
                           Word(uint16_t(Channels * Bits / 8)) + Word(Bits));
}

std::string Riff(const std::string& Chunks) { return "RIFF" + Long(uint32_t(Chunks.size() + 4)) + "WAVE" + Chunks; }

bool Parse(const std::string& Image, platform::PcmSound& Sound) {
  return platform::ParseWave({reinterpret_cast<const uint8_t*>(Image.data()), Image.size()}, Sound);
}

TEST(WaveFileTest, PcmImageGivesFormatAndSamples) {
  // An odd-sized chunk before the format is skipped with its pad byte.
  const std::string image = Riff(Chunk("LIST", "abc") + std::string(1, '\0') + Format(1, 2, 22050, 8) +
                                 Chunk("data", "\x01\x02\x03\x04"));
  platform::PcmSound sound;
  ASSERT_TRUE(Parse(image, sound));
  EXPECT_EQ(sound.Channels, 2);
  EXPECT_EQ(sound.SampleRate, 22050u);
  EXPECT_EQ(sound.BitsPerSample, 8);
  EXPECT_EQ(sound.Samples, (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(WaveFileTest, MalformedImagesAreRefused) {
  const std::string data = Chunk("data", "\x01\x02");
  const std::string cases[] = {
      "",
      "RIFF",
      Riff(data),                                        // no format before the data
      Riff(Format(2) + data),                            // compressed (ADPCM)
      Riff(Format(1, 0) + data),                         // no channels
      Riff(Format(1) + "data" + Long(0xFFFFFFF0) + "x"), // data past the end
      Riff(Chunk("fmt ", "short") + data),               // format chunk too short
      "RIFX" + Riff(Format(1) + data).substr(4),         // not RIFF
  };
  for (const std::string& image : cases) {
    platform::PcmSound sound;
    EXPECT_FALSE(Parse(image, sound)) << image.size();
  }
}

} // namespace
